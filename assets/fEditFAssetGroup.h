#pragma once
// TfrmEditFAssetGroup, the asset group editor: description, method (the country's list, hidden when
// it offers at most one), rate and the three accounts of a depreciation posting. The checks and the
// write are the books' (assets/uAssetGroups.h).

#include "app/frames/fRegisterCard.h"
#include "assets/uAssetGroups.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TfrmEditFAssetGroup : public TRegisterCard {
    Q_OBJECT
public:
    TfrmEditFAssetGroup(QWidget* owner, const QString& country);
    ~TfrmEditFAssetGroup() override;

    QLineEdit* edtDescription;
    QLabel* lblMethod;
    QComboBox* edtMethod;
    QLineEdit* edtPercent;
    QComboBox* edtCostAccount;  // ID1
    QComboBox* edtAmortAccount; // ID2
    QComboBox* edtAssetAccount; // ID3

    // "add" or "edit".
    QString Mode = QStringLiteral("add");
    // Shows the group (a new one: no description, rate 0, no accounts, the country's default method).
    void LoadGroup(const TAssetGroupValues& values);
    TAssetGroupValues Values() const;

    void btnSaveClick();
    void btnOKClick() override { btnSaveClick(); }

private:
    int FGroupId = 0;
    QString FCountry;
};
