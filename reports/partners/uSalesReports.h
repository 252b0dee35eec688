#pragma once
// The data of the sales and purchase reports: the period's documents, partners and items, each in the
// document's own currency. Sales read INVOICES and INVOICEDETAILS, purchases BILLS and BILLDETAILS;
// the amounts of a document are the sums of its PAID rows, the item figures the sums of its lines.
// Every row, and every currency total, is an SQL aggregate; nothing is added up after the query.
// A layout's rows and its currency totals come from one statement.
//
// Partners and items are told apart by id (two customers of one name stay two rows) and shown by
// name. A partner's margin counts each invoice once, however many PAID rows it has.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <optional>
#include <vector>

class TDatabase;

enum class TTradeSide { Sales, Purchase };

// The filters as the window takes them at Start: 0 for none. A partner overrides its group; the
// item group counts only in the item layout and only when no item is chosen.
struct TTradeFilter {
    TDateTime From = 0, To = 0; // both inclusive
    int PartnerId = 0;          // P
    int PartnerGroupId = 0;     // G
    int DivisionId = 0;         // D
    int ItemId = 0;             // I
    int ItemGroupId = 0;        // H
};
// The filter a layout applies: G dropped under P, H dropped under I or outside the item layout.
TTradeFilter EffectiveTradeFilter(const TTradeFilter& filter, bool itemLayout);

// Layout 0: one row per document. The amounts are empty for a document without PAID rows.
struct TTradeDocumentRow {
    int Id = 0;
    QString Nr;
    TDateTime TransDate = 0;
    double Round = 0;
    QString CustomerNo, Company, CurrencyCode;
    std::optional<double> KmtaSumma, Kaibemaks, Ymardus, SummaKokku;
    std::optional<double> Myygikate; // sales only
};

// Layout 1: one row per partner and currency.
struct TTradePartnerRow {
    int PartnerId = 0;
    QString CustNo, Company, CurrencyCode;
    double KmtaSumma = 0, Kaibemaks = 0, Ymardus = 0, SummaKokku = 0;
    double Myygikate = 0; // sales only
};

// Layout 2: one row per item and currency; sales lines without an item row make one row per
// currency with empty code and name (purchase leaves them out).
struct TTradeItemRow {
    int ItemId = 0; // 0: lines without an item
    QString ArticleCode, Description, Unit;
    int TypeId = 0; // sales only; 1 an inventory item
    QString CurrencyCode;
    double Kogus = 0, Hind = 0;
    std::optional<double> Summa;
    double Myygikate = 0;
    // summa / kogus; none when summa is empty or kogus 0.
    std::optional<double> KeskmineHind() const;
    // The margin is printed for inventory items only (the footer sums every row).
    bool MarginShown() const { return TypeId == 1; }
};

// The footer of one currency group: the number of rows and the sums of the amount columns.
struct TTradeCurrencyTotal {
    QString CurrencyCode;
    int Count = 0;
    double KmtaSumma = 0, Kaibemaks = 0, Ymardus = 0, SummaKokku = 0, Summa = 0, Myygikate = 0;
};

// Each layout's rows; with totals, also its currency totals, summed by the same statement (as
// TradeTotals gives them).
// Ordered by currency, date, number, partner code.
std::vector<TTradeDocumentRow> TradeDocumentRows(TDatabase& db, TTradeSide side, const TTradeFilter& filter,
                                                 std::vector<TTradeCurrencyTotal>* totals = nullptr);
// Ordered by currency, total descending, name.
std::vector<TTradePartnerRow> TradePartnerRows(TDatabase& db, TTradeSide side, const TTradeFilter& filter,
                                               std::vector<TTradeCurrencyTotal>* totals = nullptr);
// Ordered by currency, summa descending, name.
std::vector<TTradeItemRow> TradeItemRows(TDatabase& db, TTradeSide side, const TTradeFilter& filter,
                                         std::vector<TTradeCurrencyTotal>* totals = nullptr);

// Layout 0, 1, 2 totals per currency, ordered by currency; never a total across currencies.
std::vector<TTradeCurrencyTotal> TradeTotals(TDatabase& db, TTradeSide side, int layout,
                                             const TTradeFilter& filter);

// The printed number of a sales document: longer than 11 characters, "..." and its last 9.
QString CutDocumentNumber(const QString& nr);

// The archive rule: a start date on or before the last archived period's end (when there is one)
// is refused. lastArchivedEnd is 0 when no period is archived.
bool TradePeriodRefused(TDateTime from, TDateTime lastArchivedEnd);
