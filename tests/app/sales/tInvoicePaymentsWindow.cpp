// The payments link under the invoice window's totals, on both engines, through its handler: one
// payment opens in its editor (or through the pop-up when that editor is not there), several go to
// the linked-documents pop-up, none says whether the invoice was paid on itself, and a list that
// cannot be read says so.

#include "documents/sales/fInvoice.h"
#include "ledger/uTaxObligations.h"
#include "platform/db/uDatabase.h"
#include "tests/app/tEngineSession.h"

#include <QApplication>

namespace {

// Each test starts with one invoice of 300 and its PAID row, shown in the window. Both ways out of
// the payments link are replaced: the editor callback notes its calls in opened, and the pop-up
// hook is empty until CatchPopUp fills shown.
class InvoicePaymentsWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        // The pop-up hook is global, so its value is kept here and put back in TearDown. An empty
        // hook stands for a program without the pop-up.
        keptPopUp = ShowLinkedDocuments;
        ShowLinkedDocuments = nullptr;
        TDatabase& db = Db();
        db.Execute(QStringLiteral("insert into INVOICES (BILLNR, DOCDATE, TRANSDATE, TOTALSUM, CASHPAYMENT, "
                                  "ISDELETED, BATCHID, PARTNERID, DIVISIONID) values ('1001', '2014-05-06', "
                                  "'2014-05-06', 300, 0, 0, 1, 1, 1)"));
        invoice = int(db.LastInsertId());
        db.Execute(QStringLiteral("insert into PAID (INVOICEID, TOTALSUM) values (?, 300)"), {invoice});
        // Pay links its payments to the invoice through this id, not through the invoice's own id.
        paid = int(db.LastInsertId());
        window = std::make_unique<TfrmInvoice>();
        // Stands in for the payment editor. Returning false means the editor is not there, which
        // makes the window fall back to the pop-up.
        window->OpenPaymentDocument = [this](char letter, int batchId) {
            opened << QStringLiteral("%1 %2").arg(QLatin1Char(letter)).arg(batchId);
            return editorThere;
        };
        window->Show();
        ASSERT_TRUE(window->LocateInvoice(invoice));
        window->ShowDocument();
    }
    void TearDown() override
    {
        // The function set by CatchPopUp holds this fixture's pointer, so it must not stay in the
        // global hook after the test.
        ShowLinkedDocuments = keptPopUp;
        if (window && window->isActiveWindow())
            QApplication::setActiveWindow(nullptr);
        window.reset();
        EngineWindowTest::TearDown();
    }
    // Stores one payment with a single detail row. The bank id decides the kind: 3 is listed as
    // BANK, 0 as CASH.
    void Pay(int bankId, const char* info, int batchId, double sum)
    {
        Db().Execute(
            QStringLiteral("insert into PAYMENTS (BANKID, CASHID, BATCHINFO, BATCHID) values (?, 0, ?, ?)"),
            {bankId, QLatin1String(info), batchId});
        // The argument list is built before this insert runs, so LastInsertId still gives the
        // PAYMENTS row stored just above.
        Db().Execute(
            QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, SUMMA, TAXENTRY, MODULEID) "
                           "values (?, ?, ?, 0, 'I')"),
            {Db().LastInsertId(), paid, sum});
    }
    void CatchPopUp()
    {
        ShowLinkedDocuments = [this](const TLinkedDocumentsRequest& request) { shown.push_back(request); };
    }

    std::unique_ptr<TfrmInvoice> window;
    std::function<void(const TLinkedDocumentsRequest&)> keptPopUp;
    std::vector<TLinkedDocumentsRequest> shown;
    QStringList opened;
    bool editorThere = true;
    int invoice = 0, paid = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, InvoicePaymentsWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoicePaymentsWindowTest, OnePaymentOpensInItsEditorOrThroughThePopUp)
{
    Pay(3, "B-7", 41, 300);
    window->paintboxClick(); // the caption under the totals
    // The editor receives the kind letter and the payment's batch id, here B and 41.
    EXPECT_EQ(opened, QStringList{QStringLiteral("B 41")});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // Without the bank payment editor the pop-up opens it, and without the pop-up it says so.
    editorThere = false;
    // The editor now refuses and the hook is still empty from SetUp, so the message is the only
    // result left.
    window->btnPaymentsClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("The payments of this invoice are not available")});
    CatchPopUp();
    window->btnPaymentsClick();
    ASSERT_EQ(shown.size(), 1u);
    // A single payment asks the pop-up to open it straight away; with several payments this flag
    // is false.
    EXPECT_TRUE(shown[0].OpenAtOnce);
    ASSERT_EQ(shown[0].Rows.size(), 1u);
    EXPECT_EQ(shown[0].Rows[0].BatchInfo, QStringLiteral("B-7"));
}

TEST_P(InvoicePaymentsWindowTest, SeveralPaymentsGoToThePopUp)
{
    Pay(3, "B-7", 41, 200);
    Pay(0, "K-2", 42, 100);
    window->btnPaymentsClick();
    // The editor is available here but is not asked, because two payments leave no single document
    // to open.
    EXPECT_EQ(messages, QStringList{QStringLiteral("The payments of this invoice are not available")});
    // Messages pile up over the clicks, so the first one must go before the check that the second
    // click gives none.
    messages.clear();
    CatchPopUp();
    window->btnPaymentsClick();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Invoice payments"));
    EXPECT_EQ(shown[0].CallerKind, QStringLiteral("Invoices"));
    EXPECT_FALSE(shown[0].OpenAtOnce);
    ASSERT_EQ(shown[0].Rows.size(), 2u);
    EXPECT_EQ(shown[0].Rows[0].Type, QStringLiteral("BANK"));
    EXPECT_EQ(shown[0].Rows[1].Type, QStringLiteral("CASH"));
    EXPECT_DOUBLE_EQ(shown[0].Rows[1].Summa, 100);
}

TEST_P(InvoicePaymentsWindowTest, NoPaymentsSayWhetherTheInvoiceWasPaidOnItself)
{
    CatchPopUp();
    window->btnPaymentsClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("No payments found")});
    // The amount is changed directly in the database while the invoice stays shown, so the next
    // click has to notice it without a new ShowDocument.
    Db().Execute(QStringLiteral("update INVOICES set CASHPAYMENT = 300 where ID = ?"), {invoice});
    messages.clear();
    window->btnPaymentsClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("The invoice is paid using Payment Type on the invoice")});
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_P(InvoicePaymentsWindowTest, AListThatCannotBeReadIsReported)
{
    CatchPopUp();
    // Without the table under its old name the payments query fails, which must not be taken for
    // an invoice without payments.
    Db().Execute(QStringLiteral("alter table PAYMENTDETAILS rename to PAYMENTDETAILS_GONE"));
    window->btnPaymentsClick();
    ASSERT_EQ(messages.size(), 1);
    // Only the start is compared; the text after the colon is left open.
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The payments of this invoice were not read: ")))
        << messages[0].toStdString();
    EXPECT_TRUE(shown.empty());
}

} // namespace
