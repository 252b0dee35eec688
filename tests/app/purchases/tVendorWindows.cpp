// The vendor card and list on both engines, driven through their handlers: each refusal of the card
// writes nothing and keeps it open, its save with the n-th write failing and against a second
// workstation, the type rules shown, the company search against a server on 127.0.0.1, the list's
// delete; and, through the main window, the quick-add of a vendor beside the customer card.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uLocalization.h"
#include "app/uQuickAdd.h"
#include "documents/purchases/fPurchaseWindows.h"
#include "documents/purchases/fVendor.h"
#include "documents/purchases/fVendors.h"
#include "documents/purchases/uVendors.h"
#include "documents/sales/fCustomer.h"
#include "documents/sales/uCustomers.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/net/uHttp.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"
#include "tests/app/tMainFixture.h"
#include "tests/platform/net/tNetServers.h"
#include "tests/support/tFocusWalk.h"
#include "tests/support/tRows.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <functional>

namespace {

class VendorWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        Db().Execute(
            QStringLiteral("INSERT INTO COMBO (Type, Value1, CODE) VALUES ('country', 'Eesti', 'EE')"));
        country = int(Db().LastInsertId());
        for (int& account : accounts) {
            Db().Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT) VALUES (?, 'x', 0)"),
                         {QStringLiteral("9%1").arg(&account - accounts)});
            account = int(Db().LastInsertId());
        }
        vendor = SaveVendor(Db(), Vendor("V1", "Vendor One", false), false);
        tax = SaveVendor(Db(), Vendor("T1", "Tax One", true), true);
        Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) "
                                    "VALUES ('C1', 'Customer One', 0)"));
    }
    void TearDown() override
    {
        localization.reset();
        EngineWindowTest::TearDown();
    }
    TVendorValues Vendor(const char* code, const char* name, bool taxAccount)
    {
        TVendorValues v;
        v.TaxAccount = taxAccount;
        v.Code = QLatin1String(code);
        v.Name = QString::fromUtf8(name);
        v.CountryId = country;
        v.AccountId = accounts[taxAccount ? 2 : 0];
        v.PrepaymentAccountId = accounts[taxAccount ? 3 : 1];
        v.CurrencyId = 1;
        v.PaymentTermDays = 10;
        return v;
    }
    QStringList Vendors()
    {
        return RowsAsText(Db(),
                          QStringLiteral("SELECT AutoInc, CUSTOMERNO, Company, VACCOUNTID, VPPAccountID, "
                                         "ISTAXCOLLECTOR, Paymentterm_days FROM CONTACTS ORDER BY AutoInc"));
    }
    static void Select(QComboBox* box, int id) { box->setCurrentIndex(box->findData(id)); }

    std::unique_ptr<TLocalization> localization;
    int country = 0, vendor = 0, tax = 0;
    int accounts[6] = {};
};

