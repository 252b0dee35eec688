// The re-calculation on the company: the rebuild and the check, the working set from the stock on the
// start date, the documents read a window at a time in replay order, each issue's cost written back
// by index, and the items' figures at the end; all in one unit of work under the write claims.

#include "app/uCompanySchema.h"
#include "inventory/uStockOnDate.h"
#include "inventory/uStockRecalc.h"
#include "inventory/uStockTables.h"
#include "ledger/uImportBulk.h"
#include "platform/rtl/uStoredDate.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uRowReading.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

namespace stock_recalc_run {

// Fifteen significant digits keep the noise of binary fractions out of a memo: 0.1 prints as "0.1"
// and 1250000 as "1250000", with no trailing zeros. Qt turns to exponent form from 1e15 upwards.
QString QuantityText(double quantity)
{
    return QString::number(quantity, 'g', 15);
}

// Writes the replay's results: the lines, moves, invoices and entries a block of rows to a statement
// (by key), written by Flush at the latest; the shares row by row.
class TRecalcWriter : public TRecalcSink {
public:
    // The database and the hooks are kept by reference and must outlive the writer. A null trace
    // means that Trace records nothing.
    TRecalcWriter(TDatabase& db, const TStockRunHooks& hooks, std::vector<TStockRecalcTraceRow>* trace)
        : FDb(db), FHooks(hooks), FTrace(trace)
    {
    }

    // The journal entries of a window's invoices and Out documents, read before their replay in one
    // statement (the replay changes none of the columns read).
    void ReadEntries(const std::vector<TRecalcDocument>& window)
    {
        FBatchEntries.clear();
        // FLineEntries is derived from FBatchEntries, so the mark of the document it was built for
        // is dropped together with the old window's entries. InvoiceLine then builds it anew from
        // the new ones.
        FEntriesOf = 0;
        QVariantList batches;
        // Two documents may carry the same batch id; it is asked for once.
        QSet<int> seen;
        for (const TRecalcDocument& d : window)
            if ((d.Kind == RecalcKind::Invoice || d.Kind == RecalcKind::Out) && !seen.contains(d.BatchId)) {
                seen.insert(d.BatchId);
                batches << d.BatchId;
            }
        // A window with no invoice and no Out document needs no statement; the map stays empty.
        if (batches.isEmpty())
            return;
        // The order by ID matters beyond tidiness: InvoiceLine gives the credit to the first entry
        // of a line, and OutEnd may give the debit to the first entry of a group, so another order
        // would swap the sides.
        ForEachRow(FDb,
                   QStringLiteral("select BATCHID, ID, ACCOUNTID, INVENTORY_ACCOUNTID, INVENTORY_DIVISIONID, "
                                  "INVENTORY, INVOICE_INVENTORY from ENTRIES where BATCHID in (%1) order by "
                                  "BATCHID, ID")
                       .arg(StockSqlMarks(batches.size())),
                   batches, [&](const TRowValues& r) {
                       TBatchEntry e;
                       e.Id = StockRowInt(r, 1);
                       e.AccountId = StockRowInt(r, 2);
                       // Null is recorded apart from the number, because OutEnd must pass over
                       // entries that have no line account and not match them by whatever number
                       // was read.
                       e.HasLineAccount = !r.IsNull(3);
                       e.LineAccountId = StockRowInt(r, 3);
                       e.DivisionId = StockRowInt(r, 4);
                       e.StockAccountId = StockRowInt(r, 5);
                       e.HasLine = !r.IsNull(6);
                       e.LineId = StockRowInt(r, 6);
                       FBatchEntries[StockRowInt(r, 0)].push_back(e);
                   });
    }

    // Every row held so far written. The replay reads of a document only what no other document's
    // replay writes, so rows may be held across windows: a statement then carries many windows' rows.
    void Flush()
    {
        for (TRowsUpdate* update : Updates())
            update->Flush();
    }
    // Counts the rows waiting in all the updates together. The run compares this sum, not a single
    // table's count, with HeldRows.
    qsizetype Held()
    {
        qsizetype held = 0;
        for (const TRowsUpdate* update : Updates())
            held += update->Held();
        return held;
    }

    // Posts one invoice line's cost to the places that repeat it: the journal entries, the invoice
    // line itself, the outgoing stock move and the project shares. ReadEntries must have run for
    // the window that holds the document.
    void InvoiceLine(const TRecalcDocument& doc, const TRecalcLine& l, const TRecalcItem& item, double cost,
                     double margin) override
    {
        // This is called once a line, so the document's entries are grouped by line on its first
        // line and reused for the rest.
        if (FEntriesOf != doc.Id) {
            FEntriesOf = doc.Id;
            FLineEntries.clear();
            for (const TBatchEntry& e : BatchEntries(doc.BatchId))
                if (e.HasLine)
                    FLineEntries[e.LineId].push_back(e.Id);
        }
        const QString memo =
            StockRecalcMemo(l.Description, QuantityText(StockR3(l.Quantity)), item.Unit, PriceText(item));
        // The first entry takes the credit, the others the debit.
        const QList<int>& entries = StockRowsOf(FLineEntries, l.Id);
        // With entries 71 and 72 on a line and a cost of 12.5, entry 71 gets credit 12.5 and entry
        // 72 debit 12.5. The currency amount is 0 on both. A line with no entries posts nothing
        // here.
        for (qsizetype k = 0; k < entries.size(); ++k)
            Entry(entries[k], k != 0, cost, 0.0, memo);
        FInvoiceLines.Add({l.Id}, {cost, item.Price, StockR2(margin)});
        // The move is found by the line's FirstId, while the line itself is updated by its Id. The
        // two are not interchangeable: ARTICLES_OUT.LINEID holds FIRSTID.
        Move("ARTICLES_OUT", "MA", doc.Id, l.FirstId, item.Price, cost);
        // A line without an entry has no shares of its own: the rows of entry 0 are other lines'.
        if (l.EntryId != 0 && SharedEntries().contains(l.EntryId))
            Spread(
                QStringLiteral("select ID, PERCENT from SPROJECTS where ENTRYID = ? and FROMINVENTORY = 'Y' "
                               "order by ID"),
                {l.EntryId}, "SPROJECTS", cost, -1);
    }

