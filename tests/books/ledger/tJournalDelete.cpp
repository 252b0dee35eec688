/*
 * Checks what deleting a journal transaction removes, what refuses it and how it stands up to
 * another workstation writing at the same time. The tests run on both engines through a fixture
 * that stores two alike transactions, one to delete and one as a control, and whose request reads
 * its time from a field, so the age of a lock is set instead of waited for. The delete checks the
 * transaction, asks through a callback and checks again before it writes; tests therefore change
 * data from inside the callback or the clock to reach those gaps. Snapshots of the tables involved
 * show that a refused or failed delete leaves them as they were.
 */
#include "ledger/uJournalDelete.h"
#include "app/uEditLocks.h"
#include "ledger/uTaxObligations.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "ledger/uJournalSave.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Locks from the other workstation are stamped with this time and the request's clock starts at
// it, so a lock has age 0 until a test moves the clock on.
const QDateTime JournalDeleteLockTime(QDate(2014, 5, 6), QTime(10, 0), Qt::UTC);

// Every case runs on a company folder and on a company database on a server.
class JournalDeleteTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    // The server requirement is checked before the company is built, because a server company
    // cannot be created without one.
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("EE"));
        code = Db().ExecuteScalar(QStringLiteral("select ID from BATCHCODES where CODE = ' PR'")).toInt();
        Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                    "('D1', 'D1', 0, 0, 0), ('D2', 'D2', 0, 0, 0)"));
        // Stored puts the tax line on this account and the opposite line on tax - 1, so it relies
        // on the two accounts having neighbouring ids.
        tax = int(Db().LastInsertId());
        // The tax collector contact points at the tax account. That link is what lets
        // WriteTaxObligations produce an obligation for a line on this account.
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, VACCOUNTID, ISTAXCOLLECTOR, Paymentterm_days) "
                           "values ('Board', ?, 1, 10)"),
            {tax});
        shown = Stored();
        kept = Stored();
        request.BatchId = shown;
        // This number is what the message for a vanished transaction shows; by then the batch can
        // no longer be read for it.
        request.Number = QStringLiteral("7");
        request.DeleteRight = QStringLiteral("X");
        // The clock reads the field at each call, so a test can change now later without building
        // the request again.
        request.Clock = [this] { return now; };
    }

    TDatabase& Db() { return company->Db(); }

    // A transaction with a tax line and its obligation, a project split, a cost split and, under the
    // same document id, an invoice's project split.
    int Stored()
    {
        // The number is the same for each stored batch, so tests tell them apart by id alone.
        Db().Execute(QStringLiteral("insert into BATCHES (BATCHCODEID, NR, DATE, MODULEID, ISDELETED, "
                                    "IMPORTED) values (?, 7, '2014-05-06', 'P', 0, 0)"),
                     {code});
        const int id = int(Db().LastInsertId());
        Db().Execute(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, CREDITCURRENCY, DEBITCURRENCY, "
                           "INVENTORY) values (?, 1, ?, 50, 0, 1), (?, 2, ?, 0, 50, 2)"),
            {id, tax, id, tax - 1});
        // A line that starts its own history has FIRSTID equal to its ID, which can only be set
        // once the insert has given the ids.
        Db().Execute(QStringLiteral("update ENTRIES set FIRSTID = ID where BATCHID = ?"), {id});
        WriteTaxObligations(Db(), id, EncodeDate(2014, 5, 6));
        // Here MODULEID 4 is the journal's split and 0 the invoice's. A delete that matched
        // DOCUMENTID alone would take both rows instead of one.
        Db().Execute(QStringLiteral("insert into SPROJECTS (DOCUMENTID, MODULEID, SUMMA) values (?, 4, 50), "
                                    "(?, 0, 50)"),
                     {id, id});
        Db().Execute(QStringLiteral("insert into SEXPENSES (DOCUMENTID, MODULEID, SUMMA) values (?, 4, 50)"),
                     {id});
        return id;
    }
    // Table and column names go into the text because a placeholder can bind only a value; the id
    // is bound. Callers pass literals from the tests.
    int Count(const char* table, const char* where, int id)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select count(*) from %1 where %2 = ?")
                               .arg(QLatin1String(table), QLatin1String(where)),
                           {id})
            .toInt();
    }
    // Turns each row of the six tables into one line of text, sorted by the first two columns so
    // that two snapshots compare line by line. INUSE is among them, so a lock taken or dropped
    // also shows. A null and an empty string look the same here.
    QStringList Snapshot()
    {
        QStringList out;
        for (const char* table : {"BATCHES", "ENTRIES", "PAID2", "SPROJECTS", "SEXPENSES", "INUSE"})
            for (const QVariantList& row : Db().ExecuteRows(
                     QStringLiteral("select * from %1 order by 1, 2").arg(QLatin1String(table)))) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                out << QLatin1String(table) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        return out;
    }
    // Another workstation takes the edit lock at the fixed time.
    void LockElsewhere(int id)
    {
        // A second connection plays the other workstation, and it is closed before returning so
        // that only the lock row remains.
        TDatabase other;
        company->Connect(other);
        TEditLocks locks(&other);
        locks.Clock = [] { return JournalDeleteLockTime; };
        // An ASSERT leaves only this function, so a caller carries on after a failure here, though
        // the test is still marked as failed.
        ASSERT_TRUE(locks.Take(QLatin1String(LockKind::Journal), id, QStringLiteral("bert")));
        other.Close();
    }

    std::unique_ptr<TEngineCompany> company;
    TJournalDeleteRequest request;
    QDateTime now = JournalDeleteLockTime;
    int code = 0, tax = 0, shown = 0, kept = 0;
};

