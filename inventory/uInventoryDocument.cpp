/*
 * Keeps one stock document in memory.MINVENTORY and memory.MINVENTORYDETAILS while it is edited,
 * and reads a stored one for printing. Opening a new or stored document first empties these
 * tables, so they hold a single document and the header queries need no condition. The line
 * commands take the line ids in order, change that list and write it back as positions in
 * HIDENLINENO. The checks of typed values touch no database: they return the value to take and,
 * where needed, a refusal. Statements here only read INVENTORY and INVENTORYDETAILS.
 */
#include "inventory/uInventoryDocument.h"

#include "app/uEditLocks.h"
#include "app/uMainRoutines.h"
#include "app/uSettings.h"
#include "app/uStockMoves.h"
#include "inventory/uInventorySave.h"
#include "inventory/uStockTables.h"
#include "ledger/uJournalSave.h"
#include "ledger/uNumberSeries.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// The columns a working header and a working line copy by name from their stored rows.
const char* const InventoryDocumentHeaderColumns =
    "ID, DATE, PERIODID, TYPEID, DOCNO, COMMENT, DIVISIONID, BATCHID, BATCHINFO, INVENTORYINCOMPLETE";
// One string serves both the insert and the select of the copy, so the columns cannot get out of
// step. HIDENLINENO is left out because the copy numbers the lines itself; adding it here would
// name it twice in that insert.
const char* const InventoryDocumentLineColumns =
    "INVENTORYID, ARTICLEID, DESCRIPTION, QUANTITY, PRICE, LSUM, DIVISIONID, ACCOUNTID, ENTRYID, FIRSTID, "
    "PROJECTSUM, EXPENSESUM, INVENTORYINCOMPLETE, ARTICLETYPEID, FORHELP";

// Production counts as a receipt although its materials are issues, so callers also test that the
// quantity is above zero.
bool InventoryDocumentIsReceiptType(int type)
{
    return type == InventoryType::In || type == InventoryType::Production ||
           type == InventoryType::BeginningBalance;
}

// Positions 1, 2, 3, ... for the working lines in the order given.
void InventoryDocumentNumberLines(TDatabase& db, const std::vector<int>& ids)
{
    // Lines whose ids are not passed keep their old position, so callers hand over the whole
    // document, not just the part that changed.
    int position = 0;
    for (int id : ids)
        db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set HIDENLINENO = ?, FORHELP = NULL "
                                  "where ID = ?"),
                   {++position, id});
}

// The order of the vector is the order of the document; the line commands edit it and pass it to
// InventoryDocumentNumberLines.
std::vector<int> InventoryDocumentLineIds(TDatabase& db)
{
    std::vector<int> ids;
    for (const TInventoryWorkingLine& line : InventoryWorkingLines(db))
        ids.push_back(line.Id);
    return ids;
}

} // namespace

QString InventoryTypeText(int type)
{
    switch (type) {
    case InventoryType::In:
        return QStringLiteral("In");
    case InventoryType::Out:
        return QStringLiteral("Out");
    case InventoryType::Production:
        return QStringLiteral("Production");
    case InventoryType::BeginningBalance:
        return QStringLiteral("Beginning Balance");
    default:
        return QString();
    }
}

TInventoryValueCheck CheckInventoryQuantity(const TInventoryQuantityInput& in)
{
    const bool production = in.DocumentType == InventoryType::Production;
    // The first line of a production document is the product and cannot be zero, so it falls back
    // to 1; other lines fall back to 0.
    const double fallback = production && in.FirstLine ? 1 : 0;
    TInventoryValueCheck check;
    // Empty, infinite, NaN or too large input takes the fallback without a refusal.
    if (!in.Typed || !std::isfinite(*in.Typed) || std::fabs(*in.Typed) > InventoryMaxQuantity) {
        check.Value = fallback;
        return check;
    }
    double value = *in.Typed;
    if (production && in.FirstLine && value == 0)
        value = 1;
    // The line holds what its move holds; a quantity that would move nothing is not taken.
    value = RoundQuantity(value);
    // A typed 0.0004 rounds to 0 and is refused with the typed number handed back, while a typed 0
    // is a real zero and goes on.
    if (value == 0 && *in.Typed != 0) {
        check.Value = *in.Typed;
        check.Refusal = QLatin1String(InventoryText::QuantityDecimals);
        return check;
    }
    // Tested after the rounding, on the quantity the line would hold. In the first production line
    // the zero set here is then refused further down.
    if (std::fabs(value * in.Price) > InventoryMaxLineAmount)
        value = 0;
    check.Value = value;
    const bool stock = in.ArticleType == ArticleType::Inventory;
    if (!production) {
        // Outside production only stock items refuse a negative quantity; a service line may hold
        // one.
        if (value < 0 && stock)
            check.Refusal = QLatin1String(InventoryText::NegativeQuantity);
        return check;
    }
    // A stored line's stock move was written in its direction; the save keeps moves, never turns them.
    if (stock && in.StoredLine &&
        ((in.PresentQuantity > 0 && value < 0) || (in.PresentQuantity < 0 && value > 0)))
        check.Refusal = QLatin1String(InventoryText::DirectionChange);
    else if (in.FirstLine && value <= 0)
        check.Refusal = QLatin1String(InventoryText::FirstProductionLine);
    // A stored stock material that goes from -2 to 3 is refused as a change of direction, but one
    // that goes from -2 to 0 passes, since zero has no direction.
    return check;
}

