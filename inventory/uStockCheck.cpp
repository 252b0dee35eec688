#include "inventory/uStockCheck.h"

#include "ledger/uImportBulk.h"

#include "documents/uDocumentSave.h"
#include "inventory/uStockTables.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uRowReading.h"
#include "platform/db/uSchemaSql.h"
#include "app/uCompanySchema.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

int StockRowInt(const TRowValues& row, size_t column)
{
    switch (row.Kind(column)) {
    case TRowValues::vkNull:
        return 0;
    case TRowValues::vkInteger:
        return int(row.Integer(column));
    default:
        return row[column].toInt();
    }
}

QString StockRowText(const TRowValues& row, size_t column)
{
    switch (row.Kind(column)) {
    case TRowValues::vkNull:
        return {};
    case TRowValues::vkText:
        return row.Text(column);
    default:
        return row[column].toString();
    }
}

double StockRowDouble(const TRowValues& row, size_t column)
{
    switch (row.Kind(column)) {
    case TRowValues::vkNull:
        return 0;
    case TRowValues::vkInteger:
    case TRowValues::vkFloat:
        return row.Float(column);
    default:
        return row[column].toDouble();
    }
}

namespace stock_check {

const QString Crlf = QStringLiteral("\r\n");

QString DateText(const QVariant& value)
{
    const TDateTime date = StoredDay(value);
    return date > 0 ? DateToStr(date) : QString();
}

qint64 Thousandths(double quantity)
{
    return Round(StockR3(std::fabs(quantity)) * 1000);
}

qint64 Cents(double amount)
{
    return MoneyCents(std::fabs(StockR2(amount)));
}

// Calls the pump at most every 100 ms.
class TPacer {
public:
    explicit TPacer(const TStockRunHooks& hooks) : FHooks(hooks) { FTimer.start(); }
    void Tick()
    {
        if (FHooks.Pump && FTimer.elapsed() >= 100) {
            FHooks.Pump();
            FTimer.restart();
        }
    }
    void Now()
    {
        if (FHooks.Pump)
            FHooks.Pump();
        FTimer.restart();
    }

private:
    const TStockRunHooks& FHooks;
    QElapsedTimer FTimer;
};

// The sources in the order they are written, each one statement that copies its lines (absolute
// figures, values to cents) in line id order. Quantities are kept to 3 decimals by the program's
// own rounding afterwards (only lines that carry more need it).
// Bills go through the country's conversion, which only the program knows: their lines are read
// once and written a block of rows at a time.
struct TMoveSource {
    const char* Columns; // the row's figures as MoveFigures lists and names them
    const char* From;    // from, where and order by
    // A live table's: the row's key as the stored rows hold it (move code, document, line, item,
    // date), by which the stored row of the same line is found as the row is made.
    std::array<const char*, 5> Key{};
};

// ARTICLEID, BILLID, TRANSDATE, QUANTITY, PRICE, LSUM, FIRSTID, CURRENCYRATE, the line's key.
using TBillSource = const char*;

// A move table and what it is made from, in the order the rows are written.
struct TMoveTarget {
    const char* Table;
    bool Receipt;
    bool Archive;
    std::vector<TMoveSource> Sources;
    std::vector<TBillSource> Bills;
};

const TMoveTarget& MoveTarget(int k)
{
    static const TMoveTarget targets[] = {
        {"ARTICLES_OUT",
         false,
         false,
         {{"d.ARTICLEID as ARTICLEID, 'LV' as DOCUMENTTYPE, d.INVENTORYID as DOCUMENTID, i.DATE as "
           "DOCUMENTDATE, abs(coalesce(d.QUANTITY, 0)) as QUANTITY, abs(coalesce(d.PRICE, 0)) as PRICE, "
           "abs(round(coalesce(d.LSUM, 0), 2)) as LSUM, i.DATE as DATESAVED, d.FIRSTID as LINEID",
           "from INVENTORYDETAILS d join INVENTORY i on i.ID = d.INVENTORYID where d.ARTICLETYPEID = 1 and "
           "(i.TYPEID = 2 or (i.TYPEID = 3 and d.QUANTITY < 0)) order by d.ID",
           {"'LV'", "d.INVENTORYID", "d.FIRSTID", "d.ARTICLEID", "i.DATE"}},
          {"d.ARTICLEID as ARTICLEID, 'MA' as DOCUMENTTYPE, d.INVOICEID as DOCUMENTID, v.TRANSDATE as "
           "DOCUMENTDATE, abs(coalesce(d.QUANTITY, 0)) as QUANTITY, abs(coalesce(d.ITEMSTOCKPRICE, 0)) as "
           "PRICE, abs(round(coalesce(d.ITEMSTOCKSUM, 0), 2)) as LSUM, v.TRANSDATE as DATESAVED, d.FIRSTID "
           "as LINEID",
           "from INVOICEDETAILS d join INVOICES v on v.ID = d.INVOICEID join ARTICLES a on a.ID = "
           "d.ARTICLEID where a.TYPEID = 1 order by d.ID",
           {"'MA'", "d.INVOICEID", "d.FIRSTID", "d.ARTICLEID", "v.TRANSDATE"}}},
         {}},
        {"ARTICLES_OUT_ARCHIVE",
         false,
         true,
         {{"d.ARTICLEID as ARTICLEID, 'MA' as DOCUMENTTYPE, d.INVOICEID as DOCUMENTID, v.TRANSDATE as "
           "DOCUMENTDATE, abs(coalesce(d.QUANTITY, 0)) as QUANTITY, abs(coalesce(d.ITEMSTOCKPRICE, 0)) as "
           "PRICE, abs(round(coalesce(d.ITEMSTOCKSUM, 0), 2)) as LSUM, v.TRANSDATE as DATESAVED, d.FIRSTID "
           "as LINEID",
           "from INVOICEDETAILS_ARCHIVE d join INVOICES_ARCHIVE v on v.ID = d.INVOICEID join ARTICLES a on "
           "a.ID = d.ARTICLEID where a.TYPEID = 1 order by d.TABLEID"}},
         {}},
        {"ARTICLES_IN",
         true,
         false,
         {{"d.ARTICLEID as ARTICLEID, 'LS' as DOCUMENTTYPE, d.INVENTORYID as DOCUMENTID, i.DATE as "
           "DOCUMENTDATE, abs(coalesce(d.QUANTITY, 0)) as QUANTITY, abs(coalesce(d.PRICE, 0)) as PRICE, "
           "abs(round(coalesce(d.LSUM, 0), 2)) as LSUM, i.DATE as DATESAVED, d.FIRSTID as LINEID",
           "from INVENTORYDETAILS d join INVENTORY i on i.ID = d.INVENTORYID where d.ARTICLETYPEID = 1 and "
           "(i.TYPEID in (1, 4) or (i.TYPEID = 3 and d.QUANTITY >= 0)) order by d.ID",
           {"'LS'", "d.INVENTORYID", "d.FIRSTID", "d.ARTICLEID", "i.DATE"}}},
         {"select d.ARTICLEID, d.BILLID, b.TRANSDATE, d.QUANTITY, d.PRICE, d.LSUM, d.FIRSTID, "
          "b.CURRENCYRATE, d.ID from BILLDETAILS d join BILLS b on b.ID = d.BILLID join ARTICLES a on "
          "a.ID = d.ARTICLEID where a.TYPEID = 1 and d.ID > ? order by d.ID limit 20000"}},
        {"ARTICLES_IN_ARCHIVE",
         true,
         true,
         {},
         {"select d.ARTICLEID, d.BILLID, b.TRANSDATE, d.QUANTITY, d.PRICE, d.LSUM, d.FIRSTID, "
          "b.CURRENCYRATE, d.TABLEID from BILLDETAILS_ARCHIVE d join BILLS_ARCHIVE b on b.ID = "
          "d.BILLID join ARTICLES a on a.ID = d.ARTICLEID where a.TYPEID = 1 and d.TABLEID > ? order by "
          "d.TABLEID limit 20000"}},
    };
    return targets[k];
}
constexpr int MoveTargets = 4;

// The figures of a rebuilt move row, as its sources give them.
const char* const MoveFigures =
    "ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, QUANTITY, PRICE, LSUM, DATESAVED, LINEID";

// What a rebuilt row holds beside its figures: for a receipt nothing taken from it yet, for an issue
// no difference.
QStringList FixedColumns(bool receipt)
{
    return receipt ? QStringList{QStringLiteral("LSUMLEFT"), QStringLiteral("QUANTITYLEFT")}
                   : QStringList{QStringLiteral("QUANTITYDIFFERENCE")};
}

// The rows a live move table must hold are made in memory first, in the order the rebuild writes
// them (ID), and set against the stored ones: OLDID the stored row that holds the same line of the
// same document, item and date; INS marks the rows written anew.
const char* const RebuildWorkTable = "memory.M_RebuildMoves";
const char* const RebuildDirtyTable = "memory.M_RebuildMovesDirty";
const char* const RebuildWorkDefinitions = R"(
M_RebuildMoves
  ID AUTOINC, ARTICLEID INTEGER, DOCUMENTTYPE CHAR(2), DOCUMENTID INTEGER, DOCUMENTDATE DATE,
  QUANTITY FLOAT, PRICE FLOAT, LSUM FLOAT, DATESAVED DATE, LINEID INTEGER, OLDID INTEGER, INS INTEGER =0
  @key ID

M_RebuildMovesDirty
  ARTICLEID INTEGER, DOCUMENTDATE DATE
  @key ARTICLEID;DOCUMENTDATE
)";

