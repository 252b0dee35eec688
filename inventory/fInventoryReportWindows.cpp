/*
 * Runs the three stock report windows on one base that holds the layout, the hidden export grid
 * and the memory tables. In a run, BuildData asks the books routine for its figures, turns them
 * into rows in the order of a column list and hands them to FillRows, which fills the table and
 * loads the layout. Titles, totals and footer follow, since SetLabel looks for its components in
 * the loaded layout. A row carries its quantities and amounts twice, as numbers for the grid's
 * columns and as formatted texts. The tables stay and are refilled by the next run.
 */
#include "inventory/fInventoryReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "reports/partners/fDebtReportCommon.h"
#include "reports/partners/uOpenItems.h"

#include <QApplication>
#include <QGridLayout>

namespace inventory_report_windows {

// Three decimals, with the thousands set apart by spaces. The part after the semicolon serves
// negative quantities and writes its minus sign itself.
const QString QuantityFormat = QStringLiteral("# ### ##0.000;-# ### ##0.000");

// All three windows format quantities here, so that rows, account footers and totals read alike.
QString QuantityText(double value)
{
    return FormatFloat(QuantityFormat, value);
}

// The item list's columns, shared by both stock lists.
const QStringList StockColumns = {
    QStringLiteral("KONTOKOOD TEXT"), QStringLiteral("KONTONIMI TEXT"), QStringLiteral("CODE TEXT"),
    QStringLiteral("NAME TEXT"), QStringLiteral("MEETOD TEXT"), QStringLiteral("LAOSEIS REAL"),
    QStringLiteral("UNIT TEXT"), QStringLiteral("HIND REAL"), QStringLiteral("LAOSEISRAHAS REAL"),
    QStringLiteral("LAOSEISTEXT TEXT"), QStringLiteral("HINDTEXT TEXT"), QStringLiteral("RAHATEXT TEXT"),
    // The account footer's texts (the same on every row of the account).
    QStringLiteral("AITEMS TEXT"), QStringLiteral("ATOTALLABEL TEXT"), QStringLiteral("AQUANTITY TEXT"),
    QStringLiteral("AUNIT TEXT"), QStringLiteral("APRICE TEXT"), QStringLiteral("AVALUE TEXT")};

// The values must stand in the order of StockColumns: twelve of the item's own, then the footer's
// six, eighteen in all. A column added to the list needs its value at the same place here, or,
// when it belongs to the account footer, in each caller's footer.
QVariantList StockRow(const TStockOnDate& s, const QString& method, const QVariantList& footer)
{
    return QVariantList{s.AccountCode,
                        s.AccountName,
                        s.Code,
                        s.Name,
                        method,
                        s.Quantity,
                        s.Unit,
                        s.Price(),
                        s.Value,
                        QuantityText(s.Quantity),
                        ReportAmountText(s.Price()),
                        ReportAmountText(s.Value)} +
           footer;
}

// The report frame's rows of the stock reports.
const TReportWindowInfo StockReportRows[] = {
    {"TrepInventoryState", "Inventory List", "InventoryListReport", "61", 0, "GENERAL-DATE", "forms3.ini", "",
     "P PDF EXCEL"},
    {"TrepInventoryStateCheck", "Inventory Monitoring Report", "InventoryMonitoringReport", "62", 0,
     "GENERAL-DATE", "forms3.ini", "", "P PDF EXCEL"},
    {"TrepInventoryInOutDetails", "Item Costing Report", "ItemCostingReport", "60", 1, "GENERAL-PERIOD",
     "forms3.ini", "", "P PDF EXCEL"},
};

} // namespace inventory_report_windows

using namespace inventory_report_windows;

// ---- The base -------------------------------------------------------------------------------------

TrepInventoryReport::TrepInventoryReport(QWidget* owner, const QString& windowName, TDatabase& db,
                                         TReportHost host, const QString& layoutName)
    : TfrmReportWindow(owner, ReportWindowRow(StockReportRows, windowName), db, std::move(host)),
      FLayoutName(layoutName)
{
    // Only the report object is made here; its layout file is read in FillRows, anew on each run.
    Layout = std::make_unique<TppReport>(layoutName);
    cxGrid = new TDBGrid(this, QStringLiteral("cxGrid"));
    cxGrid->hide();
}

