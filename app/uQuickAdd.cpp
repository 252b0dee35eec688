/*
 * Maps a look-up key to its strip and a strip's tag to what it adds, prepares the starting values
 * of a new partner or item, and writes items to ARTICLES. For a partner, NewPartnerDefaults
 * gathers the ids and PrepareNewPartnerRow puts them into one row of a memory table. For an item,
 * QuickAddItemTexts builds a positional list of texts and SaveItemCard reads the same positions
 * back, so both depend on the order in ItemCardText. Nothing is kept between calls: the input
 * comes from the arguments, the settings and the database.
 */
#include "app/uQuickAdd.h"
#include "app/uCodeRegisters.h"
#include "app/uCompanySchema.h"
#include "app/uProblemLog.h"
#include "app/uSettings.h"
#include "app/uStockMoves.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QVariant>

namespace {

const char* const QuickAddCustomerText = "Click here to add a new customer";
const char* const QuickAddVendorText = "Click here to add a new vendor";
const char* const QuickAddItemText = "Click here to add a new item";

// The three cash vendor rows share tag 7 and one slot, so only the key tells them apart.
const TQuickAddStripRow QuickAddStrips[] = {
    {"INVOICES_CLIENT", "layGrid_Customers", 1, QuickAddCustomerText, qsInvoiceCustomer},
    {"BILLS_VENDOR", "layGrid_VendorsTaxCollectors", 2, QuickAddVendorText, qsBillVendor},
    {"ARTICLES_INVOICES", "layGrid_Articles", 3, QuickAddItemText, qsInvoiceItem},
    {"ARTICLES_BILLS", "layGrid_Articles", 4, QuickAddItemText, qsBillItem},
    {"ARTICLES_INVENTORY", "layGrid_InvArticles", 5, QuickAddItemText, qsInventoryItem},
    {"BANK_VENDOR", "layGrid_VendorsTaxCollectors", 6, QuickAddVendorText, qsBankVendor},
    {"CASH_VENDOR_TAXCOLLECTOR", "layGrid_VendorsTaxCollectors", 7, QuickAddVendorText, qsCashVendor},
    {"CASH_VENDOR_ONLY", "layGrid_VendorsOnly", 7, QuickAddVendorText, qsCashVendor},
    {"CASH_TAXCOLLECTOR", "layGrid_TaxCollectors", 7, "", qsCashVendor},
    {"CASH_CLIENT", "layGrid_Customers", 8, QuickAddCustomerText, qsCashCustomer},
    {"BANK_CLIENT", "layGrid_Customers", 9, QuickAddCustomerText, qsBankCustomer},
};

// A setting that is missing or empty reads as "0".
QString QuickAddSettingOrZero(TDatabase& db, const char* name)
{
    const QString value = GetUserSetting(db, QLatin1String(name));
    return value.isEmpty() ? QStringLiteral("0") : value;
}

// A setting that is no whole number gives 0, just as a missing one does, so callers cannot tell
// the two apart.
int QuickAddSettingId(TDatabase& db, const char* name)
{
    int id = 0;
    return TryStrToInt(QuickAddSettingOrZero(db, name).trimmed(), id) ? id : 0;
}

// A number of the card's list by the locale; empty is null.
QVariant QuickAddNumber(const QStringList& texts, int position, bool integer)
{
    // value() returns an empty text for a position past the end, so a short list reads as null
    // there instead of failing.
    const QString text = texts.value(position).trimmed();
    if (text.isEmpty())
        return QVariant();
    // An unreadable number raises here, which is how SaveItemCard stops before its first write.
    if (integer)
        return StrToInt(text);
    return StrToFloat(text);
}

} // namespace

// The result points into the static table, so it stays valid for the whole run and must not be
// freed. The comparison is case-sensitive.
const TQuickAddStripRow* QuickAddStripOfKey(const QString& key)
{
    for (const TQuickAddStripRow& row : QuickAddStrips)
        if (key == QLatin1String(row.Key))
            return &row;
    return nullptr;
}

TQuickAddKind QuickAddKindOfTag(int tag)
{
    switch (tag) {
    case 1:
    case 8:
    case 9:
        return TQuickAddKind::Customer;
    case 2:
    case 6:
    case 7:
        return TQuickAddKind::Vendor;
    case 3:
    case 4:
    case 5:
        return TQuickAddKind::Item;
    default:
        return TQuickAddKind::None;
    }
}

// A new payment strip needs a tag inside this unbroken range as well as a case in
// QuickAddKindOfTag.
bool IsPaymentStripTag(int tag)
{
    return tag >= 6 && tag <= 9;
}

