#pragma once
// Quick-add from the document windows' look-ups. A drop-down of customers, vendors or items can carry
// a strip ("Click here to add a new customer") below its list; a click opens the partner or item card
// for a new record and puts what was saved into the document. This unit holds what needs no window:
// which strip a look-up key gets, the rights that refuse the action, the new partner's defaults and
// memory row, the item card's list of 25 texts, writing a new item, and the stock quantity's text.
// The cards and the documents are reached through TQuickAddHooks, filled by those windows.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QVariant;
class TDatabase;
class TMemTable;

// ---- The strips ----

// The main window keeps one strip per slot.
enum TQuickAddSlot {
    qsInvoiceCustomer,
    qsBillVendor,
    qsInvoiceItem,
    qsBillItem,
    qsInventoryItem,
    qsBankVendor,
    qsCashVendor,
    qsCashCustomer,
    qsBankCustomer,
    QuickAddSlotCount
};

enum class TQuickAddKind { None, Customer, Vendor, Item };

struct TQuickAddStripRow {
    const char* Key;  // the look-up key the document window asks with
    const char* View; // the shared look-up view whose drop-down gets the strip
    int Tag;          // selects the click's action
    const char* Text; // untranslated; empty: an inert strip (no click, normal cursor)
    TQuickAddSlot Slot;
};

// The strip of a look-up key (exact key); null for any other key.
const TQuickAddStripRow* QuickAddStripOfKey(const QString& key);
// What a strip's tag adds: 1, 8, 9 customers; 2, 6, 7 vendors; 3, 4, 5 items; None otherwise.
TQuickAddKind QuickAddKindOfTag(int tag);
// Tags 6 to 9: the strips of the bank and cash payments.
bool IsPaymentStripTag(int tag);
// The slots of the four payment strips (bank customer, bank vendor, cash customer, cash vendor).
inline constexpr TQuickAddSlot PaymentStripSlots[] = {qsBankCustomer, qsBankVendor, qsCashCustomer,
                                                      qsCashVendor};

// ---- Rights ----

inline const char* const NoCustomerRightText = "Your user account has no rights to add new customers";
inline const char* const NoVendorRightText = "Your user account has no rights to add new vendors";
inline const char* const NoItemRightText = "Your user account has no rights to add new items";

// The USERS field whose "-" refuses the kind, and the refusal (untranslated, section "Main").
const char* QuickAddRightField(TQuickAddKind kind);
const char* QuickAddRefusalText(TQuickAddKind kind);

// ---- New partners ----

// The pick-list row of the country whose code is the installation's (letter case ignored; the
// United Kingdom's "UK" finds its ISO code "GB" too); 0 when there is none or it cannot be read (the
// failure is logged).
int HomeCountryId(TDatabase& database, const QString& countryCode);

struct TNewPartnerDefaults {
    int RelationType = 0;        // 0 customer, 1 vendor
    int AccountId = 0;           // CACCOUNTID or VACCOUNTID: default-accounts-5 or -6
    int PrepaymentAccountId = 0; // CPPAccountID or VPPAccountID: default-accounts-7 or -8
    int CurrencyId = 0;          // Custom3_id
    int CountryId = 0;           // Country_id
};

// The values a new customer or vendor starts with; baseCurrencyId is today's base currency.
TNewPartnerDefaults NewPartnerDefaults(TDatabase& database, bool vendor, int baseCurrencyId,
                                       const QString& countryCode);

// The partner card's memory table (MEMCUSTOMER_ or MEMVENDOR_, shaped like CONTACTS): made when
// missing, emptied, opened and given one row with the defaults, posted and in edit again.
QString NewPartnerTableName(bool vendor);
void PrepareNewPartnerRow(TMemTable& table, bool vendor, const TNewPartnerDefaults& defaults);

// ---- New items ----

// Positions in the item card's list of 25 texts.
namespace ItemCardText {
enum {
    Caption = 0,
    Name = 1,
    Unit = 2,
    SalesPrice = 3,
    LastPurchasePrice = 4,
    ProfitAccountId = 5,
    LossAccountId = 6,
    TaxId = 7,
    Kept = 8,
    Code = 9,
    TypeId = 10,
    MethodId = 11,
    StockPrice = 12,
    StockQuantity = 13,
    CostAccountId = 14,
    StockTotal = 15,
    ActiveIn = 16,
    GroupId = 17,
    AleRate = 18,
    Marker = 19,
    BalanceDate = 20,
    BalanceQuantity = 21,
    BalanceSum = 22,
    InventoryAccountId = 23,
    Count = 25
};
}

