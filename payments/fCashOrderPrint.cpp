/*
 * Prints a stored cash payment as a receipt or expense order. PrintCashOrder finds or makes the
 * window's printing object, whose Print reads the order, picks the report for its direction, has
 * Prepare load and fill the layout, and then sends it to the chosen output. The report, the order
 * and the lines query are members because the report's handlers read them while it prints. Both
 * reports share the one query, which is closed after printing.
 */
#include "payments/fCashOrderPrint.h"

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
#include <QFileInfo>

namespace {

// The constructor sets this object name and CashOrderPrinting searches by it, so both must use the
// same constant.
const char* const CashOrderPrintingName = "cashOrderPrinting";

// A name the layout does not hold is skipped, which lets Prepare run the same fills over both
// layouts.
void CashOrderSet(TppReport& report, const char* name, const QString& text)
{
    if (TppComponent* c = report.FindComponent(QLatin1String(name)))
        c->Text = text;
}

} // namespace

// The window is the parent, so the object goes with the window and CashOrderPrinting finds it
// among the window's children.
TCashOrderPrinting::TCashOrderPrinting(TForm& window) : QObject(&window), FWindow(window)
{
    setObjectName(QLatin1String(CashOrderPrintingName));
}

// Members are destroyed in reverse order, so FLines goes before the reports whose pipelines read
// it. The layouts are cleared first, while the query still exists.
TCashOrderPrinting::~TCashOrderPrinting()
{
    for (TppReport* report : {FIn.get(), FOut.get()})
        if (report)
            report->ClearLayout();
}

// A folder set by the caller comes first, then the main window's desktop folder, then the system's
// when there is no main window.
QString TCashOrderPrinting::TargetFolder() const
{
    if (!Folder.isEmpty())
        return Folder;
    if (frmMain)
        return frmMain->GetDesktopFolder();
    return DesktopFolder();
}

// Loads a fresh layout and fills it from FOrder, which must hold an order. The steps depend on
// their order: query and handlers, layout, translation, then values.
void TCashOrderPrinting::Prepare(TDatabase& db, TppReport& report, const TCashOrderTranslate& t)
{
    const TCashOrder& order = *FOrder;
    // The query is made once and then reused, since the pipelines of both reports keep pointing to
    // it.
    if (!FLines)
        FLines = std::make_unique<TQuery>(&db);
    FLines->Close();
    FLines->SetDatabase(&db);
    // Every stored line: settlements, prepayments, account lines and rows of 0 alike.
    FLines->SetSQL(QStringLiteral("select ID, DESCRIPTION, SUMMACURRENCY from PAYMENTDETAILS where "
                                  "PAYMENTID = :PAYMENTID order by ID"));
    FLines->ParamByName(QStringLiteral("PAYMENTID"))->SetAsInteger(order.PaymentId);
    FLines->Open();
    // A report printed before already has the pipeline, and it reads the reopened query; adding it
    // again would double it.
    if (!report.FindPipeline(QStringLiteral("Lines")))
        report.AddPipeline(QStringLiteral("Lines"), FLines.get());

    TppEventRegistry handlers;
    handlers.Text[QStringLiteral("CashOrderDescription")] = [](TppObject*, QString& text) {
        text = CashOrderLineDescription(text);
    };
    // The amount is worked out for each line as it prints, from the query's current row and the
    // order's relation and sum.
    handlers.Calc[QStringLiteral("CashOrderAmount")] = [this](TppObject*, QVariant& value) {
        value = CashOrderLineAmount(FOrder->RelationType, FOrder->Summa,
                                    FLines->FieldByName(QStringLiteral("SUMMACURRENCY"))->AsFloat());
    };
    // The labels hold the texts of the previous order, so the layout is dropped and loaded anew
    // each time.
    report.ClearLayout();
    LoadReportLayout(report,
                     QDir(ProgramFolder())
                         .filePath(order.Receipt ? QStringLiteral("Reports/repCashIn.json")
                                                 : QStringLiteral("Reports/repCashOut.json")),
                     handlers);
    // Translation comes before the values are filled in, so company names, partner names and
    // comments are not run through it.
    for (TppComponent* c : report.AllComponents())
        if (c->Kind() == TppComponentKind::Label && !c->Text.isEmpty())
            c->Text = t(c->Text);

    const auto heading = [&](const char* text) {
        return t(QLatin1String(text)) + QLatin1Char(' ') + order.DocNo;
    };
    const QString date = order.Date != 0 ? DateToStr(order.Date) : QString();
    const QString total = CashOrderTotalText(order.Total, order.CurrencyCode);
    const QString regNr =
        t(QLatin1String(CashOrderText::BusinessId)) + QLatin1Char(' ') + order.Company.RegNr;
    // The company block of each order part ("Out", "In" and "Rcp"); the layout holds only its own.
    for (const char* part : {"Out", "In", "Rcp"}) {
        // Builds names such as "lblOutCompany" or "lblRcpTotal". The QByteArray lives until the
        // end of the calling statement, which is long enough for the constData passed on.
        const auto name = [part](const char* field) { return QByteArray("lbl") + part + field; };
        CashOrderSet(report, name("Company").constData(), order.Company.Name);
        CashOrderSet(report, name("Address").constData(), order.Company.Address);
        CashOrderSet(report, name("RegNr").constData(), regNr);
        CashOrderSet(report, name("Desk").constData(), order.DeskName);
        CashOrderSet(report, name("Comment").constData(), order.Comment);
        CashOrderSet(report, name("Total").constData(), total);
    }
    // The receipt page carries two parts, the order ("In") and the payer's copy ("Rcp"), so the
    // number, date and partner are set twice.
    if (order.Receipt) {
        CashOrderSet(report, "lblInDocNo", heading(CashOrderText::ReceiptTitle));
        CashOrderSet(report, "lblRcpDocNo", heading(CashOrderText::ReceiptCopyTitle));
        CashOrderSet(report, "lblInBatch", order.TransactionCaption);
        CashOrderSet(report, "lblInCurrency", order.CurrencyCode);
        for (const char* name : {"lblInDate", "lblRcpDate"})
            CashOrderSet(report, name, date);
        for (const char* name : {"lblInPartner", "lblRcpPartner"})
            CashOrderSet(report, name, order.PartnerName);
    } else {
        CashOrderSet(report, "lblOutDocNo", heading(CashOrderText::ExpenseTitle));
        CashOrderSet(report, "lblOutBatch", order.TransactionCaption);
        CashOrderSet(report, "lblOutDate", t(QLatin1String(CashOrderText::Date)) + QLatin1Char(' ') + date);
        CashOrderSet(report, "lblOutPayTo",
                     t(QLatin1String(CashOrderText::PayTo)) + QLatin1Char(' ') + order.PartnerName);
        CashOrderSet(report, "lblOutReceived", total);
    }
    report.ResetOutput();
    if (frmMain)
        frmMain->SetReportPrinters({&report});
}

