/*
 * Prices the issue lines of an inventory document in the working copies, stores that document with
 * its stock moves, journal batch and splits, and deletes a stored one. The pricing functions work
 * on a plain list of lines and a stock callback; one wrapper reads and writes the working tables
 * around them. A save checks the working copy first, then opens one transaction, claims the
 * tables, reads the stored lines, and writes header, lines, moves, entries and splits in that
 * order, because later steps use amounts and ids the earlier ones settle. Leaving the transaction
 * without a commit undoes it. The delete runs its checks twice, before and after the user's
 * confirmation.
 */
#include "inventory/uInventorySave.h"

#include "app/uEditLocks.h"
#include "app/uMainRoutines.h"
#include "app/uPeriods.h"
#include "app/uStockMoves.h"
#include "documents/uDocumentDelete.h"
#include "documents/uDocumentPosting.h"
#include "documents/uDocumentSave.h"
#include "documents/uDocumentSplits.h"
#include "documents/uDocumentTables.h"
#include "inventory/uInventoryDocument.h"
#include "inventory/uStockTables.h"
#include "ledger/uJournalSave.h"
#include "ledger/uNumberSeries.h"
#include "ledger/uProjectSplits.h"
#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

namespace {

// The inventory document's tables, for the routines the other documents share; it keeps no open
// item and no payments.
const TDocumentTables InventorySaveTables{"INVENTORY",
                                          "INVENTORYDETAILS",
                                          "memory.MINVENTORY",
                                          "memory.MINVENTORYDETAILS",
                                          "",
                                          "INVENTORYID",
                                          "",
                                          "",
                                          LockKind::Inventory,
                                          false,
                                          "L",
                                          "inventory-batchcodeid"};

QString InventorySaveTr(const std::function<QString(const QString&)>& translate, const char* text)
{
    return translate ? translate(QLatin1String(text)) : QString::fromLatin1(text);
}

// Goes by document type and sign alone, not by the item's kind: 3 on an Out line and -3 on a
// Production line are issues, while -3 on an Out line is neither issue nor receipt. The caller has
// already turned away items that keep no stock.
bool InventorySaveIsIssue(int type, double quantity)
{
    return (type == InventoryType::Out && quantity > 0) ||
           (type == InventoryType::Production && quantity < 0);
}

// A quantity of 0 is neither a receipt nor an issue, so a new line holding 0 gets no stock move at
// all.
bool InventorySaveIsReceipt(int type, double quantity)
{
    return quantity > 0 && type != InventoryType::Out;
}

// The item's net quantity in the document: what the lines hold now less what they held when the
// edit began (lines stored incomplete count 0 then), each to 3 decimals.
double InventorySaveNet(const std::vector<TInventoryPricingLine>& lines, int articleId)
{
    // Rounding line by line keeps the sums in thousandths, and the last rounding removes what
    // binary subtraction leaves over. A line that held 3 when the edit began and holds 5 now gives
    // a net of 2; had it been stored incomplete it would give 5, because its earlier quantity then
    // counts as 0.
    double now = 0, then = 0;
    for (const TInventoryPricingLine& l : lines) {
        if (l.ArticleId != articleId)
            continue;
        now += RoundQuantity(l.Quantity);
        if (!l.WasIncomplete)
            then += RoundQuantity(l.OriginalQuantity);
    }
    return RoundQuantity(now - then);
}

// The price of the item's first stored line (lowest id), when not 0.
std::optional<double> InventorySaveSiblingPrice(const std::vector<TInventoryPricingLine>& lines,
                                                int articleId)
{
    // The lowest id is searched for here, so the caller's order does not matter. When that first
    // stored line has an original price of 0 the answer is none, even if a later line of the item
    // has a price: ids 4 at 0.00 and 7 at 12.00 give none, not 12.00.
    const TInventoryPricingLine* first = nullptr;
    for (const TInventoryPricingLine& l : lines)
        if (l.ArticleId == articleId && l.Stored && (!first || l.Id < first->Id))
            first = &l;
    if (!first || first->OriginalPrice == 0)
        return std::nullopt;
    return first->OriginalPrice;
}

// The amount is always worked out again from the price, so the PRICE and LSUM stored from this
// result agree. The settled flag decides later whether the line's incomplete mark is cleared.
TInventoryPricedLine InventorySavePriced(const TInventoryPricingLine& l, double price, bool settled)
{
    return {l.Id, price, InventoryLineAmount(l.Quantity, price), settled};
}

} // namespace

// ---- Issue pricing ----

std::vector<TInventoryPricedLine> PriceInventoryIssue(const std::vector<TInventoryPricingLine>& lines,
                                                      int editedId, int documentType,
                                                      TInventoryPricingEvent event,
                                                      const TInventoryStockIssue& stockIssue)
{
    // An empty result means there is nothing to price: the edited line is gone, has no item, or
    // does not issue stock. Otherwise the edited line comes first in the result, followed by the
    // other incomplete lines of the same item. Nothing is written here; the caller stores the
    // result, which lets the rule run on a plain list with whatever stock source is passed in.
    std::vector<TInventoryPricedLine> priced;
    const auto edited = std::find_if(lines.begin(), lines.end(),
                                     [&](const TInventoryPricingLine& l) { return l.Id == editedId; });
    if (edited == lines.end() || IsNoArticle(edited->ArticleId) ||
        !InventoryIssueLine(documentType, edited->Quantity, edited->ArticleType))
        return priced;
    const int article = edited->ArticleId;
    const double net = InventorySaveNet(lines, article);
    // An Out document hands the net on with its sign, so lowering a stored line from 5 to 3 asks
    // for -2. On a production document materials are negative, and a new material of -4 asks for
    // 4.
    const double q = documentType == InventoryType::Out ? net : std::fabs(net);
    const double stockPrice = stockIssue(article, q, edited->Average).Price;
    const std::optional<double> sibling = InventorySaveSiblingPrice(lines, article);
    // The stock's price is the starting point and two cases override it. A line added in this edit
    // takes the price of the item's first stored line, so the same item keeps one price in the
    // document. A stored line of an average-cost item keeps the price it was loaded with. A stored
    // line of another costing method, or a new line without such a stored neighbour, stays at the
    // stock's price.
    double price = stockPrice;
    if (!edited->Stored && sibling)
        price = *sibling;
    else if (edited->Stored && edited->Average)
        price = edited->OriginalPrice;
    // Choosing the item settles the line's cost, and so does pricing a line that was still
    // incomplete. In other cases the flag is false and the mark in the table is left as it is.
    priced.push_back(InventorySavePriced(
        *edited, price, event == TInventoryPricingEvent::ArticleChosen || edited->Incomplete));

    // The item's incomplete lines follow, priced for the item's net issue.
    const double net2 = std::fabs(net);
    // Asked for at most once and then reused, as the remaining lines are of the same item and the
    // quantity is the same for them. With a price from a stored neighbour the stock is not asked
    // again at all.
    std::optional<double> stockPrice2;
    for (const TInventoryPricingLine& l : lines) {
        if (l.Id == editedId || l.ArticleId != article || !l.Incomplete)
            continue;
        if (!sibling && !stockPrice2)
            stockPrice2 = stockIssue(article, net2, l.Average).Price;
        priced.push_back(InventorySavePriced(l, sibling ? *sibling : *stockPrice2, true));
    }
    return priced;
}

std::vector<TInventoryPricedLine> PriceInventoryAfterDelete(const std::vector<TInventoryPricingLine>& lines,
                                                            int articleId, int documentType,
                                                            const TInventoryStockIssue& stockIssue)
{
    // The list has to be read after the deleted line left the working copy, since a line still in
    // it would count in the item's net quantity. Unlike the pricing of an edited line, no price is
    // borrowed from a stored neighbour: the item's incomplete lines take the stock's price for the
    // net that remains, and are marked settled.
    std::vector<TInventoryPricedLine> priced;
    if (IsNoArticle(articleId))
        return priced;
    const double net = InventorySaveNet(lines, articleId);
    const double q = documentType == InventoryType::Out ? net : std::fabs(net);
    for (const TInventoryPricingLine& l : lines)
        if (l.ArticleId == articleId && l.Incomplete)
            priced.push_back(InventorySavePriced(l, stockIssue(articleId, q, l.Average).Price, true));
    return priced;
}

