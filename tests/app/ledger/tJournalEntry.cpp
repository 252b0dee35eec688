/*
 * Drives the journal editor through its buttons, cells and keys, then checks both what the window
 * shows and what the database holds. A test opens the window, enters lines with EnterBalanced or
 * stores them with SaveBalanced, and reads the outcome with Batch, Lines and Count. Message texts
 * gather in messages across steps, so it is cleared before a later step's exact list is compared;
 * answers to modal questions are queued in TModalHub before the click that asks. A second
 * TDatabase connected to the same company plays another workstation. Clocks are replaced and
 * timers fired by hand, so lock ages and the guard after New need no waiting.
 */
#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fMainStyles.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "ledger/fJournalEntry.h"
#include "ledger/uJournalLines.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/ledger/tJournalEntryFixture.h"
#include "tests/app/tMainFixture.h"
#include "tests/support/uCompanyFixture.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// With no transaction there is nothing to edit, print or step to, and no edit to save or cancel,
// so New is the one button of those checked here that is enabled.
TEST_P(JournalEntryTest, AnEmptyJournalOffersOnlyNew)
{
    Open();
    EXPECT_TRUE(window->btnNew->isEnabled());
    for (QToolButton* b :
         {window->btnEdit, window->btnSave, window->btnCancel, window->btnDelete, window->btnOpen,
          window->btnPrint, window->btnPreview, window->btnPrev, window->btnNext})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // The totals are compared as text: the empty journal shows a point here, while a loaded
    // transaction's totals are expected with a comma, as in "10,00" further down.
    EXPECT_EQ(window->sDebit->text(), QStringLiteral("0.00"));
    EXPECT_EQ(window->sCredit->text(), QStringLiteral("0.00"));
}

// Stores one transaction in the base currency and one in dollars, so numbering, line identity and
// the rounding of converted amounts are checked on the same journal.
TEST_P(JournalEntryTest, BaseAndForeignCurrencyTransactionsAreNumberedAndConverted)
{
    Open();
    const int first = SaveBalanced(100);
    // Batch returns the stored header by position: 0 is the number, 1 the currency, 2 the rate, 3
    // the total and 4 the module. A changed column order in it would break these indexes.
    const QVariantList stored = Batch(first);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored[0].toInt(), 1);
    EXPECT_EQ(stored[1].toInt(), eur);
    EXPECT_EQ(stored[4].toString(), QStringLiteral("P"));
    EXPECT_EQ(stored[3].toDouble(), 100);
    // Lines returns rows in line order. Column 0 is the ID, 1 FIRSTID, 2 the position, 3 the debit
    // as typed, 5 and 6 the converted debit and credit, and 7 the account.
    auto lines = Lines(first);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][5].toDouble(), 100);
    EXPECT_EQ(lines[1][6].toDouble(), 100);
    EXPECT_EQ(lines[0][1], lines[0][0]);  // FIRSTID is the line's own ID
    EXPECT_EQ(lines[0][7].toInt(), bank); // the accounts whose codes were typed
    EXPECT_EQ(lines[1][7].toInt(), sales);
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("1"));

    // The next New keeps the code and takes the next number; a dollar transaction at rate 3:
    // 10.00 converts to 3.33 three times and 30.00 to 10.00, the last line absorbs the cent.
    window->btnNewClick();
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("2"));
    ASSERT_TRUE(TypeCurrency(*window, QStringLiteral("USD"), QStringLiteral("3")));
    // The single credit of 30 goes in first, so that the three debits after it add up to it and
    // the last of them closes the transaction.
    TypeLine(0, sales, 0, 30);
    for (int row = 1; row <= 3; ++row) {
        window->btnInsertRowClick();
        ASSERT_TRUE(ChooseAccount(row, bank));
        ASSERT_TRUE(window->cxEntries->SetCellText(row, Column("colDebit"), QStringLiteral("10")));
        // A credit of 0 must leave the debit typed just before it alone. A credit other than zero
        // would empty it, as LineCellsFollowTheirRules shows.
        ASSERT_TRUE(window->cxEntries->SetCellText(row, Column("colCredit"), QStringLiteral("0")));
    }
    // Three debits of 10 meet the credit of 30 in dollars, so no debit is missing. This is the
    // balance before conversion; the odd cent appears only in the converted amounts.
    EXPECT_EQ(window->kDebit->text(), QStringLiteral("0,00"));
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    const int second = window->edtID->text().toInt();
    EXPECT_NE(second, first);
    EXPECT_EQ(Batch(second)[0].toInt(), 2);
    EXPECT_EQ(Batch(second)[1].toInt(), usd);
    EXPECT_EQ(Batch(second)[2].toDouble(), 3);
    // The credit is 30 / 3 = 10.00. Each debit is 10 / 3 = 3.33, together 9.99, so the last one is
    // stored as 3.34 and the converted sides balance as well.
    lines = Lines(second);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_DOUBLE_EQ(lines[0][6].toDouble(), 10);
    EXPECT_DOUBLE_EQ(lines[1][5].toDouble(), 3.33);
    EXPECT_DOUBLE_EQ(lines[3][5].toDouble(), 3.34);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// An edit has to update the stored lines rather than replace them: IDs and FIRSTIDs must survive a
