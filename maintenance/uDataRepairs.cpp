#include "maintenance/uDataRepairs.h"

#include "maintenance/uAmortFix.h"
#include "maintenance/uVerificationLog.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <set>
#include <vector>
#include <tuple>
#include <utility>

namespace {

const QString Accounts = QStringLiteral("ACCOUNTS");
const QString Batches = QStringLiteral("BATCHES");
const QString Payments = QStringLiteral("PAYMENTS");
const QString Paid = QStringLiteral("PAID");

// Runs the step's statements as one unit of work.
bool Step(TDatabase& db, const TVerificationLog& log, const QString& subject, const QStringList& statements)
{
    return RunRepairStep(db, log, subject, [&] {
        for (const QString& sql : statements)
            db.Execute(sql);
    });
}

// A step under a development heading, closed by "...OK" when it committed.
void HeadedStep(TDatabase& db, const TVerificationLog& log, const QString& heading, const QString& subject,
                const QStringList& statements)
{
    log.Heading(heading);
    if (Step(db, log, subject, statements))
        log.Ok();
}

// R11: each account whose code another account shares gets the code + "???" + the number of the
// others less one ("???" alone for one other); the account scanned last keeps its code.
bool RenameDuplicateCodes(TDatabase& db, QString& lastCode)
{
    bool renamed = false;
    const auto accounts = db.ExecuteRows(QStringLiteral("SELECT ID, CODE FROM ACCOUNTS ORDER BY ID"));
    for (const QVariantList& account : accounts) {
        const QString code = account.value(1).toString();
        lastCode = code;
        if (account.value(1).isNull())
            continue;
        const int others =
            db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM ACCOUNTS WHERE CODE = ? AND ID <> ?"),
                             {code, account.value(0)})
                .toInt();
        if (others == 0)
            continue;
        const QString suffix = others == 1 ? QStringLiteral("???") : QStringLiteral("???%1").arg(others - 1);
        // CODE holds 8 characters: the code gives way to the suffix rather than being cut after it.
        const int room = 8 - int(suffix.size());
        db.Execute(QStringLiteral("UPDATE ACCOUNTS SET CODE = ? WHERE ID = ?"),
                   {code.left(std::max(room, 0)) + suffix, account.value(0)});
        renamed = true;
    }
    return renamed;
}

// R12: lines of the article id 1 while no article 1 exists; then the surplus empty open items of
// invoices that have several (each invoice keeps at least one). True when an open item was deleted.
bool DeleteInvalidInvoiceRows(TDatabase& db)
{
    for (const char* table : {"INVOICEDETAILS", "BILLDETAILS"})
        db.Execute(QStringLiteral("DELETE FROM %1 WHERE ARTICLEID = 1 AND NOT EXISTS "
                                  "(SELECT 1 FROM ARTICLES a WHERE a.ID = 1)")
                       .arg(QLatin1String(table)));
    bool deleted = false;
    for (const QVariantList& invoice :
         db.ExecuteRows(QStringLiteral("SELECT INVOICEID FROM PAID WHERE INVOICEID > 1 GROUP BY INVOICEID "
                                       "HAVING COUNT(*) > 1 ORDER BY INVOICEID"))) {
        const auto items = db.ExecuteRows(
            QStringLiteral("SELECT ID, BILLNR, TOTALSUM FROM PAID WHERE INVOICEID = ? ORDER BY ID"),
            {invoice.value(0)});
        int left = int(items.size());
        for (const QVariantList& item : items) {
            const bool empty =
                item.value(1).toString().isEmpty() && RoundMoney(RowAmount(item.value(2))) == 0;
            if (!empty || left == 1)
                continue;
            db.Execute(QStringLiteral("DELETE FROM PAID WHERE ID = ?"), {item.value(0)});
            --left;
            deleted = true;
        }
    }
    return deleted;
}

// R10 and R13: lines of payments that are gone. R10 takes the first line of each such payment when
// it carries a prepayment ("###"), with its open item; R13 then every line left, with the open item of
// a line that settles no document.
void DeleteLinesOfMissingPayments(TDatabase& db, bool prepaymentsOnly)
{
    const auto lines = db.ExecuteRows(QStringLiteral(
        "SELECT ID, PAYMENTID, DESCRIPTION, PAIDID, TAXENTRY, INVOICEID, MODULEID FROM PAYMENTDETAILS pd "
        "WHERE NOT EXISTS (SELECT 1 FROM PAYMENTS p WHERE p.ID = pd.PAYMENTID) ORDER BY PAYMENTID, ID"));
    QVariant lastPayment;
    bool first = true;
    for (const QVariantList& line : lines) {
        const bool newPayment = first || line.value(1) != lastPayment;
        first = false;
        lastPayment = line.value(1);
        if (prepaymentsOnly) {
            if (!newPayment || !line.value(2).toString().startsWith(QLatin1String("###")))
                continue;
            db.Execute(QStringLiteral("DELETE FROM PAYMENTDETAILS WHERE ID = ?"), {line.value(0)});
            if (!line.value(3).isNull())
                db.Execute(RowAmount(line.value(4)) != 0 ? QStringLiteral("DELETE FROM PAID2 WHERE ID = ?")
                                                         : QStringLiteral("DELETE FROM PAID WHERE ID = ?"),
                           {line.value(3)});
            continue;
        }
        if (RowAmount(line.value(5)) == 0 && line.value(6).toString().isEmpty() && !line.value(3).isNull())
            db.Execute(QStringLiteral("DELETE FROM PAID WHERE ID = ?"), {line.value(3)});
        db.Execute(QStringLiteral("DELETE FROM PAYMENTDETAILS WHERE ID = ?"), {line.value(0)});
    }
}