    void InvoiceEnd(const TRecalcDocument& doc, double profit) override { FInvoices.Add({doc.Id}, {profit}); }

    void OutLine(const TRecalcDocument& doc, const TRecalcLine& l, const TRecalcItem& item,
                 double cost) override
    {
        FInventoryLines.Add({l.Id}, {item.Price, cost});
        Move("ARTICLES_OUT", "LV", doc.Id, l.FirstId, item.Price, cost);
        LineShares(doc, l, cost);
    }

    // Each group of (department, line account, stock account) posts its new sum: the line account's
    // entries on the debit, the stock account's on the credit.
    void OutEnd(const TRecalcDocument& doc, const std::vector<TRecalcItem*>& itemOfLine) override
    {
        // One posting group: its running sum, its number of lines, and the index in doc.Lines of
        // its first line, from which a memo can be made.
        struct Group {
            double Sum = 0;
            int Count = 0;
            size_t First = 0;
        };
        std::map<std::tuple<int, int, int>, Group> groups;
        for (size_t k = 0; k < doc.Lines.size(); ++k) {
            const TRecalcLine& l = doc.Lines[k];
            // The department goes through PostingDivision before it becomes part of the key, since
            // the key is compared with the department stored on the journal entries.
            Group& g = groups[{PostingDivision(l.DivisionId), l.AccountId, l.StockAccountId}];
            // The count is tested before it is raised, so First is set by the group's first line
            // and left alone by later ones.
            if (g.Count++ == 0)
                g.First = k;
            // Sums are taken from the lines as they stand at this call, so the replay has to have
            // put the new costs into doc.Lines before it calls OutEnd.
            g.Sum += l.Sum;
        }
        const std::vector<TBatchEntry>& entries = BatchEntries(doc.BatchId);
        for (const auto& [key, g] : groups) {
            const auto& [division, account, stockAccount] = key;
            // Rounding is done once on the group's total, not line by line, so that small
            // differences of the lines do not add up in the posting.
            const double total = StockR2(g.Sum);
            const TRecalcItem* item = itemOfLine[g.First];
            const TRecalcLine& first = doc.Lines[g.First];
            // A memo describes a single line, so it is made just for a group of one whose item is
            // known. Otherwise it stays empty, and Entry then leaves the stored memo as it is.
            const QString memo = g.Count == 1 && item ? StockRecalcMemo(first.Description,
                                                                        QuantityText(StockR3(first.Quantity)),
                                                                        item->Unit, PriceText(*item))
                                                      : QString();
            // Used when the line account equals the stock account, where the entry's account can't
            // tell the sides apart.
            bool debitGiven = false;
            for (const TBatchEntry& e : entries) {
                if (!e.HasLineAccount || e.LineAccountId != account || e.DivisionId != division ||
                    e.StockAccountId != stockAccount)
                    continue;
                // With line account 10 and stock account 20, the entry on 10 takes the debit and
                // the one on 20 the credit. If both are 20, the first matching entry in ID order
                // takes the debit and later ones the credit.
                const bool debit = account != stockAccount ? e.AccountId == account : !debitGiven;
                debitGiven = debitGiven || debit;
                Entry(e.Id, debit, total, total, memo);
            }
        }
    }

    // The line is given l.Sum with its own sign, while Move stores the size of the cost without a
    // sign. The journal side is posted later for the whole group by ProductionConsumed.
    void ProductionMaterial(const TRecalcDocument& doc, const TRecalcLine& l, const TRecalcItem& item,
                            double cost) override
    {
        FInventoryLines.Add({l.Id}, {item.Price, l.Sum});
        Move("ARTICLES_OUT", "LV", doc.Id, l.FirstId, item.Price, cost);
    }

    // Posts a group of consumed materials as one credit. When the entry is missing, the group is
    // logged and nothing is posted for it, but the run goes on.
    void ProductionConsumed(const TRecalcDocument& doc, const TRecalcGroup& g, const TRecalcEntry* entry,
                            const TRecalcItem* item) override
    {
        if (!entry) {
            MissingEntry(doc);
            return;
        }
        // The absolute value is taken because a group's sum may be negative, while the credit
        // column is given a positive figure. The memo's quantity loses its sign for the same
        // reason.
        const double credit = std::fabs(StockR2(g.Sum));
        QString memo;
        if (g.Lines.size() == 1 && item) {
            const TRecalcLine& l = doc.Lines[g.Lines.front()];
            memo = StockRecalcMemo(l.Description, QuantityText(StockR3(std::fabs(l.Quantity))), item->Unit,
                                   PriceText(*item));
        }
        Entry(entry->Id, false, credit, credit, memo);
    }

    // Writes the finished product of a production document. The group must hold at least one line;
    // its first line supplies the text, the quantity and the keys.
    void ProductionOutput(const TRecalcDocument& doc, const TRecalcGroup& g, const TRecalcEntry* entry,
                          const TRecalcItem& item, double value, double unitCost) override
    {
        const TRecalcLine& l = doc.Lines[g.Lines.front()];
        const double sum = StockR2(value);
        if (entry) {
            // The memo shows this output's own unit cost and not the item's running price, so
            // PriceText and its cached text are not used.
            Entry(entry->Id, true, sum, sum,
                  StockRecalcMemo(l.Description, QuantityText(l.Quantity), item.Unit, unitCost));
        } else {
            MissingEntry(doc);
        }
        // The line and the incoming move are written even when the journal entry is missing, so
        // the stock figures do not depend on the posting.
        FInventoryLines.Add({l.Id}, {unitCost, sum});
        Move("ARTICLES_IN", "LS", doc.Id, l.FirstId, unitCost, sum);
    }

    // The item's quantity and value are copied as they stand at the call, so a trace row shows the
    // running stock beside the change. The rows keep the order of the calls.
    void Trace(const char* kind, const TRecalcItem& item, TDateTime date, double quantity,
               double amount) override
    {
        if (FTrace)
            FTrace->push_back(
                {QLatin1String(kind), item.Id, date, quantity, item.Quantity, amount, item.Value});
    }

