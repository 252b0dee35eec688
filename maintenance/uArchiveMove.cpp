/*
 * Moves a month's settled documents of one currency from the live tables to their archive twins,
 * and brings a whole archive back. Both directions take the company hold, write a backup, open one
 * transaction and claim their subjects, then measure the books, move rows and measure again; a
 * difference rolls the transaction back. TArchiveMover carries the period, currency and archive id
 * through the selection rules, each of which picks its documents before moving the first one. The
 * lines collected in the result's Documents name what was moved, and for archiving they also
 * decide whether anything was found.
 */
#include "maintenance/uArchiveMove.h"

#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "ledger/uWriteClaims.h"
#include "maintenance/uArchiveTables.h"
#include "maintenance/uBackup.h"
#include "maintenance/uDebtRecalc.h"
#include "maintenance/uVerificationLog.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"

#include <QDir>
#include <algorithm>
#include <set>
#include <tuple>

namespace {

QString ArchiveMoveTr(const char* text)
{
    return TranslatedText(QLatin1String(text), QLatin1String(ArchiveMoveText::Section));
}

// The result is dereferenced at once, so the name must be a live table that the twin list knows.
const TArchiveTwin& ArchiveMoveTwin(const char* live)
{
    return *FindArchiveTwin(QLatin1String(live));
}

// The company held for this run alone, let go on every way out.
class TArchiveMoveHold {
public:
    // Just a reference to the hooks is kept, so they must outlive this object.
    explicit TArchiveMoveHold(const TArchiveRunHooks& hooks) : FHooks(hooks) {}
    // Without a HoldCompany hook the run goes ahead, but FHeld stays false and the destructor
    // releases nothing. A refused hold is not released either.
    bool Take()
    {
        if (!FHooks.HoldCompany)
            return true;
        FHeld = FHooks.HoldCompany();
        return FHeld;
    }
    ~TArchiveMoveHold()
    {
        if (FHeld && FHooks.ReleaseCompany)
            FHooks.ReleaseCompany();
    }

private:
    const TArchiveRunHooks& FHooks;
    bool FHeld = false;
};

void ArchiveMoveProgress(const TArchiveRunHooks& hooks, const char* caption, int position, int maximum)
{
    if (hooks.Progress)
        hooks.Progress(ArchiveMoveTr(caption), position, maximum);
}

// The backup archive of the company as it stands before the run; false when it failed and the caller
// declined to go on.
bool ArchiveMoveBackup(TDatabase& db, const TArchiveRunHooks& hooks, const QString& masks, QString& made)
{
    // No folder means no backup is wanted. That counts as success and leaves the path in made
    // empty.
    if (hooks.BackupFolder.isEmpty())
        return true;
    const QString path = QDir(hooks.BackupFolder)
                             .filePath(QStringLiteral("backup_") +
                                       FormatDateTime(QStringLiteral("yyyy mm dd - hh nn"), hooks.Now) +
                                       QStringLiteral(".zip"));
    // The path is reported only after the archive has been written, so a failed attempt leaves
    // made empty even when the caller agrees to go on. Without a ProceedWithoutBackup hook a
    // failure ends the run.
    try {
        WriteBackupArchive(CompanyBackupContents(db, masks), path);
        made = path;
        return true;
    } catch (const Exception& e) {
        return hooks.ProceedWithoutBackup && hooks.ProceedWithoutBackup(e.Message());
    }
}

// Gives "kind: date; number", the one form of line for both directions. A stored day of 0 leaves
// the date blank but keeps the separators, so the parts stay in place.
QString ArchiveMoveLine(const char* kind, const QVariant& date, const QVariant& number)
{
    const TDateTime day = StoredDay(date);
    return ArchiveMoveTr(kind) + QStringLiteral(": ") + (day == 0 ? QString() : DateToStr(day)) +
           QStringLiteral("; ") + number.toString().trimmed();
}

// Compares in cents. A total of 10000 is settled by cash 10000 alone, by received 10000, or by
// received 7000 with cash 3000, as the received amount may or may not include the cash part.
// Without a received amount, cash alone can settle the document.
bool ArchiveMoveSettled(qint64 total, qint64 cash, const QVariant& received)
{
    if (total == cash)
        return true;
    if (received.isNull() || !received.isValid())
        return false;
    const qint64 r = MoneyCents(received.toDouble());
    return total == r || total == r + cash;
}

// Any difference in cents counts as open, an overpayment included: 100.00 against 100.01 is open.
bool ArchiveMoveOpen(const QVariant& total, const QVariant& paid)
{
    return MoneyCents(total.toDouble()) != MoneyCents(paid.toDouble());
}

// What differs between the two kinds of settled documents.
struct TArchiveDocumentKind {
    const char* Table;
    const char* Lines;
    const char* Column; // of the lines and the open item, naming the document
    // The MODULEID of the document's split rows: 0 for invoices and 1 for bills here, while
    // Payments uses 2 for bank and 3 for cash, and Journals uses 4.
    int SplitModule;
    // The DOCUMENTTYPE of the document's stock rows. Ids of invoices and bills come from different
    // tables, so the type is needed beside the id.
    const char* StockType;
    const char* Word;
    const char* Caption;
};

// One run's state: the unit, the archive, the lists.
class TArchiveMover {
public:
    // The database, hooks and result are borrowed for the run. The public fields below must be
    // filled in before a rule is called.
    TArchiveMover(TDatabase& db, const TArchiveRunHooks& hooks, TArchiveRunResult& result)
        : FDb(db), FHooks(hooks), FResult(result)
    {
    }

