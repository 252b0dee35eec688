/*
 * Collects a period's e-invoices for one bank account and turns them into a single XML file.
 * SelectEInvoiceBatch fills a TEInvoiceBatch in two passes, first the invoices and then their
 * debts and lines; the other functions only read it. An unusable selection comes back as a Refusal
 * with no rows, so callers look at that field before going on. WriteEInvoiceBatch has
 * BuildEInvoiceBatch make the document, then names and saves it.
 */
#include "mailing/uEInvoiceBatch.h"

#include "app/uReportFiles.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoicePrint.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"
#include "platform/xml/uXmlDocument.h"

#include <QDir>
#include <QSet>
#include <QVariant>
#include <map>

TEInvoiceBatch SelectEInvoiceBatch(TDatabase& db, TDateTime from, TDateTime to, int bankId)
{
    TEInvoiceBatch batch;
    // Lives until the function returns, so the debts and lines read in the second loop match the
    // invoices read in the first.
    const TReadSnapshot snapshot(db);
    // An id below 1 skips the query and gives an empty list, so no choice and an unknown or
    // inactive bank end in the same refusal.
    const auto bank =
        bankId < 1
            ? std::vector<QVariantList>{}
            : db.ExecuteRows(QStringLiteral("select BANKNAME, BANKACCOUNTNR, BIC_SWIFT, CURRENCYID from "
                                            "BANK where ID = ? and ACTIVEIN = 1"),
                             {bankId});
    if (bank.empty()) {
        batch.Refusal = TEInvoiceBatchRefusal::NoBank;
        return batch;
    }
    batch.BankName = bank.front()[0].toString();
    batch.BankAccount = EInvoiceNoBlanks(bank.front()[1].toString());
    batch.Bic = EInvoiceNoBlanks(bank.front()[2].toString());
    batch.CurrencyId = bank.front()[3].toInt();
    if (batch.Bic.isEmpty()) {
        batch.Refusal = TEInvoiceBatchRefusal::NoBic;
        return batch;
    }
    const QString companyName = GetUserSetting(db, QStringLiteral("company-name"));
    const QString companyRegNr = GetUserSetting(db, QStringLiteral("company-regnr"));
    const QString companyVat = GetUserSetting(db, QStringLiteral("company-vatcode"));

    // Customers without a bank are let through on purpose: the loop refuses the batch for them,
    // where a stricter condition would silently drop their invoices. The sort by transaction date
    // decides which invoice is a customer's first and keeps equal dates together for the debts.
    // Values are read by position below.
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "select I.ID, I.DOCDATE, I.TRANSDATE, I.DEADLINE, I.BILLNR, I.TOTALSUM, I.CASHPAYMENT, "
            "I.PARTNERID, I.FINE, I.ECONDITION, I.SOURCEDOCNR, I.COMMENT1MEMO, I.COMMENT2MEMO, "
            "I.REFERENCENR, C.COMPANY, C.BANK1, C.BUSINESSNO, C.CUSTOMERBANKID, CU.CODE from INVOICES I "
            "left outer join CONTACTS C on C.AUTOINC = I.PARTNERID left outer join CURRENCIES CU on CU.ID = "
            "I.CURRENCYID where I.DOCDATE >= ? and I.DOCDATE <= ? and (I.ECONDITION = 1 or I.ECONDITION = "
            "2) and (C.CUSTOMERBANKID IS NULL or C.CUSTOMERBANKID = 0 or C.CUSTOMERBANKID = ?) and "
            "I.CURRENCYID = ? order by I.TRANSDATE, I.ID"),
        {DateToIsoText(from), DateToIsoText(to), bankId, batch.CurrencyId});
    for (const QVariantList& r : rows) {
        TEInvoiceBatchRow row;
        row.Id = r[0].toInt();
        row.PartnerId = r[7].toInt();
        row.CustomerBankId = r[17].toInt();
        // A null bank reads as 0. One such customer refuses the whole batch, and the rows gathered
        // so far are dropped.
        if (row.CustomerBankId < 1) {
            batch.Refusal = TEInvoiceBatchRefusal::NoCustomerBank;
            batch.CustomerId = row.PartnerId;
            batch.Rows.clear();
            return batch;
        }
        TEInvoice& e = row.Invoice;
        e.DocDate = EInvoiceStoredDate(r[1]);
        e.TransDate = EInvoiceStoredDate(r[2]);
        e.DueDate = EInvoiceStoredDate(r[3]);
        e.BillNr = r[4].toString();
        e.TotalSum = r[5].toDouble();
        e.CashPayment = r[6].toDouble();
        e.Fine = r[8].toDouble();
        e.ECondition = r[9].toInt();
        e.SourceDocNr = r[10].toString().trimmed();
        e.Comment1 = EInvoiceStoredText(r[11]);
        e.Comment2 = EInvoiceStoredText(r[12]);
        e.ReferenceNr = r[13].toString().trimmed();
        e.CustomerName = r[14].toString();
        e.CustomerAccount = EInvoiceStoredText(r[15]);
        e.CustomerRegNr = r[16].toString();
        e.CurrencyCode = r[18].toString();
        e.CompanyName = companyName;
        e.CompanyRegNr = companyRegNr;
        e.CompanyVatCode = companyVat;
        e.BankAccount = batch.BankAccount;
        e.Bic = batch.Bic;
        // Does not refuse the selection, which can still be shown; BuildEInvoiceBatch refuses it
        // later.
        if (e.ReferenceNr.isEmpty() && batch.FirstWithoutReference == 0)
            batch.FirstWithoutReference = row.Id;
        batch.Rows.push_back(std::move(row));
    }

    // The debts, computed again for every transaction date; a customer's first invoice carries its.
    QSet<int> carried;
    // A start value no ordinary transaction date has, so the first row computes the debts.
    TDateTime computedAt = -1;
    std::map<std::pair<int, int>, TDebtSums> debts;
    for (TEInvoiceBatchRow& row : batch.Rows) {
        TEInvoice& e = row.Invoice;
        // The rows are sorted by this date, so each distinct date is computed once: invoices of 1,
        // 1 and 5 March need two computations.
        if (e.TransDate != computedAt) {
            TDebtBalanceQuery query;
            query.Date = e.TransDate;
            query.BeforeDate = true;
            query.LiveEInvoicesOnly = true;
            debts = ComputeDebtBalances(db, query);
            computedAt = e.TransDate;
        }
        const auto debt = debts.find({row.PartnerId, batch.CurrencyId});
        e.DebtBalance = 0;
        if (debt != debts.end() && !carried.contains(row.PartnerId))
            e.DebtBalance = RoundMoney(debt->second.Balance());
        // Marked even when no debt was found. Otherwise a customer's second invoice, with a later
        // transaction date, could carry the first one as debt and ask for the same money twice.
        carried.insert(row.PartnerId);
        // Needs DebtBalance set above: a debt of 50.00, a total of 100.00 and 20.00 paid in cash
        // give 130.00.
        row.BalanceDue = EInvoiceAmountDue(e);
        // Every line of the invoice, also one without an item or a VAT code, so that the lines add up.
        e.Lines = ReadEInvoiceLines(db, row.Id, true);
    }
    return batch;
}

