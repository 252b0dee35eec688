/*
 * Shows one notice at a time in a small window of fixed size and tells its owner when it is
 * closed. The owner sets the caption and button text first, then the notice, then shows the
 * window. The button goes through Close, which ends in the Closed signal.
 */
#include "updater/fMessage.h"

#include <QLabel>
#include <QPushButton>

TfrmMessage::TfrmMessage(QWidget* owner) : TForm(owner, QStringLiteral("frmMessage"))
{
    setFixedSize(460, 106);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblMessage->setWordWrap(true);
    lblMessage->setGeometry(8, 25, 444, 44);
    btnClose = new QPushButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(168, 74, 124, 25);
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    SetDefaultCloseAction(TCloseAction::caHide);
    CreateForm();
}

void TfrmMessage::SetNotice(int top, const QString& text)
{
    // Lines come joined by the character 13; a label breaks lines at line feeds.
    QString shown = text;
    shown.replace(QChar(13), QChar(10));
    lblMessage->setText(shown);
    // The text is also kept as given, because the label's copy has its line breaks changed;
    // NoticeText returns this one.
    lblMessage->setProperty("notice", text);
    lblMessage->move(lblMessage->x(), top);
}

void TfrmMessage::SetTexts(const QString& caption, const QString& button)
{
    FCaption = caption;
    FButton = button;
}

QString TfrmMessage::NoticeText() const
{
    return lblMessage->property("notice").toString();
}

void TfrmMessage::FormShow()
{
    // The texts are applied here, so SetTexts takes effect at the next showing.
    SetCaption(FCaption);
    btnClose->setText(FButton);
}

void TfrmMessage::btnCloseClick()
{
    Close();
}

void TfrmMessage::FormClose(TCloseAction& action)
{
    (void)action;
    emit Closed();
}
