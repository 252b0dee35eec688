/*
 * Computes the report in SQL, in stages held in memory tables that share one suffix. Three grouped
 * passes over the run lines give each asset its depreciation before and inside the period and its
 * account; the asset cards are joined to these, a series of updates completes the derived amounts,
 * and two last tables add account names and totals. The reading functions only query those tables,
 * so they need a finished build with the same suffix. The ten amounts keep one fixed order from
 * the column list through the summary to the structure they are read into.
 */
#include "assets/uFAssetsReport.h"

#include "assets/uAmortRun.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"

#include <iterator>

namespace fassets_report {

// Every base name that BuildFAssetsReport creates has to stand here, or DropFAssetsReportTables
// would leave that table behind.
const char* const WorkingTables[] = {
    "tmp_fasset1",       "tmp_fasset2", "tmp_fasset3", "tmp_fasset_lopp_detailed", "tmp_fasset_vahe_detailed",
    "tmp_fasset_summary"};

// One asset's run lines within `where` (over AMORT a and AMORTDETAIL d): the sum of their charges,
// rounded to cents, and the asset account of the latest of them (the latest run, then the latest
// line), named so that no engine picks an account of its own.
QString GroupedLines(const QString& accountAlias, const QString& sumAlias, const QString& where)
{
    // The condition is used twice: here over r, and in the outer WHERE over a. The swap is a plain
    // text replacement, so `where` may contain "a." only as the alias of AMORT. Its positional
    // values must be bound twice as well, first for this subselect and then for the outer query.
    const QString latest =
        QStringLiteral("(SELECT l.ASSETACCOUNTID FROM AMORTDETAIL l JOIN AMORT r ON r.ID = l.AMORTID "
                       "WHERE l.ASSETID = d.ASSETID AND %1 ORDER BY r.PeriodStart DESC, l.ID DESC LIMIT 1)")
            .arg(QString(where).replace(QLatin1String("a."), QLatin1String("r.")));
    QString sql = QStringLiteral("SELECT %1 AS %2, d.ASSETID AS assetid").arg(latest, accountAlias);
    if (!sumAlias.isEmpty())
        sql += QStringLiteral(", CAST(ROUND(SUM(COALESCE(d.PERIODSUM, 0)), 2) AS FLOAT) AS %1").arg(sumAlias);
    // The join to FASSETS adds no column; it drops run lines whose asset no longer exists.
    return sql + QStringLiteral(" FROM AMORTDETAIL d JOIN AMORT a ON a.ID = d.AMORTID "
                                "JOIN FASSETS f ON f.ID = d.ASSETID WHERE %1 GROUP BY d.ASSETID")
                     .arg(where);
}

QString Money(const QString& expression)
{
    return QStringLiteral("CAST(ROUND(%1, 2) AS FLOAT)").arg(expression);
}

TFAssetsReportAmounts ReadAmounts(const QVariantList& row, int first)
{
    TFAssetsReportAmounts a;
    // The pointers follow the order of FAssetsReportAmountColumns. Swapping two entries in only
    // one of the places would show amounts under the wrong heading without any error.
    double* fields[] = {&a.CostStart,  &a.Additions,    &a.Disposals, &a.CostEnd,    &a.DeprStart,
                        &a.DeprPeriod, &a.DeprDisposed, &a.DeprEnd,   &a.ValueStart, &a.ValueEnd};
    for (int k = 0; k < 10; ++k)
        *fields[k] = row[first + k].toDouble();
    return a;
}

// Builds the column list by putting each amount's name into both patterns. For alg_kulum the
// summary's patterns give "CAST(ROUND(SUM(alg_kulum), 2) AS FLOAT) AS alg_kulum"; with "%1" and no
// suffix the result is the bare name.
QString AmountList(const QString& prefix, const QString& suffix)
{
    QStringList names;
    for (const char* c : FAssetsReportAmountColumns())
        names << prefix.arg(QLatin1String(c)) + (suffix.isEmpty() ? QString() : suffix.arg(QLatin1String(c)));
    return names.join(QStringLiteral(", "));
}

} // namespace fassets_report

using namespace fassets_report;

