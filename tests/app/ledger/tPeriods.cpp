#include "app/fDialog.h"
#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uCompanyList.h"
#include "app/uServerLogin.h"
#include "app/uSettings.h"
#include "ledger/fEditPeriods.h"
#include "ledger/fPeriods.h"
#include "ledger/fPeriodsTransactions.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/ledger/tLedgerSession.h"
#include "tests/app/tMainFixture.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

TDateTime PD(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// The journal entry window as the years window sees it.
class TYearsJournal : public TDocumentEditor {
public:
    // Set by a case to play a journal with an unfinished transaction, which the years window may
    // bring forward but not use.
    bool IsBusy = false;
    // Keeps the calls in order, so a case can check what was done and also that nothing else was.
    QStringList Calls;
    bool Busy() const override { return IsBusy; }
    void Show() override { Calls << QStringLiteral("show"); }
    bool Minimized() const override { return false; }
    void Restore() override { Calls << QStringLiteral("restore"); }
    void BringToFront() override { Calls << QStringLiteral("front"); }
    void ClearListFilter() override { Calls << QStringLiteral("filter off"); }
    // Reports success for any id and records it, so no such batch has to be loaded here.
    bool Locate(int batchId) override
    {
        Calls << QStringLiteral("locate %1").arg(batchId);
        return true;
    }
    void Refresh() override { Calls << QStringLiteral("refresh"); }
    void SetPrevNext() override {}
};

// What the year card was given, and the answer a person would type into it.
struct TCardSeen {
    bool NewYear = false;
    QString Code, Start, Finish;
    bool StartEnabled = false, FinishEnabled = false, SaveEnabled = false, ArchiveShown = false;
    // Zero means that this edge is not checked against batches, as for a middle year. For the last
    // year StoredFinish holds the end date before the edit.
    TDateTime StoredStart = 0, StoredFinish = 0;
};

// Free of the test framework, so that the plain fixture and the one with an engine parameter can
// share it.
class PeriodsWindowFixture {
protected:
    // 2013 (closed for posting), 2014 and 2015; their ids in year[0..2].
    void Start(TCompanyEngine engine)
    {
        // Half a day is added to the date: the clock stands at noon on 6 May 2014, inside the
        // middle one of the three years.
        SetClockForTests(PD(2014, 5, 6) + 0.5);
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        company = std::make_unique<TLedgerCompany>(engine);
        data = company->Open(privateDir.path(), messages);
        dialog = std::make_unique<TfrmDialog>();
        Db().ExecuteScript(QStringLiteral("DELETE FROM PERIODS; DELETE FROM BATCHES;"));
        for (int y = 2013; y <= 2015; ++y) {
            const QString code = QString::number(y);
            Db().Execute(
                QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, transactionid) "
                               "VALUES (?, ?, ?, ?, 0, 0)"),
                {code, code + QStringLiteral("-01-01"), code + QStringLiteral("-12-31"), y == 2013 ? 0 : 1});
            // The ids are taken from the inserts, since emptying the table does not promise that
            // numbering starts again at 1.
            year[y - 2013] = int(Db().LastInsertId());
        }
    }
    void Stop()
    {
        // TearDown runs even when SetUp stopped before Start, and then there is nothing to take
        // down.
        if (!data)
            return;
        // The window goes first, while the data module it works on still exists. If it is gone
        // already, the QPointer is null and the delete does nothing.
        delete window.data();
        // The journals registered by the cases are locals of the test body and no longer exist
        // here, so the registered pointer must be dropped.
        RegisterDocumentEditor('P', nullptr);
        dialog.reset();
        InstallWindowHooks();
        data->SetSessionActive(false);
        data.reset();
        TModalHub::Reset();
        ResetClockForTests();
    }
    TDatabase& Db() { return *data->database; }
    void Open()
    {
        window = new TfrmPeriods;
        window->Show();
    }
    void Focus(int index) { window->Grid->SetFocusedRow(index); }
    // The dates are stored as ISO text such as "2014-12-31", so ordering by FINISH as text is also
    // the order in time.
    QStringList Stored()
    {
        QStringList out;
        for (const QVariantList& r : Db().ExecuteRows(
                 QStringLiteral("SELECT CODE, START, FINISH, ACTIVE FROM PERIODS ORDER BY FINISH")))
            out << QStringLiteral("%1 %2..%3 %4")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        return out;
    }
    // Writes the window's copy in the format of Stored(), for example "2014 2014-01-01..2014-12-31
    // 1", so that the two lists can be compared directly.
    QStringList Working()
    {
        QStringList out;
        for (const TFinancialYear& y : window->Years())
            out << QStringLiteral("%1 %2..%3 %4")
                       .arg(y.Code, DateToIsoText(y.Start), DateToIsoText(y.Finish))
                       .arg(y.Active ? 1 : 0);
        return out;
    }
    // Queues the card: records what it shows, enters the dates (when given) and presses Save.
    void Card(TDateTime start, TDateTime finish, bool active = true, bool cancelIfRefused = false)
    {
        // The answer runs after Card has returned, so the arguments are captured by value and the
        // fixture through this.
        TModalHub::QueueAnswer(TModalAnswer::Do([=, this](TForm& form) {
            auto& card = static_cast<TfrmEditPeriods&>(form);
            TCardSeen s;
            s.NewYear = card.NewYear;
            s.Code = card.edtCode->text();
            s.Start = DateToIsoText(card.datStart->Date());
            s.Finish = DateToIsoText(card.datFinish->Date());
            s.StartEnabled = card.datStart->isEnabled();
            s.FinishEnabled = card.datFinish->isEnabled();
            s.SaveEnabled = card.btnOK->isEnabled();
            s.ArchiveShown = card.btnArchive->isVisibleTo(&card);
            s.StoredStart = card.StoredStart;
            s.StoredFinish = card.StoredFinish;
            seen << s;
            // A start or finish of 0 leaves the date as the card shows it. The active state has no
            // such value and is set on any call, so the default of true also switches on a year
            // that was inactive.
            if (start > 0)
                card.datStart->SetDate(start);
            if (finish > 0)
                card.datFinish->SetDate(finish);
            card.chkActive->setChecked(active);
            card.btnOKClick();
            // A refused Save leaves the card open. Cases that expect a refusal ask for Cancel
            // here, so that the click that opened the card can return.
            if (cancelIfRefused && card.IsModal())
                card.btnCancelClick();
            return int(mrNone);
        }));
    }
    // Without a period id the batch is stored with a NULL link, as one that belongs to no year
    // yet.
    void AddBatch(const char* date, QVariant periodId = QVariant())
    {
        Db().Execute(
            QStringLiteral("INSERT INTO BATCHES (BATCHCODEID, NR, DATE, PERIODID, ISDELETED, MODULEID) "
                           "VALUES (1, 1, ?, ?, 0, 'P')"),
            {QLatin1String(date), periodId});
    }
    // Every batch's year, in batch order ("-" for none).
    QStringList Links()
    {
        QStringList out;
        for (const QVariantList& r :
             Db().ExecuteRows(QStringLiteral("SELECT ID, PERIODID FROM BATCHES ORDER BY ID")))
            out << (r[1].isNull() ? QStringLiteral("-") : r[1].toString());
        return out;
    }

    std::unique_ptr<TLedgerCompany> company;
    QTemporaryDir privateDir; // the window files of the session
    std::unique_ptr<TData> data;
    std::unique_ptr<TfrmDialog> dialog;
    QPointer<TfrmPeriods> window;
    QStringList messages;
    QList<TCardSeen> seen;
    int year[3] = {};
};

