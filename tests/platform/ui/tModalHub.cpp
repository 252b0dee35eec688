/*
 * Checks that message boxes, prompts, file dialogs and modal forms can be answered from a queue,
 * so that the asking code runs with nobody at the screen. Answers are queued before the question,
 * since the call that asks does not return without one; with the queue empty it throws
 * EModalUnanswered. The hub is used through static calls, so its queue, its record of shown texts
 * and its queued mode are shared state. The last test switches queued mode off to look at a real
 * message box and must switch it on again.
 */
#include "tUiFixture.h"

#include "platform/ui/uForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// A small modal window with OK and Cancel, like the program's settings dialogs.
class TAskForm : public TForm {
public:
    explicit TAskForm(QWidget* owner = nullptr) : TForm(owner, QStringLiteral("frmAsk"))
    {
        SetCaption(QStringLiteral("Ask"));
        auto* layout = new QVBoxLayout(this);
        btnOK = new QPushButton(QStringLiteral("OK"), this);
        // The object names are part of the test: a queued Press answer finds a button by this name
        // or by its caption.
        btnOK->setObjectName(QStringLiteral("btnOK"));
        btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
        btnCancel->setObjectName(QStringLiteral("btnCancel"));
        layout->addWidget(btnOK);
        layout->addWidget(btnCancel);
        connect(btnOK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
        connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
        CreateForm();
    }
    // This text, not the caption, is what the hub records for the form in ShownTexts.
    QString ModalText() const override { return QStringLiteral("Ask something"); }
    QPushButton* btnOK;
    QPushButton* btnCancel;
    int Shows = 0;

protected:
    void FormShow() override { ++Shows; }
};
} // namespace

using ModalHubTest = TUiTest;

TEST_F(ModalHubTest, QueuedAnswersReachTheAskingCodeAndTextsAreRecorded)
{
    // Answers are used up in the order queued: the message box gets mrNo, the query the typed
    // text, the input box the cancel and the plain message the OK.
    TModalHub::QueueAnswer(mrNo);
    TModalHub::QueueAnswer(TModalAnswer::WithText(QStringLiteral("typed")));
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    TModalHub::QueueAnswer(TModalAnswer::Ok());

    EXPECT_EQ(
        TModalHub::MessageDlg(QStringLiteral("Save changes?"), TMsgDlgType::mtConfirmation, mbYesNoCancel),
        mrNo);
    QString value = QStringLiteral("old");
    EXPECT_TRUE(TModalHub::InputQuery(QStringLiteral("Name"), QStringLiteral("New name:"), value));
    EXPECT_EQ(value, QStringLiteral("typed"));
    // A cancelled input box gives back the default it was passed.
    EXPECT_EQ(TModalHub::InputBox(QStringLiteral("Name"), QStringLiteral("Again:"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
    TModalHub::ShowMessage(QStringLiteral("Done"));

    EXPECT_EQ(TModalHub::ShownTexts(), (QStringList{"Save changes?", "New name:", "Again:", "Done"}));
}

TEST_F(ModalHubTest, AnUnansweredQuestionFailsAtOnce)
{
    QStringList reported;
    TModalHub::SetUnansweredHandler([&reported](const QString& what) { reported << what; });
    EXPECT_THROW(TModalHub::MessageDlg(QStringLiteral("Delete?"), TMsgDlgType::mtConfirmation, mbYesNo),
                 EModalUnanswered);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains(QStringLiteral("Delete?")));

    // A form fails the same way, and the exception must not leave it modal or on screen.
    TAskForm form;
    EXPECT_THROW(form.ShowModal(), EModalUnanswered);
    EXPECT_FALSE(form.IsModal());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(ModalHubTest, ModalWindowsTakeResultsButtonsOrActions)
{
    TAskForm form;
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btnCancel")));
    EXPECT_EQ(form.ShowModal(), mrCancel);
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("OK"))); // by caption
    EXPECT_EQ(form.ShowModal(), mrOk);
    // The callback runs while the form is shown, and the number it returns becomes the modal
    // result.
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& f) {
        EXPECT_TRUE(f.isVisible());
        return int(mrAbort);
    }));
    EXPECT_EQ(form.ShowModal(), mrAbort);
    TModalHub::QueueAnswer(mrYes);
    EXPECT_EQ(form.ShowModal(), mrYes);
    // One show for each of the four ShowModal calls, so reusing the form runs FormShow every time.
    EXPECT_EQ(form.Shows, 4);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(TModalHub::Shown().last().FormName, QStringLiteral("frmAsk"));
    EXPECT_EQ(TModalHub::ShownTexts().last(), QStringLiteral("Ask something"));
}

TEST_F(ModalHubTest, FileDialogsTakeThePathAndAddTheDefaultExtension)
{
    TFileDialogOptions save;
    save.Title = QStringLiteral("Export");
    save.Filter = QStringLiteral("Excel workbook (*.xlsx)|*.xlsx|All files|*.*");
    save.DefaultExt = QStringLiteral("xlsx");
    TModalHub::QueueAnswer(TModalAnswer::WithText(TempPath(QStringLiteral("list"))));
    ASSERT_TRUE(TModalHub::SaveFileDialog(save));
    EXPECT_EQ(save.FileName, TempPath(QStringLiteral("list.xlsx")));

    TFileDialogOptions open;
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    EXPECT_FALSE(TModalHub::OpenFileDialog(open));

    // Pairs of label and pattern become Qt's form. A label that already names its pattern is not
    // given it twice, "All files" gains "(*.*)", and semicolons between patterns become spaces.
    EXPECT_EQ(TModalHub::QtFilter(save.Filter), QStringLiteral("Excel workbook (*.xlsx);;All files (*.*)"));
    EXPECT_EQ(TModalHub::QtFilter(QStringLiteral("Text|*.txt;*.csv")), QStringLiteral("Text (*.txt *.csv)"));
}

// A question asked while a window that stays on top is shown (the start's splash) stays on top
// too, so it never opens out of reach behind it; without such a window it is an ordinary box.
TEST_F(ModalHubTest, AQuestionStaysAboveAWindowThatStaysOnTop)
{
    // The window flags can only be read from a real box, which queued mode would not open.
    TModalHub::SetQueued(false);
    const auto asked = [] {
        bool onTop = false;
        // Has to be set up before MessageDlg, which blocks. The timer fires inside the box's own
        // event loop, reads the flag and clicks OK, and that click lets MessageDlg return.
        // Capturing the local by reference works because the function is still waiting there.
        QTimer::singleShot(0, [&onTop] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box->button(QMessageBox::Ok)->click();
        });
        TModalHub::MessageDlg(QStringLiteral("Upgrade?"), TMsgDlgType::mtCustom, mbOK);
        return onTop;
    };
    EXPECT_FALSE(asked());
    QWidget splash(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash.show();
    EXPECT_TRUE(asked());
    splash.hide();
    EXPECT_FALSE(asked());
    // The switch is shared, so leaving it off would let later tests open boxes that wait for a
    // user.
    TModalHub::SetQueued(true);
}
