#pragma once
// The lines of a sales invoice in editing: what choosing an item puts on a working line and which
// items are refused, the discount a line takes from the customer and the item, and the checks of
// the typed cells.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class TDatabase;

// The empty item: a new line carries it until an item is chosen.
constexpr int EmptyItemId = 1;
constexpr int StockItemType = 1;
constexpr double LineNumberLimit = 100000000;
constexpr double LineProductLimit = 999999999.99;

// An item as a line takes it (ARTICLES).
struct TLineItem {
    int Id = 0;
    QString Name;
    int TypeId = 0;   // 1 inventory item, 2 service, 3 item
    int MethodId = 0; // costing method; 0 or -1 none
    QVariant ProfitAccountId;
    int LossAccountId = 0;
    int CostAccountId = 0;
    double SalesPrice = 0; // base currency
    QVariant TaxId;
    double AleRate = 0;
};
std::optional<TLineItem> LoadLineItem(TDatabase& database, int itemId);

// Why an item cannot go on an invoice line, in the order of the checks; empty when it can. A
// refusal with ClearDescription also empties the line's description.
struct TItemRefusal {
    QString Message;
    bool ClearDescription = false;
};
std::optional<TItemRefusal> InvoiceItemRefusal(const TLineItem& item);
inline const char* const NoCostAccountText =
    "Can not use this item as it has no cost account set in the maintenance";
inline const char* const NoItemTypeText =
    "You can not use the item before you have set the item type in the maintenance";
inline const char* const NoSalesAccountText =
    "Can not use this item as it has no sales account set in the maintenance";
inline const char* const NoVatSalesAccountText =
    "Can not use the selected VAT as it has no sales account selected in the maintenance";
inline const char* const OldLineItemText =
    "When editing document, it is not possible to change the item already set for the record. You can, "
    "though, delete the current record and add the new one";
inline const char* const NegativeStockQuantityText =
    "With inventory item it is not allowed to use negative quantity. Press ESC to cancel changes";

// The customer's discount: rate C and type T (0 none, 1 absolute, 2 additional); both 0 for the
// empty customer (0 or 1).
struct TPartnerDiscount {
    double Rate = 0;
    int Type = 0;
};
TPartnerDiscount LoadPartnerDiscount(TDatabase& database, int partnerId);
// A line's discount: the customer's rate, unless the item has a rate A above 0: type 0 gives A,
// type 1 the larger of the two, type 2 their sum (at most 100).
double LineDiscount(const TPartnerDiscount& partner, double itemRate);

// The typed cells: not a number is 0, and so is a value out of its range. A quantity is rounded
// to 3 decimals (RoundMoney) before its product with the line's price is checked; a price may
// not be negative and is rounded to 8 decimals; a discount lies within 0..100. The windows first
// refuse, with a message, a value no document amount may be (DocumentTypedAmountRefusal).
double QuantityCellValue(const QString& typed, double price);
double PriceCellValue(const QString& typed, double quantity);
double DiscountCellValue(const QString& typed);
// A negative quantity is refused on a stock item's line only.
bool NegativeQuantityRefused(double quantity, int articleTypeId);

// Choosing an item for a working line (memory.MINVOICEDETAILS, by its AUTOINC): the item checks
// (a refused item puts the line back on the empty item), the line discount, then the item's name,
// type, price (converted into the invoice currency when that is not the base currency), accounts,
// VAT code (one without a sales account becomes 1) and the invoice's department, and the line's
// amounts. Answers the messages to show, in order.
struct TApplyArticleInput {
    int LineKey = 0;
    int ItemId = 0;
    int HeaderDivisionId = 0;
    TPartnerDiscount Partner;
    bool BaseCurrency = true;
    // The sales price in the invoice currency (from the base currency: kind 3 at the rate).
    std::function<double(double)> ConvertPrice;
    bool GrossEntry = false;
};
QStringList ApplyArticleToWorkingLine(TDatabase& database, const TApplyArticleInput& in);

// The discount of every working line from the customer and each line's item (amounts are computed
// again by the caller).
void ApplyPartnerDiscountToWorkingLines(TDatabase& database, const TPartnerDiscount& partner);

// A working line's amounts computed again (RecalcInvoiceLineFull with the line's VAT rate).
void RecalcWorkingLine(TDatabase& database, int lineKey, bool grossEntry);

// ---- Line order and line commands ----
// The working lines keep their order in HIDENLINENO, numbered 1, 2, 3 … without gaps after an
// insert or a delete; moves exchange the numbers of two neighbours.

// A new line directly below the line `currentKey` (0: at the end, numbered 1 on an empty invoice);
// the lines after it move one down. Answers the new line's key.
int InsertWorkingLineBelow(TDatabase& database, int headerId, int currentKey);
// Moves a line one place up (step -1) or down (+1); false on the first or the last line.
bool MoveWorkingLine(TDatabase& database, int key, int step);

// What the save needs of a deleted old line of an average-cost stock item to take its stock
// issue back: the item, the stored line (FIRSTID), the quantity issued (0 when that issue had
// failed), its unit cost and its cost value.
struct TDeletedStockLine {
    int ArticleId = 0;
    int LineId = 0;
    double Quantity = 0;
    double Price = 0;
    double Total = 0;
};
struct TDeletedLine {
    std::optional<TDeletedStockLine> Stock;
    // The line had project or cost-centre splits (its working id, for the save to remove them).
    std::optional<int> SplitLineId;
    bool WasIncomplete = false; // INVENTORYINCOMPLETE 'X': the item's other lines are re-estimated
    int ArticleId = 0;
    bool AverageCosting = false;
};
// Deletes a working line; the lines after it are numbered again unless it was the last one
// (FORHELP then keeps each line's new number).
TDeletedLine DeleteWorkingLine(TDatabase& database, int key);

// ---- Provisional stock cost ----
// While an invoice is edited, each stock-item line carries a provisional unit cost (itemstockprice)
// and cost value (itemstocksum) in the base currency, priced by StockIssue without writing: the
// quantity priced is what the working lines issue of the item beyond what was issued when editing
// began. A new line of an item the invoice already sold (an old line with a stored unit cost) is
// costed like that line; an old line of an average-cost item keeps its own stored unit cost.
// Writes only the working copy.
enum class TStockEstimateCause { ItemChosen, QuantityChanged, LineDeleted };
// The estimate of one line (nothing for a line that is not a stock item's), then the item's lines
// whose cost is incomplete ('X') estimated again and marked '-'.
void EstimateWorkingLineStock(TDatabase& database, int lineKey, TStockEstimateCause cause);
// The item's incomplete lines estimated again (after a line of it was deleted, with cause
// LineDeleted; averageCosting is the costing of the line that caused it).
void ReestimateIncompleteLines(TDatabase& database, int articleId, bool averageCosting,
                               TStockEstimateCause cause);

// ---- Project and cost-centre splits ----
// The split of a line: its base-currency amount as it is for projects and negated for cost
// centres (a sale allocates cost negatively), the line's working key as the memory id and its
// lasting id (FIRSTID) as the stored id; module SplitModule::Invoice.
struct TInvoiceSplitLine {
    int Key = 0;     // AUTOINC
    int FirstId = 0; // FIRSTID, 0 when empty
    QString Description;
    double Quantity = 0;
    double BaseAmount = 0; // LSUM in the base currency
};
struct TAllocationRequest;
TAllocationRequest InvoiceSplitRequest(bool projectMode, const TInvoiceSplitLine& line, TDateTime date);
