// The message window, the button dialog and the progress window, answered through the modal hub.
#include "app/fDialog.h"
#include "app/fMsg.h"
#include "app/fProgress.h"
#include "app/uMainRoutines.h"
#include "platform/ui/uModalHub.h"
#include "platform/rtl/uTimer.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QStyle>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {
// The tests share one pattern: queue an answer in the modal hub, show the window, then check the
// window or the hub's record. The order matters, because ShowText and ShowDialog return only once
// the window has been dealt with, so an answer queued later would come too late. An answer built
// with Do runs its lambda while the window is still modal, which is where the checks on open
// windows stand. The fixture empties the hub before and after a test, so that no answer or record
// passes from one test to the next.
class MsgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TModalHub::Reset();
        // The handler captures this fixture, so TearDown has to replace it with an empty one
        // before the fixture is destroyed; a later unanswered window would otherwise append to a
        // list that is gone.
        TModalHub::SetUnansweredHandler([this](const QString& what) { unanswered << what; });
        // A question asked by an earlier test made the shared dialog; each test here makes its own.
        delete frmDialog;
    }
    void TearDown() override
    {
        TModalHub::SetUnansweredHandler({});
        TModalHub::Reset();
    }

    // Presses a key as the window's key preview sees it; returns whether it was handled.
    static bool PressKey(TForm& form, int key)
    {
        // The key goes straight to PreviewKey, so the result does not depend on which widget has
        // the focus or on an event loop.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        return form.PreviewKey(&event);
    }

    // What the hub reported as shown with no answer queued. A test that ends with this list empty
    // has had an answer for every window it showed.
    QStringList unanswered;
};

TEST_F(MsgTest, WindowWidthFollowsTheTextAndWrapsLongOnes)
{
    // One window serves all three texts, so its size and wrapping have to be worked out anew at
    // each showing.
    TfrmMsg msg;
    const struct {
        QString Text;
        bool Wrapped;
    } cases[] = {
        {QStringLiteral("Saved"), false},
        {QStringLiteral("The document has been saved and posted"), false},
        {QString(QStringLiteral("This message is far too long to fit on a single line ")).repeated(3), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        msg.ShowText(c.Text);
        EXPECT_EQ(TModalHub::ShownTexts().last(), c.Text);
        EXPECT_EQ(msg.Label1->x(), 16);
        EXPECT_EQ(msg.Label1->wordWrap(), c.Wrapped);
        // The width an unwrapped text asks for: the label starts at 16 and 20 more are left on its
        // right. A text 200 pixels wide gives 236.
        const int natural = 36 + msg.Label1->fontMetrics().horizontalAdvance(c.Text);
        if (c.Wrapped) {
            // A wrapped text gets a fixed width: the label runs from 16 to 546 (16 + 530), which
            // leaves the same margin of 16 on the right of 562.
            EXPECT_EQ(msg.width(), 562);
            EXPECT_EQ(msg.Label1->width(), 530);
            EXPECT_GE(msg.Label1->height(), 2 * msg.Label1->fontMetrics().height());
        } else {
            // As wide as the text needs, and never so narrow that the caption is cut.
            EXPECT_EQ(msg.width(), qMax(msg.TitleWidth(), qMax(100, natural)));
            // natural - 36 is the bare width of the text, so the label may be wider than its text
            // but must not clip it.
            EXPECT_GE(msg.Label1->width(), natural - 36);
        }
        // The button is centred and below the text.
        EXPECT_EQ(msg.Button1->x(), msg.width() / 2 - 32 - 4);
        EXPECT_GE(msg.Button1->y(), msg.Label1->geometry().bottom());
        EXPECT_GE(msg.height(), msg.Button1->geometry().bottom());
    }
    EXPECT_TRUE(unanswered.isEmpty());
}

// A short text leaves room for the whole caption: its width in the title font (bold or not) beside
// the title bar's close box; a longer caption widens the window with it.
TEST_F(MsgTest, AShortTextNeverCutsTheCaption)
{
    TfrmMsg msg;
    for (const QString& caption :
         {QStringLiteral("Vrenk Zolbek"), QStringLiteral("Vrenk Zolbek - a caption longer than the text")}) {
        SCOPED_TRACE(caption.toStdString());
        msg.SetCaption(caption);
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        msg.ShowText(QStringLiteral("OK"));
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        // Bold is normally the wider form, so a window that fits the bold caption also fits it
        // when the title bar draws it plain.
        font.setBold(true);
        const int captionWidth = QFontMetrics(font).horizontalAdvance(caption);
        // The close box is taken to be square, so the title bar's height serves as its width.
        const int closeBox = msg.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &msg);
        EXPECT_GT(msg.width(), captionWidth + closeBox);
        // The left edge lies 36 left of the middle, by whole-number division: a window 301 wide
        // puts the button at 150 - 36 = 114.
        EXPECT_EQ(msg.Button1->x(), msg.width() / 2 - 32 - 4);
    }
}

