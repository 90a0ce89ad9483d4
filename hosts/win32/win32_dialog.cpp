// The driver-selection dialog on Win32: DialogBoxParamW on template 1000,
// rendered for CDriverSelectDlg through the view interface, so that this
// file holds only the window work and the dialog's logic stays shared with
// the console and Qt views.
#include "hosts/win32/win32_dialog.h"

#include <windows.h>
// commctrl.h needs windows.h first.
#include <commctrl.h>

#include <vector>

#include "base/win32/wide_text.h"
#include "platform/win32/own_module.h"
#include "velno/driver_select_dialog.h"

namespace velno::hosts::win32 {
namespace {

using base::win32::Narrow;
using base::win32::Widen;
using platform::win32::OwnModule;

// The template's numbers (res/velno.rc).
constexpr int kTemplateId = 1000;
constexpr int kDriverList = 1000;
constexpr int kDriverConfig = 1003;

// The host's own template comes first, as hosts expect of resources.
HMODULE TemplateModule() {
    HMODULE host = GetModuleHandleW(nullptr);
    if (FindResourceW(host, MAKEINTRESOURCEW(kTemplateId), MAKEINTRESOURCEW(5)) != nullptr) {
        return host;
    }
    return OwnModule();
}

class Win32DriverSelectView final : public DriverSelectView {
  public:
    explicit Win32DriverSelectView(DriverSelectDialog& dialog) : dialog_(dialog) {}

    void Attach(HWND window) { window_ = window; }

    int ListInsertString(int position, const std::string& text) override {
        // The dialog has placed the item already (sorted by its own rule),
        // so the item goes exactly there.
        const LRESULT at = SendDlgItemMessageW(window_, kDriverList, LB_INSERTSTRING,
                                               static_cast<WPARAM>(position),
                                               reinterpret_cast<LPARAM>(Widen(text).c_str()));
        return at < 0 ? -1 : static_cast<int>(at);
    }
    int ListGetCurSel() override {
        const LRESULT selected = SendDlgItemMessageW(window_, kDriverList, LB_GETCURSEL, 0, 0);
        return selected == LB_ERR ? -1 : static_cast<int>(selected);
    }
    void ListSetCurSel(int position) override {
        SendDlgItemMessageW(window_, kDriverList, LB_SETCURSEL, static_cast<WPARAM>(position), 0);
    }
    void EnableControl(int id, bool enable) override {
        EnableWindow(GetDlgItem(window_, id), enable ? TRUE : FALSE);
    }
    std::string GetControlText(int id) override {
        HWND control = GetDlgItem(window_, id);
        std::vector<wchar_t> text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1);
        const int length = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
        return Narrow(text.data(), length);
    }
    void SetControlText(int id, const std::string& text) override {
        SetDlgItemTextW(window_, id, Widen(text).c_str());
    }
    void SetSpinRange(int minimum, int maximum) override {
        SendDlgItemMessageW(window_, kPortSpin, UDM_SETRANGE, 0,
                            MAKELPARAM(static_cast<WORD>(maximum), static_cast<WORD>(minimum)));
    }
    void SetSpinPos(int position) override {
        SendDlgItemMessageW(window_, kPortSpin, UDM_SETPOS, 0,
                            MAKELPARAM(static_cast<WORD>(position), 0));
    }
    void EndDialog(int result) override { ::EndDialog(window_, result); }
    void ShowValidationMessage(const std::string& text, int id) override {
        wchar_t caption[256] = {};
        GetWindowTextW(window_, caption, 256);
        MessageBoxW(window_, Widen(text).c_str(), caption, MB_OK | MB_ICONWARNING);
        HWND control = GetDlgItem(window_, id);
        SetFocus(control);
        SendMessageW(control, EM_SETSEL, 0, -1);
    }

    // What the dialog manager reports, handed on to the dialog's handlers.
    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam) {
        if (message == WM_INITDIALOG) {
            Attach(window);
            return dialog_.OnInitDialog() ? TRUE : FALSE;
        }
        if (message != WM_COMMAND) {
            return FALSE;
        }
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDOK) {
            dialog_.OnOK();
        } else if (id == IDCANCEL) {
            dialog_.OnCancel();
        } else if (id == kDriverList && code == LBN_SELCHANGE) {
            dialog_.OnSelchangeDriverList();
        } else if (id == kDriverList && code == LBN_DBLCLK) {
            dialog_.OnDblclkDriverList();
        } else if (id == kDriverConfig && code == BN_CLICKED) {
            dialog_.OnDriverConfig();
        } else {
            return FALSE;
        }
        return TRUE;
    }

  private:
    static constexpr int kPortSpin = 1002;
    DriverSelectDialog& dialog_;
    HWND window_ = nullptr;
};

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
    }
    auto* view = reinterpret_cast<Win32DriverSelectView*>(GetWindowLongPtrW(window, DWLP_USER));
    return view != nullptr ? view->OnMessage(window, message, wParam) : FALSE;
}

// The owner the dialog is modal to: the window the dialog was given, else
// the calling thread's active window (the host's main window).
HWND Owner(const DriverSelectDialog& dialog) {
    if (void* parent = dialog.ParentWindow()) {
        return static_cast<HWND>(parent);
    }
    return GetActiveWindow();
}

}  // namespace

int RunDriverSelectDialog(CDriverSelectDlg& concrete) {
    DriverSelectDialog& dialog = concrete;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    Win32DriverSelectView view(dialog);
    DriverSelectViewScope scope(dialog, view);
    const INT_PTR result =
        DialogBoxParamW(TemplateModule(), MAKEINTRESOURCEW(kTemplateId), Owner(dialog), DialogProc,
                        reinterpret_cast<LPARAM>(&view));
    return result == IDOK ? IDOK : IDCANCEL;
}

}  // namespace velno::hosts::win32
