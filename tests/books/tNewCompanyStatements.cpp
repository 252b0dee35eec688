// A new company's first day on either engine, from each country's template: its balance sheet and
// income statement print the template's layouts and balance, and the items a file brings in sell on
// the first invoice.

#include "app/uCommandChecks.h"
#include "app/uData.h"
#include "app/uProfitFigures.h"
#include "documents/sales/uInvoiceSave.h"
#include "documents/sales/uInvoiceWorking.h"
#include "ledger/uImportRun.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormatSettings.h"
#include "reports/statements/uFinancialStatements.h"
#include "tests/support/tFiles.h"
#include "tests/support/tServerCompany.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <tuple>

namespace new_company_test {

// Builds companies from country templates, posts business to them and compares the financial
// statements with the journal. Charts gives each country's account codes and statement line codes,
// Post writes balanced entries by those codes, and RunStatements turns the ledger into maps from
// line code to figure. PeriodResult sums the same entries by account type, and ExpectBalanced
// holds the statements against that sum. The second fixture skips Post: it imports items, fills
// the invoice working tables and saves, then ends in the same check. Every posting is dated
// FirstDay, so it falls inside the year the statements cover.
const TDateTime FirstDay = EncodeDate(TTempCompany::DefaultYear, 5, 6);

// The accounts a country's chart posts a first year to, and the codes of its statements' totals.
struct TChart {
    const char* Country;
    const char* BaseCurrency;
    // Charts fills these by position, so a field added or moved here must move in every row there.
    // Loan may be null, and a test must check it before posting to it.
    const char *Receivable, *Sales, *VatOut, *Cost, *VatIn, *Payable, *Bank, *Capital, *Loan, *Asset,
        *Depreciation, *Accumulated;
    // Assets, Claims and YearProfit are looked up on the balance sheet, Result on the income
    // statement.
    const char *Assets, *Claims, *YearProfit, *Result; // lines: assets, liabilities and equity, ...
};

// A row added here joins the parameterised tests by itself, since their range runs to the array's
// size. The Estonian row must stay first, because the first-day test takes Charts[0]. Country also
// ends the test's name, so it has to be unique and made of letters or digits.
const TChart Charts[] = {
    {"EE", "EUR", "1131", "3111", "2123", "4113", "1134", "2121", "1112", "2311", "2211", "1223", "4411",
     "1225", "B13", "B31", "B29", "K13"},
    {"FI", "EUR", "1121", "3001", "2124", "4004", "1123", "2123", "1132", "2001", "2111", "1023", "6001",
     "1024", "T12", "T24", "T18", "L11"},
    // The Polish chart has no loan account; costs print positive, so the results subtract them.
    {"PL", "PLN", "200", "700", "220", "402", "221", "201", "130", "800", nullptr, "010", "400", "070", "P07",
     "P17", "P12", "R11"},
    {"UK", "GBP", "1100", "4000", "2200", "5000", "2201", "2100", "1200", "3000", "2300", "0020", "8000",
     "0021", "B10", "B22", "B20", "P11"},
};

// The country and base currency come from the chart row, while the euro date is the same for all
// rows, also those whose base currency is not the euro.
TProfitRules RulesOf(const TChart& chart)
{
    TProfitRules rules;
    rules.Country = QLatin1String(chart.Country);
    rules.EuroDate = EncodeDate(2011, 1, 1);
    const QString base = QLatin1String(chart.BaseCurrency);
    // The function outlives this call inside the returned rules, so it holds its own copy of the
    // code. It ignores the date it is given: the base currency is the same on every day.
    rules.BaseCurrencyCode = [base](TDateTime) { return base; };
    return rules;
}

// The figures of a statement's lines by code (the main period's).
std::map<QString, double> LineFigures(const TFinancialStatement& s)
{
    // A row without a main-period figure gets no entry, so a line that is missing or blank can be
    // told from one that prints 0. Should a code occur twice, the later row wins.
    std::map<QString, double> figures;
    for (const TStatementSummaryRow& row : s.Summary)
        if (row.Summa2)
            figures[row.Nr] = *row.Summa2;
    return figures;
}

struct TStatements {
    std::map<QString, double> Balance, Income;
};

// Both statements are computed afresh from the database at each call, so a test can post, check,
// post more and check again.
TStatements RunStatements(TDatabase& db, const TChart& chart)
{
    const TProfitRules rules = RulesOf(chart);
    const int base = db.ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = ?"),
                                      {QLatin1String(chart.BaseCurrency)})
                         .toInt();
    const int year = TTempCompany::DefaultYear;
    TFinancialRequest balance;
    balance.ReportId = slBalanceSheet;
    balance.Main.To = EncodeDate(year, 12, 31);
    balance.CurrencyId = base;
    // The income statement takes over the balance sheet's end date and currency and adds a start
    // date: a balance is the state at a day, a result belongs to a period.
    TFinancialRequest income = balance;
    income.ReportId = slIncomeStatement;
    income.Main.From = EncodeDate(year, 1, 1);
    const TFinancialStatement b = ComputeFinancialStatement(db, rules, balance);
    const TFinancialStatement i = ComputeFinancialStatement(db, rules, income);
    // These are EXPECT and not ASSERT because a fatal assertion returns without a value, which a
    // function returning TStatements can't do.
    EXPECT_TRUE(b.Ok);
    EXPECT_TRUE(i.Ok);
    return {LineFigures(b), LineFigures(i)};
}

