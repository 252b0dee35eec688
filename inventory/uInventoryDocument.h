#pragma once
// The inventory document editor's books: the working copies of a document (memory.MINVENTORY with
// one header row, memory.MINVENTORYDETAILS with its lines), the rules of a line (quantity, price,
// amount, account, the item chosen), the line commands and their position numbers, the number a
// new document is proposed, and the edit's start under the document's edit lock.
//
// Nothing here writes a stored table: the editor works in the working copies, and only the save
// writes the document back. A line deleted from the copies takes its working split rows with it
// (ForgetLineSplits); its stored split rows stay until the save, so Cancel keeps them.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;
class TDocumentLock;

// The texts the line rules refuse with (translation section "Inventory").
namespace InventoryText {
inline const char* const NegativeQuantity =
    "It is not allowed to use negative quantity. Please press ESC key to cancel changes";
inline const char* const DirectionChange = "You can not change the transaction type (incoming/outgoing)";
inline const char* const FirstProductionLine = "First line in the production transaction has to have a "
                                               "positive quantity. Please press ESC key to cancel changes";
inline const char* const PriceFixed =
    "Unable to change price. You can change the price for incoming transactions when the costing method "
    "for the item is average, or when the FIFO is used but the quantity is not yet used. To cancel the "
    "change, please press the ESC key";
inline const char* const NoMethod =
    "You can not select this item before you have set all the necessary accounts in the maintenance";
inline const char* const NoCostAccount =
    "You can not select this item before you set cost account in the maintenace";
inline const char* const StoredItem =
    "When editing transaction, it is not possible to change the item already set for the record. You can, "
    "though, delete the current record and add the new one";
inline const char* const LineLimit =
    "Inventory transaction length is limited to 33 lines. Please add another transaction for more items";
inline const char* const FirstProductionDelete =
    "You can not delete the first record in production transaction";
inline const char* const Deleted = "has been deleted by another user. Editing is impossible";
inline const char* const ListChanged =
    "Inventory Transactions have been changed by another user. Click OK to refresh your database";
inline const char* const NoAddRight = "You don't have the permission to add new document";
inline const char* const NoEditRight = "You don't have the permission to edit documents";
inline const char* const QuantityDecimals = "The quantity can have at most three decimals";
inline const char* const AmountDecimals = "The amount can have at most two decimals";
} // namespace InventoryText

// The type choice's texts by INVENTORY.TYPEID (untranslated; empty for an unknown type).
QString InventoryTypeText(int type);

inline constexpr int InventoryMaxLines = 33;
inline constexpr double InventoryMaxQuantity = 100000000;
inline constexpr double InventoryMaxPrice = 100000000;
inline constexpr double InventoryMaxLineAmount = 999999999.99;

// What the quantity check knows of the line and its document.
struct TInventoryQuantityInput {
    int DocumentType = 0;
    bool FirstLine = false;      // the line is the first of its document
    std::optional<double> Typed; // none: the text typed is not a number
    double Price = 0;            // the line's price
    int ArticleType = 0;         // the line's ARTICLETYPEID
    bool StoredLine = false;     // loaded from the stored document
    double PresentQuantity = 0;  // the line's quantity before the change
};
struct TInventoryValueCheck {
    double Value = 0;
    QString Refusal; // untranslated; empty when the value is taken
};
// The quantity typed into a line, as taken: a text that is not a number or a value past the limits
// becomes 0 (1 on a first production line), a first production line's 0 becomes 1, every quantity is
// kept to 3 decimals (what its stock move holds). Refused: a quantity that is not 0 but rounds to 0
// (QuantityDecimals: it would move nothing), a negative stock quantity on In, Out and Beginning
// Balance lines, a stored production line's change of direction (its stock move was written one
// way), a first production line that is not positive.
TInventoryValueCheck CheckInventoryQuantity(const TInventoryQuantityInput& input);

// Whether the price of a line may be typed: not on Out lines, nor on production materials (negative
// quantity) of stock items, whose price is their cost.
bool InventoryCanChangePrice(int documentType, double quantity, int articleType);
// The price typed: a text that is not a number or past the limits becomes 0, a negative one 0; refused
// (PriceFixed) where the price may not be typed.
TInventoryValueCheck CheckInventoryPrice(std::optional<double> typed, double quantity, bool canChangePrice);

