#include "bankfiles/uStatementMatch.h"

#include "app/uCodeRegisters.h"
#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "bankfiles/uStatementEntry.h"
#include "ledger/uImportBulk.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <map>
#include <memory>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

struct TStatementMatchBooks {
    struct TName {
        int Id = 0;
        QString Exact, Normalised;
    };
    // The entry as the matching reads it.
    struct TEntry {
        QString Reference; // ACCSERVICERREF
        QString Currency;
        QString Side; // CDTDBTIND
        double Amount = 0;
        QString DebtorName, CreditorName;
        QString Document, ReferenceNr, Description;
        QString PrtryCode, FmlyCode, SubFmlyCode;
        TDateTime BookingDate = 0;
    };
    // Each relation type's contacts in id order, and where each exact and normalised name (case
    // folded, as the comparison without regard to case folds it) stands among them.
    std::map<int, std::vector<TName>> ByRelation;
    std::map<std::pair<int, bool>, QHash<QString, std::vector<int>>> NameIndex;
    QHash<QString, int> CurrencyIds; // by code as the entries write it
    QHash<QString, int> Settings;    // the import settings read so far
    TEntryOpenItemMemo OpenItems;
    // The proposed open-item lines, written in blocks when the import ends (NewStatementMatchBooks).
    bool LinesAtFinish = false;
    std::unique_ptr<TImportBulkInsert> Lines;
    // And so the kept entries' columns, carried into the worklist by one update (with LinesAtFinish).
    std::unique_ptr<TRowsUpdate> Updates;

    // The worklist's entries from EntriesFrom on, read at once (or as the import stored them) with
    // what the duplicate checks ask of them: whose bank reference a bank payment carries, and which
    // rows carry each reference.
    std::optional<int> EntriesFrom;
    int EntriesTo = 0;
    std::map<int, TEntry> Entries;
    bool DuplicatesRead = false;
    QSet<int> OnPayments;
    // The worklist's rows by their stored reference (case folded): their ids ascending, and how many of
    // the first of them this matching has dropped. A bank may give all its fees one reference, so the
    // rows are grouped once rather than each joined to those before it.
    struct TSameReference {
        std::vector<int> Ids;
        size_t Dropped = 0;
    };
    QHash<QString, TSameReference> ByReference;
    QSet<int> Dropped;                 // the entries this matching deleted
    std::optional<QSet<int>> LineKeys; // the split keys the worklist's proposed lines hold
    // The partners whose documents (for vendors also tax collectors and payment orders of their
    // obligations) carry the entries' reference numbers, by relation type and reference.
    // Each a list of reference and partner, sorted, without repeats.
    std::map<int, std::vector<std::pair<QString, int>>> ReferencePartners;
    int LineTextSize = ColumnSize("BIMPORTDETAILS", "WDESC"); // a proposed line's text
};

namespace {

using TStatementMatchEntry = TStatementMatchBooks::TEntry;

// The entry as the matching reads it from the stored columns (the texts but the description trimmed).
TStatementMatchEntry StatementMatchEntryOf(const TCamtEntry& stored)
{
    TStatementMatchEntry e;
    e.Reference = stored.AccServicerRef.trimmed();
    e.Currency = stored.Currency.trimmed();
    e.Side = stored.CdtDbtInd.trimmed();
    e.Amount = stored.Amount;
    e.DebtorName = stored.DbtrName.trimmed();
    e.CreditorName = stored.CdtrName.trimmed();
    e.Document = stored.Document.trimmed();
    e.ReferenceNr = stored.ReferenceNr.trimmed();
    e.Description = stored.Description;
    e.PrtryCode = stored.TrxPrtryCode.trimmed();
    e.FmlyCode = stored.TrxFmlyCode.trimmed();
    e.SubFmlyCode = stored.TrxSubFmlyCode.trimmed();
    e.BookingDate = StoredDay(stored.BookingDate);
    return e;
}

// The duplicate checks' answers for the worklist's entries from EntriesFrom on: both look up by the
// case-blind index of the references.
void StatementMatchDuplicates(TDatabase& db, TStatementMatchBooks& books)
{
    const int entryId = *books.EntriesFrom;
    books.DuplicatesRead = true;
    books.OnPayments.clear();
    // A bank's references are its own per account: only a payment of the worklist's account is the
    // entry. A worklist without a statement header (no file named its account) checks every account.
    const TStatementHeader header = LoadStatementHeader(db, QString());
    const std::optional<std::vector<int>> ofAccount =
        header.Account.isEmpty()
            ? std::nullopt
            : std::optional(AccountBankIds(db, StatementBankId(db, header.Account, header.Currency)));
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select b.ID, p.BANKID from BIMPORT b join PAYMENTS p on p.BANKIMPORTREF = "
                 "TRIM(b.ACCSERVICERREF) COLLATE NOCASE where b.ID >= ? and TRIM(b.ACCSERVICERREF) <> ''"),
             {entryId}))
        if (!ofAccount || OfAccount(*ofAccount, r[1]))
            books.OnPayments.insert(r[0].toInt());
    books.ByReference.clear();
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select ID, ACCSERVICERREF from BIMPORT where ACCSERVICERREF <> '' order by ID")))
        books.ByReference[r[1].toString().toCaseFolded()].Ids.push_back(r[0].toInt());
}