// The window's cases that only read, or check before any write, run on a company folder.
class PeriodsWindowTest : public PeriodsWindowFixture, public ::testing::Test {
protected:
    void SetUp() override { Start(TCompanyEngine::File); }
    void TearDown() override { Stop(); }
};

// Every write-back runs on a company folder and on a company database on a server.
class PeriodsWindowEngineTest : public PeriodsWindowFixture, public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        // The server is asked for just when the parameter needs it, so the company folder run does
        // not depend on one.
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        Start(GetParam());
    }
    void TearDown() override { Stop(); }
};

TEST_P(PeriodsWindowEngineTest, NewEditAndDeleteWorkOnTheCopyUntilTheWindowCloses)
{
    // This batch is dated 2013 but linked to 2014. After the window closes the link is expected to
    // be 2013, so it follows the date of the batch and not what was stored.
    AddBatch("2013-05-01", year[1]);
    AddBatch("2015-08-01", year[2]);
    const QStringList before = Stored();
    Open();
    EXPECT_TRUE(window->btnDel->isEnabled());
    EXPECT_EQ(window->qPeriodsReplica->RecordCount(), 3);

    // New: offered after the last year, entered two years on; placed to follow 2015.
    Card(PD(2017, 3, 1), PD(2017, 12, 31));
    // The typed start of 1 March 2017 is moved back to 1 January 2016, the day after 2015 ends,
    // and the typed end stays. The code then covers both years, "2016/17".
    window->btnNewClick();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].NewYear);
    EXPECT_EQ(seen[0].Start + seen[0].Finish + seen[0].Code, QStringLiteral("2016-01-012016-12-312016"));
    EXPECT_FALSE(seen[0].ArchiveShown);

    // Edit: 2014 ends mid-2015, so 2015 starts the day after.
    Focus(1);
    Card(0, PD(2015, 6, 30));
    window->btnEditClick();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FALSE(seen[1].NewYear);
    EXPECT_TRUE(seen[1].StartEnabled && seen[1].FinishEnabled && seen[1].SaveEnabled && seen[1].ArchiveShown);
    EXPECT_EQ(seen[1].StoredStart + seen[1].StoredFinish, 0); // a middle year's edges are not checked
    // The edited year becomes "2014/15" and its neighbour now starts on 1 July 2015 but keeps the
    // code "2015". None of this is in the database yet, as the comparison with Stored() shows.
    EXPECT_EQ(Working(), (QStringList{"2013 2013-01-01..2013-12-31 0", "2014/15 2014-01-01..2015-06-30 1",
                                      "2015 2015-07-01..2015-12-31 1", "2016/17 2016-01-01..2017-12-31 1"}));
    EXPECT_EQ(window->qPeriodsReplica->RecordCount(), 4);
    EXPECT_EQ(Stored(), before);

    // Delete: a middle year never; the first holds a batch; the last goes after the question.
    Focus(1);
    window->btnDelClick();
    Focus(0);
    // The first year is refused although no batch was given its id: the batch above merely has a
    // date in it.
    window->btnDelClick();
    EXPECT_EQ(messages,
              (QStringList{"Deleting is available only for first or last period (if period is not used "
                           "in transactions)",
                           "This period was found in transactions, can not delete"}));
    Focus(3);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // Cancel
    window->btnDelClick();
    EXPECT_EQ(window->Years().size(), 4u);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Delete
    // The year added earlier goes again before it was ever stored, so the rows written on closing
    // are the three old ones.
    window->btnDelClick();
    EXPECT_EQ(window->Years().size(), 3u);
    EXPECT_EQ(TModalHub::ShownTexts().last(), QStringLiteral("Are you sure you want to delete this period?"));
    EXPECT_EQ(Stored(), before);

    // Closing writes the copy and links the batches to their years.
    EXPECT_TRUE(window->Close());
    EXPECT_EQ(Stored(), (QStringList{"2013 2013-01-01..2013-12-31 0", "2014/15 2014-01-01..2015-06-30 1",
                                     "2015 2015-07-01..2015-12-31 1"}));
    // The second batch, of 1 August 2015, still falls in 2015, which now begins in July, so its
    // link stays.
    EXPECT_EQ(Links(), (QStringList{QString::number(year[0]), QString::number(year[2])}));
}

