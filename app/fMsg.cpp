#include "app/fWindowRoutines.h"
#include "app/fMsg.h"
#include "platform/ui/uWholeText.h"

#include "app/uMainRoutines.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QFontMetrics>

TfrmMsg* frmMsg = nullptr;

namespace {
constexpr int LabelLeft = 16;
constexpr int LabelTop = 16;
constexpr int ButtonTop = 48;
constexpr int ButtonGap = 8; // between the text's last line and the button
constexpr int ButtonWidth = 64;
constexpr int ButtonHeight = 25;
constexpr int MinWidth = 100;
constexpr int MaxWidth = 550;
constexpr int WrappedLabelWidth = 530;
} // namespace

TGradientPanel::TGradientPanel(QWidget* parent, const QString& name, const QColor& color,
                               const QColor& colorTo)
    : QWidget(parent), FColor(color), FColorTo(colorTo)
{
    setObjectName(name);
}

void TGradientPanel::SetColor(const QColor& color)
{
    FColor = color;
    update();
}

void TGradientPanel::SetColorTo(const QColor& color)
{
    FColorTo = color;
    update();
}

void TGradientPanel::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, FColor);
    gradient.setColorAt(1, FColorTo);
    painter.fillRect(rect(), gradient);
}

void SetUpDialogPanel(TForm& form, TGradientPanel& panel, int width, int height)
{
    form.setFixedSize(width, height);
    panel.setGeometry(form.rect());
    if (PanelColors().Use)
        ApplyPanelColors(&form);
}

void ResetMainWindowTopMost()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TForm*>(w);
            form && form->objectName().compare(QLatin1String("frmMain"), Qt::CaseInsensitive) == 0)
            form->SetStayOnTop(false);
}

TfrmMsg::TfrmMsg(QWidget* owner) : TForm(owner, QStringLiteral("frmMsg"))
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetStayOnTop(true);
    SetCaption(QStringLiteral("Vrenk Zolbek"));
    SetKeyPreview(true);

    Panel1 = new TGradientPanel(this, QStringLiteral("Panel1"), Qt::white, QColor(0xE2, 0xE2, 0xE2));
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The text is shown as it is: a message that quotes a name must not turn into markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->move(LabelLeft, LabelTop);
    Button1 = new QPushButton(QStringLiteral("OK"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->resize(ButtonWidth, ButtonHeight);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    SetUpDialogPanel(*this, *Panel1, 464, 95);
    CreateForm();
    if (!frmMsg)
        frmMsg = this;
}

TfrmMsg::~TfrmMsg()
{
    if (frmMsg == this)
        frmMsg = nullptr;
}

void TfrmMsg::ShowText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));

    // One line without wrapping: the window is as wide as the text needs.
    Label1->setWordWrap(false);
    Label1->setText(shown);
    Label1->adjustSize();
    int clientHeight = 86;
    int width = 2 * LabelLeft + Label1->width() + 4;
    if (width < MinWidth) {
        width = MinWidth;
    } else if (width > MaxWidth) {
        // Wrapped at a fixed width over (at least) two lines.
        Label1->setWordWrap(true);
        const int twoLines = 2 * Label1->height();
        Label1->resize(WrappedLabelWidth, qMax(twoLines, Label1->heightForWidth(WrappedLabelWidth)));
        width = 2 * LabelLeft + WrappedLabelWidth;
        clientHeight = 95;
    }
    // A short text must not cut the caption in the title bar.
    width = qMax(width, TitleWidth());
    // The button stands below the text's last line, whatever the font's line height: lines beyond
    // the planned ones (line breaks, a long wrapped text, a large font) push it and the window's
    // bottom down rather than being hidden behind it.
    const int buttonTop = qMax(ButtonTop, LabelTop + Label1->height() + ButtonGap);
    Button1->move(Button1->x(), buttonTop);
    setFixedSize(width, clientHeight + buttonTop - ButtonTop);
    Panel1->setGeometry(rect());

    try {
        ShowModal();
    } catch (...) {
        // Telling the user something must never become a failure of its own.
        if (IsModal())
            SetModalResult(mrOk);
    }
}

int TfrmMsg::TitleWidth() const
{
    return WindowTitleWholeWidth(*this) + 2 * LabelLeft;
}

QString TfrmMsg::ModalText() const
{
    return Label1->text();
}

void TfrmMsg::Button1Click()
{
    if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
}

void TfrmMsg::FormShow()
{
    Button1->move(width() / 2 - ButtonWidth / 2 - 4, Button1->y());
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect desk = screen->geometry();
        move(desk.width() / 2 - width() / 2, desk.height() / 2 - height() / 2);
    }
    Button1->setFocus();
}

void TfrmMsg::FormClose(TCloseAction& action)
{
    (void)action;
    ResetMainWindowTopMost();
}

void TfrmMsg::FormKeyDown(QKeyEvent* key, bool& handled)
{
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        Button1->click();
        handled = true;
        break;
    default:
        break;
    }
}
