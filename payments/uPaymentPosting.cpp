#include "payments/uPaymentPosting.h"

#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainRoutines.h"
#include "app/uPeriods.h"
#include "app/uSettings.h"
#include "ledger/uJournalSave.h"
#include "payments/uBankPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QVariant>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace {

// The fixed kroon rate of the euro changeover.
constexpr double PaymentPostingKroonRate = 15.6466;

TDateTime PaymentPostingDate(const QVariant& v)
{
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.isValid() ? EncodeDate(d.year(), d.month(), d.day()) : 0;
}

int PaymentPostingSetting(TDatabase& db, const QString& name)
{
    bool ok = false;
    const int value = GetUserSetting(db, name).trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Account 1 is the placeholder "none" of the partner and register rows.
bool PaymentPostingNoAccount(int accountId)
{
    return accountId == 0 || accountId == 1;
}

struct TPaymentPostingPartner {
    QString Name;
    bool Vendor = false;
    bool TaxCollector = false;
    int Main = 0, Prepayment = 0;
};

TPaymentPostingPartner PaymentPostingReadPartner(TDatabase& db, int partnerId)
{
    TPaymentPostingPartner p;
    const auto rows = db.ExecuteRows(
        QStringLiteral("select Company, RELATIONTYPE, CACCOUNTID, CPPAccountID, VACCOUNTID, VPPAccountID, "
                       "ISTAXCOLLECTOR from CONTACTS where AutoInc = ?"),
        {partnerId});
    if (rows.empty())
        return p;
    const QVariantList& r = rows.front();
    p.Name = r[0].toString().trimmed();
    p.Vendor = r[1].toInt() == 1;
    p.Main = p.Vendor ? r[4].toInt() : r[2].toInt();
    p.Prepayment = p.Vendor ? r[5].toInt() : r[3].toInt();
    p.TaxCollector = r[6].toBool();
    return p;
}

// The figures of an invoice's or bill's item that its exchange difference is taken against (see
// TPaymentPostingLine): its base value at its own rate as its document posted it, and, when this
// payment leaves it paid in full, what its document's cash payment and the other payments' postings
// cleared of it (their entries carrying their lines' DETAILID: the line entry and the partner entry of
// its exchange difference), oriented as the item is cleared: credits of an invoice, debits of a bill.
// What the exchange differences of other payments posted before they carried their line's DETAILID
// cleared of the item: a payment of the older version wrote each difference's partner entry with
// DETAILID 0 and no currency amounts, on the account of its line's entry, in the order of its lines.
// Per such payment and account, the k-th of those entries belongs to the k-th line on that account
// when there are as many entries as lines; otherwise they cannot be told apart and none is counted.
qint64 PaymentPostingOlderDifferences(TDatabase& db, int paidId, int paymentId,
                                      const std::function<qint64(const QVariant&, const QVariant&)>& clears)
{
    const QString key = QStringLiteral("CASE WHEN COALESCE(D.FIRSTID, 0) <> 0 THEN D.FIRSTID ELSE D.ID END");
    const QString settlement = QStringLiteral("COALESCE(D.ACCOUNTID, 0) = 0 and COALESCE(D.MODULEID, '') <> "
                                              "'T' and COALESCE(D.TAXENTRY, 0) = 0 and "
                                              "COALESCE(D.PAIDID, 0) <> 0");
    qint64 cleared = 0;
    for (const QVariantList& p : db.ExecuteRows(
             QStringLiteral(
                 "select distinct P.ID, P.BATCHID from PAYMENTDETAILS D join PAYMENTS P on (P.ID = "
                 "D.PAYMENTID) where D.PAIDID = ? and D.PAYMENTID <> ? and %1")
                 .arg(settlement),
             {paidId, paymentId})) {
        // The payment's settlement lines with the account of their own entry, in line order.
        std::map<int, std::vector<int>> linesOfAccount; // account: the lines' PAIDIDs
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral(
                     "select D.PAIDID, (select MIN(E.ACCOUNTID) from ENTRIES E where E.BATCHID = ? "
                     "and E.DETAILID = %1 and (COALESCE(E.DEBITCURRENCY, 0) <> 0 or "
                     "COALESCE(E.CREDITCURRENCY, 0) <> 0)) from PAYMENTDETAILS D where D.PAYMENTID = ? "
                     "and %2 order by D.ID")
                     .arg(key, settlement),
                 {p[1], p[0]}))
            if (!r[1].isNull())
                linesOfAccount[r[1].toInt()].push_back(r[0].toInt());
        for (const auto& [account, items] : linesOfAccount) {
            const auto older = db.ExecuteRows(
                QStringLiteral("select DEBIT, CREDIT from ENTRIES where BATCHID = ? and ACCOUNTID = ? and "
                               "COALESCE(DETAILID, 0) = 0 and COALESCE(DEBITCURRENCY, 0) = 0 and "
                               "COALESCE(CREDITCURRENCY, 0) = 0 order by NR, ID"),
                {p[1], account});
            if (older.size() != items.size())
                continue;
            for (size_t k = 0; k < items.size(); ++k)
                if (items[k] == paidId)
                    cleared += clears(older[k][0], older[k][1]);
        }
    }
    return cleared;
}

