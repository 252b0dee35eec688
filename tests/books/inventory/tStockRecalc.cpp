// The stock re-calculation: the replay on plain values, and the whole run on both engines (moves
// rebuilt, documents checked, issues re-costed and written back, an abort, a failed write or a killed
// program leaving the books as they were).

#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uStockMoves.h"
#include "app/uSettings.h"
#include "documents/purchases/uBillDelete.h"
#include "documents/purchases/uBillSave.h"
#include "documents/purchases/uBillWorking.h"
#include "documents/sales/uInvoiceDelete.h"
#include "documents/sales/uInvoiceSave.h"
#include "documents/sales/uInvoiceWorking.h"
#include "documents/uDocumentSave.h"
#include "inventory/uInventoryDocument.h"
#include "inventory/uInventorySave.h"
#include "inventory/uStockCheck.h"
#include "inventory/uStockRecalc.h"
#include "inventory/uStockTables.h"
#include "ledger/uImportBulk.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <limits>
#include <map>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace stock_recalc_test {

TDateTime Day(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// A memo's unit cost as the company's number format writes it.
QString Cost(double value)
{
    return FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), value);
}

// ---- The replay on plain values ----

// Records what the replay gives each line.
struct TFakeSink : TRecalcSink {
    struct Cost {
        double Price = 0, Cost = 0, Margin = 0;
    };
    std::map<int, Cost> Lines; // by line id
    std::map<int, double> Profits;
    std::vector<std::pair<int, double>> Consumed;         // entry id, credit
    std::vector<std::tuple<int, double, double>> Outputs; // entry id, value, unit cost
    QStringList Warnings;
    QStringList Traced;

    void InvoiceLine(const TRecalcDocument&, const TRecalcLine& l, const TRecalcItem& item, double cost,
                     double margin) override
    {
        Lines[l.Id] = {item.Price, cost, margin};
    }
    void InvoiceEnd(const TRecalcDocument& doc, double profit) override { Profits[doc.Id] = profit; }
    void OutLine(const TRecalcDocument&, const TRecalcLine& l, const TRecalcItem& item, double cost) override
    {
        Lines[l.Id] = {item.Price, cost, 0};
    }
    void OutEnd(const TRecalcDocument&, const std::vector<TRecalcItem*>&) override {}
    void ProductionMaterial(const TRecalcDocument&, const TRecalcLine& l, const TRecalcItem& item,
                            double cost) override
    {
        Lines[l.Id] = {item.Price, cost, 0};
    }
    void ProductionConsumed(const TRecalcDocument&, const TRecalcGroup& g, const TRecalcEntry* entry,
                            const TRecalcItem*) override
    {
        Consumed.emplace_back(entry ? entry->Id : 0, std::fabs(StockR2(g.Sum)));
    }
    void ProductionOutput(const TRecalcDocument&, const TRecalcGroup&, const TRecalcEntry* entry,
                          const TRecalcItem&, double value, double unitCost) override
    {
        Outputs.emplace_back(entry ? entry->Id : 0, value, unitCost);
    }
    void Trace(const char* kind, const TRecalcItem& item, TDateTime, double quantity, double amount) override
    {
        Traced << QStringLiteral("%1 %2 %3 %4 %5 %6")
                      .arg(QLatin1String(kind))
                      .arg(item.Id)
                      .arg(quantity)
                      .arg(amount)
                      .arg(item.Quantity)
                      .arg(item.Value);
    }
    void Warning(const QString& line) override { Warnings << line; }
    bool TakesWarnings() const override { return !Quiet; }
    bool Quiet = false; // takes no warnings, as a run that logs nothing
};

TRecalcItem Stocked(int id, double quantity, double value, double lastPrice = 0)
{
    TRecalcItem item;
    item.Id = id;
    item.Code = QStringLiteral("I%1").arg(id);
    item.Unit = QStringLiteral("pcs");
    item.Quantity = quantity;
    item.Value = value;
    item.Price = quantity != 0 ? value / quantity : 0;
    item.LastPurchasePrice = lastPrice;
    return item;
}

TRecalcLine Line(int id, int article, double quantity, double price = 0, double sum = 0)
{
    TRecalcLine l;
    l.Id = id;
    l.FirstId = id;
    l.ArticleId = article;
    l.ArticleType = ArticleType::Inventory;
    l.Quantity = quantity;
    l.Price = price;
    l.Sum = sum;
    l.AccountId = 50;
    l.StockAccountId = 60;
    return l;
}

TRecalcDocument Doc(int kind, int id, TDateTime date, std::vector<TRecalcLine> lines)
{
    TRecalcDocument d;
    d.Kind = kind;
    d.Id = id;
    d.Date = date;
    d.BatchInfo = QStringLiteral("IT-%1").arg(id);
    d.Lines = std::move(lines);
    return d;
}

TRecalcOptions PlainOptions(TDateTime start = Day(2014, 1, 1))
{
    TRecalcOptions o;
    o.Start = start;
    o.Estonian = true;
    o.EuroDate = Day(2011, 1, 1);
    return o;
}

