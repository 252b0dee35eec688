// The customer list and card on both engines, driven through their handlers: the card's save and its
// refusals, Cancel, a stored layout file that is gone, the links, the right to change customers, and
// the list's delete; and, through the main window, the quick-add of the invoice's customer look-up.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "documents/sales/fCustomer.h"
#include "documents/sales/fCustomers.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fSalesWindows.h"
#include "documents/sales/uCustomers.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"
#include "tests/app/tEngineSession.h"
#include "tests/app/tMainFixture.h"
#include "tests/support/tFocusWalk.h"
#include "tests/support/tRows.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace {

// The card as the user fills it: the change, then Save; the card's result.
TModalAnswer CustomerCardAnswer(std::function<void(TfrmCustomer&)> fill, bool save = true)
{
    return TModalAnswer::Do([fill = std::move(fill), save](TForm& form) {
        auto& card = static_cast<TfrmCustomer&>(form);
        fill(card);
        if (!save)
            return int(mrCancel);
        card.btnOKClick();
        return card.Saved ? int(mrOk) : int(mrCancel);
    });
}

class CustomerWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        Db().Execute(
            QStringLiteral("INSERT INTO COMBO (Type, Value1, CODE) VALUES ('country', 'Eesti', 'EE')"));
        kask = SaveCustomer(Db(), Customer("K1", "Kask OÜ"));
    }
    TCustomerValues Customer(const char* code, const char* name)
    {
        TCustomerValues v = NewCustomerValues();
        v.Code = QLatin1String(code);
        v.Name = QString::fromUtf8(name);
        if (v.CountryId.isNull())
            v.CountryId =
                Db().ExecuteScalar(QStringLiteral("SELECT MIN(Autoinc) FROM COMBO WHERE Type = 'country'"));
        return v;
    }
    QStringList Customers()
    {
        return RowsAsText(Db(), QStringLiteral("SELECT CUSTOMERNO, Company FROM CONTACTS WHERE AutoInc > 1 "
                                               "ORDER BY AutoInc"));
    }
    int kask = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, CustomerWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(CustomerWindowTest, TheCardSavesRefusesWithTheCardOpenAndCancelWritesNothing)
{
    // A new customer takes the defaults: the receivable and prepayment accounts, the base currency.
    const TCustomerValues fresh = NewCustomerValues();
    EXPECT_FALSE(fresh.AccountId.isNull());
    EXPECT_FALSE(fresh.CurrencyId.isNull());
    const QStringList before = Customers();
    // Refused twice (no code, then the name of another customer), then saved; the card stays open.
    TModalHub::QueueAnswer(CustomerCardAnswer([&](TfrmCustomer& card) {
        card.edtName->setText(QStringLiteral("Saar"));
        card.btnOKClick();
        EXPECT_FALSE(card.Saved);
        card.edtCode->setText(QStringLiteral("S1"));
        card.edtName->setText(QStringLiteral("Kask OÜ"));
        card.btnOKClick();
        EXPECT_FALSE(card.Saved);
        card.edtName->setText(QStringLiteral("Saar O'Neil; AS"));
        card.edtAleType->setCurrentIndex(1);
        card.edtAleRate->setText(QStringLiteral("150"));
        card.edtAleRateValidate();
        EXPECT_EQ(card.edtAleRate->text(), QStringLiteral("0"));
    }));
    const std::optional<int> saved = OpenCustomerCard(Customer("", ""), true);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(messages,
              (QStringList{QLatin1String(CustomerCodeEmptyText), QLatin1String(CustomerTakenText)}));
    EXPECT_EQ(Customers(), before + QStringList{QStringLiteral("S1|Saar O'Neil; AS")});
    EXPECT_EQ(LoadCustomer(Db(), *saved).DiscountType, 1);

    // Cancel: nothing written.
    TModalHub::QueueAnswer(
        CustomerCardAnswer([](TfrmCustomer& card) { card.edtCode->setText(QStringLiteral("X")); }, false));
    EXPECT_FALSE(OpenCustomerCard(Customer("", ""), true).has_value());
    EXPECT_EQ(Customers().size(), before.size() + 1);
}

