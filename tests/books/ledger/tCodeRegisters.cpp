/*
 * Checks the code registers (comments, projects, cost centres, transaction codes, countries,
 * currencies, groups, and accounts in part) by saving and deleting rows in a real company
 * database, then reading the tables back with plain SQL. A save reports a refusal by raising
 * EDatabaseError, which the fixture turns into its message, so one comparison covers both a
 * refusal and a success, where the message is empty. Tests that hold for several registers loop
 * over one list of save functions instead of repeating themselves. Snapshots of a whole table,
 * taken before and after, show that a refused or failed save wrote nothing. Rows from one turn of
 * a loop stay in the database for the next, so the order of saves and deletes inside a test
 * matters.
 */
#include "app/uCodeRegisters.h"
#include "ledger/uAccounts.h"
#include "ledger/uBatchCodes.h"
#include "ledger/uCodeEdit.h"
#include "ledger/uComments.h"
#include "ledger/uDeleteRecords.h"
#include "ledger/uProjectsRegister.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "ledger/uCountries.h"
#include "ledger/uCurrencies.h"
#include "ledger/uGroups.h"
#include "tests/support/tRows.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every case runs on a company folder and on a company database on a server.
class CodeRegistersTest : public EngineCompanyTest {
protected:
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        // The key is read from the same connection straight after the insert. Another insert in
        // between would make LastInsertId return that row's key instead.
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Count(const QString& sql, const QVariantList& values = {})
    {
        return Db().ExecuteScalar(sql, values).toInt();
    }
    // Every row of the table in key order, as text.
    QStringList Snapshot(const char* table, const char* key = "ID")
    {
        // Two equal snapshots mean an untouched table, and the list's size serves as the row
        // count. COMBO has to be read with AUTOINC as its key, since the default ID is not the key
        // used for it here.
        return TableAsText(Db(), QLatin1String(table), QLatin1String(key));
    }
    // The refusal a save raises, empty when it saved.
    static QString Refusal(const std::function<void()>& save)
    {
        // Only EDatabaseError becomes text. An exception outside that type leaves the helper and
        // fails the test, so it cannot pass for a refusal or for a successful save.
        try {
            save();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return {};
    }
};

// This is the boundary date for the dimension tests: the live allocation is dated the same day, so
// ending a row on May31 is accepted and ending it on May31 - 1 is refused.
const TDateTime May31 = EncodeDate(2014, 5, 31);

TEST_P(CodeRegistersTest, CommentChecks)
{
    const int taken = Insert(QStringLiteral("INSERT INTO COMMENTS (CODE, COMMENT) VALUES ('A B', 'Thanks')"));
    struct Case {
        const char* Name;
        TCommentValues Values;
        const char* Refusal;
    };
    // The stored code is 'A B'. A'B must be compared after its apostrophe has become a blank, or
    // it would look free here and clash only once stored. The last case passes the stored row's
    // own id, so a row must not count as a clash with itself.
    const Case cases[] = {
        {"new", {0, QStringLiteral("NEW"), QString()}, ""},
        {"empty code", {0, QString(), QStringLiteral("text")}, CodeEditEmptyText},
        {"taken", {0, QStringLiteral("A B"), QString()}, CommentCodeTakenText},
        {"taken once the apostrophe is a blank", {0, QStringLiteral("A'B"), QString()}, CommentCodeTakenText},
        {"own unchanged code", {taken, QStringLiteral("A B"), QStringLiteral("Changed")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CheckComment(Db(), c.Values), QLatin1String(c.Refusal));
    }
    // An empty text is stored as empty; the code's apostrophe as a blank.
    const int id = SaveComment(Db(), {0, QStringLiteral("X'Y"), QString()});
    EXPECT_EQ(
        Db().ExecuteRows(QStringLiteral("SELECT CODE, COMMENT FROM COMMENTS WHERE ID = ?"), {id}).front(),
        (QVariantList{QStringLiteral("X Y"), QString()}));
    // The first save stored X'Y as 'X Y', so typing the blank directly now hits that row. The
    // refusal comes from the save itself, without a call to CheckComment beforehand.
    EXPECT_EQ(Refusal([&] {
                  SaveComment(Db(), {0, QStringLiteral("X Y"), QString()});
              }),
              QLatin1String(CommentCodeTakenText));
    // Deleting the row also frees the code 'X Y', so the next refusal can only come from the
    // missing row and not from a clash.
    Db().Execute(QStringLiteral("DELETE FROM COMMENTS WHERE ID = ?"), {id});
    EXPECT_EQ(Refusal([&] {
                  SaveComment(Db(), {id, QStringLiteral("X Y"), QString()});
              }),
              QLatin1String(CommentDeletedText));
}

TEST_P(CodeRegistersTest, ProjectAndCostCentreChecks)
{
    // Projects and cost centres go through the same functions, with the table, the allocations
    // table and the refusal texts taken from the setup. The whole body therefore runs once for
    // each kind, on separate tables.
    for (const TDimensionKind kind : {TDimensionKind::Project, TDimensionKind::CostCentre}) {
        const TDimensionSetup& setup = DimensionSetup(kind);
        SCOPED_TRACE(setup.Table);
        const QString table = QLatin1String(setup.Table);
        const QString allocations = QLatin1String(setup.Allocations);
        // This row gets a live allocation dated 2014-05-31, which is what limits how early it may
        // end.
        const int own =
            Insert(QStringLiteral("INSERT INTO %1 (CODE, NAME) VALUES ('P1', 'Bridge')").arg(table));
        // This row is used only by an archived allocation. It separates the two rules: an archived
        // use does not limit the end date, but it does prevent deletion.
        const int archivedOnly =
            Insert(QStringLiteral("INSERT INTO %1 (CODE, NAME) VALUES ('P2', 'Old')").arg(table));
        Db().Execute(
            QStringLiteral("INSERT INTO %1 (GROUPID, DOCDATE) VALUES (?, '2014-05-31')").arg(allocations),
            {own});
        // Unassigned split rows (GROUPID 0) belong to no new row.
        Db().Execute(
            QStringLiteral("INSERT INTO %1 (GROUPID, DOCDATE) VALUES (0, '2014-12-31')").arg(allocations));
        // The archived date is months after May31. If the end date check also read the archive,
        // the case that ends this row on May31 would be refused.
        Db().Execute(
            QStringLiteral("INSERT INTO %1_ARCHIVE (ARCHIVEID, ID, GROUPID, DOCDATE) VALUES (1, 1, ?, "
                           "'2014-12-31')")
                .arg(allocations),
            {archivedOnly});
        struct Case {
            const char* Name;
            TDimensionValues Values;
            const char* Refusal;
        };
        // The "new" case ends on May31 with id 0, while an unassigned split row with GROUPID 0 is
        // dated 2014-12-31. A search for later allocations by id alone would match that row and
        // refuse every new record with an end date. "Name before code" leaves both fields empty to
        // fix which of the two messages comes first.
        const Case cases[] = {
            {"new", {0, QStringLiteral("P3"), QStringLiteral("New"), May31}, ""},
            {"blank name", {0, QStringLiteral("P3"), QStringLiteral("  "), EmptyDate}, DimensionNameText},
            {"blank code", {0, QStringLiteral(" "), QStringLiteral("New"), EmptyDate}, DimensionCodeText},
            {"name before code", {0, QString(), QString(), EmptyDate}, DimensionNameText},
            {"taken", {0, QStringLiteral("P1"), QStringLiteral("New"), EmptyDate}, setup.TakenText},
            {"own code", {own, QStringLiteral("P1"), QStringLiteral("Bridge"), EmptyDate}, ""},
            {"ends on its last day", {own, QStringLiteral("P1"), QStringLiteral("Bridge"), May31}, ""},
            {"ends a day early",
             {own, QStringLiteral("P1"), QStringLiteral("Bridge"), May31 - 1},
             setup.FutureText},
            {"archived do not hold the end",
             {archivedOnly, QStringLiteral("P2"), QStringLiteral("Old"), May31},
             ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            EXPECT_EQ(CheckDimension(Db(), kind, c.Values), QLatin1String(c.Refusal));
        }

        // Ended, then opened again: the end date is stored and cleared; the empty date of older rows
        // reads as open.
        SaveDimension(Db(), kind, {own, QStringLiteral("P1"), QStringLiteral("Bridge"), May31});
        // The live allocation falls on this very day, so the save passes, and the date has to come
        // back unchanged through the load.
        EXPECT_EQ(LoadDimension(Db(), kind, own).Ended, May31);
        SaveDimension(Db(), kind, {own, QStringLiteral("P1"), QStringLiteral("Bridge"), EmptyDate});
        // Reopening has to store NULL, not the empty date written out as a value, so the column is
        // read directly and not through LoadDimension.
        EXPECT_TRUE(Db().ExecuteScalar(QStringLiteral("SELECT ENDED FROM %1 WHERE ID = ?").arg(table), {own})
                        .isNull());
        if (GetParam() == TCompanyEngine::File) { // a server's DATE holds no year before 1
            // The value is written by SQL because SaveDimension stores an open end as NULL and
            // could not produce such a row.
            Db().Execute(QStringLiteral("UPDATE %1 SET ENDED = ? WHERE ID = ?").arg(table),
                         {DateToIsoText(EmptyDate), own});
            EXPECT_EQ(LoadDimension(Db(), kind, own).Ended, EmptyDate);
        }
        // The same limit that CheckDimension reports as a returned text must also stop the save,
        // here as an exception carrying that text.
        EXPECT_EQ(Refusal([&] {
                      SaveDimension(Db(), kind, {own, QStringLiteral("P1"), QStringLiteral("B"), May31 - 1});
                  }),
                  QLatin1String(setup.FutureText));

        // Deleting: any allocation, archived too, keeps the row.
        const QString list = QLatin1String(setup.ListName);
        // One row is held by a live allocation and the other by an archived one. Each must give
        // the InUse outcome with exactly one message.
        for (const int id : {own, archivedOnly}) {
            const TDeleteResult r = DeleteCodeListRecord(Db(), list, id, {}, [] { return true; });
            EXPECT_EQ(r.Outcome, TDeleteOutcome::InUse);
            EXPECT_EQ(r.Messages.size(), 1);
        }
        // Nothing refers to this row, so it must go. Without this case, a delete that refused
        // everything would pass the loop above.
        const int free =
            Insert(QStringLiteral("INSERT INTO %1 (CODE, NAME) VALUES ('P9', 'Free')").arg(table));
        EXPECT_EQ(DeleteCodeListRecord(Db(), list, free, {}, [] { return true; }).Outcome,
                  TDeleteOutcome::Deleted);
    }
}

// A comment is kept while any invoice or bill, current or archived, names it first or second.
TEST_P(CodeRegistersTest, ACommentInUseIsNeverDeleted)
{
    // Each statement creates a single use. Together they touch each of the four tables once and
    // each of the two comment columns twice, so a table left out of the search for uses shows up
    // as a missing refusal.
    const char* const uses[] = {"INSERT INTO INVOICES (COMMENT1ID) VALUES (?)",
                                "INSERT INTO INVOICES_ARCHIVE (ID, COMMENT2ID) VALUES (1, ?)",
                                "INSERT INTO BILLS (COMMENT2ID) VALUES (?)",
                                "INSERT INTO BILLS_ARCHIVE (ID, COMMENT1ID) VALUES (1, ?)"};
    for (const char* use : uses) {
        SCOPED_TRACE(use);
        const int id = Insert(QStringLiteral("INSERT INTO COMMENTS (CODE) VALUES ('C')"));
        Db().Execute(QLatin1String(use), {id});
        const TDeleteResult r =
            DeleteCodeListRecord(Db(), QLatin1String(CodeList::Comments), id, {}, [] { return true; });
        EXPECT_EQ(r.Messages, QStringList{QStringLiteral("Comment is in use. Can not delete")});
        // Both the comments and the documents are emptied, so in the next turn the only use is the
        // one its own statement inserts. A leftover row could otherwise cause the refusal and hide
        // a table that is not searched.
        Db().Execute(QStringLiteral("DELETE FROM COMMENTS"));
        for (const char* table : {"INVOICES", "INVOICES_ARCHIVE", "BILLS", "BILLS_ARCHIVE"})
            Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
}

TEST_P(CodeRegistersTest, TransactionCodesKeepTheProgramsOwn)
{
    // The leading blank sets the two rows apart: ' GL' is the program's own code and 'MY' a
    // user's. The cases below show that a user cannot save a code that begins with a blank, so the
    // two kinds cannot mix.
    const int own = Insert(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES (' GL', 'General')"));
    const int user = Insert(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('MY', 'Mine')"));
    // The program's own code keeps its code; its name changes.
    SaveBatchCode(Db(), own, QStringLiteral("HIJACK"), QStringLiteral("Ledger"));
    EXPECT_EQ(
        Db().ExecuteRows(QStringLiteral("SELECT CODE, NAME FROM BATCHCODES WHERE ID = ?"), {own}).front(),
        (QVariantList{QStringLiteral(" GL"), QStringLiteral("Ledger")}));
    struct Case {
        const char* Name;
        int Id;
        const char* Code;
        const char* Text;
        const char* Refusal;
    };
    // The leading blank is refused both for a new row and when an existing user code is changed.
    // Only the last case writes anything: it renames the 'MY' row under its unchanged code, which
    // must not count as taken.
    const Case cases[] = {
        {"new with a leading blank", 0, " X", "X", CodeEditFirstBlankText},
        {"recoded to a leading blank", user, " MY", "Mine", CodeEditFirstBlankText},
        {"empty name", 0, "NEW", "", CodeEditEmptyText},
        {"taken", 0, "MY", "Again", CodeEditTakenText},
        {"own code", user, "MY", "Still mine", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Refusal([&] { SaveBatchCode(Db(), c.Id, QLatin1String(c.Code), QLatin1String(c.Text)); }),
                  QLatin1String(c.Refusal));
    }
    // With the row gone the code 'MY' is free again, so the refusal below rests on the missing row
    // alone.
    Db().Execute(QStringLiteral("DELETE FROM BATCHCODES WHERE ID = ?"), {user});
    EXPECT_EQ(Refusal([&] { SaveBatchCode(Db(), user, QStringLiteral("MY"), QStringLiteral("Gone")); }),
              QLatin1String(BatchCodeDeletedText));

    // Deleting: the program's own code even unused, and a code only archived batches carry, stay.
    const int archived =
        Insert(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('AR', 'Archived')"));
    Db().Execute(QStringLiteral("INSERT INTO BATCHES_ARCHIVE (ARCHIVEID, ID, BATCHCODEID) VALUES (1, 1, ?)"),
                 {archived});
    // No batch uses ' GL', yet it gives the same message as 'AR', which an archived batch carries.
    // The text alone does not tell the two reasons apart.
    for (const int id : {own, archived})
        EXPECT_EQ(DeleteCodeListRecord(Db(), QLatin1String(CodeList::BatchCodes), id, {}, [] { return true; })
                      .Messages,
                  QStringList{QStringLiteral("Transaction Code is in use. Can not delete")});
}

// The registers that write one row through WriteCodeRow share one shape: a save of a row (0 for a
// new one) under a code, the refusal of a taken code and the refusal of a row deleted meanwhile.
struct TCodeRegister {
    // Table and Key are placed into the SQL text as names, not bound as values, so they must be
    // plain identifiers from the list below.
    const char* Table;
    const char* Key;
    // Returns the key of the row written, which for an edit is the id passed in. The tests use the
    // result to read, change or delete the row afterwards.
    std::function<int(TDatabase&, int id, const QString& code)> Save;
    // Only the pointer is kept, here and in DeletedText, so the texts must outlive the list.
    const char* TakenText;
    const char* DeletedText;
};

// Each Save fixes the other fields of its register and varies only the code, so a difference
// between two saves comes from the code alone. Codes passed to the whole list must fit the
// shortest column, which is CURRENCIES with 3 characters: 'Q1' or 'äB ' fits, while a
// four-character code would be refused for its size.
std::vector<TCodeRegister> CodeRegisters()
{
    const TDimensionSetup& project = DimensionSetup(TDimensionKind::Project);
    const TDimensionSetup& costCentre = DimensionSetup(TDimensionKind::CostCentre);
    // The lambda for GROUPS copies this pointer and reads TypeId through it on every save, after
    // this function has returned, so the group kind it points to must still exist then.
    const TGroupKind* customers = GroupKindOfText(QStringLiteral("isCustomers"));
    return {
        {"COMMENTS", "ID",
         [](TDatabase& db, int id, const QString& code) {
             return SaveComment(db, {id, code, QStringLiteral("Thank you")});
         },
         CommentCodeTakenText, CommentDeletedText},
        {"PROJECTS", "ID",
         [](TDatabase& db, int id, const QString& code) {
             return SaveDimension(db, TDimensionKind::Project, {id, code, QStringLiteral("Bridge"), May31});
         },
         project.TakenText, DimensionDeletedText},
        {"EXPENSES", "ID",
         [](TDatabase& db, int id, const QString& code) {
             return SaveDimension(db, TDimensionKind::CostCentre,
                                  {id, code, QStringLiteral("Office"), EmptyDate});
         },
         costCentre.TakenText, DimensionDeletedText},
        {"BATCHCODES", "ID",
         [](TDatabase& db, int id, const QString& code) {
             return SaveBatchCode(db, id, code, QStringLiteral("Sales"));
         },
         CodeEditTakenText, BatchCodeDeletedText},
        {"COMBO", "AUTOINC",
         [](TDatabase& db, int id, const QString& code) {
             return SaveCountry(db, {id, code, QStringLiteral("Land"), true});
         },
         CountryTakenText, CountryDeletedText},
        {"CURRENCIES", "ID",
         [](TDatabase& db, int id, const QString& code) {
             return SaveCurrency(db, {id, code, QStringLiteral("Money")}, QStringLiteral("EUR"));
         },
         CodeEditTakenText, CurrencyDeletedText},
        {"GROUPS", "ID",
         [customers](TDatabase& db, int id, const QString& code) {
             return SaveGroup(db, {id, customers->TypeId, code, QStringLiteral("Retail")});
         },
         customers->TakenText, GroupDeletedText},
    };
}

// A new row, an edit, and the refusals (the code taken, the row gone) that change nothing.
TEST_P(CodeRegistersTest, EachRegisterSavesANewRowAndAnEdit)
{
    for (const TCodeRegister& r : CodeRegisters()) {
        SCOPED_TRACE(r.Table);
        const QString codeOf = QStringLiteral("SELECT CODE FROM %1 WHERE %2 = ?")
                                   .arg(QLatin1String(r.Table), QLatin1String(r.Key));
        const int id = r.Save(Db(), 0, QStringLiteral("Q1"));
        EXPECT_EQ(Db().ExecuteScalar(codeOf, {id}).toString(), QStringLiteral("Q1"));
        EXPECT_EQ(r.Save(Db(), id, QStringLiteral("Q2")), id);
        EXPECT_EQ(Db().ExecuteScalar(codeOf, {id}).toString(), QStringLiteral("Q2"));
        // The register now holds the row as 'Q2'. This state is compared again after the second
        // row has come and gone, so it also shows that the refused new row just below left nothing
        // behind.
        const QStringList before = Snapshot(r.Table, r.Key);
        EXPECT_EQ(Refusal([&] { r.Save(Db(), 0, QStringLiteral("Q2")); }), QLatin1String(r.TakenText));
        const int other = r.Save(Db(), 0, QStringLiteral("Q3"));
        const QStringList withOther = Snapshot(r.Table, r.Key);
        // The clash is now met by an edit: the second row, stored as 'Q3', tries to take 'Q2'. It
        // must keep its own code, which the comparison with withOther proves.
        EXPECT_EQ(Refusal([&] { r.Save(Db(), other, QStringLiteral("Q2")); }), QLatin1String(r.TakenText));
        EXPECT_EQ(Snapshot(r.Table, r.Key), withOther);
        // Removing the second row by SQL plays the part of a row deleted while its card was open,
        // and brings the table back to the earlier snapshot.
        Db().Execute(
            QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(r.Table), QLatin1String(r.Key)),
            {other});
        EXPECT_EQ(Snapshot(r.Table, r.Key), before);
        // 'Q3' is free at this point, so only the missing row can be the cause. The snapshot after
        // it shows that the edit did not turn into an insert.
        EXPECT_EQ(Refusal([&] { r.Save(Db(), other, QStringLiteral("Q3")); }), QLatin1String(r.DeletedText));
        EXPECT_EQ(Snapshot(r.Table, r.Key), before);
    }
}

// A save whose n-th write fails leaves the table exactly as it was, for a new row and for an edit;
// the save then goes through once.
TEST_P(CodeRegistersTest, AFailingWriteChangesNothing)
{
    for (const TCodeRegister& r : CodeRegisters()) {
        const int stored = r.Save(Db(), 0, QStringLiteral("Q1"));
        // The new row comes first and the edit of the 'Q1' row second, and both save 'Q5'. That is
        // why the new row has to be deleted before the second turn.
        for (const int id : {0, stored}) {
            SCOPED_TRACE(testing::Message() << r.Table << (id ? " edit" : " new"));
            const QStringList before = Snapshot(r.Table, r.Key);
            // Moves the failure one write further each time until the save has fewer writes than
            // n. A save with two writes would fail at n = 1 and n = 2 and go through at n = 3, so
            // every point where it can break off is tried without knowing the number of writes.
            for (int n = 1;; ++n) {
                SCOPED_TRACE(n);
                TDatabase::FailNthWriteForTests(n);
                try {
                    r.Save(Db(), id, QStringLiteral("Q5"));
                } catch (const EEngineError& e) {
                    // The error must be the simulated one. Another engine error would mean that
                    // the save broke for a reason of its own.
                    EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                    EXPECT_EQ(Snapshot(r.Table, r.Key), before);
                    ASSERT_LT(n, 20); // a save that never goes through
                    continue;
                }
                // The save went through, so the failure set for the n-th write has not struck. It
                // is switched off here, or it could hit one of the test's own statements below.
                TDatabase::FailNthWriteForTests(0);
                break;
            }
            const QStringList after = Snapshot(r.Table, r.Key);
            // A new row adds exactly one row even after several failed tries, and an edit adds
            // none. Since an edit leaves the count alone, the comparison after this one is what
            // shows that it was written.
            EXPECT_EQ(after.size(), before.size() + (id ? 0 : 1));
            EXPECT_NE(after, before);
            if (id == 0) // the edit below takes the code back
                Db().Execute(QStringLiteral("DELETE FROM %1 WHERE CODE = 'Q5'").arg(QLatin1String(r.Table)));
        }
    }
}

// Two workstations saving one new code at once: one row and one refusal. A stale card, saved after
// another workstation took its code or deleted its row, is refused.
TEST_P(CodeRegistersTest, ASecondWorkstation)
{
    for (const TCodeRegister& r : CodeRegisters()) {
        SCOPED_TRACE(r.Table);
        const TNumbersTaken taken = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                                                      [&](TDatabase& db, int) -> std::optional<int> {
                                                          // Only the message for a taken code becomes an empty
                                                          // result. Any other exception is thrown on, so a
                                                          // lock or engine failure is not mistaken for the
                                                          // expected refusal.
                                                          try {
                                                              return r.Save(db, 0, QStringLiteral("Q9"));
                                                          } catch (const EEngineError&) {
                                                              // This clause stands before the one for
                                                              // EDatabaseError so that an engine error goes
                                                              // straight out and its message is never compared.
                                                              throw;
                                                          } catch (const EDatabaseError& e) {
                                                              if (e.Message() == QLatin1String(r.TakenText))
                                                                  return std::nullopt;
                                                              throw;
                                                          }
                                                      });
        EXPECT_EQ(taken.Errors, 0);
        // One number means that exactly one save returned a key. The count in the table then
        // confirms that the losing save left no second 'Q9' row.
        EXPECT_EQ(taken.Numbers.size(), 1u);
        EXPECT_EQ(
            Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CODE = 'Q9'").arg(QLatin1String(r.Table))),
            1);

        // This connection plays the stale card: it knows the row as 'Q7' and learns nothing of
        // what the second connection does next.
        const int mine = r.Save(Db(), 0, QStringLiteral("Q7"));
        TDatabase other;
        company->Connect(other);
        r.Save(other, 0, QStringLiteral("Q8"));
        // 'Q8' was free when the card was opened and was taken through the other connection. The
        // save has to look at the table as it is now.
        EXPECT_EQ(Refusal([&] { r.Save(Db(), mine, QStringLiteral("Q8")); }), QLatin1String(r.TakenText));
        other.Execute(
            QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(r.Table), QLatin1String(r.Key)),
            {mine});
        other.Close();
        const QStringList before = Snapshot(r.Table, r.Key);
        // The card saves its own unchanged code, which vanished together with its row. No clash is
        // possible, so the text must be the one for a deleted row.
        EXPECT_EQ(Refusal([&] { r.Save(Db(), mine, QStringLiteral("Q7")); }), QLatin1String(r.DeletedText));
        EXPECT_EQ(Snapshot(r.Table, r.Key), before);
    }
}

// Codes that differ only in case or trailing blanks are one code: every register refuses the second,
// and a lookup by code finds the first.
TEST_P(CodeRegistersTest, CodesDifferingInCaseOrTrailingBlanksAreOne)
{
    for (const TCodeRegister& r : CodeRegisters()) {
        SCOPED_TRACE(r.Table);
        // The umlaut matters: folding case for the letters A to Z alone would treat 'Äb' and 'äB'
        // as two codes.
        const int id = r.Save(Db(), 0, QStringLiteral("Äb"));
        for (const char* typed : {"äB", "ÄB ", "äb "}) {
            SCOPED_TRACE(typed);
            // The typed codes are narrow literals holding two bytes for each umlaut, so they are
            // read as UTF-8. Read as Latin-1, each umlaut would become two characters and the code
            // would no longer match.
            EXPECT_EQ(Refusal([&] { r.Save(Db(), 0, QString::fromUtf8(typed)); }),
                      QLatin1String(r.TakenText));
            EXPECT_EQ(FindCode(Db(), r.Table, r.Key, QString::fromUtf8(typed)), id);
        }
        // The row's own code in another case is no clash; a leading blank makes another code.
        EXPECT_EQ(r.Save(Db(), id, QStringLiteral("äb")), id);
        // FindCode gives 0 when nothing matches. Blanks are ignored at the end of a code only, so
        // ' äb' finds no row.
        EXPECT_EQ(FindCode(Db(), r.Table, r.Key, QStringLiteral(" äb")), 0);
    }
    // Accounts are not in the list of registers, so the rule is checked for them separately.
    // 'KASSA ' differs from 'Kassa' in both case and a trailing blank.
    TAccountValues account;
    account.Code = QStringLiteral("Kassa");
    account.Name = QStringLiteral("Cash");
    SaveAccount(Db(), account);
    account.Code = QStringLiteral("KASSA ");
    EXPECT_EQ(Refusal([&] { SaveAccount(Db(), account); }), QLatin1String(AccountCodeExistsText));
}

// A text longer than its column is refused with a message naming the field, and nothing is written;
// a text of the column's size is stored whole, on either engine. A comment's text has no size.
TEST_P(CodeRegistersTest, LongTextsAreRefusedNamingTheField)
{
    int made = 0;
    // A code of its own for every save, so that only the text under test differs.
    const auto code = [&made](int size) {
        return QStringLiteral("%1").arg(++made, size, 10, QLatin1Char('0'));
    };
    using TSave = std::function<int(TDatabase&, const QString& text)>;
    struct Case {
        const char* Table;
        const char* Column;
        // The name the user sees in the message, which can differ from the column: GROUPS.INFO and
        // COMBO.VALUE1 are both reported as "Name".
        const char* Caption;
        int Size;
        TSave Save;
    };
    // Where the code itself is under test, the text goes into the code field. In the other cases
    // the lambda draws a fresh code for each save, since a repeated one would be refused as taken
    // before or instead of the length.
    const Case cases[] = {
        {"COMMENTS", "CODE", "Code", 8,
         [](TDatabase& db, const QString& t) {
             return SaveComment(db, {0, t, QString()});
         }},
        {"CURRENCIES", "CODE", "Code", 3,
         [](TDatabase& db, const QString& t) {
             return SaveCurrency(db, {0, t, QStringLiteral("x")}, {});
         }},
        {"CURRENCIES", "NAME", "Name", 40,
         [&](TDatabase& db, const QString& t) {
             return SaveCurrency(db, {0, code(3), t}, {});
         }},
        {"PROJECTS", "NAME", "Name", 32,
         [&](TDatabase& db, const QString& t) {
             return SaveDimension(db, TDimensionKind::Project, {0, code(8), t, EmptyDate});
         }},
        {"BATCHCODES", "NAME", "Name", 40,
         [&](TDatabase& db, const QString& t) { return SaveBatchCode(db, 0, code(8), t); }},
        {"GROUPS", "CODE", "Code", 15,
         [](TDatabase& db, const QString& t) {
             return SaveGroup(db, {0, 3, t, QStringLiteral("x")});
         }},
        {"GROUPS", "INFO", "Name", 100,
         [&](TDatabase& db, const QString& t) {
             return SaveGroup(db, {0, 3, code(15), t});
         }},
        {"COMBO", "VALUE1", "Name", 128,
         [&](TDatabase& db, const QString& t) {
             return SaveCountry(db, {0, code(8), t, false});
         }},
        {"ACCOUNTS", "CODE", "Code", 8,
         [](TDatabase& db, const QString& t) {
             TAccountValues v;
             v.Code = t;
             v.Name = QStringLiteral("x");
             return SaveAccount(db, v);
         }},
        {"ACCOUNTS", "NAME", "Name", 150,
         [&](TDatabase& db, const QString& t) {
             TAccountValues v;
             v.Code = code(8);
             v.Name = t;
             return SaveAccount(db, v);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Table << "." << c.Column);
        // Both sides are wrapped so that the characters are compared. Two bare char pointers would
        // compare addresses.
        const char* key = QLatin1String(c.Table) == QLatin1String("COMBO") ? "AUTOINC" : "ID";
        const QString read = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                 .arg(QLatin1String(c.Column), QLatin1String(c.Table), QLatin1String(key));
        const QString atSize = code(c.Size);
        const int whole = c.Save(Db(), atSize);
        EXPECT_EQ(Db().ExecuteScalar(read, {whole}).toString(), atSize);
        const QStringList before = Snapshot(c.Table, key);
        // One character more than the column holds. For PROJECTS.NAME this is a text of 33
        // characters and the message "Name can hold at most 32 characters".
        EXPECT_EQ(
            Refusal([&] { c.Save(Db(), code(c.Size + 1)); }),
            QStringLiteral("%1 can hold at most %2 characters").arg(QLatin1String(c.Caption)).arg(c.Size));
        EXPECT_EQ(Snapshot(c.Table, key), before);
    }
    // A code that would equal a stored one once cut is refused for its size, not taken.
    SaveCurrency(Db(), {0, QStringLiteral("QQQ"), QStringLiteral("x")}, {});
    // Cut to three characters, 'QQQX' would become the stored 'QQQ'. The size must therefore be
    // checked before the search for a clash, and on the text as typed.
    EXPECT_EQ(Refusal([&] {
                  SaveCurrency(Db(), {0, QStringLiteral("QQQX"), QStringLiteral("x")}, {});
              }),
              QStringLiteral("Code can hold at most 3 characters"));
    const int comment = SaveComment(Db(), {0, code(8), QString(3000, QLatin1Char('t'))});
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COMMENT FROM COMMENTS WHERE ID = ?"), {comment}).toString(),
        QString(3000, QLatin1Char('t')));
}

// A column's length counts characters on both engines, so a text of characters outside the basic
// plane (two UTF-16 units each) is held up to the column's size in characters, whole, and refused
// one past it.
TEST_P(CodeRegistersTest, TextLimitsCountCharacters)
{
    // One character here, but two units in a QString, so faces(32) has size() 64. A limit based on
    // size() would refuse it.
    const QString face = QString::fromUcs4(U"\U0001F600");
    const auto faces = [&face](int n) { return face.repeated(n); };
    // The mixed cases separate characters from units: 16 faces and 16 letters are 32 characters in
    // 48 units and fit, while 17 and 16 make 33 and do not. In the last case the face takes units
    // 32 and 33, so a cut at 32 units would split it in half.
    const struct {
        const char* Name;
        QString Text;
        bool Held;
    } cases[] = {
        {"32 outside the basic plane", faces(32), true},
        {"33 outside the basic plane", faces(33), false},
        {"16 and 16 letters", faces(16) + QString(16, QLatin1Char('p')), true},
        {"17 and 16 letters", faces(17) + QString(16, QLatin1Char('p')), false},
        {"31 letters and one", QString(31, QLatin1Char('p')) + face, true},
    };
    // The column check itself, at an address's 35 characters.
    EXPECT_EQ(CheckColumnText("CONTACTS", "Address1", QStringLiteral("Address"), faces(35)), QString());
    EXPECT_EQ(CheckColumnText("CONTACTS", "Address1", QStringLiteral("Address"), faces(36)),
              QStringLiteral("Address can hold at most 35 characters"));
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList before = Snapshot("PROJECTS");
        // The name is read back inside the lambda, so this happens only when the save has
        // returned. For a refused text the exception skips it and the message is compared below.
        const QString refusal = Refusal([&] {
            // A running number gives each case its own code, so a clash of codes cannot stand in
            // for the refusal of the name.
            const int id = SaveDimension(Db(), TDimensionKind::Project,
                                         {0, QStringLiteral("F%1").arg(++made), c.Text, EmptyDate});
            EXPECT_EQ(
                Db().ExecuteScalar(QStringLiteral("SELECT NAME FROM PROJECTS WHERE ID = ?"), {id}).toString(),
                c.Text);
        });
        if (c.Held) {
            EXPECT_EQ(refusal, QString());
        } else {
            EXPECT_EQ(refusal, QStringLiteral("Name can hold at most 32 characters"));
            EXPECT_EQ(Snapshot("PROJECTS"), before);
        }
    }
}

} // namespace

// Runs each test above twice, once for each engine, with the engine available through GetParam().
// Without this line the TEST_P bodies would have no parameters to run with.
INSTANTIATE_TEST_SUITE_P(Engines, CodeRegistersTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