// The card is shown again for every year: the second New takes the start the user types (the first
// card's Save, clicked, held the focus), and Save keeps what was typed.
TEST_F(PeriodsWindowTest, ASecondNewYearTakesTheTypedStart)
{
    Open();
    QList<QWidget*> focused;
    const auto type = [](TfrmEditPeriods& card, const char* text) {
        // The focus widget is asked for again at each step, because Return moves the focus on and
        // the next text has to go to the next field.
        QTest::keyClicks(card.focusWidget(), QLatin1String(text));
        QTest::keyClick(card.focusWidget(), Qt::Key_Return);
    };
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& card = static_cast<TfrmEditPeriods&>(form);
        focused << card.focusWidget();
        // A real click, unlike a call of the handler, gives Save the focus. That is the state the
        // second showing of the card must recover from.
        QTest::mouseClick(card.btnOK, Qt::LeftButton);
        return int(mrNone);
    }));
    window->btnNewClick();
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& card = static_cast<TfrmEditPeriods&>(form);
        focused << card.focusWidget();
        type(card, "01.01.2012");
        QTest::keyClick(card.focusWidget(), Qt::Key_A, Qt::ControlModifier); // the end's text over
        type(card, "31.12.2012");
        QTest::mouseClick(card.btnOK, Qt::LeftButton);
        return int(mrNone);
    }));
    window->btnNewClick();
    QWidget* start = window->Editor->datStart->Editor();
    // The same editor twice: the window shows one card object again, and it must open with the
    // focus on the start date both times.
    EXPECT_EQ(focused, (QList<QWidget*>{start, start}));
    // The first card was saved as offered and gave 2016. The typed 2012 is placed ahead of 2013,
    // so a new year may also go before the first one.
    EXPECT_EQ(Working(), (QStringList{"2012 2012-01-01..2012-12-31 1", "2013 2013-01-01..2013-12-31 0",
                                      "2014 2014-01-01..2014-12-31 1", "2015 2015-01-01..2015-12-31 1",
                                      "2016 2016-01-01..2016-12-31 1"}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(PeriodsWindowTest, TheCardsRulesKeepItOpenAndChangeNothing)
{
    AddBatch("2013-01-15", year[0]);
    // A transaction id other than 0 marks 2013 as archived. The word stored beside it is the text
    // of the link.
    Db().Execute(
        QStringLiteral("UPDATE PERIODS SET transactionid = 9, \"transaction\" = 'Transaction' WHERE ID = ?"),
        {year[0]});
    Open();
    const QStringList copy = Working();

    struct Case {
        const char* Name;
        int Row; // -1: New
        TDateTime Start, Finish;
        const char* Message;
    };
    // From 1 January 2015 to 13 July 2016 is 560 days counting both ends, just over the 559 in the
    // name. Equal dates break the start-before-end rule too. The third case also overlaps 2014,
    // yet one message is expected, so the rule on archived years answers before the one on
    // overlaps.
    const Case cases[] = {
        {"longer than 559 days", 2, PD(2015, 1, 1), PD(2016, 7, 13), "Duration of finance year is too long"},
        {"ends before it starts", 2, PD(2015, 1, 1), PD(2015, 1, 1),
         "Start date of the period must be less than end date"},
        {"starts in the archived year", -1, PD(2013, 6, 1), PD(2014, 5, 31),
         "Lisatav periood peab olema viimasest arhiveeritud perioodist hilisem"},
        // Over another year: as typed it would have been stored ending before it starts, or twice.
        {"the second half of the last year", -1, PD(2015, 7, 1), PD(2015, 12, 31),
         "The period overlaps another financial year"},
        {"the last year again", -1, PD(2015, 1, 1), PD(2015, 12, 31),
         "The period overlaps another financial year"},
        {"the last year swallowing the one before", 2, PD(2014, 1, 1), PD(2015, 6, 30),
         "The period overlaps another financial year"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.clear();
        if (c.Row >= 0)
            Focus(c.Row);
        Card(c.Start, c.Finish, true, true);
        if (c.Row >= 0)
            window->btnEditClick();
        else
            window->btnNewClick();
        EXPECT_EQ(messages, QStringList{QLatin1String(c.Message)});
        // A refused card must leave no trace, so each case starts from the same three years as the
        // one before.
        EXPECT_EQ(Working(), copy);
        EXPECT_FALSE(window->PendingChanges);
    }

    // The last year shortened past a batch.
    AddBatch("2015-12-20", year[2]);
    messages.clear();
    Focus(2);
    // The new end is one day before the batch of 20 December, which would fall outside the last
    // year. The batch was added after the window opened, so the check has to see the database as
    // it is at Save.
    Card(0, PD(2015, 12, 19), true, true);
    window->btnEditClick();
    EXPECT_EQ(seen.last().StoredFinish, PD(2015, 12, 31));
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("This period was found in transactions, can not shorten")});
    EXPECT_EQ(Working(), copy);

    // The archived year is read-only and shows its link; its neighbour keeps the shared edge.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& card = static_cast<TfrmEditPeriods&>(form);
        EXPECT_FALSE(card.datStart->isEnabled());
        EXPECT_FALSE(card.datFinish->isEnabled());
        EXPECT_FALSE(card.btnOK->isEnabled());
        EXPECT_FALSE(card.chkActive->isEnabled());
        EXPECT_TRUE(card.lblTransaction->isVisibleTo(&card));
        EXPECT_FALSE(card.btnArchive->isVisibleTo(&card));
        card.btnOKClick(); // Save is off: nothing happens
        EXPECT_TRUE(card.IsModal());
        card.btnCancelClick();
        return int(mrNone);
    }));
    Focus(0);
    window->btnEditClick();
    Focus(1);
    // Both dates stay as they are and just the active state is cleared, to see whether that alone
    // counts as a change.
    Card(0, 0, false);
    window->btnEditClick();
    EXPECT_FALSE(seen.last().StartEnabled);
    EXPECT_TRUE(seen.last().FinishEnabled);
    // Only the active state changed: a change of its own.
    EXPECT_TRUE(window->PendingChanges);
    EXPECT_EQ(Working()[1], QStringLiteral("2014 2014-01-01..2014-12-31 0"));
}