std::vector<TInventoryPricingLine> ReadInventoryPricingLines(TDatabase& db)
{
    // The left join keeps lines whose item is not chosen yet; their costing method comes back null
    // and reads as 0. The Original_ columns and OliInventoryIncomplete carry the state at the
    // start of the edit, which the net quantity is measured against.
    std::vector<TInventoryPricingLine> lines;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "select d.ID, d.ARTICLEID, d.QUANTITY, d.PRICE, d.LSUM, d.ARTICLETYPEID, a.METHODID, "
             "d.vanaartikkel, d.INVENTORYINCOMPLETE, d.OliInventoryIncomplete, d.Original_quantity, "
             "d.Original_price from memory.MINVENTORYDETAILS d left join ARTICLES a on a.ID = d.ARTICLEID "
             "order by d.ID"))) {
        TInventoryPricingLine l;
        l.Id = r[0].toInt();
        l.ArticleId = r[1].toInt();
        l.Quantity = r[2].toDouble();
        l.Price = r[3].toDouble();
        l.Amount = r[4].toDouble();
        l.ArticleType = r[5].toInt();
        l.Average = r[6].toInt() == ArticleMethod::Average;
        l.Stored = r[7].toString() == QLatin1String("X");
        l.Incomplete = r[8].toString() == QLatin1String("X");
        l.WasIncomplete = r[9].toString() == QLatin1String("X");
        l.OriginalQuantity = r[10].toDouble();
        l.OriginalPrice = r[11].toDouble();
        lines.push_back(l);
    }
    return lines;
}

void StoreInventoryPricedLines(TDatabase& db, const std::vector<TInventoryPricedLine>& priced)
{
    // A price that is not settled writes the incomplete mark back unchanged, so pricing a line
    // cannot set the mark, only clear it.
    for (const TInventoryPricedLine& p : priced)
        db.Execute(
            QStringLiteral("update memory.MINVENTORYDETAILS set PRICE = ?, LSUM = ?, INVENTORYINCOMPLETE = "
                           "CASE WHEN ? = 1 THEN '-' ELSE INVENTORYINCOMPLETE END where ID = ?"),
            {p.Price, p.Amount, p.Settled ? 1 : 0, p.Id});
}

void PriceInventoryWorkingLine(TDatabase& db, int lineId, TInventoryPricingEvent event)
{
    // The prices must be in the working table before the production cost is computed, because that
    // step reads the materials' LSUM back from the table and not from the list priced here.
    const int type = InventoryWorkingType(db);
    StoreInventoryPricedLines(db, PriceInventoryIssue(ReadInventoryPricingLines(db), lineId, type, event,
                                                      [&db](int article, double q, bool average) {
                                                          return StockIssue(db, article, q, average);
                                                      }));
    if (type == InventoryType::Production)
        ComputeInventoryProductionCost(db);
}

void ComputeInventoryProductionCost(TDatabase& db)
{
    // The produced line is found by id and not by its shown position: the lowest id among lines
    // that came from the stored document, or the lowest id of all in a document with none. The
    // aggregate returns one row holding null when nothing matches, so the null test is what tells
    // that case and, the second time, an empty document.
    QVariant first = db.ExecuteScalar(
        QStringLiteral("select min(ID) from memory.MINVENTORYDETAILS where vanaartikkel = 'X'"));
    if (first.isNull() || !first.isValid())
        first = db.ExecuteScalar(QStringLiteral("select min(ID) from memory.MINVENTORYDETAILS"));
    if (first.isNull() || !first.isValid())
        return;
    const double q = RoundQuantity(
        db.ExecuteScalar(QStringLiteral("select QUANTITY from memory.MINVENTORYDETAILS where ID = ?"),
                         {first})
            .toDouble());
    // Materials have negative amounts and are added in whole cents, so many lines leave no binary
    // remainder. With materials of -30.00 and -12.50 the sum is -4250 cents, the produced line's
    // amount becomes 42.50, and a quantity of 5 gives it a price of 8.50. With a quantity of 0 the
    // price is set to 0 to avoid the division, while the amount is still kept.
    qint64 materials = 0;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select LSUM from memory.MINVENTORYDETAILS where ID <> ?"), {first}))
        materials += MoneyCents(r[0].toDouble());
    const double amount = double(-materials) / 100;
    db.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set PRICE = ?, LSUM = ? where ID = ?"),
               {q != 0 ? amount / q : 0.0, amount, first});
}

double InventorySplitAmount(int documentType, double quantity, double amount, bool projects)
{
    // The checks, the recosting of a line and the split writer all take their figure from here, so
    // a split total that passed the check is also the total the writer spreads.
    const TAllocationSums sums = LineAllocation(documentType, quantity, amount);
    return projects ? sums.ProjectSum : sums.ExpenseSum;
}

// ---- Save ----

namespace {

// Filled once from the first working header row. Two fields change during the save: the id, when a
// new document gets its row, and the number, when the counter's own number replaces the proposed
// one.
struct TInventorySaveHeader {
    int Id = 0; // 0: a new document
    TDateTime Date = 0;
    int Type = 0;
    QString Number;
    QString Comment;
    int DivisionId = 1;
};

// A working line as the save reads it.
struct TInventorySaveLine {
    int Id = 0;
    int Position = 0;
    int ArticleId = 0;
    QString Description;
    double Quantity = 0, Price = 0, Amount = 0;
    int AccountId = 0;
    int DivisionId = 0;
    double ProjectSum = 0, ExpenseSum = 0;
    bool Incomplete = false; // INVENTORYINCOMPLETE 'X'
    // The line's lasting id. The stored rows are deleted and inserted anew by each save, so their
    // ID changes, while stock moves (LINEID) and splits (DETAILID) find their line by this one. It
    // is 0 for a line that has not been stored yet.
    int FirstId = 0;
    double OriginalQuantity = 0;
    bool WasIncomplete = false;
    bool Stored = false;
};

// A stored line as the save finds it under the claim.
struct TInventoryStoredLine {
    // Taken before the stored rows are deleted. The stock moves are changed by the difference
    // between these figures and the new ones, and a line missing from the working copy is
    // recognised by comparing against this set.
    int ArticleId = 0;
    double Quantity = 0, Price = 0, Amount = 0;
    bool Incomplete = false;
};

// A line written by the save.
struct TInventoryWrittenLine {
    TInventorySaveLine Line;
    // The ID of the row just inserted. The FirstId beside it is the one to use from then on, since
    // the copy inside Line still holds 0 for a line that is new.
    int StoredId = 0;
    int FirstId = 0;
};

std::vector<TInventorySaveLine> InventorySaveLines(TDatabase& db)
{
    // The order carries meaning: the first line of a production document is the produced item, and
    // refusals count their line numbers along it. Lines without a position come first, and the id
    // decides between equal positions.
    std::vector<TInventorySaveLine> lines;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "select ID, HIDENLINENO, ARTICLEID, DESCRIPTION, QUANTITY, PRICE, LSUM, ACCOUNTID, DIVISIONID, "
             "PROJECTSUM, EXPENSESUM, INVENTORYINCOMPLETE, FIRSTID, Original_quantity, "
             "OliInventoryIncomplete, "
             "vanaartikkel from memory.MINVENTORYDETAILS order by CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE "
             "1 "
             "END, HIDENLINENO, ID"))) {
        TInventorySaveLine l;
        l.Id = r[0].toInt();
        l.Position = r[1].toInt();
        l.ArticleId = r[2].toInt();
        l.Description = r[3].toString();
        l.Quantity = r[4].toDouble();
        l.Price = r[5].toDouble();
        l.Amount = r[6].toDouble();
        l.AccountId = r[7].toInt();
        l.DivisionId = r[8].toInt();
        l.ProjectSum = r[9].toDouble();
        l.ExpenseSum = r[10].toDouble();
        l.Incomplete = r[11].toString() == QLatin1String("X");
        l.FirstId = r[12].toInt();
        l.OriginalQuantity = r[13].toDouble();
        l.WasIncomplete = r[14].toString() == QLatin1String("X");
        l.Stored = r[15].toString() == QLatin1String("X");
        lines.push_back(l);
    }
    return lines;
}

// Runs one save and is then thrown away. It keeps references to the database and the context, so
// both must outlive it. The order inside matters: FStored is filled under the claim before the
// rows it describes are deleted, and FPricing is read before prices are changed.
class TInventorySaver {
public:
    TInventorySaver(TDatabase& db, const TInventorySaveContext& context) : FDb(db), FContext(context) {}
    TInventorySaveResult Run();

private:
    QString T(const char* text) const { return InventorySaveTr(FContext.Translate, text); }
    // The answer for a save that must not go on: the editor stays open, and the line given, if
    // any, is named for it. Returning this from inside the transaction also rolls back what was
    // written so far.
    TInventorySaveResult Refuse(const QString& message, int lineId = 0)
    {
        TInventorySaveResult r;
        r.Messages << message;
        r.SaveRefused = true;
        r.CloseAllowed = false;
        r.LineId = lineId;
        return r;
    }
    std::optional<TInventorySaveResult> Checks();
    std::optional<TInventorySaveResult> TextChecks();
    QString ReadStored();
    void Write(TInventorySaveResult& result);
    void WriteLineStock(TInventoryWrittenLine& w);
    void StoreLineCost(TInventoryWrittenLine& w, double price, double amount);
    void RemoveDeletedLines(const QSet<int>& kept);
    void BalanceProduction(std::vector<TInventoryWrittenLine>& written);
    std::map<int, int> Post(const std::vector<TInventoryWrittenLine>& written, TInventorySaveResult& result);
    void WriteSplits(const std::vector<TInventoryWrittenLine>& written, const std::map<int, int>& entries);
    bool IsNew() const { return FHeader.Id <= 0; }

