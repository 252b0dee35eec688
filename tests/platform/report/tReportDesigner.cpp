// The layout designer: its edits through the canvas, the property panel and the menus, undo and
// redo, saving (atomic, with a failing write and with two designers on one file), refusing files
// it cannot read, and the helpers below the window (grid, align, names, history).

#include "tReportFixture.h"

#include "platform/db/uDatabase.h"
#include "platform/report/fReportDesigner.h"
#include "platform/report/fReportDesignerCanvas.h"
#include "platform/report/fReportDesignerPanels.h"
#include "platform/report/fReportPreview.h"
#include "platform/report/uReportLayout.h"
#include "platform/report/uReportOutput.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>
#include <algorithm>
#include <set>

namespace {

// Returns an empty array for a file that can't be opened, so a lost file shows up as a difference
// in the caller's comparison.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A value typed into a field of the property panel and the field left.
void Type(TppDesigner& d, const char* editor, const QString& text)
{
    auto* e = d.Properties()->findChild<QLineEdit*>(QLatin1String(editor));
    ASSERT_NE(e, nullptr) << editor;
    ASSERT_TRUE(e->isVisibleTo(d.Properties())) << editor;
    e->setText(text);
    e->setModified(true);
    emit e->editingFinished();
}

// Qt describes a move with no button of its own, while the buttons still held go in separately. A
// release passes NoButton there because the state is the one after the event.
void Mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, modifiers);
    // Sent and not posted, so the widget has handled the event when this returns and the test can
    // check at once.
    QApplication::sendEvent(w, &e);
}

// A drag on the canvas from one point to another, in pixels.
void Drag(TppDesignCanvas* canvas, QPointF from, QPointF to)
{
    // The moves in between give the canvas a drag to follow; a press and release alone would be a
    // click.
    Mouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Gives each test a small saved layout, a titled label above a memo and an amount per line,
// together with the two-row table it prints. The tests load their own reports from that file, so
// edits in one report reach another only by saving.
class ReportDesignerTest : public TReportTest {
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        Lines = MakeLines(QStringLiteral("RPT_DESIGN"),
                          {{"North", "1000", "Office rent", 250}, {"North", "2000", "Paper", 12.5}});
        File = TempPath(QStringLiteral("invoice.rtm"));
        // This report only serves to write the file and goes away with SetUp.
        TppReport r;
        r.AddPipeline(QStringLiteral("Lines"), Lines.get());
        r.SetName(QStringLiteral("Invoice"));
        r.DataPipeline = QStringLiteral("Lines");
        r.Title()->Height = 20;
        r.Title()->SetName(QStringLiteral("header"));
        r.Title()->AddLabel(QStringLiteral("lblTitle"), QStringLiteral("Invoice"), 10, 4, 40, 6)->Font.Size =
            14;
        r.Detail()->Height = 6;
        r.Detail()->SetName(QStringLiteral("lines"));
        r.Detail()->AddDBText(QStringLiteral("txtMemo"), QStringLiteral("Lines"), QStringLiteral("MEMO"), 0,
                              0, 60);
        TppComponent* amount = r.Detail()->AddDBText(QStringLiteral("txtAmount"), QStringLiteral("Lines"),
                                                     QStringLiteral("AMOUNT"), 100, 0, 30);
        amount->DisplayFormat = QStringLiteral("0.00");
        amount->Alignment = TppAlignment::Right;
        SaveReportLayout(r, File);
    }
    void TearDown() override
    {
        // The injected write failure is static, so one left armed by a test that stopped early
        // would hit a write of the next test.
        TDatabase::FailNthWriteForTests(0);
        TReportTest::TearDown();
    }
    // A report over the test lines with the layout of a file.
    std::unique_ptr<TppReport> Loaded(const QString& file)
    {
        auto r = std::make_unique<TppReport>();
        // The pipeline must be known before the layout is read: a layout naming one the report
        // does not have is refused.
        r->AddPipeline(QStringLiteral("Lines"), Lines.get());
        LoadReportLayout(*r, file);
        return r;
    }
    // The reports keep a plain pointer to this table. As a member of the fixture it outlives the
    // reports that are local to a test.
    std::unique_ptr<TMemTable> Lines;
    QString File;
};

} // namespace

