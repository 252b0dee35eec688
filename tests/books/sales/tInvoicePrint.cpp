// The books of invoice printing: the layout choice, the small rules of the printout, the print
// settings with their bank block, the VAT summary, and the customer's debt balance on both engines.

#include "app/uLocalization.h"
#include "app/uQueries.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoicePrint.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/tInvoiceBooksFixture.h"
#include "tests/support/tPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

namespace {

TStandardInvoiceFormData InvoicePrintTestForm(int id)
{
    TStandardInvoiceFormData form;
    if (id == 0)
        form = {0,
                QStringLiteral("Standard"),
                QStringLiteral("InvoiceTemplate1_Eesti.rtm"),
                QStringLiteral("EE"),
                QStringLiteral("EE"),
                QStringLiteral("Reports")};
    else if (id == 1)
        form = {1,
                QStringLiteral("English"),
                QStringLiteral("InvoiceTemplateENG_Eesti.rtm"),
                QStringLiteral("EE"),
                QStringLiteral("EN"),
                QStringLiteral("Reports")};
    else if (id == 2) // listed, but its file is not installed
        form = {2,
                QStringLiteral("Other"),
                QStringLiteral("InvoiceTemplateGone.rtm"),
                QStringLiteral("EE"),
                QStringLiteral("EN"),
                QStringLiteral("Reports")};
    return form;
}

void InvoicePrintTouch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
}

TEST(InvoicePrintLayout, ChoiceByCustomerThenSettingWithBareCompanyFileNamesOnly)
{
    QTemporaryDir program, company;
    const QString local =
        QDir(program.path()).filePath(QStringLiteral("Reports/InvoiceTemplate1_Eesti.json"));
    const QString english =
        QDir(program.path()).filePath(QStringLiteral("Reports/InvoiceTemplateENG_Eesti.json"));
    InvoicePrintTouch(local);
    InvoicePrintTouch(english);
    InvoicePrintTouch(QDir(company.path()).filePath(QStringLiteral("Custom.rtm")));
    InvoicePrintTouch(QDir(program.path()).filePath(QStringLiteral("x.rtm")));
    const QString custom = QDir(company.path()).filePath(QStringLiteral("Custom.rtm"));
    const struct {
        const char* Form;
        const char* Default;
        QString Path;
        const char* Language;
        bool Warned;
    } cases[] = {
        {"", "", local, "EE", false},            // nothing chosen: layout 0
        {"", "1", english, "EN", false},         // the company's default
        {"1", "", english, "EN", false},         // "1" on an Estonian company: English
        {"0", "1", local, "EE", false},          // the customer's choice wins
        {" 1 ", "", english, "EN", false},       // blanks around an id
        {"7", "", local, "EE", false},           // no such standard layout
        {"2", "", local, "EE", false},           // a standard layout whose file is missing
        {"Custom.rtm", "", custom, "EE", false}, // a company layout keeps the country's language
        {"", "Custom.rtm", custom, "EE", false},
        {"Missing.rtm", "", local, "EE", false}, // a missing file: layout 0, silently
        {"../x.rtm", "", local, "EE", true},     // outside the company folder
        {"sub/x.rtm", "", local, "EE", true},
        {"..\\x.rtm", "", local, "EE", true},
        {"/etc/passwd", "", local, "EE", true},
        {"Custom.json", "", local, "EE", true}, // not a layout name
        {".rtm", "", local, "EE", true},
    };
    for (const auto& c : cases) {
        const TInvoiceLayoutChoice choice =
            ChooseInvoiceLayout(QLatin1String(c.Form), QLatin1String(c.Default), QStringLiteral("EE"),
                                program.path(), company.path(), InvoicePrintTestForm);
        EXPECT_EQ(choice.Path, c.Path) << c.Form << "|" << c.Default;
        EXPECT_EQ(choice.ReportLanguage, QLatin1String(c.Language)) << c.Form;
        EXPECT_EQ(!choice.Warning.isEmpty(), c.Warned) << c.Form;
        EXPECT_EQ(choice.Standard, choice.Path != custom) << c.Form;
        EXPECT_EQ(choice.FallbackPath, local);
    }
    const TInvoiceLayoutChoice refused =
        ChooseInvoiceLayout(QStringLiteral("../x.rtm"), {}, QStringLiteral("EE"), program.path(),
                            company.path(), InvoicePrintTestForm);
    EXPECT_EQ(refused.RefusedName, QStringLiteral("../x.rtm"));
}