// An empty translate leaves texts as they are. Errors in reading, filling or output are logged,
// shown as one general message and returned as false.
bool TCashOrderPrinting::Print(TDatabase& db, int paymentId, TCashOrderOutput output,
                               const TCashOrderTranslate& translate)
{
    const TCashOrderTranslate t = translate ? translate : [](const QString& text) { return text; };
    bool done = false;
    try {
        // The order is read anew at each call. If the payment is not stored, FOrder is empty
        // afterwards while FReport still points to the report before it.
        FOrder = ReadCashOrder(db, paymentId);
        if (!FOrder) {
            ShowInMessageWindow(t(QLatin1String(CashOrderText::NotStored)));
            return false;
        }
        // The slot is a reference to the member, so a report made here is kept and reused for the
        // next order of the same direction.
        std::unique_ptr<TppReport>& slot = FOrder->Receipt ? FIn : FOut;
        if (!slot)
            slot = std::make_unique<TppReport>(FOrder->Receipt ? QStringLiteral("repCashIn")
                                                               : QStringLiteral("repCashOut"));
        FReport = slot.get();
        TppReport& report = *FReport;
        Prepare(db, report, t);
        switch (output) {
        case TCashOrderOutput::Print:
            report.DeviceType = ppDevice::Printer;
            report.ShowPrintDialog = true;
            done = report.Print();
            break;
        case TCashOrderOutput::PrintNow:
            if (frmMain) {
                // No answer is taken from this output, so done is set to true unless an exception
                // comes.
                frmMain->OutputReport(&FWindow, report, QStringLiteral("P"), nullptr);
            } else {
                report.DeviceType = ppDevice::Printer;
                report.ShowPrintDialog = false;
                report.Copies = 1;
                report.Print();
            }
            done = true;
            break;
        case TCashOrderOutput::Preview:
            report.DeviceType = ppDevice::Screen;
            done = report.Print();
            break;
        case TCashOrderOutput::Pdf: {
            const QString path =
                FilePathInFolder(TargetFolder(), FOrder->FileBaseName + QStringLiteral(".pdf"));
            // LastPdf is set after the file is written, so a failed write leaves the earlier path
            // in place.
            report.PrintToPdfFile(path, true);
            LastPdf = path;
            done = true;
            break;
        }
        }
    } catch (const EModalUnanswered&) {
        // This case stands before the general one so that an unanswered modal question reaches the
        // caller and is not reported as a failed print.
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(t(QLatin1String(CashOrderText::Failed)));
        done = false;
    }
    // The preview keeps its laid-out pages; the lines are let go in every case.
    if (FLines)
        FLines->Close();
    return done;
}

TCashOrderPrinting* CashOrderPrinting(TForm& window)
{
    // Only direct children are searched, so the printing object of a window nested inside this one
    // is not taken by mistake.
    return window.findChild<TCashOrderPrinting*>(QLatin1String(CashOrderPrintingName),
                                                 Qt::FindDirectChildrenOnly);
}

// The object is made at most once per window, which keeps its reports, and a preview still showing
// one, alive between calls.
bool PrintCashOrder(TForm& window, TDatabase& db, int paymentId, TCashOrderOutput output,
                    const TCashOrderTranslate& translate)
{
    TCashOrderPrinting* printing = CashOrderPrinting(window);
    if (!printing)
        printing = new TCashOrderPrinting(window);
    return printing->Print(db, paymentId, output, translate);
}