    void Invoices();
    void Bills();
    void Journals();
    void Payments(bool bank);

    // First and last day of the month, both included in the selections.
    TDateTime Start = 0, End = 0;
    int Currency = 0;
    // The AutoInc of the ARCHIVES row that moved rows are filed under. It exists only after that
    // row is inserted, so no rule may run earlier.
    int Archive = 0;

private:
    void SettledDocuments(const TArchiveDocumentKind& kind, const QString& selection);
    void MoveDocumentBatch(const QVariant& batchId);
    void Splits(int module, int documentId);
    void Stock(const char* type, int documentId);
    // The single way from live to archive for the rules. The where text is written for the live
    // table, and params must follow the order of its question marks.
    int Move(const char* live, const QString& where, const QVariantList& params)
    {
        return MoveRowsToArchive(FDb, ArchiveMoveTwin(live), Archive, where, params);
    }
    void Tick(const char* caption, int position, int maximum)
    {
        ArchiveMoveProgress(FHooks, caption, position, maximum);
    }

    TDatabase& FDb;
    const TArchiveRunHooks& FHooks;
    TArchiveRunResult& FResult;
};

// A null or zero batch id means the document has no journal transaction, so nothing moves.
// Otherwise the batch row and its entries go together, or the live journal would keep entries
// without their batch.
void TArchiveMover::MoveDocumentBatch(const QVariant& batchId)
{
    if (batchId.isNull() || batchId.toInt() == 0)
        return;
    Move("BATCHES", QStringLiteral("ID = ?"), {batchId.toInt()});
    Move("ENTRIES", QStringLiteral("BATCHID = ?"), {batchId.toInt()});
}

// Document ids repeat between modules, so both parts of the key are needed; by the id alone,
// splits of another kind of document would move too.
void TArchiveMover::Splits(int module, int documentId)
{
    Move("SEXPENSES", QStringLiteral("MODULEID = ? AND DOCUMENTID = ?"), {module, documentId});
    Move("SPROJECTS", QStringLiteral("MODULEID = ? AND DOCUMENTID = ?"), {module, documentId});
}

// Moves outgoing and incoming stock rows alike, since a document of either kind is looked up in
// both tables.
void TArchiveMover::Stock(const char* type, int documentId)
{
    Move("ARTICLES_OUT", QStringLiteral("DOCUMENTTYPE = ? AND DOCUMENTID = ?"),
         {QLatin1String(type), documentId});
    Move("ARTICLES_IN", QStringLiteral("DOCUMENTTYPE = ? AND DOCUMENTID = ?"),
         {QLatin1String(type), documentId});
}

// The settled documents of one kind the selection finds (ID, number, date, batch, cash payment, the
// open item's total and the received amount, in moving order): each with its lines, open item,
// splits, stock rows and journal batch.
void TArchiveMover::SettledDocuments(const TArchiveDocumentKind& kind, const QString& selection)
{
    // Both selections must bind the currency first and then the period, because their currency
    // mark sits in the inner query that comes earlier in the text. The columns are read by
    // position: 3 is the batch, 4 the cash payment, 5 the total and 6 the received amount.
    const auto rows = FDb.ExecuteRows(selection, {Currency, TData::DateToSql(Start), TData::DateToSql(End)});
    std::vector<QVariantList> chosen;
    // The choice is complete before the first row moves, which also gives the progress its
    // maximum.
    for (const QVariantList& r : rows)
        if (ArchiveMoveSettled(MoneyCents(r[5].toDouble()), MoneyCents(r[4].toDouble()), r[6]))
            chosen.push_back(r);
    int n = 0;
    Tick(kind.Caption, 0, int(chosen.size()));
    for (const QVariantList& r : chosen) {
        const int id = r[0].toInt();
        // The lines and the open item name the document by the same column, so one condition
        // serves both.
        const QString byDocument = QLatin1String(kind.Column) + QStringLiteral(" = ?");
        FResult.Documents << ArchiveMoveLine(kind.Word, r[2], r[1]);
        Move(kind.Table, QStringLiteral("ID = ?"), {id});
        Move(kind.Lines, byDocument, {id});
        Move("PAID", byDocument, {id});
        Splits(kind.SplitModule, id);
        Stock(kind.StockType, id);
        MoveDocumentBatch(r[3]);
        Tick(kind.Caption, ++n, int(chosen.size()));
    }
}

// Rule I: the month's invoices whose open item in the currency is settled, the received amount being
// the payment lines of module 'I', live and archived.
void TArchiveMover::Invoices()
{
    // The inner join drops invoices without a nonzero open item in the currency. The outer join
    // leaves RECEIVED null when no payment line exists, and then cash alone can settle the
    // invoice. Archived payment lines are counted too, so an invoice whose payment went into an
    // earlier archive still passes. IS DISTINCT FROM keeps rows whose INVENTORYINCOMPLETE is null,
    // which a plain inequality would lose.
    SettledDocuments(
        {"INVOICES", "INVOICEDETAILS", "INVOICEID", 0, "MA", ArchiveMoveText::Invoice,
         ArchiveMoveText::ProcessingInvoices},
        QStringLiteral(
            "SELECT i.ID, i.BILLNR, i.DOCDATE, i.BATCHID, COALESCE(i.CASHPAYMENT, 0), p.TOTALSUM, r.RECEIVED "
            "FROM INVOICES i "
            "JOIN (SELECT INVOICEID, SUM(TOTALSUM) AS TOTALSUM FROM PAID WHERE TOTALSUM <> 0 AND "
            "CURRENCYID = ? AND INVOICEID IS NOT NULL AND INVOICEID <> 0 AND BILLID IS NOT NULL "
            "GROUP BY INVOICEID) p ON p.INVOICEID = i.ID "
            "LEFT OUTER JOIN (SELECT INVOICEID, SUM(SUMMA) AS RECEIVED FROM ("
            "SELECT INVOICEID, SUMMA FROM PAYMENTDETAILS WHERE MODULEID = 'I' UNION ALL "
            "SELECT INVOICEID, SUMMA FROM PAYMENTDETAILS_ARCHIVE WHERE MODULEID = 'I') x GROUP BY INVOICEID) "
            "r "
            "ON r.INVOICEID = i.ID "
            "WHERE i.TRANSDATE >= ? AND i.TRANSDATE <= ? AND i.INVENTORYINCOMPLETE IS DISTINCT FROM 'X' "
            "ORDER BY i.DOCDATE, i.ID"));
}

// Rule B: the month's bills whose open item records them paid.
void TArchiveMover::Bills()
{
    // Unlike the invoice rule, the received amount is the PAID column of the open item itself,
    // summed over the bill's items, so no payment lines are read. For example, a total of 250.00
    // with PAID 250.00 is chosen, and one with PAID 200.00 is chosen only if a cash payment of
    // 50.00 makes up the rest.
    SettledDocuments(
        {"BILLS", "BILLDETAILS", "BILLID", 1, "OA", ArchiveMoveText::Bill, ArchiveMoveText::ProcessingBills},
        QStringLiteral("SELECT b.ID, b.BILLNR, b.DOCDATE, b.BATCHID, COALESCE(b.CASHPAYMENT, 0), p.TOTALSUM, "
                       "p.PAID FROM BILLS b "
                       "JOIN (SELECT BILLID, SUM(TOTALSUM) AS TOTALSUM, SUM(PAID) AS PAID FROM PAID WHERE "
                       "TOTALSUM <> 0 AND CURRENCYID = ? AND BILLID IS NOT NULL AND BILLID <> 0 AND "
                       "INVOICEID IS NOT NULL GROUP BY BILLID) p ON p.BILLID = b.ID "
                       "WHERE b.TRANSDATE >= ? AND b.TRANSDATE <= ? AND b.INVENTORYINCOMPLETE IS DISTINCT "
                       "FROM 'X' ORDER BY b.DOCDATE, b.ID"));
}

// Rule J: the month's journal transactions whose obligations are all settled; the obligations stay.
void TArchiveMover::Journals()
{
    // Here the currency is bound last, after the period, unlike in SettledDocuments.
    const auto rows = FDb.ExecuteRows(
        QStringLiteral("SELECT ID, DATE, DOCUMENT FROM BATCHES WHERE DATE >= ? AND DATE <= ? AND "
                       "MODULEID = 'P' AND CURRENCYID = ? ORDER BY DATE, ID"),
        {TData::DateToSql(Start), TData::DateToSql(End), Currency});
    std::vector<QVariantList> chosen;
    for (const QVariantList& r : rows) {
        // One open obligation is enough to keep the transaction live. A transaction with no
        // obligations at all is chosen, because nothing sets the flag.
        bool open = false;
        for (const QVariantList& o : FDb.ExecuteRows(
                 QStringLiteral("SELECT TOTALSUM, PAID FROM PAID2 WHERE MODULE = 'P' AND PARENTID = ?"),
                 {r[0]}))
            open = open || ArchiveMoveOpen(o[0], o[1]);
        if (!open)
            chosen.push_back(r);
    }
    int n = 0;
    Tick(ArchiveMoveText::ProcessingGeneralJournals, 0, int(chosen.size()));
    for (const QVariantList& r : chosen) {
        const int id = r[0].toInt();
        FResult.Documents << ArchiveMoveLine(ArchiveMoveText::GeneralJournal, r[1], r[2]);
        // The document of this rule is the batch itself, so its own id serves as batch id and as
        // the document id of the splits.
        MoveDocumentBatch(id);
        Splits(4, id);
        Tick(ArchiveMoveText::ProcessingGeneralJournals, ++n, int(chosen.size()));
    }
}

// Rules P and C: the month's payments with lines that settle no item still open outside invoices and
// bills. A line names an item of PAID2 when it settles a tax (module 'T') or its payment's partner
// collects taxes; those items stay in PAID2. A bank payment's partner must be known.
void TArchiveMover::Payments(bool bank)
{
    // The inner join leaves out bank payments whose partner has no CONTACTS row; the outer join
    // keeps such cash payments, with a null tax flag. The first argument fills the join kind and
    // the second the column that must be nonzero. Payments without lines are left out by EXISTS.
    const auto rows = FDb.ExecuteRows(
        QStringLiteral("SELECT p.ID, p.DATE, p.DOCNO, p.BATCHID, c.ISTAXCOLLECTOR FROM PAYMENTS p "
                       "%1 JOIN CONTACTS c ON c.AutoInc = p.PARTNERID "
                       "WHERE COALESCE(p.%2, 0) <> 0 AND p.DATE >= ? AND p.DATE <= ? AND p.CURRENCYID = ? "
                       "AND EXISTS (SELECT 1 FROM PAYMENTDETAILS d WHERE d.PAYMENTID = p.ID) "
                       "ORDER BY p.DATE, p.ID")
            .arg(bank ? QStringLiteral("INNER") : QStringLiteral("LEFT OUTER"),
                 bank ? QStringLiteral("BANKID") : QStringLiteral("CASHID")),
        {TData::DateToSql(Start), TData::DateToSql(End), Currency});
    // An item a line settles, with the table its id belongs to. Ids of PAID and PAID2 are
    // separate, so the number alone would not tell which row is meant.
    struct TItem {
        int Id;
        bool InPaid2;
    };
    struct TChosen {
        QVariantList Row;
        std::vector<TItem> Items;
    };
    std::vector<TChosen> chosen;
    for (const QVariantList& r : rows) {
        // A null flag, as for a cash payment without a known partner, counts as no tax collector.
        const bool taxCollector = !r[4].isNull() && r[4].toBool();
        TChosen c{r, {}};
        bool open = false;
        // Lines that settle an invoice, or that name no item, are not looked at and cannot hold
        // the payment back.
        for (const QVariantList& l : FDb.ExecuteRows(
                 QStringLiteral("SELECT PAIDID, MODULEID FROM PAYMENTDETAILS WHERE PAYMENTID = ? AND "
                                "COALESCE(INVOICEID, 0) = 0 AND COALESCE(PAIDID, 0) <> 0 ORDER BY ID"),
                 {r[0]})) {
            const TItem item{l[0].toInt(), taxCollector || l[1].toString() == QLatin1String("T")};
            // The PAID lookup accepts only items that belong to neither an invoice nor a bill. An
            // id that finds no row leaves the payment as it is: it does not count as open.
            // Example: a line naming a PAID item of 80.00 with 30.00 paid keeps the whole payment
            // live.
            const auto found = FDb.ExecuteRows(
                item.InPaid2 ? QStringLiteral("SELECT TOTALSUM, PAID FROM PAID2 WHERE ID = ?")
                             : QStringLiteral("SELECT TOTALSUM, PAID FROM PAID WHERE ID = ? AND "
                                              "INVOICEID = 0 AND BILLID = 0"),
                {item.Id});
            for (const QVariantList& f : found)
                open = open || ArchiveMoveOpen(f[0], f[1]);
            c.Items.push_back(item);
        }
        // Payments are all judged before the first move, so when two of them settle the same PAID
        // item, the second is still checked against the live row.
        if (!open)
            chosen.push_back(std::move(c));
    }
    const char* caption =
        bank ? ArchiveMoveText::ProcessingBankJournals : ArchiveMoveText::ProcessingCashJournals;
    int n = 0;
    Tick(caption, 0, int(chosen.size()));
    for (const TChosen& c : chosen) {
        const int id = c.Row[0].toInt();
        FResult.Documents << ArchiveMoveLine(
            bank ? ArchiveMoveText::BankJournal : ArchiveMoveText::CashJournal, c.Row[1], c.Row[2]);
        Move("PAYMENTS", QStringLiteral("ID = ?"), {id});
        Move("PAYMENTDETAILS", QStringLiteral("PAYMENTID = ?"), {id});
        // Items in PAID2 are skipped because they stay live. The condition repeats the one of the
        // lookup, so an item of an invoice or bill is not taken along.
        for (const TItem& item : c.Items)
            if (!item.InPaid2)
                Move("PAID", QStringLiteral("ID = ? AND INVOICEID = 0 AND BILLID = 0"), {item.Id});
        Splits(bank ? 2 : 3, id);
        // The batch id comes from the payment's own row, which was read before PAYMENTS was
        // changed.
        MoveDocumentBatch(c.Row[3]);
        Tick(caption, ++n, int(chosen.size()));
    }
}

// Claims the run's subjects in the shared order, before anything is read.
void ArchiveMoveClaim(TDatabase& db)
{
    // Both directions call this as the first step of their transaction. Using one order for the
    // claims keeps two runs from each waiting for a subject the other already holds.
    db.ClaimWrites(QStringLiteral("ARCHIVES"));
    db.ClaimWrites(QLatin1String(OpenItemsClaim));
    db.ClaimWrites(QStringLiteral("BATCHES"));
    db.ClaimWrites(QStringLiteral("USERSETTINGS"));
}

// The archive's invoices and bills (table, id, number, cash payment), read before they come back.
struct TArchiveMoveDocument {
    // The untranslated kind of document, put through ArchiveMoveTr when a message is made.
    const char* Word;
    // The column of PAID that names this document.
    const char* Link;
    QVariant Id, Number;
    // The document's own cash payment, added to what its payment lines paid when the open item is
    // checked.
    double Cash = 0;
};

// Reads the archive tables by archive id, so it has to run while the rows are still there. After
// the return the rows would no longer be told apart from other live documents.
std::vector<TArchiveMoveDocument> ArchiveMoveDocuments(TDatabase& db, int archiveId)
{
    std::vector<TArchiveMoveDocument> documents;
    for (const auto& [table, word, link] :
         {std::tuple{"INVOICES_ARCHIVE", ArchiveMoveText::Invoice, "INVOICEID"},
          std::tuple{"BILLS_ARCHIVE", ArchiveMoveText::Bill, "BILLID"}})
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral("SELECT ID, BILLNR, CASHPAYMENT FROM %1 WHERE ARCHIVEID = ? ORDER BY ID")
                     .arg(QLatin1String(table)),
                 {archiveId}))
            documents.push_back({word, link, r[0], r[1], RowAmount(r[2])});
    return documents;
}

