// The bank account and payment type lists and cards on both engines, driven through their handlers:
// the bank card's Estonian cash-account rule, duplicates, three printed accounts per base currency,
// the Active box of a new account, the currency kept once a payment uses an account or a type, a
// counter that is not a whole number, each card's save with the n-th write failing and against a
// second workstation, the lists' deletes; and, through the main window, each command opening its
// list once, "Payment Types" in the mode of its drop-down.

#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uLocalization.h"
#include "documents/purchases/fVendor.h"
#include "documents/purchases/fVendors.h"
#include "payments/fBanks.h"
#include "payments/fCash.h"
#include "payments/fEditBanks.h"
#include "payments/fEditCash.h"
#include "payments/uBanks.h"
#include "payments/uPaymentTypes.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"
#include "tests/app/tEngineSession.h"
#include "tests/app/tMainFixture.h"
#include "tests/support/tRows.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <functional>

namespace {

// Checks the bank account and payment type registers by driving real cards, lists and the main
// window without a user at the screen. The tests in this fixture share one pattern: snapshot a
// register as text, fill a card, call its OK or Delete handler directly, then compare the Saved
// flag, the collected messages and the register again. Modal cards and questions are answered from
// TModalHub's queue, so an answer has to be queued before the call that opens them. SetUp leaves
// the currencies, one cash account, one ordinary account and row 1 in both registers for the tests
// to build on.
class PaymentWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        UseEstonianRules();
        eur = Currency("EUR");
        eek = Currency("EEK");
        usd = Currency("USD");
        Db().Execute(QStringLiteral(
            "INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION) VALUES (3, ' RAHA', 'Cash')"));
        // Read at once, since the next INSERT replaces the last ID. The line's ID goes into
        // CASHFLOWID of account 1011, while 4011 gets 0; that link is what sets the cash account
        // apart from the other one in these tests.
        const int cashLine = int(Db().LastInsertId());
        Db().Execute(
            QStringLiteral(
                "INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT, CASHFLOWID) VALUES ('1011', 'Bank', 0, ?)"),
            {cashLine});
        cash = int(Db().LastInsertId());
        Db().Execute(QStringLiteral(
            "INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT, CASHFLOWID) VALUES ('4011', 'Sales', 0, 0)"));
        other = int(Db().LastInsertId());
        // Row 1 of each register as the template has it, so that the rows of the tests come after it.
        for (const char* table : {"BANK", "CASH"}) {
            const QString name = QLatin1String(table);
            if (Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ID = 1").arg(name)).toInt() >
                0)
                continue;
            const QString column =
                name == QLatin1String("BANK") ? QStringLiteral("BANKNAME") : QStringLiteral("NAME");
            Db().Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES ('Row one')").arg(name, column));
            // The insert takes whatever ID the engine hands out, so the row is then moved to ID 1.
            // Where the engine already gave it 1, the update changes nothing.
            Db().Execute(QStringLiteral("UPDATE %1 SET ID = 1 WHERE ID = ?").arg(name),
                         {Db().LastInsertId()});
        }
    }
    void TearDown() override { EngineWindowTest::TearDown(); }
    // MIN returns one row even when no currency matches, with NULL in it, so the null check tells
    // "missing" from "found". Of several rows with the same code the lowest ID is taken; a missing
    // currency is added under a dummy name.
    int Currency(const char* code)
    {
        const QVariant id = Db().ExecuteScalar(
            QStringLiteral("SELECT MIN(ID) FROM CURRENCIES WHERE CODE = ?"), {QLatin1String(code)});
        if (!id.isNull())
            return id.toInt();
        Db().Execute(QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME) VALUES (?, 'x')"),
                     {QLatin1String(code)});
        return int(Db().LastInsertId());
    }
    // Values that pass the bank rules as they stand, because the account is the cash one; a test
    // then spoils or changes just the field it is about. Printed stays at its default unless the
    // test sets it.
    TBankValues Bank(const char* name, const char* number, int currency)
    {
        TBankValues v;
        v.BankName = QLatin1String(name);
        v.AccountNr = QLatin1String(number);
        v.AccountId = cash;
        v.CurrencyId = currency;
        return v;
    }
    // The whole register in ID order, one text per row. Comparing two of these shows added,
    // removed and changed rows alike, which a row count would miss.
    QStringList Banks()
    {
        return RowsAsText(
            Db(), QStringLiteral("SELECT ID, BANKNAME, BANKACCOUNTNR, CURRENCYID, ISPRINTED, ACTIVEIN "
                                 "FROM BANK ORDER BY ID"));
    }
    QStringList Types()
    {
        return RowsAsText(Db(),
                          QStringLiteral("SELECT ID, NAME, CURRENCYID, INCOMINGNR, OUTGOINGNR, CASHTYPE, "
                                         "ACTIVEIN FROM CASH ORDER BY ID"));
    }
    // Picks the entry by the ID kept as its item data, not by its text. An ID that is not in the
    // box gives index -1, which clears the selection instead of reporting an error.
    static void Select(QComboBox* box, int id) { box->setCurrentIndex(box->findData(id)); }

    int eur = 0, eek = 0, usd = 0, cash = 0, other = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, PaymentWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(PaymentWindowTest, TheBankCardsRefusalsKeepItOpenAndWriteNothing)
{
    // Groundwork for the cases: one account to be duplicated and three printed EUR accounts, which
    // use up the print limit for that currency. These go through SaveBank itself, so they are
    // stored the way a card's save stores them.
    SaveBank(Db(), Bank("Swed", "EE12'34", eur), CurrentBankRules());
    for (const char* number : {"P1", "P2", "P3"}) {
        TBankValues v = Bank("Printed", number, eur);
        v.Printed = true;
        SaveBank(Db(), v, CurrentBankRules());
    }
    struct Case {
        const char* Name;
        std::function<void(TfrmEditBanks&)> Fill;
        const char* Refusal; // nullptr: saved
    };
    // Each case starts from a fresh card with valid values and changes only what its name says, so
    // the refusal text can have one cause. The cases run in order on one database; the one that
    // saves comes last and adds a row.
    const Case cases[] = {
        {"no bank name", [](TfrmEditBanks& c) { c.edtBankName->clear(); }, BankRequiredText},
        {"not a cash account", [this](TfrmEditBanks& c) { Select(c.lstAccount, other); },
         BankCashAccountText},
        {"a duplicate with an apostrophe in the number",
         [](TfrmEditBanks& c) {
             c.edtBankName->setText(QStringLiteral("Swed"));
             // The trailing blank is deliberate: neither it nor the apostrophe may let the number
             // pass as different from the stored one.
             c.edtAccountNr->setText(QStringLiteral("EE12'34 "));
         },
         BankTakenText},
        {"a fourth printed account of the base currency",
         [](TfrmEditBanks& c) { c.chkPrinted->setChecked(true); }, BankPrintLimitText},
        {"printed in the other base currency",
         [this](TfrmEditBanks& c) {
             // The limit is counted per currency: the three printed accounts are all in EUR, so
             // the first printed one in EEK is still accepted.
             Select(c.lstCurrency, eek);
             c.chkPrinted->setChecked(true);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.clear();
        const QStringList before = Banks();
        TfrmEditBanks card;
        card.LoadValues(Bank("New bank", "EE99", eur));
        EXPECT_FALSE(card.chkPrinted->isHidden());
        c.Fill(card);
        card.btnOKClick();
        if (c.Refusal) {
            EXPECT_FALSE(card.Saved);
            EXPECT_EQ(messages, QStringList{QLatin1String(c.Refusal)});
            // The full snapshot, taken before the card was made, proves that a refused save left
            // no partial row behind.
            EXPECT_EQ(Banks(), before);
        } else {
            EXPECT_TRUE(card.Saved) << messages.join(QLatin1Char('|')).toStdString();
            // Read back from the database, so a save that quietly dropped the print flag would
            // fail here even though Saved is true.
            EXPECT_EQ(LoadBank(Db(), card.SavedId).Printed, true);
        }
    }
    // The refused print box is cleared; a foreign currency hides it; clearing Active clears it.
    TfrmEditBanks card;
    // A number of its own, since the last case stored "New bank" with EE99. The refusal that
    // clears the box has to come from the print limit, not from a duplicate.
    card.LoadValues(Bank("New bank", "EE98", eur));
    card.chkPrinted->setChecked(true);
    card.btnOKClick();
    EXPECT_FALSE(card.chkPrinted->isChecked());
    card.chkPrinted->setChecked(true);
    card.chkActive->setChecked(false);
    // Called by hand because setChecked on a check box does not emit clicked.
    card.chkActiveClick();
    EXPECT_FALSE(card.chkPrinted->isChecked());
    Select(card.lstCurrency, usd);
    EXPECT_TRUE(card.chkPrinted->isHidden());
    // Enter skips the hidden print box and a currency that stays.
    EXPECT_EQ(card.NextField(card.memDescription), card.chkActive);
    // Disabled by hand to stand for an account whose currency is fixed. The step from the account
    // field then passes over the currency box and lands on the payment number.
    card.lstCurrency->setEnabled(false);
    EXPECT_EQ(card.NextField(card.lstAccount), card.edtPaymentNr);
    EXPECT_EQ(card.NextField(card.edtPaymentNr), card.btnOK);
}

TEST_P(PaymentWindowTest, ANewBankAccountStartsActiveAndItsCurrencyStaysOnceAPaymentUsesIt)
{
    QStringList shown;
    // Plays the user inside the modal card that OpenBankCard shows further down. It must be queued
    // first, as that call returns only after the card has been answered.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& card = static_cast<TfrmEditBanks&>(form);
        EXPECT_TRUE(card.chkActive->isChecked());
        EXPECT_EQ(card.BankId, QStringLiteral("0"));
        card.edtBankName->setText(QStringLiteral("LHV's"));
        card.edtAccountNr->setText(QStringLiteral("not an iban"));
        // No focus moves in this test, so the exit handlers are called directly. A number that is
        // not an IBAN is only marked: the OK below still saves the account.
        card.edtAccountNrExit();
        EXPECT_TRUE(card.AccountNrMarked());
        card.edtPaymentNr->setText(QStringLiteral("-4"));
        card.edtPaymentNrExit();
        // A negative payment number is not kept; leaving the field turns "-4" into "1".
        EXPECT_EQ(card.edtPaymentNr->text(), QStringLiteral("1"));
        Select(card.lstAccount, cash);
        card.btnOKClick();
        // The modal result follows Saved, so a refused save cannot be passed off as OK to
        // OpenBankCard.
        return card.Saved ? int(mrOk) : int(mrCancel);
    }));
    const std::optional<int> id = OpenBankCard(0);
    ASSERT_TRUE(id.has_value());
    const TBankValues stored = LoadBank(Db(), *id);
    EXPECT_TRUE(stored.Active);
    // The apostrophe typed in the name is stored as a space: "LHV's" becomes "LHV s".
    EXPECT_EQ(stored.BankName, QStringLiteral("LHV s"));
    // The script above never touches the currency box, so this is the currency a new card proposes
    // by itself: the base currency of today.
    EXPECT_EQ(stored.CurrencyId, localization->GetBaseCurrencyIdToday());

    // The same stored values are loaded into two cards, with only a payment row inserted in
    // between. The difference in the currency box therefore comes from the database at load time,
    // not from the values passed in.
    TfrmEditBanks free;
    free.LoadValues(stored);
    EXPECT_TRUE(free.lstCurrency->isEnabled());
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTS (BANKID) VALUES (?)"), {*id});
    TfrmEditBanks used;
    used.LoadValues(stored);
    EXPECT_FALSE(used.lstCurrency->isEnabled());
}

