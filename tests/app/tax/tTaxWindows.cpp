// The VAT rate list and card and the declaration settings on both engines, driven through their
// handlers: the card's refusals and warnings as a table, the rate locked while used, Delete refused by
// the first use, the type list by country, and the settings' period, taxpayer type and kept keys.

#include "app/fMainCommands.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uIniFile.h"
#include "tax/fEditTaxes.h"
#include "tax/fSalesTaxCode.h"
#include "tax/fSalesTaxCodes.h"
#include "tax/fSalesTaxGroup.h"
#include "tax/fSalesTaxGroups.h"
#include "app/frames/fRegisterBase.h"
#include "tax/fTaxDeclarationSettings.h"
#include "tax/fTaxWindows.h"
#include "tax/fTaxes.h"
#include "tax/uSalesTaxCodes.h"
#include "tax/uTaxSettings.h"
#include "tax/uTaxes.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tRows.h"

#include <QComboBox>
#include <QFile>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace {

// Works on one account and one VAT rate, whose ids stay in vat and standard. Tests change
// localization->Country before they build a window, and read messages, which collects what the
// windows say, to see refusals and warnings.
class TaxWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        // When the base set-up has stopped, the inserts are skipped: localization stays null and
        // both ids stay 0. TearDown copes with that, since resetting an empty unique_ptr does
        // nothing.
        if (Stopped())
            return;
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        // The table is emptied so that the rate saved below is its one row. The delete test relies
        // on this when it expects no rows at all after that rate has gone.
        Db().Execute(QStringLiteral("DELETE FROM TAXES"));
        Db().Execute(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, ISPARENT) VALUES ('2410', 'VAT', 0)"));
        // The id has to be read before the next insert, because LastInsertId speaks of the latest
        // one and SaveTax below writes a row too.
        vat = int(Db().LastInsertId());
        TTaxValues v;
        v.Code = QStringLiteral("20");
        v.Name = QStringLiteral("Standard");
        v.Rate = 20;
        v.PurchaseAccountId = v.SalesAccountId = vat;
        standard = SaveTax(Db(), v);
    }
    void TearDown() override
    {
        // Dropped before the base class tears down, the reverse of the order in SetUp.
        localization.reset();
        EngineWindowTest::TearDown();
    }
    // A snapshot of the table, one text per row with the fields joined by "|". The fixed order by
    // ID lets two snapshots be compared directly, so equal lists before and after a refused save
    // show that nothing was added, changed or removed.
    QStringList Taxes()
    {
        return RowsAsText(Db(),
                          QStringLiteral("SELECT ID, CODE, NAME, TAX, PURCHASEACCOUNTID, SALESACCOUNTID, "
                                         "TAXTYPEID FROM TAXES ORDER BY ID"));
    }
    static void Select(QComboBox* box, int id) { box->setCurrentIndex(box->findData(id)); }

    std::unique_ptr<TLocalization> localization;
    int vat = 0, standard = 0;
};

