// The journal editor as a bookkeeper types into it: where the keys go after New and past a line's
// last column, account codes typed into the account cell, amounts kept in whole cents and refused
// past the journal's limit, columns as wide as their amounts, and "Save As PDF" on an account that
// has no desktop folder yet.
#include "tests/app/ledger/tJournalEntryFixture.h"

#include "platform/db/uMemTable.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/os/uFolders.h"
#include "platform/os/uProcess.h"

#include <QApplication>
#include "platform/ui/uDBLookup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <utility>
#include <vector>

namespace {

class JournalKeysTest : public JournalEntryTest {
protected:
    void OpenWithDepartments()
    {
        // A department makes the Department column visible: Tab must still go to the account.
        Db().Execute(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('D1', 'Shop')"));
        Open();
    }
    // The account cell's editor opened on a line, as a click or a typed key opens it.
    TDBLookupBox* OpenAccountEditor(int row)
    {
        TDBGrid* grid = window->cxEntries;
        grid->SetFocusedRow(row);
        grid->SetFocusedColumn(Column("colAccount"));
        // The window is the active one, so the open editor keeps the keys.
        window->activateWindow();
        QCoreApplication::processEvents(); // the activation lands before the list drops down
        grid->View()->setFocus();
        grid->ShowEditor();
        return grid->LookupEditor();
    }
    // New and two lines: Bank debit 100 and Sales credit 100.
    void TwoLines()
    {
        window->btnNewClick();
        TypeLine(0, bank, 100, 0);
        window->btnInsertRowClick();
        ASSERT_TRUE(ChooseAccount(1, sales));
    }
    QString Focused() const
    {
        TGridColumn* column = window->cxEntries->FocusedColumn();
        return QStringLiteral("%1 %2")
            .arg(window->cxEntries->FocusedRow())
            .arg(column ? column->objectName() : QStringLiteral("none"));
    }
};

TEST_P(JournalKeysTest, NewPutsTheKeysInTheFirstLinesAccount)
{
    OpenWithDepartments();
    window->btnNewClick();
    ASSERT_TRUE(window->Editing());
    EXPECT_EQ(window->focusWidget(), window->cxEntries->View());
    EXPECT_EQ(Focused(), QStringLiteral("0 colAccount"));
}

// Tab and Enter on a line's last amount column go to the next line's account, adding a line after
// the last one; elsewhere they go to the next cell.
TEST_P(JournalKeysTest, TabAndEnterPastTheCreditGoToTheNextLinesAccount)
{
    struct Case {
        const char* what;
        int row;
        const char* column;
        bool editorOpen;
        Qt::Key key;
        const char* focusAfter;
        int linesAfter;
    };
    const Case cases[] = {
        {"Tab on the first line's credit", 0, "colCredit", false, Qt::Key_Tab, "1 colAccount", 2},
        {"Tab in the first line's open credit", 0, "colCredit", true, Qt::Key_Tab, "1 colAccount", 2},
        {"Enter in the first line's open credit", 0, "colCredit", true, Qt::Key_Return, "1 colAccount", 2},
        {"Tab on the last line's credit", 1, "colCredit", false, Qt::Key_Tab, "2 colAccount", 3},
        {"Tab in the last line's open credit", 1, "colCredit", true, Qt::Key_Tab, "2 colAccount", 3},
        {"Tab on a description", 0, "colMemo", false, Qt::Key_Tab, "0 colDebit", 2},
    };
    OpenWithDepartments();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->btnCancelClick();
        TwoLines();
        TDBGrid* grid = window->cxEntries;
        grid->SetFocusedRow(c.row);
        grid->SetFocusedColumn(Column(c.column));
        if (c.editorOpen) {
            grid->ShowEditor();
            ASSERT_NE(grid->ActiveEditor(), nullptr);
        }
        Keys().Press(c.key);
        EXPECT_EQ(Focused(), QLatin1String(c.focusAfter));
        EXPECT_EQ(window->tblMEntries->RecordCount(), c.linesAfter);
    }
}

// A code typed into the account cell takes the account of that code; a code of no offered account
// (none at all, or a summary account) is told and the cell keeps its account.
TEST_P(JournalKeysTest, ATypedAccountCodeIsTakenOrToldAndTheCellKept)
{
    const int summary = AddAccount(QStringLiteral("30"), QStringLiteral("Revenue"));
    Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET ISPARENT = 1 WHERE ID = ?"), {summary});
    Open();
    window->btnNewClick();
    TDBGrid* grid = window->cxEntries;
    ASSERT_TRUE(grid->SetCellText(0, Column("colAccount"), QStringLiteral("1010")));
    EXPECT_EQ(grid->RowValue(0, QStringLiteral("ACCOUNTID")).toInt(), bank);
    for (const char* code : {"9999", "30"}) {
        messages.clear();
        EXPECT_FALSE(grid->SetCellText(0, Column("colAccount"), QLatin1String(code)));
        EXPECT_EQ(messages,
                  QStringList{QStringLiteral("There is no account with the code ") + QLatin1String(code)});
        EXPECT_EQ(grid->RowValue(0, QStringLiteral("ACCOUNTID")).toInt(), bank);
    }

    // Typed into the open cell: the unknown code stays in the open cell, a known one is taken.
    TDBLookupBox* editor = OpenAccountEditor(0);
    ASSERT_NE(editor, nullptr);
    messages.clear();
    Keys().Type(QStringLiteral("9999"));
    Keys().Press(Qt::Key_Tab);
    EXPECT_EQ(messages.join(QLatin1Char('|')).toStdString(), "There is no account with the code 9999");
    EXPECT_EQ(grid->ActiveEditor(), editor);
    EXPECT_EQ(Focused(), QStringLiteral("0 colAccount"));
    EXPECT_EQ(grid->RowValue(0, QStringLiteral("ACCOUNTID")).toInt(), bank);
    Keys().Press(Qt::Key_Escape); // the typed code is dropped
    Keys().Type(QStringLiteral("3010"));
    Keys().Press(Qt::Key_Tab);
    EXPECT_EQ(grid->RowValue(0, QStringLiteral("ACCOUNTID")).toInt(), sales);
    EXPECT_NE(Focused(), QStringLiteral("0 colAccount"));

    // Saved, the line holds the account typed last: nothing of the refused code is stored.
    ASSERT_TRUE(grid->SetCellText(0, Column("colCredit"), QStringLiteral("100")));
    window->btnInsertRowClick();
    ASSERT_TRUE(ChooseAccount(1, bank));
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(
        Count(QStringLiteral("SELECT COUNT(*) FROM ENTRIES WHERE BATCHID = %1 AND (INVENTORY, ACCOUNTID) "
                             "IN ((1, %2), (2, %3))")
                  .arg(window->edtID->text())
                  .arg(sales)
                  .arg(bank)),
        2);
}

// A code typed key by key on the account cell, whether its editor is closed or opened by a click,
// is that code alone: the list's own key search does not put an account's code before it.
TEST_P(JournalKeysTest, KeysTypedOnTheAccountCellMakeTheCode)
{
    Open();
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "editor opened first" : "editor closed");
        window->btnCancelClick();
        window->btnNewClick();
        TDBGrid* grid = window->cxEntries;
        ASSERT_TRUE(grid->SetCellText(0, Column("colAccount"), QStringLiteral("1010")));
        grid->SetFocusedRow(0);
        grid->SetFocusedColumn(Column("colAccount"));
        if (opened) {
            grid->ShowEditor();
            ASSERT_NE(grid->ActiveEditor(), nullptr);
        }
        Keys().Type(QStringLiteral("3010"));
        TDBLookupBox* editor = grid->LookupEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->Text(), QStringLiteral("3010"));
        Keys().Press(Qt::Key_Tab);
        EXPECT_EQ(grid->RowValue(0, QStringLiteral("ACCOUNTID")).toInt(), sales);
    }
}

