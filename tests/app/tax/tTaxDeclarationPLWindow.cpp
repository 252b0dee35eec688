// The Polish VAT-7 window on both engines, through its handlers: New proposes the month after the
// latest declaration and carries its position 55 to 37, Save writes the declaration with its closing
// batch, a save or delete failing at any write keeps the books and the edit, an edit another
// workstation holds is refused, a period no definition covers is refused, only the latest
// declaration is deleted, closing drops an unsaved edit without a question; Enter moves between the
// enterable positions; the list paints red the declarations whose batch needs a look.

#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/report/fReportPreview.h"
#include "platform/report/uReport.h"
#include "platform/report/uReportEngine.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "app/fMainCommands.h"
#include "tax/fTaxDeclaration.h"
#include "tax/fTaxDeclarationAdaptor.h"
#include "tax/fTaxDeclarationOpenPL.h"
#include "tax/fTaxDeclarationPL.h"
#include "ledger/uTaxObligations.h"
#include "tax/uDeclarationClosing.h"
#include "tax/uDeclarationSave.h"
#include "tax/uDeclarationPL.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tRows.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace {

// Drives the declaration window through its button handlers and public fields, then checks what
// the window shows, the messages it gave and the rows in the database. The tests share one small
// company: a March sale of 500 with 115 of VAT, and a stored February declaration. The window is
// built on the first call to Window(), so rows added before that call are in its list from the
// start. Answers to modal questions are queued before the click that asks them, and a failing
// write is armed just before a click and disarmed just after. Books() is the measure of "nothing
// changed"; edit locks lie outside it and are counted by Held().
class TaxDeclarationPLWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        // The clock is fixed in the middle of April 2014, so nothing the tests check can depend on
        // the day they run.
        SetClockForTests(EncodeDate(2014, 4, 15) + EncodeTime(10, 0, 0, 0));
        SetProgramFolderForTests(TTempCompany::ProgramFolder());
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("PL");
        localization->FormsFolder =
            QDir(TTempCompany::ProgramFolder()).filePath(QStringLiteral("Forms_PL")) + QLatin1Char('/');
        const int vat = Account("W2210"), input = Account("W2230"), debt = Account("W2240"),
                  prepaid = Account("W1500"), revenue = Account("W7000");
        Db().Execute(QStringLiteral("insert into TAXES (CODE, NAME, TAX, SALESACCOUNTID, PURCHASEACCOUNTID, "
                                    "TAXTYPEID) values ('P23', 'P23', 23, ?, ?, 1)"),
                     {vat, input});
        const int tax = int(Db().LastInsertId());
        // The tax office's customer number is read from the translated text VAT_ACCOUNT_CODE,
        // trimmed, instead of being written out here, so the contact keeps matching that text if
        // the translation changes.
        Db().Execute(
            QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, VACCOUNTID, VPPACCOUNTID, "
                           "ISTAXCOLLECTOR, Paymentterm_days) values (?, 'Urząd Skarbowy', ?, ?, 1, 25)"),
            {session.Data()
                 ->TranslateText(QStringLiteral("VAT_ACCOUNT_CODE"), QStringLiteral("#SYSTEM#"))
                 .trimmed(),
             debt, prepaid});
        collector = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("insert into BATCHCODES (CODE, NAME) values ('DE', 'Deklaracje')"));
        // The setting holds the ID of the batch code, not its text. The saved declaration's batch
        // button later shows this code as "DE - 1".
        SetUserSetting(Db(), QStringLiteral("taxdeclaration-batchcodeid"),
                       QString::number(Db().LastInsertId()));
        SetUserSetting(Db(), QStringLiteral("default-accounts-9"), QString::number(Account("W7600")));
        SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(Account("W7610")));
        // March: a sale of 500 at 23 %, declared in March.
        Db().Execute(
            QStringLiteral("insert into BATCHES (NR, DATE, MODULEID, ISDELETED) values (1, '2014-03-10', "
                           "'M', 0)"));
        // The batch ID is kept in a variable because both entries need it, and inserting the first
        // entry already moves LastInsertId().
        const qint64 sale = Db().LastInsertId();
        Db().Execute(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT, TAXID, MODULEID, "
                           "ARTICLETYPEID, DeclarationDate) values (?, 1, ?, 0, 500, ?, 'M', 1, "
                           "'2014-03-10')"),
            {sale, revenue, tax});
        // The sale takes two entries: the turnover of 500 carries the rate in TAXID, the tax
        // carries it in VATID. 500 at 23 % gives the 115 credited here.
        Db().Execute(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DEBIT, CREDIT, VATID, MODULEID, "
                           "DeclarationDate) values (?, 2, ?, 0, 115, ?, 'M', '2014-03-10')"),
            {sale, vat, tax});
        // February is stored last and carries 100 in position 55. It is the latest declaration at
        // the start of a test, so New proposes March unless the test stores a later period.
        february = Stored("2014-02-01", "2014-02-28", 100);
    }
    void TearDown() override
    {
        // Disarmed first, because a test that stopped early on a failed assertion could leave a
        // write failure armed for the clean-up below.
        TDatabase::FailNthWriteForTests(0);
        // Preview windows are top-level widgets that the fixture holds no pointer to, so they are
        // found by type. The loop runs over a list returned by value, so deleting a widget does
        // not disturb it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TppPreview*>(w))
                delete w;
        // The window goes before the localization and before the base class ends the session, so
        // it is never alive without the things it was built on.
        window.reset();
        localization.reset();
        SetProgramFolderForTests({});
        ResetClockForTests();
        EngineWindowTest::TearDown();
    }
    int Account(const char* code)
    {
        // Each call inserts a new row without looking for an existing one, so a test should ask
        // for a code once and keep the ID.
        Db().Execute(
            QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values (?, ?, "
                           "1, 0, 0)"),
            {QLatin1String(code), QLatin1String(code)});
        return int(Db().LastInsertId());
    }
    // A stored declaration of definition 1 with its 60 positions, 55 carrying `carried`.
    int Stored(const char* begin, const char* end, double carried, const char* red = "-")
    {
        // BatchID 0 and an empty batchinfo mean that the stored declaration has no closing batch,
        // which the voucher test relies on.
        Db().Execute(
            QStringLiteral("insert into TAXDECLARATION (STARTDATE, ENDDATE, DECLARATIONID, redbatch, "
                           "TaxID, TOTALSUM, BatchID, batchinfo) values (?, ?, 1, ?, ?, 0, 0, '')"),
            {QLatin1String(begin), QLatin1String(end), QLatin1String(red), collector});
        // Read before the loop, as the inserts of the positions move LastInsertId().
        const int id = int(Db().LastInsertId());
        for (int n = 1; n <= PolishLineCount; ++n)
            Db().Execute(QStringLiteral("insert into TAXDECLARATION_DETAILS (PARENTID, LINENO, TOTALSUMNUM) "
                                        "values (?, ?, ?)"),
                         {id, QString::number(n), n == 55 ? carried : 0.0});
        return id;
    }
    TfrmTaxDeclarationPL& Window()
    {
        // Built on first use and then reused. A test that needs other declarations in the list
        // must store them before its first call, or reload the list afterwards.
        if (!window)
            window = std::make_unique<TfrmTaxDeclarationPL>(nullptr);
        return *window;
    }
    double Field(const char* name)
    {
        // Reads the current row of the list's table, so the answer follows whichever declaration
        // the window is on.
        return Window().tblDeclarations->FieldByName(QLatin1String(name))->AsFloat();
    }
    QStringList Books()
    {
        // A text copy of the five tables that a save or delete may touch. Comparing two copies
        // shows a half-written change in any of them; INUSE is left out, so taking a lock does not
        // count as a change.
        QStringList all;
        for (const char* table : {"TAXDECLARATION", "TAXDECLARATION_DETAILS", "BATCHES", "ENTRIES", "PAID2"})
            all << TableAsText(Db(), QLatin1String(table));
        return all;
    }
    int Held()
    {
        // Counts the declaration locks of all users, not just this workstation's, so a row left by
        // another holder would show as well.
        return Db().ExecuteScalar(QStringLiteral("select count(*) from INUSE where TUNNUS = 'TAX'")).toInt();
    }
    int Count(const char* table)
    {
        // The argument is pasted into the statement as it stands, which lets callers add a
        // condition, as in "BATCHES where MODULEID = 'D'". Pass literals only.
        return Db()
            .ExecuteScalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
            .toInt();
    }

    // Declared before the window, so that even without TearDown() the members would be destroyed
    // in the right order: window first, localization after it.
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmTaxDeclarationPL> window;
    int collector = 0, february = 0;
};