// R19: imported invoices take the figures of their open item when its total differs.
void AlignImportedInvoices(TDatabase& db)
{
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("SELECT i.ID, i.TOTALSUM, p.TOTALSUM, p.ROUNDSUM FROM INVOICES i JOIN BATCHES b "
                            "ON b.ID = i.BATCHID "
                            "JOIN PAID p ON p.INVOICEID = i.ID WHERE b.IMPORTED = 1 ORDER BY i.ID, p.ID"))) {
        if (!row.value(1).isNull() && !row.value(2).isNull() &&
            RoundMoney(row.value(1).toDouble()) == RoundMoney(row.value(2).toDouble()))
            continue;
        db.Execute(QStringLiteral("UPDATE INVOICES SET TOTALSUM = ?, ROUNDSUM = ? WHERE ID = ?"),
                   {row.value(2), row.value(3), row.value(0)});
    }
}

// The partner of every open item: the payment settling it (not a tax line sharing its number), then
// the bill's, then the invoice's, so the document's partner wins and prepayments keep the payer.
QStringList OpenItemPartners()
{
    const QString settled = QStringLiteral("FROM PAYMENTDETAILS pd JOIN PAYMENTS p ON p.ID = pd.PAYMENTID "
                                           "WHERE pd.PAIDID = PAID.ID AND COALESCE(pd.TAXENTRY, 0) = 0");
    const QString payer = QStringLiteral("(SELECT p.PARTNERID %1 ORDER BY pd.ID LIMIT 1)").arg(settled);
    const QString document = QStringLiteral("(SELECT d.PARTNERID FROM %1 d WHERE d.ID = PAID.%2)");
    const QString byDocument =
        QStringLiteral("UPDATE PAID SET PARTNERID = %1 WHERE COALESCE(%2, 0) <> 0 AND EXISTS "
                       "(SELECT 1 FROM %3 d WHERE d.ID = PAID.%2) AND PARTNERID IS DISTINCT FROM %1");
    return {QStringLiteral(
                "UPDATE PAID SET PARTNERID = %1 WHERE EXISTS (SELECT 1 %2) AND PARTNERID IS DISTINCT FROM %1")
                .arg(payer, settled),
            byDocument.arg(document.arg(QStringLiteral("BILLS"), QStringLiteral("BILLID")),
                           QStringLiteral("BILLID"), QStringLiteral("BILLS")),
            byDocument.arg(document.arg(QStringLiteral("INVOICES"), QStringLiteral("INVOICEID")),
                           QStringLiteral("INVOICEID"), QStringLiteral("INVOICES"))};
}

} // namespace

void DeleteFilesByMask(const QStringList& folders, const QStringList& masks)
{
    for (const QString& folder : folders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        QDir caseBlind(folder);
        caseBlind.setNameFilters(masks);
        caseBlind.setFilter(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& file : caseBlind.entryInfoList())
            QFile::remove(file.absoluteFilePath()); // one that cannot be deleted is skipped
    }
}

