/*
 * Takes one customer or vendor payment, made by bank or at a cash desk, from its working tables
 * into PAYMENTS, PAYMENTDETAILS and the open items in PAID and PAID2, then has it posted to the
 * journal. SavePayment runs one TPaymentSaver: Checks reads the working rows into FHeader, FItems
 * and FLines and can refuse before a transaction is opened. Run then claims the tables, looks
 * again at what others may have changed, numbers a cash document and writes. An edited payment
 * first gives its earlier settlements back, so the new ones are added as if it had never been
 * saved. A refusal comes back as a result with a message, and nothing counts as saved until the
 * commit.
 */
#include "payments/uPaymentSave.h"

#include "app/uCodeRegisters.h"
#include "platform/rtl/uStoredDate.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uPeriods.h"
#include "ledger/uJournalSave.h"
#include "ledger/uTaxObligations.h"
#include "ledger/uNumberSeries.h"
#include "payments/uBankPayment.h"
#include "payments/uCashPayment.h"
#include "payments/uCashPaymentFields.h"
#include "payments/uCashPaymentShow.h"
#include "payments/uPaymentPosting.h"
#include "payments/uPaymentSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

TDateTime PaymentSaveDate(const QVariant& value)
{
    return StoredDay(value);
}

// An amount in whole cents, for comparisons (0 for one past the journal's limit).
qint64 PaymentSaveCents(double amount)
{
    return JournalAmountCents(amount);
}

// The working header as the save reads it.
struct TPaymentSaveHeader {
    int BankId = 0;
    // The day used for comparisons, periods and rates. DateValue keeps the value as read, and that
    // is what goes back into PAYMENTS.
    TDateTime Date = 0;
    QVariant DateValue;
    QString DocNo;
    QVariant PeriodId;
    QVariant IsDeleted;
    int PartnerId = 0;
    int CurrencyId = 0;
    double Rate = 1;
    // Null while no amount is entered. A cash payment whose amount field is disabled gets its
    // amount from its rows in CashChecks.
    QVariant Summa;
    QVariant CashId;
    QVariant Dopay;
    QVariant Status;
    QString Comment;
};

// One open item row of the upper grid that settles something.
struct TPaymentSaveItem {
    // An ID in PAID or PAID2, as InPaid2 decides. The same number can occur in both tables, so an
    // item is known only by table and ID together.
    int PaidId = 0;
    int InvoiceId = 0;
    double Summa = 0; // payment currency
    QString ModuleId;
    bool TaxEntry = false;
    // 0 when the row names no partner; the header's partner is written instead.
    int PartnerId = 0;
    QString Description;
    // Affects only the description written with the settlement, not whether the item may be
    // settled: StoredChecks asks the database about that.
    bool Archived = false;
    QVariant AccountId, Quantity, Price;
    // Chooses the table for each read and write of this item, so StoredChecks, OpenBefore and
    // WriteSettlements must all go through it to meet the same row.
    bool InPaid2() const { return ModuleId == QLatin1String("T"); }
};

// One account line of the lower grid as the save reads it, its amount in whole cents (null when none).
struct TPaymentSaveLine {
    // The line's value in the working table's key column. Refusals carry it back as LineKey, and
    // the stored row keeps it as MEMORYID.
    int Key = 0;
    int AccountId = 0;
    // Null and 0 differ: a null line skips the split checks, while a line of 0 is still held to
    // them. Neither is written.
    QVariant Summa;
    QString Description;
    QVariant Price, Quantity, DivisionId, DeclarationDate, ShouldDeclared, RealId;
    // Split totals, compared with the line's amount in base currency and not with the amount as
    // entered.
    double ProjectSum = 0, ExpenseSum = 0;
    double Amount() const { return Summa.isNull() ? 0 : Summa.toDouble(); }
};

// One object serves one save: each step leaves results in the fields for the steps after it, so
// the methods can't be called in another order. The database and the context are held by reference
// and must outlive the object.
class TPaymentSaver {
public:
    TPaymentSaver(TDatabase& db, const TPaymentSaveContext& context) : FDb(db), FContext(context) {}
    TPaymentSaveResult Run();

private:
    // Without a translator in the context the source text itself is shown.
    QString T(const char* text) const
    {
        return FContext.Translate ? FContext.Translate(QLatin1String(text)) : QLatin1String(text);
    }
    // Leaves Saved untouched; Run sets that flag only after the commit.
    static TPaymentSaveResult Refuse(const QString& message)
    {
        TPaymentSaveResult r;
        r.Message = message;
        return r;
    }
    // Looks at the context and not at the ID the insert returns, so the answer stays the same
    // through the whole save, also after WriteHeader has created the row.
    bool IsNew() const { return FContext.PaymentId <= 0; }
    bool TaxAccount(int partnerId) const;
    double RowsTotal() const;
    double RuleX(int itemCurrency, double amount) const;
    // The check methods return nothing when the save may go on. A returned refusal is handed up
    // unchanged, so the first check that fails decides the message.
    std::optional<TPaymentSaveResult> Checks();
    std::optional<TPaymentSaveResult> Amounts();
    std::optional<TPaymentSaveResult> Texts();
    std::optional<TPaymentSaveResult> LineChecks();
    std::optional<TPaymentSaveResult> StoredChecks();
    std::optional<TPaymentSaveResult> CashChecks();
    void NumberFromDesk(TPaymentSaveResult& result);
    void Write(TPaymentSaveResult& result);
    int WriteHeader();
    void WritePrepayment(int paymentId);
    void WriteSettlements(int paymentId);
    void WriteAccountLines(int paymentId);
    // The state of one open item between giving back the old settlements and adding the new ones,
    // kept for comparison in CheckStillOpen.
    struct TOpenBefore {
        QString Table;
        int PaidId = 0;
        qint64 Total = 0, Paid = 0; // cents, this payment's earlier lines given back
        QString Description;
    };
    std::vector<TOpenBefore> OpenBefore();
    void CheckStillOpen(const std::vector<TOpenBefore>& before);

    TDatabase& FDb;
    const TPaymentSaveContext& FContext;
    TPaymentSaveHeader FHeader;
    // Holds only rows whose rounded amount is not 0, so later loops need no test for unselected
    // items.
    std::vector<TPaymentSaveItem> FItems;
    // Holds all lines of the lower grid, also those without an amount, since the checks look at
    // them too; WriteAccountLines leaves the empty ones out.
    std::vector<TPaymentSaveLine> FLines;
    double FPrepayment = 0; // in whole cents
    // Set in Checks from the header's partner. It decides that the prepayment's open item lives in
    // PAID2 instead of PAID.
    bool FTaxPartner = false;
    // The stored prepayment line of an edited payment: its item and amount (item currency).
    int FPrepaymentItem = 0;
    // Item 0 means there is no stored prepayment to reuse, and WritePrepayment then creates a new
    // open item.
    double FPrepaymentStored = 0;
    // The cash payment: its desk's type, and the stored amount and desk of an edited one.
    int FCashType = 0;
    // Both stay 0 for a new payment. NumberFromDesk compares them with the new amount and desk.
    double FStoredSumma = 0;
    int FStoredCashId = 0;
};

// A partner counts as a tax account when its CONTACTS row has ISTAXCOLLECTOR set; a null flag or a
// missing row counts as no.
bool TPaymentSaver::TaxAccount(int partnerId) const
{
    return FDb.ExecuteScalar(QStringLiteral("select COUNT(*) from CONTACTS where AutoInc = ? and "
                                            "COALESCE(ISTAXCOLLECTOR, 0) <> 0"),
                             {partnerId})
               .toInt() > 0;
}

// "Amount total:": the open items, the account lines and the prepayment, added in cents.
double TPaymentSaver::RowsTotal() const
{
    // Whole cents keep binary remainders out of the sum: 0.10 and 0.20 are added as 10 + 20 = 30
    // and come back as 0.30, which compares cleanly with the header's amount.
    qint64 cents = MoneyCents(FPrepayment);
    for (const TPaymentSaveItem& item : FItems)
        cents += MoneyCents(item.Summa);
    for (const TPaymentSaveLine& line : FLines)
        cents += MoneyCents(line.Amount());
    return double(cents) / 100;
}