// Each TEST_P below runs twice, once on the file engine and once on the server engine, and must
// give the same result on both.
INSTANTIATE_TEST_SUITE_P(Engines, TaxDeclarationPLWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(TaxDeclarationPLWindowTest, NewSaveEditAndDeleteThroughTheHandlers)
{
    TfrmTaxDeclarationPL& w = Window();
    // With February as the only declaration there is nowhere to move, so both arrows are off.
    ASSERT_EQ(w.CurrentDeclarationId(), february);
    EXPECT_FALSE(w.btnPrev->isEnabled());
    EXPECT_FALSE(w.btnNext->isEnabled());

    // New: March, 55 of February carried to 37, the journal's sale computed, the formulas run.
    messages.clear();
    w.btnNewClick();
    ASSERT_TRUE(w.Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w.CurrentDeclarationId(), 0);
    EXPECT_EQ(w.dateBegin->Date(), EncodeDate(2014, 3, 1));
    EXPECT_EQ(w.dateEnd->Date(), EncodeDate(2014, 3, 31));
    EXPECT_EQ(Field("LineNo37"), 100.0);
    EXPECT_EQ(Field("LineNo19"), 500.0);
    EXPECT_EQ(Field("LineNo20"), 115.0);
    // 115 of tax on the sale less the 100 carried from February leaves 15.
    EXPECT_EQ(Field("LineNo48"), 15.0);
    for (QToolButton* b : {w.btnNew, w.btnEdit, w.btnDelete, w.btnOpen, w.btnPrev, w.btnNext})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Only the positions the definition lets the user type are open.
    EXPECT_TRUE(w.Editors[43]->isEnabled());  // 44
    EXPECT_FALSE(w.Editors[47]->isEnabled()); // 48, a formula

    // Save with each write failing in turn: nothing is kept, the new declaration stays in edit.
    const QStringList before = Books();
    // Round n makes the n-th write of the save fail. The rounds go on until a save leaves edit
    // mode, so the failure has by then been tried at each earlier write without the test knowing
    // how many there are. The limit of 200 stops a save that would never succeed.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 200);
        messages.clear();
        TDatabase::FailNthWriteForTests(n);
        w.btnSaveClick();
        // Disarmed straight after the click, so that a failure the save did not reach cannot hit a
        // later write.
        TDatabase::FailNthWriteForTests(0);
        if (!w.Editing())
            break;
        EXPECT_EQ(Books(), before);
        EXPECT_FALSE(messages.isEmpty());
        EXPECT_EQ(w.CurrentDeclarationId(), 0);
    }
    const int march = w.CurrentDeclarationId();
    ASSERT_GT(march, february);
    // The positions' numbers are stored as text, where "9" sorts after "60". The cast makes min
    // and max compare numbers, so 60|1|60 shows the full run; a failed round that left rows behind
    // would raise the count.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select count(*), min(cast(LINENO as integer)), max(cast(LINENO as "
                                        "integer)) from TAXDECLARATION_DETAILS where PARENTID = ?"),
                         {march}),
              QStringList{QStringLiteral("60|1|60")});
    EXPECT_EQ(Field("TOTALSUM"), 115.0);
    // The closing batch is number 1 although the sale's batch already has NR 1, so its numbering
    // does not continue the sale's.
    EXPECT_EQ(w.btnBatch->text(), QStringLiteral("DE - 1"));
    EXPECT_EQ(w.tblDeclarations->RecordCount(), 2);
    EXPECT_FALSE(w.btnPrev->isEnabled()); // March is the list's first row
    EXPECT_TRUE(w.btnNext->isEnabled());

    // Edit under the lock; a failing save keeps the edit, its lock and the books.
    w.btnEditClick();
    ASSERT_TRUE(w.Editing());
    EXPECT_EQ(Held(), 1);
    // Taken while the lock is held, which is possible because the copy does not include the lock
    // table.
    const QStringList saved = Books();
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 200);
        TDatabase::FailNthWriteForTests(n);
        w.btnSaveClick();
        TDatabase::FailNthWriteForTests(0);
        if (!w.Editing())
            break;
        EXPECT_EQ(Held(), 1);
        EXPECT_EQ(Books(), saved);
    }
    // Removes any lock row left when the last round's failure fell on the release of the lock.
    // Without this the other user could not take the lock below.
    Db().Execute(QStringLiteral("delete from INUSE"));

    // Another workstation edits March: this one is refused.
    TDatabase other;
    // A second connection to the same company plays the other workstation; the lock is visible to
    // this window only through the database.
    session.Connect(other);
    TEditLocks locks(&other);
    ASSERT_TRUE(locks.Take(QLatin1String(LockKind::Declaration), march, QStringLiteral("bert")));
    messages.clear();
    w.btnEditClick();
    EXPECT_FALSE(w.Editing());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("bert")));
    locks.Release(QLatin1String(LockKind::Declaration), march, QStringLiteral("bert"));

    // February is not the latest; March goes after the question, each failing write keeping it.
    w.btnNextClick();
    ASSERT_EQ(w.CurrentDeclarationId(), february);
    messages.clear();
    w.btnDeleteClick();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(Count("TAXDECLARATION"), 2);
    w.btnPrevClick();
    ASSERT_EQ(w.CurrentDeclarationId(), march);
    // The answer has to be queued before the click, because the handler does not return until its
    // question is answered.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // Cancel
    w.btnDeleteClick();
    EXPECT_EQ(Count("TAXDECLARATION"), 2);
    const QStringList kept = Books();
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 200);
        // Queued anew in each round, since each click asks again and uses up one answer.
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        TDatabase::FailNthWriteForTests(n);
        w.btnDeleteClick();
        TDatabase::FailNthWriteForTests(0);
        // Deleting happens outside edit mode, so the number of declarations, not Editing(), tells
        // when a round has got through.
        if (Count("TAXDECLARATION") == 1)
            break;
        EXPECT_EQ(Books(), kept);
        EXPECT_EQ(w.CurrentDeclarationId(), march);
    }
    // Module 'D' marks the closing batch. The sale's batch has module 'M' and is not part of this
    // count.
    EXPECT_EQ(Count("BATCHES where MODULEID = 'D'"), 0);
    EXPECT_EQ(w.tblDeclarations->RecordCount(), 1);
    EXPECT_EQ(w.CurrentDeclarationId(), february);
    EXPECT_FALSE(w.btnPrev->isEnabled());
    EXPECT_FALSE(w.btnNext->isEnabled());
}