// Defined here because the header only forward-declares TppReport, and the unique_ptr needs the
// complete type to delete it.
TrepInventoryReport::~TrepInventoryReport() = default;

QWidget* TrepInventoryReport::Grid()
{
    return cxGrid;
}

// isHidden tells of a hide that was asked for, so the test works while the window is not yet on
// screen, when isVisible would be false for both dates.
void TrepInventoryReport::FormCreate()
{
    TfrmReportWindow::FormCreate();
    // The stock lists' one date is the period's end.
    if (datFrom->isHidden())
        QuickPeriod->DateEdit = QuickPeriod->ToEdit;
}

// Looks at the end date alone, as the two stock lists have no other. The item costing replaces
// this check with one for a whole period.
bool TrepInventoryReport::CheckParameters()
{
    return CheckReportDateAgainstArchive(*this, datTo->Date());
}

// A look-up without a choice holds a null value, and toInt makes that 0, which stands for no
// group. The account fields of the query keep their defaults; the monitoring window sets them on
// the copy it gets back.
TStockOnDateQuery TrepInventoryReport::StockQuery(TDBLookupBox* group) const
{
    TStockOnDateQuery q;
    q.Date = datTo->Date();
    q.Estonian = Estonian();
    q.EuroDate = Rules.EuroDate;
    q.GroupId = group->KeyValue().toInt();
    q.OnStatement = Rules.OnStatement;
    return q;
}

// Uses the same test as the query, a key above 0, so the title names a group exactly when
// StockQuery was given one. Without one, caption and value are both hidden, and no lone "Group:"
// is left in the title.
void TrepInventoryReport::SetGroupTitle(TDBLookupBox* group)
{
    const bool chosen = group->KeyValue().toInt() > 0;
    SetLabel(QStringLiteral("lblGroup"), Translate(QStringLiteral("Group:")), chosen);
    SetLabel(QStringLiteral("lblGroupValue"), chosen ? group->Text() : QString(), chosen);
}

// Ignores case, so "ee" counts as well as "EE".
bool TrepInventoryReport::Estonian() const
{
    return Rules.Country.compare(QLatin1String("EE"), Qt::CaseInsensitive) == 0;
}

// The queries are made on the first run with the window as their owner and then reused, so the
// pipeline and the grid's data source go on pointing to live objects. Each row must have as many
// values as columns names, in the same order.
void TrepInventoryReport::FillRows(const QString& layoutFile, const QStringList& columns,
                                   const std::vector<QVariantList>& rows,
                                   const std::vector<QVariantList>* exportRows)
{
    if (!queRows)
        queRows = new TQuery(nullptr, this);
    // The table bears the layout name passed to the constructor, which differs for each of the
    // three windows, so they do not fill one another's rows.
    FillMemoryTable(*queRows, FLayoutName, columns, rows);
    TQuery* exported = queRows;
    if (exportRows) {
        if (!queExport)
            queExport = new TQuery(nullptr, this);
        // The suffix keeps the grid's rows in a table of their own, as
        // repInventoryInOutDetailsExport beside repInventoryInOutDetails, so that an extra row for
        // the spreadsheet does not get into the printout.
        FillMemoryTable(*queExport, FLayoutName + QStringLiteral("Export"), columns, *exportRows);
        exported = queExport;
    }
    // The old layout goes first, then the pipeline is looked up by name and added only if it is
    // missing, and the new layout is loaded last, when "Rows" is there for its fields. The look-up
    // keeps a second run from adding the pipeline twice.
    Layout->ClearLayout();
    if (!Layout->FindPipeline(QStringLiteral("Rows")))
        Layout->AddPipeline(QStringLiteral("Rows"), queRows);
    // The registry is empty, so this window gives the layout no event handlers; what changes from
    // run to run comes in through the rows and SetLabel.
    LoadLayout(*Layout, layoutFile, TppEventRegistry{});
    // The source is set once and stays, so the first run decides which query the grid shows. A
    // window must therefore pass exportRows on every run or on none, as the three here do.
    if (!cxGrid->DataSource())
        cxGrid->SetDataSource(new TDataSource(exported, this));
}

