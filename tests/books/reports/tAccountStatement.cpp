#include "reports/partners/uAccountStatement.h"
#include "reports/partners/uOpenItems.h"
#include "tests/support/tReportFixture.h"
#include "tests/support/tReportFixtureStatement.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>

namespace {

TDateTime StDay(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

const TDateTime F = StDay(2014, 3, 1), T = StDay(2014, 3, 31);

class AccountStatementTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (!company)
            return;
        c = std::make_unique<TStatementCompany>(*company);
    }
    TAccountStatement Run(TStatementSide side, int partner, TDateTime from = F, TDateTime to = T,
                          int currency = 0)
    {
        TAccountStatementRequest r;
        r.Side = side;
        r.PartnerId = partner;
        r.CurrencyId = currency ? currency : company->Eur;
        r.From = from;
        r.To = to;
        r.ArchiveBatchCode = archiveCode;
        return ComputeAccountStatement(Db(), r);
    }
    std::unique_ptr<TStatementCompany> c;
    int archiveCode = 0;
};

// An item as "number open paid balance", amounts at cents.
QString Line(const TStatementItem& i)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(i.Ettemaks ? QStringLiteral("pre") : i.Nr)
        .arg(i.Laekumata(), 0, 'f', 2)
        .arg(i.Paid, 0, 'f', 2)
        .arg(i.Balance, 0, 'f', 2);
}
QStringList Lines(const std::vector<TStatementItem>& items)
{
    QStringList out;
    for (const TStatementItem& i : items)
        out << Line(i);
    return out;
}

// The worked example: an opening invoice of 100.00 paid 60.00 in the period, a period invoice of 50.00
// with 10.00 in cash.
TEST_P(AccountStatementTest, WorkedExample)
{
    const int p = c->Partner(QStringLiteral("Kask"), 0);
    const TDebtDocument old = c->Document(p, F - 1, F + 10, 100);
    c->Settle(old, StDay(2014, 3, 10), 60);
    c->ThroughBank();
    c->Document(p, F, F + 10, 50, false, 10);
    const TAccountStatement s = Run(TStatementSide::Customer, p);
    ASSERT_EQ(s.Alg.size(), 1u);
    ASSERT_EQ(s.Kaive.size(), 1u);
    EXPECT_DOUBLE_EQ(s.Alg[0].Balance, 40);
    EXPECT_DOUBLE_EQ(s.OpeningTotal, 100);
    EXPECT_DOUBLE_EQ(s.PeriodTotal, 50);
    EXPECT_DOUBLE_EQ(s.Kaive[0].Balance, 40);
    EXPECT_DOUBLE_EQ(s.TotalPaid, 70);
    EXPECT_DOUBLE_EQ(s.Closing, 80);
    const auto paid = s.PaymentsOf(s.Alg[0], true);
    ASSERT_EQ(paid.size(), 1u);
    EXPECT_EQ(paid[0]->Allikas, QStringLiteral("Main Bank"));
    EXPECT_EQ(paid[0]->PaymentDate, StDay(2014, 3, 10));
}

// Amounts of old books that are not whole cents round as the printout shows them: halves away from
// zero on the amount as shown, a credit invoice the mirror of an invoice.
TEST_P(AccountStatementTest, FiguresRoundToTheCentsShown)
{
    const int p = c->Partner(QStringLiteral("Halves"), 0);
    c->Document(p, F - 1, F + 10, 4.725);
    c->Document(p, F + 1, F + 10, -1.005);
    const TAccountStatement s = Run(TStatementSide::Customer, p);
    ASSERT_EQ(s.Alg.size(), 1u);
    ASSERT_EQ(s.Kaive.size(), 1u);
    EXPECT_DOUBLE_EQ(s.Alg[0].Balance, 4.73);
    EXPECT_DOUBLE_EQ(s.OpeningTotal, 4.73);
    EXPECT_DOUBLE_EQ(s.Kaive[0].Balance, -1.01);
    EXPECT_DOUBLE_EQ(s.PeriodTotal, -1.01);
    EXPECT_DOUBLE_EQ(s.Closing, 3.72);
}