TEST_P(TaxDeclarationPLWindowTest, PrintoutsOfTheShownDeclaration)
{
    TfrmTaxDeclarationPL& w = Window();
    std::vector<std::pair<QString, QString>> outputs; // destination, the pages' texts
    // Takes the place of the real output: the report is rendered in memory and the text of its
    // pages is kept with the destination, so the test can search what would have been printed.
    w.OutputReport = [&outputs](TppReport& report, const QString& destination) {
        QString text;
        for (const TppPage& page : RenderReport(report))
            text += page.Texts().join(QLatin1Char('\n')) + QLatin1Char('\n');
        outputs.emplace_back(destination, text);
    };
    // February has no closing batch: no voucher.
    messages.clear();
    w.btnBatchClick(TJournalPrintAction::Preview);
    EXPECT_EQ(messages, QStringList{QLatin1String(DeclarationClosingText::NoTransaction)});

    // A new declaration prints as it stands, without a save.
    w.btnNewClick();
    ASSERT_TRUE(w.Editing());
    w.btnPrintClick(true);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].first, QStringLiteral("PDF"));
    EXPECT_TRUE(outputs[0].second.contains(QStringLiteral("VAT-7")));
    EXPECT_TRUE(outputs[0].second.contains(QStringLiteral("500")));
    EXPECT_TRUE(outputs[0].second.contains(QStringLiteral("115")));
    EXPECT_TRUE(w.Editing());
    // Still only February in the database: the figures 500 and 115 on the printout came from the
    // unsaved edit.
    EXPECT_EQ(Count("TAXDECLARATION"), 1);

    // The monitoring report saves first, then lists the sale under its positions.
    w.lblMonitoringReportClick();
    EXPECT_FALSE(w.Editing());
    EXPECT_EQ(Count("TAXDECLARATION"), 2);
    ASSERT_EQ(outputs.size(), 2u) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(outputs[1].first, QString());
    const QString monitoring = outputs[1].second;
    EXPECT_TRUE(monitoring.contains(QStringLiteral("Monitoring Report")));
    EXPECT_TRUE(monitoring.contains(QStringLiteral("Poz. 19/20 Poz. 19/20"))) << monitoring.toStdString();
    EXPECT_TRUE(monitoring.contains(QStringLiteral("Poz. 19/20 Total:")));
    EXPECT_TRUE(monitoring.contains(QStringLiteral("500")));
    EXPECT_TRUE(monitoring.contains(QStringLiteral("115")));

    // The saved declaration's voucher previews.
    messages.clear();
    w.btnBatchClick(TJournalPrintAction::Preview);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // The voucher opens a preview window of its own, so it is looked for among the top-level
    // widgets. TearDown() deletes it.
    bool previewed = false;
    for (QWidget* top : QApplication::topLevelWidgets())
        previewed = previewed || qobject_cast<TppPreview*>(top);
    EXPECT_TRUE(previewed);
}

