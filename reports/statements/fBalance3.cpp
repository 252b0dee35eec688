/*
 * Runs the balance sheet for one date, with an optional second date to compare against.
 * CheckParameters turns down dates and account tables the report can't be made from, MakeRequest
 * turns the controls into a request, and the remaining overrides shape titles, extra rows and
 * captions from the result held by the base window. An empty comparison date means no comparison
 * throughout. In the output the comparison comes first and the balance date second, the reverse of
 * the edit boxes' numbering.
 */
#include "reports/statements/fBalance3.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uDBGrid.h"
#include "reports/statements/uLedgerReports.h"

#include <QComboBox>
#include <QToolButton>
#include <QGridLayout>
#include <QLabel>

TfrmBalance3::TfrmBalance3(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmStatementWindow(owner, QStringLiteral("frmBalance3"), db, std::move(host), slBalanceSheet)
{
    // One date: the frame's end date; its start date takes no part.
    edtDate1 = datTo;
    datFrom->hide();
    edtDate2 = new TDBDateEdit(Params->parentWidget(), QStringLiteral("edtDate2"));
    // Text that is not a date is replaced by today's date.
    edtDate2->OnInvalidText = [](TDBDateEdit* e, const QString&) { e->SetDate(::Date()); };
    AddParamRow(QStringLiteral("lblDate2"), QStringLiteral("Comparison Date:"), edtDate2);
    // An empty date is kept as empty text. When read back, text that does not parse leaves the box
    // as it is.
    Keep(
        QStringLiteral("edtDate2.Date"),
        [this] { return edtDate2->Date() == EmptyDate ? QString() : DateToIsoText(edtDate2->Date()); },
        [this](const QString& v) {
            TDateTime d = 0;
            if (TryIsoTextToDateTime(v, d))
                edtDate2->SetDate(d);
        });
    EnterWalkOrder = {datTo, edtDate2, edtRounding, edtCurrencies, btnOK};
    CreateForm();
}

// The base runs first, as QuickPeriod is used below without a test. It receives plain pointers to
// the two views, which this window owns and must keep for as long as the picker may use them.
void TfrmBalance3::FormCreate()
{
    TfrmStatementWindow::FormCreate();
    // The picker's two-date presets fill the balance date and the comparison date.
    FDateView = std::make_unique<TQuickPeriodDateBox>(edtDate1);
    FDate2View = std::make_unique<TQuickPeriodDateBox>(edtDate2);
    QuickPeriod->DateEdit = FDateView.get();
    QuickPeriod->Date2Edit = FDate2View.get();
    QuickPeriod->SyncChoice();
    // SyncEnabled holds this back while it is off, so that date changes made then do not reset the
    // picker's choice.
    edtDate2->OnChange = [this](TDBDateEdit*) {
        if (QuickPeriod && QuickPeriod->SyncEnabled)
            QuickPeriod->SyncChoice();
    };
}

void TfrmBalance3::FirstOpenDefaults()
{
    TfrmStatementWindow::FirstOpenDefaults();
    edtDate2->SetDate(EmptyDate);
}

// Stops at the first failure with one message. The comparison date goes through the same currency
// and fiscal year tests as the balance date, but only when it is filled.
bool TfrmBalance3::CheckParameters()
{
    const TDateTime date = edtDate1->Date();
    const bool comparison = edtDate2->Date() != EmptyDate;
    // The currency is settled by the balance date and used for both dates, here and in
    // MakeRequest, so the two columns are in one currency.
    const int currency = CurrencyFor(date);
    if (IsKroonReportRefused(Db(), Rules, date, date, currency) ||
        (comparison && IsKroonReportRefused(Db(), Rules, edtDate2->Date(), edtDate2->Date(), currency))) {
        ShowInMessageWindow(KroonReportRefusedText());
        return false;
    }
    if (AccountWithoutLine(Db())) {
        ShowInMessageWindow(
            Translate(QStringLiteral("Please check the account table for report descriptions.")));
        return false;
    }
    if (AccountWithForeignLine(Db())) {
        ShowInMessageWindow(Translate(QStringLiteral("Error found in the table of accounts. Please use data "
                                                     "verification and check the account table for report "
                                                     "descriptions.")));
        return false;
    }
    // Period id 0 means that no fiscal year covers the date.
    if (GetPeriodIdOfDate(Db(), date) == 0 ||
        (comparison && GetPeriodIdOfDate(Db(), edtDate2->Date()) == 0)) {
        ShowInMessageWindow(
            Data ? Data->TranslateText(QStringLiteral("No appropriate fiscal year found for the date"),
                                       QStringLiteral("Archive"))
                 : QStringLiteral("No appropriate fiscal year found for the date"));
        return false;
    }
    return true;
}

// Main.From is left untouched and the comparison starts at 0, as a balance is asked for up to a
// date. Index 1 of the rounding box drops the digits.
TFinancialRequest TfrmBalance3::MakeRequest()
{
    TFinancialRequest r;
    r.ReportId = slBalanceSheet;
    r.Main.To = edtDate1->Date();
    if (edtDate2->Date() != EmptyDate)
        r.Comparison = TFinancialPeriod{0, edtDate2->Date()};
    r.CurrencyId = CurrencyFor(r.Main.To);
    r.WithoutDigits = edtRounding->currentIndex() == 1;
    return r;
}

QString TfrmBalance3::Header(bool comparison) const
{
    const QString text =
        comparison ? QStringLiteral("Balance Sheet Comparison") : QStringLiteral("Balance Sheet");
    return Data ? Data->TranslateText(text, QStringLiteral("IncomeStatement")) : text;
}

// The labels run opposite to the boxes: lblDate1 takes the comparison date, or nothing, and
// lblDate2 the balance date.
void TfrmBalance3::SetTitleLabels()
{
    SetLabel(QStringLiteral("lblDate1"), Request.Comparison ? DateToStr(Request.Comparison->To) : QString());
    SetLabel(QStringLiteral("lblDate2"), DateToStr(Request.Main.To));
    ShowLabel(QStringLiteral("lblDepartment"), false);
    ShowLabel(QStringLiteral("lblDepartmentValue"), false);
}

std::vector<QVariantList> TfrmBalance3::ExtraSheetAccounts()
{
    // One row per profit account, on its line, with the profit of each date.
    std::vector<QVariantList> rows;
    for (std::size_t i = 0; i < Statement.Main.ProfitRows.size(); ++i) {
        const TProfitRow& p = Statement.Main.ProfitRows[i];
        // Stays null without a comparison, or when the account has no profit row at the other
        // date. Its text is then empty rather than a zero amount.
        QVariant other;
        if (Statement.Comparison)
            for (const TProfitRow& o : Statement.Other.ProfitRows)
                if (o.AccountId == p.AccountId)
                    other = TData::RoundCents(o.Amount);
        const QString description =
            Db().ExecuteScalar(QStringLiteral("select DESCRIPTION from REPORTDESCS where ID = ?"), {p.LineId})
                .toString();
        // The comparison amount stands before the balance date's amount, in the numbers and again
        // in the texts at the end.
        rows.push_back({p.LineId, p.AccountId, p.Code, p.Name, p.TypeId, other, TData::RoundCents(p.Amount),
                        description, other.isNull() ? QString() : ReportAmountText(other.toDouble()),
                        ReportAmountText(p.Amount)});
    }
    return rows;
}

// Captions follow the same order: the first sum column is the comparison's. Without one it has no
// caption, and the second reads "Sum" instead of a date.
void TfrmBalance3::SheetCaptions(bool comparison)
{
    cxGrid2->ColumnByName(QStringLiteral("colASumma1"))
        ->SetCaption(comparison ? DateToStr(edtDate2->Date()) : QString());
    cxGrid2->ColumnByName(QStringLiteral("colASumma2"))
        ->SetCaption(comparison ? DateToStr(edtDate1->Date()) : Translate(QStringLiteral("Sum")));
}

// Data is read when the window is opened, so registering may come before the database is there.
void RegisterBalance3()
{
    RegisterWindowFactory(QStringLiteral("frmBalance3"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmBalance3(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
