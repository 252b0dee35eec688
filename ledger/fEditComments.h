#pragma once
// TfrmEditComments, the dialog of one comment: its code and its text of several lines. It checks
// (CheckComment, ledger/uComments.h), runs the register's write-back (Writer) with Code and Comment
// set, and answers whether it was saved; a write that fails keeps the dialog open.

#include "app/frames/fRegisterBase.h"
#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmEditComments : public TForm {
    Q_OBJECT
public:
    explicit TfrmEditComments(QWidget* owner = nullptr);
    ~TfrmEditComments() override;

    QLineEdit* edtCode;
    QPlainTextEdit* edtComment;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // Caption, code, text and the row's ID as text ("0" for a new comment); clears the saved flag.
    void SetValues(const QString& caption, const QString& code, const QString& comment, const QString& id);
    bool Saved = false;
    // The result after a save.
    QString Code;
    QString Comment;
    TDialogWrite Writer;

    void btnOKClick();
    void btnCancelClick();

protected:
    void FormShow() override;

private:
    QString FId = QStringLiteral("0");
};
