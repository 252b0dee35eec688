/*
 * Drives TTable over the ENTRIES table of a fixture database and compares what the cursor shows
 * with rows sorted in memory or read back by plain SQL. Each test shares one table object, Tbl,
 * with its fixture: it adds rows, chooses order, filter, range or master, opens the table, then
 * walks, locates or edits. Several tests write through a second connection, standing for another
 * workstation, to check what the cursor notices. The tests are parameterised by engine, and the
 * few that depend on the file engine's own behaviour skip or branch on it.
 */
#include "tDbFixture.h"

#include "platform/db/uTable.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// Starts from First whatever the current position, and leaves the cursor at Eof.
QList<qint64> WalkForward(TDataSet& ds)
{
    QList<qint64> ids;
    for (ds.First(); !ds.Eof(); ds.Next())
        ids << ds.FieldByName(QStringLiteral("ID"))->AsLargeInt();
    return ids;
}

// Collects from the last row to the first but prepends, so the list reads in table order and can
// be compared directly with that of WalkForward.
QList<qint64> WalkBackward(TDataSet& ds)
{
    QList<qint64> ids;
    for (ds.Last(); !ds.Bof(); ds.Prior())
        ids.prepend(ds.FieldByName(QStringLiteral("ID"))->AsLargeInt());
    return ids;
}

} // namespace

class TableTest : public DbFixture {
protected:
    // The name set here is what error messages of the table begin with, as the field lookup test
    // expects.
    void SetUp() override
    {
        DbFixture::SetUp();
        Tbl.SetName(QStringLiteral("tblEntries"));
    }
    // Being a member of the derived fixture, the table is destroyed before the base part that
    // holds Db.
    TTable Tbl{&Db, QStringLiteral("ENTRIES")};
};

// The same rows are kept in a vector, sorted there for each order and compared with forward walks,
// backward walks and direct jumps.
TEST_P(TableTest, NavigationAcrossPagesInEveryOrderMatchesTheSortedRows)
{
    // Duplicates, missing values and letter case exercise the paging keys; 1100 rows span pages.
    struct Row {
        qint64 id;
        QVariant account;
        int batch;
    };
    std::vector<Row> rows;
    {
        // One transaction around all the inserts spares a commit for each of the 1100 rows.
        TTransaction tr(Db);
        for (int i = 1; i <= 1100; ++i) {
            QVariant account;
            if (i % 7 != 0)
                account = (i % 3 == 0 ? QStringLiteral("a") : QStringLiteral("B")) + QString::number(i % 5);
            AddEntry(i % 13, account.toString(), i, QStringLiteral("2014-01-01"));
            // AddEntry takes a string, and an invalid variant turns into an empty one, so the
            // missing accounts are set to NULL afterwards. This relies on ids in a fresh table
            // running 1, 2, 3 like i.
            if (!account.isValid())
                Db.Execute(QStringLiteral("UPDATE ENTRIES SET ACCOUNT = NULL WHERE ID = ?"), {i});
            rows.push_back({i, account, i % 13});
        }
        tr.Commit();
    }
    auto expect = [&](auto less) {
        std::vector<Row> sorted = rows;
        // rows is filled in id order and the sort is stable, so rows that compare equal stay in id
        // order, which is the tie-break expected of the table.
        std::stable_sort(sorted.begin(), sorted.end(), less);
        QList<qint64> ids;
        for (const auto& r : sorted)
            ids << r.id;
        return ids;
    };
    auto accountKey = [](const Row& r) {
        return r.account.isValid() ? r.account.toString().toLower() : QString();
    };

    Tbl.Open();
    EXPECT_EQ(Tbl.RecordCount(), 1100);
    EXPECT_EQ(WalkForward(Tbl), expect([](const Row& a, const Row& b) { return a.id < b.id; }));

    Tbl.SetIndexName(QStringLiteral("BATCHIDX"));
    const auto byBatch = expect([](const Row& a, const Row& b) { return a.batch < b.batch; });
    EXPECT_EQ(WalkForward(Tbl), byBatch);
    EXPECT_EQ(WalkBackward(Tbl), byBatch);

    // A NOCASE index orders "a1" and "B1" by letter, missing accounts first.
    Tbl.SetIndexName(QStringLiteral("ACCOUNTIDX"));
    // Two missing accounts have equal keys and so remain a tie. Otherwise the lower-case text
    // decides: row 3 ('a3') comes before row 4 ('B4').
    const auto byAccount = expect([&](const Row& a, const Row& b) {
        const bool an = !a.account.isValid(), bn = !b.account.isValid();
        if (an != bn)
            return an;
        return accountKey(a) < accountKey(b);
    });
    EXPECT_EQ(WalkForward(Tbl), byAccount);
    EXPECT_EQ(WalkBackward(Tbl), byAccount);

    // From a located row the walk goes both ways without counting first.
    const qint64 middle = byAccount[611];
    ASSERT_TRUE(Tbl.Locate(QStringLiteral("ID"), middle));
    QList<qint64> back;
    // The loop takes the located row before moving, so back holds 612 ids, not 611.
    for (; !Tbl.Bof(); Tbl.Prior())
        back.prepend(Tbl.FieldByName(QStringLiteral("ID"))->AsLargeInt());
    EXPECT_EQ(back, byAccount.mid(0, 612));
    // Stepping off the front sets Bof but leaves the cursor on row 1.
    EXPECT_EQ(Tbl.RecNo(), 1);
    ASSERT_TRUE(Tbl.Locate(QStringLiteral("ID"), middle));
    EXPECT_EQ(Tbl.RecNo(), 612);
    QList<qint64> ahead;
    for (; !Tbl.Eof(); Tbl.Next())
        ahead << Tbl.FieldByName(QStringLiteral("ID"))->AsLargeInt();
    EXPECT_EQ(ahead, byAccount.mid(611));
    ASSERT_TRUE(Tbl.Locate(QStringLiteral("ID"), middle));
    // MoveBy returns the distance really moved, with its sign: index 611 less 11 is index 600.
    EXPECT_EQ(Tbl.MoveBy(-11), -11);
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ID"))->AsLargeInt(), byAccount[600]);

    // Field names replace the index chosen by name. With ID also descending, ties run opposite to
    // the earlier orders.
    Tbl.SetIndexFieldNames(QStringLiteral("BATCHID DESC;ID DESC"));
    const auto desc = expect(
        [](const Row& a, const Row& b) { return a.batch != b.batch ? a.batch > b.batch : a.id > b.id; });
    EXPECT_EQ(WalkForward(Tbl), desc);
    EXPECT_EQ(WalkBackward(Tbl), desc);

    ASSERT_TRUE(Tbl.Locate(QStringLiteral("ID"), desc[300]));
    EXPECT_EQ(Tbl.RecNo(), 301);

    // RecNo and MoveBy jump straight to a position.
    Tbl.SetRecNo(700);
    // RecNo counts from 1 and the list from 0, so place 700 is desc[699]. Moving back 650 gives
    // place 50, which is desc[49].
    EXPECT_EQ(Tbl.RecNo(), 700);
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ID"))->AsLargeInt(), desc[699]);
    EXPECT_EQ(Tbl.MoveBy(-650), -650);
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ID"))->AsLargeInt(), desc[49]);
    // From place 50 there are 1050 rows left, so the move stops on the last row and reports 1050
    // instead of 5000.
    EXPECT_EQ(Tbl.MoveBy(5000), 1050);
    EXPECT_TRUE(Tbl.Eof());
    EXPECT_EQ(Tbl.RecNo(), 1100);
}

