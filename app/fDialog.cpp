#include "app/fDialog.h"

#include "app/fMsg.h"
#include "platform/rtl/uTimer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TfrmDialog* frmDialog = nullptr;

namespace {
// Set by any of the dialog's buttons; only then may the dialog close.
bool ButtonPressed = false;

constexpr int DialogButtonWidth = 105;
constexpr int DialogButtonHeight = 23;
constexpr int DialogButtonTop = 61;
const char* const ResultProperty = "modalResult";
} // namespace

TfrmDialog::TfrmDialog(QWidget* owner) : TForm(owner, QStringLiteral("frmDialog"))
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetStayOnTop(true);
    SetCloseBoxAllowed(false);

    Panel1 = new TGradientPanel(this, QStringLiteral("Panel1"), Qt::white, QColor(0xE5, 0xE5, 0xE5));
    lblText = new QLabel(Panel1);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setTextFormat(Qt::PlainText);
    lblText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblText->setWordWrap(true);
    lblText->setGeometry(16, 16, 425, 41);
    TopMostTimer = new TTimer(this, QStringLiteral("TopMostTimer"), 50, false);
    TopMostTimer->OnTimer = [this](TTimer*) { TopMostTimerTimer(); };

    SetUpDialogPanel(*this, *Panel1, 457, 99);
    CreateForm();
    if (!frmDialog)
        frmDialog = this;
}

TfrmDialog::~TfrmDialog()
{
    if (frmDialog == this)
        frmDialog = nullptr;
}

int TfrmDialog::ButtonResult(int position)
{
    static const int results[] = {mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrNo};
    return position >= 0 && position < int(std::size(results)) ? results[position] : mrNone;
}

QList<QPushButton*> TfrmDialog::Buttons() const
{
    QList<QPushButton*> buttons;
    for (QPushButton* b : Panel1->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (b->property(ResultProperty).isValid())
            buttons << b;
    return buttons;
}

void TfrmDialog::RemoveButtons()
{
    // Deleted at once: the next question must never see the buttons of the last one.
    qDeleteAll(Buttons());
}

void TfrmDialog::MakeButtons(const QStringList& captions)
{
    RemoveButtons();
    // Two and three buttons are centred; any other number keeps them all at the left edge.
    static const QList<int> twoLefts = {120, 232};
    static const QList<int> threeLefts = {64, 176, 288};
    const QList<int>* lefts = captions.size() == 2 ? &twoLefts : captions.size() == 3 ? &threeLefts : nullptr;
    for (int i = 0; i < captions.size(); ++i) {
        auto* button = new QPushButton(captions[i], Panel1);
        button->setObjectName(QStringLiteral("btn%1").arg(i));
        const int result = ButtonResult(i);
        button->setProperty(ResultProperty, result);
        button->setGeometry(lefts ? lefts->at(i) : 0, DialogButtonTop, DialogButtonWidth, DialogButtonHeight);
        connect(button, &QPushButton::clicked, this, [this, result] {
            ButtonPressed = true;
            if (result != mrNone)
                SetModalResult(result);
        });
        button->show();
    }
}

QString TfrmDialog::ModalText() const
{
    return lblText->text();
}

void TfrmDialog::FormShow()
{
    ButtonPressed = false;
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // The focus goes to the second button when asked (a missing one is ignored), else the first.
    const QList<QPushButton*> buttons = Buttons();
    if (FocusSecond && buttons.size() > 1)
        buttons[1]->setFocus();
    else if (!FocusSecond && !buttons.isEmpty())
        buttons[0]->setFocus();
    TopMostTimer->SetEnabled(true);
}

void TfrmDialog::TopMostTimerTimer()
{
    TopMostTimer->SetEnabled(false);
    // Answered within the interval, the dialog is closed already: showing it again would leave it
    // open without its question and close the list of whatever the user types into next.
    if (isVisible())
        BringToFront();
}

void TfrmDialog::FormCloseQuery(bool& canClose)
{
    ResetMainWindowTopMost();
    canClose = ButtonPressed;
}

int ShowDialog(const QString& title, const QString& text, int ignored, const QStringList& buttons,
               bool focusSecond)
{
    (void)ignored;
    if (!frmDialog)
        new TfrmDialog;
    TfrmDialog& dialog = *frmDialog;
    dialog.SetCaption(title);
    dialog.lblText->setText(text);
    dialog.MakeButtons(buttons);
    dialog.FocusSecond = focusSecond;
    const int result = dialog.ShowModal();
    ProcessMessages();
    return result;
}
