/*
 * Prints a VAT declaration as a line report, a monitoring of its entries, an EU sales report or
 * the official form, and connects these to the Reports menu of the declaration window. The tabular
 * reports share one path: rows of ready text go into a table in memory, a layout is loaded and its
 * labels are filled, and the caller's output function sends the report on. The official form uses
 * no layout file; its page is put together from an image and texts placed by the definitions
 * database. The menu commands save a pending edit first and then collect a fresh input, while
 * paging only redraws. All handlers of a window share one state object that is freed with the
 * window.
 */
#include "tax/fDeclarationPrint.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/os/uFileLock.h"
#include "platform/report/uReportEngine.h"
#include "platform/report/uReportLayout.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBGrid.h"
#include "tax/fTaxDeclaration.h"
#include "tax/fTaxDeclarationOpen.h"

#include <QDir>
#include <QFileInfo>
#include <QAction>
#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <set>
#include <vector>

#include <algorithm>

namespace {

// The part after the semicolon is the pattern for negative amounts and brings its own minus sign.
const char* const DeclPrintAmountFormat = "# ### ##0.00;-# ### ##0.00";

QString DeclPrintAmount(double value)
{
    return FormatFloat(QLatin1String(DeclPrintAmountFormat), value);
}

// An input without a translator prints the source texts as they are.
QString DeclPrintT(const TDeclarationPrintInput& input, const QString& text)
{
    return input.Translate ? input.Translate(text) : text;
}

// The rows a layout reads, as memory.DeclPrintRows (the declaration window is one per run).
void DeclPrintFillRows(TDeclarationReports& reports, const QStringList& columns,
                       const std::vector<QStringList>& rows)
{
    TDatabase* memory = TDatabase::MemoryDatabase();
    // The query may still be open on the table from the previous print, so it is closed before the
    // table under it is dropped.
    reports.Rows->Close();
    memory->Execute(QStringLiteral("DROP TABLE IF EXISTS memory.DeclPrintRows"));
    QStringList defs;
    // Each column is text because amounts arrive already formatted. The names are pasted into the
    // SQL, so callers must pass plain identifiers.
    for (const QString& c : columns)
        defs << c + QStringLiteral(" TEXT");
    memory->Execute(
        QStringLiteral("CREATE TABLE memory.DeclPrintRows (ROWNO INTEGER, %1)").arg(defs.join(", ")));
    // One mark more than there are columns, for ROWNO: three columns give "?,?,?,?". Each row must
    // therefore hold exactly one value per column, which is why callers pad short rows with empty
    // strings.
    QStringList marks(columns.size() + 1, QStringLiteral("?"));
    const QString insert =
        QStringLiteral("INSERT INTO memory.DeclPrintRows VALUES (%1)").arg(marks.join(QLatin1Char(',')));
    TTransaction transaction(memory);
    int n = 0;
    for (const QStringList& row : rows) {
        // ROWNO counts from 1 and carries the order of the vector into the table; the select sorts
        // by it, since a table by itself promises no order.
        QVariantList values{++n};
        for (const QString& v : row)
            values << v;
        memory->Execute(insert, values);
    }
    transaction.Commit();
    reports.Rows->SetDatabase(memory);
    reports.Rows->SetSQL(QStringLiteral("select * from memory.DeclPrintRows order by ROWNO"));
    reports.Rows->Open();
}

// A name the layout does not have is passed over, so a caller may set a label without checking the
// layout for it.
void DeclPrintLabel(TppReport& report, const QString& name, const QString& text)
{
    if (TppComponent* c = report.FindComponent(name))
        c->Text = text;
}

// Loads the layout, its fixed texts in the user's language, the period and the footer.
void DeclPrintLoad(TDeclarationReports& reports, const TDeclarationPrintInput& input, const QString& layout,
                   const QString& period)
{
    TppReport& report = reports.Report;
    report.ClearLayout();
    // Added only when absent, because the same report object serves one print after another. The
    // pipeline gets a bare pointer to the query in reports.Rows, so that query is reused and never
    // replaced by a new one.
    if (!report.FindPipeline(QStringLiteral("Rows")))
        report.AddPipeline(QStringLiteral("Rows"), reports.Rows.get());
    LoadReportLayout(report, QDir(ProgramFolder()).filePath(QStringLiteral("Reports/") + layout));
    // Translation comes before the period, company and date are filled in; the other way round,
    // the company's name would be sent through the translator as if it were a fixed text.
    for (TppComponent* component : report.AllComponents())
        if (component->Kind() == TppComponentKind::Label && !component->Text.isEmpty())
            component->Text = DeclPrintT(input, component->Text);
    DeclPrintLabel(report, QStringLiteral("lblPeriod"), period);
    DeclPrintLabel(report, QStringLiteral("lblCompany"), input.CompanyName);
    DeclPrintLabel(report, QStringLiteral("lblDate"), DateTimeToStr(input.PrintedAt));
}

QString DeclPrintPeriod(const TDeclarationPrintInput& input)
{
    return DateToStr(input.Begin) + QStringLiteral(" - ") + DateToStr(input.End);
}

} // namespace

TDeclarationReports::TDeclarationReports() : Rows(std::make_unique<TQuery>()) {}

TDeclarationReports::~TDeclarationReports()
{
    // The layout goes first, then the query is closed, and only then is the table it reads
    // dropped.
    Report.ClearLayout();
    Rows->Close();
    try {
        DropMemoryTable(TDatabase::MemoryDatabase(), QStringLiteral("DeclPrintRows"));
    } catch (const Exception&) {
        // The program is ending or the memory database is gone: nothing is left to clean.
    }
}

