#pragma once
// The rules every writer and reader of the stock tables keeps:
// - quantities are kept to 3 decimals (R3, as the stock routines keep them) and amounts to cents (R2,
//   the one rounding of money); unit prices are not rounded;
// - a move row carries non-negative figures and its table gives the direction: receipts ("LS" by an
//   inventory document, "OA" by a bill) in ARTICLES_IN, issues ("LV", "MA" by an invoice) in
//   ARTICLES_OUT; a production material's issue may carry a negative amount, so readers take
//   absolute values;
// - a document line's allocation: a receipt line (and the produced item) allocates +amount to
//   projects and -amount to cost centres, an issue line (and a material) the reverse;
// - kroon amounts dated before the euro became euros at 15.6466 kroons to the euro;
// - the item with ID 1 is "no item": a line naming it (or 0) carries no stock.

#include <QString>
#include <QHash>
#include <QStringList>
#include <QVariantList>

class TDatabase;

// Item kinds (ARTICLES.TYPEID), where an item is offered (ACTIVEIN) and costing methods (METHODID).
namespace ArticleType {
constexpr int Inventory = 1;
constexpr int Service = 2;
constexpr int Item = 3;
} // namespace ArticleType
namespace ArticleActiveIn {
constexpr int Invoices = 0;
constexpr int Bills = 1;
constexpr int Both = 2;
constexpr int Inactive = 3;
} // namespace ArticleActiveIn
namespace ArticleMethod {
constexpr int NotStocked = -1;
constexpr int NotChosen = 0;
constexpr int Fifo = 1;
constexpr int Average = 2;
} // namespace ArticleMethod

inline constexpr int NoArticleId = 1;
// Whether a document line's item id names no item (empty counts as 0).
bool IsNoArticle(int articleId);

// Inventory document types (INVENTORY.TYPEID).
namespace InventoryType {
constexpr int In = 1;
constexpr int Out = 2;
constexpr int Production = 3;
constexpr int BeginningBalance = 4;
} // namespace InventoryType

// An inventory document's kind as messages name it (untranslated): In and Beginning Balance
// "Inventory incoming transaction", Out "Inventory outgoing transaction", Production "Inventory
// production".
const char* InventoryDocumentKind(int inventoryType);

inline constexpr double KroonsPerEuro = 15.6466;

double StockR2(double amount);
double StockR3(double quantity);
// A kroon amount in euros, to the cent.
double KroonsToEuros(double amount);
// The cost of an issue: price x quantity to the cent.
double IssueCost(double price, double quantity);

// "?,?,...": the marks of n values bound to an "in (...)".
QString StockSqlMarks(qsizetype n);

// The move table of a move code ("LS", "OA": ARTICLES_IN; "LV", "MA": ARTICLES_OUT); raises
// EDatabaseError for any other code, so that no text of outside origin becomes a table name.
QString StockMoveTable(const QString& documentType);
bool IsReceiptMove(const QString& documentType);

// Whether an inventory document's line is a receipt: In and Beginning Balance lines, the produced
// item of a Production document (positive quantity); Out lines and materials are issues.
bool IsReceiptLine(int inventoryType, double quantity);

struct TAllocationSums {
    double ProjectSum = 0;
    double ExpenseSum = 0;
};
// The signed allocation sums of a line of that amount (taken absolute, to the cent).
TAllocationSums LineAllocation(int inventoryType, double quantity, double amount);

// The inventory editor's working tables in the memory database: memory.MINVENTORY (one document
// header), memory.MINVENTORYDETAILS (its lines with their working fields) and memory.MARTICLES (the
// posting's snapshot of the items). Made when missing.
void CreateInventoryWorkingTables(TDatabase& database);
inline const char* const InventoryWorkingTables[] = {"MINVENTORY", "MINVENTORYDETAILS", "MARTICLES"};