void RepairRecordsAndLinks(TDatabase& db, const TVerificationLog& log)
{
    // R2, R3, R4.
    Step(db, log, Batches,
         {QStringLiteral("DELETE FROM BATCHES WHERE BATCHCODEID IS NULL AND DATE IS NULL AND "
                         "COALESCE(MODULEID, '') = '' AND PERIODID IS NULL")});
    Step(db, log, Payments,
         {QStringLiteral("DELETE FROM PAYMENTS WHERE DATE IS NULL AND PERIODID IS NULL AND "
                         "(BATCHID IS NULL OR BATCHID < 1)")});
    const QString cashPartner = QStringLiteral(
        "UPDATE PAYMENTS SET PARTNERTYPE = %1 WHERE BANKID = 0 AND PARTNERTYPE IS DISTINCT FROM %1 "
        "AND PARTNERID IN (SELECT AUTOINC FROM CONTACTS WHERE %2)");
    Step(db, log, Payments,
         {cashPartner.arg(1).arg(QStringLiteral("RELATIONTYPE = 0 AND COALESCE(ISTAXCOLLECTOR, 0) = 0")),
          cashPartner.arg(2).arg(QStringLiteral("RELATIONTYPE = 1 AND COALESCE(ISTAXCOLLECTOR, 0) = 0")),
          cashPartner.arg(3).arg(QStringLiteral("COALESCE(ISTAXCOLLECTOR, 0) <> 0"))});
    // R5, R6: the split totals of journal entries. An entry without splits gets 0 in the same
    // statement, so no commit ever leaves a total missing (a run stopped between the sum and its
    // default would leave every entry without one).
    const QString splitSum =
        QStringLiteral("UPDATE ENTRIES SET %1 = COALESCE((SELECT SUM(s.SUMMA) FROM %2 s WHERE s.MODULEID = 4 "
                       "AND s.DETAILID = ENTRIES.FIRSTID), 0) WHERE %1 IS DISTINCT FROM "
                       "COALESCE((SELECT SUM(s.SUMMA) FROM %2 s WHERE s.MODULEID = 4 AND "
                       "s.DETAILID = ENTRIES.FIRSTID), 0)");
    Step(db, log, Batches,
         {splitSum.arg(QStringLiteral("EXPENSESUM"), QStringLiteral("SEXPENSES")),
          splitSum.arg(QStringLiteral("PROJECTSUM"), QStringLiteral("SPROJECTS"))});
    // A total the sums could not set (their step failed) still gets its default.
    Step(db, log, Batches,
         {QStringLiteral("UPDATE ENTRIES SET PROJECTSUM = 0 WHERE PROJECTSUM IS NULL"),
          QStringLiteral("UPDATE ENTRIES SET EXPENSESUM = 0 WHERE EXPENSESUM IS NULL")});
    // R7.
    Step(db, log, QStringLiteral("INVENTORY"),
         {QStringLiteral("UPDATE INVENTORYDETAILS SET DIVISIONID = 1 WHERE DIVISIONID IS NULL")});
    // R8 to R11 under one heading.
    log.Heading(QStringLiteral("Searching if all account codes are distinct"));
    Step(db, log, Accounts,
         {QStringLiteral(
             "UPDATE ACCOUNTS SET REPORTDESCID = NULL WHERE PARENTID IS NULL AND REPORTDESCID IS NOT NULL "
             "AND REPORTDESCID NOT IN (SELECT ID FROM REPORTDESCS WHERE REPORTID IN (0, 1))")});
    Step(db, log, QStringLiteral("BPAYMENTS"),
         {QStringLiteral("DELETE FROM BPAYMENTDETAILS WHERE NOT EXISTS "
                         "(SELECT 1 FROM BPAYMENTS b WHERE b.ID = BPAYMENTDETAILS.PAYMENTID)")});
    RunRepairStep(db, log, Payments, [&] { DeleteLinesOfMissingPayments(db, true); });
    QString lastCode;
    bool renamed = false;
    if (RunRepairStep(db, log, Accounts, [&] { renamed = RenameDuplicateCodes(db, lastCode); })) {
        if (renamed && log.Development())
            log.Line(log.T(QStringLiteral("Accounts with duplicated code found:")) + QLatin1Char(' ') +
                     lastCode);
        else if (!renamed)
            log.Ok();
    }
    // R12.
    log.Heading(QStringLiteral("Searching for invalid invoices and bills"));
    bool fixed = false;
    if (RunRepairStep(db, log, QStringLiteral("INVOICES"), [&] { fixed = DeleteInvalidInvoiceRows(db); })) {
        if (fixed && log.Development())
            log.Line(log.T(QStringLiteral("Incorrect records fixed")));
        else if (!fixed)
            log.Ok();
    }
    // R13, R14, R15, R16.
    RunRepairStep(db, log, Payments, [&] { DeleteLinesOfMissingPayments(db, false); });
    RunRepairStep(db, log, QStringLiteral("AMORT"), [&] { FixDepreciationChains(db); });
    Step(db, log, QStringLiteral("ARTICLES"),
         {QStringLiteral("UPDATE ARTICLES SET STOCKTOTAL = 0, STOCKQUANTITY = 0, STOCKPRICE = 0 "
                         "WHERE TYPEID IS DISTINCT FROM 1 AND (COALESCE(STOCKTOTAL, 0) <> 0 OR "
                         "COALESCE(STOCKQUANTITY, 0) <> 0 OR COALESCE(STOCKPRICE, 0) <> 0)")});
    Step(db, log, Paid, OpenItemPartners());
    // R17, R18, R19.
    HeadedStep(
        db, log, QStringLiteral("Changing Transaction Code for old transactions"), Batches,
        {QStringLiteral("UPDATE ENTRIES SET DIVISIONID = 1 WHERE DIVISIONID IS NULL OR DIVISIONID = 0")});
    HeadedStep(db, log, QStringLiteral("Updating prepayment document dates"), Paid,
               {QStringLiteral("UPDATE PAID SET DEADLINE = DOCDATE WHERE INVOICEID = 0 AND BILLID = 0 AND "
                               "DOCDATE IS NOT NULL AND DEADLINE IS DISTINCT FROM DOCDATE")});
    RunRepairStep(db, log, QStringLiteral("INVOICES"), [&] { AlignImportedInvoices(db); });
}