TEST_F(PeriodsWindowTest, AnInvalidChainAsksWhetherToUndo)
{
    // Stored with a gap before 2015; a change that does not close it leaves the chain broken.
    Db().Execute(QStringLiteral("UPDATE PERIODS SET START = '2015-02-01' WHERE ID = ?"), {year[2]});
    // The stored gap is January 2015: 2014 ends on 31 December and 2015 starts on 1 February.
    const QStringList before = Stored();
    Open();
    Focus(0);
    // Switches 2013 to active, which makes a pending change but leaves the gap where it was.
    Card(0, 0, true);
    window->btnEditClick();
    ASSERT_TRUE(window->PendingChanges);
    ASSERT_FALSE(window->IsSequenceValid());
    // A result of 1 holds the archiving back, here because of the broken chain; 0 lets it go on.
    EXPECT_EQ(window->OnArchiveMessage(), 1);

    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // No
    EXPECT_FALSE(window->Close());
    EXPECT_EQ(TModalHub::ShownTexts().last(),
              QStringLiteral("Sequence of periods is invalid, do you want to undo changes?"));
    // "No" keeps the change along with the window, so the second Close asks again. "Yes" then
    // drops it, and the stored years are as before.
    EXPECT_TRUE(window->Years()[0].Active);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Yes
    EXPECT_TRUE(window->Close());
    EXPECT_EQ(Stored(), before);
}

