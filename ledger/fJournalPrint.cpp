/*
 * Lays out the voucher for one stored journal transaction and sends it to a printer, a PDF or JPEG
 * file, or the preview. RunJournalPrint drives a whole command: Prepare reads the rows and has
 * TJournalPrintBuilder place the bands, Output sets the device and prints, and CloseData frees the
 * rows. Report and rows are held side by side, because the report's pipelines point straight into
 * the row datasets; Output therefore needs a Prepare with no CloseData after it. A file that
 * cannot be written gets one more attempt through a save dialog, which runs before the rows are
 * freed.
 */
#include "ledger/fJournalPrint.h"

#include "platform/db/uQuery.h"
#include "platform/os/uOSError.h"
#include "platform/os/uProcess.h"
#include "platform/report/fReportPreview.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uModalHub.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// Positions in millimetres from the left edge of the page (the report has no left margin), right
// edge of the printing at the right margin.
constexpr double JournalPrintLeft = 20.4;
// The 6.35 is the right page margin that Prepare sets, and 210 is the width of A4 in millimetres,
// so a change of paper or margin must be made in both places. The edge falls at 203.65.
constexpr double JournalPrintRight = 210 - 6.35;
constexpr double JournalPrintWidth = JournalPrintRight - JournalPrintLeft;
// Debit ends at 162.5 + 19.5 = 182.0, just short of Credit at 182.3, which ends at 201.8 inside
// the right edge. Widening the amounts by more than 0.3 makes the two columns overlap.
constexpr double JournalPrintDebit = 162.5, JournalPrintCredit = 182.3, JournalPrintAmountWidth = 19.5;
// The memo column ends at 52.7 + 81 = 133.7, 1 mm before this one. This one ends at 156.7, before
// Debit begins at 162.5.
constexpr double JournalPrintCurrency = 134.7, JournalPrintCurrencyWidth = 22;
const QString JournalPrintMoney = QStringLiteral("# ### ##0.00;-# ### ##0.00");

// Holds only a reference to the setup, so a builder must not outlive the setup it was made with;
// Prepare uses it as a local.
struct TJournalPrintBuilder {
    const TJournalPrintSetup& Setup;

    // The English text is itself the key given to the translation, so rewording a label also
    // changes what is looked up. Without a translation function the text prints as written.
    QString T(const char* text) const
    {
        const QString t = QLatin1String(text);
        return Setup.Translate ? Setup.Translate(t) : t;
    }
    static TppComponent* Label(TppBand* band, const QString& name, const QString& text, double left,
                               double top, double width, TppAlignment align = TppAlignment::Left)
    {
        TppComponent* c = band->AddLabel(name, text, left, top, width);
        c->Alignment = align;
        return c;
    }
    static TppComponent* Field(TppBand* band, const QString& name, const QString& pipeline,
                               const QString& field, double left, double width, const QString& format = {})
    {
        // A display format marks the field as a number: it is then right-aligned and left blank at
        // zero. Without one it stays plain text. The component is returned so that a caller can
        // undo a part of this, as the allocation rows do for zero.
        TppComponent* c = band->AddDBText(name, pipeline, field, left, 0, width);
        if (!format.isEmpty()) {
            c->DisplayFormat = format;
            c->BlankWhenZero = true;
            c->Alignment = TppAlignment::Right;
        }
        return c;
    }
    static TppComponent* Memo(TppBand* band, const QString& name, const QString& pipeline,
                              const QString& field, double left, double width)
    {
        // 4.5 is the height of one row. A longer text wraps and stretches the memo instead of
        // being cut off at the column's width.
        TppComponent* c = band->Add(TppComponentKind::DBMemo, name, left, 0, width, 4.5);
        c->DataPipeline = pipeline;
        c->DataField = field;
        c->WordWrap = true;
        c->Stretch = true;
        return c;
    }
    static TppComponent* Total(TppBand* band, const QString& name, const QString& pipeline,
                               const QString& field, double left, double top)
    {
        // Sums the field over the rows of the named pipeline. Callers pass the left edge of the
        // column being summed, and the width is that of the amount columns, so the total stands
        // under its figures.
        TppComponent* c = band->Add(TppComponentKind::DBCalc, name, left, top, JournalPrintAmountWidth, 4.5);
        c->DataPipeline = pipeline;
        c->DataField = field;
        c->CalcType = TppCalcType::Sum;
        c->DisplayFormat = JournalPrintMoney;
        c->Alignment = TppAlignment::Right;
        c->Font.Bold = true;
        return c;
    }