// Reads the worklist's entries from entryId on, and the duplicate checks' answers for them.
void StatementMatchLoad(TDatabase& db, TStatementMatchBooks& books, int entryId)
{
    books.EntriesFrom = entryId;
    books.EntriesTo = entryId;
    books.Entries.clear();
    books.ReferencePartners.clear();
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select ID, ACCSERVICERREF, CURRENCY, CDTDBTIND, AMOUNT, DBTRNAME, CDTRNAME, "
                            "DOCUMENT, REFERENCENR, DESCRIPTION, TRXPRTRYCODE, TRXFMLYCODE, TRXSUBFMLYCODE, "
                            "BOOKINGDATE from BIMPORT where ID >= ? order by ID"),
             {entryId})) {
        TCamtEntry stored;
        stored.AccServicerRef = r[1].toString();
        stored.Currency = r[2].toString();
        stored.CdtDbtInd = r[3].toString();
        stored.Amount = r[4].toDouble();
        stored.DbtrName = r[5].toString();
        stored.CdtrName = r[6].toString();
        stored.Document = r[7].toString();
        stored.ReferenceNr = r[8].toString();
        stored.Description = r[9].toString();
        stored.TrxPrtryCode = r[10].toString();
        stored.TrxFmlyCode = r[11].toString();
        stored.TrxSubFmlyCode = r[12].toString();
        stored.BookingDate = r[13].toString();
        const int id = r[0].toInt();
        books.Entries.emplace(id, StatementMatchEntryOf(stored));
        books.EntriesTo = std::max(books.EntriesTo, id);
    }
    StatementMatchDuplicates(db, books);
}

// The entry as read, held by the books until it is dropped; null when the worklist has none of the id.
const TStatementMatchEntry* StatementMatchRead(TDatabase& db, TStatementMatchBooks& books, int entryId)
{
    if (!books.EntriesFrom || entryId < *books.EntriesFrom || entryId > books.EntriesTo)
        StatementMatchLoad(db, books, entryId);
    else if (!books.DuplicatesRead)
        StatementMatchDuplicates(db, books);
    const auto found = books.Entries.find(entryId);
    return found == books.Entries.end() ? nullptr : &found->second;
}

bool StatementMatchDelimiter(QChar c)
{
    const char16_t u = c.unicode();
    return !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'));
}

// A proposed settlement line of an open item.
struct TStatementMatchLine {
    const TEntryOpenItem* Item = nullptr;
    double Amount = 0;
};

// The oldest of equal candidates: earliest deadline, then the open item's id.
bool StatementMatchOlder(const TEntryOpenItem* a, const TEntryOpenItem* b)
{
    if (a->Deadline != b->Deadline)
        return a->Deadline < b->Deadline;
    return a->PaidId < b->PaidId;
}

} // namespace

