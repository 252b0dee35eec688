// The payment windows' Delete dialogue and transaction printout.
#include "payments/fPaymentCommands.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uProblemLog.h"
#include "ledger/fJournalPrint.h"
#include "payments/uPaymentPosting.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uFolders.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <vector>

namespace {

// Reads only the first ten characters, so a time behind the date does no harm. NULL or text that
// is no ISO date gives 0, which the caller takes as no date.
TDateTime PaymentBatchPrintDate(const QVariant& v)
{
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.isValid() ? EncodeDate(d.year(), d.month(), d.day()) : 0;
}

} // namespace

// Works in three steps: find the batch, fill the setup, run the print. Every failure returns a
// Message with an empty Path, so a caller can take a filled Path as a written file.
TPaymentBatchPrintResult PrintPaymentBatch(TDatabase& db, TJournalPrint& print,
                                           const TPaymentBatchPrintRequest& request,
                                           TJournalPrintAction action)
{
    const auto tr = [&request](const QString& text) {
        return request.Translate ? request.Translate(text) : text;
    };
    TPaymentBatchPrintResult result;
    // The payment's own transaction only, as its posting removes it.
    const auto rows =
        request.PaymentId == 0
            ? std::vector<QVariantList>{}
            : db.ExecuteRows(
                  QStringLiteral("select B.ID, P.DATE from PAYMENTS P join BATCHES B on (B.ID = P.BATCHID) "
                                 "where P.ID = ? and B.MODULEID = ? and not exists (select 1 from "
                                 "PAYMENTS O where O.BATCHID = B.ID and O.ID <> P.ID)"),
                  {request.PaymentId, request.ModuleId});
    // Covers an unsaved payment (ID 0, no query run), a batch of another module and a shared
    // batch: if payments 3 and 4 both point to batch 7, neither prints it.
    if (rows.empty()) {
        result.Message = tr(QLatin1String(PaymentPostingText::NoTransaction));
        return result;
    }
    const int batchId = rows.front()[0].toInt();
    TJournalPrintSetup setup;
    const TDateTime date = PaymentBatchPrintDate(rows.front()[1]);
    // The base currency is the one valid on the payment's date; today stands in when that date
    // could not be read.
    setup.BaseCurrencyId = Data ? Data->GetBaseCurrencyId(date > 0 ? date : Date()) : 0;
    setup.ShowDepartment = request.ShowDepartment;
    setup.CompanyName = Data ? Data->GetCompanyName() : QString();
    setup.PrintedAt = Now();
    // Needs both the switch and a name; otherwise the setup keeps its default printer.
    if (frmMain && frmMain->PrinterOverridden && !frmMain->OverridePrinterName.isEmpty())
        setup.PrinterName = frmMain->OverridePrinterName;
    setup.Translate = tr;
    // Only these two actions write a file; for the others the path stays empty.
    if (action == TJournalPrintAction::Pdf || action == TJournalPrintAction::Jpeg) {
        // The caption names the file; the code in it is typed data, so the name is cleaned and must
        // stay in the folder.
        const QString folder = !request.Folder.isEmpty() ? request.Folder
                               : frmMain                 ? frmMain->GetDesktopFolder()
                                                         : DesktopFolder();
        QString name = PaymentBatchPdfFileName(request.Caption);
        // Swaps the last four characters, so it relies on a name ending like X.pdf, which becomes
        // X.jpg.
        if (action == TJournalPrintAction::Jpeg)
            name = name.left(name.size() - 4) + QStringLiteral(".jpg");
        result.Path = QDir(folder).absoluteFilePath(name);
        // A name carrying a folder separator ends up with another parent folder than the chosen
        // one and is refused before anything is written.
        if (QFileInfo(result.Path).absolutePath() != QFileInfo(folder).absoluteFilePath()) {
            LogProblem(EInOutError(QStringLiteral("The file name leaves the folder: ") + name));
            result.Message = tr(QStringLiteral("Printing failed. Please check your printer settings"));
            result.Path.clear();
            return result;
        }
    }
    result.Message = RunJournalPrint(print, db, batchId, setup, action, result.Path);
    // A message means the print failed, so no path may be reported.
    if (!result.Message.isEmpty())
        result.Path.clear();
    return result;
}
