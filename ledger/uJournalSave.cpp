/*
 * Checks, numbers, stores and reloads journal transactions. SaveJournal first tests the header and
 * lines against the accounting rules, then converts to the base currency on copies, and finally
 * writes under one database transaction, handing the copies back once it has committed. The
 * rounding and cent helpers are shared with the totals panel, so both judge the balance alike.
 * LoadJournal supplies what a later save relies on: the starting code and number, the line IDs and
 * the amounts already paid.
 */
#include "ledger/uJournalSave.h"

#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uTypedNumber.h"

#include <QDate>
#include <cmath>
#include <optional>

namespace {

// ACCOUNTS row 1 is the empty account: a line on it has no account.
constexpr int NoJournalAccount = 1;

// An amount in whole cents, for sums that must be exact.
qint64 JournalSaveCents(double amount)
{
    return MoneyCents(amount);
}

// The totals of the cents of some amounts, each in range; false when a total passes what a
// transaction can hold (the limit of one amount).
bool JournalSaveTotals(const std::vector<TJournalLine>& lines, bool base, qint64& debit, qint64& credit)
{
    // After a false return these may hold partial sums; both callers refuse at once without
    // reading them.
    debit = 0;
    credit = 0;
    for (const TJournalLine& l : lines)
        if (__builtin_add_overflow(debit, JournalSaveCents(base ? l.Debit : l.DebitCurrency), &debit) ||
            __builtin_add_overflow(credit, JournalSaveCents(base ? l.Credit : l.CreditCurrency), &credit))
            return false;
    // Lines that each pass the limit can still add up past it, so the total is tested as well, in
    // both directions because amounts may be negative.
    static const qint64 limit = JournalAmountCents(MaxJournalAmount);
    return debit >= -limit && debit <= limit && credit >= -limit && credit <= limit;
}

// A line on a summary or deleted account: the refusal naming the account; empty otherwise (a
// missing account is left to the account rules).
QString JournalSaveAccountState(TDatabase& db, int accountId)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "select CODE, COALESCE(ISPARENT, 0), COALESCE(ISDELETED, 0) from ACCOUNTS where ID = ?"),
        {accountId});
    // Passing here is no approval: JournalSaveAccountRules looks the same account up later and
    // refuses with NoAccount when it finds no row.
    if (rows.empty())
        return {};
    const QString code = rows.front()[0].toString().trimmed();
    // An account that is both deleted and a summary account is reported as deleted.
    if (rows.front()[2].toInt() != 0)
        return QString::fromLatin1(JournalSaveText::DeletedAccount).arg(code);
    if (rows.front()[1].toInt() != 0)
        return QString::fromLatin1(JournalSaveText::SummaryAccount).arg(code);
    return {};
}

// A split total and its expected amount are compared as written with 15 significant digits.
QString JournalSaveText15(double value)
{
    // Fifteen digits hide binary remainders: 0.1 + 0.2 and 0.3 differ as doubles, yet both are
    // written "0.3".
    return QString::number(value, 'g', 15);
}

// The financial year holding the date, when one does.
std::optional<TJournalYear> JournalSaveYear(TDatabase& db, TDateTime date)
{
    const TJournalYear year = JournalYear(db, date);
    if (year.Id == 0)
        return std::nullopt;
    return year;
}

// Whether a tax collector has the account in the columns named (the debt account, the prepayment
// account, or both).
bool JournalSaveTaxCollector(TDatabase& db, int accountId, bool debt, bool prepayment)
{
    // Each condition adds its placeholder and its value together, which keeps them in the same
    // order. With both flags set, a single contact must name the account in both columns.
    QString where = QStringLiteral("COALESCE(ISTAXCOLLECTOR, 0) <> 0");
    QVariantList values;
    if (debt) {
        where += QStringLiteral(" and VACCOUNTID = ?");
        values << accountId;
    }
    if (prepayment) {
        where += QStringLiteral(" and VPPACCOUNTID = ?");
        values << accountId;
    }
    // The value read is not used; a valid result means that a matching contact exists.
    return db.ExecuteScalar(QStringLiteral("select AutoInc from CONTACTS where ") + where, values).isValid();
}

// A tax collector's account takes one side only (own), never negative and never less than was paid.
QString JournalSaveTaxSide(double own, double other, double paid, const QString& otherText,
                           const QString& negativeText, bool checkPaid)
{
    // The wrong side is reported before a negative amount, and that before the paid amount. With
    // 100 paid, an own amount of 80 is refused and exactly 100 passes.
    if (other != 0)
        return otherText;
    if (own < 0)
        return negativeText;
    if (checkPaid && paid > own)
        return QLatin1String(JournalSaveText::BelowPaid);
    return {};
}

