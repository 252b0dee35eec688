#pragma once
// The printouts of the Estonian/Finnish declaration window, as free functions over the values of the
// shown declaration: the line report, the monitoring report of the declaration's method (also as a
// PDF on the desktop under a fixed name, refused while a viewer holds that file), the EU sales
// declaration of its version, and the official form view (pages of the form's images with the
// declaration's amounts placed on them; Print prints every page that has lines). The data come from
// tax/uDeclarationReports.h; the layouts are Reports/Declaration*.json beside the program.

#include "platform/report/uReport.h"
#include "platform/rtl/uDateTime.h"
#include "tax/uDeclarationReports.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QWidget;
class TDatabase;
class TQuery;
class TfrmTaxDeclaration;

struct TDeclarationPrintInput {
    TDatabase* Db = nullptr;
    TDatabase* Definitions = nullptr; // the open definitions (definition method, official form)
    QString FormsFolder;              // where the form's page images lie
    int DeclarationId = 0;
    TDateTime Begin = 0, End = 0;
    QString BeginText, EndText; // as the window's date fields show them
    int CalcMethod = 0;
    int ClosingBatchId = 0;
    int BaseCurrencyId = 0; // "#EEKID#"
    int HomeCountryId = 0;  // "company-country_id"
    TDateTime EuroDate = 0;
    QString Country;
    QString CompanyName;
    QString KindName;     // "Käibedeklaratsioon", "Kausiveroilmoitus"
    QStringList Formulas; // the formula method's line formulas in display order
    std::vector<TReportAccountLine> AccountLines;
    std::function<QString(const QString&)> Translate;
    std::function<std::optional<QString>(const QString& name)> Setting;
    TDateTime PrintedAt = 0;
};

// Where a filled report goes: "SCREEN", "P" (printer) or "PDF" (the report's TextFileName is set).
using TDeclarationOutput = std::function<void(TppReport& report, const QString& destination)>;

// The reports of one window and the rows they read (memory tables of the window).
class TDeclarationReports {
public:
    TDeclarationReports();
    ~TDeclarationReports();
    std::unique_ptr<TQuery> Rows; // before the report, which reads it while it lives
    TppReport Report{QStringLiteral("rep")};
};

void PrintDeclarationLineReport(TDeclarationReports& reports, const TDeclarationPrintInput& input,
                                const TDeclarationOutput& output,
                                const QString& destination = QStringLiteral("SCREEN"));
// The formula method's report, or the definition method's (CALCMETHOD 2).
void PrintDeclarationMonitoring(TDeclarationReports& reports, const TDeclarationPrintInput& input,
                                const TDeclarationOutput& output,
                                const QString& destination = QStringLiteral("SCREEN"));
// False when the country has no EU sales declaration.
bool PrintDeclarationEuSales(TDeclarationReports& reports, const TDeclarationPrintInput& input,
                             const TDeclarationOutput& output, bool printerTwin = false);

inline const char* const MonitoringPdfBaseName = "Tax Declaration Monitoring Report";
inline const char* const MonitoringPdfLockedText = "Please close the currently open PDF monitoring report";
// The PDF's path on the desktop: the translated name, cleaned for a file name, and ".pdf".
QString MonitoringPdfPath(const QString& desktopFolder, const QString& translatedName);
// Writes the monitoring report to that file; while the file is held open by another program it shows
// the message (translated) and writes nothing, returning false.
bool MonitoringReportAsPdf(TDeclarationReports& reports, const TDeclarationPrintInput& input,
                           const QString& desktopFolder, const TDeclarationOutput& output,
                           const std::function<void(const QString&)>& showMessage);

// The official form view.
class TDeclarationFormView {
public:
    TFormPager Pager;
    TOfficialForm Form;
    bool ShowPages = true; // building a page also renders it for the viewer (off while printing)
    TppReport Report{QStringLiteral("repForm")};
    TppPageList Shown; // the page in the viewer

    // Finds the form and its pages; page 1, no pages shown when none is found.
    void btnGenerateClick(const TDeclarationPrintInput& input);
    // Places the current page's image and texts on the report (and renders it when ShowPages).
    void Button3Click(const TDeclarationPrintInput& input);
    void btnNextPageClick(const TDeclarationPrintInput& input);
    void btnPrevPageClick(const TDeclarationPrintInput& input);
    // Prints every page that has lines of the declaration as one job through the printer (with the
    // print dialog when asked), then shows page 1.
    void PrintDeclarationClick(const TDeclarationPrintInput& input, bool printDialog = true);
    // Every page from 1 to the count as one print job, then the page that was shown again.
    void Trkiaruanne1Click(const TDeclarationPrintInput& input, bool printDialog = true);
    // The pages holding a place of a declaration line (page 1 when none does).
    std::vector<int> PagesWithLines(const TDeclarationPrintInput& input) const;

private:
    // The pages built and rendered in turn, numbered as one job; the current page is the last built.
    TppPageList BuildPages(const TDeclarationPrintInput& input, const std::vector<int>& pages);
};

// The printouts of the shown declaration as the declaration window offers them: a "Reports" button
// on its tool bar with the menu "Report", "Declaration", "Monitoring Report", "EU Transactions
// Declaration" and "Monitoring Report As PDF"; each saves a declaration under edit first and stops
// when that save does not go through.
// The form view inside the declaration window ("Declaration"): the window's bars, period and lines
// give way to the page viewer with "<" and ">" (shown from two pages on), the page label "n/m",
// "Close" (back to the lines) and the Print button (the window's PrintDeclaration: every page that
// has lines).
struct TDeclarationFormPanel {
    QWidget* Panel = nullptr;
    QLabel* pgForm = nullptr; // the current page, hidden when no form covers the period
    QLabel* lblPage = nullptr;
    QToolButton *btnPrevPage = nullptr, *btnNextPage = nullptr, *btnCloseReport = nullptr,
                *btnPrintReport = nullptr;
    bool Active = false;
};

struct TDeclarationReportsMenu {
    QToolButton* btnPrint = nullptr;
    QMenu* Menu = nullptr;
    QAction *mnuReport = nullptr, *mnuDeclaration = nullptr, *mnuMonitoringReport = nullptr,
            *mnuEUTransDecl = nullptr, *mnuMonitoringReportAsPDF = nullptr, *PrintDeclaration = nullptr;
    TDeclarationFormPanel FormView;
    TDeclarationFormView* Form = nullptr; // the pages behind the form view
};
// The form view's panel goes at the end of the window's own layout.
TDeclarationReportsMenu* AddDeclarationReportsButton(TfrmTaxDeclaration& window, QBoxLayout* bar);
// The shown declaration's values for the printouts (saved rows, settings, definitions folder).
TDeclarationPrintInput DeclarationPrintInputOf(TfrmTaxDeclaration& window);
