// The driver-selection dialog as a Qt window, built from the template data
// in res/: every control at its place in dialog units converted through the
// font's metrics, in template order (which is the tab order).
#pragma once

#include <QDialog>
#include <map>
#include <optional>

#include "velno/driver_select_dialog.h"

class QListWidget;
class QLineEdit;
class QPushButton;

namespace velno {
struct DialogItemTemplate;
}

namespace velno::qt {

class UpDownControl;

/// Dialog units to pixels for a font, the way dialog templates are laid
/// out: x * average character width / 4, y * character height / 8.
struct DialogUnits {
    explicit DialogUnits(const QFont& font);
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int cx, int cy) const;
    int baseX;
    int baseY;
};

/// The template's font: "宋体" 9 pt, falling back to a Simplified Chinese
/// font that is installed.
QFont TemplateFont();

class QtDriverSelectDialog : public QDialog, public DriverSelectView {
  public:
    QtDriverSelectDialog(DriverSelectDialog& dialog, QWidget* parent);

    /// Opens the dialog modally; IDOK or IDCANCEL.
    int Run();

    /// The control with template id `id` (nullptr for none).
    QWidget* Control(int id) const;
    UpDownControl* UpDown() const { return upDown_; }

    int ListInsertString(int position, const std::string& text) override;
    int ListGetCurSel() override;
    void ListSetCurSel(int position) override;
    void EnableControl(int id, bool enable) override;
    std::string GetControlText(int id) override;
    void SetControlText(int id, const std::string& text) override;
    void SetSpinRange(int minimum, int maximum) override;
    void SetSpinPos(int position) override;
    void EndDialog(int result) override;
    void ShowValidationMessage(const std::string& text, int id) override;

    /// Escape and the close box: the dialog's Cancel.
    void reject() override;

  private:
    QWidget* CreateControl(const DialogItemTemplate& item, const DialogUnits& units);
    void ConnectControls();

    DriverSelectDialog& dialog_;
    std::map<int, QWidget*> controls_;
    QListWidget* list_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    UpDownControl* upDown_ = nullptr;
    QWidget* firstTabStop_ = nullptr;
    bool settingSelection_ = false;
    std::optional<int> result_;
};

}  // namespace velno::qt
