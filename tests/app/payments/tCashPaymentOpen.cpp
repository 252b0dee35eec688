// The cash payment list with the cash payment window on both engines, driven through its handlers:
// the rows and captions of each kind, the footer's sums by currency, a click that shows the payment
// and sets Previous and Next, a payment emptied by another workstation (the message after a click,
// a double click meanwhile keeping the list open; a key refreshing at once), and the export's name.

#include "app/fUserLogin.h"
#include "app/uMainHelpers.h"
#include "payments/fCashPayment.h"
#include "payments/fCashPaymentOpen.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBGrid.h"
#include "tests/app/tEngineSession.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

namespace {

// Sets up a logged-in user, one till and one equalization desk, and drives the list and the
// payment window side by side. Tests store their payments first and then call Make, which creates
// both windows. The kind is set on the payment window and the list follows it.
class CashPaymentListTest : public EngineWindowTest {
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
        // Leaves the two desks inserted below as the only ones.
        Db().ExecuteScript(QStringLiteral("DELETE FROM CASH;"));
        eur = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        usd = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toInt();
        desk = Insert(
            QStringLiteral("INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES ('Till', 1, "
                           "?, 1)"),
            {eur});
        // The desk for the tax equalization payment, which belongs under kind 2 and not among the
        // cash payments.
        equalization = Insert(QStringLiteral("INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES "
                                             "('Offset', 4, ?, 1)"),
                              {eur});
        customer = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType) VALUES ('Buyer', 0)"));
        taxAccount =
            Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RelationType, IsTaxCollector) VALUES "
                                  "('Tax office', 1, ?)"),
                   {true});
    }
    // The windows go before the memory tables they read are dropped, and the base closes the
    // session last. Without session data, as after a set-up that stopped early, there is nothing
    // to drop.
    void TearDown() override
    {
        list.reset();
        window.reset();
        login.reset();
        for (const char* t : {"TEMP_PAYMENTSC", "TEMP_PAYMENTDETAILSC", "TEMP_WITHC"})
            if (session.Data())
                Db().Execute(QStringLiteral("DROP TABLE IF EXISTS memory.%1").arg(QLatin1String(t)));
        EngineWindowTest::TearDown();
    }
    // The id is read on the same connection straight after the insert, before another statement
    // can change it.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // A payment with one account line.
    int AddPayment(const char* date, int cash, int partner, int partnerType, double summa, int currency = 0)
    {
        const int id = Insert(
            QStringLiteral("INSERT INTO PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
                           "PARTNERTYPE, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID) "
                           "VALUES (0, ?, 'K-1', 1, 0, ?, ?, ?, 1, ?, ?, 0)"),
            {QLatin1String(date), partner, partnerType, currency ? currency : eur, summa, cash});
        // One line of quantity 1 at the full sum, so header and line agree. EmptiedElsewhere
        // deletes this line and leaves the header.
        Db().Execute(
            QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, ACCOUNTID, DESCRIPTION, QUANTITY, "
                           "PRICE, SUMMA, SUMMACURRENCY, FIRSTID) VALUES (?, 42, 'rent', 1, ?, ?, ?, 5)"),
            {id, summa, summa, summa});
        return id;
    }
    // The kind is set only after both windows exist, so that the list is there to take it over.
    void Make()
    {
        window = std::make_unique<TfrmCashPayment>();
        list = std::make_unique<TfrmCashPaymentOpen>();
        window->SetPaymentKind(0);
    }
    // Reads the ids from the grid's rows, not from the database, so both the choice of rows and
    // their order are checked.
    QList<int> ListedIds() const
    {
        QList<int> ids;
        for (int row = 0; row < list->RowCount(); ++row)
            ids << list->Grid->RowValue(row, QStringLiteral("ID")).toInt();
        return ids;
    }
    QString Caption(const char* column) const
    {
        return list->Grid->ColumnByName(QLatin1String(column))->Caption();
    }
    // Hands a key release straight to the list's handler. The grid does not see the key and its
    // focus does not move, so a test sets the focused row first.
    void Key(int key)
    {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        list->OpenGridKeyUp(&release);
    }
    // Another workstation deletes the payment's lines.
    void EmptiedElsewhere(int payment)
    {
        // A connection of its own plays the other workstation; it ends with this function, before
        // the list reads again.
        TDatabase other;
        session.Connect(other);
        other.Execute(QStringLiteral("DELETE FROM PAYMENTDETAILS WHERE PAYMENTID = ?"), {payment});
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmCashPayment> window;
    std::unique_ptr<TfrmCashPaymentOpen> list;
    int eur = 0, usd = 0, desk = 0, equalization = 0, customer = 0, taxAccount = 0;
};

