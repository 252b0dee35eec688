/*
 * Presents the undeleted country rows of the shared COMBO table and lets the user add, change and
 * delete them. The table filter limits the grid to those rows, and FocusedCountryId turns the
 * focused one into its Autoinc key. New and Edit each prepare a TfrmEditCountries and give it to
 * RunDialog, which attaches the write, shows it and finds the saved row again. The data module has
 * its own table on the same data, so it is refreshed after each dialog and delete.
 */
#include "ledger/fCountries.h"

#include "app/uData.h"
#include "ledger/fDivisions.h"
#include "ledger/fEditCountries.h"
#include "ledger/uCountries.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>

TfrmCountries::TfrmCountries(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmCountries"), QStringLiteral("Countries"),
                               QStringLiteral("Countries"), QStringLiteral("g_countries.ini"),
                               QStringLiteral("forms.ini"), QStringLiteral("79"), QStringLiteral("SETTINGS"),
                               QStringLiteral("Value1")})
{
    tblCombo = new TTable(Data ? Data->database : nullptr, QStringLiteral("COMBO"), this);
    tblCombo->setObjectName(QStringLiteral("tblCombo"));
    tblCombo->SetIndexFieldNames(QStringLiteral("CODE"));
    BindDataSet(tblCombo);
    CreateForm();
}

TfrmCountries::~TfrmCountries() = default;

void TfrmCountries::AddColumns()
{
    // Clearing first lets this run twice on one grid: once to build the columns and again to
    // restore the designed set without doubling them.
    Grid->ClearColumns();
    Grid->AddColumn(QStringLiteral("colCode"), QStringLiteral("CODE"), T(QStringLiteral("Code")), 60);
    Grid->AddColumn(QStringLiteral("colName"), QStringLiteral("Value1"), T(QStringLiteral("Name")), 250);
    TGridColumn* eu = Grid->AddColumn(QStringLiteral("colEUMember"), QStringLiteral("ValueFloat"),
                                      T(QStringLiteral("EU Member")), 80);
    // ValueFloat holds the membership as a number: 1 shows a tick and 0 an empty box.
    eu->SetKind(TColumnKind::ckCheck);
    eu->ValueChecked = 1;
    eu->ValueUnchecked = 0;
    // Column names come from the field names: "Type" gives colType and "Deleted" gives colDeleted,
    // both present but invisible.
    for (const char* hidden : {"Type", "Deleted"})
        Grid->AddColumn(QStringLiteral("col") + QLatin1String(hidden), QLatin1String(hidden),
                        QLatin1String(hidden))
            ->SetVisible(false);
}

void TfrmCountries::FormCreate()
{
    // The grid's own filter: it stands whatever a stored layout says.
    tblCombo->SetFilter(QStringLiteral("Type = 'country' AND Deleted = '-'"));
    // Switched on before Open, so the table never shows rows of other types in the grid.
    tblCombo->SetFiltered(true);
    tblCombo->Open();
    AddColumns();
    // Whatever this step does to the columns is dropped when AddColumns runs again below, since
    // that clears the grid first.
    TfrmRegisterBase::FormCreate();
    // This register looks for "development.txt" in the private folder: then the designed columns.
    if (QFileInfo::exists(RegisterPrivateFolder() + QStringLiteral("development.txt")))
        AddColumns();
}

void TfrmCountries::FormShow()
{
    if (tblCombo->RecordCount() > 0)
        Grid->FocusFirstColumn(0);
}

int TfrmCountries::FocusedCountryId() const
{
    // A closed table is tested before its rows are counted. Callers take 0 as "nothing focused"
    // and stop there.
    if (!tblCombo->Active() || tblCombo->RecordCount() == 0)
        return 0;
    return tblCombo->FieldByName(QStringLiteral("Autoinc"))->AsInteger();
}

void TfrmCountries::RunDialog(TfrmEditCountries& dialog)
{
    // Callers fill in the values and set the focus beforehand; this part is the same for a new and
    // an existing country.
    dialog.SetCaption(T(QStringLiteral("Country Detail")));
    dialog.chkEUMember->setText(T(QStringLiteral("EU Member")));
    int id = 0;
    // A refusal found at the write (another workstation took the code or deleted the row) keeps
    // the dialog open.
    dialog.Writer.Write = [&] { id = SaveCountry(*Data->database, dialog.Values()); };
    dialog.ShowModal();
    // The reread must precede Locate, or a country just added would not yet be among the rows
    // searched. It also runs after a cancel.
    tblCombo->Refresh();
    if (dialog.Saved)
        tblCombo->Locate(QStringLiteral("Autoinc"), id);
    // Only an open table is refreshed; a closed one reads current rows when it is next opened.
    if (Data->tblCombo && Data->tblCombo->Active())
        Data->tblCombo->Refresh();
}

void TfrmCountries::btnNewClick()
{
    if (!MayChange())
        return;
    TfrmEditCountries dialog(this);
    dialog.cbCountryList->setFocus();
    RunDialog(dialog);
}

void TfrmCountries::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = FocusedCountryId();
    if (id == 0) {
        Say(QStringLiteral("No countries found to edit"));
        return;
    }
    TfrmEditCountries dialog(this);
    // The id ties the dialog to the existing row; btnNewClick leaves it unset.
    dialog.Id = QString::number(id);
    dialog.edtCountryName->setText(tblCombo->FieldByName(QStringLiteral("Value1"))->AsString());
    dialog.SelectCode(tblCombo->FieldByName(QStringLiteral("CODE"))->AsString());
    // Uses the same rule as the grid column: 1 ticks the box, and any other number leaves it
    // empty.
    dialog.chkEUMember->setChecked(tblCombo->FieldByName(QStringLiteral("ValueFloat"))->AsFloat() == 1);
    RunDialog(dialog);
}

void TfrmCountries::btnDelClick()
{
    if (!MayChange())
        return;
    // Read once before the delete starts, so the row removed is the one focused at the click.
    const int id = FocusedCountryId();
    if (id == 0)
        return;
    DeleteKeepingRow(
        [&] { return DeleteCodeListRow(QLatin1String(CodeList::Countries), id, Setup().Section); });
    if (Data->tblCombo && Data->tblCombo->Active())
        Data->tblCombo->Refresh();
}