TEST_P(JournalDeleteTest, WhichActionsATransactionAllows)
{
    // Adds a closed year beside the company's own active one. 2020 is in no period at all, and
    // both must give the same answer.
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values "
                                "('2013', '2013-01-01', '2013-12-31', 0)"));
    const TDateTime open = EncodeDate(2014, 5, 6);
    struct Case {
        const char* Name;
        TDateTime Date;
        int Imported;
        int Code;
        TJournalActions Expected;
    };
    // The restrictions grow step by step: an imported batch loses editing, the archive batch loses
    // deleting too, and a date outside an active year loses navigation as well. The last row
    // combines all of them to show that the missing year decides.
    const Case cases[] = {
        {"ordinary", open, 0, code, {true, true, true}},
        {"imported", open, 1, code, {false, true, true}},
        {"archive batch", open, 0, 99, {false, false, true}},
        {"closed year", EncodeDate(2013, 6, 1), 0, code, {false, false, false}},
        {"no year", EncodeDate(2020, 6, 1), 1, 99, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The last argument is the id of the archive batch code; 99 matches the Code of only two
        // of the rows.
        const TJournalActions a = JournalActions(Db(), c.Date, c.Imported, c.Code, 99);
        EXPECT_EQ(a.Edit, c.Expected.Edit);
        EXPECT_EQ(a.Delete, c.Expected.Delete);
        EXPECT_EQ(a.Navigation, c.Expected.Navigation);
    }
}

TEST_P(JournalDeleteTest, DeleteRemovesTheObligationSplitsLinesAndBatch)
{
    // Makes sure the obligation exists first, since otherwise a count of 0 after the delete would
    // prove nothing.
    ASSERT_EQ(Count("PAID2", "PARENTID", shown), 1);
    TJournalDeleteQuestion asked;
    // The callback stores the question for the checks below and answers yes, which lets the delete
    // go on.
    const TJournalDeleteResult r = DeleteJournalTransaction(Db(), request, [&](const auto& q) {
        asked = q;
        return true;
    });
    EXPECT_EQ(r.Outcome, TJournalDeleteOutcome::Deleted);
    EXPECT_EQ(asked.Text, QStringLiteral("Are you sure you want to delete selected transaction?"));
    EXPECT_EQ(asked.Title, QStringLiteral("Confirmation..."));
    EXPECT_EQ(asked.DeleteButton, QStringLiteral("Delete"));
    for (const auto& [table, field] : {std::pair{"PAID2", "PARENTID"}, std::pair{"ENTRIES", "BATCHID"},
                                       std::pair{"BATCHES", "ID"}, std::pair{"SEXPENSES", "DOCUMENTID"}}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(Count(table, field, shown), 0);
        // The control transaction must keep its rows, which catches a delete that is not limited
        // to the one id.
        EXPECT_GT(Count(table, field, kept), 0);
    }
    // The invoice's split under the same document id stays.
    EXPECT_EQ(Count("SPROJECTS", "DOCUMENTID", shown), 1);
    EXPECT_EQ(Count("SPROJECTS", "DOCUMENTID", kept), 2);
}

