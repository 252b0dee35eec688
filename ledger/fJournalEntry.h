#pragma once
// TfrmJournalEntry, the general journal transaction editor ("General Journal Transaction"). It lives
// for the whole run and shows the journal list's current transaction (Data.tblEntriesMain). In view
// mode the header shows the stored row and the grid the stored lines; Edit and New copy the
// transaction into the memory tables (MBATCHES, ENTRIESMEM, ledger/uJournalEntry.h) and only Save
// writes it back, through the books' save (ledger/uJournalSave.h). Editing a stored transaction
// holds its edit lock, refreshed by DeamonTimer.

#include "platform/ui/uWindowLayer.h"
#include "app/uEditLocks.h"
#include "ledger/fJournalPrint.h"
#include "ledger/uJournalSave.h"
#include "platform/ui/uForm.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;
class TDataSource;
class TDBDateEdit;
class TDBGrid;
class TDBLookupBox;
class TDocumentEditor;
class TGridColumn;
class TMemTable;
class TTable;
class TTimer;
class TfrmJournalEntryOpen;

// The width that shows the largest journal amount in a grid of this font.
int JournalAmountColumnWidth(const QWidget& grid);

class TfrmJournalEntry : public TForm {
    Q_OBJECT
public:
    explicit TfrmJournalEntry(QWidget* owner = nullptr);
    ~TfrmJournalEntry() override;

    // Header.
    TDBDateEdit* datKuupaev;
    TDBLookupBox* lookupBatchCode;
    TDBLookupBox* lookupBatchCodeName;
    QLineEdit* edtBatchCode; // the number, always read only
    QLineEdit* edtDocNo;
    TDBLookupBox* lookupCurrency;
    QLabel* lblRate;
    QLineEdit* edtRate;
    QLineEdit* edtID;
    QCheckBox* chkCopyPreviousDesc;
    // Lines and totals.
    TDBGrid* cxEntries;
    QLineEdit* sDebit;
    QLineEdit* sCredit;
    QLineEdit* kDebit;
    QLineEdit* kCredit;
    // Tool bars and their buttons.
    QWidget* Manage;
    QWidget* Navigate;
    QWidget* Saving;
    QWidget* PrintBar;
    QWidget* RefreshBar;
    QWidget* DetailNavigation;
    QWidget* HelpBar;
    QWidget* RightPanel;
    QToolButton* btnNew;
    QToolButton* btnCopyTransaction;
    QToolButton* btnSaveAndNew;
    QToolButton* btnRecurring;
    QToolButton* btnEdit;
    QToolButton* btnOpen;
    QToolButton* btnPrev;
    QToolButton* btnNext;
    QToolButton* btnSave;
    QToolButton* btnCancel;
    QToolButton* btnDelete;
    QToolButton* btnPrint;
    QToolButton* btnPreview;
    QToolButton* btnRefresh;
    QToolButton* btnInsertRow;
    QToolButton* btnDelRow;
    QToolButton* btnUp;
    QToolButton* btnDown;
    QToolButton* btnHelp;

    // Working copies.
    TMemTable* tblMEntriesMain; // MBATCHES
    TMemTable* tblMEntries;     // ENTRIESMEM
    TDataSource* srcMEntries;

    // State; the texts are JournalEntryText's.
    QString justadded;
    QString lblEdited;
    QString cancontinue;
    QString viimatikandekood;
    QString viimatifirma;
    QString LockKind;
    int LockedBatchId = 0;
    bool NewTransaction = false;
    int EditStartBatchCodeId = 0;
    int EditStartNr = 0;
    int LineCounter = 0;
    int NextLineNr = 0;
    bool SaveSucceeded = false;
    bool CloseAllowed = true;
    bool PeriodActive = false;
    TDateTime PeriodStart = 0;
    TDateTime PeriodFinish = 0;
    int ProfitAccountId = 0;
    int ArchiveBatchCodeId = 0;
    QString LastDescription;
    bool FirstAccountPick = false;
    bool CopyIntoCurrent = false;

    // The edit lock and its keep-alive; tests fix the lock clock (Locks.Clock).
    TEditLocks Locks;
    TTimer* DeamonTimer;
    // "Save + Add New" does nothing while this one-second guard after New runs.
    TTimer* NewGuardTimer;
    // The stored ids (FIRSTID) of split lines deleted during the edit: the save drops their splits.
    std::vector<int> DeletedSplitLines;
    // Where "Save As PDF" and "Save As JPG" write; the desktop when empty.
    QString PrintFolder;

    // Modes and copies.
    void viewmode();
    void editmode();
    void ToMem();
    void checkmain();
    void checkvaluts();
    void checkifempty();
    void varskenda();
    void tsekkDate();
    void checknr();
    void AddNewBatch();
    // Whether a transaction is in edit (New is disabled).
    bool Editing() const;
    // Binds the window to the company now open when its database was connected again since (a
    // company change or a refresh): the memory tables made anew on the new connection, the lists and
    // settings read again, the old company's state (edit, lock, remembered code) forgotten.
    void BindCompany();

