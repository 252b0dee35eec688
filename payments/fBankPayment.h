#pragma once
// TfrmBankPayment ("frmBankPayment", "Bank Payment"), the bank payment editor on the payment window
// base (payments/fPaymentWindow.h): its stored payments are the bank payments that are not
// deleted, its working copies those of payments/uBankPayment.h, its edit lock 'BANK'.
//
// The payment list (TfrmBankPaymentOpen) keeps its own rows; choosing a row there locates the
// payment here and shows it (doScroll), and Previous and Next here move the list.

#include "payments/fPaymentWindow.h"
#include "payments/uBankOpenItems.h"
#include "payments/uBankPayment.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uWindowLayer.h"

#include <QString>
#include <functional>
#include <map>

// payment posting
#include "ledger/fJournalPrint.h"
#include "payments/uPaymentPosting.h"

#include <memory>
#include <vector>
// end payment posting

class TDocumentEditor;
class TTimer;
class TfrmBankCashPaymentCopy;
class TfrmBankPaymentOpen;

// The state words of FormState.
namespace BankPaymentState = PaymentWindowState;

class TfrmBankPayment : public TfrmPaymentWindow {
    Q_OBJECT
public:
    explicit TfrmBankPayment(QWidget* owner = nullptr);
    ~TfrmBankPayment() override;

    // Header.
    TDBLookupBox* lstBankAccount;

    // Tool bars.
    QToolButton* btnNewItem;

    // Window state.
    double AmountDifference = 0;
    int LastUsedCurrency = 0;
    bool CopyMode = false;
    bool PartnerLookupOpen = false;
    bool DateBeforeDocument = false;
    // Hidden labels and fields.
    QString lastusedbankid = QStringLiteral("0");

    // The copy dialog, made with the window.
    TfrmBankCashPaymentCopy* CopyDialog;

    // Steps (hidden buttons) and operations other windows call.
    void Button3Click();
    void viewmodeClick() override;
    void editmodeClick() override;
    void doScroll() override;
    void AddNewPayment() override;
    void RecalcTotals() override;
    bool doNewIfEmpty();
    bool IsViewLook() const;
    void LockPartner();
    void AddRecurringPayment();
    void tblPayments1AfterScroll() override;
    // Header fields.
    void btnCheckBalanceClick();
    double CalcAccountBalance(int accountId, TDateTime date);
    double CalcCurrency(double amount) const;
    void ShowBatchInfo();
    void ApplyPartnerChoice();
    void lstBankAccountExit();
    void lstBankAccountCloseUp();
    void modeCustomerVendorCloseUp();
    void UnlockHeader();
    void UpdateBankListFilter();
    void LockHeader();
    void ColourPartnerBySign();
    // Account lines (lower grid) while a payment is entered or edited.
    void doAppendWith();
    void doCalc2();
    void View2QuantityEntered(const QString& text);
    void View2PriceEntered(const QString& text);
    void View2AccountChosen(int accountId);
    // The C (cost objects) and P (projects) buttons of the current account line.
    void SplitCellClick(bool projects);
    // Department, C and P only when their registers have rows.
    void ShowSplitColumns();
    // Date, currency and rate while a payment is entered or edited.
    void datDateEnter();
    void datDateChanged();
    void datDateExit();
    void edtCurrencyChanged();
    void edtRateChanged();
    void edtRateExit();
    // Enter or Tab: the field the keyboard path leads to from a header field (null: none).
    QWidget* NextOnEnter(QWidget* from);
    // Enter or Tab in the grids while Save is enabled: the next row, the prepayment text or a new line.
    bool View1EnterKey();
    bool View2EnterKey();
    // Lists the open items of the payment (re-lists on a change of partner, date, currency or rate).
    void doEditMode() override;
    // What the listing of open items reads of the payment.
    TPaymentItemQuery OpenItemQuery() const;
    // The partner whose items were listed last (-1: none listed since the payment was started).
    int ListedPartnerId = -1;
    // An amount typed on the current open item: checked (a refusal is said and keeps the row), then
    // applied (colSummaClick).
    bool View1SUMMAPropertiesValidate(QVariant& typed);
    void colSummaClick();
    // The selection box of the current open item ticked or cleared.
    void View1OKChanged(bool ticked);
    // Started by an amount typed on an open item: 200 ms later the Amount column has the focus again.
    TTimer* tmrToDoCalcAfterUserEnteredSum;
    void tmrToDoCalcAfterUserEnteredSumTimer();
    // The open items' cursor moved to another row or column: the amount of the row it stands on is
    // remembered as the amount before editing, and the totals are recomputed.
    void View1FocusedItemChanged(bool rowChanged);
    double View1AmountBeforeEdit = 0;
    // Entering the partner field remembers the partner; leaving it lists the items of a changed
    // partner and, with partner and amount both set, hides "Show all debts".
    void lookClientEnter();
    void lookClientExit();
    // With no partner chosen: the partner of the current row becomes the payment's; the list is
    // made again for that partner and the row keeps its amount.
    void TakePartnerFromRow(bool selection);
    // The payment amount, the rate and the prepayment amount as typed.
    void edtSumChanged();
    // The prepayment amount: false (said, the field reset to zero, SaveFailed) against the sign rule.
    bool edtEttemaksSumValidate();
    void DebtFilterChanged();
    // The shown values of the stored settlement lines (view mode), by PAYMENTDETAILS.ID.
    void tblDetails1CalcFields() override;
    std::map<int, TStoredPaymentSettlement> StoredShown;
    // The partner added by the quick-add of the partner look-up becomes the payment's.
    void PutNewPartner(int partnerId);