TEST_F(MsgTest, CharacterThirteenBreaksTheLineAndNoLineIsHidden)
{
    TfrmMsg msg;
    TModalHub::QueueAnswer(TModalAnswer::Ok());
    msg.ShowText(QStringLiteral("First line\rSecond line\rThird line"));
    // The label gets a line feed for each carriage return; the three font heights asked for below
    // show that it made room for all three lines.
    EXPECT_EQ(msg.Label1->text(), QStringLiteral("First line\nSecond line\nThird line"));
    EXPECT_GE(msg.Label1->height(), 3 * msg.Label1->fontMetrics().height());
    EXPECT_GE(msg.Button1->y(), msg.Label1->geometry().bottom());
    EXPECT_GE(msg.height(), msg.Button1->geometry().bottom());
}

// Under a large font (a desktop's own), no line of the text lies behind the button: the button
// starts below the text's last line and the window ends below the button.
TEST_F(MsgTest, TheButtonNeverCoversTheTextsLastLine)
{
    TfrmMsg msg;
    QFont large = msg.font();
    // The size is set before the first showing, so the layout has to measure with this font and
    // cannot rely on positions that suit the default one.
    large.setPointSize(20);
    msg.setFont(large);
    for (const QString& text :
         {QStringLiteral("Saved"), QStringLiteral("First line\rSecond line"),
          QString(QStringLiteral("This message is far too long to fit on a single line ")).repeated(3)}) {
        SCOPED_TRACE(text.toStdString());
        TModalHub::QueueAnswer(TModalAnswer::Ok());
        msg.ShowText(text);
        // QRect::bottom() is the last row inside the rectangle: a label at y 10 and 20 high has
        // its bottom at 29, so the button must start at 30 or lower.
        EXPECT_GT(msg.Button1->geometry().top(), msg.Label1->geometry().bottom());
        EXPECT_GT(msg.height(), msg.Button1->geometry().bottom());
    }
}

TEST_F(MsgTest, EnterOrEscapePressOk)
{
    TfrmMsg msg;
    for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return)}) {
        bool closedByKey = false;
        TModalHub::QueueAnswer(TModalAnswer::Do([&](TForm& form) {
            EXPECT_TRUE(form.StayOnTop());
            EXPECT_TRUE(PressKey(form, key));
            // Read directly after the key press, before the answer returns, so it is the key that
            // closed the window and not the end of the answer.
            closedByKey = !form.IsModal();
            // mrNone adds no result of its own; the mrOk checked after the showing therefore comes
            // from the key.
            return mrNone;
        }));
        msg.ShowText(QStringLiteral("Done"));
        EXPECT_TRUE(closedByKey) << key;
        EXPECT_EQ(msg.ModalResult(), mrOk);
    }
    EXPECT_TRUE(unanswered.isEmpty());
}

TEST_F(MsgTest, AFailureWhileShownIsSwallowed)
{
    TfrmMsg msg;
    // No answer is queued, so the hub calls the handler, once. ShowText must still return normally
    // and leave the window neither modal nor visible, or the program would hang behind it.
    EXPECT_NO_THROW(msg.ShowText(QStringLiteral("Nobody answers")));
    EXPECT_EQ(unanswered.size(), 1);
    EXPECT_FALSE(msg.IsModal());
    EXPECT_FALSE(msg.isVisible());
}

TEST_F(MsgTest, ClosingResetsTheMainWindowTopMost)
{
    // msg is handed no pointer to this form, so closing the message has to find it by itself. It
    // is made topmost first, so that the false checked at the end is a real change.
    TForm main(nullptr, QStringLiteral("frmMain"));
    main.SetStayOnTop(true);
    TfrmMsg msg;
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("Button1")));
    msg.ShowText(QStringLiteral("Hello"));
    EXPECT_FALSE(main.StayOnTop());
}

