// The customer card's books on both engines: its refusals in order, uniqueness among customers only,
// a save or delete whose n-th write fails, two workstations saving one code, the delete's uses; and
// the values its fields take, the invoice layout choice, the web-search name and the links.

#include "app/uCodeRegisters.h"
#include "app/uLocalization.h"
#include "documents/sales/uCustomers.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/tRace.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/tRegisterSaves.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Fills each field whose absence the first test below sees refused, so the card passes as it
// stands and a case can spoil one field and get exactly that field's refusal. Two cards made here
// clash only if they are given the same code or name.
TCustomerValues CustomerOf(const QString& code, const QString& name)
{
    TCustomerValues v;
    v.Code = code;
    v.Name = name;
    v.CountryId = 3;
    v.AccountId = 20;
    v.PrepaymentAccountId = 21;
    v.CurrencyId = 1;
    return v;
}

class CustomerSaveTest : public EngineCompanyTest {
protected:
    // Leaves each test with one customer, C1 / Alpha AS, saved through SaveCustomer, and one
    // vendor, V1 / Vendor Ltd, written by plain SQL with RELATIONTYPE 1. The base SetUp has to run
    // first because Db() is used straight after it.
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the lines below would go on to use a company that was not set up.
        if (IsSkipped())
            return;
        first = SaveCustomer(Db(), CustomerOf(QStringLiteral("C1"), QStringLiteral("Alpha AS")));
        Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) "
                                    "VALUES ('V1', 'Vendor Ltd', 1)"));
    }
    // Orders by AutoInc so that two snapshots of unchanged rows compare equal whatever order the
    // engine reads them in. Only the listed columns are compared: a change to another one, such as
    // the country, would go unnoticed until it is added here.
    QStringList Snapshot(TDatabase& db)
    {
        return RowsAsText(db,
                          QStringLiteral("SELECT AutoInc, CUSTOMERNO, Company, RELATIONTYPE, ALETYPE, "
                                         "ALERATE, Custom15, INVOICEFORM FROM CONTACTS ORDER BY AutoInc"));
    }
    QStringList Snapshot() { return Snapshot(Db()); }
    // The AutoInc of customer C1, as returned by SaveCustomer; the tests use it both as the
    // argument of LoadCustomer and DeleteCustomer and in their own SQL.
    int first = 0;
};

