// The invoice generator on both engines: each due contract becomes a numbered invoice with its open
// item, lines, project shares and journal batch, by hand figures; contracts that cannot be invoiced
// are skipped and named; a write failing at any point, two runs on one preview and two workstations
// at once still make one invoice per contract and date.

#include "documents/sales/uInvoicePosting.h"
#include "mailing/uContractDates.h"
#include "tests/books/mailing/tContractFixture.h"
#include "tests/support/tRace.h"

#include <gtest/gtest.h>

namespace {

// Fixture over the contract books that turns the journal entries of an invoice into text rows, so
// a test can compare a whole batch with figures worked out by hand. Entries reads the stored rows
// and E builds the expected ones, so both must keep the same column order. The tests save
// contracts, generate from a preview or through Run, and then check the invoices, counters and
// contract dates left behind. Invoice numbers follow the order in which the contracts were saved,
// so a contract added in the middle of a test shifts the numbers after it.
class InvoiceGeneratorTest : public ContractBooksTest {
public:
    // An invoice reaches its entries through its BATCHID, hence the join. The order by NR matters
    // because the lists are compared position by position.
    QStringList Entries(int invoiceId)
    {
        return RowsAsText(
            Db(),
            QStringLiteral("select E.NR, E.ACCOUNTID, E.CURRENCYID, E.DEBITCURRENCY, E.CREDITCURRENCY, "
                           "E.DEBIT, E.CREDIT from ENTRIES E join INVOICES I on I.BATCHID = E.BATCHID "
                           "where I.ID = ? order by E.NR"),
            {invoiceId});
    }
    // The arguments follow the select in Entries: number, account, currency, debit and credit in
    // that currency, then debit and credit in the base currency. QString::number writes a double
    // with at most six significant digits and no trailing zeros, so 120.0 becomes 120 and 223.45
    // stays; a longer expected amount would be rounded.
    QString E(int nr, int account, int currency, double dc, double cc, double d, double c)
    {
        return QStringList{QString::number(nr), QString::number(account), QString::number(currency),
                           QString::number(dc), QString::number(cc),      QString::number(d),
                           QString::number(c)}
            .join(QLatin1Char('|'));
    }
};

// Each TEST_P below runs once per engine, and both engines must give the same figures.
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceGeneratorTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Contract a by hand: 120 with VAT 24, 27 with VAT 2.43, a line of 0, and 50 with a VAT of 0. Net
// 197 plus VAT 26.43 is 223.43; the step of 0.05 takes it to 223.45 and leaves 0.02 as ROUNDSUM.
TEST_P(InvoiceGeneratorTest, ADueContractBecomesAPostedInvoiceAndMovesOn)
{
    // The invoice copies these fields into ADDRESS: Address1 and Address2 share the first line,
    // ZIP, City and State the second.
    Db().Execute(
        QStringLiteral("update CONTACTS set Address1 = 'Pikk 1', Address2 = 'Apt 2', ZIP = '10111', City = "
                       "'Tallinn', State = 'Harju' where AutoInc = ?"),
        {customer});
    // The setting has a decimal comma and three decimals, while the invoice's FINE is expected as
    // 0.08, so this covers both reading the comma and rounding to two decimals.
    SetUserSetting(Db(), QStringLiteral("default-fine"), QStringLiteral("0,075"));
    // 2 × 60 at 20 %, 3 × 10 less 10 % at 9 %, a line of nothing, 50 at the special rate; to 0.05.
    TContract a = Contract(EncodeDate(2014, 3, 31),
                           {Line(2, 60, vat20), Line(3, 10, vat9, "Work"), Line(1, 0, vat20, "Free"),
                            Line(1, 50, special, "Special")},
                           3);
    a.Lines[1].DiscountRate = 10;
    a.Round = 0.05;
    Save(a);
    // Due on 15 March, before contract a, yet invoiced after it: the rows come in the order the
    // contracts were saved, not by issue date.
    TContract none = Contract(EncodeDate(2014, 3, 15), {Line(1, 10, vat20)});
    Save(none);
    TContract one = Contract(EncodeDate(2014, 3, 20), {Line(1, 10, vat20)}, 1);
    Save(one);
    // One day past the preview date, so not due. The contract after it has no issue date, and that
    // must not count as long overdue.
    TContract later = Contract(EncodeDate(2014, 4, 1), {Line(1, 10, vat20)});
    Save(later);
    TContract never = Contract(EmptyDate, {Line(1, 10, vat20)});
    Save(never);

    const std::vector<TGeneratorRow> preview = ReadGeneratorPreview(Db(), EncodeDate(2014, 3, 31));
    // Three of the five contracts are due. This is an ASSERT because the indexes below would read
    // past the end of a shorter list.
    ASSERT_EQ(preview.size(), 3u);
    EXPECT_EQ(preview[0].Customer, QStringLiteral("Mets OU"));
    EXPECT_EQ(preview[0].DivisionCode, QStringLiteral("D3"));
    EXPECT_EQ(GeneratorFooter(preview).Count, 3);
    // Each small contract is 10 plus 20 % VAT, so 12. The preview already includes the rounding of
    // contract a, so its total agrees with what is then invoiced.
    EXPECT_DOUBLE_EQ(GeneratorFooter(preview).Total, 223.45 + 12 + 12);
    const TGeneratorResult r = GenerateInvoices(Db(), preview, generator);
    ASSERT_EQ(r.Made, 3) << r.Message.toStdString();
    EXPECT_EQ(r.Message, QStringLiteral("3 invoices generated"));

    const int id = r.InvoiceIds[0];
    // The reference number 317146 is the department's digit 3, then 17 and 14 from the bill
    // number, then a check digit: with the weights 7, 3, 1 from the right, 4×7 + 1×3 + 7×1 + 1×7 +
    // 3×3 = 54, and 6 completes 60. The deadline is ten days after the document date.
    EXPECT_EQ(
        Scalar(QStringLiteral("select NR, BILLNR, REFERENCENR, DIVISIONID, DOCDATE, TRANSDATE, DEADLINE, "
                              "TOTALSUM, TAXSUM, ROUNDSUM, FINE, CONTRACTID, BATCHINFO, CASHPAYMENT, CASHID, "
                              "USERNAME from INVOICES where ID = ?"),
               {id}),
        QStringLiteral(
            "17|A-17/14|317146|3|2014-03-31|2014-03-31|2014-04-10|223.45|26.43|0.02|0.08|%1|I - 1|0|1|"
            "anna")
            .arg(a.Id));
    // The period goes in front of the contract's second comment and covers the month that ends on
    // the issue date.
    EXPECT_EQ(
        Scalar(QStringLiteral("select ADDRESS, COMMENT1MEMO, COMMENT2MEMO from INVOICES where ID = ?"), {id}),
        QStringLiteral(
            "Pikk 1 Apt 2\r\n10111 Tallinn Harju\r\n|First|Period: 2014-03-01 - 2014-03-31\r\nSecond"));
    // Department 3 numbers from its own counter, which moves from 17 to 18.
    EXPECT_EQ(Scalar(QStringLiteral("select INVOICENR from DIVISIONS where ID = 3")), QStringLiteral("18"));
    EXPECT_EQ(
        Scalar(QStringLiteral("select TOTALSUM, PAID, BILLNR, DEADLINE from PAID where INVOICEID = ?"), {id}),
        QStringLiteral("223.45|0|A-17/14|2014-04-10"));
    // Without a department the company counter and its digits; department 1 puts its digit first.
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select NR, BILLNR, REFERENCENR, DIVISIONID from INVOICES where ID in "
                                  "(?, ?) order by ID"),
                   {r.InvoiceIds[1], r.InvoiceIds[2]}),
        (QStringList{QStringLiteral("5|5|55|1"), QStringLiteral("6|6|165|1")}));
    // The two small contracts took 5 and 6. Had contract a drawn on the company counter as well,
    // this would be 8.
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("invoice-nr")), QStringLiteral("7"));

    // The lines as stored on the contract; a line of nothing has no entry.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select DESCRIPTION, LSUM, CASE WHEN FIRSTID = ID THEN 1 ELSE 0 END, "
                                        "CASE WHEN ENTRYID > 0 THEN 1 ELSE 0 END from INVOICEDETAILS where "
                                        "INVOICEID = ? order by HIDENLINENO"),
                         {id}),
              (QStringList{QStringLiteral("Rent|120|1|1"), QStringLiteral("Work|27|1|1"),
                           QStringLiteral("Free|0|1|0"), QStringLiteral("Special|50|1|1")}));
    // Lines, VAT highest rate first (the special rate's 0 too), the customer, the rounding.
    EXPECT_EQ(Entries(id), (QStringList{E(0, sales, eur, 0, 120, 0, 120), E(1, sales, eur, 0, 27, 0, 27),
                                        E(2, sales, eur, 0, 50, 0, 50), E(3, vat, eur, 0, 24, 0, 24),
                                        E(4, vat2, eur, 0, 2.43, 0, 2.43), E(5, vat, eur, 0, 0, 0, 0),
                                        E(6, receivable, eur, 223.45, 0, 223.45, 0),
                                        E(7, roundRevenue, eur, 0, 0.02, 0, 0.02)}));
    // The next invoices' entries number on.
    EXPECT_EQ(Entries(r.InvoiceIds[1]).first().section(QLatin1Char('|'), 0, 0), QStringLiteral("8"));
    // The second invoice needs three entries, for sales, VAT and the customer. They take 8 to 10,
    // so the third invoice starts at 11.
    EXPECT_EQ(Entries(r.InvoiceIds[2]).first().section(QLatin1Char('|'), 0, 0), QStringLiteral("11"));

    // One month on from 31 March is cut to 30 April, the last day there is. The payment date is
    // again ten days after the issue date.
    EXPECT_EQ(Scalar(QStringLiteral(
                         "select LastIssueDate, NextIssueDate, NextPaymentDate from CONTRACTS where ID = ?"),
                     {a.Id}),
              QStringLiteral("2014-03-31|2014-04-30|2014-05-10"));
    EXPECT_EQ(Scalar(QStringLiteral("select NextIssueDate from CONTRACTS where ID = ?"), {later.Id}),
              QStringLiteral("2014-04-01"));
}

