/*
 * Takes the import window from a text file to rows in the books, on a company folder and on a
 * server. A test opens the window for one kind of data, hands it a tab-separated file through the
 * queued file dialog, and gives the columns their destinations directly or from a scheme file.
 * cxButton10Click then starts the import: success sets ModalResult to mrOk, and a refusal leaves a
 * message and the books unchanged. Payroll files skip that last step and are imported as they are
 * opened.
 */
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "documents/sales/fCustomers.h"
#include "ledger/fImport.h"
#include "ledger/uImportRun.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/ledger/tLedgerSession.h"
#include "tests/support/tFiles.h"
#include "tests/support/uCompanyFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The window is created by Open and not in SetUp, so a test can close it and open another in the
// same session to see what was remembered.
class ImportWindowTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        ZOLBEK_REQUIRE_SERVER_FOR(GetParam());
        SetCountryFormatSettings(QStringLiteral("EE"));
        // The clock is fixed because the window offers the current date as the transaction date,
        // and a test compares it with 6 May 2014.
        SetClockForTests(EncodeDate(2014, 5, 6) + EncodeTime(10, 0, 0, 0));
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        company = std::make_unique<TLedgerCompany>(GetParam());
        data = company->Open(privateDir.path(), messages);
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        // The journal files below post to accounts 1000 and 2000, which must exist before an
        // import can succeed.
        for (const char* c : {"1000", "2000"})
            Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                        "values (?, ?, 0, 0, 0)"),
                         {QLatin1String(c), QLatin1String(c)});
        code = Db().ExecuteScalar(QStringLiteral("select ID from BATCHCODES where CODE = ' PR'")).toInt();
    }
    // The window is destroyed while the database is still open. SetUp may have stopped early,
    // hence the check of data; the clock and the forced write failure are reset in either case,
    // since both would reach into the next test.
    void TearDown() override
    {
        TDatabase::FailNthWriteForTests(0);
        window.reset();
        localization.reset();
        InstallWindowHooks();
        if (data)
            data->SetSessionActive(false);
        data.reset();
        TModalHub::Reset();
        ResetClockForTests();
    }
    TDatabase& Db() { return *data->database; }
    // The kind has to be set between construction and Show: the constructor is not told of it, and
    // the tabs seen right after Show already follow it.
    void Open(const QString& kind)
    {
        window = std::make_unique<TfrmImport>();
        window->midaimportida = kind;
        window->Show();
    }
    QString File(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        WriteBytes(path, bytes);
        return path;
    }
    // The path is queued first, because the click opens the file dialog and takes the answer
    // within the call. The tab number is 0 for journals, 1 for partners and 2 for items, and it
    // also picks the matching grid and mapping.
    void OpenFile(const QString& path, int tab)
    {
        TModalHub::QueueAnswer(TModalAnswer::WithText(path));
        window->btnOpenFileClick(tab);
    }
    // A table name cannot be bound as a parameter, so it is put into the statement as text; pass
    // fixed names only.
    int Count(const char* table)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
            .toInt();
    }

    QTemporaryDir privateDir, files;
    std::unique_ptr<TLedgerCompany> company;
    std::unique_ptr<TData> data;
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmImport> window;
    QStringList messages;
    int code = 0;
};

