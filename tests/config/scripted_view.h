// A view for tests: it keeps what the dialog rendered (items, selection,
// enabled states, texts, up-down state, result, validation messages) so a
// test can act as the user and look at the window's state at any moment.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_host.h"
#include "velno/driver_select_dialog.h"

namespace velno::test {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdDriverList = 1000;
constexpr int kIdPortEdit = 1001;
constexpr int kIdPortSpin = 1002;
constexpr int kIdDriverConfig = 1003;

class ScriptedView : public DriverSelectView {
  public:
    int ListInsertString(int position, const std::string& text) override {
        if (refuseItems) {
            return -1;
        }
        items.insert(items.begin() + position, text);
        return position;
    }
    int ListGetCurSel() override { return selection; }
    void ListSetCurSel(int position) override { selection = position; }
    void EnableControl(int id, bool enable) override { enabled[id] = enable; }
    std::string GetControlText(int id) override { return texts[id]; }
    void SetControlText(int id, const std::string& text) override { texts[id] = text; }
    void SetSpinRange(int minimum, int maximum) override {
        spinMin = minimum;
        spinMax = maximum;
    }
    void SetSpinPos(int position) override { spinPos = position; }
    void EndDialog(int value) override { result = value; }
    void ShowValidationMessage(const std::string& text, int id) override {
        validationMessages.push_back(text);
        focus = id;
    }

    bool Enabled(int id) const {
        auto found = enabled.find(id);
        return found == enabled.end() || found->second;
    }
    std::string SelectedText() const {
        return selection >= 0 && selection < static_cast<int>(items.size()) ? items[selection]
                                                                            : "<none>";
    }
    /// The user picks the item with this text (the first one).
    void Choose(DriverSelectDialog& dialog, const std::string& text) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] == text) {
                selection = static_cast<int>(i);
                dialog.OnSelchangeDriverList();
                return;
            }
        }
        ADD_FAILURE() << "no item " << text;
    }

    bool refuseItems = false;
    std::vector<std::string> items;
    int selection = -1;
    std::map<int, bool> enabled;
    std::map<int, std::string> texts;
    int spinMin = 0, spinMax = 0, spinPos = 0;
    std::optional<int> result;
    std::vector<std::string> validationMessages;
    int focus = 0;
};

using DialogScript = std::function<void(DriverSelectDialog&, ScriptedView&)>;

/// Makes the host's dialog run (which receives a CDriverSelectDlg and, as
/// every view does, uses it only through DriverSelectDialog) open the dialog in a fresh
/// ScriptedView, play `script` and answer what the view was ended with (cancel when the script left
/// it open). `last` receives the view for a look afterwards.
inline void ScriptDialog(TestHost& host, DialogScript script, ScriptedView* last = nullptr,
                         std::function<void(ScriptedView&)> configure = nullptr) {
    host.onDialog = [script, last, configure](DriverSelectDialog& handlers) {
        ScriptedView view;
        if (configure) {
            configure(view);
        }
        {
            DriverSelectViewScope scope(handlers, view);
            handlers.OnInitDialog();
            script(handlers, view);
        }
        if (last != nullptr) {
            *last = view;
        }
        return view.result.value_or(kIdCancel);
    };
}

}  // namespace velno::test