void MakeRebuildWorkTables(TDatabase& db)
{
    for (const TTableDef& def : ParseTableDefinitions(QLatin1String(RebuildWorkDefinitions))) {
        db.Execute(QStringLiteral("DROP TABLE IF EXISTS memory.") + def.Name);
        CreateTableFromDef(db, def, QStringLiteral("memory"));
    }
}

void DropRebuildWorkTables(TDatabase& db)
{
    for (const char* table : {RebuildWorkTable, RebuildDirtyTable})
        db.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + QLatin1String(table));
}

// The lines of a bill source a page at a time (by line id), so memory does not grow with the books;
// `take` returns false to stop.
template <typename Take> void ForEachBillLine(TDatabase& db, TBillSource source, TPacer& pacer, Take take)
{
    for (QVariant after = 0;;) {
        const auto page = db.ExecuteRows(QLatin1String(source), {after});
        if (page.empty())
            return;
        after = page.back()[8];
        for (const QVariantList& r : page) {
            pacer.Tick();
            if (!take(r))
                return;
        }
    }
}

// A bill's stock line as its move holds it: the quantity, and the price and amount in the base currency.
struct TBillMoveFigures {
    double Quantity, Price, Amount;
};
TBillMoveFigures BillMoveFigures(const QVariantList& r, TDateTime date, const TStockCurrencyConvert& convert)
{
    const double rate = r[7].toDouble();
    return {std::fabs(StockR3(r[3].toDouble())), convert(2, date, rate, std::fabs(r[4].toDouble())),
            std::fabs(convert(1, date, rate, r[5].toDouble()))};
}

// The rows of a target's sources into `into` in the order the rebuild writes them: a live table's
// into the working table, an archive table's straight into it with the fixed columns.
void WriteSourceRows(TDatabase& db, const TMoveTarget& target, const QString& into, bool working,
                     const TStockCurrencyConvert& convert, TPacer& pacer)
{
    const QStringList fixed = working ? QStringList() : FixedColumns(target.Receipt);
    const QStringList columns = QString::fromLatin1(MoveFigures).split(QStringLiteral(", ")) + fixed;
    const QString zeros = QStringList(fixed.size(), QStringLiteral(", 0")).join(QString());
    for (const TMoveSource& source : target.Sources) {
        QString stored, storedColumn;
        if (working && source.Key[0]) {
            const auto& k = source.Key;
            storedColumn = QStringLiteral(", OLDID");
            stored = QStringLiteral(", (select case when t.ARTICLEID = %4 and t.DOCUMENTDATE = %5 then "
                                    "t.Autoinc end from %6 t where t.DOCUMENTTYPE = %1 and t.DOCUMENTID = %2 "
                                    "and t.LINEID = %3 order by t.Autoinc limit 1)")
                         .arg(QLatin1String(k[0]), QLatin1String(k[1]), QLatin1String(k[2]),
                              QLatin1String(k[3]), QLatin1String(k[4]), QLatin1String(target.Table));
        }
        db.Execute(QStringLiteral("insert into %1 (%2%3) select %4%5%6 %7")
                       .arg(into, columns.join(QStringLiteral(", ")), storedColumn,
                            QLatin1String(source.Columns), zeros, stored, QLatin1String(source.From)));
        pacer.Now();
    }
    for (const TBillSource source : target.Bills) {
        TImportBulkInsert insert(db, into, columns);
        ForEachBillLine(db, source, pacer, [&](const QVariantList& r) {
            const TDateTime date = StoredDay(r[2]);
            const QVariant dateText = date > 0 ? QVariant(DateToIsoText(date)) : QVariant();
            const TBillMoveFigures f = BillMoveFigures(r, date, convert);
            insert.Add(QVariantList{r[0], QStringLiteral("OA"), r[1], dateText, f.Quantity, f.Price, f.Amount,
                                    dateText, r[6]} +
                       QVariantList(fixed.size(), 0));
            return true;
        });
        insert.Flush();
    }
}

// The quantities that carry more than 3 decimals, by the program's rounding.
void RoundQuantities(TDatabase& db, const QString& table, const QString& key)
{
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select %1, QUANTITY from %2 where QUANTITY <> round(QUANTITY, 3)")
                            .arg(key, table)))
        db.Execute(QStringLiteral("update %1 set QUANTITY = ? where %2 = ?").arg(table, key),
                   {StockR3(r[1].toDouble()), r[0]});
}

// A stored date's text "yyyy-mm-dd" as the number yyyymmdd; none for any other text.
std::optional<quint32> IsoDayNumber(const char* bytes, qsizetype size)
{
    if (size != 10 || bytes[4] != '-' || bytes[7] != '-')
        return std::nullopt;
    quint32 day = 0;
    for (qsizetype k = 0; k < size; ++k) {
        if (k == 4 || k == 7)
            continue;
        if (bytes[k] < '0' || bytes[k] > '9')
            return std::nullopt;
        day = day * 10 + quint32(bytes[k] - '0');
    }
    return day;
}

// What a live move table already holds, compared with its rebuild without writing: true when every
// rebuilt row finds its stored row (the first of its line, of the same item and ISO day), each stored
// row is found once and in the rebuild's order within its item's day, and each holds the rebuilt
// figures with nothing taken from it and no change date, so that the rebuild would write nothing.
// Any other case (an odd stored value among them) answers false and the rebuild compares in full.
class TStoredMovesCheck {
public:
    TStoredMovesCheck(TDatabase& db, const TMoveTarget& target, const TStockCurrencyConvert& convert,
                      TPacer& pacer)
        : FDb(db), FTarget(target), FConvert(convert), FPacer(pacer)
    {
    }