// The period's result as the journal has it: revenue less costs.
double PeriodResult(TDatabase& db)
{
    // Credit less debit makes revenue positive and costs negative in one sum: 1000 - 300.15 -
    // 250.50 gives 449.35. Rounding to cents takes off what binary fractions leave behind, so the
    // result can be compared with a typed amount. The query has no date limits and agrees with the
    // statements as long as every entry lies in their year.
    return TData::RoundCents(
        db.ExecuteScalar(
              QStringLiteral("SELECT SUM(COALESCE(e.CREDIT, 0) - COALESCE(e.DEBIT, 0)) FROM ENTRIES e "
                             "JOIN ACCOUNTS a ON a.ID = e.ACCOUNTID WHERE a.TYPEID IN (2, 3)"))
            .toDouble());
}

void ExpectBalanced(TDatabase& db, const TChart& chart, double result)
{
    const TStatements s = RunStatements(db, chart);
    // The lines are asserted to exist first because at() below throws on a missing key. A failed
    // assertion leaves this function only; the calling test goes on.
    ASSERT_TRUE(s.Balance.count(QLatin1String(chart.Assets)));
    ASSERT_TRUE(s.Balance.count(QLatin1String(chart.Claims)));
    ASSERT_TRUE(s.Income.count(QLatin1String(chart.Result)));
    EXPECT_DOUBLE_EQ(s.Balance.at(QLatin1String(chart.Assets)), s.Balance.at(QLatin1String(chart.Claims)));
    // No closing entry is posted, so the profit line has to be derived from the revenue and cost
    // accounts; were it left out, the two sides would differ by the result.
    EXPECT_DOUBLE_EQ(s.Balance.at(QLatin1String(chart.YearProfit)), result);
    EXPECT_DOUBLE_EQ(s.Income.at(QLatin1String(chart.Result)), result);
}

// The parameter is an engine and an index into Charts, and each test gets a new company of that
// country on that engine.
class NewCompanyStatements : public ::testing::TestWithParam<std::tuple<TCompanyEngine, int>> {
protected:
    void SetUp() override
    {
        // The server is asked for before the company is created, as a company on that engine needs
        // one.
        if (std::get<0>(GetParam()) == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        company = std::make_unique<TEngineCompany>(std::get<0>(GetParam()), QLatin1String(Chart().Country));
    }
    const TChart& Chart() const { return Charts[std::get<1>(GetParam())]; }
    TDatabase& Db() { return company->Db(); }

    // One journal transaction of (account code, debit, credit) lines in the base currency.
    void Post(std::initializer_list<std::tuple<const char*, double, double>> lines)
    {
        // The lines must balance by themselves, since Post adds up nothing and inserts what it is
        // given.
        const int currency = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = ?"),
                                                {QLatin1String(Chart().BaseCurrency)})
                                 .toInt();
        Db().Execute(
            QStringLiteral("INSERT INTO BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, METADATAID, MODULEID, "
                           "CURRENCYID, CURRENCYRATE, ISDELETED) VALUES ((SELECT MIN(ID) FROM "
                           "BATCHCODES), ?, 'D', ?, 0, 'P', ?, 1, 0)"),
            {++batches, DateToIsoText(FirstDay), currency});
        // The batch's id is read before the entries are inserted, because each of those inserts
        // would replace the last id.
        const qint64 batch = Db().LastInsertId();
        int nr = 0;
        for (const auto& [code, debit, credit] : lines) {
            const QVariant account = Db().ExecuteScalar(
                QStringLiteral("SELECT ID FROM ACCOUNTS WHERE CODE = ?"), {QLatin1String(code)});
            // Printing the code shows which account of Charts the country's template lacks.
            ASSERT_TRUE(account.isValid()) << code;
            // The rate is 1, so the currency columns and the base columns take the same debit and
            // credit.
            Db().Execute(
                QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                               "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT) VALUES (?, ?, "
                               "?, 1, ?, 1, ?, ?, ?, ?)"),
                {batch, ++nr, account, currency, debit, credit, debit, credit});
        }
    }

    std::unique_ptr<TEngineCompany> company;
    int batches = 0;
};

