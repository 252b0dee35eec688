/*
 * Runs a financial statement for the window's choices and turns it into memory tables that feed a
 * printed layout and two spreadsheet grids. BuildData asks the derived window for a request,
 * computes the statement, fills the tables, then loads the layout and sets its labels. Request and
 * Statement stay behind as the state of the last run, and a later click on a printed account reads
 * its entries with that same Request. Derived windows supply the request, layout file, header,
 * title labels and grid captions, so the order of the steps in BuildData is what their overrides
 * can rely on.
 */
#include "reports/statements/fStatementWindow.h"
#include "reports/fReportWindows.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "reports/statements/uLedgerReports.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

namespace {

// Column order must match the rows pushed in BuildData. Each amount is held twice: SUMMA1 and
// SUMMA2 as numbers for the grid, S1TEXT and S2TEXT as text already formatted.
const QStringList SummaryColumns = {
    QStringLiteral("ID INTEGER"),     QStringLiteral("NR TEXT"),       QStringLiteral("DESCRIPTION TEXT"),
    QStringLiteral("TYPEID INTEGER"), QStringLiteral("STYLE INTEGER"), QStringLiteral("SUMMA1 REAL"),
    QStringLiteral("SUMMA2 REAL"),    QStringLiteral("S1TEXT TEXT"),   QStringLiteral("S2TEXT TEXT")};
// Shared by the printed accounts and the spreadsheet accounts, so rows from ExtraSheetAccounts
// must follow this order too.
const QStringList AccountColumns = {
    QStringLiteral("REPORTDESCID INTEGER"), QStringLiteral("ACCOUNTID INTEGER"),
    QStringLiteral("ACCOUNTCODE TEXT"),     QStringLiteral("ACCOUNTNAME TEXT"),
    QStringLiteral("TYPEID INTEGER"),       QStringLiteral("SUMMA1 REAL"),
    QStringLiteral("SUMMA2 REAL"),          QStringLiteral("DESCRIPTION TEXT"),
    QStringLiteral("S1TEXT TEXT"),          QStringLiteral("S2TEXT TEXT")};
// ACCOUNTID comes first because it ties an entry to its account in the Details pipeline;
// OpenEntries pushes its values in this order.
const QStringList EntryColumns = {
    QStringLiteral("ACCOUNTID INTEGER"), QStringLiteral("ID INTEGER"),  QStringLiteral("BATCHDATE TEXT"),
    QStringLiteral("MEMO TEXT"),         QStringLiteral("BATCH TEXT"),  QStringLiteral("SUMMA1 REAL"),
    QStringLiteral("SUMMA2 REAL"),       QStringLiteral("S1TEXT TEXT"), QStringLiteral("S2TEXT TEXT")};

// A missing amount becomes a null cell instead of 0, so a line without a figure can be told from a
// line whose sum is zero.
QVariant StatementAmount(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant();
}

} // namespace

// Builds the parameter rows, the hidden grids and an empty report object. Data sources, grid
// columns and pipelines wait for the first BuildData, because the tables they need do not exist
// yet.
TfrmStatementWindow::TfrmStatementWindow(QWidget* owner, const QString& windowName, TDatabase& db,
                                         TReportHost host, int reportId)
    : TfrmReportWindow(owner, ReportsRow(windowName), db, std::move(host)), FReportId(reportId)
{
    edtRounding = new QComboBox(Params->parentWidget());
    edtRounding->setObjectName(QStringLiteral("edtRounding"));
    edtRounding->addItems(
        {Translate(QStringLiteral("No rounding")), Translate(QStringLiteral("Without digits"))});
    AddParamRow(QStringLiteral("lblRounding"), QStringLiteral("Rounding:"), edtRounding);
    // The choice is kept as its index, not its translated text, so it survives a change of
    // language. Empty text leaves the box alone, and other numbers are clamped: "5" selects 1 and
    // "-2" selects 0.
    Keep(
        QStringLiteral("f2.Text"), [this] { return QString::number(edtRounding->currentIndex()); },
        [this](const QString& v) {
            if (!v.isEmpty())
                edtRounding->setCurrentIndex(std::clamp(v.toInt(), 0, 1));
        });
    edtCurrencies = AddBaseCurrencyLookup();
    chkDetails = new QCheckBox(Translate(QStringLiteral("Detailed Report")), Params->parentWidget());
    chkDetails->setObjectName(QStringLiteral("chkDetails"));
    AddParamRow(QStringLiteral("lblDetails"), QString(), chkDetails);
    Keep(
        QStringLiteral("chkDetails.Checked"),
        [this] { return chkDetails->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); },
        [this](const QString& v) { chkDetails->setChecked(v == QLatin1String("1")); });
    lblSettings = new QLabel(
        QStringLiteral("<a href=\"settings\">%1</a>").arg(Translate(QStringLiteral("Report settings"))),
        Params->parentWidget());
    lblSettings->setObjectName(QStringLiteral("lblSettings"));
    // The link works only when the window's parent is the main window; with another parent the
    // cast gives null and the click does nothing.
    connect(lblSettings, &QLabel::linkActivated, this, [this] {
        if (auto* main = dynamic_cast<TfrmMain*>(parentWidget()))
            main->RunCommand(SettingsCommand());
    });
    AddParamRow(QStringLiteral("lblSettingsRow"), QString(), lblSettings);
    cxGrid1 = new TDBGrid(this, QStringLiteral("cxGrid1"));
    cxGrid1->hide();
    cxGrid2 = new TDBGrid(this, QStringLiteral("cxGrid2"));
    cxGrid2->hide();
    Layout = std::make_unique<TppReport>(QStringLiteral("rep"));
}