// reordering, and only an added line gets new ones.
TEST_P(JournalEntryTest, AnEditKeepsItsNumberAndLineIdentities)
{
    Open();
    // This first transaction takes number 1, so the edited one has number 2 and a renumbering from
    // the start would show.
    SaveBalanced(50);
    const int id = SaveBalanced(100);
    // Taken before the edit, with the debit line at index 0 and the credit line at index 1. The
    // comparisons after the save cross these indexes because the lines change places.
    const auto before = Lines(id);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    // The edit lock is a row in INUSE under the user's name, written when the edit starts. The
    // save must remove it, which the last check of this test confirms.
    EXPECT_EQ(
        Count(QStringLiteral("SELECT COUNT(*) FROM INUSE WHERE USER_ID = 'Mari' AND TUNNUS = 'GJOURNAL'")),
        1);
    // Move the credit line up, then add a third line that splits the debit.
    window->cxEntries->FocusFirstColumn(1);
    // After the move the credit line is row 0 and the debit line row 1, so the 60 typed next goes
    // into the old debit line.
    window->btnUpClick();
    ASSERT_TRUE(window->cxEntries->SetCellText(1, Column("colDebit"), QStringLiteral("60")));
    window->btnInsertRowClick();
    ASSERT_TRUE(ChooseAccount(2, bank));
    // Choosing the account fills in what the transaction still lacks: a credit of 100 less a debit
    // of 60 leaves 40, without an amount being typed.
    EXPECT_EQ(window->cxEntries->RowValue(2, QStringLiteral("DEBITCURRENCY")).toDouble(), 40);
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Batch(id)[0].toInt(), 2);
    const auto after = Lines(id);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0][0], before[1][0]); // the credit line, now first, kept its ID and FIRSTID
    EXPECT_EQ(after[0][1], before[1][1]);
    EXPECT_EQ(after[1][0], before[0][0]);
    EXPECT_EQ(after[1][1], before[0][1]);
    // A line added during an edit begins its own identity, so its FIRSTID equals the ID it was
    // given in this save.
    EXPECT_EQ(after[2][1], after[2][0]);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM INUSE")), 0);
}

// Numbers run separately within each batch code, so moving a transaction to another code can
// collide with a number used there.
TEST_P(JournalEntryTest, AnEditStoredUnderAnotherNumberSaysSo)
{
    Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('KK', 'Cash book')"));
    const int cash = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('KL', 'Bank book')"));
    const int bankBook = int(Db().LastInsertId());
    // Number 1 of the second code is occupied before the window opens. The first code stays empty,
    // so the new transaction can take 1 there.
    Db().Execute(QStringLiteral("INSERT INTO BATCHES (BATCHCODEID, NR, DATE, MODULEID, ISDELETED) VALUES "
                                "(?, 1, '2014-05-01', 'P', 0)"),
                 {bankBook});
    Open();
    EnterBalanced(10);
    ASSERT_TRUE(TypeHeaderCode(window->lookupBatchCode, QStringLiteral("KK")));
    EXPECT_EQ(window->lookupBatchCode->KeyValue().toInt(), cash);
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    const int id = window->edtID->text().toInt();
    ASSERT_EQ(Batch(id)[0].toInt(), 1);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    // Under the other code its number 1 is taken: the edit is stored as 2 and says so.
    // An edit's code look-up is read only to the user, so the code is set directly here.
    window->lookupBatchCode->SetKeyValue(bankBook);
    // The close-up handler is called by hand after the key is set, in place of the user picking a
    // row from the list.
    window->lookupBatchCodeCloseUp();
    messages.clear();
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Batch(id)[0].toInt(), 2);
    // The message names the old and the new number: 1 is used under the new code, so the next one,
    // 2, is stored.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Tr. No. 1 has been changed. The new number is 2")});
}

