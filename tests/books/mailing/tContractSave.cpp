// The contract card's save and the list's delete on both engines: the refusals in their order with
// nothing written, the rows written, split rows kept to their own contract, a write failing at any
// point, and an edit begun before an invoice run.

#include "mailing/uContractAmounts.h"
#include "tests/books/mailing/tContractFixture.h"

#include <gtest/gtest.h>

namespace {

// Runs saving, loading and deleting of contracts, and the invoice run that follows them, against a
// company database on each engine, and judges them by the rows left behind. A test builds a
// contract in memory with Contract and Line, hands it to SaveContract and compares stored columns
// or the whole snapshot of ContractBooks. The save writes ids and line keys back into the contract
// it is given, so later steps go on with that same object, while edits start from LoadContract. A
// refusal comes back as a result with a message, whereas a failing write may throw.
class ContractSaveTest : public ContractBooksTest {};

INSTANTIATE_TEST_SUITE_P(Engines, ContractSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Each case spoils one thing in an otherwise valid contract, and the message must name that fault.
// The last three cases give only the name of the field, which is why the message is searched and
// not compared whole.
TEST_P(ContractSaveTest, RefusalsInTheirOrderWriteNothing)
{
    const TDateTime day = EncodeDate(2014, 3, 5);
    // Has text and an account but no item. A text line without an account is accepted, as the next
    // test shows, so the account is what gets this one refused.
    TContractLine textLine;
    textLine.ArticleId = 0;
    textLine.Description = QStringLiteral("Note");
    textLine.AccountId = sales;
    struct Case {
        const char* Name;
        std::function<void(TContract&)> Change;
        const char* Message;
        QString Reference;
    } cases[] = {
        {"no customer", [](TContract& c) { c.PartnerId = 0; }, ContractSaveText::NoCustomer, {}},
        {"e-invoice without reference",
         [](TContract& c) { c.ECondition1 = 2; },
         ContractSaveText::ReferenceRequired,
         {}},
        {"text with an account",
         [&](TContract& c) { c.Lines.push_back(textLine); },
         ContractSaveText::NoArticle,
         {}},
        {"item without account",
         [](TContract& c) { c.Lines[0].AccountId = 0; },
         ContractSaveText::NoAccount,
         {}},
        {"projects a cent off",
         [&](TContract& c) {
             // The line comes to 2 x 60 = 120. The share agrees with the project sum of 120.01, so
             // the only mismatch is the cent between project sum and line.
             c.Lines[0].ProjectSum = 120.01;
             c.Lines[0].Shares = {{p1, 100, 1, 120.01, true}};
         },
         ContractSaveText::ProjectTotal,
         {}},
        {"zero total", [](TContract& c) { c.Lines[0].Price = 0; }, ContractSaveText::ZeroTotal, {}},
        {"document number past its column",
         [](TContract& c) { c.ContractNr = QString(49, QLatin1Char('x')); },
         "Document No.",
         {}},
        {"line text past its column",
         [](TContract& c) { c.Lines[0].Description = QString(101, QLatin1Char('x')); },
         "Description",
         {}},
        {"amount past the journal's limit", [](TContract& c) { c.Lines[0].Quantity = 1e13; }, "Amount", {}},
    };
    // Taken once before the loop, so a row left behind by one case also fails the cases after it.
    const QStringList before = ContractBooks();
    for (const Case& k : cases) {
        TContract c = Contract(day, {Line(2, 60, vat20)});
        k.Change(c);
        // Copied after the change, because SaveContract may alter the contract it gets. A refused
        // save must leave Id at 0 and the number of lines as the caller had it.
        const TContract shown = c;
        const TContractSaveResult r = SaveContract(Db(), c, {k.Reference, {}});
        EXPECT_FALSE(r.Saved) << k.Name;
        EXPECT_TRUE(r.Message.contains(QLatin1String(k.Message)))
            << k.Name << ": " << r.Message.toStdString();
        EXPECT_EQ(c.Id, 0) << k.Name;
        EXPECT_EQ(c.Lines.size(), shown.Lines.size()) << k.Name;
        EXPECT_EQ(ContractBooks(), before) << k.Name;
    }
    // The e-invoice refusal holds both lines; with a reference it saves.
    TContract c = Contract(day, {Line(2, 60, vat20)});
    // The case above used 2, here it is 1: both values need the reference number.
    c.ECondition1 = 1;
    EXPECT_EQ(
        SaveContract(Db(), c, {}).Message,
        QStringLiteral("Reference number usage is required on e-invoices.\rIn the Customer window, please "
                       "enter the base number for the reference number."));
    // The object refused just before is saved here unchanged; only the reference number is added.
    EXPECT_TRUE(SaveContract(Db(), c, {QStringLiteral("1232"), {}}).Saved);
    // A zero total with a priced line (a discount of 100 %) is saved.
    TContract free = Contract(day, {Line(1, 10, vat20)});
    // 1 x 10 less 100 % is 0, like the refused case, but there the price itself was 0.
    free.Lines[0].DiscountRate = 100;
    EXPECT_TRUE(SaveContract(Db(), free, {}).Saved);
}

// Follows one contract through a first save and an edit, checking the totals, which lines and
// shares survive, and that rows of another contract under the same line key are left alone.
TEST_P(ContractSaveTest, TheContractItsLinesAndSharesAreStoredAndAnEditRewritesThem)
{
    TContractLine text;
    text.ArticleId = 0;
    text.Description = QStringLiteral("Terms apply");
    TContractLine empty;
    empty.ArticleId = 0;
    TContract c =
        Contract(EncodeDate(2014, 3, 5), {Line(2, 60, vat20), empty, text, Line(3, 10, vat9, "Work")});
    c.Lines[3].DiscountRate = 10;
    c.Lines[0].ProjectSum = 120;
    // The third share has neither percent nor amount and must not reach the table.
    c.Lines[0].Shares = {{p1, 50, 1, 60, true}, {p2, 50, 1, 60, true}, {p2, 0, 0, 0, true}};
    c.Round = 0.05;
    // Issued on 5 March with payment day 10, the contract falls due on the 10th of that same
    // month.
    const int id = Save(c);
    ASSERT_GT(id, 0);
    // 120 + 24 VAT, 27 + 2.43 VAT: 173.43, rounded to 173.45.
    EXPECT_EQ(
        Scalar(QStringLiteral("select PartnerID, NextIssueDate, NextPaymentDate, TotalSum, TaxSum, RoundSum, "
                              "LastIssueDate from CONTRACTS where ID = ?"),
               {id}),
        QStringLiteral("%1|2014-03-05|2014-03-10|173.45|26.43|0.02|<null>").arg(customer));
    // The empty line dropped, the text line kept; numbered in order.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select HIDENLINENO, DESCRIPTION, LSUM, LTAXSUM from CONTRACTDETAILS "
                                        "where CONTRACTID = ? order by HIDENLINENO"),
                         {id}),
              (QStringList{QStringLiteral("1|Rent|120|144"), QStringLiteral("2|Terms apply|0|0"),
                           QStringLiteral("3|Work|27|29.43")}));
    // The empty line is gone from the caller's object too, so index 2 is now the work line. The
    // indexes below rely on this count.
    ASSERT_EQ(c.Lines.size(), 3u);
    // Shares are tied to their line by this key, stored as DETAILID, and not by the row's own id.
    const int key = c.Lines[0].TimestampId;
    EXPECT_GT(key, 0);
    EXPECT_NE(c.Lines[1].TimestampId, key);
    // Shares with an amount only, under the line's key and the contract.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("select TypeID, MODULEID, GROUPID, PERCENT, SUMMA, DESCRIPTION from "
                                        "CONTRACTPROJECTS where DETAILID = ? and DOCUMENTID = ? order by ID"),
                         {key, id}),
              (QStringList{QStringLiteral("0|10|%1|50|60|Rent").arg(p1),
                           QStringLiteral("0|10|%1|50|60|Rent").arg(p2)}));

    // Another contract whose line drew the same key keeps its shares through this one's edits.
    Db().Execute(
        QStringLiteral("insert into CONTRACTPROJECTS (TypeID, MODULEID, DETAILID, GROUPID, PERCENT, SUMMA, "
                       "DOCUMENTID) values (0, 10, ?, ?, 100, 5, 999)"),
        {key, p1});
    // Edit: the contract project replaces the line split, the work line goes.
    TContract edit = LoadContract(Db(), id);
    ASSERT_EQ(edit.Lines.size(), 3u);
    // Three rows now carry this line key. The one under document 999 must not be loaded, so
    // reading has to match the document as well as the key.
    EXPECT_EQ(edit.Lines[0].Shares.size(), 2u);
    // A line is removed by marking it; the save then deletes its row.
    edit.Lines[2].Deleted = true;
    edit.Lines[0].ProjectSum = 0;
    edit.ProjectId = p1;
    Save(edit);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CONTRACTDETAILS where CONTRACTID = ?"), {id}),
              QStringLiteral("2"));
    // The remaining line keeps its row id through the edit.
    EXPECT_EQ(edit.Lines[0].DetailId, c.Lines[0].DetailId);
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select GROUPID, PERCENT, SUMMA from CONTRACTPROJECTS where DOCUMENTID = "
                                  "? order by DETAILID"),
                   {id})
            .size(),
        2);
    // Rewriting this contract's shares by line key alone would have removed or changed this row.
    EXPECT_EQ(Scalar(QStringLiteral("select SUMMA from CONTRACTPROJECTS where DOCUMENTID = 999")),
              QStringLiteral("5"));
}