// The totals are printed as the text ReadDeclarationLineReport delivers; nothing is computed or
// formatted here. As in the other tabular reports, the rows are filled before the layout is
// loaded, and output comes last.
void PrintDeclarationLineReport(TDeclarationReports& reports, const TDeclarationPrintInput& input,
                                const TDeclarationOutput& output, const QString& destination)
{
    std::vector<QStringList> rows;
    for (const TDeclarationLineRow& r : ReadDeclarationLineReport(*input.Db, input.DeclarationId))
        rows.push_back({r.LineNo, r.Description, r.Total});
    DeclPrintFillRows(reports, {"LINENO", "DESCRIPTION", "TOTAL"}, rows);
    DeclPrintLoad(reports, input, QStringLiteral("DeclarationLines.json"), DeclPrintPeriod(input));
    output(reports.Report, destination);
}

void PrintDeclarationMonitoring(TDeclarationReports& reports, const TDeclarationPrintInput& input,
                                const TDeclarationOutput& output, const QString& destination)
{
    std::vector<QStringList> rows;
    // Calculation method 2 is monitored through the definitions and has a layout of its own with
    // six sums; any other method takes the listing by account further down.
    if (input.CalcMethod == 2) {
        // Stays empty when the input brings no definitions database, and is handed on in that
        // state.
        std::optional<TDeclarationDefinitionRow> definition;
        if (input.Definitions)
            definition = CoveringDefinitionRow(*input.Definitions, input.Begin, input.End);
        const TDefinitionMonitoring m = RunDefinitionMonitoring(*input.Db, definition, input.Begin, input.End,
                                                                input.BaseCurrencyId, input.AccountLines);
        // Added up from the numbers themselves and not from the formatted texts, so rounding for
        // print does not build up in the totals.
        std::array<double, 6> sums{};
        for (const TDefinitionMonitoringRow& r : m.Rows) {
            QStringList row{r.Date, r.Code + QLatin1Char('-') + r.Document, r.Memo};
            for (std::size_t i = 0; i < 6; ++i) {
                row << DeclPrintAmount(r.Sums[i]);
                sums[i] += r.Sums[i];
            }
            rows.push_back(row);
        }
        // The six sum columns follow the order of r.Sums, and their names skip S4 and S7: Sums[3]
        // goes to column S5 and its total to lblSumS5. This list and the names array below must
        // keep the same order.
        DeclPrintFillRows(reports, {"DATE", "TRNO", "MEMO", "S1", "S2", "S3", "S5", "S6", "S8"}, rows);
        DeclPrintLoad(reports, input, QStringLiteral("DeclarationMonitoring2010.json"),
                      DeclPrintPeriod(input));
        const char* const names[] = {"S1", "S2", "S3", "S5", "S6", "S8"};
        for (std::size_t i = 0; i < 6; ++i)
            DeclPrintLabel(reports.Report, QStringLiteral("lblSum") + QLatin1String(names[i]),
                           DeclPrintAmount(sums[i]));
        // The monitoring tables must stay until output has returned, and they are dropped as well
        // when it throws, before the exception goes on to the caller. The flag passed to the drop
        // is true only for the destination "SCREEN".
        try {
            output(reports.Report, destination);
        } catch (...) {
            DropDefinitionMonitoringTables(*input.Db, destination == QLatin1String("SCREEN"));
            throw;
        }
        DropDefinitionMonitoringTables(*input.Db, destination == QLatin1String("SCREEN"));
        return;
    }
    // Finds the accounts first and then reads their entries; both calls get the same period and
    // closing batch, so that they speak of the same set of transactions.
    const QStringList codes =
        MonitoringAccountCodes(*input.Db, input.Formulas, input.Begin, input.End, input.ClosingBatchId);
    const std::vector<TMonitoringEntry> entries =
        ReadMonitoringEntries(*input.Db, codes, input.Begin, input.End, input.ClosingBatchId);
    // One group per account: its code and name, its entries, the sums of its debits and credits.
    double debit = 0, credit = 0;
    // Groups are found by comparing neighbours, so the entries of an account must stand together;
    // one that came back later would open a second group. Entries of accounts 1000, 1000, 3000
    // give seven rows: heading, two entries and sums for 1000, then heading, one entry and sums
    // for 3000.
    for (std::size_t at = 0; at < entries.size(); ++at) {
        const TMonitoringEntry& e = entries[at];
        // The test for the first entry comes first, so that entries[at - 1] is not read before the
        // start of the vector. The sums restart here with each account.
        if (at == 0 || entries[at - 1].AccountCode != e.AccountCode) {
            rows.push_back({e.AccountCode + QLatin1Char(' ') + e.AccountName, {}, {}, {}, {}, {}});
            debit = credit = 0;
        }
        // The account column stays blank on entry rows; only the heading row of the group fills
        // it.
        rows.push_back({QString(), e.BatchCode + QLatin1Char(' ') + e.Document, DateToStr(e.Date),
                        DeclPrintAmount(e.Debit), DeclPrintAmount(e.Credit), e.Memo});
        debit += e.Debit;
        credit += e.Credit;
        // The last entry closes its group without looking at a next one, which would lie past the
        // end. With no entries at all the loop does not run and the report has no rows.
        if (at + 1 == entries.size() || entries[at + 1].AccountCode != e.AccountCode)
            rows.push_back({{}, {}, {}, DeclPrintAmount(debit), DeclPrintAmount(credit), {}});
    }
    DeclPrintFillRows(reports, {"ACCOUNT", "DOCUMENT", "DATE", "DEBIT", "CREDIT", "MEMO"}, rows);
    DeclPrintLoad(reports, input, QStringLiteral("DeclarationMonitoring.json"), DeclPrintPeriod(input));
    output(reports.Report, destination);
}