TEST_P(CustomerSaveTest, RefusesInOrderAndComparesAmongCustomersOnly)
{
    using F = TCustomerField;
    // A case that leaves Field out still checks it: the refusal must then name F::None.
    struct Case {
        const char* Name;
        std::function<void(TCustomerValues&)> Change;
        const char* Refusal; // nullptr: saved
        F Field = F::None;
    };
    const QString tooLongCode = QString::fromLatin1(ColumnTooLongText).arg(QStringLiteral("Code")).arg(15);
    // The cases with two faults fix the order of the checks: a card without account and currency
    // is refused for the account, one without currency and code for the currency. A taken code is
    // reported on F::Name, just like a taken name. Codes are compared without regard to case and
    // outer blanks, so "c1 " clashes with C1, while V1 / Vendor Ltd is free because its holder is
    // a vendor.
    const Case cases[] = {
        {"no account, no currency", [](TCustomerValues& v) { v.AccountId = {}, v.CurrencyId = {}; },
         CustomerAccountMissingText},
        {"no prepayment account", [](TCustomerValues& v) { v.PrepaymentAccountId = {}; },
         CustomerPrepaymentMissingText},
        {"no currency, no code", [](TCustomerValues& v) { v.CurrencyId = {}, v.Code.clear(); },
         CustomerCurrencyMissingText},
        {"no country", [](TCustomerValues& v) { v.CountryId = {}; }, CustomerCountryMissingText},
        {"code of blanks", [](TCustomerValues& v) { v.Code = QStringLiteral("  "); }, CustomerCodeEmptyText,
         F::Code},
        {"no name", [](TCustomerValues& v) { v.Name.clear(); }, CustomerNameEmptyText, F::Name},
        {"code of a customer", [](TCustomerValues& v) { v.Code = QStringLiteral("C1"); }, CustomerTakenText,
         F::Name},
        {"code of a customer, other case and a blank",
         [](TCustomerValues& v) { v.Code = QStringLiteral("c1 "); }, CustomerTakenText, F::Name},
        {"name of a customer", [](TCustomerValues& v) { v.Name = QStringLiteral("Alpha AS"); },
         CustomerTakenText, F::Name},
        {"code and name of a vendor", [](TCustomerValues& v) { v.Code = "V1", v.Name = "Vendor Ltd"; },
         nullptr},
        {"name with quotes and a semicolon", [](TCustomerValues& v) { v.Name = "O'Hara \"B\"; x'"; },
         nullptr},
        {"code of 15", [](TCustomerValues& v) { v.Code = QString(15, QLatin1Char('k')); }, nullptr},
    };
    // Numbers the cases so that each starts from its own code and name, N1 / New 1, N2 / New 2 and
    // so on. The last three cases are saved and their rows stay, so a shared code or name would
    // make a later case fail as taken.
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ++made;
        TCustomerValues v = CustomerOf(QStringLiteral("N%1").arg(made), QStringLiteral("New %1").arg(made));
        c.Change(v);
        // The check has to come before the save: once a new card is saved, the same values would
        // be found taken by their own row.
        const TCustomerRefusal refusal = CheckCustomer(Db(), v);
        EXPECT_EQ(refusal.Text, c.Refusal ? QLatin1String(c.Refusal) : QString());
        EXPECT_EQ(refusal.Field, c.Field);
        const QStringList before = Snapshot();
        // RefusalOf gives the text of the refusal, or "<saved>" when the call goes through, so the
        // save must refuse with the same text as the check above.
        const QString result = RefusalOf([&] { SaveCustomer(Db(), v); });
        EXPECT_EQ(result, c.Refusal ? QLatin1String(c.Refusal) : QStringLiteral("<saved>"));
        if (c.Refusal) {
            EXPECT_EQ(Snapshot(), before);
        }
    }
    // The name with quotes is found again: a second one is refused.
    EXPECT_EQ(CheckCustomer(Db(), CustomerOf("Q", "O'Hara \"B\"; x'")).Text,
              QLatin1String(CustomerTakenText));
    // One past the column is refused by its caption, nothing written.
    const QStringList before = Snapshot();
    // The loop has already stored a code of 15 letters k, the longest that fits. This one has 16,
    // so it is a different code and the width is the only thing left to refuse.
    EXPECT_EQ(RefusalOf([&] { SaveCustomer(Db(), CustomerOf(QString(16, QLatin1Char('k')), "Long")); }),
              tooLongCode);
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(CustomerSaveTest, AnEditKeepsItsOwnCodeAndStoresTheCardsChoices)
{
    // The loaded values carry the identity of their row. That is why C1 passes the check here,
    // while a new card with the code C1 is refused as taken.
    TCustomerValues v = LoadCustomer(Db(), first);
    EXPECT_EQ(v.Code, QStringLiteral("C1"));
    EXPECT_EQ(CheckCustomer(Db(), v).Text, QString());
    // A partner of both kinds saved from the card becomes a customer.
    Db().Execute(QStringLiteral("UPDATE CONTACTS SET RELATIONTYPE = 2 WHERE AutoInc = ?"), {first});
    v.DiscountType = 0;
    v.DiscountRate = 12.5;
    v.ShowDebt = true;
    v.InvoiceForm = QStringLiteral("gone.rtm");
    v.BankAccount = QStringLiteral("  EE38 2200 2210 2014 5685  ");
    // Getting the same number back shows that the row was updated and no second one inserted.
    EXPECT_EQ(SaveCustomer(Db(), v), first);
    const TCustomerValues again = LoadCustomer(Db(), first);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT RELATIONTYPE FROM CONTACTS WHERE AutoInc = ?"), {first})
            .toInt(),
        0);
    EXPECT_EQ(again.DiscountRate, 0.0); // no discount type: no rate
    EXPECT_TRUE(again.ShowDebt);
    EXPECT_EQ(again.InvoiceForm, QStringLiteral("gone.rtm"));
    // Only the outer blanks are cut; those between the groups of digits are kept.
    EXPECT_EQ(again.BankAccount, QStringLiteral("EE38 2200 2210 2014 5685"));
    // v still holds the rate 12.5, since the save zeroed it only in the stored row. Changing the
    // type alone is therefore enough for the rate to be stored this time.
    v.DiscountType = 2;
    SaveCustomer(Db(), v);
    EXPECT_EQ(LoadCustomer(Db(), first).DiscountRate, 12.5);

    // Deleted meanwhile: the edit is refused, not made a new row.
    Db().Execute(QStringLiteral("DELETE FROM CONTACTS WHERE AutoInc = ?"), {first});
    EXPECT_EQ(RefusalOf([&] { SaveCustomer(Db(), v); }), QLatin1String(CustomerDeletedText));
    EXPECT_EQ(RefusalOf([&] { LoadCustomer(Db(), first); }), QLatin1String(CustomerDeletedText));
}

