#pragma once
// TfrmCashPayment ("frmCashPayment"), the cash payment window in its three kinds (0 cash payments,
// 1 customer / vendor equalizations, 2 tax equalizations; payments/uCashPayment.h). One window lives
// for the whole run; closing hides it. In view mode its header and grids show the stored payment
// (PAYMENTS of the kind, its PAYMENTDETAILS); New and Edit work on the working copies in the memory
// tables TEMP_PAYMENTSC, TEMP_PAYMENTDETAILSC and TEMP_WITHC. The state word FormState decides
// which handlers act; a disabled New is a payment in edit.
//
// The payment list (TfrmCashPaymentOpen) keeps its own rows and reaches the window through
// LocatePayment and doScroll; the window reaches the list through TCashPaymentList.

#include "payments/fCashOrderPrint.h"
#include "payments/uBankOpenItems.h"
#include "payments/uCashPayment.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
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
class TDocumentEditor;
class TMemTable;
class TDocumentLock;
class TTable;
class TTimer;
class TfrmBankCashPaymentCopy;
class TJournalPrint;
enum class TJournalPrintAction;

// The working copies of the payment being entered or edited.
namespace CashPaymentWorking {
inline const char* const Header = "TEMP_PAYMENTSC";
inline const char* const Items = "TEMP_PAYMENTDETAILSC";
inline const char* const Lines = "TEMP_WITHC";
} // namespace CashPaymentWorking

// The state words of FormState.
namespace CashPaymentState {
inline const char* const OpeningForm = "OPENINGFORM";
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
} // namespace CashPaymentState

// Said when the payment reached by Previous or Next has no lines and no prepayment left: another
// workstation changed the payments; the window and its list then read them again.
inline const char* const CashPaymentsChangedText =
    "Cash Payments have been changed by another user. Click OK to refresh your database";

// What the window asks of its list window; the list sets CashPaymentList when it is made and clears
// it when it goes. Rows are 0-based.
class TCashPaymentList {
public:
    virtual ~TCashPaymentList() = default;
    virtual bool ListVisible() const = 0;
    virtual int FocusedRow() const = 0; // -1: none
    virtual int RowCount() const = 0;
    virtual int FocusedPaymentId() const = 0; // 0: none
    // Focuses the payment when it is listed.
    virtual bool FocusPayment(int id) = 0;
    // Moves the focus one row up (step -1) or down (1) without showing the payment; false at an end.
    virtual bool MoveFocus(int step) = 0;
    // The kind changed: the captions of the kind, the rows read again.
    virtual void KindChanged(int kind) = 0;
    // Reads the rows again (the refresh-in-progress flag set meanwhile), keeping the focused payment
    // when it is still listed.
    virtual void RefreshRows() = 0;
    // While the window works on a payment the list cannot change it.
    virtual void ListEnabled(bool enabled) = 0;
    virtual void ClearGridFilter() = 0;
    virtual void CloseList() = 0;
};
extern TCashPaymentList* CashPaymentList;

class TfrmCashPayment : public TForm {
    Q_OBJECT
public:
    explicit TfrmCashPayment(QWidget* owner = nullptr);
    ~TfrmCashPayment() override;

    // Stored payments of the kind and their lines.
    TTable* tblPayments1 = nullptr;
    TTable* tblDetails1 = nullptr; // settlements of open items
    TTable* tblPrePaid1 = nullptr; // the prepayment the payment leaves
    TTable* tblWih1 = nullptr;     // account lines
    // The working copies (opened at creation: the items and lines; the header at the first New or
    // Edit).
    TMemTable* tblPayments = nullptr;
    TMemTable* tblDetails = nullptr;
    TMemTable* tblWith = nullptr;
    TDataSource* srcPayments = nullptr;
    TDataSource* srcDetails = nullptr;
    TDataSource* srcWih = nullptr;
    TDataSource* srcStored = nullptr;

    // Header.
    QLabel* lblAA = nullptr;
    TDBLookupBox* lstCashAccount = nullptr;
    QLabel* lblBalance = nullptr;
    QLineEdit* edtBalance = nullptr;
    TDBDateEdit* datDate = nullptr;
    TDBEdit* edtSum = nullptr;
    TDBLookupBox* edtCurrency = nullptr;
    TDBEdit* edtRate = nullptr;
    TDBEdit* edtDocNr = nullptr;
    TDBEdit* mem = nullptr;
    QComboBox* modeCustomerVendor = nullptr;
    TDBLookupBox* lookClient = nullptr;
    QLineEdit* edtCustomerName = nullptr;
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
    QWidget* PrintBar = nullptr;
    QToolButton* btnNew = nullptr;
    QToolButton* btnSaveAndNew = nullptr;
    QToolButton* btnCopy = nullptr;      // "Copy payment"
    QToolButton* btnRecurring = nullptr; // "Recurring payment"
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
    QToolButton* btnHelp = nullptr;
    QToolButton* btnOK = nullptr; // Process

