#pragma once
// Costing, saving, posting and deleting an inventory document below the editor.
//
// Issue pricing: while a document is edited, the lines that take goods out of stock (Out lines,
// production materials of stock items) are priced from the item's stock as it stands, for the
// document's net issue of the item (what it holds now less what it held when the edit began); a
// new line takes the price of a stored line of the same item when that has one.
//
// Save: the checks of the working copies in a fixed order, then one unit of work under the write
// claims (INVENTORY, then BATCHES, then the counter) in which the document is still stored and still
// locked by this user, a new document takes its number (a number left as proposed takes the
// counter's number again), the header and lines are written, the stock moves of every line are
// written or changed and those of lines deleted in the edit taken back, a production document is
// balanced, the journal transaction is rebuilt, the splits written and linked to it, and the edit
// lock let go with the commit. When
// anything fails nothing is stored and the working copies are as they were: the edit stays open under
// its lock, and the next Save writes the document once.
//
// Sound forms kept here: amounts and split totals compared in whole cents; a FIFO item's running
// figures in ARTICLES move with its receipts and issues as an average item's do (and as the
// re-calculation sets them), so they always equal its moves; a changed stored FIFO line rewrites its
// move row and moves the figures by the change; production balancing moves the produced item's stock value
// with its line; a line summed into a group of the posting links its splits to the group's entry, and the
// line shown first (lowest position) speaks for a group; no division by a zero quantity.

#include "ledger/uJournalSave.h"
#include "platform/rtl/uDateTime.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;
struct TStockIssue;

namespace InventorySaveText {
inline const char* const MemoryError =
    "Cannot save the document due to the technical error caused by the computer memory management. "
    "Please try again and if this does not help, restart the computer";
inline const char* const NoItem = "At least one item is required for the transaction";
inline const char* const FirstProductionAmount =
    "The amount on the first line of production transactions has to be greater than zero";
inline const char* const TwoProductionLines = "Please enter at least two records for production transaction";
inline const char* const YearNotActive = "Selected date is not in the active financial year. Can not save";
inline const char* const CheckYears = "Please check the settings in Company>Financial Years";
inline const char* const NegativePrice = "Price can not be negative. Can not save";
inline const char* const NoArticle =
    "One of the document lines has no article selected. Please select the article or delete the line";
inline const char* const NoAccount = "Please select accounts for all your records. Can not save";
inline const char* const ProductionTotal =
    "With production transaction please make sure the total amount is zero";
inline const char* const ProductionRepeat =
    "With production transactions you can not use the item in more than one record";
inline const char* const PositiveQuantities =
    "You can enter only positive quantities for incoming and outgoing transactions";
// The split and account-rule texts are the journal's.
inline const char* const& ProjectTotal = JournalSaveText::ProjectTotal;
inline const char* const& CostTotal = JournalSaveText::CostTotal;
inline const char* const& ProjectNotAllowed = JournalSaveText::ProjectNotAllowed;
inline const char* const& ProjectRequired = JournalSaveText::ProjectRequired;
inline const char* const& CostNotAllowed = JournalSaveText::CostNotAllowed;
inline const char* const& CostRequired = JournalSaveText::CostRequired;
inline const char* const LockLost = "Another user has taken over the editing of this document. Can not save";
inline const char* const Deleted = "This document has been deleted by another user. Can not save";
inline const char* const BatchCode = "IT";
inline const char* const BatchCodeName = "Inventory transaction";
inline const char* const Unit = "tk";
inline const char* const DeleteConfirm = "Are you sure you want to delete selected transaction?";
inline const char* const NoTransaction = "No transaction found. Please resave the document";
} // namespace InventorySaveText

// ---- Issue pricing ----

// A working line as the issue pricing reads it.
struct TInventoryPricingLine {
    int Id = 0;
    int ArticleId = 0;
    double Quantity = 0;
    double Price = 0;
    double Amount = 0;
    int ArticleType = 0;
    bool Average = false;        // the item's costing method is the average
    bool Stored = false;         // loaded from the stored document (vanaartikkel 'X')
    bool Incomplete = false;     // INVENTORYINCOMPLETE 'X': stored without a settled cost
    bool WasIncomplete = false;  // OliInventoryIncomplete 'X': so when the edit began
    double OriginalQuantity = 0; // as stored (0 for a new line)
    double OriginalPrice = 0;
};
// A price and amount the pricing gives a line.
struct TInventoryPricedLine {
    int Id = 0;
    double Price = 0;
    double Amount = 0;
    bool Settled = false; // INVENTORYINCOMPLETE becomes '-'
};
// StockIssue(article, quantity, average) as the pricing asks it (app/uStockMoves.h).
using TInventoryStockIssue = std::function<TStockIssue(int articleId, double quantity, bool average)>;

