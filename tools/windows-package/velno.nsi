; The velno setup program. tools/package-windows runs makensis with:
;   VERSION  the project's version          ARCH     win32 or win64
;   STAGE    the install tree to package    OUTFILE  the setup program to write
;   FILES    an include file that deletes each staged file (written by
;            tools/package-windows), so that the uninstaller removes what
;            the setup installed and nothing else
; Installs for all users into Program Files, adds Start-menu entries that
; run telescopectl and (where the build has it) the Alpaca server
; velno-alpaca in a console, and registers an uninstaller. Users' profiles
; (%APPDATA%) are never touched.
Unicode true
!if ${ARCH} == "win64"
Target amd64-unicode
InstallDir "$PROGRAMFILES64\velno"
!else
Target x86-unicode
InstallDir "$PROGRAMFILES\velno"
!endif
Name "velno ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\velno"
!define MENU_FOLDER "$SMPROGRAMS\velno"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "velno"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${MENU_FOLDER}"
    ; A console that stays open, with telescopectl's help in it.
    CreateShortCut "${MENU_FOLDER}\telescopectl.lnk" "$SYSDIR\cmd.exe" \
        '/k "cd /d "$INSTDIR\bin" && telescopectl.exe --help"' "$INSTDIR\bin\telescopectl.exe"
!if /FileExists "${STAGE}/bin/velno-alpaca.exe"
    ; The Alpaca server for the driver and port of the profile, on this
    ; machine only (its default); the console shows where it listens, and
    ; Ctrl-C or closing the window stops it.
    CreateShortCut "${MENU_FOLDER}\velno-alpaca.lnk" "$SYSDIR\cmd.exe" \
        '/k "cd /d "$INSTDIR\bin" && velno-alpaca.exe"' "$INSTDIR\bin\velno-alpaca.exe"
!endif
    CreateShortCut "${MENU_FOLDER}\Uninstall velno.lnk" "$INSTDIR\uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "velno ${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    !include "${FILES}"
    Delete "$INSTDIR\uninstall.exe"
    ; Folders go only when empty: files a user put there stay.
    RMDir "$INSTDIR"
    Delete "${MENU_FOLDER}\telescopectl.lnk"
    Delete "${MENU_FOLDER}\velno-alpaca.lnk"
    Delete "${MENU_FOLDER}\Uninstall velno.lnk"
    RMDir "${MENU_FOLDER}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
