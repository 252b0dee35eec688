/*
 * Reports sales or purchases of a period in three layouts: by document, by partner or by item. The
 * index of edtOrder is the shared switch: it decides which builder runs, which report and grid are
 * handed out, which item fields show and how the filter is cut down. Each builder fetches its rows
 * and currency totals, fills its own in-memory table with numbers for the grid and ready texts for
 * the printout, sets up the grid once, then reloads the layout and labels it. One class serves
 * both trade sides, and Side selects the names, captions and whether margins appear.
 */
#include "reports/partners/fSalesReport.h"
#include "reports/fReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "ledger/uDivisions.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QComboBox>
#include <QToolButton>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>

namespace {

bool Sales(TTradeSide side)
{
    return side == TTradeSide::Sales;
}

// A missing value prints as blank, which keeps it distinct from a real zero that goes through
// ReportAmountText.
QString SalesAmountText(const std::optional<double>& value)
{
    return value ? ReportAmountText(*value) : QString();
}

// A missing value becomes a null cell, so the grid does not show it as a zero.
QVariant Number(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// Quantities keep three decimals, even whole ones. The part of the pattern after the semicolon
// formats negative values.
QString Quantity(double value)
{
    return FormatFloat(QStringLiteral(",0.000;-0.000"), value);
}

// The footer texts of a row's currency group.
const TTradeCurrencyTotal& TotalOf(const std::vector<TTradeCurrencyTotal>& totals, const QString& currency)
{
    // The fallback is static because the function returns a reference, which must outlive the call
    // when the currency is not in the list. A found total points into the caller's vector and is
    // valid only while that vector stays unchanged.
    static const TTradeCurrencyTotal none;
    for (const TTradeCurrencyTotal& t : totals)
        if (t.CurrencyCode == currency)
            return t;
    return none;
}

} // namespace

// Side selects the window's row in the reports list as well as the captions, so both windows share
// this constructor.
TfrmSalesReport::TfrmSalesReport(QWidget* owner, TDatabase& db, TReportHost host, TTradeSide side)
    : TfrmReportWindow(
          owner,
          ReportsRow(Sales(side) ? QStringLiteral("frmSalesReport") : QStringLiteral("frmPurchaseReport")),
          db, std::move(host)),
      Side(side)
{
    EscapeCloses = TEscapeCloses::WhileWindowFocused;
    // The archive date is asked for through this function object, and CheckParameters calls it at
    // check time, so the date is looked up anew for each check.
    LastArchivedEnd = [] { return GetLastArchivedPeriodEnd(); };
    const bool sales = Sales(side);
    // The order of the entries is fixed by the code: 0 is documents, 1 partners and 2 items.
    // BuildData, Report, Grid, Filter and SetLabels all depend on these positions.
    edtOrder = new QComboBox(Params->parentWidget());
    edtOrder->setObjectName(QStringLiteral("edtOrder"));
    edtOrder->addItems({Translate(sales ? QStringLiteral("Invoices") : QStringLiteral("Bills")),
                        Translate(sales ? QStringLiteral("Customers") : QStringLiteral("Vendors")),
                        Translate(QStringLiteral("Items"))});
    AddParamRow(QStringLiteral("lblOrder"), Translate(QStringLiteral("Report by:")), edtOrder);
    // The choice is kept as its displayed text. A text that no longer matches, for instance after
    // a change of language, gives -1 from findText, and max turns that into the first entry.
    Keep(
        QStringLiteral("edtOrder.Text"), [this] { return edtOrder->currentText(); },
        [this](const QString& v) { edtOrder->setCurrentIndex(std::max(0, edtOrder->findText(v))); });
    // Both group lookups, for partners and for items, use this one query.
    const QString groups = QStringLiteral("select ID, CODE, INFO as NAME from GROUPS order by CODE");
    edtGroupsCustomers =
        AddLookup(QStringLiteral("edtGroupsCustomers"), QStringLiteral("lblGroupsCustomers"),
                  Translate(sales ? QStringLiteral("Customer Group:") : QStringLiteral("Vendor Group:")),
                  groups, QStringLiteral("f4"));
    edtCustomers = AddLookup(
        QStringLiteral("edtCustomers"), QStringLiteral("lblCustomers"),
        Translate(sales ? QStringLiteral("Customer:") : QStringLiteral("Vendor:")),
        QStringLiteral("select AUTOINC as ID, CUSTOMERNO as CODE, COMPANY as NAME, GROUPID from CONTACTS "
                       "order by CUSTOMERNO"),
        QStringLiteral("f1"));
    edtDivisions =
        AddLookup(QStringLiteral("edtDivisions"), QStringLiteral("lblDivisions"),
                  Translate(QStringLiteral("Department:")),
                  QStringLiteral("select ID, CODE, NAME from DIVISIONS where ID <> 1 order by CODE"),
                  QStringLiteral("f2"));
    edtGroupsItems = AddLookup(QStringLiteral("edtGroupsItems"), QStringLiteral("lblGroupsItems"),
                               Translate(QStringLiteral("Item Group:")), groups, QStringLiteral("f5"));
    edtItems = AddLookup(
        QStringLiteral("edtItems"), QStringLiteral("lblItems"), Translate(QStringLiteral("Item:")),
        QStringLiteral("select ID, CODE, NAME, GROUPID from ARTICLES order by CODE"), QStringLiteral("f3"));
    // Choosing a group empties the partner or item chosen.
    edtGroupsCustomers->OnChange = [this](TDBLookupBox*) { edtCustomers->SetKeyValue(QVariant()); };
    // The handler does not look at the new group, so a change to an empty group clears the item as
    // well.
    edtGroupsItems->OnChange = [this](TDBLookupBox*) { edtItems->SetKeyValue(QVariant()); };
    // Connected after the entries were added, so filling the box does not call the slot. That is
    // why the constructor calls it once itself further down.
    connect(edtOrder, &QComboBox::currentIndexChanged, this, [this] { edtOrderPropertiesChange(); });
    // The event filter lets the window notice when either box gets the focus and narrow its list
    // to the chosen group at that moment.
    edtCustomers->installEventFilter(this);
    edtItems->installEventFilter(this);

    // The grids stand in layout order, documents, partners, items, which is not the order of the
    // numbers in their names. Grid() uses the same assignment.
    const QStringList grids{QStringLiteral("cxGrid3"), QStringLiteral("cxGrid1"), QStringLiteral("cxGrid2")};
    cxGrid3 = new TDBGrid(this, grids[0]);
    cxGrid1 = new TDBGrid(this, grids[1]);
    cxGrid2 = new TDBGrid(this, grids[2]);
    for (TDBGrid* g : {cxGrid3, cxGrid1, cxGrid2})
        g->hide();
    // One report object per layout, so that Report() can hand out the right one by the index of
    // edtOrder.
    repInvoices = std::make_unique<TppReport>(QStringLiteral("repInvoices"));
    repCustomers =
        std::make_unique<TppReport>(sales ? QStringLiteral("repCustomers") : QStringLiteral("repVendor"));
    repItems = std::make_unique<TppReport>(QStringLiteral("repItems"));
    // The item fields shown only for the item layout are passed by under the others.
    EnterWalkOrder = {datFrom,        datTo,    edtOrder, edtGroupsCustomers, edtCustomers, edtDivisions,
                      edtGroupsItems, edtItems, btnOK};
    // Only the sales window starts the Enter walk at the quick period box; the purchase window
    // starts it at the start date.
    if (sales)
        EnterWalkOrder.insert(EnterWalkOrder.begin(), cbQuickPeriod);
    CreateForm();
    // Brings the item fields in line with the current layout, as no index change has to have
    // happened by now.
    edtOrderPropertiesChange();
    // A company without departments hides the department field.
    const bool departments = HasOwnDivisions(Db());
    // The field is disabled as well as hidden. Filter and SetLabels test the enabled state,
    // because isVisible is also false for a window that is not on screen.
    edtDivisions->setVisible(departments);
    edtDivisions->setEnabled(departments);
    if (auto* label = findChild<QLabel*>(QStringLiteral("lblDivisions")))
        label->setVisible(departments);
}

TfrmSalesReport::~TfrmSalesReport() = default;

// Shows the item group and item fields, with their labels, for the item layout alone. Hiding does
// not clear them, so their values come back when the user returns to that layout.
void TfrmSalesReport::edtOrderPropertiesChange()
{
    const bool items = edtOrder->currentIndex() == 2;
    for (const char* name : {"edtGroupsItems", "lblGroupsItems", "edtItems", "lblItems"})
        if (auto* w = findChild<QWidget*>(QLatin1String(name)))
            w->setVisible(items);
}

// Only watches the focus: events are passed on to the base class, so the boxes still handle them
// as usual.
bool TfrmSalesReport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == edtCustomers)
            edtCustomersEnter();
        else if (watched == edtItems)
            edtItemsEnter();
    }
    return TfrmReportWindow::eventFilter(watched, event);
}

