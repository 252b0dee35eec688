/*
 * Drives the bank statement import and its settings dialog on both engines, through the same
 * handlers the buttons call. A test writes a small camt statement to a temporary folder, queues
 * the answers for the modal windows that will open, and then calls the handler, which takes those
 * answers in order. Results are checked in three places: the recorded messages, the stored
 * worklist and the state of the window. Settings come first in that path: while one is lacking,
 * opening a file leads to the settings dialog before the file is chosen. The matching hook is
 * global, so the fixture saves it and puts it back.
 */
#include "app/uSettings.h"
#include "bankfiles/fBankImport.h"
#include "bankfiles/fBankImportSettings.h"
#include "bankfiles/fBankImportWindows.h"
#include "bankfiles/uBankImport.h"
#include "app/uLocalization.h"
#include "bankfiles/uBankImportSettings.h"
#include "platform/rtl/uFormat.h"
#include "platform/db/uDatabase.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"
#include "tests/books/bankfiles/tCamtFixtures.h"
#include "tests/support/tPrinters.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include "tests/app/tDropDownKeys.h"

namespace {

// One credit of 100.50 with a reference and text in its remittance line, and one debit of 20 with
// no details. A full import therefore gives two worklist rows and one amount on each side.
const QString BankImportWindowEntries = QStringLiteral(
    "<Ntry><Amt Ccy=\"EUR\">100.50</Amt><CdtDbtInd>CRDT</CdtDbtInd><BookgDt><Dt>2014-05-02</Dt></BookgDt>"
    "<AcctSvcrRef>R-1</AcctSvcrRef><NtryDtls><TxDtls><RmtInf><Ustrd>/RFB/1232/TXT/Invoice 17</Ustrd></RmtInf>"
    "</TxDtls></NtryDtls></Ntry>"
    "<Ntry><Amt Ccy=\"EUR\">20</Amt><CdtDbtInd>DBIT</CdtDbtInd><BookgDt><Dt>2014-05-03</Dt></BookgDt>"
    "<AcctSvcrRef>R-2</AcctSvcrRef></Ntry>");

// Fixture for the import window and its settings dialog. Set-up leaves the settings incomplete and
// opens no window, so a test chooses whether to store them with CompleteSettings or go through the
// dialog.
class BankImportWindowTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        // Kept before the registration below replaces it, since the hook outlives the fixture and
        // other tests would otherwise inherit this one's matching.
        previousHook = BankImportMatchHook;
        RegisterBankImportWindows(); // the matching the program installs
        // The base currency of today comes from the country's settings (the Estonian defaults).
        localization = std::make_unique<TLocalization>();
        localization->LoadSettings(programFolder.path());
        // The statement is for CamtOwnIban, so that account has to exist among the company's own
        // before anything is imported.
        CamtAddOwnAccount(Db());
        statement = WriteFile(
            "may.xml", CamtUtf8(CamtDocument("camt.053.001.02",
                                             CamtReport(CamtOwnIban, "EUR", BankImportWindowEntries))));
    }
    void TearDown() override
    {
        // The pointer is null when the window has closed itself, and deleting null does nothing.
        // The window goes before the localization and the session.
        delete window.data();
        BankImportMatchHook = previousHook;
        localization.reset();
        EngineWindowTest::TearDown();
    }

    // Writes a file into the temporary folder and returns its path. The open is checked with
    // EXPECT because ASSERT cannot be used in a function that returns a value. The file is closed
    // on return, so its bytes are on disk before the path is used.
    QString WriteFile(const char* name, const QByteArray& bytes)
    {
        const QString path = files.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The settings the import needs, stored.
    void CompleteSettings()
    {
        Db().Execute("insert into ACCOUNTS (CODE, NAME, ISPARENT, ISDELETED) values ('F1', 'Fees', 0, 0)");
        const int account = int(Db().LastInsertId());
        Db().Execute("insert into CONTACTS (Company, RELATIONTYPE) values ('Both', 2)");
        const int partner = int(Db().LastInsertId());
        // One account fills both account settings and one partner is both vendor and customer; the
        // last 0 means no department, which still counts as complete.
        SaveBankImportSettings(Db(), {account, account, partner, partner, 0});
    }
    // Creates and shows the window; the pointer kept is the newest, so an earlier window must be
    // gone before this is called again.
    TfrmBankImport* Open()
    {
        window = new TfrmBankImport;
        window->Show();
        return window;
    }
    void Import(const QString& path)
    {
        // The path is the answer to the file dialog. An answer for a dialog that opens earlier,
        // such as the settings, has to be queued before Import is called.
        TModalHub::QueueAnswer(TModalAnswer::WithText(path));
        window->btnOpenFileClick();
    }
    // Counts the stored worklist and not the grid, so it also works once the window is gone.
    int Rows() { return BankImportRowCount(Db()); }

    QTemporaryDir files, programFolder;
    std::unique_ptr<TLocalization> localization;
    QString statement;
    // A QPointer becomes null when the window is deleted, which is how the tests see that it
    // closed itself.
    QPointer<TfrmBankImport> window;
    std::function<bool(TDatabase&, int)> previousHook;
};

