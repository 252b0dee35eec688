/*
 * Tests the rules for accounts and other code lists: deleting a record, checking and saving an
 * account card, default accounts and the code dialog, each on both kinds of company database. The
 * delete tests mostly insert a record and a reference to it with SQL, then call the delete with a
 * callback that stands for the user's answer, and look at the outcome, the messages and the table.
 * Where a write must be all or nothing, a loop makes the first, second, third write fail and so on
 * until one round goes through, comparing the data after each failure. A second connection plays
 * another workstation, in some tests from inside the question.
 */
#include "ledger/uAccounts.h"
#include "ledger/uDefaultAccounts.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tRows.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every case runs on a company folder and on a company database on a server.
class RegisterRecordsTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        // The server run needs a test server, which is checked before a company is created on it.
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(GetParam(), QStringLiteral("EE"));
        // Each id is read right after its own insert, before the next one replaces it. The lines
        // differ for a reason: the account card refuses the heading, and default accounts refuse
        // an account tied to the money line.
        Db().Execute(QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID) VALUES "
                                    "(1, 'B1', 'Cash line', 2)"));
        balanceLine = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID) VALUES "
                                    "(1, 'B0', 'Heading', 1)"));
        headingLine = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID) VALUES "
                                    "(2, ' RAHA', 'Money', 2)"));
        moneyLine = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID) VALUES "
                                    "(2, 'CF1', 'Operating', 2)"));
        flowLine = int(Db().LastInsertId());
    }
    // A failed ASSERT leaves a test in the middle of its loop with the failure still set. Clearing
    // it here keeps it from hitting the next test.
    void TearDown() override { TDatabase::FailNthWriteForTests(0); }
    TDatabase& Db() { return company->Db(); }

    // Inserts the row directly, past SaveAccount, so no check runs and no parent is derived. The
    // account gets the ordinary balance line; isParent 1 makes it a summary account.
    int AddAccount(const QString& code, int isParent = 0, int cashFlow = 0)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, REPORTDESCID, CASHFLOWID) "
                           "VALUES (?, 'Account', 0, ?, ?, ?)"),
            {code, isParent, balanceLine, cashFlow});
        return int(Db().LastInsertId());
    }
    int Count(const QString& sql, const QVariantList& values = {})
    {
        return Db().ExecuteScalar(sql, values).toInt();
    }
    // Every row of the table in key order, as text.
    QStringList Snapshot(const char* table, const char* key = "ID")
    {
        return TableAsText(Db(), QLatin1String(table), QLatin1String(key));
    }

    std::unique_ptr<TEngineCompany> company;
    // Ids of the four report lines, filled in by SetUp anew for each test.
    int balanceLine = 0, headingLine = 0, moneyLine = 0, flowLine = 0;
};

// Each kind of use repeats this same text, so tests count the copies to see how many kinds were
// found.
const QString InUse = QLatin1String(AccountInUseText);

