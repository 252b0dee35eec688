// "Start Archiving" on the year card, on both engines: the age rule with a fixed clock, a check's
// refusal, the three questions and the run with its backup in the documents folder.
#include "maintenance/fMaintenanceWindows.h"
#include "maintenance/fYearArchive.h"

#include "app/fMainCommands.h"
#include "app/fProgress.h"
#include "ledger/fEditPeriods.h"
#include "maintenance/uYearArchive.h"
#include "platform/os/uFolders.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "tests/app/tEngineSession.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// An invoice or bill editor that counts the requests to read its list again.
class TArchiveWizardEditor : public TDocumentEditor {
public:
    int Reloads = 0;
    bool Busy() const override { return false; }
    void Show() override {}
    bool Minimized() const override { return false; }
    void Restore() override {}
    void BringToFront() override {}
    void ClearListFilter() override {}
    bool Locate(int) override { return false; }
    void Refresh() override {}
    void SetPrevNext() override {}
    void ClearListReloadFlag() override { ++Reloads; }
};

class YearArchiveWizardTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        home = qgetenv("HOME");
        qputenv("HOME", dir.path().toUtf8());
        UseEstonianRules();
        RegisterYearArchive();
        RegisterDocumentEditor('M', &invoices);
        RegisterDocumentEditor('O', &bills);
        eek = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EEK'")).toInt();
        for (const int y : {2009, 2010}) {
            Db().Execute(
                QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED, "
                               "transactionid) values (?, ?, ?, 1, 0, 0, 0)"),
                {QString::number(y), QStringLiteral("%1-01-01").arg(y), QStringLiteral("%1-12-31").arg(y)});
            year[y - 2009] = int(Db().LastInsertId());
        }
        Db().Execute(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values ('W1', "
                           "'W1', 0, 0, 0)"));
        const int a = int(Db().LastInsertId());
        for (const char* day : {"2009-03-01", "2010-03-01"}) {
            Db().Execute(
                QStringLiteral("insert into BATCHES (BATCHCODEID, NR, DATE, MODULEID, CURRENCYID, "
                               "CURRENCYRATE, ISDELETED, CURRENCYON, PERIODID) values (1, 1, ?, 'P', ?, "
                               "1, 0, 0, ?)"),
                {QLatin1String(day), eek, year[day[3] == '9' ? 0 : 1]});
            const int batch = int(Db().LastInsertId());
            for (const double d : {10.0, 0.0})
                Db().Execute(
                    QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                                   "CURRENCYRATE, DEBIT, CREDIT, DEBITCURRENCY, CREDITCURRENCY) values "
                                   "(?, ?, ?, 1, ?, 1, ?, ?, ?, ?)"),
                    {batch, d > 0 ? 1 : 2, a, eek, d, 10 - d, d, 10 - d});
        }
    }
    void TearDown() override
    {
        ResetClockForTests();
        YearArchiveRunner() = {};
        RegisterDocumentEditor('M', nullptr);
        RegisterDocumentEditor('O', nullptr);
        qputenv("HOME", home);
        EngineWindowTest::TearDown();
    }

    // The card of a stored year as the years window shows it.
    std::unique_ptr<TfrmEditPeriods> Card(int y)
    {
        auto card = std::make_unique<TfrmEditPeriods>();
        card->NewYear = false;
        card->PeriodId = year[y - 2009];
        card->ListWindow = [] { return 0; };
        card->edtCode->setText(QString::number(y));
        card->datStart->SetDate(EncodeDate(y, 1, 1));
        card->datFinish->SetDate(EncodeDate(y, 12, 31));
        return card;
    }
    QStringList Journal()
    {
        QStringList out;
        for (const QVariantList& r : Db().ExecuteRows(QStringLiteral(
                 "select b.ID, b.ISDELETED, e.DEBIT, e.CREDIT from BATCHES b join ENTRIES e on "
                 "e.BATCHID = b.ID order by b.ID, e.NR")))
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        return out;
    }

    TArchiveWizardEditor invoices, bills;
    QTemporaryDir dir;
    QByteArray home;
    int year[2] = {0, 0};
    int eek = 0;
};

} // namespace