// RecNo after Locate is the row's 1-based place among the rows the order, filter and range give:
// missing values first going up and last going down, case-blind ties by the row key.
TEST_P(TableTest, RecNoAfterLocateIsThePlaceInTheOrderFilterAndRange)
{
    TTableDef def = EntriesDef();
    // The mixed directions matter: account goes up while batch goes down within the same account.
    // The cases below choose this index by name, so it has to be in place before them.
    def.Indexes.push_back(Idx("ACCBATCH", {"ACCOUNT", "BATCHID DESC"}, false, true));
    AddMissingFields(Db, def);
    struct Row {
        qint64 id;
        QVariant account;
        int batch;
    };
    // i % 8 picks the account, so 40 rows give each entry five times and ten rows without an
    // account. As i % 5 picks the batch, each pairing of entry and batch occurs once; 'b1' and
    // 'B1' in the same batch still tie.
    const QVariant accounts[] = {QVariant(),          QStringLiteral("b1"), QStringLiteral("B1"),
                                 QStringLiteral("a"), QStringLiteral("A"),  QVariant(),
                                 QStringLiteral("c"), QStringLiteral("B2")};
    std::vector<Row> rows;
    {
        TTransaction tr(Db);
        for (int i = 1; i <= 40; ++i) {
            const QVariant account = accounts[i % 8];
            // Written directly so that an invalid variant is bound as NULL, which AddEntry's
            // string parameter could not carry.
            Db.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNT) VALUES (?, ?)"),
                       {i % 5, account});
            rows.push_back({i, account, i % 5});
        }
        tr.Commit();
    }
    // Accounts compared case-blind, a missing one below every other.
    auto account = [](const Row& r) -> std::optional<QString> {
        // An empty optional compares below any value, so the missing accounts need no special case
        // when going up.
        return r.account.isValid() ? std::optional(r.account.toString().toLower()) : std::nullopt;
    };
    auto up = [&](const Row& a, const Row& b) { return account(a) < account(b); };
    // Simply swapping the operands of up would also do, but spelled out the rule is visible: a
    // present account precedes a missing one, and two missing ones tie.
    auto down = [&](const Row& a, const Row& b) {
        // Going down the missing values come last.
        if (!account(a) || !account(b))
            return account(a).has_value() && !account(b).has_value();
        return account(a) > account(b);
    };
    // A missing account fails the first comparison and stays out. The bounds are lower case
    // because account() folds its result; 'b1', 'B1' and 'B2' pass, 15 rows in all.
    auto inRange = [&](const Row& r) {
        return account(r) >= QStringLiteral("b1") && account(r) <= QStringLiteral("b2");
    };
    // One combination of order, filter and range, together with the comparison and the test that
    // predict its rows. Either index or fields is filled, not both.
    struct Case {
        const char* index;
        const char* fields;
        const char* filter;
        bool range; // b1 to B2 on the first order field
        std::function<bool(const Row&, const Row&)> less;
        std::function<bool(const Row&)> accept;
    };
    auto all = [](const Row&) { return true; };
    // In the ACCBATCH comparisons, neither up(a, b) nor up(b, a) means equal accounts, and then
    // the larger batch goes first. The two cases with a range stand last, so no case relies on an
    // earlier range being dropped.
    const Case cases[] = {
        {"ACCOUNTIDX", "", "", false, up, all},
        {"", "ACCOUNT DESC", "", false, down, all},
        {"ACCBATCH", "", "", false,
         [&](const Row& a, const Row& b) { return up(a, b) || (!up(b, a) && a.batch > b.batch); }, all},
        {"ACCOUNTIDX", "", "BATCHID <> 2", false, up, [](const Row& r) { return r.batch != 2; }},
        {"ACCOUNTIDX", "", "", true, up, inRange},
        {"ACCBATCH", "", "BATCHID > 0", true,
         [&](const Row& a, const Row& b) { return up(a, b) || (!up(b, a) && a.batch > b.batch); },
         [&](const Row& r) { return inRange(r) && r.batch > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.index) + c.fields + " " + c.filter + (c.range ? " range" : ""));
        // Order and filter are changed while the table is closed, so each case begins with a fresh
        // Open.
        Tbl.Close();
        if (*c.fields)
            Tbl.SetIndexFieldNames(QString::fromLatin1(c.fields));
        else
            Tbl.SetIndexName(QString::fromLatin1(c.index));
        Tbl.SetFilter(QString::fromLatin1(c.filter));
        Tbl.SetFiltered(*c.filter != 0);
        Tbl.Open();
        if (c.range)
            Tbl.SetRange({QStringLiteral("b1")}, {QStringLiteral("B2")});
        std::vector<Row> expected;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(expected), c.accept);
        std::stable_sort(expected.begin(), expected.end(), c.less);
        QList<qint64> ids;
        for (const Row& r : expected)
            ids << r.id;
        // An ASSERT, because the places checked below mean nothing if the order itself is wrong.
        ASSERT_EQ(WalkForward(Tbl), ids);
        // Located from the far end each time, so that no row read before gives the place.
        for (int i = int(ids.size()) - 1; i >= 0; i -= 3) {
            Tbl.Last();
            ASSERT_TRUE(Tbl.Locate(QStringLiteral("ID"), ids[i]));
            EXPECT_EQ(Tbl.RecNo(), i + 1) << "row " << ids[i];
        }
        // A row that the filter or range hides must not be found by its key either. In the first
        // three cases every row is accepted and nothing is checked here.
        for (const Row& r : rows) {
            if (!c.accept(r)) {
                EXPECT_FALSE(Tbl.Locate(QStringLiteral("ID"), r.id)) << "row " << r.id;
            }
        }
        // A Locate of the exact text finds it among its case-blind ties; a case-blind one finds
        // the first of them.
        if (c.range || *c.filter)
            continue;
        // Gives a 1-based place. With no match it gives one more than the number of rows, a place
        // that RecNo cannot report.
        const auto placeOf = [&](auto match) {
            return int(std::find_if(expected.begin(), expected.end(), match) - expected.begin()) + 1;
        };
        // By ACCOUNTIDX, ten missing accounts and ten 'a' or 'A' come first. Row 1 ('b1') is then
        // at place 21 and row 2 ('B1') at 22, so the exact searches differ by one and the
        // case-blind one gives 21.
        ASSERT_TRUE(Tbl.Locate(QStringLiteral("ACCOUNT"), QStringLiteral("b1")));
        EXPECT_EQ(Tbl.RecNo(), placeOf([](const Row& r) { return r.account == QStringLiteral("b1"); }));
        EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ACCOUNT"))->AsString(), QStringLiteral("b1"));
        ASSERT_TRUE(Tbl.Locate(QStringLiteral("ACCOUNT"), QStringLiteral("B1")));
        EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ACCOUNT"))->AsString(), QStringLiteral("B1"));
        EXPECT_EQ(Tbl.RecNo(), placeOf([](const Row& r) { return r.account == QStringLiteral("B1"); }));
        ASSERT_TRUE(Tbl.Locate(QStringLiteral("ACCOUNT"), QStringLiteral("b1"), loCaseInsensitive));
        EXPECT_EQ(Tbl.RecNo(), placeOf([&](const Row& r) { return account(r) == QStringLiteral("b1"); }));
        // Just 'c' is stored, so without loCaseInsensitive the capital letter finds nothing
        // although the index itself ignores case.
        EXPECT_FALSE(Tbl.Locate(QStringLiteral("ACCOUNT"), QStringLiteral("C")));
        // An invalid variant searches for NULL. The first missing account is at place 1 going up
        // and at place 31 going down, after the 30 present ones.
        ASSERT_TRUE(Tbl.Locate(QStringLiteral("ACCOUNT"), QVariant()));
        EXPECT_EQ(Tbl.RecNo(), placeOf([](const Row& r) { return !r.account.isValid(); }));
    }
}