INSTANTIATE_TEST_SUITE_P(Engines, VendorWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(VendorWindowTest, EachRefusalOfTheCardKeepsItOpenAndWritesNothing)
{
    const int billed = SaveVendor(Db(), Vendor("V2", "Billed", false), false);
    const int prepaid = SaveVendor(Db(), Vendor("V3", "Prepaid", false), false);
    Db().Execute(QStringLiteral("INSERT INTO BILLS (PARTNERID) VALUES (?)"), {billed});
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, PARTNERID, ACCOUNTID, INVOICEID) "
                                "VALUES (1, ?, 0, 0)"),
                 {prepaid});
    const auto toTax = [this](TfrmVendor& card) {
        card.edtType->setCurrentIndex(1);
        Select(card.lstAccount, accounts[4]);
        Select(card.lstPrepayment, accounts[5]);
    };
    struct Case {
        const char* Name;
        int EditId; // 0: a new vendor
        std::function<void(TfrmVendor&)> Fill;
        const char* Refusal; // nullptr: saved
    };
    const Case cases[] = {
        {"missing account", 0, [](TfrmVendor& c) { c.lstAccount->setCurrentIndex(0); },
         VendorAccountMissingText},
        {"missing currency", 0, [](TfrmVendor& c) { c.lstCurrency->setCurrentIndex(0); },
         VendorCurrencyMissingText},
        {"missing country", 0, [](TfrmVendor& c) { c.lstCountry->setCurrentIndex(0); },
         VendorCountryMissingText},
        {"missing code", 0, [](TfrmVendor& c) { c.edtCode->setText(QStringLiteral(" ")); },
         VendorCodeEmptyText},
        {"missing name", 0, [](TfrmVendor& c) { c.edtName->clear(); }, VendorNameEmptyText},
        {"missing payday", 0, [&](TfrmVendor& c) { toTax(c), c.edtDeadline->clear(); }, TaxPaydayEmptyText},
        {"one account twice on a tax account", 0,
         [&](TfrmVendor& c) { toTax(c), Select(c.lstPrepayment, accounts[4]); }, TaxAccountSameAccountsText},
        {"the account of a tax account", 0, [&](TfrmVendor& c) { Select(c.lstAccount, accounts[2]); },
         VendorAccountInUseText},
        {"a type change with bills", billed, toTax, VendorTypeLockedText},
        {"a type change with prepayments", prepaid, toTax, VendorTypeLockedText},
        {"the code of a tax account", 0, [](TfrmVendor& c) { c.edtCode->setText(QStringLiteral("t1")); },
         VendorTakenText},
        {"the name of a vendor", 0, [](TfrmVendor& c) { c.edtName->setText(QStringLiteral("Vendor One")); },
         VendorTakenText},
        {"an interest that is no number", 0, [](TfrmVendor& c) { c.edtFine->setText(QStringLiteral("abc")); },
         "Interests %: \"abc\" is not a number"},
        {"the code and name of a customer", 0,
         [](TfrmVendor& c) {
             c.edtCode->setText(QStringLiteral("C1"));
             c.edtName->setText(QStringLiteral("Customer One"));
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.clear();
        const QStringList before = Vendors();
        TfrmVendor card;
        card.LoadValues(c.EditId ? LoadVendor(Db(), c.EditId) : Vendor("N1", "New One", false),
                        c.EditId == 0);
        c.Fill(card);
        card.btnOKClick();
        if (c.Refusal) {
            EXPECT_FALSE(card.Saved);
            EXPECT_EQ(messages, QStringList{QLatin1String(c.Refusal)});
            EXPECT_EQ(Vendors(), before);
        } else {
            EXPECT_TRUE(card.Saved);
            EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Vendors().size(), before.size() + 1);
        }
    }
}

TEST_P(VendorWindowTest, TheTypeRulesShowOnTheCard)
{
    TfrmVendor card;
    card.LoadValues(Vendor("N1", "New", false), true);
    EXPECT_TRUE(card.edtType->isEnabled());
    card.edtDeadline->setText(QStringLiteral("32"));
    card.edtType->setCurrentIndex(1);
    EXPECT_EQ(card.Caption(), QStringLiteral("Tax Account Detail"));
    EXPECT_EQ(card.edtDeadline->text(), QStringLiteral("1"));
    EXPECT_TRUE(card.edtVatReg->isHidden());
    EXPECT_TRUE(card.lstGroup->isHidden());
    EXPECT_EQ(card.lblDeadline->text(), QStringLiteral("Payday on next month:"));
    card.edtDeadline->setText(QStringLiteral("0"));
    card.edtDeadlineValidate();
    EXPECT_EQ(card.edtDeadline->text(), QStringLiteral("1"));
    card.edtDeadline->setText(QStringLiteral("31"));
    card.edtDeadlineValidate();
    EXPECT_EQ(card.edtDeadline->text(), QStringLiteral("31"));
    card.edtType->setCurrentIndex(0);
    EXPECT_FALSE(card.edtVatReg->isHidden());
    card.edtDeadline->setText(QStringLiteral("abc"));
    card.edtDeadlineValidate();
    EXPECT_TRUE(card.edtDeadline->text().isEmpty());
    // Enter walks past what a vendor or a tax account does not show.
    card.edtType->setCurrentIndex(1);
    EXPECT_EQ(card.NextField(card.lstCurrency), card.edtAa);
    EXPECT_EQ(card.NextField(card.edtReference), card.btnOK);
    card.MoveOnFrom(card.edtHomepage);
    EXPECT_EQ(card.Pages->currentIndex(), 1);
    card.edtType->setCurrentIndex(0);
    EXPECT_EQ(card.NextField(card.lstCurrency), card.lstGroup);
    card.MoveOnFrom(card.edtContact);
    EXPECT_EQ(card.Pages->currentIndex(), 0);
    // In Estonia a reference without its check digit is marked.
    card.edtReference->setText(QStringLiteral("12"));
    EXPECT_TRUE(card.ReferenceMarked());
    card.edtReference->setText(QStringLiteral("13"));
    EXPECT_FALSE(card.ReferenceMarked());

    // A tax account stays one; its account stays once tax entries are posted to it.
    TfrmVendor edit;
    edit.LoadValues(LoadVendor(Db(), tax), false);
    EXPECT_FALSE(edit.edtType->isEnabled());
    EXPECT_TRUE(edit.lstAccount->isEnabled());
    Db().Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, TAXENTRY) VALUES (1, 1, ?, ?)"),
                 {accounts[2], true});
    TfrmVendor locked;
    locked.LoadValues(LoadVendor(Db(), tax), false);
    EXPECT_FALSE(locked.lstAccount->isEnabled());
    // Saved as a tax account: its identifiers go.
    locked.edtContact->setText(QStringLiteral("Mari"));
    locked.btnOKClick();
    EXPECT_TRUE(locked.Saved);
    EXPECT_TRUE(LoadVendor(Db(), tax).VatReg.isEmpty());
}

