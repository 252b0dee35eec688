#pragma once
// TfrmCashPayment ("frmCashPayment"), the cash payment window in its three kinds (0 cash payments,
// 1 customer / vendor equalizations, 2 tax equalizations; payments/uCashPayment.h), on the payment
// window base (payments/fPaymentWindow.h). One window lives for the whole run; closing hides it. In view
// mode its header and grids show the stored payment (PAYMENTS of the kind, its PAYMENTDETAILS); New and Edit
// work on the working copies in the memory tables TEMP_PAYMENTSC, TEMP_PAYMENTDETAILSC and TEMP_WITHC. The
// state word FormState decides which handlers act; a disabled New is a payment in edit.
//
// The payment list (TfrmCashPaymentOpen) keeps its own rows and reaches the window through
// LocatePayment and doScroll; the window reaches the list through TCashPaymentList.

#include "payments/fPaymentWindow.h"
#include "payments/fCashOrderPrint.h"
#include "payments/uBankOpenItems.h"
#include "payments/uCashPayment.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uWindowLayer.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class TDocumentEditor;
class TTimer;
class TfrmBankCashPaymentCopy;
enum class TJournalPrintAction;

// The working copies of the payment being entered or edited.
namespace CashPaymentWorking {
inline const char* const Header = "TEMP_PAYMENTSC";
inline const char* const Items = "TEMP_PAYMENTDETAILSC";
inline const char* const Lines = "TEMP_WITHC";
} // namespace CashPaymentWorking

// The state words of FormState.
namespace CashPaymentState = PaymentWindowState;

// Said when the payment reached by Previous or Next has no lines and no prepayment left: another
// workstation changed the payments; the window and its list then read them again.
inline const char* const CashPaymentsChangedText =
    "Cash Payments have been changed by another user. Click OK to refresh your database";

// What the window asks of its list window; the list sets CashPaymentList when it is made and clears
// it when it goes. Rows are 0-based.
class TCashPaymentList : public TPaymentWindowList {
public:
    virtual bool ListVisible() const = 0;
    virtual int FocusedPaymentId() const = 0; // 0: none
    // Moves the focus one row up (step -1) or down (1) without showing the payment; false at an end.
    virtual bool MoveFocus(int step) = 0;
    // The kind changed: the captions of the kind, the rows read again.
    virtual void KindChanged(int kind) = 0;
    // Reads the rows again (the refresh-in-progress flag set meanwhile), keeping the focused payment
    // when it is still listed.
    virtual void RefreshRows() = 0;
    virtual void CloseList() = 0;
};
extern TCashPaymentList* CashPaymentList;

class TfrmCashPayment : public TfrmPaymentWindow {
    Q_OBJECT
public:
    explicit TfrmCashPayment(QWidget* owner = nullptr);
    ~TfrmCashPayment() override;

    // Header.
    QLabel* lblAA = nullptr;
    TDBLookupBox* lstCashAccount = nullptr;
    QLabel* lblBalance = nullptr;
    TDBEdit* mem = nullptr;
    QLineEdit* edtCustomerName = nullptr;

    // Tool bars.
    QWidget* PrintBar = nullptr;
    QToolButton* btnCopy = nullptr;      // "Copy payment"
    QToolButton* btnRecurring = nullptr; // "Recurring payment"
    QToolButton* btnHelp = nullptr;

    // The kind: 0, 1 or 2; 3 from creation until the first set-up.
    int PaymentKind = 3;
    // Window state.
    bool SaveFirst = false;
    bool SuppressScroll = false;
    int LastCurrencyId = 0;
    bool DateBeforeSelectedItem = false;
    // Hidden labels and fields.
    QString LastUsedCashID = QStringLiteral("0");
    QString LastUsedEqualizationID = QStringLiteral("0");
    // The copy dialog, made with the window.
    TfrmBankCashPaymentCopy* CopyDialog = nullptr;
    // Runs for a second after New: "Save + Add New" pressed meanwhile (a double click) does nothing.
    TTimer* tmrToAvoidButtonDoubleClick = nullptr;
    // The "Save + Add New" drop-down: "Save and Add New" and the hidden "Import".
    QAction* btnSaveAndNew2 = nullptr;
    QAction* btnBImport2 = nullptr;

