// The document list frame on both engines, over the tables of both kinds of document it lists today
// (INVOICES, BILLS) through one table of cases, with a recording editor in place of a document window:
// which rows it lists and where it starts, when a move of its cursor moves the editor, the delayed
// read after a click or key that did not move, Enter and the double click, where a document stands
// and the step from it, and Refresh.

#include "app/frames/fDocumentList.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBGrid.h"
#include "tests/app/tEngineSession.h"

#include <QKeyEvent>

namespace {

const TDocumentListColumn DocumentListProbeColumns[] = {
    {"colDate", "DOCDATE", "Date", 80, TDocumentListShows::Date},
    {"colNr", "BILLNR", "Doc. No.", 80},
    {"colPartner", "PARTNERID", "Partner", 120, TDocumentListShows::Partner},
    {"colTotal", "TOTALSUM", "Total", 90, TDocumentListShows::Money},
    {"colDepartment", "DIVISIONID", "Department", 80, TDocumentListShows::Department},
};

// The list over one kind's table, leading an editor that records what it was told.
class TDocumentListProbe : public TfrmDocumentList {
public:
    explicit TDocumentListProbe(const char* table)
        : TfrmDocumentList(nullptr, {"frmDocumentListProbe",
                                     "Documents",
                                     "Probe",
                                     "grid_probe.ini",
                                     "",
                                     "tblDocuments",
                                     table,
                                     "BILLNR",
                                     DocumentListProbeColumns,
                                     "TOTALSUM",
                                     {{"colDepartment", "DIVISIONS"}}})
    {
        CreateForm();
    }
    bool Editing = false;
    std::vector<int> Located;
    int Shown = 0, Refreshed = 0, TookOver = 0;

protected:
    bool EditorMayFollow() const override { return !Editing; }
    void LocateInEditor(int id) override { Located.push_back(id); }
    void ShowInEditor() override { ++Shown; }
    void RefreshEditor() override { ++Refreshed; }
    void EditorTakesOver() override { ++TookOver; }
};

const char* const DocumentListTables[] = {"INVOICES", "BILLS"};

// Documents B (January), A (March), C (February, deleted) and D (May): listed B, A, D.
class DocumentListTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        Db().Execute(QStringLiteral("INSERT INTO CONTACTS (Company, RELATIONTYPE) VALUES ('Kask', 1)"));
        partner = int(Db().LastInsertId());
    }
    // Adds the documents to the table and makes its list.
    std::unique_ptr<TDocumentListProbe> Make(const char* table)
    {
        this->table = table;
        a = Add("A", "2014-03-01", 0);
        b = Add("B", "2014-01-01", 0);
        c = Add("C", "2014-02-01", 1);
        d = Add("D", "2014-05-01", 0);
        return std::make_unique<TDocumentListProbe>(table);
    }
    int Add(const char* nr, const char* date, int deleted)
    {
        Db().Execute(QStringLiteral("INSERT INTO %1 (BILLNR, DOCDATE, TRANSDATE, PARTNERID, TOTALSUM, "
                                    "ISDELETED) VALUES (?, ?, ?, ?, 10, ?)")
                         .arg(QLatin1String(table)),
                     {QLatin1String(nr), QLatin1String(date), QLatin1String(date), partner, deleted});
        return int(Db().LastInsertId());
    }
    static void Key(TDocumentListProbe& list, int row, int key)
    {
        list.Grid->SetFocusedRow(row);
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        list.OpenGridKeyDown(&down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        list.OpenGridKeyUp(&up);
    }
    const char* table = "";
    int partner = 0, a = 0, b = 0, c = 0, d = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, DocumentListTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

// The documents not deleted, by date, the cursor on the newest; opening moves no editor. A move of
// the cursor moves the editor, but not while the row-change switch is on or the editor edits.
TEST_P(DocumentListTest, ListsTheDocumentsNotDeletedAndMovesTheEditorWithTheCursor)
{
    for (const char* kind : DocumentListTables) {
        SCOPED_TRACE(kind);
        Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kind)));
        const auto list = Make(kind);
        ASSERT_EQ(list->Rows->RecordCount(), 3);
        EXPECT_EQ(list->FocusedId(), d);
        EXPECT_TRUE(list->Located.empty());
        list->Rows->First();
        EXPECT_EQ(list->FocusedId(), b);
        list->RowChangeOff = true;
        list->Rows->Next();
        list->RowChangeOff = false;
        list->Editing = true;
        list->Rows->Next();
        EXPECT_EQ(list->FocusedId(), d);
        list->Editing = false;
        list->Rows->Prior();
        EXPECT_EQ(list->Located, (std::vector<int>{b, a}));
        EXPECT_EQ(list->Shown, 0);
    }
}