// Each case: the items' opening state, the documents in replay order, then each line's unit cost and
// cost, and the items' state after.
TEST(StockReplay, IssuesAreCostedAtTheRunningAverageOrTheLastPurchasePrice)
{
    const TDateTime day = Day(2014, 2, 3);
    struct Case {
        const char* Name;
        std::vector<TRecalcItem> Items;
        std::vector<TRecalcDocument> Docs;
        std::map<int, std::pair<double, double>> Costs;     // line: unit cost, cost
        std::vector<std::tuple<int, double, double>> After; // item: quantity, value
        QString WarningEnd = {};
    } cases[] = {
        {"4 of 10 @ 100.00",
         {Stocked(1, 10, 100, 9)},
         {Doc(RecalcKind::Invoice, 1, day, {Line(11, 1, 4, 0, 80)})},
         {{11, {10, 40}}},
         {{1, 6, 60}}},
        {"12 against 10: the last purchase price, no receipt replayed",
         {Stocked(1, 10, 100, 9)},
         {Doc(RecalcKind::Invoice, 1, day, {Line(11, 1, 12, 0, 200)})},
         {{11, {9, 108}}},
         {{1, -2, -8}},
         QStringLiteral(" is last purchase price on item details")},
        {"the stock exactly taken",
         {Stocked(1, 10, 100, 9)},
         {Doc(RecalcKind::Invoice, 1, day, {Line(11, 1, 10, 0, 200)})},
         {{11, {10, 100}}},
         {{1, 0, 0}}},
        {"a return grows the stock at the current unit cost",
         {Stocked(1, 10, 100, 9)},
         {Doc(RecalcKind::Invoice, 1, day, {Line(11, 1, -3, 0, -60)})},
         {{11, {10, -30}}},
         {{1, 13, 130}}},
        {"a return of more than the stock at the last purchase price",
         {Stocked(1, 2, 20, 9)},
         {Doc(RecalcKind::Invoice, 1, day, {Line(11, 1, -3, 0, -60)})},
         {{11, {9, -27}}},
         {{1, 5, 47}},
         QStringLiteral(" is last purchase price on item details")},
        {"two lines over the stock together, each fitting alone",
         {Stocked(1, 10, 100, 9)},
         {Doc(RecalcKind::Invoice, 1, day, {Line(11, 1, 6), Line(12, 1, 6)})},
         {{11, {9, 54}}, {12, {9, 54}}},
         {{1, -2, -8}}},
        {"after a receipt the last incoming price",
         {Stocked(1, 0, 0, 9)},
         {Doc(RecalcKind::In, 1, day, {Line(11, 1, 2, 7, 14)}),
          Doc(RecalcKind::Invoice, 2, day, {Line(21, 1, 3, 0, 50)})},
         {{21, {7, 21}}},
         {{1, -1, -7}},
         QStringLiteral(" is a price of last incoming transaction")},
        {"an Out fallback to nothing keeps what the subtraction gives, as its moves do",
         {Stocked(1, 5, -3, 7)},
         {Doc(RecalcKind::Out, 2, day, {Line(21, 1, 5)})},
         {{21, {7, 35}}},
         {{1, 0, -38}}},
        {"a fallback that takes the last units takes the value left",
         {Stocked(1, 10, 100, 9)},
         {Doc(RecalcKind::Out, 2, day, {Line(21, 1, 10), Line(22, 1, 2)})},
         {{21, {10, 100}}, {22, {9, 18}}},
         {{1, -2, -18}}},
        {"an invoice fallback to nothing keeps what the subtraction gives",
         {Stocked(1, 5, -3, 7)},
         {Doc(RecalcKind::Invoice, 2, day, {Line(21, 1, 5)})},
         {{21, {7, 35}}},
         {{1, 0, -38}}},
        {"a material is costed at the average when its own line fits",
         {Stocked(1, 10, 100, 9), Stocked(2, 0, 0, 0)},
         {Doc(RecalcKind::Production, 1, day, {Line(11, 2, 1, 0, 60), Line(12, 1, -6), Line(13, 1, -6)})},
         {{12, {10, 60}}, {13, {9, 54}}},
         {{1, -2, -14}, {2, 1, 60}}},
        {"a third of 3.35",
         {Stocked(1, 3, 3.35, 9)},
         {Doc(RecalcKind::Invoice, 1, day, {Line(11, 1, 1, 0, 5)})},
         {{11, {3.35 / 3, 1.12}}},
         {{1, 2, 2.23}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TRecalcDocument> quietDocs = c.Docs; // the replay re-costs the lines it is given
        TFakeSink sink;
        TStockReplay replay(PlainOptions(), sink);
        replay.SetItems(c.Items);
        for (TRecalcDocument& d : c.Docs)
            replay.Replay(d);
        for (const auto& [line, expected] : c.Costs) {
            ASSERT_TRUE(sink.Lines.count(line)) << line;
            EXPECT_DOUBLE_EQ(sink.Lines[line].Price, expected.first) << line;
            EXPECT_DOUBLE_EQ(sink.Lines[line].Cost, expected.second) << line;
        }
        for (const auto& [id, quantity, value] : c.After) {
            EXPECT_DOUBLE_EQ(StockR3(replay.Item(id)->Quantity), quantity) << id;
            EXPECT_DOUBLE_EQ(StockR2(replay.Item(id)->Value), value) << id;
        }
        if (!c.WarningEnd.isEmpty()) {
            ASSERT_EQ(sink.Warnings.size(), 3) << sink.Warnings.join(u'|').toStdString();
            EXPECT_TRUE(sink.Warnings[2].endsWith(c.WarningEnd)) << sink.Warnings[2].toStdString();
        }
        // Where no warning is taken none is made, and every cost and item is the same.
        TFakeSink quiet;
        quiet.Quiet = true;
        TStockReplay quietReplay(PlainOptions(), quiet);
        quietReplay.SetItems(c.Items);
        for (TRecalcDocument& d : quietDocs)
            quietReplay.Replay(d);
        EXPECT_TRUE(quiet.Warnings.isEmpty());
        EXPECT_EQ(quiet.Traced, sink.Traced);
        for (const auto& [line, cost] : sink.Lines) {
            EXPECT_EQ(quiet.Lines[line].Price, cost.Price) << line;
            EXPECT_EQ(quiet.Lines[line].Cost, cost.Cost) << line;
        }
    }
}

// The warning line: label, batch, tab, date, tab, code, tab, price, ending; the two header lines come
// once a run, and the production output's negative price has none.
TEST(StockReplay, WarningsAndTheirHeader)
{
    TFakeSink sink;
    TStockReplay replay(PlainOptions(), sink);
    replay.SetItems({Stocked(1, 0, 0, 2.5)});
    TRecalcDocument invoice = Doc(RecalcKind::Invoice, 7, Day(2014, 3, 4), {Line(1, 1, 1), Line(2, 1, 1)});
    replay.Replay(invoice);
    TRecalcDocument bill = Doc(RecalcKind::Bill, 8, Day(2014, 3, 5), {Line(3, 1, 1, -4, -4)});
    replay.Replay(bill);
    const QChar tab(9);
    ASSERT_EQ(sink.Warnings.size(), 5);
    EXPECT_EQ(sink.Warnings[0], QLatin1String(StockRecalcText::WarningHeader1));
    EXPECT_EQ(sink.Warnings[1], QLatin1String(StockRecalcText::WarningHeader2));
    EXPECT_EQ(sink.Warnings[2], QStringLiteral("Invoice IT-7") + tab + DateToStr(Day(2014, 3, 4)) + tab +
                                    QStringLiteral("I1") + tab + FloatToStr(2.5) +
                                    QStringLiteral(" is last purchase price on item details"));
    EXPECT_EQ(sink.Warnings[3], sink.Warnings[2]);
    EXPECT_EQ(sink.Warnings[4], QStringLiteral("Bill IT-8") + tab + DateToStr(Day(2014, 3, 5)) + tab +
                                    QStringLiteral("I1") + tab + FloatToStr(-4) +
                                    QStringLiteral("  has a negative price"));
}

// Production: the materials' group credited with their new costs, the output valued at its stored sum
// plus the batch's credits less its debits; entries found by their lines, not by their position; a
// later output group keeps its stored sum; a zero output quantity keeps the last purchase price.
TEST(StockReplay, ProductionOutputFollowsItsMaterials)
{
    const TDateTime day = Day(2014, 5, 6);
    TFakeSink sink;
    TStockReplay replay(PlainOptions(), sink);
    replay.SetItems({Stocked(1, 10, 20, 2), Stocked(2, 10, 40, 4), Stocked(3, 0, 0, 7), Stocked(4, 0, 0, 5)});
    TRecalcLine out = Line(31, 3, 1, 6, 6);
    TRecalcLine second = Line(34, 4, 2, 3, 6);
    second.AccountId = 51; // its own group, after the first
    TRecalcLine a = Line(32, 1, -2, 1.5, -3);
    TRecalcLine b = Line(33, 2, -1, 3, -3);
    TRecalcDocument doc = Doc(RecalcKind::Production, 9, day, {out, a, b, second});
    // The batch as posted, in an order unlike the groups': the materials' entry first.
    doc.Entries = {{102, 32, 0, 6}, {101, 31, 6, 0}, {103, 34, 6, 0}};
    replay.Replay(doc);
    ASSERT_EQ(sink.Consumed.size(), 1u);
    EXPECT_EQ(sink.Consumed[0], std::make_pair(102, 8.0));
    ASSERT_EQ(sink.Outputs.size(), 1u);
    // 6 + (8 - 12): the batch's credits less its debits after the materials.
    EXPECT_EQ(std::get<0>(sink.Outputs[0]), 101);
    EXPECT_DOUBLE_EQ(std::get<1>(sink.Outputs[0]), 2);
    EXPECT_DOUBLE_EQ(std::get<2>(sink.Outputs[0]), 2);
    EXPECT_DOUBLE_EQ(replay.Item(3)->Value, 2);
    EXPECT_DOUBLE_EQ(replay.Item(4)->Value, 6);
    EXPECT_DOUBLE_EQ(replay.Item(4)->LastPurchasePrice, 3);

    // A zero output quantity: no unit cost, the last purchase price stays.
    TFakeSink zeroSink;
    TStockReplay zero(PlainOptions(), zeroSink);
    zero.SetItems({Stocked(1, 10, 20, 2), Stocked(3, 0, 0, 7)});
    TRecalcDocument z = Doc(RecalcKind::Production, 9, day, {Line(31, 3, 0, 0, 4), Line(32, 1, -2, 2, -4)});
    z.Entries = {{101, 31, 4, 0}, {102, 32, 0, 4}};
    zero.Replay(z);
    ASSERT_EQ(zeroSink.Outputs.size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<2>(zeroSink.Outputs[0]), 0);
    EXPECT_DOUBLE_EQ(zero.Item(3)->LastPurchasePrice, 7);

    // A batch without the group's entry: nothing to credit, and the sink is told.
    TFakeSink missingSink;
    TStockReplay missing(PlainOptions(), missingSink);
    missing.SetItems({Stocked(1, 10, 20, 2), Stocked(3, 0, 0, 7)});
    TRecalcDocument m = Doc(RecalcKind::Production, 9, day, {Line(31, 3, 1, 4, 4), Line(32, 1, -2, 2, -4)});
    m.Entries = {{101, 31, 4, 0}};
    missing.Replay(m);
    ASSERT_EQ(missingSink.Consumed.size(), 1u);
    EXPECT_EQ(missingSink.Consumed[0].first, 0);
}

// Estonia: a run from before the euro turns each item's value and price into euros once, at its first
// line on or after the euro date; a kroon last purchase price becomes euros when a fallback needs it.
TEST(StockReplay, EstoniaAcrossTheEuro)
{
    struct Case {
        const char* Name;
        TDateTime Start;
        bool Estonian;
        double Cost, Value;
    } cases[] = {
        {"from 2010-12-01: converted at the first line of 2011", Day(2010, 12, 1), true, 40, 960},
        {"from 2011-03-01: already euros", Day(2011, 3, 1), true, 625.86, 15020.74},
        {"another country: never converted", Day(2010, 12, 1), false, 625.86, 15020.74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeSink sink;
        TRecalcOptions o = PlainOptions(c.Start);
        o.Estonian = c.Estonian;
        TStockReplay replay(o, sink);
        replay.SetItems({Stocked(1, 100, 15646.6, 0)});
        TRecalcDocument d = Doc(RecalcKind::Invoice, 1, Day(2011, 1, 3), {Line(11, 1, 4)});
        replay.Replay(d);
        EXPECT_DOUBLE_EQ(sink.Lines[11].Cost, c.Cost);
        EXPECT_DOUBLE_EQ(StockR2(replay.Item(1)->Value), c.Value);
        TRecalcDocument again = Doc(RecalcKind::Invoice, 2, Day(2011, 1, 4), {Line(12, 1, 1)});
        replay.Replay(again);
        if (c.Cost == 40) {
            EXPECT_DOUBLE_EQ(sink.Lines[12].Price, 10) << "converted once";
        }
    }

    // A kroon purchase price of 2010-12-10 taken by a fallback of 2011-01-05 is turned; a bill of
    // 2011-01-07 keeps its own euro price.
    TFakeSink sink;
    TRecalcOptions o = PlainOptions(Day(2010, 12, 1));
    o.Convert = [](int, TDateTime, double, double amount) { return amount; };
    TStockReplay replay(o, sink);
    replay.SetItems({Stocked(1, 0, 0, 0)});
    TRecalcDocument bill = Doc(RecalcKind::Bill, 1, Day(2010, 12, 10), {Line(11, 1, 1, 156.466, 156.466)});
    replay.Replay(bill);
    TRecalcDocument sale = Doc(RecalcKind::Invoice, 2, Day(2011, 1, 5), {Line(21, 1, 3)});
    replay.Replay(sale);
    EXPECT_DOUBLE_EQ(sink.Lines[21].Price, 10);
    TRecalcDocument euroBill = Doc(RecalcKind::Bill, 3, Day(2011, 1, 7), {Line(31, 1, 1, 12, 12)});
    replay.Replay(euroBill);
    EXPECT_DOUBLE_EQ(replay.Item(1)->LastPurchasePrice, 12);
}

TEST(StockReplay, SharesAlwaysAddUpToTheCost)
{
    struct {
        std::vector<double> Percents;
        double Cost;
        std::vector<double> Shares;
    } cases[] = {
        {{33.33, 33.33, 33.34}, 100, {33.33, 33.33, 33.34}},
        {{100}, 41.17, {41.17}},
        {{50, 30}, 10, {5, 5}},
        {{33.33, 33.33, 33.33}, 0.05, {0.02, 0.02, 0.01}},
        {{}, 10, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpreadStockCost(c.Percents, c.Cost), c.Shares);
    EXPECT_EQ(
        StockRecalcMemo(QStringLiteral("Widget 'A'  "), QStringLiteral("2.5"), QStringLiteral("pcs"), 1234.5),
        QStringLiteral("Widget 'A'   2.5 pcs*  ") +
            FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), 1234.5));
}

// ---- On both engines ----

class StockRecalcTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        localization.LoadSettings(programFolder.path());
        stock = Account(QStringLiteral("IS1"));
        cost = Account(QStringLiteral("IC1"));
        sales = Account(QStringLiteral("IR1"));
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        context.User = QStringLiteral("anna");
        context.BaseCurrencyId = eur;
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Account(const QString& code)
    {
        return Insert(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) values (?, ?, 3, 0)"),
            {code, code});
    }
    int Article(const QString& code, double lastPrice = 0, TDateTime balanceDate = 0, double balanceQ = 0,
                double balanceS = 0)
    {
        return Insert(
            QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, COSTACCOUNTID, "
                           "LOSSACCOUNTID, PROFITACCOUNTID, ACTIVEIN, STOCKQUANTITY, STOCKPRICE, STOCKTOTAL, "
                           "LASTPURCHASEPRICE, BALANCEDATE, BALANCEQUANTITY, BALANCESUM) values (?, ?, "
                           "'pcs', 1, 2, ?, ?, ?, 2, 0, 0, 0, ?, ?, ?, ?)"),
            {code, code + QStringLiteral(" name"), cost, stock, sales, lastPrice,
             balanceDate > 0 ? QVariant(DateToIsoText(balanceDate)) : QVariant(), balanceQ, balanceS});
    }
    struct L {
        int Article;
        double Quantity;
        double Price;
    };
    // An inventory document saved as the editor saves it.
    int Inventory(int type, TDateTime date, const std::vector<L>& lines)
    {
        const TInventorySaveResult r = SaveNew(type, date, lines);
        EXPECT_TRUE(r.Saved) << r.Messages.join(u'|').toStdString();
        return r.DocumentId;
    }
    TInventorySaveResult SaveNew(int type, TDateTime date, const std::vector<L>& lines)
    {
        int id = NewInventoryWorkingDocument(Db(), type, date, QStringLiteral("N1"));
        for (size_t k = 0; k < lines.size(); ++k) {
            if (k > 0)
                id = AppendInventoryWorkingLine(Db(), int(k) + 1);
            Db().Execute(QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = ? where ID = ?"),
                         {lines[k].Quantity, id});
            EXPECT_TRUE(ApplyInventoryArticle(Db(), id, lines[k].Article).Refusal.isEmpty());
            Db().Execute(
                QStringLiteral("update memory.MINVENTORYDETAILS set PRICE = ?, LSUM = ? where ID = ?"),
                {lines[k].Price, InventoryLineAmount(lines[k].Quantity, lines[k].Price), id});
        }
        return SaveInventory(Db(), context);
    }
    int Batch(TDateTime date)
    {
        return Insert(
            QStringLiteral("insert into BATCHES (NR, DATE, MODULEID, ISDELETED) values (?, ?, 'M', 0)"),
            {++batchNr, DateToIsoText(date)});
    }
    int Entry(int batch, int account, double debit, double credit, const QVariant& invoiceLine)
    {
        return Insert(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                           "CURRENCYRATE, DEBIT, CREDIT, DEBITCURRENCY, CREDITCURRENCY, INVOICE_INVENTORY) "
                           "values (?, ?, ?, 1, ?, 1, ?, ?, ?, ?, ?)"),
            {batch, ++entryNr, account, eur, debit, credit, debit, credit, invoiceLine});
    }
    // A sales invoice with its stock lines (item, quantity, sales sum, stored cost) and the stock
    // entries a posting gives them: the stock account credited, the cost account debited.
    struct S {
        int Article;
        double Quantity;
        double Sales;
        double StoredCost;
    };
    int Invoice(TDateTime date, const std::vector<S>& lines, bool posted = true)
    {
        const int batch = posted ? Batch(date) : 0;
        const int id =
            Insert(QStringLiteral("insert into INVOICES (DOCDATE, TRANSDATE, BATCHID, BATCHINFO, BILLNR, "
                                  "CURRENCYRATE, TOTALSUM) values (?, ?, ?, ?, ?, 1, 0)"),
                   {DateToIsoText(date), DateToIsoText(date), batch, QStringLiteral("MA-%1").arg(batch),
                    QStringLiteral("A%1").arg(++invoiceNr)});
        for (const S& s : lines) {
            const int line = Insert(
                QStringLiteral(
                    "insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                    "ARTICLETYPEID, ITEMSTOCKPRICE, ITEMSTOCKSUM, DESCRIPTION) values (?, ?, ?, ?, ?, 1, "
                    "?, ?, 'Sold')"),
                {id, s.Article, s.Quantity, s.Sales / s.Quantity, s.Sales, s.StoredCost / s.Quantity,
                 s.StoredCost});
            int entry = 0;
            if (posted) {
                entry = Entry(batch, stock, 0, s.StoredCost, line);
                Entry(batch, cost, s.StoredCost, 0, line);
            }
            Db().Execute(QStringLiteral("update INVOICEDETAILS set FIRSTID = ID, ENTRYID = ? where ID = ?"),
                         {entry, line});
        }
        return id;
    }
    int Bill(TDateTime date, const std::vector<L>& lines, double rate = 1)
    {
        const int id = Insert(QStringLiteral("insert into BILLS (DOCDATE, TRANSDATE, BATCHID, BATCHINFO, "
                                             "CURRENCYRATE, TOTALSUM) values (?, ?, 0, 'OA-1', ?, 0)"),
                              {DateToIsoText(date), DateToIsoText(date), rate});
        for (const L& l : lines)
            Db().Execute(QStringLiteral("insert into BILLDETAILS (BILLID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                                        "ARTICLETYPEID) values (?, ?, ?, ?, ?, 1)"),
                         {id, l.Article, l.Quantity, l.Price, RoundMoney(l.Quantity * l.Price)});
        Db().Execute(QStringLiteral("update BILLDETAILS set FIRSTID = ID where BILLID = ?"), {id});
        return id;
    }
    int FirstLine(const char* table, const char* docColumn, int doc, int article)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select ID from %1 where %2 = ? and ARTICLEID = ? order by ID")
                               .arg(QLatin1String(table), QLatin1String(docColumn)),
                           {doc, article})
            .toInt();
    }

    TRecalcOptions Options(TDateTime start = Day(2014, 1, 1))
    {
        TRecalcOptions o;
        o.Start = start;
        o.Estonian = true;
        o.EuroDate = localization.EuroDate;
        o.Convert = [this](int kind, TDateTime date, double rate, double amount) {
            return localization.ConvertCurrency(kind, date, rate, amount);
        };
        return o;
    }
    TStockRecalcResult Run(TDateTime start = Day(2014, 1, 1), TStockRunHooks hooks = {})
    {
        hooks.LogLine = [this](const QString& line) { log << line; };
        return RunStockRecalc(Db(), Options(start), hooks);
    }
    QStringList Books(bool withMoves = true)
    {
        QStringList all;
        for (const char* sql :
             {"select * from INVENTORYDETAILS order by ID", "select * from INVOICEDETAILS order by ID",
              "select ID, SALESPROFIT from INVOICES order by ID",
              "select ARTICLEID, DOCUMENTTYPE, DOCUMENTID, LINEID, QUANTITY, PRICE, LSUM from ARTICLES_IN "
              "order by "
              "DOCUMENTTYPE, DOCUMENTID, LINEID",
              "select ARTICLEID, DOCUMENTTYPE, DOCUMENTID, LINEID, QUANTITY, PRICE, LSUM from ARTICLES_OUT "
              "order by "
              "DOCUMENTTYPE, DOCUMENTID, LINEID",
              "select ID, STOCKQUANTITY, STOCKTOTAL, STOCKPRICE, LASTPURCHASEPRICE from ARTICLES order by ID",
              "select * from ENTRIES order by ID", "select * from SPROJECTS order by ID",
              "select * from SEXPENSES order by ID", "select * from BILLDETAILS order by ID",
              "select ID, TOTALSUM, CURRENCYRATE from BILLS order by ID",
              "select ID, TOTALSUM, PAID from PAID order by ID"})
            if (withMoves || !QLatin1String(sql).contains(QLatin1String("ARTICLES_")))
                all << RowsAsText(Db(), QLatin1String(sql));
        return all;
    }
    QStringList Item(int id)
    {
        return RowsAsText(
            Db(),
            QStringLiteral("select STOCKQUANTITY, STOCKTOTAL, STOCKPRICE, LASTPURCHASEPRICE from "
                           "ARTICLES where ID = ?"),
            {id});
    }
    void ExpectEveryBatchBalances()
    {
        for (const QVariantList& r : Db().ExecuteRows(QStringLiteral(
                 "select BATCHID, SUM(DEBIT), SUM(CREDIT) from ENTRIES group by BATCHID order by BATCHID")))
            EXPECT_EQ(MoneyCents(r[1].toDouble()), MoneyCents(r[2].toDouble())) << "batch " << r[0].toInt();
    }

    // The company of the cases: every item of its own.
    struct TCases {
        int A = 0, B = 0, C = 0, E = 0, F = 0, P = 0, G = 0, H = 0;
        int InvoiceA = 0, InvoiceB = 0, InvoiceC = 0, InvoiceH = 0, OutG = 0, ProductionP = 0;
    };
    TCases Cases(bool withProductionAndShortages)
    {
        TCases c;
        const TDateTime jan = Day(2014, 1, 2);
        c.A = Article(QStringLiteral("A"));
        c.G = Article(QStringLiteral("G"));
        c.H = Article(QStringLiteral("H"));
        Inventory(InventoryType::BeginningBalance, jan, {{c.A, 10, 10}, {c.G, 20, 10}});
        // 4 of 10 @ 100.00, stored at 7.
        c.InvoiceA = Invoice(Day(2014, 2, 3), {{c.A, 4, 80, 28}});
        // An Out line with three project shares and one cost-centre share.
        c.OutG = Inventory(InventoryType::Out, Day(2014, 2, 10), {{c.G, 10, 9}});
        const int outLine = Db().ExecuteScalar(QStringLiteral("select FIRSTID from INVENTORYDETAILS where "
                                                              "INVENTORYID = ?"),
                                               {c.OutG})
                                .toInt();
        for (const double percent : {33.33, 33.33, 33.34})
            Db().Execute(
                QStringLiteral("insert into SPROJECTS (PERCENT, SUMMA, DETAILID, DOCUMENTID, MODULEID, "
                               "GROUPID) values (?, 0, ?, ?, 5, 1)"),
                {percent, outLine, c.OutG});
        Db().Execute(
            QStringLiteral("insert into SEXPENSES (PERCENT, SUMMA, DETAILID, DOCUMENTID, MODULEID, GROUPID) "
                           "values (100, 0, ?, ?, 5, 1)"),
            {outLine, c.OutG});
        // A bill, then an invoice at its price.
        Bill(Day(2014, 1, 5), {{c.H, 5, 12}});
        c.InvoiceH = Invoice(Day(2014, 3, 1), {{c.H, 2, 40, 30}});
        if (!withProductionAndShortages)
            return c;
        // 12 against 10, from a balance carried before the start.
        c.B = Article(QStringLiteral("B"), 6, Day(2013, 12, 31), 10, 50);
        c.InvoiceB = Invoice(Day(2014, 2, 4), {{c.B, 12, 240, 60}});
        // Two lines over the stock.
        c.C = Article(QStringLiteral("C"));
        Inventory(InventoryType::BeginningBalance, jan, {{c.C, 10, 3}});
        c.InvoiceC = Invoice(Day(2014, 2, 5), {{c.C, 6, 60, 18}, {c.C, 6, 60, 18}});
        // Production of P from E and F on one account.
        c.E = Article(QStringLiteral("E"));
        c.F = Article(QStringLiteral("F"));
        c.P = Article(QStringLiteral("P"));
        Inventory(InventoryType::BeginningBalance, jan, {{c.E, 10, 2}, {c.F, 10, 4}});
        c.ProductionP = Inventory(InventoryType::Production, Day(2014, 3, 3),
                                  {{c.P, 1, 6}, {c.E, -2, 1.5}, {c.F, -1, 3}});
        return c;
    }

    QTemporaryDir programFolder;
    TLocalization localization;
    TInventorySaveContext context;
    QStringList log;
    int stock = 0, cost = 0, sales = 0, eur = 0, batchNr = 0, entryNr = 0, invoiceNr = 0;
};