const std::vector<const char*>& FAssetsReportAmountColumns()
{
    static const std::vector<const char*> columns = {
        "alg_soetus_maks", "per_soetus_maks", "per_likv_maks", "lopp_soetus_maks", "alg_kulum",
        "per_kulum",       "likvid_kulum",    "lopp_kulum",    "alg_jaak_maks",    "lopp_jaak_maks"};
    return columns;
}

QString FAssetsReportTable(const QString& base, const QString& suffix)
{
    return QStringLiteral("memory.") + base + suffix;
}

void DropFAssetsReportTables(TDatabase& db, const QString& suffix)
{
    for (const char* base : WorkingTables)
        DropMemoryTable(&db, QLatin1String(base) + suffix);
}

TFAssetsReportRefusal CheckFAssetsReport(TDatabase& db, const TFAssetsReportQuery& q)
{
    if (q.Estonian && q.Start < q.EuroDate)
        return TFAssetsReportRefusal::BeforeEuro;
    const QDate last = AmortDate(db.ExecuteScalar(QStringLiteral("SELECT MAX(PeriodEnd) FROM AMORT")));
    // With no runs at all MAX gives NULL, which counts as no valid date and is refused like an end
    // that lies too late.
    if (!last.isValid() || q.End > last)
        return TFAssetsReportRefusal::NoRuns;
    return TFAssetsReportRefusal::None;
}

