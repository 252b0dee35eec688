/*
 * Keeps the journal transaction being edited in two memory tables, one header row and its lines,
 * and holds the rules for values typed into them. WriteJournalMemory comes first, because header
 * updates and line inserts rely on the row it puts into MBATCHES. ReadJournalMemoryLines gives
 * each line its Key, by which StoreJournalMemoryLines matches it to its memory row again. The
 * remaining functions check stored positions, clean amounts and rates, and decide the VAT
 * declaration and which batch codes are offered.
 */
#include "ledger/uJournalEntry.h"

#include "platform/rtl/uStoredDate.h"
#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTypedNumber.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <set>

namespace {

// A date of 0 or less means no date and is stored as NULL.
QVariant JournalEntryDate(TDateTime date)
{
    return date > 0 ? QVariant(TData::DateToSql(date)) : QVariant();
}

TDateTime JournalEntryReadDate(const QVariant& value)
{
    return StoredDay(value);
}

// The order here must match the value list in JournalEntryInsertLine, 21 of each; a column added
// in one place only breaks the insert or shifts values into the wrong columns. Autoinc is left out
// so that the table assigns it.
const QString JournalEntryLineColumns = QStringLiteral(
    "BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, "
    "CREDIT, MEMO, ID, FIRSTID, PROJECTSUM, EXPENSESUM, INVENTORY, ALREADYPAID, PAIDDATE, SHOWPAID, "
    "DeclarationDate, ShouldDeclared");

// Ids of 0 or less are stored as NULL and read back as 0. The line's currency and rate stay NULL,
// since the header row holds them for the whole transaction. SHOWPAID is derived, 1 when
// AlreadyPaid is above 0, so it cannot be set separately.
void JournalEntryInsertLine(TDatabase& db, int batchId, const TJournalLine& l, int nr, int position)
{
    db.Execute(QStringLiteral("insert into memory.ENTRIESMEM (%1) values "
                              "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                   .arg(JournalEntryLineColumns),
               {batchId,
                nr,
                l.AccountId > 0 ? QVariant(l.AccountId) : QVariant(),
                l.DivisionId > 0 ? QVariant(l.DivisionId) : QVariant(),
                QVariant(),
                QVariant(),
                l.DebitCurrency,
                l.CreditCurrency,
                l.Debit,
                l.Credit,
                l.Memo,
                l.Id > 0 ? QVariant(l.Id) : QVariant(),
                l.FirstId,
                l.ProjectSum,
                l.ExpenseSum,
                position,
                l.AlreadyPaid,
                JournalEntryDate(l.PaidDate),
                l.AlreadyPaid > 0 ? 1 : 0,
                JournalEntryDate(l.DeclarationDate),
                l.ShouldDeclared});
}

} // namespace

// Both definitions are cleared first, so a second call does not add the fields twice. The names
// must agree with the SQL in the functions below, which addresses these tables by column name.
void DefineJournalMemoryTables(TMemTable& batches, TMemTable& lines)
{
    batches.FieldDefs().clear();
    batches.AddFieldDef(QStringLiteral("ID"), ftAutoInc);
    batches.AddFieldDef(QStringLiteral("BATCHCODEID"), ftInteger);
    batches.AddFieldDef(QStringLiteral("NR"), ftInteger);
    batches.AddFieldDef(QStringLiteral("DOCUMENT"), ftString, 16);
    batches.AddFieldDef(QStringLiteral("DATE"), ftDate);
    batches.AddFieldDef(QStringLiteral("PERIODID"), ftInteger);
    batches.AddFieldDef(QStringLiteral("CURRENCYON"), ftSmallint);
    batches.AddFieldDef(QStringLiteral("ISDELETED"), ftSmallint);
    batches.AddFieldDef(QStringLiteral("METADATAID"), ftInteger);
    batches.AddFieldDef(QStringLiteral("MODULEID"), ftString, 1);
    batches.AddFieldDef(QStringLiteral("IMPORTED"), ftInteger);
    batches.AddFieldDef(QStringLiteral("CURRENCYID"), ftInteger);
    batches.AddFieldDef(QStringLiteral("CURRENCYRATE"), ftFloat);
    batches.AddFieldDef(QStringLiteral("TOTALSUM"), ftFloat);
    batches.AddFieldDef(QStringLiteral("MEMOLINE"), ftString, 30);

    lines.FieldDefs().clear();
    for (const char* name : {"BATCHID", "NR", "ACCOUNTID", "DIVISIONID", "CURRENCYID"})
        lines.AddFieldDef(QLatin1String(name), ftInteger);
    for (const char* name : {"CURRENCYRATE", "DEBITCURRENCY", "CREDITCURRENCY", "DEBIT", "CREDIT"})
        lines.AddFieldDef(QLatin1String(name), ftFloat);
    lines.AddFieldDef(QStringLiteral("MEMO"), ftString, 250);
    // The id of the stored entry, NULL for a line not stored yet; the memory row is identified by
    // Autoinc instead.
    lines.AddFieldDef(QStringLiteral("ID"), ftInteger);
    lines.AddFieldDef(QStringLiteral("Autoinc"), ftAutoInc);
    lines.AddFieldDef(QStringLiteral("FIRSTID"), ftInteger);
    lines.AddFieldDef(QStringLiteral("PROJECTSUM"), ftFloat);
    lines.AddFieldDef(QStringLiteral("EXPENSESUM"), ftFloat);
    lines.AddFieldDef(QStringLiteral("INVENTORY"), ftInteger);
    lines.AddFieldDef(QStringLiteral("INVOICE_INVENTORY"), ftInteger);
    lines.AddFieldDef(QStringLiteral("ALREADYPAID"), ftFloat);
    lines.AddFieldDef(QStringLiteral("PAIDDATE"), ftDate);
    lines.AddFieldDef(QStringLiteral("SHOWPAID"), ftInteger);
    lines.AddFieldDef(QStringLiteral("DeclarationDate"), ftDate);
    lines.AddFieldDef(QStringLiteral("ShouldDeclared"), ftInteger);
}

// Inserts a bare header row and then fills it through WriteJournalMemoryHeader, which is an update
// and would change nothing without that row. Any Key the lines had before is overwritten, because
// the old memory rows are gone.
void WriteJournalMemory(TDatabase& db, const TJournalHeader& header, std::vector<TJournalLine>& lines)
{
    db.Execute(QStringLiteral("delete from memory.ENTRIESMEM"));
    db.Execute(QStringLiteral("delete from memory.MBATCHES"));
    db.Execute(QStringLiteral("insert into memory.MBATCHES (ID, MODULEID, CURRENCYON, ISDELETED, METADATAID, "
                              "IMPORTED) values (?, 'P', 0, 0, 0, 0)"),
               {header.Id > 0 ? header.Id : -1});
    WriteJournalMemoryHeader(db, header);
    // Read back rather than taken from the header, so the lines carry the -1 of a new transaction
    // too.
    const int batchId = db.ExecuteScalar(QStringLiteral("select ID from memory.MBATCHES")).toInt();
    int position = 0;
    for (TJournalLine& l : lines) {
        ++position;
        JournalEntryInsertLine(db, batchId, l, position, position);
        // Must directly follow the insert: a further insert would change the last id and tie the
        // line to another row.
        l.Key = int(db.LastInsertId());
    }
}

// Without a header row the default header comes back, so a caller cannot tell an empty table from
// an empty transaction.
TJournalHeader ReadJournalMemoryHeader(TDatabase& db)
{
    TJournalHeader h;
    const auto rows = db.ExecuteRows(
        QStringLiteral("select m.ID, m.BATCHCODEID, m.NR, m.DOCUMENT, m.DATE, m.CURRENCYID, m.CURRENCYRATE, "
                       "m.MEMOLINE, m.PERIODID, m.TOTALSUM from memory.MBATCHES m"));
    if (rows.empty())
        return h;
    const QVariantList& r = rows.front();
    // A new transaction's header row is -1 until it is stored.
    h.Id = std::max(r[0].toInt(), 0);
    h.BatchCodeId = r[1].toInt();
    h.Nr = r[2].toInt();
    h.Document = r[3].toString();
    h.Date = JournalEntryReadDate(r[4]);
    h.CurrencyId = r[5].toInt();
    h.CurrencyRate = r[6].toDouble();
    h.MemoLine = r[7].toString();
    h.PeriodId = r[8].toInt();
    h.TotalSum = r[9].toDouble();
    return h;
}

// There is no where clause because the table holds one row. ID, PERIODID, MEMOLINE and TOTALSUM
// are left as they are, although ReadJournalMemoryHeader reads the last three.
void WriteJournalMemoryHeader(TDatabase& db, const TJournalHeader& h)
{
    db.Execute(QStringLiteral("update memory.MBATCHES set BATCHCODEID = ?, NR = ?, DOCUMENT = ?, DATE = ?, "
                              "CURRENCYID = ?, CURRENCYRATE = ?"),
               {h.BatchCodeId > 0 ? QVariant(h.BatchCodeId) : QVariant(), h.Nr, h.Document,
                JournalEntryDate(h.Date), h.CurrencyId > 0 ? QVariant(h.CurrencyId) : QVariant(),
                h.CurrencyRate});
}

// The values are taken by index, so a change to the select list must be carried through the
// assignments below. Autoinc settles the order of lines that share an INVENTORY.
std::vector<TJournalLine> ReadJournalMemoryLines(TDatabase& db)
{
    std::vector<TJournalLine> lines;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "select Autoinc, ID, FIRSTID, ACCOUNTID, DIVISIONID, DEBITCURRENCY, CREDITCURRENCY, DEBIT, "
             "CREDIT, "
             "MEMO, PROJECTSUM, EXPENSESUM, ALREADYPAID, PAIDDATE, DeclarationDate, ShouldDeclared "
             "from memory.ENTRIESMEM order by INVENTORY, Autoinc"))) {
        TJournalLine l;
        l.Key = r[0].toInt();
        l.Id = r[1].toInt();
        l.FirstId = r[2].toInt();
        l.AccountId = r[3].toInt();
        l.DivisionId = r[4].toInt();
        l.DebitCurrency = r[5].toDouble();
        l.CreditCurrency = r[6].toDouble();
        l.Debit = r[7].toDouble();
        l.Credit = r[8].toDouble();
        l.Memo = r[9].toString();
        l.ProjectSum = r[10].toDouble();
        l.ExpenseSum = r[11].toDouble();
        l.AlreadyPaid = r[12].toDouble();
        l.PaidDate = JournalEntryReadDate(r[13]);
        l.DeclarationDate = JournalEntryReadDate(r[14]);
        l.ShouldDeclared = r[15].toInt();
        lines.push_back(l);
    }
    return lines;
}