// A name that the layout does not have is passed over, so a layout may leave a label out.
// Visibility is set on every call, not only when hiding, so text and state always match the latest
// run.
void TrepInventoryReport::SetLabel(const QString& name, const QString& text, bool visible)
{
    if (TppComponent* c = Layout->FindComponent(name)) {
        c->Text = text;
        c->Visible = visible;
    }
}

// Without the data module the company stays blank and the report still gets its print time.
void TrepInventoryReport::SetFooter()
{
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
}

// The fields are the names in the column list without their type, as CODE from "CODE TEXT". An
// empty caption is not sent to the translation and leaves the heading blank, as for UNIT.
void TrepInventoryReport::ExportColumns(const std::vector<std::pair<const char*, const char*>>& columns,
                                        const QStringList& sums)
{
    // Each run calls this again, so the columns are cleared first; otherwise a second run would
    // add them a second time.
    cxGrid->ClearColumns();
    for (const auto& [field, caption] : columns)
        cxGrid->AddColumn(QStringLiteral("col") + QLatin1String(field), QLatin1String(field),
                          *caption ? Translate(QLatin1String(caption)) : QString());
    for (const QString& field : sums)
        cxGrid->AddSummary({TSummaryKind::skSum, field, {}, QStringLiteral("0.00")});
}

// Enter is tried first, then the Tab of one field, and the base gets what is left. A key dealt
// with here is marked as handled and does not reach the base.
void TrepInventoryReport::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (EnterWalk(key, EnterOrder)) {
        handled = true;
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    // The focus may sit in a child widget of the look-up, hence the test for an ancestor. Only the
    // bare Tab is taken; with a modifier, such as Shift for going back, the key is left to the
    // base.
    if (TabToStart && key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && focus &&
        (focus == TabToStart || TabToStart->isAncestorOf(focus))) {
        handled = true;
        btnOK->setFocus();
        return;
    }
    TfrmReportWindow::FormKeyDown(key, handled);
}

// ---- The inventory list ---------------------------------------------------------------------------

TrepInventoryState::TrepInventoryState(QWidget* owner, TDatabase& db, TReportHost host)
    : TrepInventoryReport(owner, QStringLiteral("repInventoryState"), db, std::move(host),
                          QStringLiteral("repInvState"))
{
    UseSingleReportDate(*this);
    edtGroup =
        AddLookup(QStringLiteral("edtGroup"), QStringLiteral("lblGroup"), QStringLiteral("Item Group:"),
                  QStringLiteral("select ID, CODE, INFO as NAME from GROUPS where TYPEID = 3 order by CODE"),
                  QStringLiteral("f1"));
    EnterOrder = {datFrom, datTo, edtGroup, btnOK};
    // Called at the end of each derived constructor, when the look-ups and the Enter order are
    // set. From the base's constructor a virtual call would not yet reach this class's overrides.
    CreateForm();
}

void TrepInventoryState::FirstOpenDefaults()
{
    edtGroup->SetKeyValue(QVariant());
}

