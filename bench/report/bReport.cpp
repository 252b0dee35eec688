// A ledger of 10,000 lines grouped by account, laid out and written as PDF; the counter
// "pages/s" is report pages per second. The layout alone is measured beside it.

#include "bench/bMain.h"
#include "platform/db/uMemTable.h"
#include "platform/report/uReportOutput.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// Divides evenly into the 250 rows each account gets, so the ledger holds 40 accounts with no
// short group at the end.
constexpr int LineCount = 10000;

// Fills an in-memory table with the same rows on every call, since each value follows from the row
// index, so both benchmarks lay out identical data. The caller owns the table.
std::unique_ptr<TMemTable> MakeLedger()
{
    auto t = std::make_unique<TMemTable>(QStringLiteral("BENCH_LEDGER"));
    t->AddFieldDef(QStringLiteral("ID"), ftAutoInc);
    t->AddFieldDef(QStringLiteral("ACCOUNT"), ftString, 10);
    t->AddFieldDef(QStringLiteral("DOCDATE"), ftDate);
    t->AddFieldDef(QStringLiteral("MEMO"), ftString, 60);
    t->AddFieldDef(QStringLiteral("DEBIT"), ftFloat);
    t->AddFieldDef(QStringLiteral("CREDIT"), ftFloat);
    t->CreateTable(true);
    t->Open();
    for (int i = 0; i < LineCount; ++i) {
        t->Append();
        // Integer division gives 250 consecutive rows one account: rows 0 to 249 get 1000, row 250
        // starts 1001 and the last rows get 1039. Rows of an account must stay together, because
        // the report groups on this field without sorting here.
        t->FieldByName(QStringLiteral("ACCOUNT"))->SetAsString(QString::number(1000 + i / 250));
        // The day stops at 28, so it is valid in every month, February included. Row 13 gets 14
        // February 2026; dates do not ascend within an account.
        t->FieldByName(QStringLiteral("DOCDATE"))->SetAsDateTime(EncodeDate(2026, 1 + i % 12, 1 + i % 28));
        t->FieldByName(QStringLiteral("MEMO"))->SetAsString(QStringLiteral("Entry %1 of the ledger").arg(i));
        // Even rows carry a debit and odd rows a credit, the other side being zero: row 0 debits
        // 10.50, row 1 credits 8.25. Account 1000 thus totals 16,812.50 debit and 16,531.25
        // credit.
        t->FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(i % 2 ? 0 : 10.5 + i);
        t->FieldByName(QStringLiteral("CREDIT"))->SetAsFloat(i % 2 ? 7.25 + i : 0);
        t->Post();
    }
    // Appending leaves the cursor at the end, so it goes back to the first row before the table is
    // handed out.
    t->First();
    return t;
}

// Adds one amount column to a band, for detail values and totals alike, so that both share width,
// format and right alignment. The component is returned for the caller to set what differs, such
// as the group a total resets on.
TppComponent* Amount(TppBand* band, const QString& name, TppComponentKind kind, const QString& field,
                     double left)
{
    TppComponent* c = band->Add(kind, name, left, 0.5, 30, 4);
    c->DataPipeline = QStringLiteral("Ledger");
    c->DataField = field;
    c->DisplayFormat = QStringLiteral("# ### ##0.00;-# ### ##0.00");
    // The unused side of a detail row stays empty, while a total of zero is still printed.
    c->BlankWhenZero = kind == TppComponentKind::DBText;
    c->Alignment = TppAlignment::Right;
    return c;
}

