/*
 * Looks for broken rows in a fixed list of tables and writes them out as text. Each list entry
 * gives a table, the condition that makes a row broken and a heading. ScanBrokenRows builds one
 * select from each entry and passes the values it finds through ScanValueText, which formats them
 * by column type. It only reads the database and returns the text to the caller.
 */
#include "inventory/uTableScan.h"

#include "platform/rtl/uStoredDate.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"

#include <QStringList>
#include <QVariant>

namespace table_scan {

// Broken is the text of a "where" condition. It may hold the mark :far, which ScanBrokenRows
// replaces with a bound date.
struct TScannedTable {
    const char* Table;
    const char* Broken;
    const char* Header;
};

// The headers are as the log has always shown them.
const TScannedTable ScannedTables[] = {
    {"PAID",
     "ID < 0 or INVOICEID < 0 or BILLID < 0 or DEADLINE is null or DEADLINE > :far or DOCDATE is null",
     " ===PAID==== "},
    {"PAYMENTDETAILS", "ID < 0 or SUMMA is null", " ===PAYMENTDETAILS==== "},
    {"INVOICES", "ID < 0 or TOTALSUM is null or DOCDATE is null or DOCDATE > :far", " ===INVOICES==== "},
    {"ENTRIES", "ID < 0 or CREDIT is null or DEBIT is null", " ===ENTRIES==== "},
    {"INVOICEDETAILS", "ID < 0 or INVOICEID is null or ENTRYID is null", " ===INVOICEDETAILS==== "},
    {"BILLS", "ID < 0 or TOTALSUM is null or DOCDATE is null or DOCDATE > :far", " ===BILLS=== "},
    {"BILLDETAILS", "ID < 0 or BILLID is null or ENTRYID is null", " ===BILLEDETAILS==== "},
};

// A null gives an empty text, so the missing value of a broken row shows as "NAME = " with nothing
// after it.
QString ScanValueText(const QVariant& value, TFieldType type)
{
    if (value.isNull())
        return {};
    TDateTime date = 0;
    switch (type) {
    case ftDate:
        if (const TDateTime day = StoredDay(value); day != 0)
            return DateToStr(day);
        // A value that yields no day is shown as stored, so an unreadable date stays visible in
        // the log.
        return value.toString();
    case ftDateTime:
        return TryIsoTextToDateTime(value.toString(), date) ? DateTimeToStr(date) : value.toString();
    case ftFloat:
    case ftCurrency:
        return FloatToStr(value.toDouble());
    case ftBoolean:
        return value.toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

} // namespace table_scan

QString ScanBrokenRows(TDatabase& db)
{
    const QString crlf = QStringLiteral("\r\n");
    // The conditions compare with a strict ">", so 1 January 9999 itself still passes and the day
    // after it is reported.
    const QString far = DateToIsoText(EncodeDate(9999, 1, 1));
    QString text;
    for (const table_scan::TScannedTable& t : table_scan::ScannedTables) {
        const std::vector<TColumnInfo> columns = db.GetColumns(QLatin1String(t.Table));
        QStringList names;
        for (const TColumnInfo& c : columns)
            names << c.Name;
        const QString condition = QLatin1String(t.Broken);
        QVariantList params;
        // Each :far becomes its own "?" in the select, so the date is added once for each
        // occurrence. A condition without the mark leaves the parameters empty.
        for (qsizetype at = condition.indexOf(QLatin1String(":far")); at >= 0;
             at = condition.indexOf(QLatin1String(":far"), at + 1))
            params << far;
        // The columns are named in the order of GetColumns, which lets r[k] be matched with
        // columns[k] below. "order by 1" sorts by the first of them.
        const auto rows =
            db.ExecuteRows(QStringLiteral("select %1 from %2 where %3 order by 1")
                               .arg(names.join(QStringLiteral(", ")), QLatin1String(t.Table),
                                    QString(condition).replace(QLatin1String(":far"), QLatin1String("?"))),
                           params);
        // A table without broken rows leaves no heading, which keeps the whole text empty when
        // nothing is found.
        if (rows.empty())
            continue;
        text += QLatin1String(t.Header) + crlf;
        for (const QVariantList& r : rows) {
            for (size_t k = 0; k < columns.size(); ++k)
                text += columns[k].Name + QStringLiteral(" = ") +
                        table_scan::ScanValueText(r[int(k)], columns[k].DataType) + crlf;
            text += crlf + crlf;
        }
    }
    return text;
}
