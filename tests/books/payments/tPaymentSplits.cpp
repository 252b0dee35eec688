/*
 * Checks how a payment's project and cost splits are stored, linked and removed, by comparing rows
 * of SPROJECTS and SEXPENSES as text on both company engines. A case adds payment lines, may put
 * split rows in the working tables under the line's working number, and then runs the write, the
 * posting and the link in one unit. The write turns the working number into the line's FIRSTID,
 * the posting gives the line its entry, and the link copies that entry to the split rows, so the
 * three must keep this order. A line with nothing in the working tables takes its shares from the
 * rows stored before.
 */
#include "ledger/uProjectSplits.h"
#include "payments/uPaymentPosting.h"
#include "payments/uPaymentSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/books/payments/tPaymentPostingFixture.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

class PaymentSplitsTest : public PaymentBooksTest {
public:
    void SetUp() override
    {
        // A skip in the base SetUp only ends that function, so the check after it is needed:
        // without it the inserts below would run with no company open.
        PaymentBooksTest::SetUp();
        if (IsSkipped())
            return;
        p1 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P1', 'Bridge')"));
        p2 = Insert(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P2', 'Tunnel')"));
        c1 = Insert(QStringLiteral("insert into EXPENSES (CODE, NAME) values ('C1', 'Office')"));
        fees = Account("P6100");
        payment = StoredPayment(buyer, 100, 0, 1, InvoiceBooksDay);
        // The same number as in Document(), so the split rows are expected to show K-7 whichever
        // of the two it is read from.
        Db().Execute(QStringLiteral("update PAYMENTS set DOCNO = 'K-7' where ID = ?"), {payment});
    }
    TPaymentSplitDocument Document(double summa = 100, int kind = 0)
    {
        // The defaults describe a customer's receipt of 100 euros. A vendor's payment is asked for
        // as Document(-100, 1), since the sign of the amount and the partner kind together choose
        // the signs of the splits. The currency is also the base currency, so no rate enters the
        // expected amounts. Localization is held by pointer and must outlive the document.
        TPaymentSplitDocument d;
        d.PaymentId = payment;
        d.Module = SplitModule::BankPayment;
        d.Date = InvoiceBooksDay;
        d.DocNo = QStringLiteral("K-7");
        d.PartnerName = QStringLiteral("Mets OU");
        d.PartnerKind = kind;
        d.Summa = summa;
        d.CurrencyId = eur;
        d.BaseCurrencyId = eur;
        d.Localization = &localization;
        return d;
    }
    // An account line of the amount, saved from working line memoryId; answers its FIRSTID.
    int FeeLine(int memoryId, double amount, double projectSum = 0, double expenseSum = 0)
    {
        // memoryId is what ties the line to rows added by Buffer(); the answered id is what the
        // stored split rows carry in DETAILID. Amount and currency amount are equal because the
        // payment is in the base currency.
        return AddPaymentLine(payment, {.AccountId = fees,
                                        .Description = QStringLiteral("Fee"),
                                        .Summa = amount,
                                        .SummaCurrency = amount,
                                        .ProjectSum = projectSum,
                                        .ExpenseSum = expenseSum,
                                        .MemoryId = memoryId});
    }
    // A split as the dialog's confirm keeps it for the working line.
    void Buffer(bool projectMode, int memoryId, int group, double percent, double quantity, double summa)
    {
        // DETAILID holds the working line number here, not the FIRSTID, and ACCOUNTID is left 0.
        // Both must come out replaced in the stored rows, which the tests expect to carry the
        // line's id and the fee account.
        Db().Execute(
            QStringLiteral("insert into %1 (PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, DETAILID, MODULEID, "
                           "ACCOUNTID) values (?, ?, ?, 1, ?, ?, 2, 0)")
                .arg(SavedSplitTable(projectMode)),
            {percent, quantity, summa, group, memoryId});
    }
    // DETAILID|GROUPID|ACCOUNTID|PERCENT|QUANTITY|SUMMA of the payment rows.
    QStringList Rows(const char* table)
    {
        // Ordering by ID makes the comparison depend on the order in which the rows were written.
        // ENTRYID is not among the columns, so these texts are the same before and after the
        // posting.
        return RowsAsText(Db(),
                          QStringLiteral("select DETAILID, GROUPID, ACCOUNTID, PERCENT, QUANTITY, SUMMA from "
                                         "%1 where MODULEID = 2 order by ID")
                              .arg(QLatin1String(table)));
    }
    QString R(int detail, int group, int account, const char* rest)
    {
        // Builds an expected line in the column order of Rows(): rest is the percent, quantity and
        // amount, for example "60|0.6|60" for 60 % of 100.
        return QStringLiteral("%1|%2|%3|%4").arg(detail).arg(group).arg(account).arg(QLatin1String(rest));
    }
    void Save(const std::vector<int>& deleted = {})
    {
        // The link reads the entry that the posting has just made, so it cannot come earlier. The
        // deleted list names lines by working number, as in Save({11}), not by the id FeeLine
        // answers.
        InPaymentUnit([&] {
            WritePaymentSplits(Db(), Document(), deleted);
            PostPayment(Db(), payment, BankPaymentPostingPlace(), PostingContext(0));
            LinkPaymentSplits(Db(), payment, SplitModule::BankPayment);
        });
    }
    int p1 = 0, p2 = 0, c1 = 0, fees = 0, payment = 0;
};

// A line split over two projects: rows keyed by its FIRSTID, a row all 0 left out, linked to the line's
// entry after the posting; a re-save without opening the split rebuilds the same rows; removed from the
// payment, its rows go with the save.
TEST_P(PaymentSplitsTest, ALineSplitOverTwoProjectsIsWrittenKeptAndRemovedWithItsLine)
{
    // Only the first line has a split: 60 % and 40 % of 100 give 60 and 40. The line of 50 has no
    // working rows and no project sum, and must add nothing to SPROJECTS.
    const int fee = FeeLine(11, 100, 100);
    const int other = FeeLine(12, 50);
    Buffer(true, 11, p1, 60, 0.6, 60);
    Buffer(true, 11, p2, 40, 0.4, 40);
    Buffer(true, 11, c1, 0, 0, 0);
    Save();
    const QStringList written{R(fee, p1, fees, "60|0.6|60"), R(fee, p2, fees, "40|0.4|40")};
    EXPECT_EQ(Rows("SPROJECTS"), written);
    const int entry =
        Db().ExecuteScalar(QStringLiteral("select ENTRYID from PAYMENTDETAILS where ID = ?"), {fee}).toInt();
    EXPECT_NE(entry, 0);
    // With distinct, the two split rows fold into one text only if they agree on entry, document
    // and description, so one expected line covers both. The empty place between the bars is UNIT.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("select distinct ENTRYID, UNIT, DOCUMENTID, DOCDATE, DOCNO, "
                                              "CUSTOMERVENDOR, DESCRIPTION from SPROJECTS")),
              QStringList{QStringLiteral("%1||%2|2014-05-06|K-7|Mets OU|Fee").arg(entry).arg(payment)});
    // The save must use up the working rows. This also matters for the next step: with the table
    // empty, the second save can only take the shares from SPROJECTS.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select COUNT(*) from memory.SAVEPROJECTS where MODULEID = 2"))
            .toInt(),
        0);

    // A re-save: the split, not opened, is rebuilt from its stored shares.
    Save();
    EXPECT_EQ(Rows("SPROJECTS"), written);

    // The next edit removes the line: its rows go with the save, the other line's stay.
    Db().Execute(QStringLiteral("update PAYMENTDETAILS set PROJECTSUM = 50 where ID = ?"), {other});
    // The remaining line gets its first split here, all of its 50 on the second project, so the
    // same save has to remove one line's rows and add another's.
    Buffer(true, 12, p2, 100, 1, 50);
    Db().Execute(QStringLiteral("delete from PAYMENTDETAILS where ID = ?"), {fee});
    Db().Execute(QStringLiteral("update PAYMENTS set SUMMA = 50 where ID = ?"), {payment});
    Save({11});
    EXPECT_EQ(Rows("SPROJECTS"), QStringList{R(other, p2, fees, "100|1|50")});
}