    TDatabase& FDb;
    const TInventorySaveContext& FContext;
    TInventorySaveHeader FHeader;
    std::map<int, TInventoryStoredLine> FStored; // the stored lines by FIRSTID, read under the claim
    std::vector<TInventoryPricingLine> FPricing; // the working lines as the edit left them
    int FBatchId = 0;
};

std::optional<TInventorySaveResult> TInventorySaver::Checks()
{
    // The stored line is later copied from the working row in SQL, so a null left here would be
    // written to the document as a null, although the code that reads the row sees 0.
    FDb.Execute(
        QStringLiteral("update memory.MINVENTORYDETAILS set PROJECTSUM = 0 where PROJECTSUM is null"));
    FDb.Execute(
        QStringLiteral("update memory.MINVENTORYDETAILS set EXPENSESUM = 0 where EXPENSESUM is null"));
    const std::vector<TInventorySaveLine> lines = InventorySaveLines(FDb);
    const int type = FHeader.Type;
    const bool production = type == InventoryType::Production;
    if (lines.empty() || IsNoArticle(lines.front().ArticleId))
        return Refuse(T(InventorySaveText::NoItem), lines.empty() ? 0 : lines.front().Id);
    // Figures no line may hold are refused before anything counts with them; the lines of one
    // direction together are held to the journal's limit too, as no entry of the transaction, which
    // sums them by group, may pass it.
    static const qint64 limit = JournalAmountCents(MaxJournalAmount);
    // Positive and negative amounts are summed apart, so a large line cannot hide behind one of
    // the opposite sign. Each amount has passed its own limit just before and the sums are tested
    // after each line, so neither sum gets past twice the limit before the refusal.
    qint64 debits = 0, credits = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const TInventorySaveLine& l = lines[k];
        if (IsNoArticle(l.ArticleId))
            continue;
        const QString refusal =
            InventoryLineFiguresRefusal(int(k) + 1, l.Quantity, l.Price, l.Amount, FContext.Translate);
        if (!refusal.isEmpty())
            return Refuse(refusal, l.Id);
        const qint64 cents = JournalAmountCents(l.Amount);
        (cents >= 0 ? debits : credits) += std::llabs(cents);
        if (debits > limit || credits > limit)
            return Refuse(
                AmountRefusalText(JournalSaveText::AmountTooLarge, int(k) + 1, "Amount", FContext.Translate),
                l.Id);
    }
    // The produced item carries the value of its materials, so its amount has to be above zero.
    // The test is in whole cents, as the totals are.
    if (production && MoneyCents(lines.front().Amount) <= 0)
        return Refuse(T(InventorySaveText::FirstProductionAmount), lines.front().Id);
    if (production && lines.size() < 2)
        return Refuse(T(InventorySaveText::TwoProductionLines));
    if (!IsDateInOpenPeriod(FDb, FHeader.Date)) {
        TInventorySaveResult r = Refuse(T(InventorySaveText::YearNotActive) + QLatin1Char('\n') +
                                        T(InventorySaveText::CheckYears));
        r.FocusDate = true;
        return r;
    }
    // A line without an item is not written, so its amount (never checked) does not count.
    qint64 totalCents = 0;
    // Counts how many lines use each item, for the rule on repeated items in a production
    // document. Both this and the total are gathered beforehand because the loop below needs them
    // complete when it looks at its first line.
    QHash<int, int> uses;
    for (const TInventorySaveLine& l : lines) {
        if (IsNoArticle(l.ArticleId))
            continue;
        totalCents += MoneyCents(l.Amount);
        ++uses[l.ArticleId];
    }
    bool incompleteSeen = false;
    // Each line once, from a snapshot: a blank line removed does not make the next one skipped or
    // checked twice.
    for (const TInventorySaveLine& l : lines) {
        const bool noAccount = l.AccountId == 0;
        if (l.Price < 0 && (type == InventoryType::In || type == InventoryType::BeginningBalance))
            return Refuse(T(InventorySaveText::NegativePrice), l.Id);
        if (l.ArticleId == 0 && !l.Description.trimmed().isEmpty())
            return Refuse(T(InventorySaveText::NoArticle), l.Id);
        if (noAccount && !IsNoArticle(l.ArticleId))
            return Refuse(T(InventorySaveText::NoAccount), l.Id);
        // Messages noted here do not stop the line's other checks at once; they are put in front
        // of a split or account answer, or returned by themselves at the end of the line. The two
        // production messages concern the whole document, so they already appear with the first
        // line that gets this far. The refusals above return without them.
        QStringList noted;
        // The produced amount and the negative materials must cancel out: 42.50 against -30.00 and
        // -12.00 leaves 0.50 and is noted, while -30.00 and -12.50 leaves nothing.
        if (production && totalCents != 0)
            noted << T(InventorySaveText::ProductionTotal);
        if (production && std::any_of(uses.begin(), uses.end(), [](int n) { return n > 1; }))
            noted << T(InventorySaveText::ProductionRepeat);
        if (!production && l.Quantity < 0)
            noted << T(InventorySaveText::PositiveQuantities);
        // The split totals against the line's amount, in whole cents.
        const auto splitRefusal = [&](const char* text, TInventorySplitDialog dialog) {
            TInventorySaveResult r;
            r.Messages = noted;
            r.Messages << T(text);
            r.LineId = l.Id;
            r.Split = dialog;
            r.CloseAllowed = noted.isEmpty();
            return r;
        };
        // A split total of 0 means that the line is not split, and it is not compared. Anything
        // else has to match the line's amount to the cent.
        if (MoneyCents(l.ProjectSum) != 0 &&
            MoneyCents(l.ProjectSum) != MoneyCents(InventorySplitAmount(type, l.Quantity, l.Amount, true)))
            return splitRefusal(InventorySaveText::ProjectTotal, TInventorySplitDialog::Projects);
        if (MoneyCents(l.ExpenseSum) != 0 &&
            MoneyCents(l.ExpenseSum) != MoneyCents(InventorySplitAmount(type, l.Quantity, l.Amount, false)))
            return splitRefusal(InventorySaveText::CostTotal, TInventorySplitDialog::CostCenters);
        // A line with an item but no account was refused above, so what arrives here is a line
        // without an item. It is removed from the working copy at once. Run calls these checks
        // before it opens its transaction, so a refusal later in the save does not bring the line
        // back.
        if (noAccount) {
            FDb.Execute(QStringLiteral("delete from memory.MINVENTORYDETAILS where ID = ?"), {l.Id});
        } else if (!production) {
            const auto rules = FDb.ExecuteRows(
                QStringLiteral("select Prequired, Crequired from ACCOUNTS where ID = ?"), {l.AccountId});
            // The account's rule for projects and for cost centres: 1 asks for a split, 2 forbids
            // one, and other values, as well as an account that is not found, leave it free. The
            // project rule is tested first and one rule is reported at a time. A broken cost
            // centre rule keeps the editor open, while a broken project rule allows closing if
            // nothing else was noted.
            const int p = rules.empty() ? 0 : rules.front()[0].toInt();
            const int c = rules.empty() ? 0 : rules.front()[1].toInt();
            const bool projects = MoneyCents(l.ProjectSum) != 0, costs = MoneyCents(l.ExpenseSum) != 0;
            const char* rule = nullptr;
            bool closeAllowed = true;
            if (projects && p == 2)
                rule = InventorySaveText::ProjectNotAllowed;
            else if (!projects && p == 1)
                rule = InventorySaveText::ProjectRequired;
            else if (costs && c == 2)
                rule = InventorySaveText::CostNotAllowed, closeAllowed = false;
            else if (!costs && c == 1)
                rule = InventorySaveText::CostRequired, closeAllowed = false;
            if (rule) {
                TInventorySaveResult r;
                r.Messages = noted;
                r.Messages << T(rule);
                r.LineId = l.Id;
                r.CloseAllowed = closeAllowed && noted.isEmpty();
                return r;
            }
        }
        incompleteSeen = incompleteSeen || l.Incomplete;
        if (!noted.isEmpty()) {
            TInventorySaveResult r;
            r.Messages = noted;
            r.LineId = l.Id;
            r.CloseAllowed = false;
            r.IncompleteLineSeen = incompleteSeen;
            return r;
        }
    }
    return std::nullopt;
}

std::optional<TInventorySaveResult> TInventorySaver::TextChecks()
{
    // Header texts are checked with position 0, as they belong to no line. The lines are read
    // again afterwards because the earlier checks may have removed blank ones, so the numbers in a
    // refusal count the lines that remain.
    for (const auto& [column, caption, text] :
         {std::tuple<const char*, const char*, QString>{"DOCNO", "Document No.", FHeader.Number},
          std::tuple<const char*, const char*, QString>{"COMMENT", "Comment", FHeader.Comment}}) {
        const QString message =
            DocumentTextRefusal("INVENTORY", column, caption, 0, text, FContext.Translate);
        if (!message.isEmpty())
            return Refuse(message);
    }
    int position = 0;
    for (const TInventorySaveLine& l : InventorySaveLines(FDb)) {
        const QString message = DocumentTextRefusal("INVENTORYDETAILS", "DESCRIPTION", "Description",
                                                    ++position, l.Description, FContext.Translate);
        if (!message.isEmpty())
            return Refuse(message, l.Id);
    }
    return std::nullopt;
}

