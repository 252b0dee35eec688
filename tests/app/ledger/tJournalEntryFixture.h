#pragma once
// The journal entry editor over an Estonian company in 2014 with Mari logged in, two accounts of its
// own and the clock fixed; shared by the editor's window tests, which run on both engines (a company
// folder, and a company database on the test server).

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "ledger/fJournalEntry.h"
#include "ledger/fJournalEntryOpen.h"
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
#include "tests/app/ledger/tLedgerSession.h"
#include "tests/support/tGridKeys.h"
#include "tests/support/tHeaderKeys.h"
#include "tests/support/uCompanyFixture.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

const TDateTime JournalEntryDay = EncodeDate(2014, 5, 6);

// The editor over an Estonian company in 2014 with Mari logged in, two accounts of its own and
// the clock fixed, on the engine of the test's parameter.
class JournalEntryTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        ZOLBEK_REQUIRE_SERVER_FOR(GetParam());
        SetClockForTests(JournalEntryDay + EncodeTime(10, 0, 0, 0));
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        company = std::make_unique<TLedgerCompany>(GetParam());
        data = company->Open(privateDir.path(), messages);
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->EuroDate = EncodeDate(2011, 1, 1);
        dialog = std::make_unique<TfrmDialog>();
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        bank = AddAccount(QStringLiteral("1010"), QStringLiteral("Bank"));
        sales = AddAccount(QStringLiteral("3010"), QStringLiteral("Sales"));
        usd = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'")).toInt();
        eur = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
    }
    void TearDown() override
    {
        if (!data) {
            TModalHub::Reset();
            ResetClockForTests();
            return; // skipped before the company was made
        }
        TDatabase::FailNthWriteForTests(0);
        window.reset();
        login.reset();
        dialog.reset();
        localization.reset();
        InstallWindowHooks();
        if (data)
            data->SetSessionActive(false);
        data.reset();
        TModalHub::Reset();
        ResetClockForTests();
    }
    TDatabase& Db() { return *data->database; }
    int AddAccount(const QString& code, const QString& name)
    {
        Db().Execute(
            QStringLiteral(
                "INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) VALUES (?, ?, 0, 0, 0)"),
            {code, name});
        return Db().ExecuteScalar(QStringLiteral("SELECT ID FROM ACCOUNTS WHERE CODE = ?"), {code}).toInt();
    }
    void Open()
    {
        window = std::make_unique<TfrmJournalEntry>();
        window->Show();
    }
    TGridColumn* Column(const char* name) { return window->cxEntries->ColumnByName(QLatin1String(name)); }
    // Keys and clicks on the lines as the user's.
    TGridKeys Keys() const { return TGridKeys(window->cxEntries); }
    // The account of a line chosen as the user does: its code typed into the cell and Tab (TGridKeys);
    // false when the cell does not keep the account.
    bool ChooseAccount(int row, int account) { return ChooseAccount(*window, row, account); }
    bool ChooseAccount(TfrmJournalEntry& form, int row, int account)
    {
        const QString code =
            Db().ExecuteScalar(QStringLiteral("SELECT CODE FROM ACCOUNTS WHERE ID = ?"), {account})
                .toString();
        TDBGrid* grid = form.cxEntries;
        return TGridKeys(grid).TypeAndTab(row, grid->ColumnByName(QStringLiteral("colAccount")), code) &&
               grid->RowValue(row, QStringLiteral("ACCOUNTID")).toInt() == account;
    }
    // A header look-up filled as the user fills it: a click into it, the code typed (the first key
    // opens the list) and Enter (tHeaderKeys.h); true when it then holds the code.
    static bool TypeHeaderCode(TDBLookupBox* box, const QString& code)
    {
        HeaderKeys::TypeCode(box, code);
        return !box->DroppedDown() && box->Text().compare(code, Qt::CaseInsensitive) == 0;
    }
    // The currency typed into its look-up and, when given, the rate typed over and taken with Enter.
    static bool TypeCurrency(TfrmJournalEntry& form, const QString& code, const QString& rate = {})
    {
        if (!TypeHeaderCode(form.lookupCurrency, code))
            return false;
        if (!rate.isEmpty()) {
            HeaderKeys::Type(form.edtRate, rate);
            QTest::keyClick(form.edtRate, Qt::Key_Return);
            QCoreApplication::processEvents();
        }
        return true;
    }
    // Types a line into the focused row of the grid: account, then the debit or the credit.
    void TypeLine(int row, int account, double debit, double credit)
    {
        TDBGrid* grid = window->cxEntries;
        ASSERT_TRUE(ChooseAccount(row, account));
        if (debit != 0) {
            ASSERT_TRUE(grid->SetCellText(row, Column("colDebit"), QString::number(debit)));
        }
        if (credit != 0) {
            ASSERT_TRUE(grid->SetCellText(row, Column("colCredit"), QString::number(credit)));
        }
    }
    // New, and a balanced transaction of `amount` typed through the grid.
    void EnterBalanced(double amount, const QString& document = {})
    {
        window->btnNewClick();
        ASSERT_TRUE(window->Editing());
        window->edtDocNo->setText(document);
        TypeLine(0, bank, amount, 0);
        window->btnInsertRowClick();
        // The new line comes with the missing credit.
        EXPECT_EQ(window->cxEntries->RowValue(1, QStringLiteral("CREDITCURRENCY")).toDouble(), amount);
        ASSERT_TRUE(ChooseAccount(1, sales));
    }
    int SaveBalanced(double amount)
    {
        EnterBalanced(amount);
        window->btnSaveClick();
        EXPECT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        return window->edtID->text().toInt();
    }
    QVariantList Batch(int id)
    {
        const auto rows = Db().ExecuteRows(QStringLiteral("SELECT NR, CURRENCYID, CURRENCYRATE, TOTALSUM, "
                                                          "MODULEID, DOCUMENT FROM BATCHES WHERE ID = ?"),
                                           {id});
        return rows.empty() ? QVariantList() : rows.front();
    }
    std::vector<QVariantList> Lines(int batchId)
    {
        return Db().ExecuteRows(
            QStringLiteral("SELECT ID, FIRSTID, INVENTORY, DEBITCURRENCY, CREDITCURRENCY, DEBIT, "
                           "CREDIT, ACCOUNTID FROM ENTRIES WHERE BATCHID = ? ORDER BY INVENTORY"),
            {batchId});
    }
    int Count(const QString& sql) { return Db().ExecuteScalar(sql).toInt(); }
    // Jaan's workstation, on its own connection, took the transaction's edit lock at 10:00:00 UTC;
    // returns that time.
    QDateTime TakeLockElsewhere(TDatabase& other, int batchId)
    {
        company->Connect(other);
        TEditLocks theirs(&other);
        const QDateTime taken(QDate(2014, 5, 6), QTime(10, 0, 0), Qt::UTC);
        theirs.Clock = [taken] { return taken; };
        EXPECT_TRUE(theirs.Take(QStringLiteral("GJOURNAL"), batchId, QStringLiteral("Jaan")));
        return taken;
    }

    std::unique_ptr<TLedgerCompany> company;
    std::unique_ptr<TData> data;
    std::unique_ptr<TfrmDialog> dialog;
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmJournalEntry> window;
    QTemporaryDir privateDir;
    QStringList messages;
    int bank = 0, sales = 0, usd = 0, eur = 0;
};

} // namespace