// The cases of the replay and the write-back on a company: each issue's new cost in its line, its move,
// its shares and its entries, the items' figures, and every batch balanced.
TEST_P(StockRecalcTest, EveryIssueIsRecostedAndWrittenBack)
{
    const TCases c = Cases(true);
    // The produced item's last purchase price: its stored sum over its quantity, as saved.
    const QString producedPrice = QString::number(
        Db().ExecuteScalar(
                QStringLiteral("select LSUM / QUANTITY from INVENTORYDETAILS where INVENTORYID = ? and "
                               "ARTICLEID = ?"),
                {c.ProductionP, c.P})
            .toDouble());
    const TStockRecalcResult r = Run();
    ASSERT_EQ(r.Outcome, TStockRecalcOutcome::Ended) << r.Report.toStdString();
    EXPECT_EQ(log.last(), QStringLiteral("Ended"));

    const auto invoiceLine = [&](int invoice, int article) {
        return RowsAsText(
            Db(),
            QStringLiteral("select ITEMSTOCKPRICE, ITEMSTOCKSUM, dSALESPROFIT from INVOICEDETAILS where "
                           "INVOICEID = ? and ARTICLEID = ? order by ID"),
            {invoice, article});
    };
    const auto entries = [&](int invoice) {
        return RowsAsText(
            Db(),
            QStringLiteral("select e.DEBIT, e.CREDIT, e.DEBITCURRENCY, e.CREDITCURRENCY, e.MEMO from "
                           "ENTRIES e join INVOICES v on v.BATCHID = e.BATCHID where v.ID = ? order by "
                           "e.ID"),
            {invoice});
    };
    struct {
        const char* Name;
        int Invoice, Article;
        QStringList Lines, Entries;
        QString Profit;
    } invoices[] = {
        {"4 of 10 @ 100.00",
         c.InvoiceA,
         c.A,
         {QStringLiteral("10|40|40")},
         {QStringLiteral("0|40|0|0|Sold   4 pcs*  ") + Cost(10),
          QStringLiteral("40|0|0|0|Sold   4 pcs*  ") + Cost(10)},
         QStringLiteral("40")},
        {"12 against 10",
         c.InvoiceB,
         c.B,
         {QStringLiteral("6|72|168")},
         {QStringLiteral("0|72|0|0|Sold   12 pcs*  ") + Cost(6),
          QStringLiteral("72|0|0|0|Sold   12 pcs*  ") + Cost(6)},
         QStringLiteral("168")},
        {"two lines over the stock",
         c.InvoiceC,
         c.C,
         {QStringLiteral("3|18|42"), QStringLiteral("3|18|42")},
         {QStringLiteral("0|18|0|0|Sold   6 pcs*  ") + Cost(3),
          QStringLiteral("18|0|0|0|Sold   6 pcs*  ") + Cost(3),
          QStringLiteral("0|18|0|0|Sold   6 pcs*  ") + Cost(3),
          QStringLiteral("18|0|0|0|Sold   6 pcs*  ") + Cost(3)},
         QStringLiteral("84")},
        {"a bill's price",
         c.InvoiceH,
         c.H,
         {QStringLiteral("12|24|16")},
         {QStringLiteral("0|24|0|0|Sold   2 pcs*  ") + Cost(12),
          QStringLiteral("24|0|0|0|Sold   2 pcs*  ") + Cost(12)},
         QStringLiteral("16")},
    };
    for (const auto& i : invoices) {
        SCOPED_TRACE(i.Name);
        EXPECT_EQ(invoiceLine(i.Invoice, i.Article), i.Lines);
        EXPECT_EQ(entries(i.Invoice), i.Entries);
        EXPECT_EQ(
            RowsAsText(Db(), QStringLiteral("select SALESPROFIT from INVOICES where ID = ?"), {i.Invoice}),
            QStringList{i.Profit});
        EXPECT_EQ(
            RowsAsText(Db(),
                       QStringLiteral("select sum(LSUM) from ARTICLES_OUT where DOCUMENTTYPE = 'MA' and "
                                      "DOCUMENTID = ?"),
                       {i.Invoice}),
            QStringList{QString::number(
                RoundMoney(i.Entries.size() / 2.0 * i.Lines.front().section(u'|', 1, 1).toDouble()))});
    }
    // The items: A 6 @ 10, B -2 at 50 - 72, C -2 at 30 - 36, H 3 @ 12, G 10 @ 10.
    struct {
        int Id;
        QString Row;
    } items[] = {
        {c.A, QStringLiteral("6|60|10|10")},   {c.B, QStringLiteral("-2|-22|11|6")},
        {c.C, QStringLiteral("-2|-6|3|3")},    {c.H, QStringLiteral("3|36|12|12")},
        {c.G, QStringLiteral("10|100|10|10")}, {c.E, QStringLiteral("8|16|2|2")},
        {c.F, QStringLiteral("9|36|4|4")},     {c.P, QStringLiteral("1|8|8|") + producedPrice},
    };
    for (const auto& i : items)
        EXPECT_EQ(Item(i.Id), QStringList{i.Row}) << i.Id;

    // The Out line, its move, shares 33.33/33.33/33.34 and its entries with the one line's memo.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select PRICE, LSUM from INVENTORYDETAILS where INVENTORYID = ?"),
                         {c.OutG}),
              QStringList{QStringLiteral("10|100")});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select SUMMA from SPROJECTS where DOCUMENTID = ? order by ID"),
                         {c.OutG}),
              (QStringList{QStringLiteral("-33.33"), QStringLiteral("-33.33"), QStringLiteral("-33.34")}));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select SUMMA from SEXPENSES where DOCUMENTID = ?"), {c.OutG}),
              QStringList{QStringLiteral("100")});
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral(
                             "select e.DEBIT, e.CREDIT, e.MEMO from ENTRIES e join INVENTORY i on i.BATCHID "
                             "= e.BATCHID where i.ID = ? order by e.ID"),
                         {c.OutG}),
              (QStringList{QStringLiteral("100|0|G name   10 pcs*  ") + Cost(10),
                           QStringLiteral("0|100|G name   10 pcs*  ") + Cost(10)}));
    // Production: E 2 @ 2 and F 1 @ 4 credited together (8), the output debited 6 + (8 - 6).
    EXPECT_EQ(
        RowsAsText(
            Db(),
            QStringLiteral("select ARTICLEID, PRICE, LSUM from INVENTORYDETAILS where INVENTORYID = ? order "
                           "by ID"),
            {c.ProductionP}),
        (QStringList{QStringLiteral("%1|8|8").arg(c.P), QStringLiteral("%1|2|-4").arg(c.E),
                     QStringLiteral("%1|4|-4").arg(c.F)}));
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select e.DEBIT, e.CREDIT from ENTRIES e join INVENTORY i on i.BATCHID = "
                                  "e.BATCHID where i.ID = ? order by e.ID"),
                   {c.ProductionP}),
        (QStringList{QStringLiteral("8|0"), QStringLiteral("0|8")}));
    ExpectEveryBatchBalances();
    // The warnings of the two shortages, under their header.
    EXPECT_TRUE(log.contains(QLatin1String(StockRecalcText::WarningHeader1)));
}

// Without production or shortages a second run from the same date changes nothing.
// Two issues of one item with a receipt between them: each entry's memo shows the price of its own
// issue, not the one an earlier issue of the item showed.
TEST_P(StockRecalcTest, EachMemoShowsThePriceOfItsIssue)
{
    const int m = Article(QStringLiteral("M"));
    Inventory(InventoryType::In, Day(2014, 1, 2), {{m, 10, 10}});
    const int first = Invoice(Day(2014, 1, 3), {{m, 2, 50, 20}});
    Inventory(InventoryType::In, Day(2014, 1, 4), {{m, 8, 20}});
    const int second = Invoice(Day(2014, 1, 5), {{m, 2, 50, 20}});
    ASSERT_EQ(Run().Outcome, TStockRecalcOutcome::Ended);
    const auto memos = [&](int invoice) {
        return RowsAsText(
            Db(),
            QStringLiteral("select e.MEMO from ENTRIES e join INVOICES v on v.BATCHID = e.BATCHID "
                           "where v.ID = ? order by e.ID"),
            {invoice});
    };
    const QString atTen = QStringLiteral("Sold   2 pcs*  ") + Cost(10);
    const QString atFifteen = QStringLiteral("Sold   2 pcs*  ") + Cost(15);
    EXPECT_EQ(memos(first), (QStringList{atTen, atTen}));
    EXPECT_EQ(memos(second), (QStringList{atFifteen, atFifteen}));
}

TEST_P(StockRecalcTest, ASecondRunChangesNothing)
{
    Cases(false);
    ASSERT_EQ(Run().Outcome, TStockRecalcOutcome::Ended);
    const QStringList once = Books();
    ASSERT_EQ(Run().Outcome, TStockRecalcOutcome::Ended);
    EXPECT_EQ(Books(), once);
}

// A FIFO item's figures follow its moves before a run, after it and through the saves after it: 6 at
// 0.50 received; after the run an Out of 2 (a FIFO issue is priced 0 while it is edited) and a
// receipt of 5 at 0.70 give 9 / 6.50 as the moves do; a second run costs the issue at 0.50 and leaves
// 9 / 5.50, moves and item alike.
TEST_P(StockRecalcTest, AFifoItemsFiguresFollowItsMovesThroughARun)
{
    const int fifo = Article(QStringLiteral("FI"));
    Db().Execute(QStringLiteral("update ARTICLES set METHODID = ? where ID = ?"),
                 {ArticleMethod::Fifo, fifo});
    const auto expectFigures = [&](const char* quantity, const char* value) {
        const TArticleStock moves = SumArticleStockMoves(Db(), fifo);
        EXPECT_EQ(QString::number(RoundQuantity(moves.Quantity)), QLatin1String(quantity));
        EXPECT_EQ(QString::number(StockR2(moves.Value)), QLatin1String(value));
        EXPECT_EQ(RowsAsText(Db(),
                             QStringLiteral("select STOCKQUANTITY, STOCKTOTAL from ARTICLES where ID = ?"),
                             {fifo}),
                  QStringList{QStringLiteral("%1|%2").arg(QLatin1String(quantity), QLatin1String(value))});
    };
    Inventory(InventoryType::In, Day(2014, 2, 1), {{fifo, 6, 0.5}});
    expectFigures("6", "3");
    ASSERT_EQ(Run().Outcome, TStockRecalcOutcome::Ended);
    expectFigures("6", "3");
    Inventory(InventoryType::Out, Day(2014, 2, 2), {{fifo, 2, 0}});
    expectFigures("4", "3");
    Inventory(InventoryType::In, Day(2014, 2, 3), {{fifo, 5, 0.7}});
    expectFigures("9", "6.5");
    ASSERT_EQ(Run().Outcome, TStockRecalcOutcome::Ended);
    expectFigures("9", "5.5");
    ExpectEveryBatchBalances();
}