    bool AsRebuilt()
    {
        if (!ReadStored())
            return false;
        for (const TMoveSource& source : FTarget.Sources) {
            ForEachRow(FDb,
                       QStringLiteral("select %1, round(%2, 3) %3")
                           .arg(QLatin1String(source.Columns), QLatin1String(SourceQuantity),
                                QLatin1String(source.From)),
                       {}, [&](const TRowValues& r) {
                           if (!FSame)
                               return;
                           FPacer.Tick();
                           TRebuilt m;
                           if (!Whole(r, 0, m.Item) || !Whole(r, 2, m.Document) || !Whole(r, 8, m.Line) ||
                               !TypeCode(r, 1, m.Type) || !Day(r, 3, m.Day) || !Day(r, 7, m.Saved) ||
                               !Number(r, 4, m.Figures[0]) || !Number(r, 5, m.Figures[1]) ||
                               !Number(r, 6, m.Figures[2])) {
                               FSame = false;
                               return;
                           }
                           // The quantities that carry more than 3 decimals, by the program's rounding.
                           if (r.Kind(9) != TRowValues::vkNull && m.Figures[0] != r.Float(9))
                               m.Figures[0] = StockR3(m.Figures[0]);
                           Compare(m);
                       });
            if (!FSame)
                return false;
        }
        for (const TBillSource source : FTarget.Bills) {
            if (!FSame)
                break;
            ForEachBillLine(FDb, source, FPacer, [&](const QVariantList& r) {
                const TDateTime date = StoredDay(r[2]);
                bool item = false, document = false, line = false;
                TRebuilt m;
                m.Item = r[0].toLongLong(&item);
                m.Document = r[1].toLongLong(&document);
                m.Line = r[6].toLongLong(&line);
                const QByteArray day = DateToIsoText(date).toLatin1();
                const std::optional<quint32> dayNumber = IsoDayNumber(day.constData(), day.size());
                if (date <= 0 || !item || !document || !line || r[0].isNull() || r[1].isNull() ||
                    r[6].isNull() || !dayNumber) {
                    FSame = false;
                    return false;
                }
                m.Type = 'O' << 8 | 'A';
                m.Day = m.Saved = *dayNumber;
                const TBillMoveFigures f = BillMoveFigures(r, date, FConvert);
                m.Figures[0] = StockR3(f.Quantity);
                m.Figures[1] = f.Price;
                m.Figures[2] = f.Amount;
                Compare(m);
                return FSame;
            });
        }
        return FSame && FFound == FStoredRows;
    }

private:
    // The quantity of every live source's row, rounded beside it as the rebuild rounds it.
    static constexpr const char* SourceQuantity = "abs(coalesce(d.QUANTITY, 0))";

    struct TKey {
        qint64 Document = 0, Line = 0;
        quint16 Type = 0;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        size_t operator()(const TKey& k) const
        {
            return std::hash<qint64>()(k.Document * 1000003 + k.Line) ^ (size_t(k.Type) << 40);
        }
    };
    // The first stored row of a line (by Autoinc) as the comparison needs it.
    struct TStored {
        qint64 Autoinc = 0, Item = 0;
        quint32 Day = 0, Saved = 0;
        double Figures[3] = {};
        bool Plain = false; // item, day and figures are plain values, nothing taken, no change date
        bool Found = false;
    };
    struct TRebuilt {
        qint64 Item = 0, Document = 0, Line = 0;
        quint16 Type = 0;
        quint32 Day = 0, Saved = 0;
        double Figures[3] = {};
    };

    static bool Whole(const TRowValues& r, size_t column, qint64& value)
    {
        if (r.Kind(column) == TRowValues::vkInteger) {
            value = r.Integer(column);
            return true;
        }
        if (r.Kind(column) == TRowValues::vkFloat && r.Float(column) == std::trunc(r.Float(column)) &&
            std::fabs(r.Float(column)) < 1e15) {
            value = qint64(r.Float(column));
            return true;
        }
        return false;
    }
    static bool Number(const TRowValues& r, size_t column, double& value)
    {
        const TRowValues::TKind k = r.Kind(column);
        if (k != TRowValues::vkInteger && k != TRowValues::vkFloat)
            return false;
        value = r.Float(column);
        return true;
    }
    static bool TypeCode(const TRowValues& r, size_t column, quint16& code)
    {
        if (r.Kind(column) != TRowValues::vkText || r.ByteSize(column) != 2)
            return false;
        code = quint16(quint8(r.Bytes(column)[0]) << 8 | quint8(r.Bytes(column)[1]));
        return true;
    }
    static bool Day(const TRowValues& r, size_t column, quint32& day)
    {
        if (r.Kind(column) != TRowValues::vkText)
            return false;
        const std::optional<quint32> d = IsoDayNumber(r.Bytes(column), r.ByteSize(column));
        day = d.value_or(0);
        return d.has_value();
    }

    // Every stored row counted, the first of each line kept for the comparison.
    bool ReadStored()
    {
        const QStringList fixed = FixedColumns(FTarget.Receipt);
        QStringList plain{QStringLiteral("DATECHANGED is null")};
        for (const QString& c : fixed)
            plain << c + QStringLiteral(" is not distinct from 0");
        ForEachRow(
            FDb,
            QStringLiteral("select Autoinc, DOCUMENTTYPE, DOCUMENTID, LINEID, ARTICLEID, DOCUMENTDATE, "
                           "QUANTITY, PRICE, LSUM, DATESAVED, case when %1 then 1 else 0 end from %2 "
                           "order by Autoinc")
                .arg(plain.join(QStringLiteral(" and ")), QLatin1String(FTarget.Table)),
            {}, [&](const TRowValues& r) {
                ++FStoredRows;
                FPacer.Tick();
                TKey key;
                qint64 autoinc = 0;
                if (!Whole(r, 0, autoinc) || !TypeCode(r, 1, key.Type) || !Whole(r, 2, key.Document) ||
                    !Whole(r, 3, key.Line))
                    return; // never found: the rebuild writes it anew
                const auto [at, added] = FFirst.try_emplace(key, FStored.size());
                if (!added)
                    return;
                TStored s;
                s.Autoinc = autoinc;
                s.Plain = Whole(r, 4, s.Item) && Day(r, 5, s.Day) && Day(r, 9, s.Saved) &&
                          Number(r, 6, s.Figures[0]) && Number(r, 7, s.Figures[1]) &&
                          Number(r, 8, s.Figures[2]) && r.Integer(10) == 1;
                FStored.push_back(s);
            });
        return true;
    }

    void Compare(const TRebuilt& m)
    {
        const auto at = FFirst.find({m.Document, m.Line, m.Type});
        if (at == FFirst.end()) {
            FSame = false;
            return;
        }
        TStored& s = FStored[at->second];
        if (!s.Plain || s.Found || s.Item != m.Item || s.Day != m.Day || s.Saved != m.Saved ||
            s.Figures[0] != m.Figures[0] || s.Figures[1] != m.Figures[1] || s.Figures[2] != m.Figures[2] ||
            quint64(m.Item) > 0xffffffffu) {
            FSame = false;
            return;
        }
        // The rows of an item's day keep the rebuild's order.
        qint64& last = FLastOfDay[quint64(m.Item) << 32 | m.Day];
        if (last >= s.Autoinc) {
            FSame = false;
            return;
        }
        last = s.Autoinc;
        s.Found = true;
        ++FFound;
    }

    TDatabase& FDb;
    const TMoveTarget& FTarget;
    const TStockCurrencyConvert& FConvert;
    TPacer& FPacer;
    std::vector<TStored> FStored;
    std::unordered_map<TKey, size_t, TKeyHash> FFirst;
    std::unordered_map<quint64, qint64> FLastOfDay;
    qint64 FStoredRows = 0, FFound = 0;
    bool FSame = true;
};