// Keeps the fetched rows and their totals as members for the last run. The totals are started
// afresh, since Add would otherwise go on from the run before.
void TrepInventoryState::BuildData()
{
    Rows = StockListOnDate(Db(), StockQuery(edtGroup));
    Totals = {};
    const QString fifo = Translate(QStringLiteral("FIFO")), average = Translate(QStringLiteral("Average"));
    std::vector<QVariantList> rows;
    for (const TStockOnDate& s : Rows) {
        Totals.Add(s);
        // Method 1 is shown as FIFO and any other as Average. This list has no account footer, but
        // the six empty texts are needed to fill the row up to the length of StockColumns.
        rows.push_back(StockRow(s, s.MethodId == 1 ? fifo : average,
                                {QString(), QString(), QString(), QString(), QString(), QString()}));
    }
    FillRows(QStringLiteral("InventoryState.json"), StockColumns, rows);
    ExportColumns({{"CODE", "Item Code"},
                   {"NAME", "Name"},
                   {"MEETOD", "Costing Method"},
                   {"LAOSEIS", "Qty In Hand"},
                   {"UNIT", ""},
                   {"HIND", "Average Price"},
                   {"LAOSEISRAHAS", "Inventory Value"}},
                  {QStringLiteral("LAOSEISRAHAS")});
    SetLabel(QStringLiteral("lblDateValue"), datTo->Text());
    SetGroupTitle(edtGroup);
    SetLabel(QStringLiteral("lblCount"),
             Translate(QStringLiteral("Item count:")) + QLatin1Char(' ') + QString::number(Totals.Count));
    SetLabel(QStringLiteral("lblTotalValue"), ReportAmountText(Totals.Value));
    // Quantity, unit and average price appear only when the listed items share a unit, for 5 kg
    // and 3 pieces do not make 8 of anything. Count is tested too, so an empty list shows none of
    // them. The total value is money and is shown either way.
    const bool one = Totals.Count > 0 && Totals.OneUnit;
    SetLabel(QStringLiteral("lblTotalQuantity"), one ? QuantityText(Totals.Quantity) : QString(), one);
    SetLabel(QStringLiteral("lblTotalUnit"), one ? Totals.Unit : QString(), one);
    SetLabel(QStringLiteral("lblTotalPrice"), one ? ReportAmountText(Totals.Price()) : QString(), one);
    SetFooter();
}

// ---- The inventory monitoring ---------------------------------------------------------------------

TrepInventoryStateCheck::TrepInventoryStateCheck(QWidget* owner, TDatabase& db, TReportHost host)
    : TrepInventoryReport(owner, QStringLiteral("repInventoryStateCheck"), db, std::move(host),
                          QStringLiteral("repInvStateCheck"))
{
    UseSingleReportDate(*this);
    edtAccount =
        AddLookup(QStringLiteral("edtAccount"), QStringLiteral("lblAccount"), QStringLiteral("Account:"),
                  QStringLiteral("select ID, CODE, NAME from ACCOUNTS order by CODE"), QStringLiteral("f1"));
    edtGroup =
        AddLookup(QStringLiteral("edtGroup"), QStringLiteral("lblGroup"), QStringLiteral("Item Group:"),
                  QStringLiteral("select ID, CODE, INFO as NAME from GROUPS where TYPEID = 3 order by CODE"),
                  QStringLiteral("f2"));
    EnterOrder = {datFrom, datTo, edtAccount, edtGroup, btnOK};
    CreateForm();
}

void TrepInventoryStateCheck::FirstOpenDefaults()
{
    edtAccount->SetKeyValue(QVariant());
    edtGroup->SetKeyValue(QVariant());
}

