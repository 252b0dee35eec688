#pragma once
// TfrmTaxDeclaration ("Tax Declaration"), the Estonian/Finnish VAT declaration window. It lives for
// the run and shows the declaration selected in its list (tblDeclarations, shared with
// TfrmTaxDeclarationOpen). New builds a working copy for the proposed period from the definition
// covering it (or by the formula method from the declaration shown); Edit rebuilds the shown one
// under its edit lock. The working copy lives in memory.MTAXDECLARATION(_DETAILS) (tax/
// uDeclarationCompute.h). Save checks and evaluates the working copy, then writes it with its closing
// entry and obligation (tax/uDeclarationSave.h); Delete removes the latest unpaid declaration; the
// transaction button prints the closing entry.

#include "app/uEditLocks.h"
#include "ledger/fJournalPrint.h"
#include "platform/ui/uForm.h"
#include "tax/uDeclarationCompute.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QKeyEvent;
class QToolButton;
class QWidget;
class TDataSource;
class TDBGrid;
class TDocumentEditor;
class TGridColumn;
class TQuery;
class TfrmTaxDeclarationOpen;
struct TDeclarationHeader;
struct TDeclarationLine;
struct TDeclarationSaveContext;

class TfrmTaxDeclaration : public TForm {
    Q_OBJECT
public:
    explicit TfrmTaxDeclaration(QWidget* owner = nullptr, const QString& country = {});
    ~TfrmTaxDeclaration() override;

    QLineEdit* edtBegin;
    QLineEdit* edtEnd;
    QComboBox* lookupTaxAccount; // tax collectors, by AutoInc
    TDBGrid* cxRows;
    TQuery* qLines;
    TDataSource* srcLines;
    TQuery* tblDeclarations;
    TDataSource* srcDeclarations;
    QLineEdit* Protsessor; // the formula buffer of asendaprotsessorClick
    QToolButton* btnNew;
    QAction* actAddNew;
    QAction* actAddNewFormula;
    QToolButton* btnEdit;
    QToolButton* btnOpen;
    QToolButton* btnPrev;
    QToolButton* btnNext;
    QToolButton* btnSave;
    QToolButton* btnCancel;
    QToolButton* btnDelete;
    QToolButton* btnBatch;
    QAction* mnuPrintBatch;
    QAction* mnuPrintBatchAsPDF;
    QAction* mnuPrintBatchAsJPG;
    QWidget* RowCommands;
    QToolButton* btnInsertRow;
    QToolButton* btnDelRow;
    QToolButton* btnUp;
    QToolButton* btnDown;

    // State.
    QString Adding = QStringLiteral("NO");
    bool NewDeclaration = false;
    bool FormulaMethod = false;
    bool SaveError = false;
    TDeclarationPeriod Period;
    int OffendingAccountId = 0;
    // The turnover that no line of the definition counts, as the last build found it; asked about at
    // save time.
    std::vector<TUncountedTurnover> Uncounted;
    QString kontrollaruanne = QStringLiteral("NO"); // collection mode of the monitoring report
    QStringList CollectedAccounts;
    TDocumentLock* Lock;
    const QString Country;
    // Leaves the official form view when it is open (true then); closing the window goes back from
    // that view instead. Set by the Reports menu.
    std::function<bool()> LeaveFormView;

    // The line formula processor: expands Protsessor's text for the current line.
    void asendaprotsessorClick();

    void btnNewClick(bool formulaMethod = false);
    void btnEditClick();
    void btnCancelClick();
    void btnSaveClick();
    void btnDeleteClick();
    // The closing entry's printout: the button previews, its menu prints, writes a PDF or a JPEG.
    void btnBatchClick(TJournalPrintAction action = TJournalPrintAction::Preview);
    // The payments of the shown declaration's obligation (the click on a "Paid" cell).
    void ShowTaxPayments();
    // After a save: offers the tax office's filing page; only http(s) addresses are opened.
    void OfferTaxOfficePage();
    void cxRowsCellClick();
    // How an address is opened; tests replace it.
    static std::function<void(const QUrl&)> OpenAddress;
    // A new tax account through the vendor card (the main window's quick-add); its AutoInc, nothing when
    // cancelled. Tests replace it.
    static std::function<std::optional<int>()> AddTaxAccount;
    // The tax account list's last entry: a new tax account, chosen for the declaration when saved.
    // True when one was added.
    bool lookupTaxAccountQuickAdd();
    // Whether a cash or bank payment window is editing a payment, asked at every save (never kept from
    // an earlier moment): the main window's answer; tests replace it.
    static std::function<bool()> PaymentBeingEdited;
    void btnOpenClick();
    void btnPrevClick();
    void btnNextClick();
    void btnInsertRowClick();
    // Tab or Enter in the last visible column while editing: the next line's first cell, or on the
    // last line a new line; false when the key is not one of those.
    bool cxRowsLastColumnKey(const QKeyEvent* key);
    void btnDelRowClick();
    void btnUpClick();
    void btnDownClick();
    void cxRowsAccountsButtonPropertiesButtonClick();
    // Which cells take typing: "Total" of a CanEnter line, "Formula", the account button; in the
    // formula method also "Line No." and "Description".
    bool cxRowsEditing(const TGridColumn* column) const;
    void UpdateNewButtonStyle();
    void SetPrevNext();
    bool Editing() const;
    void viewmode();
    void editmode();
    // Re-reads the declarations, staying on the shown one when it is still there.
    void ReadDeclarations();
    int ShownDeclarationId() const;
    bool LocateBatch(int batchId);

    TfrmTaxDeclarationOpen& List();
    static TDocumentEditor* DocumentEditor();

    // Unsaved work asks "Do you want to save changes?" (Save, Don't Save, Cancel); Cancel and a refused
    // save keep the window and its edit.
    void FormCloseQuery(bool& canClose) override;
    // The same question before the edit is left ("Open", closing): true when it was saved or dropped.
    bool LeaveEdit();
    // Lets go of the edit lock and drops the window's scratch memory tables.
    void FormClose(TCloseAction& action) override;

protected:
    bool event(QEvent* event) override;

private:
    TDatabase& Db() const;
    QString T(const QString& text) const;
    void Say(const QString& text) const;
    QString UserName() const;
    void ShowLines();
    void FocusLine(int lineId);
    int CurrentLineId() const;
    bool OpenDefinitions(class TDatabase& definitions);
    void FillTaxAccounts();
    // The tax accounts in the list (its empty first entry and quick-add entry not counted).
    int TaxAccountCount() const;
    // A save without a tax account: with none in the company, offers to add one (true when one was
    // added and chosen); otherwise says to choose one and opens the list.
    bool OfferTaxAccount(TDeclarationHeader& header);
    // Shows what every line's formula gives now, as the save will compute it; the save evaluates
    // again and reports an error.
    void ShowComputedLines();
    void EndEdit();
    // Save's steps; a failure of the database raises to btnSaveClick.
    void SaveWorkingCopy();
    TDeclarationHeader WorkingHeader();
    TDeclarationSaveContext SaveContext(const TDeclarationHeader& header);
    TfrmTaxDeclarationOpen* FList = nullptr;
    std::unique_ptr<TJournalPrint> FPrint;
};

extern TfrmTaxDeclaration* frmTaxDeclaration;