// Every place that refers to an account keeps it: the window's references stop at once with one
// message, the documents' give one message per kind of use.
TEST_P(RegisterRecordsTest, AnAccountInUseIsNeverDeleted)
{
    // Insert creates one reference to the account, Messages is how many refusals it must give, and
    // Free is what IsAccountFree answers for it.
    struct Case {
        const char* Name;
        const char* Insert; // ? is the account's id
        int Messages;
        bool Free; // IsAccountFree
    };
    // Free and deletable are two different things. IsAccountFree says true for archived entries,
    // bill lines and archived invoice lines, yet the delete still refuses those accounts. It says
    // false for references from registers and settings.
    const Case cases[] = {
        {"archived entry", "INSERT INTO ENTRIES_ARCHIVE (BATCHID, NR, ACCOUNTID) VALUES (1, 1, ?)", 1, true},
        {"article profit", "INSERT INTO ARTICLES (CODE, PROFITACCOUNTID) VALUES ('A', ?)", 1, false},
        {"bill line", "INSERT INTO BILLDETAILS (BILLID, ACCOUNTID) VALUES (1, ?)", 1, true},
        {"archived invoice line", "INSERT INTO INVOICEDETAILS_ARCHIVE (ID, ACCOUNTID) VALUES (1, ?)", 1,
         true},
        {"cash desk", "INSERT INTO CASH (NAME, ACCOUNTID) VALUES ('C', ?)", 1, false},
        {"bank", "INSERT INTO BANK (BANKNAME, ACCOUNTID) VALUES ('B', ?)", 1, false},
        {"VAT rate", "INSERT INTO TAXES (CODE, PURCHASEACCOUNTID) VALUES ('T', ?)", 1, false},
        {"vendor prepayment", "INSERT INTO CONTACTS (CUSTOMERNO, VPPACCOUNTID) VALUES ('V', ?)", 1, false},
        {"default account", "INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('default-accounts-7', ?)", 1,
         false},
        {"pppa", "INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('pppa', ?)", 1, false},
        {"asset group", "INSERT INTO FASSETGROUPS (Description, AmortAccountID) VALUES ('G', ?)", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The position in the table makes the code unique: U0, U1 and so on.
        const int id = AddAccount(QStringLiteral("U%1").arg(&c - cases));
        // USERSETTINGS keeps the account id as text, so for those cases the value is bound as a
        // string instead of a number.
        QVariant value = id;
        if (QByteArray(c.Insert).contains("USERSETTINGS"))
            value = QString::number(id);
        Db().Execute(QLatin1String(c.Insert), {value});
        EXPECT_EQ(IsAccountFree(Db(), id), c.Free);
        const QStringList before = Snapshot("ACCOUNTS");
        bool asked = false;
        // The callback agrees, so a use that went unnoticed would delete the account and show up
        // in the snapshot as well as in asked.
        const TDeleteResult r = DeleteCodeListRecord(Db(), QLatin1String(CodeList::Accounts), id, {}, [&] {
            asked = true;
            return true;
        });
        EXPECT_EQ(r.Outcome, TDeleteOutcome::InUse);
        EXPECT_EQ(r.Messages, QStringList(c.Messages, InUse));
        EXPECT_FALSE(asked);
        EXPECT_EQ(Snapshot("ACCOUNTS"), before);
    }
    // Entries, bill lines and invoice lines: three messages, no question.
    const int busy = AddAccount(QStringLiteral("BUSY"));
    Db().Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID) VALUES (9, 1, ?)"), {busy});
    Db().Execute(QStringLiteral("INSERT INTO BILLDETAILS (BILLID, ACCOUNTID) VALUES (9, ?)"), {busy});
    Db().Execute(QStringLiteral("INSERT INTO INVOICEDETAILS (INVOICEID, ACCOUNTID) VALUES (9, ?)"), {busy});
    // One reference in each of three document tables gives three messages, because the documents
    // are counted by kind and the search does not stop at the first.
    EXPECT_EQ(CodeListUses(Db(), QLatin1String(CodeList::Accounts), busy, {}), QStringList(3, InUse));

    // A free account: "No" leaves it, "Yes" deletes it.
    const int free = AddAccount(QStringLiteral("FREE"));
    // The callback answers in place of the user. It is reached only because nothing refers to the
    // account.
    EXPECT_EQ(
        DeleteCodeListRecord(Db(), QLatin1String(CodeList::Accounts), free, {}, [] { return false; }).Outcome,
        TDeleteOutcome::Declined);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE ID = ?"), {free}), 1);
    EXPECT_EQ(
        DeleteCodeListRecord(Db(), QLatin1String(CodeList::Accounts), free, {}, [] { return true; }).Outcome,
        TDeleteOutcome::Deleted);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE ID = ?"), {free}), 0);
}

