// Repair of a damaged company database: only a database that then passes the integrity check is
// reported repaired, the original file is never lost, and a company another program has open is
// not touched.

#include "app/uRepair.h"
#include "tests/support/tDataFixture.h"
#include "tests/support/tFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// With over 120 characters in each row, 600 rows come to more than 72,000 characters in the table
// and as many again in the index, more than one page even at SQLite's largest page size of 65,536
// bytes.
constexpr int NoteRows = 600;

// A file that can't be opened gives an empty array, while a SHA-256 is 32 bytes long, so a lost
// file can't match a digest taken from a readable one.
QByteArray Digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Passed to RepairReport as its text function. It hands the text back unchanged, so the tests can
// compare the report with literal wording.
QString Same(const QString& text)
{
    return text;
}

} // namespace

class RepairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is fixed before the company is created, so whatever is dated from here on gets
        // the same moment in each run.
        SetClockForTests(EncodeDate(2014, 5, 6) + EncodeTime(13, 45, 12, 0));
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        folder = company->Folder();
        file = QDir(folder).filePath(QLatin1String(CompanyDatabaseFileName));
        // A table over many pages with an index of its own, so that a page of either can be hit.
        TDatabase& db = company->Db();
        db.Execute(QStringLiteral("CREATE TABLE NOTES (ID INTEGER PRIMARY KEY, TEXT VARCHAR(200))"));
        db.Execute(QStringLiteral("CREATE INDEX NOTES_TEXT ON NOTES (TEXT COLLATE NOCASE)"));
        // One transaction spans all the inserts; without it SQLite would commit each of the 600
        // rows separately.
        TTransaction transaction(db);
        // The table is empty, so row i gets ID i + 1, and its filler letter runs from a to z and
        // starts over: i = 7 gives ID 8 and the letter h, which the index test looks up.
        for (int i = 0; i < NoteRows; ++i)
            db.Execute(QStringLiteral("INSERT INTO NOTES (TEXT) VALUES (?)"),
                       {QStringLiteral("note %1 ").arg(i) + QString(120, QChar(u'a' + i % 26))});
        transaction.Commit();
        accounts = db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")).toInt();
    }
    void TearDown() override
    {
        // The company goes first, while the clock is still fixed; only then does real time come
        // back.
        company.reset();
        ResetClockForTests();
    }

    // Closes the company and overwrites the first page of the table or index.
    void Damage(const QString& object)
    {
        OverwriteFirstPage(company->Db(), object);
        // Taken after the overwrite, so it describes the damaged bytes that a repair has to
        // preserve. The ASSERT below returns from the function on failure, which is why this
        // helper has to be void.
        damaged = Digest(file);
        ASSERT_EQ(CheckCompanyFile(folder), TCompanyFileState::Damaged);
    }

    // The folder's files but the lock file that every open makes.
    QStringList FolderEntries() const
    {
        QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        entries.removeAll(QLatin1String(ExclusiveLockFileName));
        return entries;
    }

    std::unique_ptr<TTempCompany> company;
    QString folder;
    QString file;
    // Digest of the company file just after the damage. A failed or refused repair must leave
    // these bytes in place; a successful one must have them in KeptOriginal.
    QByteArray damaged;
    int accounts = 0;
};