// Answers false, with nothing computed or printed, when no version of the report applies to the
// country and start date. printerTwin takes part in choosing the version and also sends the report
// to the destination "P" instead of "SCREEN".
bool PrintDeclarationEuSales(TDeclarationReports& reports, const TDeclarationPrintInput& input,
                             const TDeclarationOutput& output, bool printerTwin)
{
    const TEuSalesVersion version = ChooseEuSalesVersion(input.Country, input.Begin, printerTwin);
    if (version == TEuSalesVersion::None)
        return false;
    const std::vector<TEuSalesRow> data =
        ComputeEuSales(*input.Db, {version, input.Begin, input.End, input.EuroDate, input.HomeCountryId});
    std::vector<QStringList> rows;
    double goods = 0, triangular = 0, services = 0, sum = 0;
    for (const TEuSalesRow& r : data) {
        // The three versions share five columns and use them differently. Finland puts the sum in
        // C3 and the code in C4, where code 0 prints as blank; the 2004 version fills C3 and C4
        // with goods and triangular sales; the remaining one adds services in C5. Unused columns
        // get an empty string so that each row still has five values.
        if (version == TEuSalesVersion::Finland)
            rows.push_back({r.Country, r.VatNumber, DeclPrintAmount(r.Sum),
                            r.Code == 0 ? QString() : QString::number(r.Code), QString()});
        else if (version == TEuSalesVersion::Estonia2004)
            rows.push_back(
                {r.Country, r.VatNumber, DeclPrintAmount(r.Goods), DeclPrintAmount(r.Triangular), {}});
        else
            rows.push_back({r.Country, r.VatNumber, DeclPrintAmount(r.Goods), DeclPrintAmount(r.Triangular),
                            DeclPrintAmount(r.Services)});
        // All four totals are kept whatever the version; the branches below pick the ones their
        // columns show.
        goods += r.Goods;
        triangular += r.Triangular;
        services += r.Services;
        sum += r.Sum;
    }
    DeclPrintFillRows(reports, {"C1", "C2", "C3", "C4", "C5"}, rows);
    // The period line is worded by version and may draw on the texts of the window's date fields,
    // unlike the other reports, which print the two dates through DeclPrintPeriod.
    const TEuSalesPeriod period =
        EuSalesPeriod(version, input.Begin, input.End, input.BeginText, input.EndText);
    DeclPrintLoad(reports, input, QStringLiteral("DeclarationEuSales.json"), period.Text);
    TppReport& report = reports.Report;
    // The local captions of the newer versions are the authority's own and stay untranslated.
    QStringList heads;
    QString title;
    if (version == TEuSalesVersion::Finland) {
        title = QStringLiteral("Arvonlisäveron yhteenvetoilmoitus");
        heads = {"102, Maatunnus", "103, Asiakkaan arvonlisäverotunniste", "210, Tavaran tai palvelun myynti",
                 "104, Koodi", ""};
        // Only C3 holds amounts in this version. C4 holds codes, which have no meaningful total,
        // so its sum label is emptied along with that of the unused C5.
        DeclPrintLabel(report, QStringLiteral("lblSumC3"), DeclPrintAmount(sum));
        DeclPrintLabel(report, QStringLiteral("lblSumC4"), QString());
        DeclPrintLabel(report, QStringLiteral("lblSumC5"), QString());
    } else if (version == TEuSalesVersion::Estonia2004) {
        title = DeclPrintT(input, QStringLiteral("EU Transactions Declaration"));
        heads = {DeclPrintT(input, QStringLiteral("Country")),
                 DeclPrintT(input, QStringLiteral("Vendor Tax ID")),
                 DeclPrintT(input, QStringLiteral("Total Value")),
                 DeclPrintT(input, QStringLiteral("Triangular")), ""};
        // This version prints no totals, so the whole summary band is hidden instead of emptying
        // its labels one by one.
        if (TppBand* summary = report.Summary())
            summary->Visible = false;
    } else {
        title = QStringLiteral("Ühendusesisene käibe aruanne");
        heads = {DeclPrintT(input, QStringLiteral("Country")),
                 DeclPrintT(input, QStringLiteral("Vendor Tax ID")), "Kaupade väärtus", "Kolmnurktehing",
                 "Teenuste väärtus"};
        DeclPrintLabel(report, QStringLiteral("lblSumC3"), DeclPrintAmount(goods));
        DeclPrintLabel(report, QStringLiteral("lblSumC4"), DeclPrintAmount(triangular));
        DeclPrintLabel(report, QStringLiteral("lblSumC5"), DeclPrintAmount(services));
    }
    DeclPrintLabel(report, QStringLiteral("lblTitle"), title);
    // Heading labels count from 0 while the columns count from 1: lblHead2 stands over C3. An
    // empty heading clears the label of an unused column.
    for (int i = 0; i < heads.size(); ++i)
        DeclPrintLabel(report, QStringLiteral("lblHead") + QString::number(i), heads.at(i));
    output(report, printerTwin ? QStringLiteral("P") : QStringLiteral("SCREEN"));
    return true;
}

QString MonitoringPdfPath(const QString& desktopFolder, const QString& translatedName)
{
    // The name is translation text: cleaned, it cannot leave the desktop folder.
    QString name = CleanFileName(translatedName).trimmed();
    // Cleaning can leave nothing, or only dots, of a translated name; the untranslated base name
    // then serves, so the file always has a usable name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QLatin1String(MonitoringPdfBaseName);
    return QDir(desktopFolder).filePath(name + QStringLiteral(".pdf"));
}

