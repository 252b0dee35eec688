/*
 * Binds freshly opened queries to a report object, loads a layout from disk, fills its named
 * labels and sends the result to the screen, a printer or a PDF. PrintReport and PrintVoucher
 * follow the same path: open the rows, bind them to pipelines, load the layout, set the texts,
 * then call Output. The texts have to come after the load, because loading replaces the
 * components. Reports and queries are members of an object owned by the window, so they are still
 * there for a preview after the command has returned.
 */
#include "assets/fAmortPrint.h"

#include "app/fMain.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "assets/uAmortPrint.h"
#include "platform/db/uQuery.h"
#include "platform/os/uFolders.h"
#include "platform/report/uReport.h"
#include "platform/report/uReportLayout.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uForm.h"

#include <QDir>
#include <QPointer>

#include <memory>

namespace amort_print {

// The object name is the key by which AmortPrinting finds a window's existing instance, so the
// constructor and the lookup must use the same one.
const char* const PrintingName = "amortPrinting";

// A label the layout doesn't contain is passed over, so a layout may leave out any of the texts
// set here.
void SetText(TppReport& report, const char* name, const QString& text)
{
    if (TppComponent* c = report.FindComponent(QLatin1String(name)))
        c->Text = text;
}

// A layout of the "Reports" folder loaded anew, its fixed texts translated.
void LoadAmortLayout(TppReport& report, const char* file, const TAmortPrintSetup& setup)
{
    // The report object is reused from one printout to the next, so the components of the previous
    // load go first.
    report.ClearLayout();
    LoadReportLayout(report,
                     QDir(ProgramFolder()).filePath(QStringLiteral("Reports/") + QLatin1String(file)));
    for (TppComponent* c : report.AllComponents()) {
        if (c->Kind() != TppComponentKind::Label || c->Text.isEmpty())
            continue;
        // An empty std::function throws when called, hence the test; without a translator the
        // labels keep the layout's own words.
        if (setup.Translate)
            c->Text = setup.Translate(c->Text);
        // A two-line heading's first line keyed as its second with " 1" ("Value After 1") holds the
        // words a language splits off; left untranslated it would only repeat the second line.
        if (c->Name().startsWith(QLatin1String("lblHead1")) && c->Text.endsWith(QLatin1String(" 1")))
            c->Text.clear();
    }
    report.ResetOutput();
    if (frmMain)
        frmMain->SetReportPrinters({&report});
}

// The first printout adds the pipeline; later ones find it by name and only point it at the new
// query, so no second pipeline of that name is added here.
void Bind(TppReport& report, const char* pipeline, TQuery* query)
{
    if (TppDBPipeline* p = report.FindPipeline(QLatin1String(pipeline)))
        p->SetDataSet(query);
    else
        report.AddPipeline(QLatin1String(pipeline), query);
}

QString Tr(const TAmortPrintSetup& setup, const char* text)
{
    return setup.Translate ? setup.Translate(QLatin1String(text)) : QString(QLatin1String(text));
}

} // namespace amort_print

using namespace amort_print;

TAmortPrinting::TAmortPrinting(TForm& window) : QObject(&window), FWindow(window)
{
    setObjectName(QLatin1String(PrintingName));
}

// Members are destroyed in reverse order of declaration, so the queries go before the reports. The
// layouts are therefore cleared here, while the queries still exist. A report that was never
// printed is null.
TAmortPrinting::~TAmortPrinting()
{
    for (TppReport* r : {FReport.get(), FVoucher.get()})
        if (r)
            r->ClearLayout();
}

QString TAmortPrinting::TargetFolder() const
{
    // An explicit Folder wins, then the main window's desktop folder, then the platform's when
    // there is no main window.
    if (!Folder.isEmpty())
        return Folder;
    return frmMain ? frmMain->GetDesktopFolder() : DesktopFolder();
}

bool TAmortPrinting::Output(TppReport& report, TAmortPrintOutput output, const QString& fileName)
{
    switch (output) {
    case TAmortPrintOutput::Preview: {
        report.DeviceType = ppDevice::Screen;
        // Both callbacks share this list through the shared_ptr, so it lives on after Output
        // returns. QPointer turns null if a window is destroyed while the preview is open.
        report.ShowPrintDialog = true;
        // The windows the run window owns (the run list) stand aside while the preview is open.
        auto hidden = std::make_shared<QList<QPointer<TForm>>>();
        report.OnPreviewFormCreate = [this, hidden](TppPreview*) {
            // Only windows visible at this moment are noted, so one the user had already closed
            // does not reappear with the others.
            for (TForm* owned : FWindow.findChildren<TForm*>(QString(), Qt::FindDirectChildrenOnly))
                if (owned->Visible()) {
                    owned->Hide();
                    *hidden << owned;
                }
        };
        report.OnPreviewFormClose = [hidden](TppPreview*) {
            for (const QPointer<TForm>& owned : *hidden)
                if (owned)
                    owned->Show();
            hidden->clear();
        };
        return report.Print();
    }
    case TAmortPrintOutput::Print:
        // An earlier preview may have left its handlers on this reused report; they belong to the
        // preview command alone.
        report.OnPreviewFormCreate = {};
        report.OnPreviewFormClose = {};
        report.DeviceType = ppDevice::Printer;
        report.ShowPrintDialog = true;
        return report.Print();
    case TAmortPrintOutput::PrintNow:
        if (frmMain) {
            // The main window takes over the job, and true is returned without a result from it.
            // The lines below do the same work when there is no main window.
            frmMain->OutputReport(&FWindow, report, QStringLiteral("P"), nullptr);
            return true;
        }
        report.DeviceType = ppDevice::Printer;
        report.ShowPrintDialog = false;
        report.Copies = 1;
        return report.Print();
    case TAmortPrintOutput::Pdf: {
        // Short dates and batch texts may hold "/": the name is cleaned and stays in the folder.
        const QString path =
            FilePathInFolder(TargetFolder(), CleanTransactionFileName(fileName) + QStringLiteral(".pdf"));
        report.PrintToPdfFile(path, true);
        // Set only once the PDF call has returned; if that throws, LastPdf keeps the earlier path.
        LastPdf = path;
        return true;
    }
    }
    return false;
}