// Fixes the date, currency and rate to those of the header, so it may be called only after Checks
// has read the header.
double TPaymentSaver::RuleX(int itemCurrency, double amount) const
{
    return PaymentAmountInItemCurrency(FContext, FHeader.Date, FHeader.CurrencyId, FHeader.Rate, itemCurrency,
                                       amount);
}

// Runs before the transaction, on the working tables. The order carries data: Amounts fills the
// prepayment, items and lines that Texts and RowsTotal use, CashChecks may set the header's amount
// that the later amount and balance checks read, and FTaxPartner must be known before the
// prepayment account is judged.
std::optional<TPaymentSaveResult> TPaymentSaver::Checks()
{
    const QString header = FContext.Place.Header;
    const auto rows = FDb.ExecuteRows(
        QStringLiteral("select BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, CURRENCYID, "
                       "CURRENCYRATE, SUMMA, CASHID, DOPAY, STATUS, COMMENT from %1")
            .arg(header));
    // Without a working header there is nothing to save; the message names what the user would
    // have to choose in this kind of window.
    if (rows.empty())
        return Refuse(T(FContext.Place.Bank ? PaymentSaveText::NoBankId : PaymentSaveText::NoCashDesk));
    const QVariantList& r = rows.front();
    FHeader.BankId = r[0].toInt();
    FHeader.DateValue = r[1];
    FHeader.Date = PaymentSaveDate(r[1]);
    FHeader.DocNo = r[2].toString();
    FHeader.PeriodId = r[3];
    // Null flags become 0 here because WriteHeader passes them on to PAYMENTS as they stand.
    FHeader.IsDeleted = r[4].isNull() ? QVariant(0) : r[4];
    FHeader.PartnerId = r[5].toInt();
    FHeader.CurrencyId = r[6].toInt();
    // A missing rate counts as 1, so converting by the rate leaves the amount unchanged instead of
    // making it 0.
    FHeader.Rate = r[7].isNull() ? 1 : r[7].toDouble();
    FHeader.Summa = r[8];
    FHeader.CashId = r[9].isNull() ? QVariant(0) : r[9];
    FHeader.Dopay = r[10];
    FHeader.Status = r[11].isNull() ? QVariant(0) : r[11];
    FHeader.Comment = r[12].toString();
    // Must come before all comparisons of amounts: it replaces the raw values by rounded ones and
    // refuses those that can't be held.
    if (auto refusal = Amounts())
        return refusal;
    if (auto refusal = Texts())
        return refusal;

    const bool bank = FContext.Place.Bank;
    if (bank && FHeader.BankId == 0)
        return Refuse(T(PaymentSaveText::NoBank));
    // Has to run before the common checks, since it fills in the amount of a payment that takes it
    // from its rows.
    if (!bank) {
        if (auto refusal = CashChecks())
            return refusal;
    }
    if (!IsDateInOpenPeriod(FDb, FHeader.Date))
        return Refuse(T(PaymentSaveText::NotOpenYear) + QLatin1Char('\r') + T(PaymentSaveText::CheckYears));
    const QString code =
        FDb.ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"), {FHeader.CurrencyId})
            .toString()
            .trimmed();
    // From the euro date on a payment can't be made in kroons. A EuroDate of 0 switches the check
    // off, and CurrencyRefused lets the caller tell this refusal from the others.
    if (FContext.EuroDate > 0 && FHeader.Date >= FContext.EuroDate && code == QLatin1String("EEK")) {
        TPaymentSaveResult refused = Refuse(T(PaymentSaveText::Kroon));
        refused.CurrencyRefused = true;
        return refused;
    }
    FTaxPartner = FHeader.PartnerId != 0 && TaxAccount(FHeader.PartnerId);
    // A prepayment is booked on the partner's own prepayment account, so one must be set.
    // Customers and vendors have separate columns for it, and a payment without a prepayment
    // doesn't need either.
    if (FPrepayment != 0) {
        const char* column = FContext.PartnerKind == 0 ? "CPPAccountID" : "VPPAccountID";
        const int account =
            FDb.ExecuteScalar(
                   QStringLiteral("select %1 from CONTACTS where AutoInc = ?").arg(QLatin1String(column)),
                   {FHeader.PartnerId})
                .toInt();
        // An account number that no longer exists in ACCOUNTS counts as not set, the same as 0.
        const bool valid =
            account != 0 &&
            FDb.ExecuteScalar(QStringLiteral("select ID from ACCOUNTS where ID = ?"), {account}).isValid();
        if (!valid)
            return Refuse(T(FContext.PartnerKind == 0 ? PaymentSaveText::NoCustomerPrepaymentAccount
                            : FTaxPartner             ? PaymentSaveText::NoTaxPrepaymentAccount
                                                      : PaymentSaveText::NoVendorPrepaymentAccount));
    }
    if (bank && FHeader.BankId == 0)
        return Refuse(T(PaymentSaveText::NoBankId));
    // Null and 0 are refused alike, but only where the user enters the amount; one derived from
    // the rows may come to 0.
    if (FContext.AmountEnabled && (FHeader.Summa.isNull() || FHeader.Summa.toDouble() == 0))
        return Refuse(T(PaymentSaveText::NoAmount));
    if (FHeader.PartnerId == 0)
        return Refuse(T(PaymentSaveText::NoPartner));
    // A tax equalization settles debts with prepayments: what it selects adds up to nothing.
    if (!bank && FContext.Place.CashKind == 2 && PaymentSaveCents(RowsTotal()) != 0)
        return Refuse(T(PaymentSaveText::TaxEqualizationTotal) + T(PaymentSaveText::TaxEqualizationSums) +
                      T(PaymentSaveText::TaxEqualizationChange));
    if (auto refusal = LineChecks())
        return refusal;
    // A selected open item dated after the payment.
    if (FDb.ExecuteScalar(QStringLiteral("select COUNT(*) from %1 where OK = 'X' and DOCDATE > ?")
                              .arg(FContext.Place.Items),
                          {TData::DateToSql(FHeader.Date)})
            .toInt() > 0)
        return Refuse(T(PaymentSaveText::DateBeforeDocument));
    // The balance: the amount equals the open items, account lines and prepayment (a vendor's: their
    // negative). An amount that follows from the rows (an equalization account's) has none to check.
    const double parts = RowsTotal();
    // For a vendor, items of 80.00 and a prepayment of 20.00 give parts of 100.00, so the
    // payment's amount has to be -100.00; for a customer it has to be 100.00.
    const double expected = FContext.PartnerKind == 1 ? -parts : parts;
    // With the amount field disabled CashChecks has just derived the amount from these same rows,
    // so comparing them would prove nothing. Desk type 4 is exempt as well.
    const bool fromRows = !bank && (!FContext.AmountEnabled || FCashType == 4);
    const qint64 amount = PaymentSaveCents(FHeader.Summa.toDouble());
    const qint64 wanted = PaymentSaveCents(expected);
    // With -100.00 wanted and 100.00 entered, 10000 equals the negated -10000, so the message adds
    // that -100.00 is expected. With 90.00 entered only the plain difference is reported.
    if (!fromRows && amount != wanted) {
        // The amount as shown equals the rows but has the other sign (a vendor's bill paid with a plus):
        // the refusal says which sign the payment takes.
        if (amount == -wanted)
            return Refuse(
                T(PaymentSaveText::AmountDifference) + QLatin1Char(' ') +
                T(wanted < 0 ? PaymentSaveText::ExpectedNegative : PaymentSaveText::ExpectedPositive)
                    .arg(FormatFloat(QStringLiteral("0.00"), double(wanted) / 100)));
        return Refuse(T(PaymentSaveText::AmountDifference));
    }
    return std::nullopt;
}