TEST_P(InvoiceGeneratorTest, CustomerFineCountryLineProjectSharesAndUnticked)
{
    // The customer points to its country by the id of this COMBO row, and the country's name
    // becomes the last line of the address.
    const int finland =
        Insert(QStringLiteral("insert into COMBO (Type, Value1, CODE) values ('country', 'Finland', "
                              "'FI')"));
    // Custom9 is the customer's own fine and comes out as the invoice's FINE. Address2 and State
    // are not given, which leaves a space at the end of both address lines in the expected text.
    const int abroad =
        Insert(QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE, CACCOUNTID, "
                              "Country_id, Custom9, Address1, ZIP, City) values ('C2', 'Oy Ab', 0, 1, "
                              "?, 0.5, 'Katu 3', '00100', 'Helsinki')"),
               {finland});
    TContract c = Contract(EncodeDate(2014, 5, 31), {Line(1, 100, vat20), Line(2, 25, vat9, "Work")});
    c.PartnerId = abroad;
    // The project is set on the contract and not on its lines, so the shares must come from the
    // generator: 100 for the first line and 2 × 25 = 50 for the second.
    c.ProjectId = p1;
    Save(c);
    TContract skipped = Contract(EncodeDate(2014, 5, 31), {Line(1, 10, vat20)});
    Save(skipped);
    std::vector<TGeneratorRow> preview = ReadGeneratorPreview(Db(), EncodeDate(2014, 5, 31));
    ASSERT_EQ(preview.size(), 2u);
    // Clearing WillInvoice is the unticking. The row stays in the preview, but neither the footer
    // nor the generation may count it.
    preview[1].WillInvoice = false;
    EXPECT_EQ(GeneratorFooter(preview).Count, 1);
    const TGeneratorResult r = GenerateInvoices(Db(), preview, generator);
    ASSERT_EQ(r.Made, 1) << r.Message.toStdString();
    const int id = r.InvoiceIds[0];
    EXPECT_EQ(Scalar(QStringLiteral("select ADDRESS, FINE from INVOICES where ID = ?"), {id}),
              QStringLiteral("Katu 3 \r\n00100 Helsinki \r\nFinland\r\n|0.5"));
    // One share of 100 % per line, with the line's amount, linked to the line's entry.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral(
                             "select S.MODULEID, S.GROUPID, S.PERCENT, S.SUMMA, S.ACCOUNTID, S.DOCNO, "
                             "S.DOCUMENTID, CASE WHEN S.ENTRYID = D.ENTRYID and S.ENTRYID > 0 THEN 1 ELSE 0 "
                             "END from SPROJECTS S join INVOICEDETAILS D on D.FIRSTID = S.DETAILID where "
                             "D.INVOICEID = ? order by D.HIDENLINENO"),
                         {id}),
              (QStringList{QStringLiteral("0|%1|100|100|%2|5|%3|1").arg(p1).arg(sales).arg(id),
                           QStringLiteral("0|%1|100|50|%2|5|%3|1").arg(p1).arg(sales).arg(id)}));
    // The unticked contract is untouched.
    EXPECT_EQ(Scalar(QStringLiteral("select NextIssueDate, LastIssueDate from CONTRACTS where ID = ?"),
                     {skipped.Id}),
              QStringLiteral("2014-05-31|<null>"));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from INVOICES")), QStringLiteral("1"));
}