namespace {

// The list filter of a group's rows; none without a group. The id is a number, never text.
QString GroupFilter(const QVariant& group)
{
    // A group id of 7 gives GROUPID = 7. The partner and item queries select GROUPID for this
    // purpose, so the column has to stay in both.
    return group.toInt() ? QStringLiteral("GROUPID = %1").arg(group.toInt()) : QString();
}

} // namespace

// Set on entering the box, so it reflects the group chosen at that moment and not the one from
// when the window was opened.
void TfrmSalesReport::edtCustomersEnter()
{
    edtCustomers->ListFilter = GroupFilter(edtGroupsCustomers->KeyValue());
}

void TfrmSalesReport::edtItemsEnter()
{
    edtItems->ListFilter = GroupFilter(edtGroupsItems->KeyValue());
}

void TfrmSalesReport::FirstOpenDefaults()
{
    edtOrder->setCurrentIndex(0);
    // Clearing the groups alone would not be enough to count on here, so partner, department and
    // item are emptied by name too.
    for (TDBLookupBox* box : {edtGroupsCustomers, edtCustomers, edtDivisions, edtGroupsItems, edtItems})
        box->SetKeyValue(QVariant());
}

// Collects the dialog into a filter in which 0 means no restriction, since an empty lookup
// converts to 0. BuildData takes it once and passes the same values to the query and to the
// labels.
TTradeFilter TfrmSalesReport::Filter() const
{
    TTradeFilter f;
    f.From = datFrom->Date();
    f.To = datTo->Date();
    f.PartnerId = edtCustomers->KeyValue().toInt();
    f.PartnerGroupId = edtGroupsCustomers->KeyValue().toInt();
    // The department counts if the field is either visible or enabled. For a company without
    // departments both are false, so a key left in the hidden field has no effect.
    f.DivisionId =
        edtDivisions->isVisible() || edtDivisions->isEnabled() ? edtDivisions->KeyValue().toInt() : 0;
    f.ItemId = edtItems->KeyValue().toInt();
    // The item group is dropped outside the item layout, where its field is hidden and the user
    // could not see that it was narrowing the result.
    f.ItemGroupId = edtOrder->currentIndex() == 2 ? edtGroupsItems->KeyValue().toInt() : 0;
    // The last adjustment is left to EffectiveTradeFilter, which is also told whether the item
    // layout is active. Callers should use its result and not the raw fields.
    return EffectiveTradeFilter(f, edtOrder->currentIndex() == 2);
}