// Narrows the stock query to the chosen account, groups the result by account and lays it out flat
// again, one row per item with its account's totals repeated on it.
void TrepInventoryStateCheck::BuildData()
{
    TStockOnDateQuery q = StockQuery(edtGroup);
    q.ByAccount = true;
    QString summaryCode;
    // A summary account is queried by its code as a prefix, an ordinary one by its ID. With ID 7,
    // code "15" and ISPARENT 1, AccountPrefix becomes "15" and AccountId keeps its default; with
    // ISPARENT 0, AccountId becomes 7 and the prefix stays empty. An ID without a row in ACCOUNTS
    // is treated as an ordinary account.
    if (const int account = edtAccount->KeyValue().toInt(); account > 0) {
        const auto found =
            Db().ExecuteRows(QStringLiteral("select CODE, ISPARENT from ACCOUNTS where ID = ?"), {account});
        if (!found.empty() && found[0][1].toInt() != 0)
            summaryCode = found[0][0].toString().trimmed();
        else
            q.AccountId = account;
        q.AccountPrefix = summaryCode;
    }
    Groups = StockAccountGroups(StockListOnDate(Db(), q));

    const QString fifo = Translate(QStringLiteral("FIFO")), average = Translate(QStringLiteral("Average"));
    std::vector<QVariantList> rows;
    TStockTotals all;
    for (const TStockAccountGroup& g : Groups) {
        const TStockTotals& t = g.Totals;
        const bool one = t.OneUnit;
        // Built once per account and appended to each of its rows, in the order of the six columns
        // from AITEMS to AVALUE. Count and value are always filled; the four texts between them
        // are empty when the account's items differ in unit.
        const QVariantList footer = {Translate(QStringLiteral("Items:")) + QLatin1Char(' ') +
                                         QString::number(t.Count),
                                     one ? Translate(QStringLiteral("Account Total:")) : QString(),
                                     one ? QuantityText(t.Quantity) : QString(),
                                     one ? t.Unit : QString(),
                                     one ? ReportAmountText(t.Price()) : QString(),
                                     ReportAmountText(t.Value)};
        // The grand total is added up from the items and not from the account totals, so that it
        // can judge the units across accounts.
        for (const TStockOnDate& s : g.Rows) {
            all.Add(s);
            rows.push_back(StockRow(s, s.MethodId == 1 ? fifo : average, footer));
        }
    }
    FillRows(QStringLiteral("InventoryStateCheck.json"), StockColumns, rows);
    ExportColumns({{"KONTOKOOD", "Account:"},
                   {"KONTONIMI", ""},
                   {"CODE", "Item Code"},
                   {"NAME", "Name"},
                   {"MEETOD", "Costing Method"},
                   {"LAOSEIS", "Qty In Hand"},
                   {"UNIT", ""},
                   {"HIND", "Average Price"},
                   {"LAOSEISRAHAS", "Inventory Value"}},
                  {QStringLiteral("LAOSEISRAHAS")});
    SetLabel(QStringLiteral("lblDateValue"), datTo->Text());
    // The code was kept only for a summary account, so an ordinary account leaves both title
    // labels hidden.
    const bool summary = !summaryCode.isEmpty();
    SetLabel(QStringLiteral("lblSummaryAccount"), Translate(QStringLiteral("Summary Account:")), summary);
    SetLabel(QStringLiteral("lblSummaryAccountValue"), summaryCode, summary);
    SetGroupTitle(edtGroup);
    SetLabel(QStringLiteral("lblCount"),
             Translate(QStringLiteral("Item count:")) + QLatin1Char(' ') + QString::number(all.Count));
    // The grand total's quantity only when every item listed has one and the same unit: a sum over
    // accounts whose last units agree could still add kilograms to pieces.
    const bool one = all.Count > 0 && all.OneUnit;
    SetLabel(QStringLiteral("lblTotal"), Translate(QStringLiteral("Total:")), one);
    SetLabel(QStringLiteral("lblTotalQuantity"), one ? QuantityText(all.Quantity) : QString(), one);
    SetLabel(QStringLiteral("lblTotalUnit"), one ? all.Unit : QString(), one);
    SetLabel(QStringLiteral("lblTotalPrice"), one ? ReportAmountText(all.Price()) : QString(), one);
    SetLabel(QStringLiteral("lblTotalValue"), ReportAmountText(all.Value));
    SetFooter();
}

// ---- The item costing -----------------------------------------------------------------------------

namespace inventory_report_windows {

// Nine values, then six formatted texts for the figures among them. The date is a text already, so
// the grid shows it just as DateToStr wrote it. The opening row and the move rows in BuildData
// both follow this order.
const QStringList CostingColumns = {QStringLiteral("DOCUMENTDATE TEXT"), QStringLiteral("DOCUMENTTYPE TEXT"),
                                    QStringLiteral("DOCNO TEXT"),        QStringLiteral("SISSE REAL"),
                                    QStringLiteral("VALJA REAL"),        QStringLiteral("PRICE REAL"),
                                    QStringLiteral("LSUM REAL"),         QStringLiteral("LS REAL"),
                                    QStringLiteral("LSR REAL"),          QStringLiteral("SISSETEXT TEXT"),
                                    QStringLiteral("VALJATEXT TEXT"),    QStringLiteral("PRICETEXT TEXT"),
                                    QStringLiteral("LSUMTEXT TEXT"),     QStringLiteral("LSTEXT TEXT"),
                                    QStringLiteral("LSRTEXT TEXT")};

} // namespace inventory_report_windows