TEST_P(BankImportWindowTest, AMissingSettingIsNamedAndOpenedWhereItIsSet)
{
    Open();
    Db().Execute("insert into ACCOUNTS (CODE, NAME, ISPARENT, ISDELETED) values ('F1', 'Fees', 0, 0)");
    const QString account = QString::number(Db().LastInsertId());
    Db().Execute("insert into CONTACTS (Company, RELATIONTYPE) values ('Both', 2)");
    const QString partner = QString::number(Db().LastInsertId());
    // Three of the four needed settings are stored and the vendor is left out, so the message must
    // name the vendor alone and the dialog must open there.
    for (const char* key : {"default-accounts-15", "default-accounts-16"})
        SetUserSetting(Db(), QLatin1String(key), account);
    SetUserSetting(Db(), QStringLiteral("bankimport-customer"), partner);
    QWidget* focused = nullptr;
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        // The focus settles only once the events have run, so it is read after them.
        QCoreApplication::processEvents();
        focused = form.focusWidget();
        auto& dialog = static_cast<TfrmBankImportSettings&>(form);
        // A lookup box may hand the focus to its proxy or to a child widget; any of these counts
        // as being in the vendor field.
        EXPECT_TRUE(focused == dialog.edtVendors || focused == dialog.edtVendors->focusProxy() ||
                    dialog.edtVendors->isAncestorOf(focused));
        return mrCancel;
    }));
    window->btnOpenFileClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(BankImportSettingsText::Incomplete) +
                                    QStringLiteral(":\n") + QLatin1String(BankImportSettingsText::Vendor)});
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    // Still null if the dialog never opened, in which case the checks inside the answer would not
    // have run at all.
    EXPECT_NE(focused, nullptr);
}

// The settings' lists name their columns "Code" and "Name", and a four-digit account code shows whole.
TEST_P(BankImportWindowTest, TheSettingsListsShowTheirCaptionsAndWholeCodes)
{
    Db().Execute("insert into ACCOUNTS (CODE, NAME, ISPARENT, ISDELETED) values ('1111', 'Bank fees', 0, 0)");
    TfrmBankImportSettings dialog;
    dialog.show();
    QCoreApplication::processEvents();
    dialog.edt1->DropDown();
    ASSERT_TRUE(dialog.edt1->DroppedDown());
    TDBGrid* list = dialog.edt1->ListGrid();
    ASSERT_GE(list->Columns().size(), 2);
    TGridColumn* code = list->Columns()[0];
    EXPECT_EQ(code->Caption(), QStringLiteral("Code"));
    EXPECT_EQ(list->Columns()[1]->Caption(), QStringLiteral("Name"));
    int row = -1;
    // The row is found by its shown text, because the list may hold other accounts besides the one
    // added.
    for (int r = 0; r < list->Model()->rowCount(); ++r)
        if (list->DisplayText(r, code) == QLatin1String("1111"))
            row = r;
    ASSERT_GE(row, 0);
    // The column must be more than 12 pixels wider than the digits themselves, so cell margins do
    // not cut the code short.
    EXPECT_GT(code->Width(), list->View()->fontMetrics().horizontalAdvance(QStringLiteral("1111")) + 12);
    dialog.edt1->CloseUp(false);
}