// Saves a mapping as a scheme, then shows that a new window picks up both that scheme and the
// transaction code without being told.
TEST_P(ImportWindowTest, AJournalFileMappedBySchemeAndStarted)
{
    Open(QStringLiteral("kanne"));
    ASSERT_EQ(window->PageControl->count(), 1);
    EXPECT_EQ(window->PageControl->widget(0), window->tsTransaction);
    EXPECT_EQ(window->datKuupaev->date(), QDate(2014, 5, 6));
    EXPECT_FALSE(window->btnSchemeSave[0]->isVisible());
    // Row 1 and the documents' system codes are not offered.
    EXPECT_LT(window->lookupBatchCode->findData(1), 0);

    // Four columns, a header and two lines. The amounts use the decimal comma of the country set
    // in SetUp, and 12,50 in debit balances 12,50 in credit.
    const QByteArray file =
        "Account\tThis column name is long\tDebit\tCredit\n1000\tx\t12,50\t\n2000\tx\t\t12,50\n";
    OpenFile(File(QStringLiteral("a.txt"), file), 0);
    EXPECT_EQ(window->PageControl->count(), 2);
    EXPECT_TRUE(window->btnSchemeSave[0]->isVisible());
    ASSERT_EQ(window->gridFields[0]->rowCount(), 4);
    // The column name is cut to 20 characters, of which the space after "is" is the last.
    EXPECT_EQ(window->gridFields[0]->item(1, 0)->text(), "This column name is ");
    // The header line is not a record: three lines in the file make two rows.
    EXPECT_EQ(window->tblImport->RecordCount(), 2);
    window->SetDestination(0, 0, ImportDest::Account);
    window->SetDestination(0, 2, ImportDest::Debit);
    window->SetDestination(0, 3, ImportDest::Credit);
    const QString scheme = files.filePath(QStringLiteral("journal.sch"));
    TModalHub::QueueAnswer(TModalAnswer::WithText(scheme));
    window->btnSchemeSaveClick(0);
    // The scheme has one line per file column holding the number of its destination: 1 for
    // Account, 4 for Debit, 5 for Credit, and 0 for the second column, which was given none.
    EXPECT_EQ(ReadBytes(scheme), "1\r\n0\r\n4\r\n5\r\n");

    // A refusal keeps the window and the books; the chosen code is remembered.
    window->cxButton10Click();
    EXPECT_EQ(messages.last(), ImportRunText::SelectCode);
    EXPECT_EQ(Count("BATCHES"), 0);
    // The wait cursor has to be taken off on the refused path too, not just after a successful
    // import.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    window->lookupBatchCode->setCurrentIndex(window->lookupBatchCode->findData(code));
    // Setting the index from code does not move the focus out of the field, so the exit handler is
    // called by hand. It stores the code that the next window is expected to offer.
    window->lookupBatchCodeExit();

    // A second file takes the last scheme at once; another window remembers code and scheme.
    window = nullptr;
    Open(QStringLiteral("kanne"));
    EXPECT_EQ(window->lookupBatchCode->currentData().toInt(), code);
    OpenFile(File(QStringLiteral("b.txt"), file), 0);
    // No destination was set in this window, so Credit in the fourth column can only have come
    // from the scheme.
    EXPECT_EQ(window->Mapping(0)[3].DestinationField, ImportDest::Credit);
    window->edtDocument->setText(QStringLiteral("Doc 7"));
    window->cxButton10Click();
    EXPECT_EQ(window->ModalResult(), mrOk);
    EXPECT_EQ(Count("BATCHES"), 1);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select DOCUMENT from BATCHES")).toString(), "Doc 7");
    EXPECT_EQ(Count("ENTRIES"), 2);

    // A scheme line that is no number says so.
    WriteBytes(scheme, "1\nx\n");
    // The first line, 1, is a valid destination; the x on the second makes the whole scheme
    // invalid and sets ReadError.
    TModalHub::QueueAnswer(TModalAnswer::WithText(scheme));
    window->btnSchemeOpenClick(0);
    EXPECT_EQ(messages.last(), ImportText::InvalidScheme);
    EXPECT_TRUE(window->ReadError);
}