TEST_P(InvoiceGeneratorTest, ForeignCurrencyBalancesInWholeCentsAndTwoMonthsBehindGivesOnePerRun)
{
    TContract c = Contract(EncodeDate(2014, 3, 31), {Line(1, 1, 0, "One"), Line(1, 1, 0, "Two")});
    // The rate divides: 1.00 at a rate of 3 is 0.33 in the base currency, not 3.00.
    c.CurrencyId = usd;
    c.CurrencyRate = 3;
    Save(c);
    TGeneratorResult r = Run(EncodeDate(2014, 5, 31));
    // In dollars the batch already balances, 2 against 1 + 1. In the base currency 0.67 stands
    // against 0.66, so the balancing entry has 0 in both currency columns and 0.01 only as base
    // credit.
    ASSERT_EQ(r.Made, 1) << r.Message.toStdString();
    // 1.00 and 1.00 at 3 are 0.33 each; 2.00 is 0.67: 0.01 to rounding revenue, in the base currency.
    EXPECT_EQ(Entries(r.InvoiceIds[0]),
              (QStringList{E(0, sales, usd, 0, 1, 0, 0.33), E(1, sales, usd, 0, 1, 0, 0.33),
                           E(2, receivable, usd, 2, 0, 0.67, 0), E(3, roundRevenue, eur, 0, 0, 0, 0.01)}));
    EXPECT_EQ(Scalar(QStringLiteral("select NextIssueDate from CONTRACTS")), QStringLiteral("2014-04-30"));
    // Still behind: the next run makes the next month's, and only that.
    r = Run(EncodeDate(2014, 5, 31));
    EXPECT_EQ(r.Made, 1);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select DOCDATE from INVOICES order by ID")),
              (QStringList{QStringLiteral("2014-03-31"), QStringLiteral("2014-04-30")}));
    // The date was 30 April, yet the next one is the 31st again: the cut for a short month does
    // not stick.
    EXPECT_EQ(Scalar(QStringLiteral("select NextIssueDate from CONTRACTS")), QStringLiteral("2014-05-31"));
}