// The cases run in order on one database, so what they leave behind stays for the later ones. The
// question is answered with no, so a transaction that passes the checks ends as Declined and is
// not removed.
TEST_P(JournalDeleteTest, EachRefusalChangesNothing)
{
    struct Case {
        const char* Name;
        std::function<void()> Make;
        TJournalDeleteOutcome Outcome;
        QString Message;
    };
    // Four cases share this message. PAID of 20 and of -20 both refuse, so the sign does not
    // matter, and a payment or order line refuses even while PAID is still 0.
    const QString paid = QStringLiteral("This journal has a payment attached into it. Can not continue");
    // The lambdas capture by reference, so Make works on the transaction stored for its own round,
    // not on the one that existed when the table was built. In the last case the years are already
    // inactive from the case before, yet the archive message is expected, so the archive outranks
    // the closed year.
    const Case cases[] = {
        {"no right", [&] { request.DeleteRight = QStringLiteral("-"); }, TJournalDeleteOutcome::Refused,
         QStringLiteral("You don't have the permission to delete documents")},
        {"paid",
         [&] { Db().Execute(QStringLiteral("update PAID2 set PAID = 20 where PARENTID = ?"), {shown}); },
         TJournalDeleteOutcome::Refused, paid},
        {"refunded",
         [&] { Db().Execute(QStringLiteral("update PAID2 set PAID = -20 where PARENTID = ?"), {shown}); },
         TJournalDeleteOutcome::Refused, paid},
        {"payment line",
         [&] {
             // The payment line has a sum of 0: its mere existence is enough to refuse.
             Db().Execute(
                 QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, MODULEID, "
                                "SUMMA) select 1, PARENTID, ID, 'T', 0 from PAID2 where PARENTID = ?"),
                 {shown});
         },
         TJournalDeleteOutcome::Refused, paid},
        // An order to pay the obligation reserves nothing yet.
        {"payment order line",
         [&] {
             Db().Execute(
                 QStringLiteral(
                     "insert into BPAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, MODULEID, TAXENTRY, "
                     "SUMMA) select 1, PARENTID, ID, 'T', 1, 50 from PAID2 where PARENTID = ?"),
                 {shown});
         },
         TJournalDeleteOutcome::Refused, paid},
        {"a vendor's payment order line on the same id",
         [&] {
             // PAIDID equals the obligation's id, but module B and TAXENTRY 0 mark it as belonging
             // to another kind of debt. Matching on the id alone would refuse here; the delete
             // must get as far as the question.
             Db().Execute(
                 QStringLiteral(
                     "insert into BPAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, MODULEID, TAXENTRY, "
                     "SUMMA) select 1, 0, ID, 'B', 0, 50 from PAID2 where PARENTID = ?"),
                 {shown});
         },
         TJournalDeleteOutcome::Declined, QString()},
        {"deleted meanwhile", [&] { request.BatchId = 9999; }, TJournalDeleteOutcome::Gone,
         QStringLiteral("Document 7 has been deleted by another user. Editing is impossible")},
        {"locked", [&] { LockElsewhere(shown); }, TJournalDeleteOutcome::Refused,
         QStringLiteral(
             "Another user (bert) is currently editing selected document. Deletion is impossible")},
        {"answered Cancel", [] {}, TJournalDeleteOutcome::Declined, QString()},
        // Last: these close or archive every year.
        {"year closed", [&] { Db().Execute(QStringLiteral("update PERIODS set ACTIVE = 0")); },
         TJournalDeleteOutcome::Refused,
         QStringLiteral("The transaction is not in an active financial year. Can not delete")},
        {"archived", [&] { Db().Execute(QStringLiteral("update PERIODS set TRANSACTIONID = 5")); },
         TJournalDeleteOutcome::Refused, QStringLiteral("This document is in archive, can not delete")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case on a transaction of its own.
        shown = Stored();
        request.BatchId = shown;
        // Puts back what the first case changed, since the request is shared by the whole loop.
        request.DeleteRight = QStringLiteral("X");
        c.Make();
        // Taken after Make, so the case's own changes belong to the starting state and only the
        // delete's effects would show.
        const QStringList before = Snapshot();
        bool asked = false;
        const TJournalDeleteResult r = DeleteJournalTransaction(Db(), request, [&](const auto&) {
            asked = true;
            return false;
        });
        EXPECT_EQ(r.Outcome, c.Outcome);
        EXPECT_EQ(r.Message, c.Message);
        // The question may come only when no check has refused, so the user is not asked about a
        // delete that cannot happen.
        EXPECT_EQ(asked, c.Outcome == TJournalDeleteOutcome::Declined);
        EXPECT_EQ(Snapshot(), before);
    }
}