// Estonia on the company: from 2010-12-01 the kroon stock is turned at the item's first line of 2011;
// from 2011-03-01 the opening stock counts the kroon moves in euros and a balance of 2010-12-31 by E.
TEST_P(StockRecalcTest, EstoniaFromBeforeAndAfterTheEuro)
{
    for (const int year : {2010, 2011})
        Db().Execute(
            QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values (?, ?, ?, 1)"),
            {QString::number(year), DateToIsoText(Day(year, 1, 1)), DateToIsoText(Day(year, 12, 31))});
    const int x = Article(QStringLiteral("X"));
    const int y = Article(QStringLiteral("Y"), 0, Day(2010, 12, 31), 10, 1564.66);
    Inventory(InventoryType::BeginningBalance, Day(2010, 12, 2), {{x, 100, 156.466}});
    const int early = Invoice(Day(2011, 1, 5), {{x, 4, 80, 40}});
    const int late = Invoice(Day(2011, 3, 5), {{x, 4, 80, 40}, {y, 2, 80, 20}});

    ASSERT_EQ(Run(Day(2010, 12, 1)).Outcome, TStockRecalcOutcome::Ended);
    const QString line =
        QStringLiteral("select ITEMSTOCKPRICE, ITEMSTOCKSUM from INVOICEDETAILS where INVOICEID = ? "
                       "order by ID");
    EXPECT_EQ(RowsAsText(Db(), line, {early}), QStringList{QStringLiteral("10|40")});
    EXPECT_EQ(Item(x), QStringList{QStringLiteral("92|920|10|156.466")});

    ASSERT_EQ(Run(Day(2011, 3, 1)).Outcome, TStockRecalcOutcome::Ended);
    EXPECT_EQ(RowsAsText(Db(), line, {late}),
              (QStringList{QStringLiteral("10|40"), QStringLiteral("10|20")}));
    ExpectEveryBatchBalances();
}

// A bill in another currency is replayed in the base currency at its own rate, to the cent: 4 at 2.505
// is 10.02 at the rate 4, that is 2.505 (2.50499... in binary), taken as 2.51; the sale of 1 after it
// costs 2.51 / 4 = 0.6275, taken as 0.63. The developer's trace report shows the same figures, item by
// item, and a second run's report holds only that run's rows.
TEST_P(StockRecalcTest, AForeignBillIsReplayedInTheBaseCurrencyAtItsRate)
{
    const int a = Article(QStringLiteral("A"));
    const TDateTime billDay = Day(2014, 2, 3), saleDay = Day(2014, 2, 10);
    Bill(billDay, {{a, 4, 2.505}}, 4);
    const int invoice = Invoice(saleDay, {{a, 1, 5, 0.5}});
    TRecalcOptions options = Options();
    options.KeepTrace = true;
    TStockRecalcResult r = RunStockRecalc(Db(), options, {});
    ASSERT_EQ(r.Outcome, TStockRecalcOutcome::Ended) << r.Report.toStdString();

    // The bill's receipt, the sale's cost, its move and the item after them.
    const struct {
        const char* Sql;
        QVariant Key;
        QString Rows;
    } books[] = {
        {"select DOCUMENTTYPE, QUANTITY, PRICE, LSUM from ARTICLES_IN where ARTICLEID = ?", a,
         "OA|4|0.62625|2.51"},
        {"select ITEMSTOCKPRICE, ITEMSTOCKSUM from INVOICEDETAILS where INVOICEID = ?", invoice,
         "0.6275|0.63"},
        {"select DOCUMENTTYPE, QUANTITY, LSUM from ARTICLES_OUT where ARTICLEID = ?", a, "MA|1|0.63"},
        {"select STOCKQUANTITY, STOCKTOTAL, LASTPURCHASEPRICE from ARTICLES where ID = ?", a, "3|1.88|0.63"},
    };
    for (const auto& b : books)
        EXPECT_EQ(RowsAsText(Db(), QLatin1String(b.Sql), {b.Key}), QStringList{b.Rows}) << b.Sql;
    ExpectEveryBatchBalances();

    const QString crlf = QStringLiteral("\r\n");
    const auto row = [&](const char* kind, TDateTime day, double q, double stock, double amount,
                         double value) {
        return QLatin1String(kind) + QLatin1Char('\t') + DateToStr(day) +
               QStringLiteral("\tKoguse muutus= ") + FloatToStr(q) + QStringLiteral("\tKogus kokku= ") +
               FloatToStr(stock) + QStringLiteral("\t Laoseisu muutus= ") + FloatToStr(amount) +
               QStringLiteral("\tLaoseis rahas= ") + FloatToStr(value) + crlf;
    };
    const QString report = QLatin1String(StockRecalcText::ReportHeader) + crlf + crlf + crlf +
                           QStringLiteral("A") + crlf + QStringLiteral("----------") + crlf +
                           row("OA", billDay, 4, 4, 2.51, 2.51) + row("MA", saleDay, 1, 3, 0.63, 1.88);
    StoreStockRecalcTrace(Db(), r.Trace);
    EXPECT_EQ(StockRecalcTraceReport(Db(), {}), report);
    r = RunStockRecalc(Db(), options, {});
    ASSERT_EQ(r.Outcome, TStockRecalcOutcome::Ended) << r.Report.toStdString();
    StoreStockRecalcTrace(Db(), r.Trace);
    EXPECT_EQ(StockRecalcTraceReport(Db(), {}), report);
    ClearStockRecalcTrace(Db());
    EXPECT_EQ(StockRecalcTraceReport(Db(), {}), QLatin1String(StockRecalcText::ReportHeader) + crlf + crlf);
}

// The check's findings, each line exact; with any of them the run commits only the rebuilt and
// normalised moves and costs nothing.
TEST_P(StockRecalcTest, WrongDocumentsStopTheRun)
{
    const TCases c = Cases(false);
    const QString crlf = QStringLiteral("\r\n");
    const auto d = [](TDateTime day) { return DateToStr(day); };
    // A bill line of a negative price.
    const int neg = Bill(Day(2014, 4, 1), {{c.H, 1, -3}});
    Db().Execute(QStringLiteral("update BILLS set BATCHINFO = 'OA-9' where ID = ?"), {neg});
    // An Out document posted with a third entry.
    const int out = Inventory(InventoryType::Out, Day(2014, 4, 2), {{c.G, 1, 10}});
    const int outBatch =
        Db().ExecuteScalar(QStringLiteral("select BATCHID from INVENTORY where ID = ?"), {out}).toInt();
    Entry(outBatch, cost, 0, 0, QVariant());
    const QString outInfo =
        Db().ExecuteScalar(QStringLiteral("select BATCHINFO from INVENTORY where ID = ?"), {out}).toString();
    // An invoice whose stock entry differs from its cost, then one without a transaction.
    const int wrong = Invoice(Day(2014, 4, 3), {{c.A, 1, 20, 10}});
    Db().Execute(QStringLiteral("update ENTRIES set CREDIT = 11 where INVOICE_INVENTORY = (select ID from "
                                "INVOICEDETAILS where INVOICEID = ?) and CREDIT = 10"),
                 {wrong});
    const int unposted = Invoice(Day(2014, 4, 4), {{c.A, 1, 20, 10}}, false);
    Invoice(Day(2014, 4, 5), {{c.A, 1, 20, 999}});
    // A production document whose two materials share a line id: the second's move is the first's.
    const int prod =
        Inventory(InventoryType::Production, Day(2014, 4, 6), {{c.G, 1, 5}, {c.A, -1, 2}, {c.H, -2, 1.5}});
    Db().Execute(QStringLiteral(
                     "update INVENTORYDETAILS set FIRSTID = (select min(FIRSTID) from INVENTORYDETAILS where "
                     "INVENTORYID = ? and QUANTITY < 0) where INVENTORYID = ? and QUANTITY < 0"),
                 {prod, prod});
    const QString prodInfo =
        Db().ExecuteScalar(QStringLiteral("select BATCHINFO from INVENTORY where ID = ?"), {prod}).toString();

    const QStringList before = Books(false);
    const TStockRecalcResult r = Run();
    ASSERT_EQ(r.Outcome, TStockRecalcOutcome::DocumentsWrong);
    const QString expected =
        QStringLiteral(" Bill ; ") + d(Day(2014, 4, 1)) +
        QStringLiteral(" ; OA-9Price and/or quantity may not be "
                       "negative ") +
        crlf + QStringLiteral("Inventory outgoing transaction ; ") + d(Day(2014, 4, 2)) +
        QStringLiteral(" ; ") + outInfo + crlf + QStringLiteral("Invoice ; ") + d(Day(2014, 4, 3)) +
        QStringLiteral(" ; MA-") +
        Db().ExecuteScalar(QStringLiteral("select BATCHID from INVOICES where ID = ?"), {wrong}).toString() +
        crlf + QStringLiteral("Invoice ; ") + d(Day(2014, 4, 4)) + QStringLiteral(" ; ") +
        Db().ExecuteScalar(QStringLiteral("select BILLNR from INVOICES where ID = ?"), {unposted})
            .toString() +
        crlf + QStringLiteral("Inventory production ; ") + d(Day(2014, 4, 6)) + QStringLiteral(" ; ") +
        prodInfo + QStringLiteral(" TEST ") + crlf;
    EXPECT_EQ(r.Report, expected);
    // The lines, entries and items stand as they were; the moves were made again and kept.
    EXPECT_EQ(Books(false), before);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select count(*) from ARTICLES_OUT where DOCUMENTTYPE = 'MA'"))
            .toInt(),
        5);
}

// The rebuild: one move per stock line, figures absolute to 3 decimals and cents, bills in the base
// currency by the euro rule, a zero rate only rounded.
TEST_P(StockRecalcTest, TheRebuildMakesEveryMoveFromItsLine)
{
    const int a = Article(QStringLiteral("A"));
    const int now = Article(QStringLiteral("N"));
    const int doc = Insert(QStringLiteral("insert into INVENTORY (DATE, TYPEID) values ('2014-02-01', 2)"));
    const int prod = Insert(QStringLiteral("insert into INVENTORY (DATE, TYPEID) values ('2014-02-02', 3)"));
    struct {
        int Doc;
        int Article;
        double Quantity, Price, Sum;
        int Type = 1;
    } lines[] = {{doc, a, -2.5, 4, -10},
                 {doc, a, 1.23456, 4, 4.938},
                 {doc, now, 1, 4, 4, 2},
                 {prod, a, 3, 2, 6},
                 {prod, a, -5, 1.2, -6}};
    for (const auto& l : lines)
        Db().Execute(
            QStringLiteral("insert into INVENTORYDETAILS (INVENTORYID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                           "ARTICLETYPEID) values (?, ?, ?, ?, ?, ?)"),
            {l.Doc, l.Article, l.Quantity, l.Price, l.Sum, l.Type});
    Db().Execute(QStringLiteral("update INVENTORYDETAILS set FIRSTID = ID"));
    // A service line whose item is now an inventory item.
    const int invoice =
        Insert(QStringLiteral("insert into INVOICES (DOCDATE, TRANSDATE) values ('2014-02-03', "
                              "'2014-02-03')"));
    Db().Execute(QStringLiteral("insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, ITEMSTOCKPRICE, "
                                "ITEMSTOCKSUM, ARTICLETYPEID, FIRSTID) values (?, ?, 2, 1.5, 3, 2, 77)"),
                 {invoice, now});
    // Bills in a foreign currency before and after the euro, and one of rate 0.
    struct {
        const char* Date;
        double Rate, Price, Sum;
    } bills[] = {{"2010-06-01", 2, 3, 10}, {"2011-06-01", 2, 3, 10}, {"2014-02-04", 0, 3.333, 10.004}};
    for (const auto& b : bills) {
        const int id =
            Insert(QStringLiteral("insert into BILLS (DOCDATE, TRANSDATE, CURRENCYRATE) values (?, ?, ?)"),
                   {QLatin1String(b.Date), QLatin1String(b.Date), b.Rate});
        Db().Execute(QStringLiteral("insert into BILLDETAILS (BILLID, ARTICLEID, QUANTITY, PRICE, LSUM, "
                                    "ARTICLETYPEID, FIRSTID) values (?, ?, 1, ?, ?, 1, ?)"),
                     {id, a, b.Price, b.Sum, 100 + id});
    }
    RebuildStockMoves(Db(), Options().Convert);
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select DOCUMENTTYPE, QUANTITY, PRICE, LSUM, QUANTITYDIFFERENCE from "
                                        "ARTICLES_OUT order by Autoinc")),
        (QStringList{QStringLiteral("LV|2.5|4|10|0"), QStringLiteral("LV|1.235|4|4.94|0"),
                     QStringLiteral("LV|5|1.2|6|0"), QStringLiteral("MA|2|1.5|3|0")}));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral(
                                   "select DOCUMENTTYPE, QUANTITY, PRICE, LSUM, QUANTITYLEFT, LSUMLEFT from "
                                   "ARTICLES_IN order by Autoinc")),
              (QStringList{QStringLiteral("LS|3|2|6|0|0"), QStringLiteral("OA|1|6|20|0|0"),
                           QStringLiteral("OA|1|1.5|5|0|0"), QStringLiteral("OA|1|3.33|10|0|0")}));
}