TfrmStatementWindow::~TfrmStatementWindow() = default;

// The base currency is looked up for the start date of the period, so datFrom must already hold
// its date here.
void TfrmStatementWindow::FirstOpenDefaults()
{
    edtRounding->setCurrentIndex(0);
    chkDetails->setChecked(false);
    edtCurrencies->SetKeyValue(LedgerBaseCurrencyId(Db(), Rules, datFrom->Date()));
}

// Escape returns before the inherited handling and leaves handled as it was; other keys go on to
// the frame.
void TfrmStatementWindow::FormKeyDown(QKeyEvent* key, bool& handled)
{
    // Enter walks each window's own order (EnterWalkOrder); Escape does nothing here.
    if (key->key() == Qt::Key_Escape)
        return;
    TfrmReportWindow::FormKeyDown(key, handled);
}

// Filling an empty choice writes it into the lookup as well. The printed currency label then shows
// the currency used, and later calls return that choice whatever date they pass.
int TfrmStatementWindow::CurrencyFor(TDateTime date)
{
    if (edtCurrencies->KeyValue().isNull())
        edtCurrencies->SetKeyValue(LedgerBaseCurrencyId(Db(), Rules, date));
    return edtCurrencies->KeyValue().toInt();
}

// Formats the amounts of the statement's own lines. Rounding index 1 gives whole units, with a
// separate pattern for negatives; account and entry amounts go straight to ReportAmountText and do
// not follow the rounding choice.
QString TfrmStatementWindow::AmountText(const std::optional<double>& value) const
{
    if (!value)
        return {};
    return edtRounding->currentIndex() == 1 ? FormatFloat(QStringLiteral("# ### ##0;-# ### ##0"), *value)
                                            : ReportAmountText(*value);
}

