// The company's own bank accounts on both engines: the card's refusals in order, the Estonian cash
// account rule, duplicates (an apostrophe in the number too), three printed accounts per printable
// currency, the currency of an account a payment uses, a save or delete whose n-th write fails, two
// workstations saving one account, the delete's uses; and the values the card's fields take.

#include "payments/uBanks.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRace.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/tRegisterSaves.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Each test runs once per engine on a company prepared here: three currencies, one cash account,
// one ordinary account, and the bank account in first, which the edit and delete tests work on.
// Saves go through SaveBank, while uses of an account and outside deletions are written as plain
// SQL.
class BankSaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        // A skip inside the base SetUp returns from that function alone, so it has to be asked for
        // here; otherwise the statements below would run without a prepared company.
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        eur = Currency("EUR");
        eek = Currency("EEK");
        usd = Currency("USD");
        // This report line is what makes 1010 a cash account: its id goes into the account's
        // CASHFLOWID, while 4010 gets 0 and is refused under the Estonian rule. The blank in front
        // of RAHA is part of the stored value.
        Db().Execute(QStringLiteral(
            "INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION) VALUES (3, ' RAHA', 'Cash')"));
        const int cashLine = int(Db().LastInsertId());
        Db().Execute(
            QStringLiteral(
                "INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT, CASHFLOWID) VALUES ('1010', 'Bank', 0, ?)"),
            {cashLine});
        cash = int(Db().LastInsertId());
        Db().Execute(QStringLiteral(
            "INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT, CASHFLOWID) VALUES ('4010', 'Sales', 0, 0)"));
        other = int(Db().LastInsertId());
        // Row 1 (kept for good) as the template has it, so that the accounts of the tests come after it.
        if (Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BANK")).toInt() == 0)
            SaveBank(Db(), BankOf("Row one", "0", eur), rules);
        // Stored with a real name and number, because the duplicate cases repeat exactly these
        // values.
        first = SaveBank(Db(), BankOf("Swed", "EE382200221020145685", eur), rules);
    }
    int Currency(const char* code)
    {
        // MIN without a matching row still returns one row holding NULL, so isNull tells a missing
        // currency from a found one. With several rows of one code the lowest id is taken each
        // time.
        const QVariant id = Db().ExecuteScalar(
            QStringLiteral("SELECT MIN(ID) FROM CURRENCIES WHERE CODE = ?"), {QLatin1String(code)});
        if (!id.isNull())
            return id.toInt();
        Db().Execute(QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME) VALUES (?, 'x')"),
                     {QLatin1String(code)});
        return int(Db().LastInsertId());
    }
    // The values pass the check as they are under the Estonian rules, so a test changes just the
    // field it is about. The id keeps its default, which makes SaveBank add a row instead of
    // editing one.
    TBankValues BankOf(const char* name, const char* number, int currency)
    {
        TBankValues v;
        v.BankName = QString::fromUtf8(name);
        v.AccountNr = QString::fromUtf8(number);
        v.AccountId = cash;
        v.CurrencyId = currency;
        return v;
    }
    QStringList Snapshot()
    {
        // Sorted by id, so two snapshots are equal exactly when the listed columns are. A new
        // column of BANK has to be added here before these comparisons notice it.
        return RowsAsText(
            Db(), QStringLiteral("SELECT ID, BANKNAME, BANKACCOUNTNR, CURRENCYID, ISPRINTED, ACTIVEIN, "
                                 "PAYMENTNR, DESCRIPTION, BIC_SWIFT FROM BANK ORDER BY ID"));
    }
    int Printed(int currency)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BANK WHERE ISPRINTED = 1 AND CURRENCYID = ?"),
                           {currency})
            .toInt();
    }
    // USD is left out of the printable currencies on purpose: the dollar account of the print test
    // depends on that. As a member initializer this is ready before SetUp makes its first save.
    const TBankRules rules{QStringLiteral("EE"), {QStringLiteral("EUR"), QStringLiteral("EEK")}};
    int eur = 0, eek = 0, usd = 0, cash = 0, other = 0, first = 0;
};

