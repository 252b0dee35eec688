// VAT rates on both engines: the card's refusals and warnings, the rate rules, the uses in their order
// (archived lines too) locking the rate and refusing the delete, a save or delete whose n-th write
// fails, and two workstations saving one code.

#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormatSettings.h"
#include "tax/uTaxes.h"
#include "tests/support/tRace.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs checks, saves and deletes of VAT rates on a table that starts with one standard rate.
// TaxesRefusal turns a database exception into its text, so refusals and successful saves compare
// as plain strings, and TaxOf supplies valid values for a case to spoil. Snapshot lists the stored
// rates and shows whether a refused or failed operation left a trace. The tests at the end cover
// the parsing of typed text and the tax type lists, without a database.
QString TaxesRefusal(const std::function<void()>& run)
{
    try {
        run();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return QStringLiteral("<saved>");
}

// Both accounts are set, so these values pass without a warning unless a case changes them. They
// refer to no stored row, so saving them adds one.
TTaxValues TaxOf(const QString& code, double rate = 20)
{
    TTaxValues v;
    v.Code = code;
    v.Name = QStringLiteral("Rate ") + code;
    v.Rate = rate;
    v.PurchaseAccountId = 30;
    v.SalesAccountId = 31;
    return v;
}

class TaxSaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        // A new company may bring rates of its own. Without them the standard rate is the only
        // row, which the last test of deletion relies on when it expects an empty table.
        Db().Execute(QStringLiteral("DELETE FROM TAXES"));
        standard = SaveTax(Db(), TaxOf(QStringLiteral("20")));
    }
    QStringList Snapshot()
    {
        return RowsAsText(Db(),
                          QStringLiteral("SELECT ID, CODE, NAME, TAX, PURCHASEACCOUNTID, SALESACCOUNTID, "
                                         "REFERENCE, TAXTYPEID FROM TAXES ORDER BY ID"));
    }
    int standard = 0;
};

TEST_P(TaxSaveTest, ChecksInOrderWritingNothingOnARefusal)
{
    struct Case {
        const char* Name;
        std::function<void(TTaxValues&)> Change;
        const char* Refusal; // nullptr: saved
        QStringList Warnings = {};
    };
    const QString noInput = QLatin1String(TaxNoInputAccountText);
    const QString noPayable = QLatin1String(TaxNoPayableAccountText);
    // The cases share one table and their order matters: the apostrophe case saves a row that the
    // last case then collides with.
    const Case cases[] = {
        {"empty code", [](TTaxValues& v) { v.Code.clear(); }, TaxRequiredText},
        {"empty name", [](TTaxValues& v) { v.Name.clear(); }, TaxRequiredText},
        {"the code of another rate", [](TTaxValues& v) { v.Code = QStringLiteral("20"); }, TaxTakenText},
        {"the code with a trailing blank", [](TTaxValues& v) { v.Code = QStringLiteral("20 "); },
         TaxTakenText},
        {"the code in another case is another code", [](TTaxValues& v) { v.Code = QStringLiteral("a"); },
         nullptr},
        {"no accounts warn and save",
         [](TTaxValues& v) { v.PurchaseAccountId = v.SalesAccountId = 0; },
         nullptr,
         {noInput, noPayable}},
        {"an apostrophe in the code", [](TTaxValues& v) { v.Code = QStringLiteral("9'5"); }, nullptr},
        {"the same code typed again", [](TTaxValues& v) { v.Code = QStringLiteral("9'5"); }, TaxTakenText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The shortened case name serves as a code of its own where the case sets none: "no
        // accounts warn and save" becomes "no accounts warn".
        TTaxValues v = TaxOf(QString::fromLatin1(c.Name).left(16));
        c.Change(v);
        const TTaxCheck check = CheckTax(Db(), v);
        EXPECT_EQ(check.Refusal, c.Refusal ? QLatin1String(c.Refusal) : QString());
        if (!c.Refusal) {
            EXPECT_EQ(check.Warnings, c.Warnings);
        }
        const QStringList before = Snapshot();
        // SaveTax has to refuse with the same text that CheckTax gave. Warnings do not stop it, so
        // the case without accounts is saved.
        EXPECT_EQ(TaxesRefusal([&] { SaveTax(Db(), v); }),
                  c.Refusal ? QLatin1String(c.Refusal) : QStringLiteral("<saved>"));
        if (c.Refusal) {
            EXPECT_EQ(Snapshot(), before);
        }
    }
    // The apostrophe is stored as a blank, so 9'5 is found as "9 5". That is also why typing 9'5
    // again counts as taken.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT TAX, PURCHASEACCOUNTID FROM TAXES WHERE CODE = '9 5'")),
              QStringList{QStringLiteral("20|30")});
    // The new rate proposes the accounts of the latest rate.
    const TTaxValues proposed = NewTaxValues(Db());
    // The row without accounts was saved before "9 5", so the latest rate is the one with 30 and
    // 31.
    EXPECT_EQ(proposed.PurchaseAccountId, 30);
    EXPECT_EQ(proposed.SalesAccountId, 31);
    EXPECT_EQ(proposed.TypeId, 1);
}