// A base-currency amount is kept as the cell shows it, in whole cents; a foreign one as typed. Either
// separator is read where the text leaves no doubt. Text that is no number, or an amount past the
// journal's limit, is refused naming the line and the column, the cell keeping its amount.
TEST_P(JournalKeysTest, AmountsAreKeptAsShownAndRefusedPastTheLimit)
{
    const QString tooLarge =
        QStringLiteral("Line 1, Debit: ") + QLatin1String(JournalSaveText::AmountTooLarge);
    struct Case {
        const char* typed;
        bool foreign;
        bool taken;
        double kept;
        QString refusal;
        bool estonian = false;
    };
    const Case cases[] = {
        {"33.336", false, true, 33.34, {}},
        {"50.004", false, true, 50.00, {}},
        {"-0.005", false, true, -0.01, {}},
        {"33.336", true, true, 33.336, {}},
        {"", false, true, 0, {}},
        {"abc", false, false, 5, QStringLiteral("Line 1, Debit: \"abc\" is not a number")},
        {"12.5.1", false, false, 5, QStringLiteral("Line 1, Debit: \"12.5.1\" is not a number")},
        {"999999999999.99", false, true, 999999999999.99, {}},
        {"-999999999999.99", false, true, -999999999999.99, {}},
        {"1000000000000", false, false, 5, tooLarge},
        {"-1000000000000", false, false, 5, tooLarge},
        {"1e17", false, false, 5, tooLarge},
        {"1e17", true, false, 5, tooLarge},
        // An Estonian company: a decimal comma, and the point where it can only be a decimal mark.
        {"12.5", false, true, 12.5, {}, true},
        {"12,5", false, true, 12.5, {}, true},
        {"1 234,567", false, true, 1234.57, {}, true},
        {"1.234,5", false, true, 1234.5, {}, true},
        {"12,5,1", false, false, 5, QStringLiteral("Line 1, Debit: \"12,5,1\" is not a number"), true},
        {"NaN", false, false, 5, QStringLiteral("Line 1, Debit: \"NaN\" is not a number")},
        {"999999999999.995", false, false, 5, tooLarge},
    };
    const TFormatSettings saved = FormatSettings();
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FormatSettings() = saved;
        if (c.estonian) {
            FormatSettings().DecimalSeparator = QLatin1Char(',');
            FormatSettings().ThousandSeparator = QLatin1Char(' ');
        }
        window->btnCancelClick();
        window->btnNewClick();
        if (c.foreign) {
            ASSERT_TRUE(TypeCurrency(*window, QStringLiteral("USD")));
        }
        TDBGrid* grid = window->cxEntries;
        ASSERT_TRUE(grid->SetCellText(0, Column("colDebit"), QStringLiteral("5")));
        messages.clear();
        EXPECT_EQ(grid->SetCellText(0, Column("colDebit"), QLatin1String(c.typed)), c.taken);
        EXPECT_DOUBLE_EQ(grid->RowValue(0, QStringLiteral("DEBITCURRENCY")).toDouble(), c.kept);
        EXPECT_EQ(messages, c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal});
    }
    FormatSettings() = saved;
}

