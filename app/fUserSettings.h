#pragma once
// TfrmUserSettings, the user editor: name, password (stored only as a salted hash), hint, default
// department and the rights matrix of one row of the users list's table.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

#include <QMap>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TTable;

class TfrmUserSettings : public TForm {
    Q_OBJECT
public:
    explicit TfrmUserSettings(QWidget* owner = nullptr);
    ~TfrmUserSettings() override;

    QTabWidget* PageControl1;
    QLineEdit* edtUserName;
    QLineEdit* edtPassword;
    QLabel* lblConfirm;
    QLineEdit* edtConfirm;
    QLineEdit* edtHint;
    QComboBox* cmbDivision;
    QCheckBox* TrSelAll;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    // The rights box of a field ("INVOICESV" -> TrInvoicesV).
    QCheckBox* RightBox(const QString& field) const;

    // A new row with every right granted, then the editor.
    void btnNewClick();
    // The editor on the current row of the users list.
    void EditCurrent();
    void btnSaveClick();
    void btnCancelClick();
    void btnHelpClick();
    // Empties the name when it is the reserved administrator name on another row.
    void CheckReservedName();

protected:
    void FormShow() override;
    // Unsaved work asks Save / Don't Save / Cancel; Cancel and a refused save keep the window.
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;

private:
    TTable* Users() const;
    bool IsAdminRow() const;
    void FillDivisions();
    void FillBoxes();
    void BoxClicked(const QString& field, bool checked);
    void SetRight(const QString& field, bool granted);
    void SelectAllClicked(bool checked);
    void ApplyAdminLock();
    // The checks and the post of a save; false leaves the row as it is.
    bool SaveRow();

    QMap<QString, QCheckBox*> FBoxes;
    bool FLoaded = false;
    bool FCancelled = false;
    bool FPasswordTyped = false;
    bool FTouched = false;
    QString FOriginalName;
};

extern TfrmUserSettings* frmUserSettings;
