// The invoice window as a user sees it on a screen of 1600 x 1000: the whole window on the screen
// with every field (the credited invoice number last) inside it, several lines in the grid, every
// heading of the lines whole, and the customer list without the empty placeholder row. The offscreen
// platform's screen is set by its configuration file, so the look runs in a child process of this
// test program on such a screen.

#include "app/fUserLogin.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoice.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uTimer.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "tests/app/sales/tInvoiceWindowFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool InvoiceLayoutOnBigScreen()
{
    const QScreen* screen = QApplication::primaryScreen();
    return screen && screen->geometry().size() == QSize(1600, 1000);
}

class InvoiceWindowLayoutTest : public InvoiceWindowFixture {
protected:
    void SetUp() override
    {
        InvoiceWindowFixture::SetUp();
        if (Stopped() || HasFatalFailure())
            return;
        SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("1001"));
        Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) VALUES ('K1', "
                                    "'Kask OU', 0)"));
        window = std::make_unique<TfrmInvoice>();
    }
    // The working copy as the editors leave it for a save: the customer and one line of 100 + 20 VAT.
    void FillSaveable()
    {
        TDatabase& db = Db();
        if (sales == 0) {
            const auto account = [&db](const char* code, const char* name, int type) {
                db.Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                          "VALUES (?, ?, ?, 0, 0)"),
                           {QLatin1String(code), QLatin1String(name), type});
                return int(db.LastInsertId());
            };
            sales = account("3000", "Sales", 3);
            SetUserSetting(db, QStringLiteral("default-accounts-5"),
                           QString::number(account("1200", "Receivables", 0)));
            db.Execute(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, SALESACCOUNTID, TAXTYPEID) VALUES "
                                      "('20%', 'VAT 20%', 20, ?, 1)"),
                       {account("2400", "VAT", 1)});
            vat = int(db.LastInsertId());
            // Item 1 is the reserved "no item".
            while (service <= 1) {
                db.Execute(QStringLiteral(
                    "insert into ARTICLES (CODE, NAME, UNIT, TYPEID) values ('SV', 'Service', 'h', 2)"));
                service = int(db.LastInsertId());
            }
        }
        db.Execute(
            QStringLiteral("UPDATE memory.MINVOICES SET PARTNERID = (SELECT MAX(AutoInc) FROM CONTACTS)"));
        db.Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET ARTICLEID = ?, description = 'Work', "
                                  "QUANTITY = 1, PRICE = 100, LSUM = 100, LTAXSUM = 120, ACCOUNTID = ?, "
                                  "ARTICLETYPEID = 2, TAXID = ?"),
                   {service, sales, vat});
        for (TMemTable* table : {window->tblMInvoices, window->tblMDetails, window->tblMemPaid})
            table->Refresh();
    }
    int sales = 0, vat = 0, service = 0;
};

// Runs in the child process on the 1600 x 1000 screen; elsewhere it has nothing to look at.
TEST_P(InvoiceWindowLayoutTest, OnTheBigScreenEverythingIsWholeAndReachable)
{
    if (!InvoiceLayoutOnBigScreen())
        GTEST_SKIP() << "runs on a 1600 x 1000 screen (see FitsTheScreen)";
    window->Show();
    QCoreApplication::processEvents();
    const QRect available = QApplication::primaryScreen()->availableGeometry();
    const QSize opened = window->frameGeometry().size();
    // As opened, with a new invoice (its longer button captions and the line buttons beside the
    // grid), and after Cancel the window keeps its size and shows all of itself.
    const auto look = [&](const char* state) {
        SCOPED_TRACE(state);
        QCoreApplication::processEvents();
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << window->frameGeometry().width() << " x " << window->frameGeometry().height() << " in "
            << available.width() << " x " << available.height();
        EXPECT_EQ(window->frameGeometry().size(), opened) << "minimum width " << window->minimumWidth();
        // Every field of the header and the totals lies inside the window, the credited invoice last.
        for (QWidget* field :
             {static_cast<QWidget*>(window->edtSourceDocNr), static_cast<QWidget*>(window->lblSourceDocNr),
              static_cast<QWidget*>(window->edtMLeft), static_cast<QWidget*>(window->edtUserName),
              static_cast<QWidget*>(window->lstCustomer)}) {
            const QRect at(field->mapTo(window.get(), QPoint(0, 0)), field->size());
            EXPECT_TRUE(window->rect().contains(at)) << field->objectName().toStdString();
            EXPECT_GT(field->height(), 0) << field->objectName().toStdString();
        }
        // Several lines show.
        const QTableView* lines = window->cxItems->View();
        EXPECT_GE(lines->viewport()->height(), 5 * lines->verticalHeader()->defaultSectionSize());
        // Every heading shows its words whole.
        const QHeaderView* heading = lines->horizontalHeader();
        int shown = 0;
        for (TGridColumn* c : window->cxItems->Columns()) {
            if (!c->Visible() || c->Caption().isEmpty())
                continue;
            ++shown;
            EXPECT_GE(heading->sectionSize(c->Index()),
                      heading->fontMetrics().horizontalAdvance(c->Caption()) +
                          2 * heading->style()->pixelMetric(QStyle::PM_HeaderMargin))
                << c->Caption().toStdString();
        }
        EXPECT_GT(shown, 5);
    };
    look("opened");
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    look("new invoice");
    window->btnCancelClick();
    look("cancelled");

    // Saved, closed and opened again, and a New after that: the same size all along.
    for (const char* round : {"first", "second"}) {
        SCOPED_TRACE(round);
        window->btnNewClick();
        ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        window->tmrToAvoidDoubleClick->Fire();
        FillSaveable();
        window->btnSaveClick();
        ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        look("saved");
        window->Close();
        window->Show();
        look("opened again");
        window->btnNewClick();
        look("new after a save");
        window->btnCancelClick();
    }
}

// The child process of the look above, on the offscreen platform with a 1600 x 1000 screen.
TEST_P(InvoiceWindowLayoutTest, FitsTheScreen)
{
    if (InvoiceLayoutOnBigScreen())
        GTEST_SKIP() << "the child itself";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1600,"height":1000,)"
                 R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    config.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=") + config.fileName());
    child.setProcessEnvironment(env);
    const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                             .replace(QStringLiteral("FitsTheScreen"),
                                      QStringLiteral("OnTheBigScreenEverythingIsWholeAndReachable"));
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=*/InvoiceWindowLayoutTest.") + name});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

// The customer list drops down as the user types, without the template's empty row 1.
TEST_P(InvoiceWindowLayoutTest, TheCustomerListHoldsNoEmptyRow)
{
    window->Show();
    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    QLineEdit* typed = window->lstCustomer->EditWidget();
    typed->setFocus();
    QTest::keyClick(typed, Qt::Key_K);
    ASSERT_TRUE(window->lstCustomer->DroppedDown());
    TDataSet* list = window->lstCustomer->ListView()->DataSet();
    ASSERT_GT(list->RecordCount(), 0);
    list->First();
    while (!list->Eof()) {
        EXPECT_FALSE(list->FieldByName(QStringLiteral("Company"))->AsString().trimmed().isEmpty());
        EXPECT_NE(list->FieldByName(QStringLiteral("AutoInc"))->AsInteger(), 1);
        list->Next();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceWindowLayoutTest, ::testing::Values(TCompanyEngine::File),
                         CompanyEngineName);

} // namespace