// Fails the first write, then the second and so on, until a run meets no failure. Each failed run
// must roll back completely, because the next one starts from the same transaction.
TEST_P(JournalDeleteTest, AFailingWriteChangesNothing)
{
    // An abandoned lock goes only with the transaction.
    LockElsewhere(shown);
    // At 45 seconds the lock counts as abandoned and the delete may take it over; the snapshot
    // then proves that a failed run leaves the lock row in place too.
    now = JournalDeleteLockTime.addSecs(45);
    const QStringList before = Snapshot();
    for (int n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << "write " << n);
        TDatabase::FailNthWriteForTests(n);
        try {
            DeleteJournalTransaction(Db(), request, [](const auto&) { return true; });
        } catch (const EEngineError& e) {
            // Only the simulated failure is expected; a real engine error would otherwise pass
            // unnoticed as one more round.
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
            EXPECT_EQ(Snapshot(), before);
            continue;
        }
        // Disarms the counter, which the successful run did not use up, so that it cannot hit a
        // later write.
        TDatabase::FailNthWriteForTests(0);
        // Success at n means that the n - 1 writes before it were each failed once, so 8 asks for
        // at least seven.
        EXPECT_GE(n, 8);
        break;
    }
    EXPECT_EQ(Count("BATCHES", "ID", shown), 0);
    EXPECT_EQ(Count("INUSE", "ARVE_ID", shown), 0);
}

// Another workstation's edit lock refuses the delete until it is 45 seconds old; a payment or a lock
// that arrives while the question is open is caught under the delete's write lock.
TEST_P(JournalDeleteTest, ASecondWorkstation)
{
    LockElsewhere(shown);
    // The limit is tested on both sides: 44 seconds still refuses and 45 deletes.
    now = JournalDeleteLockTime.addSecs(44);
    EXPECT_EQ(DeleteJournalTransaction(Db(), request, [](const auto&) { return true; }).Outcome,
              TJournalDeleteOutcome::Refused);
    now = JournalDeleteLockTime.addSecs(45);
    EXPECT_EQ(DeleteJournalTransaction(Db(), request, [](const auto&) { return true; }).Outcome,
              TJournalDeleteOutcome::Deleted);
    EXPECT_EQ(Count("INUSE", "ARVE_ID", shown), 0);

    request.BatchId = kept;
    // Sets the clock back so that a lock taken below on the second transaction has age 0 and is
    // respected.
    now = JournalDeleteLockTime;
    const QStringList before = Snapshot();
    // Runs while the question is open, after the first checks have passed. Only the second round
    // of checks can notice this payment.
    auto paidMeanwhile = [&](const auto&) {
        TDatabase other;
        company->Connect(other);
        other.Execute(QStringLiteral("update PAID2 set PAID = 10 where PARENTID = ?"), {kept});
        other.Close();
        return true;
    };
    TJournalDeleteResult r = DeleteJournalTransaction(Db(), request, paidMeanwhile);
    EXPECT_EQ(r.Outcome, TJournalDeleteOutcome::Refused);
    EXPECT_EQ(r.Message, QStringLiteral("This journal has a payment attached into it. Can not continue"));
    // Undoes the other workstation's payment; if the snapshot then matches, the refused delete
    // itself wrote nothing.
    Db().Execute(QStringLiteral("update PAID2 set PAID = 0 where PARENTID = ?"), {kept});
    EXPECT_EQ(Snapshot(), before);

    r = DeleteJournalTransaction(Db(), request, [&](const auto&) {
        LockElsewhere(kept);
        return true;
    });
    EXPECT_EQ(r.Outcome, TJournalDeleteOutcome::Refused);
    EXPECT_EQ(Count("BATCHES", "ID", kept), 1);

    // The year closed, or a payment order made, while the question was open.
    struct Meanwhile {
        const char* Name;
        const char* Sql;
        const char* Undo;
        QString Message;
    };
    // Each row has an undo statement because the rows run on the same transaction, and a leftover
    // change would refuse the next one for the wrong reason.
    const Meanwhile meanwhile[] = {
        {"year closed", "update PERIODS set ACTIVE = 0", "update PERIODS set ACTIVE = 1",
         QStringLiteral("The transaction is not in an active financial year. Can not delete")},
        {"payment order",
         "insert into BPAYMENTDETAILS (PAYMENTID, INVOICEID, PAIDID, MODULEID, TAXENTRY, SUMMA) "
         "select 1, PARENTID, ID, 'T', 1, 50 from PAID2",
         "delete from BPAYMENTDETAILS",
         QStringLiteral("This journal has a payment attached into it. Can not continue")},
    };
    // The earlier step left a fresh lock on the control transaction, so these cases need a new
    // one.
    request.BatchId = shown = Stored();
    for (const Meanwhile& m : meanwhile) {
        SCOPED_TRACE(m.Name);
        const QStringList unchanged = Snapshot();
        r = DeleteJournalTransaction(Db(), request, [&](const auto&) {
            TDatabase other;
            company->Connect(other);
            other.Execute(QLatin1String(m.Sql));
            other.Close();
            return true;
        });
        EXPECT_EQ(r.Outcome, TJournalDeleteOutcome::Refused);
        EXPECT_EQ(r.Message, m.Message);
        // The snapshot covers neither PERIODS nor BPAYMENTDETAILS, so the other side's write does
        // not show and the comparison can come before the undo.
        EXPECT_EQ(Snapshot(), unchanged);
        Db().Execute(QLatin1String(m.Undo));
    }
}

