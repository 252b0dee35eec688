#include "bankfiles/uCamtReader.h"

#include "app/uLocalization.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "platform/xml/uXmlDocument.h"

#include <QCryptographicHash>
#include <QHash>
#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <optional>

namespace {

// Lookups go through the entry's elements listed once (TXmlSubtree); outside an entry, as in the
// header, an empty list leaves them to the nodes.
const TXmlSubtree NoSubtree;

// The text of the first direct child, empty when none.
QString CamtChild(const TXmlNode& node, const char* name, const TXmlSubtree& tree = NoSubtree)
{
    return tree.ChildText(node, QLatin1StringView(name));
}

TXmlNode CamtFind(const TXmlNode& node, const char* name, const TXmlSubtree& tree = NoSubtree)
{
    return tree.Find(node, QLatin1StringView(name));
}

// Each step the first element of that name below the one before.
TXmlNode CamtAlong(const TXmlSubtree& tree, TXmlNode node, std::initializer_list<const char*> steps)
{
    for (const char* step : steps)
        node = CamtFind(node, step, tree);
    return node;
}

// An amount as the standard writes it: digits with "." (or ",") before the fraction; nothing else, so
// "NaN", "1e3", a sign or an empty amount are no amount.
std::optional<double> CamtAmount(const QString& text)
{
    const QStringView t = QStringView(text).trimmed();
    // Checked character by character, without a pattern or a copy of the text: a file holds thousands.
    QVarLengthArray<char, 32> digits;
    qsizetype separator = -1;
    for (const QChar c : t) {
        char16_t u = c.unicode();
        if (u == u'.' || u == u',') {
            if (separator >= 0 || digits.isEmpty())
                return std::nullopt;
            separator = digits.size();
            u = u'.';
        } else if (u < u'0' || u > u'9') {
            return std::nullopt;
        }
        digits.append(char(u));
    }
    if (digits.isEmpty() || separator == digits.size() - 1)
        return std::nullopt;
    double value = 0;
    const char* const last = digits.data() + digits.size();
    const auto [end, error] = std::from_chars(digits.data(), last, value);
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Whether the text is an xs:date's zone: "Z", or "+hh:mm" / "-hh:mm".
bool CamtDateZone(QStringView zone)
{
    if (zone == QLatin1StringView("Z"))
        return true;
    const auto digit = [&](qsizetype i) {
        return zone[i] >= QLatin1Char('0') && zone[i] <= QLatin1Char('9');
    };
    return zone.size() == 6 && (zone[0] == QLatin1Char('+') || zone[0] == QLatin1Char('-')) && digit(1) &&
           digit(2) && zone[3] == QLatin1Char(':') && digit(4) && digit(5);
}

// The date an ISO 8601 date or date-time names as written ('yyyy-mm-dd', whatever its time and zone);
// empty when it is missing, unreadable or not after the zero date. A date with a zone is that day.
QString CamtDate(const QString& text)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.size() < 10 || t[4] != QLatin1Char('-') || t[7] != QLatin1Char('-') ||
        (t.size() > 10 && t[10] != QLatin1Char('T') && !CamtDateZone(t.mid(10))))
        return {};
    bool okYear = false, okMonth = false, okDay = false;
    const int year = t.left(4).toInt(&okYear);
    const int month = t.mid(5, 2).toInt(&okMonth);
    const int day = t.mid(8, 2).toInt(&okDay);
    TDateTime date = 0;
    if (!okYear || !okMonth || !okDay || !TryEncodeDate(year, month, day, date) || date <= 0)
        return {};
    return t.left(10).toString();
}

// The date of a date element (ValDt, BookgDt): its Dt, or the date of its DtTm.
QString CamtDateOf(const TXmlNode& node, const TXmlSubtree& tree)
{
    if (!node)
        return {};
    const QString date = CamtDate(CamtChild(node, "Dt", tree));
    return date.isEmpty() ? CamtDate(CamtChild(node, "DtTm", tree)) : date;
}

