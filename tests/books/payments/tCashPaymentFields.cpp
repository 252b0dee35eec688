// The cash payment's head fields on both engines: what a desk sets, the desks offered, the desk's
// balance, the tax-collector flag; and the rate, tint and partner-kind rules.

#include "ledger/uNumberSeries.h"
#include "payments/uCashPaymentFields.h"
#include "payments/uCashPaymentShow.h"
#include "platform/db/uDatabase.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

class CashPaymentFieldsTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        eek = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EEK'")).toInt();
        usd = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'USD'")).toInt();
        Db().Execute(QStringLiteral("delete from CASH"));
        till = AddDesk("Till", eur, 1, 1);
        dollars = AddDesk("Dollars", usd, 1, 1);
        closed = AddDesk("Closed till", eur, 1, 0);
        nameless = AddDesk("No currency", 0, 1, 1);
        equalization = AddDesk("Equalization", eur, 4, 1);
        AddDesk("Old equalization", eur, 4, 0);
    }
    int AddDesk(const char* name, int currency, int type, int active)
    {
        Db().Execute(QStringLiteral("insert into CASH (NAME, ACCOUNTID, CURRENCYID, INCOMINGNR, OUTGOINGNR, "
                                    "CASHTYPE, ACTIVEIN) values (?, 7, ?, 17, 9, ?, ?)"),
                     {QLatin1String(name), currency, type, active});
        return Db()
            .ExecuteScalar(QStringLiteral("select ID from CASH where NAME = ?"), {QLatin1String(name)})
            .toInt();
    }
    int eur = 0, eek = 0, usd = 0, till = 0, dollars = 0, closed = 0, nameless = 0, equalization = 0;
};

// A desk sets the currency (the base one when it names none), the rate (1 and locked for the base
// currency, the payment's own for a foreign one) and, for a new cash payment with an amount, the
// desk's next receipt or expense number; an equalization proposes none and locks the amount.
TEST_P(CashPaymentFieldsTest, ADeskSetsCurrencyRateAndProposedNumber)
{
    const struct {
        const char* Name;
        int Kind;
        int Desk;
        double Amount;
        bool New;
        int Currency;
        bool RateEnabled;
        double Rate;
        const char* Number;
        bool AmountEditable;
    } cases[] = {
        {"receipt", 0, till, 50, true, eur, false, 1, "17", true},
        {"expense", 0, till, -50, true, eur, false, 1, "9", true},
        {"the smallest expense", 0, till, -0.01, true, eur, false, 1, "9", true},
        {"no amount", 0, till, 0, true, eur, false, 1, "", true},
        {"an existing payment keeps its number", 0, till, 50, false, eur, false, 1, "", true},
        {"foreign desk", 0, dollars, 50, true, usd, true, 7.5, "17", true},
        {"desk without currency", 0, nameless, 50, true, eur, false, 1, "17", true},
        {"no desk", 0, 0, 50, true, eur, false, 1, "", true},
        {"a desk that is gone", 0, 99999, 50, true, eur, false, 1, "", true},
        {"customer equalization", 1, equalization, 50, true, eur, false, 1, "", false},
        {"tax equalization", 2, equalization, -50, true, eur, false, 1, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCashDeskChoice choice = ChooseCashDesk(Db(), c.Kind, c.Desk, c.Amount, c.New, 7.5, eur);
        EXPECT_EQ(choice.CurrencyId, c.Currency);
        EXPECT_EQ(choice.RateEnabled, c.RateEnabled);
        EXPECT_DOUBLE_EQ(choice.Rate, c.Rate);
        EXPECT_EQ(choice.ProposedNumber, QLatin1String(c.Number));
        EXPECT_EQ(choice.AmountEditable, c.AmountEditable);
    }
    // A proposal takes nothing.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select INCOMINGNR from CASH where ID = ?"), {till}).toInt(),
              17);
    if (GetParam() == TCompanyEngine::File) {
        // Only the file keeps a text in the integer counter.
        Db().Execute(QStringLiteral("update CASH set INCOMINGNR = '12a' where ID = ?"), {till});
        try {
            ChooseCashDesk(Db(), 0, till, 50, true, 1, eur);
            ADD_FAILURE() << "not refused";
        } catch (const ENumberSeriesRefused& e) {
            EXPECT_EQ(e.Message(), QLatin1String(CounterNotWholeText).arg(QStringLiteral("INCOMINGNR")));
        }
        // The other counter still proposes.
        EXPECT_EQ(ChooseCashDesk(Db(), 0, till, -1, true, 1, eur).ProposedNumber, QStringLiteral("9"));
    }
}

