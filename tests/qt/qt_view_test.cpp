// The selection dialog as a Qt window, run by CTelescope::Configure through
// the Qt host application object, and used the way a person would: mouse
// clicks on the list and buttons, keys in the edit box, Tab, Enter, Escape.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "qt_driver_select_dialog.h"
#include "test_host.h"
#include "up_down_control.h"
#include "velno/qt_host_application.h"
#include "velno/telescope.h"

namespace velno::test {
namespace {

// A Qt host whose executable lies in the test's temporary folder and whose
// settings live in a file there.
class TestQtHost : public qt::QtHostApplication {
  public:
    TestQtHost(const std::string& executable, const QString& settingsFile)
        : QtHostApplication(std::make_unique<QSettings>(settingsFile, QSettings::IniFormat)),
          executable_(executable) {}
    std::string ExecutablePath() override { return executable_; }

  private:
    std::string executable_;
};

struct ShownBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString title;
    bool shown = false;
};

class QtDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        settingsFile_ =
            QString::fromStdString((files_.DriverFolder().parent_path() / "settings.ini").string());
        host_ = std::make_unique<TestQtHost>(files_.executablePath, settingsFile_);
        RegisterHostApplication(host_.get());
        telescope_.LoadDefaults();  // port 1 and "lx200.drv" from the empty settings
    }

    // Runs Configure; `script` runs inside the open dialog. Anything the
    // script leaves open is cancelled so the test cannot hang.
    void Configure(std::function<void(QDialog&)> script) {
        QTimer::singleShot(0, [script] {
            auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            script(*window);
            if (window->isVisible()) {
                window->reject();
            }
        });
        telescope_.Configure();
    }

    // Closes the next message box with OK and records it.
    static std::shared_ptr<ShownBox> CloseNextMessageBox() {
        auto box = std::make_shared<ShownBox>();
        QTimer::singleShot(0, [box] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            box->shown = true;
            box->icon = shown->icon();
            box->text = shown->text();
            box->title = shown->windowTitle();
            QTest::mouseClick(shown->button(QMessageBox::Ok), Qt::LeftButton);
        });
        return box;
    }

    template <class Widget>
    static Widget* Control(QDialog& window, int id) {
        auto* control = window.findChild<Widget*>(QStringLiteral("control%1").arg(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    static void ClickItem(QDialog& window, const QString& text, bool doubleClick = false) {
        auto* list = Control<QListWidget>(window, 1000);
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        const QPoint where = list->visualItemRect(found.first()).center();
        if (doubleClick) {
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
        }
    }

    static void TypePort(QDialog& window, const QString& keys) {
        auto* edit = Control<QLineEdit>(window, 1001);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, keys);
    }

    static QToolButton* Arrow(QDialog& window, Qt::ArrowType type) {
        for (QToolButton* button : window.findChildren<QToolButton*>()) {
            if (button->arrowType() == type) {
                return button;
            }
        }
        ADD_FAILURE() << "no arrow button";
        return nullptr;
    }

    QVariant Stored(const char* key) {
        QSettings settings(settingsFile_, QSettings::IniFormat);
        return settings.value(QString::fromLatin1(key));
    }

    TestHost files_;  // the temporary folder, its drivers and their log
    QString settingsFile_;
    std::unique_ptr<TestQtHost> host_;
    CTelescope telescope_;
};

TEST_F(QtDialog, IsBuiltFromTheTemplate) {
    Configure([](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("配置望远镜"));
        const qt::DialogUnits units(window.font());
        EXPECT_EQ(window.size(), QSize(units.X(198), units.Y(116)));
        auto* ok = Control<QPushButton>(window, 1);
        auto* cancel = Control<QPushButton>(window, 2);
        auto* configure = Control<QPushButton>(window, 1003);
        EXPECT_EQ(ok->geometry(), units.Rect(41, 95, 50, 14));
        EXPECT_EQ(cancel->geometry(), units.Rect(107, 95, 50, 14));
        EXPECT_EQ(Control<QListWidget>(window, 1000)->geometry(), units.Rect(7, 7, 184, 66));
        EXPECT_EQ(configure->geometry(), units.Rect(141, 72, 50, 14));
        EXPECT_EQ(ok->text(), QStringLiteral("确认"));
        EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
        EXPECT_EQ(configure->text(), QStringLiteral("配置[&C]..."));
        EXPECT_TRUE(ok->isDefault());
        EXPECT_FALSE(cancel->isDefault());
        QStringList labels;
        for (QLabel* label : window.findChildren<QLabel*>()) {
            labels << label->text();
        }
        EXPECT_EQ(labels, (QStringList{QStringLiteral("串口[&S]:"), QStringLiteral("COM")}));
        // The up-down control sits at the edit box's right edge.
        auto* edit = Control<QLineEdit>(window, 1001);
        auto* upDown = Control<QWidget>(window, 1002);
        EXPECT_EQ(upDown->geometry().left(), edit->geometry().right() + 1);
        EXPECT_EQ(upDown->geometry().height(), edit->geometry().height());
        EXPECT_EQ(upDown->geometry().right(), units.Rect(64, 72, 32, 12).right());
        EXPECT_GT(units.baseX, 0);
    });
}

