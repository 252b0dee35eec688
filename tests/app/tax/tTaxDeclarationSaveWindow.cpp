// Saving and deleting in the Estonian/Finnish declaration window on both engines, through its
// handlers: a saved declaration shows its closing transaction and lets its lock go; a write failing
// at any point keeps the edit, its lock and the books; an editor whose lock another workstation took
// is refused; only the latest declaration is deleted; only web addresses are opened.

#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uModalHub.h"
#include "tax/fTaxDeclaration.h"
#include "tax/fTaxDeclaration_Message.h"
#include "tax/uDeclarationClosing.h"
#include "tax/uDeclarationSave.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tRows.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QToolButton>

namespace {

// Runs the declaration window from New through Save, Edit and Delete and compares the result with
// the database after each step. February is stored with two lines whose formulas are plain
// numbers, so a new declaration by the formula method always comes to 10 and 5. The ledger holds
// 5.00 of sales VAT, which that 5 closes exactly; tests that need a difference change the ledger
// before they open the window. Questions are answered from a queue filled before the click, and
// web addresses are recorded instead of opened. The static handlers that tests replace are shared
// by the whole program, so each must be put back.
class TaxDeclarationSaveWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetClockForTests(EncodeDate(2014, 4, 15) + EncodeTime(10, 0, 0, 0));
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->FormsFolder =
            QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("Forms")) + QLatin1Char('/');
        const int vat = Account("W2410"), debt = Account("W2400"), prepaid = Account("W1500");
        // The rate has a sales account but no purchase account, as the tests book sales only.
        Db().Execute(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID, "
                                    "TAXTYPEID) values ('W20', 'W20', 20, ?, 0, 1)"),
                     {vat});
        Db().Execute(
            QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, VACCOUNTID, VPPACCOUNTID, "
                           "ISTAXCOLLECTOR, Paymentterm_days) values ('WTAX', 'Tax Office', ?, ?, 1, 20)"),
            {debt, prepaid});
        // The ID is what tests look up in the window's account list to choose the tax office.
        collector = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("insert into BATCHCODES (CODE, NAME) values ('KD', 'Declarations')"));
        // Stores the batch code's ID. A saved declaration shows the code on its batch button as
        // "KD - 1".
        SetUserSetting(Db(), QStringLiteral("taxdeclaration-batchcodeid"),
                       QString::number(Db().LastInsertId()));
        // March: 5.00 sales VAT, which the payable line of 5.00 closes.
        Db().Execute(
            QStringLiteral("insert into BATCHES (NR, DATE, MODULEID, ISDELETED) values (1, '2014-03-10', "
                           "'M', 0)"));
        Db().Execute(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT) values (?, 1, ?, 0, "
                           "5)"),
            {Db().LastInsertId(), vat});
        // February, saved by the formula method: March copies it.
        Db().Execute(
            QStringLiteral("insert into TAXDECLARATION (STARTDATE, ENDDATE, CALCMETHOD, redbatch, TaxID) "
                           "values ('2014-02-01', '2014-02-28', 1, '-', ?)"),
            {collector});
        // Kept before the lines are inserted, because they move LastInsertId().
        february = int(Db().LastInsertId());
        int n = 0;
        // The formulas are constants, while the stored sums are '0'. A 10 or 5 in a new
        // declaration therefore shows that the formula was worked out and the old sum was not
        // copied. The counter gives each line its place in HIDENLINENO.
        for (const auto& [no, formula] : {std::pair{"1", "10"}, std::pair{"12", "5"}})
            Db().Execute(QStringLiteral("insert into TAXDECLARATION_DETAILS (PARENTID, LINENO, DESCRIPTION, "
                                        "CALCULATION, TOTALSUM, HIDENLINENO) values (?, ?, ?, ?, '0', ?)"),
                         {february, QLatin1String(no), QStringLiteral("Line ") + QLatin1String(no),
                          QLatin1String(formula), ++n});
        keptOpenAddress = TfrmTaxDeclaration::OpenAddress;
        // From here on the address is only noted in the list, so no test can start a browser.
        TfrmTaxDeclaration::OpenAddress = [this](const QUrl& url) { opened << url.toString(); };
    }
    void TearDown() override
    {
        TDatabase::FailNthWriteForTests(0);
        // SetUp() may have returned before the handler was kept. Putting back an empty function
        // would then wipe out the real one.
        if (keptOpenAddress)
            TfrmTaxDeclaration::OpenAddress = keptOpenAddress;
        // Destroyed while its localization and the session still exist.
        window.reset();
        localization.reset();
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    int Account(const char* code)
    {
        Db().Execute(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values (?, ?, "
                           "1, 0, 0)"),
            {QLatin1String(code), QLatin1String(code)});
        return int(Db().LastInsertId());
    }
    TfrmTaxDeclaration& Window()
    {
        // Built on first use, so a test can still change the ledger or the settings before the
        // window reads them.
        if (!window)
            window = std::make_unique<TfrmTaxDeclaration>(nullptr, QStringLiteral("EE"));
        return *window;
    }
    QStringList Books()
    {
        // Two copies of these five tables are compared to show that a refused or failed save left
        // nothing behind. The lock table is not among them and is checked with Held().
        QStringList all;
        for (const char* table : {"TAXDECLARATION", "TAXDECLARATION_DETAILS", "BATCHES", "ENTRIES", "PAID2"})
            all << TableAsText(Db(), QLatin1String(table));
        return all;
    }
    int Held()
    {
        // Rows of any user count, so a lock that another user has taken over is still included.
        return Db().ExecuteScalar(QStringLiteral("select count(*) from INUSE where TUNNUS = 'TAX'")).toInt();
    }

    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmTaxDeclaration> window;
    QStringList opened;
    std::function<void(const QUrl&)> keptOpenAddress;
    int collector = 0, february = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, TaxDeclarationSaveWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(TaxDeclarationSaveWindowTest, SaveWritesTheClosingEntryAndAFailureKeepsTheEdit)
{
    TfrmTaxDeclaration& w = Window();
    // True asks for the formula method, which copies February's lines. Without it the window uses
    // the definition for the period, as a later test does.
    w.btnNewClick(true);
    ASSERT_TRUE(w.Editing());
    w.lookupTaxAccount->setCurrentIndex(w.lookupTaxAccount->findData(collector));
    // Queued in advance because the save asks whether to open the page before it returns.
    TModalHub::QueueAnswer(TModalAnswer::No()); // the tax office's page
    messages.clear();
    w.btnSaveClick();
    ASSERT_FALSE(w.Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(w.SaveError);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.btnBatch->text(), QStringLiteral("KD - 1"));
    const int march = w.ShownDeclarationId();
    // Sorted by HIDENLINENO, since LINENO is text. Each sum must be there both as text and as a
    // number.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select LINENO, TOTALSUM, TOTALSUMNUM from TAXDECLARATION_DETAILS "
                                        "where PARENTID = ? order by HIDENLINENO"),
                         {march}),
              (QStringList{QStringLiteral("1|10|10"), QStringLiteral("12|5|5")}));
    // The obligation to the tax office is the payable line's 5, not the sum of the lines.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select TOTALSUM from PAID2 where PARENTID = ?"), {march})
                  .toDouble(),
              5.0);

    // Edit and save again with each write failing in turn: the edit, its lock and the books stay.
    w.btnEditClick();
    ASSERT_TRUE(w.Editing());
    EXPECT_EQ(Held(), 1);
    const QStringList before = Books();
    // Each round lets one more write through before the failure. The loop ends with the first save
    // that leaves edit mode, and the limit of 60 stops it if none ever does.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 60);
        messages.clear();
        TDatabase::FailNthWriteForTests(n);
        // Needed in each round, as the test cannot know which one will get as far as the question.
        TModalHub::QueueAnswer(TModalAnswer::No());
        w.btnSaveClick();
        TDatabase::FailNthWriteForTests(0);
        if (!w.Editing())
            break;
        // A save that failed early never asked its question. The unused answer is dropped so that
        // it cannot answer a later one.
        TModalHub::Reset();
        EXPECT_TRUE(w.SaveError);
        EXPECT_EQ(Held(), 1);
        EXPECT_EQ(Books(), before);
        EXPECT_FALSE(messages.isEmpty());
    }
    // The last round failed only the lock's release, after the save: the row is left to go stale.
    EXPECT_FALSE(w.SaveError);
    EXPECT_EQ(w.btnBatch->text(), QStringLiteral("KD - 1"));
    // Clears the lock row that was left, so the next edit starts with a lock of its own.
    Db().Execute(QStringLiteral("delete from INUSE"));

    // Another workstation took over the lock: the save is refused and the edit stays.
    w.btnEditClick();
    ASSERT_TRUE(w.Editing());
    // Changes the owner of the lock row while the window is still in edit, as if another user had
    // taken it over. The save has to notice this from the database.
    Db().Execute(QStringLiteral("update INUSE set USER_ID = 'bert' where TUNNUS = 'TAX'"));
    messages.clear();
    w.btnSaveClick();
    EXPECT_TRUE(w.Editing());
    EXPECT_EQ(messages, QStringList{QLatin1String(DeclarationSaveText::LockLost)});
    Db().Execute(QStringLiteral("delete from INUSE"));
    w.btnCancelClick();

    // February is not the latest; March goes after the question, with its transaction.
    ASSERT_TRUE(w.tblDeclarations->Locate(QStringLiteral("ID"), february));
    messages.clear();
    w.btnDeleteClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(DeclarationSaveText::NotLatest)});
    ASSERT_TRUE(w.tblDeclarations->Locate(QStringLiteral("ID"), march));
    // Locate() only moves the table's row. This call brings the window into line with March before
    // Delete is pressed.
    w.viewmode();
    TModalHub::QueueAnswer(TModalAnswer::Yes());
    w.btnDeleteClick();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from TAXDECLARATION")).toInt(), 1);
    // Only the closing batch has module 'D'; the sales batch has 'M' and is not counted.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from BATCHES where MODULEID = 'D'")).toInt(),
              0);
    EXPECT_EQ(w.ShownDeclarationId(), february);
    messages.clear();
    w.btnBatchClick(TJournalPrintAction::Pdf);
    EXPECT_EQ(messages, QStringList{QLatin1String(DeclarationClosingText::NoTransaction)});
    EXPECT_TRUE(opened.isEmpty());
}

