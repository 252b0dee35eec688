/*
 * Turns a stored or half-edited VAT-7 declaration into three printouts: the official form, the
 * monitoring report and the voucher of its closing batch. The first two go the same way: plain
 * values are collected (a header record, or rows copied from a query), a report object kept by the
 * window gets its layout loaded afresh and its components set by name, and Output hands it on. The
 * voucher skips that path and goes through RunJournalPrint. The report and the voucher save an
 * open edit first and stop if it stays open; the form prints unsaved values after running their
 * formulas.
 */
#include "tax/fTaxDeclarationPLPrint.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/report/uReportLayout.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "tax/fTaxDeclarationPL.h"
#include "tax/uDeclarationDefinitions.h"
#include "tax/uDeclarationPL.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QToolButton>
#include <cmath>

namespace {

// These four texts form two pairs, legal basis and filer, one for the monthly form and one for the
// quarterly; PrepareVat7Report picks the pair. They hold Polish letters as UTF-8, so they have to
// be read with QString::fromUtf8; QLatin1String would garble them.
const char* const Vat7MonthlyLegal =
    "Art.99 ust.1 ustawy z dnia 11 marca 2004 r. o podatku od towarów i usług (Dz. U. z 2011 r. Nr 177, "
    "poz.1054, z późn. zm.), zwanej dalej „ustawą”.";
const char* const Vat7MonthlyFiler = "Podatnicy, o których mowa w art.15 ustawy, obowiązani do składania "
                                     "deklaracji za okresy miesięczne zgodnie z art.99 ust.1 ustawy.";
const char* const Vat7QuarterlyLegal =
    "Art.99 ust.2 lub 3 ustawy z dnia 11 marca 2004 r. o podatku od towarów i usług (Dz. U. z 2011 r. Nr "
    "177, poz.1054, z późn. zm.), zwanej dalej „ustawą”.";
const char* const Vat7QuarterlyFiler =
    "Mali podatnicy, o których mowa w art.2 pkt 25 ustawy, obowiązani do składania deklaracji za okresy "
    "kwartalne zgodnie z art.99 ust. 2 lub 3 ustawy.";

// The positions whose 0 the form prints.
bool Vat7ZeroPrinted(int position)
{
    for (int n : {35, 36, 46, 47, 48, 50, 51, 55})
        if (n == position)
            return true;
    return false;
}

void Vat7SetText(TppReport& report, const QString& name, const QString& text)
{
    // A name the layout does not have is skipped without a message, so a renamed component in the
    // layout file simply stops being filled.
    if (TppComponent* c = report.FindComponent(name))
        c->Text = text;
}

void Vat7SetVisible(TppReport& report, const QString& name, bool visible)
{
    if (TppComponent* c = report.FindComponent(name))
        c->Visible = visible;
}

// The characters of text, one per box name<i>; boxes past the text stay empty.
void Vat7FillBoxes(TppReport& report, const QString& name, const QString& text, int boxes)
{
    // Boxes count from 0. With "123" and 10 boxes, name0 to name2 get a digit and name3 to name9
    // are emptied, which also replaces whatever text the layout gave them. Characters beyond the
    // last box are not printed.
    for (int i = 0; i < boxes; ++i)
        Vat7SetText(report, name + QString::number(i), i < text.size() ? text.mid(i, 1) : QString());
}

void Vat7LoadLayout(TppReport& report, const QString& file)
{
    LoadReportLayout(report, QDir(ProgramFolder()).filePath(QStringLiteral("Reports/") + file));
}

} // namespace

