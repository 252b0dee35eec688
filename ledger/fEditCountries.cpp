/*
 * Edits one country row from a fixed ISO list, a free name and an EU flag that follows the list.
 * FormCreate fills the list; a choice by the user then overwrites the name and the flag, while
 * SelectCode only moves the list. Save passes the combined Values to the check and then runs the
 * Writer, and Saved tells the caller how it ended.
 */
#include "ledger/fEditCountries.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/frames/fRegisterBase.h"
#include "ledger/uISO3166Countries.h"
#include "app/uMainRoutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char* const EditCountriesSection = "Countries";
}

TfrmEditCountries::TfrmEditCountries(QWidget* owner) : TForm(owner, QStringLiteral("frmEditCountries"))
{
    auto* form = new QFormLayout(this);
    cbCountryList = new QComboBox(this);
    cbCountryList->setObjectName(QStringLiteral("cbCountryList"));
    edtCountryName = new QLineEdit(this);
    edtCountryName->setObjectName(QStringLiteral("edtCountryName"));
    edtCountryName->setMaxLength(128);
    chkEUMember = new QCheckBox(T(QStringLiteral("EU Member")), this);
    chkEUMember->setObjectName(QStringLiteral("chkEUMember"));
    chkEUMember->setEnabled(false); // follows the chosen country only
    form->addRow(T(QStringLiteral("Country")), cbCountryList);
    form->addRow(T(QStringLiteral("Name")), edtCountryName);
    form->addRow(chkEUMember);
    auto* buttons = new QHBoxLayout;
    btnOK = AddDialogButton(this, buttons, "btnOK", T(QStringLiteral("Save")), [this] { btnOKClick(); });
    btnCancel = AddDialogButton(this, buttons, "btnCancel", T(QStringLiteral("Cancel")),
                                [this] { btnCancelClick(); });
    btnHelp = AddDialogButton(this, buttons, "btnHelp", T(QStringLiteral("Help")),
                              [] { ::ShowHelpTopic(QStringLiteral("87")); });
    form->addRow(buttons);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex.
    // SelectCode can therefore position the list without replacing a name that was stored
    // differently.
    connect(cbCountryList, qOverload<int>(&QComboBox::activated), this,
            [this] { cbCountryListPropertiesCloseUp(); });
    connect(edtCountryName, &QLineEdit::returnPressed, this, [this] { btnOK->setFocus(); });
    ApplyPanelColors(this);
    CreateForm();
}

TfrmEditCountries::~TfrmEditCountries() = default;

QString TfrmEditCountries::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QLatin1String(EditCountriesSection)) : text;
}

void TfrmEditCountries::FormCreate()
{
    if (Data)
        Data->TranslateForm(this, QLatin1String(EditCountriesSection));
    // The list is filled after TranslateForm, so the country entries are not yet there when the
    // form's texts are translated.
    FillCountryList();
}

void TfrmEditCountries::FillCountryList()
{
    cbCountryList->clear();
    for (const TISO3166Country& c : ISO3166Countries())
        cbCountryList->addItem(
            QStringLiteral("%1 (%2)").arg(QLatin1String(c.Code), QString::fromUtf8(c.Name)),
            QLatin1String(c.Code));
    // A combo box selects its first entry when it is filled from empty; -1 undoes this, so a new
    // row starts with no country.
    cbCountryList->setCurrentIndex(-1);
}

void TfrmEditCountries::cbCountryListPropertiesCloseUp()
{
    const int i = cbCountryList->currentIndex();
    // The position in the combo box is used directly as the position in the ISO list. Sorting the
    // box or adding an entry of its own would pair a country with another one's name and flag.
    if (i < 0 || i >= int(ISO3166Countries().size()))
        return;
    const TISO3166Country& c = ISO3166Countries()[size_t(i)];
    edtCountryName->setText(QString::fromUtf8(c.Name));
    chkEUMember->setChecked(c.EUMember);
}

void TfrmEditCountries::SelectCode(const QString& code)
{
    // The lookup result is a position in the same list order. The name and the flag are left as
    // they are, so the caller sets them separately for an existing row.
    cbCountryList->setCurrentIndex(FindISO3166Country(code));
}

TCountryValues TfrmEditCountries::Values() const
{
    TCountryValues v;
    v.Id = Id.toInt();
    // With nothing chosen the code is empty, and CheckCountry gets to judge that.
    v.Code = cbCountryList->currentIndex() < 0 ? QString() : cbCountryList->currentData().toString();
    v.Name = edtCountryName->text();
    v.EUMember = chkEUMember->isChecked();
    return v;
}

void TfrmEditCountries::btnOKClick()
{
    const QString refusal = CheckCountry(*Data->database, Values());
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(T(refusal));
        return;
    }
    // A failed write returns before Saved is set, so the dialog stays open with its entry.
    if (!Writer.Run(QStringLiteral("Countries")))
        return;
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TfrmEditCountries::btnCancelClick()
{
    if (!Writer.MayDrop(QStringLiteral("Countries")))
        return;
    Saved = false;
    CloseDialog(*this, mrCancel);
}