TEST_F(ReportDesignerTest, AnEditedLayoutUndoesRedoesSavesReloadsAndPrintsItsChanges)
{
    auto report = Loaded(File);
    TppDesigner d;
    d.SetReport(report.get(), File);
    d.show();
    TppDesignCanvas* canvas = d.Canvas();
    TppComponent* title = report->FindComponent(QStringLiteral("lblTitle"));

    // Moved with the mouse by 10 mm right and 5 mm down; it lands on the grid.
    const double px = canvas->PixelsPerMm();
    const QPointF from = canvas->ComponentRect(title).center();
    // The label starts at 10, 4, so the drag ends at 20.3, 8.8, and the 1 mm grid rounds that to
    // 20, 9.
    Drag(canvas, from, from + QPointF(10.3 * px, 4.8 * px));
    title = report->FindComponent(QStringLiteral("lblTitle"));
    EXPECT_DOUBLE_EQ(title->Left, 20);
    EXPECT_DOUBLE_EQ(title->Top, 9);
    EXPECT_EQ(d.Selected(), title);
    // An arrow key moves it a grid step more.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // The key goes straight to the canvas, so the test does not depend on which widget has the
    // focus.
    QApplication::sendEvent(canvas, &right);
    EXPECT_DOUBLE_EQ(report->FindComponent(QStringLiteral("lblTitle"))->Left, 21);

    // The label's text and the memo's field through the property panel.
    Type(d, "edtText", QStringLiteral("Arve / Invoice"));
    d.Select(report->FindComponent(QStringLiteral("txtMemo")));
    auto* field = d.Properties()->findChild<QComboBox*>(QStringLiteral("cmbField"));
    ASSERT_TRUE(field->isVisibleTo(d.Properties()));
    EXPECT_EQ(field->currentText(), QStringLiteral("MEMO"));
    // The offered fields come from the pipeline's table and not only from those the layout already
    // uses.
    EXPECT_GE(field->findText(QStringLiteral("ACCOUNT")), 0) << "the fields of the pipeline are offered";
    field->setCurrentIndex(field->findText(QStringLiteral("ACCOUNT")));
    EXPECT_EQ(report->FindComponent(QStringLiteral("txtMemo"))->DataField, QStringLiteral("ACCOUNT"));
    EXPECT_TRUE(d.Modified());

    // Four steps back to the file's layout, and forward again.
    const QByteArray edited = ReportLayoutText(*report);
    // The steps are the drag, the arrow key, the text and the field. The drag counts once although
    // it sent several mouse moves.
    for (int i = 0; i < 4; ++i)
        d.Undo();
    EXPECT_FALSE(d.CanUndo());
    // Layouts are compared as text made from the model, which covers each saved property at once.
    EXPECT_EQ(ReportLayoutText(*report), ReportLayoutText(*Loaded(File)));
    EXPECT_FALSE(d.Modified());
    d.Redo();
    // One redo brings back only the drag, so the label is at 20 and not yet at the 21 of the arrow
    // key.
    EXPECT_DOUBLE_EQ(report->FindComponent(QStringLiteral("lblTitle"))->Left, 20);
    for (int i = 0; i < 3; ++i)
        d.Redo();
    EXPECT_FALSE(d.CanRedo());
    EXPECT_EQ(ReportLayoutText(*report), edited);

    EXPECT_TRUE(RenderToPng(&d, QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/artifacts/report-designer.png")));

    // Preview on the report's data, then save, reload and print.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& f) {
        // The cast to a reference throws if another window than the preview comes up, so the wrong
        // dialog can't pass unnoticed.
        auto& preview = dynamic_cast<TppPreview&>(f);
        EXPECT_EQ(preview.PageCount(), 1);
        EXPECT_TRUE(preview.Pages()[0].Texts().contains(QStringLiteral("Arve / Invoice")));
        return mrOk;
    }));
    // The preview is modal: the answer queued above runs inside this call, while the window is
    // open.
    EXPECT_TRUE(d.mniPreviewClick());
    EXPECT_TRUE(d.mniFileSaveClick());
    EXPECT_FALSE(d.Modified());
    auto reloaded = Loaded(File);
    EXPECT_EQ(ReportLayoutText(*reloaded), edited);
    const QString pdf = TempPath(QStringLiteral("invoice.pdf"));
    // Printing starts from the reloaded report, so the changes in the PDF have been through the
    // file and not only through memory.
    WritePdfFile(RenderReport(*reloaded), pdf);
    const QStringList pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Arve / Invoice")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("1000")));
    // The amount of 250 passes through the "0.00" format, which shows that the display format
    // survived saving and loading.
    EXPECT_TRUE(pages[0].contains(QStringLiteral("250.00")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Office rent"))) << "the memo now prints the account";
    // A save that succeeds asks and reports nothing, so the preview is the single window in the
    // list.
    EXPECT_EQ(TModalHub::ShownTexts().size(), 1) << "only the preview was shown";
}

TEST_F(ReportDesignerTest, AFailedSaveLeavesTheOldFileWholeAndTheChangesInTheDesigner)
{
    const QByteArray before = ReadAll(File);
    auto report = Loaded(File);
    TppDesigner d;
    d.SetReport(report.get(), File);
    // In this mode saving is reached through Save and Close, whose false result here means that
    // the save failed.
    d.SetSaveAndCloseMode(true);
    d.Select(report->FindComponent(QStringLiteral("lblTitle")));
    Type(d, "edtText", QStringLiteral("Changed"));

    // The count of 1 makes the very next write fail. The queued mrOk then answers the error
    // message, which would otherwise have no answer.
    TDatabase::FailNthWriteForTests(1);
    TModalHub::QueueAnswer(mrOk);
    EXPECT_FALSE(d.mniSaveAndCloseClick());
    EXPECT_TRUE(TModalHub::ShownTexts().last().contains(QStringLiteral("Cannot write file")));
    EXPECT_EQ(ReadAll(File), before);
    // The new layout is not written straight over the old one, so the test also looks for
    // leftovers: the folder must hold the original file and nothing else.
    EXPECT_EQ(QDir(FTemp.path()).entryList(QDir::Files), QStringList{QStringLiteral("invoice.rtm")})
        << "no temporary file is left";
    EXPECT_TRUE(d.Modified());
    EXPECT_EQ(report->FindComponent(QStringLiteral("lblTitle"))->Text, QStringLiteral("Changed"));

    // The next save goes through.
    EXPECT_TRUE(d.mniSaveAndCloseClick());
    // The failure was used up by the first attempt, so the second save needed no resetting and the
    // change still held by the designer reached the file.
    EXPECT_EQ(Loaded(File)->FindComponent(QStringLiteral("lblTitle"))->Text, QStringLiteral("Changed"));
}

TEST_F(ReportDesignerTest, TwoDesignersOnOneFileLeaveTheLastSavedLayoutWhole)
{
    // Two separate reports are loaded from the same file, so neither designer sees what the other
    // one changes.
    auto first = Loaded(File);
    auto second = Loaded(File);
    TppDesigner a, b;
    a.SetReport(first.get(), File);
    b.SetReport(second.get(), File);
    a.Select(first->FindComponent(QStringLiteral("lblTitle")));
    a.MoveSelection(5, 0);
    b.Select(second->FindComponent(QStringLiteral("txtAmount")));
    b.DeleteSelection();
    EXPECT_TRUE(a.mniFileSaveClick());
    // The second save writes its whole layout and merges nothing. The label moved by the first
    // designer is back at 10 in the file, and the amount is gone.
    EXPECT_TRUE(b.mniFileSaveClick());
    auto saved = Loaded(File);
    EXPECT_EQ(ReportLayoutText(*saved), ReportLayoutText(*second));
    EXPECT_EQ(saved->FindComponent(QStringLiteral("txtAmount")), nullptr);
}

TEST_F(ReportDesignerTest, AFileTheLayerCannotReadIsRefusedAndLeftUntouched)
{
    auto report = Loaded(File);
    const QByteArray layout = ReportLayoutText(*report);
    // The rows fail at different depths: text that is not JSON, a version newer than the reader, a
    // pipeline the report does not have, and an event handler that is not registered.
    const struct {
        const char* Name;
        QByteArray Text;
    } cases[] = {
        {"text.rtm", "this is no layout"},
        {"newer.rtm", R"({"format":"zolbek-report-layout","version":99,"report":{}})"},
        {"pipeline.rtm", R"({"format":"zolbek-report-layout","version":1,"report":{"pipeline":"Other"}})"},
        {"handler.rtm",
         R"({"format":"zolbek-report-layout","version":1,"report":{"events":{"OnNoData":"x"}}})"},
    };
    TppDesigner d;
    d.SetReport(report.get(), File);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = TempPath(QLatin1String(c.Name));
        WriteAll(path, c.Text);
        // Answers are used in the order they are queued: the first gives the path to the open
        // dialog, the second closes the error message.
        TModalHub::QueueAnswer(TModalAnswer::WithText(path));
        TModalHub::QueueAnswer(mrOk);
        EXPECT_FALSE(d.mniFileOpenClick());
        EXPECT_TRUE(
            TModalHub::ShownTexts().last().contains(QStringLiteral("cannot be opened as a report layout")));
        EXPECT_EQ(ReadAll(path), c.Text);
        // The refused file must not have changed part of the open report, nor become the file that
        // the next save writes to.
        EXPECT_EQ(ReportLayoutText(*report), layout);
        EXPECT_EQ(d.FileName(), File);
    }
    // A readable file opens, and saving then goes to it.
    const QString other = TempPath(QStringLiteral("other.rtm"));
    QFile::copy(File, other);
    TModalHub::QueueAnswer(TModalAnswer::WithText(other));
    EXPECT_TRUE(d.mniFileOpenClick());
    // The new name is taken over only after a successful load, so a later save goes to the copy
    // and leaves the first file alone.
    EXPECT_EQ(d.FileName(), other);
}

