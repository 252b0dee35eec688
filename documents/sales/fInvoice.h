#pragma once
// TfrmInvoice ("frmInvoice"), the sales invoice window. One window lives for the whole run, created
// hidden at start-up after the invoice list; closing hides it. In browse state its header editors
// and item grid show the stored invoice (INVOICES, INVOICEDETAILS, its open item in PAID and
// PAID_ARCHIVE); Edit takes the invoice's edit lock and copies it into the working copies
// (documents/sales/uInvoiceWorking.h), which every editor then shows until the edit ends. The
// amounts follow documents/sales/uInvoiceAmounts.h.
//
// The window walks the invoices in the order of the invoice list (TfrmInvoiceOpen): Previous and
// Next move the list and the window follows it.

#include "app/frames/fDocumentWindow.h"
#include "documents/sales/uInvoiceDelete.h"
#include "documents/sales/uInvoiceLines.h"
#include "documents/sales/uInvoiceSave.h"
#include "documents/sales/uInvoiceWorking.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
struct THeaderPartner;
class QMenu;
class QPoint;
class TQuery;
class TDocumentEditor;
class TGridColumn;
class TfrmInvoiceOpen;
class TJournalPrint;
struct TJournalPrintSetup;
// invoice printing
class QAction;
class TInvoicePrint;
struct TInvoicePrintSetup;
enum class TInvoicePrintSender;

// What the window knows about the document it shows, in one place (the frame's part first).
struct TInvoiceEditorState : TDocumentWindowState {
    bool InvoiceMode = true;
    bool RecalcOff = false; // recalculation and line defaults suppressed
    bool NewSetupRunning = false;
    bool NewDateFlag = false;
    bool NumberingSkip = false;
    bool NewDocumentText = false; // after New, until Edit
    bool LineDefaultsOff = false;
    bool Deleting = false;
    bool FreshDocument = false;
    bool OpenRunning = false;
    bool TotalsBusy = false;
    // The last totals run failed: the document's amounts are not to be trusted, so it is not saved.
    bool TotalsFailed = false;
    QString TotalsFailure;
    // How the edited invoice's projects are allocated, whether its rate is tied by allocations, and
    // whether its lines are entered by their totals.
    TProjectMode ProjectMode = TProjectMode::None;
    bool RateLocked = false;
    bool GrossEntry = false;
    TDateTime RememberedDocDate = 0; // 0: none
    // The number the series proposed for the new invoice (not typed by the user); empty when none.
    QString ProposedNumber;
};

class TfrmInvoice : public TfrmDocumentWindow {
    Q_OBJECT
public:
    explicit TfrmInvoice(QWidget* owner = nullptr);
    ~TfrmInvoice() override;

    // Stored tables and working copies.
    TTable* tblInvoices;
    TTable* tblDetails;
    TMemTable* tblMInvoices; // the main window closes it by this name
    TMemTable* tblMDetails;
    TDataSource* srcInvoices;
    TDataSource* srcHInvoices;
    TDataSource* srcMInvoices;

    // Header and totals.
    TDBEdit* edtSourceDocNr;
    QLabel* lblSourceDocNr;
    QLineEdit* edtMInvoiceSum;

    // Header editing: the customer with its address, the due date, the reference number, the
    // currency and its rate, the department, the interest and the immediate payment's type.
    QLabel* lblRef;
    QLabel* lblDepartment;
    TDataSource* srcCustomers;
    TQuery* queCash;
    TDataSource* srcCash;
    // The whole invoice's project (its list offers projects not ended by the transaction date) and
    // the two comments: a code list under the memo that shows the text.
    TDBLookupBox* lstComment2; // "Comment:"
    TDBLookupBox* lstComment1; // "Comment 2:"
    TDBMemo* edtComment2;
    TDBMemo* edtComment1;
    // The rounding step: the choice, and the same value as read-only text.
    QComboBox* cbRound;
    QComboBox* cbEInvoice; // "Usage in e-invoice:" ECONDITION 0, 1, 2
    // "Issued By:" (USERNAME, shown only), "EU Triangular:" (DELIVERYTYPEID 1 ticked, 0 not) and
    // "Applicable for VAT:" (VAT_TAX_BOUND 2 ticked, 1 not, 0 greyed: not chosen).
    TDBEdit* edtUserName;
    QCheckBox* chkTriangular;
    QCheckBox* chkVatTaxBound;
    TDBEdit* editRound;
    // The company's own country (setting company-country_id), read when the window is shown.
    int CompanyCountryId = 0;