// Covers two ways a save can fail, a refused check and a database error. In both the typed lines
// and the edit must survive, so that the user can correct them or try again.
TEST_P(JournalEntryTest, ARefusalOrAFailedWriteKeepsTheEditOpen)
{
    Open();
    window->btnNewClick();
    TypeLine(0, bank, 100, 0);
    window->btnInsertRowClick();
    ASSERT_TRUE(ChooseAccount(1, sales));
    // Choosing the account has already offered a credit; 90 is typed over it to leave the
    // transaction 10 short.
    ASSERT_TRUE(window->cxEntries->SetCellText(1, Column("colCredit"), QStringLiteral("90")));
    // kCredit shows what the credit side lacks: 100 - 90 = 10.
    EXPECT_EQ(window->kCredit->text(), QStringLiteral("10,00"));
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(JournalSaveText::Unbalanced)});
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->btnSave->isEnabled());
    // cancontinue holds text, not a boolean; "FALSE" is how the window records that the save did
    // not go through.
    EXPECT_EQ(window->cancontinue, QStringLiteral("FALSE"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE MODULEID = 'P'")), 0);

    // Balanced now, but the second write of the save fails: nothing is stored, the lines stay.
    ASSERT_TRUE(window->cxEntries->SetCellText(1, Column("colCredit"), QStringLiteral("100")));
    messages.clear();
    // The first write of the save succeeds and the second fails, so an empty BATCHES afterwards
    // proves that the first was undone too. The setting must go back to 0 before the next save, or
    // later writes could be hit by it.
    TDatabase::FailNthWriteForTests(2);
    window->btnSaveClick();
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE MODULEID = 'P'")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ENTRIES")), 0);
    EXPECT_EQ(window->cxEntries->DataSet()->RecordCount(), 2);
    // The same lines are saved again without retyping, which shows that the failed attempt left
    // the window in a usable state.
    window->btnSaveClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ENTRIES")), 2);
}

// The remembered code belongs to the company name in the user settings: the same name gets it back
// on the next New, another name starts without one.
TEST_P(JournalEntryTest, TheLastNewTransactionsCodeIsRememberedForItsCompany)
{
    Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('KK', 'Cash book')"));
    const int own = int(Db().LastInsertId());
    // The name is set before Open, so that the window works under it from its first transaction.
    data->SetUserSetting(QStringLiteral("company-name"), QStringLiteral("Kask OÜ"));
    Open();
    // With codes of its own the company starts without one; the save asks for it.
    EnterBalanced(10);
    EXPECT_EQ(window->lookupBatchCode->KeyValue().toInt(), 0);
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(JournalSaveText::NoCode)});
    ASSERT_TRUE(TypeHeaderCode(window->lookupBatchCode, QStringLiteral("KK")));
    // Choosing the code also gives the number at once, here 1 because nothing is stored under KK
    // yet.
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("1"));
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing());
    window->btnNewClick();
    EXPECT_EQ(window->lookupBatchCode->KeyValue().toInt(), own);
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("2"));
    window->btnCancelClick();
    // Only the name changes while the database stays the same, so an empty code on the next New
    // can come only from the changed name.
    data->SetUserSetting(QStringLiteral("company-name"), QStringLiteral("Tamm AS"));
    window->btnNewClick();
    EXPECT_EQ(window->lookupBatchCode->KeyValue().toInt(), 0);
}