// The boundaries of the two dates, the prepayment used in the period, other currencies and partners.
TEST_P(AccountStatementTest, CustomerBoundaries)
{
    const int p = c->Partner(QStringLiteral("Rand"), 0), other = c->Partner(QStringLiteral("Other"), 0);
    const TDebtDocument paidBefore = c->Document(p, StDay(2014, 2, 10), 0, 100);
    c->Settle(paidBefore, StDay(2014, 2, 20), 100);
    const TDebtDocument partly = c->Document(p, StDay(2014, 2, 11), 0, 100);
    c->Settle(partly, StDay(2014, 2, 20), 30);
    const TDebtDocument later = c->Document(p, StDay(2014, 3, 5), 0, 80);
    c->Settle(later, T + 1, 80);
    const TDebtDocument onT = c->Document(p, StDay(2014, 3, 6), 0, 40);
    c->Settle(onT, T, 15);
    c->ThroughCash();
    const int pre = c->Prepayment(p, StDay(2014, 3, 2), 200, true, StDay(2014, 3, 2));
    const TDebtDocument used = c->Document(p, StDay(2014, 3, 15), 0, 50);
    c->Use(pre, StDay(2014, 3, 20), -50);
    c->Settle(used, StDay(2014, 3, 20), 50);
    const TDebtDocument dollars = c->Document(p, StDay(2014, 3, 7), 0, 20);
    c->Settle(dollars, StDay(2014, 3, 8), 20);
    c->InCurrency(company->Usd);
    c->Document(p, StDay(2014, 3, 9), 0, 33, false, 0, company->Usd);
    c->Document(other, StDay(2014, 3, 9), 0, 44);

    const TAccountStatement s = Run(TStatementSide::Customer, p);
    EXPECT_EQ(Lines(s.Alg), QStringList{QStringLiteral("I-3 70.00 0.00 70.00")});
    EXPECT_EQ(Lines(s.Kaive),
              (QStringList{QStringLiteral("pre -150.00 -50.00 -150.00"),
                           QStringLiteral("I-5 80.00 0.00 80.00"), QStringLiteral("I-7 25.00 15.00 25.00"),
                           QStringLiteral("I-13 0.00 20.00 0.00"), QStringLiteral("I-10 0.00 50.00 0.00")}));
    EXPECT_DOUBLE_EQ(s.TotalPaid, 35);
    EXPECT_DOUBLE_EQ(s.Closing, 25);
    EXPECT_DOUBLE_EQ(s.OpeningTotal + s.PeriodTotal - s.TotalPaid, s.Closing);
    const auto sources = [&](const TStatementItem& item) {
        QStringList out;
        for (const TStatementPayment* pay : s.PaymentsOf(item, false))
            out << QStringLiteral("%1 %2 %3")
                       .arg(pay->Summa)
                       .arg(DateToIsoText(pay->PaymentDate), pay->Allikas);
        return out;
    };
    EXPECT_EQ(sources(s.Kaive[0]), QStringList{QStringLiteral("-50 2014-03-20 Prepayment")});
    EXPECT_EQ(s.Kaive[0].Nr.left(2), QStringLiteral("P-"));
    EXPECT_EQ(s.Kaive[0].TransDate, StDay(2014, 3, 2));
    EXPECT_EQ(sources(s.Kaive[2]), QStringList{QStringLiteral("15 2014-03-31 Front Desk")});
    EXPECT_EQ(sources(s.Kaive[3]), QStringList{QStringLiteral("20 2014-03-08 ")}); // paid in dollars
    EXPECT_TRUE(sources(s.Kaive[1]).isEmpty());                                    // paid on T + 1
    for (const TStatementItem& i : s.Kaive)
        EXPECT_EQ(i.CurrencyCode, QStringLiteral("EUR"));

    // From the day after: the prepayment and the unpaid invoices open at that start.
    const TAccountStatement next = Run(TStatementSide::Customer, p, T + 1, StDay(2014, 4, 30));
    EXPECT_EQ(Lines(next.Alg),
              (QStringList{QStringLiteral("I-3 70.00 0.00 70.00"), QStringLiteral("pre -150.00 0.00 -150.00"),
                           QStringLiteral("I-5 80.00 80.00 0.00"), QStringLiteral("I-7 25.00 0.00 25.00")}));
    EXPECT_DOUBLE_EQ(next.Closing, s.Closing - 80);
}