// Tab walks the head as it is laid out: from the type to the code and on through the card; Shift+Tab
// from the code comes back to the type. A tax account's hidden fields take no stop.
TEST_P(VendorWindowTest, TabWalksTheCardFromTheTypeOn)
{
    TfrmVendor card;
    card.LoadValues(Vendor("N1", "New", false), true);
    card.show();
    const QStringList forward{"edtType",     "edtCode",       "edtName",     "edtContact", "edtAddress1",
                              "edtAddress2", "edtCity",       "edtZip",      "edtState",   "lstCountry",
                              "edtPhone",    "edtPhone2",     "edtFax",      "edtEmail",   "edtHomepage",
                              "lstAccount",  "lstPrepayment", "edtDeadline", "edtFine",    "lstCurrency",
                              "lstGroup",    "edtBusinessNo", "edtVatReg",   "edtAa",      "edtReference",
                              "btnOK"};
    card.edtType->setFocus();
    EXPECT_EQ(WalkFocus(card, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("btnOK")), forward);
    card.edtCode->setFocus();
    EXPECT_EQ(WalkFocus(card, Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("edtType")),
              (QStringList{"edtCode", "edtType"}));
    card.edtType->setCurrentIndex(1);
    card.lstCurrency->setFocus();
    EXPECT_EQ(WalkFocus(card, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("edtReference")),
              (QStringList{"lstCurrency", "edtAa", "edtReference"}));
}

TEST_P(VendorWindowTest, TheCardsSaveWithTheNthWriteFailingAndAgainstAnotherWorkstation)
{
    const QStringList before = Vendors();
    TfrmVendor card;
    card.LoadValues(Vendor("N1", "New One", false), true);
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        messages.clear();
        TDatabase::FailNthWriteForTests(n);
        card.btnOKClick();
        TDatabase::FailNthWriteForTests(0);
        if (card.Saved)
            break;
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(Vendors(), before);
        ASSERT_LT(n, 20);
    }
    EXPECT_EQ(Vendors().size(), before.size() + 1);

    // Another workstation saves the code while the card is open: one row, the card stays open.
    TfrmVendor second;
    second.LoadValues(Vendor("W1", "Workstation", false), true);
    TDatabase other;
    session.Connect(other);
    SaveVendor(other, Vendor("W1", "Other workstation", false), false);
    other.Close();
    messages.clear();
    second.btnOKClick();
    EXPECT_FALSE(second.Saved);
    EXPECT_EQ(messages, QStringList{QLatin1String(VendorTakenText)});
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM CONTACTS WHERE CUSTOMERNO = 'W1'")).toInt(),
        1);
}