// The cash payment's own checks before the common ones: the desk chosen, the amount of an
// equalization from its rows, and the prepayment's sign by the direction of the money.
std::optional<TPaymentSaveResult> TPaymentSaver::CashChecks()
{
    const int cashId = FHeader.CashId.toInt();
    const auto desk =
        cashId == 0 ? std::vector<QVariantList>{}
                    : FDb.ExecuteRows(QStringLiteral("select CASHTYPE from CASH where ID = ?"), {cashId});
    // No desk chosen and a desk that has no row in CASH end in the same refusal.
    if (desk.empty())
        return Refuse(T(PaymentSaveText::NoCashDesk));
    // Kept for the balance check in Checks, which runs later.
    FCashType = desk.front()[0].toInt();
    // A cash payment is stored without a bank, whatever the working header held.
    FHeader.BankId = 0;
    // The sign follows the partner kind as in the balance check: rows of 50.00 give 50.00 for a
    // customer and -50.00 otherwise.
    if (!FContext.AmountEnabled) {
        const double rows = RowsTotal();
        FHeader.Summa = FContext.PartnerKind == 0 ? rows : -rows;
    }
    // Money paid out to a customer, or received from a vendor, leaves a negative prepayment; else a
    // positive one.
    const double summa = FHeader.Summa.toDouble();
    // Compared in cents, so a prepayment of 0 passes whichever way the money goes.
    const qint64 prepayment = PaymentSaveCents(FPrepayment);
    const bool reversed = CashPaymentPartnerWarning(FContext.PartnerKind, summa);
    if (prepayment < 0 && !reversed)
        return Refuse(T(PaymentSaveText::PrepaymentNegative));
    if (prepayment > 0 && reversed)
        return Refuse(T(PaymentSaveText::PrepaymentPositive));
    return std::nullopt;
}

// Works in two passes: the accounts of all lines first, then the splits. An unusable account on a
// later line is therefore reported before a wrong split on an earlier one. It needs the header's
// final amount, because its sign rules depend on whether that is 0.
std::optional<TPaymentSaveResult> TPaymentSaver::LineChecks()
{
    const QString lines = FContext.Place.Lines;
    const TDateTime taxLinesFrom = EncodeDate(2012, 1, 1);
    for (const TPaymentSaveLine& line : FLines) {
        // Account numbers up to 1 count as no account. A line without an amount may lack one,
        // because it is never written.
        if (line.Amount() != 0 && line.AccountId <= 1) {
            TPaymentSaveResult refused = Refuse(T(PaymentSaveText::NoLineAccount));
            refused.LineKey = line.Key;
            return refused;
        }
        // For payments dated from 1 January 2012 on, an account that a tax collector uses as its
        // vendor or vendor prepayment account can't be entered as a plain account line.
        if (FHeader.Date >= taxLinesFrom &&
            FDb.ExecuteScalar(QStringLiteral("select COUNT(*) from CONTACTS where (VACCOUNTID = ? or "
                                             "VPPACCOUNTID = ?) and COALESCE(ISTAXCOLLECTOR, 0) <> 0"),
                              {line.AccountId, line.AccountId})
                    .toInt() > 0) {
            TPaymentSaveResult refused = Refuse(T(PaymentSaveText::TaxAccountLine));
            refused.LineKey = line.Key;
            return refused;
        }
    }
    // The splits: totals against the line's base amount (compared in cents), and the account's rule.
    FDb.Execute(QStringLiteral("update %1 set PROJECTSUM = 0 where PROJECTSUM is null").arg(lines));
    // Brings the working table in step with FLines, where a null total was already read as 0.
    FDb.Execute(QStringLiteral("update %1 set EXPENSESUM = 0 where EXPENSESUM is null").arg(lines));
    const double summa = FHeader.Summa.toDouble();
    for (const TPaymentSaveLine& line : FLines) {
        // A line without an amount has nothing its splits could be measured against.
        if (line.Summa.isNull())
            continue;
        // Splits are kept in base currency, so the line is converted with the header's date and
        // rate first. Without a localization the amount is taken as it is.
        const double b =
            FContext.Localization
                ? BankPaymentCalcCurrency(*FContext.Localization, FHeader.Date, FHeader.CurrencyId,
                                          FContext.BaseCurrencyId, FHeader.Rate, line.Amount())
                : line.Amount();
        const bool vendor = FContext.PartnerKind == 1;
        // Project and cost totals carry opposite signs. A line worth 40.00 in base currency needs
        // projects of 40.00 and costs of -40.00 for a customer, and -40.00 and 40.00 for a vendor.
        // In a payment of 0 both must be -40.00.
        const double projects = summa == 0 ? -b : vendor ? -b : b;
        const double costs = summa == 0 ? -b : vendor ? b : -b;
        // Names the line and the split dialog the refusal belongs to; breaches of the account's
        // own rule pass None.
        const auto refuse = [&](const char* text, TPaymentSplitDialog split) {
            TPaymentSaveResult refused = Refuse(T(text));
            refused.LineKey = line.Key;
            refused.Split = split;
            return refused;
        };
        // A total of 0 means the line has no project split, which is no mismatch; whether the
        // account demands one is decided further down.
        if (line.ProjectSum != 0 && PaymentSaveCents(line.ProjectSum) != PaymentSaveCents(projects))
            return refuse(PaymentSaveText::ProjectTotal, TPaymentSplitDialog::Projects);
        if (line.ExpenseSum != 0 && PaymentSaveCents(line.ExpenseSum) != PaymentSaveCents(costs))
            return refuse(PaymentSaveText::CostTotal, TPaymentSplitDialog::CostCenters);
        // The account's rule for each kind of split: "1" demands one, "2" forbids it, and other
        // values allow both.
        const auto rule = FDb.ExecuteRows(
            QStringLiteral("select Prequired, Crequired from ACCOUNTS where ID = ?"), {line.AccountId});
        // Without an account row there is no rule to hold the line to.
        if (line.AccountId == 0 || rule.empty())
            continue;
        const QString p = rule.front()[0].toString().trimmed();
        const QString c = rule.front()[1].toString().trimmed();
        if (line.ProjectSum != 0 && p == QLatin1String("2"))
            return refuse(PaymentSaveText::ProjectNotAllowed, TPaymentSplitDialog::None);
        if (line.ProjectSum == 0 && p == QLatin1String("1"))
            return refuse(PaymentSaveText::ProjectRequired, TPaymentSplitDialog::None);
        if (line.ExpenseSum != 0 && c == QLatin1String("2"))
            return refuse(PaymentSaveText::CostNotAllowed, TPaymentSplitDialog::None);
        if (line.ExpenseSum == 0 && c == QLatin1String("1"))
            return refuse(PaymentSaveText::CostRequired, TPaymentSplitDialog::None);
    }
    return std::nullopt;
}