// Every column of the moves by item, day and row, the row's own number only when asked.
std::string MovesText(TDatabase& db, bool withRow)
{
    QStringList all;
    for (const char* table : {"ARTICLES_OUT", "ARTICLES_IN"}) {
        QStringList rows =
            RowsAsText(db, QStringLiteral("select * from %1 order by ARTICLEID, DOCUMENTDATE, Autoinc")
                               .arg(QLatin1String(table)));
        if (!withRow)
            rows.replaceInStrings(QRegularExpression(QStringLiteral("^\\d+\\|")), QString());
        all << rows;
    }
    return all.join(QLatin1Char('\n')).toStdString();
}

// Moves as saves and older versions leave them end as a rebuild from nothing leaves them, each item's
// rows of a day in the same order: a line's move with a stale half cent, one marked changed, one of
// another item, a deleted line's move, a line stored twice, a bill's receipt stored before an In
// line's receipt of the same item and day, a missing one. A second rebuild of books already right
// keeps every row where it is.
TEST_P(StockRecalcTest, TheRebuildLeavesStoredMovesAsARebuildFromNothing)
{
    const int a = Article(QStringLiteral("A"));
    const int b = Article(QStringLiteral("B"));
    const TDateTime jan = Day(2014, 1, 2);
    // A bill's receipt stored before an In line's receipt of the same item and day (a rebuild writes
    // the In lines' first), and a bill whose receipt is missing.
    const int bill = Bill(jan, {{a, 5, 12}});
    Db().Execute(QStringLiteral("insert into ARTICLES_IN (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                                "QUANTITY, PRICE, LSUM, QUANTITYLEFT, LSUMLEFT, DATESAVED, LINEID) select "
                                "ARTICLEID, 'OA', BILLID, '2014-01-02', QUANTITY, PRICE, LSUM, 0, 0, "
                                "'2014-01-02', FIRSTID from BILLDETAILS where BILLID = ?"),
                 {bill});
    const int in = Inventory(InventoryType::In, jan, {{a, 10, 10}, {b, 5, 2}});
    Bill(Day(2014, 1, 3), {{b, 2, 3}});
    const int out = Inventory(InventoryType::Out, Day(2014, 1, 10), {{a, 2, 10}, {b, 1, 2}, {a, 1, 10}});
    const int invoice = Invoice(Day(2014, 1, 12), {{a, 1, 20, 10.005}, {b, 1, 5, 2}}, false);
    for (const QVariantList& l :
         Db().ExecuteRows(QStringLiteral("select ARTICLEID, FIRSTID, QUANTITY from INVOICEDETAILS where "
                                         "INVOICEID = ? order by ID"),
                          {invoice}))
        Db().Execute(
            QStringLiteral("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                           "QUANTITY, PRICE, LSUM, QUANTITYDIFFERENCE, DATESAVED, LINEID) values (?, "
                           "'MA', ?, '2014-01-12', ?, 10, 10, 0, '2014-01-12', ?)"),
            {l[0], invoice, l[2], l[1]});
    const auto outLine = [&](int k) {
        return Db()
            .ExecuteScalar(
                QStringLiteral("select FIRSTID from INVENTORYDETAILS where INVENTORYID = ? order by "
                               "ID limit 1 offset ?"),
                {out, k})
            .toInt();
    };
    Db().Execute(QStringLiteral("update ARTICLES_OUT set DATECHANGED = '2014-01-11' where LINEID = ?"),
                 {outLine(0)});
    Db().Execute(QStringLiteral("update ARTICLES_OUT set ARTICLEID = ? where LINEID = ?"), {a, outLine(1)});
    Db().Execute(
        QStringLiteral("insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, "
                       "QUANTITY, PRICE, LSUM, QUANTITYDIFFERENCE, DATESAVED, LINEID) select ARTICLEID, "
                       "DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, QUANTITY, PRICE, LSUM, "
                       "QUANTITYDIFFERENCE, DATESAVED, LINEID from ARTICLES_OUT where LINEID = ?"),
        {outLine(2)});
    Db().Execute(QStringLiteral("delete from INVENTORYDETAILS where INVENTORYID = ? and FIRSTID = ?"),
                 {in, Db().ExecuteScalar(QStringLiteral("select min(FIRSTID) from INVENTORYDETAILS where "
                                                        "INVENTORYID = ? and ARTICLEID = ?"),
                                         {in, b})});
    const auto moves = [&](bool withRow) { return MovesText(Db(), withRow); };
    const std::string stored = moves(false);
    RebuildStockMoves(Db(), Options().Convert);
    const std::string rebuilt = moves(false);
    EXPECT_NE(rebuilt, stored);
    const std::string rows = moves(true);
    RebuildStockMoves(Db(), Options().Convert);
    EXPECT_EQ(moves(true), rows);

    Db().Execute(QStringLiteral("delete from ARTICLES_OUT"));
    Db().Execute(QStringLiteral("delete from ARTICLES_IN"));
    RebuildStockMoves(Db(), Options().Convert);
    EXPECT_EQ(moves(false), rebuilt);
}

// Moves already as a rebuild leaves them are left untouched, row numbers and all; any one difference
// among them, of a figure, a mark, a row or the order of an item's day, is mended as a rebuild from
// nothing would leave it.
TEST_P(StockRecalcTest, ARebuildOfMovesAlreadyRightMendsAnyOneDifference)
{
    const int a = Article(QStringLiteral("A"));
    const TDateTime jan = Day(2014, 1, 2);
    Inventory(InventoryType::In, jan, {{a, 10, 10}, {a, 5, 11}});
    Bill(jan, {{a, 5, 12}});
    const int out = Inventory(InventoryType::Out, Day(2014, 1, 10), {{a, 2, 10}, {a, 1, 10}});
    Invoice(Day(2014, 1, 12), {{a, 1, 20, 10}}, false);
    const auto moves = [&](bool withRow) { return MovesText(Db(), withRow); };
    RebuildStockMoves(Db(), Options().Convert);
    const std::string rebuilt = moves(false);
    const std::string rows = moves(true);
    RebuildStockMoves(Db(), Options().Convert);
    ASSERT_EQ(moves(true), rows);

    const QString firstOut =
        QStringLiteral("(select min(Autoinc) from ARTICLES_OUT where DOCUMENTID = %1)").arg(out);
    const QString lastOut =
        QStringLiteral("(select max(Autoinc) from ARTICLES_OUT where DOCUMENTID = %1)").arg(out);
    const QString bill = QStringLiteral("(select min(Autoinc) from ARTICLES_IN where DOCUMENTTYPE = 'OA')");
    const QString in = QStringLiteral("(select min(Autoinc) from ARTICLES_IN where DOCUMENTTYPE = 'LS')");
    const QStringList changes{
        QStringLiteral("update ARTICLES_OUT set LSUM = LSUM + 0.01 where Autoinc = ") + firstOut,
        QStringLiteral("update ARTICLES_OUT set QUANTITY = 2.0004 where Autoinc = ") + firstOut,
        QStringLiteral("update ARTICLES_OUT set DATECHANGED = '2014-01-11' where Autoinc = ") + lastOut,
        QStringLiteral("update ARTICLES_OUT set DATESAVED = '2014-01-11' where Autoinc = ") + lastOut,
        QStringLiteral("update ARTICLES_OUT set QUANTITYDIFFERENCE = 1 where Autoinc = ") + lastOut,
        QStringLiteral("update ARTICLES_IN set PRICE = 13 where Autoinc = ") + bill,
        QStringLiteral("update ARTICLES_IN set QUANTITYLEFT = 4 where Autoinc = ") + in,
        QStringLiteral("update ARTICLES_IN set LSUMLEFT = null where Autoinc = ") + in,
        QStringLiteral("delete from ARTICLES_IN where Autoinc = ") + bill,
        QStringLiteral(
            "insert into ARTICLES_OUT (ARTICLEID, DOCUMENTTYPE, DOCUMENTID, DOCUMENTDATE, QUANTITY, "
            "PRICE, LSUM, QUANTITYDIFFERENCE, DATESAVED, LINEID) select ARTICLEID, DOCUMENTTYPE, "
            "DOCUMENTID, DOCUMENTDATE, QUANTITY, PRICE, LSUM, QUANTITYDIFFERENCE, DATESAVED, "
            "LINEID + 1000 from ARTICLES_OUT where Autoinc = ") +
            lastOut,
        // The two issues of the Out document's day in the other order.
        QStringLiteral("update ARTICLES_OUT set LINEID = case when Autoinc = %1 then (select LINEID from "
                       "ARTICLES_OUT where Autoinc = %2) else (select LINEID from ARTICLES_OUT where Autoinc "
                       "= %1) end, QUANTITY = 3 - QUANTITY, LSUM = 30 - LSUM where DOCUMENTID = %3 and "
                       "DOCUMENTTYPE = 'LV'")
            .arg(firstOut, lastOut)
            .arg(out),
    };
    for (const QString& change : changes) {
        SCOPED_TRACE(change.toStdString());
        Db().Execute(change);
        ASSERT_NE(moves(false), rebuilt);
        RebuildStockMoves(Db(), Options().Convert);
        EXPECT_EQ(moves(false), rebuilt);
    }
}

// An abort at any stage, a failing write at any point, and a killed program leave every table as before
// the run; the next run finishes.
TEST_P(StockRecalcTest, AnAbortAFailedWriteOrAKillLeaveTheBooks)
{
    Cases(true);
    const QStringList before = Books();
    // A file company's run takes a larger page cache while it runs; however it ends, the connection
    // has its own settings again (and the file is not left mapped).
    const auto pageSettings = [&] {
        return Db().IsServer() ? QVariantList()
                               : QVariantList{Db().ExecuteScalar(QStringLiteral("PRAGMA main.cache_size")),
                                              Db().ExecuteScalar(QStringLiteral("PRAGMA main.mmap_size"))};
    };
    const QVariantList settings = pageSettings();
    for (const char* stage : {"Step 1/3", "Step 2/3", "Step 3/3"}) {
        SCOPED_TRACE(stage);
        QString current;
        TStockRunHooks hooks;
        hooks.Progress = [&](const QString& bar, const QString&, int, int) {
            if (!bar.isEmpty())
                current = bar;
        };
        hooks.AbortRequested = [&] { return current == QLatin1String(stage); };
        const TStockRecalcResult r = Run(Day(2014, 1, 1), hooks);
        EXPECT_EQ(r.Outcome, TStockRecalcOutcome::Aborted);
        EXPECT_EQ(Books(), before);
        EXPECT_EQ(pageSettings(), settings);
    }

    int writes = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        bool done = false;
        try {
            done = Run().Outcome == TStockRecalcOutcome::Ended;
        } catch (const EEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
        }
        TDatabase::FailNthWriteForTests(0);
        if (done) {
            writes = n;
            break;
        }
        ASSERT_LT(n, 2000);
        EXPECT_EQ(Books(), before);
        EXPECT_EQ(pageSettings(), settings);
        if (HasFailure())
            break;
    }
    EXPECT_GT(writes, 20);
    EXPECT_EQ(pageSettings(), settings);
    const QStringList after = Books();

    // A program killed in the middle of the replay.
    Cases(false);
    const QStringList beforeKill = Books();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            TDatabase mine;
            company->Connect(mine);
            TStockRunHooks hooks;
            int documents = 0;
            hooks.Progress = [&](const QString& bar, const QString&, int, int) {
                if (bar == QLatin1String("Step 3/3"))
                    documents = 1;
            };
            hooks.AbortRequested = [&] {
                // Well into the replay: the moves rebuilt and some issues written back.
                if (documents > 0 && ++documents == 4) {
                    const char byte = 1;
                    if (::write(pipeFds[1], &byte, 1) != 1)
                        ::_exit(2);
                    for (;;)
                        ::pause();
                }
                return false;
            };
            RunStockRecalc(mine, Options(), hooks);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    EXPECT_EQ(Books(), beforeKill);
    EXPECT_EQ(Run().Outcome, TStockRecalcOutcome::Ended);
    EXPECT_NE(Books(), beforeKill);
    (void)after;
}

// The start: the default date from the unbroken run of active years, and the refusals of a span that
// touches an inactive year or an archived period.
// The re-calculation's updates by key: a value left null keeps its column, a row given twice (by an
// id of either integer type) takes the later values over the earlier, and a second flush reuses its
// emptied working table.
TEST_P(StockRecalcTest, RowsUpdatesKeepWhatTheyDoNotGiveAndMergeARowGivenTwice)
{
    const int batch = Batch(EncodeDate(2014, 3, 1));
    const int first = Entry(batch, stock, 0, 1, QVariant());
    const int second = Entry(batch, cost, 1, 0, QVariant());
    const int third = Entry(batch, cost, 1, 0, QVariant());
    TRowsUpdate update(
        Db(), QStringLiteral("ENTRIES"), QStringLiteral("T_RowsUpdateWork"), {QStringLiteral("ID INTEGER")},
        {QStringLiteral("DEBIT FLOAT"), QStringLiteral("CREDIT FLOAT"), QStringLiteral("MEMO CHAR(250)")});
    const QVariant none;
    update.Add({first}, {none, 5.0, none});
    update.Add({second}, {7.0, none, QStringLiteral("y")});
    update.Add({first}, {none, none, QStringLiteral("w")});
    update.Add({qlonglong(second)}, {none, none, QStringLiteral("z")});
    update.Flush();
    const auto text = [&] {
        QStringList out;
        for (const QVariantList& r : Db().ExecuteRows(
                 QStringLiteral("SELECT DEBIT, CREDIT, MEMO FROM ENTRIES WHERE BATCHID = ? ORDER BY ID"),
                 {batch}))
            out << QStringLiteral("%1 %2 %3").arg(r[0].toDouble()).arg(r[1].toDouble()).arg(r[2].toString());
        return out;
    };
    EXPECT_EQ(text(), (QStringList{"0 5 w", "7 0 z", "1 0 "}));
    update.Add({third}, {9.0, none, none});
    update.Flush();
    EXPECT_EQ(text(), (QStringList{"0 5 w", "7 0 z", "9 0 "}));
}