TEST_P(PaymentWindowTest, ThePaymentTypeCardRefusesACounterThatIsNotWholeAndKeepsAUsedCurrency)
{
    const QStringList before = Types();
    TfrmEditCash card;
    TPaymentTypeValues v;
    v.Type = 1;
    v.CurrencyId = eur;
    card.LoadValues(v);
    EXPECT_TRUE(card.chkActive->isChecked());
    card.edtName->setText(QStringLiteral("Mari's till"));
    Select(card.edtAccounts, cash);
    // A number, yet not a whole one, and it is refused with the same text as input that is no
    // number at all.
    card.edtIncoming->setText(QStringLiteral("1.5"));
    messages.clear();
    card.btnOKClick();
    EXPECT_FALSE(card.Saved);
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "On the field 'sissetuleku number' can be used only numeric values")});
    EXPECT_EQ(Types(), before);
    // Type 2 hides the counters and keeps them; an empty one is 0.
    card.edtIncoming->setText(QStringLiteral("15"));
    // Left empty on purpose: the row read back below shows 0 for it.
    card.edtOutgoing->clear();
    EXPECT_EQ(card.NextField(card.edtType), card.edtIncoming);
    // The list position is one less than the stored type: index 1 is saved as CASHTYPE 2.
    card.edtType->setCurrentIndex(1);
    EXPECT_TRUE(card.edtIncoming->isHidden());
    // The same step led to the incoming counter two lines up; with the counters hidden it goes
    // straight to the accounts.
    EXPECT_EQ(card.NextField(card.edtType), card.edtAccounts);
    card.btnOKClick();
    ASSERT_TRUE(card.Saved);
    // The expected row reads: the name with its apostrophe turned into a space, 15 kept although
    // its box was hidden at saving, 0 for the emptied counter, type 2, active.
    EXPECT_EQ(RowsAsText(Db(),
                         QStringLiteral("SELECT NAME, INCOMINGNR, OUTGOINGNR, CASHTYPE, ACTIVEIN FROM CASH "
                                        "WHERE ID = ?"),
                         {card.SavedId}),
              QStringList{QStringLiteral("Mari s till|15|0|2|1")});

    // Archived payments leave the currency free; a payment locks it.
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTS_ARCHIVE (ARCHIVEID, ID, CASHID) VALUES (1, 7, ?)"),
                 {card.SavedId});
    TfrmEditCash archived;
    archived.LoadValues(LoadPaymentType(Db(), card.SavedId));
    EXPECT_TRUE(archived.edtCurrencies->isEnabled());
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTS (CASHID) VALUES (?)"), {card.SavedId});
    TfrmEditCash used;
    used.LoadValues(LoadPaymentType(Db(), card.SavedId));
    EXPECT_FALSE(used.edtCurrencies->isEnabled());
}