// Each TEST_P of this fixture runs twice, once on the file engine and once on the server engine,
// with CompanyEngineName giving the readable suffix.
INSTANTIATE_TEST_SUITE_P(Engines, TaxWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// Every case starts from a fresh card holding valid values, lets Fill change what the case is
// about, then presses Save. The messages must match exactly, in order, and the table tells whether
// a row was written.
TEST_P(TaxWindowTest, TheCardsChecksKeepItOpenOrSave)
{
    const QString rateRefusal = QStringLiteral("On the field 'Rate:' can be used only numeric values");
    struct Case {
        const char* Name;
        // Runs after the valid values are typed, so a case names just its differences. A field it
        // leaves alone keeps "NEW", "New rate" or 9.
        std::function<void(TfrmEditTaxes&)> Fill;
        QStringList Messages;
        const char* Stored; // the new row's code, nullptr: nothing saved
        // Compared only when Stored is set; the refused cases leave it at 0 without meaning.
        double Rate = 0;
    };
    const Case cases[] = {
        {"empty code",
         [](TfrmEditTaxes& c) { c.edtCode->clear(); },
         {QLatin1String(TaxRequiredText)},
         nullptr},
        {"empty name",
         [](TfrmEditTaxes& c) { c.edtName->clear(); },
         {QLatin1String(TaxRequiredText)},
         nullptr},
        {"rate abc",
         [](TfrmEditTaxes& c) { c.edtRate->setText(QStringLiteral("abc")); },
         {rateRefusal},
         nullptr},
        {"duplicate code",
         [](TfrmEditTaxes& c) { c.edtCode->setText(QStringLiteral("20")); },
         {QLatin1String(TaxTakenText)},
         nullptr},
        {"rate at the limit",
         [](TfrmEditTaxes& c) { c.edtRate->setText(QStringLiteral("100000000")); },
         {},
         "NEW",
         100000000},
        {"rate past the limit",
         [](TfrmEditTaxes& c) {
             // Covers a second rule along the way: the apostrophe is stored as a space, so N'2
             // becomes "N 2". The code must also differ from "NEW", which the case before has
             // saved, or the card would refuse it as taken.
             c.edtCode->setText(QStringLiteral("N'2"));
             // Built with the current decimal separator so that the text is a number under any
             // format settings. One hundredth over the limit is not refused: the row is saved with
             // rate 0 and no message.
             c.edtRate->setText(QStringLiteral("100000000") + FormatSettings().DecimalSeparator +
                                QStringLiteral("01"));
         },
         {},
         "N 2",
         0},
        {"no accounts",
         [](TfrmEditTaxes& c) {
             // Rows saved by earlier cases stay in the table, so this one needs a code of its own
             // as well.
             c.edtCode->setText(QStringLiteral("N3"));
             // Entry 0 leaves the card without an account. Each missing account gives its own
             // message, input first and payable second, but these are warnings: the row is still
             // saved, with the rate 9 typed for every case.
             c.lcbPurchaseAccount->setCurrentIndex(0);
             c.lcbSalesAccount->setCurrentIndex(0);
         },
         {QLatin1String(TaxNoInputAccountText), QLatin1String(TaxNoPayableAccountText)},
         "N3",
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.clear();
        // Taken anew for each case, because the cases that save leave their rows behind.
        const QStringList before = Taxes();
        TfrmEditTaxes card;
        card.SetValues(NewTaxValues(Db()), false);
        // A new rate comes with its purchase account already chosen, here the account from SetUp.
        // That is why the cases that are not about accounts get no account warnings.
        EXPECT_EQ(card.lcbPurchaseAccount->currentData().toInt(), vat);
        card.edtCode->setText(QStringLiteral("NEW"));
        card.edtName->setText(QStringLiteral("New rate"));
        card.edtRate->setText(QStringLiteral("9"));
        c.Fill(card);
        card.btnOKClick();
        EXPECT_EQ(messages, c.Messages);
        // A refusal leaves no new row to load, so the case ends after checking that the card is
        // not marked saved and the table is as before.
        if (!c.Stored) {
            EXPECT_FALSE(card.Saved);
            EXPECT_EQ(Taxes(), before);
            continue;
        }
        // An assertion rather than an expectation, because the lines below load the row through
        // SavedId.
        ASSERT_TRUE(card.Saved);
        const TTaxValues stored = LoadTax(Db(), card.SavedId);
        EXPECT_EQ(stored.Code, QLatin1String(c.Stored));
        EXPECT_EQ(stored.Rate, c.Rate);
    }
}

// A rate typed and left: a number in either separator is shown as the card shows rates, one past the
// limit as the 0 it is saved as, blank text as 0; text that is no number (or may mean two) is refused
// naming the field and stays for the user to mend, and Save refuses it until it is mended.
TEST_P(TaxWindowTest, ATypedRateThatIsNoNumberIsRefusedAndKeptWhenLeft)
{
    // One card serves all the rows and the Save at the end, so the text left by the last row is
    // what Save meets.
    TfrmEditTaxes card;
    card.SetValues(NewTaxValues(Db()), false);
    card.edtCode->setText(QStringLiteral("NEW"));
    card.edtName->setText(QStringLiteral("New rate"));
    // Joins the two halves with the current separator, so shown("12", "50") is 12.50 or 12,50
    // according to the format settings, always with two decimals.
    const auto shown = [](const char* whole, const char* cents) {
        return QLatin1String(whole) + FormatSettings().DecimalSeparator + QLatin1String(cents);
    };
    // The order matters at the end: the last row must be a refused one, since its text stays in
    // the field for the Save check after the loop.
    const struct {
        QString Typed, Shown;
        bool Refused;
    } rows[] = {{QStringLiteral("100000000"), shown("100000000", "00"), false},
                {QStringLiteral("100000000,01"), shown("0", "00"), false},
                {QStringLiteral("12,5"), shown("12", "50"), false},
                {QStringLiteral("12.5"), shown("12", "50"), false},
                {QString(), shown("0", "00"), false},
                {QStringLiteral("abc"), QStringLiteral("abc"), true},
                {QStringLiteral("9,5%"), QStringLiteral("9,5%"), true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Typed.toStdString());
        messages.clear();
        card.edtRate->setText(r.Typed);
        // The exit handler is called directly, in place of the focus leaving the field.
        card.edtRateExit();
        EXPECT_EQ(card.edtRate->text(), r.Shown);
        // The refusal quotes the text as typed, for example: Rate: "abc" is not a number. An
        // accepted text must give no message at all.
        EXPECT_EQ(messages, r.Refused
                                ? QStringList{QStringLiteral("Rate: \"%1\" is not a number").arg(r.Typed)}
                                : QStringList());
    }
    messages.clear();
    const QStringList before = Taxes();
    // The field still holds "9,5%" from the last row. Save refuses it with a wording of its own,
    // different from the one given on leaving the field.
    card.btnOKClick();
    EXPECT_FALSE(card.Saved);
    EXPECT_EQ(messages, QStringList{QStringLiteral("On the field 'Rate:' can be used only numeric values")});
    EXPECT_EQ(Taxes(), before);
    // Saved without leaving the field first, so Save has to read the comma itself. 9.5 has an
    // exact binary form, which makes the plain equality below valid.
    card.edtRate->setText(QStringLiteral("9,5"));
    card.btnOKClick();
    ASSERT_TRUE(card.Saved);
    EXPECT_EQ(LoadTax(Db(), card.SavedId).Rate, 9.5);
}

// Follows one rate through its uses: on an item and an invoice line, then on an archived line
// alone, then on nothing. Delete must refuse in the first two states and ask in the third.
TEST_P(TaxWindowTest, AUsedRateIsLockedAndNotDeleted)
{
    Db().Execute(QStringLiteral("INSERT INTO ARTICLES (CODE, TAXID) VALUES ('A', ?)"), {standard});
    Db().Execute(QStringLiteral("INSERT INTO INVOICEDETAILS (TAXID) VALUES (?)"), {standard});
    TfrmTaxes list(nullptr);
    list.Show();
    ASSERT_TRUE(list.tblTaxes->Locate(QStringLiteral("ID"), standard));
    // One item and one invoice line hold the rate and the result is 3, so the value is not a plain
    // count of those two rows.
    EXPECT_EQ(list.GetTaxUsage(standard), 3);
    list.btnDelClick();
    // Both kinds of use exist, yet a single message comes, and it is the one about items: the
    // first use found ends the check.
    EXPECT_EQ(messages, QStringList{QLatin1String(TaxUsedOnItemsText)});
    // An archived invoice line alone keeps the rate too, and the card's rate is disabled.
    Db().Execute(QStringLiteral("DELETE FROM ARTICLES"));
    // With items and live lines gone, the archive row inserted next is the only use left, so the
    // refusal that follows can come from nothing else.
    Db().Execute(QStringLiteral("DELETE FROM INVOICEDETAILS"));
    Db().Execute(QStringLiteral("INSERT INTO INVOICEDETAILS_ARCHIVE (ARCHIVEID, ID, TAXID) VALUES (1, 1, ?)"),
                 {standard});
    messages.clear();
    list.btnDelClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(TaxUsedOnInvoicesText)});
    // No question was put to the user: the use is checked before the confirmation, not after it.
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    bool rateEnabled = true;
    // The answer has to be queued before Edit is pressed, because the card runs modally inside
    // btnEditClick. The lambda gets that card, notes whether the rate can be edited, renames the
    // rate and saves, then returns the modal result that fits.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& card = static_cast<TfrmEditTaxes&>(form);
        rateEnabled = card.edtRate->isEnabled();
        card.edtName->setText(QStringLiteral("Renamed"));
        card.btnOKClick();
        return card.Saved ? int(mrOk) : int(mrCancel);
    }));
    list.btnEditClick();
    EXPECT_FALSE(rateEnabled);
    // The rename goes through while the rate stays 20: a used rate locks its percentage, not the
    // whole card.
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT NAME, TAX FROM TAXES WHERE ID = ?"), {standard}),
              QStringList{QStringLiteral("Renamed|20")});
    // Free again: the question, then the row goes.
    Db().Execute(QStringLiteral("DELETE FROM INVOICEDETAILS_ARCHIVE"));
    // The rate is free now, so Delete will ask; the queued answer presses btn0 on that question.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    ASSERT_TRUE(list.tblTaxes->Locate(QStringLiteral("ID"), standard));
    list.btnDelClick();
    EXPECT_TRUE(Taxes().isEmpty());
    messages.clear();
    // The list is empty, so Edit gives a message instead of opening a card, and no modal answer is
    // queued for it.
    list.btnEditClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(NoTaxesToEditText)});
    list.Close();
}