    // An allocation: its title and column headings (printed also without rows), a row per share
    // and the total of the amounts.
    TppChildReport* Allocation(TppBand* band, const QString& name, const QString& pipeline, const char* title,
                               const char* ownerHeading, double top) const
    {
        // The pipeline name must be one that Prepare registers with AddPipeline. The subreport's
        // name also prefixes its components' names, which keeps the two allocations' components
        // apart.
        TppChildReport* sub = band->AddSubReport(name, pipeline, top);
        sub->NoDataBehavior = TppNoDataBehavior::BlankReport;
        TppBand* head = sub->Title();
        head->Height = 13;
        TppComponent* caption =
            Label(head, name + QStringLiteral("Title"), T(title), JournalPrintLeft, 2, 100);
        caption->Font.Bold = true;
        caption->Font.Size = 10;
        head->AddLine(name + QStringLiteral("HeadTop"), JournalPrintLeft, 7.5, JournalPrintWidth);
        // The headings repeat the left positions used for the detail row below, so a column has to
        // be moved in both places.
        Label(head, name + QStringLiteral("HeadAccount"), T("Account"), JournalPrintLeft, 8, 16);
        Label(head, name + QStringLiteral("HeadOwner"), T(ownerHeading), 36.5, 8, 32);
        Label(head, name + QStringLiteral("HeadDescription"), T("Description"), 69, 8, 55);
        Label(head, name + QStringLiteral("HeadQuantity"), T("Quantity"), 125, 8, 16, TppAlignment::Right);
        Label(head, name + QStringLiteral("HeadPercent"), T("Percentage"), 150, 8, 20, TppAlignment::Right);
        Label(head, name + QStringLiteral("HeadAmount"), T("Amount"), JournalPrintCredit, 8,
              JournalPrintAmountWidth, TppAlignment::Right);
        head->AddLine(name + QStringLiteral("HeadBottom"), JournalPrintLeft, 12.5, JournalPrintWidth);

        TppBand* row = sub->Detail();
        row->Height = 4.5;
        Field(row, name + QStringLiteral("Account"), pipeline, QStringLiteral("ACCOUNT"), JournalPrintLeft,
              16);
        Field(row, name + QStringLiteral("Owner"), pipeline, QStringLiteral("DESC"), 36.5, 32);
        Memo(row, name + QStringLiteral("Description"), pipeline, QStringLiteral("DESCRIPTION"), 69, 55);
        // Field blanks zeros as soon as it gets a format. That is switched back here and for the
        // percentage and amount, so a share of 0 prints as a figure rather than a gap.
        Field(row, name + QStringLiteral("Quantity"), pipeline, QStringLiteral("QUANTITY"), 125, 16,
              QStringLiteral("0.00;-0.00"))
            ->BlankWhenZero = false;
        // The unit fills the 8 mm between the quantity, which ends at 141, and the percentage,
        // which starts at 150. It has no heading of its own.
        Field(row, name + QStringLiteral("Unit"), pipeline, QStringLiteral("UNIT"), 142, 8);
        Field(row, name + QStringLiteral("Percent"), pipeline, QStringLiteral("PERCENT"), 150, 18,
              QStringLiteral("0.00;-0.00"))
            ->BlankWhenZero = false;
        // The sign is a label of its own beside the number, which ends at 150 + 18 = 168. The
        // value itself is therefore formatted without it.
        Label(row, name + QStringLiteral("PercentSign"), QStringLiteral("%"), 168.3, 0, 3);
        Field(row, name + QStringLiteral("Amount"), pipeline, QStringLiteral("SUMMA"), JournalPrintCredit,
              JournalPrintAmountWidth, JournalPrintMoney)
            ->BlankWhenZero = false;

        TppBand* sum = sub->Summary();
        sum->Height = 6.5;
        sum->AddLine(name + QStringLiteral("SumLine"), JournalPrintCredit, 0.5, JournalPrintAmountWidth);
        Total(sum, name + QStringLiteral("Total"), pipeline, QStringLiteral("SUMMA"), JournalPrintCredit, 1);
        // Returned so that the caller can hang another allocation in this one's summary band.
        return sub;
    }

