/*
 * Checks how a ledger line's quantity and amount are divided over projects and cost centres, first
 * as plain arithmetic and then against a temporary company database. The arithmetic tests feed
 * typed values into allocation rows and compare the rows, their totals and the permission to save.
 * The database tests follow one path: prepared rows go into memory tables under a memory line id,
 * a commit keeps them for the journal save, and the split writer stores them under the line's
 * FIRSTID. A new or changed split has to be committed, and its total put into the line's
 * ProjectSum or ExpenseSum, before the save, which refuses a line whose sum does not match.
 */
#include "ledger/uAllocation.h"
#include "ledger/uJournalSave.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

// ---- The allocation model ----

TEST(AllocationModel, EntriesOutsideTheirRangeCountAsZero)
{
    // Quantity and Amount belong to the line being divided; Expected is the number the typed text
    // counts as, with 0 for a refused entry.
    struct Case {
        TAllocationColumn Column;
        const char* Typed;
        double Quantity, Amount;
        double Expected;
    };
    using C = TAllocationColumn;
    // A percent counts from 0 to 100. A quantity or amount must have the line's sign and may not
    // go beyond the line: -2 of -5 counts, 1 of -5 does not. A line value of 0 sets no such limit,
    // so 123 counts there, but 100000001 is still refused. A decimal comma, surrounding blanks and
    // an exponent are all read, as "12,5", " 7 " and "1e3" show.
    const Case cases[] = {
        {C::Percent, "50", 1, 10, 50},        {C::Percent, "100", 1, 10, 100},
        {C::Percent, "100.01", 1, 10, 0},     {C::Percent, "-1", 1, 10, 0},
        {C::Percent, "abc", 1, 10, 0},        {C::Percent, "", 1, 10, 0},
        {C::Percent, "12,5", 1, 10, 12.5},    {C::Percent, " 7 ", 1, 10, 7},
        {C::Quantity, "2", 5, 10, 2},         {C::Quantity, "6", 5, 10, 0},
        {C::Quantity, "-1", 5, 10, 0},        {C::Quantity, "-2", -5, 10, -2},
        {C::Quantity, "1", -5, 10, 0},        {C::Quantity, "123", 0, 10, 123},
        {C::Quantity, "100000001", 0, 10, 0}, {C::Amount, "-40", -100, -100, -40},
        {C::Amount, "40", -100, -100, 0},     {C::Amount, "-101", -100, -100, 0},
        {C::Amount, "100", 1, 100, 100},      {C::Amount, "77", 1, 0, 77},
        {C::Amount, "-100000001", 1, 0, 0},   {C::Amount, "1e3", 1, 2000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.Column) << " '" << c.Typed << "' Q " << c.Quantity << " S " << c.Amount);
        // The comparison is exact, which works because the expected numbers, 12.5 included, have
        // exact binary forms.
        EXPECT_EQ(AllocationEntryValue(c.Column, QLatin1String(c.Typed), {c.Quantity, c.Amount}), c.Expected);
    }
}

