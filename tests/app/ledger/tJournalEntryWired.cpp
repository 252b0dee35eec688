// The journal editor's Delete, its save with tax obligations and project splits, the split and Paid
// cells, its print commands and the header keys, driven through the window's handlers.

#include "ledger/fProjects.h"
#include "ledger/uJournalDelete.h"
#include "ledger/uJournalPrint.h"
#include "ledger/uProjectSplits.h"
#include "ledger/uTaxObligations.h"
#include "payments/fLinkedDocuments.h"
#include "platform/os/uProcess.h"
#include "tests/app/ledger/tJournalEntryFixture.h"
#include "tests/support/tReportPrinter.h"

#include <QAbstractButton>
#include <QApplication>
#include "platform/ui/uDBLookup.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>

namespace {

// The editor with a tax collector (its debt account 2410, payment day 20) and two projects.
class JournalEntryWiredTest : public JournalEntryTest {
protected:
    void SetUp() override
    {
        JournalEntryTest::SetUp();
        // Without a usable company the inserts below would only add failures that hide the first
        // one.
        if (IsSkipped() || HasFatalFailure())
            return;
        tax = AddAccount(QStringLiteral("2410"), QStringLiteral("VAT payable"));
        Db().Execute(QStringLiteral("INSERT INTO CONTACTS (COMPANY, ISTAXCOLLECTOR, VACCOUNTID, "
                                    "PAYMENTTERM_DAYS) VALUES ('Tax Board', 1, ?, 20)"),
                     {tax});
        // Lines that an earlier test left in the memory tables would mix with this test's splits;
        // "if exists" covers the run where none have been made yet.
        for (const char* table : {"SPROJECTS", "SEXPENSES", "SAVEPROJECTS", "SAVEEXPENSES"})
            Db().Execute(QStringLiteral("drop table if exists memory.%1").arg(QLatin1String(table)));
        for (const char* name : {"Alpha", "Beta"}) {
            Db().Execute(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME) VALUES (?, ?)"),
                         {QLatin1String(name).left(3), QLatin1String(name)});
            // Kept in the order of insertion, which the tests rely on: projects[0] is Alpha and
            // projects[1] is Beta.
            projects << int(Db().LastInsertId());
        }
    }
    // The next split dialog shares the line 60 % / 40 % over the two projects and saves.
    void AnswerSplit()
    {
        // This only queues the answer; the lambda runs later, when the dialog opens. AnswerSplit()
        // therefore has to be called before the click or save that brings the dialog up.
        TModalHub::QueueAnswer(TModalAnswer::Do([this](TForm& form) {
            auto& d = static_cast<TfrmProjects&>(form);
            for (const auto& [project, percent] : {std::pair{0, 60.0}, std::pair{1, 40.0}}) {
                // RecalcRow() is given no row, so the work table must first stand on the project
                // whose percentage is set.
                EXPECT_TRUE(d.tblWork->Locate(QStringLiteral("GROUPID"), projects[project]));
                d.RecalcRow(TAllocationColumn::Percent, percent);
            }
            d.btnOKClick();
            // The OK handler has already been called on the dialog, so the answer hands back
            // mrNone instead of a result of its own.
            return int(mrNone);
        }));
    }
    // New: bank debit 500, the tax account credit 300 and sales credit 200 split over the projects
    // through the "P" cell.
    void EnterTaxAndSplit()
    {
        window->btnNewClick();
        window->edtDocNo->setText(QStringLiteral("INV-12"));
        TypeLine(0, bank, 500, 0);
        window->btnInsertRowClick();
        ASSERT_TRUE(ChooseAccount(1, tax));
        // Typed over whatever the line holds, so that 500 - 300 = 200 is left open for the sales
        // line.
        ASSERT_TRUE(window->cxEntries->SetCellText(1, Column("colCredit"), QStringLiteral("300")));
        window->btnInsertRowClick();
        // No amount is typed on this line: choosing the account fills in the open 200 as its
        // credit, which the PROJECTSUM check below confirms.
        ASSERT_TRUE(ChooseAccount(2, sales));
        AnswerSplit();
        window->cxEntries->ClickButton(2, Column("colP"));
        EXPECT_EQ(window->cxEntries->RowValue(2, QStringLiteral("PROJECTSUM")).toDouble(), 200);
    }
    // Everything the save writes, as text.
    // The amounts of the saved project splits, in their order.
    QString SavedSplits()
    {
        // Reads the editor's working copy in the memory schema, not the stored SPROJECTS rows that
        // Books() covers.
        QStringList amounts;
        for (const QVariantList& row :
             Db().ExecuteRows(QStringLiteral("SELECT SUMMA FROM memory.SAVEPROJECTS ORDER BY ID")))
            amounts << row.value(0).toString();
        return amounts.join(QLatin1Char(','));
    }
    QString Books(int batchId)
    {
        // Every query takes the batch id as its one parameter and has a fixed order where it can
        // return several rows, so two snapshots are equal only if the same rows with the same
        // values are there. A row added or lost changes the text as well.
        QStringList out;
        for (const QString& sql :
             {QStringLiteral("SELECT NR, DOCUMENT, TOTALSUM FROM BATCHES WHERE ID = ?"),
              QStringLiteral("SELECT ID, FIRSTID, ACCOUNTID, DEBIT, CREDIT, MEMO, TAXENTRY, PROJECTSUM FROM "
                             "ENTRIES WHERE BATCHID = ? ORDER BY INVENTORY"),
              QStringLiteral("SELECT DETAILID, TOTALSUM, PAID, DEADLINE FROM PAID2 WHERE PARENTID = ? AND "
                             "MODULE = 'P' ORDER BY DETAILID"),
              QStringLiteral("SELECT DETAILID, ENTRYID, GROUPID, SUMMA, DESCRIPTION FROM SPROJECTS WHERE "
                             "DOCUMENTID = ? AND MODULEID = 4 ORDER BY GROUPID")})
            for (const QVariantList& row : Db().ExecuteRows(sql, {batchId})) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                out << cells.join(QLatin1Char('/'));
            }
        return out.join(QLatin1Char('\n'));
    }

    // The ACCOUNTS id of 2410, not its code; it is 0 until SetUp has added the account.
    int tax = 0;
    QList<int> projects;
};