TNumberSeries InventorySaveSeries(int type)
{
    // Out and Production have a counter of their own. Any other type, Beginning Balance included,
    // falls through to the in-counter.
    if (type == InventoryType::Out)
        return TNumberSeries::StockOut;
    if (type == InventoryType::Production)
        return TNumberSeries::Production;
    return TNumberSeries::StockIn;
}

void TInventorySaver::StoreLineCost(TInventoryWrittenLine& w, double price, double amount)
{
    // A new cost has to reach three places: the line held in memory, which the posting and the
    // splits read later, the stored row, and the working row. A line written to fewer of them
    // would be posted, split or shown with different amounts.
    TInventorySaveLine& l = w.Line;
    l.Price = price;
    l.Amount = amount;
    // A split follows the line's new amount; the split writer spreads it again.
    if (MoneyCents(l.ProjectSum) != 0)
        l.ProjectSum = InventorySplitAmount(FHeader.Type, l.Quantity, amount, true);
    if (MoneyCents(l.ExpenseSum) != 0)
        l.ExpenseSum = InventorySplitAmount(FHeader.Type, l.Quantity, amount, false);
    const QVariantList values{price, amount, l.ProjectSum, l.ExpenseSum};
    FDb.Execute(
        QStringLiteral(
            "update INVENTORYDETAILS set PRICE = ?, LSUM = ?, PROJECTSUM = ?, EXPENSESUM = ? where ID = ?"),
        values + QVariantList{w.StoredId});
    FDb.Execute(QStringLiteral("update memory.MINVENTORYDETAILS set PRICE = ?, LSUM = ?, PROJECTSUM = ?, "
                               "EXPENSESUM = ? where ID = ?"),
                values + QVariantList{l.Id});
}

// The stock move of a written line: a new line's receipt or issue, a stored line's move changed by
// what changed (the item's running figures with it), its date the document's.
void TInventorySaver::WriteLineStock(TInventoryWrittenLine& w)
{
    const TInventorySaveLine& l = w.Line;
    // The item decides whether there is a move at all. Services, non-stock items and stock items
    // with neither average nor FIFO costing leave here without touching the stock tables.
    const auto item =
        FDb.ExecuteRows(QStringLiteral("select TYPEID, METHODID from ARTICLES where ID = ?"), {l.ArticleId});
    if (item.empty() || item.front()[0].toInt() != ArticleType::Inventory)
        return;
    const int method = item.front()[1].toInt();
    if (method != ArticleMethod::Average && method != ArticleMethod::Fifo)
        return;
    const bool average = method == ArticleMethod::Average;
    const int type = FHeader.Type;
    const int doc = FHeader.Id;

    const auto stored = FStored.find(w.FirstId);
    // Three states: a receipt, an issue, or unset when neither table has a move of this item under
    // the line's lasting id. Unset leads to the paths for a new line below, even when the line
    // itself was stored before.
    std::optional<bool> storedReceipt;
    if (stored != FStored.end()) {
        const auto has = [&](const char* table, const char* code) {
            return FDb.ExecuteScalar(
                          QStringLiteral("select COUNT(*) from %1 where ARTICLEID = ? and DOCUMENTTYPE = ? "
                                         "and DOCUMENTID = ? and LINEID = ?")
                              .arg(QLatin1String(table)),
                          {l.ArticleId, QLatin1String(code), doc, w.FirstId})
                       .toInt() > 0;
        };
        if (has("ARTICLES_IN", StockDocument::Receipt))
            storedReceipt = true;
        else if (has("ARTICLES_OUT", StockDocument::Issue))
            storedReceipt = false;
    }
    if (storedReceipt && stored->second.ArticleId == l.ArticleId) {
        const TInventoryStoredLine& old = stored->second;
        const bool receipt = *storedReceipt;
        const QString code = QLatin1String(receipt ? StockDocument::Receipt : StockDocument::Issue);
        // An issue line still marked incomplete counts as quantity 0, on the old side as well as
        // the new. An issue of 5 stored incomplete and now settled therefore goes from 0 to 5,
        // which counts as a change although the quantity shown never moved. Receipts count in full
        // whether marked or not.
        const double newQ = !receipt && l.Incomplete ? 0 : l.Quantity;
        const double oldQ = !receipt && old.Incomplete ? 0 : old.Quantity;
        const bool changed =
            RoundQuantity(newQ) != RoundQuantity(oldQ) || MoneyCents(l.Amount) != MoneyCents(old.Amount);
        // For an average-cost item both the new and the old figures are handed over, because the
        // item's running figures have to move by the difference. For a FIFO item the move's own
        // row is rewritten. When neither quantity nor amount changed, both are skipped.
        if (changed && average)
            RemoveStockMoves(FDb, l.ArticleId, doc, code, receipt, l.Amount, l.Price, newQ, old.Amount,
                             old.Price, oldQ, w.FirstId, false);
        else if (changed)
            RewriteStockMoveRow(FDb, l.ArticleId, doc, code, newQ, l.Price, l.Amount, FHeader.Date,
                                w.FirstId);
        // Done even when the figures are unchanged, since the document's date may be the one thing
        // that was edited.
        FDb.Execute(
            QStringLiteral("update %1 set DOCUMENTDATE = ? where ARTICLEID = ? and DOCUMENTTYPE = ? and "
                           "DOCUMENTID = ? and LINEID = ?")
                .arg(QLatin1String(receipt ? "ARTICLES_IN" : "ARTICLES_OUT")),
            {DateToIsoText(FHeader.Date), l.ArticleId, code, doc, w.FirstId});
        return;
    }
    if (storedReceipt) {
        // A stored line whose move names another item (older data): that move goes, the line is new.
        const TInventoryStoredLine& old = stored->second;
        const QString code = QLatin1String(*storedReceipt ? StockDocument::Receipt : StockDocument::Issue);
        RemoveStockMoves(FDb, old.ArticleId, doc, code, *storedReceipt, 0, 0, 0, old.Amount, old.Price,
                         !*storedReceipt && old.Incomplete ? 0 : old.Quantity, w.FirstId, true);
    }
    if (InventorySaveIsReceipt(type, l.Quantity)) {
        StockReceipt(FDb, QLatin1String(StockDocument::Receipt), doc, average, l.Amount, l.Price, l.Quantity,
                     FHeader.Date, l.ArticleId, w.FirstId);
        return;
    }
    if (!InventorySaveIsIssue(type, l.Quantity))
        return;
    // What arrives here is an issue without a move of its own: a positive Out line or a negative
    // production material.
    TStockIssueLine issue;
    issue.DocumentType = QLatin1String(StockDocument::Issue);
    issue.DocumentId = doc;
    issue.DocumentDate = FHeader.Date;
    issue.ArticleId = l.ArticleId;
    issue.LineId = w.FirstId;
    issue.Quantity = l.Quantity;
    issue.Price = l.Price;
    // The stock is given the cost without its sign, and the sign of the quantity is put back when
    // a changed cost returns. A material of -3 at 10.00 has the amount -30.00, goes in as 30.00,
    // and if the stock answers 36.00 the line is stored with -36.00.
    issue.Sum = std::fabs(l.Amount);
    // An Out line of an item the stored document did not hold is costed at the last purchase price when
    // the stock does not cover the document's net issue of it.
    const bool onStored = std::any_of(FPricing.begin(), FPricing.end(), [&](const TInventoryPricingLine& p) {
        return p.ArticleId == l.ArticleId && p.Stored;
    });
    // The cover is the item's net over the whole document and not this line's share: two new Out
    // lines of 3 and 4 are both tested against 7.
    if (type == InventoryType::Out && !onStored)
        issue.CoverQuantity = std::fabs(InventorySaveNet(FPricing, l.ArticleId));
    // By now rows have been written, so a cost past the limit is raised as an exception instead of
    // being returned. Run turns it into a refusal, and the transaction is rolled back on the way
    // out.
    const TStockIssueMove move = StockIssueMove(FDb, issue);
    // A cost taken from the stock (its last purchase price) is held to the line's limits too.
    if (const char* refusal = AmountRefusal(move.Sum))
        throw Exception(AmountRefusalText(refusal, l.Position, "Amount", FContext.Translate));
    if (move.Changed)
        StoreLineCost(w, move.Price, l.Quantity < 0 ? -move.Sum : move.Sum);
}