TEST(AllocationModel, OneColumnSetsTheOtherTwoInHundredths)
{
    // Value is typed into Column of an empty row for a line of Quantity and Amount. Percent,
    // RowQuantity, Summa and InUse are what the row must hold afterwards.
    struct Case {
        const char* Name;
        TAllocationColumn Column;
        double Value, Quantity, Amount;
        double Percent, RowQuantity, Summa;
        bool InUse;
    };
    using C = TAllocationColumn;
    // The typed column gives the share and the other two follow from it, each rounded to
    // hundredths. 33.33 percent of quantity 1 and amount 10 gives 0.3333 and 3.333, kept as 0.33
    // and 3.33. The typed figure is rounded as well: 0.125 of amount 1 is 12.5 percent and is kept
    // as 0.13. When the line has no value in the typed column there is no share to derive, so the
    // other two stay 0.
    const Case cases[] = {
        {"percent", C::Percent, 33.33, 1, 10, 33.33, 0.33, 3.33, true},
        // Halves away from zero, so a credit line's shares mirror a debit line's.
        {"percent of a debit", C::Percent, 25, 2, 100.10, 25, 0.5, 25.03, true}, // 25.025
        {"percent of a credit", C::Percent, 25, 2, -100.10, 25, 0.5, -25.03, true},
        {"quantity", C::Quantity, 1, 3, 100, 33.33, 1, 33.33, true},
        {"amount", C::Amount, 2.5, 4, 10, 25, 1, 2.5, true},
        {"amount, a half", C::Amount, 0.125, 1, 1, 12.5, 0.13, 0.13, true},
        {"amount, a negative half", C::Amount, -0.125, -1, -1, 12.5, -0.13, -0.13, true},
        {"percent of a half cent", C::Percent, 50, 1, 0.01, 50, 0.5, 0.01, true},
        {"quantity of a line without quantity", C::Quantity, 7, 0, 10, 0, 7, 0, true},
        {"amount of a line without amount", C::Amount, 7, 1, 0, 0, 0, 7, true},
        {"zero leaves the tick", C::Percent, 0, 1, 10, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The row starts unticked, so InUse afterwards shows whether the typed value set the tick.
        TAllocationRow row;
        RecalcAllocationRow(row, c.Column, c.Value, {c.Quantity, c.Amount});
        // Hundredths such as 25.03 have no exact binary form, so these comparisons allow the few
        // last-place units of EXPECT_DOUBLE_EQ.
        EXPECT_DOUBLE_EQ(row.Percent, c.Percent);
        EXPECT_DOUBLE_EQ(row.Quantity, c.RowQuantity);
        EXPECT_DOUBLE_EQ(row.Summa, c.Summa);
        EXPECT_EQ(row.InUse, c.InUse);
    }
    TAllocationRow ticked;
    ticked.InUse = true;
    RecalcAllocationRow(ticked, C::Percent, 0, {1, 10});
    EXPECT_TRUE(ticked.InUse); // 0 leaves a tick as it was
    TickAllocationRow(ticked, false, {1, 10});
    EXPECT_FALSE(ticked.InUse);
    // A tick gives the row the whole line as it is now: 100 percent, quantity 2 and amount 10,
    // although the earlier calls used a line quantity of 1.
    TickAllocationRow(ticked, true, {2, 10});
    EXPECT_EQ(ticked.Percent, 100);
    EXPECT_EQ(ticked.Quantity, 2);
    EXPECT_EQ(ticked.Summa, 10);
}

// Rounding each row on its own can lose a cent even when the percents add up to 100. The test
// shows the loss first and then the step that puts it back on one row.
TEST(AllocationModel, ThirdsAddUpOnTheRowTypedLast)
{
    const TAllocationLine line{1, 10};
    std::vector<TAllocationRow> rows(3);
    const double percents[] = {33.33, 33.33, 33.34};
    for (size_t i = 0; i < rows.size(); ++i)
        RecalcAllocationRow(rows[i], TAllocationColumn::Percent, percents[i], line);
    // The totals are taken before the step because the step needs to know how much the rows fall
    // short: 3 x 3.33 = 9.99 of 10 and 3 x 0.33 = 0.99 of 1.
    const TAllocationTotals before = AllocationTotals(rows);
    EXPECT_DOUBLE_EQ(AllocationShown(before.Amount), 9.99);
    EXPECT_DOUBLE_EQ(AllocationShown(before.Quantity), 0.99);
    // The percents are exact at 100 while the amounts are not, which is the situation the rounding
    // step is meant for; without it the checks below would mean nothing, hence the assertion.
    ASSERT_TRUE(AllocationColumnExact(before, TAllocationColumn::Percent, line));
    EXPECT_FALSE(AllocationColumnExact(before, TAllocationColumn::Amount, line));
    // Only the row passed in changes. It takes the difference between line and totals: 3.33 + 0.01
    // = 3.34 and 0.33 + 0.01 = 0.34. Its percent stays 33.34, since that column already adds up.
    AllocationRoundingStep(rows[2], before, line);
    EXPECT_DOUBLE_EQ(rows[2].Summa, 3.34);
    EXPECT_DOUBLE_EQ(rows[2].Quantity, 0.34);
    EXPECT_DOUBLE_EQ(rows[2].Percent, 33.34);
    const TAllocationTotals after = AllocationTotals(rows);
    // The shown totals must be exactly 10 and 1, so AllocationShown has to round away the binary
    // noise of adding 3.33, 3.33 and 3.34.
    EXPECT_EQ(AllocationShown(after.Amount), 10);
    EXPECT_EQ(AllocationShown(after.Quantity), 1);

    // A column with nothing allocated stays 0 (a line quantity of 0 never gets a quantity).
    TAllocationRow only;
    RecalcAllocationRow(only, TAllocationColumn::Amount, 10, {0, 10});
    // Amount 10 of 10 has already given 100 percent, and the quantity total equals the line's 0,
    // so the step finds nothing to add.
    AllocationRoundingStep(only, AllocationTotals({only}), {0, 10});
    EXPECT_EQ(only.Quantity, 0);
    EXPECT_EQ(only.Percent, 100);
}

TEST(AllocationModel, SaveNeedsOneColumnToAddUpOrNothingAllocated)
{
    // Totals are in the order percent, quantity, amount, and Line is quantity, amount. Allowed is
    // the answer of AllocationSaveAllowed and AllowedOnOpen that of AllocationOpenSaveAllowed for
    // the same numbers.
    struct Case {
        const char* Name;
        TAllocationTotals Totals;
        TAllocationLine Line;
        bool Allowed, AllowedOnOpen;
    };
    // For the ordinary save one exact column is enough: 100 percent passes with amounts of 9.99 of
    // 10. The check on opening differs both ways. It refuses that same row, but accepts {20, 0,
    // 0}, where only the percent is off and neither quantity nor amount is allocated. Two ticked
    // rows give 200 percent and fail both. The "15 digits" sum need not be exactly 100 in binary,
    // so the checks may not compare raw doubles.
    const Case cases[] = {
        {"nothing", {0, 0, 0}, {1, 10}, true, true},
        {"percent exact", {100, 0.99, 9.99}, {1, 10}, true, false},
        {"amount exact", {99.99, 0.99, 10}, {1, 10}, true, false},
        {"quantity exact", {50, 2, 5}, {2, 10}, true, false},
        {"half", {50, 0.5, 5}, {1, 10}, false, false},
        {"two ticks", {200, 2, 20}, {1, 10}, false, false},
        {"credit line", {100, 1, -10}, {1, -10}, true, true},
        {"15 digits", {33.33 + 33.33 + 33.34, 1, 10}, {1, 10}, true, true},
        {"only percent off", {20, 0, 0}, {1, 10}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AllocationSaveAllowed(c.Totals, c.Line), c.Allowed);
        EXPECT_EQ(AllocationOpenSaveAllowed(c.Totals, c.Line), c.AllowedOnOpen);
    }
}

// ---- Splits in the books ----

const TDateTime SplitsDay = EncodeDate(2014, 5, 6);

// Gives each test a new company with its own accounts, projects, cost centres and save context.
// The helpers play the split dialog, read stored rows back and take snapshots of the tables. The
// ids come from the database, so they are valid only after SetUp.
class ProjectSplitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        // The memory tables outlive a company: each test starts without them.
        for (const char* table : {"SPROJECTS", "SEXPENSES", "SAVEPROJECTS", "SAVEEXPENSES"})
            Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(table)));
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        // The code begins with a blank, which is part of the stored value and has to stay in the
        // comparison.
        code = Db().ExecuteScalar(QStringLiteral("select ID from BATCHCODES where CODE = ' PR'")).toInt();
        bank = AddAccount(QStringLiteral("S1"));
        sales = AddAccount(QStringLiteral("S2"));
        alpha = AddRegister("PROJECTS", "Alpha");
        beta = AddRegister("PROJECTS", "Beta");
        // This project ended the day before SplitsDay, so a document of that day is not offered
        // it.
        closed = AddRegister("PROJECTS", "Closed", QStringLiteral("2014-05-05"));
        shop = AddRegister("EXPENSES", "Shop");
        office = AddRegister("EXPENSES", "Office", QStringLiteral("2014-05-06")); // ends on the day: open
        context.User = QStringLiteral("anna");
        context.EuroDate = EncodeDate(2011, 1, 1);
    }

    TDatabase& Db() { return company->Db(); }

    // Returns the new row's id, which has to be read before anything else is inserted on this
    // connection.
    int AddAccount(const QString& accountCode)
    {
        Db().Execute(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values (?, ?, 0, "
                           "0, 0)"),
            {accountCode, accountCode});
        return int(Db().LastInsertId());
    }
    // The code is the first three letters of the name, "Alp" for Alpha, so two names in one table
    // should not start alike. Without an end date the entry stays open.
    int AddRegister(const char* table, const char* name, const QVariant& ended = {})
    {
        Db().Execute(
            QStringLiteral("insert into %1 (CODE, NAME, ENDED) values (?, ?, ?)").arg(QLatin1String(table)),
            {QLatin1String(name).left(3), QLatin1String(name), ended});
        return int(Db().LastInsertId());
    }
    // Puts a share straight into the stored table, past the commit and the save. The quantity is
    // percent / 100, so 70 percent becomes 0.7, which fits a line quantity of 1. A non-null extra
    // marks the row FROMINVENTORY 'Y'. No DOCUMENTID is written, so Stored, which selects by it,
    // does not list these rows.
    void AddShare(const char* table, int detail, int group, double percent, double summa, int module = 4,
                  const char* extra = nullptr)
    {
        Db().Execute(
            QStringLiteral("insert into %1 (DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, INUSE, MODULEID%2) "
                           "values (?, ?, ?, ?, ?, 1, ?%3)")
                .arg(QLatin1String(table), extra ? QStringLiteral(", FROMINVENTORY") : QString(),
                     extra ? QStringLiteral(", 'Y'") : QString()),
            {detail, group, percent, percent / 100, summa, module});
    }

    // Id is left unset, which makes SaveJournal create a transaction and fill the id in.
    TJournalHeader NewHeader() const
    {
        TJournalHeader h;
        h.BatchCodeId = code;
        h.Date = SplitsDay;
        h.CurrencyId = eur;
        h.CurrencyCode = QStringLiteral("EUR");
        h.CurrencyRate = 1;
        h.Document = QStringLiteral("D-7");
        return h;
    }
    // FirstId is not set here; a line gets it from the save, and split rows refer to the line by
    // it.
    static TJournalLine Line(int account, double debit, double credit, const char* memo = "")
    {
        TJournalLine l;
        l.AccountId = account;
        l.DebitCurrency = debit;
        l.CreditCurrency = credit;
        l.Memo = QLatin1String(memo);
        return l;
    }

    // The dialog's work on a line, without the dialog: prepare, type a percent into every row (0 where
    // none is given), commit.
    double Split(bool projectMode, const TJournalLine& line, int memoryId,
                 const std::vector<std::pair<int, double>>& percents)
    {
        // JournalSplitAmount decides the sign: projects count credit minus debit and cost centres
        // debit minus credit. A credit of 100 is therefore 100 for projects and would be -100 for
        // cost centres.
        const TAllocationRequest r = JournalSplitRequest(
            projectMode, line, JournalSplitAmount(line, context, projectMode), memoryId, SplitsDay);
        std::vector<TAllocationRow> rows = PrepareAllocation(Db(), r);
        for (TAllocationRow& row : rows) {
            // An entry the caller does not name is set to 0, so a share laid over from the books
            // is cleared rather than kept beside the new ones.
            double typed = 0;
            for (const auto& [group, percent] : percents)
                if (row.GroupId == group)
                    typed = percent;
            RecalcAllocationRow(row, TAllocationColumn::Percent, typed, r.Line());
        }
        // The rows must reach the working table first, because the commit gets only the mode, the
        // module and the memory id and takes the rows from there.
        UpdateWorkingRows(Db(), projectMode, rows);
        CommitAllocation(Db(), projectMode, SplitModule::Journal, memoryId);
        // The caller stores this total in the line's ProjectSum or ExpenseSum, which the save
        // compares with the line's amount.
        return AllocationTotals(rows).Amount;
    }

    // Stored rows of a split table as "GROUPID:SUMMA" text, with the line's keys checked.
    QStringList Stored(const char* table, int batchId)
    {
        QStringList out;
        // The left join keeps a split row whose line is gone. Such a row then fails the FIRSTID
        // checks below instead of dropping out of the list unnoticed.
        for (const QVariantList& r : Db().ExecuteRows(
                 QStringLiteral(
                     "select S.GROUPID, S.SUMMA, S.DETAILID, S.ENTRYID, E.FIRSTID, S.ACCOUNTID, E.ACCOUNTID, "
                     "S.DOCDATE, S.DOCNO, S.DESCRIPTION, S.MODULEID from %1 S left join ENTRIES E on "
                     "(E.FIRSTID = S.DETAILID) where S.DOCUMENTID = ? order by S.DETAILID, S.GROUPID")
                     .arg(QLatin1String(table)),
                 {batchId})) {
            EXPECT_EQ(r[2], r[4]) << "DETAILID is the line's FIRSTID";
            EXPECT_EQ(r[3], r[4]) << "ENTRYID is the line's FIRSTID";
            EXPECT_EQ(r[5], r[6]) << "ACCOUNTID is the line's account";
            EXPECT_EQ(r[10].toInt(), 4);
            // Date, document number and description are part of the text too, so a test sees
            // whether the row followed the transaction. A share of 60 for group 3 reads
            // "3:60.00:2014-05-06:D-7:Sale".
            out << QStringLiteral("%1:%2:%3:%4:%5")
                       .arg(r[0].toString(), QString::number(r[1].toDouble(), 'f', 2), r[7].toString(),
                            r[8].toString(), r[9].toString());
        }
        return out;
    }
    // Takes in the stored tables and the memory tables, so comparing two snapshots shows that a
    // refused save kept the pending splits as well as the books.
    QStringList Snapshot()
    {
        QStringList out;
        for (const char* table : {"BATCHES", "ENTRIES", "SPROJECTS", "SEXPENSES", "memory.SAVEPROJECTS",
                                  "memory.SAVEEXPENSES", "memory.SPROJECTS", "memory.SEXPENSES"}) {
            // SetUp drops the memory tables, so they are missing until the first split is
            // prepared.
            if (!Db().TableExists(QLatin1String(table)))
                continue;
            for (const QVariantList& row :
                 Db().ExecuteRows(QStringLiteral("select * from %1 order by ID").arg(QLatin1String(table)))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                out << QLatin1String(table) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        }
        return out;
    }
    // The lock row carries the user of the save context, so the edit and the save that follows
    // belong to the same user.
    void Lock(int id)
    {
        Db().Execute(
            QStringLiteral("insert into INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) values ('GJOURNAL', ?, ?, "
                           "'2014-05-06 10:00:00.000Z')"),
            {id, context.User});
    }

    // A revenue line of 100.00 over Alpha 60 % / Beta 40 % and, on the bank line, Shop 75 % /
    // Office 25 %, saved through the journal's save with the split writer.
    TJournalHeader SavedWithSplits(std::vector<TJournalLine>& lines, TJournalSplitEdit& edit)
    {
        TJournalHeader h = NewHeader();
        lines = {Line(bank, 100, 0, "Bank in"), Line(sales, 0, 100, "Sale")};
        lines[1].ProjectSum = Split(true, lines[1], 2, {{alpha, 60}, {beta, 40}});
        lines[0].ExpenseSum = Split(false, lines[0], 1, {{shop, 75}, {office, 25}});
        edit = {lines, {1, 2}, {}};
        // The save also fills in h.Id and the lines' FirstId, which tests use afterwards to find
        // the stored rows.
        const TJournalSaveResult r = SaveJournal(Db(), h, lines, context, JournalSplitWriter(Db(), edit));
        EXPECT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
        return h;
    }

    // A stored transaction opened for an edit under the user's lock.
    TJournalHeader OpenForEdit(int batchId, std::vector<TJournalLine>& loaded)
    {
        TJournalHeader header;
        EXPECT_TRUE(LoadJournal(Db(), batchId, header, loaded));
        Lock(batchId);
        return header;
    }

    std::unique_ptr<TTempCompany> company;
    TJournalSaveContext context;
    int eur = 0, code = 0, bank = 0, sales = 0;
    int alpha = 0, beta = 0, closed = 0, shop = 0, office = 0;
};

