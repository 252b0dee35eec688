#pragma once
// TfrmProjects, "Allocation": divides one amount of one document line over the projects, or over the
// cost centres. It writes nothing to the books: ShowAllocation prepares the line's working rows
// (PrepareAllocation, ledger/uProjectSplits.h), the grid edits them one active column at a time
// (ledger/uAllocation.h), and Save commits them to the saved memory table, from which the calling
// document writes its split rows when it is saved. A caller shows it modally and reads Saved and
// AmountTotal(), or, while saving, runs btnOKiCalcClick right after ShowAllocation without showing
// it. One instance can serve several lines in turn; the caller creates and frees it.

#include "platform/ui/uWindowLayer.h"
#include "ledger/uAllocation.h"
#include "ledger/uProjectSplits.h"
#include "platform/ui/uForm.h"

#include <functional>
#include <vector>

class QLineEdit;
class QPushButton;
class TDataSource;
class TDBGrid;
class TGridColumn;
class TTable;
class TTimer;

class TfrmProjects : public TForm {
    Q_OBJECT
public:
    explicit TfrmProjects(QWidget* owner = nullptr);
    ~TfrmProjects() override;

    QLineEdit* edtDescription;
    QLineEdit* edtQuantity;
    QLineEdit* edtAmount;
    TDBGrid* tableView;
    TGridColumn* tableViewNAME;
    TGridColumn* tableViewPERCENT;
    TGridColumn* tableViewQUANTITY;
    TGridColumn* tableViewSUMMA;
    TGridColumn* tableViewINUSE;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    TTimer* anomaaliatimer;
    TTable* tblWork; // the line's working rows
    TDataSource* srcWork;

    // Set by Save (btnOKiCalcClick); false until then and after Cancel.
    bool Saved = false;

    // Prepares the line and the dialog without showing it. When there is nothing to allocate it
    // says so, closes and ends the caller's operation with the silent abort.
    void ShowAllocation(bool projectMode, int module, double lineAmount, double lineQuantity,
                        const QString& description, int memoryLineId, int storedLineId, TDateTime date);

    // The typed value of the active column for the current row, checked (a failing value counts
    // as 0) and spread over the row.
    void CellEntered(const QVariant& typed);
    // Sets the current row's numbers from the value of one column.
    void RecalcRow(TAllocationColumn column, double value);
    void tableViewPERCENTHeaderClick();
    void tableViewQUANTITYHeaderClick();
    void tableViewSUMMAHeaderClick();
    // The current row's check box: ticked gives it 100 %, unticked 0 %.
    void tableViewINUSEPropertiesChange(bool ticked);
    // The Save button's state from the totals.
    void tableViewDataControllerSummaryAfterSummary();
    // The check timer: the rounding step once the active column adds up.
    void anomaaliatimerTimer();
    // The rounding step on the row typed last.
    void btnYmardaClick();
    void btnOKClick();
    // Commits the working rows to the saved memory table and sets Saved.
    void btnOKiCalcClick();
    void btnCancelClick();
    void btnHelpClick();

    TAllocationColumn ActiveColumn() const { return FActive; }
    const std::vector<TAllocationRow>& Rows() const { return FRows; }
    TAllocationTotals Totals() const { return AllocationTotals(FRows); }
    // The total of the Amount column; 0 when there are no rows.
    double AmountTotal() const { return Totals().Amount; }
    const TAllocationRequest& Request() const { return FRequest; }

    // Filled by the depreciation window: its state when a depreciation line (module 6) is split.
    static std::function<TDepreciationSplitState()> DepreciationState;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    QString T(const QString& text) const;
    QString LayoutFile() const;
    void SetActiveColumn(TAllocationColumn column);
    void TranslateColumns();
    // Runs a handler of a grid edit on the row it was made in.
    void OnRowOf(int id, const std::function<void()>& handler);
    // The row of FRows under the grid's cursor, nullptr when none.
    TAllocationRow* CurrentRow();
    // Writes the rows into the working table and shows them again, on the row of the given id.
    void ShowRows(int currentId);
    TAllocationRequest FRequest;
    std::vector<TAllocationRow> FRows;
    TAllocationColumn FActive = TAllocationColumn::Percent;
    int FLastRowId = 0;
    bool FInCheckChange = false;
};

// A line's split edited in the dialog, shown modally: "No projects found" ("No cost centers found")
// when the register is empty; after Save, sum is the amount total. Returns whether it was saved.
bool EditLineSplit(QWidget* owner, const TAllocationRequest& request, double& sum);
