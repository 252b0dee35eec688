/*
 * Builds and stores the journal transaction of a document: a row in BATCHES and its rows in
 * ENTRIES. ReadDocumentParties supplies names and accounts, OpenDocumentBatch replaces the old
 * batch, AddDocumentPartnerEntries and BalanceDocumentEntries fill a list of entries in memory,
 * and WriteDocumentPosting stores it. The batch has to exist before the entries, which carry its
 * id, and balancing has to precede DocumentEntryWithoutAccount, since it may add an entry whose
 * account is not set. No function here begins or commits a transaction itself; that is up to the
 * caller.
 */
#include "documents/uDocumentPosting.h"

#include "platform/rtl/uStoredDate.h"
#include "app/uData.h"
#include "app/uPeriods.h"
#include "app/uSettings.h"
#include "ledger/uJournalSave.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <cmath>

QString TDocumentPostingContext::Text(const char* text) const
{
    return Translate ? Translate(QLatin1String(text)) : QString::fromLatin1(text);
}

TDateTime DocumentPostingDate(const QVariant& value)
{
    return StoredDay(value);
}

// An empty setting, or one that is not a whole number, gives 0, which the callers here treat as
// not set.
int DocumentSettingInt(TDatabase& db, const char* name)
{
    bool ok = false;
    const int value = GetUserSetting(db, QLatin1String(name)).trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Both 0 and 1 stand for no account, so a test for 0 alone would let an entry through on account
// 1.
bool DocumentNoAccount(int accountId)
{
    return accountId == 0 || accountId == 1;
}

// The first call without a configured code creates the BATCHCODES row and stores its id in the
// setting, so later calls find it there and ignore the texts. The added leading space counts
// toward the eight characters: PURCHASES is stored as a space and PURCHAS.
int DocumentBatchCode(TDatabase& db, const TDocumentTables& tables, const QString& codeText,
                      const QString& nameText)
{
    const int code = DocumentSettingInt(db, tables.BatchCodeSetting);
    if (code != 0)
        return code;
    db.Execute(QStringLiteral("insert into BATCHCODES (CODE, NAME, ISDELETED) values (?, ?, 0)"),
               {(QStringLiteral(" ") + codeText).left(8), nameText.left(40)});
    const int id = int(db.LastInsertId());
    SetUserSetting(db, QLatin1String(tables.BatchCodeSetting), QString::number(id));
    return id;
}

// The batch is deleted just when it carries the document's own journal module and no other header
// row of the same table points to it; otherwise it stays with its entries. The header's BATCHID is
// not cleared here: OpenDocumentBatch overwrites it, and DeleteDocument removes the whole row.
void RemoveDocumentTransaction(TDatabase& db, const TDocumentTables& tables, int id)
{
    const QVariant batch = db.ExecuteScalar(
        QStringLiteral("select B.ID from %1 I join BATCHES B on (B.ID = I.BATCHID) where I.ID = ? and "
                       "B.MODULEID = ? and not exists (select 1 from %1 O where O.BATCHID = B.ID and "
                       "O.ID <> I.ID)")
            .arg(QLatin1String(tables.Header)),
        {id, QLatin1String(tables.JournalModule)});
    if (!batch.isValid() || batch.isNull())
        return;
    db.Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {batch.toInt()});
    db.Execute(QStringLiteral("delete from BATCHES where ID = ?"), {batch.toInt()});
}

