#include "bankfiles/uStatementMatch.h"

#include "app/uLocalization.h"
#include "app/uSettings.h"
#include "bankfiles/uStatementEntry.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStoredDate.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <map>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// The entry as the matching reads it.
struct TStatementMatchEntry {
    QString Reference; // ACCSERVICERREF
    QString Currency;
    QString Side; // CDTDBTIND
    double Amount = 0;
    QString DebtorName, CreditorName;
    QString Document, ReferenceNr, Description;
    QString PrtryCode, FmlyCode, SubFmlyCode;
    TDateTime BookingDate = 0;
};

std::optional<TStatementMatchEntry> StatementMatchRead(TDatabase& db, int entryId)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral("select ACCSERVICERREF, CURRENCY, CDTDBTIND, AMOUNT, DBTRNAME, CDTRNAME, DOCUMENT, "
                       "REFERENCENR, DESCRIPTION, TRXPRTRYCODE, TRXFMLYCODE, TRXSUBFMLYCODE, BOOKINGDATE "
                       "from BIMPORT where ID = ?"),
        {entryId});
    if (rows.empty())
        return std::nullopt;
    const QVariantList& r = rows.front();
    TStatementMatchEntry e;
    e.Reference = r[0].toString().trimmed();
    e.Currency = r[1].toString().trimmed();
    e.Side = r[2].toString().trimmed();
    e.Amount = r[3].toDouble();
    e.DebtorName = r[4].toString().trimmed();
    e.CreditorName = r[5].toString().trimmed();
    e.Document = r[6].toString().trimmed();
    e.ReferenceNr = r[7].toString().trimmed();
    e.Description = r[8].toString();
    e.PrtryCode = r[9].toString().trimmed();
    e.FmlyCode = r[10].toString().trimmed();
    e.SubFmlyCode = r[11].toString().trimmed();
    e.BookingDate = StoredDay(r[12]);
    return e;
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

struct TStatementMatchBooks {
    struct TName {
        int Id = 0;
        QString Exact, Normalised;
    };
    std::map<int, std::vector<TName>> ByRelation; // by relation type, in id order
    QHash<QString, int> CurrencyIds;              // by code as the entries write it
    TEntryOpenItemMemo OpenItems;
};