// The tax-account rules of a line; an empty text when it passes. A failing query refuses the save.
QString JournalSaveTaxRules(TDatabase& db, const TJournalLine& line, bool& hasTaxLines)
{
    const double debit = line.DebitCurrency;
    const double credit = line.CreditCurrency;
    const QString prepaymentCredit = QLatin1String(JournalSaveText::PrepaymentCredit);
    const QString prepaymentNegative = QLatin1String(JournalSaveText::PrepaymentNegative);
    QString refusal;
    if (JournalSaveTaxCollector(db, line.AccountId, true, true)) {
        // The flag is raised here and never lowered, so one tax line marks the whole transaction
        // even when plain lines follow.
        hasTaxLines = true;
        const QString both = QLatin1String(JournalSaveText::BothAccountsSuffix);
        refusal =
            JournalSaveTaxSide(debit, credit, 0, prepaymentCredit + both, prepaymentNegative + both, false);
    }
    if (refusal.isEmpty() && JournalSaveTaxCollector(db, line.AccountId, true, false)) {
        hasTaxLines = true;
        // For the debt account the credit is the allowed side and a debit is refused; the
        // prepayment account below has the sides the other way round.
        refusal =
            JournalSaveTaxSide(credit, debit, line.AlreadyPaid, QLatin1String(JournalSaveText::TaxDebit),
                               QLatin1String(JournalSaveText::TaxNegative), true);
    }
    if (refusal.isEmpty() && JournalSaveTaxCollector(db, line.AccountId, false, true)) {
        hasTaxLines = true;
        refusal =
            JournalSaveTaxSide(debit, credit, line.AlreadyPaid, prepaymentCredit, prepaymentNegative, true);
    }
    return refusal;
}

// The account's allocation rules ("1" required, "2" not allowed); an empty text when it passes.
QString JournalSaveAccountRules(TDatabase& db, const TJournalLine& line)
{
    const auto rows = db.ExecuteRows(QStringLiteral("select Prequired, Crequired from ACCOUNTS where ID = ?"),
                                     {line.AccountId});
    if (rows.empty())
        return QLatin1String(JournalSaveText::NoAccount);
    const QString projects = rows.front()[0].toString();
    const QString costs = rows.front()[1].toString();
    // Rounded before the test, so a remainder that rounds to zero does not count as an allocation.
    const bool hasProjects = TData::RoundCents(line.ProjectSum) != 0;
    const bool hasCosts = TData::RoundCents(line.ExpenseSum) != 0;
    // Values other than "1" and "2", an empty one included, impose no rule. Projects are judged
    // before cost objects, so a line that breaks both rules reports the project.
    if (hasProjects && projects == QLatin1String("2"))
        return QLatin1String(JournalSaveText::ProjectNotAllowed);
    if (!hasProjects && projects == QLatin1String("1"))
        return QLatin1String(JournalSaveText::ProjectRequired);
    if (hasCosts && costs == QLatin1String("2"))
        return QLatin1String(JournalSaveText::CostNotAllowed);
    if (!hasCosts && costs == QLatin1String("1"))
        return QLatin1String(JournalSaveText::CostRequired);
    return {};
}