// Bof and Eof are states reached by moving past an end, except that Open, First and Last set them
// at once.
TEST_P(TableTest, EofBofAndEmptyTable)
{
    Tbl.Open();
    EXPECT_TRUE(Tbl.IsEmpty());
    EXPECT_TRUE(Tbl.Eof());
    EXPECT_TRUE(Tbl.Bof());
    EXPECT_EQ(Tbl.RecNo(), 0);
    // Fields can be read without a current row and are then null, while Delete needs a row and
    // throws.
    EXPECT_TRUE(Tbl.FieldByName(QStringLiteral("ACCOUNT"))->IsNull());
    EXPECT_THROW(Tbl.Delete(), EDatabaseError);
    Tbl.Close();

    AddEntry(1, QStringLiteral("1"), 1);
    AddEntry(1, QStringLiteral("2"), 1);
    Tbl.Open();
    EXPECT_TRUE(Tbl.Bof());
    EXPECT_FALSE(Tbl.Eof());
    // This lands on the last row, but Eof stays false until a further Next finds nothing.
    Tbl.Next();
    EXPECT_FALSE(Tbl.Bof());
    EXPECT_FALSE(Tbl.Eof());
    Tbl.Next();
    EXPECT_TRUE(Tbl.Eof());
    // After Eof the cursor still shows the last row.
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ACCOUNT"))->AsString(), QStringLiteral("2"));
    Tbl.Last();
    // Last sets Eof straight away, unlike arriving on the same row by Next.
    EXPECT_TRUE(Tbl.Eof());
    Tbl.Prior();
    // The first Prior reaches row 1; this second one finds nothing before it, and that sets Bof.
    Tbl.Prior();
    EXPECT_TRUE(Tbl.Bof());
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ACCOUNT"))->AsString(), QStringLiteral("1"));
}

// FieldByName and FindField share a case-blind lookup and differ in what a miss does: an exception
// carrying the dataset's name, or a null pointer the caller must check.
TEST_P(TableTest, FieldByNameNamesTheDatasetAndFindFieldReturnsNull)
{
    Tbl.Open();
    EXPECT_EQ(Tbl.FindField(QStringLiteral("nope")), nullptr);
    EXPECT_EQ(Tbl.FindField(QStringLiteral("account")), Tbl.FieldByName(QStringLiteral("ACCOUNT")));
    try {
        Tbl.FieldByName(QStringLiteral("NOPE"));
        // Reached if nothing was thrown; without it a missing exception would pass unnoticed.
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("tblEntries: Field 'NOPE' not found"));
    }
    EXPECT_EQ(Tbl.FieldCount(), 7);
    EXPECT_EQ(Tbl.Fields(2)->FieldName(), QStringLiteral("ACCOUNT"));
    EXPECT_EQ(Tbl.Fields(2)->Index(), 2);
}

// Follows one row through insert, edit, cancel and post, comparing the fields shown with what
// plain SQL reads from the table.
TEST_P(TableTest, PostWritesReadsBackAutoIncAndDefaultsAndCutsLongText)
{
    Tbl.Open();
    QStringList events;
    // Fills BATCHID, which ENTRIES requires, so the Post further down succeeds without setting it.
    Tbl.OnNewRecord = [&](TDataSet* ds) {
        events << "new";
        ds->FieldByName(QStringLiteral("BATCHID"))->SetAsInteger(7);
    };
    Tbl.BeforePost = [&](TDataSet*) { events << "beforepost"; };
    Tbl.AfterPost = [&](TDataSet*) { events << "afterpost"; };
    Tbl.Append();
    EXPECT_EQ(Tbl.State(), dsInsert);
    EXPECT_FALSE(Tbl.Modified()); // values set by OnNewRecord do not count
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("DEBIT"))->AsFloat(), 0.0); // the column default
    // Thirty characters go in; both the field and the stored row must end up with the first
    // twenty.
    Tbl.FieldByName(QStringLiteral("ACCOUNT"))->SetAsString(QStringLiteral("123456789012345678901234567890"));
    Tbl.FieldByName(QStringLiteral("MEMO"))->SetAsString(QStringLiteral("it's"));
    Tbl.Post();
    EXPECT_EQ(events, (QStringList{"new", "beforepost", "afterpost"}));
    EXPECT_EQ(Tbl.State(), dsBrowse);
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ACCOUNT"))->AsString(), QStringLiteral("12345678901234567890"));
    // Searching by the memo through a parameter also shows that its apostrophe reached the table
    // unchanged.
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT ACCOUNT FROM ENTRIES WHERE MEMO = ?"),
                               {QStringLiteral("it's")})
                  .toString(),
              QStringLiteral("12345678901234567890"));
    if (!IsServer()) { // the file engine's storage class
        EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT typeof(DEBIT) FROM ENTRIES")).toString(),
                  QStringLiteral("real"));
    }

    Tbl.Edit();
    Tbl.FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(12.5);
    // OldValue keeps the value from before the edit until the row is posted or cancelled.
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("DEBIT"))->OldValue().toDouble(), 0.0);
    Tbl.Cancel();
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("DEBIT"))->AsFloat(), 0.0);
    Tbl.Edit();
    Tbl.FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(12.5);
    Tbl.Post();
    EXPECT_EQ(Db.ExecuteScalar(QStringLiteral("SELECT DEBIT FROM ENTRIES")).toDouble(), 12.5);

    // An insert nobody changed is dropped by the next move.
    Tbl.Append();
    // Moving away normally posts a changed row. Here just OnNewRecord has set a value, Modified is
    // false, and the count stays at 1.
    Tbl.First();
    EXPECT_EQ(Count(), 1);
}