void PaymentPostingItemFigures(TDatabase& db, const TLocalization& localization, int paymentId,
                               TDateTime docDate, const QVariantList& item, TPaymentPostingLine& l)
{
    const double total = item[2].toDouble(), paid = item[3].toDouble();
    if (JournalAmountCents(total) == 0)
        return; // a prepayment: no document to value
    const auto atItemRate = [&](double amount) {
        return TData::RoundCents(localization.ConvertCurrency(1, docDate, l.PaidRate, amount));
    };
    l.PaidTotal = total;
    l.PaidBase = atItemRate(total);
    l.PaidInFull = JournalAmountCents(paid) == JournalAmountCents(total);
    if (!l.PaidInFull)
        return;
    const bool bill = l.ModuleId == QLatin1String("B");
    const int invoiceId = item[4].toInt(), billId = item[5].toInt();
    const QVariant cash =
        billId != 0 ? db.ExecuteScalar(QStringLiteral("select CASHPAYMENT from BILLS where ID = ?"), {billId})
        : invoiceId != 0
            ? db.ExecuteScalar(QStringLiteral("select CASHPAYMENT from INVOICES where ID = ?"), {invoiceId})
            : QVariant();
    qint64 cleared = JournalAmountCents(atItemRate(cash.toDouble()));
    const auto clears = [bill](const QVariant& debit, const QVariant& credit) {
        const qint64 d = JournalAmountCents(debit.toDouble()), c = JournalAmountCents(credit.toDouble());
        return bill ? d - c : c - d;
    };
    cleared += PaymentPostingOlderDifferences(db, l.PaidId, paymentId, clears);
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select E.DEBIT, E.CREDIT from PAYMENTDETAILS D join PAYMENTS P on (P.ID = "
                 "D.PAYMENTID) join ENTRIES E on (E.BATCHID = P.BATCHID and E.DETAILID = CASE WHEN "
                 "COALESCE(D.FIRSTID, 0) <> 0 THEN D.FIRSTID ELSE D.ID END) where D.PAIDID = ? and "
                 "D.PAYMENTID <> ? and COALESCE(D.ACCOUNTID, 0) = 0 and COALESCE(D.MODULEID, '') <> "
                 "'T' and COALESCE(D.TAXENTRY, 0) = 0"),
             {l.PaidId, paymentId}))
        cleared += clears(r[0], r[1]);
    l.PaidCleared = double(cleared) / 100;
}

struct TOwnPaymentBatch {
    int Id = 0;
    int Nr = 0;
};

// The payment's own batch of the module, one no other payment names. The batch is found by the
// payment's own key: joined to the module's batches instead, a server planning on old statistics
// read every batch of the module for each payment saved, and an approval of many statement entries
// grew with the square of their number.
std::optional<TOwnPaymentBatch> OwnPaymentBatch(TDatabase& db, int paymentId, const QString& moduleId)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "select B.ID, B.NR from BATCHES B where B.ID = (select P.BATCHID from PAYMENTS P where "
            "P.ID = ?) and B.MODULEID = ? and not exists (select 1 from PAYMENTS O where "
            "O.BATCHID = B.ID and O.ID <> ?)"),
        {paymentId, moduleId, paymentId});
    if (rows.empty())
        return std::nullopt;
    return TOwnPaymentBatch{rows.front()[0].toInt(), rows.front()[1].toInt()};
}

} // namespace

TPaymentPostingPlace BankPaymentPostingPlace()
{
    return {};
}

