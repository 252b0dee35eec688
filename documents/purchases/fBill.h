#pragma once
// TfrmBill ("frmBill"), the purchase bill window. One window lives for the whole run, created
// hidden at start-up; closing hides it. In view state its editors and line grid show the stored bill
// (BILLS, BILLDETAILS, its open item in PAID and PAID_ARCHIVE); New starts a bill in the working
// copies (documents/purchases/uBillWorking.h) and Edit takes the bill's edit lock and copies it into
// them, which every editor then shows until the work ends.
//
// The window walks the bills in the order of the bill list (TfrmBillOpen): Previous and Next move
// the list and the window follows it by the bill's id.

#include "app/frames/fDocumentWindow.h"
#include "app/uLocalization.h"
#include "documents/purchases/uBillLines.h"
#include "documents/purchases/uBillWorking.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class TDocumentEditor;
class TfrmBillOpen;

// What the window knows about the bill it shows, in one place (the frame's part first; Changed: a
// line of the new bill was computed since it was started).
struct TBillEditorState : TDocumentWindowState {
    bool Loading = false; // New is filling the fields: change handlers do nothing
    bool SwitchingDatasets = false;
    // "true" while a new bill is entered, empty after Edit: the vendor and currency stay changeable.
    QString NewBillFlag;
    TProjectMode ProjectMode = TProjectMode::None;
    bool RateLocked = false;
    bool TotalEntry = false;        // the lines are entered by their totals
    QString RememberedTransDate;    // the transaction date when the edit began; "" for a new bill
    bool PartnerChangeable = false; // the vendor and currency lookups are typeable
};

class TfrmBill : public TfrmDocumentWindow {
    Q_OBJECT
public:
    explicit TfrmBill(QWidget* owner = nullptr);
    ~TfrmBill() override;

    // Stored tables and working copies.
    TTable* tblBills;
    TTable* tblBillDetails;
    TMemTable* tblMBills; // the main window closes it by this name
    TMemTable* tblMBillDetails;
    TDataSource* srcHBills; // the stored bill, master of its lines and open items
    TDataSource* srcBills;  // what the header editors show: stored or working

    // Header (lstCustomer: the vendor, mem: its address, edtONr: the vendor's bill number,
    // lstProject: the project of the whole bill (PROJECTID), 0: by line).
    TDBEdit* edtBankAccount;
    TTable* tblHeaderCash;
    // The captions of the department and project lookups: shown and hidden with them.
    QLabel* lblDivision = nullptr;
    QLabel* lblProject = nullptr;
    QLineEdit* edtMBillSum; // "Total excl. VAT"

    TBillEditorState State;
    // The printing of bills joins here. Until it is set its command says so.
    std::function<void()> PrintCommand;

    // bill save
    // The save below the window (documents/purchases/uBillSave.h): true when the bill was stored and
    // is shown in view state with its lock released; false (the edit kept) on a refusal or failure.
    bool SaveDocument() override;
    // Delete of the shown bill (documents/purchases/uBillDelete.h): asked, checked again in its unit
    // of work, then the list and the window follow.
    void doDelete() override;

    // The working copies and the states.
    void PrepareWorkingTables();
    void EnterWorkingMode();
    void EnterBrowseState() override;
    void editmodeClick();
    int TemporaryBillId() const;

    // Commands.
    // New: a new bill in the working copies; false when a check refused it or the pending changes
    // were not saved (nothing changed then).
    bool NewDocument();
    bool StartNewDocument() override { return NewDocument(); }
    void btnEditClick() override;
    void btnSaveClick() override;
    void btnSaveAndNewClick() override;
    void btnCancelClick() override;
    void btnPrevClick() override;
    void btnNextClick() override;
    void btnOpenClick() override;
    void btnRefreshDataClick();
    void btnPrintClick();
    void paintboxClick() override;
    // "Copy Bill": New, then the copy of an earlier bill of the vendor; "Recurring" (while the bill
    // is new): the copy into the bill being entered.
    void btnRecurringClick() override;
    // The chosen earlier bill's division, currency, rate, interest, date and lines (quantities only
    // when asked). false when New refused or the picker was cancelled.
    bool CopyBill(bool recurring);
    bool CopyFromEarlierDocument(bool recurring) override { return CopyBill(recurring); }
    // Appends a line to the working lines.
    void btnAppendClick();
    // Closes the gaps in the stored line positions of the shown bill (one unit of work); refused
    // while another user holds the bill's lock. False when it was refused or failed.
    bool btnCheckHidenRowNumbersClick();

