#pragma once
// TfrmParams ("Settings"), the settings of the open company and of the installation in four modes:
// 1 program settings (backups, panel colour, English), 2 the default accounts, 3 the company
// information (the prompt after opening a company that lacks it), 4 the company information with
// the contact person and picture. The handler checks and saves through uParams.h: one transaction
// that writes only the keys changed in the window and refuses keys another workstation changed
// meanwhile; the picture, the installation files and the main window change only after it commits.

#include "platform/ui/uWindowLayer.h"
#include "app/uParams.h"
#include "platform/ui/uForm.h"

#include <QImage>
#include <QList>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TScratchRow;
class TTable;

class TfrmParams : public TForm {
    Q_OBJECT
public:
    TfrmParams(QWidget* owner, int mode);
    ~TfrmParams() override;

    const int Mode;

    QTabWidget* PageControl;
    QWidget* tsCompany;
    QWidget* tsContact;
    QWidget* tsProgram;
    QWidget* tsDefaultAccounts;

    // Company Information.
    QLineEdit* edtName;
    QLineEdit* edtRegNr;
    QLineEdit* edtVatCode;
    QComboBox* cmbVat;
    QLabel* lblTaxDepartment;
    QLineEdit* edtTaxDepartment;
    QLineEdit* edtAddress;
    QLineEdit* edtAddress2;
    QLineEdit* edtIndex;
    QLineEdit* edtCity;
    QComboBox* edtCountry; // key: the COMBO row's Autoinc
    QLineEdit* edtPhone;
    QLineEdit* edtPhone2;
    QLineEdit* edtSkype;
    QLineEdit* edtFax;
    QLineEdit* edtUrl;
    QLineEdit* edtEmail;

    // Contact Person.
    QLineEdit* edtCPersonName;
    QLineEdit* edtCPersonPhone;
    QLineEdit* edtCPersonEmail;
    QCheckBox* chkShowOnMain;
    QGroupBox* grpPicture;
    QLabel* imgPicture;
    QPushButton* btnSelectPicture;
    QPushButton* btnClearPicture;

    // Program settings.
    QSpinBox* spnBackupDays;
    QSpinBox* spnBackupCount;
    QCheckBox* chkBackupToServer;
    QLabel* lblBackupToServer;
    QCheckBox* chkColor;
    QPushButton* btnColor;
    QCheckBox* chkEnglish;
    // The chosen panel colour as a Windows colour (0x00BBGGRR).
    unsigned SelectedColor = 0;

    // Default Accounts, in the keys' order (ParamsAccountKeys); the two profit accounts read-only.
    QList<QComboBox*> AccountBoxes;
    QComboBox* edtPppa;
    QComboBox* edtCppa;

    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    // The thumbnail shown (null when there is none).
    const QImage& Thumbnail() const { return FThumbnail; }

    void btnSaveClick();
    void btnCancelClick();
    void btnHelpClick();
    void btnSelectPictureClick();
    void btnClearPictureClick();
    void chkColorClick();
    void btnColorClick();
    // Fills the VAT choice from the stored value, and gives the value of the choice made.
    void FillVatChoice(const QString& stored);
    QString SaveVatChoice() const;
    // The account box's list: the accounts its rule offers, and the one it holds.
    void AccountComboBoxEnter(QComboBox* box);
    // Chooses an item of a key combo by its key; false when the combo does not offer it.
    static bool ChooseKey(QComboBox* box, const QString& key);
    // The help topic of the page shown.
    QString HelpTopic() const;
    // The working rows (for the tests).
    TTable* WorkingRow() const { return FTemp; }
    TTable* ProfitRow() const { return FTempIds; }

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormKeyDown(class QKeyEvent* key, bool& handled) override;
    void FormCloseQuery(bool& canClose) override;

private:
    QString T(const QString& text) const;
    void BuildCompanyPage();
    void BuildContactPage();
    void BuildProgramPage();
    void BuildDefaultAccountsPage();
    void FillAccountBox(QComboBox* box, const QString& filter, const QString& current);
    void SetThumbnail(const QImage& thumbnail);
    void ShowPage(TParamsPage page);
    void ShowColor();
    // The values the window holds now, by key.
    TParamsValues Values() const;
    QString WorkingField(int slot) const;
    void SetWorkingField(int slot, const QString& value);
    void AfterCompanySaved(const TParamsValues& values);
    void SaveProgramSettings();
    QString PrivateFile(const char* name) const;

    TTable* FTemp = nullptr;
    TTable* FTempIds = nullptr;
    std::unique_ptr<TScratchRow> FTempRow;
    std::unique_ptr<TScratchRow> FTempIdsRow;
    TParamsValues FStored;
    TParamsValues FShown;
    QString FUniqueId;
    bool EnglishWasOff = true;
    QImage FThumbnail;
    bool FPictureChanged = false;
    bool FSaveFailed = false; // the last save raised or was refused: closing asks first
    QList<QWidget*> FEnterOrder;
};