bool TfrmSalesReport::CheckParameters()
{
    // Without a function to ask, the end is 0. The decision itself lies with TradePeriodRefused;
    // this method only builds the message and stops the run.
    const TDateTime end = LastArchivedEnd ? LastArchivedEnd() : 0;
    if (TradePeriodRefused(datFrom->Date(), end)) {
        const QString text = QStringLiteral("Period start date must be greater than finish date of the last "
                                            "archived period");
        ShowInMessageWindow((Data ? Data->TranslateText(text, QStringLiteral("Main")) : text) +
                            QStringLiteral(" (") + DateToStr(end) + QLatin1Char(')'));
        return false;
    }
    return true;
}

// Uses the same mapping as Grid() and BuildData, with any index other than 1 or 2 falling to the
// documents. The three must change together, or the window would show a report that the run did
// not fill.
TppReport& TfrmSalesReport::Report()
{
    const int layout = edtOrder->currentIndex();
    return layout == 1 ? *repCustomers : layout == 2 ? *repItems : *repInvoices;
}

QWidget* TfrmSalesReport::Grid()
{
    const int layout = edtOrder->currentIndex();
    return layout == 1 ? cxGrid1 : layout == 2 ? cxGrid2 : cxGrid3;
}

// Builds only the chosen layout. The tables of the other two keep whatever their last run left in
// them.
void TfrmSalesReport::BuildData()
{
    const TTradeFilter filter = Filter();
    switch (edtOrder->currentIndex()) {
    case 1:
        BuildPartners(filter);
        break;
    case 2:
        BuildItems(filter);
        break;
    default:
        BuildDocuments(filter);
        break;
    }
}