// The order matters: figures first, then tables, then grids and pipelines bound to them, then the
// layout, and last the labels, which can be found only once the layout is loaded.
void TfrmStatementWindow::BuildData()
{
    Request = MakeRequest();
    Statement = ComputeFinancialStatement(Db(), Rules, Request);
    // A failed computation stops here, before the tables, grids and layout of an earlier run are
    // touched.
    if (!Statement.Ok) {
        ShowInMessageWindow(Translate(QStringLiteral("Error found in the balance sheet form")));
        Abort();
    }
    const bool comparison = Statement.Comparison;
    // Without a comparison the first sum's text is left empty, while the second sum carries the
    // single period's figure.
    std::vector<QVariantList> rows;
    for (const TStatementSummaryRow& r : Statement.Summary)
        rows.push_back({r.Id, r.Nr, r.Description, r.TypeId, r.Style, StatementAmount(r.Summa1),
                        StatementAmount(r.Summa2), comparison ? AmountText(r.Summa1) : QString(),
                        AmountText(r.Summa2)});
    // The queries are created on the first run and refilled afterwards, so the data sources and
    // pipelines bound to them further down stay valid.
    if (!tblSummary) {
        tblSummary = new TQuery(nullptr, this);
        tblAccounts = new TQuery(nullptr, this);
        tblDetails = new TQuery(nullptr, this);
        tblExcelAccounts = new TQuery(nullptr, this);
    }
    FillMemoryTable(*tblSummary, QStringLiteral("stSummary"), SummaryColumns, rows);
    // Entries belong to the previous request, so both the list and the set of opened accounts are
    // emptied. Keeping the set alone would make OpenEntries skip accounts whose entries are gone;
    // keeping the list alone would add them twice. Filling the table with no rows still gives the
    // Details pipeline its columns.
    FEntries.clear();
    FOpened.clear();
    FillMemoryTable(*tblDetails, QStringLiteral("stDetails"), EntryColumns, FEntries);
    FillAccounts(ExtraSheetAccounts());

    // Columns are added just once, since a second run would otherwise repeat them.
    if (!cxGrid1->DataSource()) {
        cxGrid1->SetDataSource(new TDataSource(tblSummary, this));
        cxGrid1->AddColumn(QStringLiteral("colDescription"), QStringLiteral("DESCRIPTION"),
                           Translate(QStringLiteral("Description")));
        cxGrid1->AddColumn(QStringLiteral("colSumma1"), QStringLiteral("SUMMA1"),
                           Translate(QStringLiteral("Sum I")));
        cxGrid1->AddColumn(QStringLiteral("colSumma2"), QStringLiteral("SUMMA2"),
                           Translate(QStringLiteral("Sum")));
        cxGrid2->SetDataSource(new TDataSource(tblExcelAccounts, this));
        cxGrid2->AddColumn(QStringLiteral("colCode"), QStringLiteral("ACCOUNTCODE"),
                           Translate(QStringLiteral("Account Code")));
        cxGrid2->AddColumn(QStringLiteral("colName"), QStringLiteral("ACCOUNTNAME"),
                           Translate(QStringLiteral("Account Name")));
        cxGrid2->AddColumn(QStringLiteral("colASumma1"), QStringLiteral("SUMMA1"),
                           Translate(QStringLiteral("Sum I")));
        cxGrid2->AddColumn(QStringLiteral("colASumma2"), QStringLiteral("SUMMA2"),
                           Translate(QStringLiteral("Sum")));
        cxGrid2->AddColumn(QStringLiteral("colADescription"), QStringLiteral("DESCRIPTION"),
                           Translate(QStringLiteral("Description")));
    }
    // Visibility and captions are set on every run because the comparison may be switched on or
    // off between runs of the same window.
    cxGrid1->ColumnByName(QStringLiteral("colSumma1"))->SetVisible(comparison);
    cxGrid1->ColumnByName(QStringLiteral("colSumma2"))
        ->SetCaption(Translate(comparison ? QStringLiteral("Sum II") : QStringLiteral("Sum")));
    cxGrid2->ColumnByName(QStringLiteral("colASumma1"))->SetVisible(comparison);
    SheetCaptions(comparison);

    Layout->ClearLayout();
    if (!Layout->FindPipeline(QStringLiteral("Summary"))) {
        Layout->AddPipeline(QStringLiteral("Summary"), tblSummary);
        TppDBPipeline* accounts = Layout->AddPipeline(QStringLiteral("Accounts"), tblAccounts);
        accounts->MasterPipeline = Layout->FindPipeline(QStringLiteral("Summary"));
        accounts->MasterFields = QStringLiteral("ID");
        accounts->DetailFields = QStringLiteral("REPORTDESCID");
        TppDBPipeline* details = Layout->AddPipeline(QStringLiteral("Details"), tblDetails);
        details->MasterPipeline = accounts;
        details->MasterFields = QStringLiteral("ACCOUNTID");
        details->DetailFields = QStringLiteral("ACCOUNTID");
    }
    // The layout refers to the handler by name, so it must be registered before LoadLayout. It
    // reads the current row of tblSummary.
    TppEventRegistry handlers;
    handlers.Notify[QStringLiteral("StatementRowBeforePrint")] = [this](TppObject*) {
        // Headings print without a separator and only account lines open their accounts.
        const int type = tblSummary->FieldByName(QStringLiteral("TYPEID"))->AsInteger();
        const int style = tblSummary->FieldByName(QStringLiteral("STYLE"))->AsInteger();
        // The separator is also left out of PDF output, whatever the type of the line.
        if (TppComponent* line = Layout->FindComponent(QStringLiteral("linSeparator")))
            line->Visible = type != ltEmpty && Layout->DeviceType != ppDevice::PDF;
        if (TppComponent* d = Layout->FindComponent(QStringLiteral("txtDescription")))
            d->DrillDown = type == ltAccounts;
        // Style 1 is italic, 2 bold and 3 both. The flags are assigned for every row, not just
        // switched on, because the same components print all rows and would carry the last row's
        // font over.
        for (const char* name : {"txtDescription", "txtSumma1", "txtSumma2"})
            if (TppComponent* c = Layout->FindComponent(QLatin1String(name))) {
                c->Font.Italic = style == 1 || style == 3;
                c->Font.Bold = style == 2 || style == 3;
            }
    };
    LoadLayout(*Layout, LayoutFile(), handlers);
    // The subreport comes from the loaded layout, so its expansion can be set only after
    // LoadLayout.
    if (TppComponent* sub = Layout->FindComponent(QStringLiteral("subAccounts")); sub && sub->SubReport())
        sub->SubReport()->ExpandAll = chkDetails->isChecked();
    // Only opening an account's entries needs a read, as the account rows are already in memory.
    // The clicked record number is used to move tblAccounts to that row and take the account from
    // it.
    Layout->OnDrillDown = [this](const TppDrillDownInfo& info) {
        if (info.SubReport != QLatin1String("subEntries"))
            return;
        tblAccounts->SetRecNo(info.RecNo);
        OpenEntries(tblAccounts->FieldByName(QStringLiteral("ACCOUNTID"))->AsInteger());
    };
    SetLabel(QStringLiteral("lblTitle"), Header(comparison));
    SetLabel(QStringLiteral("lblCurrencyValue"), edtCurrencies->Text());
    // These components belong to the first of two periods and would print as empty columns for a
    // single one.
    for (const char* name : {"txtSumma1", "txtASumma1", "txtESumma1", "lblDate1"})
        if (TppComponent* c = Layout->FindComponent(QLatin1String(name)))
            c->Visible = comparison;
    SetTitleLabels();
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
}

