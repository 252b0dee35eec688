#pragma once
// TfrmBankPayment ("frmBankPayment", "Bank Payment"), the bank payment editor. One window lives for
// the whole run; closing hides it with the edit lock released. In view mode its header and grids
// show the stored payment (PAYMENTS filtered to bank payments that are not deleted, its
// PAYMENTDETAILS); New and Edit copy a payment into the working copies (payments/uBankPayment.h),
// which the header and grids then show. Edit takes the payment's lock ('BANK'); a new payment takes
// none. The state word CurrentState decides which handlers act; the buttons are its contract with
// the other windows (a disabled New is a payment in edit).
//
// The payment list (TfrmBankPaymentOpen) keeps its own rows; choosing a row there locates the
// payment here and shows it (doScroll), and Previous and Next here move the list.

#include "payments/uBankOpenItems.h"
#include "payments/uBankPayment.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"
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
class TDocumentLock;
class TMemTable;
class TTable;
class TTimer;
class TfrmBankCashPaymentCopy;
class TfrmBankPaymentOpen;

// The state words of CurrentState.
namespace BankPaymentState {
inline const char* const OpeningForm = "OPENINGFORM";
inline const char* const Scrolling = "SCROLLING";
inline const char* const Inserting = "INSERTING";
inline const char* const Inserted = "INSERTED";
inline const char* const Editing = "EDITING";
inline const char* const Edited = "EDITED";
inline const char* const SavingState = "SAVING";
inline const char* const Opened = "OPENED";
inline const char* const Cancelling = "CANCELLING";
inline const char* const Ok = "OK";
inline const char* const Deleting = "DELETING";
inline const char* const Opening = "OPENING";
inline const char* const JustOpenedForm = "JUSTOPENEDFORM";
} // namespace BankPaymentState

class TfrmBankPayment : public TForm {
    Q_OBJECT
public:
    explicit TfrmBankPayment(QWidget* owner = nullptr);
    ~TfrmBankPayment() override;

    // Stored payments and their lines; the working copies.
    TTable* tblPayments1;
    TTable* tblSettlements;
    TTable* tblPrepayments;
    TTable* tblWith1;
    TMemTable* tblTempPayments;
    TMemTable* tblTempDetails;
    TMemTable* tblTempWith;
    TDataSource* srcHeader;
    TDataSource* srcItems;
    TDataSource* srcLines;
    TDataSource* srcStored;

    // Header.
    TDBLookupBox* lstBankAccount;
    QLineEdit* edtBalance;
    TDBDateEdit* datDate;
    TDBEdit* edtDocNr;
    TDBEdit* edtSum;
    QComboBox* modeCustomerVendor;
    TDBLookupBox* lookClient;
    TDBLookupBox* edtCurrency;
    TDBEdit* edtRate;
    QCheckBox* DebtFilterCheckBox;
    QLineEdit* edtEttemaks;
    QLineEdit* edtEttemaksSum;
    QLabel* lblPrepaymentLink;
    QLineEdit* edtTotal;
    QLineEdit* edtErinevus;
    TDBGrid* View1; // open items
    TDBGrid* View2; // account lines

    // Tool bars.
    QWidget* detailNavigation;
    QWidget* RightMargin;
    QToolButton* btnNew;
    QToolButton* btnSaveAndNew;
    QToolButton* btnEdit;
    QToolButton* btnOpen;
    QToolButton* btnPrev;
    QToolButton* btnNext;
    QToolButton* btnSave;
    QToolButton* btnCancel;
    QToolButton* btnDelete;
    QToolButton* btnBatch;
    QToolButton* btnRefresh;
    QToolButton* btnPrint;
    QToolButton* btnPreview;
    QToolButton* btnOK; // the hidden Process button

    // Window state.
    QString CurrentState;
    bool Modified = false;
    bool NewUnsaved = false;
    bool SaveOk = true;
    double PrepaymentAmount = 0;
    TDateTime ShownDate = 0;
    double AmountDifference = 0;
    int LockedPaymentId = 0;
    QString LockTag;
    int LastUsedCurrency = 0;
    double EditStartAmount = 0;
    bool IsNewPayment = false;
    bool Saving = false;
    bool ModeSwitching = false;
    bool CopyMode = false;
    bool EditingStored = false;
    bool PartnerLookupOpen = false;
    bool SaveFailed = false;
    bool CurrencyRefused = false;
    bool DateBeforeDocument = false;
    // Hidden labels and fields.
    QString lastusedbankid = QStringLiteral("0");
    QString lblDoEdit = QStringLiteral("EI");
    QString lblDatDealBeforeEdit;
    QString edtOldPaid = QStringLiteral("0");
    QString edtOldEttemaksSum;
    QString edtEttemaksPaidId = QStringLiteral("0");
    QString lblBankDebtFilter = QStringLiteral("0");
    // Set by a company change (the login), cleared by the next showing.
    bool CompanyChanged = false;

    // The edit lock of the edited payment ('BANK') and its keep-alive timer `Deamon`.
    TDocumentLock* Lock;
    // The copy dialog, made with the window.
    TfrmBankCashPaymentCopy* CopyDialog;
    // The save joins here; until it is set Save says it is not available and saves nothing.
    std::function<bool()> SaveCommand;
    // payment save
    // The save below btnSaveClick (SaveCommand) and the Delete command (payments/fBankPaymentSave.cpp).
    bool SavePaymentCommand();
    void btnDeleteClick();