int LargestJournalMemoryNr(TDatabase& db)
{
    return db.ExecuteScalar(QStringLiteral("select COALESCE(max(NR), 0) from memory.ENTRIESMEM")).toInt();
}

// With rows 5, 6 and 7 in memory, a largest NR of 4 and lineCounter 3, the keys 7, 0, 5 delete row
// 6, put row 7 at place 1, add a line with NR 5 at place 2 and put row 5 at place 3; lineCounter
// becomes 5. An empty vector removes every line.
void StoreJournalMemoryLines(TDatabase& db, std::vector<TJournalLine>& lines, int& lineCounter)
{
    std::set<int> kept;
    for (const TJournalLine& l : lines)
        if (l.Key > 0)
            kept.insert(l.Key);
    for (const QVariant& key : [&] {
             QVariantList keys;
             for (const QVariantList& r :
                  db.ExecuteRows(QStringLiteral("select Autoinc from memory.ENTRIESMEM")))
                 keys << r[0];
             return keys;
         }())
        if (!kept.count(key.toInt()))
            db.Execute(QStringLiteral("delete from memory.ENTRIESMEM where Autoinc = ?"), {key});
    const int batchId = db.ExecuteScalar(QStringLiteral("select ID from memory.MBATCHES")).toInt();
    int position = 0;
    for (TJournalLine& l : lines) {
        ++position;
        if (l.Key > 0) {
            // A kept line has only its place written; changes to its other fields in the vector do
            // not reach memory here.
            db.Execute(QStringLiteral("update memory.ENTRIESMEM set INVENTORY = ?, INVOICE_INVENTORY = NULL "
                                      "where Autoinc = ?"),
                       {position, l.Key});
            continue;
        }
        // The rows dropped above no longer count in the largest NR, so lineCounter is what
        // prevents reuse: if it is 5 and the line with NR 5 was deleted, leaving 4 as the largest,
        // the next line still gets 6.
        lineCounter = std::max(lineCounter, LargestJournalMemoryNr(db)) + 1;
        JournalEntryInsertLine(db, batchId, l, lineCounter, position);
        l.Key = int(db.LastInsertId());
    }
}

