/*
 * Holds a payment description in an edit box until it is short enough for the file. Each change of
 * the text runs memPropertiesChange, which counts the characters, recolours them and switches OK
 * on or off. btnOKClick tests the length once more, blanks the forbidden characters and leaves the
 * result in ResultText with Tag at 2; cancelling leaves both untouched. MaxLength has to be set
 * before SetText, because the count and the colours are worked out from it at that moment.
 */
#include "bankfiles/fBankComTransferHelper.h"

#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "platform/ui/uUi.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

TfrmBankComTransferHelper::TfrmBankComTransferHelper(QWidget* owner)
    : TForm(owner, QStringLiteral("frmBankComTransferHelper"))
{
    SetCaption(QStringLiteral("Please correct the description field"));
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    layout->addWidget(Label1);
    mem = new QTextEdit(this);
    mem->setObjectName(QStringLiteral("mem"));
    mem->setAcceptRichText(false);
    mem->installEventFilter(this);
    layout->addWidget(mem);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    btnHelp = new QPushButton(QStringLiteral("?"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setToolTip(QStringLiteral("Help"));
    btnHelp->setFixedSize(27, 23);
    buttons->addWidget(btnHelp);
    const auto help = [] { ShowHelpTopic(QStringLiteral("17")); };
    connect(btnHelp, &QPushButton::clicked, this, help);
    AddHelpKey(this, help);
    lblCharCount = new QLabel(this);
    lblCharCount->setObjectName(QStringLiteral("lblCharCount"));
    buttons->addWidget(lblCharCount);
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // OK starts disabled because an empty text does not count as fitting; SetText or typing
    // enables it through memPropertiesChange.
    btnOK->setEnabled(false);
    buttons->addWidget(btnOK);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnCancel);
    setFixedSize(411, 194);
    connect(mem, &QTextEdit::textChanged, this, [this] { memPropertiesChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    AddWindowKey(this, "Action1", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    CreateForm();
}

QString TfrmBankComTransferHelper::Tr(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("PaymentOrders")) : text;
}

void TfrmBankComTransferHelper::FormCreate()
{
    if (Data)
        Data->TranslateForm(this, QStringLiteral("PaymentOrders"));
}

void TfrmBankComTransferHelper::FormShow()
{
    // Built on showing, not in the constructor, since the caller sets MaxLength after
    // construction. The number goes in after translation, so a translated phrase has to keep its
    // %s.
    Label1->setText(
        Tr(QStringLiteral("The maximum length for the description field in the bank transfer file is "
                          "%s characters."))
            .replace(QLatin1String("%s"), QString::number(MaxLength)) +
        QLatin1Char(' ') + Tr(QStringLiteral("Please edit the description so it would fit to the limit.")));
}

void TfrmBankComTransferHelper::SetText(const QString& text)
{
    mem->setPlainText(text);
    // Called directly too, so that the count, the colours and OK are right even if setPlainText
    // raised no change signal.
    memPropertiesChange();
}

bool TfrmBankComTransferHelper::eventFilter(QObject* watched, QEvent* event)
{
    // Tab and Enter typed in the text are swallowed: the description stays one line.
    if (watched == mem && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    // Only key presses are filtered: a pasted line break still gets into the text, so the counting
    // has to allow for one.
    return TForm::eventFilter(watched, event);
}

void TfrmBankComTransferHelper::memPropertiesChange()
{
    // Setting a character format counts as a change of the document and raises textChanged again;
    // without this flag the method would call itself endlessly.
    if (FColouring)
        return;
    FColouring = true;
    // A line break counts as the two characters it is in the file.
    const QString text = mem->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const int count = int(text.size());
    const bool fits = count >= 1 && count <= MaxLength;
    QTextCursor cursor(mem->document());
    const int caret = mem->textCursor().position();
    cursor.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setForeground(mem->palette().color(QPalette::Text));
    // The whole text goes back to the normal colour first, otherwise characters that were red
    // would stay red after the text was shortened.
    cursor.setCharFormat(plain);
    if (count > MaxLength) {
        // The document holds a line break as one character: the red part starts where the file's
        // MaxLength-th character ends.
        const QString shown = mem->toPlainText();
        // With MaxLength 5 and the text "ab", a line break and "cdef", used runs 1, 2, 4, 5 and
        // the loop stops at position 4, so "def" turns red. A break that straddles the limit is
        // passed over whole.
        int position = 0;
        for (int used = 0; position < shown.size() && used < MaxLength; ++position)
            used += shown.at(position) == QLatin1Char('\n') ? 2 : 1;
        QTextCharFormat red;
        red.setForeground(Qt::red);
        cursor.setPosition(position);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.setCharFormat(red);
    }
    QTextCursor back = mem->textCursor();
    // characterCount includes the closing paragraph mark, so the last valid caret position is one
    // less; an empty document gives 0.
    back.setPosition(std::min(caret, int(mem->document()->characterCount()) - 1));
    mem->setTextCursor(back);
    btnOK->setEnabled(fits);
    lblCharCount->setText(Tr(QStringLiteral("Character count:")) + QLatin1Char(' ') + QString::number(count));
    FColouring = false;
}

QString TfrmBankComTransferHelper::BlankForbidden(const QString& text)
{
    // Swapping one character for one blank keeps the length, so a text that fitted still fits:
    // "A/B" becomes "A B", and a line break becomes two blanks.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|\t\r\n&%=#@");
    QString out = text;
    for (QChar& c : out)
        if (forbidden.contains(c))
            c = QLatin1Char(' ');
    return out;
}

void TfrmBankComTransferHelper::btnOKClick()
{
    const QString text = mem->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Tested again because this method is public and can be called without the button being
    // enabled.
    if (text.isEmpty() || text.size() > MaxLength)
        return;
    ResultText = BlankForbidden(text);
    // The flag keeps the cleaned text from being counted and coloured again while the window is
    // about to close.
    FColouring = true;
    mem->setPlainText(ResultText);
    FColouring = false;
    Tag = 2;
    if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
}

void TfrmBankComTransferHelper::btnCancelClick()
{
    if (IsModal())
        SetModalResult(mrCancel);
    else
        Close();
}