TEST_P(TaxWindowTest, TheTypeListFollowsTheCountry)
{
    // Entries counts the types offered and Last is the id behind the final entry. For PL they
    // differ, 8 entries ending in id 9, so a type must be read from the item data and never from
    // its position.
    const struct {
        const char* Country;
        int Entries;
        int Last;
    } countries[] = {{"FI", 6, 6}, {"EE", 7, 7}, {"PL", 8, 9}};
    for (const auto& c : countries) {
        SCOPED_TRACE(c.Country);
        // Set before the card is built, since the entries are checked right after construction
        // with nothing loaded.
        localization->Country = QLatin1String(c.Country);
        TfrmEditTaxes card;
        EXPECT_EQ(card.cbType->count(), c.Entries);
        EXPECT_EQ(card.cbType->itemData(card.cbType->count() - 1).toInt(), c.Last);
    }
    // A stored type the country does not offer is kept.
    localization->Country = QStringLiteral("FI");
    TTaxValues v = LoadTax(Db(), standard);
    // Type 10 lies past the last FI entry, which is 6. Were it lost on loading, opening and saving
    // an old rate would change its type unseen, so Values() must hand it back and the box must
    // show its caption.
    v.TypeId = 10;
    TfrmEditTaxes card;
    card.SetValues(v, false);
    EXPECT_EQ(card.Values().TypeId, 10);
    EXPECT_EQ(card.cbType->currentText(), QStringLiteral("C 12 (box 31 & 32)"));
}