namespace {

// R24: transactions whose debit and credit differ in whole cents, with their unrounded sums.
void ListUnbalancedBatches(TDatabase& db, const TVerificationLog& log)
{
    for (const QVariantList& row : db.ExecuteRows(QStringLiteral(
             "SELECT s.DEBIT, s.CREDIT, b.DOCUMENT, b.DATE, c.CODE, b.NR FROM (SELECT BATCHID, SUM(DEBIT) AS "
             "DEBIT, "
             "SUM(CREDIT) AS CREDIT FROM ENTRIES GROUP BY BATCHID) s JOIN BATCHES b ON b.ID = s.BATCHID "
             "LEFT JOIN BATCHCODES c ON c.ID = b.BATCHCODEID ORDER BY s.BATCHID"))) {
        if (MoneyCents(RowAmount(row.value(0))) == MoneyCents(RowAmount(row.value(1))))
            continue;
        log.Line(log.T(QStringLiteral("Transaction is not in balance")) + QStringLiteral(": ") +
                 LogText(row.value(2)) + QStringLiteral(" ; ") + LogDate(row.value(3)) +
                 QStringLiteral(" ; ") + LogText(row.value(4)) + QLatin1Char('-') + LogText(row.value(5)) +
                 QStringLiteral(".  ") + log.T(QStringLiteral("Debit")) + QStringLiteral(": ") +
                 LogText(row.value(0)) + QLatin1Char(' ') + log.T(QStringLiteral("Credit")) +
                 QStringLiteral(": ") + LogText(row.value(1)));
    }
}

// R25, R26: documents whose transaction names an account that does not exist (or has no line).
void ListMissingAccounts(TDatabase& db, const TVerificationLog& log, const QString& documents)
{
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral(
                 "SELECT d.BATCHINFO, d.DOCDATE FROM %1 d LEFT JOIN ENTRIES e ON e.BATCHID = d.BATCHID "
                 "LEFT JOIN ACCOUNTS a ON a.ID = e.ACCOUNTID WHERE a.ID IS NULL ORDER BY d.ID, e.ID")
                 .arg(documents)))
        log.Line(log.T(QStringLiteral("Transaction found with a non-existing account:"),
                       QStringLiteral("FinancialYears")) +
                 LogText(row.value(0)) + QStringLiteral(" (") + LogDate(row.value(1)) + QLatin1Char(')'));
}

// R27, R28: documents without a transaction.
void ListWithoutBatch(TDatabase& db, const TVerificationLog& log, const QString& documents,
                      const QString& caption)
{
    for (const QVariantList& row :
         db.ExecuteRows(QStringLiteral("SELECT BILLNR, DOCDATE FROM %1 WHERE BATCHID IS NULL ORDER BY ID")
                            .arg(documents)))
        log.Line(log.T(QStringLiteral("No transaction found")) + QStringLiteral(": ") + caption +
                 QStringLiteral("; ") + LogText(row.value(0)) + QStringLiteral(" ; ") +
                 LogDate(row.value(1)));
}

// R31: the journal's amounts in whole cents; only the lines that are not are written. Rounding each
// line alone can tip a batch (10.005 + 10.005 against 20.01 makes 20.02 against 20.01): per batch and
// per pair of columns (base, currency) the difference between the sides is kept as it was, in whole
// cents, by moving a cent back on the lines that rounding moved furthest the same way (one cent per
// line), and the batch is logged. A batch whose lines cannot take the difference so is left as it is,
// and logged.
struct TRoundedEntry {
    QVariant Id;
    double Values[4] = {0, 0, 0, 0}; // DEBIT, CREDIT, DEBITCURRENCY, CREDITCURRENCY as stored
    bool Null[4] = {false, false, false, false};
    qint64 Cents[4] = {0, 0, 0, 0}; // rounded
};

// Keeps the batch's difference between the debit column d and the credit column c; false when it
// cannot. moved: the lines (positions) changed.
bool KeepBatchBalance(std::vector<TRoundedEntry>& entries, int d, int c, std::set<size_t>& moved)
{
    double exact = 0;
    qint64 rounded = 0;
    for (const TRoundedEntry& e : entries) {
        exact += e.Values[d] - e.Values[c];
        rounded += e.Cents[d] - e.Cents[c];
    }
    qint64 left = rounded - MoneyCents(exact); // cents to take off the debit side (or add to credit)
    if (left == 0)
        return true;
    // A candidate: a column of a line that rounding moved towards the excess (debit up, credit down
    // for an excess of debit), by how far.
    struct TCandidate {
        size_t Line;
        int Column;
        double Moved;
    };
    std::vector<TCandidate> candidates;
    const int sign = left > 0 ? 1 : -1;
    for (size_t i = 0; i < entries.size(); ++i)
        for (const int column : {d, c}) {
            const TRoundedEntry& e = entries[i];
            if (e.Null[column])
                continue;
            const double by = (double(e.Cents[column]) - e.Values[column] * 100) * (column == d ? 1 : -1);
            if (by * sign > 0)
                candidates.push_back({i, column, by * sign});
        }
    if (qint64(candidates.size()) < left * sign)
        return false;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TCandidate& x, const TCandidate& y) { return x.Moved > y.Moved; });
    for (size_t k = 0; left != 0; ++k, left -= sign) {
        TRoundedEntry& e = entries[candidates[k].Line];
        e.Cents[candidates[k].Column] -= sign * (candidates[k].Column == d ? 1 : -1);
        moved.insert(candidates[k].Line);
    }
    return true;
}