TEST_P(BankImportWindowTest, OpeningAFile)
{
    Open();
    EXPECT_FALSE(window->btnApprove->isEnabled());
    EXPECT_FALSE(window->pnlHeader->isVisible());

    // Settings incomplete: asked for, and a cancelled dialog stops before the file is chosen.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btnCancel")));
    window->btnOpenFileClick();
    // With nothing stored all four settings are named, one to a line, and their order is part of
    // the check.
    const QString missing = QLatin1String(BankImportSettingsText::Incomplete) + QStringLiteral(":\n") +
                            QLatin1String(BankImportSettingsText::FeeAccount) + QLatin1Char('\n') +
                            QLatin1String(BankImportSettingsText::InterestAccount) + QLatin1Char('\n') +
                            QLatin1String(BankImportSettingsText::Vendor) + QLatin1Char('\n') +
                            QLatin1String(BankImportSettingsText::Customer);
    EXPECT_EQ(messages, QStringList{missing});
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_EQ(Rows(), 0);

    // Completed in the dialog, the import goes on.
    messages.clear();
    Db().Execute("insert into ACCOUNTS (CODE, NAME, ISPARENT, ISDELETED) values ('F1', 'Fees', 0, 0)");
    const int account = int(Db().LastInsertId());
    Db().Execute("insert into CONTACTS (Company, RELATIONTYPE) values ('Both', 2)");
    const int partner = int(Db().LastInsertId());
    // The answer fills the dialog and presses Save through its own handler, so it returns mrNone
    // and leaves the dialog's result to Save.
    TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
        auto& dialog = static_cast<TfrmBankImportSettings&>(form);
        for (TDBLookupBox* box : {dialog.edt1, dialog.edt2})
            box->SetKeyValue(account);
        for (TDBLookupBox* box : {dialog.edtVendors, dialog.edtCustomers})
            box->SetKeyValue(partner);
        dialog.btnSaveClick();
        return mrNone;
    }));
    // Two answers are now queued: the settings dialog takes the first and the file dialog the
    // path.
    Import(statement);
    EXPECT_EQ(messages, (QStringList{missing, "Imported 2 records."}));
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(window->btnApprove->isEnabled());
    EXPECT_TRUE(window->btnClearAll->isEnabled());
    EXPECT_EQ(window->Caption(), "Bank Statement Import (may.xml)");
    EXPECT_EQ(window->lblHead2->text(), "Account: " + CamtOwnIban);
    // The amounts of each side, set by the matching.
    EXPECT_EQ(window->edtIncomings->text(), FormatFloat("# ### ##0.00;-# ### ##0.00", 100.5));
    EXPECT_EQ(window->edtOutgoings->text(), FormatFloat("# ### ##0.00;-# ### ##0.00", 20));

    // A second file while the worklist has rows is refused.
    messages.clear();
    // No answer is queued, since the refusal must come before a file dialog opens.
    window->btnOpenFileClick();
    EXPECT_EQ(messages, QStringList{BankImportText::WorklistNotEmpty});
    EXPECT_EQ(Rows(), 2);

    // After a restart the worklist and its header return, also without the header file.
    const QString ini = window->IniPath();
    delete window.data();
    if (!ini.isEmpty()) {
        EXPECT_TRUE(QFile::remove(ini));
    }
    Open();
    // With the header file removed, the file name and account shown here must have been stored
    // elsewhere.
    EXPECT_EQ(window->Caption(), "Bank Statement Import (may.xml)");
    EXPECT_EQ(window->lblHead2->text(), "Account: " + CamtOwnIban);
    EXPECT_TRUE(window->lblHelp3->isVisible());
}