enum class TInventoryPricingEvent {
    ArticleChosen,   // the item of the edited line was chosen
    QuantityChanged, // the quantity of the edited line was changed
};
// The issue pricing of the edited line (an issue line) and then of the incomplete lines of its item:
// the price from the stock for the document's net issue of the item (StockIssue), unless a stored
// line of the item has a price of its own (the first stored line's, not 0), which a new line takes;
// a stored line of an average item keeps its own stored price. Each line's amount is its own
// quantity at its price, to the cent, negative for a production material. After an item choice the
// edited line counts as settled too.
std::vector<TInventoryPricedLine> PriceInventoryIssue(const std::vector<TInventoryPricingLine>& lines,
                                                      int editedId, int documentType,
                                                      TInventoryPricingEvent event,
                                                      const TInventoryStockIssue& stockIssue);
// After an incomplete line of the item was deleted: the item's other incomplete lines priced from
// the stock again (no stored line's price here).
std::vector<TInventoryPricedLine> PriceInventoryAfterDelete(const std::vector<TInventoryPricingLine>& lines,
                                                            int articleId, int documentType,
                                                            const TInventoryStockIssue& stockIssue);

// The working lines as the pricing reads them (memory.MINVENTORYDETAILS with the items' methods).
std::vector<TInventoryPricingLine> ReadInventoryPricingLines(TDatabase& db);
// Writes priced lines into the working copy.
void StoreInventoryPricedLines(TDatabase& db, const std::vector<TInventoryPricedLine>& priced);
// Runs the issue pricing of the working line on the working copy with the stock as it is now.
void PriceInventoryWorkingLine(TDatabase& db, int lineId, TInventoryPricingEvent event);

// The production cost: the first line (the lowest id among stored lines, else among all) takes
// minus the sum of the other lines' amounts, its price that over its quantity (0 for a quantity of 0).
void ComputeInventoryProductionCost(TDatabase& db);

// The amount the project (projects true) or cost-centre split dialog of a line is given: a receipt
// line (In, Beginning Balance, a produced item) allocates +amount to projects and -amount to cost
// centres, an issue line the reverse; the amount to the cent.
double InventorySplitAmount(int documentType, double quantity, double amount, bool projects);

// ---- Save ----

struct TInventorySaveContext {
    QString User; // the holder of the edit lock
    // The number the counter proposed for a new document; a DOCNO equal to it was not typed.
    QString ProposedNumber;
    // The document date when the edit began (0 for a new document): a date moved into another
    // financial year gives the transaction the next number of that year.
    TDateTime EditStartDate = 0;
    int BaseCurrencyId = 0; // of the document date
    bool MemoryQueryFailed = false;
    // Translates a text of the window (section "Inventory"); the text itself when unset.
    std::function<QString(const QString&)> Translate;
};

enum class TInventorySplitDialog { None, Projects, CostCenters };

struct TInventorySaveResult {
    bool Saved = false;
    QStringList Messages;     // the refusals or the failure to show, translated, in order
    bool SaveRefused = false; // the window's SaveRefused is set
    bool CloseAllowed = true; // false: the window's CloseAllowed is cleared
    bool FocusDate = false;   // the date is not in an active year
    int LineId = 0;           // the working line of a line refusal
    TInventorySplitDialog Split = TInventorySplitDialog::None;
    bool IncompleteLineSeen = false;
    int DocumentId = 0; // after a save: the stored id
    QString Number;     // after a save: the stored number
    QString BatchInfo;  // after a save: the transaction's caption
};

// btnSaveClick below the window. On success the working header carries the stored id, number and
// transaction, the working lines their lasting ids; on a refusal or failure nothing is stored and
// the working copies are as they were (apart from blank lines the checks removed and empty split
// sums made 0).
TInventorySaveResult SaveInventory(TDatabase& db, const TInventorySaveContext& context);

// ---- Delete ----

struct TInventoryDeleteRequest {
    int Id = 0;
    QString Number;                   // the number shown, for the message when it is gone
    QString DeleteRight;              // the user's INVENTORYJOURNALSE ("-" denies)
    std::function<QDateTime()> Clock; // of the edit locks; the database's when unset
    std::function<QString(const QString&)> Translate;
};
enum class TInventoryDeleteOutcome { Deleted, Refused, Gone, Declined };
struct TInventoryDeleteResult {
    TInventoryDeleteOutcome Outcome = TInventoryDeleteOutcome::Refused;
    QString Message; // translated
};
// btnDelClick below the window: the right, the document gone, another user's edit lock younger than
// 45 seconds (an older one is removed), then confirm (true deletes), then one unit of work under the
// claims in which those checks are made again and the transaction, the splits, the stock moves
// (given back to the items), the lines and the header go. Document counters are not turned back.
TInventoryDeleteResult DeleteInventory(TDatabase& db, const TInventoryDeleteRequest& request,
                                       const std::function<bool()>& confirm);
