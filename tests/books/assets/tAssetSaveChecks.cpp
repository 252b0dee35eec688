// The asset card's Save as a table of cases on plain values: each step's refusal at its boundary,
// the questions and what their answers keep, and the input rules of the card's fields.

#include "assets/uFixedAssets.h"

#include <gtest/gtest.h>

#include <functional>

namespace asset_save_checks_test {

// The two ends of the runs, which the cases step around by a day: a start before 1 January 2026 is
// refused, a new asset starting on 30 June raises a question, and one starting on 1 July raises
// nothing.
const QDate FirstRunStart(2026, 1, 1);
const QDate LastRunEnd(2026, 6, 30);

// A saved asset that raises no refusal and no question as it stands: its start is exactly the
// first run's start, and 200 of earlier depreciation is under the cost of 1200. A case that
// changes one field therefore meets only the rule for that field.
TAssetValues Depreciated()
{
    TAssetValues v;
    v.Id = 7;
    v.Name = QStringLiteral("Lathe");
    v.Price = 1200;
    v.PriceStart = 200;
    v.Start = QDate(2026, 1, 1);
    v.GroupId = 1;
    return v;
}

// The run dates are set even when hasLines is false, so a new asset, which has no lines of its
// own, is still measured against the company's runs.
TAssetRunFacts Runs(bool hasLines)
{
    TAssetRunFacts f;
    f.EarliestRunStart = FirstRunStart;
    f.LatestRunEnd = LastRunEnd;
    f.HasRunLines = hasLines;
    f.Depreciated = hasLines;
    f.GroupsExist = true;
    f.GroupExists = true;
    return f;
}

// Both Refusal and Question are compared in each case, so a refusal must come without a question,
// and a case with an empty Refusal and no Question must pass outright.
struct TSaveCase {
    const char* Name;
    bool IsNew;
    std::function<void(TAssetValues&, TAssetRunFacts&)> Change;
    QString Refusal;
    TAssetQuestion Question = TAssetQuestion::None;
};

TEST(AssetSaveChecks, RefusesAsksOrPassesAtEachBoundary)
{
    const auto text = [](const char* t) { return QLatin1String(t); };
    const TSaveCase cases[] = {
        {"another asset's name", false, [](TAssetValues&, TAssetRunFacts& f) { f.NameTaken = true; },
         text(AssetText::NameTaken)},
        {"no start", false, [](TAssetValues& v, TAssetRunFacts&) { v.Start = {}; }, text(AssetText::NoStart)},
        {"start a day before the first run", true,
         [](TAssetValues& v, TAssetRunFacts&) { v.Start = FirstRunStart.addDays(-1); },
         text(AssetText::StartBeforeRuns)},
        {"start long ago without runs",
         true,
         [](TAssetValues& v, TAssetRunFacts& f) {
             // Fresh facts drop the groups along with the run dates. Without a first run there is
             // nothing the start could precede, and without a latest one nothing to ask about.
             v.Start = QDate(1990, 1, 1);
             f = TAssetRunFacts();
         },
         {}},
        {"cost 0", true, [](TAssetValues& v, TAssetRunFacts&) { v.Price = 0; }, text(AssetText::NoPrice)},
        {"cost under half a cent", true, [](TAssetValues& v, TAssetRunFacts&) { v.Price = 0.004; },
         text(AssetText::NoPrice)},
        {"negative cost",
         true,
         [](TAssetValues& v, TAssetRunFacts&) {
             // The 200 of earlier depreciation stays and is above -50, yet the save passes: a
             // negative cost is not held to the rule that depreciation may not exceed cost.
             v.Price = -50;
             // A new asset keeping the start of 1 January would raise StartsInRuns. Moving it a
             // day past the latest run leaves the rule under test as the only one that could
             // answer.
             v.Start = LastRunEnd.addDays(1);
         },
         {}},
        {"cost one cent past the limit as typed", true,
         [](TAssetValues& v, TAssetRunFacts&) {
             // The input rule turns a number past the limit into 0, so the refusal is the one for
             // a missing cost. The 200 to start is then above the cost as well, which shows that
             // the cost is checked first.
             v.Price = AssetNumberInput(QStringLiteral("100000000.01"));
             v.Start = LastRunEnd.addDays(1);
         },
         text(AssetText::NoPrice)},
        {"depreciation to start above the cost", true,
         [](TAssetValues& v, TAssetRunFacts&) {
             v.Price = 1000;
             v.PriceStart = 1200;
         },
         text(AssetText::StartAboveCost)},
        {"depreciation to start a cent above the cost", false,
         [](TAssetValues& v, TAssetRunFacts&) { v.PriceStart = 1200.01; }, text(AssetText::StartAboveCost)},
        {"depreciation to start equal to the cost",
         true,
         [](TAssetValues& v, TAssetRunFacts&) {
             // Equality is allowed: 1200 against 1200 passes, while 1200.01 in the case before is
             // refused.
             v.PriceStart = 1200;
             v.Start = LastRunEnd.addDays(1);
         },
         {}},
        {"no group while groups exist", true,
         [](TAssetValues& v, TAssetRunFacts& f) {
             // Id 0 stands for no group, so GroupExists has to be false with it. GroupsExist stays
             // true, and that alone makes the missing group a refusal; the next case clears it and
             // passes.
             v.GroupId = 0;
             f.GroupExists = false;
         },
         text(AssetText::NoGroup)},
        {"no group while none exists",
         true,
         [](TAssetValues& v, TAssetRunFacts& f) {
             v.GroupId = 0;
             v.Start = LastRunEnd.addDays(1);
             f.GroupsExist = f.GroupExists = false;
         },
         {}},
        {"a deleted group", true, [](TAssetValues&, TAssetRunFacts& f) { f.GroupExists = false; },
         text(AssetText::NoGroup)},
        {"new asset starting on the latest run's end",
         true,
         [](TAssetValues& v, TAssetRunFacts&) { v.Start = LastRunEnd; },
         {},
         TAssetQuestion::StartsInRuns},
        {"new asset starting a day later",
         true,
         [](TAssetValues& v, TAssetRunFacts&) { v.Start = LastRunEnd.addDays(1); },
         {}},
        {"written off on the latest run's end",
         false,
         [](TAssetValues& v, TAssetRunFacts&) { v.End = LastRunEnd; },
         {}},
        {"written off a day earlier", false,
         [](TAssetValues& v, TAssetRunFacts&) { v.End = LastRunEnd.addDays(-1); },
         text(AssetText::WrittenOffBeforeRuns)},
        {"start moved",
         false,
         [](TAssetValues& v, TAssetRunFacts&) { v.Start = v.Start.addDays(1); },
         {},
         TAssetQuestion::KeepStartChange},
        {"depreciation to start changed",
         false,
         [](TAssetValues& v, TAssetRunFacts&) { v.PriceStart = 250; },
         {},
         TAssetQuestion::KeepCostChange},
        {"cost changed on an asset without lines",
         false,
         [](TAssetValues& v, TAssetRunFacts& f) {
             // Only HasRunLines is cleared and Depreciated stays true, so the question about a
             // changed cost hangs on the lines and not on the other flag.
             v.Price = 1300;
             f.HasRunLines = false;
         },
         {}},
    };
    for (const TSaveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAssetValues v = Depreciated();
        // Taken before the case makes its change. Taken afterwards, the opening would equal the
        // edited values, and the cases that expect a question about a changed start or cost would
        // see no change.
        TAssetOpening opening = OpeningOf(v);
        TAssetRunFacts facts = Runs(!c.IsNew);
        // A new asset has Id 0 and an empty opening, so it has no earlier values to compare with.
        if (c.IsNew) {
            v.Id = 0;
            opening = TAssetOpening();
        }
        c.Change(v, facts);
        const TAssetSaveCheck check = CheckAssetSave(v, opening, facts, {});
        EXPECT_EQ(check.Refusal, c.Refusal);
        EXPECT_EQ(check.Question, c.Question);
        // No answers are passed in, and a question still waiting for its answer does not count as
        // a stopped save.
        EXPECT_FALSE(check.Stopped);
    }
}

TEST(AssetSaveChecks, RefusalsNameTheirPageAndDate)
{
    TAssetValues v = Depreciated();
    TAssetRunFacts facts = Runs(true);
    facts.NameTaken = true;
    TAssetSaveCheck c = CheckAssetSave(v, OpeningOf(v), facts, {});
    EXPECT_TRUE(c.FocusName);
    facts.NameTaken = false;
    v.Start = FirstRunStart.addDays(-1);
    // The opening comes from a fresh Depreciated(), because v already carries the moved start. The
    // move would also be worth a question, but the refusal goes first.
    c = CheckAssetSave(v, OpeningOf(Depreciated()), facts, {});
    EXPECT_EQ(c.RefusalDate, FirstRunStart);
    EXPECT_EQ(c.Page, TAssetPage::General);
    v = Depreciated();
    v.PriceStart = 5000;
    c = CheckAssetSave(v, OpeningOf(Depreciated()), facts, {});
    EXPECT_TRUE(c.FocusPriceStart);
    EXPECT_EQ(c.Page, TAssetPage::General);
    v = Depreciated();
    // With Id 0 and the start still inside the runs, this asset would also raise StartsInRuns. The
    // missing group is reported first, on the page that holds it.
    v.Id = 0;
    v.GroupId = 0;
    facts = Runs(false);
    facts.GroupExists = false;
    EXPECT_EQ(CheckAssetSave(v, {}, facts, {}).Page, TAssetPage::FirstDepreciation);
}

TEST(AssetSaveChecks, AnswersDecideWhatIsSavedAndWhichFlagsAreSet)
{
    const TAssetValues opened = Depreciated();
    const TAssetRunFacts facts = Runs(true);

    // Notes are neither cost, start nor write-off, so the save may write at once, with no flag set
    // and the values passed through as they were.
    TAssetValues notes = opened;
    notes.Notes = QStringLiteral("moved to hall 2");
    TAssetSaveCheck c = CheckAssetSave(notes, OpeningOf(opened), facts, {});
    EXPECT_TRUE(c.MayWrite());
    EXPECT_FALSE(c.CostChanged || c.StartChanged || c.WrittenOffChanged);
    EXPECT_EQ(c.Values, notes);

    // Changes the cost pair, the start and the voucher together, to show that each answer decides
    // over its own fields only.
    TAssetValues changed = opened;
    changed.Price = 1500;
    changed.PriceStart = 300;
    changed.Start = QDate(2026, 2, 1);
    changed.Voucher = QStringLiteral("Mari");
    // The answers build up over the calls: each check runs from the beginning and stops at the
    // first question not yet answered, the start before the cost.
    TAssetSaveAnswers answers;
    c = CheckAssetSave(changed, OpeningOf(opened), facts, answers);
    ASSERT_EQ(c.Question, TAssetQuestion::KeepStartChange);
    answers.Answer(c.Question, true);
    c = CheckAssetSave(changed, OpeningOf(opened), facts, answers);
    ASSERT_EQ(c.Question, TAssetQuestion::KeepCostChange);
    // Refusing the cost change puts both Price and PriceStart back, to 1200 and 200. The start was
    // accepted and stays at 1 February, and the voucher was never in question.
    answers.Answer(c.Question, false);
    c = CheckAssetSave(changed, OpeningOf(opened), facts, answers);
    ASSERT_TRUE(c.MayWrite());
    EXPECT_TRUE(c.StartChanged);
    EXPECT_FALSE(c.CostChanged);
    EXPECT_EQ(c.Values.Price, 1200);
    EXPECT_EQ(c.Values.PriceStart, 200);
    EXPECT_EQ(c.Values.Start, QDate(2026, 2, 1));
    EXPECT_EQ(c.Values.Voucher, QStringLiteral("Mari"));

    // The same edits with the answers reversed: the start returns to its opening value and its
    // flag stays clear, while the cost change is kept and flagged.
    answers = {};
    answers.Answer(TAssetQuestion::KeepStartChange, false);
    answers.Answer(TAssetQuestion::KeepCostChange, true);
    c = CheckAssetSave(changed, OpeningOf(opened), facts, answers);
    EXPECT_EQ(c.Values.Start, opened.Start);
    EXPECT_TRUE(c.CostChanged);
    EXPECT_FALSE(c.StartChanged);

    TAssetValues fresh = opened;
    fresh.Id = 0;
    fresh.Start = LastRunEnd;
    answers = {};
    // A no here ends the save instead of restoring a field, since a new asset has no earlier start
    // to go back to.
    answers.Answer(TAssetQuestion::StartsInRuns, false);
    c = CheckAssetSave(fresh, {}, Runs(false), answers);
    EXPECT_TRUE(c.Stopped);
    EXPECT_FALSE(c.MayWrite());

    // A write-off date on the latest run's end sets its flag without any question.
    TAssetValues written = opened;
    written.End = LastRunEnd;
    c = CheckAssetSave(written, OpeningOf(opened), facts, {});
    EXPECT_TRUE(c.WrittenOffChanged);
}

TEST(AssetSaveChecks, InputRules)
{
    // The limit of 100000000 is itself accepted with either sign, and a cent beyond gives 0. Text
    // that is no number, a value too large for a double and "nan" also give 0, and spaces around a
    // number are ignored.
    const struct {
        const char* Text;
        double Value;
    } numbers[] = {{"100000000", 1e8},
                   {"100000000.01", 0},
                   {"-100000000", -1e8},
                   {"-100000000.01", 0},
                   {"12.5", 12.5},
                   {"abc", 0},
                   {"", 0},
                   {"1e309", 0},
                   {" 7 ", 7},
                   {"nan", 0}};
    // Exact comparison works because values such as 12.5 and 1e8 are held exactly in binary. A NaN
    // result would fail here, as it equals nothing.
    for (const auto& n : numbers)
        EXPECT_EQ(AssetNumberInput(QLatin1String(n.Text)), n.Value) << n.Text;
    // Each apostrophe becomes one space and nothing is trimmed or merged, so the text keeps its
    // length of 11, with two spaces before "van" and one at the end.
    EXPECT_EQ(AssetNameInput(QStringLiteral("Bob's 'van'")), QStringLiteral("Bob s  van "));
}

} // namespace asset_save_checks_test