TEST_P(VendorWindowTest, TheCompanySearchDropsTheLegalFormAndOpensTheEncodedAddress)
{
    TTestCertificate certificate;
    THttpTestServer server(QByteArray(), 0, &certificate);
    const QString base = server.Url("/").replace(QStringLiteral("localhost"), QStringLiteral("127.0.0.1"));
    server.SetRoute(
        "/info.xml",
        (QStringLiteral("<x><url>") + base + QStringLiteral("find?q=#QUERY#&n=1</url></x>")).toUtf8());
    TDesktopOpenRecorder opened;
    TfrmVendor card;
    card.LoadValues(Vendor("K1", "Kask OÜ", false), true);
    card.SearchTemplate = [&] {
        THttpSettings settings;
        settings.CaFile = certificate.CertFile();
        return FetchCreditInfoTemplate(CreditInfoFetchAddress(base, QStringLiteral("info.xml")), settings);
    };
    card.OpenCreditInfo();
    EXPECT_EQ(opened.Targets(), QStringList{base + QStringLiteral("find?q=Kask%20&n=1")});
    // The other links of the card, each only what it claims.
    card.edtEmail->setText(QStringLiteral("info@kask.ee"));
    card.edtHomepage->setText(QStringLiteral("javascript:alert(1)"));
    card.OpenEmail();
    card.OpenWebSite();
    EXPECT_EQ(opened.Targets().size(), 2);
    EXPECT_EQ(opened.Targets().last(), QStringLiteral("mailto:info@kask.ee"));
}

// A double-click on the name, a phone or the e-mail of either card opens what the button beside it
// opens; on an empty e-mail, or a phone that is no number, nothing opens.
TEST_P(VendorWindowTest, DoubleClicksOnTheCardsLinkFieldsOpenWhatTheirButtonsOpen)
{
    const auto doubleClick = [](QWidget* field) {
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(2, 2), field->mapToGlobal(QPointF(2, 2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &click);
    };
    const auto walk = [&](TPartnerCard& card) {
        card.SearchTemplate = [] { return QStringLiteral("https://info.example/find?q=#QUERY#"); };
        const struct {
            QLineEdit* Field;
            QString Text;
            QString Opened; // empty: nothing opens
        } cases[] = {
            {card.edtName, QStringLiteral("Kask"), QStringLiteral("https://info.example/find?q=Kask")},
            {card.edtPhone, QStringLiteral("5 123 456"), QStringLiteral("5123456")},
            {card.edtPhone2, QStringLiteral("5 000 111"), QStringLiteral("5000111")},
            {card.edtPhone2, QStringLiteral("5123 & calc"), QString()},
            {card.edtEmail, QStringLiteral("info@kask.ee"), QStringLiteral("mailto:info@kask.ee")},
            {card.edtEmail, QStringLiteral("  "), QString()},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Field->objectName().toStdString() + " " + c.Text.toStdString());
            TDesktopOpenRecorder opened;
            c.Field->setText(c.Text);
            doubleClick(c.Field);
            if (c.Opened.isEmpty()) {
                EXPECT_TRUE(opened.Targets().isEmpty());
                continue;
            }
            ASSERT_EQ(opened.Targets().size(), 1);
            const QString& target = opened.Targets().front();
            EXPECT_TRUE(target.startsWith(c.Opened) ||
                        (target.startsWith(QLatin1String("callto:")) && target.endsWith(c.Opened)))
                << target.toStdString();
        }
    };
    TfrmVendor vendorCard;
    vendorCard.LoadValues(Vendor("K1", "Kask", false), true);
    walk(vendorCard);
    TfrmCustomer customerCard;
    customerCard.LoadValues(TCustomerValues(), true);
    walk(customerCard);
}

TEST_P(VendorWindowTest, TheListShowsNoRowOneAndNeverDeletesAVendorOfAnArchivedBill)
{
    TfrmVendors list;
    list.Show();
    EXPECT_EQ(list.Caption(), QStringLiteral("Vendors"));
    // The empty partner that documents name when they have none is no vendor: a new company lists none.
    EXPECT_FALSE(list.tblVendors->Locate(QStringLiteral("AutoInc"), NoPartnerId));
    Db().Execute(QStringLiteral("INSERT INTO BILLS_ARCHIVE (ARCHIVEID, ID, PARTNERID) VALUES (1, 5, ?)"),
                 {vendor});
    const QStringList before = Vendors();
    ASSERT_TRUE(list.tblVendors->Locate(QStringLiteral("AutoInc"), vendor));
    list.btnDelClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Vendor is in use. Can not delete")});
    EXPECT_EQ(Vendors(), before);
    // A tax account is not among the vendors.
    EXPECT_FALSE(list.tblVendors->Locate(QStringLiteral("AutoInc"), tax));
    // Edit opens the card on the focused vendor.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& card = static_cast<TfrmVendor&>(form);
        EXPECT_EQ(card.Action, QStringLiteral("edit"));
        card.edtName->setText(QStringLiteral("Vendor Renamed"));
        card.btnOKClick();
        return card.Saved ? int(mrOk) : int(mrCancel);
    }));
    list.btnEditClick();
    EXPECT_EQ(LoadVendor(Db(), vendor).Name, QStringLiteral("Vendor Renamed"));
    EXPECT_EQ(list.FocusedVendorId(), vendor);
    list.Close();
}