// Fills the printed accounts first and appends the extra rows afterwards, so the extras reach the
// spreadsheet table but not the printed report. Without a comparison the first sum is null and its
// text empty.
void TfrmStatementWindow::FillAccounts(const std::vector<QVariantList>& extra)
{
    std::vector<QVariantList> rows;
    const bool comparison = Statement.Comparison;
    for (const TStatementAccountRow& a : Statement.Accounts)
        rows.push_back({a.LineId, a.AccountId, a.Code, a.Name, a.TypeId,
                        comparison ? QVariant(a.Summa1) : QVariant(), a.Summa2, a.Description,
                        comparison ? ReportAmountText(a.Summa1) : QString(), ReportAmountText(a.Summa2)});
    FillMemoryTable(*tblAccounts, QStringLiteral("stAccounts"), AccountColumns, rows);
    // The spreadsheet's accounts also hold the window's extra rows (the balance sheet's profit).
    for (const QVariantList& r : extra)
        rows.push_back(r);
    FillMemoryTable(*tblExcelAccounts, QStringLiteral("stExcelAccounts"), AccountColumns, rows);
}

// Reads an account's entries at most once per run. The insert into FOpened reports whether the
// account is new: a first click on account 12 reads its entries, a second one returns at once.
// BuildData empties the set for the next run.
void TfrmStatementWindow::OpenEntries(int accountId)
{
    if (!FOpened.insert(accountId).second)
        return;
    for (const TStatementEntry& e : ReadStatementEntries(Db(), Rules, Request, accountId))
        FEntries.push_back({accountId, e.Id, DateToStr(e.Date), e.Memo,
                            e.BatchCode + QStringLiteral(" - ") + QString::number(e.BatchNr),
                            StatementAmount(e.Summa1), StatementAmount(e.Summa2),
                            e.Summa1 ? ReportAmountText(*e.Summa1) : QString(),
                            e.Summa2 ? ReportAmountText(*e.Summa2) : QString()});
    // The details table is rebuilt from all entries gathered so far, so accounts opened earlier
    // stay listed. The position in tblAccounts is saved and put back around the refill, so the row
    // that was current stays current.
    const int recNo = tblAccounts->RecNo();
    FillMemoryTable(*tblDetails, QStringLiteral("stDetails"), EntryColumns, FEntries);
    tblAccounts->SetRecNo(recNo);
}

// Chooses what goes to the spreadsheet: accounts for a detailed report, otherwise the statement's
// lines.
QWidget* TfrmStatementWindow::Grid()
{
    return chkDetails->isChecked() ? cxGrid2 : cxGrid1;
}

// A component the layout does not have is skipped, so one set of labels can serve layouts that
// differ.
void TfrmStatementWindow::SetLabel(const QString& name, const QString& text)
{
    if (TppComponent* c = Layout->FindComponent(name))
        c->Text = text;
}

// Ignores names the layout lacks, as SetLabel does.
void TfrmStatementWindow::ShowLabel(const QString& name, bool visible)
{
    if (TppComponent* c = Layout->FindComponent(name))
        c->Visible = visible;
}
