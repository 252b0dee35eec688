// The vendor card's books on both engines: its refusals in order, uniqueness among vendors and tax
// accounts only, the GL purchase account a tax account keeps to itself, the type lock of a vendor with
// bills or prepayments, a save or delete whose n-th write fails, two workstations saving one code,
// the delete's uses; and the values its fields take and the Estonian reference's check digit.

#include "app/uCodeRegisters.h"
#include "documents/purchases/uVendors.h"
#include "documents/sales/uCustomers.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRace.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/tRegisterSaves.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds a card that saves as it stands, so a test spoils just the field it is about. Vendors get
// account 20 and tax accounts 30, as a tax account shares its purchase account with nobody; a
// second tax account therefore needs another AccountId before it can be saved. The business number
// and VAT number are filled for both types, which lets a test see a tax account lose them.
TVendorValues VendorOf(const QString& code, const QString& name, bool tax = false)
{
    TVendorValues v;
    v.TaxAccount = tax;
    v.Code = code;
    v.Name = name;
    v.CountryId = 3;
    v.AccountId = tax ? 30 : 20;
    v.PrepaymentAccountId = tax ? 31 : 21;
    v.CurrencyId = 1;
    v.PaymentTermDays = tax ? 15 : 10;
    v.BusinessNo = QStringLiteral("10000001");
    v.VatReg = QStringLiteral("EE100000001");
    return v;
}

// Each test starts from three CONTACTS rows: the vendor V1 on account 20, the tax account T1 on
// account 30 and the customer C1. The cases below clash with these codes, names and accounts on
// purpose, so changing one here changes what they prove.
class VendorSaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip inside the base SetUp returns only from that function, so without this check the
        // saves below would run without a company database.
        if (IsSkipped())
            return;
        vendor = SaveVendor(Db(), VendorOf(QStringLiteral("V1"), QStringLiteral("Vendor One")), false);
        tax = SaveVendor(Db(), VendorOf(QStringLiteral("T1"), QStringLiteral("Tax One"), true), true);
        // Put in by plain SQL because it is a customer, not a vendor. Its code and name are reused
        // by a case that must save, which shows that uniqueness stops at vendors and tax accounts.
        Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) "
                                    "VALUES ('C1', 'Customer One', 0)"));
    }
    // Gives the rows as text in AutoInc order, so two snapshots are equal only if no row was
    // added, removed or altered in the listed columns. A test that relies on another column
    // staying unchanged has to add it here.
    QStringList Snapshot()
    {
        return RowsAsText(Db(),
                          QStringLiteral("SELECT AutoInc, CUSTOMERNO, Company, RELATIONTYPE, VACCOUNTID, "
                                         "ISTAXCOLLECTOR, BusinessNo, VATREG, Paymentterm_days "
                                         "FROM CONTACTS ORDER BY AutoInc"));
    }
    int vendor = 0, tax = 0;
};

