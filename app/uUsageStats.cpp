/*
 * Counts what the open company holds and sends the figures as the query of one GET. GatherStats
 * fills a TStats from open tables and direct SQL, with CountingMonth giving the period for the
 * posted batches; SendStats turns the record into an address through StatsRequestUrl and fetches
 * it. Neither of them asks StatsWanted, so that test is up to the caller. Address, country,
 * language and program version are not gathered here and have to be set before sending.
 */
#include "app/uUsageStats.h"

#include "app/uData.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/net/uHttp.h"

#include <QFileInfo>
#include <QUrl>

// The query is built from a fixed table of pairs, so the order of the table is the order in the
// address. The numbers p4, p17, p26 and p27 are not used.
QString StatsRequestUrl(const TStats& s)
{
    // Percent-encoding leaves only ASCII, so fromLatin1 loses nothing, and a "&" or "=" inside a
    // value cannot split a pair: "A&B" goes out as "A%26B".
    const auto text = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    const auto n = [](qint32 v) { return QString::number(v); };
    const std::pair<const char*, QString> params[] = {{"p2", text(s.UniqueId)},
                                                      {"p3", text(s.Product)},
                                                      {"p5", text(s.Country)},
                                                      {"p6", text(s.Language)},
                                                      {"p7", n(s.VatTaxBound)},
                                                      {"p8", n(s.Customers)},
                                                      {"p9", n(s.Vendors)},
                                                      {"p10", n(s.Items1)},
                                                      {"p11", n(s.Items2)},
                                                      {"p12", n(s.Items3)},
                                                      {"p13", n(s.FixedAssets)},
                                                      {"p14", n(s.Divisions)},
                                                      {"p15", n(s.CostObjects)},
                                                      {"p16", n(s.Projects)},
                                                      {"p18", n(s.Users)},
                                                      {"p19", n(s.InvoiceBatches)},
                                                      {"p20", n(s.BillBatches)},
                                                      {"p21", n(s.CashBatches)},
                                                      {"p22", n(s.BankBatches)},
                                                      {"p23", n(s.JournalBatches)},
                                                      {"p24", n(s.DeclarationBatches)},
                                                      {"p25", n(s.DepreciationBatches)},
                                                      {"p28", text(s.ProgramVersion)},
                                                      {"p29", n(s.Batches)},
                                                      {"p30", n(s.Invoices)},
                                                      {"p31", n(s.Bills)},
                                                      {"p32", n(s.Contracts)}};
    QStringList parts;
    for (const auto& [name, value] : params)
        parts << QLatin1String(name) + QLatin1Char('=') + value;
    return s.Address + QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

// Steps back two months and carries into the year before when that falls below 1. A day in January
// 2024 gives month -1, which becomes 11 of 2023, so the result is 1 to 30 November 2023; February
// gives 0, which becomes December.
void CountingMonth(TDateTime today, TDateTime& first, TDateTime& last)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(today, y, m, d);
    m -= 2;
    if (m < 1) {
        m += 12;
        --y;
    }
    first = EncodeDate(y, m, 1);
    // The last day is the day before the first of the next month, so month lengths and leap years
    // need no table. December has to roll over to January of the next year.
    const int nextY = m == 12 ? y + 1 : y;
    const int nextM = m == 12 ? 1 : m + 1;
    last = EncodeDate(nextY, nextM, 1) - 1;
}

namespace {

qint32 RowsOf(TDataSet* table)
{
    return table && table->Active() ? table->RecordCount() : 0;
}

} // namespace

