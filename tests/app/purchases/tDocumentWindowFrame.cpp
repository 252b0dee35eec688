// The document window frame under the invoice and the bill editors, on both engines: the bars as each
// state leaves them, and the edit lock's life through the save question (Don't Save lets the lock
// go and shows the stored document; Cancel keeps the edit and its lock).

#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/frames/fDocumentWindow.h"
#include "app/uEditLocks.h"
#include "app/uSettings.h"
#include "documents/purchases/fBill.h"
#include "documents/sales/fInvoice.h"
#include "platform/db/uDatabase.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"

#include <QCoreApplication>
#include <QToolButton>
#include <memory>

namespace {

class DocumentWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        // The company's own card filled in, as New of an invoice asks.
        SetUserSetting(Db(), QStringLiteral("vat_tax_bound"), QStringLiteral("2"));
        SetUserSetting(Db(), QStringLiteral("company-regnr"), QStringLiteral("10203040"));
        SetUserSetting(Db(), QStringLiteral("company-name"), QStringLiteral("Kala AS"));
        SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("1001"));
        Db().Execute(QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Kask', 1)"));
        const int vendor = int(Db().LastInsertId());
        for (const auto& [module, table, lines, link] :
             {std::tuple{"M", "INVOICES", "INVOICEDETAILS", "INVOICEID"},
              std::tuple{"O", "BILLS", "BILLDETAILS", "BILLID"}}) {
            Db().Execute(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, IMPORTED, ISDELETED) "
                                        "VALUES (?, '2014-04-01', 0, 0)"),
                         {QLatin1String(module)});
            const int batch = int(Db().LastInsertId());
            Db().Execute(QStringLiteral("INSERT INTO %1 (BILLNR, DOCDATE, TRANSDATE, PARTNERID, TOTALSUM, "
                                        "CASHPAYMENT, BATCHID, BATCHINFO, ISDELETED) "
                                        "VALUES ('D-1', '2014-04-01', '2014-04-01', ?, 50, 0, ?, 'D-1', 0)")
                             .arg(QLatin1String(table)),
                         {vendor, batch});
            const int id = int(Db().LastInsertId());
            Db().Execute(QStringLiteral("INSERT INTO %1 (%2, ARTICLEID, QUANTITY, PRICE, LSUM, LTAXSUM, "
                                        "FIRSTID, HIDENLINENO) VALUES (?, 1, 1, 50, 50, 50, 0, 1)")
                             .arg(QLatin1String(lines), QLatin1String(link)),
                         {id});
        }
    }
    void TearDown() override
    {
        login.reset();
        EngineWindowTest::TearDown();
    }
    int Locks() { return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INUSE")).toInt(); }

    // Runs `check` on a fresh invoice window, then on a fresh bill window.
    void OnBothEditors(const std::function<void(TfrmDocumentWindow&)>& check)
    {
        for (int editor = 0; editor < 2 && !HasFatalFailure(); ++editor) {
            std::unique_ptr<TfrmDocumentWindow> window;
            if (editor == 0)
                window = std::make_unique<TfrmInvoice>();
            else
                window = std::make_unique<TfrmBill>();
            SCOPED_TRACE(window->objectName().toStdString());
            TModalHub::Reset();
            messages.clear();
            check(*window);
        }
    }

    std::unique_ptr<TfrmUserLogin> login;
};

