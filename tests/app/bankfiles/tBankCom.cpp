// The payment order list on both engines through its handlers: ticks written through beside another
// workstation's, an order gone under the list, the edit lock's age, Delete giving reservations back
// (also when a write fails), and the payment file: a refused order lit while it is told, a cancelled
// file dialog, and a written file that marks exactly its orders.

#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "bankfiles/fBankCom.h"
#include "bankfiles/uCreditTransfer.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/os/uProcess.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "platform/zip/uZip.h"
#include "tests/app/bankfiles/tBankFilesHelp.h"
#include "tests/app/tEngineSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Fixture for the payment order list: set-up stores two accounts, one vendor and a window not yet
// shown. A test then inserts orders, calls ShowBank, runs the window's handlers directly and
// compares both the stored rows and what the widgets show.
class BankComWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // When the base class reports a stop, the window stays null and the ids stay 0, so test
        // bodies repeat this check before they touch either.
        if (Stopped())
            return;
        UseEstonianRules();
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        Db().Execute(
            QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, BIC_SWIFT, CURRENCYID, PAYMENTNR, "
                           "ACTIVEIN) values ('First', 'EE382200221020145685', 'HABAEE2X', ?, 7, 1), "
                           "('Second', 'EE471000001020145685', 'HABAEE2X', ?, 30, 1)"),
            {eur, eur});
        // The ids are looked up by name because one statement inserted both accounts, so a single
        // last insert id could not give the two.
        bank = Db().ExecuteScalar(QStringLiteral("select ID from BANK where BANKNAME = 'First'")).toInt();
        otherBank =
            Db().ExecuteScalar(QStringLiteral("select ID from BANK where BANKNAME = 'Second'")).toInt();
        SetUserSetting(Db(), QStringLiteral("company-name"), QStringLiteral("Acme"));
        Db().Execute(QStringLiteral("insert into CONTACTS (Company, RelationType, IsTaxCollector) "
                                    "values ('Vendor A', 1, 0)"));
        vendor = int(Db().LastInsertId());
        window = std::make_unique<TfrmBankCom>();
        // The window's folder and clock are pinned, so files land in a folder that goes with the
        // fixture and nothing taken from Now changes between runs.
        window->DesktopFolder = desktop.path();
        window->Now = QDateTime(QDate(2014, 3, 21), QTime(10, 0));
    }
    void TearDown() override
    {
        // The window goes first, while the session it was built on still stands; the base class
        // ends that afterwards.
        window.reset();
        EngineWindowTest::TearDown();
    }
    // Stores an unsent order for the vendor and returns its id. A bankId of 0 stands for the first
    // account; doPay is "X" for ticked and "-" for unticked. The list does not learn of the order
    // until it is next read.
    int Order(int docNo, double summa, const char* account, int bankId = 0, const char* doPay = "X")
    {
        Db().Execute(
            QStringLiteral("insert into BPAYMENTS (BANKID, DATE, PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, "
                           "DOPAY, SENT, DOCNO, REFERENCENR, ACCOUNTNR) values (?, '2014-03-20', ?, ?, 1, ?, "
                           "?, ?, ?, '', ?)"),
            {bankId ? bankId : bank, vendor, eur, summa, QLatin1String(doPay), false, docNo,
             QLatin1String(account)});
        return int(Db().LastInsertId());
    }
    // An open item with this much reserved, and an order line reserving part of it.
    int Reserved(const char* table, int order, double total, double reserved, const char* module)
    {
        // A table name cannot be bound as a parameter, so it goes into the text, while the values
        // are bound. PAID and the order line's SUMMA get the same amount: with 20 reserved of 100,
        // giving the line back must leave PAID at 0.
        Db().Execute(
            QStringLiteral("insert into %1 (TOTALSUM, PAID, CURRENCYID, PARTNERID) values (?, ?, ?, ?)")
                .arg(QLatin1String(table)),
            {total, reserved, eur, vendor});
        const int item = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("insert into BPAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, DESCRIPTION, "
                                    "SUMMA, ACCOUNTID, MODULEID) values (?, ?, 0, 'Bill No. 17', ?, 0, ?)"),
                     {order, item, reserved, QLatin1String(module)});
        return item;
    }
    // Formats expected totals with the separators in force, so comparisons with edtSum do not
    // depend on a fixed spelling of the number.
    static QString Money(double value) { return FormatFloat(QStringLiteral(",0.00"), value); }
    double Paid(const char* table, int id)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select PAID from %1 where ID = ?").arg(QLatin1String(table)), {id})
            .toDouble();
    }
    // Folds an order's stored state into one string for comparison: "X open" is ticked and unsent,
    // "- sent" is unticked and sent, "gone" means no such row. The tick is trimmed so that padding
    // from a fixed-width column cannot matter.
    QString Flags(int order)
    {
        const auto rows =
            Db().ExecuteRows(QStringLiteral("select DOPAY, SENT from BPAYMENTS where ID = ?"), {order});
        if (rows.empty())
            return QStringLiteral("gone");
        return rows.front()[0].toString().trimmed() +
               (rows.front()[1].toBool() ? QStringLiteral(" sent") : QStringLiteral(" open"));
    }
    // The refresh comes last so that the list holds the chosen account's orders as stored now.
    // Orders inserted after this call need another refresh to appear.
    void ShowBank(int bankId)
    {
        window->Show();
        window->SetBankId(bankId);
        window->btnRefreshClick();
    }
    // A lock row of another user on the order, refreshed seconds ago by the database's clock.
    void LockedBy(int order, int secondsAgo)
    {
        // The age is counted back from the database's clock, not this machine's, since the two may
        // differ by more than the few seconds that decide between a live lock and an abandoned
        // one. The tests use 10 seconds for the first and 46 for the second.
        const QDateTime at = TEditLocks::DatabaseNow(&Db()).addSecs(-secondsAgo);
        Db().Execute(
            QStringLiteral("insert into INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) values (?, ?, ?, ?)"),
            {QLatin1String(LockKind::PaymentOrder), order, QStringLiteral("mari"),
             TEditLocks::StoredTime(QDateTimeToDateTime(at))});
    }

    // Owned here except in the layout test, which releases it because the window deletes itself on
    // closing.
    std::unique_ptr<TfrmBankCom> window;
    QTemporaryDir desktop;
    int eur = 0, bank = 0, otherBank = 0, vendor = 0;
};