// The vendor card chained before or after the customer's hook: each kind opens its own card.
TEST(VendorQuickAddHook, BothCardsOpenWhicheverWasChainedFirst)
{
    for (const bool vendorFirst : {true, false}) {
        SCOPED_TRACE(vendorFirst);
        TQuickAddHooks hooks;
        QStringList customerCards;
        const auto chainCustomer = [&] {
            // As the sales part does: a vendor goes to the hook before it.
            hooks.OpenPartnerCard =
                [&, previous = hooks.OpenPartnerCard](bool vendor, TMemTable& row) -> std::optional<int> {
                if (vendor && previous)
                    return previous(vendor, row);
                customerCards << QStringLiteral("customer");
                return 5;
            };
        };
        if (vendorFirst) {
            ChainVendorCard(hooks);
            chainCustomer();
        } else {
            chainCustomer();
            ChainVendorCard(hooks);
        }
        TMemTable row;
        // Without a company the vendor card opens nothing; it is still the one asked.
        EXPECT_EQ(hooks.OpenPartnerCard(false, row), std::optional<int>(5));
        EXPECT_EQ(hooks.OpenPartnerCard(true, row), std::nullopt);
        EXPECT_EQ(customerCards, QStringList{QStringLiteral("customer")});
    }
}

// The quick-add strip of a vendor look-up, through the main window, on both engines.
class VendorQuickAddTest : public VendorWindowTest {
protected:
    void SetUp() override
    {
        VendorWindowTest::SetUp();
        if (Stopped())
            return;
        // The cards behind the strips, as the program's start registers them.
        RegisterSalesWindows();
        RegisterPurchaseWindows();
        SavedData = qgetenv("XDG_DATA_HOME");
        SavedRuntime = qgetenv("ZOLBEK_RUNTIME_DIR");
        // A program folder with the built language tables, which the main window opens.
        ASSERT_TRUE(Installation.isValid());
        const QString program = Installation.filePath(QStringLiteral("prog")) + QLatin1Char('/');
        QDir().mkpath(program + QStringLiteral("Languages"));
        const QDir built(QDir(qEnvironmentVariable("ZOLBEK_BIN_DIR")).filePath(QStringLiteral("Languages")));
        for (const QString& name : built.entryList({QStringLiteral("*.db")}, QDir::Files))
            QFile::copy(built.filePath(name), program + QStringLiteral("Languages/") + name);
        SetProgramFolderForTests(program);
        // The user's folders and the books beside the program, all temporary.
        for (const char* folder : {"data", "run"})
            QDir().mkpath(Installation.filePath(QLatin1String(folder)));
        qputenv("XDG_DATA_HOME", Installation.filePath(QStringLiteral("data")).toUtf8());
        qputenv("ZOLBEK_RUNTIME_DIR", Installation.filePath(QStringLiteral("run")).toUtf8());
        // With the books beside the program, the language table's copy goes to the user's local
        // application folder, found as the program finds it.
        session.Data()->Hooks.LocalAppDataFolder = [] { return LocalAppDataFolder(); };
        QFile settings(program + QStringLiteral("sets.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly) &&
                    settings.write("[Folders]\nPrivateFolder=.\n") > 0);
        settings.close();
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        // The window's start opens the installation's last company: this case's company is opened
        // again after it, on either engine.
        const TSessionSettings company = session.Data()->Session;
        const QString folder = session.Data()->DatabaseDirectory();
        const QString privateFolder = session.Data()->PrivateFolder;
        Main = std::make_unique<TfrmMain>(QStringList{});
        session.Data()->SetSessionActive(false);
        session.Data()->Session = company;
        session.Data()->SetDatabaseDirectory(folder);
        // On the server the account is read from a private folder that holds it.
        const TServerPrivateFolder account;
        if (company.Remote) {
            account.Place(company.RemoteDatabase);
            session.Data()->PrivateFolder = account.Path();
        }
        session.Data()->SetSessionActive(true);
        session.Data()->PrivateFolder = privateFolder;
        Login = std::make_unique<TfrmUserLogin>();
        Login->Ribbon = Main->dxRibbon1;
        Login->OpenUsers();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
        Main->QuickAddHooks.PutPartner = [this](int tag, int id) {
            Put << QStringLiteral("%1:%2").arg(tag).arg(id);
        };
    }
    void TearDown() override
    {
        Login.reset();
        Main.reset();
        ResetApplicationTerminated();
        SetProgramFolderForTests({});
        qputenv("XDG_DATA_HOME", SavedData);
        qputenv("ZOLBEK_RUNTIME_DIR", SavedRuntime);
        VendorWindowTest::TearDown();
    }
    int Contacts() { return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM CONTACTS")).toInt(); }
    // Answers the card the strip opens: a vendor card gets code and name and is saved.
    void QueueQuickVendor(QStringList& cards, const QString& code, const QString& name)
    {
        TModalHub::QueueAnswer(TModalAnswer::Do([&cards, code, name](TForm& form) {
            cards << form.objectName();
            auto* card = dynamic_cast<TfrmVendor*>(&form);
            if (!card)
                return int(mrCancel);
            EXPECT_EQ(card->edtType->currentIndex(), 0);
            card->edtCode->setText(code);
            card->edtName->setText(name);
            if (card->lstCountry->currentIndex() <= 0)
                card->lstCountry->setCurrentIndex(1);
            card->btnOKClick();
            return card->Saved ? int(mrOk) : int(mrCancel);
        }));
    }
    QTemporaryDir Installation;
    QByteArray SavedData, SavedRuntime;
    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<TfrmUserLogin> Login;
    QStringList Put;
};

INSTANTIATE_TEST_SUITE_P(Engines, VendorQuickAddTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(VendorQuickAddTest, TheSavedVendorIsHandedOverAndCancelAddsNothing)
{
    const int before = Contacts();
    QStringList cards;
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        cards << form.objectName();
        return int(mrCancel);
    }));
    Main->Panel1Click(2);
    EXPECT_EQ(Contacts(), before);
    EXPECT_TRUE(Put.isEmpty());