// Both ends of the period with a credit note: a credit note dated F refunded on T, an invoice dated T
// paid on F in dollars (no source), an invoice of the day before F paid partly that day and the rest
// on F. Each figure by hand.
TEST_P(AccountStatementTest, CreditNoteAndPaymentsOnBothEnds)
{
    const int p = c->Partner(QStringLiteral("Ends"), 0);
    const TDebtDocument before = c->Document(p, F - 1, 0, 50);
    c->Settle(before, F - 1, 20);
    c->Settle(before, F, 30);
    c->ThroughBank();
    const TDebtDocument credit = c->Document(p, F, 0, -40);
    c->Settle(credit, T, -40);
    c->ThroughCash();
    const TDebtDocument last = c->Document(p, T, 0, 100);
    c->Settle(last, F, 30);
    c->InCurrency(company->Usd);
    const TAccountStatement s = Run(TStatementSide::Customer, p);
    EXPECT_EQ(Lines(s.Alg), QStringList{QStringLiteral("I-1 30.00 30.00 0.00")});
    EXPECT_EQ(Lines(s.Kaive),
              (QStringList{QStringLiteral("I-4 0.00 -40.00 0.00"), QStringLiteral("I-6 70.00 30.00 70.00")}));
    QStringList listed;
    for (const TStatementPayment& pay : s.Maksed2)
        if (pay.Matched)
            listed
                << QStringLiteral("%1 %2 %3").arg(pay.Summa).arg(DateToIsoText(pay.PaymentDate), pay.Allikas);
    EXPECT_EQ(listed,
              (QStringList{QStringLiteral("-40 2014-03-31 Front Desk"), QStringLiteral("30 2014-03-01 ")}));
    EXPECT_DOUBLE_EQ(s.OpeningTotal, 30);
    EXPECT_DOUBLE_EQ(s.PeriodTotal, 60);
    EXPECT_DOUBLE_EQ(s.TotalPaid, 20);
    EXPECT_DOUBLE_EQ(s.Closing, 70);
}

// Undated rows belong to the period only: a prepayment without a deadline made before the start is a
// period item; a payment line without a date is a payment of the period, not of the opening figure.
TEST_P(AccountStatementTest, UndatedRowsCountInThePeriodOnly)
{
    const int p = c->Partner(QStringLiteral("Undated"), 0);
    c->Prepayment(p, StDay(2014, 2, 1), 30, true);
    const TDebtDocument d = c->Document(p, StDay(2014, 2, 1), 0, 100);
    c->Settle(d, StDay(2014, 2, 5), 25);
    c->Undated();
    const TAccountStatement s = Run(TStatementSide::Customer, p);
    EXPECT_EQ(Lines(s.Alg), QStringList{QStringLiteral("I-2 100.00 25.00 75.00")});
    EXPECT_EQ(Lines(s.Kaive), QStringList{QStringLiteral("pre -30.00 0.00 -30.00")});
    EXPECT_DOUBLE_EQ(s.Closing, 45);
    EXPECT_DOUBLE_EQ(s.OpeningTotal + s.PeriodTotal - s.TotalPaid, s.Closing);
}

