/*
 * Turns a document's working copy into stored rows and judges beforehand whether its figures and
 * texts can be stored. TDocumentTables names the tables and columns of the kind, so the same SQL
 * serves every kind that fills it in. The checks change nothing: they answer with a refusal text,
 * empty or nullopt when there is none, and stop at the first one found. The writers begin no
 * transaction themselves, and they leave it to the caller to call them in the right order. Column
 * and table names go into the SQL as text, while most values are bound in the order of the
 * question marks.
 */
#include "documents/uDocumentSave.h"

#include "app/uCodeRegisters.h"
#include "platform/rtl/uStoredDate.h"
#include "app/uPeriods.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uTypedNumber.h"

#include <QDate>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <vector>

TDateTime DocumentSaveDate(const QVariant& value)
{
    return StoredDay(value);
}

qint64 DocumentSaveCents(double amount)
{
    return MoneyCents(amount);
}

// Null, 0 and DocumentNoRow all mean that nothing is referred to. A text that is no whole number
// converts to 0 and so counts as none too.
bool DocumentSaveNoId(const QVariant& value)
{
    return value.isNull() || value.toInt() == 0 || value.toInt() == DocumentNoRow;
}

// Lines without HIDENLINENO come first, then the numbered ones, and AUTOINC settles ties. The CASE
// fixes the place of the nulls whatever the database's own null order is. Lines given as
// (HIDENLINENO, AUTOINC) of (2, 5), (null, 7), (1, 9) come out as 7, 9, 5. The checks count
// positions in this order, so changing it changes the line numbers their messages name.
QString DocumentLineOrder()
{
    return QStringLiteral("CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, HIDENLINENO, AUTOINC");
}

// Takes the working header with the lowest ID. The column list must not be empty, because the SQL
// puts a comma after ID.
std::optional<TDocumentHeaderRow> ReadDocumentHeaderRow(TDatabase& db, const TDocumentTables& tables,
                                                        const QStringList& columns)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("select ID, %1 from %2 order by ID")
                           .arg(columns.join(QStringLiteral(", ")), QLatin1String(tables.WorkingHeader)));
    if (rows.empty())
        return std::nullopt;
    TDocumentHeaderRow header;
    header.Id = rows.front()[0].toInt();
    // Dropping the ID makes Row[k] the value of columns[k].
    header.Row = rows.front().mid(1);
    return header;
}

// An id of 0 or less inserts and returns the new ID; a positive one updates that row and returns
// the same id. The values must stand in the order of the columns. They are taken by value because
// the update appends the id to them.
int WriteDocumentHeaderRow(TDatabase& db, const TDocumentTables& tables, const QStringList& columns,
                           QVariantList values, int id)
{
    const QString table = QLatin1String(tables.Header);
    if (id <= 0) {
        QStringList marks;
        for (qsizetype k = 0; k < columns.size(); ++k)
            marks << QStringLiteral("?");
        // A kind with soft deletion gets an explicit 0, written as a literal so that the bound
        // values still match the marks one to one.
        const QString deleted = tables.SoftDeleted ? QStringLiteral(", ISDELETED") : QString();
        const QString notDeleted = tables.SoftDeleted ? QStringLiteral(", 0") : QString();
        db.Execute(QStringLiteral("insert into %1 (%2%3) values (%4%5)")
                       .arg(table, columns.join(QStringLiteral(", ")), deleted,
                            marks.join(QStringLiteral(", ")), notDeleted),
                   values);
        // Must be read before another insert on this connection, or it would name that row.
        return int(db.LastInsertId());
    }
    QStringList sets;
    for (const QString& c : columns)
        sets << c + QStringLiteral(" = ?");
    // The ID is the last mark of the update, so it is bound after the column values.
    values << id;
    db.Execute(QStringLiteral("update %1 set %2 where ID = ?").arg(table, sets.join(QStringLiteral(", "))),
               values);
    return id;
}

