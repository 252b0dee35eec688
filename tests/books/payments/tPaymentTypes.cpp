// Payment types on both engines: the card's refusals in order, the counters that must be whole
// numbers, names unique within a currency as trimmed, the currency of a type a payment uses, a save
// or delete whose n-th write fails, two workstations saving one name, and the delete's uses.

#include "payments/uPaymentTypes.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRace.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/tRegisterSaves.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Values that save as they stand, so a case needs to change only what it is about. Both counters
// are texts, as typed, which lets a case pass "1.5" or "x".
TPaymentTypeValues PaymentTypeOf(const QString& name, int currency = 1)
{
    TPaymentTypeValues v;
    v.Name = name;
    v.AccountId = 20;
    v.CurrencyId = currency;
    v.IncomingNr = QStringLiteral("1");
    v.OutgoingNr = QStringLiteral("1");
    return v;
}

// Each case starts with one saved type, "Till" in currency 1, next to whatever rows the company
// already has in CASH.
class PaymentTypeSaveTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        EngineCompanyTest::SetUp();
        if (IsSkipped())
            return;
        // Saved through the code under test rather than by an insert, so the later loads and edits
        // work on a row as the save leaves it.
        till = SavePaymentType(Db(), PaymentTypeOf(QStringLiteral("Till")));
    }
    QStringList Snapshot()
    {
        // Compared before and after a refused or failed save. A row added, lost or changed in one
        // of these columns shows as a difference, and the order by ID keeps equal tables equal as
        // text.
        return RowsAsText(Db(),
                          QStringLiteral("SELECT ID, NAME, CURRENCYID, INCOMINGNR, OUTGOINGNR, CASHTYPE, "
                                         "ACTIVEIN FROM CASH ORDER BY ID"));
    }
    int till = 0;
};

// The cases share one database and depend on their order: a row saved by one is what a later one
// collides with. "Mari's till" is saved first and refused when typed again, and the two cases
// without a currency work the same way.
TEST_P(PaymentTypeSaveTest, RefusesInOrderWritingNothing)
{
    using F = TPaymentTypeField;
    struct Case {
        const char* Name;
        std::function<void(TPaymentTypeValues&)> Change;
        const char* Refusal; // nullptr: saved
        // Stays None for the cases that save, where the check must point at no field.
        F Field = F::None;
    };
    // The first case lacks both name and account and must be refused for the name, which fixes the
    // order of the checks. 2147483648 is one more than the largest 32-bit signed number,
    // 2147483647. "Till " must collide with the saved "Till" because names are compared trimmed,
    // while "Till" in currency 2 is free.
    const Case cases[] = {
        {"no name, no account", [](TPaymentTypeValues& v) { v.Name.clear(), v.AccountId = 0; },
         PaymentTypeRequiredText, F::Name},
        {"incoming counter with decimals",
         [](TPaymentTypeValues& v) { v.IncomingNr = QStringLiteral("1.5"); }, PaymentTypeCounterText,
         F::Incoming},
        {"outgoing counter not a number", [](TPaymentTypeValues& v) { v.OutgoingNr = QStringLiteral("x"); },
         PaymentTypeCounterText, F::Outgoing},
        {"counter past the column",
         [](TPaymentTypeValues& v) { v.OutgoingNr = QStringLiteral("2147483648"); }, PaymentTypeCounterText,
         F::Outgoing},
        {"empty counters",
         [](TPaymentTypeValues& v) { v.IncomingNr.clear(), v.OutgoingNr = QStringLiteral(" "); }, nullptr},
        {"no account", [](TPaymentTypeValues& v) { v.AccountId = 0; }, PaymentTypeAccountMissingText,
         F::Account},
        {"the name with a trailing blank", [](TPaymentTypeValues& v) { v.Name = QStringLiteral("Till "); },
         PaymentTypeTakenText, F::Name},
        {"the name in another currency",
         [](TPaymentTypeValues& v) { v.Name = QStringLiteral("Till"), v.CurrencyId = 2; }, nullptr},
        {"a name with an apostrophe", [](TPaymentTypeValues& v) { v.Name = QStringLiteral("Mari's till"); },
         nullptr},
        {"that name typed again", [](TPaymentTypeValues& v) { v.Name = QStringLiteral("Mari's till"); },
         PaymentTypeTakenText, F::Name},
        {"no currency", [](TPaymentTypeValues& v) { v.CurrencyId = 0; }, nullptr},
        {"no currency is the first currency", [](TPaymentTypeValues& v) { v.CurrencyId = 0; },
         PaymentTypeTakenText, F::Name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The label serves as the type's name, so cases that do not set a name of their own cannot
        // collide with each other.
        TPaymentTypeValues v = PaymentTypeOf(QString::fromLatin1(c.Name).left(40));
        c.Change(v);
        // The label decides here too: the two cases without a currency get one common name, set
        // after Change so that it wins. The first is stored in currency 1, and the second, again
        // with currency 0, then finds "Nameless" taken. Rewording a label with "currency" in it
        // can change what its case does.
        if (QByteArray(c.Name).contains("currency") && !QByteArray(c.Name).contains("another"))
            v.Name = QStringLiteral("Nameless");
        // The check alone and the save must agree: the same text comes back from the check and as
        // the save's refusal. A null Refusal stands for an empty text in the one and "<saved>" in
        // the other.
        const TPaymentTypeRefusal refusal = CheckPaymentType(Db(), v);
        EXPECT_EQ(refusal.Text, c.Refusal ? QLatin1String(c.Refusal) : QString());
        EXPECT_EQ(refusal.Field, c.Field);
        const QStringList before = Snapshot();
        EXPECT_EQ(RefusalOf([&] { SavePaymentType(Db(), v); }),
                  c.Refusal ? QLatin1String(c.Refusal) : QStringLiteral("<saved>"));
        if (c.Refusal) {
            EXPECT_EQ(Snapshot(), before);
        }
    }
    // The apostrophe is stored as a blank. That is why the second "Mari's till" was refused, and
    // why exactly one row is found under the changed name.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM CASH WHERE NAME = 'Mari s till'")).toInt(),
        1);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT CURRENCYID FROM CASH WHERE NAME = 'Nameless'")).toInt(), 1);
    // An empty counter and one of a single blank are both accepted and stored as 0.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral(
                                   "SELECT INCOMINGNR, OUTGOINGNR FROM CASH WHERE NAME = 'empty counters'")),
              QStringList{QStringLiteral("0|0")});
}

