#include "inventory/uStockTables.h"

#include "ledger/uImportBulk.h"

#include "app/uCompanySchema.h"
#include "app/uStockMoves.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// The editor's copies: a header as stored, the lines as stored with the editor's working fields, and
// the items' figures as the posting reads them (the name as long as the item's own).
const char* const StockTablesWorkingDefinitions = R"(
MINVENTORY
  ID INTEGER, DATE DATE, PERIODID INTEGER, TYPEID INTEGER, DOCNO CHAR(16), COMMENT CHAR(50),
  DIVISIONID INTEGER, BATCHID INTEGER, BATCHINFO CHAR(16), INVENTORYINCOMPLETE CHAR(1)

MINVENTORYDETAILS
  HIDENLINENO INTEGER, FORHELP INTEGER, INVENTORYID INTEGER, ID AUTOINC, ARTICLEID INTEGER,
  DESCRIPTION CHAR(100), QUANTITY FLOAT, PRICE FLOAT, LSUM FLOAT, DIVISIONID INTEGER, ACCOUNTID INTEGER,
  ENTRYID INTEGER, FIRSTID INTEGER, PROJECTSUM FLOAT, EXPENSESUM FLOAT, MEMORYID INTEGER,
  INVENTORYINCOMPLETE CHAR(1), ARTICLETYPEID INTEGER, REALID INTEGER, Original_price FLOAT,
  Original_quantity FLOAT, Original_total FLOAT, vanaartikkel CHAR(1), OliInventoryIncomplete CHAR(1)
  @key ID

MARTICLES
  CODE CHAR(8), NAME CHAR(100), UNIT CHAR(8), SALESPRICE FLOAT, LASTPURCHASEPRICE FLOAT,
  PROFITACCOUNTID INTEGER, LOSSACCOUNTID INTEGER, TAXID INTEGER, TYPEID INTEGER, METHODID INTEGER,
  STOCKPRICE FLOAT, STOCKQUANTITY FLOAT, COSTACCOUNTID INTEGER, STOCKTOTAL FLOAT, ID INTEGER
)";

} // namespace

bool IsNoArticle(int articleId)
{
    return articleId == 0 || articleId == NoArticleId;
}

double StockR2(double amount)
{
    return RoundMoney(amount);
}

double StockR3(double quantity)
{
    return RoundQuantity(quantity);
}

double KroonsToEuros(double amount)
{
    return RoundMoney(amount / KroonsPerEuro);
}

double IssueCost(double price, double quantity)
{
    return RoundMoney(price * quantity);
}

bool IsReceiptMove(const QString& documentType)
{
    return StockMoveTable(documentType) == QLatin1String("ARTICLES_IN");
}

QString StockMoveTable(const QString& documentType)
{
    if (documentType == QLatin1String(StockDocument::Receipt) ||
        documentType == QLatin1String(StockDocument::Bill))
        return QStringLiteral("ARTICLES_IN");
    if (documentType == QLatin1String(StockDocument::Issue) ||
        documentType == QLatin1String(StockDocument::Invoice))
        return QStringLiteral("ARTICLES_OUT");
    throw EDatabaseError(QStringLiteral("Unknown stock move code '%1'").arg(documentType));
}

bool IsReceiptLine(int inventoryType, double quantity)
{
    if (inventoryType == InventoryType::Production)
        return quantity > 0;
    return inventoryType != InventoryType::Out;
}

TAllocationSums LineAllocation(int inventoryType, double quantity, double amount)
{
    const double a = StockR2(std::fabs(amount));
    if (IsReceiptLine(inventoryType, quantity))
        return {a, -a};
    return {-a, a};
}

void CreateInventoryWorkingTables(TDatabase& db)
{
    static const std::vector<TTableDef> defs =
        ParseTableDefinitions(QLatin1String(StockTablesWorkingDefinitions));
    for (const TTableDef& def : defs)
        if (!db.TableExists(QStringLiteral("memory.") + def.Name))
            CreateTableFromDef(db, def, QStringLiteral("memory"));
}

TRowsUpdate::TRowsUpdate(TDatabase& db, QString table, QString work, QStringList keys, QStringList columns)
    : FDb(db), FTable(std::move(table)), FWork(std::move(work)), FKeyDefs(std::move(keys)),
      FColumnDefs(std::move(columns))
{
    for (const QString& k : FKeyDefs)
        FKeys << k.section(QLatin1Char(' '), 0, 0);
    for (const QString& c : FColumnDefs)
        FColumns << c.section(QLatin1Char(' '), 0, 0);
}

void TRowsUpdate::Add(const QVariantList& key, const QVariantList& values)
{
    if (key.size() != FKeys.size() || values.size() != FColumns.size())
        throw EDatabaseError(QStringLiteral("An update of %1 with %2 keys and %3 values")
                                 .arg(FTable)
                                 .arg(key.size())
                                 .arg(values.size()));
    // Whole numbers by their value whatever their type (an id read from a row or held in a line).
    QByteArray keyText;
    for (const QVariant& k : key) {
        switch (k.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: {
            const qint64 v = k.toLongLong();
            keyText.append(reinterpret_cast<const char*>(&v), sizeof v);
            break;
        }
        default:
            keyText += k.toString().toUtf8();
        }
        keyText += '\x1f';
    }
    if (const auto at = FRowOfKey.constFind(keyText); at != FRowOfKey.cend()) {
        QVariantList& row = FRows[*at];
        for (qsizetype c = 0; c < values.size(); ++c)
            if (!values[c].isNull())
                row[key.size() + c] = values[c];
        return;
    }
    FRowOfKey.insert(keyText, FRows.size());
    FRows << key + values;
}

void TRowsUpdate::Flush()
{
    if (FRows.isEmpty())
        return;
    const QString work = QStringLiteral("memory.") + FWork;
    if (!FMade) {
        FDb.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + work);
        const std::vector<TTableDef> defs =
            ParseTableDefinitions(FWork + QLatin1Char('\n') + QStringLiteral("  ") +
                                  (FKeyDefs + FColumnDefs).join(QStringLiteral(", ")));
        CreateTableFromDef(FDb, defs.front(), QStringLiteral("memory"));
        FMade = true;
    }
    const QStringList all = FKeys + FColumns;
    TImportBulkInsert insert(FDb, work, all);
    for (const QVariantList& r : FRows)
        insert.Add(r);
    insert.Flush();
    // Only the rows whose values differ from what they hold are written.
    QStringList sets, where, differs;
    for (const QString& c : FColumns) {
        sets << QStringLiteral("%1 = coalesce(w.%1, %2.%1)").arg(c, FTable);
        differs << QStringLiteral("(w.%1 is not null and w.%1 is distinct from %2.%1)").arg(c, FTable);
    }
    for (const QString& k : FKeys)
        where << QStringLiteral("%1.%2 = w.%2").arg(FTable, k);
    FDb.Execute(QStringLiteral("update %1 set %2 from %3 w where %4 and (%5)")
                    .arg(FTable, sets.join(QStringLiteral(", ")), work, where.join(QStringLiteral(" and ")),
                         differs.join(QStringLiteral(" or "))));
    FDb.Execute(QStringLiteral("delete from ") + work);
    FRows.clear();
    FRowOfKey.clear();
}