TEST_P(JournalEntryWiredTest, ASaveMakesTheObligationAndTheSplitsAndAnEditKeepsThem)
{
    Open();
    EnterTaxAndSplit();
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    const int id = window->edtID->text().toInt();
    const auto lines = Lines(id);
    ASSERT_EQ(lines.size(), 3u);
    // Column 1 of Lines() is the entry's id, the value that DETAILID holds in both PAID2 and
    // SPROJECTS.
    const int taxLine = lines[1][1].toInt();
    const int salesLine = lines[2][1].toInt();
    // One obligation of 300.00 on the tax line, due on the 20th of the next month.
    const auto obligations = Db().ExecuteRows(
        QStringLiteral(
            "SELECT DETAILID, TOTALSUM, PARTNERID > 0, strftime('%Y-%m-%d', DEADLINE) FROM PAID2 WHERE "
            "PARENTID = ? AND MODULE = 'P'"),
        {id});
    ASSERT_EQ(obligations.size(), 1u);
    EXPECT_EQ(obligations[0][0].toInt(), taxLine);
    EXPECT_EQ(obligations[0][1].toDouble(), 300);
    // The collector's PAYMENTTERM_DAYS of 20 acts as a day of the month here, not as a number of
    // days added to the transaction's date.
    EXPECT_EQ(obligations[0][3].toString(), QStringLiteral("2014-06-20"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE TAXENTRY = 1")), 1);
    // The sales line's 200.00 over the two projects, keyed by the line's lasting id.
    const auto splits = Db().ExecuteRows(
        QStringLiteral("SELECT DETAILID, ENTRYID, GROUPID, SUMMA FROM SPROJECTS WHERE DOCUMENTID = ? AND "
                       "MODULEID = 4 ORDER BY SUMMA DESC"),
        {id});
    ASSERT_EQ(splits.size(), 2u);
    // 60 % of 200 is 120 and 40 % is 80, so the descending order puts Alpha's share first.
    EXPECT_EQ(splits[0], (QVariantList{salesLine, salesLine, projects[0], 120.0}));
    EXPECT_EQ(splits[1], (QVariantList{salesLine, salesLine, projects[1], 80.0}));

    // Reloaded for an edit: the line carries its split; a save without opening the dialog keeps
    // the obligation and the split, the description following the line.
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(window->cxEntries->RowValue(2, QStringLiteral("PROJECTSUM")).toDouble(), 200);
    ASSERT_TRUE(window->cxEntries->SetCellText(2, Column("colMemo"), QStringLiteral("Services")));
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    // Still one row: the second save must not add another obligation beside the first.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM PAID2 WHERE MODULE = 'P'")), 1);
    // Matching on the id read before the edit also proves that the line kept its id through the
    // save.
    EXPECT_EQ(Count(QStringLiteral(
                        "SELECT COUNT(*) FROM SPROJECTS WHERE DESCRIPTION = 'Services' AND DETAILID = %1")
                        .arg(salesLine)),
              2);

    // Deleting the split line drops its split with the save (and not before: Cancel keeps it).
    window->btnEditClick();
    // Delete Row works on the focused line, so the focus goes to the split line first. The answer
    // to its question has to be queued before the click.
    window->cxEntries->FocusFirstColumn(2);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    window->btnCancelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SPROJECTS")), 2);
    window->btnEditClick();
    window->cxEntries->FocusFirstColumn(2);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    // With the 200 line gone the tax line has to carry the whole 500, or the save would be refused
    // as unbalanced. The obligation checked at the end follows it from 300 to 500.
    ASSERT_TRUE(window->cxEntries->SetCellText(1, Column("colCredit"), QStringLiteral("500")));
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SPROJECTS")), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT TOTALSUM FROM PAID2")).toDouble(), 500);
}

