// Asset groups: the methods each country offers and its default, the editor's checks, and the
// write and delete of a group on both engines (a failing n-th write, a group deleted meanwhile, the
// assets of a deleted group left without one).

#include "assets/uAssetGroups.h"
#include "assets/uFixedAssets.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tRegisterSaves.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace asset_groups_test {

// Joins the ids in the order DepreciationMethods returns them, so comparing with "1,2,3" checks
// the order as well as the set. A country with no methods gives an empty string.
QString MethodIds(const QString& country)
{
    QStringList ids;
    for (const TDepreciationMethodName& m : DepreciationMethods(country))
        ids << QString::number(m.Id);
    return ids.join(u',');
}

TEST(AssetGroupRules, MethodsAndDefaultByCountry)
{
    // A default of 0 means no method is preselected. PL shows that this can happen even with
    // methods on offer: it has three and still expects 0, while FI expects 3, the last of its two.
    const struct {
        const char* Country;
        const char* Methods;
        int Default;
    } cases[] = {{"EE", "1,2", 1}, {"FI", "1,3", 3}, {"PL", "1,2,3", 0}, {"GB", "", 0}, {"", "", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(MethodIds(QLatin1String(c.Country)), QLatin1String(c.Methods)) << c.Country;
        EXPECT_EQ(DefaultDepreciationMethod(QLatin1String(c.Country)), c.Default) << c.Country;
    }
    EXPECT_EQ(DepreciationMethodName(3), QStringLiteral("Proportional"));
    EXPECT_EQ(DepreciationMethodName(4), QString());
}

TEST(AssetGroupRules, Checks)
{
    // Sets just the description and the three accounts; the other fields keep their initial
    // values, so a refusal can only come from these four.
    const auto group = [](const QString& description, int cost, int amort, int asset) {
        TAssetGroupValues v;
        v.Description = description;
        v.CostAccountId = cost;
        v.AmortAccountId = amort;
        v.AssetAccountId = asset;
        return v;
    };
    // An empty Refusal means the group is accepted. Each refused row breaks one rule: a blank
    // description comes with valid accounts, and a bad account (0 or -2) with a valid description.
    // The rows of 64 and 65 characters fix the limit on both sides.
    const struct {
        TAssetGroupValues Values;
        const char* Refusal;
    } cases[] = {
        {group(QStringLiteral("   "), 1, 2, 3), AssetGroupDescriptionText},
        {group(QString(), 1, 2, 3), AssetGroupDescriptionText},
        {group(QStringLiteral("Cars"), 0, 2, 3), AssetGroupAccountsText},
        {group(QStringLiteral("Cars"), 1, -2, 3), AssetGroupAccountsText},
        {group(QStringLiteral("Cars"), 1, 2, 0), AssetGroupAccountsText},
        {group(QStringLiteral(" Cars "), 1, 2, 3), ""},
        {group(QString(64, QLatin1Char('d')), 1, 2, 3), ""},
        {group(QString(65, QLatin1Char('d')), 1, 2, 3), "Description can hold at most 64 characters"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckAssetGroup(c.Values), QLatin1String(c.Refusal)) << c.Values.Description.toStdString();
}

class AssetGroupSaveTest : public EngineCompanyTest {
protected:
    // Holds the table's contents as text, so a comparison also notices an edited row, which a row
    // count would miss.
    QStringList Snapshot() { return TableAsText(Db(), QStringLiteral("FAssetGroups")); }
    // Id is left unset, so saving this adds a new group. The leading spaces let a test see whether
    // the description is trimmed on the way to the table.
    TAssetGroupValues Cars()
    {
        TAssetGroupValues v;
        v.Description = QStringLiteral("  Cars");
        v.Percent = 20;
        v.CostAccountId = 5;
        v.AmortAccountId = 6;
        v.AssetAccountId = 7;
        return v;
    }
};

TEST_P(AssetGroupSaveTest, StoresAsTypedAndDeletesLeavingAssetsWithoutAGroup)
{
    TAssetGroupValues v = Cars(); // a PL group saved without choosing a method
    const int id = SaveAssetGroup(Db(), v);
    const TAssetGroupValues stored = LoadAssetGroup(Db(), id);
    EXPECT_EQ(stored.Description, QStringLiteral("  Cars"));
    EXPECT_EQ(stored.MethodId, 0);
    EXPECT_EQ(stored.Percent, 20);
    // The second save must return a different id. Its row also outlives the delete below, which is
    // why GroupsExist is still true there while GroupExists is false.
    EXPECT_EQ(SaveAssetGroup(Db(), v) == id, false); // descriptions need not be unique
    const QStringList before = Snapshot();
    v.Description = QStringLiteral(" ");
    EXPECT_EQ(RefusalOf([&] { SaveAssetGroup(Db(), v); }), QLatin1String(AssetGroupDescriptionText));
    EXPECT_EQ(Snapshot(), before);

    // Inserted by SQL to tie the asset straight to the group, without going through the asset save
    // and its checks.
    Db().Execute(
        QStringLiteral(
            "INSERT INTO FASSETS (NAME, PRICE, START, GROUPID) VALUES ('Van', 100, '2026-01-01', ?)"),
        {id});
    // Read before the delete and not reloaded, so the same values are judged first with the group
    // present and then with it gone.
    TAssetValues van = LoadFixedAsset(Db(), int(Db().LastInsertId())).Values;
    EXPECT_TRUE(ReadAssetRunFacts(Db(), van).GroupExists);
    EXPECT_TRUE(DeleteAssetGroup(Db(), id));
    // Deleting a group that is already gone reports false instead of raising a refusal, unlike the
    // save and load at the end of this test.
    EXPECT_FALSE(DeleteAssetGroup(Db(), id));
    const TAssetRunFacts facts = ReadAssetRunFacts(Db(), van);
    EXPECT_FALSE(facts.GroupExists);
    EXPECT_TRUE(facts.GroupsExist);
    EXPECT_EQ(CheckAssetSave(van, OpeningOf(van), facts, {}).Refusal, QLatin1String(AssetText::NoGroup));

    // With the Id of a deleted group the save must refuse, not quietly add the group again.
    TAssetGroupValues gone = Cars();
    gone.Id = id;
    EXPECT_EQ(RefusalOf([&] { SaveAssetGroup(Db(), gone); }), QLatin1String(AssetGroupDeletedText));
    EXPECT_EQ(RefusalOf([&] { LoadAssetGroup(Db(), id); }), QLatin1String(AssetGroupDeletedText));
}

TEST_P(AssetGroupSaveTest, EachFailingWriteLeavesTheGroupsAsTheyWere)
{
    const int id = SaveAssetGroup(Db(), Cars());
    TAssetGroupValues edited = Cars();
    edited.Id = id;
    // Makes the edit differ from the stored row, so a partly applied edit would show in the
    // snapshot.
    edited.MethodId = 3;
    ExpectEachFailingWriteLeavesRows(Db(), [&] { return Snapshot(); },
                                     {{"new", [&] { SaveAssetGroup(Db(), Cars()); }},
                                      {"edit", [&] { SaveAssetGroup(Db(), edited); }},
                                      {"delete", [&] { DeleteAssetGroup(Db(), id); }}});
}

// Runs every TEST_P above once per engine, with CompanyEngineName supplying the suffix that tells
// the runs apart.
INSTANTIATE_TEST_SUITE_P(Engines, AssetGroupSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace asset_groups_test
