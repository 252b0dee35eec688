// The department's save and delete on both engines: the checks and the lengths the columns hold, a
// save or delete whose n-th write fails, and a second workstation: a stale department window writes
// back only the counters changed in it, and never a number the documents took meanwhile.

#include "app/uParams.h"
#include "ledger/uDeleteRecords.h"
#include "ledger/uDivisions.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRows.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Runs each test once per engine, on a new company holding the department TL with its invoice
// counter at 10 and its stock-in counter at 5. The tests count on from these numbers, so changing
// them in SetUp changes the numbers expected further down.
class DivisionSaveTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("EE"));
        TDivisionValues v;
        v.Code = QStringLiteral("TL");
        v.Name = QStringLiteral("Tallinn");
        v.Prefix = QStringLiteral("T-");
        v.InvoiceNr = QStringLiteral("10");
        v.StockInNr = QStringLiteral("5");
        // Without a third argument the save adds a department and returns its id; to edit one, the
        // tests pass the values loaded earlier as that argument.
        id = SaveDivision(Db(), v);
    }
    // The failing write is set on the class, not on one connection, so it outlasts a test. An
    // ASSERT that leaves the loop early could otherwise hand a set failure to the next test.
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }

    // Every department row as text, to compare before and after.
    QStringList Snapshot(TDatabase& db)
    {
        return RowsAsText(
            db, QStringLiteral("SELECT ID, CODE, NAME, PREFIX, SUFFIX, INVOICENR, STOCKINNR, "
                               "STOCKOUTNR, STOCKCHECKNR, PRODUCTIONNR FROM DIVISIONS ORDER BY ID"));
    }
    QStringList Snapshot() { return Snapshot(Db()); }
    QString Refusal(const std::function<void()>& run)
    {
        // Turns the outcome into text, so that one comparison tells both whether the save was
        // refused and why. An exception of another kind is not caught and fails the test.
        try {
            run();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return QStringLiteral("<saved>");
    }
    // The next invoice number of the department, taken on the connection as a document would.
    static int TakeInvoiceNumber(TDatabase& db, int division)
    {
        // Committed at once, so the moved counter is visible to the other connection before the
        // next step of the test.
        TTransaction save(db);
        const TDocumentNumber n = TakeDocumentNumber(db, TNumberSeries::Invoice, division);
        save.Commit();
        return int(n.Counter);
    }

    std::unique_ptr<TEngineCompany> company;
    int id = 0;
};

