// The cash payment window's books: the kind table, the stored payments each kind lists (and none
// when a kind has no desk), the partner type a payment stores and the kind of a stored payment, on
// both engines.

#include "payments/uCashPayment.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace {

// ---- The kind table (no database) ----

TEST(CashPaymentKinds, EachKindsTextsListsAndCombo)
{
    // The expected settings of one kind in plain types, written out in full so that a change in
    // the kind table has to be repeated here on purpose.
    struct Case {
        int Kind;
        const char *Caption, *DeskLabel, *BalanceLabel;
        int CashType;
        // The combo's entries as value and text. They are compared as a vector, so their order
        // counts as well.
        std::vector<std::pair<int, QString>> Items;
        int Value;
        bool ComboEnabled;
        const char *PartnerList, *ListCaption, *ListCash, *ListPartner, *Help;
        bool Print, DocNumber;
    };
    // Kinds 1 and 2 share cash type 4 and differ in the partners they accept. The starting value
    // goes with the starting list: 0 with the customers, 1 with vendors or tax collectors. Kind 2
    // has a single entry, so its combo is disabled.
    const Case cases[] = {
        {0,
         "Cash Payment",
         "Cash Account:",
         "Cash Account Balance:",
         1,
         {{0, "Customer"}, {1, "Vendor or tax account"}},
         0,
         true,
         "layGrid_Customers",
         "Cash payments",
         "Cash Account",
         "Customer / Vendor",
         "4",
         true,
         false},
        {1,
         "Customer / Vendor Equalization",
         "Equalization:",
         "Equalization Balance:",
         4,
         {{0, "Customer"}, {1, "Vendor"}},
         1,
         true,
         "layGrid_VendorsOnly",
         "Customer / Vendor equalizations",
         "Equalization",
         "Customer / Vendor",
         "201206141632",
         false,
         true},
        {2,
         "Tax Equalization",
         "Equalization:",
         "Equalization Balance:",
         4,
         {{1, "Tax account"}},
         1,
         false,
         "layGrid_TaxCollectors",
         "Tax equalizations",
         "Equalization",
         "Tax Account",
         "201303281446",
         false,
         true},
    };
    for (const Case& c : cases) {
        // Adds the kind to each failure message, since the same checks run for all the rows.
        SCOPED_TRACE(c.Kind);
        const TCashPaymentKindSettings& s = CashPaymentKindSettings(c.Kind);
        EXPECT_EQ(s.Kind, c.Kind);
        EXPECT_STREQ(s.Caption, c.Caption);
        EXPECT_STREQ(s.DeskLabel, c.DeskLabel);
        EXPECT_STREQ(s.BalanceLabel, c.BalanceLabel);
        EXPECT_EQ(s.CashType, c.CashType);
        // The items are copied into pairs so that one comparison covers their number, order,
        // values and texts.
        std::vector<std::pair<int, QString>> items;
        for (const TCashPartnerKindItem& item : s.PartnerKinds)
            items.emplace_back(item.Value, QLatin1String(item.Text));
        EXPECT_EQ(items, c.Items);
        EXPECT_EQ(s.PartnerKind, c.Value);
        EXPECT_EQ(s.PartnerKindEnabled, c.ComboEnabled);
        EXPECT_STREQ(s.PartnerList, c.PartnerList);
        EXPECT_STREQ(s.ListCaption, c.ListCaption);
        EXPECT_STREQ(s.ListCashColumn, c.ListCash);
        EXPECT_STREQ(s.ListPartnerColumn, c.ListPartner);
        EXPECT_STREQ(s.HelpTopic, c.Help);
        EXPECT_EQ(s.PrintShown, c.Print);
        EXPECT_EQ(s.DocNumberEditable, c.DocNumber);
    }
    // A kind outside the three (3 before the first set-up) is set up as cash payments.
    EXPECT_EQ(CashPaymentKindSettings(3).Kind, 0);
    // Values below the range fall back to kind 0 just as those above it do.
    EXPECT_EQ(CashPaymentKindSettings(-1).Kind, 0);
}

TEST(CashPaymentKinds, PartnerListOfAShownPayment)
{
    // A customer, value 0, gets the customers' list whatever the kind is.
    EXPECT_STREQ(CashPaymentPartnerList(0, 0), "layGrid_Customers");
    EXPECT_STREQ(CashPaymentPartnerList(2, 0), "layGrid_Customers");
    // For value 1 the kind decides. Cash payments take vendors and tax collectors in one list,
    // while the two equalization kinds each take one of those groups.
    EXPECT_STREQ(CashPaymentPartnerList(0, 1), "layGrid_VendorsTaxCollectors");
    EXPECT_STREQ(CashPaymentPartnerList(1, 1), "layGrid_VendorsOnly");
    EXPECT_STREQ(CashPaymentPartnerList(2, 1), "layGrid_TaxCollectors");
}