void TInventorySaver::RemoveDeletedLines(const QSet<int>& kept)
{
    // A stored line is taken as deleted when its lasting id is not among those just written.
    // Comparing by row ID would not work, as the rows have been inserted anew.
    for (const auto& [firstId, old] : FStored) {
        if (kept.contains(firstId))
            continue;
        const auto item =
            FDb.ExecuteRows(QStringLiteral("select METHODID from ARTICLES where ID = ?"), {old.ArticleId});
        const bool average = !item.empty() && item.front()[0].toInt() == ArticleMethod::Average;
        // The stored line does not tell which way it moved, so both tables are looked at. For an
        // average-cost item the new figures are 0 and the old ones are taken back out of the
        // running figures, with quantity 0 for an issue that was still incomplete. For other
        // items, including one whose row no longer exists, the move rows are deleted.
        for (const bool receipt : {true, false}) {
            const QString table = QLatin1String(receipt ? "ARTICLES_IN" : "ARTICLES_OUT");
            const QString code = QLatin1String(receipt ? StockDocument::Receipt : StockDocument::Issue);
            const QVariantList key{old.ArticleId, code, FHeader.Id, firstId};
            const bool has =
                FDb.ExecuteScalar(QStringLiteral("select COUNT(*) from %1 where ARTICLEID = ? and "
                                                 "DOCUMENTTYPE = ? and DOCUMENTID = ? and LINEID = ?")
                                      .arg(table),
                                  key)
                    .toInt() > 0;
            if (!has)
                continue;
            if (average)
                RemoveStockMoves(FDb, old.ArticleId, FHeader.Id, code, receipt, 0, 0, 0, old.Amount,
                                 old.Price, !receipt && old.Incomplete ? 0 : old.Quantity, firstId, true);
            else
                DeleteStockMoveRows(FDb, old.ArticleId, FHeader.Id, code, firstId);
        }
        for (const char* table : {"SPROJECTS", "SEXPENSES"})
            DeleteDocumentLineSplits(FDb, SplitModule::Inventory, table, firstId);
    }
}

// A production document's lines add up to 0: the produced item (the first line) takes the
// difference its materials' costing left, in whole cents.
void TInventorySaver::BalanceProduction(std::vector<TInventoryWrittenLine>& written)
{
    if (FHeader.Type != InventoryType::Production || written.empty())
        return;
    qint64 cents = 0;
    for (const TInventoryWrittenLine& w : written)
        cents += MoneyCents(w.Line.Amount);
    if (cents == 0)
        return;
    // The written lines keep their shown order and the checks refuse a document whose first line
    // has no item, so the front one is the produced item.
    TInventoryWrittenLine& first = written.front();
    // If the produced line holds 42.50 and the materials were costed at -30.00 and -13.10, the sum
    // is -0.60. Taking that from 42.50 gives 43.10, and with a quantity of 5 the price becomes
    // 8.62. The document then adds up to 0, which the production entries depend on.
    const double amount = double(MoneyCents(first.Line.Amount) - cents) / 100;
    const double q = first.Line.Quantity;
    StoreLineCost(first, q != 0 ? std::fabs(amount / q) : 0.0, amount);
}

std::map<int, int> TInventorySaver::Post(const std::vector<TInventoryWrittenLine>& written,
                                         TInventorySaveResult& result)
{
    const int code = DocumentBatchCode(FDb, InventorySaveTables, T(InventorySaveText::BatchCode),
                                       T(InventorySaveText::BatchCodeName));
    const TJournalYear year = JournalYear(FDb, FHeader.Date);
    const QVariant batchColumn =
        FDb.ExecuteScalar(QStringLiteral("select BATCHID from INVENTORY where ID = ?"), {FHeader.Id});
    // The batch is reused only if it still exists and belongs to module L. A BATCHID that leads
    // nowhere is treated like none at all, and a new batch is made.
    const auto found = FDb.ExecuteRows(
        QStringLiteral("select ID, NR from BATCHES where ID = ? and MODULEID = 'L'"), {batchColumn.toInt()});
    int nr = 0;
    int batchId = 0;
    if (!found.empty()) {
        batchId = found.front()[0].toInt();
        nr = found.front()[1].toInt();
        // The number of its year: a date moved into another year takes that year's next.
        if (FContext.EditStartDate > 0 && JournalYear(FDb, FContext.EditStartDate).Id != year.Id)
            nr = NextJournalNr(FDb, code, year.Start, year.Finish, batchId);
        // The entries are not compared with the new ones but deleted and written again under the
        // same batch, so the batch keeps its id and, within its year, its number.
        FDb.Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {batchId});
        FDb.Execute(
            QStringLiteral("update BATCHES set MODULEID = 'L', BATCHCODEID = ?, NR = ?, DATE = ?, DOCUMENT = "
                           "?, PERIODID = ?, CURRENCYON = 0, ISDELETED = 0, CURRENCYRATE = 1 where ID = ?"),
            {code, nr, DateToIsoText(FHeader.Date), FHeader.Number, year.Id, batchId});
    } else {
        nr = NextJournalNr(FDb, code, year.Start, year.Finish, 0);
        FDb.Execute(
            QStringLiteral("insert into BATCHES (MODULEID, BATCHCODEID, NR, DATE, DOCUMENT, PERIODID, "
                           "CURRENCYON, ISDELETED, CURRENCYRATE) values ('L', ?, ?, ?, ?, ?, 0, 0, 1)"),
            {code, nr, DateToIsoText(FHeader.Date), FHeader.Number, year.Id});
        batchId = int(FDb.LastInsertId());
    }
    FBatchId = batchId;
    result.BatchInfo = DocumentBatchInfo(DocumentBatchCodeText(FDb, code), nr);
    FDb.Execute(QStringLiteral("update INVENTORY set BATCHID = ?, BATCHINFO = ? where ID = ?"),
                {batchId, result.BatchInfo, FHeader.Id});

    // The groups: one per department, line account and the item's stock account (and, in
    // production, the side), in the order their first line is shown; that line speaks for the group.
    struct Group {
        // Tunnus keeps the two sides of a production document apart: 1 for a quantity of 0 or
        // more, 2 for a negative one, and 0 on other documents. Without it a produced line of
        // 42.50 and materials of -42.50 with the same accounts and department would fall into one
        // group and cancel to nothing.
        int Tunnus = 0, DivisionId = 1, AccountId = 0, StockAccountId = 0;
        qint64 Cents = 0;
        std::vector<int> Lines; // indexes into written
        int EntryFirstId = 0;
    };
    std::vector<Group> groups;
    const bool production = FHeader.Type == InventoryType::Production;
    for (size_t k = 0; k < written.size(); ++k) {
        const TInventorySaveLine& l = written[k].Line;
        const int stockAccount =
            FDb.ExecuteScalar(QStringLiteral("select LOSSACCOUNTID from ARTICLES where ID = ?"),
                              {l.ArticleId})
                .toInt();
        Group key;
        // The key holds the group's identity and starts with no amount and no lines; the line's
        // own cents are added after the group is found or appended, so the first line is treated
        // like the following ones.
        key.Tunnus = production ? (l.Quantity >= 0 ? 1 : 2) : 0;
        key.DivisionId = l.DivisionId > 1 ? l.DivisionId : 1;
        key.AccountId = l.AccountId;
        key.StockAccountId = stockAccount;
        auto at = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            return g.Tunnus == key.Tunnus && g.DivisionId == key.DivisionId && g.AccountId == key.AccountId &&
                   g.StockAccountId == key.StockAccountId;
        });
        if (at == groups.end()) {
            groups.push_back(key);
            at = groups.end() - 1;
        }
        at->Cents += MoneyCents(l.Amount);
        at->Lines.push_back(int(k));
    }
    int entryNr = 0;
    // Writes one entry and returns its id, which is also stored as its FIRSTID once the insert has
    // produced it. The amounts go into the currency columns unchanged because the rate is 1. The
    // group is passed for the paired entries, which record both accounts and the department, and
    // is null for production, where those columns stay null.
    const auto addEntry = [&](int account, int division, double debit, double credit, const QString& memo,
                              int detailId, const Group* pair) {
        FDb.Execute(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, CURRENCYID, CURRENCYRATE, MEMO, ACCOUNTID, "
                           "DEBIT, DEBITCURRENCY, CREDIT, CREDITCURRENCY, DIVISIONID, DETAILID, "
                           "INVENTORY_ACCOUNTID, INVENTORY, INVENTORY_DIVISIONID, PROJECTSUM, EXPENSESUM, "
                           "MEMORYID) values (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0)"),
            {batchId, ++entryNr, FContext.BaseCurrencyId, memo.left(250), account, debit, debit, credit,
             credit, division, detailId, pair ? QVariant(pair->AccountId) : QVariant(),
             pair ? QVariant(pair->StockAccountId) : QVariant(),
             pair ? QVariant(pair->DivisionId) : QVariant()});
        const int id = int(FDb.LastInsertId());
        FDb.Execute(QStringLiteral("update ENTRIES set FIRSTID = ? where ID = ?"), {id, id});
        return id;
    };
    std::map<int, int> entryOfLine; // FIRSTID of a line -> FIRSTID of its group's entry
    for (Group& g : groups) {
        const TInventoryWrittenLine& speaker = written[size_t(g.Lines.front())];
        QString memo;
        // A group of one line describes that line, so 2.5 of an item at 10.00 gives its
        // description, then 2.5 with the unit text, then * 10.00. A group of several lines has no
        // single quantity or price to show and takes the document's comment.
        if (g.Lines.size() < 2)
            memo = speaker.Line.Description.trimmed() + QStringLiteral("   ") +
                   QString::number(RoundQuantity(speaker.Line.Quantity), 'g', 15) + QLatin1Char(' ') +
                   QLatin1String(InventorySaveText::Unit) + QStringLiteral(" * ") +
                   FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), speaker.Line.Price);
        else
            memo = FHeader.Comment;
        // The side of an entry comes from the document type or the group's side and not from a
        // sign, so the amount is posted as positive.
        const double a = double(std::llabs(g.Cents)) / 100;
        int first = 0;
        // Production posts one entry per group, produced items to debit and materials to credit,
        // with no counter entry; the batch balances because the lines were made to add up to 0.
        // Other documents post a pair per group, which balances by itself. An Out debits the
        // line's account and credits the stock account; the rest do the reverse, so two In lines
        // of 20.00 and 30.00 in one group give a credit of 50.00 and a debit of 50.00. The stock
        // side goes to department 1.
        if (production) {
            first = addEntry(g.AccountId, g.DivisionId, g.Tunnus == 1 ? a : 0, g.Tunnus == 1 ? 0 : a, memo,
                             speaker.FirstId, nullptr);
        } else if (FHeader.Type == InventoryType::Out) {
            first = addEntry(g.AccountId, g.DivisionId, a, 0, memo, speaker.FirstId, &g);
            addEntry(g.StockAccountId, 1, 0, a, memo, 0, &g);
        } else {
            first = addEntry(g.AccountId, g.DivisionId, 0, a, memo, speaker.FirstId, &g);
            addEntry(g.StockAccountId, 1, a, 0, memo, 0, &g);
        }
        // Lines are linked to the first entry of the pair, the one on the line's own account, as
        // the splits belong to that account and not to the stock account.
        for (int k : g.Lines)
            entryOfLine[written[size_t(k)].FirstId] = first;
    }
    return entryOfLine;
}

