/*
 * Settles one bank statement entry: finds the open invoices, bills, prepayments and tax
 * obligations it may pay, and stores the chosen ones and the entry's account lines.
 * ListEntryOpenItems builds the list from direct queries or, for an import, from pools held in the
 * caller's memo. LoadOpenItems copies it to memory.TEMP_BIMPORT, which CreateStatementEntryTables
 * must have made, and RestoreSettlement marks what is already stored. StoreEntryDebts and
 * StoreEntryOthers each replace their own rows in BIMPORTDETAILS, write SUMMA1 or SUMMA2, and read
 * the other sum to set the entry's match value.
 */
#include "bankfiles/uStatementEntry.h"

#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "bankfiles/uBankImport.h"
#include "bankfiles/uPaymentOrder.h"
#include "ledger/uJournalSave.h"
#include "ledger/uProjectSplits.h"
#include "payments/uBankOpenItems.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

// Splits are found by line key and module together, in BIMPORTPROJECTS as in the split memory
// tables, so each split query here passes this value next to the key.
constexpr int StatementSplitModule = SplitModule::BankStatement;

// The source text is the lookup key and also the fallback: with no translate function set it is
// returned as it stands.
QString StatementTr(const TStatementTranslate& translate, const char* text)
{
    return translate ? translate(QLatin1String(text)) : QLatin1String(text);
}

// A typed amount in whole cents; a value that is no number counts as 0.
double StatementCents(double value)
{
    // The finite test comes first, so NaN and infinity never reach the range test or the rounding.
    // A result of 0 can mean a true zero or an unusable number; a caller that must tell them apart
    // tests the raw value as well.
    return std::isfinite(value) && JournalAmountInRange(value) ? RoundMoney(value) : 0;
}

// A date of 0 or below means no date and is bound as SQL null, so it is not stored as a real day.
QVariant StatementDateValue(TDateTime date)
{
    return date > 0 ? QVariant(TData::DateToSql(date)) : QVariant();
}

// ---- The working tables ----

struct TStatementField {
    const char* Name;
    TFieldType Type;
    // Length of a string column; the other types in the two layouts give 0.
    int Size;
};

// Layout of memory.TEMP_BIMPORT. WriteOpenItemRow names the columns it fills, so one listed here
// but not in StatementOpenItemColumns, such as CASHPAYMENT, gets no value from it. ID is an
// autoincrement column, yet LoadOpenItems supplies the numbers itself.
const TStatementField StatementOpenItemFields[] = {
    {"NR", ftString, 16},
    {"PAYMENTID", ftInteger, 0},
    {"INVOICEID", ftInteger, 0},
    {"DESCRIPTION", ftString, 100},
    {"SUMMA", ftFloat, 0},
    {"ACCOUNTID", ftInteger, 0},
    {"QUANTITY", ftFloat, 0},
    {"PRICE", ftFloat, 0},
    {"DEADLINE", ftDate, 0},
    {"UNPAID", ftFloat, 0},
    {"ID", ftAutoInc, 0},
    {"OLD_SUM", ftFloat, 0},
    {"OK", ftString, 1},
    {"OLD_UNPAID", ftFloat, 0},
    {"OLD_PAID", ftFloat, 0},
    {"TOTALSUM", ftFloat, 0},
    {"CASHPAYMENT", ftFloat, 0},
    {"OLD_TOTALPAID", ftFloat, 0},
    {"PAIDID", ftInteger, 0},
    {"ISBANK", ftBoolean, 0},
    {"MODULEID", ftString, 1},
    {"REALID", ftInteger, 0},
    {"DOCDATE", ftDate, 0},
    {"Arhiivis", ftString, 1},
    {"Arhiivismakstud", ftFloat, 0},
    {"PARTNERID", ftInteger, 0},
    {"TAXENTRY", ftBoolean, 0},
    {"DEADLINE2", ftDate, 0},
    {"SUMMACURRENCY", ftFloat, 0},
    {"currencyid", ftInteger, 0},
    {"DeclarationDate", ftDate, 0},
    {"ShouldDeclared", ftInteger, 0},
    {"BPAYMENTID", ftInteger, 0},
    {"REFERENCENR", ftString, 32},
    {"BIMPORTDETAILID", ftInteger, 0},
    {"BPAYMENTNR", ftInteger, 0},
    {"FORHELP", ftInteger, 0},
    {"PARTNERNAME", ftString, 50},
};

// Layout of memory.TEMP_WBIMPORT, one row for an account line. Its TIMESTAMPID has the name of the
// BIMPORTDETAILS column that ties an account line to its splits.
const TStatementField StatementLineFields[] = {
    {"PAYMENTID", ftInteger, 0},
    {"ID", ftAutoInc, 0},
    {"INVOICEID", ftInteger, 0},
    {"DESCRIPTION", ftString, 100},
    {"ACCOUNTID", ftInteger, 0},
    {"QUANTITY", ftFloat, 0},
    {"PRICE", ftFloat, 0},
    {"SUMMA", ftFloat, 0},
    {"DIVISIONID", ftInteger, 0},
    {"USERID", ftString, 32},
    {"REALID", ftInteger, 0},
    {"PROJECTSUM", ftFloat, 0},
    {"EXPENSESUM", ftFloat, 0},
    {"AUTOINC", ftInteger, 0},
    {"FIRSTID", ftInteger, 0},
    {"SUMMACURRENCY", ftFloat, 0},
    {"DeclarationDate", ftDate, 0},
    {"ShouldDeclared", ftInteger, 0},
    {"BIMPORTDETAILID", ftInteger, 0},
    {"TIMESTAMPID", ftInteger, 0},
};

// The array length is deduced from the layout, so a new column needs just a new row there. The old
// table is dropped first: making it again loses its rows but picks up a changed layout.
template <size_t N>
void StatementMakeTable(TDatabase& db, const char* name, const TStatementField (&fields)[N])
{
    db.Execute(QStringLiteral("DROP TABLE IF EXISTS memory.%1").arg(QLatin1String(name)));
    TTableDef def;
    def.Name = QLatin1String(name);
    for (const TStatementField& f : fields) {
        TFieldDef field;
        field.Name = QLatin1String(f.Name);
        field.DataType = f.Type;
        field.Size = f.Size;
        def.Fields.push_back(field);
    }
    CreateTableFromDef(db, def, QStringLiteral("memory"));
}

// ---- Open items ----

TEntryOpenItem StatementItemFrom(const TPaymentItem& p, int partnerType)
{
    TEntryOpenItem i;
    i.PaidId = p.PaidId;
    // The document is a bill for partner type 1 and an invoice for type 0. An id of 0 means there
    // is no document, which the description and the duplicate check in ListEntryOpenItems both
    // take as a prepayment.
    i.InvoiceId = partnerType != 0 ? p.BillId : p.InvoiceId;
    i.Nr = p.Number;
    i.TaxEntry = p.Tax;
    // The tax flag is tested before the partner type. An obligation is listed under type 1 too,
    // and with module B its PAID2 id would be looked up among PAID ids.
    i.ModuleId = p.Tax ? QStringLiteral("T") : partnerType != 0 ? QStringLiteral("B") : QStringLiteral("I");
    i.DocDate = p.DocDate;
    i.Deadline = p.Deadline;
    i.TotalSum = TData::RoundCents(p.TotalSum);
    // Both start equal. Unpaid then falls by what this entry settles, while OldUnpaid stays as the
    // base that RestoreSettlement subtracts from and StoreEntryDebts checks amounts against.
    i.OldUnpaid = i.Unpaid = TData::RoundCents(p.Unpaid);
    i.OldTotalPaid = TData::RoundCents(p.Paid);
    i.CurrencyId = p.CurrencyId;
    i.PartnerId = p.PartnerId;
    i.ReferenceNr = p.Reference;
    return i;
}

// day: the item's date as shown.
QString StatementItemDescription(const TEntryOpenItem& i, int partnerType, const TStatementTranslate& tr,
                                 const QString& day)
{
    const QString dated = QStringLiteral(" (") + day + QLatin1Char(')');
    // Tested before the kind, so an item without a document is called a prepayment whatever its
    // partner type, and its number is not shown.
    if (i.InvoiceId == 0)
        return StatementTr(tr, StatementEntryText::Prepayment) + dated;
    if (partnerType == 0)
        return StatementTr(tr, StatementEntryText::InvoiceNo) + QLatin1Char(' ') + i.Nr + dated;
    // An obligation is shown by its number alone; the bill wording below is for real bills.
    if (i.TaxEntry)
        return i.Nr + dated;
    return StatementTr(tr, StatementEntryText::BillNo) + QLatin1Char(' ') + i.Nr + dated;
}

// The open amount in the SQL both engines take: total minus paid, each rounded
// to cents.
QString StatementUnpaidSql(const char* table)
{
    // Null counts as 0 on both sides. Each operand is rounded before the subtraction: a total of
    // 100.004 with 40 paid gives 100.00 - 40.00 = 60.00. The one argument fills both places of the
    // table alias.
    return QStringLiteral("(ROUND(COALESCE(%1.TOTALSUM, 0) * 100) / 100 - "
                          "ROUND(COALESCE(%1.PAID, 0) * 100) "
                          "/ 100)")
        .arg(QLatin1String(table));
}

// An order line's item, read like a plain item, with the order.
struct TStatementOrdered {
    TPaymentItem Item;
    // What the payment order pays of this item; StatementOrderedFromRow adds it to the open
    // amount.
    double OrderAmount = 0;
    int OrderId = 0;
    int OrderNr = 0;
    // Filled for obligations; the documents' query selects NULL in its place, which reads as an
    // empty string.
    QString OrderReference;
};

