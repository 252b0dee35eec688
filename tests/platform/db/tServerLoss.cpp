// A connection to the database server that drops: a commit whose answer is lost has an unknown
// outcome, never a failure; a transaction cut midway fails and loses its statements; the next action
// outside a transaction makes the connection again. The drop is made by a relay between the
// connection and the test server that cuts it at a chosen moment.
#include "platform/db/uMemTable.h"
#include "platform/db/uPgCatalog.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "tests/platform/db/tTcpProxy.h"
#include "tests/support/tPgServer.h"

#include <gtest/gtest.h>

namespace {

// The COMMIT as the layer sends it: a simple query message.
const QByteArray CommitMessage("Q\0\0\0\x0b"
                               "COMMIT\0",
                               12);

class ServerLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TEST_SERVER();
        direct = TPgServer::Instance().NewDatabase();
        proxy = std::make_unique<TTcpProxy>(direct.Port);
        ASSERT_GT(proxy->Port(), 0);
        TServerLogin relayed = direct;
        relayed.Port = proxy->Port();
        db.OpenServer(relayed);
        db.Execute(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20))"));
    }

    // A second workstation's view, not through the relay.
    int Rows(const QString& where = QStringLiteral("1 = 1"))
    {
        TDatabase other;
        other.OpenServer(direct);
        return other.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE ") + where).toInt();
    }

    void Insert(int id) { db.Execute(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (?, 'x')"), {id}); }

    qint64 Session() { return db.ExecuteScalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong(); }

    TServerLogin direct;
    std::unique_ptr<TTcpProxy> proxy;
    TDatabase db;
};

// Caught as any database error, it is the unknown-outcome one and says to look before entering again.
template <typename Action> void ExpectUnknownOutcome(Action action)
{
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(dynamic_cast<const ECommitOutcomeUnknown*>(&e), nullptr)
            << e.ClassName() << ": " << e.what();
        EXPECT_EQ(e.Message(), QLatin1String(CommitOutcomeUnknownText));
        EXPECT_TRUE(e.Message().contains(QLatin1String("look in the journal before entering it again")));
        EXPECT_FALSE(e.Message().contains(QLatin1String("not saved")));
    }
}

template <typename Action> void ExpectLostUnit(Action action)
{
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (const EConnectionLost& e) {
        EXPECT_EQ(e.Message(), QLatin1String(ConnectionLostText));
    } catch (const Exception& e) {
        ADD_FAILURE() << e.ClassName() << ": " << e.what();
    }
}

TEST_F(ServerLossTest, ACommitWhoseAnswerIsLostHasAnUnknownOutcome)
{
    // The COMMIT reached the server (and was most likely carried out), or never did: the program
    // cannot tell these apart, so both are told the same.
    for (const bool reachedServer : {true, false}) {
        SCOPED_TRACE(reachedServer ? "the commit reached the server" : "the commit was lost on the way");
        const int id = reachedServer ? 1 : 2;
        proxy->CutAt(CommitMessage, reachedServer);
        TTransaction tr(db);
        db.ClaimWrites(QStringLiteral("T"));
        Insert(id);
        ExpectUnknownOutcome([&] { tr.Commit(); });
        EXPECT_FALSE(db.InTransaction());
        const int stored = Rows(QStringLiteral("ID = %1").arg(id));
        if (!reachedServer)
            EXPECT_EQ(stored, 0);
        else
            EXPECT_LE(stored, 1); // kept or not: the message holds either way
        // The next action works on a new connection and sees what the server has.
        EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE ID = ?"), {id}).toInt(),
                  stored);
    }
    EXPECT_EQ(proxy->Cuts(), 2);
}

TEST_F(ServerLossTest, AWriteOutsideATransactionWhoseAnswerIsLostHasAnUnknownOutcome)
{
    proxy->CutAt(QByteArrayLiteral("INSERT INTO T"), true);
    ExpectUnknownOutcome([&] { Insert(1); });
    EXPECT_LE(Rows(), 1);
    Insert(2); // connects again
    EXPECT_EQ(Rows(QStringLiteral("ID = 2")), 1);
}

