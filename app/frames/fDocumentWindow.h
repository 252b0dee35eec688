#pragma once
// TfrmDocumentWindow: the frame under a long-lived document editor (one window for the whole run,
// created hidden; closing hides it). It shows the stored document (its header, lines, open item and
// journal batch) while browsing, and the working copies while a new document is entered or a stored
// one edited under its edit lock. The frame holds what every such editor does the same way: the tool
// bars and their enabling by state, the edit lock's life, Previous / Next / Open through the
// document's list window, the question before an edit is dropped, the reading of the working copies
// and the window after a save. Each editor keeps its own fields, lines, posting and printing and
// fills the hooks below.

#include "app/frames/fDocumentList.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <span>

class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;
class TDataSet;
class TDataSource;
class TDatabase;
class TDBDateEdit;
class TDBEdit;
class TDBGrid;
class TDBLookupBox;
class TDBMemo;
class TDocumentLock;
class TMemTable;
class TTable;
class TTimer;

// What the frame knows about the shown document; each editor's state adds its own.
struct TDocumentWindowState {
    bool FirstShowDone = false;
    bool NewDocument = false;    // made by New or Copy, not yet saved
    bool Changed = false;        // the new document was changed since New
    bool SaveFailed = false;     // the last save failed or was refused, or the save question cancelled
    bool Navigating = false;     // Previous, Next or Cancel runs
    bool Closing = false;        // the window is being closed
    bool NewTransaction = false; // the posting is told the document is new
    // The shown values of the document (as last shown or saved).
    TDateTime ShownDocDate = 0;
    TDateTime ShownTransDate = 0;
    double ShownCashPayment = 0;
    double ShownUnpaid = 0;
};

// A column of the line grid: component name, field, caption (untranslated), width.
struct TDocumentGridColumn {
    const char* Name;
    const char* Field;
    const char* Caption;
    int Width;
};

// The columns that most documents' lines have.
namespace DocumentGridColumns {
inline constexpr TDocumentGridColumn Item{"cxItemsARTICLEID", "ARTICLEID", "Item", 80};
inline constexpr TDocumentGridColumn Description{"cxItemsDESCRIPTION", "DESCRIPTION", "Description", 200};
// The line item's unit, shown through the item list.
inline constexpr TDocumentGridColumn Unit{"cxItemsUNIT", "ARTICLEID", "Unit", 55};
inline constexpr TDocumentGridColumn Quantity{"cxItemsQUANTITY", "QUANTITY", "Quantity", 70};
inline constexpr TDocumentGridColumn Price{"cxItemsPRICE", "PRICE", "Price", 80};
inline constexpr TDocumentGridColumn Amount{"cxItemsLSUM", "LSUM", "Amount", 80};
inline constexpr TDocumentGridColumn Vat{"cxItemsTAXID", "TAXID", "VAT", 60};
inline constexpr TDocumentGridColumn AmountWithVat{"cxItemsLTAXSUM", "LTAXSUM", "Amount incl. VAT", 90};
inline constexpr TDocumentGridColumn Account{"cxItemsACCOUNTID", "ACCOUNTID", "Account", 80};
inline constexpr TDocumentGridColumn Department{"cxItemsDIVISIONID", "DIVISIONID", "Department", 80};
inline constexpr TDocumentGridColumn ItemType{"cxItemsARTICLETYPEID", "ARTICLETYPEID", "Item Type", 99};
// Hidden: the line's help field and its position.
inline constexpr TDocumentGridColumn ForHelp{"cxItemsFORHELP", "FORHELP", "FORHELP", 40};
inline constexpr TDocumentGridColumn Position{"cxItemsHIDENLINENO", "HIDENLINENO", "HIDENLINENO", 40};
} // namespace DocumentGridColumns

// Keeps a flag of the window's state on for a scope, as it was before (change handlers quiet while
// the window itself moves its data).
class TDocumentFlagOn {
public:
    explicit TDocumentFlagOn(bool& flag) : FFlag(flag), FWas(flag) { flag = true; }
    ~TDocumentFlagOn() { FFlag = FWas; }
    TDocumentFlagOn(const TDocumentFlagOn&) = delete;
    TDocumentFlagOn& operator=(const TDocumentFlagOn&) = delete;

private:
    bool& FFlag;
    bool FWas;
};