TVat7PrintHeader FillPrintHeader(const std::function<QString(const QString&)>& setting, TDateTime begin,
                                 TDateTime end)
{
    // Calling an empty std::function throws, so without a reader every setting counts as empty.
    const auto get = [&setting](const char* name) {
        return setting ? setting(QLatin1String(name)) : QString();
    };
    TVat7PrintHeader h;
    h.CompanyName = get("taxdeclaration-companyname") + QStringLiteral(" , ") + get("company-regnr");
    h.TaxDepartment = get("taxdeclaration-taxdepartment");
    h.NIP = get("company-vatcode");
    h.Phone = get("taxdeclaration-phone");
    h.PersonName1 = get("taxdeclaration-personname1");
    h.PersonName2 = get("taxdeclaration-personname2");
    // A setting that is no whole number ticks no box rather than stopping the printout.
    h.PayerType = PolishPayerType(get("taxdeclaration-payertype"));
    // The end day itself is not counted: 1 to 31 January gives 30, 1 January to 31 March gives 89
    // (90 in a leap year). A full month therefore never passes the 31-day limit of Vat7Quarterly,
    // and a full quarter does. DateOf drops the time of day before subtracting.
    h.PeriodInDays = int(std::trunc(DateOf(end) - DateOf(begin)));
    h.Year = FormatDateTime(QStringLiteral("yyyy"), begin);
    h.Month = FormatDateTime(QStringLiteral("mm"), begin);
    int year = 0, month = 0, day = 0;
    DecodeDate(begin, year, month, day);
    // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2, December 11 / 3
    // + 1 = 4. Only the start of the period counts.
    h.Quarter = QString::number((month - 1) / 3 + 1);
    return h;
}

QString Vat7PositionText(int position, double value)
{
    // Rounding comes before the test for 0, so an amount of 0.30 is treated as 0: blank at
    // position 10, "0" at position 46.
    const double whole = RoundMoney(value, 1); // whole złoty
    if (whole == 0 && !Vat7ZeroPrinted(position))
        return {};
    return FormatFloat(QStringLiteral("0"), whole);
}

void PrepareVat7Report(TppReport& report, const TVat7PrintHeader& header, const TDeclarationPL& row)
{
    // The window keeps one report object for all its printouts, so the layout has to be reloaded
    // before filling. The quarterly branch below hides month components and the monthly branch
    // does not show them again; it relies on the fresh layout.
    report.ClearLayout();
    Vat7LoadLayout(report, QStringLiteral("DeclarationVat7.json"));
    const bool quarterly = Vat7Quarterly(header);
    for (const char* name : {"lblFormCode1", "lblFormCode2", "lblFormCode3"})
        Vat7SetText(report, QLatin1String(name),
                    quarterly ? QStringLiteral("VAT-7K") : QStringLiteral("VAT-7"));
    for (const char* name : {"lblVersion1", "lblVersion2"})
        Vat7SetText(report, QLatin1String(name), quarterly ? QStringLiteral("(8)") : QStringLiteral("(14)"));
    Vat7FillBoxes(report, QStringLiteral("lblNip"), header.NIP, 10);
    // The quarterly form reuses the month field: the caption changes, the quarter's single digit
    // goes into the first month box, and the second box is hidden with the separators.
    if (quarterly) {
        Vat7SetText(report, QStringLiteral("lblMonthCaption"), QString::fromUtf8("4. Kwartał"));
        Vat7SetText(report, QStringLiteral("lblMonth0"), header.Quarter);
        for (const char* name : {"lblMonth1", "lnMonthSep1", "lnMonthSep2"})
            Vat7SetVisible(report, QLatin1String(name), false);
    } else {
        Vat7FillBoxes(report, QStringLiteral("lblMonth"), header.Month, 2);
    }
    Vat7FillBoxes(report, QStringLiteral("lblYear"), header.Year, 4);
    Vat7SetText(report, QStringLiteral("lblLegal"),
                QString::fromUtf8(quarterly ? Vat7QuarterlyLegal : Vat7MonthlyLegal));
    Vat7SetText(report, QStringLiteral("lblFiler"),
                QString::fromUtf8(quarterly ? Vat7QuarterlyFiler : Vat7MonthlyFiler));
    Vat7SetText(report, QStringLiteral("lblTaxDepartment"), header.TaxDepartment);
    Vat7SetText(report, QStringLiteral("lblCompanyName"), header.CompanyName);
    Vat7SetText(report, QStringLiteral("lblPayer1Box"),
                header.PayerType == 1 ? QStringLiteral("X") : QString());
    Vat7SetText(report, QStringLiteral("lblPayer2Box"),
                header.PayerType == 2 ? QStringLiteral("X") : QString());
    Vat7SetText(report, QStringLiteral("lblPersonName1"), header.PersonName1);
    Vat7SetText(report, QStringLiteral("lblPersonName2"), header.PersonName2);
    Vat7SetText(report, QStringLiteral("lblPhone"), header.Phone);
    // Runs over every line number, not just those with an editor (10 to 55); a number without a
    // lblPos component in the layout is passed over by Vat7SetText.
    for (int n = 1; n <= PolishLineCount; ++n)
        Vat7SetText(report, QStringLiteral("lblPos%1").arg(n), Vat7PositionText(n, row.LineValue(n)));
    // The refund request is ticked only for an amount to refund.
    Vat7SetText(report, QStringLiteral("lblRefundYesBox"),
                row.Line(51) > 0 ? QStringLiteral("X") : QString());
}