// Columns are read by position: 0 to 11 belong to PaymentItemFromRow, then come the order line's
// amount, the order's id, its number and its reference. Both ordered queries must keep this order
// and may add columns only from 16 on.
TStatementOrdered StatementOrderedFromRow(const QVariantList& r, bool tax)
{
    TStatementOrdered o;
    o.Item = PaymentItemFromRow(r, tax);
    o.OrderAmount = r[12].toDouble();
    // The ordered amount is put back on top of what is left. An item of 100 that an order reserved
    // in full has 0 left, and 0 + 100 shows it as open by 100.
    o.Item.Unpaid += o.OrderAmount;
    o.OrderId = r[13].toInt();
    o.OrderNr = r[14].toInt();
    o.OrderReference = r[15].toString().trimmed();
    return o;
}

// There is one result for each order line, not for each item, so an item on two order lines comes
// back twice.
std::vector<TStatementOrdered> StatementOrderedRead(TDatabase& db, const QString& sql,
                                                    const QVariantList& values, bool tax)
{
    std::vector<TStatementOrdered> out;
    for (const QVariantList& r : db.ExecuteRows(sql, values))
        out.push_back(StatementOrderedFromRow(r, tax));
    return out;
}

// Invoices, bills and prepayments in a payment order of the partners of a type, before the chosen
// partner, currency and date; `more` adds columns after the sixteen StatementOrderedRead reads.
QString StatementOrderedDocumentsSql(int partnerType, const QString& more)
{
    // The partner type picks the document table and its id column in PAID. The other kind's id
    // column must be 0, which keeps a row tied to the opposite kind of document out of the list.
    const TPaymentItemDocument document = PaymentItemDocumentOf(partnerType);
    // IS DISTINCT FROM 'T' also keeps order lines with no module, which a plain <> would drop.
    // Although CONTACTS is outer joined, the condition on its RelationType leaves out items with
    // no contact. The single placeholder is the partner type, so callers bind it first.
    return QStringLiteral("select p.ID, p.INVOICEID, p.BILLID, p.PARTNERID, p.BILLNR, "
                          "d.REFERENCENR, p.DOCDATE, "
                          "p.DEADLINE, p.TOTALSUM, p.PAID, %1, p.CURRENCYID, bd.SUMMA, b.ID, "
                          "b.DOCNO, NULL%5 "
                          "from BPAYMENTDETAILS bd join BPAYMENTS b on (b.ID = bd.PAYMENTID) "
                          "join PAID p on (p.ID = bd.PAIDID) "
                          "left outer join %2 d on (d.ID = p.%3) "
                          "left outer join CONTACTS c on (c.AutoInc = p.PARTNERID) "
                          "where bd.MODULEID IS DISTINCT FROM 'T' and c.RelationType = ? and "
                          "COALESCE(c.ISTAXCOLLECTOR, 0) = 0 and p.%4 = 0")
        .arg(StatementUnpaidSql("p"), document.Table, document.Own, document.Other, more);
}

// Invoices, bills and prepayments in a payment order, with the plain list's
// conditions except the open amount (an item the order reserved in full is open
// only by the order's amount).
std::vector<TStatementOrdered> StatementOrderedDocuments(TDatabase& db, const TEntryOpenItemQuery& q)
{
    const QString own = q.PartnerType == 1 ? QStringLiteral("BILLID") : QStringLiteral("INVOICEID");
    QVariantList values;
    QString sql = StatementOrderedDocumentsSql(q.PartnerType, QString());
    // Values are appended in the order in which their question marks enter the text. A condition
    // that is moved or added must take its value along, or later values bind to the wrong place.
    values << q.PartnerType;
    if (q.PartnerId != 0) {
        sql += QStringLiteral(" and p.PARTNERID = ?");
        values << q.PartnerId;
    }
    // With a partner chosen the document itself must also be that partner's, not just the PAID
    // row. The alternative of an own id of 0 lets prepayments through, since they have no document
    // row to compare.
    sql += QStringLiteral(" and ((d.CURRENCYID = ?");
    values << q.CurrencyId;
    if (q.PartnerId != 0) {
        sql += QStringLiteral(" and d.PARTNERID = ?");
        values << q.PartnerId;
    }
    // Documents must be dated on or before the entry, while a prepayment is listed whatever its
    // date. The PAID row's currency is tested separately from the document's, so it binds the
    // currency a second time.
    sql += QStringLiteral(") or p.%1 = 0) and p.CURRENCYID = ? and (p.DOCDATE <= "
                          "? or p.%1 = 0)")
               .arg(own);
    values << q.CurrencyId << TData::DateToSql(q.Date);
    // Leaves out items that a line of another entry already settles. This entry's own lines do not
    // count, so its settlement still appears when the entry is opened again; a line with no entry
    // counts as another's.
    sql += QStringLiteral(" and not exists (select 1 from BIMPORTDETAILS m where "
                          "m.PAIDID = p.ID and "
                          "m.MODULEID in ('I', 'B') and m.BIMPORTID IS DISTINCT "
                          "FROM ?) order by b.ID, bd.ID");
    values << q.EntryId;
    return StatementOrderedRead(db, sql, values, false);
}

// Tax obligations in a payment order of the currency, but those of the archive transaction code;
// `dated` and `more` go between the conditions and the order.
QString StatementOrderedObligationsSql(const QString& more, const QString& dated)
{
    // An obligation reaches its batch in one of two ways, directly for MODULE 'P' or through a tax
    // declaration for 'D', hence two joins to BATCHES. IS DISTINCT FROM keeps rows where one way
    // finds nothing. A constant 0 stands in the invoice id's place and the parent's id in the
    // bill's, so the columns line up with the documents' query.
    return QStringLiteral("select t.ID, 0, t.PARENTID, t.PARTNERID, t.BILLNR, NULL, t.DOCDATE, "
                          "t.DEADLINE, "
                          "t.TOTALSUM, t.PAID, %1, t.CURRENCYID, bd.SUMMA, b.ID, b.DOCNO, "
                          "b.REFERENCENR%2 "
                          "from BPAYMENTDETAILS bd join BPAYMENTS b on (b.ID = bd.PAYMENTID) "
                          "join PAID2 t on (t.ID = bd.PAIDID) "
                          "left outer join BATCHES b1 on (t.PARENTID = b1.ID and t.MODULE = "
                          "'P') "
                          "left outer join TAXDECLARATION td on (t.PARENTID = td.ID and "
                          "t.MODULE = 'D') "
                          "left outer join BATCHES b2 on (b2.ID = td.BATCHID) "
                          "left outer join CONTACTS c on (c.AutoInc = t.PARTNERID) "
                          "where bd.MODULEID = 'T' and b1.BATCHCODEID IS DISTINCT FROM ? and "
                          "b2.BATCHCODEID IS DISTINCT FROM ? and c.RelationType = 1 and "
                          "COALESCE(c.ISTAXCOLLECTOR, 0) <> 0 and t.CURRENCYID = ? and "
                          "COALESCE(bd.ACCOUNTID, 0) = 0%3 order by b.ID, bd.ID")
        .arg(StatementUnpaidSql("t"), more, dated);
}

// Tax obligations in a payment order dated on or before the entry.
std::vector<TStatementOrdered> StatementOrderedObligations(TDatabase& db, const TEntryOpenItemQuery& q)
{
    // These conditions land after the built-in ones, so their three values follow the two archive
    // codes and the currency in the list below.
    const QString sql = StatementOrderedObligationsSql(
        QString(), QStringLiteral(" and t.DOCDATE <= ? and b.DATE <= ? and not exists (select 1 from "
                                  "BIMPORTDETAILS m where m.PAIDID = t.ID and m.MODULEID = 'T' and "
                                  "m.BIMPORTID IS DISTINCT FROM ?)"));
    // Bound twice, as the latest date for the obligation and for its order.
    const QString day = TData::DateToSql(q.Date);
    return StatementOrderedRead(
        db, sql, {q.ArchiveBatchCodeId, q.ArchiveBatchCodeId, q.CurrencyId, day, day, q.EntryId}, true);
}

// An ordered item of a pool with what the ordered lists' conditions ask of it.
struct TStatementOrderedCandidate {
    TStatementOrdered Ordered;
    TPaymentItemCandidate Candidate; // its item; no payment-line rule for an ordered item
    // Set for obligations only. The pooled list drops an obligation whose order has no date, as
    // the comparison with null does in the SQL of StatementOrderedObligations.
    std::optional<TDateTime> OrderDay;
};

// Each kind's open items in a currency for one import, plain and ordered; which proposed lines
// settle an item, by its id.
struct TStatementPools : TEntryOpenItemPools {
    struct TPool {
        std::vector<TPaymentItemCandidate> Documents;
        std::vector<TStatementOrderedCandidate> OrderedDocuments;
        // The places of each partner's items in the two lists, in their order.
        QHash<int, std::vector<size_t>> DocumentsOf, OrderedDocumentsOf;
    };
    // Has no index by partner, since the tax lists are always walked in full.
    struct TTaxPool {
        std::vector<TPaymentItemCandidate> Obligations;
        std::vector<TStatementOrderedCandidate> OrderedObligations;
    };
    // By partner type, currency and partner: a matching lists only the partners it found, and reads
    // no more than their open items; 0 holds every partner's, read for a list of all partners.
    std::map<std::tuple<int, int, int>, TPool> Documents;
    std::map<std::pair<int, int>, TTaxPool> Taxes; // by currency and archive code
    // Each line is held as its module and its entry. The entry is empty where BIMPORTID is null,
    // and an empty one differs from any entry id, so such a line blocks the item for every entry.
    QHash<int, std::vector<std::pair<QString, std::optional<int>>>> Settled;
    bool SettledRead = false;       // the stored lines are in Settled, besides those noted
    QHash<TDateTime, QString> Days; // the items' dates as shown
};