// A line's amount: quantity x price, to the cent.
double InventoryLineAmount(double quantity, double price);

// The figures a line may hold, as a document line's: its quantity, price and amount each a finite
// number within the journal's limit (MaxJournalAmount), the quantity in whole thousandths (what its
// stock move holds) and the amount in whole cents, and the quantity at the price within the limit
// too. The refusal names the line (its position, 1 for the first) and the field, translated (the
// texts themselves when translate is unset): "Line 2, Quantity: The amount is not a number". Empty
// when the line may be held. The save refuses with it; the editor may ask it as a value is taken.
QString InventoryLineFiguresRefusal(int position, double quantity, double price, double amount,
                                    const std::function<QString(const QString&)>& translate = {});

// The account of a line of the item kind: a stock item's cost account on In and Out documents, its
// stock account (LOSSACCOUNTID) on Production and Beginning Balance ones; the cost account
// (LOSSACCOUNTID) of a service or non-stock item everywhere.
int InventoryLineAccount(int documentType, int articleType, int costAccountId, int lossAccountId);

// Whether the line issues stock (an Out line; a production material, negative, of a stock item):
// its price is the issue pricing's, not the item's purchase price.
bool InventoryIssueLine(int documentType, double quantity, int articleType);

// New: the type and date of the new document from the one shown (none: type 0). An In or an Out
// keeps its type, anything else starts an In; the date is the shown one's, today without one.
struct TInventoryNewDefaults {
    int Type = 1;
    TDateTime Date = 0;
};
TInventoryNewDefaults InventoryNewDefaults(int shownType, TDateTime shownDate, TDateTime today);

// The number proposed for a new document of the type in the department: the department's own
// series when it keeps one for the kind, else the company counter ("0" when missing). In and
// Beginning Balance share the in-counter. An unknown type proposes "1". Raises ENumberSeriesRefused
// when the counter in use cannot give a number.
QString ProposeInventoryNumber(TDatabase& db, int type, int divisionId);

// ---- The working copies ----

// The working tables made when missing and emptied.
void PrepareInventoryWorkingCopies(TDatabase& db);
// A new document in the working copies: header of the type, date and proposed number, and one empty
// line. The working line's ID.
int NewInventoryWorkingDocument(TDatabase& db, int type, TDateTime date, const QString& number);

struct TInventoryEditCopy {
    bool Found = false; // false: the document is not stored (deleted meanwhile); nothing copied
    int LineCount = 0;  // stored lines copied
};
// The stored document into the working copies (emptied first): the header; its lines in line order,
// numbered 1, 2, 3, ..., each with its stored figures (Original_*), its stored id (REALID, MEMORYID)
// and vanaartikkel 'X'; a line stored without its item kind gets kind 1 when exactly one stock move
// of the line is found; an incomplete ('X') issue line is costed again from the stock as it is now
// (its price the unit cost, its amount the cost of the line's quantity) and marked 'C'. The stored
// rows are not touched.
TInventoryEditCopy CopyInventoryToWorking(TDatabase& db, int documentId);

enum class TInventoryEditOutcome {
    Started,
    Deleted, // the document is no longer stored
    Locked,  // another editor holds it; the lock has told who
};
struct TInventoryEditStart {
    TInventoryEditOutcome Outcome = TInventoryEditOutcome::Deleted;
    TInventoryEditCopy Copy;
};
// Edit of a stored document: the edit lock taken for the user, the document copied into the working
// copies. When the copy fails after the lock was taken, the lock is let go and the failure reaches
// the caller.
TInventoryEditStart StartInventoryEdit(TDatabase& db, TDocumentLock& lock, int documentId,
                                       const QString& user);

// ---- Working lines ----