// Uses the number and place exactly as given: other lines are not moved, lineCounter is not
// advanced and the new Key is not handed back.
void AppendJournalMemoryLine(TDatabase& db, const TJournalLine& line, int nr, int position)
{
    const int batchId = db.ExecuteScalar(QStringLiteral("select ID from memory.MBATCHES")).toInt();
    JournalEntryInsertLine(db, batchId, line, nr, position);
}

// Gaps, duplicates and a start other than 1 all fail: 1, 2, 3 passes, while 1, 3 and 1, 1, 2 do
// not. An empty list passes. The input must already be sorted.
bool JournalPositionsDense(const std::vector<int>& positions)
{
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i] != int(i) + 1)
            return false;
    return true;
}

std::vector<int> StoredJournalPositions(TDatabase& db, int batchId)
{
    std::vector<int> positions;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select INVENTORY from ENTRIES where BATCHID = ? order by INVENTORY"), {batchId}))
        positions.push_back(r[0].isNull() ? 0 : r[0].toInt());
    // A NULL place has become 0, which can never match in JournalPositionsDense, so such a
    // transaction counts as not dense.
    return positions;
}

double JournalAmount(const QVariant& typed)
{
    double value = 0;
    bool ok = false;
    // A value that is already a number is taken directly; anything else goes through the reader
    // for typed text.
    if (typed.typeId() == QMetaType::Double || typed.typeId() == QMetaType::Int ||
        typed.typeId() == QMetaType::LongLong) {
        value = typed.toDouble();
        ok = true;
    } else {
        ok = TryReadTypedNumber(typed.toString(), value);
    }
    // The limit applies to both signs and before rounding, and exactly 1 000 000 000 is still
    // accepted. The finite check is needed for NaN, which would pass the size comparison.
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1000000000.0)
        return 0;
    // The cell keeps the whole cents it shows, which the save writes.
    return RoundJournalAmount(value);
}

