// velno/driver_select_dialog.h - the driver-selection dialog, for the views
// that show it.
//
// CDriverSelectDlg holds everything the dialog does: it lists the drivers in
// the driver folder, keeps the list sorted, picks the initial selection,
// enables and disables the controls, opens a driver's own configuration and
// checks the port on OK. It draws nothing. A view (the console form, the Qt
// window, a test's script) renders it through DriverSelectView and reports
// what the user did by calling the dialog's virtual handlers.
//
// A host application's RunDriverSelectDialog(dialog) runs the dialog like this:
//
//     MyView view;                                  // implements DriverSelectView
//     velno::DriverSelectViewScope scope(dialog, view);
//     dialog.OnInitDialog();                        // fills the view
//     ...                                           // user clicks -> dialog.OnOK() etc.
//     return view.Result();                         // what EndDialog() was given
//
// The library exports nothing but CTelescope, so a view reaches the dialog
// only through the virtual functions below and the inline code of this
// header; it never constructs a CDriverSelectDlg itself.
//
// Texts are UTF-8. "Without regard to case" means ASCII letters are folded
// byte by byte; every other byte (UTF-8 sequences included) compares by its
// unsigned value.
#ifndef VELNO_DRIVER_SELECT_DIALOG_H
#define VELNO_DRIVER_SELECT_DIALOG_H

#include <string>
#include <vector>

namespace velno {

/// What a view must do for the dialog. Control ids are the template's:
/// IDOK 1, IDCANCEL 2, list 1000, port edit 1001, up-down 1002, Configure
/// button 1003. List positions count from 0 in the order shown; -1 means
/// "none".
class DriverSelectView {
  public:
    virtual ~DriverSelectView() = default;

    /// Inserts `text` as a new list item at `position` (0..count). Returns
    /// the position, or -1 when the item could not be added.
    virtual int ListInsertString(int position, const std::string& text) = 0;
    /// The selected position, or -1 when nothing is selected.
    virtual int ListGetCurSel() = 0;
    /// Selects `position` (-1: none) without reporting a selection change.
    virtual void ListSetCurSel(int position) = 0;

    virtual void EnableControl(int id, bool enable) = 0;
    virtual std::string GetControlText(int id) = 0;
    virtual void SetControlText(int id, const std::string& text) = 0;

    /// The up-down control's limits and position. Setting them leaves the
    /// edit box's text alone; the up-down control writes its position into
    /// the edit box only when the user steps it.
    virtual void SetSpinRange(int minimum, int maximum) = 0;
    virtual void SetSpinPos(int position) = 0;

    /// Closes the dialog; its run answers `result` (IDOK or IDCANCEL).
    virtual void EndDialog(int result) = 0;
    /// Shows a validation message modally (warning icon), then gives the
    /// focus to control `id` with its text selected.
    virtual void ShowValidationMessage(const std::string& text, int id) = 0;
};

/// Sorted list box: the items' texts and data, mirrored into the view. The
/// dialog is the only one that adds items, so the mirror stays exact; the
/// selection is the view's, since the user changes it.
class DriverListBox {
  public:
    void Attach(DriverSelectView* view) { view_ = view; }
    /// Adds `text` at its sorted place (after items equal to it); the
    /// position, or -1 when it could not be added.
    int AddString(const std::string& text);
    bool SetItemData(int position, int data);
    /// The item data, or -1 for a position that holds no item.
    int GetItemData(int position) const;
    int GetCurSel() const;
    void SetCurSel(int position);
    /// First item from the top whose whole text equals `text` without
    /// regard to case, or -1.
    int FindStringExact(const std::string& text) const;
    int GetCount() const { return static_cast<int>(texts_.size()); }

  private:
    DriverSelectView* view_ = nullptr;
    std::vector<std::string> texts_;
    std::vector<int> data_;
};

/// The up-down control beside the port edit box.
class PortSpin {
  public:
    void Attach(DriverSelectView* view) { view_ = view; }
    void SetRange(int minimum, int maximum);
    void SetPos(int position);

  private:
    DriverSelectView* view_ = nullptr;
};

}  // namespace velno

/// One listed driver.
struct DriverListEntry {
    std::string m_strFileName;     ///< as the folder listing gave it, no folder
    std::string m_strDescription;  ///< what DriverDescription wrote; the item's text
    int m_bHasConfig = 0;          ///< 1 when the driver exports DriverConfig
    int m_bNoPort = 0;             ///< 1 when it manages its own connection
};

class CDriverSelectDlg {
  public:
    /// `parentWindow` is the view's own handle for an owner window (a
    /// QWidget* for the Qt view); nullptr lets the view choose.
    explicit CDriverSelectDlg(void* parentWindow = nullptr);
    virtual ~CDriverSelectDlg();
    CDriverSelectDlg(const CDriverSelectDlg&) = delete;
    CDriverSelectDlg& operator=(const CDriverSelectDlg&) = delete;

    /// The view the dialog renders into; nullptr detaches it.
    virtual void AttachView(velno::DriverSelectView* view);

    /// Controls <-> members. Towards the controls (false) it writes m_nPort
    /// into the edit box; from them (true) it reads and checks the port,
    /// shows the message and answers false when it is no integer in 1..99.
    virtual bool DoDataExchange(bool saveAndValidate);
    /// Fills the list and sets the controls. Answers true: the focus goes
    /// to the first tab stop (OK).
    virtual bool OnInitDialog();
    /// The enabling rule for the selected driver.
    virtual void OnSelchangeDriverList();
    /// Same as OnDriverConfig.
    virtual void OnDblclkDriverList();
    /// Runs the selected driver's own configuration, when it has one.
    virtual void OnDriverConfig();
    /// Takes the selected driver's file name, checks the port and ends the
    /// dialog with IDOK; with a bad port the dialog stays open.
    virtual void OnOK();
    /// Ends the dialog with IDCANCEL.
    virtual void OnCancel();

    void* ParentWindow() const { return parentWindow_; }

    std::vector<DriverListEntry> m_entries;
    velno::PortSpin m_spinPort;
    velno::DriverListBox m_listDrivers;
    int m_nPort = 0;
    char m_szDriverFolder[260] = {};
    std::string m_strDriverFile;

  private:
    void BuildDriverFolder();
    void ListDrivers();
    void AddDriver(const std::string& fileName);
    int InitialSelection() const;
    const DriverListEntry* SelectedEntry() const;

    void* parentWindow_;
    velno::DriverSelectView* view_ = nullptr;
};

namespace velno {

/// Attaches a view to a dialog for the life of the scope.
class DriverSelectViewScope {
  public:
    DriverSelectViewScope(CDriverSelectDlg& dialog, DriverSelectView& view) : dialog_(dialog) {
        dialog_.AttachView(&view);
    }
    ~DriverSelectViewScope() { dialog_.AttachView(nullptr); }
    DriverSelectViewScope(const DriverSelectViewScope&) = delete;
    DriverSelectViewScope& operator=(const DriverSelectViewScope&) = delete;

  private:
    CDriverSelectDlg& dialog_;
};

}  // namespace velno

#endif  // VELNO_DRIVER_SELECT_DIALOG_H