bool MonitoringReportAsPdf(TDeclarationReports& reports, const TDeclarationPrintInput& input,
                           const QString& desktopFolder, const TDeclarationOutput& output,
                           const std::function<void(const QString&)>& showMessage)
{
    const QString path =
        MonitoringPdfPath(desktopFolder, DeclPrintT(input, QLatin1String(MonitoringPdfBaseName)));
    // Tested before any rows are read, so a PDF still open in a viewer costs no computing and
    // leaves the report untouched. A file that does not exist yet needs no lock test.
    if (QFileInfo::exists(path) && IsFileLocked(path)) {
        if (showMessage)
            showMessage(DeclPrintT(input, QLatin1String(MonitoringPdfLockedText)));
        return false;
    }
    // The caller's output is wrapped: PrintDeclarationMonitoring builds the report as for any
    // destination, and at its output step the wrapper sets the PDF device, the path and a single
    // copy without a dialog before handing the report on. The path has to travel in the report
    // itself, since output receives only the word "PDF".
    PrintDeclarationMonitoring(
        reports, input,
        [&](TppReport& r, const QString&) {
            r.ShowPrintDialog = false;
            r.Copies = 1;
            r.AllowPrintToFile = true;
            r.TextFileName = path;
            r.DeviceType = ppDevice::PDF;
            output(r, QStringLiteral("PDF"));
        },
        QStringLiteral("PDF"));
    return true;
}

// ---- The official form view ----

void TDeclarationFormView::btnGenerateClick(const TDeclarationPrintInput& input)
{
    // Everything from the previous choice is cleared before the search, so a missing definitions
    // database or a period without a form leaves no old form, page or picture behind. Button3Click
    // and the paging rely on Form and Pager.Count as set here.
    Pager = TFormPager{};
    Form = TOfficialForm{};
    Shown.clear();
    if (!input.Definitions)
        return;
    Form = FindOfficialForm(*input.Definitions, input.KindName, input.Begin, input.End);
    Pager.Count = Form.Found() ? int(Form.Pages.size()) : 0;
}

void TDeclarationFormView::Button3Click(const TDeclarationPrintInput& input)
{
    // Builds the page the pager stands on from nothing, so callers set Pager.Page first and then
    // call this. Without a form it leaves an empty layout and does not touch Shown.
    Report.ClearLayout();
    if (!Form.Found())
        return;
    // A4 with 12.7 mm margins; the image and the texts on the header band, in inches from its corner.
    Report.Page.SetPaper(QStringLiteral("A4"));
    Report.Page.MarginLeft = Report.Page.MarginTop = Report.Page.MarginRight = Report.Page.MarginBottom =
        12.7;
    // 25.4 is the two margins of 12.7 mm together: on A4, 210 x 297 mm, the printable area is
    // 184.6 x 271.6 mm.
    const double areaWidth = Report.Page.PaperWidth - 25.4, areaHeight = Report.Page.PaperHeight - 25.4;
    TppBand* band = Report.PageHeader();
    // The header band takes the full height of the area, so the image and all texts can sit on
    // this one band.
    band->Height = areaHeight;
    const int page = Pager.Page;
    // Pages are numbered from 1 but stored from 0. value() gives an empty name for a number out of
    // range where at() would stop the program.
    const QString fileName = Form.Pages.value(page - 1);
    const QString path = FormPageImagePath(input.FormsFolder, fileName);
    // A name leaving the definition folder is refused; a page whose image is not there (the
    // authority's scans are not shipped) prints its texts on a blank page of the form's size.
    if (path.isEmpty())
        throw EInOutError(QStringLiteral("Cannot load the form page \"%1\"").arg(fileName));
    if (QFileInfo::exists(path)) {
        QImage picture;
        // An image that is there but cannot be read is an error, unlike an absent one: a damaged
        // file should not pass for a blank page.
        if (!picture.load(path))
            throw EInOutError(QStringLiteral("Cannot load the form page \"%1\"").arg(fileName));
        // The image size is 8.2708 x 11.6979 inches, about 210.1 x 297.1 mm, and is held to the
        // printable area, so on A4 the area decides. The picture keeps its proportions and is
        // centred in that box.
        TppComponent* image =
            band->Add(TppComponentKind::Image, QStringLiteral("Image") + QString::number(page), 0, 0,
                      std::min(8.2708 * 25.4, areaWidth), std::min(11.6979 * 25.4, areaHeight));
        image->Picture = picture;
        image->KeepAspect = true;
        image->ImageCenter = true;
    }
    TFormContext context;
    context.Begin = input.Begin;
    context.End = input.End;
    context.EuroDate = input.EuroDate;
    context.Separator = FormatSettings().DecimalSeparator;
    std::map<QString, QString> totals;
    // emplace keeps the first total when a line number occurs twice.
    for (const TDeclarationLineRow& r : ReadDeclarationLineReport(*input.Db, input.DeclarationId))
        totals.emplace(r.LineNo, r.Total);
    // A line number the declaration lacks answers with no value, which differs from a line whose
    // total is an empty text. The function refers to the local map, so context must not be kept
    // beyond this call.
    context.LineTotal = [&totals](const QString& lineNo) -> std::optional<QString> {
        const auto at = totals.find(lineNo);
        return at == totals.end() ? std::nullopt : std::optional<QString>(at->second);
    };
    context.Setting = input.Setting;
    int n = 0;
    for (const TFormPlacement& p :
         FormPagePlacements(ReadDefinitionPositions(*input.Definitions), Form.Id, page, context)) {
        // Amounts end at their place; other texts run from it to the right margin, not past it.
        const double left = p.Left * 25.4;
        // Positions are in inches. An amount placed at 5 inches, 127 mm, gets a 40 mm label from
        // 87 to 127 mm and ends at its place. Another text there starts at 127 mm and gets the
        // remaining 57.6 mm of A4's printable width. The lower limit of 10 mm prevents a zero or
        // negative width close to the right edge.
        const double labelWidth = p.RightAligned ? 40 : std::max(10.0, areaWidth - left);
        TppComponent* label =
            band->AddLabel(QStringLiteral("lblPos") + QString::number(++n), p.Text,
                           left - (p.RightAligned ? labelWidth : 0), p.Top * 25.4, labelWidth);
        label->Font.Bold = true;
        label->Font.Size = 10;
        label->Alignment = p.RightAligned ? TppAlignment::Right : TppAlignment::Left;
    }
    // With ShowPages off the layout is built but not rendered, and Shown keeps its earlier pages.
    // BuildPages switches the flag on for this reason.
    if (ShowPages)
        Shown = RenderReport(Report);
}