// Creates the pools on first use, by a list or by a noted line, whichever comes first. The cast
// down to TStatementPools holds only as long as nothing else puts another type into memo.Pools.
TStatementPools& StatementPools(TEntryOpenItemMemo& memo)
{
    if (!memo.Pools)
        memo.Pools = std::make_shared<TStatementPools>();
    return static_cast<TStatementPools&>(*memo.Pools);
}

// The ordered items of a pool's SQL: StatementOrderedRead's columns, then the document's id, partner
// and currency (documents) or the order's date (obligations).
std::vector<TStatementOrderedCandidate> StatementOrderedPool(TDatabase& db, const QString& sql,
                                                             const QVariantList& values, bool tax)
{
    std::vector<TStatementOrderedCandidate> out;
    for (const QVariantList& r : db.ExecuteRows(sql, values)) {
        TStatementOrderedCandidate o;
        o.Ordered = StatementOrderedFromRow(r, tax);
        o.Candidate.Item = o.Ordered.Item;
        // Kept as an optional, so a missing date stays apart from a real day when the conditions
        // are tested later.
        o.Candidate.DocDay = StoredDayIfAny(r[6]);
        if (tax) {
            // Column 16 has two meanings: the order's date in the obligations' query, the joined
            // document's id in the documents' query. The tax flag must therefore match the SQL
            // that was run.
            o.OrderDay = StoredDayIfAny(r[16]);
        } else {
            // The other kind's document id is 0 by the SQL: no id at all is a prepayment.
            o.Candidate.Prepayment = o.Ordered.Item.BillId == 0 && o.Ordered.Item.InvoiceId == 0;
            // A null id means the outer join found no document. Partner and currency then stay
            // unset, so a missing document is not taken for one with partner 0 and currency 0.
            if (!r[16].isNull()) {
                if (!r[17].isNull())
                    o.Candidate.DocumentPartnerId = r[17].toInt();
                if (!r[18].isNull())
                    o.Candidate.DocumentCurrencyId = r[18].toInt();
            }
        }
        out.push_back(o);
    }
    return out;
}

// Whether a proposed line of another entry than entryId settles the open item (a PAID2 id is told
// from a PAID id by the line's module).
bool StatementSettledElsewhere(TDatabase& db, TEntryOpenItemMemo& memo, int paidId, bool tax, int entryId)
{
    TStatementPools& pools = StatementPools(memo);
    // One read of the stored lines, on the first question, serves the whole import. Lines proposed
    // after it are known only if NoteStatementLine reports them.
    if (!pools.SettledRead) {
        pools.SettledRead = true;
        for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
                 "select PAIDID, MODULEID, BIMPORTID from BIMPORTDETAILS where PAIDID is not null")))
            pools.Settled[r[0].toInt()].push_back(
                {r[1].toString(), r[2].isNull() ? std::nullopt : std::optional<int>(r[2].toInt())});
    }
    const auto lines = pools.Settled.constFind(paidId);
    if (lines == pools.Settled.cend())
        return false;
    for (const auto& [module, entry] : *lines) {
        // The same number can be the id of a PAID row and of a PAID2 row. If a T line settles id
        // 12, the obligation 12 is taken while the invoice or bill item 12 is still free.
        const bool kind =
            tax ? module == QLatin1String("T") : module == QLatin1String("I") || module == QLatin1String("B");
        if (kind && entry != entryId)
            return true;
    }
    return false;
}

// The four lists of ListEntryOpenItems chosen from the import's pools.
void StatementPooledLists(TDatabase& db, const TEntryOpenItemQuery& q, const TPaymentItemQuery& pq,
                          bool documents, bool obligations, bool orders, std::vector<TPaymentItem>& plain,
                          std::vector<TStatementOrdered>& ordered)
{
    TEntryOpenItemMemo& memo = *q.Memo;
    TStatementPools& pools = StatementPools(memo);
    // Drops the time of day, so an obligation dated on the entry's own day still passes: 45000.75
    // becomes 45000.
    const TDateTime day = std::floor(q.Date);
    TStatementPools::TPool* pool = nullptr;
    if (documents) {
        // Every partner's pool, once read, holds the partner's items too.
        auto found = pools.Documents.find({q.PartnerType, q.CurrencyId, 0});
        if (found == pools.Documents.end())
            found = pools.Documents.find({q.PartnerType, q.CurrencyId, q.PartnerId});
        if (found == pools.Documents.end()) {
            TStatementPools::TPool read;
            // Read without the entry's date and id, which change from entry to entry and are
            // tested on each candidate further down. That is what lets one pool serve many
            // entries.
            read.Documents = ReadDocumentPaymentCandidates(db, q.PartnerType, q.CurrencyId, q.PartnerId);
            // A pool read with orders false holds no ordered items. The memo fixes that answer
            // once, so a pool is not asked later for items it skipped.
            if (orders) {
                QString sql = StatementOrderedDocumentsSql(
                                  q.PartnerType, QStringLiteral(", d.ID, d.PARTNERID, d.CURRENCYID")) +
                              QStringLiteral(" and p.CURRENCYID = ?");
                QVariantList values{q.PartnerType, q.CurrencyId};
                if (q.PartnerId != 0) {
                    sql += QStringLiteral(" and p.PARTNERID = ?");
                    values << q.PartnerId;
                }
                // Uses the same ordering as the query without a memo, so both ways give ordered
                // items in the same sequence.
                read.OrderedDocuments =
                    StatementOrderedPool(db, sql + QStringLiteral(" order by b.ID, bd.ID"), values, false);
            }
            // The places are noted once both lists are complete. An item added to a list
            // afterwards without its place would be missed whenever its partner is the chosen one.
            for (size_t i = 0; i < read.Documents.size(); ++i)
                read.DocumentsOf[read.Documents[i].Item.PartnerId].push_back(i);
            for (size_t i = 0; i < read.OrderedDocuments.size(); ++i)
                read.OrderedDocumentsOf[read.OrderedDocuments[i].Ordered.Item.PartnerId].push_back(i);
            found =
                pools.Documents.emplace(std::tuple(q.PartnerType, q.CurrencyId, q.PartnerId), std::move(read))
                    .first;
        }
        // The address stays good when further pools are added, because std::map does not move its
        // elements.
        pool = &found->second;
    }
    TStatementPools::TTaxPool* taxes = nullptr;
    if (obligations) {
        // The partner is not part of the key, so a request for one tax collector and a request for
        // all partners share the same pool.
        const std::pair<int, int> key{q.CurrencyId, q.ArchiveBatchCodeId};
        auto found = pools.Taxes.find(key);
        if (found == pools.Taxes.end()) {
            TStatementPools::TTaxPool read;
            read.Obligations = ReadTaxObligationCandidates(db, q.CurrencyId, q.ArchiveBatchCodeId);
            if (orders)
                read.OrderedObligations = StatementOrderedPool(
                    db, StatementOrderedObligationsSql(QStringLiteral(", b.DATE"), QString()),
                    {q.ArchiveBatchCodeId, q.ArchiveBatchCodeId, q.CurrencyId}, true);
            found = pools.Taxes.emplace(key, std::move(read)).first;
        }
        taxes = &found->second;
    }
    // A chosen partner's items are its own: only they are looked at.
    const auto each = [&](const auto& list, const QHash<int, std::vector<size_t>>& of, const auto& take) {
        if (q.PartnerId == 0) {
            for (const auto& c : list)
                take(c);
        } else if (const auto own = of.constFind(q.PartnerId); own != of.cend()) {
            for (const size_t i : *own)
                take(list[i]);
        }
    };
    // A chosen partner's list is made for each entry: its room is taken once, not grown item by item.
    if (pool && q.PartnerId != 0)
        if (const auto own = pool->DocumentsOf.constFind(q.PartnerId); own != pool->DocumentsOf.cend())
            plain.reserve(plain.size() + own->size());
    if (pool)
        each(pool->Documents, pool->DocumentsOf, [&](const TPaymentItemCandidate& c) {
            // The candidate's own conditions come first, so the settled lookup, which may have to
            // read the stored lines, runs just for items that pass them.
            if (PaymentCandidateOffered(c, pq) &&
                !StatementSettledElsewhere(db, memo, c.Item.PaidId, false, q.EntryId))
                plain.push_back(c.Item);
        });
    if (taxes)
        for (const TPaymentItemCandidate& c : taxes->Obligations)
            if (PaymentCandidateOffered(c, pq) &&
                !StatementSettledElsewhere(db, memo, c.Item.PaidId, true, q.EntryId))
                plain.push_back(c.Item);
    if (pool && orders)
        each(pool->OrderedDocuments, pool->OrderedDocumentsOf, [&](const TStatementOrderedCandidate& o) {
            if (PaymentCandidateOffered(o.Candidate, pq) &&
                !StatementSettledElsewhere(db, memo, o.Ordered.Item.PaidId, false, q.EntryId))
                ordered.push_back(o.Ordered);
        });
    // Repeats in code the date conditions that StatementOrderedObligations has in SQL: obligation
    // and order must both be dated by the entry's day, and a missing date fails. Currency and
    // archive code were already conditions of the pool's own query.
    if (taxes && orders)
        for (const TStatementOrderedCandidate& o : taxes->OrderedObligations)
            if (o.Candidate.DocDay && *o.Candidate.DocDay <= day && o.OrderDay && *o.OrderDay <= day &&
                !StatementSettledElsewhere(db, memo, o.Ordered.Item.PaidId, true, q.EntryId))
                ordered.push_back(o.Ordered);
}