// The amount split: a customer's receipt hands +a to projects and -a to cost objects, a vendor's
// payment the reverse, and a changed amount recomputes the stored shares.
TEST_P(PaymentSplitsTest, TheSplitAmountFollowsTheSignTableAndTheLinesAmount)
{
    // The line is 80 while the stored rows still say 100 and -100, and the working tables are
    // empty. The amounts must therefore be worked out again from the stored percent: 100 % of 80
    // gives 80 for the project and -80 for the cost object.
    const int fee = FeeLine(11, 80, 80, -80);
    Db().Execute(
        QStringLiteral("insert into SPROJECTS (MODULEID, DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, INUSE, "
                       "DOCUMENTID) values (2, ?, ?, 100, 1, 100, 1, ?)"),
        {fee, p1, payment});
    Db().Execute(
        QStringLiteral("insert into SEXPENSES (MODULEID, DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, INUSE, "
                       "DOCUMENTID) values (2, ?, ?, 100, 1, -100, 1, ?)"),
        {fee, c1, payment});
    InPaymentUnit([&] { WritePaymentSplits(Db(), Document(100, 0), {}); });
    EXPECT_EQ(Rows("SPROJECTS"), QStringList{R(fee, p1, fees, "100|1|80")});
    EXPECT_EQ(Rows("SEXPENSES"), QStringList{R(fee, c1, fees, "100|1|-80")});
    // Starts from the rows the first call wrote. The line is still 80 with project sum 80, and
    // only the document differs, so the change to -80 and 80 comes from its amount and partner
    // kind.
    InPaymentUnit([&] { WritePaymentSplits(Db(), Document(-100, 1), {}); });
    EXPECT_EQ(Rows("SPROJECTS"), QStringList{R(fee, p1, fees, "100|1|-80")});
    EXPECT_EQ(Rows("SEXPENSES"), QStringList{R(fee, c1, fees, "100|1|80")});
}