    // Header values go in as fixed label text, while the line values are fields bound to the
    // pipelines. A report therefore belongs to the one transaction it was built for, and another
    // one needs a new Prepare.
    void Build(TppReport& r, const TJournalPrintHeader& h) const
    {
        const QString lines = QStringLiteral("ppEntries");
        r.DataPipeline = lines;

        // Title band: the header of the transaction and the ruled column headings.
        TppBand* title = r.Title();
        title->Height = 37;
        TppComponent* caption =
            Label(title, QStringLiteral("lblTitle"), T(JournalPrintText::Title), JournalPrintLeft, 0, 120);
        caption->Height = 7;
        caption->Font.Size = 14;
        caption->Font.Bold = true;
        // Runs parallel to headLabels: entry i of both makes one heading row, and the values
        // further down use the same rowTop entries. Rows are 4.5 apart, so a fifth would start at
        // 28, close above the ruled line at 30.
        const double rowTop[] = {10, 14.5, 19, 23.5};
        const char* const headLabels[] = {"Tr. Code:", "Tr. No.:", "Tr. Date:", "Document:"};
        for (int i = 0; i < 4; ++i)
            Label(title, QStringLiteral("lblHead%1").arg(i), T(headLabels[i]), JournalPrintLeft, rowTop[i],
                  26);
        Label(title, QStringLiteral("lblBatchCode"), h.BatchCode, 50.5, rowTop[0], 16);
        Label(title, QStringLiteral("lblBatchCodeName"), h.BatchCodeName, 67.7, rowTop[0], 80);
        Label(title, QStringLiteral("lblNr"), QString::number(h.Nr), 50.5, rowTop[1], 30);
        Label(title, QStringLiteral("lblDate"), DateToStr(h.Date), 50.5, rowTop[2], 30);
        Label(title, QStringLiteral("lblDocument"), h.Document, 47.9, rowTop[3], 60);
        Label(title, QStringLiteral("lblCurrencyHead"), T("Currency:"), 156.6, rowTop[0], 20);
        Label(title, QStringLiteral("lblCurrency"), h.CurrencyCode, 176.6, rowTop[0],
              JournalPrintRight - 176.6, TppAlignment::Right);
        // The rate is hidden rather than left out, so the components exist under their names
        // whatever the setup says. The same goes for the department and currency columns.
        Label(title, QStringLiteral("lblRateHead"), T("Rate:"), 156.6, rowTop[1], 20)->Visible =
            Setup.ShowRate;
        Label(title, QStringLiteral("lblRate"), FloatToStr(h.FirstLineRate), 176.6, rowTop[1],
              JournalPrintRight - 176.6, TppAlignment::Right)
            ->Visible = Setup.ShowRate;

        // The document-currency column prints only for a foreign currency, headed by its code. (The
        // layout once printed it in white; hidden, it leaves no invisible text in the files.)
        const bool foreign = JournalPrintShowsCurrency(h, Setup.BaseCurrencyId);
        title->AddLine(QStringLiteral("lineHeadTop"), JournalPrintLeft, 30, JournalPrintWidth);
        Label(title, QStringLiteral("lblColAccount"), T("Account"), JournalPrintLeft, 31, 16);
        Label(title, QStringLiteral("lblColDepartment"), T("Department"), 36.5, 31, 16)->Visible =
            Setup.ShowDepartment;
        Label(title, QStringLiteral("lblColDescription"), T("Description"), 52.7, 31, 80);
        Label(title, QStringLiteral("lblColCurrency"), h.CurrencyCode, JournalPrintCurrency, 31,
              JournalPrintCurrencyWidth, TppAlignment::Right)
            ->Visible = foreign;
        Label(title, QStringLiteral("lblColDebit"), T("Debit"), JournalPrintDebit, 31,
              JournalPrintAmountWidth, TppAlignment::Right);
        Label(title, QStringLiteral("lblColCredit"), T("Credit"), JournalPrintCredit, 31,
              JournalPrintAmountWidth, TppAlignment::Right);
        title->AddLine(QStringLiteral("lineHeadBottom"), JournalPrintLeft, 36, JournalPrintWidth);

        // Detail band: one row per line, amounts blank when zero.
        TppBand* row = r.Detail();
        row->Height = 4.5;
        Field(row, QStringLiteral("txtAccount"), lines, QStringLiteral("ACCOUNTCODE"), JournalPrintLeft, 16);
        Field(row, QStringLiteral("txtDepartment"), lines, QStringLiteral("DIVISIONCODE"), 36.5, 16)
            ->Visible = Setup.ShowDepartment;
        Memo(row, QStringLiteral("txtMemo"), lines, QStringLiteral("MEMO"), 52.7, 81);
        // The debit and credit in the document's currency share one place. This works because a
        // zero prints blank: for a line with debit 100 and credit 0 only the debit field shows. It
        // relies on a line having at most one of the two amounts.
        Field(row, QStringLiteral("txtDebitCurrency"), lines, QStringLiteral("DEBITCURRENCY"),
              JournalPrintCurrency, JournalPrintCurrencyWidth, QStringLiteral("0.00;-0.00"))
            ->Visible = foreign;
        Field(row, QStringLiteral("txtCreditCurrency"), lines, QStringLiteral("CREDITCURRENCY"),
              JournalPrintCurrency, JournalPrintCurrencyWidth, JournalPrintMoney)
            ->Visible = foreign;
        Field(row, QStringLiteral("txtDebit"), lines, QStringLiteral("DEBIT"), JournalPrintDebit,
              JournalPrintAmountWidth, JournalPrintMoney);
        Field(row, QStringLiteral("txtCredit"), lines, QStringLiteral("CREDIT"), JournalPrintCredit,
              JournalPrintAmountWidth, JournalPrintMoney);

        // Page footer: the company, the page number, the date and time of printing.
        TppBand* footer = r.PageFooter();
        footer->Height = 6;
        footer->AddLine(QStringLiteral("lineFooter"), JournalPrintLeft, 0, JournalPrintWidth);
        Label(footer, QStringLiteral("lblCompany"), Setup.CompanyName, JournalPrintLeft, 1, 80);
        TppComponent* page =
            footer->Add(TppComponentKind::SystemVariable, QStringLiteral("varPage"), 100, 1, 20, 4.5);
        page->VarType = TppSysVar::PageNo;
        page->Alignment = TppAlignment::Center;
        // The time is put in as text when the report is laid out, so pages printed later from the
        // same report carry the same time.
        Label(footer, QStringLiteral("lblPrinted"), DateTimeToStr(Setup.PrintedAt), 140, 1,
              JournalPrintRight - 140, TppAlignment::Right);

        // Summary: the totals, then the project allocation with the cost-centre allocation in its
        // summary; both print their titles without rows.
        TppBand* summary = r.Summary();
        // The band's own 8 mm hold the rule and the two totals; the first allocation starts at 7,
        // below the totals, which begin at 1 and are 4.5 high.
        summary->Height = 8;
        summary->AddLine(QStringLiteral("lineTotals"), JournalPrintDebit, 0.5,
                         JournalPrintRight - JournalPrintDebit);
        // Only the debit and credit columns are totalled. The document-currency column has no sum.
        Total(summary, QStringLiteral("calcDebit"), lines, QStringLiteral("DEBIT"), JournalPrintDebit, 1);
        Total(summary, QStringLiteral("calcCredit"), lines, QStringLiteral("CREDIT"), JournalPrintCredit, 1);
        TppChildReport* projects =
            Allocation(summary, QStringLiteral("subProjects"), QStringLiteral("pipProjects1"),
                       "Project Allocation", "Project", 7);
        // Nested in the project allocation's summary, at 8, so it comes after that allocation's
        // rows and its total, however many rows there are. Placed beside it in the outer summary,
        // it would need a fixed position that ignores that length.
        Allocation(projects->Summary(), QStringLiteral("subExpenses"), QStringLiteral("pipExpenses1"),
                   "Cost Center Allocation", "Cost Center", 8);

        // Arial's metrics, for which the positions were made.
        for (TppComponent* c : r.AllComponents())
            c->Font.Name = QStringLiteral("Liberation Sans");
    }
};

