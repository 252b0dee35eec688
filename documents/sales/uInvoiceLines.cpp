/*
 * Edits the lines of an invoice while they are held in the working table memory.MINVOICEDETAILS:
 * it applies an item to a line, checks typed cells, recalculates amounts, estimates stock cost and
 * inserts, moves or deletes lines. The table is the shared state: the functions take a line's key,
 * read the row, compute and write it back, so a step sees what the one before it stored. Choosing
 * an item therefore writes the item's values first, then estimates the stock cost, then
 * recalculates the sums. The stock estimate works on the lines of the same item together, since
 * they draw on the same stock.
 */
#include "documents/sales/uInvoiceLines.h"

#include "documents/sales/uInvoiceAmounts.h"
#include "app/uStockMoves.h"
#include "ledger/uProjectSplits.h"
#include "documents/sales/uInvoiceWorking.h"
#include "documents/uDocumentLines.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

#include <QStringList>
#include <cmath>
#include <vector>

namespace {

// A typed cell's number: either decimal separator; empty when it is not a number.
std::optional<double> LineCellNumber(const QString& typed)
{
    bool ok = false;
    const double v = QString(typed).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double LineNumber(const QVariant& v)
{
    return v.isNull() ? 0 : v.toDouble();
}

} // namespace

std::optional<TLineItem> LoadLineItem(TDatabase& database, int itemId)
{
    const auto rows = database.ExecuteRows(
        QStringLiteral("select ID, NAME, TYPEID, METHODID, PROFITACCOUNTID, LOSSACCOUNTID, COSTACCOUNTID, "
                       "SALESPRICE, TAXID, ALERATE from ARTICLES where ID = ?"),
        {itemId});
    if (rows.size() != 1)
        return std::nullopt;
    const QVariantList& r = rows.front();
    TLineItem item;
    item.Id = r[0].toInt();
    item.Name = r[1].toString().trimmed();
    item.TypeId = r[2].toInt();
    item.MethodId = r[3].toInt();
    // The sales account and the tax code keep their null, because later tests treat null
    // differently from account or code 1; the other accounts turn null into 0.
    item.ProfitAccountId = r[4];
    item.LossAccountId = r[5].toInt();
    item.CostAccountId = r[6].toInt();
    item.SalesPrice = LineNumber(r[7]);
    item.TaxId = r[8];
    item.AleRate = LineNumber(r[9]);
    return item;
}

// Returns the first refusal that applies. The cost account and costing method are tested for stock
// items only, the sales account for every type. A null cost account was loaded as 0 and is refused
// like the placeholder 1.
std::optional<TItemRefusal> InvoiceItemRefusal(const TLineItem& item)
{
    if (item.TypeId == StockItemType && (item.CostAccountId == 0 || item.CostAccountId == 1))
        return TItemRefusal{QLatin1String(NoCostAccountText), true};
    if (item.TypeId == StockItemType && (item.MethodId == 0 || item.MethodId == -1))
        return TItemRefusal{QLatin1String(NoItemTypeText), false};
    // An empty or 0 sales account passes; only the placeholder account 1 is refused.
    if (!item.ProfitAccountId.isNull() && item.ProfitAccountId.toInt() == 1)
        return TItemRefusal{QLatin1String(NoSalesAccountText), true};
    return std::nullopt;
}

TPartnerDiscount LoadPartnerDiscount(TDatabase& database, int partnerId)
{
    TPartnerDiscount d;
    // Partner ids 0 and 1 stand for no customer, so they get the default discount without a query.
    if (partnerId == 0 || partnerId == 1)
        return d;
    const auto rows = database.ExecuteRows(
        QStringLiteral("select ALERATE, ALETYPE from CONTACTS where AutoInc = ?"), {partnerId});
    if (rows.size() != 1)
        return d;
    d.Rate = LineNumber(rows.front()[0]);
    d.Type = rows.front()[1].toInt();
    return d;
}

// Combines the customer's discount with the item's. With 10 for the customer and 5 for the item,
// type 0 gives 5, type 1 the larger 10, type 2 the sum 15 and another type the customer's 10. An
// item rate of 0 or less leaves the customer's rate whatever the type.
double LineDiscount(const TPartnerDiscount& partner, double itemRate)
{
    if (itemRate <= 0)
        return partner.Rate;
    switch (partner.Type) {
    case 0:
        return itemRate;
    case 1:
        return std::max(partner.Rate, itemRate);
    case 2:
        // The cap keeps the sum a valid percentage: 60 and 50 give 100, not 110.
        return std::min(partner.Rate + itemRate, 100.0);
    default:
        return partner.Rate;
    }
}

// Text that is no number and values over a limit give 0. A negative quantity passes here;
// NegativeQuantityRefused decides on it by item type. The product limit is tested on the rounded
// quantity, which is the one returned: "1,2346" becomes 1.235 before it is multiplied by the
// price.
double QuantityCellValue(const QString& typed, double price)
{
    const std::optional<double> v = LineCellNumber(typed);
    if (!v || std::abs(*v) > LineNumberLimit)
        return 0;
    const double quantity = RoundMoney(*v, 0.001);
    return std::abs(quantity * price) > LineProductLimit ? 0 : quantity;
}

// Unlike a quantity, a price below 0 gives 0. It keeps up to eight decimals, so a unit price far
// below a cent survives.
double PriceCellValue(const QString& typed, double quantity)
{
    const std::optional<double> v = LineCellNumber(typed);
    if (!v || *v < 0 || std::abs(*v) > LineNumberLimit || std::abs(*v * quantity) > LineProductLimit)
        return 0;
    return RoundMoney(*v, 1e-8);
}

double DiscountCellValue(const QString& typed)
{
    const std::optional<double> v = LineCellNumber(typed);
    return !v || *v < 0 || *v > 100 ? 0 : *v;
}

bool NegativeQuantityRefused(double quantity, int articleTypeId)
{
    return quantity < 0 && articleTypeId == StockItemType;
}

// Reads the line with its VAT rate, recalculates it and writes it back; a key with no row changes
// nothing. Typing prices, quantity 2 at 10.00 less 10 percent with a 20 percent rate gives net
// 18.00, VAT 3.60 and total 21.60. The left join keeps a line without a known tax code and leaves
// its rate empty, which the calculation treats as no VAT.
void RecalcWorkingLine(TDatabase& database, int lineKey, bool grossEntry)
{
    const auto rows = database.ExecuteRows(
        QStringLiteral(
            "select d.QUANTITY, d.PRICE, d.ALERATE, t.TAX, d.LSUM, d.LTAXSUM, d.LTAX, d.LTOTAL "
            "from memory.MINVOICEDETAILS d left join TAXES t on t.ID = d.TAXID where d.AUTOINC = ?"),
        {lineKey});
    if (rows.empty())
        return;
    const QVariantList& r = rows.front();
    // Null has to stay apart from 0: an empty quantity counts as 1, a quantity of 0 does not.
    const auto optional = [](const QVariant& v) {
        return v.isNull() ? std::nullopt : std::optional(v.toDouble());
    };
    TInvoiceLineAmounts line;
    line.Quantity = optional(r[0]);
    line.Price = optional(r[1]);
    line.DiscountRate = LineNumber(r[2]);
    line.TaxRate = optional(r[3]);
    line.LSum = optional(r[4]);
    line.LTaxSum = LineNumber(r[5]);
    line.LTax = LineNumber(r[6]);
    line.LTotal = LineNumber(r[7]);
    RecalcInvoiceLineFull(line, grossEntry ? TLineEntry::Gross : TLineEntry::Net);
    // Price is written back as well, because typing totals derives it from the total.
    database.Execute(QStringLiteral("update memory.MINVOICEDETAILS set QUANTITY = ?, PRICE = ?, LSUM = ?, "
                                    "LTAXSUM = ?, LTAX = ?, LTOTAL = ? where AUTOINC = ?"),
                     {line.Quantity ? QVariant(*line.Quantity) : QVariant(),
                      line.Price ? QVariant(*line.Price) : QVariant(),
                      line.LSum ? QVariant(*line.LSum) : QVariant(), line.LTaxSum, line.LTax, line.LTotal,
                      lineKey});
}

// Returns the messages to show. An empty or unknown item leaves the line untouched; a refused one
// ends with the empty item on the line and the remaining values unapplied.
QStringList ApplyArticleToWorkingLine(TDatabase& database, const TApplyArticleInput& in)
{
    QStringList said;
    if (in.ItemId == 0 || in.ItemId == EmptyItemId)
        return said;
    const std::optional<TLineItem> item = LoadLineItem(database, in.ItemId);
    if (!item)
        return said;
    // The item id must be stored before the stock estimate, which finds the item's lines by
    // ARTICLEID.
    database.Execute(
        QStringLiteral("update memory.MINVOICEDETAILS set ARTICLEID = ?, InventoryIncomplete = '-' "
                       "where AUTOINC = ?"),
        {item->Id, in.LineKey});
    if (const std::optional<TItemRefusal> refusal = InvoiceItemRefusal(*item)) {
        database.Execute(
            QStringLiteral("update memory.MINVOICEDETAILS set ARTICLEID = ?%1 where AUTOINC = ?")
                .arg(refusal->ClearDescription ? QStringLiteral(", description = ''") : QString()),
            {EmptyItemId, in.LineKey});
        said << refusal->Message;
        return said;
    }
    const double price =
        in.BaseCurrency || !in.ConvertPrice ? item->SalesPrice : in.ConvertPrice(item->SalesPrice);
    QVariant taxId = item->TaxId;
    // A tax code whose sales account is the placeholder 1 does not refuse the item: the line gets
    // tax code 1 and a message. A null sales account passes.
    if (!taxId.isNull() && taxId.toInt() != 1) {
        const QVariant salesAccount =
            database.ExecuteScalar(QStringLiteral("select SALESACCOUNTID from TAXES where ID = ?"), {taxId});
        if (!salesAccount.isNull() && salesAccount.toInt() == 1) {
            said << QLatin1String(NoVatSalesAccountText);
            taxId = 1;
        }
    }
    database.Execute(
        QStringLiteral("update memory.MINVOICEDETAILS set ALERATE = ?, description = ?, ARTICLETYPEID = ?, "
                       "PRICE = ?, ACCOUNTID = ?, itemstockaccountid = ?, TAXID = ?, DIVISIONID = ? "
                       "where AUTOINC = ?"),
        {LineDiscount(in.Partner, item->AleRate), item->Name, item->TypeId, price, item->ProfitAccountId,
         item->TypeId == StockItemType ? item->CostAccountId : item->LossAccountId, taxId,
         in.HeaderDivisionId > 0 ? in.HeaderDivisionId : 1, in.LineKey});
    // The estimate finds the item through the stored row, and the recalculation reads the price,
    // discount and tax code written just above, so both must follow the update.
    if (item->TypeId == StockItemType)
        EstimateWorkingLineStock(database, in.LineKey, TStockEstimateCause::ItemChosen);
    RecalcWorkingLine(database, in.LineKey, in.GrossEntry);
    return said;
}

// The test for a real item stands in the join, not in a where clause, so lines without an item are
// kept; their null item rate counts as 0 and gives them the customer's rate. Only ALERATE is
// written, and the sums stay until RecalcWorkingLine runs for the line.
void ApplyPartnerDiscountToWorkingLines(TDatabase& database, const TPartnerDiscount& partner)
{
    const auto lines = database.ExecuteRows(
        QStringLiteral("select d.AUTOINC, a.ALERATE from memory.MINVOICEDETAILS d "
                       "left join ARTICLES a on a.ID = d.ARTICLEID and d.ARTICLEID > 1"));
    for (const QVariantList& line : lines)
        database.Execute(QStringLiteral("update memory.MINVOICEDETAILS set ALERATE = ? where AUTOINC = ?"),
                         {LineDiscount(partner, LineNumber(line[1])), line[0]});
}

int InsertWorkingLineBelow(TDatabase& database, int headerId, int currentKey)
{
    // Room is made first, because it yields the line number the new line is appended with.
    const int number = MakeRoomBelowDocumentLine(database, InvoiceDocumentTables, currentKey);
    return AppendWorkingInvoiceLine(database, headerId, number);
}

bool MoveWorkingLine(TDatabase& database, int key, int step)
{
    return MoveDocumentLine(database, InvoiceDocumentTables, key, step);
}

// Collects what is needed after the deletion before the row goes, as its stored quantities and
// prices cannot be read from the working table afterwards. A key with no row returns the default
// result and removes nothing.
TDeletedLine DeleteWorkingLine(TDatabase& database, int key)
{
    TDeletedLine deleted;
    const auto rows = database.ExecuteRows(
        QStringLiteral(
            "select d.ARTICLEID, d.FIRSTID, d.ARTICLETYPEID, d.vanaartikkel, d.OliInventoryIncomplete, "
            "d.Original_quantity, d.Original_price, d.Original_total, d.EXPENSESUM, d.PROJECTSUM, "
            "d.InventoryIncomplete, a.METHODID "
            "from memory.MINVOICEDETAILS d left join ARTICLES a on a.ID = d.ARTICLEID "
            "where d.AUTOINC = ?"),
        {key});
    if (rows.empty())
        return deleted;
    const QVariantList& r = rows.front();
    deleted.ArticleId = r[0].toInt();
    if (LineNumber(r[8]) != 0 || LineNumber(r[9]) != 0)
        deleted.SplitLineId = key;
    // Stock details are filled only for an old line of a stock item with costing method 2. If its
    // stored issue was incomplete the quantity is 0, while price and total are still passed on.
    if (r[3].toString() == QLatin1String("X") && r[2].toInt() == StockItemType && r[11].toInt() == 2) {
        TDeletedStockLine stock;
        stock.ArticleId = deleted.ArticleId;
        stock.LineId = r[1].toInt();
        stock.Quantity = r[4].toString() == QLatin1String("X") ? 0 : LineNumber(r[5]);
        stock.Price = LineNumber(r[6]);
        stock.Total = LineNumber(r[7]);
        deleted.Stock = stock;
    }
    deleted.WasIncomplete = r[10].toString() == QLatin1String("X");
    deleted.AverageCosting = r[11].toInt() == 2;
    RemoveDocumentWorkingLine(database, InvoiceDocumentTables, key, true);
    return deleted;
}

namespace {

constexpr int AverageCosting = 2;

double StockQuantity3(double q)
{
    return RoundMoney(q, 0.001);
}

struct TItemLines {
    double Kogus = 0;               // the working lines' quantities, each to 0.001
    double VanaKogus = 0;           // issued when editing began (failed issues count 0)
    double Quantity = 0;            // the quantities as they are
    double Original = 0;            // the stored quantities as they are
    std::optional<double> OldPrice; // the first old line's stored unit cost, when not 0
};

// Adds up the item's lines in line order. With quantities 5 and 3, where the first was stored as 4
// and the second is new, Kogus is 8 and VanaKogus 4; if the first line's issue had failed,
// VanaKogus would be 0 but Original still 4.
TItemLines ItemWorkingLines(TDatabase& database, int articleId)
{
    TItemLines sums;
    bool firstOld = true;
    for (const QVariantList& r : database.ExecuteRows(
             QStringLiteral(
                 "select QUANTITY, Original_quantity, OliInventoryIncomplete, vanaartikkel, Original_price "
                 "from memory.MINVOICEDETAILS where ARTICLEID = ? order by HIDENLINENO, AUTOINC"),
             {articleId})) {
        sums.Kogus += StockQuantity3(LineNumber(r[0]));
        if (!r[1].isNull() && r[2].toString() != QLatin1String("X"))
            sums.VanaKogus += StockQuantity3(r[1].toDouble());
        sums.Quantity += LineNumber(r[0]);
        sums.Original += LineNumber(r[1]);
        if (r[3].toString() == QLatin1String("X") && firstOld) {
            // Cleared before the price is tested, so when the first old line has no cost a later
            // one does not supply it.
            firstOld = false;
            if (LineNumber(r[4]) != 0)
                sums.OldPrice = r[4].toDouble();
        }
    }
    return sums;
}

void SetLineStock(TDatabase& database, int lineKey, double price, double sum, bool complete)
{
    database.Execute(
        QStringLiteral(
            "update memory.MINVOICEDETAILS set itemstockprice = ?, itemstocksum = ?%1 where AUTOINC = ?")
            .arg(complete ? QStringLiteral(", InventoryIncomplete = '-'") : QString()),
        {price, sum, lineKey});
}

} // namespace

// Gives the item's lines marked incomplete a cost and clears their mark, so a second call finds
// none of them.
void ReestimateIncompleteLines(TDatabase& database, int articleId, bool averageCosting,
                               TStockEstimateCause cause)
{
    const auto incomplete = database.ExecuteRows(
        QStringLiteral("select AUTOINC, QUANTITY from memory.MINVOICEDETAILS "
                       "where ARTICLEID = ? and InventoryIncomplete = 'X' order by HIDENLINENO, AUTOINC"),
        {articleId});
    for (const QVariantList& line : incomplete) {
        const TItemLines sums = ItemWorkingLines(database, articleId);
        const double quantity = LineNumber(line[1]);
        double q = 0;
        switch (cause) {
        case TStockEstimateCause::ItemChosen:
            q = std::abs(sums.Quantity - sums.Original);
            break;
        case TStockEstimateCause::QuantityChanged:
            q = std::abs(sums.Kogus - sums.VanaKogus);
            break;
        case TStockEstimateCause::LineDeleted:
            // The sign is kept here only: quantities of 2 against 5 stored give -3, where the
            // other two causes give 3.
            q = sums.Quantity - sums.Original;
            break;
        }
        const TStockIssue issue = StockIssue(database, articleId, q, averageCosting);
        // A known old unit cost is applied to the line's own quantity, except after a deletion,
        // which takes the cost from the stock issue.
        if (cause != TStockEstimateCause::LineDeleted && sums.OldPrice)
            SetLineStock(database, line[0].toInt(), *sums.OldPrice, RoundMoney(quantity * *sums.OldPrice),
                         true);
        else
            SetLineStock(database, line[0].toInt(), issue.Price, RoundMoney(issue.Sum), true);
    }
}

// Estimates from the change over all lines of the item: 8 now against 4 issued asks for the cost
// of 4. A new line prefers the item's old unit cost times its own quantity, and an old line under
// average costing keeps its stored cost; otherwise the estimated issue supplies price and sum.
void EstimateWorkingLineStock(TDatabase& database, int lineKey, TStockEstimateCause cause)
{
    const auto rows = database.ExecuteRows(
        QStringLiteral(
            "select d.ARTICLEID, d.QUANTITY, d.vanaartikkel, d.Original_price, a.METHODID, a.TYPEID "
            "from memory.MINVOICEDETAILS d join ARTICLES a on a.ID = d.ARTICLEID where d.AUTOINC = ?"),
        {lineKey});
    if (rows.empty() || rows.front()[5].toInt() != StockItemType)
        return;
    const QVariantList& r = rows.front();
    const int articleId = r[0].toInt();
    const double quantity = LineNumber(r[1]);
    const bool old = r[2].toString() == QLatin1String("X");
    const bool average = r[4].toInt() == AverageCosting;
    const bool chosen = cause == TStockEstimateCause::ItemChosen;
    const TItemLines sums = ItemWorkingLines(database, articleId);
    const TStockIssue issue = StockIssue(database, articleId, sums.Kogus - sums.VanaKogus, average);
    double price = issue.Price;
    double sum = RoundMoney(issue.Sum);
    if (!old && sums.OldPrice) {
        price = *sums.OldPrice;
        sum = RoundMoney(quantity * price);
    } else if (!old) {
        sum = RoundMoney(issue.Sum);
    } else if (average) {
        price = LineNumber(r[3]);
        sum = RoundMoney(quantity * price);
    }
    // Only choosing an item clears the line's incomplete mark here. After another cause a marked
    // line keeps it and is estimated again by the next call, so that call has to come last.
    SetLineStock(database, lineKey, price, sum, chosen);
    ReestimateIncompleteLines(database, articleId, average, cause);
}

TAllocationRequest InvoiceSplitRequest(bool projectMode, const TInvoiceSplitLine& line, TDateTime date)
{
    TAllocationRequest request;
    request.ProjectMode = projectMode;
    request.Module = SplitModule::Invoice;
    // Project splits take the base amount as it is, the others with its sign turned: 100.00
    // becomes -100.00.
    request.LineAmount = projectMode ? line.BaseAmount : -line.BaseAmount;
    request.LineQuantity = line.Quantity;
    request.Description = line.Description;
    request.MemoryLineId = line.Key;
    request.StoredLineId = line.FirstId;
    request.Date = date;
    return request;
}