// The open items of the documents back from the archive against their payments: what each records
// as paid must be what its payment lines (live and archived, payment orders) and its document's cash
// payment paid, in whole cents. The debt totals alone are built from the lines and so pass an item
// whose paid amount went out of step while it lay in the archive. A line per such document.
QStringList ArchiveMoveItemsOutOfStep(TDatabase& db, const std::vector<TArchiveMoveDocument>& documents)
{
    QStringList found;
    for (const TArchiveMoveDocument& d : documents) {
        // A document can have several open items. Their ids are gathered for one PaidOnOpenItems
        // call and their PAID amounts are added up in cents, so the comparison is for the document
        // as a whole.
        std::set<qint64> ids;
        qint64 recorded = 0;
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral("SELECT ID, PAID FROM PAID WHERE %1 = ?").arg(QLatin1String(d.Link)),
                 {d.Id})) {
            ids.insert(r[0].toLongLong());
            recorded += MoneyCents(RowAmount(r[1]));
        }
        // Without an open item there is no recorded amount to compare.
        if (ids.empty())
            continue;
        // Example: with 119.00 recorded, payment lines of 100.00 and cash of 19.00, both sides are
        // 11900 and the document passes. With lines of 80.00 the right side is 9900, and the
        // message gives 119.00 against 99.00.
        const qint64 paid = MoneyCents(RowAmount(PaidOnOpenItems(db, ids)) + d.Cash);
        if (paid == recorded)
            continue;
        found << ArchiveMoveTr(ArchiveMoveText::ItemOutOfStep)
                     .arg(ArchiveMoveTr(d.Word), d.Number.toString().trimmed(),
                          QString::number(double(recorded) / 100, 'f', 2),
                          QString::number(double(paid) / 100, 'f', 2));
    }
    return found;
}