TEST(InvoicePrintLayout, EveryStandardLayoutOfEveryCountryIsInstalled)
{
    const QString bin = qEnvironmentVariable("ZOLBEK_BIN_DIR");
    ASSERT_FALSE(bin.isEmpty());
    TLocalization loc;
    int found = 0;
    for (const char* country : {"EE", "FI", "PL"}) {
        loc.Country = QLatin1String(country);
        for (int id = 0; id < 3; ++id) {
            TStandardInvoiceFormData form;
            loc.GetStandardInvoiceForm(id, form);
            if (form.Id < 0)
                continue;
            ++found;
            EXPECT_TRUE(QFileInfo(StandardInvoiceLayoutPath(bin, form)).isFile())
                << form.TemplateFile.toStdString();
        }
    }
    EXPECT_EQ(found, 7);
}

TEST(InvoicePrintRules, DateQuestionFromTheFifteenthDay)
{
    const TDateTime today = EncodeDate(2014, 6, 30) + 0.75;
    const struct {
        int Days;
        bool Asks;
    } cases[] = {{0, false}, {-14, false}, {14, false}, {-15, true}, {15, true}, {-400, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(InvoiceDateNeedsQuestion(EncodeDate(2014, 6, 30) + c.Days, today), c.Asks) << c.Days;
        // The time of day does not count.
        EXPECT_EQ(InvoiceDateNeedsQuestion(EncodeDate(2014, 6, 30) + c.Days + 0.9, EncodeDate(2014, 6, 30)),
                  c.Asks)
            << c.Days;
    }
}

TEST(InvoicePrintRules, SplitBankInfoTakesThreeTrimmedLines)
{
    const struct {
        const char* Text;
        const char* Lines[3];
        bool NoInfo;
    } cases[] = {
        {"", {"", "", ""}, true},
        {"  \r\n \r\n ", {"", "", ""}, true},
        {"Bank: North\r\nIBAN EE12\r\nSWIFT NRTH", {"Bank: North", "IBAN EE12", "SWIFT NRTH"}, false},
        {"A\r\nB\r\nC\r\nD\r\nE", {"A", "B", "C"}, false}, // past the third line: left out
        {"\r\nA\r\nB", {"A", "B", ""}, false},             // a break at the start starts nothing
        {"  A  \r\n\r\n  C ", {"A", "", "C"}, false},      // an empty middle line stays
        {"A\nB", {"A", "B", ""}, false},                   // line feeds alone, as typed here
        {"A\rB", {"AB", "", ""}, false},                   // a carriage return alone is dropped
        {"Only one line without its end", {"Only one line without its end", "", ""}, false},
    };
    for (const auto& c : cases) {
        const TBankInfoLines info = SplitBankInfo(QString::fromUtf8(c.Text));
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(info.Lines[k], QString::fromUtf8(c.Lines[k])) << c.Text << " line " << k;
        EXPECT_EQ(info.NoInfo, c.NoInfo) << c.Text;
    }
}

TEST(InvoicePrintRules, DiscountVatDecimalsDaysAndCaptions)
{
    EXPECT_EQ(HasDiscountVAT(0, false), QStringLiteral("0"));
    EXPECT_EQ(HasDiscountVAT(1, false), QStringLiteral("0"));
    EXPECT_EQ(HasDiscountVAT(1, true), QStringLiteral("1"));
    EXPECT_EQ(HasDiscountVAT(2, false), QStringLiteral("2"));
    EXPECT_EQ(HasDiscountVAT(3, true), QStringLiteral("3"));

    SetCountryFormatSettings(QStringLiteral("EE"));
    EXPECT_EQ(PriceMaxDecimalCount({1.5, 2.125, 3}), 3);
    EXPECT_EQ(PriceMaxDecimalCount({}), 0);
    EXPECT_EQ(PriceMaxDecimalCount({10, 20}), 0);
    EXPECT_EQ(PriceMaxDecimalCount({0.1234567, 0.5}), 7);
    // The scan stops once the count passes 7.
    EXPECT_EQ(PriceMaxDecimalCount({0.12345678, 0.123456789012}), 8);

    EXPECT_EQ(DaysToDeadline(EncodeDate(2014, 7, 14), EncodeDate(2014, 6, 30)), 14);
    EXPECT_EQ(DaysToDeadline(EncodeDate(2014, 6, 20), EncodeDate(2014, 6, 30)), 10);
    EXPECT_EQ(DaysToDeadline(EncodeDate(2014, 6, 30) + 0.8, EncodeDate(2014, 6, 30)), 0);

    const QString no = QStringLiteral("Invoice No."), credit = QStringLiteral("Credit Invoice No.");
    EXPECT_EQ(InvoiceNumberCaption(0.01, QStringLiteral("A-1"), no, credit),
              QStringLiteral("Invoice No.  A-1"));
    EXPECT_EQ(InvoiceNumberCaption(0, QStringLiteral("A-1"), no, credit),
              QStringLiteral("Credit Invoice No.  A-1"));
    EXPECT_EQ(InvoiceNumberCaption(-5, QStringLiteral("A-1"), no, credit),
              QStringLiteral("Credit Invoice No.  A-1"));

    // The kroon's euro amount only while the base currency is the kroon.
    EXPECT_TRUE(ShowsEekEuroAmount(true, QStringLiteral("EEK")));
    EXPECT_FALSE(ShowsEekEuroAmount(true, QStringLiteral("EUR")));
    EXPECT_FALSE(ShowsEekEuroAmount(false, QStringLiteral("EEK")));
    EXPECT_NEAR(EekEuroAmount(15646.6), 1000, 1e-9);
}

TEST(InvoicePrintRules, PdfFileNames)
{
    const struct {
        const char* Name;
        const char* Number;
        const char* InvoiceNo;
        const char* File;
    } cases[] = {
        {"Alpha Ltd", "1001", "Invoice No.", "Alpha_Ltd_Invoice_No_1001.pdf"},
        {"Mets OÜ", "A-7", "Arve nr.", "Mets_OU_Arve_nr_A-7.pdf"},
        {"Õun/Ära: Küla*", "12/3", "Arve nr.", "Oun_Ara__Kula__Arve_nr_12_3.pdf"},
        {"õäöü ÕÄÖÜ", "1", "No", "oaou_OAOU_No_1.pdf"},
        {"A\"B<C>D|E?F\\G", "2", "No", "A_B_C_D_E_F_G_No_2.pdf"},
        {"Firm, Inc.", "3", "No", "Firm_Inc_No_3.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakePdfFileName(QString::fromUtf8(c.Name), QLatin1String(c.Number),
                                  QString::fromUtf8(c.InvoiceNo)),
                  QString::fromUtf8(c.File))
            << c.Name;
}

// ---- On both engines ----

class InvoicePrintBooksTest : public InvoiceBooksTest {
protected:
    void SetUp() override
    {
        InvoiceBooksTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Db().Execute(
            QStringLiteral("update CONTACTS set Company = 'Mets OU', Custom15 = 'X' where AutoInc = ?"),
            {customer});
    }
    int Bank(const char* name, const char* account, int currency, int printed, const char* description = "")
    {
        return Insert(
            QStringLiteral("insert into BANK (BANKNAME, BANKACCOUNTNR, ACCOUNTID, CURRENCYID, DESCRIPTION, "
                           "ISPRINTED, IBAN, BIC_SWIFT) values (?, ?, 1, ?, ?, ?, ?, ?)"),
            {QLatin1String(name), QLatin1String(account), currency, QString::fromUtf8(description), printed,
             QStringLiteral("IBAN-") + QLatin1String(name), QStringLiteral("BIC-") + QLatin1String(name)});
    }
    TInvoicePrintData Prepare(int invoice, const char* language, bool baseCurrency = true,
                              const QString& folder = {})
    {
        TInvoicePrintRequest request;
        request.ReportLanguage = QLatin1String(language);
        request.CountryCode = QStringLiteral("EE");
        request.CompanyFolder = folder;
        request.InvoiceInBaseCurrency = baseCurrency;
        return PreparePrintData(Db(), ReadInvoicePrintHeader(Db(), invoice), request);
    }
    // The printout's lines as "net|VAT|total".
    QStringList PrintedLines(int invoice)
    {
        FillInvoicePrintLines(Db(), invoice);
        const auto lines = OpenOwnQuery(Db(), InvoiceLineQuerySql(), {invoice});
        QStringList rows;
        for (; !lines->Eof(); lines->Next())
            rows << QStringLiteral("%1|%2|%3")
                        .arg(lines->FieldByName(QStringLiteral("LSUM"))->AsFloat())
                        .arg(lines->FieldByName(QStringLiteral("LTAX"))->AsFloat())
                        .arg(lines->FieldByName(QStringLiteral("LTOTAL"))->AsFloat());
        return rows;
    }
};

TEST_P(InvoicePrintBooksTest, BankBlockByReportLanguage)
{
    const int invoice = StoredInvoice();
    const TInvoicePrintData none = Prepare(invoice, "EE");
    EXPECT_EQ(none.Warnings, QStringList{QLatin1String(InvoicePrintText::NoBankForCurrency)});
    EXPECT_EQ(Prepare(invoice, "EE", false).Warnings,
              QStringList{QLatin1String(InvoicePrintText::NoBankForCustomer)});
    EXPECT_TRUE(none.Banks[0].Account.isEmpty());

    const int north = Bank("North", "EE382200221020145685", eur, 1);
    const int alpha = Bank("Alpha", "221020145685", eur, 1);
    Bank("Hidden", "1", eur, 0);
    Bank("Dollars", "2", usd, 1);
    const int gamma = Bank("Gamma", "3", eur, 1);
    Bank("Zulu", "4", eur, 1);
    const TInvoicePrintData local = Prepare(invoice, "EE");
    EXPECT_TRUE(local.Warnings.isEmpty());
    // By bank name; the first also gives IBAN and BIC; a fourth does not print.
    EXPECT_EQ(local.Banks[0].Id, alpha);
    EXPECT_EQ(local.Banks[1].Id, gamma);
    EXPECT_EQ(local.Banks[2].Name, QStringLiteral("North"));
    EXPECT_EQ(local.Banks[2].Id, north);
    EXPECT_EQ(local.Banks[2].Bban, QStringLiteral("221020145685"));
    EXPECT_EQ(local.Banks[0].Swift, QStringLiteral("BIC-Alpha"));
    EXPECT_EQ(local.Iban, QStringLiteral("IBAN-Alpha"));
    EXPECT_EQ(local.BicSwift, QStringLiteral("BIC-Alpha"));

    // The customer's own bank, also when it is not printed or in another currency.
    const int own = Bank("Own", "99", usd, 0, "Bank Own, Tallinn\r\nIBAN EE99\r\nSWIFT OWNX");
    Db().Execute(QStringLiteral("update CONTACTS set CustomerBankID = ? where AutoInc = ?"), {own, customer});
    const TInvoicePrintData ownLocal = Prepare(invoice, "EE");
    EXPECT_EQ(ownLocal.Banks[0].Id, own);
    EXPECT_EQ(ownLocal.Banks[1].Id, 0);
    EXPECT_EQ(ownLocal.Iban, QStringLiteral("IBAN-Own"));

    const TInvoicePrintData english = Prepare(invoice, "EN");
    EXPECT_TRUE(english.Warnings.isEmpty());
    EXPECT_TRUE(english.Banks[0].Account.isEmpty());
    EXPECT_EQ(english.BankInfo[0], QStringLiteral("Bank Own, Tallinn"));
    EXPECT_EQ(english.BankInfo[2], QStringLiteral("SWIFT OWNX"));
    EXPECT_EQ(english.BicSwift, QStringLiteral("BIC-Own"));
    Db().Execute(QStringLiteral("update BANK set DESCRIPTION = '' where ID = ?"), {own});
    EXPECT_EQ(Prepare(invoice, "EN").Warnings,
              QStringList{QLatin1String(InvoicePrintText::NoEnglishBankInfo)});
    // Another language (a layout of another country) has no bank data at all.
    const TInvoicePrintData other = Prepare(invoice, "FI");
    EXPECT_TRUE(other.Warnings.isEmpty());
    EXPECT_TRUE(other.Iban.isEmpty());
    // English without a customer bank: the customer-card warning.
    Db().Execute(QStringLiteral("update CONTACTS set CustomerBankID = 0 where AutoInc = ?"), {customer});
    EXPECT_EQ(Prepare(invoice, "EN").Warnings,
              QStringList{QLatin1String(InvoicePrintText::NoBankForCustomer)});
}

TEST_P(InvoicePrintBooksTest, SettingsRecordWithHintsLogoAndLongValues)
{
    QTemporaryDir folder;
    const int invoice = StoredInvoice();
    SetHeader(invoice, QStringLiteral("DEADLINE = ?, VAT_TAX_BOUND = 1"), {QStringLiteral("2014-05-20")});
    SetUserSetting(Db(), QStringLiteral("company-name"), QStringLiteral("Kala AS"));
    SetUserSetting(Db(), QStringLiteral("vat_tax_bound"), QStringLiteral("2"));
    SetUserSetting(Db(), QStringLiteral("default-footer"), QString());
    // A setting as long as its column prints whole.
    SetUserSetting(Db(), QStringLiteral("company-address"), QString(250, QLatin1Char('x')));
    AddLine(invoice, {.Price = 10, .LSum = 10, .TaxId = vat20});
    TInvoicePrintData data = Prepare(invoice, "EE", true, folder.path());
    EXPECT_EQ(data.HasDiscountVAT, QStringLiteral("0"));
    EXPECT_EQ(data.DaysToDeadline, 14);
    EXPECT_EQ(data.ShowDebtBalance, QStringLiteral("X"));
    EXPECT_EQ(data.Setting(QStringLiteral("default-footer")), QStringLiteral("X"));
    EXPECT_EQ(data.Setting(QStringLiteral("default-logo")), QString());
    EXPECT_EQ(data.Setting(QStringLiteral("vat_tax_bound")), QStringLiteral("1"));
    EXPECT_EQ(data.Setting(QStringLiteral("company-name")), QStringLiteral("Kala AS"));

    AddLine(invoice, {.Price = 5, .LSum = 5, .TaxId = vat9, .DiscountRate = 10});
    InvoicePrintTouch(QDir(folder.path()).filePath(QStringLiteral("ilogo.png")));
    InvoicePrintTouch(QDir(folder.path()).filePath(QStringLiteral("ilogo.bmp")));
    Db().Execute(QStringLiteral("update CONTACTS set Custom15 = '' where AutoInc = ?"), {customer});
    data = Prepare(invoice, "EE", true, folder.path());
    EXPECT_EQ(data.HasDiscountVAT, QStringLiteral("3"));
    EXPECT_EQ(data.ShowDebtBalance, QString());
    EXPECT_EQ(data.Setting(QStringLiteral("default-logo")),
              QDir(folder.path()).filePath(QStringLiteral("ilogo.bmp")));

    data.PriceMaxDecimalCount = 3;
    data.DebtBalanceSum = 12.5;
    WritePrintSettings(Db(), data);
    const auto rows = Db().ExecuteRows(QStringLiteral(
        "select \"company-address\", \"company-name\", \"PriceMaxDecimalCount\", \"DebtBalanceSum\", "
        "\"BankID1\", \"ReportLanguage\", \"invoice-logo-alignment\" from memory.CompanyDataForInvoice"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(0).toString(), QString(250, QLatin1Char('x')));
    EXPECT_EQ(rows[0].value(1).toString(), QStringLiteral("Kala AS"));
    EXPECT_EQ(rows[0].value(2).toInt(), 3);
    EXPECT_EQ(rows[0].value(3).toDouble(), 12.5);
    EXPECT_EQ(rows[0].value(4).toInt(), 0);
    EXPECT_EQ(rows[0].value(5).toString(), QStringLiteral("EE"));
    EXPECT_TRUE(rows[0].value(6).isNull());

    // A bank information line one past the width is refused naming its field; nothing is cut. The
    // width counts characters: one outside the basic plane is two UTF-16 units and still one.
    const QString wide = QString::fromUcs4(U"\U0001F600");
    const struct {
        const char* Name;
        QString Text;
        bool Taken;
    } cases[] = {
        {"250 plain", QString(250, QLatin1Char('b')), true},
        {"251 plain", QString(251, QLatin1Char('b')), false},
        {"250 outside the basic plane", wide.repeated(250), true},
        {"251 outside the basic plane", wide.repeated(251), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        data.BankInfo[1] = c.Text;
        try {
            WritePrintSettings(Db(), data);
            EXPECT_TRUE(c.Taken) << "a text past the width was written";
            EXPECT_EQ(
                Db().ExecuteScalar(QStringLiteral("select \"BankInfo2\" from memory.CompanyDataForInvoice"))
                    .toString(),
                c.Text);
        } catch (const EDatabaseError& e) {
            EXPECT_FALSE(c.Taken);
            EXPECT_EQ(e.Message(), QStringLiteral("BankInfo2 can hold at most 250 characters"));
        }
    }
}

TEST_P(InvoicePrintBooksTest, VatSummaryByRateDescending)
{
    const int vat0 = Insert(
        QStringLiteral("insert into TAXES (CODE, NAME, TAX, TAXTYPEID) values ('0%', 'Exempt', 0, 6)"));
    const int invoice = StoredInvoice();
    SetHeader(invoice, QStringLiteral("VAT_TAX_BOUND = 2"));
    // No lines: one empty line prints.
    EXPECT_EQ(FillVatSummary(Db(), invoice, 2), 0);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select ord, id, summa, modified from memory.iTAXSUM")),
              QStringList{QStringLiteral("1|<null>|<null>|1")});

    AddLine(invoice, {.LSum = 10.05, .TaxId = vat9});
    AddLine(invoice, {.LSum = 100, .TaxId = vat20});
    AddLine(invoice, {.LSum = 0.025, .TaxId = vat20});
    AddLine(invoice, {.LSum = 50, .TaxId = vat0});
    const auto rows = InvoiceVatSummary(Db(), invoice, 2);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].TaxId, vat20);
    EXPECT_NEAR(rows[0].VatTotal, 100.025, 1e-9);
    EXPECT_NEAR(rows[0].Summa, 20.01, 1e-9); // 20.005, a half: away from zero
    EXPECT_EQ(rows[1].TaxId, vat9);
    EXPECT_NEAR(rows[1].Summa, 0.9, 1e-9);
    EXPECT_EQ(rows[2].TaxId, vat0);
    EXPECT_EQ(rows[2].Summa, 0); // tax type 6
    EXPECT_NEAR(FillVatSummary(Db(), invoice, 2), 20.91, 1e-9);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select ord, taxid from memory.iTAXSUM order by ord")),
              (QStringList{QStringLiteral("1|%1").arg(vat20), QStringLiteral("2|%1").arg(vat9),
                           QStringLiteral("3|%1").arg(vat0)}));
    // Without VAT (VAT_TAX_BOUND other than 2) the summary carries no VAT.
    EXPECT_EQ(FillVatSummary(Db(), invoice, 1), 0);
}

