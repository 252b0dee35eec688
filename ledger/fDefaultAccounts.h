#pragma once
// TfrmDefault, the default accounts: eleven account lookups, each offering its own accounts, and
// Save when every one names an account and none is a money account (ledger/uDefaultAccounts.h).
// The choices are held in the window until Save writes all eleven together; a write that fails keeps
// them in the window, and Cancel then asks whether to drop them. Cancel stores nothing.

#include "app/frames/fRegisterBase.h"
#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

#include <QList>
#include <QStringList>

class QComboBox;
class QPushButton;

class TfrmDefault : public TForm {
    Q_OBJECT
public:
    explicit TfrmDefault(QWidget* owner = nullptr);
    ~TfrmDefault() override;

    // edt1, edt2, edt3, edt5, edt6, edtCPA, edtVPA, edt9 ... edt12, in the keys' order.
    QList<QComboBox*> Lookups;
    QPushButton* btnSave;
    QPushButton* btnCancel;

    // The chosen ids in the keys' order ("0" where none).
    QStringList Values() const;
    // Chooses an account of a lookup by id; false when the lookup does not offer it.
    bool Choose(int index, int accountId);

    void btnSaveClick();
    void cxButton1Click();

private:
    TDialogWrite FWriter;
    QString T(const QString& text) const;
};