TEST_P(PeriodsWindowEngineTest, AFailedWriteKeepsTheCopyAndTheWindowClosesOnceItIsDropped)
{
    AddBatch("2015-03-01", year[2]);
    // Has no year yet, since none covers May 2016 until the new one is written.
    AddBatch("2016-05-01");
    const QStringList before = Stored();
    const QStringList links = Links();
    Open();
    // A year added after 2015, and 2014 ending mid-2015: the batches move to other years.
    Card(PD(2016, 1, 1), PD(2016, 12, 31));
    window->btnNewClick();
    Focus(1);
    Card(0, PD(2015, 6, 30));
    window->btnEditClick();
    const QStringList copy = Working();
    ASSERT_EQ(copy.size(), 4);

    // Each write in turn fails: asked, "No" keeps the window open with the copy; nothing stored.
    int failures = 0;
    // Lets the first write fail, then the second, and so on, until n is larger than the number of
    // writes and Close succeeds. The limit of 20 just keeps the loop from running on.
    for (int n = 1; n < 20; ++n) {
        SCOPED_TRACE(n);
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // No
        const int asked = TModalHub::ShownTexts().size();
        TDatabase::FailNthWriteForTests(n);
        const bool closed = window->Close();
        TDatabase::FailNthWriteForTests(0);
        if (closed) {
            // The "No" queued for this round was not used up and must be removed, or it would
            // answer the next question in this case.
            EXPECT_EQ(TModalHub::PendingAnswers(), 1); // written at once: nothing asked
            TModalHub::Reset();
            break;
        }
        ++failures;
        ASSERT_EQ(TModalHub::ShownTexts().size(), asked + 1);
        EXPECT_TRUE(TModalHub::ShownTexts().last().endsWith(
            QLatin1String("The financial years were not saved, do you want to undo changes?")))
            << TModalHub::ShownTexts().last().toStdString();
        // Writes before the failing one must be undone as well: neither a year nor a link may
        // differ, and no transaction may stay open.
        EXPECT_EQ(Stored(), before);
        EXPECT_EQ(Links(), links);
        EXPECT_EQ(Working(), copy);
        EXPECT_TRUE(window->PendingChanges);
        EXPECT_FALSE(Db().InTransaction());
    }
    // Two years changed, one added, the batches re-linked.
    EXPECT_EQ(failures, 4);
    // The four failures match the four writes. Both batches move, but re-linking them counts as
    // one.
    EXPECT_EQ(Stored(), (QStringList{"2013 2013-01-01..2013-12-31 0", "2014/15 2014-01-01..2015-06-30 1",
                                     "2015 2015-07-01..2015-12-31 1", "2016 2016-01-01..2016-12-31 1"}));
    const int added = Db().ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM PERIODS")).toInt();
    // The batch of March 2015 moves to 2014, which now runs to 30 June 2015, and the one of May
    // 2016 gets the year just added.
    EXPECT_EQ(Links(), (QStringList{QString::number(year[1]), QString::number(added)}));

    // Failing again, "Yes" drops the copy and the window closes; the years stay as stored.
    const QStringList stored = Stored();
    Open();
    Focus(3);
    Card(0, PD(2016, 6, 30));
    window->btnEditClick();
    ASSERT_TRUE(window->PendingChanges);
    // Queued before the write is made to fail: the question comes up inside Close, and this time
    // the changes are given up.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Yes
    TDatabase::FailNthWriteForTests(1);
    EXPECT_TRUE(window->Close());
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(Stored(), stored);
}