// Rows held beyond one statement of the working table: a row given again after later statements'
// rows takes its new values in its own place, and a key of a move code and two ids finds its row
// whatever the ids' integer type, while another code keeps its own row.
TEST_P(StockRecalcTest, RowsUpdatesOfManyStatementsMergeEachRowWhereverItIsHeld)
{
    const int batch = Batch(EncodeDate(2014, 3, 1));
    std::vector<int> ids;
    {
        TTransaction unit(Db());
        for (int k = 0; k < 450; ++k)
            ids.push_back(Entry(batch, cost, 0, 0, QVariant()));
        unit.Commit();
    }
    TRowsUpdate update(
        Db(), QStringLiteral("ENTRIES"), QStringLiteral("T_RowsUpdateWork"), {QStringLiteral("ID INTEGER")},
        {QStringLiteral("DEBIT FLOAT"), QStringLiteral("CREDIT FLOAT"), QStringLiteral("MEMO CHAR(250)")});
    const QVariant none;
    for (int k = 0; k < 450; ++k)
        update.Add({ids[size_t(k)]}, {double(k), none, none});
    for (const int k : {10, 250, 449})
        update.Add({qlonglong(ids[size_t(k)])}, {none, 0.5, QStringLiteral("m%1").arg(k)});
    EXPECT_EQ(update.Held(), 450);
    update.Flush();
    int k = 0;
    for (const QVariantList& r : Db().ExecuteRows(
             QStringLiteral("SELECT DEBIT, CREDIT, MEMO FROM ENTRIES WHERE BATCHID = ? ORDER BY ID"),
             {batch})) {
        const bool again = k == 10 || k == 250 || k == 449;
        EXPECT_EQ(r[0].toDouble(), k) << k;
        EXPECT_EQ(r[1].toDouble(), again ? 0.5 : 0) << k;
        EXPECT_EQ(r[2].toString(), again ? QStringLiteral("m%1").arg(k) : QString()) << k;
        ++k;
    }
    EXPECT_EQ(k, 450);

    const int item = Article(QStringLiteral("W1"), 4);
    Inventory(InventoryType::In, EncodeDate(2014, 3, 1), {{item, 10, 4}});
    const int out = Inventory(InventoryType::Out, EncodeDate(2014, 3, 2), {{item, 1, 4}, {item, 2, 4}});
    const auto lines = Db().ExecuteRows(
        QStringLiteral(
            "SELECT LINEID FROM ARTICLES_OUT WHERE DOCUMENTTYPE = 'LV' AND DOCUMENTID = ? ORDER BY "
            "LINEID"),
        {out});
    ASSERT_EQ(lines.size(), 2u);
    const int first = lines[0][0].toInt(), second = lines[1][0].toInt();
    TRowsUpdate moves(Db(), QStringLiteral("ARTICLES_OUT"), QStringLiteral("T_RowsUpdateMoves"),
                      {QStringLiteral("DOCUMENTTYPE CHAR(2)"), QStringLiteral("DOCUMENTID INTEGER"),
                       QStringLiteral("LINEID INTEGER")},
                      {QStringLiteral("PRICE FLOAT"), QStringLiteral("LSUM FLOAT")});
    moves.Add({QStringLiteral("LV"), out, first}, {2.0, none});
    moves.Add({QStringLiteral("MA"), out, first}, {7.0, 7.0});
    moves.Add({QStringLiteral("LV"), qlonglong(out), qlonglong(first)}, {none, 6.0});
    moves.Add({QStringLiteral("LV"), out, second}, {3.0, 9.0});
    EXPECT_EQ(moves.Held(), 3);
    moves.Flush();
    QStringList stored;
    for (const QVariantList& r : Db().ExecuteRows(
             QStringLiteral("SELECT PRICE, LSUM FROM ARTICLES_OUT WHERE DOCUMENTID = ? ORDER BY LINEID"),
             {out}))
        stored << QStringLiteral("%1 %2").arg(r[0].toDouble()).arg(r[1].toDouble());
    EXPECT_EQ(stored, (QStringList{"2 6", "3 9"}));
}

TEST_P(StockRecalcTest, TheStartDateAndItsRefusals)
{
    Db().Execute(QStringLiteral("delete from PERIODS"));
    const auto year = [&](int y, bool active) {
        Db().Execute(
            QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values (?, ?, ?, ?)"),
            {QString::number(y), DateToIsoText(Day(y, 1, 1)), DateToIsoText(Day(y, 12, 31)), active ? 1 : 0});
    };
    year(2009, false);
    year(2010, true);
    year(2011, true);
    const TDateTime today = Day(2011, 6, 15);
    EXPECT_EQ(DefaultStockRecalcStart(Db(), today), Day(2010, 1, 1));
    Db().Execute(QStringLiteral("update PERIODS set ACTIVE = 0 where CODE = '2011'"));
    EXPECT_EQ(DefaultStockRecalcStart(Db(), today), today);
    Db().Execute(QStringLiteral("update PERIODS set ACTIVE = 1 where CODE = '2011'"));

    struct {
        TDateTime Start;
        TStockRecalcRefusal Refusal;
    } cases[] = {
        {Day(2010, 1, 1), TStockRecalcRefusal::None},
        {Day(2009, 12, 31), TStockRecalcRefusal::InactiveYear},
        {Day(2009, 6, 1), TStockRecalcRefusal::InactiveYear}, // inside the inactive year
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckStockRecalcStart(Db(), c.Start, today), c.Refusal)
            << DateToIsoText(c.Start).toStdString();
    Db().Execute(
        QStringLiteral("insert into ARCHIVES (PERIODSTART, PERIODEND) values ('2010-03-01', '2010-03-31')"));
    EXPECT_EQ(CheckStockRecalcStart(Db(), Day(2010, 3, 31), today), TStockRecalcRefusal::Archived);
    EXPECT_EQ(CheckStockRecalcStart(Db(), Day(2010, 3, 15), today), TStockRecalcRefusal::Archived);
    EXPECT_EQ(CheckStockRecalcStart(Db(), Day(2010, 4, 1), today), TStockRecalcRefusal::None);
}

// ---- An item at no quantity, and stored figures that are no number ----

class StockFiguresTest : public StockRecalcTest {
protected:
    int ItemOf(const QString& code, int method)
    {
        const int id = Article(code);
        Db().Execute(QStringLiteral("update ARTICLES set METHODID = ? where ID = ?"), {method, id});
        return id;
    }
    TInventoryDeleteResult Delete(int id)
    {
        TInventoryDeleteRequest request;
        request.Id = id;
        request.Number = QStringLiteral("N1");
        return DeleteInventory(Db(), request, [] { return true; });
    }
    // ---- Invoices and bills saved as their windows save them (one line of a stock item, VAT 0 %) ----
    void Trade()
    {
        if (vendor != 0)
            return;
        customer = Insert(QStringLiteral("insert into CONTACTS (Company, RELATIONTYPE) values ('Buyer', 0)"));
        vendor = Insert(QStringLiteral("insert into CONTACTS (Company, RELATIONTYPE) values ('Seller', 1)"));
        for (const auto& [setting, code] :
             {std::pair("default-accounts-5", "IT5"), std::pair("default-accounts-6", "IT6"),
              std::pair("default-accounts-9", "IT9"), std::pair("default-accounts-10", "IT10")})
            SetUserSetting(Db(), QLatin1String(setting), QString::number(Account(QLatin1String(code))));
        vat = Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID, "
                                    "TAXTYPEID) values ('0%', 'VAT 0%', 0, ?, ?, 1)"),
                     {Account(QStringLiteral("IT0")), Account(QStringLiteral("IT1"))});
        for (auto* c : {&invoiceContext.User, &billContext.User})
            *c = context.User;
        invoiceContext.EuroDate = billContext.EuroDate = localization.EuroDate;
        invoiceContext.Country = billContext.Country = QStringLiteral("EE");
        invoiceContext.BaseCurrencyId = billContext.BaseCurrencyId = eur;
    }
    // A new bill of one line: received at the price.
    TBillSaveResult NewBill(TDateTime date, const L& l)
    {
        Trade();
        const double sum = RoundMoney(l.Quantity * l.Price);
        PrepareBillWorkingTables(Db(), true);
        const int id = AppendWorkingBillHeader(Db(), {QStringLiteral("77"), date, eur, 0});
        Db().Execute(
            QStringLiteral("update memory.MBILLS set BILLNR = ?, PARTNERID = ?, TOTALSUM = ?, TAXSUM = "
                           "0, DEADLINE = ?"),
            {QStringLiteral("B%1").arg(++billNr), vendor, sum, DateToIsoText(date + 14)});
        const int line = AppendWorkingBillLine(Db(), id, 1);
        Db().Execute(QStringLiteral("update memory.MBILLDETAILS set ARTICLEID = ?, ARTICLETYPEID = 1, "
                                    "DESCRIPTION = 'Goods', QUANTITY = ?, PRICE = ?, LSUM = ?, LTAXSUM = ?, "
                                    "ACCOUNTID = ?, TAXID = ? where AUTOINC = ?"),
                     {l.Article, l.Quantity, l.Price, sum, sum, stock, vat, line});
        AppendWorkingBillPaid(Db(), id, vendor, eur);
        Db().Execute(QStringLiteral("update memory.MBILLPAID set TOTALSUM = ?, TAXSUM = 0"), {sum});
        return SaveBill(Db(), billContext);
    }
    // A new invoice of one line: sold at the price, costed by the stock.
    TInvoiceSaveResult NewInvoice(TDateTime date, const L& l)
    {
        Trade();
        const double sum = RoundMoney(l.Quantity * l.Price);
        PrepareInvoiceWorkingTables(Db(), true);
        const int id = AppendWorkingInvoiceHeader(Db(), {QStringLiteral("77"), date, 0, eur, 0, {}});
        Db().Execute(
            QStringLiteral("update memory.MINVOICES set BILLNR = ?, PARTNERID = ?, NR = 0, DEADLINE = "
                           "?, VAT_TAX_BOUND = 2"),
            {QStringLiteral("A%1").arg(++invoiceNr), customer, DateToIsoText(date + 14)});
        const int line = AppendWorkingInvoiceLine(Db(), id, 1);
        Db().Execute(QStringLiteral("update memory.MINVOICEDETAILS set ARTICLEID = ?, ARTICLETYPEID = 1, "
                                    "description = 'Goods', QUANTITY = ?, PRICE = ?, LSUM = ?, LTAXSUM = ?, "
                                    "ACCOUNTID = ?, TAXID = ?, InventoryIncomplete = '-' where AUTOINC = ?"),
                     {l.Article, l.Quantity, l.Price, sum, sum, sales, vat, line});
        Db().Execute(QStringLiteral("insert into memory.MINVOICEPAID (INVOICEID, TOTALSUM, PAID, PARTNERID, "
                                    "CURRENCYID) values (?, ?, 0, ?, ?)"),
                     {id, sum, customer, eur});
        RecalcWorkingInvoiceTotals(Db(), 0, 0);
        return SaveInvoice(Db(), invoiceContext);
    }
    // The stored bill or invoice edited under this user's lock: its line set to the quantity at its
    // price, then saved. The refusal; empty when saved.
    QString EditTrade(bool bill, int id, double quantity, TDateTime date)
    {
        Db().Execute(QStringLiteral("delete from INUSE"));
        TEditLocks locks(&Db());
        EXPECT_TRUE(locks.Take(QLatin1String(bill ? LockKind::Bill : LockKind::Invoice), id, context.User));
        const QString lines =
            bill ? QStringLiteral("memory.MBILLDETAILS") : QStringLiteral("memory.MINVOICEDETAILS");
        if (bill)
            EXPECT_TRUE(CopyBillToWorking(Db(), id, nullptr, 0).Found);
        else
            EXPECT_TRUE(CopyInvoiceToWorking(Db(), id, false).Found);
        Db().Execute(QStringLiteral("update %1 set QUANTITY = ?, LSUM = ?, LTAXSUM = ?").arg(lines),
                     {quantity, quantity * 2, quantity * 2});
        QString refusal;
        if (bill) {
            billContext.EditStartTransDate = date;
            const TBillSaveResult r = SaveBill(Db(), billContext);
            refusal = r.Saved() ? QString() : r.Message;
        } else {
            RecalcWorkingInvoiceTotals(Db(), 0, 0);
            invoiceContext.EditStartTransDate = date;
            const TInvoiceSaveResult r = SaveInvoice(Db(), invoiceContext);
            refusal = r.Saved() ? QString() : r.Message;
        }
        Db().Execute(QStringLiteral("delete from INUSE"));
        return refusal;
    }
    TDocumentDeleteResult DeleteTrade(bool bill, int id)
    {
        if (bill) {
            TBillDeleteRequest request;
            request.BillId = id;
            request.Country = QStringLiteral("EE");
            request.EuroDate = localization.EuroDate;
            return DeleteBill(Db(), request, [](const TBillDeleteQuestion&) { return true; });
        }
        TInvoiceDeleteRequest request;
        request.InvoiceId = id;
        return DeleteInvoice(Db(), request, [](const TInvoiceDeleteQuestion&) { return true; });
    }

    // The stored document edited under this user's lock: its first line set to the quantity at its
    // price, then saved.
    TInventorySaveResult Edit(int id, double quantity)
    {
        Db().Execute(QStringLiteral("delete from INUSE"));
        TEditLocks locks(&Db());
        EXPECT_TRUE(locks.Take(QLatin1String(LockKind::Inventory), id, context.User));
        EXPECT_TRUE(CopyInventoryToWorking(Db(), id).Found);
        Db().Execute(QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = ?, LSUM = ? where "
                                    "HIDENLINENO = 1"),
                     {quantity, quantity * 2});
        context.EditStartDate = Day(2014, 1, 2);
        const TInventorySaveResult r = SaveInventory(Db(), context);
        context.EditStartDate = 0;
        Db().Execute(QStringLiteral("delete from INUSE"));
        return r;
    }
    // An item's stock quantity and value as stored, and as its moves add them up.
    std::pair<QString, QString> ItemAndMoves(int item)
    {
        const auto a = Db().ExecuteRows(
            QStringLiteral("select STOCKQUANTITY, STOCKTOTAL from ARTICLES where ID = ?"), {item});
        const TArticleStock moves = SumArticleStockMoves(Db(), item);
        const auto text = [](double q, double v) {
            return QStringLiteral("%1|%2").arg(StockR3(q)).arg(StockR2(v), 0, 'f', 2);
        };
        return {text(a.front()[0].toDouble(), a.front()[1].toDouble()), text(moves.Quantity, moves.Value)};
    }
    // The stock account's balance (debit less credit) and the value of every stock item: the
    // register and the books agree.
    void ExpectStockAccountIsTheRegister()
    {
        const double account =
            Db().ExecuteScalar(QStringLiteral("select COALESCE(SUM(DEBIT), 0) - "
                                              "COALESCE(SUM(CREDIT), 0) from ENTRIES where "
                                              "ACCOUNTID = ?"),
                               {stock})
                .toDouble();
        const double items =
            Db().ExecuteScalar(
                    QStringLiteral("select COALESCE(SUM(STOCKTOTAL), 0) from ARTICLES where TYPEID = 1"))
                .toDouble();
        EXPECT_EQ(MoneyCents(account), MoneyCents(items));
    }
    // The table of stored figures set to no number or past the limit in one place ("line", "move" or
    // "item") of a document of the kind against each step (below).
    enum Kind { InventoryReceipt, BillReceipt, InvoiceIssue };
    void ExpectEveryReaderRefuses(const char* only, Kind kind = InventoryReceipt);
    TInvoiceSaveContext invoiceContext;
    TBillSaveContext billContext;
    int customer = 0, vendor = 0, vat = 0, billNr = 0, figureItems = 0;
    // The stored figures that are no number or past the limit: table, row and column.
    QStringList Unsound()
    {
        QStringList found;
        const std::pair<const char*, std::vector<const char*>> tables[] = {
            {"ARTICLES", {"STOCKQUANTITY", "STOCKPRICE", "STOCKTOTAL", "LASTPURCHASEPRICE"}},
            {"ARTICLES_IN", {"QUANTITY", "PRICE", "LSUM", "QUANTITYLEFT", "LSUMLEFT"}},
            {"ARTICLES_OUT", {"QUANTITY", "PRICE", "LSUM"}},
            {"INVENTORYDETAILS", {"QUANTITY", "PRICE", "LSUM", "PROJECTSUM", "EXPENSESUM"}},
            {"INVOICEDETAILS", {"QUANTITY", "PRICE", "LSUM", "ITEMSTOCKPRICE", "ITEMSTOCKSUM"}},
            {"BILLDETAILS", {"QUANTITY", "PRICE", "LSUM"}},
            {"ENTRIES", {"DEBIT", "CREDIT", "DEBITCURRENCY", "CREDITCURRENCY"}}};
        for (const auto& [table, columns] : tables)
            for (const char* column : columns)
                for (const QVariantList& r : Db().ExecuteRows(
                         QStringLiteral("select %1 from %2 where not %3 order by %1")
                             .arg(QLatin1String(std::string_view(table) == "ARTICLES_IN" ||
                                                        std::string_view(table) == "ARTICLES_OUT"
                                                    ? "Autoinc"
                                                    : "ID"),
                                  QLatin1String(table), StoredFigureSoundSql(QLatin1String(column)))))
                    found << QStringLiteral("%1 %2 %3")
                                 .arg(QLatin1String(table), r[0].toString(), QLatin1String(column));
        return found;
    }
};