const char* QuickAddRightField(TQuickAddKind kind)
{
    switch (kind) {
    case TQuickAddKind::Customer:
        return "CUSTOMERS";
    case TQuickAddKind::Vendor:
        return "VENDORS";
    case TQuickAddKind::Item:
        return "ITEMSANDSERVICES";
    case TQuickAddKind::None:
        break;
    }
    return "";
}

const char* QuickAddRefusalText(TQuickAddKind kind)
{
    switch (kind) {
    case TQuickAddKind::Customer:
        return NoCustomerRightText;
    case TQuickAddKind::Vendor:
        return NoVendorRightText;
    case TQuickAddKind::Item:
        return NoItemRightText;
    case TQuickAddKind::None:
        break;
    }
    return "";
}

int HomeCountryId(TDatabase& db, const QString& countryCode)
{
    // The program's country codes are the countries' ISO codes but the United Kingdom's "UK": its
    // country row carries "GB" (a row of the program's own code still comes first).
    const QString code = countryCode.toUpper();
    // For "ee" both texts are "EE" and the second placeholder merely repeats the first. For "uk"
    // the query looks for "UK" and "GB", and its case expression sorts a "UK" row first.
    const QString iso = code == QLatin1String("UK") ? QStringLiteral("GB") : code;
    try {
        // AutoInc as the last sort key makes duplicate codes give the same row each time: the one
        // with the lowest id.
        const QVariant id = db.ExecuteScalar(
            QStringLiteral("select AutoInc from combo where type like 'country' and upper(code) in (?, ?) "
                           "order by case when upper(code) = ? then 0 else 1 end, AutoInc limit 1"),
            {code, iso, code});
        return id.isValid() ? id.toInt() : 0;
    } catch (const EDatabaseError& e) {
        // A new partner then starts without a country; the card lets the user choose one.
        LogProblem(e);
        return 0;
    }
}

TNewPartnerDefaults NewPartnerDefaults(TDatabase& db, bool vendor, int baseCurrencyId,
                                       const QString& countryCode)
{
    TNewPartnerDefaults d;
    d.RelationType = vendor ? 1 : 0;
    // An account setting that is missing or not a number leaves 0 in its field.
    d.AccountId = QuickAddSettingId(db, vendor ? "default-accounts-6" : "default-accounts-5");
    d.PrepaymentAccountId = QuickAddSettingId(db, vendor ? "default-accounts-8" : "default-accounts-7");
    d.CurrencyId = baseCurrencyId;
    d.CountryId = HomeCountryId(db, countryCode);
    return d;
}

QString NewPartnerTableName(bool vendor)
{
    return vendor ? QStringLiteral("MEMVENDOR_") : QStringLiteral("MEMCUSTOMER_");
}

void PrepareNewPartnerRow(TMemTable& table, bool vendor, const TNewPartnerDefaults& d)
{
    // The table is closed before its name and columns change and emptied before it opens, so a row
    // from an earlier quick-add cannot remain beside the new one.
    table.Close();
    table.SetTableName(NewPartnerTableName(vendor));
    // The CONTACTS columns are copied only while the table has none; a table used again keeps its
    // definitions.
    if (table.FieldDefs().empty())
        table.FieldDefs() = FindCompanyTable(QStringLiteral("CONTACTS"))->Fields;
    table.CreateTable();
    table.EmptyTable();
    table.Open();
    table.Append();
    table.FieldByName(QStringLiteral("RELATIONTYPE"))->SetAsInteger(d.RelationType);
    table.FieldByName(vendor ? QStringLiteral("VACCOUNTID") : QStringLiteral("CACCOUNTID"))
        ->SetAsInteger(d.AccountId);
    table.FieldByName(QStringLiteral("Custom3_id"))->SetAsInteger(d.CurrencyId);
    table.FieldByName(vendor ? QStringLiteral("VPPAccountID") : QStringLiteral("CPPAccountID"))
        ->SetAsInteger(d.PrepaymentAccountId);
    if (vendor)
        table.FieldByName(QStringLiteral("ISTAXCOLLECTOR"))->SetAsBoolean(false);
    table.FieldByName(QStringLiteral("Country_id"))->SetAsInteger(d.CountryId);
    // Post stores the row before Edit opens it again, so what follows changes an existing record,
    // not an append still pending.
    table.Post();
    table.Edit();
}