    void Warning(const QString& line) override
    {
        if (FHooks.LogLine)
            FHooks.LogLine(line);
    }
    // Tells the replay whether a text handed to Warning would reach a log.
    bool TakesWarnings() const override { return bool(FHooks.LogLine); }

private:
    // Flush and Held both go through this list. A new TRowsUpdate member has to be added here, or
    // its rows would be neither counted nor written by Flush.
    std::array<TRowsUpdate*, 6> Updates()
    {
        return {&FInvoiceLines, &FInventoryLines, &FInvoices, &FMovesOut, &FMovesIn, &FEntries};
    }

    // A journal entry of a window's batch as the writer needs it: INVENTORY_ACCOUNTID (the line
    // account of an Out document's group, null on other entries), INVENTORY_DIVISIONID, INVENTORY
    // (the group's stock account) and INVOICE_INVENTORY (the invoice line it was posted for).
    struct TBatchEntry {
        int Id = 0, AccountId = 0;
        bool HasLineAccount = false;
        int LineAccountId = 0, DivisionId = 0, StockAccountId = 0;
        bool HasLine = false;
        int LineId = 0;
    };
    // Finds the entries of the current window alone, since ReadEntries empties the map for each
    // window. The reference must not be kept beyond that.
    const std::vector<TBatchEntry>& BatchEntries(int batchId) const
    {
        return StockRowsOf(FBatchEntries, batchId);
    }

    // An item's running price as a memo shows it: formatted again only when the price changed.
    const QString& PriceText(const TRecalcItem& item)
    {
        auto& [price, text] = FPriceTexts[item.Id];
        // A new record starts with price 0 and a null text. Without the null test, an item whose
        // price is 0 would match the record at once and show an empty price.
        if (text.isNull() || price != item.Price) {
            price = item.Price;
            text = StockRecalcPriceText(item.Price);
        }
        return text;
    }

    // An entry's new debit or credit (amount, currency amount) and its memo when there is one.
    void Entry(int id, bool debit, double amount, double currencyAmount, const QString& memo)
    {
        // A null value means that the column is not given and keeps what is stored. A credit of
        // 12.5 is therefore sent as null, null, 12.5, the currency amount and the memo, in the
        // column order of FEntries.
        const QVariant none;
        const QVariant text = memo.isEmpty() ? none : QVariant(memo);
        if (debit)
            FEntries.Add({id}, {amount, currencyAmount, none, none, text});
        else
            FEntries.Add({id}, {none, none, amount, currencyAmount, text});
    }

    // Queues one stock move under its key of type, document and line. Price and sum are stored
    // without a sign, because the choice of table already tells whether goods came in or went out.
    void Move(const char* table, const char* type, int documentId, int lineId, double price, double sum)
    {
        (std::string_view(table) == "ARTICLES_IN" ? FMovesIn : FMovesOut)
            .Add({QLatin1String(type), documentId, lineId}, {std::fabs(price), std::fabs(sum)});
    }

    // The invoice entries and the inventory lines that have shares, each read once for the run, so
    // a line without shares costs no statement.
    const QSet<int>& SharedEntries()
    {
        // Read at the first call and kept for the whole run. That holds because Spread changes
        // SUMMA alone and never which entries have shares.
        if (!FSharedEntries) {
            FSharedEntries.emplace();
            for (const QVariantList& r : FDb.ExecuteRows(QStringLiteral(
                     "select distinct ENTRYID from SPROJECTS where FROMINVENTORY = 'Y' and ENTRYID <> 0")))
                FSharedEntries->insert(r[0].toInt());
        }
        return *FSharedEntries;
    }
    const QSet<int>& SharedInventoryLines()
    {
        if (!FSharedLines) {
            FSharedLines.emplace();
            // A line may have project shares, cost centre shares or both. One set covers both
            // tables, and LineShares then asks each of them.
            for (const char* table : {"SPROJECTS", "SEXPENSES"})
                for (const QVariantList& r :
                     FDb.ExecuteRows(QStringLiteral("select distinct DETAILID from %1 where MODULEID = 5")
                                         .arg(QLatin1String(table))))
                    FSharedLines->insert(r[0].toInt());
        }
        return *FSharedLines;
    }

    // An Out line's shares: projects take minus the cost, cost centres the cost.
    void LineShares(const TRecalcDocument& doc, const TRecalcLine& l, double cost)
    {
        // The set knows the line by FirstId without its document, so a hit is just a reason to
        // look. The selects below also ask for DOCUMENTID and may still return no rows.
        if (!SharedInventoryLines().contains(l.FirstId))
            return;
        Spread(QStringLiteral(
                   "select ID, PERCENT from SPROJECTS where DETAILID = ? and DOCUMENTID = ? and MODULEID = 5 "
                   "order by ID"),
               {l.FirstId, doc.Id}, "SPROJECTS", cost, -1);
        Spread(QStringLiteral(
                   "select ID, PERCENT from SEXPENSES where DETAILID = ? and DOCUMENTID = ? and MODULEID = 5 "
                   "order by ID"),
               {l.FirstId, doc.Id}, "SEXPENSES", cost, 1);
    }

    // Splits a cost over the share rows found by the select and writes each amount at once, not
    // through the held updates. The sign sets the direction: a share of 12.5 is stored as -12.5
    // with sign -1 and as 12.5 with sign 1.
    void Spread(const QString& select, const QVariantList& params, const char* table, double cost, int sign)
    {
        const auto rows = FDb.ExecuteRows(select, params);
        if (rows.empty())
            return;
        std::vector<double> percents;
        percents.reserve(rows.size());
        for (const QVariantList& r : rows)
            percents.push_back(r[1].toDouble());
        // shares[k] belongs to rows[k], so the percentages must go in by the order of the rows,
        // without skipping any.
        const std::vector<double> shares = SpreadStockCost(percents, cost);
        for (size_t k = 0; k < rows.size(); ++k)
            FDb.Execute(QStringLiteral("update %1 set SUMMA = ? where ID = ?").arg(QLatin1String(table)),
                        {StockR2(sign * shares[k]), rows[k][0]});
    }