bool InventoryCanChangePrice(int documentType, double quantity, int articleType)
{
    // A stock item used as material takes its cost from the stock, so its price is fixed; services
    // and non-stock items have no such cost and stay open.
    if (documentType == InventoryType::Production && quantity < 0)
        return articleType == ArticleType::Service || articleType == ArticleType::Item;
    return documentType != InventoryType::Out;
}

TInventoryValueCheck CheckInventoryPrice(std::optional<double> typed, double quantity, bool canChangePrice)
{
    TInventoryValueCheck check;
    double value = 0;
    // A price that is missing, not finite, above the limit or too large once multiplied by the
    // quantity counts as 0, without a refusal of its own.
    if (typed && std::isfinite(*typed) && std::fabs(*typed) <= InventoryMaxPrice &&
        std::fabs(*typed * quantity) <= InventoryMaxLineAmount)
        value = *typed;
    // Comes before the cut of negative prices, so a fixed price is refused whatever was typed,
    // even when the value came out as 0.
    if (!canChangePrice) {
        check.Value = value;
        check.Refusal = QLatin1String(InventoryText::PriceFixed);
        return check;
    }
    // A negative price is quietly taken as 0.
    check.Value = value < 0 ? 0 : value;
    return check;
}

double InventoryLineAmount(double quantity, double price)
{
    // The follow-ups of a typed figure, a new quantity and a chosen item all take the amount from
    // here, so they round alike.
    return RoundMoney(quantity * price);
}

namespace {

// Whether a finite value within the journal's limit is a whole number of steps (0.001 a quantity,
// 0.01 an amount): the money rounding to that step leaves it as it is.
bool InventoryWholeSteps(double value, double step)
{
    // Exact comparison is meant: a quantity of 1.234 comes back unchanged at step 0.001, while
    // 1.2345 comes back different and fails.
    return RoundMoney(value, step) == value;
}

} // namespace

QString InventoryLineFiguresRefusal(int position, double quantity, double price, double amount,
                                    const std::function<QString(const QString&)>& translate)
{
    // Binds the position and the translation, so each test below names only its refusal and its
    // field. The first test that fails gives the answer.
    const auto refused = [&](const char* refusal, const char* field) {
        return AmountRefusalText(refusal, position, field, translate);
    };
    if (const char* refusal = AmountRefusal(quantity))
        return refused(refusal, "Quantity");
    // Stands after AmountRefusal because InventoryWholeSteps expects a finite value within the
    // limit.
    if (!InventoryWholeSteps(quantity, 0.001))
        return refused(InventoryText::QuantityDecimals, "Quantity");
    // The price has a limit but no step test, so a unit price such as 0.12345 passes.
    if (const char* refusal = AmountRefusal(price))
        return refused(refusal, "Price");
    if (const char* refusal = AmountRefusal(amount))
        return refused(refusal, "Amount");
    if (!InventoryWholeSteps(amount, 0.01))
        return refused(InventoryText::AmountDecimals, "Amount");
    // Nothing ties the amount passed in to quantity times price, so the product is held to the
    // limit separately.
    if (const char* refusal = AmountRefusal(quantity * price))
        return refused(refusal, "Amount");
    return {};
}

int InventoryLineAccount(int documentType, int articleType, int costAccountId, int lossAccountId)
{
    // A stock item on an In or Out document takes the cost account. The same item in a production
    // or beginning balance, and other kinds on any document, take the loss account.
    if (articleType == ArticleType::Inventory &&
        (documentType == InventoryType::In || documentType == InventoryType::Out))
        return costAccountId;
    return lossAccountId;
}

