#include "maintenance/fArchive.h"

#include "app/fUserLogin.h"
#include "maintenance/fArchiveOpen.h"
#include "maintenance/uArchiveMove.h"
#include "maintenance/uArchiveRules.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/os/uFileLock.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uDBGrid.h"
#include "tests/app/tEngineSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

// Another program holding the company open: a shared hold of the company folder, or the server's
// company lock on a connection of its own; let go when destroyed.
class TArchiveOtherProgram {
public:
    explicit TArchiveOtherProgram(TEngineSession& session)
    {
        session.Connect(FDb);
        FHolds = FDb.IsServer() ? TryHoldServerCompany(FDb, false)
                                : FLock.Lock(QDir(FDb.Directory()).filePath(QStringLiteral("company.lck")),
                                             TLockMode::Shared);
    }
    ~TArchiveOtherProgram()
    {
        if (FDb.IsServer() && FHolds)
            ReleaseServerCompany(FDb);
        FLock.Unlock();
    }
    bool Holds() const { return FHolds; }

private:
    TDatabase FDb;
    TFileLock FLock;
    bool FHolds = false;
};

class ArchiveWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetCountryFormatSettings(QStringLiteral("EE"));
        UseEstonianRules();
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        // 2013 is a closed year: its months may be archived; 2014 stays active.
        Db().Execute(
            QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values "
                           "('2013', '2013-01-01', '2013-12-31', 0, 0, 0)"));
        Db().Execute(QStringLiteral("update PERIODS set ACTIVE = 1 where START >= '2014-01-01'"));
        account = Insert(
            "insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values ('W1', 'W1', 0, 0, 0)");
        customer = Insert("insert into CONTACTS (Company, RELATIONTYPE) values ('Buyer', 0)");
        window = std::make_unique<TfrmArchive>();
        window->SetToday(EncodeDate(2014, 5, 6));
        window->Show();
    }
    void TearDown() override
    {
        window.reset();
        EngineWindowTest::TearDown();
    }
    int Insert(const char* sql, const QVariantList& params = {})
    {
        Db().Execute(QLatin1String(sql), params);
        return int(Db().LastInsertId());
    }
    int Count(const char* table)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
            .toInt();
    }
    // An invoice paid in cash at the counter, posted on batchDay.
    int AddPaidInvoice(const QString& day, const QString& batchDay = {})
    {
        const int batch =
            Insert("insert into BATCHES (NR, DOCUMENT, DATE, MODULEID, CURRENCYID, CURRENCYRATE, "
                   "ISDELETED) values (1, '1', ?, 'M', ?, 1, 0)",
                   {batchDay.isEmpty() ? day : batchDay, eur});
        for (const auto& [debit, credit] : {std::pair{50.0, 0.0}, std::pair{0.0, 50.0}})
            Insert("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, "
                   "DEBIT, CREDIT, "
                   "DEBITCURRENCY, CREDITCURRENCY) values (?, ?, ?, 1, ?, 1, ?, ?, ?, ?)",
                   {batch, debit != 0 ? 1 : 2, account, eur, debit, credit, debit, credit});
        const int id =
            Insert("insert into INVOICES (BILLNR, DOCDATE, TRANSDATE, PARTNERID, CURRENCYID, TOTALSUM, "
                   "CASHPAYMENT, BATCHID) values ('7', ?, ?, ?, ?, 50, 50, ?)",
                   {day, day, customer, eur, batch});
        Insert("insert into PAID (INVOICEID, BILLID, TOTALSUM, PAID, CURRENCYID, PARTNERID) values (?, 0, "
               "50, 50, ?, ?)",
               {id, eur, customer});
        return id;
    }
    // Forgets what was shown and answers OK to the next messages.
    static void OkToMessages(int count = 2)
    {
        TModalHub::Reset();
        for (int i = 0; i < count; ++i)
            TModalHub::QueueAnswer(mrOk);
    }
    QString Day(int y, int m, int d) { return DateToStr(EncodeDate(y, m, d)); }

    std::unique_ptr<TfrmArchive> window;
    int eur = 0;
    int account = 0;
    int customer = 0;
};

} // namespace

