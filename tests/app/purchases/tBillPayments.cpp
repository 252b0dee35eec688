// The bill window's links, on both engines, through its handlers: the payments of the shown bill (one
// opens at once in its editor, several go to the linked-documents pop-up, none says whether the bill
// was paid on itself), the vendor's link (it names the vendor) and the vendor's card (refused without
// the right; afterwards a foreign vendor's bill has no VAT, a domestic one's VAT follows its lines).

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uSettings.h"
#include "documents/purchases/fBill.h"
#include "documents/purchases/fVendor.h"
#include "ledger/uTaxObligations.h"
#include "payments/fLinkedDocuments.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

namespace {

// Takes the bank payment editor's place in the test of a single payment and counts how often it is
// brought forward. It answers that it is neither busy nor minimized and that it found the
// document, so none of its answers gives the caller a reason to stop before BringToFront.
class TBillLinksFakeEditor : public TDocumentEditor {
public:
    int BroughtForward = 0;
    bool Busy() const override { return false; }
    void Show() override {}
    bool Minimized() const override { return false; }
    void Restore() override {}
    void BringToFront() override { ++BroughtForward; }
    void ClearListFilter() override {}
    // Accepts any id and keeps no record of it, so the counter proves that the editor came
    // forward, not for which payment; the id is checked on the request's row instead.
    bool Locate(int) override { return true; }
    void Refresh() override {}
    void SetPrevNext() override {}
};

// Bill O-1 of vendor Kask (two lines at 20 % VAT) with its open item; Mari logged in.
class BillLinksTest : public EngineWindowTest {
protected:
    // The order matters: the user is logged in and the bill, its lines and its open item are
    // stored before the window is built, so that Show finds the bill and the last assertion can
    // require it as the current one.
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // TearDown runs even after this early return, which is why it tests window before using
        // it.
        if (Stopped())
            return;
        keptPopUp = ShowLinkedDocuments;
        // Puts a recorder in the place of the global pop-up hook, so a click leaves its request in
        // shown and opens nothing. The lambda holds this fixture's pointer and must not outlive
        // it.
        ShowLinkedDocuments = [this](const TLinkedDocumentsRequest& request) { shown.push_back(request); };
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        kask = Insert(QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Kask', 1)"));
        const int vat20 = Insert(
            QStringLiteral("INSERT INTO TAXES (CODE, TAX, TAXTYPEID, SALESACCOUNTID, PURCHASEACCOUNTID) "
                           "VALUES ('20', 20, 1, 30, 33)"));
        const int batch = Insert(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, IMPORTED, ISDELETED) "
                                                "VALUES ('O', '2014-05-01', 0, 0)"));
        bill = Insert(QStringLiteral("INSERT INTO BILLS (BILLNR, DOCDATE, TRANSDATE, PARTNERID, TOTALSUM, "
                                     "TAXSUM, CASHPAYMENT, BATCHID, BATCHINFO, ISDELETED) VALUES ('O-1', "
                                     "'2014-05-01', '2014-05-01', ?, 24, 4, 0, ?, 'O O-1', 0)"),
                      {kask, batch});
        // Each pass stores 10 net and 2 VAT, so the two lines make 2 x 12 = 24 with 4 VAT, the
        // header's figures. The vendor card test counts on this when it expects 4 to come back
        // from the lines.
        for (int place : {1, 2})
            Db().Execute(QStringLiteral("INSERT INTO BILLDETAILS (BILLID, ARTICLEID, DESCRIPTION, QUANTITY, "
                                        "PRICE, LSUM, LTAXSUM, TAXID, FIRSTID, HIDENLINENO) "
                                        "VALUES (?, 1, 'work', 1, 10, 10, 2, ?, ?, ?)"),
                         {bill, vat20, 900 + place, place});
        // Payments refer to this open item through PAIDID, not to the bill directly, so Pay and
        // the payment order below both need its id.
        paid = Insert(QStringLiteral("INSERT INTO PAID (BILLID, TOTALSUM) VALUES (?, 24)"), {bill});
        window = std::make_unique<TfrmBill>();
        window->Show();
        ASSERT_EQ(window->CurrentId(), bill);
    }
    void TearDown() override
    {
        ShowLinkedDocuments = keptPopUp;
        // Activation is taken away while the window still exists, so it is not destroyed as the
        // active one.
        if (window && window->isActiveWindow())
            QApplication::setActiveWindow(nullptr);
        window.reset();
        login.reset();
        EngineWindowTest::TearDown();
    }
    // The id is read straight after the insert on the same connection; another insert in between
    // would replace it.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    // Stores a payment header and one detail row tied to the bill's open item, and returns the
    // header's id. CASHID stays 0, so bankId decides the kind: 3 is listed as BANK, 0 as CASH.
    int Pay(int bankId, const char* info, double sum)
    {
        const int payment = Insert(
            QStringLiteral(
                "INSERT INTO PAYMENTS (BANKID, CASHID, BATCHINFO, DATE) VALUES (?, 0, ?, '2014-05-09')"),
            {bankId, QLatin1String(info)});
        Db().Execute(
            QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, TAXENTRY, MODULEID, "
                           "PAYMENTDATE) VALUES (?, ?, ?, 0, 'B', '2014-05-09')"),
            {payment, paid, sum});
        return payment;
    }
    void Relogin()
    {
        // The tests change the user's rights by SQL, past the login form's table, so it is read
        // again before the user is selected anew.
        login->tblUsers->Refresh();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    }
    // Reads one field of the window's working copy. There is no condition, so it counts on the
    // table holding just the shown bill, and the field name goes into the SQL as it stands.
    QVariant Working(const char* field)
    {
        return Db().ExecuteScalar(QStringLiteral("SELECT %1 FROM memory.MBILLS").arg(QLatin1String(field)));
    }

    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmBill> window;
    std::function<void(const TLinkedDocumentsRequest&)> keptPopUp;
    // Holds copies of the requests in click order, so a test may change one and fill a pop-up from
    // it.
    std::vector<TLinkedDocumentsRequest> shown;
    int kask = 0, bill = 0, paid = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, BillLinksTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(BillLinksTest, NoPaymentsSayWhetherTheBillWasPaidOnItself)
{
    window->paintboxClick(); // the caption under the totals
    EXPECT_EQ(messages, QStringList{QStringLiteral("No payments found")});
    // The window is not refreshed after this update, so the second message can come only from a
    // handler that reads the stored CASHPAYMENT at the click.
    Db().Execute(QStringLiteral("UPDATE BILLS SET CASHPAYMENT = 24 WHERE ID = ?"), {bill});
    messages.clear();
    window->btnPaymentsClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("The bill is paid using Payment Type on the bill")});
    EXPECT_TRUE(shown.empty());
}