bool InventoryIssueLine(int documentType, double quantity, int articleType)
{
    // On an Out document each line is an issue, whatever its quantity or kind. In production only
    // a stock item below zero is one, so a line with quantity 0 is not.
    if (documentType == InventoryType::Out)
        return true;
    return documentType == InventoryType::Production && quantity < 0 && articleType == ArticleType::Inventory;
}

TInventoryNewDefaults InventoryNewDefaults(int shownType, TDateTime shownDate, TDateTime today)
{
    TInventoryNewDefaults d;
    // Only Out carries over to the next document; after a production or a beginning balance the
    // new one starts as In.
    d.Type = shownType == InventoryType::Out ? InventoryType::Out : InventoryType::In;
    // The shown date is kept only when a document was really shown, that is when its type is not
    // 0, and when it has a date; otherwise today is used.
    d.Date = shownType != 0 && shownDate != 0 ? shownDate : today;
    return d;
}

QString ProposeInventoryNumber(TDatabase& db, int type, int divisionId)
{
    // Beginning balances draw on the same series as In documents. A type without a series gets "1"
    // and no series is read.
    TNumberSeries series;
    switch (type) {
    case InventoryType::In:
    case InventoryType::BeginningBalance:
        series = TNumberSeries::StockIn;
        break;
    case InventoryType::Out:
        series = TNumberSeries::StockOut;
        break;
    case InventoryType::Production:
        series = TNumberSeries::Production;
        break;
    default:
        return QStringLiteral("1");
    }
    return PeekDocumentNumber(db, series, divisionId).Text;
}

void PrepareInventoryWorkingCopies(TDatabase& db)
{
    // The tables must exist before they can be emptied, so this call stays first.
    CreateInventoryWorkingTables(db);
    db.Execute(QStringLiteral("delete from memory.MINVENTORYDETAILS"));
    db.Execute(QStringLiteral("delete from memory.MINVENTORY"));
}

int NewInventoryWorkingDocument(TDatabase& db, int type, TDateTime date, const QString& number)
{
    PrepareInventoryWorkingCopies(db);
    // The header goes in before the line because AppendInventoryWorkingLine reads the document
    // type from it. Division 1 stands for no department; the printout shows one only above 1.
    db.Execute(
        QStringLiteral("insert into memory.MINVENTORY (DATE, TYPEID, DOCNO, DIVISIONID) values (?, ?, ?, 1)"),
        {DateToIsoText(date), type, number});
    return AppendInventoryWorkingLine(db, 1);
}