QString CamtShortDate(const QString& isoDate)
{
    if (isoDate.isEmpty())
        return {};
    return DateToStr(
        EncodeDate(isoDate.left(4).toInt(), isoDate.mid(5, 2).toInt(), isoDate.mid(8, 2).toInt()));
}

// A name the standard's later versions put one level deeper (Dbtr/Pty/Nm).
QString CamtPartyName(const TXmlNode& party, const TXmlSubtree& tree = NoSubtree)
{
    const QString name = CamtChild(party, "Nm", tree);
    return name.isEmpty() ? CamtChild(tree.Child(party, QLatin1StringView("Pty")), "Nm", tree) : name;
}

struct TCamtAccount {
    QString Number, Currency;
};

// The report's account: its IBAN, else the number of another scheme (Othr/Id); its currency as the
// file gives it, else that of the company's own account of that number (in the base currency when
// the company keeps the number in several).
TCamtAccount CamtAccountOf(TDatabase& database, const TXmlNode& report, const QString& baseCurrencyCode)
{
    const TXmlNode account = CamtFind(report, "Acct");
    const TXmlNode id = CamtFind(account, "Id");
    TCamtAccount a{CamtChild(id, "IBAN").trimmed(), CamtChild(account, "Ccy").trimmed()};
    if (a.Number.isEmpty())
        a.Number = CamtChild(CamtFind(id, "Othr"), "Id").trimmed();
    if (a.Currency.isEmpty() && !a.Number.isEmpty()) {
        const auto rows = database.ExecuteRows(
            QStringLiteral("select c.CODE from BANK b join CURRENCIES c on c.ID = b.CURRENCYID where "
                           "b.BANKACCOUNTNR = ? order by b.ID"),
            {a.Number});
        for (const QVariantList& r : rows)
            if (r[0].toString().trimmed() == baseCurrencyCode || a.Currency.isEmpty())
                a.Currency = r[0].toString().trimmed();
    }
    return a;
}

// Whether the bank's reference names the entry: "NONREF" is the standard's "no reference".
bool CamtRealReference(const QString& reference)
{
    const QString r = reference.trimmed();
    return !r.isEmpty() && r.compare(QLatin1String("NONREF"), Qt::CaseInsensitive) != 0;
}

