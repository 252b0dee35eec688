#pragma once
// TfrmEditCountries, the country dialog: a country picked from the built-in ISO list (which fills
// the name and the EU flag), its name, and the EU flag the user cannot change. It checks
// (CheckCountry, ledger/uCountries.h), runs the list's write-back (Writer) and answers whether it was
// saved; a write that fails keeps the dialog open.

#include "app/frames/fRegisterBase.h"
#include "platform/ui/uWindowLayer.h"
#include "ledger/uCountries.h"
#include "platform/ui/uForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmEditCountries : public TForm {
    Q_OBJECT
public:
    explicit TfrmEditCountries(QWidget* owner = nullptr);
    ~TfrmEditCountries() override;

    QComboBox* cbCountryList;
    QLineEdit* edtCountryName;
    QCheckBox* chkEUMember;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    QString Id = QStringLiteral("0"); // the row's Autoinc, "0" for a new row
    bool Saved = false;
    TDialogWrite Writer;

    // One entry per row of the ISO list, in its order: the code, a blank and the name in parentheses.
    void FillCountryList();
    // An entry was chosen: the name and the EU flag follow it.
    void cbCountryListPropertiesCloseUp();
    // Positions the list on the first entry of the code; none is chosen when the code is not listed.
    void SelectCode(const QString& code);
    // The dialog's values as the list writes them.
    TCountryValues Values() const;

    void btnOKClick();
    void btnCancelClick();

protected:
    void FormCreate() override;

private:
    QString T(const QString& text) const;
};