TInventoryEditCopy CopyInventoryToWorking(TDatabase& db, int documentId)
{
    TInventoryEditCopy copy;
    PrepareInventoryWorkingCopies(db);
    // Read after the working tables are emptied, so an unknown id leaves them empty and returns
    // with Found unset, not with the previous document still in them.
    const auto header =
        db.ExecuteRows(QStringLiteral("select TYPEID from INVENTORY where ID = ?"), {documentId});
    if (header.empty())
        return copy;
    copy.Found = true;
    const int type = header.front()[0].toInt();
    const QString headerColumns = QLatin1String(InventoryDocumentHeaderColumns);
    db.Execute(QStringLiteral("insert into memory.MINVENTORY (%1) select %1 from INVENTORY where ID = ?")
                   .arg(headerColumns),
               {documentId});

    // Lines without a position come first, in the order of their ids. The copy then numbers all
    // lines from 1, so no working line is left without a position.
    const auto stored = db.ExecuteRows(
        QStringLiteral(
            "select ID, QUANTITY, INVENTORYINCOMPLETE, ARTICLETYPEID, FIRSTID from INVENTORYDETAILS "
            "where INVENTORYID = ? order by CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, "
            "HIDENLINENO, ID"),
        {documentId});
    copy.LineCount = int(stored.size());
    const QString lineColumns = QLatin1String(InventoryDocumentLineColumns);
    bool previousReceipt = false; // the first line without a direction of its own is an issue
    int position = 0;
    for (const QVariantList& line : stored) {
        // The first parameter is the new position, the second the stored line's id, which is also
        // kept in MEMORYID. The Original_ columns keep the figures as stored while the user edits
        // the others. The 'X' in vanaartikkel marks a stored line, and OliInventoryIncomplete
        // keeps the stored mark, which the costing below may change from X to C.
        db.Execute(
            QStringLiteral("insert into memory.MINVENTORYDETAILS (%1, HIDENLINENO, MEMORYID, REALID, "
                           "Original_price, Original_quantity, Original_total, vanaartikkel, "
                           "OliInventoryIncomplete) select %1, ?, ID, FIRSTID, PRICE, QUANTITY, LSUM, 'X', "
                           "CASE WHEN INVENTORYINCOMPLETE = 'X' THEN 'X' ELSE '-' END "
                           "from INVENTORYDETAILS where ID = ?")
                .arg(lineColumns),
            {++position, line[0]});
        // Must be read before the next insert, which would replace it.
        const int memoryId = int(db.LastInsertId());
        // A line stored before item kinds were kept: its one stock move makes it a stock item.
        const double quantity = line[1].toDouble();
        // A line whose sign and document type decide nothing takes the direction of the line
        // above. In a production with quantities 5, 0 and -2, the zero line counts as a receipt
        // like the 5, and the -2 as an issue.
        bool receipt = previousReceipt;
        if (line[2].toString() == QLatin1String("C"))
            receipt = false;
        else if (quantity > 0 && InventoryDocumentIsReceiptType(type))
            receipt = true;
        else if ((quantity > 0 && type == InventoryType::Out) ||
                 (quantity < 0 && type == InventoryType::Production))
            receipt = false;
        previousReceipt = receipt;
        // Only a line without a kind is looked up. Moves name the line by its FIRSTID, not its ID,
        // hence line[4]. With no move, or more than one, the kind stays empty.
        if (line[3].isNull()) {
            const QString sql =
                receipt ? QStringLiteral("select COUNT(*) from ARTICLES_IN where DOCUMENTTYPE = 'LS' and "
                                         "DOCUMENTID = ? and LINEID = ?")
                        : QStringLiteral("select COUNT(*) from ARTICLES_OUT where DOCUMENTTYPE = 'LV' and "
                                         "DOCUMENTID = ? and LINEID = ?");
            if (db.ExecuteScalar(sql, {documentId, line[4]}).toInt() == 1)
                db.Execute(
                    QStringLiteral("update memory.MINVENTORYDETAILS set ARTICLETYPEID = 1 where ID = ?"),
                    {memoryId});
        }
    }

    // Incomplete issue lines: costed from the stock as it is now, for the quantity of all working
    // lines of the item; each line carries the cost of its own quantity.
    const auto incomplete = db.ExecuteRows(
        QStringLiteral("select d.ID, d.ARTICLEID, d.QUANTITY, a.METHODID, d.ARTICLETYPEID from "
                       "memory.MINVENTORYDETAILS d left join ARTICLES a on a.ID = d.ARTICLEID "
                       "where d.INVENTORYINCOMPLETE = 'X' order by d.ID"));
    // The costing runs after the whole copy, since the sum of an item's quantities needs all its
    // lines in the working table.
    for (const QVariantList& line : incomplete) {
        const double quantity = line[2].toDouble();
        const bool productionMaterial =
            type == InventoryType::Production && quantity < 0 && line[4].toInt() != ArticleType::Service;
        // Lines that bring goods in are not costed from the stock; they keep their price and their
        // X mark.
        if (!productionMaterial && type != InventoryType::Out)
            continue;
        if (IsNoArticle(line[1].toInt()))
            continue;
        // With two lines of -2 and -3 for one item the sum is -5, so the stock is asked for 5.
        // Both lines get the unit price of that issue, and each then carries the cost of its own 2
        // or 3. Asking line by line would price both from the same first goods.
        const double total =
            db.ExecuteScalar(QStringLiteral("select SUM(QUANTITY) from memory.MINVENTORYDETAILS "
                                            "where ARTICLEID = ?"),
                             {line[1]})
                .toDouble();
        const TStockIssue issue =
            StockIssue(db, line[1].toInt(), std::fabs(total), line[3].toInt() == ArticleMethod::Average);
        const double cost = IssueCost(issue.Price, std::fabs(quantity));
        // IssueCost was given a positive quantity, so the sign is put back here: a material of -2
        // gets a negative amount, an Out line of 2 a positive one. The mark C is what the copy
        // loop above reads as an issue.
        db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set PRICE = ?, LSUM = ?, "
                                  "INVENTORYINCOMPLETE = 'C' where ID = ?"),
                   {issue.Price, quantity < 0 ? -cost : cost, line[0]});
    }
    return copy;
}

