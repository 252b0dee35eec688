/*
 * Does the arithmetic of the stock tables and decides which way a move or a document line goes.
 * Amounts and quantities pass through RoundMoney and RoundQuantity, so callers share one rounding.
 * StockMoveTable turns a move code into its table name, and IsReceiptLine gives the direction on
 * which the allocation signs rest. The only state is the parsed list of working tables, kept
 * between calls.
 */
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

// Rounded once, after the division: 1000 kroons / 15.6466 = 63.9116..., which gives 63.91 euros.
double KroonsToEuros(double amount)
{
    return RoundMoney(amount / KroonsPerEuro);
}

double IssueCost(double price, double quantity)
{
    return RoundMoney(price * quantity);
}

// An unknown code does not answer false: StockMoveTable raises EDatabaseError for it.
bool IsReceiptMove(const QString& documentType)
{
    return StockMoveTable(documentType) == QLatin1String("ARTICLES_IN");
}

// 3 gives "?,?,?". For 0 the text is empty, so a caller needs at least one value to fill its "in
// (...)".
QString StockSqlMarks(qsizetype n)
{
    return QStringList(n, QStringLiteral("?")).join(QLatin1Char(','));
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

// A Production line with quantity 0 counts as a material, since only a quantity above 0 is the
// produced item. For the other types the quantity plays no part.
bool IsReceiptLine(int inventoryType, double quantity)
{
    if (inventoryType == InventoryType::Production)
        return quantity > 0;
    return inventoryType != InventoryType::Out;
}

// The amount's own sign is dropped first, so the direction alone sets the signs: a Production line
// of quantity -2 and amount -40 gives ProjectSum -40 and ExpenseSum 40. The two sums cancel out.
TAllocationSums LineAllocation(int inventoryType, double quantity, double amount)
{
    const double a = StockR2(std::fabs(amount));
    if (IsReceiptLine(inventoryType, quantity))
        return {a, -a};
    return {-a, a};
}

void CreateInventoryWorkingTables(TDatabase& db)
{
    // Parsed on the first call and reused by later ones.
    static const std::vector<TTableDef> defs =
        ParseTableDefinitions(QLatin1String(StockTablesWorkingDefinitions));
    // A table already there is left as it is, rows included, so the call can be repeated.
    for (const TTableDef& def : defs)
        if (!db.TableExists(QStringLiteral("memory.") + def.Name))
            CreateTableFromDef(db, def, QStringLiteral("memory"));
}

const char* InventoryDocumentKind(int inventoryType)
{
    switch (inventoryType) {
    case InventoryType::Out:
        return "Inventory outgoing transaction";
    case InventoryType::Production:
        return "Inventory production";
    // Also the answer for a type number that has no constant.
    default:
        return "Inventory incoming transaction";
    }
}