// The credit limit and Interests % as typed in an Estonian and an English company: a number up to the
// limit is stored, one past it is cleared as the field is left and stored as none, and text that is
// no number, or may mean two numbers, is refused naming the field as it is left and at Save, the card
// staying open with the text kept for the user to mend.
TEST_P(CustomerWindowTest, TheNumberFieldsRefuseTextThatIsNoNumberAndKeepIt)
{
    // The company's format again however the test ends.
    const struct TKeptFormat {
        TFormatSettings Saved = FormatSettings();
        ~TKeptFormat() { FormatSettings() = Saved; }
    } kept;
    const struct {
        QChar Decimal, Thousands;
        const char* Text;
        const char* Left;   // the field's text once left
        const char* Stored; // nullptr: refused
    } cases[] = {
        {',', ' ', "100000000", "100000000", "100000000.00"},
        {',', ' ', "100000000,01", "", "none"},
        {',', ' ', "", "", "none"},
        {',', ' ', "abc", "abc", nullptr},
        {',', ' ', "12,5", "12,5", "12.50"},
        {',', ' ', "12.5", "12.5", "12.50"},
        {'.', ',', "1,500.25", "1,500.25", "1500.25"},
        {'.', ',', "1,115", "1,115", nullptr},
    };
    const auto text = [](const QVariant& v) {
        return v.isNull() ? QStringLiteral("none") : QString::number(v.toDouble(), 'f', 2);
    };
    for (const bool credit : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(credit ? "credit limit " : "interest ") + c.Text);
            FormatSettings().DecimalSeparator = c.Decimal;
            FormatSettings().ThousandSeparator = c.Thousands;
            messages.clear();
            TfrmCustomer card;
            card.LoadValues(LoadCustomer(Db(), kask), false);
            QLineEdit* field = credit ? card.edtCreditLimit : card.edtFine;
            field->setText(QLatin1String(c.Text));
            credit ? card.edtCreditLimitValidate() : card.edtFineValidate();
            EXPECT_EQ(field->text(), QLatin1String(c.Left));
            card.btnOKClick();
            if (c.Stored) {
                EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
                EXPECT_TRUE(card.Saved);
                const TCustomerValues stored = LoadCustomer(Db(), kask);
                EXPECT_EQ(text(credit ? stored.CreditLimit : stored.Interest), QLatin1String(c.Stored));
                continue;
            }
            // Refused as left and again at Save, naming the field; the text stays to be mended.
            ASSERT_EQ(messages.size(), 2);
            EXPECT_EQ(messages[0], messages[1]);
            EXPECT_TRUE(messages[0].startsWith(credit ? QLatin1String("Credit Limit: \"")
                                                      : QLatin1String("Interests %: \"")))
                << messages[0].toStdString();
            EXPECT_FALSE(card.Saved);
            EXPECT_EQ(field->text(), QLatin1String(c.Text));
            field->setText(QStringLiteral("7"));
            card.btnOKClick();
            EXPECT_TRUE(card.Saved);
            const TCustomerValues stored = LoadCustomer(Db(), kask);
            EXPECT_EQ(text(credit ? stored.CreditLimit : stored.Interest), QStringLiteral("7.00"));
        }
    }
}

