// The copy picker of an earlier invoice or bill on both engines, driven through its handlers with
// the modal test responder: the list of the partner's documents, the credit refusal for stock lines,
// the remembered quantities box, the modes, and that it writes no document.

#include "documents/sales/fInvoiceBillCopy.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uIniFile.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Customer C with a stock invoice (2014-03-10), a service invoice (2014-03-12, e-invoice condition
// 2), one on the first day of the window (2013-03-01) and one the day before; vendor V with a bill;
// all around the date 2014-03-15.
class InvoiceBillCopyWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetClockForTests(EncodeDate(2014, 3, 20) + EncodeTime(9, 0, 0, 0));
        customer =
            Insert(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, ISTAXCOLLECTOR) "
                                  "VALUES ('C', 'Customer Ltd', 0, ?)"),
                   {false});
        vendor =
            Insert(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, ISTAXCOLLECTOR) "
                                  "VALUES ('V', 'Vendor Ltd', 1, ?)"),
                   {false});
        // The partner lists are the data module's, open as the program opens them.
        session.Data()->tblCustomers->Open();
        session.Data()->tblVendorsOnly->Open();
        before = AddInvoice("before", "2013-02-28", 0);
        boundary = AddInvoice("boundary", "2013-03-01", 0);
        stock = AddInvoice("stock", "2014-03-10", 0);
        service = AddInvoice("service", "2014-03-12", 2);
        Db().Execute(
            QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, ARTICLETYPEID, QUANTITY, HIDENLINENO) "
                           "VALUES (?, 2, 1, 1), (?, 1, 2, 2), (?, 2, 3, 1), (?, 3, 4, 2)"),
            {stock, stock, service, service});
        bill = Insert(QStringLiteral("INSERT INTO BILLS (PARTNERID, DOCDATE, TRANSDATE, BILLNR, TOTALSUM, "
                                     "CURRENCYID, CURRENCYRATE, DIVISIONID, FINE, ISDELETED) "
                                     "VALUES (?, '2014-03-05', '2014-03-05', 'B-1', 9, 1, 1, 1, 0, 0)"),
                      {vendor});
        stored = StoredDocuments();
    }
    void TearDown() override
    {
        owner.reset();
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db().Execute(sql, values);
        return int(Db().LastInsertId());
    }
    int AddInvoice(const char* nr, const char* date, int eCondition)
    {
        return Insert(QStringLiteral("INSERT INTO INVOICES (PARTNERID, BILLNR, DOCDATE, TRANSDATE, TOTALSUM, "
                                     "CURRENCYID, CURRENCYRATE, DIVISIONID, FINE, firstline, ECONDITION, "
                                     "ISDELETED) VALUES (?, ?, ?, ?, 100, 2, 1.5, 3, 0.25, 'line', ?, 0)"),
                      {customer, QLatin1String(nr), QLatin1String(date), QLatin1String(date), eCondition});
    }
    QStringList StoredDocuments()
    {
        return TableAsText(Db(), QStringLiteral("INVOICES")) +
               TableAsText(Db(), QStringLiteral("INVOICEDETAILS")) +
               TableAsText(Db(), QStringLiteral("BILLS"));
    }
    // Whether the picker's placement is stored.
    bool PlacementKept()
    {
        TMemIniFile ini(session.Data()->PrivateFolder + QStringLiteral("forms2.ini"));
        return ini.ValueExists(QStringLiteral("frmInvoiceBillCopy"), QStringLiteral("Width"));
    }
    QString Setting()
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = ?"),
                           {QLatin1String(IncludeQuantitiesSetting)})
            .toString();
    }
    static std::vector<int> Listed(const TfrmInvoiceBillCopy& picker)
    {
        std::vector<int> ids;
        for (int row = 0; row < picker.RowCount(); ++row)
            ids.push_back(picker.Grid->RowValue(row, QStringLiteral("ID")).toInt());
        return ids;
    }
    // Answers the next showing with what the test does in it.
    static void During(std::function<void(TfrmInvoiceBillCopy&)> action)
    {
        TModalHub::QueueAnswer(TModalAnswer::Do([action](TForm& form) {
            action(static_cast<TfrmInvoiceBillCopy&>(form));
            return mrNone;
        }));
    }
    std::optional<TDocumentCopyChoice> Choose(TDocumentCopyMode mode, bool recurring, int partner)
    {
        return ChooseEarlierDocument(owner.get(), mode, recurring, partner, EncodeDate(2014, 3, 15));
    }

    std::unique_ptr<QWidget> owner = std::make_unique<QWidget>();
    int customer = 0, vendor = 0, before = 0, boundary = 0, stock = 0, service = 0, bill = 0;
    QStringList stored;
};