// Writes the header and the lines; lines keep their ID, a new line's FIRSTID is its ID.
void JournalSaveWrite(TDatabase& db, TJournalHeader& header, std::vector<TJournalLine>& lines)
{
    // The list shows the first line's description.
    header.MemoLine = lines.empty() ? QString() : lines.front().Memo.left(30);
    // The order of these values must match the column lists of both the insert and the update
    // below; the update only adds the ID for its condition at the end.
    const QVariantList headerValues{
        header.BatchCodeId, header.Nr,         header.Document,     TData::DateToSql(header.Date),
        header.PeriodId,    header.CurrencyId, header.CurrencyRate, header.TotalSum,
        header.MemoLine};
    if (header.Id == 0) {
        db.Execute(
            QStringLiteral("insert into BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, PERIODID, CURRENCYID, "
                           "CURRENCYRATE, TOTALSUM, MEMOLINE, ISDELETED, MODULEID, CURRENCYON) "
                           "values (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 'P', 0)"),
            headerValues);
        // Needed before the lines are written, since each line stores this ID as its BATCHID.
        header.Id = int(db.LastInsertId());
    } else {
        QVariantList values = headerValues;
        values << header.Id;
        db.Execute(
            QStringLiteral("update BATCHES set BATCHCODEID = ?, NR = ?, DOCUMENT = ?, DATE = ?, "
                           "PERIODID = ?, CURRENCYID = ?, CURRENCYRATE = ?, TOTALSUM = ?, MEMOLINE = ? "
                           "where ID = ?"),
            values);
    }
    // The stored lines are rewritten in memory order; the kept ones under their own ID.
    db.Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {header.Id});
    // Between the delete above and the last insert the stored transaction is incomplete, so this
    // function has to run inside the caller's database transaction. Positions count from 1 and go
    // into both NR and INVENTORY.
    int position = 0;
    for (TJournalLine& line : lines) {
        ++position;
        const QVariantList values{header.Id,
                                  position,
                                  line.AccountId,
                                  line.DivisionId,
                                  header.CurrencyId,
                                  header.CurrencyRate,
                                  line.DebitCurrency,
                                  line.CreditCurrency,
                                  line.Debit,
                                  line.Credit,
                                  line.Memo,
                                  line.ProjectSum,
                                  line.ExpenseSum,
                                  position,
                                  line.TaxEntry ? 1 : 0};
        const QString columns = QStringLiteral(
            "BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, "
            "DEBIT, CREDIT, MEMO, PROJECTSUM, EXPENSESUM, INVENTORY, TAXENTRY");
        if (line.Id > 0) {
            QVariantList withId = values;
            // A line with ID 40 and no FIRSTID is stored with FIRSTID 40; one with FIRSTID 31
            // keeps 31. LoadJournal finds payments through FIRSTID, so changing it would cut a
            // line off from its payment.
            withId << line.Id << (line.FirstId > 0 ? line.FirstId : line.Id);
            db.Execute(QStringLiteral("insert into ENTRIES (%1, ID, FIRSTID) values "
                                      "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                           .arg(columns),
                       withId);
            // Brings the line in memory into step with the row just written.
            if (line.FirstId <= 0)
                line.FirstId = line.Id;
        } else {
            db.Execute(QStringLiteral(
                           "insert into ENTRIES (%1) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                           .arg(columns),
                       values);
            // The database assigns the ID during the insert, so FIRSTID can only be filled in by a
            // second statement.
            line.Id = int(db.LastInsertId());
            if (line.FirstId <= 0)
                line.FirstId = line.Id;
            db.Execute(QStringLiteral("update ENTRIES set FIRSTID = ? where ID = ?"),
                       {line.FirstId, line.Id});
        }
        // Runs for kept and new lines alike, after both branches have a valid ID. A declaration
        // date of zero or less is stored as null.
        db.Execute(QStringLiteral("update ENTRIES set DeclarationDate = ?, ShouldDeclared = ? where ID = ?"),
                   {line.DeclarationDate > 0 ? QVariant(TData::DateToSql(line.DeclarationDate)) : QVariant(),
                    line.ShouldDeclared, line.Id});
    }
}

} // namespace

// Returns null when the amount can be held. NaN and infinity are tested first so that they get
// their own text rather than the one for a large amount. The same test serves typed,
// document-currency and base-currency amounts.
const char* AmountRefusal(double amount)
{
    if (!std::isfinite(amount))
        return JournalSaveText::NotANumber;
    return JournalAmountInRange(amount) ? nullptr : JournalSaveText::AmountTooLarge;
}

namespace {

QString JournalSaveTr(const std::function<QString(const QString&)>& translate, const char* text)
{
    // Without a translator the English text is used as it stands.
    return translate ? translate(QLatin1String(text)) : QString::fromLatin1(text);
}

} // namespace

// Builds the name of the field a refusal speaks of. A label such as "Debit:" loses its colon
// because AmountRefusalText adds its own. A line number above zero is put in front, while 0 names
// the field alone. A translated line text must keep its %1, or the number has nowhere to go.
QString LineFieldCaption(int line, const char* field, const std::function<QString(const QString&)>& translate)
{
    QString caption = JournalSaveTr(translate, field).trimmed();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    const QString where =
        line > 0 ? JournalSaveTr(translate, JournalSaveText::AmountLine).arg(line) + QStringLiteral(", ")
                 : QString();
    return where + caption;
}

QString AmountRefusalText(const char* refusal, int line, const char* field,
                          const std::function<QString(const QString&)>& translate)
{
    return LineFieldCaption(line, field, translate) + QStringLiteral(": ") +
           JournalSaveTr(translate, refusal);
}

// Turns an editor's value into exactly one of three outcomes: empty, a refusal text, or an amount
// within the limit. The caller has to look at Empty and Refusal before using Value. Text is read
// by the number parser, while any other variant is converted directly; both then pass the same
// limit test.
TTypedAmount ReadTypedAmount(const QVariant& typed, int line, const char* field,
                             const std::function<QString(const QString&)>& translate)
{
    TTypedAmount out;
    double value = 0;
    if (!typed.isValid() || typed.isNull()) {
        out.Empty = true;
        return out;
    }
    if (typed.typeId() == QMetaType::QString) {
        const QString text = typed.toString();
        const TTypedNumber reading = ReadTypedNumber(text);
        // Text the parser finds empty is treated like a null value, not as zero and not as an
        // error.
        if (reading.Kind == TTypedNumberKind::Empty) {
            out.Empty = true;
            return out;
        }
        if (!reading.IsNumber()) {
            out.Refusal =
                TypedNumberRefusal(reading, text, LineFieldCaption(line, field, translate), translate);
            return out;
        }
        value = reading.Value;
    } else {
        value = typed.toDouble();
    }
    if (const char* refusal = AmountRefusal(value)) {
        out.Refusal = AmountRefusalText(refusal, line, field, translate);
        return out;
    }
    // A typed "-0" is no amount below zero.
    out.Value = value == 0 ? 0.0 : value;
    return out;
}

