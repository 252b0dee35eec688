// What the payment window base decides for the bank and the cash windows alike, on both engines: the
// bars each state leaves, and the edit lock's life through the save question ("Save" refused keeps the
// edit and its lock and stops the caller; "Cancel" drops the edit, lets the lock go and shows the
// stored payment again; nothing is asked when nothing is in edit or a new payment is untouched).

#include "app/fUserLogin.h"
#include "payments/fPaymentWindow.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "payments/fBankPayment.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/fCashPayment.h"
#include "payments/uPaymentSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/payments/tCashPaymentFixture.h"
#include "tests/support/tPanelNumbers.h"

#include <QStringList>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>

namespace {

QDateTime PaymentBaseUtc()
{
    return QDateTime(QDate(2014, 5, 6), QTime(10, 0, 0), Qt::UTC);
}

// The cash fixture (a desk, a customer, 2014 open) with a bank account beside it; each window has one
// stored payment of 20 to the customer with one account line of 20, which saves as it stands.
class PaymentWindowBaseTest : public CashPaymentWindowTest {
protected:
    void SetUp() override
    {
        CashPaymentWindowTest::SetUp();
        if (Stopped())
            return;
        // The postings' conversions read the localization.
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->EuroDate = EncodeDate(2011, 1, 1);
        const int eur =
            Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        const auto account = [this](const char* code) {
            return Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                         "VALUES (?, ?, 0, 0, 0)"),
                          {QLatin1String(code), QLatin1String(code)});
        };
        const int till = account("KASSA");
        const int bankAccount = account("BNK");
        rent = account("RENT");
        Db().Execute(QStringLiteral("UPDATE CASH SET ACCOUNTID = ?, CURRENCYID = ?"), {till, eur});
        Db().Execute(QStringLiteral("DELETE FROM BANK"));
        const int bank = Insert(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) "
                                               "VALUES ('Main', ?, ?, 1)"),
                                {eur, bankAccount});
        bankPayment = StoredPayment(bank, 0, 0, eur);
        cashPayment = StoredPayment(0, desk, 1, eur);
    }
    void TearDown() override
    {
        bankWindow.reset();
        delete frmBankPaymentOpen;
        for (const char* t : {"TEMP_PAYMENTSB", "TEMP_PAYMENTDETAILSB", "TEMP_WITHB"})
            if (session.Data())
                Db().Execute(QStringLiteral("DROP TABLE IF EXISTS memory.%1").arg(QLatin1String(t)));
        CashPaymentWindowTest::TearDown();
        localization.reset();
    }
    int StoredPayment(int bank, int cash, int partnerType, int currency)
    {
        const int id = Insert(
            QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
                           "PARTNERTYPE, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID) "
                           "VALUES (?, '2014-05-02', 'P-1', 1, 0, ?, ?, ?, 1, 20, ?, 0)"),
            {bank, customer, partnerType, currency, cash});
        Db().Execute(
            QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, ACCOUNTID, DESCRIPTION, QUANTITY, "
                           "PRICE, SUMMA, SUMMACURRENCY, FIRSTID) VALUES (?, ?, 'rent', 1, 20, 20, "
                           "20, 0)"),
            {id, rent});
        return id;
    }
    int Locks() { return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM INUSE")).toInt(); }

    // The window under test, its stored payment and its working header's memory table.
    struct TPaymentBaseWindow {
        TfrmPaymentWindow& Window;
        int Stored;
        QString WorkingHeader;
    };
    // Runs `check` on a bank window, then on a cash window, each showing its stored payment.
    void OnBothWindows(const std::function<void(const TPaymentBaseWindow&)>& check)
    {
        for (int kind = 0; kind < 2 && !HasFatalFailure(); ++kind) {
            TModalHub::Reset();
            messages.clear();
            TfrmPaymentWindow* w = nullptr;
            if (kind == 0) {
                bankWindow = std::make_unique<TfrmBankPayment>();
                w = bankWindow.get();
            } else {
                Make();
                w = window.get();
            }
            SCOPED_TRACE(w->objectName().toStdString());
            w->Lock->Locks.Clock = [] { return PaymentBaseUtc(); };
            w->Show();
            const int stored = kind == 0 ? bankPayment : cashPayment;
            if (kind == 0) {
                ASSERT_TRUE(w->LocatePayment(stored));
                w->doScroll();
            } else {
                ShowPayment(stored);
            }
            check({*w, stored, QLatin1String(kind == 0 ? "TEMP_PAYMENTSB" : "TEMP_PAYMENTSC")});
            // The next window starts from a company without a lock.
            if (w->Editing())
                w->btnCancelClick();
        }
    }
    // An amount the payment's lines do not make: its save is refused.
    void ChangeAmount(const TPaymentBaseWindow& w, double amount)
    {
        Db().Execute(QStringLiteral("UPDATE memory.%1 SET SUMMA = ?").arg(w.WorkingHeader), {amount});
        w.Window.tblPayments->Refresh();
        w.Window.Modified = true;
    }

    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmBankPayment> bankWindow;
    int rent = 0, bankPayment = 0, cashPayment = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, PaymentWindowBaseTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// New, Edit, Save, Cancel, Delete, Open, and "Save + Add New" shown and enabled, as '1' and '0'.
QString PaymentBaseBars(const TfrmPaymentWindow& w)
{
    QString shown;
    for (const QToolButton* b : {w.btnNew, w.btnEdit, w.btnSave, w.btnCancel, w.btnDelete, w.btnOpen})
        shown += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    shown +=
        !w.btnSaveAndNew->isHidden() && w.btnSaveAndNew->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return shown;
}

} // namespace