// Codes such as " I", with its leading space, are reserved and must not be offered for journal
// transactions, nor must the row with ID 1.
TEST_P(JournalEntryTest, TheBatchCodeListOffersNeitherReservedCodesNorRowOne)
{
    Db().Execute(
        QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES (' I', 'Invoices'), ('KK', 'Cash')"));
    Open();
    window->btnNewClick();
    // The list grid is checked and read after DropDown, while the list is open, and the list is
    // closed again without taking a choice.
    window->lookupBatchCode->DropDown();
    ASSERT_NE(window->lookupBatchCode->ListGrid(), nullptr);
    TDataSet* list = window->lookupBatchCode->ListGrid()->DataSet();
    QStringList offered;
    for (list->First(); !list->Eof(); list->Next())
        offered << list->FieldByName(QStringLiteral("CODE"))->AsString();
    window->lookupBatchCode->CloseUp(false);
    EXPECT_TRUE(offered.contains(QStringLiteral("KK")));
    EXPECT_FALSE(offered.contains(QStringLiteral(" I")));
    // Exactly two stored rows are missing from the list: " I" and row one. A third code left out
    // by mistake would break the sum.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHCODES")), offered.size() + 2);
    // The rows are left out without the data set's own filter, so the loop above saw everything
    // the list holds.
    EXPECT_FALSE(list->Filtered());
}

// The number shown by New is not reserved. The save has to look again and take the next free one
// if another workstation was quicker.
TEST_P(JournalEntryTest, ANumberTakenMeanwhileOnAnotherWorkstationIsToldAfterTheSave)
{
    Open();
    SaveBalanced(10);
    EnterBalanced(20);
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("2"));
    const int code = window->lookupBatchCode->KeyValue().toInt();
    TDatabase other;
    company->Connect(other);
    // The other workstation stores number 2 under the same code after the window has shown 2 and
    // before its save.
    other.Execute(QStringLiteral("INSERT INTO BATCHES (BATCHCODEID, NR, DATE, MODULEID, ISDELETED) VALUES "
                                 "(?, 2, '2014-05-06', 'P', 0)"),
                  {code});
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing());
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("3"));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Tr. No. 2 is already used. The new number is 3")});
    // The total of 20 ties number 3 to the transaction saved here and not to the row inserted by
    // the other connection, which has number 2.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE NR = 3 AND TOTALSUM = 20")), 1);
}

// A lock goes stale by age: at 44 seconds it still refuses the edit, at 45 it may be taken over.
TEST_P(JournalEntryTest, ASecondWorkstationsLockRefusesTheEditUntilItIs45SecondsOld)
{
    Open();
    const int id = SaveBalanced(100);
    TDatabase other;
    const QDateTime taken = TakeLockElsewhere(other, id);

    // The lock check reads its time from this function, so the lock's age is set exactly, without
    // waiting or changing the stored row.
    window->Locks.Clock = [taken] { return taken.addSecs(44); };
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Another user (Jaan) is already editing selected document")});

    window->Locks.Clock = [taken] { return taken.addSecs(45); };
    window->btnEditClick();
    EXPECT_TRUE(window->Editing());
    // The takeover is read through the other connection, so it is known to be visible to other
    // workstations and not just to this window's own.
    EXPECT_EQ(
        other.ExecuteScalar(QStringLiteral("SELECT USER_ID FROM INUSE WHERE ARVE_ID = ?"), {id}).toString(),
        QStringLiteral("Mari"));
    // The keep-alive refreshes the own row.
    window->Locks.Clock = [taken] { return taken.addSecs(65); };
    // The lock was taken at 10:00:00, so with the clock at 65 seconds the refreshed time is
    // 10:01:05. Without this refresh a long edit would pass 45 seconds and others could take it
    // over.
    EXPECT_TRUE(window->DeamonTimer->Fire());
    EXPECT_TRUE(other.ExecuteScalar(QStringLiteral("SELECT TIMEOUT FROM INUSE WHERE ARVE_ID = ?"), {id})
                    .toString()
                    .startsWith(QStringLiteral("2014-05-06 10:01:05")));
}

// Cancel has to drop the typed changes and the lock, but a lock row that now carries another
// user's name must stay.
TEST_P(JournalEntryTest, CancelReleasesOnlyThisUsersLock)
{
    Open();
    const int id = SaveBalanced(100);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    ASSERT_TRUE(window->cxEntries->SetCellText(0, Column("colDebit"), QStringLiteral("70")));
    window->btnCancelClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM INUSE")), 0);
    // 70 was typed and cancelled, so the stored debit is still 100.
    EXPECT_EQ(Lines(id)[0][3].toDouble(), 100);

    // Taken over meanwhile by Jaan: Mari's cancel leaves his lock alone.
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    Db().Execute(QStringLiteral("UPDATE INUSE SET USER_ID = 'Jaan' WHERE ARVE_ID = ?"), {id});
    window->btnCancelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM INUSE WHERE USER_ID = 'Jaan'")), 1);

    // Cancel of a new transaction writes nothing.
    const int batches = Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES"));
    EnterBalanced(10);
    window->btnCancelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES")), batches);
}

