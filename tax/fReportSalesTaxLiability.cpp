/*
 * Prints the sales tax of a period grouped by collector. The figures are computed with this
 * window's own work tables, flattened into lines of finished text, written to a memory table and
 * fed through one pipeline to the layout, whose labels then take the heading and the grand totals.
 * The base window brings the dates and the OK button. The work tables are named after this window
 * alone, so the window has to drop them itself, in DropMemoryTables and again in the destructor.
 */
#include "tax/fReportSalesTaxLiability.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"

// The report frame's row of this window.
const TReportWindowInfo SalesTaxLiabilityRow = {"TfrmReportSalesTaxLiability",
                                                "Sales Tax Liability",
                                                "TransactionsReport",
                                                "129",
                                                1,
                                                "GENERAL-PERIOD",
                                                "forms3.ini",
                                                "",
                                                "P PDF"};

TfrmReportSalesTaxLiability::TfrmReportSalesTaxLiability(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmReportWindow(owner, SalesTaxLiabilityRow, db, std::move(host))
{
    edtTaxCollector =
        AddLookup(QStringLiteral("edtTaxCollector"), QStringLiteral("lblTaxCollector"),
                  QStringLiteral("Tax Collector:"),
                  QStringLiteral("select AUTOINC as ID, CUSTOMERNO as CODE, COMPANY as NAME from "
                                 "CONTACTS where ISTAXCOLLECTOR = 1 order by CUSTOMERNO"),
                  QStringLiteral("F1"));
    // The report object must exist before anything calls Report(), which dereferences it without a
    // check.
    rep = std::make_unique<TppReport>(QStringLiteral("rep"));
    EnterWalkOrder = {datFrom, datTo, edtTaxCollector, btnOK};
    // FFirstOpen is tested only after this call, because it starts false and FirstOpenDefaults is
    // what raises it.
    CreateForm();
    // Later openings in a run start on the contact numbered 1; when that is no tax collector the
    // lookup shows nothing and the report takes all collectors.
    if (!FFirstOpen)
        edtTaxCollector->SetKeyValue(1);
}

TfrmReportSalesTaxLiability::~TfrmReportSalesTaxLiability()
{
    // An exception leaving a destructor would end the program, so a failed drop is only logged.
    try {
        DropSalesTaxLiabilityTables(Db(), WorkTables());
    } catch (const Exception& e) {
        LogProblem(e);
    }
}

QString TfrmReportSalesTaxLiability::WorkTables() const
{
    // memory.<name><serial>: no other window reads them.
    return MemoryTable(QStringLiteral("frmReportSalesTaxLiability")).mid(7);
}

void TfrmReportSalesTaxLiability::DropMemoryTables()
{
    // The base drops its own tables first; the work tables are known only to this class.
    TfrmReportWindow::DropMemoryTables();
    DropSalesTaxLiabilityTables(Db(), WorkTables());
}

bool TfrmReportSalesTaxLiability::CheckParameters()
{
    // Equal dates pass, so a report of a single day is allowed; only an end before the start is
    // refused.
    if (datTo->Date() < datFrom->Date()) {
        ShowInMessageWindow(QLatin1String(SalesTaxPeriodRefusedText));
        return false;
    }
    return true;
}

void TfrmReportSalesTaxLiability::BuildData()
{
    // A key the lookup shows no text for (no such tax collector) means all collectors.
    const int collector = edtTaxCollector->Text().isEmpty() ? 0 : edtTaxCollector->KeyValue().toInt();
    // Collector 0 asks for all collectors. Result stays a member, so the figures outlive the
    // printout's text rows.
    Result = ComputeSalesTaxLiability(Db(), datFrom->Date(), datTo->Date(), collector, WorkTables());
    const QString rateFormat = SalesTaxRateFormat(Result.RateDecimals);
    // One group per collector: its opening balance, its code rows and adjustments, its totals.
    std::vector<QVariantList> rows;
    const QString beginning = Translate(QStringLiteral("Beginning balance"));
    const QString total = Translate(QStringLiteral("Total"));
    for (std::size_t at = 0; at < Result.Rows.size(); ++at) {
        const TSalesTaxLiabilityRow& r = Result.Rows[at];
        // A group starts where the collector differs from the row before, so the rows must arrive
        // sorted by collector; a collector that came back later would get a second opening line.
        if (at == 0 || Result.Rows[at - 1].CollectorId != r.CollectorId)
            rows.push_back({r.CollectorName, QString(), beginning, ReportAmountText(r.OpeningBalance),
                            QString(), QString(), QString()});
        // An adjustment has no rate or tax of its own, so those two cells stay blank while its
        // sales amounts are shown.
        rows.push_back({QString(), r.Adjustment ? QString() : FormatFloat(rateFormat, r.TaxRate), r.CodeName,
                        r.Adjustment ? QString() : ReportAmountText(r.Taxes), ReportAmountText(r.TotalSales),
                        ReportAmountText(r.NonTaxable), ReportAmountText(r.Taxable)});
        // The adjustment row also closes its group and carries the collector's totals. A collector
        // with two codes and one adjustment thus prints five lines: opening, two codes,
        // adjustment, total.
        if (r.Adjustment)
            rows.push_back({QString(), QString(), total, ReportAmountText(r.ClosingBalance),
                            ReportAmountText(r.CollectorTotalSales), ReportAmountText(r.CollectorNonTaxable),
                            ReportAmountText(r.CollectorTaxable)});
    }
    // The query is made once, owned by the window, and refilled on later runs, so the pipeline
    // bound to it stays valid.
    if (!queRows)
        queRows = new TQuery(nullptr, this);
    // Every column is text because the amounts are already formatted; the seven values of each row
    // must keep this column order.
    FillMemoryTable(*queRows, QStringLiteral("rSalesTax"),
                    {QStringLiteral("CAPTION TEXT"), QStringLiteral("RATETEXT TEXT"),
                     QStringLiteral("CODENAME TEXT"), QStringLiteral("TAXES TEXT"),
                     QStringLiteral("TOTALSALES TEXT"), QStringLiteral("NONTAXABLE TEXT"),
                     QStringLiteral("TAXABLE TEXT")},
                    rows);
    rep->ClearLayout();
    if (!rep->FindPipeline(QStringLiteral("Rows")))
        rep->AddPipeline(QStringLiteral("Rows"), queRows);
    // The layout must be loaded before the labels are set, since SetLabel looks them up in it by
    // name.
    LoadLayout(*rep, QStringLiteral("SalesTaxLiability.json"), {});
    SetLabel(QStringLiteral("lblTitle"), Translate(QStringLiteral("Sales Tax Liability")));
    SetLabel(QStringLiteral("lblPeriod"), datFrom->Text() + QLatin1Char(' ') +
                                              Translate(QStringLiteral("to")) + QLatin1Char(' ') +
                                              datTo->Text());
    SetLabel(QStringLiteral("lblCollector"),
             collector > 0 ? edtTaxCollector->Text() : QStringLiteral("All "));
    SetLabel(QStringLiteral("lblTotalTaxes"), ReportAmountText(Result.TotalTaxes));
    SetLabel(QStringLiteral("lblTotalSales"), ReportAmountText(Result.TotalSales));
    SetLabel(QStringLiteral("lblTotalNonTaxable"), ReportAmountText(Result.TotalNonTaxable));
    SetLabel(QStringLiteral("lblTotalTaxable"), ReportAmountText(Result.TotalTaxable));
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(QStringLiteral("lblDate"), DateTimeToStr(Now()));
}

void TfrmReportSalesTaxLiability::SetLabel(const QString& name, const QString& text)
{
    // A layout without this component is accepted and the text is dropped, so a label can be
    // removed from the layout without changing code.
    if (TppComponent* c = rep->FindComponent(name))
        c->Text = text;
}

void RegisterSalesTaxLiabilityReport()
{
    // Data is read when the window is opened, not at registration, so registering may come before
    // the database is connected.
    RegisterWindowFactory(QStringLiteral("frmReportSalesTaxLiability"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmReportSalesTaxLiability(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