TEST_P(PeriodsWindowEngineTest, AStaleWindowIsRefusedAfterAnotherWorkstationChangedTheYears)
{
    Open();
    Focus(2);
    // Gives the window a pending change of its own, so that Close has something to write and meets
    // the years changed by others.
    Card(0, PD(2016, 6, 30));
    window->btnEditClick();

    // Another workstation adds a year meanwhile: refused, nothing written, the years shown as they
    // are now; the window then closes without writing.
    TDatabase other;
    company->Connect(other);
    other.Execute(QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE) VALUES "
                                 "('2016', '2016-01-01', '2016-12-31', 1)"));
    other.Close();
    const QStringList theirs = Stored();
    messages.clear();
    const int asked = TModalHub::ShownTexts().size();
    EXPECT_FALSE(window->Close());
    EXPECT_EQ(messages, QStringList{QLatin1String(YearText::ChangedElsewhere)});
    EXPECT_EQ(Stored(), theirs);
    // The window has read the years again and its own change is gone, so the user has to enter it
    // anew. There is no undo question, since nothing is left to undo.
    EXPECT_EQ(Working(), theirs);
    EXPECT_FALSE(window->PendingChanges);
    EXPECT_EQ(TModalHub::ShownTexts().size(), asked);

    // The years as they are now take a change and write it.
    Focus(3);
    // Row 3 is the year 2016 added by the other workstation. Its new end in 2017 turns the code
    // into "2016/17".
    Card(0, PD(2017, 3, 31));
    window->btnEditClick();
    EXPECT_TRUE(window->Close());
    EXPECT_EQ(Stored().last(), QStringLiteral("2016/17 2016-01-01..2017-03-31 1"));
}