// Cases that spoil two fields pin the order of the checks: with both account and currency missing,
// the account's text must come back. Accepted cases stay in the table for the cases after them.
TEST_P(VendorSaveTest, RefusesInOrderWritingNothing)
{
    using F = TVendorField;
    struct Case {
        const char* Name;
        bool Tax;
        std::function<void(TVendorValues&)> Change;
        const char* Refusal; // nullptr: saved
        // Stays None for refusals about the accounts, currency or country being missing, and for
        // accepted cases; the others name the field at fault.
        F Field = F::None;
    };
    // A clash of code or of name alone is enough to refuse, and both are reported on the Name
    // field. "v1 " meets V1, so case and outer blanks do not make a code different. Account 20 may
    // serve several vendors, but neither type may join an account when one side is a tax account.
    const Case cases[] = {
        {"no account, no currency", false, [](TVendorValues& v) { v.AccountId = {}, v.CurrencyId = {}; },
         VendorAccountMissingText},
        {"no prepayment account", false, [](TVendorValues& v) { v.PrepaymentAccountId = {}; },
         VendorPrepaymentMissingText},
        {"no currency, no code", false, [](TVendorValues& v) { v.CurrencyId = {}, v.Code.clear(); },
         VendorCurrencyMissingText},
        {"no country, no name", false, [](TVendorValues& v) { v.CountryId = {}, v.Name.clear(); },
         VendorCountryMissingText},
        {"vendor code of blanks", false, [](TVendorValues& v) { v.Code = QStringLiteral("  "); },
         VendorCodeEmptyText, F::Code},
        {"tax account without code", true, [](TVendorValues& v) { v.Code.clear(); }, TaxAccountCodeEmptyText,
         F::Code},
        {"vendor without name", false, [](TVendorValues& v) { v.Name.clear(); }, VendorNameEmptyText,
         F::Name},
        {"tax account without name", true, [](TVendorValues& v) { v.Name = QStringLiteral(" "); },
         TaxAccountNameEmptyText, F::Name},
        {"tax account without payday", true, [](TVendorValues& v) { v.PaymentTermDays = {}; },
         TaxPaydayEmptyText, F::PaymentTerm},
        {"vendor without payment term", false, [](TVendorValues& v) { v.PaymentTermDays = {}; }, nullptr},
        {"tax account, one account twice", true,
         [](TVendorValues& v) { v.AccountId = 40, v.PrepaymentAccountId = 40; }, TaxAccountSameAccountsText,
         F::Account},
        {"vendor on the account of a tax account", false, [](TVendorValues& v) { v.AccountId = 30; },
         VendorAccountInUseText, F::Account},
        {"tax account on the account of a vendor", true, [](TVendorValues& v) { v.AccountId = 20; },
         VendorAccountInUseText, F::Account},
        {"vendor on the account of a vendor", false, [](TVendorValues&) {}, nullptr},
        {"code of a vendor, other case and a blank", false,
         [](TVendorValues& v) { v.Code = QStringLiteral("v1 "); }, VendorTakenText, F::Name},
        {"name of a tax account", true,
         [](TVendorValues& v) { v.Name = QStringLiteral("Tax One"), v.AccountId = 41; }, TaxAccountTakenText,
         F::Name},
        {"code and name of a customer", false,
         [](TVendorValues& v) { v.Code = QStringLiteral("C1"), v.Name = QStringLiteral("Customer One"); },
         nullptr},
        {"name with quotes", false, [](TVendorValues& v) { v.Name = QStringLiteral("O'Hara \"B\"; x'"); },
         nullptr},
        {"code of 15", false, [](TVendorValues& v) { v.Code = QString(15, QLatin1Char('k')); }, nullptr},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Counted up before use, so the first case is N1 with the name "New 1". No two cases share
        // a code or name unless their Change sets one.
        ++made;
        TVendorValues v =
            VendorOf(QStringLiteral("N%1").arg(made), QStringLiteral("New %1").arg(made), c.Tax);
        // T1 already holds the default 30. The sixth case, for example, gets 56 instead. This has
        // to come before Change, so that a case testing accounts can still set its own.
        if (c.Tax)
            v.AccountId = 50 + made; // a tax account's own account
        c.Change(v);
        // The check is asked before the save, while the code and name of an accepted case are
        // still free. The save must then refuse with the same text, so the two cannot drift apart.
        const TVendorRefusal refusal = CheckVendor(Db(), v, c.Tax);
        EXPECT_EQ(refusal.Text, c.Refusal ? QLatin1String(c.Refusal) : QString());
        EXPECT_EQ(refusal.Field, c.Field);
        // Taken anew for each case, because every accepted case before it has added a row.
        const QStringList before = Snapshot();
        EXPECT_EQ(RefusalOf([&] { SaveVendor(Db(), v, c.Tax); }),
                  c.Refusal ? QLatin1String(c.Refusal) : QStringLiteral("<saved>"));
        if (c.Refusal) {
            EXPECT_EQ(Snapshot(), before);
        }
    }
    // One past the column is refused by its caption, nothing written.
    const QStringList before = Snapshot();
    // The counterpart of the case with 15 characters, which saves. The expected text is filled
    // with the column's caption first and its limit second.
    EXPECT_EQ(RefusalOf([&] { SaveVendor(Db(), VendorOf(QString(16, QLatin1Char('k')), "Long"), false); }),
              QString::fromLatin1(ColumnTooLongText).arg(QStringLiteral("Code")).arg(15));
    EXPECT_EQ(Snapshot(), before);
}

