// velno/qt_host_application.h - the host application object for Qt hosts.
//
// A Qt Widgets host gets the library in real windows with one call after it
// has created its QApplication and before it constructs CTelescope:
//
//     QApplication app(argc, argv);
//     velno::qt::Install();        // dialogs and message boxes as Qt windows
//     CTelescope telescope;
//
// The profile is the host's QSettings (the application's organisation and
// name, as QSettings() finds them); the executable's path, from which the
// driver folder is derived, is QCoreApplication::applicationFilePath().
// Link velno::qt (it brings libvelno.so, velno-host and Qt6::Widgets).
#ifndef VELNO_QT_HOST_APPLICATION_H
#define VELNO_QT_HOST_APPLICATION_H

#include <memory>
#include <string>

#include "velno/host_application.h"

class QSettings;

namespace velno::qt {

class QtHostApplication : public HostApplication {
  public:
    /// Uses the application's default QSettings.
    QtHostApplication();
    /// Uses `settings` as the profile.
    explicit QtHostApplication(std::unique_ptr<QSettings> settings);
    ~QtHostApplication() override;

    /// Sections and entries match stored keys without regard to case
    /// (ASCII); a write keeps the spelling of a key that is already there.
    int GetProfileInt(const std::string& section, const std::string& entry,
                      int defaultValue) override;
    std::string GetProfileString(const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) override;
    void WriteProfileInt(const std::string& section, const std::string& entry, int value) override;
    void WriteProfileString(const std::string& section, const std::string& entry,
                            const std::string& value) override;

    std::string ExecutablePath() override;
    /// A modal QMessageBox with the critical or the information icon.
    void ShowMessage(const std::string& text, MessageIcon icon) override;
    /// The message box with `reason` as its informative text, under `text`.
    void ShowMessageWithReason(const std::string& text, MessageIcon icon,
                               const std::string& reason) override;
    /// The dialog as a modal QDialog built from the library's template.
    int RunDriverSelectDialog(CDriverSelectDlg& dialog) override;

    QSettings& Settings() { return *settings_; }

  private:
    std::unique_ptr<QSettings> settings_;
};

/// The one object Install() registers.
QtHostApplication& DefaultQtHost();

/// Registers the Qt host application object with the library.
inline void Install() {
    RegisterHostApplication(&DefaultQtHost());
}

}  // namespace velno::qt

#endif  // VELNO_QT_HOST_APPLICATION_H
