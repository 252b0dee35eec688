/*
 * Edits the code and text of one comment, filled through SetValues before the dialog is shown.
 * Save checks the entry, publishes it in Code and Comment, and then runs the Writer, which belongs
 * to the caller's side of the exchange. The caller learns from Saved whether the write succeeded.
 */
#include "ledger/fEditComments.h"

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/frames/fRegisterBase.h"
#include "ledger/uComments.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
QString EditCommentsText(const char* text)
{
    return Data ? Data->TranslateText(QLatin1String(text), QStringLiteral("Comments")) : QLatin1String(text);
}
} // namespace

TfrmEditComments::TfrmEditComments(QWidget* owner) : TForm(owner, QStringLiteral("frmEditComments"))
{
    auto* form = new QFormLayout(this);
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setMaxLength(8);
    edtComment = new QPlainTextEdit(this);
    edtComment->setObjectName(QStringLiteral("edtComment"));
    // Long lines scroll sideways, so the line breaks seen are those in the text itself.
    edtComment->setLineWrapMode(QPlainTextEdit::NoWrap);
    form->addRow(EditCommentsText("Code:"), edtCode);
    form->addRow(EditCommentsText("Comment:"), edtComment);
    const TDialogButtons buttons = AddDialogButtons(
        *this, *form, EditCommentsText("Save"), EditCommentsText("Cancel"), [this] { btnOKClick(); },
        [this] { btnCancelClick(); }, true, QStringLiteral("92"));
    btnOK = buttons.Save;
    btnCancel = buttons.Cancel;
    // Enter in the code goes on to the text, where it starts a new line.
    connect(edtCode, &QLineEdit::returnPressed, edtComment, [this] { edtComment->setFocus(); });
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    CreateForm();
}

TfrmEditComments::~TfrmEditComments() = default;

// Code and Comment are not reset here; they hold a result of this filling only once Saved is true.
void TfrmEditComments::SetValues(const QString& caption, const QString& code, const QString& comment,
                                 const QString& id)
{
    SetCaption(caption);
    edtCode->setText(code);
    edtComment->setPlainText(comment);
    FId = id;
    Saved = false;
}

void TfrmEditComments::FormShow()
{
    edtCode->setFocus();
}

void TfrmEditComments::btnOKClick()
{
    TCommentValues values;
    // Text that is not a number becomes 0, the same as the ID of a new comment.
    values.Id = FId.toInt();
    values.Code = edtCode->text();
    values.Comment = edtComment->toPlainText();
    // Nothing has been published or written at this point, so a refusal leaves only the message
    // and the open dialog.
    if (const QString refusal = CheckComment(*Data->database, values); !refusal.isEmpty()) {
        ShowInMessageWindow(Data->TranslateText(refusal, QStringLiteral("Comments")));
        return;
    }
    // These are set before the Writer runs so that it can read them. After a failed write they
    // hold the attempted values, and the next Save replaces them.
    Code = values.Code;
    Comment = values.Comment;
    if (!Writer.Run(QStringLiteral("Comments")))
        return;
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TfrmEditComments::btnCancelClick()
{
    // A refusal to drop the entry keeps the dialog open with its text.
    if (!Writer.MayDrop(QStringLiteral("Comments")))
        return;
    Saved = false;
    CloseDialog(*this, mrCancel);
}