    // Steps (hidden buttons) and operations other windows call.
    void opentablesClick();
    void Button3Click();
    void viewmodeClick();
    void editmodeClick();
    void afterOpenClick();
    void doScroll();
    void AddNewPayment();
    void AskSave();
    void doCancelChanges();
    void doCalcTotals();
    static double StrToSum(const QString& text);
    bool doNewIfEmpty();
    bool IsViewLook() const;
    void LockPartner();
    void AddRecurringPayment();
    void tblPayments1AfterScroll();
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
    QToolButton* btnNewItem;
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
    void doEditMode();
    // What the listing of open items reads of the payment.
    TPaymentItemQuery OpenItemQuery() const;
    // The open items have been listed since the payment was started.
    bool ItemsListed = false;
    // The partner whose items were listed last (-1: none listed since the payment was started).
    int ListedPartnerId = -1;
    // An amount typed on the current open item: checked (a refusal is said and keeps the row), then
    // applied (colSummaClick).
    bool View1SUMMAPropertiesValidate(const QVariant& typed);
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
    static double SumOfTypedText(const QString& text);
    static double RateOfTypedText(const QString& text);
    // The prepayment amount: false (said, the field reset to zero, SaveFailed) against the sign rule.
    bool edtEttemaksSumValidate();
    void DebtFilterChanged();
    // The shown values of the stored settlement lines (view mode), by PAYMENTDETAILS.ID.
    void tblDetails1CalcFields();
    std::map<int, TStoredPaymentSettlement> StoredShown;
    // The partner added by the quick-add of the partner look-up becomes the payment's.
    void PutNewPartner(int partnerId);

    // Commands.
    void btnAddNewClick();
    void btnEditClick();
    void btnOpenClick();
    void btnPrevClick();
    void btnNextClick();
    void btnCancelClick();
    void btnSaveClick();
    void btnSaveAndNewClick();
    void btnOKClick();
    void btnNewReccurringClick();
    void btnRecurringClick();
    void btnRefreshClick();
    void btnRefreshDataClick();

    // Where the editor stands.
    bool Editing() const; // New is disabled
    int CurrentPaymentId() const;
    bool LocatePayment(int id);
    bool LocateBatch(int batchId);
    void SetPrevNext();
    void ShowNewOnly();
    TDataSet* Header() const;
    QVariant HeaderValue(const char* field) const;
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
    std::vector<int> DeletedSplitLines;
    QString BatchPdfFolder; // where the PDF goes; empty: the desktop
    QString LastBatchPdf;   // the last PDF written
    std::shared_ptr<TJournalPrint> BatchPrint;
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
    void WireLinkedDocuments();
    // end linked documents

    TfrmBankPaymentOpen& List();
    static TDocumentEditor* DocumentEditor();
    QString T(const QString& text) const;
    QString UserName() const;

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
    void StoredButtonsOff();
    void ApplyEditButtons();
    void RateEditorRule();
    void DeamonStop();
    void ReleaseLock();
    void ReopenWorking();
    double PartnerKindSign() const;
    // A new payment started and not touched: navigation drops it without a question.
    bool UntouchedNew() const;
    // The partner look-up's list by the partner kind: customers, or vendors and tax accounts.
    void BindPartnerList();
    TDataSource* FCustomerList = nullptr;
    TDataSource* FVendorList = nullptr;
    bool FDoubleClickGuard = false;
    TDateTime FDateOnEnter = 0;
    int FPartnerOnEnter = 0;
    // The value a grid factor takes from typed text (quantity or price).
    QVariant View2FactorValue(bool isPrice, const QVariant& typed) const;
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

// ---- Shared with the cash payment window ----

// What leaving a payment in edit asks of its window (New, Open, Previous, Next, closing).
struct TPaymentLeave {
    bool Modified = false;    // changed, or a stored payment in edit
    bool SaveEnabled = false; // Save is enabled
    bool NewUnsaved = false;  // a new payment not saved yet
    std::function<void()> Save;
    std::function<bool()> SaveFailed;
    // An earlier or the save just run was refused for the payment's currency.
    std::function<bool()> CurrencyRefused;
    std::function<void()> Drop; // doCancelChanges
    std::function<QString(const QString&)> Translate;
};
// The save question ("Document has been changed" / "Do you want to save changes?", Save or Cancel):
// Save runs the save, Cancel (or closing the question) drops the changes; an untouched new payment
// is dropped without a question, and so is a payment whose save was refused for its currency.
// Answers false when the save was refused: the payment stays in the editor.
bool LeavePaymentInEdit(const TPaymentLeave& leave);

// Edit of the stored payment shown (id, number nr), once its rights and archive checks passed: the
// stored payments read again, then start (the lock and the copy into the working tables). A payment
// gone meanwhile is said ("Document … has been deleted by another user. Editing is impossible"),
// after noneLeft ran when no payment is left. Answers whether the edit started.
bool StartShownPaymentEdit(TTable& payments, int id, const QString& nr,
                           const std::function<TBankPaymentEditOutcome()>& start,
                           const std::function<void()>& noneLeft,
                           const std::function<QString(const QString&)>& translate);