TEST_P(CashPaymentListTest, EachKindListsItsPaymentsByDateUnderItsCaptions)
{
    // The payments are stored out of date order, 3, 1, 2 and 4 May, so a list in order of entry
    // would fail.
    const int may3 = AddPayment("2014-05-03", desk, customer, 1, 1000);
    const int may1 = AddPayment("2014-05-01", desk, customer, 1, 220);
    const int dollars = AddPayment("2014-05-02", desk, customer, 1, 500, usd);
    const int tax = AddPayment("2014-05-04", equalization, taxAccount, 3, -7);
    Make();
    list->Show();
    EXPECT_EQ(ListedIds(), (QList<int>{may1, dollars, may3}));
    EXPECT_EQ(list->Caption(), QStringLiteral("Cash payments"));
    EXPECT_EQ(Caption("colCash"), QStringLiteral("Cash Account"));
    EXPECT_EQ(Caption("colPartner"), QStringLiteral("Customer / Vendor"));
    EXPECT_EQ(list->Grid->DisplayText(0, list->Grid->ColumnByName(QStringLiteral("colCash"))),
              QStringLiteral("Till"));
    // The footer counts the payments and sums them by currency: never 1,720 of anything.
    EXPECT_EQ(list->Grid->SummaryValue(0).toInt(), 3);
    // The expected amounts go through FormatFloat, so the separators follow the number settings in
    // force.
    const auto money = [](double v) { return FormatFloat(QStringLiteral(",0.00;-,0.00"), v); };
    // 1000 and 220 make 1220 in euros, with the 500 dollars kept apart.
    const QString sums = money(1220) + QStringLiteral(" EUR; ") + money(500) + QStringLiteral(" USD");
    EXPECT_EQ(list->AmountFooterText(), sums);
    QStringList footer;
    // The labels are searched as well, to see that the text is really on the grid's footer and
    // that 1720, the mixed total, is nowhere.
    for (QLabel* label : list->Grid->findChildren<QLabel*>())
        footer << label->text();
    EXPECT_TRUE(footer.contains(sums)) << footer.join('|').toStdString();
    EXPECT_FALSE(footer.contains(money(1720))) << footer.join('|').toStdString();

    // Only the payment window is told of the new kind; the open list has to change its rows and
    // captions by itself.
    window->SetPaymentKind(2);
    EXPECT_EQ(list->Kind(), 2);
    EXPECT_EQ(ListedIds(), QList<int>{tax});
    EXPECT_EQ(list->Caption(), QStringLiteral("Tax equalizations"));
    EXPECT_EQ(Caption("colCash"), QStringLiteral("Equalization"));
    EXPECT_EQ(Caption("colPartner"), QStringLiteral("Tax Account"));
    window->SetPaymentKind(1);
    // None of the stored payments is a customer or vendor equalization, so the list is empty but
    // still takes its caption.
    EXPECT_TRUE(ListedIds().isEmpty());
    EXPECT_EQ(list->Caption(), QStringLiteral("Customer / Vendor equalizations"));
    EXPECT_EQ(Caption("colPartner"), QStringLiteral("Customer / Vendor"));
}