TEST_P(InvoiceBillCopyWindowTest, RecurringListsTheCustomersYearAndHandsBackTheChosenInvoice)
{
    During([&](TfrmInvoiceBillCopy& picker) {
        EXPECT_EQ(picker.Caption(), QStringLiteral("Copy Invoice"));
        EXPECT_EQ(picker.lblCustomerVendor->text(), QStringLiteral("Customer:"));
        EXPECT_FALSE(picker.chkCredit->isHidden());
        EXPECT_FALSE(picker.chkCredit->isChecked());
        EXPECT_FALSE(picker.chkIncludeQuantities->isChecked());
        EXPECT_EQ(Listed(picker), (std::vector<int>{service, stock, boundary}));
        EXPECT_TRUE(picker.btnSelect->isEnabled());
        // A credit invoice of an invoice of service items only is accepted.
        picker.Grid->SetFocusedRow(0);
        picker.chkCredit->setChecked(true);
        picker.chkIncludeQuantities->setChecked(true);
        picker.btnSelectClick();
    });
    const std::optional<TDocumentCopyChoice> choice = Choose(TDocumentCopyMode::Invoice, true, customer);
    ASSERT_TRUE(choice) << TModalHub::ShownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(choice->DocumentId, service);
    EXPECT_EQ(choice->Number, QStringLiteral("service"));
    EXPECT_DOUBLE_EQ(choice->CurrencyRate, 1.5);
    EXPECT_EQ(choice->CurrencyId, 2);
    EXPECT_EQ(choice->DivisionId, 3);
    EXPECT_DOUBLE_EQ(choice->Fine, 0.25);
    EXPECT_EQ(choice->ECondition, 2);
    EXPECT_EQ(choice->PartnerId, customer);
    EXPECT_EQ(choice->Date, EncodeDate(2014, 3, 15));
    EXPECT_TRUE(choice->Credit);
    EXPECT_TRUE(choice->IncludeQuantities);
    EXPECT_EQ(Setting(), QStringLiteral("X"));
    EXPECT_TRUE(PlacementKept());

    // The editor keeps its picker. The next showing starts with the credit box cleared and the
    // remembered quantities box, and reads the list again: another workstation's invoice is in it.
    TDatabase other;
    session.Connect(other);
    other.Execute(QStringLiteral("INSERT INTO INVOICES (PARTNERID, BILLNR, DOCDATE, ISDELETED) "
                                 "VALUES (?, 'new', '2014-03-14', 0)"),
                  {customer});
    const int added =
        other.ExecuteScalar(QStringLiteral("SELECT ID FROM INVOICES WHERE BILLNR = 'new'")).toInt();
    other.Close();
    stored = StoredDocuments();
    TfrmInvoiceBillCopy* kept = nullptr;
    During([&](TfrmInvoiceBillCopy& picker) {
        kept = &picker;
        EXPECT_FALSE(picker.chkCredit->isChecked());
        EXPECT_TRUE(picker.chkIncludeQuantities->isChecked());
        EXPECT_EQ(Listed(picker), (std::vector<int>{added, service, stock, boundary}));
        // Enter in the list works as Select.
        picker.Grid->SetFocusedRow(0);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        bool handled = false;
        picker.Grid->OnKeyDown(picker.Grid, &enter, handled);
        EXPECT_TRUE(handled);
    });
    const std::optional<TDocumentCopyChoice> again = Choose(TDocumentCopyMode::Invoice, true, customer);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->DocumentId, added);
    EXPECT_FALSE(again->Credit);
    EXPECT_EQ(owner->findChildren<TfrmInvoiceBillCopy*>().size(), 1);
    EXPECT_EQ(owner->findChild<TfrmInvoiceBillCopy*>(), kept);
    EXPECT_EQ(StoredDocuments(), stored);
}