TEST_P(JournalEntryWiredTest, TheKeepQuestionIsAskedBeforeTheSaveWhereTheCountryAsks)
{
    Open();
    EnterTaxAndSplit();
    // Changed only after the lines are entered, so that the question comes up in the save and in
    // nothing before it.
    localization->Country = QStringLiteral("LV");
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // "Ei"
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    // "Ei" drops the obligation and the tax mark on the line, while the project splits are saved
    // all the same.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM PAID2")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE TAXENTRY = 1")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SPROJECTS")), 2);

    // Kept on the next save ("Jah"); on the one after, another workstation pays the obligation
    // while the question is open: "Ei" no longer removes it.
    window->btnEditClick();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnSaveClick();
    ASSERT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM PAID2")), 1);
    window->btnEditClick();
    ASSERT_TRUE(window->cxEntries->SetCellText(1, Column("colMemo"), QStringLiteral("May VAT")));
    // A second connection to the same company plays the other workstation.
    TDatabase other;
    company->Connect(other);
    // The update runs while the question is on the screen, that is after the save decided to ask
    // and before it acts on the answer. A save that trusted what it read earlier would delete a
    // paid obligation here.
    TModalHub::QueueAnswer(TModalAnswer::Do([&other](TForm& form) {
        other.Execute(QStringLiteral("UPDATE PAID2 SET PAID = 50"));
        form.findChild<QAbstractButton*>(QStringLiteral("btn1"))->click(); // "Ei"
        return int(mrNone);
    }));
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    // An answer left in the queue would mean that the question never came up and that the payment
    // was never made.
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM PAID2 WHERE PAID = 50 AND TOTALSUM = 300")), 1);
}