// The purchase side: a vendor's bills and prepayment, a tax collector's debts with the opening section
// cut at the start (a debt paid in the period shows what was open at the start, less its payment once).
TEST_P(AccountStatementTest, VendorAndTaxCollector)
{
    Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('ARC', 'Archive')"));
    archiveCode = int(Db().LastInsertId());
    const int v = c->Partner(QStringLiteral("Tarnija"), 1);
    const TDebtDocument bill = c->Document(v, StDay(2014, 2, 1), 0, 100, true);
    c->Settle(bill, StDay(2014, 2, 10), 40);
    c->Settle(bill, StDay(2014, 3, 10), 30);
    c->ThroughBank();
    const TDebtDocument periodBill = c->Document(v, StDay(2014, 3, 2), 0, 60, true, 20);
    c->Settle(periodBill, StDay(2014, 3, 3), 40);
    const int pre = c->Prepayment(v, StDay(2014, 3, 4), 90, false, StDay(2014, 3, 4));
    c->Use(pre, StDay(2014, 3, 5), -35);
    const TDebtDocument archivedBill = c->Document(v, StDay(2013, 11, 1), 0, 10, true, 0, 0, true);
    c->Settle(archivedBill, StDay(2013, 11, 2), 4, true, QString()); // an archived line without module
    // A period bill paid before the start: open at T without it, and that payment is not of the period.
    const TDebtDocument paidEarly = c->Document(v, StDay(2014, 3, 25), 0, 80, true);
    c->Settle(paidEarly, StDay(2014, 2, 25), 30);

    const TAccountStatement vs = Run(TStatementSide::Vendor, v);
    EXPECT_EQ(Lines(vs.Alg),
              (QStringList{QStringLiteral("B-8 6.00 0.00 6.00"), QStringLiteral("B-1 60.00 30.00 30.00")}));
    EXPECT_EQ(Lines(vs.Kaive),
              (QStringList{QStringLiteral("B-4 0.00 40.00 0.00"), QStringLiteral("pre -55.00 -35.00 -55.00"),
                           QStringLiteral("B-10 50.00 0.00 50.00")}));
    EXPECT_DOUBLE_EQ(vs.Kaive[1].Summa, -90);
    EXPECT_DOUBLE_EQ(vs.TotalPaid, 30 + 40 + 20 - 35);
    EXPECT_DOUBLE_EQ(vs.Closing, 6 + 30 + 0 - 55 + 50);
    EXPECT_DOUBLE_EQ(vs.OpeningTotal + vs.PeriodTotal - vs.TotalPaid - 30, vs.Closing);
    // A vendor's statement is not a customer's.
    EXPECT_TRUE(Run(TStatementSide::Customer, v).Empty());

    const int t = c->Partner(QStringLiteral("Maksuamet"), 1);
    const TDebtDocument old = c->TaxDebt(t, StDay(2014, 2, 1), StDay(2014, 2, 20), 500);
    c->Settle(old, StDay(2014, 3, 12), 200);
    c->TaxDebt(t, StDay(2014, 2, 1), StDay(2014, 2, 20), 70, archiveCode);
    const TDebtDocument now = c->TaxDebt(t, StDay(2014, 3, 15), StDay(2014, 4, 20), 100);
    c->Settle(now, T, 100);
    const TDebtDocument after = c->TaxDebt(t, T + 1, StDay(2014, 4, 20), 100);
    c->Settle(after, T, 7);
    const TAccountStatement ts = Run(TStatementSide::TaxCollector, t);
    ASSERT_EQ(ts.Alg.size(), 1u);
    EXPECT_DOUBLE_EQ(ts.Alg[0].Laekumata(), 500);
    EXPECT_DOUBLE_EQ(ts.Alg[0].Balance, 300);
    ASSERT_EQ(ts.Kaive.size(), 1u);
    EXPECT_DOUBLE_EQ(ts.Kaive[0].Balance, 0);
    EXPECT_DOUBLE_EQ(ts.Kaive[0].Paid, 100);
    EXPECT_DOUBLE_EQ(ts.TotalPaid, 300);
    EXPECT_DOUBLE_EQ(ts.Closing, 300);
}

