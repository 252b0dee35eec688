/*
 * Finds the ledger batch that belongs to one stored invoice alone and prints it or writes it to a
 * PDF or JPG file. Both routes start from the same batch lookup, where 0 means no transaction, and
 * return a message, empty when there is nothing to tell. The invoice window's save command
 * prepares the setup, the folder and the file name, then shows that message.
 */
#include "documents/sales/fInvoicePostingPrint.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "documents/sales/fInvoice.h"
#include "ledger/uJournalPrint.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uFolders.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBControls.h"

#include <QDebug>
#include <QDir>
#include <QToolButton>
#include <QVariant>

namespace {

// The invoice's own sales batch only, as its posting removes it: a BATCHID left at "none" (1) that
// another invoice's batch holds finds no transaction. 0 when there is none.
int InvoicePostingPrintBatch(TDatabase& db, int invoiceId)
{
    // Example: if invoices 7 and 9 both hold batch 1, the "not exists" part rejects it for both,
    // and each gets 0.
    const QVariant batch = db.ExecuteScalar(
        QStringLiteral("select B.ID from INVOICES I join BATCHES B on (B.ID = I.BATCHID) where I.ID = ? and "
                       "B.MODULEID = 'M' and not exists (select 1 from INVOICES O where O.BATCHID = B.ID and "
                       "O.ID <> I.ID)"),
        {invoiceId});
    return batch.isValid() && !batch.isNull() ? batch.toInt() : 0;
}

QString InvoicePostingPrintTranslated(const TJournalPrintSetup& setup, const char* text)
{
    const QString t = QLatin1String(text);
    return setup.Translate ? setup.Translate(t) : t;
}

} // namespace

// An exception from the batch lookup passes to the caller here, while SaveInvoiceTransactionFile
// turns it into a message.
QString PrintInvoiceTransaction(QWidget* /*parent*/, TDatabase& db, int invoiceId, TJournalPrint& print,
                                const TJournalPrintSetup& setup, TJournalPrintAction action)
{
    const int batch = InvoicePostingPrintBatch(db, invoiceId);
    if (batch == 0)
        return InvoicePostingPrintTranslated(setup, InvoicePostingPrintText::NoTransaction);
    return RunJournalPrint(print, db, batch, setup, action);
}

// The caption is cleaned before it is joined, because QDir::filePath returns an absolute name
// unchanged and would then ignore the folder. Folder "out", caption "M12" and ".pdf" give
// "out/M12.pdf".
QString InvoiceTransactionFileName(const QString& folder, const QString& caption, const QString& extension)
{
    return QDir(folder).filePath(CleanTransactionFileName(caption) + extension);
}

QString SaveInvoiceTransactionFile(TDatabase& db, int invoiceId, TJournalPrint& print,
                                   const TJournalPrintSetup& setup, TJournalPrintAction action,
                                   const QString& path)
{
    int batch = 0;
    try {
        batch = InvoicePostingPrintBatch(db, invoiceId);
    } catch (const Exception& e) {
        qWarning().noquote() << "Reading the transaction of invoice" << invoiceId
                             << "failed:" << e.ClassName() << e.Message();
        return InvoicePostingPrintTranslated(setup, JournalPrintText::Failed);
    }
    if (batch == 0)
        return InvoicePostingPrintTranslated(setup, InvoicePostingPrintText::NoTransaction);
    // The failure text is kept rather than returned from the handler, so that CloseData below runs
    // after a failed write as well as after a good one.
    QString failure;
    try {
        print.Prepare(db, batch, setup);
        print.Output(action, path);
    } catch (const Exception& e) {
        qWarning().noquote() << "Writing the transaction of invoice" << invoiceId << "to" << path
                             << "failed:" << e.ClassName() << e.Message();
        failure = InvoicePostingPrintTranslated(setup, JournalPrintText::Failed);
    }
    print.CloseData();
    return failure;
}

void TfrmInvoice::dxBarButton8Click(bool jpeg)
{
    if (!Data || !Data->database)
        return;
    TJournalPrintSetup setup;
    // A false result means that no setup is available, and the command ends without a message of
    // its own.
    if (!TransactionPrintSetup(setup))
        return;
    QString folder;
    try {
        // FilesFolder, when set, takes precedence over the desktop folder; the main window's idea
        // of the desktop comes before the general one.
        folder =
            !FilesFolder.isEmpty() ? FilesFolder : (frmMain ? frmMain->GetDesktopFolder() : DesktopFolder());
    } catch (const Exception& e) {
        LogProblem(e);
        Say(T(QLatin1String(JournalPrintText::Failed)));
        return;
    }
    const QString path = InvoiceTransactionFileName(folder, btnBatch->text(),
                                                    jpeg ? QStringLiteral(".jpg") : QStringLiteral(".pdf"));
    // Created on first use and kept by the window for later saves.
    if (!BatchPrint)
        BatchPrint = std::make_unique<TJournalPrint>();
    const QString failure =
        SaveInvoiceTransactionFile(*Data->database, CurrentId(), *BatchPrint, setup,
                                   jpeg ? TJournalPrintAction::Jpeg : TJournalPrintAction::Pdf, path);
    if (!failure.isEmpty())
        Say(failure);
}
