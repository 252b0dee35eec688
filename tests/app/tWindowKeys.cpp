// Keys pressed as a user presses them: the window shown and active, the key sent to the control that
// has the focus, and the effect read back: the help page opened, the window closed or kept, the focus
// moved on by Enter. One table per kind of key.

#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/fUserSettings.h"
#include "app/fUsers.h"
#include "app/fInventorySettings.h"
#include "app/fLogin.h"
#include "app/fParams.h"
#include "app/uParams.h"
#include "app/fWindowRoutines.h"
#include "app/frames/fReportWindow.h"
#include "app/uMainRoutines.h"
#include "app/uSettings.h"
#include "assets/fFAssetsReport.h"
#include "bankfiles/fBankComTransferHelper.h"
#include "documents/purchases/fBill.h"
#include "documents/sales/fInvoice.h"
#include "documents/sales/fInvoiceMailingReport.h"
#include "mailing/fEInvoiceReport.h"
#include "mailing/fInvoiceSettings.h"
#include "maintenance/fArchive.h"
#include "maintenance/fBackup.h"
#include "payments/fBankPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "reports/partners/fSalesReport.h"
#include "reports/statements/fAccountR.h"
#include "reports/statements/fCashBookReport.h"
#include "reports/statements/fCashFlowReport.h"
#include "tax/fReportSalesTaxLiability.h"
#include "tax/fAddFirstTaxDeclaration.h"
#include "tax/fTaxDeclaration.h"
#include "tests/app/tEngineSession.h"
#include "tests/app/tHelpAddress.h"
#include "tax/fEditTaxes.h"
#include "payments/fEditCash.h"
#include "payments/fEditBanks.h"
#include "payments/fChooseBpayment.h"
#include "payments/fCashPayment.h"
#include "payments/fBanks.h"
#include "ledger/fPeriods.h"
#include "ledger/fJournalEntry.h"
#include "ledger/fEditBase.h"
#include "ledger/fAccountsTable.h"
#include "ledger/fAccountCard.h"
#include "ledger/fDefaultAccounts.h"
#include "inventory/fLog.h"
#include "inventory/fInventory.h"
#include "inventory/fEditArticles.h"
#include "inventory/fArticles.h"
#include "documents/sales/fCustomer.h"
#include "documents/purchases/fVendor.h"
#include "bankfiles/fEditBankImport.h"
#include "bankfiles/fBankImportSettings.h"
#include "bankfiles/fBankImport.h"
#include "bankfiles/fBankCom.h"
#include "assets/fFAssets.h"
#include "assets/fAmortization.h"
#include "ledger/fEditPeriods.h"
#include "reports/statements/fCashRevenueReport.h"
#include "reports/statements/fDayR.h"
#include "reports/statements/fBalance3.h"
#include "reports/statements/fProfit3.h"
#include "ledger/fEditComments.h"
#include "ledger/fEditDivisions.h"
#include "tax/fSalesTaxGroup.h"
#include "tax/fSalesTaxCode.h"
#include "assets/fEditFAsset.h"
#include "assets/fEditFAssetGroup.h"
#include "payments/fCashPaymentOpen.h"
#include "documents/purchases/fVendors.h"
#include "documents/sales/fCustomers.h"
#include "tax/fTaxDeclarationSettings.h"
#include "tax/fTaxDeclarationOpen.h"
#include "ledger/fJournalEntryOpen.h"
#include "documents/purchases/fBillOpen.h"
#include "payments/fBankPaymentOpen.h"
#include "payments/fLinkedDocuments.h"
#include "inventory/fInventoryOpen.h"
#include "maintenance/fArchiveOpen.h"
#include "ledger/fEditBaseProjects.h"
#include "ledger/fEditGroups.h"
#include "ledger/fEditCountries.h"
#include "reports/statements/fUserReportManager.h"
#include "reports/statements/fUserReports.h"
#include "reports/statements/fAccountsForReports.h"
#include "mailing/fChooseReport.h"
#include "mailing/fInvoiceGenerator.h"
#include "documents/sales/fInvoiceBillCopy.h"
#include "ledger/fProjects.h"
#include "ledger/fJournalEntryCopy.h"
#include "app/fError.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using TMake = std::function<TForm*()>;

// An EE company with Mari logged in, the help site named, and the report windows' host.
class WindowKeysTest : public ::testing::Test {
protected:
    // The steps depend on each other: the session is open before anything reads Db(), and the user
    // row is inserted before the login window opens its list and selects that user. An ASSERT that
    // fails here skips the test body, but googletest still runs TearDown.
    void SetUp() override
    {
        // Puts modal questions in queued mode, so a dialog opened by a key press takes its answer
        // from QueueAnswer instead of waiting for a person. It is set before a window exists that
        // could ask.
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        // Holds the clock still so that dates a window fills in by itself do not depend on the day
        // of the run. A date counts whole days and the time is the fraction, so 0.5 makes it noon
        // on 15 September 2014.
        SetClockForTests(EncodeDate(2014, 9, 15) + 0.5);
        // The list handed over here collects the texts of the message window; Shown and the
        // failure outputs read them back from it.
        session.Open(TCompanyEngine::File, messages);
        ASSERT_NE(session.Data(), nullptr);
        // Belongs to the fixture and not to one window, so it lives for the whole case and is
        // destroyed after the windows that may ask through it.
        question = std::make_unique<TfrmDialog>();
        // Written straight to the table, so the login window opened next can select this user.
        // ISADMIN 0 makes it an ordinary user without the administrator flag.
        Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0)"));
        login = std::make_unique<TfrmUserLogin>();
        login->OpenUsers();
        // Checked as a precondition: the key tests are meant to run with a user logged in, and
        // without one their failures would point at the wrong cause.
        ASSERT_TRUE(login->SelectUser(QStringLiteral("Mari")));
        // The company card filled in, as the company settings save it: documents start only then.
        SetUserSetting(Db(), QStringLiteral("vat_tax_bound"), QStringLiteral("2"));
        SetUserSetting(Db(), QStringLiteral("company-regnr"), QStringLiteral("10203040"));
        SetUserSetting(Db(), QStringLiteral("company-name"), QStringLiteral("Kala AS"));
        // F1 builds its address from this test site, and the help test compares the whole address.
        // The temporary folder keeps language files away from those of an installed program.
        UseTestHelpSite(*session.Data(), languages.path());
        // QTemporaryDir::path() ends without a separator, so the slash is added here; a file name
        // appended directly to PrivateFolder then lands inside the temporary folder and not beside
        // it.
        host.PrivateFolder = privateFolder.path() + QLatin1Char('/');
        // Answers yes for every name, so a report window behaves as on its first opening in the
        // run, whatever other rows of a table opened before it.
        host.IsFirstOpenInRun = [](const QString&) { return true; };
        // Report windows reach the help through their host and not directly, so the host passes
        // the topic on to the same function the program uses.
        host.ShowHelpTopic = [](const QString& topic) { ShowHelpTopic(topic); };
    }
    // Takes things down in the reverse order of SetUp: the window under test first, then the users
    // list, the login and the question window, and the database session after them. It also runs
    // after a failed SetUp, which is harmless for empty pointers because reset() on them does
    // nothing.
    void TearDown() override
    {
        Drop();
        users.reset();
        login.reset();
        question.reset();
        // Fills the hooks again as the test environment did before the first test, so the next
        // test starts with the same ones whatever the windows of this case left in them.
        InstallWindowHooks();
        // Closed after the windows are gone, because they hold tables and settings of this
        // database.
        session.Close();
        ResetClockForTests();
        TModalHub::Reset();
    }

