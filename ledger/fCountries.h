#pragma once
// TfrmCountries, the countries list: the live country rows of COMBO, added from the built-in ISO
// list through TfrmEditCountries, renamed, and deleted while no partner uses them. The rules and
// writes are the books' (ledger/uCountries.h, ledger/uDeleteRecords.h).

#include "app/frames/fRegisterBase.h"

class TTable;
class TfrmEditCountries;

class TfrmCountries : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmCountries(QWidget* owner = nullptr);
    ~TfrmCountries() override;

    TTable* tblCombo;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    // The focused country's Autoinc (0 when none).
    int FocusedCountryId() const;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void AddColumns();
    void RunDialog(TfrmEditCountries& dialog);
};
