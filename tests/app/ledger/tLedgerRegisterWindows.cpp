/*
 * Drives the register windows for departments, countries, currencies and groups, together with
 * their edit dialogs, against a test company. A case queues the answer to a modal window first and
 * then calls the button handler that opens it, so the answer runs inside that call and the checks
 * after it see the finished result. Outcomes are read from the database rows, from the state of
 * the open list window and from the message texts gathered in one shared list. Cases empty that
 * list as they go, so a later check sees just the new texts.
 */
#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "ledger/fCountries.h"
#include "ledger/fCurrencies.h"
#include "ledger/fDivisions.h"
#include "ledger/fEditBase.h"
#include "ledger/fEditCountries.h"
#include "ledger/fEditDivisions.h"
#include "ledger/fEditGroups.h"
#include "ledger/fGroups.h"
#include "app/frames/fRegisterBase.h"
#include "ledger/uCurrencies.h"
#include "ledger/uDeleteRecords.h"
#include "ledger/uDivisions.h"
#include "ledger/uGroups.h"
#include "ledger/uISO3166Countries.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/ledger/tLedgerSession.h"
#include "tests/support/tRows.h"
#include "tests/support/uCompanyFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Has no tie to the test framework: the derived fixture passes in the engine and calls Open and
// Close around a case.
class LedgerRegisterWindowsBase {
protected:
    // The modal hub and the clock are set through static calls, not on an object of the fixture,
    // so they are put in a known state before the company opens. The clock stands at 10:00 on 6
    // May 2014, after the euro date of 1 January 2011 set below, so a case runs with Estonia
    // already in the euro.
    void Open(TCompanyEngine engine)
    {
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        SetClockForTests(EncodeDate(2014, 5, 6) + EncodeTime(10, 0, 0, 0));
        company = std::make_unique<TLedgerCompany>(engine);
        data = company->Open(privateDir.path(), messages);
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        localization->EuroDate = EncodeDate(2011, 1, 1);
        dialog = std::make_unique<TfrmDialog>();
    }
    void Close()
    {
        // Zero switches the failing write off. A case that leaves early through an ASSERT could
        // still have it armed, and as the setting does not belong to one database object it would
        // hit the next case.
        TDatabase::FailNthWriteForTests(0);
        dialog.reset();
        localization.reset();
        InstallWindowHooks();
        // TearDown also runs when SetUp stopped before Open, and then there is no data module to
        // end the session on.
        if (data)
            data->SetSessionActive(false);
        data.reset();
        TModalHub::Reset();
        ResetClockForTests();
    }
    TDatabase& Db() { return *data->database; }
    // Returns one value as an int, so it serves for ids and single columns as well as for
    // COUNT(*). A null value reads as 0.
    int Count(const QString& sql, const QVariantList& values = {})
    {
        return Db().ExecuteScalar(sql, values).toInt();
    }
    // Answers the next modal window with the action, run on the window as type T.
    template <typename T> static void Answer(std::function<void(T&)> action)
    {
        // The action has to press a button that closes the window, because mrNone does not end it.
        // The cast is unchecked: T must be the class, or a base class, of the window that opens
        // next.
        TModalHub::QueueAnswer(TModalAnswer::Do([action](TForm& form) {
            action(static_cast<T&>(form));
            return mrNone;
        }));
    }
    template <typename T> static std::unique_ptr<T> Shown(std::unique_ptr<T> window)
    {
        // The caller gets the window back as a local, so it is destroyed at the end of the test
        // body, before TearDown drops the data module it works on.
        window->Show();
        return window;
    }

    // Declared first and therefore destroyed last: the company outlives the data module opened on
    // it. Close does not reset it and leaves it to the fixture's destructor.
    std::unique_ptr<TLedgerCompany> company;
    std::unique_ptr<TData> data;
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmDialog> dialog;
    QTemporaryDir privateDir;
    QStringList messages;
};

// Every case runs on a company folder and on a company database on a server.
class LedgerRegisterWindowsTest : public LedgerRegisterWindowsBase,
                                  public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        // Stands ahead of Open, so the question of a server is settled before a company is created
        // on that engine.
        ZOLBEK_REQUIRE_SERVER_FOR(GetParam());
        Open(GetParam());
    }
    void TearDown() override { Close(); }
};