// The row shown after a write is the row as stored: what a trigger changed after the write, a
// default evaluated for each row, and its place among the rows (a filtered-out row is left).
TEST_P(TableTest, PostShowsTheStoredRowAndItsPlace)
{
    ZOLBEK_FILE_ENGINE_ONLY("its triggers and random default");
    // Added while the table has no rows, since SQLite refuses a non-constant default for a new
    // column once there are some. Four random bytes in hex give the eight characters checked
    // below.
    Db.Execute(
        QStringLiteral("ALTER TABLE ENTRIES ADD COLUMN STAMP VARCHAR(30) DEFAULT (hex(randomblob(4)))"));
    // The trigger changes the row after it is inserted, so the values sent with the insert are not
    // the final ones and the memo has to be read back.
    Db.Execute(QStringLiteral("CREATE TRIGGER ENTRIES_MEMO AFTER INSERT ON ENTRIES WHEN NEW.MEMO IS NULL "
                              "BEGIN UPDATE ENTRIES SET MEMO = 'by trigger' WHERE ID = NEW.ID; END"));
    // It fires on DEBIT and itself writes ACCOUNT, so it does not set itself off again.
    Db.Execute(QStringLiteral("CREATE TRIGGER ENTRIES_ACCOUNT AFTER UPDATE OF DEBIT ON ENTRIES "
                              "BEGIN UPDATE ENTRIES SET ACCOUNT = 'touched' WHERE ID = NEW.ID; END"));
    // Batches 10 and 30 leave room for 20 to land between them and for 40 to land at the end.
    for (int batch : {10, 30})
        AddEntry(batch, QStringLiteral("1000"), 1);
    Tbl.SetIndexName(QStringLiteral("BATCHIDX"));
    Tbl.Open();
    // These pointers are used again after the table has been closed and reopened below, so the
    // field objects must survive that.
    TField* memo = Tbl.FieldByName(QStringLiteral("MEMO"));
    TField* stamp = Tbl.FieldByName(QStringLiteral("STAMP"));
    QStringList stamps;
    for (int batch : {20, 40}) {
        Tbl.Append();
        Tbl.FieldByName(QStringLiteral("BATCHID"))->SetAsInteger(batch);
        Tbl.Post();
        EXPECT_EQ(memo->AsString(), QStringLiteral("by trigger"));
        stamps << stamp->AsString();
    }
    EXPECT_EQ(stamps[0].size(), 8);
    EXPECT_NE(stamps[0], stamps[1]); // the default is evaluated for each row
    EXPECT_EQ(Tbl.RecNo(), 4);
    Tbl.Locate(QStringLiteral("BATCHID"), 20);
    EXPECT_EQ(Tbl.RecNo(), 2);
    Tbl.Edit();
    Tbl.FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(5);
    Tbl.Post();
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ACCOUNT"))->AsString(), QStringLiteral("touched"));
    // With 20 deleted, the next row, 30, moves up to place 2 and becomes current.
    Tbl.Delete();
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("BATCHID"))->AsInteger(), 30);
    EXPECT_EQ(Tbl.RecNo(), 2);

    // Without triggers the row comes back from the write itself; a row outside the filter is left.
    Db.Execute(QStringLiteral("DROP TRIGGER ENTRIES_MEMO"));
    Tbl.Close();
    Tbl.SetFilter(QStringLiteral("BATCHID < 35"));
    Tbl.SetFiltered(true);
    Tbl.Open();
    Tbl.Last();
    // The filter leaves 10 and 30. Appending starts from the last row, yet the posted 25 has to
    // appear in its sorted place, 2.
    Tbl.Append();
    Tbl.FieldByName(QStringLiteral("BATCHID"))->SetAsInteger(25);
    Tbl.Post();
    EXPECT_TRUE(memo->IsNull());
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("BATCHID"))->AsInteger(), 25);
    EXPECT_EQ(Tbl.RecNo(), 2);
    EXPECT_EQ(stamp->AsString().size(), 8);
    Tbl.Append();
    Tbl.FieldByName(QStringLiteral("BATCHID"))->SetAsInteger(50);
    Tbl.Post();
    // Batch 50 does not pass the filter, so the cursor must be on another row. The table shows 10,
    // 25 and 30, while 40 and 50 are stored as well, which makes the 5 counted below.
    EXPECT_NE(Tbl.FieldByName(QStringLiteral("BATCHID"))->AsInteger(), 50);
    EXPECT_EQ(Tbl.RecordCount(), 3);
    EXPECT_EQ(Count(), 5);
}

// An insert works out the stored row without reading it: each value must come out as the engine
// stores it by the column's declared type (a number in a text column, a whole float in a NUMERIC
// one, a number-like text in a STRING one), and a left-out column shows its default.
TEST_P(TableTest, AnInsertShowsEachValueAsTheEngineStoresIt)
{
    ZOLBEK_FILE_ENGINE_ONLY("its column affinities");
    // SQLite derives a column's affinity from its type name. VARCHAR gives text, STRING gives
    // numeric because it matches none of the known patterns, and X without a type keeps values as
    // they come.
    Db.Execute(QStringLiteral("CREATE TABLE KINDS (ID INTEGER PRIMARY KEY, N NUMERIC, M MONEY, D DOUBLE, "
                              "I BIGINT, B BOOLEAN, DT DATE, TS TIMESTAMP, S VARCHAR(10), W STRING(10), "
                              "O MEMO, X, Z INTEGER DEFAULT 7, BL BLOB)"));
    struct Case {
        const char* Column;
        QVariant Value;
    };
    // For example, 12.0 in N is stored as the integer 12, 123 in S as the text '123', and '12' in
    // W as a number, while '1e' and '12-1' are not complete numbers and stay text.
    const Case cases[] = {{"N", 12.0},
                          {"N", 12.5},
                          {"N", QStringLiteral("3")},
                          {"M", 3.0},
                          {"M", 1e300},
                          {"D", qint64(5)},
                          {"I", 7.6},
                          {"B", true},
                          {"DT", 41000.0},
                          {"TS", 41000.25},
                          {"S", 123},
                          {"S", QStringLiteral(" 12")},
                          {"W", QStringLiteral("12")},
                          {"W", QStringLiteral(" 1e3 ")},
                          {"W", QStringLiteral("1e")},
                          {"W", QStringLiteral("12-1")},
                          {"W", QStringLiteral("abc")},
                          {"O", QStringLiteral("42.0")},
                          {"X", qint64(5)},
                          {"X", QStringLiteral("5")},
                          {"X", 2.0},
                          {"Z", {}},
                          {"Z", 3.5},
                          {"ID", qint64(1000)},
                          {"BL", QByteArray("\0\1", 2)}};
    TTable kinds(&Db, QStringLiteral("KINDS"));
    kinds.Open();
    for (const Case& c : cases) {
        const QString column = QString::fromLatin1(c.Column);
        // One column is set per row, so the remaining ones also check what left-out columns show.
        kinds.Append();
        kinds.FieldByName(column)->SetAsVariant(c.Value);
        kinds.Post();
        const qint64 id = kinds.FieldByName(QStringLiteral("ID"))->AsLargeInt();
        // SELECT * returns the columns in declared order, so position f is the same column in the
        // stored row and in Fields(f).
        const std::vector<QVariantList> stored =
            Db.ExecuteRows(QStringLiteral("SELECT * FROM KINDS WHERE ID = ?"), {id});
        ASSERT_EQ(stored.size(), 1u) << c.Column;
        for (int f = 0; f < kinds.FieldCount(); ++f) {
            const QVariant shown = kinds.Fields(f)->AsVariant();
            const QVariant& want = stored[0][f];
            // The types are compared separately because QVariant treats an integer and a double of
            // the same value as equal; 12 and 12.0 would pass the next check.
            EXPECT_EQ(shown.typeId(), want.typeId()) << c.Column << " " << f;
            EXPECT_EQ(shown, want) << c.Column << " " << f;
        }
    }
}

// The insert statement stays prepared from row to row: a write the engine refuses, or the n-th
// write failing, leaves the row to be fixed and posted again, and rows another workstation adds in
// between do not confuse the row shown.
TEST_P(TableTest, AFailedInsertLeavesTheRowToPostAgain)
{
    Tbl.Open();
    TField* id = Tbl.FieldByName(QStringLiteral("ID"));
    TField* batch = Tbl.FieldByName(QStringLiteral("BATCHID"));
    Tbl.Append();
    batch->SetAsInteger(1);
    Tbl.Post();
    const qint64 first = id->AsLargeInt();

    TDatabase other;
    OpenOther(other);
    // This takes key first + 1 behind the back of the open table.
    other.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNT) VALUES (2, 'other')"));

    Tbl.Append();
    id->SetAsLargeInt(first); // a key that is taken
    batch->SetAsInteger(3);
    // A refused key must leave the table in insert state with its values, so that clearing the key
    // is enough to try again.
    EXPECT_ANY_THROW(Tbl.Post());
    EXPECT_EQ(Tbl.State(), dsInsert);
    EXPECT_EQ(batch->AsInteger(), 3);
    // Without a value the engine chooses the key itself.
    id->Clear();
    // Makes the next write fail. The Post after that one succeeds with nothing changed, so the
    // failure happens once.
    TDatabase::FailNthWriteForTests(1);
    EXPECT_ANY_THROW(Tbl.Post());
    EXPECT_EQ(Tbl.State(), dsInsert);
    Tbl.Post();
    // The key is first + 2 because the other connection holds first + 1. A key merely guessed from
    // the last insert would show the wrong row.
    EXPECT_EQ(id->AsLargeInt(), first + 2);
    EXPECT_EQ(batch->AsInteger(), 3);
    // DEBIT was not set, so the column default must show although two attempts failed before.
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("DEBIT"))->AsVariant(), QVariant(0.0));
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(other.ExecuteScalar(QStringLiteral("SELECT BATCHID FROM ENTRIES WHERE ID = ?"), {first + 2}),
              QVariant(qint64(3)));
}