TEST_P(TaxSaveTest, TheFirstUseDecidesAndLocksTheRate)
{
    const auto yes = [] { return true; };
    struct Case {
        const char* Name;
        QStringList Inserts; // ? is the rate
        int Usage;
        const char* Message;
    };
    // Usage is 3 for items, 2 for invoices, 1 for bills and 0 for none, and the highest one found
    // decides. The first case has both an item and an invoice line and reports items; the second
    // has invoices win over an archived bill line.
    const Case cases[] = {
        {"an item and an invoice line",
         {QStringLiteral("INSERT INTO ARTICLES (CODE, TAXID) VALUES ('X', ?)"),
          QStringLiteral("INSERT INTO INVOICEDETAILS (TAXID) VALUES (?)")},
         3,
         TaxUsedOnItemsText},
        {"an invoice line and an archived bill line",
         {QStringLiteral("INSERT INTO INVOICEDETAILS (TAXID) VALUES (?)"),
          QStringLiteral("INSERT INTO BILLDETAILS_ARCHIVE (ARCHIVEID, ID, TAXID) VALUES (1, 1, ?)")},
         2,
         TaxUsedOnInvoicesText},
        {"a bill line",
         {QStringLiteral("INSERT INTO BILLDETAILS (TAXID) VALUES (?)")},
         1,
         TaxUsedOnBillsText},
        {"an archived invoice line only",
         {QStringLiteral("INSERT INTO INVOICEDETAILS_ARCHIVE (ARCHIVEID, ID, TAXID) VALUES (1, 1, ?)")},
         2,
         TaxUsedOnInvoicesText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const QString& insert : c.Inserts)
            Db().Execute(insert, {standard});
        EXPECT_EQ(GetTaxUsage(Db(), standard), c.Usage);
        const QStringList before = Snapshot();
        bool asked = false;
        // The callback would agree to the delete and records that it was called. It must stay
        // uncalled, as a rate in use is refused before the question is put.
        const TDeleteResult kept = DeleteTax(Db(), standard, [&] { return asked = true; });
        EXPECT_EQ(kept.Outcome, TDeleteOutcome::InUse);
        EXPECT_EQ(kept.Messages, QStringList{QLatin1String(c.Message)});
        EXPECT_FALSE(asked);
        // The rate stays; the rest of the row may change.
        TTaxValues v = LoadTax(Db(), standard);
        v.Rate = 21;
        EXPECT_EQ(TaxesRefusal([&] { SaveTax(Db(), v); }), QLatin1String(TaxRateLockedText));
        EXPECT_EQ(Snapshot(), before);
        // With the old rate back, the same save passes while the uses are still there, and it
        // returns the same id because the row is edited, not added.
        v.Rate = 20;
        v.Name = QStringLiteral("Renamed");
        EXPECT_EQ(SaveTax(Db(), v), standard);
        // The uses of one case must not reach the next: an item left behind would make every later
        // usage 3. After the last case the rate is unused and can be deleted.
        for (const char* table :
             {"ARTICLES", "INVOICEDETAILS", "BILLDETAILS", "BILLDETAILS_ARCHIVE", "INVOICEDETAILS_ARCHIVE"})
            Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
    EXPECT_EQ(GetTaxUsage(Db(), standard), 0);
    // Declining leaves the row in place, so the next line still has something to delete.
    EXPECT_EQ(DeleteTax(Db(), standard, [] { return false; }).Outcome, TDeleteOutcome::Declined);
    EXPECT_EQ(DeleteTax(Db(), standard, yes).Outcome, TDeleteOutcome::Deleted);
    EXPECT_TRUE(Snapshot().isEmpty());
}

TEST_P(TaxSaveTest, EachWriteFailingLeavesTheRatesAsTheyWere)
{
    const TTaxValues added = TaxOf(QStringLiteral("9"));
    TTaxValues edited = LoadTax(Db(), standard);
    edited.Rate = 22;
    // The writes build on each other: the new rate stays, then the standard one is edited and
    // finally deleted.
    const struct {
        const char* Name;
        std::function<void()> Run;
    } writes[] = {
        {"new", [&] { SaveTax(Db(), added); }},
        {"edit", [&] { SaveTax(Db(), edited); }},
        {"delete",
         [&] { EXPECT_EQ(DeleteTax(Db(), standard, [] { return true; }).Outcome, TDeleteOutcome::Deleted); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.Name);
        // Taken anew for each write, since the one before it has succeeded by now and changed the
        // table.
        const QStringList before = Snapshot();
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            TDatabase::FailNthWriteForTests(n);
            try {
                w.Run();
            } catch (const EEngineError& e) {
                // Only the simulated failure may lead to another round; another error ends the
                // test.
                ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
                EXPECT_EQ(Snapshot(), before);
                EXPECT_FALSE(Db().InTransaction());
                continue;
            }
            TDatabase::FailNthWriteForTests(0);
            // A run that reports success without having changed anything fails here.
            EXPECT_NE(Snapshot(), before);
            break;
        }
    }
}

TEST_P(TaxSaveTest, TwoWorkstationsSavingOneCodeGiveOneRowAndOneRefusal)
{
    // Each side saves the code R over its own connection, and the id it gets back counts as the
    // number taken. One id and one error mean that one save won and the other was refused.
    const TNumbersTaken taken = TakeNumbersAtOnce(
        [&](TDatabase& db) { company->Connect(db); }, 1,
        [](TDatabase& db, int) { return std::optional<int>(SaveTax(db, TaxOf(QStringLiteral("R")))); });
    EXPECT_EQ(taken.Numbers.size(), 1u);
    EXPECT_EQ(taken.Errors, 1);
    // Counted in the table itself, so a second row would show even if its save had reported an
    // error.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM TAXES WHERE CODE = 'R'")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, TaxSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST(TaxFields, RatesCodesAndTypes)
{
    // Text that is no number gives 0, and so does a rate above 100000000, while that limit itself
    // is accepted. A negative rate passes through unchanged.
    const struct {
        const char* Text;
        double Rate;
    } rates[] = {{"abc", 0},          {"", 0},      {"100000000", 100000000},
                 {"100000000.01", 0}, {"7.5", 7.5}, {"-3", -3}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.Text);
        // Typed with the current decimal separator.
        EXPECT_EQ(TaxRateOfText(QLatin1String(r.Text).toString().replace(QLatin1Char('.'),
                                                                         FormatSettings().DecimalSeparator)),
                  r.Rate);
    }
    EXPECT_EQ(TaxCodeOfText(QStringLiteral("'a'")), QStringLiteral(" a "));
    EXPECT_EQ(TaxTypesOfCountry(QStringLiteral("FI")).size(), 6);
    EXPECT_EQ(TaxTypesOfCountry(QStringLiteral("EE")).size(), 7);
    const QList<TTaxTypeChoice> polish = TaxTypesOfCountry(QStringLiteral("PL"));
    ASSERT_EQ(polish.size(), 8);
    // The position in the list is not the type: the seventh Polish choice has type 8, so code that
    // stores a choice must take its Type and not its index.
    EXPECT_EQ(polish[6].Type, 8);
    EXPECT_EQ(polish[7].Caption, QStringLiteral("VAT-7 w poz. 10,11"));
    EXPECT_EQ(TaxTypeListCaption(8), QStringLiteral("C 2 (box 11)"));
    EXPECT_EQ(TaxTypeListCaption(10), QStringLiteral("C 12 (box 31 & 32)"));
    // Types outside the known ones, here 0 and 11, get a caption instead of an error.
    EXPECT_EQ(TaxTypeListCaption(0), QStringLiteral("N/A"));
    EXPECT_EQ(TaxTypeListCaption(11), QStringLiteral("N/A"));
}

} // namespace