// Every amount of the payment, read once before any check and worked on from here on in whole cents
// as shown (0.005 is 0.01, 0.004 nothing): the header's, the prepayment, the open items' and the
// account lines'. One that is no finite number or lies past the journal's limit refuses the save,
// named by its line and field.
std::optional<TPaymentSaveResult> TPaymentSaver::Amounts()
{
    const auto refusal = [this](double amount, int line,
                                const char* field =
                                    PaymentPostingText::AmountField) -> std::optional<TPaymentSaveResult> {
        if (const char* text = AmountRefusal(amount))
            return Refuse(AmountRefusalText(text, line, field, FContext.Translate));
        return std::nullopt;
    };
    // A null amount stays null; Checks refuses it where an amount has to be entered.
    if (!FHeader.Summa.isNull()) {
        if (auto refused = refusal(FHeader.Summa.toDouble(), 0))
            return refused;
        FHeader.Summa = RoundMoney(FHeader.Summa.toDouble());
    }
    if (auto refused = refusal(FContext.Prepayment, 0, PaymentSaveText::PrepaymentField))
        return refused;
    // From here on the rounded copy is used in place of the context's value, so the balance check,
    // the written line and the open item all see the same cents.
    FPrepayment = RoundMoney(FContext.Prepayment);

    // The open items of the upper grid, numbered as listed; those that settle something are kept.
    FItems.clear();
    // Counts each row read, also those skipped below, so a refused amount is named by its place in
    // the list.
    int n = 0;
    for (const QVariantList& r : FDb.ExecuteRows(
             QStringLiteral("select PAIDID, INVOICEID, SUMMA, MODULEID, TAXENTRY, PARTNERID, DESCRIPTION, "
                            "Arhiivis, ACCOUNTID, QUANTITY, PRICE, ID from %1 order by ID")
                 .arg(FContext.Place.Items))) {
        ++n;
        // No amount means the item was not selected for settling.
        if (r[2].isNull())
            continue;
        // ItemKey is the row's ID, which lets the caller find the row independently of the number
        // in the text.
        if (auto refused = refusal(r[2].toDouble(), n)) {
            refused->ItemKey = r[11].toInt();
            return refused;
        }
        TPaymentSaveItem item;
        item.Summa = RoundMoney(r[2].toDouble());
        // An amount that rounds to nothing would only create an empty settlement line, so the item
        // is left out.
        if (item.Summa == 0)
            continue;
        item.PaidId = r[0].toInt();
        item.InvoiceId = r[1].toInt();
        item.ModuleId = r[3].toString().trimmed();
        item.TaxEntry = r[4].toInt() != 0;
        item.PartnerId = r[5].toInt();
        item.Description = r[6].toString();
        item.Archived = r[7].toString() == QLatin1String("X");
        // WriteSettlements inserts these three values without testing them, so nulls are replaced
        // here. The account matters most: an ACCOUNTID of 0 or null is how stored settlement lines
        // are told from account lines later.
        item.AccountId = r[8].isNull() ? QVariant(0) : r[8];
        item.Quantity = r[9].isNull() ? QVariant(0.0) : r[9];
        item.Price = r[10].isNull() ? QVariant(0.0) : r[10];
        FItems.push_back(item);
    }

    // The account lines of the lower grid, in their order.
    FLines.clear();
    // The lower grid is numbered by itself, starting from 1 again.
    n = 0;
    for (const QVariantList& r : FDb.ExecuteRows(
             QStringLiteral(
                 "select %2, ACCOUNTID, summa, DESCRIPTION, PRICE, QUANTITY, DIVISIONID, "
                 "DeclarationDate, ShouldDeclared, REALID, PROJECTSUM, EXPENSESUM from %1 order by %2")
                 .arg(FContext.Place.Lines, FContext.Place.LineKey))) {
        ++n;
        TPaymentSaveLine line;
        line.Key = r[0].toInt();
        // The key is already set at this point, so a refused amount can point to its line.
        if (!r[2].isNull()) {
            if (auto refused = refusal(r[2].toDouble(), n)) {
                refused->LineKey = line.Key;
                return refused;
            }
            line.Summa = RoundMoney(r[2].toDouble());
        }
        line.AccountId = r[1].toInt();
        line.Description = r[3].toString();
        line.Price = r[4];
        line.Quantity = r[5];
        line.DivisionId = r[6];
        line.DeclarationDate = r[7];
        line.ShouldDeclared = r[8];
        line.RealId = r[9];
        // A null split total reads as 0, which the checks take as no split.
        line.ProjectSum = r[10].toDouble();
        line.ExpenseSum = r[11].toDouble();
        FLines.push_back(line);
    }
    return std::nullopt;
}

// Every text the save stores fits its column and holds no NUL, or the save is refused naming the
// field (and the line): the engine would cut it on the file and refuse it on a server.
std::optional<TPaymentSaveResult> TPaymentSaver::Texts()
{
    // The column is given with a prefix that picks its table: "D.DESCRIPTION" is DESCRIPTION in
    // PAYMENTDETAILS, "P.DOCNO" is DOCNO in PAYMENTS. The two-character prefix is cut off before
    // the lookup.
    const auto check = [this](const char* column, const char* caption, const QString& text,
                              int line) -> std::optional<TPaymentSaveResult> {
        // The captions are those of window labels; a closing colon would look wrong in the middle
        // of a message, so it is dropped.
        QString field = T(caption).trimmed();
        if (field.endsWith(QLatin1Char(':')))
            field.chop(1);
        const QString table =
            QLatin1String(QByteArray(column).startsWith("D.") ? "PAYMENTDETAILS" : "PAYMENTS");
        const QString refusal = CheckColumnText(table, QLatin1String(column).mid(2), field, text);
        if (refusal.isEmpty())
            return std::nullopt;
        return Refuse(line > 0 ? T(JournalSaveText::AmountLine).arg(line) + QStringLiteral(", ") + refusal
                               : refusal);
    };
    if (auto r = check("P.DOCNO", PaymentSaveText::DocNoField, FHeader.DocNo, 0))
        return r;
    if (auto r = check("P.COMMENT", PaymentSaveText::CommentField, FHeader.Comment, 0))
        return r;
    // The prepayment line stores its caption behind its mark.
    if (FPrepayment != 0)
        if (auto r = check("D.DESCRIPTION", PaymentSaveText::PrepaymentField,
                           QStringLiteral("###") + FContext.PrepaymentCaption, 0))
            return r;
    int n = 0;
    for (const TPaymentSaveItem& item : FItems) {
        ++n;
        if (auto r = check("D.DESCRIPTION", PaymentSaveText::DescriptionField, item.Description, n))
            return r;
    }
    n = 0;
    for (const TPaymentSaveLine& line : FLines) {
        ++n;
        if (auto r = check("D.DESCRIPTION", PaymentSaveText::DescriptionField, line.Description, n)) {
            r->LineKey = line.Key;
            return r;
        }
    }
    return std::nullopt;
}

