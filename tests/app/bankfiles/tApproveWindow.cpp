// The import window's Approve: a statement imported and matched, its matched entry approved into a bank
// payment after the question, the unmatched one kept; no bank account for the statement, a cancelled
// question and an empty worklist change nothing.

#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "bankfiles/fBankImport.h"
#include "bankfiles/fBankImportWindows.h"
#include "bankfiles/uBankImport.h"
#include "bankfiles/uBankImportSettings.h"
#include "bankfiles/uStatementApproval.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"
#include "tests/books/bankfiles/tCamtFixtures.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString ApproveWindowEntries = QStringLiteral(
    "<Ntry><Amt Ccy=\"EUR\">100.50</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2014-05-02</Dt></BookgDt>"
    "<AcctSvcrRef>R-1</AcctSvcrRef><NtryDtls><TxDtls><RmtInf><Ustrd>/RFB/1232/TXT/Invoice 17</Ustrd></RmtInf>"
    "</TxDtls></NtryDtls></Ntry>"
    "<Ntry><Amt Ccy=\"EUR\">20</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2014-05-03</Dt></BookgDt>"
    "<AcctSvcrRef>R-2</AcctSvcrRef></Ntry>");

// Each test runs on the state SetUp leaves: two rows in BIMPORT, one of them matched, and the
// import's message still in the message list. Tests therefore clear the messages before the step
// they check.
class ApproveWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // Without a usable session nothing below can run; window and localization then stay null,
        // which TearDown tolerates.
        if (Stopped())
            return;
        // Saved before the registration replaces it, so TearDown can put it back for the tests
        // that follow.
        previousHook = BankImportMatchHook;
        RegisterBankImportWindows(); // the matching the program installs
        localization = std::make_unique<TLocalization>();
        localization->LoadSettings(programFolder.path());
        const int eur = CamtAddOwnAccount(Db());
        // Adds a ledger account and returns its id. Used inside another statement's parameter
        // list, it runs before that statement, so a LastInsertId read afterwards belongs to the
        // outer insert.
        const auto account = [this](const char* code) {
            Db().Execute(
                "insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values (?, ?, 0, 0, 0)",
                {QLatin1String(code), QLatin1String(code)});
            return int(Db().LastInsertId());
        };
        Db().Execute("update BANK set ACCOUNTID = ?", {account("1020")});
        const int fees = account("8610");
        // Both entry dates, 2 and 3 May 2014, fall inside this active period; the refusal test
        // switches it off.
        Db().Execute("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values ('2014', "
                     "'2014-01-01', '2014-12-31', 1, 0, 0)");
        Db().Execute(
            "insert into CONTACTS (Company, RELATIONTYPE, ISTAXCOLLECTOR, CACCOUNTID) values ('Buyer', 0, "
            "0, ?)",
            {account("1210")});
        const int buyer = int(Db().LastInsertId());
        Db().Execute("insert into CONTACTS (Company, RELATIONTYPE, ISTAXCOLLECTOR) values ('Bank', 1, 0)");
        // LastInsertId here is the 'Bank' contact from the line above, which is why the buyer's id
        // was stored earlier. An insert placed between the two lines would save the wrong partner.
        SaveBankImportSettings(Db(), {fees, fees, int(Db().LastInsertId()), buyer, 0});
        // The reference 1232 is the number between /RFB/ and /TXT/ in the first entry's text,
        // which ties that entry to this invoice.
        Db().Execute(
            "insert into INVOICES (PARTNERID, CURRENCYID, CURRENCYRATE, DOCDATE, REFERENCENR) values (?, "
            "?, 1, '2014-04-20', '1232')",
            {buyer, eur});
        const int invoice = int(Db().LastInsertId());
        // The invoice's open item: 100.5 due and 0 paid, the same sum as the entry, so a full
        // approval brings PAID to 100.5.
        Db().Execute(
            "insert into PAID (DEADLINE, INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, CURRENCYRATE, "
            "PARTNERID, BILLNR, DOCDATE) values ('2014-05-01', ?, 0, 100.5, 0, ?, 1, ?, '17', "
            "'2014-04-20')",
            {invoice, eur, buyer});
        item = int(Db().LastInsertId());
        const QString path = files.filePath(QStringLiteral("may.xml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            CamtUtf8(CamtDocument("camt.053.001.02", CamtReport(CamtOwnIban, "EUR", ApproveWindowEntries))));
        // Closing flushes the buffered bytes, so the window reads a complete file.
        file.close();
        window = new TfrmBankImport;
        window->Show();
        // Queued first because the click asks for the path and needs the answer while it is still
        // running.
        TModalHub::QueueAnswer(TModalAnswer::WithText(path));
        window->btnOpenFileClick();
    }
    void TearDown() override
    {
        // The window goes first, while the database and the localization still exist. The QPointer
        // is null if the window was never made or is already gone, and deleting null does nothing.
        delete window.data();
        BankImportMatchHook = previousHook;
        localization.reset();
        for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB"})
            if (!Stopped())
                Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(t)));
        EngineWindowTest::TearDown();
    }
    // Returns the first column of the first row as an integer, so it also serves to fetch a single
    // id.
    int Count(const char* sql) { return Db().ExecuteScalar(QLatin1String(sql)).toInt(); }

    QTemporaryDir files, programFolder;
    std::unique_ptr<TLocalization> localization;
    std::function<bool(TDatabase&, int)> previousHook;
    QPointer<TfrmBankImport> window;
    // Id of the invoice's row in PAID, where the tests read how much has been paid.
    int item = 0;
};