TEST_P(LedgerRegisterWindowsTest, DepartmentsThroughTheirDialog)
{
    auto window = Shown(std::make_unique<TfrmDivisions>());
    EXPECT_FALSE(window->btnEdit->isEnabled());
    // Calling the handler directly gets past the disabled button and reaches the handler's own
    // check for an empty list.
    window->btnEditClick();
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("No departments found to edit"));

    Answer<TfrmEditDivisions>([](TfrmEditDivisions& d) {
        d.edtCode->setText(QStringLiteral("T'"));
        d.edtName->setText(QStringLiteral("Tallinn"));
        d.edtPrefix->setText(QStringLiteral("A-"));
        d.edtInvoiceNr->setText(QStringLiteral("57"));
        d.edtSuffix->setText(QStringLiteral("/24"));
        d.btnSaveClick();
    });
    window->btnNewClick();
    const auto rows =
        Db().ExecuteRows(QStringLiteral("SELECT ID, CODE, INVOICENR, STOCKINNR FROM DIVISIONS WHERE "
                                        "NAME = 'Tallinn'"));
    // Has to be an ASSERT: the lines below index rows[0], and its id serves the rest of the case.
    ASSERT_EQ(rows.size(), 1u);
    // The apostrophe typed in the code is stored as a space, "T'" becoming "T ". That is why the
    // next dialog types "T " to run into the taken code.
    EXPECT_EQ(rows[0][1], QVariant(QStringLiteral("T ")));
    EXPECT_EQ(rows[0][2], QVariant(57));
    // Nothing was typed for this counter, and it is stored as NULL rather than 0.
    EXPECT_TRUE(rows[0][3].isNull());
    EXPECT_TRUE(window->btnEdit->isEnabled());
    EXPECT_EQ(window->FocusedDivisionId(), rows[0][0].toInt());

    // A taken code and a counter with a letter keep the dialog open; nothing is written.
    const QString before = QString::number(Count(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS")));
    Answer<TfrmEditDivisions>([](TfrmEditDivisions& d) {
        d.edtCode->setText(QStringLiteral("T "));
        d.edtName->setText(QStringLiteral("Other"));
        d.btnSaveClick();
        EXPECT_TRUE(d.IsModal());
        d.btnCancelClick();
    });
    window->btnNewClick();
    EXPECT_EQ(messages.takeFirst(), QLatin1String(DivisionCodeTakenText));
    EXPECT_EQ(QString::number(Count(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS"))), before);
    // The same dialog takes both attempts: "5x" is refused with one message and leaves it open,
    // then "58" is saved and closes it. The count of 58 below shows that the second Save wrote.
    Answer<TfrmEditDivisions>([](TfrmEditDivisions& d) {
        EXPECT_EQ(d.edtInvoiceNr->text(), QStringLiteral("57"));
        EXPECT_EQ(d.Caption(), QStringLiteral("Department Detail"));
        d.edtInvoiceNr->setText(QStringLiteral("5x"));
        d.btnSaveClick();
        d.edtInvoiceNr->setText(QStringLiteral("58"));
        d.btnSaveClick();
    });
    window->btnEditClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(DivisionNumberText)});
    messages.clear();
    EXPECT_EQ(Count(QStringLiteral("SELECT INVOICENR FROM DIVISIONS WHERE ID = ?"), {rows[0][0]}), 58);

    // Used by a user: refused; once free, "No" keeps it and "Yes" deletes it.
    Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, DIVISIONID) VALUES ('Mari', ?)"), {rows[0][0]});
    // No answer is queued for this click, since the refusal has to come before the question.
    window->btnDelClick();
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("Department is in use. Can not delete"));
    Db().Execute(QStringLiteral("DELETE FROM USERS WHERE USERNAME = 'Mari'"));
    // In this question btn1 is "No" and btn0 is "Yes", so the row count stays 1 here and falls to
    // 0 after the last click of the case.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnDelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS WHERE ID = ?"), {rows[0][0]}), 1);
    // A delete that fails on its write keeps the row and says so in the list's message window.
    TDatabase::FailNthWriteForTests(1);
    // The failing write is armed already, so "Yes" leads to a DELETE that fails. It is switched
    // off right after the click, or the next attempt would not be a clean one.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelClick();
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS WHERE ID = ?"), {rows[0][0]}), 1);
    ASSERT_EQ(messages.size(), 1);
    messages.clear();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM DIVISIONS WHERE ID = ?"), {rows[0][0]}), 0);
    EXPECT_FALSE(window->btnDel->isEnabled());
    EXPECT_TRUE(messages.isEmpty());
}