// The window's keys as a user presses them in its grid: Ctrl+S and F10 do nothing while viewing,
// Ctrl+N starts a declaration as New does, and Ctrl+S and F10 save it; New's key does nothing while
// a declaration is being edited.
TEST_P(TaxDeclarationSaveWindowTest, KeysStartAndSaveADeclaration)
{
    TfrmTaxDeclaration& w = Window();
    w.show();
    w.activateWindow();
    // Keys go to the focused widget, and there is one only in an active window, so the test has to
    // wait here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // At the smallest width a caption that does not fit would show up in the button check at the
    // end of the loop.
    w.resize(w.minimumWidth(), w.height()); // as narrow as the user may make it
    const auto press = [&w](int key, Qt::KeyboardModifiers modifiers = {}) {
        // The focus is put in the grid before each key, since the shortcuts have to work from
        // there. The window itself takes the key if nothing has the focus.
        w.cxRows->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key(key),
                        modifiers);
    };
    const auto count = [this] {
        return Db().ExecuteScalar(QStringLiteral("select count(*) from TAXDECLARATION")).toInt();
    };
    // The second pass starts with the declaration saved in the first one, so each pass compares
    // with its own starting count.
    for (const int saveKey : {int(Qt::Key_S), int(Qt::Key_F10)}) {
        const Qt::KeyboardModifiers modifiers = saveKey == Qt::Key_S ? Qt::ControlModifier : Qt::NoModifier;
        SCOPED_TRACE(saveKey);
        const int before = count();
        press(saveKey, modifiers);
        EXPECT_FALSE(w.Editing());
        press(Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(w.Editing()) << messages.join(QLatin1Char('|')).toStdString();
        // The shown declaration is noted so that a second Ctrl+N can be seen to change nothing.
        const int shown = w.ShownDeclarationId();
        press(Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(w.ShownDeclarationId(), shown);
        w.lookupTaxAccount->setCurrentIndex(w.lookupTaxAccount->findData(collector));
        // The tax office's page is not opened, whatever the save asks.
        TModalHub::QueueAnswer(TModalAnswer::No());
        TModalHub::QueueAnswer(TModalAnswer::No());
        press(saveKey, modifiers);
        EXPECT_FALSE(w.Editing()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(count(), before + 1) << TModalHub::ShownTexts().join(QLatin1Char('|')).toStdString();
        // Two answers were queued and the save may have used fewer. What is left must not reach
        // the next pass.
        TModalHub::Reset();
        // The batch button now names the saved declaration; no button's caption is cut for it.
        QCoreApplication::sendPostedEvents();
        for (const QToolButton* button : {w.btnNew, w.btnSave, w.btnCancel, w.btnDelete, w.btnBatch})
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->objectName().toStdString() << " " << button->text().toStdString();
    }
}

TEST_P(TaxDeclarationSaveWindowTest, ThePaidCellListsThePaymentsOfTheObligation)
{
    TfrmTaxDeclaration& w = Window();
    w.btnNewClick(true);
    w.lookupTaxAccount->setCurrentIndex(w.lookupTaxAccount->findData(collector));
    TModalHub::QueueAnswer(TModalAnswer::No());
    w.btnSaveClick();
    ASSERT_FALSE(w.Editing());
    const int obligation = Db().ExecuteScalar(QStringLiteral("select ID from PAID2 where PARENTID = ?"),
                                              {w.ShownDeclarationId()})
                               .toInt();
    ASSERT_GT(obligation, 0);
    std::vector<TLinkedDocumentsRequest> shown;
    const auto keep = ShowLinkedDocuments;
    ShowLinkedDocuments = [&shown](const TLinkedDocumentsRequest& r) { shown.push_back(r); };
    messages.clear();
    // Without payments the user gets a message and no list is requested.
    w.ShowTaxPayments();
    EXPECT_EQ(messages, QStringList{QLatin1String(TaxObligationText::NoPayments)});
    // The first round leaves one payment of 2.0 and the second adds 1.5, so the two clicks see one
    // and two payments and the paid sum ends at 3.5.
    for (double amount : {2.0, 1.5}) {
        Db().Execute(QStringLiteral("insert into PAYMENTS (DATE, BANKID, SUMMA) values ('2014-04-10', 1, ?)"),
                     {amount});
        Db().Execute(
            QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, MODULEID, SUMMA) values (?, ?, "
                           "'T', ?)"),
            {Db().LastInsertId(), obligation, amount});
        Db().Execute(QStringLiteral("update PAID2 set PAID = PAID + ? where ID = ?"), {amount, obligation});
        // The rows were written straight to the database, so the window must read them again
        // before it can show the new paid sum.
        w.ReadDeclarations();
        w.viewmode();
        ASSERT_TRUE(w.qLines->Locate(QStringLiteral("LINENO"), QStringLiteral("12")));
        w.cxRowsCellClick();
    }
    ShowLinkedDocuments = keep;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Rows.size(), 1u);
    EXPECT_TRUE(shown[0].OpenAtOnce);
    EXPECT_EQ(shown[1].Rows.size(), 2u);
    // With two payments the user has to choose, so the list is shown and neither is opened at
    // once.
    EXPECT_FALSE(shown[1].OpenAtOnce);
    EXPECT_EQ(shown[1].CallerKind, QLatin1String(DeclarationClosingText::CallerKind));
    EXPECT_EQ(w.qLines->FieldByName(QStringLiteral("PAID"))->AsFloat(), 3.5);
}