std::shared_ptr<TStatementMatchBooks> NewStatementMatchBooks(bool linesAtFinish,
                                                             const std::vector<TBankImportWritten>& written)
{
    auto books = std::make_shared<TStatementMatchBooks>();
    books->LinesAtFinish = linesAtFinish;
    for (const TBankImportWritten& w : written) {
        books->EntriesFrom = std::min(books->EntriesFrom.value_or(w.Id), w.Id);
        books->EntriesTo = std::max(books->EntriesTo, w.Id);
        books->Entries.emplace(w.Id, StatementMatchEntryOf(*w.Entry));
    }
    return books;
}

void FinishStatementMatch(TStatementMatchBooks& books)
{
    if (books.Lines)
        books.Lines->Flush();
    if (books.Updates)
        books.Updates->Flush();
}

namespace {

const std::vector<TStatementMatchBooks::TName>&
StatementMatchNamesOf(TDatabase& db, TStatementMatchBooks& names, int relationType)
{
    const auto found = names.ByRelation.find(relationType);
    if (found != names.ByRelation.end())
        return found->second;
    std::vector<TStatementMatchBooks::TName>& list = names.ByRelation[relationType];
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select AutoInc, Company from CONTACTS where RELATIONTYPE = ? "
                                       "order by AutoInc"),
                        {relationType})) {
        const QString company = r[1].toString().trimmed();
        list.push_back({r[0].toInt(), company, NormalizedPartnerName(company)});
    }
    return list;
}

// The contacts of a side whose name fits: exactly one gives the partner, several none.
int StatementMatchByName(TDatabase& db, TStatementMatchBooks& names, const QString& name, int relationType,
                         bool normalised)
{
    const QString wanted = normalised ? NormalizedPartnerName(name) : name.trimmed();
    if (wanted.isEmpty())
        return 0;
    const auto key = std::make_pair(relationType, normalised);
    auto index = names.NameIndex.find(key);
    if (index == names.NameIndex.end()) {
        QHash<QString, std::vector<int>> byName;
        for (const TStatementMatchBooks::TName& n : StatementMatchNamesOf(db, names, relationType))
            byName[(normalised ? n.Normalised : n.Exact).toCaseFolded()].push_back(n.Id);
        index = names.NameIndex.emplace(key, std::move(byName)).first;
    }
    const auto found = index->second.constFind(wanted.toCaseFolded());
    return found == index->second.cend() || found->size() != 1 ? 0 : found->front();
}

// The amount of the order line that holds the item in order orderId.
double StatementMatchOrderLine(TDatabase& db, const TEntryOpenItem& item)
{
    const bool tax = item.ModuleId == QLatin1String("T");
    return db
        .ExecuteScalar(QStringLiteral("select SUMMA from BPAYMENTDETAILS where PAYMENTID = ? and PAIDID = ? "
                                      "and COALESCE(MODULEID, '') %1 'T' order by ID")
                           .arg(tax ? QStringLiteral("=") : QStringLiteral("<>")),
                       {item.BPaymentId, item.PaidId})
        .toDouble();
}