    // The bar's own button.
    QToolButton* btnSendToEmail;

    TInvoiceEditorState State;
    // Save of the edited invoice (SaveInvoice) and the window after it: browse state over the stored
    // invoice, the lock released, the list read again. false when refused or failed: the window stays
    // editing, the refusal told (the offending line current, its split dialog opened where it says).
    bool SaveDocument() override;
    // Delete of the shown invoice (DeleteInvoice): refusals, the question (none while closing,
    // navigating or opening), then the list read again and the next invoice shown.
    void doDelete() override;
    // The transaction button: the preview of the shown invoice's journal transaction (an edited
    // invoice is saved first); the printout is kept so that an open preview outlives the click.
    void btnBatchClick() override;
    // The transaction printout of the stored invoice: an edited invoice is saved first; false when
    // the save stopped or no invoice is stored, else the printout's setup is filled.
    bool TransactionPrintSetup(TJournalPrintSetup& setup);
    std::unique_ptr<TJournalPrint> BatchPrint;

    // ---- invoice printing (fInvoicePrint.cpp) ----
    // The print commands: Print (the print dialog), the drop-down's Print, Print 2 Copies and Save As
    // PDF (to the desktop), and Preview. An edited invoice is saved first; a date far from today is
    // asked about; a local layout without a bank account prints nothing.
    void btnPrintClick(TInvoicePrintSender sender);
    // Prints the shown invoice without the date question and the bank check (bulk printing); false
    // when the print dialog was not confirmed or printing failed.
    bool PrintToPrinter(bool showDialog);
    // The invoice's printout, made on first use (and handed to the printer override then).
    TInvoicePrint& InvoicePrinter();
    TInvoicePrintSetup InvoicePrintSetup();
    std::unique_ptr<TInvoicePrint> InvoicePrint;
    QMenu* popPrint = nullptr;
    QAction* btnPrint = nullptr;
    QAction* btnPrint2Copies = nullptr;
    QAction* btnSaveToPDF = nullptr;
    // Opens the company bank card of that id (0: the bank register's current one) after the
    // missing-bank message; set to EditBankAccount where the window is made.
    std::function<void(int bankId)> EditBankAccountCommand;
    // The bank account card (BankAccountCardOpener) of that id, or of the current bank account for 0; a
    // company without bank accounts is told "No bank accounts found to edit".
    void EditBankAccount(int bankId);
    // Set when the user answered No to opening the bank register for a company without bank accounts:
    // the command that asked then says itself why nothing went out.
    bool BankRegisterDeclined = false;
    // ---- end of invoice printing ----

    // invoice e-mail (fInvoiceEmail.cpp)
    // The e-mail command: the mail client (xdg-email) when the program is set to use one, else the
    // program's own send-mail window through SendByEmail.
    void btnSendToEmailClick();
    // The shown invoice as a PDF in memory (no date question, no bank check); false when it failed,
    // told.
    bool PrintToStream(QByteArray& stream);
    // Prepares the e-mail of the shown invoice up to a checked draft (EmailDraft) and hands it to
    // SendEmailCommand; a missing recipient opens the customer card, a missing sender the settings.
    void SendByEmail();
    // After an e-mail that did not go because the user declined to open the bank register: why.
    void SayIfBankRegisterDeclined();
    // The sent mark of the e-mail command from EMAIL_SENT_DATE; true when the invoice has been sent.
    bool UpdateEmailSentMark();
    struct TInvoiceEmailDraft {
        QString SenderName, SenderAddress, Bcc, Phone, Url;
        QString RecipientName, RecipientAddress;
        QString Subject, AttachmentName;
        QByteArray Pdf;
        TDateTime DocDate = 0, LastSent = 0;
        QString LastSentText; // "Sent at: <date hh:nn>" when sent, else empty
    };
    TInvoiceEmailDraft EmailDraft;
    // The send-mail window, given the draft; unset: nothing opens after the draft.
    std::function<void(TInvoiceEmailDraft&)> SendEmailCommand;
    // The invoice settings on their e-mail page; unset: only the message shows.
    std::function<void()> EmailSettingsCommand;
    // The mail client's PDF of the last use, removed at the next use (the client may read it late).
    QString MailClientFile;
    // The program that hands a message to the mail client; empty: "xdg-email" on PATH.
    QString MailClientProgram;
    // Set by the mailing windows' registration: connects the two e-mail commands of each invoice
    // window as it is made.
    static inline std::function<void(TfrmInvoice&)> WhenMade;
    // ---- end of invoice e-mail ----