// The cases run one after another on the same table and accepted ones stay in it, so their order
// matters.
TEST_P(BankSaveTest, RefusesInOrderWritingNothing)
{
    using F = TBankField;
    struct Case {
        const char* Name;
        std::function<void(TBankValues&)> Change;
        const char* Refusal; // nullptr: saved
        // Accepted cases leave this out and so expect None, the field of an empty refusal.
        F Field = F::None;
    };
    // Cases with two faults pin the order of the checks: the name before the number, the account
    // before the currency, and the currency before the cash account rule, since the case without a
    // currency also carries the ordinary account.
    const Case cases[] = {
        {"no name, no number", [](TBankValues& v) { v.BankName.clear(), v.AccountNr.clear(); },
         BankRequiredText, F::BankName},
        {"number of blanks", [](TBankValues& v) { v.AccountNr = QStringLiteral("  "); }, BankRequiredText,
         F::AccountNr},
        {"payment order number not whole", [](TBankValues& v) { v.PaymentNr = QStringLiteral("1.5"); },
         BankIncorrectNumberText, F::PaymentNr},
        {"payment order number past the column",
         [](TBankValues& v) { v.PaymentNr = QStringLiteral("2147483648"); }, BankIncorrectNumberText,
         F::PaymentNr},
        {"no account, no currency", [](TBankValues& v) { v.AccountId = 0, v.CurrencyId = 0; },
         BankAccountMissingText, F::Account},
        {"no currency", [this](TBankValues& v) { v.CurrencyId = 0, v.AccountId = other; },
         BankCurrencyMissingText, F::Currency},
        {"not a cash account in Estonia", [this](TBankValues& v) { v.AccountId = other; },
         BankCashAccountText, F::Account},
        {"the same name, currency and number",
         [](TBankValues& v) {
             // The blanks around both values must not get past the duplicate check: trimmed, they
             // equal the account in first.
             v.BankName = QStringLiteral("Swed "), v.AccountNr = QStringLiteral(" EE382200221020145685");
         },
         BankTakenText, F::AccountNr},
        {"the same name and number in another currency",
         [this](TBankValues& v) {
             // Only the currency differs from the account in first, so this shows that the
             // currency is part of what makes a duplicate.
             v.BankName = QStringLiteral("Swed"), v.AccountNr = QStringLiteral("EE382200221020145685"),
             v.CurrencyId = eek;
         },
         nullptr},
        {"a number with an apostrophe", [](TBankValues& v) { v.AccountNr = QStringLiteral("12'34"); },
         nullptr},
        {"the number with the apostrophe again",
         [](TBankValues& v) { v.AccountNr = QStringLiteral("12'34"); }, BankTakenText, F::AccountNr},
        {"a number that is no IBAN", [](TBankValues& v) { v.AccountNr = QStringLiteral("not an iban"); },
         nullptr},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBankValues v = BankOf("Bank", "EE1", eur);
        // Gives EE11, EE12 and so on, so cases that keep the default number do not collide with a
        // row saved by an earlier case.
        v.AccountNr += QString::number(++made);
        // Both apostrophe cases need one name for the second to meet the row of the first. They
        // are picked by a word in the case's title, so rewording a title changes its data.
        if (QByteArray(c.Name).contains("apostrophe"))
            v.BankName = QStringLiteral("Apostrophe bank");
        c.Change(v);
        // CheckBank has to come before the save: after a successful save the same values would be
        // a duplicate of the new row. Both calls must then give the same answer.
        const TBankRefusal refusal = CheckBank(Db(), v, rules);
        EXPECT_EQ(refusal.Text, c.Refusal ? QLatin1String(c.Refusal) : QString());
        EXPECT_EQ(refusal.Field, c.Field);
        const QStringList before = Snapshot();
        // RefusalOf returns the refusal's text, or the marker <saved> when the save goes through.
        EXPECT_EQ(RefusalOf([&] { SaveBank(Db(), v, rules); }),
                  c.Refusal ? QLatin1String(c.Refusal) : QStringLiteral("<saved>"));
        if (c.Refusal) {
            EXPECT_EQ(Snapshot(), before);
        }
    }
    // Outside Estonia any account is taken.
    TBankValues v = BankOf("Nordea", "FI1", eur);
    // The same account was refused above under the rules for EE, so the country alone makes the
    // difference.
    v.AccountId = other;
    EXPECT_EQ(CheckBank(Db(), v, {QStringLiteral("FI"), {QStringLiteral("EUR")}}).Text, QString());
}