// The printout's lines show each line's part of its rate's VAT, so that they add up to the VAT
// summary and the items plus VAT to the total: 5.03 and 6.33 at 20 % share the rate's 2.27 as 1.01
// and 1.26 (their own 1.006 and 1.266 printed 1.01 and 1.27: 3.67 VAT against 3.66, 30.47 against
// 30.46). Typing totals, each line prints the VAT it was typed with.
TEST_P(InvoicePrintBooksTest, PrintedLineVatAddsUpToEachRatesVat)
{
    const int invoice = StoredInvoice();
    SetHeader(invoice, QStringLiteral("VAT_TAX_BOUND = 2, TAXSUM = 3.66, TOTALSUM = 30.46"));
    for (const auto& [lsum, ltax, tax] :
         {std::tuple{5.03, 1.01, vat20}, {6.33, 1.27, vat20}, {15.44, 1.39, vat9}}) {
        AddLine(invoice, {.ArticleId = service, .LSum = lsum, .TaxId = tax});
        Db().Execute(QStringLiteral("update INVOICEDETAILS set LTAX = ?, LTOTAL = ? where INVOICEID = ? and "
                                    "LSUM = ?"),
                     {ltax, lsum + ltax, invoice, lsum});
    }
    const auto printed = [&] { return PrintedLines(invoice); };
    EXPECT_EQ(printed(), (QStringList{QStringLiteral("5.03|1.01|6.04"), QStringLiteral("6.33|1.26|7.59"),
                                      QStringLiteral("15.44|1.39|16.83")}));
    EXPECT_NEAR(FillVatSummary(Db(), invoice, 2), 3.66, 1e-9); // 2.27 + 1.39 = the lines' 1.01 + 1.26 + 1.39

    // Typed gross: the lines' own VAT, which is what the rate's VAT is then.
    SetHeader(invoice, QStringLiteral("MODELTOTAL = ?, TAXSUM = 3.67, TOTALSUM = 30.47"), {true});
    EXPECT_EQ(printed(), (QStringList{QStringLiteral("5.03|1.01|6.04"), QStringLiteral("6.33|1.27|7.6"),
                                      QStringLiteral("15.44|1.39|16.83")}));
    EXPECT_NEAR(FillVatSummary(Db(), invoice, 2), 3.67, 1e-9);
    // Not applicable for VAT: no line carries any.
    SetHeader(invoice, QStringLiteral("VAT_TAX_BOUND = 1"));
    EXPECT_EQ(printed(), (QStringList{QStringLiteral("5.03|0|5.03"), QStringLiteral("6.33|0|6.33"),
                                      QStringLiteral("15.44|0|15.44")}));
}