// Keeps the document's row in PAID. The list own holds nine values in the order DEADLINE to
// DOCDATE, as both statements name them. A new document, or one that has no PAID row yet, gets an
// insert; otherwise the row with the lowest ID is updated. For a stored document this has to run
// before the header's new CASHPAYMENT is written, because the old one is read from the header
// here.
void WriteDocumentOpenItem(TDatabase& db, const TDocumentTables& tables, int documentId, bool isNew,
                           const QVariantList& own, double cash)
{
    const QString ownId = QLatin1String(tables.OwnId);
    const QString otherId = QLatin1String(tables.OtherId);
    const auto stored =
        isNew ? std::vector<QVariantList>{}
              : db.ExecuteRows(QStringLiteral("select ID from PAID where %1 = ? order by ID").arg(ownId),
                               {documentId});
    if (stored.empty()) {
        QVariantList values = own;
        // These follow the nine values as the document's own id column and PAID. The other id
        // column between them is a literal 0 and takes no value.
        values << documentId << cash;
        db.Execute(QStringLiteral("insert into PAID (DEADLINE, TOTALSUM, ROUNDSUM, TAXSUM, PARTNERID, "
                                  "CURRENCYID, CURRENCYRATE, BILLNR, DOCDATE, %1, %2, PAID) "
                                  "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)")
                       .arg(ownId, otherId),
                   values);
        return;
    }
    // The cash part that PAID already contains from the last save; a null reads as 0.
    const double storedCash =
        db.ExecuteScalar(
              QStringLiteral("select CASHPAYMENT from %1 where ID = ?").arg(QLatin1String(tables.Header)),
              {documentId})
            .toDouble();
    QVariantList values = own;
    values << storedCash << cash << stored.front()[0];
    // Only the cash part of PAID is exchanged, so that payments recorded otherwise survive. With
    // PAID 150, of which 50 was the stored cash, a new cash of 80 gives 150 - 50 + 80 = 180, and
    // the other 100 stays. Setting PAID to the cash alone would lose it.
    db.Execute(QStringLiteral("update PAID set DEADLINE = ?, TOTALSUM = ?, ROUNDSUM = ?, TAXSUM = ?, "
                              "PARTNERID = ?, CURRENCYID = ?, CURRENCYRATE = ?, BILLNR = ?, DOCDATE = ?, "
                              "%1 = 0, PAID = COALESCE(PAID, 0) - ? + ? where ID = ?")
                   .arg(otherId),
               values);
}

// A FIRSTID other than 0 is kept and returned. Null or 0 makes the line its own first: the row
// gets its own ID as FIRSTID. StoredStockLinesRefusal falls back to the ID in the same way when it
// looks for a line's moves.
int StoreDocumentLineFirstId(TDatabase& db, const TDocumentTables& tables, int storedId,
                             const QVariant& firstId)
{
    if (firstId.toInt() != 0)
        return firstId.toInt();
    db.Execute(QStringLiteral("update %1 set FIRSTID = ? where ID = ?").arg(QLatin1String(tables.Lines)),
               {storedId, storedId});
    return storedId;
}

// Looks for another document with the number inside the period that GetPeriodBounds gives for
// docDate, both ends included. With a partnerId the number need only be unique for that partner;
// without one it must be unique among all. The document's own id is left out, so saving it again
// under its number is no clash.
bool DocumentNumberTaken(TDatabase& db, const TDocumentTables& tables, TDateTime docDate,
                         const QString& number, std::optional<int> partnerId, int id)
{
    const TPeriodBounds year = GetPeriodBounds(db, docDate);
    QVariantList values{DateToIsoText(year.Start), DateToIsoText(year.Finish), number};
    // The optional partner mark stands between the number and the ID in the SQL, so its value must
    // be added here and not after the id.
    if (partnerId)
        values << *partnerId;
    values << id;
    return db
        .ExecuteScalar(
            QStringLiteral("select ID from %1 where DOCDATE >= ? and DOCDATE <= ? and BILLNR = ?%2 and "
                           "ID <> ?")
                .arg(QLatin1String(tables.Header),
                     partnerId ? QStringLiteral(" and PARTNERID = ?") : QString()),
            values)
        .isValid();
}

