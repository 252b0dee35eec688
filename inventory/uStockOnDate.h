#pragma once
// Every inventory item's stock on a date, and the rows of the three stock reports built on it.
//
// The stock on a date is the item's carried balance (BALANCEDATE, BALANCEQUANTITY, BALANCESUM: the
// stock at the end of that day) plus its live moves after the balance date up to the bound, receipts
// (ARTICLES_IN) adding and issues (ARTICLES_OUT) subtracting their absolute quantity and value,
// whatever sign a row carries. The archive tables are not read: an archived move lies on or before
// the balance date that the period closing carried.
//
// In Estonia, for a bound on or after the euro date, kroon figures become euros: a balance carried
// before the euro date is converted to the cent, and the value of each move dated before it is
// divided by 15.6466 without rounding. Before the euro date every figure stays in kroons. Quantities
// are never converted.
//
// The moves are read in one grouped statement over the items' (ARTICLEID, DOCUMENTDATE) indexes, one
// partial sum per item, direction and era, and every partial sum counts, also when two are equal. The
// bound is inclusive for a stock on a day's end; the item costing's opening balance and the
// re-costing take a strict bound (the stock before the first move of a day).

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

class TDatabase;

// Called before each statement a routine runs (a test makes one fail).
using TStockStatementHook = std::function<void(const QString& sql, const QVariantList& params)>;

struct TStockOnDateQuery {
    TDateTime Date = 0;
    bool Strict = false;    // moves dated before Date (false: on or before it)
    bool Estonian = false;  // the company's country is "EE"
    TDateTime EuroDate = 0; // the euro changeover (Estonia)
    int ArticleId = 0;      // one item (0: every inventory item)
    int GroupId = 0;        // the items of one item group (0: all)
    int AccountId = 0;      // the items whose inventory account (LOSSACCOUNTID) is this one (0: all)
    QString AccountPrefix;  // or whose inventory account's code begins with this text (empty: all)
    bool ByAccount = false; // ordered by account code first
    TStockStatementHook OnStatement;
};

struct TStockOnDate {
    int ArticleId = 0;
    QString Code, Name, Unit;
    int MethodId = 0;
    int AccountId = 0; // the inventory account; 0 when none
    QString AccountCode, AccountName;
    double Quantity = 0; // unrounded
    double Value = 0;    // unrounded
    // The average price to the cent (0 when the quantity rounds to 0.000).
    double Price() const;
    // Listed unless both the value rounds to 0.00 and the quantity to 0.000.
    bool Listed() const;
};

// The stock of every inventory item (TYPEID 1) the query selects, in the order of code and name (of
// account code, code and name when ByAccount), listed or not. Reads inside one read snapshot.
std::vector<TStockOnDate> StockOnDate(TDatabase& db, const TStockOnDateQuery& query);

// The listed rows only.
std::vector<TStockOnDate> StockListOnDate(TDatabase& db, const TStockOnDateQuery& query);

// A summary accounts' code as a LIKE pattern of the codes beginning with it ('!' escapes).
QString StockAccountPrefixPattern(const QString& code);

// The totals of a run of rows: the value always; the quantity and its average price only when every
// row has one and the same unit.
struct TStockTotals {
    int Count = 0;
    double Quantity = 0;
    double Value = 0;
    bool OneUnit = true;
    QString Unit;
    double Price() const;
    void Add(const TStockOnDate& row);
};

// The inventory monitoring's account groups: the rows of one inventory account code with their
// totals, in the order of the rows.
struct TStockAccountGroup {
    QString AccountCode, AccountName;
    std::vector<TStockOnDate> Rows;
    TStockTotals Totals;
};
std::vector<TStockAccountGroup> StockAccountGroups(const std::vector<TStockOnDate>& rows);

// ---- The item costing: one item's moves over a period ---------------------------------------------

struct TItemCostingMove {
    TDateTime Date = 0;
    QString Source; // "A" inventory receipts, "B" bills, "C" inventory issues, "D" invoices,
                    // "E" production
    int Autoinc = 0;
    QString DocumentType; // "LS", "OA", "LV", "MA", "TS" (produced), "TV" (consumed)
    QString DocNo;
    int LineId = 0;
    double Price = 0;
    double In = 0, Out = 0; // quantities
    double Sum = 0;         // signed value: positive in, negative out
    double Quantity = 0;    // in hand after the move
    double Value = 0;       // stock value after the move
};

struct TItemCosting {
    double OpeningQuantity = 0, OpeningValue = 0;
    std::vector<TItemCostingMove> Moves;
    int Incoming = 0, Outgoing = 0;
    double InTotal = 0, OutTotal = 0, SumTotal = 0;
};

struct TItemCostingQuery {
    int ArticleId = 0;
    TDateTime From = 0, To = 0;
    bool Estonian = false;
    TDateTime EuroDate = 0;
    TStockStatementHook OnStatement;
};

// Why an item costing run is refused, in the order the checks run; None when it may run.
enum class TItemCostingRefusal { None, NoItem, AcrossEuro, Archived, BeforeBalance };
struct TItemCostingCheck {
    TItemCostingRefusal Refusal = TItemCostingRefusal::None;
    TDateTime Date = 0; // Archived: the last archived period's end; BeforeBalance: the first day allowed
};
// lastArchivedEnd: the end of the last archived period (0 when none).
TItemCostingCheck CheckItemCosting(TDatabase& db, const TItemCostingQuery& query, TDateTime lastArchivedEnd);

// The opening balance before From (strict bound, live moves) and every move of the item dated From to
// To, live and archived, ordered by date, then inventory receipts, bills, inventory issues, invoices
// and production, then line id; each with the stock after it.
TItemCosting ItemCosting(TDatabase& db, const TItemCostingQuery& query);

// The Estonian message of a period across the euro changeover, kept as it stands.
inline const char* const ItemCostingAcrossEuroText = "Aruande periood peab jääma kas EEK või EUR perioodi";