TEST_F(ProjectSplitsTest, ALineOffersOpenEntriesWithItsStoredSharesLaidOver)
{
    // Stored: Beta and the closed project; a stock-cost share and another module's share are not read.
    AddShare("SPROJECTS", 50, beta, 70, 70);
    AddShare("SPROJECTS", 50, closed, 30, 30);
    // Both Alpha shares carry amounts, -5 and 100, that would appear in rows[0] if the stock-cost
    // or the module condition were dropped.
    AddShare("SPROJECTS", 50, alpha, 100, -5, 4, "Y");
    AddShare("SPROJECTS", 50, alpha, 100, 100, 0);
    TAllocationRequest r;
    r.Module = SplitModule::Journal;
    r.LineAmount = 100;
    r.LineQuantity = 1;
    // MemoryLineId names the pending rows of this edit and StoredLineId the line in the books
    // whose shares are laid over. The two are independent of each other.
    r.MemoryLineId = 9;
    r.StoredLineId = 50;
    r.Date = SplitsDay;
    std::vector<TAllocationRow> rows = PrepareAllocation(Db(), r);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].GroupId, alpha);
    EXPECT_FALSE(rows[0].InUse);
    EXPECT_EQ(rows[0].Summa, 0);
    EXPECT_EQ(rows[1].GroupId, beta);
    EXPECT_EQ(rows[1].Name, QStringLiteral("Beta"));
    EXPECT_EQ(rows[1].Summa, 70);
    EXPECT_TRUE(rows[1].InUse);
    // The ended project is not offered, but its stored share shows, without a name.
    EXPECT_EQ(rows[2].GroupId, closed);
    EXPECT_TRUE(rows[2].Name.isEmpty());
    EXPECT_EQ(rows[2].Percent, 30);
    for (const TAllocationRow& row : rows) {
        EXPECT_EQ(row.DetailId, 9);
        EXPECT_EQ(row.ModuleId, 4);
    }
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from memory.SPROJECTS where DETAILID = 9"))
                  .toInt(),
              3);

    // Committed, the line reopens with exactly the saved rows, without reading the books again.
    rows[0].Percent = 5;
    // The 5 percent set on Alpha exists nowhere in the books, so reading it back below proves that
    // the committed rows were used.
    UpdateWorkingRows(Db(), true, rows);
    CommitAllocation(Db(), true, 4, 9);
    // With the stored shares gone, Beta's name and the closed project's 30 can only come from the
    // committed rows.
    Db().Execute(QStringLiteral("delete from SPROJECTS"));
    const std::vector<TAllocationRow> again = PrepareAllocation(Db(), r);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].Percent, 5);
    EXPECT_EQ(again[1].Name, QStringLiteral("Beta"));
    EXPECT_TRUE(again[2].Name.isEmpty());
    EXPECT_EQ(again[2].Summa, 30);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from memory.SPROJECTS where DETAILID = 9"))
                  .toInt(),
              3);

    // Cost centres: the entry that ends on the document date is still offered.
    r.ProjectMode = false;
    // Memory id 9 already has project rows; cost centres are kept apart from them, so the same id
    // starts anew in this mode.
    const std::vector<TAllocationRow> costs = PrepareAllocation(Db(), r);
    ASSERT_EQ(costs.size(), 2u);
    EXPECT_EQ(costs[1].GroupId, office);
    // Nothing to allocate: an empty register and no share.
    Db().Execute(QStringLiteral("delete from EXPENSES"));
    // A fresh memory id keeps the cost-centre rows prepared for id 9 out of this check.
    r.MemoryLineId = 10;
    EXPECT_TRUE(PrepareAllocation(Db(), r).empty());
}