    // States.
    void EnterBrowseState() override;
    // emptyWorking: the working copies are emptied (unless they are already shown).
    void EnterEditState(bool emptyWorking = true);
    void editmodeClick();
    void DefaultDocumentDate();

    // Commands.
    // New: a new invoice in the working copies; false when a check refused it or the pending
    // changes were not saved (nothing changed then).
    bool StartNewDocument() override;
    // "Copy Invoice": New, then the copy of an earlier invoice of the customer; "Recurring" (while
    // the invoice is new): the copy into the invoice as it is.
    void btnRecurringClick() override;
    // The chosen earlier invoice's currency, department, interest, dates and lines (its quantities
    // only when asked; negated, with the credited number, for a credit invoice). false when New
    // refused or the picker was cancelled.
    bool CopyFromEarlierDocument(bool recurring) override;
    // Appends a line to the working lines (position 1, nothing allocated).
    void btnAppendClick();
    // Save, then New when the save ended the edit; ignored while the guard after New runs.
    void btnSaveAndNewClick() override;
    void btnEditClick() override;
    // Save: ignored for a second after New (tmrToAvoidDoubleClick), so a double click on New does not
    // save the empty invoice.
    void btnSaveClick() override;
    void btnPrevClick() override;
    void btnNextClick() override;
    void btnOpenClick() override;
    void btnCancelClick() override;
    void btnCheckHidenRowNumbersClick();

    // Header editing. The handlers act on the header row while the invoice is edited.
    void ApplyPartner();
    // The customer's address alone (two or three lines; the country only when foreign).
    void ApplyPartnerAddress();
    void UpdateRateEdit();
    void LoadPartnerCountry(bool force);
    void leiamaksetahtaegClick();
    void FillCashList(const QString& currencyId);
    bool AssignNextInvoiceNr();
    void AssignInvoiceNumberAndReference();
    bool CheckDatesInOpenYear();
    // The department input shows when there are departments; the reference input when the setting
    // "default-invoicerefnr" is "X" (the reference number is given either way).
    void ApplyDimensionVisibility();
    void lstCustomerCloseUp();
    void lstCustomerExit();
    void datDocValidate(const QString& text);
    bool datDocExit();
    void datDealValidate(const QString& text);
    void CheckDealDate();
    // The shown transaction date into the working header (TRANSDATE) while editing.
    void KeepDealDate();
    bool DealDateMarked() const;
    void edtONrExit();
    void lstCurrencyExit();
    void edtRateValidate();
    void lstDivisionExit();
    void edtCashCloseUp(int previousCashId);
    void edtCashExit();
    void edtPaidCashValidate();
    void edtFineValidate();
    // A comment chosen (which: 1 "Comment 2:", 2 "Comment:"): its text replaces the memo, after a
    // question when the memo holds text. Leaving the look-up makes an empty comment 0.
    void CommentCloseUp(int which);
    void CommentExit(int which);
    // The header project chosen or cleared: projects by header or by line.
    void lstProjectCloseUp();
    // The rounding step and the amounts of the totals panel.
    void cbRoundCloseUp(int index);
    void editRoundEnter();
    void editRoundKeyPress(int key);
    void editRoundValidate(const QString& text);
    void edtTaxValidate(const QString& text);
    // Keys of the header, the lower panel and the totals panel; true when the key was used.
    bool lstCustomerKeyUp(int key);
    bool HeaderKeyDown(QWidget* from, int key);
    bool OnBottomPanelKeyPress(QWidget* from, int key);
    bool TotalsKeyDown(QWidget* from, int key);
    // Moves the cursor to the first row and column of the line grid.
    void FocusFirstLine();
    // The EU triangular (1 or 0) and VAT (2 or 1) boxes while editing.
    void chkTriangularClick(bool ticked);
    void chkVatTaxBoundClick(bool ticked);
    // Opens the customer card of the invoice's customer (edit); focusEmail, focusBank as the card.
    void paintboxPartnerClick(bool focusEmail = false, bool focusBank = false);
    // The customer's name over the partner field, a link to the card; empty without a customer.
    void ShowPartnerCaption(const THeaderPartner& partner);
    // The caption under the totals: the payments of the invoice.
    void paintboxClick() override;
    // Whether a move of the cursor to `to` leaves an editor for another editor of the window (not
    // for the tool bars, another window or nothing).
    bool LeavesToEditor(QWidget* to) const;
    // A customer added by the quick-add of the customer look-up becomes the invoice's.
    void PutNewPartner(int partnerId);
    // The header checks before a save: a customer chosen, the dates in an open year.
    bool CheckBeforeSave();