// Only payments dated strictly before docDate count; one on the day itself does not.
std::optional<TDateTime> EarliestDocumentPaymentBefore(TDatabase& db, const TDocumentTables& tables, int id,
                                                       TDateTime docDate)
{
    const QVariant earliest =
        db.ExecuteScalar(QStringLiteral("select MIN(PAYMENTDATE) from PAYMENTDETAILS where MODULEID = ? and "
                                        "INVOICEID = ? and PAYMENTDATE < ?"),
                         {QLatin1String(tables.PaymentModule), id, DateToIsoText(docDate)});
    // MIN over no rows still returns a row, holding null, so a missing payment shows as null and
    // not only as an invalid value.
    if (!earliest.isValid() || earliest.isNull())
        return std::nullopt;
    return DocumentSaveDate(earliest);
}

// The row is looked for before the lock, so a document that is gone reports Deleted even when its
// lock is gone too. Where the kind has soft deletion, a row marked ISDELETED counts as gone and a
// null mark as not deleted.
TDocumentHold DocumentStillHeld(TDatabase& db, const TDocumentTables& tables, int id, const QString& user)
{
    const QString stored =
        tables.SoftDeleted ? QStringLiteral("select ID from %1 where ID = ? and COALESCE(ISDELETED, 0) = 0")
                           : QStringLiteral("select ID from %1 where ID = ?");
    if (!db.ExecuteScalar(stored.arg(QLatin1String(tables.Header)), {id}).isValid())
        return TDocumentHold::Deleted;
    const QVariant holder =
        db.ExecuteScalar(QStringLiteral("select USER_ID from INUSE where TUNNUS = ? and ARVE_ID = ?"),
                         {QLatin1String(tables.LockSubject), id});
    // No lock row and a lock of another user give the same answer. Blanks around the names are
    // ignored, but case counts.
    if (!holder.isValid() || holder.toString().trimmed() != user.trimmed())
        return TDocumentHold::LockLost;
    return TDocumentHold::Held;
}

// True for a document in EEK dated on the euro date or later. A euroDate of 0 means that none is
// known, and then no date is refused. The currency code is compared without regard to case or
// surrounding blanks.
bool DocumentKroonAfterEuro(TDatabase& db, int currencyId, TDateTime transDate, TDateTime euroDate)
{
    const QString currency =
        db.ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"), {currencyId})
            .toString()
            .trimmed();
    return euroDate > 0 && transDate >= euroDate &&
           currency.compare(QLatin1String("EEK"), Qt::CaseInsensitive) == 0;
}

// Replaces the working open item with the stored one. The working table is emptied first, so a
// document without a PAID row leaves it empty rather than showing an earlier document's. One
// column list serves both sides of the insert, which keeps the columns matched whatever their
// order in the tables.
void CopyStoredDocumentOpenItem(TDatabase& db, const TDocumentTables& tables, int id)
{
    const QString columns =
        QStringLiteral("ID, DEADLINE, INVOICEID, TOTALSUM, PAID, ROUNDSUM, TAXSUM, CURRENCYID, "
                       "PARTNERID, BILLID, CURRENCYRATE, BILLNR, DOCDATE");
    db.Execute(QStringLiteral("delete from %1").arg(QLatin1String(tables.WorkingPaid)));
    db.Execute(QStringLiteral("insert into %1 (%2) select %2 from PAID where %3 = ?")
                   .arg(QLatin1String(tables.WorkingPaid), columns, QLatin1String(tables.OwnId)),
               {id});
}

// Replaces nulls by 0 in the header's NR and the open item's sums, then drops the empty lines.
// Values already there are not touched, so running it again changes nothing more.
void NormaliseDocumentWorkingCopy(TDatabase& db, const TDocumentTables& tables)
{
    db.Execute(
        QStringLiteral("update %1 set NR = 0 where NR is null").arg(QLatin1String(tables.WorkingHeader)));
    for (const char* sum : {"TOTALSUM", "ROUNDSUM"})
        db.Execute(QStringLiteral("update %1 set %2 = 0 where %2 is null")
                       .arg(QLatin1String(tables.WorkingPaid), QLatin1String(sum)));
    // Both conditions must hold: a line with a description but no item (null or 1) stays, and so
    // does an item without a description.
    db.Execute(QStringLiteral(
                   "delete from %1 where (ARTICLEID is null or ARTICLEID = 1) and (DESCRIPTION is null or "
                   "DESCRIPTION = '')")
                   .arg(QLatin1String(tables.WorkingLines)));
}