TEST_P(TaxDeclarationSaveWindowTest, ADifferenceOfThirtyCentsIsExplained)
{
    // 5.30 of sales VAT against 5.00 payable: 0.30 to the rounding revenue account, and the window says so.
    Db().Execute(QStringLiteral("update ENTRIES set CREDIT = 5.30 where CREDIT = 5"));
    SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString::number(Account("W8000")));
    TfrmTaxDeclaration& w = Window();
    w.btnNewClick(true);
    w.lookupTaxAccount->setCurrentIndex(w.lookupTaxAccount->findData(collector));
    QString difference;
    // The dialog's text is read while it is open, because the form belongs to the save. The cast
    // relies on this being the first question, so the order of the queued answers matters.
    TModalHub::QueueAnswer(TModalAnswer::Do([&difference](TForm& form) {
        difference = static_cast<TfrmTaxDeclaration_Message&>(form).DifferenceText;
        return int(mrOk);
    }));
    TModalHub::QueueAnswer(TModalAnswer::Yes()); // the tax office's page: not a web address here
    w.btnSaveClick();
    ASSERT_FALSE(w.Editing()) << messages.join(QLatin1Char('|')).toStdString();
    // 5.00 payable less 5.30 in the ledger is -0.30, which the dialog writes without the trailing
    // zero.
    EXPECT_EQ(difference, QStringLiteral("-0.3 EUR"));
    EXPECT_EQ(w.tblDeclarations->FieldByName(QStringLiteral("redbatch"))->AsString().trimmed(),
              QStringLiteral("X"));
    // The answer was Yes, yet nothing was opened, because the address is checked before it is
    // used.
    EXPECT_TRUE(opened.isEmpty());
}

