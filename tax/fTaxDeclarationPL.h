#pragma once
// TfrmTaxDeclarationPL ("Tax Declaration"), the Polish VAT-7 declaration window. It lives for the run
// and works on the memory table MTAXDECLARATIONSPL: one row per stored declaration and, while one is
// being made, a row with DECLARATIONID 0. The row focused in its list (TfrmTaxDeclarationOpenPL,
// sharing the table) is the declaration shown. New proposes the next period and builds the row from
// the definition covering it (a period no definition covers is refused); Edit recomputes a stored
// one under its edit lock, keeping typed positions; Save and Delete go through the books
// (tax/uDeclarationPL.h). Closing the window drops unsaved edits without a question.

#include "app/uEditLocks.h"
#include "ledger/fJournalPrint.h"
#include "platform/ui/uForm.h"
#include "tax/uDeclarationPL.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QAction;
class QScrollArea;
class QToolButton;
class QWidget;
class TDataSource;
class TDBDateEdit;
class TDBNumberEdit;
class TMemTable;
class TfrmTaxDeclarationOpenPL;
class TDocumentEditor;
class TppReport;
class TQuery;

// The position numbers of the VAT-7 (14) layout that have an editor.
inline constexpr int Vat7FirstEditor = 10;
inline constexpr int Vat7LastEditor = 55;

class TfrmTaxDeclarationPL : public TForm {
    Q_OBJECT
public:
    explicit TfrmTaxDeclarationPL(QWidget* owner = nullptr);
    ~TfrmTaxDeclarationPL() override;

    TMemTable* tblDeclarations; // memory.MTAXDECLARATIONSPL
    TDataSource* srcDeclarations;
    TDBDateEdit* dateBegin;
    TDBDateEdit* dateEnd;
    QLabel* lblTotalSum;
    TDBNumberEdit* edtTotalSum;
    QLabel* lblPaid;
    TDBNumberEdit* edtPaid;
    QLabel* paintbox; // the click area over edtPaid
    QLabel* lblMonitoringReport;
    QWidget* pnlHeader;
    QWidget* Tab_vat7_14;
    QScrollArea* ScrollBox_vat7_14;
    QWidget* Panel_vat7_14;
    // edt10_vat7_14 .. edt55_vat7_14 at [N - 1]; null for the positions without an editor.
    std::array<TDBNumberEdit*, PolishLineCount> Editors{};
    QToolButton* btnNew;
    QToolButton* btnEdit;
    QToolButton* btnOpen;
    QToolButton* btnPrev;
    QToolButton* btnNext;
    QToolButton* btnSave;
    QToolButton* btnCancel;
    QToolButton* btnDelete;
    QToolButton* btnPrint;
    QAction* mnuDeclarationToPDF;
    QToolButton* btnBatch;
    QAction* mnuPrintBatch;
    QAction* mnuPrintBatchAsPDF;
    QToolButton* btnHelp;
    QToolButton* btnSettings;
    TDocumentLock* Lock;

    // The layout of the row being edited (its slots), loaded on entering edit mode.
    TVat7Layout Layout;
    // The save state, cleared at the start of every save.
    double DeclaredTotal = 0;
    int DecisiveLineNo = 0;
    double OutputVat = 0;
    int DecisiveDetailId = 0;
    bool TaxCollectorFound = false;

    bool Editing() const { return FEditing; }
    int CurrentDeclarationId() const;
    // The current row as the books see it (typed values posted first).
    TDeclarationPL CurrentRow();

    void SetViewMode();
    void SetEditMode();
    void LoadDeclarations();
    void btnNewClick();
    void btnEditClick();
    void btnSaveClick();
    void btnCancelClick();
    void btnDeleteClick();
    void btnOpenClick();
    void btnPrevClick();
    void btnNextClick();
    void btnSettingsClick();
    void btnHelpClick();
    // Enter in an amount editor: the next enterable position's editor takes the focus (after the
    // last, the first); answers that editor, null when there is none.
    TDBNumberEdit* FocusNextLine(QWidget* editor);
    // Leaving an amount editor: the formulas of the layout run over the row.
    void OnEditsExit();
    // The "Paid" link: the payments of the declaration's obligation.
    void paintboxClick();
    void ShowTaxPayments();
    // Previous on the list's first row and Next on its last are disabled.
    void SetPrevNext();
    // The list's focused row moved: captions, colours and the batch caption follow it.
    void ShowCurrentHeader();

    // Printouts (fTaxDeclarationPLPrint.cpp): the VAT-7 form to the preview or (asPdf) a PDF on
    // the desktop, the monitoring report, the closing batch's voucher.
    void btnPrintClick(bool asPdf = false);
    void lblMonitoringReportClick();
    void btnBatchClick(TJournalPrintAction action = TJournalPrintAction::Preview);

    // Where a filled printout goes ("" the preview, "PDF" a file on the desktop that is opened); the
    // main window's output when unset.
    std::function<void(TppReport& report, const QString& destination)> OutputReport;

    TfrmTaxDeclarationOpenPL& List();
    static TDocumentEditor* DocumentEditor();

    QString T(const QString& text) const; // translated under "TaxDeclarationPL"

protected:
    void FormShow() override;
    // Closes the list, drops the unsaved edit and its lock and the scratch memory tables.
    void FormClose(TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDatabase& Db() const;
    void Say(const QString& text) const;
    QString UserName() const;
    bool MayChange() const;
    void BuildLayout(QWidget* panel);
    // The row back into the memory table, shown again.
    void ShowRow(const TDeclarationPL& row);
    void LocateDeclaration(int declarationId);
    void RefreshAlreadyPaid();
    void DropWorkingTables();
    void EndEdit();
    // After a save or delete went through: the edit ends and update shows the stored rows.
    void ShowStored(int declarationId, const std::function<void()>& update);
    void Output(TppReport& report, const QString& destination);
    bool FEditing = false;
    TfrmTaxDeclarationOpenPL* FList = nullptr;
    std::unique_ptr<TJournalPrint> FPrint;
    std::unique_ptr<TppReport> FReport; // the VAT-7 form
    // The monitoring report over its rows (the rows outlive the report that reads them).
    std::unique_ptr<TQuery> FMonitoringRows;
    std::unique_ptr<TppReport> FMonitoring;
};

extern TfrmTaxDeclarationPL* frmTaxDeclarationPL;
