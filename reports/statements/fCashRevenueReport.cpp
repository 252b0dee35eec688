/*
 * Prints the cash revenue of a period per account, as a summary or in detail, with a grid for
 * each. BuildCashRevenue prepares the data, and the rows and totals are then read back with the
 * same request. BuildData sums the rows per account, copies everything into two memory tables and
 * loads the layout of the chosen type. Grids and pipeline are bound once to query objects that
 * later runs refill, while the labels are set again after each layout load.
 */
#include "reports/statements/fCashRevenueReport.h"
#include "reports/fReportWindows.h"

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
#include "reports/statements/fCashReportWindows.h"
#include "reports/statements/uLedgerSql.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <map>

namespace {

// BuildData fills these by position, so its values must keep this order. SUMMA1 is the number for
// the grid; SUMMATEXT and GROUPTEXT are formatted text, for the row's own amount and its account's
// total.
const QStringList RowColumns = {
    QStringLiteral("KONTOKOOD TEXT"), QStringLiteral("KONTONIMI TEXT"),    QStringLiteral("KONTOID INTEGER"),
    QStringLiteral("DATETEXT TEXT"),  QStringLiteral("KASSAPANK TEXT"),    QStringLiteral("COMPANY TEXT"),
    QStringLiteral("DOCNO TEXT"),     QStringLiteral("ARVEKUUPAEV TEXT"),  QStringLiteral("ARVENR TEXT"),
    QStringLiteral("ARVETEXT TEXT"),  QStringLiteral("REAKIRJELDUS TEXT"), QStringLiteral("SUMMA1 REAL"),
    QStringLiteral("SUMMATEXT TEXT"), QStringLiteral("GROUPTEXT TEXT")};
const QStringList TotalColumns = {QStringLiteral("KONTOKOOD TEXT"), QStringLiteral("KONTONIMI TEXT"),
                                  QStringLiteral("SUMMA1 REAL"), QStringLiteral("GROUPTEXT TEXT")};

// Only periods with a TRANSACTIONID above 0 count. With none, the maximum is null and 0 is
// returned, which CheckParameters takes as no archive.
TDateTime RevenueLastArchivedEnd(TDatabase& db)
{
    const QVariant end =
        db.ExecuteScalar(QStringLiteral("select max(FINISH) from PERIODS where TRANSACTIONID > 0"));
    return end.isNull() ? 0 : LedgerDateOf(end);
}

} // namespace

TfrmCashRevenueReport::TfrmCashRevenueReport(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmReportWindow(owner, ReportsRow(QStringLiteral("frmCashRevenueReport")), db, std::move(host))
{
    edtAccounts =
        AddLookup(QStringLiteral("edtAccounts"), QStringLiteral("lblAccounts"), QStringLiteral("Account:"),
                  QStringLiteral("select ID, CODE, NAME from ACCOUNTS order by CODE"), QStringLiteral("f3"));
    edtOrder = new QComboBox(Params->parentWidget());
    edtOrder->setObjectName(QStringLiteral("edtOrder"));
    edtOrder->addItems({Translate(QStringLiteral("Summary")), Translate(QStringLiteral("Detail"))});
    AddParamRow(QStringLiteral("lblOrder"), QStringLiteral("Type:"), edtOrder);
    // The type is stored as its translated caption, not its index. A value saved under another
    // language may not be found in the list, and the current choice then stays.
    Keep(
        QStringLiteral("edtOrder.Text"), [this] { return edtOrder->currentText(); },
        [this](const QString& v) {
            if (edtOrder->findText(v) >= 0)
                edtOrder->setCurrentIndex(edtOrder->findText(v));
        });
    // The aliases give this query the same ID, CODE and NAME columns as the account lookup.
    edtBank = AddLookup(
        QStringLiteral("edtBank"), QStringLiteral("lblBank"), QStringLiteral("Bank Account:"),
        QStringLiteral("select ID, BANKNAME as CODE, BANKACCOUNTNR as NAME from BANK order by BANKNAME"),
        QStringLiteral("f1"));
    edtCash = AddLookup(
        QStringLiteral("edtCash"), QStringLiteral("lblCash"), QStringLiteral("Cash Account:"),
        QStringLiteral("select ID, NAME as CODE, NAME from CASH where ID <> 1 and CASHTYPE = 1 order "
                       "by NAME"),
        QStringLiteral("f2"));
    // The bank and cash choices are hidden but not removed: their keys still go into the request,
    // the check and the labels below.
    for (const char* name : {"edtBank", "lblBank", "edtCash", "lblCash"})
        if (auto* w = findChild<QWidget*>(QLatin1String(name)))
            w->hide();
    cxGrid1 = new TDBGrid(this, QStringLiteral("cxGrid1"));
    cxGrid1->hide();
    cxGrid2 = new TDBGrid(this, QStringLiteral("cxGrid2"));
    cxGrid2->hide();
    Layout = std::make_unique<TppReport>(QStringLiteral("repCashBook"));
    LastArchivedEnd = [this] { return RevenueLastArchivedEnd(Db()); };
    CreateForm();
}

TfrmCashRevenueReport::~TfrmCashRevenueReport() = default;

void TfrmCashRevenueReport::FirstOpenDefaults()
{
    edtOrder->setCurrentIndex(1);
}

// The tables behind BuildCashRevenue are dropped in addition to those the inherited window drops.
void TfrmCashRevenueReport::DropMemoryTables()
{
    TfrmReportWindow::DropMemoryTables();
    DropCashRevenueTables(Db());
}

void TfrmCashRevenueReport::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (EnterWalk(key, {datFrom, datTo, edtAccounts, edtOrder, btnOK})) {
        handled = true;
        return;
    }
    TfrmReportWindow::FormKeyDown(key, handled);
}

