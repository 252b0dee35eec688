#pragma once
// TfrmEditBase, the code dialog of the transaction codes and currencies: a code and a name,
// exchanged through the data module's CodeEdit fields; Save sets the caption field to "OK". It
// checks (CheckCodeEdit, ledger/uCodeEdit.h); the register's write-back (Writer) runs on Save with
// the CodeEdit fields set, and a write that fails keeps the dialog open with what was typed.

#include "app/frames/fRegisterBase.h"
#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class QLineEdit;
class QPushButton;

class TfrmEditBase : public TForm {
    Q_OBJECT
public:
    explicit TfrmEditBase(QWidget* owner = nullptr);
    ~TfrmEditBase() override;

    QString TableName;                      // "BatchCodes" or "Currencies"
    QString RecordId = QStringLiteral("0"); // "0" for a new row
    QLineEdit* edtCode;
    QLineEdit* edtName;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    TDialogWrite Writer;

    void btnOKClick();
    void btnCancelClick();

protected:
    void FormShow() override;
    void FormActivate() override;

private:
    // The edits are filled once per showing: activated again after a message, the typed text stays.
    bool FFilled = false;
};