TEST_P(TaxWindowTest, DeclarationSettingsByCountry)
{
    // Reads the stored text straight from the settings, apart from any window, so the checks see
    // what was written and not what a box shows.
    const auto get = [this](const char* key) { return GetUserSetting(Db(), QLatin1String(key)); };
    // Finland: a stored 3 selects the quarter; saving writes only the period.
    localization->Country = QStringLiteral("FI");
    SetUserSetting(Db(), QLatin1String(TaxPeriodKey), QStringLiteral("3"));
    SetUserSetting(Db(), QLatin1String(TaxPayerTypeKey), QStringLiteral("2"));
    SetUserSetting(Db(), QLatin1String(TaxPhoneKey), QStringLiteral("555"));
    {
        TfrmTaxDeclarationSettings settings;
        // The three periods stand for the stored values 1, 3 and 12 in that order, so the stored 3
        // is index 1 and choosing index 2 writes 12.
        EXPECT_EQ(settings.cbDeclarationPeriod->count(), 3);
        EXPECT_EQ(settings.cbDeclarationPeriod->currentIndex(), 1);
        // isHidden() is the right question because the window is never shown: isVisible() would be
        // false for every control, hidden on purpose or not.
        EXPECT_TRUE(settings.cbTaxPayerType->isHidden());
        settings.cbDeclarationPeriod->setCurrentIndex(2);
        settings.btnSaveClick();
        EXPECT_TRUE(settings.Saved);
    }
    EXPECT_EQ(get(TaxPeriodKey), QStringLiteral("12"));
    EXPECT_EQ(get(TaxPayerTypeKey), QStringLiteral("2"));
    EXPECT_EQ(get(TaxPhoneKey), QStringLiteral("555"));
    // Poland: "Not assigned" refuses and writes nothing.
    localization->Country = QStringLiteral("PL");
    SetUserSetting(Db(), QLatin1String(TaxPayerTypeKey), QStringLiteral("0"));
    {
        TfrmTaxDeclarationSettings settings;
        EXPECT_EQ(settings.cbDeclarationPeriod->count(), 2);
        EXPECT_EQ(settings.cbDeclarationPeriod->currentIndex(), 0); // 12 is not offered
        // The stored 0 is neither payer type, so the box falls to index 2, "Not assigned". Indexes
        // 0 and 1 are stored as 1 and 2.
        EXPECT_EQ(settings.cbTaxPayerType->currentIndex(), 2);
        EXPECT_EQ(settings.edtPhone->text(), QStringLiteral("555"));
        settings.cbDeclarationPeriod->setCurrentIndex(1);
        // The blanks around the number are meant: the value stored at the end must be 777 without
        // them.
        settings.edtPhone->setText(QStringLiteral(" 777 "));
        messages.clear();
        settings.btnSaveClick();
        EXPECT_FALSE(settings.Saved);
        EXPECT_EQ(messages, QStringList{QLatin1String(TaxPayerTypeMissingText)});
        // Period and phone were both changed in the window, yet the old 12 and 555 remain. The
        // payer check must therefore come before the first write, or a refused save would leave
        // half the values behind.
        EXPECT_EQ(get(TaxPeriodKey), QStringLiteral("12"));
        EXPECT_EQ(get(TaxPhoneKey), QStringLiteral("555"));
        // Mended in the same window, which must remain usable after the refusal and still hold the
        // period and phone typed earlier.
        settings.cbTaxPayerType->setCurrentIndex(0);
        settings.btnSaveClick();
        EXPECT_TRUE(settings.Saved);
    }
    EXPECT_EQ(get(TaxPeriodKey), QStringLiteral("3"));
    EXPECT_EQ(get(TaxPayerTypeKey), QStringLiteral("1"));
    EXPECT_EQ(get(TaxPhoneKey), QStringLiteral("777"));
}

// The code card's working copy: rows entered July 8 % then January 7 % show January first and store
// NR 1 and 2 with LASTRATE 8; a rate of 150 or -5 is 0 once stored; each card has tables of its own,
// dropped when it goes.
TEST_P(TaxWindowTest, TheCodeCardNumbersItsRatesByDate)
{
    Db().Execute(QStringLiteral(
        "INSERT INTO CONTACTS (CUSTOMERNO, COMPANY, ISTAXCOLLECTOR) VALUES ('TC', 'City', 1)"));
    const int collector = int(Db().LastInsertId());
    QString tables;
    {
        TfrmSalesTaxCode card(0);
        TfrmSalesTaxCode other(0);
        // Two cards can be open at once, so a shared table name would let one edit the rows of the
        // other.
        EXPECT_NE(card.RatesTableName(), other.RatesTableName());
        // Copied now because the card is gone when the table is looked for after the block.
        tables = card.RatesTableName();
        TMemTable* rates = card.tblMemDetails;
        // A new card already has one row, so the first rate is entered by editing it, without
        // inserting.
        EXPECT_EQ(rates->RecordCount(), 1);
        // Writes to whichever row is current, so each further rate needs btnInsertRowClick before
        // it; otherwise it would overwrite the row entered last.
        const auto enter = [&](TDateTime date, double rate) {
            rates->Edit();
            rates->FieldByName(QStringLiteral("PERIODBEGIN"))->SetAsDateTime(date);
            rates->FieldByName(QStringLiteral("TAXRATE"))->SetAsFloat(rate);
            rates->Post();
        };
        enter(EncodeDate(2012, 7, 1), 8);
        card.btnInsertRowClick();
        enter(EncodeDate(2012, 1, 1), 7);
        // The first row must be January although it was entered second: the rows stand in date
        // order, not in order of entry.
        rates->First();
        EXPECT_EQ(rates->FieldByName(QStringLiteral("PERIODBEGIN"))->AsDateTime(), EncodeDate(2012, 1, 1));
        card.btnInsertRowClick();
        // 150 is out of range and becomes 0 as soon as the row is posted, without a refusal.
        enter(EncodeDate(2013, 1, 1), 150);
        EXPECT_EQ(rates->FieldByName(QStringLiteral("TAXRATE"))->AsFloat(), 0.0);
        // Removes the 2013 row, which is still current, leaving January and July to be saved.
        card.btnDeleteRowClick();
        // The checks in their order, untranslated.
        card.btnOkClick();
        card.edtName->setText(QStringLiteral("City tax"));
        card.btnOkClick();
        card.edtAccount->setCurrentIndex(card.edtAccount->findData(vat));
        card.btnOkClick();
        // Three presses of Save, each after mending what the one before complained of. The
        // messages are not cleared in between, so the list shows one per press and their order:
        // name, account, collector.
        EXPECT_EQ(messages, (QStringList{QLatin1String(SalesTaxNameMissingText),
                                         QLatin1String(SalesTaxAccountMissingText),
                                         QLatin1String(SalesTaxCollectorMissingText)}));
        card.edtTaxCollector->setCurrentIndex(card.edtTaxCollector->findData(collector));
        card.btnOkClick();
        ASSERT_TRUE(card.Saved);
        EXPECT_EQ(RowsAsText(Db(),
                             QStringLiteral("SELECT NR, TAXRATE FROM SALESTAXCODESDETAILS WHERE PARENTID = ? "
                                            "ORDER BY PERIODBEGIN"),
                             {card.SavedId}),
                  (QStringList{QStringLiteral("1|7"), QStringLiteral("2|8")}));
        // The latest rate by date is 8, from July. The 7 for January was entered after it, so
        // taking the rate entered last would give the wrong value here.
        EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT LASTRATE FROM SALESTAXCODES")).toDouble(), 8.0);
    }
    TMemTable gone(tables);
    EXPECT_FALSE(gone.Exists());
    // A group of empty rows is refused; a code in a group stays.
    const int code = Db().ExecuteScalar(QStringLiteral("SELECT ID FROM SALESTAXCODES")).toInt();
    {
        TfrmSalesTaxGroup group(0);
        group.edtName->setText(QStringLiteral("Local"));
        // Adds one more row without a code: rows alone do not make a group, at least one must hold
        // a code.
        group.btnInsertRowClick();
        messages.clear();
        group.btnSaveClick();
        EXPECT_EQ(messages, QStringList{QLatin1String(SalesTaxGroupEmptyText)});
        EXPECT_FALSE(group.Saved);
        // Gives the current row a code and leaves the other empty. The check on the stored rows
        // below finds this one code, so the empty row is dropped on saving.
        group.SetCurrentCode(code);
        group.btnSaveClick();
        ASSERT_TRUE(group.Saved);
    }
    EXPECT_EQ(RowsAsText(Db(), QStringLiteral("SELECT SALESTAXCODEID FROM SALESTAXGROUPSDETAILS")),
              QStringList{QString::number(code)});
    TfrmSalesTaxCodes list(nullptr);
    list.Show();
    // The button does not give the use away: it is enabled, and the refusal comes on the click,
    // again without a question first.
    EXPECT_TRUE(list.btnDel->isEnabled());
    messages.clear();
    list.btnDelClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(SalesTaxCodeInUseText)});
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    list.Close();
}