TEST_P(CustomerSaveTest, EachWriteFailingLeavesTheCustomersAsTheyWere)
{
    // Both cards are prepared outside the steps, so the load is not part of the writes being
    // failed. The edit changes the name because Company is among the columns Snapshot compares.
    const TCustomerValues added = CustomerOf(QStringLiteral("C2"), QStringLiteral("Beta"));
    TCustomerValues edited = LoadCustomer(Db(), first);
    edited.Name = QStringLiteral("Renamed");
    ExpectEachFailingWriteLeavesRows(
        Db(), [&] { return Snapshot(); },
        {
            {"new", [&] { SaveCustomer(Db(), added); }},
            {"edit", [&] { SaveCustomer(Db(), edited); }},
            {"delete",
             [&] {
                 // A delete that goes through removes the row the edit needs, and the edit would
                 // then be refused with CustomerDeletedText, so keep this step after it.
                 EXPECT_EQ(DeleteCustomer(Db(), first, [] { return true; }).Outcome, TDeleteOutcome::Deleted);
             }},
        });
}

// The two cards differ in name, Racer plus the workstation's number, so the code RACE is the only
// thing they can clash on. Each save runs on the connection it is handed, not on Db().
TEST_P(CustomerSaveTest, TwoWorkstationsSavingOneCodeGiveOneRowAndOneRefusal)
{
    ExpectOneOfTwoSavesAtOnce(
        Db(), [&](TDatabase& db) { company->Connect(db); },
        [](TDatabase& db, int w) {
            return SaveCustomer(db, CustomerOf(QStringLiteral("RACE"), QStringLiteral("Racer %1").arg(w)));
        },
        QStringLiteral("SELECT COUNT(*) FROM CONTACTS WHERE CUSTOMERNO = 'RACE'"));
}

TEST_P(CustomerSaveTest, DeleteKeepsRowOneAndACustomerOfAnArchivedInvoice)
{
    const auto yes = [] { return true; };
    const QStringList before = Snapshot();
    // Declined although the question is answered with yes, so for NoPartnerId the answer does not
    // matter.
    EXPECT_EQ(DeleteCustomer(Db(), NoPartnerId, yes).Outcome, TDeleteOutcome::Declined);
    // The archive row alone must hold the customer; no other invoice is written for it here.
    Db().Execute(QStringLiteral("INSERT INTO INVOICES_ARCHIVE (ARCHIVEID, ID, PARTNERID) VALUES (1, 7, ?)"),
                 {first});
    const TDeleteResult kept = DeleteCustomer(Db(), first, yes);
    EXPECT_EQ(kept.Outcome, TDeleteOutcome::InUse);
    EXPECT_EQ(kept.Messages, QStringList{QStringLiteral("Customer is in use. Can not delete")});
    // Covers both deletes above, as the snapshot was taken before the first of them.
    EXPECT_EQ(Snapshot(), before);
    Db().Execute(QStringLiteral("DELETE FROM INVOICES_ARCHIVE"));
    // With the archive emptied nothing holds the customer, so the outcome now depends on the
    // answer. The "no" has to be tried first, because the "yes" removes the row.
    EXPECT_EQ(DeleteCustomer(Db(), first, [] { return false; }).Outcome, TDeleteOutcome::Declined);
    EXPECT_EQ(DeleteCustomer(Db(), first, yes).Outcome, TDeleteOutcome::Deleted);
}