void ZeroDocumentSplitSums(TDatabase& db, const TDocumentTables& tables)
{
    for (const char* sum : {"PROJECTSUM", "EXPENSESUM"})
        db.Execute(QStringLiteral("update %1 set %2 = 0 where %2 is null")
                       .arg(QLatin1String(tables.WorkingLines), QLatin1String(sum)));
}

QString DocumentAmountRefusal(double amount, int line, const char* field, const TDocumentTranslate& translate)
{
    const char* refusal = AmountRefusal(amount);
    return refusal ? AmountRefusalText(refusal, line, field, translate) : QString();
}

// Judges the amounts in the order given and returns the first refusal. Each is tried as entered
// and then converted, since an amount within the limit can pass it once multiplied by the rate.
// Here toBase is called without a test, so it must be set.
QString DocumentHeaderAmountRefusal(const std::vector<std::pair<double, const char*>>& amounts,
                                    const std::function<double(double)>& toBase,
                                    const TDocumentTranslate& translate)
{
    for (const auto& [amount, caption] : amounts) {
        QString message = DocumentAmountRefusal(amount, 0, caption, translate);
        if (message.isEmpty())
            message = DocumentAmountRefusal(toBase(amount), 0, caption, translate);
        if (!message.isEmpty())
            return message;
    }
    return {};
}

// Judges what is typed before it becomes a stored amount, both by itself and multiplied by factor.
// A decimal comma is read as a point: "1,5" with factor 2 gives 1.5 and 3, and nothing is refused.
// "1e400" is past a double and is refused as too large. Text that is no number gets nullptr here,
// so nullptr does not prove that the text is a number.
const char* DocumentTypedAmountRefusal(const QString& typed, double factor)
{
    bool ok = false;
    const double value = QString(typed).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    // A number past what a double holds reads as an infinity that is not ok; other text is no number.
    if (!ok && !std::isinf(value))
        return nullptr;
    if (!ok)
        return JournalSaveText::AmountTooLarge;
    if (const char* refusal = AmountRefusal(value))
        return refusal;
    // Two finite numbers can still multiply to an infinity, so finiteness is tested before the
    // range.
    const double product = value * factor;
    return std::isfinite(product) && JournalAmountInRange(product) ? nullptr
                                                                   : JournalSaveText::AmountTooLarge;
}

QString DocumentTypedTextRefusal(const QString& typed, int line, const char* field,
                                 const TDocumentTranslate& translate)
{
    // An empty translator is allowed and leaves the text as written; calling an empty
    // std::function would throw.
    const auto t = [&translate](const char* text) {
        return translate ? translate(QLatin1String(text)) : QString::fromLatin1(text);
    };
    return TypedTextRefusal(typed, t(JournalSaveText::AmountLine).arg(line) + QStringLiteral(", ") + t(field),
                            translate);
}

// LSUM alone carries the flag that has DocumentLineAmountRefusal judge the converted amount as
// well. The list is static, so the returned reference stays valid.
const std::vector<TDocumentAmountColumn>& DocumentLineAmountColumns()
{
    static const std::vector<TDocumentAmountColumn> columns = {
        {"QUANTITY", "Quantity"},        {"PRICE", "Price"},
        {"LSUM", "Amount", true},        {"LTAX", "VAT"},
        {"LTAXSUM", "Amount incl. VAT"}, {"LTOTAL", "Amount incl. VAT"}};
    return columns;
}

