#pragma once
// The account picker of the user-report editor: a revenue or cost account and optionally a
// department make one reference ("[3000K]", "[4000D(02)]") for the formula.

#include "platform/ui/uForm.h"

class QComboBox;
class QPushButton;
class TDatabase;

class TfrmAccountsForReports : public TForm {
    Q_OBJECT
public:
    TfrmAccountsForReports(QWidget* owner, TDatabase& db);

    QComboBox* edtAccount = nullptr;
    QComboBox* edtDivision = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnCancel = nullptr;
    // The reference built by Add; empty when nothing was added.
    QString Result;

    void btnAddClick();
    void btnCancelClick();

protected:
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    QString Translate(const QString& text) const;
};

// Opens the picker modally; the reference, or empty.
QString PickAccountReference(QWidget* owner, TDatabase& db);
