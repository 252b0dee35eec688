#pragma once
// The stock re-calculation from a start date: the moves rebuilt and the documents checked
// (uStockCheck.h), then every stock document from the start date replayed in date order against a
// running stock of each inventory item, by moving average whatever the item's method, and each
// issue's new cost written back into its document line, its move, its project and cost-centre shares
// and its journal entries; at the end the items' stock, price, value and last purchase price.
//
// Replay rules (quantities R3, money R2; unit prices unrounded):
// - the opening stock is the item's stock before the start date (uStockOnDate.h, strict bound);
// - on one date: inventory In and opening balance, bills, inventory Out, invoices, production; within
//   a kind by id;
// - an issue of q from a stock Q0 worth V0 costs V0 / Q0 a unit while Q0 - q >= 0 and V0 >= 0, else
//   the item's last purchase price; an invoice or Out document that takes more of an item than the
//   stock holds costs every line of that item at the last purchase price;
// - at no quantity an item is worth what its moves add up to, as a save leaves it: the issue that
//   takes the last units takes the whole value left, unless that is negative (then it is costed as
//   above and the rest stays with the item until a receipt takes it up);
// - a receipt adds its value and sets the last purchase price (bills in the base currency);
// - a production document's output is valued at its stored value plus the batch's credits less its
//   debits after the materials were re-costed; a zero output quantity keeps the last purchase price;
// - in Estonia a run starting before the euro date turns each item's running value and price into
//   euros once, at its first line on or after that date.
//
// The run is one unit of work on the company, holding the write claims from the rebuild to the last
// item written: an abort, an error or a killed program leave the books as they were before the run.
// A run that the check stops keeps its rebuilt and normalised moves.

#include "inventory/uStockCheck.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDatabase;

namespace StockRecalcText {
inline const char* const InvalidDate = "Invalid date";
inline const char* const InactiveYear =
    "Selected period includes inactive financial year(s). You can not re-calculate inactive periods";
inline const char* const Archived =
    "Selected period includes archived documents. You can not re-calculate periods with archived documents";
inline const char* const OtherUser = "Some other user is currently using the database. Can not continue";
inline const char* const Started = "Started";
inline const char* const Ended = "Ended";
inline const char* const Terminated = "Inventory re-calculation was terminated by user at documents dated";
inline const char* const CheckDocuments = "Please check out and re-save incorrect documents";
inline const char* const NotStarted =
    "As the program found incorrect documents, the re-calculation was not started";
inline const char* const WarningHeader1 =
    "It is not possible to find the correct average price if the outgoing transaction is done before the "
    "incoming transaction date";
inline const char* const WarningHeader2 =
    "Please check the price and date on the following transactions (and change the document dates so the "
    "incoming transaction would be the first transaction)";
inline const char* const LastPurchasePrice = "is last purchase price on item details";
inline const char* const LastIncomingPrice = "is a price of last incoming transaction";
inline const char* const NegativePrice = "has a negative price";
inline const char* const NoEntry = "No journal entry found for the production line group";
inline const char* const ReportHeader =
    "Ordered by date and then by type of transaction LS -> OA -> LV -> MA -> LT(LV->LS)";
} // namespace StockRecalcText

// ---- Start ----

// The start date the window proposes on a day: the start of the oldest financial year in the unbroken
// run of active years that begin on or before the day and end with the newest; the day itself when
// the newest is inactive (or there is none).
TDateTime DefaultStockRecalcStart(TDatabase& db, TDateTime today);

enum class TStockRecalcRefusal { None, InactiveYear, Archived };
// A start is refused when an inactive financial year, or an archived period, touches the days from
// the start to today (also one that began before the start).
TStockRecalcRefusal CheckStockRecalcStart(TDatabase& db, TDateTime start, TDateTime today);
const char* StockRecalcRefusalText(TStockRecalcRefusal refusal);

// ---- The replay on plain values ----

namespace RecalcKind {
constexpr int Production = -1;
constexpr int Invoice = 0;
constexpr int Out = 1;
constexpr int Bill = 2;
constexpr int In = 3;
} // namespace RecalcKind

