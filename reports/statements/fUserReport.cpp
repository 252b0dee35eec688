/*
 * Runs one named user report for a period, an optional comparison period and a department, and
 * shows it through a one-period or a two-period layout. The constructor hands the frame a changed
 * host, so this class keeps parameters per report and output is passed on only after a completed
 * run. FormCreate fills the parameters, BuildData computes the result and prepares the table, grid
 * and layout, and FormClose stores the parameters again. A flag shared between the window and the
 * host's output callback links BuildData to the output.
 */
#include "reports/statements/fUserReport.h"
#include "reports/fReportWindows.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "ledger/uDivisions.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSettings>

namespace {

// The frame keeps its parameters per window name; a run window keeps them per report, so the
// frame's own store and first-open defaults are left out and done here.
TReportHost UserReportFrameHost(TReportHost host, const std::shared_ptr<bool>& computed)
{
    // An empty folder keeps the frame from storing parameters itself, and answering false keeps it
    // from applying its first-open defaults. The window keeps the original values in its own
    // members.
    host.PrivateFolder.clear();
    host.IsFirstOpenInRun = [](const QString&) { return false; };
    // A run that ended with its own message sends nothing to the output.
    if (host.Output)
        host.Output = [output = host.Output, computed](TForm* window, TppReport& report,
                                                       const QString& destination, QWidget* grid) {
            // The flag is read when output is requested, not when the callback is made, so it
            // reflects the latest BuildData.
            if (*computed)
                output(window, report, destination, grid);
        };
    return host;
}

} // namespace

// The flag is created here, before the real constructor runs, because the base class needs it
// inside the host while the window needs the same one in FComputed.
TfrmUserReport::TfrmUserReport(QWidget* owner, TDatabase& db, TReportHost host, const QString& reportName)
    : TfrmUserReport(owner, db, std::move(host), reportName, std::make_shared<bool>(false))
{
}

// The host is copied for the frame, not moved, since FPrivateFolder and FIsFirstOpenInRun are
// taken from the original after the base is built. For the same reason the flag is moved into
// FComputed only after the base has its copy.
TfrmUserReport::TfrmUserReport(QWidget* owner, TDatabase& db, TReportHost host, const QString& reportName,
                               std::shared_ptr<bool> computed)
    : TfrmReportWindow(owner, ReportsRow(QStringLiteral("frmUserReport")), db,
                       UserReportFrameHost(host, computed)),
      FReportName(reportName), FPrivateFolder(host.PrivateFolder), FIsFirstOpenInRun(host.IsFirstOpenInRun),
      FComputed(std::move(computed))
{
    EscapeCloses = TEscapeCloses::Never;
    SetCaption(reportName);
    datFrom2 = new TDBDateEdit(Params->parentWidget(), QStringLiteral("datFrom2"));
    datTo2 = new TDBDateEdit(Params->parentWidget(), QStringLiteral("datTo2"));
    auto* comparison = new QWidget(Params->parentWidget());
    auto* row = new QHBoxLayout(comparison);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(datFrom2);
    row->addWidget(datTo2);
    AddParamRow(QStringLiteral("lblComparison"), QStringLiteral("Comparison period:"), comparison);
    // Text that is no date turns into today's date in the comparison boxes.
    for (TDBDateEdit* edit : {datFrom2, datTo2})
        edit->OnInvalidText = [](TDBDateEdit* e, const QString&) { e->SetDate(::Date()); };
    edtDivision =
        AddLookup(QStringLiteral("edtDivision"), QStringLiteral("lblDivision"), QStringLiteral("Department:"),
                  QStringLiteral("select ID, CODE, NAME from DIVISIONS where ID <> 1 order by CODE"),
                  QStringLiteral("f1"));
    cxGrid1 = new TDBGrid(this, QStringLiteral("cxGrid1"));
    cxGrid1->hide();
    rep = std::make_unique<TppReport>(QStringLiteral("rep"));
    rep2 = std::make_unique<TppReport>(QStringLiteral("rep2"));
    // Comes last because FormCreate works on the comparison boxes and the department lookup made
    // above.
    CreateForm();
}

TfrmUserReport::~TfrmUserReport() = default;

