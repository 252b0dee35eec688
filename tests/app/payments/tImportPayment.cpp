// Payment orders imported through the bank payment window on both engines: the chosen vendor order
// becomes a saved payment of the negated amount and goes; a refused save, a failure at any write and
// another workstation's import keep the order (one payment made); no import after a refused New;
// the Save + Add New entry fills the new payment entered and is off for a stored one.

#include "app/fUserLogin.h"
#include "app/uLocalization.h"
#include "payments/fBankPayment.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/fChooseBpayment.h"
#include "payments/uPaymentImport.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

class ImportPaymentWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        UseEstonianRules();
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        eur = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        Db().Execute(QStringLiteral("DELETE FROM BANK"));
        const int payable = Account("PAY");
        vendor = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType, VACCOUNTID, CACCOUNTID, "
                                       "VPPAccountID, CPPAccountID) VALUES ('Supplier', 1, ?, ?, ?, ?)"),
                        {payable, payable, Account("PP"), Account("PP")});
        bank = Insert(QStringLiteral("INSERT INTO BANK (BANKNAME, CURRENCYID, ACCOUNTID, ACTIVEIN) VALUES "
                                     "('Main', ?, ?, 1)"),
                      {eur, Account("BNK")});
        rent = Account("RENT");
        window = std::make_unique<TfrmBankPayment>();
        window->Show();
    }
    void TearDown() override
    {
        delete frmBankPaymentOpen;
        window.reset();
        login.reset();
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
    int Account(const char* code)
    {
        return Insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) VALUES "
                                     "(?, ?, 0, 0, 0)"),
                      {QLatin1String(code), QLatin1String(code)});
    }
    // A vendor order of summa with one rent line, on bankId.
    int Order(double summa, int bankId)
    {
        const int id = Insert(QStringLiteral("INSERT INTO BPAYMENTS (BANKID, DATE, PERIODID, ISDELETED, "
                                             "PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, DOPAY, COMMENT, "
                                             "DOCNO, CUSTOMERVENDOR) VALUES (?, '2014-03-10', 1, 0, ?, ?, 1, "
                                             "?, 'X', 'rent', 42, 1)"),
                              {bankId, vendor, eur, summa});
        Db().Execute(QStringLiteral("INSERT INTO BPAYMENTDETAILS (PAYMENTID, DESCRIPTION, ACCOUNTID, "
                                    "QUANTITY, PRICE, SUMMA) VALUES (?, 'rent', ?, 1, ?, ?)"),
                     {id, rent, summa, summa});
        return id;
    }
    // The chooser's answer: the order chosen with "Edit" (then before() runs, as if meanwhile), or
    // none (0: closed with Esc).
    void QueueChoice(int order, std::function<void()> before = {})
    {
        TModalHub::QueueAnswer(TModalAnswer::Do([this, order, before](TForm& form) {
            auto* chooser = dynamic_cast<TfrmChooseBpayment*>(&form);
            if (!chooser) {
                ADD_FAILURE() << "not the chooser: " << form.objectName().toStdString();
                return int(mrCancel);
            }
            ++choosers;
            if (order == 0) {
                chooser->CloseWithoutChoice();
            } else {
                EXPECT_TRUE(chooser->LocateOrder(order));
                chooser->btnEditClick();
            }
            if (before)
                before();
            return int(mrNone);
        }));
    }
    int Count(const char* table)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .toInt();
    }
    QString Books()
    {
        QStringList out;
        for (const char* sql :
             {"SELECT ID, SUMMA, PARTNERID FROM PAYMENTS ORDER BY ID",
              "SELECT PAYMENTID, ACCOUNTID, SUMMA FROM PAYMENTDETAILS ORDER BY PAYMENTID, ID",
              "SELECT ID, SUMMA FROM BPAYMENTS ORDER BY ID",
              "SELECT PAYMENTID, SUMMA FROM BPAYMENTDETAILS ORDER BY PAYMENTID, ID",
              "SELECT COUNT(*) FROM ENTRIES"})
            for (const QVariantList& r : Db().ExecuteRows(QLatin1String(sql))) {
                QStringList cells;
                for (const QVariant& v : r)
                    cells << v.toString();
                out << cells.join(QLatin1Char('|'));
            }
        return out.join(QLatin1Char('\n'));
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmBankPayment> window;
    int eur = 0, vendor = 0, bank = 0, rent = 0;
    int choosers = 0;
};