void BuildFAssetsReport(TDatabase& db, const TFAssetsReportQuery& q, const QString& suffix)
{
    const auto table = [&suffix](const char* base) {
        return FAssetsReportTable(QLatin1String(base), suffix);
    };
    const QVariant s = AmortDateValue(q.Start), e = AmortDateValue(q.End);
    // Runs starting in the period's last 30 days name the account; a run after the end belongs to a
    // later report, so it names none here.
    const QVariant e30 = AmortDateValue(q.End.addDays(-30));

    // The snapshot is held to the end of the function, so the run sums, the asset cards and the
    // account names read last belong to the same state of the books.
    TReadSnapshot reading(db);
    SelectIntoMemory(&db, QStringLiteral("tmp_fasset1") + suffix,
                     GroupedLines(QStringLiteral("pvara_konto_id1"), QStringLiteral("alg_kulum"),
                                  QStringLiteral("a.PeriodStart < ?")),
                     {s, s});
    SelectIntoMemory(&db, QStringLiteral("tmp_fasset2") + suffix,
                     GroupedLines(QStringLiteral("pvara_konto_id2"), QStringLiteral("per_kulum"),
                                  QStringLiteral("a.PeriodStart >= ? AND a.PeriodEnd <= ?")),
                     {s, e, s, e});
    // Only the account is wanted from this pass, hence the empty sum alias. For an end of 31
    // December the window opens on 1 December, so a run starting on the first of the last month
    // falls inside it.
    SelectIntoMemory(&db, QStringLiteral("tmp_fasset3") + suffix,
                     GroupedLines(QStringLiteral("pvara_konto_id3"), QString(),
                                  QStringLiteral("a.PeriodStart >= ? AND a.PeriodStart <= ?")),
                     {e30, e, e30, e});

    // The assets held at some time of the period, their figures before the completion.
    const QString inPeriod = QStringLiteral("(%1 >= :S AND %1 <= :E)");
    const QString purchasedIn = inPeriod.arg(QLatin1String("f.PURCHASED"));
    const QString endedIn = inPeriod.arg(QLatin1String("f.\"END\""));
    const QString price = QStringLiteral("COALESCE(f.PRICE, 0)");
    const QString before = QStringLiteral("COALESCE(fas1.alg_kulum, 0)");
    const QString during = QStringLiteral("COALESCE(fas2.per_kulum, 0)");
    const QString pricestart = QStringLiteral("COALESCE(f.PRICESTART, 0)");
    // The account is chosen by whether a pass has a row for the asset, not by whether that row
    // names an account: the last 30 days win, then the lines before the period, then those inside
    // it. An asset in none of them gets NULL, read back later as 0. The written-off depreciation
    // already includes PRICESTART here, while alg_kulum and per_kulum receive it only in the
    // completion. The amounts set to 0 are columns for the completion to fill.
    QString sql =
        QStringLiteral(
            "SELECT f.ID AS id, f.NAME AS nimetus, f.PURCHASED AS soetus_kuup, %1 AS soetus_kulum, "
            "CASE WHEN fas3.assetid IS NOT NULL THEN fas3.pvara_konto_id3 WHEN fas1.assetid IS NOT NULL "
            "THEN fas1.pvara_konto_id1 ELSE fas2.pvara_konto_id2 END AS pvara_konto_id, ")
            .arg(Money(pricestart)) +
        QStringLiteral("%1 AS alg_soetus_maks, %2 AS per_soetus_maks, %3 AS per_likv_maks, ")
            .arg(Money(QStringLiteral("CASE WHEN f.PURCHASED < :S THEN %1 ELSE 0 END").arg(price)),
                 Money(QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(purchasedIn, price)),
                 Money(QStringLiteral("CASE WHEN %1 THEN %2 ELSE 0 END").arg(endedIn, price))) +
        QStringLiteral("CAST(0 AS FLOAT) AS lopp_soetus_maks, %1 AS alg_kulum, %2 AS per_kulum, %3 AS "
                       "likvid_kulum, CAST(0 AS FLOAT) AS lopp_kulum, CAST(0 AS FLOAT) AS alg_jaak_maks, "
                       "CAST(0 AS FLOAT) AS lopp_jaak_maks ")
            .arg(Money(before), Money(during),
                 Money(QStringLiteral("CASE WHEN %1 THEN %2 + %3 + %4 ELSE 0 END")
                           .arg(endedIn, during, before, pricestart))) +
        QStringLiteral("FROM FASSETS f LEFT JOIN %1 fas1 ON fas1.assetid = f.ID LEFT JOIN %2 fas2 ON "
                       "fas2.assetid = f.ID LEFT JOIN %3 fas3 ON fas3.assetid = f.ID "
                       "WHERE f.PURCHASED <= :E AND (f.\"END\" IS NULL OR f.\"END\" >= :S)")
            .arg(table("tmp_fasset1"), table("tmp_fasset2"), table("tmp_fasset3"));
    // The values stand in the order in which their names first appear in the statement: S, E, then
    // EURO and ACCOUNT if those conditions are added. A new condition has to append its text and
    // its value together.
    QVariantList params{s, e};
    if (q.Estonian) {
        sql += QStringLiteral(" AND f.START >= :EURO");
        params << AmortDateValue(q.EuroDate);
    }
    // This tests the account on the asset's card, while the row is shown under the account of its
    // run lines, so a filtered report can still list another account.
    if (q.AccountId > 0) {
        sql += QStringLiteral(" AND f.ASSETACCOUNTID = :ACCOUNT");
        params << q.AccountId;
    }
    SelectIntoMemory(&db, QStringLiteral("tmp_fasset_vahe_detailed") + suffix, sql, params);

    // The completion, one step over every row after the other, in whole cents.
    const QString vahe = table("tmp_fasset_vahe_detailed");
    // Order matters: PRICESTART must be in the depreciation before the end figures are formed, and
    // the book values need both finished. Take cost 1200, PRICESTART 200, 300 depreciated before
    // the period and 100 in it, bought earlier. The start depreciation becomes 500, the end
    // depreciation 600 and the book value goes from 700 to 600. If the asset is written off in the
    // period, 1200 and 600 are disposed of and the end figures are all 0.
    const QString steps[] = {
        QStringLiteral("UPDATE %1 SET per_kulum = ROUND(per_kulum + soetus_kulum, 2) WHERE soetus_kuup >= ? "
                       "AND soetus_kuup <= ?"),
        QStringLiteral("UPDATE %1 SET alg_kulum = ROUND(alg_kulum + soetus_kulum, 2) WHERE soetus_kuup < ?"),
        QStringLiteral("UPDATE %1 SET lopp_soetus_maks = ROUND(alg_soetus_maks + per_soetus_maks - "
                       "per_likv_maks, 2)"),
        QStringLiteral("UPDATE %1 SET lopp_kulum = ROUND(alg_kulum + per_kulum - likvid_kulum, 2)"),
        QStringLiteral("UPDATE %1 SET alg_jaak_maks = CASE WHEN alg_soetus_maks <> 0 THEN "
                       "ROUND(alg_soetus_maks - alg_kulum, 2) ELSE 0 END"),
        QStringLiteral("UPDATE %1 SET lopp_jaak_maks = CASE WHEN lopp_soetus_maks <> 0 THEN "
                       "ROUND(lopp_soetus_maks - lopp_kulum, 2) ELSE 0 END"),
    };
    {
        TTransaction completion(&db);
        // The first two steps never touch the same row, and since the asset query admits only
        // purchases up to the end, each row gets PRICESTART exactly once.
        db.Execute(steps[0].arg(vahe), {s, e});
        db.Execute(steps[1].arg(vahe), {s});
        for (int k = 2; k < int(std::size(steps)); ++k)
            db.Execute(steps[k].arg(vahe));
        completion.Commit();
    }

    // The left join keeps assets whose account is NULL or no longer exists; their code and name
    // stay NULL.
    SelectIntoMemory(&db, QStringLiteral("tmp_fasset_lopp_detailed") + suffix,
                     QStringLiteral("SELECT v.*, a.CODE AS konto_kood, a.NAME AS konto_nimetus FROM %1 v "
                                    "LEFT JOIN ACCOUNTS a ON a.ID = v.pvara_konto_id")
                         .arg(vahe));
    // Code and name are the same throughout a group, so MAX merely picks that one value. Assets
    // without an account form a group of their own, whose konto_info is a single blank.
    SelectIntoMemory(
        &db, QStringLiteral("tmp_fasset_summary") + suffix,
        QStringLiteral(
            "SELECT pvara_konto_id, MAX(konto_kood) AS konto_kood, MAX(COALESCE(konto_kood, '') || "
            "' ' || COALESCE(konto_nimetus, '')) AS konto_info, %1 FROM %2 GROUP BY pvara_konto_id")
            .arg(AmountList(QStringLiteral("CAST(ROUND(SUM(%1), 2) AS FLOAT)"), QStringLiteral(" AS %1")),
                 table("tmp_fasset_lopp_detailed")));
}