// The partners an open item with the reference may belong to: those of the side's documents carrying
// it, and for the vendor side the tax accounts carrying it and the partners of the tax obligations in
// payment orders carrying it. Read for every entry of the import at once, by index, never the whole
// list of open items.
std::span<const std::pair<QString, int>> StatementReferencePartners(TDatabase& db,
                                                                    TStatementMatchBooks& books,
                                                                    int partnerType, const QString& reference)
{
    auto known = books.ReferencePartners.find(partnerType);
    if (known == books.ReferencePartners.end()) {
        const bool vendor = partnerType == 1;
        const QString entries = QStringLiteral("BIMPORT e on %1 = TRIM(e.REFERENCENR) where e.ID >= ? and "
                                               "TRIM(e.REFERENCENR) <> ''");
        QString sql = QStringLiteral("select d.REFERENCENR, p.PARTNERID from %1 d join PAID p on p.%2 = d.ID "
                                     "join %3")
                          .arg(vendor ? QStringLiteral("BILLS") : QStringLiteral("INVOICES"),
                               vendor ? QStringLiteral("BILLID") : QStringLiteral("INVOICEID"),
                               entries.arg(QStringLiteral("d.REFERENCENR")));
        QVariantList values{*books.EntriesFrom};
        if (vendor) {
            sql +=
                QStringLiteral(" union select c.REFERENCENR, c.AutoInc from CONTACTS c join %1 and "
                               "COALESCE(c.ISTAXCOLLECTOR, 0) <> 0 union select b.REFERENCENR, t.PARTNERID "
                               "from BPAYMENTS b join BPAYMENTDETAILS bd on bd.PAYMENTID = b.ID join PAID2 t "
                               "on t.ID = bd.PAIDID join %2 and bd.MODULEID = 'T'")
                    .arg(entries.arg(QStringLiteral("c.REFERENCENR")),
                         entries.arg(QStringLiteral("b.REFERENCENR")));
            values << *books.EntriesFrom << *books.EntriesFrom;
        }
        // One list for all the references: a list of partners for each would be an allocation each.
        std::vector<std::pair<QString, int>> byReference;
        for (const QVariantList& r : db.ExecuteRows(sql, values))
            if (const int id = r[1].toInt(); id != 0)
                byReference.emplace_back(r[0].toString().trimmed(), id);
        std::sort(byReference.begin(), byReference.end());
        byReference.erase(std::unique(byReference.begin(), byReference.end()), byReference.end());
        known = books.ReferencePartners.emplace(partnerType, std::move(byReference)).first;
    }
    const std::vector<std::pair<QString, int>>& all = known->second;
    const auto first =
        std::lower_bound(all.begin(), all.end(), reference,
                         [](const std::pair<QString, int>& p, const QString& r) { return p.first < r; });
    auto last = first;
    while (last != all.end() && last->first == reference)
        ++last;
    return {first, last};
}

qint64 StatementMatchCents(double amount)
{
    return std::llabs(MoneyCents(amount));
}

// The entry's columns the matching sets, with their types.
enum TStatementMatchColumn {
    smMatchValue,
    smPartnerId,
    smPartnerType,
    smCurrencyId,
    smCdtAmount,
    smDbtAmount,
    smAmount,
    smPartnerName,
    smSumma1,
    smSumma2,
    smColumns
};
const char* const StatementMatchColumns[smColumns] = {
    "MATCHVALUE SMALLINT", "PARTNERID INTEGER", "PARTNERTYPE SMALLINT", "CURRENCYID INTEGER",
    "CDTAMOUNT FLOAT",     "DBTAMOUNT FLOAT",   "AMOUNT FLOAT",         "PARTNERNAME VARCHAR(140)",
    "SUMMA1 FLOAT",        "SUMMA2 FLOAT"};

QString StatementMatchColumnName(int column)
{
    return QString::fromLatin1(StatementMatchColumns[column]).section(QLatin1Char(' '), 0, 0);
}

// The entry's columns the matching sets, written in one statement when it is done (nothing between
// reads them back), or in an import's one update of its kept entries when it ends.
class TStatementMatchWrite {
public:
    void Set(TStatementMatchColumn column, const QVariant& value)
    {
        FValues[column] = value;
        FSet[column] = true;
    }
    void Write(TDatabase& db, TStatementMatchBooks& books, int entryId) const
    {
        if (books.LinesAtFinish) {
            if (!books.Updates) {
                QStringList columns;
                for (const char* column : StatementMatchColumns)
                    columns << QLatin1String(column);
                books.Updates = std::make_unique<TRowsUpdate>(
                    db, QStringLiteral("BIMPORT"), QStringLiteral("M_StatementMatch"),
                    QStringList{QStringLiteral("ID INTEGER")}, columns);
            }
            // A column the entry leaves is null here, which the update leaves as it is.
            books.Updates->Add({entryId}, QVariantList(FValues, FValues + smColumns));
            return;
        }
        QStringList sets;
        QVariantList values;
        for (int c = 0; c < smColumns; ++c)
            if (FSet[c]) {
                sets << StatementMatchColumnName(c) + QStringLiteral(" = ?");
                values << FValues[c];
            }
        values << entryId;
        db.Execute(QStringLiteral("update BIMPORT set %1 where ID = ?").arg(sets.join(QStringLiteral(", "))),
                   values);
    }

private:
    QVariant FValues[smColumns];
    bool FSet[smColumns] = {};
};