// A split that no longer matches its line refuses the save and opens the dialog for the line; once
// saved again there, the save goes through.
TEST_P(JournalEntryWiredTest, AStaleSplitOpensTheDialogAtSave)
{
    Open();
    EnterTaxAndSplit();
    // 100 + 400 still balances the bank's 500, so the split of 200 on a line of 400 is the only
    // thing the save can object to.
    ASSERT_TRUE(window->cxEntries->SetCellText(1, Column("colCredit"), QStringLiteral("100")));
    ASSERT_TRUE(window->cxEntries->SetCellText(2, Column("colCredit"), QStringLiteral("400")));
    AnswerSplit();
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(JournalSaveText::ProjectTotal)});
    EXPECT_TRUE(window->Editing());
    // The dialog has already shared out the new amount, but only in the editor; the stored table
    // stays empty until the second save.
    EXPECT_EQ(window->cxEntries->RowValue(2, QStringLiteral("PROJECTSUM")).toDouble(), 400);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SPROJECTS")), 0);
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    // The new shares of 400: 60 % is 240 and 40 % is 160.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SPROJECTS WHERE SUMMA IN (240, 160)")), 2);
}

// Every write of a save with an obligation and a split failing in turn leaves the books, the
// memory lines and the edit as they were.
TEST_P(JournalEntryWiredTest, AFailedWriteAnywhereInTheSaveChangesNothing)
{
    Open();
    EnterTaxAndSplit();
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing());
    const int id = window->edtID->text().toInt();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    ASSERT_TRUE(window->cxEntries->SetCellText(2, Column("colMemo"), QStringLiteral("Services")));
    // Taken after the memo is changed but before any save, so it holds the stored books without
    // "Services".
    const QString before = Books(id);
    const QString savedSplits = SavedSplits();
    int n = 1;
    // Each round lets one later write fail. If a save makes 12 writes, rounds 1 to 12 fail and
    // round 13 goes through and ends the loop; the limit of 200 stops a save that never succeeds.
    for (; n < 200; ++n) {
        messages.clear();
        TDatabase::FailNthWriteForTests(n);
        window->btnSaveClick();
        // Switched off at once, so that the failure cannot hit a write outside the save under
        // test.
        TDatabase::FailNthWriteForTests(0);
        if (!window->Editing())
            break;
        // A failed save must tell the user exactly once; the round's number in the output shows
        // which write was failing.
        ASSERT_EQ(messages.size(), 1) << n;
        EXPECT_EQ(Books(id), before) << n;
        EXPECT_EQ(window->cxEntries->DataSet()->RecordCount(), 3) << n;
        EXPECT_EQ(window->cxEntries->RowValue(2, QStringLiteral("PROJECTSUM")).toDouble(), 200) << n;
        EXPECT_EQ(SavedSplits(), savedSplits) << n;
    }
    // At least five writes must have failed in turn; otherwise the loop would have ended early and
    // proved little.
    EXPECT_GT(n, 5);
    EXPECT_FALSE(window->Editing());
    // The last round must have stored the memo, which shows that the editor was still able to save
    // after all the failures.
    EXPECT_NE(Books(id), before);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SPROJECTS WHERE DESCRIPTION = 'Services'")), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM PAID2 WHERE TOTALSUM = 300")), 1);
}

TEST_P(JournalEntryWiredTest, DeleteRemovesEverythingUnlessAnotherWorkstationLivesInIt)
{
    Open();
    // Saved first, so that the editor has a transaction to fall back on once the second one is
    // deleted.
    const int kept = SaveBalanced(10);
    EnterTaxAndSplit();
    window->btnSaveClick();
    const int id = window->edtID->text().toInt();
    ASSERT_TRUE(window->btnDelete->isEnabled());

    TDatabase other;
    const QDateTime taken = TakeLockElsewhere(other, id);
    // The lock's age is measured against this replaceable clock, so the test moves the time
    // instead of waiting. At 44 seconds the other user's lock still counts.
    window->Locks.Clock = [taken] { return taken.addSecs(44); };
    window->btnDeleteClick();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral(
                  "Another user (Jaan) is currently editing selected document. Deletion is impossible")});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE ID = %1").arg(id)), 1);

    // 45 seconds on the lock is abandoned; Cancel to the question keeps the transaction.
    window->Locks.Clock = [taken] { return taken.addSecs(45); };
    messages.clear();
    // Here "btn1" is the answer that backs out and "btn0" the one that deletes.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnDeleteClick();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE ID = %1").arg(id)), 1);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDeleteClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // The lock row in INUSE has to go too, along with the lines, the obligation and the splits.
    for (const char* sql :
         {"SELECT COUNT(*) FROM BATCHES WHERE ID = %1", "SELECT COUNT(*) FROM ENTRIES WHERE BATCHID = %1",
          "SELECT COUNT(*) FROM PAID2 WHERE PARENTID = %1",
          "SELECT COUNT(*) FROM SPROJECTS WHERE DOCUMENTID = %1",
          "SELECT COUNT(*) FROM INUSE WHERE ARVE_ID = %1"})
        EXPECT_EQ(Count(QString::fromLatin1(sql).arg(id)), 0) << sql;
    // The editor shows the transaction left.
    EXPECT_EQ(window->edtID->text().toInt(), kept);
    EXPECT_TRUE(window->btnEdit->isEnabled());

    // The last one gone: only New is left.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDeleteClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES")), 0);
    // These four all need a transaction to work on, and the books are now empty.
    for (QToolButton* b : {window->btnEdit, window->btnDelete, window->btnPrint, window->btnPreview})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(window->btnNew->isEnabled());
}