// Rounds to the nearest cent, so 12.347 becomes 12.35. An amount that is out of range becomes 0,
// which looks like an empty amount; callers that must tell the two apart test the range first, as
// SaveJournal and JournalTotals do.
double RoundJournalAmount(double amount)
{
    return JournalAmountInRange(amount) ? TData::RoundToStep(amount, 0.01) : 0;
}

// Rounding comes before the conversion to an integer: 12.347 gives 12.35 and then 1235 cents.
qint64 JournalAmountCents(double amount)
{
    return JournalSaveCents(RoundJournalAmount(amount));
}

// Finds the financial year containing the date, with both its first and last day included. If
// several periods cover the date, the one with the lowest ID is taken. Without any, the default
// result is returned, which JournalSaveYear recognises by its ID of 0.
TJournalYear JournalYear(TDatabase& db, TDateTime date)
{
    const auto rows = db.ExecuteRows(QStringLiteral("select ID, ACTIVE, START, FINISH from PERIODS "
                                                    "where START <= ? and FINISH >= ? order by ID"),
                                     {TData::DateToSql(date), TData::DateToSql(date)});
    if (rows.empty())
        return {};
    const QVariantList& r = rows.front();
    // The first ten characters are the date part, as in "2024-12-31"; a time after it is ignored.
    const QDate start = QDate::fromString(r[2].toString().left(10), Qt::ISODate);
    const QDate finish = QDate::fromString(r[3].toString().left(10), Qt::ISODate);
    return TJournalYear{r[0].toInt(), r[1].toInt() == 1, EncodeDate(start.year(), start.month(), start.day()),
                        EncodeDate(finish.year(), finish.month(), finish.day())};
}

// Gives the next free number of a code within one year. If the code's highest number is 120 and
// lies in this year, the answer is 121 after two short queries. If 120 belongs to another year and
// this year's highest is 45, the third query leads to 46. A code or year without transactions
// starts at 1.
int NextJournalNr(TDatabase& db, int batchCodeId, TDateTime start, TDateTime finish, int excludeId)
{
    // Numbers start again each year, and the code's highest number is nearly always that of the year
    // saved into: found by index, it spares reading the whole year's transactions.
    const QVariant top =
        db.ExecuteScalar(QStringLiteral("select max(NR) from BATCHES where BATCHCODEID = ? and ID <> ?"),
                         {batchCodeId, excludeId});
    if (top.isNull() || !top.isValid())
        return 1;
    const QVariantList bounds{TData::DateToSql(start), TData::DateToSql(finish)};
    // No number of the code is above top, so if the year holds it, it is the year's highest too.
    if (db.ExecuteScalar(
              QStringLiteral("select ID from BATCHES where BATCHCODEID = ? and NR = ? and ID <> ? and "
                             "DATE >= ? and DATE <= ?"),
              QVariantList{batchCodeId, top, excludeId} + bounds)
            .isValid())
        return top.toInt() + 1;
    const QVariant max =
        db.ExecuteScalar(QStringLiteral("select max(NR) as MAXNR from BATCHES where (BATCHCODEID = ?) "
                                        "and (ID <> ?) and ((DATE >= ?) and (DATE <= ?))"),
                         QVariantList{batchCodeId, excludeId} + bounds);
    return max.isNull() || !max.isValid() ? 1 : max.toInt() + 1;
}

// Chooses the number to store. A stored transaction whose code is unchanged keeps the number it
// was opened with, unless another one in the target year has it. A changed code takes the next
// number of the new code's series. The answer holds only while other writers are kept out, so
// SaveJournal calls it after claiming the table.
int JournalNumber(TDatabase& db, const TJournalHeader& header, TDateTime start, TDateTime finish)
{
    if (header.BatchCodeId == header.EditStartBatchCodeId && header.Id != 0) {
        // Kept unless the year it moved into already holds it.
        const bool taken =
            db.ExecuteScalar(QStringLiteral("select ID from BATCHES where BATCHCODEID = ? and NR = ? "
                                            "and ID <> ? and DATE >= ? and DATE <= ?"),
                             {header.BatchCodeId, header.EditStartNr, header.Id, TData::DateToSql(start),
                              TData::DateToSql(finish)})
                .isValid();
        if (!taken)
            return header.EditStartNr;
    } else if (header.BatchCodeId == header.EditStartBatchCodeId) {
        // With no stored row and the starting code still in place, the starting number is returned
        // without a query.
        return header.EditStartNr;
    }
    if (header.BatchCodeId == 0)
        return header.Nr;
    // The transaction's own ID is left out, so its present number does not push the next one up.
    return NextJournalNr(db, header.BatchCodeId, start, finish, header.Id);
}

