// The invoice window as the main window reaches it: registered behind the module letter 'M', opened
// by the Invoices command and by a journal batch, and its list refreshed by the mailer's notice.

#include "app/fMainCommands.h"
#include "app/fParams.h"
#include "app/uQuickAdd.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uMemTable.h"
#include "platform/ui/uDBGrid.h"
#include "app/fUserLogin.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoiceOpen.h"
#include "documents/sales/fSalesWindows.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uRibbon.h"
#include "tests/app/tMainFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

class InvoiceWiredTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        TDatabase& db = Company->Db();
        db.ExecuteScript(QStringLiteral(
            "INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"
            "INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Kask OÜ', 2);"
            "INSERT INTO ARTICLES (CODE, NAME, ACTIVEIN, TYPEID) VALUES ('K', 'Stock', 2, 1);"));
        invoiceBatch = AddInvoice(db, "A-1", 'M');
        AddInvoice(db, "A-2", 'M');
        db.Execute(QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE) VALUES ('O', '2014-05-06')"));
        billBatch = int(db.LastInsertId());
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
    // An invoice of 6 May 2014 with its journal batch; answers the batch.
    static int AddInvoice(TDatabase& db, const char* nr, char module)
    {
        db.Execute(
            QStringLiteral("INSERT INTO BATCHES (MODULEID, DATE, IMPORTED) VALUES (?, '2014-05-06', 0)"),
            {QString(QLatin1Char(module))});
        const int batch = int(db.LastInsertId());
        db.Execute(
            QStringLiteral("INSERT INTO INVOICES (BILLNR, DOCDATE, TRANSDATE, TOTALSUM, BATCHID, ISDELETED) "
                           "VALUES (?, '2014-05-06', '2014-05-06', 10, ?, 0)"),
            {QLatin1String(nr), batch});
        return batch;
    }
    std::unique_ptr<TfrmUserLogin> Login;
    int invoiceBatch = 0, billBatch = 0;
};

TEST_F(InvoiceWiredTest, TheInvoicesCommandAndABatchReachTheWindow)
{
    ASSERT_NE(DocumentEditor('M'), nullptr);
    Main->Command(QStringLiteral("menInvoices"))->Click();
    ASSERT_NE(frmInvoice, nullptr);
    EXPECT_TRUE(frmInvoice->isVisible());
    EXPECT_EQ(frmInvoice->edtONr->text(), QStringLiteral("A-2"));

    Main->OpenDocumentById(QStringLiteral("M"), invoiceBatch);
    EXPECT_EQ(frmInvoice->edtONr->text(), QStringLiteral("A-1"));
    EXPECT_FALSE(frmInvoice->btnPrev->isEnabled());
    EXPECT_TRUE(frmInvoice->btnNext->isEnabled());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());

    // A bill's batch is not an invoice's.
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    Main->OpenDocumentById(QStringLiteral("M"), billBatch);
    EXPECT_EQ(TModalHub::ShownTexts(),
              QStringList{QStringLiteral("The document of journal batch %1 was not found").arg(billBatch)});
    EXPECT_EQ(frmInvoice->edtONr->text(), QStringLiteral("A-1"));
}

TEST_F(InvoiceWiredTest, TheMailersNoticeRefreshesAnOpenList)
{
    Main->Command(QStringLiteral("menInvoices"))->Click();
    ASSERT_NE(frmInvoiceOpen, nullptr);
    frmInvoice->btnOpenClick();
    EXPECT_TRUE(frmInvoiceOpen->isVisible());
    EXPECT_EQ(frmInvoiceOpen->tblInvoices->RecordCount(), 2);
    AddInvoice(*Data->database, "A-3", 'M');
    Main->WMInvoicesSent();
    EXPECT_EQ(frmInvoiceOpen->tblInvoices->RecordCount(), 3);
}