TInventoryEditStart StartInventoryEdit(TDatabase& db, TDocumentLock& lock, int documentId,
                                       const QString& user)
{
    TInventoryEditStart start;
    const auto stored = [&] {
        return db.ExecuteScalar(QStringLiteral("select COUNT(*) from INVENTORY where ID = ?"), {documentId})
                   .toInt() > 0;
    };
    // Checked before locking, so a missing document takes no lock.
    if (!stored())
        return start;
    // The lock comes before the copy; in the other order another user could save the document
    // between the two and this edit would work on old figures.
    if (!lock.Lock(documentId, user)) {
        start.Outcome = TInventoryEditOutcome::Locked;
        return start;
    }
    // If the copy fails no edit begins, so the lock is given back before the error goes on to the
    // caller.
    try {
        start.Copy = CopyInventoryToWorking(db, documentId);
    } catch (...) {
        lock.Release();
        throw;
    }
    // The document can vanish between the first check and the lock, so the copy's own answer
    // counts.
    if (!start.Copy.Found) {
        lock.Release();
        return start;
    }
    // Only this way out keeps the lock, which the caller then holds for the length of the edit.
    start.Outcome = TInventoryEditOutcome::Started;
    return start;
}

std::vector<TInventoryWorkingLine> InventoryWorkingLines(TDatabase& db)
{
    std::vector<TInventoryWorkingLine> lines;
    // The same order as the copy and the printout use, so a line has the same place in all three.
    // Null figures come out as 0; code that must tell null from zero, such as
    // ApplyInventoryAmount, reads the table itself.
    for (const QVariantList& row : db.ExecuteRows(QStringLiteral(
             "select ID, HIDENLINENO, ARTICLEID, QUANTITY, PRICE, LSUM, ARTICLETYPEID, vanaartikkel, "
             "PROJECTSUM, "
             "EXPENSESUM from memory.MINVENTORYDETAILS order by CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 "
             "END, HIDENLINENO, ID"))) {
        TInventoryWorkingLine l;
        l.Id = row[0].toInt();
        l.Position = row[1].toInt();
        l.ArticleId = row[2].toInt();
        l.Quantity = row[3].toDouble();
        l.Price = row[4].toDouble();
        l.Amount = row[5].toDouble();
        l.ArticleType = row[6].toInt();
        l.Stored = row[7].toString() == QLatin1String("X");
        l.ProjectSum = row[8].toDouble();
        l.ExpenseSum = row[9].toDouble();
        lines.push_back(l);
    }
    return lines;
}

int InventoryWorkingType(TDatabase& db)
{
    return db.ExecuteScalar(QStringLiteral("select TYPEID from memory.MINVENTORY")).toInt();
}

int AppendInventoryWorkingLine(TDatabase& db, int position)
{
    // The first line of a production is the product and starts at 1; a line added when others
    // exist is a material and starts at -1.
    const bool material =
        InventoryWorkingType(db) == InventoryType::Production &&
        db.ExecuteScalar(QStringLiteral("select COUNT(*) from memory.MINVENTORYDETAILS")).toInt() > 0;
    // ARTICLEID 1 is the row that stands for no item. vanaartikkel is not set, so the line counts
    // as new and its item can still be chosen.
    db.Execute(QStringLiteral("insert into memory.MINVENTORYDETAILS (FIRSTID, MEMORYID, REALID, ARTICLEID, "
                              "QUANTITY, PRICE, LSUM, ACCOUNTID, PROJECTSUM, EXPENSESUM, HIDENLINENO) "
                              "values (0, 0, 0, 1, ?, 0, 0, NULL, 0, 0, ?)"),
               {material ? -1 : 1, position});
    return int(db.LastInsertId());
}

TInventoryLineCommand InsertInventoryLine(TDatabase& db, int focusedId)
{
    TInventoryLineCommand done;
    std::vector<int> ids = InventoryDocumentLineIds(db);
    // Refused before anything is written, so the document stays as it was.
    if (int(ids.size()) >= InventoryMaxLines) {
        done.Refusal = QLatin1String(InventoryText::LineLimit);
        return done;
    }
    // The new line goes below the focused one, or to the end when the focus is on no line. With
    // ids 10, 11, 12 and the focus on 11, place is 2 and the new line gets position 3. It shares
    // that with 12 until the renumbering moves 12 to 4.
    auto at = std::find(ids.begin(), ids.end(), focusedId);
    const auto place = at == ids.end() ? ids.size() : size_t(at - ids.begin()) + 1;
    done.LineId = AppendInventoryWorkingLine(db, int(place) + 1);
    ids.insert(ids.begin() + qsizetype(place), done.LineId);
    InventoryDocumentNumberLines(db, ids);
    return done;
}

