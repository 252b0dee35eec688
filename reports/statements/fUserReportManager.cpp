/*
 * Shows the stored user reports in a grid and opens, edits or deletes the chosen one. Refresh
 * fills the grid from the database and keeps each report's ID as item data in the name column;
 * SelectedReport reads it back, and editing and deleting work from that ID and then reload the
 * list. The main window gets here through two hooks that ConnectUserReports sets on it.
 */
#include "reports/statements/fUserReportManager.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "reports/statements/fUserReport.h"
#include "reports/statements/fUserReports.h"
#include "reports/statements/uUserReports.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmUserReportManager::TfrmUserReportManager(QWidget* owner, TDatabase& db)
    : TForm(owner, QStringLiteral("frmUserReportManager")), FDb(db)
{
    SetCaption(QStringLiteral("User Defined Fiancial Statements"));
    // The hook that opens this window keeps no pointer to it, so closing has to free it.
    SetDefaultCloseAction(TCloseAction::caFree);
    SetKeyPreview(true);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const auto button = [this, bar](const char* name, const char* caption) {
        auto* b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        return b;
    };
    btnNew = button("btnNew", "New");
    btnEdit = button("btnEdit", "Edit");
    btnDelete = button("btnDelete", "Delete");
    btnRefresh = button("btnRefresh", "Refresh");
    btnHelp = button("btnHelp", "Help");
    bar->addStretch();
    layout->addLayout(bar);
    grdReports = new QTableWidget(0, 2, this);
    grdReports->setObjectName(QStringLiteral("grdReports"));
    grdReports->setHorizontalHeaderLabels(
        {Translate(QStringLiteral("Name")), Translate(QStringLiteral("Position"))});
    grdReports->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdReports->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Refresh fills cells by row number. With sorting on, Qt could move a row as soon as its first
    // cell is set, and the position would land beside another report.
    grdReports->setSortingEnabled(false);
    layout->addWidget(grdReports);
    connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] {
        // The hook is assigned after construction, so it is looked up at click time. Calling an
        // empty std::function would throw.
        if (ShowHelpTopic)
            ShowHelpTopic(QStringLiteral("111"));
    });
    connect(grdReports, &QTableWidget::cellDoubleClicked, this, [this] {
        // A double click obeys the Edit button's state, so both ways in follow the same rule.
        if (btnEdit->isEnabled())
            btnEditClick();
    });
    if (Data)
        Data->TranslateForm(this, QStringLiteral("UserReports"));
    CreateForm();
}

QString TfrmUserReportManager::Translate(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("UserReports")) : text;
}

void TfrmUserReportManager::Refresh()
{
    // Read before the rows are replaced: setItem deletes the old items, and the IDs go with them.
    const int selected = SelectedReport();
    const auto rows =
        FDb.ExecuteRows(QStringLiteral("select ID, NAME, \"POSITION\" from USER_REPORTS order by "
                                       "\"POSITION\", ID"));
    grdReports->setRowCount(int(rows.size()));
    int focus = 0;
    for (int r = 0; r < int(rows.size()); ++r) {
        auto* name = new QTableWidgetItem(rows[size_t(r)].value(1).toString().trimmed());
        name->setData(Qt::UserRole, rows[size_t(r)].value(0).toInt());
        grdReports->setItem(r, 0, name);
        grdReports->setItem(r, 1, new QTableWidgetItem(QString::number(rows[size_t(r)].value(2).toInt())));
        // Focus follows the ID, not the row number. If report 7 was in row 2 and the report in row
        // 0 is gone, report 7 is found again in row 1. When the selected report itself is gone,
        // focus stays 0.
        if (rows[size_t(r)].value(0).toInt() == selected)
            focus = r;
    }
    if (!rows.empty())
        grdReports->setCurrentCell(focus, 0);
    btnEdit->setEnabled(!rows.empty());
    btnDelete->setEnabled(!rows.empty());
}

int TfrmUserReportManager::SelectedReport() const
{
    // Without a current cell currentRow is -1, item returns null and the result is 0, which the
    // callers take as "none".
    const QTableWidgetItem* item = grdReports->item(grdReports->currentRow(), 0);
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TfrmUserReportManager::FormShow()
{
    Refresh();
    // Showing the window starts at the first row, whatever selection Refresh kept.
    if (grdReports->rowCount() > 0)
        grdReports->setCurrentCell(0, 0);
}

void TfrmUserReportManager::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (key->key() == Qt::Key_F1 && ShowHelpTopic) {
        handled = true;
        ShowHelpTopic(QStringLiteral("111"));
    }
}

void TfrmUserReportManager::OpenEditor(int reportId)
{
    // The editor lives on the stack, so closing must hide it rather than free it. The list is
    // reloaded after any outcome, Cancel included.
    TfrmUserReports editor(this, FDb, reportId);
    editor.SetDefaultCloseAction(TCloseAction::caHide);
    editor.ShowHelpTopic = ShowHelpTopic;
    editor.ShowModal();
    Refresh();
}

void TfrmUserReportManager::btnNewClick()
{
    Refresh();
    OpenEditor(0);
}

void TfrmUserReportManager::btnEditClick()
{
    // ID 0 would make the editor start a new report, so an empty selection has to stop here.
    if (const int id = SelectedReport())
        OpenEditor(id);
}

void TfrmUserReportManager::btnDeleteClick()
{
    const int id = SelectedReport();
    if (!id)
        return;
    // Answer 1 belongs to the first button, Delete; with any other answer the report is kept.
    if (ShowDialog(Translate(QStringLiteral("Confirmation...")),
                   Translate(QStringLiteral("Are you sure you want to delete selected declaration?")), 0,
                   {Translate(QStringLiteral("Delete")), Translate(QStringLiteral("Cancel"))}) != 1)
        return;
    DeleteUserReport(FDb, id);
    Refresh();
}

void ConnectUserReports(TfrmMain& main)
{
    main.OpenUserReport = [&main](const QString& name) { OpenUserReportWindow(main, name); };
    main.OpenUserReportManager = [&main] {
        // Data is read when the hook runs, not when it is set, so it and its database must exist
        // by then.
        auto* manager = new TfrmUserReportManager(&main, *Data->database);
        manager->ShowHelpTopic = [&main](const QString& topic) { main.ShowHelpTopic(topic); };
        manager->Show();
    };
}

void RegisterUserReports()
{
    // The hooks are filled on every main window as it connects its commands, and on one already up.
    RegisterMainWindowPart(QStringLiteral("UserReports"), [](TfrmMain& main) { ConnectUserReports(main); });
    // Connecting a window twice does no harm: the hooks are replaced by equal ones.
    if (frmMain)
        ConnectUserReports(*frmMain);
}
