/*
 * Tells the user about an error, folds the details open and shut, and records whether the report
 * is to be sent. Sending is not done here: the buttons put the decision into Label2, set
 * FCloseAllowed and call Close, and FormCloseQuery refuses to close without that flag. FormShow
 * resets both, so a window that is shown again starts locked and undecided. The details button
 * keeps its state in its own translated caption.
 */
#include "app/fError.h"

#include "app/uData.h"
#include "app/fWindowRoutines.h"
#include "app/uMainRoutines.h"

#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmError* frmError = nullptr;

namespace {
constexpr int WindowWidth = 520;
}

TfrmError::TfrmError(QWidget* owner) : TForm(owner, QStringLiteral("frmError"))
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCaption(QStringLiteral("Error"));
    SetCloseBoxAllowed(false);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    // A plain child widget does not paint its palette's background unless this is set; the white
    // strip would be missing.
    top->setAutoFillBackground(true);
    QPalette palette = top->palette();
    palette.setColor(QPalette::Window, Qt::white);
    top->setPalette(palette);
    top->setGeometry(0, 0, WindowWidth, 56);
    lblHeading = new QLabel(QStringLiteral("Vrenk Zolbek has encountered an error."), top);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    lblHeading->setGeometry(16, 16, WindowWidth - 32, 24);
    QFont bold = lblHeading->font();
    bold.setBold(true);
    lblHeading->setFont(bold);

    lblText = new QLabel(
        QStringLiteral("We have created an error report that you can send to help us improve Vrenk "
                       "Zolbek. We will treat this report as confidential and anonymous."),
        this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    lblText->setGeometry(16, 64, WindowWidth - 32, 48);
    lblAdditionalInformation = new QLabel(this);
    lblAdditionalInformation->setObjectName(QStringLiteral("lblAdditionalInformation"));
    lblAdditionalInformation->setWordWrap(true);
    lblAdditionalInformation->setGeometry(16, 112, WindowWidth - 32, 80);
    lblAdditionalInformation->hide();

    // The handler is a member pointer, so one lambda wires the four buttons. Their lefts step by
    // 128, the width of 120 and a gap of 8.
    const auto button = [this](const char* name, const char* caption, int left,
                               void (TfrmError::*handler)()) {
        auto* b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(left, 200, 120, 28);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    btnSend = button("btnSend", "Send Error Details", 16, &TfrmError::btnSendClick);
    btnSee = button("btnSee", "Show Error Details", 144, &TfrmError::btnSeeClick);
    btnClose = button("btnClose", "Close", 272, &TfrmError::btnCloseClick);
    btnHelp = button("btnHelp", "Help", 400, &TfrmError::Action2Execute);
    cxMemo1 = new QPlainTextEdit(this);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    cxMemo1->setReadOnly(true);
    cxMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The memo runs from 240 to 240 + 194 = 434, which leaves 16 pixels below it in the opened
    // window of 450.
    cxMemo1->setGeometry(16, 240, WindowWidth - 32, DetailsShownHeight - 256);
    AddWindowKey(this, "Action1", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C), [this] { Action1Execute(); });
    AddHelpKey(this, [this] { Action2Execute(); });
    setFixedSize(WindowWidth, DetailsHiddenHeight);
    CreateForm();
    if (!frmError)
        frmError = this;
}

TfrmError::~TfrmError()
{
    // A second window does not take the global pointer, so its end must leave the first one's
    // registration alone.
    if (frmError == this)
        frmError = nullptr;
}

QString TfrmError::Translate(const QString& text) const
{
    return TranslatedText(text, QStringLiteral("ErrorForm"));
}

void TfrmError::FormCreate()
{
    if (Data)
        Data->TranslateForm(this, QStringLiteral("ErrorForm"));
}

void TfrmError::FormShow()
{
    if (AntivirusMode) {
        lblAdditionalInformation->setText(
            Translate(
                QStringLiteral("This error is propably caused by your antivirus program which is scanning "
                               "temporary files in Zolbek folder. At the time of scanning files are locked, "
                               "but this will not allow Zolbek to do the work.")) +
            QLatin1Char(' ') +
            Translate(QStringLiteral(
                "If this problem continues to exist, please reconfigure your antivirus software "
                "not to scan Zolbek folders.")));
        lblAdditionalInformation->show();
    } else {
        lblAdditionalInformation->hide();
    }
    // The note holds for one showing; the next one hides it unless the flag is set again.
    AntivirusMode = false;
    // The window was last closed with its details open; the toggle folds them and sets the caption
    // back in one step.
    if (height() == DetailsShownHeight)
        btnSeeClick();
    // Preset, so that anything but Send leaves the answer at not sending.
    Label2 = QStringLiteral("dontSend");
    btnClose->setEnabled(true);
    FCloseAllowed = false;
}

void TfrmError::btnSeeClick()
{
    // The caption must go through the same translation as when it was set. If it matches nothing,
    // the else branch folds the details and puts a known caption back.
    if (btnSee->text() == Translate(QStringLiteral("Show Error Details"))) {
        setFixedSize(WindowWidth, DetailsShownHeight);
        btnSee->setText(Translate(QStringLiteral("Hide Error Details")));
    } else {
        setFixedSize(WindowWidth, DetailsHiddenHeight);
        btnSee->setText(Translate(QStringLiteral("Show Error Details")));
    }
}

void TfrmError::btnSendClick()
{
    // Flag and decision come before Close, as FormCloseQuery reads the flag while the window is
    // closing.
    FCloseAllowed = true;
    Label2 = QStringLiteral("Send");
    Close();
}

void TfrmError::btnCloseClick()
{
    FCloseAllowed = true;
    Label2 = QStringLiteral("dontSend");
    Close();
}

void TfrmError::Action1Execute()
{
    // click() does nothing while the button is disabled, so the shortcut obeys the same lock as
    // the mouse.
    btnClose->click();
}

void TfrmError::Action2Execute()
{
    try {
        ShowHelpTopic(QStringLiteral("100"));
    } catch (const Exception&) {
        // No help address: nothing to open.
    }
}

void TfrmError::FormCloseQuery(bool& canClose)
{
    canClose = FCloseAllowed;
}