// Each card's Save with the n-th write failing keeps the card open and writes nothing, then saves;
// another workstation saving the same record first leaves one row and the card open.
TEST_P(PaymentWindowTest, EachCardsSaveWithTheNthWriteFailingAndAgainstAnotherWorkstation)
{
    // What the shared loop needs to know about a card, so that both cards go through the same
    // steps. Save returns the Saved flag because the loop only sees the common TForm.
    struct Card {
        const char* Name;
        std::function<QStringList()> Rows;
        // The card on a new record of its own; round 1 is the record the other workstation saves.
        std::function<std::unique_ptr<TForm>(int round)> Open;
        std::function<bool(TForm&)> Save; // true when saved
        std::function<void(TDatabase&)> SaveElsewhere;
        const char* Taken;
    };
    const Card cards[] = {
        {"bank", [this] { return Banks(); },
         [this](int round) {
             auto card = std::make_unique<TfrmEditBanks>();
             // Both rounds use the same bank name and differ in the number alone, so round 1 does
             // not collide with the row that round 0 has saved.
             card->LoadValues(Bank("Race", round ? "EE2" : "EE1", eur));
             return std::unique_ptr<TForm>(std::move(card));
         },
         [](TForm& f) {
             auto& card = static_cast<TfrmEditBanks&>(f);
             card.btnOKClick();
             return card.Saved;
         },
         [this](TDatabase& db) { SaveBank(db, Bank("Race ", " EE2", eur), CurrentBankRules()); },
         BankTakenText},
        {"payment type", [this] { return Types(); },
         [this](int round) {
             auto card = std::make_unique<TfrmEditCash>();
             TPaymentTypeValues v;
             v.Name = round ? QStringLiteral("Race 2") : QStringLiteral("Race");
             v.AccountId = cash;
             v.CurrencyId = eur;
             card->LoadValues(v);
             return std::unique_ptr<TForm>(std::move(card));
         },
         [](TForm& f) {
             auto& card = static_cast<TfrmEditCash&>(f);
             card.btnOKClick();
             return card.Saved;
         },
         [this](TDatabase& db) {
             TPaymentTypeValues v;
             // The trailing blank makes this differ from the open card's "Race 2" only by spacing,
             // and it must still count as the same name. The bank entry does likewise with "Race "
             // and " EE2".
             v.Name = QStringLiteral("Race 2 ");
             v.AccountId = cash;
             v.CurrencyId = eur;
             SavePaymentType(db, v);
         },
         PaymentTypeTakenText},
    };
    for (const Card& c : cards) {
        SCOPED_TRACE(c.Name);
        const QStringList before = c.Rows();
        const std::unique_ptr<TForm> card = c.Open(0);
        // Walks the failure through the save one write at a time on the same card. A save of three
        // writes would fail for n = 1, 2 and 3 and succeed at n = 4, where the fourth write never
        // comes. That last pass also shows that the earlier failures left the card usable.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            messages.clear();
            TDatabase::FailNthWriteForTests(n);
            const bool saved = c.Save(*card);
            // Switched off right after the save, before anything else is done, so that a failure
            // still waiting after a successful save cannot hit a later write.
            TDatabase::FailNthWriteForTests(0);
            if (saved)
                break;
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(c.Rows(), before);
            // Ends the loop if the save never succeeds, which would otherwise run for ever.
            ASSERT_LT(n, 20);
        }
        // Exactly one row more, however many attempts came before: none of the failed ones left
        // anything.
        EXPECT_EQ(c.Rows().size(), before.size() + 1);

        // The same record saved first by another workstation while the card is open: one row, the
        // card's Save refused.
        const std::unique_ptr<TForm> second = c.Open(1);
        // A connection of its own to the same company plays the other workstation. The second card
        // was opened before this save, so it cannot have known of the row when it loaded and has
        // to find the duplicate while saving.
        TDatabase otherDb;
        session.Connect(otherDb);
        c.SaveElsewhere(otherDb);
        otherDb.Close();
        const QStringList saved = c.Rows();
        messages.clear();
        EXPECT_FALSE(c.Save(*second));
        EXPECT_EQ(messages, QStringList{QLatin1String(c.Taken)});
        EXPECT_EQ(c.Rows(), saved);
    }
}

