/*
 * Builds the fixed-asset report for a period in one of two forms, chosen by cbType: totals by
 * account or a line for each asset. CheckParameters refuses a period the books can't report;
 * BuildData then has the books fill working tables under this window's suffix, reads the figures
 * back, copies them into a memory table and feeds both the printed layout and the export grid from
 * it. Report and Grid return the pair that fits the chosen type. The working tables are dropped at
 * construction, in DropMemoryTables and in the destructor.
 */
#include "assets/fFAssetsReport.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QComboBox>
#include <QGridLayout>

namespace fassets_report_window {

// The ten amounts' captions; the start's and the end's carry their date.
struct TFAssetsAmountCaption {
    const char* Caption;
    char When; // 'S' the day before the start, 'E' the end, 0 none
};
// The order must match AmountValues and FAssetsReportAmountColumns, since BuildData pairs captions
// and fields by position alone. Entry 0 is the cost at the start and entry 3 the same caption at
// the end; only the date added to them tells the two apart.
const TFAssetsAmountCaption AmountCaptions[] = {{"Acquisition Cost", 'S'},
                                                {"Addition in Period", 0},
                                                {"Disposal in Period", 0},
                                                {"Acquisition Cost", 'E'},
                                                {"Full Expense", 'S'},
                                                {"Expense in Period", 0},
                                                {"Disposal Expense", 0},
                                                {"Full Expense", 'E'},
                                                {"Value", 'S'},
                                                {"Value", 'E'}};

// Flattens the amounts in the column order of the memory tables; moving one here puts its figure
// under another caption without any error.
QVariantList AmountValues(const TFAssetsReportAmounts& a)
{
    return {a.CostStart,  a.Additions,    a.Disposals, a.CostEnd,    a.DeprStart,
            a.DeprPeriod, a.DeprDisposed, a.DeprEnd,   a.ValueStart, a.ValueEnd};
}

// Turns the ten field names into column definitions, so a field X becomes "X REAL".
QStringList AmountColumns()
{
    QStringList columns;
    for (const char* c : FAssetsReportAmountColumns())
        columns << QLatin1String(c) + QStringLiteral(" REAL");
    return columns;
}

// The report frame's row of this window.
const TReportWindowInfo FAssetsReportRow = {"TfrmFAssetsReport",
                                            "Fixed Assets Report",
                                            "FixedAssetsReport",
                                            "101",
                                            1,
                                            "GENERAL-PERIOD",
                                            "forms3.ini",
                                            "",
                                            "P PDF EXCEL"};

} // namespace fassets_report_window

using namespace fassets_report_window;

