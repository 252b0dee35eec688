/*
 * Adds a comparison period and a department to the shared statement window and fixes its report to
 * the income statement. The base class does the common work, and the overrides here check the
 * dates, build the request and supply titles and captions. The comparison is optional throughout:
 * HasComparison decides from the two extra date boxes whether it is checked and requested. Once
 * the request is made, the titles are taken from it and not from the boxes.
 */
#include "reports/statements/fProfit3.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "reports/statements/uLedgerReports.h"

#include <QComboBox>
#include <QToolButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

TfrmProfit3::TfrmProfit3(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmStatementWindow(owner, QStringLiteral("frmProfit3"), db, std::move(host), slIncomeStatement)
{
    // Both comparison dates sit in one container widget, so they share a single parameter row and
    // label.
    auto* period = new QWidget(Params->parentWidget());
    auto* row = new QHBoxLayout(period);
    row->setContentsMargins(0, 0, 0, 0);
    edtDateFrom2 = new TDBDateEdit(period, QStringLiteral("edtDateFrom2"));
    edtDateTo2 = new TDBDateEdit(period, QStringLiteral("edtDateTo2"));
    row->addWidget(edtDateFrom2);
    row->addWidget(edtDateTo2);
    AddParamRow(QStringLiteral("lblComparison"), QStringLiteral("Comparison Period:"), period);
    for (TDBDateEdit* edit : {edtDateFrom2, edtDateTo2}) {
        // Text that is not a date is replaced with today's date.
        edit->OnInvalidText = [](TDBDateEdit* e, const QString&) { e->SetDate(::Date()); };
        const QString name = edit->objectName() + QStringLiteral(".Date");
        // An empty date is kept as an empty string and any other as ISO text, which does not
        // depend on the display format. On restoring, text that cannot be parsed leaves the box
        // unchanged.
        Keep(
            name, [edit] { return edit->Date() == EmptyDate ? QString() : DateToIsoText(edit->Date()); },
            [edit](const QString& v) {
                TDateTime d = 0;
                if (TryIsoTextToDateTime(v, d))
                    edit->SetDate(d);
            });
    }
    edtDivisions = AddLookup(
        QStringLiteral("edtDivisions"), QStringLiteral("lblDivisions"), QStringLiteral("Department:"),
        QStringLiteral("select ID, CODE, NAME from DIVISIONS order by CODE"), QStringLiteral("f4"));
    // A comparison box or the department that is hidden is passed by.
    EnterWalkOrder = {datFrom,     datTo,         edtDateFrom2, edtDateTo2, edtDivisions,
                      edtRounding, edtCurrencies, chkDetails,   btnOK};
    CreateForm();
}

// The base version goes first because QuickPeriod is used right after it without a null test. The
// two views are owned by this window; QuickPeriod only gets plain pointers to them.
void TfrmProfit3::FormCreate()
{
    TfrmStatementWindow::FormCreate();
    // The picker's comparison presets fill the comparison period.
    FFrom2View = std::make_unique<TQuickPeriodDateBox>(edtDateFrom2);
    FTo2View = std::make_unique<TQuickPeriodDateBox>(edtDateTo2);
    QuickPeriod->From2Edit = FFrom2View.get();
    QuickPeriod->To2Edit = FTo2View.get();
    // Called once both comparison views are attached, so that the picker's choice can take them
    // into account.
    QuickPeriod->SyncChoice();
    // An edit by hand brings the picker's choice up to date. While SyncEnabled is off, changes to
    // the dates do not trigger this.
    for (TDBDateEdit* edit : {edtDateFrom2, edtDateTo2})
        edit->OnChange = [this](TDBDateEdit*) {
            if (QuickPeriod && QuickPeriod->SyncEnabled)
                QuickPeriod->SyncChoice();
        };
}

// Two empty dates mean no comparison, and a null department is read by MakeRequest as 0.
void TfrmProfit3::FirstOpenDefaults()
{
    TfrmStatementWindow::FirstOpenDefaults();
    edtDateFrom2->SetDate(EmptyDate);
    edtDateTo2->SetDate(EmptyDate);
    edtDivisions->SetKeyValue(QVariant());
}

// The department box is both hidden and disabled when the DIVISIONS table has no rows.
void TfrmProfit3::FormShow()
{
    TfrmStatementWindow::FormShow();
    const bool departments = Db().ExecuteScalar(QStringLiteral("select count(*) from DIVISIONS")).toInt() > 0;
    edtDivisions->setVisible(departments);
    edtDivisions->setEnabled(departments);
}

// Both ends are needed: a comparison with only one date filled in counts as none and is ignored
// without a message.
bool TfrmProfit3::HasComparison() const
{
    return edtDateFrom2->Date() != EmptyDate && edtDateTo2->Date() != EmptyDate;
}

// The currency is taken from the start of the main period and applied to both periods, as in
// MakeRequest. The refusal test comes before the financial year test, so only its message shows
// when both would fail.
bool TfrmProfit3::CheckParameters()
{
    const bool comparison = HasComparison();
    const int currency = CurrencyFor(datFrom->Date());
    if (IsKroonReportRefused(Db(), Rules, datFrom->Date(), datTo->Date(), currency) ||
        (comparison &&
         IsKroonReportRefused(Db(), Rules, edtDateFrom2->Date(), edtDateTo2->Date(), currency))) {
        ShowInMessageWindow(KroonReportRefusedText());
        return false;
    }
    // Each range is tested on its own. January to March of one year may be compared with the same
    // months of another, but a single range running from November to February fails where the
    // financial year ends in December.
    if (!IsRangeInOnePeriod(Db(), datFrom->Date(), datTo->Date()) ||
        (comparison && !IsRangeInOnePeriod(Db(), edtDateFrom2->Date(), edtDateTo2->Date()))) {
        ShowInMessageWindow(Translate(QStringLiteral("Period can not exceed financial years")));
        return false;
    }
    return true;
}

// Comparison stays unset unless both dates are given, and SetTitleLabels tests that same field. A
// DivisionId of 0 means that no department was chosen.
TFinancialRequest TfrmProfit3::MakeRequest()
{
    TFinancialRequest r;
    r.ReportId = slIncomeStatement;
    r.Main = {datFrom->Date(), datTo->Date()};
    if (HasComparison())
        r.Comparison = TFinancialPeriod{edtDateFrom2->Date(), edtDateTo2->Date()};
    r.CurrencyId = CurrencyFor(r.Main.From);
    r.DivisionId = edtDivisions->KeyValue().toInt();
    r.WithoutDigits = edtRounding->currentIndex() == 1;
    return r;
}

QString TfrmProfit3::Header(bool comparison) const
{
    return Translate(comparison ? QStringLiteral("Income Statement Comparison")
                                : QStringLiteral("Income Statement"));
}

// The first date label belongs to the comparison and the second to the main period. Without a
// comparison the first is cleared, not hidden.
void TfrmProfit3::SetTitleLabels()
{
    const auto range = [](const TFinancialPeriod& p) {
        return DateToStr(p.From) + QStringLiteral(" - ") + DateToStr(p.To);
    };
    SetLabel(QStringLiteral("lblDate1"), Request.Comparison ? range(*Request.Comparison) : QString());
    SetLabel(QStringLiteral("lblDate2"), range(Request.Main));
    const bool department = Request.DivisionId > 0;
    ShowLabel(QStringLiteral("lblDepartment"), department);
    ShowLabel(QStringLiteral("lblDepartmentValue"), department);
    if (department) {
        // The request holds only the ID, so the code and name are read here and joined, as in "10
        // - Sales". If the row is not found, the label keeps the layout's text.
        const auto rows = Db().ExecuteRows(QStringLiteral("select CODE, NAME from DIVISIONS where ID = ?"),
                                           {Request.DivisionId});
        if (!rows.empty())
            SetLabel(QStringLiteral("lblDepartmentValue"), rows.front().value(0).toString() +
                                                               QStringLiteral(" - ") +
                                                               rows.front().value(1).toString());
    }
}

// The main amount is "Sum II" beside a comparison and plain "Sum" alone. The column must already
// exist in cxGrid2, as the result of ColumnByName is used untested.
void TfrmProfit3::SheetCaptions(bool comparison)
{
    cxGrid2->ColumnByName(QStringLiteral("colASumma2"))
        ->SetCaption(Translate(comparison ? QStringLiteral("Sum II") : QStringLiteral("Sum")));
}

// The factory builds a new window at each call, with the main window as its owner.
void RegisterProfit3()
{
    RegisterWindowFactory(QStringLiteral("frmProfit3"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmProfit3(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