// Works by replacement: an edited document gets a new batch with a new id, even when the number
// stays the same. The header row must already be stored, because its BATCHID is updated at the
// end.
TDocumentBatch OpenDocumentBatch(TDatabase& db, const TDocumentTables& tables, int id,
                                 const TDocumentBatchStart& start)
{
    const QString header = QLatin1String(tables.Header);
    const QString module = QLatin1String(tables.JournalModule);
    // The old number, then the old transaction goes; a new document has none (the batch its BATCHID
    // names is another's).
    int oldNr = 0;
    if (!start.NewDocument) {
        // Has to be read before RemoveDocumentTransaction, which can delete the row that holds it;
        // 0 means there is no number to keep.
        const QVariant nr = db.ExecuteScalar(
            QStringLiteral("select B.NR from %1 I join BATCHES B on (B.ID = I.BATCHID) where I.ID = ? and "
                           "B.MODULEID = ?")
                .arg(header),
            {id, module});
        oldNr = nr.isValid() && !nr.isNull() ? nr.toInt() : 0;
        RemoveDocumentTransaction(db, tables, id);
    }
    TDocumentBatch batch;
    batch.CodeId = DocumentBatchCode(db, tables, start.CodeText, start.CodeName);
    const int periodId = GetPeriodIdOfDate(db, start.TransDate);
    // The old number survives a change of date within one period. Number 17 moved from 5 to 20
    // March stays 17 if both days share a period; moved into another period it is replaced by the
    // next number for the batch code and year. With EditStartTransDate 0 there is no former date
    // to compare, and the number is kept too.
    const bool keep = oldNr != 0 && (start.EditStartTransDate == 0 ||
                                     DateOf(start.EditStartTransDate) == DateOf(start.TransDate) ||
                                     GetPeriodIdOfDate(db, start.EditStartTransDate) == periodId);
    batch.Nr = keep ? oldNr : NextJournalNr(db, batch.CodeId, start.YearStart, start.YearFinish, 0);
    db.Execute(QStringLiteral("insert into BATCHES (MODULEID, BATCHCODEID, NR, DOCUMENT, DATE, PERIODID, "
                              "CURRENCYON, ISDELETED) values (?, ?, ?, ?, ?, ?, ?, 0)"),
               {module, batch.CodeId, batch.Nr, start.Number.left(16), TData::DateToSql(start.TransDate),
                periodId, start.ForeignCurrency ? 1 : 0});
    batch.Id = int(db.LastInsertId());
    db.Execute(QStringLiteral("update %1 set BATCHID = ? where ID = ?").arg(header), {batch.Id, id});
    return batch;
}

// Fills TDocumentBatchStart from the posting context for the overload above; CURRENCYON ends up 1
// when the document's currency is not the base currency.
TDocumentBatch OpenDocumentBatch(TDatabase& db, const TDocumentTables& tables, int id,
                                 const TDocumentPostingContext& context, const TDocumentPostingTexts& texts,
                                 const TJournalYear& year, TDateTime transDate, const QString& number,
                                 int currencyId)
{
    TDocumentBatchStart start;
    start.NewDocument = context.NewDocument;
    start.EditStartTransDate = context.EditStartTransDate;
    start.TransDate = transDate;
    start.YearStart = year.Start;
    start.YearFinish = year.Finish;
    start.Number = number;
    start.ForeignCurrency = currencyId != context.BaseCurrencyId;
    start.CodeText = context.Text(texts.BatchCode);
    start.CodeName = context.Text(texts.BatchCodeName);
    return OpenDocumentBatch(db, tables, id, start);
}

TDocumentEntry DocumentEntryIn(int currencyId, double rate, int accountId, int divisionId)
{
    TDocumentEntry e;
    e.AccountId = accountId;
    e.DivisionId = divisionId;
    e.CurrencyId = currencyId;
    e.Rate = rate;
    return e;
}

