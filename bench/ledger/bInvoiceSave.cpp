// One more invoice saved (its header, line, open item and transaction) in a company whose year already
// holds 2,000 or 100,000 invoices, each with its transaction, line and open item, made by SQL inserts
// once per size; and the same at 100,000 without the indexes the save's number look-ups use, to show
// what they are worth. The save alone is timed, not the filling of its working copy.

#include "app/uCompanyTemplate.h"
#include "app/uSettings.h"
#include "bench/bMain.h"
#include "documents/sales/uInvoiceSave.h"
#include "documents/sales/uInvoiceWorking.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormatSettings.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <tuple>

namespace {

// Lies in 2014, the year the company is created for, and after the last day given to the bulk-made
// invoices, so each saved invoice is the newest by date.
const TDateTime SaveDay = EncodeDate(2014, 5, 6);

// One company with the ids its invoices refer to. Members are destroyed in reverse order, so Db
// goes before Dir and the database object is gone by the time its folder is deleted.
struct TSaveBench {
    QTemporaryDir Dir;
    TDatabase Db;
    TInvoiceSaveContext Context;
    int Eur = 0, Customer = 0, Sales = 0, Vat20 = 0, Service = 0;
    // Counts the invoices NewInvoice has prepared, the one made during setup included; it supplies
    // the number in BILLNR.
    int Saved = 0;
};

// Runs one insert and returns the new row's id. The id is the connection's last one, so it must be
// read before anything else is inserted.
int Insert(TDatabase& db, const QString& sql, const QVariantList& values = {})
{
    db.Execute(sql, values);
    return int(db.LastInsertId());
}

// Fills the working copy with a new invoice of one service line, 100 + 20 % VAT.
void NewInvoice(TSaveBench& b)
{
    PrepareInvoiceWorkingTables(b.Db, true);
    const int id = AppendWorkingInvoiceHeader(b.Db, {QStringLiteral("77"), SaveDay, 0, b.Eur, 0, {}});
    // There is no WHERE here: the header just appended must be the only row in the working table.
    // The counter rises before use, giving S-1, S-2 and so on, and the S- prefix keeps these
    // numbers apart from the B- numbers of the bulk rows.
    b.Db.Execute(QStringLiteral("update memory.MINVOICES set BILLNR = ?, PARTNERID = ?, VAT_TAX_BOUND = 2, "
                                "DEADLINE = '2014-05-20'"),
                 {QStringLiteral("S-%1").arg(++b.Saved), b.Customer});
    const int key = AppendWorkingInvoiceLine(b.Db, id, 0);
    // The sums are written ready-made and must agree with each other: 1 x 100 = 100 net, and 120
    // with the 20 % tax.
    b.Db.Execute(QStringLiteral("update memory.MINVOICEDETAILS set HIDENLINENO = AUTOINC, ARTICLEID = ?, "
                                "ARTICLETYPEID = 2, QUANTITY = 1, PRICE = 100, LSUM = 100, LTAXSUM = 120, "
                                "TAXID = ?, ACCOUNTID = ?, description = 'Work', InventoryIncomplete = '-' "
                                "where AUTOINC = ?"),
                 {b.Service, b.Vat20, b.Sales, key});
    // Comes last, once the line carries its sums.
    RecalcWorkingInvoiceTotals(b.Db, 0, 0);
}

// A refused save ends the whole run, so a quick failure can't pass for a quick save.
void Save(TSaveBench& b)
{
    const TInvoiceSaveResult r = SaveInvoice(b.Db, b.Context);
    if (!r.Saved())
        qFatal("the invoice was not saved: %s", qPrintable(r.Message));
}

// A company of `invoices` invoices in 2014; `indexed` false drops the number look-ups' indexes.
std::unique_ptr<TSaveBench> MakeCompany(int invoices, bool indexed)
{
    auto b = std::make_unique<TSaveBench>();
    SetCountryFormatSettings(QStringLiteral("EE"));
    const QString folder = b->Dir.filePath(QStringLiteral("company"));
    CreateCompanyDatabase(folder, QStringLiteral("EE"), 2014);
    TDatabase& db = b->Db;
    db.OpenCompanyFolder(folder);
    b->Eur = db.ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
    const auto account = [&](const char* code) {
        return Insert(db,
                      QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                     "(?, ?, 0, 0, 0)"),
                      {QLatin1String(code), QLatin1String(code)});
    };
    const int receivable = account("B1131"), vat = account("B2410");
    b->Sales = account("B3000");
    // These settings hold account ids as text, not account codes.
    SetUserSetting(db, QStringLiteral("default-accounts-5"), QString::number(receivable));
    SetUserSetting(db, QStringLiteral("default-accounts-9"), QString::number(account("B3212")));
    SetUserSetting(db, QStringLiteral("default-accounts-10"), QString::number(account("B4511")));
    b->Vat20 = Insert(db,
                      QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, TAXTYPEID) values "
                                     "('20%', 'VAT 20%', 20, ?, 1)"),
                      {vat});
    b->Customer =
        Insert(db, QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, CACCOUNTID, "
                                  "Country_id, ALERATE) values ('C1', 'Mets OU', 0, 1, 7, 0)"));
    b->Service =
        Insert(db,
               QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, PROFITACCOUNTID) values "
                              "('SV', 'Service', 'h', 2, ?)"),
               {b->Sales});
    b->Context.User = QStringLiteral("anna");
    b->Context.EuroDate = EncodeDate(2011, 1, 1);
    b->Context.Country = QStringLiteral("EE");
    b->Context.BaseCurrencyId = b->Eur;
    // The first invoice through the save gives the transaction code the rest are filed under.
    NewInvoice(*b);
    Save(*b);
    // Read before the bulk insert below, which files its own batches under this code.
    const int code = db.ExecuteScalar(QStringLiteral("select max(BATCHCODEID) from BATCHES")).toInt();
    // Bulk ids are n + 1000, clear of the low ids the first save took. A batch and its invoice
    // share the same id, so entries, lines and open items can compute their parent's id without a
    // look-up: n = 1 gives batch 1001 and invoice 1001.
    const int base = 1000;
    TTransaction tr(db);
    // Spreads the invoices evenly over 120 days by integer division. With 2,000 invoices, n = 16
    // gives day 0 (1 January), n = 17 gives day 1, and the last, n = 1999, gives day 119 (30
    // April).
    const QString days = QStringLiteral("date('2014-01-01', '+' || (n * 120 / %1) || ' days')").arg(invoices);
    // Counts n from 1 to invoices - 1, as the invoice already saved is one of the total: 1,999
    // rows for 2,000. The first row comes before the limit is tested, so a size below 2 would
    // still yield one.
    const QString numbers =
        QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c where n < %1) ")
            .arg(invoices - 1);
    // NR is n + 1, leaving 1 free for the invoice saved first. The arg calls bind to this literal
    // alone, since the prefix already has its limit filled in.
    db.Execute(numbers +
               QStringLiteral("insert into BATCHES (ID, BATCHCODEID, NR, DOCUMENT, DATE, MODULEID, "
                              "ISDELETED, CURRENCYID, CURRENCYRATE, TOTALSUM) select n + %1, %2, n + 1, "
                              "'B-' || n, %3, 'I', 0, %4, 1, 120 from c")
                   .arg(base)
                   .arg(code)
                   .arg(days)
                   .arg(b->Eur));
    // Each pass adds one entry to every bulk batch, and the three together balance: 120 debit
    // against 100 + 20 credit. The rate is 1, so the currency amounts and the base amounts are the
    // same placeholders.
    for (const auto& [nr, accountId, debit, credit] :
         {std::tuple{1, receivable, 120, 0}, {2, b->Sales, 0, 100}, {3, vat, 0, 20}})
        db.Execute(numbers +
                   QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                                  "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, "
                                  "MODULEID) select n + %1, %2, %3, 1, %4, 1, %5, %6, %5, %6, 'I' from c")
                       .arg(base)
                       .arg(nr)
                       .arg(accountId)
                       .arg(b->Eur)
                       .arg(debit)
                       .arg(credit));
    db.Execute(numbers +
               QStringLiteral("insert into INVOICES (ID, NR, BILLNR, DOCDATE, TRANSDATE, PARTNERID, "
                              "CURRENCYID, CURRENCYRATE, TOTALSUM, TAXSUM, BATCHID, ISDELETED, "
                              "VAT_TAX_BOUND) select n + %1, n + 1, 'B-' || n, %2, %2, %3, %4, 1, 120, "
                              "20, n + %1, 0, 2 from c")
                   .arg(base)
                   .arg(days)
                   .arg(b->Customer)
                   .arg(b->Eur));
    db.Execute(numbers +
               QStringLiteral("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, "
                              "TAXID, LSUM, ACCOUNTID, DESCRIPTION, FIRSTID, HIDENLINENO) select n + "
                              "%1, %2, 1, 100, %3, 100, %4, 'Work', 0, 1 from c")
                   .arg(base)
                   .arg(b->Service)
                   .arg(b->Vat20)
                   .arg(b->Sales));
    // PAID is 0 against a total of 120, so each bulk invoice stays open in full.
    db.Execute(numbers +
               QStringLiteral("insert into PAID (DEADLINE, INVOICEID, TOTALSUM, PAID, CURRENCYID, "
                              "PARTNERID, BILLNR, DOCDATE) select %1, n + %2, 120, 0, %3, %4, 'B-' || "
                              "n, %1 from c")
                   .arg(days)
                   .arg(base)
                   .arg(b->Eur)
                   .arg(b->Customer));
    // Dropped only after the first save and the bulk rows, so both variants hold the same data and
    // differ in these three indexes alone.
    if (!indexed)
        for (const char* index : {"BATCHES_IDX_CODE_NR", "INVOICES_IDX_BILLNR", "INVOICES_IDX_NR"})
            db.Execute(QStringLiteral("drop index \"%1\"").arg(QLatin1String(index)));
    tr.Commit();
    // Gathers the query planner's statistics from the filled tables and the indexes that remain;
    // run any earlier, it would describe a nearly empty company.
    db.Execute(QStringLiteral("analyze"));
    return b;
}

