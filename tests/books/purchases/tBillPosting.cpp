#include "documents/purchases/uBillPosting.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "tests/books/purchases/tBillPostingFixture.h"
#include "tests/support/tRace.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

class BillPostingTest : public BillBooksTest {
public:
    int BillBatchNr(int bill)
    {
        return Db()
            .ExecuteScalar(
                QStringLiteral(
                    "select B.NR from BATCHES B join BILLS I on (I.BATCHID = B.ID) where I.ID = ?"),
                {bill})
            .toInt();
    }
    // The bill of 100.00 + 20 % on one service line.
    int HundredBill(const QString& billNr = QStringLiteral("V-1"), TDateTime date = InvoiceBooksDay)
    {
        const int bill = StoredBill(billNr, date);
        SetBill(bill, QStringLiteral("TAXSUM = 20, TOTALSUM = 120"));
        TBillBooksLine l;
        l.ArticleId = service;
        l.Quantity = 4;
        l.Price = 25;
        l.LSum = 100;
        l.TaxId = input20;
        l.Description = QStringLiteral("Repairs");
        l.DeclarationDate = QStringLiteral("2014-05-31");
        line = AddBillLine(bill, l);
        return bill;
    }
    int line = 0;
};

TEST_P(BillPostingTest, TheHundredPlusTwentyBillIsPostedFromEntryZero)
{
    const int bill = HundredBill();
    TBillPosting posting;
    InBillUnit([&] { posting = PostBill(Db(), bill, Context()); });
    EXPECT_EQ(posting.Nr, 1);
    EXPECT_EQ(posting.BatchCode, QStringLiteral(" B"));
    EXPECT_EQ(posting.BatchInfo, QStringLiteral("B - 1"));
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("purchases-batchcodeid")),
              QString::number(posting.BatchCodeId));
    BILL_EXPECT_ROWS(
        RowsAsText(Db(),
                   QStringLiteral("select MODULEID, NR, DOCUMENT, CURRENCYON, ISDELETED from BATCHES where "
                                  "ID = ?"),
                   {posting.BatchId}),
        QStringList{QStringLiteral("O|1|V-1|0|0")});
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "100", "0", "100", "0"),
                                                     EntryRow(1, inputVat, "20", "0", "20", "0"),
                                                     EntryRow(2, payable, "0", "120", "0", "120")}));
    // The line entry: the line's VAT code and declaring date, the article's type, the vendor's country;
    // the VAT entry: its code as VATID, declared; the payable: a debt.
    BILL_EXPECT_ROWS(
        RowsAsText(Db(),
                   QStringLiteral("select TAXID, VATID, DeclarationDate, ShouldDeclared, ARTICLETYPEID, "
                                  "COUNTRY_ID, MODULEID, COMPANYNAME, MEMO from ENTRIES where "
                                  "BATCHID = ? order by NR"),
                   {posting.BatchId}),
        (QStringList{
            QStringLiteral("%1|<null>|2014-05-31|<null>|2|7|O|Puit AS|Repairs   4 h * 25").arg(input20) +
                FormatSettings().DecimalSeparator + QStringLiteral("00"),
            QStringLiteral("<null>|%1|2014-05-31|1|<null>|7|O|Puit AS|Puit AS - Input 20%").arg(input20),
            QStringLiteral("<null>|<null>|<null>|<null>|<null>|<null>|<null>|Puit AS|Puit AS - "
                           "V-1")}));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select NR from ENTRIES where BATCHID = ? and ISDEBT = ?"),
                                 {posting.BatchId, true})
                  .toInt(),
              2);
    // The line keeps its entry: FIRSTID and DETAILID of the line entry are its ENTRYID.
    const int entry =
        Db().ExecuteScalar(QStringLiteral("select ENTRYID from BILLDETAILS where FIRSTID = ?"), {line})
            .toInt();
    BILL_EXPECT_ROWS(
        RowsAsText(
            Db(),
            QStringLiteral("select NR from ENTRIES where BATCHID = ? and ((NR = 0 and ID = ? and "
                           "FIRSTID = ID and DETAILID = ID) or (NR > 0 and FIRSTID = ID and DETAILID = "
                           "0)) order by NR"),
            {posting.BatchId, entry}),
        (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select BATCHID from BILLS where ID = ?"), {bill}).toInt(),
              posting.BatchId);

    // A re-save: the old transaction goes, the number and the line's entry identity stay.
    TBillPosting again;
    InBillUnit([&] { again = PostBill(Db(), bill, Context(false, InvoiceBooksDay)); });
    EXPECT_EQ(again.Nr, 1);
    EXPECT_NE(again.BatchId, posting.BatchId);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'O'")).toInt(),
              1);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from ENTRIES where BATCHID = ?"),
                                 {posting.BatchId})
                  .toInt(),
              0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select FIRSTID from ENTRIES where BATCHID = ? and NR = 0"),
                                 {again.BatchId})
                  .toInt(),
              entry);
}