// With DebtSide 1, a total of 120.00 and 50.00 in cash, this books debit 120.00 on the partner,
// debit 50.00 on the cash desk and credit 50.00 on the partner, so 70.00 remains owed. DebtSide -1
// swaps the sides. Taken alone these entries do not balance: the rest of the list has to meet the
// 120.00.
void AddDocumentPartnerEntries(TDatabase& db, const TDocumentPartnerSide& side,
                               const TDocumentPostingContext& context, const TDocumentPostingTexts& texts,
                               std::vector<TDocumentEntry>& entries)
{
    const TDocumentParties& parties = side.Parties;
    const auto entry = [&side](int accountId, int divisionId) {
        return DocumentEntryIn(side.CurrencyId, side.Rate, accountId, divisionId);
    };
    // Books the amount on the side (1: debit, -1: credit), in the currency and in the base.
    const auto book = [](TDocumentEntry& e, int onSide, double currency, double base) {
        (onSide > 0 ? e.DebitCurrency : e.CreditCurrency) = currency;
        (onSide > 0 ? e.Debit : e.Credit) = base;
    };
    const QString noDebtAccount = context.Text(texts.NoDebtAccount).arg(parties.PartnerName.trimmed());
    {
        TDocumentEntry e = entry(parties.PartnerAccountId, 1);
        e.IsDebt = true;
        book(e, side.DebtSide, side.Total, side.ToBase(side.Total));
        e.Memo = parties.PartnerName + QStringLiteral(" - ") + side.Number;
        e.OwnFirstId = true;
        e.Missing = noDebtAccount;
        entries.push_back(e);
    }
    // The payment taken or made at once: the cash desk on the debt's side, the debt settled.
    if (RoundMoney(side.Cash) != 0) {
        const QString memo = parties.PartnerName + QStringLiteral(" (") + context.Text(texts.DocumentNo) +
                             QLatin1Char(' ') + side.Number + QStringLiteral(" ) ") + parties.CashName;
        const double base = side.ToBase(side.Cash);
        TDocumentEntry cash = entry(parties.CashAccountId, 1);
        book(cash, side.DebtSide, side.Cash, base);
        cash.Memo = memo;
        cash.OwnFirstId = true;
        cash.Missing = context.Text(texts.NoCashAccount).arg(parties.CashName.trimmed());
        entries.push_back(cash);
        TDocumentEntry settled = entry(parties.PartnerAccountId, 1);
        settled.IsDebt = true;
        // The side opposite to the debt, with the same base amount the cash desk took, so the two
        // cash entries cancel out exactly.
        book(settled, -side.DebtSide, side.Cash, base);
        settled.Memo = memo;
        settled.OwnFirstId = true;
        settled.Missing = noDebtAccount;
        entries.push_back(settled);
    }
    // The rounding moved the total the debt carries: the other side takes it, as revenue on the
    // credit or as cost on the debit. Which one its base amount says, else (converted to 0.00) its
    // amount in the currency, so that the entry still balances the document in its currency.
    if (side.RoundSum != 0) {
        // With DebtSide 1 a RoundSum of 0.02 raised the debit, so 0.02 is credited as revenue;
        // -0.03 lowered it, so 0.03 is debited as cost. With DebtSide -1 the two change places.
        // Absolute values are stored because the column already tells the side.
        const double base = side.ToBase(side.RoundSum);
        const double rounded = RoundMoney(side.RoundSum);
        const bool revenue = base != 0 ? side.DebtSide * base > 0 : side.DebtSide * rounded > 0;
        TDocumentEntry e = entry(0, side.DivisionId);
        e.Memo = context.Text(texts.Rounding);
        if (revenue) {
            e.AccountId = DocumentSettingInt(db, "default-accounts-9");
            e.CreditCurrency = std::abs(rounded);
            e.Credit = std::abs(base);
            e.Missing = context.Text(texts.NoRoundingRevenueAccount);
        } else {
            e.AccountId = DocumentSettingInt(db, "default-accounts-10");
            e.DebitCurrency = std::abs(rounded);
            e.Debit = std::abs(base);
            e.Missing = context.Text(texts.NoRoundingCostAccount);
        }
        entries.push_back(e);
    }
}

void BalanceDocumentEntries(TDatabase& db, std::vector<TDocumentEntry>& entries,
                            const TDocumentPostingContext& context, const TDocumentPostingTexts& texts,
                            int divisionId)
{
    BalanceDocumentEntries(db, entries, context.BaseCurrencyId, divisionId, context.Text(texts.Rounding),
                           context.Text(texts.NoRoundingRevenueAccount),
                           context.Text(texts.NoRoundingCostAccount));
}