// The result is the number written out again, not the typed characters. A rate of exactly 100 000
// 000 is kept; anything larger becomes 1.
QString JournalRateText(const QString& typed)
{
    double value = 0;
    if (!TryReadTypedNumber(typed, value) || value > 100000000.0)
        return QStringLiteral("1");
    // In the settings' format, which the header's reading takes.
    return FloatToStr(value);
}

TJournalDeclaration JournalDeclaration(int vatTypeId, TDateTime transactionDate)
{
    if (vatTypeId != 0)
        return {transactionDate, 1};
    // Date 0 and flag 0; the date then goes into memory as NULL.
    return {};
}

// A NULL VATTypeID reads as 0, which JournalDeclaration treats as not declared.
int AccountVatType(TDatabase& db, int accountId)
{
    return db.ExecuteScalar(QStringLiteral("select VATTypeID from ACCOUNTS where ID = ?"), {accountId})
        .toInt();
}

// The leading blanks are part of each code and must stay, because JournalBatchCodeOffered compares
// whole strings. An empty translate function would throw on the first call.
QStringList JournalReservedBatchCodes(const std::function<QString(const QString&)>& translate)
{
    QStringList reserved;
    for (const char* code : {"I", "B", "CP", "BP", "FA", "IT", "AR", "KD", "TA", "AM", "EQ", "TE"})
        reserved << QLatin1Char(' ') + translate(QLatin1String(code));
    reserved << QStringLiteral("  ") + translate(QStringLiteral("AR"));
    return reserved;
}

// The match is exact, blanks and case included: with an unchanged translation " AR" is held back,
// while a user's own "AR" is offered. The batch code with id 1 is held back whatever its text.
bool JournalBatchCodeOffered(int id, const QString& code, const QStringList& reserved)
{
    return id != 1 && !reserved.contains(code);
}