TEST_P(BankImportWindowTest, RefusedFiles)
{
    // With the settings stored, the file path is the one answer an import needs.
    CompleteSettings();
    // A file the XML layer refuses: said with the reason, and the window stays; nothing is stored.
    const QByteArray file =
        CamtUtf8(CamtDocument("camt.053.001.02", CamtReport(CamtOwnIban, "EUR", BankImportWindowEntries)));
    QByteArray typed = file;
    // The document type goes right after the XML declaration, the place where XML allows it, so
    // the file is refused for the DTD and not for being malformed.
    typed.replace("?>\n", "?>\n<!DOCTYPE Document>\n");
    const QString large = WriteFile("large.xml", file);
    {
        // One byte past the limit, the rest of it a hole: the size is judged before anything is read.
        QFile grow(large);
        // Growing the file with resize writes no data for the added part, so a file of
        // StatementFileMaxBytes + 1 is made without producing its contents. The block closes it
        // before the import opens it.
        ASSERT_TRUE(grow.resize(StatementFileMaxBytes + 1));
    }
    struct Case {
        const char* Name;
        QString Path;
        QString Reason;
    };
    const Case cases[] = {
        {"a document type", WriteFile("dtd.xml", typed),
         QStringLiteral("a document type (DTD) is not accepted")},
        {"over the limit", large,
         QStringLiteral("%1 bytes is more than the %2 accepted")
             .arg(StatementFileMaxBytes + 1)
             .arg(StatementFileMaxBytes)},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.clear();
        Import(c.Path);
        // One message and no more, made of the general text, a line break and then the reason; the
        // tail is checked apart because it differs by case.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QLatin1String(CamtText::IncorrectFormat) + QLatin1Char('\n')))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(c.Reason)) << messages[0].toStdString();
        // After this kind of refusal the same window is used for the next case, so it must still
        // be there.
        EXPECT_FALSE(window.isNull());
        EXPECT_EQ(Rows(), 0);
    }

    // A file the reader refuses: said, and the window closes.
    messages.clear();
    // The same entries as in the good statement, with the report in USD: the report's currency is
    // what differs from the base currency.
    Import(WriteFile(
        "usd.xml",
        CamtUtf8(CamtDocument("camt.053.001.02", CamtReport(CamtOwnIban, "USD", BankImportWindowEntries)))));
    EXPECT_EQ(messages, QStringList{"Importing is possible only for statement in base currency (EUR)"});
    // The closed window is deleted later through the event loop; sending those events by hand is
    // what makes the pointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Rows(), 0);

    // The previous window closed itself, so the last refusal needs a new one.
    Open();
    messages.clear();
    Import(WriteFile("unknown.xml",
                     CamtUtf8(CamtDocument("camt.054.001.02", CamtReport(CamtOwnIban, "EUR", {})))));
    EXPECT_EQ(messages, QStringList{CamtText::UnknownFile});
}

TEST_P(BankImportWindowTest, DeleteAndClear)
{
    CompleteSettings();
    Open();
    Import(statement);
    ASSERT_EQ(Rows(), 2);
    // The worklist holds exactly two rows, so the lowest and highest ids are its two entries.
    const int first = Db().ExecuteScalar("select min(ID) from BIMPORT").toInt();
    const int second = Db().ExecuteScalar("select max(ID) from BIMPORT").toInt();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1"))); // Cancel
    window->DeleteEntry(first);
    EXPECT_EQ(Rows(), 2);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0"))); // Delete
    window->DeleteEntry(first);
    EXPECT_EQ(Rows(), 1);
    // One entry is left, so approving stays possible; it ends with the last one.
    EXPECT_TRUE(window->btnApprove->isEnabled());

    // Another workstation deleted the last entry meanwhile: said, and the empty layout shows.
    TDatabase other;
    // The entry is deleted over a second connection, so the window still believes that it exists
    // when it is asked to delete it.
    session.Connect(other);
    ASSERT_TRUE(DeleteBankImportEntry(other, second));
    other.Close();
    messages.clear();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->DeleteEntry(second);
    EXPECT_EQ(messages, QStringList{BankImportText::EntryGone});
    // Even though this window deleted nothing, it must follow the database and show that the
    // worklist is empty.
    EXPECT_FALSE(window->btnApprove->isEnabled());
    EXPECT_TRUE(window->lblHelp1->isVisible());

    // Clearing empties the worklist; a new file can be imported.
    Import(statement);
    // Importing works here because both entries are gone; with one left the file would have been
    // refused.
    ASSERT_EQ(Rows(), 2);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnClearAllClick();
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(window->btnClearAll->isEnabled());
    // The header file has to go with the worklist, or the next window could show the header of a
    // statement that is no longer there. An empty path means there is no such file.
    EXPECT_TRUE(window->IniPath().isEmpty() || !QFile::exists(window->IniPath()));
}