TEST_P(BillPostingTest, TheNumberIsKeptWithinTheYearAndTakenAnewInAnotherOne)
{
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE, CLOSED, ISDELETED) values "
                                "('2015', '2015-01-01', '2015-12-31', 1, 0, 0)"));
    const int a = HundredBill(QStringLiteral("V-1"));
    const int b = HundredBill(QStringLiteral("V-2"));
    InBillUnit([&] { PostBill(Db(), a, Context()); });
    InBillUnit([&] { PostBill(Db(), b, Context()); });
    EXPECT_EQ(BillBatchNr(a), 1);
    EXPECT_EQ(BillBatchNr(b), 2);
    SetBill(a, QStringLiteral("TRANSDATE = '2014-11-30'"));
    InBillUnit([&] { PostBill(Db(), a, Context(false, InvoiceBooksDay)); });
    EXPECT_EQ(BillBatchNr(a), 1);
    SetBill(a, QStringLiteral("TRANSDATE = '2015-01-01'"));
    InBillUnit([&] { PostBill(Db(), a, Context(false, EncodeDate(2014, 11, 30))); });
    EXPECT_EQ(BillBatchNr(a), 1); // the first of 2015
    SetBill(b, QStringLiteral("TRANSDATE = '2015-02-01'"));
    InBillUnit([&] { PostBill(Db(), b, Context(false, InvoiceBooksDay)); });
    EXPECT_EQ(BillBatchNr(b), 2);
    // A new bill always takes a new number.
    const int c = HundredBill(QStringLiteral("V-3"));
    InBillUnit([&] { PostBill(Db(), c, Context()); });
    EXPECT_EQ(BillBatchNr(c), 1); // 2014's transactions of a and b moved away with them
}

// Rate 3 (EE after the euro: divided): each line of 10 is 3.33, the total of 19.98 is 6.66 and the
// rounding of -0.02 a credit of 0.01, so the conversion leaves the credits a cent above the debits.
TEST_P(BillPostingTest, AForeignBillGetsItsRoundingAndTheCentTheConversionLeft)
{
    const int bill = StoredBill(QStringLiteral("F-1"), InvoiceBooksDay, usd, 3);
    SetBill(bill, QStringLiteral("ROUNDSUM = -0.02, TOTALSUM = 19.98"));
    TBillBooksLine l;
    l.ArticleId = service;
    l.Price = 10;
    l.LSum = 10;
    AddBillLine(bill, l);
    AddBillLine(bill, l);
    TBillPosting posting;
    InBillUnit([&] { posting = PostBill(Db(), bill, Context()); });
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "3.33", "0", "10", "0"),
                                                     EntryRow(1, purchases, "3.33", "0", "10", "0"),
                                                     EntryRow(2, payable, "0", "6.66", "0", "19.98"),
                                                     EntryRow(3, roundRevenue, "0", "0.01", "0", "0.02"),
                                                     EntryRow(4, roundCost, "0.01", "0", "0", "0")}));
    BILL_EXPECT_ROWS(
        RowsAsText(Db(),
                   QStringLiteral("select CURRENCYID, CURRENCYRATE, MEMO from ENTRIES where BATCHID = ? and "
                                  "NR >= 3 order by NR"),
                   {posting.BatchId}),
        (QStringList{QStringLiteral("%1|3|Bill Rounding").arg(usd),
                     QStringLiteral("%1|1|Bill Rounding").arg(eur)}));
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select CURRENCYON from BATCHES where ID = ?"), {posting.BatchId})
            .toInt(),
        1);

    // Where the conversion balances there is no correction entry of 0.00.
    SetBill(bill, QStringLiteral("ROUNDSUM = 0, TOTALSUM = 20, CURRENCYRATE = 2"));
    InBillUnit([&] { PostBill(Db(), bill, Context(false)); });
    BILL_EXPECT_ROWS(BillEntries(bill).size(), 3);
}