TEST_F(ProjectSplitsTest, ContractsBankStatementsAndDepreciationReadTheirOwnShares)
{
    // Contract and bank statement lines: project shares by TYPEID 0, cost-centre shares by 1.
    for (const char* table : {"CONTRACTPROJECTS", "BIMPORTPROJECTS"}) {
        const int module = QLatin1String(table) == QLatin1String("CONTRACTPROJECTS") ? 10 : 22;
        // The project share is 10 and the cost-centre share 11, so reading the wrong TYPEID, or
        // both together, changes the total.
        Db().Execute(
            QStringLiteral("insert into %1 (DETAILID, MODULEID, TYPEID, GROUPID, PERCENT, QUANTITY, SUMMA) "
                           "values (77, ?, 0, ?, 100, 1, 10), (77, ?, 1, ?, 100, 1, 11)")
                .arg(QLatin1String(table)),
            {module, beta, module, shop});
        for (const bool projectMode : {true, false}) {
            SCOPED_TRACE(testing::Message() << table << (projectMode ? " projects" : " cost centres"));
            TAllocationRequest r;
            r.ProjectMode = projectMode;
            r.Module = module;
            r.LineAmount = projectMode ? 10 : 11;
            r.LineQuantity = 1;
            // The ids 510 and 522 keep the second table from meeting rows prepared for the first.
            r.MemoryLineId = 500 + module;
            r.StoredLineId = 77;
            r.Date = SplitsDay;
            const std::vector<TAllocationRow> rows = PrepareAllocation(Db(), r);
            double total = 0;
            for (const TAllocationRow& row : rows)
                total += row.Summa;
            EXPECT_EQ(total, projectMode ? 10 : 11);
        }
    }

    // A depreciation line of a new run without shares takes the previous run's line of the asset,
    // its amounts recomputed and entries ended before the run left out.
    Db().Execute(QStringLiteral("insert into AMORT (ID, PeriodStart) values (3, '2014-04-01')"));
    // FIRSTID 900 leads from the asset's line in run 3 to the shares added below.
    Db().Execute(QStringLiteral("insert into AMORTDETAIL (AMORTID, ASSETID, FIRSTID) values (3, 12, 900)"));
    AddShare("SPROJECTS", 900, alpha, 25, 1, 6);
    AddShare("SPROJECTS", 900, closed, 75, 3, 6);
    TAllocationRequest r;
    r.Module = SplitModule::Depreciation;
    r.LineAmount = 40;
    r.LineQuantity = 1;
    r.MemoryLineId = 600;
    r.StoredLineId = 0;
    r.Date = SplitsDay;
    // The line belongs to a new run, and run 3 with asset 12 is where its shares are looked up,
    // since StoredLineId is 0 and it has none of its own.
    r.Depreciation = {true, 3, 12};
    std::vector<TAllocationRow> rows = PrepareAllocation(Db(), r);
    ASSERT_EQ(rows.size(), 2u); // Alpha and Beta; the closed project's share is not carried over
    // The earlier share of 25 percent is applied to the new amount: 25 percent of 40 is 10, not
    // the 1 stored for the previous run.
    EXPECT_EQ(rows[0].Summa, 10);
    EXPECT_TRUE(rows[0].InUse);
    EXPECT_EQ(rows[1].Summa, 0);
    // An existing run's line does not look back.
    r.MemoryLineId = 601;
    // With NewRun off the run 3 shares are ignored; the new memory id also keeps the rows prepared
    // for 600 from answering in their place.
    r.Depreciation.NewRun = false;
    rows = PrepareAllocation(Db(), r);
    EXPECT_EQ(AllocationTotals(rows).Amount, 0);
}

