#pragma once
// TfrmAmortization ("frmAmortization"), the depreciation run editor: one run at a time, the stored
// run while browsing, the memory copy while a run is made (New) or changed (Edit) under the
// company-wide run lock. Every rule lives in the books (assets/uAmortRun.h, assets/uAmortSave.h);
// the handlers gather, call and show. The runs it moves through are the run data set that the run
// list shares (AmortRunSet).

#include "assets/fAmortPrint.h"
#include "assets/uAmortRun.h"
#include "platform/ui/uForm.h"

#include <QString>
#include <vector>

class QLabel;
class QMenu;
class QLineEdit;
class QTableWidget;
class QToolButton;
class TDocumentLock;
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

class TfrmAmortization : public TForm {
    Q_OBJECT
public:
    explicit TfrmAmortization(QWidget* owner = nullptr);
    ~TfrmAmortization() override;

    // Read by the split dialog.
    static int IsNewRun;
    static QString SplitPrevRunId, SplitAssetId;

    QWidget* pnlHeader;
    QLabel* lblNeedsResave;
    QLineEdit* edtStart;
    QLineEdit* edtEnd;
    QTableWidget* cxGrid;
    QToolButton *btnNew, *btnEdit, *btnOpen, *btnPrev, *btnNext, *btnSave, *btnCancel, *btnDelete;
    QToolButton* btnTransaction;
    QToolButton *btnPreview, *btnPrint, *btnExcel;
    QMenu* menPrint;
    QMenu* menTransaction;
    QString justadded = QStringLiteral("NO");
    bool NoQualifyingAssets = false;
    bool SaveWentThrough = false;
    TDocumentLock* Lock;

    bool Editing() const;
    // The memory line of the grid's current row (0: none).
    int CurrentLine() const;
    void SetCurrentLine(int memoryId);

    void btnNewClick();
    void btnEditClick();
    // False when refused or failed; the edit then goes on.
    bool btnSaveClick();
    void btnCancelClick();
    void btnDeleteClick();
    void btnOpenClick();
    void btnPrevClick();
    void btnNextClick();
    void viewmodeClick();
    void editmodeClick();
    void btnCalcInMemClick();
    void btnEditDetailClick();
    void btnCPropertiesButtonClick();
    void btnPPropertiesButtonClick();
    void btnRefreshDataClick();

    // The printouts of the shown run, after an edited run is saved; nothing when that save is refused.
    void btnAruanneClick(TAmortPrintOutput output);
    void btnBatchClick(TAmortPrintOutput output);
    // The line grid as a spreadsheet, the rate unformatted.
    void btnExcelClick();
    // The run list: made on first use, lives as long as this window.
    TfrmAmortizationOpen& RunList();
    // Shows the stored run of `id` (the list moved); nothing while a run is edited.
    void ShowRun(int id);
    // The line grid still holds what the books hold for the shown run (always true while editing).
    bool ShowsStoredLines() const;

    // "Do you want to save changes?" while editing: "No" drops the edit, "Yes" saves.
    void FormCloseQuery(bool& canClose) override;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    QString T(const char* text) const;
    void Say(const QString& text) const;
    bool AskSave();
    // Saves an edited run before a print; false when the edit goes on.
    bool SaveBeforePrint();
    TAmortPrintSetup PrintSetup() const;
    int FShownLines = 0;
    TfrmAmortizationOpen* FRunList = nullptr;
    TAmortContext Context() const;
    void ShowStored();
    void ShowMemory();
    void FillGrid(const std::vector<QVariantList>& rows);
    void SetPrevNext();
    void Split(bool projects);
    // Previous (-1) or Next (1) over the run set, after the question about an edit.
    void Move(int step);
    bool FFirstShown = false;
    bool FHeaderRed = false;
    TAmortBegin FBegun;
};
