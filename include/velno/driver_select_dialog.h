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
//     velno::DriverSelectDialog& handlers = dialog;  // the only way in
//     MyView view;                                  // implements DriverSelectView
//     velno::DriverSelectViewScope scope(handlers, view);
//     handlers.OnInitDialog();                      // fills the view
//     ...                                           // user clicks -> handlers.OnOK() etc.
//     return view.Result();                         // what EndDialog() was given
//
// The library exports nothing but CTelescope, so a view reaches the dialog
// only through the virtual functions of DriverSelectDialog and the inline
// code of this header; it never constructs a CDriverSelectDlg, nor touches
// its members (not even to read them: a host built with the undefined-
// behaviour sanitiser would then need the class's type information, which
// the library does not export).
//
// Texts are UTF-8. "Without regard to case" means ASCII letters are folded
// byte by byte; every other byte (UTF-8 sequences included) compares by its
// unsigned value.
#ifndef VELNO_DRIVER_SELECT_DIALOG_H
#define VELNO_DRIVER_SELECT_DIALOG_H

#include <string>
#include <vector>

/// One listed driver.
struct DriverListEntry {
    std::string m_strFileName;     ///< as the folder listing gave it, no folder
    std::string m_strDescription;  ///< what DriverDescription wrote; the item's text
    int m_bHasConfig = 0;          ///< 1 when the driver exports DriverConfig
    int m_bNoPort = 0;             ///< 1 when it manages its own connection
};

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

/// What a view may ask of the dialog. A view holds the dialog through
/// this interface only: it converts the CDriverSelectDlg& it is handed at
/// once, and every call below is virtual, so nothing of the dialog's own
/// class has to be visible outside the library.
class DriverSelectDialog {
  public:
    virtual ~DriverSelectDialog() = default;

    /// The view the dialog renders into; nullptr detaches it.
    virtual void AttachView(DriverSelectView* view) = 0;

    /// Controls <-> members. Towards the controls (false) it writes the
    /// port into the edit box; from them (true) it reads and checks the
    /// port, shows the message and answers false when it is no integer in
    /// 1..99.
    virtual bool DoDataExchange(bool saveAndValidate) = 0;
    /// Fills the list and sets the controls. Answers true: the focus goes
    /// to the first tab stop (OK).
    virtual bool OnInitDialog() = 0;
    /// The enabling rule for the selected driver; the view calls it when
    /// the user changes the selection.
    virtual void OnSelchangeDriverList() = 0;
    /// A double click in the list: the same as OnDriverConfig.
    virtual void OnDblclkDriverList() = 0;
    /// Runs the selected driver's own configuration, when it has one.
    virtual void OnDriverConfig() = 0;
    /// Takes the selected driver's file name, checks the port and ends the
    /// dialog with IDOK; with a bad port the dialog stays open.
    virtual void OnOK() = 0;
    /// Ends the dialog with IDCANCEL (also for Escape and the close box).
    virtual void OnCancel() = 0;

    /// The owner window the dialog was given (a QWidget* for the Qt view),
    /// or nullptr.
    virtual void* ParentWindow() const = 0;
    /// The listed drivers, in the order the folder listing found them.
    virtual const std::vector<DriverListEntry>& Entries() const = 0;
    /// The driver folder, with its trailing '/'; empty before opening.
    virtual std::string DriverFolderPath() const = 0;
    virtual std::string DriverFile() const = 0;
    virtual void SetDriverFile(const std::string& fileName) = 0;
    virtual int Port() const = 0;
    virtual void SetPort(int port) = 0;
};

/// Attaches a view to a dialog for the life of the scope.
class DriverSelectViewScope {
  public:
    DriverSelectViewScope(DriverSelectDialog& dialog, DriverSelectView& view) : dialog_(dialog) {
        dialog_.AttachView(&view);
    }
    ~DriverSelectViewScope() { dialog_.AttachView(nullptr); }
    DriverSelectViewScope(const DriverSelectViewScope&) = delete;
    DriverSelectViewScope& operator=(const DriverSelectViewScope&) = delete;

  private:
    DriverSelectDialog& dialog_;
};

}  // namespace velno

/// The dialog itself. Hosts and views do not construct it: the library
/// builds one for each CTelescope::Configure and hands it to the host
/// application object's RunDriverSelectDialog.
class CDriverSelectDlg : public velno::DriverSelectDialog {
  public:
    explicit CDriverSelectDlg(void* parentWindow = nullptr);
    ~CDriverSelectDlg() override;
    CDriverSelectDlg(const CDriverSelectDlg&) = delete;
    CDriverSelectDlg& operator=(const CDriverSelectDlg&) = delete;

    void AttachView(velno::DriverSelectView* view) override;
    bool DoDataExchange(bool saveAndValidate) override;
    bool OnInitDialog() override;
    void OnSelchangeDriverList() override;
    void OnDblclkDriverList() override;
    void OnDriverConfig() override;
    void OnOK() override;
    void OnCancel() override;

    void* ParentWindow() const override;
    const std::vector<DriverListEntry>& Entries() const override;
    std::string DriverFolderPath() const override;
    std::string DriverFile() const override;
    void SetDriverFile(const std::string& fileName) override;
    int Port() const override;
    void SetPort(int port) override;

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

#endif  // VELNO_DRIVER_SELECT_DIALOG_H
