// The journal editor's payroll import, through its handlers: the payroll scheme in the program
// folder, the export file in a temporary folder and the file dialog answered from the queue.

#include "ledger/fImport.h"
#include "ledger/fJournalEntryOpen.h"
#include "platform/rtl/uPaths.h"
#include "tests/app/ledger/tJournalEntryFixture.h"
#include "tests/support/tFiles.h"

#include <QAction>
#include <QApplication>

namespace {

const TDateTime JournalImportDay = EncodeDate(2014, 5, 6);
const QByteArray JournalImportRows = "Account\tDebit\tCredit\n1010\t250,00\t\n3010\t\t250,00\n";

class JournalEntryImportTest : public JournalEntryTest {
protected:
    void SetUp() override
    {
        JournalEntryTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetProgramFolderForTests(program.path());
        WriteBytes(program.filePath(QStringLiteral("Tolvar.sch")), "1\n4\n5\n");
    }
    void TearDown() override
    {
        SetProgramFolderForTests({});
        JournalEntryTest::TearDown();
    }
    QString PayrollFile(const QString& name, const QByteArray& rows = JournalImportRows)
    {
        const QString path = files.filePath(name);
        WriteBytes(path, rows);
        return path;
    }
    // "Import" under New with the file chosen in the dialog (an empty path cancels it).
    void ImportFromNew(const QString& path)
    {
        TModalHub::QueueAnswer(path.isEmpty() ? TModalAnswer::Cancel() : TModalAnswer::WithText(path));
        window->btnImportMainClick();
    }
    TDateTime StoredDate(int batchId)
    {
        TDateTime date = 0;
        EXPECT_TRUE(TryIsoTextToDateTime(
            Db().ExecuteScalar(QStringLiteral("SELECT DATE FROM BATCHES WHERE ID = ?"), {batchId}).toString(),
            date));
        return DateOf(date);
    }
    int LastBatch() { return Count(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM BATCHES")); }
    // The id the next batch gets.
    int NextBatch()
    {
        if (Db().IsServer())
            return Count(QStringLiteral("SELECT COALESCE((SELECT last_value FROM pg_sequences WHERE "
                                        "schemaname || '.' || sequencename = "
                                        "pg_get_serial_sequence('batches', 'id')), 0) + 1"));
        return Count(QStringLiteral("SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE name = "
                                    "'BATCHES'), 0) + 1"));
    }

    QTemporaryDir program, files;
};

// " 201403 " stands at position length - 21 (from 1) of a name of 36 characters.
const char* const JournalImportMarchName = "Tolvar_payroll 201403 postings_1.txt";

TEST_P(JournalEntryImportTest, ThePayrollTransactionIsSavedAgainWithTheDateOfItsFile)
{
    Open();
    TfrmJournalEntryOpen list;
    list.Show();
    ASSERT_TRUE(window->miImportMain->isVisible());
    ImportFromNew(PayrollFile(QLatin1String(JournalImportMarchName)));
    ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->Editing());
    ASSERT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES")), 1);
    const int id = LastBatch();
    EXPECT_EQ(window->edtID->text().toInt(), id);
    // The open journal list read the import's transaction and stands on it.
    EXPECT_EQ(list.tblBatches->RecordCount(), 1);
    EXPECT_EQ(list.tblBatches->FieldByName(QStringLiteral("ID"))->AsInteger(), id);
    // The editor's save moved it to the file's month end, numbered it in its year and converted
    // its lines into the base currency.
    EXPECT_EQ(StoredDate(id), EncodeDate(2014, 3, 31));
    const QVariantList batch = Batch(id);
    EXPECT_EQ(batch[0].toInt(), 1);
    EXPECT_EQ(batch[1].toInt(), eur);
    EXPECT_EQ(batch[4].toString(), QStringLiteral("P"));
    const auto lines = Lines(id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][7].toInt(), bank);
    EXPECT_DOUBLE_EQ(lines[0][5].toDouble(), 250);
    EXPECT_DOUBLE_EQ(lines[1][6].toDouble(), 250);
    EXPECT_EQ(lines[0][1], lines[0][0]);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM INUSE")), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(JournalEntryImportTest, TheDateComesFromTheFileElseFromItsName)
{
    struct Case {
        const char* Name;
        QByteArray Rows;
        TDateTime Date;
    };
    const Case cases[] = {
        // 29 characters: too short to hold a date, so the import's own date stays.
        {"Tolvar_ 201403 postings_1.txt", JournalImportRows, JournalImportDay},
        {"Tolvar_payroll 201413 postings_1.txt", JournalImportRows, JournalImportDay},
        {"Tolvar_payroll_201403_postings_1.txt", JournalImportRows, JournalImportDay},
        // A date line wins over the name.
        {JournalImportMarchName, "TRANSACTIONDATE=20140430\n" + JournalImportRows, EncodeDate(2014, 4, 30)},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.clear();
        ImportFromNew(PayrollFile(QLatin1String(c.Name), c.Rows));
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(window->Editing());
        EXPECT_EQ(StoredDate(LastBatch()), c.Date);
    }
}

TEST_P(JournalEntryImportTest, NothingImportedLeavesNoNewTransaction)
{
    Open();
    const int kept = SaveBalanced(100);
    // The dialog closed without a file; a file the payroll scheme does not fit.
    ImportFromNew({});
    ImportFromNew(PayrollFile(QStringLiteral("wrong.txt"), "Account\tDebit\tCredit\n1010\t1\t\t\t\n"));
    EXPECT_EQ(messages, QStringList{QLatin1String(ImportText::PayrollNotSuitable)});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES")), 1);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(window->edtID->text().toInt(), kept);

    // Outside Estonia New has no import.
    localization->Country = QStringLiteral("FI");
    ImportFromNew(PayrollFile(QLatin1String(JournalImportMarchName)));
    EXPECT_FALSE(window->miImportMain->isVisible());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES")), 1);
    EXPECT_EQ(TModalHub::PendingAnswers(), 1);
}

TEST_P(JournalEntryImportTest, ImportUnderSaveAndNewUsesTheNewTransactionsHeader)
{
    Open();
    window->ImportMenuRule();
    EXPECT_FALSE(window->miImport2->isEnabled());
    window->btnNewClick();
    window->edtDocNo->setText(QStringLiteral("Payroll 03"));
    window->ImportMenuRule();
    EXPECT_TRUE(window->miImport2->isEnabled());
    TModalHub::QueueAnswer(TModalAnswer::WithText(PayrollFile(QLatin1String(JournalImportMarchName))));
    window->btnImport2Click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES")), 1);
    EXPECT_EQ(Batch(LastBatch())[5].toString(), QStringLiteral("Payroll 03"));
    // An edit of a stored transaction is no new one.
    window->btnEditClick();
    window->ImportMenuRule();
    EXPECT_FALSE(window->miImport2->isEnabled());
}

TEST_P(JournalEntryImportTest, AnyFailedWriteLeavesTheEditorUsable)
{
    Open();
    const QString file = PayrollFile(QLatin1String(JournalImportMarchName));
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 200);
        messages.clear();
        TDatabase::FailNthWriteForTests(n);
        ImportFromNew(file);
        TDatabase::FailNthWriteForTests(0);
        EXPECT_TRUE(window->isEnabled());
        // However the run ended, the busy cursor is gone.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        const int batches = Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES"));
        if (batches == 1 && messages.isEmpty()) {
            EXPECT_EQ(StoredDate(LastBatch()), EncodeDate(2014, 3, 31));
            EXPECT_FALSE(window->Editing());
            break; // no failure left to meet
        }
        // Nothing, the import as it wrote it (the editor's save failed), or the saved transaction
        // (a later step failed); each said why.
        EXPECT_FALSE(messages.isEmpty());
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ENTRIES")), 2 * batches);
        if (batches == 1) {
            const TDateTime date = StoredDate(LastBatch());
            EXPECT_TRUE(date == JournalImportDay || date == EncodeDate(2014, 3, 31));
        } else {
            EXPECT_EQ(batches, 0);
        }
        if (window->Editing())
            window->btnCancelClick();
        for (const char* table : {"ENTRIES", "BATCHES", "INUSE"})
            Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
}

TEST_P(JournalEntryImportTest, ATransactionHeldElsewhereStaysAsImported)
{
    Open();
    TDatabase other;
    const QDateTime taken = TakeLockElsewhere(other, NextBatch());
    window->Locks.Clock = [taken] { return taken.addSecs(10); };
    ImportFromNew(PayrollFile(QLatin1String(JournalImportMarchName)));
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Another user (Jaan) is already editing selected document")});
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(StoredDate(LastBatch()), JournalImportDay);
}

INSTANTIATE_TEST_SUITE_P(Engines, JournalEntryImportTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace

TEST_P(JournalEntryImportTest, TheJournalImportCommandIsAPayrollImportOnlyOverTheEditor)
{
    Open();
    EXPECT_EQ(JournalImportKind(window.get()), QStringLiteral("kanneFROMJOURNALS"));
    QWidget other;
    EXPECT_EQ(JournalImportKind(&other), QStringLiteral("kanne"));
    EXPECT_EQ(JournalImportKind(nullptr), QStringLiteral("kanne"));
}