// A bank account added while the list stands open (as the bank register does) is shown when it is
// chosen, as after saving an order from it.
TEST_P(BankComWindowTest, ABankAccountAddedWhileTheListIsOpenIsShownWhenChosen)
{
    ShowBank(bank);
    Db().Execute(
        QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, BIC_SWIFT, CURRENCYID, PAYMENTNR, "
                       "ACTIVEIN) values ('Third', 'EE382200221020145685', 'HABAEE2X', ?, 1, 1)"),
        {eur});
    const int third = int(Db().LastInsertId());
    // No refresh stands between the insert and this call, so choosing the account must itself find
    // the new row.
    window->SetBankId(third);
    EXPECT_EQ(window->BankId(), third);
    EXPECT_EQ(window->lstBank->Text(), QStringLiteral("Third"));
}

TEST_P(BankComWindowTest, TicksAreWrittenThroughBesideAnotherWorkstationsTicks)
{
    if (Stopped())
        return;
    const int first = Order(1, 100.10, "EE471000001020145685");
    const int second = Order(2, 0.20, "EE471000001020145685");
    // An order on the other account must stay out of both the row count and the total: 100.10 +
    // 0.20 = 100.30 over two rows.
    Order(3, 50, "EE471000001020145685", otherBank);
    ShowBank(bank);
    ASSERT_EQ(window->OpenGrid->Model()->rowCount(), 2);
    EXPECT_EQ(window->edtSum->text(), Money(100.30));

    // Another workstation unticks the second order after this list was read.
    TDatabase other;
    // A second connection plays the other workstation. The list still holds "X" for the second
    // order while the database now has "-".
    session.Connect(other);
    other.Execute(QStringLiteral("update BPAYMENTS set DOPAY = '-' where ID = ?"), {second});

    window->OpenGridDOPAYPropertiesEditValueChanged(window->RowOf(first), false);
    EXPECT_EQ(Flags(first), QStringLiteral("- open"));
    // The write must touch the changed order alone. Writing back all the ticks the list holds
    // would turn this one into "X" again.
    EXPECT_EQ(Flags(second), QStringLiteral("- open"));
    EXPECT_EQ(window->edtSum->text(), Money(0.20)); // this list's view until it is read again
    window->btnRefreshClick();
    EXPECT_EQ(window->edtSum->text(), Money(0));

    // An order deleted under the list: told, and the list read again.
    other.Execute(QStringLiteral("delete from BPAYMENTS where ID = ?"), {first});
    window->OpenGridDOPAYPropertiesEditValueChanged(window->RowOf(first), true);
    // Asserted, not just expected, because last() on an empty list is undefined.
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("has been deleted by another user")));
    // RowOf gives -1 for an order the list does not hold; the second order is the one row left.
    EXPECT_EQ(window->RowOf(first), -1);
    EXPECT_EQ(window->OpenGrid->Model()->rowCount(), 1);
}

