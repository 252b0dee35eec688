#include "tDataFixture.h"

#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uWholeText.h"
#include "tests/support/tGridKeys.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>

namespace {
class GridTest : public TDataUiTest {
protected:
    void SetUp() override
    {
        TDataUiTest::SetUp();
        Grid = std::make_unique<TDBGrid>(nullptr, QStringLiteral("cxEntries"));
        Grid->resize(600, 300);
        Account = Grid->AddColumn(QStringLiteral("colAccount"), QStringLiteral("ACCOUNTID"),
                                  QStringLiteral("Account"), 80);
        Account->SetKind(TColumnKind::ckLookup);
        Account->ListDataSet = Accounts.get();
        Account->ListKeyField = QStringLiteral("ID");
        Account->ListFieldName = QStringLiteral("CODE");
        Memo = Grid->AddColumn(QStringLiteral("colMemo"), QStringLiteral("MEMO"),
                               QStringLiteral("Description"), 160);
        Debit =
            Grid->AddColumn(QStringLiteral("colDebit"), QStringLiteral("DEBIT"), QStringLiteral("Debit"), 90);
        Debit->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
        Credit = Grid->AddColumn(QStringLiteral("colCredit"), QStringLiteral("CREDIT"),
                                 QStringLiteral("Credit"), 90);
        Credit->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
        Date =
            Grid->AddColumn(QStringLiteral("colDate"), QStringLiteral("DOCDATE"), QStringLiteral("Date"), 90);
        Grid->SetDataSource(LinesSource.get());
    }
    void TearDown() override
    {
        Grid.reset();
        TDataUiTest::TearDown();
    }
    // The grid in a shown, active window, as a user meets it.
    void ShowIn(QWidget& window)
    {
        Grid->setParent(&window);
        window.resize(600, 300);
        window.show();
        window.activateWindow();
        QCoreApplication::processEvents();
    }
    double StoredDebit(int id)
    {
        return Stored(QStringLiteral("select DEBIT from memory.UITEST_LINES where ID = %1").arg(id))
            .toDouble();
    }

    std::unique_ptr<TDBGrid> Grid;
    TGridColumn *Account, *Memo, *Debit, *Credit, *Date;
};
} // namespace

TEST_F(GridTest, ShowsCellsAsFormattedAndFollowsTheCursor)
{
    ASSERT_EQ(Grid->Model()->rowCount(), 3);
    EXPECT_EQ(Grid->DisplayText(0, Account), QStringLiteral("1000"));
    EXPECT_EQ(Grid->DisplayText(2, Account), QStringLiteral("5000"));
    EXPECT_EQ(Grid->DisplayText(1, Credit), QStringLiteral("40,25")); // Estonian decimal comma
    EXPECT_EQ(Grid->DisplayText(0, Debit), QStringLiteral("100,00"));
    EXPECT_EQ(Grid->DisplayText(0, Date), QStringLiteral("31.03.2026"));
    Lines->Last();
    EXPECT_EQ(Grid->FocusedRow(), 2);
    Grid->SetFocusedRow(1);
    EXPECT_EQ(Lines->RecNo(), 2);

    // The style hook colours cells by their row's values.
    Grid->OnCellStyle = [](TDBGrid* grid, int row, TGridColumn* column, QColor& background, QColor&,
                           QFont& font) {
        if (column->FieldName() == QLatin1String("CREDIT") &&
            grid->RowValue(row, QStringLiteral("CREDIT")).toDouble() > 50) {
            background = QColor(0xC7, 0xF8, 0xD0);
            font.setUnderline(true);
        }
    };
    const QModelIndex big = Grid->Model()->index(2, Credit->Index());
    const QModelIndex small = Grid->Model()->index(1, Credit->Index());
    EXPECT_EQ(big.data(Qt::BackgroundRole).value<QColor>(), QColor(0xC7, 0xF8, 0xD0));
    EXPECT_TRUE(big.data(Qt::FontRole).value<QFont>().underline());
    EXPECT_FALSE(small.data(Qt::BackgroundRole).isValid());
}