// An inventory item's running state.
struct TRecalcItem {
    int Id = 0;
    QString Code, Unit;
    double LastPurchasePrice = 0;
    double Quantity = 0; // laoseis
    double Price = 0;    // hind
    double Value = 0;    // laoseisrahas
    bool UsedAlready = false;
    bool WillBeEmpty = false;
    bool Euros = false;           // the running value was turned into euros
    bool LastPriceKroons = false; // a receipt before the euro date set the last purchase price
    bool LastPriceEuros = false;  // the last purchase price is in euros after having been in kroons
};

struct TRecalcLine {
    int Id = 0;
    int FirstId = 0;
    int ArticleId = 0;
    int ArticleType = 0; // the line's stored item type
    double Quantity = 0;
    double Price = 0;
    double Sum = 0; // LSUM (an invoice line's sales sum in the document currency)
    QString Description;
    int DivisionId = 0;
    int AccountId = 0;
    int StockAccountId = 0; // the item's inventory account (ARTICLES.LOSSACCOUNTID)
    int EntryId = 0;        // an invoice line's ENTRYID
};

// A journal entry of a production document's batch.
struct TRecalcEntry {
    int Id = 0;
    int DetailId = 0;
    double Debit = 0, Credit = 0;
};

struct TRecalcDocument {
    int Kind = 0; // RecalcKind
    int Id = 0;
    int BatchId = 0;
    TDateTime Date = 0; // KUUP
    QString BatchInfo;
    double Rate = 1;
    std::vector<TRecalcLine> Lines;    // in id order
    std::vector<TRecalcEntry> Entries; // production only, in id order
};

// A production document's group of lines as the posting makes them.
struct TRecalcGroup {
    int Side = 1; // 1 produced, 2 materials
    int DivisionId = 0, AccountId = 0, StockAccountId = 0;
    double Sum = 0;            // the lines' LSUM (materials: after their re-costing)
    std::vector<size_t> Lines; // indexes into the document's lines, in id order
};
std::vector<TRecalcGroup> RecalcProductionGroups(const TRecalcDocument& doc);
// The entry the posting made for a production group: the batch's entry for one of its lines
// (DETAILID), on the group's side when there are more; null when the batch has none.
TRecalcEntry* RecalcGroupEntry(TRecalcDocument& doc, const TRecalcGroup& group);

// A cost spread over its share rows by their percents, in the order of the rows: each row but the
// last R2(percent / 100 x cost), the last the rest, so the shares always add up to the cost.
std::vector<double> SpreadStockCost(const std::vector<double>& percents, double cost);

// The memo of a re-costed line or group: "description   quantity unit*  price".
QString StockRecalcMemo(const QString& description, const QString& quantity, const QString& unit,
                        double price);
// ... with the price as StockRecalcPriceText gives it (a run formats an item's price once while it stays).
QString StockRecalcMemo(const QString& description, const QString& quantity, const QString& unit,
                        const QString& priceText);
QString StockRecalcPriceText(double price);

// Where the replay's results go; the database writer and the tests implement it.
class TRecalcSink {
public:
    virtual ~TRecalcSink() = default;
    // An invoice stock line's unit cost, cost and margin (document currency).
    virtual void InvoiceLine(const TRecalcDocument&, const TRecalcLine&, const TRecalcItem&, double cost,
                             double margin) = 0;
    // After an invoice's last line: its profit, the sum of its stock lines' margins.
    virtual void InvoiceEnd(const TRecalcDocument&, double profit) = 0;
    virtual void OutLine(const TRecalcDocument&, const TRecalcLine&, const TRecalcItem&, double cost) = 0;
    // After an Out document's last line, with its lines as re-costed.
    virtual void OutEnd(const TRecalcDocument&, const std::vector<TRecalcItem*>& itemOfLine) = 0;
    virtual void ProductionMaterial(const TRecalcDocument&, const TRecalcLine&, const TRecalcItem&,
                                    double cost) = 0;
    // After the last material: the materials' groups with their new sums and the entry of each (null
    // when the batch has none for it).
    virtual void ProductionConsumed(const TRecalcDocument&, const TRecalcGroup&, const TRecalcEntry* entry,
                                    const TRecalcItem* item) = 0;
    // The first produced group: its value, unit cost and entry.
    virtual void ProductionOutput(const TRecalcDocument&, const TRecalcGroup&, const TRecalcEntry* entry,
                                  const TRecalcItem& item, double value, double unitCost) = 0;
    // One move of the trace (kind, item, date, quantity, stock after, value, stock value after).
    virtual void Trace(const char* kind, const TRecalcItem&, TDateTime date, double quantity,
                       double amount) = 0;
    // A warning line (without its time stamp); header: the two header lines are due first.
    virtual void Warning(const QString& line) = 0;
    // Whether warning lines are taken at all: when not, the replay does not make them.
    virtual bool TakesWarnings() const { return true; }
};