TEST_P(JournalEntryWiredTest, DeletingATransactionGoneOrPaidIsRefused)
{
    Open();
    EnterTaxAndSplit();
    window->btnSaveClick();
    const int id = window->edtID->text().toInt();
    // Written straight to the table after the save, so the delete has to look at the stored
    // payment and not at what the editor loaded.
    Db().Execute(QStringLiteral("UPDATE PAID2 SET PAID = 100"));
    window->btnDeleteClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(JournalDeleteText::Paid)});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ENTRIES")), 3);

    messages.clear();
    // The payment is taken back first, or the refusal for a paid document could come before the
    // one tested here.
    Db().Execute(QStringLiteral("UPDATE PAID2 SET PAID = 0"));
    TDatabase other;
    company->Connect(other);
    // Deleted through the second connection while the window still shows the transaction and its
    // Delete button is enabled.
    other.Execute(QStringLiteral("DELETE FROM BATCHES WHERE ID = ?"), {id});
    window->btnDeleteClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Document 1 has been deleted by another user. Editing is impossible")});
    EXPECT_FALSE(window->btnDelete->isEnabled());
}

// Edit and Delete for the shown transaction: its year, an import and the archive code.
TEST_P(JournalEntryWiredTest, EditAndDeleteFollowTheYearTheImportAndTheArchiveCode)
{
    Open();
    const int id = SaveBalanced(100);
    // The code that the transaction was saved with; the last case makes this same code the archive
    // code.
    const int code =
        Db().ExecuteScalar(QStringLiteral("SELECT BATCHCODEID FROM BATCHES WHERE ID = ?"), {id}).toInt();
    // Each case sets all three conditions, so none depends on what the case before it left behind.
    struct Case {
        const char* name;
        int active, imported, archiveCode;
        bool edit, remove;
    };
    // An imported transaction is the one case where the two buttons differ: it can be deleted but
    // not edited.
    for (const Case& c :
         {Case{"open year", 1, 0, 0, true, true}, Case{"closed year", 0, 0, 0, false, false},
          Case{"imported", 1, 1, 0, false, true}, Case{"archive code", 1, 0, code, false, false}}) {
        Db().Execute(QStringLiteral("UPDATE PERIODS SET ACTIVE = ?"), {c.active});
        Db().Execute(QStringLiteral("UPDATE BATCHES SET IMPORTED = ?"), {c.imported});
        window->ArchiveBatchCodeId = c.archiveCode;
        // The tables were changed behind the window's back, so the data is read again before
        // checkvaluts() sets the buttons from it.
        data->tblEntriesMain->Refresh();
        window->checkvaluts();
        EXPECT_EQ(window->btnEdit->isEnabled(), c.edit) << c.name;
        EXPECT_EQ(window->btnDelete->isEnabled(), c.remove) << c.name;
    }
}