// The period end follows the start: the last day of its month; an unreadable start becomes today
// and marks the entry invalid until Save or Cancel; an unreadable end is refused and kept.
TEST_P(ArchiveWindowTest, DatesFollowTheStart)
{
    if (Stopped())
        return;
    const struct {
        QString Start;
        QString End;
        bool Invalid;
    } cases[] = {
        {Day(2024, 2, 15), Day(2024, 2, 29), false},
        {Day(2023, 2, 15), Day(2023, 2, 28), false},
        {Day(2014, 12, 31), Day(2014, 12, 31), false},
        {Day(2014, 4, 1), Day(2014, 4, 30), false},
        {QStringLiteral("31.02.2014"), Day(2014, 5, 31), true},
        {QStringLiteral("x"), Day(2014, 5, 31), true},
    };
    window->btnNewClick();
    for (const auto& c : cases) {
        window->btnCancelClick();
        EXPECT_FALSE(window->InvalidDate());
        window->btnNewClick();
        window->edtDate->setText(c.Start);
        window->edtDatePropertiesValidate();
        EXPECT_EQ(window->edtDate2->text(), c.End) << c.Start.toStdString();
        EXPECT_EQ(window->InvalidDate(), c.Invalid) << c.Start.toStdString();
        if (c.Invalid) {
            EXPECT_EQ(window->edtDate->text(), Day(2014, 5, 6));
        }
    }
    // An unreadable end typed is refused by name and kept, on leaving the field and on Save.
    window->btnCancelClick();
    window->btnNewClick();
    window->edtDate->selectAll();
    QTest::keyClicks(window->edtDate, Day(2013, 3, 1));
    QTest::keyClick(window->edtDate, Qt::Key_Return);
    window->edtDate2->selectAll();
    QTest::keyClicks(window->edtDate2, QStringLiteral("no date"));
    OkToMessages();
    QTest::keyClick(window->edtDate2, Qt::Key_Return);
    const QString refusal = QStringLiteral("Period end: 'no date' is not a valid date");
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{refusal});
    EXPECT_EQ(window->edtDate2->text(), QStringLiteral("no date"));
    OkToMessages();
    window->btnSaveClick();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{refusal});
    EXPECT_EQ(window->edtDate2->text(), QStringLiteral("no date"));
    EXPECT_FALSE(window->ClosePermission());
    EXPECT_TRUE(window->EditMode());
    EXPECT_GE(window->minimumWidth(), 615);
    EXPECT_GE(window->minimumHeight(), 315);
}

// The checks of Save in their order, each with its message and what a pending close may do.
TEST_P(ArchiveWindowTest, SaveChecksInOrder)
{
    if (Stopped())
        return;
    Insert("insert into ARCHIVES (PERIODSTART, PERIODEND, CURRENCYID, BATCHID) values ('2013-06-01', "
           "'2013-06-30', ?, 0)",
           {eur});
    const struct {
        QString Start;
        bool Modules;
        const char* Message;
        bool Close;
    } cases[] = {
        {QStringLiteral("abc"), true, ArchiveRulesText::InvalidDate, false},
        {Day(2013, 3, 2), true, ArchiveRulesText::Monthly, true},
        {Day(2013, 6, 1), true, ArchiveRulesText::Exists, true},
        {Day(2014, 3, 1), true, ArchiveRulesText::Active, true},
        {Day(2010, 3, 1), true, ArchiveRulesText::AcrossYears, false},
        {Day(2013, 3, 1), false, ArchiveRulesText::NoModule, false},
    };
    for (const auto& c : cases) {
        window->btnCancelClick();
        window->btnNewClick();
        ASSERT_EQ(window->cmbCurrency->currentData().toInt(), eur);
        window->edtDate->setText(c.Start);
        for (QCheckBox* box : window->findChildren<QCheckBox*>())
            box->setChecked(c.Modules);
        OkToMessages();
        window->btnSaveClick();
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QLatin1String(c.Message)}) << c.Start.toStdString();
        EXPECT_EQ(window->ClosePermission(), c.Close) << c.Start.toStdString();
        EXPECT_TRUE(window->EditMode());
    }
    EXPECT_EQ(Count("ARCHIVES"), 1);
    // Check 5: the start typed sets the end, and an end typed before the start is refused, its entry
    // kept; a start typed again sets the end again.
    const auto type = [](QLineEdit* editor, const QString& text) {
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    };
    window->btnCancelClick();
    window->btnNewClick();
    type(window->edtDate, Day(2013, 3, 1));
    EXPECT_EQ(window->edtDate2->text(), Day(2013, 3, 31));
    ASSERT_TRUE(window->edtDate2->isEnabled() && !window->edtDate2->isReadOnly());
    type(window->edtDate2, Day(2013, 2, 28));
    OkToMessages();
    window->btnSaveClick();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QLatin1String(ArchiveRulesText::EndBeforeStart)});
    EXPECT_FALSE(window->ClosePermission());
    EXPECT_TRUE(window->EditMode());
    EXPECT_EQ(window->edtDate2->text(), Day(2013, 2, 28));
    type(window->edtDate, Day(2013, 4, 1));
    EXPECT_EQ(window->edtDate2->text(), Day(2013, 4, 30));
    // An end inside the month, or the day after it, is refused and kept: the archive is the month.
    for (const QString& end : {Day(2013, 4, 29), Day(2013, 5, 1)}) {
        type(window->edtDate2, end);
        for (QCheckBox* box : window->findChildren<QCheckBox*>())
            box->setChecked(true);
        OkToMessages();
        window->btnSaveClick();
        EXPECT_EQ(
            TModalHub::ShownTexts(),
            QStringList{QStringLiteral("An archive holds one whole month: the period end must be %1, the "
                                       "last day of the period start's month")
                            .arg(Day(2013, 4, 30))})
            << end.toStdString();
        EXPECT_EQ(window->edtDate2->text(), end);
        EXPECT_FALSE(window->ClosePermission());
        EXPECT_TRUE(window->EditMode());
    }
    EXPECT_EQ(Count("ARCHIVES"), 1);
    // The list's enabling rule.
    const struct {
        int Row, Count;
        bool Previous, Next;
    } rows[] = {{-1, 0, false, false},
                {0, 1, false, false},
                {0, 3, false, true},
                {1, 3, true, true},
                {2, 3, true, false}};
    for (const auto& r : rows) {
        const TArchiveNavigation n = ArchiveNavigation(r.Row, r.Count);
        EXPECT_EQ(n.Previous, r.Previous) << r.Row << "/" << r.Count;
        EXPECT_EQ(n.Next, r.Next) << r.Row << "/" << r.Count;
    }
}

