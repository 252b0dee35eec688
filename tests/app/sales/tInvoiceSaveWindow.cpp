// Save and Delete in the invoice window, on both engines, through their handlers: a new invoice
// saved and shown, a refusal that keeps the edit, a save failing at each write that keeps the edit
// until the next Save stores it once, an edit saved under its lock, and Delete asked, refused under a
// live lock and done.

#include "app/fUserLogin.h"
#include "app/uEditLocks.h"
#include "app/uSettings.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoiceOpen.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/sales/tInvoiceWindowFixture.h"
#include "tests/support/tGridKeys.h"
#include "tests/support/tPanelNumbers.h"
#include "tests/support/tPrinters.h"
#include "tests/support/tRows.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <QLabel>

namespace {

const TDateTime InvoiceSaveWindowToday = EncodeDate(2014, 9, 15);

QDateTime InvoiceSaveWindowUtc(int seconds)
{
    return QDateTime(QDate(2014, 9, 15), QTime(10, 0, 0), Qt::UTC).addSecs(seconds);
}

class InvoiceSaveWindowTest : public InvoiceWindowFixture {
protected:
    void SetUp() override
    {
        InvoiceWindowFixture::SetUp();
        if (Stopped() || HasFatalFailure())
            return;
        TDatabase& db = Db();
        SetUserSetting(db, QStringLiteral("invoice-nr"), QStringLiteral("1001"));
        db.Execute(QStringLiteral("INSERT INTO CONTACTS (Company) VALUES ('Buyer')"));
        customer = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                  "VALUES ('3000', 'Sales', 3, 0, 0)"));
        sales = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                  "VALUES ('1200', 'Receivables', 0, 0, 0)"));
        SetUserSetting(db, QStringLiteral("default-accounts-5"), QString::number(db.LastInsertId()));
        db.Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                  "VALUES ('2400', 'VAT', 1, 0, 0)"));
        const int vatAccount = int(db.LastInsertId());
        db.Execute(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, SALESACCOUNTID, TAXTYPEID) VALUES "
                                  "('20%', 'VAT 20%', 20, ?, 1)"),
                   {vatAccount});
        vat = int(db.LastInsertId());
        // Item 1 is the reserved "no item": an empty register numbers the first item 1 again.
        for (int k = 0; k < 2 && service <= 1; ++k) {
            Db().Execute(QStringLiteral(
                "insert into ARTICLES (CODE, NAME, UNIT, TYPEID) values ('SV', 'Service', 'h', 2)"));
            service = int(Db().LastInsertId());
        }
        window = std::make_unique<TfrmInvoice>();
        window->Lock->Locks.Clock = [this] { return InvoiceSaveWindowUtc(clock); };
        window->Show();
    }
    // The working copy as the editors would leave it: the customer and one line of 100 + 20 VAT.
    void FillWorking(const QString& description = QStringLiteral("Work"), int article = 0)
    {
        if (article == 0)
            article = service;
        Db().Execute(QStringLiteral("UPDATE memory.MINVOICES SET PARTNERID = ?"), {customer});
        Db().Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET ARTICLEID = ?, description = ?, "
                                    "QUANTITY = 1, PRICE = 100, LSUM = 100, LTAXSUM = 120, ACCOUNTID = ?, "
                                    "ARTICLETYPEID = 2, TAXID = ?"),
                     {article, description, sales, vat});
        for (TMemTable* table : {window->tblMInvoices, window->tblMDetails, window->tblMemPaid})
            table->Refresh();
    }
    void New()
    {
        window->btnNewClick();
        ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        window->tmrToAvoidDoubleClick->Fire();
        FillWorking();
    }
    int Count(const char* table)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))
            .toInt();
    }
    QStringList Books()
    {
        QStringList out;
        for (const char* table : {"INVOICES", "INVOICEDETAILS", "PAID", "INUSE", "BATCHES", "ENTRIES"})
            out << RowsAsText(Db(), QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
        out << GetUserSetting(Db(), QStringLiteral("invoice-nr"));
        return out;
    }

    int clock = 0;
    int customer = 0, sales = 0, service = 0, vat = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceSaveWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InvoiceSaveWindowTest, ANewInvoiceIsSavedAndShownAndARefusalKeepsTheEdit)
{
    New();
    // A line with text and no item refuses; the edit stays as it was.
    FillWorking(QStringLiteral("Work"), 1);
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(InvoiceSaveText::NoArticle)});
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->State.SaveFailed);
    EXPECT_TRUE(window->btnSave->isEnabled());
    EXPECT_EQ(Count("INVOICES"), 0);
    messages.clear();

    // An amount no document holds: refused naming the line and the field, nothing stored.
    FillWorking();
    Db().Execute(
        QStringLiteral("UPDATE memory.MINVOICEDETAILS SET PRICE = 1e12, LSUM = 1e12, LTAXSUM = 1.2e12"));
    window->tblMDetails->Refresh();
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Line 1, Price: ") +
                                    QLatin1String(JournalSaveText::AmountTooLarge)});
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Count("INVOICES"), 0);
    messages.clear();

    FillWorking();
    window->btnSaveClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(window->Editing());
    EXPECT_FALSE(window->State.SaveFailed);
    EXPECT_EQ(Count("INVOICES"), 1);
    const int id = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM INVOICES")).toInt();
    EXPECT_EQ(window->CurrentId(), id);
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("1001"));
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("invoice-nr")), QStringLiteral("1002"));
    for (QToolButton* b : {window->btnEdit, window->btnDelete, window->btnNew, window->btnBatch})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QToolButton* b : {window->btnSave, window->btnCancel})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(window->List().PlaceOf(id).Count, 1);

    // Edit under the lock, then Save: the lock goes, the invoice stays one.
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(Count("INUSE"), 1);
    window->btnSaveClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Count("INUSE"), 0);
    EXPECT_EQ(Count("INVOICES"), 1);
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("invoice-nr")), QStringLiteral("1002"));
}