// Once the file's data has been shown, every tab comes back when its tab is clicked: no page outside
// the tabs lies over the tab bar.
TEST_P(ImportWindowTest, EveryTabComesBackWhenClickedAfterTheData)
{
    Open(QStringLiteral("kanne"));
    OpenFile(File(QStringLiteral("a.txt"), "Account\tDebit\n1000\t5\n"), 0);
    ASSERT_EQ(window->PageControl->count(), 2);
    QTabBar* tabs = window->PageControl->tabBar();
    // The click goes to whatever widget lies topmost at the centre of the tab, not straight to the
    // tab bar. A page lying over the bar would swallow it, the current tab would not change, and
    // the check after the click would fail.
    const auto click = [this, tabs](int tab) {
        const QPoint at = tabs->mapTo(window.get(), tabs->tabRect(tab).center());
        QWidget* hit = window->childAt(at);
        if (!hit)
            return;
        const QPoint local = hit->mapFrom(window.get(), at);
        QMouseEvent press(QEvent::MouseButtonPress, local, hit->mapToGlobal(local), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // On release the left button is the one that changed but is no longer held, so the set of
        // held buttons is empty, unlike in the press.
        QMouseEvent release(QEvent::MouseButtonRelease, local, hit->mapToGlobal(local), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(hit, &press);
        QApplication::sendEvent(hit, &release);
    };
    // The second round matters because the data page has by then been shown and left once.
    for (int round = 0; round < 2; ++round) {
        click(1);
        EXPECT_EQ(window->PageControl->currentWidget(), window->tsData);
        click(0);
        EXPECT_EQ(window->PageControl->currentWidget(), window->tsTransaction);
    }
    for (QWidget* page : {window->tsPartners, window->tsItems})
        EXPECT_FALSE(page->isVisible()) << page->objectName().toStdString();
}

TEST_P(ImportWindowTest, AFailedWriteKeepsTheWindowOpenAndTheBooksAsTheyWere)
{
    Open(QStringLiteral("kanne"));
    window->lookupBatchCode->setCurrentIndex(window->lookupBatchCode->findData(code));
    // With the scheme file named beforehand, opening the file maps its columns to Account, Debit
    // and Credit at once.
    window->lastSchemeFile = File(QStringLiteral("j.sch"), "1\n4\n5\n");
    OpenFile(File(QStringLiteral("j.txt"), "A\tD\tC\n1000\t5\t\n2000\t\t5\n"), 0);
    // Each round makes a later write fail, until n is greater than the number of writes the import
    // needs and it succeeds. If it needed five, rounds 1 to 5 would fail and round 6 would end the
    // loop. The limit of 100 keeps an import that never succeeds from looping forever.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 100);
        messages.clear();
        TDatabase::FailNthWriteForTests(n);
        window->cxButton10Click();
        TDatabase::FailNthWriteForTests(0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (window->ModalResult() == mrOk)
            break;
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Nothing was imported: ")));
        // Whichever write failed, the ones before it must be gone as well.
        EXPECT_EQ(Count("BATCHES"), 0);
        EXPECT_EQ(Count("ENTRIES"), 0);
    }
    // Exactly two entries, so the failed rounds left nothing that the successful one added to.
    EXPECT_EQ(Count("ENTRIES"), 2);
}

// The ending FROMJOURNALS switches the window to payroll and is cut off the kind, leaving "kanne".
// The file button is hidden and the code locked, as the caller supplies both.
TEST_P(ImportWindowTest, APayrollFileStartsByItself)
{
    const QString scheme = File(QStringLiteral("Tolvar.sch"), "1\n4\n5\n");
    Open(QStringLiteral("kanneFROMJOURNALS"));
    EXPECT_TRUE(window->Payroll);
    EXPECT_EQ(window->midaimportida, "kanne");
    EXPECT_FALSE(window->btnOpenFile[0]->isVisible());
    EXPECT_FALSE(window->lookupBatchCode->isEnabled());
    // The journal window hands over its code; here the test does.
    window->lookupBatchCode->setCurrentIndex(window->lookupBatchCode->findData(code));
    window->lastSchemeFile = scheme;
    // The header has three columns but the data line has four tabs and so five fields, which makes
    // the file unsuitable.
    window->OpenImportFile(File(QStringLiteral("bad.txt"), "A\tD\tC\n1000\t1\t\t\t\n"), 0);
    EXPECT_EQ(messages.last(), ImportText::PayrollNotSuitable);
    EXPECT_FALSE(window->PayrollImported);
    window->OpenImportFile(
        File(QStringLiteral("p.txt"), "A\tD\tC\nTRANSACTIONDATE=20140430\n1000\t5\t\n2000\t\t5\n"), 0);
    // No start button was pressed. The TRANSACTIONDATE line supplied the date and did not become
    // an entry, so three lines after the header give two entries.
    EXPECT_TRUE(window->PayrollImported);
    EXPECT_EQ(window->FileTransactionDate, EncodeDate(2014, 4, 30));
    EXPECT_EQ(Count("ENTRIES"), 2);
}

TEST_P(ImportWindowTest, PartnersAndABadFile)
{
    Open(QStringLiteral("hankija"));
    ASSERT_EQ(window->PageControl->count(), 1);
    EXPECT_EQ(window->PageControl->tabText(0), "Vendor Import");
    OpenFile(File(QStringLiteral("v.txt"), "Code\tName\tRef\nV1\tVendor One\tRF12\n"), 1);
    // The second column of the grid holds a combo box with the destinations a file column can be
    // given.
    auto* box = qobject_cast<QComboBox*>(window->gridFields[1]->cellWidget(0, 1));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->count(), 22);
    window->SetDestination(1, 0, ImportDest::Code);
    window->SetDestination(1, 1, ImportDest::Name);
    window->SetDestination(1, 2, ImportDest::Reference);
    window->cxButton10Click();
    EXPECT_EQ(window->ModalResult(), mrOk);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select REFERENCENR from CONTACTS where CUSTOMERNO = 'V1'"))
                  .toString(),
              "RF12");

    // Open builds the new window before it replaces the old one, so without this line both would
    // exist for a moment.
    window = nullptr;
    Open(QStringLiteral("artikkel"));
    // The data line has three fields under a header of two. The file is rejected on opening, and a
    // start after that is refused without adding any item.
    OpenFile(File(QStringLiteral("bad.txt"), "C\tN\n1\t2\t3\n"), 2);
    EXPECT_TRUE(window->ReadError);
    EXPECT_EQ(messages.last(), ImportText::OpeningFailed);
    window->cxButton10Click();
    EXPECT_EQ(messages.last(), ImportRunText::NotValid);
    EXPECT_EQ(Count("ARTICLES"), 0);
}