TEST_F(GridTest, AnEditedCellIsPostedAndARefusedValueIsNot)
{
    int validations = 0;
    Debit->OnValidate = [&validations](TGridColumn*, QVariant& value, bool& accept) {
        ++validations;
        bool isNumber = false;
        const double v = value.toDouble(&isNumber);
        if (value.typeId() == QMetaType::QString)
            value = 0.0; // not a number: becomes 0
        else if (isNumber && qAbs(v) > 1e9)
            accept = false;
    };
    // Either decimal separator is taken; the row is posted when the cursor leaves it.
    EXPECT_TRUE(Grid->SetCellText(1, Debit, QStringLiteral("150,5")));
    EXPECT_EQ(Lines->State(), dsEdit);
    Grid->SetFocusedRow(0);
    EXPECT_EQ(Lines->State(), dsBrowse);
    EXPECT_DOUBLE_EQ(StoredDebit(2), 150.5);

    // Refused: nothing is written, the row stays as stored.
    EXPECT_FALSE(Grid->SetCellText(2, Debit, QStringLiteral("2000000000")));
    EXPECT_EQ(Lines->State(), dsBrowse);
    EXPECT_DOUBLE_EQ(StoredDebit(3), 0);

    // Replaced by the hook, then written.
    Debit->SetImmediatePost(true);
    EXPECT_TRUE(Grid->SetCellText(0, Debit, QStringLiteral("abc")));
    EXPECT_EQ(Lines->State(), dsBrowse);
    EXPECT_DOUBLE_EQ(StoredDebit(1), 0);
    EXPECT_EQ(validations, 3);

    // Through the cell editor, as typing does.
    Grid->SetFocusedRow(1);
    Grid->SetFocusedColumn(Debit);
    Grid->ShowEditor();
    auto* editor = qobject_cast<QLineEdit*>(Grid->ActiveEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("7.25"));
    Grid->PostEditor();
    EXPECT_EQ(Grid->ActiveEditor(), nullptr);
    EXPECT_DOUBLE_EQ(StoredDebit(2), 7.25);

    // Read-only columns and text beyond the field's size.
    Credit->SetReadOnly(true);
    EXPECT_FALSE(Grid->SetCellText(0, Credit, QStringLiteral("5")));
    Memo->SetImmediatePost(true);
    EXPECT_TRUE(Grid->SetCellText(0, Memo, QString(40, QLatin1Char('x'))));
    EXPECT_EQ(Stored(QStringLiteral("select MEMO from memory.UITEST_LINES where ID = 1")).toString().size(),
              30);
}

TEST_F(GridTest, FooterSummariesFollowEdits)
{
    const int count = Grid->AddSummary({TSummaryKind::skCount, QString(), QStringLiteral("colMemo"), {}});
    const int debit =
        Grid->AddSummary({TSummaryKind::skSum, QStringLiteral("DEBIT"), {}, QStringLiteral(",0.00")});
    const int credit =
        Grid->AddSummary({TSummaryKind::skSum, QStringLiteral("CREDIT"), {}, QStringLiteral(",0.00")});
    const int largest = Grid->AddSummary({TSummaryKind::skMax, QStringLiteral("ID"), {}, {}});
    Grid->SetFooterVisible(true);
    int recomputed = 0;
    Grid->OnAfterSummary = [&recomputed](TDBGrid*) { ++recomputed; };
    EXPECT_EQ(Grid->SummaryValue(count).toInt(), 3);
    EXPECT_DOUBLE_EQ(Grid->SummaryValue(credit).toDouble(), 100.0);
    EXPECT_EQ(Grid->SummaryText(debit), QStringLiteral("100,00"));
    EXPECT_EQ(Grid->SummaryValue(largest).toInt(), 3);

    // The footer counts the value being typed, before the row is posted.
    ASSERT_TRUE(Grid->SetCellText(2, Debit, QStringLiteral("1234.5")));
    EXPECT_EQ(Lines->State(), dsEdit);
    EXPECT_EQ(Grid->SummaryText(debit), QStringLiteral("1 334,50"));
    EXPECT_GT(recomputed, 0);

    Lines->Cancel();
    EXPECT_DOUBLE_EQ(Grid->SummaryValue(debit).toDouble(), 100.0);
    Lines->Append();
    Lines->FieldByName(QStringLiteral("CREDIT"))->SetAsFloat(1);
    Lines->Post();
    EXPECT_EQ(Grid->SummaryValue(count).toInt(), 4);
    EXPECT_DOUBLE_EQ(Grid->SummaryValue(credit).toDouble(), 101.0);
    Lines->Delete();
    EXPECT_EQ(Grid->SummaryValue(count).toInt(), 3);
}