TEST_F(ProjectSplitsTest, AJournalLineSplitOverTwoProjectsAndTwoCostCentresSavesAndReloads)
{
    std::vector<TJournalLine> lines;
    TJournalSplitEdit edit;
    TJournalHeader h = SavedWithSplits(lines, edit);
    EXPECT_EQ(Stored("SPROJECTS", h.Id),
              (QStringList{QStringLiteral("%1:60.00:2014-05-06:D-7:Sale").arg(alpha),
                           QStringLiteral("%1:40.00:2014-05-06:D-7:Sale").arg(beta)}));
    // A cost line allocates debit - credit to cost centres.
    EXPECT_EQ(Stored("SEXPENSES", h.Id),
              (QStringList{QStringLiteral("%1:75.00:2014-05-06:D-7:Bank in").arg(shop),
                           QStringLiteral("%1:25.00:2014-05-06:D-7:Bank in").arg(office)}));

    // Reloaded in a new edit (new memory ids), the lines carry their sums; saved again without
    // opening any split, with another date, document and description, the rows are rebuilt from
    // the stored ones and follow the transaction.
    std::vector<TJournalLine> again;
    TJournalHeader loaded = OpenForEdit(h.Id, again);
    EXPECT_EQ(again[1].ProjectSum, 100);
    EXPECT_EQ(again[0].ExpenseSum, 100);
    loaded.Date = EncodeDate(2014, 5, 20);
    loaded.Document = QStringLiteral("D-8");
    again[1].Memo = QStringLiteral("Sale, renamed");
    // Nothing was committed under ids 11 and 12, so the writer has to rebuild the splits from the
    // stored rows.
    TJournalSplitEdit edit2{again, {11, 12}, {}};
    ASSERT_TRUE(SaveJournal(Db(), loaded, again, context, JournalSplitWriter(Db(), edit2)).Saved);
    EXPECT_EQ(Stored("SPROJECTS", h.Id),
              (QStringList{QStringLiteral("%1:60.00:2014-05-20:D-8:Sale, renamed").arg(alpha),
                           QStringLiteral("%1:40.00:2014-05-20:D-8:Sale, renamed").arg(beta)}));
    EXPECT_EQ(Stored("SEXPENSES", h.Id).size(), 2);

    // The credit grows to 200: the save is refused for the projects and writes nothing.
    again[0].DebitCurrency = 200;
    again[1].CreditCurrency = 200;
    TJournalSaveResult r =
        SaveJournal(Db(), loaded, again, context, JournalSplitWriter(Db(), {again, {11, 12}, {}}));
    // Both lines are now 100 short, but only the cost-centre message comes back. The project
    // message appears once the bank line has been split again.
    EXPECT_EQ(r.Messages, QStringList{QLatin1String(JournalSaveText::CostTotal)});
    again[0].ExpenseSum = Split(false, again[0], 11, {{shop, 100}});
    r = SaveJournal(Db(), loaded, again, context, JournalSplitWriter(Db(), {again, {11, 12}, {}}));
    EXPECT_EQ(r.Messages, QStringList{QLatin1String(JournalSaveText::ProjectTotal)});
    EXPECT_EQ(r.OpenSplit, TJournalSplit::Projects);
    // Line is a zero-based position: 1 is the sales line.
    EXPECT_EQ(r.Line, 1);
    EXPECT_EQ(Stored("SPROJECTS", h.Id).size(), 2);
    // Once the split is saved again, the save writes the new rows; a row of 0 is not written.
    again[1].ProjectSum = Split(true, again[1], 12, {{alpha, 100}, {beta, 0}});
    ASSERT_TRUE(
        SaveJournal(Db(), loaded, again, context, JournalSplitWriter(Db(), {again, {11, 12}, {}})).Saved);
    // Beta was given 0 and gets no row, so the whole 200 is stored as one row for Alpha.
    EXPECT_EQ(Stored("SPROJECTS", h.Id),
              QStringList{QStringLiteral("%1:200.00:2014-05-20:D-8:Sale, renamed").arg(alpha)});
    EXPECT_EQ(Stored("SEXPENSES", h.Id),
              QStringList{QStringLiteral("%1:200.00:2014-05-20:D-8:Bank in").arg(shop)});
}