TEST_P(PaymentTypeSaveTest, TheCurrencyStaysOnceAPaymentUsesTheTypeButNotForAnArchivedOne)
{
    // An archived payment alone must not lock the currency, so the change from 1 to 2 below still
    // saves.
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTS_ARCHIVE (ARCHIVEID, ID, CASHID) VALUES (1, 7, ?)"),
                 {till});
    EXPECT_FALSE(PaymentTypeCurrencyLocked(Db(), till));
    TPaymentTypeValues v = LoadPaymentType(Db(), till);
    v.CurrencyId = 2;
    // Answering the same id shows that saving loaded values changes that row and does not add a
    // new one.
    EXPECT_EQ(SavePaymentType(Db(), v), till);
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTS (CASHID) VALUES (?)"), {till});
    EXPECT_TRUE(PaymentTypeCurrencyLocked(Db(), till));
    // The type is now in currency 2 and has a payment in PAYMENTS, so going back to 1 is a change
    // and is refused. Further down the value returns to 2, the stored one, which leaves only type
    // and Active as changes.
    v.CurrencyId = 1;
    const QStringList before = Snapshot();
    EXPECT_EQ(RefusalOf([&] { SavePaymentType(Db(), v); }), QLatin1String(PaymentTypeCurrencyLockedText));
    EXPECT_EQ(Snapshot(), before);
    // Other changes still save; Active cleared is stored.
    v.CurrencyId = 2;
    v.Type = 3;
    v.Active = false;
    EXPECT_EQ(SavePaymentType(Db(), v), till);
    const TPaymentTypeValues stored = LoadPaymentType(Db(), till);
    EXPECT_EQ(stored.Type, 3);
    EXPECT_FALSE(stored.Active);
    EXPECT_EQ(stored.IncomingNr, QStringLiteral("1")); // the hidden counters keep their values
}