// Partly cancelling lines print their own VAT: 10.00 and a discount line of -8.97 at 20 % print 2.00
// and -1.79 (their nets shared the rate's 0.21 as 2.04 and -1.83), 100.00 and a return of -99.96 print
// 20.00 and -19.99 (were 25.00 and -24.99); the lines add up to the rate's VAT all the same.
TEST_P(InvoicePrintBooksTest, PartlyCancellingLinesPrintTheirOwnVat)
{
    struct Case {
        const char* What;
        double Net[2], Vat;
        const char* Printed[2];
    };
    const Case cases[] = {
        {"discount line", {10, -8.97}, 0.21, {"10|2|12", "-8.97|-1.79|-10.76"}},
        {"return", {100, -99.96}, 0.01, {"100|20|120", "-99.96|-19.99|-119.95"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const int invoice = StoredInvoice(QLatin1String(c.What));
        SetHeader(invoice, QStringLiteral("VAT_TAX_BOUND = 2, TAXSUM = ?, TOTALSUM = ?"),
                  {c.Vat, c.Net[0] + c.Net[1] + c.Vat});
        for (const double net : c.Net)
            AddLine(invoice, {.ArticleId = service, .LSum = net, .TaxId = vat20});
        EXPECT_EQ(PrintedLines(invoice),
                  (QStringList{QLatin1String(c.Printed[0]), QLatin1String(c.Printed[1])}));
        EXPECT_NEAR(FillVatSummary(Db(), invoice, 2), c.Vat, 1e-9);
    }
}

// The debt block: open items, invoices up to the transaction date, receipts and prepayments, with
// their archive copies.
class InvoiceDebtBalanceTest : public InvoicePrintBooksTest {
protected:
    int Paid(int invoice, double total, int currency = 0, const char* deadline = "2014-05-06")
    {
        return Insert(
            QStringLiteral("insert into PAID (INVOICEID, BILLID, TOTALSUM, PARTNERID, CURRENCYID, DEADLINE) "
                           "values (?, 0, ?, ?, ?, ?)"),
            {invoice, total, customer, currency ? currency : eur, QLatin1String(deadline)});
    }
    int Invoice(const char* number, const char* date, double total)
    {
        const int id = StoredInvoice(QLatin1String(number));
        SetHeader(id, QStringLiteral("TRANSDATE = ?, TOTALSUM = ?"), {QLatin1String(date), total});
        return id;
    }
    void Receipt(int invoice, double summa, const char* date, const QVariant& taxEntry, bool archived = false)
    {
        static int id = 5000;
        ++id;
        Db().Execute(
            QStringLiteral(
                "insert into %1 (PAYMENTID, ID, INVOICEID, ACCOUNTID, SUMMA, PAIDID, MODULEID, "
                "PAYMENTDATE, TAXENTRY, DESCRIPTION) values (77, ?, ?, 1, ?, 0, 'I', ?, ?, 'Paid')")
                .arg(archived ? QStringLiteral("PAYMENTDETAILS_ARCHIVE") : QStringLiteral("PAYMENTDETAILS")),
            {id, invoice, summa, QLatin1String(date), taxEntry});
    }
    // An invoice with its open item kept only in the archives.
    void ArchivedInvoice(int id, const char* date, double total)
    {
        Db().Execute(
            QStringLiteral("insert into INVOICES_ARCHIVE (ARCHIVEID, ID, BILLNR, TRANSDATE, PARTNERID, "
                           "CURRENCYID, TOTALSUM, CASHPAYMENT) values (1, ?, ?, ?, ?, ?, ?, 0)"),
            {id, QStringLiteral("OLD-%1").arg(id), QLatin1String(date), customer, eur, total});
        Db().Execute(
            QStringLiteral("insert into PAID_ARCHIVE (ARCHIVEID, ID, INVOICEID, BILLID, TOTALSUM, PARTNERID, "
                           "CURRENCYID, DEADLINE) values (1, ?, ?, 0, ?, ?, ?, ?)"),
            {id + 100000, id, total, customer, eur, QLatin1String(date)});
    }
    TInvoiceDebtBalance Balance(int invoice)
    {
        return ComputeDebtBalance(Db(), ReadInvoicePrintHeader(Db(), invoice));
    }
};

TEST_P(InvoiceDebtBalanceTest, OpenDebtWithArchivesAndPrepaymentsWithoutTheInvoiceItself)
{
    const int shown = Invoice("A-10", "2014-05-06", 120);
    EXPECT_EQ(Balance(shown).Sum, 0); // no open item at all
    EXPECT_TRUE(Balance(shown).Show);
    Paid(shown, 120);
    const TInvoiceDebtBalance own = Balance(shown);
    EXPECT_TRUE(own.Show);
    EXPECT_NEAR(own.Sum, 0, 1e-9); // the invoice's own amount is left out

    // An earlier invoice part paid: a receipt with TAXENTRY NULL counts, a tax line and a later
    // receipt do not.
    const int earlier = Invoice("A-5", "2014-04-01", 200);
    Paid(earlier, 200);
    Receipt(earlier, 50, "2014-04-10", QVariant());
    Receipt(earlier, 30, "2014-04-11", 1);
    Receipt(earlier, 20, "2014-05-07", 0);
    // A later invoice is not due at the date.
    Paid(Invoice("A-11", "2014-05-07", 70), 70);
    // Archived: one paid by an archived receipt (settled, left out), one unpaid.
    ArchivedInvoice(900, "2013-12-01", 80);
    Receipt(900, 80, "2013-12-05", 0, true);
    ArchivedInvoice(901, "2013-12-02", 40);
    // A paid-off invoice: its receipts equal its total.
    const int settled = Invoice("A-6", "2014-04-02", 60);
    Paid(settled, 60);
    Receipt(settled, 60, "2014-04-03", 0);
    // A prepayment of 100 with its recording line and 30 of it used (a later prepayment is left out).
    const int prepaid = Paid(0, -100, 0, "2014-04-20");
    Db().Execute(
        QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, ID, INVOICEID, ACCOUNTID, SUMMA, PAIDID, "
                       "PAYMENTDATE, TAXENTRY, DESCRIPTION) values (78, 6001, 0, 0, 100, ?, '2014-04-20', 0, "
                       "'### prepayment'), (79, 6002, 0, 5, -30, ?, '2014-04-25', NULL, 'Used')"),
        {prepaid, prepaid});
    const int late = Paid(0, -500, 0, "2014-06-01");
    Db().Execute(
        QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, ID, INVOICEID, ACCOUNTID, SUMMA, PAIDID, "
                       "PAYMENTDATE, TAXENTRY, DESCRIPTION) values (80, 6003, 0, 0, 500, ?, '2014-06-01', 0, "
                       "'### later')"),
        {late});

    // 150 of A-5, 40 archived, the prepayment's -100 less -30 used.
    const TInvoiceDebtBalance debt = Balance(shown);
    EXPECT_TRUE(debt.Show);
    EXPECT_NEAR(debt.Sum, 150 + 40 - 70, 1e-9);

    // A cash payment on the shown invoice lowers it as its receipt would.
    SetHeader(shown, QStringLiteral("CASHPAYMENT = 20"));
    EXPECT_NEAR(Balance(shown).Sum, 150 + 40 - 70, 1e-9);
}

TEST_P(InvoiceDebtBalanceTest, OtherOrSeveralCurrenciesGiveNone)
{
    const int shown = Invoice("A-10", "2014-05-06", 120);
    Paid(shown, 120);
    Paid(Invoice("U-1", "2014-05-01", 10), 10, usd);
    TInvoiceDebtBalance two = Balance(shown);
    EXPECT_FALSE(two.Show);
    EXPECT_EQ(two.Sum, 0);
    // Only in another currency than the invoice's.
    Db().Execute(QStringLiteral("update PAID set CURRENCYID = ?"), {usd});
    two = Balance(shown);
    EXPECT_FALSE(two.Show);
    EXPECT_EQ(two.Sum, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, InvoicePrintBooksTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceDebtBalanceTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
