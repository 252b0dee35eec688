/*
 * Shows the saved declarations in a register grid bound to the declaration window's own data
 * source, so moving the focus here also moves that window's current record. SelectionChanged then
 * has the window redraw itself through viewmode, and btnRefreshClick re-reads the table first.
 * Both raise FRefreshing while they work, because a re-read moves the grid's focus and would
 * otherwise start the same handler again.
 */
#include "tax/fTaxDeclarationOpen.h"

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uQuery.h"
#include "platform/ui/uDBGrid.h"
#include "tax/fTaxDeclaration.h"

#include <QColor>
#include <QKeyEvent>
#include <QPushButton>
#include <utility>

namespace {
TRegisterSetup DeclarationListSetup()
{
    // The values are matched by position, so their order has to follow TRegisterSetup.
    return {QStringLiteral("frmTaxDeclarationOpen"),
            QStringLiteral("Tax Declarations"),
            QStringLiteral("TaxDeclaration"),
            QStringLiteral("grid_opentax.ini"),
            QStringLiteral("forms2.ini"),
            QStringLiteral("7"),
            QString(),
            QStringLiteral("STARTDATE")};
}
} // namespace

TfrmTaxDeclarationOpen::TfrmTaxDeclarationOpen(TfrmTaxDeclaration& declaration)
    : TfrmRegisterBase(&declaration, DeclarationListSetup()), FDeclaration(declaration)
{
    SetDefaultCloseAction(TCloseAction::caHide);
    btnNew->hide();
    btnDel->hide();
    btnRefresh = AddCommand("btnRefresh", QStringLiteral("Refresh"), [this] { btnRefreshClick(); });
    cxDeclarations = Grid;
    // One data source with the declaration window: the row chosen here is the one it shows.
    cxDeclarations->SetDataSource(FDeclaration.srcDeclarations);
    cxDeclarations->AddColumn(QStringLiteral("cxDeclarationsSTARTDATE"), QStringLiteral("STARTDATE"),
                              QStringLiteral("Period start"));
    cxDeclarations->AddColumn(QStringLiteral("cxDeclarationsENDDATE"), QStringLiteral("ENDDATE"),
                              QStringLiteral("Period end"));
    cxDeclarations
        ->AddColumn(QStringLiteral("cxDeclarationsTOTALSUM"), QStringLiteral("TOTALSUM"),
                    QStringLiteral("Amount"))
        ->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    cxDeclarations->AddColumn(QStringLiteral("cxDeclarationsbatchinfo"), QStringLiteral("batchinfo"),
                              QStringLiteral("Transaction"));
    cxDeclarations->OnFocusedRowChanged = [this](TDBGrid*, int, int) { SelectionChanged(); };
    cxDeclarations->OnKeyUp = [this](TDBGrid*, QKeyEvent* key) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            btnEditClick();
    };
    // Colours rows whose "redbatch" is "X": pure red when focused, so the selection still stands
    // out, light red otherwise. Other rows keep the background they came with.
    cxDeclarations->OnCellStyle = [](TDBGrid* grid, int row, TGridColumn*, QColor& background, QColor&,
                                     QFont&) {
        if (grid->RowValue(row, QStringLiteral("redbatch")).toString() == QLatin1String("X"))
            background = row == grid->FocusedRow() ? QColor(Qt::red) : QColor(255, 202, 202);
    };
    // Stays last: FormCreate looks the columns up by name and uses the result unchecked, so they
    // must have been added by then.
    CreateForm();
}

void TfrmTaxDeclarationOpen::FormCreate()
{
    TfrmRegisterBase::FormCreate(); // translates, restores the layout, adds the count
    // Follows the base call so that these translated captions have the last word over the English
    // ones given in the constructor.
    for (const auto& [name, caption] :
         {std::pair{"cxDeclarationsSTARTDATE", "Period start"},
          std::pair{"cxDeclarationsENDDATE", "Period end"}, std::pair{"cxDeclarationsTOTALSUM", "Amount"},
          std::pair{"cxDeclarationsbatchinfo", "Transaction"}})
        cxDeclarations->ColumnByName(QLatin1String(name))->SetCaption(T(QLatin1String(caption)));
    TGridSummary sum;
    sum.Kind = TSummaryKind::skSum;
    sum.FieldName = QStringLiteral("TOTALSUM");
    sum.Format = QStringLiteral(",0.00;-,0.00");
    cxDeclarations->AddSummary(sum);
}

void TfrmTaxDeclarationOpen::FormClose(TCloseAction& action)
{
    TfrmRegisterBase::FormClose(action); // stores the layout
    // Set after the base call, so hiding wins over whatever action that chose.
    action = TCloseAction::caHide;
}

void TfrmTaxDeclarationOpen::SelectionChanged()
{
    // The grid also reports the moves of a re-read (the view closed and opened again): those are
    // the declaration window's own and need no refresh from here, nor do moves while the list is hidden.
    if (FRefreshing || !isVisible() || FDeclaration.Editing() || !FDeclaration.tblDeclarations->Active())
        return;
    FRefreshing = true;
    // The destructor lowers the flag on every way out, an exception included; a flag left up would
    // silence later selection changes.
    const struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FRefreshing};
    FDeclaration.viewmode();
    // A declaration without lines is taken as a sign that another user changed the data. An empty
    // list has no lines either, hence the first test.
    if (!FDeclaration.tblDeclarations->IsEmpty() && FDeclaration.qLines->IsEmpty()) {
        Say(QStringLiteral(
            "Declarations have been changed by another user. Click OK to refresh your database"));
        // This call lowers FRefreshing itself on return, so code that moves the grid should not be
        // added after it.
        btnRefreshClick();
    }
}

void TfrmTaxDeclarationOpen::btnEditClick()
{
    FDeclaration.viewmode();
    Close();
}

void TfrmTaxDeclarationOpen::btnRefreshClick()
{
    // Keeps SelectionChanged quiet while the rows are replaced; the single viewmode below then
    // shows the outcome.
    FRefreshing = true;
    const struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FRefreshing};
    FDeclaration.ReadDeclarations();
    FDeclaration.viewmode();
}