// Changes the caller's entries in place. Each amount is rounded first and the sums are compared in
// whole cents, since this rounding can itself open small gaps. A debit of 100.00 against three
// credits of 33.33 leaves 1 cent, so 0.01 is credited to the account in default-accounts-9; a
// surplus of credits is debited to the one in default-accounts-10. The added entry is in the base
// currency and comes last.
void BalanceDocumentEntries(TDatabase& db, std::vector<TDocumentEntry>& entries, int baseCurrencyId,
                            int divisionId, const QString& memo, const QString& missingRevenue,
                            const QString& missingCost)
{
    // The saves refuse such amounts first; an entry that still holds one stops the posting rather than
    // being written as 0.
    for (const TDocumentEntry& e : entries)
        for (const double amount : {e.Debit, e.Credit, e.DebitCurrency, e.CreditCurrency})
            if (const char* refusal = AmountRefusal(amount))
                throw Exception(QString::fromLatin1(refusal) + QStringLiteral(": ") + e.Memo.trimmed());
    qint64 debitCents = 0, creditCents = 0;
    for (TDocumentEntry& e : entries) {
        e.Debit = RoundJournalAmount(e.Debit);
        e.Credit = RoundJournalAmount(e.Credit);
        debitCents += JournalAmountCents(e.Debit);
        creditCents += JournalAmountCents(e.Credit);
    }
    if (debitCents == creditCents)
        return;
    TDocumentEntry e;
    e.DivisionId = divisionId;
    e.CurrencyId = baseCurrencyId;
    e.Rate = 1;
    e.Memo = memo;
    if (debitCents > creditCents) {
        e.Credit = double(debitCents - creditCents) / 100;
        e.AccountId = DocumentSettingInt(db, "default-accounts-9");
        e.Missing = missingRevenue;
    } else {
        e.Debit = double(creditCents - debitCents) / 100;
        e.AccountId = DocumentSettingInt(db, "default-accounts-10");
        e.Missing = missingCost;
    }
    entries.push_back(e);
}

// An entry without an account is passed over when all four amounts are 0, so an unset account
// matters only when there is something to book on it. The pointer leads into entries and holds
// until the vector is changed or destroyed.
const TDocumentEntry* DocumentEntryWithoutAccount(const std::vector<TDocumentEntry>& entries)
{
    for (const TDocumentEntry& e : entries)
        if (DocumentNoAccount(e.AccountId) &&
            (e.Debit != 0 || e.Credit != 0 || e.DebitCurrency != 0 || e.CreditCurrency != 0))
            return &e;
    return nullptr;
}

// Each entry is inserted first and linked afterwards, because FIRSTID refers to ids the database
// gives on insert. NR counts from 0 in list order. Line is an index into lines and has to lie
// within it; a negative value marks an entry of no line. The EntryId set here stays in this
// function's own copy of lines.
void WriteDocumentEntries(TDatabase& db, const TDocumentTables& tables, int batchId,
                          const QString& partnerName, const std::vector<TDocumentEntry>& entries,
                          std::vector<TDocumentEntryLine> lines)
{
    const QString dbPartner = partnerName.left(25);
    for (size_t n = 0; n < entries.size(); ++n) {
        const TDocumentEntry& e = entries[n];
        db.Execute(
            QStringLiteral("insert into ENTRIES (BATCHID, NR, ACCOUNTID, COMPANYNAME, DIVISIONID, "
                           "CURRENCYID, CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO, "
                           "TAXID, VATID, DeclarationDate, ShouldDeclared, ARTICLETYPEID, COUNTRY_ID, "
                           "MODULEID, ISDEBT, INVOICE_INVENTORY) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {batchId,
             int(n),
             e.AccountId,
             dbPartner,
             e.DivisionId,
             e.CurrencyId,
             e.Rate,
             e.DebitCurrency,
             e.CreditCurrency,
             e.Debit,
             e.Credit,
             e.Memo.left(250),
             e.TaxId,
             e.VatId,
             e.DeclarationDate,
             e.ShouldDeclared,
             e.ArticleTypeId,
             e.CountryId,
             e.ModuleId,
             e.IsDebt.isValid() ? QVariant(1) : QVariant(),
             e.InvoiceInventory});
        const int id = int(db.LastInsertId());
        int firstId = 0;
        if (e.Line >= 0) {
            TDocumentEntryLine& l = lines[size_t(e.Line)];
            // The first entry of a line becomes the line's own: with ids 901 and 902 for two
            // entries of one line, ENTRYID is 901 and both get FIRSTID and DETAILID 901. A line
            // that arrives with an EntryId keeps it, and its row is not updated.
            if (l.EntryId == 0) {
                l.EntryId = id;
                db.Execute(
                    QStringLiteral("update %1 set ENTRYID = ? where ID = ?").arg(QLatin1String(tables.Lines)),
                    {id, l.Id});
            }
            firstId = l.EntryId;
        } else if (e.OwnFirstId || n + 1 == entries.size()) {
            // The last entry of the list takes its own id even without OwnFirstId; an earlier one
            // with neither a line nor OwnFirstId keeps FIRSTID unset.
            firstId = id;
        }
        if (e.Line >= 0)
            db.Execute(QStringLiteral("update ENTRIES set FIRSTID = ?, DETAILID = ? where ID = ?"),
                       {firstId, firstId, id});
        else if (firstId != 0)
            db.Execute(QStringLiteral("update ENTRIES set FIRSTID = ? where ID = ?"), {firstId, id});
    }
}