// What another workstation can change at any time, read under the claim.
std::optional<TPaymentSaveResult> TPaymentSaver::StoredChecks()
{
    // A new payment leaves both at 0, which the later steps read as no stored prepayment.
    FPrepaymentItem = 0;
    FPrepaymentStored = 0;
    if (!IsNew()) {
        if (!FDb.ExecuteScalar(QStringLiteral("select ID from PAYMENTS where ID = ?"), {FContext.PaymentId})
                 .isValid())
            return Refuse(T(PaymentSaveText::Deleted));
        // The edit lock must still be there and belong to this user. A missing row is as bad as
        // another user's name, since in both cases someone else may have worked on the payment.
        const QVariant holder =
            FDb.ExecuteScalar(QStringLiteral("select USER_ID from INUSE where TUNNUS = ? and ARVE_ID = ?"),
                              {FContext.Place.LockKind, FContext.PaymentId});
        if (!holder.isValid() || holder.toString().trimmed() != FContext.User.trimmed())
            return Refuse(T(PaymentSaveText::LockLost));
        // The payment was found just above under the same claim, so there is a first row to read.
        const auto stored = FDb.ExecuteRows(QStringLiteral("select SUMMA, CASHID from PAYMENTS where ID = ?"),
                                            {FContext.PaymentId});
        FStoredSumma = stored.front()[0].toDouble();
        FStoredCashId = stored.front()[1].toInt();
        // A prepayment line is recognised by having neither an account nor a module, which is how
        // WritePrepayment stores it. The first one by ID is taken.
        const auto prepayment = FDb.ExecuteRows(
            QStringLiteral("select PAIDID, SUMMA from PAYMENTDETAILS where PAYMENTID = ? and "
                           "COALESCE(ACCOUNTID, 0) = 0 and COALESCE(MODULEID, '') = '' and SUMMA <> 0 "
                           "order by ID"),
            {FContext.PaymentId});
        if (!prepayment.empty()) {
            FPrepaymentItem = prepayment.front()[0].toInt();
            FPrepaymentStored = prepayment.front()[1].toDouble();
        }
    }
    // Every settled item is still open for settling; one of an archived document is refused naming
    // the archive, whether this save adds to it, takes from it or keeps it (the posting would value
    // it without its archived payments).
    std::vector<int> named;
    for (const TPaymentSaveItem& item : FItems)
        if (!item.InPaid2())
            named.push_back(item.PaidId);
    // Items the stored payment settled count too: one that has been removed from the grid is
    // missing from FItems, yet its settlement would be given back.
    if (!IsNew())
        for (const int id : PaymentSettledItems(FDb, FContext.PaymentId))
            named.push_back(id);
    const QString archived = ArchivedItemRefusal(FDb, named, FContext.Translate);
    if (!archived.isEmpty())
        return Refuse(archived);
    // Follows the archive check on purpose: an archived item is missing from PAID as well and
    // would otherwise get the less telling message that it is gone.
    for (const TPaymentSaveItem& item : FItems) {
        const QString table = item.InPaid2() ? QStringLiteral("PAID2") : QStringLiteral("PAID");
        if (item.PaidId == 0 ||
            !FDb.ExecuteScalar(QStringLiteral("select ID from %1 where ID = ?").arg(table), {item.PaidId})
                 .isValid()) {
            TPaymentSaveResult refused = Refuse(T(PaymentSaveText::ItemGone));
            refused.ItemGone = true;
            return refused;
        }
    }
    // The prepayment keeps at least what other payments used of it.
    if (FPrepaymentItem != 0) {
        const QString table = FTaxPartner ? QStringLiteral("PAID2") : QStringLiteral("PAID");
        const auto item = FDb.ExecuteRows(
            QStringLiteral("select PAID, CURRENCYID from %1 where ID = ?").arg(table), {FPrepaymentItem});
        if (item.empty()) {
            FPrepaymentItem = 0; // gone: a new one is made
        } else {
            // PAID of a prepayment item holds what was paid in less what others took out. With
            // 100.00 stored and 70.00 left in PAID, 30.00 is used: a new prepayment of 20.00 is
            // refused, one of 30.00 passes.
            const double used = FPrepaymentStored - item.front()[0].toDouble();
            const double kept = RuleX(item.front()[1].toInt(), FPrepayment);
            // Negative prepayments are compared by size: with -30.00 used, a new one of -20.00 is
            // refused because 2000 is less than 3000.
            const bool refused =
                kept >= 0 ? PaymentSaveCents(kept) < PaymentSaveCents(used)
                          : std::llabs(PaymentSaveCents(kept)) < std::llabs(PaymentSaveCents(used));
            if (refused)
                return Refuse(T(PaymentSaveText::PrepaymentUsed));
        }
    }
    return std::nullopt;
}