TEST_P(RegisterRecordsTest, TheOtherListsNameTheirUses)
{
    const QString tax = QStringLiteral("Tax account is in use. Can not delete");
    const QString vendor = QStringLiteral("Vendor is in use. Can not delete");
    // A built-in batch code is kept even unused.
    Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('  PR', 'System')"));
    const int system = int(Db().LastInsertId());
    // Nothing refers to this code; its built-in form alone is enough for the refusal.
    EXPECT_EQ(CodeListUses(Db(), QLatin1String(CodeList::BatchCodes), system, {}),
              QStringList{QStringLiteral("Transaction Code is in use. Can not delete")});
    // A tax collector in a declaration only: one message.
    Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, ISTAXCOLLECTOR) VALUES ('TAXA', 1)"));
    const int collector = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("INSERT INTO TAXDECLARATION (TaxID) VALUES (?)"), {collector});
    EXPECT_EQ(CodeListUses(Db(), QLatin1String(CodeList::Vendors), collector, {}), QStringList{tax});
    // The system's VAT collector, unused.
    Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, ISTAXCOLLECTOR) VALUES ('vat', 1)"));
    const int vat = int(Db().LastInsertId());
    // The last argument names the system's VAT collector. The contact is stored as 'vat' and still
    // matches 'VAT', so case does not count.
    EXPECT_EQ(CodeListUses(Db(), QLatin1String(CodeList::Vendors), vat, QStringLiteral("VAT")),
              QStringList{tax});
    // An ordinary vendor with an open item; one with a bill and a payment.
    Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO) VALUES ('V1')"));
    const int open = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("INSERT INTO PAID2 (PARTNERID) VALUES (?)"), {open});
    EXPECT_EQ(CodeListUses(Db(), QLatin1String(CodeList::Vendors), open, {}), QStringList{tax});
    Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO) VALUES ('V2')"));
    const int billed = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("INSERT INTO BILLS_ARCHIVE (ID, PARTNERID) VALUES (5, ?)"), {billed});
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTS (PARTNERID) VALUES (?)"), {billed});
    // The archived bill and the payment are two kinds of use, so the vendor message comes twice.
    EXPECT_EQ(CodeListUses(Db(), QLatin1String(CodeList::Vendors), billed, {}),
              (QStringList{vendor, vendor}));
    // Departments, currencies, countries.
    Db().Execute(QStringLiteral("INSERT INTO CURRENCYRATES (CURRENCYID) VALUES (77)"));
    // No records are created for the ids 77, 78 and 79. The check looks at what refers to an id,
    // not at whether the record itself exists.
    EXPECT_EQ(CodeListUses(Db(), QLatin1String(CodeList::Currencies), 77, {}).size(), 1);
    Db().Execute(QStringLiteral("INSERT INTO INVOICES_ARCHIVE (ID, DIVISIONID) VALUES (1, 78)"));
    EXPECT_EQ(CodeListUses(Db(), QLatin1String(CodeList::Divisions), 78, {}),
              QStringList{QStringLiteral("Department is in use. Can not delete")});
    EXPECT_TRUE(CodeListUses(Db(), QLatin1String(CodeList::Countries), 79, {}).isEmpty());
    // An unknown list has to throw. An empty answer would look like a record without uses, which
    // may be deleted.
    EXPECT_THROW(CodeListUses(Db(), QStringLiteral("Nothing"), 1, {}), EDatabaseError);
}

// A delete whose n-th write fails changes nothing; another workstation posting an entry between the
// question and the delete refuses it.
TEST_P(RegisterRecordsTest, ADeleteIsOneUnitAndChecksAgainAfterTheQuestion)
{
    const int id = AddAccount(QStringLiteral("DEL"));
    const QStringList before = Snapshot("ACCOUNTS");
    // The same account serves all rounds, which works only if each failed delete leaves it in
    // place. The loop ends with the first delete that goes through.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            DeleteCodeListRecord(Db(), QLatin1String(CodeList::Accounts), id, {}, [] { return true; });
        } catch (const EEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
            EXPECT_EQ(Snapshot("ACCOUNTS"), before);
            ASSERT_LT(n, 20); // a save that never goes through
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        // At least one round must have failed, otherwise the simulated failure never reached the
        // delete and the loop proved nothing.
        EXPECT_GE(n, 2);
        break;
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE ID = ?"), {id}), 0);

    const int raced = AddAccount(QStringLiteral("RACE"));
    TDatabase other;
    company->Connect(other);
    // The entry is added while the question is open, after a first check that found no use. Only a
    // second check after the answer can still see it and turn the "yes" into a refusal.
    const TDeleteResult r = DeleteCodeListRecord(Db(), QLatin1String(CodeList::Accounts), raced, {}, [&] {
        other.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID) VALUES (3, 1, ?)"),
                      {raced});
        return true;
    });
    other.Close();
    EXPECT_EQ(r.Outcome, TDeleteOutcome::InUse);
    EXPECT_EQ(r.Messages, QStringList{InUse});
    // The account must still be there, since the new entry refers to it.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE ID = ?"), {raced}), 1);
}

