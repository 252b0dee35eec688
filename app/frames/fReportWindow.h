#pragma once
// The frame of every report window: a small parameter window owned by the main window, with the
// period (date edits and the quick-period picker), Start with its output menu, Close and Help. It
// keeps its parameters in "params<window name>.ini" of the private folder, puts in defaults at the
// first open of a program run, and runs a report: check the parameters, build the rows, hand one
// layout to the main window's output. A run guard restores the cursor, Close and the busy flag on
// every way out of a run, errors included; the memory tables of a run carry the window's serial, so
// two windows never share one.

#include "app/uProfitFigures.h"
#include "app/uQuickPeriod.h"
#include "platform/ui/uForm.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QComboBox;
class QGridLayout;
class QMenu;
class QPushButton;
class QToolButton;
class QLabel;
class TDBDateEdit;
class TDBLookupBox;
class TDatabase;
class TQuery;
class TfrmMain;
class TppReport;

// One report window's row: its subsystem keeps it beside the window, in static storage, and hands it
// to the frame, so the frame names no subsystem's report.
struct TReportWindowInfo {
    const char* ClassName;
    const char* Caption;
    const char* Section;       // translation section
    const char* Topic;         // help topic
    int PickerMode;            // 0 one date, 1 a period, 2 and 3 with a comparison
    const char* Context;       // the quick-period picker's context
    const char* PlacementFile; // in the private folder
    const char* PlacementSection;
    const char* Outputs; // the output entries of Start's menu: "P", "PDF", "EXCEL", "JPG"
    // The window name: the class name without its T.
    QString Name() const { return QString::fromLatin1(ClassName + 1); }
};
// The row of a window name among a subsystem's rows (letter case ignored); EReportError when none.
const TReportWindowInfo& ReportWindowRow(std::span<const TReportWindowInfo> rows, const QString& windowName);

// An amount as the printed reports write it ("# ### ##0.00;-# ### ##0.00"); empty for 0 when
// zeroBlank.
QString ReportAmountText(double value, bool zeroBlank = false);

// What a report window asks of the main window; the tests give their own.
struct TReportHost {
    std::function<void(TForm* window, TppReport& report, const QString& destination, QWidget* grid)> Output;
    std::function<bool(const QString& windowName)> IsFirstOpenInRun;
    std::function<void(const QString& topic)> ShowHelpTopic;
    std::function<void(const QString& text)> SetStatusText;
    QString PrivateFolder; // ends with a separator
    // The rules of the profit figures and the euro changeover (the installation's).
    TProfitRules Rules;
};
TReportHost MainWindowReportHost(TfrmMain& main);

// The picker's view of a combo box and of a date edit.
class TQuickPeriodComboBox : public TQuickPeriodCombo {
public:
    explicit TQuickPeriodComboBox(QComboBox* box) : FBox(box) {}
    void ClearItems() override;
    void SetEmptyText(const QString& text) override;
    void AddItem(const QString& caption, int value) override;
    int ItemCount() const override;
    int ItemValue(int index) const override;
    int ItemIndex() const override;
    void SetItemIndex(int index) override;

private:
    QComboBox* FBox;
};

class TQuickPeriodDateBox : public TQuickPeriodDateEdit {
public:
    explicit TQuickPeriodDateBox(TDBDateEdit* edit) : FEdit(edit) {}
    TDateTime Date() const override;
    void SetDate(TDateTime date) override;
    void Clear() override;
    bool Visible() const override;

private:
    TDBDateEdit* FEdit;
};

// The picker bound to a window's combo box and its two date edits: the user's choice in the combo
// sets the dates; a date changed by hand finds its choice again once the dates are attached. Goes
// before the widgets it binds (a member of their window), and takes its handlers with it.
class TQuickPeriodBinding {
public:
    TQuickPeriodBinding(TQuickPeriod& picker, QComboBox* combo, TDBDateEdit* from, TDBDateEdit* to);
    ~TQuickPeriodBinding();
    TQuickPeriodBinding(const TQuickPeriodBinding&) = delete;
    TQuickPeriodBinding& operator=(const TQuickPeriodBinding&) = delete;
    // Fills the choices of the context and, with first, applies the first one.
    void Fill(const QString& section, const QString& context, bool first);
    // The user's choice, as the combo's activation makes it.
    void ChoiceMade();
    void AttachDates(bool attach);

private:
    TQuickPeriod& FPicker;
    QComboBox* FCombo;
    TDBDateEdit *FFrom, *FTo;
    TQuickPeriodComboBox FComboView;
    TQuickPeriodDateBox FFromView, FToView;
    QMetaObject::Connection FActivated;
};

class TfrmReportWindow;