// Each card's save with the n-th write failing: the card stays open, nothing is written; then the same
// name saved first by another workstation while a card is open: one row, the card's Save refused.
TEST_P(TaxWindowTest, CardsSavingWithAFailingWriteOrAfterAnotherWorkstation)
{
    Db().Execute(QStringLiteral(
        "INSERT INTO CONTACTS (CUSTOMERNO, COMPANY, ISTAXCOLLECTOR) VALUES ('TC', 'City', 1)"));
    const int collector = int(Db().LastInsertId());
    // The group card needs an existing code to put in its row; this one serves both the card and
    // the save from elsewhere.
    Db().Execute(
        QStringLiteral(
            "INSERT INTO SALESTAXCODES (NAME, TAXOWNER, ACCOUNTID, LASTRATE) VALUES ('Old', ?, ?, 1)"),
        {collector, vat});
    const int old = int(Db().LastInsertId());
    // Puts three unlike cards behind the same few functions, so that one loop can take each of
    // them through the same steps.
    struct Card {
        const char* Name;
        // Where a card has detail rows, the statement uses a LEFT JOIN from the header. A header
        // left behind without its details would still appear, so a half-written save cannot pass
        // as unchanged.
        QString Rows;                                               // the statement of the card's rows
        std::function<std::unique_ptr<TForm>(const QString&)> Open; // a card for a new record of the name
        std::function<bool(TForm&)> Save;
        // Saves a record of the same name through the given connection with the plain save
        // function, no window involved.
        std::function<void(TDatabase&, const QString&)> SaveElsewhere;
        const char* Taken;
    };
    const Card cards[] = {
        {"VAT rate", QStringLiteral("SELECT ID, CODE, TAX FROM TAXES ORDER BY ID"),
         [this](const QString& code) {
             auto card = std::make_unique<TfrmEditTaxes>();
             card->SetValues(NewTaxValues(Db()), false);
             card->edtCode->setText(code);
             card->edtName->setText(QStringLiteral("Reduced"));
             card->edtRate->setText(QStringLiteral("9"));
             return std::unique_ptr<TForm>(std::move(card));
         },
         [](TForm& f) {
             // The cast holds because Save is only given forms made by Open of the same entry; the
             // other entries depend on this too.
             auto& card = static_cast<TfrmEditTaxes&>(f);
             card.btnOKClick();
             return card.Saved;
         },
         [](TDatabase& db, const QString& code) {
             TTaxValues v;
             v.Code = code;
             v.Name = QStringLiteral("Elsewhere");
             SaveTax(db, v);
         },
         TaxTakenText},
        {"sales tax code",
         QStringLiteral("SELECT s.ID, s.NAME, s.LASTRATE, d.PERIODBEGIN, d.NR FROM SALESTAXCODES s LEFT JOIN "
                        "SALESTAXCODESDETAILS d ON d.PARENTID = s.ID ORDER BY s.ID, d.NR"),
         [this, collector](const QString& name) {
             auto card = std::make_unique<TfrmSalesTaxCode>(0);
             card->edtName->setText(name);
             card->edtTaxCollector->setCurrentIndex(card->edtTaxCollector->findData(collector));
             card->edtAccount->setCurrentIndex(card->edtAccount->findData(vat));
             card->tblMemDetails->Edit();
             card->tblMemDetails->FieldByName(QStringLiteral("PERIODBEGIN"))
                 ->SetAsDateTime(EncodeDate(2014, 1, 1));
             card->tblMemDetails->FieldByName(QStringLiteral("TAXRATE"))->SetAsFloat(4);
             card->tblMemDetails->Post();
             return std::unique_ptr<TForm>(std::move(card));
         },
         [](TForm& f) {
             auto& card = static_cast<TfrmSalesTaxCode&>(f);
             card.btnOkClick();
             return card.Saved;
         },
         [collector, this](TDatabase& db, const QString& name) {
             TSalesTaxCodeValues v;
             v.Name = name;
             v.TaxOwner = collector;
             v.AccountId = vat;
             TSalesTaxRate r;
             r.PeriodBegin = EncodeDate(2014, 1, 1);
             v.Rates = {r};
             SaveSalesTaxCode(db, v);
         },
         SalesTaxCodeTakenText},
        {"sales tax group",
         QStringLiteral("SELECT g.ID, g.NAME, d.SALESTAXCODEID FROM SALESTAXGROUPS g LEFT JOIN "
                        "SALESTAXGROUPSDETAILS d ON d.SALESTAXGROUPSID = g.ID ORDER BY g.ID, d.ID"),
         [old](const QString& name) {
             auto card = std::make_unique<TfrmSalesTaxGroup>(0);
             card->edtName->setText(name);
             card->SetCurrentCode(old);
             return std::unique_ptr<TForm>(std::move(card));
         },
         [](TForm& f) {
             auto& card = static_cast<TfrmSalesTaxGroup&>(f);
             card.btnSaveClick();
             return card.Saved;
         },
         [old](TDatabase& db, const QString& name) {
             TSalesTaxGroupValues g;
             g.Name = name;
             g.CodeIds = {old};
             SaveSalesTaxGroup(db, g);
         },
         SalesTaxGroupTakenText},
    };
    for (const Card& c : cards) {
        SCOPED_TRACE(c.Name);
        const QStringList before = RowsAsText(Db(), c.Rows);
        // The same card is used for every failing round, so a failed save must leave its values
        // and its rows ready for another try.
        const std::unique_ptr<TForm> card = c.Open(QStringLiteral("First"));
        // Fails the first write, then the second, and so on, until n exceeds the number of writes
        // and the save succeeds. A save of three writes would fail at 1, 2 and 3 and pass at 4, so
        // the test need not know the number.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            messages.clear();
            TDatabase::FailNthWriteForTests(n);
            const bool saved = c.Save(*card);
            // Disarmed at once, whether or not the save failed, so that the failure cannot strike
            // a later write.
            TDatabase::FailNthWriteForTests(0);
            if (saved)
                break;
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(RowsAsText(Db(), c.Rows), before);
            // Ends the test if the save never succeeds; without a bound the loop would not stop.
            ASSERT_LT(n, 20);
        }
        EXPECT_NE(RowsAsText(Db(), c.Rows), before);

        // Opened before the other connection saves the name, so nothing known at opening can
        // reveal the clash. It has to be found when Save is pressed.
        const std::unique_ptr<TForm> second = c.Open(QStringLiteral("Second"));
        TDatabase otherDb;
        session.Connect(otherDb);
        c.SaveElsewhere(otherDb, QStringLiteral("Second"));
        otherDb.Close();
        // Taken after the other save and so includes its row; the refused card must neither add to
        // it nor change it.
        const QStringList saved = RowsAsText(Db(), c.Rows);
        messages.clear();
        EXPECT_FALSE(c.Save(*second));
        EXPECT_EQ(messages, QStringList{QLatin1String(c.Taken)});
        EXPECT_EQ(RowsAsText(Db(), c.Rows), saved);
    }
}