TEST_F(QtDialog, FocusStartsOnOkAndTabFollowsTemplateOrder) {
    Configure([](QDialog& window) {
        QApplication::setActiveWindow(&window);
        const std::vector<int> order = {1, 2, 1000, 1001, 1003, 1};
        EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(window, order[0]));
        for (size_t i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(window, order[i]))
                << "after tab " << i;
        }
    });
}

TEST_F(QtDialog, MnemonicsReachThePortEditAndTheConfigureButton) {
    files_.InstallDriver("fixture");
    std::vector<std::string> log;
    Configure([this, &log](QDialog& window) {
        QApplication::setActiveWindow(&window);
        QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>(window, 1001));
        files_.TakeDriverLog();
        // A mnemonic presses its button after a short animation.
        auto* configure = Control<QPushButton>(window, 1003);
        bool clicked = false;
        QObject::connect(configure, &QPushButton::clicked, [&clicked] { clicked = true; });
        QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&clicked] { return clicked; }, 10000));
        log = files_.TakeDriverLog();
    });
    EXPECT_EQ(log, std::vector<std::string>{"DriverConfig handle"});
}

TEST_F(QtDialog, ListIsSortedAndClicksApplyTheEnablingRule) {
    files_.InstallDriver("described_zeta");
    files_.InstallDriver("fixture_managed");
    files_.InstallDriver("fixture_no_config");
    Configure([](QDialog& window) {
        auto* list = Control<QListWidget>(window, 1000);
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Fixture telescope"));
        EXPECT_EQ(list->item(1)->text(), QStringLiteral("Managed fixture"));
        EXPECT_EQ(list->item(2)->text(), QStringLiteral("zeta scope"));
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        // The seeded "lx200.drv" is not there: the first item is selected.
        EXPECT_EQ(list->currentRow(), 0);
        auto* edit = Control<QLineEdit>(window, 1001);
        auto* upDown = Control<QWidget>(window, 1002);
        auto* configure = Control<QPushButton>(window, 1003);
        EXPECT_FALSE(configure->isEnabled());
        EXPECT_TRUE(edit->isEnabled());

        ClickItem(window, QStringLiteral("Managed fixture"));
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_TRUE(configure->isEnabled());
        EXPECT_FALSE(edit->isEnabled());
        EXPECT_FALSE(upDown->isEnabled());

        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->currentRow(), 2);
        EXPECT_TRUE(edit->isEnabled());
        EXPECT_TRUE(upDown->isEnabled());
        EXPECT_TRUE(configure->isEnabled());
    });
}