// The footer follows typing from one aggregate of the other rows, once per event-loop turn, over
// the rows of the set only; a calculated field is summed from the rows.
TEST_F(GridTest, FooterAggregatesTheOtherRowsAndTheTypedValueOncePerTurn)
{
    TField* twice = Lines->AddCalcField(QStringLiteral("TWICE"), ftFloat);
    Lines->OnCalcFields = [twice](TDataSet* ds) {
        twice->SetAsFloat(2 * ds->FieldByName(QStringLiteral("DEBIT"))->AsFloat());
    };
    const int largest = Grid->AddSummary({TSummaryKind::skMax, QStringLiteral("DEBIT"), {}, {}});
    const int smallest = Grid->AddSummary({TSummaryKind::skMin, QStringLiteral("CREDIT"), {}, {}});
    const int memos = Grid->AddSummary({TSummaryKind::skCount, QStringLiteral("MEMO"), {}, {}});
    const int doubled = Grid->AddSummary({TSummaryKind::skSum, QStringLiteral("TWICE"), {}, {}});
    const int average = Grid->AddSummary({TSummaryKind::skAverage, QStringLiteral("CREDIT"), {}, {}});
    int recomputed = 0;
    Grid->OnAfterSummary = [&recomputed](TDBGrid*) { ++recomputed; };
    EXPECT_DOUBLE_EQ(Grid->SummaryValue(doubled).toDouble(), 200.0);
    EXPECT_DOUBLE_EQ(Grid->SummaryValue(average).toDouble(), 100.0 / 3);

    Lines->First();
    Lines->Edit();
    TField* debit = Lines->FieldByName(QStringLiteral("DEBIT"));
    recomputed = 0;
    for (double typed : {5.0, 7.0, -1.0})
        debit->SetAsFloat(typed);
    QCoreApplication::processEvents();
    EXPECT_EQ(recomputed, 1);
    EXPECT_DOUBLE_EQ(Grid->SummaryValue(largest).toDouble(), 0.0); // the row that held 100 now shows -1
    EXPECT_DOUBLE_EQ(Grid->SummaryValue(doubled).toDouble(), -2.0);
    Lines->FieldByName(QStringLiteral("MEMO"))->SetAsString(QString());
    EXPECT_EQ(Grid->SummaryValue(memos).toInt(), 2); // empty text is not counted
    Lines->Cancel();
    EXPECT_DOUBLE_EQ(Grid->SummaryValue(largest).toDouble(), 100.0);
    EXPECT_EQ(Grid->SummaryValue(memos).toInt(), 3);

    Lines->SetFilter(QStringLiteral("ACCOUNTID > 1"));
    Lines->SetFiltered(true);
    EXPECT_DOUBLE_EQ(Grid->SummaryValue(largest).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(Grid->SummaryValue(smallest).toDouble(), 40.25);
    EXPECT_EQ(Grid->SummaryValue(memos).toInt(), 2);
    Lines->SetFilter(QStringLiteral("ACCOUNTID > 10"));
    EXPECT_TRUE(Grid->SummaryValue(largest).isNull());
    EXPECT_EQ(Grid->SummaryValue(memos).toInt(), 0);
}

TEST_F(GridTest, CheckButtonAndLookupCellsWriteTheirValues)
{
    TGridColumn* inUse = Grid->AddColumn(QStringLiteral("colInUse"), QStringLiteral("INUSE"), QString(), 24);
    inUse->SetKind(TColumnKind::ckCheck);
    inUse->SetImmediatePost(true);
    int changes = 0;
    inUse->OnChange = [&changes](TGridColumn*) { ++changes; };
    Grid->ToggleCheck(1, inUse);
    EXPECT_EQ(Stored(QStringLiteral("select INUSE from memory.UITEST_LINES where ID = 2")).toInt(), 1);
    EXPECT_EQ(changes, 1);

    TGridColumn* split = Grid->AddColumn(QStringLiteral("colP"), QString(), QStringLiteral("P"), 24);
    split->SetKind(TColumnKind::ckButton);
    split->ButtonCaption = QStringLiteral("P");
    QList<int> clickedRows;
    split->OnButtonClick = [this, &clickedRows](TGridColumn*) { clickedRows << Lines->RecNo(); };
    Grid->ClickButton(2, split);
    split->ShowButtons = false; // view mode: no buttons
    Grid->ClickButton(0, split);
    EXPECT_EQ(clickedRows, QList<int>{3});

    Account->SetImmediatePost(true);
    int popups = 0;
    Account->OnInitPopup = [&popups](TGridColumn*) { ++popups; };
    EXPECT_TRUE(Grid->SetCellValue(0, Account, 4));
    EXPECT_EQ(Stored(QStringLiteral("select ACCOUNTID from memory.UITEST_LINES where ID = 1")).toInt(), 4);
    EXPECT_EQ(Grid->DisplayText(0, Account), QStringLiteral("5000"));
}

TEST_F(GridTest, SortsThroughTheTableOrderAndSearchesTheSortedColumn)
{
    Grid->SetReadOnly(true);
    Grid->SortBy(Memo);
    EXPECT_EQ(Lines->IndexFieldNames(), QStringLiteral("MEMO"));
    EXPECT_EQ(Grid->DisplayText(0, Memo), QStringLiteral("Bill 12"));
    EXPECT_TRUE(Grid->IncrementalSearch(QStringLiteral("inv")));
    EXPECT_EQ(Lines->FieldByName(QStringLiteral("MEMO"))->AsString(), QStringLiteral("Invoice 7"));
    EXPECT_FALSE(Grid->IncrementalSearch(QStringLiteral("zz")));
    Grid->SortBy(Memo, true);
    EXPECT_EQ(Grid->DisplayText(0, Memo), QStringLiteral("Opening"));
}

// Keys typed into a read-only grid search together until a pause of more than 1.5 s on the
// program's clock; the machine's own speed between two keys plays no part.
TEST_F(GridTest, TypedKeysSearchTogetherUntilAPauseOnTheProgramsClock)
{
    Grid->SetReadOnly(true);
    Grid->SortBy(Memo);
    const TDateTime start = Now();
    const auto typeAt = [this, start](char key, int msLater) {
        SetClockForTests(start + msLater / MSecsPerDay);
        QTest::keyClick(Grid->View(), key);
    };
    const auto memo = [this] { return Lines->FieldByName(QStringLiteral("MEMO"))->AsString(); };
    typeAt('i', 0);
    typeAt('n', 1500); // exactly the pause allowed
    typeAt('v', 3000);
    EXPECT_EQ(Grid->IncSearchText(), QStringLiteral("inv"));
    EXPECT_EQ(memo(), QStringLiteral("Invoice 7"));
    typeAt('b', 4501); // a millisecond past it: a new search
    EXPECT_EQ(Grid->IncSearchText(), QStringLiteral("b"));
    EXPECT_EQ(memo(), QStringLiteral("Bill 12"));
}

TEST_F(GridTest, ColumnLayoutSurvivesSaveAndRestore)
{
    const QString ini = TempPath(QStringLiteral("grid_openinvoice.ini"));
    Debit->SetWidth(133);
    Date->SetVisible(false);
    Credit->SetIndex(0);
    Grid->SortBy(Debit, true);
    Grid->SaveLayout(ini);

    TDBGrid other(nullptr, QStringLiteral("cxEntries"));
    // Built in the design order, as a window does.
    const char* design[][3] = {{"colAccount", "ACCOUNTID", "Account"},
                               {"colMemo", "MEMO", "Description"},
                               {"colDebit", "DEBIT", "Debit"},
                               {"colCredit", "CREDIT", "Credit"},
                               {"colDate", "DOCDATE", "Date"}};
    for (const auto& d : design)
        other.AddColumn(QString::fromUtf8(d[0]), QString::fromUtf8(d[1]), QString::fromUtf8(d[2]), 90);
    other.SetDataSource(LinesSource.get());
    ASSERT_TRUE(other.RestoreLayout(ini));
    QStringList order;
    for (TGridColumn* c : other.Columns())
        order << c->objectName();
    EXPECT_EQ(order, (QStringList{"colCredit", "colAccount", "colMemo", "colDebit", "colDate"}));
    EXPECT_EQ(other.ColumnByName(QStringLiteral("colDebit"))->Width(), 133);
    EXPECT_FALSE(other.ColumnByName(QStringLiteral("colDate"))->Visible());
    EXPECT_EQ(other.SortColumn(), other.ColumnByName(QStringLiteral("colDebit")));
    EXPECT_TRUE(other.SortDescending());
    EXPECT_FALSE(other.RestoreLayout(TempPath(QStringLiteral("missing.ini"))));
}

TEST_F(GridTest, ExportsRowsAsShownToASpreadsheetAndHtml)
{
    Date->SetVisible(false);
    const QString xlsx = TempPath(QStringLiteral("lines.xlsx"));
    Grid->ExportToXlsx(xlsx);
    auto unzip = [&xlsx](const QString& member) {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, member});
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << member.toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString strings = unzip(QStringLiteral("xl/sharedStrings.xml"));
    const QString sheet = unzip(QStringLiteral("xl/worksheets/sheet1.xml"));
    for (const char* text : {"Account", "Description", "Debit", "Invoice 7", "4000"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(strings.contains(QStringLiteral("Date")));      // hidden column
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>40.25</v>"))); // numbers stay numbers
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>100</v>")));

    const QString html = TempPath(QStringLiteral("lines.html"));
    Grid->ExportToHtml(html, QStringLiteral("Lines & more"));
    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<title>Lines &amp; more</title>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<td align=\"right\">40,25</td>")));

    EXPECT_THROW(Grid->ExportToXlsx(TempPath(QStringLiteral("no/such/folder/x.xlsx"))), EInOutError);
}

