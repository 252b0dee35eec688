#pragma once
// TfrmPaymentWindow: what the payment editors share (the bank and the cash payment windows, and the
// editors that join them). One window lives for the whole run; closing hides it with the edit lock
// released. In view mode the header and grids show the stored payment (tblPayments1 and its lines);
// New and Edit copy a payment into the working copies (three memory tables), which the header and
// grids then show. Edit takes the payment's lock; a new payment takes none. The state word FormState
// decides which handlers act; the buttons are the window's contract with the other windows (a
// disabled New is a payment in edit). Each editor keeps what is its own: its account or desk field,
// the listing of items, the lines, the save and the posting.

#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TLocalization;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;
class TDataSet;
class TDataSource;
class TDBDateEdit;
class TDBEdit;
class TDBGrid;
class TDBLookupBox;
class TDatabase;
class TDocumentLock;
class TJournalPrint;
class TMemTable;
class TTable;
struct TPaymentSaveContext;
struct TPaymentSavePlace;
struct TPaymentSaveResult;
enum class TBankPaymentEditOutcome;

// The title of the question asked before a changed payment is left.
inline const char* const PaymentSaveQuestionTitle = "Document has been changed";

// The state words of FormState.
namespace PaymentWindowState {
inline const char* const OpeningForm = "OPENINGFORM";
inline const char* const JustOpenedForm = "JUSTOPENEDFORM";
inline const char* const Opening = "OPENING";
inline const char* const Opened = "OPENED";
inline const char* const Scrolling = "SCROLLING";
inline const char* const Inserting = "INSERTING";
inline const char* const Inserted = "INSERTED";
inline const char* const Editing = "EDITING";
inline const char* const Edited = "EDITED";
inline const char* const SavingState = "SAVING";
inline const char* const Deleting = "DELETING";
inline const char* const Cancelling = "CANCELLING";
inline const char* const Ok = "OK";
} // namespace PaymentWindowState

// What a payment window asks of its list window; rows are 0-based.
class TPaymentWindowList {
public:
    virtual ~TPaymentWindowList() = default;
    virtual int FocusedRow() const = 0; // -1: none
    virtual int RowCount() const = 0;
    // Focuses the payment when it is listed.
    virtual bool FocusPayment(int id) = 0;
    // While the window works on a payment the list cannot change it.
    virtual void ListEnabled(bool enabled) = 0;
    virtual void ClearGridFilter() = 0;
};

// The memory tables of a payment window's working copies.
struct TPaymentWindowTables {
    const char* WorkingHeader;
    const char* WorkingItems;
    const char* WorkingLines;
    const char* WorkingLinesKey; // the working account lines' row key (and order)
};

class TfrmPaymentWindow : public TForm {
    Q_OBJECT
public:
    TfrmPaymentWindow(QWidget* owner, const QString& name, const QString& lockKind,
                      const TPaymentWindowTables& tables);
    ~TfrmPaymentWindow() override;

    // Stored payments and their lines (view mode); the working copies (New, Edit).
    TTable* tblPayments1 = nullptr;
    TDataSource* srcStored = nullptr; // over tblPayments1: the master of the three line tables
    TTable* tblDetails1 = nullptr;    // settlements of open items
    TTable* tblPrePaid1 = nullptr;    // the prepayment the payment leaves
    TTable* tblWih1 = nullptr;        // account lines
    TMemTable* tblPayments = nullptr;
    TMemTable* tblDetails = nullptr;
    TMemTable* tblWith = nullptr;
    // What the header, the open items and the account lines show: the stored or the working rows.
    TDataSource* srcHeader = nullptr;
    TDataSource* srcItems = nullptr;
    TDataSource* srcLines = nullptr;