// The list the item card starts from when an item is quick-added: an inventory item from an
// inventory document, else a service; the default accounts from the settings. caption is the
// translated card caption.
QStringList QuickAddItemTexts(TDatabase& database, bool fromInventory, const QString& caption);

// The refusals the item card's save repeats inside its transaction (untranslated, section "Articles").
inline const char* const ItemCodeTakenText = "Item with the same code already exists. Can not save";
inline const char* const ItemTypeInUseText =
    "Article type as Inventory Item is not allowed, because article is already in use";
inline const char* const ItemDeletedText = "The item was deleted by another user";

// Whether another item than `id` has the code (codes compared as the user reads them).
bool IsItemCodeTaken(TDatabase& database, const QString& code, int id);
// Whether an invoice line or a bill line (archived ones not counted) names the item.
bool IsItemOnDocumentLines(TDatabase& database, int id);
// Sets ISWHAT of the account to 1 when an inventory item (type 1) keeps its stock on it, else 0:
// the account lists leave the stock accounts out by it.
void RefreshInventoryAccountFlag(TDatabase& database, int accountId);

// An edit of an item: its id, the list the card was opened with, and the type the card showed then.
struct TItemCardEdit {
    int Id = 0;
    QStringList Loaded;
    int TypeAtOpening = 0;
};

// The one write of the item card: a new ARTICLES row (edit null: stock figures 0, balance fields
// empty) or the edited row, in one transaction that claims the writes of the invoices and bills (when
// a type change to Inventory Item is judged) and of the items before its checks, which run again
// there: the code still free, the edited row still there, the item on no invoice or bill line when it
// becomes an Inventory Item. An edit writes the unit cost, quantity, value and the balance figures
// only when the card changed them (the last purchase price too), so a receipt posted meanwhile on
// another workstation stays.
// The stock accounts' flags (RefreshInventoryAccountFlag) of the old and the new account follow.
// Numbers are read by the locale (an empty number is null; quantities kept to 3 decimals, values to
// cents); a text longer than its column is refused naming the field. Returns the item's ID. Raises
// EConvertError for an unreadable number and EDatabaseError with the refusal's text or when a write
// fails; nothing is written then.
int SaveItemCard(TDatabase& database, const QStringList& texts, const TItemCardEdit* edit = nullptr);

// The quick-add's save of a new item: SaveItemCard without an edit.
int SaveQuickAddedItem(TDatabase& database, const QStringList& texts);

// ---- The items' stock quantity in the look-up lists ----

inline const char* const StockQuantityFormat = "# ### ##0.000;-# ### ##0.000";
// Empty unless the item is an inventory item (type 1); then the quantity with three decimals,
// thousands grouped by blanks, the locale's decimal separator.
QString StockQuantityText(const QVariant& typeId, double quantity);
// An inventory item's quantity cell is painted on the tooltip background.
bool IsStockQuantityShown(const QVariant& typeId);

// ---- What the cards and documents give the quick-add ----

struct TQuickAddItemCard {
    QStringList Texts;          // the 25 texts (see ItemCardText)
    int Context = 0;            // 0 invoice, 1 bill, 2 inventory document
    bool InventoryItem = false; // the card shows "Inventory Item" as its type
    bool TypeChangeable = true; // the type choice is enabled
};

// Each entry may be missing until its window exists; a strip whose card is missing says so.
struct TQuickAddHooks {
    // Closes the drop-down of the look-up the strip of tag lies in.
    std::function<void(int tag)> CloseDropDown;
    // The partner card on its memory row (PrepareNewPartnerRow) in mode "add", shown modally; the
    // saved partner's AutoInc, or nothing when it was cancelled.
    std::function<std::optional<int>(bool vendor, TMemTable& row)> OpenPartnerCard;
    // Puts the new partner into the document of the strip's tag (1 invoice, 2 bill, 6 and 9 the
    // bank payment, 7 and 8 the cash payment) and lets the document take it over.
    std::function<void(int tag, int partnerId)> PutPartner;
    // Sets the document's item look-up tag to 11, so that its drop-down stays closed after the card.
    std::function<void(int tag)> HoldItemDropDown;
    // Whether an inventory document lets the item's type change (a production document whose
    // current row is not the first).
    std::function<bool()> InventoryTypeChangeable;
    // The item card with its texts, shown modally; the returned texts, or nothing when cancelled.
    std::function<std::optional<QStringList>(const TQuickAddItemCard& card)> OpenItemCard;
    // Whether the document of the tag has its "Save" command enabled (false: read-only).
    std::function<bool(int tag)> DocumentCanSave;
    // Puts the item into the document's current row and lets the document fill the row.
    std::function<void(int tag, int itemId)> PutItem;
};