    // Handlers.
    void btnNewClick();
    void btnSaveClick();
    void btnSaveAndNewClick();
    void btnEditClick();
    void btnCancelClick();
    void btnOpenClick();
    void btnPrevClick();
    void btnNextClick();
    void btnRefreshClick();
    void btnHelpClick();
    void DeamonTimerTimer();
    // Delete of the shown transaction (view mode).
    void btnDeleteClick();
    // The print commands; an edited transaction is saved first and printed only when that worked.
    void btnPrintClick(TJournalPrintAction action = TJournalPrintAction::Print);
    void btnPreviewClick();

    // Lines (the grid).
    void appendline();
    void btnInsertRowClick();
    void btnDelRowClick();
    void btnUpClick();
    void btnDownClick();
    void checkHidenRowNumbers();
    void cxEntriesDataControllerSummaryAfterSummary();
    // The chosen account of the current line (the list closing, or a value set in the cell).
    void cxEntriesACCOUNTIDPropertiesCloseUp();
    // The Polish declaration fields of the current line from its account.
    void ApplyDeclarationRule();
    // The "P" (projects) and "C" (cost centres) cells: the current line's split in the split dialog.
    void SplitCellClick(bool projectMode);
    // A click on a line's "Paid" cell: the payments of its tax obligation.
    void PaidCellClick(int row);
    // Header editors.
    void datKuupaevExit();
    void lookupBatchCodeCloseUp();
    void lookupCurrencyCloseUp();
    void edtRateExit();

    // Open by id (the dispatch's contract).
    bool LocateBatch(int batchId);
    void SetPrevNext();
    // The journal list window (built here when the program has not built one).
    TfrmJournalEntryOpen& List();
    // The list's grid and its Refresh, usable in view mode only.
    void ListEnabled(bool enabled);
    // The journal's dispatch entry for the module letter 'P'.
    static TDocumentEditor* DocumentEditor();

    // The logged-in user's name (the edit lock's holder).
    QString UserName() const;

    // "Copy Transaction" starts a new transaction as a copy of a stored one; "Recurring transaction"
    // copies one into the new transaction being created (ledger/fJournalEntryCopy.cpp).
    void btnNewRecurringClick();
    void btnRecurringClick();
    void CopyTransaction();

    // "Import" under New starts a new transaction and imports a payroll file into it; "Import"
    // under "Save + Add New" imports into the new transaction being created. The editor then saves
    // the imported transaction once more (ledger/fJournalEntryImport.cpp).
    QAction* miImportMain = nullptr;
    QAction* miImport2 = nullptr;
    void btnImportMainClick();
    void btnImport2Click();
    void btnImportPropertiesButtonClick();
    // The first only in Estonia; the second only while a new transaction is being created.
    void ImportMenuRule();
    void BuildImportMenus();

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void FormCloseQuery(bool& canClose) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    QString T(const QString& text) const;
    void Say(const QString& text) const;
    TDataSource* StoredLines() const;
    void BuildHeader();
    void BuildGrid();
    void BuildBars();
    void SetButtons(std::initializer_list<QToolButton*> buttons, bool enabled);
    void PeriodLookup();
    void ShowStoredHeader();
    void ShowMemoryHeader();
    TJournalHeader HeaderFromEditors();
    void StoreHeader();
    void Discard();
    void ReleaseLock();
    void ClearEmptyJournal();
    void RefreshLines();
    void MoveLine(int step);
    void StepInList(int step);
    int CurrentLineIndex() const;
    void FocusLine(int index);
    void RateEditorRule();
    int BaseCurrencyOf(TDateTime date) const;
    void PaidColumnRule();
    void StoreLines(std::vector<TJournalLine>& lines, int focus);
    bool HandleGridKey(QKeyEvent* key);
    // A typed Debit or Credit as the line keeps it; false (told) when it is refused.
    bool JournalCellAmount(QVariant& value, bool debit);
    // The Debit, Credit and Paid columns as wide as the largest amount (also after a stored layout).
    void WidenAmountColumns();
    // The grid's footer totals for the memory lines (memory) or the stored ones.
    void LineSummaries(bool memory);
    // The offered account (the account list's rules) of a typed code; 0 when there is none.
    int OfferedAccountId(const QString& code) const;
    QString UnknownAccountText(const QString& code) const;
    bool HandleHeaderKey(QKeyEvent* key);
    TJournalSaveContext SaveContext(const TJournalHeader& header) const;
    // Edit, Delete, Print and Preview for the shown stored transaction.
    void StoredActionsRule();
    void AccountListFilter(bool on);
    std::unique_ptr<TJournalPrint> FPrint;
    TGridColumn* FColAccount = nullptr;
    TGridColumn* FColDebit = nullptr;
    TGridColumn* FColCredit = nullptr;
    TGridColumn* FColBaseCredit = nullptr;
    TGridColumn* FColPaid = nullptr;
    TGridColumn* FColDeclared = nullptr;
    TTable* FBatchCodeList = nullptr;
    TTable* FAccountList = nullptr;
    QStringList FReservedCodes;
    bool FInMemory = false;
    // The company's database was connected since the window was bound to it.
    bool FCompanyStale = true;
    QString FBoundCompany; // where the bound company lies (its folder, or server and database)
    bool FPaidSummaries = true;
};

extern TfrmJournalEntry* frmJournalEntry;