TEST_F(MsgTest, UserPanelColoursReachTheDialogPanels)
{
    PanelColors() = {true, 0x0000FF, 0};
    TfrmMsg msg;
    TfrmDialog dialog;
    // The colours are shared by the whole program, so they are put back before the checks. msg and
    // dialog keep theirs, which shows that they took them when they were built; a window built
    // after this line is plain again.
    PanelColors() = {};
    // Delphi colour numbers are $00BBGGRR; 0 keeps the panel's own gradient end.
    EXPECT_EQ(msg.Panel1->Color(), QColor(255, 0, 0));
    EXPECT_EQ(msg.Panel1->ColorTo(), QColor(0xE2, 0xE2, 0xE2));
    EXPECT_EQ(dialog.Panel1->Color(), QColor(255, 0, 0));
    TfrmMsg plain;
    EXPECT_EQ(plain.Panel1->Color(), QColor(Qt::white));
}

// Answers the dialog with the button at `press`, recording its buttons as they stood.
struct TDialogAnswer {
    QStringList Names;
    QList<int> Lefts;
    // The object name of the widget that had the focus; it stays empty when none had it.
    QString Focused;
};

// The returned answer runs later, inside ShowDialog, and writes to `seen` by reference, so `seen`
// must outlive that call. The lists are appended to, so every showing needs a fresh one. `press`
// counts from 0 and must be below the number of buttons.
TModalAnswer PressAt(int press, TDialogAnswer& seen)
{
    return TModalAnswer::Do([press, &seen](TForm& form) {
        auto& dialog = static_cast<TfrmDialog&>(form);
        for (QPushButton* b : dialog.Buttons()) {
            seen.Names << b->objectName();
            seen.Lefts << b->x();
            // Only the left edge may differ between buttons; top, width and height are fixed.
            EXPECT_EQ(b->geometry(), QRect(b->x(), 61, 105, 23));
        }
        if (QWidget* focused = dialog.focusWidget())
            seen.Focused = focused->objectName();
        // The click comes last because it may close the dialog; names, places and focus have to be
        // read before it.
        dialog.Buttons().at(press)->click();
        return mrNone;
    });
}

TEST_F(MsgTest, DialogButtonsGiveTheirResultsAndPlaces)
{
    // ShowDialog gets no window as an argument, yet the buttons are counted on this object
    // afterwards: building it here makes it the dialog that ShowDialog uses.
    TfrmDialog dialog;
    const QStringList seven = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                               QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F"),
                               QStringLiteral("G")};
    // The result follows from the button's position, not its caption. Two or three buttons stand
    // 112 apart, the width of 105 and a gap of 7: 64, 176, 288. With 1, 4 or 7 buttons the
    // expected left edge is 0 for all of them.
    const struct {
        int Count;
        int Press;
        int Result;
        QList<int> Lefts;
    } cases[] = {{1, 0, mrOk, {0}},
                 {2, 1, mrCancel, {120, 232}},
                 {3, 2, mrAbort, {64, 176, 288}},
                 {4, 3, mrRetry, {0, 0, 0, 0}},
                 {7, 4, mrIgnore, {0, 0, 0, 0, 0, 0, 0}},
                 {7, 5, mrNo, {0, 0, 0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        // The trace shows both numbers in one: 7 buttons with index 4 pressed reads 74.
        SCOPED_TRACE(c.Count * 10 + c.Press);
        TDialogAnswer seen;
        TModalHub::QueueAnswer(PressAt(c.Press, seen));
        const int result = ShowDialog(QStringLiteral("Confirmation..."), QStringLiteral("Proceed?"), 0,
                                      seven.mid(0, c.Count));
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(seen.Lefts, c.Lefts);
        EXPECT_EQ(seen.Names.first(), QStringLiteral("btn0"));
        EXPECT_EQ(seen.Names.last(), QStringLiteral("btn%1").arg(c.Count - 1));
        EXPECT_EQ(seen.Focused, QStringLiteral("btn0"));
        // Earlier questions leave no buttons behind.
        EXPECT_EQ(dialog.Panel1->findChildren<QPushButton*>().size(), c.Count);
    }
    const TModalRequest asked = TModalHub::Shown().last();
    EXPECT_EQ(asked.Title, QStringLiteral("Confirmation..."));
    EXPECT_EQ(asked.Text, QStringLiteral("Proceed?"));
    EXPECT_TRUE(unanswered.isEmpty());
}

TEST_F(MsgTest, DialogClosesOnlyThroughAClosingButton)
{
    TfrmDialog dialog;
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& d = static_cast<TfrmDialog&>(form);
        // A refused Close returns false and leaves the dialog modal, so the question cannot be
        // dodged without a choice.
        EXPECT_FALSE(d.Close()); // Escape and the window menu's close land here
        EXPECT_TRUE(d.IsModal());
        d.Buttons().at(6)->click(); // the 7th button has no result
        EXPECT_TRUE(d.IsModal());
        d.Buttons().at(1)->click();
        return mrNone;
    }));
    const QStringList captions = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                  QStringLiteral("7")};
    // mrCancel belongs to the button at index 1, so neither the refused close nor the 7th button
    // left a result behind.
    EXPECT_EQ(ShowDialog(QString(), QStringLiteral("Which?"), 0, captions), mrCancel);
    EXPECT_TRUE(unanswered.isEmpty());
}