// The names an editor gives the frame, in four groups.
struct TDocumentWindowSetup {
    struct TWindowNames {
        const char* FormName;
        const char* Section;  // translation section
        const char* LockKind; // the edit lock's kind (LockKind)
        // The line grid's layout file in the private folder, and its columns.
        const char* GridLayoutFile;
        std::span<const TDocumentGridColumn> GridColumns;
    } Window;
    // The stored header table, its master source (of the lines, open items and batch), the source the
    // header editors show (stored or working), the stored lines, the field by which lines and open
    // items name their document, and the journal batches' MODULEID.
    struct TStoredNames {
        const char* HeaderComponent;
        const char* HeaderTable;
        const char* MasterSourceComponent;
        const char* ShownSourceComponent;
        const char* LinesComponent;
        const char* LinesTable;
        const char* DocumentField;
        const char* ModuleLetter;
    } Stored;
    // The working copies (memory tables) of the header, lines and open item.
    struct TWorkingNames {
        const char* HeaderComponent;
        const char* HeaderTable;
        const char* LinesComponent;
        const char* LinesTable;
        const char* PaidTable;
    } Working;
    // The bars' captions that name the document and the Tag of their buttons (1: translated by Tag);
    // told when the list changed under Previous or Next, and by Delete while no command is set.
    struct TTexts {
        const char* SaveAndNewCaption;
        const char* CopyCaption;
        int ButtonTag;
        const char* ListChangedText;
        const char* DeleteMissingText;
    } Texts;
};

enum class TSaveChangesAnswer;

class TfrmDocumentWindow : public TForm {
    Q_OBJECT
public:
    TfrmDocumentWindow(QWidget* owner, const TDocumentWindowSetup& setup);
    ~TfrmDocumentWindow() override;

    // Stored tables and working copies.
    TTable* tblPaid;
    TTable* tblPaidArchive;
    TTable* tblBatches;
    TMemTable* tblMemPaid;
    TDataSource* srcDetails;
    TDataSource* srcPaid;

    // Header editors both kinds of document have (each editor makes and places them).
    TDBEdit* edtID;
    TDBEdit* edtONr;
    TDBDateEdit* datDoc;
    TDBDateEdit* datDeal;
    TDBDateEdit* datPayment;
    TDBEdit* edtSum;
    TDBEdit* edtTax;
    TDBEdit* edtRound;
    TDBEdit* edtPaidCash;
    TDBEdit* edtRef;
    TDBEdit* edtRate;
    TDBEdit* edtFine;
    TDBLookupBox* lstCustomer;
    TDBMemo* mem;
    TDBLookupBox* lstCurrency;
    TDBLookupBox* lstDivision;
    TDBLookupBox* lstProject;
    TDBLookupBox* edtCash;
    TTable* tblHeaderCurrencies;
    TTable* tblHeaderDivisions;
    QLabel* paintboxPartner = nullptr; // the partner's name, a link to its card
    // Totals (made by MakeTotals).
    QLineEdit* edtMSum;
    QLineEdit* edtMPaid;
    QLineEdit* edtMLeft;
    QLabel* paintbox = nullptr; // "Click here to navigate to payments"
    TDBGrid* cxItems;

    // Tool bars.
    QWidget* Manage;
    QWidget* Navigate;
    QWidget* Saving;
    QWidget* PrintBar;
    QWidget* TransactionBar;
    QWidget* RefreshBar;
    QWidget* DetailNavigation; // the line commands, shown while editing
    QWidget* ViewPanel;        // its place holder while browsing
    QToolButton* btnNew;
    QToolButton* btnSaveAndNew;
    QToolButton* btnNewRecurring; // "Copy ..."
    QToolButton* btnRecurring;
    QToolButton* btnEdit;
    QToolButton* btnOpen;
    QToolButton* btnPrev;
    QToolButton* btnNext;
    QToolButton* btnSave;
    QToolButton* btnCancel;
    QToolButton* btnDelete;
    QToolButton* btnPrintMain;
    QToolButton* btnPreview;
    QToolButton* btnBatch;
    QToolButton* btnRefresh;
    // Runs for a second after New: Save + Add New is ignored meanwhile, so a double click on New does
    // not save the empty document.
    TTimer* tmrToAvoidDoubleClick;
    // The edit lock of the shown document and its keep-alive timer.
    TDocumentLock* Lock;

    // The commands of the document's later stages join here: Save, Delete and the payments. The
    // window sets Save and Delete to its own (SaveDocument, doDelete).
    std::function<bool()> SaveCommand;
    std::function<void()> DeleteCommand;
    std::function<void()> PaymentsCommand;
    virtual bool SaveDocument() = 0;
    virtual void doDelete() = 0;