    // Names the batch and the date, so that a user can find the document. Without a log hook, the
    // missing entry passes silently.
    void MissingEntry(const TRecalcDocument& doc)
    {
        if (FHooks.LogLine)
            FHooks.LogLine(FHooks.T(QLatin1String(StockRecalcText::NoEntry)) + QStringLiteral(": ") +
                           doc.BatchInfo + QLatin1Char(' ') + DateToStr(doc.Date));
    }

    TDatabase& FDb;
    const TStockRunHooks& FHooks;
    std::vector<TStockRecalcTraceRow>* FTrace;
    // The invoice id that FLineEntries was built for; 0 when it is built for none.
    int FEntriesOf = 0;
    // Invoice line id -> its journal entry ids, in ID order.
    QHash<int, QList<int>> FLineEntries;
    // Batch id -> its entries, for the current window's invoices and Out documents.
    QHash<int, std::vector<TBatchEntry>> FBatchEntries;
    // Unset until first asked for, which is different from a set that was read and found empty: an
    // empty set is not read again.
    std::optional<QSet<int>> FSharedEntries, FSharedLines;
    QHash<int, std::pair<double, QString>> FPriceTexts; // item id -> the price last formatted, its text
    // The values given to Add must follow the order of the key list and then of the figure list
    // here; nothing but the position ties a value to its column.
    TRowsUpdate FInvoiceLines{FDb,
                              QStringLiteral("INVOICEDETAILS"),
                              QStringLiteral("M_RecalcInvoiceLines"),
                              {QStringLiteral("ID INTEGER")},
                              {QStringLiteral("ITEMSTOCKSUM FLOAT"), QStringLiteral("ITEMSTOCKPRICE FLOAT"),
                               QStringLiteral("dSALESPROFIT FLOAT")}};
    TRowsUpdate FInventoryLines{FDb,
                                QStringLiteral("INVENTORYDETAILS"),
                                QStringLiteral("M_RecalcInventoryLines"),
                                {QStringLiteral("ID INTEGER")},
                                {QStringLiteral("PRICE FLOAT"), QStringLiteral("LSUM FLOAT")}};
    TRowsUpdate FInvoices{FDb,
                          QStringLiteral("INVOICES"),
                          QStringLiteral("M_RecalcInvoices"),
                          {QStringLiteral("ID INTEGER")},
                          {QStringLiteral("SALESPROFIT FLOAT")}};
    TRowsUpdate FMovesOut{FDb, QStringLiteral("ARTICLES_OUT"), QStringLiteral("M_RecalcMovesOut"), MoveKeys(),
                          MoveFigures()};
    TRowsUpdate FMovesIn{FDb, QStringLiteral("ARTICLES_IN"), QStringLiteral("M_RecalcMovesIn"), MoveKeys(),
                         MoveFigures()};
    // One update of the entries: each row its debit or its credit (base and currency) and its memo;
    // the columns it does not give stay.
    TRowsUpdate FEntries{FDb,
                         QStringLiteral("ENTRIES"),
                         QStringLiteral("M_RecalcEntries"),
                         {QStringLiteral("ID INTEGER")},
                         {QStringLiteral("DEBIT FLOAT"), QStringLiteral("DEBITCURRENCY FLOAT"),
                          QStringLiteral("CREDIT FLOAT"), QStringLiteral("CREDITCURRENCY FLOAT"),
                          QStringLiteral("MEMO CHAR(250)")}};

