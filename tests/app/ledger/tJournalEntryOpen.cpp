#include "tests/app/ledger/tJournalEntryOpenFixture.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fMainStyles.h"
#include "platform/db/uSchemaSql.h"
#include "platform/os/uProcess.h"
#include "tests/app/tMainFixture.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTimer.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>

namespace {

class JournalListTest : public JournalWindowsTest {
protected:
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        list->OpenGridKeyDown(&press);
        list->OpenGridKeyUp(&release);
    }
    QList<int> ListedIds()
    {
        QList<int> ids;
        for (int row = 0; row < list->tblBatches->RecordCount(); ++row)
            ids << list->Grid->RowValue(row, QStringLiteral("ID")).toInt();
        return ids;
    }
};

TEST_P(JournalListTest, TheListShowsTheJournalNewestFirstWithCountAndSum)
{
    const int may = Save(EncodeDate(2014, 5, 2), QStringLiteral("D-1"), 1234.5);
    const int march = Save(EncodeDate(2014, 3, 1), QStringLiteral("D-2"), 10);
    const int lateMay = Save(EncodeDate(2014, 5, 20), QStringLiteral("D-3"), 100);
    // Neither an invoice's transaction nor a deleted one that went with its document is listed.
    Db().Execute(
        QStringLiteral("INSERT INTO BATCHES (DATE, MODULEID, ISDELETED, METADATAID, TOTALSUM) VALUES "
                       "('2014-05-30', 'M', 0, 0, 7), ('2014-05-30', 'P', 1, 4, 7)"));
    list->Show();
    EXPECT_EQ(ListedIds(), (QList<int>{lateMay, may, march}));
    EXPECT_EQ(list->Grid->SummaryValue(0).toInt(), 3);
    EXPECT_DOUBLE_EQ(list->Grid->SummaryValue(1).toDouble(), 1344.5);
    TGridColumn* amount = list->Grid->ColumnByName(QStringLiteral("colAmount"));
    EXPECT_EQ(list->Grid->DisplayText(1, amount), QStringLiteral("1 234,50"));
    EXPECT_EQ(list->Grid->DisplayText(1, list->Grid->ColumnByName(QStringLiteral("colCurrency"))),
              QStringLiteral("EUR"));
    // The list opens on the editor's transaction.
    EXPECT_EQ(list->Grid->FocusedRow(), 0);
}

// The footer adds the transactions in the base currency: 500 USD and 1,220 EUR are not 1,720.
TEST_P(JournalListTest, TheFooterSumsTheAmountsInTheBaseCurrency)
{
    Save(EncodeDate(2014, 5, 2), QStringLiteral("D-1"), 1220);
    Enter(EncodeDate(2014, 5, 3), QStringLiteral("D-2"), {{bank, 500}, {sales, -500}});
    ASSERT_TRUE(TypeCurrency(*editor, QStringLiteral("USD"), QStringLiteral("2")));
    editor->btnSaveClick();
    ASSERT_FALSE(editor->Editing()) << messages.join(QLatin1Char('|')).toStdString();
    const double base = Db().ExecuteScalar(QStringLiteral("SELECT SUM(CREDIT) FROM ENTRIES")).toDouble();
    ASSERT_NE(base, 1720);
    list->Show();
    QCoreApplication::processEvents(); // the total follows the rows
    EXPECT_DOUBLE_EQ(list->BaseTotal(), base);
    QStringList footer;
    for (QLabel* label : list->Grid->findChildren<QLabel*>())
        if (label->isVisibleTo(list->Grid))
            footer << label->text();
    EXPECT_TRUE(footer.contains(FormatFloat(QStringLiteral(",0.00;-,0.00"), base)))
        << footer.join('|').toStdString();
    EXPECT_FALSE(footer.contains(QStringLiteral("1 720,00"))) << footer.join('|').toStdString();
    // A filter narrows the total with the rows.
    list->SetGridFilter(QStringLiteral("DOCUMENT = 'D-1'"));
    EXPECT_DOUBLE_EQ(list->BaseTotal(), 1220);
}