// A VAT total typed by hand: a domestic vendor's first VAT entry carries it; a foreign vendor's VAT
// entries keep the computed VAT and the balance correction takes the difference.
TEST_P(BillPostingTest, ATypedVatTotalGoesToTheFirstVatEntryOfADomesticVendorOnly)
{
    const int bill = HundredBill();
    SetBill(bill, QStringLiteral("TAXSUM = 20.01, TOTALSUM = 120.01"));
    InBillUnit([&] { PostBill(Db(), bill, Context()); });
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "100", "0", "100", "0"),
                                                     EntryRow(1, inputVat, "20.01", "0", "20.01", "0"),
                                                     EntryRow(2, payable, "0", "120.01", "0", "120.01")}));
    TBillPostingContext foreign = Context(false);
    foreign.Domestic = false;
    InBillUnit([&] { PostBill(Db(), bill, foreign); });
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "100", "0", "100", "0"),
                                                     EntryRow(1, inputVat, "20", "0", "20", "0"),
                                                     EntryRow(2, payable, "0", "120.01", "0", "120.01"),
                                                     EntryRow(3, roundCost, "0.01", "0", "0", "0")}));
}

// VAT groups by code and declaring date, the highest rate first, lines without a code last; a bill
// without a VAT total gets no VAT entries.
TEST_P(BillPostingTest, VatGroupsByCodeAndDeclaringDate)
{
    const int input9 =
        Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, PURCHASEACCOUNTID, TAXTYPEID) "
                              "values ('I9', 'Input 9%', 9, ?, 1)"),
               {inputVat});
    const int bill = StoredBill();
    SetBill(bill, QStringLiteral("TAXSUM = 24.5, TOTALSUM = 154.5"));
    TBillBooksLine l;
    l.ArticleId = service;
    l.LSum = 50;
    l.TaxId = input9;
    AddBillLine(bill, l);
    l.TaxId = input20;
    l.DeclarationDate = QStringLiteral("2014-05-31");
    AddBillLine(bill, l);
    l.DeclarationDate = QStringLiteral("2014-06-30");
    l.LSum = 20;
    AddBillLine(bill, l);
    l.TaxId = 0;
    l.DeclarationDate = QVariant();
    l.LSum = 10;
    AddBillLine(bill, l);

    const TBillTaxGroups groups = CalcBillTaxGroups(Db(), bill);
    QStringList seen;
    for (const TBillTaxGroup& g : groups.Groups)
        seen << QStringLiteral("%1|%2|%3|%4")
                    .arg(g.TaxId.isNull() ? QStringLiteral("-") : g.Code, g.DeclarationDate.toString())
                    .arg(g.GroupSum)
                    .arg(g.Vat);
    BILL_EXPECT_ROWS(
        seen, (QStringList{QStringLiteral("I20|2014-05-31|50|10"), QStringLiteral("I20|2014-06-30|20|4"),
                           QStringLiteral("I9||50|4.5"), QStringLiteral("-||10|0")}));
    EXPECT_DOUBLE_EQ(groups.VatTotal, 18.5);

    InBillUnit([&] { PostBill(Db(), bill, Context()); });
    // The lines without a code have no VAT account: their 0.00 makes no entry. The domestic typed
    // difference of 6.00 goes to the first group.
    BILL_EXPECT_ROWS(
        RowsAsText(
            Db(),
            QStringLiteral("select E.NR, E.VATID, E.DeclarationDate, E.DEBIT from ENTRIES E join BILLS "
                           "B on (B.BATCHID = E.BATCHID) where B.ID = ? and E.VATID IS NOT NULL order "
                           "by E.NR"),
            {bill}),
        (QStringList{QStringLiteral("4|%1|2014-05-31|16").arg(input20),
                     QStringLiteral("5|%1|2014-06-30|4").arg(input20),
                     QStringLiteral("6|%1|<null>|4.5").arg(input9)}));

    SetBill(bill, QStringLiteral("TAXSUM = 0, TOTALSUM = 130"));
    InBillUnit([&] { PostBill(Db(), bill, Context(false)); });
    BILL_EXPECT_ROWS(BillEntries(bill).size(), 5);
}