TPaymentPostingPlace CashPaymentPostingPlace(int kind)
{
    TPaymentPostingPlace place;
    place.ModuleId = QStringLiteral("C");
    place.Bank = false;
    if (kind == 1) {
        place.BatchCodeSetting = QStringLiteral("cv-eq-batchcodeid");
        place.BatchCode = PaymentPostingText::EqualizationBatchCode;
        place.BatchCodeName = PaymentPostingText::EqualizationBatchCodeName;
    } else if (kind == 2) {
        place.BatchCodeSetting = QStringLiteral("tax-eq-batchcodeid");
        place.BatchCode = PaymentPostingText::TaxEqualizationBatchCode;
        place.BatchCodeName = PaymentPostingText::TaxEqualizationBatchCodeName;
    } else {
        place.BatchCodeSetting = QStringLiteral("cash-batchcodeid");
        place.BatchCode = PaymentPostingText::CashBatchCode;
        place.BatchCodeName = PaymentPostingText::CashBatchCodeName;
    }
    return place;
}

std::vector<TPaymentPostingEntry>
PaymentPostingEntries(const TPaymentPostingInput& in, const TLocalization& localization,
                      const std::function<QString(const QString&)>& translate)
{
    const auto t = [&translate](const char* text) {
        return translate ? translate(QLatin1String(text)) : QString::fromLatin1(text);
    };
    // An amount of the payment in the base currency as posted (signed), refused when it or its
    // conversion is no finite number or past the journal's limit.
    const auto refuseAmount = [&](double amount) {
        if (const char* refusal = AmountRefusal(amount))
            throw EPaymentPostingRefused(t(PaymentPostingText::AmountField) + QStringLiteral(": ") +
                                         t(refusal));
    };
    const bool foreign = in.CurrencyId != in.BaseCurrencyId;
    const auto posted = [&](double amount) {
        refuseAmount(amount);
        if (foreign)
            refuseAmount(localization.ConvertCurrency(2, in.Date, in.Rate, amount));
        const double base =
            BankPaymentCalcCurrency(localization, in.Date, in.CurrencyId, in.BaseCurrencyId, in.Rate, amount);
        refuseAmount(base);
        return RoundMoney(base);
    };
    const auto toBase = [&](double amount) { return std::fabs(posted(amount)); };
    const bool vendor = in.PartnerKind == 1;
    const QString partner = in.PartnerName.trimmed();
    const QString partnerMissing = t(PaymentPostingText::NoPartnerAccount).arg(partner);
    const QString prepaymentMissing = t(PaymentPostingText::NoPartnerPrepaymentAccount).arg(partner);
    std::vector<TPaymentPostingEntry> entries;

    // The money entry: a debit when money came in.
    int moneyEntry = -1;
    if (in.Summa != 0) {
        TPaymentPostingEntry e;
        e.AccountId = in.MoneyAccountId;
        if (in.Summa > 0) {
            e.DebitCurrency = in.Summa;
            e.Debit = toBase(in.Summa);
        } else {
            e.CreditCurrency = -in.Summa;
            e.Credit = toBase(in.Summa);
        }
        e.Memo =
            in.Comment.trimmed().isEmpty() ? in.PartnerName : in.PartnerName + QLatin1Char(' ') + in.Comment;
        e.Missing = t(in.MoneyIsCash ? PaymentPostingText::NoCashAccount : PaymentPostingText::NoBankAccount)
                        .arg(in.MoneyName.trimmed());
        moneyEntry = int(entries.size());
        entries.push_back(e);
    }

    // One entry per line.
    for (size_t i = 0; i < in.Lines.size(); ++i) {
        const TPaymentPostingLine& l = in.Lines[i];
        const bool prepaymentLine = l.Description.startsWith(QLatin1String("###"));
        const QString lineMissing = t(PaymentPostingText::NoPartnerAccount).arg(l.PartnerName.trimmed());
        const QString linePrepaymentMissing =
            t(PaymentPostingText::NoPartnerPrepaymentAccount).arg(l.PartnerName.trimmed());
        TPaymentPostingEntry e;
        e.DivisionId = l.DivisionId;
        if (l.AccountId != 0) {
            e.AccountId = l.AccountId;
            e.DeclarationDate = l.DeclarationDate;
            e.ShouldDeclared = l.ShouldDeclared;
            e.Missing = t(PaymentPostingText::NoLineAccount).arg(l.Description.trimmed());
        } else if (prepaymentLine || l.InvoiceId == 0 || (vendor && l.PartnerTaxCollector)) {
            // The payment's prepayment takes the prepayment account for money towards it, a used
            // prepayment or a tax collector's obligation for money taken from it.
            const bool prepayment = prepaymentLine ? l.Summa > 0 : l.Summa < 0;
            e.AccountId = prepayment ? l.PartnerPrepayment : l.PartnerMain;
            e.Missing = prepayment ? linePrepaymentMissing : lineMissing;
        } else {
            e.AccountId = in.PartnerMain;
            e.Missing = partnerMissing;
        }
        const double s = l.SummaCurrency;
        const bool debit = vendor ? s >= 0 : s <= 0;
        (debit ? e.DebitCurrency : e.CreditCurrency) = std::fabs(s);
        (debit ? e.Debit : e.Credit) = toBase(s);
        e.Memo = (prepaymentLine ? l.Description.mid(3) : l.Description) + QLatin1Char(' ') + in.PartnerName;
        e.IsInvoicePayment = l.InvoiceId != 0 && l.AccountId == 0;
        e.Line = int(i);
        entries.push_back(e);
    }

    // Balance: the money entry's base amount takes what the conversion line by line left; without
    // one, the remainder goes to the rounding accounts.
    qint64 debitCents = 0, creditCents = 0;
    for (const TPaymentPostingEntry& e : entries) {
        debitCents += JournalAmountCents(e.Debit);
        creditCents += JournalAmountCents(e.Credit);
    }
    const qint64 difference = debitCents - creditCents;
    if (difference != 0 && moneyEntry >= 0) {
        TPaymentPostingEntry& m = entries[size_t(moneyEntry)];
        if (m.Debit != 0 || m.DebitCurrency != 0)
            m.Debit = double(JournalAmountCents(m.Debit) - difference) / 100;
        else
            m.Credit = double(JournalAmountCents(m.Credit) + difference) / 100;
    } else if (difference != 0) {
        TPaymentPostingEntry e;
        e.CurrencyAmounts = false;
        e.Memo = t(PaymentPostingText::Rounding);
        if (difference > 0) {
            e.AccountId = in.RoundingRevenueId;
            e.Credit = double(difference) / 100;
            e.Missing = t(PaymentPostingText::NoRoundingRevenueAccount);
        } else {
            e.AccountId = in.RoundingCostId;
            e.Debit = double(-difference) / 100;
            e.Missing = t(PaymentPostingText::NoRoundingCostAccount);
        }
        entries.push_back(e);
    }

    // Exchange differences (items in PAID only), between amounts as posted.
    if (foreign) {
        // The last line of each item in this payment (the one that may take what is left of it) and
        // what the lines before it settled of it.
        std::map<int, size_t> lastLineOfItem;
        std::map<int, double> settledHere;
        for (size_t i = 0; i < in.Lines.size(); ++i)
            if (in.Lines[i].InPaid)
                lastLineOfItem[in.Lines[i].PaidId] = i;
        for (size_t i = 0; i < in.Lines.size(); ++i) {
            const TPaymentPostingLine& l = in.Lines[i];
            if (!l.InPaid)
                continue;
            const double s = l.SummaCurrency;
            double x = 0;
            if (in.EstonianChangeover && l.PaidBeforeEuro) {
                if (l.PaidRate == in.Rate)
                    continue;
                x = (in.Rate != 0 ? RoundMoney(s / in.Rate) : 0) -
                    TData::RoundCents(s * l.PaidRate / PaymentPostingKroonRate);
            } else if (l.PaidTotal != 0) {
                double& before = settledHere[l.PaidId];
                // A part paid at the item's own rate clears what it posted (no difference); only the
                // payment that completes the item takes what is left, to the cent.
                const bool completes = l.PaidInFull && lastLineOfItem[l.PaidId] == i;
                const double share = completes ? l.PaidBase - l.PaidCleared - before
                                     : l.PaidRate == in.Rate
                                         ? posted(s)
                                         : TData::RoundCents(l.PaidBase * l.Summa / l.PaidTotal);
                before += share;
                x = posted(s) - share;
            } else {
                if (l.PaidRate == in.Rate)
                    continue;
                x = posted(s) - TData::RoundCents(localization.ConvertCurrency(1, in.Date, l.PaidRate, s));
            }
            if (l.ModuleId == QLatin1String("B"))
                x = -x;
            // Differences of whole cents; the sum of doubles is put back on its cent (an item's figures
            // that are no number count as 0 above).
            x = TData::RoundCents(x);
            if (x == 0)
                continue;
            TPaymentPostingEntry d;
            d.CurrencyAmounts = false;
            if (x > 0) {
                d.AccountId = in.GainAccountId;
                d.Credit = x;
                d.Memo = t(PaymentPostingText::GainMemo);
                d.Missing = t(PaymentPostingText::NoGainAccount);
            } else {
                d.AccountId = in.LossAccountId;
                d.Debit = -x;
                d.Memo = t(PaymentPostingText::LossMemo);
                d.Missing = t(PaymentPostingText::NoLossAccount);
            }
            entries.push_back(d);
            TPaymentPostingEntry p;
            p.CurrencyAmounts = false;
            const bool main = l.InvoiceId != 0 && !l.Description.startsWith(QLatin1String("###"));
            p.AccountId = main ? in.PartnerMain : in.PartnerPrepayment;
            p.Missing = main ? partnerMissing : prepaymentMissing;
            (x > 0 ? p.Debit : p.Credit) = std::fabs(x);
            p.Memo = in.PartnerName + QLatin1Char(' ') + t(PaymentPostingText::PartnerDifferenceMemo);
            p.IsInvoicePayment = l.InvoiceId != 0 && l.AccountId == 0;
            p.DetailOf = int(i);
            entries.push_back(p);
        }
    }
    return entries;
}

