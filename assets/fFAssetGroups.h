#pragma once
// TfrmFAssetGroups, the list of asset groups, opened modally from the asset card's group button:
// description, rate and the three accounts by their codes, with New, Edit and Delete. A group that
// assets still name may go; those assets then show no group.

#include "app/frames/fRegisterBase.h"

#include <QHash>

class TTable;

class TfrmFAssetGroups : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmFAssetGroups(QWidget* owner = nullptr);
    ~TfrmFAssetGroups() override;

    TTable* tblGroups;

    void btnNewClick() override { btnNewOrEditClick(false); }
    void btnEditClick() override { btnNewOrEditClick(true); }
    void btnNewOrEditClick(bool edit);
    void btnDelClick() override;

    int FocusedGroupId() const;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void AfterChange(int id);
    QString Country() const;
    QHash<int, QString> FAccountCodes;
};