// The cash paid at once, a vendor without payable account (the default one), a stock line on
// department 1, a zero line without an entry.
TEST_P(BillPostingTest, CashPaymentDefaultPayableAndLineDepartments)
{
    const int defaultPayable = Account("B2111");
    SetUserSetting(Db(), QStringLiteral("default-accounts-6"), QString::number(defaultPayable));
    Db().Execute(QStringLiteral("update CONTACTS set VACCOUNTID = 1 where AutoInc = ?"), {vendor});
    const int division = Insert(QStringLiteral("insert into DIVISIONS (CODE, NAME) values ('D2', 'North')"));
    const int article = StockArticle(0, 0, 5);
    const int bill = StoredBill();
    SetBill(bill, QStringLiteral("TOTALSUM = 70, CASHPAYMENT = 50"));
    TBillBooksLine l;
    l.ArticleId = service;
    l.LSum = 40;
    l.DivisionId = division;
    AddBillLine(bill, l);
    l.LSum = 0;
    AddBillLine(bill, l);
    l.ArticleId = article;
    l.TypeId = 1;
    l.LSum = 30;
    AddBillLine(bill, l);
    TBillPosting posting;
    InBillUnit([&] { posting = PostBill(Db(), bill, Context()); });
    BILL_EXPECT_ROWS(BillEntries(bill), (QStringList{EntryRow(0, purchases, "40", "0", "40", "0"),
                                                     EntryRow(1, purchases, "30", "0", "30", "0"),
                                                     EntryRow(2, defaultPayable, "0", "70", "0", "70"),
                                                     EntryRow(3, cashAccount, "0", "50", "0", "50"),
                                                     EntryRow(4, defaultPayable, "50", "0", "50", "0")}));
    BILL_EXPECT_ROWS(
        RowsAsText(Db(),
                   QStringLiteral("select DIVISIONID from ENTRIES where BATCHID = ? and NR < 2 order by NR"),
                   {posting.BatchId}),
        (QStringList{QString::number(division), QStringLiteral("1")}));
    BILL_EXPECT_ROWS(RowsAsText(Db(), QStringLiteral("select MEMO from ENTRIES where BATCHID = ? and NR = 3"),
                                {posting.BatchId}),
                     QStringList{QStringLiteral("Puit AS (Doc. No. V-1 ) Main desk")});
}

// A non-zero amount that would go to no account refuses the posting by name; the unit rolls back.
TEST_P(BillPostingTest, AnAmountToNoAccountRefusesNamingWhatIsMissing)
{
    struct TCase {
        const char* Name;
        std::function<void(int bill)> Break;
        QString Message;
    };
    const int bareVat =
        Insert(QStringLiteral("insert into TAXES (CODE, NAME, TAX, TAXTYPEID) values ('I5', 'Input "
                              "5%', 5, 1)"));
    const std::vector<TCase> cases = {
        {"no payable account",
         [&](int) {
             Db().Execute(QStringLiteral("update CONTACTS set VACCOUNTID = 1 where AutoInc = ?"), {vendor});
             SetUserSetting(Db(), QStringLiteral("default-accounts-6"), QString());
         },
         QStringLiteral(
             "Vendor Puit AS has no payables account and the default payables account is not set. Can "
             "not save")},
        {"no input VAT account",
         [&](int bill) {
             Db().Execute(QStringLiteral("update BILLDETAILS set TAXID = ? where BILLID = ?"),
                          {bareVat, bill});
         },
         QStringLiteral("VAT Input 5% has no purchase VAT account. Can not save")},
        {"no cash account",
         [&](int bill) {
             Db().Execute(QStringLiteral("update CASH set ACCOUNTID = 0"));
             SetBill(bill, QStringLiteral("CASHPAYMENT = 10"));
         },
         QStringLiteral("Cash desk Main desk has no account. Can not save")},
        {"no rounding cost account",
         [&](int bill) {
             SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString());
             SetBill(bill, QStringLiteral("ROUNDSUM = 0.03, TOTALSUM = 120.03"));
         },
         QStringLiteral("The default account for rounding costs is not set. Can not save")},
        {"no line account",
         [&](int bill) {
             Db().Execute(QStringLiteral("update BILLDETAILS set ACCOUNTID = 0 where BILLID = ?"), {bill});
         },
         QStringLiteral("Line %1 (Repairs) has no account. Can not save")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int bill = HundredBill();
        c.Break(bill);
        const QString position =
            Db().ExecuteScalar(QStringLiteral("select HIDENLINENO from BILLDETAILS where BILLID = ?"), {bill})
                .toString();
        const QStringList before = BillSnapshot();
        try {
            InBillUnit([&] { PostBill(Db(), bill, Context()); });
            ADD_FAILURE() << "posted";
        } catch (const EBillRefused& e) {
            EXPECT_EQ(e.Message(),
                      c.Message.contains(QStringLiteral("%1")) ? c.Message.arg(position) : c.Message);
        }
        BILL_EXPECT_ROWS(BillSnapshot(), before);
        // Mend what was broken for the next case.
        Db().Execute(QStringLiteral("update CONTACTS set VACCOUNTID = ? where AutoInc = ?"),
                     {payable, vendor});
        Db().Execute(QStringLiteral("update CASH set ACCOUNTID = ?"), {cashAccount});
        SetUserSetting(Db(), QStringLiteral("default-accounts-10"), QString::number(roundCost));
    }
}