// Covers starts that must be refused, for a deleted transaction or a missing right, and a close
// whose save fails.
TEST_P(JournalEntryTest, RefusedStartsAndAFailedSaveOnClose)
{
    Open();
    const int id = SaveBalanced(100);
    // Deleted meanwhile on another workstation.
    TDatabase other;
    company->Connect(other);
    // The row goes behind the window's back, so the window still shows the transaction and Edit is
    // enabled until the click finds it gone.
    other.Execute(QStringLiteral("DELETE FROM BATCHES WHERE ID = ?"), {id});
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Document 1 has been deleted by another user. Editing is impossible")});
    // The deleted transaction was the only one, so after the refusal there is nothing left to
    // edit.
    EXPECT_FALSE(window->btnEdit->isEnabled());

    // Closing with an unbalanced new transaction: "Save" fails, so the window stays open in edit.
    messages.clear();
    window->btnNewClick();
    TypeLine(0, bank, 5, 0);
    // btn0 is Save. One line with a debit of 5 and no credit cannot balance, so the save is
    // refused and Close returns false.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    EXPECT_FALSE(window->Close());
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(window->btnSave->isEnabled());
    EXPECT_EQ(messages, QStringList{QLatin1String(JournalSaveText::Unbalanced)});
    // The refused close left the edit running; it has to end before SaveBalanced can start a new
    // transaction.
    window->btnCancelClick();

    // Without the journal right neither New nor Edit starts.
    SaveBalanced(10);
    Db().Execute(QStringLiteral("UPDATE USERS SET GENERALJOURNALSE = '-' WHERE USERNAME = 'Mari'"));
    // The right was changed directly in the database, so the users are read again and Mari
    // selected again before the buttons are tried.
    login->tblUsers->Refresh();
    ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
    messages.clear();
    window->btnNewClick();
    window->btnEditClick();
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(messages, (QStringList{QStringLiteral("You don't have the permission to add new document"),
                                     QStringLiteral("You don't have the permission to edit documents")}));
}

// Stepping follows the list's date order, not the numbers, and the buttons are disabled at its two
// ends.
TEST_P(JournalEntryTest, PreviousAndNextWalkTheListNewestFirst)
{
    Open();
    // Entered out of date order: the list shows 2 (6 May), 3 (5 May), 1 (4 May).
    const auto saveOn = [this](int day, double amount) {
        // The date is set after the lines, and the exit handler is called by hand as if the user
        // had left the field; the date then decides the place in the list.
        EnterBalanced(amount);
        window->datKuupaev->SetDate(EncodeDate(2014, 5, day));
        window->datKuupaevExit();
        window->btnSaveClick();
        ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    };
    saveOn(4, 10);
    saveOn(6, 20);
    saveOn(5, 30);
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("3"));
    // Number 3, of 5 May, lies between the other two, so both directions are open.
    EXPECT_TRUE(window->btnPrev->isEnabled());
    EXPECT_TRUE(window->btnNext->isEnabled());
    window->btnPrevClick();
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("2"));
    EXPECT_FALSE(window->btnPrev->isEnabled());
    EXPECT_TRUE(window->btnNext->isEnabled());
    // From 2 the first step goes to 3 and the second to 1, the oldest, where Next ends.
    window->btnNextClick();
    window->btnNextClick();
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("1"));
    EXPECT_EQ(window->sDebit->text(), QStringLiteral("10,00"));
    EXPECT_TRUE(window->btnPrev->isEnabled());
    EXPECT_FALSE(window->btnNext->isEnabled());
    window->btnPrevClick();
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("3"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // Another workstation moves the newest transaction behind the shown one: the next step follows
    // the list as it now stands.
    Db().Execute(QStringLiteral("UPDATE BATCHES SET DATE = '2014-05-01' WHERE NR = 2"));
    // The order is now 3 (5 May), 1 (4 May), 2 (1 May). Next from 3 gives 1, and because 2 now
    // follows it, Next stays enabled.
    window->btnNextClick();
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("1"));
    EXPECT_TRUE(window->btnNext->isEnabled());

    // With changes in the way, the question decides: Cancel discards and moves on.
    window->btnEditClick();
    ASSERT_TRUE(window->cxEntries->SetCellText(0, Column("colDebit"), QStringLiteral("25")));
    // btn1 is Don't Save: the edit is dropped, the step goes on to 2, and no debit of 25 may reach
    // the database.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnNextClick();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("Do you want to save changes?")});
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("2"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE DEBITCURRENCY = 25")), 0);

    // The shown transaction deleted meanwhile cannot be stepped from: the message, and the rows
    // are read again.
    Db().Execute(QStringLiteral("DELETE FROM BATCHES WHERE NR = 2"));
    messages.clear();
    window->btnNextClick();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral(
                  "General Journals have been changed by another user. Click OK to refresh your database")});
    EXPECT_NE(window->edtBatchCode->text(), QStringLiteral("2"));
    // Of the three transactions only 1 and 3 remain, and the list behind the window must hold just
    // these after being read again.
    EXPECT_EQ(window->List().tblBatches->RecordCount(), 2);
}