// Saves in three stages whose order matters: checks, conversion on copies, writing. The checks
// work on the caller's own lines, so rounded amounts and removed empty lines stay that way even
// when the save is refused. IDs, base amounts and the final number reach the caller only after the
// commit. A line index in the result refers to the list as it stands after the removals.
TJournalSaveResult
SaveJournal(TDatabase& db, TJournalHeader& header, std::vector<TJournalLine>& lines,
            const TJournalSaveContext& context,
            const std::function<void(const TJournalHeader&, const std::vector<TJournalLine>&)>& afterWrite)
{
    TJournalSaveResult result;
    // The text is appended, so messages collected earlier stay in the result. An index of -1 means
    // that the refusal concerns the transaction and not one line.
    auto refuse = [&](const QString& text, int line = -1) {
        result.Messages << text;
        result.Line = line;
        return result;
    };
    const auto toBase = [&](double amount) {
        // Without a conversion, because the currency is the base one or no converter was given,
        // the amount is only rounded to cents.
        return context.CurrencyIsBase || !context.ToBase ? TData::RoundToStep(amount, 0.01)
                                                         : context.ToBase(amount);
    };
    if (context.PaymentBeingEdited)
        return refuse(QLatin1String(JournalSaveText::PaymentBeingEdited));
    if (header.CurrencyId == 0)
        return refuse(QLatin1String(JournalSaveText::NoCurrency));
    // The changeover day itself is already refused. A EuroDate of 0 switches the rule off.
    if (header.Date >= context.EuroDate && context.EuroDate > 0 &&
        header.CurrencyCode.trimmed().compare(QLatin1String("EEK"), Qt::CaseInsensitive) == 0)
        return refuse(QLatin1String(JournalSaveText::Kroon));
    const std::optional<TJournalYear> year = JournalSaveYear(db, header.Date);
    const QString yearText = QLatin1String(JournalSaveText::YearNotActive) + QLatin1Char('\n') +
                             QLatin1String(JournalSaveText::CheckYears);
    if (!year || !year->Active || year->Id == 0)
        return refuse(yearText);
    if (header.BatchCodeId == 0)
        return refuse(QLatin1String(JournalSaveText::NoCode));
    if (lines.empty()) {
        // Tells the caller to offer an empty line; the same is done further down when the checks
        // have removed the last line.
        result.AppendEmptyLine = true;
        return refuse(QLatin1String(JournalSaveText::NoLines));
    }
    // The amounts are whole cents as the grid shows them; one past the limit cannot be held exactly.
    for (size_t i = 0; i < lines.size(); ++i) {
        TJournalLine& l = lines[i];
        // The refusal must come before the rounding, which would turn an unusable amount into 0
        // and let it pass as an empty side. The text counts lines from 1, while the index returned
        // counts from 0.
        if (const char* refusal = AmountRefusal(l.DebitCurrency))
            return refuse(AmountRefusalText(refusal, int(i) + 1, JournalSaveText::DebitField, {}), int(i));
        if (const char* refusal = AmountRefusal(l.CreditCurrency))
            return refuse(AmountRefusalText(refusal, int(i) + 1, JournalSaveText::CreditField, {}), int(i));
        l.DebitCurrency = RoundJournalAmount(l.DebitCurrency);
        l.CreditCurrency = RoundJournalAmount(l.CreditCurrency);
    }
    // Split totals against the lines' base amounts.
    for (size_t i = 0; i < lines.size(); ++i) {
        const TJournalLine& l = lines[i];
        // Project splits carry the sign of credit minus debit, cost splits the opposite. A line
        // with a base debit of 100 therefore needs a project total of -100 or a cost total of 100.
        // A sum of 0 means there is no split and is not compared.
        const double projects = toBase(l.CreditCurrency) - toBase(l.DebitCurrency);
        if (l.ProjectSum != 0 && JournalSaveText15(l.ProjectSum) != JournalSaveText15(projects)) {
            // Tells the caller which split to open for the line that does not add up.
            result.OpenSplit = TJournalSplit::Projects;
            return refuse(QLatin1String(JournalSaveText::ProjectTotal), int(i));
        }
        if (l.ExpenseSum != 0 && JournalSaveText15(l.ExpenseSum) != JournalSaveText15(-projects)) {
            result.OpenSplit = TJournalSplit::CostCenters;
            return refuse(QLatin1String(JournalSaveText::CostTotal), int(i));
        }
    }
    // Line checks in memory order; empty lines go.
    bool failed = false;
    // The index moves on only at the end of the body: after a removal the next line has slipped
    // into the same place and must be checked there.
    for (size_t i = 0; i < lines.size();) {
        TJournalLine& l = lines[i];
        // Reported, and the line's other checks and the other lines are still checked.
        if (l.DebitCurrency != 0 && l.CreditCurrency != 0) {
            result.Messages << QLatin1String(JournalSaveText::BothSides);
            result.Line = int(i);
            // Remembered rather than returned; the save ends after the loop, once the remaining
            // lines have been looked at.
            failed = true;
        }
        // A line without an account is dropped only when its two sides are equal, as in an
        // untouched row. An amount on one side without an account is refused just below instead of
        // being lost.
        if (l.AccountId <= NoJournalAccount && l.DebitCurrency == l.CreditCurrency) {
            lines.erase(lines.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (l.AccountId <= NoJournalAccount)
            return refuse(QLatin1String(JournalSaveText::NoAccount), int(i));
        // Checked before the zero test, so even a line without amounts is refused when its account
        // is deleted or a summary one.
        const QString state = JournalSaveAccountState(db, l.AccountId);
        if (!state.isEmpty())
            return refuse(state, int(i));
        // Equal sides mean either an empty line, which is dropped, or the same amount typed twice,
        // which is refused.
        if (l.DebitCurrency == l.CreditCurrency) {
            if (l.DebitCurrency != 0)
                return refuse(QLatin1String(JournalSaveText::SameValue), int(i));
            lines.erase(lines.begin() + std::ptrdiff_t(i));
            continue;
        }
        const QString tax = JournalSaveTaxRules(db, l, result.HasTaxLines);
        if (!tax.isEmpty())
            return refuse(tax, int(i));
        // A transaction dated on the day of the payment passes, one dated later does not. Lines
        // without a payment date skip the rule.
        if (l.PaidDate > 0 && header.Date > l.PaidDate)
            return refuse(QLatin1String(JournalSaveText::BeforePaid), int(i));
        const QString rules = JournalSaveAccountRules(db, l);
        if (!rules.isEmpty())
            return refuse(rules, int(i));
        ++i;
    }
    if (failed)
        return result;
    // A text goes in whole or not at all: one longer than its column (which the server refuses and
    // the file keeps whole) or holding a NUL is refused naming the field.
    if (const QString r = CheckColumnText("BATCHES", "DOCUMENT", QStringLiteral("Document"), header.Document);
        !r.isEmpty())
        return refuse(r);
    // Every line is tested before anything is written, so a text that is too long cannot stop the
    // work halfway through the inserts.
    for (size_t i = 0; i < lines.size(); ++i)
        if (const QString r = CheckColumnText("ENTRIES", "MEMO",
                                              QString::fromLatin1(JournalSaveText::AmountLine).arg(i + 1) +
                                                  QStringLiteral(", Description"),
                                              lines[i].Memo);
            !r.isEmpty())
            return refuse(r, int(i));
    // The balance of the cents to be written.
    qint64 debitCents = 0;
    qint64 creditCents = 0;
    if (!JournalSaveTotals(lines, false, debitCents, creditCents))
        return refuse(QLatin1String(JournalSaveText::AmountTooLarge));
    // Integers are compared, so a difference of a single cent is found and binary remainders
    // cannot cause a false one.
    if (debitCents != creditCents)
        return refuse(QLatin1String(JournalSaveText::Unbalanced));
    // The loop above may have removed every line, and an empty list balances at 0 against 0. It
    // has to be stopped here, since the code below takes the last line.
    if (lines.empty()) {
        result.AppendEmptyLine = true;
        return refuse(QLatin1String(JournalSaveText::NoLines));
    }

    // From here on the working copies change only when the unit of work commits.
    TJournalHeader h = header;
    std::vector<TJournalLine> ls = lines;
    h.PeriodId = year->Id;
    // Either side would do, as the two totals have just been found equal.
    h.TotalSum = double(creditCents) / 100;
    for (size_t i = 0; i < ls.size(); ++i) {
        TJournalLine& l = ls[i];
        // A line without a department is stored on DIVISIONS row 1.
        if (l.DivisionId <= 0)
            l.DivisionId = 1;
        // The limit is tested again after the conversion, because the rate can carry an amount
        // past it that was within it in the document's currency.
        l.Debit = toBase(l.DebitCurrency);
        l.Credit = toBase(l.CreditCurrency);
        // In the base currency: named by the column the amount was typed in.
        if (const char* refusal = AmountRefusal(l.Debit))
            return refuse(AmountRefusalText(refusal, int(i) + 1, JournalSaveText::DebitField, {}), int(i));
        if (const char* refusal = AmountRefusal(l.Credit))
            return refuse(AmountRefusalText(refusal, int(i) + 1, JournalSaveText::CreditField, {}), int(i));
    }
    // The base totals are equal in whole cents: the difference of the conversion goes to the last
    // line. In the base currency there is none.
    qint64 d = 0;
    qint64 c = 0;
    if (!JournalSaveTotals(ls, true, d, c))
        return refuse(QLatin1String(JournalSaveText::AmountTooLarge));
    TJournalLine& last = ls.back();
    // Rounding each line on its own can leave the totals some cents apart. With base debits of
    // 100.01 against credits of 100.00, a last line with a debit of 50.00 becomes 49.99, while one
    // with a credit of 40.00 becomes 40.01. Either way the totals meet.
    if (d != c) {
        if (JournalSaveCents(last.Debit) != 0)
            last.Debit = double(JournalSaveCents(last.Debit) + (c - d)) / 100;
        else
            last.Credit = double(JournalSaveCents(last.Credit) + (d - c)) / 100;
    }

    // A refusal from here on returns without reaching Commit, and the caller's header and lines
    // have not yet received the converted values.
    TTransaction unit(db);
    // The claim first: the number below is read, and an edit meets a delete, under it.
    db.ClaimWrites(QStringLiteral("BATCHES"));
    // A new transaction has no stored row and no INUSE entry, so both tests apply to edits only.
    if (h.Id != 0) {
        const auto stored =
            db.ExecuteRows(QStringLiteral("select ISDELETED from BATCHES where ID = ?"), {h.Id});
        if (stored.empty() || stored.front()[0].toInt() != 0)
            return refuse(QLatin1String(JournalSaveText::Deleted));
        const QVariant holder = db.ExecuteScalar(
            QStringLiteral("select USER_ID from INUSE where TUNNUS = 'GJOURNAL' and ARVE_ID = ?"), {h.Id});
        // Without an entry, or with one held by another user, someone else may have changed the
        // transaction in the meantime, so the edit is not written over it.
        if (!holder.isValid() || holder.toString().trimmed() != context.User.trimmed())
            return refuse(QLatin1String(JournalSaveText::LockLost));
    }
    // Kept because the next line replaces the number the user saw, and the notice needs both.
    const int shown = h.Nr;
    h.Nr = JournalNumber(db, h, year->Start, year->Finish);
    JournalSaveWrite(db, h, ls);
    // Runs inside the database transaction with the final number and line IDs. What it writes
    // through the same connection is committed together with the journal, and an exception from it
    // prevents the commit.
    if (afterWrite)
        afterWrite(h, ls);
    unit.Commit();

    // The caller's header still has its old ID here, while h has already received the new one;
    // this is how a new transaction is recognised, so the copy back must come afterwards. If 12
    // was shown and 13 was assigned, the notice names both.
    if (header.Id == 0 && shown > 0 && shown != h.Nr) {
        result.Notice =
            QStringLiteral("Tr. No. %1 is already used. The new number is %2").arg(shown).arg(h.Nr);
        result.OldNr = shown;
        // A stored transaction that changes its number reports old and new without a notice text.
        result.NewNr = h.Nr;
    } else if (header.Id != 0 && header.EditStartNr > 0 && header.EditStartNr != h.Nr) {
        result.OldNr = header.EditStartNr;
        result.NewNr = h.Nr;
    }
    header = h;
    lines = ls;
    result.Saved = true;
    return result;
}

// Removes the entry only when it belongs to this user, so a lock that someone else holds meanwhile
// stays in place.
void ReleaseJournalLock(TDatabase& db, int batchId, const QString& user)
{
    db.Execute(QStringLiteral("delete from INUSE where TUNNUS = 'GJOURNAL' and ARVE_ID = ? and USER_ID = ?"),
               {batchId, user});
}

// Reads a transaction into local copies and hands them over at the end, so a false return leaves
// the caller's header and lines as they were. The amounts paid and payment dates gathered here
// feed the rules of SaveJournal and the refusal in DeleteJournalLine.
bool LoadJournal(TDatabase& db, int batchId, TJournalHeader& header, std::vector<TJournalLine>& lines)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("select BATCHCODEID, NR, DOCUMENT, DATE, CURRENCYID, CURRENCYRATE, "
                                      "MEMOLINE, PERIODID, TOTALSUM from BATCHES where ID = ?"),
                       {batchId});
    if (rows.empty())
        return false;
    const QVariantList& r = rows.front();
    TJournalHeader h;
    h.Id = batchId;
    h.BatchCodeId = r[0].toInt();
    h.Nr = r[1].toInt();
    h.Document = r[2].toString();
    const QDate date = QDate::fromString(r[3].toString().left(10), Qt::ISODate);
    // A missing or unreadable date becomes 0.
    h.Date = date.isValid() ? EncodeDate(date.year(), date.month(), date.day()) : 0;
    h.CurrencyId = r[4].toInt();
    h.CurrencyCode =
        db.ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"), {h.CurrencyId})
            .toString();
    h.CurrencyRate = r[5].toDouble();
    h.MemoLine = r[6].toString();
    h.PeriodId = r[7].toInt();
    h.TotalSum = r[8].toDouble();
    // JournalNumber compares against these to see whether the code was changed, and to keep the
    // number if it was not.
    h.EditStartBatchCodeId = h.BatchCodeId;
    h.EditStartNr = h.Nr;
    std::vector<TJournalLine> ls;
    // This is the order in which the save numbered the lines. Rows without a position count as 0
    // and come first, and the ID settles ties.
    for (const QVariantList& e : db.ExecuteRows(
             QStringLiteral(
                 "select ID, FIRSTID, ACCOUNTID, DIVISIONID, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, "
                 "MEMO, PROJECTSUM, EXPENSESUM, TAXENTRY, DeclarationDate, ShouldDeclared from ENTRIES "
                 "where BATCHID = ? "
                 "order by COALESCE(INVENTORY, 0), ID"),
             {batchId})) {
        TJournalLine l;
        l.Id = e[0].toInt();
        l.FirstId = e[1].toInt();
        l.AccountId = e[2].toInt();
        l.DivisionId = e[3].toInt();
        l.DebitCurrency = e[4].toDouble();
        l.CreditCurrency = e[5].toDouble();
        l.Debit = e[6].toDouble();
        l.Credit = e[7].toDouble();
        l.Memo = e[8].toString();
        l.ProjectSum = e[9].toDouble();
        l.ExpenseSum = e[10].toDouble();
        l.TaxEntry = e[11].toInt() != 0;
        const QDate declared = QDate::fromString(e[12].toString().left(10), Qt::ISODate);
        if (declared.isValid())
            l.DeclarationDate = EncodeDate(declared.year(), declared.month(), declared.day());
        l.ShouldDeclared = e[13].toInt();
        // Looked up by FIRSTID, which a rewrite of the lines preserves. The row with the lowest ID
        // is taken, and a line without a payment gets 0.
        l.AlreadyPaid =
            db.ExecuteScalar(QStringLiteral("select PAID from PAID2 where DETAILID = ? order by ID"),
                             {l.FirstId})
                .toDouble();
        if (l.AlreadyPaid > 0) {
            // Follows the line's first payment record of module P to the payment made for this
            // transaction. If no valid date comes back, PaidDate keeps its default.
            const QVariant paid = db.ExecuteScalar(
                QStringLiteral(
                    "select PAYMENTDATE from PAYMENTDETAILS where PAIDID = (select ID from PAID2 where "
                    "DETAILID = ? and MODULE = 'P' order by ID limit 1) and INVOICEID = ? and "
                    "MODULEID = 'T' order by ID"),
                {l.FirstId, batchId});
            const QDate day = QDate::fromString(paid.toString().left(10), Qt::ISODate);
            if (day.isValid())
                l.PaidDate = EncodeDate(day.year(), day.month(), day.day());
        }
        ls.push_back(l);
    }
    header = h;
    lines = std::move(ls);
    return true;
}

