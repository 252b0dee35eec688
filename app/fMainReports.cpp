// The main window's report output: where a report window's report goes for each destination code,
// how the output files are named on the desktop and what happens when they cannot be written
// there; the override printer; the user-report commands.

#include "app/fMain.h"
#include "app/uCommandChecks.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uReportFiles.h"
#include "platform/os/uFolders.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"

#include <QApplication>
#include <QDir>

namespace {

// Today as the file names and the save dialog write it.
QString ReportFileDate()
{
    return FormatDateTime(QStringLiteral("yyyy mm dd"), Date());
}

QString ReportShortDate()
{
    return DateToStr(Date());
}

// The save dialog of the fallbacks: the desktop as its folder (when there is one) and the name the
// desktop file would have had. True when a name was chosen; it comes back in options.FileName.
bool AskReportFileName(const QString& filter, const QString& baseName, const QString& suffix,
                       TFileDialogOptions& options)
{
    options.InitialDir = DesktopFolder();
    options.Filter = filter;
    options.FileName = ReportFallbackFileName(baseName, ReportShortDate(), suffix);
    return TModalHub::SaveFileDialog(options);
}

// A second attempt the user asked for through the save dialog: its failure ends the output, told
// to the problem log and the user rather than dropped.
void ReportSecondAttempt(const std::function<void()>& attempt)
{
    try {
        attempt();
    } catch (const EModalUnanswered&) {
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(e.Message());
    }
}

EInOutError NoFreeReportFileName(const QString& baseName)
{
    return EInOutError(QStringLiteral("Every file name for \"%1\" on the desktop is taken").arg(baseName));
}

// Prints the report to the file found on the desktop; when that fails (or every name was taken) the
// save dialog asks where, and the report is printed there. Cancelling ends the output.
void PrintReportFile(TppReport& report, const TReportFileName& name, const QString& baseName,
                     const QString& filter)
{
    try {
        if (name.Path.isEmpty())
            throw NoFreeReportFileName(baseName);
        report.Print();
    } catch (const EModalUnanswered&) {
        throw;
    } catch (const Exception&) {
        TFileDialogOptions options;
        if (!AskReportFileName(filter, baseName, name.Suffix, options))
            return;
        report.TextFileName = options.FileName;
        ReportSecondAttempt([&] { report.Print(); });
    }
}

} // namespace

void TfrmMain::OutputReport(TForm* form, TppReport& report, const QString& destination, QWidget* grid)
{
    report.ShowPrintDialog = true;
    report.Copies = 1;
    report.DeviceType = ppDevice::Screen;
    // A file left from an earlier "PDF" must not turn a later printing into a file.
    report.AllowPrintToFile = false;
    report.OpenFileAfterWrite = false;
    const QString baseName = form ? form->Caption() : report.Name();

    if (destination == QLatin1String("P") || destination == QLatin1String("P2")) {
        report.ShowPrintDialog = false;
        report.Copies = destination == QLatin1String("P2") ? 2 : 1;
        report.DeviceType = ppDevice::Printer;
        report.Print();
    } else if (destination == QLatin1String("PDF")) {
        report.ShowPrintDialog = false;
        const TReportFileName name = FreeReportFileName(GetDesktopFolder(), baseName, ReportFileDate(),
                                                        TReportSuffixStyle::Spaced, QStringLiteral(".pdf"));
        report.AllowPrintToFile = true;
        report.TextFileName = name.Path;
        report.DeviceType = ppDevice::PDF;
        report.OpenFileAfterWrite = true;
        PrintReportFile(report, name, baseName, QStringLiteral("Adobe Acrobat Reader|*.pdf"));
    } else if (destination == QLatin1String("EXCEL")) {
        auto* dbGrid = qobject_cast<TDBGrid*>(grid);
        if (!dbGrid)
            return;
        QString suffix;
        try {
            const TReportFileName name =
                FreeReportFileName(GetDesktopFolder(), baseName, ReportShortDate(), TReportSuffixStyle::Tight,
                                   QStringLiteral(".xlsx"));
            suffix = name.Suffix;
            if (name.Path.isEmpty())
                throw NoFreeReportFileName(baseName);
            dbGrid->ExportToXlsx(name.Path);
            TShellExecThread::Create(this, QStringLiteral("open"), name.Path);
        } catch (const EModalUnanswered&) {
            throw;
        } catch (const Exception&) {
            TFileDialogOptions options;
            if (!AskReportFileName(QStringLiteral("Excel|*.xlsx"), baseName, suffix, options))
                return;
            try {
                const QString path = WithSheetExtension(options.FileName);
                dbGrid->ExportToXlsx(path);
                TShellExecThread::Create(this, QStringLiteral("open"), path);
            } catch (const Exception& e) {
                LogProblem(e);
                QApplication::beep();
            }
        }
    } else if (destination == QLatin1String("JPG")) {
        report.ShowPrintDialog = false;
        const TReportFileName name = FreeReportFileName(GetDesktopFolder(), baseName, ReportShortDate(),
                                                        TReportSuffixStyle::Tight, QStringLiteral(".jpg"));
        report.TextFileName = name.Path;
        report.DeviceType = ppDevice::JPEG;
        PrintReportFile(report, name, baseName, QStringLiteral("JPG|*.jpg"));
    } else if (destination.isEmpty()) {
        report.Print();
    }
}