TEST_F(ServerLossTest, AfterACutTheNextActionConnectsAgainWithItsSessionSetUp)
{
    const qint64 before = Session();
    // A read, a write outside a transaction and a transaction start: each finds the connection the
    // server (here the relay) ended while it sat idle and makes it again before sending anything,
    // so the write is done exactly once and not reported as unknown.
    const std::vector<std::pair<const char*, std::function<void()>>> actions = {
        {"read", [&] { EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT ROUND(2.5)")).toDouble(), 3.0); }},
        {"write", [&] { Insert(10); }},
        {"transaction",
         [&] {
             TTransaction tr(db);
             db.ClaimWrites(QStringLiteral("T"));
             Insert(11);
             tr.Commit();
         }},
    };
    for (const auto& [what, action] : actions) {
        SCOPED_TRACE(what);
        proxy->CutAll();
        action();
    }
    EXPECT_NE(Session(), before);
    EXPECT_EQ(Rows(), 2);
    // A dataset opened before a cut is the first to read after it: it connects again too.
    TTable table(&db, QStringLiteral("T"));
    table.Open();
    const qint64 beforeDataSet = Session();
    proxy->CutAll();
    table.Refresh();
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_TRUE(table.Locate(QStringLiteral("ID"), 11));
    EXPECT_NE(Session(), beforeDataSet);
    // The layer's session functions and the case-blind collation are there on the new connection.
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM T WHERE UPPER(NAME) = 'X' AND NAME = "
                                              "'X' COLLATE NOCASE"))
                  .toInt(),
              2);
}

TEST_F(ServerLossTest, AReadWhoseAnswerIsLostOutsideATransactionRunsOnceMoreOnANewConnection)
{
    Insert(1);
    proxy->CutAt(QByteArrayLiteral("SELECT NAME FROM T"), true);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT NAME FROM T WHERE ID = ?"), {1}).toString(),
              QStringLiteral("x"));
    // A dataset reads the same way.
    proxy->CutAt(QByteArrayLiteral("FROM T"), true);
    TQuery query(&db);
    query.SetSQL(QStringLiteral("SELECT ID FROM T"));
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(proxy->Cuts(), 2);
}

TEST_F(ServerLossTest, ATransactionCutMidwayFailsWholeAndTheNextOneWorks)
{
    // Cut between two statements, or while one runs: after it reached the server, or lost on the
    // way. A statement run before goes as its prepared name and values, without its text; inside a
    // unit each goes with its savepoint, but the first, which goes with the unit's BEGIN: a cut
    // before it or with it loses the unit as any later cut does.
    const QByteArray statement("SAVEPOINT zolbek_statement"), first("BEGIN");
    struct TCut {
        const char* When;
        bool AfterAStatement;
        std::function<void()> Cut;
    };
    const std::vector<TCut> cuts = {
        {"between statements", true, [&] { proxy->CutAll(); }},
        {"during a statement", true, [&] { proxy->CutAt(statement, true); }},
        {"with the statement lost on the way", true, [&] { proxy->CutAt(statement, false); }},
        {"before the first statement", false, [&] { proxy->CutAll(); }},
        {"during the first statement", false, [&] { proxy->CutAt(first, true); }},
        {"with the first statement lost on the way", false, [&] { proxy->CutAt(first, false); }},
    };
    for (const TCut& cut : cuts) {
        SCOPED_TRACE(cut.When);
        db.Execute(QStringLiteral("DELETE FROM T"));
        {
            TTransaction tr(db);
            if (cut.AfterAStatement)
                Insert(1);
            cut.Cut();
            ExpectLostUnit([&] { Insert(2); });
            // The unit stays lost: its reads and writes are not run on a new connection, and its
            // commit keeps nothing.
            ExpectLostUnit([&] { db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM T")); });
            ExpectLostUnit([&] { tr.Commit(); });
        }
        EXPECT_FALSE(db.InTransaction());
        EXPECT_EQ(Rows(), 0);

        TTransaction next(db);
        Insert(3);
        next.Commit();
        EXPECT_EQ(Rows(), 1);
    }
}

TEST_F(ServerLossTest, WhileTheServerStaysAwayEachActionFailsClearlyUntilItIsBack)
{
    proxy->Refuse(true);
    proxy->CutAll();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            db.ExecuteScalar(QStringLiteral("SELECT 1"));
            ADD_FAILURE() << "the read went through";
        } catch (const EConnectionLost& e) {
            EXPECT_TRUE(
                e.Message().startsWith(QStringLiteral("The connection to the database server "
                                                      "127.0.0.1:%1/%2 was lost and cannot be made again now")
                                           .arg(proxy->Port())
                                           .arg(direct.Database)))
                << e.what();
        }
        EXPECT_THROW(db.StartTransaction(), EConnectionLost);
        EXPECT_FALSE(db.InTransaction());
    }
    proxy->Refuse(false);
    TTransaction tr(db);
    Insert(1);
    tr.Commit();
    EXPECT_EQ(Rows(), 1);
}