// Every list's delete: a delete whose n-th write fails leaves the table as it was; a use that
// another workstation adds while the question is open keeps the row.
TEST_P(RegisterRecordsTest, EveryListsDeleteIsOneUnitAndChecksAfterTheQuestion)
{
    // Row inserts the record into Table, and Key is the column that identifies it, which is
    // AUTOINC for COMBO and ID for the others. Use adds one reference from elsewhere.
    struct Case {
        const char* List;
        const char* Table;
        const char* Key;
        const char* Row;
        const char* Use; // ? is the row's key
    };
    // A new case must write its code as the quoted text 'Q1', because the second half of the loop
    // turns exactly that text into 'Q2' to get another record. Its Use may take only one
    // parameter, the key.
    const Case cases[] = {
        {CodeList::Accounts, "ACCOUNTS", "ID", "INSERT INTO ACCOUNTS (CODE, NAME) VALUES ('Q1', 'x')",
         "INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID) VALUES (3, 1, ?)"},
        {CodeList::Currencies, "CURRENCIES", "ID", "INSERT INTO CURRENCIES (CODE, NAME) VALUES ('Q1', 'x')",
         "INSERT INTO CURRENCYRATES (CURRENCYID) VALUES (?)"},
        {CodeList::BatchCodes, "BATCHCODES", "ID", "INSERT INTO BATCHCODES (CODE, NAME) VALUES ('Q1', 'x')",
         "INSERT INTO BATCHES (BATCHCODEID) VALUES (?)"},
        {CodeList::Countries, "COMBO", "AUTOINC",
         "INSERT INTO COMBO (Type, CODE, Value1, Deleted) VALUES ('country', 'Q1', 'x', '-')",
         "INSERT INTO CONTACTS (CUSTOMERNO, COUNTRY_ID) VALUES ('C', ?)"},
        {CodeList::Comments, "COMMENTS", "ID", "INSERT INTO COMMENTS (CODE) VALUES ('Q1')",
         "INSERT INTO INVOICES (COMMENT1ID) VALUES (?)"},
        {CodeList::Projects, "PROJECTS", "ID", "INSERT INTO PROJECTS (CODE, NAME) VALUES ('Q1', 'x')",
         "INSERT INTO SPROJECTS (GROUPID, DOCDATE) VALUES (?, '2014-05-31')"},
        {CodeList::CostCentres, "EXPENSES", "ID", "INSERT INTO EXPENSES (CODE, NAME) VALUES ('Q1', 'x')",
         "INSERT INTO SEXPENSES (GROUPID, DOCDATE) VALUES (?, '2014-05-31')"},
        {CodeList::Groups, "GROUPS", "ID", "INSERT INTO GROUPS (CODE, INFO, TYPEID) VALUES ('Q1', 'x', 2)",
         "INSERT INTO ARTICLES (CODE, GROUPID) VALUES ('A', ?)"},
    };
    const auto yes = [] { return true; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.List);
        const QString list = QLatin1String(c.List);
        const QString exists = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                                   .arg(QLatin1String(c.Table), QLatin1String(c.Key));
        Db().Execute(QLatin1String(c.Row));
        const int id = int(Db().LastInsertId());
        // Ordered by the list's own key column, since COMBO is identified by AUTOINC.
        const QStringList before = Snapshot(c.Table, c.Key);
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            TDatabase::FailNthWriteForTests(n);
            try {
                // A simulated failure leaves DeleteCodeListRecord as an exception and goes past
                // this check to the handler, so the outcome is compared only when the delete
                // returns.
                EXPECT_EQ(DeleteCodeListRecord(Db(), list, id, {}, yes).Outcome, TDeleteOutcome::Deleted);
            } catch (const EEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Snapshot(c.Table, c.Key), before);
                ASSERT_LT(n, 20); // a save that never goes through
                continue;
            }
            TDatabase::FailNthWriteForTests(0);
            break;
        }
        EXPECT_EQ(Count(exists, {id}), 0);

        // The first record is gone by now, so the race needs one of its own.
        Db().Execute(QString::fromLatin1(c.Row).replace(QLatin1String("'Q1'"), QLatin1String("'Q2'")));
        const int raced = int(Db().LastInsertId());
        TDatabase other;
        company->Connect(other);
        // As with accounts, the reference arrives between the question and the delete. Each list
        // has to look again after the answer.
        const TDeleteResult r = DeleteCodeListRecord(Db(), list, raced, {}, [&] {
            other.Execute(QLatin1String(c.Use), {raced});
            return true;
        });
        other.Close();
        EXPECT_EQ(r.Outcome, TDeleteOutcome::InUse);
        // One reference was added, so exactly one message must come back.
        EXPECT_EQ(r.Messages.size(), 1);
        EXPECT_EQ(Count(exists, {raced}), 1);
    }
}

TEST_P(RegisterRecordsTest, TheCardChecksRunInTheirOrder)
{
    // Used twice below: as a code that a new account may not take, and as the account that may
    // keep its own code in an edit.
    const int existing = AddAccount(QStringLiteral("1000"));
    struct Case {
        const char* Name;
        std::function<void(TAccountCardSave&)> Change;
        const char* Refusal;
    };
    // The first case shows that the unchanged card passes, so each refusal comes from the one
    // change made to it. An empty Refusal means accepted. TypeId 2 turns the request for a balance
    // sheet line into one for an income statement line. An apostrophe counts as a blank, so "'  "
    // is an empty code. A missing cash flow is refused for EE but not for UK, and a summary
    // account needs neither kind of line.
    const Case cases[] = {
        {"accepted", [](TAccountCardSave&) {}, ""},
        {"heading line", [&](TAccountCardSave& s) { s.Values.ReportDescId = headingLine; },
         "Please make selection for Balance Sheet Description"},
        {"no line, revenue", [](TAccountCardSave& s) { s.Values.ReportDescId = 0, s.Values.TypeId = 2; },
         "Please make selection for Income Statement Description"},
        {"code taken", [](TAccountCardSave& s) { s.Values.Code = QStringLiteral("1000"); },
         AccountCodeExistsText},
        {"own code on edit",
         [&](TAccountCardSave& s) {
             s.Adding = false, s.Values.Id = existing,
             s.Values.Code = s.OriginalCode = QStringLiteral("1000");
         },
         ""},
        {"blank code", [](TAccountCardSave& s) { s.Values.Code = QStringLiteral("'  "); },
         "Please enter code"},
        {"blank name", [](TAccountCardSave& s) { s.Values.Name = QStringLiteral(" "); }, "Please enter name"},
        {"no cash flow in EE", [](TAccountCardSave& s) { s.Values.CashFlowId = 0; },
         "Select Cash Flow description"},
        {"no cash flow in UK",
         [](TAccountCardSave& s) { s.Values.CashFlowId = 0, s.Country = QStringLiteral("UK"); }, ""},
        {"summary needs no lines",
         [](TAccountCardSave& s) { s.Values.IsParent = 1, s.Values.ReportDescId = s.Values.CashFlowId = 0; },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts again from a complete, valid card, so no change carries over to the
        // next one.
        TAccountCardSave save;
        save.Country = QStringLiteral("EE");
        save.Values.Code = QStringLiteral("2000");
        save.Values.Name = QStringLiteral("Bank");
        save.Values.ReportDescId = balanceLine;
        save.Values.CashFlowId = flowLine;
        // Runs after the valid values are set, so that the case's change is the one that stands.
        c.Change(save);
        EXPECT_EQ(CheckAccountCard(Db(), save), QLatin1String(c.Refusal));
    }
}

// The parent is looked for among the codes that begin the new code. Accounts 1, 12 and 121 are
// summaries and 13 is not.
TEST_P(RegisterRecordsTest, TheParentIsTheLongestSummaryPrefix)
{
    const int one = AddAccount(QStringLiteral("1"), 1);
    const int twelve = AddAccount(QStringLiteral("12"), 1);
    const int own = AddAccount(QStringLiteral("121"), 1);
    AddAccount(QStringLiteral("13"), 0);
    // An account's own code does not count as its prefix, so 121 goes under 12, while the longer
    // 1211 does go under 121.
    EXPECT_EQ(DeriveParentId(Db(), QStringLiteral("121"), 0), twelve);
    EXPECT_EQ(DeriveParentId(Db(), QStringLiteral("1211"), 0), own);
    // 13 is the longer prefix of 135 but not a summary account, so the search falls back to 1.
    EXPECT_EQ(DeriveParentId(Db(), QStringLiteral("135"), 0), one);
    // Without a matching summary account the parent passed in is returned as it is; no account 42
    // is created here.
    EXPECT_EQ(DeriveParentId(Db(), QStringLiteral("9"), 42), 42);
}

TEST_P(RegisterRecordsTest, SavingAnAccountIsOneUnitAndWritesEmptiesAsZero)
{
    TAccountValues v;
    v.Code = QStringLiteral("4'01");
    v.Name = QStringLiteral("Sales");
    v.TypeId = 2;
    // The n-th write failing leaves the chart as it was; the save then writes once.
    const auto saveOnce = [&](const TAccountValues& values) {
        const QStringList before = Snapshot("ACCOUNTS");
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            TDatabase::FailNthWriteForTests(n);
            try {
                const int saved = SaveAccount(Db(), values);
                TDatabase::FailNthWriteForTests(0);
                // A save that reported success without writing anything would be caught here.
                EXPECT_NE(Snapshot("ACCOUNTS"), before);
                return saved;
            } catch (const EEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Snapshot("ACCOUNTS"), before);
                // The lambda returns a value, and ASSERT macros can be used only in functions
                // returning void, so the limit is reported with ADD_FAILURE and a return.
                if (n >= 20) {
                    ADD_FAILURE() << "a save that never goes through";
                    return 0;
                }
            }
        }
    };
    // Id is not set in v, so this save inserts the account and returns its new id.
    const int id = saveOnce(v);
    const TAccountValues saved = LoadAccount(Db(), id);
    // The apostrophe was turned into a blank on the way in: 4'01 is stored as 4 01.
    EXPECT_EQ(saved.Code, QStringLiteral("4 01"));
    EXPECT_EQ(Db().ExecuteRows(QStringLiteral("SELECT PARENTID, REPORTDESCID, CASHFLOWID, ISDELETED FROM "
                                              "ACCOUNTS WHERE ID = ?"),
                               {id})
                  .front(),
              (QVariantList{0, 0, 0, 0}));
    // An edit writes by ID; one whose row another workstation deleted is refused.
    v.Id = id;
    v.Name = QStringLiteral("Sales of goods");
    // The code is unchanged, so the save must not take the account's own row for a duplicate.
    EXPECT_EQ(saveOnce(v), id);
    EXPECT_EQ(LoadAccount(Db(), id).Name, v.Name);
    Db().Execute(QStringLiteral("DELETE FROM ACCOUNTS WHERE ID = ?"), {id});
    try {
        // The row is gone, so the edit must be refused and not turned into an insert; the count at
        // the end confirms that no row came back.
        SaveAccount(Db(), v);
        FAIL() << "saved";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QLatin1String(AccountDeletedText));
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE ID = ?"), {id}), 0);
}