// March's sales include 100.00 at 24 %, a rate that the 2014 set does not count: Save names it with its
// amount and saves nothing until the user answers Yes.
TEST_P(TaxDeclarationSaveWindowTest, SaveAsksAboutTurnoverThatNoLineCounts)
{
    Db().Execute(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID, "
                                "TAXTYPEID) values ('W24', 'W24', 24, 0, 0, 1)"));
    const int rate = int(Db().LastInsertId());
    Db().Execute(QStringLiteral(
        "insert into BATCHES (NR, DATE, MODULEID, ISDELETED) values (2, '2014-03-12', 'M', 0)"));
    // The values in braces are worked out from left to right, so LastInsertId() still gives the
    // batch before Account() inserts a row of its own. Swapping the order would book the entry to
    // the wrong batch.
    Db().Execute(
        QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT, MODULEID, TAXID) "
                       "values (?, 1, ?, 0, 100, 'M', ?)"),
        {Db().LastInsertId(), Account("W3000"), rate});
    TfrmTaxDeclaration& w = Window();
    // Without the formula method the lines come from the definition, which knows the rates it
    // counts. The turnover of 100 at 24 % falls outside them.
    w.btnNewClick(); // the definition of 2014
    ASSERT_TRUE(w.Editing());
    ASSERT_FALSE(w.FormulaMethod);
    w.lookupTaxAccount->setCurrentIndex(w.lookupTaxAccount->findData(collector));
    const QStringList before = Books();
    TModalHub::QueueAnswer(TModalAnswer::No());
    w.btnSaveClick();
    EXPECT_TRUE(w.Editing());
    // Answering No counts as a save that did not happen: the edit stays open and the books are as
    // before.
    EXPECT_TRUE(w.SaveError);
    EXPECT_EQ(Books(), before);
    const QStringList asked = TModalHub::ShownTexts();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.last().startsWith(QLatin1String(DeclarationSaveText::Uncounted)))
        << asked.last().toStdString();
    // The amount is built with the same formatting function, so the check does not depend on the
    // decimal sign in use.
    EXPECT_TRUE(
        asked.last().contains(QStringLiteral("W24 (24 %): ") + FormatFloat(QStringLiteral("0.00"), 100)))
        << asked.last().toStdString();

    // Forgets the first save's question and any answer left over, so the three answers below meet
    // the second save in order.
    TModalHub::Reset();
    TModalHub::QueueAnswer(TModalAnswer::Yes()); // save without it
    TModalHub::QueueAnswer(TModalAnswer::Ok());  // the closing entry's difference, when told
    TModalHub::QueueAnswer(TModalAnswer::No());  // the tax office's page
    w.btnSaveClick();
    EXPECT_FALSE(w.Editing()) << messages.join(QLatin1Char('|')).toStdString();
    // February and the new declaration; the refused first save added none.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from TAXDECLARATION")).toInt(), 2);
}

