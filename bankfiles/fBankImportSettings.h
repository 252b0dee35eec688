#pragma once
// TfrmBankImportSettings, the modal dialog of the five bank statement import settings. SettingsComplete
// tells the caller after it closed whether the settings were saved complete.

#include "platform/ui/uForm.h"

class QGridLayout;
class QLabel;
class QPushButton;
class TDBLookupBox;
class TQuery;
struct TBankImportSettings;

class TfrmBankImportSettings : public TForm {
    Q_OBJECT
public:
    explicit TfrmBankImportSettings(QWidget* owner = nullptr);
    ~TfrmBankImportSettings() override;

    TDBLookupBox* edt1;
    TDBLookupBox* edt2;
    TDBLookupBox* edtVendors;
    TDBLookupBox* edtCustomers;
    TDBLookupBox* edtDivisions;
    QLabel* lblDivisions;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    bool SettingsComplete = false;

    void btnSaveClick();
    void btnCancelClick();
    void btnHelpClick();

protected:
    void FormShow() override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    TBankImportSettings Chosen() const;
    TDBLookupBox* AddLookup(const char* name, const char* caption, const QString& sql,
                            QLabel** label = nullptr);
    QList<TQuery*> FLists;
    QGridLayout* FGrid = nullptr;
};