TEST_F(ServerLossTest, TheMemoryTablesOfALostSessionAreGoneAndSaySo)
{
    TMemTable marks(QStringLiteral("LOSS_MARKS"));
    marks.SetDatabase(&db);
    marks.AddFieldDef(QStringLiteral("CODE"), ftString, 10);
    marks.CreateTable();
    db.Execute(QStringLiteral("INSERT INTO memory.LOSS_MARKS (CODE) VALUES ('a')"));
    proxy->CutAll();
    try {
        db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.LOSS_MARKS"));
        ADD_FAILURE() << "the lost memory table was read";
    } catch (const EDatabaseError& e) {
        QString table;
        EXPECT_TRUE(IsTableNotFound(e, &table)) << e.what();
        EXPECT_EQ(table.toUpper(), QStringLiteral("LOSS_MARKS")); // the server folds unquoted names
        EXPECT_TRUE(e.Message().contains(QLatin1String("connection to the database server that was lost")))
            << e.what();
    }
    // Made again, it is an ordinary (empty) memory table.
    marks.CreateTable();
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.LOSS_MARKS")).toInt(), 0);
}

// A memory table the lost session had made is not taken to be there on the new one.
TEST_F(ServerLossTest, AMemoryTableKnownBeforeTheLossIsMadeAgainAfterIt)
{
    TMemTable marks(QStringLiteral("LOSS_KNOWN"));
    marks.SetDatabase(&db);
    marks.AddFieldDef(QStringLiteral("CODE"), ftString, 10);
    marks.CreateTable();
    EXPECT_TRUE(db.TableExists(QStringLiteral("memory.LOSS_KNOWN")));
    proxy->CutAll();
    EXPECT_EQ(Rows(), 0); // a read makes the connection again
    EXPECT_FALSE(db.TableExists(QStringLiteral("memory.LOSS_KNOWN")));
    EXPECT_TRUE(db.GetColumns(QStringLiteral("memory.LOSS_KNOWN")).empty());
    marks.CreateTable();
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.LOSS_KNOWN")).toInt(), 0);
}

TEST_F(ServerLossTest, TheReconnectHookRunsOnTheNewConnectionAndCanRefuseIt)
{
    int runs = 0;
    bool refuse = true;
    qint64 hookSession = 0;
    db.SetAfterReconnect([&] {
        ++runs;
        hookSession = Session();
        if (refuse)
            throw EDatabaseFailure(QStringLiteral("refused"));
    });
    proxy->CutAll();
    try {
        Insert(1);
        ADD_FAILURE() << "the write went through";
    } catch (const EDatabaseFailure& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("refused"));
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Rows(), 0);
    refuse = false;
    Insert(2); // tried again
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(hookSession, Session());
    EXPECT_EQ(Rows(), 1);
}

// A connection keeps the statements it translated; a new session that finds the layer's functions
// elsewhere (an older company's, made by its upgrade since) must not run them as they were.
TEST_F(ServerLossTest, AfterTheDatabaseGotTheLayersFunctionsANewSessionUsesThem)
{
    ASSERT_FALSE(HasServerFunctions(db)); // the session made its own
    const QString sql = QStringLiteral("SELECT ROUND(2.5) || UPPER('õ')");
    EXPECT_EQ(db.ExecuteScalar(sql).toString(), QStringLiteral("3Õ"));
    {
        TTransaction tr(db);
        ASSERT_TRUE(CreateServerFunctions(db));
        tr.Commit();
    }
    EXPECT_EQ(db.ExecuteScalar(sql).toString(), QStringLiteral("3Õ"));
    proxy->CutAll();
    EXPECT_EQ(db.ExecuteScalar(sql).toString(), QStringLiteral("3Õ"));
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_proc WHERE pronamespace = "
                                              "pg_my_temp_schema()"))
                  .toInt(),
              0);
}

} // namespace