TEST_F(GridTest, KeyFlowHookDecidesAndEnterMovesToTheNextCell)
{
    QList<int> seenKeys;
    Grid->OnKeyDown = [&seenKeys](TDBGrid* grid, QKeyEvent* key, bool& handled) {
        seenKeys << key->key();
        // On the credit column Enter goes to the next line's first column.
        if (key->key() == Qt::Key_Return && grid->FocusedColumn()->FieldName() == QLatin1String("CREDIT")) {
            grid->FocusFirstColumn(grid->FocusedRow() + 1);
            handled = true;
        }
    };
    Grid->SetFocusedRow(0);
    Grid->SetFocusedColumn(Debit);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(Grid->View(), &enter);
    EXPECT_EQ(Grid->FocusedColumn(), Credit);
    QCoreApplication::sendEvent(Grid->View(), &enter);
    EXPECT_EQ(Grid->FocusedRow(), 1);
    EXPECT_EQ(Grid->FocusedColumn(), Account);
    EXPECT_EQ(seenKeys.size(), 2);
}

// In a grid that takes typing, the cell the keys go to is framed within its selected line; a
// read-only list marks only the line.
TEST_F(GridTest, TheCellTheKeysGoToIsFramedInAnEditableGrid)
{
    Grid->show();
    Grid->SetFocusedRow(1);
    Grid->SetFocusedColumn(Memo);
    QTableView* view = Grid->View();
    const auto frameColour = [view](int row, int column) {
        QImage image(view->viewport()->size(), QImage::Format_ARGB32);
        view->viewport()->render(&image);
        const QRect cell = view->visualRect(view->model()->index(row, column));
        return image.pixelColor(cell.left() + 1, cell.center().y());
    };
    const int memo = Memo->Index(), debit = Debit->Index();
    const QColor framed = frameColour(1, memo), other = frameColour(1, debit);
    Grid->SetReadOnly(true);
    EXPECT_NE(frameColour(1, memo), framed);
    EXPECT_EQ(frameColour(1, debit), other);
}