    // The kind.
    void SetPaymentKind(int kind);
    int GetPaymentKind() const { return PaymentKind; }
    QString BuildPaymentFilter() const;
    int GetPartnerType(int contactId) const;

    // Steps (hidden buttons) and operations other windows call.
    void viewmodeClick() override;
    void editmodeClick() override;
    void doScroll() override;
    void ShowBatchInfo();
    void tblPayments1AfterScroll() override;
    void RecalcTotals() override;
    void UpdateDimensionColumns();
    void AddNewPayment() override;
    void btnGridToView();
    void btnGridToEdit();
    // The partner field's warning colour by the amount's sign and the partner kind.
    void TintPartnerField();
    bool PartnerWarning() const;
    // The shown values of the stored settlement lines (view mode), by PAYMENTDETAILS.ID.
    void tblDetails1CalcFields() override;
    std::map<int, TStoredPaymentSettlement> StoredShown;

    // Commands.
    void btnEditClick() override;
    void btnSaveAndNewClick() override;
    void btnOKClick();
    void popSaveAndNewPopup();
    void btnPrevClick() override;
    void btnNextClick() override;
    void btnBatchClick();
    // The cash receipt or expense order of the shown payment to the printer, preview or PDF.
    void btnDoPrintClick(TCashOrderOutput output);
    void Action2Execute(); // F1, Help

    // Header field reactions.
    QWidget* NextOnEnter(QWidget* from);
    void datDateEnter();
    void datDateExit();
    void edtSumEnter();
    void edtSumExit();

    // Where the window stands.
    bool LocateBatch(int batchId);
    void SetPrevNext() override;
    static TDocumentEditor* DocumentEditor();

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
    void doEditMode() override;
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
    // Opens the split dialog (projects, else cost centres) of the current working account line; a
    // save refused over a line's split totals calls it. Set by the account lines.
    std::function<void(bool projects)> LineSplitDialog;
    // The shown payment's transaction: preview (the button), printer, PDF or JPG (its drop-down).
    void btnBatchPrint(TJournalPrintAction action);
    // Connects the transaction button's drop-down; called once from the constructor.
    void WirePaymentPosting();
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
    bool View1SUMMAPropertiesValidate(QVariant& typed);
    // An accepted amount written into the item: what stays unpaid and the tick follow.
    void colSummaClick();
    // The prepayment typed: a number the payment takes (refused naming the field, the text kept), and
    // the sign the payment's direction allows (the field 0); SaveFailed set on a refusal.
    bool edtEttemaksSumValidate();
    // The current account line's amount from its quantity and price.
    void doCalc2();
    // Once a quantity or price is written (View2FactorValue): the line's amount and the totals.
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
    void FormKeyDown(QKeyEvent* key, bool& handled) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildBars();
    void BuildHeader();
    void BuildGrids();
    void NotAvailable(const char* what) const;
    // Reads the working tables again after a books routine wrote them, on the header's row.
    void ReopenWorking() override;
    // The commands of edit mode, shared by New and Edit.
    void EditModeCommands();
    void StoredButtonsOff() override;
    void OpenWorkingTables();
    TPaymentWindowList* PaymentList() const override;
    bool ShowPaymentList() override;
    QString StoredPaymentFilter() const override;
    void WindowClosed() override;
    void NoPaymentLeft() override;
    int PaymentAfterDelete() const override;
    void ListAfterSave(bool newPayment) override;
    void ListAfterDelete() override;
    TPaymentSavePlace SavePlace() const override;
    const char* JournalRight() const override;
    bool PrepareSave(TPaymentSaveContext& context) override;
    TPaymentSaveResult RunSave(TDatabase& db, const TPaymentSaveContext& context) override;
    void OpenLineSplit(bool projects) override;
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