TEST_P(VendorSaveTest, ATaxAccountDropsItsIdentifiersAndAVendorWithBillsOrPrepaymentsKeepsItsType)
{
    // Saved as a tax account: the business and tax IDs are stored empty.
    const TVendorValues stored = LoadVendor(Db(), tax);
    // T1 was saved with both numbers filled in by VendorOf, so finding them empty shows that the
    // save dropped them.
    EXPECT_TRUE(stored.TaxAccount);
    EXPECT_TRUE(stored.BusinessNo.isEmpty());
    EXPECT_TRUE(stored.VatReg.isEmpty());

    const int billed = SaveVendor(Db(), VendorOf(QStringLiteral("V2"), QStringLiteral("Billed")), false);
    const int prepaid = SaveVendor(Db(), VendorOf(QStringLiteral("V3"), QStringLiteral("Prepaid")), false);
    Db().Execute(QStringLiteral("INSERT INTO BILLS (PARTNERID) VALUES (?)"), {billed});
    // The prepayment has INVOICEID 0 and the ###advance description, while the settlement line
    // below points to invoice 7. Only the former may lock the vendor's type.
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, PARTNERID, ACCOUNTID, INVOICEID, "
                                "DESCRIPTION) VALUES (1, ?, 0, 0, '###advance')"),
                 {prepaid});
    // A settlement line of an invoice is no prepayment.
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTDETAILS (PAYMENTID, PARTNERID, ACCOUNTID, INVOICEID, "
                                "MODULEID) VALUES (2, ?, 0, 7, 'B')"),
                 {vendor});
    // The loop hands out the accounts 61, 62 and 63, which nobody uses, so a refusal can come only
    // from the type and not from an account in use.
    int made = 60;
    for (const int id : {billed, prepaid, vendor}) {
        SCOPED_TRACE(id);
        TVendorValues v = LoadVendor(Db(), id);
        v.TaxAccount = true;
        v.AccountId = ++made;
        const QStringList before = Snapshot();
        // The last argument stays false while TaxAccount is now true; this difference is the
        // change of type being tried.
        const QString result = RefusalOf([&] { SaveVendor(Db(), v, false); });
        if (id == vendor) {
            EXPECT_EQ(result, QStringLiteral("<saved>"));
            EXPECT_TRUE(LoadVendor(Db(), id).TaxAccount);
            EXPECT_TRUE(LoadVendor(Db(), id).VatReg.isEmpty());
        } else {
            EXPECT_EQ(result, QLatin1String(VendorTypeLockedText));
            EXPECT_EQ(Snapshot(), before);
        }
        // The type as shown is kept: other changes still save.
        v.TaxAccount = false;
        // Back on the account that vendors may share. V1 is left out of the save below because the
        // loop has just turned it into a tax account.
        v.AccountId = 20;
        if (id != vendor) {
            EXPECT_EQ(RefusalOf([&] { SaveVendor(Db(), v, false); }), QStringLiteral("<saved>"));
        }
    }
    // Deleted meanwhile: the edit is refused, not made a new row.
    TVendorValues gone = LoadVendor(Db(), billed);
    Db().Execute(QStringLiteral("DELETE FROM CONTACTS WHERE AutoInc = ?"), {billed});
    EXPECT_EQ(RefusalOf([&] { SaveVendor(Db(), gone, false); }), QLatin1String(VendorDeletedText));
}

TEST_P(VendorSaveTest, EachWriteFailingLeavesTheVendorsAsTheyWere)
{
    const TVendorValues added = VendorOf(QStringLiteral("V9"), QStringLiteral("Nine"));
    // Loaded rather than built, so that the save changes the row of V1 instead of adding one.
    TVendorValues edited = LoadVendor(Db(), vendor);
    edited.Name = QStringLiteral("Renamed");
    ExpectEachFailingWriteLeavesRows(Db(), [&] { return Snapshot(); },
                                     {
                                         {"new", [&] { SaveVendor(Db(), added, false); }},
                                         {"edit", [&] { SaveVendor(Db(), edited, false); }},
                                         {"delete",
                                          [&] {
                                              // A delete reports a refusal through its outcome,
                                              // not by throwing, so without this check a declined
                                              // delete would pass for a finished one. It stands
                                              // last because the edit before it needs V1 to exist.
                                              EXPECT_EQ(
                                                  DeleteVendor(Db(), vendor, {}, [] { return true; }).Outcome,
                                                  TDeleteOutcome::Deleted);
                                          }},
                                     });
}

TEST_P(VendorSaveTest, TwoWorkstationsSavingOneCodeGiveOneRowAndOneRefusal)
{
    ExpectOneOfTwoSavesAtOnce(
        Db(), [&](TDatabase& db) { company->Connect(db); },
        [](TDatabase& db, int w) {
            // The names differ by workstation and account 20 may be shared, which leaves the code
            // as the only thing the two saves can clash on.
            return SaveVendor(db, VendorOf(QStringLiteral("RACE"), QStringLiteral("Racer %1").arg(w)), false);
        },
        QStringLiteral("SELECT COUNT(*) FROM CONTACTS WHERE CUSTOMERNO = 'RACE'"));
}