QString DocumentBatchCodeText(TDatabase& db, int codeId)
{
    return db.ExecuteScalar(QStringLiteral("select CODE from BATCHCODES where ID = ?"), {codeId}).toString();
}

// Trimming removes the leading space that DocumentBatchCode puts before a code, so number 12 under
// the code SALES reads SALES - 12. Text beyond 16 characters is cut from the end, where the number
// stands.
QString DocumentBatchInfo(const QString& batchCode, int nr)
{
    return (batchCode.trimmed() + QStringLiteral(" - ") + QString::number(nr)).left(16);
}

TDocumentPosting WriteDocumentPosting(TDatabase& db, const TDocumentTables& tables,
                                      const TDocumentBatch& batch, const QString& partnerName,
                                      const std::vector<TDocumentEntry>& entries,
                                      std::vector<TDocumentEntryLine> lines)
{
    WriteDocumentEntries(db, tables, batch.Id, partnerName, entries, std::move(lines));
    TDocumentPosting posting;
    posting.BatchId = batch.Id;
    posting.BatchCodeId = batch.CodeId;
    posting.BatchCode = DocumentBatchCodeText(db, batch.CodeId);
    posting.Nr = batch.Nr;
    posting.BatchInfo = DocumentBatchInfo(posting.BatchCode, batch.Nr);
    return posting;
}

// Names given by the caller win, and the stored ones fill in when they are empty. The partner's
// account falls back to the default setting when the card has none or is not found; the cash desk
// has no such fallback. A column name cannot be bound as a parameter, so accountColumn goes into
// the SQL text and has to be a fixed column of CONTACTS.
TDocumentParties ReadDocumentParties(TDatabase& db, int partnerId, const char* accountColumn,
                                     const char* defaultSetting, int cashId, const QString& partnerName,
                                     const QString& cashName)
{
    TDocumentParties parties;
    parties.PartnerName = partnerName;
    const auto partner =
        db.ExecuteRows(QStringLiteral("select Company, %1, Country_id from CONTACTS where AutoInc = ?")
                           .arg(QLatin1String(accountColumn)),
                       {partnerId});
    if (!partner.empty()) {
        if (parties.PartnerName.isEmpty())
            parties.PartnerName = partner.front()[0].toString();
        parties.PartnerAccountId = partner.front()[1].toInt();
        if (!partner.front()[2].isNull())
            parties.CountryId = partner.front()[2].toInt();
    }
    if (DocumentNoAccount(parties.PartnerAccountId))
        parties.PartnerAccountId = DocumentSettingInt(db, defaultSetting);
    parties.CashName = cashName;
    const auto cash =
        db.ExecuteRows(QStringLiteral("select NAME, ACCOUNTID from CASH where ID = ?"), {cashId});
    if (!cash.empty()) {
        if (parties.CashName.isEmpty())
            parties.CashName = cash.front()[0].toString();
        parties.CashAccountId = cash.front()[1].toInt();
    }
    return parties;
}