namespace {

// Adds the grid's columns and sum footers. Field names have to match the columns of the in-memory
// table, and the captions are translated on the way.
void AddColumns(TDBGrid* grid, TfrmReportWindow& window,
                const std::vector<std::pair<const char*, const char*>>& columns, const QStringList& hidden,
                const QStringList& sums)
{
    for (const auto& [field, caption] : columns) {
        TGridColumn* c = grid->AddColumn(QStringLiteral("col") + QLatin1String(field), QLatin1String(field),
                                         window.Translate(QLatin1String(caption)));
        // Hidden columns are still added and merely made invisible, so they exist in the grid
        // under their col name.
        c->SetVisible(!hidden.contains(QLatin1String(field)));
    }
    for (const QString& f : sums)
        grid->AddSummary({TSummaryKind::skSum, f, {}, QStringLiteral("0.00")});
}

} // namespace

void TfrmSalesReport::BuildDocuments(const TTradeFilter& filter)
{
    const bool sales = Sales(Side);
    std::vector<TTradeCurrencyTotal> totals;
    // The rows and the totals per currency come from one call with one filter, so the footers
    // match the listed documents.
    const auto rows = TradeDocumentRows(Db(), Side, filter, &totals);
    std::vector<QVariantList> data;
    for (const TTradeDocumentRow& r : rows) {
        const TTradeCurrencyTotal& t = TotalOf(totals, r.CurrencyCode);
        // Each row carries its figures in three forms: numbers for the grid, the P columns as
        // print texts and the F columns as footer texts of its currency. The 23 values must follow
        // the column list below. For sales the printed number is shortened, while nrwhole keeps it
        // in full for the grid.
        data.push_back({sales ? CutDocumentNumber(r.Nr) : r.Nr,
                        r.Nr,
                        DateToStr(r.TransDate),
                        r.Round,
                        r.CustomerNo,
                        r.Company,
                        r.CurrencyCode,
                        Number(r.KmtaSumma),
                        Number(r.Kaibemaks),
                        Number(r.Ymardus),
                        Number(r.SummaKokku),
                        sales ? Number(r.Myygikate) : QVariant(),
                        SalesAmountText(r.KmtaSumma),
                        SalesAmountText(r.Kaibemaks),
                        SalesAmountText(r.Ymardus),
                        SalesAmountText(r.SummaKokku),
                        sales ? SalesAmountText(r.Myygikate) : QString(),
                        QString::number(t.Count),
                        ReportAmountText(t.KmtaSumma),
                        ReportAmountText(t.Kaibemaks),
                        ReportAmountText(t.Ymardus),
                        ReportAmountText(t.SummaKokku),
                        sales ? ReportAmountText(t.Myygikate) : QString()});
    }
    // FRows has one slot per layout: 0 documents, 1 partners, 2 items. The query is made once and
    // refilled, because the grid's data source and the report pipeline keep pointing at it.
    if (!FRows[0])
        FRows[0] = new TQuery(nullptr, this);
    FillMemoryTable(*FRows[0], sales ? QStringLiteral("INVOICE_UNION") : QStringLiteral("BILL_UNION"),
                    {"NR TEXT",         "nrwhole TEXT", "TRANSDATE TEXT",    "round REAL",
                     "customerno TEXT", "COMPANY TEXT", "CURRENCYCODE TEXT", "kmtasumma REAL",
                     "kaibemaks REAL",  "ymardus REAL", "summakokku REAL",   "myygikate REAL",
                     "PKMTA TEXT",      "PKM TEXT",     "PYM TEXT",          "PTOTAL TEXT",
                     "PMARGIN TEXT",    "FCOUNT TEXT",  "FKMTA TEXT",        "FKM TEXT",
                     "FYM TEXT",        "FTOTAL TEXT",  "FMARGIN TEXT"},
                    data);
    // Columns and sums are added on the first run only. Without this test each further run would
    // add them to the grid again.
    if (!cxGrid3->DataSource()) {
        cxGrid3->SetDataSource(new TDataSource(FRows[0], this));
        AddColumns(cxGrid3, *this,
                   {{"nrwhole", sales ? "Invoice No." : "Bill No."},
                    {"TRANSDATE", "Date"},
                    {"round", "round"},
                    {"customerno", "customerno"},
                    {"COMPANY", sales ? "Customer" : "Vendor"},
                    {"kmtasumma", "Total"},
                    {"kaibemaks", "VAT"},
                    {"ymardus", "Rounding"},
                    {"summakokku", "Total"},
                    {"myygikate", "Sales Profit"},
                    {"CURRENCYCODE", "Currency"}},
                   sales ? QStringList{"round", "customerno"}
                         : QStringList{"round", "customerno", "myygikate"},
                   {QStringLiteral("summakokku"), QStringLiteral("kaibemaks"), QStringLiteral("kmtasumma")});
    }
    // The layout must be loaded before SetLabels, which finds its components by name. The pipeline
    // is added only if missing, so repeated runs do not register it twice.
    repInvoices->ClearLayout();
    if (!repInvoices->FindPipeline(QStringLiteral("Rows")))
        repInvoices->AddPipeline(QStringLiteral("Rows"), FRows[0]);
    LoadLayout(*repInvoices, QStringLiteral("SalesReportDocuments.json"), {});
    SetLabels(*repInvoices, filter);
}