// 10.02 to a step of 0.05 is 10.00, so the customer owes 0.02 less than the sales entry credits,
// and a debit has to fill the gap. The VAT rate of 0 gives no VAT entry here, unlike the special
// rate in the first test, which gets an entry of 0.
TEST_P(InvoiceGeneratorTest, ARoundingBelowZeroIsADebitOnRoundingCosts)
{
    TContract c = Contract(EncodeDate(2014, 3, 31), {Line(1, 10.02, 0)});
    c.Round = 0.05;
    Save(c);
    const TGeneratorResult r = Run(EncodeDate(2014, 3, 31));
    ASSERT_EQ(r.Made, 1) << r.Message.toStdString();
    EXPECT_EQ(Entries(r.InvoiceIds[0]),
              (QStringList{E(0, sales, eur, 0, 10.02, 0, 10.02), E(1, receivable, eur, 10, 0, 10, 0),
                           E(2, roundCost, eur, 0.02, 0, 0.02, 0)}));
}

TEST_P(InvoiceGeneratorTest, ContractsThatCannotBeInvoicedAreSkippedAndNamedAndACounterOfNoNumberStops)
{
    // No accounting year covers this date, as the NoYear text in the reason shows. Its own
    // contract number lets the message be told from one about the other contract.
    TContract outside = Contract(EncodeDate(2016, 1, 10), {Line(1, 10, vat20)});
    outside.ContractNr = QStringLiteral("OUT");
    Save(outside);
    TContract fine = Contract(EncodeDate(2014, 3, 10), {Line(1, 10, vat20)});
    Save(fine);
    // Both contracts are due and the one to be skipped was saved first, so this also shows that a
    // skip does not end the run.
    TGeneratorResult r = Run(EncodeDate(2016, 1, 31));
    EXPECT_EQ(r.Made, 1);
    ASSERT_EQ(r.Skipped.size(), 1);
    EXPECT_TRUE(r.Skipped[0].startsWith(QStringLiteral("Mets OU (OUT): "))) << r.Skipped[0].toStdString();
    EXPECT_TRUE(r.Skipped[0].contains(QLatin1String(InvoicePostingText::NoYear)));
    EXPECT_TRUE(r.Message.contains(QLatin1String(InvoiceGeneratorText::Skipped)));
    // A skipped contract keeps its date, so it stays due for later runs.
    EXPECT_EQ(Scalar(QStringLiteral("select NextIssueDate from CONTRACTS where ID = ?"), {outside.Id}),
              QStringLiteral("2016-01-10"));
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("invoice-nr")), QStringLiteral("6"));

    // No receivable account: skipped, the counter not moved.
    SetUserSetting(Db(), QStringLiteral("default-accounts-5"), QString());
    // With this run date the contract of 2016 is not due. The contract that was invoiced, now at
    // 10 April, is the one tried.
    r = Run(EncodeDate(2014, 4, 30));
    EXPECT_EQ(r.Made, 0);
    ASSERT_EQ(r.Skipped.size(), 1);
    EXPECT_TRUE(r.Skipped[0].contains(QStringLiteral("has no receivables account")))
        << r.Skipped[0].toStdString();
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("invoice-nr")), QStringLiteral("6"));
    // The account is put back so that the next run gets past that check and meets the counter
    // instead.
    SetUserSetting(Db(), QStringLiteral("default-accounts-5"), QString::number(receivable));

    // A counter of no number stops the run at the contract that needs it; those before stay.
    TContract department = Contract(EncodeDate(2014, 4, 5), {Line(1, 10, vat20)}, 3);
    Save(department);
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("12a"));
    // The old date and the new one both lie after the next run's 30 April 2014, so this contract
    // takes no part in it.
    Db().Execute(QStringLiteral("update CONTRACTS set NextIssueDate = '2016-02-01' where ID = ?"),
                 {outside.Id});
    r = Run(EncodeDate(2014, 4, 30));
    EXPECT_EQ(r.Made, 0);
    EXPECT_TRUE(r.Failure.startsWith(QStringLiteral("Invoice generation stopped at Mets OU (K-1): ")))
        << r.Failure.toStdString();
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from INVOICES")), QStringLiteral("1"));
    // This is the date the first run set; neither the skip nor the stop has moved it.
    EXPECT_EQ(Scalar(QStringLiteral("select NextIssueDate from CONTRACTS where ID = ?"), {fine.Id}),
              QStringLiteral("2014-04-10"));
    // The department's contract comes after it and waits for the next run.
    EXPECT_EQ(Scalar(QStringLiteral("select NextIssueDate from CONTRACTS where ID = ?"), {department.Id}),
              QStringLiteral("2014-04-05"));
}