// Another workstation writes while the delete looks at an abandoned lock, between the look's reads and
// its removal of the lock: the look claims first, so the removal never meets a file changed since
// those reads, and the delete goes through.
TEST_P(JournalDeleteTest, AWriteElsewhereWhileTheDeleteLooks)
{
    LockElsewhere(shown);
    std::thread writer;
    std::atomic<bool> written = false;
    // The clock is used as a hook: the delete calls it to judge the age of the lock, which is just
    // the moment between reading the lock and removing it. The joinable test starts the writer on
    // the first call only.
    request.Clock = [&] {
        if (!writer.joinable()) {
            writer = std::thread([&] {
                TDatabase other;
                company->Connect(other);
                // The writer works on its own connection and claims before it updates, so it
                // queues behind a claim already held instead of failing.
                TTransaction unit(other);
                other.ClaimWrites(QStringLiteral("ACCOUNTS"));
                other.Execute(QStringLiteral("update ACCOUNTS set NAME = 'Board' where ID = ?"), {tax});
                unit.Commit();
                written = true;
                other.Close();
            });
            // The write's chance to land now; under the look's claim it waits instead.
            for (int i = 0; i < 50 && !written; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return JournalDeleteLockTime.addSecs(45);
    };
    TJournalDeleteOutcome outcome = TJournalDeleteOutcome::Refused;
    QString failure;
    // Exceptions are kept as text rather than leaving the test, because destroying a thread that
    // has not been joined ends the whole program.
    try {
        outcome = DeleteJournalTransaction(Db(), request, [](const auto&) { return true; }).Outcome;
    } catch (const EEngineError& e) {
        failure = e.Message() + QStringLiteral(" @ ") + e.Statement();
    } catch (const Exception& e) {
        failure = e.Message();
    }
    if (writer.joinable())
        writer.join();
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(outcome, TJournalDeleteOutcome::Deleted);
    // Read after the join, so it shows that the waiting write also got through once the delete was
    // done.
    EXPECT_TRUE(written);
}

// An editor saving its edit of a transaction while another workstation deletes it: the two meet
// under the journal's claim, so either the delete removes the saved transaction whole, or the save
// finds it deleted. Nothing of it is left half-written: no line, split or obligation of a batch that
// is gone, and no batch without its lines.
TEST_P(JournalDeleteTest, AnEditSaveBesideADeleteOfTheSameTransaction)
{
    // The editor's lock is abandoned, so the delete may take it over.
    now = JournalDeleteLockTime.addSecs(45);
    // The save runs as bert, the same user in whose name LockElsewhere takes the lock.
    TJournalSaveContext context;
    context.User = QStringLiteral("bert");
    context.EuroDate = EncodeDate(2011, 1, 1);
    const int eur =
        Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
    // The edit: four lines in place of two, the tax line's obligation written again.
    auto edit = [&](int id, TJournalHeader& h, std::vector<TJournalLine>& lines) {
        ASSERT_TRUE(LoadJournal(Db(), id, h, lines));
        ASSERT_EQ(lines.size(), 2u);
        // Stored leaves the currency of the batch unset, so the edit fills it in; at rate 1 the
        // amounts stay the same in both currencies.
        h.CurrencyId = eur;
        h.CurrencyCode = QStringLiteral("EUR");
        h.CurrencyRate = 1;
        // Each line of 50 is split into 30 and 20, so debit and credit both still add up to 50 and
        // the journal balances.
        lines[0].CreditCurrency = 30;
        lines[1].DebitCurrency = 30;
        for (int i = 0; i < 2; ++i) {
            // Copied by value before push_back, which may move the vector's elements. The loop
            // runs to 2 and not to size(), which grows inside it.
            TJournalLine copy = lines[size_t(i)];
            // Zero ids mark the copy as a new line; with the old ones it would stand for the line
            // it was copied from.
            copy.Id = copy.FirstId = 0;
            (i == 0 ? copy.CreditCurrency : copy.DebitCurrency) = 20;
            lines.push_back(copy);
        }
    };
    {
        // Alone, the edit saves.
        TJournalHeader h;
        std::vector<TJournalLine> lines;
        LockElsewhere(kept);
        edit(kept, h, lines);
        // Shows that the edit is valid by itself, so a save that does not succeed in the rounds
        // below can be put down to the delete.
        const TJournalSaveResult r = SaveJournal(Db(), h, lines, context, TaxObligationsWriter(Db(), true));
        ASSERT_TRUE(r.Saved) << r.Messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Count("ENTRIES", "BATCHID", kept), 4);
    }
    constexpr int Rounds = 6;
    int saved = 0;
    int deleted = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        // Each round races over a new transaction, as the delete removes it every time.
        const int id = Stored();
        LockElsewhere(id);
        TJournalHeader h;
        std::vector<TJournalLine> lines;
        edit(id, h, lines);
        // The copied request still reads the fixture's clock, 45 seconds on, so the lock taken
        // above counts as abandoned.
        TJournalDeleteRequest del = request;
        del.BatchId = id;
        const TNumbersTaken outcome = TakeNumbersAtOnce(
            [&](TDatabase& db) { company->Connect(db); }, 1,
            [&](TDatabase& db, int w) -> std::optional<int> {
                // Worker 0 saves and the other one deletes, each on the connection it is given.
                // They return 1 and 2 as markers, and nothing when their operation did not go
                // through, so the list of numbers tells who succeeded.
                if (w == 0) {
                    TJournalHeader edited = h;
                    std::vector<TJournalLine> edit = lines;
                    const TJournalSaveResult r =
                        SaveJournal(db, edited, edit, context, TaxObligationsWriter(db, true));
                    return r.Saved ? std::optional<int>(1) : std::nullopt;
                }
                const TJournalDeleteResult r =
                    DeleteJournalTransaction(db, del, [](const auto&) { return true; });
                return r.Outcome == TJournalDeleteOutcome::Deleted ? std::optional<int>(2) : std::nullopt;
            });
        // Losing the race must come back as an ordinary result; an exception in either worker
        // counts as an error.
        EXPECT_EQ(outcome.Errors, 0);
        const bool wasSaved = std::count(outcome.Numbers.begin(), outcome.Numbers.end(), 1) == 1;
        const bool wasDeleted = std::count(outcome.Numbers.begin(), outcome.Numbers.end(), 2) == 1;
        saved += wasSaved;
        deleted += wasDeleted;
        // The delete cannot lose: the editor's lock is abandoned. The save wins only when it came first.
        EXPECT_TRUE(wasDeleted);
        // The same end state is expected for both orders: if the save came first, its four lines
        // and rewritten obligation must go too.
        for (const auto& [table, field] :
             {std::pair{"BATCHES", "ID"}, std::pair{"ENTRIES", "BATCHID"}, std::pair{"PAID2", "PARENTID"},
              std::pair{"SEXPENSES", "DOCUMENTID"}, std::pair{"INUSE", "ARVE_ID"}}) {
            SCOPED_TRACE(table);
            EXPECT_EQ(Count(table, field, id), 0);
        }
        // The invoice's split under the same document id stays.
        EXPECT_EQ(Count("SPROJECTS", "DOCUMENTID", id), 1);
        // Looks at the whole table, so lines saved under a batch that is gone are found whatever
        // their id.
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from ENTRIES where BATCHID not in "
                                                    "(select ID from BATCHES)"))
                      .toInt(),
                  0);
    }
    EXPECT_EQ(deleted, Rounds);
    // How often the save comes first depends on timing, so the number is only recorded and not
    // checked.
    RecordProperty("EditsSavedBeforeTheDelete", saved);
}

// Runs each test above once per engine, with the engine's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, JournalDeleteTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