// The grouped queries below return no row for a kind without records, and its field then keeps
// what it held. Pass a freshly made TStats, whose counts start at 0.
void GatherStats(TData& data, TDateTime today, TStats& s)
{
    bool isNumber = false;
    s.UniqueId = data.GetUserSetting(QStringLiteral("unique-id"));
    s.VatTaxBound = data.GetUserSetting(QStringLiteral("vat_tax_bound")).trimmed().toInt(&isNumber);
    if (!isNumber)
        s.VatTaxBound = 0;
    s.Customers = RowsOf(data.tblCustomers);
    s.Vendors = RowsOf(data.tblVendors);
    s.FixedAssets = RowsOf(data.tblFAssets);
    s.Divisions = RowsOf(data.tblDivisions);
    s.CostObjects = RowsOf(data.tblExpenses);
    s.Projects = RowsOf(data.tblProjects);
    s.Users = RowsOf(data.LoginUsersTable);

    TDatabase& db = *data.database;
    for (const QVariantList& row :
         db.ExecuteRows(QStringLiteral("SELECT COUNT(ID) AS KOKKU, TYPEID FROM ARTICLES GROUP BY TYPEID"))) {
        const int type = row.value(1).toInt();
        const qint32 count = row.value(0).toInt();
        if (type == 1)
            s.Items1 = count;
        else if (type == 2)
            s.Items2 = count;
        else if (type == 3)
            s.Items3 = count;
    }
    // The name is put into the SQL as it stands, since a table cannot be a bound parameter; pass
    // literals only.
    const auto count = [&db](const char* table) {
        return db.ExecuteScalar(QStringLiteral("SELECT COUNT(ID) AS KOKKU FROM %1").arg(QLatin1String(table)))
            .toInt();
    };
    s.Batches = count("BATCHES");
    s.Invoices = count("INVOICES");
    s.Bills = count("BILLS");
    s.Contracts = count("CONTRACTS");

    TDateTime first = 0, last = 0;
    CountingMonth(today, first, last);
    // Both ends are included, which fits the first and last day that CountingMonth gives. Batches
    // of modules not named below are left out here but still count in Batches.
    const QString sql =
        QStringLiteral("SELECT COUNT(ID) AS KOKKU, MODULEID FROM BATCHES WHERE ( DATE >= '%1' AND "
                       "DATE <= '%2' ) GROUP BY MODULEID")
            .arg(TData::DateToSql(first), TData::DateToSql(last));
    for (const QVariantList& row : db.ExecuteRows(sql)) {
        const QString module = row.value(1).toString();
        const qint32 n = row.value(0).toInt();
        if (module == QLatin1String("M"))
            s.InvoiceBatches = n;
        else if (module == QLatin1String("O"))
            s.BillBatches = n;
        else if (module == QLatin1String("B"))
            s.BankBatches = n;
        else if (module == QLatin1String("C"))
            s.CashBatches = n;
        else if (module == QLatin1String("P"))
            s.JournalBatches = n;
        else if (module == QLatin1String("V"))
            s.DepreciationBatches = n;
        else if (module == QLatin1String("D"))
            s.DeclarationBatches = n;
    }
}

// The file name is appended directly, so programFolder has to end in a path separator.
bool StatsWanted(const QString& programFolder, const QString& address)
{
    if (QFileInfo::exists(programFolder + QStringLiteral("nostats.txt")))
        return false;
    return !address.isEmpty() && address != QLatin1String("URL_STATS");
}

bool SendStats(const TStats& stats, const QString& caFile, TOnlineStop& stop)
{
    if (stop.IsSet() || !IsHttpsAddress(stats.Address))
        return false;
    THttpSettings settings;
    settings.CaFile = caFile;
    settings.ConnectTimeoutMs = 8000;
    settings.ReadTimeoutMs = 8000;
    THttpClient client(settings);
    // Registering lets a stop from another thread reach the running transfer. The client is a
    // local object, so it must be unregistered before the function returns; keep early returns out
    // of the part between.
    stop.Register(&client);
    THttpRequest request;
    // Ends the transfer as well when the stop came after the test above but before the client was
    // registered.
    request.Progress = [&stop](qint64, qint64) { return !stop.IsSet(); };
    const THttpResult r = client.Get(StatsRequestUrl(stats), request);
    stop.Unregister(&client);
    return r.Ok;
}