TEST_P(BankComWindowTest, EditIsRefusedUnderALiveLockAndTakesAnAbandonedOne)
{
    if (Stopped())
        return;
    const int order = Order(1, 10, "EE471000001020145685");
    LockedBy(order, 10);
    ShowBank(bank);
    // Edit works on the focused order, so the focus is set before the handler runs.
    window->FocusOrder(order);
    window->btnEditClick();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("mari"))) << messages.last().toStdString();
    // The refusal must come before the editor: no modal window may have been shown.
    EXPECT_EQ(TModalHub::Shown().size(), 0);

    // The first lock is removed so that the order has a single lock row, now 46 seconds old.
    Db().Execute(QStringLiteral("delete from INUSE"));
    LockedBy(order, 46);
    messages.clear();
    // Answers are queued before the click, since the modal window runs inside the handler and
    // takes its answer there.
    TModalHub::QueueAnswer(TModalAnswer::Cancel()); // the editor opens and is left at once
    window->btnEditClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // An empty queue proves that the editor did open and used the answer; without this, a handler
    // that silently did nothing would pass too.
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from INUSE where USER_ID = 'mari'")).toInt(),
              0);
}

TEST_P(BankComWindowTest, DeleteGivesReservationsBackAndAFailedWriteChangesNothing)
{
    if (Stopped())
        return;
    const int order = Order(1, 30, "EE471000001020145685");
    // Two items in different tables, reserved through lines of modules "B" and "T", so that both
    // ways of giving back are exercised by one deletion.
    const int item = Reserved("PAID", order, 100, 20, "B");
    const int tax = Reserved("PAID2", order, 50, 10, "T");
    ShowBank(bank);

    // Under another user's live lock Delete must leave the order as it was. No answer is queued
    // for this click.
    LockedBy(order, 10);
    window->FocusOrder(order);
    window->btnDeleteClick();
    EXPECT_EQ(Flags(order), QStringLiteral("X open"));
    Db().Execute(QStringLiteral("delete from INUSE"));

    bool deleted = false;
    // Makes the first write fail, then the second, and so on, until n is past the last write of a
    // deletion and it goes through. If a deletion took four writes, rounds 1 to 4 would fail and
    // round 5 would delete. The bound of 40 ends the loop should deletion never succeed.
    for (int n = 1; n < 40 && !deleted; ++n) {
        SCOPED_TRACE(n);
        messages.clear();
        // A round uses up its confirmation, so a new one is queued for the next.
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        TDatabase::FailNthWriteForTests(n);
        window->FocusOrder(order);
        window->btnDeleteClick();
        // Zero disarms the failure, so a count not reached in this round cannot hit later
        // statements.
        TDatabase::FailNthWriteForTests(0);
        deleted = Flags(order) == QLatin1String("gone");
        if (deleted)
            break;
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().startsWith(QStringLiteral("Unable to delete payment order")));
        // After a failure at any point the order and both reservations must be whole: 20 and 10
        // still reserved, with nothing given back halfway.
        EXPECT_EQ(Flags(order), QStringLiteral("X open"));
        EXPECT_DOUBLE_EQ(Paid("PAID", item), 20);
        EXPECT_DOUBLE_EQ(Paid("PAID2", tax), 10);
    }
    // Tells a finished deletion from a loop that ran out of rounds.
    ASSERT_TRUE(deleted);
    EXPECT_DOUBLE_EQ(Paid("PAID", item), 0);
    EXPECT_DOUBLE_EQ(Paid("PAID2", tax), 0);
    EXPECT_EQ(window->OpenGrid->Model()->rowCount(), 0);
}