TEST_P(DivisionSaveTest, SavesWhatTheColumnsHoldAndRefusesTheRestUnwritten)
{
    const TDivisionValues stored = LoadDivision(Db(), id);
    EXPECT_EQ(stored.Code, QStringLiteral("TL"));
    EXPECT_EQ(stored.InvoiceNr, QStringLiteral("10"));
    EXPECT_EQ(stored.StockOutNr, QString());
    const QString tooLong = QLatin1String(DivisionTooLongText);
    struct Case {
        const char* Name;
        std::function<void(TDivisionValues&)> Change;
        QString Refusal; // empty: saved
    };
    // Each length is tried at its limit and one past it: 3 and 4 for the code, 40 and 41 for the
    // name, 6 and 7 for the prefix, 3 and 4 for the suffix. The invoice counter does the same
    // around 2147483647, the largest signed 32-bit number. A sign is refused even where the value
    // would fit, as in +5.
    const Case cases[] = {
        {"code of 3 with an apostrophe", [](TDivisionValues& v) { v.Code = QStringLiteral("B'1"); }, {}},
        {"code of 4", [](TDivisionValues& v) { v.Code = QStringLiteral("B123"); },
         tooLong.arg(QStringLiteral("Code")).arg(3)},
        {"name of 40", [](TDivisionValues& v) { v.Name = QString(40, QLatin1Char('n')); }, {}},
        {"name of 41", [](TDivisionValues& v) { v.Name = QString(41, QLatin1Char('n')); },
         tooLong.arg(QStringLiteral("Name")).arg(40)},
        {"prefix of 6", [](TDivisionValues& v) { v.Prefix = QStringLiteral("ABCDE-"); }, {}},
        {"prefix of 7", [](TDivisionValues& v) { v.Prefix = QStringLiteral("ABCDEF-"); },
         tooLong.arg(QStringLiteral("Prefix")).arg(6)},
        {"suffix of 3", [](TDivisionValues& v) { v.Suffix = QStringLiteral("/26"); }, {}},
        {"suffix of 4", [](TDivisionValues& v) { v.Suffix = QStringLiteral("/026"); },
         tooLong.arg(QStringLiteral("Suffix")).arg(3)},
        {"largest counter", [](TDivisionValues& v) { v.InvoiceNr = QStringLiteral("2147483647"); }, {}},
        {"counter past the column", [](TDivisionValues& v) { v.InvoiceNr = QStringLiteral("2147483648"); },
         QLatin1String(DivisionNumberText)},
        {"counter with a plus", [](TDivisionValues& v) { v.StockInNr = QStringLiteral("+5"); },
         QLatin1String(DivisionNumberText)},
        {"negative counter", [](TDivisionValues& v) { v.ProductionNr = QStringLiteral("-3"); },
         QLatin1String(DivisionNumberText)},
        {"code of another department", [](TDivisionValues& v) { v.Code = QStringLiteral("TL"); },
         QLatin1String(DivisionCodeTakenText)},
        {"no name", [](TDivisionValues& v) { v.Name.clear(); }, QLatin1String(DivisionNameEmptyText)},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDivisionValues v;
        // Gives each case a code of its own, B1 to B14, so none is refused as taken by accident. A
        // hundredth case would get B100, four characters, and fail on the code's length.
        v.Code = QStringLiteral("B%1").arg(++made);
        v.Name = QStringLiteral("Tartu");
        c.Change(v);
        // The check reports by return value what the save reports by exception; both must give the
        // same text.
        EXPECT_EQ(CheckDivision(Db(), v), c.Refusal);
        const QStringList before = Snapshot();
        const QString result = Refusal([&] { SaveDivision(Db(), v); });
        if (c.Refusal.isEmpty()) {
            EXPECT_EQ(result, QStringLiteral("<saved>"));
            // Clears away the row just saved but keeps TL, which the case of the taken code needs.
            Db().Execute(QStringLiteral("DELETE FROM DIVISIONS WHERE ID <> 1 AND ID <> ?"), {id});
        } else {
            EXPECT_EQ(result, c.Refusal);
            EXPECT_EQ(Snapshot(), before);
        }
    }

    // An edit writes the dialog's fields; a cleared counter sends the documents to the company's.
    TDivisionValues edited = stored;
    edited.Name = QStringLiteral("Tallinn 2");
    edited.InvoiceNr.clear();
    edited.StockOutNr = QStringLiteral("00042");
    SaveDivision(Db(), edited, &stored);
    const TDivisionValues again = LoadDivision(Db(), id);
    EXPECT_EQ(again.Name, QStringLiteral("Tallinn 2"));
    EXPECT_EQ(again.InvoiceNr, QString());
    EXPECT_EQ(again.StockInNr, QStringLiteral("5"));
    EXPECT_EQ(again.StockOutNr, QStringLiteral("42"));
}