// The pager moves first, because Button3Click draws whatever page it stands on; btnPrevPageClick
// works the same way.
void TDeclarationFormView::btnNextPageClick(const TDeclarationPrintInput& input)
{
    Pager.Next();
    Button3Click(input);
}

void TDeclarationFormView::btnPrevPageClick(const TDeclarationPrintInput& input)
{
    Pager.Prev();
    Button3Click(input);
}

// Picks the pages to print by the positions of type "X" the definitions hold for the chosen form;
// whether those lines have amounts is not looked at. Without a form or definitions the list is
// empty.
std::vector<int> TDeclarationFormView::PagesWithLines(const TDeclarationPrintInput& input) const
{
    std::vector<int> pages;
    if (!Form.Found() || !input.Definitions)
        return pages;
    std::set<int> withLines;
    for (const TDefinitionPosition& p : ReadDefinitionPositions(*input.Definitions))
        if (p.Uid == Form.Id && p.TypeId.trimmed().compare(QLatin1String("X"), Qt::CaseInsensitive) == 0)
            withLines.insert(p.Page);
    // Walking the page numbers gives ascending order and drops positions on pages the form does
    // not have: with positions on pages 3, 1 and 7 of a form of four pages the result is 1, 3.
    for (int page = 1; page <= Pager.Count; ++page)
        if (withLines.count(page))
            pages.push_back(page);
    // A form without such positions still prints its first page.
    if (pages.empty())
        pages.push_back(1);
    return pages;
}

TppPageList TDeclarationFormView::BuildPages(const TDeclarationPrintInput& input,
                                             const std::vector<int>& pages)
{
    // ShowPages is borrowed for the duration of the loop and put back on both ways out, so an
    // exception while drawing a page does not change how the view behaves afterwards.
    const bool show = ShowPages;
    ShowPages = true; // each page is rendered to be printed
    TppPageList built;
    try {
        for (const int page : pages) {
            // The pager is left on the last page built. Callers must set it back themselves and
            // call Button3Click, both to return to their page and because the loop below moves the
            // pages out of Shown.
            Pager.Page = page;
            Button3Click(input);
            for (TppPage& p : Shown) {
                // Pages are numbered by their place in the print job, not in the form: pages 1 and
                // 3 of the form come out as 1 and 2.
                p.PageNo = int(built.size()) + 1;
                built.push_back(std::move(p));
            }
        }
    } catch (...) {
        ShowPages = show;
        throw;
    }
    ShowPages = show;
    return built;
}

void TDeclarationFormView::PrintDeclarationClick(const TDeclarationPrintInput& input, bool printDialog)
{
    // The form is chosen anew for the given input, so this works without the form view having been
    // opened, and a form chosen earlier for another declaration is not printed by mistake.
    btnGenerateClick(input);
    if (!Form.Found())
        return;
    // Every page that carries lines of the declaration, as one job: the corrections are on page 2.
    const TppPageList pages = BuildPages(input, PagesWithLines(input));
    // Set back after BuildPages has moved it; the closing Button3Click then rebuilds page 1 for
    // the view.
    Pager.Page = 1;
    Report.PrintToPrinter(pages, printDialog);
    Button3Click(input);
}

void TDeclarationFormView::Trkiaruanne1Click(const TDeclarationPrintInput& input, bool printDialog)
{
    // Unlike PrintDeclarationClick, this prints the form already chosen, with every page of it,
    // and afterwards returns to the page the user was on.
    if (!Form.Found())
        return;
    const int shown = Pager.Page;
    std::vector<int> all;
    for (int page = 1; page <= Pager.Count; ++page)
        all.push_back(page);
    const TppPageList pages = BuildPages(input, all);
    Pager.Page = shown;
    Report.PrintToPrinter(pages, printDialog);
    Button3Click(input);
}

// ---- The declaration window's Reports menu ----