// Too young by a day, then archiving the later year first: each refused with its message and nothing
// changed; the oldest year then archived after three questions, its backup made first.
TEST_P(YearArchiveWizardTest, RefusedThenArchived)
{
    ASSERT_TRUE(static_cast<bool>(YearArchiveRunner()));
    const QStringList before = Journal();
    SetClockForTests(EncodeDate(2011, 6, 29) + 0.5);
    Card(2009)->btnArchiveClick();
    EXPECT_EQ(messages.value(0), QStringLiteral("You can only archive periods older than 18 months"));

    SetClockForTests(EncodeDate(2014, 1, 2) + 0.5);
    Card(2010)->btnArchiveClick();
    EXPECT_EQ(messages.value(1),
              QStringLiteral("Please start archiving from the oldest period containing documents:") +
                  QLatin1Char(' ') + DateToStr(EncodeDate(2009, 3, 1)));
    // "Cancel" at the first question.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    Card(2009)->btnArchiveClick();
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(Journal(), before);
    EXPECT_EQ(invoices.Reloads + bills.Reloads, 0);

    // A write failing inside the run: rolled back, the step named, the card closed (on a file company,
    // whose backup writes nothing to the database).
    if (!Db().IsServer()) {
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Archive
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Yes
        TDatabase::FailNthWriteForTests(12);
        Card(2009)->btnArchiveClick();
        TDatabase::FailNthWriteForTests(0);
        EXPECT_TRUE(messages.last().startsWith(QStringLiteral("Archiving failed at step ")))
            << messages.join('|').toStdString();
        EXPECT_EQ(Journal(), before);
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("select ACTIVE from PERIODS where ID = ?"), {year[0]}).toInt(),
            1);
    }

    // The user's click on the progress window's Cancel, while the run lets the window move: rolled
    // back and told.
    {
        bool clicked = false;
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<TfrmProgress*>(w);
                    p && !clicked && p->isVisible() && p->btnCancel->isVisible()) {
                    QTest::mouseClick(p->btnCancel, Qt::LeftButton);
                    clicked = true;
                }
        });
        user.start(0);
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Archive
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Yes
        Card(2009)->btnArchiveClick();
        user.stop();
        EXPECT_TRUE(clicked);
        EXPECT_EQ(messages.last(),
                  QStringLiteral("Archiving was stopped. No changes were made to the database"))
            << messages.join('|').toStdString();
        EXPECT_EQ(Journal(), before);
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("select ACTIVE from PERIODS where ID = ?"), {year[0]}).toInt(),
            1);
    }

    // A backup folder left open to others by an earlier program is closed to them by this run.
    const QString backups = QDir(DocumentsFolder()).filePath(QLatin1String(YearArchiveText::BackupFolder));
    ASSERT_TRUE(QDir().mkpath(backups));
    ASSERT_EQ(::chmod(QFile::encodeName(backups).constData(), 0755), 0);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Archive
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Yes
    auto card = Card(2009);
    card->btnArchiveClick();
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_TRUE(card->ArchivingStarted);
    EXPECT_EQ(messages.last(), QStringLiteral("Archiving successfully completed!"))
        << messages.join('|').toStdString();
    // The committed run has the invoice and bill lists read again.
    EXPECT_EQ(invoices.Reloads, 1);
    EXPECT_EQ(bills.Reloads, 1);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select ACTIVE from PERIODS where ID = ?"), {year[0]}).toInt(), 0);
    EXPECT_GT(Db().ExecuteScalar(QStringLiteral("select TRANSACTIONID from PERIODS where ID = ?"), {year[0]})
                  .toInt(),
              0);
    const QString name = YearArchiveBackupName(session.Data()->GetCompanyName(), QStringLiteral("2009"));
    EXPECT_TRUE(
        QFileInfo(QDir(dir.path()).filePath(QStringLiteral("Documents/Zolbek Archive/") + name)).size() > 0 ||
        QFileInfo(QDir(dir.path()).filePath(QStringLiteral("Zolbek Archive/") + name)).size() > 0)
        << name.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(backups).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(QFileInfo(QDir(backups).filePath(name)).size() > 0) << backups.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, YearArchiveWizardTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