// The written PDF is opened through the desktop's opener (which tests replace). The file is
// written by then, so a desktop without an opener is no printing failure: it is only logged.
void OpenJournalPrintFile(const QString& path)
{
    // Only an EOSError is held back here; anything else passes on to the caller of Output.
    try {
        OpenWithDesktop(path, {QStringLiteral("file")});
    } catch (const EOSError& e) {
        qWarning().noquote() << "Opening" << path << "failed:" << e.Message();
    }
}

} // namespace

// Defined here and not in the header, because the unique_ptr to TppReport needs the complete type
// to destroy it, and the header only declares that class.
TJournalPrint::TJournalPrint() = default;
TJournalPrint::~TJournalPrint() = default;

void TJournalPrint::Prepare(TDatabase& db, int batchId, const TJournalPrintSetup& setup)
{
    // Everything is built in locals first. If reading or laying out raises, the report and rows of
    // an earlier Prepare are still in place and unchanged.
    auto data = std::make_unique<TJournalPrintData>(OpenJournalPrintData(db, batchId));
    const TJournalPrintBuilder builder{setup};
    auto report = std::make_unique<TppReport>(builder.T(JournalPrintText::Title));
    report->Page.SetPaper(QStringLiteral("A4"));
    report->Page.MarginLeft = 0;
    report->Page.MarginRight = 6.35;
    report->Page.MarginBottom = 6.35;
    report->TwoPass = true;
    report->PreviewMaximized = true;
    report->PreviewZoom = 100;
    report->PrinterName = setup.PrinterName;
    // The three names must match those used in Build. The pipelines get plain pointers, while
    // TJournalPrintData keeps the ownership; moving the unique_ptr below does not move the
    // datasets, so the pointers stay valid.
    report->AddPipeline(QStringLiteral("ppEntries"), data->Lines.get());
    report->AddPipeline(QStringLiteral("pipProjects1"), data->Projects.get());
    report->AddPipeline(QStringLiteral("pipExpenses1"), data->Expenses.get());
    builder.Build(*report, data->Header);
    // The report is replaced before the rows: the old report is destroyed while the datasets its
    // pipelines point to still exist.
    FReport = std::move(report);
    FData = std::move(data);
}