    // States. A document is edited (new or stored) while New is disabled.
    bool Editing() const;
    // The stored header, lines and open item shown (ShowStoredTables), or the working copies.
    virtual void EnterBrowseState() = 0;
    virtual void HeaderEditorsWritable(bool writable) = 0;
    // Asks Save, Don't Save or Cancel while a document is edited (fSaveChangesQuestion.h); Cancel and
    // a failed save leave SaveFailed set, so the caller stops with the edit kept.
    void AskSaveChanges();
    // Drops the edit: the lock released, the stored document shown again.
    void ReleaseEditLock();
    // What a Don't Save of the save question does: by default ReleaseEditLock.
    virtual void DropEdit() { ReleaseEditLock(); }

    // Commands.
    // New: a new document in the working copies; false when a check refused it or the pending changes
    // were not saved (nothing changed then).
    virtual bool StartNewDocument() = 0;
    void btnNewClick();
    // Ctrl+N and a click on the window's background: New while it is enabled.
    void Action1Execute();
    virtual void btnSaveClick() = 0;
    virtual void btnSaveAndNewClick() = 0;
    // "Copy ...": New, then the copy of an earlier document of the partner.
    void btnNewRecurringClick();
    virtual void btnRecurringClick() = 0;
    // The copy of a chosen earlier document into the new one (recurring: into the document as it is);
    // false when New refused or the picker was cancelled.
    virtual bool CopyFromEarlierDocument(bool recurring) = 0;
    virtual void btnEditClick() = 0;
    virtual void btnCancelClick() = 0;
    void btnDeleteClick();
    virtual void btnPrevClick() = 0;
    virtual void btnNextClick() = 0;
    virtual void btnOpenClick() = 0;
    virtual void btnRefreshClick();
    virtual void paintboxClick() = 0;
    // Print and Preview of the shown document.
    virtual void PrintClick(bool preview) = 0;
    // The transaction button: nothing unless the editor shows the document's transaction.
    virtual void btnBatchClick() {}

    // Shows the stored document with its paid and due amounts and what may be done with it.
    virtual void ShowDocument() = 0;
    virtual void RecalcTotals() = 0;
    // Previous and Next by the list's place of the shown document.
    void SetPrevNext();
    // Moves the stored header to the document `id` (read again when it was stored since).
    bool LocateDocument(int id);
    // Moves to the document of a journal batch; false when it is not listed.
    bool LocateBatch(int batchId);
    int CurrentId() const;
    // The shown stored document's id; 0 without one (or without a company).
    int StoredDocumentId() const;
    void ListEnabled(bool enabled);
    QString UserName() const;
    QString T(const QString& text) const;

    // The header row shown (stored or working) and its values.
    TDataSet* Header() const;
    QVariant HeaderValue(const char* field) const;
    void SetHeaderValue(const char* field, const QVariant& value);
    // Posts a pending change of the header row, so the totals read it.
    void PostHeader();
    // The project list's filter while it is open: not ended before the transaction date.
    QString ProjectListFilter() const;
    // The shown header's currency at the day of its lines' amounts (the transaction date, else the
    // document date), as a line's split converts it.
    struct TShownCurrency {
        int CurrencyId = 0;
        int BaseCurrencyId = 0;
        double Rate = 1;
        QString Country;
        TDateTime Day = 0;
        TDateTime EuroDate = 0;
    };
    TShownCurrency ShownCurrency() const;
    void lstProjectInitPopup();

protected:
    // The document's list window (built when the program has not built one), and the one there is.
    virtual TfrmDocumentList& DocumentList() = 0;
    virtual TfrmDocumentList* ExistingList() const = 0;
    // Makes the working copies empty (empty) or as they are, before they are opened.
    virtual void PrepareWorkingCopies(TDatabase& database, bool empty) = 0;
    // The state the frame shares with the editor.
    virtual TDocumentWindowState& DocumentState() = 0;
    // Set while a new document is being filled in: the save question is not asked then.
    virtual bool FillingNewDocument() const = 0;
    // The save question itself; by default Save, Don't Save or Cancel (fSaveChangesQuestion.h).
    virtual TSaveChangesAnswer AskSaveQuestion();
    // Where document `id` stands among those Previous and Next step through, the document `step`
    // away from it (0: none), and the rows read again (the id then focused); by default the
    // document's list window.
    virtual TfrmDocumentList::TPlace PlaceInList(int id);
    virtual int StepInListFrom(int id, int step);
    virtual int ReadListAgain();
    // After the save question was not asked (nothing edited, or a new one being filled).
    virtual void SaveQuestionSkipped() {}
    // Previous or Next reached another document (before it is shown, and after).
    virtual void LeavingDocument() {}
    virtual void DocumentReached() {}
    // The close was refused by the save question.
    virtual void CloseRefused() {}