TEST_P(InvoiceGeneratorTest, AGenerationWhoseWriteFailsChangesNothingAndTheNextRunInvoicesOnce)
{
    // Two VAT rates and two project shares, 50 % or 60 each of the line's 120, give the generation
    // more kinds of rows to write and so more points to fail at. The saved contract is returned
    // because the callers need its Id.
    const auto contract = [this](TDateTime day) {
        TContract c = Contract(day, {Line(2, 60, vat20), Line(3, 10, vat9, "Work")});
        c.Lines[0].ProjectSum = 120;
        c.Lines[0].Shares = {{p1, 50, 1, 60, true}, {p2, 50, 1, 60, true}};
        c.Round = 0.05;
        Save(c);
        return c;
    };
    contract(EncodeDate(2014, 3, 31));
    // One preview serves each try in the loop, which works only while a failed try leaves the
    // contract's date as it was.
    const std::vector<TGeneratorRow> preview = ReadGeneratorPreview(Db(), EncodeDate(2014, 3, 31));
    const QStringList before = ContractBooks();
    int n = 1;
    // Write n is set to fail, the generation is tried, and the failure is switched off again
    // before the books are read. While n lies within the writes a generation needs, the books must
    // equal the copy taken before; the first n beyond them lets the run succeed and ends the loop.
    for (;; ++n) {
        TDatabase::FailNthWriteForTests(n);
        const TGeneratorResult r = GenerateInvoices(Db(), preview, generator);
        TDatabase::FailNthWriteForTests(0);
        if (r.Made == 1)
            break;
        EXPECT_FALSE(r.Failure.isEmpty()) << "write " << n;
        EXPECT_EQ(ContractBooks(), before) << "write " << n;
        // Ends the test if the generation never succeeds, since the loop has no other limit.
        ASSERT_LT(n, 200);
    }
    // The try with n succeeded because it never reached an nth write, so one generation takes n -
    // 1. The lower bound keeps the loop from passing with hardly a failure tried.
    const int writes = n - 1;
    EXPECT_GT(writes, 10);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from INVOICES")), QStringLiteral("1"));

    // The first contract's next month and two more alike: the second contract's first write fails.
    // The first stays complete, the run stops naming the second, and the next run invoices the second
    // and the third once each.
    const TContract p = contract(EncodeDate(2014, 4, 30));
    const TContract q = contract(EncodeDate(2014, 4, 30));
    // Like contracts need the same number of writes, so writes + 1 is the first write after the
    // first contract is complete. It is set after p and q are saved, as their own writes would be
    // counted too.
    TDatabase::FailNthWriteForTests(writes + 1);
    TGeneratorResult r = Run(EncodeDate(2014, 4, 30));
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(r.Made, 1);
    EXPECT_FALSE(r.Failure.isEmpty());
    EXPECT_EQ(Scalar(QStringLiteral("select NextIssueDate from CONTRACTS where ID = ?"), {p.Id}),
              QStringLiteral("2014-04-30"));
    r = Run(EncodeDate(2014, 4, 30));
    EXPECT_EQ(r.Made, 2) << r.Message.toStdString();
    EXPECT_EQ(r.Failure, QString());
    for (const int id : {p.Id, q.Id})
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from INVOICES where CONTRACTID = ?"), {id}),
                  QStringLiteral("1"));
    // The first contract's March and April invoices, p and q make four, and four different numbers
    // show that the failed try led to no number being used twice.
    EXPECT_EQ(Scalar(QStringLiteral("select count(distinct BILLNR) from INVOICES")), QStringLiteral("4"));
}