// A live move table made to hold the rebuilt rows while writing only what differs. A stored row
// stays where it holds the same line (the only row of it on both sides) of the same item and date
// and its item's rows of that date keep the order the rebuild writes them in; its other figures are
// set in place where they differ. The rows of every other item and date are deleted and written
// anew in the rebuild's order, so that what reads the rows of a day in turn finds them as a
// rebuild from nothing leaves them.
void RebuildLiveMoveTable(TDatabase& db, const TMoveTarget& target, const TStockCurrencyConvert& convert,
                          TPacer& pacer)
{
    if (TStoredMovesCheck(db, target, convert, pacer).AsRebuilt())
        return;
    const QString table = QLatin1String(target.Table);
    const QString work = QLatin1String(RebuildWorkTable);
    const QString dirty = QLatin1String(RebuildDirtyTable);
    db.Execute(QStringLiteral("delete from ") + work);
    db.Execute(QStringLiteral("delete from ") + dirty);
    WriteSourceRows(db, target, work, true, convert, pacer);
    RoundQuantities(db, work, QStringLiteral("ID"));
    // The stored row of the line (the first when it has more: the others are deleted), when it is of
    // the same item and date: the rows of the statements found theirs as they were made, the bills'
    // rows find theirs here.
    if (!target.Bills.empty()) {
        db.Execute(QStringLiteral(
                       "update %1 set OLDID = (select case when t.ARTICLEID = M_RebuildMoves.ARTICLEID and "
                       "t.DOCUMENTDATE = M_RebuildMoves.DOCUMENTDATE then t.Autoinc end from %2 t where "
                       "t.DOCUMENTTYPE = M_RebuildMoves.DOCUMENTTYPE and t.DOCUMENTID = "
                       "M_RebuildMoves.DOCUMENTID and t.LINEID = M_RebuildMoves.LINEID order by t.Autoinc "
                       "limit 1) where DOCUMENTTYPE = 'OA'")
                       .arg(work, table));
        pacer.Now();
    }
    // An item's day whose rows are not all kept, each once, in the rebuild's order is written anew
    // whole (two rows of one line that found the same stored row are such a day): one pass over the
    // rows in the rebuild's order, each day's last stored row held by its key: the item's id and the
    // date as one number when the date is stored as a plain ISO day (as the saves store it), else
    // the item's id and the date's stored bytes.
    {
        QHash<quint64, qint64> lastKeptOfDay;               // -1: the day is written anew
        std::unordered_map<std::string, qint64> lastKeptOf; // ... of a day stored otherwise
        std::vector<QVariantList> anew;                     // written once the rows are read
        std::string key;
        ForEachRow(
            db,
            QStringLiteral("select ARTICLEID, DOCUMENTDATE, OLDID from %1 where ARTICLEID is not null and "
                           "DOCUMENTDATE is not null order by ID")
                .arg(work),
            {}, [&](const TRowValues& r) {
                const qint32 item = qint32(r.Integer(0));
                const bool text = r.Kind(1) == TRowValues::vkText;
                const std::optional<quint32> day =
                    text ? IsoDayNumber(r.Bytes(1), r.ByteSize(1)) : std::nullopt;
                qint64* found = nullptr;
                if (day) {
                    found = &lastKeptOfDay[quint64(quint32(item)) << 32 | *day];
                } else {
                    key.assign(reinterpret_cast<const char*>(&item), sizeof item);
                    if (text)
                        key.append(r.Bytes(1), size_t(r.ByteSize(1)));
                    else
                        key += r[1].toString().toStdString();
                    found = &lastKeptOf[key];
                }
                qint64& last = *found;
                if (last == -1)
                    return;
                if (!r.IsNull(2) && (last == 0 || last < r.Integer(2))) {
                    last = r.Integer(2);
                    return;
                }
                last = -1;
                anew.push_back({r[0], r[1]});
            });
        TImportBulkInsert days(db, dirty, {QStringLiteral("ARTICLEID"), QStringLiteral("DOCUMENTDATE")});
        for (const QVariantList& day : anew)
            days.Add(day);
        days.Flush();
    }
    db.Execute(QStringLiteral("update %1 set INS = 1 where OLDID is null or exists (select 1 from %2 d where "
                              "d.ARTICLEID = M_RebuildMoves.ARTICLEID and d.DOCUMENTDATE = "
                              "M_RebuildMoves.DOCUMENTDATE)")
                   .arg(work, dirty));
    pacer.Now();
    // The rows kept are distinct stored rows: when they are all of them, nothing is deleted.
    const qint64 kept =
        db.ExecuteScalar(QStringLiteral("select count(*) from %1 where INS = 0").arg(work)).toLongLong();
    if (kept != db.ExecuteScalar(QStringLiteral("select count(*) from ") + table).toLongLong())
        db.Execute(QStringLiteral("delete from %1 where Autoinc not in (select OLDID from %2 where INS = 0)")
                       .arg(table, work));
    QStringList sets, differs;
    for (const char* c : {"QUANTITY", "PRICE", "LSUM", "DATESAVED"}) {
        sets << QStringLiteral("%1 = w.%1").arg(QLatin1String(c));
        differs << QStringLiteral("%1.%2 is distinct from w.%2").arg(table, QLatin1String(c));
    }
    sets << QStringLiteral("DATECHANGED = null");
    differs << QStringLiteral("%1.DATECHANGED is not null").arg(table);
    for (const QString& c : FixedColumns(target.Receipt)) {
        sets << c + QStringLiteral(" = 0");
        differs << QStringLiteral("%1.%2 is distinct from 0").arg(table, c);
    }
    db.Execute(QStringLiteral("update %1 set %2 from %3 w where w.INS = 0 and %1.Autoinc = w.OLDID and (%4)")
                   .arg(table, sets.join(QStringLiteral(", ")), work, differs.join(QStringLiteral(" or "))));
    db.Execute(QStringLiteral("insert into %1 (%2, %3) select %2, %4 from %5 where INS = 1 order by ID")
                   .arg(table, QLatin1String(MoveFigures),
                        FixedColumns(target.Receipt).join(QStringLiteral(", ")),
                        QStringList(FixedColumns(target.Receipt).size(), QStringLiteral("0"))
                            .join(QStringLiteral(", ")),
                        work));
    pacer.Now();
}

// A move table thrown away and written anew: an archive table, and a live one that holds no row (a
// company whose moves were never stored), where there is nothing to keep.
void WriteMoveTableAnew(TDatabase& db, const TMoveTarget& target, const TStockCurrencyConvert& convert,
                        TPacer& pacer)
{
    const QString table = QLatin1String(target.Table);
    db.Execute(QStringLiteral("delete from ") + table);
    WriteSourceRows(db, target, table, false, convert, pacer);
    RoundQuantities(db, table, QStringLiteral("Autoinc"));
}

} // namespace stock_check

void RebuildStockMoves(TDatabase& db, const TStockCurrencyConvert& convert, const TStockRunHooks& hooks)
{
    stock_check::TPacer pacer(hooks);
    stock_check::MakeRebuildWorkTables(db);
    for (int k = 0; k < stock_check::MoveTargets; ++k) {
        const stock_check::TMoveTarget& target = stock_check::MoveTarget(k);
        if (target.Archive ||
            db.ExecuteRows(QStringLiteral("select 1 from %1 limit 1").arg(QLatin1String(target.Table)))
                .empty())
            stock_check::WriteMoveTableAnew(db, target, convert, pacer);
        else
            stock_check::RebuildLiveMoveTable(db, target, convert, pacer);
    }
    stock_check::DropRebuildWorkTables(db);
}

