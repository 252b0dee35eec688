/*
 * Edits one asset group: its description, depreciation method, rate and three accounts. The
 * constructor builds the fields and ends by loading an empty group, so the card is ready for a new
 * one; LoadGroup replaces that with an existing group. On Save, Values collects the fields,
 * CheckAssetGroup may refuse them, and FinishSave is handed the write. The base card's Mode
 * decides whether the loaded id goes along or the group counts as new.
 */
#include "assets/fEditFAssetGroup.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/frames/fRegisterBase.h"
#include "assets/uFixedAssets.h"
#include "platform/rtl/uFormat.h"
#include "app/uMainRoutines.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
const char* const EditFAssetGroupSection = "Assets";
}

TfrmEditFAssetGroup::TfrmEditFAssetGroup(QWidget* owner, const QString& country)
    : TRegisterCard(owner, QStringLiteral("frmEditFAssetGroup"), EditFAssetGroupSection), FCountry(country)
{
    SetCaption(T(QStringLiteral("Fixed Asset Group")));
    auto* form = new QFormLayout(this);
    const auto label = [&](const char* text) { return new QLabel(T(QLatin1String(text)), this); };
    edtDescription = new QLineEdit(this);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    edtDescription->setMaxLength(64);
    form->addRow(label("Description:"), edtDescription);
    edtMethod = new QComboBox(this);
    edtMethod->setObjectName(QStringLiteral("edtMethod"));
    edtMethod->addItem(QString(), DepreciationMethod::None);
    const std::vector<TDepreciationMethodName> methods = DepreciationMethods(country);
    for (const TDepreciationMethodName& m : methods)
        edtMethod->addItem(T(QLatin1String(m.Name)), m.Id);
    lblMethod = label("Depr. Method:");
    form->addRow(lblMethod, edtMethod);
    // The list stays in place while hidden, because LoadGroup still selects in it and Values tests
    // whether it is hidden.
    if (methods.size() <= 1) {
        lblMethod->setVisible(false);
        edtMethod->setVisible(false);
    }
    edtPercent = new QLineEdit(this);
    edtPercent->setObjectName(QStringLiteral("edtPercent"));
    connect(edtPercent, &QLineEdit::editingFinished, this, [this] {
        edtPercent->setText(
            FormatFloat(QStringLiteral(",0.00;-,0.00"), AssetNumberInput(edtPercent->text())));
    });
    form->addRow(label("Rate (%):"), edtPercent);
    const auto accounts = [&](QComboBox*& box, const char* name, const char* caption, int type) {
        box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        // Parent accounts are left out, so a group can only point to accounts at the lowest level.
        // The type is bound as a parameter: 3 for the expense account, 0 for the other two.
        FillChoice(box,
                   QStringLiteral(
                       "select ID, CODE, NAME from ACCOUNTS where TYPEID = ? and ISPARENT = 0 order by CODE"),
                   {type}, 0);
        form->addRow(label(caption), box);
    };
    accounts(edtCostAccount, "edtCostAccount", "Depr. Expense Account:", 3);
    accounts(edtAmortAccount, "edtAmortAccount", "Accum. Depr. Account:", 0);
    accounts(edtAssetAccount, "edtAssetAccount", "Asset Account:", 0);
    form->addRow(AddButtonRow([] { ::ShowHelpTopic(QStringLiteral("101")); }));
    SetFieldOrder({edtDescription, edtMethod, edtPercent, edtCostAccount, edtAmortAccount, edtAssetAccount});
    if (Data)
        Data->TranslateForm(this, QLatin1String(EditFAssetGroupSection));
    ApplyPanelColors(this);
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    CreateForm();
    // Comes last, since it needs the filled lists to select from; it also puts the country's
    // default method in place.
    LoadGroup({});
}

TfrmEditFAssetGroup::~TfrmEditFAssetGroup() = default;

void TfrmEditFAssetGroup::LoadGroup(const TAssetGroupValues& v)
{
    FGroupId = v.Id;
    edtDescription->setText(v.Description);
    edtPercent->setText(FormatFloat(QStringLiteral(",0.00;-,0.00"), v.Percent));
    // A new group starts with the country's default method.
    SelectId(edtMethod, v.Id == 0 ? DefaultDepreciationMethod(FCountry) : v.MethodId);
    SelectId(edtCostAccount, v.CostAccountId);
    SelectId(edtAmortAccount, v.AmortAccountId);
    SelectId(edtAssetAccount, v.AssetAccountId);
    edtDescription->setFocus();
}

// isHidden tells whether the list itself was hidden, so the method is read correctly even before
// the card is on screen, when isVisible would be false.
TAssetGroupValues TfrmEditFAssetGroup::Values() const
{
    TAssetGroupValues v;
    // Outside edit mode the id is 0 whatever was loaded: fields filled from group 7 go to the save
    // as a new group, and group 7 is not overwritten.
    v.Id = Mode == QLatin1String("edit") ? FGroupId : 0;
    v.Description = edtDescription->text();
    // A method the country does not offer is never chosen here: the hidden list stays at none.
    v.MethodId = edtMethod->isHidden() ? 0 : edtMethod->currentData().toInt();
    v.Percent = AssetNumberInput(edtPercent->text());
    v.CostAccountId = edtCostAccount->currentData().toInt();
    v.AmortAccountId = edtAmortAccount->currentData().toInt();
    v.AssetAccountId = edtAssetAccount->currentData().toInt();
    return v;
}

void TfrmEditFAssetGroup::btnSaveClick()
{
    // The same copy is checked and saved, so what passed the check is exactly what is written.
    // After a refusal the card stays open with its fields as typed.
    const TAssetGroupValues v = Values();
    const QString refusal = CheckAssetGroup(v);
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(T(refusal));
        return;
    }
    // The lambda holds v by reference, so it must run before this method returns.
    FinishSave([&] { return SaveAssetGroup(*Data->database, v); }, {AssetGroupDeletedText});
}