    // A move has no id known to the replay, so it is found by the document's type, its id and the
    // line's FIRSTID. The type is needed because ids of invoices and inventory documents may
    // coincide.
    static QStringList MoveKeys()
    {
        return {QStringLiteral("DOCUMENTTYPE CHAR(2)"), QStringLiteral("DOCUMENTID INTEGER"),
                QStringLiteral("LINEID INTEGER")};
    }
    static QStringList MoveFigures() { return {QStringLiteral("PRICE FLOAT"), QStringLiteral("LSUM FLOAT")}; }
};

// The head of a document, light enough to hold for the whole run. The lines are read later, a
// window at a time, into TRecalcDocument.
struct TDocumentKey {
    TDateTime Date = 0;
    int Kind = 0;
    int Id = 0;
    int BatchId = 0;
    QString BatchInfo;
    double Rate = 1;
};

// The documents in replay order: date, then In and opening balance, bills, Out, invoices, production,
// then id.
std::vector<TDocumentKey> ReplayDocuments(TDatabase& db, const QString& start)
{
    std::vector<TDocumentKey> docs;
    // All three selects return the same six columns in the same order, so one reader serves them.
    // A source without a rate or a type puts a constant in that place.
    const auto add = [&](const QString& sql, int fixedKind) {
        ForEachRow(db, sql, {start}, [&](const TRowValues& r) {
            TDocumentKey k;
            k.Id = StockRowInt(r, 0);
            k.Date = StoredDay(r[1]);
            k.BatchId = StockRowInt(r, 2);
            k.BatchInfo = StockRowText(r, 3);
            // A document without a stored rate counts as being in the base currency, at rate 1.
            k.Rate = r.IsNull(4) ? 1 : StockRowDouble(r, 4);
            const int type = StockRowInt(r, 5);
            // The value -99 means that the kind is not fixed and comes from TYPEID. Of the types
            // selected, those that are neither Out nor Production count as In, opening balances
            // among them.
            k.Kind = fixedKind != -99                    ? fixedKind
                     : type == InventoryType::Out        ? RecalcKind::Out
                     : type == InventoryType::Production ? RecalcKind::Production
                                                         : RecalcKind::In;
            docs.push_back(k);
        });
    };
    add(QStringLiteral(
            "select ID, DATE, BATCHID, BATCHINFO, 1, TYPEID from INVENTORY where TYPEID in (1, 2, 3, 4) "
            "and DATE >= ?"),
        -99);
    add(QStringLiteral(
            "select ID, TRANSDATE, BATCHID, BATCHINFO, CURRENCYRATE, 0 from BILLS where DOCDATE >= ?"),
        RecalcKind::Bill);
    add(QStringLiteral(
            "select ID, TRANSDATE, BATCHID, BATCHINFO, CURRENCYRATE, 0 from INVOICES where DOCDATE >= ?"),
        RecalcKind::Invoice);
    // The kind is negated, so on one day the higher RecalcKind number is replayed first. Receipts
    // thereby come before the issues that draw on them: a bill precedes an invoice of the same
    // date even if its id is higher. A new kind needs a number that fits its place in the day.
    std::sort(docs.begin(), docs.end(), [](const TDocumentKey& a, const TDocumentKey& b) {
        return std::tuple(a.Date, -a.Kind, a.Id) < std::tuple(b.Date, -b.Kind, b.Id);
    });
    return docs;
}

// Reads the lines (and production entries) of a window of documents: one statement per source over
// the documents' keys.
// stockAccounts: each item's stock account (ARTICLES.LOSSACCOUNTID), read once for the run.
void ReadWindow(TDatabase& db, std::vector<TRecalcDocument>& window, const QHash<int, int>& stockAccounts)
{
    // Each map leads from a document's id to its place in the window. There are three because ids
    // are unique within a table alone: inventory document 5 and invoice 5 may share a window.
    QHash<int, size_t> inventory, bills, invoices;
    for (size_t k = 0; k < window.size(); ++k) {
        const int kind = window[k].Kind;
        (kind == RecalcKind::Bill      ? bills
         : kind == RecalcKind::Invoice ? invoices
                                       : inventory)[window[k].Id] = k;
    }
    const auto keys = [](const QHash<int, size_t>& ids) {
        QVariantList v;
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            v << it.key();
        return v;
    };
    // Reads one source's lines and hands each to its document. The selects must keep this column
    // order, with the document's id first, since the fields are read by position.
    const auto read = [&](const QHash<int, size_t>& ids, const QString& sql) {
        if (ids.isEmpty())
            return;
        ForEachRow(db, sql.arg(StockSqlMarks(ids.size())), keys(ids), [&](const TRowValues& r) {
            TRecalcLine l;
            l.Id = StockRowInt(r, 1);
            l.FirstId = StockRowInt(r, 2);
            l.ArticleId = StockRowInt(r, 3);
            l.ArticleType = StockRowInt(r, 4);
            l.Quantity = StockRowDouble(r, 5);
            l.Price = StockRowDouble(r, 6);
            l.Sum = StockRowDouble(r, 7);
            l.Description = StockRowText(r, 8);
            l.DivisionId = StockRowInt(r, 9);
            l.AccountId = StockRowInt(r, 10);
            // An article missing from the map gets stock account 0.
            l.StockAccountId = stockAccounts.value(l.ArticleId);
            l.EntryId = StockRowInt(r, 11);
            // Rows arrive ordered by line id within a document, and appending keeps that order for
            // the replay.
            window[ids.value(StockRowInt(r, 0))].Lines.push_back(std::move(l));
        });
    };
    // No ARTICLETYPEID filter here, unlike the bills and invoices below, which give just their
    // lines of type 1. ArticleType is passed along so that the replay can tell the lines apart.
    read(inventory,
         QStringLiteral("select d.INVENTORYID, d.ID, d.FIRSTID, d.ARTICLEID, d.ARTICLETYPEID, d.QUANTITY, "
                        "d.PRICE, d.LSUM, d.DESCRIPTION, d.DIVISIONID, d.ACCOUNTID, "
                        "d.ENTRYID from INVENTORYDETAILS d "
                        "where d.INVENTORYID in (%1) order by d.INVENTORYID, d.ID"));
    read(bills, QStringLiteral(
                    "select d.BILLID, d.ID, d.FIRSTID, d.ARTICLEID, d.ARTICLETYPEID, d.QUANTITY, d.PRICE, "
                    "d.LSUM, d.DESCRIPTION, d.DIVISIONID, d.ACCOUNTID, d.ENTRYID from "
                    "BILLDETAILS d where d.BILLID in (%1) and "
                    "d.ARTICLETYPEID = 1 order by d.BILLID, d.ID"));
    read(invoices,
         QStringLiteral("select d.INVOICEID, d.ID, d.FIRSTID, d.ARTICLEID, d.ARTICLETYPEID, d.QUANTITY, "
                        "d.PRICE, d.LSUM, d.DESCRIPTION, d.DIVISIONID, d.ACCOUNTID, "
                        "d.ENTRYID from INVOICEDETAILS d where "
                        "d.INVOICEID in (%1) and d.ARTICLETYPEID = 1 order by d.INVOICEID, d.ID"));
    // The replay needs the journal entries of production documents, to hand them to the sink.
    // Those of invoices and Out documents are read by the writer itself. A production document
    // with batch 0 keeps an empty list.
    QHash<int, size_t> batches;
    for (size_t k = 0; k < window.size(); ++k)
        if (window[k].Kind == RecalcKind::Production && window[k].BatchId != 0)
            batches[window[k].BatchId] = k;
    if (!batches.isEmpty())
        ForEachRow(
            db,
            QStringLiteral("select BATCHID, ID, DETAILID, DEBIT, CREDIT from ENTRIES where BATCHID in "
                           "(%1) order by BATCHID, ID")
                .arg(StockSqlMarks(batches.size())),
            keys(batches), [&](const TRowValues& r) {
                window[batches.value(StockRowInt(r, 0))].Entries.push_back(
                    {StockRowInt(r, 1), StockRowInt(r, 2), StockRowDouble(r, 3), StockRowDouble(r, 4)});
            });
}

// The working set: every inventory item with its stock before the start date.
std::vector<TRecalcItem> OpeningItems(TDatabase& db, const TRecalcOptions& options,
                                      const TStockRunHooks& hooks, bool& aborted)
{
    TStockOnDateQuery q;
    q.Date = options.Start;
    // The start day itself must stay out of the opening stock. Its documents are replayed, as they
    // are picked with a date >= start, and would otherwise count twice.
    q.Strict = true;
    q.Estonian = options.Estonian;
    q.EuroDate = options.EuroDate;
    const std::vector<TStockOnDate> stock = StockOnDate(db, q);
    QHash<int, double> lastPrices;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select ID, LASTPURCHASEPRICE from ARTICLES where TYPEID = 1")))
        lastPrices[r[0].toInt()] = r[1].toDouble();
    std::vector<TRecalcItem> items;
    items.reserve(stock.size());
    QElapsedTimer paced;
    paced.start();
    for (size_t k = 0; k < stock.size(); ++k) {
        // The empty list returned here looks the same as a company without items, so the caller
        // has to go by the aborted flag.
        if (hooks.AbortRequested && hooks.AbortRequested()) {
            aborted = true;
            return {};
        }
        // The window is refreshed at most about ten times a second, so that a long list of items
        // is not slowed down by drawing.
        if (paced.elapsed() >= 100) {
            if (hooks.Progress)
                hooks.Progress(QString(), hooks.T(QStringLiteral("Pre-processing")), int(k),
                               int(stock.size()) - 1);
            if (hooks.Pump)
                hooks.Pump();
            paced.restart();
        }
        const TStockOnDate& s = stock[k];
        TRecalcItem item;
        item.Id = s.ArticleId;
        item.Code = s.Code;
        item.Unit = s.Unit;
        item.LastPurchasePrice = lastPrices.value(s.ArticleId);
        item.Quantity = StockR3(s.Quantity);
        // The test is on the rounded quantity, the division on the raw figures. A value of 30 over
        // 4 pieces gives 7.5, while a remnant that rounds to 0 gets price 0 instead of a huge
        // quotient. A rounded quantity other than 0 also means that the divisor is not 0.
        item.Price = item.Quantity != 0 ? s.Value / s.Quantity : 0;
        item.Value = StockR2(s.Value);
        items.push_back(item);
    }
    return items;
}

// Documents read and replayed together; it also bounds the ids in one statement's list. For
// example, 600 documents make windows of 256, 256 and 88.
constexpr size_t ReplayWindow = 256;
// The replay's results held before they are written: enough for a statement to carry many windows'
// rows, few enough to keep memory bounded.
constexpr qsizetype HeldRows = 20000;

// The run rewrites pages all over a file company in one unit of work: while it runs they are held
// in a page cache large enough for them (256 MB at most, taken as needed), not spilled to the file
// and read back before the commit; the company's own cache size comes back after it. The server
// keeps its own buffers.
class TRecalcPageCache {
public:
    explicit TRecalcPageCache(TDatabase& db) : FDb(db)
    {
        // On a server FSize stays invalid, which tells the destructor that there is nothing to put
        // back.
        if (FDb.IsServer())
            return;
        FSize = FDb.ExecuteScalar(QStringLiteral("PRAGMA main.cache_size"));
        // SQLite takes a negative cache size as KiB and a positive one as pages: 262144 KiB is 256
        // MB whatever the page size. The old size must be read before this.
        FDb.Execute(QStringLiteral("PRAGMA main.cache_size = -262144"));
    }
    ~TRecalcPageCache()
    {
        if (!FSize.isValid())
            return;
        // A destructor must not let an exception out: it may be running while another one is
        // already on its way, and that would end the program.
        try {
            FDb.Execute(QStringLiteral("PRAGMA main.cache_size = %1").arg(FSize.toLongLong()));
        } catch (const Exception&) {
            // The connection keeps the larger cache until it closes; nothing of the books depends on it.
        }
    }

private:
    TDatabase& FDb;
    QVariant FSize;
};

} // namespace stock_recalc_run

