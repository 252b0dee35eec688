#pragma once
// TfrmAmortization ("frmAmortization"), the depreciation run editor on the document window frame
// (app/frames/fDocumentWindow.h): one run at a time, the stored run (AMORT, its AMORTDETAIL lines)
// while browsing, the memory copy (MAMORT, MAMORTDETAIL) while a run is made (New) or changed (Edit)
// under the company-wide run lock. The frame keeps the bars, the modes' enabling, the lock, the
// question before an edit is left and the stepping; every rule of a run lives in the books
// (assets/uAmortRun.h, assets/uAmortSave.h), and the handlers gather, call and show. Previous and
// Next step through the run data set that the run list shares (AmortRunSet).

#include "app/frames/fDocumentWindow.h"
#include "assets/fAmortPrint.h"
#include "assets/uAmortRun.h"

#include <QString>
#include <vector>

class QMenu;
class TfrmAmortizationOpen;

// The stored runs in ID order and the one shown; the run list moves the same set.
struct TAmortRunSet {
    std::vector<int> Ids;
    int Index = -1;
    int Current() const { return Index >= 0 && Index < int(Ids.size()) ? Ids[Index] : 0; }
    bool First() const { return Index <= 0; }
    bool Last() const { return Index < 0 || Index >= int(Ids.size()) - 1; }
    // Reads the runs again and stays on the run of `id` (the latest when it is gone or 0).
    void Reload(TDatabase& database, int id);
};
TAmortRunSet& AmortRunSet();

class TfrmAmortization : public TfrmDocumentWindow {
    Q_OBJECT
public:
    explicit TfrmAmortization(QWidget* owner = nullptr);
    ~TfrmAmortization() override;

    // Read by the split dialog.
    static int IsNewRun;
    static QString SplitPrevRunId, SplitAssetId;

    TTable* tblAmort;           // the stored runs, by ID, on the shown run
    TTable* tblAmortDetail;     // the shown run's lines
    TMemTable* tblMAmort;       // the memory copy of the run being edited
    TMemTable* tblMAmortDetail; // and of its lines
    TTable* tblLineAssets;      // the names, codes and departments the line grid shows
    TTable* tblLineAccounts;
    TTable* tblLineDivisions;
    QWidget* pnlHeader;
    QLabel* lblNeedsResave;
    QLabel *lblStart, *lblEnd;
    QLineEdit* edtStart;
    QLineEdit* edtEnd;
    QToolButton* btnExcel;
    QWidget* HelpBar;
    QToolButton* btnHelp;
    QMenu* menPrint;
    QMenu* menTransaction;
    QString justadded = QStringLiteral("NO");
    bool NoQualifyingAssets = false;
    bool SaveWentThrough = false;
    TDocumentWindowState State;

    // The memory line the grid's cursor is on while editing (0: none).
    int CurrentLine() const;
    void SetCurrentLine(int memoryId);

    // New (through the frame's btnNewClick), Edit, Save, Cancel and Delete (the frame's btnDeleteClick).
    bool StartNewDocument() override;
    void btnEditClick() override;
    // False when refused or failed; the edit then goes on.
    bool SaveDocument() override;
    void btnSaveClick() override;
    void btnSaveAndNewClick() override {}
    void btnRecurringClick() override {}
    bool CopyFromEarlierDocument(bool) override { return false; }
    void btnCancelClick() override;
    void doDelete() override;
    void btnOpenClick() override;
    void btnPrevClick() override;
    void btnNextClick() override;
    void paintboxClick() override {}
    void EnterBrowseState() override { viewmodeClick(); }
    void HeaderEditorsWritable(bool) override {} // a run's period is never typed
    void ShowDocument() override;
    void RecalcTotals() override {}
    void viewmodeClick();
    void editmodeClick();
    void btnCalcInMemClick();
    void btnEditDetailClick();
    void btnCPropertiesButtonClick();
    void btnPPropertiesButtonClick();
    void btnRefreshDataClick();

    // The printouts of the shown run, after an edited run is saved; nothing when that save is refused.
    void PrintClick(bool preview) override;
    void btnAruanneClick(TAmortPrintOutput output);
    // The transaction button previews the run's voucher; its drop-down prints it or saves a PDF.
    void btnBatchClick() override;
    void btnBatchClick(TAmortPrintOutput output);
    // The line grid as a spreadsheet, the rate unformatted.
    void btnExcelClick();
    // The window's help page.
    void btnHelpClick();
    // The run list: made on first use, lives as long as this window.
    TfrmAmortizationOpen& RunList();
    // Shows the stored run of `id` (the list moved); nothing while a run is edited.
    void ShowRun(int id);
    // The line grid still holds what the books hold for the shown run (always true while editing).
    bool ShowsStoredLines() const;

    // "Do you want to save changes?" while editing: Save saves (a refused save keeps the window), Don't
    // Save drops the edit, Cancel keeps it.
    void FormCloseQuery(bool& canClose) override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    // Ctrl+N New, Ctrl+S and F10 Save, F1 help.
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

    // The runs are stepped through by the run set, which the run list shares: the frame asks these
    // and never a document list.
    TfrmDocumentList& DocumentList() override;
    TfrmDocumentList* ExistingList() const override { return nullptr; }
    TfrmDocumentList::TPlace PlaceInList(int id) override;
    int StepInListFrom(int id, int step) override;
    int ReadListAgain() override;
    void DocumentReached() override;
    void PrepareWorkingCopies(TDatabase& database, bool empty) override;
    TDocumentWindowState& DocumentState() override { return State; }
    bool FillingNewDocument() const override { return false; }
    void DropEdit() override { btnCancelClick(); }
    void ClearEmptyList() override;

private:
    QString T(const char* text) const;
    // Saves an edited run before a print; false when the edit goes on.
    bool SaveBeforePrint();
    TAmortPrintSetup PrintSetup() const;
    TAmortContext Context() const;
    void BuildGrid();
    void OpenTables();
    void OpenMemoryTables();
    // The memory copy read again, the cursor kept on its line.
    void ShowMemory();
    void Split(bool projects);
    // The C and P buttons: shown while editing, hidden (and not clickable) while browsing.
    void SplitButtonsShown(bool shown);
    // A refusal of New or Edit told; true when there was one.
    bool TellBeginRefusal(const QString& shownStart);
    int FShownLines = 0;
    TfrmAmortizationOpen* FRunList = nullptr;
    bool FHeaderRed = false;
    TAmortBegin FBegun;
};
