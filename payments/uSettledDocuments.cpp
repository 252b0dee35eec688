#include "payments/uSettledDocuments.h"

#include "platform/rtl/uStoredDate.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"

#include <QDate>
#include <QVariant>

namespace {

const char* const settledPrepaymentMark = "###";

TDateTime SettledStoredDay(const QVariant& stored)
{
    return StoredDay(stored);
}

// A stored boolean as the engines give it back (NULL is false).
bool SettledFlag(const QVariant& stored)
{
    return !stored.isNull() && stored.toInt() != 0;
}

// The invoice's or bill's row when it is there and not deleted.
bool SettledDocumentRow(TDatabase& db, const char* table, int id, TLinkedDocument& row)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("select ID, BATCHINFO, DOCDATE, TOTALSUM from %1 where ID = ? and "
                                      "COALESCE(ISDELETED, 0) = 0")
                           .arg(QLatin1String(table)),
                       {id});
    if (rows.empty())
        return false;
    row.Id = rows.front()[0].toInt();
    row.BatchInfo = rows.front()[1].toString().trimmed();
    row.Date = SettledStoredDay(rows.front()[2]);
    row.Summa = rows.front()[3].toDouble();
    return true;
}

} // namespace

std::vector<TLinkedDocument> TSettledDocuments::Shown(int requestedLine) const
{
    std::vector<TLinkedDocument> shown;
    for (const TSettledRow& r : Rows)
        if (requestedLine == SettledPrepaymentUsages || r.LineId == requestedLine)
            shown.push_back(r.Row);
    return shown;
}

TSettledDocuments SettledDocuments(TDatabase& db, int paymentId, int requestedLine,
                                   const QString& prepaymentType)
{
    TSettledDocuments found;
    if (paymentId == 0)
        return found;
    const bool lineAsked = requestedLine != SettledPrepaymentUsages;
    const QLatin1String mark(settledPrepaymentMark);
    for (const QVariantList& line :
         db.ExecuteRows(QStringLiteral("select ID, INVOICEID, MODULEID, PAIDID, DESCRIPTION, TAXENTRY from "
                                       "PAYMENTDETAILS where PAYMENTID = ? order by ID"),
                        {paymentId})) {
        const int lineId = line[0].toInt();
        const QVariant invoice = line[1];
        const int invoiceId = invoice.toInt();
        const QString module = line[2].toString().trimmed();
        const bool requested = lineAsked && lineId == requestedLine;
        const bool settles = !invoice.isNull() && invoiceId > 0;
        // The invoice or bill the line pays.
        if (settles && lineAsked && (module == QLatin1String("I") || module == QLatin1String("B"))) {
            const bool isInvoice = module == QLatin1String("I");
            TSettledRow r;
            r.LineId = lineId;
            r.Row.Type = isInvoice ? QStringLiteral("INV") : QStringLiteral("BILL");
            if (SettledDocumentRow(db, isInvoice ? "INVOICES" : "BILLS", invoiceId, r.Row)) {
                found.Rows.push_back(r);
                if (requested)
                    found.Caption = QLatin1String(SettledDocumentsText::PaidInvoice);
            }
            continue;
        }
        // A tax obligation's line: its transaction opens directly.
        if (module == QLatin1String("T") && lineAsked) {
            // The line's own obligation: a journal entry and a declaration may share an id, so another
            // tax line of the payment does not decide what this one opens.
            const auto item = db.ExecuteRows(
                QStringLiteral("select MODULE from PAID2 where ID = ? and PARENTID = ?"), {line[3], invoice});
            if (!item.empty() && requested) {
                if (item.front()[0].toString().trimmed() == QLatin1String("D")) {
                    const auto declaration = db.ExecuteRows(
                        QStringLiteral("select BATCHID from TAXDECLARATION where ID = ?"), {invoiceId});
                    if (!declaration.empty() && declaration.front()[0].toDouble() > 0) {
                        found.OpenModule = 'D';
                        found.OpenBatchId = int(declaration.front()[0].toDouble());
                    }
                } else {
                    const auto batch =
                        db.ExecuteRows(QStringLiteral("select ID from BATCHES where ID = ?"), {invoiceId});
                    if (!batch.empty()) {
                        found.OpenModule = 'P';
                        found.OpenBatchId = batch.front()[0].toInt();
                    }
                }
            }
            continue;
        }
        if (invoice.isNull() || invoiceId != 0)
            continue;
        // A prepayment's line without an open item has nothing to link.
        const int paidId = line[3].toInt();
        if (line[3].isNull() || paidId == 0)
            continue;
        const auto others = db.ExecuteRows(
            QStringLiteral("select P.ID, COALESCE(P.BANKID, 0), P.BATCHINFO, D.PAYMENTDATE, D.SUMMA, "
                           "D.DESCRIPTION, D.TAXENTRY from PAYMENTDETAILS D join PAYMENTS P on "
                           "(P.ID = D.PAYMENTID) where D.PAIDID = ? and D.PAYMENTID <> ? order by D.ID"),
            {paidId, paymentId});
        const auto prepaymentRow = [&](const QVariantList& other) {
            TSettledRow r;
            r.LineId = lineId;
            r.Row.Type = prepaymentType;
            r.Row.Id = other[0].toInt();
            r.Row.IsBank = other[1].toInt() != 0;
            r.Row.BatchInfo = other[2].toString().trimmed();
            r.Row.Date = SettledStoredDay(other[3]);
            r.Row.Summa = other[4].toDouble();
            return r;
        };
        // The open item of a VAT line is a tax account's (PAID2), of any other line an ordinary one
        // (PAID): the two number apart, so only lines of the same kind share the open item.
        const bool taxEntry = SettledFlag(line[5]);
        // The payment whose prepayment line this line uses.
        if (lineAsked) {
            for (const QVariantList& other : others)
                if (other[5].toString().startsWith(mark) && SettledFlag(other[6]) == taxEntry) {
                    found.Rows.push_back(prepaymentRow(other));
                    if (requested)
                        found.Caption = QLatin1String(SettledDocumentsText::CreatingPrepayment);
                    break;
                }
        }
        // This payment's own prepayment: the later lines that used it, of the same kind (a tax account's
        // prepayment is used by VAT lines only, an ordinary one by other lines only).
        if (line[4].toString().startsWith(mark)) {
            for (const QVariantList& other : others) {
                if (other[5].toString().startsWith(mark) || SettledFlag(other[6]) != taxEntry)
                    continue;
                found.Rows.push_back(prepaymentRow(other));
                ++found.Usages;
                if (requested || !lineAsked)
                    found.Caption = QLatin1String(SettledDocumentsText::PrepaymentUsage);
            }
        }
    }
    return found;
}

TSettledOutcome DecideSettled(const TSettledDocuments& found, int requestedLine, double prepaymentAmount)
{
    if (requestedLine != SettledPrepaymentUsages && found.OpenModule != 0)
        return TSettledOutcome::OpenTransaction;
    if (requestedLine == SettledPrepaymentUsages && found.Usages == 0)
        return prepaymentAmount != 0 ? TSettledOutcome::SayNotUsedYet : TSettledOutcome::SayNoPrepayment;
    const std::size_t shown = found.Shown(requestedLine).size();
    if (shown == 0)
        return TSettledOutcome::Nothing;
    return shown == 1 ? TSettledOutcome::OpenOne : TSettledOutcome::ShowList;
}