TEST_P(JournalEntryWiredTest, PrintToPdfSavesFirstAndWritesTheFile)
{
    QTemporaryDir folder;
    Open();
    window->PrintFolder = folder.path();
    // Has to exist before the print command, as it records the files that are handed to the
    // desktop for opening.
    TDesktopOpenRecorder opened;
    // Not in balance: the save refuses and nothing is printed.
    window->btnNewClick();
    window->edtDocNo->setText(QStringLiteral("INV-12"));
    // A single debit of 100 with nothing against it, so each of the four commands has to stop at
    // the save.
    TypeLine(0, bank, 100, 0);
    TTestPrinter printer;
    for (const TJournalPrintAction action : {TJournalPrintAction::Pdf, TJournalPrintAction::Jpeg,
                                             TJournalPrintAction::PrintNow, TJournalPrintAction::Preview}) {
        messages.clear();
        action == TJournalPrintAction::Preview ? window->btnPreviewClick() : window->btnPrintClick(action);
        EXPECT_EQ(messages, QStringList{QLatin1String(JournalSaveText::Unbalanced)}) << int(action);
        EXPECT_TRUE(window->Editing()) << int(action);
    }
    // Checked after all four commands: no file, no print job and no stored transaction may come
    // from any of them.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    EXPECT_TRUE(printer.Jobs().isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES")), 0);

    messages.clear();
    window->btnInsertRowClick();
    // Choosing the account fills in the missing credit of 100, which brings the transaction into
    // balance.
    ASSERT_TRUE(ChooseAccount(1, sales));
    window->btnPrintClick(TJournalPrintAction::Pdf);
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    // The expected name is built with the program's own function from the caption, the date as
    // shown and the document number, so the test does not fix the format of the name.
    const QString pdf =
        JournalPrintFileName(folder.path(), window->Caption(), window->datKuupaev->Editor()->text(),
                             QStringLiteral("INV-12"), QStringLiteral(".pdf"));
    ASSERT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
    EXPECT_EQ(opened.Targets(), QStringList{pdf});
    QProcess p;
    // The final "-" sends the text to standard output. The tool has to be installed on the
    // machine, or the wait below fails.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* expected : {"General Ledger Transaction", "INV-12", "Bank", "Sales"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
}

TEST_P(JournalEntryWiredTest, ThePaidCellShowsTheLinesPayments)
{
    Open();
    EnterTaxAndSplit();
    window->btnSaveClick();
    const int id = window->edtID->text().toInt();
    Db().Execute(QStringLiteral("UPDATE PAID2 SET PAID = 100"));
    // The payment was written after the save, so the lines have to be loaded again before
    // ALREADYPAID can show it.
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(window->cxEntries->RowValue(1, QStringLiteral("ALREADYPAID")).toDouble(), 100);
    window->PaidCellClick(0); // a line without payments: nothing
    EXPECT_TRUE(messages.isEmpty());
    window->PaidCellClick(1);
    // PAID says 100, but no PAYMENTDETAILS row stands behind it yet, so there is no payment to
    // show.
    EXPECT_EQ(messages, QStringList{QLatin1String(TaxObligationText::NoPayments)});
    const int obligation = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM PAID2")).toInt();
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, PAIDID, INVOICEID, MODULEID, SUMMA) "
                                "VALUES (7, ?, ?, 'T', 100)"),
                 {obligation, id});
    messages.clear();
    // The payments go to the linked-documents pop-up; its one row is opened at once.
    const auto keptPopUp = ShowLinkedDocuments;
    ShowLinkedDocuments = ShowLinkedDocumentsPopUp;
    window->PaidCellClick(1);
    ShowLinkedDocuments = keptPopUp;
    EXPECT_FALSE(messages.contains(QStringLiteral("The payments of this line are not available")));
    ASSERT_NE(frmTest, nullptr);
    ASSERT_EQ(frmTest->Rows().size(), 1u);
    EXPECT_EQ(frmTest->Rows()[0].Id, 7);
    // With one row there is nothing to choose from, so the pop-up does not stay on the screen.
    EXPECT_FALSE(frmTest->isVisible());
    window->btnCancelClick();
}