    // Shows the current bill with its paid and due amounts and what may be done with it.
    void ShowDocument() override;
    // Lets the bill list move the window again (after a refused save).
    void AllowScroll();
    bool LocateBill(int id) { return LocateDocument(id); }
    TfrmBillOpen& List();
    // The dispatch's entry for the module letter 'O'.
    static TDocumentEditor* DocumentEditor();

    // ---- Header fields
    // The bill's vendor's country (reset: id 0, the own country) and the vendor it was read for.
    TCountryInfo PartnerCountry;
    int PartnerCountryOf = -1;
    void LoadPartnerCountry(bool force);
    // The chosen vendor's address, interest rate and currency into the bill.
    void ApplyPartner();
    void UpdateRateEdit();
    // The deadline: the document date plus the vendor's payment term (new or edited bill only).
    void leiamaksetahtaegClick();
    // Empty dates become today; false (with its message) when a date lies outside the open years.
    bool CheckDocumentDates();
    // A bill without a document date (or one being loaded) shows the date its showing or New began
    // with (today when there is none).
    void RestoreDocumentDate();
    void CheckDealDate();
    bool DealDateMarked() const;
    void LoadPaymentTypes();
    // An invalid IBAN and a reference with a wrong check digit are drawn red and bold; saving is not
    // blocked by either.
    void CheckBankAccount();
    void CheckReferenceNumber();
    static bool WarningShown(const QWidget* editor);
    // False while a domestic vendor's bill without VAT lines carries a VAT total.
    bool CheckVatTotal();
    void UpdateDimensionColumns();
    // The panel's number editors with their captions: each refuses text that is no number.
    std::vector<std::pair<TDBEdit*, const char*>> PanelNumberEditors() const;
    // Header handlers.
    void lstCustomerCloseUp();
    void lstCustomerExit();
    void datDocValidate(const QString& text);
    bool datDocExit();
    void datDealValidate(const QString& text);
    void edtONrExit();
    void edtBankAccountExit();
    int ShownCashId = 0; // the payment type when its list opened
    void edtCashCloseUp(int previousCashId);
    void edtCashExit();
    void edtPaidCashValidate();
    void edtTaxValidate();
    bool edtTaxExit();
    // Enter and Tab in the header move the focus on in the order the fields are worked through;
    // `focused` is the focused editor or a widget inside it. True when the key was taken.
    bool HeaderKeyDown(QWidget* focused, int key);
    // The project list offers the projects not ended by the transaction date; choosing one (or none)
    // sets whether projects are given for the whole bill or by line.
    void lstProjectCloseUp();
    // Quick-add: a vendor saved from the vendor strip becomes the bill's.
    void PutNewPartner(int partnerId);

