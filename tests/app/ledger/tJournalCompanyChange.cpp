// The journal editor and its list across company changes: the windows live for the whole run, so
// after the data module opens another company (a folder, then a server database, then the folder
// again) they show that company's journal, and New and Save work on it.
#include "app/fDialog.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "ledger/fJournalEntry.h"
#include "ledger/fJournalEntryOpen.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tCompanyChangeFixture.h"
#include "tests/support/tGridKeys.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class JournalCompanyChangeTest : public CompanyChangeTest {
protected:
    void CloseWindows() override
    {
        list.reset();
        window.reset();
    }
    std::pair<int, int> Accounts(const QString& prefix)
    {
        const auto add = [this](const QString& code, const QString& name) {
            Db().Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                        "VALUES (?, ?, 0, 0, 0)"),
                         {code, name});
            return Db()
                .ExecuteScalar(QStringLiteral("SELECT ID FROM ACCOUNTS WHERE CODE = ?"), {code})
                .toInt();
        };
        return {add(prefix + QStringLiteral("1"), QStringLiteral("Bank")),
                add(prefix + QStringLiteral("2"), QStringLiteral("Sales"))};
    }
    // A line's account chosen as the user does: its code typed into the cell and Tab.
    bool ChooseAccount(int row, int account)
    {
        const QString code =
            Db().ExecuteScalar(QStringLiteral("SELECT CODE FROM ACCOUNTS WHERE ID = ?"), {account})
                .toString();
        TDBGrid* grid = window->cxEntries;
        return TGridKeys(grid).TypeAndTab(row, grid->ColumnByName(QStringLiteral("colAccount")), code) &&
               grid->RowValue(row, QStringLiteral("ACCOUNTID")).toInt() == account;
    }
    // New, one balanced pair of lines and Save, through the window; the saved transaction's id.
    int NewAndSave(std::pair<int, int> accounts, double amount, const QString& document)
    {
        window->btnNewClick();
        EXPECT_TRUE(window->Editing());
        // New gives the day's date and the first line.
        EXPECT_EQ(window->datKuupaev->Date(), EncodeDate(2014, 5, 6));
        EXPECT_EQ(window->tblMEntries->RecordCount(), 1);
        TDBGrid* grid = window->cxEntries;
        window->edtDocNo->setText(document);
        EXPECT_TRUE(ChooseAccount(0, accounts.first));
        EXPECT_TRUE(
            grid->SetCellText(0, grid->ColumnByName(QStringLiteral("colDebit")), QString::number(amount)));
        window->btnInsertRowClick();
        EXPECT_TRUE(ChooseAccount(1, accounts.second));
        window->btnSaveClick();
        EXPECT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        return window->edtID->text().toInt();
    }
    int Stored(int batchId, const QString& document)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BATCHES B JOIN ENTRIES E ON E.BATCHID = B.ID "
                                          "WHERE B.ID = ? AND B.DOCUMENT = ?"),
                           {batchId, document})
            .toInt();
    }

    std::unique_ptr<TfrmJournalEntry> window;
    std::unique_ptr<TfrmJournalEntryOpen> list;
};

// The editor left open through a change shows the new company's transaction whole, its account
// codes included, without the user doing anything.
TEST_F(JournalCompanyChangeTest, AnEditorLeftOpenShowsTheNewCompanyAtOnce)
{
    const auto localAccounts = Accounts(QStringLiteral("10"));
    window = std::make_unique<TfrmJournalEntry>();
    window->Show();
    NewAndSave(localAccounts, 100, QStringLiteral("LOCAL-1"));
    ChangeToServer();
    const auto serverAccounts = Accounts(QStringLiteral("20"));
    NewAndSave(serverAccounts, 250, QStringLiteral("SERVER-1"));
    ChangeToLocal();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->edtDocNo->text(), QStringLiteral("LOCAL-1"));
    TDBGrid* grid = window->cxEntries;
    ASSERT_EQ(grid->DataSet()->RecordCount(), 2);
    EXPECT_EQ(grid->DisplayText(0, grid->ColumnByName(QStringLiteral("colAccount"))), QStringLiteral("101"));
    EXPECT_EQ(grid->DisplayText(1, grid->ColumnByName(QStringLiteral("colAccount"))), QStringLiteral("102"));
}

TEST_F(JournalCompanyChangeTest, NewAndSaveWorkAfterChangingToAServerCompanyAndBack)
{
    const auto localAccounts = Accounts(QStringLiteral("10"));
    window = std::make_unique<TfrmJournalEntry>();
    list = std::make_unique<TfrmJournalEntryOpen>();
    window->Show();
    const int first = NewAndSave(localAccounts, 100, QStringLiteral("LOCAL-1"));
    ASSERT_EQ(Stored(first, QStringLiteral("LOCAL-1")), 2);
    // The windows are closed before a company change.
    window->Close();

    ChangeToServer();
    const auto serverAccounts = Accounts(QStringLiteral("20"));
    window->Show();
    // The server company's journal is empty: nothing of the folder's transaction is shown.
    EXPECT_TRUE(window->edtID->text().isEmpty());
    EXPECT_TRUE(window->edtDocNo->text().isEmpty());
    EXPECT_EQ(window->cxEntries->DataSet()->RecordCount(), 0);
    const int onServer = NewAndSave(serverAccounts, 250, QStringLiteral("SERVER-1"));
    EXPECT_EQ(Stored(onServer, QStringLiteral("SERVER-1")), 2);
    EXPECT_EQ(window->cxEntries->DataSet()->RecordCount(), 2);
    list->Show();
    EXPECT_EQ(list->tblBatches->RecordCount(), 1);
    list->Close();
    window->Close();

    // The code the server company remembered for its next New is forgotten with it, even where the
    // companies are named alike.
    ASSERT_NE(window->viimatikandekood, QStringLiteral("viimatikandekood"));
    ChangeToLocal();
    window->Show();
    EXPECT_EQ(window->edtDocNo->text(), QStringLiteral("LOCAL-1"));
    EXPECT_EQ(window->viimatikandekood, QStringLiteral("viimatikandekood"));
    const int second = NewAndSave(localAccounts, 75, QStringLiteral("LOCAL-2"));
    EXPECT_EQ(Stored(second, QStringLiteral("LOCAL-2")), 2);
    list->Show();
    EXPECT_EQ(list->tblBatches->RecordCount(), 2);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

} // namespace