class TStatementMatcher {
public:
    TStatementMatcher(TDatabase& db, int entryId, const TStatementMatchContext& context)
        : FDb(db), FEntryId(entryId), FContext(context)
    {
    }
    bool Run();

private:
    void Steps(const TStatementMatchEntry& e);
    TStatementMatchBooks& Books();
    int CurrencyId(const QString& code);
    bool Dropped(const TStatementMatchEntry& e);
    int Setting(const char* key);
    QSet<int>& LineKeys();
    void FeeOrInterestLine(const TStatementMatchEntry& e, const char* accountSetting);
    bool Covers(double items) const;
    void Propose(const std::vector<TStatementMatchLine>& lines);
    void Settle(const TStatementMatchEntry& e);

    TDatabase& FDb;
    int FEntryId;
    const TStatementMatchContext& FContext;
    std::shared_ptr<TStatementMatchBooks> FBooks;
    TStatementMatchWrite FWrite;
    // The partners' lists the reference search read for this entry, by partner and kind.
    std::map<std::pair<int, int>, std::vector<TEntryOpenItem>> FListed;
    double FAmount = 0;   // signed
    double FLinesSum = 0; // the fee and interest lines
    int FPartnerId = 0;
    int FPartnerType = 0;
    int FCurrencyId = 0;
    bool FMatched = false;
};

TStatementMatchBooks& TStatementMatcher::Books()
{
    if (!FBooks)
        FBooks = FContext.Books ? FContext.Books : NewStatementMatchBooks();
    return *FBooks;
}

int TStatementMatcher::CurrencyId(const QString& code)
{
    QHash<QString, int>& ids = Books().CurrencyIds;
    if (const auto known = ids.constFind(code); known != ids.cend())
        return *known;
    return ids[code] = GetCurrencyIdByCode(FDb, code);
}

bool TStatementMatcher::Dropped(const TStatementMatchEntry& e)
{
    if (e.Currency.compare(FContext.BaseCurrencyCode, Qt::CaseInsensitive) != 0)
        return true;
    if (e.Reference.isEmpty())
        return false;
    // On a bank payment already, or kept earlier in this import (a reference twice in the file): an
    // earlier row with the reference that this matching has not dropped.
    if (Books().OnPayments.contains(FEntryId))
        return true;
    TStatementMatchBooks& books = Books();
    const auto same = books.ByReference.find(e.Reference.toCaseFolded());
    if (same == books.ByReference.end())
        return false;
    // The first row of the reference this matching has not dropped; rows are only ever dropped.
    const std::vector<int>& ids = same->Ids;
    while (same->Dropped < ids.size() && books.Dropped.contains(ids[same->Dropped]))
        ++same->Dropped;
    return same->Dropped < ids.size() && ids[same->Dropped] < FEntryId;
}

QSet<int>& TStatementMatcher::LineKeys()
{
    std::optional<QSet<int>>& keys = Books().LineKeys;
    if (!keys) {
        // Read once per import: no other workstation writes lines while the import holds the worklist.
        keys.emplace();
        for (const QVariantList& r : FDb.ExecuteRows(QStringLiteral(
                 "select distinct TIMESTAMPID from BIMPORTDETAILS where TIMESTAMPID is not null")))
            keys->insert(r[0].toInt());
    }
    return *keys;
}

int TStatementMatcher::Setting(const char* key)
{
    QHash<QString, int>& settings = Books().Settings;
    const QString name = QLatin1String(key);
    if (const auto known = settings.constFind(name); known != settings.cend())
        return *known;
    return settings[name] = GetUserSetting(FDb, name).toInt();
}

// A proposed line's text (an item's label, a fee's or interest's description), as the entry editor
// stores it: a text its column cannot hold refuses the import naming the column, as the editor
// refuses it; it is never cut. columnSize: the column's, looked up once per import.
QString ProposalLineText(const QString& label, int columnSize)
{
    if ((columnSize == 0 || label.size() <= columnSize) && !label.contains(QChar(0)))
        return label;
    if (const QString refusal = CheckColumnText("BIMPORTDETAILS", "WDESC", label, label); !refusal.isEmpty())
        throw EDatabaseError(refusal);
    return label;
}