TEST_P(InvoiceBillCopyWindowTest, ACreditInvoiceOfStockLinesIsRefusedAndTheWindowStaysOpen)
{
    During([&](TfrmInvoiceBillCopy& picker) {
        picker.Grid->SetFocusedRow(1);
        ASSERT_EQ(picker.Grid->RowValue(1, QStringLiteral("ID")).toInt(), stock);
        picker.chkCredit->setChecked(true);
        TModalHub::QueueAnswer(mrOk);
        picker.btnSelectClick();
        EXPECT_TRUE(picker.IsModal());
        EXPECT_TRUE(picker.Cancelled);
        EXPECT_EQ(
            TModalHub::ShownTexts().value(1),
            QStringLiteral("You cannot create credit invoice automatically for the invoice with inventory "
                           "articles."));
        // Esc ends the showing without a copy.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        EXPECT_TRUE(picker.PreviewKey(&esc));
    });
    EXPECT_FALSE(Choose(TDocumentCopyMode::Invoice, true, customer));
    EXPECT_EQ(StoredDocuments(), stored);
    // The placement is kept only when a document was chosen.
    EXPECT_FALSE(PlacementKept());
    // The box was left unchecked: "-", and the next showing starts unchecked.
    EXPECT_EQ(Setting(), QStringLiteral("-"));

    // Without the credit box the same invoice is chosen.
    During([&](TfrmInvoiceBillCopy& picker) {
        EXPECT_FALSE(picker.chkIncludeQuantities->isChecked());
        picker.Grid->SetFocusedRow(1);
        picker.btnSelectClick();
    });
    const std::optional<TDocumentCopyChoice> choice = Choose(TDocumentCopyMode::Invoice, true, customer);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->DocumentId, stock);
    EXPECT_FALSE(choice->Credit);
    EXPECT_EQ(StoredDocuments(), stored);
}

TEST_P(InvoiceBillCopyWindowTest, CopyModeSearchesWhenThePartnerIsChosenOrTheDateLeft)
{
    During([&](TfrmInvoiceBillCopy& picker) {
        // Nothing is read before the partner is chosen.
        EXPECT_FALSE(picker.btnSelect->isEnabled());
        EXPECT_EQ(picker.RowCount(), 0);
        picker.datInvoiceBillDateExit();
        EXPECT_FALSE(picker.Loaded());
        picker.lstCustomerVendor->SetKeyValue(customer);
        picker.lstCustomerVendorCloseUp();
        EXPECT_EQ(picker.lstCustomerVendorName->Text(), QStringLiteral("Customer Ltd"));
        EXPECT_EQ(Listed(picker), (std::vector<int>{service, stock, boundary}));
        // A date of the next month moves the first day listed on a month: the boundary invoice leaves.
        picker.datInvoiceBillDate->SetDate(EncodeDate(2014, 4, 1));
        picker.datInvoiceBillDateExit();
        EXPECT_EQ(Listed(picker), (std::vector<int>{service, stock}));
        // A date before every invoice: empty list, nothing to select.
        picker.datInvoiceBillDate->SetDate(EncodeDate(2013, 2, 27));
        picker.datInvoiceBillDateExit();
        EXPECT_TRUE(picker.Loaded());
        EXPECT_EQ(picker.RowCount(), 0);
        EXPECT_FALSE(picker.btnSelect->isEnabled());
        // Text that is no date becomes today's date.
        picker.datInvoiceBillDate->SetText(QStringLiteral("32.13.2014"));
        EXPECT_EQ(picker.datInvoiceBillDate->Date(), EncodeDate(2014, 3, 20));
        picker.datInvoiceBillDateExit();
        EXPECT_EQ(Listed(picker), (std::vector<int>{service, stock, boundary}));
        picker.btnCancelClick();
    });
    EXPECT_FALSE(Choose(TDocumentCopyMode::Invoice, false, 0));

    // With the editor's customer given, copy mode still waits for the date to be left.
    During([&](TfrmInvoiceBillCopy& picker) {
        EXPECT_EQ(picker.RowCount(), 0);
        EXPECT_FALSE(picker.btnSelect->isEnabled());
        picker.datInvoiceBillDateExit();
        EXPECT_EQ(picker.RowCount(), 3);
        picker.Grid->SetFocusedRow(2);
        picker.Grid->OnDblClick(picker.Grid);
    });
    const std::optional<TDocumentCopyChoice> choice = Choose(TDocumentCopyMode::Invoice, false, customer);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->DocumentId, boundary);

    // Recurring without a customer reads nothing, and Select stays off after the last showing's list.
    During([&](TfrmInvoiceBillCopy& picker) {
        EXPECT_EQ(picker.RowCount(), 0);
        EXPECT_FALSE(picker.btnSelect->isEnabled());
        picker.btnSelectClick();
    });
    EXPECT_FALSE(Choose(TDocumentCopyMode::Invoice, true, 0));
    EXPECT_EQ(StoredDocuments(), stored);
}

TEST_P(InvoiceBillCopyWindowTest, BillModeListsTheVendorsBillsWithoutACreditChoice)
{
    During([&](TfrmInvoiceBillCopy& picker) {
        EXPECT_EQ(picker.Caption(), QStringLiteral("Copy Bill"));
        EXPECT_EQ(picker.lblCustomerVendor->text(), QStringLiteral("Vendor:"));
        EXPECT_TRUE(picker.chkCredit->isHidden());
        EXPECT_EQ(picker.lstCustomerVendor->ListView()->DataSet(), session.Data()->tblVendorsOnly);
        EXPECT_EQ(Listed(picker), std::vector<int>{bill});
        picker.chkCredit->setChecked(true); // not shown: no effect
        picker.btnSelectClick();
    });
    const std::optional<TDocumentCopyChoice> choice = Choose(TDocumentCopyMode::Bill, true, vendor);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->DocumentId, bill);
    EXPECT_EQ(choice->Number, QStringLiteral("B-1"));
    EXPECT_FALSE(choice->Credit);
    EXPECT_EQ(choice->ECondition, 0);

    // The invoice mode after it offers the customers again.
    During([&](TfrmInvoiceBillCopy& picker) {
        EXPECT_EQ(picker.lstCustomerVendor->ListView()->DataSet(), session.Data()->tblCustomers);
        EXPECT_EQ(picker.Caption(), QStringLiteral("Copy Invoice"));
        picker.btnCancelClick();
    });
    EXPECT_FALSE(Choose(TDocumentCopyMode::Invoice, true, customer));
    EXPECT_EQ(StoredDocuments(), stored);
}

TEST_P(InvoiceBillCopyWindowTest, ThePartnerFieldsKeysDropTheListGoOnOrCancel)
{
    During([&](TfrmInvoiceBillCopy& picker) {
        QLineEdit* edit = picker.lstCustomerVendor->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        const auto press = [edit](int key) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(edit, &event);
        };
        // Without a partner Enter drops the list down; Tab does not.
        press(Qt::Key_Tab);
        EXPECT_FALSE(picker.lstCustomerVendor->DroppedDown());
        press(Qt::Key_Return);
        EXPECT_TRUE(picker.lstCustomerVendor->DroppedDown());
        picker.lstCustomerVendor->CloseUp(false);
        // With one it goes on instead.
        picker.SetPartnerId(customer);
        press(Qt::Key_Return);
        EXPECT_FALSE(picker.lstCustomerVendor->DroppedDown());
        // Esc there cancels the showing.
        press(Qt::Key_Escape);
        EXPECT_FALSE(picker.IsModal());
    });
    EXPECT_FALSE(Choose(TDocumentCopyMode::Invoice, false, 0));
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceBillCopyWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
