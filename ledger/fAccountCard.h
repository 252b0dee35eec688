#pragma once
// TfrmAccountsTableCard, the account card: one account's code, name, type, detail or summary, its
// statement and cash-flow lines, its dimension rules and, in Poland, its VAT settings. It checks
// (CheckAccountCard, ledger/uAccounts.h), runs the chart's write-back (TAccountCardRequest.Write) and
// answers whether it was saved; a write that fails keeps it open with what was typed, and Cancel then
// asks whether to drop it. It closes only by Save or Cancel.

#include "ledger/fAccountsTable.h"
#include "platform/ui/uForm.h"

class QComboBox;
class QLabel;
class TGradientPanel;
class QLineEdit;
class QPushButton;

class TfrmAccountsTableCard : public TForm {
    Q_OBJECT
public:
    TfrmAccountsTableCard(QWidget* owner, const TAccountCardRequest& request, const QString& country);
    ~TfrmAccountsTableCard() override;

    QLineEdit* edtCode;
    QLineEdit* edtName;
    QComboBox* cmbType;
    QComboBox* cmbIsParent;
    QLabel* lblDescription;
    QComboBox* cmbDescription;
    QComboBox* cmbCashFlow;
    QComboBox* cmbDeclaredBy;
    QComboBox* cmbVatType;
    QComboBox* cmbCRule;
    QComboBox* cmbPRule;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    TGradientPanel* Panel1; // the card's background; the user's panel colours reach it

    bool Saved = false;
    // The working row as the fields hold it.
    TAccountValues Values() const;

    void btnSaveClick();
    void btnCancelClick();
    // A type picked: a switch between the balance sheet and the income statement empties the line.
    void TypeChanged();
    // Detail / Summary picked: a summary has no cash-flow line; its statement line is emptied, or
    // when there was none, the parent is derived from the code.
    void KindChanged();
    // A statement line picked: only a line that carries accounts (type 2) stays chosen.
    void DescriptionPicked();
    // Where Enter (or Tab, for the fields that take it) moves from the field `from`; null when the
    // key keeps its ordinary meaning there.
    QWidget* NextField(QWidget* from, bool tab) const;
    // A key pressed in a field: Enter or Tab moves on as NextField says, any other key in either
    // description line drops its list down. True when the key was used.
    bool FieldKey(QWidget* field, int key);

protected:
    void FormCloseQuery(bool& canClose) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString T(const QString& text) const;
    void FillDescriptions();
    void ApplyKind();
    TAccountCardRequest FRequest;
    QString FCountry;
    bool FMayClose = false;
    bool FBalance = true;
    TDialogWrite FWriter;
};