TEST_P(CashPaymentFieldsTest, TheDeskListOffersActiveDesksOfTheKind)
{
    const std::vector<int> cashDesks = CashDeskListIds(Db(), 0, false, 0);
    EXPECT_EQ(cashDesks, (std::vector<int>{dollars, nameless, till}));
    // Editing an existing payment: only the desks of its currency.
    EXPECT_EQ(CashDeskListIds(Db(), 0, true, eur), std::vector<int>{till});
    EXPECT_EQ(CashDeskListIds(Db(), 0, true, usd), std::vector<int>{dollars});
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(CashDeskListIds(Db(), kind, false, 0), std::vector<int>{equalization});
        EXPECT_EQ(CashDeskListIds(Db(), kind, true, usd), std::vector<int>{equalization});
    }
    // The desk field's drop-down filters the shared list by the same rule.
    EXPECT_EQ(CashDeskListFilterText(0, true, usd),
              QStringLiteral("CASHTYPE = 1 AND ACTIVEIN = 1 AND CURRENCYID = %1").arg(usd));
    EXPECT_EQ(CashDeskListFilterText(2, true, usd), QStringLiteral("CASHTYPE = 4 AND ACTIVEIN = 1"));
    // An inactive desk is never offered, yet a payment naming it still reads it.
    const auto desk = LoadCashDesk(Db(), closed);
    ASSERT_TRUE(desk.has_value());
    EXPECT_FALSE(desk->Active);
    EXPECT_EQ(desk->CurrencyId, eur);
}

TEST_P(CashPaymentFieldsTest, OnlyATaxCollectorIsOne)
{
    Db().Execute(QStringLiteral("insert into CONTACTS (Company, RelationType, ISTAXCOLLECTOR) values "
                                "('Tax office', 1, ?)"),
                 {true});
    const int collector = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("insert into CONTACTS (Company, RelationType) values ('Supplier', 1)"));
    const int vendor = int(Db().LastInsertId());
    EXPECT_TRUE(IsPartnerTaxCollector(Db(), collector));
    EXPECT_FALSE(IsPartnerTaxCollector(Db(), vendor));
    EXPECT_FALSE(IsPartnerTaxCollector(Db(), 999999));
}

