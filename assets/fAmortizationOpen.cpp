#include "assets/fAmortizationOpen.h"

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "assets/fAmortization.h"
#include "assets/uAmortRun.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace amortization_open {

TRegisterSetup AmortizationOpenSetup()
{
    TRegisterSetup s;
    s.Name = QStringLiteral("frmAmortizationOpen");
    s.Caption = QStringLiteral("Fixed Asset Depreciations");
    s.Section = QStringLiteral("AmortOpen");
    s.LayoutFile = QStringLiteral("grid_amortization.ini");
    s.PlacementFile = QStringLiteral("forms2.ini");
    s.HelpTopic = QStringLiteral("6");
    s.CountField = QStringLiteral("PeriodStart");
    return s;
}

struct TAmortOpenColumn {
    const char* Name;
    const char* Field;
    const char* Caption;
    int Width;
};
const TAmortOpenColumn AmortOpenColumns[] = {{"colFrom", "PeriodStart", "From", 90},
                                             {"colTo", "PeriodEnd", "To", 90},
                                             {"colTotal", "TOTALSUM", "Total Expense", 110},
                                             {"colBatch", "BATCHINFO", "Transaction No", 120}};

} // namespace amortization_open

using namespace amortization_open;

TfrmAmortizationOpen::TfrmAmortizationOpen(QWidget* owner, TfrmAmortization& runWindow)
    : TfrmRegisterBase(owner, AmortizationOpenSetup()), FRunWindow(runWindow)
{
    SetDefaultCloseAction(TCloseAction::caHide);
    btnNew->hide();
    btnDel->hide();
    btnRefresh = AddCommand("btnRefresh", QStringLiteral("New Item"), [this] { btnRefreshClick(); });
    btnRefresh->setToolTip(QStringLiteral("Refresh"));
    tblRuns = new TTable(this);
    tblRuns->SetName(QStringLiteral("tblRuns"));
    if (Data)
        tblRuns->SetDatabase(Data->database);
    tblRuns->SetTableName(QStringLiteral("AMORT"));
    tblRuns->SetIndexFieldNames(QStringLiteral("PeriodStart;ID"));
    tblRuns->SetReadOnly(true);
    BindDataSet(tblRuns);
    for (const TAmortOpenColumn& c : AmortOpenColumns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), QLatin1String(c.Caption), c.Width);
    for (const char* name : {"colFrom", "colTo"})
        Grid->ColumnByName(QLatin1String(name))->SetKind(TColumnKind::ckDate);
    TGridColumn* total = Grid->ColumnByName(QStringLiteral("colTotal"));
    total->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    total->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A run to be saved again: light red, pure red while focused.
    Grid->OnCellStyle = [this](TDBGrid* grid, int row, TGridColumn*, QColor& background, QColor&, QFont&) {
        if (grid->RowValue(row, QStringLiteral("NOTOK")).toString() == QLatin1String("X"))
            background = row == grid->FocusedRow() ? QColor(255, 0, 0) : QColor(255, 202, 202);
    };
    Grid->OnDblClick = [this](TDBGrid*) { OpenGridDblClick(); };
    Grid->OnCellClick = [this](TDBGrid*, int, TGridColumn*) { OpenGridCellClick(); };
    Grid->OnKeyUp = [this](TDBGrid*, QKeyEvent* key) { OpenGridKeyUp(key->key()); };
    Timer1 = new TTimer(this, QStringLiteral("Timer1"), 200, false);
    Timer1->OnTimer = [this](TTimer*) { Timer1Timer(); };
    resize(480, 360);
    CreateForm();
}

TfrmAmortizationOpen::~TfrmAmortizationOpen() = default;

void TfrmAmortizationOpen::FormCreate()
{
    TfrmRegisterBase::FormCreate();
    for (const TAmortOpenColumn& c : AmortOpenColumns)
        Grid->ColumnByName(QLatin1String(c.Name))->SetCaption(T(QLatin1String(c.Caption)));
    TGridSummary sum;
    sum.Kind = TSummaryKind::skSum;
    sum.FieldName = QStringLiteral("TOTALSUM");
    sum.Format = QStringLiteral(",0.00;-,0.00");
    Grid->AddSummary(sum);
}

void TfrmAmortizationOpen::FormShow()
{
    tblRuns->Close();
    tblRuns->Open();
    FocusRun(AmortRunSet().Current());
}

int TfrmAmortizationOpen::FocusedRunId() const
{
    return tblRuns->Active() && !tblRuns->IsEmpty() ? tblRuns->FieldByName(QStringLiteral("ID"))->AsInteger()
                                                    : 0;
}

void TfrmAmortizationOpen::FocusRun(int id)
{
    if (tblRuns->Active() && id != 0)
        tblRuns->Locate(QStringLiteral("ID"), id);
}

void TfrmAmortizationOpen::ClearGridFilter()
{
    // The grid forgets its search text on Esc, as when the user presses it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(Grid->View(), &escape);
}

bool TfrmAmortizationOpen::Consistent() const
{
    return FRunWindow.ShowsStoredLines();
}

void TfrmAmortizationOpen::FollowRow()
{
    FRunWindow.ShowRun(FocusedRunId());
}

void TfrmAmortizationOpen::ShowChanged()
{
    ShowInMessageWindow(
        Data ? Data->TranslateText(QLatin1String(AmortText::RunsChanged), QLatin1String(AmortText::Section))
             : QLatin1String(AmortText::RunsChanged));
}

void TfrmAmortizationOpen::OpenGridCellClick()
{
    if (!Consistent()) {
        // The message waits for the double click that may follow, so that it cannot close the list.
        TimerFlag = true;
        Timer1->SetEnabled(true);
        return;
    }
    FollowRow();
}

void TfrmAmortizationOpen::Timer1Timer()
{
    Timer1->SetEnabled(false);
    ShowChanged();
    QApplication::processEvents();
    btnRefreshClick();
    TimerFlag = false;
}

void TfrmAmortizationOpen::OpenGridKeyUp(int key)
{
    if (!Consistent()) {
        ShowChanged();
        btnRefreshClick();
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        btnEditClick();
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        FollowRow();
        break;
    default:
        break;
    }
}

void TfrmAmortizationOpen::OpenGridDblClick()
{
    if (!TimerFlag)
        Close();
}

void TfrmAmortizationOpen::btnEditClick()
{
    Close();
}

void TfrmAmortizationOpen::btnRefreshClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int id = FocusedRunId();
    FRunWindow.btnRefreshDataClick();
    tblRuns->Close();
    tblRuns->Open();
    FocusRun(id);
    FRunWindow.ShowRun(FocusedRunId());
    QApplication::restoreOverrideCursor();
}