TEST_F(MsgTest, DialogFocusesTheSecondButtonWhenAsked)
{
    TfrmDialog dialog;
    TDialogAnswer seen;
    TModalHub::QueueAnswer(PressAt(0, seen));
    // The last argument moves the starting focus to btn1. Pressing btn0 still gives mrOk, so the
    // focus has no influence on the results.
    EXPECT_EQ(ShowDialog(QStringLiteral("Q"), QStringLiteral("Save?"), 0,
                         {QStringLiteral("Save"), QStringLiteral("Cancel")}, true),
              mrOk);
    EXPECT_EQ(seen.Focused, QStringLiteral("btn1"));
    // The hub can press a button by its caption as well.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("Cancel")));
    EXPECT_EQ(ShowDialog(QStringLiteral("Q"), QStringLiteral("Save?"), 0,
                         {QStringLiteral("Save"), QStringLiteral("Cancel")}),
              mrCancel);
}

TEST_F(MsgTest, TopMostTimerRunsOnceAfterShowing)
{
    TfrmDialog dialog;
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        auto& d = static_cast<TfrmDialog&>(form);
        EXPECT_TRUE(d.TopMostTimer->Enabled());
        EXPECT_EQ(d.TopMostTimer->Interval(), 50);
        // Fire runs the timer at once, with no wait for its 50 milliseconds. The timer must switch
        // itself off in that run, or it would keep coming back while the dialog is open.
        EXPECT_TRUE(d.TopMostTimer->Fire());
        EXPECT_FALSE(d.TopMostTimer->Enabled());
        EXPECT_TRUE(d.isVisible());
        d.Buttons().at(0)->click();
        return mrNone;
    }));
    EXPECT_FALSE(dialog.TopMostTimer->Enabled());
    EXPECT_EQ(ShowDialog(QString(), QStringLiteral("x"), 0, {QStringLiteral("OK")}), mrOk);
    EXPECT_TRUE(unanswered.isEmpty());

    // Answered before the timer runs: the closed dialog stays closed.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    EXPECT_EQ(ShowDialog(QString(), QStringLiteral("x"), 0, {QStringLiteral("OK")}), mrOk);
    // A late tick must not bring back a dialog that has been answered already.
    EXPECT_TRUE(dialog.TopMostTimer->Fire());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(MsgTest, ProgressCancelButtonAndFlag)
{
    TfrmProgress progress;
    EXPECT_EQ(progress.objectName(), QStringLiteral("frmProgress"));
    EXPECT_FALSE(progress.CancelVisible());
    EXPECT_EQ(progress.height(), 100);
    progress.SetCancelVisible(true);
    // The Cancel button adds 40 to the height of 100, and hiding it takes the 40 away again.
    EXPECT_EQ(progress.height(), 140);
    EXPECT_TRUE(progress.btnCancel->isEnabled());
    EXPECT_EQ(progress.btnCancel->text(), QStringLiteral("Cancel"));
    progress.btnCancel->click();
    EXPECT_TRUE(progress.Cancelled());
    // Showing the window clears the flag, so a cancelled run does not stop the next one that uses
    // the same window.
    progress.Show();
    EXPECT_FALSE(progress.Cancelled());
    progress.SetCancelVisible(false);
    EXPECT_EQ(progress.height(), 100);
    // Hiding the button also disables it, so it cannot be pressed while out of sight.
    EXPECT_FALSE(progress.btnCancel->isEnabled());
}
} // namespace