    // Lines. The handlers act on the working lines while the invoice is edited.
    // The item list's quick-add tag: 11 after its strip was clicked, so that the close-up that
    // follows applies nothing.
    int ItemQuickAddTag = 0;
    // An item chosen for the current line: its checks, discount, price, accounts, VAT and amounts.
    void ApplyArticle();
    // The customer's discount on every line, then the lines' amounts.
    void ApplyPartnerDiscount();
    // Lines are entered by their unit price (net) or by their total incl. VAT (gross).
    void SetNetPriceEntry();
    void SetGrossTotalEntry();
    // The current line's amounts computed again after one of its cells changed, then the totals.
    // quantity: the quantity was typed (a stock line is costed again).
    void LineChanged(bool quantity = false);
    // Whether the cell editor of a line column may open (an old line's item, the item list while
    // the quick-add card is open).
    bool cxItemsEditing(TGridColumn* column);
    // Keys in the line grid; true when the key was used. Tab and Enter walk the cells the user fills
    // (NextLineEntryColumn), then on to the next line, from an open cell editor too. editorOpen: the
    // key came from an open cell editor, where Page Down and Page Up step to the next and the
    // previous line.
    bool cxItemsKeyDown(int key, bool editorOpen = false);
    // Whether the current line's quantity and price are numbers; each one that is not is told.
    bool AreLineNumbersValid();
    // The grid's pop-up menu with its one command, "Delete selected record"; it opens only while a
    // document is being edited (the result says whether it opened).
    bool popDelPopup(const QPoint& at);
    QMenu* popDel = nullptr;
    // Leaving the grid finishes the current line.
    void gridExit();
    // The quick-add of an item: the item list stays closed after the card; the new item fills
    // the current line.
    void HoldItemDropDown();
    void PutItem(int itemId);
    // The "P" (projects) and "C" (cost centres) split of the current line in the split dialog; a
    // saved split sets the line's PROJECTSUM or EXPENSESUM and ties the rate.
    void SplitClick(bool projectMode);
    // Line commands: a new line below the current one, delete (after a question), move up, down.
    void btnInsertNewRowClick();
    void btnDelRowClick();
    void btnUpClick();
    void btnDownClick();
    // Removes the current line from the working copy, keeping what the save needs of it.
    void DeleteCurrentLine();
    QToolButton* btnInsertNewRow;
    QToolButton* btnDelRow;
    QToolButton* btnUp;
    QToolButton* btnDown;
    // Deleted lines of the edit, for the save: old stock lines whose issue it takes back, and the
    // working ids of lines whose project and cost-centre splits it removes (a cancelled edit keeps
    // them). New and the start of editing empty both.
    std::vector<TDeletedStockLine> DeletedStockLines;
    std::vector<int> DeletedSplitLines;
    // The working line's key (AUTOINC) of the grid's current line; 0 when none.
    int CurrentLineKey() const;