// Closing a changed layout asks Save, Don't Save or Cancel: a refused save and Cancel keep the window
// and the change, Don't Save puts the file's layout back, Save writes the file.
TEST_F(ReportDesignerTest, TheCloseQuestionKeepsTheLayoutUnlessSavedOrDropped)
{
    const QByteArray file = ReadAll(File);
    // Each row gives the button pressed, whether the write fails, and the three results to expect.
    // Buttons are named by caption or as btn0 and btn2, which here save and cancel.
    const struct {
        const char* Name;
        const char* Button;
        int FailWrite;
        bool Closes;
        bool Saved; // the file holds the change
        bool Kept;  // the designer holds the change
    } cases[] = {
        {"Save, refused", "Save", 1, false, false, true},
        {"Cancel", "btn2", 0, false, false, true},
        {"Don't Save", "Don't Save", 0, true, false, false},
        {"Save", "btn0", 0, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The file is put back at the start of each row, so a row that saves can't affect another
        // one.
        WriteAll(File, file);
        auto report = Loaded(File);
        const QByteArray layout = ReportLayoutText(*report);
        TppDesigner d;
        d.SetReport(report.get(), File);
        d.Show();
        d.Select(report->FindComponent(QStringLiteral("lblTitle")));
        d.MoveSelection(3, 3);
        const QByteArray changed = ReportLayoutText(*report);
        // Forgets the windows of earlier rows, so index 0 below is the question of this row.
        TModalHub::Reset();
        TModalHub::QueueAnswer(TModalAnswer::Press(QLatin1String(c.Button)));
        if (c.FailWrite)
            TModalHub::QueueAnswer(mrOk); // the write's message
        // Armed just before closing, after the file was rewritten and loaded, so the failure meets
        // the write made by Close.
        TDatabase::FailNthWriteForTests(c.FailWrite);
        EXPECT_EQ(d.Close(), c.Closes);
        TDatabase::FailNthWriteForTests(0);
        EXPECT_EQ(TModalHub::ShownTexts().value(0), QStringLiteral("Do you want to save changes?"));
        EXPECT_EQ(TModalHub::Shown().value(0).Title, QStringLiteral("Confirmation..."));
        // The report itself is checked besides the designer's flag: after Don't Save it must again
        // hold the layout it had before the move.
        EXPECT_EQ(ReportLayoutText(*report), c.Kept ? changed : layout);
        // A window that closed has nothing unsaved, whether the change was written or dropped; one
        // that stayed open still has its change.
        EXPECT_EQ(d.Modified(), !c.Closes);
        EXPECT_EQ(ReportLayoutText(*Loaded(File)), c.Saved ? changed : layout);
    }
}

TEST_F(ReportDesignerTest, PaletteFieldDropArrangeClipboardAndDeleteEditTheModel)
{
    auto report = Loaded(File);
    TppDesigner d;
    d.SetReport(report.get(), File);

    // Every kind of the palette is placed by a click on a band, on the grid, with a name of its own.
    TppBand* summary = report->Summary();
    // Names are stored in lower case because two that differ only in case count as the same name.
    std::set<QString> names;
    // The offset of 0.2 is off the grid on purpose: with steps of 12 the positions 0.2, 12.2 and
    // 24.2 snap to 0, 12 and 24, and the 2.4 below snaps to 2.
    double x = 0.2;
    for (TppComponentKind kind : PaletteKinds()) {
        d.PaletteClick(kind);
        TppComponent* c = d.AddComponent(kind, summary, QPointF(d.Snap(x), d.Snap(2.4)));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Kind(), kind);
        EXPECT_DOUBLE_EQ(c->Top, 2);
        EXPECT_TRUE(names.insert(c->Name().toLower()).second) << c->Name().toStdString();
        x += 12;
    }
    // Placing a component disarms the palette, so the next click on the canvas selects instead of
    // adding another one.
    EXPECT_FALSE(d.PendingKind());
    EXPECT_TRUE(RenderToPng(&d, QCoreApplication::applicationDirPath() +
                                    QStringLiteral("/artifacts/report-designer-kinds.png")));
    // The new sub-report traverses the pipeline chosen for it, and is edited on a tab of its own,
    // which an undo keeps.
    ASSERT_EQ(d.Parts().size(), 2u);
    // This takes the last component placed, so it relies on PaletteKinds() ending with the
    // sub-report.
    d.Select(report->Summary()->Components().back().get());
    auto* pipeline = d.Properties()->findChild<QComboBox*>(QStringLiteral("cmbPipeline"));
    ASSERT_TRUE(pipeline->isVisibleTo(d.Properties()));
    pipeline->setCurrentIndex(pipeline->findText(QStringLiteral("Lines")));
    EXPECT_EQ(d.Parts()[1]->DataPipeline, QStringLiteral("Lines"));
    d.SetPart(1);
    ASSERT_EQ(d.Bands().size(), 1u);
    TppComponent* inner = d.AddComponent(TppComponentKind::Label, d.Bands()[0], QPointF(1, 1));
    EXPECT_EQ(inner->Band()->Report(), d.Parts()[1]);
    // Written straight to the model, so it is no step of its own: the single undo that follows
    // takes away the whole label.
    inner->Text = QStringLiteral("inside");
    d.Undo();
    // The undo must leave the designer on the sub-report's tab and not throw the user back to the
    // main report.
    EXPECT_EQ(d.Part(), 1);
    EXPECT_TRUE(d.Bands()[0]->Components().empty());
    d.Redo();
    d.SetPart(0);
    // All of them survive the file.
    const QString all = TempPath(QStringLiteral("all.rtm"));
    EXPECT_TRUE(d.SaveTo(all));
    // Compares all kinds at once; a property that the file format lost would make the texts
    // differ.
    EXPECT_EQ(ReportLayoutText(*Loaded(all)), ReportLayoutText(*report));

    // A click with an armed kind on the canvas places it there, at any zoom.
    const double at100 = d.Canvas()->PixelsPerMm();
    d.SetZoom(150);
    const double px = d.Canvas()->PixelsPerMm();
    EXPECT_DOUBLE_EQ(px, at100 * 1.5);
    d.PaletteClick(TppComponentKind::Label);
    // The memo sits at 0, 0 of the detail band, so its corner on the canvas serves as the origin
    // for positions in that band.
    const QPointF memoAt =
        d.Canvas()->ComponentRect(report->FindComponent(QStringLiteral("txtMemo"))).topLeft();
    // The distances are in millimetres times the zoomed scale: 70.2 and 1.1 mm must land on 70 and
    // 1, just as they would at 100 percent.
    Mouse(d.Canvas(), QEvent::MouseButtonPress, memoAt + QPointF(70.2 * px, 1.1 * px), Qt::LeftButton);
    Mouse(d.Canvas(), QEvent::MouseButtonRelease, memoAt + QPointF(70.2 * px, 1.1 * px), Qt::NoButton);
    ASSERT_EQ(report->Detail()->Components().size(), 3u);
    EXPECT_DOUBLE_EQ(report->Detail()->Components().back()->Left, 70);
    EXPECT_DOUBLE_EQ(report->Detail()->Components().back()->Top, 1);

    // The sizing handle of the selection: its right and bottom edges land on the grid. (An undo loads the
    // layout anew, so the test asks for components and bands again rather than keeping them.)
    d.Select(report->FindComponent(QStringLiteral("txtAmount")));
    const QPointF corner = d.Canvas()->ComponentRect(d.Selected()).bottomRight();
    // The right edge goes from 130 to 135.2 and snaps to 135, which makes the width 35. The edge
    // is rounded, not the width, and the left side stays at 100.
    Drag(d.Canvas(), corner, corner + QPointF(5.2 * px, 1.3 * px));
    EXPECT_DOUBLE_EQ(report->FindComponent(QStringLiteral("txtAmount"))->Width, 35);
    EXPECT_DOUBLE_EQ(report->FindComponent(QStringLiteral("txtAmount"))->Height, 6);
    EXPECT_DOUBLE_EQ(report->FindComponent(QStringLiteral("txtAmount"))->Left, 100);

    // A field dragged from the field list and dropped on a band becomes a bound data text there.
    auto* tree = d.FieldList();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // Fields are children of their pipeline's item, so the search has to go below the top level.
    QTreeWidgetItem* date =
        tree->findItems(QStringLiteral("DOCDATE"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
    ASSERT_NE(date, nullptr);
    // The data is made by the tree's own model, as in a real drag, so both ends of the format are
    // tested together. The caller owns the returned object.
    std::unique_ptr<QMimeData> mime(tree->model()->mimeData({tree->indexFromItem(date)}));
    ASSERT_NE(mime, nullptr);
    const QPointF dropAt = memoAt + QPointF(140.4 * px, 0.2 * px);
    // A point above the first band belongs to no band, so the drop is refused and adds nothing.
    EXPECT_FALSE(d.Canvas()->DropField(*mime, QPointF(dropAt.x(), -1))) << "off the bands";
    EXPECT_TRUE(d.Canvas()->DropField(*mime, dropAt));
    TppComponent* dropped = report->Detail()->Components().back().get();
    EXPECT_EQ(dropped->Kind(), TppComponentKind::DBText);
    EXPECT_EQ(dropped->DataPipeline, QStringLiteral("Lines"));
    EXPECT_EQ(dropped->DataField, QStringLiteral("DOCDATE"));
    // The drop point of 140.4 mm snaps to the grid like a click does.
    EXPECT_DOUBLE_EQ(dropped->Left, 140);
    EXPECT_EQ(d.Selected(), dropped);

    // Align and size to the first selected, the anchor.
    TppComponent* memo = report->FindComponent(QStringLiteral("txtMemo"));
    TppComponent* amount = report->FindComponent(QStringLiteral("txtAmount"));
    // The amount is pushed down to 1 first; it shared the memo's top of 0, and the alignment would
    // have had nothing to do.
    amount->Top = 1;
    d.Select(memo);
    // The second argument adds to the selection. The memo was selected first, so it is the one
    // that gives the top and the width.
    d.Select(amount, true);
    d.AlignSelection(TppAlign::Top);
    d.SameSizeSelection(TppSameSize::Width);
    memo = report->FindComponent(QStringLiteral("txtMemo"));
    amount = report->FindComponent(QStringLiteral("txtAmount"));
    EXPECT_DOUBLE_EQ(amount->Top, memo->Top);
    EXPECT_DOUBLE_EQ(amount->Width, memo->Width);

    // Copy and paste: new names beside the originals; delete and undo.
    d.CopySelection();
    // The selected band decides where the paste goes: the copies come from the detail band and
    // must end up in the title band.
    d.SelectBand(report->Title());
    ASSERT_TRUE(d.Paste());
    ASSERT_EQ(d.Selection().size(), 2u);
    for (TppComponent* c : d.Selection()) {
        EXPECT_EQ(c->Band(), report->Title());
        // New names are formed from the kind of component and not from the original's name, so a
        // copy of txtMemo is called DBText with a number.
        EXPECT_TRUE(c->Name().startsWith(QLatin1String("DBText"))) << c->Name().toStdString();
        EXPECT_EQ(c->DataPipeline, QStringLiteral("Lines"));
    }
    const size_t titleCount = report->Title()->Components().size();
    d.DeleteSelection();
    EXPECT_EQ(report->Title()->Components().size(), titleCount - 2);
    d.Undo();
    // Both components were deleted in one step, so one undo brings the two back.
    EXPECT_EQ(report->Title()->Components().size(), titleCount);
}

TEST(ReportDesignHelpers, GridAlignAndSameSize)
{
    // Halves go away from the smaller number, 2.5 to 3, and -0.6 goes to -1. On a grid of 0.5,
    // 6.35 is 12.7 steps, rounded to 13, which is 6.5. A grid of zero or less leaves the value
    // alone.
    const struct {
        double Value, Grid, Expected;
    } snaps[] = {{2.4, 1, 2}, {2.5, 1, 3}, {-0.6, 1, -1}, {6.35, 0.5, 6.5}, {6.35, 0, 6.35}, {7.1, -1, 7.1}};
    for (const auto& s : snaps)
        EXPECT_DOUBLE_EQ(SnapToGrid(s.Value, s.Grid), s.Expected) << s.Value << " on " << s.Grid;

    TppReport r;
    TppComponent* a = r.Detail()->Add(TppComponentKind::Label, QStringLiteral("a"), 10, 10, 40, 6);
    TppComponent* b = r.Detail()->Add(TppComponentKind::Label, QStringLiteral("b"), 70, 20, 20, 4);
    // The anchor spans 10 to 50 across and 10 to 16 down. The other is 20 by 4, so its right edge
    // meets 50 at a left of 30, its bottom meets 16 at a top of 12, and the centres 30 and 13 give
    // 20 and 11.
    const struct {
        TppAlign How;
        double Left, Top;
    } aligns[] = {{TppAlign::Left, 10, 20},   {TppAlign::Right, 30, 20},      {TppAlign::Top, 70, 10},
                  {TppAlign::Bottom, 70, 12}, {TppAlign::HorzCenter, 20, 20}, {TppAlign::VertCenter, 70, 11}};
    for (const auto& c : aligns) {
        // Put back for each row, because otherwise an alignment would start from the result of the
        // one before.
        b->Left = 70;
        b->Top = 20;
        AlignComponents({a, b}, c.How);
        EXPECT_DOUBLE_EQ(b->Left, c.Left) << static_cast<int>(c.How);
        EXPECT_DOUBLE_EQ(b->Top, c.Top) << static_cast<int>(c.How);
        EXPECT_DOUBLE_EQ(a->Left, 10); // the anchor stays
    }
    MakeSameSize({a, b}, TppSameSize::Height);
    // Only the height follows the anchor; the width stays at 20 until Both is asked for.
    EXPECT_DOUBLE_EQ(b->Height, 6);
    EXPECT_DOUBLE_EQ(b->Width, 20);
    MakeSameSize({a, b}, TppSameSize::Both);
    EXPECT_DOUBLE_EQ(b->Width, 40);

    // Names: the lowest free number, without regard to case, over bands and groups too.
    r.Detail()->AddLabel(QStringLiteral("label1"), QString(), 0, 0, 1);
    r.Summary()->SetName(QStringLiteral("Label2"));
    r.AddGroup(QStringLiteral("LABEL3"));
    // The label, the band and the group take 1, 2 and 3 in different spellings, which leaves 4.
    // "Line" has no number in use and starts at 1.
    EXPECT_EQ(UniqueComponentName(r, QStringLiteral("Label")), QStringLiteral("Label4"));
    EXPECT_EQ(UniqueComponentName(r, QStringLiteral("Line")), QStringLiteral("Line1"));
}

TEST_F(ReportDesignerTest, UndoKeepsTheHandlersAndAFramePrintsAroundItsText)
{
    TppEventRegistry registry;
    int calls = 0;
    registry.Text[QStringLiteral("upper")] = [&calls](TppObject*, QString& text) {
        ++calls;
        text = text.toUpper();
    };
    auto report = Loaded(File);
    TppComponent* memo = report->FindComponent(QStringLiteral("txtMemo"));
    memo->SetTextEvent(ppEvents::OnGetText, registry.Text[QStringLiteral("upper")]);
    // The function is what runs; the name is what the layout text records. Both are set, as an
    // undo rebuilds the component from that text and has to find the function again.
    memo->HandlerNames[ppEvents::OnGetText] = QStringLiteral("upper");

    // Bound in code, not through the registry given: the history keeps it all the same.
    TppLayoutHistory history(*report);
    const QByteArray before = history.Snapshot();
    // Record compares the report with the earlier snapshot and adds a step only when they differ,
    // so an edit without effect costs the user no undo.
    EXPECT_FALSE(history.Record(before)) << "nothing changed";
    report->FindComponent(QStringLiteral("lblTitle"))->Frame = true;
    EXPECT_TRUE(history.Record(before));
    history.Undo();
    EXPECT_FALSE(report->FindComponent(QStringLiteral("lblTitle"))->Frame);
    history.Redo();
    ASSERT_TRUE(report->FindComponent(QStringLiteral("lblTitle"))->Frame);
    const TppPageList pages = RenderReport(*report);
    EXPECT_TRUE(pages[0].Texts().contains(QStringLiteral("OFFICE RENT")));
    // The memo prints once for each of the two rows, so two calls show that the handler is still
    // attached after the undo and the redo.
    EXPECT_EQ(calls, 2);
    const auto frames = std::count_if(pages[0].Commands.begin(), pages[0].Commands.end(),
                                      [](const TppDrawCommand& c) { return c.Kind == TppDrawKind::Rect; });
    // Only the title label has a frame and the title band prints once on the page, so a single
    // rectangle is expected.
    EXPECT_EQ(frames, 1);

    // Pasting a text that names a handler nobody has leaves the band as it was.
    TppComponent* copy = report->FindComponent(QStringLiteral("txtMemo"));
    copy->HandlerNames[ppEvents::OnGetText] = QStringLiteral("missing");
    const QByteArray text = ComponentsLayoutText({copy});
    const size_t count = report->Title()->Components().size();
    EXPECT_THROW(AddComponentsFromLayoutText(*report->Title(), text), EReportError);
    // The text is refused as a whole: the band must not keep a component that was added before the
    // unknown handler was found.
    EXPECT_EQ(report->Title()->Components().size(), count);
    // An empty object is valid JSON but no component text, and it is refused with the same type of
    // error.
    EXPECT_THROW(AddComponentsFromLayoutText(*report->Title(), "{}"), EReportError);
}
