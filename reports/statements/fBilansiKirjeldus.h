#pragma once
// The statement layout windows: the list of a layout's lines (the balance sheet's, the income
// statement's) with New, Edit, Delete and Excel, and the modal editor of one line. The rules and
// writes are the books' (reports/statements/uStatementLines.h); the windows show their messages.

#include "platform/ui/uForm.h"
#include "reports/statements/uStatementLines.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TDatabase;
class TQuery;

// The editor of one line; "b" (balance sheet) or "k" (income statement) in which, "add" or "edit" in
// action.
class TfrmBilansikirjeldus_detail : public TForm {
    Q_OBJECT
public:
    TfrmBilansikirjeldus_detail(QWidget* owner, TDatabase& db, const TStatementLine& line, bool adding);

    QString which, action;
    TStatementLine Line; // the saved line after a successful save
    QLineEdit* edtCode = nullptr;
    QLineEdit* edtDescription = nullptr;
    QComboBox* edtType = nullptr; // "Empty", "Account Balance"/"Account Turnover", "Formula"
    QComboBox* edtCondition = nullptr;
    QLineEdit* edtFormula = nullptr;
    QComboBox* edtStyle = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;
    bool Saved = false;
    // The help topic of the Help button and F1.
    QString HelpTopic() const;

    // Checks the formula and shows its messages; false when a code names no line.
    bool edtFormulaExit();
    void edtTypeChange();
    void btnSaveClick();
    void btnCancelClick();

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;

private:
    QString Translate(const QString& text) const;
    QStringList FormulaMessages(const TFormulaCheck& check) const;
    TDatabase& FDb;
    bool FClosing = false;
};

class TfrmBilansiKirjeldus : public TForm {
    Q_OBJECT
public:
    // reportId: slBalanceSheet ("frmBilansiKirjeldus"), slIncomeStatement ("frmKasumiaruandeKirjeldus") or
    // slCashFlow ("frmCashFlowDescription", whose reserved lines do not open in the editor).
    TfrmBilansiKirjeldus(QWidget* owner, TDatabase& db, int reportId);

    TDBGrid* View = nullptr;
    TQuery* queLines = nullptr;
    const int ReportId;
    // The editor's modal run; tests replace it (the editor is handed over before it is shown).
    std::function<void(TfrmBilansikirjeldus_detail&)> RunEditor;

    void ToolbarButton975Click(); // New
    void btnEditClick();
    void ToolbarButton977Click(); // Delete
    void btnExcelClick();
    // The help topic of the Help button and F1.
    QString HelpTopic() const;
    // The focused line (Id 0 when none).
    TStatementLine FocusedLine() const;
    void Refresh(int focusId = 0);

protected:
    void FormShow() override;
    // Runs the editor (RunEditor); a list that keeps the editor's placement wraps it.
    virtual void ShowEditor(TfrmBilansikirjeldus_detail& editor) { RunEditor(editor); }

private:
    QString Translate(const QString& text) const;
    void Edit(const TStatementLine& line, bool adding);
    TDatabase& FDb;
};

// Registers the two list windows with the main window's command dispatch.
void RegisterBilansiKirjeldus();