TEST_P(PaymentWindowTest, TheListsNeverDeleteRowOneNorARecordOfAnArchivedDocument)
{
    const int bank = SaveBank(Db(), Bank("Swed", "EE1", eur), CurrentBankRules());
    TPaymentTypeValues v;
    v.Name = QStringLiteral("Till");
    v.AccountId = cash;
    v.CurrencyId = eur;
    const int type = SavePaymentType(Db(), v);
    // The account and the type are used by archived documents only, one through a payment and one
    // through a bill, with no live document pointing at either. This is the case a check of the
    // live tables alone would let through.
    Db().Execute(QStringLiteral("INSERT INTO PAYMENTS_ARCHIVE (ARCHIVEID, ID, BANKID) VALUES (1, 5, ?)"),
                 {bank});
    Db().Execute(QStringLiteral("INSERT INTO BILLS_ARCHIVE (ARCHIVEID, ID, CASHID) VALUES (1, 5, ?)"),
                 {type});
    const QStringList banks = Banks();
    const QStringList types = Types();

    TfrmBanks bankList;
    bankList.Show();
    ASSERT_TRUE(bankList.tblBanks->Locate(QStringLiteral("ID"), 1));
    bankList.btnDelClick();
    ASSERT_TRUE(bankList.tblBanks->Locate(QStringLiteral("ID"), bank));
    bankList.btnDelClick();
    // The 3 is the type that New gives a record made from this list; the row created at the end of
    // the test is stored with CASHTYPE 3.
    TfrmCash typeList(nullptr, 3);
    typeList.Show();
    // The payment types' row 1 is not listed, so Delete never reaches it.
    EXPECT_FALSE(typeList.tblCash->Locate(QStringLiteral("ID"), 1));
    ASSERT_TRUE(typeList.tblCash->Locate(QStringLiteral("ID"), type));
    typeList.btnDelClick();
    // No question was put to the user: a record that may not go is refused before the
    // confirmation, and not after a "yes".
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_EQ(messages, (QStringList{QStringLiteral("Selected bank account is in use. Can not delete"),
                                     QStringLiteral("Payment type is in use. Can not delete")}));
    EXPECT_EQ(Banks(), banks);
    EXPECT_EQ(Types(), types);

    // A free payment type goes after the question; New from this list makes a bill payment type.
    Db().Execute(QStringLiteral("DELETE FROM BILLS_ARCHIVE"));
    // With the archived bill gone nothing uses the type any more, so this time the question
    // appears and its first button confirms the delete.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    ASSERT_TRUE(typeList.tblCash->Locate(QStringLiteral("ID"), type));
    typeList.btnDelClick();
    EXPECT_EQ(Types().size(), types.size() - 1);
    TModalHub::QueueAnswer(TModalAnswer::Do([this](TForm& form) {
        auto& card = static_cast<TfrmEditCash&>(form);
        EXPECT_TRUE(card.edtIncoming->isHidden());
        card.edtName->setText(QStringLiteral("Bill cash"));
        Select(card.edtAccounts, cash);
        card.btnOKClick();
        return card.Saved ? int(mrOk) : int(mrCancel);
    }));
    typeList.btnNewClick();
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT CASHTYPE FROM CASH WHERE NAME = 'Bill cash'")).toInt(), 3);
    // After the card closes, the list stands on the row just made.
    EXPECT_EQ(typeList.FocusedCashId(),
              Db().ExecuteScalar(QStringLiteral("SELECT ID FROM CASH WHERE NAME = 'Bill cash'")).toInt());
    bankList.Close();
    typeList.Close();
}