TEST_P(BillLinksTest, OnePaymentOpensAtOnceInItsEditor)
{
    const int payment = Pay(3, "B-7", -24);
    window->btnPaymentsClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].OpenAtOnce);
    ASSERT_EQ(shown[0].Rows.size(), 1u);
    EXPECT_EQ(shown[0].Rows[0].Type, QStringLiteral("BANK"));
    // The id is that of the payment header returned by Pay, not of its detail row.
    EXPECT_EQ(shown[0].Rows[0].Id, payment);

    // Through the real pop-up: the bank payment editor comes forward and the pop-up is never shown.
    TDocumentEditor* keptBank = DocumentEditor('B');
    TBillLinksFakeEditor bank;
    // The registry now points at a local object. The kept editor goes back right after the click,
    // before the checks, and no assertion in between can return early and leave the pointer
    // behind.
    RegisterDocumentEditor('B', &bank);
    TfrmTest popUp;
    ShowLinkedDocuments = ShowLinkedDocumentsPopUp;
    window->btnPaymentsClick();
    RegisterDocumentEditor('B', keptBank);
    EXPECT_EQ(bank.BroughtForward, 1);
    EXPECT_FALSE(popUp.isVisible());
    // The origin shows that the request did reach this form; without it, the check that the form
    // is not visible would also pass if the pop-up had been bypassed.
    EXPECT_EQ(popUp.Origin, QStringLiteral("Bills"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

TEST_P(BillLinksTest, SeveralPaymentsAndOrdersGoToThePopUpWhichClosesWithTheBill)
{
    Pay(0, "K-2", -10);
    // The test stores just a detail row for order 44 and no header, so the listed id has to come
    // from PAYMENTID.
    Db().Execute(QStringLiteral("INSERT INTO BPAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, TAXENTRY, MODULEID) "
                                "VALUES (44, ?, 14, 0, 'B')"),
                 {paid});
    window->btnPaymentsClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Invoice payments"));
    EXPECT_EQ(shown[0].CallerKind, QStringLiteral("Bills"));
    EXPECT_FALSE(shown[0].OpenAtOnce);
    ASSERT_EQ(shown[0].Rows.size(), 2u);
    EXPECT_EQ(shown[0].Rows[0].Type, QStringLiteral("CASH"));
    EXPECT_EQ(shown[0].Rows[1].Type, QStringLiteral("BANKCOM"));
    EXPECT_EQ(shown[0].Rows[1].Id, 44);

    // The pop-up filled from the bill closes with it; filled from another window it stays.
    TfrmTest popUp;
    popUp.Fill(shown[0]);
    ASSERT_TRUE(popUp.isVisible());
    window->Close();
    EXPECT_FALSE(popUp.isVisible());
    TLinkedDocumentsRequest fromBank = shown[0];
    // CallerKind is the one thing changed in the copy, so it alone decides whether the bill's
    // closing takes the pop-up along.
    fromBank.CallerKind = QStringLiteral("Bank");
    popUp.Fill(fromBank);
    window->Show();
    window->Close();
    EXPECT_TRUE(popUp.isVisible());
}

TEST_P(BillLinksTest, AListThatCannotBeReadIsReported)
{
    Db().Execute(QStringLiteral("ALTER TABLE BPAYMENTDETAILS RENAME TO BPAYMENTDETAILS_GONE"));
    window->btnPaymentsClick();
    ASSERT_EQ(messages.size(), 1);
    // The fixed beginning is compared and the text after the colon left open, so the engines may
    // word their errors differently.
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The payments of this bill were not read: ")))
        << messages[0].toStdString();
    EXPECT_TRUE(shown.empty());
}

// The link names the bill's vendor, never the code its look-up shows: on the stored bill (its vendor
// has no code), for a vendor typed by code into the look-up, for none, and back on Cancel.
TEST_P(BillLinksTest, TheVendorLinkNamesTheChosenVendor)
{
    const auto link = [this] { return window->paintboxPartner->text(); };
    EXPECT_TRUE(link().contains(QLatin1String(">Kask<"))) << link().toStdString();

    Insert(QStringLiteral(
        "INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) VALUES ('V-7', 'Tamm & Poeg', 1)"));
    // The look-up offers the rows of this shared table, which must be read again to hold the
    // vendor just inserted by SQL.
    session.Data()->tblVendors->Refresh();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    TDBLookupBox* box = window->lstCustomer;
    // The target is chosen anew at each key, because typing may open the list: keys then belong to
    // its grid, before that to the edit field.
    const auto press = [box](int key, const QString& text = {}) {
        QWidget* target =
            box->DroppedDown() ? box->ListGrid()->View() : static_cast<QWidget*>(box->EditWidget());
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
    };
    // The characters travel as text under an unknown key code, and in lower case, so "v-7" finding
    // V-7 also shows that case does not matter.
    for (const QChar c : QStringLiteral("v-7"))
        press(Qt::Key_unknown, QString(c));
    press(Qt::Key_Return);
    EXPECT_EQ(box->Text(), QStringLiteral("V-7"));
    // The ampersand must arrive escaped, since the label's text is markup; the angle brackets
    // around the name tie the match to the link's visible words.
    EXPECT_TRUE(link().contains(QLatin1String(">Tamm &amp; Poeg<"))) << link().toStdString();
    EXPECT_FALSE(link().contains(QLatin1String("V-7"))) << link().toStdString();

    press(Qt::Key_Delete);
    EXPECT_TRUE(link().isEmpty()) << link().toStdString();

    window->btnCancelClick();
    EXPECT_TRUE(link().contains(QLatin1String(">Kask<"))) << link().toStdString();
}

TEST_P(BillLinksTest, TheVendorCardIsRefusedWithoutTheRight)
{
    Db().Execute(QStringLiteral("UPDATE USERS SET VENDORS = '-' WHERE USERNAME = 'Mari'"));
    Relogin();
    window->paintboxPartnerClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Your user account has no rights to add new vendors")});
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

TEST_P(BillLinksTest, AfterTheVendorCardTheVatFollowsTheVendorsCountry)
{
    const int finland =
        Insert(QStringLiteral("INSERT INTO COMBO (Type, Value1, CODE) VALUES ('country', 'Soome', 'FI')"));
    // The company's own country gets an id other than Finland's, so a vendor moved there counts as
    // foreign.
    SetUserSetting(Db(), QStringLiteral("company-country_id"), QStringLiteral("999"));
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    ASSERT_DOUBLE_EQ(Working("TAXSUM").toDouble(), 4);
    // The card is saved with the vendor moved abroad: the bill's VAT becomes 0.
    QStringList cards;
    // The answer is queued before the click because the card is modal and the click does not
    // return until it closes. The callback writes the country by SQL and returns mrCancel, so the
    // bill has to read the vendor again whatever the card's result.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        cards << form.objectName();
        auto& card = static_cast<TfrmVendor&>(form);
        EXPECT_EQ(card.edtName->text(), QStringLiteral("Kask"));
        Db().Execute(QStringLiteral("UPDATE CONTACTS SET Country_id = ? WHERE AutoInc = ?"), {finland, kask});
        return int(mrCancel);
    }));
    window->paintboxPartnerClick();
    EXPECT_EQ(cards, QStringList{QStringLiteral("frmVendor")});
    EXPECT_FALSE(window->PartnerCountry.IsHomeCountry);
    EXPECT_DOUBLE_EQ(Working("TAXSUM").toDouble(), 0);
    // The card saved with no country: a domestic vendor, whose VAT is the lines' by their rates again.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm&) {
        Db().Execute(QStringLiteral("UPDATE CONTACTS SET Country_id = NULL WHERE AutoInc = ?"), {kask});
        return int(mrCancel);
    }));
    window->paintboxPartnerClick();
    EXPECT_TRUE(window->PartnerCountry.IsHomeCountry);
    // The working VAT was 0 just before, so 4 cannot be a leftover: it is worked out from the
    // lines again, 20 % of 10 twice.
    EXPECT_DOUBLE_EQ(Working("TAXSUM").toDouble(), 4);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

} // namespace