// New proposes the oldest batch's month; Save moves it (the n-th write failing first, for every n,
// leaves the books and tells); Delete brings it back.
TEST_P(ArchiveWindowTest, SaveMovesTheMonthAndDeleteBringsItBack)
{
    if (Stopped())
        return;
    const int invoice = AddPaidInvoice(QStringLiteral("2013-03-10"));
    const QString before = Db().ExecuteScalar(QStringLiteral("select count(*) from ENTRIES")).toString();
    int n = 1;
    for (;; ++n) {
        window->btnNewClick();
        EXPECT_EQ(window->edtDate->text(), Day(2013, 3, 1));
        EXPECT_EQ(window->edtDate2->text(), Day(2013, 3, 31));
        OkToMessages();
        TDatabase::FailNthWriteForTests(n);
        window->btnSaveClick();
        TDatabase::FailNthWriteForTests(0);
        if (Count("ARCHIVES") == 1)
            break;
        ASSERT_EQ(TModalHub::ShownTexts().size(), 1) << n;
        ASSERT_EQ(Count("INVOICES"), 1) << n;
        ASSERT_EQ(Count("INVOICES_ARCHIVE"), 0) << n;
        ASSERT_FALSE(window->EditMode());
    }
    EXPECT_GT(n, 5);
    EXPECT_FALSE(window->EditMode());
    EXPECT_EQ(Count("INVOICES"), 0);
    EXPECT_EQ(window->edtMemo->toPlainText(), QStringLiteral("Invoice: %1; 7").arg(Day(2013, 3, 10)));
    EXPECT_EQ(window->btnBatch->text(), QStringLiteral(" AR - 1"));
    EXPECT_TRUE(window->btnDelete->isEnabled());
    EXPECT_FALSE(window->btnNext->isEnabled());

    // Another program holding the company: Delete is refused and nothing changes.
    auto other = std::make_unique<TArchiveOtherProgram>(session);
    ASSERT_TRUE(other->Holds());
    TModalHub::Reset();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    TModalHub::QueueAnswer(mrOk);
    window->btnDeleteClick();
    ASSERT_EQ(TModalHub::ShownTexts().size(), 2);
    EXPECT_TRUE(
        TModalHub::ShownTexts().back().startsWith(QStringLiteral("The program was unable to secure")));
    EXPECT_EQ(Count("ARCHIVES"), 1);
    other.reset();

    // The n-th write of the bring-back failing, for every n, keeps the month archived and tells.
    for (int m = 1;; ++m) {
        ASSERT_LT(m, 500);
        TModalHub::Reset();
        OkToMessages(0);
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        TModalHub::QueueAnswer(mrOk);
        TDatabase::FailNthWriteForTests(m);
        window->btnDeleteClick();
        TDatabase::FailNthWriteForTests(0);
        if (Count("ARCHIVES") == 0)
            break;
        ASSERT_EQ(TModalHub::ShownTexts().size(), 2) << m;
        ASSERT_EQ(Count("INVOICES"), 0) << m;
        ASSERT_EQ(Count("INVOICES_ARCHIVE"), 1) << m;
        ASSERT_TRUE(window->btnDelete->isEnabled()) << m;
    }
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select ID from INVOICES")).toInt(), invoice);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from ENTRIES")).toString(), before);
    EXPECT_FALSE(window->btnDelete->isEnabled());
}

// The keys a user saves with: Ctrl+N starts a new archive and Ctrl+S or F10 saves it as the buttons do,
// typed into the focused date field; in view mode they do nothing.
TEST_P(ArchiveWindowTest, CtrlNAndCtrlSWorkAsTheButtons)
{
    if (Stopped())
        return;
    // The key goes where the focus is, as a typed key does: the field when the window has the focus,
    // else the window itself.
    const auto press = [this](QWidget* field, Qt::Key key,
                              Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        window->activateWindow();
        field->setFocus();
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != window.get())
            target = window.get();
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &event);
    };
    AddPaidInvoice(QStringLiteral("2013-03-10"));
    press(window->edtMemo, Qt::Key_N);
    ASSERT_TRUE(window->EditMode());
    EXPECT_EQ(window->edtDate->text(), Day(2013, 3, 1));
    OkToMessages();
    press(window->edtDate, Qt::Key_S);
    EXPECT_EQ(Count("ARCHIVES"), 1);
    EXPECT_EQ(Count("INVOICES"), 0);
    EXPECT_FALSE(window->EditMode());
    OkToMessages();
    press(window->edtDate, Qt::Key_S);
    press(window->edtDate, Qt::Key_F10, Qt::NoModifier);
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_EQ(Count("ARCHIVES"), 1);

    // F10 saves as Ctrl+S does.
    AddPaidInvoice(QStringLiteral("2013-04-10"));
    press(window->edtMemo, Qt::Key_N);
    ASSERT_TRUE(window->EditMode());
    OkToMessages();
    press(window->edtDate, Qt::Key_F10, Qt::NoModifier);
    EXPECT_EQ(Count("ARCHIVES"), 2);
    EXPECT_FALSE(window->EditMode());
}

// Closing while an archive is entered asks Save, Don't Save or Cancel: a refused save (even one whose
// check would let the window close) and Cancel keep the window and the entry as typed, Don't Save
// closes without an archive, Save archives the month and closes.
TEST_P(ArchiveWindowTest, TheCloseQuestionKeepsTheEntryUnlessSavedOrDropped)
{
    if (Stopped())
        return;
    AddPaidInvoice(QStringLiteral("2013-03-10"));
    const struct {
        const char* Name;
        const char* Button;
        QString Start;
        bool Closes;
        int Archives;
    } cases[] = {
        {"Save, refused", "btn0", Day(2013, 3, 2), false, 0},
        {"Cancel", "btn2", Day(2013, 3, 1), false, 0},
        {"Don't Save", "btn1", Day(2013, 3, 1), true, 0},
        {"Save", "btn0", Day(2013, 3, 1), true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (window->isHidden())
            window->Show();
        if (!window->EditMode())
            window->btnNewClick();
        window->edtDate->setText(c.Start);
        OkToMessages(0);
        TModalHub::QueueAnswer(TModalAnswer::Press(QLatin1String(c.Button)));
        for (int i = 0; i < 2; ++i)
            TModalHub::QueueAnswer(mrOk); // the save's messages
        EXPECT_EQ(window->Close(), c.Closes);
        EXPECT_EQ(TModalHub::ShownTexts().value(0), QStringLiteral("Would you like to save changes?"));
        EXPECT_EQ(window->EditMode(), !c.Closes);
        EXPECT_EQ(Count("ARCHIVES"), c.Archives);
        if (!c.Closes) {
            EXPECT_EQ(window->edtDate->text(), c.Start);
        }
    }
    EXPECT_EQ(Count("INVOICES"), 0);
}

// A month with nothing settled: the message and no register row. A rigged difference: the move is
// rolled back, the message shown, the register closed and the window closed.
TEST_P(ArchiveWindowTest, NothingFoundAndFailedCheck)
{
    if (Stopped())
        return;
    AddPaidInvoice(QStringLiteral("2013-03-10"), QStringLiteral("2013-04-02"));
    window->btnNewClick();
    window->edtDate->setText(Day(2013, 5, 1));
    OkToMessages();
    window->btnSaveClick();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("No records found to archive")});
    EXPECT_EQ(Count("ARCHIVES"), 0);
    EXPECT_FALSE(window->EditMode());

    window->btnNewClick();
    window->edtDate->setText(Day(2013, 3, 1));
    OkToMessages();
    window->btnSaveClick();
    EXPECT_EQ(TModalHub::ShownTexts(),
              QStringList{
                  QStringLiteral("Archiving failed. Please restart your computer, make sure other users are "
                                 "not connected to the database and try again.")});
    EXPECT_EQ(Count("ARCHIVES"), 0);
    EXPECT_EQ(Count("INVOICES"), 1);
    EXPECT_FALSE(window->tblArchives->Active());
    EXPECT_FALSE(window->isVisible());
}