// Finland has no suffix: neither the grid nor the dialog shows it, and a stored one stays.
TEST_P(LedgerRegisterWindowsTest, FinnishDepartmentsShowNoSuffix)
{
    // Set before the window is created, because the suffix column is checked as soon as the window
    // is shown.
    localization->Country = QStringLiteral("FI");
    Db().Execute(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME, SUFFIX) VALUES ('H', 'Helsinki', '/X')"));
    auto window = Shown(std::make_unique<TfrmDivisions>());
    EXPECT_FALSE(window->Grid->ColumnByName(QStringLiteral("colSuffix"))->Visible());
    Answer<TfrmEditDivisions>([](TfrmEditDivisions& d) {
        // isHidden() is true just for a widget that was hidden itself. isVisible() would also be
        // false because of a parent that is not on screen.
        EXPECT_TRUE(d.edtSuffix->isHidden());
        EXPECT_TRUE(d.lblSuffix->isHidden());
        d.edtName->setText(QStringLiteral("Helsingfors"));
        d.btnSaveClick();
    });
    window->btnEditClick();
    // Looking the row up by its new name proves that Save went through, and "/X" proves that the
    // hidden field did not overwrite the suffix.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT SUFFIX FROM DIVISIONS WHERE NAME = 'Helsingfors'")),
              QVariant(QStringLiteral("/X")));
}

TEST_P(LedgerRegisterWindowsTest, CountriesArePickedFromTheList)
{
    // Removes the country rows the company may start with, so that Edit meets an empty list.
    Db().Execute(QStringLiteral("DELETE FROM COMBO WHERE Type = 'country'"));
    auto window = Shown(std::make_unique<TfrmCountries>());
    window->btnEditClick();
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("No countries found to edit"));
    // The index found in the country table is used as the combo's index, so both must keep the
    // countries in the same order. Setting it in code closes no popup, hence the handler for the
    // closed list is called by hand.
    const auto pick = [](TfrmEditCountries& d, const char* code) {
        d.cbCountryList->setCurrentIndex(FindISO3166Country(QLatin1String(code)));
        d.cbCountryListPropertiesCloseUp();
    };
    Answer<TfrmEditCountries>([&](TfrmEditCountries& d) {
        EXPECT_EQ(d.cbCountryList->count(), 248);
        EXPECT_EQ(d.cbCountryList->itemText(0), QStringLiteral("AF (Afganistan)"));
        EXPECT_FALSE(d.chkEUMember->isEnabled());
        d.btnOKClick(); // nothing chosen
        // Norway first and Estonia second: the flag is seen off and then on, so it follows the
        // choice and does not just keep its starting state.
        pick(d, "NO");
        EXPECT_FALSE(d.chkEUMember->isChecked());
        pick(d, "EE");
        EXPECT_EQ(d.edtCountryName->text(), QStringLiteral("Estonia"));
        EXPECT_TRUE(d.chkEUMember->isChecked());
        d.btnOKClick();
    });
    window->btnNewClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Please select country code")});
    messages.clear();
    // ValueFloat carries the EU flag, 1 for Estonia. The ISO code and the name filled in by the
    // pick go to CODE and Value1.
    EXPECT_EQ(
        Db().ExecuteRows(QStringLiteral("SELECT CODE, Value1, ValueFloat, Deleted FROM COMBO WHERE Type = "
                                        "'country'"))
            .front(),
        (QVariantList{QStringLiteral("EE"), QStringLiteral("Estonia"), 1.0, QStringLiteral("-")}));

    // A Vatican row opens on the first VA entry; a renamed country keeps its code and flag.
    Db().Execute(
        QStringLiteral("INSERT INTO COMBO (Type, CODE, Value1, ValueFloat, Deleted) VALUES ('country', "
                       "'VA', 'Vatican', 0, '-'), ('country', 'EST', 'Old', 1, '-')"));
    // The two rows were inserted past the window's table, so it is read again before Locate looks
    // for them.
    window->tblCombo->Refresh();
    ASSERT_TRUE(window->tblCombo->Locate(QStringLiteral("CODE"), QStringLiteral("VA")));
    Answer<TfrmEditCountries>([](TfrmEditCountries& d) {
        EXPECT_EQ(d.cbCountryList->currentText(), QStringLiteral("VA (Holy See (Vatican City State))"));
        d.edtCountryName->setText(QStringLiteral("Holy See"));
        d.btnOKClick();
    });
    window->btnEditClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM COMBO WHERE CODE = 'VA' AND Value1 = 'Holy See' AND "
                                   "ValueFloat = 0")),
              1);
    // A code the list does not know: nothing chosen, no save until one is.
    ASSERT_TRUE(window->tblCombo->Locate(QStringLiteral("CODE"), QStringLiteral("EST")));
    Answer<TfrmEditCountries>([](TfrmEditCountries& d) {
        EXPECT_EQ(d.cbCountryList->currentIndex(), -1);
        // The flag comes from the stored row, whose ValueFloat is 1, and not from the list, where
        // "EST" has no entry.
        EXPECT_TRUE(d.chkEUMember->isChecked());
        d.btnOKClick();
        d.btnCancelClick();
    });
    window->btnEditClick();
    EXPECT_EQ(messages.takeFirst(), QStringLiteral("Please select country code"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM COMBO WHERE CODE = 'EST'")), 1);
    // Unused: "Yes" deletes it.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnDelClick();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM COMBO WHERE CODE = 'EST'")), 0);
}

// What locks a code is an entry in the currency, as with USD, or being EUR, for which this case
// posts no entry. An invoice alone, as with SEK, leaves the code open to change.
TEST_P(LedgerRegisterWindowsTest, ACurrencyUsedByEntriesKeepsItsCodeLocked)
{
    Db().Execute(QStringLiteral("DELETE FROM CURRENCIES"));
    Db().Execute(
        QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME) VALUES ('EUR', 'Euro'), ('USD', 'Dollar'), "
                       "('SEK', 'Krona')"));
    const auto idOf = [&](const char* code) {
        return Count(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = ?"), {QLatin1String(code)});
    };
    Db().Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, CURRENCYID) VALUES (1, 1, ?)"),
                 {idOf("USD")});
    Db().Execute(QStringLiteral("INSERT INTO INVOICES (ID, CURRENCYID) VALUES (1, ?)"), {idOf("SEK")});
    int refreshed = 0;
    // The hook holds the local counter by reference, so it must be taken back before the case
    // ends. The counter shows how often a change to the currencies is announced.
    SetCurrenciesChangedHook(QStringLiteral("test"), [&] { ++refreshed; });
    auto window = Shown(std::make_unique<TfrmCurrencies>());
    struct Case {
        const char* Code;
        bool Locked;
    };
    // The unlocked SEK also gets a new code, NOK. After three saves the rows are EUR, USD and NOK,
    // all with a "Renamed" name, and the hook has run three times.
    for (const Case c : {Case{"EUR", true}, Case{"USD", true}, Case{"SEK", false}}) {
        SCOPED_TRACE(c.Code);
        ASSERT_TRUE(window->tblCurrencies->Locate(QStringLiteral("CODE"), QLatin1String(c.Code)));
        Answer<TfrmEditBase>([&](TfrmEditBase& d) {
            EXPECT_EQ(d.edtCode->text(), QLatin1String(c.Code));
            EXPECT_EQ(d.edtCode->isEnabled(), !c.Locked);
            EXPECT_EQ(d.edtCode->isReadOnly(), c.Locked);
            d.edtName->setText(QStringLiteral("Renamed ") + QLatin1String(c.Code));
            if (!c.Locked)
                d.edtCode->setText(QStringLiteral("NOK"));
            d.btnOKClick();
        });
        window->btnEditClick();
    }
    EXPECT_EQ(Count(QStringLiteral(
                  "SELECT COUNT(*) FROM CURRENCIES WHERE NAME LIKE 'Renamed %' AND CODE IN ('EUR', "
                  "'USD', 'NOK')")),
              3);
    EXPECT_EQ(refreshed, 3);
    // New: a taken code keeps the dialog open.
    Answer<TfrmEditBase>([](TfrmEditBase& d) {
        EXPECT_TRUE(d.edtCode->isEnabled());
        // NOK exists since the loop above, so the first OK is refused. The second one saves GBP
        // under the name "Again", and the counter rises from 3 to 4: a refused save announces
        // nothing.
        d.edtCode->setText(QStringLiteral("NOK"));
        d.edtName->setText(QStringLiteral("Again"));
        d.btnOKClick();
        d.edtCode->setText(QStringLiteral("GBP"));
        d.btnOKClick();
    });
    window->btnNewClick();
    EXPECT_EQ(messages, QStringList{QStringLiteral("The same code already exists. Can not save")});
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM CURRENCIES WHERE CODE IN ('GBP', 'NOK')")), 2);
    EXPECT_EQ(refreshed, 4);

    // Another workstation posts an entry in the currency while its code is being changed: refused at
    // the write, the dialog stays with what was typed. A write that fails keeps it too; Cancel then
    // asks before it drops the changes.
    messages.clear();
    ASSERT_TRUE(window->tblCurrencies->Locate(QStringLiteral("CODE"), QStringLiteral("GBP")));
    const int gbp = idOf("GBP");
    Answer<TfrmEditBase>([&](TfrmEditBase& d) {
        // No entry uses GBP when the dialog opens, so the field is free. The lock therefore has to
        // be checked once more when the change is written.
        EXPECT_TRUE(d.edtCode->isEnabled());
        d.edtCode->setText(QStringLiteral("GBX"));
        TDatabase other;
        // A second connection to the same company plays the other workstation. The entry it adds
        // is in place before OK is pressed.
        company->Connect(other);
        other.Execute(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, CURRENCYID) VALUES (2, 1, ?)"),
                      {gbp});
        other.Close();
        d.btnOKClick();
        EXPECT_TRUE(d.IsModal());
        // Going back to the stored code takes the lock out of play, so the next OK gets as far as
        // the write, which is set to fail.
        d.edtCode->setText(QStringLiteral("GBP"));
        d.edtName->setText(QStringLiteral("Pound"));
        TDatabase::FailNthWriteForTests(1);
        d.btnOKClick();
        EXPECT_TRUE(d.IsModal());
        EXPECT_EQ(d.edtName->text(), QStringLiteral("Pound"));
        // Queued from inside the running answer, because Cancel opens its question on top of this
        // dialog.
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        d.btnCancelClick();
    });
    window->btnEditClick();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QLatin1String(CurrencyCodeLockedText));
    EXPECT_TRUE(TModalHub::ShownTexts().contains(QLatin1String(DropChangesText)));
    EXPECT_EQ(
        Db().ExecuteRows(QStringLiteral("SELECT CODE, NAME FROM CURRENCIES WHERE ID = ?"), {gbp}).front(),
        (QVariantList{QStringLiteral("GBP"), QStringLiteral("Again")}));
    // Still 4: neither the refused nor the failed save told the hook of a change.
    EXPECT_EQ(refreshed, 4);
    SetCurrenciesChangedHook(QStringLiteral("test"), {});
}