// Runs the re-calculation in three steps: checking and rebuilding, reading the opening stock, then
// replaying the documents and storing the items' figures. The result tells how it ended. An
// aborted run returns without committing; a report from CheckStockDocuments commits the rebuilt
// moves but no new costs.
TStockRecalcResult RunStockRecalc(TDatabase& db, const TRecalcOptions& options, const TStockRunHooks& hooks)
{
    TStockRecalcResult result;
    // Until the first document is reached, a stopped run reports the start date.
    result.AbortedAt = DateOf(options.Start);
    const auto progress = [&](const QString& bar, const QString& item, int position, int max) {
        if (hooks.Progress)
            hooks.Progress(bar.isEmpty() ? bar : hooks.T(bar), hooks.T(item), position, max);
    };
    const auto aborted = [&] { return hooks.AbortRequested && hooks.AbortRequested(); };

    // Declared before the unit of work, so it is destroyed after it: the large cache stays in
    // place until the transaction is over, on early returns too.
    const stock_recalc_run::TRecalcPageCache cache(db);
    TTransaction unit(db);
    // The documents, then the journal: the order of every save's claims.
    for (const char* subject : {"BILLS", "INVENTORY", "INVOICES", "BATCHES"})
        db.ClaimWrites(QLatin1String(subject));

    progress(QStringLiteral("Step 1/3"), QStringLiteral("Please wait..."), 0, 0);
    if (hooks.Pump)
        hooks.Pump();
    // A stored figure no run may count with stops it before anything is written.
    if (QString report = StoredStockFiguresReport(db, hooks.Translate); !report.isEmpty()) {
        result.Outcome = TStockRecalcOutcome::DocumentsWrong;
        result.Report = std::move(report);
        return result;
    }
    // The rebuild comes before the opening stock is read and before the replay, whose writer
    // updates stock moves by key and so needs their rows in place.
    RebuildStockMoves(db, options.Convert, hooks);
    NormaliseStockMoves(db);
    const TStockCheckResult check = CheckStockDocuments(db, options.Start, hooks);
    if (check.Aborted) {
        result.Outcome = TStockRecalcOutcome::Aborted;
        return result;
    }
    if (!check.Report.isEmpty()) {
        // Unlike the other early exits, this one commits: the rebuilt and normalised moves are
        // kept although the documents must be corrected before costs can be replayed.
        unit.Commit();
        result.Outcome = TStockRecalcOutcome::DocumentsWrong;
        result.Report = check.Report;
        return result;
    }

    progress(QStringLiteral("Step 2/3"), QStringLiteral("Pre-processing"), 0, 0);
    bool stopped = false;
    std::vector<TRecalcItem> items = stock_recalc_run::OpeningItems(db, options, hooks, stopped);
    if (stopped) {
        result.Outcome = TStockRecalcOutcome::Aborted;
        return result;
    }
    // The writer fills result.Trace directly, and just when the options ask for a trace; otherwise
    // it gets null and keeps no rows.
    stock_recalc_run::TRecalcWriter writer(db, hooks, options.KeepTrace ? &result.Trace : nullptr);
    TStockReplay replay(options, writer);
    // The replay starts from these items, so they must be set before the first document. The list
    // is moved, and items is not used after this.
    replay.SetItems(std::move(items));

    // Covers all articles, whatever their type, as ReadWindow looks up the article of each line it
    // reads.
    QHash<int, int> stockAccounts;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral("select ID, LOSSACCOUNTID from ARTICLES")))
        stockAccounts.insert(r[0].toInt(), r[1].toInt());
    const std::vector<stock_recalc_run::TDocumentKey> docs =
        stock_recalc_run::ReplayDocuments(db, DateToIsoText(DateOf(options.Start)));
    progress(QStringLiteral("Step 3/3"), QString(), 0, int(docs.size()) - 1);
    QElapsedTimer paced;
    paced.start();
    for (size_t from = 0; from < docs.size(); from += stock_recalc_run::ReplayWindow) {
        std::vector<TRecalcDocument> window;
        for (size_t k = from; k < std::min(docs.size(), from + stock_recalc_run::ReplayWindow); ++k) {
            TRecalcDocument d;
            d.Kind = docs[k].Kind;
            d.Id = docs[k].Id;
            d.BatchId = docs[k].BatchId;
            d.Date = docs[k].Date;
            d.BatchInfo = docs[k].BatchInfo;
            d.Rate = docs[k].Rate;
            window.push_back(std::move(d));
        }
        // Both reads must come before the window's first Replay: this one fills the documents'
        // lines and production entries, the next one the entries that the writer posts to.
        stock_recalc_run::ReadWindow(db, window, stockAccounts);
        writer.ReadEntries(window);
        for (size_t k = 0; k < window.size(); ++k) {
            TRecalcDocument& d = window[k];
            if (paced.elapsed() >= 100) {
                if (hooks.Progress)
                    hooks.Progress(QString(),
                                   hooks.T(QStringLiteral("Date")) + QStringLiteral("  ") +
                                       FormatDateTime(QStringLiteral("dd.mm.yyyy"), d.Date),
                                   int(from + k), int(docs.size()) - 1);
                if (hooks.Pump)
                    hooks.Pump();
                paced.restart();
            }
            // Set before the abort test, so a stopped run names the date of the first document
            // that was not replayed.
            result.AbortedAt = d.Date;
            if (aborted()) {
                // Earlier windows may already have been flushed, but they belong to the same unit
                // of work, which is left here without a commit.
                result.Outcome = TStockRecalcOutcome::Aborted;
                return result;
            }
            replay.Replay(d);
        }
        // Tested between windows, so the rows held can pass the limit by what one window adds.
        if (writer.Held() >= stock_recalc_run::HeldRows)
            writer.Flush();
    }
    // Writes the rows left below the limit. In a run that never reached HeldRows, these are all
    // the rows the updates hold.
    writer.Flush();

    // The loop below touches just the articles in the replay's working set. Clearing the total
    // first keeps the others from showing an old one.
    db.Execute(QStringLiteral("update ARTICLES set STOCKTOTAL = 0"));
    for (const TRecalcItem& item : replay.Items()) {
        const double quantity = StockR3(item.Quantity);
        // An item with stock gets its price from value over quantity, for instance 45 / 6 = 7.5.
        // One whose quantity rounds to 0 keeps the last running price, as there is nothing to
        // divide by.
        db.Execute(
            QStringLiteral("update ARTICLES set LASTPURCHASEPRICE = ?, STOCKQUANTITY = ?, STOCKPRICE = ?, "
                           "STOCKTOTAL = ? where ID = ?"),
            {item.LastPurchasePrice, quantity, quantity != 0 ? item.Value / item.Quantity : item.Price,
             StockR2(item.Value), item.Id});
    }
    unit.Commit();
    result.Outcome = TStockRecalcOutcome::Ended;
    // Logged after the commit, so the line does not appear for a run whose results failed to be
    // stored.
    if (hooks.LogLine)
        hooks.LogLine(hooks.T(QLatin1String(StockRecalcText::Ended)));
    return result;
}