// Runs each TEST_P above once per engine. The plain TESTs below need no company and run once.
INSTANTIATE_TEST_SUITE_P(Engines, CustomerSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST(CustomerFields, TakeWhatTheirLimitsAllow)
{
    // An empty QVariant means that the text gives no value. A payment term must be whole and not
    // negative: -1 and 12.34567 give none. Terms and amounts reach up to 100000000, and one more
    // is refused. A rate outside 0 to 100 becomes 0, as 150 does, and is rounded to three
    // decimals, so 12.34567 gives 12.346 while the amount keeps all its digits.
    const struct {
        const char* Text;
        QVariant Term, Amount;
        double Rate;
    } cases[] = {
        {"30", 30, 30.0, 30},     {"0", 0, 0.0, 0},
        {"-1", {}, -1.0, 0},      {"100000000", 100000000, 100000000.0, 0},
        {"100000001", {}, {}, 0}, {"100", 100, 100.0, 100},
        {"150", 150, 150.0, 0},   {"12.34567", {}, 12.34567, 12.346},
        {"abc", {}, {}, 0},       {"", {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Typed with the decimal separator of the country's format.
        const QString text =
            QLatin1String(c.Text).toString().replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
        EXPECT_EQ(PaymentTermOfText(text), c.Term);
        EXPECT_EQ(AmountOfText(text), c.Amount);
        EXPECT_DOUBLE_EQ(DiscountRateOfText(text), c.Rate);
    }
    // Typed as they stand in an Estonian and an English company: the other separator where the
    // text leaves no doubt; a text that may mean two amounts, or none, is no amount.
    const TFormatSettings saved = FormatSettings();
    // With a decimal comma and a blank for thousands, the point in "1.115" can only be a decimal
    // one, giving 1.115. With a decimal point and a comma for thousands, "1,115" could be 1115 or
    // 1.115 and gives nothing, but "12,5" is no group of thousands and is read as 12.5. The rate
    // for 1500.25 is 0 because it is above 100.
    const struct {
        QChar Decimal, Thousands;
        const char* Text;
        QVariant Amount;
        double Rate;
    } typed[] = {
        {',', ' ', "12.5", 12.5, 12.5},    {',', ' ', "1 500,25", 1500.25, 0},
        {',', ' ', "1.115", 1.115, 1.115}, {',', ' ', "12,5,5", {}, 0},
        {'.', ',', "12,5", 12.5, 12.5},    {'.', ',', "1,500.25", 1500.25, 0},
        {'.', ',', "1,115", {}, 0},        {'.', ',', "12.5.5", {}, 0},
    };
    for (const auto& c : typed) {
        SCOPED_TRACE(c.Text);
        FormatSettings().DecimalSeparator = c.Decimal;
        FormatSettings().ThousandSeparator = c.Thousands;
        EXPECT_EQ(AmountOfText(QLatin1String(c.Text)), c.Amount);
        EXPECT_DOUBLE_EQ(DiscountRateOfText(QLatin1String(c.Text)), c.Rate);
    }
    // The settings are shared by the whole process, so they must be put back for later tests. The
    // loop uses EXPECT and not ASSERT, which would leave the test before this line.
    FormatSettings() = saved;
    EXPECT_EQ(DiscountTypeText({}), QStringLiteral("No discount"));
    EXPECT_EQ(DiscountTypeText(2), QStringLiteral("Additional discount to item discount"));
}

TEST(CustomerInvoiceForm, ChoosesStoredLayoutsAndKeepsAMissingFile)
{
    QTemporaryDir folder;
    for (const char* name : {"Mine.rtm", "Other.rtm", "notes.txt"}) {
        QFile f(QDir(folder.path()).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The first number is the layout's kind, which is also what a customer stores for it, and the
    // country code decides which layouts are offered. Kind 0 appears for both EE and FI, so the
    // kind alone does not tell them apart.
    const std::vector<TStandardInvoiceFormData> standard{
        {0, QStringLiteral("Standardvorm"), {}, QStringLiteral("EE"), {}, {}},
        {1, QStringLiteral("English"), {}, QStringLiteral("EE"), {}, {}},
        {0, QStringLiteral("Vakiomalli"), {}, QStringLiteral("FI"), {}, {}}};
    // For EE the list becomes General, Standardvorm, English, Mine.rtm, Other.rtm. The Finnish
    // layout and notes.txt are left out, which makes five, and files take values from 500 on.
    const QList<TInvoiceFormItem> items =
        InvoiceFormItems(QStringLiteral("General"), standard, QStringLiteral("EE"), folder.path());
    // Must be an ASSERT, since the lines below index up to items[4].
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].Value, GeneralInvoiceFormValue);
    EXPECT_EQ(items[2].Kind, 1);
    EXPECT_EQ(items[3].Value, 500);
    EXPECT_EQ(items[4].Text, QStringLiteral("Other.rtm"));
    // An empty text selects the general layout and "1" the layout of kind 1, at position 2. Kind 7
    // is not offered, so nothing is selected and an empty text is stored. A file is found ignoring
    // case and stored in the spelling of the folder. A file that is not there is added at position
    // 5, so saving the card keeps its name.
    const struct {
        const char* Stored;
        int Selected;
        bool Missing;
        const char* Saved;
    } cases[] = {
        {"", 0, false, ""},
        {"1", 2, false, "1"},
        {"7", -1, false, ""},
        {"mine.RTM", 3, false, "Mine.rtm"},
        {"Gone.rtm", 5, true, "Gone.rtm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        // Each case works on its own copy, because SelectInvoiceForm appends an item for a missing
        // file and the next case would otherwise see it.
        QList<TInvoiceFormItem> choice = items;
        bool missing = false;
        const int selected = SelectInvoiceForm(choice, QLatin1String(c.Stored), missing);
        EXPECT_EQ(selected, c.Selected);
        EXPECT_EQ(missing, c.Missing);
        // InvoiceFormToStore also has to accept the position -1, which the case "7" passes on.
        EXPECT_EQ(InvoiceFormToStore(choice, selected), QLatin1String(c.Saved));
        if (missing) {
            EXPECT_EQ(choice.back().Value, MissingInvoiceFormValue);
        }
    }
}

TEST(CustomerLinks, StripLegalFormAndOpenOnlySafeLinks)
{
    // Each occurrence of the form found is removed, and the blanks around it stay: "AS Kala AS"
    // becomes " Kala ". Only one form is taken from a name, so "Kala OY AS" keeps its OY.
    const struct {
        const char* Name;
        const char* Stripped;
    } names[] = {
        {"Kala AS", "Kala "},
        {"Kala as", "Kala as"}, // found ignoring case, removed only as written:
                                // nothing, no later word
        {"AS Kala AS", " Kala "},
        {"Kala OY AS", "Kala OY "}, // the list's order, not the name's: "AS" comes
                                    // before "OY"
        {"Puu OÜ", "Puu "},
        {"Puu T:MI", "Puu "},
        {"Asfalt", "Asfalt"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.Name);
        // The literals are read as UTF-8; read as Latin-1, the Ü in "OÜ" would turn into two
        // characters and the form would not be recognised.
        EXPECT_EQ(StripLegalForm(QString::fromUtf8(n.Name)), QString::fromUtf8(n.Stripped));
    }
    const struct {
        QString Link, Expected;
    } links[] = {
        {MailLink(QStringLiteral("a@b.ee")), QStringLiteral("mailto:a@b.ee")},
        {MailLink(QStringLiteral("  ")), {}},
        {WebSiteLink(QStringLiteral("www.kala.ee")), QStringLiteral("http://www.kala.ee")},
        {WebSiteLink(QStringLiteral("https://kala.ee/x")), QStringLiteral("https://kala.ee/x")},
        {WebSiteLink(QStringLiteral("httpfile:/etc/passwd")), {}},
        {WebSiteLink(QStringLiteral("file:///etc/passwd")), QStringLiteral("http://file:///etc/passwd")},
        {WebSiteLink(QStringLiteral("http:/")), {}},
        {PhoneLink(QStringLiteral("5 123 456"), QStringLiteral("EESTI")),
         QStringLiteral("callto:+3725123456")},
        {PhoneLink(QStringLiteral("+372 5123"), QStringLiteral("Eesti")), QStringLiteral("callto:+3725123")},
        {PhoneLink(QStringLiteral("5 123"), QStringLiteral("English")), QStringLiteral("callto:5123")},
        {PhoneLink(QStringLiteral("5123;rm"), QStringLiteral("English")), {}},
        {PhoneLink(QStringLiteral(" "), QStringLiteral("Eesti")), {}},
        {CreditInfoFetchAddress(QStringLiteral("http://info.ee/"), QStringLiteral("a.xml")),
         QStringLiteral("https://info.ee/a.xml")},
        {CreditInfoFetchAddress(QStringLiteral("ftp://info.ee/"), QStringLiteral("a.xml")), {}},
        {CreditInfoPage(CreditInfoTemplateOfAnswer("<x><url>https://c.ee/?q=#QUERY#</url></x>"),
                        QStringLiteral(" Kala Puu AS ")),
         QStringLiteral("https://c.ee/?q=Kala%20Puu%20")},
        {CreditInfoPage(CreditInfoTemplateOfAnswer("<url>javascript:alert(#QUERY#)</url>"),
                        QStringLiteral("x")),
         {}},
        {CreditInfoTemplateOfAnswer("no address"), {}},
    };
    // QString compares a null and an empty text as equal, so {} in the table matches either.
    for (const auto& l : links)
        EXPECT_EQ(l.Link, l.Expected);
}

} // namespace