// Works like BuildDocuments with one row per partner and currency group. The amounts are plain
// numbers here and not optional ones, so a zero is printed as an amount and not left blank.
void TfrmSalesReport::BuildPartners(const TTradeFilter& filter)
{
    const bool sales = Sales(Side);
    std::vector<TTradeCurrencyTotal> totals;
    const auto rows = TradePartnerRows(Db(), Side, filter, &totals);
    std::vector<QVariantList> data;
    for (const TTradePartnerRow& r : rows) {
        const TTradeCurrencyTotal& t = TotalOf(totals, r.CurrencyCode);
        // The 19 values match the column list below: three texts, five numbers, five print texts,
        // the count and five footer texts. On the purchase side the margin stays null or blank in
        // all three forms.
        data.push_back(
            {r.Company, r.CustNo, r.CurrencyCode, r.KmtaSumma, r.Kaibemaks, r.Ymardus, r.SummaKokku,
             sales ? QVariant(r.Myygikate) : QVariant(), ReportAmountText(r.KmtaSumma),
             ReportAmountText(r.Kaibemaks), ReportAmountText(r.Ymardus), ReportAmountText(r.SummaKokku),
             sales ? ReportAmountText(r.Myygikate) : QString(), QString::number(t.Count),
             ReportAmountText(t.KmtaSumma), ReportAmountText(t.Kaibemaks), ReportAmountText(t.Ymardus),
             ReportAmountText(t.SummaKokku), sales ? ReportAmountText(t.Myygikate) : QString()});
    }
    if (!FRows[1])
        FRows[1] = new TQuery(nullptr, this);
    FillMemoryTable(*FRows[1], sales ? QStringLiteral("CUSTOMER_UNION") : QStringLiteral("CUSTOMER_UNION1"),
                    {"COMPANY TEXT", "customerno TEXT", "CURRENCYCODE TEXT", "kmtasumma REAL",
                     "kaibemaks REAL", "ymardus REAL", "summakokku REAL", "myygikate REAL", "PKMTA TEXT",
                     "PKM TEXT", "PYM TEXT", "PTOTAL TEXT", "PMARGIN TEXT", "FCOUNT TEXT", "FKMTA TEXT",
                     "FKM TEXT", "FYM TEXT", "FTOTAL TEXT", "FMARGIN TEXT"},
                    data);
    // As with the documents, the grid is set up once and later runs only refill the table behind
    // it.
    if (!cxGrid1->DataSource()) {
        cxGrid1->SetDataSource(new TDataSource(FRows[1], this));
        AddColumns(cxGrid1, *this,
                   {{"COMPANY", sales ? "Customer" : "Vendor"},
                    {"customerno", "customerno"},
                    {"kmtasumma", "Total"},
                    {"kaibemaks", "VAT"},
                    {"ymardus", "Rounding"},
                    {"summakokku", "Total"},
                    {"myygikate", "Sales Profit"},
                    {"CURRENCYCODE", "Currency"}},
                   sales ? QStringList{"customerno"} : QStringList{"customerno", "myygikate"},
                   {QStringLiteral("kmtasumma"), QStringLiteral("kaibemaks"), QStringLiteral("summakokku")});
    }
    // Customers and vendors share this layout file; SetLabels rewrites the captions for the
    // purchase side.
    repCustomers->ClearLayout();
    if (!repCustomers->FindPipeline(QStringLiteral("Rows")))
        repCustomers->AddPipeline(QStringLiteral("Rows"), FRows[1]);
    LoadLayout(*repCustomers, QStringLiteral("SalesReportPartners.json"), {});
    SetLabels(*repCustomers, filter);
}