// Busy for the length of a run: the busy cursor, Close disabled (the close box refused), the busy
// flag set; all restored when the guard goes, however the run ends.
class TReportRunGuard {
public:
    explicit TReportRunGuard(TfrmReportWindow& window);
    ~TReportRunGuard();
    TReportRunGuard(const TReportRunGuard&) = delete;
    TReportRunGuard& operator=(const TReportRunGuard&) = delete;
    // Back to the normal cursor before the output (the rest stays until the guard goes).
    void RestoreCursor();

private:
    TfrmReportWindow& FWindow;
    bool FCursor = true;
};

class TfrmReportWindow : public TForm {
    Q_OBJECT
public:
    TfrmReportWindow(QWidget* owner, const TReportWindowInfo& info, TDatabase& db, TReportHost host);
    ~TfrmReportWindow() override;

    const TReportWindowInfo& Info() const { return *FInfo; }
    TDatabase& Db() const { return FDb; }
    // The rules of the profit figures and the euro changeover, the host's.
    TProfitRules Rules;

    TDBDateEdit* datFrom = nullptr;
    TDBDateEdit* datTo = nullptr;
    QComboBox* cbQuickPeriod = nullptr;
    QToolButton* btnOK = nullptr;
    QMenu* menOutput = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    QGridLayout* Params = nullptr;
    std::unique_ptr<TQuickPeriod> QuickPeriod;

    // The destination of the next run: "" the preview, "P", "P2", "PDF", "EXCEL", "JPG".
    QString PendingDestination;
    bool Busy() const { return FBusy; }

    // Start, and an output entry: sets the destination, then Start.
    void btnOKClick();
    void OutputClick(const QString& destination);
    void btnCancelClick();
    void btnHelpClick();

    QString Translate(const QString& text) const;
    // The window's memory table of a base name: memory.<base><serial>.
    QString MemoryTable(const QString& base) const;
    QString ParamsFile() const;

protected:
    // Adds a labelled row of parameter controls below the period.
    void AddParamRow(const QString& labelName, const QString& caption, QWidget* control);
    // A lookup over the rows of sql (ID first, then the list fields "CODE;NAME"); the Delete key
    // clears it. Its key is kept in the parameter file as <mirror>.Text.
    TDBLookupBox* AddLookup(const QString& name, const QString& labelName, const QString& caption,
                            const QString& sql, const QString& mirror, const QVariantList& params = {});
    // A currency lookup of the base currencies in force on the euro changeover date and on the day
    // before (both EEK and EUR in Estonia, one elsewhere); enabled only when it offers more than one.
    TDBLookupBox* AddBaseCurrencyLookup();
    // The window's memory table of a base name made anew (ROWNO first, then the columns "NAME TYPE"),
    // filled with the rows (without ROWNO) in one transaction; query opened over it in row order.
    void FillMemoryTable(TQuery& query, const QString& base, const QStringList& columns,
                         const std::vector<QVariantList>& rows);
    // The layout file of the installation's "Reports" folder loaded into the report.
    void LoadLayout(TppReport& report, const QString& fileName, const struct TppEventRegistry& handlers);
    // A property kept in the parameter file under its name ("edtOrder.Text").
    void Keep(const QString& name, std::function<QString()> get, std::function<void(const QString&)> set);

    // Enter (or the keypad's) in one of the controls of walk, the last one excepted: the focus moves to
    // the next control that is enabled and shown, and the key is taken (true).
    bool EnterWalk(QKeyEvent* key, const std::vector<QWidget*>& walk);

    // What Escape does: closes the window from any control (the default), only while no control of
    // the window has the focus, or nothing.
    enum class TEscapeCloses { FromAnyControl, WhileWindowFocused, Never };
    TEscapeCloses EscapeCloses = TEscapeCloses::FromAnyControl;
    // The controls Enter walks (EnterWalk) before the frame's own keys; a look-up whose list is down
    // keeps its Enter for the list.
    std::vector<QWidget*> EnterWalkOrder;

    // The window's own steps. A refusal shows its message and answers false.
    virtual bool CheckParameters() { return true; }
    virtual void BuildData() = 0;
    // False stops the run with "No data found for report" (windows that check their rows).
    virtual bool HasData() const { return true; }
    virtual TppReport& Report() = 0;
    virtual QWidget* Grid() { return nullptr; }
    virtual void FirstOpenDefaults() {}
    // Whether the window stands aside while its preview is open.
    virtual bool HidesForPreview() const { return true; }
    // Drops the memory tables this window made.
    virtual void DropMemoryTables();

    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void FormCloseQuery(bool& canClose) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    friend class TReportRunGuard;
    struct TKept {
        QString Name;
        std::function<QString()> Get;
        std::function<void(const QString&)> Set;
    };
    void RestoreParams();
    void StoreParams();
    void DateTextInvalid(TDBDateEdit* edit);

    const TReportWindowInfo* FInfo;
    TDatabase& FDb;
    TReportHost FHost;
    int FSerial;
    bool FBusy = false;
    std::vector<TKept> FKept;
    QStringList FMemoryTables;
    std::unique_ptr<TQuickPeriodBinding> FPicker;
};
