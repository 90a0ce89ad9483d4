// The setup form, and the driver-selection dialog run from it.
#include "setup_page.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "platform/link_address.h"
#include "velno/driver_select_dialog.h"
#include "velno/host_application.h"
#include "velno/telescope.h"

namespace velno_alpaca {
namespace {

// The control number under which the dialog and FormView share the port box. ReadSetup and
// ApplySetup both go through it, so it must match the number the dialog uses.
constexpr int kPortEdit = 1001;
// The port a network address chosen on the setup page is mapped to.
constexpr int kNetworkPort = 98;
constexpr int kIdOk = 1;
constexpr auto kDialogWait = std::chrono::milliseconds(10000);
const char* const kBusy = "the telescope is busy with other requests; try again.";

// A view with no screen: it keeps what the dialog puts in the controls and
// hands back what the form said.
class FormView : public velno::DriverSelectView {
  public:
    int ListInsertString(int position, const std::string& text) override {
        // A position equal to the size appends. Anything beyond it is answered with -1, because
        // inserting past the end of a vector is undefined.
        if (position < 0 || position > static_cast<int>(items_.size())) {
            return -1;
        }
        items_.insert(items_.begin() + position, text);
        return position;
    }
    int ListGetCurSel() override { return selection_; }
    void ListSetCurSel(int position) override { selection_ = position; }
    void EnableControl(int, bool) override {}
    // A control that was never written reads as an empty string, as the map's operator creates the
    // entry.
    std::string GetControlText(int id) override { return texts_[id]; }
    void SetControlText(int id, const std::string& text) override { texts_[id] = text; }
    void SetSpinRange(int, int) override {}
    void SetSpinPos(int) override {}
    void EndDialog(int result) override { result_ = result; }
    void ShowValidationMessage(const std::string& text, int) override { message_ = text; }

    const std::vector<std::string>& Items() const { return items_; }
    int Result() const { return result_; }
    const std::string& Message() const { return message_; }

  private:
    std::vector<std::string> items_;
    int selection_ = -1;
    std::map<int, std::string> texts_;
    // Starts at a value other than kIdOk, so a dialog that has not called EndDialog, as after a
    // failed validation, does not count as accepted.
    int result_ = 0;
    std::string message_;
};

// The list position of the entry named `fileName`: equal descriptions keep
// the folder's order in the sorted list, so the k-th entry with a text is
// the k-th item with it.
int PositionOf(const velno::DriverSelectDialog& dialog, const std::vector<std::string>& items,
               const std::string& fileName) {
    const auto& entries = dialog.Entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].m_strFileName != fileName) {
            continue;
        }
        int rank = 0;
        for (size_t j = 0; j < i; ++j) {
            // The comparison adds 1 for an earlier entry with the same description, so rank says
            // how many equal items must be passed over in the list.
            rank += entries[j].m_strDescription == entries[i].m_strDescription;
        }
        for (size_t position = 0; position < items.size(); ++position) {
            // The rank is counted down only where the text matches. With the list A, A, B and rank
            // 1, position 0 lowers the rank to 0 and position 1 is returned.
            if (items[position] == entries[i].m_strDescription && rank-- == 0) {
                return static_cast<int>(position);
            }
        }
    }
    return -1;
}

// The entry shown at list position `position`.
const DriverListEntry* EntryAt(const velno::DriverSelectDialog& dialog,
                               const std::vector<std::string>& items, int position) {
    if (position < 0 || position >= static_cast<int>(items.size())) {
        return nullptr;
    }
    for (const DriverListEntry& entry : dialog.Entries()) {
        // Searches with PositionOf instead of keeping a second mapping, so the two directions
        // cannot disagree. The pointer returned refers to the dialog's own entry and must not
        // outlive it.
        if (PositionOf(dialog, items, entry.m_strFileName) == position) {
            return &entry;
        }
    }
    return nullptr;
}