void RemovePaymentPosting(TDatabase& db, int paymentId, const TPaymentPostingPlace& place)
{
    const std::optional<TOwnPaymentBatch> batch = OwnPaymentBatch(db, paymentId, place.ModuleId);
    if (!batch)
        return;
    db.Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {batch->Id});
    db.Execute(QStringLiteral("delete from BATCHES where ID = ?"), {batch->Id});
}

TPaymentPosting PostPayment(TDatabase& db, int paymentId, const TPaymentPostingPlace& place,
                            const TPaymentPostingContext& context)
{
    if (!context.Localization)
        throw Exception(QStringLiteral("Payment posting without a localization"));
    const TLocalization& localization = *context.Localization;
    const auto t = [&context](const char* text) {
        return context.Translate ? context.Translate(QLatin1String(text)) : QString::fromLatin1(text);
    };
    const auto headerRows = db.ExecuteRows(
        QStringLiteral("select DOCNO, DATE, CURRENCYID, CURRENCYRATE, SUMMA, COMMENT, PARTNERID, BANKID, "
                       "CASHID from PAYMENTS where ID = ?"),
        {paymentId});
    if (headerRows.empty())
        throw EDatabaseError(QStringLiteral("Payment %1 does not exist").arg(paymentId));
    const QVariantList& h = headerRows.front();

    TPaymentPostingInput in;
    in.PartnerKind = context.PartnerKind;
    const QString docNo = h[0].toString().trimmed();
    in.Date = PaymentPostingDate(h[1]);
    in.CurrencyId = h[2].toInt();
    in.Rate = h[3].toDouble();
    in.Summa = h[4].toDouble();
    in.Comment = h[5].toString().trimmed();
    in.BaseCurrencyId = context.BaseCurrencyId;
    in.EstonianChangeover = context.Country == QLatin1String("EE") && in.Date >= context.EuroDate;
    const TPaymentPostingPartner partner = PaymentPostingReadPartner(db, h[6].toInt());
    in.PartnerName = context.PartnerName.isEmpty() ? partner.Name : context.PartnerName;
    // The payment partner's accounts of the editor's partner kind.
    {
        const auto rows = db.ExecuteRows(QStringLiteral("select CACCOUNTID, CPPAccountID, VACCOUNTID, "
                                                        "VPPAccountID from CONTACTS where AutoInc = ?"),
                                         {h[6].toInt()});
        if (!rows.empty()) {
            const bool vendor = in.PartnerKind == 1;
            in.PartnerMain = rows.front()[vendor ? 2 : 0].toInt();
            in.PartnerPrepayment = rows.front()[vendor ? 3 : 1].toInt();
        }
    }
    in.MoneyIsCash = !place.Bank;
    {
        const auto rows = place.Bank
                              ? db.ExecuteRows(QStringLiteral("select ACCOUNTID, BANKNAME, BANKACCOUNTNR "
                                                              "from BANK where ID = ?"),
                                               {h[7].toInt()})
                              : db.ExecuteRows(QStringLiteral("select ACCOUNTID, NAME, NAME from CASH "
                                                              "where ID = ?"),
                                               {h[8].toInt()});
        if (!rows.empty()) {
            in.MoneyAccountId = rows.front()[0].toInt();
            in.MoneyName = rows.front()[place.Bank && !rows.front()[2].toString().trimmed().isEmpty() ? 2 : 1]
                               .toString()
                               .trimmed();
        }
    }
    in.GainAccountId = PaymentPostingSetting(db, QStringLiteral("default-accounts-11"));
    in.LossAccountId = PaymentPostingSetting(db, QStringLiteral("default-accounts-12"));
    in.RoundingRevenueId = PaymentPostingSetting(db, QStringLiteral("default-accounts-9"));
    in.RoundingCostId = PaymentPostingSetting(db, QStringLiteral("default-accounts-10"));

    // The stored lines, in stored order.
    std::vector<int> firstIds;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select ID, FIRSTID, ACCOUNTID, INVOICEID, PAIDID, DIVISIONID, MODULEID, DESCRIPTION, "
                 "SUMMA, SUMMACURRENCY, DeclarationDate, ShouldDeclared, PARTNERID, TAXENTRY from "
                 "PAYMENTDETAILS where PAYMENTID = ? order by ID"),
             {paymentId})) {
        TPaymentPostingLine l;
        l.Id = r[0].toInt();
        l.FirstId = r[1].toInt();
        l.AccountId = r[2].toInt();
        l.InvoiceId = r[3].toInt();
        l.PaidId = r[4].toInt();
        l.DivisionId = r[5].toInt() != 0 ? r[5].toInt() : 1;
        l.ModuleId = r[6].toString().trimmed();
        l.Description = r[7].toString();
        l.Summa = r[8].toDouble();
        l.SummaCurrency = r[9].isNull() ? r[8].toDouble() : r[9].toDouble();
        l.DeclarationDate = r[10];
        l.ShouldDeclared = r[11];
        const TPaymentPostingPartner linePartner = PaymentPostingReadPartner(db, r[12].toInt());
        l.PartnerName = linePartner.Name;
        l.PartnerMain = linePartner.Main;
        l.PartnerPrepayment = linePartner.Prepayment;
        l.PartnerTaxCollector = linePartner.TaxCollector;
        // An obligation of a tax account lies in PAID2: its id names no PAID row.
        const bool obligation = l.ModuleId == QLatin1String("T") || r[13].toBool();
        if (l.AccountId == 0 && !obligation && l.PaidId != 0) {
            const auto paid = db.ExecuteRows(
                QStringLiteral("select CURRENCYRATE, DOCDATE, TOTALSUM, PAID, INVOICEID, BILLID from PAID "
                               "where ID = ?"),
                {l.PaidId});
            if (!paid.empty()) {
                const QVariantList& item = paid.front();
                l.InPaid = true;
                l.PaidRate = item[0].toDouble();
                const TDateTime docDate = PaymentPostingDate(item[1]);
                l.PaidBeforeEuro = docDate != 0 && docDate < context.EuroDate;
                PaymentPostingItemFigures(db, localization, paymentId, docDate != 0 ? docDate : in.Date, item,
                                          l);
            }
        }
        in.Lines.push_back(l);
    }

    const std::vector<TPaymentPostingEntry> entries =
        PaymentPostingEntries(in, localization, context.Translate);
    for (const TPaymentPostingEntry& e : entries)
        if (PaymentPostingNoAccount(e.AccountId) &&
            (e.Debit != 0 || e.Credit != 0 || e.DebitCurrency != 0 || e.CreditCurrency != 0))
            throw EPaymentPostingRefused(e.Missing);

    const TJournalYear year = JournalYear(db, in.Date);
    if (year.Id == 0)
        throw EPaymentPostingRefused(t(PaymentPostingText::NoYear));

    // The old number (of the payment's own batch), then the old transaction goes. A payment started
    // anew takes a new number even when its row names a batch (a copy's), which stays another's.
    const std::optional<TOwnPaymentBatch> oldBatch = OwnPaymentBatch(db, paymentId, place.ModuleId);
    const int oldNr = !context.NewDocument && oldBatch ? oldBatch->Nr : 0;
    RemovePaymentPosting(db, paymentId, place);

    // The code of the place's transactions, created on first use.
    int code = PaymentPostingSetting(db, place.BatchCodeSetting);
    if (code == 0) {
        db.Execute(QStringLiteral("insert into BATCHCODES (CODE, NAME, ISDELETED) values (?, ?, 0)"),
                   {(QStringLiteral(" ") + t(place.BatchCode)).left(8), t(place.BatchCodeName).left(40)});
        code = int(db.LastInsertId());
        SetUserSetting(db, place.BatchCodeSetting, QString::number(code));
    }
    const int periodId = GetPeriodIdOfDate(db, in.Date);
    const bool keep =
        oldNr != 0 && (context.EditStartDate == 0 || DateOf(context.EditStartDate) == DateOf(in.Date) ||
                       GetPeriodIdOfDate(db, context.EditStartDate) == periodId);
    const int nr = keep ? oldNr : NextJournalNr(db, code, year.Start, year.Finish, 0);
    db.Execute(QStringLiteral("insert into BATCHES (MODULEID, BATCHCODEID, NR, DOCUMENT, DATE, PERIODID, "
                              "CURRENCYON, ISDELETED) values (?, ?, ?, ?, ?, ?, ?, 0)"),
               {place.ModuleId, code, nr, docNo.left(16), TData::DateToSql(in.Date), periodId,
                in.CurrencyId == in.BaseCurrencyId ? 0 : 1});
    const int batchId = int(db.LastInsertId());
    db.Execute(QStringLiteral("update PAYMENTS set BATCHID = ? where ID = ?"), {batchId, paymentId});

    // The entries, numbered from 1; each its own FIRSTID, DETAILID the line's lasting id.
    for (size_t n = 0; n < entries.size(); ++n) {
        const TPaymentPostingEntry& e = entries[n];
        const TPaymentPostingLine* line = e.Line >= 0 ? &in.Lines[size_t(e.Line)] : nullptr;
        const TPaymentPostingLine* detail = line              ? line
                                            : e.DetailOf >= 0 ? &in.Lines[size_t(e.DetailOf)]
                                                              : nullptr;
        const int detailId = detail ? (detail->FirstId != 0 ? detail->FirstId : detail->Id) : 0;
        db.Execute(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                           "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO, DETAILID, "
                           "ISINVOICEPAYMENT, DeclarationDate, ShouldDeclared) values (?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {batchId, int(n) + 1, e.AccountId, e.DivisionId, in.CurrencyId, in.Rate,
             e.CurrencyAmounts ? e.DebitCurrency : 0.0, e.CurrencyAmounts ? e.CreditCurrency : 0.0,
             RoundJournalAmount(e.Debit), RoundJournalAmount(e.Credit), e.Memo.left(250), detailId,
             e.IsInvoicePayment ? 1 : 0, e.DeclarationDate, e.ShouldDeclared});
        const int id = int(db.LastInsertId());
        db.Execute(QStringLiteral("update ENTRIES set FIRSTID = ? where ID = ?"), {id, id});
        if (line)
            db.Execute(QStringLiteral("update PAYMENTDETAILS set ENTRYID = ? where ID = ?"), {id, line->Id});
    }

    TPaymentPosting posting;
    posting.BatchId = batchId;
    posting.BatchCodeId = code;
    posting.BatchCode =
        db.ExecuteScalar(QStringLiteral("select CODE from BATCHCODES where ID = ?"), {code}).toString();
    // The caption names the code in use: the one the setting names may be the company's own.
    QString codeText = posting.BatchCode;
    while (codeText.endsWith(QLatin1Char(' ')))
        codeText.chop(1);
    posting.Nr = nr;
    posting.BatchInfo = (codeText + QStringLiteral(" - ") + QString::number(nr)).left(16);
    return posting;
}

QString PaymentBatchPdfFileName(const QString& caption)
{
    // No dots at all here: the batch's code and number need none.
    QString name = CleanTransactionFileName(QString(caption).remove(QLatin1Char('.'))).simplified();
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    return name + QStringLiteral(".pdf");
}
