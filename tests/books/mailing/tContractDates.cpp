// The contract schedule and money: the period an invoice is for, the next invoice and due dates,
// each line's amounts, the VAT total, the rounding amount and the cells typed, by hand figures.

#include "mailing/uContractAmounts.h"
#include "mailing/uContractDates.h"
#include "platform/rtl/uMath.h"

#include <QDate>

#include <gtest/gtest.h>

namespace {

TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}
QString Iso(TDateTime date)
{
    return date == ContractNoDate ? QStringLiteral("none") : DateToIsoText(date);
}

TEST(ContractDates, PaymentDate)
{
    struct Case {
        int Day;
        TDateTime Date;
        const char* Due;
    } cases[] = {
        {31, D(2014, 1, 31), "2014-02-28"}, // day 31 is not before 31: next month, which is shorter
        {10, D(2014, 3, 5), "2014-03-10"},  // before the day: this month
        {10, D(2014, 3, 10), "2014-04-10"}, // on the day: next month
        {10, D(2014, 3, 11), "2014-04-10"},
        {40, D(2014, 1, 15), "2014-01-31"}, // above 31 counts as 31
        {30, D(2015, 1, 30), "2015-02-28"},
        {29, D(2016, 1, 30), "2016-02-29"},
        {1, D(2014, 12, 1), "2015-01-01"},
        {0, D(2014, 3, 5), "none"},
        {7, EmptyDate, "none"},
        {7, 0, "none"}, // 1899-12-30: before the first real date
    };
    for (const Case& c : cases)
        EXPECT_EQ(Iso(GetPaymentDate(c.Day, c.Date)), QLatin1String(c.Due))
            << c.Day << " " << Iso(c.Date).toStdString();
}