bool TfrmCashRevenueReport::CheckParameters()
{
    // An empty lookup has a null key, which converts to 0, so only two real choices clash.
    if (edtBank->KeyValue().toInt() > 0 && edtCash->KeyValue().toInt() > 0) {
        ShowInMessageWindow(
            Translate(QStringLiteral("Cash account and bank account can not be selected at the same time")));
        return false;
    }
    const TDateTime archived = LastArchivedEnd ? LastArchivedEnd() : 0;
    // A start on the archived end itself is refused: with an archive up to 31 March, the earliest
    // start is 1 April. An archived end of 0 skips the check.
    if (archived > 0 && !(datFrom->Date() > archived)) {
        const QString text =
            QStringLiteral("Period start date must be greater than finish date of the last archived period");
        ShowInMessageWindow((Data ? Data->TranslateText(text, QStringLiteral("Main")) : text) +
                            QStringLiteral(" (") + DateToStr(archived) + QStringLiteral(")"));
        return false;
    }
    return true;
}

// Names the loaded layout does not contain are ignored here and in ShowLabel, so BuildData can use
// one list of labels for both layouts.
void TfrmCashRevenueReport::SetLabel(const QString& name, const QString& text)
{
    if (TppComponent* c = Layout->FindComponent(name))
        c->Text = text;
}

void TfrmCashRevenueReport::ShowLabel(const QString& name, bool visible)
{
    if (TppComponent* c = Layout->FindComponent(name))
        c->Visible = visible;
}

QWidget* TfrmCashRevenueReport::Grid()
{
    return edtOrder->currentIndex() == 0 ? cxGrid1 : cxGrid2;
}