TEInvoiceBatchSums EInvoiceBatchSums(const TEInvoiceBatch& batch)
{
    TEInvoiceBatchSums sums;
    for (const TEInvoiceBatchRow& row : batch.Rows) {
        // The stored total is rounded before it is added, the debt already is. Two totals of
        // 10.004 give 20.00, as the rows show them, not 20.01.
        sums.TotalSum = RoundMoney(sums.TotalSum + RoundMoney(row.Invoice.TotalSum));
        sums.Debt = RoundMoney(sums.Debt + row.Invoice.DebtBalance);
        sums.BalanceDue = RoundMoney(sums.BalanceDue + row.BalanceDue);
        ++sums.Count;
    }
    return sums;
}

QString EInvoiceBatchFileName(const QString& bankName, const QString& companyName)
{
    // The extension is added after the cleaning, so its dot is not subject to it.
    return MakeAsciiFileName(bankName + QStringLiteral("_e-arved_") + companyName) + QStringLiteral(".xml");
}

void BuildEInvoiceBatch(TXmlDocument& document, const TEInvoiceBatch& batch, TDateTime today,
                        const std::function<QString()>& newId,
                        const std::function<QString(const QString&)>& translate)
{
    if (batch.FirstWithoutReference != 0)
        throw EInOutError(QLatin1String(EInvoiceBatchText::NoReference));
    // Copies the invoices in row order, leaving the batch unchanged.
    std::vector<TEInvoice> invoices;
    invoices.reserve(batch.Rows.size());
    for (const TEInvoiceBatchRow& row : batch.Rows)
        invoices.push_back(row.Invoice);
    BuildEInvoices(document, invoices, today, newId, translate, EInvoiceBatchOptions());
}

QString WriteEInvoiceBatch(const TEInvoiceBatch& batch, const QString& folder, TDateTime today,
                           const std::function<QString()>& newId,
                           const std::function<QString(const QString&)>& translate)
{
    TXmlDocument document;
    // Built before anything is saved, so a refusal leaves an existing file of that name untouched.
    BuildEInvoiceBatch(document, batch, today, newId, translate);
    // Every row holds the same company name, so the first one serves; without rows it is empty.
    const QString companyName = batch.Rows.empty() ? QString() : batch.Rows.front().Invoice.CompanyName;
    const QString name = EInvoiceBatchFileName(batch.BankName, companyName);
    document.SaveToFile(QDir(folder).filePath(name), TXmlLayout::Compact);
    return name;
}