namespace {
// A look-up cell reached as a user reaches it, by the keys and clicks of TGridKeys.
class GridLookupTest : public GridTest {
protected:
    int AccountOf(int id)
    {
        return Stored(QStringLiteral("select ACCOUNTID from memory.UITEST_LINES where ID = %1").arg(id))
            .toInt();
    }
};
} // namespace

// The list opens by F4, Alt+Down, a click and the first typed key, and reads its table when it is
// closed; the keys typed are the code (not a jump by each first letter); the choice is written when
// the list closes, and Tab goes on to the next cell.
TEST_F(GridLookupTest, TheListOpensByKeyAndClickAndTakesTheCodeTyped)
{
    const TGridKeys keys(Grid.get());
    Grid->show();
    Accounts->Close();
    EXPECT_EQ(Grid->DisplayText(0, Account), QStringLiteral("1000"));
    Accounts->Close();
    Account->SetImmediatePost(true);
    int opened = 0, closed = 0;
    Account->OnInitPopup = [&](TGridColumn*) {
        ++opened;
        Accounts->SetFilter(QStringLiteral("ACTIVE = 1"));
        Accounts->SetFiltered(true);
    };
    Account->OnCloseUp = [&](TGridColumn*) {
        ++closed;
        Accounts->SetFiltered(false);
    };
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } openers[] = {{"F4", Qt::Key_F4, Qt::NoModifier}, {"Alt+Down", Qt::Key_Down, Qt::AltModifier}};
    for (const auto& o : openers) {
        SCOPED_TRACE(o.what);
        keys.Focus(0, Account);
        keys.Press(o.key, o.modifiers);
        ASSERT_TRUE(keys.ListDown());
        EXPECT_EQ(Grid->LookupEditor()->ListGrid()->Model()->rowCount(),
                  3); // the inactive one is not offered
        keys.Press(Qt::Key_Down);
        keys.Press(Qt::Key_Return);
        EXPECT_FALSE(keys.ListDown());
        EXPECT_EQ(AccountOf(1), 2);
        ASSERT_TRUE(Grid->SetCellValue(0, Account, 1));
        Grid->PostEditor();
    }
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(closed, 2);

    // Typed: "4010" is not offered (inactive), "5000" is, "40" is no code.
    const struct {
        const char* typed;
        Qt::Key key;
        int account;
        const char* told;
    } typed[] = {{"5000", Qt::Key_Return, 4, ""},
                 {"4000", Qt::Key_Tab, 2, ""},
                 // Enter takes the row the typed start of a code stands on; Tab wants the whole code.
                 {"50", Qt::Key_Return, 4, ""},
                 {"9", Qt::Key_Return, 1, "There is no entry with the code 9"},
                 {"4010", Qt::Key_Return, 1, "There is no entry with the code 4010"},
                 {"40", Qt::Key_Tab, 1, "There is no entry with the code 40"}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.typed);
        ASSERT_TRUE(Grid->SetCellValue(0, Account, 1));
        Grid->PostEditor();
        keys.Focus(0, Account);
        if (*t.told)
            TModalHub::QueueAnswer(TModalAnswer::Ok());
        keys.Type(QLatin1String(t.typed));
        ASSERT_TRUE(keys.ListDown());
        EXPECT_EQ(Grid->LookupEditor()->Text(), QLatin1String(t.typed));
        keys.Press(t.key);
        EXPECT_EQ(AccountOf(1), t.account);
        if (*t.told) {
            EXPECT_EQ(TModalHub::ShownTexts().value(TModalHub::ShownTexts().size() - 1),
                      QLatin1String(t.told));
            EXPECT_TRUE(keys.ListDown()); // the typed text stays to be mended
            EXPECT_EQ(Grid->LookupEditor()->Text(), QLatin1String(t.typed));
            keys.Press(Qt::Key_Escape);
        } else {
            EXPECT_EQ(Grid->FocusedColumn(), t.key == Qt::Key_Tab ? Memo : Account);
        }
        Grid->PostEditor();
    }

    // A window manager closes the list when the message comes up: the typed code stays all the same.
    Account->OnUnknownCode = [this](const QString&) {
        Grid->LookupEditor()->ListGrid()->window()->hide();
        QCoreApplication::processEvents();
    };
    keys.Focus(0, Account);
    keys.Type(QStringLiteral("40"));
    keys.Press(Qt::Key_Tab);
    ASSERT_TRUE(keys.ListDown());
    EXPECT_EQ(Grid->LookupEditor()->Text(), QStringLiteral("40"));
    keys.Press(Qt::Key_Escape);
    EXPECT_EQ(AccountOf(1), 1);
    Account->OnUnknownCode = nullptr;
    Grid->PostEditor();

    // A click on the focused cell opens the list; a click on a row of it chooses that row.
    keys.Focus(1, Account);
    keys.ClickCell(1, Account);
    ASSERT_TRUE(keys.ListDown());
    keys.ClickListRow(2);
    EXPECT_FALSE(keys.ListDown());
    EXPECT_EQ(AccountOf(2), 4);
}