TEST_P(PaymentWindowBaseTest, TheBarsAndTheLockFollowTheStateOnBothWindows)
{
    const QString viewing = QStringLiteral("1100110");
    const QString editing = QStringLiteral("0011001");
    struct Case {
        const char* State;
        std::function<void(TfrmPaymentWindow&)> Enter;
        QString Bars;
        int Locks;
    };
    const std::vector<Case> cases = {
        {"browsing a stored payment", [](TfrmPaymentWindow&) {}, viewing, 0},
        {"new", [](TfrmPaymentWindow& w) { w.btnAddNewClick(); }, editing, 0},
        {"new cancelled", [](TfrmPaymentWindow& w) { w.btnCancelClick(); }, viewing, 0},
        {"stored in edit", [](TfrmPaymentWindow& w) { w.btnEditClick(); }, editing, 1},
        {"edit cancelled", [](TfrmPaymentWindow& w) { w.btnCancelClick(); }, viewing, 0},
        {"stored in edit again", [](TfrmPaymentWindow& w) { w.btnEditClick(); }, editing, 1},
        {"after a save", [](TfrmPaymentWindow& w) { w.btnSaveClick(); }, viewing, 0},
    };
    OnBothWindows([&](const TPaymentBaseWindow& w) {
        for (const Case& c : cases) {
            c.Enter(w.Window);
            EXPECT_EQ(PaymentBaseBars(w.Window), c.Bars)
                << c.State << ": " << messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(w.Window.Editing(), c.Bars == editing) << c.State;
            EXPECT_EQ(Locks(), c.Locks) << c.State;
            EXPECT_EQ(w.Window.CurrentPaymentId(), w.Stored) << c.State;
        }
        EXPECT_FALSE(w.Window.SaveFailed);
        EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    });
}

// A payment's question has three answers: "Save", "Don't Save", which drops the edit, and "Cancel",
// which keeps it (the question closes only through its buttons). A stored payment opened for editing
// counts as changed.
TEST_P(PaymentWindowBaseTest, TheSaveQuestionKeepsOrLetsGoTheEditLock)
{
    enum class Start { Browsing, Edit, New };
    struct Case {
        const char* Name;
        Start From;
        std::optional<double> Amount;       // the working amount typed before the question
        std::optional<TModalAnswer> Answer; // none: no question is expected
        bool Editing;                       // the edit kept
        bool Proceeds;                      // the command that asked may go on
        double Shown;                       // the amount the header shows after
        bool SaveRefused = false;           // the save ran and was refused
    };
    const TModalAnswer save = TModalAnswer::Press(QStringLiteral("btn0"));
    const TModalAnswer dontSave = TModalAnswer::Press(QStringLiteral("btn1"));
    const TModalAnswer cancel = TModalAnswer::Press(QStringLiteral("btn2"));
    const std::vector<Case> cases = {
        {"edited, Save refused", Start::Edit, 21.0, save, true, false, 21, true},
        {"edited, Don't Save", Start::Edit, 21.0, dontSave, false, true, 20},
        {"edited, Cancel keeps the edit", Start::Edit, 21.0, cancel, true, false, 21},
        {"edit untouched, Save", Start::Edit, std::nullopt, save, false, true, 20},
        {"new changed, Don't Save", Start::New, 21.0, dontSave, false, true, 20},
        {"new untouched", Start::New, std::nullopt, std::nullopt, false, true, 20},
        {"nothing in edit", Start::Browsing, std::nullopt, std::nullopt, false, true, 20},
    };
    OnBothWindows([&](const TPaymentBaseWindow& w) {
        TfrmPaymentWindow& window = w.Window;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            TModalHub::Reset();
            messages.clear();
            if (c.From == Start::Edit)
                window.btnEditClick();
            else if (c.From == Start::New)
                window.btnAddNewClick();
            ASSERT_EQ(window.Editing(), c.From != Start::Browsing);
            const int heldBefore = c.From == Start::Edit ? 1 : 0;
            ASSERT_EQ(Locks(), heldBefore);
            if (c.Amount)
                ChangeAmount(w, *c.Amount);
            if (c.Answer)
                TModalHub::QueueAnswer(*c.Answer);
            window.AskSave();
            EXPECT_EQ(TModalHub::ShownTexts(),
                      c.Answer ? QStringList{QStringLiteral("Do you want to save changes?")} : QStringList{});
            QStringList titles;
            for (const TModalRequest& shown : TModalHub::Shown())
                titles << shown.Title;
            EXPECT_EQ(titles,
                      c.Answer ? QStringList{QStringLiteral("Document has been changed")} : QStringList{});
            EXPECT_EQ(window.Editing(), c.Editing) << messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(window.CanProceed, c.Proceeds);
            // The lock stays with the edit it belongs to and goes with it.
            EXPECT_EQ(Locks(), c.Editing ? heldBefore : 0);
            if (c.Editing) {
                EXPECT_EQ(window.LockedPaymentId, w.Stored);
            }
            EXPECT_EQ(messages.contains(QLatin1String(PaymentSaveText::AmountDifference)), c.SaveRefused);
            EXPECT_DOUBLE_EQ(window.HeaderValue("SUMMA").toDouble(), c.Shown);
            if (!c.Editing) {
                EXPECT_EQ(window.CurrentPaymentId(), w.Stored);
            }
            window.CanProceed = true;
            if (window.Editing())
                window.btnCancelClick();
            EXPECT_EQ(Locks(), 0);
            EXPECT_DOUBLE_EQ(
                Db().ExecuteScalar(QStringLiteral("SELECT SUMMA FROM PAYMENTS WHERE ID = ?"), {w.Stored})
                    .toDouble(),
                20);
        }
    });
}