// Runs Configure on the worker with `script` in the dialog's place; nothing
// when the library's thread stayed busy with other calls.
template <class Result>
std::optional<Result> RunDialog(velno::programs::LibraryWorker& worker, ServerHost& host,
                                std::function<int(velno::DriverSelectDialog&, Result&)> script) {
    // The result is shared with the job and not captured by reference, so the job has a valid
    // place to write whatever becomes of the caller's wait.
    auto result = std::make_shared<Result>();
    const bool ran = worker.Run(
        [&host, script, result](CTelescope& telescope) {
            // The runner is set and cleared on the worker, right around Configure, which reaches
            // the script through RunDriverSelectDialog. Left in place, it would answer a later
            // dialog with this form's script.
            host.SetDialogRunner(
                [script, result](CDriverSelectDlg& dialog) { return script(dialog, *result); });
            telescope.Configure();
            host.SetDialogRunner(nullptr);
        },
        kDialogWait);
    if (!ran) {
        return std::nullopt;
    }
    return *result;
}

}  // namespace

std::optional<SetupState> ReadSetup(velno::programs::LibraryWorker& worker, ServerHost& host) {
    return RunDialog<SetupState>(
        worker, host, [&host](velno::DriverSelectDialog& dialog, SetupState& state) {
            FormView view;
            // The view is declared before the scope, so the scope ends first and the dialog is
            // never tied to a destroyed view.
            velno::DriverSelectViewScope scope(dialog, view);
            dialog.OnInitDialog();
            // Walks the list positions and not Entries(), so the page shows the drivers in the
            // dialog's sorted order.
            for (size_t position = 0; position < view.Items().size(); ++position) {
                if (const DriverListEntry* entry =
                        EntryAt(dialog, view.Items(), static_cast<int>(position))) {
                    state.drivers.push_back({entry->m_strFileName, entry->m_strDescription});
                }
            }
            // Without a selection the position is -1, EntryAt gives null and selectedFile stays
            // empty, so the page marks no driver.
            if (const DriverListEntry* selected =
                    EntryAt(dialog, view.Items(), view.ListGetCurSel())) {
                state.selectedFile = selected->m_strFileName;
            }
            state.portText = view.GetControlText(kPortEdit);
            // A port that stands for a mount on the network shows its address.
            const std::string mapped = host.GetProfileString("Ports", "COM" + state.portText, "");
            if (velno::platform::NamesNetworkLink(mapped)) {
                state.portText = mapped;
            }
            // Ends in a cancel, with OnOK never called, because this run only reads.
            dialog.OnCancel();
            return velno::kDialogCancel;
        });
}

SetupResult ApplySetup(velno::programs::LibraryWorker& worker, ServerHost& host,
                       const std::string& driverFile, const std::string& portText,
                       std::function<bool()> idle) {
    // A network address is kept as the mapping of a port of its own, which
    // the dialog then chooses.
    const bool network = velno::platform::NamesNetworkLink(portText);
    std::string problem;
    // Checked before the worker is asked, so a malformed address is answered without waiting for
    // the telescope.
    if (network && !velno::platform::ParseLinkAddress(portText, &problem)) {
        return SetupResult{false, false, "Not a usable network address: " + problem + "."};
    }
    const std::string dialogPort = network ? std::to_string(kNetworkPort) : portText;
    const std::optional<SetupResult> result = RunDialog<SetupResult>(
        worker, host,
        [&host, driverFile, portText, dialogPort, network, idle](velno::DriverSelectDialog& dialog,
                                                                 SetupResult& result) {
            if (!idle()) {
                result.inUse = true;
                return velno::kDialogCancel;
            }
            FormView view;
            velno::DriverSelectViewScope scope(dialog, view);
            dialog.OnInitDialog();
            const int position = PositionOf(dialog, view.Items(), driverFile);
            if (position < 0) {
                result.message = "That driver is not installed.";
                dialog.OnCancel();
                return velno::kDialogCancel;
            }
            // Setting the view's selection tells the dialog nothing, so its handler is called by
            // hand, as a click in the list would. The port goes in afterwards, so that nothing the
            // handler puts in that box can replace the form's value.
            view.ListSetCurSel(position);
            dialog.OnSelchangeDriverList();
            view.SetControlText(kPortEdit, dialogPort);
            dialog.OnOK();
            // When the dialog refuses the input, the view's result is not kIdOk and the text it
            // passed to ShowValidationMessage becomes the form's answer.
            if (view.Result() != kIdOk) {
                result.message = view.Message();
                dialog.OnCancel();
                return velno::kDialogCancel;
            }
            // Written only after the dialog has accepted the choice, so a refused form leaves the
            // earlier mapping as it was. The address goes under COM98, the port the dialog was
            // just given.
            if (network) {
                host.WriteProfileString("Ports", "COM" + dialogPort, portText);
            }
            result.stored = true;
            return velno::kDialogOk;
        });
    // No result means that the worker did not get to the dialog within kDialogWait, which is
    // reported as busy.
    return result.value_or(SetupResult{false, false, kBusy});
}