TEST_P(BankComWindowTest, ARefusedOrderIsLitWhileItIsToldAndNothingIsWritten)
{
    if (Stopped())
        return;
    // A good order beside the bad one: one refused order must stop the whole file.
    Order(1, 10, "EE471000001020145685");
    const int bad = Order(2, 5, "EE00BAD");
    ShowBank(bank);
    bool litWhileTold = false;
    // The row's colour is there only while the message is up, so it has to be read from inside the
    // message hook. The hook also appends the text to messages, which the checks below read.
    SetMessageWindowHook([&](const QString& text) {
        messages << text;
        const int row = window->RowOf(bad);
        litWhileTold = row >= 0 && window->RowColor(row) == QColor(255, 202, 202);
    });
    TModalHub::QueueAnswer(TModalAnswer::WithText(desktop.filePath(QStringLiteral("pay.xml"))));
    window->btnOKClick();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains(QLatin1String(CreditTransferText::BadPayeeAccount)))
        << messages.join(QLatin1Char('|')).toStdString() << messages.last().toStdString();
    EXPECT_TRUE(litWhileTold);
    // An invalid QColor means the row has no colour of its own: the mark is gone once the message
    // has been told.
    EXPECT_FALSE(window->RowColor(window->RowOf(bad)).isValid());
    EXPECT_FALSE(QFile::exists(desktop.filePath(QStringLiteral("pay.xml"))));
    EXPECT_EQ(Flags(bad), QStringLiteral("X open"));
}

TEST_P(BankComWindowTest, TheFileMarksExactlyItsOrdersAndACancelledDialogWritesNothing)
{
    if (Stopped())
        return;
    // Three cases: ticked on the shown account, unticked on it, and ticked on the other account.
    const int ticked = Order(1, 10.05, "EE471000001020145685");
    const int unticked = Order(2, 7, "EE471000001020145685", 0, "-");
    const int elsewhere = Order(3, 9, "EE471000001020145685", otherBank);
    ShowBank(bank);
    const QString path = desktop.filePath(QStringLiteral("pay.xml"));

    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    window->btnOKClick();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(Flags(ticked), QStringLiteral("X open"));

    // Ticked by another workstation after the list was read: the file takes the orders as stored.
    TDatabase other;
    session.Connect(other);
    other.Execute(QStringLiteral("update BPAYMENTS set DOPAY = 'X' where ID = ?"), {unticked});
    messages.clear();
    TModalHub::QueueAnswer(TModalAnswer::WithText(path));
    window->btnOKClick();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last(), QLatin1String(CreditTransferText::Created))
        << messages.join(QLatin1Char('|')).toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    // 10.05 + 7 = 17.05. Taking the ticks from the list would give 10.05, and letting in the other
    // account's order would give 26.05.
    EXPECT_TRUE(xml.contains("<CtrlSum>17.05</CtrlSum>")) << xml.toStdString();
    // An order put into the file loses its tick and becomes sent in one go, so it is not offered
    // for payment again.
    EXPECT_EQ(Flags(ticked), QStringLiteral("- sent"));
    EXPECT_EQ(Flags(unticked), QStringLiteral("- sent"));
    EXPECT_EQ(Flags(elsewhere), QStringLiteral("X open"));
    EXPECT_EQ(window->edtSum->text(), Money(0));
}