// Keys typed into a line's amount cell: text that is no number is refused as such and an amount past
// the limit as too large, each naming the line and the column, the cell keeping its amount.
TEST_P(JournalKeysTest, AmountRefusalsNameTheLineAndTheColumn)
{
    Open();
    TwoLines();
    ASSERT_FALSE(HasFatalFailure());
    window->btnInsertRowClick();
    TDBGrid* grid = window->cxEntries;
    const double credit = grid->RowValue(1, QStringLiteral("CREDITCURRENCY")).toDouble();
    const QString tooLarge = QLatin1String(JournalSaveText::AmountTooLarge);
    for (const auto& [typed, refusal] : std::vector<std::pair<const char*, QString>>{
             {"NaN", QStringLiteral("Line 2, Credit: \"NaN\" is not a number")},
             {"inf", QStringLiteral("Line 2, Credit: \"inf\" is not a number")},
             {"-inf", QStringLiteral("Line 2, Credit: \"-inf\" is not a number")},
             {"1e300", QStringLiteral("Line 2, Credit: ") + tooLarge},
             {"1000000000000", QStringLiteral("Line 2, Credit: ") + tooLarge}}) {
        SCOPED_TRACE(typed);
        messages.clear();
        Keys().Focus(1, Column("colCredit"));
        grid->View()->setFocus();
        Keys().Type(QLatin1String(typed));
        Keys().Press(Qt::Key_Return);
        EXPECT_EQ(messages, QStringList{refusal});
        EXPECT_DOUBLE_EQ(grid->RowValue(1, QStringLiteral("CREDITCURRENCY")).toDouble(), credit);
        if (grid->ActiveEditor())
            Keys().Press(Qt::Key_Escape);
    }
}

