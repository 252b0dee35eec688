/*
 * Runs the checks that decide whether a command of the program may go ahead, against a temporary
 * company filled by plain SQL. A check reads the registers and, where it takes one, a callback for
 * the user's rights, and returns a refusal whose text and follow-up command are both empty when
 * nothing is refused. Most tests walk a table of cases over one shared company, so a loop that
 * writes must undo or delete its rows before the next case. The later tests cover list modes,
 * report entries, the last user's mark, the login decision and the document opening rules.
 */
#include "app/uCommandChecks.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "tests/support/uCompanyFixture.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

// An empty company (only the template's placeholder rows), with the default accounts set and the
// registers filled by each case as it needs.
class CommandChecksTest : public ::testing::Test {
protected:
    // The invoice and bill checks refuse on this setting before they report anything about the
    // registers, so without the "1" their cases would get the default accounts text instead of
    // their own.
    void SetUp() override { SetUserSetting(Db(), QStringLiteral("default-accounts-1"), QStringLiteral("1")); }
    TDatabase& Db() { return Company.Db(); }
    void Run(const char* sql) { Db().Execute(QLatin1String(sql)); }
    // Stands in for the user's rights: a field in the list answers "-", which the checks take as
    // denied, and other fields answer "X". The list is captured by value, so the returned function
    // outlives the temporary list it was made from.
    TRightValue Rights(const QStringList& denied)
    {
        return [denied](const QString& field) {
            return denied.contains(field) ? QStringLiteral("-") : QStringLiteral("X");
        };
    }
    TTempCompany Company;
};

// RELATIONTYPE 0 counts as a customer and 1 as a vendor. The cases use the wrong one on purpose: a
// vendor alone must still give "No customers found".
const char* const Customer = "INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Kask OÜ', 0)";
const char* const Vendor = "INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Mänd AS', 1)";
// Differs from the bill item, apart from code and name, only in ACTIVEIN (0 here, 1 there), so a
// refusal with just the other one present shows that the check looks at ACTIVEIN and not merely
// for a row.
const char* const SalesItem =
    "INSERT INTO ARTICLES (CODE, NAME, ACTIVEIN, TYPEID) VALUES ('S', 'Sale', 0, 2)";
const char* const BillItem = "INSERT INTO ARTICLES (CODE, NAME, ACTIVEIN, TYPEID) VALUES ('B', 'Buy', 1, 2)";
// Differs from the other two items in both ACTIVEIN and TYPEID, so the inventory cases do not tell
// which of the two columns admits it.
const char* const StockItem =
    "INSERT INTO ARTICLES (CODE, NAME, ACTIVEIN, TYPEID) VALUES ('K', 'Stock', 2, 1)";
const char* const BankAccount = "INSERT INTO BANK (BANKNAME) VALUES ('Pank')";
const char* const CashType = "INSERT INTO CASH (NAME, CASHTYPE) VALUES ('Kassa', 1)";
const char* const Invoice = "INSERT INTO INVOICES (ID) VALUES (7)";

