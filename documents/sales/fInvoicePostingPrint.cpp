#include "documents/sales/fInvoicePostingPrint.h"

#include "platform/db/uDatabase.h"

#include <QVariant>

QString PrintInvoiceTransaction(QWidget* /*parent*/, TDatabase& db, int invoiceId, TJournalPrint& print,
                                const TJournalPrintSetup& setup, TJournalPrintAction action)
{
    // The invoice's own sales batch only, as its posting removes it: a BATCHID left at "none" (1) that
    // another invoice's batch holds finds no transaction.
    const QVariant batch = db.ExecuteScalar(
        QStringLiteral("select B.ID from INVOICES I join BATCHES B on (B.ID = I.BATCHID) where I.ID = ? and "
                       "B.MODULEID = 'M' and not exists (select 1 from INVOICES O where O.BATCHID = B.ID and "
                       "O.ID <> I.ID)"),
        {invoiceId});
    if (!batch.isValid() || batch.isNull()) {
        const QString text = QLatin1String(InvoicePostingPrintText::NoTransaction);
        return setup.Translate ? setup.Translate(text) : text;
    }
    return RunJournalPrint(print, db, batch.toInt(), setup, action);
}
