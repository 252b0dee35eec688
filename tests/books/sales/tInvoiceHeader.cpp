// What the invoice header computes while an invoice is edited: the customer's address and due date,
// the rate edit's state, the immediate payment and the texts of the number and date fields.

#include "documents/sales/uCustomers.h"
#include "documents/sales/uInvoiceHeader.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/tServerCompany.h"

#include <gtest/gtest.h>

namespace {

// Each TEST_P of this fixture runs once per engine named in the instantiation below, so its SQL
// has to work on both the file and the server engine.
class InvoiceHeaderTest : public EngineCompanyTest {};

TEST_P(InvoiceHeaderTest, ACustomerGivesAddressInterestCurrencyTermAndReference)
{
    Db().Execute(
        QStringLiteral("INSERT INTO COMBO (Type, Value1, CODE) VALUES ('country', 'Finland', 'FI')"));
    // Read straight after the insert, since saving the customer further down can insert rows of
    // its own and change the last id.
    const int finland = int(Db().LastInsertId());
    TCustomerValues v;
    v.Code = QStringLiteral("K1");
    v.Name = QStringLiteral("Kala");
    v.Address1 = QStringLiteral("Pikk 1");
    v.Address2 = QStringLiteral("korter 2");
    v.Zip = QStringLiteral("10123");
    v.City = QStringLiteral("Helsinki");
    v.CountryId = finland;
    v.AccountId = v.PrepaymentAccountId = v.CurrencyId = 2;
    v.Interest = 0.05;
    // A stored 0 is a term of its own and must come back as 0, not as empty, or the due date would
    // fall back on the setting's 14 days.
    v.PaymentTermDays = 0;
    v.ReferenceNr = QStringLiteral("778899");
    const THeaderPartner p = LoadHeaderPartner(Db(), SaveCustomer(Db(), v));
    EXPECT_EQ(p.CurrencyId, QVariant(2));
    EXPECT_EQ(p.Interest.toDouble(), 0.05);
    EXPECT_EQ(p.ReferenceBase, QStringLiteral("778899"));
    // The base gets a check digit by the weights 7, 3, 1 from the right: 63 + 27 + 8 + 56 + 21 + 7
    // = 182, and 8 more makes the next full ten, 190.
    EXPECT_EQ(ReferenceOfBase(p.ReferenceBase), QStringLiteral("7788998"));
    // The country line only for a customer of another country.
    EXPECT_EQ(PartnerAddressText(p, finland + 1),
              QStringLiteral("Pikk 1 korter 2\r\n10123 Helsinki \r\nFinland\r\n"));
    EXPECT_EQ(PartnerAddressText(p, finland), QStringLiteral("Pikk 1 korter 2\r\n10123 Helsinki \r\n"));
    // Term 0 gives the document date whatever the setting; an empty term the setting's days.
    const TDateTime day = EncodeDate(2014, 3, 10);
    EXPECT_EQ(InvoiceDueDate(day, p.PaymentTermDays, QStringLiteral("14")), day);
    EXPECT_EQ(InvoiceDueDate(day, QVariant(), QStringLiteral("14")), day + 14);
    // A setting that is no number counts as 0 days, so the due date is the document date.
    EXPECT_EQ(InvoiceDueDate(day, QVariant(), QStringLiteral("x")), day);
    EXPECT_EQ(InvoiceDueDate(day, 30, {}), day + 30);
    // An unknown id gives a partner marked NoPartnerId and no exception, so the caller has to look
    // at Id.
    EXPECT_EQ(LoadHeaderPartner(Db(), 999999).Id, NoPartnerId);
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoiceHeaderTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST(InvoiceHeaderRate, BaseCurrencyLocksAtOneAndOtherPaymentsKeepAForeignRateLocked)
{
    // Payments by others are what Paid has beyond Cash: 80 against 30 locks the rate, 30 against
    // 30 does not. A new invoice stays editable even with 50 in Paid, an invoice only shown is
    // left untouched, and the base currency alone asks for a rate of one.
    const struct {
        const char* Name;
        bool Base, New, Editing;
        QVariant Paid;
        double Cash;
        TRateEdit Edit;
        bool One;
    } cases[] = {
        {"base currency", true, false, true, QVariant(), 0, TRateEdit::Locked, true},
        {"foreign, new", false, true, true, 50.0, 0, TRateEdit::Editable, false},
        {"foreign, paid by others", false, false, true, 80.0, 30, TRateEdit::Locked, false},
        {"foreign, paid only at once", false, false, true, 30.0, 30, TRateEdit::Editable, false},
        {"foreign, not paid", false, false, true, QVariant(), 0, TRateEdit::Editable, false},
        {"foreign, shown", false, false, false, QVariant(), 0, TRateEdit::Untouched, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRateState s = DecideRateEdit(c.Base, c.New, c.Editing, c.Paid, c.Cash);
        EXPECT_EQ(s.Edit, c.Edit);
        EXPECT_EQ(s.RateIsOne, c.One);
    }
}

TEST(InvoiceHeaderFields, NumbersDatesAndPaymentTypes)
{
    // Only type 5 among these carries the amount over as an immediate payment; the others give 0.
    EXPECT_EQ(CashPaymentOfType(5, 123.45), 123.45);
    EXPECT_EQ(CashPaymentOfType(1, 123.45), 0.0);
    EXPECT_EQ(CashPaymentOfType(0, 123.45), 0.0);
    // Text that is no number gives none: its editor refuses it, it is never 0.
    const std::optional<double> none;
    const struct {
        const char* Text;
        // Absolute limits the size on both sides, Plain only upwards: -100000001 becomes 0 in the
        // first and is kept in the second. Empty text is 0, but text that is no number gives an
        // empty optional.
        std::optional<double> Absolute, Plain;
    } numbers[] = {
        {"12.5", 12.5, 12.5},
        {"abc", none, none},
        {"100000000", 1e8, 1e8},
        {"100000001", 0.0, 0.0},
        {"-100000001", 0.0, -100000001},
        {"", 0.0, 0.0},
        {"1.2.3,4", none, none},
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.Text);
        // The rows are written with a point and turned to the separator in force, so the table
        // holds under either setting.
        const QString text =
            QLatin1String(n.Text).toString().replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
        EXPECT_EQ(PanelNumberOfText(text, true), n.Absolute);
        EXPECT_EQ(PanelNumberOfText(text, false), n.Plain);
    }
    // The other separator, typed as it stands, where it can only be a decimal mark.
    EXPECT_EQ(PanelNumberOfText(FormatSettings().DecimalSeparator == QLatin1Char(',')
                                    ? QStringLiteral("12.5")
                                    : QStringLiteral("12,5"),
                                false),
              12.5);
    EXPECT_EQ(InvoiceNumberOfText(QStringLiteral("A'1'")), QStringLiteral("A 1 "));
    const TDateTime today = EncodeDate(2014, 6, 1);
    TDateTime date = 0;
    // False reports the unreadable text, yet the date is still set to today; blank text gives
    // today too but counts as valid.
    EXPECT_FALSE(HeaderDateOfText(QStringLiteral("32.13.2014"), today, date));
    EXPECT_EQ(date, today);
    EXPECT_TRUE(HeaderDateOfText(QStringLiteral(" "), today, date));
    EXPECT_EQ(date, today);
    // The text is made by DateToStr, so the check does not depend on one fixed date format.
    EXPECT_TRUE(HeaderDateOfText(DateToStr(EncodeDate(2014, 2, 3)), today, date));
    EXPECT_EQ(date, EncodeDate(2014, 2, 3));
}

} // namespace