TInventoryLineCommand DeleteInventoryLine(TDatabase& db, int lineId)
{
    TInventoryLineCommand done;
    std::vector<int> ids = InventoryDocumentLineIds(db);
    const auto at = std::find(ids.begin(), ids.end(), lineId);
    if (at == ids.end())
        return done;
    // The first line of a production is its product, and without it the next material would become
    // the product. The line id is returned so the focus can stay there.
    if (at == ids.begin() && InventoryWorkingType(db) == InventoryType::Production) {
        done.Refusal = QLatin1String(InventoryText::FirstProductionDelete);
        done.LineId = lineId;
        return done;
    }
    const auto place = at - ids.begin();
    // Read before the delete, because the repricing below needs the item, the mark and the
    // original quantity of a row that is then gone.
    const auto deleted = db.ExecuteRows(
        QStringLiteral("select d.ARTICLEID, d.INVENTORYINCOMPLETE, d.vanaartikkel, d.ARTICLETYPEID, "
                       "d.Original_quantity, a.METHODID from memory.MINVENTORYDETAILS d left join ARTICLES a "
                       "on a.ID = d.ARTICLEID where d.ID = ?"),
        {lineId});
    // The stored split rows stay until the save: Cancel must find them as they were.
    ForgetLineSplits(db, SplitModule::Inventory, lineId);
    db.Execute(QStringLiteral("delete from memory.MINVENTORYDETAILS where ID = ?"), {lineId});
    ids.erase(at);
    InventoryDocumentNumberLines(db, ids);
    // Only a deleted line marked X leads to a new pricing of the remaining lines.
    if (!deleted.empty() && deleted.front()[1].toString() == QLatin1String("X")) {
        const QVariantList& d = deleted.front();
        const int type = InventoryWorkingType(db);
        // A stored receipt of an average stock item is taken back by the save at its own figures.
        const bool receipt = d[2].toString() == QLatin1String("X") &&
                             d[5].toInt() == ArticleMethod::Average &&
                             d[3].toInt() == ArticleType::Inventory && d[4].toDouble() > 0 &&
                             InventoryDocumentIsReceiptType(type);
        // The lines are read again here, after the delete and the renumbering, so the pricing sees
        // only what is left in the document.
        if (!receipt)
            StoreInventoryPricedLines(
                db, PriceInventoryAfterDelete(ReadInventoryPricingLines(db), d[0].toInt(), type,
                                              [&db](int article, double q, bool average) {
                                                  return StockIssue(db, article, q, average);
                                              }));
    }
    // The focus goes to the line that moved up into the gap, or to the new last line. After
    // deleting the third of three lines, place is 2 and the smaller of 2 and 1 picks the second.
    if (!ids.empty())
        done.LineId = ids[std::min<size_t>(size_t(place), ids.size() - 1)];
    return done;
}

TInventoryLineCommand MoveInventoryLine(TDatabase& db, int lineId, int step)
{
    TInventoryLineCommand done;
    std::vector<int> ids = InventoryDocumentLineIds(db);
    const auto at = std::find(ids.begin(), ids.end(), lineId);
    if (at == ids.end())
        return done;
    const auto place = at - ids.begin();
    const auto other = place + step;
    // A move past either end changes nothing and returns no line id.
    if (other < 0 || other >= qsizetype(ids.size()))
        return done;
    // The two lines trade places, which for a step of 1 or -1 is the same as moving one of them by
    // one row.
    std::swap(ids[size_t(place)], ids[size_t(other)]);
    InventoryDocumentNumberLines(db, ids);
    done.LineId = lineId;
    return done;
}

void ApplyInventoryAmount(TDatabase& db, int lineId)
{
    // Both figures come from the working table, so a typed quantity or price must be written there
    // before this is called.
    const auto rows = db.ExecuteRows(
        QStringLiteral("select QUANTITY, PRICE from memory.MINVENTORYDETAILS where ID = ?"), {lineId});
    // A line without quantity or price keeps its amount.
    if (rows.empty() || rows.front()[0].isNull() || rows.front()[1].isNull())
        return;
    db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set LSUM = ? where ID = ?"),
               {InventoryLineAmount(rows.front()[0].toDouble(), rows.front()[1].toDouble()), lineId});
}