// Follows the same steps for items. The price printed and shown is KeskmineHind(), while Hind is
// carried along in a column that stays hidden in the grid.
void TfrmSalesReport::BuildItems(const TTradeFilter& filter)
{
    const bool sales = Sales(Side);
    std::vector<TTradeCurrencyTotal> totals;
    const auto rows = TradeItemRows(Db(), Side, filter, &totals);
    std::vector<QVariantList> data;
    for (const TTradeItemRow& r : rows) {
        const TTradeCurrencyTotal& t = TotalOf(totals, r.CurrencyCode);
        // The margin of a row prints for inventory items only; the footer sums every row's.
        data.push_back({r.ArticleCode, r.Description, r.Unit, r.TypeId, r.CurrencyCode, r.Kogus, r.Hind,
                        Number(r.Summa), Number(r.KeskmineHind()), sales ? QVariant(r.Myygikate) : QVariant(),
                        Quantity(r.Kogus), SalesAmountText(r.KeskmineHind()), SalesAmountText(r.Summa),
                        sales && r.MarginShown() ? ReportAmountText(r.Myygikate) : QString(),
                        QString::number(t.Count), ReportAmountText(t.Summa),
                        sales ? ReportAmountText(t.Myygikate) : QString()});
    }
    if (!FRows[2])
        FRows[2] = new TQuery(nullptr, this);
    FillMemoryTable(*FRows[2], sales ? QStringLiteral("ARTICLES_UNION") : QStringLiteral("ARTICLES_UNION2"),
                    {"ARTICLECODE TEXT", "DESCRIPTION TEXT", "UNIT TEXT", "typeid INTEGER",
                     "CURRENCYCODE TEXT", "kogus REAL", "hind REAL", "summa REAL", "keskminehind REAL",
                     "myygikate REAL", "PKOGUS TEXT", "PHIND TEXT", "PSUMMA TEXT", "PMARGIN TEXT",
                     "FCOUNT TEXT", "FSUMMA TEXT", "FMARGIN TEXT"},
                    data);
    // Only summa gets a sum in this grid. The hind column is hidden on both sides, the margin on
    // the purchase side.
    if (!cxGrid2->DataSource()) {
        cxGrid2->SetDataSource(new TDataSource(FRows[2], this));
        AddColumns(cxGrid2, *this,
                   {{"ARTICLECODE", "Code"},
                    {"DESCRIPTION", "Name"},
                    {"UNIT", "Unit"},
                    {"kogus", "Quantity"},
                    {"hind", "hind"},
                    {"keskminehind", "Price"},
                    {"summa", "Total"},
                    {"myygikate", "Sales Profit"},
                    {"CURRENCYCODE", "Currency"}},
                   sales ? QStringList{"hind"} : QStringList{"hind", "myygikate"}, {QStringLiteral("summa")});
    }
    // The third use of the same sequence: clear, make sure of the pipeline, load, then label.
    repItems->ClearLayout();
    if (!repItems->FindPipeline(QStringLiteral("Rows")))
        repItems->AddPipeline(QStringLiteral("Rows"), FRows[2]);
    LoadLayout(*repItems, QStringLiteral("SalesReportItems.json"), {});
    SetLabels(*repItems, filter);
}