    // The kind: 0, 1 or 2; 3 from creation until the first set-up.
    int PaymentKind = 3;
    // Window state.
    QString FormState;
    bool Modified = false;
    bool CanProceed = true;
    bool IsNewPayment = false;
    bool NewPaymentMode = false;
    bool EditingExisting = false;
    bool SaveFirst = false;
    bool SwitchingMode = false;
    bool SuppressScroll = false;
    bool SaveFailed = false;
    bool Saving = false;
    int CurrencyRefusal = 3;
    TDateTime LastDate = 0;
    int LastCurrencyId = 0;
    int LockedPaymentId = 0;
    double AmountBeforeEdit = 0;
    bool ItemsLoaded = false;
    bool DateBeforeSelectedItem = false;
    double PrepaymentAmount = 0;
    // Hidden labels and fields.
    QString LastUsedCashID = QStringLiteral("0");
    QString LastUsedEqualizationID = QStringLiteral("0");
    QString lblCashDebtFilter = QStringLiteral("0");
    QString edtOldPaid = QStringLiteral("0");
    QString edtOldEttemaksSum;
    QString edtEttemaksPaidId = QStringLiteral("0");
    // Set by a company change (the login), cleared by the next showing.
    bool CompanyChanged = false;
    // The copy dialog, made with the window.
    TfrmBankCashPaymentCopy* CopyDialog = nullptr;
    // The edit lock of the stored payment in edit ('CASH'), renewed by its timer while held.
    TDocumentLock* Lock = nullptr;
    // Runs for a second after New: "Save + Add New" pressed meanwhile (a double click) does nothing.
    TTimer* tmrToAvoidButtonDoubleClick = nullptr;
    // "JAH" while a stored payment is edited, "EI" otherwise (the desk list reads it); the date text
    // of the payment when its edit began (the posting reads it).
    QString lblDoEdit = QStringLiteral("EI");
    QString lblDatDealBeforeEdit;
    // The save of the payment in edit; true when it was saved. Unset: SavePaymentCommand.
    std::function<bool()> SaveCommand;
    // The "Save + Add New" drop-down: "Save and Add New" and the hidden "Import".
    QAction* btnSaveAndNew2 = nullptr;
    QAction* btnBImport2 = nullptr;

    // The kind.
    void SetPaymentKind(int kind);
    int GetPaymentKind() const { return PaymentKind; }
    QString BuildPaymentFilter() const;
    int GetPartnerType(int contactId) const;

    // Steps (hidden buttons) and operations other windows call.
    void opentablesClick();
    void viewmodeClick();
    void editmodeClick();
    void afterOpenClick();
    void doScroll();
    void ShowBatchInfo();
    void tblPayments1AfterScroll();
    void RecalcTotals();
    void UpdateDimensionColumns();
    void AskSave();
    void doCancelChanges();
    void AddNewPayment();
    void btnGridToView();
    void btnGridToEdit();
    // The partner field's warning colour by the amount's sign and the partner kind.
    void TintPartnerField();
    bool PartnerWarning() const;
    // The shown values of the stored settlement lines (view mode), by PAYMENTDETAILS.ID.
    void tblDetails1CalcFields();
    std::map<int, TStoredPaymentSettlement> StoredShown;

    // Commands.
    void btnAddNewClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnSaveClick();
    void btnSaveAndNewClick();
    void btnOKClick();
    void popSaveAndNewPopup();
    void btnCancelClick();
    void btnOpenClick();
    void btnPrevClick();
    void btnNextClick();
    void btnBatchClick();
    // The cash receipt or expense order of the shown payment to the printer, preview or PDF.
    void btnDoPrintClick(TCashOrderOutput output);
    void btnRefreshClick();
    void btnRefreshDataClick();
    void Action2Execute(); // F1, Help

    // Header field reactions.
    QWidget* NextOnEnter(QWidget* from);
    void datDateEnter();
    void datDateExit();
    void edtSumEnter();
    void edtSumExit();