// Asks the request type itself, with zeros for the main period, so the window and the run decide
// by the same rule whether there is a second period.
bool TfrmUserReport::Comparison() const
{
    return TUserReportRequest{0, 0, datFrom2->Date(), datTo2->Date()}.Comparison();
}

QString TfrmUserReport::UserParamsFile() const
{
    // The name is the user's text: cleaned, it cannot leave the private folder or make no file.
    return FPrivateFolder + QStringLiteral("params") + CleanFileName(FReportName) + QStringLiteral(".ini");
}

// Reads the keys StoreUserParams writes, in the same group "a"; a key renamed in one must be
// renamed in the other.
void TfrmUserReport::RestoreUserParams()
{
    QSettings ini(UserParamsFile(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("a"));
    const struct {
        const char* Key;
        TDBDateEdit* Edit;
    } dates[] = {{"datFrom.Date", datFrom},
                 {"datFrom2.Date", datFrom2},
                 {"datTo.Date", datTo},
                 {"datTo2.Date", datTo2}};
    for (const auto& d : dates) {
        TDateTime date = 0;
        const QString text = ini.value(QLatin1String(d.Key)).toString();
        // A missing, empty or unreadable value gives EmptyDate, so an absent file simply leaves
        // the dates empty.
        d.Edit->SetDate(TryIsoTextToDateTime(text, date) ? date : EmptyDate);
    }
    const QString division = ini.value(QStringLiteral("f1.Text")).toString();
    // Empty text means no department and becomes a null key, while "4" selects department 4.
    edtDivision->SetKeyValue(division.isEmpty() ? QVariant() : QVariant(division.toInt()));
}

// Dates go out as ISO text, which does not depend on the user's date format, and an empty choice
// goes out as empty text.
void TfrmUserReport::StoreUserParams()
{
    QSettings ini(UserParamsFile(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("a"));
    // Day numbers up to 1 count as no date and are written as empty text, which RestoreUserParams
    // turns back into EmptyDate.
    const auto text = [](TDBDateEdit* e) { return e->Date() > 1 ? DateToIsoText(e->Date()) : QString(); };
    ini.setValue(QStringLiteral("datFrom.Date"), text(datFrom));
    ini.setValue(QStringLiteral("datFrom2.Date"), text(datFrom2));
    ini.setValue(QStringLiteral("datTo.Date"), text(datTo));
    ini.setValue(QStringLiteral("datTo2.Date"), text(datTo2));
    ini.setValue(QStringLiteral("f1.Text"),
                 edtDivision->KeyValue().isNull() ? QString() : edtDivision->KeyValue().toString());
}

// The inherited part runs first, as QuickPeriod is used right after it. The parameters are then
// filled, and only at the end are the change handlers attached.
void TfrmUserReport::FormCreate()
{
    TfrmReportWindow::FormCreate();
    // QuickPeriod gets plain pointers to these views, so the window owns them and must keep them
    // for as long as QuickPeriod may use them.
    FFrom2View = std::make_unique<TQuickPeriodDateBox>(datFrom2);
    FTo2View = std::make_unique<TQuickPeriodDateBox>(datTo2);
    QuickPeriod->From2Edit = FFrom2View.get();
    QuickPeriod->To2Edit = FTo2View.get();
    // The frame was given no folder, so the placement file has to be set here from the original
    // one.
    if (!FPrivateFolder.isEmpty())
        SetPlacementFile(FPrivateFolder + QStringLiteral("forms.ini"));
    // There are three cases. On a report's first opening, or with no callback, the period runs
    // from 1 January to today: opened on 15 May, it is 1 January to 15 May, with no comparison and
    // no department. On a later opening the stored parameters return. Without a folder only the
    // comparison dates are cleared.
    if (!FIsFirstOpenInRun || FIsFirstOpenInRun(FReportName)) {
        const TDateTime today = ::Date();
        int y = 0, m = 0, d = 0;
        DecodeDate(today, y, m, d);
        datFrom->SetDate(EncodeDate(y, 1, 1));
        datTo->SetDate(today);
        datFrom2->SetDate(EmptyDate);
        datTo2->SetDate(EmptyDate);
        edtDivision->SetKeyValue(QVariant());
    } else if (!FPrivateFolder.isEmpty()) {
        RestoreUserParams();
    } else {
        datFrom2->SetDate(EmptyDate);
        datTo2->SetDate(EmptyDate);
    }
    // Matches the period choice to the dates just filled in; the comparison boxes have no handler
    // yet that would do it.
    QuickPeriod->SyncChoice();
    // Attached after the dates are set, so the filling above does not set off these handlers.
    // SyncEnabled lets QuickPeriod's synchronising be switched off while dates change.
    for (TDBDateEdit* edit : {datFrom2, datTo2})
        edit->OnChange = [this](TDBDateEdit*) {
            if (QuickPeriod && QuickPeriod->SyncEnabled)
                QuickPeriod->SyncChoice();
        };
}

void TfrmUserReport::FormShow()
{
    TfrmReportWindow::FormShow();
    // The box is offered whenever the company has departments, also for a report whose formulas
    // name departments of their own: a reference without one still follows the choice.
    const bool departments = HasOwnDivisions(Db());
    // Hiding the box also matters for the run: BuildData ignores a hidden department box, even
    // when a restored key is still in it.
    edtDivision->setVisible(departments);
    edtDivision->setEnabled(departments);
    if (QWidget* label = findChild<QWidget*>(QStringLiteral("lblDivision")))
        label->setVisible(departments);
}

// The handlers are removed before the inherited closing, so a late date change cannot reach
// QuickPeriod. Parameters are stored afterwards, and a failure there is logged so that it does not
// stop the window from closing.
void TfrmUserReport::FormClose(TCloseAction& action)
{
    for (TDBDateEdit* edit : {datFrom2, datTo2})
        edit->OnChange = {};
    TfrmReportWindow::FormClose(action);
    if (FPrivateFolder.isEmpty())
        return;
    try {
        StoreUserParams();
    } catch (const Exception& e) {
        LogProblem(e);
    }
}

// The flag goes false first and true only at the very end, so an early return or an exception on
// the way leaves the output blocked, even if an earlier run succeeded.
void TfrmUserReport::BuildData()
{
    *FComputed = false;
    TUserReportRequest request;
    request.From = datFrom->Date();
    request.To = datTo->Date();
    // The second period is copied only when it counts as a comparison; otherwise the request keeps
    // its default values there.
    if (Comparison()) {
        request.From2 = datFrom2->Date();
        request.To2 = datTo2->Date();
    }
    // isHidden tells whether the box itself was hidden, whereas isVisible would also be false
    // while a parent window is not shown. A null key converts to 0, which stands for no
    // department.
    const bool departments = edtDivision->isEnabled() && !edtDivision->isHidden();
    request.DepartmentId = departments ? edtDivision->KeyValue().toInt() : 0;
    TUserReportMessages messages;
    messages.Show = [](const QString& text) { ShowInMessageWindow(text); };
    messages.Translate = [this](const QString& text) { return Translate(text); };
    Result = RunUserReport(Db(), FReportName, request, messages);
    // Any other ending leaves the table, grid and layouts as they were.
    if (Result.End != TUserReportRunEnd::Done)
        return;

    const bool two = request.Comparison();
    std::vector<QVariantList> rows;
    // Lines marked as not shown are dropped for a single period but kept when two are compared.
    for (const TUserReportRow& r : Result.Rows) {
        if (!two && !r.Line.Shown())
            continue;
        const auto amount = [](const std::optional<double>& v) {
            return v ? ReportAmountText(*v) : QString();
        };
        // The values must follow the column list given to FillMemoryTable below. The first
        // period's number goes last, into TOTAL, the second's into TOTALSUM2; their formatted
        // texts go into TOTALTEXT and TOTAL2TEXT. FORHELP stays null.
        rows.push_back({r.Line.Show, r.Line.Id, r.ParentId, r.Line.LineNo, r.Line.Description,
                        r.Line.Calculation, r.TotalSum, r.Line.HidenLineNo, QVariant(),
                        r.Value2 ? QVariant(*r.Value2) : QVariant(), r.Protsent, amount(r.Value),
                        amount(r.Value2), r.Value ? QVariant(*r.Value) : QVariant()});
    }
    if (!queRows)
        queRows = new TQuery(nullptr, this);
    FillMemoryTable(*queRows, QStringLiteral("TBL_MEM_FOR_REPORT"),
                    {QStringLiteral("SHOW TEXT"), QStringLiteral("ID INTEGER"),
                     QStringLiteral("PARENT_ID INTEGER"), QStringLiteral("LINENO TEXT"),
                     QStringLiteral("DESCRIPTION TEXT"), QStringLiteral("CALCULATION TEXT"),
                     QStringLiteral("TOTALSUM TEXT"), QStringLiteral("HIDENLINENO INTEGER"),
                     QStringLiteral("FORHELP INTEGER"), QStringLiteral("TOTALSUM2 REAL"),
                     QStringLiteral("PROTSENT TEXT"), QStringLiteral("TOTALTEXT TEXT"),
                     QStringLiteral("TOTAL2TEXT TEXT"), QStringLiteral("TOTAL REAL")},
                    rows);
    // The columns are rebuilt on each run because their number depends on the comparison: two for
    // one period, four for two. The data source is set once and stays.
    cxGrid1->ClearColumns();
    if (!cxGrid1->DataSource())
        cxGrid1->SetDataSource(new TDataSource(queRows, this));
    cxGrid1->AddColumn(QStringLiteral("colDescription"), QStringLiteral("DESCRIPTION"),
                       Translate(QStringLiteral("Description")));
    if (two) {
        cxGrid1->AddColumn(QStringLiteral("colTotal"), QStringLiteral("TOTAL"),
                           Translate(QStringLiteral("Period I")));
        cxGrid1->AddColumn(QStringLiteral("colTotal2"), QStringLiteral("TOTALSUM2"),
                           Translate(QStringLiteral("Period II")));
        cxGrid1->AddColumn(QStringLiteral("colProtsent"), QStringLiteral("PROTSENT"),
                           Translate(QStringLiteral("% - raise ")));
    } else {
        cxGrid1->AddColumn(QStringLiteral("colTotal"), QStringLiteral("TOTAL"),
                           Translate(QStringLiteral("Total")));
    }

    // Both reports read the same table, but each has its own pipeline, added the first time that
    // report is used.
    TppReport& report = two ? *rep2 : *rep;
    report.ClearLayout();
    if (!report.FindPipeline(QStringLiteral("Rows")))
        report.AddPipeline(QStringLiteral("Rows"), queRows);
    LoadLayout(report, two ? QStringLiteral("UserReport2.json") : QStringLiteral("UserReport.json"), {});
    SetLabel(report, QStringLiteral("lblTitle"), FReportName);
    SetLabel(report, QStringLiteral("lblPeriodValue"),
             datFrom->Text() + QStringLiteral(" - ") + datTo->Text());
    if (two)
        SetLabel(report, QStringLiteral("lblPeriod2Value"),
                 datFrom2->Text() + QStringLiteral(" - ") + datTo2->Text());
    // The name is queried only for a chosen department; otherwise both department labels are
    // hidden.
    const bool division = departments && request.DepartmentId > 0;
    const QString divisionName =
        division ? Db().ExecuteScalar(QStringLiteral("select NAME from DIVISIONS where ID = ?"),
                                      {request.DepartmentId})
                       .toString()
                 : QString();
    SetLabel(report, QStringLiteral("lblDepartment"), Translate(QStringLiteral("Department:")), division);
    SetLabel(report, QStringLiteral("lblDepartmentValue"), divisionName, division);
    SetLabel(report, QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(report, QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
    *FComputed = true;
}

// Must pick the same report that BuildData prepared. Before a completed run it falls back to the
// one-period report, even if comparison dates are already entered.
TppReport& TfrmUserReport::Report()
{
    return Comparison() && Result.End == TUserReportRunEnd::Done ? *rep2 : *rep;
}

QWidget* TfrmUserReport::Grid()
{
    return cxGrid1;
}

// Sets visibility along with the text, so a label hidden by one call is shown again by the next
// unless told otherwise. Names the layout lacks are skipped.
void TfrmUserReport::SetLabel(TppReport& report, const QString& name, const QString& text, bool visible)
{
    if (TppComponent* c = report.FindComponent(name)) {
        c->Text = text;
        c->Visible = visible;
    }
}

// Each call makes a new window, so the same report may be open more than once. Data and its
// database must exist before this is called, as both are used unchecked.
TfrmUserReport* OpenUserReportWindow(TfrmMain& main, const QString& reportName)
{
    auto* window = new TfrmUserReport(&main, *Data->database, MainWindowReportHost(main), reportName);
    window->Show();
    return window;
}