void NormaliseStockMoves(TDatabase& db)
{
    db.Execute(QStringLiteral("update ARTICLES_IN set QUANTITY = abs(QUANTITY) where QUANTITY < 0"));
    db.Execute(QStringLiteral("update ARTICLES_IN set LSUM = abs(LSUM) where LSUM < 0"));
    db.Execute(QStringLiteral("update ARTICLES_OUT set QUANTITY = abs(QUANTITY) where QUANTITY < 0"));
    db.Execute(QStringLiteral("update ARTICLES_OUT set LSUM = abs(LSUM) where LSUM < 0"));
    db.Execute(QStringLiteral(
        "update ARTICLES set LASTPURCHASEPRICE = abs(LASTPURCHASEPRICE) where LASTPURCHASEPRICE < 0"));
}

namespace stock_check {

class TStockChecker {
public:
    TStockChecker(TDatabase& db, TDateTime start, const TStockRunHooks& hooks)
        : FDb(db), FHooks(hooks), FStart(DateToIsoText(DateOf(start))), FPacer(hooks)
    {
    }
    TStockCheckResult Run();

private:
    QString T(const char* text) const { return FHooks.T(QLatin1String(text)); }
    void Progress(int position)
    {
        if (FHooks.Progress)
            FHooks.Progress(QString(), T("Testing database..."), position, FMax);
        FPacer.Tick();
    }
    bool Abort() const { return FHooks.AbortRequested && FHooks.AbortRequested(); }
    int Count(const char* sql) { return FDb.ExecuteScalar(QLatin1String(sql), {FStart}).toInt(); }

    void StaleBillLines();
    void NegativeLines();
    template <typename Each>
    bool EachDocument(int type, const char* linesSql, const char* entriesSql, bool receipts,
                      const Each& each);
    bool OutDocuments();
    bool InvoiceLines();
    void StaleInvoiceLines();
    void ProductionDocuments();

