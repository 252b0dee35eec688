#pragma once
// TfrmEditComments, the dialog of one comment: its code and its text of several lines. It checks
// (CheckComment, ledger/uComments.h) and answers whether it was saved; the register writes the row.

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

    void btnOKClick();
    void btnCancelClick();

protected:
    void FormShow() override;

private:
    QString FId = QStringLiteral("0");
};