TEST_P(PaymentTypeSaveTest, EachWriteFailingLeavesThePaymentTypesAsTheyWere)
{
    const TPaymentTypeValues added = PaymentTypeOf(QStringLiteral("Safe"));
    TPaymentTypeValues edited = LoadPaymentType(Db(), till);
    // The counter goes from 1 to 100, a column Snapshot() reads, so an edit left half done would
    // be seen.
    edited.IncomingNr = QStringLiteral("100");
    // The delete comes last because the edit before it needs the row to be there.
    ExpectEachFailingWriteLeavesRows(Db(), [&] { return Snapshot(); },
                                     {
                                         {"new", [&] { SavePaymentType(Db(), added); }},
                                         {"edit", [&] { SavePaymentType(Db(), edited); }},
                                         {"delete",
                                          [&] {
                                              // An outcome other than Deleted fails the test at
                                              // once, so a failed write has to leave the delete as
                                              // an exception and not as an ordinary answer.
                                              EXPECT_EQ(
                                                  DeletePaymentType(Db(), till, [] { return true; }).Outcome,
                                                  TDeleteOutcome::Deleted);
                                          }},
                                     });
}

TEST_P(PaymentTypeSaveTest, TwoWorkstationsSavingOneNameGiveOneRowAndOneRefusal)
{
    // Each side saves the same name in the same currency over its own connection. A check before
    // the insert is not enough here, since both sides could pass it before either has written; the
    // count query reads how many rows the name ended up with.
    ExpectOneOfTwoSavesAtOnce(
        Db(), [&](TDatabase& db) { company->Connect(db); },
        [](TDatabase& db, int) { return SavePaymentType(db, PaymentTypeOf(QStringLiteral("Race"))); },
        QStringLiteral("SELECT COUNT(*) FROM CASH WHERE NAME = 'Race'"));
}

TEST_P(PaymentTypeSaveTest, DeleteKeepsRowOneAndATypeOfAnArchivedDocument)
{
    const auto yes = [] { return true; };
    bool asked = false;
    // The callback would answer yes and note that it was called. Declined together with asked
    // still false shows that row 1 is turned down before the question, not by the user's answer.
    EXPECT_EQ(DeletePaymentType(Db(), 1, [&] { return asked = true; }).Outcome, TDeleteOutcome::Declined);
    EXPECT_FALSE(asked);
    const char* const archives[] = {
        "INSERT INTO BILLS_ARCHIVE (ARCHIVEID, ID, CASHID) VALUES (1, 7, ?)",
        "INSERT INTO INVOICES_ARCHIVE (ARCHIVEID, ID, CASHID) VALUES (1, 7, ?)",
        "INSERT INTO PAYMENTS_ARCHIVE (ARCHIVEID, ID, CASHID) VALUES (1, 7, ?)",
    };
    const QStringList before = Snapshot();
    // One archive table holds a use at a time, and the three are emptied at the end of each round.
    // Otherwise a use left from an earlier round would keep the type and hide that the next table
    // is not looked at.
    for (const char* archive : archives) {
        SCOPED_TRACE(archive);
        Db().Execute(QLatin1String(archive), {till});
        const TDeleteResult kept = DeletePaymentType(Db(), till, yes);
        EXPECT_EQ(kept.Outcome, TDeleteOutcome::InUse);
        EXPECT_EQ(kept.Messages, QStringList{QStringLiteral("Payment type is in use. Can not delete")});
        EXPECT_EQ(Snapshot(), before);
        for (const char* table : {"BILLS_ARCHIVE", "INVOICES_ARCHIVE", "PAYMENTS_ARCHIVE"})
            Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
    // With the uses gone the answer decides. The no must come first, since the yes removes the
    // row.
    EXPECT_EQ(DeletePaymentType(Db(), till, [] { return false; }).Outcome, TDeleteOutcome::Declined);
    EXPECT_EQ(DeletePaymentType(Db(), till, yes).Outcome, TDeleteOutcome::Deleted);
}

INSTANTIATE_TEST_SUITE_P(Engines, PaymentTypeSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Needs no database, so it runs once and not per engine. Captions exist from 1 to 4, and the
// numbers just outside, 0 and 5, give an empty text. The name conversion turns each apostrophe
// into a blank and does not trim, so 'a' in apostrophes keeps a blank on both sides.
TEST(PaymentTypeFields, CaptionsAndNames)
{
    EXPECT_EQ(PaymentTypeCaption(1), QStringLiteral("Cash Journal Payment"));
    EXPECT_EQ(PaymentTypeCaption(4), QStringLiteral("Equalization Payment"));
    EXPECT_TRUE(PaymentTypeCaption(0).isEmpty());
    EXPECT_TRUE(PaymentTypeCaption(5).isEmpty());
    EXPECT_EQ(PaymentTypeNameOfText(QStringLiteral("'a'")), QStringLiteral(" a "));
}

} // namespace