public:
    // Valid only once SetUp has opened the session, since it dereferences the session's data. This
    // part of the class is public because the table lambdas get the fixture as a WindowKeysTest&,
    // and a test body, being in a derived class, may not reach protected members through a
    // reference to its base.
    TDatabase& Db() { return *session.Data()->database; }

    // The window made by make, kept until the next one or the end of the case.
    TForm& Open(const TMake& make)
    {
        // The old window goes before make runs, and the order matters: make may itself fill owner
        // (through Own) or replace users (through UserEditor). Dropping afterwards would destroy
        // the owner just made for the new list.
        Drop();
        window = make();
        return *window;
    }
    // Leaves the fixture with no window, no owner and an empty modal queue. It may be called when
    // nothing is open, as on the first Open of a test or after a window has freed itself.
    void Drop()
    {
        // A window closed with caFree is deleted later, through a posted event. Running those
        // deletions first turns the QPointer null, so the check below sees whether there is still
        // a window to delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (window) {
            // A window still editing lets its work go without a question.
            TModalHub::Reset();
            // Covers windows that were merely hidden by closing, or that stayed open because the
            // key was expected to do nothing.
            delete window.data();
        }
        // After the window, never before it: the declaration list and the archive list are
        // constructed with a reference or pointer to their owner, which therefore has to outlive
        // them.
        owner.reset();
        // A second reset, so that texts or answers left while the windows were being destroyed do
        // not leak into the next row.
        TModalHub::Reset();
    }
    // Shows the window active, as a user sees it.
    static void ShowActive(TForm& form)
    {
        // Press comes here for every key, often several times on one window, so a window already
        // visible is not shown again.
        if (!form.isVisible())
            form.show();
        form.activateWindow();
        // Without an active window QApplication::focusWidget() returns null and the key would miss
        // its control. A failed ASSERT leaves just the function it stands in, so this helper
        // returns void, as googletest demands, and the caller carries on with the failure
        // recorded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Focuses the named control (the window itself when none) of the window shown active and presses
    // the key on what has the focus.
    static void Press(TForm& form, const char* focus, int key, Qt::KeyboardModifiers modifiers = {})
    {
        // Repeated before each key, since a dialog answered during the previous key may have taken
        // the activation from the window.
        ShowActive(form);
        if (focus) {
            // Searches the whole tree below the window by object name. A misspelt or renamed
            // control ends Press here with the name in the output, so no key is sent to some other
            // control by mistake.
            auto* control = form.findChild<QWidget*>(QLatin1String(focus));
            ASSERT_NE(control, nullptr) << focus;
            control->setFocus();
        } else if (QWidget* focused = form.focusWidget()) {
            // A window gives the focus to one of its fields when it is shown. Clearing it makes
            // the window itself the target, which is what separates rows such as "cash book, no
            // field" from "cash book, in a field".
            focused->clearFocus();
        }
        // The target is read back and not assumed to be the named control: setFocus may hand the
        // focus on to an inner editor, and a user's key goes to that one. With no focus anywhere
        // the form takes the key.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        // The tables hold keys as plain int, hence the conversion. keyClick sends both the press
        // and the release.
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    // The user editor on the list's first row (new: a new row), shown as the list's Edit shows it.
    TForm* UserEditor(bool isNew)
    {
        // Kept in the fixture because the editor works beside the open list after this method has
        // returned. Assigning destroys the previous list, whose editor Open has already dropped by
        // then.
        users = std::make_unique<TfrmUsers>();
        auto* editor = new TfrmUserSettings;
        users->OpenUsers();
        if (isNew) {
            // Begins a new row that is not yet in the table. If the editor is left without saving,
            // nothing may remain of it; the Escape test counts the users at its end to prove that.
            users->tblUsers->Insert();
            // A new user needs the password confirmed, so the field is open. This changes the
            // Enter order: here edtPassword leads to edtConfirm, while for an existing user the
            // disabled field is passed over and edtPassword leads to edtHint.
            editor->edtConfirm->setEnabled(true);
        } else {
            users->tblUsers->First();
            editor->edtConfirm->setEnabled(false);
        }
        return editor;
    }
    // The code-list editor of a new currency, as the currencies list opens it.
    static TForm* CurrencyEditor()
    {
        auto* editor = new TfrmEditBase;
        // The editor class takes the code list it works on from this name. It is set before the
        // window is returned, and so before Press shows it.
        editor->TableName = QStringLiteral("Currencies");
        return editor;
    }
    // The cash payment window of receipts with one till, as the cash desk card writes it.
    TForm* CashPayment()
    {
        // Inserted before the window is made, so that the till exists when the window looks for
        // its cash accounts. Each call adds one more till; a table that used this helper twice
        // would run its second row with two.
        Db().Execute(QStringLiteral(
            "INSERT INTO CASH (NAME, CASHTYPE, CURRENCYID, ACTIVEIN) VALUES ('Till', 1, 1, 1)"));
        auto* cash = new TfrmCashPayment;
        cash->SetPaymentKind(0);
        return cash;
    }
    // The account card of a new account, as the chart of accounts opens it.
    static TForm* AccountCard()
    {
        return new TfrmAccountsTableCard(nullptr, TAccountCardRequest{}, QStringLiteral("EE"));
    }
    // The date is the last day of the month in which the clock is held, so the generator opens on
    // a period that fits the test's "today".
    static TForm* InvoiceGenerator() { return new TfrmInvoiceGenerator(nullptr, EncodeDate(2014, 9, 30)); }
    // The user report list and editor, their help shown as the main window shows it.
    template <class TWindow> TForm* UserReportWindow(auto... args)
    {
        // The extra arguments follow the parent and the database, which lets one helper serve both
        // windows: the list is made with none, the editor with a 0.
        auto* made = new TWindow(nullptr, Db(), args...);
        // These two windows carry their own help hook instead of taking a report host, so it is
        // filled here; the "user report list" and "user report editor" rows of the help table
        // depend on it.
        made->ShowHelpTopic = [](const QString& topic) { ::ShowHelpTopic(topic); };
        return made;
    }
    static TForm* ProjectCard() { return new TfrmEditBaseProjects(nullptr, TDimensionKind::Project); }
    static TForm* GroupCard() { return new TfrmEditGroups(nullptr, QStringLiteral("isCustomers"), 0); }
    // A new window of that kind kept as the owner of the list under test.
    template <class TOwner> TOwner* Own()
    {
        // Call it from inside a make function, after Open has dropped the old window. The result
        // keeps its own type for the list's constructor, while the fixture stores it as a TForm
        // and deletes it through that base.
        auto* made = new TOwner;
        owner.reset(made);
        return made;
    }
    TForm* Report(TfrmReportWindow* report)
    {
        // Makes closing free the report instead of merely hiding it. After Escape the window
        // pointer may therefore be null, and code that follows the key has to test it before use.
        report->SetDefaultCloseAction(TCloseAction::caFree);
        return report;
    }

    // Declared first and so destroyed last among these members, after the pointers to windows that
    // use its database.
    TEngineSession session;
    // Grows over the whole test. A test that wants the text caused by one key clears it before
    // pressing that key.
    QStringList messages;
    // Both folders are deleted with their contents when the fixture is destroyed, so a run leaves
    // no files behind.
    QTemporaryDir languages, privateFolder;
    TReportHost host;
    std::unique_ptr<TfrmDialog> question;
    std::unique_ptr<TfrmUserLogin> login;
    std::unique_ptr<TfrmUsers> users;
    // A QPointer and not a unique_ptr, because a window may delete itself on closing; this one
    // then becomes null by itself, where an ordinary pointer would dangle. Drop deletes what is
    // left.
    QPointer<TForm> window;
    std::unique_ptr<TForm> owner; // the window that owns a list shown as window

    // What the window showed last: the message window's text or a modal question's.
    QString Shown() const
    {
        // Comes first, so a window that saved and closed reads as "closed" even if a message was
        // shown on the way. This is the word the save table uses for success.
        if (!window || !window->isVisible())
            return QStringLiteral("closed");
        const QStringList modal = TModalHub::ShownTexts();
        // The message window wins over a modal question when both have texts, and within each the
        // latest counts. With neither the result is empty. Old texts would be taken for new ones,
        // so callers clear both sources before the key.
        return !messages.isEmpty() ? messages.last() : modal.isEmpty() ? QString() : modal.last();
    }
};

// One row of the help table. Focus null means that no control has the focus; Topic is the page
// name without its extension; Make gets the fixture, since some windows need its database, users
// list or an owner.
struct THelpCase {
    const char* Window;
    const char* Focus;
    const char* Topic;
    std::function<TForm*(WindowKeysTest&)> Make;
};

// F1 pressed in a control of the window opens the window's help topic.
TEST_F(WindowKeysTest, F1OpensEachWindowsHelp)
{
    using T = WindowKeysTest;
    // Rows hold functions and not windows, so a window exists only while its own row runs. Several
    // windows share a page: the item card and the item list both expect 66, and the asset
    // register, asset card and asset group card all expect 101.
    const THelpCase cases[] = {
        {"VAT declaration", "cxRows", "7", [](T&) { return new TfrmTaxDeclaration; }},
        {"invoice", nullptr, "1", [](T&) { return new TfrmInvoice; }},
        {"bill", nullptr, "2", [](T&) { return new TfrmBill; }},
        {"bank payment", nullptr, "3", [](T&) { return new TfrmBankPayment; }},
        {"user login", "View1", "110", [](T&) { return new TfrmUserLogin; }},
        {"user editor", "edtUserName", "114", [](T& t) { return t.UserEditor(false); }},
        {"archive", nullptr, "9", [](T&) { return new TfrmArchive; }},
        {"backup", "edtFile", "26", [](T&) { return new TfrmBackup; }},
        {"payment description", "mem", "17", [](T&) { return new TfrmBankComTransferHelper; }},
        {"invoice mailing selection", "datFrom", "201403041516",
         [](T&) { return new TfrmInvoiceMailingReport; }},
        {"e-invoice selection", "datFrom", "201401251020", [](T&) { return new TfrmEInvoiceReport; }},
        {"cash payment", nullptr, "4", [](T& t) { return t.CashPayment(); }},
        {"journal entry", nullptr, "19", [](T&) { return new TfrmJournalEntry; }},
        {"users list", nullptr, "113", [](T&) { return new TfrmUsers; }},
        {"financial years", nullptr, "106", [](T&) { return new TfrmPeriods; }},
        {"default accounts", nullptr, "83", [](T&) { return new TfrmDefault; }},
        {"customer card", "edtCode", "82", [](T&) { return new TfrmCustomer; }},
        {"vendor card", "edtCode", "116", [](T&) { return new TfrmVendor; }},
        {"item card", nullptr, "66", [](T&) { return new TfrmEditArticles; }},
        {"item list", nullptr, "66", [](T&) { return new TfrmArticles; }},
        {"inventory document", nullptr, "5", [](T&) { return new TfrmInventory; }},
        {"cash desk card", nullptr, "74", [](T&) { return new TfrmEditCash; }},
        {"bank account card", nullptr, "68", [](T&) { return new TfrmEditBanks; }},
        {"bank account list", nullptr, "68", [](T&) { return new TfrmBanks; }},
        {"payment-order chooser", nullptr, "75", [](T&) { return new TfrmChooseBpayment; }},
        {"inventory settings", nullptr, "201303121149", [](T&) { return new TfrmInventorySettings; }},
        {"currency editor", nullptr, "88", [](T&) { return T::CurrencyEditor(); }},
        {"invoice settings", "edtInvoiceNr", "201303121058", [](T&) { return new TfrmInvoiceSettings; }},
        {"fixed-asset register", nullptr, "101", [](T&) { return new TfrmFAssets; }},
        {"depreciation run", nullptr, "6", [](T&) { return new TfrmAmortization; }},
        {"VAT rate card", nullptr, "119", [](T&) { return new TfrmEditTaxes; }},
        {"bank statement import", nullptr, "201312010714", [](T&) { return new TfrmBankImport; }},
        {"bank import settings", nullptr, "201312010655", [](T&) { return new TfrmBankImportSettings; }},
        {"statement entry editor", nullptr, "3", [](T&) { return new TfrmEditBankImport; }},
        {"payment orders", nullptr, "17", [](T&) { return new TfrmBankCom; }},
        {"company chooser", nullptr, "21", [](T&) { return new TfrmLogin; }},
        {"maintenance log", nullptr, "23", [](T&) { return new TfrmLog; }},
        {"asset group card", nullptr, "101",
         [](T&) { return new TfrmEditFAssetGroup(nullptr, QStringLiteral("EE")); }},
        {"fixed-asset card", nullptr, "101",
         [](T&) { return new TfrmEditFAsset(nullptr, TAssetCardMode::Register); }},
        {"sales tax code card", nullptr, "120", [](T&) { return new TfrmSalesTaxCode(0); }},
        {"sales tax group card", nullptr, "123", [](T&) { return new TfrmSalesTaxGroup(0); }},
        {"department card", nullptr, "84",
         [](T&) { return new TfrmEditDivisions(nullptr, QStringLiteral("EE")); }},
        {"comment card", nullptr, "92", [](T&) { return new TfrmEditComments; }},
        {"customer list", nullptr, "82", [](T&) { return new TfrmCustomers; }},
        {"vendor list", nullptr, "116", [](T&) { return new TfrmVendors; }},
        {"cash payment list", nullptr, "4", [](T&) { return new TfrmCashPaymentOpen; }},
        {"account card", "edtCode", "64", [](T&) { return T::AccountCard(); }},
        {"company information", "edtName", "201303121048",
         [](T&) { return new TfrmParams(nullptr, int(TParamsMode::Company)); }},
        {"journal list", nullptr, "20", [](T&) { return new TfrmJournalEntryOpen; }},
        {"bill list", nullptr, "201312061340", [](T&) { return new TfrmBillOpen; }},
        {"bank payment list", nullptr, "3", [](T&) { return new TfrmBankPaymentOpen; }},
        {"linked documents", nullptr, "109", [](T&) { return new TfrmTest; }},
        {"inventory list", nullptr, "5", [](T&) { return new TfrmInventoryOpen; }},
        {"declaration list", nullptr, "7",
         [](T& t) { return new TfrmTaxDeclarationOpen(*t.Own<TfrmTaxDeclaration>()); }},
        {"archive list", nullptr, "18", [](T& t) { return new TfrmArchiveOpen(t.Own<TfrmArchive>()); }},
        {"project card", "edtCode", "70", [](T&) { return T::ProjectCard(); }},
        {"cost centre card", "edtCode", "69",
         [](T&) { return new TfrmEditBaseProjects(nullptr, TDimensionKind::CostCentre); }},
        {"customer group card", "edtCode", "102", [](T&) { return T::GroupCard(); }},
        {"error window", nullptr, "100", [](T&) { return new TfrmError; }},
        {"split dialog", nullptr, "108", [](T&) { return new TfrmProjects; }},
        {"layout chooser", nullptr, "76", [](T&) { return new TfrmChooseReport; }},
        {"user report list", nullptr, "111",
         [](T& t) { return t.UserReportWindow<TfrmUserReportManager>(); }},
        {"user report editor", nullptr, "112", [](T& t) { return t.UserReportWindow<TfrmUserReports>(0); }},
        {"invoice generator", nullptr, "0", [](T&) { return T::InvoiceGenerator(); }},
    };
    for (const THelpCase& c : cases) {
        SCOPED_TRACE(c.Window);
        TForm& form = Open([&] { return c.Make(*this); });
        // Made after the window and before the key, so that the addresses recorded are those
        // opened by F1 and not something from the window's creation.
        TDesktopOpenRecorder opened;
        Press(form, c.Focus, Qt::Key_F1);
        // Compares the whole list and not just the last entry: no page opened, a second page, or
        // the right page opened twice all fail.
        EXPECT_EQ(opened.Targets(), QStringList(QStringLiteral("https://help.test/") +
                                                QLatin1String(c.Topic) + QStringLiteral(".htm")));
    }
}

// One row of the closing table. Closes false is a demand too: the window must still be visible
// after the key. Modifiers stands last with a default, so the plain Escape rows can leave it out.
struct TCloseCase {
    const char* Window;
    const char* Focus; // null: no control has the focus
    int Key;
    bool Closes;
    std::function<TForm*(WindowKeysTest&)> Make;
    Qt::KeyboardModifiers Modifiers = {};
};

// Escape closes a window as its Cancel or Close does, from any control or only while the window
// itself has the focus; a report window whose Escape does nothing stays.
TEST_F(WindowKeysTest, EscapeClosesOnlyWhereItShould)
{
    using T = WindowKeysTest;
    // Shared by two rows each, in a field and without one, so that the rows differ in the focus
    // alone and a different outcome can come from nothing else.
    const auto cashBook = [](T& t) { return t.Report(new TfrmCashBookReport(nullptr, t.Db(), t.host)); };
    const auto sales = [](T& t) { return t.Report(new TfrmSalesReport(nullptr, t.Db(), t.host)); };
    const TCloseCase cases[] = {
        {"backup", "edtFile", Qt::Key_Escape, true, [](T&) { return new TfrmBackup; }},
        {"user editor", "edtUserName", Qt::Key_Escape, true, [](T& t) { return t.UserEditor(false); }},
        // An untouched new user is dropped without a question.
        {"new user editor", "edtUserName", Qt::Key_Escape, true, [](T& t) { return t.UserEditor(true); }},
        {"general ledger report", "datFrom", Qt::Key_Escape, true,
         [](T& t) { return t.Report(new TfrmAccountR(nullptr, t.Db(), t.host)); }},
        {"cash book, in a field", "datFrom", Qt::Key_Escape, false, cashBook},
        {"cash book, no field", nullptr, Qt::Key_Escape, true, cashBook},
        {"sales report, in a field", "datFrom", Qt::Key_Escape, false, sales},
        {"sales report, no field", nullptr, Qt::Key_Escape, true, sales},
        {"cash-flow report", "datFrom", Qt::Key_Escape, false,
         [](T& t) { return t.Report(new TfrmCashFlowReport(nullptr, t.Db(), t.host)); }},
        {"income statement", "datFrom", Qt::Key_Escape, false,
         [](T& t) { return t.Report(new TfrmProfit3(nullptr, t.Db(), t.host)); }},
        {"balance sheet", nullptr, Qt::Key_Escape, false,
         [](T& t) { return t.Report(new TfrmBalance3(nullptr, t.Db(), t.host)); }},
        {"transactions report", "datFrom", Qt::Key_Escape, true,
         [](T& t) { return t.Report(new TfrmDayR(nullptr, t.Db(), t.host)); }},
        {"cash income report", "datFrom", Qt::Key_Escape, true,
         [](T& t) { return t.Report(new TfrmCashRevenueReport(nullptr, t.Db(), t.host)); }},
        {"customer card", "edtCode", Qt::Key_Escape, true, [](T&) { return new TfrmCustomer; }},
        {"vendor card", "edtCode", Qt::Key_Escape, true, [](T&) { return new TfrmVendor; }},
        {"item card", nullptr, Qt::Key_Escape, true, [](T&) { return new TfrmEditArticles; }},
        {"cash desk card", nullptr, Qt::Key_Escape, true, [](T&) { return new TfrmEditCash; }},
        {"bank account card", nullptr, Qt::Key_Escape, true, [](T&) { return new TfrmEditBanks; }},
        {"default accounts", nullptr, Qt::Key_Escape, true, [](T&) { return new TfrmDefault; }},
        {"currency editor", "edtCode", Qt::Key_Escape, true, [](T&) { return T::CurrencyEditor(); }},
        {"financial year card", nullptr, Qt::Key_Escape, true, [](T&) { return new TfrmEditPeriods; }},
        {"payment description", "mem", Qt::Key_Escape, true,
         [](T&) { return new TfrmBankComTransferHelper; }},
        {"bank statement import", nullptr, Qt::Key_Escape, true, [](T&) { return new TfrmBankImport; }},
        {"asset group card", nullptr, Qt::Key_Escape, true,
         [](T&) { return new TfrmEditFAssetGroup(nullptr, QStringLiteral("EE")); }},
        {"fixed-asset card", nullptr, Qt::Key_Escape, true,
         [](T&) { return new TfrmEditFAsset(nullptr, TAssetCardMode::Register); }},
        {"department card", nullptr, Qt::Key_Escape, true,
         [](T&) { return new TfrmEditDivisions(nullptr, QStringLiteral("EE")); }},
        {"comment card", nullptr, Qt::Key_Escape, true, [](T&) { return new TfrmEditComments; }},
        {"maintenance log", nullptr, Qt::Key_Escape, true, [](T&) { return new TfrmLog; }},
        {"statement entry editor", nullptr, Qt::Key_Escape, true, [](T&) { return new TfrmEditBankImport; }},
        {"account card", "edtCode", Qt::Key_Escape, true, [](T&) { return T::AccountCard(); }},
        {"company information", "edtName", Qt::Key_Escape, true,
         [](T&) { return new TfrmParams(nullptr, int(TParamsMode::Company)); }},
        {"project card", "edtName", Qt::Key_Escape, true, [](T&) { return T::ProjectCard(); }},
        {"customer group card", "edtInfo", Qt::Key_Escape, true, [](T&) { return T::GroupCard(); }},
        {"split dialog", nullptr, Qt::Key_Escape, true, [](T&) { return new TfrmProjects; }},
        {"layout chooser", "edtName", Qt::Key_Escape, true, [](T&) { return new TfrmChooseReport; }},
        {"invoice generator", nullptr, Qt::Key_Escape, true, [](T&) { return T::InvoiceGenerator(); }},
        {"copy picker", nullptr, Qt::Key_Escape, true, [](T&) { return new TfrmInvoiceBillCopy; }},
        {"account picker of the user reports", nullptr, Qt::Key_Escape, true,
         [](T& t) { return new TfrmAccountsForReports(nullptr, t.Db()); }},
        // The statement entry editor's Ctrl+S and F10 close it as Close does.
        {"statement entry editor, Ctrl+S", nullptr, Qt::Key_S, true,
         [](T&) { return new TfrmEditBankImport; }, Qt::ControlModifier},
        {"statement entry editor, F10", nullptr, Qt::Key_F10, true,
         [](T&) { return new TfrmEditBankImport; }},
        {"error window, Ctrl+Alt+C", nullptr, Qt::Key_C, true, [](T&) { return new TfrmError; },
         Qt::ControlModifier | Qt::AltModifier},
    };
    for (const TCloseCase& c : cases) {
        SCOPED_TRACE(c.Window);
        TForm& form = Open([&] { return c.Make(*this); });
        // The key may free the window, after which form refers to a destroyed object. The checks
        // below therefore go through the fixture's pointer and not through form.
        Press(form, c.Focus, c.Key, c.Modifiers);
        // Carries out a postponed deletion now, so the pointer below shows the final state of a
        // window that frees itself on closing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closed means either freed, as the reports made by Report are, or hidden, as a window
        // that outlives its closing is. A row that expects the window to stay fails on both.
        EXPECT_EQ(!window || !window->isVisible(), c.Closes);
        EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    }
    // SetUp adds one user to the one the company already has, which makes 2. The "new user editor"
    // row began a third; a count of 3 would mean that Escape had saved it.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERS")).toInt(), 2);
}

// Ctrl+S in the user editor saves the user typed and closes the editor, as "Save" does.
TEST_F(WindowKeysTest, CtrlSSavesTheUserEditor)
{
    // The cast is sound because UserEditor makes exactly this type and returns it as a TForm*.
    auto& editor = static_cast<TfrmUserSettings&>(Open([this] { return UserEditor(true); }));
    ShowActive(editor);
    QTest::keyClicks(editor.edtUserName, QStringLiteral("Anna"));
    // keyClicks types into the widget it is given, focused or not. The focus is moved all the
    // same, so that the field before it is left as it is when a user goes on to the next one.
    editor.edtPassword->setFocus();
    QTest::keyClicks(editor.edtPassword, QStringLiteral("pw"));
    editor.edtConfirm->setFocus();
    // The same text as in the password field; the new user's confirmation is open, so it has to be
    // filled for the save to go through.
    QTest::keyClicks(editor.edtConfirm, QStringLiteral("pw"));
    // Moves the focus out of the confirmation field before the key, so the last text typed has
    // been left like the others. Ctrl+S is thereby tried from a field that has nothing to do with
    // the save.
    Press(editor, "edtHint", Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(editor.isVisible());
    // Exactly one row: 0 would mean the editor closed without saving, 2 that the key saved twice.
    // On failure the collected messages are printed, as they hold the refusal.
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USERNAME = 'Anna'")).toInt(), 1)
        << messages.join(QLatin1Char('|')).toStdString();
}

// The company chooser on a listed company: Ctrl+M opens the entry's connection editor; Escape closes
// the chooser as Cancel does, and only while Cancel is offered (a company is open).
TEST_F(WindowKeysTest, CompanyChooserEditsByCtrlMAndCancelsByEscape)
{
    auto& chooser = static_cast<TfrmLogin&>(Open([] { return new TfrmLogin; }));
    TCompanyEntry company;
    company.FirmaNimi = QStringLiteral("Kala AS");
    company.Andmebaas = QStringLiteral("kala");
    // Put directly into the chooser's list in memory, which spares the test a stored company list
    // and a real database for the entry.
    chooser.mem.append(company);
    // Ctrl+M works on the current entry, so one has to be chosen before the key.
    chooser.SetCurrent(0);
    QString shown;
    // Queued before the key, because the editor runs modally inside the key press and the test
    // gets control back only when it has ended. The function receives the dialog, notes its name
    // and answers Cancel, so the entry stays as it was.
    TModalHub::QueueAnswer(TModalAnswer::Do([&shown](TForm& form) {
        shown = form.objectName();
        return int(mrCancel);
    }));
    Press(chooser, nullptr, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(shown, QStringLiteral("frmCompanyDetail"));
    // Shows that the queued answer was used up, which means a dialog really did open for the key.
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    // The order matters, since both rounds use the same window: with false the chooser must stay
    // open and so is still there for the second round, where true lets Escape close it.
    for (const bool offered : {false, true}) {
        SCOPED_TRACE(offered ? "Cancel offered" : "no Cancel");
        // Set by hand in place of opening a company, which is what offers Cancel in the program.
        chooser.btnNewCancel->setEnabled(offered);
        Press(chooser, nullptr, Qt::Key_Escape);
        EXPECT_EQ(chooser.isVisible(), !offered);
    }
}

// One row of the save table. Where F10 is false the key is just not tried; the test makes no claim
// about what it does in that window.
struct TSaveCase {
    const char* Window;
    const char* Focus;  // null: no control has the focus
    const char* Effect; // the first check's refusal, or "closed" when the window saved and closed
    bool F10;           // F10 saves as Ctrl+S does
    std::function<TForm*(WindowKeysTest&)> Make;
};

// Ctrl+S (and F10 where the window gives it) runs the card's Save: an empty card refuses with the
// first check's message.
TEST_F(WindowKeysTest, CtrlSAndF10Save)
{
    using T = WindowKeysTest;
    const char* const empty = "Some of the required fields are still empty. Can not save";
    // An empty card is saved without filling anything in, so the text tells which check came
    // first. Two rows expect "closed": the default accounts and the company information have
    // nothing that refuses, and their save goes through.
    const TSaveCase cases[] = {
        {"customer card", "edtCode", "GL Sales Account not set. Can not save", true,
         [](T&) { return new TfrmCustomer; }},
        {"vendor card", "edtCode", "GL Purchase Account not set. Can not save", true,
         [](T&) { return new TfrmVendor; }},
        {"item card", nullptr, "On the field 'Sales Price:' can be used only numeric values", true,
         [](T&) { return new TfrmEditArticles; }},
        {"cash desk card", nullptr, empty, true, [](T&) { return new TfrmEditCash; }},
        {"bank account card", nullptr, empty, true, [](T&) { return new TfrmEditBanks; }},
        {"default accounts", nullptr, "closed", true, [](T&) { return new TfrmDefault; }},
        {"currency editor", "edtCode", empty, true, [](T&) { return T::CurrencyEditor(); }},
        {"financial year card", nullptr, "Start date of the period must be less than end date", true,
         [](T&) { return new TfrmEditPeriods; }},
        {"VAT rate card", nullptr, empty, false, [](T&) { return new TfrmEditTaxes; }},
        {"account card", "edtCode", "Please make selection for Balance Sheet Description", true,
         [](T&) { return T::AccountCard(); }},
        {"company information", "edtName", "closed", true,
         [](T&) { return new TfrmParams(nullptr, int(TParamsMode::Company)); }},
        {"asset group card", nullptr, "Please fill in description", true,
         [](T&) { return new TfrmEditFAssetGroup(nullptr, QStringLiteral("EE")); }},
        {"fixed-asset card", nullptr, "Please enter depreciation starting date", false,
         [](T&) { return new TfrmEditFAsset(nullptr, TAssetCardMode::Register); }},
        {"department card", nullptr, "Please enter code", false,
         [](T&) { return new TfrmEditDivisions(nullptr, QStringLiteral("EE")); }},
        {"comment card", nullptr, empty, true, [](T&) { return new TfrmEditComments; }},
        {"project card", "edtCode", "Please enter name", false, [](T&) { return T::ProjectCard(); }},
        {"user report editor", "edtName", "Please fill all required fields to save", false,
         [](T& t) { return t.UserReportWindow<TfrmUserReports>(0); }},
        {"customer group card", "edtCode", "Please fill all required fields", false,
         [](T&) { return T::GroupCard(); }},
    };
    for (const TSaveCase& c : cases) {
        // Each key gets a window of its own, because the first one may have closed it. A row with
        // F10 true therefore makes its window twice, one with F10 false once.
        for (const QKeyCombination key :
             {QKeyCombination(Qt::CTRL, Qt::Key_S), QKeyCombination(Qt::Key_F10)}) {
            if (key.key() == Qt::Key_F10 && !c.F10)
                continue;
            SCOPED_TRACE(std::string(c.Window) + (key.key() == Qt::Key_F10 ? ", F10" : ", Ctrl+S"));
            TForm& form = Open([&] { return c.Make(*this); });
            // Shown takes the last text there is, so both sources are emptied after the window is
            // made and before the key; otherwise a message from opening it, or from the previous
            // key, could pass for the refusal.
            messages.clear();
            TModalHub::Reset();
            // Has to follow Reset, which would drop it. It stays unused when the refusal goes to
            // the message window or the card closes, so this test does not check for pending
            // answers; the next round's Reset removes it.
            TModalHub::QueueAnswer(mrOk); // a refusal shown as a message box
            Press(form, c.Focus, key.key(), key.keyboardModifiers());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Compared as std::string so that googletest prints both texts readably on failure.
            EXPECT_EQ(Shown().toStdString(), c.Effect);
        }
    }
}

// One row of the new-document table. It has no Focus, because these keys are pressed with no
// control holding the focus.
struct TNewCase {
    const char* Window;
    const char* Refusal; // Save's first refusal on the new, empty document
    bool F10;            // F10 saves (and starts the next one) as well
    std::function<TForm*(WindowKeysTest&)> Make;
};

// Ctrl+N starts a new document (Save enabled); Ctrl+S and then F10 run Save on it, which refuses the
// empty document with its first check's message.
TEST_F(WindowKeysTest, CtrlNStartsNewAndCtrlSSavesIt)
{
    using T = WindowKeysTest;
    const TNewCase cases[] = {
        {"invoice", "Please select customer or vendor", true, [](T&) { return new TfrmInvoice; }},
        {"bill", "Please select customer or vendor", true, [](T&) { return new TfrmBill; }},
        {"bank payment", "Please select bank account", false, [](T&) { return new TfrmBankPayment; }},
        {"cash payment", "Amount not entered. Can not save", true, [](T& t) { return t.CashPayment(); }},
        {"journal entry", "No records entered for transaction", true,
         [](T&) { return new TfrmJournalEntry; }},
        {"inventory document", "At least one item is required for the transaction", true,
         [](T&) { return new TfrmInventory; }},
        {"archive",
         "Documents can be archived on monthly basis. Please change period start date to the first day of "
         "the "
         "month",
         true, [](T&) { return new TfrmArchive; }},
    };
    for (const TNewCase& c : cases) {
        SCOPED_TRACE(c.Window);
        TForm& form = Open([&] { return c.Make(*this); });
        // Found by name, since the windows of the table have no common type with this button. It
        // is asserted because the following lines use it.
        auto* save = form.findChild<QAbstractButton*>(QStringLiteral("btnSave"));
        ASSERT_NE(save, nullptr);
        ShowActive(form);
        // Checked before Ctrl+N, so that the enabled button afterwards can be put down to the key
        // and not to the way the window opens.
        EXPECT_FALSE(save->isEnabled());
        Press(form, nullptr, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(TModalHub::PendingAnswers(), 0);
        EXPECT_TRUE(save->isEnabled()) << Shown().toStdString();
        // Both keys run on the same window here, unlike in the card test: a refused save leaves
        // the new document open, so F10 must meet the same refusal again. Before each key the
        // guard timers are fired by hand, found by name because the windows name them differently;
        // this spares a real second of waiting.
        for (const QKeyCombination key :
             {QKeyCombination(Qt::CTRL, Qt::Key_S), QKeyCombination(Qt::Key_F10)}) {
            if (key.key() == Qt::Key_F10 && !c.F10)
                continue;
            // The second after New in which Save + Add New is ignored has passed.
            for (TTimer* guard : form.findChildren<TTimer*>())
                if (guard->objectName().contains(QLatin1String("DoubleClick")) ||
                    guard->objectName() == QLatin1String("NewGuardTimer"))
                    guard->Fire();
            messages.clear();
            TModalHub::Reset();
            // Queued for refusals that come as a message box; one that goes to the message window
            // leaves it unused until the next Reset.
            TModalHub::QueueAnswer(mrOk); // a refusal shown as a message box
            Press(form, nullptr, key.key(), key.keyboardModifiers());
            // A window that closed would give "closed" here and fail, so the check also proves
            // that the refused document is still on screen.
            EXPECT_EQ(Shown().toStdString(), c.Refusal) << (key.key() == Qt::Key_F10 ? "F10" : "Ctrl+S");
        }
    }
}

// The VAT declaration saved from the keyboard: Ctrl+N starts one, Ctrl+S writes it; Ctrl+N starts the
// next and F10 writes that one too.
TEST_F(WindowKeysTest, CtrlSAndF10SaveTheVatDeclaration)
{
    // One window serves both rounds, so the second declaration starts from the state the first one
    // left.
    auto& declaration = static_cast<TfrmTaxDeclaration&>(Open([] { return new TfrmTaxDeclaration; }));
    // The first declaration asks where the declarations start.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& dialog = static_cast<TfrmAddFirstTaxDeclaration&>(form);
        // Written through DateToStr and not as fixed text, so the dialog reads it back in the date
        // format in force.
        dialog.edtStartDate->setText(DateToStr(EncodeDate(2014, 8, 1)));
        // Runs the dialog's own OK handler, which takes over the date; returning mrOk alone would
        // end the dialog without it.
        dialog.btnOKClick();
        return int(mrOk);
    }));
    // Asks the database afresh at every call, so the comparison sees rows actually written and not
    // what the window believes.
    const auto count = [this] {
        return Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM TAXDECLARATION")).toInt();
    };
    // The answer queued above is used by Ctrl+N of the first round. The second round finds a
    // declaration already there and is given no such answer, so a repeated question about the
    // start would have nothing prepared for it.
    for (const QKeyCombination key : {QKeyCombination(Qt::CTRL, Qt::Key_S), QKeyCombination(Qt::Key_F10)}) {
        SCOPED_TRACE(key.key() == Qt::Key_F10 ? "F10" : "Ctrl+S");
        const int before = count();
        Press(declaration, "cxRows", Qt::Key_N, Qt::ControlModifier);
        // Asserted, because a save key pressed with no declaration started would prove nothing and
        // leave the next answer in the queue.
        ASSERT_TRUE(declaration.btnSave->isEnabled()) << Shown().toStdString();
        // Queued after Ctrl+N, so that in the first round it cannot be mixed up with the start
        // date's answer: first the date is asked, then this question follows the save.
        TModalHub::QueueAnswer(mrNo); // the tax board's page is not opened
        Press(declaration, "cxRows", key.key(), key.keyboardModifiers());
        // A disabled Save shows that the window holds the declaration as written, with nothing
        // left to save.
        EXPECT_FALSE(declaration.btnSave->isEnabled()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(count(), before + 1);
        // Both questions of the round were really asked. An answer left over would be given to the
        // wrong question in the next round.
        EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    }
}

// One row of the Enter table. A list of n names gives n - 1 key presses, each checking one step to
// the next name; no key is pressed in the last.
struct TEnterCase {
    const char* Window;
    std::vector<const char*> Order; // the last one is where Enter ends
    std::function<TForm*(WindowKeysTest&)> Make;
    bool StartNew = false; // a document window: Ctrl+N first
};

// Enter in each field of a window's order moves the focus to the next one.
TEST_F(WindowKeysTest, EnterWalksEachWindowsFields)
{
    using T = WindowKeysTest;
    // Long walks are cut into rows. In the bank account card one row ends at memDescription and
    // another starts below it at chkActive; the customer card's first row ends at edtHomepage,
    // where "additional info" goes on. Fields that are disabled or hidden in the case are left out
    // of the order, such as edtConfirm for an existing user.
    const TEnterCase cases[] = {
        {"user editor",
         {"edtUserName", "edtPassword", "edtConfirm", "edtHint", "cmbDivision", "tsTasks"},
         [](T& t) { return t.UserEditor(true); }},
        {"user editor, confirmation off",
         {"edtPassword", "edtHint", "cmbDivision", "tsTasks"},
         [](T& t) { return t.UserEditor(false); }},
        {"invoice mailing selection",
         {"datFrom", "datTo", "edtOutput", "chkContractsOnly", "btnOK"},
         [](T&) { return new TfrmInvoiceMailingReport; }},
        {"e-invoice selection",
         {"datFrom", "datTo", "lstBankAccount", "btnOK"},
         [](T&) { return new TfrmEInvoiceReport; }},
        {"fixed-asset report",
         {"datFrom", "datTo", "cbType", "btnOK"},
         [](T& t) { return t.Report(new TfrmFAssetsReport(nullptr, t.Db(), t.host)); }},
        {"sales tax liability report",
         {"datFrom", "datTo", "edtTaxCollector", "btnOK"},
         [](T& t) { return t.Report(new TfrmReportSalesTaxLiability(nullptr, t.Db(), t.host)); }},
        {"invoice settings",
         {"edtInvoiceNr", "cbRound", "edtFine", "edtDeadline", "edtInvoiceUser", "cbInvoiceForm"},
         [](T&) { return new TfrmInvoiceSettings; }},
        {"cash book report",
         {"datFrom", "datTo", "edtCash"},
         [](T& t) { return t.Report(new TfrmCashBookReport(nullptr, t.Db(), t.host)); }},
        {"currency editor", {"edtCode", "edtName", "btnOK"}, [](T&) { return T::CurrencyEditor(); }},
        {"invoice header", {"datDoc", "edtONr", "cxItems"}, [](T&) { return new TfrmInvoice; }, true},
        {"invoice deadline and interest",
         {"datPayment", "edtFine", "lstCustomer"},
         [](T&) { return new TfrmInvoice; },
         true},
        {"bank payment header",
         {"lstBankAccount", "datDate", "edtDocNr", "edtSum", "lookClient"},
         [](T&) { return new TfrmBankPayment; },
         true},
        {"bank payment prepayment",
         {"edtEttemaks", "edtEttemaksSum", "View2"},
         [](T&) { return new TfrmBankPayment; },
         true},
        {"cash payment header",
         {"lstCashAccount", "datDate", "edtSum", "lookClient"},
         [](T& t) { return t.CashPayment(); },
         true},
        {"journal entry header",
         {"datKuupaev", "lookupBatchCode", "edtDocNo", "cxEntries"},
         [](T&) { return new TfrmJournalEntry; },
         true},
        {"inventory document header",
         {"datDoc", "lstType", "edtONr", "edtComment", "cxItems"},
         [](T&) { return new TfrmInventory; },
         true},
        {"company information",
         {"edtName", "edtRegNr", "edtVatCode", "cmbVat", "edtTaxDepartment", "edtAddress", "edtAddress2",
          "edtIndex", "edtCity", "edtCountry", "edtPhone", "edtPhone2", "edtSkype", "edtFax", "edtUrl",
          "edtEmail", "btnSave"},
         [](T&) { return new TfrmParams(nullptr, int(TParamsMode::Company)); }},
        {"default accounts of the company settings",
         {"edtAccount1", "edtAccount2", "edtAccount3", "edtAccount4", "edtAccount5", "edtAccount6",
          "edtAccount7", "edtAccount8", "edtAccount9", "edtAccount10", "edtAccount11", "edtAccount12",
          "btnSave"},
         [](T&) { return new TfrmParams(nullptr, int(TParamsMode::DefaultAccounts)); }},
        {"cash desk card",
         {"edtName", "edtType", "edtIncoming", "edtOutgoing", "edtAccounts", "edtCurrencies", "btnOK"},
         [](T&) { return new TfrmEditCash; }},
        {"bank account card",
         {"edtBankName", "edtAccountNr", "edtBicSwift", "memDescription"},
         [](T&) { return new TfrmEditBanks; }},
        {"bank account card, below the memo",
         {"chkActive", "lstAccount", "lstCurrency", "edtPaymentNr", "btnOK"},
         [](T&) { return new TfrmEditBanks; }},
        {"VAT rate card",
         {"edtCode", "edtName", "edtReference", "edtRate", "lcbPurchaseAccount", "lcbSalesAccount", "btnOK"},
         [](T&) { return new TfrmEditTaxes; }},
        {"customer card",
         {"edtCode", "edtName", "edtContact", "edtAddress1", "edtAddress2", "edtCity", "edtZip", "edtState",
          "lstCountry", "edtPhone", "edtPhone2", "edtFax", "edtEmail", "edtHomepage"},
         [](T&) { return new TfrmCustomer; }},
        {"vendor card",
         {"edtCode", "edtName", "edtContact", "edtAddress1", "edtAddress2", "edtCity", "edtZip", "edtState",
          "lstCountry", "edtPhone", "edtPhone2", "edtFax", "edtEmail", "edtHomepage"},
         [](T&) { return new TfrmVendor; }},
        {"department card",
         {"edtCode", "edtName", "edtPrefix", "edtInvoiceNr", "edtStockInNr", "edtStockOutNr",
          "edtProductionNr"},
         [](T&) { return new TfrmEditDivisions(nullptr, QStringLiteral("EE")); }},
        {"comment card", {"edtCode", "edtComment"}, [](T&) { return new TfrmEditComments; }},
        {"account card", {"edtCode", "edtName", "cmbType"}, [](T&) { return T::AccountCard(); }},
        {"sales tax code card",
         {"edtName", "edtTaxCollector", "grdRates"},
         [](T&) { return new TfrmSalesTaxCode(0); }},
        {"asset group card",
         {"edtDescription", "edtMethod", "edtPercent", "edtCostAccount", "edtAmortAccount", "edtAssetAccount",
          "btnOK"},
         [](T&) { return new TfrmEditFAssetGroup(nullptr, QStringLiteral("EE")); }},
        {"declaration settings, Estonian company (the taxpayer fields are hidden)",
         {"cbDeclarationPeriod", "btnSave"},
         [](T&) { return new TfrmTaxDeclarationSettings; }},
        {"customer card, additional info",
         {"edtHomepage", "lstAccount", "lstPrepayment", "edtDeadline", "edtFine", "lstCurrency", "lstGroup",
          "edtBusinessNo", "edtVatReg", "edtAa", "lstInvoiceForm", "lstBank", "edtReference", "edtAleType"},
         [](T&) { return new TfrmCustomer; }},
        {"vendor card, additional info",
         {"edtHomepage", "lstAccount", "lstPrepayment", "edtDeadline", "edtFine", "lstCurrency", "lstGroup",
          "edtBusinessNo", "edtVatReg", "edtAa", "edtReference", "btnOK"},
         [](T&) { return new TfrmVendor; }},
        {"item card",
         {"edtCode", "edtName", "edtType", "edtActiveIn"},
         [](T&) { return new TfrmEditArticles; }},
        {"item card, prices and accounts",
         {"edtUnit", "edtSalesPrice", "edtSalesAccount", "edtCostAccount", "edtCostOfSalesAccount", "edtVat"},
         [](T&) { return new TfrmEditArticles; }},
        {"inventory settings",
         {"edtStockIn", "edtStockOut", "edtProduction"},
         [](T&) { return new TfrmInventorySettings; }},
        {"bank import settings",
         {"edt1", "edt2", "edtVendors", "edtCustomers", "edtDivisions", "btnSave"},
         [](T&) { return new TfrmBankImportSettings; }},
        {"general ledger report",
         // The department is hidden in a company without departments.
         {"datFrom", "datTo", "edtAccounts", "edtCurrencies", "edtOrder", "btnOK"},
         [](T& t) { return t.Report(new TfrmAccountR(nullptr, t.Db(), t.host)); }},
        {"transactions report",
         {"datFrom", "datTo", "edtBatchCode", "edtOrder", "btnOK"},
         [](T& t) { return t.Report(new TfrmDayR(nullptr, t.Db(), t.host)); }},
        {"cash income report",
         {"datFrom", "datTo", "edtAccounts", "edtOrder", "btnOK"},
         [](T& t) { return t.Report(new TfrmCashRevenueReport(nullptr, t.Db(), t.host)); }},
        {"income statement",
         {"datFrom", "datTo", "edtDateFrom2", "edtDateTo2", "edtDivisions", "edtRounding", "edtCurrencies",
          "chkDetails", "btnOK"},
         [](T& t) { return t.Report(new TfrmProfit3(nullptr, t.Db(), t.host)); }},
        {"balance sheet",
         {"datTo", "edtDate2", "edtRounding", "edtCurrencies"},
         [](T& t) { return t.Report(new TfrmBalance3(nullptr, t.Db(), t.host)); }},
        {"cash-flow report",
         {"edtType", "datFrom", "datTo", "edtRounding", "edtCurrencies"},
         [](T& t) { return t.Report(new TfrmCashFlowReport(nullptr, t.Db(), t.host)); }},
        {"sales report",
         {"cbQuickPeriod", "datFrom", "datTo", "edtOrder", "edtGroupsCustomers", "edtCustomers", "btnOK"},
         [](T& t) { return t.Report(new TfrmSalesReport(nullptr, t.Db(), t.host)); }},
        {"customer card, discount", {"edtAleType", "edtAleRate"}, [](T&) { return new TfrmCustomer; }},
        {"sales tax group card", {"edtName", "grdCodes"}, [](T&) { return new TfrmSalesTaxGroup(0); }},
        {"account card, below the type",
         {"cmbType", "cmbIsParent", "cmbCashFlow", "cmbDescription", "cmbCRule"},
         [](T&) { return T::AccountCard(); }},
        {"project card", {"edtCode", "edtName", "edtLopp", "btnOK"}, [](T&) { return T::ProjectCard(); }},
        {"customer group card", {"edtCode", "edtInfo", "btnOK"}, [](T&) { return T::GroupCard(); }},
        {"country card", {"edtCountryName", "btnOK"}, [](T&) { return new TfrmEditCountries; }},
        {"journal copy", {"datBatchDate", "Grid"}, [](T&) { return new TfrmJournalEntryCopy; }},
        {"statement entry editor",
         {"modeCustomerVendor", "lookClient", "Grid1"},
         [](T&) { return new TfrmEditBankImport; }},
        {"layout chooser", {"cbInvoiceForm", "edtName", "btnOK"}, [](T&) { return new TfrmChooseReport; }},
        {"archive", {"edtDate", "edtComment"}, [](T&) { return new TfrmArchive; }, true},
        {"archive, end date", {"edtDate2", "edtComment"}, [](T&) { return new TfrmArchive; }, true},
        {"archive, General Journals", {"chkGL", "edtDate"}, [](T&) { return new TfrmArchive; }, true},
    };
    for (const TEnterCase& c : cases) {
        SCOPED_TRACE(c.Window);
        TForm& form = Open([&] { return c.Make(*this); });
        // Document windows open with nothing to edit, so their header fields are tried on a
        // started document. The enabled Save is the proof that Ctrl+N worked before the walk
        // begins.
        if (c.StartNew) {
            Press(form, nullptr, Qt::Key_N, Qt::ControlModifier);
            ASSERT_TRUE(form.findChild<QAbstractButton*>(QStringLiteral("btnSave"))->isEnabled());
            // The partner's list that New drops down is closed first.
            QCoreApplication::processEvents();
            // Events are processed first, so that a list which New opens with some delay is
            // already down when this loop looks for it. A list left open could take the first
            // Enter for itself.
            for (TDBLookupBox* box : form.findChildren<TDBLookupBox*>())
                if (box->DroppedDown())
                    box->CloseUp(false);
        }
        // Written as i + 1 < size because size() is unsigned: size() - 1 on an empty list would
        // wrap round to a huge number. For {"datDoc", "edtONr", "cxItems"} i runs over 0 and 1.
        for (size_t i = 0; i + 1 < c.Order.size(); ++i) {
            SCOPED_TRACE(c.Order[i]);
            // Puts the focus on the named field anew at every step instead of relying on where the
            // last Enter ended. One wrong step thus gives one failure and the rest of the walk is
            // still tested.
            Press(form, c.Order[i], Qt::Key_Return);
            // Read after the key and possibly null, if Enter left no control with the focus; the
            // checks below allow for that.
            QWidget* focus = QApplication::focusWidget();
            bool moved = false;
            // More than one widget may carry the name, so any of them counts. The focus may also
            // sit inside the named one: a grid such as cxItems or a page such as tsTasks can pass
            // it to an inner widget. isAncestorOf is false for the widget itself, hence the
            // separate comparison.
            for (QWidget* next : form.findChildren<QWidget*>(QLatin1String(c.Order[i + 1])))
                moved = moved || (focus && (focus == next || next->isAncestorOf(focus)));
            // The output tells where the focus went instead, by class, name and parent, which
            // usually shows at once whether a field was skipped or Enter did nothing.
            EXPECT_TRUE(moved) << (focus ? focus->metaObject()->className() + std::string(" ") +
                                               focus->objectName().toStdString() + " in " +
                                               focus->parentWidget()->objectName().toStdString()
                                         : std::string("no focus"));
        }
    }
}

} // namespace