TEST_P(JournalListTest, EnterOrEditLeavesTheEditorOnTheFocusedTransaction)
{
    const int first = Save(EncodeDate(2014, 5, 2), QStringLiteral("D-1"), 10);
    Save(EncodeDate(2014, 5, 3), QStringLiteral("D-2"), 20);
    const int third = Save(EncodeDate(2014, 5, 4), QStringLiteral("D-3"), 30);
    editor->btnOpenClick();
    ASSERT_TRUE(list->isVisible());
    list->Grid->SetFocusedRow(2);
    Key(Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(editor->edtID->text().toInt(), first);
    EXPECT_EQ(editor->edtDocNo->text(), QStringLiteral("D-1"));
    EXPECT_FALSE(editor->btnNext->isEnabled());
    EXPECT_EQ(editor->cxEntries->RowValue(0, QStringLiteral("DEBITCURRENCY")).toDouble(), 10);

    editor->btnOpenClick();
    EXPECT_EQ(list->Grid->FocusedRow(), 2);
    list->Grid->SetFocusedRow(0);
    list->OpenGridCellClick(0);
    EXPECT_EQ(editor->edtID->text().toInt(), third);
    EXPECT_FALSE(editor->btnPrev->isEnabled());
    list->btnEditClick();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(editor->edtDocNo->text(), QStringLiteral("D-3"));
}

TEST_P(JournalListTest, AFocusThatDidNotFollowMeansAnotherUserChangedTheJournal)
{
    struct Case {
        const char* Name;
        int Row;
        int Key;
        bool Conflict;
    };
    // The handlers are called with the grid's focus unmoved, as when the rows changed beneath it.
    const Case cases[] = {
        {"down on the last row", 2, Qt::Key_Down, false}, {"up on the first row", 0, Qt::Key_Up, false},
        {"down in the middle", 1, Qt::Key_Down, true},    {"page up in the middle", 1, Qt::Key_PageUp, true},
        {"home in the middle", 1, Qt::Key_Home, false},   {"a letter in the middle", 1, Qt::Key_A, false},
    };
    for (int day = 2; day <= 4; ++day)
        Save(EncodeDate(2014, 5, day), {}, 10);
    list->Show();
    for (const Case& c : cases) {
        list->ChangeTimer->SetEnabled(false);
        list->Grid->SetFocusedRow(c.Row);
        Key(c.Key);
        EXPECT_EQ(list->ChangeTimer->Enabled(), c.Conflict) << c.Name;
    }
    EXPECT_FALSE(JournalListFocusStuck(-1, 1, 3));
    EXPECT_TRUE(JournalListFocusStuck(1, 1, 3));
    EXPECT_FALSE(JournalListFocusStuck(1, 2, 3));
}

TEST_P(JournalListTest, AClickThatIsNotFollowedRefreshesAfterTheMessage)
{
    Save(EncodeDate(2014, 5, 2), {}, 10);
    Save(EncodeDate(2014, 5, 3), {}, 20);
    list->Show();
    list->Grid->SetFocusedRow(0);
    // Another workstation stores a transaction meanwhile.
    Db().Execute(QStringLiteral("INSERT INTO BATCHES (DATE, MODULEID, ISDELETED, TOTALSUM, NR) "
                                "VALUES ('2014-05-04', 'P', 0, 5, 9)"));
    list->OpenGridCellClick(1);
    EXPECT_TRUE(list->ChangeConflict);
    EXPECT_TRUE(list->ChangeTimer->Enabled());
    // A double click while the message is pending keeps the list open.
    list->OpenGridDblClick();
    EXPECT_TRUE(list->isVisible());
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    ASSERT_TRUE(list->ChangeTimer->Fire());
    EXPECT_TRUE(
        TModalHub::ShownTexts().join(QLatin1Char('|')).contains(QStringLiteral("changed by another user")));
    EXPECT_FALSE(list->ChangeTimer->Enabled());
    EXPECT_FALSE(list->ChangeConflict);
    EXPECT_EQ(list->tblBatches->RecordCount(), 3);
    EXPECT_EQ(list->Grid->RowValue(0, QStringLiteral("NR")).toInt(), 9);
    list->OpenGridDblClick();
    EXPECT_FALSE(list->isVisible());
}

TEST_P(JournalListTest, TheGridFilterNarrowsTheListUntilTheEditorMovesFromOutside)
{
    const int may2 = Save(EncodeDate(2014, 5, 2), QStringLiteral("D-1"), 10);
    const int may3 = Save(EncodeDate(2014, 5, 3), QStringLiteral("D-2"), 20);
    const int may4 = Save(EncodeDate(2014, 5, 4), QStringLiteral("D-3"), 30);
    list->Show();
    list->SetGridFilter(QStringLiteral("DATE <= '2014-05-03'"));
    EXPECT_EQ(ListedIds(), (QList<int>{may3, may2}));
    EXPECT_EQ(list->Grid->SummaryValue(0).toInt(), 2);
    EXPECT_DOUBLE_EQ(list->Grid->SummaryValue(1).toDouble(), 30);
    // Previous and Next stay within what the list shows.
    list->Grid->SetFocusedRow(0);
    list->OpenGridCellClick(0);
    EXPECT_EQ(editor->edtID->text().toInt(), may3);
    EXPECT_FALSE(editor->btnPrev->isEnabled());
    editor->btnNextClick();
    EXPECT_EQ(editor->edtID->text().toInt(), may2);
    EXPECT_FALSE(editor->btnNext->isEnabled());

    // Rows alternate between the shared styles; the cell the search found is highlighted.
    TDBGrid* grid = list->Grid;
    const auto background = [grid](int row, const char* column) {
        const int col = int(grid->Columns().indexOf(grid->ColumnByName(QLatin1String(column))));
        return grid->Model()->data(grid->Model()->index(row, col), Qt::BackgroundRole).value<QColor>();
    };
    const TGridStyles styles = SharedGridStyles();
    EXPECT_EQ(background(0, "colMemo"), styles.Gridirida.Background);
    EXPECT_EQ(background(1, "colMemo"), styles.Gridirida_teine.Background);
    EXPECT_NE(styles.Gridirida.Background, styles.Gridirida_teine.Background);
    grid->SetFocusedColumn(grid->ColumnByName(QStringLiteral("colDocument")));
    ASSERT_TRUE(grid->IncrementalSearch(QStringLiteral("d-1")));
    EXPECT_EQ(grid->FocusedRow(), 1);
    EXPECT_EQ(background(1, "colDocument"), styles.SearchHighlight.Background);
    EXPECT_EQ(background(1, "colMemo"), styles.Gridirida_teine.Background);

    // Opening a transaction from outside switches the filter and the search off.
    TfrmJournalEntry::DocumentEditor()->ClearListFilter();
    EXPECT_TRUE(list->GridFilter().isEmpty());
    EXPECT_TRUE(grid->IncSearchText().isEmpty());
    EXPECT_EQ(ListedIds(), (QList<int>{may4, may3, may2}));
    EXPECT_EQ(background(1, "colDocument"), styles.Gridirida_teine.Background);
    // So do the editor's New and Edit; while it edits, the list cannot be used.
    for (const bool edit : {false, true}) {
        list->SetGridFilter(QStringLiteral("DATE <= '2014-05-03'"));
        ASSERT_EQ(ListedIds().size(), 2);
        edit ? editor->btnEditClick() : editor->btnNewClick();
        ASSERT_TRUE(editor->Editing()) << edit;
        EXPECT_EQ(ListedIds().size(), 3) << edit;
        EXPECT_FALSE(list->Grid->isEnabled()) << edit;
        EXPECT_FALSE(list->btnRefresh->isEnabled()) << edit;
        editor->btnCancelClick();
        EXPECT_TRUE(list->Grid->isEnabled()) << edit;
    }
}

TEST_P(JournalListTest, ExcelWritesTheRowsAsShownAndOpensThem)
{
    Save(EncodeDate(2014, 5, 2), QStringLiteral("D-1"), 1234.5);
    Save(EncodeDate(2014, 5, 3), QStringLiteral("D-2"), 20);
    list->Show();
    const QString proposed = list->DatedFileName(QStringLiteral(".xlsx"));
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("General Journal Transactions ")))
        << proposed.toStdString();
    EXPECT_TRUE(proposed.contains(QStringLiteral("2014"))) << proposed.toStdString();
    EXPECT_FALSE(proposed.contains(QLatin1Char('/')));
    TDesktopOpenRecorder opened;
    const QString target = privateDir.filePath(QStringLiteral("journal.xlsx"));
    TModalHub::QueueAnswer(TModalAnswer::WithText(target));
    list->btnExcelClick();
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_EQ(opened.Targets(), QStringList{target});
    const QMap<QString, QString> cells = SheetCells(target);
    EXPECT_EQ(cells.value(QStringLiteral("A1")), QStringLiteral("Tr. Date"));
    EXPECT_EQ(cells.value(QStringLiteral("G1")), QStringLiteral("Description on the first line"));
    EXPECT_EQ(cells.value(QStringLiteral("D2")), QStringLiteral("D-2"));
    EXPECT_EQ(cells.value(QStringLiteral("D3")), QStringLiteral("D-1"));
    EXPECT_DOUBLE_EQ(cells.value(QStringLiteral("E3")).toDouble(), 1234.5);
    EXPECT_EQ(cells.value(QStringLiteral("F3")), QStringLiteral("EUR"));
}