    // Where the window stands.
    bool Editing() const; // New is disabled
    int CurrentPaymentId() const;
    bool LocatePayment(int id);
    bool LocateBatch(int batchId);
    void SetPrevNext();
    void ShowNewOnly();
    TDataSet* Header() const;
    QVariant HeaderValue(const char* field) const;
    static TDocumentEditor* DocumentEditor();
    QString T(const QString& text) const;

    // ---- Header fields: desk, partner, currency, rate, balance, cards, linked documents, quick-add
    // (payments/fCashPaymentFields.cpp, payments/fCashPaymentLinked.cpp) ----
    // Connects the header editors' reactions; called once from the constructor.
    void WireHeaderFields();
    // The desk's balance into edtBalance (shown while a payment is edited).
    void btnCheckBalanceClick();
    // The desk chosen (or set by New): currency, rate and the proposed document number by the desk.
    void lstCashAccountCloseUp();
    // The header editable (New, Edit) with the desk's balance shown.
    void SetEditLook();
    // The header read-only, the balance hidden (showing a stored payment, view mode).
    void SetViewLook();
    // The desk field: the list offered (kind, and an edited payment's currency), leaving the field
    // (balance, the desk and currency remembered), the amount editable unless on an equalization.
    void UpdateDeskListFilter();
    void lstCashAccountExit();
    void RememberDesk();
    void UpdateAmountEditable();
    // The rate editable only for a currency other than the base one of the payment date (rate 1).
    void ApplyRateRule();
    // The currency or the date changed, the rate typed, the rate field left.
    void edtCurrencyChanged();
    void edtRateChanged();
    void edtRateExit();
    // The payment amount changed: the partner kind by the sign while no partner is chosen, the tint,
    // the document number proposed again.
    void edtSumChanged();
    // A new cash payment's number: the desk's receipt counter for an amount above 0, its expense
    // counter below 0, nothing at 0; a counter that is not a whole number is said.
    void ProposeDocumentNumber();
    // The amount in base currency of the payment date.
    double CalcCurrency(double amount) const;
    bool IsPartnerTaxCollector(int partnerId) const;
    // Partner kind and partner: the kind chosen (the partner emptied), entering and leaving the
    // partner field, the partner list closed, a partner added by the quick-add.
    void modeCustomerVendorCloseUp();
    void lookClientEnter();
    void lookClientExit();
    void TakePartnerFromList();
    // The partner's name beside its code, read from the partner of the payment bound.
    void ShowPartnerName();
    void PutNewPartner(int partnerId, bool vendor);
    // The partner's card from a click on its name (by the partner kind and its right).
    void paintboxPartnerClick();
    // The linked documents of the shown payment: LinkTargetId is a line's id (a click on its
    // description in view mode) or SettledPrepaymentUsages (the prepayment link).
    int LinkTargetId = 0;
    void btnInvoicesAndBillsClick();
    // The currency register saved a currency: the shown codes and the list read again.
    void CurrenciesChanged();
    // Enter and Tab in the desk, partner kind, partner, rate and notes fields: the field they move to
    // (null: none; the partner's list drops down while no partner is chosen).
    QWidget* HeaderFieldAfter(QWidget* field);
    bool HeaderFieldKey(QWidget* field, int key);
    int FPartnerOnEnter = 0;
    bool FPartnerListDropped = false;
    int FCurrencyOnDropDown = 0;
    bool FAmountChanging = false;
    // ---- end of header fields ----

    // (this line and the next keep the blocks apart)
    //

    // ---- Open items, account line defaults, copies and recurring payments
    // (payments/fCashPaymentItems.cpp) ----
    // Connects the grids' and the copy buttons' reactions; called once from the constructor.
    void WireItemsAndCopies();
    // Lists the partner's open items (and tax obligations) into the working items: after New in
    // their place, after Edit below the payment's own lines, each item once; the window in its
    // editing state. (The listing keeps no query open, so it needs no reset of one.)
    void doEditMode();
    // What the listing reads of the working header: partner kind, partner, currency, rate, date and
    // the stored payment being edited (0 after New).
    TPaymentItemQuery OpenItemQuery() const;
    // PAYMENTID of the working rows: the stored payment during Edit, the working header after New.
    int WorkingPaymentId() const;
    // "Show all debts" switched: the items of all partners listed, or (a new payment) none.
    void DebtFilterCheckBoxChanged();
    // Appends an account line with the description carried over.
    void doAppendWith();
    // "Copy payment" (a new payment) and "Recurring payment" (the new payment being entered)
    // started from an earlier payment chosen in the copy dialog.
    void btnNewRecurringClick();
    void btnRecurringClick();
    void AddRecurringPayment();
    // ---- end of open items and copies ----