// Compares the figures; true when the unit may commit.
bool ArchiveMoveCheck(const TArchiveRunHooks& hooks, TArchiveRunResult& result)
{
    // The progress maximum is the last index of the accounts. An empty snapshot would give -1, so
    // it is held at 0.
    const int rows = int(result.Before.Balances.size());
    ArchiveMoveProgress(hooks, ArchiveMoveText::CheckingBalances, 0, std::max(rows - 1, 0));
    result.Differences = CompareArchiveFigures(result.Before, result.After);
    ArchiveMoveProgress(hooks, ArchiveMoveText::CheckingBalances, std::max(rows - 1, 0),
                        std::max(rows - 1, 0));
    if (result.Differences.empty())
        return true;
    // Outcome and message are set on a failure alone; on success the caller sets the outcome. The
    // rollback is left to the caller as well.
    result.Outcome = TArchiveOutcome::Failed;
    result.Message = ArchiveMoveTr(ArchiveMoveText::Failed);
    return false;
}

} // namespace

// The steps that need no transaction come first: hold, notes check, backup. Each can end the run
// with its own outcome before anything is written to the database. From the register row on, the
// work sits in one transaction, and ArchiveId is set back to 0 where that row is rolled back.
TArchiveRunResult MoveIntoArchive(TDatabase& db, const TArchiveDefinition& definition,
                                  const TArchiveRunHooks& hooks)
{
    TArchiveRunResult result;
    // Declared before the transaction and therefore destroyed after it, so the company is let go
    // only once the transaction object is gone.
    TArchiveMoveHold hold(hooks);
    if (!hold.Take()) {
        result.Outcome = TArchiveOutcome::NotSecured;
        result.Message = ArchiveMoveTr(ArchiveMoveText::NotSecured);
        return result;
    }
    // Checked before the backup, so notes that cannot be stored do not cost the user that wait.
    const QString notesRefusal = CheckColumnText(
        QStringLiteral("ARCHIVES"), QStringLiteral("NOTES"),
        TranslatedText(QStringLiteral("Notes"), QLatin1String(ArchiveMoveText::Section)), definition.Notes);
    if (!notesRefusal.isEmpty()) {
        result.Outcome = TArchiveOutcome::Refused;
        result.Message = notesRefusal;
        return result;
    }
    if (!ArchiveMoveBackup(db, hooks, QStringLiteral("*.dat;*.idx;*.blb;*.rtm"), result.BackupPath)) {
        result.Outcome = TArchiveOutcome::NoBackup;
        return result;
    }

    TArchiveMover mover(db, hooks, result);
    // Any day of the month will do: 17 March gives 1 March to 31 March. DateOf takes off the time
    // of day that EndOfTheMonth adds.
    mover.Start = StartOfTheMonth(DateOf(definition.PeriodStart));
    mover.End = DateOf(EndOfTheMonth(mover.Start));
    mover.Currency = definition.CurrencyId;
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };

    TTransaction unit(db);
    ArchiveMoveClaim(db);
    // Under the claim: a second archive of the month and currency is refused.
    if (db.ExecuteScalar(
              QStringLiteral("SELECT COUNT(*) FROM ARCHIVES WHERE PERIODSTART = ? AND CURRENCYID = ?"),
              {TData::DateToSql(mover.Start), mover.Currency})
            .toInt() != 0) {
        result.Outcome = TArchiveOutcome::Refused;
        result.Message = ArchiveMoveTr(ArchiveMoveText::Exists);
        return result;
    }
    // BATCHID starts at 0, which BringBackArchive reads as an archive without a transaction.
    db.Execute(QStringLiteral(
                   "INSERT INTO ARCHIVES (BATCHID, PERIODSTART, PERIODEND, CURRENCYID, NOTES, "
                   "chkInvoices, chkBank, chkCash, chkBills, chkGL) VALUES (0, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {TData::DateToSql(mover.Start), TData::DateToSql(mover.End), mover.Currency, definition.Notes,
                flag(definition.Invoices), flag(definition.Bank), flag(definition.Cash),
                flag(definition.Bills), flag(definition.GeneralJournals)});
    // The id must be read directly after the insert, before another insert can change what
    // LastInsertId gives.
    mover.Archive = result.ArchiveId = int(db.LastInsertId());
    // Taken before the first row moves, as the comparison needs the untouched state.
    result.Before = TakeArchiveFigures(db, mover.End, mover.Currency);

    // The order of these calls is the order of the lines in Documents.
    if (definition.Invoices)
        mover.Invoices();
    if (definition.Bills)
        mover.Bills();
    if (definition.GeneralJournals)
        mover.Journals();
    if (definition.Bank)
        mover.Payments(true);
    if (definition.Cash)
        mover.Payments(false);
    // Each moved document adds a line, so an empty list means that no rule moved anything.
    if (result.Documents.isEmpty()) {
        // Nothing of the run is kept: no register row, no empty transaction.
        unit.Rollback();
        result.ArchiveId = 0;
        result.Outcome = TArchiveOutcome::NothingFound;
        result.Message = ArchiveMoveTr(ArchiveMoveText::NothingFound);
        return result;
    }
    // Comes after the moves, because payment lines may have left the live table while the items of
    // PAID2 they settle stayed there.
    RecomputePaid2Archived(db);
    // One line per document, stored as UTF-8 bytes.
    db.Execute(QStringLiteral("UPDATE ARCHIVES SET ARCHIVEDDOCUMENTS = ? WHERE AutoInc = ?"),
               {result.Documents.join(QLatin1Char('\n')).toUtf8(), result.ArchiveId});

    ArchiveMoveProgress(hooks, ArchiveMoveText::Validating, 20, 100);
    // Has to come before the second measurement. The moved entries have left the live journal, so
    // the sums can agree again only with the archive's own transaction in place.
    result.Transaction = CreateArchiveTransaction(db, result.ArchiveId);
    ArchiveMoveProgress(hooks, ArchiveMoveText::Validating, 70, 100);
    result.After = TakeArchiveFigures(db, mover.End, mover.Currency);
    ArchiveMoveProgress(hooks, ArchiveMoveText::Validating, 100, 100);
    // The figures are left for the caller: Before and After are filled, but they are not compared
    // and Differences stays empty. A depth below 2 means there is no outer transaction, and the
    // commit would then make the test permanent, hence the exception.
    if (hooks.LeaveOpen) {
        if (db.TransactionDepth() < 2)
            throw EDatabaseError(QStringLiteral("The archive's test mode needs the caller's transaction"));
        unit.Commit(); // joins the caller's unit, which the caller rolls back
        result.Outcome = TArchiveOutcome::LeftOpen;
        return result;
    }
    // The register row goes with the rollback, so its id is cleared. Documents and Differences
    // stay in the result for the caller to show.
    if (!ArchiveMoveCheck(hooks, result)) {
        unit.Rollback();
        result.ArchiveId = 0;
        return result;
    }
    ArchiveMoveProgress(hooks, ArchiveMoveText::Refreshing, 0, 100);
    unit.Commit();
    ArchiveMoveProgress(hooks, ArchiveMoveText::Refreshing, 100, 100);
    result.Outcome = TArchiveOutcome::Done;
    return result;
}