INSTANTIATE_TEST_SUITE_P(Engines, DocumentWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Which commands each state offers: New, Edit, Save, Cancel, Delete, Open, Save + Add New (shown and
// enabled), Refresh.
struct TDocumentWindowBarsCase {
    const char* State;
    std::function<void(TfrmDocumentWindow&)> Enter;
    bool New, Edit, Save, Cancel, Delete, Open, SaveAndNew, Refresh;
};

QString DocumentWindowBars(const TfrmDocumentWindow& w)
{
    QString shown;
    for (const QToolButton* b : {w.btnNew, w.btnEdit, w.btnSave, w.btnCancel, w.btnDelete, w.btnOpen})
        shown += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    shown +=
        !w.btnSaveAndNew->isHidden() && w.btnSaveAndNew->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    shown += w.btnRefresh->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return shown;
}

QString DocumentWindowBars(const TDocumentWindowBarsCase& c)
{
    QString shown;
    for (bool on : {c.New, c.Edit, c.Save, c.Cancel, c.Delete, c.Open, c.SaveAndNew, c.Refresh})
        shown += on ? QLatin1Char('1') : QLatin1Char('0');
    return shown;
}

} // namespace

TEST_P(DocumentWindowTest, TheBarsFollowTheStateOnBothEditors)
{
    const auto none = [](TfrmDocumentWindow&) {};
    const std::vector<TDocumentWindowBarsCase> cases = {
        {"browsing", none, true, true, false, false, true, true, false, false},
        {"new", [](TfrmDocumentWindow& w) { ASSERT_TRUE(w.StartNewDocument()); }, false, false, true, true,
         false, false, true, true},
        {"new cancelled", [](TfrmDocumentWindow& w) { w.btnCancelClick(); }, true, true, false, false, true,
         true, false, false},
        {"stored edited", [](TfrmDocumentWindow& w) { w.btnEditClick(); }, false, false, true, true, false,
         false, true, true},
        {"edit cancelled", [](TfrmDocumentWindow& w) { w.btnCancelClick(); }, true, true, false, false, true,
         true, false, false},
    };
    OnBothEditors([&](TfrmDocumentWindow& window) {
        for (const TDocumentWindowBarsCase& c : cases) {
            c.Enter(window);
            EXPECT_EQ(DocumentWindowBars(window), DocumentWindowBars(c))
                << c.State << ": " << messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(window.Editing(), c.Save) << c.State;
        }
    });
}

// However narrow the window is made, each shown button of its bars is as wide as its whole caption
// needs, also after a caption grows (the shown document's transaction).
TEST_P(DocumentWindowTest, EachBarButtonShowsItsWholeCaption)
{
    OnBothEditors([&](TfrmDocumentWindow& window) {
        window.Show();
        const auto check = [&window](const char* when) {
            window.resize(200, window.height());
            for (int pass = 0; pass < 3; ++pass) // the bars, then the window, lay out again
                QCoreApplication::processEvents();
            int shown = 0;
            for (QWidget* bar : {window.Manage, window.Navigate, window.Saving, window.PrintBar,
                                 window.TransactionBar, window.RefreshBar})
                for (QToolButton* b : bar->findChildren<QToolButton*>())
                    if (b->isVisible()) {
                        ++shown;
                        SCOPED_TRACE(std::string(when) + " " + b->objectName().toStdString());
                        EXPECT_GE(b->sizeHint().width(), b->fontMetrics().horizontalAdvance(b->text()));
                        EXPECT_GE(b->width(), b->sizeHint().width());
                    }
            EXPECT_GE(shown, 8) << when;
        };
        check("shown");
        window.btnBatch->setText(QStringLiteral("Transaction of a long caption, D-1 of 01.04.2014"));
        check("a longer caption");
    });
}

TEST_P(DocumentWindowTest, TheSaveQuestionKeepsOrLetsGoTheEditLock)
{
    OnBothEditors([&](TfrmDocumentWindow& window) {
        const int shown = window.CurrentId();
        window.btnEditClick();
        ASSERT_TRUE(window.Editing()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Locks(), 1);
        // Cancel (and so Esc) keeps the edit and its lock; the caller is told to stop.
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn2")));
        window.AskSaveChanges();
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Do you want to save changes?"});
        EXPECT_TRUE(window.Editing());
        EXPECT_EQ(Locks(), 1);
        // Don't Save drops the edit: the lock goes and the stored document is shown again.
        TModalHub::Reset();
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
        window.AskSaveChanges();
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Do you want to save changes?"});
        EXPECT_FALSE(window.Editing());
        EXPECT_EQ(Locks(), 0);
        EXPECT_EQ(window.CurrentId(), shown);
        // Nothing edited: no question.
        TModalHub::Reset();
        window.AskSaveChanges();
        EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    });
}

// While the program ends (its own question answered), a window with a document in edit closes
// without asking again, minimized or shown alike, and lets go of its lock; outside the end a
// minimized window asks as a shown one does, and Cancel keeps it.
TEST_P(DocumentWindowTest, WhileTheProgramEndsAWindowInEditClosesWithoutAskingMinimizedOrNot)
{
    OnBothEditors([&](TfrmDocumentWindow& window) {
        for (const bool minimized : {false, true}) {
            SCOPED_TRACE(minimized ? "minimized" : "shown");
            TModalHub::Reset();
            window.Show();
            window.btnEditClick();
            ASSERT_TRUE(window.Editing()) << messages.join(QLatin1Char('|')).toStdString();
            if (minimized)
                window.showMinimized();
            TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn2"))); // Cancel
            EXPECT_FALSE(window.Close());
            EXPECT_EQ(TModalHub::ShownTexts(), QStringList{"Do you want to save changes?"});
            EXPECT_TRUE(window.Editing());
            EXPECT_FALSE(window.isMinimized()); // shown for its question

            if (minimized)
                window.showMinimized();
            TModalHub::Reset();
            ProgramClosing = true;
            const bool closed = window.Close();
            ProgramClosing = false;
            EXPECT_TRUE(closed);
            EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
            EXPECT_FALSE(window.isVisible());
            EXPECT_EQ(Locks(), 0);
            window.btnCancelClick();
        }
    });
}