// On several periods the opening section's unpaid total is what the open-item engine finds at the day
// before the start and the closing balance what it finds at the end, for every kind of partner.
TEST_P(AccountStatementTest, AgreesWithTheOpenItemsAtBothEnds)
{
    const int a = c->Partner(QStringLiteral("Alpha"), 0), b = c->Partner(QStringLiteral("Beta"), 0);
    const int v = c->Partner(QStringLiteral("Vend"), 1), t = c->Partner(QStringLiteral("Tax"), 1);
    for (int i = 0; i < 8; ++i) {
        const int partner = i % 2 ? a : b;
        const TDebtDocument d =
            c->Document(partner, StDay(2014, 1 + i, 5), StDay(2014, 1 + i, 20), 100.10 + i * 17.33, false,
                        i == 3 ? 12.5 : 0, i % 3 ? company->Eur : company->Usd, i == 0);
        c->Settle(d, StDay(2014, 2 + i, 1), 40 + i, i == 0);
        if (i % 2)
            c->Settle(d, StDay(2014, 3 + i, 1), 60.10 + i * 17.33 - 40 - i);
        const TDebtDocument bill = c->Document(v, StDay(2014, 1 + i, 6), StDay(2014, 2 + i, 1), 50 + i, true);
        c->Settle(bill, StDay(2014, 2 + i, 10), 20);
        const TDebtDocument tax = c->TaxDebt(t, StDay(2014, 1 + i, 15), StDay(2014, 2 + i, 20), 99 + i);
        c->Settle(tax, StDay(2014, 2 + i, 1), 33);
    }
    const int pre = c->Prepayment(a, StDay(2014, 2, 1), 250, true, StDay(2014, 2, 1));
    c->Use(pre, StDay(2014, 4, 1), -100);
    c->Use(pre, StDay(2014, 6, 1), -150);
    c->TopUp(pre, StDay(2014, 5, 1), 60, true); // new money: on a period's first day below
    const int vpre = c->Prepayment(v, StDay(2014, 3, 1), 40, false, StDay(2014, 3, 1));
    c->Use(vpre, StDay(2014, 5, 1), -15);
    c->TopUp(vpre, StDay(2014, 4, 30), 10, false); // and on one's last day
    // A customer and vendor at once: documents on both sides, each prepayment on its direction's side.
    const int both = c->Partner(QStringLiteral("Both"), 2);
    const TDebtDocument bothInvoice = c->Document(both, StDay(2014, 2, 3), 0, 70);
    c->Settle(bothInvoice, StDay(2014, 4, 3), 20);
    c->Document(both, StDay(2014, 3, 3), 0, 80, true);
    c->Prepayment(both, StDay(2014, 2, 4), 7, true, StDay(2014, 2, 4));
    c->Prepayment(both, StDay(2014, 5, 4), 8, false, StDay(2014, 5, 4));
    const int tpre = c->Prepayment(t, StDay(2014, 4, 3), 60, false, StDay(2014, 4, 3), true);
    c->Use(tpre, StDay(2014, 6, 3), -25, true);

    const auto engine = [&](TOpenItemSide side, TVendorDebtType type, int partner, int currency,
                            TDateTime d) {
        TOpenItemRequest r;
        r.Date = d;
        r.Side = side;
        r.DebtType = type;
        r.PartnerId = partner;
        double open = 0;
        const QString code = currency == company->Eur ? QStringLiteral("EUR") : QStringLiteral("USD");
        for (const TOpenItem& i : ComputeOpenItems(Db(), r))
            if (i.CurrencyCode == code)
                open += i.Open();
        return open;
    };
    const struct {
        TStatementSide Side;
        int Partner;
        TOpenItemSide EngineSide;
        TVendorDebtType Type;
    } partners[] = {{TStatementSide::Customer, a, TOpenItemSide::Customers, TVendorDebtType::BillsAndTax},
                    {TStatementSide::Customer, b, TOpenItemSide::Customers, TVendorDebtType::BillsAndTax},
                    {TStatementSide::Vendor, v, TOpenItemSide::Vendors, TVendorDebtType::Bills},
                    {TStatementSide::TaxCollector, t, TOpenItemSide::Vendors, TVendorDebtType::Tax},
                    {TStatementSide::Customer, both, TOpenItemSide::Customers, TVendorDebtType::BillsAndTax},
                    {TStatementSide::Vendor, both, TOpenItemSide::Vendors, TVendorDebtType::Bills}};
    const std::pair<TDateTime, TDateTime> periods[] = {{StDay(2014, 1, 1), StDay(2014, 1, 31)},
                                                       {StDay(2014, 2, 1), StDay(2014, 4, 30)},
                                                       {StDay(2014, 3, 2), StDay(2014, 3, 2)},
                                                       {StDay(2014, 5, 1), StDay(2014, 12, 31)},
                                                       {StDay(2014, 4, 1), StDay(2014, 6, 3)}};
    for (const auto& k : partners)
        for (const auto& [from, to] : periods)
            for (const int currency : {company->Eur, company->Usd}) {
                SCOPED_TRACE(QStringLiteral("%1 %2..%3 %4")
                                 .arg(k.Partner)
                                 .arg(DateToIsoText(from), DateToIsoText(to))
                                 .arg(currency)
                                 .toStdString());
                const TAccountStatement s = Run(k.Side, k.Partner, from, to, currency);
                EXPECT_NEAR(s.OpeningTotal, engine(k.EngineSide, k.Type, k.Partner, currency, from - 1),
                            0.005);
                EXPECT_NEAR(s.Closing, engine(k.EngineSide, k.Type, k.Partner, currency, to), 0.005);
                EXPECT_NEAR(s.OpeningTotal + s.PeriodTotal - s.TotalPaid, s.Closing, 0.005);
            }
}

