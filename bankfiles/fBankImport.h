#pragma once
// TfrmBankImport, the bank statement import window: opens a camt.052 or
// camt.053 file of one of the company's own bank accounts into the company's
// one worklist, shows it with its header and totals, deletes single entries and
// clears it. The worklist stays in the database between runs.

#include "bankfiles/uCamtReader.h"
#include "platform/ui/uForm.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TDBGrid;
class TDataSource;
class TQuery;
class TfrmEditBankImport;

class TfrmBankImport : public TForm {
    Q_OBJECT
public:
    explicit TfrmBankImport(QWidget* owner = nullptr);
    ~TfrmBankImport() override;

    QWidget* pnlHeader;
    QLabel* lblHead1;
    QLabel* lblHead2;
    QLabel* lblHelp1;
    QLabel* lblHelp2;
    QLabel* lblHelp3;
    QLabel* lblHelp4;
    QPushButton* btnOpenFile;
    QPushButton* btnClearAll;
    QPushButton* btnExcel;
    QPushButton* btnSettings;
    TDBGrid* GridStatement;
    QLabel* lblIncomings;
    QLineEdit* edtIncomings;
    QLabel* lblOutgoings;
    QLineEdit* edtOutgoings;
    QPushButton* btnHelp;
    QPushButton* btnApprove;
    QPushButton* btnClose;

    TStatementHeader StatementHeader;

    void btnOpenFileClick();
    void btnClearAllClick();
    void btnSettingsClick();
    void btnExcelClick();
    void btnCloseClick();
    void btnHelpClick();
    // Turns every matched entry into a bank payment, after asking.
    void btnApproveClick();
    // Asks, then deletes the entry with its proposals.
    void DeleteEntry(int entryId);
    // The entry editor on the entry: 0 from the "Debts" column, 1 from "Others".
    // The editor is made once and kept while this window lives.
    void EditEntry(int entryId, int editMode);
    TfrmEditBankImport* Editor() const { return FEditor; }
    void ShowEmptyState();
    void ShowStatementState();
    void UpdateTotals();
    // The header file's path: "BImport.ini" in the company folder; empty for a
    // company on a server.
    QString IniPath() const;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    QString T(const QString& text) const;
    void Say(const QString& text) const;
    void ReadRows();
    // Shows the settings dialog; answers whether it saved them complete.
    // The settings dialog, with the focus on the field of focusCaption (a settings caption) when given.
    bool EditSettings(const QString& focusCaption = {});
    QString GridLayoutPath() const;

    TQuery* FRows;
    TDataSource* FSource;
    TfrmEditBankImport* FEditor = nullptr;
};

extern TfrmBankImport* frmBankImport;
