/*
 * Reads the earlier documents of a partner that can serve as a source for a copy, and the lines of
 * the chosen one. The mode picks the tables, INVOICES with INVOICEDETAILS or BILLS with
 * BILLDETAILS, and both queries keep their columns at the same positions so that one reading loop
 * serves both. DocumentCopyRows runs the query built by DocumentCopyListQuery, whose period begins
 * at DocumentCopyListStart. Nothing is written to the documents here; the one thing stored is the
 * user's choice about quantities.
 */
#include "documents/sales/uDocumentCopy.h"

#include "app/uData.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"

#include <QDate>
#include <QDateTime>

namespace {
// A date column as read by either engine: a date value, or its 'yyyy-mm-dd' text.
TDateTime DocumentCopyDate(const QVariant& value)
{
    // The three forms are reduced to a plain day without a time; null or unreadable text ends as 0
    // instead of raising.
    if (value.typeId() == QMetaType::QDate)
        return QDateToDate(value.toDate());
    if (value.typeId() == QMetaType::QDateTime)
        return DateOf(QDateTimeToDateTime(value.toDateTime()));
    TDateTime date = 0;
    return TryIsoTextToDateTime(value.toString(), date) ? DateOf(date) : 0;
}
} // namespace

TDateTime DocumentCopyListStart(TDateTime date)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    // The first of the same month a year earlier: 15 March 2024 gives 1 March 2023. Taking day 1
    // also keeps 29 February from producing a day the previous year lacks.
    return EncodeDate(year - 1, month, 1);
}

TDocumentCopyList DocumentCopyListQuery(TDocumentCopyMode mode, int partnerId, TDateTime date)
{
    const bool invoice = mode == TDocumentCopyMode::Invoice;
    // ECONDITION is appended last and for invoices only, so positions 0 to 8 mean the same in both
    // modes. Both period bounds are inclusive, and ID settles the order of documents of one day,
    // newest first.
    const QString sql =
        QStringLiteral(
            "select ID, DOCDATE, BILLNR as NR, TOTALSUM, DIVISIONID, CURRENCYID, FINE, CURRENCYRATE, "
            "FIRSTLINE%1 from %2 where PARTNERID = :PARTNERID and DOCDATE >= :FIRSTDAY and "
            "DOCDATE <= :LASTDAY order by DOCDATE desc, ID desc")
            .arg(invoice ? QStringLiteral(", ECONDITION") : QString(),
                 invoice ? QStringLiteral("INVOICES") : QStringLiteral("BILLS"));
    // The values stand in the order in which the placeholders appear in the text; keep both in
    // step.
    return {sql, {partnerId, TData::DateToSql(DocumentCopyListStart(date)), TData::DateToSql(date)}};
}

std::vector<TDocumentCopyRow> DocumentCopyRows(TDatabase& db, TDocumentCopyMode mode, int partnerId,
                                               TDateTime date)
{
    const TDocumentCopyList list = DocumentCopyListQuery(mode, partnerId, date);
    std::vector<TDocumentCopyRow> rows;
    for (const QVariantList& r : db.ExecuteRows(list.Sql, list.Values)) {
        TDocumentCopyRow row;
        row.Id = r[0].toInt();
        row.DocDate = DocumentCopyDate(r[1]);
        row.Number = r[2].toString();
        row.TotalSum = r[3].toDouble();
        row.DivisionId = r[4].toInt();
        row.CurrencyId = r[5].toInt();
        row.Fine = r[6].toDouble();
        row.CurrencyRate = r[7].toDouble();
        row.FirstLine = r[8].toString();
        // Bill rows have just nine columns, so reading position 9 without this test would run past
        // the end; ECondition then keeps its default.
        if (r.size() > 9)
            row.ECondition = r[9].toInt();
        rows.push_back(row);
    }
    return rows;
}

bool InvoiceHasStockLines(TDatabase& db, int invoiceId)
{
    // Only existence matters, so the query stops at the first matching line.
    return !db.ExecuteRows(QStringLiteral("select ID from INVOICEDETAILS where INVOICEID = ? and "
                                          "ARTICLETYPEID = 1 limit 1"),
                           {invoiceId})
                .empty();
}

std::vector<TDocumentCopyLine> LoadDocumentCopyLines(TDatabase& db, TDocumentCopyMode mode, int documentId,
                                                     bool credit, bool includeQuantities)
{
    const bool invoice = mode == TDocumentCopyMode::Invoice;
    // Lines without a place come first on both engines (the file engine's own order for nulls), then
    // by place and by id, so the copy keeps the order the source shows.
    const QString sql =
        QStringLiteral("select ARTICLEID, DESCRIPTION, QUANTITY, PRICE, TAXID, ACCOUNTID, DIVISIONID, "
                       "ARTICLETYPEID, HIDENLINENO, %1 from %2 where %3 = ? order by "
                       "CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, HIDENLINENO, ID")
            .arg(invoice ? QStringLiteral("ALERATE") : QStringLiteral("0"),
                 invoice ? QStringLiteral("INVOICEDETAILS") : QStringLiteral("BILLDETAILS"),
                 invoice ? QStringLiteral("INVOICEID") : QStringLiteral("BILLID"));
    // A credit turns the sign of the quantity, not of the price: 3 pieces at 10 become -3 at 10.
    // Without quantities every line gets 0, whatever the sign.
    const double sign = credit ? -1.0 : 1.0;
    std::vector<TDocumentCopyLine> lines;
    for (const QVariantList& r : db.ExecuteRows(sql, {documentId})) {
        TDocumentCopyLine l;
        l.ArticleId = r[0].toInt();
        l.Description = r[1].toString();
        // A credit of a line of no quantity stays 0, not -0.
        l.Quantity = includeQuantities && r[2].toDouble() != 0 ? r[2].toDouble() * sign : 0.0;
        l.Price = r[3].toDouble();
        l.TaxId = r[4].toInt();
        l.AccountId = r[5].toInt();
        l.DivisionId = r[6].toInt();
        l.ArticleTypeId = r[7].toInt();
        // A null place reads as 0 here, so lines without a place can no longer be told from place
        // 0; the order was already settled by the query.
        l.HidenLineNo = r[8].toInt();
        // Bills select a constant 0 in this position, which keeps the row at ten columns in both
        // modes.
        l.AleRate = r[9].toDouble();
        lines.push_back(l);
    }
    return lines;
}

bool ReadIncludeQuantities(TDatabase& db)
{
    // Anything but "X", including a setting that holds no text, means quantities are left out.
    return GetUserSetting(db, QLatin1String(IncludeQuantitiesSetting)) == QLatin1String("X");
}

void WriteIncludeQuantities(TDatabase& db, bool include)
{
    // A refusal is stored as "-" rather than as an empty text, so the setting holds a definite
    // value either way.
    SetUserSetting(db, QLatin1String(IncludeQuantitiesSetting),
                   include ? QStringLiteral("X") : QStringLiteral("-"));
}