TEST_F(CommandChecksTest, EachRegisterMissingRefusesWithTheFollowUpOnlyWithTheRight)
{
    using TCheck = TCommandRefusal (*)(TDatabase&, const TRightValue&);
    // One row of the table. Empty Text and FollowUp together mean that the command is expected to
    // go ahead; a Text with an empty FollowUp means a refusal with nothing to offer, because the
    // user lacks the right.
    struct TCase {
        const char* Label;
        // The five checks in the table share this signature. The depreciation check takes no
        // rights, so it can't be listed here and is tested separately below.
        TCheck Check;
        std::vector<const char*> Setup;
        QStringList Denied;
        const char* Text;
        const char* FollowUp;
    };
    // Where two things are missing, the expected text fixes the order of the checks: with no
    // partner and no bank account the bank check names the partners. Its follow-up prefers vendors
    // and falls back to customers when VENDORS is denied, and is empty when both are.
    const TCase cases[] = {
        {"invoices, no sales item",
         CheckInvoiceCommand,
         {Customer, BillItem},
         {},
         "No active invoice items or services found in the database. Can not continue",
         ItemsCommand},
        {"invoices, no sales item, no items right",
         CheckInvoiceCommand,
         {Customer},
         {"ITEMSANDSERVICES"},
         "No active invoice items or services found in the database. You have also no permission to change "
         "or add "
         "items. Can not continue",
         ""},
        // Once an invoice exists the items are not looked at.
        {"invoices written, no items", CheckInvoiceCommand, {Invoice, Customer}, {}, "", ""},
        {"invoices, no customer",
         CheckInvoiceCommand,
         {SalesItem, Vendor},
         {},
         "No customers found in the database. Can not continue",
         CustomersCommand},
        {"invoices, no customer, no right",
         CheckInvoiceCommand,
         {SalesItem},
         {"CUSTOMERS"},
         "No customers found in the database and you have no permissions to add or edit them",
         ""},
        {"bills, no vendor",
         CheckBillCommand,
         {BillItem, Customer},
         {},
         "No vendors found in the database. Can not continue",
         VendorsCommand},
        {"bills, no bill item, no right",
         CheckBillCommand,
         {SalesItem, Vendor},
         {"ITEMSANDSERVICES"},
         "No active bill items or services found in the database. You have also no permission to change or "
         "add "
         "items. Can not continue",
         ""},
        {"bank, no partners",
         CheckBankPaymentCommand,
         {BankAccount},
         {},
         "No customers and vendors found in the database. Can not continue",
         VendorsCommand},
        {"bank, no partners, customers right only",
         CheckBankPaymentCommand,
         {},
         {"VENDORS"},
         "No customers and vendors found in the database. Can not continue",
         CustomersCommand},
        {"bank, no partners, no rights",
         CheckBankPaymentCommand,
         {},
         {"VENDORS", "CUSTOMERS"},
         "No customers and vendors found in the database. Also, you dont have permissions to add or change "
         "them",
         ""},
        {"bank, no bank account",
         CheckBankPaymentCommand,
         {Vendor},
         {},
         "No bank accounts found. Can not continue",
         BankAccountsCommand},
        {"bank, no bank account, no right",
         CheckBankPaymentCommand,
         {Customer},
         {"BANKACCOUNTS"},
         "No bank accounts found. Also, you have no permissions to add or edit them",
         ""},
        // A bank payment written opens the window whatever else is missing.
        {"bank payments exist",
         CheckBankPaymentCommand,
         {"INSERT INTO PAYMENTS (BANKID, CASHID) VALUES (2, 0)"},
         {},
         "",
         ""},
        {"cash, no payment type",
         CheckCashPaymentCommand,
         {Customer},
         {},
         "No payment types found. Can not continue",
         PaymentTypesCommand},
        {"cash, no payment type, no right",
         CheckCashPaymentCommand,
         {Customer},
         {"PAYMENTTYPES"},
         "No payment types found. Also, you dont have permissions to add or change them",
         ""},
        {"cash, ready", CheckCashPaymentCommand, {Customer, CashType}, {}, "", ""},
        {"inventory, no stock item",
         CheckInventoryCommand,
         {SalesItem},
         {},
         "No active inventory items or services found in the database. Can not continue",
         ItemsCommand},
        {"inventory, ready", CheckInventoryCommand, {StockItem}, {"ITEMSANDSERVICES"}, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Each case works inside its own transaction on the shared company. Otherwise the customer
        // inserted by the first case would still be there for "invoices, no customer" and that
        // case would pass the check.
        TTransaction scratch(Db());
        // The cases start from a company without partners: the template's tax authority is one.
        Run("DELETE FROM CONTACTS WHERE COALESCE(ISTAXCOLLECTOR, 0) <> 0");
        for (const char* sql : c.Setup)
            Run(sql);
        // The check runs on the same connection as the inserts, so it sees the rows although they
        // are not committed.
        const TCommandRefusal refusal = c.Check(Db(), Rights(c.Denied));
        // EXPECT rather than ASSERT: a mismatch is recorded and the loop still reaches the
        // rollback and the remaining cases.
        EXPECT_EQ(refusal.Text, QLatin1String(c.Text));
        EXPECT_EQ(refusal.FollowUp, QLatin1String(c.FollowUp));
        scratch.Rollback();
    }
}

TEST_F(CommandChecksTest, DefaultAccountsComeFirstAndDepreciationNeedsAnAsset)
{
    // No transaction is needed here, because googletest builds a new fixture, and with it a new
    // company, for each TEST_F.
    Run(Customer);
    Run(SalesItem);
    Run(BillItem);
    Run(Vendor);
    // The baseline: with all registers filled nothing is refused, so the refusals below can only
    // come from the setting changed on the next line.
    EXPECT_FALSE(CheckInvoiceCommand(Db(), Rights({})).Refused());
    SetUserSetting(Db(), QStringLiteral("default-accounts-1"), QStringLiteral("0"));
    // Both checks are called once, before the loop starts, while the setting is "0". Their
    // registers are filled, yet they answer with the accounts text.
    for (const TCommandRefusal& refusal :
         {CheckInvoiceCommand(Db(), Rights({})), CheckBillCommand(Db(), Rights({}))}) {
        EXPECT_EQ(refusal.Text,
                  QStringLiteral(
                      "Please set all required accounts in Settings - Default Account Settings to continue"));
        EXPECT_EQ(refusal.FollowUp, QLatin1String(DefaultAccountsCommand));
    }
    // The setting is still "0" here and stays so to the end. The follow-up names the fixed assets,
    // and one asset row is enough to lift the refusal, so depreciation does not depend on the
    // default accounts.
    EXPECT_EQ(CheckDepreciationCommand(Db()).FollowUp, QLatin1String(FixedAssetsCommand));
    Run("INSERT INTO FASSETS (CODE) VALUES ('A1')");
    EXPECT_FALSE(CheckDepreciationCommand(Db()).Refused());
}

TEST(CommandChecks, PaymentTypesModeFollowsTheDropDownOrTheSender)
{
    // The first argument decides when it is given: the sender is the same in these four calls and
    // the mode still runs from 1 to 4.
    EXPECT_EQ(PaymentTypesListMode(QStringLiteral("popCash"), QStringLiteral("menPaymentTypes")), 1);
    EXPECT_EQ(PaymentTypesListMode(QStringLiteral("popSales"), QStringLiteral("menPaymentTypes")), 2);
    EXPECT_EQ(PaymentTypesListMode(QStringLiteral("popPurchases"), QStringLiteral("menPaymentTypes")), 3);
    EXPECT_EQ(PaymentTypesListMode(QStringLiteral("popBank"), QStringLiteral("menPaymentTypes")), 4);
    // With an empty first argument the sender decides. Of the three senders tried, only
    // menTaxSettlement gives 4; the other two give 1.
    EXPECT_EQ(PaymentTypesListMode({}, QStringLiteral("menPaymentTypes")), 1);
    EXPECT_EQ(PaymentTypesListMode({}, QStringLiteral("menTaxSettlement")), 4);
    EXPECT_EQ(PaymentTypesListMode({}, QStringLiteral("menCashPayments")), 1);
}

TEST_F(CommandChecksTest, UserReportEntriesTakeOnePerPositionTheLowestIdNamingIt)
{
    // The rows are out of order on purpose. Position 2 is held by IDs 5 and 3, so ID 3 names it;
    // position 0 gives no entry, and the gap at 3 and 4 leaves no blank between "Two" and "Five".
    Run("INSERT INTO USER_REPORTS (ID, NAME, POSITION) VALUES (5, 'Late two', 2), (1, 'One', 1), "
        "(3, 'Two', 2), (4, 'Five', 5), (2, 'Hidden', 0)");
    EXPECT_EQ(UserReportEntries(Db()), (QStringList{"One", "Two", "Five"}));
    // Adds positions 10 to 21, which with 1, 2 and 5 makes 15 distinct positions, while the list
    // is expected to hold just 10 entries.
    for (int k = 0; k < 12; ++k)
        Db().Execute(QStringLiteral("INSERT INTO USER_REPORTS (NAME, POSITION) VALUES (?, ?)"),
                     {QStringLiteral("R%1").arg(k), 10 + k});
    EXPECT_EQ(UserReportEntries(Db()).size(), 10);
    // The lookup by name also finds a report at position 0, which the entry list leaves out.
    EXPECT_TRUE(UserReportExists(Db(), QStringLiteral("Hidden")));
    EXPECT_FALSE(UserReportExists(Db(), QStringLiteral("Gone")));
}

class LastUserTest : public ::testing::Test {
protected:
    // The template's users are removed so that the IDs are known. The mark, JUSTFORHELP '1',
    // starts on ID 1, so a test can see it move.
    void SetUp() override
    {
        Company.Db().Execute(QStringLiteral("DELETE FROM USERS"));
        Company.Db().Execute(QStringLiteral("INSERT INTO USERS (ID, USERNAME, ISADMIN, JUSTFORHELP) VALUES "
                                            "(1, 'Admin', 1, '1'), (2, 'Mari', 0, '0'), "
                                            "(3, 'Mari', 0, '0')"));
    }
    // Reads the marks in ID order, so with the three users of SetUp the element at index n belongs
    // to ID n + 1.
    QStringList Marks()
    {
        QStringList marks;
        for (const QVariantList& row :
             Company.Db().ExecuteRows(QStringLiteral("SELECT JUSTFORHELP FROM USERS ORDER BY ID")))
            marks << row.value(0).toString();
        return marks;
    }
    TTempCompany Company;
};

TEST_F(LastUserTest, TheMarkGoesByIdInOneWriteAndAFailedWriteKeepsTheOldMarks)
{
    // Two rows of the same name: only the logged-in user's row is marked.
    MarkLastLoggedInUser(Company.Db(), 3);
    // The mark has left ID 1 and reached ID 3, while ID 2, with the same name, stays "0". Marking
    // by name would have given "0", "1", "1".
    EXPECT_EQ(Marks(), (QStringList{"0", "0", "1"}));
    EXPECT_EQ(LastLoggedInUser(Company.Db()), 3);

    // Makes the next write fail. It is armed only after the first marking, so that there is a
    // known state, the mark on ID 3, to compare with after the exception.
    TDatabase::FailNthWriteForTests(1);
    EXPECT_THROW(MarkLastLoggedInUser(Company.Db(), 1), Exception);
    EXPECT_EQ(Marks(), (QStringList{"0", "0", "1"}));

    // A second workstation sees the mark once written.
    TDatabase other;
    // The second connection opens the same folder before the mark moves to ID 2, so reading 2
    // through it shows that the value comes from the database at the time of the call.
    other.OpenCompanyFolder(Company.Folder(), false);
    MarkLastLoggedInUser(Company.Db(), 2);
    EXPECT_EQ(LastLoggedInUser(other), 2);
}

TEST_F(LastUserTest, OnlyASingleUserWithoutPasswordIsLetIn)
{
    struct TCase {
        const char* Label;
        // The row list that follows VALUES in the insert below, so one case can hold one user or
        // several.
        const char* Users;
        bool Ask;
        bool UsersCommand;
    };
    // An empty string and NULL both count as no password. Two users are asked to log in even
    // though neither has one, and the users command is expected just for the single administrator
    // without a password.
    const TCase cases[] = {
        {"administrator without password", "(1, 'Admin', 1, '')", false, true},
        {"administrator with password", "(1, 'Admin', 1, 'x')", true, false},
        {"user with password", "(1, 'Mari', 0, 'x')", true, false},
        {"user without password", "(1, 'Mari', 0, NULL)", false, false},
        {"two users", "(1, 'Admin', 1, ''), (2, 'Mari', 0, '')", true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        Company.Db().Execute(QStringLiteral("DELETE FROM USERS"));
        Company.Db().Execute(QStringLiteral("INSERT INTO USERS (ID, USERNAME, ISADMIN, PASSWORD) VALUES ") +
                             QLatin1String(c.Users));
        const TLoginDecision decision = DecideLogin(Company.Db());
        EXPECT_EQ(decision.AskLogin, c.Ask);
        EXPECT_EQ(decision.ShowUsersCommand, c.UsersCommand);
    }
    // With no user at all there is nobody to let in without asking, so the login is asked for.
    Company.Db().Execute(QStringLiteral("DELETE FROM USERS"));
    EXPECT_TRUE(DecideLogin(Company.Db()).AskLogin);
}

TEST(OpenDocumentRules, EachLetterChecksBusyAndRightInItsOrder)
{
    struct TCase {
        const char* Letter;
        bool Busy;
        bool Denied;
        TOpenOutcome Outcome;
    };
    // Rows with both flags set reveal the order: M, O, C, P and D test busy first and answer Busy,
    // while B, L and V test the right first and answer NoRight. With a single flag set the order
    // makes no difference.
    const TCase cases[] = {
        {"M", true, true, TOpenOutcome::Busy},    {"O", true, true, TOpenOutcome::Busy},
        {"C", true, true, TOpenOutcome::Busy},    {"P", true, true, TOpenOutcome::Busy},
        {"D", true, true, TOpenOutcome::Busy},    {"B", true, true, TOpenOutcome::NoRight},
        {"L", true, true, TOpenOutcome::NoRight}, {"V", true, true, TOpenOutcome::NoRight},
        {"B", true, false, TOpenOutcome::Busy},   {"M", false, true, TOpenOutcome::NoRight},
        {"P", false, false, TOpenOutcome::Open},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Letter);
        const TOpenDocumentRule* rule = OpenDocumentRule(QLatin1String(c.Letter));
        // ASSERT, because the rule is dereferenced on the next line and an unknown letter gives a
        // null pointer.
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(DecideOpenDocument(*rule, c.Busy, c.Denied), c.Outcome);
    }
    // The whole string must match, with its case: "MO" does not find the rule of "M", and neither
    // does "m".
    for (const char* other : {"", "X", "MO", "m"})
        EXPECT_EQ(OpenDocumentRule(QLatin1String(other)), nullptr) << other;
    EXPECT_STREQ(OpenDocumentRule(QStringLiteral("B"))->RightText,
                 "Your user account has no rights to access bank payments");
}

} // namespace