TEST_P(ApproveWindowTest, ApprovesTheMatchedEntryAndKeepsTheOther)
{
    // Asserted, not just expected: the checks below mean nothing unless both entries came in.
    ASSERT_EQ(messages, QStringList{"Imported 2 records."});
    ASSERT_EQ(Count("select COUNT(*) from BIMPORT where MATCHVALUE = 1"), 1);
    // The matching signed the entries: the window's totals of each side.
    EXPECT_EQ(window->edtIncomings->text(), FormatFloat("# ### ##0.00;-# ### ##0.00", 100.5));
    EXPECT_EQ(window->edtOutgoings->text(), FormatFloat("# ### ##0.00;-# ### ##0.00", 20));

    // The question cancelled: nothing happens.
    messages.clear();
    // btn1 declines the question and btn0, used further down, accepts it.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnApproveClick();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Count("select COUNT(*) from PAYMENTS"), 0);

    // Approved: one payment, its invoice paid, the unmatched entry stays.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnApproveClick();
    EXPECT_EQ(messages, QStringList{"1 records approved"});
    EXPECT_EQ(Count("select COUNT(*) from PAYMENTS where BANKIMPORTREF = 'R-1' and SUMMA = 100.5"), 1);
    EXPECT_EQ(Db().ExecuteScalar("select PAID from PAID where ID = ?", {item}).toDouble(), 100.5);
    // Of the two imported entries the approved one leaves the worklist, so R-2 alone remains.
    EXPECT_EQ(Count("select COUNT(*) from BIMPORT"), 1);
    EXPECT_EQ(window->edtIncomings->text(), FormatFloat("# ### ##0.00;-# ### ##0.00", 0));
    // An unmatched row is enough to keep the button enabled; the failed-write test ends with an
    // empty list, where it is disabled.
    EXPECT_TRUE(window->btnApprove->isEnabled());
}

TEST_P(ApproveWindowTest, NoBankAccountForTheStatement)
{
    // The statement carries CamtOwnIban, so after this change no BANK row has its account number.
    Db().Execute("update BANK set BANKACCOUNTNR = 'EE00'");
    messages.clear();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnApproveClick();
    EXPECT_EQ(messages, QStringList{StatementApprovalText::NoBank});
    EXPECT_EQ(Count("select COUNT(*) from PAYMENTS"), 0);
    EXPECT_EQ(Count("select COUNT(*) from BIMPORT"), 2);
}