// Tab walks the card in the order of its fields, each field's own button after it, across the pages
// (never onto the page tabs) to Save; Shift+Tab walks back the same way.
TEST_P(CustomerWindowTest, TabFollowsTheCardsFieldsAcrossItsPages)
{
    TfrmCustomer card;
    card.LoadValues(Customer("K2", "Kuusk"), true);
    card.edtAleType->setCurrentIndex(1); // the discount rate shows
    card.show();
    card.edtCode->setFocus();
    const auto walk = [&card](Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& until) {
        return WalkFocus(card, key, modifiers, until);
    };
    // The buttons beside a field take no Tab stop: what is typed after Tab goes to the next field.
    const QStringList forward{"edtCode",       "edtName",     "edtContact", "edtAddress1",    "edtAddress2",
                              "edtCity",       "edtZip",      "edtState",   "lstCountry",     "edtPhone",
                              "edtPhone2",     "edtFax",      "edtEmail",   "edtHomepage",    "lstAccount",
                              "lstPrepayment", "edtDeadline", "edtFine",    "lstCurrency",    "lstGroup",
                              "edtBusinessNo", "edtVatReg",   "edtAa",      "lstInvoiceForm", "lstBank",
                              "edtReference",  "edtAleType",  "edtAleRate", "chkShowDebt",    "btnOK"};
    EXPECT_EQ(walk(Qt::Key_Tab, Qt::NoModifier, QStringLiteral("btnOK")), forward);
    EXPECT_EQ(card.Pages->currentIndex(), 1);
    // Back from the second page's first field to the first page's last, and from the first page to
    // the contact.
    card.lstAccount->setFocus();
    EXPECT_EQ(walk(Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("edtHomepage")),
              (QStringList{"lstAccount", "edtHomepage"}));
    EXPECT_EQ(card.Pages->currentIndex(), 0);
    card.edtAddress1->setFocus();
    EXPECT_EQ(walk(Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("edtContact")),
              (QStringList{"edtAddress1", "edtContact"}));
}

TEST_P(CustomerWindowTest, EditFromTheListChangesTheFocusedCustomer)
{
    TfrmCustomers list;
    list.Show();
    ASSERT_TRUE(list.tblCustomers->Locate(QStringLiteral("AutoInc"), kask));
    TModalHub::QueueAnswer(CustomerCardAnswer([](TfrmCustomer& card) {
        EXPECT_EQ(card.Action, QStringLiteral("edit"));
        EXPECT_EQ(card.edtCode->text(), QStringLiteral("K1"));
        card.edtName->setText(QStringLiteral("Kask ja Saar"));
    }));
    list.btnEditClick();
    EXPECT_EQ(LoadCustomer(Db(), kask).Name, QStringLiteral("Kask ja Saar"));
    EXPECT_EQ(list.FocusedCustomerId(), kask);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    list.Close();
}

TEST_P(CustomerWindowTest, AGoneLayoutFileIsShownRedAndKeptAndTheLinksAreLimited)
{
    TCustomerValues v = LoadCustomer(Db(), kask);
    v.InvoiceForm = QStringLiteral("Gone.rtm");
    v.BankAccount = QStringLiteral("12345");
    v.Phone = QStringLiteral("5 123 456");
    v.Homepage = QStringLiteral("kask.ee");
    v.Email = QStringLiteral("info@kask.ee");
    SaveCustomer(Db(), v);
    TDesktopOpenRecorder opened;
    TModalHub::QueueAnswer(CustomerCardAnswer([&](TfrmCustomer& card) {
        EXPECT_TRUE(card.InvoiceFormMissing());
        EXPECT_EQ(card.lstInvoiceForm->currentText(), QStringLiteral("Gone.rtm"));
        EXPECT_TRUE(card.lstInvoiceForm->toolTip().contains(QStringLiteral("Gone.rtm")));
        EXPECT_TRUE(card.BankAccountMarked());
        card.OpenEmail();
        card.OpenWebSite();
        card.OpenPhone(false);
        card.edtPhone2->setText(QStringLiteral("5123 & calc"));
        card.OpenPhone(true); // not a number: nothing opens
    }));
    ASSERT_TRUE(OpenCustomerCard(LoadCustomer(Db(), kask), false).has_value());
    EXPECT_EQ(LoadCustomer(Db(), kask).InvoiceForm, QStringLiteral("Gone.rtm"));
    ASSERT_EQ(opened.Targets().size(), 3);
    EXPECT_EQ(opened.Targets()[0], QStringLiteral("mailto:info@kask.ee"));
    EXPECT_EQ(opened.Targets()[1], QStringLiteral("http://kask.ee"));
    EXPECT_TRUE(opened.Targets()[2].startsWith(QLatin1String("callto:")));
    EXPECT_TRUE(opened.Targets()[2].endsWith(QLatin1String("5123456")));
}

