// The e-invoice selection and preview windows on both engines: a bank is required, a customer without
// an e-invoice bank opens its card, the preview shows the rows and their sums and writes the file, and
// an invoice without a reference number stops the file; the period comes from the quick-period picker.

#include "mailing/fEInvoiceReport.h"
#include "mailing/fEInvoicesPreview.h"
#include "mailing/uEInvoiceBatch.h"
#include "app/uQuickPeriod.h"
#include "app/uSettings.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Runs the selection window and the preview against a seeded company database, pressing their
// buttons by calling the click handlers. SetUp leaves one bank and one customer of that bank, and
// the tests add invoices dated 5 May 2014. The window made by Window() hands its batch to a hook
// that files it in previews and periods, and a preview test then feeds that pair to a preview
// window of its own. Answers to message boxes are queued before the click that shows them.
class EInvoiceReportWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // The base may give up on an engine; the seeding below must then not touch the database.
        if (Stopped())
            return;
        TDatabase& db = Db();
        // The company name ends up in the file name, so its accented letters and its space matter
        // to the preview test.
        SetUserSetting(db, QStringLiteral("company-name"), QStringLiteral("Põld OÜ"));
        eur = db.ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
        db.Execute(
            QStringLiteral("INSERT INTO BANK (BANKNAME, BANKACCOUNTNR, BIC_SWIFT, CURRENCYID, ACTIVEIN) "
                           "VALUES ('North Bank', 'EE12 34', 'NORDEE2X', ?, 1)"),
            {eur});
        // Read before Customer() inserts its own row, which would change the last id.
        bank = int(db.LastInsertId());
        customer = Customer("Mets OÜ", bank);
    }
    // A customerBank of 0 makes a customer without an e-invoice bank. The account number is filled
    // in either way, so the missing bank alone sets such a customer apart. The name is decoded as
    // UTF-8 because it holds letters such as Ü.
    int Customer(const char* name, int customerBank)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO CONTACTS (Company, Bank1, CustomerBankID, RELATIONTYPE) VALUES "
                           "(?, 'EE38 22', ?, 0)"),
            {QString::fromUtf8(name), customerBank});
        return int(Db().LastInsertId());
    }
    // The fixed date lies inside the May range of Window() and outside April, which the period
    // test relies on. An empty reference makes the invoice that stops the file.
    int Invoice(const char* nr, int partner, const char* reference)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO INVOICES (BILLNR, REFERENCENR, PARTNERID, CURRENCYID, DOCDATE, "
                           "TRANSDATE, DEADLINE, TOTALSUM, CASHPAYMENT, ECONDITION) VALUES (?, ?, ?, ?, "
                           "'2014-05-05', '2014-05-05', '2014-05-20', 100, 0, 1)"),
            {QLatin1String(nr), QLatin1String(reference), partner, eur});
        return int(Db().LastInsertId());
    }
    std::unique_ptr<TfrmEInvoiceReport> Window()
    {
        auto w = std::make_unique<TfrmEInvoiceReport>();
        w->datFrom->SetDate(EncodeDate(2014, 5, 1));
        w->datTo->SetDate(EncodeDate(2014, 5, 31));
        // The hook takes the place of the preview window and copies what it gets, so previews[i]
        // and periods[i] belong to the same click. It holds the fixture, which outlives the
        // window.
        w->ShowPreview = [this](const TEInvoiceBatch& batch, const QString& period) {
            previews << batch;
            periods << period;
        };
        return w;
    }
    int eur = 0, bank = 0, customer = 0;
    QList<TEInvoiceBatch> previews;
    QStringList periods;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, EInvoiceReportWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(EInvoiceReportWindowTest, ABankIsRequiredAndACustomerWithoutBankOpensItsCard)
{
    // With an invoice ready to go, the missing bank is what holds the batch back.
    Invoice("1", customer, "10016");
    auto w = Window();
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    w->btnOKClick();
    EXPECT_EQ(TModalHub::ShownTexts().last(), QStringLiteral("Please select the bank"));
    EXPECT_TRUE(previews.isEmpty());

    const int none = Customer("Uus OÜ", 0);
    // Invoice 1 still has a customer with a bank, so one customer without a bank is enough to stop
    // the whole batch.
    Invoice("2", none, "10029");
    QList<int> cards;
    w->OpenCustomerCard = [&cards](int id) { cards << id; };
    // The bank is found by its id, not its place in the list; findData gives -1 for an unknown id,
    // which would leave nothing selected.
    w->lstBankAccount->setCurrentIndex(w->lstBankAccount->findData(bank));
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    w->btnOKClick();
    EXPECT_TRUE(
        TModalHub::ShownTexts().last().startsWith(QStringLiteral("Warning! There is no bank information")));
    EXPECT_EQ(cards, QList<int>{none});
    EXPECT_TRUE(previews.isEmpty());
}