// The grid's row colours tell viewing from editing. Even and odd rows have a style each, so both
// rows of the transaction are checked in both modes.
TEST_P(JournalEntryTest, TheLinesTakeTheMainWindowsRowStylesOfTheMode)
{
    Open();
    SaveBalanced(10);
    TDBGrid* grid = window->cxEntries;
    const int memo = int(grid->Columns().indexOf(Column("colMemo")));
    // The colour is asked from the grid's model in the memo column, so no painting is needed.
    const auto background = [grid, memo](int row) {
        return grid->Model()->data(grid->Model()->index(row, memo), Qt::BackgroundRole).value<QColor>();
    };
    const TGridStyles styles = SharedGridStyles();
    EXPECT_EQ(background(0), styles.Disabled_Gridirida.Background);
    EXPECT_EQ(background(1), styles.Disabled_Gridirida_teine.Background);
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(background(0), styles.Gridirida.Background);
    EXPECT_EQ(background(1), styles.Gridirida_teine.Background);
    window->btnCancelClick();
}

// Save and New is blocked for a moment after New, so that a repeated press does not store a
// transaction that has only just been started.
TEST_P(JournalEntryTest, SaveAndNewStoresAndStartsTheNext)
{
    Open();
    EnterBalanced(40, QStringLiteral("K-1"));
    window->btnSaveAndNewClick(); // within a second of New: nothing
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES")), 0);
    // Firing the guard timer by hand ends that moment, and F10 then does what the button does.
    window->NewGuardTimer->Fire();
    QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    EXPECT_TRUE(window->PreviewKey(&f10));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE DOCUMENT = 'K-1' AND NR = 1")), 1);
    EXPECT_TRUE(window->Editing());
    // The window is again in a new transaction: the next number, an empty document and a single
    // first line, with nothing carried over from K-1.
    EXPECT_EQ(window->justadded, QStringLiteral("YES"));
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("2"));
    EXPECT_TRUE(window->edtDocNo->text().isEmpty());
    EXPECT_EQ(window->cxEntries->DataSet()->RecordCount(), 1);
}

