// The department dialog on both engines through its handlers: a save that fails keeps what was typed
// and closing then asks before dropping it; a dialog opened before documents took numbers writes none
// of them back, and a counter typed over them is refused with the settings' message.

#include "app/fDialog.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uParams.h"
#include "ledger/fDivisions.h"
#include "ledger/fEditDivisions.h"
#include "ledger/uDivisions.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/tEngineSession.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

class DivisionWindowsTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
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
        window.reset();
        localization.reset();
        EngineWindowTest::TearDown();
    }
    // Another workstation's connection to the company.
    void Connect(TDatabase& db) { session.Connect(db); }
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

    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmDivisions> window;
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