    // A stored amount of the current row; 0 (or none) without a row or value.
    static double StoredValue(TDataSet* table, const char* field);
    static std::optional<double> StoredOptionalValue(TDataSet* table, const char* field);

    // Building (from the editor's constructor): the bars, the line grid, the totals and their panel.
    void BuildBars();
    // The window is kept no narrower than its bars, so that each button shows its whole caption (a
    // caption changes with the language and the shown document's transaction).
    bool event(QEvent* event) override;
    void FitBars();
    // A button of the bar `bar` (or of the line commands).
    QToolButton* AddBarButton(QWidget* bar, const char* name, const char* text, std::function<void()> click);
    QLineEdit* MakeTotals(const char* netName);
    // Adds the totals to the panel from row 0; the next free row.
    int PlaceTotals(QGridLayout* totals, QLineEdit* net, const char* totalCaption);
    // The lines' split cells ("P", "C") painted light green when the line has a split.
    void PaintSplitCells();
    // The line grid (cxItems) on the shown lines with its columns; their captions translated.
    void MakeLineGrid();
    void TranslateGridColumns();
    // FormCreate's common part: translation, caption, placement, the tables on the company's
    // database and the line look-ups on the program's code lists.
    void CreateDocumentForm(const char* caption);
    // Whether the grid's stored layout is used (not in a development folder), and its file.
    bool GridLayoutKept() const;
    QString GridLayoutPath() const;
    // The stored tables opened (header on its last row) and the working copies read.
    void OpenDocumentTables();
    void OpenWorkingTables();
    // FormShow's common part: the tables opened; on the first showing the list is read and the
    // newest document shown.
    void ShowFirstTime();
    // No document to show: the commands on one disabled, the totals empty.
    virtual void ClearEmptyList();
    // The sources on the stored tables or on the working copies.
    void ShowStoredTables();
    void ShowWorkingTables();
    // The bars while browsing, and around the start of an edit.
    void BrowseBars();
    void EditBarsStart();
    void EditBarsReady();
    // The window has Save + Add New (its caption is set); without it New stays in its place.
    bool HasSaveAndNew() const;
    // Reads the shown document again; false when there is none (the window then shows none).
    bool ReadShownDocument();
    // The shown document's dates, immediate payment and transaction button; true when its journal
    // batch was imported.
    bool ShowStoredBatch(double cashPayment);
    // The checks before an edit starts: the edit right (none when right is "-"), the archived period.
    bool EditAllowed(const char* right);
    // Whether the document `id` is still stored (told, naming it by `number`, when another user
    // deleted it).
    bool StillStored(int id, const QString& number);
    void TellDeleted(const QString& number);
    void StepInList(int step);
    // A copy may start: New made (unless recurring) and the working copies shown, the header posted.
    bool CopyMayStart(bool recurring);
    // Empty dates become today; false (told, naming the settings) when a date lies outside the open
    // years; the texts are the editor's.
    bool DatesInOpenYears(const char* docDateText, const char* dealDateText, const char* yearsText);
    // The document date left: true when it lies in an open year, else told (the editor's text) and
    // the date focused again.
    bool DocDateInOpenYear(const char* notInYearText);
    // Open: the list window brought up.
    void ShowList();
    void FormatTotals(double net, double total, double paid, double due);
    // The header drawn light red with its bold warning label when the document must be saved
    // again, else in the window's own colours without the label.
    void ShowHeaderWarning(QWidget* header, QLabel* label, bool warn);
    void Say(const QString& text) const;
    void FormCloseQuery(bool& canClose) override;
    // The grid's layout stored, the lock released (FormClose's common part).
    void CloseDocumentForm();

    TTable* FStoredHeader;
    TTable* FStoredLines;
    TMemTable* FWorkingHeader;
    TMemTable* FWorkingLines;
    TDataSource* FMasterSource;
    TDataSource* FShownSource;
    QLineEdit* FNetTotal = nullptr;
    // The editor's money text of the totals.
    QString (*MoneyText)(double value, QChar decimalSeparator) = nullptr;

private:
    TDocumentWindowSetup FSetup;
    QString FListChangedText;
    QHBoxLayout* FBars = nullptr;
    int FBatchRoom = 0; // the batch button's width for the longest batch it names
};