bool InventoryQuantityFollowUp(TDatabase& db, int lineId)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "select d.QUANTITY, d.ARTICLETYPEID, d.vanaartikkel, d.ARTICLEID, a.LASTPURCHASEPRICE "
            "from memory.MINVENTORYDETAILS d left join ARTICLES a on a.ID = d.ARTICLEID where d.ID = ?"),
        {lineId});
    if (rows.empty())
        return false;
    const QVariantList& line = rows.front();
    const int type = InventoryWorkingType(db);
    // True tells the caller that the line still has to be priced from the stock; nothing is
    // written for it here. False means that the follow-up is complete.
    if (InventoryIssueLine(type, line[0].toDouble(), line[1].toInt()))
        return true;
    // Only a new line with an item takes the last purchase price, in place of the price it had. A
    // stored line keeps its price and amount here. An item without such a price gives 0.
    if (line[2].toString() != QLatin1String("X") && !IsNoArticle(line[3].toInt())) {
        const double price = line[4].toDouble();
        db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set PRICE = ?, LSUM = ? where ID = ?"),
                   {price, InventoryLineAmount(line[0].toDouble(), price), lineId});
    }
    // Comes after the update above, so the production cost is worked out from the line's new
    // figures.
    if (type == InventoryType::Production)
        ComputeInventoryProductionCost(db);
    return false;
}

QString InventoryItemListFilter(int documentType, bool firstLine)
{
    // Materials may be items of any type; the product, and lines of the other documents, must be
    // Inventory Items. Both filters leave out the no-item row 1 and inactive items.
    if (documentType == InventoryType::Production && !firstLine)
        return QStringLiteral("ID <> 1 AND ACTIVEIN <> 3");
    return QStringLiteral("ID <> 1 AND TYPEID = 1 AND ACTIVEIN <> 3");
}

TInventoryArticleChoice ApplyInventoryArticle(TDatabase& db, int lineId, int articleId)
{
    TInventoryArticleChoice choice;
    const auto lines = db.ExecuteRows(
        QStringLiteral("select QUANTITY, vanaartikkel, ARTICLEID from memory.MINVENTORYDETAILS where ID = ?"),
        {lineId});
    if (lines.empty() || IsNoArticle(articleId))
        return choice;
    // A stored line cannot change its item. Choosing the same item again is no error, but it
    // writes nothing, so the line's price and text stay.
    if (lines.front()[1].toString() == QLatin1String("X")) {
        if (lines.front()[2].toInt() != articleId)
            choice.Refusal = QLatin1String(InventoryText::StoredItem);
        return choice;
    }
    const auto items = db.ExecuteRows(QStringLiteral("select TYPEID, METHODID, COSTACCOUNTID, LOSSACCOUNTID, "
                                                     "NAME, LASTPURCHASEPRICE from ARTICLES where ID = ?"),
                                      {articleId});
    // A refused item also takes away the one the line had before, so the line cannot keep figures
    // under an item the user meant to replace. Only ARTICLEID is reset.
    const auto noItem = [&](const char* text) {
        db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set ARTICLEID = 1 where ID = ?"),
                   {lineId});
        choice.Refusal = QLatin1String(text);
        return choice;
    };
    // An item that no longer exists is answered like one without a cost account.
    if (items.empty())
        return noItem(InventoryText::NoCostAccount);
    const QVariantList& item = items.front();
    const int kind = item[0].toInt();
    const int method = item[1].isNull() ? 0 : item[1].toInt();
    // Only stock items need a costing method; a null method reads as 0.
    if (kind == ArticleType::Inventory &&
        (method == ArticleMethod::NotChosen || method == ArticleMethod::NotStocked))
        return noItem(InventoryText::NoMethod);
    const int costAccount = item[2].isNull() ? 0 : item[2].toInt();
    // Account 1 counts as no account, like 0: the item card stores an empty account as 1.
    if (costAccount == 0 || costAccount == 1)
        return noItem(InventoryText::NoCostAccount);

    const int type = InventoryWorkingType(db);
    const double quantity = lines.front()[0].toDouble();
    // An issue line starts with price 0, and IssuePricing tells the caller to price it from the
    // stock. Another line with quantity 3 and a last purchase price of 2.50 gets the amount 7.50
    // at once.
    choice.IssuePricing = InventoryIssueLine(type, quantity, kind);
    const double price = choice.IssuePricing ? 0 : item[5].toDouble();
    const int headerDivision =
        db.ExecuteScalar(QStringLiteral("select DIVISIONID from memory.MINVENTORY")).toInt();
    db.Execute(QStringLiteral(
                   "update memory.MINVENTORYDETAILS set ARTICLEID = ?, DESCRIPTION = ?, ARTICLETYPEID = ?, "
                   "ACCOUNTID = ?, PRICE = ?, LSUM = ?, DIVISIONID = ? where ID = ?"),
               {articleId, item[4], kind, InventoryLineAccount(type, kind, costAccount, item[3].toInt()),
                price, InventoryLineAmount(quantity, price), headerDivision > 1 ? headerDivision : 1,
                lineId});
    if (choice.IssuePricing)
        db.Execute(
            QStringLiteral("update memory.MINVENTORYDETAILS set INVENTORYINCOMPLETE = '-' where ID = ?"),
            {lineId});
    return choice;
}