TEST_P(PeriodsWindowEngineTest, TheArchiveHandOverWritesAValidCopyAndKeepsItPending)
{
    Open();
    Focus(2);
    Card(0, PD(2016, 3, 31));
    window->btnEditClick();
    // A failed write refuses the archiving with the failure shown; the copy stays pending.
    const QStringList before = Stored();
    TDatabase::FailNthWriteForTests(1);
    EXPECT_EQ(window->OnArchiveMessage(), 1);
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(messages.size(), 1);
    // The text shown to the user is the one the window keeps in WriteFailure().
    EXPECT_EQ(messages.value(0), window->WriteFailure());
    EXPECT_EQ(Stored(), before);
    EXPECT_TRUE(window->PendingChanges);

    // The copy is now stored and the archiving may go on, yet the change still counts as pending.
    // Close will therefore write it again and must accept the years it wrote here as known.
    EXPECT_EQ(window->OnArchiveMessage(), 0);
    EXPECT_TRUE(window->PendingChanges);
    EXPECT_EQ(Stored().last(), QStringLiteral("2015/16 2015-01-01..2016-03-31 1"));
    // Written again on close, against the years as they now are.
    EXPECT_TRUE(window->Close());
    EXPECT_EQ(Stored().last(), QStringLiteral("2015/16 2015-01-01..2016-03-31 1"));

    // Without the archiving's runner "Start Archiving" says it is not available.
    YearArchiveRunner() = {};
    // A card created on its own is enough, because the handler is called without a years window
    // around it.
    TfrmEditPeriods card;
    card.btnArchiveClick();
    EXPECT_EQ(messages.last(), QStringLiteral("Archiving of old years is not available yet"));
}

TEST_F(PeriodsWindowTest, EveryChangeNeedsTheRight)
{
    Db().Execute(
        QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN, ARCHIVEMANAGMENTE) VALUES ('Mari', 0, '-')"));
    TfrmUserLogin login;
    login.OpenUsers();
    ASSERT_TRUE(login.SelectUser(QStringLiteral("Mari")));
    Open();
    // The last year, with no batch added to it, could otherwise be edited and deleted, so the
    // missing right is what stands in the way.
    Focus(2);
    window->btnNewClick();
    window->btnEditClick();
    window->btnDelClick();
    EXPECT_EQ(messages, (QStringList{"You don't have the permission to add new period",
                                     "You do not have the permission to edit period",
                                     "You don't have the permission to delete a period"}));
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_FALSE(window->PendingChanges);
}

TEST_F(PeriodsWindowTest, TheTransactionLinkOfAYearArchivedPerCurrency)
{
    SetUserSetting(Db(), QStringLiteral("archive-batchcodeid"), QStringLiteral("5"));
    // The stored word is the plural here and the year has two archive batches, so the link leads
    // to a list. In the main window case it is the singular, and the link goes straight to the
    // journal.
    Db().Execute(QStringLiteral(
                     "UPDATE PERIODS SET transactionid = 10, \"transaction\" = 'Transactions' WHERE ID = ?"),
                 {year[0]});
    // Both batches have the batch code named in the setting above, carry the id of their year in
    // ISDELETED and differ in currency.
    Db().Execute(
        QStringLiteral("INSERT INTO BATCHES (ID, BATCHCODEID, NR, ISDELETED, CURRENCYID) VALUES (10, 5, "
                       "1, ?, 1), (11, 5, 2, ?, 2)"),
        {year[0], year[0]});
    Open();
    TGridColumn* link = window->Grid->ColumnByField(QStringLiteral("transaction"));
    ASSERT_NE(link, nullptr);

    // No journal entry window yet: told, nothing opened.
    window->ViewCellClick(0, link);
    EXPECT_EQ(messages, QStringList{QStringLiteral("The journal entry window is not available")});
    EXPECT_EQ(window->findChildren<TfrmPeriodsTransactions*>().size(), 0);

    // A year without archive transactions has no link.
    TYearsJournal journal;
    // Registers the address of a local, which Stop takes back once the test body is over.
    RegisterDocumentEditor('P', &journal);
    messages.clear();
    window->ViewCellClick(1, link);
    EXPECT_TRUE(messages.isEmpty());

    // The journal entry window is busy: brought forward.
    journal.IsBusy = true;
    window->ViewCellClick(0, link);
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("To open the document, please finish the current transaction "
                                         "you are editing or adding at the moment")});
    // Nothing but "front" is recorded: a busy journal is neither searched nor refreshed.
    EXPECT_EQ(journal.Calls, QStringList{QStringLiteral("front")});

    // Free: the list of the year's archive transactions.
    journal.IsBusy = false;
    window->ViewCellClick(0, link);
    const auto lists = window->findChildren<TfrmPeriodsTransactions*>();
    // An ASSERT, as lists[0] is used below. The list is a child of the years window and is deleted
    // with it.
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0]->Query()->RecordCount(), 2);
    EXPECT_EQ(lists[0]->Query()->FieldByName(QStringLiteral("transaction"))->AsString(),
              QStringLiteral("AR  1"));
    EXPECT_TRUE(lists[0]->StayOnTop());
}