// Expects the table to be registered on the report under the pipeline name "Ledger", which the
// bands refer to by string. Header labels and detail fields share the left positions 0, 22, 120
// and 155; moving a column means changing both, and its totals too.
void BuildLedger(TppReport& r)
{
    r.DataPipeline = QStringLiteral("Ledger");
    r.TwoPass = true;
    r.Title()->Height = 10;
    r.Title()
        ->AddLabel(QStringLiteral("lblTitle"), QStringLiteral("General Ledger"), 0, 0, 80, 8)
        ->Font.Size = 14;
    r.PageHeader()->Height = 6;
    for (auto [name, text, left] : {std::tuple{"lblDate", "Date", 0.0},
                                    {"lblMemo", "Description", 22.0},
                                    {"lblDebit", "Debit", 120.0},
                                    {"lblCredit", "Credit", 155.0}})
        r.PageHeader()->AddLabel(QLatin1String(name), QLatin1String(text), left, 0, 30)->Font.Bold = true;
    TppGroup* g = r.AddGroup(QStringLiteral("grpAccount"), QStringLiteral("ACCOUNT"));
    // An account's 250 detail rows of height 5 add up to 1250, so a group runs on over page
    // breaks.
    g->ReprintHeader = true;
    g->Header()->Height = 6;
    g->Header()
        ->AddDBText(QStringLiteral("txtAccount"), QStringLiteral("Ledger"), QStringLiteral("ACCOUNT"), 0, 0.5,
                    40)
        ->Font.Bold = true;
    g->Footer()->Height = 7;
    g->Footer()->AddLine(QStringLiteral("lnTotal"), 120, 0.5, 70);
    // Tied to the account group by name, so each footer totals its own account only.
    Amount(g->Footer(), QStringLiteral("sumDebit"), TppComponentKind::DBCalc, QStringLiteral("DEBIT"), 120)
        ->ResetGroup = g->Name();
    Amount(g->Footer(), QStringLiteral("sumCredit"), TppComponentKind::DBCalc, QStringLiteral("CREDIT"), 155)
        ->ResetGroup = g->Name();
    r.Detail()->Height = 5;
    TppComponent* date = r.Detail()->AddDBText(QStringLiteral("txtDate"), QStringLiteral("Ledger"),
                                               QStringLiteral("DOCDATE"), 0, 0.5, 20);
    date->DisplayFormat = QStringLiteral("dd.mm.yyyy");
    r.Detail()->AddDBText(QStringLiteral("txtMemo"), QStringLiteral("Ledger"), QStringLiteral("MEMO"), 22,
                          0.5, 95);
    Amount(r.Detail(), QStringLiteral("txtDebit"), TppComponentKind::DBText, QStringLiteral("DEBIT"), 120);
    Amount(r.Detail(), QStringLiteral("txtCredit"), TppComponentKind::DBText, QStringLiteral("CREDIT"), 155);
    r.Summary()->Height = 8;
    // No reset group is set here, unlike in the group footer, so these totals run over the whole
    // ledger.
    Amount(r.Summary(), QStringLiteral("sumAllDebit"), TppComponentKind::DBCalc, QStringLiteral("DEBIT"),
           120);
    Amount(r.Summary(), QStringLiteral("sumAllCredit"), TppComponentKind::DBCalc, QStringLiteral("CREDIT"),
           155);
    r.PageFooter()->Height = 8;
    TppComponent* page =
        r.PageFooter()->Add(TppComponentKind::SystemVariable, QStringLiteral("varPage"), 120, 2, 70, 5);
    page->VarType = TppSysVar::PageNoDesc;
    page->Alignment = TppAlignment::Right;
}

void BM_LedgerToPdf(benchmark::State& state)
{
    // Table and report are built before the loop and stay out of the timing. The report gets a raw
    // pointer to the table, so the table is declared first and destroyed last.
    auto ledger = MakeLedger();
    TppReport report(QStringLiteral("General Ledger"));
    report.AddPipeline(QStringLiteral("Ledger"), ledger.get());
    BuildLedger(report);
    size_t pages = 0, bytes = 0;
    for (auto _ : state) {
        const TppPageList laidOut = RenderReport(report);
        const QByteArray pdf = PdfBytes(laidOut);
        // Pages add up over the iterations, for the rate, while the byte count below keeps just
        // the last document's size.
        pages += laidOut.size();
        bytes = static_cast<size_t>(pdf.size());
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
    // Dividing the sum by the iterations gives the pages of one report.
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
    state.counters["pdf_kB"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_LedgerToPdf)->Unit(benchmark::kMillisecond)->MinTime(5.0);

// The layout alone (two passes), without drawing.
void BM_LedgerLayout(benchmark::State& state)
{
    // Same data and report as in the PDF benchmark, so the gap between the two times is the cost
    // of writing the PDF.
    auto ledger = MakeLedger();
    TppReport report(QStringLiteral("General Ledger"));
    report.AddPipeline(QStringLiteral("Ledger"), ledger.get());
    BuildLedger(report);
    size_t pages = 0;
    for (auto _ : state)
        pages += RenderReport(report).size();
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LedgerLayout)->Unit(benchmark::kMillisecond)->MinTime(5.0);

} // namespace

ZOLBEK_WINDOW_BENCHMARK_MAIN()