// A click on the focused row shows its document in the editor. A click that did not move the focus
// waits 200 ms and reads the rows again, staying on the same document; a double click meanwhile does
// not close the list, one after it does, leaving the user in the editor.
TEST_P(DocumentListTest, AClickThatDidNotMoveReadsTheRowsAgainBeforeADoubleClickCloses)
{
    for (const char* kind : DocumentListTables) {
        SCOPED_TRACE(kind);
        Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kind)));
        const auto list = Make(kind);
        list->Show();
        list->Grid->SetFocusedRow(0);
        list->Located.clear();
        list->OpenGridCellClick(0);
        EXPECT_EQ(list->Located, std::vector<int>{b});
        EXPECT_EQ(list->Shown, 1);
        list->OpenGridCellClick(2);
        EXPECT_TRUE(list->Timer1->Enabled());
        EXPECT_EQ(list->Timer1->Interval(), 200);
        EXPECT_TRUE(list->ClickPending);
        list->OpenGridDblClick();
        EXPECT_TRUE(list->isVisible());
        EXPECT_EQ(list->TookOver, 0);
        const int e = Add("E", "2014-01-15", 0); // another workstation's, listed before the focused one
        ASSERT_TRUE(list->Timer1->Fire());
        EXPECT_FALSE(list->Timer1->Enabled());
        EXPECT_FALSE(list->ClickPending);
        EXPECT_EQ(list->Rows->RecordCount(), 4);
        EXPECT_EQ(list->FocusedId(), b);
        EXPECT_EQ(list->Located, std::vector<int>{b});
        list->OpenGridDblClick();
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(list->TookOver, 1);
        EXPECT_NE(e, 0);
    }
}

// A navigation key that left the focus on a row it could have left (not the first, not the last)
// waits for the rows read again; elsewhere the editor follows, and Enter leaves the user in it.
TEST_P(DocumentListTest, AKeyThatDidNotMoveWaitsOnlyWhereTheFocusCouldHaveMoved)
{
    struct TCase {
        int Row;
        int Key;
        bool Waits;
        bool TakesOver;
    };
    const TCase cases[] = {
        {1, Qt::Key_Down, true, false},     {0, Qt::Key_Up, false, false}, {2, Qt::Key_Down, false, false},
        {1, Qt::Key_PageDown, true, false}, {1, Qt::Key_A, false, false},  {1, Qt::Key_Return, false, true},
    };
    for (const char* kind : DocumentListTables) {
        Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kind)));
        const auto list = Make(kind);
        list->Show();
        for (const TCase& t : cases) {
            SCOPED_TRACE(QStringLiteral("%1 row %2 key %3")
                             .arg(QLatin1String(kind))
                             .arg(t.Row)
                             .arg(t.Key)
                             .toStdString());
            list->Timer1->SetEnabled(false);
            const int shown = list->Shown, tookOver = list->TookOver;
            Key(*list, t.Row, t.Key);
            EXPECT_EQ(list->Timer1->Enabled(), t.Waits);
            EXPECT_EQ(list->Shown - shown, t.Waits ? 0 : 1);
            EXPECT_EQ(list->TookOver - tookOver, t.TakesOver ? 1 : 0);
        }
    }
}