// One entry read field by field; remittance gets the entry's free remittance text and amountRead
// whether the entry's amount is one.
TCamtEntry CamtEntry(const TXmlNode& ntry, TXmlSubtree& tree, QString& remittance, bool& amountRead)
{
    // Every lookup below is within the entry: its elements are listed once for all of them.
    tree.Reset(ntry);
    const auto find = [&tree](const TXmlNode& node, const char* name) { return CamtFind(node, name, tree); };
    const auto child = [&tree](const TXmlNode& node, const char* name) {
        return CamtChild(node, name, tree);
    };
    const auto along = [&tree](const TXmlNode& node, std::initializer_list<const char*> steps) {
        return CamtAlong(tree, node, steps);
    };
    TCamtEntry e;
    e.AccServicerRef = child(ntry, "AcctSvcrRef");
    TXmlNode amount = tree.Child(ntry, QLatin1StringView("Amt"));
    if (!amount)
        amount = find(ntry, "Amt");
    const std::optional<double> value = CamtAmount(amount.Text());
    amountRead = value.has_value();
    e.Amount = value.value_or(0);
    e.Currency = amount.Attribute(QLatin1StringView("Ccy"));
    const TXmlNode status = tree.Child(ntry, QLatin1StringView("Sts"));
    const TXmlNode statusCode = tree.Child(status, QLatin1StringView("Cd"));
    e.Status = (statusCode ? statusCode.Text() : status.Text()).trimmed();
    e.CdtDbtInd = child(ntry, "CdtDbtInd").trimmed();
    e.ValueDate = CamtDateOf(find(ntry, "ValDt"), tree);
    e.BookingDate = CamtDateOf(find(ntry, "BookgDt"), tree);
    if (e.BookingDate.isEmpty())
        e.BookingDate = e.ValueDate;
    const TXmlNode code = find(ntry, "BkTxCd");
    const TXmlNode domain = find(code, "Domn");
    e.TrxDomnCode = child(domain, "Cd");
    const TXmlNode family = find(domain, "Fmly");
    e.TrxFmlyCode = child(family, "Cd");
    e.TrxSubFmlyCode = child(family, "SubFmlyCd");
    const TXmlNode proprietary = find(code, "Prtry");
    e.TrxPrtryCode = child(proprietary, "Cd");
    e.TrxPrtryIssuer = child(proprietary, "Issr");

    // Of a batch entry only the first transaction's details are read; the amount stays the entry's.
    const TXmlNode details = along(ntry, {"NtryDtls", "TxDtls"});
    e.Document = child(find(details, "Refs"), "InstrId");
    const TXmlNode parties = find(details, "RltdPties");
    e.DbtrName = CamtPartyName(find(parties, "Dbtr"), tree);
    e.DbtrAccount = child(along(parties, {"DbtrAcct", "Id"}), "IBAN");
    e.CdtrName = CamtPartyName(find(parties, "Cdtr"), tree);
    e.CdtrAccount = child(along(parties, {"CdtrAcct", "Id"}), "IBAN");
    const TXmlNode remittanceInfo = find(details, "RmtInf");
    remittance = child(remittanceInfo, "Ustrd");
    e.ReferenceNr = child(along(remittanceInfo, {"Strd", "CdtrRefInf"}), "Ref");
    const QString rfb = GetRfbPart(remittance);
    const QString txt = GetTxtPart(remittance);
    if (e.ReferenceNr.isEmpty() && !rfb.isEmpty())
        e.ReferenceNr = rfb;
    e.Description = txt.isEmpty() ? remittance : txt;
    return e;
}

// The part after the first marker, up to the first other marker when that stands after it.
QString CamtPart(const QString& text, const QString& marker, const QString& other)
{
    if (text.size() < 5)
        return {};
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype start = at + marker.size();
    const qsizetype end = text.indexOf(other);
    return end < at ? text.mid(start) : text.mid(start, end - start);
}

} // namespace

TCamtKind CamtKindOf(const TXmlDocument& document)
{
    const QString uri = document.Root().NamespaceUri();
    if (uri.contains(QLatin1String(".052.")))
        return TCamtKind::AccountReport;
    if (uri.contains(QLatin1String(".053.")))
        return TCamtKind::Statement;
    return TCamtKind::Unknown;
}

void LoadStatementFile(TXmlDocument& document, const QString& path, qint64 maxBytes)
{
    document.LoadFromFile(path, TXmlReadLimits{true, maxBytes});
}

QString GetRfbPart(const QString& text)
{
    return CamtPart(text, QStringLiteral("/RFB/"), QStringLiteral("/TXT/"));
}

QString GetTxtPart(const QString& text)
{
    return CamtPart(text, QStringLiteral("/TXT/"), QStringLiteral("/RFB/"));
}