// A choice the cell refuses (its hook says why) is told once, whether Enter or Tab takes it: the
// open box goes back to what the cell keeps, so closing it asks nothing more.
TEST_F(GridLookupTest, AChoiceTheCellRefusesIsToldOnce)
{
    const TGridKeys keys(Grid.get());
    Grid->show();
    QStringList told;
    Account->OnValidate = [&told](TGridColumn*, QVariant& value, bool& accept) {
        if (value.toInt() == 4) {
            told << QStringLiteral("refused");
            accept = false;
        }
    };
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
        SCOPED_TRACE(key);
        told.clear();
        keys.Focus(0, Account);
        keys.Type(QStringLiteral("5000"));
        keys.Press(key);
        EXPECT_EQ(told, QStringList{QStringLiteral("refused")});
        EXPECT_EQ(AccountOf(1), 1);
        if (Grid->LookupEditor()) {
            EXPECT_EQ(Grid->LookupEditor()->KeyValue().toInt(), 1);
        }
        Grid->PostEditor();
        EXPECT_EQ(told.size(), 1);
    }
}

// A designed or saved width narrower than its heading's words grows to them once the grid shows;
// wider ones stay.
TEST_F(GridTest, HeadingsAreKeptWhole)
{
    Debit->SetCaption(QStringLiteral("GL Sales Account Number"));
    Debit->SetWidth(20);
    Grid->show();
    const QHeaderView& heading = *Grid->View()->horizontalHeader();
    for (TGridColumn* c : Grid->Columns())
        EXPECT_GE(heading.sectionSize(c->Index()), HeaderSectionWholeWidth(heading, c->Caption()))
            << c->Caption().toStdString();
    EXPECT_EQ(Memo->Width(), 160);
}

