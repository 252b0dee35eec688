/*
 * Lists the Polish declarations over the declaration window's own table and data source, so the
 * focused row is also that window's current record. A focus move updates the window's header and
 * its Previous/Next buttons; leaving the list or refreshing it puts the window in view mode. Each
 * of these first asks whether a declaration is being edited and, if so, leaves the window's
 * content alone.
 */
#include "tax/fTaxDeclarationOpenPL.h"

#include "app/uData.h"
#include "platform/db/uMemTable.h"
#include "platform/ui/uDBGrid.h"
#include "tax/fTaxDeclarationPL.h"

#include <QColor>
#include <QKeyEvent>
#include <QPushButton>
#include <utility>

namespace {
TRegisterSetup Vat7ListSetup()
{
    // Names the same layout file as the Estonian/Finnish list, but has its own form name and help
    // topic.
    return {QStringLiteral("frmTaxDeclarationOpenPL"),
            QStringLiteral("Tax Declarations"),
            QStringLiteral("TaxDeclaration"),
            QStringLiteral("grid_opentax.ini"),
            QStringLiteral("forms2.ini"),
            QStringLiteral("16"),
            QString(),
            QStringLiteral("STARTDATE")};
}
} // namespace

TfrmTaxDeclarationOpenPL::TfrmTaxDeclarationOpenPL(TfrmTaxDeclarationPL& declaration)
    : TfrmRegisterBase(&declaration, Vat7ListSetup()), FDeclaration(declaration)
{
    SetDefaultCloseAction(TCloseAction::caHide);
    btnNew->hide();
    btnDel->hide();
    btnRefresh = AddCommand("btnRefresh", QStringLiteral("Refresh"), [this] { btnRefreshClick(); });
    OpenGrid = Grid;
    OpenGrid->setObjectName(QStringLiteral("OpenGrid"));
    // One data source with the declaration window: the row chosen here is the one it shows.
    OpenGrid->SetDataSource(FDeclaration.srcDeclarations);
    OpenGrid->AddColumn(QStringLiteral("OpenGridSTARTDATE"), QStringLiteral("STARTDATE"),
                        QStringLiteral("Period start"));
    OpenGrid->AddColumn(QStringLiteral("OpenGridENDDATE"), QStringLiteral("ENDDATE"),
                        QStringLiteral("Period end"));
    OpenGrid
        ->AddColumn(QStringLiteral("OpenGridTOTALSUM"), QStringLiteral("TOTALSUM"), QStringLiteral("Amount"))
        ->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    OpenGrid->AddColumn(QStringLiteral("OpenGridBATCHINFO"), QStringLiteral("BATCHINFO"),
                        QStringLiteral("Transaction"));
    // Hidden and without a caption, so FormCreate leaves it out of the captions it translates. The
    // cell style handler reads the field by name.
    OpenGrid->AddColumn(QStringLiteral("OpenGridREDBATCH"), QStringLiteral("REDBATCH"), QString())
        ->SetVisible(false);
    OpenGrid->OnFocusedRowChanged = [this](TDBGrid*, int, int) { OpenGridFocusedRecordChanged(); };
    OpenGrid->OnCellClick = [this](TDBGrid*, int, TGridColumn*) { Button1Click(); };
    // Handled on release, when an arrow key has already moved the focus, so Previous/Next are set
    // for the new row. Enter closes the list instead.
    OpenGrid->OnKeyUp = [this](TDBGrid*, QKeyEvent* key) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            btnEditClick();
        else
            Button1Click();
    };
    OpenGrid->OnCellStyle = [](TDBGrid* grid, int row, TGridColumn*, QColor& background, QColor&, QFont&) {
        const QColor colour =
            RowColour(grid->RowValue(row, QStringLiteral("REDBATCH")).toString(), row == grid->FocusedRow());
        // An invalid colour means no marking, and the grid's own background stays.
        if (colour.isValid())
            background = colour;
    };
    CreateForm();
}

QColor TfrmTaxDeclarationOpenPL::RowColour(const QString& redBatch, bool focused)
{
    // The match is exact: "X" gives a red, while "x" or an empty value gives a default QColor, for
    // which isValid() is false.
    if (redBatch != QLatin1String("X"))
        return {};
    return focused ? QColor(255, 0, 0) : QColor(255, 202, 202);
}

void TfrmTaxDeclarationOpenPL::FormCreate()
{
    TfrmRegisterBase::FormCreate(); // translates, restores the layout, adds the count
    // Follows the base call so that these translated captions replace the English ones from the
    // constructor. The columns are found by object name, so a column renamed there must be renamed
    // here too.
    for (const auto& [name, caption] :
         {std::pair{"OpenGridSTARTDATE", "Period start"}, std::pair{"OpenGridENDDATE", "Period end"},
          std::pair{"OpenGridTOTALSUM", "Amount"}, std::pair{"OpenGridBATCHINFO", "Transaction"}})
        OpenGrid->ColumnByName(QLatin1String(name))->SetCaption(T(QLatin1String(caption)));
    TGridSummary sum;
    sum.Kind = TSummaryKind::skSum;
    sum.FieldName = QStringLiteral("TOTALSUM");
    sum.Format = QStringLiteral(",0.00;-,0.00");
    OpenGrid->AddSummary(sum);
    // Latest period first.
    OpenGrid->SortBy(OpenGrid->ColumnByName(QStringLiteral("OpenGridSTARTDATE")), true);
}

void TfrmTaxDeclarationOpenPL::FormClose(TCloseAction& action)
{
    TfrmRegisterBase::FormClose(action); // stores the layout
    // Set after the base call, so the list is hidden whatever action that chose.
    action = TCloseAction::caHide;
}

void TfrmTaxDeclarationOpenPL::OpenGridFocusedRecordChanged()
{
    // During an edit the window shows the work in progress, which a focus move here must not
    // replace with another declaration's header.
    if (FDeclaration.Editing())
        return;
    FDeclaration.ShowCurrentHeader();
    Button1Click();
}

void TfrmTaxDeclarationOpenPL::Button1Click()
{
    FDeclaration.SetPrevNext();
}

void TfrmTaxDeclarationOpenPL::btnEditClick()
{
    Close();
    // The list closes in either case, but view mode is skipped during an edit so that the edit
    // goes on.
    if (!FDeclaration.Editing())
        FDeclaration.SetViewMode();
}

void TfrmTaxDeclarationOpenPL::btnRefreshClick()
{
    if (FDeclaration.Editing())
        return;
    // Taken before the reload, which replaces the rows and may lose the position. With declaration
    // 41 shown, the reload is followed by a search for 41; with 0, meaning none shown, the search
    // is skipped. The result of Locate is not checked, so if 41 has gone, the window shows
    // whichever row the table is on.
    const int shown = FDeclaration.CurrentDeclarationId();
    FDeclaration.LoadDeclarations();
    if (shown != 0)
        FDeclaration.tblDeclarations->Locate(QStringLiteral("DECLARATIONID"), shown);
    FDeclaration.SetViewMode();
}