std::vector<TVat7MonitoringRow> RunVat7Monitoring(TDatabase& db, TDatabase& definitions,
                                                  const TDeclarationPL& row)
{
    std::vector<TVat7MonitoringRow> rows;
    // This runs the definition's details script, which leaves the working table KDDetails, and
    // answers the text of the report query that reads it. The query must therefore run before the
    // guard below drops the table.
    const QString sql = PreparePolishMonitoringReport(db, definitions, row);
    // The rows are copied out: the working table of the details script is not needed after this.
    const struct TDropDetails {
        TDatabase& Db;
        ~TDropDetails()
        {
            // The destructor also runs while an error from the query is on its way out, and an
            // exception leaving a destructor would end the program. A failed drop is therefore
            // only logged.
            try {
                DropMemoryTable(&Db, QStringLiteral("KDDetails"));
            } catch (const Exception& e) {
                qWarning().noquote() << "Dropping the monitoring report's working table failed:"
                                     << e.Message();
            }
        }
    } drop{db};
    // The guard already stands here, so the working table is dropped on this early return too.
    if (sql.trimmed().isEmpty())
        return rows;
    // Declared after the guard and so destroyed before it: the query is gone by the time its table
    // is dropped, even when reading fails halfway.
    TQuery query(&db);
    query.SetSQL(sql);
    query.Open();
    const auto text = [&query](const char* field) {
        return query.FieldByName(QLatin1String(field))->AsString();
    };
    for (query.First(); !query.Eof(); query.Next()) {
        TVat7MonitoringRow r;
        r.Jrknr = text("jrknr");
        r.Rida = text("rida");
        r.Dokument2 = text("dokument2");
        r.Kuupaev = text("kuupaev");
        r.Deklarkuupaev = text("deklarkuupaev");
        r.Kanne = text("kanne");
        r.Viide = text("viide");
        r.Summa = query.FieldByName(QStringLiteral("summa"))->AsFloat();
        r.Vat = query.FieldByName(QStringLiteral("vat"))->AsFloat();
        rows.push_back(r);
    }
    query.Close();
    return rows;
}

