// The department dialog on both engines through its handlers: a save that fails keeps what was typed
// and closing then asks before dropping it; a dialog opened before documents took numbers writes none
// of them back, and a counter typed over them is refused with the settings' message.

#include "app/fDialog.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uParams.h"
#include "app/uServerLogin.h"
#include "ledger/fDivisions.h"
#include "ledger/fEditDivisions.h"
#include "ledger/uDivisions.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/ledger/tLedgerSession.h"
#include "tests/support/tServerCompany.h"
#include "tests/support/uCompanyFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class DivisionWindowsTest : public ::testing::TestWithParam<TCompanyEngine> {
protected:
    void SetUp() override
    {
        if (GetParam() == TCompanyEngine::Server) {
            ZOLBEK_REQUIRE_TEST_SERVER();
        }
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        if (GetParam() == TCompanyEngine::Server) {
            // The server company as a workstation opens it, through the data module.
            serverFolder = std::make_unique<TServerPrivateFolder>();
            TAddServerCompanyRequest request =
                serverFolder->Request(QStringLiteral("Books Ltd"), TServerPrivateFolder::NewDatabaseName());
            request.Company.TemplateArchive = FixedYearTemplate(QStringLiteral("EE"));
            const TAddedCompany added = AddServerCompany(request);
            login = ServerLoginOfEntry(added.Entry, serverFolder->Path());
            TDataHooks hooks;
            hooks.ShowMessage = [this](const QString& text) { messages << text; };
            const QString path = serverFolder->Path();
            hooks.LocalAppDataFolder = [path] { return path; };
            data = std::make_unique<TData>(hooks);
            data->PrivateFolder = path;
            TSessionSettings session;
            ASSERT_TRUE(SessionOfEntry(added.Entry, session));
            data->Session = session;
            data->OpenDatabase();
            ASSERT_TRUE(data->database->IsServer());
            SetMessageWindowHook([this](const QString& text) { messages << text; });
        } else {
            company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
            data = OpenLedgerSession(*company, privateDir.path(), messages);
        }
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        dialog = std::make_unique<TfrmDialog>();
        TDivisionValues v;
        v.Code = QStringLiteral("TL");
        v.Name = QStringLiteral("Tallinn");
        v.InvoiceNr = QStringLiteral("10");
        id = SaveDivision(Db(), v);
        window = std::make_unique<TfrmDivisions>();
        window->Show();
        ASSERT_TRUE(window->tblDivisions->Locate(QStringLiteral("ID"), id));
    }
    void TearDown() override
    {
        TDatabase::FailNthWriteForTests(0);
        window.reset();
        dialog.reset();
        localization.reset();
        InstallWindowHooks();
        if (data)
            data->SetSessionActive(false);
        data.reset();
        TModalHub::Reset();
    }
    TDatabase& Db() { return *data->database; }
    // Another workstation's connection to the company.
    void Connect(TDatabase& db)
    {
        if (company)
            db.OpenCompanyFolder(company->Folder());
        else
            db.OpenServer(login);
    }
    QVariantList Row()
    {
        return Db()
            .ExecuteRows(QStringLiteral("SELECT NAME, INVOICENR FROM DIVISIONS WHERE ID = ?"), {id})
            .front();
    }
    static int TakeInvoiceNumber(TDatabase& db, int division)
    {
        TTransaction save(db);
        const TDocumentNumber n = TakeDocumentNumber(db, TNumberSeries::Invoice, division);
        save.Commit();
        return int(n.Counter);
    }
    // Answers the next modal window with the action, run on the window as type T.
    template <typename T> static void Answer(std::function<void(T&)> action)
    {
        TModalHub::QueueAnswer(TModalAnswer::Do([action](TForm& form) {
            action(static_cast<T&>(form));
            return mrNone;
        }));
    }

    std::unique_ptr<TTempCompany> company;
    std::unique_ptr<TServerPrivateFolder> serverFolder;
    TServerLogin login;
    std::unique_ptr<TData> data;
    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmDialog> dialog;
    std::unique_ptr<TfrmDivisions> window;
    QTemporaryDir privateDir;
    QStringList messages;
    int id = 0;
};

TEST_P(DivisionWindowsTest, AFailedSaveKeepsWhatWasTypedAndClosingAsksFirst)
{
    const QVariantList before = Row();
    bool asked = false;
    Answer<TfrmEditDivisions>([&](TfrmEditDivisions& d) {
        d.edtName->setText(QStringLiteral("Tallinn Old Town"));
        TDatabase::FailNthWriteForTests(1);
        d.btnSaveClick();
        TDatabase::FailNthWriteForTests(0);
        EXPECT_TRUE(d.IsModal());
        EXPECT_EQ(d.edtName->text(), QStringLiteral("Tallinn Old Town"));
        EXPECT_EQ(Row(), before);
        // "No" keeps the dialog with its changes, "Yes" drops them and closes.
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
        d.btnCancelClick();
        EXPECT_TRUE(d.IsModal());
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        d.btnCancelClick();
        asked = TModalHub::ShownTexts().filter(QLatin1String(DropChangesText)).size() == 2;
    });
    window->btnEditClick();
    EXPECT_TRUE(asked);
    EXPECT_EQ(messages.size(), 1) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Row(), before);
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);

    // A failed save followed by one that succeeds closes without a question.
    messages.clear();
    Answer<TfrmEditDivisions>([&](TfrmEditDivisions& d) {
        d.edtName->setText(QStringLiteral("Tallinn 2"));
        TDatabase::FailNthWriteForTests(1);
        d.btnSaveClick();
        TDatabase::FailNthWriteForTests(0);
        d.btnSaveClick();
        EXPECT_FALSE(d.IsModal());
    });
    window->btnEditClick();
    EXPECT_EQ(Row().front(), QVariant(QStringLiteral("Tallinn 2")));
}

TEST_P(DivisionWindowsTest, AStaleDialogRenamedAfterThreeNumbersRepeatsNone)
{
    TDatabase other;
    Connect(other);
    Answer<TfrmEditDivisions>([&](TfrmEditDivisions& d) {
        EXPECT_EQ(d.edtInvoiceNr->text(), QStringLiteral("10"));
        for (int expected : {10, 11, 12})
            EXPECT_EQ(TakeInvoiceNumber(other, id), expected);
        d.edtName->setText(QStringLiteral("Renamed"));
        d.btnSaveClick();
        EXPECT_FALSE(d.IsModal());
    });
    window->btnEditClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Row(), (QVariantList{QStringLiteral("Renamed"), 13}));
    EXPECT_EQ(TakeInvoiceNumber(other, id), 13);

    // A counter typed over numbers taken meanwhile is refused, the dialog keeps it.
    Answer<TfrmEditDivisions>([&](TfrmEditDivisions& d) {
        EXPECT_EQ(d.edtInvoiceNr->text(), QStringLiteral("14"));
        EXPECT_EQ(TakeInvoiceNumber(other, id), 14);
        d.edtInvoiceNr->setText(QStringLiteral("20"));
        d.btnSaveClick();
        EXPECT_TRUE(d.IsModal());
        EXPECT_EQ(d.edtInvoiceNr->text(), QStringLiteral("20"));
        TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
        d.btnCancelClick();
    });
    window->btnEditClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.front(),
              QString::fromLatin1(ParamsConflictText).arg(QStringLiteral("Next Invoice No.")));
    EXPECT_EQ(Row(), (QVariantList{QStringLiteral("Renamed"), 15}));
    other.Close();
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, DivisionWindowsTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