// The test mode: the move runs in the window's own transaction, its two snapshots shown; leaving the
// mode, or closing the window, leaves the books as they were.
TEST_P(ArchiveWindowTest, TestModeLeavesTheBooks)
{
    if (Stopped())
        return;
    AddPaidInvoice(QStringLiteral("2013-03-10"));
    for (const bool close : {false, true}) {
        if (!window->isVisible())
            window->Show();
        window->Button1Click();
        ASSERT_TRUE(window->TestMode());
        EXPECT_TRUE(window->gridBefore->isVisibleTo(window.get()));
        window->btnNewClick();
        window->btnSaveClick();
        ASSERT_TRUE(window->TestTransactionOpen());
        ASSERT_NE(window->gridBefore->DataSet(), nullptr);
        EXPECT_EQ(window->gridBefore->DataSet()->RecordCount(), 1);
        EXPECT_EQ(window->gridAfter->DataSet()->RecordCount(), 1);
        if (!close && !Db().IsServer()) {
            // The two snapshots exported as spreadsheets into the company folder.
            OkToMessages();
            window->Button2Click();
            for (const char* name : {"BeforeArchive.xlsx", "AfterArchive.xlsx"})
                EXPECT_GT(QFileInfo(QDir(Db().Directory()).filePath(QLatin1String(name))).size(), 0) << name;
            EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("Done")});
        }
        if (close)
            window->Close();
        else
            window->Button1Click();
        EXPECT_FALSE(window->TestTransactionOpen());
        EXPECT_EQ(Count("ARCHIVES"), 0);
        EXPECT_EQ(Count("INVOICES"), 1);
        EXPECT_EQ(Count("INVOICES_ARCHIVE"), 0);
    }
    // Opened again the window is out of the test mode and the company free: a real move goes through.
    window->Show();
    EXPECT_FALSE(window->TestMode());
    window->btnNewClick();
    OkToMessages();
    window->btnSaveClick();
    EXPECT_EQ(Count("ARCHIVES"), 1) << TModalHub::ShownTexts().join(QLatin1Char('\n')).toStdString();
}

// Without the archive right New and Delete only say so. Another program holding the company: Save
// is refused, the month stays live and the window returns to view mode.
TEST_P(ArchiveWindowTest, RightsAndAnotherProgramHoldingTheCompany)
{
    if (Stopped())
        return;
    AddPaidInvoice(QStringLiteral("2013-03-10"));
    Db().Execute(
        QStringLiteral("insert into USERS (USERNAME, ISADMIN, ARCHIVEMANAGMENTE) values ('Mari', 0, '-')"));
    auto login = std::make_unique<TfrmUserLogin>();
    login->OpenUsers();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    OkToMessages();
    window->btnNewClick();
    EXPECT_FALSE(window->EditMode());
    window->btnDeleteClick();
    EXPECT_EQ(TModalHub::ShownTexts(), (QStringList{QLatin1String(ArchiveRulesText::NoRightAdd),
                                                    QLatin1String(ArchiveRulesText::NoRightDelete)}));
    login.reset();

    auto other = std::make_unique<TArchiveOtherProgram>(session);
    ASSERT_TRUE(other->Holds());
    window->btnNewClick();
    ASSERT_TRUE(window->EditMode());
    OkToMessages();
    window->btnSaveClick();
    ASSERT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_EQ(TModalHub::ShownTexts().front(), QLatin1String(ArchiveMoveText::NotSecured));
    EXPECT_FALSE(window->EditMode());
    EXPECT_EQ(Count("ARCHIVES"), 0);
    EXPECT_EQ(Count("INVOICES"), 1);
    other.reset();
}

INSTANTIATE_TEST_SUITE_P(Engines, ArchiveWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