// Inserts or updates the PAYMENTS row and returns its ID, which the detail lines need. The
// document number must be final by now, because it is written here.
int TPaymentSaver::WriteHeader()
{
    // One list serves both statements below, so its order has to match both column lists. A null
    // amount is stored as 0 and a null DOPAY as "X".
    const QVariantList values{FHeader.BankId,
                              FHeader.DateValue,
                              FHeader.DocNo,
                              FHeader.PeriodId,
                              FHeader.IsDeleted,
                              FHeader.PartnerId,
                              FHeader.CurrencyId,
                              FHeader.Rate,
                              FHeader.Summa.isNull() ? QVariant(0.0) : FHeader.Summa,
                              FHeader.CashId,
                              FHeader.Dopay.isNull() ? QVariant(QStringLiteral("X")) : FHeader.Dopay,
                              FHeader.Status,
                              FHeader.Comment};
    int id = FContext.PaymentId;
    if (IsNew()) {
        FDb.Execute(
            QStringLiteral("insert into PAYMENTS (BANKID, DATE, DOCNO, PERIODID, ISDELETED, PARTNERID, "
                           "CURRENCYID, CURRENCYRATE, SUMMA, CASHID, DOPAY, STATUS, COMMENT) values "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            values);
        // Has to be read before another insert runs on this connection.
        id = int(FDb.LastInsertId());
    } else {
        // The update takes the same values with the ID added last, for its where clause.
        QVariantList v = values;
        v << FContext.PaymentId;
        FDb.Execute(QStringLiteral(
                        "update PAYMENTS set BANKID = ?, DATE = ?, DOCNO = ?, PERIODID = ?, ISDELETED = ?, "
                        "PARTNERID = ?, CURRENCYID = ?, CURRENCYRATE = ?, SUMMA = ?, CASHID = ?, "
                        "DOPAY = ?, STATUS = ?, COMMENT = ? where ID = ?"),
                    v);
    }
    // The cash window lists a kind's payments by the partner type they store.
    if (!FContext.Place.Bank)
        FDb.Execute(QStringLiteral("update PAYMENTS set PARTNERTYPE = ? where ID = ?"),
                    {CashPartnerType(FDb, FHeader.PartnerId), id});
    return id;
}

// Stores the prepayment as an open item of its own plus a detail line pointing to it. It relies on
// the earlier prepayment line having been given back and deleted, and on FPrepaymentItem from
// StoredChecks.
void TPaymentSaver::WritePrepayment(int paymentId)
{
    const QString table = FTaxPartner ? QStringLiteral("PAID2") : QStringLiteral("PAID");
    // The first ten characters are the day alone: "2024-03-05 00:00:00" becomes "2024-03-05".
    const QString day = FHeader.DateValue.toString().left(10);
    if (FPrepayment == 0) {
        // A removed prepayment takes its own open item with it (nothing of it was used: checked).
        if (FPrepaymentItem != 0)
            FDb.Execute(QStringLiteral("delete from %1 where ID = ?").arg(table), {FPrepaymentItem});
        return;
    }
    // An edited payment keeps its prepayment item, because lines of other payments that used it
    // refer to it by this ID.
    int item = FPrepaymentItem;
    // Right as it stands for a new item, which takes the payment's currency; only an existing item
    // may need converting.
    double lineSumma = FPrepayment;
    if (item != 0) {
        const int itemCurrency =
            FDb.ExecuteScalar(QStringLiteral("select CURRENCYID from %1 where ID = ?").arg(table), {item})
                .toInt();
        lineSumma = RuleX(itemCurrency, FPrepayment);
    } else {
        // The new item starts with a total of 0: a prepayment has no document behind it. Its value
        // builds up in PAID alone, and CheckStillOpen relies on that when another payment uses it.
        if (FTaxPartner)
            FDb.Execute(QStringLiteral("insert into PAID2 (PARENTID, TOTALSUM, PAID, PARTNERID, CURRENCYID, "
                                       "CURRENCYRATE, DEADLINE, DOCDATE) values (0, 0, 0, ?, ?, ?, ?, ?)"),
                        {FHeader.PartnerId, FHeader.CurrencyId, FHeader.Rate, day, day});
        else
            FDb.Execute(
                QStringLiteral("insert into PAID (INVOICEID, ROUNDSUM, TOTALSUM, TAXSUM, PAID, PARTNERID, "
                               "CURRENCYID, CURRENCYRATE, DEADLINE, DOCDATE) values (0, 0, 0, 0, 0, ?, "
                               "?, ?, ?, ?)"),
                {FHeader.PartnerId, FHeader.CurrencyId, FHeader.Rate, day, day});
        // Read before the detail line is inserted, as that insert would replace the last ID.
        item = int(FDb.LastInsertId());
    }
    // SUMMACURRENCY holds the amount in the payment's currency and SUMMA the one in the item's.
    // SUMMA must equal what is added to PAID below, since a later edit subtracts exactly that.
    FDb.Execute(
        QStringLiteral("insert into PAYMENTDETAILS (PAYMENTID, TAXENTRY, MODULEID, INVOICEID, DESCRIPTION, "
                       "ACCOUNTID, QUANTITY, PRICE, SUMMACURRENCY, SUMMA, PAIDID, PARTNERID, PAYMENTDATE) "
                       "values (?, ?, '', 0, ?, 0, 0, 0, ?, ?, ?, ?, ?)"),
        {paymentId, FTaxPartner ? 1 : 0, QStringLiteral("###") + FContext.PrepaymentCaption, FPrepayment,
         lineSumma, item, FHeader.PartnerId, day});
    // The stored line's amount was given back before: the new one is added.
    FDb.Execute(QStringLiteral("update %1 set PAID = COALESCE(PAID, 0) + ?, DEADLINE = ?, DOCDATE = ?, "
                               "PARTNERID = ?, CURRENCYID = ?, CURRENCYRATE = ? where ID = ?")
                    .arg(table),
                {lineSumma, day, day, FHeader.PartnerId, FHeader.CurrencyId, FHeader.Rate, item});
}

// Adds each selected item's amount to its open item and stores the matching detail line. Limits
// are not tested here; Write compares the result with the earlier state afterwards.
void TPaymentSaver::WriteSettlements(int paymentId)
{
    const QString day = FHeader.DateValue.toString().left(10);
    // Turns a text such as "Archived Invoice No. 12" into "Invoice No. 12". Both sides of each
    // replacement are translated, so it works on descriptions in the translator's language.
    const auto unarchived = [this](QString text) {
        text.replace(T("Archived Taxes"), T("Taxes"));
        text.replace(T("Archived Invoice No."), T("Invoice No."));
        text.replace(T("Archived Bill No."), T("Bill No."));
        return text;
    };
    for (const TPaymentSaveItem& item : FItems) {
        const QString table = item.InPaid2() ? QStringLiteral("PAID2") : QStringLiteral("PAID");
        // Each item has its own currency, so one payment can settle items in several.
        const int itemCurrency =
            FDb.ExecuteScalar(QStringLiteral("select CURRENCYID from %1 where ID = ?").arg(table),
                              {item.PaidId})
                .toInt();
        // The same figure goes into PAID and into the line's SUMMA. A later edit can therefore
        // take back exactly what was added, even if the rate has been changed by then.
        const double x = RuleX(itemCurrency, item.Summa);
        // An obligation keeps its tax account; an invoice's or bill's item takes the payment's partner.
        const int partner = item.InPaid2() && item.PartnerId != 0 ? item.PartnerId : FHeader.PartnerId;
        FDb.Execute(QStringLiteral("update %1 set PAID = COALESCE(PAID, 0) + ?, PARTNERID = ? where ID = ?")
                        .arg(table),
                    {x, partner, item.PaidId});
        // The line names the item's own partner where it has one, while an item in PAID was just
        // given the header's partner. Division 1 and empty splits are fixed for settlement lines.
        FDb.Execute(QStringLiteral(
                        "insert into PAYMENTDETAILS (PAYMENTID, TAXENTRY, MODULEID, INVOICEID, DESCRIPTION, "
                        "ACCOUNTID, QUANTITY, PRICE, SUMMACURRENCY, SUMMA, PAIDID, PARTNERID, DIVISIONID, "
                        "PAYMENTDATE, PROJECTSUM, EXPENSESUM) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, "
                        "?, 0, 0)"),
                    {paymentId, item.TaxEntry ? 1 : 0, item.ModuleId, item.InvoiceId,
                     item.Archived ? unarchived(item.Description) : item.Description, item.AccountId,
                     item.Quantity, item.Price, item.Summa, x, item.PaidId,
                     item.PartnerId != 0 ? item.PartnerId : FHeader.PartnerId, day});
    }
}

void TPaymentSaver::WriteAccountLines(int paymentId)
{
    const QString day = FHeader.DateValue.toString().left(10);
    for (const TPaymentSaveLine& line : FLines) {
        // No money is lost by this: LineChecks has already refused a line with an amount but no
        // account.
        if (line.AccountId == 0 || line.Amount() == 0)
            continue;
        // A missing division and division 0 are both stored as 1.
        const int division = line.DivisionId.toInt() == 0 ? 1 : line.DivisionId.toInt();
        // An account line settles no open item, so PAIDID is 0 and both amount columns hold the
        // same unconverted figure.
        FDb.Execute(
            QStringLiteral(
                "insert into PAYMENTDETAILS (PAYMENTID, INVOICEID, DESCRIPTION, ACCOUNTID, QUANTITY, "
                "PRICE, SUMMACURRENCY, SUMMA, PAIDID, PARTNERID, DIVISIONID, PAYMENTDATE, PROJECTSUM, "
                "EXPENSESUM, MEMORYID, DeclarationDate, ShouldDeclared) values (?, 0, ?, ?, ?, ?, ?, ?, "
                "0, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {paymentId, line.Description, line.AccountId,
             line.Quantity.isNull() ? QVariant(0.0) : line.Quantity,
             line.Price.isNull() ? QVariant(0.0) : line.Price, line.Amount(), line.Amount(),
             FHeader.PartnerId, division, day, line.ProjectSum, line.ExpenseSum, line.Key,
             line.DeclarationDate, line.ShouldDeclared});
        // Taken before the updates that follow, which need the new row's ID.
        const int id = int(FDb.LastInsertId());
        // A line keeps its lasting id across saves; a new one takes its own.
        const int firstId = line.RealId.toInt() == 0 ? id : line.RealId.toInt();
        // An edit deletes and inserts the detail rows, so their IDs change while FIRSTID stays. A
        // line first stored as row 501 gets FIRSTID 501; when its REALID brings 501 back and the
        // row is now 640, FIRSTID is still 501.
        FDb.Execute(QStringLiteral("update PAYMENTDETAILS set FIRSTID = ? where ID = ?"), {firstId, id});
        // The working line learns its lasting ID as well, so both tables name the line alike.
        FDb.Execute(QStringLiteral("update %1 set FIRSTID = ? where %2 = ?")
                        .arg(FContext.Place.Lines, FContext.Place.LineKey),
                    {firstId, line.Key});
    }
}

// What each settled item has open before this payment settles it, read under the claim after its
// earlier lines were given back: another workstation's payment saved meanwhile is in it. The
// payment's own prepayment item is left out: a prepayment stays a prepayment.
std::vector<TPaymentSaver::TOpenBefore> TPaymentSaver::OpenBefore()
{
    std::vector<TOpenBefore> items;
    const QString own = FTaxPartner ? QStringLiteral("PAID2") : QStringLiteral("PAID");
    for (const TPaymentSaveItem& item : FItems) {
        const QString table = item.InPaid2() ? QStringLiteral("PAID2") : QStringLiteral("PAID");
        // The table is compared too, since an item in the other table may carry the same number.
        if (table == own && item.PaidId == FPrepaymentItem)
            continue;
        // An item listed twice is noted once. CheckStillOpen reads PAID after both rows were
        // added, so they are judged together.
        if (std::any_of(items.begin(), items.end(),
                        [&](const TOpenBefore& o) { return o.Table == table && o.PaidId == item.PaidId; }))
            continue;
        const auto row = FDb.ExecuteRows(
            QStringLiteral("select COALESCE(TOTALSUM, 0), COALESCE(PAID, 0) from %1 where ID = ?").arg(table),
            {item.PaidId});
        if (row.empty())
            continue;
        items.push_back({table, item.PaidId, MoneyCents(row.front()[0].toDouble()),
                         MoneyCents(row.front()[1].toDouble()), item.Description.trimmed()});
    }
    return items;
}

// No item is settled past what was open of it: a document's open amount stays between its total and
// nothing, a prepayment used keeps its sign. Only a settlement that pays further is judged; one that
// gives back is always taken. A refusal raises, so the unit stores nothing.
void TPaymentSaver::CheckStillOpen(const std::vector<TOpenBefore>& before)
{
    for (const TOpenBefore& item : before) {
        // Read again after the prepayment and the settlements were written; the difference from
        // the earlier value is what this payment did to the item.
        const qint64 paid = MoneyCents(
            FDb.ExecuteScalar(QStringLiteral("select COALESCE(PAID, 0) from %1 where ID = ?").arg(item.Table),
                              {item.PaidId})
                .toDouble());
        const qint64 openBefore = item.Total - item.Paid;
        // The sign that counts is that of the document's total. A prepayment has a total of 0, so
        // what is left of it gives the sign: with 70.00 in PAID it is -70.00.
        const qint64 reference = item.Total != 0 ? item.Total : openBefore;
        const qint64 openAfter = item.Total - paid;
        const qint64 settled = paid - item.Paid;
        // Passes items with nothing to measure against, items left unchanged, and amounts that
        // move away from settling.
        if (reference == 0 || settled == 0 || (settled > 0) != (reference > 0))
            continue;
        // A total of 100.00 with 60.00 paid leaves 40.00; settling 50.00 makes that -10.00 and is
        // refused. Using 80.00 of a prepayment of 70.00 turns -70.00 into 10.00 and is refused
        // too. Reaching exactly 0 is fine.
        if (openAfter == 0 || (openAfter > 0) == (reference > 0))
            continue;
        // Cut off at 0, so a document that was already overpaid is reported as having nothing
        // open.
        const qint64 open = reference > 0 ? std::max<qint64>(openBefore, 0) : std::min<qint64>(openBefore, 0);
        // Thrown instead of returned because rows have been written already: leaving the
        // transaction before its commit drops them, and Run turns the exception into a refusal.
        throw Exception(T(PaymentSaveText::BeyondOpen)
                            .arg(item.Description, QString::number(double(std::llabs(open)) / 100, 'f', 2)));
    }
}

// A cash payment's receipt or expense order number, taken from its desk under the claim: for a new
// payment, one whose money changed direction, or one moved to another desk. The number proposed
// when the payment was started is kept while the counter still holds it.
void TPaymentSaver::NumberFromDesk(TPaymentSaveResult& result)
{
    // Only cash payments of kind 0 are numbered from the desk; the others keep the number of the
    // working header.
    if (FContext.Place.Bank || FContext.Place.CashKind != 0)
        return;
    const qint64 amount = PaymentSaveCents(FHeader.Summa.toDouble());
    const qint64 stored = PaymentSaveCents(FStoredSumma);
    const int cashId = FHeader.CashId.toInt();
    // Needs opposite signs on both sides: going from 50.00 to -50.00 is a turn, going from or to 0
    // is not.
    const bool turned = (stored > 0 && amount < 0) || (stored < 0 && amount > 0);
    // An edit that stays at its desk and keeps its direction keeps its number, so saving it again
    // doesn't use up another one.
    if (!IsNew() && !turned && cashId == FStoredCashId)
        return;
    // The amount decides which of the desk's series applies. Where there is none, the number stays
    // as entered.
    const std::optional<TNumberSeries> series = CashDeskSeriesOf(double(amount));
    if (!series)
        return;
    const TDocumentNumber number = TakeDocumentNumber(FDb, *series, cashId);
    const QString proposed = FHeader.DocNo.trimmed();
    // The user is told when the number differs from the one shown, for instance because another
    // payment took it meanwhile. An empty proposal needs no such note.
    if (proposed != number.Text && !proposed.isEmpty())
        result.Info = T(PaymentSaveText::CashNumberBefore) + QLatin1Char(' ') + proposed + QLatin1Char(' ') +
                      T(PaymentSaveText::CashNumberAfter) + QLatin1Char(' ') + number.Text;
    // Must be set before Write, which puts it into the header row, the splits and the result.
    FHeader.DocNo = number.Text;
}

// The order is binding: old settlements back, header, open amounts noted, prepayment and
// settlements added, limits checked, account lines, splits, posting. Each step reads rows the
// earlier ones stored. It must run inside Run's transaction, since an exception part way leaves
// rows half written.
void TPaymentSaver::Write(TPaymentSaveResult& result)
{
    // The giving back sums the old detail lines, so it has to happen before they are deleted.
    if (!IsNew()) {
        GiveBackPaymentSettlements(FDb, FContext.PaymentId);
        FDb.Execute(QStringLiteral("delete from PAYMENTDETAILS where PAYMENTID = ?"), {FContext.PaymentId});
    }
    const int paymentId = WriteHeader();
    // Taken at the one point where the payment's old settlements are out and the new ones not yet
    // in.
    const std::vector<TOpenBefore> before = OpenBefore();
    WritePrepayment(paymentId);
    WriteSettlements(paymentId);
    // Comes after the settlements are complete, as only then PAID shows their combined effect.
    // Account lines touch no open item and can follow.
    CheckStillOpen(before);
    WriteAccountLines(paymentId);

    // The partner's name as the window shows it, else the register's: the splits and the journal
    // lines carry the name, never the partner's code.
    QString partnerName = FContext.PartnerName.trimmed();
    if (partnerName.isEmpty() && FHeader.PartnerId != 0)
        partnerName = FDb.ExecuteScalar(QStringLiteral("select Company from CONTACTS where AutoInc = ?"),
                                        {FHeader.PartnerId})
                          .toString()
                          .trimmed();
    TPaymentSplitDocument splits;
    splits.PaymentId = paymentId;
    splits.Module = FContext.Place.SplitModule;
    splits.Date = FHeader.Date;
    splits.DocNo = FHeader.DocNo;
    splits.PartnerName = partnerName;
    splits.PartnerKind = FContext.PartnerKind;
    splits.Summa = FHeader.Summa.toDouble();
    splits.CurrencyId = FHeader.CurrencyId;
    splits.BaseCurrencyId = FContext.BaseCurrencyId;
    splits.Rate = FHeader.Rate;
    splits.Localization = FContext.Localization;
    // Needs the detail lines in place, since splits belong to stored lines; the lines the user
    // removed splits from come along from the context.
    WritePaymentSplits(FDb, splits, FContext.DeletedSplitLines);

    TPaymentPostingContext posting;
    posting.PartnerKind = FContext.PartnerKind;
    posting.NewDocument = IsNew();
    posting.EditStartDate = FContext.EditStartDate;
    posting.PartnerName = partnerName;
    posting.BaseCurrencyId = FContext.BaseCurrencyId;
    posting.Country = FContext.Country;
    posting.EuroDate = FContext.EuroDate;
    posting.Localization = FContext.Localization;
    posting.Translate = FContext.Translate;
    // Gets only the payment's ID and so works from the stored rows; header and lines have to be
    // written by now.
    const TPaymentPosting posted = PostPayment(FDb, paymentId, FContext.Place.Posting, posting);
    // The payment row keeps no more than the first 16 characters, while the result below returns
    // the text in full.
    FDb.Execute(QStringLiteral("update PAYMENTS set BATCHINFO = ? where ID = ?"),
                {posted.BatchInfo.left(16), paymentId});
    LinkPaymentSplits(FDb, paymentId, FContext.Place.SplitModule);
    // The edit ends with the save: the lock, checked to be the user's own above, goes with the unit.
    if (!IsNew())
        FDb.Execute(QStringLiteral("delete from INUSE where TUNNUS = ? and ARVE_ID = ?"),
                    {FContext.Place.LockKind, FContext.PaymentId});
    // Filled in before the commit, but it counts only once Run has set Saved.
    result.PaymentId = paymentId;
    result.NewPayment = IsNew();
    result.BatchInfo = posted.BatchInfo;
    result.DocNo = FHeader.DocNo;
}

// Checks comes first and outside the transaction, so a mistake in the input is reported without
// holding claims. A refusal returned from inside the block leaves it without Commit, and nothing
// is kept.
TPaymentSaveResult TPaymentSaver::Run()
{
    if (auto refusal = Checks())
        return *refusal;
    TPaymentSaveResult result;
    try {
        TTransaction unit(FDb);
        // The claims first, always in this order: what is checked and settled below stays so until the
        // commit.
        FDb.ClaimWrites(QStringLiteral("PAYMENTS"));
        // Another document table (the payment orders): before the open items, as every save of it.
        if (!FContext.WithinSaveClaim.isEmpty())
            FDb.ClaimWrites(FContext.WithinSaveClaim);
        // A fixed order keeps two saves from each holding a table the other is waiting for. A new
        // claim has to take the same place in each save that uses these tables.
        FDb.ClaimWrites(QStringLiteral("PAID"));
        FDb.ClaimWrites(QStringLiteral("PAID2"));
        FDb.ClaimWrites(QStringLiteral("BATCHES"));
        if (!FContext.Place.Bank)
            FDb.ClaimWrites(QStringLiteral("CASH")); // the desk's counters
        if (auto refusal = StoredChecks())
            return *refusal;
        // Lets the caller add its own checks or writes to this transaction. An empty answer means
        // go on; another text refuses the payment. It runs before the payment is written, so a new
        // payment has no ID yet.
        if (FContext.WithinSave) {
            const QString refusal = FContext.WithinSave(FDb);
            if (!refusal.isEmpty())
                return Refuse(refusal);
        }
        NumberFromDesk(result);
        Write(result);
        unit.Commit();
    } catch (const EDatabaseError& e) {
        // Aborted separates a failure of the database from a refusal the user can act on.
        TPaymentSaveResult aborted = Refuse(e.Message());
        aborted.Aborted = true;
        return aborted;
    } catch (const Exception& e) {
        return Refuse(e.Message());
    }
    // Reached only when the commit went through.
    result.Saved = true;
    return result;
}

} // namespace