// Without a posting both statements print their lines at 0; with a year's sale, purchase, payments,
// a contribution and a loan, a fixed asset and its depreciation, the balance sheet's assets equal its
// liabilities and equity with the year's result on the line of the current-period profit account,
// and the income statement ends in that result.
TEST_P(NewCompanyStatements, TheTemplatesLayoutsPrintAndBalance)
{
    const TChart& c = Chart();
    // at() throws on a missing line, so these checks ask for a printed 0 and not just for the
    // absence of a figure.
    const TStatements empty = RunStatements(Db(), c);
    EXPECT_EQ(empty.Balance.at(QLatin1String(c.Assets)), 0.0);
    EXPECT_EQ(empty.Income.at(QLatin1String(c.Result)), 0.0);
    EXPECT_GT(empty.Balance.size(), 5u);
    EXPECT_GT(empty.Income.size(), 5u);

    // The sale is 1000 plus 24% VAT, 1240 in all; the purchase below is 300.15 plus 20%, 360.18.
    // Both are then settled through the bank, which leaves the receivable and the payable at 0.
    Post({{c.Receivable, 1240, 0}, {c.Sales, 0, 1000}, {c.VatOut, 0, 240}});
    Post({{c.Cost, 300.15, 0}, {c.VatIn, 60.03, 0}, {c.Payable, 0, 360.18}});
    Post({{c.Bank, 1240, 0}, {c.Receivable, 0, 1240}});
    Post({{c.Payable, 360.18, 0}, {c.Bank, 0, 360.18}});
    Post({{c.Bank, 2500, 0}, {c.Capital, 0, 2500}});
    // Without a loan account the posting is left out, and both sides are 5000 lower.
    if (c.Loan)
        Post({{c.Bank, 5000, 0}, {c.Loan, 0, 5000}});
    Post({{c.Asset, 3000, 0}, {c.Bank, 0, 3000}});
    Post({{c.Depreciation, 250.5, 0}, {c.Accumulated, 0, 250.5}});
    // By now the bank holds 5379.82, the asset less depreciation is 2749.50 and input VAT is
    // 60.03, together 8189.35. Against that stand output VAT 240, capital 2500, the loan 5000 and
    // the result 449.35, also 8189.35.
    const double result = PeriodResult(Db());
    EXPECT_DOUBLE_EQ(result, 449.35);
    ExpectBalanced(Db(), c, result);

    // A loss balances as well.
    Post({{c.Cost, 1000.01, 0}, {c.Bank, 0, 1000.01}});
    // 449.35 - 1000.01 = -550.66. In the chart without a loan this also overdraws the bank, 379.82
    // - 1000.01 = -620.19, and the sides must still agree.
    EXPECT_DOUBLE_EQ(PeriodResult(Db()), -550.66);
    ExpectBalanced(Db(), c, -550.66);
}

INSTANTIATE_TEST_SUITE_P(CountriesAndEngines, NewCompanyStatements,
                         ::testing::Combine(::testing::Values(TCompanyEngine::File, TCompanyEngine::Server),
                                            ::testing::Range(0, int(std::size(Charts)))),
                         [](const ::testing::TestParamInfo<std::tuple<TCompanyEngine, int>>& info) {
                             // Names read like FileEE or ServerPL; the engine is needed in them
                             // because each country runs once per engine.
                             return std::string(std::get<0>(info.param) == TCompanyEngine::File ? "File"
                                                                                                : "Server") +
                                    Charts[std::get<1>(info.param)].Country;
                         });

// The first day of an Estonian company on either engine: items come from a file and are offered on
// invoices, the first invoice sells one of them and posts, and the statements balance on it.
class NewCompanyFirstDay : public EngineCompanyTest {};

