# velno.dll for Visual C++ hosts: the telescope class's members under their
# Visual C++ names (res/velno-msvc.exports) beside GCC's, and lib/velno.lib,
# the import library a Visual C++ host or driver links.

set(VELNO_MSVC_EXPORTS ${PROJECT_SOURCE_DIR}/res/velno-msvc.exports)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${VELNO_MSVC_EXPORTS} ${PROJECT_SOURCE_DIR}/tests/abi/exports.expected)

# The column of velno-msvc.exports that holds this architecture's names.
if(VELNO_WINDOWS_ARCH STREQUAL "i686")
    set(VELNO_MSVC_COLUMN 0)
    set(VELNO_DLLTOOL_MACHINE i386)
else()
    set(VELNO_MSVC_COLUMN 1)
    set(VELNO_DLLTOOL_MACHINE i386:x86-64)
endif()

# velno_msvc_export_lines(<out-aliases> <out-names>): "<msvc name> = <symbol>"
# lines for the library's .def file, and the bare Visual C++ names.
function(velno_msvc_export_lines out_aliases out_names)
    file(STRINGS ${VELNO_MSVC_EXPORTS} lines REGEX "^[^#]")
    set(aliases)
    set(names)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
        list(GET fields ${VELNO_MSVC_COLUMN} name)
        list(GET fields 2 symbol)
        string(APPEND aliases "    \"${name}\" = ${symbol}\n")
        string(APPEND names "    ${name}\n")
    endforeach()
    set(${out_aliases} "${aliases}" PARENT_SCOPE)
    set(${out_names} "${names}" PARENT_SCOPE)
endfunction()

# The functions for drivers: the lines of exports.expected that name no member.
function(velno_c_export_lines out_names)
    file(STRINGS ${PROJECT_SOURCE_DIR}/tests/abi/exports.expected lines)
    set(names)
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "::")
            string(APPEND names "    ${line}\n")
        endif()
    endforeach()
    set(${out_names} "${names}" PARENT_SCOPE)
endfunction()

# velno_add_msvc_exports(<library target>)
function(velno_add_msvc_exports target)
    velno_msvc_export_lines(aliases msvc_names)
    velno_c_export_lines(c_names)

    # GNU ld exports each Visual C++ name as an alias of the symbol it names,
    # beside what the sources mark dllexport.
    set(library_def ${PROJECT_BINARY_DIR}/velno-msvc-aliases.def)
    file(GENERATE OUTPUT ${library_def} CONTENT "EXPORTS\n${aliases}")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/win32/msvc_constructor.cpp
                                     ${library_def})

    # The import library of Visual C++ hosts and drivers: the members by
    # their Visual C++ names and the functions for drivers.
    set(import_def ${PROJECT_BINARY_DIR}/velno-msvc-import.def)
    file(GENERATE OUTPUT ${import_def}
         CONTENT "LIBRARY velno.dll\nEXPORTS\n${msvc_names}${c_names}")
    find_program(VELNO_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
    set(import_library ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/velno.lib)
    add_custom_command(OUTPUT ${import_library}
        COMMAND ${VELNO_LLVM_DLLTOOL} -m ${VELNO_DLLTOOL_MACHINE} -D velno.dll
                -d ${import_def} -l ${import_library}
        DEPENDS ${import_def}
        COMMENT "Writing velno.lib for Visual C++ hosts")
    add_custom_target(velno_msvc_import_library ALL DEPENDS ${import_library})
    set(VELNO_MSVC_IMPORT_LIBRARY ${import_library} PARENT_SCOPE)
    install(FILES ${import_library} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()