// With no active period the approval refuses the entry and takes its match away, unlike a failed
// write, which leaves the entry matched and ready for another try.
TEST_P(ApproveWindowTest, ARefusedEntryIsNamedAndStaysUnmatched)
{
    Db().Execute("update PERIODS set ACTIVE = 0");
    messages.clear();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnApproveClick();
    ASSERT_EQ(messages.size(), 1);
    // The count comes first, then after a carriage return the heading for refused entries, then
    // the partner's name with the reason.
    EXPECT_TRUE(
        messages[0].startsWith(QStringLiteral("0 records approved\r") + StatementApprovalText::NotApproved))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Buyer: "))) << messages[0].toStdString();
    EXPECT_EQ(Count("select COUNT(*) from BIMPORT where MATCHVALUE = 1"), 0);
    EXPECT_EQ(Count("select COUNT(*) from PAYMENTS"), 0);
}

TEST_P(ApproveWindowTest, AFailedWriteChangesNothingAndAnotherWorkstationsApprovalStands)
{
    const double total = Db().ExecuteScalar("select TOTALSUM from PAID where ID = ?", {item}).toDouble();
    // Fails the first write of the approval, then the second, and so on, until n exceeds the
    // number of writes and the approval goes through. If it made 12 writes, rounds 1 to 12 would
    // fail and round 13 succeed. Each round must leave the data as it was, or the next one would
    // not start from the same state.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Ends the loop if the approval never succeeds.
        ASSERT_LT(n, 300);
        messages.clear();
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        TDatabase::FailNthWriteForTests(n);
        window->btnApproveClick();
        // Disarmed at once, so a count not used up by the click cannot fail a later write.
        TDatabase::FailNthWriteForTests(0);
        ASSERT_EQ(messages.size(), 1);
        if (Count("select COUNT(*) from PAYMENTS") == 1) {
            EXPECT_EQ(messages[0], QStringLiteral("1 records approved"));
            break;
        }
        // The failure is named; the entry stays matched and the invoice open.
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("0 records approved\rBuyer: ")))
            << messages[0].toStdString();
        EXPECT_EQ(Count("select COUNT(*) from BIMPORT where MATCHVALUE = 1"), 1);
        EXPECT_EQ(Db().ExecuteScalar("select PAID from PAID where ID = ?", {item}).toDouble(), 0);
    }
    EXPECT_EQ(Db().ExecuteScalar("select PAID from PAID where ID = ?", {item}).toDouble(), total);

    // The other entry matched and approved by another workstation while this window showed it.
    const int other = Db().ExecuteScalar("select ID from BIMPORT").toInt();
    TDatabase second;
    session.Connect(second);
    {
        // The match and its detail row are committed together, before the approval below reads
        // them.
        TTransaction unit(second);
        second.Execute("update BIMPORT set PARTNERID = (select MIN(AutoInc) from CONTACTS where Company = "
                       "'Bank'), PARTNERTYPE = 1, MATCHVALUE = 1 where ID = ?",
                       {other});
        // The detail covers the whole entry: quantity 1 at price 20 gives the amount of 20, booked
        // to account 8610.
        second.Execute("insert into BIMPORTDETAILS (BIMPORTID, MODULEID, WDESC, AMOUNT, ACCOUNTID, QUANTITY, "
                       "PRICE) values (?, 'W', 'Fee', 20, (select MAX(ID) from ACCOUNTS where CODE = "
                       "'8610'), 1, 20)",
                       {other});
        unit.Commit();
    }
    TPaymentSaveContext context;
    // A plain pointer to the fixture's object, which must outlive the context.
    context.Localization = localization.get();
    context.Country = QStringLiteral("EE");
    context.EuroDate = localization->EuroDate;
    const int bankId = Db().ExecuteScalar("select MIN(ID) from BANK").toInt();
    const TStatementApproval elsewhere = ApproveStatement(second, bankId, context);
    EXPECT_EQ(elsewhere.Approved, 1) << elsewhere.Refused.join(QLatin1Char('\n')).toStdString()
                                     << elsewhere.Failure.toStdString();
    second.Close();
    // Nothing is left to approve: no question, no payment, and the window drops the rows it showed.
    messages.clear();
    // No answer is queued, because an empty worklist must not lead to a question.
    window->btnApproveClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(window->btnApprove->isEnabled());
    EXPECT_FALSE(window->edtIncomings->isVisible());
    EXPECT_EQ(Count("select COUNT(*) from PAYMENTS"), 2);
    // One batch for each of the two payments: the failed rounds above left none behind.
    EXPECT_EQ(Count("select COUNT(*) from BATCHES"), 2);
}