// The save stores what the lines show: three debits shown as 33.34 do not balance a credit of
// 100.01, and balance one of 100.02, which is what is stored.
TEST_P(JournalKeysTest, TheSaveBalancesAndStoresTheAmountsAsShown)
{
    Open();
    window->btnNewClick();
    TDBGrid* grid = window->cxEntries;
    for (int row = 0; row < 3; ++row) {
        if (row > 0)
            window->btnInsertRowClick();
        ASSERT_TRUE(ChooseAccount(row, bank));
        ASSERT_TRUE(grid->SetCellText(row, Column("colDebit"), QStringLiteral("33.336")));
    }
    window->btnInsertRowClick();
    ASSERT_TRUE(ChooseAccount(3, sales));
    ASSERT_TRUE(grid->SetCellText(3, Column("colCredit"), QStringLiteral("100.01")));
    window->btnSaveClick();
    EXPECT_TRUE(window->Editing());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM BATCHES")), 0);
    ASSERT_TRUE(grid->SetCellText(3, Column("colCredit"), QStringLiteral("100.02")));
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    const auto lines = Lines(window->edtID->text().toInt());
    ASSERT_EQ(lines.size(), 4u);
    for (int row = 0; row < 3; ++row)
        EXPECT_DOUBLE_EQ(lines[size_t(row)][5].toDouble(), 33.34);
    EXPECT_DOUBLE_EQ(lines[3][6].toDouble(), 100.02);
}

// The amount columns show the largest amount whole, also after a stored layout made them narrow.
TEST_P(JournalKeysTest, AmountColumnsAreWideEnoughForTheirAmounts)
{
    {
        Open();
        Column("colDebit")->SetWidth(40);
        window->Close(); // stores the layout
        window.reset();
    }
    Open();
    window->btnNewClick();
    TDBGrid* grid = window->cxEntries;
    const QFontMetrics metrics(grid->View()->font());
    for (const char* typed : {"12345678.90", "999999999999.99", "-999999999999.99"}) {
        ASSERT_TRUE(grid->SetCellText(0, Column("colDebit"), QLatin1String(typed)));
        EXPECT_LT(metrics.horizontalAdvance(grid->DisplayText(0, Column("colDebit"))),
                  Column("colDebit")->Width() - 6)
            << typed;
    }
    EXPECT_GE(Column("colCredit")->Width(), Column("colDebit")->Width());
}