struct TRecalcOptions {
    TDateTime Start = 0;
    bool Estonian = false;
    TDateTime EuroDate = 0;
    TStockCurrencyConvert Convert;
    std::function<QString(const QString&)> Translate;
    // Whether the run keeps its trace (only the developer's report reads it).
    bool KeepTrace = false;
};

// The replay of one document against the items (by id). Returns false when the sink or a rule asks
// to stop (never here: aborts are the runner's).
class TStockReplay {
public:
    TStockReplay(const TRecalcOptions& options, TRecalcSink& sink);
    // The items' opening state; the map is the working set.
    void SetItems(std::vector<TRecalcItem> items);
    std::vector<TRecalcItem>& Items() { return FItems; }
    TRecalcItem* Item(int id);
    void Replay(TRecalcDocument& doc);

private:
    QString T(const char* text) const;
    void ToEuros(TRecalcItem& item, TDateTime date);
    double Convert(int kind, TDateTime date, double rate, double amount) const;
    void IssueCheck(const TRecalcDocument& doc);
    // Costs one issue line; returns the unit cost taken.
    double Issue(const TRecalcDocument& doc, TRecalcLine& line, TRecalcItem& item, int kind, double q);
    void Receipt(TRecalcItem& item, TDateTime date);
    // A warning of a line: the document kind's label, the document, item and price, then the
    // separator and the reason (both fixed texts, the label and reason translated).
    void Warn(bool header, const char* label, const TRecalcDocument& doc, const TRecalcItem& item,
              double price, const char* separator, const char* reason);
    void Production(TRecalcDocument& doc);

    TRecalcOptions FOptions;
    TRecalcSink& FSink;
    std::vector<TRecalcItem> FItems;
    std::vector<std::pair<int, size_t>> FIndex; // item id -> position, sorted
    bool FHeaderDue = true;
    std::pair<int, int> FLastChecked{0, -99};
};

// ---- The run on the company ----

enum class TStockRecalcOutcome { Ended, DocumentsWrong, Aborted };

struct TStockRecalcTraceRow {
    QString Kind;
    int ArticleId = 0;
    TDateTime Date = 0;
    double Quantity = 0, Stock = 0, Amount = 0, StockValue = 0;
};

struct TStockRecalcResult {
    TStockRecalcOutcome Outcome = TStockRecalcOutcome::Ended;
    QString Report;          // DocumentsWrong: the check's lines
    TDateTime AbortedAt = 0; // Aborted: the date of the document being replayed (the start before)
    std::vector<TStockRecalcTraceRow> Trace;
};

// The whole run (see the top). Raises on a database error, with nothing kept.
TStockRecalcResult RunStockRecalc(TDatabase& db, const TRecalcOptions& options, const TStockRunHooks& hooks);

// The developer listing after a run: moves whose quantity or sum differs from their line, and
// figures with more than three decimals. Empty when all agree.
QStringList StockRecalcDeveloperListing(TDatabase& db);

// The trace into memory.M_InventoryCalcReport (made when missing, emptied first).
void StoreStockRecalcTrace(TDatabase& db, const std::vector<TStockRecalcTraceRow>& trace);
void ClearStockRecalcTrace(TDatabase& db);
// The trace report "log_inventory.txt": the header, then item by item (ordered by their first
// date) each trace row of the item in date order.
QString StockRecalcTraceReport(TDatabase& db, const std::function<QString(const QString&)>& translate);

// The memo's print table memory.TEMP_LOG (made when missing) emptied, then one row holding the whole
// memo when it has any text.
void FillLogPrintTable(TDatabase& db, const QString& memo);
