// velno-qt-snapshot: pictures of the library's windows, for anyone to look at.
//
//     velno-qt-snapshot [--drivers DIR] [--driver FILE] [--port N] OUTDIR
//
// Opens the driver-selection dialog through CTelescope::Configure with the
// drivers in DIR (default: drivers/ beside this program) and writes
//   OUTDIR/dialog.png         the open dialog,
//   OUTDIR/port_warning.png   the message for a port outside 1..99,
//   OUTDIR/no_response.png    string 1071 with the error icon,
//   OUTDIR/under_control.png  string 1072 with the information icon.
// It runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise,
// and keeps its settings in a temporary folder: the user's are not touched.
// Exits with 1 when any picture could not be taken.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "res/resource_ids.h"
#include "res/string_table.h"
#include "velno/qt_host_application.h"
#include "velno/telescope.h"

namespace {

int picturesWritten = 0;

class SnapshotHost : public velno::qt::QtHostApplication {
  public:
    SnapshotHost(const QString& folder)
        : QtHostApplication(
              std::make_unique<QSettings>(folder + "/settings.ini", QSettings::IniFormat)),
          executable_((folder + "/velno-qt-snapshot").toStdString()) {}
    std::string ExecutablePath() override { return executable_; }

  private:
    std::string executable_;
};

struct Options {
    QString drivers;
    QString driver;
    int port = 1;
    QString out;
};

bool ParseOptions(const QStringList& args, Options& options) {
    options.drivers = QCoreApplication::applicationDirPath() + "/drivers";
    for (int i = 1; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--drivers" && hasValue) {
            options.drivers = QDir(args[++i]).absolutePath();
        } else if (args[i] == "--driver" && hasValue) {
            options.driver = args[++i];
        } else if (args[i] == "--port" && hasValue) {
            options.port = args[++i].toInt();
        } else if (options.out.isEmpty() && !args[i].startsWith("--")) {
            options.out = args[i];
        } else {
            return false;
        }
    }
    return !options.out.isEmpty();
}

// The window's picture under a plain title bar with its caption, since the
// offscreen platform draws no window frames.
QImage WithCaption(QWidget* window) {
    const QPixmap client = window->grab();
    const int bar = window->fontMetrics().height() + 10;
    QImage picture(client.width() + 2, client.height() + bar + 1, QImage::Format_RGB32);
    picture.fill(QColor(0x2b, 0x57, 0x9a));
    QPainter painter(&picture);
    painter.drawPixmap(1, bar, client);
    painter.setPen(Qt::white);
    painter.setFont(window->font());
    painter.drawText(QRect(8, 0, picture.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     window->windowTitle());
    return picture;
}

// Saves the window on top of the modal stack as `name`, then runs `next`
// (which closes it) once the picture is taken.
void SnapshotNextWindow(const QString& path, std::function<void(QWidget*)> next) {
    QTimer::singleShot(0, [path, next] {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr) {
            std::fprintf(stderr, "no window to picture for %s\n", qPrintable(path));
            return;
        }
        if (!WithCaption(window).save(path, "PNG")) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        } else {
            ++picturesWritten;
            std::printf("%s\n", qPrintable(path));
            std::fflush(stdout);
        }
        next(window);
    });
}

// Presses the window's OK: the dialog's button, or a message box's.
void PressOk(QWidget* window) {
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        box->button(QMessageBox::Ok)->click();
    } else if (auto* ok = window->findChild<QPushButton*>("control1")) {
        ok->click();
    }
}

void PictureDialog(const Options& options, CTelescope& telescope) {
    SnapshotNextWindow(options.out + "/dialog.png", [&options](QWidget* dialog) {
        // A port outside 1..99 brings up the port message over the dialog.
        if (auto* edit = dialog->findChild<QLineEdit*>("control1001")) {
            edit->setText("0");
        }
        SnapshotNextWindow(options.out + "/port_warning.png", PressOk);
        PressOk(dialog);
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    telescope.Configure();
}

void PictureMessage(SnapshotHost& host, const QString& path, int id, velno::MessageIcon icon) {
    SnapshotNextWindow(path, PressOk);
    host.ShowMessage(velno::LibraryStringTable(id), icon);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("velno");
    Options options;
    if (!ParseOptions(app.arguments(), options)) {
        std::fprintf(stderr,
                     "usage: velno-qt-snapshot [--drivers DIR] [--driver FILE] [--port N] "
                     "OUTDIR\n");
        return 2;
    }
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir().mkpath(options.out) ||
        !QFile::link(options.drivers, folder.path() + "/drivers")) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(options.out));
        return 1;
    }
    SnapshotHost host(folder.path());
    velno::RegisterHostApplication(&host);
    host.Settings().setValue("Telescope/Port", options.port);
    if (!options.driver.isEmpty()) {
        host.Settings().setValue("Telescope/Driver", options.driver);
    }
    CTelescope telescope;
    telescope.LoadDefaults();
    PictureDialog(options, telescope);
    PictureMessage(host, options.out + "/no_response.png", velno::IDS_NO_RESPONSE,
                   velno::MessageIcon::Error);
    PictureMessage(host, options.out + "/under_control.png", velno::IDS_UNDER_CONTROL,
                   velno::MessageIcon::Information);
    velno::RegisterHostApplication(nullptr);
    const int kPictures = 4;
    return picturesWritten == kPictures ? 0 : 1;
}