// found: the log lines of the batches kept in balance or left, for after the commit.
void RoundEntries(TDatabase& db, const TVerificationLog& log, QStringList& found)
{
    std::map<qint64, std::vector<TRoundedEntry>> batches;
    for (const QVariantList& row : db.ExecuteRows(QStringLiteral(
             "SELECT ID, BATCHID, DEBIT, CREDIT, DEBITCURRENCY, CREDITCURRENCY FROM ENTRIES ORDER BY ID"))) {
        TRoundedEntry e;
        e.Id = row.value(0);
        for (int k = 0; k < 4; ++k) {
            const QVariant v = row.value(2 + k);
            e.Null[k] = v.isNull();
            e.Values[k] = e.Null[k] ? 0 : v.toDouble();
            e.Cents[k] = e.Null[k] ? 0 : MoneyCents(e.Values[k]);
        }
        batches[row.value(1).toLongLong()].push_back(e);
    }
    for (auto& [batch, entries] : batches) {
        const bool changed = std::any_of(entries.begin(), entries.end(), [](const TRoundedEntry& e) {
            for (int k = 0; k < 4; ++k)
                if (!e.Null[k] && double(e.Cents[k]) / 100 != e.Values[k])
                    return true;
            return false;
        });
        if (!changed)
            continue;
        std::set<size_t> moved;
        const bool kept = KeepBatchBalance(entries, 0, 1, moved) && KeepBatchBalance(entries, 2, 3, moved);
        const auto described = db.ExecuteRows(
            QStringLiteral("SELECT b.NR, c.CODE, b.DATE FROM BATCHES b LEFT JOIN BATCHCODES c ON c.ID = "
                           "b.BATCHCODEID WHERE b.ID = ?"),
            {batch});
        const QVariantList info =
            described.empty() ? QVariantList{batch, QVariant(), QVariant()} : described.front();
        const QString name = LogText(info.value(0)) + QStringLiteral(" ; ") + LogText(info.value(1)) +
                             QStringLiteral(" ; ") + LogDate(info.value(2));
        if (!kept) {
            found << log.T(QStringLiteral("Transaction not rounded to cents: rounding would put it out of "
                                          "balance")) +
                         QLatin1Char(' ') + name;
            continue;
        }
        for (const TRoundedEntry& e : entries) {
            QVariantList values;
            bool differs = false;
            for (int k = 0; k < 4; ++k) {
                if (e.Null[k]) {
                    values << QVariant();
                    continue;
                }
                const double r = double(e.Cents[k]) / 100;
                differs = differs || r != e.Values[k];
                values << r;
            }
            if (!differs)
                continue;
            values << e.Id;
            db.Execute(QStringLiteral("UPDATE ENTRIES SET DEBIT = ?, CREDIT = ?, DEBITCURRENCY = ?, "
                                      "CREDITCURRENCY = ? WHERE ID = ?"),
                       values);
        }
        if (!moved.empty()) {
            QStringList lines;
            for (const size_t i : moved)
                lines << LogText(entries[i].Id);
            found << log.T(QStringLiteral(
                         "Transaction rounded to cents, a cent moved to keep it in balance:")) +
                         QLatin1Char(' ') + name + QStringLiteral(" ; ") + lines.join(QStringLiteral(", "));
        }
    }
}

// R32: a payment line of a document takes the document of its open item (live or archived); a line
// whose open item is in neither table keeps what it has.
QStringList RelinkPaymentLines()
{
    QStringList statements;
    for (const auto& [module, link] : {std::pair{"I", "INVOICEID"}, std::pair{"B", "BILLID"}}) {
        const QString item =
            QStringLiteral("COALESCE((SELECT MIN(p.%1) FROM PAID p WHERE p.ID = PAYMENTDETAILS.PAIDID AND "
                           "COALESCE(p.%1, 0) <> 0), (SELECT MIN(a.%1) FROM PAID_ARCHIVE a WHERE a.ID = "
                           "PAYMENTDETAILS.PAIDID AND COALESCE(a.%1, 0) <> 0))")
                .arg(QLatin1String(link));
        statements << QStringLiteral("UPDATE PAYMENTDETAILS SET INVOICEID = %1 WHERE MODULEID = '%2' AND "
                                     "COALESCE(INVOICEID, 0) <> 0 AND %1 IS NOT NULL AND INVOICEID <> %1")
                          .arg(item, QLatin1String(module));
    }
    return statements;
}

// R35 to R42: split rows whose line is gone. target: the split table; modules: its module numbers;
// lines: the lines' table whose FIRSTID the split's DETAILID names.
QString OrphanSplits(const QString& target, const QString& modules, const QString& lines)
{
    return QStringLiteral("DELETE FROM %1 WHERE MODULEID IN (%2) AND NOT EXISTS "
                          "(SELECT 1 FROM %3 l WHERE l.FIRSTID = %1.DETAILID)")
        .arg(target, modules, lines);
}

