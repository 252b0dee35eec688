/*
 * Reports a failed run and lets the user unfold its log below the message. The log is handed over
 * when the dialog is built, but it goes into the text field only when the details are opened. One
 * button toggles between a compact and a tall window, and LogShown() decides which way it goes.
 */
#include "uploader/fErrorDialog.h"

#include "uploader/uRuvikTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog keeps its own list, so lines added to the run's log later do not appear here. Both
// button texts are fetched now because the texts object is not kept for the later toggles.
TfrmErrorDialog::TfrmErrorDialog(const TRuvikTexts& texts, QStringList log, QWidget* owner)
    : TForm(owner, QStringLiteral("frmErrorDialog")), FLog(std::move(log)),
      FShowText(texts.Text(QStringLiteral("BTN_SHOWMOREINFO"))),
      FHideText(texts.Text(QStringLiteral("BTN_HIDEMOREINFO")))
{
    setWindowFlags(Qt::Dialog);
    setFixedSize(450, CompactHeight);
    SetCaption(texts.Text(QStringLiteral("CPT_MAIN")));
    auto* layout = new QVBoxLayout(this);
    lblError1 = new QLabel(texts.Text(QStringLiteral("LBL_ERROR1")), this);
    lblError1->setObjectName(QStringLiteral("lblError1"));
    lblError2 = new QLabel(texts.Text(QStringLiteral("LBL_ERROR2")), this);
    lblError2->setObjectName(QStringLiteral("lblError2"));
    lblError2->setWordWrap(true);
    layout->addWidget(lblError1);
    layout->addWidget(lblError2);
    auto* row = new QHBoxLayout;
    btnShowLog = new QPushButton(FShowText, this);
    btnShowLog->setObjectName(QStringLiteral("btnShowLog"));
    btnClose = new QPushButton(texts.Text(QStringLiteral("BTN_CLOSE")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    row->addWidget(btnShowLog);
    row->addStretch();
    row->addWidget(btnClose);
    layout->addLayout(row);
    memoLog = new QPlainTextEdit(this);
    memoLog->setObjectName(QStringLiteral("memoLog"));
    memoLog->setReadOnly(true);
    memoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoLog->hide();
    layout->addWidget(memoLog);
    connect(btnShowLog, &QPushButton::clicked, this, [this] { btnShowLogClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    CreateForm();
}

void TfrmErrorDialog::FormShow()
{
    BringToFront();
}

bool TfrmErrorDialog::LogShown() const
{
    // isHidden() reports the field's own state. isVisible() would also be false while the dialog
    // itself is not on screen, and the toggle would misjudge an opened log.
    return !memoLog->isHidden();
}

void TfrmErrorDialog::btnShowLogClick()
{
    // Once used, the button switches between its two texts: the language file's, by default the
    // built-in "Näita lisainfot" and "Peida lisainfo", so that an English file leaves no Estonian.
    if (!LogShown()) {
        memoLog->setPlainText(FLog.join(u'\n'));
        memoLog->show();
        // The height grows from 150 to 150 + 250 = 400. The size is fixed, so the layout cannot
        // enlarge the window by itself.
        setFixedSize(450, CompactHeight + LogHeight);
        btnShowLog->setText(FHideText);
    } else {
        memoLog->hide();
        setFixedSize(450, CompactHeight);
        btnShowLog->setText(FShowText);
    }
}

void TfrmErrorDialog::btnCloseClick()
{
    if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
}