namespace {

// What the menu, the reports and the form view of one window keep between commands. The handlers
// hold a plain pointer to it, so it must live as long as the window does.
struct TDeclPrintWindowState {
    TDeclarationReportsMenu Menu;
    TDeclarationReports Reports;
    TDeclarationFormView Form;
    // Empty until a command first needs the definitions, then kept open for the commands that
    // follow.
    std::unique_ptr<TDatabase> Definitions;
    std::vector<QPointer<QWidget>> HiddenForForm; // what the form view hid, shown again on leaving
    // The form view takes the screen: the list window is hidden and the window maximised, and both
    // are put back as they were on leaving.
    bool ListWasVisible = false;
    bool WasMaximized = false;
};

// The form view's current page and its page buttons and label.
void DeclFormShowPage(TDeclarationFormPanel& panel, const TDeclarationFormView& view)
{
    const bool found = view.Form.Found();
    panel.pgForm->setVisible(found);
    // Only the first rendered page is shown, since Button3Click builds one page at a time. A form
    // without a rendered page clears the picture, so the page of an earlier declaration does not
    // stay on screen.
    if (found && !view.Shown.empty())
        panel.pgForm->setPixmap(QPixmap::fromImage(RenderPageImage(view.Shown[0], 96)));
    else
        panel.pgForm->clear();
    const bool buttons = view.Pager.ButtonsVisible();
    for (QWidget* w : std::initializer_list<QWidget*>{panel.btnPrevPage, panel.btnNextPage, panel.lblPage})
        w->setVisible(buttons);
    panel.btnPrevPage->setEnabled(view.Pager.PrevEnabled());
    panel.btnNextPage->setEnabled(view.Pager.NextEnabled());
    panel.lblPage->setText(view.Pager.Label());
}

QToolButton* DeclFormButton(QWidget* parent, QBoxLayout* bar, const char* name, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    bar->addWidget(button);
    return button;
}

TDateTime DeclPrintFieldDate(TQuery& table, const char* field)
{
    TDateTime date = 0;
    // Only the first ten characters are read, so "2024-03-31 12:00:00" counts as 2024-03-31;
    // DateOf then makes sure that no time of day remains.
    TryIsoTextToDateTime(table.FieldByName(QLatin1String(field))->AsString().left(10), date);
    return DateOf(date);
}

// Saves a declaration under edit first; false when the save did not go through.
bool DeclPrintPrelude(TfrmTaxDeclaration& window)
{
    // The state of the save button tells the outcome: enabled means an edit is open, and still
    // enabled after the click means that saving did not finish. The report reads stored rows, so
    // printing on would show the values from before the edit.
    if (window.btnSave->isEnabled()) {
        window.btnSaveClick();
        if (window.btnSave->isEnabled())
            return false;
    }
    window.RowCommands->setVisible(false);
    // Also false when the window shows no declaration, since the reports need an id to read by.
    return window.ShownDeclarationId() > 0;
}

TDeclarationOutput DeclPrintMainOutput(TfrmTaxDeclaration& window)
{
    // A PDF bypasses the main window, because the report already carries its file and device; the
    // finished file is opened afterwards. For the main window only "P" is passed on, and any other
    // destination becomes an empty string. The function refers to the window and must not be
    // called after the window is gone.
    return [&window](TppReport& report, const QString& destination) {
        if (destination == QLatin1String("PDF")) {
            report.OpenFileAfterWrite = true;
            report.Print();
        } else if (frmMain)
            frmMain->OutputReport(&window, report,
                                  destination == QLatin1String("P") ? destination : QString(), nullptr);
        else
            report.Print();
    };
}

} // namespace

TDeclarationPrintInput DeclarationPrintInputOf(TfrmTaxDeclaration& window)
{
    // Collects everything a print needs into one value, so the printing routines above do not
    // touch the window. Data must exist, as it is used here without a test. Handlers call this
    // after saving, so that the id and dates are those of the stored declaration.
    TDeclarationPrintInput input;
    input.Db = Data->database;
    TQuery& shown = *window.tblDeclarations;
    input.DeclarationId = window.ShownDeclarationId();
    // With no declaration shown the dates, method and closing batch keep their initial values.
    if (input.DeclarationId > 0) {
        input.Begin = DeclPrintFieldDate(shown, "STARTDATE");
        input.End = DeclPrintFieldDate(shown, "ENDDATE");
        input.CalcMethod = shown.FieldByName(QStringLiteral("CALCMETHOD"))->AsInteger();
        input.ClosingBatchId = shown.FieldByName(QStringLiteral("BatchID"))->AsInteger();
    }
    input.BeginText = window.edtBegin->text();
    input.EndText = window.edtEnd->text();
    input.Country = window.Country;
    input.KindName = DeclarationKindName(window.Country);
    input.FormsFolder = Localization ? Localization->FormsFolder : QString();
    // Without localisation settings the date is 2011-01-01. The base currency is asked for the day
    // before it, in that case 2010-12-31, and so is the one valid before the changeover.
    input.EuroDate = Localization ? Localization->EuroDate : EncodeDate(2011, 1, 1);
    input.BaseCurrencyId = Data->GetBaseCurrencyId(input.EuroDate - 1);
    input.HomeCountryId = EuHomeCountryId(Data->GetUserSetting(QStringLiteral("company-country_id")));
    input.CompanyName = Data->GetCompanyName();
    input.PrintedAt = Now();
    input.Translate = [](const QString& text) {
        return Data->TranslateText(text, QStringLiteral("TaxDeclaration"));
    };
    // A setting stored as empty text counts as not set, so readers have a single case of absence
    // to handle.
    input.Setting = [](const QString& name) -> std::optional<QString> {
        const QString value = Data->GetUserSetting(name);
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    };
    // ID settles the order of lines that share a HIDENLINENO, so repeated prints list them alike.
    // Formulas and AccountLines are filled from the same rows and match index by index.
    for (const QVariantList& r : input.Db->ExecuteRows(
             QStringLiteral(
                 "SELECT LINENO, CALCULATION, CONDITION1, ACCOUNTIDLIST FROM TAXDECLARATION_DETAILS "
                 "WHERE PARENTID = ? ORDER BY HIDENLINENO, ID"),
             {input.DeclarationId})) {
        input.Formulas << r.value(1).toString();
        input.AccountLines.push_back(
            {r.value(0).toString().trimmed(), r.value(2).toInt(), r.value(3).toString()});
    }
    return input;
}