QString TfrmMain::GetDesktopFolder()
{
    const QString folder = DesktopFolderOrRaise(DesktopFolder());
    // A fresh account may have no desktop folder yet: it is made here, and when it cannot be, the
    // write into it fails and the save dialog asks where instead.
    QDir().mkpath(folder);
    return folder;
}

void TfrmMain::SetReportPrinters(const QList<TppReport*>& reports)
{
    if (!PrinterOverridden)
        return;
    for (TppReport* report : reports)
        if (report)
            report->PrinterName = OverridePrinterName;
}

QString TfrmMain::CleanFileName(const QString& text)
{
    return ::CleanFileName(text);
}

QString TfrmMain::MakeAsciiFileName(const QString& text)
{
    return ::MakeAsciiFileName(text);
}

namespace {

// An on-demand window the main window owns, by a test on its name and caption.
TForm* FindOwnedReportWindow(QObject& owner, const std::function<bool(const TForm&)>& matches)
{
    for (TForm* window : owner.findChildren<TForm*>(QString(), Qt::FindDirectChildrenOnly))
        if (matches(*window))
            return window;
    return nullptr;
}

void ShowInFront(TForm& window)
{
    window.Show();
    window.BringToFront();
}

} // namespace

void TfrmMain::btnUserReportClick(TRibbonCommand* entry)
{
    if (!entry)
        return;
    const QString name = entry->Caption();
    // An entry left from an earlier drop-down whose report was deleted or renamed since goes away.
    if (!UserReportExists(*Data->database, name)) {
        entry->SetVisible(false);
        return;
    }
    if (TForm* open = FindOwnedReportWindow(*this, [&name](const TForm& w) {
            return w.Name().left(13).compare(QLatin1String("frmUserReport"), Qt::CaseInsensitive) == 0 &&
                   w.Caption().compare(name, Qt::CaseInsensitive) == 0;
        })) {
        ShowInFront(*open);
        return;
    }
    if (!OpenUserReport) {
        ShowInMessageWindow(TranslateMain(QStringLiteral("User reports are not available")));
        return;
    }
    OpenUserReport(name);
}

void TfrmMain::menUserReportsClick()
{
    if (TForm* open = FindOwnedReportWindow(*this, [](const TForm& w) {
            return w.Name().compare(QLatin1String("frmUserReportManager"), Qt::CaseInsensitive) == 0;
        })) {
        ShowInFront(*open);
        return;
    }
    if (!OpenUserReportManager) {
        ShowInMessageWindow(TranslateMain(QStringLiteral("User reports are not available")));
        return;
    }
    OpenUserReportManager();
}