// "Save As PDF" in an account without a desktop folder makes the folder and writes the file; where
// the folder cannot be made, the save dialog asks where the file goes.
TEST_P(JournalKeysTest, SaveAsPdfWithoutADesktopFolderWritesTheFileOrAsksWhere)
{
    Open();
    SaveBalanced(120);
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    const QString desktop = DesktopFolder();
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    ASSERT_TRUE(desktop.startsWith(home.path()));
    ASSERT_FALSE(QFileInfo::exists(desktop));

    TDesktopOpenRecorder opened;
    window->PrintFolder = desktop;
    window->btnPrintClick(TJournalPrintAction::Pdf);
    const QStringList written = QDir(desktop).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();

    // A file where the folder should be: the folder cannot be made.
    const QString blocked = home.filePath(QStringLiteral("blocked"));
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString chosen = home.filePath(QStringLiteral("chosen.pdf"));
    TModalHub::QueueAnswer(TModalAnswer::WithText(chosen));
    window->PrintFolder = blocked + QStringLiteral("/Desktop/");
    window->btnPrintClick(TJournalPrintAction::Pdf);
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
    EXPECT_GT(QFileInfo(chosen).size(), 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
}

// The header's look-ups filled as a bookkeeper fills them: the batch code's list opened by a click
// on its button and a code typed into it; the currency's opened by F4, a code no currency has told
// with the list kept down, then a code typed with Enter and the rate typed. The saved transaction
// holds them, converts its lines at the rate, and shows them again when viewed and when edited.
TEST_P(JournalKeysTest, TheHeaderLookupsTakeTypedCodesAndTheTransactionKeepsThem)
{
    Db().Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('KK', 'Cash book')"));
    const int cash = int(Db().LastInsertId());
    Open();
    window->btnNewClick();
    ASSERT_TRUE(window->Editing());
    const auto typeIntoList = [](TDBLookupBox* box, const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(box->ListGrid()->View(), c.toLatin1());
        QTest::keyClick(box->ListGrid()->View(), Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    QTest::mouseClick(window->lookupBatchCode->findChild<QToolButton*>(), Qt::LeftButton);
    ASSERT_TRUE(window->lookupBatchCode->DroppedDown());
    typeIntoList(window->lookupBatchCode, QStringLiteral("kk"));
    EXPECT_FALSE(window->lookupBatchCode->DroppedDown());
    EXPECT_EQ(window->lookupBatchCode->KeyValue().toInt(), cash);
    EXPECT_EQ(window->lookupBatchCodeName->Text(), QStringLiteral("Cash book"));
    EXPECT_EQ(window->edtBatchCode->text(), QStringLiteral("1"));

    HeaderKeys::Click(window->lookupCurrency->EditWidget());
    QTest::keyClick(window->lookupCurrency->EditWidget(), Qt::Key_F4);
    ASSERT_TRUE(window->lookupCurrency->DroppedDown());
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    typeIntoList(window->lookupCurrency, QStringLiteral("XYZ"));
    EXPECT_EQ(TModalHub::ShownTexts().value(TModalHub::ShownTexts().size() - 1),
              QStringLiteral("There is no entry with the code XYZ"));
    EXPECT_TRUE(window->lookupCurrency->DroppedDown());
    QTest::keyClick(window->lookupCurrency->ListGrid()->View(), Qt::Key_Escape);
    EXPECT_EQ(window->lookupCurrency->KeyValue().toInt(), eur);
    EXPECT_FALSE(window->edtRate->isEnabled());
    ASSERT_TRUE(TypeCurrency(*window, QStringLiteral("usd"), QStringLiteral("2")));
    EXPECT_EQ(window->lookupCurrency->KeyValue().toInt(), usd);
    EXPECT_TRUE(window->edtRate->isEnabled());

    TypeLine(0, bank, 50, 0);
    window->btnInsertRowClick();
    ASSERT_TRUE(ChooseAccount(1, sales));
    window->btnSaveClick();
    ASSERT_FALSE(window->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    const int id = window->edtID->text().toInt();
    EXPECT_EQ(Count(QStringLiteral("SELECT BATCHCODEID FROM BATCHES WHERE ID = %1").arg(id)), cash);
    const QVariantList batch = Batch(id);
    ASSERT_FALSE(batch.isEmpty());
    EXPECT_EQ(batch[0].toInt(), 1);
    EXPECT_EQ(batch[1].toInt(), usd);
    EXPECT_DOUBLE_EQ(batch[2].toDouble(), 2);
    const auto lines = Lines(id);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0][3].toDouble(), 50);
    EXPECT_DOUBLE_EQ(lines[0][5].toDouble(), 25); // 2 dollars to the euro
    EXPECT_DOUBLE_EQ(lines[1][6].toDouble(), 25);

    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "edited" : "viewed");
        if (editing) {
            window->btnEditClick();
            ASSERT_TRUE(window->Editing());
        }
        EXPECT_EQ(window->lookupBatchCode->Text(), QStringLiteral("KK"));
        EXPECT_EQ(window->lookupBatchCodeName->Text(), QStringLiteral("Cash book"));
        EXPECT_EQ(window->lookupCurrency->Text(), QStringLiteral("USD"));
        EXPECT_EQ(window->edtRate->text(), QStringLiteral("2"));
    }
    window->btnCancelClick();
}

INSTANTIATE_TEST_SUITE_P(Engines, JournalKeysTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