bool TAmortPrinting::PrintReport(TDatabase& db, int runId, TAmortPrintOutput output,
                                 const TAmortPrintSetup& setup)
{
    if (!FReport)
        FReport = std::make_unique<TppReport>(QStringLiteral("repAmort"));
    // Assigning the new query destroys the one of the previous printout, so Bind has to follow to
    // move the pipeline to the new rows.
    FLines = OpenAmortReport(db, runId, AmortMethodLabels(setup.CountryKind, setup.Translate),
                             Tr(setup, "Account"), Tr(setup, "total"));
    TppReport& report = *FReport;
    Bind(report, "Lines", FLines.get());
    LoadAmortLayout(report, "AmortReport.json", setup);
    report.Caption = setup.Caption;
    SetText(report, "lblPeriod", setup.StartText + QStringLiteral(" - ") + setup.EndText);
    SetText(report, "lblDate", DateTimeToStr(Now()));
    SetText(report, "lblCompany", setup.CompanyName);
    // This text becomes a file name in the Pdf case only; the other outputs ignore it.
    return Output(report, output,
                  setup.Caption + QLatin1Char(' ') + setup.StartText + QStringLiteral(" - ") + setup.EndText);
}

bool TAmortPrinting::PrintVoucher(TDatabase& db, int batchId, const QString& batchInfo,
                                  TAmortPrintOutput output, const TAmortPrintSetup& setup)
{
    const TAmortVoucher v = ReadAmortVoucher(db, batchId);
    // Tested before a report is made or a query opened, so a missing batch leaves the previous
    // voucher's report and rows as they were.
    if (!v.Found) {
        ShowInMessageWindow(Tr(setup, AmortPrintText::NoBatch));
        return false;
    }
    if (!FVoucher)
        FVoucher = std::make_unique<TppReport>(QStringLiteral("repAmortVoucher"));
    FEntries = OpenAmortVoucherEntries(db, batchId);
    FProjects = OpenAmortVoucherSplits(db, true, batchId);
    FExpenses = OpenAmortVoucherSplits(db, false, batchId);
    TppReport& report = *FVoucher;
    Bind(report, "Entries", FEntries.get());
    Bind(report, "Projects", FProjects.get());
    Bind(report, "Expenses", FExpenses.get());
    LoadAmortLayout(report, "AmortVoucher.json", setup);
    report.Caption = batchInfo;
    SetText(report, "lblCode", v.Code + QLatin1Char(' ') + v.CodeName);
    SetText(report, "lblNr", QString::number(v.Nr));
    // A date of 0 stands for no date and prints as blank.
    SetText(report, "lblDate", v.Date != 0 ? DateToStr(v.Date) : QString());
    SetText(report, "lblDocument", v.Document);
    SetText(report, "lblCurrency", v.Currency);
    // Up to six decimals without trailing zeros: 15.6466 prints as 15.6466 and 1 as plain 1.
    SetText(report, "lblRate", FormatFloat(QStringLiteral("0.######"), v.Rate));
    SetText(report, "lblCompany", setup.CompanyName);
    SetText(report, "lblPrinted", DateTimeToStr(Now()));
    // Heading and cell are switched together, following the line grid's Department column.
    for (const char* name : {"lblHeadDIVISIONCODE", "txtDIVISIONCODE"})
        if (TppComponent* c = report.FindComponent(QLatin1String(name)))
            c->Visible = setup.ShowDepartment;
    return Output(report, output, batchInfo);
}

TAmortPrinting& AmortPrinting(TForm& window)
{
    // Only direct children are searched, so the printing object of a window owned by this one is
    // not taken by mistake. The new object below is parented to the window, which deletes it.
    if (auto* p = window.findChild<TAmortPrinting*>(QLatin1String(PrintingName), Qt::FindDirectChildrenOnly))
        return *p;
    return *new TAmortPrinting(window);
}
