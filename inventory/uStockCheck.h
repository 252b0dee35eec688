#pragma once
// The first stage of a stock re-calculation: the stock moves rebuilt from the documents, and the
// stock documents dated from the start date checked against their moves and their postings.
//
// The rebuild makes the move tables (live and archived) hold one row per stock line of every
// document of every date: inventory Out lines and production materials ("LV"), invoice lines of
// inventory items ("MA"), inventory In, opening balance and produced lines ("LS") and bill lines of
// inventory items ("OA", in the base currency). Figures are stored absolute, quantities to 3
// decimals and values to cents, unit prices unrounded; a move's line id is its line's FIRSTID.
// The archived tables are written anew. The live ones end as writing them anew would leave them,
// but a stored row of the same line, item and date stays (its figures set where they differ) as
// long as the rows of its item's day stay in the order they would be written in; every other row
// is deleted or written, so that books already right cost no writes.
//
// The check collects one report line per wrong document: bill and invoice lines whose stored item
// type no longer is the item's, negative bill, inventory and invoice lines, Out documents whose
// moves or posting differ from their lines, invoices whose moves or stock entries differ, and
// production documents whose moves or entries differ. A production group's entry is the one posted
// for one of its lines (ENTRIES.DETAILID), never the one at the group's position in the batch.
//
// Both run inside the caller's transaction; reads go by the indexes of the tables.

#include "platform/rtl/uDateTime.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>

class TDatabase;
class TRowValues;

// Converts a document-currency amount as the country does (TLocalization::ConvertCurrency).
using TStockCurrencyConvert = std::function<double(int kind, TDateTime date, double rate, double amount)>;

// What a stage tells and asks its runner while it goes.
struct TStockRunHooks {
    // A fixed text of the window, translated (the text itself when unset).
    std::function<QString(const QString&)> Translate;
    // The progress: the bar's caption (empty: unchanged), its item's caption, position and maximum.
    std::function<void(const QString& bar, const QString& item, int position, int max)> Progress;
    // Called at most every 100 ms while a stage runs, so that the window can paint and take the Abort.
    std::function<void()> Pump;
    // Whether the user asked to abort; asked once per item, document or invoice line.
    std::function<bool()> AbortRequested;
    // A time-stamped line of the log, and a plain one.
    std::function<void(const QString&)> LogLine;
    std::function<void(const QString&)> PlainLine;

    QString T(const QString& text) const { return Translate ? Translate(text) : text; }
};

// The stored figures the rebuild and the replay count with, judged before either writes anything
// (StoredFigureRefusal, documents/uDocumentSave.h): the quantity, price and amount of every line of
// the inventory documents, and of the invoices' and bills' stock lines, archived ones too (an
// invoice line's cost price and cost besides), the rate of each invoice and bill with a stock line,
// the debit and credit of the production documents' entries, and the stock items' last purchase price
// and balance.
// One line per figure that is no number or past the journal's limit, naming the document, the line
// (its position) and the field, each ending in CR LF; empty when all may be counted with.
QString StoredStockFiguresReport(TDatabase& db, const std::function<QString(const QString&)>& translate);

// Every move row made again from the documents (see above).
void RebuildStockMoves(TDatabase& db, const TStockCurrencyConvert& convert, const TStockRunHooks& hooks = {});

// Negative figures of the move tables and the items' last purchase prices made absolute.
void NormaliseStockMoves(TDatabase& db);

struct TStockCheckResult {
    bool Aborted = false;
    QString Report; // one line per wrong document, each ending in CR LF; empty when all is well
};
// The nine checks of the documents dated on or after start, in order.
TStockCheckResult CheckStockDocuments(TDatabase& db, TDateTime start, const TStockRunHooks& hooks);

// The values held under a key of a page read grouped by key, or none.
template <typename Key, typename Values>
const Values& StockRowsOf(const QHash<Key, Values>& grouped, const Key& key)
{
    static const Values none;
    const auto found = grouped.constFind(key);
    return found == grouped.cend() ? none : found.value();
}

// A value of a row read by ForEachRow as a number, as QVariant::toInt and toDouble would read it
// (null 0, a text by its digits), without making a QVariant for a stored number.
int StockRowInt(const TRowValues& row, size_t column);
double StockRowDouble(const TRowValues& row, size_t column);
// ... and as QVariant::toString would read it (a text without a QVariant).
QString StockRowText(const TRowValues& row, size_t column);

// The group of a production line as the posting makes it: 1 the produced side, 2 the materials.
inline int ProductionSide(double quantity)
{
    return quantity >= 0 ? 1 : 2;
}
// The department a posting uses for a line's group (an empty one is the first).
inline int PostingDivision(int divisionId)
{
    return divisionId > 1 ? divisionId : 1;
}
