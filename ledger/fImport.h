#pragma once
// TfrmImport ("Data Import"): a tab-separated file is read into the work table, its columns are
// mapped to the destinations of the import kind (by hand or by a scheme file) and Start imports the
// rows as one journal transaction, or as new customers, vendors or items (ledger/uImportRun.h).
// The caller sets midaimportida to the kind before showing the window modally.

#include "platform/ui/uWindowLayer.h"
#include "ledger/uImportFile.h"
#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"

#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;
class TDBGrid;
class TDataSource;
class TRibbonCommand;
class TTable;

// The main window's General Journal Entry import command. Its Tag is the hand-over of a payroll
// import: the journal window clears it before the run and the import sets it to 1 when done.
// nullptr without a main window.
TRibbonCommand* JournalImportCommand();
// The kind the journal import command gives its window: a payroll import into the journal editor's
// transaction while that editor is the active window, else a plain journal import.
QString JournalImportKind(const QWidget* activeWindow);

class TfrmImport : public TForm {
    Q_OBJECT
public:
    explicit TfrmImport(QWidget* owner = nullptr);
    ~TfrmImport() override;

    // The import kind ("kanne", "kanneFROMJOURNALS", "klient", "hankija", "artikkel").
    QString midaimportida;
    TDateTime FileTransactionDate = 0;
    bool Payroll = false;
    bool ReadError = false;
    // Set after a payroll import has finished (the journal window reads it).
    bool PayrollImported = false;
    // The scheme applied by itself to the next file on the journal tab ("Tolvar.sch" in payroll
    // mode); kept in "forms.ini".
    QString lastSchemeFile;

    QTabWidget* PageControl;
    QWidget* tsTransaction;
    QWidget* tsPartners;
    QWidget* tsItems;
    QWidget* tsData;
    QLineEdit* edtFile[3];
    QPushButton* btnOpenFile[3];
    QTableWidget* gridFields[3];
    QPushButton* btnSchemeOpen[3];
    QPushButton* btnSchemeSave[3];
    QDateEdit* datKuupaev;
    QComboBox* lookupBatchCode;
    QLineEdit* edtDocument;
    QComboBox* lookupCurrency;
    QLineEdit* edtRate;
    TDBGrid* gridData;
    TTable* tblImport;
    QPushButton* cxButton10; // Start
    QPushButton* btnClose;

    // The set-up that showing the window runs (the kind, its tab and list, the journal defaults).
    void PrepareImport();
    // Open on the journal, partner or item tab: the file dialog, then OpenImportFile.
    void btnOpenFileClick(int tab = 0);
    // Reads the file, builds the mapping and, on the journal tab, applies the last scheme.
    void OpenImportFile(const QString& path, int tab);
    void btnSchemeOpenClick(int tab);
    void btnSchemeSaveClick(int tab);
    void lookupBatchCodeExit();
    // Start.
    void cxButton10Click();

    // The mapping of a tab as the grid shows it.
    std::vector<TImportMapping> Mapping(int tab) const;
    // Chooses the destination of the tab's n-th column.
    void SetDestination(int tab, int row, int destination);

protected:
    void FormShow() override;

private:
    QString T(const QString& text) const;
    void Tell(const QString& text) const;
    int ActiveTab() const;
    void FillMapping(int tab, const std::vector<TImportMapping>& mapping);
    void ShowData();
    QString MemoryFile() const;
    void TakeJournalEditorHeader();
    void ShowImportedBatch(int batchId);
    // The open list of the register imported into (a window of the import's owner) and the data
    // module's tables of that register read again, so that the new rows show at once.
    void ShowImportedRegister();

    TImportKind FKind = TImportKind::None;
    TImportWorkTable FWork;
    std::vector<TImportDestination> FDestinations;
    TDataSource* FSource = nullptr;
};
