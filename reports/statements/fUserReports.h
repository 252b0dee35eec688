#pragma once
// The editor of one user report: its name, its place among the main window's commands and its
// lines (description, formula, line number, shown or hidden). Save checks the report as the run
// would compute it and writes it in one unit; Cancel leaves the stored report as it was.

#include "platform/ui/uForm.h"
#include "reports/statements/uUserReports.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TDatabase;

class TfrmUserReports : public TForm {
    Q_OBJECT
public:
    // reportId 0: a new report.
    TfrmUserReports(QWidget* owner, TDatabase& db, int reportId);

    QLineEdit* edtName = nullptr;
    QComboBox* cbPosition = nullptr;
    QTableWidget* grdLines = nullptr;
    QPushButton *btnSave = nullptr, *btnCancel = nullptr;
    QPushButton *btnInsert = nullptr, *btnDelete = nullptr, *btnUp = nullptr, *btnDown = nullptr;
    TUserReportDraft Draft;
    bool Saved = false;
    // The line painted while a message about its line reference is open (-1: none).
    int Highlighted = -1;

    // The grid's columns.
    enum { ColDescription, ColCalculation, ColLineNo, ColShow };

    bool btnSaveClick();
    void btnCancelClick();
    void btnInsertClick();
    void btnDeleteClick();
    void MoveClick(bool up);
    // The ellipsis of the formula cell: the picker's reference appended to the focused line's formula.
    void AddAccountClick();
    int CurrentLine() const;
    // Enter or Tab in the "Line No." or "Show" cell: the line's formula checked, then on to the next
    // line (a new one after the last); false when the check keeps the focus on the line.
    bool LineKey();
    std::function<void(const QString& topic)> ShowHelpTopic;

protected:
    void FormCloseQuery(bool& canClose) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    // Saves the report as the editor shows it; false when a check refused it (told) and the editor stays.
    bool SaveDraft();
    QString Translate(const QString& text) const;
    TUserReportMessages Messages() const;
    void FillPositions();
    void ReadGrid();
    void WriteGrid(int focus);

    TDatabase& FDb;
    bool FClosing = false;
};