TEST_P(CashPaymentListTest, AClickShowsThePaymentAndSetsPreviousAndNext)
{
    const int first = AddPayment("2014-05-01", desk, customer, 1, 10);
    const int second = AddPayment("2014-05-02", desk, customer, 1, 20);
    const int third = AddPayment("2014-05-03", desk, customer, 1, 30);
    Make();
    window->Show();
    list->Show();
    struct Case {
        int Row;
        int Shown;
        bool Previous;
        bool Next;
    };
    // The first row has no previous payment and the last no next one; the middle row has both.
    const Case cases[] = {{0, first, false, true}, {1, second, true, true}, {2, third, true, false}};
    for (const Case& c : cases) {
        // The click handler works on the focused row, so the row is set before it is called.
        list->Grid->SetFocusedRow(c.Row);
        list->OpenGridCellClick();
        EXPECT_EQ(window->CurrentPaymentId(), c.Shown) << c.Row;
        EXPECT_EQ(window->btnPrev->isEnabled(), c.Previous) << c.Row;
        EXPECT_EQ(window->btnNext->isEnabled(), c.Next) << c.Row;
    }
    // Enter closes the list on the payment shown.
    list->Grid->SetFocusedRow(1);
    Key(Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(window->CurrentPaymentId(), second);
}

TEST_P(CashPaymentListTest, APaymentEmptiedElsewhereIsSaidAndReadAgainAfterAClick)
{
    AddPayment("2014-05-01", desk, customer, 1, 10);
    const int emptied = AddPayment("2014-05-02", desk, customer, 1, 20);
    AddPayment("2014-05-03", desk, customer, 1, 30);
    Make();
    window->Show();
    list->Show();
    list->Grid->SetFocusedRow(0);
    list->OpenGridCellClick();
    // Remembered to show that the click on the emptied payment leaves the earlier one in the
    // window.
    const int shownBefore = window->CurrentPaymentId();
    EmptiedElsewhere(emptied);
    list->Grid->SetFocusedRow(1);
    // The click finds the payment without lines but only starts the timer; the message and the
    // refresh come when that fires.
    list->OpenGridCellClick();
    EXPECT_TRUE(list->RefreshPending);
    EXPECT_TRUE(list->Timer1->Enabled());
    EXPECT_EQ(window->CurrentPaymentId(), shownBefore); // nothing shown yet
    // A double click while the message is pending keeps the list open.
    list->OpenGridDblClick();
    EXPECT_TRUE(list->isVisible());
    messages.clear();
    // Fires the timer at once instead of waiting for it. The messages are cleared just before, so
    // the text checked below comes from this step.
    ASSERT_TRUE(list->Timer1->Fire());
    EXPECT_EQ(messages, QStringList{QLatin1String(CashPaymentsChangedText)});
    EXPECT_FALSE(list->Timer1->Enabled());
    EXPECT_FALSE(list->RefreshPending);
    // After the refresh what is stored is shown, and a double click closes the list.
    EXPECT_EQ(list->RowCount(), 3);
    // Still three rows, since only the lines were deleted and the payment's header is stored. The
    // same double click that was held back above now closes the list.
    list->OpenGridDblClick();
    EXPECT_FALSE(list->isVisible());
}

TEST_P(CashPaymentListTest, AKeyOnAPaymentDeletedElsewhereRefreshesAtOnceWithoutAWord)
{
    AddPayment("2014-05-01", desk, customer, 1, 10);
    const int gone = AddPayment("2014-05-02", desk, customer, 1, 20);
    Make();
    window->Show();
    list->Show();
    {
        TDatabase other;
        session.Connect(other);
        // Here the header goes as well as the lines, so after the refresh one row is left of two.
        other.Execute(QStringLiteral("DELETE FROM PAYMENTDETAILS WHERE PAYMENTID = ?"), {gone});
        other.Execute(QStringLiteral("DELETE FROM PAYMENTS WHERE ID = ?"), {gone});
    }
    list->Grid->SetFocusedRow(1);
    messages.clear();
    // Unlike a click, a key does not wait for the timer: the list is read again inside this call
    // and no message is shown.
    Key(Qt::Key_Down);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_FALSE(list->Timer1->Enabled());
    EXPECT_EQ(list->RowCount(), 1);
    EXPECT_TRUE(list->isVisible());
}

TEST_P(CashPaymentListTest, TheExportIsNamedAfterTheCaptionWithoutWhatAFileNameCannotHold)
{
    AddPayment("2014-05-01", desk, customer, 1, 10);
    Make();
    list->Show();
    // The name holds a colon and a slash, which cannot stand in a file name. Each becomes a space,
    // and with the space already after the colon there are two between "Cash" and "payments".
    list->SetCaption(QStringLiteral("Cash: payments/desk"));
    const QString proposed = list->DatedFileName(QStringLiteral(".xlsx"));
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("Cash  payments desk "))) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".xlsx"))) << proposed.toStdString();
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("cash.xlsx"));
    // Has to exist before the export, so that the file opened at the end is recorded.
    TDesktopOpenRecorder opened;
    // The question for the file name is answered with a path in the temporary folder, which is
    // removed with its contents when the test ends.
    TModalHub::QueueAnswer(TModalAnswer::WithText(target));
    list->btnExcelClick();
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(opened.Targets(), QStringList{target});
}

// Each test of the list runs on the file engine and on the server engine.
INSTANTIATE_TEST_SUITE_P(Engines, CashPaymentListTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
