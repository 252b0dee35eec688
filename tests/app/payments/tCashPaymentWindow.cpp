// The cash payment window on both engines, driven through its handlers: the kinds (combo, captions,
// the payments each lists, a desk turned into an equalization account), a kind without desks, the
// shown payment (warning colour, transaction button, closed period, prepayment line), Previous and
// Next at the list's ends and after another workstation deleted a payment's lines, landing on a
// journal batch in its kind, and the linked-documents pop-up switching the kind.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "payments/fCashPayment.h"
#include "payments/fLinkedDocuments.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uPaths.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "tests/app/payments/tCashPaymentFixture.h"
#include "tests/support/tPdfText.h"
#include "tests/support/tReportPrinter.h"
#include "tests/app/tEngineSession.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <memory>

namespace {

// The window goes through kinds 0, 2, 1 and 0 again. The last two payments lie on the same
// equalization account, so only the partner type (2 or 3) can tell kind 1 from kind 2, while the
// account alone sets kind 0 apart.
TEST_P(CashPaymentWindowTest, KindsSetUpTheWindowAndWhatItLists)
{
    const int cash = AddPayment("2014-05-01", desk, customer, 1, 10);
    const int offset = AddPayment("2014-05-02", equalization, vendor, 2, -5);
    const int tax = AddPayment("2014-05-03", equalization, taxAccount, 3, -7);
    Make();
    // Before a kind is chosen the window already stands in kind 0 on the desk's payment, yet still
    // in its opening state, because no payment has been shown through the handlers.
    EXPECT_EQ(window->PaymentKind, 0);
    EXPECT_EQ(window->FormState, QStringLiteral("OPENINGFORM"));
    EXPECT_EQ(window->Caption(), QStringLiteral("Cash Payment"));
    EXPECT_EQ(window->minimumSize(), QSize(593, 480));
    EXPECT_EQ(Shown(), cash);

    // Going to kind 2 first shrinks the combo to one entry; the later switches then prove that its
    // entries are rebuilt and not added to what was there.
    window->SetPaymentKind(2);
    EXPECT_EQ(window->Caption(), QStringLiteral("Tax Equalization"));
    EXPECT_EQ(window->lblAA->text(), QStringLiteral("Equalization:"));
    EXPECT_EQ(ComboItems(), (std::vector<std::pair<int, QString>>{{1, QStringLiteral("Tax account")}}));
    EXPECT_FALSE(window->modeCustomerVendor->isEnabled());
    // isVisibleTo tells whether a control would show together with its window, so the check holds
    // without the window being on screen.
    EXPECT_FALSE(window->PrintBar->isVisibleTo(window.get()));
    EXPECT_FALSE(window->btnCopy->isVisibleTo(window.get()));
    EXPECT_EQ(window->lookClient->property("ListName").toString(), QStringLiteral("layGrid_TaxCollectors"));
    // The list and the window's own table are filled separately, so both are checked for the same
    // single payment: list.Ids for what is listed, tblPayments1 for what the window stands on.
    EXPECT_EQ(list.Kind, 2);
    EXPECT_EQ(list.Ids, std::vector<int>{tax});
    window->tblPayments1->Last();
    EXPECT_EQ(Shown(), tax);
    EXPECT_EQ(window->tblPayments1->RecordCount(), 1);

    window->SetPaymentKind(1);
    EXPECT_EQ(ComboItems(), (std::vector<std::pair<int, QString>>{{0, QStringLiteral("Customer")},
                                                                  {1, QStringLiteral("Vendor")}}));
    // The item's data is compared and not its index: in kind 2 the only entry sits at index 0 but
    // carries 1, so the two need not agree.
    EXPECT_EQ(window->modeCustomerVendor->currentData().toInt(), 1);
    EXPECT_EQ(list.Ids, std::vector<int>{offset});

    window->SetPaymentKind(0);
    EXPECT_EQ(window->Caption(), QStringLiteral("Cash Payment"));
    EXPECT_EQ(window->lblAA->text(), QStringLiteral("Cash Account:"));
    EXPECT_EQ(ComboItems(),
              (std::vector<std::pair<int, QString>>{{0, QStringLiteral("Customer")},
                                                    {1, QStringLiteral("Vendor or tax account")}}));
    // Back in kind 0 the choice falls to 0 again; the 1 selected in kind 1 must not survive,
    // although this combo also has an entry with that value.
    EXPECT_EQ(window->modeCustomerVendor->currentData().toInt(), 0);
    EXPECT_TRUE(window->PrintBar->isVisibleTo(window.get()));
    // The copy command's caption is the program's English source text, translated as the others.
    EXPECT_EQ(window->btnCopy->text(), QStringLiteral("Copy payment"));
    EXPECT_EQ(window->btnCopy->text(), window->T("Copy payment"));
    // The filter picks payments by the ids of the kind's cash accounts. The two equalization
    // payments drop out because their account is not in the IN list, which leaves one record.
    EXPECT_EQ(window->BuildPaymentFilter(),
              QStringLiteral("BANKID=0 and ISDELETED=0 and CASHID IN (%1)").arg(desk));
    EXPECT_EQ(window->tblPayments1->RecordCount(), 1);

    // The desk turned into an equalization account: its payments leave the cash payments.
    Db().Execute(QStringLiteral("UPDATE CASH SET CASHTYPE = 4 WHERE ID = ?"), {desk});
    // The kind is already 0, so this call proves that setting the same kind reads the accounts
    // anew. With no desk left the filter gets the id -1, which keeps the IN list valid SQL and
    // matches no payment.
    window->SetPaymentKind(0);
    EXPECT_EQ(window->BuildPaymentFilter(), QStringLiteral("BANKID=0 and ISDELETED=0 and CASHID IN (-1)"));
    EXPECT_TRUE(window->tblPayments1->IsEmpty());
    EXPECT_TRUE(list.Ids.empty());
}

TEST_P(CashPaymentWindowTest, AKindWithoutDesksShowsNothingToWorkOn)
{
    // This payment belongs to kind 0. It makes sure that the window is empty in kind 1 for want of
    // accounts and not because the company has no payments at all.
    AddPayment("2014-05-01", desk, customer, 1, 10);
    Db().Execute(QStringLiteral("DELETE FROM CASH WHERE CASHTYPE = 4"));
    Make();
    window->SetPaymentKind(1);
    window->Show();
    // Each button works on a current payment or moves from it, so none may stay enabled. The
    // object name in the failure text tells which one did, as all share one assertion.
    for (QToolButton* b : {window->btnEdit, window->btnDelete, window->btnOpen, window->btnNext,
                           window->btnPrev, window->btnPrint, window->btnPreview, window->btnBatch})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // With nothing shown the total is blank and not a formatted zero, which would look like a
    // payment of 0.00; the current id is 0.
    EXPECT_TRUE(window->edtTotal->text().isEmpty());
    EXPECT_EQ(window->CurrentPaymentId(), 0);
}

// A payment's partner does not stay beside the partner field once nothing is shown (another kind,
// another company).
TEST_P(CashPaymentWindowTest, ThePartnersNameGoesWhenNothingIsShown)
{
    const int payment = AddPayment("2014-05-01", desk, customer, 1, 10);
    Db().Execute(QStringLiteral("DELETE FROM CASH WHERE CASHTYPE = 4"));
    Make();
    window->Show();
    ShowPayment(payment);
    // The name has to be there first, otherwise the last check of the test would pass on a field
    // that was never filled.
    EXPECT_EQ(window->edtCustomerName->text(), QStringLiteral("Buyer"));
    // The kind changes while the window is closed, so the name has to be cleared for a window that
    // is opened again as well, not just for one that stays on screen.
    window->Close();
    window->SetPaymentKind(1);
    window->Show();
    EXPECT_EQ(window->CurrentPaymentId(), 0);
    EXPECT_TRUE(window->edtCustomerName->text().isEmpty());
}

// The warning depends on the sign together with the partner: -10 to a customer and +10 from a
// vendor warn, +10 from a customer does not. The payment of 2013 differs from the received one
// only in its date, so its locked buttons come from the period.
TEST_P(CashPaymentWindowTest, AShownPaymentsColourTransactionAndPeriod)
{
    const int paidOut = AddPayment("2014-05-01", desk, customer, 1, -10, true, "CP", 17);
    const int fromVendor = AddPayment("2014-05-02", desk, vendor, 2, 10);
    const int received = AddPayment("2014-05-03", desk, customer, 1, 10);
    const int closed = AddPayment("2013-05-03", desk, customer, 1, 10);
    Make();
    window->Show();
    // An empty Batch stands for a payment without a transaction, and the loop also expects the
    // transaction button to be disabled then.
    struct Case {
        int Id;
        bool Warning;
        QString Batch;
        bool Editable;
    };
    // The first row's button text is put together from the journal code and the number given to
    // AddPayment: "CP" and 17 become "CP - 17".
    const Case cases[] = {{paidOut, true, QStringLiteral("CP - 17"), true},
                          {fromVendor, true, QString(), true},
                          {received, false, QString(), true},
                          {closed, false, QString(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        ShowPayment(c.Id);
        EXPECT_EQ(window->FormState, QStringLiteral("SCROLLING"));
        EXPECT_EQ(window->lookClient->property("Warning").toBool(), c.Warning);
        // The property alone would not prove that the field is painted, so the colour is read too,
        // from the palette group that Qt uses for disabled controls. Comparing the result with
        // c.Warning also checks that the colour goes away: the third payment comes right after two
        // with a warning.
        EXPECT_EQ(window->lookClient->palette().color(QPalette::Disabled, QPalette::Base) ==
                      QColor(255, 128, 128),
                  c.Warning);
        EXPECT_EQ(window->btnBatch->text(), c.Batch);
        EXPECT_EQ(window->btnBatch->isEnabled(), !c.Batch.isEmpty());
        EXPECT_EQ(window->btnEdit->isEnabled(), c.Editable);
        EXPECT_EQ(window->btnDelete->isEnabled(), c.Editable);
        // Showing a payment writes into the same fields that the user edits. That must not count
        // as a change, or Save would be enabled on a payment nobody touched.
        EXPECT_FALSE(window->Modified);
        EXPECT_FALSE(window->btnSave->isEnabled());
        // A shown payment's total is its amount, with nothing left over.
        EXPECT_EQ(window->edtTotal->text(), window->edtSum->text());
        EXPECT_EQ(window->edtErinevus->text(), FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), 0));
    }
    // An equalization's button shows the transaction text it keeps.
    const int offset = AddPayment("2014-05-04", equalization, vendor, 2, -3, true, "EQ", 4, "EQ - 4 kept");
    // The payment was added after the window was made, so the switch of kind must also read it in.
    window->SetPaymentKind(1);
    ShowPayment(offset);
    // The word "kept" cannot come from joining "EQ" and 4, so this text proves that the button
    // takes the stored one for an equalization.
    EXPECT_EQ(window->btnBatch->text(), QStringLiteral("EQ - 4 kept"));
}

TEST_P(CashPaymentWindowTest, PrepaymentLineOfAShownPayment)
{
    const int payment = AddPayment("2014-05-01", desk, customer, 1, 30, false);
    // The 12.5 already paid differs from the line's 30 on purpose: below, edtOldPaid must come
    // from this item and PrepaymentAmount from the line, and equal numbers would hide a mix-up.
    const int item = Insert(QStringLiteral("INSERT INTO PAID (PAID, TOTALSUM) VALUES (12.5, 0)"));
    Db().Execute(
        QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, INVOICEID, ACCOUNTID, DESCRIPTION, SUMMA, "
                       "SUMMACURRENCY, PAIDID) VALUES (?, 0, 0, '###Advance', 30, 30, ?)"),
        {payment, item});
    const int plain = AddPayment("2014-05-02", desk, customer, 1, 5);
    Make();
    window->Show();
    // The line has no invoice and no account, and its description starts with "###". The window
    // shows it in the prepayment fields with the marks taken off, so "###Advance" reads "Advance",
    // and keeps the id of the PAID item it refers to.
    ShowPayment(payment);
    EXPECT_EQ(window->edtEttemaks->text(), QStringLiteral("Advance"));
    EXPECT_EQ(window->edtEttemaksSum->text(), FormatFloat(QStringLiteral("### ##0.00;-### ##0.00"), 30));
    EXPECT_EQ(window->edtEttemaksPaidId, QString::number(item));
    EXPECT_EQ(window->edtOldPaid.toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(window->PrepaymentAmount, 30);
    // A payment without such a line must reset all that the one before it left. The item id goes
    // back to the text "0", not to an empty string, and the amounts go to zero.
    ShowPayment(plain);
    EXPECT_TRUE(window->edtEttemaks->text().isEmpty());
    EXPECT_EQ(window->edtEttemaksSum->text(), FormatFloat(QStringLiteral("### ##0.00;-### ##0.00"), 0));
    EXPECT_EQ(window->edtEttemaksPaidId, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(window->PrepaymentAmount, 0);
}

TEST_P(CashPaymentWindowTest, PreviousAndNextStopAtTheListsEnds)
{
    const int first = AddPayment("2014-05-01", desk, customer, 1, 10);
    const int second = AddPayment("2014-05-02", desk, customer, 1, 20);
    const int third = AddPayment("2014-05-03", desk, customer, 1, 30);
    Make();
    window->Show();
    ShowPayment(third);
    window->SetPrevNext();
    // The buttons follow the row's place in the list: the third payment is the last, so there is a
    // row before it and none after it.
    EXPECT_TRUE(window->btnPrev->isEnabled());
    EXPECT_FALSE(window->btnNext->isEnabled());
    // Next on the last row shows the same payment again.
    window->btnNextClick();
    EXPECT_EQ(Shown(), third);
    EXPECT_EQ(window->FormState, QStringLiteral("SCROLLING"));
    window->btnPrevClick();
    EXPECT_EQ(Shown(), second);
    // LastDate follows the payment that the step landed on, here the second one.
    EXPECT_EQ(window->LastDate, EncodeDate(2014, 5, 2));
    EXPECT_TRUE(window->btnPrev->isEnabled());
    EXPECT_TRUE(window->btnNext->isEnabled());
    window->btnPrevClick();
    EXPECT_EQ(Shown(), first);
    // The disabled button does not guard the next call, since the test calls the handler itself;
    // the handler has to stop at the first row on its own.
    EXPECT_FALSE(window->btnPrev->isEnabled());
    // Previous on the first row moves nowhere.
    window->btnPrevClick();
    EXPECT_EQ(Shown(), first);
    // Focus counts rows from 0, so the list still stands on the first payment as the window does.
    EXPECT_EQ(list.Focus, 0);
    window->btnNextClick();
    EXPECT_EQ(Shown(), second);
    // Reaching an end of the list is no error and must not be taken for a list that has changed,
    // which would bring up a message.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(CashPaymentWindowTest, APaymentWhoseLinesAnotherWorkstationDeletedIsReadAgain)
{
    const int first = AddPayment("2014-05-01", desk, customer, 1, 10);
    const int second = AddPayment("2014-05-02", desk, customer, 1, 20);
    const int third = AddPayment("2014-05-03", desk, customer, 1, 30);
    Make();
    window->Show();
    ShowPayment(first);
    // Another workstation takes the second payment's lines away; the payment row stays.
    TDatabase other;
    // The change is made over a second connection, so the window's own data still holds the old
    // state when Next is clicked.
    session.Connect(other);
    other.Execute(QStringLiteral("DELETE FROM PAYMENTDETAILS WHERE PAYMENTID = ?"), {second});
    // The count is taken right before the step, so that the difference of one below is the reread
    // caused by this click alone.
    const int refreshes = list.Refreshes;
    window->btnNextClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(CashPaymentsChangedText)});
    EXPECT_EQ(list.Refreshes, refreshes + 1);
    // The payment row still exists, so the window stays on it after the reread, with its detail
    // and transaction tables empty.
    EXPECT_EQ(Shown(), second);
    EXPECT_EQ(window->FormState, QStringLiteral("SCROLLING"));
    EXPECT_TRUE(window->tblDetails1->IsEmpty());
    EXPECT_TRUE(window->tblWih1->IsEmpty());

    // Then it deletes the payment itself: the list is read again and the window stands on a
    // payment it lists.
    messages.clear();
    ShowPayment(first);
    // Deleting only sets a flag. The row stays in the table, and the ISDELETED=0 part of the
    // window's filter is what removes it from the list.
    other.Execute(QStringLiteral("UPDATE PAYMENTS SET ISDELETED = 1 WHERE ID = ?"), {second});
    window->btnNextClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(CashPaymentsChangedText)});
    EXPECT_EQ(list.Ids, (std::vector<int>{first, third}));
    // Which of the two remaining payments gets shown is left open. What counts is that it is not
    // the deleted one and that the window and the list agree.
    EXPECT_NE(Shown(), second);
    EXPECT_EQ(Shown(), list.FocusedPaymentId());
    // The next step walks the list as it is now.
    messages.clear();
    // The second payment is no longer listed, so the step from the first leads straight to the
    // third, and with nothing changed since the reread no message comes.
    ShowPayment(first);
    window->btnNextClick();
    EXPECT_EQ(Shown(), third);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(CashPaymentWindowTest, ABatchLandsOnItsPaymentInItsKind)
{
    const int cash = AddPayment("2014-05-01", desk, customer, 1, 10, true, "CP", 1);
    const int tax = AddPayment("2014-05-02", equalization, taxAccount, 3, -10, true, "TE", 2, "TE - 2");
    // Locate takes a journal batch id, while AddPayment returns the payment's id, so the batch ids
    // are read back from the payments.
    const int cashBatch =
        Db().ExecuteScalar(QStringLiteral("SELECT BATCHID FROM PAYMENTS WHERE ID = ?"), {cash}).toInt();
    const int taxBatch =
        Db().ExecuteScalar(QStringLiteral("SELECT BATCHID FROM PAYMENTS WHERE ID = ?"), {tax}).toInt();
    Make();
    TDocumentEditor* editor = TfrmCashPayment::DocumentEditor();
    // The window stands in kind 0, whose filter leaves the tax payment out, so Locate has to
    // switch the kind before it can land on it. The next Locate makes the same switch in the other
    // direction.
    ASSERT_TRUE(editor->Locate(taxBatch));
    EXPECT_EQ(editor->PaymentKind(), 2);
    EXPECT_EQ(Shown(), tax);
    EXPECT_EQ(list.FocusedPaymentId(), tax);
    EXPECT_EQ(window->btnBatch->text(), QStringLiteral("TE - 2"));
    ASSERT_TRUE(editor->Locate(cashBatch));
    EXPECT_EQ(editor->PaymentKind(), 0);
    EXPECT_EQ(Shown(), cash);
    // No payment carries this batch id: Locate reports failure and must not leave the editor busy.
    EXPECT_FALSE(editor->Locate(999999));
    EXPECT_FALSE(editor->Busy());
}