    // Header, prepayment and totals.
    QLineEdit* edtBalance = nullptr;
    TDBDateEdit* datDate = nullptr;
    TDBEdit* edtDocNr = nullptr;
    TDBEdit* edtSum = nullptr;
    QComboBox* modeCustomerVendor = nullptr;
    TDBLookupBox* lookClient = nullptr;
    TDBLookupBox* edtCurrency = nullptr;
    TDBEdit* edtRate = nullptr;
    QCheckBox* DebtFilterCheckBox = nullptr;
    QLineEdit* edtEttemaks = nullptr;
    QLineEdit* edtEttemaksSum = nullptr;
    QLabel* lblPrepaymentLink = nullptr;
    QLineEdit* edtTotal = nullptr;
    QLineEdit* edtErinevus = nullptr;
    TDBGrid* View1 = nullptr; // open items
    TDBGrid* View2 = nullptr; // account lines

    // Tool bars.
    QWidget* detailNavigation = nullptr;
    QWidget* RightMargin = nullptr;
    QToolButton* btnNew = nullptr;
    QToolButton* btnSaveAndNew = nullptr;
    QToolButton* btnEdit = nullptr;
    QToolButton* btnOpen = nullptr;
    QToolButton* btnPrev = nullptr;
    QToolButton* btnNext = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnCancel = nullptr;
    QToolButton* btnDelete = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnPreview = nullptr;
    QToolButton* btnBatch = nullptr;
    QToolButton* btnRefresh = nullptr;
    QToolButton* btnOK = nullptr; // Process

    // Window state.
    QString FormState;
    bool Modified = false;
    // Cleared when the save question's save was refused: the command that asked stops.
    bool CanProceed = true;
    // A new payment not saved yet (New until the save, the drop or the next payment shown).
    bool IsNewPayment = false;
    // The payment in edit was started by New (not by Edit).
    bool NewPaymentMode = false;
    // A stored payment is in edit.
    bool EditingExisting = false;
    bool Saving = false;
    bool SwitchingMode = false;
    bool SaveFailed = false;
    // An earlier or the save just run was refused for the payment's currency.
    bool CurrencyRefused = false;
    TDateTime LastDate = 0;
    int LockedPaymentId = 0;
    double AmountBeforeEdit = 0;
    // The open items have been listed since the payment was started.
    bool ItemsLoaded = false;
    double PrepaymentAmount = 0;
    // Hidden labels and fields: "JAH" while a stored payment is edited, "EI" otherwise; the date text
    // of the payment when its edit began (the posting reads it); the prepayment shown; the debt
    // filter kept between showings.
    QString lblDoEdit = QStringLiteral("EI");
    QString lblDatDealBeforeEdit;
    QString edtOldPaid = QStringLiteral("0");
    QString edtOldEttemaksSum;
    QString edtEttemaksPaidId = QStringLiteral("0");
    QString lblDebtFilter = QStringLiteral("0");
    // Set by a company change (the login), cleared by the next showing.
    bool CompanyChanged = false;
    // The edit lock of the stored payment in edit, renewed by its timer while held.
    TDocumentLock* Lock = nullptr;
    // The save of the payment in edit; true when it was saved. Unset: SavePaymentCommand.
    std::function<bool()> SaveCommand;
    // The working ids of the account lines removed in the edit, whose pending splits go with the save.
    std::vector<int> DeletedSplitLines;
    // The shown payment's transaction printout.
    QString BatchPdfFolder; // where a PDF or JPG goes; empty: the desktop
    QString LastBatchPdf;   // the last file written
    std::shared_ptr<TJournalPrint> BatchPrint;

    // Where the window stands.
    bool Editing() const; // New is disabled
    int CurrentPaymentId() const;
    TDataSet* Header() const;
    QVariant HeaderValue(const char* field) const;
    // The amount field's amount as the payment takes it (PaymentTypedAmount), or the header's amount
    // while the field holds text that is refused.
    double TypedOrHeldAmount() const;
    // A prepayment text's amount as the payment takes it; 0 while the text is refused (its check has
    // said why).
    static double TypedPrepayment(const QString& text);
    double TypedPrepayment() const;
    // A quantity or price typed into the account line's cell (the row being written, else the current
    // one) as the line takes it (PaymentLineFactor); false (said) when it is refused.
    bool View2FactorValue(bool isPrice, QVariant& typed);
    // The date as typed into the date field, taken into the field first: a field's leaving is seen
    // before its editor takes what was typed.
    TDateTime TypedDate();
    bool LocatePayment(int id);
    void ShowNewOnly();
    QString T(const QString& text) const;
    QString UserName() const;