// A new department, an edit and a delete whose n-th write fails leave every row as it was; the
// next try stores it.
TEST_P(DivisionSaveTest, EachWriteFailingLeavesTheDepartmentsAsTheyWere)
{
    TDivisionValues added;
    added.Code = QStringLiteral("NW");
    added.Name = QStringLiteral("New");
    added.InvoiceNr = QStringLiteral("1");
    const TDivisionValues shown = LoadDivision(Db(), id);
    TDivisionValues edited = shown;
    edited.Name = QStringLiteral("Renamed");
    edited.ProductionNr = QStringLiteral("70");
    // The order matters: the edit needs the row that the delete removes.
    const struct {
        const char* Name;
        std::function<void()> Run;
    } writes[] = {
        {"new", [&] { SaveDivision(Db(), added); }},
        {"edit", [&] { SaveDivision(Db(), edited, &shown); }},
        {"delete",
         [&] {
             const TDeleteResult r =
                 DeleteCodeListRecord(Db(), QLatin1String(CodeList::Divisions), id, {}, [] { return true; });
             EXPECT_EQ(r.Outcome, TDeleteOutcome::Deleted);
         }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.Name);
        const QStringList before = Snapshot();
        // Fails write n and tries again with the next n until a run gets through. With one writing
        // statement, n = 1 throws and n = 2 passes, since the run has no second write to fail.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            TDatabase::FailNthWriteForTests(n);
            try {
                w.Run();
            } catch (const EEngineError& e) {
                // ASSERT, not EXPECT: the loop has no upper bound, so another error that came back
                // on each try would keep it going forever.
                ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
                EXPECT_EQ(Snapshot(), before);
                EXPECT_FALSE(Db().InTransaction());
                continue;
            }
            TDatabase::FailNthWriteForTests(0);
            EXPECT_EQ(n, 2); // one statement writes each
            EXPECT_NE(Snapshot(), before);
            break;
        }
    }
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS WHERE ID = ?"), {id}).toInt(),
              0);
    // Exactly one row: the failed first try left none behind and the second added it.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS WHERE CODE = 'NW'")).toInt(),
              1);
}