TEST(CashPaymentKinds, FilterTextAndConditionByKind)
{
    // The filter comes in two forms: Text has the desk IDs written in, Where has one placeholder
    // for each desk, with the IDs in Values in the same order. Where and Values must therefore be
    // used together. Kind 0 sets no condition on the partner type.
    const TCashPaymentFilter k0 = CashPaymentFilterOfDesks(0, {3, 5});
    EXPECT_EQ(k0.Text, QStringLiteral("BANKID=0 and ISDELETED=0 and CASHID IN (3,5)"));
    EXPECT_EQ(k0.Where, QStringLiteral("BANKID = 0 AND ISDELETED = 0 AND CASHID IN (?, ?)"));
    EXPECT_EQ(k0.Values, QVariantList({3, 5}));
    // Kind 1 takes partner types 1 and 2 and leaves type 3 to kind 2, so no payment can be listed
    // under both although they share their desks.
    EXPECT_EQ(
        CashPaymentFilterOfDesks(1, {7}).Text,
        QStringLiteral("BANKID=0 and ISDELETED=0 and (PARTNERTYPE=1 or PARTNERTYPE=2) and CASHID IN (7)"));
    // Without desks the list holds -1, an ID that no desk has. The condition stays valid SQL and
    // matches nothing, whereas leaving it out would list the payments of all desks.
    const TCashPaymentFilter none = CashPaymentFilterOfDesks(2, {});
    EXPECT_EQ(none.Text, QStringLiteral("BANKID=0 and ISDELETED=0 and PARTNERTYPE=3 and CASHID IN (-1)"));
    EXPECT_EQ(none.Where,
              QStringLiteral("BANKID = 0 AND ISDELETED = 0 AND PARTNERTYPE = 3 AND CASHID IN (?)"));
    EXPECT_EQ(none.Values, QVariantList({-1}));
}

TEST(CashPaymentKinds, PartnerTypeAndStoredKind)
{
    // The first argument is the contact's relation type, the second its tax mark. The mark matters
    // for relation type 1 only, where it turns 2 into 3; other relation types, or none, give 0.
    EXPECT_EQ(CashPartnerTypeOf(0, false), 1);
    EXPECT_EQ(CashPartnerTypeOf(0, true), 1); // a customer is never a tax account
    EXPECT_EQ(CashPartnerTypeOf(1, false), 2);
    EXPECT_EQ(CashPartnerTypeOf(1, true), 3);
    EXPECT_EQ(CashPartnerTypeOf(2, true), 0);
    EXPECT_EQ(CashPartnerTypeOf(std::nullopt, false), 0);

    struct Case {
        // Empty when the payment's desk cannot be found.
        std::optional<int> CashType;
        int PartnerType, Kind;
    };
    // Only cash type 4 leads to an equalization kind. There partner type 3 gives kind 2, types 1
    // and 2 give kind 1, and type 0 falls back to 0. With another cash type, or none, even partner
    // type 3 gives 0.
    const Case cases[] = {{4, 3, 2}, {4, 1, 1}, {4, 2, 1}, {4, 0, 0},           {1, 3, 0},
                          {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {std::nullopt, 3, 0}};
    // A missing cash type is shown as -1 in the failure message.
    for (const Case& c : cases)
        EXPECT_EQ(CashPaymentKindOf(c.CashType, c.PartnerType), c.Kind)
            << c.CashType.value_or(-1) << " " << c.PartnerType;
}

// ---- On both engines ----

class CashPaymentBooksTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        // A skip in the base set-up returns only from that function, so it is checked again before
        // the database is used.
        if (IsSkipped())
            return;
        // The filter names every desk of a kind's cash type, so desks that are already there would
        // add their IDs to the texts compared below.
        Db().Execute(QStringLiteral("delete from CASH"));
        desk = AddDesk("Till", 1);
        equalization = AddDesk("Offset", 4);
        // Cash type 2 belongs to none of the three kinds. The ID is not kept, because this desk
        // serves only to show that it stays out of the lists.
        AddDesk("Invoice cash", 2);
        customer = AddPartner("Buyer", 0, false);
        vendor = AddPartner("Seller", 1, false);
        // Has the vendor's relation type; the tax mark alone sets it apart.
        taxAccount = AddPartner("Tax office", 1, true);
    }
    int AddDesk(const char* name, int type)
    {
        Db().Execute(QStringLiteral("insert into CASH (NAME, CASHTYPE, CURRENCYID) values (?, ?, 1)"),
                     {QLatin1String(name), type});
        return int(Db().LastInsertId());
    }
    int AddPartner(const char* name, int relation, bool tax)
    {
        Db().Execute(
            QStringLiteral("insert into CONTACTS (Company, RelationType, IsTaxCollector) values (?, ?, ?)"),
            {QLatin1String(name), relation, tax});
        return int(Db().LastInsertId());
    }
    // Stores the partner type directly and no partner, as the filter looks only at the type. The
    // bank is bound first although it is the third parameter, because the values follow the order
    // of the columns.
    int AddPayment(int cash, int partnerType, int bank = 0, int deleted = 0)
    {
        Db().Execute(QStringLiteral("insert into PAYMENTS (BANKID, CASHID, PARTNERTYPE, ISDELETED, SUMMA) "
                                    "values (?, ?, ?, ?, 10)"),
                     {bank, cash, partnerType, deleted});
        return int(Db().LastInsertId());
    }
    // Runs the built condition as a real query with its values bound. Sorting by ID returns the
    // payments in the order they were added, so the tests can compare whole vectors.
    std::vector<int> Listed(int kind)
    {
        const TCashPaymentFilter f = BuildCashPaymentFilter(Db(), kind);
        std::vector<int> ids;
        for (const QVariantList& row : Db().ExecuteRows(QStringLiteral("select ID from PAYMENTS where ") +
                                                            f.Where + QStringLiteral(" order by ID"),
                                                        f.Values))
            ids.push_back(row.value(0).toInt());
        return ids;
    }

    int desk = 0, equalization = 0, customer = 0, vendor = 0, taxAccount = 0;
};