// The list's Delete with the n-th write failing: the rate stays and the failure is raised; another
// workstation that puts the rate on an item on its own connection while the question is open has the
// delete refused, the rate kept.
TEST_P(TaxWindowTest, TheListsDeleteWithAFailingWriteOrAfterAnotherWorkstation)
{
    TTaxValues v = LoadTax(Db(), standard);
    // With Id 0 the loaded copy is saved as a new rate and does not overwrite the standard one.
    // The code has to change as well, since codes are unique.
    v.Id = 0;
    v.Code = QStringLiteral("9");
    v.Name = QStringLiteral("Reduced");
    v.Rate = 9;
    const int reduced = SaveTax(Db(), v);
    const auto kept = [this](int id) {
        return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM TAXES WHERE ID = ?"), {id}).toInt();
    };
    TfrmTaxes list(nullptr);
    list.Show();
    ASSERT_TRUE(list.tblTaxes->Locate(QStringLiteral("ID"), standard));
    TDatabase other;
    session.Connect(other);
    // Runs while the question is open, after the rate was found free and before it is deleted. The
    // item is added in that gap, so the delete must check the use again after the answer and not
    // rely on the first look.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& dialog) {
        other.Execute(QStringLiteral("INSERT INTO ARTICLES (CODE, TAXID) VALUES ('A', ?)"), {standard});
        dialog.findChild<QPushButton*>(QStringLiteral("btn0"))->click();
        return int(mrNone);
    }));
    messages.clear();
    list.btnDelClick();
    other.Close();
    EXPECT_EQ(messages, QStringList{QLatin1String(TaxUsedOnItemsText)});
    EXPECT_EQ(kept(standard), 1);

    ASSERT_TRUE(list.tblTaxes->Locate(QStringLiteral("ID"), reduced));
    // Same scheme as for the cards: n grows until no write fails. The list has no Saved flag, so
    // the end is seen by the row being gone. Each round asks again and needs its own queued
    // answer.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        messages.clear();
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        TDatabase::FailNthWriteForTests(n);
        list.btnDelClick();
        TDatabase::FailNthWriteForTests(0);
        if (kept(reduced) == 0)
            break;
        // The failure is said in the list's message window and the rate stays.
        EXPECT_EQ(messages.size(), 1);
        ASSERT_LT(n, 10);
    }
    EXPECT_EQ(kept(standard), 1);
    list.Close();
}