// Finds the code for system-made transactions by trying four spellings in turn; the first one
// stored wins. A blank is put before the translated names, and the two fixed codes already begin
// with blanks. If none exists, ID 2 is returned without checking that it is there.
int JournalSystemBatchCode(TDatabase& db, const QString& translatedSpaceGl, const QString& translatedGl)
{
    for (const QString& code : {QLatin1Char(' ') + translatedSpaceGl, QLatin1Char(' ') + translatedGl,
                                QStringLiteral("  PR"), QStringLiteral("  PK")}) {
        const QVariant id =
            db.ExecuteScalar(QStringLiteral("select ID from BATCHCODES where CODE = ? order by ID"), {code});
        if (id.isValid())
            return id.toInt();
    }
    return 2;
}

// Picks the code a new transaction starts with. The remembered code counts only for the company it
// was remembered in, because IDs belong to one company's data. The system code is offered when no
// other code exists, leaving aside ID 1 and codes that begin with a blank. Otherwise the result is
// 0, which SaveJournal refuses until the user has chosen one.
int DefaultJournalBatchCode(TDatabase& db, int systemCode, int rememberedCode,
                            const QString& rememberedCompany, const QString& companyName)
{
    if (rememberedCode > 0 && rememberedCompany == companyName)
        return rememberedCode;
    if (!db.ExecuteScalar(QStringLiteral("select ID from BATCHCODES where ID <> 1 and CODE not like ' %'"))
             .isValid())
        return systemCode;
    return 0;
}