TEST_P(BankSaveTest, ThreePrintedAccountsPerPrintableCurrencyAndOnlyActiveOnes)
{
    for (int i = 1; i <= 3; ++i) {
        TBankValues v = BankOf("Printed", "P", eur);
        v.AccountNr += QString::number(i);
        v.Printed = true;
        EXPECT_EQ(RefusalOf([&] { SaveBank(Db(), v, rules); }), QStringLiteral("<saved>"));
    }
    EXPECT_EQ(Printed(eur), 3);
    TBankValues fourth = BankOf("Printed", "P4", eur);
    fourth.Printed = true;
    // Three printed euro accounts exist by now, P1 to P3, so the fourth is refused on its Printed
    // field.
    EXPECT_EQ(CheckBank(Db(), fourth, rules).Field, TBankField::Printed);
    EXPECT_EQ(RefusalOf([&] { SaveBank(Db(), fourth, rules); }), QLatin1String(BankPrintLimitText));
    // Inactive, or of a currency that is not printed: saved, not printed.
    fourth.Active = false;
    // Printed is still true in the values passed in. The save drops the flag for an inactive
    // account instead of refusing it, so the limit does not apply.
    const int inactive = SaveBank(Db(), fourth, rules);
    TBankValues dollars = BankOf("Printed", "P5", usd);
    dollars.Printed = true;
    const int foreign = SaveBank(Db(), dollars, rules);
    EXPECT_FALSE(LoadBank(Db(), inactive).Printed);
    EXPECT_FALSE(LoadBank(Db(), inactive).Active);
    EXPECT_FALSE(LoadBank(Db(), foreign).Printed);
    // The other base currency has three of its own.
    TBankValues kroons = BankOf("Printed", "P6", eek);
    // The three printed euro accounts do not count here, because the limit is kept per currency.
    kroons.Printed = true;
    EXPECT_EQ(RefusalOf([&] { SaveBank(Db(), kroons, rules); }), QStringLiteral("<saved>"));
    // A printed account edited keeps its place among the three.
    const int printed =
        Db().ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM BANK WHERE ISPRINTED = 1 AND CURRENCYID = ?"),
                           {eur})
            .toInt();
    // The loaded values carry the row's id, so this is an edit. With three accounts already
    // printed it passes only if the row itself is left out of the count.
    TBankValues again = LoadBank(Db(), printed);
    again.BicSwift = QStringLiteral("HABAEE2X");
    EXPECT_EQ(RefusalOf([&] { SaveBank(Db(), again, rules); }), QStringLiteral("<saved>"));
    // Made inactive, it is no longer printed.
    again.Active = false;
    // The values still ask for printing, yet the count goes from 3 to 2, so the flag is cleared on
    // an edit as well.
    SaveBank(Db(), again, rules);
    EXPECT_EQ(Printed(eur), 2);
}

TEST_P(BankSaveTest, TheCurrencyStaysOnceAPaymentUsesTheAccountAndTheFieldsAreStoredAsAccepted)
{
    TBankValues v = LoadBank(Db(), first);
    EXPECT_FALSE(BankCurrencyLocked(Db(), first));
    // A payment row with nothing but the bank's id is enough to lock the currency.
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTS (BANKID) VALUES (?)"), {first});
    EXPECT_TRUE(BankCurrencyLocked(Db(), first));
    v.CurrencyId = eek;
    const QStringList before = Snapshot();
    EXPECT_EQ(RefusalOf([&] { SaveBank(Db(), v, rules); }), QLatin1String(BankCurrencyLockedText));
    EXPECT_EQ(Snapshot(), before);
    // With the old currency back, the other fields can be changed although a payment uses the
    // account.
    v.CurrencyId = eur;
    v.BankName = QStringLiteral("Swed'bank");
    v.Description = QStringLiteral("Line 1\n\n   \nLine 2\n");
    v.PaymentNr = QStringLiteral("0");
    // An edit returns the id it was given. The checks below show what was stored: the apostrophe
    // turned into a blank, the empty lines and the last line end dropped, and the payment number 0
    // raised to 1.
    EXPECT_EQ(SaveBank(Db(), v, rules), first);
    const TBankValues stored = LoadBank(Db(), first);
    EXPECT_EQ(stored.BankName, QStringLiteral("Swed bank"));
    EXPECT_EQ(stored.Description, QStringLiteral("Line 1\nLine 2"));
    EXPECT_EQ(stored.PaymentNr, QStringLiteral("1"));
    EXPECT_TRUE(stored.Active); // a new account starts active
    // Deleted meanwhile: the edit is refused, not made a new row.
    Db().Execute(QStringLiteral("DELETE FROM PAYMENTS"));
    // Deleted by SQL, as another workstation could have done it; v still holds the id of the
    // vanished row.
    Db().Execute(QStringLiteral("DELETE FROM BANK WHERE ID = ?"), {first});
    EXPECT_EQ(RefusalOf([&] { SaveBank(Db(), v, rules); }), QLatin1String(BankDeletedText));
}