// An opening prepayment that gets new money within the period: the "###" line is listed under it with
// its payment's source and counted, on the first day and on the last; the day before belongs to the
// opening amount, the day after to neither. Also listed: one settled at the start, one made only in
// the period. Each case against the open-item engine at F - 1 day and at T.
TEST_P(AccountStatementTest, OpeningPrepaymentTakesNewMoneyInThePeriod)
{
    const struct {
        const char* Name;
        bool Vendor;
        bool MadeBefore; // a first "###" line of 100.00 twenty days before F, else none
        double UsedBefore;
        TDateTime TopUp; // the new "###" line of 40.00
        const char* Opening;
        const char* Listed;
        double Closing;
    } cases[] = {
        {"day before", false, true, 0, F - 1, "pre -140.00 0.00 -140.00", "", -140},
        {"first day", false, true, 0, F, "pre -100.00 40.00 -140.00", "40 2014-03-01 Main Bank", -140},
        {"last day", false, true, 0, T, "pre -100.00 40.00 -140.00", "40 2014-03-31 Main Bank", -140},
        {"day after", false, true, 0, T + 1, "pre -100.00 0.00 -100.00", "", -100},
        {"settled at the start", false, true, -100, StDay(2014, 3, 10), "pre 0.00 40.00 -40.00",
         "40 2014-03-10 Main Bank", -40},
        {"made in the period", false, false, 0, StDay(2014, 3, 10), "pre 0.00 40.00 -40.00",
         "40 2014-03-10 Main Bank", -40},
        {"vendor, last day", true, true, 0, T, "pre -100.00 40.00 -140.00", "40 2014-03-31 Main Bank", -140},
    };
    const auto engine = [&](bool vendor, int partner, TDateTime d) {
        TOpenItemRequest r;
        r.Date = d;
        r.Side = vendor ? TOpenItemSide::Vendors : TOpenItemSide::Customers;
        r.DebtType = vendor ? TVendorDebtType::Bills : TVendorDebtType::BillsAndTax;
        r.PartnerId = partner;
        double open = 0;
        for (const TOpenItem& i : ComputeOpenItems(Db(), r))
            open += i.Open();
        return open;
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const int p = c->Partner(QLatin1String(k.Name), k.Vendor ? 1 : 0);
        const TDateTime deadline = F - 20;
        int pre = 0;
        if (k.MadeBefore) {
            pre = c->Prepayment(p, F - 20, 100, !k.Vendor, deadline);
            if (k.UsedBefore != 0)
                c->Use(pre, F - 10, k.UsedBefore);
            c->TopUp(pre, k.TopUp, 40, !k.Vendor);
        } else
            pre = c->Prepayment(p, k.TopUp, 40, !k.Vendor, deadline);
        c->ThroughBank();
        const TAccountStatement s = Run(k.Vendor ? TStatementSide::Vendor : TStatementSide::Customer, p);
        EXPECT_EQ(Lines(s.Alg), QStringList{QLatin1String(k.Opening)});
        EXPECT_TRUE(s.Kaive.empty());
        QStringList listed;
        for (const TStatementPayment& pay : s.Maksed)
            if (pay.Matched)
                listed << QStringLiteral("%1 %2 %3")
                              .arg(pay.Summa)
                              .arg(DateToIsoText(pay.PaymentDate), pay.Allikas);
        EXPECT_EQ(listed.join(QLatin1Char('|')), QLatin1String(k.Listed));
        ASSERT_FALSE(s.Alg.empty());
        EXPECT_EQ(s.Alg[0].Id, pre);
        EXPECT_DOUBLE_EQ(s.Closing, k.Closing);
        EXPECT_NEAR(s.OpeningTotal, engine(k.Vendor, p, F - 1), 0.005);
        EXPECT_NEAR(s.Closing, engine(k.Vendor, p, T), 0.005);
        EXPECT_NEAR(s.OpeningTotal + s.PeriodTotal - s.TotalPaid, s.Closing, 0.005);
    }
}

TEST(AccountStatementNumbers, LongNumbersKeepTheirLastNine)
{
    const struct {
        const char* Nr;
        const char* Printed;
    } cases[] = {{"", ""},
                 {"12345678901", "12345678901"},
                 {"123456789012", "...456789012"},
                 {"INV-2015-000123", "...15-000123"}};
    for (const auto& k : cases)
        EXPECT_EQ(StatementNumberText(QLatin1String(k.Nr)), QLatin1String(k.Printed)) << k.Nr;
}

INSTANTIATE_TEST_SUITE_P(Engines, AccountStatementTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