// R45: what was paid on every prepayment item, from the live, payment-order and archived lines.
void RecountPrepayments(TDatabase& db)
{
    const QString counted =
        QStringLiteral("COALESCE(MODULEID, '') NOT IN ('T', 'E') AND COALESCE(TAXENTRY, 0) = 0");
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral(
                 "SELECT DISTINCT pd.PAIDID, p.PAID FROM PAYMENTDETAILS pd JOIN PAID p ON p.ID = pd.PAIDID "
                 "WHERE pd.DESCRIPTION LIKE '###%' AND %1 ORDER BY pd.PAIDID")
                 .arg(QString(counted)
                          .replace(QStringLiteral("MODULEID"), QStringLiteral("pd.MODULEID"))
                          .replace(QStringLiteral("TAXENTRY"), QStringLiteral("pd.TAXENTRY"))))) {
        double paid = 0;
        for (const char* table : {"PAYMENTDETAILS", "BPAYMENTDETAILS", "PAYMENTDETAILS_ARCHIVE"})
            paid +=
                RowAmount(db.ExecuteScalar(QStringLiteral("SELECT SUM(SUMMA) FROM %1 WHERE PAIDID = ? AND %2")
                                               .arg(QLatin1String(table), counted),
                                           {row.value(0)}));
        paid = RoundMoney(paid);
        if (!row.value(1).isNull() && RoundMoney(row.value(1).toDouble()) == paid)
            continue;
        db.Execute(QStringLiteral("UPDATE PAID SET PAID = ? WHERE ID = ?"), {paid, row.value(0)});
    }
}

// R54: transactions of documents that are gone, with their lines.
QStringList TransactionsWithoutDocument()
{
    const std::pair<const char*, const char*> kinds[] = {
        {"M", "INVOICES d WHERE d.BATCHID = b.ID"},
        {"O", "BILLS d WHERE d.BATCHID = b.ID"},
        {"B", "PAYMENTS d WHERE d.BATCHID = b.ID AND d.CASHID = 0"},
        {"C", "PAYMENTS d WHERE d.BATCHID = b.ID AND d.BANKID = 0"},
        {"V", "AMORT d WHERE d.BATCHID = b.ID"},
        {"L", "INVENTORY d WHERE d.BATCHID = b.ID"},
        {"D", "TAXDECLARATION d WHERE d.BATCHID = b.ID"}};
    QStringList statements;
    for (const auto& [module, document] : kinds) {
        const QString gone =
            QStringLiteral("SELECT b.ID FROM BATCHES b WHERE b.MODULEID = '%1' AND NOT EXISTS "
                           "(SELECT 1 FROM %2)")
                .arg(QLatin1String(module), QLatin1String(document));
        statements << QStringLiteral("DELETE FROM ENTRIES WHERE BATCHID IN (%1)").arg(gone)
                   << QStringLiteral("DELETE FROM BATCHES WHERE ID IN (%1)").arg(gone);
    }
    return statements;
}

// R55 (Estonia): documents of the euro period posted in the base currency with a rate.
void ListEuroRates(TDatabase& db, const TVerificationLog& log, int baseCurrencyId)
{
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("SELECT b.ID, b.DATE, c.CODE, b.NR, b.DOCUMENT FROM BATCHES b "
                            "LEFT JOIN BATCHCODES c ON c.ID = b.BATCHCODEID WHERE b.DATE >= ? AND EXISTS "
                            "(SELECT 1 FROM ENTRIES e WHERE e.BATCHID = b.ID AND e.CURRENCYID = ? AND "
                            "e.CURRENCYRATE <> 1 AND e.CURRENCYRATE <> -1) ORDER BY b.DATE, b.ID"),
             {QDate(2011, 1, 1), baseCurrencyId}))
        log.Line(
            QStringLiteral("EUR perioodi on sisestatud vale kursiga dokument mis vajab üle salvestamist: ") +
            LogDate(row.value(1)) + QStringLiteral(", ") + LogText(row.value(2)) + QLatin1Char('-') +
            LogText(row.value(3)) + QStringLiteral(", ") + LogText(row.value(4)));
}

} // namespace