TfrmFAssetsReport::TfrmFAssetsReport(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmReportWindow(owner, FAssetsReportRow, db, std::move(host))
{
    Estonian = Rules.Country.compare(QLatin1String("EE"), Qt::CaseInsensitive) == 0;
    // A zero date means the rules give none, and the default from the header stays.
    if (Rules.EuroDate != 0)
        EuroDate = DateToQDate(Rules.EuroDate);
    DetailedReport = std::make_unique<TppReport>(QStringLiteral("repFAssetsDetailed"));
    SummaryReport = std::make_unique<TppReport>(QStringLiteral("repFAssetsSummary"));
    cbType = new QComboBox(Params->parentWidget());
    cbType->setObjectName(QStringLiteral("cbType"));
    cbType->addItems({T("Summary"), T("Detailed")});
    AddParamRow(QStringLiteral("lblType"), QStringLiteral("Type:"), cbType);
    // Offers only the asset accounts that assets use, each once: the join drops assets without a
    // matching account and the grouping folds assets that share one.
    cbAssetAccount = AddLookup(
        QStringLiteral("cbAssetAccount"), QStringLiteral("lblAssetAccount"), QStringLiteral("Account:"),
        QStringLiteral("select f.ASSETACCOUNTID as ID, a.CODE as CODE, a.NAME as NAME from FASSETS f join "
                       "ACCOUNTS a on a.ID = f.ASSETACCOUNTID group by f.ASSETACCOUNTID, a.CODE, a.NAME "
                       "order by a.CODE"),
        QStringLiteral("f1"));
    connect(cbType, &QComboBox::currentIndexChanged, this, [this] { cbTypeChange(); });
    EnterWalkOrder = {datFrom, datTo, cbType, cbAssetAccount, btnOK};
    cxGridDetailed = new TDBGrid(this, QStringLiteral("cxGridDetailed"));
    cxGridSummary = new TDBGrid(this, QStringLiteral("cxGridSummary"));
    cxGridDetailed->hide();
    cxGridSummary->hide();
    // The queries have no database of their own; BuildData fills them through FillMemoryTable.
    // They live as long as the window, so the grids are bound once, here, and need no new source
    // for each run.
    FDetailedRows = new TQuery(nullptr, this);
    FSummaryRows = new TQuery(nullptr, this);
    cxGridDetailed->SetDataSource(new TDataSource(FDetailedRows, this));
    cxGridSummary->SetDataSource(new TDataSource(FSummaryRows, this));
    CreateForm();
    // Tables a window of an earlier run could have left under this suffix go first.
    DropFAssetsReportTables(Db(), TableSuffix());
    cbType->setCurrentIndex(0);
    // Called directly because setCurrentIndex sends no signal when the index is already 0, and the
    // account choice must start hidden for the summary.
    cbTypeChange();
}

// An exception leaving a destructor would end the program, so a failed drop is only logged. Tables
// left behind this way are dropped by the next window that gets the same suffix.
TfrmFAssetsReport::~TfrmFAssetsReport()
{
    try {
        DropFAssetsReportTables(Db(), TableSuffix());
    } catch (const Exception& e) {
        LogProblem(e);
    }
}

QString TfrmFAssetsReport::T(const char* text) const
{
    return Translate(QLatin1String(text));
}

// Cuts the first seven characters off the frame's name for a memory table and keeps the rest, so
// it depends on that prefix keeping its length. The result must stay the same for the window's
// whole life, as building, reading and dropping each ask for it anew.
QString TfrmFAssetsReport::TableSuffix() const
{
    // The frame's serial: two windows never share one.
    return QStringLiteral("_") + MemoryTable(QString()).mid(7);
}

// Index 1 is "Detailed" by the order of addItems in the constructor; the two must change together.
bool TfrmFAssetsReport::Detailed() const
{
    return cbType->currentIndex() == 1;
}

// The summary covers all accounts, so switching to it clears the chosen account as well as hiding
// the box. Going back to "Detailed" then starts with no account chosen.
void TfrmFAssetsReport::cbTypeChange()
{
    const bool detailed = Detailed();
    if (!detailed)
        cbAssetAccount->SetKeyValue(QVariant());
    cbAssetAccount->setVisible(detailed);
    cbAssetAccount->setEnabled(detailed);
    if (QWidget* label = findChild<QWidget*>(QStringLiteral("lblAssetAccount")))
        label->setVisible(detailed);
}

TFAssetsReportQuery TfrmFAssetsReport::Query() const
{
    TFAssetsReportQuery q;
    q.Start = DateToQDate(datFrom->Date());
    q.End = DateToQDate(datTo->Date());
    q.Estonian = Estonian;
    q.EuroDate = EuroDate;
    // Account 0 means all accounts. An empty choice gives the same, since a null key converts to
    // 0.
    q.AccountId = Detailed() ? cbAssetAccount->KeyValue().toInt() : 0;
    return q;
}

// Each refusal tells the user why and stops the run; the one about the changeover date adds the
// earliest allowed start.
bool TfrmFAssetsReport::CheckParameters()
{
    switch (CheckFAssetsReport(Db(), Query())) {
    case TFAssetsReportRefusal::None:
        return true;
    case TFAssetsReportRefusal::BeforeEuro:
        ShowInMessageWindow(T(FAssetsReportText::Earliest) + QLatin1Char(' ') +
                            DateToStr(QDateToDate(EuroDate)));
        return false;
    case TFAssetsReportRefusal::NoRuns:
        ShowInMessageWindow(T(FAssetsReportText::NoRuns));
        return false;
    }
    // Reached only by a refusal the switch doesn't know, which stops the run without a message.
    return false;
}

// A name the layout lacks is passed over, so BuildData can set the same labels for both layouts.
void TfrmFAssetsReport::SetLabel(TppReport& report, const QString& name, const QString& text)
{
    if (TppComponent* c = report.FindComponent(name))
        c->Text = text;
}

// The order matters: the books fill the working tables first, and the lines and accounts are then
// read from them under the same suffix. Both lists are read whichever type is chosen, but only one
// becomes rows.
void TfrmFAssetsReport::BuildData()
{
    const TFAssetsReportQuery q = Query();
    BuildFAssetsReport(Db(), q, TableSuffix());
    Lines = FAssetsReportLines(Db(), TableSuffix());
    Accounts = FAssetsReportAccounts(Db(), TableSuffix());

    const QString account = T("Account"), total = T("total:");
    std::vector<QVariantList> rows;
    // The six leading values must follow the order of the column list given to FillMemoryTable.
    // For account 1810 "Machinery" they include "1810 Machinery" as the account's text and
    // "Account 1810 total:" as the group's label. The trim leaves no stray space when the code or
    // name is empty, and an asset without a purchase date gets empty text.
    if (Detailed()) {
        for (const TFAssetsReportLine& l : Lines)
            rows.push_back(
                QVariantList{l.Name, l.AccountCode, l.AccountName,
                             (l.AccountCode + QLatin1Char(' ') + l.AccountName).trimmed(),
                             account + QLatin1Char(' ') + l.AccountCode + QLatin1Char(' ') + total,
                             l.Purchased.isValid() ? DateToStr(QDateToDate(l.Purchased)) : QString()} +
                AmountValues(l.Amounts));
        FillMemoryTable(*FDetailedRows, QStringLiteral("fasset_rows"),
                        QStringList{QStringLiteral("nimetus TEXT"), QStringLiteral("konto_kood TEXT"),
                                    QStringLiteral("konto_nimetus TEXT"), QStringLiteral("konto_info TEXT"),
                                    QStringLiteral("grouplabel TEXT"), QStringLiteral("soetus_kuup TEXT")} +
                            AmountColumns(),
                        rows);
    } else {
        // The summary needs just the account's text and code before the same ten amounts.
        for (const TFAssetsReportAccount& a : Accounts)
            rows.push_back(QVariantList{a.AccountInfo, a.AccountCode} + AmountValues(a.Amounts));
        FillMemoryTable(*FSummaryRows, QStringLiteral("fasset_sums"),
                        QStringList{QStringLiteral("konto_info TEXT"), QStringLiteral("konto_kood TEXT")} +
                            AmountColumns(),
                        rows);
    }

    TppReport& report = Report();
    // The report object is reused between runs, so the previous layout is cleared before the next
    // is loaded.
    report.ClearLayout();
    const QString pipeline = QStringLiteral("Rows");
    TQuery* data = Detailed() ? FDetailedRows : FSummaryRows;
    // From the second run on the pipeline may already exist; it is then pointed at the data again
    // instead of a second one being added under the same name.
    if (TppDBPipeline* p = report.FindPipeline(pipeline))
        p->SetDataSet(data);
    else
        report.AddPipeline(pipeline, data);
    // Must come before the SetLabel calls below: they look components up by name and would find
    // nothing in a cleared layout.
    LoadLayout(report,
               Detailed() ? QStringLiteral("FAssetsDetailed.json") : QStringLiteral("FAssetsSummary.json"),
               TppEventRegistry{});

    // The texts: the period, the dates under the start's and the end's columns, the footer.
    const QString before = DateToStr(QDateToDate(q.Start.addDays(-1)));
    const QString end = DateToStr(QDateToDate(q.End));
    SetLabel(report, QStringLiteral("lblPeriod"),
             DateToStr(QDateToDate(q.Start)) + QStringLiteral(" - ") + end);
    // Shows the chosen account's text, or "all accounts" when the query carries account 0, as it
    // does for the summary.
    SetLabel(report, QStringLiteral("lblAccountValue"),
             q.AccountId > 0 ? cbAssetAccount->Text() : T("all accounts"));
    SetLabel(report, QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(report, QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
    TDBGrid* grid = Detailed() ? cxGridDetailed : cxGridSummary;
    // The grid outlives the run, so without this each run would add its columns to the earlier
    // ones.
    grid->ClearColumns();
    grid->AddColumn(QStringLiteral("colName"),
                    Detailed() ? QStringLiteral("nimetus") : QStringLiteral("konto_info"),
                    Detailed() ? T("Description") : T("Account"));
    // The bound is the number of entries in AmountCaptions and must change with it. The field name
    // also forms the names of the grid column and the layout's date label, "col" and "lblDate"
    // plus the field.
    for (int k = 0; k < 10; ++k) {
        const QString field = QLatin1String(FAssetsReportAmountColumns()[k]);
        const TFAssetsAmountCaption& c = AmountCaptions[k];
        // Opening figures stand at the close of the day before the period. For 1 January to 31
        // December, the 'S' columns carry 31 December of the previous year, the 'E' columns 31
        // December of this one, and the movements between no date, which also blanks their label.
        const QString date = c.When == 'S' ? before : c.When == 'E' ? end : QString();
        SetLabel(report, QStringLiteral("lblDate") + field, date);
        TGridColumn* column =
            grid->AddColumn(QStringLiteral("col") + field, field,
                            date.isEmpty() ? T(c.Caption) : T(c.Caption) + QLatin1Char(' ') + date);
        column->SetDisplayFormat(QStringLiteral("0.00"));
    }
    // Only the detailed rows have these fields; the summary's table has no acquisition date or
    // account name.
    if (Detailed()) {
        grid->AddColumn(QStringLiteral("colAcquired"), QStringLiteral("soetus_kuup"), T("Acquisition Date"));
        grid->AddColumn(QStringLiteral("colAccountCode"), QStringLiteral("konto_kood"), T("Account Code"));
        grid->AddColumn(QStringLiteral("colAccountName"), QStringLiteral("konto_nimetus"), T("Account Name"));
    }
}

TppReport& TfrmFAssetsReport::Report()
{
    return Detailed() ? *DetailedReport : *SummaryReport;
}

QWidget* TfrmFAssetsReport::Grid()
{
    return Detailed() ? cxGridDetailed : cxGridSummary;
}

// Readers go before what they read: the layouts are cleared and the queries closed, then the frame
// drops its memory tables, and last the books' working tables go. Both types are handled, since
// the user may have run each in turn.
void TfrmFAssetsReport::DropMemoryTables()
{
    for (TppReport* r : {DetailedReport.get(), SummaryReport.get()})
        if (r)
            r->ClearLayout();
    FDetailedRows->Close();
    FSummaryRows->Close();
    TfrmReportWindow::DropMemoryTables();
    DropFAssetsReportTables(Db(), TableSuffix());
}

// The lambda runs when the window is opened, not at registration, so Data and its database need to
// exist only by then. The main window becomes the new window's owner.
void RegisterFAssetsReportWindow()
{
    RegisterWindowFactory(QStringLiteral("frmFAssetsReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmFAssetsReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