void TInventorySaver::WriteSplits(const std::vector<TInventoryWrittenLine>& written,
                                  const std::map<int, int>& entries)
{
    TDocumentSplitHeader header;
    header.Module = SplitModule::Inventory;
    header.DocumentId = FHeader.Id;
    header.TransDate = FHeader.Date;
    header.Number = FHeader.Number;
    for (const bool projects : {true, false}) {
        EnsureSplitMemoryTables(FDb, projects);
        const char* table = projects ? "SPROJECTS" : "SEXPENSES";
        // The splits of a line are replaced as a whole: its stored rows are deleted and the
        // pending ones inserted. A line whose total is 0 just loses its rows, which is how a split
        // removed in the editor disappears from the register.
        for (const TInventoryWrittenLine& w : written) {
            const TInventorySaveLine& l = w.Line;
            if (MoneyCents(projects ? l.ProjectSum : l.ExpenseSum) == 0) {
                DeleteDocumentLineSplits(FDb, SplitModule::Inventory, table, w.FirstId);
                continue;
            }
            TAllocationRequest request;
            request.ProjectMode = projects;
            request.Module = SplitModule::Inventory;
            // The amount is taken after costing and balancing, so the shares are spread over what
            // the line was really stored with and not over what the editor showed.
            request.LineAmount = InventorySplitAmount(FHeader.Type, l.Quantity, l.Amount, projects);
            request.LineQuantity = l.Quantity;
            request.Description = l.Description;
            request.MemoryLineId = l.Id;
            request.StoredLineId = w.FirstId;
            request.Date = FHeader.Date;
            // The pending split lays the line's stored shares over the register when the edit made
            // none, so it is read before they go.
            const std::vector<TAllocationRow> pending = DocumentPendingSplit(FDb, request);
            DeleteDocumentLineSplits(FDb, SplitModule::Inventory, table, w.FirstId);
            for (const TAllocationRow& r : pending) {
                // Shares that come to nothing are not stored.
                if (r.IsZero())
                    continue;
                TDocumentSplitRow row;
                row.Table = table;
                row.AccountId = l.AccountId;
                row.DetailId = w.FirstId;
                row.GroupId = r.GroupId;
                row.Percent = r.Percent;
                row.Quantity = r.Quantity;
                row.Summa = DocumentSplitHundredths(r.Summa);
                row.Description = l.Description;
                InsertDocumentSplitRow(FDb, header, row);
            }
        }
        FDb.Execute(QStringLiteral("delete from %1 where MODULEID = ?").arg(SavedSplitTable(projects)),
                    {SplitModule::Inventory});
        // Linked to the entry of the line's group.
        for (const TInventoryWrittenLine& w : written) {
            const auto entry = entries.find(w.FirstId);
            FDb.Execute(
                QStringLiteral("update %1 set ENTRYID = ?, UNIT = '', DOCUMENTID = ? where MODULEID = ? and "
                               "DETAILID = ?")
                    .arg(QLatin1String(table)),
                {entry == entries.end() ? 0 : entry->second, FHeader.Id, SplitModule::Inventory, w.FirstId});
        }
    }
}

// The stored lines as they are under the claim, with the stored figures the save counts with: their
// quantity and amount (what the stock moves change by) and their moves, and the running figures of
// every item the save moves. One that is no number or past the limit (a row an older version or
// another program stored) is refused before anything is written, naming the document, the line (as
// shown, or as stored when the edit deleted it) and the field. A stored price counts only while the
// line shows it (the working copy keeps no such number and holds no price for it) and was given none
// of its own. The refusal; empty when the save may go on.
QString TInventorySaver::ReadStored()
{
    // Maps a line's lasting id to the number the user sees now, so a refusal points at the line on
    // the screen. For a line the edit deleted, the stored position is used instead.
    QHash<int, int> shownAt;
    QSet<int> priceless;
    QSet<int> items;
    int position = 0;
    for (const TInventorySaveLine& l : InventorySaveLines(FDb)) {
        ++position;
        if (l.FirstId != 0)
            shownAt.insert(l.FirstId, position);
        if (!IsNoArticle(l.ArticleId))
            items.insert(l.ArticleId);
    }
    for (const QVariantList& r :
         FDb.ExecuteRows(QStringLiteral("select FIRSTID from memory.MINVENTORYDETAILS where PRICE is null")))
        priceless.insert(r[0].toInt());
    const QString document =
        StoredDocumentCaption(InventoryDocumentKind(FHeader.Type), FHeader.Number, FContext.Translate);
    const auto stored =
        IsNew() ? std::vector<QVariantList>{}
                : FDb.ExecuteRows(QStringLiteral("select FIRSTID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                                                 "INVENTORYINCOMPLETE, ID, HIDENLINENO from "
                                                 "INVENTORYDETAILS where INVENTORYID = ? order by ID"),
                                  {FHeader.Id});
    for (const QVariantList& r : stored) {
        // A stored line without a lasting id is known by its row ID, so it still gets its own
        // place in the map and can be told apart from the others.
        const int firstId = r[0].toInt() != 0 ? r[0].toInt() : r[6].toInt();
        const int line = shownAt.value(firstId, r[7].toInt());
        const bool priceCounts = shownAt.contains(firstId) && priceless.contains(firstId);
        for (const auto& [column, field] :
             {std::pair(2, "Quantity"), std::pair(3, "Price"), std::pair(4, "Amount")})
            if (column != 3 || priceCounts)
                if (QString refusal =
                        StoredFigureRefusal(document, line, field, r[column], FContext.Translate);
                    !refusal.isEmpty())
                    return refusal;
        for (const auto& [table, code] : {std::pair("ARTICLES_IN", StockDocument::Receipt),
                                          std::pair("ARTICLES_OUT", StockDocument::Issue)})
            if (QString refusal = StoredMoveFiguresRefusal(FDb, table, QLatin1String(code), FHeader.Id,
                                                           firstId, document, line, FContext.Translate);
                !refusal.isEmpty())
                return refusal;
        // The one place where the set of stored lines is filled. For a new document there are no
        // rows, the set stays empty, and the stock step then treats the lines as new and finds
        // none deleted.
        FStored[firstId] = TInventoryStoredLine{r[1].toInt(), r[2].toDouble(), r[3].toDouble(),
                                                r[4].toDouble(), r[5].toString() == QLatin1String("X")};
        if (!IsNoArticle(r[1].toInt()))
            items.insert(r[1].toInt());
    }
    // Items of the working lines and of the stored ones are both included, because a replaced or
    // deleted item has its stock moved as well. A hash set has no fixed order, so sorting makes
    // the same data give the same refusal each time.
    QList<int> ordered(items.begin(), items.end());
    std::sort(ordered.begin(), ordered.end());
    for (const int item : ordered)
        if (QString refusal = StoredItemFiguresRefusal(FDb, item, FContext.Translate); !refusal.isEmpty())
            return refusal;
    return {};
}