TDeclarationReportsMenu* AddDeclarationReportsButton(TfrmTaxDeclaration& window, QBoxLayout* bar)
{
    // Freed by the window's destroyed signal. The menu structure returned at the end lies inside
    // this object, so the caller must neither delete it nor use it after the window is gone.
    auto* state = new TDeclPrintWindowState;
    QObject::connect(&window, &QObject::destroyed, [state] { delete state; });
    TDeclarationReportsMenu& m = state->Menu;
    auto T = [](const char* text) {
        return Data ? Data->TranslateText(QLatin1String(text), "TaxDeclaration") : QString(text);
    };
    m.btnPrint = new QToolButton(&window);
    m.btnPrint->setObjectName(QStringLiteral("btnPrint"));
    m.btnPrint->setText(T("Reports"));
    m.btnPrint->setPopupMode(QToolButton::InstantPopup);
    m.Menu = new QMenu(m.btnPrint);
    m.mnuReport = m.Menu->addAction(T("Report"));
    m.mnuDeclaration = m.Menu->addAction(T("Declaration"));
    m.mnuMonitoringReport = m.Menu->addAction(T("Monitoring Report"));
    m.mnuEUTransDecl = m.Menu->addAction(T("EU Transactions Declaration"));
    m.Menu->addSeparator();
    m.mnuMonitoringReportAsPDF = m.Menu->addAction(T("Monitoring Report As PDF"));
    m.PrintDeclaration = new QAction(T("Declaration"), m.btnPrint); // the form's Print, on no bar
    m.btnPrint->setMenu(m.Menu);
    bar->addWidget(m.btnPrint);
    // A first setting by country alone; Finland gets the line report and other countries the
    // official form. The handler below applies the full rules each time the menu opens.
    const bool finland = window.Country.compare(QLatin1String("FI"), Qt::CaseInsensitive) == 0;
    m.mnuReport->setVisible(finland);
    m.mnuDeclaration->setVisible(!finland);

    // Worked out on each opening, because the window may have moved to a declaration of another
    // period or method since. The present state of the EU item is one of the inputs to the rules.
    QObject::connect(m.Menu, &QMenu::aboutToShow, &window, [&window, state] {
        const TDeclarationPrintInput input = DeclarationPrintInputOf(window);
        const TDeclarationReportMenu rules = DeclarationReportMenu(
            window.Country, input.CalcMethod, input.Begin, state->Menu.mnuEUTransDecl->isEnabled());
        state->Menu.mnuReport->setVisible(rules.ReportVisible);
        state->Menu.mnuDeclaration->setVisible(rules.DeclarationVisible);
        state->Menu.mnuEUTransDecl->setEnabled(rules.EuEnabled);
    });
    // The input receives a bare pointer to the shared database, so it may be used only while the
    // state lives.
    auto definitionsOf = [state](TDeclarationPrintInput& input) {
        if (!state->Definitions) {
            state->Definitions = std::make_unique<TDatabase>();
            OpenDeclarationDefinitions(*state->Definitions, input.FormsFolder);
        }
        input.Definitions = state->Definitions.get();
    };
    QObject::connect(m.mnuReport, &QAction::triggered, &window, [&window, state] {
        if (!DeclPrintPrelude(window))
            return;
        // The input is read after the prelude, since saving may have changed the declaration's
        // rows or given it its id.
        PrintDeclarationLineReport(state->Reports, DeclarationPrintInputOf(window),
                                   DeclPrintMainOutput(window));
    });
    QObject::connect(m.mnuMonitoringReport, &QAction::triggered, &window, [&window, state, definitionsOf] {
        if (!DeclPrintPrelude(window))
            return;
        TDeclarationPrintInput input = DeclarationPrintInputOf(window);
        // Only method 2 looks at the definitions in PrintDeclarationMonitoring; for other methods
        // the database is not opened.
        if (input.CalcMethod == 2)
            definitionsOf(input);
        PrintDeclarationMonitoring(state->Reports, input, DeclPrintMainOutput(window));
    });
    QObject::connect(m.mnuEUTransDecl, &QAction::triggered, &window, [&window, state] {
        if (!DeclPrintPrelude(window))
            return;
        PrintDeclarationEuSales(state->Reports, DeclarationPrintInputOf(window), DeclPrintMainOutput(window));
    });
    QObject::connect(m.mnuMonitoringReportAsPDF, &QAction::triggered, &window,
                     [&window, state, definitionsOf] {
                         // Follows the same rule as DeclPrintPrelude, saving first and stopping if
                         // that fails, but leaves RowCommands as they are.
                         if (window.btnSave->isEnabled()) {
                             window.btnSaveClick();
                             if (window.btnSave->isEnabled())
                                 return;
                         }
                         TDeclarationPrintInput input = DeclarationPrintInputOf(window);
                         if (input.DeclarationId <= 0)
                             return;
                         if (input.CalcMethod == 2)
                             definitionsOf(input);
                         const QString desktop = frmMain ? frmMain->GetDesktopFolder() : QDir::homePath();
                         MonitoringReportAsPdf(state->Reports, input, desktop, DeclPrintMainOutput(window),
                                               [](const QString& text) { ShowInMessageWindow(text); });
                     });
    // The form view: the window shows the form's pages in place of its bars and lines.
    TDeclarationFormPanel& panel = m.FormView;
    m.Form = &state->Form;
    panel.Panel = new QWidget(&window);
    panel.Panel->setObjectName(QStringLiteral("pnlForm"));
    auto* column = new QVBoxLayout(panel.Panel);
    auto* buttons = new QHBoxLayout;
    panel.btnPrevPage = DeclFormButton(panel.Panel, buttons, "btnPrevPage", QStringLiteral("<"));
    panel.lblPage = new QLabel(panel.Panel);
    panel.lblPage->setObjectName(QStringLiteral("lblPage"));
    buttons->addWidget(panel.lblPage);
    panel.btnNextPage = DeclFormButton(panel.Panel, buttons, "btnNextPage", QStringLiteral(">"));
    buttons->addStretch();
    panel.btnPrintReport = DeclFormButton(panel.Panel, buttons, "btnPrintReport", T("Print"));
    panel.btnCloseReport = DeclFormButton(panel.Panel, buttons, "btnCloseReport", T("Close"));
    column->addLayout(buttons);
    auto* scroll = new QScrollArea(panel.Panel);
    // Created without a parent because the scroll area takes ownership of it in setWidget.
    panel.pgForm = new QLabel;
    panel.pgForm->setObjectName(QStringLiteral("pgForm"));
    panel.pgForm->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(panel.pgForm);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
    panel.Panel->hide();
    if (window.layout())
        window.layout()->addWidget(panel.Panel);

    QObject::connect(m.mnuDeclaration, &QAction::triggered, &window, [&window, state, definitionsOf] {
        if (!DeclPrintPrelude(window))
            return;
        TDeclarationFormPanel& form = state->Menu.FormView;
        // The window's state is recorded only on entering. Choosing the command again while the
        // form is open must not record it a second time: the list of hidden widgets would be
        // emptied and leaving could not bring them back.
        if (!form.Active) {
            state->HiddenForForm.clear();
            // Only direct children are hidden, as their own children vanish with them. Separate
            // windows are left alone, and widgets already hidden are not recorded, so leaving does
            // not reveal them.
            for (QWidget* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (w != form.Panel && !w->isWindow() && !w->isHidden()) {
                    state->HiddenForForm.emplace_back(w);
                    w->hide();
                }
            form.Panel->show();
            form.Active = true;
            // Read before the list is hidden, as the maximised state is read before it is changed;
            // afterwards the earlier state could no longer be told.
            state->ListWasVisible = window.List().isVisible();
            if (state->ListWasVisible)
                window.List().hide();
            state->WasMaximized = window.isMaximized();
            window.setWindowState(window.windowState() | Qt::WindowMaximized);
        }
        TDeclarationPrintInput input = DeclarationPrintInputOf(window);
        definitionsOf(input);
        TDeclarationFormView& view = state->Form;
        view.btnGenerateClick(input);
        // No form for the period: an empty page area.
        if (view.Form.Found())
            view.Button3Click(input);
        DeclFormShowPage(form, view);
    });
    // Answers true when it closed the form view and false when none was open, so a caller can tell
    // whether the request was used up here.
    window.LeaveFormView = [&window, state]() -> bool {
        TDeclarationFormPanel& form = state->Menu.FormView;
        if (!form.Active)
            return false;
        form.Active = false;
        form.Panel->hide();
        // The guarded pointers turn null when a widget was destroyed while the form was open, and
        // such entries are passed over.
        for (const QPointer<QWidget>& w : state->HiddenForForm)
            if (w)
                w->show();
        state->HiddenForForm.clear();
        // The maximised bit is removed only if entering added it; a window that was maximised
        // before stays so, and the other state bits are kept.
        if (!state->WasMaximized)
            window.setWindowState(window.windowState() & ~Qt::WindowMaximized);
        if (state->ListWasVisible)
            window.List().show();
        if (window.cxRows->isEnabled())
            window.cxRows->setFocus();
        return true;
    };
    QObject::connect(panel.btnCloseReport, &QToolButton::clicked, &window,
                     [&window] { window.LeaveFormView(); });
    // Paging saves nothing and does not search for the form again: it draws the next page of the
    // form chosen when the view was opened, with freshly read values.
    QObject::connect(panel.btnNextPage, &QToolButton::clicked, &window, [&window, state, definitionsOf] {
        TDeclarationPrintInput input = DeclarationPrintInputOf(window);
        definitionsOf(input);
        state->Form.btnNextPageClick(input);
        DeclFormShowPage(state->Menu.FormView, state->Form);
    });
    QObject::connect(panel.btnPrevPage, &QToolButton::clicked, &window, [&window, state, definitionsOf] {
        TDeclarationPrintInput input = DeclarationPrintInputOf(window);
        definitionsOf(input);
        state->Form.btnPrevPageClick(input);
        DeclFormShowPage(state->Menu.FormView, state->Form);
    });
    QObject::connect(m.PrintDeclaration, &QAction::triggered, &window, [&window, state, definitionsOf] {
        if (!DeclPrintPrelude(window))
            return;
        TDeclarationPrintInput input = DeclarationPrintInputOf(window);
        definitionsOf(input);
        state->Form.PrintDeclarationClick(input, true);
        // Printing has set the view back to page 1, so an open panel is refreshed to match. With
        // the panel closed there is nothing to update.
        if (state->Menu.FormView.Active)
            DeclFormShowPage(state->Menu.FormView, state->Form);
    });
    // The button goes through the action, so both start the same handler with its save and its
    // print dialog.
    QObject::connect(panel.btnPrintReport, &QToolButton::clicked, &window,
                     [state] { state->Menu.PrintDeclaration->trigger(); });
    return &state->Menu;
}
