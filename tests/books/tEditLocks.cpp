#include "app/uEditLocks.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uTimer.h"
#include "app/uCompanySchema.h"
#include "platform/db/uSchemaSql.h"
#include "tests/support/tPgServer.h"
#include "tests/support/uCompanyFixture.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <thread>
#include <time.h>

namespace {

TDateTime Seconds(int s)
{
    return s / 86400.0;
}

// The lock clock's instant for a UTC date-time.
QDateTime AsUtc(TDateTime t)
{
    int h, m, s, ms;
    DecodeTime(t, h, m, s, ms);
    return QDateTime(DateToQDate(t), QTime(h, m, s, ms), Qt::UTC);
}

// The process's local time zone for one test.
class TLocalZone {
public:
    explicit TLocalZone(const char* zone) : FHad(qEnvironmentVariableIsSet("TZ")), FOld(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TLocalZone()
    {
        if (FHad)
            qputenv("TZ", FOld);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool FHad;
    QByteArray FOld;
};

const TDateTime T0 = EncodeDate(2014, 5, 6) + EncodeTime(13, 45, 12, 0);

// The edit locks of one company, kept in a company file or in a database on the test server. The
// rule and its cases are the same on both; a second connection stands for a second workstation.
class EditLocksBase {
protected:
    void Start(bool server)
    {
        if (server) {
            REQUIRE_TEST_SERVER();
            // A company database holds the layer's functions and collation: made once in the
            // template, not in every test's session.
            login = TPgServer::Instance().NewCopyOf(TPgServer::Instance().LayerTemplate());
            serverDb = std::make_unique<TDatabase>();
            serverDb->OpenServer(login);
            CreateTableFromDef(*serverDb, *FindCompanyTable(QStringLiteral("INUSE")));
        } else {
            company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        }
        locks = std::make_unique<TEditLocks>(&Db());
        locks->Clock = [this] { return AsUtc(now); };
    }
    TDatabase& Db() { return serverDb ? *serverDb : company->Db(); }
    // Another workstation's connection to the same company.
    void OpenOther(TDatabase& db)
    {
        if (serverDb)
            db.OpenServer(login);
        else
            db.OpenCompanyFolder(company->Folder());
    }
    int Rows() { return Db().ExecuteScalar(QStringLiteral("select count(*) from INUSE")).toInt(); }
    QString Holder(const char* kind, int id)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select USER_ID from INUSE where TUNNUS = ? and ARVE_ID = ?"),
                           {QLatin1String(kind), id})
            .toString();
    }