void PrepareVat7Monitoring(TppReport& report, TQuery& rows, const std::vector<TVat7MonitoringRow>& data,
                           const QString& period, const QString& companyName,
                           const std::function<QString(const QString&)>& translate)
{
    const auto T = [&translate](const QString& text) { return translate ? translate(text) : text; };
    TDatabase* memory = TDatabase::MemoryDatabase();
    report.ClearLayout();
    // The query may still be open on the table from an earlier run, so it is closed before that
    // table is dropped and built again.
    rows.Close();
    memory->Execute(QStringLiteral("DROP TABLE IF EXISTS memory.Vat7MonitoringRows"));
    memory->Execute(QStringLiteral(
        "CREATE TABLE memory.Vat7MonitoringRows (ROWNO INTEGER, jrknr TEXT, GROUPTEXT TEXT, TOTALTEXT TEXT, "
        "dokument2 TEXT, kuupaev TEXT, deklarkuupaev TEXT, kanne TEXT, viide TEXT, summa REAL, vat REAL)"));
    {
        // All rows go in under one transaction, and Commit is reached only when each insert went
        // through.
        TTransaction transaction(memory);
        int n = 0;
        // ROWNO counts from 1 and keeps the order of data, which the select below restores with
        // its order by. The group texts are built here, ready for the layout: Rida "10" gives "10
        // " plus its translation as heading and "10 " plus the translated "Total:" as footer.
        for (const TVat7MonitoringRow& r : data)
            memory->Execute(
                QStringLiteral("INSERT INTO memory.Vat7MonitoringRows VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?)"),
                {++n, r.Jrknr, r.Rida + QLatin1Char(' ') + T(r.Rida),
                 r.Rida + QLatin1Char(' ') + T(QStringLiteral("Total:")), r.Dokument2, r.Kuupaev,
                 r.Deklarkuupaev, r.Kanne, r.Viide, r.Summa, r.Vat});
        transaction.Commit();
    }
    rows.SetDatabase(memory);
    rows.SetSQL(QStringLiteral("select * from memory.Vat7MonitoringRows order by ROWNO"));
    rows.Open();
    // Report and query are both reused, so the pipeline is added only the first time. It holds on
    // to this very query object, which is why the caller must pass the same one again with the
    // same report.
    if (!report.FindPipeline(QStringLiteral("Rows")))
        report.AddPipeline(QStringLiteral("Rows"), &rows);
    Vat7LoadLayout(report, QStringLiteral("DeclarationVat7Monitoring.json"));
    // Labels are translated before the period and company name are set, so those two values are
    // never looked up as texts to translate.
    for (TppComponent* component : report.AllComponents())
        if (component->Kind() == TppComponentKind::Label && !component->Text.isEmpty())
            component->Text = T(component->Text);
    Vat7SetText(report, QStringLiteral("lblPeriod"), period);
    Vat7SetText(report, QStringLiteral("lblCompany"), companyName);
}

// ---- The window's printing commands ----

void TfrmTaxDeclarationPL::btnPrintClick(bool asPdf)
{
    if (!tblDeclarations->Active() || tblDeclarations->IsEmpty())
        return;
    // Formulas first, so that the form shows what a save would store; a new declaration prints too.
    TDeclarationPL row = CurrentRow();
    // Layout is loaded only on entering edit mode, so formulas run only then; a stored row prints
    // with the values it has. ShowRow puts the results back, so window and paper agree.
    if (FEditing) {
        EvaluateLineFormulas(Layout, row);
        ShowRow(row);
    }
    const TVat7PrintHeader header =
        FillPrintHeader([](const QString& name) { return Data ? Data->GetUserSetting(name) : QString(); },
                        row.Begin, row.End);
    if (!FReport)
        FReport = std::make_unique<TppReport>(QStringLiteral("repVAT7_14"));
    PrepareVat7Report(*FReport, header, row);
    Output(*FReport, asPdf ? QStringLiteral("PDF") : QString());
}