    // ---- Saving, posting, deleting (payments/fCashPaymentSave.cpp) ----
    // The save of the payment in edit (Save when SaveCommand is unset): the books' save with what the
    // window knows; saved, the stored payment is shown in view mode; refused, the edit stays open with
    // its input. True when it was saved.
    bool SavePaymentCommand();
    // Opens the split dialog (projects, else cost centres) of the current working account line; a
    // save refused over a line's split totals calls it. Set by the account lines.
    std::function<void(bool projects)> LineSplitDialog;
    // The working ids of the account lines removed in the edit, whose pending splits go with the save.
    std::vector<int> DeletedSplitLines;
    // The shown payment's transaction: preview (the button), printer, PDF or JPG (its drop-down).
    void btnBatchPrint(TJournalPrintAction action);
    // Connects the transaction button's drop-down; called once from the constructor.
    void WirePaymentPosting();
    QString BatchPdfFolder; // where the PDF or JPG goes; empty: the desktop
    QString LastBatchPdf;   // the last file written
    std::shared_ptr<TJournalPrint> BatchPrint;
    // ---- end of saving ----

    // (this line and the next keep the blocks apart)
    //

    // ---- Settling the items, the account lines' amounts and splits (payments/fCashPaymentLines.cpp) ----
    // Connects the open-item grid's tick and amount, the prepayment field and the account lines'
    // cells; called once from WireItemsAndCopies.
    void WireSettling();
    // An item's box ticked (its whole unpaid amount settled) or cleared.
    void View1OKChanged(bool ticked);
    // The amount typed on the current item checked; false (the refusal said) keeps the old amount.
    bool View1SUMMAPropertiesValidate(const QVariant& typed);
    // An accepted amount written into the item: what stays unpaid and the tick follow.
    void colSummaClick();
    // The prepayment typed: a number, and the sign the payment's direction allows (SaveFailed set and
    // the field 0 on a refusal).
    bool edtEttemaksSumValidate();
    // The current account line's amount from its quantity and price.
    void doCalc2();
    // A typed quantity or price of the current line as the line takes it (text that is no number, out
    // of its limits or, for a price, negative is 0; rounded to 0.001 / 0.01), and once written the
    // line's amount and the totals.
    double View2FactorValue(bool isPrice, const QVariant& typed) const;
    void View2FactorChanged();
    // The account list offered for a line (no "no account", no group accounts, no current-period
    // profit account) while it is open.
    void View2AccountListFilter(bool on);
    // An account chosen for the current line (the declaration date where the country declares).
    void View2AccountChosen(int accountId);
    // The "P" (projects) or "C" (cost centres) split of the current line.
    void SplitCellClick(bool projects);
    // The rate stays while any line is split.
    void ApplySplitRateLock();
    // "New Item": an account line added; "Delete row": the current account line removed after the
    // question (its split rows go with the next save).
    void btnInserNewRowClick();
    void btnDelRowClick();
    // An item of another partner settled while all partners' items are listed: its partner becomes
    // the payment's, the items are listed for it, and the item keeps what was given (ticked: the
    // partner fields locked).
    void TakePartnerFromRow(bool ticked);
    // Enter or Tab while editing: in the items' Amount (or last) column to the next item's amount, from
    // the last one to the prepayment; in the lines' account (or last) column to the next line's first
    // cell, from the last one to a new line. False: the key is the grid's own.
    bool View1EnterKey();
    bool View2EnterKey();
    bool FSettling = false;
    // ---- end of settling ----

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildBars();
    void BuildHeader();
    void BuildGrids();
    void Say(const QString& text) const;
    void NotAvailable(const char* what) const;
    QString UserName() const;
    bool RightDenied(const char* right) const;
    // Reads the working tables again after a books routine wrote them.
    void ReopenWorking();
    // The commands of edit mode, shared by New and Edit.
    void EditModeCommands();
    void StoredButtonsOff();
    void OpenWorkingTables();
    void BindPartnerList(const char* listName);
    // One data source per shared list the look-ups show, made on first use.
    TDataSource* ListSource(const char* listName);
    std::map<QString, TDataSource*> FListSources;
    void ShowPrevNext(bool previousKept);
    int FPartnerKindOnEnter = 0;
    double FAmountOnEnter = 0;
    TDateTime FDateOnEnter = 0;
};

extern TfrmCashPayment* frmCashPayment;
