// Closing the journal editor while a stored transaction is edited asks Save, Don't Save or Cancel:
// Save saves and closes (a refused save keeps the window and the edit), Don't Save drops the edit and
// its lock, Cancel keeps the window, the edit, its lock and what was typed. Previous and Next ask the
// same once and stay where they are on Cancel.
#include "tests/app/ledger/tJournalEntryFixture.h"

namespace {

class JournalCloseTest : public JournalEntryTest {
protected:
    double StoredDebit(int batchId)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT SUM(DEBITCURRENCY) FROM ENTRIES WHERE BATCHID = ?"),
                           {batchId})
            .toDouble();
    }
    int Locks() { return Count(QStringLiteral("SELECT COUNT(*) FROM INUSE WHERE TUNNUS = 'GJOURNAL'")); }
};

TEST_P(JournalCloseTest, SaveDontSaveAndCancelOfTheCloseQuestion)
{
    Open();
    const int id = SaveBalanced(100);
    ASSERT_GT(id, 0);
    const struct {
        const char* Name;
        const char* Button;
        bool Balanced;
        bool Closes;
        double Stored; // the transaction's debit afterwards
        const char* Message;
    } cases[] = {
        {"Save, refused", "btn0", false, false, 100, JournalSaveText::Unbalanced},
        {"Cancel", "btn2", true, false, 100, nullptr},
        {"Don't Save", "btn1", true, true, 100, nullptr},
        {"Save", "btn0", true, true, 25, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (window->isHidden())
            window->Show();
        window->btnEditClick();
        ASSERT_TRUE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(window->cxEntries->SetCellText(0, Column("colDebit"), QStringLiteral("25")));
        if (c.Balanced) {
            ASSERT_TRUE(window->cxEntries->SetCellText(1, Column("colCredit"), QStringLiteral("25")));
        }
        messages.clear();
        TModalHub::Reset();
        TModalHub::QueueAnswer(TModalAnswer::Press(QLatin1String(c.Button)));
        EXPECT_EQ(window->Close(), c.Closes);
        EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("Do you want to save changes?")});
        EXPECT_EQ(messages, c.Message ? QStringList{QLatin1String(c.Message)} : QStringList{});
        EXPECT_EQ(StoredDebit(id), c.Stored);
        EXPECT_EQ(window->Editing(), !c.Closes);
        EXPECT_EQ(Locks(), c.Closes ? 0 : 1);
        if (!c.Closes) {
            // The work is as it was typed, and the edit goes on.
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(window->btnSave->isEnabled());
            EXPECT_EQ(window->cxEntries->RowValue(0, QStringLiteral("DEBITCURRENCY")).toDouble(), 25);
            window->btnCancelClick();
        }
    }

    // Next with changes in the way: Cancel stays on the edited transaction, asked once.
    window->Show();
    SaveBalanced(30);
    window->btnEditClick();
    ASSERT_TRUE(window->cxEntries->SetCellText(0, Column("colDebit"), QStringLiteral("35")));
    const QString shown = window->edtBatchCode->text();
    TModalHub::Reset();
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn2")));
    window->btnNextClick();
    EXPECT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(window->edtBatchCode->text(), shown);
    EXPECT_EQ(window->cxEntries->RowValue(0, QStringLiteral("DEBITCURRENCY")).toDouble(), 35);
}

INSTANTIATE_TEST_SUITE_P(Engines, JournalCloseTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
