#include "ledger/uBatchCodes.h"
#include "ledger/uCodeEdit.h"
#include "ledger/uComments.h"
#include "ledger/uDeleteRecords.h"
#include "ledger/uProjectsRegister.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/uCompanyFixture.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <thread>

namespace {

class CodeRegistersTest : public ::testing::Test {
protected:
    void SetUp() override { company = std::make_unique<TTempCompany>(QStringLiteral("EE")); }
    TDatabase& Db() { return company->Db(); }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int Count(const QString& sql, const QVariantList& values = {})
    {
        return Db().ExecuteScalar(sql, values).toInt();
    }
    QStringList Snapshot(const char* table)
    {
        QStringList out;
        for (const QVariantList& row :
             Db().ExecuteRows(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)))) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << v.toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // The refusal a save raises, empty when it saved.
    static QString Refusal(const std::function<void()>& save)
    {
        try {
            save();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return {};
    }
    std::unique_ptr<TTempCompany> company;
};

const TDateTime May31 = EncodeDate(2014, 5, 31);

TEST_F(CodeRegistersTest, CommentChecks)
{
    const int taken = Insert(QStringLiteral("INSERT INTO COMMENTS (CODE, COMMENT) VALUES ('A B', 'Thanks')"));
    struct Case {
        const char* Name;
        TCommentValues Values;
        const char* Refusal;
    };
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
    EXPECT_EQ(Refusal([&] {
                  SaveComment(Db(), {0, QStringLiteral("X Y"), QString()});
              }),
              QLatin1String(CommentCodeTakenText));
    Db().Execute(QStringLiteral("DELETE FROM COMMENTS WHERE ID = ?"), {id});
    EXPECT_EQ(Refusal([&] {
                  SaveComment(Db(), {id, QStringLiteral("X Y"), QString()});
              }),
              QLatin1String(CommentDeletedText));
}

TEST_F(CodeRegistersTest, ProjectAndCostCentreChecks)
{
    for (const TDimensionKind kind : {TDimensionKind::Project, TDimensionKind::CostCentre}) {
        const TDimensionSetup& setup = DimensionSetup(kind);
        SCOPED_TRACE(setup.Table);
        const QString table = QLatin1String(setup.Table);
        const QString allocations = QLatin1String(setup.Allocations);
        const int own =
            Insert(QStringLiteral("INSERT INTO %1 (CODE, NAME) VALUES ('P1', 'Bridge')").arg(table));
        const int archivedOnly =
            Insert(QStringLiteral("INSERT INTO %1 (CODE, NAME) VALUES ('P2', 'Old')").arg(table));
        Db().Execute(
            QStringLiteral("INSERT INTO %1 (GROUPID, DOCDATE) VALUES (?, '2014-05-31')").arg(allocations),
            {own});
        // Unassigned split rows (GROUPID 0) belong to no new row.
        Db().Execute(
            QStringLiteral("INSERT INTO %1 (GROUPID, DOCDATE) VALUES (0, '2014-12-31')").arg(allocations));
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
        EXPECT_EQ(LoadDimension(Db(), kind, own).Ended, May31);
        SaveDimension(Db(), kind, {own, QStringLiteral("P1"), QStringLiteral("Bridge"), EmptyDate});
        EXPECT_TRUE(Db().ExecuteScalar(QStringLiteral("SELECT ENDED FROM %1 WHERE ID = ?").arg(table), {own})
                        .isNull());
        Db().Execute(QStringLiteral("UPDATE %1 SET ENDED = ? WHERE ID = ?").arg(table),
                     {DateToIsoText(EmptyDate), own});
        EXPECT_EQ(LoadDimension(Db(), kind, own).Ended, EmptyDate);
        EXPECT_EQ(Refusal([&] {
                      SaveDimension(Db(), kind, {own, QStringLiteral("P1"), QStringLiteral("B"), May31 - 1});
                  }),
                  QLatin1String(setup.FutureText));

        // Deleting: any allocation, archived too, keeps the row.
        const QString list = QLatin1String(setup.ListName);
        for (const int id : {own, archivedOnly}) {
            const TDeleteResult r = DeleteCodeListRecord(Db(), list, id, {}, [] { return true; });
            EXPECT_EQ(r.Outcome, TDeleteOutcome::InUse);
            EXPECT_EQ(r.Messages.size(), 1);
        }
        const int free =
            Insert(QStringLiteral("INSERT INTO %1 (CODE, NAME) VALUES ('P9', 'Free')").arg(table));
        EXPECT_EQ(DeleteCodeListRecord(Db(), list, free, {}, [] { return true; }).Outcome,
                  TDeleteOutcome::Deleted);
    }
}

// A comment is kept while any invoice or bill, current or archived, names it first or second.
TEST_F(CodeRegistersTest, ACommentInUseIsNeverDeleted)
{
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
        Db().Execute(QStringLiteral("DELETE FROM COMMENTS"));
        for (const char* table : {"INVOICES", "INVOICES_ARCHIVE", "BILLS", "BILLS_ARCHIVE"})
            Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
}

TEST_F(CodeRegistersTest, TransactionCodesKeepTheProgramsOwn)
{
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
    Db().Execute(QStringLiteral("DELETE FROM BATCHCODES WHERE ID = ?"), {user});
    EXPECT_EQ(Refusal([&] { SaveBatchCode(Db(), user, QStringLiteral("MY"), QStringLiteral("Gone")); }),
              QLatin1String(BatchCodeDeletedText));

    // Deleting: the program's own code even unused, and a code only archived batches carry, stay.
    const int archived =
        Insert(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('AR', 'Archived')"));
    Db().Execute(QStringLiteral("INSERT INTO BATCHES_ARCHIVE (ARCHIVEID, ID, BATCHCODEID) VALUES (1, 1, ?)"),
                 {archived});
    for (const int id : {own, archived})
        EXPECT_EQ(DeleteCodeListRecord(Db(), QLatin1String(CodeList::BatchCodes), id, {}, [] { return true; })
                      .Messages,
                  QStringList{QStringLiteral("Transaction Code is in use. Can not delete")});
}

// Each register's save: the n-th write failing leaves the table as it was; two workstations saving
// one code at once give one row and one refusal.
struct TCodeRegisterSave {
    const char* Table;
    std::function<int(TDatabase&)> Save;
};

std::vector<TCodeRegisterSave> CodeRegisterSaves()
{
    return {{"COMMENTS",
             [](TDatabase& db) {
                 return SaveComment(db, {0, QStringLiteral("SAME"), QStringLiteral("t")});
             }},
            {"PROJECTS",
             [](TDatabase& db) {
                 return SaveDimension(db, TDimensionKind::Project,
                                      {0, QStringLiteral("SAME"), QStringLiteral("n"), May31});
             }},
            {"EXPENSES",
             [](TDatabase& db) {
                 return SaveDimension(db, TDimensionKind::CostCentre,
                                      {0, QStringLiteral("SAME"), QStringLiteral("n"), EmptyDate});
             }},
            {"BATCHCODES", [](TDatabase& db) {
                 return SaveBatchCode(db, 0, QStringLiteral("SAME"), QStringLiteral("n"));
             }}};
}

TEST_F(CodeRegistersTest, ASaveIsOneUnit)
{
    for (const TCodeRegisterSave& s : CodeRegisterSaves()) {
        SCOPED_TRACE(s.Table);
        const QStringList before = Snapshot(s.Table);
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            TDatabase::FailNthWriteForTests(n);
            try {
                s.Save(Db());
            } catch (const EEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Snapshot(s.Table), before);
                continue;
            }
            TDatabase::FailNthWriteForTests(0);
            EXPECT_GE(n, 2);
            break;
        }
        EXPECT_EQ(Snapshot(s.Table).size(), before.size() + 1);
    }
}

TEST_F(CodeRegistersTest, TwoWorkstationsSavingOneCodeGiveOneRow)
{
    const QString folder = company->Folder();
    for (const TCodeRegisterSave& s : CodeRegisterSaves()) {
        SCOPED_TRACE(s.Table);
        std::latch ready(2);
        std::atomic<int> refused = 0, saved = 0;
        auto workstation = [&] {
            TDatabase db;
            db.OpenCompanyFolder(folder);
            ready.arrive_and_wait();
            try {
                s.Save(db);
                ++saved;
            } catch (const EDatabaseError& e) {
                if (e.Message().contains(QLatin1String("same code")))
                    ++refused;
            }
            db.Close();
        };
        std::thread a(workstation), b(workstation);
        a.join();
        b.join();
        EXPECT_EQ(saved, 1);
        EXPECT_EQ(refused, 1);
        EXPECT_EQ(
            Count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CODE = 'SAME'").arg(QLatin1String(s.Table))),
            1);
    }
}

} // namespace