// The declaration settings' save with the n-th write failing keeps every stored value; after another
// workstation saved its own on its own connection, this window's values stand whole.
TEST_P(TaxWindowTest, DeclarationSettingsSaveWithAFailingWriteOrAfterAnotherWorkstation)
{
    localization->Country = QStringLiteral("PL");
    // The four values in a fixed order: period, payer type, phone, department. The expected lists
    // below follow it.
    const auto stored = [this] {
        QStringList values;
        for (const char* key : {TaxPeriodKey, TaxPayerTypeKey, TaxPhoneKey, TaxDepartmentKey})
            values << GetUserSetting(Db(), QLatin1String(key));
        return values;
    };
    SetUserSetting(Db(), QLatin1String(TaxPeriodKey), QStringLiteral("1"));
    SetUserSetting(Db(), QLatin1String(TaxPayerTypeKey), QStringLiteral("2"));
    SetUserSetting(Db(), QLatin1String(TaxPhoneKey), QStringLiteral("555"));
    SetUserSetting(Db(), QLatin1String(TaxDepartmentKey), QStringLiteral("Office"));
    const QStringList before = stored();
    {
        TfrmTaxDeclarationSettings settings;
        settings.cbDeclarationPeriod->setCurrentIndex(1);
        settings.cbTaxPayerType->setCurrentIndex(0);
        settings.edtPhone->setText(QStringLiteral("777"));
        settings.edtTaxDepartment->setText(QStringLiteral("North"));
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            messages.clear();
            TDatabase::FailNthWriteForTests(n);
            settings.btnSaveClick();
            TDatabase::FailNthWriteForTests(0);
            if (settings.Saved)
                break;
            EXPECT_EQ(messages.size(), 1);
            // All four must be unchanged whichever write failed, so the values are saved as one
            // unit: a failure at a later key also undoes the earlier ones.
            EXPECT_EQ(stored(), before);
            ASSERT_LT(n, 20);
        }
    }
    // Period index 1 is stored as 3 and payer index 0 as 1.
    const QStringList mine = {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("777"),
                              QStringLiteral("North")};
    EXPECT_EQ(stored(), mine);

    // Opened while the values above are stored, so it holds period 3, payer 1 and North before the
    // other connection writes.
    TfrmTaxDeclarationSettings settings;
    settings.edtPhone->setText(QStringLiteral("888"));
    TDatabase other;
    session.Connect(other);
    TTaxDeclarationSettings elsewhere;
    // Differs from the open window in all four values (index 0 is stored as 1, payer index 1 as
    // 2), so any value taken over from the other save would show.
    elsewhere.PeriodIndex = 0;
    elsewhere.PayerIndex = 1;
    elsewhere.Phone = QStringLiteral("999");
    elsewhere.TaxDepartment = QStringLiteral("South");
    EXPECT_TRUE(SaveTaxDeclarationSettings(other, QStringLiteral("PL"), elsewhere).isEmpty());
    other.Close();
    settings.btnSaveClick();
    ASSERT_TRUE(settings.Saved);
    // The last save wins as a whole. Only the phone was edited here, yet period, payer type and
    // department also return to what this window loaded.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("888"),
                                     QStringLiteral("North")}));
}

TEST(TaxWindowsRegistration, EveryTargetHasItsWindow)
{
    RegisterTaxWindows();
    for (const char* target : {"frmTaxes", "frmTaxDeclarationSettings", "frmSalesTaxCodes",
                               "frmSalesTaxGroups", "frmReportSalesTaxLiability"}) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(bool(WindowFactory(QLatin1String(target))));
        // Other tests take these commands as ones without a window.
        RegisterWindowFactory(QLatin1String(target), {});
    }
}

TEST(TaxDeclarationSettingsValues, StoredValuesThatAreNoWholeNumbers)
{
    // Period is the index when three periods are offered, Payer the payer index. A "3" is period 1
    // but no payer type, so it gives 2; a "2" is no period, so 0, but payer 1. Text that is no
    // whole number, such as "3.0" or "x", falls to 0 and 2, while blanks around a number are
    // ignored.
    const struct {
        const char* Stored;
        int Period;
        int Payer;
    } cases[] = {{"1", 0, 0},   {"3", 1, 2}, {"12", 2, 2}, {"2", 0, 1},
                 {"3.0", 0, 2}, {"x", 0, 2}, {"", 0, 2},   {" 3 ", 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(TaxPeriodIndexOf(QLatin1String(c.Stored), 3), c.Period);
        EXPECT_EQ(TaxPayerIndexOf(QLatin1String(c.Stored)), c.Payer);
    }
    // With one period offered, 12 would point past the list, so the index falls back to 0. The
    // next line shows a country with such a list.
    EXPECT_EQ(TaxPeriodIndexOf(QStringLiteral("12"), 1), 0);
    EXPECT_EQ(TaxPeriodCaptions(QStringLiteral("EE")).size(), 1);
}

} // namespace