// Through the main window: the command opens the window modally, and a year with one archive
// transaction opens it in the journal entry window.
class PeriodsMainTest : public TMainWindowFixture {
protected:
    void TearDown() override
    {
        // The journal was a local of the test body and is gone by now, so the pointer is dropped
        // before the base class takes the main window down.
        RegisterDocumentEditor('P', nullptr);
        TMainWindowFixture::TearDown();
    }
};

TEST_F(PeriodsMainTest, TheCommandOpensTheYearsAndTheLinkOpensTheTransaction)
{
    TYearsJournal journal;
    RegisterDocumentEditor('P', &journal);
    Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
    TDatabase& db = *Data->database;
    // Archiving stores the word in the user's language.
    const QString one = Data->TranslateText(QStringLiteral("Transaction"), QStringLiteral("FinancialYears"));
    // The year's transaction id, 40, is the id of the one archive batch, and that batch holds the
    // year's id, 1, in ISDELETED.
    db.ExecuteScript(QStringLiteral(
        "DELETE FROM PERIODS;"
        "INSERT INTO PERIODS (ID, CODE, START, FINISH, ACTIVE, transactionid) VALUES"
        " (1, '2013', '2013-01-01', '2013-12-31', 0, 40),"
        " (2, '2014', '2014-01-01', '2014-12-31', 1, 0);"
        "INSERT INTO BATCHES (ID, BATCHCODEID, NR, MODULEID, ISDELETED) VALUES (40, 5, 1, 'P', 1);"));
    db.Execute(QStringLiteral("UPDATE PERIODS SET \"transaction\" = ? WHERE ID = 1"), {one});
    // Starts at -1, so an answer that did not run cannot be taken for a window without years.
    int years = -1;
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        // The command decides which window opens, so its type is checked here. Any other form is
        // closed with mrCancel, so that the command can return.
        auto* periods = qobject_cast<TfrmPeriods*>(&form);
        EXPECT_NE(periods, nullptr);
        if (!periods)
            return int(mrCancel);
        years = int(periods->Years().size());
        periods->ViewCellClick(0, periods->Grid->ColumnByField(QStringLiteral("transaction")));
        periods->Close();
        return int(mrNone);
    }));
    // The window is modal, so the answer has run and closed it by the time the command returns and
    // the checks follow.
    ASSERT_TRUE(Main->RunCommand(QStringLiteral("Majandusaastad1Click")));
    EXPECT_EQ(years, 2);
    EXPECT_TRUE(journal.Calls.contains(QStringLiteral("locate 40")))
        << journal.Calls.join(QLatin1Char(',')).toStdString();
}

// Covers just the cases that write years back. The TEST_F cases run once, on a company folder.
INSTANTIATE_TEST_SUITE_P(Engines, PeriodsWindowEngineTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