    TDatabase& FDb;
    const TStockRunHooks& FHooks;
    QString FStart;
    TPacer FPacer;
    QString FReport;
    QSet<int> FReportedInvoices;
    int FOut = 0, FInvoiceMoves = 0, FProduction = 0, FMax = 0;
};

TStockCheckResult TStockChecker::Run()
{
    FOut = Count("select count(*) from INVENTORY where TYPEID = 2 and DATE >= ?");
    // One pass over the moves: a file company's planner, given the item/date index's statistics,
    // would skip-scan that index and fetch every row of the table out of order.
    FInvoiceMoves =
        FDb.ExecuteScalar(QStringLiteral("select count(*) from ARTICLES_OUT%1 where DOCUMENTTYPE = "
                                         "'MA' and DOCUMENTDATE >= ?")
                              .arg(FDb.IsServer() ? QString() : QStringLiteral(" not indexed")),
                          {FStart})
            .toInt();
    FProduction = Count("select count(*) from INVENTORY where TYPEID = 3 and DATE >= ?");
    FMax = FOut + FInvoiceMoves + FProduction;
    Progress(0);
    TStockCheckResult result;
    StaleBillLines();
    NegativeLines();
    if (!OutDocuments() || !InvoiceLines()) {
        result.Aborted = true;
        return result;
    }
    StaleInvoiceLines();
    ProductionDocuments();
    result.Report = FReport;
    return result;
}

void TStockChecker::StaleBillLines()
{
    for (const QVariantList& r :
         FDb.ExecuteRows(QStringLiteral("select b.DOCDATE, b.BATCHINFO from BILLDETAILS d join ARTICLES a on "
                                        "a.ID = d.ARTICLEID join BILLS b "
                                        "on b.ID = d.BILLID where d.ARTICLETYPEID IS DISTINCT FROM a.TYPEID "
                                        "and a.TYPEID = 1 order by d.ID")))
        FReport += QLatin1Char(' ') + T("Bill") + QStringLiteral(" ; ") + DateText(r[0]) +
                   QStringLiteral(" ; ") + r[1].toString() + Crlf;
}

void TStockChecker::NegativeLines()
{
    for (const QVariantList& r : FDb.ExecuteRows(
             QStringLiteral(
                 "select b.DOCDATE, b.BATCHINFO from BILLDETAILS d join BILLS b on b.ID = d.BILLID join "
                 "ARTICLES a on a.ID = d.ARTICLEID where a.TYPEID = 1 and (d.PRICE < 0 or d.LSUM < 0 or "
                 "d.QUANTITY < 0) and b.TRANSDATE >= ? order by d.ID"),
             {FStart}))
        FReport += QLatin1Char(' ') + T("Bill") + QStringLiteral(" ; ") + DateText(r[0]) +
                   QStringLiteral(" ; ") + r[1].toString() + T("Price and/or quantity may not be negative") +
                   QLatin1Char(' ') + Crlf;
    struct {
        const char* Where;
        const char* Message;
    } inventoryChecks[] = {
        {"i.TYPEID in (1, 2, 4) and d.QUANTITY < 0", "Quantity may not be negative"},
        {"i.TYPEID in (1, 3, 4) and d.PRICE < 0", "Price may not be negative"},
    };
    for (const auto& check : inventoryChecks)
        for (const QVariantList& r : FDb.ExecuteRows(
                 QStringLiteral(
                     "select i.TYPEID, i.DATE, i.BATCHINFO from INVENTORYDETAILS d join INVENTORY i on "
                     "i.ID = d.INVENTORYID where %1 and i.DATE >= ? order by d.ID")
                     .arg(QLatin1String(check.Where)),
                 {FStart})) {
            FReport += QLatin1Char(' ') + T(InventoryDocumentKind(r[0].toInt())) + QStringLiteral(" ; ") +
                       DateText(r[1]) + QStringLiteral(" ; ") + r[2].toString() + QLatin1Char(' ') +
                       T(check.Message) + QLatin1Char(' ') + Crlf;
        }
    for (const QVariantList& r : FDb.ExecuteRows(
             QStringLiteral(
                 "select v.DOCDATE, v.BATCHINFO from INVOICEDETAILS d join INVOICES v on v.ID = "
                 "d.INVOICEID join ARTICLES a on a.ID = d.ARTICLEID where a.TYPEID = 1 and d.QUANTITY < "
                 "0 and v.TRANSDATE >= ? order by d.ID"),
             {FStart}))
        FReport += QLatin1Char(' ') + T("Invoice") + QStringLiteral(" ; ") + DateText(r[0]) +
                   QStringLiteral(" ; ") + r[1].toString() + QLatin1Char(' ') +
                   T("Quantity may not be negative") + QLatin1Char(' ') + Crlf;
}

// The documents the checks read the rows of in one statement per kind of row.
constexpr size_t CheckPage = 500;

// A line's first move (by Autoinc): its QUANTITY and LSUM; not found when it has none or its
// quantity is null.
struct TFirstMove {
    bool Found = false;
    double Quantity = 0, Sum = 0;
};
using TFirstMoves = QHash<QPair<int, int>, TFirstMove>; // (document, line) -> its first move

// The first move of each line of a page of documents.
TFirstMoves FirstMoves(TDatabase& db, const char* table, const char* type, const QVariantList& ids)
{
    TFirstMoves moves;
    ForEachRow(
        db,
        QStringLiteral("select DOCUMENTID, LINEID, QUANTITY, LSUM from %1 where DOCUMENTTYPE = '%2' and "
                       "DOCUMENTID in (%3) and LINEID is not null order by DOCUMENTID, LINEID, Autoinc")
            .arg(QLatin1String(table), QLatin1String(type), StockSqlMarks(ids.size())),
        ids, [&](const TRowValues& m) {
            const QPair<int, int> key(StockRowInt(m, 0), StockRowInt(m, 1));
            if (!moves.contains(key))
                moves.insert(key, {!m.IsNull(2), StockRowDouble(m, 2), StockRowDouble(m, 3)});
        });
    return moves;
}

// A line's first move by its document and FIRSTID (not found when it has no FIRSTID).
TFirstMove MoveOf(const TFirstMoves& moves, const TRowValues& line, size_t document, size_t firstId)
{
    if (line.IsNull(firstId))
        return {};
    return moves.value(qMakePair(StockRowInt(line, document), StockRowInt(line, firstId)));
}

// What a check reads of a page of documents, each kind of row in one statement: every document's
// lines and its batch's entries (both by the statements' first column), and the first issue and
// receipt of each line.
struct TCheckPage {
    QHash<int, std::vector<TRowValues>> Lines, Entries;
    TFirstMoves Issues, Receipts;
};

// The rows of a statement over a page of keys ("in (%1)"), grouped by the first column's value.
void RowsByKey(TDatabase& db, const char* sql, const QVariantList& keys,
               QHash<int, std::vector<TRowValues>>& rows)
{
    if (!keys.isEmpty())
        ForEachRow(db, QLatin1String(sql).arg(StockSqlMarks(keys.size())), keys,
                   [&](const TRowValues& r) { rows[StockRowInt(r, 0)].push_back(r); });
}

// The inventory documents of a type dated from the start (ID, DATE, BATCHINFO, BATCHID) in date
// order, read a page at a time with their lines (linesSql over the page's documents), their batches'
// entries (entriesSql over the page's batches) and their lines' first moves (receipts only when
// asked); `each` gets a document, its lines and its entries; its false stops the check.
template <typename Each>
bool TStockChecker::EachDocument(int type, const char* linesSql, const char* entriesSql, bool receipts,
                                 const Each& each)
{
    std::vector<TRowValues> docs;
    ForEachRow(
        FDb,
        QStringLiteral("select ID, DATE, BATCHINFO, BATCHID from INVENTORY where TYPEID = ? and DATE >= ? "
                       "order by DATE, ID"),
        {type, FStart}, [&](const TRowValues& r) { docs.push_back(r); });
    const std::vector<TRowValues> none;
    for (size_t from = 0; from < docs.size(); from += CheckPage) {
        const size_t to = std::min(docs.size(), from + CheckPage);
        QVariantList ids, batches;
        QSet<int> seen;
        for (size_t k = from; k < to; ++k) {
            ids << StockRowInt(docs[k], 0);
            const int batch = StockRowInt(docs[k], 3);
            if (!docs[k].IsNull(3) && !seen.contains(batch)) {
                seen.insert(batch);
                batches << batch;
            }
        }
        TCheckPage page;
        RowsByKey(FDb, linesSql, ids, page.Lines);
        page.Issues = FirstMoves(FDb, "ARTICLES_OUT", "LV", ids);
        if (receipts)
            page.Receipts = FirstMoves(FDb, "ARTICLES_IN", "LS", ids);
        RowsByKey(FDb, entriesSql, batches, page.Entries);
        for (size_t k = from; k < to; ++k) {
            const TRowValues& doc = docs[k];
            if (!each(doc, StockRowsOf(page.Lines, StockRowInt(doc, 0)),
                      doc.IsNull(3) ? none : StockRowsOf(page.Entries, StockRowInt(doc, 3)), page))
                return false;
        }
    }
    return true;
}

// A report line's date and number of a document read by EachDocument.
QString DocumentText(const TRowValues& doc)
{
    return DateText(doc[1]) + QStringLiteral(" ; ") + doc[2].toString();
}

// Out documents: two entries per group of (department, line account, stock account), the group's
// posted debit equal to its lines' sum, and the issued quantity equal to the lines' quantity.
bool TStockChecker::OutDocuments()
{
    int index = 0;
    return EachDocument(
        InventoryType::Out,
        "select d.INVENTORYID, d.DIVISIONID, d.ACCOUNTID, a.LOSSACCOUNTID, d.QUANTITY, d.LSUM, d.FIRSTID "
        "from "
        "INVENTORYDETAILS d join ARTICLES a on a.ID = d.ARTICLEID where d.INVENTORYID in (%1) order by "
        "d.INVENTORYID, d.ID",
        "select BATCHID, INVENTORY_ACCOUNTID, DIVISIONID, INVENTORY, DEBIT from ENTRIES where BATCHID in "
        "(%1) "
        "order by BATCHID, ID",
        false,
        [&](const TRowValues& doc, const std::vector<TRowValues>& lines,
            const std::vector<TRowValues>& entries, const TCheckPage& page) {
            if (Abort())
                return false;
            Progress(index++);
            struct Group {
                qint64 Issued = 0, LineQuantity = 0;
                double LineSum = 0;
            };
            std::map<std::tuple<int, int, int>, Group> groups;
            for (const TRowValues& l : lines) {
                Group& g = groups[{PostingDivision(StockRowInt(l, 1)), StockRowInt(l, 2), StockRowInt(l, 3)}];
                g.Issued += Round(StockR3(MoveOf(page.Issues, l, 0, 6).Quantity) * 1000);
                g.LineSum += StockRowDouble(l, 5);
                g.LineQuantity += Round(StockR3(StockRowDouble(l, 4)) * 1000);
            }
            const bool countOk = entries.size() == 2 * groups.size();
            bool wrong = false;
            for (const auto& [key, g] : groups) {
                double posted = 0;
                for (const TRowValues& e : entries)
                    if (!e.IsNull(1) && StockRowInt(e, 1) == std::get<1>(key) &&
                        StockRowInt(e, 2) == std::get<0>(key) && StockRowInt(e, 3) == std::get<2>(key)) {
                        posted = StockRowDouble(e, 4);
                        break;
                    }
                if (Cents(posted) == Cents(g.LineSum) && countOk)
                    wrong = wrong || g.Issued != g.LineQuantity;
                else
                    wrong = true;
            }
            if (wrong)
                FReport +=
                    T("Inventory outgoing transaction") + QStringLiteral(" ; ") + DocumentText(doc) + Crlf;
            return true;
        });
}

// Invoice stock lines: an issue per stock line, its value equal to the line's stock entry credit.
bool TStockChecker::InvoiceLines()
{
    FReportedInvoices.clear();
    int lastReported = 0, previous = -1, index = 0;
    qint64 issueCount = 0, lineCount = 0;
    std::map<int, double> issues; // LINEID -> LSUM of the invoice's first issue of the line
    std::map<std::pair<int, int>, double> credits;
    // The lines a page of invoices at a time (by the invoices' key, then their lines by the lines'
    // invoice index), in the order of invoice and line; with them the page's issues, stock lines and
    // stock entries, each in one statement.
    std::vector<TRowValues> page;
    QHash<int, std::vector<std::pair<int, double>>> movesOf;         // LINEID, LSUM
    QHash<int, std::vector<std::tuple<int, int, double>>> creditsOf; // INVOICE_INVENTORY, ACCOUNTID, CREDIT
    QHash<int, qint64> linesOf;
    size_t at = 0;
    QVariant lastInvoice = -1;
    const auto next = [&]() -> const TRowValues* {
        while (at == page.size()) {
            const auto invoices = FDb.ExecuteRows(
                QStringLiteral(
                    "select ID from INVOICES where DOCDATE >= ? and ID > ? order by ID limit 2000"),
                {FStart, lastInvoice});
            if (invoices.empty())
                return nullptr;
            const QVariant first = invoices.front()[0];
            lastInvoice = invoices.back()[0];
            page.clear();
            ForEachRow(
                FDb,
                QStringLiteral(
                    "select d.INVOICEID, d.ID, d.FIRSTID, v.BATCHID, a.LOSSACCOUNTID, v.DOCDATE, "
                    "v.BATCHINFO, v.BILLNR from INVOICEDETAILS d join INVOICES v on v.ID = d.INVOICEID "
                    "join ARTICLES a on a.ID = d.ARTICLEID where d.INVOICEID between ? and ? and "
                    "v.DOCDATE >= ? and d.ARTICLETYPEID = 1 order by d.INVOICEID, d.ID"),
                {first, lastInvoice, FStart}, [&](const TRowValues& r) { page.push_back(r); });
            movesOf.clear();
            ForEachRow(
                FDb,
                QStringLiteral("select DOCUMENTID, LINEID, LSUM from ARTICLES_OUT where DOCUMENTTYPE = "
                               "'MA' and DOCUMENTID between ? and ? order by DOCUMENTID, Autoinc"),
                {first, lastInvoice}, [&](const TRowValues& m) {
                    movesOf[StockRowInt(m, 0)].emplace_back(StockRowInt(m, 1), StockRowDouble(m, 2));
                });
            linesOf.clear();
            for (const QVariantList& c : FDb.ExecuteRows(
                     QStringLiteral(
                         "select INVOICEID, count(*) from INVOICEDETAILS where INVOICEID between ? "
                         "and ? and ARTICLETYPEID = 1 group by INVOICEID"),
                     {first, lastInvoice}))
                linesOf.insert(c[0].toInt(), c[1].toLongLong());
            creditsOf.clear();
            ForEachRow(
                FDb,
                QStringLiteral("select v.ID, e.INVOICE_INVENTORY, e.ACCOUNTID, e.CREDIT from INVOICES v "
                               "join ENTRIES e on e.BATCHID = v.BATCHID where v.ID between ? and ? and "
                               "v.DOCDATE >= ? and v.BATCHID <> 0 and e.INVOICE_INVENTORY is not null "
                               "order by v.ID, e.ID"),
                {first, lastInvoice, FStart}, [&](const TRowValues& e) {
                    creditsOf[StockRowInt(e, 0)].emplace_back(StockRowInt(e, 1), StockRowInt(e, 2),
                                                              StockRowDouble(e, 3));
                });
            at = 0;
        }
        return &page[at++];
    };
    while (const TRowValues* row = next()) {
        const TRowValues& r = *row;
        if (Abort())
            return false;
        Progress(FOut + index++);
        const int invoice = StockRowInt(r, 0);
        if (invoice != previous) {
            previous = invoice;
            issues.clear();
            credits.clear();
            const auto& moves = StockRowsOf(movesOf, invoice);
            issueCount = qint64(moves.size());
            for (const auto& [line, sum] : moves)
                issues.emplace(line, sum);
            lineCount = linesOf.value(invoice);
            for (const auto& [line, account, credit] : StockRowsOf(creditsOf, invoice))
                credits.emplace(std::pair(line, account), credit);
        }
        if (StockRowInt(r, 3) == 0) {
            FReportedInvoices.insert(invoice);
            FReport += T("Invoice") + QStringLiteral(" ; ") + DateText(r[5]) + QStringLiteral(" ; ") +
                       r[7].toString() + Crlf;
            return true;
        }
        const auto issue = issues.find(StockRowInt(r, 2));
        const auto credit = credits.find({StockRowInt(r, 1), StockRowInt(r, 4)});
        const double issued = issue == issues.end() ? 0 : issue->second;
        const double posted = credit == credits.end() ? 0 : credit->second;
        const bool correct =
            Cents(issued) == Cents(posted) && issueCount == lineCount && credit != credits.end();
        if (!correct && invoice != lastReported) {
            FReportedInvoices.insert(invoice);
            lastReported = invoice;
            FReport += T("Invoice") + QStringLiteral(" ; ") + DateText(r[5]) + QStringLiteral(" ; ") +
                       r[6].toString() + Crlf;
        }
    }
    return true;
}

void TStockChecker::StaleInvoiceLines()
{
    for (const QVariantList& r :
         FDb.ExecuteRows(QStringLiteral("select v.ID, v.DOCDATE, v.BATCHINFO from INVOICEDETAILS d join "
                                        "ARTICLES a on a.ID = d.ARTICLEID join "
                                        "INVOICES v on v.ID = d.INVOICEID where d.ARTICLETYPEID IS DISTINCT "
                                        "FROM a.TYPEID and a.TYPEID = 1 "
                                        "order by d.ID")))
        if (!FReportedInvoices.contains(r[0].toInt()))
            FReport += T("Invoice") + QStringLiteral(" ; ") + DateText(r[1]) + QStringLiteral(" ; ") +
                       r[2].toString() + Crlf;
}

// Production: every stock line's move as the line, and each group's entry (the one posted for one of
// its lines) as the group's sum.
void TStockChecker::ProductionDocuments()
{
    int index = 0;
    EachDocument(
        InventoryType::Production,
        "select d.INVENTORYID, d.QUANTITY, d.DIVISIONID, d.ACCOUNTID, a.LOSSACCOUNTID, d.LSUM, d.FIRSTID, "
        "d.ARTICLETYPEID from INVENTORYDETAILS d left join ARTICLES a on a.ID = d.ARTICLEID where "
        "d.INVENTORYID in (%1) order by d.INVENTORYID, d.ID",
        "select BATCHID, DETAILID, DEBIT, CREDIT from ENTRIES where BATCHID in (%1) order by BATCHID, ID",
        true,
        [&](const TRowValues& doc, const std::vector<TRowValues>& lines,
            const std::vector<TRowValues>& entries, const TCheckPage& page) {
            Progress(FOut + FInvoiceMoves + index++);
            struct Group {
                double Sum = 0;
                std::vector<int> FirstIds;
            };
            std::map<std::tuple<int, int, int, int>, Group> groups;
            bool movesOk = true;
            for (const TRowValues& l : lines) {
                const double q = StockRowDouble(l, 1);
                Group& g = groups[{ProductionSide(q), PostingDivision(StockRowInt(l, 2)), StockRowInt(l, 3),
                                   StockRowInt(l, 4)}];
                g.Sum += StockRowDouble(l, 5);
                g.FirstIds.push_back(StockRowInt(l, 6));
                if (StockRowInt(l, 7) != ArticleType::Inventory || Thousandths(q) == 0)
                    continue;
                const TFirstMove move = MoveOf(q < 0 ? page.Issues : page.Receipts, l, 0, 6);
                if (!move.Found || Thousandths(move.Quantity) != Thousandths(q) ||
                    Cents(move.Sum) != Cents(StockRowDouble(l, 5)))
                    movesOk = false;
            }
            std::map<int, double> entryOfLine; // DETAILID -> the entry's amount
            for (const TRowValues& e : entries)
                entryOfLine.emplace(StockRowInt(e, 1),
                                    StockRowDouble(e, 2) != 0 ? StockRowDouble(e, 2) : StockRowDouble(e, 3));
            for (const auto& [key, g] : groups) {
                std::optional<double> posted;
                for (const int firstId : g.FirstIds)
                    if (const auto e = entryOfLine.find(firstId); firstId != 0 && e != entryOfLine.end()) {
                        posted = e->second;
                        break;
                    }
                const bool amountOk = posted && Cents(*posted) == Cents(g.Sum);
                if (!amountOk || !movesOk) {
                    FReport += T("Inventory production") + QStringLiteral(" ; ") + DocumentText(doc) +
                               (amountOk ? QStringLiteral(" TEST ") : QString()) + Crlf;
                    break;
                }
            }
            return true;
        });
}

} // namespace stock_check

