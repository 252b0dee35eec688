// The linked-documents pop-up as a window: its rows and footer, the one-row request opening at once
// without showing it, a busy editor brought forward, an unknown type opening nothing, the rows left
// when a right is missing, the placement at the anchor, a prepayment row going by its payment's kind,
// and the pop-up closed only by the window that filled it.

#include "app/fMainCommands.h"
#include "documents/sales/fInvoice.h"
#include "app/uMainHelpers.h"
#include "payments/fLinkedDocuments.h"
#include "platform/rtl/uFormat.h"
#include "tests/app/tEngineSession.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

class TLinkedFakeEditor : public TDocumentEditor {
public:
    bool IsBusy = false;
    int BroughtForward = 0;
    int Located = 0;
    bool Busy() const override { return IsBusy; }
    void Show() override {}
    bool Minimized() const override { return false; }
    void Restore() override {}
    void BringToFront() override { ++BroughtForward; }
    void ClearListFilter() override {}
    bool Locate(int) override { return ++Located, true; }
    void Refresh() override {}
    void SetPrevNext() override {}
};

TLinkedDocument LinkedRow(const char* type, int id, double summa)
{
    TLinkedDocument row;
    row.Type = QLatin1String(type);
    row.Id = id;
    row.BatchInfo = QStringLiteral("Doc %1").arg(id);
    row.Summa = summa;
    return row;
}

class LinkedDocumentsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        keptInvoice = DocumentEditor('M');
        RegisterDocumentEditor('M', &invoice);
        SetMessageWindowHook([this](const QString& text) { messages << text; });
        window = new TfrmTest(nullptr);
    }
    void TearDown() override
    {
        delete window;
        SetMessageWindowHook({});
        RegisterDocumentEditor('M', keptInvoice);
    }
    TLinkedDocumentsRequest Request(std::vector<TLinkedDocument> rows)
    {
        TLinkedDocumentsRequest request;
        request.Caption = QStringLiteral("Payments");
        request.CallerKind = QStringLiteral("Bills");
        request.Rows = std::move(rows);
        request.OpenAtOnce = request.Rows.size() == 1;
        return request;
    }
    TLinkedFakeEditor invoice;
    TDocumentEditor* keptInvoice = nullptr;
    QStringList messages;
    TfrmTest* window = nullptr;
};

} // namespace