TrepInventoryInOutDetails::TrepInventoryInOutDetails(QWidget* owner, TDatabase& db, TReportHost host)
    : TrepInventoryReport(owner, QStringLiteral("repInventoryInOutDetails"), db, std::move(host),
                          QStringLiteral("repInventoryInOutDetails"))
{
    edtItems =
        AddLookup(QStringLiteral("edtItems"), QStringLiteral("lblItems"), QStringLiteral("Item:"),
                  QStringLiteral("select ID, CODE, NAME, UNIT from ARTICLES where ID <> 1 and TYPEID = 1 "
                                 "order by CODE"),
                  QStringLiteral("f1"));
    // Held as a function and called at each check, so the archive state is read at that time and a
    // caller can put another source in its place.
    LastArchivedEnd = [this] { return LastArchivedPeriodEnd(Db()); };
    EnterOrder = {datFrom, datTo, edtItems, btnOK};
    // The item is the last field to fill in, so Tab goes from it straight to Start.
    TabToStart = edtItems;
    CreateForm();
}

void TrepInventoryInOutDetails::FirstOpenDefaults()
{
    edtItems->SetKeyValue(QVariant());
}

// Lets CheckItemCosting judge item and period together and turns its refusal into a message. The
// query is filled from the same fields as in BuildData, so the period checked is the period
// reported. An unset LastArchivedEnd counts as 0, no archived period.
bool TrepInventoryInOutDetails::CheckParameters()
{
    TItemCostingQuery q;
    q.ArticleId = edtItems->KeyValue().toInt();
    q.From = datFrom->Date();
    q.To = datTo->Date();
    q.Estonian = Estonian();
    q.EuroDate = Rules.EuroDate;
    const TItemCostingCheck check = CheckItemCosting(Db(), q, LastArchivedEnd ? LastArchivedEnd() : 0);
    switch (check.Refusal) {
    case TItemCostingRefusal::None:
        return true;
    case TItemCostingRefusal::NoItem:
        ShowInMessageWindow(Translate(QStringLiteral("Please select item")));
        return false;
    case TItemCostingRefusal::AcrossEuro:
        // Not translated: the message stands as it is in every language.
        TModalHub::ShowMessage(QString::fromUtf8(ItemCostingAcrossEuroText));
        return false;
    case TItemCostingRefusal::Archived: {
        const QString text =
            QStringLiteral("Period start date must be greater than finish date of the last archived period");
        // The refusal's date follows the text in brackets. Without the data module the text is
        // shown untranslated.
        ShowInMessageWindow((Data ? Data->TranslateText(text, QStringLiteral("Main")) : text) +
                            QStringLiteral(" (") + DateToStr(check.Date) + QLatin1Char(')'));
        return false;
    }
    case TItemCostingRefusal::BeforeBalance:
        ShowInMessageWindow(Translate(QStringLiteral("The earliest possible report date for this item is")) +
                            QLatin1Char(' ') + DateToStr(check.Date) + QLatin1Char(' '));
        return false;
    }
    // Each known refusal returns above; a value outside the cases is refused as well, without a
    // message.
    return false;
}

