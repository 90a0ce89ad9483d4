// The driver-selection dialog's behaviour; views render it (see the header).
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "config/case_blind.h"
#include "config/driver_probe.h"
#include "platform/directory.h"
#include "res/resource_ids.h"
#include "session/driver_contract.h"
#include "velno/driver_select_dialog.h"

namespace velno {
namespace {

constexpr int kMinPort = 1;
constexpr int kMaxPort = 99;
constexpr const char* kDriverPattern = "*.drv";
constexpr const char* kDriverExtension = ".drv";

// A whole decimal integer with optional blanks around it and an optional
// sign, as the edit box's text is read on OK; nothing for anything else.
std::optional<int> ParseInteger(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        return std::nullopt;
    }
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    if (*end != '\0') {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace
}  // namespace velno

using velno::DriverSelectView;

CDriverSelectDlg::CDriverSelectDlg(void* parentWindow) : parentWindow_(parentWindow) {}

CDriverSelectDlg::~CDriverSelectDlg() = default;

void* CDriverSelectDlg::ParentWindow() const {
    return parentWindow_;
}
const std::vector<DriverListEntry>& CDriverSelectDlg::Entries() const {
    return m_entries;
}
std::string CDriverSelectDlg::DriverFolderPath() const {
    return m_szDriverFolder;
}
std::string CDriverSelectDlg::DriverFile() const {
    return m_strDriverFile;
}
void CDriverSelectDlg::SetDriverFile(const std::string& fileName) {
    m_strDriverFile = fileName;
}
int CDriverSelectDlg::Port() const {
    return m_nPort;
}
void CDriverSelectDlg::SetPort(int port) {
    m_nPort = port;
}

void CDriverSelectDlg::AttachView(DriverSelectView* view) {
    view_ = view;
    if (view == nullptr) {
        m_spinPort.Attach(nullptr);
        m_listDrivers.Attach(nullptr);
    }
}

bool CDriverSelectDlg::DoDataExchange(bool saveAndValidate) {
    if (view_ == nullptr) {
        return false;
    }
    m_spinPort.Attach(view_);
    m_listDrivers.Attach(view_);
    if (!saveAndValidate) {
        view_->SetControlText(velno::IDC_PORT_EDIT, std::to_string(m_nPort));
        return true;
    }
    const auto port = velno::ParseInteger(view_->GetControlText(velno::IDC_PORT_EDIT));
    if (!port) {
        view_->ShowValidationMessage("Please enter an integer.", velno::IDC_PORT_EDIT);
        return false;
    }
    m_nPort = *port;
    if (m_nPort < velno::kMinPort || m_nPort > velno::kMaxPort) {
        view_->ShowValidationMessage("Please enter an integer between 1 and 99.",
                                     velno::IDC_PORT_EDIT);
        return false;
    }
    return true;
}

bool CDriverSelectDlg::OnInitDialog() {
    DoDataExchange(false);
    m_spinPort.SetRange(velno::kMinPort, velno::kMaxPort);
    // The up-down control holds a 16-bit position.
    m_spinPort.SetPos(static_cast<short>(m_nPort));
    BuildDriverFolder();
    ListDrivers();
    m_listDrivers.SetCurSel(InitialSelection());
    // A selection the program sets reports no change, so the rule runs here.
    OnSelchangeDriverList();
    return true;
}

void CDriverSelectDlg::BuildDriverFolder() {
    std::memset(m_szDriverFolder, 0, sizeof m_szDriverFolder);
    const std::string folder = velno::DriverFolder();
    // A folder that does not fit leaves the buffer empty and the list too.
    if (folder.size() < sizeof m_szDriverFolder) {
        std::memcpy(m_szDriverFolder, folder.c_str(), folder.size());
    }
}

void CDriverSelectDlg::ListDrivers() {
    const std::string folder = m_szDriverFolder;
    if (folder.empty() ||
        folder.size() + std::strlen(velno::kDriverPattern) > velno::kMaxPathLength) {
        return;
    }
    for (const std::string& fileName :
         velno::platform::ListFilesWithExtension(folder, velno::kDriverExtension)) {
        AddDriver(fileName);
    }
}

void CDriverSelectDlg::AddDriver(const std::string& fileName) {
    std::optional<DriverListEntry> entry = velno::ProbeDriver(m_szDriverFolder, fileName);
    if (!entry) {
        return;
    }
    // An item the list refuses leaves its driver out altogether, so every
    // entry is reachable from exactly one item.
    const int position = m_listDrivers.AddString(entry->m_strDescription);
    if (position < 0) {
        return;
    }
    m_entries.push_back(std::move(*entry));
    m_listDrivers.SetItemData(position, static_cast<int>(m_entries.size() - 1));
}

int CDriverSelectDlg::InitialSelection() const {
    if (m_strDriverFile.empty() || m_entries.empty()) {
        return 0;
    }
    for (const DriverListEntry& entry : m_entries) {
        if (velno::EqualWithoutCase(entry.m_strFileName, m_strDriverFile)) {
            // The first item with that text, which for two descriptions
            // equal without regard to case may be the other driver's.
            const int position = m_listDrivers.FindStringExact(entry.m_strDescription);
            return position < 0 ? 0 : position;
        }
    }
    return 0;
}

const DriverListEntry* CDriverSelectDlg::SelectedEntry() const {
    const int position = m_listDrivers.GetCurSel();
    if (position < 0) {
        return nullptr;
    }
    const int index = m_listDrivers.GetItemData(position);
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) {
        return nullptr;
    }
    return &m_entries[index];
}

void CDriverSelectDlg::OnSelchangeDriverList() {
    const DriverListEntry* entry = SelectedEntry();
    if (entry == nullptr || view_ == nullptr) {
        return;
    }
    view_->EnableControl(velno::IDC_DRIVER_CONFIG, entry->m_bHasConfig == 1);
    view_->EnableControl(velno::IDC_PORT_SPIN, entry->m_bNoPort == 0);
    view_->EnableControl(velno::IDC_PORT_EDIT, entry->m_bNoPort == 0);
}

void CDriverSelectDlg::OnDblclkDriverList() {
    OnDriverConfig();
}

void CDriverSelectDlg::OnDriverConfig() {
    const DriverListEntry* entry = SelectedEntry();
    if (entry == nullptr || entry->m_bHasConfig == 0) {
        return;
    }
    // The list and the controls stay as they are, whatever the driver's
    // configuration changed.
    velno::RunDriverConfig(m_szDriverFolder, entry->m_strFileName);
}

void CDriverSelectDlg::OnOK() {
    if (const DriverListEntry* entry = SelectedEntry()) {
        m_strDriverFile = entry->m_strFileName;
    }
    if (!DoDataExchange(true)) {
        return;
    }
    view_->EndDialog(velno::IDOK);
}

void CDriverSelectDlg::OnCancel() {
    if (view_ != nullptr) {
        view_->EndDialog(velno::IDCANCEL);
    }
}