TEST(ContractDates, NextIssueDateKeepsMonthEnds)
{
    struct Case {
        int Recurrence;
        TDateTime Date;
        const char* Next;
    } cases[] = {
        {1, D(2014, 1, 31), "2014-02-28"},  {1, D(2014, 2, 28), "2014-03-31"},
        {1, D(2014, 1, 30), "2014-02-28"},  {1, D(2014, 1, 15), "2014-02-15"},
        {2, D(2014, 1, 31), "2014-04-30"},  {2, D(2014, 11, 30), "2015-02-28"},
        {3, D(2012, 2, 29), "2013-02-28"},  {3, D(2013, 2, 28), "2014-02-28"},
        {1, D(2014, 12, 15), "2015-01-15"}, {0, D(2014, 1, 15), "none"},
        {4, D(2014, 1, 15), "none"},        {1, EmptyDate, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Iso(GetNextIssueDate(c.Recurrence, c.Date)), QLatin1String(c.Next))
            << c.Recurrence << " " << Iso(c.Date).toStdString();
}

TEST(ContractDates, InvoicePeriodAndItsLine)
{
    struct Case {
        int Recurrence, InvoiceFor;
        TDateTime Date;
        const char* Period;
    } cases[] = {
        {2, 1, D(2014, 3, 31), "2014-03-01 2014-03-31"}, // a month end: just that month, also for quarters
        {2, 1, D(2014, 3, 15), "2013-12-15 2014-03-15"},
        {1, 1, D(2014, 3, 31), "2014-03-01 2014-03-31"},
        {3, 1, D(2014, 5, 10), "2013-05-10 2014-05-10"},
        {2, 2, D(2014, 3, 15), "2014-04-01 2014-06-30"},
        {1, 2, D(2014, 12, 10), "2015-01-01 2015-01-31"},
        {3, 2, D(2014, 1, 31), "2014-02-01 2015-01-31"},
        {3, 3, D(2014, 2, 10), "2014-02-01 2014-02-28"}, // the current month whatever the recurrence
        {1, 4, D(2014, 3, 15), "none none"},
        {5, 1, D(2014, 3, 15), "none none"},
        {1, 1, EmptyDate, "none none"},
    };
    for (const Case& c : cases) {
        const TContractPeriod p = GetInvoicePeriod(c.Recurrence, c.InvoiceFor, c.Date);
        EXPECT_EQ(Iso(p.Start) + QLatin1Char(' ') + Iso(p.End), QLatin1String(c.Period))
            << c.Recurrence << "/" << c.InvoiceFor << " " << Iso(c.Date).toStdString();
    }
    const auto dmy = [](TDateTime d) { return DateToQDate(d).toString(QStringLiteral("dd.MM.yyyy")); };
    EXPECT_EQ(GetPeriodText(1, 1, D(2014, 3, 31), QStringLiteral("Period:"), dmy),
              QStringLiteral("Period: 01.03.2014 - 31.03.2014"));
    EXPECT_EQ(GetPeriodText(1, 4, D(2014, 3, 31), QStringLiteral("Period:"), dmy), QString());
}

TContractLine Line(double quantity, double price, double discount, int taxId)
{
    TContractLine l;
    l.Quantity = quantity;
    l.Price = price;
    l.DiscountRate = discount;
    l.TaxId = taxId;
    l.ArticleId = 5;
    return l;
}

const TContractTaxes Taxes{{20, {20, 1}}, {9, {9, 1}}, {6, {5, 6}}};

TEST(ContractAmounts, LineAmountsInCentsAndTheirVat)
{
    struct Case {
        double Quantity, Price, Discount;
        int Tax;
        double LSum, LTaxSum;
    } cases[] = {
        {3, 10, 10, 9, 27, 29.43},       {2, 60, 0, 20, 120, 144},
        {1, 0.125, 0, 0, 0.13, 0.13},    // the half cent away from zero, no rate: the amount itself
        {1, 1.005, 0, 0, 1.01, 1.01},    // on the decimal as typed
        {-1, 1.005, 0, 0, -1.01, -1.01}, // and alike below zero
        {1, 10.01, 0, 9, 10.01, 10.911}, {1, 10, 100, 20, 0, 0},
        {1, 10, 0, 77, 10, 10}, // a rate not in TAXES adds nothing
    };
    for (const Case& c : cases) {
        TContractLine l = Line(c.Quantity, c.Price, c.Discount, c.Tax);
        l.LTax = 3;
        RecalcLine(l, Taxes);
        EXPECT_DOUBLE_EQ(l.LSum, c.LSum) << c.Quantity << " x " << c.Price;
        EXPECT_DOUBLE_EQ(l.LTaxSum, c.LTaxSum) << c.Quantity << " x " << c.Price;
        if (c.Tax == 0) {
            EXPECT_EQ(l.LTax, 0);
        }
    }
}

TEST(ContractAmounts, TotalsAreNetPlusVatPlusRounding)
{
    struct Case {
        double Price;
        int Tax;
        int VatBound;
        double Round;
        double TaxSum, RoundSum, Total;
    } cases[] = {
        {10.03, 0, 2, 0.05, 0, 0.02, 10.05},
        {10.02, 0, 2, 0.05, 0, -0.02, 10.00},
        {10.025, 0, 2, 0.05, 0, 0.02, 10.05}, // 10.03 (the half cent up), then to 0.05
        {10.07, 0, 2, 0.10, 0, 0.03, 10.10},
        {10.49, 0, 2, 1.00, 0, -0.49, 10.00},
        {10.50, 0, 2, 1.00, 0, 0.50, 11.00},
        {10.03, 20, 2, 0, 2.01, 0, 12.04},
        // VAT box clear: no VAT, though each line's amount with VAT still holds its rate; the rounding
        // is taken on what the invoice totals, not on the amounts with VAT.
        {10.03, 20, 1, 0.05, 0, 0.02, 10.05},
        {10.00, 20, 1, 0, 0, 0, 10.00},
        {10.00, 6, 2, 0, 0, 0, 10.00}, // "VAT special": no VAT
    };
    for (const Case& c : cases) {
        TContract k;
        k.VatTaxBound = c.VatBound;
        k.Round = c.Round;
        k.Lines = {Line(1, c.Price, 0, c.Tax)};
        RecalcTotals(k, Taxes);
        EXPECT_DOUBLE_EQ(k.TaxSum, c.TaxSum) << c.Price << " step " << c.Round;
        EXPECT_DOUBLE_EQ(k.RoundSum, c.RoundSum) << c.Price << " step " << c.Round;
        EXPECT_DOUBLE_EQ(k.TotalSum, c.Total) << c.Price << " step " << c.Round;
        if (c.Tax == 20) {
            EXPECT_DOUBLE_EQ(k.Lines[0].LTaxSum, RoundMoney(c.Price * 1.2, 0.001));
        }
    }
}

TEST(ContractAmounts, VatPerRateOnItsNetSumAndNoLinesLeaveTheRounding)
{
    TContract k;
    k.Lines = {Line(1, 0.03, 0, 20), Line(1, 0.03, 0, 20), Line(1, 100, 0, 9), Line(1, 50, 0, 6)};
    k.Lines.push_back(Line(1, 1000, 0, 20));
    k.Lines.back().Deleted = true; // deleted in the edit: counts for nothing
    RecalcTotals(k, Taxes);
    // 20 % of 0.06 is 0.01 (not two lines' 0.01 each), 9 % of 100 is 9, the special rate nothing.
    EXPECT_DOUBLE_EQ(CalcVatTotal(k, Taxes), 9.01);
    EXPECT_DOUBLE_EQ(k.TaxSum, 9.01);
    EXPECT_DOUBLE_EQ(k.TotalSum, 159.07);

    TContract empty;
    empty.RoundSum = 0.03;
    empty.TaxSum = 4;
    empty.TotalSum = 9;
    RecalcTotals(empty, Taxes);
    EXPECT_EQ(empty.TaxSum, 0);
    EXPECT_EQ(empty.TotalSum, 0);
    EXPECT_EQ(empty.RoundSum, 0.03);
}

TEST(ContractAmounts, PaymentDayCell)
{
    for (const auto& [typed, day] : {std::pair{"abc", 7},
                                     {"", 7},
                                     {"0", 7},
                                     {"-3", 7},
                                     {"1.5", 7},
                                     {"1", 1},
                                     {"31", 31},
                                     {"32", 31},
                                     {" 15 ", 15}})
        EXPECT_EQ(PaymentDayCellValue(QLatin1String(typed)), day) << typed;
}

} // namespace