TEST_P(JournalEntryWiredTest, TheAccountListOffersOnlyPostingAccounts)
{
    const int parent = AddAccount(QStringLiteral("1000"), QStringLiteral("Current assets"));
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET ISPARENT = 1 WHERE ID = ?"), {parent});
    const int profit = AddAccount(QStringLiteral("3990"), QStringLiteral("Profit"));
    // Set before the window opens. The account whose id is stored under this setting must be
    // missing from the list, although it is not a parent account.
    data->SetUserSetting(QStringLiteral("cppa"), QString::number(profit));
    Open();
    window->btnNewClick();
    TGridColumn* account = Column("colAccount");
    // Opens the cell's real editor through the view, because the list to be checked belongs to
    // that editor; the model wants the column's position, not its name.
    window->cxEntries->View()->edit(
        window->cxEntries->Model()->index(0, int(window->cxEntries->Columns().indexOf(account))));
    TDBLookupBox* box = window->cxEntries->LookupEditor();
    ASSERT_NE(box, nullptr);
    box->DropDown();
    ASSERT_TRUE(box->DroppedDown());
    QList<int> offered;
    for (int i = 0; i < box->ListGrid()->Model()->rowCount(); ++i)
        offered << box->ListGrid()->RowValue(i, QStringLiteral("ID")).toInt();
    box->CloseUp(false);
    for (const int id : {bank, sales, tax})
        EXPECT_TRUE(offered.contains(id)) << id;
    for (const int id : {1, parent, profit})
        EXPECT_FALSE(offered.contains(id)) << id;
    window->cxEntries->PostEditor();
    window->cxEntriesACCOUNTIDPropertiesCloseUp();
    window->btnCancelClick();
}

TEST_P(JournalEntryWiredTest, TheBatchCodeListOpensOnTheCurrentCode)
{
    // Codes K00 to K39 make the list long, so the last one is far from the top and a list that
    // opened on its first row would be noticed.
    for (int i = 0; i < 40; ++i)
        Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES (?, 'Code')"),
                     {QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0'))});
    const int last = int(Db().LastInsertId());
    Open();
    window->btnNewClick();
    window->lookupBatchCode->SetKeyValue(last);
    window->lookupBatchCode->DropDown();
    TDBGrid* list = window->lookupBatchCode->ListGrid();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->RowValue(list->FocusedRow(), QStringLiteral("ID")).toInt(), last);
    window->lookupBatchCode->CloseUp(false);
    window->btnCancelClick();
}

TEST_P(JournalEntryWiredTest, EnterMovesThroughTheCurrencyAndTheBatchCode)
{
    Open();
    // Qt reports a focus widget only for the active window, and the checks below depend on it.
    QApplication::setActiveWindow(window.get());
    window->btnNewClick();
    // Calls the window's key preview directly; its result tells whether the window used the key
    // itself or left it alone.
    const auto enter = [this] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        return window->PreviewKey(&key);
    };
    // In the base currency the rate cannot take the focus; in dollars it can.
    window->lookupCurrency->setFocus();
    EXPECT_FALSE(enter());
    ASSERT_TRUE(TypeCurrency(*window, QStringLiteral("USD")));
    window->lookupCurrency->setFocus();
    EXPECT_TRUE(enter());
    EXPECT_EQ(QApplication::focusWidget(), window->edtRate);
    // With a code set, Enter on the code goes to the document; without one the list drops down.
    window->lookupBatchCode->setFocus();
    EXPECT_TRUE(enter());
    EXPECT_EQ(QApplication::focusWidget(), window->edtDocNo);
    // An empty QVariant clears the code that the new transaction started with.
    window->lookupBatchCode->SetKeyValue(QVariant());
    window->lookupBatchCode->setFocus();
    EXPECT_TRUE(enter());
    EXPECT_TRUE(window->lookupBatchCode->DroppedDown());
    window->lookupBatchCode->CloseUp(false);
    window->btnCancelClick();
}

// Runs each test once per engine, on a company file and on a server, with the engine's name as
// part of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, JournalEntryWiredTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
