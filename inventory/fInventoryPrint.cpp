/*
 * Prints, previews or saves as PDF one inventory document. Each window owns at most one printing
 * helper, made by the first print and found again by its object name. A print reads the document's
 * header data, opens its lines as the report's pipeline, loads the layout afresh, translates its
 * labels, fills in the values and only then sends the report to the chosen output. The report and
 * the lines query are kept between prints, so each run must reset what the last one left.
 */
#include "inventory/fInventoryPrint.h"

#include "app/fMain.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/os/uFolders.h"
#include "platform/report/uReport.h"
#include "platform/report/uReportLayout.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uForm.h"
#include "platform/ui/uModalHub.h"

#include <QDir>

namespace {

const char* const InventoryPrintingName = "inventoryPrinting";

// A component the layout doesn't have is skipped, so a label can be dropped from the layout file
// without breaking the print.
void InventoryPrintSet(TppReport& report, const char* name, const QString& text)
{
    if (TppComponent* c = report.FindComponent(QLatin1String(name)))
        c->Text = text;
}

} // namespace

TInventoryPrinting::TInventoryPrinting(TForm& window) : QObject(&window), FWindow(window)
{
    // InventoryPrinting searches by this name; without it every print would add another helper to
    // the window.
    setObjectName(QLatin1String(InventoryPrintingName));
}

TInventoryPrinting::~TInventoryPrinting()
{
    // The destructor's body runs before the members are destroyed, so the layout is cleared while
    // the report and its query still exist.
    if (FReport)
        FReport->ClearLayout();
}

// A folder set on the helper wins, then the main window's desktop folder, then the platform's when
// there is no main window.
QString TInventoryPrinting::TargetFolder() const
{
    if (!Folder.isEmpty())
        return Folder;
    if (frmMain)
        return frmMain->GetDesktopFolder();
    return DesktopFolder();
}