std::optional<TDocumentAmountRefused>
DocumentLineAmountRefusal(TDatabase& db, const TDocumentTables& tables,
                          const std::vector<TDocumentAmountColumn>& columns,
                          const TDocumentTranslate& translate, const std::function<double(double)>& toBase)
{
    QStringList names;
    for (const TDocumentAmountColumn& c : columns)
        names << QLatin1String(c.Column);
    int position = 0;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select AUTOINC, %1 from %2 order by ")
                            .arg(names.join(QStringLiteral(", ")), QLatin1String(tables.WorkingLines)) +
                        DocumentLineOrder())) {
        ++position;
        for (size_t k = 0; k < columns.size(); ++k) {
            // AUTOINC is at index 0, so column k is at k + 1. A null amount is judged as 0.
            const double amount = r[qsizetype(k) + 1].isNull() ? 0 : r[qsizetype(k) + 1].toDouble();
            QString message = DocumentAmountRefusal(amount, position, columns[k].Caption, translate);
            // The conversion is tried only for an amount that passed as it stands, and only when
            // the caller gave one.
            if (message.isEmpty() && columns[k].Converted && toBase)
                message = DocumentAmountRefusal(toBase(amount), position, columns[k].Caption, translate);
            if (!message.isEmpty())
                return TDocumentAmountRefused{message, r[0].toInt()};
        }
    }
    return std::nullopt;
}

// Judges a figure read back from a stored row. Null passes; a value that does not convert to a
// number is refused as such, and a number goes through the same limits as a new amount. The
// document's caption, when given, is put in front of the message.
QString StoredFigureRefusal(const QString& document, int line, const char* field, const QVariant& value,
                            const TDocumentTranslate& translate)
{
    if (!value.isValid() || value.isNull())
        return {};
    bool number = true;
    const double figure = value.toDouble(&number);
    const char* refusal = number ? AmountRefusal(figure) : JournalSaveText::NotANumber;
    if (!refusal)
        return {};
    const QString text = AmountRefusalText(refusal, line, field, translate);
    return document.isEmpty() ? text : document + QStringLiteral(", ") + text;
}

// The test of StoredFigureRefusal as an SQL condition, for queries that judge rows in the
// database. If the limit were 1000, the column LSUM would give (LSUM is null or LSUM between
// -1000.00 and 1000.00).
QString StoredFigureSoundSql(const QString& column)
{
    // The limit as SQL reads it back exactly; a text (no number) sorts after every number on the file.
    static const QString limit = QString::number(MaxJournalAmount, 'f', 2);
    return QStringLiteral("(%1 is null or %1 between -%2 and %2)").arg(column, limit);
}

// The translated kind and the number, as in "Item A12"; a blank number leaves the kind alone,
// without a trailing blank.
QString StoredDocumentCaption(const char* kind, const QString& number, const TDocumentTranslate& translate)
{
    const QString shown = translate ? translate(QLatin1String(kind)) : QString::fromLatin1(kind);
    return number.trimmed().isEmpty() ? shown : shown + QLatin1Char(' ') + number.trimmed();
}

// Judges the three stock figures kept on the item itself. An item that is not found has nothing to
// refuse.
QString StoredItemFiguresRefusal(TDatabase& db, int articleId, const TDocumentTranslate& translate)
{
    static const char* const fields[] = {"Stock quantity", "Unit cost", "Stock value"};
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select CODE, STOCKQUANTITY, STOCKPRICE, STOCKTOTAL from ARTICLES where ID = ?"),
             {articleId}))
        for (int k = 0; k < 3; ++k)
            if (QString refusal =
                    StoredFigureRefusal(StoredDocumentCaption("Item", r[0].toString(), translate), 0,
                                        fields[k], r[k + 1], translate);
                !refusal.isEmpty())
                return refusal;
    return {};
}

// Judges every move that names this document and line, which may be several, up to the first bad
// figure. The lineId must be the one the moves were written under, and line is just the position
// shown in the message.
QString StoredMoveFiguresRefusal(TDatabase& db, const char* table, const QString& documentType,
                                 int documentId, int lineId, const QString& document, int line,
                                 const TDocumentTranslate& translate)
{
    static const char* const fields[] = {"Quantity moved", "Price moved", "Amount moved"};
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select QUANTITY, PRICE, LSUM from %1 where DOCUMENTTYPE = ? and "
                                       "DOCUMENTID = ? and LINEID = ?")
                            .arg(QLatin1String(table)),
                        {documentType, documentId, lineId}))
        for (int k = 0; k < 3; ++k)
            if (QString refusal = StoredFigureRefusal(document, line, fields[k], r[k], translate);
                !refusal.isEmpty())
                return refusal;
    return {};
}