// This order binds three places: StatementOpenItemValues supplies values in it, WriteOpenItemRow
// inserts by it, and ReadOpenItemList reads by index from NR at 0 to PARTNERNAME at 27. A column
// put in the middle shifts every index after it, so the other two must change with it.
const char* const StatementOpenItemColumns =
    "NR, INVOICEID, DESCRIPTION, SUMMA, ACCOUNTID, QUANTITY, PRICE, DEADLINE, "
    "UNPAID, ID, OLD_SUM, OK, "
    "OLD_UNPAID, OLD_PAID, TOTALSUM, OLD_TOTALPAID, PAIDID, MODULEID, DOCDATE, "
    "PARTNERID, TAXENTRY, DEADLINE2, "
    "currencyid, BPAYMENTID, REFERENCENR, BIMPORTDETAILID, BPAYMENTNR, "
    "PARTNERNAME";

QVariantList StatementOpenItemValues(const TEntryOpenItem& i)
{
    // The constant zeros fill ACCOUNTID, QUANTITY, PRICE, OLD_SUM and OLD_PAID, for which an open
    // item has no value. The deadline goes into both DEADLINE and DEADLINE2. A false tax flag and
    // a detail id of 0 are written as null and read back as false and 0.
    return {i.Nr,
            i.InvoiceId,
            i.Description,
            i.Summa,
            0,
            0,
            0,
            StatementDateValue(i.Deadline),
            i.Unpaid,
            i.Id,
            0,
            i.Ok,
            i.OldUnpaid,
            0,
            i.TotalSum,
            i.OldTotalPaid,
            i.PaidId,
            i.ModuleId,
            StatementDateValue(i.DocDate),
            i.PartnerId,
            i.TaxEntry ? QVariant(1) : QVariant(),
            StatementDateValue(i.Deadline),
            i.CurrencyId,
            i.BPaymentId,
            i.ReferenceNr,
            i.BImportDetailId == 0 ? QVariant() : QVariant(i.BImportDetailId),
            i.BPaymentNr,
            i.PartnerName};
}

// The same item: document, payment order and open item, and the open-item table
// by the module.
bool StatementSameItem(const TEntryOpenItem& i, int documentId, int orderId, int paidId,
                       const QString& module)
{
    return i.InvoiceId == documentId && i.BPaymentId == orderId && i.PaidId == paidId &&
           (i.ModuleId == QLatin1String("T")) == (module == QLatin1String("T"));
}

// ---- Storing ----

struct TStatementEntryRow {
    // False when BIMPORT has no such row; the amounts are then zeros that say nothing about an
    // entry.
    bool Found = false;
    int PartnerId = 0;
    double Amount = 0;
    // The settled items and the prepayment together, as StoreEntryDebts writes them.
    double Summa1 = 0;
    // The account lines, as StoreEntryOthers writes them.
    double Summa2 = 0;
};

// Called by both store methods after the write claim, so the other part's sum they compute with is
// the current one.
TStatementEntryRow StatementReadEntry(TDatabase& db, int entryId)
{
    TStatementEntryRow row;
    const auto rows = db.ExecuteRows(QStringLiteral("select COALESCE(PARTNERID, 0), AMOUNT, "
                                                    "SUMMA1, SUMMA2 from BIMPORT where ID = ?"),
                                     {entryId});
    if (rows.empty())
        return row;
    row.Found = true;
    row.PartnerId = rows[0][0].toInt();
    row.Amount = rows[0][1].toDouble();
    row.Summa1 = rows[0][2].toDouble();
    row.Summa2 = rows[0][3].toDouble();
    return row;
}

// The column name goes into the SQL text itself, so it must come from code and never from input.
// Only that one sum is written; the other part's sum stays as it was.
void StatementWriteEntry(TDatabase& db, int entryId, const char* sumColumn, double summa, int partnerType,
                         int partnerId, int matchValue)
{
    db.Execute(QStringLiteral("update BIMPORT set %1 = ?, PARTNERTYPE = ?, "
                              "PARTNERID = ?, MATCHVALUE = ? "
                              "where ID = ?")
                   .arg(QLatin1String(sumColumn)),
               {summa, partnerType == 1 ? 1 : 0, partnerId, matchValue, entryId});
}

// An empty result means the amount is accepted. Lines are counted from 1; StoreEntryDebts passes 0
// for the prepayment, which belongs to no line.
QString StatementAmountRefusal(double amount, int line, const char* field)
{
    if (const char* refusal = AmountRefusal(amount))
        return AmountRefusalText(refusal, line, field, {});
    return {};
}

// Whether another entry of the worklist holds the key for its lines or splits.
bool StatementKeyTaken(TDatabase& db, int entryId, int key)
{
    // Looks in the lines and in the splits, as a key held by either would mix two entries' splits.
    // Rows of this entry do not count, so a line stored before keeps its key when it is stored
    // again.
    return db
        .ExecuteScalar(QStringLiteral("select 1 from BIMPORTDETAILS where TIMESTAMPID = ? and "
                                      "BIMPORTID "
                                      "IS DISTINCT FROM ? union select 1 from BIMPORTPROJECTS where "
                                      "DETAILID = ? and MODULEID = ? and DOCUMENTID IS DISTINCT FROM "
                                      "?"),
                       {key, entryId, key, StatementSplitModule, entryId})
        .isValid();
}

} // namespace

// Either code alone is enough, whatever the other one holds.
bool IsBankFee(const QString& trxPrtryCode, const QString& trxSubFmlyCode)
{
    return trxPrtryCode == QLatin1String("TT") || trxSubFmlyCode == QLatin1String("FEES");
}

bool IsBankInterest(const QString& trxPrtryCode, const QString& trxFmlyCode, const QString& trxSubFmlyCode)
{
    return trxPrtryCode == QLatin1String("I") ||
           (trxFmlyCode == QLatin1String("MCOP") && trxSubFmlyCode == QLatin1String("INTR"));
}

// A stored type wins over the sign, and any stored value but 1 reads as 0. With nothing stored, 25
// gives 0 (customer), -25 gives 1 (vendor), and a zero amount keeps the previous type because its
// sign tells nothing.
int EntryPartnerType(const QVariant& storedType, double amount, int previousType)
{
    if (!storedType.isNull() && storedType.isValid())
        return storedType.toInt() == 1 ? 1 : 0;
    if (amount > 0)
        return 0;
    if (amount < 0)
        return 1;
    return previousType;
}

// The difference is 0 when the two parts cover the entry, but the sign of a remainder depends on
// the type. A vendor's entry of -100 covered by 80 gives 100 - 80 = 20; a customer's entry of 100
// covered by 80 gives 80 - 100 = -20.
TEntryTotals EntryTotals(int partnerType, double entryAmount, double otherPart, double thisPart)
{
    TEntryTotals t;
    // Only the other part is rounded to cents. This part is taken as passed, so a fraction of a
    // cent in it still reaches the difference.
    t.Total = TData::RoundCents(otherPart) + thisPart;
    if (partnerType == 1)
        t.Difference = -entryAmount - t.Total;
    else if (partnerType == 0)
        t.Difference = t.Total - entryAmount;
    // On the decimals as typed: 99.995 of 100 leaves half a cent, not the binary sum's 0.00499...
    if (std::isfinite(t.Difference))
        t.Difference = RoundMoney(t.Difference, 0.000001);
    return t;
}

// Gives 1 when a partner is chosen and the difference is zero in whole cents, so 0.004 still
// matches. The finite test is needed because StatementCents turns NaN and infinity into 0, which
// would pass for a match.
int EntryMatchValue(bool partnerChosen, double difference)
{
    return partnerChosen && StatementCents(difference) == 0 && std::isfinite(difference) ? 1 : 0;
}

// The contact must exist and have the entry's own relation type or type 2; the contact with id 1
// passes for either partner type. Ids of 0 or below and unknown types are turned down without a
// query.
bool StatementPartnerChosen(TDatabase& db, int partnerId, int partnerType)
{
    if (partnerId <= 0 || (partnerType != 0 && partnerType != 1))
        return false;
    return db
        .ExecuteScalar(QStringLiteral("select 1 from CONTACTS where AutoInc = ? "
                                      "and (RELATIONTYPE = ? or "
                                      "RELATIONTYPE = 2 or AutoInc = 1)"),
                       {partnerId, partnerType})
        .isValid();
}