TInventoryPrintTexts InventoryPrintTexts(int type)
{
    if (type == InventoryType::Out)
        return {"Inventory Out No.", "Signed By:"};
    if (type == InventoryType::Production)
        return {"Production Document No.", "Document Created By:"};
    // Beginning balances are printed with the texts of an In document.
    return {"Inventory In No.", "Received by:"};
}

QString InventoryPdfBaseName(const QString& caption, const QString& dateText, const QString& number)
{
    // The joined name is cleaned as a whole, since the date and the number may hold characters,
    // such as a slash, that a file name cannot.
    return CleanTransactionFileName(caption + QLatin1Char(' ') + dateText + QStringLiteral(" - ") + number);
}

TInventoryPrintout ReadInventoryPrintout(TDatabase& db, int documentId)
{
    TInventoryPrintout p;
    const auto header = db.ExecuteRows(
        QStringLiteral(
            "select i.TYPEID, i.DOCNO, i.DATE, i.COMMENT, d.CODE, d.NAME, i.DIVISIONID from INVENTORY i "
            "left join DIVISIONS d on d.ID = i.DIVISIONID where i.ID = ?"),
        {documentId});
    if (header.empty())
        return p;
    const QVariantList& h = header.front();
    p.Found = true;
    p.Type = h[0].toInt();
    p.Number = h[1].toString().trimmed();
    // An unreadable date becomes 0 and the rest of the document is still printed.
    if (!TryIsoTextToDateTime(h[2].toString(), p.Date))
        p.Date = 0;
    p.Comment = h[3].toString();
    // Division 1 means no department, and the code is null when the division's row is gone; in
    // both cases the field stays empty.
    if (h[6].toInt() > 1 && !h[4].isNull())
        p.Department = h[4].toString().trimmed() + QLatin1Char(' ') + h[5].toString().trimmed();
    const auto setting = [&db](const char* name) { return GetUserSetting(db, QLatin1String(name)); };
    p.CompanyName = setting("company-name");
    p.Address = setting("company-address") + QLatin1Char(' ') + setting("company-address2");
    p.CityLine = setting("company-index") + QLatin1Char(' ') + setting("company-city");
    p.Country = setting("company-country");
    p.Phone = setting("company-phone");
    p.Fax = setting("company-fax");
    p.Email = setting("company-email");
    // The unit comes from the item's present row, while the description and figures are those
    // stored with the line.
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral(
                 "select d.DESCRIPTION, a.UNIT, d.QUANTITY, d.PRICE, d.LSUM from INVENTORYDETAILS d "
                 "join ARTICLES a on a.ID = d.ARTICLEID where d.INVENTORYID = ? order by "
                 "CASE WHEN d.HIDENLINENO IS NULL THEN 0 ELSE 1 END, d.HIDENLINENO, d.ID"),
             {documentId})) {
        TInventoryPrintLine line;
        line.Description = row[0].toString();
        line.Unit = row[1].toString().trimmed();
        line.Quantity = row[2].toDouble();
        line.Price = row[3].toDouble();
        line.Amount = row[4].toDouble();
        // Rounded after each addition, so binary remainders do not build up: 0.1 + 0.2 is brought
        // back to 0.3 before the next amount is added.
        p.Total = RoundMoney(p.Total + line.Amount);
        p.Lines.push_back(line);
    }
    return p;
}
