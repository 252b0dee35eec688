/*
 * Keeps a grid of departments bound to one filtered table and turns New, Edit and Delete into
 * dialog runs and deletions. The constructor only sets the table up and calls CreateForm;
 * FormCreate opens it before the columns are made. Edit and Delete take their department from the
 * table's current row, where an ID of 0 means there is none. After a saved dialog or a delete, the
 * rows of the data module's own departments table are read again too, if that table is open.
 */
#include "ledger/fDivisions.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "ledger/fCodeListDelete.h"
#include "ledger/fEditDivisions.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>

// The question is passed on as a callback, so RemoveCodeListRow decides when it is put. With ask
// false the callback agrees without showing anything; otherwise the answer 2 is the one that stops
// the deletion.
bool DeleteCodeListRow(const QString& listName, int id, const QString& section, bool ask)
{
    const auto t = [&](const char* text) { return Data->TranslateText(QLatin1String(text), section); };
    return RemoveCodeListRow(listName, id, section, [&] {
        return !ask || ShowDialog(t(DeleteRecordTitle), t(DeleteRecordQuestion), 0, {t("Yes"), t("No")}) != 2;
    });
}

TfrmDivisions::TfrmDivisions(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmDivisions"), QStringLiteral("Departments"),
                               QStringLiteral("Departments"), QStringLiteral("g_divisions.ini"),
                               QStringLiteral("forms.ini"), QStringLiteral("84"),
                               QStringLiteral("DEPARTMENTS"), QStringLiteral("CODE")})
{
    tblDivisions = new TTable(Data ? Data->database : nullptr, QStringLiteral("DIVISIONS"), this);
    tblDivisions->setObjectName(QStringLiteral("tblDivisions"));
    // The reserved row is kept out here, and btnEditClick and btnDelClick turn its ID away once
    // more.
    tblDivisions->SetFilter(QStringLiteral("ID <> 1"));
    tblDivisions->SetFiltered(true);
    tblDivisions->SetIndexFieldNames(QStringLiteral("CODE"));
    BindDataSet(tblDivisions);
    CreateForm();
}

TfrmDivisions::~TfrmDivisions() = default;

QString TfrmDivisions::Country() const
{
    return Localization ? Localization->CountryCode() : QString();
}

void TfrmDivisions::FormCreate()
{
    tblDivisions->Open();
    const struct {
        const char* Name;
        const char* Field;
        const char* Caption;
    } columns[] = {{"colCode", "CODE", "Code"},
                   {"colName", "NAME", "Name"},
                   {"colPrefix", "PREFIX", "Prefix"},
                   {"colInvoiceNr", "INVOICENR", "Next Invoice No."},
                   {"colStockInNr", "STOCKINNR", "Next Inventory In Tr. No."},
                   {"colStockOutNr", "STOCKOUTNR", "Next Inventory Out Tr. No."},
                   {"colProductionNr", "PRODUCTIONNR", "Next Inventory Production Tr. No."},
                   {"colSuffix", "SUFFIX", "Suffix"},
                   {"colStockCheckNr", "STOCKCHECKNR", "Next Inventory Tr. No."},
                   {"colId", "ID", "ID"}};
    for (const auto& c : columns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), T(QLatin1String(c.Caption)));
    // Both columns stay in the grid, only unseen, and ColumnByName can find them because the loop
    // above has already added them.
    for (const char* hidden : {"colStockCheckNr", "colId"})
        Grid->ColumnByName(QLatin1String(hidden))->SetVisible(false);
    // The base step works on finished columns and brings in the stored layout, so a column that
    // must stay hidden whatever was stored is hidden after it.
    TfrmRegisterBase::FormCreate();
    // Finland has no suffixes; the stored layout does not bring the column back.
    if (Country() == QLatin1String("FI"))
        Grid->ColumnByName(QStringLiteral("colSuffix"))->SetVisible(false);
}

void TfrmDivisions::FormShow()
{
    if (tblDivisions->RecordCount() > 0)
        Grid->FocusFirstColumn(0);
    UpdateButtons();
}

// The message comes before the refresh, so the row it speaks of is still in the grid while the
// user reads it.
void TfrmDivisions::ShowRefusal(const QString& text)
{
    Say(text);
    tblDivisions->Refresh();
    UpdateButtons();
}

// New is left out on purpose of the rule: an empty list must still accept its first department.
void TfrmDivisions::UpdateButtons()
{
    const bool rows = tblDivisions->Active() && tblDivisions->RecordCount() > 0;
    btnEdit->setEnabled(rows);
    btnDel->setEnabled(rows);
    btnExcel->setEnabled(rows);
}

// The answer follows the table's cursor, which Refresh and Locate may move, so the click methods
// read it once and keep it in a local.
int TfrmDivisions::FocusedDivisionId() const
{
    if (!tblDivisions->Active() || tblDivisions->RecordCount() == 0)
        return 0;
    return tblDivisions->FieldByName(QStringLiteral("ID"))->AsInteger();
}

// A null row gives an empty dialog whose values carry the ID 0; a given row gives a filled one
// that carries the row's own ID.
void TfrmDivisions::RunDialog(const TDivisionValues* row)
{
    TfrmEditDivisions dialog(this, Country());
    dialog.LoadFields(row, T(QStringLiteral("Department Detail")));
    dialog.EditMode = row != nullptr;
    dialog.ShowModal();
    // The dialog wrote the department; a refused or failed write kept it open until it was dropped.
    if (!dialog.Saved)
        return;
    const int id = dialog.SavedId;
    // The table is ordered by CODE, so a department changed from code 10 to 30 can move; locating
    // it by its saved ID keeps it focused wherever it lands.
    tblDivisions->Refresh();
    tblDivisions->Locate(QStringLiteral("ID"), id);
    if (Data->tblDivisions && Data->tblDivisions->Active())
        Data->tblDivisions->Refresh();
    UpdateButtons();
}

void TfrmDivisions::btnNewClick()
{
    if (!MayChange())
        return;
    RunDialog(nullptr);
}

void TfrmDivisions::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = FocusedDivisionId();
    if (id == 0) {
        Say(QStringLiteral("No departments found to edit"));
        return;
    }
    if (id == ReservedDivisionId)
        return;
    TDivisionValues row;
    try {
        // The department is read from the database and not from the grid, whose rows may be old.
        // The dialog later compares the counters with these values when it saves.
        row = LoadDivision(*Data->database, id);
    } catch (const EDatabaseError& e) {
        // Only the message of a deleted department is handled here; any other database error goes
        // on to the caller.
        if (e.Message() != QLatin1String(DivisionDeletedText))
            throw;
        ShowRefusal(e.Message()); // deleted by another workstation meanwhile
        return;
    }
    RunDialog(&row);
}

void TfrmDivisions::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedDivisionId();
    if (id == 0 || id == ReservedDivisionId)
        return;
    DeleteKeepingRow(
        [&] { return DeleteCodeListRow(QLatin1String(CodeList::Divisions), id, Setup().Section); });
    // This runs whether or not the row went, since the result of the deletion is not looked at
    // here.
    if (Data->tblDivisions && Data->tblDivisions->Active())
        Data->tblDivisions->Refresh();
    UpdateButtons();
}