// Reads plain and ordered items, merges them so that an item in an order is not also listed as
// plain, then adds partner names and sorts by deadline. The memo changes where the rows come from
// and needs to live as long as the import. Item ids are not set here; LoadOpenItems numbers them.
std::vector<TEntryOpenItem> ListEntryOpenItems(TDatabase& db, const TEntryOpenItemQuery& q,
                                               const TStatementTranslate& translate)
{
    if (q.PartnerType != 0 && q.PartnerType != 1)
        return {};
    TPaymentItemQuery pq;
    pq.PartnerKind = q.PartnerType;
    pq.PartnerId = q.PartnerId;
    pq.CurrencyId = q.CurrencyId;
    pq.Date = q.Date;
    pq.ArchiveBatchCodeId = q.ArchiveBatchCodeId;
    pq.StatementEntryId = q.EntryId;
    // Partner 0 asks for the items of all partners.
    const bool chosen = q.PartnerId != 0;
    bool taxPartner = false;
    if (chosen) {
        if (!q.Memo)
            taxPartner = IsTaxCollector(db, q.PartnerId);
        else if (const TEntryOpenItemMemo::TContact* c = MemoContact(db, *q.Memo, q.PartnerId))
            taxPartner = c->TaxCollector;
    }
    // A chosen tax collector gets obligations only, and another chosen partner gets documents
    // only. With no partner chosen, type 1 gets both and type 0 just documents.
    const bool documents = !taxPartner;
    const bool obligations = taxPartner || (!chosen && q.PartnerType == 1);

    // A company without payment order lines has no ordered items to read.
    bool orders = true;
    // Asked once and kept in the memo. Without a memo the ordered queries simply run, and find
    // nothing when there are no order lines.
    if (q.Memo) {
        if (!q.Memo->Orders)
            q.Memo->Orders =
                db.ExecuteScalar(QStringLiteral("select exists (select 1 from BPAYMENTDETAILS)")).toBool();
        orders = *q.Memo->Orders;
    }
    std::vector<TPaymentItem> plain;
    std::vector<TStatementOrdered> ordered;
    if (q.Memo) {
        StatementPooledLists(db, q, pq, documents, obligations, orders, plain, ordered);
    } else {
        if (documents)
            plain = ListDocumentPaymentItems(db, pq);
        if (obligations) {
            const std::vector<TPaymentItem> tax = ListTaxObligations(db, pq);
            plain.insert(plain.end(), tax.begin(), tax.end());
        }
        if (documents)
            ordered = StatementOrderedDocuments(db, q);
        if (obligations) {
            const std::vector<TStatementOrdered> tax = StatementOrderedObligations(db, q);
            ordered.insert(ordered.end(), tax.begin(), tax.end());
        }
    }

    // An item in a payment order is listed with the order only.
    QSet<QPair<bool, int>> inOrder;
    // The tax flag is part of the key because an obligation and a document item can have the same
    // id in their two tables.
    for (const TStatementOrdered& o : ordered)
        inOrder.insert({o.Item.Tax, o.Item.PaidId});
    std::vector<TEntryOpenItem> items;
    items.reserve(plain.size() + ordered.size());
    QSet<int> invoices;
    for (const TPaymentItem& p : plain) {
        if (inOrder.contains({p.Tax, p.PaidId}))
            continue;
        TEntryOpenItem i = StatementItemFrom(p, q.PartnerType);
        // A customer's invoice is offered once however many open items it has.
        if (q.PartnerType == 0 && !i.TaxEntry && i.InvoiceId != 0) {
            if (invoices.contains(i.InvoiceId))
                continue;
            invoices.insert(i.InvoiceId);
        }
        items.push_back(i);
    }
    // Ordered items are not merged: an item in two orders gives two rows, told apart by
    // BPaymentId.
    for (const TStatementOrdered& o : ordered) {
        TEntryOpenItem i = StatementItemFrom(o.Item, q.PartnerType);
        i.BPaymentId = o.OrderId;
        i.BPaymentNr = o.OrderNr;
        // An obligation takes the order's reference. A document keeps the one StatementItemFrom
        // gave it, as its query selects none from the order.
        if (o.Item.Tax)
            i.ReferenceNr = o.OrderReference;
        items.push_back(i);
    }

    // Partners' names, and a tax collector's reference number for its
    // obligations.
    QHash<int, QPair<QString, QString>> partners;
    for (TEntryOpenItem& i : items) {
        QPair<QString, QString> partner;
        if (q.Memo) {
            // The import's contacts, read once: nothing to gather per list.
            if (const TEntryOpenItemMemo::TContact* c = MemoContact(db, *q.Memo, i.PartnerId))
                partner = {c->Name, c->ReferenceNr};
        } else {
            // Names are kept for the length of this call, one query for each partner. An unknown
            // contact is kept as two empty strings, so it is not asked for again.
            if (!partners.contains(i.PartnerId)) {
                const auto rows = db.ExecuteRows(
                    QStringLiteral("select Company, REFERENCENR from CONTACTS where AutoInc = ?"),
                    {i.PartnerId});
                partners.insert(i.PartnerId, rows.empty()
                                                 ? QPair<QString, QString>()
                                                 : QPair<QString, QString>(rows[0][0].toString().trimmed(),
                                                                           rows[0][1].toString().trimmed()));
            }
            partner = partners.value(i.PartnerId);
        }
        i.PartnerName = partner.first;
        // An obligation outside an order has no order reference to show, so the collector's own
        // number stands in.
        if (i.TaxEntry && i.BPaymentId == 0)
            i.ReferenceNr = partner.second;
        // Left empty when not asked for; DescribeEntryOpenItem can fill in a single item later,
        // since it works from the item itself.
        if (q.Described)
            i.Description = DescribeEntryOpenItem(i, q.PartnerType, q.Memo, translate);
    }
    // The plain items come in deadline order; only ordered items after them may need moving.
    const auto earlier = [](const TEntryOpenItem& a, const TEntryOpenItem& b) {
        return a.Deadline < b.Deadline;
    };
    // The sort is stable, so among equal deadlines the plain items stay ahead of the ordered ones
    // and each group keeps its own sequence.
    if (!std::is_sorted(items.begin(), items.end(), earlier))
        std::stable_sort(items.begin(), items.end(), earlier);
    return items;
}

QString DescribeEntryOpenItem(const TEntryOpenItem& item, int partnerType, TEntryOpenItemMemo* memo,
                              const TStatementTranslate& translate)
{
    QString day;
    if (item.DocDate > 0) {
        if (!memo) {
            day = DateToStr(item.DocDate);
        } else {
            // An import's items share a few dates: each is formatted once.
            QHash<TDateTime, QString>& days = StatementPools(*memo).Days;
            const auto known = days.constFind(item.DocDate);
            day = known != days.cend() ? *known : days.insert(item.DocDate, DateToStr(item.DocDate)).value();
        }
    }
    return StatementItemDescription(item, partnerType, translate, day);
}

// Gives null for an id that is not in CONTACTS, so callers must test the result. The pointer leads
// into the memo's own table and must not outlive it; a contact added after the first call is not
// seen.
const TEntryOpenItemMemo::TContact* MemoContact(TDatabase& db, TEntryOpenItemMemo& memo, int contactId)
{
    if (!memo.Contacts) {
        memo.Contacts.emplace();
        for (const QVariantList& r :
             db.ExecuteRows(QStringLiteral("select AutoInc, Company, REFERENCENR, RELATIONTYPE, "
                                           "COALESCE(ISTAXCOLLECTOR, 0) from CONTACTS")))
            memo.Contacts->insert(r[0].toInt(), {r[1].toString().trimmed(), r[2].toString().trimmed(),
                                                 r[3].toInt(), r[4].toInt() != 0});
    }
    const auto found = memo.Contacts->constFind(contactId);
    return found == memo.Contacts->cend() ? nullptr : &*found;
}

// Lets the import's later entries see that an item is taken by a line proposed a moment ago. A
// line noted here and then also read from the table stands in the list twice, which changes no
// answer, as the lookup asks only whether one exists.
void NoteStatementLine(TEntryOpenItemMemo& memo, int paidId, const QString& module, int entryId)
{
    // Kept also before the stored lines are read: the import may write its lines when it ends.
    StatementPools(memo).Settled[paidId].push_back({module, entryId});
}

// Must run before LoadOpenItems, WriteOpenItemRow and ReadOpenItemList. Running it again starts
// over with empty tables.
void CreateStatementEntryTables(TDatabase& db)
{
    StatementMakeTable(db, "TEMP_BIMPORT", StatementOpenItemFields);
    StatementMakeTable(db, "TEMP_WBIMPORT", StatementLineFields);
}

// IF EXISTS lets this run also when the tables were never made or are already gone.
void DropStatementEntryTables(TDatabase& db)
{
    for (const char* name : {"TEMP_BIMPORT", "TEMP_WBIMPORT"})
        db.Execute(QStringLiteral("DROP TABLE IF EXISTS memory.%1").arg(QLatin1String(name)));
}

// Replaces the whole working table with the new list. WriteOpenItemRow opens its own transaction
// inside this one, so the code depends on TTransaction allowing that.
std::vector<TEntryOpenItem> LoadOpenItems(TDatabase& db, const TEntryOpenItemQuery& query,
                                          const TStatementTranslate& translate)
{
    std::vector<TEntryOpenItem> items = ListEntryOpenItems(db, query, translate);
    TTransaction transaction(db);
    db.Execute(QStringLiteral("delete from memory.TEMP_BIMPORT"));
    int id = 0;
    for (TEntryOpenItem& i : items) {
        // Numbers run from 1 in list order, so ReadOpenItemList, which sorts by ID, returns the
        // same sequence. An Id of 0 therefore marks an item that was never put into the table.
        i.Id = ++id;
        WriteOpenItemRow(db, i);
    }
    transaction.Commit();
    return items;
}