// At no quantity an item is worth what its moves add up to, after a save, a delete and a
// re-calculation alike, and the stock account holds the same: the issue that takes the last units
// takes the whole value left; a negative value left (a short issue costed at the last purchase price,
// filled up cheaper) is no issue's cost, as no move carries a negative value, and stays with the item
// until a receipt takes it up. Hand figures, each case on a fresh item of either method; a
// re-calculation after each.
TEST_P(StockFiguresTest, AtNoQuantityAnItemIsWorthWhatItsMovesAddUpTo)
{
    using namespace InventoryType;
    struct D {
        int Type;
        std::vector<std::pair<double, double>> Lines; // quantity, price as typed
    };
    struct Case {
        const char* Name;
        std::vector<D> Docs; // one a day from 2 January
        int Deleted;         // the document deleted after the saves; -1 none
        const char* Saved;   // quantity|value after the saves and the delete
        const char* Recalculated;
        const char* LastLine = ""; // the last line's price|amount as saved, when given
    } cases[] = {
        {"short, filled cheaper, the last unit out: the value left stays",
         {{In, {{10, 2}}}, {Out, {{15, 2}}}, {In, {{6, 1}}}, {Out, {{1, 1}}}},
         -1,
         "0|-5.00",
         "0|-5.00"},
        {"the last units take the value left",
         {{In, {{3, 10.0 / 3}}}, {Out, {{1, 10.0 / 3}}}, {Out, {{2, 3}}}},
         -1,
         "0|0.00",
         "0|0.00",
         "3.335|6.67"},
        {"a receipt that fills a short stock to nothing keeps what is left",
         {{In, {{2, 5}}}, {Out, {{5, 5}}}, {In, {{3, 4}}}},
         -1,
         "0|-3.00",
         "0|-3.00"},
        {"two lines over the stock: the first takes the last units and their value",
         {{In, {{5, 1}}}, {In, {{5, 3}}}, {Out, {{10, 2}, {2, 2}}}},
         -1,
         "-2|-6.00",
         "-2|-6.00",
         "3|6"},
        {"the last unit's issue deleted",
         {{In, {{10, 2}}}, {Out, {{15, 2}}}, {In, {{6, 1}}}, {Out, {{1, 1}}}},
         3,
         "1|-4.00",
         "1|-4.00"},
        {"the first receipt deleted: the rest re-costed from nothing",
         {{In, {{10, 2}}}, {Out, {{15, 2}}}, {In, {{6, 1}}}, {Out, {{1, 1}}}},
         0,
         "-10|-25.00",
         "-10|-10.00"},
        {"the issue of the last units deleted",
         {{In, {{3, 10.0 / 3}}}, {Out, {{1, 10.0 / 3}}}, {Out, {{2, 3}}}},
         2,
         "2|6.67",
         "2|6.67"},
    };
    int n = 0;
    for (const Case& c : cases)
        for (const int method : {ArticleMethod::Average, ArticleMethod::Fifo}) {
            SCOPED_TRACE(testing::Message() << c.Name << (method == ArticleMethod::Fifo ? " (FIFO)" : ""));
            const int item = ItemOf(QStringLiteral("Z%1").arg(++n), method);
            std::vector<int> docs;
            TDateTime day = Day(2014, 1, 2);
            for (const D& d : c.Docs) {
                std::vector<L> lines;
                for (const auto& [q, p] : d.Lines)
                    lines.push_back({item, q, p});
                docs.push_back(Inventory(d.Type, day, lines));
                day = day + 1;
            }
            if (*c.LastLine) {
                EXPECT_EQ(RowsAsText(Db(),
                                     QStringLiteral("select PRICE, LSUM from INVENTORYDETAILS where "
                                                    "INVENTORYID = ? order by ID desc"),
                                     {docs.back()})
                              .front(),
                          QLatin1String(c.LastLine));
            }
            if (c.Deleted >= 0) {
                ASSERT_EQ(Delete(docs[size_t(c.Deleted)]).Outcome, TInventoryDeleteOutcome::Deleted);
            }
            auto [saved, moves] = ItemAndMoves(item);
            EXPECT_EQ(saved, QLatin1String(c.Saved));
            EXPECT_EQ(moves, saved);
            ExpectStockAccountIsTheRegister();
            const TStockRecalcResult r = Run();
            ASSERT_EQ(r.Outcome, TStockRecalcOutcome::Ended) << r.Report.toStdString();
            std::tie(saved, moves) = ItemAndMoves(item);
            EXPECT_EQ(saved, QLatin1String(c.Recalculated));
            EXPECT_EQ(moves, saved);
            ExpectStockAccountIsTheRegister();
        }
}

// Stored figures that are no number or past the limit, each set by SQL (as an older version or
// another program might have stored it) on a document the program saved: a receipt of 10 at 2 (an
// inventory document or a bill), or an invoice issuing 4 of such a receipt; in its line, in its move,
// in its item's running figures; against each step, on both engines. A step that reads the figure
// refuses naming the document, the line and the field (or the item and the field) and writes nothing;
// a step that does not read it goes on; the re-calculation makes the moves and the items anew from the
// lines, so only a line's figure stops it. Nothing that is no number is ever written. The file engine
// keeps no NaN (a bound NaN is stored NULL), so there another program's text 'NaN' stands for it. Set
// ZOLBEK_PRINT_FIGURES to print the table. The new receipt and the issue of an inventory row are
// inventory documents, of a bill's or an invoice's row a bill and an invoice.
// (Each place and kind is a test of its own.)
void StockFiguresTest::ExpectEveryReaderRefuses(const char* only, Kind kind)
{
    const bool server = GetParam() == TCompanyEngine::Server;
    const bool print = qEnvironmentVariableIsSet("ZOLBEK_PRINT_FIGURES");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Place {
        const char* Name;
        const char* Table;
        const char* Columns[3]; // quantity, price, amount
        const char* Fields[3];  // as refusals name them
    };
    const char* const moved[3] = {"Quantity moved", "Price moved", "Amount moved"};
    const Place places[] = {
        kind == InventoryReceipt ? Place{"line",
                                         "INVENTORYDETAILS",
                                         {"QUANTITY", "PRICE", "LSUM"},
                                         {"Quantity", "Price", "Amount"}}
        : kind == BillReceipt
            ? Place{"line", "BILLDETAILS", {"QUANTITY", "PRICE", "LSUM"}, {"Quantity", "Price", "Amount"}}
            : Place{"line",
                    "INVOICEDETAILS",
                    {"QUANTITY", "ITEMSTOCKPRICE", "ITEMSTOCKSUM"},
                    {"Quantity", "Cost price", "Cost"}},
        kind == InvoiceIssue
            ? Place{"move", "ARTICLES_OUT", {"QUANTITY", "PRICE", "LSUM"}, {moved[0], moved[1], moved[2]}}
            : Place{"move", "ARTICLES_IN", {"QUANTITY", "PRICE", "LSUM"}, {moved[0], moved[1], moved[2]}},
        {"item",
         "ARTICLES",
         {"STOCKQUANTITY", "STOCKPRICE", "STOCKTOTAL"},
         {"Stock quantity", "Unit cost", "Stock value"}},
    };
    const QString moveType = QLatin1String(kind == InventoryReceipt ? StockDocument::Receipt
                                           : kind == BillReceipt    ? StockDocument::Bill
                                                                    : StockDocument::Invoice);
    const bool bill = kind == BillReceipt;
    enum Step { NewReceipt, Issue, EditStep, DeleteStep, Recalc };
    const char* stepNames[] = {"new receipt", "issue", "edit", "delete", "re-calculation"};
    // Which steps read a place's figure: a new receipt and an issue read only the item's.
    const auto reads = [](const Place& p, Step step) {
        if (step == NewReceipt || step == Issue)
            return std::string_view(p.Table) == "ARTICLES";
        if (step == Recalc)
            return std::string_view(p.Name) == "line";
        return true;
    };
    const std::pair<const char*, double> values[] = {
        {"inf", inf}, {"-inf", -inf}, {"NaN", nan}, {"1e308", 1e308}};
    QStringList table;
    for (const int method : {ArticleMethod::Average, ArticleMethod::Fifo})
        for (const Place& place : places)
            if (std::string_view(place.Name) == only)
                for (int f = 0; f < 3; ++f)
                    for (const auto& poisoned : values) {
                        const char* valueName = poisoned.first;
                        const double value = poisoned.second;
                        const char* kindName = kind == InventoryReceipt ? "inventory receipt"
                                               : bill                   ? "bill"
                                                                        : "invoice";
                        const QString name =
                            QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(QLatin1String(kindName),
                                     QLatin1String(method == ArticleMethod::Fifo ? "FIFO" : "average"),
                                     QLatin1String(place.Name), QLatin1String(place.Columns[f]),
                                     QLatin1String(valueName));
                        SCOPED_TRACE(name.toStdString());
                        const QString code = QStringLiteral("P%1").arg(++figureItems);
                        const int item = ItemOf(code, method);
                        int doc = 0;
                        QString number;
                        if (kind == BillReceipt) {
                            const TBillSaveResult r = NewBill(Day(2014, 1, 2), {item, 10, 2});
                            EXPECT_TRUE(r.Saved()) << r.Message.toStdString();
                            doc = r.BillId;
                            number = QStringLiteral("Bill B%1").arg(billNr);
                        } else {
                            doc = Inventory(InventoryType::In, Day(2014, 1, 2), {{item, 10, 2}});
                            number = QStringLiteral("Inventory incoming transaction N1");
                        }
                        if (kind == InvoiceIssue) {
                            const TInvoiceSaveResult r = NewInvoice(Day(2014, 1, 3), {item, 4, 5});
                            EXPECT_TRUE(r.Saved()) << r.Message.toStdString();
                            doc = r.InvoiceId;
                            number = QStringLiteral("Invoice A%1").arg(invoiceNr);
                        }
                        const std::string_view t(place.Table);
                        const QString where =
                            t == "ARTICLES" ? QStringLiteral("ID = %1").arg(item)
                            : t.starts_with("ARTICLES_")
                                ? QStringLiteral("DOCUMENTID = %1 and DOCUMENTTYPE = '%2'")
                                      .arg(doc)
                                      .arg(moveType)
                            : t == "INVENTORYDETAILS" ? QStringLiteral("INVENTORYID = %1").arg(doc)
                            : t == "BILLDETAILS"      ? QStringLiteral("BILLID = %1").arg(doc)
                                                      : QStringLiteral("INVOICEID = %1").arg(doc);
                        const QVariant was = Db().ExecuteScalar(
                            QStringLiteral("select %1 from %2 where %3")
                                .arg(QLatin1String(place.Columns[f]), QLatin1String(place.Table), where));
                        const auto poison = [&] {
                            if (std::isnan(value) && !server)
                                Db().Execute(QStringLiteral("update %1 set %2 = 'NaN' where %3")
                                                 .arg(QLatin1String(place.Table),
                                                      QLatin1String(place.Columns[f]), where));
                            else
                                Db().Execute(QStringLiteral("update %1 set %2 = ? where %3")
                                                 .arg(QLatin1String(place.Table),
                                                      QLatin1String(place.Columns[f]), where),
                                             {value});
                        };
                        poison();
                        const QStringList unsound = Unsound();
                        ASSERT_EQ(unsound.size(), 1) << unsound.join(u',').toStdString();
                        QStringList row{name};
                        for (const Step step : {NewReceipt, Issue, EditStep, DeleteStep, Recalc}) {
                            SCOPED_TRACE(stepNames[step]);
                            const QStringList before = Books();
                            bool done = false;
                            QString message;
                            switch (step) {
                            case NewReceipt:
                            case Issue: {
                                if (kind == InventoryReceipt) {
                                    const TInventorySaveResult r =
                                        SaveNew(step == Issue ? InventoryType::Out : InventoryType::In,
                                                Day(2014, 1, 3), {{item, 1, 2}});
                                    done = r.Saved;
                                    message = r.Messages.join(u'|');
                                } else if (step == NewReceipt) {
                                    // Before the document, so that a FIFO issue takes it first.
                                    const TBillSaveResult r = NewBill(Day(2014, 1, 1), {item, 1, 2});
                                    done = r.Saved();
                                    message = r.Message;
                                } else {
                                    const TInvoiceSaveResult r = NewInvoice(Day(2014, 1, 3), {item, 1, 5});
                                    done = r.Saved();
                                    message = r.Message;
                                }
                                break;
                            }
                            case EditStep: {
                                if (kind == InventoryReceipt) {
                                    const TInventorySaveResult r = Edit(doc, 11);
                                    done = r.Saved;
                                    message = r.Messages.join(u'|');
                                } else {
                                    message = EditTrade(bill, doc, bill ? 11 : 5,
                                                        Day(2014, 1, kind == InvoiceIssue ? 3 : 2));
                                    done = message.isEmpty();
                                }
                                break;
                            }
                            case DeleteStep: {
                                if (kind == InventoryReceipt) {
                                    const TInventoryDeleteResult r = Delete(doc);
                                    done = r.Outcome == TInventoryDeleteOutcome::Deleted;
                                    message = r.Message;
                                } else {
                                    const TDocumentDeleteResult r = DeleteTrade(bill, doc);
                                    done = r.Outcome == TDocumentDeleteOutcome::Deleted;
                                    message = r.Message;
                                }
                                break;
                            }
                            case Recalc: {
                                const TStockRecalcResult r = Run();
                                done = r.Outcome == TStockRecalcOutcome::Ended;
                                message = r.Report.trimmed();
                                break;
                            }
                            }
                            const bool refused = reads(place, step);
                            EXPECT_EQ(done, !refused) << message.toStdString();
                            if (refused) {
                                const QString reason =
                                    QLatin1String(std::isfinite(value) ? JournalSaveText::AmountTooLarge
                                                                       : JournalSaveText::NotANumber);
                                // An edit shows the stored price on its line: the save's check of the
                                // line as shown refuses it first, naming the line and the field.
                                const bool shownPrice = step == EditStep &&
                                                        std::string_view(place.Columns[f]) == "PRICE" &&
                                                        std::string_view(place.Name) == "line";
                                const QString named = t == "ARTICLES" ? QStringLiteral("Item %1, ").arg(code)
                                                      : shownPrice    ? QStringLiteral("Line 1, ")
                                                                      : number + QStringLiteral(", Line 1, ");
                                EXPECT_EQ(message, named + QLatin1String(place.Fields[f]) +
                                                       QStringLiteral(": ") + reason);
                                EXPECT_EQ(Books(), before);
                                EXPECT_EQ(Unsound(), unsound);
                            } else {
                                // What the step wrote is sound; the poisoned figure is there until a
                                // run makes it anew.
                                EXPECT_EQ(Unsound(), step == Recalc ? QStringList() : unsound);
                                if (step == Recalc) {
                                    const auto [saved, moves] = ItemAndMoves(item);
                                    EXPECT_EQ(saved, moves);
                                }
                            }
                            row << (done ? QStringLiteral("done") : QStringLiteral("refused: ") + message);
                        }
                        // The figure as it was, so that no later run stops at it.
                        Db().Execute(
                            QStringLiteral("update %1 set %2 = ? where %3")
                                .arg(QLatin1String(place.Table), QLatin1String(place.Columns[f]), where),
                            {was});
                        table << row.join(QStringLiteral(" | "));
                    }
    if (print)
        for (const QString& line : table)
            std::printf("%s | %s\n", server ? "server" : "file", qPrintable(line));
}