TEST_P(BankSaveTest, EachWriteFailingLeavesTheAccountsAsTheyWere)
{
    const TBankValues added = BankOf("LHV", "EE717700771001735865", eur);
    TBankValues edited = LoadBank(Db(), first);
    edited.BicSwift = QStringLiteral("HABAEE2X");
    // The snapshot is passed as a function so that the helper can read the rows again after a
    // failure. The delete stands last because it removes the account that the edit needs.
    ExpectEachFailingWriteLeavesRows(Db(), [&] { return Snapshot(); },
                                     {
                                         {"new", [&] { SaveBank(Db(), added, rules); }},
                                         {"edit", [&] { SaveBank(Db(), edited, rules); }},
                                         {"delete",
                                          [&] {
                                              // The answer is yes, so that the delete gets past
                                              // its question and reaches its writes.
                                              EXPECT_EQ(DeleteBank(Db(), first, [] { return true; }).Outcome,
                                                        TDeleteOutcome::Deleted);
                                          }},
                                     });
}

TEST_P(BankSaveTest, TwoWorkstationsSavingOneAccountGiveOneRowAndOneRefusal)
{
    // Both savers use identical values on the connection handed to them, not on Db(), which is why
    // the number passed to the save is ignored. The query counts the rows that both together left
    // behind.
    ExpectOneOfTwoSavesAtOnce(
        Db(), [&](TDatabase& db) { company->Connect(db); },
        [&](TDatabase& db, int) { return SaveBank(db, BankOf("Race", "EE1", eur), rules); },
        QStringLiteral("SELECT COUNT(*) FROM BANK WHERE BANKNAME = 'Race'"));
}

TEST_P(BankSaveTest, DeleteKeepsRowOneAndAnAccountOfAnArchivedPaymentOrOfACustomer)
{
    const auto yes = [] { return true; };
    const QStringList before = Snapshot();
    bool asked = false;
    // The assignment both records the question and answers yes. Row 1 is declined without asking,
    // so the answer cannot override the rule.
    EXPECT_EQ(DeleteBank(Db(), 1, [&] { return asked = true; }).Outcome, TDeleteOutcome::Declined);
    EXPECT_FALSE(asked);
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTS_ARCHIVE (ARCHIVEID, ID, BANKID) VALUES (1, 7, ?)"),
                 {first});
    Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, CustomerBankID) VALUES ('K', ?)"),
                 {first});
    // The account now has two uses, but one message comes back: the payment's use is reported
    // before the customer's. Removing the archived payment brings out the second message.
    TDeleteResult kept = DeleteBank(Db(), first, yes);
    EXPECT_EQ(kept.Outcome, TDeleteOutcome::InUse);
    EXPECT_EQ(kept.Messages, QStringList{QStringLiteral("Selected bank account is in use. Can not delete")});
    Db().Execute(QStringLiteral("DELETE FROM PAYMENTS_ARCHIVE"));
    kept = DeleteBank(Db(), first, yes);
    EXPECT_EQ(kept.Messages,
              QStringList{QStringLiteral("Selected bank is attached to the customer. Can not delete")});
    EXPECT_EQ(Snapshot(), before);
    Db().Execute(QStringLiteral("DELETE FROM CONTACTS WHERE CUSTOMERNO = 'K'"));
    // Without any use left, the answer decides; after a no the row must still be there for the
    // next delete.
    EXPECT_EQ(DeleteBank(Db(), first, [] { return false; }).Outcome, TDeleteOutcome::Declined);
    EXPECT_EQ(DeleteBank(Db(), first, yes).Outcome, TDeleteOutcome::Deleted);
}

INSTANTIATE_TEST_SUITE_P(Engines, BankSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST(BankFields, TakeWhatTheirRulesAllow)
{
    // Whole numbers from 1 to 2147483647 are kept, with blanks around them ignored; anything else
    // becomes 1. The save refuses 1.5 and 2147483648 before this fallback could hide them, whereas
    // 0 is accepted and stored as 1.
    const struct {
        const char* Text;
        qint64 Number;
    } numbers[] = {{"", 1},           {"0", 1},   {"1", 1},  {"7", 7},
                   {" 12 ", 12},      {"1.5", 1}, {"-3", 1}, {"2147483647", 2147483647},
                   {"2147483648", 1}, {"x", 1}};
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(PaymentOrderNumberOfText(QLatin1String(c.Text)), c.Number);
    }
    // Each apostrophe becomes one blank and blanks are not merged, so the doubled apostrophe
    // leaves two.
    EXPECT_EQ(BankNameOfText(QStringLiteral("O'Bank''s")), QStringLiteral("O Bank  s"));
    // Windows line ends become plain ones, lines of nothing but blanks disappear, and so does the
    // final line end.
    EXPECT_EQ(BankDescriptionOfText(QStringLiteral("a\r\n\r\n  \nb\n")), QStringLiteral("a\nb"));
    EXPECT_EQ(BankDescriptionOfText(QStringLiteral("last line without its end")),
              QStringLiteral("last line without its end"));
}

} // namespace