TEST_P(TaxDeclarationPLWindowTest, TheDeclarationEditorOfAPolishCompanyIsTheVat7Window)
{
    TDocumentEditor* editor = TfrmTaxDeclarationAdaptor::DocumentEditor();
    // Refresh() is what creates the window and sets the global pointer, so it must come before the
    // pointer is read. Which window it creates follows from the country set in SetUp().
    editor->Refresh();
    ASSERT_NE(frmTaxDeclarationPL, nullptr);
    window.reset(frmTaxDeclarationPL); // the test owns it
    EXPECT_EQ(frmTaxDeclaration, nullptr);
    EXPECT_FALSE(editor->Busy());
    window->btnNewClick();
    EXPECT_TRUE(editor->Busy());
    EXPECT_FALSE(TfrmTaxDeclarationAdaptor(QStringLiteral("PL")).NewEnabled());
    window->btnCancelClick();
    EXPECT_FALSE(editor->Busy());
    EXPECT_EQ(window->tblDeclarations->RecordCount(), 1);
}

TEST_P(TaxDeclarationPLWindowTest, PaidLinkListsThePaymentsAndAPaidAmountAboveTheDeclaredStopsTheSave)
{
    TfrmTaxDeclarationPL& w = Window();
    w.btnNewClick();
    w.btnSaveClick();
    ASSERT_FALSE(w.Editing()) << messages.join(QLatin1Char('|')).toStdString();
    const int march = w.CurrentDeclarationId();
    // Saving also wrote the amount owed to the tax office as a PAID2 row with module 'D' and the
    // declaration as parent. Payments are tied to this row, not to the declaration.
    const int obligation =
        Db().ExecuteScalar(QStringLiteral("select ID from PAID2 where PARENTID = ? and MODULE = 'D'"),
                           {march})
            .toInt();
    ASSERT_GT(obligation, 0);
    std::vector<TLinkedDocumentsRequest> shown;
    // The function is global and outlives the test, so the original is kept here and put back at
    // the end.
    const auto keep = ShowLinkedDocuments;
    ShowLinkedDocuments = [&shown](const TLinkedDocumentsRequest& r) { shown.push_back(r); };
    messages.clear();
    w.paintboxClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(DeclarationPLText::NoPayments)});
    EXPECT_TRUE(shown.empty());

    // 200 paid against 115 declared.
    Db().Execute(QStringLiteral("insert into PAYMENTS (DATE, BANKID, SUMMA) values ('2014-04-10', 1, 200)"));
    // LastInsertId() is read while the arguments are built, before this insert runs, so it is
    // still the ID of the payment above.
    Db().Execute(
        QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, PAIDID, MODULEID, SUMMA) values (?, ?, "
                       "'T', 200)"),
        {Db().LastInsertId(), obligation});
    // The payment was inserted by plain SQL, so the paid sum on the obligation has to be raised by
    // hand as well.
    Db().Execute(QStringLiteral("update PAID2 set PAID = 200 where ID = ?"), {obligation});
    w.LoadDeclarations();
    w.SetViewMode();
    ASSERT_EQ(w.CurrentDeclarationId(), march);
    EXPECT_EQ(Field("ALREADYPAID"), 200.0);
    w.paintboxClick();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Rows.size(), 1u);
    // With a single payment there is nothing to choose from, and the request asks for it to be
    // opened at once.
    EXPECT_TRUE(shown[0].OpenAtOnce);

    w.btnEditClick();
    ASSERT_TRUE(w.Editing());
    const QStringList before = Books();
    messages.clear();
    w.btnSaveClick();
    EXPECT_TRUE(w.Editing());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QLatin1String(DeclarationSaveText::BelowPaid)))
        << messages[0].toStdString();
    // 200 paid less 115 declared is the 85 that the message names.
    EXPECT_TRUE(messages[0].contains(QStringLiteral("85"))) << messages[0].toStdString();
    // The refused save shows the payments again: one request came from the click above, the second
    // from the save.
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(Books(), before);
    // The voucher saves first: refused, nothing is printed and the edit stays.
    w.btnBatchClick(TJournalPrintAction::Preview);
    EXPECT_TRUE(w.Editing());
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TppPreview*>(top), nullptr);
    ShowLinkedDocuments = keep;
    w.btnCancelClick();
    EXPECT_FALSE(w.Editing());
    EXPECT_EQ(Held(), 0);
}