TEST_P(LedgerRegisterWindowsTest, GroupWindowsKeepTheirOwnKind)
{
    // One class serves both kinds of group, and the window name passed in decides which. Both
    // windows stay open over the same GROUPS table, so a row showing up in the wrong one would be
    // noticed.
    auto vendors = std::make_unique<TfrmGroups>(nullptr, QStringLiteral("frmGroupsVendors"));
    vendors->Show();
    auto items = Shown(std::make_unique<TfrmGroups>(nullptr, QStringLiteral("frmGroupsItems")));
    EXPECT_EQ(vendors->Caption(), QStringLiteral("Vendor Groups"));
    EXPECT_FALSE(vendors->btnEdit->isEnabled());
    Answer<TfrmEditGroups>([](TfrmEditGroups& d) {
        EXPECT_EQ(d.Caption(), QStringLiteral("Vendor Group Detail"));
        d.edtCode->setText(QStringLiteral("G1"));
        // The first OK comes with an empty description and is refused with GroupEmptyText. The
        // dialog stays open for the second one.
        d.btnOKClick();
        d.edtInfo->setText(QStringLiteral("Wholesale"));
        d.btnOKClick();
    });
    vendors->btnNewClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(GroupEmptyText)});
    messages.clear();
    EXPECT_EQ(Count(QStringLiteral("SELECT TYPEID FROM GROUPS WHERE CODE = 'G1'")), 1);
    EXPECT_TRUE(vendors->btnEdit->isEnabled());
    EXPECT_FALSE(items->btnEdit->isEnabled());
    // The same code is free for items; Cancel leaves the list as it was.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("cxButton1")));
    items->btnNewClick();
    EXPECT_EQ(items->tblGroups->RecordCount(), 0);
    Answer<TfrmEditGroups>([](TfrmEditGroups& d) {
        d.edtCode->setText(QStringLiteral("G1"));
        d.edtInfo->setText(QStringLiteral("Goods"));
        d.btnOKClick();
    });
    items->btnNewClick();
    EXPECT_EQ(items->tblGroups->RecordCount(), 1);
    EXPECT_EQ(vendors->tblGroups->RecordCount(), 1);

    // A vendor's group stays; an unused one goes at once, without a question.
    const int vendorGroup = vendors->FocusedGroupId();
    // A contact that points to the group is what makes it count as used.
    Db().Execute(QStringLiteral("INSERT INTO CONTACTS (CUSTOMERNO, GROUPID) VALUES ('V', ?)"), {vendorGroup});
    vendors->btnDelClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(GroupInUseText)});
    items->btnDelClick();
    // Counts both kinds together: the one row left is the vendor group, and the items group is
    // gone.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM GROUPS")), 1);
    EXPECT_FALSE(items->btnEdit->isEnabled());
    const QList<TModalRequest> shown = TModalHub::Shown();
    for (const TModalRequest& r : shown)
        EXPECT_EQ(r.Kind, TModalKind::Form);
}