// Builds a company at its first request and keeps it for later calls with the same size and index
// choice. A kept company also retains the invoices saved into it, so it grows with each run.
TSaveBench& Company(int invoices, bool indexed)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<TSaveBench>> companies;
    auto& b = companies[{invoices, indexed}];
    if (!b)
        b = MakeCompany(invoices, indexed);
    return *b;
}

// The company is fetched before the loop, so building it is not timed. The working copy has to be
// refilled before every save, with the clock stopped.
void BM_InvoiceSave(benchmark::State& state)
{
    TSaveBench& b = Company(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        NewInvoice(b);
        state.ResumeTiming();
        Save(b);
    }
    // Counted after the loop, so the invoices just saved are included and the figure ends above
    // the nominal size.
    state.counters["invoices"] =
        double(b.Db.ExecuteScalar(
                       QStringLiteral("select count(*) from INVOICES where DOCDATE between '2014-01-01' and "
                                      "'2014-12-31'"))
                   .toInt());
}
// The fixed count makes every case add the same 40 invoices: 2 % growth at 2,000 and 0.04 % at
// 100,000, so the size under test hardly moves.
BENCHMARK(BM_InvoiceSave)
    ->ArgNames({"invoices", "indexed"})
    ->Args({2000, 1})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace

ZOLBEK_BENCHMARK_MAIN()