TEST_F(QtDialog, UpDownStopsAtOneAndNinetyNine) {
    files_.InstallDriver("fixture");
    Configure([](QDialog& window) {
        auto* edit = Control<QLineEdit>(window, 1001);
        EXPECT_EQ(edit->text(), QStringLiteral("1"));
        TypePort(window, QStringLiteral("98"));
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(Arrow(window, Qt::UpArrow), Qt::LeftButton);
        }
        EXPECT_EQ(edit->text(), QStringLiteral("99"));
        QTest::keyClick(edit, Qt::Key_Up);
        EXPECT_EQ(edit->text(), QStringLiteral("99"));
        TypePort(window, QStringLiteral("2"));
        QTest::keyClick(edit, Qt::Key_Down);
        QTest::keyClick(edit, Qt::Key_Down);
        EXPECT_EQ(edit->text(), QStringLiteral("1"));
        QTest::mouseClick(Arrow(window, Qt::DownArrow), Qt::LeftButton);
        EXPECT_EQ(edit->text(), QStringLiteral("1"));
        EXPECT_EQ(Arrow(window, Qt::UpArrow)->focusPolicy(), Qt::NoFocus);
    });
}

TEST_F(QtDialog, EditTakesDigitsOnly) {
    files_.InstallDriver("fixture");
    Configure([](QDialog& window) {
        TypePort(window, QStringLiteral("a1-b2 "));
        EXPECT_EQ(Control<QLineEdit>(window, 1001)->text(), QStringLiteral("12"));
    });
}