// Judges the stored figures around a document's stock: its header, then each stock line with its
// moves, and last the items those lines name. A documentId of 0 or less skips the stored document,
// and withWorking adds the items of the working lines, so an item chosen during the edit is judged
// too. The working lines' own figures are not judged here.
QString StoredStockLinesRefusal(TDatabase& db, const TStoredStockLines& kind, int documentId,
                                bool withWorking, const TDocumentTranslate& translate)
{
    const QString lines = QLatin1String(kind.Tables.Lines);
    const QString ownId = QLatin1String(kind.Tables.OwnId);
    QList<int> items;
    // Gathers each item once and leaves out references to none, so an item on five lines is read
    // once.
    const auto collect = [&items](const QVariant& item) {
        if (!DocumentSaveNoId(item) && !items.contains(item.toInt()))
            items << item.toInt();
    };
    if (documentId > 0) {
        QStringList headerColumns{QStringLiteral("BILLNR")};
        for (const auto& [column, caption] : kind.HeaderFields)
            headerColumns << QLatin1String(column);
        const auto header = db.ExecuteRows(
            QStringLiteral("select %1 from %2 where ID = ?")
                .arg(headerColumns.join(QStringLiteral(", ")), QLatin1String(kind.Tables.Header)),
            {documentId});
        if (header.empty())
            return {};
        const QString document = StoredDocumentCaption(kind.Kind, header.front()[0].toString(), translate);
        for (size_t k = 0; k < kind.HeaderFields.size(); ++k)
            if (QString refusal = StoredFigureRefusal(document, 0, kind.HeaderFields[k].second,
                                                      header.front()[qsizetype(k) + 1], translate);
                !refusal.isEmpty())
                return refusal;
        QStringList columns;
        for (const auto& [column, caption] : kind.LineFields)
            columns << QLatin1String(column);
        // Every line counts in the position a refusal names, as the document shows them.
        int position = 0;
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral(
                     "select ARTICLETYPEID, ARTICLEID, FIRSTID, ID, %1 from %2 where %3 = ? order by "
                     "CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, HIDENLINENO, ID")
                     .arg(columns.join(QStringLiteral(", ")), lines, ownId),
                 {documentId})) {
            ++position;
            if (r[0].toInt() != 1)
                continue;
            // Four fixed columns precede the kind's own, hence the offset of 4.
            for (size_t k = 0; k < kind.LineFields.size(); ++k)
                if (QString refusal = StoredFigureRefusal(document, position, kind.LineFields[k].second,
                                                          r[qsizetype(k) + 4], translate);
                    !refusal.isEmpty())
                    return refusal;
            // Moves are looked up by the line's FIRSTID; a line without one goes by its own ID, as
            // StoreDocumentLineFirstId would set it.
            const int lineId = r[2].toInt() != 0 ? r[2].toInt() : r[3].toInt();
            if (QString refusal = StoredMoveFiguresRefusal(db, kind.MoveTable, QLatin1String(kind.MoveType),
                                                           documentId, lineId, document, position, translate);
                !refusal.isEmpty())
                return refusal;
            collect(r[1]);
        }
    }
    if (withWorking)
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral("select ARTICLEID from %1 where ARTICLETYPEID = 1 order by AUTOINC")
                     .arg(QLatin1String(kind.Tables.WorkingLines))))
            collect(r[0]);
    // Sorting makes the item refused first depend on the ids and not on the order of the lines:
    // with items 9 and 4 both bad, 4 is named.
    std::sort(items.begin(), items.end());
    for (const int item : items)
        if (QString refusal = StoredItemFiguresRefusal(db, item, translate); !refusal.isEmpty())
            return refusal;
    return {};
}

// CheckColumnText decides whether the text fits the column; the message is then composed here so
// that caption and wording can be translated. The caption loses a trailing colon, as a window
// label may have one.
QString DocumentTextRefusal(const char* table, const char* column, const char* caption, int line,
                            const QString& text, const TDocumentTranslate& translate)
{
    if (CheckColumnText(QLatin1String(table), QLatin1String(column), QLatin1String(caption), text).isEmpty())
        return {};
    const auto t = [&translate](const char* source) {
        return translate ? translate(QLatin1String(source)) : QString::fromLatin1(source);
    };
    QString shown = t(caption).trimmed();
    if (shown.endsWith(QLatin1Char(':')))
        shown.chop(1);
    // A NUL character is looked for first, so a text that both holds one and is too long is
    // refused for the NUL.
    const QString message =
        text.contains(QChar(0))
            ? t(ColumnNulText).arg(shown)
            : t(ColumnTooLongText).arg(shown).arg(ColumnSize(QLatin1String(table), QLatin1String(column)));
    return line > 0 ? t(JournalSaveText::AmountLine).arg(line) + QStringLiteral(", ") + message : message;
}