    // Commands.
    void btnEditClick() override;
    void btnPrevClick() override;
    void btnNextClick() override;
    void btnSaveAndNewClick() override;
    void btnOKClick();
    void btnNewReccurringClick();
    void btnRecurringClick();

    // Where the editor stands.
    bool LocateBatch(int batchId);
    void SetPrevNext() override;
    void SetHeaderValue(const char* field, const QVariant& value);

    // payment posting
    // btnEPClick: inside the save's unit of work, right after the posting: the account lines' splits
    // written (DeletedSplitLines: the working ids of split lines deleted in the edit) and linked to
    // their entries. Raises like the books' writer; the caller rolls back.
    void btnEPClick(TDatabase& db, int paymentId);
    // What the posting reads of the window (partner kind and name, edit start date, base currency).
    TPaymentPostingContext PaymentPostingContext() const;
    // btnBatchClick and its drop-down (dxBarButton5 "Print", dxBarButton7 "Save As PDF"): the shown
    // payment's transaction, saved first when it has unsaved changes.
    void btnBatchClick(TJournalPrintAction action = TJournalPrintAction::Preview);
    void WirePaymentPosting();
    // end payment posting

    // payment orders
    // "Import" in the drop-down of New (btnBImport: a new payment is started) and of Save + Add New
    // (btnBImport2: the new payment being entered is filled): a payment order chosen in the chooser
    // becomes the payment and is saved, the order deleted with the save.
    class QAction* btnBImport;
    class QAction* btnBImport2;
    void btnBImportClick();
    void btnBImport2Click();
    void ImportPayment();
    // Loads order orderId (of partner kind partnerKind) into the new payment and saves it with the
    // order's deletion; false when nothing was saved (the order stays).
    bool LoadPaymentOrder(int orderId, int partnerKind);
    // The order the save of the new payment deletes in its unit (0: none); kept after a refused save
    // until the payment is saved or dropped.
    int ImportingOrderId = 0;
    void WirePaymentOrders();
    // end payment orders
    // linked documents
    // The documents behind the shown payment's lines into the linked-documents pop-up (the hidden
    // button btnInvoiceAndBills): RequestedLine is a settlement line's id (a click on its description
    // in view mode) or SettledPrepaymentUsages (the prepayment link). A line of a tax obligation opens
    // its transaction instead.
    int RequestedLine = 0;
    void btnInvoicesAndBillsClick();
    // Opens a journal entry ('P') or a VAT declaration's transaction ('D') by its batch.
    std::function<void(char module, int batchId)> OpenLinkedTransaction;
    // The partner's name above the header, a link to its card: the customer's or the vendor's by the
    // partner kind (the "CUSTOMERS" or "VENDORS" right).
    QLabel* paintboxPartner = nullptr;
    void paintboxPartnerClick();
    // The partner area: the name of the partner of the chosen kind with the code (the code when none).
    void ShowPartnerLink(const QString& code);
    void WireLinkedDocuments();
    // end linked documents

    TfrmBankPaymentOpen& List();
    static TDocumentEditor* DocumentEditor();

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
    void ApplyEditButtons();
    void RateEditorRule();
    TPaymentWindowList* PaymentList() const override;
    bool ShowPaymentList() override;
    QString StoredPaymentFilter() const override;
    void WindowClosed() override;
    void ListAfterSave(bool newPayment) override;
    void ListAfterDelete() override;
    void NoPaymentLeftAfterDelete() override;
    TPaymentSavePlace SavePlace() const override;
    const char* JournalRight() const override;
    bool PrepareSave(TPaymentSaveContext& context) override;
    TPaymentSaveResult RunSave(TDatabase& db, const TPaymentSaveContext& context) override;
    void OpenLineSplit(bool projects) override;
    double PartnerKindSign() const;
    // A new payment started and not touched: navigation drops it without a question.
    bool UntouchedNew() const;
    // Previous (-1) or Next (1): the list moves and shows its payment.
    void StepPayment(int step);
    // The partner look-up's list by the partner kind: customers, or vendors and tax accounts.
    void BindPartnerList();
    TDataSource* FCustomerList = nullptr;
    TDataSource* FVendorList = nullptr;
    bool FDoubleClickGuard = false;
    TDateTime FDateOnEnter = 0;
    int FPartnerOnEnter = 0;
    // The value a grid factor takes from typed text (quantity or price).
    void BuildLineColumns();
    void BuildItemColumns();
    bool ReverseDirection() const;
    double FAmountOnEnter = 0;
    bool FSelecting = false;
    bool FSumChanging = false;
    void ApplySplitRateLock();
    int FRememberedCurrency = 0;
};

extern TfrmBankPayment* frmBankPayment;

// The start-up hand-off of the last long-lived window: its creation runs the login the main window
// asked for ("DoInitbtnOpenLoginOnFormMain") and records that all windows exist ("True").
void BankPaymentStartHandOff();