TEST_P(VendorSaveTest, DeleteKeepsRowOneTheVatAccountAndAVendorOfAnArchivedBill)
{
    const auto yes = [] { return true; };
    const QStringList before = Snapshot();
    // Declined although the question is answered yes, so this row is refused whatever the user
    // says.
    EXPECT_EQ(DeleteVendor(Db(), NoPartnerId, {}, yes).Outcome, TDeleteOutcome::Declined);
    // There is no row in BILLS for this vendor; the archived bill alone must count as a use.
    Db().Execute(QStringLiteral("INSERT INTO BILLS_ARCHIVE (ARCHIVEID, ID, PARTNERID) VALUES (1, 7, ?)"),
                 {vendor});
    const TDeleteResult kept = DeleteVendor(Db(), vendor, {}, yes);
    EXPECT_EQ(kept.Outcome, TDeleteOutcome::InUse);
    EXPECT_EQ(kept.Messages.value(0), QStringLiteral("Vendor is in use. Can not delete"));
    // Passing the tax account's own code as the third argument is what makes it count as in use.
    // With that argument empty, the same account is deleted at the end of the test.
    EXPECT_EQ(DeleteVendor(Db(), tax, QStringLiteral("T1"), yes).Outcome, TDeleteOutcome::InUse);
    EXPECT_EQ(Snapshot(), before);
    // Answering no must leave the row in place, which the next delete proves by finding it.
    EXPECT_EQ(DeleteVendor(Db(), tax, {}, [] { return false; }).Outcome, TDeleteOutcome::Declined);
    EXPECT_EQ(DeleteVendor(Db(), tax, {}, yes).Outcome, TDeleteOutcome::Deleted);
}

TEST_P(VendorSaveTest, AnAccountWithTaxEntriesIsTold)
{
    EXPECT_FALSE(AccountHasTaxEntries(Db(), 30));
    Db().Execute(
        QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, TAXENTRY) VALUES (1, 1, 30, ?)"),
        {true});
    // Account 20 gets an entry too, but with TAXENTRY false, so the answer has to depend on the
    // flag and not on the account having entries.
    Db().Execute(
        QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, TAXENTRY) VALUES (1, 2, 20, ?)"),
        {false});
    EXPECT_TRUE(AccountHasTaxEntries(Db(), 30));
    EXPECT_FALSE(AccountHasTaxEntries(Db(), 20));
}

// Runs each test of the fixture once per engine. The tests below need no database and run once.
INSTANTIATE_TEST_SUITE_P(Engines, VendorSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST(VendorFields, TakeWhatTheirLimitsAllow)
{
    // A payday outside 1 to 31 or unreadable falls back to 1, while a payment term accepts 0 to
    // 100000000 and is otherwise null. So "32" gives payday 1 but term 32, and "0" gives payday 1
    // but term 0. Outer blanks are ignored by both.
    const struct {
        const char* Text;
        int Payday;
        QVariant Term;
    } cases[] = {
        {"", 1, {}},          {"0", 1, 0},    {"1", 1, 1},   {"31", 31, 31}, {"32", 1, 32},
        {" 7 ", 7, 7},        {"1.5", 1, {}}, {"-1", 1, {}}, {"x", 1, {}},   {"100000000", 1, 100000000},
        {"100000001", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TaxPaydayOfText(QLatin1String(c.Text)), c.Payday);
        EXPECT_EQ(VendorPaymentTermOfText(QLatin1String(c.Text)), c.Term);
    }
}

TEST(VendorFields, AnEstonianReferenceEndsInItsCheckDigit)
{
    // The digits before the last are weighted 7, 3, 1 from the right, and the last one fills the
    // sum up to the next ten. For "13", 1 times 7 is 7 and 3 makes 10; for "1234561", the sum is
    // 89 and 1 makes 90. A lone digit has nothing to check, and a leading blank is refused rather
    // than trimmed.
    const struct {
        const char* Reference;
        bool Valid;
    } cases[] = {
        {"12", false},  {"13", true}, {"1", false},      {"", false},        {"1a3", false},
        {"20", false},  {"26", true}, {"1234561", true}, {"1234560", false}, {"12345678901234567", false},
        {" 13", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reference);
        EXPECT_EQ(IsValidEstonianReference(QLatin1String(c.Reference)), c.Valid);
    }
}

} // namespace
