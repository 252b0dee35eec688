/*
 * Supplies the data for printing a stored depreciation run, as one report query and a set of
 * voucher reads. The report needs its method labels first: AmortMethodLabels picks them by country
 * and OpenAmortReport binds them into its SELECT. The voucher side works from a batch id instead,
 * with a header read at once into a struct and separate open queries for entries and split rows.
 */
#include "assets/uAmortPrint.h"

#include "app/uQueries.h"
#include "assets/uAmortRun.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"

// A country other than 1 or 3 gets the default struct, whose Shown is false.
TAmortMethodLabels AmortMethodLabels(int countryKind, const std::function<QString(const QString&)>& translate)
{
    // An empty translate function is allowed; the source text is then used unchanged.
    const auto t = [&translate](const char* text) {
        return translate ? translate(QLatin1String(text)) : QString(QLatin1String(text));
    };
    TAmortMethodLabels l;
    if (countryKind == 1)
        l = {true, 1, t("Lineaarne"), t("Summa")};
    else if (countryKind == 3)
        l = {true, 3, t("Residual Value"), t("Straight-Line")};
    return l;
}

std::unique_ptr<TQuery> OpenAmortReport(TDatabase& db, int runId, const TAmortMethodLabels& labels,
                                        const QString& accountWord, const QString& totalWord)
{
    // The values follow the order in which the placeholders first appear, so a new placeholder
    // needs its value at the same position. With labels not shown, both CASE branches carry no
    // text; with them shown, a line whose METHODID is NULL takes Other. Sorting by acc.ID after
    // the code keeps accounts that share a code in separate runs of rows.
    return OpenOwnQuery(
        db,
        QStringLiteral(
            "SELECT d.ID AS id, acc.CODE AS pvKonto, acc.NAME AS pvKontoNimetus, fa.NAME AS nimetus, "
            "fa.PURCHASED AS soetatud, fa.PRICE AS Soetmaksumus, "
            "CASE WHEN d.METHODID = :METHOD THEN CAST(:FIRST AS VARCHAR(60)) ELSE CAST(:OTHER AS "
            "VARCHAR(60)) END AS meetod, d.PERCENT AS percent, d.PERIODSUM AS periodsum, d.VALUEAFTER AS "
            "valueafter, fa.PRICE - d.VALUEAFTER AS kogukulum, CAST(:ACCOUNTWORD AS VARCHAR(60)) || ' ' || "
            "COALESCE(acc.CODE, '') || ' ' || CAST(:TOTALWORD AS VARCHAR(60)) AS grouplabel "
            "FROM AMORTDETAIL d LEFT JOIN FASSETS fa ON fa.ID = d.ASSETID "
            "LEFT JOIN ACCOUNTS acc ON acc.ID = d.ASSETACCOUNTID WHERE d.AMORTID = :RUN "
            "ORDER BY COALESCE(acc.CODE, ''), acc.ID, fa.NAME, fa.PURCHASED, d.ID"),
        {labels.Shown ? labels.Method : -1, labels.Shown ? labels.First : QString(),
         labels.Shown ? labels.Other : QString(), accountWord, totalWord, runId});
}

TAmortVoucher ReadAmortVoucher(TDatabase& db, int batchId)
{
    TAmortVoucher v;
    // A batch of a module other than 'V' gives no row and so reads as not found.
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "SELECT c.CODE, c.NAME, b.NR, b.DATE, b.DOCUMENT FROM BATCHES b LEFT JOIN BATCHCODES c "
            "ON c.ID = b.BATCHCODEID WHERE b.ID = ? AND b.MODULEID = 'V'"),
        {batchId});
    if (batchId <= 0 || rows.empty())
        return v;
    const QVariantList& r = rows.front();
    v.Found = true;
    v.Code = r[0].toString();
    v.CodeName = r[1].toString();
    v.Nr = r[2].toInt();
    v.Date = QDateToDate(AmortDate(r[3]));
    v.Document = r[4].toString();
    // The lowest entry ID decides currency and rate; a batch without entries stays Found, with an
    // empty currency and rate 0.
    const auto first = db.ExecuteRows(
        QStringLiteral("SELECT c.CODE, e.CURRENCYRATE FROM ENTRIES e LEFT JOIN CURRENCIES c ON c.ID = "
                       "e.CURRENCYID WHERE e.BATCHID = ? ORDER BY e.ID LIMIT 1"),
        {batchId});
    if (!first.empty()) {
        v.Currency = first.front()[0].toString();
        v.Rate = first.front()[1].toDouble();
    }
    return v;
}

std::unique_ptr<TQuery> OpenAmortVoucherEntries(TDatabase& db, int batchId)
{
    // CURRENCYAMOUNT prefers the debit: debit 0 or NULL with credit 50 gives 50, while debit 30
    // with credit 50 gives 30.
    return OpenOwnQuery(
        db,
        QStringLiteral("SELECT a.CODE AS ACCOUNTCODE, dv.CODE AS DIVISIONCODE, e.MEMO AS MEMO, c.CODE AS "
                       "CURRENCYCODE, e.DEBITCURRENCY AS DEBITCURRENCY, e.CREDITCURRENCY AS CREDITCURRENCY, "
                       "CASE WHEN COALESCE(e.DEBITCURRENCY, 0) <> 0 THEN e.DEBITCURRENCY ELSE "
                       "e.CREDITCURRENCY END AS CURRENCYAMOUNT, "
                       "e.DEBIT AS DEBIT, e.CREDIT AS CREDIT FROM ENTRIES e LEFT JOIN ACCOUNTS a ON a.ID = "
                       "e.ACCOUNTID LEFT JOIN DIVISIONS dv ON dv.ID = e.DIVISIONID LEFT JOIN CURRENCIES c ON "
                       "c.ID = e.CURRENCYID WHERE e.BATCHID = :BATCH ORDER BY e.ID"),
        {batchId});
}

// Both table pairs are read through the same column aliases, so a caller handles either result
// alike. The left joins keep a split row whose group or account is missing.
std::unique_ptr<TQuery> OpenAmortVoucherSplits(TDatabase& db, bool projects, int batchId)
{
    // The table names are the program's own, never input.
    return OpenOwnQuery(
        db,
        QStringLiteral("SELECT g.NAME AS GROUPNAME, a.CODE AS ACCOUNTCODE, s.DESCRIPTION AS "
                       "DESCRIPTION, s.SUMMA AS SUMMA FROM %1 s LEFT JOIN %2 g ON g.ID = "
                       "s.GROUPID LEFT JOIN ACCOUNTS a ON a.ID = s.ACCOUNTID WHERE s.MODULEID "
                       "= 6 AND s.DOCUMENTID = :BATCH ORDER BY s.ID")
            .arg(projects ? QStringLiteral("SPROJECTS") : QStringLiteral("SEXPENSES"),
                 projects ? QStringLiteral("PROJECTS") : QStringLiteral("EXPENSES")),
        {batchId});
}