// A department window loaded before another workstation took numbers, renamed the department or
// deleted it: what its save does.
TEST_P(DivisionSaveTest, AStaleWindowWritesOnlyWhatChangedInIt)
{
    TDatabase other;
    company->Connect(other);
    // This window keeps showing invoice number 10 through the whole test, while the row moves on
    // to 13 and then 14.
    const TDivisionValues loaded = LoadDivision(Db(), id);
    // The other workstation saves three invoices of the department: 10, 11 and 12.
    for (int expected : {10, 11, 12})
        EXPECT_EQ(TakeInvoiceNumber(other, id), expected);

    // Renamed and saved here: the counter shown as loaded is not written back, no number repeats.
    TDivisionValues renamed = loaded;
    // The copy still holds 10 as its invoice number, the same as loaded, so the save takes it as
    // untouched. Written back, it would have handed out 10 to 12 a second time.
    renamed.Name = QStringLiteral("Tallinn Old Town");
    SaveDivision(Db(), renamed, &loaded);
    EXPECT_EQ(LoadDivision(other, id).Name, QStringLiteral("Tallinn Old Town"));
    EXPECT_EQ(TakeInvoiceNumber(other, id), 13);

    struct Case {
        const char* Name;
        std::function<void(TDivisionValues&)> Change;
        QStringList Conflicts; // empty: saved
    };
    // A counter conflicts when the window changed it and the row no longer holds what the window
    // loaded. Loaded 10, stored 14: typing 20 or clearing it is refused. Stock-in was loaded as 5
    // and is still 5, so 9 goes in. Typing 14 asks for what the row already holds, so there is
    // nothing to overwrite.
    const Case cases[] = {
        {"the invoice counter typed over numbers taken",
         [](TDivisionValues& v) { v.InvoiceNr = QStringLiteral("20"); },
         {QStringLiteral("Next Invoice No.")}},
        {"the invoice counter cleared",
         [](TDivisionValues& v) { v.InvoiceNr.clear(); },
         {QStringLiteral("Next Invoice No.")}},
        {"the stock-in counter, untouched elsewhere",
         [](TDivisionValues& v) { v.StockInNr = QStringLiteral("9"); },
         {}},
        {"the counter typed as it now stands",
         [](TDivisionValues& v) { v.InvoiceNr = QStringLiteral("14"); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDivisionValues v = loaded; // still the window of before the numbers were taken
        c.Change(v);
        const QStringList before = Snapshot();
        try {
            SaveDivision(Db(), v, &loaded);
            EXPECT_TRUE(c.Conflicts.isEmpty());
        } catch (const EDivisionCountersChanged& e) {
            EXPECT_EQ(e.Labels(), c.Conflicts);
            EXPECT_EQ(e.Message(),
                      QString::fromLatin1(ParamsConflictText).arg(c.Conflicts.join(QStringLiteral(", "))));
            EXPECT_EQ(Snapshot(), before);
        }
    }
    // The last case ran with 5 in its window after 9 had been stored. It had not changed that
    // counter itself, so the 9 survives.
    EXPECT_EQ(LoadDivision(Db(), id).StockInNr, QStringLiteral("9"));
    EXPECT_EQ(TakeInvoiceNumber(Db(), id), 14);

    // The other workstation took the code, or deleted the department.
    TDivisionValues code = LoadDivision(Db(), id);
    TDivisionValues theirs;
    theirs.Code = QStringLiteral("PR");
    theirs.Name = QStringLiteral("Pärnu");
    SaveDivision(other, theirs);
    // Copied before the code changes, so the code is the one difference and the refusal can only
    // be about it.
    const TDivisionValues codeShown = code;
    code.Code = QStringLiteral("PR");
    EXPECT_EQ(Refusal([&] { SaveDivision(Db(), code, &codeShown); }), QLatin1String(DivisionCodeTakenText));
    DeleteCodeListRecord(other, QLatin1String(CodeList::Divisions), id, {}, [] { return true; });
    TDivisionValues gone = loaded;
    gone.Name = QStringLiteral("Gone");
    EXPECT_EQ(Refusal([&] { SaveDivision(Db(), gone, &loaded); }), QLatin1String(DivisionDeletedText));
    // With a counter changed as well, the missing row is still reported as deleted and not as a
    // counter conflict.
    gone.InvoiceNr = QStringLiteral("30");
    EXPECT_EQ(Refusal([&] { SaveDivision(Db(), gone, &loaded); }), QLatin1String(DivisionDeletedText));
    other.Close();
}

// A use of the department added by another workstation while the question was asked refuses the
// delete.
TEST_P(DivisionSaveTest, ADeleteChecksAgainAfterTheQuestion)
{
    TDatabase other;
    company->Connect(other);
    // The callback stands for the question to the user and runs inside the delete. Adding the user
    // there puts the new reference after any check made before the question, so only a check made
    // afterwards can find it.
    const TDeleteResult r = DeleteCodeListRecord(Db(), QLatin1String(CodeList::Divisions), id, {}, [&] {
        other.Execute(QStringLiteral("INSERT INTO USERS (USERNAME, DIVISIONID) VALUES ('Mari', ?)"), {id});
        return true;
    });
    EXPECT_EQ(r.Outcome, TDeleteOutcome::InUse);
    EXPECT_EQ(r.Messages, QStringList{QStringLiteral("Department is in use. Can not delete")});
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS WHERE ID = ?"), {id}).toInt(),
              1);
    other.Close();
}

// One workstation takes the department's numbers while another saves the department again and again
// from a window it loaded before: the numbers run on without a repeat or a gap.
TEST_P(DivisionSaveTest, AStaleWindowSavedBesideDocumentsRepeatsNoNumber)
{
    constexpr int Times = 10;
    const TDivisionValues loaded = LoadDivision(Db(), id);
    // The first function connects a worker's own database, the second is what the workers run,
    // told apart by w. Worker 0 takes invoice numbers; another one saves and returns nullopt, so
    // it adds nothing to the numbers collected.
    const TNumbersTaken taken = TakeNumbersAtOnce(
        [&](TDatabase& db) { company->Connect(db); }, Times,
        [&](TDatabase& db, int w) -> std::optional<int> {
            if (w == 0)
                return TakeInvoiceNumber(db, id);
            TDivisionValues v = loaded;
            v.Name = QStringLiteral("Renamed %1")
                         .arg(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS")).toInt());
            SaveDivision(db, v, &loaded);
            return std::nullopt;
        });
    EXPECT_EQ(taken.Errors, 0);
    ASSERT_EQ(taken.Numbers.size(), size_t(Times));
    // Starting at 10, ten takings must give 10 to 19 in order, and the row then stands at 20. A
    // save that wrote the old 10 back would show here as a repeat.
    for (int i = 0; i < Times; ++i)
        EXPECT_EQ(taken.Numbers[size_t(i)], 10 + i);
    EXPECT_EQ(LoadDivision(Db(), id).InvoiceNr, QString::number(10 + Times));
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, DivisionSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
