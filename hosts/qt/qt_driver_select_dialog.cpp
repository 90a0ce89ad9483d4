// The driver-selection dialog as a Qt window.
#include "qt_driver_select_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "res/dialog_template.h"
#include "up_down_control.h"

namespace velno::qt {
namespace {

// Shows the driver selection as a modal Qt window and links it with the dialog logic in both
// directions. The constructor turns the template's items into widgets, files them by id and
// connects their signals to the handlers of dialog_. The handlers act on the window through the
// DriverSelectView overrides. Run lets the dialog initialise the view and then enters the modal
// loop, which EndDialog leaves after storing the result.
QString Utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The up-down control sits inside the buddy's right edge, as wide as its
// template says and as high as the buddy; the buddy gets narrower by that.
void AlignToBuddy(QWidget* upDown, QWidget* buddy, int width) {
    QRect edit = buddy->geometry();
    edit.setWidth(edit.width() - width);
    buddy->setGeometry(edit);
    // QRect::right() is left + width - 1, hence the + 1. A buddy at x 100, 60 wide, with an 11
    // pixel up-down shrinks to 49; its right() is 148, and the up-down covers 149 to 159, the old
    // right edge.
    upDown->setGeometry(edit.right() + 1, edit.top(), width, edit.height());
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width of the 52 Latin letters, rounded, and the height of
    // a line without leading: what dialog units are measured in.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Dividing by 26 gives twice the average width, and adding 1 before halving rounds it: 338
    // pixels give 13, then 14 / 2 = 7 for a true average of 6.5.
    baseX = (letters / 26 + 1) / 2;
    baseY = metrics.ascent() + metrics.descent();
}

int DialogUnits::X(int units) const {
    // Adding half the divisor rounds to the nearest pixel, as in Y: 7 units at baseX 6 give 44 / 4
    // = 11 for an exact 10.5.
    return (units * baseX + 2) / 4;
}
int DialogUnits::Y(int units) const {
    return (units * baseY + 4) / 8;
}
QRect DialogUnits::Rect(int x, int y, int cx, int cy) const {
    // Sizes are converted on their own, not as a difference of edges, so equal template sizes give
    // equal pixel sizes wherever the control stands.
    return QRect(X(x), Y(y), X(cx), Y(cy));
}

QFont TemplateFont() {
    QFont font;
    font.setFamilies({Utf8(kDriverSelectTemplate.fontName), QStringLiteral("SimSun"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans Mono CJK SC")});
    font.setPointSize(kDriverSelectTemplate.fontPointSize);
    return font;
}

QtDriverSelectDialog::QtDriverSelectDialog(DriverSelectDialog& dialog, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      dialog_(dialog) {
    const DialogTemplate& form = kDriverSelectTemplate;
    setFont(TemplateFont());
    setWindowTitle(Utf8(form.caption));
    setObjectName(QStringLiteral("IDD_TELESCOPE_CONFIG"));
    // Must follow setFont: the units are measured from font(), and the layout fits the texts only
    // if that is already the template's font.
    const DialogUnits units(font());
    setFixedSize(units.X(form.cx), units.Y(form.cy));

    QWidget* previousTabStop = nullptr;
    QLabel* labelAwaitingBuddy = nullptr;
    for (int i = 0; i < form.itemCount; ++i) {
        const DialogItemTemplate& item = form.items[i];
        QWidget* control = CreateControl(item, units);
        if (item.kind == DialogControlKind::Static) {
            auto* label = static_cast<QLabel*>(control);
            // A text without '&' leaves a waiting label in place, so a mnemonic label followed by
            // a plain one still gets its buddy. Of two waiting mnemonic labels the later wins.
            labelAwaitingBuddy = label->text().contains('&') ? label : labelAwaitingBuddy;
            continue;
        }
        if (!(item.style & kStyleTabStop)) {
            continue;
        }
        // A static text's mnemonic moves to the next control that takes the focus.
        if (labelAwaitingBuddy != nullptr) {
            labelAwaitingBuddy->setBuddy(control);
            labelAwaitingBuddy = nullptr;
        }
        if (previousTabStop != nullptr) {
            setTabOrder(previousTabStop, control);
        } else {
            firstTabStop_ = control;
        }
        previousTabStop = control;
    }
    // Comes after the loop because it looks up the buttons and the list created there.
    ConnectControls();
}

QWidget* QtDriverSelectDialog::CreateControl(const DialogItemTemplate& item,
                                             const DialogUnits& units) {
    const QRect place = units.Rect(item.x, item.y, item.cx, item.cy);
    const QString text = Utf8(item.text);
    QWidget* control = nullptr;
    switch (item.kind) {
        case DialogControlKind::DefaultButton:
        case DialogControlKind::Button: {
            auto* button = new QPushButton(text, this);
            button->setDefault(item.kind == DialogControlKind::DefaultButton);
            control = button;
            break;
        }
        case DialogControlKind::ListBox: {
            list_ = new QListWidget(this);
            list_->setSelectionMode(QAbstractItemView::SingleSelection);
            list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            control = list_;
            break;
        }
        case DialogControlKind::Static: {
            auto* label = new QLabel(text, this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Plain text keeps Qt from guessing that a template text is rich text; the '&'
            // mnemonic still works.
            label->setTextFormat(Qt::PlainText);
            control = label;
            break;
        }
        case DialogControlKind::Edit: {
            portEdit_ = new QLineEdit(this);
            // Digits only, as typed or pasted.
            portEdit_->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]*")), this));
            control = portEdit_;
            break;
        }
        case DialogControlKind::UpDown: {
            // The buddy is passed as it is now, so the edit item has to stand before the up-down
            // item in the template.
            upDown_ = new UpDownControl(portEdit_, this);
            control = upDown_;
            break;
        }
    }
    control->setGeometry(place);
    // Set for every kind, overriding Qt's own default: a control without the tab stop style takes
    // no focus by mouse click either.
    control->setFocusPolicy(item.style & kStyleTabStop ? Qt::StrongFocus : Qt::NoFocus);
    // Replaces the geometry just set, so it has to come after it; of the up-down's template place
    // only the width counts.
    if (item.kind == DialogControlKind::UpDown && portEdit_ != nullptr) {
        AlignToBuddy(control, portEdit_, place.width());
    }
    // Items with id -1 stay out of the map, where they would overwrite one another under the same
    // key.
    if (item.id != -1) {
        controls_[item.id] = control;
        control->setObjectName(QStringLiteral("control%1").arg(item.id));
    }
    return control;
}

void QtDriverSelectDialog::ConnectControls() {
    // The cast is unchecked: the template must hold push buttons under the three ids used below.
    auto button = [this](int id) { return static_cast<QPushButton*>(Control(id)); };
    connect(button(IDOK), &QPushButton::clicked, this, [this] { dialog_.OnOK(); });
    connect(button(IDCANCEL), &QPushButton::clicked, this, [this] { dialog_.OnCancel(); });
    connect(button(IDC_DRIVER_CONFIG), &QPushButton::clicked, this,
            [this] { dialog_.OnDriverConfig(); });
    // This signal also fires when code sets the row. The flag holds back changes made by
    // ListSetCurSel, so only the others reach the handler.
    connect(list_, &QListWidget::currentRowChanged, this, [this] {
        if (!settingSelection_) {
            dialog_.OnSelchangeDriverList();
        }
    });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { dialog_.OnDblclkDriverList(); });
}

int QtDriverSelectDialog::Run() {
    DriverSelectViewScope scope(dialog_, *this);
    // A false return leaves the focus where it is, for instance where the dialog's own
    // initialisation put it.
    if (dialog_.OnInitDialog() && firstTabStop_ != nullptr) {
        firstTabStop_->setFocus();
    }
    exec();
    // If exec() ends without EndDialog, result_ is still empty and the run counts as cancelled.
    return result_.value_or(IDCANCEL);
}

QWidget* QtDriverSelectDialog::Control(int id) const {
    auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

int QtDriverSelectDialog::ListInsertString(int position, const std::string& text) {
    // A position equal to the count appends: with 3 rows, 0 to 3 are accepted, and anything else
    // inserts nothing and returns -1.
    if (position < 0 || position > list_->count()) {
        return -1;
    }
    list_->insertItem(position, QString::fromStdString(text));
    return position;
}

int QtDriverSelectDialog::ListGetCurSel() {
    return list_->currentRow();
}

void QtDriverSelectDialog::ListSetCurSel(int position) {
    // The signal is delivered before setCurrentRow returns, so the flag needs to be up only around
    // this call.
    settingSelection_ = true;
    list_->setCurrentRow(position);
    settingSelection_ = false;
}

void QtDriverSelectDialog::EnableControl(int id, bool enable) {
    if (QWidget* control = Control(id)) {
        control->setEnabled(enable);
    }
}

std::string QtDriverSelectDialog::GetControlText(int id) {
    if (id == IDC_PORT_EDIT) {
        return portEdit_->text().toStdString();
    }
    // An unknown id or a control that is no push button gives an empty text; SetControlText
    // ignores the same cases.
    auto* button = qobject_cast<QPushButton*>(Control(id));
    return button != nullptr ? button->text().toStdString() : std::string();
}

void QtDriverSelectDialog::SetControlText(int id, const std::string& text) {
    if (id == IDC_PORT_EDIT) {
        portEdit_->setText(QString::fromStdString(text));
    } else if (auto* button = qobject_cast<QPushButton*>(Control(id))) {
        button->setText(QString::fromStdString(text));
    }
}

void QtDriverSelectDialog::SetSpinRange(int minimum, int maximum) {
    upDown_->SetRange(minimum, maximum);
}

void QtDriverSelectDialog::SetSpinPos(int position) {
    upDown_->SetPos(position);
}

void QtDriverSelectDialog::EndDialog(int result) {
    result_ = result;
    // Ends the exec() loop in Run. It does not pass through reject(), so closing this way does not
    // call OnCancel again.
    done(result);
}

void QtDriverSelectDialog::ShowValidationMessage(const std::string& text, int id) {
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                    QString::fromStdString(text), QMessageBox::Ok, this);
    box.exec();
    // Once the box is closed, the focus returns to the control in question, and an edit's text is
    // selected so that typing replaces it.
    if (QWidget* control = Control(id)) {
        control->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->selectAll();
        }
    }
}

void QtDriverSelectDialog::reject() {
    // QDialog::reject() is not called, so the window stays open until the handler calls EndDialog.
    dialog_.OnCancel();
}

}  // namespace velno::qt