void TInventorySaver::Write(TInventorySaveResult& result)
{
    const QStringList columns{QStringLiteral("DATE"),
                              QStringLiteral("PERIODID"),
                              QStringLiteral("TYPEID"),
                              QStringLiteral("DOCNO"),
                              QStringLiteral("COMMENT"),
                              QStringLiteral("DIVISIONID"),
                              QStringLiteral("INVENTORYINCOMPLETE")};
    const QVariantList values{DateToIsoText(FHeader.Date),
                              GetPeriodIdOfDate(FDb, FHeader.Date),
                              FHeader.Type,
                              FHeader.Number,
                              FHeader.Comment,
                              FHeader.DivisionId,
                              QStringLiteral("-")};
    // From here on the header has an id, also for a document that was new, so asking whether the
    // document is new no longer gives the answer it gave at the start. The stock moves, the batch
    // and the splits below need this id.
    FHeader.Id = WriteDocumentHeaderRow(FDb, InventorySaveTables, columns, values, FHeader.Id);
    // The lines are not updated in place: the stored ones all go and the working ones are
    // inserted. The old figures needed for the stock must have been read before this point.
    FDb.Execute(QStringLiteral("delete from INVENTORYDETAILS where INVENTORYID = ?"), {FHeader.Id});

    std::vector<TInventoryWrittenLine> written;
    QSet<int> kept;
    for (const TInventorySaveLine& l : InventorySaveLines(FDb)) {
        // A line without an item is dropped from the working copy too, so that the copy matches
        // the document after the save. This happens inside the transaction and is undone with it.
        if (IsNoArticle(l.ArticleId)) {
            FDb.Execute(QStringLiteral("delete from memory.MINVENTORYDETAILS where ID = ?"), {l.Id});
            continue;
        }
        TInventoryWrittenLine w;
        w.Line = l;
        if (w.Line.DivisionId == 0)
            w.Line.DivisionId = 1;
        FDb.Execute(
            QStringLiteral(
                "insert into INVENTORYDETAILS (INVENTORYID, ARTICLEID, DESCRIPTION, QUANTITY, PRICE, LSUM, "
                "DIVISIONID, ACCOUNTID, ENTRYID, FIRSTID, PROJECTSUM, EXPENSESUM, MEMORYID, "
                "INVENTORYINCOMPLETE, ARTICLETYPEID, HIDENLINENO, FORHELP) select ?, ARTICLEID, DESCRIPTION, "
                "QUANTITY, PRICE, LSUM, ?, ACCOUNTID, ENTRYID, 0, PROJECTSUM, EXPENSESUM, ID, '-', "
                "ARTICLETYPEID, HIDENLINENO, FORHELP from memory.MINVENTORYDETAILS where ID = ?"),
            {FHeader.Id, w.Line.DivisionId, l.Id});
        w.StoredId = int(FDb.LastInsertId());
        // A line stored before keeps its lasting id on the new row, while a new line is given one
        // here. The id is also written back to the working row, so a second save from the same
        // working copy recognises the line.
        w.FirstId = StoreDocumentLineFirstId(FDb, InventorySaveTables, w.StoredId, l.FirstId);
        if (l.FirstId != 0)
            FDb.Execute(QStringLiteral("update INVENTORYDETAILS set FIRSTID = ? where ID = ?"),
                        {l.FirstId, w.StoredId});
        FDb.Execute(
            QStringLiteral("update memory.MINVENTORYDETAILS set DIVISIONID = ?, FIRSTID = ? where ID = ?"),
            {w.Line.DivisionId, w.FirstId, l.Id});
        kept.insert(w.FirstId);
        written.push_back(w);
    }
    // The moves: the materials before the produced item, whose value follows them.
    const bool production = FHeader.Type == InventoryType::Production;
    for (size_t k = production ? 1 : 0; k < written.size(); ++k)
        WriteLineStock(written[k]);
    // The order of these steps is fixed. The materials must be costed before the difference can be
    // given to the produced item, and the produced item's receipt must come last so that it enters
    // the stock at its final value. The front line exists, since a production document without an
    // item on its first line was refused.
    RemoveDeletedLines(kept);
    BalanceProduction(written);
    if (production)
        WriteLineStock(written.front());

    // Posting waits until the stock has had its say on the costs, because costing an issue can
    // change line amounts. The splits follow the posting, as they store the id of the entry they
    // belong to.
    const std::map<int, int> entries = Post(written, result);
    WriteSplits(written, entries);
    DeleteDocumentDroppedSplits(
        FDb, TDocumentSplitHeader{SplitModule::Inventory, FHeader.Id, FHeader.Date, FHeader.Number, {}},
        std::vector<int>(kept.begin(), kept.end()));

    // The working copies follow what was stored; rolled back with the unit.
    FDb.Execute(QStringLiteral("update memory.MINVENTORY set ID = ?, DOCNO = ?, BATCHID = ?, BATCHINFO = ?, "
                               "INVENTORYINCOMPLETE = '-'"),
                {FHeader.Id, FHeader.Number, FBatchId, result.BatchInfo});
    // What was just stored becomes the new starting point of the edit. If the user goes on and
    // saves again unchanged, now and then are equal and the net quantity is 0; without this step
    // the same issue would be counted a second time.
    FDb.Execute(
        QStringLiteral("update memory.MINVENTORYDETAILS set INVENTORYID = ?, REALID = FIRSTID, "
                       "vanaartikkel = 'X', Original_quantity = QUANTITY, Original_price = PRICE, "
                       "Original_total = LSUM, INVENTORYINCOMPLETE = '-', OliInventoryIncomplete = '-'"),
        {FHeader.Id});
    result.DocumentId = FHeader.Id;
    result.Number = FHeader.Number;
}

TInventorySaveResult TInventorySaver::Run()
{
    if (FContext.MemoryQueryFailed)
        return Refuse(T(InventorySaveText::MemoryError));
    const auto header = FDb.ExecuteRows(QStringLiteral(
        "select ID, DATE, TYPEID, DOCNO, COMMENT, DIVISIONID from memory.MINVENTORY order by ID"));
    if (header.empty())
        return Refuse(T(InventorySaveText::NoItem));
    const QVariantList& h = header.front();
    FHeader.Id = h[0].toInt();
    FHeader.Date = StoredDay(h[1]);
    FHeader.Type = h[2].toInt();
    FHeader.Number = h[3].toString();
    FHeader.Comment = h[4].toString();
    // A missing department, or any number below 1, is read as 1.
    FHeader.DivisionId = h[5].toInt() > 1 ? h[5].toInt() : 1;
    // These checks read the working copy and a few settings and run before the claims, so a
    // document with a simple mistake is refused without holding up other writers.
    if (auto r = Checks())
        return *r;
    if (auto r = TextChecks())
        return *r;
    // Read after the checks, which may remove blank lines, and before the writing, which changes
    // prices and at its end overwrites the Original_ columns. The net issue of an item is counted
    // from this list.
    FPricing = ReadInventoryPricingLines(FDb);

    TInventorySaveResult result;
    try {
        TTransaction unit(FDb);
        // Remembered now because writing the header gives a new document its id, and the release
        // of the edit lock further down depends on how the save began.
        const bool wasNew = IsNew();
        // The claims in their order: the document's table, the journal, then the counter (taken by
        // TakeDocumentNumber).
        FDb.ClaimWrites(QStringLiteral("INVENTORY"));
        // The delete claims the same two tables in the same order. Keeping to one order prevents
        // two workstations from each holding what the other is waiting for.
        FDb.ClaimWrites(QStringLiteral("BATCHES"));
        if (!IsNew()) {
            // Asked after the claim, so the answer cannot change before the document is written.
            // Asked earlier, another workstation could delete the document or take over its lock
            // in between.
            const TDocumentHold hold = DocumentStillHeld(FDb, InventorySaveTables, FHeader.Id, FContext.User);
            if (hold == TDocumentHold::Deleted)
                return Refuse(T(InventorySaveText::Deleted));
            if (hold == TDocumentHold::LockLost)
                return Refuse(T(InventorySaveText::LockLost));
        }
        if (const QString refusal = ReadStored(); !refusal.isEmpty())
            return Refuse(refusal);
        if (IsNew()) {
            // Every new document moves its counter; a number left as proposed is the counter's own.
            const TDocumentNumber taken =
                TakeDocumentNumber(FDb, InventorySaveSeries(FHeader.Type), FHeader.DivisionId);
            // If 17 was proposed and left alone while another document took it, the counter now
            // gives 18 and the document is saved as 18. If the user typed A-5, that number stays,
            // although the counter has still moved on.
            if (!FContext.ProposedNumber.trimmed().isEmpty() &&
                FHeader.Number.trimmed() == FContext.ProposedNumber.trimmed())
                FHeader.Number = taken.Text;
        }
        Write(result);
        // The edit lock goes with the save it guarded, so a save never leaves it behind.
        if (!wasNew)
            FDb.Execute(QStringLiteral("delete from INUSE where TUNNUS = ? and ARVE_ID = ? and USER_ID = ?"),
                        {QLatin1String(LockKind::Inventory), FHeader.Id, FContext.User});
        unit.Commit();
    } catch (const ENumberSeriesRefused& e) {
        // This kind of exception is caught first because its message still has to be translated.
        // Other messages are passed on as they are.
        return Refuse(FContext.Translate ? FContext.Translate(e.Message()) : e.Message());
    } catch (const Exception& e) {
        return Refuse(e.Message());
    }
    result.Saved = true;
    result.SaveRefused = false;
    return result;
}

} // namespace