void SetJournalPrintOutput(TppReport& r, TJournalPrintAction action, const QString& path)
{
    // One report can be sent out several times, for example to a failed path and then to a chosen
    // one, so each action starts from reset settings. The file name below is set only for PDF and
    // JPEG.
    r.ResetOutput();
    // One copy each; the print dialog only for the main Print button and printing from the preview;
    // the files where the editor names them (printing to a file only for the PDF).
    using A = TJournalPrintAction;
    // Print and PrintNow both fall through to the printer and differ only in the dialog.
    r.DeviceType = action == A::Pdf       ? ppDevice::PDF
                   : action == A::Jpeg    ? ppDevice::JPEG
                   : action == A::Preview ? ppDevice::Screen
                                          : ppDevice::Printer;
    // Preview goes to the screen, yet the flag is set for it too, because printing from the
    // preview runs through this same report.
    r.ShowPrintDialog = action == A::Print || action == A::Preview;
    r.AllowPrintToFile = action == A::Pdf;
    if (action == A::Pdf || action == A::Jpeg)
        r.TextFileName = path;
    r.Copies = 1;
}

bool TJournalPrint::Output(TJournalPrintAction action, const QString& path)
{
    // Also raised after CloseData, which keeps the report but drops the rows.
    if (!FReport || !FData)
        throw EReportError(QStringLiteral("The journal transaction's report is not prepared"));
    TppReport& r = *FReport;
    SetJournalPrintOutput(r, action, path);
    const bool printed = r.Print();
    // Reached only when Print did not raise, so a failed PDF is not opened. A JPEG is written
    // without being opened.
    if (action == TJournalPrintAction::Pdf)
        OpenJournalPrintFile(path);
    return printed;
}