TEST_P(BankImportWindowTest, SettingsDialog)
{
    Db().Execute("insert into ACCOUNTS (CODE, NAME, ISPARENT, ISDELETED) values ('F1', 'Fees', 0, 0)");
    const int account = int(Db().LastInsertId());
    Db().Execute("insert into CONTACTS (Company, RELATIONTYPE) values ('Both', 2)");
    const int partner = int(Db().LastInsertId());
    // The customer is stored as 0, which the dialog shows as an empty box with a null key, not as
    // partner 0.
    SaveBankImportSettings(Db(), {account, account, partner, 0, 0});

    // Without departments the department row is hidden; the stored values show.
    Db().Execute("delete from DIVISIONS");
    auto dialog = std::make_unique<TfrmBankImportSettings>();
    dialog->Show();
    EXPECT_FALSE(dialog->edtDivisions->isVisible());
    // Hands Enter to the dialog's own key handling. True means that the dialog used the key, false
    // that it is left to the focused widget.
    const auto enter = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        return dialog->PreviewKey(&key);
    };
    // Enter walks the fields; without departments it stays on the default customer.
    dialog->edt2->setFocus();
    EXPECT_TRUE(enter());
    EXPECT_EQ(dialog->focusWidget(), dialog->edtVendors->focusProxy());
    dialog->edtCustomers->setFocus();
    // The key is used up although the focus does not move, since the next field, the department,
    // is hidden.
    EXPECT_TRUE(enter());
    EXPECT_EQ(dialog->focusWidget(), dialog->edtCustomers->focusProxy());
    EXPECT_EQ(dialog->edt1->KeyValue().toInt(), account);
    EXPECT_TRUE(dialog->edtCustomers->KeyValue().isNull());
    // Cancel after a change stores nothing.
    dialog->edtCustomers->SetKeyValue(partner);
    // The dialog is owned by the test, so it lives on after Cancel with the changed customer still
    // in its box. That is the value the next Save stores.
    dialog->btnCancelClick();
    EXPECT_FALSE(dialog->SettingsComplete);
    EXPECT_EQ(ReadBankImportSettings(Db()).Customer, 0);
    // Save: complete without a department.
    dialog->btnSaveClick();
    EXPECT_TRUE(dialog->SettingsComplete);
    EXPECT_EQ(ReadBankImportSettings(Db()), (TBankImportSettings{account, account, partner, partner, 0}));
    // A partner another workstation deleted meanwhile is not saved.
    Db().Execute("delete from CONTACTS where AutoInc = ?", {partner});
    dialog->btnSaveClick();
    EXPECT_EQ(messages.size(), 1);
    // A refused save leaves the stored settings as they were, even though the id stored here no
    // longer names a partner.
    EXPECT_EQ(ReadBankImportSettings(Db()).Vendor, partner);

    // With departments the row shows.
    dialog.reset();
    Db().Execute("insert into DIVISIONS (CODE, NAME, ISDELETED) values ('D1', 'One', 0)");
    dialog = std::make_unique<TfrmBankImportSettings>();
    dialog->Show();
    EXPECT_TRUE(dialog->edtDivisions->isVisible());
    dialog->edtCustomers->setFocus();
    EXPECT_TRUE(enter());
    EXPECT_EQ(dialog->focusWidget(), dialog->edtDivisions->focusProxy());
    EXPECT_TRUE(enter());
    EXPECT_EQ(dialog->focusWidget(), dialog->btnSave);
    EXPECT_FALSE(enter()); // the key is left to Save
}