// Deleting by ID and then inserting serves new and changed rows alike, and the transaction keeps
// the two steps together. The item needs its own Id first, or it replaces another item's row.
void WriteOpenItemRow(TDatabase& db, const TEntryOpenItem& item)
{
    TTransaction transaction(db);
    db.Execute(QStringLiteral("delete from memory.TEMP_BIMPORT where ID = ?"), {item.Id});
    const QVariantList values = StatementOpenItemValues(item);
    QStringList marks;
    // One mark for each value, so the count follows StatementOpenItemValues and must equal the
    // number of names in StatementOpenItemColumns.
    for (qsizetype n = 0; n < values.size(); ++n)
        marks << QStringLiteral("?");
    db.Execute(QStringLiteral("insert into memory.TEMP_BIMPORT (%1) values (%2)")
                   .arg(QLatin1String(StatementOpenItemColumns), marks.join(QStringLiteral(", "))),
               values);
    transaction.Commit();
}

// The indexes follow StatementOpenItemColumns. Columns 4 to 6, 10 and 13 hold constants and 21
// repeats the deadline, so they are passed over.
std::vector<TEntryOpenItem> ReadOpenItemList(TDatabase& db)
{
    std::vector<TEntryOpenItem> items;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select %1 from memory.TEMP_BIMPORT order by ID")
                            .arg(QLatin1String(StatementOpenItemColumns)))) {
        TEntryOpenItem i;
        i.Nr = r[0].toString();
        i.InvoiceId = r[1].toInt();
        i.Description = r[2].toString();
        i.Summa = r[3].toDouble();
        i.Deadline = StoredDay(r[7]);
        i.Unpaid = r[8].toDouble();
        i.Id = r[9].toInt();
        i.Ok = r[11].toString();
        i.OldUnpaid = r[12].toDouble();
        i.TotalSum = r[14].toDouble();
        i.OldTotalPaid = r[15].toDouble();
        i.PaidId = r[16].toInt();
        i.ModuleId = r[17].toString();
        i.DocDate = StoredDay(r[18]);
        i.PartnerId = r[19].toInt();
        i.TaxEntry = r[20].toInt() != 0;
        i.CurrencyId = r[22].toInt();
        i.BPaymentId = r[23].toInt();
        i.ReferenceNr = r[24].toString();
        i.BImportDetailId = r[25].toInt();
        i.BPaymentNr = r[26].toInt();
        i.PartnerName = r[27].toString();
        items.push_back(i);
    }
    return items;
}

// Lays the stored lines over a freshly read list: the matching item gets the stored amount, the
// remainder, the row's id and the mark X. A stored line whose item is no longer listed changes
// nothing here. Account lines, module W, are left to ReadAccountLines.
TEntryPrepayment RestoreSettlement(TDatabase& db, int entryId, std::vector<TEntryOpenItem>& items,
                                   const TStatementTranslate& translate)
{
    TEntryPrepayment prepayment;
    // Tells a stored prepayment from none, so the default text is given only where there is no row
    // and a stored empty description stays empty.
    bool stored = false;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select ID, MODULEID, AMOUNT, WDESC, COALESCE(DOCUMENTID, 0), "
                                       "COALESCE(BPAYMENTID, 0), COALESCE(PAIDID, 0) from "
                                       "BIMPORTDETAILS where "
                                       "BIMPORTID = ? and MODULEID IS DISTINCT FROM 'W' order by ID"),
                        {entryId})) {
        const QString module = r[1].toString();
        // The prepayment has no open item to match. StoreEntryDebts writes at most one such row;
        // were there more, the last by ID would count.
        if (module == QLatin1String("E")) {
            stored = true;
            prepayment.Amount = r[2].toDouble();
            prepayment.Description = r[3].toString();
            continue;
        }
        for (TEntryOpenItem& i : items)
            if (StatementSameItem(i, r[4].toInt(), r[5].toInt(), r[6].toInt(), module)) {
                i.Summa = r[2].toDouble();
                // Computed from OldUnpaid and not from Unpaid: 100 open with 30 stored leaves 70,
                // however often this runs.
                i.Unpaid = i.OldUnpaid - i.Summa;
                i.BImportDetailId = r[0].toInt();
                i.Ok = QStringLiteral("X");
                // Items with Id 0 are not in the working table, so for them the change is kept in
                // the list alone.
                if (i.Id != 0)
                    WriteOpenItemRow(db, i);
                break;
            }
    }
    if (!stored)
        prepayment.Description = StatementTr(translate, StatementEntryText::Prepayment);
    return prepayment;
}

// The amount must have the sign of what is open and be no larger in size. For 50 open, 60 is too
// large and -5 has the wrong sign; for -20 open, 30 breaks both rules and gives two refusals. With
// 0 open, any amount other than 0 is too large.
QStringList SettlementAmountRefusals(double oldUnpaid, double typed)
{
    const double u = TData::RoundCents(oldUnpaid);
    const double n = StatementCents(typed);
    QStringList refusals;
    if (u < 0 && n > 0)
        refusals << QLatin1String(StatementEntryText::AmountPositive);
    if (u > 0 && n < 0)
        refusals << QLatin1String(StatementEntryText::AmountNegative);
    if (std::fabs(n) > std::fabs(u))
        refusals << QLatin1String(StatementEntryText::AmountTooLarge);
    return refusals;
}

const char* PrepaymentRefusal(int partnerType, double entryAmount, double prepayment)
{
    const double x = StatementCents(prepayment);
    // True when the entry's sign is the usual one for its partner type, such as -100 for a vendor
    // or 100 for a customer; the prepayment may then not be below 0. In the opposite case, such as
    // 100 coming from a vendor, it may not be above 0. An entry of 0 refuses neither sign.
    const bool outgoing = (partnerType == 1 && entryAmount < 0) || (partnerType == 0 && entryAmount > 0);
    const bool incoming = (partnerType == 1 && entryAmount > 0) || (partnerType == 0 && entryAmount < 0);
    if (outgoing && x < 0)
        return StatementEntryText::PrepaymentNegative;
    if (incoming && x > 0)
        return StatementEntryText::PrepaymentPositive;
    return nullptr;
}

TAccountLineAmount AccountLineAmount(double quantity, double price)
{
    TAccountLineAmount a;
    // A quantity that is no number becomes 0, which AccountLineValid then turns down.
    a.Quantity = std::isfinite(quantity) ? TData::RoundToStep(quantity, 0.001) : 0;
    a.Price = StatementCents(price);
    // The quantity keeps three decimals in the line but enters the sum with two: 1.234 at 10.00
    // gives 1.23 * 10.00 = 12.30.
    a.Summa = StatementCents(a.Price * StatementCents(a.Quantity));
    return a;
}

// Decides which lines StoreEntryOthers stores. Quantity is judged in hundredths, so 0.004 counts
// as 0. Lines with quantity and price but no account are refused by AccountLinesRefusal before
// storing, so what is skipped there has a zero quantity or price.
bool AccountLineValid(const TStatementAccountLine& line)
{
    return StatementCents(line.Quantity) != 0 && StatementCents(line.Price) != 0 && line.AccountId > 0;
}

// Draws random keys until one is free among the caller's keys, the stored splits and the pending
// splits. Nothing reserves the key in the database, so two workstations can draw the same one;
// StoreEntryOthers checks again and renews it.
int NewTimestampId(TDatabase& db, const std::vector<int>& taken, QSet<int>* lineKeys)
{
    // The query below reads both saved split tables, so they must exist before the first draw.
    EnsureSplitMemoryTables(db, true);
    EnsureSplitMemoryTables(db, false);
    for (;;) {
        int key = 0;
        // Each digit is 0 to 8, as bounded(9) leaves out 9, so the largest key is 888888888 and
        // fits a 32-bit int.
        for (int digit = 0; digit < 9; ++digit)
            key = key * 10 + int(QRandomGenerator::global()->bounded(9));
        // 0 is turned down because it stands for a line without a key.
        if (key == 0 || std::find(taken.begin(), taken.end(), key) != taken.end() ||
            (lineKeys && lineKeys->contains(key)))
            continue;
        const QString splits =
            QStringLiteral("select 1 from BIMPORTPROJECTS where DETAILID = ? and MODULEID = ? "
                           "union select 1 from %1 where DETAILID = ? and MODULEID = ? union "
                           "select 1 from %2 where DETAILID = ? and MODULEID = ?")
                .arg(SavedSplitTable(true), SavedSplitTable(false));
        QVariantList values{key, StatementSplitModule, key, StatementSplitModule, key, StatementSplitModule};
        // A caller's set takes the place of the search in BIMPORTDETAILS, so it must already hold
        // the keys of the stored lines. The new key is added to it, so the next draw sees it too.
        const QVariant used =
            lineKeys
                ? db.ExecuteScalar(splits, values)
                : db.ExecuteScalar(
                      QStringLiteral("select 1 from BIMPORTDETAILS where TIMESTAMPID = ? union ") + splits,
                      QVariantList{key} + values);
        if (!used.isValid()) {
            if (lineKeys)
                lineKeys->insert(key);
            return key;
        }
    }
}

TStatementAccountLine DefaultAccountLine(TDatabase& db, const std::vector<TStatementAccountLine>& lines,
                                         const QString& entryDescription)
{
    TStatementAccountLine line;
    // A further line repeats the last line's text, and the first one takes the entry's.
    line.Description = lines.empty() ? entryDescription : lines.back().Description;
    // Lines not stored yet have their keys only in this list, so the database search alone could
    // return one of them.
    std::vector<int> keys;
    for (const TStatementAccountLine& l : lines)
        keys.push_back(l.TimestampId);
    line.TimestampId = NewTimestampId(db, keys);
    return line;
}