TStockCheckResult CheckStockDocuments(TDatabase& db, TDateTime start, const TStockRunHooks& hooks)
{
    return stock_check::TStockChecker(db, start, hooks).Run();
}

namespace stock_check {

// A kind of stored stock line the re-calculation reads, and the figures it counts with.
struct TStoredFigureSource {
    const char* Kind; // the document kind as named; null: the inventory document's by its type
    const char* Lines;
    const char* Headers;
    const char* DocumentColumn;
    const char* LineKey;   // the line's own key, by which its position is found
    const char* StockOnly; // the condition of the lines read (d the line, a its item)
    std::vector<std::pair<const char*, const char*>> Fields; // column, caption
};

const std::vector<TStoredFigureSource>& StoredFigureSources()
{
    static const char* const invoiceStock = "(d.ARTICLETYPEID = 1 or a.TYPEID = 1)";
    static const std::vector<TStoredFigureSource> sources = {
        {nullptr,
         "INVENTORYDETAILS",
         "INVENTORY",
         "INVENTORYID",
         "ID",
         "1 = 1",
         {{"QUANTITY", "Quantity"}, {"PRICE", "Price"}, {"LSUM", "Amount"}}},
        {"Invoice",
         "INVOICEDETAILS",
         "INVOICES",
         "INVOICEID",
         "ID",
         invoiceStock,
         {{"QUANTITY", "Quantity"},
          {"ITEMSTOCKPRICE", "Cost price"},
          {"ITEMSTOCKSUM", "Cost"},
          {"LSUM", "Amount"}}},
        {"Invoice",
         "INVOICEDETAILS_ARCHIVE",
         "INVOICES_ARCHIVE",
         "INVOICEID",
         "TABLEID",
         invoiceStock,
         {{"QUANTITY", "Quantity"}, {"ITEMSTOCKPRICE", "Cost price"}, {"ITEMSTOCKSUM", "Cost"}}},
        {"Bill",
         "BILLDETAILS",
         "BILLS",
         "BILLID",
         "ID",
         invoiceStock,
         {{"QUANTITY", "Quantity"}, {"PRICE", "Price"}, {"LSUM", "Amount"}}},
        {"Bill",
         "BILLDETAILS_ARCHIVE",
         "BILLS_ARCHIVE",
         "BILLID",
         "TABLEID",
         invoiceStock,
         {{"QUANTITY", "Quantity"}, {"PRICE", "Price"}, {"LSUM", "Amount"}}},
    };
    return sources;
}

} // namespace stock_check