// Fills the texts of a freshly loaded layout. It must run after LoadLayout on every run, because
// it changes and hides components that the next load brings in anew.
void TfrmSalesReport::SetLabels(TppReport& report, const TTradeFilter& filter)
{
    const bool sales = Sales(Side);
    const int layout = edtOrder->currentIndex();
    // A component that the layout does not have is skipped, so one method can serve three layouts
    // with different contents.
    const auto set = [&report](const char* name, const QString& text) {
        if (TppComponent* c = report.FindComponent(QLatin1String(name)))
            c->Text = text;
    };
    const auto hide = [&report](const char* name) {
        if (TppComponent* c = report.FindComponent(QLatin1String(name)))
            c->Visible = false;
    };
    // Indexed by side, then by layout, so the columns must stay in the order of the edtOrder
    // entries.
    static const char* const titles[2][3] = {
        {"Sales Report by Invoices", "Sales Report by Customers", "Sales Report by Items"},
        {"Purchases Report by Invoices", "Purchases Report by Vendors", "Purchases Report by Items"}};
    set("lblTitle", Translate(QLatin1String(titles[sales ? 0 : 1][layout])));
    set("lblPeriodValue", datFrom->Text() + QLatin1Char(' ') + Translate(QStringLiteral("to")) +
                              QLatin1Char(' ') + datTo->Text());
    // Reads one row and joins it as code, dash and name, or returns an empty text if the row is
    // gone. Table and column names are put into the SQL text, so they must stay literals from this
    // method; the id is bound as a parameter. For a partner the query reads select CUSTOMERNO,
    // COMPANY from CONTACTS where AUTOINC = ?.
    const auto pick = [this](const QString& table, const QString& key, const QString& code,
                             const QString& name, int id) {
        const auto rows = Db().ExecuteRows(
            QStringLiteral("select %1, %2 from %3 where %4 = ?").arg(code, name, table, key), {id});
        return rows.empty() ? QString()
                            : rows.front().value(0).toString().trimmed() + QStringLiteral(" - ") +
                                  rows.front().value(1).toString().trimmed();
    };
    // The lambda is called on the spot, so the query runs even with a group id of 0. Its result is
    // used only in the branch where a group is set.
    const QString groupCode = [&](int id) {
        return Db()
            .ExecuteScalar(QStringLiteral("select CODE from GROUPS where ID = ?"), {id})
            .toString()
            .trimmed();
    }(filter.PartnerGroupId);
    // A partner group takes precedence over a single partner in the heading and shows just its
    // code. With neither set, the text says that all partners are included.
    if (filter.PartnerGroupId) {
        set("lblPartner",
            Translate(sales ? QStringLiteral("Customer Group:") : QStringLiteral("Vendor Group:")));
        set("lblPartnerValue", groupCode);
    } else {
        set("lblPartner", Translate(sales ? QStringLiteral("Customer:") : QStringLiteral("Vendor:")));
        set("lblPartnerValue",
            filter.PartnerId
                ? pick(QStringLiteral("CONTACTS"), QStringLiteral("AUTOINC"), QStringLiteral("CUSTOMERNO"),
                       QStringLiteral("COMPANY"), filter.PartnerId)
                : Translate(sales ? QStringLiteral("All Customers") : QStringLiteral("All Vendors")));
    }
    // Same precedence for items: group, then single item, then all. Outside the item layout Filter
    // has set the group to 0 before the last adjustment.
    if (filter.ItemGroupId) {
        set("lblItem", Translate(QStringLiteral("Item Group:")));
        set("lblItemValue",
            Db().ExecuteScalar(QStringLiteral("select CODE from GROUPS where ID = ?"), {filter.ItemGroupId})
                .toString()
                .trimmed());
    } else {
        set("lblItem", Translate(QStringLiteral("Item:")));
        set("lblItemValue", filter.ItemId
                                ? pick(QStringLiteral("ARTICLES"), QStringLiteral("ID"),
                                       QStringLiteral("CODE"), QStringLiteral("NAME"), filter.ItemId)
                                : Translate(QStringLiteral("All Items")));
    }
    // The enabled state tells whether the company has departments, as set in the constructor.
    // Without them both the caption and the value are hidden, so no empty line title is left.
    if (edtDivisions->isEnabled())
        set("lblDepartmentValue",
            filter.DivisionId ? pick(QStringLiteral("DIVISIONS"), QStringLiteral("ID"),
                                     QStringLiteral("CODE"), QStringLiteral("NAME"), filter.DivisionId)
                              : Translate(QStringLiteral("All Departments")));
    else {
        hide("lblDepartment");
        hide("lblDepartmentValue");
    }
    set("lblCompany", Data ? Data->GetCompanyName() : QString());
    set("lblPrinted", DateTimeToStr(Now()));
    // The layouts are shared with the sales side, so the purchase side hides the margin and
    // replaces the captions that speak of customers or invoices.
    if (!sales) {
        // No margin on the purchase side.
        for (int i = 0; i < 10; ++i)
            if (TppComponent* c = report.FindComponent(QStringLiteral("lblCap%1").arg(i)))
                if (c->Text == QLatin1String("Sales Profit"))
                    c->Visible = false;
        hide("txtMargin");
        hide("txtFMargin");
        // Each layout has its own captions to replace, as the same lblCap number heads a different
        // column in each. The item layout needs only its footer changed.
        if (layout == 0) {
            set("lblCap0", Translate(QStringLiteral("Bill No.")));
            set("lblCap1", Translate(QStringLiteral("Vendor")));
            set("lblCap6", Translate(QStringLiteral("Total")));
            set("lblFooter", Translate(QStringLiteral("Bills Total:")));
        } else if (layout == 1) {
            set("lblCap0", Translate(QStringLiteral("Vendor")));
            set("lblFooter", Translate(QStringLiteral("Vendors Total:")));
        } else {
            set("lblFooter", Translate(QStringLiteral("Items Total:")));
        }
    }
}

void RegisterSalesReports()
{
    // Both windows are made from the same class and differ only in the trade side passed here.
    // Data is read when a window opens, so it must be set by then.
    RegisterWindowFactory(QStringLiteral("frmSalesReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmSalesReport(&owner, *Data->database, MainWindowReportHost(owner), TTradeSide::Sales);
    });
    RegisterWindowFactory(QStringLiteral("frmPurchaseReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmSalesReport(&owner, *Data->database, MainWindowReportHost(owner),
                                   TTradeSide::Purchase);
    });
}