void RepairFilesBalancesAndOrphans(TDatabase& db, const TVerificationLog& log, const TRepairOptions& options)
{
    // R20: compaction, which no transaction may hold.
    log.Heading(QStringLiteral("Optimizing tables"));
    if (RunLooseStep(log, [&] { db.Execute(QStringLiteral("VACUUM")); }))
        log.Ok();
    // R21: the connection made again, so that nothing of the engine's is held.
    if (options.Reconnect)
        RunLooseStep(log, options.Reconnect);
    // R22: what table maintenance leaves behind, in the program's own temporary folders only.
    log.Heading(QStringLiteral("Deleting temporary files"));
    DeleteFilesByMask(options.TempFolders,
                      {QStringLiteral("*.BBK"), QStringLiteral("*.IBK"), QStringLiteral("*.DBK")});
    log.Ok();
    // R23 to R28.
    Step(db, log, QStringLiteral("INUSE"), {QStringLiteral("DELETE FROM INUSE")});
    RunLooseStep(log, [&] { ListUnbalancedBatches(db, log); });
    RunLooseStep(log, [&] { ListMissingAccounts(db, log, QStringLiteral("BILLS")); });
    RunLooseStep(log, [&] { ListMissingAccounts(db, log, QStringLiteral("INVOICES")); });
    RunLooseStep(log, [&] { ListWithoutBatch(db, log, QStringLiteral("BILLS"), options.BillWindowCaption); });
    RunLooseStep(
        log, [&] { ListWithoutBatch(db, log, QStringLiteral("INVOICES"), options.InvoiceWindowCaption); });
    // R29, R30.
    DeleteFilesByMask(options.TempFolders, {QStringLiteral("*.TMP"), QStringLiteral("*.BLB"),
                                            QStringLiteral("*.IDX"), QStringLiteral("*.DAT")});
    if (options.Reconnect) {
        log.Heading(QStringLiteral("Establishing database connection"));
        if (RunLooseStep(log, options.Reconnect))
            log.Ok();
    }
    // R31 to R34.
    QStringList rounded;
    if (RunRepairStep(db, log, Batches, [&] { RoundEntries(db, log, rounded); }))
        for (const QString& line : rounded)
            log.Line(line);
    HeadedStep(db, log, QStringLiteral("Fixing payments table relations"), Payments, RelinkPaymentLines());
    HeadedStep(
        db, log, QStringLiteral("Checking payments and payment dates"), Payments,
        {QStringLiteral("UPDATE PAYMENTDETAILS SET PAYMENTDATE = (SELECT p.DATE FROM PAYMENTS p WHERE "
                        "p.ID = PAYMENTDETAILS.PAYMENTID) WHERE PAYMENTDATE IS DISTINCT FROM (SELECT p.DATE "
                        "FROM PAYMENTS p WHERE p.ID = PAYMENTDETAILS.PAYMENTID)")});
    HeadedStep(
        db, log, QStringLiteral("Checking payments transactions"), Payments,
        // A settlement line is written without FIRSTID (its entry falls back on its ID); an account
        // line always has one, and a 0 is nobody's.
        {QStringLiteral("UPDATE PAYMENTDETAILS SET FIRSTID = ID WHERE FIRSTID = 0 OR (FIRSTID IS NULL AND "
                        "COALESCE(ACCOUNTID, 0) <> 0)"),
         QStringLiteral("UPDATE ENTRIES SET FIRSTID = ID WHERE COALESCE(FIRSTID, 0) = 0")});
    // R35 to R42: splits whose line is gone.
    const QString projects = QStringLiteral("SPROJECTS");
    const QString expenses = QStringLiteral("SEXPENSES");
    const QString invoiceLines = QStringLiteral("INVOICEDETAILS");
    const QString billLines = QStringLiteral("BILLDETAILS");
    const QString paymentLines = QStringLiteral("PAYMENTDETAILS");
    const QString entries = QStringLiteral("ENTRIES");
    const QString heading =
        QStringLiteral("Deleting %1 transactions not connected to documents any more (%2)");
    const QString project = QStringLiteral("project");
    const QString cost = QStringLiteral("cost center");
    HeadedStep(db, log, heading.arg(project, QStringLiteral("Invoices")), projects,
               {OrphanSplits(projects, QStringLiteral("0"), invoiceLines),
                QStringLiteral(
                    "DELETE FROM SPROJECTS WHERE MODULEID = 0 AND NOT EXISTS (SELECT 1 FROM INVOICEDETAILS l "
                    "WHERE l.INVOICEID = SPROJECTS.DOCUMENTID AND l.FIRSTID = SPROJECTS.DETAILID)")});
    HeadedStep(db, log, heading.arg(project, QStringLiteral("Bills")), projects,
               {OrphanSplits(projects, QStringLiteral("1"), billLines)});
    HeadedStep(db, log, heading.arg(project, QStringLiteral("Payments")), projects,
               {OrphanSplits(projects, QStringLiteral("2, 3"), paymentLines),
                QStringLiteral(
                    "DELETE FROM SPROJECTS WHERE MODULEID = 3 AND NOT EXISTS (SELECT 1 FROM PAYMENTDETAILS l "
                    "WHERE l.PAYMENTID = SPROJECTS.DOCUMENTID AND l.ENTRYID = SPROJECTS.ENTRYID)")});
    HeadedStep(db, log, heading.arg(project, QStringLiteral("GL")), projects,
               {OrphanSplits(projects, QStringLiteral("4"), entries)});
    HeadedStep(db, log, heading.arg(cost, QStringLiteral("Invoices")), expenses,
               {OrphanSplits(expenses, QStringLiteral("0"), invoiceLines)});
    HeadedStep(db, log, heading.arg(cost, QStringLiteral("Bills")), expenses,
               {OrphanSplits(expenses, QStringLiteral("1"), billLines)});
    HeadedStep(db, log, heading.arg(cost, QStringLiteral("Payments")), expenses,
               {OrphanSplits(expenses, QStringLiteral("2, 3"), paymentLines)});
    HeadedStep(db, log, heading.arg(cost, QStringLiteral("GL")), expenses,
               {OrphanSplits(expenses, QStringLiteral("4"), entries)});
    // R43, R44: empty open items, and prepayment items nothing refers to.
    Step(db, log, Paid,
         {QStringLiteral(
             "DELETE FROM PAID WHERE INVOICEID = 0 AND PARTNERID = 0 AND BILLID = 0 AND DEADLINE IS NULL "
             "AND DOCDATE IS NULL AND TOTALSUM = 0")});
    Step(db, log, Paid,
         {QStringLiteral("DELETE FROM PAID WHERE INVOICEID = 0 AND BILLID = 0 "
                         "AND NOT EXISTS (SELECT 1 FROM PAYMENTDETAILS l WHERE l.PAIDID = PAID.ID) "
                         "AND NOT EXISTS (SELECT 1 FROM PAYMENTDETAILS_ARCHIVE l WHERE l.PAIDID = PAID.ID) "
                         "AND NOT EXISTS (SELECT 1 FROM BPAYMENTDETAILS l WHERE l.PAIDID = PAID.ID)")});
    // R45 (its heading has no closing line), R46, R47.
    log.Heading(QStringLiteral("Checking prepayments"));
    RunRepairStep(db, log, Paid, [&] { RecountPrepayments(db); });
    const QString paymentOfSplit = QStringLiteral(
        "UPDATE %1 SET DOCUMENTID = (SELECT MIN(l.PAYMENTID) FROM PAYMENTDETAILS l WHERE l.FIRSTID = "
        "%1.DETAILID) WHERE MODULEID IN (2, 3) AND DOCUMENTID IS DISTINCT FROM (SELECT MIN(l.PAYMENTID) "
        "FROM PAYMENTDETAILS l WHERE l.FIRSTID = %1.DETAILID)");
    Step(db, log, projects, {paymentOfSplit.arg(projects), paymentOfSplit.arg(expenses)});
    Step(db, log, Batches,
         {QStringLiteral(
             "DELETE FROM ENTRIES WHERE NOT EXISTS (SELECT 1 FROM BATCHES b WHERE b.ID = ENTRIES.BATCHID)")});
    // R48 to R51: stock moves whose document line is gone.
    const QString stock = QStringLiteral("DELETE FROM %1 WHERE DOCUMENTTYPE = '%2' AND NOT EXISTS "
                                         "(SELECT 1 FROM %3 l WHERE l.FIRSTID = %1.LINEID)");
    const QString out = QStringLiteral("ARTICLES_OUT");
    const QString in = QStringLiteral("ARTICLES_IN");
    HeadedStep(db, log, QStringLiteral("Deleting inventory details without main document"), out,
               {stock.arg(out, QStringLiteral("LV"), QStringLiteral("INVENTORYDETAILS"))});
    HeadedStep(db, log,
               QStringLiteral("Deleting inventory details originating from sales invoices but without main "
                              "document"),
               out, {stock.arg(out, QStringLiteral("MA"), invoiceLines)});
    HeadedStep(db, log, QStringLiteral("Deleting inventory incoming transactions without main document"), in,
               {stock.arg(in, QStringLiteral("LS"), QStringLiteral("INVENTORYDETAILS"))});
    HeadedStep(db, log,
               QStringLiteral("Deleting inventory incoming transactions originating from bills but without "
                              "main document"),
               in, {stock.arg(in, QStringLiteral("OA"), billLines)});
    // R52: tax items whose transaction or declaration is gone; items of archived books stay.
    Step(
        db, log, Paid,
        {QStringLiteral("DELETE FROM PAID2 WHERE MODULE = 'P' AND COALESCE(ISARCHIVED, 0) = 0 AND NOT EXISTS "
                        "(SELECT 1 FROM BATCHES b WHERE b.ID = PAID2.PARENTID)")});
    Step(
        db, log, Paid,
        {QStringLiteral("DELETE FROM PAID2 WHERE MODULE = 'D' AND COALESCE(ISARCHIVED, 0) = 0 AND NOT EXISTS "
                        "(SELECT 1 FROM TAXDECLARATION t WHERE t.ID = PAID2.PARENTID)")});
    // R53: project splits of invoice and bill lines, by document and by line.
    for (const auto& [module, lines, link] :
         {std::tuple{"0", "INVOICEDETAILS", "INVOICEID"}, std::tuple{"1", "BILLDETAILS", "BILLID"}}) {
        Step(db, log, projects,
             {QStringLiteral(
                  "DELETE FROM SPROJECTS WHERE MODULEID = %1 AND NOT EXISTS (SELECT 1 FROM %2 l WHERE "
                  "l.%3 = SPROJECTS.DOCUMENTID)")
                  .arg(QLatin1String(module), QLatin1String(lines), QLatin1String(link))});
        Step(db, log, projects, {OrphanSplits(projects, QLatin1String(module), QLatin1String(lines))});
    }
    // R54, R55 (closed together).
    log.Heading(QStringLiteral("Deleting transactions where the master document is missing"));
    bool done = Step(db, log, Batches, TransactionsWithoutDocument());
    if (options.CountryCode == QLatin1String("EE") && options.EuroBaseCurrencyId != 0)
        done = RunLooseStep(log, [&] { ListEuroRates(db, log, options.EuroBaseCurrencyId); }) && done;
    if (done)
        log.Ok();
}