TEST_P(ImportPaymentWindowTest, AChosenVendorOrderBecomesASavedNegativePaymentAndGoes)
{
    const int order = Order(250, bank);
    QueueChoice(order);
    window->btnBImportClick();
    ASSERT_EQ(choosers, 1);
    EXPECT_FALSE(window->Editing()) << messages.join(QLatin1Char('\n')).toStdString();
    const auto p = Db().ExecuteRows(
        QStringLiteral("SELECT ID, SUMMA, CURRENCYRATE, BANKID, PARTNERID, DOCNO FROM PAYMENTS"));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_DOUBLE_EQ(p[0][1].toDouble(), -250.00);
    EXPECT_DOUBLE_EQ(p[0][2].toDouble(), 1);
    EXPECT_EQ(p[0][3].toInt(), bank);
    EXPECT_EQ(p[0][4].toInt(), vendor);
    EXPECT_EQ(p[0][5].toString().trimmed(), QStringLiteral("42"));
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT SUMMA FROM PAYMENTDETAILS WHERE ACCOUNTID = ?"), {rent})
            .toDouble(),
        250.00);
    EXPECT_EQ(Count("BPAYMENTS"), 0);
    EXPECT_EQ(Count("BPAYMENTDETAILS"), 0);
    EXPECT_EQ(window->CurrentPaymentId(), p[0][0].toInt());
    EXPECT_TRUE(window->CanProceed);
    EXPECT_EQ(window->ImportingOrderId, 0);

    // Closing the chooser without a choice leaves the new payment started and imports nothing.
    Order(75, bank);
    const QString before = Books();
    QueueChoice(0);
    window->btnBImportClick();
    EXPECT_EQ(choosers, 2);
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Books(), before);
    EXPECT_EQ(Count("BPAYMENTS"), 1);
}

TEST_P(ImportPaymentWindowTest, ARefusedSaveKeepsTheOrderAndTheLoadedPaymentInEdit)
{
    // No bank account on the order: the save refuses at its check.
    const int order = Order(250, 0);
    Db().Execute(
        QStringLiteral("INSERT INTO BPAYMENTDETAILS (PAYMENTID, DESCRIPTION, ACCOUNTID, SUMMA, PAIDID) "
                       "VALUES (?, '###Advance', 0, 12.5, 77)"),
        {order});
    const QString before = Books();
    QueueChoice(order);
    window->btnBImportClick();
    EXPECT_EQ(Books(), before);
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->SaveFailed);
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_DOUBLE_EQ(window->HeaderValue("SUMMA").toDouble(), -250.00);
    EXPECT_EQ(window->HeaderValue("PARTNERID").toInt(), vendor);
    // The order's prepayment line in the prepayment fields.
    EXPECT_EQ(window->edtEttemaks->text(), QStringLiteral("Advance"));
    EXPECT_DOUBLE_EQ(window->PrepaymentAmount, 12.5);
    EXPECT_DOUBLE_EQ(window->TypedPrepayment(), 12.5);
    EXPECT_EQ(window->edtEttemaksPaidId, QStringLiteral("77"));
    // The payment stays tied to the order until it is saved or dropped.
    EXPECT_EQ(window->ImportingOrderId, order);
}

TEST_P(ImportPaymentWindowTest, AnImportSavedAfterARefusalTakesTheOrderADroppedOneLeavesIt)
{
    // Saved by hand once the refusal's cause is mended: the order goes with that save, so it
    // cannot be imported and paid again.
    const int order = Order(250, 0);
    QueueChoice(order);
    window->btnBImportClick();
    ASSERT_TRUE(window->SaveFailed);
    window->SetHeaderValue("BANKID", bank);
    window->btnSaveClick();
    EXPECT_FALSE(window->Editing()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count("PAYMENTS"), 1);
    EXPECT_EQ(Count("BPAYMENTS"), 0);
    EXPECT_EQ(window->ImportingOrderId, 0);

    // Dropped by Cancel: the order stays, and the next payment is not tied to it.
    const int second = Order(80, 0);
    QueueChoice(second);
    window->btnBImportClick();
    ASSERT_TRUE(window->SaveFailed);
    window->btnCancelClick();
    EXPECT_EQ(window->ImportingOrderId, 0);
    EXPECT_EQ(Count("BPAYMENTS"), 1);
}

TEST_P(ImportPaymentWindowTest, AFailureAtEveryWriteKeepsTheOrderThenOnePaymentIsMade)
{
    const int order = Order(250, bank);
    const QString before = Books();
    bool saved = false;
    for (int n = 1; n < 80 && !saved; ++n) {
        SCOPED_TRACE(n);
        // The n-th write from the choice on: the order's loading and the save.
        QueueChoice(order, [n] { TDatabase::FailNthWriteForTests(n); });
        window->btnBImportClick();
        TDatabase::FailNthWriteForTests(0);
        saved = Count("PAYMENTS") > 0;
        if (!saved) {
            EXPECT_EQ(Books(), before);
            EXPECT_TRUE(window->Editing());
            window->btnCancelClick();
        }
    }
    ASSERT_TRUE(saved) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count("PAYMENTS"), 1);
    EXPECT_EQ(Count("BPAYMENTS"), 0);
    EXPECT_FALSE(window->Editing());
}