// Where a document stands: one stored since the rows were read is found after reading them again; a
// deleted one is not listed. The step above the first and below the last is none. Neither moves the
// editor; Refresh refreshes the editor first and keeps the list on its document.
TEST_P(DocumentListTest, PlacesAndStepsFindNewDocumentsAndStopAtTheEnds)
{
    for (const char* kind : DocumentListTables) {
        SCOPED_TRACE(kind);
        Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kind)));
        const auto list = Make(kind);
        const TDocumentListProbe::TPlace place = list->PlaceOf(d);
        EXPECT_EQ(place.Row, 2);
        EXPECT_EQ(place.Count, 3);
        const int e = Add("E", "2014-06-01", 0);
        EXPECT_EQ(list->PlaceOf(e).Row, 3);
        EXPECT_EQ(list->PlaceOf(c).Row, -1);
        EXPECT_EQ(list->StepFrom(b, -1), 0);
        EXPECT_EQ(list->StepFrom(b, 1), a);
        EXPECT_EQ(list->StepFrom(d, 1), e);
        EXPECT_EQ(list->StepFrom(e, 1), 0);
        EXPECT_EQ(list->StepFrom(c, 1), 0);
        EXPECT_TRUE(list->Located.empty());
        ASSERT_TRUE(list->Rows->Locate(QStringLiteral("ID"), a));
        list->Located.clear();
        Add("F", "2014-02-15", 0);
        list->btnRefreshClick();
        EXPECT_EQ(list->Refreshed, 1);
        EXPECT_EQ(list->Rows->RecordCount(), 5);
        EXPECT_EQ(list->FocusedId(), a);
        EXPECT_TRUE(list->Located.empty());
    }
}

// Documents stored since the rows were read beyond either end: a document at an end of the old rows
// is placed among the rows as stored now, so Previous and Next see the new ones; the list's Refresh
// has the editor show its document again by them.
TEST_P(DocumentListTest, ADocumentAtAnEndIsPlacedAmongTheRowsAsStoredNow)
{
    for (const char* kind : DocumentListTables) {
        SCOPED_TRACE(kind);
        Db().Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kind)));
        const auto list = Make(kind);
        ASSERT_EQ(list->PlaceOf(d).Count, 3);
        const int e = Add("E", "2014-06-01", 0), f = Add("F", "2013-12-01", 0);
        const TDocumentListProbe::TPlace last = list->PlaceOf(d);
        EXPECT_EQ(last.Row, 3);
        EXPECT_EQ(last.Count, 5);
        Add("G", "2013-11-01", 0);
        EXPECT_EQ(list->PlaceOf(f).Row, 1);
        EXPECT_EQ(list->StepFrom(d, 1), e);
        EXPECT_TRUE(list->Located.empty());
        list->btnRefreshClick();
        EXPECT_EQ(list->Shown, 1);
        list->Editing = true;
        list->btnRefreshClick();
        EXPECT_EQ(list->Shown, 1);
    }
}

// The department column shows while departments exist.
TEST_P(DocumentListTest, TheDepartmentColumnShowsWhileDepartmentsExist)
{
    Db().Execute(QStringLiteral("DELETE FROM DIVISIONS"));
    for (const char* kind : DocumentListTables) {
        SCOPED_TRACE(kind);
        const auto list = Make(kind);
        list->Show();
        EXPECT_FALSE(list->Grid->ColumnByName(QStringLiteral("colDepartment"))->Visible());
        list->Close();
    }
    Db().Execute(QStringLiteral(
        "INSERT INTO DIVISIONS (ID, CODE, NAME, ISDELETED, METADATAID) VALUES (2, 'D1', 'One', 0, 0)"));
    for (const char* kind : DocumentListTables) {
        SCOPED_TRACE(kind);
        const auto list = Make(kind);
        list->Show();
        EXPECT_TRUE(list->Grid->ColumnByName(QStringLiteral("colDepartment"))->Visible());
    }
}

} // namespace