std::vector<TStatementAccountLine> ReadAccountLines(TDatabase& db, int entryId)
{
    std::vector<TStatementAccountLine> lines;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select ID, WDESC, AMOUNT, QUANTITY, PRICE, "
                                       "COALESCE(ACCOUNTID, 0), "
                                       "COALESCE(DIVISIONID, 0), DECLARATIONDATE, "
                                       "COALESCE(SHOULDDECLARED, 0), "
                                       "COALESCE(PROJECTSUM, 0), COALESCE(EXPENSESUM, 0), "
                                       "COALESCE(TIMESTAMPID, 0) "
                                       "from BIMPORTDETAILS where BIMPORTID = ? and "
                                       "MODULEID = 'W' order by ID"),
                        {entryId})) {
        TStatementAccountLine l;
        // Good only until the next store, which deletes the entry's W rows and inserts new ones.
        l.BImportDetailId = r[0].toInt();
        l.Description = r[1].toString();
        l.Summa = r[2].toDouble();
        l.Quantity = r[3].toDouble();
        l.Price = r[4].toDouble();
        l.AccountId = r[5].toInt();
        l.DivisionId = r[6].toInt();
        l.DeclarationDate = StoredDay(r[7]);
        l.ShouldDeclared = r[8].toInt();
        l.ProjectSum = r[9].toDouble();
        l.ExpenseSum = r[10].toDouble();
        // A missing key reads as 0, and StoreEntryOthers gives such a line a new one.
        l.TimestampId = r[11].toInt();
        lines.push_back(l);
    }
    return lines;
}

// Returns the first refusal in line order, or an empty string. The tax collector test looks at the
// account alone, so it also stops a line whose quantity or price is 0.
QString AccountLinesRefusal(TDatabase& db, const std::vector<TStatementAccountLine>& lines)
{
    for (const TStatementAccountLine& l : lines) {
        // A line with quantity and price needs an account, while one with either at 0 passes as an
        // unfinished line and is not stored.
        if (StatementCents(l.Quantity) != 0 && StatementCents(l.Price) != 0 && l.AccountId <= 0)
            return QLatin1String(StatementEntryText::NoAccount);
        // Account 0 is no account, so a tax collector without one set does not stop
        // the line.
        if (l.AccountId > 0 &&
            db.ExecuteScalar(QStringLiteral("select AutoInc from CONTACTS where (VACCOUNTID = ? or "
                                            "VPPAccountID = ?) and COALESCE(ISTAXCOLLECTOR, 0) <> 0"),
                             {l.AccountId, l.AccountId})
                .isValid())
            return QLatin1String(StatementEntryText::TaxAccount);
    }
    return {};
}

// The two buttons give opposite signs, and the partner type turns both round. For 50, a vendor's
// entry gives -50 by the project button and 50 by the other; a customer's gives 50 and -50. An
// entry of 0 gives -50 in each case.
double SplitDialogAmount(double entryAmount, int partnerType, bool projectButton, double summa)
{
    const double s = std::isfinite(summa) ? TData::RoundCents(summa) : 0;
    if (entryAmount == 0)
        return -s;
    const bool vendor = partnerType == 1;
    if (projectButton)
        return vendor ? -s : s;
    return vendor ? s : -s;
}

// Checks that need no database come first, then those that depend on stored rows, made under the
// write claim. Each refusal returns before BIMPORT or BIMPORTDETAILS is changed, so a refused
// store leaves the earlier settlement as it was.
TEntryStoreOutcome StoreEntryDebts(TDatabase& db, const TEntryDebtsStore& store)
{
    TEntryStoreOutcome outcome;
    double sum = 0;
    int line = 0;
    for (const TEntryOpenItem& i : store.Items) {
        // Unmarked items are counted too, so the number in a refusal is the item's place in the
        // whole list.
        ++line;
        if (i.Ok != QLatin1String("X"))
            continue;
        // Tests the typed value itself, since StatementCents would turn an unusable number into 0
        // and hide it.
        if (const QString refusal = StatementAmountRefusal(i.Summa, line, "Amount"); !refusal.isEmpty()) {
            outcome.Refusal = refusal;
            return outcome;
        }
        if (const QStringList refusals = SettlementAmountRefusals(i.OldUnpaid, i.Summa);
            !refusals.isEmpty()) {
            outcome.Refusal = i.Description + QLatin1Char(' ') + refusals.first();
            return outcome;
        }
        if (const QString refusal = CheckColumnText("BIMPORTDETAILS", "WDESC", i.Description, i.Description);
            !refusal.isEmpty()) {
            outcome.Refusal = refusal;
            return outcome;
        }
        sum += StatementCents(i.Summa);
    }
    if (const QString refusal = StatementAmountRefusal(store.Prepayment, 0, "Prepayment");
        !refusal.isEmpty()) {
        outcome.Refusal = refusal;
        return outcome;
    }
    TTransaction transaction(db);
    db.ClaimWrites(QLatin1String(BankImportClaim));
    // Under the claim: another workstation may have deleted the entry or stored
    // its other part.
    const TStatementEntryRow entry = StatementReadEntry(db, store.EntryId);
    if (!entry.Found) {
        outcome.Refusal = QLatin1String(BankImportText::EntryGone);
        return outcome;
    }
    // Has to wait until here because the rule depends on the entry's amount, which was read just
    // now.
    if (const char* refusal = PrepaymentRefusal(store.PartnerType, entry.Amount, store.Prepayment)) {
        outcome.Refusal = QLatin1String(refusal);
        return outcome;
    }
    if (store.Prepayment != 0)
        if (const QString refusal = CheckColumnText("BIMPORTDETAILS", "WDESC", QStringLiteral("Prepayment"),
                                                    store.PrepaymentDescription);
            !refusal.isEmpty()) {
            outcome.Refusal = refusal;
            return outcome;
        }
    // The prepayment is part of SUMMA1, so it counts toward covering the entry like a settled
    // item.
    sum += StatementCents(store.Prepayment);
    const bool chosen = StatementPartnerChosen(db, store.PartnerId, store.PartnerType);
    // Something to settle needs a valid partner. A zero sum passes without one, so an entry can be
    // cleared: its partner becomes 0 and its former settlement is deleted below.
    if (!chosen && StatementCents(sum) != 0) {
        outcome.Refusal = QLatin1String(StatementEntryText::SelectPartner);
        return outcome;
    }
    // The list shown may be older than the claim, so each marked item is looked up again. The
    // module condition keeps an obligation's id from being confused with an equal id of an invoice
    // or bill item.
    for (const TEntryOpenItem& i : store.Items)
        if (i.Ok == QLatin1String("X") &&
            db.ExecuteScalar(QStringLiteral("select 1 from BIMPORTDETAILS where "
                                            "PAIDID = ? and MODULEID %1 and "
                                            "BIMPORTID IS DISTINCT FROM ?")
                                 .arg(i.ModuleId == QLatin1String("T") ? QStringLiteral("= 'T'")
                                                                       : QStringLiteral("in ('I', 'B')")),
                             {i.PaidId, store.EntryId})
                .isValid()) {
            outcome.Refusal = QString::fromLatin1(StatementEntryText::ItemTaken).arg(i.Description);
            return outcome;
        }

    const int partnerId = chosen ? store.PartnerId : 0;
    if (partnerId != entry.PartnerId) {
        // Another partner: the entry's settlement of the one before goes.
        db.Execute(QStringLiteral("delete from BIMPORTDETAILS where BIMPORTID = ? "
                                  "and MODULEID IS DISTINCT FROM "
                                  "'W'"),
                   {store.EntryId});
    } else {
        // The rows of the items listed give way to the list as shown; an item no
        // longer listed keeps its row. Found by the item, so a row another
        // workstation stored for it is replaced, not doubled.
        for (const TEntryOpenItem& i : store.Items)
            db.Execute(QStringLiteral("delete from BIMPORTDETAILS where BIMPORTID = ? and "
                                      "(ID = ? or (PAIDID = ? "
                                      "and MODULEID = ? and COALESCE(BPAYMENTID, 0) = ?))"),
                       {store.EntryId, i.BImportDetailId, i.PaidId, i.ModuleId, i.BPaymentId});
        // The prepayment has no item to be found by, so its row is always removed and written
        // again below when the amount is not 0.
        db.Execute(QStringLiteral("delete from BIMPORTDETAILS where BIMPORTID = ? "
                                  "and MODULEID = 'E'"),
                   {store.EntryId});
    }
    for (const TEntryOpenItem& i : store.Items)
        if (i.Ok == QLatin1String("X"))
            db.Execute(QStringLiteral("insert into BIMPORTDETAILS (BIMPORTID, BPAYMENTID, "
                                      "PAIDID, MODULEID, AMOUNT, "
                                      "DOCUMENTID, WDESC) values (?, ?, ?, ?, ?, ?, ?)"),
                       {store.EntryId, i.BPaymentId, i.PaidId, i.ModuleId, StatementCents(i.Summa),
                        i.InvoiceId, i.Description});
    // A zero prepayment leaves no row, and RestoreSettlement then offers the default text.
    if (StatementCents(store.Prepayment) != 0)
        db.Execute(QStringLiteral("insert into BIMPORTDETAILS (BIMPORTID, "
                                  "MODULEID, AMOUNT, WDESC) values (?, 'E', "
                                  "?, ?)"),
                   {store.EntryId, StatementCents(store.Prepayment), store.PrepaymentDescription});
    outcome.Summa = TData::RoundCents(sum);
    // Uses the account lines' sum read under the claim. For a vendor's entry of -100 with SUMMA2
    // of 40 and 60 settled here, the difference is 100 - 100 = 0 and the value is 1.
    outcome.MatchValue =
        EntryMatchValue(chosen, EntryTotals(store.PartnerType, entry.Amount, entry.Summa2, sum).Difference);
    StatementWriteEntry(db, store.EntryId, "SUMMA1", outcome.Summa, store.PartnerType, partnerId,
                        outcome.MatchValue);
    transaction.Commit();
    return outcome;
}

