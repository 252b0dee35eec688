#pragma once
// The item list's books: the card's list for New and Edit, the list's filter by the mode the main
// window's commands set, the type and method locks of an edit, the rights of its commands and the
// delete of an item. The saves are app/uQuickAdd.h's SaveItemCard.

#include "ledger/uDeleteRecords.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TDatabase;

// The card's list for a new item: a service active in invoices and bills with the default accounts
// ("default-accounts-1" sales, "-4" cost, "-14" cost of sales, "-2" inventory; "0" when unset).
QStringList NewItemTexts(TDatabase& database, const QString& caption);

// The card's list for the item `id` as stored (null fields take the list's defaults, the unit cost
// shown to 3 decimals, the balance date in the short date format). Raises EDatabaseError with
// ItemDeletedText when the item no longer exists.
QStringList EditItemTexts(TDatabase& database, int id, const QString& caption);

// The list's filter of a mode (0 sales, 1 purchases, 2 inventory); nothing for any other mode (the
// filter then stays as it is).
std::optional<QString> ItemsModeFilter(int mode);

// An edit locks the type and the costing method of an item whose method is FIFO or Average; the type
// of an item that is not an Inventory Item stays free.
struct TItemEditLocks {
    bool TypeLocked = false;
    bool MethodLocked = false;
};
TItemEditLocks ItemEditLocks(int typeId, int methodId);

// Deletes the item unless it is the reserved row or a line of an inventory document, invoice or bill
// (archived too) names it (DeleteCodeListRecord with CodeList::Items): the checks, confirm(), then in
// one transaction the claims, the checks again, the delete and the stock-account flag of its cost or
// inventory account (RefreshInventoryAccountFlag).
TDeleteResult DeleteItem(TDatabase& database, int id, const std::function<bool()>& confirm);