TEST_P(EInvoiceReportWindowTest, ThePreviewShowsTheRowsAndWritesTheFile)
{
    Invoice("1", customer, "10016");
    auto w = Window();
    w->lstBankAccount->setCurrentIndex(w->lstBankAccount->findData(bank));
    w->btnOKClick();
    // An assertion that ends the test, since previews[0] is read next.
    ASSERT_EQ(previews.size(), 1);
    EXPECT_EQ(previews[0].Rows.size(), 1u);

    QTemporaryDir desktop;
    TfrmEInvoicesPreview preview;
    preview.FilesFolder = desktop.path();
    preview.SetBatch(previews[0], periods[0]);
    EXPECT_EQ(preview.grdInvoices->rowCount(), 1);
    EXPECT_EQ(preview.lblBank->text(), QStringLiteral("Bank: North Bank"));
    EXPECT_TRUE(preview.btnApprove->isEnabled());
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    preview.btnApproveClick();
    // "North Bank" and "Põld OÜ" become North_Bank and Pold_OU: spaces turn into underscores and
    // accented letters lose their marks.
    EXPECT_EQ(preview.WrittenFile, QStringLiteral("North_Bank_e-arved_Pold_OU.xml"));
    EXPECT_TRUE(QFileInfo::exists(QDir(desktop.path()).filePath(preview.WrittenFile)));
    EXPECT_EQ(TModalHub::ShownTexts().last(),
              QStringLiteral("The file North_Bank_e-arved_Pold_OU.xml was saved to desktop"));

    // No rows: nothing to create.
    TfrmEInvoicesPreview empty;
    empty.SetBatch(TEInvoiceBatch{}, periods[0]);
    EXPECT_FALSE(empty.btnApprove->isEnabled());
}

TEST_P(EInvoiceReportWindowTest, AnInvoiceWithoutReferenceStopsTheFile)
{
    const int missing = Invoice("1", customer, "");
    auto w = Window();
    w->lstBankAccount->setCurrentIndex(w->lstBankAccount->findData(bank));
    w->btnOKClick();
    ASSERT_EQ(previews.size(), 1);
    // The batch still reaches the preview and carries the id of the faulty invoice; the refusal
    // comes only on approval.
    EXPECT_EQ(previews[0].FirstWithoutReference, missing);
    QTemporaryDir desktop;
    TfrmEInvoicesPreview preview;
    preview.FilesFolder = desktop.path();
    preview.SetBatch(previews[0], periods[0]);
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    preview.btnApproveClick();
    EXPECT_TRUE(TModalHub::ShownTexts().last().startsWith(
        QStringLiteral("At least one invoice has no reference number.")));
    // The folder is looked at as well as WrittenFile, so a half-written file would show too.
    EXPECT_TRUE(QDir(desktop.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(preview.WrittenFile.isEmpty());
}

TEST_P(EInvoiceReportWindowTest, ThePeriodPickerFillsTheDatesAndFollowsThem)
{
    // Half a day is added to make it noon; the dates checked below are still whole days.
    SetClockForTests(EncodeDate(2014, 5, 10) + 0.5);
    // A guard that restores the clock even when an assertion leaves the test early. The deleter
    // ignores its pointer, but unique_ptr calls it only for a non-null one, hence this.
    const std::unique_ptr<void, void (*)(void*)> clock(this, [](void*) { ResetClockForTests(); });
    // Made after the clock is set, and not through Window(), which would overwrite the dates the
    // window opens with.
    TfrmEInvoiceReport w;
    // The picker offers this month and the last; the window opens on the first.
    ASSERT_EQ(w.cbQuickPeriod->count(), 2);
    EXPECT_EQ(w.cbQuickPeriod->itemText(0), QStringLiteral("Current month"));
    EXPECT_EQ(w.cbQuickPeriod->itemText(1), QStringLiteral("Last month"));
    EXPECT_EQ(w.cbQuickPeriod->currentIndex(), 0);
    EXPECT_EQ(w.datFrom->Date(), EncodeDate(2014, 5, 1));
    EXPECT_EQ(w.datTo->Date(), EncodeDate(2014, 5, 10)); // the month up to today

    w.cbQuickPeriod->setCurrentIndex(1);
    w.cbQuickPeriodChange();
    // Last month is a full calendar month, 1 to 30 April, while the current month ended on today's
    // date.
    EXPECT_EQ(w.datFrom->Date(), EncodeDate(2014, 4, 1));
    EXPECT_EQ(w.datTo->Date(), EncodeDate(2014, 4, 30));

    // Typed dates select the preset they match, or none.
    w.datTo->SetDate(EncodeDate(2014, 4, 29));
    // 1 to 29 April is a day short of the preset, so neither entry fits.
    EXPECT_EQ(w.cbQuickPeriod->currentIndex(), -1);
    // Between these two calls the range runs from 1 May back to 29 April; the picker is checked
    // once both ends are in.
    w.datFrom->SetDate(EncodeDate(2014, 5, 1));
    w.datTo->SetDate(EncodeDate(2014, 5, 10));
    EXPECT_EQ(w.cbQuickPeriod->currentIndex(), 0);

    // The chosen period is the one selected: an invoice of April only with "Last month".
    Invoice("1", customer, "10016");
    w.ShowPreview = [this](const TEInvoiceBatch& batch, const QString& period) {
        previews << batch;
        periods << period;
    };
    w.lstBankAccount->setCurrentIndex(w.lstBankAccount->findData(bank));
    // The range is 1 to 10 May here, which holds the invoice of 5 May.
    w.btnOKClick();
    w.cbQuickPeriod->setCurrentIndex(1);
    w.cbQuickPeriodChange();
    w.btnOKClick();
    ASSERT_EQ(previews.size(), 2);
    EXPECT_EQ(previews[0].Rows.size(), 1u);
    // A period without invoices still produces a batch, only with no rows.
    EXPECT_EQ(previews[1].Rows.size(), 0u);
    EXPECT_NE(periods[0], periods[1]);
}