// Describes the working tables and settings of the cash window. The kind has effects of its own:
// with 0 the number comes from the desk, and with 2 the selected rows have to add up to 0.
TPaymentSavePlace CashPaymentSavePlace(int kind)
{
    TPaymentSavePlace place;
    place.Header = QStringLiteral("memory.TEMP_PAYMENTSC");
    place.Items = QStringLiteral("memory.TEMP_PAYMENTDETAILSC");
    place.Lines = QStringLiteral("memory.TEMP_WITHC");
    place.LockKind = QStringLiteral("CASH");
    place.Bank = false;
    place.Posting = CashPaymentPostingPlace(kind);
    place.SplitModule = 3;
    // The name of the key column of the lines table. It is put into the SQL text itself, so it
    // must be a plain column name.
    place.LineKey = QStringLiteral("ID");
    place.CashKind = kind;
    return place;
}

// Converts an amount of the payment into the currency of the item it settles. The cases are tried
// in order, and each that converts rounds to whole cents.
double PaymentAmountInItemCurrency(const TPaymentSaveContext& context, TDateTime date, int paymentCurrency,
                                   double rate, int itemCurrency, double amount)
{
    // The same currency, or an item without one, leaves the amount as it is.
    if (itemCurrency == paymentCurrency || itemCurrency == 0)
        return amount;
    // Estonian items still held in the old base currency are converted at the fixed 15.6466 kroons
    // to the euro: 100.00 at rate 1 becomes 1564.66. EuroDate 0 turns this case off.
    if (context.Country == QLatin1String("EE") && context.EuroDate > 0 && date >= context.EuroDate &&
        itemCurrency == context.PreEuroBase)
        return TData::RoundCents(amount * 15.6466 * rate);
    // Without a localization the payment's rate alone is used: 100.00 at 1.1 gives 110.00.
    if (!context.Localization)
        return TData::RoundCents(amount * rate);
    // Stored and added to the item's PAID in whole cents.
    return TData::RoundCents(context.Localization->ConvertCurrency(0, date, rate, amount));
}