QString StoredStockFiguresReport(TDatabase& db, const std::function<QString(const QString&)>& translate)
{
    using namespace stock_check;
    QString report;
    const auto add = [&](const QString& refusal) {
        if (!refusal.isEmpty())
            report += refusal + Crlf;
    };
    for (const TStoredFigureSource& source : StoredFigureSources()) {
        QStringList columns, sound;
        for (const auto& [column, caption] : source.Fields) {
            columns << QStringLiteral("d.") + QLatin1String(column);
            sound << StoredFigureSoundSql(QStringLiteral("d.") + QLatin1String(column));
        }
        const QString kindColumn = source.Kind ? QStringLiteral("0") : QStringLiteral("h.TYPEID");
        const QString number = source.Kind ? QStringLiteral("h.BILLNR") : QStringLiteral("h.DOCNO");
        // Only the rows that break the condition are read; each is named with its position.
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral("select d.%1, d.%2, %3, %4, %5 from %6 d join %7 h on h.ID = d.%1 left join "
                                "ARTICLES a on a.ID = d.ARTICLEID where %8 and not (%9) order by d.%1, d.%2")
                     .arg(QLatin1String(source.DocumentColumn), QLatin1String(source.LineKey), kindColumn,
                          number, columns.join(QStringLiteral(", ")), QLatin1String(source.Lines),
                          QLatin1String(source.Headers), QLatin1String(source.StockOnly),
                          sound.join(QStringLiteral(" and "))))) {
            const QString document = StoredDocumentCaption(
                source.Kind ? source.Kind : InventoryDocumentKind(r[2].toInt()), r[3].toString(), translate);
            int line = 0, position = 0;
            for (const QVariantList& k : db.ExecuteRows(
                     QStringLiteral("select %1 from %2 where %3 = ? order by CASE WHEN HIDENLINENO IS NULL "
                                    "THEN 0 ELSE 1 END, HIDENLINENO, %1")
                         .arg(QLatin1String(source.LineKey), QLatin1String(source.Lines),
                              QLatin1String(source.DocumentColumn)),
                     {r[0]})) {
                ++position;
                if (k[0].toLongLong() == r[1].toLongLong())
                    line = position;
            }
            for (size_t f = 0; f < source.Fields.size(); ++f)
                add(StoredFigureRefusal(document, line, source.Fields[f].second, r[qsizetype(f) + 4],
                                        translate));
        }
    }
    // The rates that price the bills' receipts and the invoices' margins, of documents with a stock line.
    for (const TStoredFigureSource& source : StoredFigureSources())
        if (source.Kind)
            for (const QVariantList& r : db.ExecuteRows(
                     QStringLiteral("select h.BILLNR, h.CURRENCYRATE from %1 h where not (%2) and exists "
                                    "(select 1 from %3 d left join ARTICLES a on a.ID = d.ARTICLEID where "
                                    "d.%4 = h.ID and %5) order by h.ID")
                         .arg(QLatin1String(source.Headers),
                              StoredFigureSoundSql(QStringLiteral("h.CURRENCYRATE")),
                              QLatin1String(source.Lines), QLatin1String(source.DocumentColumn),
                              QLatin1String(source.StockOnly))))
                add(StoredFigureRefusal(StoredDocumentCaption(source.Kind, r[0].toString(), translate), 0,
                                        "Rate:", r[1], translate));
    // The production documents' entries, whose sums the run checks and re-costs.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select i.DOCNO, e.DEBIT, e.CREDIT from ENTRIES e join INVENTORY i on i.BATCHID = "
                 "e.BATCHID where i.TYPEID = %1 and i.BATCHID <> 0 and not (%2 and %3) order by i.ID, "
                 "e.ID")
                 .arg(InventoryType::Production)
                 .arg(StoredFigureSoundSql(QStringLiteral("e.DEBIT")),
                      StoredFigureSoundSql(QStringLiteral("e.CREDIT"))))) {
        const QString document = StoredDocumentCaption(InventoryDocumentKind(InventoryType::Production),
                                                       r[0].toString(), translate);
        add(StoredFigureRefusal(document, 0, "Debit", r[1], translate));
        add(StoredFigureRefusal(document, 0, "Credit", r[2], translate));
    }
    // The items' figures the opening stock and the issues' fallback take.
    const std::pair<const char*, const char*> itemFields[] = {{"LASTPURCHASEPRICE", "Last purchase price"},
                                                              {"BALANCEQUANTITY", "Balance quantity"},
                                                              {"BALANCESUM", "Balance value"}};
    QStringList sound;
    for (const auto& [column, caption] : itemFields)
        sound << StoredFigureSoundSql(QLatin1String(column));
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select CODE, LASTPURCHASEPRICE, BALANCEQUANTITY, BALANCESUM from ARTICLES where "
                            "TYPEID = 1 and not (%1) order by CODE, ID")
                 .arg(sound.join(QStringLiteral(" and "))))) {
        const QString item = StoredDocumentCaption("Item", r[0].toString(), translate);
        for (int f = 0; f < 3; ++f)
            add(StoredFigureRefusal(item, 0, itemFields[f].second, r[f + 1], translate));
    }
    return report;
}