// The amount and the rate refuse text that is no number naming the field; the text stays in the
// editor and the header keeps its value, Save refuses while it stays and saves the mended number.
TEST_P(PaymentWindowBaseTest, HeaderNumbersRefuseTextThatIsNoNumberUntilMended)
{
    OnBothWindows([&](const TPaymentBaseWindow& w) {
        TfrmPaymentWindow& window = w.Window;
        window.btnEditClick();
        ASSERT_TRUE(window.Editing());
        // The rate takes typed text only while the payment's currency is a foreign one.
        window.edtRate->setEnabled(true);
        const struct {
            TDBEdit* Editor;
            const char* Field;
            const char* Caption;
            double Kept;
        } fields[] = {{window.edtSum, "SUMMA", "Amount", 20}, {window.edtRate, "CURRENCYRATE", "Rate", 1}};
        for (const auto& f : fields)
            for (const char* typed : {"abc", "12,5x", "1,2,3.4.5"}) {
                SCOPED_TRACE(std::string(f.Field) + " " + typed);
                messages.clear();
                LeavePanelNumber(f.Editor, QLatin1String(typed));
                EXPECT_EQ(messages, QStringList{QStringLiteral("%1: \"%2\" is not a number")
                                                    .arg(QLatin1String(f.Caption), QLatin1String(typed))});
                EXPECT_EQ(f.Editor->text(), QLatin1String(typed));
                EXPECT_DOUBLE_EQ(window.HeaderValue(f.Field).toDouble(), f.Kept);
                messages.clear();
                window.btnSaveClick();
                EXPECT_TRUE(window.SaveFailed);
                EXPECT_TRUE(window.Editing());
                EXPECT_EQ(messages, QStringList{QStringLiteral("%1: \"%2\" is not a number")
                                                    .arg(QLatin1String(f.Caption), QLatin1String(typed))});
                LeavePanelNumber(f.Editor, QString::number(f.Kept));
            }
        // Mended, the amount is read with either decimal separator and saved.
        LeavePanelNumber(window.edtSum, QStringLiteral("20,00"));
        messages.clear();
        window.btnSaveClick();
        EXPECT_FALSE(window.SaveFailed) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(window.Editing());
        EXPECT_DOUBLE_EQ(
            Db().ExecuteScalar(QStringLiteral("SELECT SUMMA FROM PAYMENTS WHERE ID = ?"), {w.Stored})
                .toDouble(),
            20);
    });
}

// The link to the prepayment's usages belongs to a shown payment: shown while one is, hidden while a
// payment is in edit and in a window of a company that has stored none.
TEST_P(PaymentWindowBaseTest, ThePrepaymentLinkShowsOnlyWithAStoredPayment)
{
    OnBothWindows([&](const TPaymentBaseWindow& w) {
        EXPECT_FALSE(w.Window.lblPrepaymentLink->isHidden());
        w.Window.btnAddNewClick();
        EXPECT_TRUE(w.Window.lblPrepaymentLink->isHidden());
        w.Window.btnCancelClick();
        EXPECT_FALSE(w.Window.lblPrepaymentLink->isHidden());
    });
    Db().ExecuteScript(QStringLiteral("DELETE FROM PAYMENTDETAILS; DELETE FROM PAYMENTS;"));
    bankWindow = std::make_unique<TfrmBankPayment>();
    bankWindow->Show();
    EXPECT_TRUE(bankWindow->lblPrepaymentLink->isHidden());
    Make();
    window->Show();
    EXPECT_TRUE(window->lblPrepaymentLink->isHidden());
}