    QueueQuickVendor(cards, QStringLiteral("Q1"), QStringLiteral("Quick Vendor"));
    Main->Panel1Click(2);
    ASSERT_EQ(Contacts(), before + 1);
    const int quick =
        Db().ExecuteScalar(QStringLiteral("SELECT AutoInc FROM CONTACTS WHERE CUSTOMERNO = 'Q1'")).toInt();
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT RELATIONTYPE FROM CONTACTS WHERE AutoInc = ?"), {quick})
            .toInt(),
        1);
    EXPECT_EQ(Put, QStringList{QStringLiteral("2:%1").arg(quick)});

    // Another workstation saves the code first: the card is refused, nothing is handed over.
    TDatabase other;
    session.Connect(other);
    SaveVendor(other, Vendor("Q2", "Other workstation", false), false);
    other.Close();
    messages.clear();
    QueueQuickVendor(cards, QStringLiteral("Q2"), QStringLiteral("Quick Two"));
    Main->Panel1Click(2);
    // Through the installation's language table (the Estonian one, which leaves the text in English).
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Vendor with the same name or code already exists. Can not save")});
    EXPECT_EQ(Contacts(), before + 2);
    EXPECT_EQ(Put.size(), 1);

    // The customer strip still opens the customer card.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        cards << form.objectName();
        return int(mrCancel);
    }));
    Main->Panel1Click(1);
    EXPECT_EQ(cards, (QStringList{QStringLiteral("frmVendor"), QStringLiteral("frmVendor"),
                                  QStringLiteral("frmVendor"), QStringLiteral("frmCustomer")}));
}

} // namespace