TEST_F(ProjectSplitsTest, AForeignCurrencyLineAllocatesItsBaseAmount)
{
    TJournalSaveContext foreign = context;
    foreign.CurrencyIsBase = false;
    // The factor makes the conversion visible: a credit of 10 must be allocated as 15.
    foreign.ToBase = [](double amount) { return amount * 1.5; };
    const TJournalLine line = Line(sales, 0, 10);
    EXPECT_DOUBLE_EQ(JournalSplitAmount(line, foreign, true), 15);
    // Cost centres take debit minus credit, so a pure credit line comes out negative.
    EXPECT_DOUBLE_EQ(JournalSplitAmount(line, foreign, false), -15);
    // The split amount is rounded to cents, so 10.004 is offered for allocation as 10.
    EXPECT_DOUBLE_EQ(JournalSplitAmount(Line(bank, 10.004, 0), context, false), 10);
}

TEST_F(ProjectSplitsTest, DeletedLinesLoseTheirSplitsWithTheSaveAndATransactionWithItsDelete)
{
    std::vector<TJournalLine> lines;
    TJournalSplitEdit edit;
    TJournalHeader h = SavedWithSplits(lines, edit);
    // Another transaction's and another module's rows stay.
    AddShare("SPROJECTS", lines[1].FirstId, alpha, 100, 5, 0);
    Db().Execute(QStringLiteral(
        "insert into SEXPENSES (DETAILID, MODULEID, DOCUMENTID, SUMMA) values (999, 4, 999, 1)"));

    // The sales line is deleted during an edit: its pending rows go at once, its stored rows only
    // with the save, so a cancelled edit loses nothing.
    std::vector<TJournalLine> edited;
    TJournalHeader loaded = OpenForEdit(h.Id, edited);
    Split(true, edited[1], 22, {{alpha, 100}});
    // The id has to be noted before the line is erased, because it is what ties the stored split
    // rows to the save that removes them.
    const int deletedFirstId = edited[1].FirstId;
    ForgetLineSplits(Db(), SplitModule::Journal, 22);
    EXPECT_TRUE(SavedAllocation(Db(), true, SplitModule::Journal, 22).empty());
    EXPECT_EQ(Stored("SPROJECTS", h.Id).size(), 2); // nothing stored changed yet
    edited.erase(edited.begin() + 1);
    // Typed with a fraction of a cent: stored as the cents shown, and still matched to its line.
    edited.push_back(Line(sales, 0, 59.996, "Other sale"));
    edited.push_back(Line(sales, 0, 40.004, "Other sale 2"));
    edited.push_back(Line(0, 0, 0)); // an empty line the save drops
    // There is one memory id for each line, the empty one included, since they are matched by
    // position. Id 22 is left out with its line, whose stored rows are named by FIRSTID in the
    // last list instead.
    ASSERT_TRUE(SaveJournal(Db(), loaded, edited, context,
                            JournalSplitWriter(Db(), {edited, {21, 23, 24, 25}, {deletedFirstId}}))
                    .Saved);
    EXPECT_TRUE(Stored("SPROJECTS", h.Id).isEmpty());
    EXPECT_EQ(Stored("SEXPENSES", h.Id).size(), 2);
    // This row has the deleted line's DETAILID but belongs to module 0, so the removal has to look
    // at the module as well.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from SPROJECTS where MODULEID = 0")).toInt(),
              1);

    // Deleting the transaction removes its journal split rows only.
    RemoveJournalSplits(Db(), h.Id);
    EXPECT_TRUE(Stored("SEXPENSES", h.Id).isEmpty());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from SEXPENSES")).toInt(), 1);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from SPROJECTS")).toInt(), 1);

    // Lines the writer cannot match are a program fault and stop the save.
    TJournalHeader h2 = NewHeader();
    std::vector<TJournalLine> two = {Line(bank, 5, 0), Line(sales, 0, 5)};
    const QStringList before = Snapshot();
    // Two lines with one memory id cannot be matched by position. The exception leaves the save,
    // and the snapshot shows that nothing of the new transaction remains.
    EXPECT_THROW(SaveJournal(Db(), h2, two, context, JournalSplitWriter(Db(), {two, {1}, {}})), Exception);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ProjectSplitsTest, ASaveWithSplitsWhoseWriteFailsChangesNothing)
{
    std::vector<TJournalLine> lines;
    TJournalSplitEdit edit;
    const TJournalHeader stored = SavedWithSplits(lines, edit);
    // The edit: the sales line split anew, the bank line rebuilt from its stored rows.
    std::vector<TJournalLine> loaded;
    const TJournalHeader header = OpenForEdit(stored.Id, loaded);
    loaded[1].ProjectSum = Split(true, loaded[1], 32, {{alpha, 50}, {beta, 50}});
    loaded.push_back(Line(bank, 10, 0, "New"));
    loaded.push_back(Line(sales, 0, 10, "New"));
    loaded[3].ProjectSum = Split(true, loaded[3], 34, {{beta, 100}});
    // Taken after the splits are committed, so that the pending rows must survive each failed save
    // too.
    const QStringList before = Snapshot();
    // Round n lets the n-th write fail. The loop ends at the first round that goes through, when n
    // is larger than the number of writes the save makes.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "write " << n);
        // Each round works on copies, because a save changes the header and the lines it is given.
        TJournalHeader h = header;
        std::vector<TJournalLine> ls = loaded;
        TDatabase::FailNthWriteForTests(n);
        try {
            SaveJournal(Db(), h, ls, context, JournalSplitWriter(Db(), {loaded, {31, 32, 33, 34}, {}}));
        } catch (const EEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
            EXPECT_EQ(Snapshot(), before);
            // A failed save must also leave the caller's lines alone: none dropped, and no FirstId
            // on a line that was never stored.
            EXPECT_EQ(ls.size(), loaded.size());
            EXPECT_EQ(ls[3].FirstId, 0);
            continue;
        }
        // The setting is static, not tied to a connection, so it is cleared before further
        // database work.
        TDatabase::FailNthWriteForTests(0);
        EXPECT_GT(n, 10); // the splits' writes were among those that failed
        break;
    }
    // The split sales line has Alpha and Beta and the new sales line has Beta, which makes three
    // rows; the bank line keeps its two cost centres.
    EXPECT_EQ(Stored("SPROJECTS", stored.Id).size(), 3);
    EXPECT_EQ(Stored("SEXPENSES", stored.Id).size(), 2);
}