TInventorySaveResult SaveInventory(TDatabase& db, const TInventorySaveContext& context)
{
    try {
        return TInventorySaver(db, context).Run();
    } catch (const Exception& e) {
        // A check that could not read the working copy: nothing was stored.
        TInventorySaveResult r;
        r.Messages << e.Message();
        r.SaveRefused = true;
        r.CloseAllowed = false;
        return r;
    }
}

// ---- Delete ----

namespace {

TInventoryDeleteResult InventoryDeleteAnswer(TInventoryDeleteOutcome outcome, const QString& message)
{
    return {outcome, message};
}

// The checks another workstation can defeat: the document still stored, no live edit lock of
// another user (an abandoned one is removed).
std::optional<TInventoryDeleteResult> InventoryDeleteChecks(TDatabase& db,
                                                            const TInventoryDeleteRequest& request)
{
    const auto T = [&](const char* text) { return InventorySaveTr(request.Translate, text); };
    // The order of the checks matters: the lock of a document that is no longer stored is not
    // worth asking about, and the header row read further down is relied on to exist.
    if (!DocumentStored(db, InventorySaveTables, request.Id))
        return InventoryDeleteAnswer(TInventoryDeleteOutcome::Gone,
                                     T(DocumentDeleteText::Document) + QLatin1Char(' ') + request.Number +
                                         QLatin1Char(' ') + T(DocumentDeleteText::DeletedByOther));
    TEditLocks locks(&db);
    // The lock's age is judged by the request's clock, so the caller decides what time it is.
    locks.Clock = request.Clock;
    QString holder;
    if (!locks.CheckBeforeDelete(QLatin1String(LockKind::Inventory), request.Id, &holder))
        return InventoryDeleteAnswer(TInventoryDeleteOutcome::Refused,
                                     T(DocumentDeleteText::LockedBefore) + holder +
                                         T(DocumentDeleteText::LockedAfter));
    // What the stock gets back is counted from the stored lines, their moves and their items' running
    // figures: one that is no number or past the limit is refused, naming it, before anything goes.
    const auto header =
        db.ExecuteRows(QStringLiteral("select TYPEID, DOCNO from INVENTORY where ID = ?"), {request.Id});
    const QString document = StoredDocumentCaption(InventoryDocumentKind(header.front()[0].toInt()),
                                                   header.front()[1].toString(), request.Translate);
    int line = 0;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select QUANTITY, PRICE, LSUM, FIRSTID, ARTICLEID from INVENTORYDETAILS where "
                            "INVENTORYID = ? order by CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, "
                            "HIDENLINENO, ID"),
             {request.Id})) {
        // Lines are counted in their shown order instead of by their stored position, which may be
        // missing. The first refusal found is kept and the tests after it are skipped, so the
        // message names the first bad figure of the line.
        ++line;
        QString refusal;
        for (const auto& [column, field] :
             {std::pair(0, "Quantity"), std::pair(1, "Price"), std::pair(2, "Amount")})
            if (refusal.isEmpty())
                refusal = StoredFigureRefusal(document, line, field, r[column], request.Translate);
        for (const auto& [table, code] : {std::pair("ARTICLES_IN", StockDocument::Receipt),
                                          std::pair("ARTICLES_OUT", StockDocument::Issue)})
            if (refusal.isEmpty())
                refusal = StoredMoveFiguresRefusal(db, table, QLatin1String(code), request.Id, r[3].toInt(),
                                                   document, line, request.Translate);
        if (refusal.isEmpty() && !IsNoArticle(r[4].toInt()))
            refusal = StoredItemFiguresRefusal(db, r[4].toInt(), request.Translate);
        if (!refusal.isEmpty())
            return InventoryDeleteAnswer(TInventoryDeleteOutcome::Refused, refusal);
    }
    return std::nullopt;
}

} // namespace

TInventoryDeleteResult DeleteInventory(TDatabase& db, const TInventoryDeleteRequest& request,
                                       const std::function<bool()>& confirm)
{
    // A right of - forbids the delete; any other value, an empty one included, lets it go on to
    // the checks.
    if (request.DeleteRight.trimmed() == QLatin1String("-"))
        return InventoryDeleteAnswer(
            TInventoryDeleteOutcome::Refused,
            TranslatedText(QLatin1String(DocumentDeleteText::NoRight), QStringLiteral("Data")));
    {
        // Nothing changes before the question: the removal of an abandoned lock is rolled back here.
        TTransaction look(db);
        // The look ends with its transaction before the user is asked, so no claim is held while
        // the question stands on the screen.
        db.ClaimWrites(QStringLiteral("INVENTORY"));
        if (auto refusal = InventoryDeleteChecks(db, request))
            return *refusal;
    }
    // Without a question to ask, the delete counts as declined and not as agreed to.
    if (!confirm || !confirm())
        return InventoryDeleteAnswer(TInventoryDeleteOutcome::Declined, QString());

    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("INVENTORY"));
    db.ClaimWrites(QStringLiteral("BATCHES"));
    // The same checks again, now under the claims the delete keeps to its end: while the question
    // was open another user may have begun an edit or deleted the document.
    if (auto refusal = InventoryDeleteChecks(db, request))
        return *refusal;
    const int id = request.Id;
    const QVariant batch =
        db.ExecuteScalar(QStringLiteral("select BATCHID from INVENTORY where ID = ?"), {id});
    // The batch is removed only if it is one of module L, so a BATCHID that points to a batch of
    // another module leaves that batch alone. The entries go before the batch they hang on.
    if (batch.toInt() > 0 &&
        db.ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where ID = ? and MODULEID = 'L'"),
                         {batch})
                .toInt() > 0) {
        db.Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {batch});
        db.Execute(QStringLiteral("delete from BATCHES where ID = ?"), {batch});
    }
    RemoveDocumentSplits(db, InventorySaveTables, SplitModule::Inventory, id);
    // The stored lines are the source for what the stock gets back, so they are read here and
    // deleted only after the moves are undone. The left join keeps a line whose item no longer
    // exists.
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select d.ARTICLEID, d.QUANTITY, d.PRICE, d.LSUM, d.INVENTORYINCOMPLETE, d.FIRSTID, "
                 "a.METHODID from INVENTORYDETAILS d left join ARTICLES a on a.ID = d.ARTICLEID where "
                 "d.INVENTORYID = ? order by d.ID"),
             {id})) {
        const int article = r[0].toInt();
        const bool average = r[6].toInt() == ArticleMethod::Average;
        for (const bool receipt : {true, false}) {
            const QString table = QLatin1String(receipt ? "ARTICLES_IN" : "ARTICLES_OUT");
            const QString code = QLatin1String(receipt ? StockDocument::Receipt : StockDocument::Issue);
            // A move is found by item, document and the line's lasting id, the same key the save
            // writes it under. Lines without a move in a table, such as services, are passed over.
            const QVariantList key{article, code, id, r[5]};
            if (db.ExecuteScalar(
                      QStringLiteral("select COUNT(*) from %1 where ARTICLEID = ? and DOCUMENTTYPE = ? "
                                     "and DOCUMENTID = ? and LINEID = ?")
                          .arg(table),
                      key)
                    .toInt() == 0)
                continue;
            if (average) {
                // An issue that was still incomplete gives back quantity 0, because that is what
                // the save counts for such a line. A settled issue of 5 gives back 5, and a
                // receipt of 5 is taken out in full either way.
                const bool incomplete = r[4].toString() == QLatin1String("X");
                RemoveStockMoves(db, article, id, code, receipt, 0, 0, 0, r[3].toDouble(), r[2].toDouble(),
                                 !receipt && incomplete ? 0 : r[1].toDouble(), r[5].toInt(), true);
            } else {
                DeleteStockMoveRows(db, article, id, code, r[5].toInt());
            }
        }
    }
    db.Execute(QStringLiteral("delete from INVENTORYDETAILS where INVENTORYID = ?"), {id});
    db.Execute(QStringLiteral("delete from INVENTORY where ID = ?"), {id});
    // Moves, splits, entries, lines and header disappear together at this point; a failure before
    // it leaves the document as it was, and the exception goes on to the caller.
    unit.Commit();
    return InventoryDeleteAnswer(TInventoryDeleteOutcome::Deleted, QString());
}