bool TInventoryPrinting::Print(TDatabase& db, int documentId, const QString& caption,
                               TInventoryPrintOutput output, const TInventoryTranslate& translate)
{
    // Without a translation the texts pass through unchanged, so the code below can call t
    // unconditionally.
    const TInventoryTranslate t = translate ? translate : [](const QString& text) { return text; };
    bool done = false;
    try {
        const TInventoryPrintout doc = ReadInventoryPrintout(db, documentId);
        if (!doc.Found) {
            ShowInMessageWindow(t(QLatin1String(InventoryPrintFailedText)));
            return false;
        }
        if (!FReport)
            FReport = std::make_unique<TppReport>(QStringLiteral("rep"));
        TppReport& report = *FReport;
        if (!FLines)
            FLines = std::make_unique<TQuery>(&db);
        // The query is reused and this call may bring another database, so it is closed before it
        // is pointed there.
        FLines->Close();
        // Lines without HIDENLINENO come first, then the numbered ones, with ID settling ties:
        // number and ID pairs (2, 7), (none, 9), (1, 8), (none, 4) print as IDs 4, 9, 8, 7.
        FLines->SetDatabase(&db);
        // Only lines whose item exists, in their order.
        FLines->SetSQL(QStringLiteral(
            "select a.UNIT as articleunit, d.DESCRIPTION, d.QUANTITY, d.PRICE, d.LSUM from INVENTORYDETAILS "
            "d "
            "join ARTICLES a on a.ID = d.ARTICLEID where d.INVENTORYID = :INVENTORYID order by "
            "CASE WHEN d.HIDENLINENO IS NULL THEN 0 ELSE 1 END, d.HIDENLINENO, d.ID"));
        FLines->ParamByName(QStringLiteral("INVENTORYID"))->SetAsInteger(documentId);
        FLines->Open();
        // Added once, because the pipeline is given the query's plain pointer; FLines must
        // therefore stay the same object as long as the report uses it.
        if (!report.FindPipeline(QStringLiteral("Lines")))
            report.AddPipeline(QStringLiteral("Lines"), FLines.get());
        // Loading again brings back the file's own label texts, which the previous print overwrote
        // with translations and values.
        report.ClearLayout();
        LoadReportLayout(report, QDir(ProgramFolder()).filePath(QStringLiteral("Reports/repInventory.json")));
        // Done before the values go in, so company names, notes and numbers are never translated;
        // the title and signature words are translated separately below.
        for (TppComponent* c : report.AllComponents())
            if (c->Kind() == TppComponentKind::Label && !c->Text.isEmpty())
                c->Text = t(c->Text);

        const TInventoryPrintTexts texts = InventoryPrintTexts(doc.Type);
        // A date of 0 means none and gives an empty text, both on the page and in the PDF's name.
        const QString date = doc.Date != 0 ? DateToStr(doc.Date) : QString();
        InventoryPrintSet(report, "lblCompany", doc.CompanyName);
        InventoryPrintSet(report, "lblAddress", doc.Address);
        InventoryPrintSet(report, "lblCity", doc.CityLine);
        InventoryPrintSet(report, "lblCountry", doc.Country);
        InventoryPrintSet(report, "lblTitle", t(QLatin1String(texts.Title)) + QLatin1Char(' ') + doc.Number);
        InventoryPrintSet(report, "lblDate", date);
        InventoryPrintSet(report, "lblDepartment", doc.Department);
        InventoryPrintSet(report, "lblNotes", doc.Comment);
        InventoryPrintSet(report, "lblTotal",
                          FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), doc.Total));
        InventoryPrintSet(report, "lblSignature",
                          t(QLatin1String(texts.Signature)) + QLatin1Char(' ') +
                              QLatin1String(InventorySignatureDots));
        InventoryPrintSet(report, "lblFooterCompany", doc.CompanyName);
        InventoryPrintSet(report, "lblFooterPhone", doc.Phone);
        InventoryPrintSet(report, "lblFooterFax", doc.Fax);
        InventoryPrintSet(report, "lblFooterEmail", doc.Email);
        InventoryPrintSet(report, "lblPrinted", DateTimeToStr(Now()));
        report.ResetOutput();
        if (frmMain)
            frmMain->SetReportPrinters({&report});

        // Print and Preview return the report's own answer; PrintNow and Pdf count as done
        // whenever nothing was thrown.
        switch (output) {
        case TInventoryPrintOutput::Print:
            report.DeviceType = ppDevice::Printer;
            report.ShowPrintDialog = true;
            done = report.Print();
            break;
        case TInventoryPrintOutput::PrintNow:
            if (frmMain) {
                frmMain->OutputReport(&FWindow, report, QStringLiteral("P"), nullptr);
            } else {
                // Without a main window one copy goes straight to the printer, with no dialog.
                report.DeviceType = ppDevice::Printer;
                report.ShowPrintDialog = false;
                report.Copies = 1;
                report.Print();
            }
            done = true;
            break;
        case TInventoryPrintOutput::Preview:
            report.DeviceType = ppDevice::Screen;
            done = report.Print();
            break;
        case TInventoryPrintOutput::Pdf: {
            // The number is typed text: it may not lead the file out of the folder nor split its name.
            const QString path = FilePathInFolder(
                TargetFolder(), InventoryPdfBaseName(caption, date, doc.Number) + QStringLiteral(".pdf"));
            report.PrintToPdfFile(path, true);
            // Reached only after the file was written without an exception, so a failed save keeps
            // the previous path.
            LastPdf = path;
            done = true;
            break;
        }
        }
    } catch (const EModalUnanswered&) {
        // Handlers are tried in order, so this one stands first to let the exception reach the
        // caller without being logged or shown as a print failure. The lines query then stays open
        // until the next print closes it.
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(t(QLatin1String(InventoryPrintFailedText)));
        done = false;
    }
    if (FLines)
        FLines->Close();
    return done;
}

TInventoryPrinting* InventoryPrinting(TForm& window)
{
    // Looks only at the window's direct children, so a helper belonging to a nested form isn't
    // taken for this window's.
    return window.findChild<TInventoryPrinting*>(QLatin1String(InventoryPrintingName),
                                                 Qt::FindDirectChildrenOnly);
}

bool PrintInventoryDocument(TForm& window, TDatabase& db, int documentId, const QString& caption,
                            TInventoryPrintOutput output, const TInventoryTranslate& translate)
{
    TInventoryPrinting* printing = InventoryPrinting(window);
    // The window is the new helper's Qt parent and deletes it, so nothing here may free it.
    if (!printing)
        printing = new TInventoryPrinting(window);
    return printing->Print(db, documentId, caption, output, translate);
}