TEST_F(RepairTest, ADamagedTablePageIsNotReportedRepairedAndTheOriginalStays)
{
    // The rows of a table are stored nowhere else, so a lost table page can't be rebuilt the way
    // an index can.
    Damage(QStringLiteral("NOTES"));
    const TRepairResult result = RepairCompanyDatabase(folder);

    EXPECT_FALSE(result.Repaired);
    EXPECT_FALSE(result.InUse);
    EXPECT_EQ(Digest(file), damaged);
    EXPECT_EQ(CheckCompanyFile(folder), TCompanyFileState::Damaged);
    const QString report = RepairReport(result, folder, Same);
    EXPECT_FALSE(report.contains(QLatin1String("Repairing completed")));
    EXPECT_TRUE(report.startsWith(QLatin1String("Your database is permanently damaged.")));
    EXPECT_TRUE(report.contains(QDir::toNativeSeparators(QDir(folder).absolutePath())));

    // What could still be read is kept apart, and nothing else is left behind.
    ASSERT_FALSE(result.Salvaged.isEmpty());
    TDatabase salvaged;
    salvaged.Open(result.Salvaged, false);
    EXPECT_EQ(salvaged.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")).toInt(), accounts);
    // ACCOUNTS lies on other pages and must come out in full, but the rows behind the overwritten
    // page of NOTES are gone. The count only has to be below 600, since how many survive depends
    // on the page hit.
    EXPECT_LT(salvaged.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM NOTES")).toInt(), NoteRows);
    salvaged.Close();
    // The mask covers write access for the group and all access for others: 0640 passes, while
    // 0644 leaves 0004 and fails.
    EXPECT_EQ(FileMode(result.Salvaged) & 0027, 0) << "the salvaged rows are the company's too";
    for (const QString& name : FolderEntries())
        EXPECT_FALSE(name.startsWith(QLatin1String("repair-"))) << name.toStdString();
}

TEST_F(RepairTest, ADamagedIndexIsRebuiltAndTheOriginalKeptAside)
{
    // An index holds nothing that the table doesn't, so this damage can be undone completely and
    // all 600 notes are expected back.
    Damage(QStringLiteral("NOTES_TEXT"));
    const TRepairResult result = RepairCompanyDatabase(folder);

    // Fatal, because the rest of the test opens the repaired file; the repair's log is printed to
    // show where it stopped.
    ASSERT_TRUE(result.Repaired) << result.Log.join(u'\n').toStdString();
    EXPECT_FALSE(result.WasSound);
    EXPECT_EQ(CheckCompanyFile(folder), TCompanyFileState::Sound);
    EXPECT_EQ(RepairReport(result, folder, Same),
              QStringLiteral("Repairing completed. Please try to log in"));
    EXPECT_EQ(Digest(result.KeptOriginal), damaged);
    EXPECT_EQ(FileMode(file) & 0027, 0) << "the rebuilt file is closed to other users";

    TDatabase db;
    db.OpenCompanyFolder(folder, false);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM NOTES")).toInt(), NoteRows);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS")).toInt(), accounts);
    // The index works again: a lookup through it finds its row.
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT ID FROM NOTES WHERE TEXT = ?"),
                               {QStringLiteral("note 7 ") + QString(120, QChar(u'h'))})
                  .toInt(),
              8);
    // A new row continues the numbering.
    db.Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE) VALUES ('X1')"));
    // An id that had started over from 1 would not exceed the number of accounts already there.
    EXPECT_GT(db.LastInsertId(), accounts);
}

TEST_F(RepairTest, ASoundDatabaseIsLeftAsItIs)
{
    // Moves everything in the write-ahead log into the database file and cuts the log to zero
    // length. Otherwise a later checkpoint could change the file's bytes after the digest was
    // taken, and the comparison would fail without any repair.
    company->Db().ExecuteRows(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    company->Db().Close();
    const QByteArray before = Digest(file);
    const QStringList entries = FolderEntries();
    const TRepairResult result = RepairCompanyDatabase(folder);
    // A sound database counts as repaired too; WasSound is what tells it from one that was
    // rebuilt.
    EXPECT_TRUE(result.Repaired);
    EXPECT_TRUE(result.WasSound);
    EXPECT_EQ(Digest(file), before);
    EXPECT_EQ(FolderEntries(), entries);
}

TEST_F(RepairTest, ACompanyAnotherProgramHasOpenIsNotTouched)
{
    // The damage comes first, since it closes the company and changes the file. It is the kind
    // that can be repaired, so a refusal can only come from the other program.
    Damage(QStringLiteral("NOTES_TEXT"));
    TOtherProgram other(folder);
    // Waits for proof that the other program really has the company open; without it the repair
    // could run too early and succeed.
    ASSERT_EQ(other.Output(), QStringLiteral("open"));
    const TRepairResult result = RepairCompanyDatabase(folder);
    EXPECT_TRUE(result.InUse);
    EXPECT_FALSE(result.Repaired);
    EXPECT_EQ(Digest(file), damaged);
    EXPECT_TRUE(RepairReport(result, folder, Same).contains(QLatin1String("another user is using it")));
}

TEST(CompanyFile, States)
{
    const struct {
        const char* Name;
        const char* Content; // nullptr: no file
        TCompanyFileState State;
    } cases[] = {
        {"no file", nullptr, TCompanyFileState::Missing},
        {"zero bytes", "", TCompanyFileState::Empty},
        {"text", "not a database at all", TCompanyFileState::NotADatabase},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QLatin1String(CompanyDatabaseFileName));
        // A null pointer and an empty string are different cases: the first creates no file, the
        // second a file of zero bytes. The block also ends the life of f, which closes it and
        // flushes the text before the check reads it.
        if (c.Content) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.Content);
        }
        EXPECT_EQ(CheckCompanyFile(dir.path()), c.State);
        // The repair has nothing to work on and says so; it creates nothing.
        const TRepairResult result = RepairCompanyDatabase(dir.path());
        EXPECT_FALSE(result.Repaired);
        EXPECT_EQ(QFileInfo::exists(path), c.Content != nullptr);
        // The lock file is not left out here as it is in FolderEntries, so even that would be
        // counted as something created.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
                  c.Content ? 1 : 0);
    }
    TTempCompany company(QStringLiteral("EE"));
    EXPECT_EQ(CheckCompanyFile(company.Folder()), TCompanyFileState::Sound);
}
