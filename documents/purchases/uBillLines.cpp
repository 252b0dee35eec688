/*
 * Edits the lines of a purchase bill in the working table memory.MBILLDETAILS, where AUTOINC
 * identifies a line, and works out the bill's totals. Line amounts are read from that table,
 * calculated by the invoice routines without a discount and written back. Adding, moving and
 * removing lines rest on the routines shared by all documents, told which tables to use by
 * BillDocumentTables. Choosing an article fills a line and then recalculates it, so the row must
 * be updated before the recalculation reads it. The VAT summed by rate is one of the figures from
 * which BillTotals builds tax, total, paid and due.
 */
#include "documents/purchases/uBillLines.h"

#include "app/uBankNumbers.h"
#include "documents/uDocumentLines.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"

#include <cmath>
#include <functional>
#include <utility>

namespace {

// Article 1 stands for no item: new lines start with it, and a line whose chosen article is
// refused falls back to it.
constexpr int BillEmptyArticle = 1;
constexpr int BillStockItemType = 1;
constexpr int BillAverageCosting = 2;
constexpr double BillCellLimit = 100000000;
// Bounds quantity times price, on top of the limit for each single cell. A quantity of 100000000
// passes at a price of 9.99 (999000000) but not at 10 (1000000000).
constexpr double BillProductLimit = 999999999.99;
constexpr int BillVatFreeType = 2;
constexpr int BillNotTaxableType = 5;

std::optional<double> BillCellNumber(const QString& typed)
{
    bool ok = false;
    const double v = QString(typed).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double BillLineNumber(const QVariant& v)
{
    return v.isNull() ? 0 : v.toDouble();
}

// Keeps null apart from 0, so that the recalculation can tell a missing quantity, price, rate or
// sum from one that is really zero.
std::optional<double> BillLineOptional(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

QVariant BillLineVariant(const std::optional<double>& v)
{
    return v ? QVariant(*v) : QVariant();
}

// Reads the working line's amounts with its VAT rate and its item's last purchase price, lets recalc
// work them out and writes them back; nothing when the line is gone.
void UpdateBillWorkingLineAmounts(TDatabase& database, int lineKey,
                                  const std::function<void(TInvoiceLineAmounts&, double)>& recalc)
{
    // The left joins keep a line that has no tax or article row; its rate is then missing and its
    // last purchase price counts as 0.
    const auto rows = database.ExecuteRows(
        QStringLiteral(
            "select d.QUANTITY, d.PRICE, t.TAX, d.LSUM, d.LTAXSUM, d.LTAX, d.LTOTAL, a.LASTPURCHASEPRICE "
            "from memory.MBILLDETAILS d left join TAXES t on t.ID = d.TAXID "
            "left join ARTICLES a on a.ID = d.ARTICLEID where d.AUTOINC = ?"),
        {lineKey});
    if (rows.empty())
        return;
    const QVariantList& r = rows.front();
    TInvoiceLineAmounts line;
    line.Quantity = BillLineOptional(r[0]);
    line.Price = BillLineOptional(r[1]);
    line.TaxRate = BillLineOptional(r[2]);
    line.LSum = BillLineOptional(r[3]);
    line.LTaxSum = BillLineNumber(r[4]);
    line.LTax = BillLineNumber(r[5]);
    line.LTotal = BillLineNumber(r[6]);
    recalc(line, BillLineNumber(r[7]));
    database.Execute(QStringLiteral("update memory.MBILLDETAILS set QUANTITY = ?, PRICE = ?, LSUM = ?, "
                                    "LTAXSUM = ?, LTAX = ?, LTOTAL = ? where AUTOINC = ?"),
                     {BillLineVariant(line.Quantity), BillLineVariant(line.Price), BillLineVariant(line.LSum),
                      line.LTaxSum, line.LTax, line.LTotal, lineKey});
}

} // namespace

void RecalcBillLine(TInvoiceLineAmounts& line, double defaultPrice, TLineEntry entry)
{
    // The invoice formulas take a discount, which bill lines do not have; zeroing it here keeps a
    // rate left in the structure out of the amounts.
    line.DiscountRate = 0;
    RecalcInvoiceLine(line, defaultPrice, entry);
}

void RecalcBillLineFull(TInvoiceLineAmounts& line, TLineEntry entry)
{
    line.DiscountRate = 0;
    RecalcInvoiceLineFull(line, entry);
}

// Recalculates from the line's own figures and ignores the item's last purchase price, unlike
// CompleteBillWorkingLine, which offers that price as the default.
void RecalcBillWorkingLine(TDatabase& database, int lineKey, TLineEntry entry)
{
    UpdateBillWorkingLineAmounts(
        database, lineKey, [entry](TInvoiceLineAmounts& line, double) { RecalcBillLineFull(line, entry); });
}

void CompleteBillWorkingLine(TDatabase& database, int lineKey, TLineEntry entry)
{
    UpdateBillWorkingLineAmounts(database, lineKey, [entry](TInvoiceLineAmounts& line, double lastPrice) {
        RecalcBillLine(line, lastPrice, entry);
    });
}

// Reset means the input is unusable: no number, or beyond a limit. Refused is kept for a readable
// negative quantity of a stock item and hands the number back. "-3" is thus refused for a stock
// item and accepted for other types, while "abc" resets the cell for both.
TBillCellValue BillQuantityCell(const QString& typed, double price, int articleTypeId)
{
    const std::optional<double> v = BillCellNumber(typed);
    if (!v || std::abs(*v) > BillCellLimit || std::abs(*v * price) > BillProductLimit)
        return {TBillCell::Reset, 0};
    if (*v < 0 && articleTypeId == BillStockItemType)
        return {TBillCell::Refused, *v};
    return {TBillCell::Accepted, *v};
}

TBillCellValue BillPriceCell(const QString& typed, double quantity)
{
    const std::optional<double> v = BillCellNumber(typed);
    // A negative price is reset whatever the item, so a negative line amount can only come from
    // the quantity.
    if (!v || *v < 0 || std::abs(*v) > BillCellLimit || std::abs(*v * quantity) > BillProductLimit)
        return {TBillCell::Reset, 0};
    return {TBillCell::Accepted, *v};
}

// Adds up net and VAT per tax id before the total is worked out, so rounding can apply to a whole
// rate group and not only to single lines. Lines whose tax id is null or has no TAXES row still
// form a group, with TaxExists left unset.
double SumBillVatByRate(TDatabase& database, TLineEntry entry)
{
    std::vector<TVatGroup> groups;
    for (const QVariantList& row : database.ExecuteRows(
             QStringLiteral("select TAXID, sum(LSUM), sum(LTAX) from memory.MBILLDETAILS group by TAXID"))) {
        TVatGroup group;
        group.NetSum = BillLineNumber(row[1]);
        group.LineVat = BillLineNumber(row[2]);
        if (!row[0].isNull()) {
            const auto tax = database.ExecuteRows(
                QStringLiteral("select TAX, TAXTYPEID from TAXES where ID = ?"), {row[0]});
            if (!tax.empty()) {
                group.TaxExists = true;
                group.Rate = BillLineNumber(tax.front()[0]);
                group.TaxType = tax.front()[1].toInt();
            }
        }
        groups.push_back(group);
    }
    return InvoiceVatTotal(groups, VatTaxBoundYes, entry);
}

// Example: net 100.004 becomes 100.00; with recomputed VAT of 20 and a rounding sum of 0.01 the
// total is 120.01. Without an open item, a cash payment of 50 leaves 70.01 due.
TBillTotals BillTotals(const TBillTotalsInput& in)
{
    using InvoiceRounding::ToStep;
    TBillTotals out;
    out.NetSum = in.NetSum ? ToStep(0.01, *in.NetSum) : 0;
    out.TaxSum = in.TaxSum;
    TVatTotalRequest request = in.Request;
    // VAT is recomputed only for domestic bills; on others the tax sum passed in stays as it is. A
    // request for zero applies to both.
    if (request == TVatTotalRequest::Recompute && !in.Domestic)
        request = TVatTotalRequest::None;
    if (request == TVatTotalRequest::Zero)
        out.TaxSum = 0;
    else if (request == TVatTotalRequest::Recompute)
        out.TaxSum = in.VatByRate;
    out.TaxSum = ToStep(0.01, out.TaxSum);
    out.TotalSum = ToStep(0.01, out.NetSum + out.TaxSum + in.RoundSum);
    if (!in.OpenItemPaid) {
        // The immediate payment is paid: it is not still due.
        out.Paid = in.CashPayment;
        out.Due = ToStep(0.01, out.TotalSum - in.CashPayment);
    } else {
        // The cash payment as shown is taken out and the present one put in, so a changed payment
        // counts once. With 80 paid on the open item, 10 archived, 50 shown and 30 now, 70 is
        // paid.
        out.Paid = *in.OpenItemPaid + in.ArchivedPaid - in.ShownCashPayment + in.CashPayment;
        out.Due = ToStep(0.01, out.TotalSum - out.Paid);
    }
    return out;
}

bool BillVatTotalAllowed(bool domestic, double grossSum, double netSum, double taxSum)
{
    // A domestic bill whose gross equals its net to the cent has no room for VAT, so 100 gross,
    // 100 net and 5 tax is not allowed. Bills that are not domestic always pass.
    return !(domestic && InvoiceRounding::ToStep(0.01, grossSum - netSum) == 0 && taxSum != 0);
}

// Needs at least one digit plus the check digit. The last digit is cut off, worked out again from
// the rest and must give back the same text. Only the digits 0 to 9 pass, so spaces and letters
// make a reference invalid.
bool BillReferenceValid(const QString& text)
{
    if (text.size() < 2)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return AddReferenceCheckDigit(text.left(text.size() - 1)) == text;
}

// The new line has quantity 1, price 0, no item and FIRSTID 0, which marks it as not yet stored.
int InsertBillLineBelow(TDatabase& database, int billId, int currentKey)
{
    // Room is made first, because this call supplies the line number the new row takes.
    const int number = MakeRoomBelowDocumentLine(database, BillDocumentTables, currentKey);
    database.Execute(QStringLiteral("insert into memory.MBILLDETAILS (FIRSTID, ID, QUANTITY, PRICE, BILLID, "
                                    "ARTICLEID, HIDENLINENO, PROJECTSUM, EXPENSESUM) "
                                    "values (0, 0, 1, 0, ?, ?, ?, 0, 0)"),
                     {billId, BillEmptyArticle, number});
    return int(database.LastInsertId());
}

bool MoveBillLine(TDatabase& database, int key, int step)
{
    return MoveDocumentLine(database, BillDocumentTables, key, step);
}

// The result describes stock to correct, not whether a line was deleted: it is filled only for a
// stored line ("X") of a stock item with average costing. A line that is gone and a removed line
// of another kind both give nothing.
std::optional<TBillRemovedStockLine> DeleteBillLine(TDatabase& database, int key)
{
    // Read before the removal, since the original quantity, price and total go with the row.
    const auto rows = database.ExecuteRows(
        QStringLiteral("select d.ARTICLEID, d.FIRSTID, d.ARTICLETYPEID, d.vanaartikkel, d.Original_quantity, "
                       "d.Original_price, d.Original_total, a.METHODID "
                       "from memory.MBILLDETAILS d left join ARTICLES a on a.ID = d.ARTICLEID "
                       "where d.AUTOINC = ?"),
        {key});
    if (rows.empty())
        return std::nullopt;
    const QVariantList& r = rows.front();
    std::optional<TBillRemovedStockLine> removed;
    if (r[3].toString() == QLatin1String("X") && r[2].toInt() == BillStockItemType &&
        r[7].toInt() == BillAverageCosting)
        removed = TBillRemovedStockLine{r[0].toString(), r[1].toString(), r[4].toString(), r[5].toString(),
                                        r[6].toString()};
    RemoveDocumentWorkingLine(database, BillDocumentTables, key, false);
    return removed;
}

TAllocationRequest BillSplitRequest(bool projectMode, const TBillSplitLine& line, TDateTime date)
{
    TAllocationRequest request;
    request.ProjectMode = projectMode;
    request.Module = SplitModule::Bill;
    // Projects take a bill's cost with a minus sign and cost objects with a plus: a line of 100 is
    // split as -100 in project mode and as 100 otherwise.
    request.LineAmount = projectMode ? -line.BaseAmount : line.BaseAmount;
    request.LineQuantity = line.Quantity;
    request.Description = line.Description;
    request.MemoryLineId = line.Key;
    request.StoredLineId = line.FirstId;
    request.Date = date;
    return request;
}

// Drops the splits of a working line and returns the id of its stored line, if it has one. A new
// line has FIRSTID 0, so its splits are dropped but nothing is returned; a line with both sums at
// 0 is left alone.
std::optional<int> ForgetBillLineSplits(TDatabase& database, int key)
{
    const auto rows = database.ExecuteRows(
        QStringLiteral("select PROJECTSUM, EXPENSESUM, FIRSTID from memory.MBILLDETAILS where AUTOINC = ?"),
        {key});
    if (rows.empty())
        return std::nullopt;
    const QVariantList& r = rows.front();
    if (BillLineNumber(r[0]) == 0 && BillLineNumber(r[1]) == 0)
        return std::nullopt;
    ForgetLineSplits(database, SplitModule::Bill, key);
    const int firstId = r[2].isNull() ? 0 : r[2].toInt();
    return firstId > 0 ? std::optional<int>(firstId) : std::nullopt;
}

QString BillArticleListSql()
{
    // The null test is needed because NULL <> 0 is not true in SQL, so articles without a value in
    // ACTIVEIN would drop out of the list.
    return QStringLiteral("select * from ARTICLES where ID <> 1 and (ACTIVEIN IS NULL or "
                          "(ACTIVEIN <> 0 and ACTIVEIN <> 3)) order by CODE");
}

// Returns the messages to show. An empty list means the article was taken or there was nothing to
// do, but a message does not always mean refusal: the one about the VAT account comes with an
// article that was accepted.
QStringList ApplyBillArticle(TDatabase& database, const TBillArticleInput& in)
{
    QStringList said;
    if (in.ArticleId == 0 || in.ArticleId == BillEmptyArticle)
        return said;
    const auto line = database.ExecuteRows(
        QStringLiteral("select vanaartikkel, ARTICLEID from memory.MBILLDETAILS where AUTOINC = ?"),
        {in.LineKey});
    if (line.empty())
        return said;
    // A stored line keeps its article: the save corrects stock by the stored line's article.
    if (line.front()[0].toString() == QLatin1String("X") && line.front()[1].toInt() != in.ArticleId) {
        said << QStringLiteral("When editing document, it is not possible to change the item already set for "
                               "the record. You can, though, delete the current record and add the new one");
        return said;
    }
    const auto rows = database.ExecuteRows(
        QStringLiteral("select ID, NAME, TYPEID, METHODID, LOSSACCOUNTID, TAXID, LASTPURCHASEPRICE "
                       "from ARTICLES where ID = ?"),
        {in.ArticleId});
    if (rows.empty())
        return said;
    const QVariantList& a = rows.front();
    database.Execute(QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, InventoryIncomplete = '-' "
                                    "where AUTOINC = ?"),
                     {in.ArticleId, in.LineKey});
    const int type = a[2].toInt();
    const int method = a[3].isNull() ? 0 : a[3].toInt();
    // A null costing method counts as 0. The refused line goes back to the empty article, not to
    // the one it held before.
    if (type == BillStockItemType && (method == 0 || method == -1)) {
        said << QStringLiteral(
            "You can not use the item before you have set the item type in the maintenance");
        database.Execute(QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ? where AUTOINC = ?"),
                         {BillEmptyArticle, in.LineKey});
        return said;
    }
    if (!a[4].isNull() && a[4].toInt() == 1) {
        said << QLatin1String(BillNoCostAccountText);
        database.Execute(
            QStringLiteral(
                "update memory.MBILLDETAILS set ARTICLEID = ?, DESCRIPTION = '' where AUTOINC = ?"),
            {BillEmptyArticle, in.LineKey});
        return said;
    }
    const double last = BillLineNumber(a[6]);
    // Without a conversion function the last purchase price is taken unchanged, even when the bill
    // is not in the base currency.
    const double price = in.BaseCurrency || !in.ConvertPrice ? last : in.ConvertPrice(last);
    // The check tests the rate the line takes, and a bill's purchase side.
    QVariant taxId = a[5];
    if (!taxId.isNull() && taxId.toInt() != 1) {
        const QVariant account = database.ExecuteScalar(
            QStringLiteral("select PURCHASEACCOUNTID from TAXES where ID = ?"), {taxId});
        // Purchase account 1 counts as none. The article stays on the line, which takes tax id 1
        // instead of the article's own.
        if (!account.isNull() && account.toInt() == 1) {
            said << QLatin1String(BillNoVatAccountText);
            taxId = 1;
        }
    }
    // A bill without a division, null or 0, gives its lines division 1.
    const bool division = !in.HeaderDivisionId.isNull() && in.HeaderDivisionId.toInt() != 0;
    // LSUM is cleared so that the sum of the former article does not enter the recalculation.
    // Price and TAXID must be stored first, because that step reads the line and its rate from the
    // tables.
    database.Execute(
        QStringLiteral("update memory.MBILLDETAILS set DESCRIPTION = ?, ARTICLETYPEID = ?, "
                       "PRICE = ?, ACCOUNTID = ?, TAXID = ?, DIVISIONID = ?, LSUM = NULL "
                       "where AUTOINC = ?"),
        {a[1], type, price, a[4], taxId, division ? in.HeaderDivisionId.toInt() : 1, in.LineKey});
    RecalcBillWorkingLine(database, in.LineKey, in.Entry);
    return said;
}

// An empty result means the bill is not declared: no choice was made, or a domestic bill has one
// of the two exempt tax types. Otherwise declaredBy 2 takes the deadline and any other value
// except 0 the document date. Tax type 2 therefore stops only a domestic bill.
TBillDeclaration BillDeclaration(bool domestic, std::optional<int> taxType, std::optional<int> declaredBy,
                                 TDateTime docDate, TDateTime deadline)
{
    if (domestic && taxType && (*taxType == BillVatFreeType || *taxType == BillNotTaxableType))
        return {};
    const int by = declaredBy.value_or(0);
    if (by == 0)
        return {};
    return {by == 2 ? deadline : docDate, 1};
}
