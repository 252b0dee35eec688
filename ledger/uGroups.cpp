/*
 * Finds the kind of a group from a window name, a dialog text or a type number, and checks and
 * saves a group of that kind. The kinds sit in one constant table, which also supplies the message
 * for a code already taken. SaveGroup brings the code to its stored form and hands CheckGroup to
 * WriteCodeRow as a callback.
 */
#include "ledger/uGroups.h"

#include "app/uCodeRegisters.h"
#include "ledger/uAccounts.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

namespace {

// The lookups return pointers into this table, so callers must not free them, and they stay valid
// while the program runs.
const TGroupKind GroupKinds[] = {
    {1, "frmGroupsVendors", "Vendor Groups", "isVendors", "Vendor Group Detail",
     "Vendor group with this code already exists"},
    {2, "frmGroupsCustomers", "Customer Groups", "isCustomers", "Customer Group Detail",
     "Customer group with this code already exists"},
    {3, "frmGroupsItems", "Item Groups", "isItems", "Item Group Detail",
     "Item group with this code already exists"},
};

const TGroupKind* GroupsKindOfType(int typeId)
{
    for (const TGroupKind& kind : GroupKinds)
        if (kind.TypeId == typeId)
            return &kind;
    return nullptr;
}

} // namespace

const TGroupKind* GroupKindOfWindow(const QString& windowName)
{
    for (const TGroupKind& kind : GroupKinds)
        if (windowName.compare(QLatin1String(kind.WindowName), Qt::CaseInsensitive) == 0)
            return &kind;
    return nullptr;
}

const TGroupKind* GroupKindOfText(const QString& kindText)
{
    for (const TGroupKind& kind : GroupKinds)
        if (kindText.compare(QLatin1String(kind.KindText), Qt::CaseInsensitive) == 0)
            return &kind;
    return nullptr;
}

QString CheckGroup(TDatabase& db, const TGroupValues& v)
{
    const TGroupKind* kind = GroupsKindOfType(v.TypeId);
    // An unknown kind is raised, not returned as a refusal: no entry of the table could supply its
    // texts.
    if (!kind)
        throw EDatabaseError(QStringLiteral("Unknown group kind %1").arg(v.TypeId));
    if (v.Code.isEmpty() || v.Info.isEmpty())
        return QLatin1String(GroupEmptyText);
    // The code is converted here as well, so a direct call with a typed code looks for the form
    // that would be stored.
    if (CodeTaken(db, "GROUPS", "ID", AccountCodeAsStored(v.Code), v.Id, QStringLiteral("TYPEID = ?"),
                  {v.TypeId}))
        return QLatin1String(kind->TakenText);
    return {};
}

int SaveGroup(TDatabase& db, const TGroupValues& typed)
{
    // The checks see the code as it is stored.
    TGroupValues v = typed;
    v.Code = AccountCodeAsStored(v.Code);
    TCodeRowWrite row{"GROUPS",
                      "ID",
                      v.Id,
                      QStringList{QStringLiteral("CODE"), QStringLiteral("INFO"), QStringLiteral("TYPEID")},
                      {v.Code, v.Info, v.TypeId},
                      GroupDeletedText,
                      {QStringLiteral("Code"), QStringLiteral("Name")}};
    return WriteCodeRow(db, row, [&] { return CheckGroup(db, v); });
}
