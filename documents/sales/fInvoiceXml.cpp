// The invoice window's "Save As E-Invoice XML".
#include "documents/sales/fInvoice.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "documents/sales/uEInvoice.h"
#include "platform/os/uFolders.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uUi.h"
#include "platform/xml/uXmlDocument.h"

#include <QDir>
#include <QToolButton>
#include <cmath>

// Writes the current invoice as an e-invoice file: save a pending edit, confirm an unusual date,
// read the data, build the document, store it. Each refusal ends the command before a file is
// written and, where it can, opens the place where the missing detail is entered.
void TfrmInvoice::btnSaveToXMLClick()
{
    if (!Data || !Data->database)
        return;
    if (Editing()) {
        btnSaveClick();
        if (Editing())
            return; // the save said why
    }
    const int id = CurrentId();
    if (id == 0)
        return;
    const QString cr = QStringLiteral("\r");
    // The time of day is cut off so that whole days are compared. With today the 20th, an invoice
    // of the 6th is 14 days away and passes, while one of the 5th is 15 days away and asks; dates
    // ahead count the same way. An empty date (0) skips the question.
    const TDateTime docDate = std::floor(datDoc->Date());
    if (docDate != 0 && std::fabs(docDate - Date()) > 14 &&
        ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QLatin1String(EInvoiceText::DateQuestion)) + QLatin1Char(' ') + DateToStr(docDate) + cr +
                       T(QLatin1String(EInvoiceText::SaveAnyway)),
                   0, {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}) != TfrmDialog::ButtonResult(0))
        return;
    TDatabase& db = *Data->database;
    TEInvoiceRead read;
    try {
        // Reads the stored invoice, which is why a pending edit had to be saved above. Only the
        // refusal None leads on past the switch.
        read = ReadEInvoice(db, id);
        switch (read.Refusal) {
        case TEInvoiceRefusal::None:
            break;
        case TEInvoiceRefusal::NoReference:
            Say(T(QLatin1String(EInvoiceText::NoReference)) + cr +
                T(QLatin1String(EInvoiceText::ResaveInvoice)));
            return;
        case TEInvoiceRefusal::NoCustomerBank:
            // With no bank account at all, the customer card would offer none: the register first.
            if (db.ExecuteScalar(QStringLiteral("select COUNT(*) from BANK")).toInt() == 0) {
                EditBankAccount(0);
                return;
            }
            Say(T(QLatin1String(EInvoiceText::NoCustomerBank)) + cr +
                T(QLatin1String(EInvoiceText::SelectCustomerBank)));
            paintboxPartnerClick(false, true);
            return;
        case TEInvoiceRefusal::NoBic:
            // The bank's card, where the code is entered.
            Say(T(QLatin1String(EInvoiceText::NoBic)));
            EditBankAccount(db.ExecuteScalar(QStringLiteral("select CustomerBankID from CONTACTS where "
                                                            "AutoInc = ?"),
                                             {read.CustomerId})
                                .toInt());
            return;
        }
        {
            // The inner block ends the hourglass as soon as the debt balance is known. Without a
            // balance function set, the balance is 0.
            THourglass hourglass;
            read.Invoice.DebtBalance = EInvoiceDebtBalance ? EInvoiceDebtBalance(id) : 0;
        }
        TXmlDocument document;
        // A replaceable source makes the ids predictable where that is needed; without one,
        // NewEInvoiceId supplies them.
        const std::function<QString()> ids = NewEInvoiceIdSource
                                                 ? NewEInvoiceIdSource
                                                 : std::function<QString()>([] { return NewEInvoiceId(); });
        BuildEInvoice(document, read.Invoice, Date(), ids, [this](const QString& text) { return T(text); });
        const QString name = EInvoiceFileName(read.Invoice.CustomerName, read.Invoice.BillNr,
                                              EInvoiceReportLanguage ? EInvoiceReportLanguage() : QString(),
                                              [this](const QString& text) { return T(text); });
        // The configured files folder goes first, then the main window's desktop folder, and the
        // general desktop folder only when there is no main window.
        const QString folder =
            !FilesFolder.isEmpty() ? FilesFolder : (frmMain ? frmMain->GetDesktopFolder() : DesktopFolder());
        // Thrown rather than told here, so that it takes the same way as a failed write: logged
        // and shown by the handler below.
        if (folder.isEmpty())
            throw EInOutError(T(QStringLiteral("The desktop folder was not found")));
        document.SaveToFile(QDir(folder).filePath(name));
        // Reached only when SaveToFile has not thrown. The message names the file without its
        // folder.
        Say(T(QLatin1String(EInvoiceText::Saved)).replace(QStringLiteral("%s"), name));
    } catch (const Exception& e) {
        // The command ends with the error's message; no file is said to be saved.
        LogProblem(e);
        Say(e.Message());
    }
}
