#pragma once
// TfrmEditGroups, the group dialog: a code and a name of one group of the kind it is given
// ("isVendors", "isCustomers", "isItems"). Unlike the other code dialogs it writes GROUPS itself
// (SaveGroup, ledger/uGroups.h); a save that fails keeps it open with what was typed, and Cancel then
// asks whether to drop it. A dialog of no known kind only closes.

#include "app/frames/fRegisterBase.h"
#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class QLineEdit;
class QPushButton;
struct TGroupKind;

class TfrmEditGroups : public TForm {
    Q_OBJECT
public:
    // groupId: the edited group, 0 for a new one.
    TfrmEditGroups(QWidget* owner, const QString& kindText, int groupId);
    ~TfrmEditGroups() override;

    QLineEdit* edtCode;
    QLineEdit* edtInfo;
    QPushButton* btnOK;
    QPushButton* cxButton1; // Cancel
    QPushButton* btnHelp;

    bool Saved = false;
    int GroupId() const { return FGroupId; }

    void btnOKClick();
    void cxButton1Click();
    void Action3Execute();

protected:
    void FormShow() override;

private:
    QString T(const QString& text) const;
    const TGroupKind* FKind;
    int FGroupId;
    TDialogWrite FWriter;
};
