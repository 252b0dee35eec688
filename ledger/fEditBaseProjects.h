#pragma once
// TfrmEditBaseProjects, the dialog of one project or cost centre: code, name and end date. It checks
// (CheckDimension, ledger/uProjectsRegister.h), runs the register's write-back (Writer) and answers
// whether it was saved; a write that fails keeps the dialog open.

#include "app/frames/fRegisterBase.h"
#include "ledger/uProjectsRegister.h"
#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class QLineEdit;
class QPushButton;
class TDBDateEdit;

class TfrmEditBaseProjects : public TForm {
    Q_OBJECT
public:
    TfrmEditBaseProjects(QWidget* owner, TDimensionKind kind);
    ~TfrmEditBaseProjects() override;

    QLineEdit* edtCode;
    QLineEdit* edtName;
    TDBDateEdit* edtLopp;
    QLineEdit* edtID; // hidden: the row's ID, "0" for a new row
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // Fills the dialog; an empty code shows as a single blank.
    void SetValues(const TDimensionValues& values);
    TDimensionValues Values() const;
    bool Saved = false;
    TDialogWrite Writer;

    void btnOKClick();
    void btnCancelClick();

protected:
    void FormShow() override;

private:
    TDimensionKind FKind;
};