// A working line as the commands and rules read it.
struct TInventoryWorkingLine {
    int Id = 0; // memory row id
    int Position = 0;
    int ArticleId = 0;
    double Quantity = 0;
    double Price = 0;
    double Amount = 0;
    int ArticleType = 0;
    bool Stored = false; // vanaartikkel 'X'
    double ProjectSum = 0;
    double ExpenseSum = 0;
};
// The working lines in their order (HIDENLINENO, then id).
std::vector<TInventoryWorkingLine> InventoryWorkingLines(TDatabase& db);
// The working header's type (0 without one).
int InventoryWorkingType(TDatabase& db);

// Appends a new working line with its defaults (no item; quantity -1 on a Production document that
// has lines, 1 otherwise) at the position given; its id.
int AppendInventoryWorkingLine(TDatabase& db, int position);

struct TInventoryLineCommand {
    int LineId = 0;  // the line made or now focused; 0 when none
    QString Refusal; // untranslated; empty when done
};
// Insert: a new line after the focused one (0: at the end), the lines after it moved down one;
// refused past 33 lines.
TInventoryLineCommand InsertInventoryLine(TDatabase& db, int focusedId);
// Delete of a working line: refused for the first line of a Production document. The line's
// working split rows are forgotten; the lines after it close up. When the line was stored without a
// settled cost (INVENTORYINCOMPLETE 'X') and its move is not a receipt the save takes back, the other
// such lines of its item are priced again from the stock.
TInventoryLineCommand DeleteInventoryLine(TDatabase& db, int lineId);
// Up (step -1) and Down (step 1): the line changes places with its neighbour; nothing at either end
// (LineId 0).
TInventoryLineCommand MoveInventoryLine(TDatabase& db, int lineId, int step);

// The amount rule on one working line: LSUM follows quantity x price.
void ApplyInventoryAmount(TDatabase& db, int lineId);

// The quantity follow-up of a working line, after its quantity was taken: an issue line is left to
// the issue pricing (true); any other new line with an item is proposed the item's last purchase
// price with its amount; a stored receipt line keeps its price. On a production document the first
// line then takes the materials' cost.
bool InventoryQuantityFollowUp(TDatabase& db, int lineId);

// The item list's filter while a line's item is chosen: stock items that are not inactive; on a
// production document's materials (any line but the first) every item that is not inactive. The
// "no item" row is never offered.
QString InventoryItemListFilter(int documentType, bool firstLine);

// The choice of an item on a working line. Refused (the line back to "no item") for a stock item
// without costing method (NoMethod) and an item without cost account (NoCostAccount), and for a
// stored line (StoredItem, the line unchanged). Otherwise the line takes the item, its name, kind
// and account, its department from the header (1 without one), its price (the item's last purchase
// price, except on an issue line, whose price the issue pricing sets) and amount.
struct TInventoryArticleChoice {
    QString Refusal;           // untranslated; empty when the item was taken
    bool IssuePricing = false; // an issue line: its price is the issue pricing's
};
TInventoryArticleChoice ApplyInventoryArticle(TDatabase& db, int lineId, int articleId);

// ---- Printout ----

struct TInventoryPrintTexts {
    const char* Title;     // untranslated, followed by " " and the number
    const char* Signature; // untranslated, followed by " " and 43 dots
};
TInventoryPrintTexts InventoryPrintTexts(int type);
inline const char* const InventorySignatureDots = "...........................................";

// What the printed document shows: its header texts (the title's and signature's texts untranslated,
// as InventoryPrintTexts gives them), the company block, and the lines whose item exists, in their
// order (HIDENLINENO).
struct TInventoryPrintLine {
    QString Description;
    QString Unit;
    double Quantity = 0;
    double Price = 0;
    double Amount = 0;
};
struct TInventoryPrintout {
    bool Found = false;
    int Type = 0;
    QString Number;
    TDateTime Date = 0;
    QString Department; // code and name; empty without a department
    QString Comment;
    QString CompanyName, Address, CityLine, Country, Phone, Fax, Email;
    std::vector<TInventoryPrintLine> Lines;
    double Total = 0;
};
TInventoryPrintout ReadInventoryPrintout(TDatabase& db, int documentId);

// The name (no folder or extension) of a document's PDF: caption, date and number, made safe as one
// file name.
QString InventoryPdfBaseName(const QString& caption, const QString& dateText, const QString& number);