TEST_F(LinkedDocumentsWindowTest, SeveralRowsAreShownWithTheirSumAtTheAnchor)
{
    window->AnchorPoint = QPoint(900, 700);
    window->Fill(Request({LinkedRow("BANK", 1, 100.5), LinkedRow("BANKCOM", 2, -20.25)}));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Caption(), QStringLiteral("Payments"));
    EXPECT_EQ(window->Origin, QStringLiteral("Bills"));
    ASSERT_EQ(window->grid->rowCount(), 2);
    EXPECT_EQ(window->grid->item(1, 0)->text(), QStringLiteral("Doc 2"));
    EXPECT_DOUBLE_EQ(window->FooterSum(), 80.25);
    EXPECT_EQ(window->footer->text(), FormatFloat(QStringLiteral(",0.00;-,0.00"), 80.25));
    const QRect frame = window->frameGeometry();
    EXPECT_EQ(frame.left() + frame.width(), 900);
    EXPECT_EQ(frame.top() + frame.height(), 700);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(LinkedDocumentsWindowTest, OneRowOpensAtOnceWithoutShowing)
{
    // The invoice editor is busy: the one row's open says so and brings it forward; the pop-up is
    // never shown.
    invoice.IsBusy = true;
    window->Fill(Request({LinkedRow("INV", 5, 10)}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(invoice.BroughtForward, 1);
    EXPECT_EQ(invoice.Located, 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(
        messages[0].startsWith(QStringLiteral("To open the document, please finish the current invoice")));
}

TEST_F(LinkedDocumentsWindowTest, UnknownTypeClosesAndOpensNothing)
{
    window->Fill(Request({LinkedRow("ORDER", 1, 1), LinkedRow("INV", 2, 1)}));
    ASSERT_TRUE(window->isVisible());
    window->grid->setCurrentCell(0, 0);
    window->Open();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(invoice.Located, 0);
}

TEST_F(LinkedDocumentsWindowTest, MissingRightKeepsThePopUpWithItsRows)
{
    // No user logged in: every right reads as refused.
    window->Fill(Request({LinkedRow("BANK", 1, 1), LinkedRow("INV", 2, 1)}));
    window->grid->setCurrentCell(1, 0);
    window->Open();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Rows().size(), 2u);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Your user account has no rights to access invoices")});
    EXPECT_EQ(invoice.Located, 0);
}

TEST_F(LinkedDocumentsWindowTest, NoRowsClosesIt)
{
    window->Fill(Request({LinkedRow("BANK", 1, 1), LinkedRow("INV", 2, 1)}));
    window->Fill(Request({}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->Rows().empty());
}

// A prepayment row goes by the payment that holds the prepayment, not by the window that listed it:
// the bank window's row of a cash payment's prepayment reaches the cash editor.
TEST_F(LinkedDocumentsWindowTest, APrepaymentRowOfACashPaymentGoesToTheCashEditor)
{
    TDocumentEditor* keptCash = DocumentEditor('C');
    TLinkedFakeEditor cash;
    cash.IsBusy = true;
    RegisterDocumentEditor('C', &cash);
    TLinkedDocument row = LinkedRow("ETTEM_B", 7, 15);
    row.IsBank = false;
    TLinkedDocumentsRequest request = Request({row});
    request.CallerKind = QStringLiteral("Bank");
    window->Fill(request);
    RegisterDocumentEditor('C', keptCash);
    EXPECT_EQ(messages, QStringList{QStringLiteral("To open the document, please finish the current cash "
                                                   "payment you are editing or adding right now")});
    EXPECT_EQ(cash.Located, 0);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(LinkedDocumentsWindowTest, OnlyTheWindowThatFilledThePopUpClosesIt)
{
    window->Fill(Request({LinkedRow("BANK", 1, 1), LinkedRow("INV", 2, 1)}));
    ASSERT_TRUE(window->isVisible());
    for (const char* other : {"Bank", "Invoices", "Cash", "GeneralLedger"}) {
        CloseLinkedDocumentsOf(QLatin1String(other));
        EXPECT_TRUE(window->isVisible()) << other;
    }
    CloseLinkedDocumentsOf(QStringLiteral("Bills"));
    EXPECT_FALSE(window->isVisible());
}

// The invoice window closes the pop-up it filled, on both engines; one filled from another window stays.
namespace {

class LinkedDocumentsEditorsTest : public EngineWindowTest {};

INSTANTIATE_TEST_SUITE_P(Engines, LinkedDocumentsEditorsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(LinkedDocumentsEditorsTest, TheInvoiceWindowClosesThePopUpItFilled)
{
    TLinkedDocument bank;
    bank.Type = QStringLiteral("BANK");
    bank.Id = 1;
    TLinkedDocument cash = bank;
    cash.Type = QStringLiteral("CASH");
    TLinkedDocumentsRequest request;
    request.Rows = {bank, cash};
    TfrmTest popUp;
    auto invoices = std::make_unique<TfrmInvoice>();
    for (const auto& [kind, stays] : {std::pair{"Invoices", false}, std::pair{"Bills", true}}) {
        SCOPED_TRACE(kind);
        request.CallerKind = QLatin1String(kind);
        popUp.Fill(request);
        invoices->Show();
        ASSERT_TRUE(popUp.isVisible());
        invoices->Close();
        EXPECT_EQ(popUp.isVisible(), stays);
    }
    if (invoices->isActiveWindow())
        QApplication::setActiveWindow(nullptr);
}

} // namespace