void TfrmTaxDeclarationPL::lblMonitoringReportClick()
{
    // btnSaveClick returns nothing; a save that went through shows only in edit mode having ended,
    // hence the second test.
    if (FEditing) {
        btnSaveClick();
        if (FEditing)
            return; // the save said why
    }
    if (!tblDeclarations->Active() || tblDeclarations->IsEmpty())
        return;
    const TDeclarationPL row = CurrentRow();
    // Needed for this click only. The rows are copied out of the query, so the report does not
    // depend on this connection once the function returns.
    TDatabase definitions;
    std::vector<TVat7MonitoringRow> data;
    // Qt stacks override cursors, so this call needs exactly one restore on each path. In the
    // error path it comes before the message, which would otherwise appear under the wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        OpenDeclarationDefinitions(definitions, Localization ? Localization->FormsFolder : QString());
        data = RunVat7Monitoring(Db(), definitions, row);
    } catch (const Exception& e) {
        QApplication::restoreOverrideCursor();
        Say(e.Message());
        return;
    }
    QApplication::restoreOverrideCursor();
    if (!FMonitoringRows)
        FMonitoringRows = std::make_unique<TQuery>();
    if (!FMonitoring)
        FMonitoring = std::make_unique<TppReport>(QStringLiteral("repKontrollAruanne"));
    PrepareVat7Monitoring(*FMonitoring, *FMonitoringRows, data,
                          DateToStr(row.Begin) + QStringLiteral(" - ") + DateToStr(row.End),
                          Data ? Data->GetCompanyName() : QString(),
                          [this](const QString& text) { return T(text); });
    Output(*FMonitoring, QString());
}

void TfrmTaxDeclarationPL::btnBatchClick(TJournalPrintAction action)
{
    if (FEditing) {
        btnSaveClick();
        if (FEditing)
            return; // the save said why
    }
    const int id = CurrentDeclarationId();
    const TDeclarationPL row = CurrentRow();
    // The message and the voucher are translated under "Inventory", not under this window's own
    // section as T does.
    const auto inventoryText = [](const QString& text) {
        return Data ? Data->TranslateText(text, QStringLiteral("Inventory")) : text;
    };
    // Refused for a new declaration (id 0), for a row without a batch, and for a batch number that
    // has no 'D' batch in BATCHES any more. The tests run in that order, so the database is asked
    // only about a positive number.
    if (id == 0 || row.BatchId <= 0 ||
        !Db().ExecuteScalar(QStringLiteral("select ID from BATCHES where ID = ? and MODULEID = 'D'"),
                            {row.BatchId})
             .isValid()) {
        Say(inventoryText(QStringLiteral("No transaction found. Please resave the document")));
        return;
    }
    TJournalPrintSetup setup;
    // The base currency is the one for the period's last day, not for the day of printing.
    setup.BaseCurrencyId = Data ? Data->GetBaseCurrencyId(row.End) : 0;
    setup.ShowRate = true;
    setup.ShowDepartment = false;
    setup.CompanyName = Data ? Data->GetCompanyName() : QString();
    setup.PrintedAt = Now();
    // Both the switch and a name are needed; otherwise PrinterName keeps its default.
    if (frmMain && frmMain->PrinterOverridden && !frmMain->OverridePrinterName.isEmpty())
        setup.PrinterName = frmMain->OverridePrinterName;
    setup.Translate = inventoryText;
    QString path;
    if (action == TJournalPrintAction::Pdf) {
        QString folder = frmMain ? frmMain->GetDesktopFolder() : QDir::homePath();
        // The caption carries the batch text: cleaned to one file name in that folder.
        QString name = CleanFileName(btnBatch->text()).replace(QLatin1Char('/'), QLatin1Char('_')).trimmed();
        // A caption that cleans to nothing or to dots alone would leave a file name such as
        // ".pdf", so a fixed name takes its place.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            name = QStringLiteral("Transaction");
        path = QDir(folder).filePath(name + QStringLiteral(".pdf"));
    }
    if (!FPrint)
        FPrint = std::make_unique<TJournalPrint>();
    // An empty answer means success; any other text is the reason to show.
    const QString failure = RunJournalPrint(*FPrint, Db(), row.BatchId, setup, action, path);
    if (!failure.isEmpty())
        Say(failure);
}

void TfrmTaxDeclarationPL::Output(TppReport& report, const QString& destination)
{
    // A hook set on the window takes the report instead of the main window, never in addition.
    // With neither, the report goes nowhere and no message appears.
    if (OutputReport) {
        OutputReport(report, destination);
        return;
    }
    if (frmMain)
        frmMain->OutputReport(this, report, destination, nullptr);
}