TEST_P(PaymentSplitsTest, DeleteRemovesThePaymentsRowsOnly)
{
    const int fee = FeeLine(11, 100, 100);
    Buffer(true, 11, p1, 100, 1, 100);
    Save();
    // This row has no DOCUMENTID, yet it must go too, so the removal cannot rest on DOCUMENTID
    // alone.
    Db().Execute(
        QStringLiteral("insert into SEXPENSES (MODULEID, DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, INUSE) "
                       "values (2, ?, ?, 100, 1, -100, 1)"),
        {fee, c1});
    // Same line id and same document id but module 1: only MODULEID tells this row from the
    // payment's own, and it must survive.
    Db().Execute(
        QStringLiteral("insert into SPROJECTS (MODULEID, DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, INUSE, "
                       "DOCUMENTID) values (1, ?, ?, 100, 1, 5, 1, ?)"),
        {fee, p1, payment});
    InPaymentUnit([&] { RemovePaymentSplits(Db(), payment, SplitModule::BankPayment); });
    EXPECT_TRUE(Rows("SPROJECTS").isEmpty());
    EXPECT_TRUE(Rows("SEXPENSES").isEmpty());
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select COUNT(*) from SPROJECTS where MODULEID = 1")).toInt(),
              1);
}

TEST_P(PaymentSplitsTest, EachWriteFailingLeavesTheSplitsAsTheyWere)
{
    const int fee = FeeLine(11, 100, 100, -100);
    // A stored split wholly on the second project, which the working rows below replace by two
    // halves. The save thus has old rows to replace as well as new ones to add, and a failure
    // between the two would show.
    Db().Execute(
        QStringLiteral("insert into SPROJECTS (MODULEID, DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, INUSE, "
                       "DOCUMENTID) values (2, ?, ?, 100, 1, 100, 1, ?)"),
        {fee, p2, payment});
    Buffer(true, 11, p1, 50, 0.5, 50);
    Buffer(true, 11, p2, 50, 0.5, 50);
    Buffer(false, 11, c1, 100, 1, -100);
    // The answered number must be above 6, so the case cannot pass on a run that tried only a few
    // writes. The rows compared afterwards are those of the run that went through.
    EXPECT_GT(EachPaymentWriteFailing([&] {
                  WritePaymentSplits(Db(), Document(), {});
                  PostPayment(Db(), payment, BankPaymentPostingPlace(), PostingContext(0));
                  LinkPaymentSplits(Db(), payment, SplitModule::BankPayment);
              }),
              6);
    EXPECT_EQ(Rows("SPROJECTS"), (QStringList{R(fee, p1, fees, "50|0.5|50"), R(fee, p2, fees, "50|0.5|50")}));
    EXPECT_EQ(Rows("SEXPENSES"), QStringList{R(fee, c1, fees, "100|1|-100")});
}

// Each TEST_P above runs once on the file engine and once on the server engine, and must give the
// same rows on both.
INSTANTIATE_TEST_SUITE_P(Engines, PaymentSplitsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