TEST_F(QtDialog, ClickingOkStoresPortThenDriver) {
    files_.InstallDriver("fixture");
    files_.InstallDriver("fixture_managed");
    Configure([](QDialog& window) {
        ClickItem(window, QStringLiteral("Fixture telescope"));
        TypePort(window, QStringLiteral("42"));
        QTest::mouseClick(Control<QPushButton>(window, 1), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
    });
    EXPECT_EQ(telescope_.GetCommPort(), 42);
    EXPECT_EQ(Stored("Telescope/Port").toInt(), 42);
    EXPECT_EQ(Stored("Telescope/Driver").toString(), QStringLiteral("fixture.drv"));
}

TEST_F(QtDialog, EnterPressesTheDefaultButton) {
    files_.InstallDriver("fixture_managed");
    Configure([](QDialog& window) {
        QApplication::setActiveWindow(&window);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(window.isVisible());
    });
    EXPECT_EQ(Stored("Telescope/Driver").toString(), QStringLiteral("fixture_managed.drv"));
}

struct CancelCase {
    const char* name;
    std::function<void(QDialog&)> close;
};

void PrintTo(const CancelCase& row, std::ostream* out) {
    *out << row.name;
}

class QtDialogCancel : public QtDialog, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(QtDialogCancel, AfterChangesStoresNothing) {
    files_.InstallDriver("fixture");
    files_.InstallDriver("fixture_managed");
    const CancelCase& row = GetParam();
    Configure([&row](QDialog& window) {
        ClickItem(window, QStringLiteral("Managed fixture"));
        TypePort(window, QStringLiteral("7"));
        row.close(window);
        EXPECT_FALSE(window.isVisible());
    });
    EXPECT_EQ(telescope_.GetCommPort(), 1);
    EXPECT_FALSE(Stored("Telescope/Port").isValid());
    EXPECT_FALSE(Stored("Telescope/Driver").isValid());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QtDialogCancel,
    ::testing::Values(CancelCase{"CancelButton",
                                 [](QDialog& window) {
                                     QTest::mouseClick(window.findChild<QPushButton*>("control2"),
                                                       Qt::LeftButton);
                                 }},
                      CancelCase{"Escape",
                                 [](QDialog& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
                      CancelCase{"CloseBox", [](QDialog& window) { window.close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtDialog, RefusedPortShowsWarningAndKeepsDialogOpen) {
    files_.InstallDriver("fixture");
    std::shared_ptr<ShownBox> box;
    Configure([&box](QDialog& window) {
        TypePort(window, QStringLiteral("0"));
        box = CloseNextMessageBox();
        QTest::mouseClick(Control<QPushButton>(window, 1), Qt::LeftButton);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.focusWidget(), Control<QWidget>(window, 1001));
        EXPECT_TRUE(Control<QLineEdit>(window, 1001)->hasSelectedText());
    });
    ASSERT_TRUE(box->shown);
    EXPECT_EQ(box->icon, QMessageBox::Warning);
    EXPECT_EQ(box->text, QStringLiteral("Please enter an integer between 1 and 99."));
    EXPECT_EQ(box->title, QStringLiteral("velno test"));
    EXPECT_FALSE(Stored("Telescope/Port").isValid());
}

TEST_F(QtDialog, ConfigureButtonAndDoubleClickRunTheDriversConfiguration) {
    files_.InstallDriver("fixture");
    files_.InstallDriver("fixture_no_config");
    files_.InstallDriver("described_zeta");
    std::vector<std::string> afterButton, afterDoubleClick, afterNoConfig;
    Configure([&](QDialog& window) {
        files_.TakeDriverLog();
        ClickItem(window, QStringLiteral("zeta scope"));
        QTest::mouseClick(Control<QPushButton>(window, 1003), Qt::LeftButton);
        afterButton = files_.TakeDriverLog();
        ClickItem(window, QStringLiteral("zeta scope"), true);
        afterDoubleClick = files_.TakeDriverLog();
        // The second "Fixture telescope" row is fixture_no_config.drv.
        auto* list = Control<QListWidget>(window, 1000);
        const QPoint row = list->visualItemRect(list->item(1)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
        QTest::mouseClick(Control<QPushButton>(window, 1003), Qt::LeftButton);
        afterNoConfig = files_.TakeDriverLog();
        EXPECT_EQ(list->count(), 3);
        EXPECT_FALSE(Control<QPushButton>(window, 1003)->isEnabled());
    });
    EXPECT_EQ(afterButton, std::vector<std::string>{"DriverConfig handle"});
    EXPECT_EQ(afterDoubleClick, std::vector<std::string>{"DriverConfig handle"});
    EXPECT_TRUE(afterNoConfig.empty());
}

TEST_F(QtDialog, MessageBoxesCarryTheirIcons) {
    auto error = CloseNextMessageBox();
    host_->ShowMessage("Unable to load the telescope driver", MessageIcon::Error);
    auto information = CloseNextMessageBox();
    host_->ShowMessage("望远镜现在通过计算机控制。", MessageIcon::Information);
    EXPECT_EQ(error->icon, QMessageBox::Critical);
    EXPECT_EQ(error->text, QStringLiteral("Unable to load the telescope driver"));
    EXPECT_EQ(information->icon, QMessageBox::Information);
    EXPECT_EQ(information->text, QStringLiteral("望远镜现在通过计算机控制。"));
}

TEST_F(QtDialog, ProfileMatchesStoredKeysWithoutCase) {
    {
        QSettings settings(settingsFile_, QSettings::IniFormat);
        settings.setValue("telescope/PORT", 7);
        settings.setValue("telescope/driver", "fixture.drv");
    }
    host_ = std::make_unique<TestQtHost>(files_.executablePath, settingsFile_);
    RegisterHostApplication(host_.get());
    files_.InstallDriver("fixture");
    telescope_.LoadDefaults();
    EXPECT_EQ(telescope_.GetCommPort(), 7);
    Configure([](QDialog& window) {
        TypePort(window, QStringLiteral("9"));
        QTest::mouseClick(Control<QPushButton>(window, 1), Qt::LeftButton);
    });
    QSettings settings(settingsFile_, QSettings::IniFormat);
    EXPECT_EQ(settings.childGroups(), QStringList{QStringLiteral("telescope")});
    EXPECT_EQ(settings.value("telescope/PORT").toInt(), 9);
    EXPECT_EQ(settings.value("telescope/driver").toString(), QStringLiteral("fixture.drv"));
}

}  // namespace
}  // namespace velno::test

namespace velno::test {
namespace {

TEST(QtInstall, RegistersTheDefaultQtHost) {
    qt::Install();
    EXPECT_EQ(VelnoHostApplicationHook(), &qt::DefaultQtHost());
    EXPECT_EQ(qt::DefaultQtHost().ExecutablePath(),
              QCoreApplication::applicationFilePath().toStdString());
    RegisterHostApplication(nullptr);
}

}  // namespace
}  // namespace velno::test