namespace {

// An entry's identity made from its parts: "Z" and the first 34 hex digits of their SHA-256, the
// 35 characters of a bank reference. Fixed so: companies keep the identities earlier imports gave.
QString EntryReferenceDigest(const QStringList& parts)
{
    const QByteArray digest =
        QCryptographicHash::hash(parts.join(QChar(0x1F)).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .toUpper();
    return QLatin1Char('Z') + QString::fromLatin1(digest.first(34));
}

} // namespace

QString DerivedEntryReference(const QString& account, const TCamtEntry& e, const QString& remittanceText,
                              int rank)
{
    const QStringList parts = {
        account,    e.BookingDate, e.ValueDate,    e.CdtDbtInd,          QString::number(e.Amount, 'f', 2),
        e.Currency, e.DbtrName,    e.DbtrAccount,  e.CdtrName,           e.CdtrAccount,
        e.Document, e.ReferenceNr, remittanceText, QString::number(rank)};
    return EntryReferenceDigest(parts);
}

QString KeyedEntryReference(const QString& account, const QString& bankReference, const TCamtEntry& e,
                            int rank)
{
    // "K" keeps these apart from the digests of what an entry says.
    const QStringList parts = {QStringLiteral("K"),
                               account,
                               bankReference.trimmed().toUpper(),
                               e.CdtDbtInd.trimmed(),
                               QString::number(RoundMoney(e.Amount), 'f', 2),
                               e.BookingDate,
                               QString::number(rank)};
    return EntryReferenceDigest(parts);
}

bool IsOwnBankAccount(TDatabase& database, const QString& accountNumber, int currencyId)
{
    if (accountNumber.isEmpty() || currencyId <= 0)
        return false;
    return database
        .ExecuteScalar(QStringLiteral("select 1 from BANK where BANKACCOUNTNR = ? and CURRENCYID = ?"),
                       {accountNumber, currencyId})
        .isValid();
}

TCamtRead ReadCamt(TDatabase& database, const TXmlDocument& document, TCamtKind kind,
                   const QString& baseCurrencyCode)
{
    TCamtRead read;
    if (kind == TCamtKind::Unknown) {
        read.Refusal = QLatin1String(CamtText::UnknownFile);
        return read;
    }
    const char* rootName = kind == TCamtKind::AccountReport ? "BkToCstmrAcctRpt" : "BkToCstmrStmt";
    const QString reportName = QLatin1String(kind == TCamtKind::AccountReport ? "Rpt" : "Stmt");
    const TXmlNode root = document.Root();
    const TXmlNode toCustomer = root.LocalName() == QLatin1String(rootName) ? root : CamtFind(root, rootName);
    if (!toCustomer || !CamtFind(toCustomer, "GrpHdr") || !toCustomer.Find(reportName)) {
        read.Refusal = QLatin1String(CamtText::IncorrectFormat);
        read.Reason = !toCustomer ? QStringLiteral("The file holds no %1.").arg(QLatin1String(rootName))
                      : !CamtFind(toCustomer, "GrpHdr")
                          ? QStringLiteral("%1 holds no GrpHdr.").arg(QLatin1String(rootName))
                          : QStringLiteral("%1 holds no %2.").arg(QLatin1String(rootName), reportName);
        return read;
    }

    // The first report in the base currency for one of the company's own accounts in that currency.
    const QList<TXmlNode> reports = toCustomer.Children(reportName);
    std::vector<TCamtAccount> accounts;
    accounts.reserve(size_t(reports.size()));
    for (const TXmlNode& report : reports)
        accounts.push_back(CamtAccountOf(database, report, baseCurrencyCode));
    TXmlNode chosen;
    TCamtAccount account;
    bool inBaseCurrency = false;
    for (qsizetype r = 0; r < reports.size(); ++r) {
        const TXmlNode& report = reports[r];
        const TCamtAccount& a = accounts[size_t(r)];
        // A report without a currency whose account the company does not keep is no own account's.
        if (!a.Currency.isEmpty() && a.Currency != baseCurrencyCode)
            continue;
        inBaseCurrency = true;
        if (IsOwnBankAccount(database, a.Number, GetCurrencyIdByCode(database, a.Currency))) {
            chosen = report;
            account = a;
            break;
        }
    }
    if (!inBaseCurrency) {
        read.Refusal = QLatin1String(CamtText::NotBaseCurrency) + QStringLiteral(" (") + baseCurrencyCode +
                       QLatin1Char(')');
        return read;
    }
    if (!chosen) {
        read.Refusal = QLatin1String(CamtText::NoOwnAccount);
        return read;
    }

    read.Header.Currency = account.Currency;
    read.Header.Account = account.Number;
    if (const TXmlNode period = CamtFind(chosen, "FrToDt")) {
        QStringList dates;
        for (const char* end : {"FrDtTm", "ToDtTm"})
            if (const QString date = CamtShortDate(CamtDate(CamtChild(period, end))); !date.isEmpty())
                dates << date;
        read.Header.Date = dates.join(QStringLiteral(" - "));
    }
    read.Header.Name = CamtPartyName(CamtFind(CamtFind(chosen, "Acct"), "Ownr"));

    // The entries of every report of the chosen account; another account's report belongs elsewhere.
    std::vector<QString> remittances;
    TXmlSubtree tree;
    for (qsizetype r = 0; r < reports.size(); ++r) {
        const TCamtAccount& a = accounts[size_t(r)];
        if (a.Number != account.Number || a.Currency != account.Currency)
            continue;
        for (const TXmlNode& ntry : reports[r].Children(QLatin1StringView("Ntry"))) {
            QString remittance;
            bool amountRead = false;
            TCamtEntry entry = CamtEntry(ntry, tree, remittance, amountRead);
            if (!entry.Status.isEmpty() && entry.Status != QLatin1String("BOOK"))
                continue;
            if (!amountRead) {
                // An amount that is no amount would be stored as 0.00 and settle nothing right.
                TCamtRead refused;
                refused.Refusal = QLatin1String(CamtText::IncorrectFormat);
                refused.Reason =
                    QStringLiteral("Entry %1 of the account: the amount \"%2\" is not an amount.")
                        .arg(read.Entries.size() + 1)
                        .arg(tree.Child(ntry, QLatin1StringView("Amt")).Text().trimmed());
                return refused;
            }
            read.Entries.push_back(std::move(entry));
            remittances.push_back(remittance);
        }
    }

    // An entry's identity for the checks against earlier imports is the bank's reference only where
    // the bank gave a real one once: no reference and "NONREF" would make distinct entries one. Those
    // get a reference derived from what the entry says, the same on every reading of the file. A real
    // reference the file repeats gets one derived from the reference, side, amount and booking date,
    // the same in every file that names the entry (an intraday report, the day's statement); the
    // digest of what such an entry says, which earlier versions gave it, is kept beside it, as is the
    // bank's reference, so that the import can count the entries met before (uBankImport).
    QHash<QString, int> references;
    for (const TCamtEntry& e : read.Entries)
        if (CamtRealReference(e.AccServicerRef))
            ++references[e.AccServicerRef.trimmed().toUpper()];
    read.Identities.resize(read.Entries.size());
    QHash<QString, int> seen, seenOnce, keyed;
    for (size_t i = 0; i < read.Entries.size(); ++i) {
        TCamtEntry& entry = read.Entries[i];
        TCamtEntryIdentity& identity = read.Identities[i];
        const QString same = DerivedEntryReference(account.Number, entry, remittances[i], 0);
        if (!CamtRealReference(entry.AccServicerRef)) {
            entry.AccServicerRef = DerivedEntryReference(account.Number, entry, remittances[i], ++seen[same]);
            continue;
        }
        identity.BankReference = entry.AccServicerRef.trimmed();
        if (references.value(identity.BankReference.toUpper()) == 1) {
            // A statement an earlier version read may have named it with others of its reference.
            identity.FormerReference =
                DerivedEntryReference(account.Number, entry, remittances[i], ++seenOnce[same]);
            continue;
        }
        identity.FormerReference = DerivedEntryReference(account.Number, entry, remittances[i], ++seen[same]);
        const QString key = KeyedEntryReference(account.Number, identity.BankReference, entry, 0);
        entry.AccServicerRef =
            KeyedEntryReference(account.Number, identity.BankReference, entry, ++keyed[key]);
    }
    return read;
}