void TfrmCashRevenueReport::BuildData()
{
    TCashRevenueRequest request;
    request.Period = {datFrom->Date(), datTo->Date()};
    request.BankId = edtBank->KeyValue().toInt();
    request.CashId = edtCash->KeyValue().toInt();
    request.AccountId = edtAccounts->KeyValue().toInt();
    // Has to come before the two reads, which use the same connection and request to fetch what it
    // prepared.
    BuildCashRevenue(Db(), Rules, request);
    Rows = ReadCashRevenueRows(Db(), request);
    // Leaves before the tables, grids and layout are touched. On a first run without rows, queRows
    // and queTotals therefore stay null.
    if (Rows.empty())
        return;
    // Each row carries its account's total, which the account's footer prints.
    std::map<QString, double> groups;
    // A first pass over the rows is needed because an account's total is known only after its last
    // row. Rows of 120 and 30 on one account give 150, and the second pass writes 150 into both.
    // The sums are keyed by account code and start at 0.
    double total = 0;
    for (const TCashRevenueRow& r : Rows) {
        groups[r.KontoKood] += r.Summa1;
        total += r.Summa1;
    }
    std::vector<QVariantList> rows;
    for (const TCashRevenueRow& r : Rows)
        rows.push_back({r.KontoKood, r.KontoNimi, r.KontoId, DateToStr(r.Date), r.KassaPank, r.Company,
                        r.DocNo, DateToStr(r.ArveKuupaev), r.ArveNr,
                        DateToStr(r.ArveKuupaev) + QLatin1Char(' ') + r.ArveNr, r.ReaKirjeldus, r.Summa1,
                        ReportAmountText(r.Summa1), ReportAmountText(groups[r.KontoKood])});
    std::vector<QVariantList> totals;
    for (const TCashRevenueTotal& t : ReadCashRevenueTotals(Db(), request))
        totals.push_back({t.KontoKood, t.KontoNimi, t.Summa1, ReportAmountText(t.Summa1)});
    // Created once and refilled in later runs, since the data sources and the report pipeline hold
    // on to these objects.
    if (!queRows) {
        queRows = new TQuery(nullptr, this);
        queTotals = new TQuery(nullptr, this);
    }
    FillMemoryTable(*queRows, QStringLiteral("Ccrep"), RowColumns, rows);
    FillMemoryTable(*queTotals, QStringLiteral("CcrepTotals"), TotalColumns, totals);
    // Binds both grids on the first run only; repeating it would add the columns a second time.
    if (!cxGrid1->DataSource()) {
        cxGrid1->SetDataSource(new TDataSource(queTotals, this));
        cxGrid1->AddColumn(QStringLiteral("colAccount"), QStringLiteral("KONTOKOOD"),
                           Translate(QStringLiteral("Account")));
        cxGrid1->AddColumn(QStringLiteral("colName"), QStringLiteral("KONTONIMI"),
                           Translate(QStringLiteral("Account Name")));
        cxGrid1->AddColumn(QStringLiteral("colSumma"), QStringLiteral("SUMMA1"), QStringLiteral("Summa"));
        cxGrid2->SetDataSource(new TDataSource(queRows, this));
        const struct {
            const char* Name;
            const char* Field;
            const char* Caption;
        } columns[] = {{"colKonto", "KONTOKOOD", "Konto"},
                       {"colDate", "DATETEXT", "Kuupäev"},
                       {"colKassa", "KASSAPANK", "Kassa / Pank"},
                       {"colCompany", "COMPANY", "Klient / Hankija"},
                       {"colDocNo", "DOCNO", "Dok. nr."},
                       {"colArveKp", "ARVEKUUPAEV", "Arve kp. "},
                       {"colArveNr", "ARVENR", "Arve nr."},
                       {"colText", "REAKIRJELDUS", "Kirjeldus"},
                       {"colSumma", "SUMMA1", "Summa"}};
        // These captions are shown as written, without Translate, and are decoded as UTF-8 because
        // "Kuupäev" has a letter outside ASCII. The names and fields are plain ASCII, so Latin-1
        // is enough for them.
        for (const auto& c : columns)
            cxGrid2->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), QString::fromUtf8(c.Caption));
    }
    const bool detail = edtOrder->currentIndex() == 1;
    Layout->ClearLayout();
    // Summary and detail layouts both print from Rows; queTotals feeds only the summary grid.
    if (!Layout->FindPipeline(QStringLiteral("Rows")))
        Layout->AddPipeline(QStringLiteral("Rows"), queRows);
    LoadLayout(*Layout,
               detail ? QStringLiteral("CashRevenueDetail.json") : QStringLiteral("CashRevenueSummary.json"),
               TppEventRegistry{});
    SetLabel(QStringLiteral("lblPeriodValue"), DateToStr(datFrom->Date()) + QLatin1Char(' ') +
                                                   Translate(QStringLiteral("to")) + QLatin1Char(' ') +
                                                   DateToStr(datTo->Date()));
    const bool bank = request.BankId > 0, cash = request.CashId > 0;
    SetLabel(QStringLiteral("lblCashValue"),
             cash ? edtCash->Text() : Translate(QStringLiteral("All Cash Accounts")));
    SetLabel(QStringLiteral("lblBankValue"),
             bank ? edtBank->Text() : Translate(QStringLiteral("All Bank Accounts")));
    // With neither chosen, both pairs show their "All" text. A chosen cash account hides the bank
    // pair, and a chosen bank account hides the cash pair. CheckParameters refuses both together.
    ShowLabel(QStringLiteral("lblBank"), !cash || bank);
    ShowLabel(QStringLiteral("lblBankValue"), !cash || bank);
    ShowLabel(QStringLiteral("lblCash"), !bank || cash);
    ShowLabel(QStringLiteral("lblCashValue"), !bank || cash);
    SetLabel(QStringLiteral("lblTypeValue"), edtOrder->currentText());
    // The sum of the unformatted row amounts, formatted once at the end, so the text formatting of
    // single rows does not add up in it.
    SetLabel(QStringLiteral("lblTotalValue"), ReportAmountText(total));
    SetLabel(QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
}

// The lambda runs when the window is opened, so Data and its database are needed then, not during
// registration.
void RegisterCashRevenueReport()
{
    RegisterWindowFactory(QStringLiteral("frmCashRevenueReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmCashRevenueReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