// A code typed in full is the code kept: 4219 typed into the fee account and Tab saves 4219, not
// the account a jump by its first letters reaches; a code that names no account is told. The lists
// show their "Code" and "Name" columns, the code wide enough for four digits.
TEST_P(BankImportWindowTest, ATypedAccountCodeIsTheCodeSaved)
{
    // The Estonian chart has 2124 and 4219 already: the accounts the user met.
    QList<int> ids;
    // Codes the chart already has are reused, so that no code is stored twice. The ids follow the
    // order of the codes, so ids[2] belongs to 4219. The code 4210 shares its first three digits,
    // so a search that stops early would land on the wrong account.
    for (const char* code : {"2124", "4210", "4219"}) {
        const QVariant id =
            Db().ExecuteScalar("select ID from ACCOUNTS where CODE = ?", {QLatin1String(code)});
        if (id.isValid() && !id.isNull()) {
            ids << id.toInt();
            continue;
        }
        Db().Execute("insert into ACCOUNTS (CODE, NAME, ISPARENT, ISDELETED) values (?, 'Fees', 0, 0)",
                     {QLatin1String(code)});
        ids << int(Db().LastInsertId());
    }
    auto dialog = std::make_unique<TfrmBankImportSettings>();
    dialog->Show();
    dialog->activateWindow();
    const auto press = [&](int key, const QString& text = {}) {
        TDBLookupBox* box = dialog->edt1;
        // The target is chosen anew for each key: while the list is open the keys go to its view,
        // otherwise to the edit field. Typing the first digit can open the list and so change
        // where the second one goes.
        QWidget* target =
            box->DroppedDown() ? box->ListGrid()->View() : static_cast<QWidget*>(box->EditWidget());
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
    };
    dialog->edt1->setFocus();
    for (const QChar c : QStringLiteral("4219"))
        press(Qt::Key_unknown, QString(c));
    ASSERT_TRUE(dialog->edt1->DroppedDown());
    TDBGrid* list = dialog->edt1->ListGrid();
    EXPECT_EQ(list->Columns().at(0)->Caption(), QStringLiteral("Code"));
    EXPECT_EQ(list->Columns().at(1)->Caption(), QStringLiteral("Name"));
    EXPECT_GE(list->Columns().at(0)->Width(),
              list->View()->fontMetrics().horizontalAdvance(QStringLiteral("4219")) + 8);
    EXPECT_EQ(dialog->edt1->Text(), QStringLiteral("4219"));
    // Tab has to do three things at once: close the list, take the account typed in full and move
    // on to the next field.
    press(Qt::Key_Tab);
    EXPECT_FALSE(dialog->edt1->DroppedDown());
    EXPECT_EQ(dialog->edt1->KeyValue().toInt(), ids[2]);
    EXPECT_EQ(dialog->focusWidget(), dialog->edt2->focusProxy());

    dialog->edt1->setFocus();
    // The message about the unknown code is modal, so its answer is queued before the keys that
    // bring it up.
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    // 4299 begins like 4210 and 4219 but names no account; choosing the nearest match would go
    // unnoticed by the user.
    for (const QChar c : QStringLiteral("4299"))
        press(Qt::Key_unknown, QString(c));
    press(Qt::Key_Tab);
    EXPECT_EQ(TModalHub::ShownTexts().value(TModalHub::ShownTexts().size() - 1),
              QStringLiteral("There is no entry with the code 4299"));
    // Escape gives up the typed text, and the box goes back to the last accepted account, both in
    // its key and in its text.
    press(Qt::Key_Escape);
    EXPECT_EQ(dialog->edt1->KeyValue().toInt(), ids[2]);
    EXPECT_EQ(dialog->edt1->Text(), QStringLiteral("4219"));
    dialog->btnSaveClick();
    EXPECT_EQ(ReadBankImportSettings(Db()).FeeAccount, ids[2]);
}

} // namespace

// Parameterised tests are expanded when the test program starts, so the test defined below this
// line runs on both engines as well.
INSTANTIATE_TEST_SUITE_P(Engines, BankImportWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The settings' partner lists drop down without the template's empty placeholder row (partner 1):
// their first rows are partners.
TEST_P(BankImportWindowTest, ThePartnerListsDropDownWithoutThePlaceholderRow)
{
    // The buyer is expected in the customer list and the seller in the vendor list, so either list
    // has a real partner to show even if the template has none.
    Db().Execute("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) values ('B1', 'Buyer', 0)");
    const qlonglong buyer = Db().LastInsertId();
    Db().Execute("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) values ('S1', 'Seller', 1)");
    const qlonglong seller = Db().LastInsertId();
    TfrmBankImportSettings dialog;
    dialog.show();
    QCoreApplication::processEvents();
    const struct {
        TDBLookupBox* Box;
        qlonglong Partner;
    } lists[] = {{dialog.edtCustomers, buyer}, {dialog.edtVendors, seller}};
    for (const auto& l : lists) {
        // Names the box in a failure, since both lists go through the same checks.
        SCOPED_TRACE(l.Box->objectName().toStdString());
        const TDropDownRows rows = DropDownRows(*l.Box, QStringLiteral("ID"));
        // Checked first, because an empty list would pass the test for partner 1 without proving
        // anything.
        ASSERT_FALSE(rows.Keys.isEmpty());
        EXPECT_FALSE(rows.Keys.contains(1));
        // A blank first row would betray a placeholder even if it had a key other than 1.
        EXPECT_FALSE(rows.FirstRowText.trimmed().isEmpty());
        EXPECT_TRUE(rows.Keys.contains(l.Partner));
    }
}