// Two workstations adding one code at once: one row, one refusal. A stale card saved after another
// workstation took its code or deleted the account is refused.
TEST_P(RegisterRecordsTest, ASecondWorkstationSavingAnAccount)
{
    // Two workers each save the same new code once. The one that returns an id adds to Numbers,
    // and the one refused returns nullopt and adds to neither list.
    const TNumbersTaken taken =
        TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 1,
                          [](TDatabase& db, int) -> std::optional<int> {
                              TAccountValues v;
                              v.Code = QStringLiteral("7777");
                              v.Name = QStringLiteral("Twice");
                              try {
                                  return SaveAccount(db, v);
                              } catch (const EEngineError&) {
                                  // Engine errors are handled ahead of the wider database error
                                  // and passed on, so that only the "code exists" refusal counts
                                  // as the expected way to lose.
                                  throw;
                              } catch (const EDatabaseError& e) {
                                  if (e.Message() == QLatin1String(AccountCodeExistsText))
                                      return std::nullopt;
                                  throw;
                              }
                          });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers.size(), 1u);
    // Checks the table itself, since one reported success would not rule out a second row.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE CODE = '7777'")), 1);

    // The card is loaded before the other connection changes anything, so it is out of date from
    // then on.
    TAccountValues card = LoadAccount(Db(), AddAccount(QStringLiteral("8000")));
    TDatabase other;
    company->Connect(other);
    other.Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME) VALUES ('8001', 'Other')"));
    card.Code = QStringLiteral("8001");
    const QStringList before = Snapshot("ACCOUNTS");
    // EXPECT_THROW looks only at the type. The inner handler checks the message first and throws
    // again, so that the refusal is known to be about the code.
    EXPECT_THROW(
        {
            try {
                SaveAccount(Db(), card);
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(e.Message(), QLatin1String(AccountCodeExistsText));
                throw;
            }
        },
        EDatabaseError);
    other.Execute(QStringLiteral("DELETE FROM ACCOUNTS WHERE ID = ?"), {card.Id});
    other.Close();
    // Back to its own code, which leaves the deleted row as the reason for the refusal.
    card.Code = QStringLiteral("8000");
    try {
        SaveAccount(Db(), card);
        ADD_FAILURE() << "saved";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QLatin1String(AccountDeletedText));
    }
    // before already held 8001. Account 8000 has been deleted since, so one row fewer means that
    // neither refused save added anything.
    EXPECT_EQ(Snapshot("ACCOUNTS").size(), before.size() - 1);
}