// The balance on fixture entries, as the bank payment counts it, through the cash payment's own memory
// table: a kroon entry, a euro entry at rate 1 before the changeover, dollars either side, and a batch
// with metadata left out.
TEST_P(CashPaymentFieldsTest, TheDeskBalanceByCountryAndChangeover)
{
    auto entry = [&](const char* date, int currency, double rate, double debitCur, double creditCur,
                     double debit, double credit, int metadata) {
        Db().Execute(QStringLiteral(
                         "insert into BATCHES (DATE, ISDELETED, METADATAID, MODULEID) values (?, 0, ?, 'P')"),
                     {QLatin1String(date), metadata});
        const int batch = int(Db().LastInsertId());
        Db().Execute(QStringLiteral(
                         "insert into ENTRIES (BATCHID, ACCOUNTID, CURRENCYID, CURRENCYRATE, DEBITCURRENCY, "
                         "CREDITCURRENCY, DEBIT, CREDIT) values (?, 7, ?, ?, ?, ?, ?, ?)"),
                     {batch, currency, rate, debitCur, creditCur, debit, credit});
    };
    entry("2010-06-01", eek, 1, 1000, 0, 1000, 0, 0);
    entry("2010-12-20", eur, 1, 10, 0, 10, 0, 0);
    entry("2010-12-21", usd, 8, 50, 0, 400, 0, 0);
    entry("2011-02-01", eur, 1, 0, 30, 0, 30, 0);
    entry("2011-02-02", usd, 0.5, 20, 0, 40, 0, 0);
    entry("2011-02-03", eur, 1, 999, 0, 999, 0, 5);
    auto balance = [&](const char* country, TDateTime date, int currency, int base) {
        TBankBalanceQuery q;
        q.AccountId = 7;
        q.Date = date;
        q.CurrencyId = currency;
        q.BaseCurrencyOfDate = base;
        q.Country = QLatin1String(country);
        q.EuroDate = EncodeDate(2011, 1, 1);
        q.BaseCurrencyOnEuro = eur;
        return GetCashDeskBalance(Db(), q);
    };
    const TDateTime before = EncodeDate(2010, 12, 31), after = EncodeDate(2011, 12, 31);
    EXPECT_DOUBLE_EQ(balance("FI", after, eur, eur), 1000 + 10 + 400 - 30 + 40);
    EXPECT_DOUBLE_EQ(balance("FI", after, usd, eur), 70);
    EXPECT_DOUBLE_EQ(balance("FI", EncodeDate(2011, 2, 1), usd, eur), 50); // the date itself counts
    EXPECT_DOUBLE_EQ(balance("EE", after, eur, eur), -30 + 40 + 10);
    EXPECT_DOUBLE_EQ(balance("EE", EncodeDate(2011, 1, 1), eur, eur), 10); // the changeover day itself
    EXPECT_DOUBLE_EQ(balance("EE", after, usd, eur), 70);
    EXPECT_DOUBLE_EQ(balance("EE", before, eek, eek), 1000 + 400);
    EXPECT_DOUBLE_EQ(balance("EE", before, usd, eek), 50);
    EXPECT_DOUBLE_EQ(balance("EE", EncodeDate(2010, 6, 1), eek, eek), 1000);
    // An empty account has no sums: 0.
    TBankBalanceQuery none;
    none.AccountId = 8;
    none.Date = after;
    none.CurrencyId = none.BaseCurrencyOfDate = eur;
    none.Country = QStringLiteral("FI");
    EXPECT_DOUBLE_EQ(GetCashDeskBalance(Db(), none), 0);
    EXPECT_FALSE(Db().TableExists(QStringLiteral("memory.qbalance_cashpayment")));
    EXPECT_FALSE(Db().TableExists(QStringLiteral("memory.qbalance_bankpayment")));
}

TEST(CashPaymentFieldRules, RateTintAndPartnerKind)
{
    const struct {
        const char* Text;
        double Rate;
    } rates[] = {
        {"15.6466", 15.6466}, {"100000000", 100000000}, {"100000000.01", 1}, {"0", 1}, {"", 1}, {"abc", 1},
        {"7,5", 7.5},         {"0.0001", 0.0001}};
    for (const auto& r : rates)
        EXPECT_DOUBLE_EQ(CashRateFromText(QLatin1String(r.Text)), r.Rate) << r.Text;
    EXPECT_DOUBLE_EQ(CashRateFor(1, 1, 7.5), 1);
    EXPECT_DOUBLE_EQ(CashRateFor(2, 1, 7.5), 7.5);

    const struct {
        int Kind;
        double Amount;
        bool Tinted;
    } tints[] = {{0, -0.01, true}, {0, 0, false}, {0, 0.01, false},
                 {1, 0.01, true},  {1, 0, false}, {1, -0.01, false}};
    for (const auto& t : tints)
        EXPECT_EQ(CashPaymentPartnerWarning(t.Kind, t.Amount), t.Tinted) << t.Kind << " " << t.Amount;
    EXPECT_EQ(CashPartnerKindForAmount(0.01), 0);
    EXPECT_EQ(CashPartnerKindForAmount(-0.01), 1);
    EXPECT_FALSE(CashPartnerKindForAmount(0).has_value());
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, CashPaymentFieldsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