TEST_P(NewCompanyFirstDay, ImportedItemsSellOnTheFirstInvoiceAndTheStatementsBalance)
{
    // The file below writes a price as 0,25, so the Estonian formats are set before it is read.
    SetCountryFormatSettings(QStringLiteral("EE"));
    QTemporaryDir dir;
    TImportWorkTable work;
    work.Table = QStringLiteral("memory.TempImportFirstDay");
    const QString path = dir.filePath(QStringLiteral("items.txt"));
    WriteBytes(path, "Code\tName\tUnit\tPrice\tVAT\n"
                     "SCREW\tScrew\tpcs\t0,25\t24%\n"
                     "FIT\tFitting\th\t40\t24%\n");
    ASSERT_FALSE(ReadImportFile(Db(), work, path, QStringLiteral("EE"), false).Failed);
    TImportSource source{path, &work, BuildImportMapping(work)};
    // The destinations stand in the order of the file's columns, as the loop below pairs them by
    // index.
    const std::vector<int> map{ImportDest::ItemCode, ImportDest::ItemName, ImportDest::Unit,
                               ImportDest::SalesPrice, ImportDest::Vat};
    for (size_t i = 0; i < map.size(); ++i)
        source.Mapping[i].DestinationField = map[i];
    const TImportResult imported = ImportItems(Db(), source);
    ASSERT_TRUE(imported.Imported) << imported.Messages.join(QLatin1Char('\n')).toStdString();

    Db().Execute(
        QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) VALUES ('K1', 'Buyer', 0)"));
    const int customer = int(Db().LastInsertId());
    const TRightValue all = [](const QString&) { return QString(); };
    EXPECT_EQ(CheckInvoiceCommand(Db(), all).Text, QString());

    // The first item is a real row, never the "no item" of id 1, on either engine.
    const auto item = Db().ExecuteRows(
        QStringLiteral("SELECT ID, PROFITACCOUNTID, TAXID FROM ARTICLES WHERE CODE = 'FIT'"));
    // One row is required before item[0] is read. Its columns are the id, the profit account and
    // the tax, and the invoice line below takes all three by position.
    ASSERT_EQ(item.size(), 1u);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM ARTICLES")).toInt(), 2);
    const std::optional<TLineItem> line = LoadLineItem(Db(), item[0][0].toInt());
    ASSERT_TRUE(line);
    EXPECT_FALSE(InvoiceItemRefusal(*line));

    const int eur =
        Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'")).toInt();
    PrepareInvoiceWorkingTables(Db(), true);
    const int id = AppendWorkingInvoiceHeader(Db(), {QStringLiteral("77"), FirstDay, 0, eur, 0, {}});
    // The update has no WHERE because the working table holds just the header appended above. The
    // sums are those of the line: 80 net, 19.20 VAT at 24%, 99.20 in all.
    Db().Execute(QStringLiteral("UPDATE memory.MINVOICES SET BILLNR = '1', PARTNERID = ?, TOTALSUM = 99.2, "
                                "TAXSUM = 19.2, NR = 0, DEADLINE = ?, VAT_TAX_BOUND = 2"),
                 {customer, DateToIsoText(FirstDay + 14)});
    const int row = AppendWorkingInvoiceLine(Db(), id, 1);
    // LSUM is the net amount, 2 x 40 = 80, and LTAXSUM the amount with VAT, 80 x 1.24 = 99.20.
    // They are typed in here, so a change of quantity or price must be carried to the header and
    // the payment row too.
    Db().Execute(QStringLiteral("UPDATE memory.MINVOICEDETAILS SET ARTICLEID = ?, description = 'Fitting', "
                                "QUANTITY = 2, PRICE = 40, LSUM = 80, LTAXSUM = 99.2, ACCOUNTID = ?, "
                                "ARTICLETYPEID = ?, TAXID = ? WHERE AUTOINC = ?"),
                 {item[0][0], item[0][1], line->TypeId, item[0][2], row});
    Db().Execute(QStringLiteral("INSERT INTO memory.MINVOICEPAID (INVOICEID, TOTALSUM, PAID, PARTNERID, "
                                "CURRENCYID) VALUES (?, 99.2, 0, ?, ?)"),
                 {id, customer, eur});
    TInvoiceSaveContext context;
    context.User = QStringLiteral("Administrator");
    context.EuroDate = EncodeDate(2011, 1, 1);
    context.Country = QStringLiteral("EE");
    context.BaseCurrencyId = eur;
    const TInvoiceSaveResult saved = SaveInvoice(Db(), context);
    ASSERT_TRUE(saved.Saved()) << saved.Message.toStdString();
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BATCHES WHERE MODULEID = 'M'")).toInt(),
              1);

    const double result = PeriodResult(Db());
    // The result is the net 80, not the 99.20 the customer owes: the VAT is a liability and stays
    // out of revenue.
    EXPECT_DOUBLE_EQ(result, 80);
    ExpectBalanced(Db(), Charts[0], result);
}

INSTANTIATE_TEST_SUITE_P(Engines, NewCompanyFirstDay,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace new_company_test