TEST_P(BillPostingTest, EachWriteFailingLeavesTheBooksAsTheyWere)
{
    const int bill = HundredBill();
    InBillUnit([&] { PostBill(Db(), bill, Context()); });
    // A re-save: the old transaction is removed and the new one written, or nothing.
    EXPECT_GT(EachBillWriteFailing([&] { PostBill(Db(), bill, Context(false, InvoiceBooksDay)); }), 5);
    BILL_EXPECT_ROWS(BillEntries(bill).size(), 3);
    EXPECT_EQ(BillBatchNr(bill), 1);
}

TEST_P(BillPostingTest, OnlyTheBillsOwnBatchIsRemoved)
{
    const int a = HundredBill(QStringLiteral("V-1"));
    InBillUnit([&] { PostBill(Db(), a, Context()); });
    // A bill naming another bill's batch, or none, removes nothing.
    const int b = HundredBill(QStringLiteral("V-2"));
    SetBill(b, QStringLiteral("BATCHID = (select BATCHID from BILLS where ID = ?)"), {a});
    InBillUnit([&] { RemoveBillTransaction(Db(), b); });
    BILL_EXPECT_ROWS(BillEntries(a).size(), 3);
    SetBill(b, QStringLiteral("BATCHID = 0"));
    InBillUnit([&] { RemoveBillTransaction(Db(), b); });
    InBillUnit([&] { RemoveBillTransaction(Db(), a); });
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from BATCHES where MODULEID = 'O'")).toInt(),
              0);
}

// Two workstations posting bills at once: every bill its own number.
TEST_P(BillPostingTest, BillsPostedAtOnceAllGetTheirOwnNumber)
{
    std::vector<int> bills[2];
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 5; ++i)
            bills[w].push_back(HundredBill(QStringLiteral("W%1-%2").arg(w).arg(i)));
    SetUserSetting(
        Db(), QStringLiteral("purchases-batchcodeid"),
        QString::number(Insert(QStringLiteral("insert into BATCHCODES (CODE, NAME, ISDELETED) values "
                                              "(' B', 'Bill Transaction', 0)"))));
    int next[2] = {0, 0};
    const TNumbersTaken taken =
        TakeNumbersAtOnce([this](TDatabase& db) { company->Connect(db); }, 5,
                          [&](TDatabase& db, int w) -> std::optional<int> {
                              TTransaction unit(db);
                              db.ClaimWrites(QStringLiteral("BILLS"));
                              db.ClaimWrites(QStringLiteral("BATCHES"));
                              const TBillPosting p = PostBill(db, bills[w][size_t(next[w]++)], Context());
                              unit.Commit();
                              return p.Nr;
                          });
    EXPECT_EQ(taken.Errors, 0);
    EXPECT_EQ(taken.Numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// The PDF's name: what a file name cannot hold becomes "_", the umlauts plain letters, dots and commas
// go; nothing is left that names another folder.
TEST(BillPdfFileName, CleansTheVendorAndTheNumber)
{
    struct TCase {
        const char* Vendor;
        const char* Number;
        const char* Expected;
    };
    for (const TCase& c : {TCase{"Acme Ltd.", "12/3", "Acme_Ltd_Bill_No_12_3.pdf"},
                           TCase{"M\u00e4e \u00d6\u00dc", "A:1", "Mae_OU_Bill_No_A_1.pdf"},
                           TCase{"..", "..\\..", "_Bill_No__.pdf"},
                           TCase{"a*b?c\"d<e>f|g", "1,5", "a_b_c_d_e_f_g_Bill_No_15.pdf"}}) {
        SCOPED_TRACE(c.Vendor);
        EXPECT_EQ(
            BillPdfFileName(QString::fromUtf8(c.Vendor), QLatin1String(c.Number), QStringLiteral("Bill No."))
                .toStdString(),
            std::string(c.Expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, BillPostingTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
