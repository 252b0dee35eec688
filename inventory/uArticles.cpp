/*
 * Turns a stored ARTICLES row, or the defaults of a new service, into the text list that the item
 * card edits, and supplies the item list's filter, edit locks and delete. The list is addressed by
 * the ItemCardText positions while the row is read by column number, so the SELECT and the
 * assignments below it must be changed together. The code writes no item fields; its one change to
 * the books is DeleteItem, which hands the work to DeleteCodeListRecord and hooks in the refresh
 * of the stock-account flag.
 */
#include "inventory/uArticles.h"

#include "app/uQuickAdd.h"
#include "app/uStockMoves.h"
#include "inventory/uStockTables.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"

#include <QVariant>

namespace {

// A stored number as the list's text; a null field takes `whenNull`.
QString ArticlesText(const QVariant& v, const char* whenNull)
{
    if (v.isNull() || !v.isValid())
        return QLatin1String(whenNull);
    // Only doubles go through FloatToStr; whole numbers and text keep QVariant's own form, so an
    // id of 7 stays "7".
    if (v.typeId() == QMetaType::Double)
        return FloatToStr(v.toDouble());
    return v.toString();
}

} // namespace

QStringList NewItemTexts(TDatabase& db, const QString& caption)
{
    // The quick-add's list of a new service.
    return QuickAddItemTexts(db, false, caption);
}

QStringList EditItemTexts(TDatabase& db, int id, const QString& caption)
{
    using namespace ItemCardText;
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "SELECT NAME, UNIT, SALESPRICE, LASTPURCHASEPRICE, PROFITACCOUNTID, LOSSACCOUNTID, TAXID, "
            "ID, CODE, TYPEID, METHODID, STOCKPRICE, STOCKQUANTITY, COSTACCOUNTID, STOCKTOTAL, "
            "ACTIVEIN, GROUPID, ALERATE, BALANCEDATE, BALANCEQUANTITY, BALANCESUM FROM ARTICLES "
            "WHERE ID = ?"),
        {id});
    // An item deleted since the list was read gives no row, and the front() below needs one.
    if (rows.empty())
        throw EDatabaseError(QLatin1String(ItemDeletedText));
    const QVariantList& r = rows.front();
    QStringList t(Count, QString());
    t[Caption] = caption;
    t[Name] = ArticlesText(r[0], "");
    t[Unit] = ArticlesText(r[1], "");
    t[SalesPrice] = ArticlesText(r[2], "");
    t[LastPurchasePrice] = ArticlesText(r[3], "");
    t[ProfitAccountId] = ArticlesText(r[4], "");
    t[LossAccountId] = ArticlesText(r[5], "");
    t[TaxId] = ArticlesText(r[6], "");
    t[Kept] = ArticlesText(r[7], "");
    t[Code] = ArticlesText(r[8], "");
    // A missing type or method becomes -1, which is still a number, while a missing account above
    // stays empty text and so an empty field.
    t[TypeId] = ArticlesText(r[9], "-1");
    t[MethodId] = ArticlesText(r[10], "-1");
    t[StockPrice] = r[11].isNull() ? QStringLiteral("0") : FloatToStr(RoundQuantity(r[11].toDouble()));
    t[StockQuantity] = ArticlesText(r[12], "0");
    t[CostAccountId] = ArticlesText(r[13], "0");
    t[StockTotal] = ArticlesText(r[14], "0");
    t[ActiveIn] = ArticlesText(r[15], "0");
    t[GroupId] = ArticlesText(r[16], "0");
    t[AleRate] = ArticlesText(r[17], "0");
    TDateTime balanceDate = 0;
    if (!r[18].isNull() && TryIsoTextToDateTime(r[18].toString(), balanceDate))
        t[BalanceDate] = DateToStr(balanceDate);
    t[BalanceQuantity] = ArticlesText(r[19], "0");
    t[BalanceSum] = ArticlesText(r[20], "0");
    // Filled from LOSSACCOUNTID like LossAccountId above, but a null gives "0" here and empty text
    // there.
    t[InventoryAccountId] = ArticlesText(r[5], "0");
    return t;
}

std::optional<QString> ItemsModeFilter(int mode)
{
    switch (mode) {
    case 0:
        // The text holds a bare OR, so a caller that joins another condition with AND has to put
        // it in brackets.
        return QStringLiteral("ACTIVEIN = 0 OR ACTIVEIN = 2");
    case 1:
        return QStringLiteral("ACTIVEIN = 1 OR ACTIVEIN = 2");
    case 2:
        return QStringLiteral("TYPEID = 1");
    default:
        return std::nullopt;
    }
}

TItemEditLocks ItemEditLocks(int typeId, int methodId)
{
    // An Inventory Item on FIFO or Average gets both locks; a Service that carries FIFO gets the
    // method lock alone.
    const bool costed = methodId == ArticleMethod::Fifo || methodId == ArticleMethod::Average;
    return {costed && typeId == ArticleType::Inventory, costed};
}

TDeleteResult DeleteItem(TDatabase& db, int id, const std::function<bool()>& confirm)
{
    // Shared by the two callbacks below: the first fills it while the row still exists, the second
    // uses it once the row is gone and can no longer be asked.
    QVariant account;
    return DeleteCodeListRecord(
        db, QLatin1String(CodeList::Items), id, {}, confirm,
        [&] {
            account =
                db.ExecuteScalar(QStringLiteral("SELECT LOSSACCOUNTID FROM ARTICLES WHERE ID = ?"), {id});
        },
        [&] {
            // An item without this account has no flag to refresh.
            if (account.isValid() && !account.isNull())
                RefreshInventoryAccountFlag(db, account.toInt());
        });
}