// A user without the register's right changes nothing through any handler.
TEST_P(LedgerRegisterWindowsTest, EveryHandlerChecksTheRight)
{
    Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN, DEPARTMENTS, SETTINGS, GROUPS) VALUES "
                                "('Mari', 0, '-', '-', '-')"));
    // The department and the group give those windows a row to edit or delete, so there is
    // something a handler without the check could change.
    Db().Execute(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('D', 'Dept')"));
    Db().Execute(QStringLiteral("INSERT INTO GROUPS (CODE, INFO, TYPEID) VALUES ('G', 'Group', 2)"));
    TfrmUserLogin login;
    login.OpenUsers();
    ASSERT_TRUE(login.SelectUser(QStringLiteral("Mari")));
    std::vector<std::unique_ptr<TfrmRegisterBase>> windows;
    windows.push_back(Shown(std::make_unique<TfrmDivisions>()));
    windows.push_back(Shown(std::make_unique<TfrmCountries>()));
    windows.push_back(Shown(std::make_unique<TfrmCurrencies>()));
    windows.push_back(Shown(std::make_unique<TfrmGroups>(nullptr, QStringLiteral("frmGroupsCustomers"))));
    // Every row of the registers the windows write, to see that a refused handler writes none.
    const auto registers = [this] {
        QStringList rows;
        for (const char* table : {"DIVISIONS", "COMBO", "CURRENCIES", "GROUPS"})
            rows << TableAsText(Db(), QLatin1String(table), QStringLiteral("1"));
        return rows;
    };
    const QStringList before = registers();
    for (const auto& w : windows) {
        SCOPED_TRACE(w->Name().toStdString());
        w->btnNewClick();
        w->btnEditClick();
        w->btnDelClick();
    }
    // Four windows with three handlers each give twelve refusals. No modal window was shown, so
    // the right is checked before a dialog or question opens.
    EXPECT_EQ(messages.size(), 12);
    EXPECT_TRUE(TModalHub::Shown().isEmpty());
    EXPECT_EQ(registers(), before);
}

} // namespace

// TEST_P alone does not run a case; this line creates the runs, one per engine.
INSTANTIATE_TEST_SUITE_P(Engines, LedgerRegisterWindowsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