std::shared_ptr<TStatementMatchBooks> NewStatementMatchBooks()
{
    return std::make_shared<TStatementMatchBooks>();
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
    int found = 0;
    for (const TStatementMatchBooks::TName& n : StatementMatchNamesOf(db, names, relationType)) {
        if ((normalised ? n.Normalised : n.Exact).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        if (found != 0)
            return 0;
        found = n.Id;
    }
    return found;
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
// payment orders carrying it. Each is read by index, never the whole list of open items.
std::vector<int> StatementReferencePartners(TDatabase& db, int partnerType, const QString& reference)
{
    const bool vendor = partnerType == 1;
    QString sql =
        QStringLiteral("select p.PARTNERID from %1 d join PAID p on p.%2 = d.ID where d.REFERENCENR = ?")
            .arg(vendor ? QStringLiteral("BILLS") : QStringLiteral("INVOICES"),
                 vendor ? QStringLiteral("BILLID") : QStringLiteral("INVOICEID"));
    QVariantList values{reference};
    if (vendor) {
        sql +=
            QStringLiteral(" union select AutoInc from CONTACTS where REFERENCENR = ? and "
                           "COALESCE(ISTAXCOLLECTOR, 0) <> 0 union select t.PARTNERID from BPAYMENTS b join "
                           "BPAYMENTDETAILS bd on bd.PAYMENTID = b.ID join PAID2 t on t.ID = bd.PAIDID where "
                           "b.REFERENCENR = ? and bd.MODULEID = 'T'");
        values << reference << reference;
    }
    std::vector<int> partners;
    for (const QVariantList& r : db.ExecuteRows(sql, values))
        if (const int id = r[0].toInt(); id != 0)
            partners.push_back(id);
    std::sort(partners.begin(), partners.end());
    return partners;
}

qint64 StatementMatchCents(double amount)
{
    return std::llabs(MoneyCents(amount));
}

// The entry's columns the matching sets, written in one statement when it is done: nothing between
// reads them back.
class TStatementMatchWrite {
public:
    void Set(const char* column, const QVariant& value)
    {
        const QString name = QLatin1String(column);
        const qsizetype at = FColumns.indexOf(name);
        if (at >= 0) {
            FValues[at] = value;
            return;
        }
        FColumns << name;
        FValues << value;
    }
    void Write(TDatabase& db, int entryId) const
    {
        QVariantList values = FValues;
        values << entryId;
        db.Execute(QStringLiteral("update BIMPORT set %1 = ? where ID = ?")
                       .arg(FColumns.join(QStringLiteral(" = ?, "))),
                   values);
    }

private:
    QStringList FColumns;
    QVariantList FValues;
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
    // On a bank payment already, or kept earlier in this import (a reference twice in the file). Both
    // are looked up by their case-blind index, so the check does not grow with the books.
    return FDb
        .ExecuteScalar(
            QStringLiteral("select 1 from PAYMENTS where BANKIMPORTREF = ? COLLATE NOCASE union "
                           "select 1 from BIMPORT where ACCSERVICERREF = ? COLLATE NOCASE and ID < ?"),
            {e.Reference, e.Reference, FEntryId})
        .isValid();
}

void TStatementMatcher::FeeOrInterestLine(const TStatementMatchEntry& e, const char* accountSetting)
{
    const int account = GetUserSetting(FDb, QLatin1String(accountSetting)).toInt();
    const int division = GetUserSetting(FDb, QStringLiteral("bankimport-division")).toInt();
    FDb.Execute(
        QStringLiteral("insert into BIMPORTDETAILS (BIMPORTID, MODULEID, WDESC, AMOUNT, ACCOUNTID, "
                       "DIVISIONID, QUANTITY, PRICE, PROJECTSUM, EXPENSESUM, TIMESTAMPID) values "
                       "(?, 'W', ?, ?, ?, ?, 1, ?, 0, 0, ?)"),
        {FEntryId, e.Description.left(100), e.Amount, account, division, e.Amount, NewTimestampId(FDb)});
    FLinesSum += e.Amount;
}

bool TStatementMatcher::Covers(double items) const
{
    if (FPartnerId == 0 || StatementMatchCents(FAmount) == 0)
        return false;
    return EntryMatchValue(true, EntryTotals(FPartnerType, FAmount, FLinesSum, items).Difference) == 1;
}

void TStatementMatcher::Propose(const std::vector<TStatementMatchLine>& lines)
{
    double sum = 0;
    for (const TStatementMatchLine& l : lines) {
        const TEntryOpenItem& i = *l.Item;
        FDb.Execute(QStringLiteral("insert into BIMPORTDETAILS (BIMPORTID, MODULEID, AMOUNT, DOCUMENTID, "
                                   "BPAYMENTID, PAIDID, WDESC) values (?, ?, ?, ?, ?, ?, ?)"),
                    {FEntryId, i.ModuleId, RoundMoney(l.Amount), i.InvoiceId, i.BPaymentId, i.PaidId,
                     i.Description.left(100)});
        sum += RoundMoney(l.Amount);
    }
    FWrite.Set("SUMMA1", RoundMoney(sum));
    FWrite.Set("MATCHVALUE", 1);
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
    std::vector<TStatementMatchLine> named;
    double sum = 0;
    for (const TEntryOpenItem& i : items)
        if (ContainsWord(e.Description, i.Nr.trimmed())) {
            named.push_back({&i, i.Unpaid});
            sum += RoundMoney(i.Unpaid);
        }
    if (!named.empty() && Covers(sum))
        Propose(named);
}

bool TStatementMatcher::Run()
{
    const std::optional<TStatementMatchEntry> read = StatementMatchRead(FDb, FEntryId);
    if (!read)
        return false;
    if (Dropped(*read)) {
        FDb.Execute(QStringLiteral("delete from BIMPORTDETAILS where BIMPORTID = ?"), {FEntryId});
        FDb.Execute(QStringLiteral("delete from BIMPORT where ID = ?"), {FEntryId});
        return false;
    }
    Steps(*read);
    FWrite.Write(FDb, FEntryId);
    return true;
}

// The steps after the entry is kept; its columns go to FWrite.
void TStatementMatcher::Steps(const TStatementMatchEntry& e)
{
    FWrite.Set("MATCHVALUE", 0);
    FWrite.Set("PARTNERID", 0);

    const bool fee = IsBankFee(e.PrtryCode, e.SubFmlyCode);
    const bool interest = IsBankInterest(e.PrtryCode, e.FmlyCode, e.SubFmlyCode);
    int settingPartner = 0;
    if (fee) {
        FeeOrInterestLine(e, "default-accounts-15");
        settingPartner = GetUserSetting(FDb, QStringLiteral("bankimport-vendor")).toInt();
        FPartnerType = 1;
    }
    if (interest) {
        FeeOrInterestLine(e, "default-accounts-16");
        settingPartner = GetUserSetting(FDb, QStringLiteral("bankimport-customer")).toInt();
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
        FWrite.Set("CURRENCYID", FCurrencyId);
        FWrite.Set("DBTAMOUNT", e.Amount);
        FWrite.Set("CDTAMOUNT", 0);
        FWrite.Set("PARTNERNAME", partnerName);
        FWrite.Set("AMOUNT", FAmount);
    } else if (e.Side == QLatin1String("CRDT")) {
        partnerName = e.DebtorName;
        sought = 0;
        FWrite.Set("CURRENCYID", FCurrencyId);
        FWrite.Set("CDTAMOUNT", e.Amount);
        FWrite.Set("DBTAMOUNT", 0);
        FWrite.Set("PARTNERNAME", partnerName);
    } else {
        FWrite.Set("CURRENCYID", FCurrencyId);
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
            // Only the partners whose items may carry the reference are listed, each on its own.
            QSet<int> partners;
            for (const int candidate : StatementReferencePartners(FDb, *sought, e.ReferenceNr)) {
                q.PartnerId = candidate;
                const std::vector<TEntryOpenItem>& items = FListed[{candidate, *sought}] =
                    ListEntryOpenItems(FDb, q);
                for (const TEntryOpenItem& i : items)
                    if (i.ReferenceNr.trimmed() == e.ReferenceNr)
                        partners.insert(i.PartnerId);
            }
            if (partners.size() == 1) {
                const auto contact = FDb.ExecuteRows(
                    QStringLiteral("select RELATIONTYPE, Company from CONTACTS where AutoInc = ?"),
                    {*partners.begin()});
                if (!contact.empty()) {
                    FPartnerId = *partners.begin();
                    FPartnerType = contact.front()[0].toInt() == 1 ? 1 : 0;
                    partnerName = contact.front()[1].toString().trimmed();
                    FWrite.Set("PARTNERNAME", partnerName);
                }
            }
        }
    }
    if (FPartnerId != 0) {
        FWrite.Set("PARTNERID", FPartnerId);
        FWrite.Set("PARTNERTYPE", FPartnerType);
        FWrite.Set("SUMMA2", RoundMoney(FLinesSum));
    } else if (FLinesSum != 0) {
        FWrite.Set("SUMMA2", RoundMoney(FLinesSum));
    }

    if ((fee || interest) && FPartnerId != 0 && Covers(0)) {
        FWrite.Set("MATCHVALUE", 1);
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
    static const QSet<QString> forms{QStringLiteral("AS"),  QStringLiteral("OÜ"), QStringLiteral("MTÜ"),
                                     QStringLiteral("FIE"), QStringLiteral("SA"), QStringLiteral("KÜ"),
                                     QStringLiteral("OY")};
    QString joined;
    for (const QString& word : name.toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString w = word.trimmed();
        if (!forms.contains(w))
            joined += w;
    }
    return joined.left(255);
}

bool MatchStatementEntry(TDatabase& db, int entryId, const TStatementMatchContext& context)
{
    return TStatementMatcher(db, entryId, context).Run();
}
