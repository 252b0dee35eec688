/*
 * Pins the wording and order of the balance notification letters and the open item rows behind
 * them. The letter tests call the text functions directly, with lambdas for the settings and the
 * translator, so they need no company. The database tests post documents for one partner through
 * helper objects stacked on the fixture's company, then read them back with ComputeOpenItems.
 * Those run once per engine, and the helpers exist only if the base fixture has made a company.
 */
#include "reports/partners/uDebtDetail.h"
#include "reports/partners/uOpenItems.h"
#include "tests/support/tReportFixture.h"
#include "tests/support/tReportFixtureDebt.h"
#include "tests/support/tReportFixtureDebtDetail.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// The letter's default text from the company's settings.
TEST(BalanceNotificationText, DefaultTextFromTheCompanySettings)
{
    // The opening sentence ends with its own line break, so a contact text starts on a new line;
    // with no contact the closing breaks follow at once.
    const QString head =
        QStringLiteral("Please inform us if the balance is not equal with your accounting data\r\n");
    const QString tail =
        QStringLiteral("\r\n\r\n\r\nThank you!                      /___________________________/");
    const struct {
        const char* Label;
        std::map<QString, QString> Settings;
        // What must stand between head and tail. An absent phone, fax or e-mail drops out with its
        // label, and in these cases the "Address:" label appears only when company-address is set;
        // index and city are joined by a blank, not a comma.
        QString Contact;
    } cases[] = {
        {"no contact setting", {}, QString()},
        {"both phones",
         {{QStringLiteral("company-phone"), QStringLiteral("111")},
          {QStringLiteral("company-phone2"), QStringLiteral("222")}},
         QStringLiteral("Phone: 111, 222; ")},
        {"only the second phone",
         {{QStringLiteral("company-phone2"), QStringLiteral("222")}},
         QStringLiteral("Phone: 222; ")},
        {"a phone of \"0\" is missing",
         {{QStringLiteral("company-phone"), QStringLiteral("0")},
          {QStringLiteral("company-phone2"), QStringLiteral("222")}},
         QStringLiteral("Phone: 222; ")},
        {"address 2 without the address",
         {{QStringLiteral("company-phone"), QStringLiteral("111")},
          {QStringLiteral("company-fax"), QStringLiteral("333")},
          {QStringLiteral("company-address2"), QStringLiteral("Floor 2")},
          {QStringLiteral("company-city"), QStringLiteral("Tartu")}},
         QStringLiteral("Phone: 111; Fax: 333; Floor 2, Tartu, ")},
        {"no e-mail, full address",
         {{QStringLiteral("company-phone"), QStringLiteral("111")},
          {QStringLiteral("company-address"), QStringLiteral("Pikk 1")},
          {QStringLiteral("company-address2"), QStringLiteral("Floor 2")},
          {QStringLiteral("company-index"), QStringLiteral("10115")},
          {QStringLiteral("company-city"), QStringLiteral("Tallinn")},
          {QStringLiteral("company-country"), QStringLiteral("Estonia")}},
         QStringLiteral("Phone: 111; \r\nAddress: Pikk 1, Floor 2, 10115 Tallinn, Estonia ")},
        {"e-mail alone",
         {{QStringLiteral("company-email"), QStringLiteral("a@b.ee")}},
         QStringLiteral("E-mail: a@b.ee; ")},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Label);
        // A setting missing from the case reads as a null string, so the first case gets nothing
        // but head and tail.
        const auto setting = [&](const QString& name) {
            const auto it = k.Settings.find(name);
            return it == k.Settings.end() ? QString() : it->second;
        };
        EXPECT_EQ(BalanceNotificationDefaultText(setting, [](const QString& t) { return t; }).toStdString(),
                  (head + k.Contact + tail).toStdString());
    }
    // The labels are translated.
    const QString translated = BalanceNotificationDefaultText(
        [](const QString& name) {
            return name == QLatin1String("company-phone") ? QStringLiteral("1") : QString();
        },
        [](const QString& t) { return QLatin1Char('<') + t + QLatin1Char('>'); });
    EXPECT_TRUE(translated.startsWith(QStringLiteral("<Please inform us")));
    // The colon is inside the brackets and the number outside: label and colon go to the
    // translator as one string, and the value is added untranslated.
    EXPECT_TRUE(translated.contains(QStringLiteral("<Phone:> 1; ")));
    EXPECT_TRUE(translated.contains(QStringLiteral("<Thank you!>")));
    // Missing address settings leave their separators.
    EXPECT_EQ(CompanyAddressLine([](const QString&) { return QString(); }), QStringLiteral(", ,  , "));
}