// Line positions run 1, 2, 3 without gaps whatever the stored values were, both when an edit loads
// them and after a line is deleted.
TEST_P(JournalEntryTest, LinePositionsStayDenseAndEnterOnCreditAddsALine)
{
    Open();
    const int id = SaveBalanced(100);
    // Makes gaps in the stored positions: 1 becomes 3 and 2 becomes 5. The order is unchanged, so
    // the edit must show them as 1 and 2 again.
    Db().Execute(QStringLiteral("UPDATE ENTRIES SET INVENTORY = INVENTORY * 2 + 1 WHERE BATCHID = ?"), {id});
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    TDBGrid* grid = window->cxEntries;
    EXPECT_EQ(grid->RowValue(0, QStringLiteral("INVENTORY")).toInt(), 1);
    EXPECT_EQ(grid->RowValue(1, QStringLiteral("INVENTORY")).toInt(), 2);
    // Enter on the credit of the last line adds a line; on an earlier line it moves down.
    grid->FocusFirstColumn(1);
    grid->SetFocusedColumn(Column("colCredit"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    bool handled = false;
    // The grid's key handler is called directly with the focused cell set beforehand, because the
    // result depends on the row and column in focus.
    grid->OnKeyDown(grid, &enter, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(grid->DataSet()->RecordCount(), 3);
    grid->FocusFirstColumn(0);
    grid->SetFocusedColumn(Column("colCredit"));
    grid->OnKeyDown(grid, &enter, handled);
    EXPECT_EQ(grid->FocusedRow(), 1);
    EXPECT_EQ(grid->DataSet()->RecordCount(), 3);
    // The middle line goes (after the question), the rest close up.
    grid->FocusFirstColumn(1);
    // btn0 confirms the deletion. The line removed is the old credit line, so the empty line added
    // by Enter moves from position 3 to 2.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelRowClick();
    EXPECT_EQ(grid->DataSet()->RecordCount(), 2);
    EXPECT_EQ(grid->RowValue(1, QStringLiteral("INVENTORY")).toInt(), 2);
    // With the credit line gone the transaction is out of balance; the remaining empty line gets
    // an account and a credit of 100 so that it can be saved.
    ASSERT_TRUE(ChooseAccount(1, sales));
    ASSERT_TRUE(grid->SetCellText(1, Column("colCredit"), QStringLiteral("100")));
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    const auto lines = Lines(id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][2].toInt(), 1);
    EXPECT_EQ(lines[1][2].toInt(), 2);
}

// Follows one transaction through the rules of its cells: description, amount sides, refused text
// and lines with a payment.
TEST_P(JournalEntryTest, LineCellsFollowTheirRules)
{
    Open();
    window->btnNewClick();
    TDBGrid* grid = window->cxEntries;
    const auto cell = [grid](int row, const char* field) {
        return grid->RowValue(row, QLatin1String(field));
    };
    // The first account after New names the line.
    ASSERT_TRUE(ChooseAccount(0, bank));
    EXPECT_EQ(cell(0, "MEMO").toString(), QStringLiteral("Bank"));
    // One side only; text that is no amount is refused and the cell keeps its amount (amounts past
    // the journal's limit: tJournalKeys.cpp).
    ASSERT_TRUE(grid->SetCellText(0, Column("colDebit"), QStringLiteral("100")));
    // A credit of 50 on a line with a debit of 100 empties the debit, so a line carries one side
    // only.
    ASSERT_TRUE(grid->SetCellText(0, Column("colCredit"), QStringLiteral("50")));
    EXPECT_EQ(cell(0, "DEBITCURRENCY").toDouble(), 0);
    EXPECT_EQ(cell(0, "CREDITCURRENCY").toDouble(), 50);
    EXPECT_FALSE(grid->SetCellText(0, Column("colCredit"), QStringLiteral("abc")));
    EXPECT_EQ(cell(0, "CREDITCURRENCY").toDouble(), 50);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Line 1, Credit: \"abc\" is not a number")});
    messages.clear();
    // With "Copy previous line description" a new line repeats the last description, and choosing
    // its account keeps it.
    window->chkCopyPreviousDesc->setChecked(true);
    ASSERT_TRUE(grid->SetCellText(0, Column("colMemo"), QStringLiteral("Rent May")));
    window->btnInsertRowClick();
    EXPECT_EQ(cell(1, "MEMO").toString(), QStringLiteral("Rent May"));
    ASSERT_TRUE(ChooseAccount(1, sales));
    EXPECT_EQ(cell(1, "MEMO").toString(), QStringLiteral("Rent May"));
    window->chkCopyPreviousDesc->setChecked(false);
    // With copying off, choosing another account replaces the description by that account's name,
    // even one that was copied before.
    ASSERT_TRUE(ChooseAccount(1, bank));
    EXPECT_EQ(cell(1, "MEMO").toString(), QStringLiteral("Bank"));

    // A line with a payment keeps its account and cannot be deleted.
    Db().Execute(QStringLiteral("UPDATE memory.ENTRIESMEM SET ALREADYPAID = 5 WHERE INVENTORY = 2"));
    window->tblMEntries->Refresh();
    grid->FocusFirstColumn(1);
    EXPECT_FALSE(ChooseAccount(1, sales));
    window->btnDelRowClick();
    EXPECT_EQ(grid->DataSet()->RecordCount(), 2);
    EXPECT_EQ(messages,
              (QStringList{
                  QStringLiteral("You cannot change the account as the payment is attached to this record"),
                  QLatin1String(JournalLineText::PaymentAttached)}));
    // The only line cannot go.
    Db().Execute(QStringLiteral("DELETE FROM memory.ENTRIESMEM WHERE INVENTORY = 2"));
    window->tblMEntries->Refresh();
    window->btnDelRowClick();
    EXPECT_EQ(grid->DataSet()->RecordCount(), 1);
    // Neither the line with a payment nor the only line got as far as a question: both were
    // refused before asking.
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