// Works on a copy of the lines: amounts are computed anew, keys taken by another entry are
// replaced, splits are prepared, and only then are the stored rows deleted and written again. The
// order matters, since the splits may have to be taken from the stored shares.
TEntryStoreOutcome StoreEntryOthers(TDatabase& db, const TEntryOthersStore& store)
{
    TEntryStoreOutcome outcome;
    std::vector<TStatementAccountLine> lines = store.Lines;
    double sum = 0;   // of the lines stored
    double shown = 0; // of every line, as the grid's footer shows it
    int line = 0;
    for (TStatementAccountLine& l : lines) {
        ++line;
        const TAccountLineAmount a = AccountLineAmount(l.Quantity, l.Price);
        l.Quantity = a.Quantity;
        l.Price = a.Price;
        l.Summa = a.Summa;
        // Added before the validity test, so a line with an amount but no account still counts
        // when a partner is asked for.
        shown += l.Summa;
        if (!AccountLineValid(l))
            continue;
        // Quantity and price can each be acceptable while their product is not, so the amount is
        // tested besides the price.
        for (const auto& [value, field] : {std::pair{l.Price, "Price"}, std::pair{l.Summa, "Amount"}})
            if (const QString refusal = StatementAmountRefusal(value, line, field); !refusal.isEmpty()) {
                outcome.Refusal = refusal;
                return outcome;
            }
        if (const QString refusal = CheckColumnText("BIMPORTDETAILS", "WDESC",
                                                    QStringLiteral("Line %1").arg(line), l.Description);
            !refusal.isEmpty()) {
            outcome.Refusal = refusal;
            return outcome;
        }
        sum += l.Summa;
    }
    TTransaction transaction(db);
    db.ClaimWrites(QLatin1String(BankImportClaim));
    const TStatementEntryRow entry = StatementReadEntry(db, store.EntryId);
    if (!entry.Found) {
        outcome.Refusal = QLatin1String(BankImportText::EntryGone);
        return outcome;
    }
    const bool chosen = StatementPartnerChosen(db, store.PartnerId, store.PartnerType);
    // Uses the total of all lines, not of the valid ones. Lines that come to 0 need no partner, so
    // an entry's account lines can be removed without one.
    if (!chosen && StatementCents(shown) != 0) {
        outcome.Refusal = QLatin1String(StatementEntryText::SelectPartner);
        return outcome;
    }
    if (const QString refusal = AccountLinesRefusal(db, lines); !refusal.isEmpty()) {
        outcome.Refusal = refusal;
        return outcome;
    }
    // The key renewal below updates these tables, so they must exist even if no split was opened
    // in this session.
    EnsureSplitMemoryTables(db, true);
    EnsureSplitMemoryTables(db, false);

    // Keys: one that another entry holds (two workstations drew it) is renewed
    // with its pending splits.
    std::vector<int> keys;
    // All keys are gathered before the first renewal; otherwise a new key could equal that of a
    // line further down.
    for (const TStatementAccountLine& l : lines)
        keys.push_back(l.TimestampId);
    for (TStatementAccountLine& l : lines) {
        // A line keeps its key when it has one and no other entry holds it.
        if (l.TimestampId != 0 && !StatementKeyTaken(db, store.EntryId, l.TimestampId))
            continue;
        const int key = NewTimestampId(db, keys);
        keys.push_back(key);
        // The pending splits follow the line to its new key in the working and the saved tables of
        // both kinds. Left under the old key, they would not be found for this line again.
        for (const bool projectMode : {true, false})
            for (const QString& table : {WorkingSplitTable(projectMode), SavedSplitTable(projectMode)})
                db.Execute(QStringLiteral("update %1 set DETAILID = ? where MODULEID = "
                                          "? and DETAILID = ?")
                               .arg(table),
                           {key, StatementSplitModule, l.TimestampId});
        l.TimestampId = key;
    }

    // The splits prepared again from the lines as they are (the pending ones,
    // else the stored shares), before the stored rows give way.
    for (const bool projectMode : {true, false})
        for (const TStatementAccountLine& l : lines) {
            // A sum of 0 means the line has no split of that kind, so there is nothing to prepare.
            if (!AccountLineValid(l) || (projectMode ? l.ProjectSum : l.ExpenseSum) == 0)
                continue;
            TAllocationRequest request;
            request.ProjectMode = projectMode;
            request.Module = StatementSplitModule;
            request.LineAmount = SplitDialogAmount(entry.Amount, store.PartnerType, true, l.Summa);
            request.LineQuantity = l.Quantity;
            request.Description = l.Description;
            // The same key finds the pending splits in memory and the stored shares, because
            // stored splits also carry the key in DETAILID and not the line row's ID.
            request.MemoryLineId = l.TimestampId;
            request.StoredLineId = l.TimestampId;
            request.Date = store.SplitDate;
            // An empty result means there is nothing to divide the line over. The refusal comes
            // before the deletes, so the stored lines and splits remain.
            if (PrepareAllocation(db, request).empty()) {
                outcome.Refusal =
                    QLatin1String(projectMode ? SplitText::NoProjects : SplitText::NoCostCenters);
                return outcome;
            }
            // Puts the prepared rows where SavedAllocation reads them in the insert loop below.
            CommitAllocation(db, projectMode, StatementSplitModule, l.TimestampId);
        }

    // The entry's lines and their splits are replaced by the valid lines as
    // shown, addressed by the entry, so another entry's rows are never touched.
    db.Execute(QStringLiteral("delete from BIMPORTPROJECTS where DOCUMENTID = ? and MODULEID = ?"),
               {store.EntryId, StatementSplitModule});
    db.Execute(QStringLiteral("delete from BIMPORTDETAILS where BIMPORTID = ? and MODULEID = 'W'"),
               {store.EntryId});
    for (const TStatementAccountLine& l : lines) {
        // One key for each line in the order given, also for lines that are not stored, so the
        // caller can match them by position.
        outcome.TimestampIds.push_back(l.TimestampId);
        if (!AccountLineValid(l)) {
            // A line that is not stored must not leave pending splits behind under its key.
            ForgetLineSplits(db, StatementSplitModule, l.TimestampId);
            continue;
        }
        db.Execute(QStringLiteral("insert into BIMPORTDETAILS (BIMPORTID, WDESC, ACCOUNTID, "
                                  "DIVISIONID, AMOUNT, "
                                  "QUANTITY, PRICE, PROJECTSUM, EXPENSESUM, MODULEID, TIMESTAMPID, "
                                  "DECLARATIONDATE, "
                                  "SHOULDDECLARED) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 'W', ?, ?, ?)"),
                   {store.EntryId, l.Description, l.AccountId,
                    l.DivisionId == 0 ? QVariant() : QVariant(l.DivisionId), l.Summa, l.Quantity, l.Price,
                    l.ProjectSum, l.ExpenseSum, l.TimestampId, StatementDateValue(l.DeclarationDate),
                    l.ShouldDeclared});
        for (const bool projectMode : {true, false}) {
            if ((projectMode ? l.ProjectSum : l.ExpenseSum) == 0)
                continue;
            for (const TAllocationRow& p :
                 SavedAllocation(db, projectMode, StatementSplitModule, l.TimestampId)) {
                // Shares that are zero are not stored.
                if (p.IsZero())
                    continue;
                db.Execute(QStringLiteral("insert into BIMPORTPROJECTS (TypeID, "
                                          "MODULEID, DETAILID, GROUPID, "
                                          "PERCENT, QUANTITY, SUMMA, INUSE, "
                                          "DESCRIPTION, DOCUMENTID) values (?, ?, "
                                          "?, ?, ?, ?, ?, ?, ?, ?)"),
                           {projectMode ? 0 : 1, StatementSplitModule, l.TimestampId, p.GroupId, p.Percent,
                            p.Quantity, p.Summa, p.InUse ? 1 : 0, l.Description, store.EntryId});
            }
        }
        // Once the splits are stored the pending ones are dropped, so the next preparation starts
        // from the stored shares.
        ForgetLineSplits(db, StatementSplitModule, l.TimestampId);
    }
    outcome.Summa = TData::RoundCents(sum);
    const int partnerId = chosen ? store.PartnerId : 0;
    // Mirrors StoreEntryDebts with the settled part as the other sum. For a customer's entry of
    // 250 with SUMMA1 of 200 and lines of 50, the difference is 250 - 250 = 0 and the value is 1.
    outcome.MatchValue =
        EntryMatchValue(chosen, EntryTotals(store.PartnerType, entry.Amount, entry.Summa1, sum).Difference);
    StatementWriteEntry(db, store.EntryId, "SUMMA2", outcome.Summa, store.PartnerType, partnerId,
                        outcome.MatchValue);
    transaction.Commit();
    return outcome;
}