TEST_F(ProjectSplitsTest, ASecondWorkstation)
{
    std::vector<TJournalLine> lines;
    TJournalSplitEdit edit;
    std::vector<TJournalLine> loaded;
    TJournalHeader header = OpenForEdit(SavedWithSplits(lines, edit).Id, loaded);
    loaded[1].ProjectSum = Split(true, loaded[1], 42, {{beta, 100}});

    // Meanwhile another workstation saves a transaction with splits of its own: this save leaves
    // its rows alone.
    TDatabase other;
    // A second connection to the same company folder plays the other workstation.
    other.OpenCompanyFolder(company->Folder());
    {
        TJournalHeader h = NewHeader();
        std::vector<TJournalLine> theirs = {Line(bank, 7, 0), Line(sales, 0, 7)};
        // Set by hand to match the credit of 7, since no Split call computes it here.
        theirs[1].ProjectSum = 7;
        // Split works on the fixture's own connection, so this share is written directly as a
        // committed row for memory id 900, the sales line's id in the save below.
        other.Execute(
            QStringLiteral("insert into memory.SAVEPROJECTS (PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, "
                           "DETAILID, MODULEID) values (100, 1, 7, 1, ?, 900, 4)"),
            {alpha});
        ASSERT_TRUE(
            SaveJournal(other, h, theirs, context, JournalSplitWriter(other, {theirs, {899, 900}, {}}))
                .Saved);
        ASSERT_TRUE(
            SaveJournal(Db(), header, loaded, context, JournalSplitWriter(Db(), {loaded, {41, 42}, {}}))
                .Saved);
        // The line was made without a memo, so the text ends with an empty description.
        EXPECT_EQ(Stored("SPROJECTS", h.Id),
                  QStringList{QStringLiteral("%1:7.00:2014-05-06:D-7:").arg(alpha)});
        EXPECT_EQ(Stored("SPROJECTS", header.Id),
                  QStringList{QStringLiteral("%1:100.00:2014-05-06:D-7:Sale").arg(beta)});

        // The other workstation deletes the transaction while it is being edited here: the save is
        // refused and writes no split rows.
        other.Execute(QStringLiteral("update BATCHES set ISDELETED = 1 where ID = ?"), {header.Id});
        RemoveJournalSplits(other, header.Id);
        loaded = {};
        ASSERT_TRUE(LoadJournal(Db(), header.Id, header, loaded));
        loaded[1].ProjectSum = Split(true, loaded[1], 52, {{alpha, 100}});
        const TJournalSaveResult r =
            SaveJournal(Db(), header, loaded, context, JournalSplitWriter(Db(), {loaded, {51, 52}, {}}));
        EXPECT_EQ(r.Messages, QStringList{QLatin1String(JournalSaveText::Deleted)});
        EXPECT_TRUE(Stored("SPROJECTS", header.Id).isEmpty());
        EXPECT_TRUE(Stored("SEXPENSES", header.Id).isEmpty());
    }
    // The fixture owns the company folder, so this connection is closed before the company is torn
    // down.
    other.Close();
}

} // namespace