TEST_P(CashPaymentBooksTest, EachKindListsItsPayments)
{
    const int cashCustomer = AddPayment(desk, 1);
    // Partner type 0 is still listed under kind 0, which does not filter by partner type.
    const int cashOther = AddPayment(desk, 0);
    const int eqVendor = AddPayment(equalization, 2);
    const int eqCustomer = AddPayment(equalization, 1);
    const int eqTax = AddPayment(equalization, 3);
    AddPayment(desk, 1, 4);    // a bank payment
    AddPayment(desk, 1, 0, 1); // deleted
    EXPECT_EQ(Listed(0), (std::vector<int>{cashCustomer, cashOther}));
    EXPECT_EQ(Listed(1), (std::vector<int>{eqVendor, eqCustomer}));
    EXPECT_EQ(Listed(2), std::vector<int>{eqTax});
    // The desk's ID is known only at run time, so it is filled in. It stands alone in the list,
    // which shows that the desk of cash type 2 was left out.
    EXPECT_EQ(BuildCashPaymentFilter(Db(), 0).Text,
              QStringLiteral("BANKID=0 and ISDELETED=0 and CASHID IN (%1)").arg(desk));

    // A desk turned into an equalization account leaves the cash payments' list.
    Db().Execute(QStringLiteral("update CASH set CASHTYPE = 4 where ID = ?"), {desk});
    // The desks are read anew on each call, so the change shows at once. No desk of type 1 is
    // left, and the condition falls back to -1.
    EXPECT_TRUE(Listed(0).empty());
    EXPECT_EQ(BuildCashPaymentFilter(Db(), 0).Text,
              QStringLiteral("BANKID=0 and ISDELETED=0 and CASHID IN (-1)"));
    // The customer's payment moves here with its desk. The one of partner type 0 is now in no
    // list, since kind 1 asks for types 1 or 2 and kind 2 for type 3.
    EXPECT_EQ(Listed(1), (std::vector<int>{cashCustomer, eqVendor, eqCustomer}));
}

TEST_P(CashPaymentBooksTest, PartnerTypeAndKindOfStoredPayments)
{
    EXPECT_EQ(CashPartnerType(Db(), customer), 1);
    EXPECT_EQ(CashPartnerType(Db(), vendor), 2);
    EXPECT_EQ(CashPartnerType(Db(), taxAccount), 3);
    // An unknown contact gives 0, the same as a missing relation type does in CashPartnerTypeOf.
    EXPECT_EQ(CashPartnerType(Db(), 999999), 0);

    EXPECT_EQ(StoredCashPaymentKind(Db(), AddPayment(equalization, 3)), 2);
    EXPECT_EQ(StoredCashPaymentKind(Db(), AddPayment(equalization, 2)), 1);
    // The desk's cash type comes before the partner type: at a desk of type 1 a tax account's
    // payment is still a cash payment.
    EXPECT_EQ(StoredCashPaymentKind(Db(), AddPayment(desk, 3)), 0);
    EXPECT_EQ(StoredCashPaymentKind(Db(), AddPayment(999, 3)), 0); // its desk is gone
    // A payment that does not exist gives no kind at all. It must stay distinct from 0, which is
    // the real kind of cash payments and also the answer when just the desk is gone.
    EXPECT_EQ(StoredCashPaymentKind(Db(), 999999), std::nullopt);
}

// Both engines must give the same lists and kinds, so each test of this fixture runs once on each.
INSTANTIATE_TEST_SUITE_P(Engines, CashPaymentBooksTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