void TStatementMatcher::FeeOrInterestLine(const TStatementMatchEntry& e, const char* accountSetting)
{
    const int account = Setting(accountSetting);
    const int division = Setting("bankimport-division");
    FDb.Execute(QStringLiteral("insert into BIMPORTDETAILS (BIMPORTID, MODULEID, WDESC, AMOUNT, ACCOUNTID, "
                               "DIVISIONID, QUANTITY, PRICE, PROJECTSUM, EXPENSESUM, TIMESTAMPID) values "
                               "(?, 'W', ?, ?, ?, ?, 1, ?, 0, 0, ?)"),
                {FEntryId, ProposalLineText(e.Description, Books().LineTextSize), e.Amount, account, division,
                 e.Amount, NewTimestampId(FDb, {}, &LineKeys())});
    FLinesSum += e.Amount;
}

bool TStatementMatcher::Covers(double items) const
{
    if (FPartnerId == 0)
        return false;
    return EntryMatchValue(true, EntryTotals(FPartnerType, FAmount, FLinesSum, items).Difference) == 1;
}

void TStatementMatcher::Propose(const std::vector<TStatementMatchLine>& lines)
{
    double sum = 0;
    for (const TStatementMatchLine& l : lines) {
        const TEntryOpenItem& i = *l.Item;
        // The lists were read without descriptions: only the proposed items need theirs.
        QVariantList values{FEntryId,
                            i.ModuleId,
                            RoundMoney(l.Amount),
                            i.InvoiceId,
                            i.BPaymentId,
                            i.PaidId,
                            ProposalLineText(DescribeEntryOpenItem(i, FPartnerType, &Books().OpenItems),
                                             Books().LineTextSize)};
        TStatementMatchBooks& books = Books();
        if (books.LinesAtFinish) {
            if (!books.Lines)
                books.Lines = std::make_unique<TImportBulkInsert>(
                    FDb, QStringLiteral("BIMPORTDETAILS"),
                    QStringList{QStringLiteral("BIMPORTID"), QStringLiteral("MODULEID"),
                                QStringLiteral("AMOUNT"), QStringLiteral("DOCUMENTID"),
                                QStringLiteral("BPAYMENTID"), QStringLiteral("PAIDID"),
                                QStringLiteral("WDESC")});
            books.Lines->Add(std::move(values));
        } else {
            FDb.Execute(QStringLiteral("insert into BIMPORTDETAILS (BIMPORTID, MODULEID, AMOUNT, DOCUMENTID, "
                                       "BPAYMENTID, PAIDID, WDESC) values (?, ?, ?, ?, ?, ?, ?)"),
                        values);
        }
        NoteStatementLine(Books().OpenItems, i.PaidId, i.ModuleId, FEntryId);
        sum += RoundMoney(l.Amount);
    }
    FWrite.Set(smSumma1, RoundMoney(sum));
    FWrite.Set(smMatchValue, 1);
    FMatched = true;
}