// Two contracts must not end up with the same line key, since shares hang on it. The second
// contract is given the first one's key on purpose, and its save has to replace it.
TEST_P(ContractSaveTest, ALineKeyAnotherContractHoldsIsDrawnAnew)
{
    TContract a = Contract(EncodeDate(2014, 3, 5), {Line(1, 10, vat20)});
    Save(a);
    TContract b = Contract(EncodeDate(2014, 3, 5), {Line(1, 10, vat20)});
    b.Lines[0].TimestampId = a.Lines[0].TimestampId;
    Save(b);
    EXPECT_NE(b.Lines[0].TimestampId, a.Lines[0].TimestampId);
    EXPECT_EQ(Scalar(QStringLiteral("select count(distinct TIMESTAMPID) from CONTRACTDETAILS")),
              QStringLiteral("2"));
}

// Covers a new contract, an edit and two deletes. Whichever write fails, the tables must look as
// they did before the step, so each step has to be undone as a whole.
TEST_P(ContractSaveTest, ASaveOrDeleteWhoseWriteFailsChangesNothing)
{
    TContract first = Contract(EncodeDate(2014, 3, 5), {Line(2, 60, vat20), Line(3, 10, vat9)});
    first.Lines[0].ProjectSum = 120;
    first.Lines[0].Shares = {{p1, 100, 2, 120, true}};
    const int id = Save(first);
    // Repeats the step with the first write failing, then the second and so on, until it gets
    // through. A step of 3 writes fails for n = 1, 2 and 3, passes at 4, and 3 is returned: the
    // number of writes it made.
    const auto eachWriteFailing = [this](const std::function<bool()>& step) {
        const QStringList before = ContractBooks();
        int n = 1;
        for (;; ++n) {
            TDatabase::FailNthWriteForTests(n);
            bool done = false;
            try {
                // A throw and a false result both count as not done.
                done = step();
            } catch (const Exception&) {
            }
            // Switched off before anything else is written, or the pending failure could hit a
            // later statement of the test.
            TDatabase::FailNthWriteForTests(0);
            if (done)
                break;
            EXPECT_EQ(ContractBooks(), before) << "write " << n;
            // Ends the loop for a step that fails for another reason and would never pass.
            if (n > 100) {
                ADD_FAILURE() << "never passed";
                break;
            }
        }
        return n - 1;
    };
    // A new contract.
    TContract second = Contract(EncodeDate(2014, 4, 1), {Line(1, 10, vat20), Line(1, 20, vat9)});
    // Every attempt works on a copy, so ids set by a failed one are not carried into the next. A
    // throw skips the assignment, and second ends up as the saved contract, whose Id the last
    // delete needs.
    EXPECT_GE(eachWriteFailing([&] {
                  TContract c = second;
                  const bool saved = SaveContract(Db(), c, {}).Saved;
                  second = c;
                  return saved;
              }),
              3);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CONTRACTS")), QStringLiteral("2"));
    // An edit: a line deleted, one changed, one added, the split moved to the contract project.
    TContract edit = LoadContract(Db(), id);
    edit.Lines[1].Deleted = true;
    edit.Lines[0].Quantity = 3;
    edit.Lines[0].ProjectSum = 0;
    edit.ProjectId = p2;
    edit.Lines.push_back(Line(1, 5, vat20, "Extra"));
    EXPECT_GE(eachWriteFailing([&] {
                  TContract c = edit;
                  return SaveContract(Db(), c, {}).Saved;
              }),
              4);
    EXPECT_EQ(
        RowsAsText(Db(),
                   QStringLiteral("select DESCRIPTION, QUANTITY from CONTRACTDETAILS where CONTRACTID = ? "
                                  "order by HIDENLINENO"),
                   {id}),
        (QStringList{QStringLiteral("Rent|3"), QStringLiteral("Extra|1")}));
    // The delete of one contract, then of the last, which takes orphaned lines and shares along.
    EXPECT_GE(eachWriteFailing([&] {
                  // The delete reports failure only by throwing, so reaching the return means it
                  // went through.
                  DeleteContract(Db(), id);
                  return true;
              }),
              3);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CONTRACTPROJECTS where DOCUMENTID = ?"), {id}),
              QStringLiteral("0"));
    // Rows of a contract 4444 that does not exist. Deleting the last contract must clear them too,
    // which the sum of the three counts proves by being 0.
    Db().Execute(
        QStringLiteral("insert into CONTRACTDETAILS (CONTRACTID, DESCRIPTION) values (4444, 'orphan')"));
    Db().Execute(QStringLiteral("insert into CONTRACTPROJECTS (DETAILID, DOCUMENTID) values (1, 4444)"));
    eachWriteFailing([&] {
        DeleteContract(Db(), second.Id);
        return true;
    });
    EXPECT_EQ(Scalar(QStringLiteral(
                  "select (select count(*) from CONTRACTS) + (select count(*) from CONTRACTDETAILS) "
                  "+ (select count(*) from CONTRACTPROJECTS)")),
              QStringLiteral("0"));
}