// ---- The developer listing and the trace ----

QStringList StockRecalcDeveloperListing(TDatabase& db)
{
    QStringList lines;
    bool header = false;
    // Puts the heading before the first finding. exchange returns the old flag while setting it,
    // so later calls add nothing.
    const auto head = [&] {
        if (std::exchange(header, true))
            return;
        lines << QString() << QStringLiteral("**** NÄHTAV TESTVERSIOONIS AINULT MEILE:");
    };
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select v.DOCDATE, v.BATCHINFO, a.CODE from ARTICLES_OUT o join "
                                       "INVOICEDETAILS d on d.INVOICEID = "
                                       "o.DOCUMENTID and d.FIRSTID = o.LINEID join INVOICES v on v.ID = "
                                       "d.INVOICEID join ARTICLES a on a.ID = "
                                       "o.ARTICLEID where o.DOCUMENTTYPE = 'MA' and round(o.QUANTITY, 3) <> "
                                       "round(d.QUANTITY, 3) order by "
                                       "o.Autoinc"))) {
        head();
        lines << QStringLiteral("VASTUOLU: ") + DateToStr(StoredDay(r[0])) + QStringLiteral("  ") +
                     r[1].toString() + QStringLiteral("  ") + r[2].toString();
    }
    // The document lines carry signs and the moves do not, hence abs on the line's side. Here the
    // sums are compared too, to 2 decimals, besides the quantities to 3.
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select i.DATE, i.BATCHINFO, a.CODE from ARTICLES_OUT o join "
                                       "INVENTORYDETAILS d on d.INVENTORYID = "
                                       "o.DOCUMENTID and d.FIRSTID = o.LINEID join INVENTORY i on i.ID = "
                                       "d.INVENTORYID join ARTICLES a on "
                                       "a.ID = o.ARTICLEID where o.DOCUMENTTYPE = 'LV' and "
                                       "(round(abs(d.QUANTITY), 3) <> round(o.QUANTITY, 3) "
                                       "or round(abs(d.LSUM), 2) <> round(o.LSUM, 2)) order by o.Autoinc"))) {
        head();
        lines << QStringLiteral("VASTUOLU: ") + DateToStr(StoredDay(r[0])) + QStringLiteral("  ") +
                     r[1].toString() + QStringLiteral("  ") + r[2].toString();
    }
    for (const auto& [table, text] :
         {std::pair("ARTICLES_IN", "NB ümarduse viga artiklite sissetulekute tabelis!!"),
          std::pair("ARTICLES_OUT", "NB ümarduse viga artiklite väljaminekute tabelis!!")})
        if (db.ExecuteScalar(QStringLiteral("select count(*) from %1 where QUANTITY <> round(QUANTITY, 3)")
                                 .arg(QLatin1String(table)))
                .toInt() > 0) {
            head();
            lines << QString() << QString::fromUtf8(text) << QString();
        }
    return lines;
}

