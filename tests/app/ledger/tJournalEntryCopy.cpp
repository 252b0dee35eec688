/*
 * Drives the journal entry editor's two copy commands and the picker they open, by calling the
 * button handlers and then reading the results from the widgets, the in-memory line table and the
 * database. A picker runs modally inside the command, so its answer has to be queued with
 * TModalHub before the command is clicked. The cases store a source transaction, copy it through
 * the picker, and check what the editor holds before and after saving. They also cover cancelling,
 * failed writes and copying into another year.
 */
#include "tests/app/ledger/tJournalEntryOpenFixture.h"

#include "ledger/fJournalEntryCopy.h"
#include "platform/db/uMemTable.h"

#include <QPushButton>

namespace {

// Adds to the editor fixture a scripted picker answer, a view of the unsaved lines and a
// ready-made source transaction.
class JournalCopyCommandTest : public JournalWindowsTest {
protected:
    // Answers the picker: the date typed, then the row chosen (or Cancel with row -1).
    static void Pick(TDateTime date, int row)
    {
        // The lambda runs later, while the picker is open, so date and row are captured by value;
        // references to Pick's parameters would be dangling by then.
        TModalHub::QueueAnswer(TModalAnswer::Do([date, row](TForm& form) {
            auto& picker = static_cast<TfrmJournalEntryCopy&>(form);
            picker.datBatchDate->SetDate(date);
            // The exit handler is called directly after the date is set and before a row is
            // focused, because the row number refers to the list for the new date.
            picker.datBatchDateExit();
            if (row < 0) {
                picker.btnCancelClick();
            } else {
                picker.Grid->SetFocusedRow(row);
                picker.btnSelectClick();
            }
            return mrNone;
        }));
    }
    std::vector<QVariantList> MemoryLines()
    {
        // Sorting by INVENTORY makes index i the line at place i + 1. The tests read columns by
        // position: 0 account, 1 memo, 2 debit, 3 credit, 4 place.
        return Db().ExecuteRows(
            QStringLiteral("SELECT ACCOUNTID, MEMO, DEBITCURRENCY, CREDITCURRENCY, "
                           "INVENTORY, PROJECTSUM FROM memory.ENTRIESMEM ORDER BY INVENTORY"));
    }
    // A stored source of four lines with descriptions, in dollars.
    int SaveSource()
    {
        // A positive amount is a debit and a negative one a credit, so the source balances: 100 +
        // 50 = 120 + 30.
        Enter(EncodeDate(2014, 4, 10), QStringLiteral("SRC"),
              {{bank, 100}, {bank, 50}, {sales, -120}, {sales, -30}});
        EXPECT_TRUE(TypeCurrency(*editor, QStringLiteral("USD"), QStringLiteral("0,8")));
        // Only the line at index 1 gets this memo, which lets the tests recognise it after a copy
        // or a reordering.
        EXPECT_TRUE(editor->cxEntries->SetCellText(1, EditorColumn("colMemo"), QStringLiteral("second")));
        editor->btnSaveClick();
        EXPECT_FALSE(editor->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        return editor->edtID->text().toInt();
    }
};

TEST_P(JournalCopyCommandTest, ThePickerListsTheYearUpToTheDateAndReloadsOnEveryShow)
{
    // Last year's rows as an earlier year left them (only 2014 is open here).
    Db().Execute(QStringLiteral("INSERT INTO BATCHES (DATE, MODULEID, ISDELETED, NR) VALUES "
                                "('2013-05-01', 'P', 0, 1), ('2013-04-30', 'P', 0, 2)"));
    // Count returns the first value of any query as an int, so here it fetches an ID.
    const int older = Count(QStringLiteral("SELECT ID FROM BATCHES WHERE DATE = '2013-05-01'"));
    const int newest = Save(EncodeDate(2014, 5, 6), {}, 10);
    TfrmJournalEntryCopy picker(editor.get());
    picker.datBatchDate->SetDate(EncodeDate(2014, 5, 31));
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm&) {
        // With 31 May 2014 in the date box the list reaches back to 1 May 2013, not just to 31
        // May: the row of that day is listed and the one of 30 April is not. Newest comes first.
        EXPECT_EQ(picker.Grid->DataSet()->RecordCount(), 2);
        EXPECT_EQ(picker.Grid->RowValue(0, QStringLiteral("ID")).toInt(), newest);
        EXPECT_EQ(picker.Grid->RowValue(1, QStringLiteral("ID")).toInt(), older);
        EXPECT_TRUE(picker.btnSelect->isEnabled());
        // A cleared date turns Select off without reading the list again.
        picker.datBatchDate->SetText(QString());
        picker.datBatchDateExit();
        EXPECT_FALSE(picker.btnSelect->isEnabled());
        EXPECT_EQ(picker.Grid->DataSet()->RecordCount(), 2);
        // Text that is no date becomes today's date.
        picker.datBatchDate->SetText(QStringLiteral("32.13.2014"));
        // The text has already turned into the test clock's day before the exit handler runs; the
        // handler then enables Select again.
        EXPECT_EQ(picker.datBatchDate->Date(), EncodeDate(2014, 5, 6));
        picker.datBatchDateExit();
        EXPECT_TRUE(picker.btnSelect->isEnabled());
        // A year without transactions: nothing to select.
        picker.datBatchDate->SetDate(EncodeDate(2012, 1, 1));
        picker.datBatchDateExit();
        EXPECT_FALSE(picker.btnSelect->isEnabled());
        // Clicking Select with an empty list must not count as a choice, which is why Cancelled is
        // still true after ShowModal.
        picker.btnSelectClick();
        return mrNone;
    }));
    picker.ShowModal();
    EXPECT_TRUE(picker.Cancelled);

    // Saved on another workstation meanwhile; the same date shows it on the next opening.
    Db().Execute(
        QStringLiteral("INSERT INTO BATCHES (DATE, MODULEID, ISDELETED, NR, BATCHCODEID, CURRENCYID, "
                       "CURRENCYRATE) VALUES ('2014-05-07', 'P', 0, 9, 2, 1, 1)"));
    // The exit handler is not called this time, so the third row can only appear if showing the
    // picker reads the list itself.
    picker.datBatchDate->SetDate(EncodeDate(2014, 5, 31));
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm&) {
        EXPECT_EQ(picker.Grid->DataSet()->RecordCount(), 3);
        picker.btnSelectClick();
        return mrNone;
    }));
    picker.ShowModal();
    EXPECT_FALSE(picker.Cancelled);
    EXPECT_EQ(picker.Source.CurrencyId, 1);
    EXPECT_EQ(picker.BatchDate, EncodeDate(2014, 5, 7));
}