void TJournalPrint::CloseData()
{
    // The layout keeps its pipelines; they point at nothing until the next Prepare.
    if (FReport)
        for (const auto& pipeline : FReport->Pipelines())
            pipeline->SetDataSet(nullptr);
    // The rows go only after the pipelines were detached above; the other order would leave them
    // pointing at freed datasets. From here on Output raises until the next Prepare.
    FData.reset();
}

TppPreview* TJournalPrint::Preview() const
{
    // Null before the first Prepare. CloseData leaves the result as it is, since it keeps the
    // report.
    return FReport ? FReport->Preview() : nullptr;
}

QString RunJournalPrint(TJournalPrint& print, TDatabase& db, int batchId, const TJournalPrintSetup& setup,
                        TJournalPrintAction action, const QString& path)
{
    const auto translate = [&setup](const QString& text) {
        return setup.Translate ? setup.Translate(text) : text;
    };
    const bool toFile = action == TJournalPrintAction::Pdf || action == TJournalPrintAction::Jpeg;
    QString failure;
    // Reading and printing are tried separately because their failures need different messages,
    // and only a failed output can be retried elsewhere.
    try {
        print.Prepare(db, batchId, setup);
    } catch (const Exception& e) {
        qWarning().noquote() << "Reading the journal transaction" << batchId
                             << "for printing failed:" << e.ClassName() << e.Message();
        // A failed Prepare leaves earlier rows in place, so they are let go here as well.
        print.CloseData();
        return translate(QLatin1String(JournalPrintRunText::NotRead)) + e.Message();
    }
    try {
        // The result is not looked at: a cancelled print dialog returns false and raises nothing,
        // so the command ends with an empty message.
        print.Output(action, path);
    } catch (const Exception& e) {
        qWarning().noquote() << "Printing the journal transaction" << batchId << "failed:" << e.ClassName()
                             << e.Message();
        // The printer message is for a printer; a file that cannot be written where it was meant to
        // go (a desktop folder that cannot be made, a folder without write rights) is asked for
        // elsewhere, as for any report.
        if (!toFile)
            failure = translate(QLatin1String(JournalPrintText::Failed));
        else
            failure = JournalPrintElsewhere(print, action, path, translate);
    }
    // Must stay after the branch above, because JournalPrintElsewhere prints the same prepared
    // rows a second time.
    print.CloseData();
    return failure;
}

QString JournalPrintElsewhere(TJournalPrint& print, TJournalPrintAction action, const QString& path,
                              const std::function<QString(const QString&)>& translate)
{
    const bool pdf = action == TJournalPrintAction::Pdf;
    TFileDialogOptions options;
    options.Filter = pdf ? QStringLiteral("Adobe Acrobat Reader|*.pdf") : QStringLiteral("JPG|*.jpg");
    options.DefaultExt = pdf ? QStringLiteral("pdf") : QStringLiteral("jpg");
    const QFileInfo meant(path);
    options.InitialDir = meant.absolutePath();
    // The extension is left off the proposed name and only the last one is removed: "GL.12.pdf" is
    // proposed as "GL.12".
    options.FileName = meant.completeBaseName();
    if (!TModalHub::SaveFileDialog(options) || options.FileName.isEmpty())
        return {}; // the user chose not to save
    QString chosen = options.FileName;
    // Only a name without any suffix gets one: "voucher" becomes "voucher.pdf", while
    // "voucher.txt" is kept as typed. A dot in a folder's name does not count as a suffix.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + options.DefaultExt;
    try {
        // Output sets device and file name anew for the chosen path, and a PDF is opened from
        // there. There is no third attempt: a failure here ends in the message. Freeing the rows
        // is left to the caller.
        print.Output(action, chosen);
    } catch (const Exception& e) {
        qWarning().noquote() << "Writing the journal printout to" << chosen << "failed:" << e.Message();
        return translate(QLatin1String(JournalPrintRunText::NotWritten)) + e.Message();
    }
    return {};
}