// A tick through the grid is written through once the grid is done; Excel writes the rows as shown and
// opens the file (a cancelled dialog writes nothing); Help opens the topic; the column layout outlives
// the window.
TEST_P(BankComWindowTest, GridTickExcelHelpAndLayout)
{
    if (Stopped())
        return;
    const int order = Order(1, 12.5, "EE471000001020145685");
    ShowBank(bank);
    TGridColumn* toPay = window->OpenGrid->ColumnByName(QStringLiteral("OpenGridDOPAY"));
    window->OpenGrid->ToggleCheck(window->RowOf(order), toPay);
    // The grid's write comes after its own handling of the toggle, so the events must run before
    // the stored tick is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(Flags(order), QStringLiteral("- open"));
    EXPECT_EQ(window->edtSum->text(), Money(0));

    // Records what would be opened on the desktop. Its count is checked before ExpectHelpOpens,
    // which sets up a recorder of its own.
    TDesktopOpenRecorder opened;
    const QString sheet = desktop.filePath(QStringLiteral("orders.xlsx"));
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    EXPECT_FALSE(window->btnExcelClick());
    TModalHub::QueueAnswer(TModalAnswer::WithText(sheet));
    ASSERT_TRUE(window->btnExcelClick()) << messages.join(QLatin1Char('|')).toStdString();
    TZipReader zip(sheet);
    // An xlsx file is a zip archive, and its cell texts are looked for in the shared strings part.
    EXPECT_TRUE(zip.ExtractToMemory(QStringLiteral("xl/sharedStrings.xml")).contains("Vendor A"));
    // A single target also proves that the cancelled export opened nothing.
    ASSERT_EQ(opened.Targets().size(), 1);
    EXPECT_TRUE(opened.Targets()[0].endsWith(QStringLiteral("orders.xlsx")));
    QTemporaryDir languages;
    UseTestHelpSite(*session.Data(), languages.path());
    ExpectHelpOpens(*window, "dxBarButton1", QStringLiteral("17"));

    TGridColumn* vendorColumn = window->OpenGrid->ColumnByName(QStringLiteral("OpenGridPARTNERID"));
    vendorColumn->SetWidth(321);
    vendorColumn->SetIndex(0);
    // Ownership is given up before closing; otherwise the pointer would delete a window that has
    // already deleted itself.
    window.release()->Close(); // the list frees itself
    // Deferred deletions wait for the event loop, so they are sent by hand here. From this point
    // vendorColumn points to a destroyed column until it is looked up again in the new window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(
        QFile::exists(QDir(session.Data()->PrivateFolder).filePath(QStringLiteral("grid_openBankCom.ini"))));
    window = std::make_unique<TfrmBankCom>();
    vendorColumn = window->OpenGrid->ColumnByName(QStringLiteral("OpenGridPARTNERID"));
    // The new window was given no layout by the test, so width 321 and first place can come only
    // from what the old one stored.
    EXPECT_EQ(vendorColumn->Width(), 321);
    EXPECT_EQ(vendorColumn->Index(), 0);
}

// Runs the tests above once on each engine, with the engine's name in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, BankComWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
