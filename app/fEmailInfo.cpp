/*
 * Shows the outcome of a sending in a small window whose layout follows a numeric state. SetState
 * looks the state up in a table, empties the three lines and places the controls, so a caller has
 * to set the state before it fills in texts. The toggle is a label turned into a button by an
 * event filter; a click opens the window to the log's height or folds it back to the height of the
 * stored state. Closing folds an open log through the same handler.
 */
#include "app/fEmailInfo.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int EmailInfoWidth = 390;
constexpr int EmailInfoLogHeight = 460;

// The layout of each state: window height, progress bar, info lines shown, "OK" and the toggle
// (a top of -1 hides them).
struct TEmailInfoLayout {
    int State;
    int Height;
    bool Progress;
    int Lines;
    int OkTop;
    int ToggleTop;
};
// lblShowInfoClick repeats the heights 136 and 150 when it folds the log, so a change to state 2
// or 3 here is needed there too.
constexpr TEmailInfoLayout EmailInfoLayouts[] = {
    {1, 126, false, 1, 60, -1},
    {2, 136, false, 2, 70, 75},
    {3, 150, false, 3, 84, 89},
    {4, 100, true, 1, -1, -1},
};

} // namespace

TfrmEmailInfo::TfrmEmailInfo(QWidget* owner) : TForm(owner, QStringLiteral("frmEmailInfo"))
{
    SetCaption(QStringLiteral("Sending result"));
    // Placed by hand: the states move "OK" and the toggle to fixed tops.
    setFixedWidth(EmailInfoWidth);
    resize(EmailInfoWidth, 136);
    const auto line = [this](const char* name, int top) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(8, top, EmailInfoWidth - 16, 17);
        return label;
    };
    lblInfo1 = line("lblInfo1", 8);
    lblInfo2 = line("lblInfo2", 26);
    lblInfo3 = line("lblInfo3", 44);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // The bar (40 to 58) lies over the second and third lines (26 to 43, 44 to 61). That works
    // because state 4, the one with the bar, shows a single line.
    ProgressBar->setGeometry(16, 40, EmailInfoWidth - 32, 18);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry((EmailInfoWidth - 75) / 2, 70, 75, 25);
    // Enter takes "OK" as Space does, as in every message box.
    btnOK->setAutoDefault(true);
    lblShowInfo = new QLabel(QStringLiteral("Show information"), this);
    lblShowInfo->setObjectName(QStringLiteral("lblShowInfo"));
    lblShowInfo->setGeometry(8, 75, 120, 17);
    lblShowInfo->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal; the filter brings its mouse releases to lblShowInfoClick.
    lblShowInfo->installEventFilter(this);
    memLog = new QPlainTextEdit(this);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->hide();
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
}

TfrmEmailInfo::~TfrmEmailInfo() = default;

// A state without a row in the table is still stored, empties the lines and hides the log, but
// size and visible controls stay as they were.
void TfrmEmailInfo::SetState(int state)
{
    FState = state;
    lblInfo1->clear();
    lblInfo2->clear();
    lblInfo3->clear();
    memLog->hide();
    for (const TEmailInfoLayout& layout : EmailInfoLayouts) {
        if (layout.State != state)
            continue;
        resize(EmailInfoWidth, layout.Height);
        ProgressBar->setVisible(layout.Progress);
        lblInfo1->setVisible(layout.Lines >= 1);
        lblInfo2->setVisible(layout.Lines >= 2);
        lblInfo3->setVisible(layout.Lines >= 3);
        btnOK->setVisible(layout.OkTop >= 0);
        if (layout.OkTop >= 0)
            btnOK->move(btnOK->x(), layout.OkTop);
        lblShowInfo->setVisible(layout.ToggleTop >= 0);
        if (layout.ToggleTop >= 0) {
            lblShowInfo->move(lblShowInfo->x(), layout.ToggleTop);
            // The caption is copied here, so ShowInfoText has to be set before the state.
            lblShowInfo->setText(ShowInfoText);
        }
        if (state == 2 || state == 3)
            PlaceLog();
    }
    update();
}

void TfrmEmailInfo::PlaceLog()
{
    // The log fills the window below the toggle once the window is opened to its full height.
    const int top = lblShowInfo->y() + lblShowInfo->height() + 24;
    // In state 2 the toggle ends at 75 + 17 = 92, so the log starts at 116 and is 460 - 116 = 344
    // high; in state 3 it starts at 130 and gets 330.
    memLog->setGeometry(0, top, EmailInfoWidth, EmailInfoLogHeight - top);
}

void TfrmEmailInfo::lblShowInfoClick()
{
    // isHidden tells whether the log itself was hidden, even when the whole window is off the
    // screen, which isVisible would not.
    if (memLog->isHidden()) {
        resize(EmailInfoWidth, EmailInfoLogHeight);
        PlaceLog();
        memLog->show();
        lblShowInfo->setText(HideInfoText);
        return;
    }
    if (FState == 3)
        resize(EmailInfoWidth, 150);
    else if (FState == 2)
        resize(EmailInfoWidth, 136);
    memLog->hide();
    lblShowInfo->setText(ShowInfoText);
}

void TfrmEmailInfo::btnOKClick()
{
    Close();
}

void TfrmEmailInfo::FormClose(TCloseAction& action)
{
    (void)action;
    // The next showing starts from the short window.
    if (!memLog->isHidden())
        lblShowInfoClick();
}

bool TfrmEmailInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblShowInfo && event->type() == QEvent::MouseButtonRelease) {
        lblShowInfoClick();
        return true;
    }
    return TForm::eventFilter(watched, event);
}