TEST_P(JournalCopyCommandTest, CopyTransactionFillsANewTransactionThatSavesAsASecondOne)
{
    const int source = SaveSource();
    // Read before the other workstation's insert, so sourceRow[1] is the source's own number and
    // later expectations count from it.
    const auto sourceRow =
        Db().ExecuteRows(QStringLiteral("SELECT BATCHCODEID, NR, CURRENCYID FROM BATCHES WHERE ID = ?"),
                         {source})
            .front();
    // Another workstation takes the next number of the code meanwhile.
    Db().Execute(QStringLiteral("INSERT INTO BATCHES (DATE, MODULEID, ISDELETED, NR, BATCHCODEID) "
                                "VALUES ('2014-05-01', 'P', 0, ?, ?)"),
                 {sourceRow[1].toInt() + 1, sourceRow[0]});
    // The transaction of 1 May is newer than the source of 10 April and takes row 0, which puts
    // the source at row 1.
    Pick(EncodeDate(2014, 5, 6), 1);
    editor->btnNewRecurringClick();
    ASSERT_TRUE(editor->Editing());
    EXPECT_EQ(editor->datKuupaev->Date(), EncodeDate(2014, 5, 6));
    EXPECT_EQ(editor->lookupBatchCode->KeyValue().toInt(), sourceRow[0].toInt());
    EXPECT_EQ(editor->lookupCurrency->KeyValue().toInt(), sourceRow[2].toInt());
    EXPECT_EQ(editor->edtRate->text(), QStringLiteral("0,8"));
    EXPECT_TRUE(editor->edtRate->isEnabled());
    // The number is the next free one for the code, not the source's plus one: with the source at
    // n and the other workstation at n + 1, the copy gets n + 2.
    EXPECT_EQ(editor->edtBatchCode->text().toInt(), sourceRow[1].toInt() + 2);
    EXPECT_EQ(editor->LineCounter, 4);
    const auto lines = MemoryLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1][1].toString(), QStringLiteral("second"));
    // Each pair is debit, credit in the transaction's currency; the source's -120 comes back as a
    // credit of 120.
    const double amounts[4][2] = {{100, 0}, {50, 0}, {0, 120}, {0, 30}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[size_t(i)][0].toInt(), i < 2 ? bank : sales);
        EXPECT_DOUBLE_EQ(lines[size_t(i)][2].toDouble(), amounts[i][0]);
        EXPECT_DOUBLE_EQ(lines[size_t(i)][3].toDouble(), amounts[i][1]);
        EXPECT_EQ(lines[size_t(i)][4].toInt(), i + 1);
    }

    // Any write of the save failing stores nothing and keeps the copy; then the save stores it.
    const int before = Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE MODULEID = 'P'"));
    int failed = 0;
    // Each round lets one more write succeed before the failure, from the second write on. Once n
    // passes the number of writes in a save, the save goes through and ends the loop; 60 only
    // bounds it.
    for (int n = 2; n < 60 && editor->Editing(); ++n) {
        TDatabase::FailNthWriteForTests(n);
        editor->btnSaveClick();
        // Disarmed at once so that a failure still pending cannot hit a later write.
        TDatabase::FailNthWriteForTests(0);
        if (editor->Editing()) {
            ++failed;
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE MODULEID = 'P'")), before)
                << n;
            EXPECT_EQ(MemoryLines().size(), 4u) << n;
        }
    }
    // Without this the test would also pass if no write had ever failed.
    EXPECT_GT(failed, 0);
    ASSERT_FALSE(editor->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    const int copy = editor->edtID->text().toInt();
    EXPECT_NE(copy, source);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE MODULEID = 'P'")), before + 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE BATCHID = %1").arg(copy)), 4);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE BATCHID = %1").arg(source)), 4);
    EXPECT_EQ(Count(QStringLiteral("SELECT NR FROM BATCHES WHERE ID = %1").arg(copy)),
              sourceRow[1].toInt() + 2);
}

