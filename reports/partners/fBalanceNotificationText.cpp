/*
 * Builds a dialog with a text editor and two buttons. The caller fills it with SetText, runs it,
 * then asks Saved and takes Text only on true. The buttons put their outcome into a hidden label
 * before they close the dialog, and Saved reads it from there. The editor works with single line
 * feeds and the caller with CR LF, so both text methods convert.
 */
#include "reports/partners/fBalanceNotificationText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmBalanceNotoficationText::TfrmBalanceNotoficationText(QWidget* owner)
    : TForm(owner, QStringLiteral("frmBalanceNotoficationText"))
{
    SetCaption(QStringLiteral("Balance Notification Text"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    cxMemo1 = new QPlainTextEdit(this);
    cxMemo1->setObjectName(QStringLiteral("cxMemo1"));
    layout->addWidget(cxMemo1);
    // The editor takes no more than its limit, typed or pasted.
    connect(cxMemo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = cxMemo1->toPlainText();
        if (text.size() > MaxLength) {
            // Without the blocker setPlainText would enter this handler again. Of 2050 characters
            // the first 2048 stay.
            const QSignalBlocker quiet(cxMemo1);
            cxMemo1->setPlainText(text.left(MaxLength));
            cxMemo1->moveCursor(QTextCursor::End);
        }
    });
    indi = new QLabel(this);
    indi->setObjectName(QStringLiteral("indi"));
    indi->hide();
    auto* buttons = new QHBoxLayout;
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    CreateForm();
}

void TfrmBalanceNotoficationText::SetText(const QString& text)
{
    cxMemo1->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString TfrmBalanceNotoficationText::Text() const
{
    // A line break counts as one character against MaxLength but becomes two here, so the result
    // can be longer than the limit.
    return cxMemo1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

bool TfrmBalanceNotoficationText::Saved() const
{
    // A dialog closed without a button leaves the label empty, which counts as not saved.
    return indi->text() == QLatin1String("save");
}

void TfrmBalanceNotoficationText::btnSaveClick()
{
    indi->setText(QStringLiteral("save"));
    Close();
}

void TfrmBalanceNotoficationText::btnCancelClick()
{
    indi->setText(QStringLiteral("cancel"));
    Close();
}