TEST_P(RegisterRecordsTest, DefaultAccountsNeedAFullSetWithoutMoneyAccounts)
{
    // Starts without stored default accounts, so that loading gives "0" for all eleven.
    Db().Execute(QStringLiteral("DELETE FROM USERSETTINGS WHERE NAME LIKE 'default-accounts%'"));
    EXPECT_EQ(LoadDefaultAccounts(Db()), QStringList(11, QStringLiteral("0")));
    // The two accounts differ only in code and cash flow line, and that line is what makes the
    // second one a money account.
    const int plain = AddAccount(QStringLiteral("D1"), 0, flowLine);
    const int money = AddAccount(QStringLiteral("D2"), 0, moneyLine);
    const QStringList full(11, QString::number(plain));
    QStringList withOne = full, withMoney = full, withText = full;
    // Each list departs from the full set in one place. Account 1 counts as not chosen, and so
    // does text that is not a plain number, so both give the "incomplete" message.
    withOne[7] = QStringLiteral("1");
    withMoney[3] = QString::number(money);
    withText[2] = QStringLiteral("1 OR 1=1");
    EXPECT_EQ(CheckDefaultAccounts(Db(), withOne), QLatin1String(DefaultAccountsIncompleteText));
    EXPECT_EQ(CheckDefaultAccounts(Db(), withText), QLatin1String(DefaultAccountsIncompleteText));
    EXPECT_EQ(CheckDefaultAccounts(Db(), withMoney), QLatin1String(DefaultAccountsMoneyText));
    // Saving checks the set itself and does not rely on the caller having done so; the load that
    // follows shows that nothing was stored.
    EXPECT_THROW(SaveDefaultAccounts(Db(), withMoney), EDatabaseError);
    EXPECT_EQ(LoadDefaultAccounts(Db()), QStringList(11, QStringLiteral("0")));

    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            SaveDefaultAccounts(Db(), full);
        } catch (const EEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
            // After a failed write all eleven must still read "0". A set stored in part would mix
            // old and new accounts.
            EXPECT_EQ(LoadDefaultAccounts(Db()), QStringList(11, QStringLiteral("0")));
            ASSERT_LT(n, 40); // a save that never goes through (a missing key is an update and an insert)
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        // The set has eleven keys, so a much smaller count would mean that the failures did not
        // reach all through the save.
        EXPECT_GE(n, 11);
        break;
    }
    TDatabase other;
    company->Connect(other);
    // Read through another connection, so the set has to be stored for others to see and not just
    // for the one that saved it.
    EXPECT_EQ(LoadDefaultAccounts(other), full);
    other.Close();

    // Two workstations saving their sets at once: each set is stored whole, the later one stays.
    const int second = AddAccount(QStringLiteral("D3"), 0, flowLine);
    const QStringList sets[2] = {full, QStringList(11, QString::number(second))};
    // Two workers save five times each, which makes the ten results below, and w selects the set a
    // worker always writes.
    const TNumbersTaken taken = TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, 5,
                                                  [&](TDatabase& db, int w) {
                                                      SaveDefaultAccounts(db, sets[w]);
                                                      return std::optional<int>(w);
                                                  });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers.size(), 10u);
    const QStringList stored = LoadDefaultAccounts(Db());
    // Which worker comes last is open, so either set will do. A mixture of the two equals neither
    // and fails.
    EXPECT_TRUE(stored == sets[0] || stored == sets[1]) << stored.join(QLatin1Char(' ')).toStdString();

    // A failing money-account query refuses the set.
    Db().Execute(QStringLiteral("ALTER TABLE REPORTDESCS RENAME TO REPORTDESCS_GONE"));
    // Without REPORTDESCS it cannot be told whether an account is a money account, so the set is
    // refused. Only the start of the message is compared, since the rest may differ between the
    // engines.
    EXPECT_TRUE(
        CheckDefaultAccounts(Db(), full).startsWith(QStringLiteral("The accounts could not be checked")));

    // The filter is built from its two numbers alone, so the missing table does not matter here.
    // The second one is not used for (2, 9), but excludes account 9 for (6, 9).
    EXPECT_EQ(DefaultAccountLookupFilter(0, 0), QString());
    EXPECT_EQ(DefaultAccountLookupFilter(2, 9), QStringLiteral("ID <> 1 AND ISPARENT = 0 AND TYPEID = 3"));
    EXPECT_EQ(DefaultAccountLookupFilter(6, 9),
              QStringLiteral("ID <> 1 AND ISPARENT = 0 AND TYPEID IN (0, 1) AND ID <> 9"));
}

} // namespace