// A source whose lines share a position (as an import can leave them) copies in its order with the
// places 1..n, into the next year under that year's first number, and saves.
TEST_P(JournalCopyCommandTest, ACopyRenumbersThePlacesAndTakesTheNewYearsNumber)
{
    const int source = SaveSource();
    // The places become 1 for "second" and 2 for the other three lines. The copy must therefore
    // start with "second" and turn 1, 2, 2, 2 into 1, 2, 3, 4.
    Db().Execute(QStringLiteral("UPDATE ENTRIES SET INVENTORY = CASE WHEN MEMO = 'second' THEN 1 ELSE 2 END "
                                "WHERE BATCHID = ?"),
                 {source});
    // The copy is dated 2015, so that year needs an open period before it can be saved.
    Db().Execute(QStringLiteral("INSERT INTO PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) "
                                "VALUES ('2015', '2015-01-01', '2015-12-31', 1, 0, 0)"));
    Pick(EncodeDate(2015, 1, 10), 0);
    editor->btnNewRecurringClick();
    ASSERT_TRUE(editor->Editing());
    EXPECT_EQ(editor->datKuupaev->Date(), EncodeDate(2015, 1, 10));
    // No transaction of 2015 exists yet, so numbering starts at 1 whatever number the source has
    // in 2014.
    EXPECT_EQ(editor->edtBatchCode->text(), QStringLiteral("1"));
    const auto lines = MemoryLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0][1].toString(), QStringLiteral("second"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lines[size_t(i)][4].toInt(), i + 1);
    editor->btnSaveClick();
    ASSERT_FALSE(editor->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    const int copy = editor->edtID->text().toInt();
    EXPECT_EQ(Count(QStringLiteral("SELECT NR FROM BATCHES WHERE ID = %1").arg(copy)), 1);
    EXPECT_EQ(
        Count(QStringLiteral("SELECT COUNT(DISTINCT INVENTORY) FROM ENTRIES WHERE BATCHID = %1").arg(copy)),
        4);
}

// btnRecurringClick fills the transaction already being entered, while btnNewRecurringClick starts
// a new one first.
TEST_P(JournalCopyCommandTest, RecurringReplacesTheLinesOfANewTransactionOnly)
{
    const int source = SaveSource();
    // Outside a new transaction the command does nothing and asks nothing.
    editor->btnRecurringClick();
    EXPECT_FALSE(editor->Editing());
    EXPECT_TRUE(TModalHub::Shown().isEmpty());
    editor->btnEditClick();
    ASSERT_TRUE(editor->Editing());
    // An existing transaction opened for editing is not a new one, so its ID and its four lines
    // must stay as they were.
    editor->btnRecurringClick();
    EXPECT_EQ(editor->edtID->text().toInt(), source);
    EXPECT_EQ(MemoryLines().size(), 4u);
    editor->btnCancelClick();

    // A new transaction with a line of its own: cancelled, it stays; selected, the source's lines replace it.
    Enter(EncodeDate(2014, 5, 6), QStringLiteral("NEW"), {{sales, 5}});
    Pick(EncodeDate(2014, 5, 6), -1);
    editor->btnRecurringClick();
    ASSERT_EQ(MemoryLines().size(), 1u);
    EXPECT_EQ(editor->edtDocNo->text(), QStringLiteral("NEW"));
    // The transaction being entered is not stored yet, so the source is the only row in the list
    // and sits at row 0.
    Pick(EncodeDate(2014, 5, 6), 0);
    editor->btnRecurringClick();
    // Four lines and not five: the typed line is gone. The header keeps its own document number,
    // and the source is still the only stored transaction.
    EXPECT_EQ(MemoryLines().size(), 4u);
    EXPECT_EQ(editor->edtDocNo->text(), QStringLiteral("NEW"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE MODULEID = 'P'")), 1);

    // Copy Transaction cancelled leaves an empty new transaction with its first line.
    editor->btnCancelClick();
    Pick(EncodeDate(2014, 5, 6), -1);
    editor->btnNewRecurringClick();
    EXPECT_TRUE(editor->Editing());
    const auto lines = MemoryLines();
    ASSERT_EQ(lines.size(), 1u);
    // The first line has no account yet, which reads as 0.
    EXPECT_EQ(lines[0][0].toInt(), 0);
}

// Runs every test above once on a company folder and once on a server database, since the SQL and
// the undoing of failed saves must work on both.
INSTANTIATE_TEST_SUITE_P(Engines, JournalCopyCommandTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