TEST_P(TaxDeclarationPLWindowTest, ADeclarationDeletedMeanwhileStopsTheSave)
{
    TfrmTaxDeclarationPL& w = Window();
    w.btnEditClick();
    ASSERT_TRUE(w.Editing());
    // Removes the rows behind the window's back while it still holds its edit and its lock.
    Db().Execute(QStringLiteral("delete from TAXDECLARATION_DETAILS where PARENTID = ?"), {february});
    Db().Execute(QStringLiteral("delete from TAXDECLARATION where ID = ?"), {february});
    messages.clear();
    w.btnSaveClick();
    EXPECT_TRUE(w.Editing());
    EXPECT_FALSE(messages.isEmpty());
    // The save must not bring the declaration back: no header, no positions, no closing batch and
    // no obligation may appear.
    EXPECT_EQ(Count("TAXDECLARATION"), 0);
    EXPECT_EQ(Count("TAXDECLARATION_DETAILS"), 0);
    EXPECT_EQ(Count("BATCHES where MODULEID = 'D'"), 0);
    EXPECT_EQ(Count("PAID2"), 0);
    w.btnCancelClick();
    EXPECT_FALSE(w.Editing());
    EXPECT_EQ(w.tblDeclarations->RecordCount(), 0);
}

TEST_P(TaxDeclarationPLWindowTest, APeriodNoDefinitionCoversIsRefused)
{
    // The period ends on 31 December 2014, so New would start in January 2015. It is stored before
    // the window is built so that it is already in the list.
    Stored("2014-03-01", "2014-12-31", 0); // the next month is January 2015
    TfrmTaxDeclarationPL& w = Window();
    messages.clear();
    w.btnNewClick();
    EXPECT_FALSE(w.Editing());
    EXPECT_EQ(messages, QStringList{QLatin1String(DeclarationPLText::NoDefinition)});
    EXPECT_EQ(w.tblDeclarations->RecordCount(), 2);
}