namespace stock_recalc_run {

// The window's memory tables: the re-costing trace and the memo's print table.
const char* const StockRecalcMemoryDefinitions = R"(
M_InventoryCalcReport
  ID AUTOINC, ARTICLEID INTEGER, DATE DATE, QUANTITY FLOAT, LAOSEIS FLOAT, LSUM FLOAT, LAOSEISRAHAS FLOAT,
  TYYP CHAR(3)
  @key ID

TEMP_LOG
  ID AUTOINC, INFO CHAR(250), MEMO MEMO
  @key ID
)";

// Creates the named table in the connection's memory schema unless it is there already. A name
// missing from the definitions above creates nothing and raises nothing.
void EnsureMemoryTable(TDatabase& db, const char* name)
{
    // The definitions are parsed at the first call and kept for the life of the program.
    static const std::vector<TTableDef> defs =
        ParseTableDefinitions(QLatin1String(StockRecalcMemoryDefinitions));
    for (const TTableDef& def : defs)
        if (def.Name == QLatin1String(name) && !db.TableExists(QStringLiteral("memory.") + def.Name))
            CreateTableFromDef(db, def, QStringLiteral("memory"));
}

void EnsureTraceTable(TDatabase& db)
{
    EnsureMemoryTable(db, "M_InventoryCalcReport");
}

} // namespace stock_recalc_run

void ClearStockRecalcTrace(TDatabase& db)
{
    // Without this, the delete would fail on a connection that has not yet used the trace.
    stock_recalc_run::EnsureTraceTable(db);
    db.Execute(QStringLiteral("delete from memory.M_InventoryCalcReport"));
}

// Replaces the stored trace with this one. The clearing is done before the unit of work opens and
// is not part of it, so a failed insert does not bring the earlier trace back.
void StoreStockRecalcTrace(TDatabase& db, const std::vector<TStockRecalcTraceRow>& trace)
{
    ClearStockRecalcTrace(db);
    TTransaction unit(db);
    // The rows must go in by replay order: the automatic ID is what StockRecalcTraceReport sorts
    // by within a day.
    for (const TStockRecalcTraceRow& r : trace)
        db.Execute(QStringLiteral(
                       "insert into memory.M_InventoryCalcReport (ARTICLEID, DATE, QUANTITY, LAOSEIS, LSUM, "
                       "LAOSEISRAHAS, TYYP) values (?, ?, ?, ?, ?, ?, ?)"),
                   {r.ArticleId, DateToIsoText(r.Date), r.Quantity, r.Stock, r.Amount, r.StockValue, r.Kind});
    unit.Commit();
}

// Builds the trace as text, one block an item, from the memory table and not from a run's result,
// so StoreStockRecalcTrace must have been called for there to be rows. Without a translate
// function the header stays in its own language.
QString StockRecalcTraceReport(TDatabase& db, const std::function<QString(const QString&)>& translate)
{
    stock_recalc_run::EnsureTraceTable(db);
    const QString crlf = QStringLiteral("\r\n");
    const QChar tab(9);
    QString text = (translate ? translate(QLatin1String(StockRecalcText::ReportHeader))
                              : QLatin1String(StockRecalcText::ReportHeader)) +
                   crlf + crlf;
    // Items come in the order of their first trace date. The left join keeps an item whose article
    // is no longer in ARTICLES; its block then has an empty code.
    for (const QVariantList& item : db.ExecuteRows(QStringLiteral(
             "select t.ARTICLEID, min(t.DATE), a.CODE from memory.M_InventoryCalcReport t left join "
             "ARTICLES a on a.ID = t.ARTICLEID group by t.ARTICLEID, a.CODE order by min(t.DATE), "
             "t.ARTICLEID"))) {
        text += crlf + item[2].toString() + crlf + QStringLiteral("----------") + crlf;
        // Date first, then ID, so the running quantity and value read downwards as the replay
        // reached them.
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral("select TYYP, DATE, QUANTITY, LAOSEIS, LSUM, LAOSEISRAHAS from "
                                "memory.M_InventoryCalcReport where ARTICLEID = ? order by DATE, ID"),
                 {item[0]}))
            text += r[0].toString() + tab + DateToStr(StoredDay(r[1])) + tab +
                    QStringLiteral("Koguse muutus= ") + FloatToStr(r[2].toDouble()) + tab +
                    QStringLiteral("Kogus kokku= ") + FloatToStr(r[3].toDouble()) + tab +
                    QStringLiteral(" Laoseisu muutus= ") + FloatToStr(r[4].toDouble()) + tab +
                    QStringLiteral("Laoseis rahas= ") + FloatToStr(r[5].toDouble()) + crlf;
    }
    return text;
}

// Leaves the print table with one row holding the whole memo, or with none when the memo is empty.
// Whatever an earlier print left there is removed in both cases.
void FillLogPrintTable(TDatabase& db, const QString& memo)
{
    stock_recalc_run::EnsureMemoryTable(db, "TEMP_LOG");
    db.Execute(QStringLiteral("delete from memory.TEMP_LOG"));
    if (!memo.isEmpty())
        db.Execute(QStringLiteral("insert into memory.TEMP_LOG (MEMO) values (?)"), {memo});
}