// The payment window's state is asked at each save: busy, the save is refused and the edit stays;
// once that window has saved its payment (still open), the next save goes through.
TEST_P(TaxDeclarationSaveWindowTest, APaymentWindowIsAskedAtEverySave)
{
    bool paymentEditing = true;
    int asked = 0;
    const auto kept = TfrmTaxDeclaration::PaymentBeingEdited;
    // Counts the calls as well as answering them, so the test can tell a fresh question from a
    // remembered answer.
    TfrmTaxDeclaration::PaymentBeingEdited = [&] {
        ++asked;
        return paymentEditing;
    };
    TfrmTaxDeclaration& w = Window();
    w.btnNewClick(true);
    w.lookupTaxAccount->setCurrentIndex(w.lookupTaxAccount->findData(collector));
    messages.clear();
    w.btnSaveClick();
    EXPECT_TRUE(w.Editing());
    EXPECT_EQ(messages, QStringList{QLatin1String(DeclarationSaveText::PaymentBeingEdited)});
    // Only the state changes here; the declaration window is told nothing and has to ask again.
    paymentEditing = false; // the payment was saved; its window stays open
    TModalHub::QueueAnswer(TModalAnswer::No());
    w.btnSaveClick();
    TfrmTaxDeclaration::PaymentBeingEdited = kept;
    EXPECT_FALSE(w.Editing()) << messages.join(QLatin1Char('|')).toStdString();
    // One question for each of the two saves: New does not ask, and the first answer is not
    // reused.
    EXPECT_EQ(asked, 2);
}

TEST(TaxOfficeAddress, OnlyWebAddressesOpen)
{
    const std::pair<const char*, bool> cases[] = {{"https://www.tax.example/file", true},
                                                  {"http://tax.example", true},
                                                  {" HTTPS://tax.example ", true},
                                                  {"file:///etc/passwd", false},
                                                  {"/usr/bin/xterm", false},
                                                  {"javascript:alert(1)", false},
                                                  {"ftp://tax.example", false},
                                                  {"https://", false},
                                                  {"URL_IRS_DECLARATION", false},
                                                  {"", false}};
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(TaxOfficeAddressAllowed(QLatin1String(address)), allowed) << address;
}

} // namespace