// The current row shares its values with the rows read around it: a grid reading far away drops
// those rows, and an edit writes to a copy until it is posted.
TEST_P(TableTest, TheCurrentRowOutlivesTheRowsAroundItAndEditsACopy)
{
    {
        TTransaction tr(Db);
        for (int i = 1; i <= 1100; ++i)
            AddEntry(i, QStringLiteral("acc %1").arg(i), i);
        tr.Commit();
    }
    Tbl.Open();
    TField* account = Tbl.FieldByName(QStringLiteral("ACCOUNT"));
    const int accountIndex = account->Index();
    Tbl.Edit();
    account->SetAsString(QStringLiteral("changed"));
    // Row numbers count from 0 here. Reading row 1099 loads rows far from the cursor while an edit
    // is open, and the edit must survive that.
    EXPECT_EQ(Tbl.RowValue(1099, accountIndex).toString(), QStringLiteral("acc 1100"));
    // For the row being edited, RowValue gives the pending text, not the stored one.
    EXPECT_EQ(Tbl.RowValue(0, accountIndex).toString(), QStringLiteral("changed"));
    EXPECT_EQ(account->OldValue().toString(), QStringLiteral("acc 1"));
    Tbl.Cancel();
    EXPECT_EQ(account->AsString(), QStringLiteral("acc 1"));
    // Cancel drops the copy; had the edit written into the shared values, 'changed' would still
    // appear here.
    EXPECT_EQ(Tbl.RowValue(0, accountIndex).toString(), QStringLiteral("acc 1"));
    EXPECT_EQ(Tbl.RowValue(1098, accountIndex).toString(), QStringLiteral("acc 1099"));
    Tbl.Edit();
    account->SetAsString(QStringLiteral("posted"));
    Tbl.Post();
    EXPECT_EQ(account->AsString(), QStringLiteral("posted"));
    // The rows next to the cursor may have been dropped by the far read, so this step has to find
    // row 2 again from the current row.
    Tbl.Next();
    EXPECT_EQ(account->AsString(), QStringLiteral("acc 2"));
}

// Refusals that happen before anything is written: a required field left empty, a field set
// outside an edit, and an insert into a read-only table.
TEST_P(TableTest, RequiredFieldAndReadOnlyAndNotEditing)
{
    Tbl.Open();
    Tbl.Append();
    try {
        Tbl.Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'BATCHID' must have a value"));
    }
    // A refused Post keeps the insert open so that the missing value can be filled in; Cancel is
    // what ends it.
    EXPECT_EQ(Tbl.State(), dsInsert);
    Tbl.Cancel();
    // In browse state there is no row copy to write to, so setting a field throws instead of
    // starting an edit.
    EXPECT_THROW(Tbl.FieldByName(QStringLiteral("MEMO"))->SetAsString(QStringLiteral("x")), EDatabaseError);
    Tbl.SetReadOnly(true);
    EXPECT_THROW(Tbl.Append(), EDatabaseError);
    EXPECT_EQ(Count(), 0);
}

// Checks where the cursor goes after a delete, and that a failing Post or Delete changes neither
// the table nor, for Post, the edit under way.
TEST_P(TableTest, DeleteMovesToTheNextRowAndFailedWritesKeepTheState)
{
    for (int i = 1; i <= 3; ++i)
        AddEntry(i, QString::number(i), i);
    Tbl.Open();
    Tbl.Next();
    Tbl.Delete();
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("BATCHID"))->AsInteger(), 3);
    // Batch 3 was the last row, so there is no next one and the cursor falls back to batch 1.
    Tbl.Delete();
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("BATCHID"))->AsInteger(), 1);
    EXPECT_EQ(Tbl.RecordCount(), 1);

    TDatabase::FailNthWriteForTests(1);
    Tbl.Edit();
    Tbl.FieldByName(QStringLiteral("MEMO"))->SetAsString(QStringLiteral("lost"));
    EXPECT_THROW(Tbl.Post(), EEngineError);
    // The edit stays open after the engine's failure; the user can post again or cancel.
    EXPECT_EQ(Tbl.State(), dsEdit);
    Tbl.Cancel();
    EXPECT_TRUE(Db.ExecuteScalar(QStringLiteral("SELECT MEMO FROM ENTRIES")).isNull());
    // Armed anew, because the failed Post used up the first one.
    TDatabase::FailNthWriteForTests(1);
    EXPECT_THROW(Tbl.Delete(), EEngineError);
    EXPECT_EQ(Count(), 1);
}

// Adds the restrictions one after another: filter text, then the record handler on top of it, then
// neither.
TEST_P(TableTest, FilterTextRecordFilterAndRecordCount)
{
    for (int i = 1; i <= 20; ++i)
        AddEntry(i % 2, i % 4 == 0 ? QStringLiteral("Kassa") : QStringLiteral("bank"), i);
    Tbl.SetFilter(QStringLiteral("BATCHID = 0 and ACCOUNT = 'kassa'"));
    // The filter says 'kassa' while the rows hold 'Kassa', so without this option the text
    // comparison would not match.
    Tbl.SetFilterOptions(foCaseInsensitive);
    Tbl.Open();
    EXPECT_EQ(Tbl.RecordCount(), 20); // not yet filtered
    Tbl.SetFiltered(true);
    // Even i gives batch 0 and every fourth i gives 'Kassa', so rows 4, 8, 12, 16 and 20 remain.
    EXPECT_EQ(Tbl.RecordCount(), 5);
    int calls = 0;
    // The handler sees each candidate row through the ordinary fields while the state is dsFilter,
    // and answers through accept. It narrows what the filter text lets through, so 4 and 8 drop
    // out.
    Tbl.OnFilterRecord = [&](TDataSet* ds, bool& accept) {
        ++calls;
        EXPECT_EQ(ds->State(), dsFilter);
        accept = ds->FieldByName(QStringLiteral("DEBIT"))->AsFloat() > 10;
    };
    // Rereads the rows, now passing them through the handler just set.
    Tbl.Refresh();
    EXPECT_EQ(Tbl.RecordCount(), 3); // 12, 16, 20
    EXPECT_GT(calls, 0);
    QList<double> debits;
    for (Tbl.First(); !Tbl.Eof(); Tbl.Next())
        debits << Tbl.FieldByName(QStringLiteral("DEBIT"))->AsFloat();
    EXPECT_EQ(debits, (QList<double>{12, 16, 20}));
    EXPECT_TRUE(Tbl.Locate(QStringLiteral("DEBIT"), 16));
    EXPECT_FALSE(Tbl.Locate(QStringLiteral("DEBIT"), 8)); // filtered out

    // An exception from the handler must come out of Refresh with its own message, neither
    // swallowed nor taken as a rejected row.
    Tbl.OnFilterRecord = [](TDataSet*, bool&) { throw EDatabaseError(QStringLiteral("filter broke")); };
    try {
        Tbl.Refresh();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("filter broke"));
    }
    Tbl.OnFilterRecord = nullptr;
    // An unknown field is reported as soon as the filter is set, here with filtering already on.
    EXPECT_THROW(Tbl.SetFilter(QStringLiteral("NOSUCHFIELD = 1")), EDatabaseError);
    Tbl.SetFiltered(false);
    EXPECT_EQ(Tbl.RecordCount(), 20);
}