// Takes back a whole archive, not a choice of documents. What the later checks need from the
// archive tables is read before the rows leave them, and the register row is deleted last, once
// the checks have passed.
TArchiveRunResult BringBackArchive(TDatabase& db, int archiveId, const TArchiveRunHooks& hooks)
{
    TArchiveRunResult result;
    result.ArchiveId = archiveId;
    TArchiveMoveHold hold(hooks);
    if (!hold.Take()) {
        result.Outcome = TArchiveOutcome::NotSecured;
        result.Message = ArchiveMoveTr(ArchiveMoveText::NotSecuredBack);
        return result;
    }
    if (!ArchiveMoveBackup(db, hooks, QStringLiteral("*.dat;*.idx;*.blb"), result.BackupPath)) {
        result.Outcome = TArchiveOutcome::NoBackup;
        return result;
    }

    TTransaction unit(db);
    ArchiveMoveClaim(db);
    // Read after the claim, so an archive that another run has just taken back is found missing
    // here and refused.
    const auto archives = db.ExecuteRows(
        QStringLiteral("SELECT PERIODEND, CURRENCYID, BATCHID FROM ARCHIVES WHERE AutoInc = ?"), {archiveId});
    if (archives.empty()) {
        result.Outcome = TArchiveOutcome::Refused;
        result.Message = ArchiveMoveTr(ArchiveMoveText::NotFound).arg(archiveId);
        return result;
    }
    // The period end and currency come from the register row, so the books are measured at the
    // same point as when the archive was made.
    const TDateTime end = StoredDay(archives.front()[0]);
    const int currency = archives.front()[1].toInt();
    const int transaction = archives.front()[2].toInt();
    // At this moment the archive's transaction still stands in the live journal in place of the
    // archived entries.
    result.Before = TakeArchiveFigures(db, end, currency);
    const std::vector<TArchiveMoveDocument> documents = ArchiveMoveDocuments(db, archiveId);

    // The documents, in the order they come back: invoices, bills, bank, cash, then the general
    // journals (the batches of no document of the archive).
    const auto list = [&](const char* kind, const char* caption, const QString& sql) {
        // This just names the documents for the result; the rows themselves come back in the twin
        // loop below. That is why the progress goes from 0 straight to its maximum.
        const auto rows = db.ExecuteRows(sql, {archiveId});
        ArchiveMoveProgress(hooks, caption, 0, int(rows.size()));
        for (const QVariantList& r : rows)
            result.Documents << ArchiveMoveLine(kind, r[0], r[1]);
        ArchiveMoveProgress(hooks, caption, int(rows.size()), int(rows.size()));
    };
    list(ArchiveMoveText::Invoice, ArchiveMoveText::ProcessingInvoices,
         QStringLiteral("SELECT DOCDATE, BILLNR FROM INVOICES_ARCHIVE WHERE ARCHIVEID = ? "
                        "ORDER BY DOCDATE, ID"));
    list(ArchiveMoveText::Bill, ArchiveMoveText::ProcessingBills,
         QStringLiteral("SELECT DOCDATE, BILLNR FROM BILLS_ARCHIVE WHERE ARCHIVEID = ? "
                        "ORDER BY DOCDATE, ID"));
    list(ArchiveMoveText::BankJournal, ArchiveMoveText::ProcessingBankJournals,
         QStringLiteral("SELECT DATE, DOCNO FROM PAYMENTS_ARCHIVE WHERE ARCHIVEID = ? AND "
                        "COALESCE(BANKID, 0) <> 0 ORDER BY DATE, ID"));
    // Cash is whatever has no bank id, so each payment of the archive appears in exactly one of
    // the two lists.
    list(ArchiveMoveText::CashJournal, ArchiveMoveText::ProcessingCashJournals,
         QStringLiteral("SELECT DATE, DOCNO FROM PAYMENTS_ARCHIVE WHERE ARCHIVEID = ? AND "
                        "COALESCE(BANKID, 0) = 0 ORDER BY DATE, ID"));
    // Used twice, for the listing and for the batch ids, so both mean the same batches. The
    // archive id is compared in each subquery, which keeps documents of other archives from hiding
    // a batch.
    const QString journals = QStringLiteral(
        "FROM BATCHES_ARCHIVE b WHERE b.ARCHIVEID = ? AND b.MODULEID = 'P' AND NOT EXISTS "
        "(SELECT 1 FROM INVOICES_ARCHIVE x WHERE x.ARCHIVEID = b.ARCHIVEID AND x.BATCHID = b.ID) "
        "AND NOT EXISTS (SELECT 1 FROM BILLS_ARCHIVE x WHERE x.ARCHIVEID = b.ARCHIVEID AND "
        "x.BATCHID = b.ID) AND NOT EXISTS (SELECT 1 FROM PAYMENTS_ARCHIVE x WHERE "
        "x.ARCHIVEID = b.ARCHIVEID AND x.BATCHID = b.ID)");
    list(ArchiveMoveText::GeneralJournal, ArchiveMoveText::ProcessingGeneralJournals,
         QStringLiteral("SELECT b.DATE, b.DOCUMENT %1 ORDER BY b.DATE, b.ID").arg(journals));
    // Must be read before the loop below, which empties the archive tables this query looks at.
    const auto journalBatches =
        db.ExecuteRows(QStringLiteral("SELECT b.ID %1 ORDER BY b.ID").arg(journals), {archiveId});

    // Every row the archive holds comes back, so nothing is left behind under a register row that goes.
    for (const TArchiveTwin& twin : ArchiveTwins()) {
        QStringList exclude;
        if (QLatin1String(twin.Live) == QLatin1String("INVOICES"))
            exclude = {QStringLiteral("currently_unpaid"), QStringLiteral("DESCRIPTION_temp"),
                       QStringLiteral("sum_temp"),         QStringLiteral("BANK1ID"),
                       QStringLiteral("BANK2ID"),          QStringLiteral("BANK3ID")};
        else if (QLatin1String(twin.Live) == QLatin1String("BILLDETAILS"))
            exclude = {QStringLiteral("MEMORYID")};
        MoveRowsFromArchive(db, twin, archiveId, QStringLiteral("1 = 1"), {}, exclude);
    }
    // The general journals' entries are numbered again from 1, in their archived order. NR is unique
    // within a batch: the numbers are first set apart below zero, so no step meets one still held.
    for (const QVariantList& b : journalBatches) {
        // The list fixes the order before the numbers change; the ID decides between equal
        // numbers.
        const auto entries = db.ExecuteRows(
            QStringLiteral("SELECT ID, NR FROM ENTRIES WHERE BATCHID = ? ORDER BY NR, ID"), {b[0]});
        int nr = 0;
        // The counter rises with each entry, so the test passes only for 1, 2, 3 without a gap. A
        // batch that is already in order, or has no entries, is left untouched.
        if (std::all_of(entries.begin(), entries.end(),
                        [&nr](const QVariantList& e) { return e[1].toInt() == ++nr; }))
            continue;
        // Example: numbers 2, 5 and 9 become -3, -6 and -10, then 1, 2 and 3. The extra -1 also
        // moves a 0 below zero, which a plain change of sign would not.
        db.Execute(QStringLiteral("UPDATE ENTRIES SET NR = -1 - NR WHERE BATCHID = ?"), {b[0]});
        nr = 0;
        for (const QVariantList& e : entries)
            db.Execute(QStringLiteral("UPDATE ENTRIES SET NR = ? WHERE ID = ?"), {++nr, e[0]});
    }
    RecomputePaid2Archived(db);

    // The archive's transaction stood for the entries that are now back. It has to go before the
    // second measurement, or those amounts would count twice. Its entries are deleted ahead of the
    // batch they belong to.
    if (transaction != 0) {
        db.Execute(QStringLiteral("DELETE FROM ENTRIES WHERE BATCHID = ?"), {transaction});
        db.Execute(QStringLiteral("DELETE FROM BATCHES WHERE ID = ? AND MODULEID = 'A'"), {transaction});
    }
    ArchiveMoveProgress(hooks, ArchiveMoveText::Validating, 50, 100);
    result.After = TakeArchiveFigures(db, end, currency);
    // Done before the outcome is known, so a failure message can name these documents even when
    // the balances differ as well.
    const QStringList outOfStep = ArchiveMoveItemsOutOfStep(db, documents);
    // The balance check stands first in the condition, so Differences is filled in either case.
    if (!ArchiveMoveCheck(hooks, result) || !outOfStep.isEmpty()) {
        unit.Rollback();
        result.Outcome = TArchiveOutcome::Failed;
        // Set here for both causes, since the balance check sets no message when only an open item
        // is out of step. ArchiveId keeps its value, as the archive still exists after the
        // rollback.
        result.Message =
            (QStringList{ArchiveMoveTr(ArchiveMoveText::Failed)} + outOfStep).join(QLatin1Char('\n'));
        result.OpenItemsOutOfStep = outOfStep;
        return result;
    }
    // The register row goes only now, in the same transaction as the returned rows, so an archive
    // is either fully back or still fully registered.
    db.Execute(QStringLiteral("DELETE FROM ARCHIVES WHERE AutoInc = ?"), {archiveId});
    ArchiveMoveProgress(hooks, ArchiveMoveText::Refreshing, 10, 100);
    unit.Commit();
    ArchiveMoveProgress(hooks, ArchiveMoveText::Refreshing, 100, 100);
    result.Outcome = TArchiveOutcome::Done;
    return result;
}