TEST_P(JournalListTest, TheLayoutIsStoredOnCloseAndReadUnlessInDevelopment)
{
    list->Show();
    list->Grid->ColumnByName(QStringLiteral("colMemo"))->SetWidth(321);
    list->Close();
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(QFile::exists(privateDir.filePath(QStringLiteral("grid_openentry.ini"))));
    // The next list reads the layout and shows the captions in the user's language.
    QTemporaryDir languages;
    {
        TDatabase table;
        table.Open(LanguageFilePath(languages.path(), QStringLiteral("TEST")));
        CreateTableFromDef(table, LanguageTableDef());
        for (const auto& [original, translated] :
             {std::pair{"Tr. Date", "Kuupäev"},
              std::pair{"Description on the first line", "Esimese rea selgitus"}})
            table.Execute(QStringLiteral("INSERT INTO LANGUAGE (Form, Original, Translated, Version) "
                                         "VALUES ('GL', ?, ?, '2014.001')"),
                          {QString::fromUtf8(original), QString::fromUtf8(translated)});
        table.Execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
    data->LanguageFolder = languages.path();
    data->LanguageFileName = QStringLiteral("TEST");
    list = std::make_unique<TfrmJournalEntryOpen>();
    TGridColumn* memo = list->Grid->ColumnByName(QStringLiteral("colMemo"));
    EXPECT_EQ(memo->Width(), 321);
    EXPECT_EQ(memo->Caption(), QStringLiteral("Esimese rea selgitus"));
    EXPECT_EQ(list->Grid->ColumnByName(QStringLiteral("colDate"))->Caption(), QString::fromUtf8("Kuupäev"));
    list.reset();
    data->CloseLanguageTable();
    data->LanguageFileName.clear();
}

// The list reads its rows a page at a time and shows its first page before counting: a first
// page of four rows here, and transactions that share dates so that the order's second key counts.
class JournalListPagesTest : public JournalListTest {
protected:
    static constexpr int Page = 4;
    // n transactions of the journal going back from 2014-05-30 as their ids grow, two a day after
    // the first; the amounts 1, 2, ... n.
    void EnterTransactions(int n)
    {
        for (int i = 1; i <= n; ++i)
            Db().Execute(
                QStringLiteral("INSERT INTO BATCHES (DATE, MODULEID, ISDELETED, METADATAID, TOTALSUM, "
                               "NR, CURRENCYID, CURRENCYRATE) VALUES (?, 'P', 0, 0, ?, ?, ?, 1)"),
                {QStringLiteral("2014-05-%1").arg(30 - i / 2), double(i), i, eur});
    }
    // The journal as the whole query reads it, in the list's order.
    QList<int> JournalIds()
    {
        QList<int> ids;
        for (const QVariantList& row :
             Db().ExecuteRows(QStringLiteral("SELECT ID FROM BATCHES WHERE MODULEID = 'P' AND ISDELETED = 0 "
                                             "ORDER BY DATE DESC, ID DESC")))
            ids << row[0].toInt();
        return ids;
    }
    // Shows the list on a first page of Page rows; the editor's cursor on the transaction onId.
    void ShowList(int onId)
    {
        ASSERT_TRUE(data->tblEntriesMain->Locate(QStringLiteral("ID"), onId));
        list->tblBatches->SetFirstPage(Page);
        list->Show();
    }
    void WaitForTheCount()
    {
        for (int turn = 0; turn < 100 && list->tblBatches->CountPending(); ++turn)
            QCoreApplication::processEvents();
        ASSERT_FALSE(list->tblBatches->CountPending());
    }
};

TEST_P(JournalListPagesTest, TheFirstPageShowsBeforeTheCountAndTheCountedListIsTheWholeQuery)
{
    // Exactly a page, one more, and more than the page and one that the list tells at first.
    for (const int n : {Page, Page + 1, 2 * Page + 1}) {
        Db().Execute(QStringLiteral("DELETE FROM BATCHES"));
        EnterTransactions(n);
        const QList<int> whole = JournalIds();
        ASSERT_EQ(whole.size(), n);
        list = std::make_unique<TfrmJournalEntryOpen>();
        ShowList(whole.front());
        // A list within its first page is counted at once; a longer one tells the page and one more
        // and shows no footer figures until it has counted.
        EXPECT_EQ(list->tblBatches->CountPending(), n > Page) << n;
        EXPECT_EQ(list->Grid->Model()->rowCount(), std::min(n, Page + 1)) << n;
        if (n > Page) {
            EXPECT_EQ(list->Grid->SummaryCount(), 0) << n;
        }
        EXPECT_EQ(list->Grid->RowValue(0, QStringLiteral("ID")).toInt(), whole.front()) << n;
        WaitForTheCount();
        EXPECT_EQ(list->Grid->Model()->rowCount(), n) << n;
        EXPECT_EQ(ListedIds(), whole) << n;
        EXPECT_EQ(list->Grid->FocusedRow(), 0) << n;
        EXPECT_EQ(list->Grid->SummaryValue(0).toInt(), n) << n;
        EXPECT_DOUBLE_EQ(list->Grid->SummaryValue(1).toDouble(), n * (n + 1) / 2.0) << n;
        EXPECT_DOUBLE_EQ(list->BaseTotal(), n * (n + 1) / 2.0) << n;
        // Walking the list's cursor from the last row back meets the same rows.
        QList<int> backwards;
        for (list->tblBatches->Last(); !list->tblBatches->Bof(); list->tblBatches->Prior())
            backwards.prepend(list->tblBatches->FieldByName(QStringLiteral("ID"))->AsInteger());
        EXPECT_EQ(backwards, whole) << n;
    }
}

TEST_P(JournalListPagesTest, ATransactionPastTheFirstPageIsFoundAndStepped)
{
    EnterTransactions(2 * Page + 1);
    const QList<int> whole = JournalIds();
    // The editor on the eighth row: the list opens there, having counted its rows.
    ShowList(whole[7]);
    EXPECT_FALSE(list->tblBatches->CountPending());
    EXPECT_EQ(list->Grid->FocusedRow(), 7);
    EXPECT_EQ(list->Grid->Model()->rowCount(), whole.size());
    // On the newest one the list tells its first page only; the editor's Previous and Next reach
    // the rows past it through the list all the same.
    list = std::make_unique<TfrmJournalEntryOpen>();
    ShowList(whole.front());
    ASSERT_TRUE(list->tblBatches->CountPending());
    const TfrmJournalEntryOpen::TPlace last = list->PlaceOf(whole.back());
    EXPECT_EQ(last.Row, whole.size() - 1);
    EXPECT_EQ(last.Count, whole.size());
    EXPECT_EQ(list->StepFrom(whole.back(), -1), whole[whole.size() - 2]);
    EXPECT_EQ(list->StepFrom(whole.back(), 1), 0);
    EXPECT_EQ(list->StepFrom(whole[Page], 1), whole[Page + 1]);
    EXPECT_EQ(list->StepFrom(whole[Page + 1], -1), whole[Page]);
}

TEST_P(JournalListPagesTest, RefreshShowsTheTransactionsAnotherWorkstationSaved)
{
    EnterTransactions(2 * Page + 1);
    ShowList(JournalIds().front());
    WaitForTheCount();
    // Another workstation saves the newest transaction and one older than the first page.
    TDatabase other;
    company->Connect(other);
    const QString insert = QStringLiteral(
        "INSERT INTO BATCHES (DATE, MODULEID, ISDELETED, METADATAID, TOTALSUM, NR, CURRENCYID, "
        "CURRENCYRATE) VALUES (?, 'P', 0, 0, 100, ?, ?, 1)");
    other.Execute(insert, {QStringLiteral("2014-05-31"), 50, eur});
    other.Execute(insert, {QStringLiteral("2014-01-02"), 51, eur});
    other.Close();
    list->btnRefreshClick();
    WaitForTheCount();
    const QList<int> whole = JournalIds();
    ASSERT_EQ(whole.size(), 2 * Page + 3);
    EXPECT_EQ(ListedIds(), whole);
    EXPECT_EQ(list->Grid->RowValue(0, QStringLiteral("NR")).toInt(), 50);
    EXPECT_EQ(list->Grid->SummaryValue(0).toInt(), whole.size());
    const int n = 2 * Page + 1;
    EXPECT_DOUBLE_EQ(list->Grid->SummaryValue(1).toDouble(), n * (n + 1) / 2.0 + 200);
    const TfrmJournalEntryOpen::TPlace oldest = list->PlaceOf(whole.back());
    EXPECT_EQ(oldest.Row, whole.size() - 1);
    EXPECT_EQ(list->Grid->RowValue(oldest.Row, QStringLiteral("NR")).toInt(), 51);
}

INSTANTIATE_TEST_SUITE_P(Engines, JournalListPagesTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace

namespace {

// The list lives with the main window, and the editor's Open shows it.
class JournalListMainTest : public TMainWindowFixture {};

TEST_F(JournalListMainTest, TheListLivesWithTheMainWindowAndOpenShowsIt)
{
    Company->Db().ExecuteScript(
        QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN) VALUES ('Mari', 0);"
                       "INSERT INTO BATCHES (ID, NR, DATE, MODULEID, ISDELETED, BATCHCODEID) VALUES "
                       "(40, 7, '2014-05-06', 'P', 0, 2), (41, 8, '2014-05-07', 'P', 0, 2);"));
    Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
    ASSERT_NE(frmJournalEntryOpen, nullptr);
    TfrmUserLogin login;
    login.OpenUsers();
    ASSERT_TRUE(login.SelectUser(QStringLiteral("Mari")));
    Main->OpenDocumentById(QStringLiteral("P"), 40);
    ASSERT_NE(frmJournalEntry, nullptr);
    ASSERT_TRUE(frmJournalEntry->btnOpen->isEnabled());
    frmJournalEntry->btnOpenClick();
    ASSERT_TRUE(frmJournalEntryOpen->isVisible());
    // The list alone open counts as the journal open (a company change waits for it).
    frmJournalEntry->Hide();
    EXPECT_TRUE(DocumentEditor('P')->AnyVisible());
    EXPECT_EQ(
        frmJournalEntryOpen->Grid->RowValue(frmJournalEntryOpen->Grid->FocusedRow(), QStringLiteral("ID")),
        40);
    frmJournalEntryOpen->Grid->SetFocusedRow(0);
    frmJournalEntryOpen->btnEditClick();
    EXPECT_EQ(frmJournalEntry->edtBatchCode->text(), QStringLiteral("8"));
    Main.reset();
    EXPECT_EQ(frmJournalEntryOpen, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, JournalListTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace
