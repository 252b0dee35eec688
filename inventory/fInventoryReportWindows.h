#pragma once
// The three stock report windows: the inventory list and the inventory monitoring (the stock of every
// inventory item on a date, the second by inventory account) and the item costing (one item's moves
// over a period with the stock after each). Each builds its rows from the books routine of
// inventory/uStockOnDate.h, puts them in the run's own memory table and hands one layout of the
// installation's "Reports" folder to the main window's output; nothing here writes to the company.

#include "app/frames/fReportWindow.h"
#include "inventory/uStockOnDate.h"

#include <memory>
#include <vector>

class TDBGrid;
class TDBLookupBox;
class TQuery;
class TppReport;

// The base of the three: the layout, the hidden export grid and the run's rows.
class TrepInventoryReport : public TfrmReportWindow {
    Q_OBJECT
public:
    TrepInventoryReport(QWidget* owner, const QString& windowName, TDatabase& db, TReportHost host,
                        const QString& layoutName);
    ~TrepInventoryReport() override;

    std::unique_ptr<TppReport> Layout;
    TDBGrid* cxGrid = nullptr; // hidden: the spreadsheet export
    TQuery* queRows = nullptr;
    TQuery* queExport = nullptr;

protected:
    TppReport& Report() override { return *Layout; }
    QWidget* Grid() override;
    // The stock lists: one date (the period's end), refused before the last archived period's end.
    void FormCreate() override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;
    bool CheckParameters() override;
    // Where Enter moves the focus, Start last.
    std::vector<QWidget*> EnterOrder;
    // A field that Tab leaves for Start, as Enter does.
    QWidget* TabToStart = nullptr;
    bool Estonian() const;
    // The stock on the report date of the chosen group's items (all without one).
    TStockOnDateQuery StockQuery(TDBLookupBox* group) const;
    // "Group:" and the group's code in the title, only when one is chosen.
    void SetGroupTitle(TDBLookupBox* group);
    // The rows into the run's memory table and the layout loaded over them.
    // exportRows: the export grid's own rows (default: the report's).
    void FillRows(const QString& layoutFile, const QStringList& columns,
                  const std::vector<QVariantList>& rows,
                  const std::vector<QVariantList>* exportRows = nullptr);
    void SetLabel(const QString& name, const QString& text, bool visible = true);
    // The footer's company and run time.
    void SetFooter();
    void ExportColumns(const std::vector<std::pair<const char*, const char*>>& columns,
                       const QStringList& sums);

private:
    QString FLayoutName;
};

class TrepInventoryState : public TrepInventoryReport {
    Q_OBJECT
public:
    TrepInventoryState(QWidget* owner, TDatabase& db, TReportHost host);
    TDBLookupBox* edtGroup = nullptr;
    std::vector<TStockOnDate> Rows; // the last run's
    TStockTotals Totals;

protected:
    void FirstOpenDefaults() override;
    void BuildData() override;
};

class TrepInventoryStateCheck : public TrepInventoryReport {
    Q_OBJECT
public:
    TrepInventoryStateCheck(QWidget* owner, TDatabase& db, TReportHost host);
    TDBLookupBox* edtAccount = nullptr;
    TDBLookupBox* edtGroup = nullptr;
    std::vector<TStockAccountGroup> Groups; // the last run's

protected:
    void FirstOpenDefaults() override;
    void BuildData() override;
};

class TrepInventoryInOutDetails : public TrepInventoryReport {
    Q_OBJECT
public:
    TrepInventoryInOutDetails(QWidget* owner, TDatabase& db, TReportHost host);
    TDBLookupBox* edtItems = nullptr;
    TItemCosting Costing; // the last run's
    // The last archived period's end (0: none); the window's company's by default.
    std::function<TDateTime()> LastArchivedEnd;

protected:
    void FirstOpenDefaults() override;
    bool CheckParameters() override;
    void BuildData() override;
};

// Registers the three windows with the command dispatch; safe to call more than once.
void RegisterStockReportWindows();