// Tab and Enter on the cards: the fields lead into the grid; on the code card's rate column and on a
// group row that has a code they go to the next row, appending one after the last; the group's code
// lookup offers only the codes no row holds yet.
TEST_P(TaxWindowTest, TheCardsMoveOnTabAndEnterAndOfferOnlyFreeCodes)
{
    {
        TfrmSalesTaxCode card(0);
        card.show();
        card.edtName->setFocus();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // The key is handed over directly; true means the card dealt with it and made the move
        // itself. The same event object is used again for the grid below.
        EXPECT_TRUE(card.PreviewKey(&tab));
        // focusWidget() names the child that holds the focus within this window, so the check does
        // not need the window to be active on the desktop.
        EXPECT_EQ(card.focusWidget(), card.edtTaxCollector);
        card.edtAccount->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        EXPECT_TRUE(card.PreviewKey(&enter));
        EXPECT_EQ(card.focusWidget(), card.grdRates->View());
        EXPECT_EQ(card.grdRates->FocusedRow(), 0);
        // The period column keeps the grid's own move; the rate column on the last row adds one.
        EXPECT_FALSE(card.GridKey(&tab));
        card.grdRates->SetFocusedColumn(card.grdRates->ColumnByName(QStringLiteral("colTaxRate")));
        // Row 0 is the only row and the rate its last column, so Enter appends row 1 and puts the
        // focus on its period, ready for typing.
        EXPECT_TRUE(card.GridKey(&enter));
        EXPECT_EQ(card.tblMemDetails->RecordCount(), 2);
        EXPECT_EQ(card.grdRates->FocusedRow(), 1);
        EXPECT_EQ(card.grdRates->FocusedColumn()->FieldName(), QStringLiteral("PERIODBEGIN"));
        // Back to row 0, which now has a row after it: Tab from the rate must move to row 1 and
        // leave the count at 2.
        card.grdRates->FocusFirstColumn(0);
        card.grdRates->SetFocusedColumn(card.grdRates->ColumnByName(QStringLiteral("colTaxRate")));
        EXPECT_TRUE(card.GridKey(&tab));
        EXPECT_EQ(card.tblMemDetails->RecordCount(), 2);
        EXPECT_EQ(card.grdRates->FocusedRow(), 1);
        card.btnCancelClick();
    }
    Db().Execute(QStringLiteral(
        "INSERT INTO CONTACTS (CUSTOMERNO, COMPANY, ISTAXCOLLECTOR) VALUES ('TC', 'City', 1)"));
    const int collector = int(Db().LastInsertId());
    const auto addCode = [&](const char* name) {
        Db().Execute(QStringLiteral("INSERT INTO SALESTAXCODES (NAME, TAXOWNER, LASTRATE, ACCOUNTID) "
                                    "VALUES (?, ?, 5, ?)"),
                     {QLatin1String(name), collector, vat});
        return int(Db().LastInsertId());
    };
    const int city = addCode("City");
    addCode("County");
    TfrmSalesTaxGroup group(0);
    group.show();
    group.edtName->setFocus();
    // Qt::Key_Enter is the keypad key, while the code card above was given Key_Return; the cards
    // must take both.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
    EXPECT_TRUE(group.PreviewKey(&enter));
    EXPECT_EQ(group.focusWidget(), group.grdCodes->View());
    EXPECT_FALSE(group.GridKey(&enter)); // a row without a code: nothing special
    EXPECT_EQ(group.tblMembers->RecordCount(), 1);
    group.SetCurrentCode(city);
    EXPECT_TRUE(group.GridKey(&enter));
    EXPECT_EQ(group.tblMembers->RecordCount(), 2);
    EXPECT_EQ(group.grdCodes->FocusedRow(), 1);
    // The second row's lookup: City is held by the first row.
    TGridColumn* code = group.grdCodes->ColumnByName(QStringLiteral("colCode"));
    group.grdCodes->SetFocusedColumn(code);
    // The lookup editor is asked for only once the cell is being edited, and its list is read
    // while it is dropped down.
    group.grdCodes->ShowEditor();
    TDBLookupBox* lookup = group.grdCodes->LookupEditor();
    ASSERT_NE(lookup, nullptr);
    lookup->DropDown();
    ASSERT_TRUE(lookup->DroppedDown());
    QStringList offered;
    for (int i = 0; i < lookup->ListGrid()->Model()->rowCount(); ++i)
        offered << lookup->ListGrid()->DisplayText(i,
                                                   lookup->ListGrid()->Columns().at(lookup->ListFieldIndex));
    lookup->CloseUp(false);
    EXPECT_EQ(offered, QStringList{QStringLiteral("County")});
    QCoreApplication::processEvents();
    // City is missing from the list of the second row, but the first row must still show its name:
    // narrowing the choice must not blank a code already held.
    EXPECT_EQ(group.grdCodes->DisplayText(0, code), QStringLiteral("City"));
    group.btnCancelClick();
}

// The groups list keeps its placement in "forms.ini" under its own section, not the window's name.
TEST_P(TaxWindowTest, TheGroupsListKeepsItsPlacementInItsOwnSection)
{
    const QString ini = RegisterPrivateFolder() + QStringLiteral("forms.ini");
    // Clears what an earlier run may have left, so that the values read below come from this test.
    QFile::remove(ini);
    {
        TMemIniFile file(ini);
        file.WriteInteger(TfrmSalesTaxGroups::PlacementSection(), QStringLiteral("Left"), 40);
        file.WriteInteger(TfrmSalesTaxGroups::PlacementSection(), QStringLiteral("Top"), 30);
        file.WriteInteger(TfrmSalesTaxGroups::PlacementSection(), QStringLiteral("Width"), 611);
        file.WriteInteger(TfrmSalesTaxGroups::PlacementSection(), QStringLiteral("Height"), 433);
        // Changes to the ini object stay in memory until this call; without it the list would find
        // no file to read.
        file.UpdateFile();
    }
    auto* list = new TfrmSalesTaxGroups(nullptr);
    list->Show();
    EXPECT_EQ(list->width(), 611);
    EXPECT_EQ(list->objectName(), QStringLiteral("frmSalesTaxGroups"));
    // A size other than the stored 611 by 433, so the 620 read afterwards can only have been
    // written on closing.
    list->resize(620, 440);
    list->Close();
    // A new object, made after Close, because the contents are read when it is created.
    TMemIniFile file(ini);
    EXPECT_EQ(file.ReadInteger(TfrmSalesTaxGroups::PlacementSection(), QStringLiteral("Width"), 0), 620);
    EXPECT_FALSE(file.ValueExists(QStringLiteral("frmSalesTaxGroups"), QStringLiteral("Width")));
}