std::vector<TFAssetsReportLine> FAssetsReportLines(TDatabase& db, const QString& suffix)
{
    std::vector<TFAssetsReportLine> lines;
    // Rows without an account code sort first, and the id settles equal names so that the order is
    // stable between readings.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("SELECT id, nimetus, soetus_kuup, pvara_konto_id, konto_kood, konto_nimetus, %1 "
                            "FROM %2 ORDER BY COALESCE(konto_kood, '') COLLATE NOCASE, nimetus COLLATE "
                            "NOCASE, id")
                 .arg(AmountList(QStringLiteral("%1"), QString()),
                      FAssetsReportTable(QStringLiteral("tmp_fasset_lopp_detailed"), suffix)))) {
        TFAssetsReportLine l;
        l.Id = r[0].toInt();
        l.Name = r[1].toString();
        l.Purchased = AmortDate(r[2]);
        l.AccountId = r[3].toInt();
        l.AccountCode = r[4].toString();
        l.AccountName = r[5].toString();
        // The amounts start after the six leading columns of the SELECT; a column added before
        // them moves this index.
        l.Amounts = ReadAmounts(r, 6);
        lines.push_back(l);
    }
    return lines;
}

std::vector<TFAssetsReportAccount> FAssetsReportAccounts(TDatabase& db, const QString& suffix)
{
    std::vector<TFAssetsReportAccount> accounts;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("SELECT pvara_konto_id, konto_kood, konto_info, %1 FROM %2 ORDER BY "
                                       "COALESCE(konto_kood, '') COLLATE NOCASE, pvara_konto_id")
                            .arg(AmountList(QStringLiteral("%1"), QString()),
                                 FAssetsReportTable(QStringLiteral("tmp_fasset_summary"), suffix)))) {
        TFAssetsReportAccount a;
        a.AccountId = r[0].toInt();
        a.AccountCode = r[1].toString();
        // Trimming turns the lone blank of a group without code and name into an empty text.
        a.AccountInfo = r[2].toString().trimmed();
        a.Amounts = ReadAmounts(r, 3);
        accounts.push_back(a);
    }
    return accounts;
}