// The customer list open beside the import (both owned by the main window) shows the imported
// customer as soon as the import ends, without a refresh by the user.
TEST_P(ImportWindowTest, AnImportedCustomerShowsInTheOpenList)
{
    // Both windows are children of this form and are deleted with it at the end of the test,
    // before TearDown closes the database. The fixture's own window stays null.
    TForm owner;
    auto* list = new TfrmCustomers(&owner);
    list->Show();
    // The company may already have customers, so the check is for one more than before.
    const int before = list->tblCustomers->RecordCount();
    auto* import = new TfrmImport(&owner);
    import->midaimportida = QStringLiteral("klient");
    import->Show();
    TModalHub::QueueAnswer(TModalAnswer::WithText(File(QStringLiteral("c.txt"), "Code\tName\nK9\tKask\n")));
    import->btnOpenFileClick(1);
    import->SetDestination(1, 0, ImportDest::Code);
    import->SetDestination(1, 1, ImportDest::Name);
    import->cxButton10Click();
    // Stops here if the import failed and prints the messages, which tell more than a wrong row
    // count would.
    ASSERT_EQ(import->ModalResult(), mrOk) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(list->tblCustomers->RecordCount(), before + 1);
    EXPECT_TRUE(list->tblCustomers->Locate(QStringLiteral("CUSTOMERNO"), QStringLiteral("K9")));
}

// Runs each case of the suite once per engine.
INSTANTIATE_TEST_SUITE_P(Engines, ImportWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