    TServerLogin login;
    std::unique_ptr<TDatabase> serverDb;
    std::unique_ptr<TTempCompany> company;
    std::unique_ptr<TEditLocks> locks;
    TDateTime now = T0;
};

class EditLocksTest : public ::testing::TestWithParam<bool>, public EditLocksBase {
protected:
    void SetUp() override { Start(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Engines, EditLocksTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Server" : "File";
                         });

// What only the company file holds: times stored with their zone mark, and an earlier version's rows.
class EditLocksFileTest : public ::testing::Test, public EditLocksBase {
protected:
    void SetUp() override { Start(false); }
};

TEST_P(EditLocksTest, ALockIsTakenOverFortyFiveSecondsAfterItsLastRefresh)
{
    struct Case {
        int Age;
        const char* Taker;
        bool Taken;
    };
    // The same user counts like any other: a second window of that user is refused too.
    const Case cases[] = {{0, "mari", false}, {44, "jaan", false}, {44, "mari", false},
                          {45, "jaan", true}, {45, "mari", true},  {3600, "jaan", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Age);
        locks->ClearAll();
        now = T0;
        ASSERT_TRUE(locks->Take(QLatin1String(LockKind::Invoice), 5, QStringLiteral("mari")));
        now = T0 + Seconds(c.Age);
        QString holder;
        EXPECT_EQ(locks->Take(QLatin1String(LockKind::Invoice), 5, QLatin1String(c.Taker), &holder), c.Taken);
        EXPECT_EQ(Holder(LockKind::Invoice, 5), c.Taken ? QLatin1String(c.Taker) : QLatin1String("mari"));
        EXPECT_EQ(holder, c.Taken ? QString() : QStringLiteral("mari"));
        EXPECT_EQ(Rows(), 1);
    }
}

TEST_P(EditLocksTest, KeepAliveHoldsTheLockAndOnlyTheSameKindAndDocumentCollide)
{
    ASSERT_TRUE(locks->Take(QLatin1String(LockKind::Bank), 7, QStringLiteral("mari")));
    now = T0 + Seconds(40);
    locks->KeepAlive(QLatin1String(LockKind::Bank), 7, QStringLiteral("mari"));
    now = T0 + Seconds(80);
    EXPECT_FALSE(locks->Take(QLatin1String(LockKind::Bank), 7, QStringLiteral("jaan")));
    EXPECT_TRUE(locks->Take(QLatin1String(LockKind::Cash), 7, QStringLiteral("jaan")));
    EXPECT_TRUE(locks->Take(QLatin1String(LockKind::Bank), 8, QStringLiteral("jaan")));
    locks->Release(QLatin1String(LockKind::Bank), 7, QStringLiteral("jaan")); // not jaan's
    EXPECT_FALSE(locks->Take(QLatin1String(LockKind::Bank), 7, QStringLiteral("jaan")));
    locks->Release(QLatin1String(LockKind::Bank), 7, QStringLiteral("mari"));
    EXPECT_TRUE(locks->Take(QLatin1String(LockKind::Bank), 7, QStringLiteral("jaan")));
    EXPECT_EQ(Rows(), 3);
    locks->ClearAll();
    EXPECT_EQ(Rows(), 0);
}

TEST_P(EditLocksTest, DeletionIsRefusedWhileAnotherUserEdits)
{
    ASSERT_TRUE(locks->Take(QLatin1String(LockKind::Journal), 3, QStringLiteral("mari")));
    now = T0 + Seconds(10);
    QString holder;
    EXPECT_FALSE(locks->CheckBeforeDelete(QLatin1String(LockKind::Journal), 3, &holder));
    EXPECT_EQ(holder, QStringLiteral("mari"));
    EXPECT_EQ(Rows(), 1);
    now = T0 + Seconds(60);
    EXPECT_TRUE(locks->CheckBeforeDelete(QLatin1String(LockKind::Journal), 3));
    EXPECT_EQ(Rows(), 0);
    EXPECT_TRUE(locks->CheckBeforeDelete(QLatin1String(LockKind::Journal), 4));
}

TEST_P(EditLocksTest, TheDatabaseClockIsTheDefaultInUtc)
{
    TLocalZone zone("Europe/Tallinn");
    // A server session's zone far from both UTC and this computer's changes nothing.
    if (serverDb)
        Db().Execute(QStringLiteral("SET TIME ZONE 'Pacific/Kiritimati'"));
    const QDateTime clock = TEditLocks::DatabaseNow(&Db());
    EXPECT_EQ(clock.timeSpec(), Qt::UTC);
    EXPECT_LT(std::abs(clock.secsTo(QDateTime::currentDateTimeUtc())), 60);
    TEditLocks plain(&Db());
    EXPECT_LT(std::abs(AsUtc(plain.Now()).secsTo(clock)), 60);
}

// The 45 seconds are counted on UTC: the clocks going forward or back an hour in between change
// nothing. Times are Tallinn's (EET, EEST from the last Sunday of March, 03:00 -> 04:00, back on the
// last Sunday of October, 04:00 -> 03:00).
TEST_F(EditLocksFileTest, ADaylightSavingChangeNeitherFreesNorBlocksALock)
{
    TLocalZone zone("Europe/Tallinn");
    const QTimeZone tallinn("Europe/Tallinn");
    const auto local = [&](int month, int day, int h, int m, int s) {
        return QDateTime(QDate(2026, month, day), QTime(h, m, s), tallinn);
    };
    const auto utc = [](int month, int day, int h, int m, int s) {
        return QDateTime(QDate(2026, month, day), QTime(h, m, s), Qt::UTC);
    };
    struct Case {
        const char* What;
        QDateTime Locked, Tried;
        bool Taken;
    };
    const Case cases[] = {
        {"spring, 15 s later", local(3, 29, 2, 59, 50), local(3, 29, 4, 0, 5), false},
        {"spring, 50 s later", local(3, 29, 2, 59, 50), local(3, 29, 4, 0, 40), true},
        // 03:59:50 EEST, then 03:00:20 and 03:00:40 EET.
        {"autumn, 30 s later", utc(10, 25, 0, 59, 50), utc(10, 25, 1, 0, 20), false},
        {"autumn, 50 s later", utc(10, 25, 0, 59, 50), utc(10, 25, 1, 0, 40), true},
    };
    QDateTime clock;
    locks->Clock = [&clock] { return clock; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        locks->ClearAll();
        clock = c.Locked;
        ASSERT_TRUE(locks->Take(QLatin1String(LockKind::Invoice), 5, QStringLiteral("mari")));
        clock = c.Tried;
        EXPECT_EQ(locks->Take(QLatin1String(LockKind::Invoice), 5, QStringLiteral("jaan")), c.Taken);
    }
    // Stored as UTC, marked so.
    locks->ClearAll();
    clock = local(3, 29, 2, 59, 50);
    ASSERT_TRUE(locks->Take(QLatin1String(LockKind::Bank), 1, QStringLiteral("mari")));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select TIMEOUT from INUSE")).toString(),
              QStringLiteral("2026-03-29 00:59:50.000Z"));
}

// Rows of an earlier version hold local time without the mark: they age by the same 45 seconds.
TEST_F(EditLocksFileTest, ALockInLocalTimeFromAnEarlierVersionAgesNormally)
{
    TLocalZone zone("Europe/Tallinn");
    QDateTime clock;
    locks->Clock = [&clock] { return clock; };
    for (const auto& [seconds, taken] : {std::pair{10, false}, std::pair{50, true}}) {
        SCOPED_TRACE(seconds);
        locks->ClearAll();
        Db().Execute(QStringLiteral("insert into INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) values "
                                    "('BANK', 3, 'mari', '2026-07-01 15:00:00.000')"));
        clock = QDateTime(QDate(2026, 7, 1), QTime(12, 0, 0), Qt::UTC).addSecs(seconds); // 15:00 EEST
        QString holder;
        EXPECT_EQ(locks->Take(QLatin1String(LockKind::Bank), 3, QStringLiteral("jaan"), &holder), taken);
        EXPECT_EQ(holder, taken ? QString() : QStringLiteral("mari"));
    }
    TDateTime read = 0;
    EXPECT_FALSE(TEditLocks::ReadStoredTime(QStringLiteral("yesterday"), read));
}

// A write that fails while a lock is taken (the new row, or the removal of an abandoned one) leaves
// the locks as they were and is reported as the failure, not as another user's lock.
TEST_P(EditLocksTest, AFailedWriteLeavesTheLocksAsTheyWere)
{
    const QString invoice = QLatin1String(LockKind::Invoice);
    ASSERT_TRUE(locks->Take(invoice, 5, QStringLiteral("mari")));
    now = T0 + Seconds(60);
    // Document 5's lock is abandoned (removed, then the new row), document 6 is free (the new row).
    for (const auto& [document, failing] : {std::pair{5, 1}, std::pair{5, 2}, std::pair{6, 1}}) {
        SCOPED_TRACE(QStringLiteral("document %1, write %2").arg(document).arg(failing).toStdString());
        TDatabase::FailNthWriteForTests(failing);
        QString holder;
        EXPECT_THROW(locks->Take(invoice, document, QStringLiteral("jaan"), &holder), EEngineError);
        TDatabase::FailNthWriteForTests(0);
        EXPECT_TRUE(holder.isEmpty());
        EXPECT_EQ(Holder(LockKind::Invoice, 5), QStringLiteral("mari"));
        EXPECT_EQ(Rows(), 1);
    }
    // Seen from another workstation, the abandoned lock is still there to be taken over.
    TDatabase other;
    OpenOther(other);
    TEditLocks theirs(&other);
    theirs.Clock = [this] { return AsUtc(now); };
    EXPECT_TRUE(theirs.Take(invoice, 5, QStringLiteral("jaan")));
    EXPECT_EQ(Holder(LockKind::Invoice, 5), QStringLiteral("jaan"));
}

// Two programs opening the same free document at the same moment: exactly one gets it.
TEST_P(EditLocksTest, TwoConnectionsRacingForOneLockGiveOneWinner)
{
    constexpr int Documents = 25;
    std::atomic<int> wins[Documents] = {};
    std::atomic<int> errors = 0;
    std::latch ready(2);
    auto user = [&](const QString& name) {
        TDatabase db;
        OpenOther(db);
        TEditLocks mine(&db);
        mine.Clock = [] { return AsUtc(T0); };
        ready.arrive_and_wait();
        for (int id = 0; id < Documents; ++id) {
            try {
                if (mine.Take(QLatin1String(LockKind::Inventory), id, name))
                    ++wins[id];
            } catch (const Exception&) {
                ++errors;
            }
        }
        db.Close();
    };
    std::thread a(user, QStringLiteral("mari"));
    std::thread b(user, QStringLiteral("jaan"));
    a.join();
    b.join();
    EXPECT_EQ(errors, 0);
    for (int id = 0; id < Documents; ++id)
        EXPECT_EQ(wins[id], 1) << id;
    EXPECT_EQ(Rows(), Documents);
}

// A stand-in document editor: edit takes the lock, save and cancel end the edit.
class StandInEditor {
public:
    StandInEditor(TDatabase* db, const QString& user, TDateTime* now)
        : Lock(QLatin1String(LockKind::Invoice), db), User(user)
    {
        Lock.Locks.Clock = [now] { return AsUtc(*now); };
        Lock.ShowMessage = [this](const QString& text) { Messages << text; };
    }
    bool Edit(int id) { return Editing = Lock.Lock(id, User); }
    void Save() { End(); }
    void Cancel() { End(); }
    bool Delete(int id) { return Lock.CanDelete(id); }
    void End()
    {
        Editing = false;
        Lock.Release();
    }
    TDocumentLock Lock;
    QString User;
    bool Editing = false;
    QStringList Messages;
};

TEST_P(EditLocksTest, AnEditorHoldsItsLockUntilSaveCancelOrClose)
{
    StandInEditor first(&Db(), QStringLiteral("mari"), &now);
    StandInEditor second(&Db(), QStringLiteral("jaan"), &now);
    ASSERT_TRUE(first.Edit(9));
    EXPECT_TRUE(first.Lock.Deamon->Enabled());
    EXPECT_EQ(first.Lock.Deamon->Interval(), TEditLocks::RefreshInterval);

    // The keep-alive tick refreshes the row, so it does not age.
    now = T0 + Seconds(30);
    first.Lock.Deamon->Fire();
    now = T0 + Seconds(60);
    EXPECT_FALSE(second.Edit(9));
    EXPECT_EQ(second.Messages,
              QStringList{QStringLiteral("Another user (mari) is already editing selected document")});
    EXPECT_FALSE(second.Delete(9));
    EXPECT_EQ(
        second.Messages.last(),
        QStringLiteral("Another user (mari) is currently editing selected document. Deletion is impossible"));

    first.Save();
    EXPECT_FALSE(first.Lock.Deamon->Enabled());
    EXPECT_EQ(Rows(), 0);
    ASSERT_TRUE(second.Edit(9));
    second.Cancel();
    EXPECT_EQ(Rows(), 0);
    {
        StandInEditor closing(&Db(), QStringLiteral("mari"), &now);
        ASSERT_TRUE(closing.Edit(9));
        EXPECT_EQ(Rows(), 1);
    }
    EXPECT_EQ(Rows(), 0);

    TDocumentLock declaration(QLatin1String(LockKind::Declaration), &Db());
    EXPECT_EQ(declaration.Deamon->Interval(), TEditLocks::DeclarationRefreshInterval);
}

// An editor that stopped refreshing (its computer slept) and whose lock was taken over keeps its
// hands off the new holder's lock when it ends its edit, and cannot refresh it either.
TEST_P(EditLocksTest, TheFormerHolderEndingItsEditKeepsTheNewHoldersLock)
{
    StandInEditor first(&Db(), QStringLiteral("mari"), &now);
    StandInEditor second(&Db(), QStringLiteral("jaan"), &now);
    ASSERT_TRUE(first.Edit(9));
    now = T0 + Seconds(45);
    ASSERT_TRUE(second.Edit(9));
    first.Lock.Deamon->Fire();
    first.Cancel();
    EXPECT_EQ(Holder(LockKind::Invoice, 9), QStringLiteral("jaan"));
    now = T0 + Seconds(60);
    StandInEditor third(&Db(), QStringLiteral("mari"), &now);
    EXPECT_FALSE(third.Edit(9));
    second.Save();
    EXPECT_EQ(Rows(), 0);
}

} // namespace
