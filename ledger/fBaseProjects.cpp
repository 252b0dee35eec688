/*
 * Serves two lists, projects and cost centers, with one window class. The window's name, given to
 * the constructor, fixes the kind, and the kind selects the table, captions, settings files and
 * messages; TfrmBaseExpenses merely supplies its name. New and Edit both end in RunDialog, which
 * lets the dialog write through a callback and then passes the stored id to ShowStoredRow. That
 * step and the deletion also receive the matching table held by Data.
 */
#include "ledger/fBaseProjects.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "ledger/fCodeListDelete.h"
#include "ledger/fEditBaseProjects.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>

namespace {

// Only frmBaseExpenses, in upper or lower case, means cost centers; every other name falls back to
// projects.
TDimensionKind BaseProjectsKindOf(const QString& name)
{
    return name.compare(QLatin1String("frmBaseExpenses"), Qt::CaseInsensitive) == 0
               ? TDimensionKind::CostCentre
               : TDimensionKind::Project;
}

// Works from the name and not from FKind, because the base class is constructed with this setup
// before FKind is initialised.
TRegisterSetup BaseProjectsSetup(const QString& name)
{
    const bool project = BaseProjectsKindOf(name) == TDimensionKind::Project;
    return {name,
            project ? QStringLiteral("Projects") : QStringLiteral("Cost Centers"),
            QStringLiteral("CostCentersProjects"),
            project ? QStringLiteral("g_baseprojects.ini") : QStringLiteral("g_baseexpenses.ini"),
            QStringLiteral("forms2.ini"),
            QLatin1String(DimensionSetup(BaseProjectsKindOf(name)).HelpTopic),
            project ? QStringLiteral("PROJECTS") : QStringLiteral("COSTCENTERS"),
            QStringLiteral("CODE")};
}

} // namespace

TfrmBaseProjects::TfrmBaseProjects(QWidget* owner, const QString& name)
    : TfrmRegisterBase(owner, BaseProjectsSetup(name)), FKind(BaseProjectsKindOf(name))
{
    tblRows = new TTable(Data ? Data->database : nullptr, QLatin1String(DimensionSetup(FKind).Table), this);
    tblRows->setObjectName(FKind == TDimensionKind::Project ? QStringLiteral("tblProjects")
                                                            : QStringLiteral("tblExpenses"));
    tblRows->SetIndexFieldNames(QStringLiteral("CODE"));
    BindDataSet(tblRows);
    CreateForm();
}

TfrmBaseProjects::~TfrmBaseProjects() = default;

TfrmBaseExpenses::TfrmBaseExpenses(QWidget* owner)
    : TfrmBaseProjects(owner, QStringLiteral("frmBaseExpenses"))
{
}

void TfrmBaseProjects::FormCreate()
{
    tblRows->Open();
    Grid->AddColumn(QStringLiteral("colCode"), QStringLiteral("CODE"), T(QStringLiteral("Code")), 80);
    Grid->AddColumn(QStringLiteral("colName"), QStringLiteral("NAME"), T(QStringLiteral("Name")), 250);
    // Older rows may hold the date editors' empty value: shown as no date.
    Grid->AddColumn(QStringLiteral("colEnded"), QStringLiteral("ENDED"), T(QStringLiteral("End Date")), 90)
        ->OnGetDisplayText = [this](TGridColumn* c, int row, QString& out) {
        // A cell is cleared when its text is no readable date or equals EmptyDate. For a real date
        // the text already in out is left alone.
        TDateTime ended = EmptyDate;
        if (!TryIsoTextToDateTime(Grid->RowValue(row, c->FieldName()).toString(), ended) ||
            DateToIsoText(ended) == DateToIsoText(EmptyDate))
            out.clear();
    };
    TfrmRegisterBase::FormCreate();
}

TTable* TfrmBaseProjects::SharedTable() const
{
    // Null without Data, so callers pass on a pointer that may be null.
    if (!Data)
        return nullptr;
    return FKind == TDimensionKind::Project ? Data->tblProjects : Data->tblExpenses;
}

int TfrmBaseProjects::FocusedId() const
{
    if (tblRows->RecordCount() == 0)
        return 0;
    return tblRows->FieldByName(QStringLiteral("ID"))->AsInteger();
}

void TfrmBaseProjects::SetButtons()
{
    // Cost centers keep their buttons as they are; on an empty list the Edit and Delete handlers
    // answer with a message.
    if (FKind != TDimensionKind::Project)
        return;
    const bool any = tblRows->RecordCount() > 0;
    btnEdit->setEnabled(any);
    btnDel->setEnabled(any);
    btnExcel->setEnabled(any);
}

void TfrmBaseProjects::RunDialog(const TDimensionValues& values)
{
    TfrmEditBaseProjects dialog(this, FKind);
    dialog.SetValues(values);
    int saved = 0;
    // Runs while the dialog is open and reads the fields at that moment, not the values given at
    // the start. Both captured locals outlive ShowModal.
    dialog.Writer.Write = [&] { saved = SaveDimension(*Data->database, FKind, dialog.Values()); };
    dialog.ShowModal();
    // An id of 0 stands for nothing saved.
    ShowStoredRow(dialog.Saved ? saved : 0, SharedTable());
}

void TfrmBaseProjects::btnNewClick()
{
    if (!MayChange())
        return;
    RunDialog({});
    // The first project added to an empty list has to enable Edit, Delete and Excel.
    SetButtons();
}

void TfrmBaseProjects::btnEditClick()
{
    if (!MayChange())
        return;
    if (tblRows->RecordCount() == 0) {
        Say(QLatin1String(DimensionSetup(FKind).NoneToEditText));
        return;
    }
    TDimensionValues values;
    try {
        // Loaded afresh, so the dialog does not start from an outdated list row.
        values = LoadDimension(*Data->database, FKind, FocusedId());
    } catch (const EDatabaseError& e) {
        // Deleted by another workstation since the list was read.
        if (e.Message() != QLatin1String(DimensionDeletedText))
            throw;
        Say(e.Message());
        tblRows->Refresh();
        return;
    }
    RunDialog(values);
}

void TfrmBaseProjects::btnDelClick()
{
    if (!MayChange())
        return;
    const TDimensionSetup& setup = DimensionSetup(FKind);
    if (tblRows->RecordCount() == 0) {
        Say(QLatin1String(setup.NoneToDeleteText));
        return;
    }
    DeleteListRecord(
        *this, QLatin1String(setup.ListName), FocusedId(), Setup().Section,
        [&] {
            // Only the first button, Delete, answers 1; any other result keeps the record.
            return ShowDialog(T(QStringLiteral("Confirmation...")), T(QLatin1String(setup.DeleteQuestion)), 0,
                              {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) == 1;
        },
        SharedTable());
    // Deleting the last project must disable the buttons again.
    SetButtons();
}
