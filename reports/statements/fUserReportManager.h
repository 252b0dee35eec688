#pragma once
// The list of user reports ("User Reports" of the main window): New, Edit and Delete, the editor
// opened modally for the chosen report. Also the user reports' entry from the main window.

#include "platform/ui/uForm.h"

class QPushButton;
class QTableWidget;
class TDatabase;
class TfrmMain;

class TfrmUserReportManager : public TForm {
    Q_OBJECT
public:
    TfrmUserReportManager(QWidget* owner, TDatabase& db);

    QTableWidget* grdReports = nullptr;
    QPushButton *btnNew = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnRefresh = nullptr,
                *btnHelp = nullptr;
    std::function<void(const QString& topic)> ShowHelpTopic;

    void Refresh();
    void btnNewClick();
    void btnEditClick();
    void btnDeleteClick();
    // The report of the selected row; 0 when none.
    int SelectedReport() const;

protected:
    void FormShow() override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    QString Translate(const QString& text) const;
    void OpenEditor(int reportId);
    TDatabase& FDb;
};

// Fills the main window's two user-report hooks.
void ConnectUserReports(TfrmMain& main);
// Registers the user-report windows: the hooks are filled when the main window already exists, else
// by ConnectUserReports once it does.
void RegisterUserReports();