TEST_P(CashPaymentWindowTest, TheLinkedDocumentsCashRowOfATaxAccountSwitchesToTaxEqualizations)
{
    const int cash = AddPayment("2014-05-01", desk, customer, 1, 10, true, "CP", 1);
    const int tax = AddPayment("2014-05-02", equalization, taxAccount, 3, -10, true, "TE", 2, "TE - 2");
    Make();
    ShowPayment(cash);
    // The editors are registered globally by letter. The one in place is kept and put back at the
    // end, so that later tests do not reach this test's window.
    TDocumentEditor* kept = DocumentEditor('C');
    RegisterDocumentEditor('C', TfrmCashPayment::DocumentEditor());
    // The pop-up has no owner to free it, so the test deletes it.
    auto* popUp = new TfrmTest(nullptr);
    TLinkedDocument row;
    row.Type = QStringLiteral("CASH");
    row.Id = tax;
    // Cash type 4 with partner type 3 makes the row a tax equalization, kind 2, while the window
    // is showing a cash payment of kind 0.
    row.CashType = 4;
    row.PartnerType = 3;
    TLinkedDocumentsRequest request;
    request.Caption = QStringLiteral("Payments");
    request.CallerKind = QStringLiteral("Bills");
    request.Rows = {row};
    // With this flag Fill itself opens the row, so no click on the pop-up follows.
    request.OpenAtOnce = true;
    popUp->Fill(request);
    EXPECT_EQ(window->PaymentKind, 2);
    EXPECT_EQ(Shown(), tax);
    EXPECT_EQ(window->Caption(), QStringLiteral("Tax Equalization"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    delete popUp;
    RegisterDocumentEditor('C', kept);
}

TEST_P(CashPaymentWindowTest, ClosingTakesAlongOnlyAPopUpTheCashWindowFilled)
{
    AddPayment("2014-05-01", desk, customer, 1, 10);
    AddPayment("2014-05-02", desk, customer, 1, 20);
    Make();
    auto* popUp = new TfrmTest(nullptr);
    // The same pop-up is filled twice and only CallerKind differs, so that alone decides whether
    // it closes with the window.
    for (const char* origin : {"Bills", "Cash"}) {
        SCOPED_TRACE(origin);
        window->Show();
        TLinkedDocumentsRequest request;
        request.Caption = QStringLiteral("Payments");
        request.CallerKind = QLatin1String(origin);
        TLinkedDocument row;
        row.Type = QStringLiteral("BANK");
        row.Id = 1;
        request.Rows = {row, row};
        popUp->Fill(request);
        ASSERT_TRUE(popUp->isVisible());
        EXPECT_TRUE(window->Close());
        EXPECT_FALSE(window->isVisible());
        // The pop-up is expected to stay for "Bills" and to go for "Cash".
        EXPECT_EQ(popUp->isVisible(), QLatin1String(origin) != QLatin1String("Cash"));
        // After the "Bills" round the pop-up is still open; closing it lets the second round start
        // from a hidden one.
        popUp->Close();
    }
    delete popUp;
}

// The Print menu's PDF of the shown payment; an edited payment whose save is refused prints nothing.
TEST_P(CashPaymentWindowTest, PrintSendsTheShownPaymentsOrderAndAnEditWhoseSaveIsRefusedNothing)
{
    SetProgramFolderForTests(TTempCompany::ProgramFolder()); // where the layouts are
    const int payment = AddPayment("2014-05-01", desk, customer, 1, 10);
    Make();
    window->Show();
    ShowPayment(payment);
    QTemporaryDir folder;
    (new TCashOrderPrinting(*window))->Folder = folder.path();
    TDesktopOpenRecorder opened;
    window->btnDoPrintClick(TCashOrderOutput::Pdf);
    const QStringList written = QDir(folder.path()).entryList(QDir::Files);
    // The file name is made of the partner, the desk and the document number. The assertion stops
    // the test when there is no file, because first() on an empty list below is not allowed.
    ASSERT_EQ(written, QStringList{QStringLiteral("Buyer, Till K-1.pdf")});
    EXPECT_EQ(opened.Targets(), QStringList{folder.filePath(written.first())});
    EXPECT_TRUE(
        PdfFileText(folder.filePath(written.first())).contains(QStringLiteral("Cash Receipt Order No. K-1")));

    // The first file is removed so that any file found after the second print must come from that
    // print.
    QFile::remove(folder.filePath(written.first()));
    window->btnEdit->click();
    ASSERT_TRUE(window->Editing());
    messages.clear();
    // Printing during an edit saves first. The desk has no account, so the save is refused: the
    // payment stays in edit, the one message says why, and no file is written.
    window->btnDoPrintClick(TCashOrderOutput::Pdf);
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("Cash desk Till has no account. Can not save")});
    window->btnCancel->click();
    // The program folder is set for the whole process, so it is cleared for the tests that follow.
    SetProgramFolderForTests({});
}

// Each test above runs once per engine, and the engine's name becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, CashPaymentWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
