// velno/host_application.h - what the library needs of the program that hosts it.
//
// The library asks the host for four things: its profile (where the chosen
// port and driver are kept), the path of its executable (drivers are looked
// up in the folder "drivers/" beside it), a way to show a modal message, and
// a way to run the driver-selection dialog modally.
//
// A host that registers nothing gets the default: an INI profile at
// ${XDG_CONFIG_HOME:-$HOME/.config}/<executable name>.ini, /proc/self/exe, and
// the console (messages on standard error, the dialog as a text form).
//
// To supply its own, a host links the static library velno-host and calls
// velno::RegisterHostApplication() before it constructs CTelescope. The
// object must outlive every use of the library. Tests register their own to
// capture messages and to point the driver folder at a temporary folder.
#ifndef VELNO_HOST_APPLICATION_H
#define VELNO_HOST_APPLICATION_H

#include <string>

class CDriverSelectDlg;

namespace velno {

enum class MessageIcon { Error, Information };

/// Dialog results, as the dialog's buttons give them.
constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;

class HostApplication {
  public:
    virtual ~HostApplication() = default;

    // The profile: sections and entries are matched without regard to case.
    virtual int GetProfileInt(const std::string& section, const std::string& entry,
                              int defaultValue) = 0;
    virtual std::string GetProfileString(const std::string& section, const std::string& entry,
                                         const std::string& defaultValue) = 0;
    virtual void WriteProfileInt(const std::string& section, const std::string& entry,
                                 int value) = 0;
    virtual void WriteProfileString(const std::string& section, const std::string& entry,
                                    const std::string& value) = 0;

    /// Full path of the host's executable file.
    virtual std::string ExecutablePath() = 0;

    /// Shows `text` modally with the icon; returns when the user has closed it.
    virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;

    /// The host's own string resources, searched before the library's. Return
    /// false to let the library's own text stand.
    virtual bool FindString(int id, std::string& text) {
        (void)id;
        (void)text;
        return false;
    }

    /// Runs the driver-selection dialog modally and returns kDialogOk or
    /// kDialogCancel (anything else counts as cancel).
    virtual int RunDriverSelectDialog(CDriverSelectDlg& dialog) = 0;

    /// Shows `text` modally as ShowMessage does, with `reason` under it: the
    /// operating system's account of the failure the text reports (a driver
    /// that does not load, a port that does not open). The library calls it
    /// in place of ShowMessage whenever it knows such a reason. By default
    /// the reason is dropped and ShowMessage shows `text` alone.
    virtual void ShowMessageWithReason(const std::string& text, MessageIcon icon,
                                       const std::string& reason) {
        (void)reason;
        ShowMessage(text, icon);
    }
};

/// Registers `app` as the host application object (nullptr: back to the
/// default). Provided by the static library velno-host, linked into the host.
void RegisterHostApplication(HostApplication* app);

}  // namespace velno

/// How the library finds the registered object: it looks this symbol up in
/// the process (on Windows among the executable's exports). velno-host
/// defines it; hosts do not call it.
#ifdef _WIN32
#define VELNO_HOST_HOOK extern "C" __declspec(dllexport)
#else
#define VELNO_HOST_HOOK extern "C" __attribute__((visibility("default")))
#endif
VELNO_HOST_HOOK velno::HostApplication* VelnoHostApplicationHook();

#endif  // VELNO_HOST_APPLICATION_H