std::string HtmlEscape(const std::string& text) {
    std::string escaped;
    // A single pass over the input, so the ampersands of the entities it writes are not escaped
    // again. Both kinds of quote are covered because the result is also used inside attribute
    // values.
    for (char c : text) {
        switch (c) {
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '&':
                escaped += "&amp;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

namespace {

const char* const kPageHead =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<title>velno-alpaca setup</title><style>"
    "body{font-family:'Noto Sans','Noto Sans CJK SC',sans-serif;margin:2em;max-width:40em}"
    "label{display:block;margin:1em 0 .3em}select,input{font-size:1em}"
    ".notice{padding:.5em;border:1px solid #888;background:#f4f4f4}"
    "</style></head><body>\n";

}  // namespace

std::string SetupIndexPage() {
    return std::string(kPageHead) +
           "<h1>velno-alpaca</h1>\n<p>One telescope, device 0: "
           "<a href=\"/setup/v1/telescope/0/setup\">its setup</a>.</p>\n</body></html>\n";
}

std::string SetupFormPage(const std::optional<SetupState>& shown, const std::string& token,
                          const std::string& notice, bool inUse) {
    std::string page = std::string(kPageHead) + "<h1>Telescope 0: driver and port</h1>\n";
    if (!notice.empty()) {
        page += "<p class=\"notice\" id=\"notice\">" + HtmlEscape(notice) + "</p>\n";
    }
    // Comes before the test of shown, so a telescope in use gets its explanation even when no
    // dialog state was read. The notice is already on the page by then.
    if (inUse) {
        return page +
               "<p>The telescope is connected or connecting: disconnect it before changing its "
               "driver or port.</p>\n</body></html>\n";
    }
    if (!shown) {
        return page + "</body></html>\n";
    }
    const SetupState& state = *shown;
    page += "<form method=\"post\" action=\"/setup/v1/telescope/0/setup\">\n";
    page += "<input type=\"hidden\" name=\"token\" value=\"" + HtmlEscape(token) + "\">\n";
    // At least two rows are asked for, even with one driver or none, because browsers draw a
    // select of size 1 as a drop-down.
    page += "<label for=\"driver\">Driver</label>\n<select id=\"driver\" name=\"driver\" size=\"" +
            std::to_string(state.drivers.size() < 2 ? 2 : state.drivers.size()) + "\">\n";
    for (const DriverChoice& driver : state.drivers) {
        // The option's value is the file name, which ApplySetup looks up among the dialog's
        // entries. The description alone would not do, since two drivers may share one.
        page += "<option value=\"" + HtmlEscape(driver.fileName) + "\"" +
                (driver.fileName == state.selectedFile ? " selected" : "") + ">" +
                HtmlEscape(driver.description) + " (" + HtmlEscape(driver.fileName) +
                ")</option>\n";
    }
    page +=
        "</select>\n<label for=\"port\">Port: a COM number, or a mount on the network "
        "(tcp://HOST:PORT, udp://HOST:PORT)</label>\n"
        "<input id=\"port\" name=\"port\" type=\"text\" size=\"32\" "
        "placeholder=\"3 or tcp://192.168.0.10:4030\" value=\"" +
        HtmlEscape(state.portText) + "\">\n";
    page += "<p><button id=\"save\" type=\"submit\">Save</button></p>\n</form>\n</body></html>\n";
    return page;
}

}  // namespace velno_alpaca