// Locate moves to the matching row and says whether there was one; Lookup returns values from it
// and leaves the cursor alone.
TEST_P(TableTest, LocateAndLookupWithOptions)
{
    AddEntry(1, QStringLiteral("Õun"), 1, QStringLiteral("2014-02-01"));
    AddEntry(2, QStringLiteral("Õunapuu"), 2, QStringLiteral("2014-02-02"));
    AddEntry(3, QStringLiteral("kapsas"), 3, QStringLiteral("2014-02-03"));
    Tbl.Open();
    struct Case {
        QString fields;
        QVariant values;
        TLocateOptions options;
        int batch; // 0: not found
    };
    // 'Õuna' with loPartialKey passes over 'Õun', which is shorter than the key, and finds batch
    // 2. Several fields take a list, and all of them must match in one row. The text '2' is
    // converted to the type of BATCHID.
    const Case cases[] = {
        {"ACCOUNT", QStringLiteral("õun"), 0, 0},
        {"ACCOUNT", QStringLiteral("õun"), loCaseInsensitive, 1},
        {"ACCOUNT", QStringLiteral("Õuna"), loPartialKey, 2},
        {"ACCOUNT", QStringLiteral("õUNA"), loPartialKey | loCaseInsensitive, 2},
        {"ACCOUNT", QStringLiteral("Õuna"), 0, 0},
        {"BATCHID;ACCOUNT", QVariantList{3, QStringLiteral("kapsas")}, 0, 3},
        {"BATCHID;ACCOUNT", QVariantList{2, QStringLiteral("kapsas")}, 0, 0},
        {"BATCHID", QStringLiteral("2"), 0, 2},
        {"DATE", EncodeDate(2014, 2, 3), 0, 3},
        {"MEMO", QVariant(), 0, 1},
    };
    for (const auto& c : cases) {
        Tbl.First();
        // Starting on row 2 lets a failed search be told apart from one that reset the cursor to
        // the first row.
        Tbl.Next();
        const bool found = Tbl.Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.batch != 0) << c.fields.toStdString() << " " << c.values.toString().toStdString();
        if (found)
            EXPECT_EQ(Tbl.FieldByName(QStringLiteral("BATCHID"))->AsInteger(), c.batch);
        else
            EXPECT_EQ(Tbl.RecNo(), 2); // a failed Locate does not move
    }
    Tbl.First();
    EXPECT_EQ(Tbl.Lookup(QStringLiteral("BATCHID"), 3, QStringLiteral("ACCOUNT")).toString(),
              QStringLiteral("kapsas"));
    // One result field gives its bare value, several give a list in the order asked for.
    EXPECT_EQ(Tbl.Lookup(QStringLiteral("BATCHID"), 2, QStringLiteral("ACCOUNT;DEBIT")),
              QVariant(QVariantList{QStringLiteral("Õunapuu"), 2.0}));
    EXPECT_TRUE(Tbl.Lookup(QStringLiteral("BATCHID"), 99, QStringLiteral("ACCOUNT")).isNull());
    EXPECT_EQ(Tbl.RecNo(), 1);
    // Text that cannot be turned into the field's type is an error, not a search without a result.
    EXPECT_THROW(Tbl.Locate(QStringLiteral("BATCHID"), QStringLiteral("abc")), EConvertError);
}

// Bookmarks and Refresh must hold on to the row itself and not to its number, since other writers
// shift the numbers.
TEST_P(TableTest, BookmarksAndRefreshKeepTheRowWhenOthersChangeTheTable)
{
    // Padding to four digits gives A0001 to A0600, so text order equals insertion order and place
    // 400 is known.
    for (int i = 1; i <= 600; ++i)
        AddEntry(i, QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0')), i);
    Tbl.SetIndexName(QStringLiteral("ACCOUNTIDX"));
    Tbl.Open();
    Tbl.SetRecNo(400);
    const TBookmark bm = Tbl.GetBookmark();
    const QString account = Tbl.FieldByName(QStringLiteral("ACCOUNT"))->AsString();
    Tbl.First();
    EXPECT_TRUE(Tbl.BookmarkValid(bm));
    Tbl.GotoBookmark(bm);
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ACCOUNT"))->AsString(), account);

    // Another writer adds rows ahead of ours; Refresh stays on our row at its new place.
    Db.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, ACCOUNT) VALUES (0, 'A0000a'), (0, 'A0000b')"));
    Tbl.Refresh();
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ACCOUNT"))->AsString(), account);
    // Both new accounts sort before 'A0001', so the row moves from place 400 to 402.
    EXPECT_EQ(Tbl.RecNo(), 402);
    EXPECT_EQ(Tbl.RecordCount(), 602);

    Db.Execute(QStringLiteral("DELETE FROM ENTRIES WHERE ACCOUNT = ?"), {account});
    EXPECT_FALSE(Tbl.BookmarkValid(bm));
    // BookmarkValid lets a caller ask first; going to the bookmark of a deleted row throws.
    EXPECT_THROW(Tbl.GotoBookmark(bm), EDatabaseError);
    Tbl.Refresh(); // the row is gone: the cursor stays at its position
    EXPECT_EQ(Tbl.RecNo(), 402);
}

// The detail shows the rows whose BATCHID equals the ID of the master's current row, and follows
// whenever the master moves.
TEST_P(TableTest, MasterDetailFollowsTheMasterAndFillsTheLink)
{
    Db.Execute(QStringLiteral("CREATE TABLE BATCHES (ID INTEGER PRIMARY KEY AUTOINCREMENT, NR INTEGER)"));
    Db.Execute(QStringLiteral("INSERT INTO BATCHES (NR) VALUES (10), (20), (30)"));
    AddEntry(1, QStringLiteral("a"), 1);
    AddEntry(1, QStringLiteral("b"), 2);
    AddEntry(2, QStringLiteral("c"), 3);
    TTable master(&Db, QStringLiteral("BATCHES"));
    TDataSource src(&master);
    // SetMasterFields names the master's field. Its partner is the first field of the detail's
    // order, so the index on BATCHID has to be chosen for the link to work.
    Tbl.SetIndexName(QStringLiteral("BATCHIDX"));
    Tbl.SetMasterSource(&src);
    Tbl.SetMasterFields(QStringLiteral("ID"));
    master.Open();
    Tbl.Open();
    EXPECT_EQ(Tbl.RecordCount(), 2);
    master.Next();
    EXPECT_EQ(Tbl.RecordCount(), 1);
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ACCOUNT"))->AsString(), QStringLiteral("c"));
    master.Next();
    EXPECT_TRUE(Tbl.IsEmpty());
    Tbl.Append();
    // The new row takes its link value from the master, here 3, so it belongs to the rows shown
    // and counts after the Post.
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("BATCHID"))->AsInteger(), 3);
    Tbl.Post();
    EXPECT_EQ(Tbl.RecordCount(), 1);

    // Walking the master with disabled controls still moves the detail.
    int total = 0;
    // Disabling controls holds back display signals but not the link. The three batches have 2, 1
    // and 1 rows, the last being the one just posted, which makes 4.
    master.DisableControls();
    for (master.First(); !master.Eof(); master.Next())
        total += Tbl.RecordCount();
    master.EnableControls();
    EXPECT_EQ(total, 4);

    master.Close();
    // Without a current master row the detail is empty; it does not fall back to showing all
    // entries.
    EXPECT_TRUE(Tbl.IsEmpty());
}