// The settlement tries after the partner is known, the first that covers the amount wins.
void TStatementMatcher::Settle(const TStatementMatchEntry& e)
{
    TEntryOpenItemQuery q;
    q.PartnerId = FPartnerId;
    q.PartnerType = FPartnerType;
    q.Date = e.BookingDate;
    q.CurrencyId = FCurrencyId;
    q.EntryId = FEntryId;
    q.ArchiveBatchCodeId = FContext.ArchiveBatchCodeId;
    q.Memo = &Books().OpenItems;
    q.Described = false;
    // The list the reference search read for the partner is this list: nothing was written between.
    const auto listed = FListed.find({FPartnerId, FPartnerType});
    const std::vector<TEntryOpenItem> items =
        listed != FListed.end() ? std::move(listed->second) : ListEntryOpenItems(FDb, q);

    // The payment order numbered as the entry's document, with the entry's reference.
    bool numbered = false;
    const int order = e.Document.toInt(&numbered);
    if (numbered && order != 0) {
        std::vector<TStatementMatchLine> ordered;
        double sum = 0;
        for (const TEntryOpenItem& i : items)
            if (i.BPaymentId != 0 && i.BPaymentNr == order && i.ReferenceNr.trimmed() == e.ReferenceNr) {
                const double line = StatementMatchOrderLine(FDb, i);
                ordered.push_back({&i, line});
                sum += RoundMoney(line);
            }
        if (!ordered.empty() && Covers(sum))
            return Propose(ordered);
        const TStatementMatchLine* oldest = nullptr;
        for (const TStatementMatchLine& l : ordered)
            if (StatementMatchCents(l.Amount) == StatementMatchCents(FAmount) &&
                (!oldest || StatementMatchOlder(l.Item, oldest->Item)))
                oldest = &l;
        if (oldest && Covers(oldest->Amount))
            return Propose({*oldest});
    }

    // The reference with the amount.
    const TEntryOpenItem* oldest = nullptr;
    for (const TEntryOpenItem& i : items)
        if (i.ReferenceNr.trimmed() == e.ReferenceNr &&
            StatementMatchCents(i.Unpaid) == StatementMatchCents(FAmount) &&
            (!oldest || StatementMatchOlder(&i, oldest)))
            oldest = &i;
    if (oldest && Covers(oldest->Unpaid))
        return Propose({{oldest, oldest->Unpaid}});

    // The document numbers the description names.
    // An entry of 0 naming no document is covered by nothing: matched, without lines.
    std::vector<TStatementMatchLine> named;
    double sum = 0;
    for (const TEntryOpenItem& i : items)
        if (ContainsWord(e.Description, i.Nr.trimmed())) {
            named.push_back({&i, i.Unpaid});
            sum += RoundMoney(i.Unpaid);
        }
    if ((!named.empty() || StatementMatchCents(FAmount) == 0) && Covers(sum))
        Propose(named);
}

bool TStatementMatcher::Run()
{
    const TStatementMatchEntry* read = StatementMatchRead(FDb, Books(), FEntryId);
    if (!read)
        return false;
    if (Dropped(*read)) {
        FDb.Execute(QStringLiteral("delete from BIMPORTDETAILS where BIMPORTID = ?"), {FEntryId});
        FDb.Execute(QStringLiteral("delete from BIMPORT where ID = ?"), {FEntryId});
        Books().Dropped.insert(FEntryId);
        Books().Entries.erase(FEntryId);
        return false;
    }
    Steps(*read);
    FWrite.Write(FDb, Books(), FEntryId);
    return true;
}

