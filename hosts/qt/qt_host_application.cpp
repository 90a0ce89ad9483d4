// The host application object for Qt hosts.
#include "velno/qt_host_application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSettings>

#include "qt_driver_select_dialog.h"
#include "velno/driver_select_dialog.h"

namespace velno::qt {
namespace {

// The stored spelling of `wanted` among `names`, compared without regard
// to ASCII case; `wanted` itself when none matches.
QString StoredSpelling(const QStringList& names, const QString& wanted) {
    // The first match in the list wins, even if a later name is spelled exactly as wanted.
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            return name;
        }
    }
    return wanted;
}

// Finds the group's spelling first, then the key's within that group. With "Telescope/Port"
// stored, "telescope" and "PORT" give "Telescope/Port"; with nothing stored the caller's spelling
// comes back, so a write creates the key that way. endGroup() has to come before the result is
// used, since the path starts at the root.
QString StoredKey(QSettings& settings, const std::string& section, const std::string& entry) {
    const QString group = StoredSpelling(settings.childGroups(), QString::fromStdString(section));
    settings.beginGroup(group);
    const QString key = StoredSpelling(settings.childKeys(), QString::fromStdString(entry));
    settings.endGroup();
    return group + '/' + key;
}

QWidget* DialogOwner(DriverSelectDialog& dialog) {
    if (dialog.ParentWindow() != nullptr) {
        // The cast is unchecked, so a parent window set on the dialog must be a QWidget. Without
        // one, the active window is the owner, and that may be null.
        return static_cast<QWidget*>(dialog.ParentWindow());
    }
    return QApplication::activeWindow();
}

}  // namespace

// QSettings takes the organisation and application name when it is constructed, so the host has to
// set them before this object is made.
QtHostApplication::QtHostApplication() : settings_(std::make_unique<QSettings>()) {}

QtHostApplication::QtHostApplication(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings)) {}

// Defined here because the header only declares QSettings, and unique_ptr needs the full type to
// delete it.
QtHostApplication::~QtHostApplication() = default;

int QtHostApplication::GetProfileInt(const std::string& section, const std::string& entry,
                                     int defaultValue) {
    const QVariant value = settings_->value(StoredKey(*settings_, section, entry));
    if (!value.isValid()) {
        return defaultValue;
    }
    // Text that is no number reads as 0, as profile readers do.
    bool isNumber = false;
    // " 42 " reads as 42, while "12abc", "12.7" and numbers too large for an int read as 0. Going
    // through toString() accepts values stored by either write method.
    const int number = value.toString().trimmed().toInt(&isNumber);
    return isNumber ? number : 0;
}

std::string QtHostApplication::GetProfileString(const std::string& section,
                                                const std::string& entry,
                                                const std::string& defaultValue) {
    const QVariant value = settings_->value(StoredKey(*settings_, section, entry));
    return value.isValid() ? value.toString().toStdString() : defaultValue;
}

void QtHostApplication::WriteProfileInt(const std::string& section, const std::string& entry,
                                        int value) {
    settings_->setValue(StoredKey(*settings_, section, entry), value);
    // Stores the change now rather than when the event loop gets to it, so it is not lost if the
    // program ends abruptly.
    settings_->sync();
}

void QtHostApplication::WriteProfileString(const std::string& section, const std::string& entry,
                                           const std::string& value) {
    settings_->setValue(StoredKey(*settings_, section, entry), QString::fromStdString(value));
    settings_->sync();
}

std::string QtHostApplication::ExecutablePath() {
    return QCoreApplication::applicationFilePath().toStdString();
}

void QtHostApplication::ShowMessage(const std::string& text, MessageIcon icon) {
    ShowMessageWithReason(text, icon, std::string());
}

void QtHostApplication::ShowMessageWithReason(const std::string& text, MessageIcon icon,
                                              const std::string& reason) {
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
                    QGuiApplication::applicationDisplayName(), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    // With an empty reason, as ShowMessage passes, the box shows the main text alone.
    box.setInformativeText(QString::fromStdString(reason));
    box.exec();
}

int QtHostApplication::RunDriverSelectDialog(CDriverSelectDlg& dialog) {
    // Only through the dialog's interface: see velno/driver_select_dialog.h.
    DriverSelectDialog& handlers = dialog;
    // The window lives for this one modal run. Its destructor takes it off its parent's child
    // list, so the parent does not delete it again.
    QtDriverSelectDialog window(handlers, DialogOwner(handlers));
    return window.Run();
}

QtHostApplication& DefaultQtHost() {
    // Built at the first call, normally from Install(), and kept until the program exits, so the
    // registered pointer stays valid while main runs.
    static QtHostApplication host;
    return host;
}

}  // namespace velno::qt