TEST_F(InvoiceWiredTest, NewWithAnIncompleteCompanyCardOpensTheCompanySettings)
{
    Main->Command(QStringLiteral("menInvoices"))->Click();
    ASSERT_NE(frmInvoice, nullptr);
    Data->SetUserSetting(QStringLiteral("company-regnr"), QString());
    int mode = -1;
    Main->show();
    frmInvoice->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmInvoice));
    // The message may come as a window of its own before the settings; closing the settings hands the
    // activation to the main window they belong to, as a window manager does.
    for (int k = 0; k < 2; ++k)
        TModalHub::QueueAnswer(TModalAnswer::Do([this, &mode](TForm& form) {
            if (auto* settings = qobject_cast<TfrmParams*>(&form)) {
                mode = settings->Mode;
                Main->activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(Main.get()));
            }
            return int(mrCancel);
        }));
    frmInvoice->btnNewClick();
    // The answer a message window did not take is not left for a later test.
    if (TModalHub::PendingAnswers() > 0)
        TModalHub::Reset();
    EXPECT_EQ(mode, 3);
    EXPECT_FALSE(frmInvoice->Editing());
    // The invoice the user came from is in front again.
    EXPECT_TRUE(QTest::qWaitForWindowActive(frmInvoice));
    EXPECT_EQ(QApplication::activeWindow(), frmInvoice);
}

TEST_F(InvoiceWiredTest, AQuickAddedItemFillsTheCurrentLineOfAnEditedInvoiceOnly)
{
    Main->Command(QStringLiteral("menInvoices"))->Click();
    ASSERT_NE(frmInvoice, nullptr);
    for (const auto& [key, value] : {std::pair{"vat_tax_bound", "2"}, std::pair{"company-regnr", "1"},
                                     std::pair{"company-name", "Kala AS"}})
        Data->SetUserSetting(QLatin1String(key), QLatin1String(value));
    // A stand-in item card: the invoice's item list stays closed while it is open.
    bool listClosed = false;
    int made = 0;
    Main->QuickAddHooks.OpenItemCard = [&listClosed,
                                        &made](const TQuickAddItemCard& card) -> std::optional<QStringList> {
        listClosed = !frmInvoice->cxItemsEditing(
            frmInvoice->cxItems->ColumnByName(QStringLiteral("cxItemsARTICLEID")));
        QStringList texts = card.Texts;
        texts[ItemCardText::Name] = QStringLiteral("Quick");
        // A code of its own for each item made: a code stored once is refused the second time.
        texts[ItemCardText::Code] = QStringLiteral("Q%1").arg(++made);
        texts[ItemCardText::SalesPrice] = QStringLiteral("7");
        texts[ItemCardText::ProfitAccountId] = QString();
        return texts;
    };
    frmInvoice->btnNewClick();
    ASSERT_TRUE(frmInvoice->Editing());
    Main->Panel1Click(3);
    EXPECT_TRUE(listClosed);
    const auto line = [](const char* field) {
        return frmInvoice->tblMDetails->FieldByName(QLatin1String(field))->AsVariant();
    };
    EXPECT_EQ(line("description").toString(), QStringLiteral("Quick"));
    EXPECT_DOUBLE_EQ(line("PRICE").toDouble(), 7);
    EXPECT_EQ(frmInvoice->ItemQuickAddTag, 0);

    // A read-only invoice takes nothing (the item is still made).
    frmInvoice->btnCancelClick();
    const int before = Company->Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES")).toInt();
    Main->Panel1Click(3);
    EXPECT_EQ(Company->Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ARTICLES")).toInt(),
              before + 1);
    EXPECT_FALSE(frmInvoice->Editing());
    EXPECT_EQ(
        Company->Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.MINVOICEDETAILS WHERE ARTICLEID = "
                                          "(SELECT MAX(ID) FROM ARTICLES)"))
            .toInt(),
        0);
}

TEST_F(InvoiceWiredTest, TheMainWindowsSplitTablesHaveTheSplitDialogsColumns)
{
    TDatabase& db = Company->Db();
    db.Execute(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME, ISACTIVE) VALUES ('A', 'A', 1)"));
    db.Execute(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME, ISACTIVE) VALUES ('B', 'B', 1)"));
    // The main window's tables are made first; the dialog's rows then still get their own ids.
    for (TMemTable* table : {Main->tblProjects, Main->tblSaveProjects}) {
        table->CreateTable(true);
        table->Open();
    }
    TAllocationRequest request;
    request.LineAmount = 100;
    request.LineQuantity = 1;
    request.MemoryLineId = 5;
    request.Date = EncodeDate(2014, 5, 6);
    const std::vector<TAllocationRow> rows =
        PrepareAllocation(Data->database ? *Data->database : db, request);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_GT(rows[0].Id, 0);
    EXPECT_NE(rows[0].Id, rows[1].Id);
    CommitAllocation(db, true, SplitModule::Invoice, 5);
    EXPECT_EQ(SavedAllocation(db, true, SplitModule::Invoice, 5).size(), 2u);
}

} // namespace