// Another workstation approves the matched entry while this window shows it, then clears the worklist
// and imports a statement of the company's other account: each re-read of this window shows what the
// other did, nothing is approved twice, and Approve takes the account of the statement now stored.
TEST_P(ApproveWindowTest, AnotherWorkstationsApprovalShowsWhenTheWindowReReads)
{
    // Read now, since the approval below removes the row and the window is then asked to open this
    // very id.
    const int matched = Count("select ID from BIMPORT where MATCHVALUE = 1");
    const int ownBank = Count("select MIN(ID) from BANK");
    CamtAddOwnAccount(Db(), CamtOtherIban);
    const int otherBank = Count("select MAX(ID) from BANK");
    // SetUp gave the ledger account only to the BANK row existing then, so the new one copies it.
    Db().Execute("update BANK set ACCOUNTID = (select ACCOUNTID from BANK where ID = ?) where ID = ?",
                 {ownBank, otherBank});
    TPaymentSaveContext context;
    context.Localization = localization.get();
    context.Country = QStringLiteral("EE");
    context.EuroDate = localization->EuroDate;
    TDatabase second;
    session.Connect(second);
    ASSERT_EQ(ApproveStatement(second, ownBank, context).Approved, 1);

    // The approved entry opened here: gone, and the rows re-read without it.
    messages.clear();
    window->EditEntry(matched, 0);
    EXPECT_EQ(messages, QStringList{BankImportText::EntryGone});
    EXPECT_EQ(window->edtIncomings->text(), FormatFloat("# ### ##0.00;-# ### ##0.00", 0));
    messages.clear();
    // The unmatched R-2 is still listed, so the question comes up, but accepting it approves
    // nothing.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnApproveClick();
    EXPECT_EQ(messages, QStringList{"0 records approved"});
    EXPECT_EQ(Count("select COUNT(*) from PAYMENTS"), 1);
    EXPECT_EQ(Count("select COUNT(*) from BIMPORT"), 1);

    // A fee of the other account's statement, imported there.
    ClearBankImport(second, QString());
    const TCamtRead read = CamtReadFile(
        second,
        CamtUtf8(CamtDocument(
            "camt.053.001.02",
            CamtReport(CamtOtherIban, "EUR",
                       "<Ntry><Amt Ccy=\"EUR\">3</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2014-05-"
                       "04</Dt></BookgDt><AcctSvcrRef>R-3</AcctSvcrRef><BkTxCd><Prtry><Cd>TT</Cd>"
                       "</Prtry></BkTxCd></Ntry>"))));
    // No separate matching step follows, so the entry has to leave the import already matched for
    // the approval below to count it.
    ASSERT_EQ(ImportStatement(second, read, QStringLiteral("june.xml"), QString()).Imported, 1);
    second.Close();
    messages.clear();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnApproveClick();
    EXPECT_EQ(messages, QStringList{"1 records approved"});
    // The window was opened on the first account's statement; ownBank here would mean it still
    // used that account.
    EXPECT_EQ(Count("select BANKID from PAYMENTS where BANKIMPORTREF = 'R-3'"), otherBank);
}

} // namespace

// Runs every test above once on each engine, with the engine in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, ApproveWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