// Reads the texts from the working tables but measures them against the columns of the stored
// tables, where they are going. The header comes before the lines, and its refusal carries key 0,
// as no line is to blame; a line's refusal carries its AUTOINC.
std::optional<TDocumentAmountRefused> DocumentTextsRefusal(TDatabase& db, const TDocumentTables& tables,
                                                           const std::vector<TDocumentTextColumn>& header,
                                                           const std::vector<TDocumentTextColumn>& lines,
                                                           const TDocumentTranslate& translate)
{
    const auto names = [](const std::vector<TDocumentTextColumn>& columns) {
        QStringList list;
        for (const TDocumentTextColumn& c : columns)
            list << QLatin1String(c.Column);
        return list.join(QStringLiteral(", "));
    };
    // The row must hold the values of columns from index 0 on, which is why the lines are passed
    // without their AUTOINC.
    const auto judge = [&](const char* table, const std::vector<TDocumentTextColumn>& columns,
                           const QVariantList& row, int line) {
        for (size_t k = 0; k < columns.size(); ++k) {
            const QString message = DocumentTextRefusal(table, columns[k].Column, columns[k].Caption, line,
                                                        row[qsizetype(k)].toString(), translate);
            if (!message.isEmpty())
                return message;
        }
        return QString();
    };
    // An empty column list would leave the select without columns, so that part is skipped; the
    // same holds for the lines below.
    if (!header.empty())
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral("select %1 from %2").arg(names(header), QLatin1String(tables.WorkingHeader))))
            if (const QString message = judge(tables.Header, header, r, 0); !message.isEmpty())
                return TDocumentAmountRefused{message, 0};
    if (lines.empty())
        return std::nullopt;
    int position = 0;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral("select AUTOINC, %1 from %2 order by ")
                                                    .arg(names(lines), QLatin1String(tables.WorkingLines)) +
                                                DocumentLineOrder())) {
        ++position;
        if (const QString message = judge(tables.Lines, lines, r.mid(1), position); !message.isEmpty())
            return TDocumentAmountRefused{message, r[0].toInt()};
    }
    return std::nullopt;
}

// Brings the named working amounts to whole cents, so 12.3456 becomes 12.35. Nulls stay null.
void RoundDocumentWorkingCents(TDatabase& db, const TDocumentTables& tables,
                               const std::vector<const char*>& lineColumns,
                               const std::vector<const char*>& headerColumns)
{
    // The working header is one row; the lines are told by their key.
    const auto round = [&db](const char* table, bool lines, const std::vector<const char*>& columns) {
        // The select gives a key in front of the amount for both tables, a constant 0 for the
        // header, so the amount is at index 1 either way.
        for (const char* column : columns)
            for (const QVariantList& r :
                 db.ExecuteRows(QStringLiteral("select %1, %2 from %3 where %2 is not null")
                                    .arg(lines ? QStringLiteral("AUTOINC") : QStringLiteral("0"),
                                         QLatin1String(column), QLatin1String(table)))) {
                const double cents = RoundMoney(r[1].toDouble());
                // An amount already in cents is not written again, which makes a second run do no
                // updates.
                if (cents == r[1].toDouble())
                    continue;
                const QString update =
                    QStringLiteral("update %1 set %2 = ?").arg(QLatin1String(table), QLatin1String(column));
                if (lines)
                    db.Execute(update + QStringLiteral(" where AUTOINC = ?"), {cents, r[0]});
                else
                    db.Execute(update, {cents});
            }
    };
    round(tables.WorkingLines, true, lineColumns);
    round(tables.WorkingHeader, false, headerColumns);
}