// The steps after the entry is kept; its columns go to FWrite.
void TStatementMatcher::Steps(const TStatementMatchEntry& e)
{
    FWrite.Set(smMatchValue, 0);
    FWrite.Set(smPartnerId, 0);

    const bool fee = IsBankFee(e.PrtryCode, e.SubFmlyCode);
    const bool interest = IsBankInterest(e.PrtryCode, e.FmlyCode, e.SubFmlyCode);
    int settingPartner = 0;
    if (fee) {
        FeeOrInterestLine(e, "default-accounts-15");
        settingPartner = Setting("bankimport-vendor");
        FPartnerType = 1;
    }
    if (interest) {
        FeeOrInterestLine(e, "default-accounts-16");
        settingPartner = Setting("bankimport-customer");
        FPartnerType = 0;
    }
    FPartnerId = settingPartner;

    // The side: money out is negative and sought among vendors, money in among customers.
    FCurrencyId = CurrencyId(e.Currency);
    std::optional<int> sought;
    QString partnerName;
    FAmount = e.Amount;
    if (e.Side == QLatin1String("DBIT")) {
        FAmount = -e.Amount;
        partnerName = e.CreditorName;
        sought = 1;
        FWrite.Set(smCurrencyId, FCurrencyId);
        FWrite.Set(smDbtAmount, e.Amount);
        FWrite.Set(smCdtAmount, 0);
        FWrite.Set(smPartnerName, partnerName);
        FWrite.Set(smAmount, FAmount);
    } else if (e.Side == QLatin1String("CRDT")) {
        partnerName = e.DebtorName;
        sought = 0;
        FWrite.Set(smCurrencyId, FCurrencyId);
        FWrite.Set(smCdtAmount, e.Amount);
        FWrite.Set(smDbtAmount, 0);
        FWrite.Set(smPartnerName, partnerName);
    } else {
        FWrite.Set(smCurrencyId, FCurrencyId);
    }

    if (!fee && sought) {
        TStatementMatchBooks& names = Books();
        if (const int byName = StatementMatchByName(FDb, names, partnerName, *sought, false)) {
            FPartnerId = byName;
            FPartnerType = *sought;
        } else if (FPartnerId == 0) {
            if (const int normalised = StatementMatchByName(FDb, names, partnerName, *sought, true)) {
                FPartnerId = normalised;
                FPartnerType = *sought;
            }
        }
        if (FPartnerId == 0 && !e.ReferenceNr.isEmpty()) {
            // The reference among the open items of every partner of the side, for this entry's date
            // and currency: one partner carrying it gives the partner.
            TEntryOpenItemQuery q;
            q.PartnerType = *sought;
            q.Date = e.BookingDate;
            q.CurrencyId = FCurrencyId;
            q.EntryId = FEntryId;
            q.ArchiveBatchCodeId = FContext.ArchiveBatchCodeId;
            q.Memo = &Books().OpenItems;
            q.Described = false;
            // Only the partners whose items may carry the reference are listed, each on its own.
            QSet<int> partners;
            for (const auto& [reference, candidate] :
                 StatementReferencePartners(FDb, Books(), *sought, e.ReferenceNr)) {
                q.PartnerId = candidate;
                const std::vector<TEntryOpenItem>& items = FListed[{candidate, *sought}] =
                    ListEntryOpenItems(FDb, q);
                for (const TEntryOpenItem& i : items)
                    if (i.ReferenceNr.trimmed() == e.ReferenceNr)
                        partners.insert(i.PartnerId);
            }
            if (partners.size() == 1) {
                if (const TEntryOpenItemMemo::TContact* contact =
                        MemoContact(FDb, Books().OpenItems, *partners.begin())) {
                    FPartnerId = *partners.begin();
                    FPartnerType = contact->RelationType == 1 ? 1 : 0;
                    partnerName = contact->Name;
                    FWrite.Set(smPartnerName, partnerName);
                }
            }
        }
    }
    if (FPartnerId != 0) {
        FWrite.Set(smPartnerId, FPartnerId);
        FWrite.Set(smPartnerType, FPartnerType);
        FWrite.Set(smSumma2, RoundMoney(FLinesSum));
    } else if (FLinesSum != 0) {
        FWrite.Set(smSumma2, RoundMoney(FLinesSum));
    }

    if ((fee || interest) && FPartnerId != 0 && Covers(0)) {
        FWrite.Set(smMatchValue, 1);
        return;
    }
    if (FPartnerId != 0 && !FMatched)
        Settle(e);
}

} // namespace

bool ContainsWord(const QString& text, const QString& word)
{
    QString copy = text;
    for (QChar& c : copy)
        if (c == QLatin1Char(';') || c == QLatin1Char(':') || c == QLatin1Char(',') || c == QLatin1Char('.'))
            c = QLatin1Char(' ');
    copy = copy.trimmed();
    if (copy.isEmpty() || word.isEmpty())
        return false;
    for (qsizetype at = copy.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = copy.indexOf(word, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + word.size();
        if ((at == 0 || StatementMatchDelimiter(copy[at - 1])) &&
            (end == copy.size() || StatementMatchDelimiter(copy[end])))
            return true;
    }
    return false;
}

QString NormalizedPartnerName(const QString& name)
{
    static constexpr QStringView forms[] = {u"AS", u"OÜ", u"MTÜ", u"FIE", u"SA", u"KÜ", u"OY"};
    // Every contact's name and every entry's is normalised: the words are viewed in place.
    const QString upper = name.toUpper();
    QString joined;
    joined.reserve(upper.size());
    for (const QStringView word : QStringView(upper).tokenize(u' ', Qt::SkipEmptyParts)) {
        const QStringView w = word.trimmed();
        if (std::find(std::begin(forms), std::end(forms), w) == std::end(forms))
            joined += w;
    }
    return joined.left(255);
}

bool MatchStatementEntry(TDatabase& db, int entryId, const TStatementMatchContext& context)
{
    return TStatementMatcher(db, entryId, context).Run();
}