TEST_P(TaxDeclarationPLWindowTest, ClosingDropsTheUnsavedEditWithoutAQuestion)
{
    TfrmTaxDeclarationPL& w = Window();
    w.btnEditClick();
    ASSERT_TRUE(w.Editing());
    // The change is posted to the window's own table only. The copy of the books taken after it is
    // therefore still the state before the edit.
    w.tblDeclarations->Edit();
    w.tblDeclarations->FieldByName(QStringLiteral("LineNo44"))->SetAsFloat(7);
    w.tblDeclarations->Post();
    const QStringList before = Books();
    // Clears the texts of earlier questions, so that whatever is recorded afterwards was shown by
    // Close().
    TModalHub::Reset();
    w.Close();
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_FALSE(w.Editing());
    EXPECT_EQ(Held(), 0);
    EXPECT_EQ(Books(), before);
    // The fixture owns the window, so closing does not destroy it. Reading the list again shows
    // the stored 0 in place of the 7 that was typed.
    w.LoadDeclarations();
    EXPECT_EQ(Field("LineNo44"), 0.0);

    // A new declaration goes the same way.
    w.btnNewClick();
    ASSERT_TRUE(w.Editing());
    w.Close();
    w.LoadDeclarations();
    EXPECT_EQ(w.tblDeclarations->RecordCount(), 1);
    EXPECT_EQ(Count("TAXDECLARATION"), 1);
}