    // Shows the header row's invoice with its paid and due amounts.
    void ShowDocument() override;
    // The document totals while editing; a failure is shown and blocks the save.
    void RecalcTotals() override;
    // Moves the header to the invoice `id` (the list's row change).
    bool LocateInvoice(int id) { return LocateDocument(id); }

    // The invoice list window (built here when the program has not built one).
    TfrmInvoiceOpen& List();
    // The dispatch's entry for the module letter 'M'.
    static TDocumentEditor* DocumentEditor();

    // e-invoice and payments
    // "Save As E-Invoice XML": the shown invoice as an e-invoice file on the desktop (an edited invoice
    // is saved first); without a reference number, a customer bank or its BIC no file is written.
    QToolButton* btnSaveToXML = nullptr;
    void btnSaveToXMLClick();
    // What the printing gives the e-invoice file: the customer's debt balance at the invoice's
    // transaction date without the invoice (ComputeDebtBalance of the invoice id), and the report
    // language of the last layout load. Unset: a balance of 0 and no language (not English).
    std::function<double(int invoiceId)> EInvoiceDebtBalance;
    std::function<QString()> EInvoiceReportLanguage;
    // The payments that settled the shown invoice (PaymentsCommand): one opens, several go to the
    // linked-documents pop-up, none says so.
    void btnPaymentsClick();
    // Opens one payment in its editor (module letter 'B' or 'C', its journal batch); false when that
    // editor is not there. Set to the main window's document dispatch.
    std::function<bool(char letter, int batchId)> OpenPaymentDocument;
    // The transaction button's drop-down: "Save As PDF" (dxBarButton8) and the hidden "Save As JPG"
    // (dxBarButton7), files named after the button's caption.
    QMenu* popPrint2 = nullptr;
    class QAction* dxBarButton8 = nullptr;
    class QAction* dxBarButton7 = nullptr;
    void dxBarButton8Click(bool jpeg = false);
    // Where the e-invoice and the transaction files go; empty: the desktop folder.
    QString FilesFolder;
    // The ids of the e-invoice file; unset: NewEInvoiceId (tests fix them).
    std::function<QString()> NewEInvoiceIdSource;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    // Ctrl+N New (while New is enabled); Ctrl+S Save (while Save is enabled); F10 Save + Add New
    // (while it is shown and enabled).
    void FormKeyDown(QKeyEvent* key, bool& handled) override;
    // Esc closes the window: an untouched new invoice is dropped, other work asked about.
    void keyPressEvent(QKeyEvent* event) override;

    // The frame's hooks.
    TfrmDocumentList& DocumentList() override;
    TfrmDocumentList* ExistingList() const override;
    void PrepareWorkingCopies(TDatabase& database, bool empty) override;
    TDocumentWindowState& DocumentState() override { return State; }
    bool FillingNewDocument() const override { return State.NewSetupRunning; }
    void SaveQuestionSkipped() override;
    void LeavingDocument() override;
    void DocumentReached() override;
    void CloseRefused() override;
    void ClearEmptyList() override;
    void HeaderEditorsWritable(bool writable) override;
    void PrintClick(bool preview) override;

private:
    void BuildLineCommands();
    // invoice printing
    void BuildPrintMenu();
    bool InvoiceOutputAllowed(TInvoicePrintSender sender);
    bool PrepareInvoicePrint(bool bankCheck);
    void BuildHeader();
    void BuildGrid();
    void BuildHeaderEditing(class QGridLayout* header);
    // The payment types of the currency, the immediate payment's list (FillCashList reads it too).
    void ReadCashList(int currencyId);
    bool DiscardUntouchedNew();
    // The header's values, and those of the new invoice as New left it: what tells whether anything
    // was typed or chosen since (with the typed keys, and the lines' own changes).
    QVariantList HeaderValues() const;
    bool NewInvoiceTouched() const;
    void EscapePressed();
    QVariantList NewHeader;
    bool KeyTypedSinceNew = false;
};

extern TfrmInvoice* frmInvoice;