TEST_P(StockFiguresTest, StoredLineFiguresThatAreNoNumberAreRefusedByEveryReader)
{
    ExpectEveryReaderRefuses("line");
}

TEST_P(StockFiguresTest, StoredMoveFiguresThatAreNoNumberAreRefusedByEveryReader)
{
    ExpectEveryReaderRefuses("move");
}

TEST_P(StockFiguresTest, StoredItemFiguresThatAreNoNumberAreRefusedByEveryReader)
{
    ExpectEveryReaderRefuses("item");
}

TEST_P(StockFiguresTest, StoredBillLineFiguresThatAreNoNumberAreRefusedByEveryReader)
{
    ExpectEveryReaderRefuses("line", BillReceipt);
}

TEST_P(StockFiguresTest, StoredBillMoveFiguresThatAreNoNumberAreRefusedByEveryReader)
{
    ExpectEveryReaderRefuses("move", BillReceipt);
}

TEST_P(StockFiguresTest, StoredBillItemFiguresThatAreNoNumberAreRefusedByEveryReader)
{
    ExpectEveryReaderRefuses("item", BillReceipt);
}

TEST_P(StockFiguresTest, StoredInvoiceLineFiguresThatAreNoNumberAreRefusedByEveryReader)
{
    ExpectEveryReaderRefuses("line", InvoiceIssue);
}

TEST_P(StockFiguresTest, StoredInvoiceMoveFiguresThatAreNoNumberAreRefusedByEveryReader)
{
    ExpectEveryReaderRefuses("move", InvoiceIssue);
}

TEST_P(StockFiguresTest, StoredInvoiceItemFiguresThatAreNoNumberAreRefusedByEveryReader)
{
    ExpectEveryReaderRefuses("item", InvoiceIssue);
}

// The rate of a bill or an invoice with a stock line, and a production document's entries, that are
// no number or past the limit (set by SQL on documents the program saved) stop the re-calculation
// before it writes anything, naming the document and the field (a bill's delete and edit so too);
// set back, the run ends.
TEST_P(StockFiguresTest, StoredRatesAndProductionEntriesThatAreNoNumberStopTheRun)
{
    const bool server = GetParam() == TCompanyEngine::Server;
    const int a = ItemOf(QStringLiteral("RA"), ArticleMethod::Average);
    const int b = ItemOf(QStringLiteral("RB"), ArticleMethod::Fifo);
    const TBillSaveResult bill = NewBill(Day(2014, 1, 2), {a, 10, 2});
    ASSERT_TRUE(bill.Saved()) << bill.Message.toStdString();
    Inventory(InventoryType::In, Day(2014, 1, 2), {{b, 10, 3}});
    const TInvoiceSaveResult invoice = NewInvoice(Day(2014, 1, 3), {a, 4, 5});
    ASSERT_TRUE(invoice.Saved()) << invoice.Message.toStdString();
    const int production = Inventory(InventoryType::Production, Day(2014, 1, 4), {{a, 1, 3}, {b, -1, 3}});
    const QString entries =
        QStringLiteral("BATCHID = (select BATCHID from INVENTORY where ID = %1) and %2 <> 0").arg(production);
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* Table;
        const char* Column;
        QString Where;
        const char* Named;
    } places[] = {
        {"BILLS", "CURRENCYRATE", QStringLiteral("ID = %1").arg(bill.BillId), "Bill B1, Rate"},
        {"INVOICES", "CURRENCYRATE", QStringLiteral("ID = %1").arg(invoice.InvoiceId), "Invoice A1, Rate"},
        {"ENTRIES", "DEBIT", entries.arg(QLatin1String("DEBIT")), "Inventory production N1, Debit"},
        {"ENTRIES", "CREDIT", entries.arg(QLatin1String("CREDIT")), "Inventory production N1, Credit"},
    };
    const std::pair<const char*, double> values[] = {
        {"inf", inf}, {"-inf", -inf}, {"NaN", 0}, {"1e308", 1e308}};
    for (const auto& place : places)
        for (const auto& [valueName, value] : values) {
            SCOPED_TRACE(testing::Message() << place.Table << " " << place.Column << " " << valueName);
            const QString column = QLatin1String(place.Column);
            const auto was = Db().ExecuteRows(QStringLiteral("select ID, %1 from %2 where %3")
                                                  .arg(column, QLatin1String(place.Table), place.Where));
            ASSERT_FALSE(was.empty());
            const QString set = QStringLiteral("update %1 set %2 = %3 where %4")
                                    .arg(QLatin1String(place.Table), column,
                                         std::string_view(valueName) != "NaN" ? QStringLiteral("?")
                                         : server ? QStringLiteral("'NaN'::float8")
                                                  : QStringLiteral("'NaN'"),
                                         place.Where);
            Db().Execute(set, std::string_view(valueName) != "NaN" ? QVariantList{value} : QVariantList{});
            const QStringList before = Books();
            const TStockRecalcResult r = Run();
            EXPECT_EQ(r.Outcome, TStockRecalcOutcome::DocumentsWrong);
            EXPECT_EQ(r.Report.trimmed(), QLatin1String(place.Named) + QStringLiteral(": ") +
                                              QLatin1String(std::string_view(valueName) == "1e308"
                                                                ? JournalSaveText::AmountTooLarge
                                                                : JournalSaveText::NotANumber));
            EXPECT_EQ(Books(), before);
            // A bill's delete and edit price its receipts at the stored rate too.
            if (std::string_view(place.Table) == "BILLS") {
                EXPECT_EQ(DeleteTrade(true, bill.BillId).Message, r.Report.trimmed());
                EXPECT_EQ(EditTrade(true, bill.BillId, 11, Day(2014, 1, 2)), r.Report.trimmed());
                EXPECT_EQ(Books(), before);
            }
            for (const QVariantList& row : was)
                Db().Execute(QStringLiteral("update %1 set %2 = ? where ID = ?")
                                 .arg(QLatin1String(place.Table), column),
                             {row[1], row[0]});
        }
    const TStockRecalcResult r = Run();
    EXPECT_EQ(r.Outcome, TStockRecalcOutcome::Ended) << r.Report.toStdString();
}

// A working line whose quantity is no number (set in the working copy, as no window would) is
// refused by the save's own check naming the line and the field, in a new document and in an edit of
// every kind, on a receipt and on an issue line; nothing is stored.
TEST_P(StockFiguresTest, AWorkingQuantityThatIsNoNumberIsRefusedByName)
{
    using namespace InventoryType;
    const double inf = std::numeric_limits<double>::infinity();
    const int a = ItemOf(QStringLiteral("WA"), ArticleMethod::Average);
    const int b = ItemOf(QStringLiteral("WB"), ArticleMethod::Fifo);
    Inventory(In, Day(2014, 1, 2), {{a, 10, 2}, {b, 10, 3}});
    const QString refusal = QStringLiteral("Line 2, Quantity: ") + QLatin1String(JournalSaveText::NotANumber);
    for (const int type : {In, Out, Production, BeginningBalance})
        for (const double q : {inf, -inf})
            for (const bool edit : {false, true}) {
                SCOPED_TRACE(testing::Message() << type << " " << q << (edit ? " edit" : " new"));
                const std::vector<L> lines = type == Production ? std::vector<L>{{a, 1, 3}, {b, -1, 3}}
                                                                : std::vector<L>{{a, 2, 2}, {b, 1, 3}};
                int stored = 0;
                if (edit) {
                    stored = Inventory(type, Day(2014, 1, 3), lines);
                    Db().Execute(QStringLiteral("delete from INUSE"));
                    TEditLocks locks(&Db());
                    ASSERT_TRUE(locks.Take(QLatin1String(LockKind::Inventory), stored, context.User));
                    ASSERT_TRUE(CopyInventoryToWorking(Db(), stored).Found);
                } else {
                    int id = NewInventoryWorkingDocument(Db(), type, Day(2014, 1, 3), QStringLiteral("N1"));
                    for (size_t k = 0; k < lines.size(); ++k) {
                        if (k > 0)
                            id = AppendInventoryWorkingLine(Db(), int(k) + 1);
                        Db().Execute(
                            QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = ? where ID = ?"),
                            {lines[k].Quantity, id});
                        ASSERT_TRUE(ApplyInventoryArticle(Db(), id, lines[k].Article).Refusal.isEmpty());
                        Db().Execute(
                            QStringLiteral(
                                "update memory.MINVENTORYDETAILS set PRICE = ?, LSUM = ? where ID = ?"),
                            {lines[k].Price, InventoryLineAmount(lines[k].Quantity, lines[k].Price), id});
                    }
                }
                Db().Execute(
                    QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = ? where HIDENLINENO = 2"),
                    {q});
                const QStringList before = Books();
                const TInventorySaveResult r = SaveInventory(Db(), context);
                EXPECT_FALSE(r.Saved);
                EXPECT_EQ(r.Messages, QStringList{refusal});
                EXPECT_EQ(Books(), before);
                Db().Execute(QStringLiteral("delete from INUSE"));
            }
}

INSTANTIATE_TEST_SUITE_P(Engines, StockRecalcTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, StockFiguresTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace stock_recalc_test