TEST_P(CustomerWindowTest, TheRightIsCheckedInEachHandlerAndTheListNeverDeletesRowOne)
{
    Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN, CUSTOMERS) VALUES ('Mari', 0, '-')"));
    auto login = std::make_unique<TfrmUserLogin>();
    login->OpenUsers();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    TfrmCustomers list;
    list.Show();
    const QStringList before = Customers();
    list.btnNewClick();
    list.btnDelClick();
    EXPECT_FALSE(OpenCustomerCard(LoadCustomer(Db(), kask), false).has_value());
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(messages.size(), 3);
    EXPECT_EQ(Customers(), before);
    login.reset();

    // Row 1 is not listed, so it is never deleted; a customer of an archived invoice stays.
    messages.clear();
    list.tblCustomers->Refresh();
    EXPECT_FALSE(list.tblCustomers->Locate(QStringLiteral("AutoInc"), NoPartnerId));
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    Db().Execute(QStringLiteral("INSERT INTO INVOICES_ARCHIVE (ARCHIVEID, ID, PARTNERID) VALUES (1, 5, ?)"),
                 {kask});
    ASSERT_TRUE(list.tblCustomers->Locate(QStringLiteral("AutoInc"), kask));
    list.btnDelClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Customer is in use. Can not delete")});
    EXPECT_EQ(Customers(), before);
    list.Close();
}

// The quick-add strip of the invoice's customer look-up, through the main window.
class CustomerQuickAddTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        TDatabase& db = Company->Db();
        db.ExecuteScript(
            QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"
                           "INSERT INTO COMBO (Type, Value1, CODE) VALUES ('country', 'Eesti', 'EE');"
                           "INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) VALUES ('K', 'Kask', 0);"
                           "INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, TOTALSUM, ISDELETED) "
                           "VALUES ('A-1', '2014-05-06', '2014-05-06', 10, 0);"));
        RegisterSalesWindows();
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        Login->Ribbon = Main->dxRibbon1;
        Login->OpenUsers();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    }
    void TearDown() override
    {
        Login.reset();
        TMainWindowFixture::TearDown();
        RegisterDocumentEditor('M', nullptr);
    }
    int Contacts()
    {
        return Company->Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM CONTACTS")).toInt();
    }
    std::unique_ptr<TfrmUserLogin> Login;
};

TEST_F(CustomerQuickAddTest, TheSavedCustomerFillsTheInvoiceAndCancelAddsNothing)
{
    Main->Command(QStringLiteral("menInvoices"))->Click();
    ASSERT_NE(frmInvoice, nullptr);
    frmInvoice->btnEditClick();
    ASSERT_TRUE(frmInvoice->Editing());
    const int before = Contacts();
    TModalHub::QueueAnswer(
        CustomerCardAnswer([](TfrmCustomer& card) { card.edtCode->setText(QStringLiteral("Q1")); }, false));
    Main->Panel1Click(1);
    EXPECT_EQ(Contacts(), before);

    TModalHub::QueueAnswer(CustomerCardAnswer([](TfrmCustomer& card) {
        card.edtCode->setText(QStringLiteral("Q1"));
        card.edtName->setText(QStringLiteral("Quick"));
        card.edtAddress1->setText(QStringLiteral("Pikk 1"));
        card.edtDeadline->setText(QStringLiteral("10"));
        if (card.lstCountry->currentIndex() <= 0)
            card.lstCountry->setCurrentIndex(1);
    }));
    Main->Panel1Click(1);
    ASSERT_EQ(Contacts(), before + 1);
    const int quick =
        Company->Db()
            .ExecuteScalar(QStringLiteral("SELECT AutoInc FROM CONTACTS WHERE CUSTOMERNO = 'Q1'"))
            .toInt();
    TDataSet* header = frmInvoice->tblMInvoices;
    EXPECT_EQ(header->FieldByName(QStringLiteral("PARTNERID"))->AsInteger(), quick);
    EXPECT_TRUE(
        header->FieldByName(QStringLiteral("ADDRESS"))->AsString().startsWith(QLatin1String("Pikk 1 \r\n")));
    EXPECT_EQ(header->FieldByName(QStringLiteral("DEADLINE"))->AsDateTime(),
              header->FieldByName(QStringLiteral("DOCDATE"))->AsDateTime() + 10);
    frmInvoice->btnCancelClick();
}

} // namespace
