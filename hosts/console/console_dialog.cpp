// The driver-selection dialog as a text form on the terminal.
//
// The form is printed to standard error (where the console's messages go)
// and answered line by line on standard input:
//
//     配置望远镜
//        1  Fixture telescope
//      > 2  Managed fixture
//     串口[S]: COM 5   (disabled)       配置[C]...  (available)
//     number = choose a driver, p <n> = port, + / - = step the port,
//     c = configure the driver, o = OK, x = cancel
//
// The end of standard input counts as cancel, so a host run without a
// terminal never waits.
#include "hosts/console/console_dialog.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "res/dialog_template.h"
#include "velno/driver_select_dialog.h"

namespace velno::hosts {
namespace {

// A template text without its mnemonic marker: "配置[&C]..." -> "配置[C]...".
std::string WithoutMnemonic(const char* text) {
    std::string shown;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '&') {
            shown += *c;
        }
    }
    return shown;
}

std::string TemplateText(int id) {
    for (int i = 0; i < kDriverSelectTemplate.itemCount; ++i) {
        if (kDriverSelectTemplate.items[i].id == id) {
            return WithoutMnemonic(kDriverSelectTemplate.items[i].text);
        }
    }
    return std::string();
}

class ConsoleDriverSelectView : public DriverSelectView {
  public:
    ConsoleDriverSelectView(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

    int ListInsertString(int position, const std::string& text) override {
        items_.insert(items_.begin() + position, text);
        if (selection_ >= position) {
            ++selection_;
        }
        return position;
    }
    int ListGetCurSel() override { return selection_; }
    void ListSetCurSel(int position) override { selection_ = position; }
    void EnableControl(int id, bool enable) override { enabled_[id] = enable; }
    std::string GetControlText(int id) override { return texts_[id]; }
    void SetControlText(int id, const std::string& text) override { texts_[id] = text; }
    void SetSpinRange(int minimum, int maximum) override {
        spinMin_ = minimum;
        spinMax_ = maximum;
    }
    void SetSpinPos(int position) override { spinPos_ = position; }
    void EndDialog(int result) override { result_ = result; }
    void ShowValidationMessage(const std::string& text, int) override {
        out_ << "[telescope warning]\n" << text << "\n";
    }

    int Run(DriverSelectDialog& dialog);

  private:
    bool Enabled(int id) const {
        auto found = enabled_.find(id);
        return found == enabled_.end() || found->second;
    }
    void PrintForm() const;
    void Handle(DriverSelectDialog& dialog, const std::string& line);
    void Choose(DriverSelectDialog& dialog, int number);
    void SetPort(const std::string& text);
    void StepPort(int delta);

    std::istream& in_;
    std::ostream& out_;
    std::vector<std::string> items_;
    int selection_ = -1;
    std::map<int, bool> enabled_;
    std::map<int, std::string> texts_;
    int spinMin_ = 0;
    int spinMax_ = 100;
    int spinPos_ = 0;
    std::optional<int> result_;
};

void ConsoleDriverSelectView::PrintForm() const {
    out_ << "\n" << kDriverSelectTemplate.caption << "\n";
    if (items_.empty()) {
        out_ << "   (no drivers found)\n";
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        out_ << (static_cast<int>(i) == selection_ ? " > " : "   ") << (i + 1) << "  " << items_[i]
             << "\n";
    }
    // The two static texts stand before the edit box, as in the window.
    out_ << WithoutMnemonic(kDriverSelectItems[3].text) << " " << kDriverSelectItems[4].text << " "
         << texts_.at(IDC_PORT_EDIT) << (Enabled(IDC_PORT_EDIT) ? "" : "   (set by the driver)")
         << "      " << TemplateText(IDC_DRIVER_CONFIG)
         << (Enabled(IDC_DRIVER_CONFIG) ? "" : "  (not available)") << "\n"
         << "number = choose a driver, p <n> = port, + / - = step the port,\n"
         << "c = configure the driver, o = " << TemplateText(IDOK)
         << " (OK), x = " << TemplateText(IDCANCEL) << " (cancel)\n> " << std::flush;
}

int ConsoleDriverSelectView::Run(DriverSelectDialog& dialog) {
    DriverSelectViewScope scope(dialog, *this);
    texts_[IDC_PORT_EDIT] = "";
    dialog.OnInitDialog();
    std::string line;
    while (!result_) {
        PrintForm();
        if (!std::getline(in_, line)) {
            out_ << "\n";
            dialog.OnCancel();
            break;
        }
        Handle(dialog, line);
    }
    return result_.value_or(IDCANCEL);
}

void ConsoleDriverSelectView::Handle(DriverSelectDialog& dialog, const std::string& line) {
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) {
        return;
    }
    if (command == "o" || command == "ok") {
        dialog.OnOK();
    } else if (command == "x" || command == "cancel" || command == "q") {
        dialog.OnCancel();
    } else if (command == "c") {
        if (Enabled(IDC_DRIVER_CONFIG)) {
            dialog.OnDriverConfig();
        }
    } else if (command == "p") {
        std::string rest;
        std::getline(words >> std::ws, rest);
        SetPort(rest);
    } else if (command == "+" || command == "-") {
        StepPort(command == "+" ? 1 : -1);
    } else if (command.find_first_not_of("0123456789") == std::string::npos) {
        Choose(dialog, std::stoi(command.substr(0, 9)));
    } else {
        out_ << "Not understood: " << line << "\n";
    }
}

void ConsoleDriverSelectView::Choose(DriverSelectDialog& dialog, int number) {
    if (number < 1 || number > static_cast<int>(items_.size())) {
        out_ << "No driver " << number << ".\n";
        return;
    }
    if (selection_ != number - 1) {
        selection_ = number - 1;
        dialog.OnSelchangeDriverList();
    }
}

void ConsoleDriverSelectView::SetPort(const std::string& text) {
    if (!Enabled(IDC_PORT_EDIT)) {
        out_ << "This driver makes its own connection; the port is not used.\n";
        return;
    }
    // The edit box takes digits only.
    if (text.find_first_not_of("0123456789") != std::string::npos) {
        out_ << "The port takes digits only.\n";
        return;
    }
    texts_[IDC_PORT_EDIT] = text;
}

void ConsoleDriverSelectView::StepPort(int delta) {
    if (!Enabled(IDC_PORT_SPIN)) {
        out_ << "This driver makes its own connection; the port is not used.\n";
        return;
    }
    // Like an up-down control: start from the edit box's number when it is
    // in range, stop at the limits, and write the result back.
    const std::string& text = texts_[IDC_PORT_EDIT];
    if (!text.empty() && text.size() < 9 &&
        text.find_first_not_of("0123456789") == std::string::npos) {
        const int typed = std::stoi(text);
        if (typed >= spinMin_ && typed <= spinMax_) {
            spinPos_ = typed;
        }
    }
    spinPos_ = std::min(spinMax_, std::max(spinMin_, spinPos_ + delta));
    texts_[IDC_PORT_EDIT] = std::to_string(spinPos_);
}

}  // namespace

int RunConsoleDriverSelectDialog(CDriverSelectDlg& dialog) {
    ConsoleDriverSelectView view(std::cin, std::cerr);
    return view.Run(dialog);
}

}  // namespace velno::hosts
