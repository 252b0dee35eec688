// A text longer than its stored column on an inventory line: the working copy holds it whole on both
// engines, and the save refuses it naming the line and the field, never with the engine's words.
#include "inventory/uInventoryDocument.h"
#include "inventory/uInventorySave.h"
#include "inventory/uStockTables.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

// Takes one receipt line through the inventory save three times, overwriting its description by
// SQL in the in-memory working table with 400, 101 and then 100 characters. The first two saves
// must store nothing and leave the working line usable, so the third can save that same line
// without building it again. The suite at the end repeats the whole sequence on both company
// engines.
class InventoryTextLimitTest : public EngineCompanyTest {};

TEST_P(InventoryTextLimitTest, AnOverlongLineDescriptionIsRefusedNamingTheLineAndTheField)
{
    // A period is added only if none covers 6 May 2014, so the document's date lies in a stored
    // period whatever the fixture has already inserted.
    if (Db().ExecuteScalar(QStringLiteral("select COUNT(*) from PERIODS where START <= '2014-05-06' and "
                                          "FINISH >= '2014-05-06'"))
            .toInt() == 0)
        Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values ('2014', "
                                    "'2014-01-01', '2014-12-31', 1)"));
    Db().Execute(
        QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) values ('IS1', 'IS1', 3, 0)"));
    const int account = int(Db().LastInsertId());
    Db().Execute(
        QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, METHODID, COSTACCOUNTID, "
                       "LOSSACCOUNTID, PROFITACCOUNTID, ACTIVEIN, STOCKQUANTITY, STOCKPRICE, STOCKTOTAL, "
                       "LASTPURCHASEPRICE) values ('AVG', 'AVG name', 'pcs', ?, ?, ?, ?, ?, 2, 0, 0, 0, "
                       "0)"),
        {ArticleType::Inventory, ArticleMethod::Average, account, account, account});
    const int article = int(Db().LastInsertId());
    const int line = NewInventoryWorkingDocument(Db(), InventoryType::In, EncodeDate(2014, 5, 6), "N1");
    ASSERT_TRUE(ApplyInventoryArticle(Db(), line, article).Refusal.isEmpty());
    // Quantity 2 at price 3 makes the amount 6. The three figures agree, which leaves the
    // description as the one thing the save can object to.
    Db().Execute(
        QStringLiteral("update memory.MINVENTORYDETAILS set QUANTITY = 2, PRICE = 3, LSUM = 6 where ID = ?"),
        {line});
    TInventorySaveContext context;
    context.User = QStringLiteral("anna");
    context.BaseCurrencyId =
        Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
    // Past the column (far past and one character past) the save refuses; at the column it saves.
    for (const int length : {400, 101}) {
        SCOPED_TRACE(length);
        const QString description(length, QLatin1Char('d'));
        // The working copy takes the text whole, as typed.
        Db().Execute(QStringLiteral("update memory.MINVENTORYDETAILS set DESCRIPTION = ? where ID = ?"),
                     {description, line});
        EXPECT_EQ(
            Db().ExecuteScalar(
                    QStringLiteral("select DESCRIPTION from memory.MINVENTORYDETAILS where ID = ?"), {line})
                .toString(),
            description);
        const TInventorySaveResult r = SaveInventory(Db(), context);
        EXPECT_FALSE(r.Saved);
        EXPECT_EQ(r.Messages,
                  QStringList{QStringLiteral("Line 1, Description can hold at most 100 characters")});
        // The result also carries the ID of the working row, the same value
        // NewInventoryWorkingDocument returned, so a caller can find the refused line without
        // parsing the message.
        EXPECT_EQ(r.LineId, line);
        // Header and line tables are both counted: a refusal that had already written the header
        // would show here, and would also upset the final save.
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INVENTORY")).toInt(), 0);
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from INVENTORYDETAILS")).toInt(), 0);
    }
    const QString full(100, QLatin1Char('d'));
    Db().Execute(QStringLiteral("update memory.MINVENTORYDETAILS set DESCRIPTION = ? where ID = ?"),
                 {full, line});
    const TInventorySaveResult saved = SaveInventory(Db(), context);
    EXPECT_TRUE(saved.Saved) << saved.Messages.join(QLatin1Char('|')).toStdString();
    // No where clause is needed: the refused saves left no rows, so the one line stored by this
    // save is the one read.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select DESCRIPTION from INVENTORYDETAILS")).toString(),
              full);
}

INSTANTIATE_TEST_SUITE_P(Engines, InventoryTextLimitTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