// Through the main window: each register command opens its list once; "Payment Types" takes the
// mode of its drop-down; "Tax Accounts" turns the open vendor list into the tax accounts.
class PaymentCommandsTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        // The user has to be in the table before OpenUsers and SelectUser run below. Mari is not
        // an administrator, so the commands are tried with an ordinary user's rights.
        Company->Db().ExecuteScript(
            QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"));
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Login = std::make_unique<TfrmUserLogin>();
        Login->Ribbon = Main->dxRibbon1;
        Login->OpenUsers();
        ASSERT_TRUE(Login->SelectUser(QStringLiteral("Mari")));
    }
    void TearDown() override
    {
        // Login holds a pointer to the ribbon of Main, so it goes first, while the main window
        // still exists.
        Login.reset();
        TMainWindowFixture::TearDown();
    }
    // Counts the main window's direct children with this object name. A command that opened a
    // second list would give 2, whether or not that list is visible.
    int Open(const char* name)
    {
        int count = 0;
        for (QObject* child : Main->children())
            if (child->objectName() == QLatin1String(name))
                ++count;
        return count;
    }
    std::unique_ptr<TfrmUserLogin> Login;
};

TEST_F(PaymentCommandsTest, EachCommandOpensItsListOnceInItsMode)
{
    for (const char* command : {"menPurveyors", "menBankAccounts"}) {
        Main->Command(QLatin1String(command))->Click();
        Main->Command(QLatin1String(command))->Click();
    }
    EXPECT_EQ(Open("frmVendors"), 1);
    EXPECT_EQ(Open("frmBanks"), 1);
    auto* vendors = static_cast<TfrmVendors*>(Main->FindOwnedForm(QStringLiteral("frmVendors")));
    ASSERT_NE(vendors, nullptr);
    EXPECT_FALSE(vendors->TaxAccounts());
    Main->Command(QStringLiteral("menTaxAccounts"))->Click();
    EXPECT_EQ(Open("frmVendors"), 1);
    // The command only sets the mode on the main window and opens no second list. The vendor list
    // that is already open takes the mode over when it is activated, which is done by hand on the
    // next line.
    EXPECT_TRUE(Main->TaxAccountsMode);
    vendors->FormActivate();
    EXPECT_TRUE(vendors->TaxAccounts());
    EXPECT_EQ(vendors->Caption(), QStringLiteral("Tax Accounts"));
    // New in that mode is a tax account.
    int type = -1;
    // The card's type is noted while the card is open, and cancelling leaves no vendor behind. The
    // -1 it starts from is no type index the check below accepts, so a card that never opened is
    // noticed.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        type = static_cast<TfrmVendor&>(form).edtType->currentIndex();
        return int(mrCancel);
    }));
    vendors->btnNewClick();
    EXPECT_EQ(type, 1);

    const std::pair<const char*, int> drops[] = {
        {"popCash", 1}, {"popSales", 2}, {"popPurchases", 3}, {"popBank", 4}};
    for (const auto& [menu, mode] : drops) {
        SCOPED_TRACE(menu);
        Main->Command(QStringLiteral("menPaymentTypes"))->Click(QLatin1String(menu));
        Main->Command(QStringLiteral("menPaymentTypes"))->Click(QLatin1String(menu));
        EXPECT_EQ(Open("frmCash"), 1);
        auto* list = static_cast<TfrmCash*>(Main->FindOwnedForm(QStringLiteral("frmCash")));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->NewType(), mode);
        // Frees the list so that the next drop-down has to open a new one in its own mode.
        // Deleting a child also takes it off its parent, so the main window will not delete it
        // again.
        delete list;
    }
}

// A new company has no payment types, only the empty row documents point at when they have none: the
// Cash command says so and opens the list, which shows no row until one is made.
TEST_F(PaymentCommandsTest, TheListOpenedForACompanyWithoutPaymentTypesShowsNoRow)
{
    // Row 1 must really be there; otherwise the empty list below would prove nothing about it
    // being left out.
    ASSERT_EQ(Company->Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM CASH WHERE ID = 1")).toInt(),
              1);
    // Answers the message that the command shows before it opens the list.
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    Main->Command(QStringLiteral("menCash"))->Click();
    auto* list = static_cast<TfrmCash*>(Main->FindOwnedForm(QStringLiteral("frmCash")));
    ASSERT_NE(list, nullptr) << TModalHub::ShownTexts().join(QLatin1Char('|')).toStdString();
    list->Show();
    EXPECT_EQ(list->tblCash->RecordCount(), 0);
    // The grid is checked apart from the table, so a row that the table leaves out but the view
    // still draws would be caught.
    EXPECT_EQ(list->Grid->View()->model()->rowCount(), 0);
    EXPECT_EQ(list->FocusedCashId(), 0);
}

} // namespace