QStringList QuickAddItemTexts(TDatabase& db, bool fromInventory, const QString& caption)
{
    using namespace ItemCardText;
    QStringList t;
    // The assignments below write by index, which needs the element to exist, so the list is first
    // filled to Count. Positions not set below stay empty: name, unit, code, balance date and the
    // last one, 24, which has no name in the enum.
    for (int i = 0; i < Count; ++i)
        t << QString();
    t[Caption] = caption;
    t[SalesPrice] = QStringLiteral("0");
    t[LastPurchasePrice] = QStringLiteral("0");
    t[ProfitAccountId] = QuickAddSettingOrZero(db, "default-accounts-1");
    t[LossAccountId] = QuickAddSettingOrZero(db, "default-accounts-4");
    t[TaxId] = QStringLiteral("0");
    t[Kept] = QStringLiteral("0");
    t[TypeId] = fromInventory ? QStringLiteral("1") : QStringLiteral("2");
    t[MethodId] = QStringLiteral("-1");
    t[StockPrice] = QStringLiteral("0");
    t[StockQuantity] = QStringLiteral("0");
    t[CostAccountId] = QuickAddSettingOrZero(db, "default-accounts-14");
    t[StockTotal] = QStringLiteral("0");
    t[ActiveIn] = QStringLiteral("2");
    t[GroupId] = QStringLiteral("0");
    t[AleRate] = QStringLiteral("0");
    t[Marker] = QStringLiteral("1");
    t[BalanceQuantity] = QStringLiteral("0");
    t[BalanceSum] = QStringLiteral("0");
    // SaveItemCard does not read this position; the stock account it writes to ARTICLES comes from
    // LossAccountId.
    t[InventoryAccountId] = QuickAddSettingOrZero(db, "default-accounts-2");
    return t;
}

bool IsItemCodeTaken(TDatabase& db, const QString& code, int id)
{
    return CodeRegisterCodeTaken(db, "ARTICLES", code, id);
}

// The id is bound twice, once per table. UNION ALL is enough because only the existence of a line
// matters, not how many there are.
bool IsItemOnDocumentLines(TDatabase& db, int id)
{
    return db
        .ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM INVOICEDETAILS WHERE ARTICLEID = ? "
                                      "UNION ALL SELECT 1 FROM BILLDETAILS WHERE ARTICLEID = ?)"),
                       {id, id})
        .toBool();
}

// The flag is worked out from ARTICLES as it stands, so this must run after the item's row is
// written. With two stock items on account 40, moving one away leaves the flag at 1; moving the
// second sets it to 0.
void RefreshInventoryAccountFlag(TDatabase& db, int accountId)
{
    db.Execute(QStringLiteral("UPDATE ACCOUNTS SET iswhat = CASE WHEN EXISTS (SELECT 1 FROM ARTICLES WHERE "
                              "LOSSACCOUNTID = ? AND TYPEID = 1) THEN 1 ELSE 0 END WHERE ID = ?"),
               {accountId, accountId});
}