// The card still holds 31 March when the run has already invoiced that date. Storing it back would
// make the contract due again and bill the customer twice.
TEST_P(ContractSaveTest, ACardSavedWithDatesReadBeforeARunMakesNoSecondInvoice)
{
    TContract c = Contract(EncodeDate(2014, 3, 31), {Line(1, 100, vat20)});
    const int id = Save(c);
    TContract card = LoadContract(Db(), id); // opened before the run
    EXPECT_EQ(Run(EncodeDate(2014, 3, 31)).Made, 1);
    card.ContractNr = QStringLiteral("K-2");
    // The save must take the new number but keep the dates the run stored: 31 March moved on to 30
    // April, as April has no 31st.
    Save(card);
    EXPECT_EQ(Scalar(QStringLiteral(
                         "select NextIssueDate, NextPaymentDate, LastIssueDate, ContractNr from CONTRACTS "
                         "where ID = ?"),
                     {id}),
              QStringLiteral("2014-04-30|2014-05-10|2014-03-31|K-2"));
    EXPECT_EQ(Run(EncodeDate(2014, 3, 31)).Made, 0);
    // A date the user types stands.
    TContract again = LoadContract(Db(), id);
    // Differs from the date that was loaded, so it is stored. The 10th of June is already past on
    // 15 June, which puts the payment date at 10 July.
    again.NextIssueDate = EncodeDate(2014, 6, 15);
    Save(again);
    EXPECT_EQ(
        Scalar(QStringLiteral("select NextIssueDate, NextPaymentDate from CONTRACTS where ID = ?"), {id}),
        QStringLiteral("2014-06-15|2014-07-10"));
    // One deleted meanwhile is refused, not stored again.
    TContract gone = LoadContract(Db(), id);
    DeleteContract(Db(), id);
    EXPECT_EQ(SaveContract(Db(), gone, {}).Message, QLatin1String(ContractSaveText::Deleted));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from CONTRACTS")), QStringLiteral("0"));
}

// The item's own rate is 50 and the customer's 60. Type 0 gives the item's, type 1 the customer's,
// and type 2 gives 100, where adding both would come to 110.
TEST_P(ContractSaveTest, AnItemPickedTakesTheCustomersDiscountByItsType)
{
    const int item =
        Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID, PROFITACCOUNTID, ALERATE) "
                              "values ('DX', 'Discounted', 'h', 2, ?, 50)"),
               {sales});
    for (const auto& [type, rate] : {std::pair{0, 50.0}, {1, 60.0}, {2, 100.0}}) {
        Db().Execute(QStringLiteral("update CONTACTS set ALERATE = 60, ALETYPE = ? where AutoInc = ?"),
                     {type, customer});
        EXPECT_EQ(ContractPickDiscount(Db(), customer, item), rate) << type;
    }
    // Type 2 is still set from the last pass.
    EXPECT_EQ(ContractPickDiscount(Db(), customer, service), 60);
    // A customer that is not found gives no discount, even though the item has a rate of its own.
    EXPECT_EQ(ContractPickDiscount(Db(), 98765, item), 0);
}

} // namespace