// Ten rows spread over batches 0 to 4, two in each, so a range over batches 2 to 3 holds four.
TEST_P(TableTest, RangesOverTheOrderFields)
{
    for (int i = 1; i <= 10; ++i)
        AddEntry(i % 5, QString::number(i), i);
    Tbl.SetIndexName(QStringLiteral("BATCHIDX"));
    Tbl.Open();
    Tbl.SetRange({2}, {3});
    EXPECT_EQ(Tbl.RecordCount(), 4);
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("BATCHID"))->AsInteger(), 2);

    // From here field writes go into the range's start key and not into a row, which is why they
    // are accepted without Edit. SetRangeEnd switches to the other key, and ApplyRange uses both
    // and returns to browse state.
    Tbl.SetRangeStart();
    EXPECT_EQ(Tbl.State(), dsSetKey);
    Tbl.FieldByName(QStringLiteral("BATCHID"))->SetAsInteger(4);
    Tbl.SetRangeEnd();
    Tbl.FieldByName(QStringLiteral("BATCHID"))->SetAsInteger(4);
    Tbl.ApplyRange();
    EXPECT_EQ(Tbl.State(), dsBrowse);
    EXPECT_EQ(Tbl.RecordCount(), 2);

    // Two-field range: batch 1 from id 6 on.
    Tbl.SetRange({1, 6}, {1, 100});
    // Batch 1 holds ids 1 and 6; the second value cuts off id 1.
    EXPECT_EQ(Tbl.RecordCount(), 1);
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ID"))->AsInteger(), 6);
    Tbl.CancelRange();
    EXPECT_EQ(Tbl.RecordCount(), 10);
    // FindKey matches its values against the fields of the current order, so 3 is a batch number
    // here.
    EXPECT_TRUE(Tbl.FindKey({3}));
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("BATCHID"))->AsInteger(), 3);
}

// Disabling counts its calls, and signals are held back until as many EnableControls calls have
// followed.
TEST_P(TableTest, DisableControlsHoldsBackSignalsUntilEnabled)
{
    for (int i = 1; i <= 5; ++i)
        AddEntry(i, QString::number(i), i);
    Tbl.Open();
    int data = 0, rows = 0, states = 0, sourceChanges = 0;
    // The counters die before the fixture's table, which signals again when it closes.
    QObject counting;
    QObject::connect(&Tbl, &TDataSet::DataChanged, &counting, [&] { ++data; });
    QObject::connect(&Tbl, &TDataSet::CurrentRowChanged, &counting, [&] { ++rows; });
    QObject::connect(&Tbl, &TDataSet::StateChanged, &counting, [&] { ++states; });
    TDataSource src(&Tbl);
    src.OnDataChange = [&](TDataSource*, TField*) { ++sourceChanges; };
    // Counting starts here, whatever connecting the source has reported already.
    sourceChanges = 0;

    Tbl.DisableControls();
    Tbl.DisableControls();
    EXPECT_TRUE(Tbl.ControlsDisabled());
    // Five moves, edits and posts would each signal; while disabled they must produce nothing.
    for (Tbl.First(); !Tbl.Eof(); Tbl.Next()) {
        Tbl.Edit();
        Tbl.FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(1);
        Tbl.Post();
    }
    EXPECT_EQ(data + rows + states + sourceChanges, 0);
    Tbl.EnableControls();
    EXPECT_EQ(data + rows + states, 0); // still disabled once
    Tbl.EnableControls();
    EXPECT_FALSE(Tbl.ControlsDisabled());
    // The whole loop is reported as a single change, not replayed step by step.
    EXPECT_EQ(data, 1);
    EXPECT_EQ(sourceChanges, 1);

    data = rows = 0;
    Tbl.First();
    EXPECT_EQ(rows, 1);
    int stateChanges = 0;
    src.OnStateChange = [&](TDataSource*) { ++stateChanges; };
    // A disabled source passes nothing on, although the table itself still changes state.
    src.SetEnabled(false);
    Tbl.Edit();
    Tbl.Cancel();
    EXPECT_EQ(stateChanges, 0);
    src.SetEnabled(true);
    Tbl.Edit();
    EXPECT_EQ(src.State(), dsEdit);
    Tbl.Cancel();
    // Edit and Cancel each change the state, hence at least two.
    EXPECT_GE(stateChanges, 2);
    Tbl.Edit();
    Tbl.FieldByName(QStringLiteral("MEMO"))->SetAsString(QStringLiteral("x"));
    Tbl.Post();
    EXPECT_GE(data, 1);
}

// Two kinds of fields without a column in ENTRIES: one fetched from another table by key, one
// computed by a handler.
TEST_P(TableTest, CalculatedAndLookupFields)
{
    Db.Execute(QStringLiteral(
        "CREATE TABLE ACCOUNTS (ID INTEGER PRIMARY KEY AUTOINCREMENT, CODE VARCHAR(20), NAME VARCHAR(40))"));
    Db.Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME) VALUES ('1000', 'Cash'), ('2000', 'Bank')"));
    AddEntry(1, QStringLiteral("2000"), 10);
    AddEntry(1, QStringLiteral("9999"), 5);
    TTable accounts(&Db, QStringLiteral("ACCOUNTS"));
    accounts.Open();
    // The value of ACCOUNT is searched for in CODE of the accounts table, and NAME of the row
    // found becomes the field's value.
    Tbl.AddLookupField(QStringLiteral("ACCOUNTNAME"), ftString, 40, &accounts, QStringLiteral("CODE"),
                       QStringLiteral("NAME"), QStringLiteral("ACCOUNT"));
    TField* doubled = Tbl.AddCalcField(QStringLiteral("DOUBLED"), ftFloat);
    int calcCalls = 0;
    // In state dsCalcFields the handler may set calculated fields without an Edit. It has to work
    // from ds, since it also runs for rows other than the current one.
    Tbl.OnCalcFields = [&](TDataSet* ds) {
        ++calcCalls;
        EXPECT_EQ(ds->State(), dsCalcFields);
        ds->FieldByName(QStringLiteral("DOUBLED"))
            ->SetAsFloat(ds->FieldByName(QStringLiteral("DEBIT"))->AsFloat() * 2);
    };
    Tbl.Open();
    EXPECT_EQ(Tbl.FieldCount(), 9);
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ACCOUNTNAME"))->AsString(), QStringLiteral("Bank"));
    EXPECT_EQ(doubled->AsFloat(), 20);
    EXPECT_EQ(accounts.RecNo(), 1); // the lookup does not move the lookup table
    // The cursor is on the first row, so this is calculated for another row: debit 5 doubled.
    EXPECT_EQ(Tbl.RowValue(1, doubled->Index()).toDouble(), 10);
    // No account has the code 9999, and a lookup without a match gives null.
    EXPECT_TRUE(Tbl.RowValue(1, Tbl.FieldByName(QStringLiteral("ACCOUNTNAME"))->Index()).isNull());
    Tbl.Edit();
    Tbl.FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(4);
    EXPECT_EQ(doubled->AsFloat(), 8); // recalculated while editing
    Tbl.Cancel();
    // DOUBLED does not exist in the database, so this search has to compare calculated values: row
    // 1 is back at 20 and row 2 has 10.
    EXPECT_TRUE(Tbl.Locate(QStringLiteral("DOUBLED"), 10.0));
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ACCOUNT"))->AsString(), QStringLiteral("9999"));
    Tbl.Close();
    Tbl.Open(); // the added fields stay
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("DOUBLED")), doubled);
    EXPECT_GT(calcCalls, 0);
}