// Returns the PAID items a stored payment touches, including an ordinary prepayment's own item.
// Account lines, obligations and tax entries are left out, as their numbers don't refer to PAID.
// An item may appear more than once.
std::vector<int> PaymentSettledItems(TDatabase& db, int paymentId)
{
    std::vector<int> items;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select PAIDID from PAYMENTDETAILS where PAYMENTID = ? and COALESCE(ACCOUNTID, 0) = 0 "
                 "and COALESCE(MODULEID, '') <> 'T' and COALESCE(TAXENTRY, 0) = 0 and SUMMA <> 0"),
             {paymentId}))
        items.push_back(r[0].toInt());
    return items;
}

// Returns the message for the first listed item found in the archive, or an empty text when there
// is none.
QString ArchivedItemRefusal(TDatabase& db, const std::vector<int>& paidIds,
                            const std::function<QString(const QString&)>& translate)
{
    for (const int id : paidIds) {
        // An item still present in PAID is not archived, and 0 refers to no item.
        if (id == 0 || db.ExecuteScalar(QStringLiteral("select ID from PAID where ID = ?"), {id}).isValid())
            continue;
        // The number shown is that of the archived invoice, else of the archived bill, else the
        // one kept with the archived item. MIN makes each inner query yield a single value even if
        // several rows share the ID.
        const auto rows = db.ExecuteRows(
            QStringLiteral(
                "select COALESCE((select MIN(i.BILLNR) from INVOICES_ARCHIVE i where i.ID = "
                "a.INVOICEID and a.INVOICEID <> 0), (select MIN(b.BILLNR) from BILLS_ARCHIVE b where "
                "b.ID = a.BILLID and a.BILLID <> 0), a.BILLNR), r.PERIODSTART, r.PERIODEND from "
                "PAID_ARCHIVE a left outer join ARCHIVES r on r.AutoInc = a.ARCHIVEID where a.ID = ? "
                "order by a.TABLEID"),
            {id});
        // Neither open nor archived: the caller has its own refusal for items that are gone.
        if (rows.empty())
            continue;
        const QString text = QLatin1String(PaymentSaveText::ItemArchived);
        // A missing period, as when the archive has no row in ARCHIVES, shows as empty text.
        const auto day = [](const QVariant& v) {
            const TDateTime d = StoredDay(v);
            return d == 0 ? QString() : DateToStr(d);
        };
        return (translate ? translate(text) : text)
            .arg(rows.front()[0].toString().trimmed(), day(rows.front()[1]), day(rows.front()[2]));
    }
    return {};
}

// Takes a stored payment's settlements out of its open items. It reads the amounts from
// PAYMENTDETAILS, so it must run before those lines are deleted, and once only: a second run would
// subtract them again.
void GiveBackPaymentSettlements(TDatabase& db, int paymentId)
{
    // Settlements of obligations and a tax account's prepayment line live in PAID2, the rest in PAID.
    for (const bool paid2 : {true, false}) {
        const QString table = paid2 ? QStringLiteral("PAID2") : QStringLiteral("PAID");
        // The same condition serves both tables, negated for PAID, so each settlement line falls
        // to one of them.
        const QString lines =
            QStringLiteral("d.PAYMENTID = ? and COALESCE(d.ACCOUNTID, 0) = 0 and %1%2")
                .arg(paid2 ? QString() : QStringLiteral("not "), PaymentLineInPaid2Sql(QStringLiteral("d")));
        // An item with 150.00 in PAID and lines of 40.00 and 10.00 goes back to 100.00. The
        // closing where clause matters: for an item without lines the sum is null and would wipe
        // out its PAID. The condition stands in the statement twice, so the ID is bound twice.
        db.Execute(QStringLiteral("update %1 set PAID = COALESCE(PAID, 0) - (select SUM(d.SUMMA) from "
                                  "PAYMENTDETAILS d where d.PAIDID = %1.ID and %2) where ID in (select "
                                  "d.PAIDID from PAYMENTDETAILS d where %2)")
                       .arg(table, lines),
                   {paymentId, paymentId});
    }
}

// The entry point for both kinds of payment. Checks runs outside Run's own try block, so its
// errors are caught here and the caller gets a result instead of a database error or Exception.
TPaymentSaveResult SavePayment(TDatabase& db, const TPaymentSaveContext& context)
{
    try {
        return TPaymentSaver(db, context).Run();
    } catch (const EDatabaseError& e) {
        TPaymentSaveResult r;
        r.Message = e.Message();
        r.Aborted = true;
        return r;
    } catch (const Exception& e) {
        // A check that could not read or normalise the working copy: nothing was stored.
        TPaymentSaveResult r;
        r.Message = e.Message();
        return r;
    }
}