TEST_P(InvoiceGeneratorTest, TwoRunsOnOnePreviewMakeOneInvoicePerContractAndDate)
{
    for (int i = 0; i < 3; ++i) {
        TContract c = Contract(EncodeDate(2014, 3, 31), {Line(1, 10 + i, vat20)});
        Save(c);
    }
    const std::vector<TGeneratorRow> preview = ReadGeneratorPreview(Db(), EncodeDate(2014, 3, 31));
    // In turn.
    EXPECT_EQ(GenerateInvoices(Db(), preview, generator).Made, 3);
    // The preview rows still say 31 March while the contracts have moved on to 30 April. The
    // generator must therefore go by the contract as it now stands and not trust the row.
    const TGeneratorResult second = GenerateInvoices(Db(), preview, generator);
    EXPECT_EQ(second.Made, 0);
    EXPECT_EQ(second.Skipped.size(), 3);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select BILLNR from INVOICES order by ID")),
              (QStringList{QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")}));

    // Two workstations at once on one preview read before either ran.
    const std::vector<TGeneratorRow> next = ReadGeneratorPreview(Db(), EncodeDate(2014, 4, 30));
    ASSERT_EQ(next.size(), 3u);
    QString failures[2];
    // Each workstation gets its own connection from the first lambda, and both only read the
    // shared preview. With one call each, the two numbers returned are the counts of invoices
    // made.
    const TNumbersTaken made = TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 1,
                                                 [&](TDatabase& db, int w) -> std::optional<int> {
                                                     const TGeneratorResult r =
                                                         GenerateInvoices(db, next, generator);
                                                     // Each workstation writes to its own slot, so no
                                                     // lock is needed, and the failures are checked after
                                                     // both are done.
                                                     failures[w] = r.Failure;
                                                     return r.Made;
                                                 });
    // Finding a contract already taken by the other workstation must not count as a failure.
    EXPECT_EQ(failures[0] + failures[1], QString());
    ASSERT_EQ(made.Numbers.size(), 2u);
    // The split depends on timing, 3 and 0 or 2 and 1 for example; the sum is what must hold.
    EXPECT_EQ(made.Numbers[0] + made.Numbers[1], 3);
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral(
                                   "select CONTRACTID, count(*) from INVOICES where DOCDATE = '2014-04-30' "
                                   "group by CONTRACTID having count(*) > 1")),
              QStringList());
    // BILLNR sorts as text, so 10 comes before 8. The numbers run on from the first run's 5 to 7
    // without a gap or a repeat.
    EXPECT_EQ(
        RowsAsText(Db(), QStringLiteral("select BILLNR from INVOICES where DOCDATE = '2014-04-30' order by "
                                        "BILLNR")),
        (QStringList{QStringLiteral("10"), QStringLiteral("8"), QStringLiteral("9")}));
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("invoice-nr")), QStringLiteral("11"));
}

} // namespace
