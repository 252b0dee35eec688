/*
 * Gives each data-aware test two freshly filled memory tables, each with a data source on it to
 * bind controls to. SetUp fills the accounts before the lines, because the lines refer to accounts
 * by the numbers their ID field hands out. TearDown takes everything apart in reverse, so a test
 * that overrides either method must call this one too.
 */
#pragma once
// Small memory tables for the data-aware tests: journal-like lines and a list of accounts.

#include "tUiFixture.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"

#include <memory>

class TDataUiTest : public TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        Accounts = std::make_unique<TMemTable>(QStringLiteral("UITEST_ACCOUNTS"));
        Accounts->AddFieldDef(QStringLiteral("ID"), ftAutoInc);
        Accounts->AddFieldDef(QStringLiteral("CODE"), ftString, 20);
        Accounts->AddFieldDef(QStringLiteral("NAME"), ftString, 60);
        Accounts->AddFieldDef(QStringLiteral("ACTIVE"), ftInteger);
        Accounts->CreateTable(true);
        Accounts->Open();
        // ID is not set below, so the row order decides it: counting from 1, Cash is 1, Sales 2,
        // Old sales 3 and Purchases 4. Put new accounts at the end, or the account numbers in the
        // lines point elsewhere.
        const struct {
            const char* Code;
            const char* Name;
            int Active;
        } accounts[] = {
            {"1000", "Cash", 1}, {"4000", "Sales", 1}, {"4010", "Old sales", 0}, {"5000", "Purchases", 1}};
        for (const auto& a : accounts) {
            Accounts->Append();
            Accounts->FieldByName(QStringLiteral("CODE"))->SetAsString(QString::fromUtf8(a.Code));
            Accounts->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromUtf8(a.Name));
            Accounts->FieldByName(QStringLiteral("ACTIVE"))->SetAsInteger(a.Active);
            Accounts->Post();
        }
        // Appending leaves the cursor on the last row added; tests start on Cash.
        Accounts->First();

        Lines = std::make_unique<TMemTable>(QStringLiteral("UITEST_LINES"));
        Lines->AddFieldDef(QStringLiteral("ID"), ftAutoInc);
        Lines->AddFieldDef(QStringLiteral("ACCOUNTID"), ftInteger);
        Lines->AddFieldDef(QStringLiteral("MEMO"), ftString, 30);
        Lines->AddFieldDef(QStringLiteral("DEBIT"), ftFloat);
        Lines->AddFieldDef(QStringLiteral("CREDIT"), ftFloat);
        Lines->AddFieldDef(QStringLiteral("INUSE"), ftBoolean);
        Lines->AddFieldDef(QStringLiteral("DOCDATE"), ftDate);
        Lines->CreateTable(true);
        Lines->Open();
        // Account holds an ID, not a CODE: 4 is Purchases (5000). The inactive account 3 has no
        // line. The amounts balance: debit 100 against credit 40.25 + 59.75 = 100.
        const struct {
            int Account;
            const char* Memo;
            double Debit, Credit;
        } lines[] = {{1, "Opening", 100, 0}, {2, "Invoice 7", 0, 40.25}, {4, "Bill 12", 0, 59.75}};
        for (const auto& l : lines) {
            Lines->Append();
            Lines->FieldByName(QStringLiteral("ACCOUNTID"))->SetAsInteger(l.Account);
            Lines->FieldByName(QStringLiteral("MEMO"))->SetAsString(QString::fromUtf8(l.Memo));
            Lines->FieldByName(QStringLiteral("DEBIT"))->SetAsFloat(l.Debit);
            Lines->FieldByName(QStringLiteral("CREDIT"))->SetAsFloat(l.Credit);
            Lines->FieldByName(QStringLiteral("INUSE"))->SetAsBoolean(false);
            Lines->FieldByName(QStringLiteral("DOCDATE"))->SetAsDateTime(EncodeDate(2026, 3, 31));
            Lines->Post();
        }
        Lines->First();
        // The sources get plain pointers; the fixture keeps ownership, so the tables must outlive
        // them.
        AccountsSource = std::make_unique<TDataSource>(Accounts.get());
        LinesSource = std::make_unique<TDataSource>(Lines.get());
    }
    void TearDown() override
    {
        // Sources go before the tables they point to.
        LinesSource.reset();
        AccountsSource.reset();
        Lines.reset();
        Accounts.reset();
        TUiTest::TearDown();
    }
    // The stored value, read past the dataset.
    static QVariant Stored(const QString& sql) { return TDatabase::MemoryDatabase()->ExecuteScalar(sql); }

    // Declared before the sources, so that implicit destruction also removes the sources first.
    std::unique_ptr<TMemTable> Accounts, Lines;
    std::unique_ptr<TDataSource> AccountsSource, LinesSource;
};