#include "ledger/uCodeEdit.h"

namespace {

// The fixture is still visible in this second unnamed namespace, because both belong to the same
// translation unit. An empty refusal means the entry is accepted.
TEST_P(RegisterRecordsTest, TheCodeDialogChecks)
{
    Db().Execute(QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME) VALUES ('QQQ', 'Dollar')"));
    // With this id the currency may keep its code QQQ, while the same code with id 0, a new entry,
    // is taken.
    const int usd = int(Db().LastInsertId());
    struct Case {
        const char* Name;
        const char* Table;
        const char* Code;
        const char* Text;
        int Id;
        bool ReadOnly;
        const char* Refusal;
    };
    // A code may start neither with a blank nor with an apostrophe, unless it is read-only, as "
    // ZZ" shows. The name is required in the batch code case, while the currency case accepts an
    // empty code.
    const Case cases[] = {
        {"new", "Currencies", "QQZ", "Pound", 0, false, ""},
        {"taken", "Currencies", "QQQ", "Again", 0, false, CodeEditTakenText},
        {"own code", "Currencies", "QQQ", "Dollar", usd, false, ""},
        {"leading blank", "BatchCodes", " X", "X", 0, false, CodeEditFirstBlankText},
        {"built-in, locked", "BatchCodes", "  ZZ", "System", 0, true, ""},
        {"apostrophe first", "BatchCodes", "'X", "X", 0, false, CodeEditFirstBlankText},
        {"empty name", "BatchCodes", "X", "", 0, false, CodeEditEmptyText},
        {"empty code", "Currencies", "", "None", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(CheckCodeEdit(Db(), QLatin1String(c.Table), QLatin1String(c.Code),
                                QString::fromUtf8(c.Text), c.Id, c.ReadOnly),
                  QLatin1String(c.Refusal));
    }
    // ACCOUNTS is not a table of this dialog, so it must throw and not be accepted with an empty
    // answer.
    EXPECT_THROW(
        CheckCodeEdit(Db(), QStringLiteral("ACCOUNTS"), QStringLiteral("1"), QStringLiteral("x"), 0, false),
        EDatabaseError);
}

} // namespace

// Runs each test of the fixture twice, on a company folder and on a server, including the code
// dialog test declared after the first namespace was closed. CompanyEngineName supplies the
// engine's part of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, RegisterRecordsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