TEST_P(ImportPaymentWindowTest, AnOrderImportedMeanwhileOnAnotherWorkstationIsRefused)
{
    const int order = Order(250, bank);
    TDatabase second;
    session.Connect(second);
    // After the choice, the other workstation's import commits: its payment made, the order gone.
    QueueChoice(order, [&] {
        TTransaction unit(second);
        second.ClaimWrites(QStringLiteral("BPAYMENTS"));
        second.Execute(QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, PERIODID, ISDELETED, PARTNERID, "
                                      "CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID) VALUES (?, "
                                      "'2014-03-10', 1, 0, ?, ?, 1, -250, 0, 0)"),
                       {bank, vendor, eur});
        second.Execute(QStringLiteral("DELETE FROM BPAYMENTDETAILS WHERE PAYMENTID = ?"), {order});
        second.Execute(QStringLiteral("DELETE FROM BPAYMENTS WHERE ID = ?"), {order});
        unit.Commit();
    });
    window->btnBImportClick();
    second.Close();
    EXPECT_TRUE(messages.contains(QLatin1String(PaymentImportText::OrderDeleted)))
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Count("PAYMENTS"), 1);
    EXPECT_EQ(Count("PAYMENTDETAILS"), 0);
    EXPECT_EQ(Count("ENTRIES"), 0);
}

TEST_P(ImportPaymentWindowTest, NoImportAfterARefusedNew)
{
    Order(250, bank);
    const QString before = Books();
    // Without the right to add payments New is refused: no chooser, nothing loaded or saved.
    Db().Execute(QStringLiteral("UPDATE USERS SET BANKJOURNALSE = '-' WHERE USERNAME = 'Mari'"));
    login->OpenUsers();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    const QString state = window->FormState;
    window->btnBImportClick();
    EXPECT_EQ(choosers, 0);
    EXPECT_EQ(messages, QStringList{QStringLiteral("You do not have the permission to add new document")});
    EXPECT_EQ(window->FormState, state);
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Books(), before);

    // A new payment whose changes cannot be saved stays as it is: the save question's Save is refused.
    Db().Execute(QStringLiteral("UPDATE USERS SET BANKJOURNALSE = NULL WHERE USERNAME = 'Mari'"));
    login->OpenUsers();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    window->btnAddNewClick();
    ASSERT_TRUE(window->Editing());
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTSB SET SUMMA = 13, COMMENT = 'typed'"));
    window->tblPayments->Refresh();
    window->Modified = true;
    messages.clear();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // "Save" at the question
    window->btnBImportClick();
    EXPECT_EQ(choosers, 0);
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COMMENT FROM memory.TEMP_PAYMENTSB")).toString().trimmed(),
        QStringLiteral("typed"));
    EXPECT_EQ(Books(), before);
}

TEST_P(ImportPaymentWindowTest, TheSaveAndAddNewEntryFillsTheNewPaymentAndIsOffForAStoredOne)
{
    const int order = Order(250, bank);
    window->btnAddNewClick();
    ASSERT_TRUE(window->Editing());
    Db().Execute(QStringLiteral("UPDATE memory.TEMP_PAYMENTSB SET COMMENT = 'typed', SUMMA = 5"));
    Db().Execute(QStringLiteral("INSERT INTO memory.TEMP_WITHB (DESCRIPTION, ACCOUNTID, QUANTITY, PRICE, "
                                "summa) VALUES ('typed', ?, 1, 5, 5)"),
                 {rent});
    window->tblPayments->Refresh();
    window->tblWith->Refresh();
    QueueChoice(order);
    window->btnBImport2Click();
    EXPECT_FALSE(window->Editing()) << messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(Count("PAYMENTS"), 1);
    // What was entered is replaced without a question.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COMMENT FROM PAYMENTS")).toString().trimmed(),
              QStringLiteral("rent"));
    EXPECT_EQ(Count("PAYMENTDETAILS"), 1);
    EXPECT_EQ(Count("BPAYMENTS"), 0);

    // A stored payment in edit: the entry does nothing.
    Order(90, bank);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    window->btnSaveAndNew->menu()->aboutToShow();
    EXPECT_FALSE(window->btnBImport2->isEnabled());
    window->btnBImport2Click();
    EXPECT_EQ(choosers, 1);
    EXPECT_EQ(Count("BPAYMENTS"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportPaymentWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
