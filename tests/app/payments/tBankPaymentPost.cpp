// The bank payment window's posting side on both engines: the transaction's PDF named by the
// transaction button and kept in the folder, nothing printed while an unsaved payment's save stops,
// and the splits written after the posting in the save's unit of work, or nothing when a write fails.

#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uSettings.h"
#include "ledger/uProjectSplits.h"
#include "payments/fBankPayment.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/uPaymentPosting.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uProcess.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tRows.h"
#include "tests/support/tPdfText.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

namespace {

// A customer's stored receipt of 100.00 with one account line of 100.00, split over two projects.
class BankPaymentPostTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // A fatal failure or skip inside the base SetUp returns only from that function, so this
        // check keeps the rest from running without a usable session.
        if (Stopped())
            return;
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        eur = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        bankAccount = Account("P1021");
        fees = Account("P3100");
        Db().Execute(QStringLiteral("DELETE FROM BANK"));
        const int bank =
            Insert(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) VALUES "
                                  "('Main', ?, ?, 1)"),
                   {eur, bankAccount});
        customer = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Buyer', 0)"));
        p1 = Insert(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME) VALUES ('P1', 'Bridge')"));
        p2 = Insert(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME) VALUES ('P2', 'Tunnel')"));
        // BATCHID 0 means the payment has no transaction yet, which the first print in the PDF
        // test relies on.
        payment = Insert(
            QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
                           "CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID) VALUES (?, '2014-05-06', "
                           "'K-7', 1, 0, ?, ?, 1, 100, 0, 0)"),
            {bank, customer, eur});
        // MEMORYID 31 is the number by which Kept() addresses this line, since a kept split does
        // not know the stored id.
        line = Insert(
            QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, ACCOUNTID, DESCRIPTION, QUANTITY, PRICE, "
                           "SUMMA, SUMMACURRENCY, PROJECTSUM, EXPENSESUM, MEMORYID, DIVISIONID) VALUES (?, "
                           "?, 'Rent', 1, 100, 100, 100, 100, 0, 31, 1)"),
            {payment, fees});
        // FIRSTID takes the row's own id, which is known only after the insert.
        Db().Execute(QStringLiteral("UPDATE PAYMENTDETAILS SET FIRSTID = ID WHERE ID = ?"), {line});
        window = std::make_unique<TfrmBankPayment>();
        // Set before anything prints, so the PDFs land in the temporary folder that Files() lists.
        window->BatchPdfFolder = folder.path();
        window->Show();
        // This is the sole payment stored here, so the window must land on it without being told
        // to.
        ASSERT_EQ(window->CurrentPaymentId(), payment);
    }
    void TearDown() override
    {
        // The list is deleted through its global, while the editor is owned by the window pointer
        // and must be released by it alone.
        delete frmBankPaymentOpen;
        window.reset();
        login.reset();
        // session.Data() is tested because TearDown also runs after a SetUp that stopped early.
        for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB"})
            if (session.Data())
                Db().Execute(QStringLiteral("DROP TABLE IF EXISTS memory.%1").arg(QLatin1String(t)));
        EngineWindowTest::TearDown();
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // Uses the code as the account's name too and returns the new row's id.
    int Account(const char* code)
    {
        return Insert(
            QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) VALUES (?, ?, 0, "
                           "0, 0)"),
            {QLatin1String(code), QLatin1String(code)});
    }
    // The split the dialog's confirm keeps for the working line 31.
    void Kept()
    {
        // The inserts below need memory.SAVEPROJECTS to exist on this connection.
        EnsureSplitMemoryTables(Db(), true);
        // The line is worth 100, so the percent doubles as the amount: 70 gives SUMMA 70 and
        // QUANTITY 0.7 for p1, and 30 gives 30 and 0.3 for p2. ACCOUNTID stays 0 here; the stored
        // splits are expected to carry the line's account.
        for (const auto& [group, percent] : {std::pair{p1, 70.0}, std::pair{p2, 30.0}})
            Db().Execute(
                QStringLiteral("INSERT INTO memory.SAVEPROJECTS (PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, "
                               "DETAILID, MODULEID, ACCOUNTID) VALUES (?, ?, ?, 1, ?, 31, 2, 0)"),
                {percent, percent / 100, percent, group});
    }
    // The save's posting and splits, as the save runs them after writing the payment.
    void PostAndSplit()
    {
        // An exception from any call below leaves the scope before Commit and rolls the unit back,
        // which the failing-write test depends on.
        TTransaction unit(Db());
        Db().ClaimWrites(QStringLiteral("PAYMENTS"));
        Db().ClaimWrites(QStringLiteral("BATCHES"));
        // The posting comes first because each split is to be linked to the entry that the posting
        // gives the payment line.
        PostPayment(Db(), payment, BankPaymentPostingPlace(), window->PaymentPostingContext());
        window->btnEPClick(Db(), payment);
        unit.Commit();
    }
    QStringList Splits()
    {
        // The last column is 1 when the split points at the same entry as its line, and 0
        // otherwise, also when either is null. Ordering by ID keeps the 70 percent split ahead of
        // the 30 percent one.
        return RowsAsText(Db(),
                          QStringLiteral("SELECT S.DETAILID, S.GROUPID, S.ACCOUNTID, S.PERCENT, S.SUMMA, "
                                         "CASE WHEN S.ENTRYID = D.ENTRYID THEN 1 ELSE 0 END FROM SPROJECTS S "
                                         "JOIN PAYMENTDETAILS D ON (D.ID = S.DETAILID) ORDER BY S.ID"));
    }
    // Hidden files are listed too, so a PDF whose name began with a dot could not slip past the
    // checks.
    QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmBankPayment> window;
    QTemporaryDir folder;
    int eur = 0, bankAccount = 0, fees = 0, customer = 0, p1 = 0, p2 = 0, payment = 0, line = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, BankPaymentPostTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(BankPaymentPostTest, TheTransactionPdfIsNamedByTheButtonAndStaysInTheFolder)
{
    // Records what would be opened on the desktop, so the test can compare the targets.
    TDesktopOpenRecorder opened;
    window->btnBatchClick(TJournalPrintAction::Pdf);
    EXPECT_EQ(messages, QStringList{QLatin1String(PaymentPostingText::NoTransaction)});
    EXPECT_TRUE(Files().isEmpty());

    messages.clear();
    Kept();
    PostAndSplit();
    // A transaction code typed with a way up out of the folder.
    Db().Execute(QStringLiteral("UPDATE BATCHCODES SET CODE = '../BP'"));
    // PostAndSplit wrote through the database and not through the window's save, so the payments
    // are reread and the batch information shown again before the caption is checked.
    window->tblPayments1->Refresh();
    window->ShowBatchInfo();
    EXPECT_EQ(window->btnBatch->text(), QStringLiteral("../BP - 1"));
    window->btnBatchClick(TJournalPrintAction::Pdf);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // The caption "../BP - 1" becomes "BP_-_1.pdf": the leading "../" is dropped and the blanks
    // turn into underscores. Files() lists this folder alone, so finding the file here shows that
    // it did not climb out.
    EXPECT_EQ(Files(), QStringList{QStringLiteral("BP_-_1.pdf")});
    EXPECT_EQ(window->LastBatchPdf, QDir(folder.path()).filePath(QStringLiteral("BP_-_1.pdf")));
    EXPECT_EQ(opened.Targets(), QStringList{window->LastBatchPdf});
    // Reads the text back from the file: the heading, then the line's description "Rent" with the
    // partner "Buyer".
    const QString text = PdfFileText(window->LastBatchPdf);
    EXPECT_TRUE(text.contains(QStringLiteral("General Ledger Transaction"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Rent Buyer"))) << text.toStdString();
}

// A new payment whose save stops (no partner, nothing to save) prints nothing.
TEST_P(BankPaymentPostTest, NothingPrintsWhenTheSaveStops)
{
    TDesktopOpenRecorder opened;
    window->btnAddNewClick();
    // An enabled Save marks the payment as unsaved, so the print has to go through a save first.
    // It must still be enabled afterwards.
    ASSERT_TRUE(window->btnSave->isEnabled());
    window->btnBatchClick(TJournalPrintAction::Pdf);
    EXPECT_TRUE(window->btnSave->isEnabled());
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_TRUE(opened.Targets().isEmpty());
}

// The splits written after the posting, linked to the line's entry; with any write failing the unit
// rolls back and nothing of it stays, the kept split included.
TEST_P(BankPaymentPostTest, TheSplitsAfterThePostingAreWrittenWhollyOrNotAtAll)
{
    Kept();
    // Both the stored splits and the kept ones are recorded, since a rollback has to restore the
    // memory table as well.
    const QStringList before = Splits();
    const QStringList keptBefore =
        RowsAsText(Db(), QStringLiteral("SELECT * FROM memory.SAVEPROJECTS ORDER BY ID"));
    int n = 1;
    // Run n lets n - 1 writes through and fails the next, until a run has fewer than n writes and
    // succeeds. Each failed run must leave the starting state, because the following run begins
    // from it. The limit of 200 only stops an endless loop.
    for (; n < 200; ++n) {
        TDatabase::FailNthWriteForTests(n);
        try {
            PostAndSplit();
        } catch (const Exception&) {
            // The failure is switched off before the checks, so it cannot strike anything that
            // follows.
            TDatabase::FailNthWriteForTests(0);
            EXPECT_EQ(Splits(), before) << "write " << n;
            EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT * FROM memory.SAVEPROJECTS ORDER BY ID")),
                      keptBefore)
                << "write " << n;
            // The posting belongs to the same unit, so its entries must vanish together with the
            // splits.
            EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ENTRIES")).toInt(), 0)
                << "write " << n;
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        break;
    }
    // The successful run had n - 1 writes, so this asks for at least six that were each made to
    // fail. A loop that ran out at 200 would be caught by the next check.
    EXPECT_GT(n, 6);
    // The kept detail number 31 has become the line's real id and the account 0 has become fees.
    // The closing 1 says that each split is linked to the line's entry.
    EXPECT_EQ(Splits(), (QStringList{QStringLiteral("%1|%2|%3|70|70|1").arg(line).arg(p1).arg(fees),
                                     QStringLiteral("%1|%2|%3|30|30|1").arg(line).arg(p2).arg(fees)}));
}

} // namespace