TEST_P(TaxDeclarationPLWindowTest, EnterMovesToTheNextEnterablePosition)
{
    TfrmTaxDeclarationPL& w = Window();
    // A layout made by hand replaces the definition's, leaving 43, 44 and 46 open. The gap at 45
    // shows that closed positions are skipped. Slots and editors count from 0, so position n is at
    // n - 1.
    w.Layout = TVat7Layout{};
    w.Layout.Layout = 1;
    for (int n : {43, 44, 46})
        w.Layout.Slots[size_t(n - 1)].CanEnter = 1;
    w.SetEditMode();
    const auto editor = [&w](int n) { return w.Editors[size_t(n - 1)]; };
    EXPECT_EQ(w.FocusNextLine(editor(44)), editor(46));
    EXPECT_EQ(w.FocusNextLine(editor(43)), editor(44));
    EXPECT_EQ(w.FocusNextLine(editor(46)), editor(43)); // after the last, the first
    // The key itself.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor(44), &enter);
    // The window is not shown here, so the application has no focus widget. The window's own
    // focusWidget() still remembers which child was given the focus.
    EXPECT_EQ(w.focusWidget(), editor(46));
    // The name is compared without case; an editor of no position moves nothing.
    QWidget upper;
    // The position is taken from the object name, so a widget that is none of the window's editors
    // but is named like 44 leads to 46 too.
    upper.setObjectName(QStringLiteral("EDT44_VAT7_14"));
    EXPECT_EQ(w.FocusNextLine(&upper), editor(46));
    QWidget stranger;
    stranger.setObjectName(QStringLiteral("edtTotalSum"));
    EXPECT_EQ(w.FocusNextLine(&stranger), nullptr);
    w.SetViewMode();
    EXPECT_FALSE(editor(44)->isEnabled());
}

TEST_P(TaxDeclarationPLWindowTest, TheListPaintsRedTheDeclarationsWhoseBatchNeedsALook)
{
    const int red = Stored("2014-03-01", "2014-03-31", 0, "X");
    // A negative total is what switches the captions to a prepayment, which is checked further
    // down.
    Db().Execute(QStringLiteral("update TAXDECLARATION set TOTALSUM = -200 where ID = ?"), {red});
    TfrmTaxDeclarationPL& w = Window();
    TfrmTaxDeclarationOpenPL& list = w.List();
    TDBGrid* grid = list.OpenGrid;
    ASSERT_EQ(grid->DataSet()->RecordCount(), 2);
    // Latest period first: March (red) on the first row, February plain.
    const auto colour = [grid](int row) {
        QColor background, text;
        QFont font;
        grid->OnCellStyle(grid, row, grid->Columns().first(), background, text, font);
        return background;
    };
    // Focus is moved off the red row first, because the handler uses a pale red for an unfocused
    // row and a full red for the focused one.
    grid->SetFocusedRow(1);
    EXPECT_EQ(colour(0), QColor(255, 202, 202));
    EXPECT_FALSE(colour(1).isValid());
    grid->SetFocusedRow(0);
    EXPECT_EQ(colour(0), QColor(255, 0, 0));
    // The window follows the list: the prepayment captions and the red header.
    EXPECT_EQ(w.CurrentDeclarationId(), red);
    EXPECT_EQ(w.lblTotalSum->text(), QStringLiteral("VAT Prepayment:"));
    EXPECT_EQ(w.lblPaid->text(), QStringLiteral("Received:"));
    EXPECT_TRUE(w.pnlHeader->property("redbatch").toBool());
    EXPECT_FALSE(w.btnPrev->isEnabled());
    EXPECT_TRUE(w.btnNext->isEnabled());
    // Moving the focused row in the list is enough to change the declaration in the window, with
    // its captions, header and arrows.
    grid->SetFocusedRow(1);
    EXPECT_EQ(w.lblTotalSum->text(), QStringLiteral("VAT To Pay:"));
    EXPECT_FALSE(w.pnlHeader->property("redbatch").toBool());
    EXPECT_TRUE(w.btnPrev->isEnabled());
    EXPECT_FALSE(w.btnNext->isEnabled());
}

} // namespace