namespace {
// A window that closes on Esc, both ways windows do it: its key preview, and the key reaching the
// window when no control used it.
class TEscapeWindow : public TForm {
public:
    TEscapeWindow() : TForm(nullptr, QStringLiteral("frmEscape")) { SetKeyPreview(true); }
    int Previewed = 0;
    int Reached = 0;

protected:
    void FormKeyDown(QKeyEvent* key, bool& handled) override
    {
        if (key->key() == Qt::Key_Escape) {
            ++Previewed;
            handled = PreviewTakesEscape;
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++Reached;
        TForm::keyPressEvent(event);
    }

public:
    bool PreviewTakesEscape = true;
};
} // namespace

// Esc in an open cell drops what was typed there and leaves the window alone, whichever way the
// window takes its Esc; with no cell open the window has its Esc.
TEST_F(GridTest, EscapeInAnOpenCellDropsTheCellsEditNotTheWindow)
{
    TEscapeWindow window;
    ShowIn(window);
    const TGridKeys keys(Grid.get());
    const QString kept = Grid->DisplayText(0, Memo);
    for (const bool previewTakes : {true, false}) {
        SCOPED_TRACE(previewTakes ? "preview" : "key press");
        window.PreviewTakesEscape = previewTakes;
        keys.Focus(0, Memo);
        Grid->View()->setFocus();
        Grid->ShowEditor();
        auto* editor = qobject_cast<QLineEdit*>(Grid->ActiveEditor());
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("typed"));
        keys.Press(Qt::Key_Escape);
        EXPECT_EQ(Grid->ActiveEditor(), nullptr);
        EXPECT_EQ(Grid->DisplayText(0, Memo), kept);
        EXPECT_EQ(window.Previewed + window.Reached, 0);
        EXPECT_TRUE(window.isVisible());
    }
    // No cell open: Esc is the window's.
    window.PreviewTakesEscape = true;
    Grid->View()->setFocus();
    keys.Press(Qt::Key_Escape);
    EXPECT_EQ(window.Previewed + window.Reached, 1);
    Grid->setParent(nullptr);
}