// A new invoice after one of a customer shows nothing of that customer: no link to its card over the
// customer box, no address.
TEST_P(InvoiceSaveWindowTest, ANewInvoiceShowsNothingOfTheCustomerShownBefore)
{
    Db().Execute(
        QStringLiteral("UPDATE CONTACTS SET ADDRESS1 = 'Pikk 1', CITY = 'Tallinn' WHERE AutoInc = ?"),
        {customer});
    New();
    window->lstCustomer->SetKeyValue(customer);
    window->lstCustomerCloseUp();
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    window->ShowDocument();
    ASSERT_TRUE(window->mem->toPlainText().contains(QLatin1String("Pikk 1")));
    ASSERT_TRUE(window->paintboxPartner->text().contains(QLatin1String(">Buyer<")))
        << window->paintboxPartner->text().toStdString();

    window->btnNewClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(window->paintboxPartner->text().isEmpty()) << window->paintboxPartner->text().toStdString();
    EXPECT_NE(window->tblMInvoices->FieldByName(QStringLiteral("PARTNERID"))->AsInteger(), customer);
    EXPECT_EQ(window->mem->toPlainText().trimmed(), QString());
}

// Another workstation stores an invoice under the number this new one was shown with: the save takes
// the series' next number and the window says under which number the invoice was stored. A number
// the user typed that is taken is refused as before.
TEST_P(InvoiceSaveWindowTest, AProposedNumberTakenMeanwhileIsReplacedAndTheWindowSaysSo)
{
    New();
    ASSERT_EQ(window->edtONr->text(), QStringLiteral("1001"));
    {
        TDatabase other;
        session.Connect(other);
        other.Execute(QStringLiteral("INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, PARTNERID, TOTALSUM, "
                                     "ISDELETED) VALUES ('1001', '2014-09-12', '2014-09-12', ?, 10, 0)"),
                      {customer});
        SetUserSetting(other, QStringLiteral("invoice-nr"), QStringLiteral("1002"));
    }
    window->btnSaveClick();
    EXPECT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages, QStringList{"The invoice number 1001 was taken by another document meanwhile. The "
                                    "invoice was saved with the number 1002"});
    EXPECT_EQ(window->edtONr->text(), QStringLiteral("1002"));
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT BILLNR FROM INVOICES ORDER BY BILLNR")),
              (QStringList{"1001", "1002"}));

    // Typed: refused, the edit kept.
    messages.clear();
    New();
    Db().Execute(QStringLiteral("UPDATE memory.MINVOICES SET BILLNR = '1001'"));
    window->tblMInvoices->Refresh();
    window->btnSaveClick();
    EXPECT_TRUE(window->Editing());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(messages[0].contains(QStringLiteral("was saved with the number")));
    EXPECT_EQ(Count("INVOICES"), 2);
}

TEST_P(InvoiceSaveWindowTest, ASaveFailingAtEachWriteKeepsTheEditUntilTheNextSaveStoresItOnce)
{
    New();
    const QStringList before = Books();
    int n = 1;
    for (;; ++n) {
        TDatabase::FailNthWriteForTests(n);
        window->btnSaveClick();
        TDatabase::FailNthWriteForTests(0);
        if (!window->Editing())
            break;
        ASSERT_LT(n, 80);
        EXPECT_EQ(Books(), before) << "write " << n;
        EXPECT_TRUE(window->State.SaveFailed) << "write " << n;
        messages.clear();
    }
    EXPECT_GT(n, 3);
    EXPECT_EQ(Count("INVOICES"), 1);
    EXPECT_EQ(Count("INVOICEDETAILS"), 1);
    EXPECT_EQ(Count("PAID"), 1);
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("invoice-nr")), QStringLiteral("1002"));
}

TEST_P(InvoiceSaveWindowTest, DeleteAsksIsRefusedUnderALiveLockAndRemovesTheInvoice)
{
    New();
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing());
    const int id = window->CurrentId();

    // Another user's lock refreshed 44 seconds ago holds it.
    Db().Execute(
        QStringLiteral(
            "INSERT INTO INUSE (TUNNUS, ARVE_ID, USER_ID, TIMEOUT) VALUES ('INVOICE', ?, 'Jaan', ?)"),
        {id, TEditLocks::StoredTime(InvoiceSaveWindowToday + EncodeTime(9, 59, 16, 0))});
    window->btnDeleteClick();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral(
                  "Another user (Jaan) is currently editing selected document. Deletion is impossible")});
    EXPECT_EQ(Count("INVOICES"), 1);
    messages.clear();

    // Abandoned at 45 seconds; Cancel keeps the invoice shown.
    clock = 1;
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnDeleteClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Count("INVOICES"), 1);
    EXPECT_EQ(window->CurrentId(), id);

    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDeleteClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    for (const char* table : {"INVOICES", "INVOICEDETAILS", "PAID", "INUSE"})
        EXPECT_EQ(Count(table), 0) << table;
    // The last invoice gone: the window is empty.
    EXPECT_FALSE(window->btnDelete->isEnabled());
    EXPECT_FALSE(window->btnEdit->isEnabled());
    EXPECT_FALSE(window->btnOpen->isEnabled());
    EXPECT_EQ(TModalHub::ShownTexts().size(), 2);
}

// Ctrl+S saves; F10 is Save + Add New: the invoice stored, a new one started.
TEST_P(InvoiceSaveWindowTest, CtrlSSavesAndF10SavesAndStartsANewInvoice)
{
    New();
    QKeyEvent ctrlS(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(window->PreviewKey(&ctrlS));
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Count("INVOICES"), 1);
    // Outside editing F10 offers nothing.
    QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    EXPECT_FALSE(window->PreviewKey(&f10));

    New();
    Db().Execute(QStringLiteral("UPDATE memory.MINVOICES SET BILLNR = '1002'"));
    window->tblMInvoices->Refresh();
    EXPECT_TRUE(window->PreviewKey(&f10));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Count("INVOICES"), 2);
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->State.NewDocument);
}

// The transaction button of an invoice without a transaction says so.
TEST_P(InvoiceSaveWindowTest, TheTransactionOfAnInvoiceWithoutOneIsNotFound)
{
    Db().Execute(
        QStringLiteral("INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, TOTALSUM, ISDELETED, BATCHID) "
                       "VALUES ('B-1', '2014-09-01', '2014-09-01', 10, 0, 1)"));
    const int id = int(Db().LastInsertId());
    ASSERT_TRUE(window->LocateInvoice(id));
    window->ShowDocument();
    window->btnBatchClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("No transaction found. Please resave the document")});
}

} // namespace

// An invoice typed with both dates in an earlier month (today is 15.09.2014) is stored, posted and
// open in that month, and keeps its e-invoice usage; opened again it shows both.
TEST_P(InvoiceSaveWindowTest, ABackDatedInvoiceIsStoredAndPostedOnItsTransactionDate)
{
    New();
    const QString august = DateToStr(EncodeDate(2014, 8, 15));
    window->datDoc->SetText(august);
    window->datDeal->SetText(august);
    EXPECT_EQ(window->datDeal->Text(), august);
    window->cbEInvoice->setCurrentIndex(2);
    emit window->cbEInvoice->activated(2);
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT DOCDATE, TRANSDATE, ECONDITION FROM INVOICES")),
              QStringList{"2014-08-15|2014-08-15|2"});
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT B.DATE FROM BATCHES B JOIN INVOICES I ON I.BATCHID = B.ID")),
        QStringList{"2014-08-15"});
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT DOCDATE, TOTALSUM FROM PAID")),
              QStringList{"2014-08-15|120"});
    // What the August reports read: the month's sales and the receivable.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("SELECT SUM(E.CREDIT) FROM ENTRIES E JOIN BATCHES B ON B.ID = "
                                        "E.BATCHID WHERE B.DATE BETWEEN '2014-08-01' AND '2014-08-31' "
                                        "AND E.ACCOUNTID = ?"),
                         {sales}),
              QStringList{"100"});
    EXPECT_EQ(window->datDeal->Text(), august);
    EXPECT_EQ(window->cbEInvoice->currentIndex(), 2);

    window->btnEditClick();
    ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->datDeal->Text(), august);
    EXPECT_EQ(window->cbEInvoice->currentIndex(), 2);
    // A transaction date moved on within the edit is what the save posts by.
    const QString later = DateToStr(EncodeDate(2014, 8, 20));
    window->datDeal->SetText(later);
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT DOCDATE, TRANSDATE FROM INVOICES")),
              QStringList{"2014-08-15|2014-08-20"});
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("SELECT B.DATE FROM BATCHES B JOIN INVOICES I ON I.BATCHID = B.ID")),
        QStringList{"2014-08-20"});
}

// The item cell as a user fills it: F4 opens the list (read from the item table even when that was
// never opened), the code typed picks the item, Enter applies it to the line.
TEST_P(InvoiceSaveWindowTest, TheItemCellTakesATypedCode)
{
    session.Data()->tblArticles->Close();
    window->btnNewClick();
    ASSERT_TRUE(window->Editing());
    window->tmrToAvoidDoubleClick->Fire();
    TDBGrid* grid = window->cxItems;
    grid->SetFocusedRow(0);
    grid->SetFocusedColumn(grid->ColumnByName(QStringLiteral("cxItemsARTICLEID")));
    const TGridKeys keys(grid);
    keys.Press(Qt::Key_F4);
    ASSERT_TRUE(keys.ListDown());
    keys.Type(QStringLiteral("sv"));
    keys.Press(Qt::Key_Return);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT ARTICLEID, DESCRIPTION FROM memory.MINVOICEDETAILS")),
              QStringList{QStringLiteral("%1|Service").arg(service)});
    EXPECT_EQ(grid->DisplayText(0, grid->ColumnByName(QStringLiteral("cxItemsARTICLEID"))),
              QStringLiteral("SV"));
}

// The lower panel's amount and interest typed as a user types them and left: a number in either
// separator is taken, one past the field's limit is 0 and blank text 0; text that is no number is
// refused naming the field and stays in its editor while the field keeps its value. Save refuses
// while it stays, storing nothing, and stores the mended value.
TEST_P(InvoiceSaveWindowTest, PanelNumbersRefuseTextThatIsNoNumberAndSaveOnlyMendedOnes)
{
    New();
    const auto leave = LeavePanelNumber;
    ExpectPanelNumbers(
        window->tblMInvoices,
        {{"CASHPAYMENT", window->edtPaidCash, "Amount"}, {"FINE", window->edtFine, "Interests"}},
        {{"100000000", 100000000, false},
         {"100000000,01", 0, false},
         {"12,5", 12.5, false},
         {"0.25", 0.25, false},
         {"abc", 0.25, true},
         {"1.2.3,4,5", 0.25, true},
         {"", 0, false}},
        messages);

    leave(window->edtFine, QStringLiteral("0,05x"));
    messages.clear();
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Interests: \"0,05x\" is not a number")});
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(window->edtFine->text(), QStringLiteral("0,05x"));
    EXPECT_EQ(Count("INVOICES"), 0);
    leave(window->edtFine, QStringLiteral("0,05"));
    messages.clear();
    window->btnSaveClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT FINE, CASHPAYMENT FROM INVOICES")),
              QStringList{QStringLiteral("0.05|0")});
}