// Copies a row between tables whose columns match in part, then checks the order of a field's
// validate and change handlers.
TEST_P(TableTest, CopyFieldsByNameAndEventsOnField)
{
    AddEntry(5, QStringLiteral("1000"), 12.5, QStringLiteral("2014-03-01"), QStringLiteral("memo"));
    Db.Execute(QStringLiteral("CREATE TABLE COPY (ID INTEGER PRIMARY KEY AUTOINCREMENT, ACCOUNT VARCHAR(2), "
                              "DEBIT FLOAT, OTHER INTEGER)"));
    Tbl.Open();
    TTable copy(&Db, QStringLiteral("COPY"));
    copy.Open();
    copy.Append();
    // Fields are paired by name. ACCOUNT is cut to its two characters here, and OTHER has no
    // partner in the source and stays null.
    copy.CopyFields(&Tbl);
    copy.Post();
    EXPECT_EQ(copy.FieldByName(QStringLiteral("ACCOUNT"))->AsString(), QStringLiteral("10"));
    EXPECT_EQ(copy.FieldByName(QStringLiteral("DEBIT"))->AsFloat(), 12.5);
    EXPECT_TRUE(copy.FieldByName(QStringLiteral("OTHER"))->IsNull());
    EXPECT_EQ(copy.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);

    TField* memo = Tbl.FieldByName(QStringLiteral("MEMO"));
    QStringList changes;
    // Runs before the value is taken: throwing leaves the old text in place, and OnChange is not
    // called for it.
    memo->OnValidate = [](TField* f) {
        if (f->AsString() == QLatin1String("bad"))
            throw EDatabaseError(QStringLiteral("refused"));
    };
    memo->OnChange = [&](TField* f) { changes << f->AsString(); };
    Tbl.Edit();
    EXPECT_THROW(memo->SetAsString(QStringLiteral("bad")), EDatabaseError);
    EXPECT_EQ(memo->AsString(), QStringLiteral("memo"));
    memo->SetAsString(QStringLiteral("good"));
    EXPECT_EQ(changes, QStringList{QStringLiteral("good")});
    Tbl.Post();
}

// With this many rows, opening, jumping to the end and locating must still give exact rows and
// places.
TEST_P(TableTest, MillionRowTableShowsFirstAndLastRows)
{
    // The rows are generated inside the engine by one statement. The two engines differ just in
    // how they pad the account to five digits.
    Db.Execute(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
            "INSERT INTO ENTRIES (BATCHID, ACCOUNT, DEBIT, DATE) SELECT i / 4, %1, i, '2014-01-01' FROM n")
            .arg(IsServer() ? QStringLiteral("lpad((i % 50000)::text, 5, '0')")
                            : QStringLiteral("printf('%05d', i % 50000)")));
    Tbl.SetIndexName(QStringLiteral("BATCHIDX"));
    Tbl.Open();
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ID"))->AsInteger(), 1);
    Tbl.Next();
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    Tbl.Last();
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ID"))->AsInteger(), 1000000);
    Tbl.Prior();
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ID"))->AsInteger(), 999999);
    EXPECT_EQ(Tbl.RecordCount(), 1000000);
    // BATCHID is i / 4 in whole numbers, so batch 125000 covers ids 500000 to 500003 and the first
    // is found. Batches rise with ids, so its place equals its id.
    EXPECT_TRUE(Tbl.Locate(QStringLiteral("BATCHID"), 125000));
    EXPECT_EQ(Tbl.RecNo(), 500000);
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ID"))->AsInteger(), 500000);
    Tbl.Next();
    EXPECT_EQ(Tbl.FieldByName(QStringLiteral("ID"))->AsInteger(), 500001);
}

// A long walk reads rows ahead; what this or another connection writes meanwhile is still seen.
TEST_P(TableTest, AWalkSeesRowsWrittenAheadOfIt)
{
    Db.Execute(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                       "INSERT INTO ENTRIES (BATCHID, ACCOUNT, DEBIT) SELECT i, 'a', i FROM n"));
    TDatabase other;
    OpenOther(other);
    Tbl.SetIndexName(QStringLiteral("BATCHIDX"));
    Tbl.SetFilter(QStringLiteral("ACCOUNT = 'a'"));
    Tbl.SetFiltered(true);
    Tbl.Open();
    TField* debit = Tbl.FieldByName(QStringLiteral("DEBIT"));
    int n = 0;
    double sum = 0;
    // No First is needed, as Open already stands on the first row.
    for (; !Tbl.Eof(); Tbl.Next()) {
        ++n;
        sum += debit->AsFloat();
        // Row 2400 lies 300 rows ahead and may have been read already; the change comes through
        // the table's own connection. The one at 2200 comes from the other connection, 1300 rows
        // ahead.
        if (n == 2100)
            Db.Execute(QStringLiteral("UPDATE ENTRIES SET DEBIT = 0 WHERE BATCHID = 2400"));
        if (n == 2200)
            other.Execute(QStringLiteral("UPDATE ENTRIES SET DEBIT = 0 WHERE BATCHID = 3500"));
    }
    EXPECT_EQ(n, 5000);
    // The sum of 1 to 5000 is 12502500. The two rows set to 0 take away 2400 + 3500 = 5900,
    // provided both changes were seen.
    EXPECT_DOUBLE_EQ(sum, 5000.0 * 5001 / 2 - 5900);
}

// A table without an AutoInc or whole-number key (on the server its rows are told apart by their
// place, which an update moves): the cursor stays on an edited row, bookmarks find it, another
// workstation's change shows after Refresh, a row another one deleted is refused.
TEST_P(TableTest, ATableWithoutARowKeyColumnIsEditedRowByRow)
{
    TTableDef def;
    def.Name = QStringLiteral("RATES");
    def.Fields = {Fd("CODE", ftString, 5), Fd("RATE", ftFloat)};
    CreateTableFromDef(Db, def);
    for (const char* code : {"A", "B", "C", "D"})
        Db.Execute(QStringLiteral("INSERT INTO RATES (CODE, RATE) VALUES (?, 1)"),
                   {QString::fromLatin1(code)});
    TTable rates(&Db, QStringLiteral("RATES"));
    rates.SetIndexFieldNames(QStringLiteral("CODE"));
    rates.Open();
    ASSERT_TRUE(rates.Locate(QStringLiteral("CODE"), QStringLiteral("B")));
    // The second round matters most: the first update may have moved the row in storage, and the
    // table has to find it again to write once more.
    for (double rate : {2.0, 3.0}) {
        rates.Edit();
        rates.FieldByName(QStringLiteral("RATE"))->SetAsFloat(rate);
        rates.Post();
        EXPECT_EQ(rates.FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("B"));
        EXPECT_EQ(rates.RecNo(), 2);
    }
    // Taken after the updates, so it refers to the row as it is now stored.
    const TBookmark b = rates.GetBookmark();
    rates.Next();
    EXPECT_EQ(rates.FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("C"));
    rates.GotoBookmark(b);
    EXPECT_EQ(rates.FieldByName(QStringLiteral("RATE"))->AsFloat(), 3.0);

    // Puts the cursor on D before the other connection deletes it, so the table still shows a row
    // that no longer exists.
    rates.Last();
    EXPECT_EQ(rates.FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("D"));
    TDatabase other;
    OpenOther(other);
    other.Execute(QStringLiteral("UPDATE RATES SET RATE = 7 WHERE CODE = 'C'"));
    other.Execute(QStringLiteral("DELETE FROM RATES WHERE CODE = 'D'"));
    rates.Edit();
    rates.FieldByName(QStringLiteral("RATE"))->SetAsFloat(5);
    // An update that reaches no row must be reported, or the user's change would vanish silently.
    EXPECT_THROW(rates.Post(), EDatabaseError); // gone at the other workstation
    rates.Cancel();
    rates.Refresh();
    EXPECT_EQ(rates.RecordCount(), 3);
    rates.Last();
    // C is the last row now that D is gone, and it shows the rate written by the other connection.
    EXPECT_EQ(rates.FieldByName(QStringLiteral("RATE"))->AsFloat(), 7.0);
    rates.Delete();
    EXPECT_EQ(other.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM RATES")).toInt(), 2);
    // The deleted row was the last, so the cursor moves back to B.
    EXPECT_EQ(rates.FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("B"));
}

// TEST_P bodies run only for the parameters a suite is instantiated with, so this line is what
// sets the tests above going.
ZOLBEK_ON_BOTH_ENGINES(TableTest);