// A fill column takes the room the others leave, and keeps its own width where there is none.
TEST_F(GridTest, AFillColumnTakesTheRoomTheOthersLeave)
{
    Grid->SetFillColumn(Memo);
    Grid->show();
    QCoreApplication::processEvents();
    const auto others = [this] {
        return Account->Width() + Debit->Width() + Credit->Width() + Date->Width();
    };
    EXPECT_EQ(Memo->Width(), Grid->View()->viewport()->width() - others());
    EXPECT_GT(Memo->Width(), 160);
    Debit->SetVisible(false);
    EXPECT_EQ(Memo->Width(), Grid->View()->viewport()->width() - others() + Debit->Width());
    Grid->resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(Memo->Width(), 160);
}

// Keys typed in a burst into a cell not yet open all reach its editor, in order: every key is
// queued before the first is handled, as a fast typist's keys are, so the editor opens (and the
// list of a look-up cell drops down) while the rest are already on their way to the grid.
TEST_F(GridLookupTest, ABurstOfKeysOpensTheCellAndLosesNone)
{
    QWidget window;
    ShowIn(window);
    const auto burst = [](QWidget* to, const QString& text, bool enter) {
        for (const QChar c : text) {
            QCoreApplication::postEvent(
                to, new QKeyEvent(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(
                to, new QKeyEvent(QEvent::KeyRelease, c.toUpper().unicode(), Qt::NoModifier, QString(c)));
        }
        if (enter)
            QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const struct {
        const char* what;
        TGridColumn* column;
        const char* typed;
        const char* field;
        const char* stored;
        bool clicked; // the keys follow a click on the cell, which opens it only after a while
    } cells[] = {{"text after a click", Memo, "Advice", "MEMO", "Advice", true},
                 {"number after a click", Credit, "12,5", "CREDIT", "12.5", true},
                 {"text", Memo, "Consulting", "MEMO", "Consulting", false},
                 {"number", Debit, "1234,5", "DEBIT", "1234.5", false},
                 {"look-up", Account, "5000", "ACCOUNTID", "4", false}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.what);
        TGridColumn* column = c.column;
        Grid->SetFocusedRow(1);
        Grid->SetFocusedColumn(column);
        Grid->View()->setFocus();
        QCoreApplication::processEvents();
        if (c.clicked) {
            QTest::mouseClick(Grid->View()->viewport(), Qt::LeftButton, {},
                              Grid->View()->visualRect(Grid->Model()->index(1, column->Index())).center());
            QCoreApplication::processEvents();
        }
        burst(Grid->View(), QString::fromLatin1(c.typed), true);
        Grid->PostEditor();
        EXPECT_EQ(Grid->RowValue(1, QString::fromLatin1(c.field)).toString().toStdString(), c.stored);
    }
    Grid->setParent(nullptr);
}