    // What each window does its own way.
    virtual void viewmodeClick() = 0;
    virtual void editmodeClick() = 0;
    virtual void doScroll() = 0;
    virtual void tblPayments1AfterScroll() = 0;
    virtual void tblDetails1CalcFields() = 0;
    virtual void AddNewPayment() = 0;
    virtual void btnEditClick() = 0;
    virtual void btnSaveAndNewClick() = 0;
    virtual void btnPrevClick() = 0;
    virtual void btnNextClick() = 0;
    virtual void SetPrevNext() = 0;
    // Lists the partner's open items into the working items.
    virtual void doEditMode() = 0;
    virtual void RecalcTotals() = 0;

    // Steps and commands written once.
    void opentablesClick();
    void afterOpenClick();
    // The save question before the payment in edit is left; CanProceed cleared when its save was
    // refused.
    void AskSave();
    // Drops the payment in edit: the edit of its rows that a field began and nothing posted goes
    // with it, so the next payment starts from clean working tables whatever was refused before.
    void doCancelChanges();
    void btnAddNewClick();
    // The save of the payment in edit (Save when SaveCommand is unset): the books' save with what the
    // window knows; saved, the stored payment is shown in view mode; refused, the edit stays open with
    // its input. True when it was saved.
    bool SavePaymentCommand();
    void btnSaveClick();
    // Delete: the books' deletion after the question; the list and the window follow.
    void btnDeleteClick();
    void btnCancelClick();
    void btnOpenClick();
    void btnRefreshClick();
    void btnRefreshDataClick();
    virtual void StoredButtonsOff();
    // Reads the working tables again after a books routine wrote them.
    virtual void ReopenWorking();

protected:
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;
    // Ctrl+S, F10 and Ctrl+N; false when the key is none of them.
    bool CommandKey(QKeyEvent* key);

    // The list window of the stored payments (null: none made).
    virtual TPaymentWindowList* PaymentList() const = 0;
    // Shows the list window on the current payment; false when there is none to show.
    virtual bool ShowPaymentList() = 0;
    // The filter of tblPayments1: the payments this window shows.
    virtual QString StoredPaymentFilter() const = 0;
    // The window's own part of closing (the linked-documents pop-up it filled).
    virtual void WindowClosed() {}
    // Cancel left no payment to show.
    virtual void NoPaymentLeft() {}
    // The stored payment the window shows after a deletion the user agreed to (0: where the
    // stored payments stand after their refresh).
    virtual int PaymentAfterDelete() const { return 0; }
    // The list read again after a save (a new payment is listed).
    virtual void ListAfterSave(bool newPayment) = 0;
    // The list read again after a deletion.
    virtual void ListAfterDelete() = 0;
    // A deletion left no payment to show.
    virtual void NoPaymentLeftAfterDelete() {}
    // Where the window's payments are kept (working tables, lock, posting) and the user's right that
    // allows changing them ("BANKJOURNALSE", "CASHJOURNALSE").
    virtual TPaymentSavePlace SavePlace() const = 0;
    virtual const char* JournalRight() const = 0;
    // The save's context completed by the window; false when the window refuses the save (said).
    virtual bool PrepareSave(TPaymentSaveContext& context) = 0;
    // The books' save of the payment in edit.
    virtual TPaymentSaveResult RunSave(TDatabase& db, const TPaymentSaveContext& context) = 0;
    // The split dialog of the current working account line (a save refused over its split totals).
    virtual void OpenLineSplit(bool projects) = 0;