// For Poland a line whose account has a VAT type is marked for declaration and gets a date of its
// own, which the user may change.
TEST_P(JournalEntryTest, InPolandAnAccountWithAVatTypeIsDeclaredOnTheTransactionDate)
{
    // The country is set before Open, and the declaration column is expected to be visible as soon
    // as the window is open.
    localization->Country = QStringLiteral("PL");
    const int vat = AddAccount(QStringLiteral("2210"), QStringLiteral("VAT"));
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET VATTypeID = 8 WHERE ID = ?"), {vat});
    Open();
    EXPECT_TRUE(Column("colDeclared")->Visible());
    window->btnNewClick();
    ASSERT_TRUE(TypeCurrency(*window, QStringLiteral("EUR")));
    TDBGrid* grid = window->cxEntries;
    TypeLine(0, vat, 23, 0);
    EXPECT_EQ(grid->RowValue(0, QStringLiteral("ShouldDeclared")).toInt(), 1);
    // The date starts as the transaction's own, 6 May 2014; only the first ten characters are
    // compared, so a time part does not matter.
    EXPECT_EQ(grid->RowValue(0, QStringLiteral("DeclarationDate")).toString().left(10),
              QStringLiteral("2014-05-06"));
    window->btnInsertRowClick();
    ASSERT_TRUE(ChooseAccount(1, sales));
    EXPECT_EQ(grid->RowValue(1, QStringLiteral("ShouldDeclared")).toInt(), 0);
    // The sales account has no VAT type, so its line is not declared and its date cell refuses
    // input.
    EXPECT_FALSE(grid->SetCellText(1, Column("colDeclared"), QStringLiteral("01.05.2014")));
    grid->FocusFirstColumn(0);
    EXPECT_TRUE(grid->SetCellText(0, Column("colDeclared"), QStringLiteral("01.05.2014")));
    // No credit was typed: choosing the sales account filled in the missing 23, so the transaction
    // balances.
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(
        Count(QStringLiteral(
                  "SELECT COUNT(*) FROM ENTRIES WHERE ShouldDeclared = 1 AND DeclarationDate = '2014-05-01' "
                  "AND ACCOUNTID = %1")
                  .arg(vat)),
        1);
}

// Opening a journal batch by its id through the main window's dispatch.
class JournalEntryDispatchTest : public TMainWindowFixture {};

// The batch is asked for by its ID, 40, and the window must show its number, 7. The editor is
// reached through the main window rather than created by the test.
TEST_F(JournalEntryDispatchTest, TheDispatchOpensTheEditorOnTheBatch)
{
    // The user and both batches are written before the main window is created, so they are there
    // when it opens the company folder.
    Company->Db().ExecuteScript(
        QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"
                       "INSERT INTO BATCHES (ID, NR, DATE, MODULEID, ISDELETED, BATCHCODEID) VALUES "
                       "(40, 7, '2014-05-06', 'P', 0, 2), (41, 8, '2014-05-07', 'P', 0, 2);"));
    Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
    TfrmUserLogin login;
    login.OpenUsers();
    ASSERT_TRUE(login.SelectUser(QStringLiteral("Mari")));
    ASSERT_NE(DocumentEditor('P'), nullptr);
    Main->OpenDocumentById(QStringLiteral("P"), 40);
    ASSERT_NE(frmJournalEntry, nullptr);
    EXPECT_TRUE(frmJournalEntry->isVisible());
    EXPECT_EQ(frmJournalEntry->edtBatchCode->text(), QStringLiteral("7"));
    // The older of the two is the list's last row.
    EXPECT_TRUE(frmJournalEntry->btnPrev->isEnabled());
    // Batch 41 is a day newer and stands above 40, so only Previous leads anywhere.
    EXPECT_FALSE(frmJournalEntry->btnNext->isEnabled());
    EXPECT_FALSE(DocumentEditor('P')->Busy());
}

// Runs each TEST_P of JournalEntryTest once on a file company and once on a server company. The
// dispatch test is a TEST_F and runs once; a class derived from JournalEntryTest needs an
// instantiation of its own.
INSTANTIATE_TEST_SUITE_P(Engines, JournalEntryTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