// Works in a fixed order: parse the texts, collect columns and values, open the transaction, check
// and write through WriteCodeRow, refresh the account flags, commit. A parsing error comes before
// the transaction begins, and a later exception never reaches Commit.
int SaveItemCard(TDatabase& db, const QStringList& texts, const TItemCardEdit* edit)
{
    using namespace ItemCardText;
    // Every number is read before anything is written.
    const QVariant type = QuickAddNumber(texts, TypeId, true);
    const QVariant lossAccount = QuickAddNumber(texts, LossAccountId, true);
    // columns and values run in parallel: each name needs its value at the same index, here and in
    // the appends further down.
    QStringList columns{QStringLiteral("CODE"),
                        QStringLiteral("NAME"),
                        QStringLiteral("UNIT"),
                        QStringLiteral("SALESPRICE"),
                        QStringLiteral("PROFITACCOUNTID"),
                        QStringLiteral("LOSSACCOUNTID"),
                        QStringLiteral("TAXID"),
                        QStringLiteral("TYPEID"),
                        QStringLiteral("METHODID"),
                        QStringLiteral("COSTACCOUNTID"),
                        QStringLiteral("ACTIVEIN"),
                        QStringLiteral("GROUPID"),
                        QStringLiteral("ALERATE")};
    QVariantList values{texts.value(Code),
                        texts.value(Name),
                        texts.value(Unit),
                        QuickAddNumber(texts, SalesPrice, false),
                        QuickAddNumber(texts, ProfitAccountId, true),
                        lossAccount,
                        QuickAddNumber(texts, TaxId, true),
                        type,
                        QuickAddNumber(texts, MethodId, true),
                        QuickAddNumber(texts, CostAccountId, true),
                        QuickAddNumber(texts, ActiveIn, true),
                        QuickAddNumber(texts, GroupId, true),
                        QuickAddNumber(texts, AleRate, false)};
    // The figures the receipts and issues keep: prices unrounded, quantities to 3 decimals, values
    // to cents.
    enum TKind { Price, Quantity, Value };
    const struct {
        int Position;
        const char* Column;
        TKind Kind;
    } figures[] = {{LastPurchasePrice, "LASTPURCHASEPRICE", Price}, {StockPrice, "STOCKPRICE", Price},
                   {StockQuantity, "STOCKQUANTITY", Quantity},      {StockTotal, "STOCKTOTAL", Value},
                   {BalanceQuantity, "BALANCEQUANTITY", Quantity},  {BalanceSum, "BALANCESUM", Value}};
    // An empty text stays null instead of becoming 0. A quantity of 1.23456 becomes 1.235 and a
    // value of 10.126 becomes 10.13 before either is compared or written.
    const auto figure = [](const QStringList& list, int position, TKind kind) {
        const QVariant v = QuickAddNumber(list, position, false);
        if (!v.isValid() || kind == Price)
            return v;
        return QVariant(kind == Quantity ? RoundQuantity(v.toDouble()) : RoundMoney(v.toDouble()));
    };
    if (!edit) {
        // A new item starts without stock, whatever the card showed.
        columns << QStringLiteral("LASTPURCHASEPRICE") << QStringLiteral("STOCKPRICE")
                << QStringLiteral("STOCKQUANTITY") << QStringLiteral("STOCKTOTAL");
        values << QuickAddNumber(texts, LastPurchasePrice, false) << 0.0 << 0.0 << 0.0;
    } else {
        for (const auto& f : figures) {
            // Both texts take the same parsing and rounding, so another spelling of the same
            // figure is no change. A quantity loaded as 5.000 and saved as 5 is left out of the
            // update, and a receipt that has meanwhile raised the stock to 8 stands.
            const QVariant now = figure(texts, f.Position, f.Kind);
            const QVariant then = figure(edit->Loaded, f.Position, f.Kind);
            // The list shows the unit cost to 3 decimals: a cost the card left as shown is unchanged.
            const bool same = f.Position == StockPrice
                                  ? RoundQuantity(now.toDouble()) == RoundQuantity(then.toDouble()) &&
                                        now.isValid() == then.isValid()
                                  : now == then;
            if (!same) {
                columns << QLatin1String(f.Column);
                values << now;
            }
        }
    }
    const int id = edit ? edit->Id : 0;
    // Judged against the type the card showed at opening. A new item needs no such check, since no
    // document line can name it yet.
    const bool becomesStocked = edit && type.isValid() && type.toInt() == 1 && edit->TypeAtOpening != 1;
    TCodeRowWrite row{"ARTICLES", "ID", id, columns, values, ItemDeletedText};
    // Claiming the writes of bills and invoices keeps another workstation from adding a line with
    // this item between the in-use check and the write.
    if (becomesStocked)
        row.ClaimsFirst = {QStringLiteral("BILLS"), QStringLiteral("INVOICES")};
    TTransaction unit(db);
    QVariant oldLossAccount;
    // The callback holds the checks: a text it returns refuses the save, an empty one lets the
    // write go on. It also reads the old stock account, which has to happen before the update
    // overwrites it. A deleted row is reported ahead of a taken code.
    const int saved = WriteCodeRow(db, row, [&]() -> QString {
        if (edit) {
            const auto old =
                db.ExecuteRows(QStringLiteral("SELECT LOSSACCOUNTID FROM ARTICLES WHERE ID = ?"), {id});
            if (old.empty())
                return QLatin1String(ItemDeletedText);
            oldLossAccount = old.front().value(0);
        }
        if (IsItemCodeTaken(db, texts.value(Code), id))
            return QLatin1String(ItemCodeTakenText);
        if (becomesStocked && IsItemOnDocumentLines(db, id))
            return QLatin1String(ItemTypeInUseText);
        return {};
    });
    // Both accounts' flags follow what the items now are (a type changed away from Inventory Item
    // too), so a flag never outlives the last stock item on its account.
    if (lossAccount.isValid())
        RefreshInventoryAccountFlag(db, lossAccount.toInt());
    // The old account is null for a new item and for one that had no account. When an item moves
    // from account 40 to 52, the line above refreshes 52 and this one 40; an unchanged account is
    // refreshed just once.
    if (!oldLossAccount.isNull() && (!lossAccount.isValid() || oldLossAccount.toInt() != lossAccount.toInt()))
        RefreshInventoryAccountFlag(db, oldLossAccount.toInt());
    unit.Commit();
    return saved;
}

int SaveQuickAddedItem(TDatabase& db, const QStringList& texts)
{
    return SaveItemCard(db, texts, nullptr);
}

bool IsStockQuantityShown(const QVariant& typeId)
{
    bool ok = false;
    // The left operand runs first, so ok is set by the time it is read. A null or non-numeric type
    // converts to 0 and gives false.
    return typeId.toInt(&ok) == 1 && ok;
}

QString StockQuantityText(const QVariant& typeId, double quantity)
{
    if (!IsStockQuantityShown(typeId))
        return {};
    return FormatFloat(QLatin1String(StockQuantityFormat), quantity);
}