    // Cancels the edit of the working rows that a field began and nothing posted.
    void DropWorkingEdits();
    // Called first in a window's destructor: the stored tables close with the form after the window's
    // own part is gone, so the grids and the partner field, whose reactions need the whole window,
    // let go of them before.
    void ReleaseControls();
    // A bar button with its click, added to a row.
    QToolButton* AddBarButton(QWidget* parent, QBoxLayout* row, const char* name, const char* text,
                              std::function<void()> click);
    // The header's common fields over srcHeader (made in the order given by the window, which is the
    // keyboard's order) and the prepayment and totals fields under the items.
    void MakeBalanceDateAndAmount(QWidget* panel);
    void MakeCurrencyFields(QWidget* panel);
    // A header number's editor refuses text that is no number naming its caption.
    void RefuseTextThatIsNoNumber(TDBEdit* editor, const char* caption);
    // The amount, the rate or the prepayment still holds text that is refused (no number, two
    // possible numbers, an amount past the journal's limit): said, focused, true.
    bool HeaderNumbersRefused();
    void MakePartnerFields(QWidget* panel);
    // The partner field's list: the partners' codes (what the field shows) and their names.
    void SetPartnerList(TDataSource* list);
    void MakeDebtFilter(QWidget* panel);
    void MakePrepaymentAndTotals();
    // The balance beside the account or desk, in the installation's number format as the amounts.
    void ShowBalance(double balance);
    // The two grids' common columns.
    void MakeGrids();
    // The body under the header: the items, the prepayment, the totals (with `totalsExtra` at their
    // end) and the account lines (above the totals when `linesAboveTotals`), the line bar at the right.
    void LayOutBody(QWidget* header, bool linesAboveTotals, QWidget* totalsExtra);
    // The stored or the working rows behind the header and grids.
    void BindStored();
    void BindWorking();
    // The shared lists the header offers, opened (read again after a company change).
    void OpenLookupLists(std::initializer_list<TTable*> lists);
    // Save and Cancel off, Open, Previous and Next on (made, closed).
    void ViewButtons();
    // The commands of view mode: New, Edit and the above; Process hidden.
    void ViewModeButtons();
    // The commands of edit mode (New and Edit): Save, Cancel and Process on, the others off.
    void EditModeButtons();
    // The link to the prepayment's usages, shown in view mode while a stored payment is shown.
    void ShowPrepaymentLink();
    // Showing a stored payment: the state word, New and Edit on, its lines read again.
    void BeginScroll();
    // Edit and Delete on for a payment shown in an open period; answers whether they are.
    bool ShownPaymentEditable();
    // AskSave, and whether the command that asked may go on (CanProceed set again).
    bool AskSaveProceeds();
    // The prepayment fields: none, or the stored prepayment line of the shown payment (its item read
    // from PAID2 for a tax account, else PAID).
    void ClearPrepayment();
    void ShowStoredPrepayment(const std::function<bool()>& taxAccount);
    // The first part of New: the right, the list's filter cleared, the save question; false when the
    // new payment is not to be started.
    bool MayStartNew();
    // The last part of New: with "Show all debts" the items of all partners listed; the totals.
    void ListDebtsOfNew();
    // The first part of Edit: the right, the archive check, the stored payment read again and the
    // edit started (start: the lock and the copy into the working tables). False when it did not
    // start (said).
    bool StartStoredEdit(const char* right, const std::function<TBankPaymentEditOutcome()>& start);
    // The window after a save: the lock let go of, the list read again, the stored payment shown.
    void ShowSavedPayment(int paymentId, bool newPayment);
    void Say(const QString& text) const;
    bool RightDenied(const char* right) const;

private:
    QString FWorkingLines;    // the working account lines' memory table
    QString FWorkingLinesKey; // and their row key
};

// The program's localization; where none was made, a plain one, made once. Making one takes the place
// of the program's and loads its number settings, so none is made while the program's stands.
const TLocalization& PaymentWindowLocalization();