// Makes two sets of rows from one costing: the moves for the printout, and the same moves behind
// an opening balance row for the spreadsheet.
void TrepInventoryInOutDetails::BuildData()
{
    TItemCostingQuery q;
    q.ArticleId = edtItems->KeyValue().toInt();
    q.From = datFrom->Date();
    q.To = datTo->Date();
    q.Estonian = Estonian();
    q.EuroDate = Rules.EuroDate;
    q.OnStatement = Rules.OnStatement;
    Costing = ItemCosting(Db(), q);
    const TItemCosting& c = Costing;
    std::vector<QVariantList> rows;
    const QString emptyText;
    // The spreadsheet opens with the beginning balance as its first row; the printout has its own
    // opening line in the title and shows "no data" without moves.
    std::vector<QVariantList> exportRows;
    // In, out, price and sum are null here, so the opening stock does not enter the column sums.
    // With an opening 10, 5 in and 3 out, the sums are 5 and 3, while the stock column runs 10,
    // 15, 12.
    exportRows.push_back({DateToStr(q.From), Translate(QStringLiteral(" BB")),
                          Translate(QStringLiteral("Beginning Balance")), QVariant(), QVariant(), QVariant(),
                          QVariant(), c.OpeningQuantity, c.OpeningValue, emptyText, emptyText, emptyText,
                          emptyText, QuantityText(c.OpeningQuantity), ReportAmountText(c.OpeningValue)});
    for (const TItemCostingMove& m : c.Moves)
        rows.push_back({DateToStr(m.Date), m.DocumentType, m.DocNo, m.In, m.Out, m.Price, m.Sum, m.Quantity,
                        m.Value, QuantityText(m.In), QuantityText(m.Out),
                        FormatFloat(QStringLiteral("0.00"), m.Price), ReportAmountText(m.Sum),
                        QuantityText(m.Quantity), ReportAmountText(m.Value)});
    // Copied from the finished rows, so the printout and the spreadsheet cannot differ in a move.
    exportRows.insert(exportRows.end(), rows.begin(), rows.end());
    FillRows(QStringLiteral("InventoryInOutDetails.json"), CostingColumns, rows, &exportRows);
    // Only the moves' columns are summed. Stock and stock value are running figures, and adding up
    // 10, 15 and 12 would mean nothing.
    ExportColumns({{"DOCUMENTDATE", "Date"},
                   {"DOCUMENTTYPE", "Type"},
                   {"DOCNO", "Document"},
                   {"SISSE", "In"},
                   {"VALJA", "Out"},
                   {"PRICE", "Price"},
                   {"LSUM", "Total"},
                   {"LS", "Qty In Hand"},
                   {"LSR", "Stock Value"}},
                  {QStringLiteral("SISSE"), QStringLiteral("VALJA"), QStringLiteral("LSUM")});
    // An ID that is not found gives a null value, which becomes an empty text in the title.
    const QString item =
        Db().ExecuteScalar(QStringLiteral("select CODE || ' - ' || NAME from ARTICLES where ID = ?"),
                           {q.ArticleId})
            .toString();
    SetLabel(QStringLiteral("lblPeriodValue"), datFrom->Text() + QLatin1Char(' ') +
                                                   Translate(QStringLiteral("to")) + QLatin1Char(' ') +
                                                   datTo->Text());
    SetLabel(QStringLiteral("lblItemValue"), item);
    SetLabel(QStringLiteral("lblBBDate"), DateToStr(q.From));
    SetLabel(QStringLiteral("lblBBQuantity"), QuantityText(c.OpeningQuantity));
    SetLabel(QStringLiteral("lblBBValue"), ReportAmountText(c.OpeningValue));
    // The counts and totals below come from the costing result and are not counted again from the
    // rows, so the added opening row cannot affect them.
    SetLabel(QStringLiteral("lblIncoming"), Translate(QStringLiteral("Incoming transactions:")) +
                                                QLatin1Char(' ') + QString::number(c.Incoming));
    SetLabel(QStringLiteral("lblOutgoing"), Translate(QStringLiteral("Outgoing transactions:")) +
                                                QLatin1Char(' ') + QString::number(c.Outgoing));
    SetLabel(QStringLiteral("lblInTotal"), QuantityText(c.InTotal));
    SetLabel(QStringLiteral("lblOutTotal"), QuantityText(c.OutTotal));
    SetLabel(QStringLiteral("lblSumTotal"), ReportAmountText(c.SumTotal));
    SetFooter();
}

// ---- Registration ---------------------------------------------------------------------------------

void RegisterStockReportWindows()
{
    // Registering a target again replaces its factory with the same one.
    RegisterWindowFactory(QStringLiteral("repInventoryState"), [](TfrmMain& owner, int) -> TForm* {
        // The factory runs when the window is opened, so it takes the database of that moment;
        // Data must exist by then, though not yet at registration. The main window is passed on as
        // the owner.
        return new TrepInventoryState(&owner, *Data->database, MainWindowReportHost(owner));
    });
    RegisterWindowFactory(QStringLiteral("repInventoryStateCheck"), [](TfrmMain& owner, int) -> TForm* {
        return new TrepInventoryStateCheck(&owner, *Data->database, MainWindowReportHost(owner));
    });
    RegisterWindowFactory(QStringLiteral("repInventoryInOutDetails"), [](TfrmMain& owner, int) -> TForm* {
        return new TrepInventoryInOutDetails(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
