#pragma once
// TfrmInvoiceSettings ("Invoice settings"): the company's invoice settings on a general and an e-mail
// page, the SMTP server list (saved at once on add, edit and delete), the logo file, the default
// message ("emailfooter.rtf") and the invoice layouts. Save writes the changed settings in one
// transaction (SaveInvoiceSettings), then the message file and the window options.

#include "documents/sales/uInvoiceMailing.h"
#include "mailing/uInvoiceSettings.h"
#include "platform/ui/uForm.h"

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class TfrmInvoiceSettings : public TForm {
    Q_OBJECT
public:
    explicit TfrmInvoiceSettings(QWidget* owner = nullptr);

    QTabWidget* PageControl;
    QWidget* TabSheetGeneral;
    QWidget* TabSheetEmail;
    QLineEdit* edtInvoiceNr;
    QComboBox* cbRound;
    QLineEdit* edtFine;
    QLineEdit* edtDeadline;
    QLineEdit* edtInvoiceUser;
    QCheckBox* chkPrintReceivedBy;
    QCheckBox* chkUseReferenceNumbers;
    QLabel* lblHuomautusaika;
    QLineEdit* edtHuomautusaika;
    QComboBox* cbInvoiceForm;
    QPushButton* btnReportDropDown;
    QComboBox* cbLogoAlignment;
    QComboBox* edtInvoiceColor;
    QLabel* lblLogo;
    QPushButton* btnSelectLogo;
    QPushButton* btnClearLogo;
    QLineEdit* edtInvoiceUserEMail;
    QLineEdit* edtInvoiceCCEmail;
    QPlainTextEdit* edtEmailFooter;
    QComboBox* cbSMTPServer;
    QPushButton* btnAddSMTPServer;
    QPushButton* btnEditSMTPServer;
    QPushButton* btnDeleteSMTPServer;
    QCheckBox* chkUseExternalEmailClient;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    // Files and places; the defaults are set at creation, tests put their own.
    QString ServerListPath, ServerIniPath, SettingsIniPath, CompanyFolder, PrivateFolder, CountryCode;
    // The country's standard layouts (id and name) and their template files.
    std::vector<std::pair<int, QString>> StandardLayouts;
    std::function<QString(int standardId)> StandardLayoutPath;
    // The database's host ("localhost" for a company folder): with the company folder, where the layout
    // commands may work (InvoiceLayoutCommandsAllowed).
    QString DatabaseHost = QStringLiteral("localhost");
    // How the logo's files are removed (tests hold a file or skip the pauses).
    TLogoRemoval LogoRemoval;

    // Results for callers.
    bool Saved = false;
    int ServerId = 0;

    std::vector<TSmtpServerRow> Servers;
    std::vector<TInvoiceLayoutItem> Layouts;
    TParamsValues Stored;

    void ShowEmailPage();
    void FillServerCombo();
    void FillInvoiceLayouts(const QString& stored);
    void btnAddEditSMTPServerClick(bool adding);
    void btnDeleteSMTPServerClick();
    void btnSaveClick();
    void btnCancelClick();
    void btnSelectLogoClick();
    void btnClearLogoClick();
    void menAddClick();
    void menChangeClick();
    void menDelClick();
    bool LayoutCommandsAllowed();
    QString SelectedLayoutValue() const;

protected:
    void FormShow() override;

private:
    QString T(const QString& text) const;
    void LoadSettings();
    void UpdateLogoState();
    void SaveServers();
    bool CompanyDataOpen() const;
};