TEST(BalanceNotificationText, LettersGoByPartnerThenCurrency)
{
    // Sets just the fields that the sort or the check below reads; the others keep their defaults.
    const auto item = [](int partner, const char* company, const char* currency, const char* nr) {
        TOpenItem i;
        i.PartnerId = partner;
        i.Company = QLatin1String(company);
        i.CurrencyCode = QLatin1String(currency);
        i.Nr = QLatin1String(nr);
        return i;
    };
    // In the report's order: by currency, then name; two partners of one name.
    const std::vector<TOpenItem> rows = {item(1, "Alpha", "EUR", "a1"), item(3, "Twin", "EUR", "t3"),
                                         item(2, "Twin", "EUR", "t2"),  item(3, "Twin", "EUR", "t3b"),
                                         item(1, "Alpha", "USD", "a2"), item(2, "Twin", "USD", "t2u")};
    QStringList got;
    for (const TOpenItem& i : LetterOrder(rows))
        got << QStringLiteral("%1%2%3").arg(i.PartnerId).arg(i.CurrencyCode, i.Nr);
    // Partner 2 comes out whole before partner 3, although t3 precedes t2 in the input. Sorting by
    // the shared name would leave the two Twins mixed within one currency.
    EXPECT_EQ(got,
              (QStringList{QStringLiteral("1EURa1"), QStringLiteral("1USDa2"), QStringLiteral("2EURt2"),
                           QStringLiteral("2USDt2u"), QStringLiteral("3EURt3"), QStringLiteral("3EURt3b")}));
    EXPECT_EQ(ShortDocumentNumber(QStringLiteral("12345678901")), QStringLiteral("12345678901"));
    // Fourteen characters become three dots and the last nine, while the eleven above stay whole.
    EXPECT_EQ(ShortDocumentNumber(QStringLiteral("ABCDE123456789")), QStringLiteral("...123456789"));
}

class DebtDetailTest : public ReportCompanyTest {
protected:
    void SetUp() override
    {
        ReportCompanyTest::SetUp();
        if (!company)
            return;
        debt = std::make_unique<TDebtCompany>(*company);
        detail = std::make_unique<TDebtDetailCompany>(*debt);
    }
    // Members are destroyed in reverse order, so detail goes before the debt object it was built
    // on.
    std::unique_ptr<TDebtCompany> debt;
    std::unique_ptr<TDebtDetailCompany> detail;
};

// A department lists that department's invoices and no prepayment; each row carries its partner's
// address, the country by name.
TEST_P(DebtDetailTest, DepartmentAndAddress)
{
    TDebtCompany& c = *debt;
    const TDateTime d = EncodeDate(2014, 5, 20);
    const int a = c.Partner(QStringLiteral("Alpha"), 0);
    detail->Address(a, QStringLiteral("Pikk 1"), QStringLiteral("Floor 2"), QStringLiteral("10115"),
                    QStringLiteral("Tallinn"), QStringLiteral("Harju"), QStringLiteral("Estonia"));
    // Three invoices of 10, 20 and 40 differ in department: the first, the second and none.
    detail->InvoiceDivision(c.Document(a, d - 10, d, 10), company->Department1);
    detail->InvoiceDivision(c.Document(a, d - 10, d, 20), company->Department2);
    c.Document(a, d - 10, d, 40);
    c.Prepayment(a, d - 10, 5, true);

    // Returns the open amounts on the date for one department, sorted by value so that the checks
    // don't depend on row order.
    const auto open = [&](int division) {
        TOpenItemRequest r;
        r.Date = d;
        r.DivisionId = division;
        std::vector<double> out;
        for (const TOpenItem& i : ComputeOpenItems(Db(), r))
            out.push_back(i.Open());
        std::sort(out.begin(), out.end());
        return out;
    };
    // Department 0 sets no limit, so all four documents appear; the prepayment of 5 counts as -5.
    EXPECT_EQ(open(0), (std::vector<double>{-5, 10, 20, 40}));
    EXPECT_EQ(open(company->Department1), std::vector<double>{10});
    EXPECT_EQ(open(company->Department2), std::vector<double>{20});

    TOpenItemRequest r;
    r.Date = d;
    for (const TOpenItem& i : ComputeOpenItems(Db(), r))
        EXPECT_TRUE(i.Address1.isEmpty()); // only when asked for
    r.Addresses = true;
    for (const TOpenItem& i : ComputeOpenItems(Db(), r)) {
        // The seven parts fold into three lines: the first two, then the next three, each joined
        // by a blank, and the country alone.
        EXPECT_EQ(i.Address1, QStringLiteral("Pikk 1 Floor 2"));
        EXPECT_EQ(i.Address2, QStringLiteral("10115 Tallinn Harju"));
        EXPECT_EQ(i.Address3, QStringLiteral("Estonia"));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DebtDetailTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