    // ---- Lines and totals
    TVatTotalRequest VatTotalRequest = TVatTotalRequest::None;
    bool LineChanged = false;
    bool TotalsRunning = false;
    // The stored average-cost stock lines removed in this edit, for the save's stock corrections.
    std::vector<TBillRemovedStockLine> RemovedStockLines;
    void RecalcTotals() override;
    void RecalcLine();
    void RecalcCurrentLine();
    double SumVatByRate();
    void UsePriceEntry();
    void UseTotalEntry();
    void SetDeclarationDate();
    int CurrentLineKey() const;
    bool LocateLine(int key);
    // Line commands.
    void btnInsertNewRowClick();
    void btnUpClick();
    void btnDownClick();
    void btnDelRowClick();
    // A typed cell amount that no document holds, judged with its product with factor: told, naming
    // the line and the field, and true (the cell keeps its value).
    bool CellAmountRefused(const QString& typed, const char* caption, double factor);
    // Cell checks: the typed text of the current line's quantity or price. False: refused (the
    // message is shown and the cell stays as it was).
    bool QuantityValidate(const QString& typed);
    void PriceValidate(const QString& typed);
    // Down, Tab and Enter in the grid; true when the key was consumed.
    bool cxItemsKeyDown(int key, int column);
    // The article list of the current line: false (with its message for a stored line) when it may
    // not open.
    bool ArticleListOpens();
    // The account list of the current line: refused (with its message) on a stock item's line, whose
    // account comes from the item; otherwise filtered to posting accounts other than the stock and
    // the current period's profit accounts until it closes.
    bool AccountListOpens(bool filter = true);
    void AccountListClosed();
    // The VAT list reads the rates again each time it opens.
    void TaxListOpens();
    // The article chosen for the current line.
    void ApplyArticle(int articleId);
    // Quick-add of an article from the item strip.
    bool QuickAddBusy = false;
    void HoldItemDropDown();
    void PutItem(int itemId);

    // linked documents
    // The payments of the shown bill (its PaymentsCommand): one opens at once through the
    // linked-documents pop-up, several are listed there, none says why.
    void btnPaymentsClick();
    // The vendor's name above the vendor look-up, a link to the vendor's card.
    QLabel* paintboxPartner = nullptr;
    void ShowPartnerLink();
    // The card of the bill's vendor (the "VENDORS" right); afterwards the VAT total follows the
    // vendor's country while the bill is edited: 0 for a foreign vendor, by the lines' rates otherwise.
    void paintboxPartnerClick();
    void WireLinkedDocuments();
    // end linked documents

    // ---- Line splits
    // The lasting ids (FIRSTID) of the saved lines removed in this edit that carried a project or
    // cost-object split: the save removes their stored split rows (a cancelled edit keeps them).
    std::vector<int> RemovedSplitLines;
    // "P" and "C" of the current line: its split over the projects (not for a stock item's line, nor
    // while the bill has a project of its own) or over the cost objects, in the split dialog.
    void cxItemsProjectButtonPropertiesButtonClick();
    void cxItemsExpensesButtonPropertiesButtonClick();
    // Empties the bill's working split rows (after the save wrote them; when an edit starts).
    void ClearWorkingSplits();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

    // The frame's hooks.
    TfrmDocumentList& DocumentList() override;
    TfrmDocumentList* ExistingList() const override;
    void PrepareWorkingCopies(TDatabase& database, bool empty) override;
    TDocumentWindowState& DocumentState() override { return State; }
    bool FillingNewDocument() const override { return State.Loading; }
    void CloseRefused() override { State.SwitchingDatasets = false; }
    void HeaderEditorsWritable(bool writable) override;
    void PrintClick(bool) override { btnPrintClick(); }

private:
    void BuildHeader();
    void BuildGrid();
    void PartnerEditorsWritable(bool writable);
    bool DiscardUntouchedNew();
    TBillShownInput ShownInput() const;
    int CompanyCountryId() const;
    bool FieldTakesFocus(QWidget* field) const;
    void FocusFirstLineCell();
    // The header's handlers on its editors: leaving a field (by key or mouse), typed values taken.
    void WireHeaderHandlers();
    // A new bill's bank account and reference from its vendor (checked); a stored bill keeps its own.
    void TakeVendorBankDetails();
    // Whether the cursor went to another editor of this window (not a tool bar, list or other window).
    bool LeavesToEditor(QWidget* to) const;
    // A key other than Tab and Enter in a header look-up: drops its list down while editable.
    bool LookupKeyDown(TDBLookupBox* box, int key);
    void EditLineSplit(bool projectMode);
    // The line split columns: "P" editable without a header project; both shown only while editing.
    void UpdateSplitButtons();
};

extern TfrmBill* frmBill;
