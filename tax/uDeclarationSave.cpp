/*
 * Stores a VAT declaration with its lines, closing entry and tax obligation, and deletes one
 * again. Saving runs cheap checks on the header, period and lines first, then opens a transaction,
 * takes the write claims and repeats the checks that another user could have upset meanwhile. Only
 * then are header and lines written, followed by the closing entry and the obligation, which need
 * the declaration's ID. Deleting runs its checks under the same claims and removes the closing
 * entry before the declaration's own rows. Refusals and questions come back as a result with an
 * outcome and a message, where the outcome Saved also means that a check passed.
 */
#include "tax/uDeclarationSave.h"

#include "app/uData.h"
#include "app/uEditLocks.h"
#include "ledger/uImportBulk.h"
#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "tax/uDeclarationCompute.h"

#include <cmath>
#include <optional>
#include <set>

namespace {

// The columns of TAXDECLARATION_DETAILS that hold text of a fixed size.
constexpr int DeclSaveLineNoSize = 8;
constexpr int DeclSaveDescriptionSize = 250;
constexpr int DeclSaveCalculationSize = 100;
// Counts the characters of the total's text, sign and separator included: 1234567.89 takes 10 and
// fits, -1234567.89 takes 11 and is refused.
constexpr int DeclSaveTotalSize = 10;
constexpr int DeclSaveBatchInfoSize = 50;

// An empty translate function is allowed and gives the source text back unchanged.
QString DeclSaveTr(const std::function<QString(const QString&)>& translate, const char* text)
{
    const QString t = QString::fromUtf8(text);
    return translate ? translate(t) : t;
}

TDeclarationSaveResult DeclSaveEnd(TDeclarationOutcome outcome, const QString& message)
{
    TDeclarationSaveResult r;
    r.Outcome = outcome;
    r.Message = message;
    return r;
}

bool DeclSaveFinland(const QString& country)
{
    return country.compare(QLatin1String("FI"), Qt::CaseInsensitive) == 0;
}

// Text that is no ISO date gives 0, and a time part is dropped, so two results can be compared as
// whole days.
TDateTime DeclSaveDate(const QVariant& value)
{
    TDateTime date = 0;
    return TryIsoTextToDateTime(value.toString(), date) ? DateOf(date) : 0;
}

// A line total as it is stored: the cents it shows, in the text the declaration's readers take.
QString DeclSaveTotalText(double cents)
{
    return FloatToStr(cents);
}

// A new period overlapping a stored declaration.
bool DeclSavePeriodTaken(TDatabase& db, const TDeclarationHeader& header)
{
    // Two periods overlap when each starts no later than the other ends. With 1 to 31 January
    // stored, a new period from 31 January to 28 February is taken, because the shared day counts.
    // The ID condition keeps a declaration from colliding with itself.
    return db
        .ExecuteScalar(
            QStringLiteral("select ID from TAXDECLARATION where STARTDATE <= ? and ENDDATE >= ? and ID <> ?"),
            {TData::DateToSql(header.End), TData::DateToSql(header.Begin), header.Id})
        .isValid();
}

// Writes the header and lines; answers how many payable lines got the collector's account.
int DeclSaveWrite(TDatabase& db, TDeclarationHeader& header, const std::vector<TDeclarationLine>& lines,
                  const TDeclarationSaveContext& context)
{
    // Works inside the caller's transaction and sets header.Id for a new declaration. Since
    // CheckDeclarationLines has made the line numbers unique, the answer is 0 or 1 when called
    // from SaveDeclaration.
    const QString payable = PayableLineNo(context.Country);
    if (header.Id == 0) {
        db.Execute(QStringLiteral(
                       "insert into TAXDECLARATION (BatchID, STARTDATE, ENDDATE, DECLARATIONID, batchinfo, "
                       "redbatch, TaxID, TOTALSUM, CALCMETHOD) values (0, ?, ?, ?, '', '-', ?, 0, ?)"),
                   {TData::DateToSql(header.Begin), TData::DateToSql(header.End), header.DeclarationId,
                    header.TaxId, header.CalcMethod});
        // The ID has to be read before any other insert, and the detail rows below use it as their
        // PARENTID.
        header.Id = int(db.LastInsertId());
    } else {
        db.Execute(QStringLiteral("update TAXDECLARATION set STARTDATE = ?, ENDDATE = ?, DECLARATIONID = ?, "
                                  "redbatch = '-', TaxID = ?, CALCMETHOD = ? where ID = ?"),
                   {TData::DateToSql(header.Begin), TData::DateToSql(header.End), header.DeclarationId,
                    header.TaxId, header.CalcMethod, header.Id});
        // Stored lines are replaced as a whole, not matched one by one, so detail row IDs do not
        // survive a save.
        db.Execute(QStringLiteral("delete from TAXDECLARATION_DETAILS where PARENTID = ?"), {header.Id});
    }
    // The lines in one statement, in their order.
    TImportBulkInsert details(
        db, QStringLiteral("TAXDECLARATION_DETAILS"),
        QStringLiteral("PARENTID, LINENO, DESCRIPTION, CALCULATION, TOTALSUM, TOTALSUMNUM, BATCHINFO, "
                       "HIDENLINENO, FORHELP, ACCOUNTID, CANENTER, ACCOUNTIDLIST, CALCSUM1, CALCSUM2, "
                       "CONDITION1, CONDITION2, CONDITION3, CONDITION4, CONDITION5, FORCALC1, FORCALC2, "
                       "FORCALC3, FORCALC4, FORCALC5")
            .split(QStringLiteral(", ")));
    int counted = 0;
    for (const TDeclarationLine& l : lines) {
        // Rounded once, so the sign test, the header's TOTALSUM, the line's text and its number
        // all come from the same amount.
        const double total = RoundMoney(l.Total);
        int accountId = 0;
        // Only the payable line gets an account, and only when a tax collector is chosen; other
        // lines keep ACCOUNTID 0.
        if (header.TaxId > 0 && l.LineNo.trimmed() == payable) {
            const auto collector = db.ExecuteRows(
                QStringLiteral("select VACCOUNTID, VPPACCOUNTID from CONTACTS where AutoInc = ?"),
                {header.TaxId});
            if (!collector.empty()) {
                // The sign of the total picks the collector's account: 0 or 250.00 takes
                // VACCOUNTID, -15.30 takes VPPACCOUNTID.
                accountId = total >= 0 ? collector.front()[0].toInt() : collector.front()[1].toInt();
                db.Execute(QStringLiteral("update TAXDECLARATION set TOTALSUM = ? where ID = ?"),
                           {total, header.Id});
                ++counted;
            }
        }
        details.Add({header.Id,
                     l.LineNo,
                     l.Description,
                     l.Calculation,
                     DeclSaveTotalText(total),
                     total,
                     l.BatchInfo,
                     l.HidenLineNo,
                     l.ForHelp,
                     accountId,
                     l.CanEnter,
                     l.AccountIdList,
                     0,
                     0,
                     l.Condition[0],
                     l.Condition[1],
                     l.Condition[2],
                     l.Condition[3],
                     l.Condition[4],
                     l.ForCalc[0],
                     l.ForCalc[1],
                     l.ForCalc[2],
                     l.ForCalc[3],
                     l.ForCalc[4]});
    }
    details.Flush();
    return counted;
}

} // namespace

// Reads the lines being edited from the memory table, in the order in which they will later be
// stored. Only the first condition and the first ForCalc value are read; the other elements keep
// the defaults of TDeclarationLine.
std::vector<TDeclarationLine> WorkingDeclarationLines(TDatabase& db)
{
    std::vector<TDeclarationLine> lines;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("SELECT ID, LINENO, DESCRIPTION, CALCULATION, TOTALSUM, BATCHINFO, "
                                       "HIDENLINENO, FORHELP, CanEnter, Condition1, ForCalc1, ACCOUNTIDLIST "
                                       "FROM memory.MTAXDECLARATION_DETAILS ORDER BY HIDENLINENO, ID"))) {
        TDeclarationLine l;
        l.Id = r.value(0).toInt();
        l.LineNo = r.value(1).toString().trimmed();
        l.Description = r.value(2).toString();
        l.Calculation = r.value(3).toString();
        const QString total = r.value(4).toString().trimmed();
        // An empty total, or one that is no number, counts as 0 instead of failing the read.
        l.Total = total.isEmpty() ? 0 : StrToFloatDef(total, 0);
        l.BatchInfo = r.value(5).toString();
        l.HidenLineNo = r.value(6).toInt();
        l.ForHelp = r.value(7).toInt();
        l.CanEnter = r.value(8).toInt();
        l.Condition[0] = r.value(9).toInt();
        l.ForCalc[0] = r.value(10).toDouble();
        l.AccountIdList = r.value(11).toString();
        lines.push_back(l);
    }
    return lines;
}

// Call it inside an open transaction and before the reads that must stay true until the commit.
// Save and delete both come through here, so they take the three claims in the same order.
void ClaimDeclarationWrites(TDatabase& db)
{
    db.ClaimWrites(QStringLiteral("TAXDECLARATION"));
    db.ClaimWrites(QLatin1String(OpenItemsClaim));
    db.ClaimWrites(QStringLiteral("BATCHES"));
}

// Joins an opening text, one row per turnover and the closing question, each on a new line. A
// translated row must keep its three places for code, rate and amount; they are filled in one
// pass, so a percent sign within a code is not taken for a place.
QString UncountedTurnoverText(const std::vector<TUncountedTurnover>& uncounted,
                              const std::function<QString(const QString&)>& translate)
{
    QString text = DeclSaveTr(translate, DeclarationSaveText::Uncounted);
    for (const TUncountedTurnover& u : uncounted)
        text +=
            QLatin1Char('\n') + DeclSaveTr(translate, DeclarationSaveText::UncountedRow)
                                    .arg(u.Code, FloatToStr(u.Rate),
                                         FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), u.Amount));
    return text + QLatin1Char('\n') + DeclSaveTr(translate, DeclarationSaveText::UncountedQuestion);
}

// Callers compare this with the trimmed line number as text, so " 12 " is the payable line outside
// Finland while "12.1" is not.
QString PayableLineNo(const QString& country)
{
    return DeclSaveFinland(country) ? QStringLiteral("308") : QStringLiteral("12");
}

// Needs no database, so it can run before anything is read. The first failing check decides the
// message.
TDeclarationSaveResult CheckDeclarationHeader(const TDeclarationHeader& header,
                                              const TDeclarationSaveContext& context)
{
    const auto& tr = context.Translate;
    if (context.PaymentBeingEdited)
        return DeclSaveEnd(TDeclarationOutcome::Refused,
                           DeclSaveTr(tr, DeclarationSaveText::PaymentBeingEdited));
    if (!context.BeginValid)
        return DeclSaveEnd(TDeclarationOutcome::Refused, DeclSaveTr(tr, DeclarationSaveText::InvalidDate));
    // Outside Finland, a first declaration by calculation method 2 may not begin before 2010:
    // 31.12.2009 is refused, 1.1.2010 passes.
    if (!DeclSaveFinland(context.Country) && header.CalcMethod == 2 && context.FirstDeclaration &&
        header.Begin < EncodeDate(2010, 1, 1))
        return DeclSaveEnd(TDeclarationOutcome::Refused, QString::fromUtf8(DeclarationSaveText::Before2010));
    // Other calculation methods may go on without a collector; the save then makes no closing
    // entry and says so in its notice.
    if (header.TaxId <= 0 && header.CalcMethod == 2)
        return DeclSaveEnd(TDeclarationOutcome::Refused, DeclSaveTr(tr, DeclarationSaveText::NoTaxAccount));
    return {};
}

// Only a new declaration, with ID 0, is compared with the stored periods. SaveDeclaration asks the
// same question again under the claim, since another user may store a period in between.
TDeclarationSaveResult CheckDeclarationPeriod(TDatabase& db, const TDeclarationHeader& header,
                                              const TDeclarationSaveContext& context)
{
    if (header.Id == 0 && DeclSavePeriodTaken(db, header))
        return DeclSaveEnd(TDeclarationOutcome::Stopped,
                           DeclSaveTr(context.Translate, DeclarationSaveText::PeriodTaken));
    return {};
}

// Changes the caller's vector: rows with description, calculation and line number all blank are
// taken out and their IDs reported. A row with only some of the three filled stops the save.
TDeclarationSaveResult CheckDeclarationLines(std::vector<TDeclarationLine>& lines,
                                             const TDeclarationSaveContext& context)
{
    TDeclarationSaveResult result;
    for (size_t i = 0; i < lines.size();) {
        const TDeclarationLine& l = lines[i];
        if (l.Description.trimmed().isEmpty() && l.Calculation.trimmed().isEmpty() &&
            l.LineNo.trimmed().isEmpty()) {
            // The ID must be taken before the erase, because l refers to a slot in the vector that
            // the next line moves into.
            result.RemovedLineIds.push_back(l.Id);
            lines.erase(lines.begin() + std::ptrdiff_t(i));
            // The index stays put after an erase: with A, blank, blank, B, index 1 is looked at
            // three times, and the last time it holds B.
            continue;
        }
        ++i;
    }
    for (const TDeclarationLine& l : lines)
        if (l.Description.trimmed().isEmpty() || l.Calculation.trimmed().isEmpty() ||
            l.LineNo.trimmed().isEmpty()) {
            result.Outcome = TDeclarationOutcome::Stopped;
            result.Message = DeclSaveTr(context.Translate, DeclarationSaveText::Required);
            return result;
        }
    // Numbers are compared trimmed, so "12" and "12 " count as duplicates. This also guarantees at
    // most one payable line.
    std::set<QString> numbers;
    for (const TDeclarationLine& l : lines)
        if (!numbers.insert(l.LineNo.trimmed()).second) {
            result.Outcome = TDeclarationOutcome::Stopped;
            result.Message = DeclSaveTr(context.Translate, DeclarationSaveText::Unique);
            return result;
        }
    return result;
}

// The caller's header changes only after the commit, while lines loses its blank rows as soon as
// the line check runs. Exceptions other than EDeclarationRefused pass through to the caller.
TDeclarationSaveResult SaveDeclaration(TDatabase& db, TDeclarationHeader& header,
                                       std::vector<TDeclarationLine>& lines,
                                       const TDeclarationSaveContext& context)
{
    const auto& tr = context.Translate;
    TDeclarationSaveResult result = CheckDeclarationHeader(header, context);
    if (result.Outcome != TDeclarationOutcome::Saved)
        return result;
    result = CheckDeclarationPeriod(db, header, context);
    if (result.Outcome != TDeclarationOutcome::Saved)
        return result;
    result = CheckDeclarationLines(lines, context);
    if (result.Outcome != TDeclarationOutcome::Saved)
        return result;
    const std::vector<int> removed = result.RemovedLineIds;

    const QString payable = PayableLineNo(context.Country);
    // Points into lines, so the vector must not grow, shrink or be reordered from here to the end
    // of the save.
    const TDeclarationLine* payableLine = nullptr;
    for (const TDeclarationLine& l : lines) {
        if (l.LineNo.trimmed() == payable)
            payableLine = &l;
        // Nothing is cut to its column: a value that does not fit refuses, naming its line.
        if (l.LineNo.size() > DeclSaveLineNoSize || l.Description.size() > DeclSaveDescriptionSize ||
            l.Calculation.size() > DeclSaveCalculationSize || l.BatchInfo.size() > DeclSaveBatchInfoSize ||
            DeclSaveTotalText(RoundMoney(l.Total)).size() > DeclSaveTotalSize)
            return DeclSaveEnd(TDeclarationOutcome::Refused,
                               DeclSaveTr(tr, DeclarationSaveText::TooLong).arg(l.LineNo.trimmed()));
    }
    // What was paid on the obligation must stay covered by the payable line's new total: read here, and
    // again under the claim, where no payment of it can come meanwhile.
    const auto belowPaid = [&]() -> std::optional<TDeclarationSaveResult> {
        // A new declaration has no payments yet. Without a payable line there is no total to
        // compare; a paid obligation then refuses the save further down, before the old closing
        // entry would be removed.
        if (header.Id == 0 || !payableLine)
            return std::nullopt;
        const double paid = DeclarationPaidAmount(db, header.Id);
        const TPaidComparison compared = ComparePaidAmount(RoundMoney(payableLine->Total), paid);
        // With nothing paid, any new total is accepted, whatever the comparison says.
        if (paid == 0 || compared.Accepted)
            return std::nullopt;
        TDeclarationSaveResult stop = DeclSaveEnd(
            TDeclarationOutcome::Stopped, DeclSaveTr(tr, DeclarationSaveText::BelowPaid) + QLatin1Char('\n') +
                                              DeclSaveTr(tr, DeclarationSaveText::EnterPrepayment) +
                                              QLatin1Char(' ') + compared.Text);
        stop.ShowPayments = true;
        return stop;
    };
    if (auto stop = belowPaid())
        return *stop;
    // A declaration that leaves turnover out is wrong without a word unless the user is told first.
    if (!context.Uncounted.empty() && !context.UncountedAccepted) {
        // Nothing has been written at this point. AskUncounted marks the message as a question,
        // and the save gets past it only when called with UncountedAccepted set.
        result = DeclSaveEnd(TDeclarationOutcome::Stopped, UncountedTurnoverText(context.Uncounted, tr));
        result.AskUncounted = true;
        return result;
    }
    TClosingEntryRequest closing;
    closing.Begin = header.Begin;
    closing.End = header.End;
    closing.Country = context.Country;
    closing.BaseCurrencyId = context.BaseCurrencyId;
    closing.Settings = ReadClosingEntrySettings(db);
    closing.Translate = context.Translate;
    // Checked before the transaction opens, because a payable line with a collector leads to a
    // closing entry, which needs a batch code.
    if (payableLine && header.TaxId > 0 && closing.Settings.BatchCodeId <= 0)
        return DeclSaveEnd(TDeclarationOutcome::Refused, DeclSaveTr(tr, DeclarationClosingText::NoBatchCode));

    // The work is done on a copy: a new declaration gets its ID during the write, and if the save
    // is refused after that, the caller's header must still hold 0.
    TDeclarationHeader h = header;
    try {
        TTransaction unit(db);
        // The claims first: the overlap, the lock and what was paid are read, and the closing entry
        // numbered, under them.
        ClaimDeclarationWrites(db);
        if (h.Id == 0) {
            // Two users can both pass the earlier overlap check; under the claim, the second one
            // finds the first one's period here.
            if (DeclSavePeriodTaken(db, h))
                return DeclSaveEnd(TDeclarationOutcome::Stopped,
                                   DeclSaveTr(tr, DeclarationSaveText::PeriodTaken));
        } else {
            const auto stored =
                db.ExecuteRows(QStringLiteral("select STARTDATE from TAXDECLARATION where ID = ?"), {h.Id});
            // The declaration was open for editing, yet another user may have deleted it; without
            // this test the update would match no row and the lines would be left without a
            // header.
            if (stored.empty())
                return DeclSaveEnd(TDeclarationOutcome::Refused,
                                   DeclSaveTr(tr, DeclarationSaveText::DeclarationFrom) + QLatin1Char(' ') +
                                       DateToStr(h.Begin) + QLatin1Char(' ') +
                                       DeclSaveTr(tr, DeclarationSaveText::DeletedByOther));
            const QVariant holder =
                db.ExecuteScalar(QStringLiteral("select USER_ID from INUSE where TUNNUS = ? and ARVE_ID = ?"),
                                 {QLatin1String(LockKind::Declaration), h.Id});
            // The edit lock must still exist and belong to this user; otherwise someone else's
            // changes could be overwritten.
            if (!holder.isValid() || holder.toString().trimmed() != context.User.trimmed())
                return DeclSaveEnd(TDeclarationOutcome::Refused,
                                   DeclSaveTr(tr, DeclarationSaveText::LockLost));
            if (auto stop = belowPaid())
                return *stop;
        }
        const int counted = DeclSaveWrite(db, h, lines, context);
        closing.DeclarationId = h.Id;
        // One counted line means the payable line found its collector, so there is an account to
        // close against. With none, an earlier closing entry no longer fits and has to go.
        if (counted == 1) {
            result.Closing = CreateClosingEntry(db, closing);
        } else {
            // The old closing entry goes, and its obligation with it, but never one that was paid.
            if (DeclarationObligationsPaid(db, h.Id))
                throw EDeclarationRefused(DeclSaveTr(tr, DeclarationClosingText::Paid));
            // Reached only when no obligation of the declaration is paid. Otherwise the exception
            // above leaves the block before Commit, and the handler below turns it into a refusal.
            RemoveClosingEntry(db, h.Id);
        }
        // Comes after the closing entry has been made or removed, and runs in both cases.
        TTaxObligationRequest obligation;
        obligation.DeclarationId = h.Id;
        obligation.End = h.End;
        obligation.Country = context.Country;
        obligation.BaseCurrencyId = context.BaseCurrencyId;
        obligation.TaxesText = context.TaxesText;
        WriteTaxObligation(db, obligation);
        unit.Commit();
        // The declaration is saved all the same; the notice tells why it has no closing entry: the
        // payable line got no collector's account, or there is no such line.
        if (counted == 0)
            result.Notice = payableLine ? DeclSaveTr(tr, DeclarationSaveText::NoCollector)
                                        : DeclSaveTr(tr, DeclarationSaveText::NoPayableLine).arg(payable);
    } catch (const EDeclarationRefused& e) {
        return DeclSaveEnd(TDeclarationOutcome::Refused, e.Message());
    }
    header = h;
    result.Outcome = TDeclarationOutcome::Saved;
    result.DeclarationId = h.Id;
    result.RemovedLineIds = removed;
    return result;
}

// Changes no declaration data, so it can be asked before the user confirms, and DeleteDeclaration
// repeats it under the claims.
TDeclarationSaveResult CheckDeclarationDelete(TDatabase& db, int declarationId,
                                              const TDeclarationDeleteContext& context)
{
    const auto& tr = context.Translate;
    if (!context.MayDelete)
        return DeclSaveEnd(TDeclarationOutcome::Refused, DeclSaveTr(tr, DeclarationSaveText::NoDeleteRight));
    if (context.Archived)
        return DeclSaveEnd(TDeclarationOutcome::Refused, QLatin1String(DeclarationSaveText::Archived));
    const auto stored =
        db.ExecuteRows(QStringLiteral("select ENDDATE from TAXDECLARATION where ID = ?"), {declarationId});
    if (stored.empty())
        return DeclSaveEnd(TDeclarationOutcome::Refused,
                           DeclSaveTr(tr, DeclarationSaveText::DeclarationFrom) + QLatin1Char(' ') +
                               context.BeginText + QLatin1Char(' ') +
                               DeclSaveTr(tr, DeclarationSaveText::DeletedByOther));
    const std::optional<TDateTime> latest = LatestDeclarationEnd(db);
    // Only the declaration with the latest end date may go. If the latest ends on 31 March, one
    // ending on 28 February is refused, so no gap appears in the middle of the series.
    if (!latest || DateOf(*latest) != DeclSaveDate(stored.front()[0]))
        return DeclSaveEnd(TDeclarationOutcome::Refused, DeclSaveTr(tr, DeclarationSaveText::NotLatest));
    if (DeclarationObligationsPaid(db, declarationId))
        return DeclSaveEnd(TDeclarationOutcome::Refused, DeclSaveTr(tr, DeclarationClosingText::Paid));
    QString holder;
    TEditLocks locks(&db);
    // Fills holder with the user who has the declaration open, whose name goes between the two
    // halves of the message.
    if (!locks.CheckBeforeDelete(QLatin1String(LockKind::Declaration), declarationId, &holder))
        return DeclSaveEnd(TDeclarationOutcome::Refused,
                           DeclSaveTr(tr, DeclarationSaveText::AnotherUserPrefix) + holder.trimmed() +
                               DeclSaveTr(tr, DeclarationSaveText::AnotherUserSuffix));
    return {};
}

TDeclarationSaveResult DeleteDeclaration(TDatabase& db, int declarationId,
                                         const TDeclarationDeleteContext& context)
{
    TTransaction unit(db);
    ClaimDeclarationWrites(db);
    // Again under the claim: a payment, a newer declaration or an edit may have come meanwhile.
    TDeclarationSaveResult result = CheckDeclarationDelete(db, declarationId, context);
    // Returning here leaves the transaction without a commit, before any row was deleted.
    if (result.Outcome != TDeclarationOutcome::Saved)
        return result;
    // Goes first, while the declaration and its lines are still there; the header row goes last,
    // after everything that refers to it.
    RemoveClosingEntry(db, declarationId);
    // The module condition matters: PARENTID alone could also match rows that other modules keep
    // under the same number.
    db.Execute(QStringLiteral("delete from PAID2 where PARENTID = ? and MODULE = 'D'"), {declarationId});
    db.Execute(QStringLiteral("delete from TAXDECLARATION_DETAILS where PARENTID = ?"), {declarationId});
    db.Execute(QStringLiteral("delete from TAXDECLARATION where ID = ?"), {declarationId});
    unit.Commit();
    result.DeclarationId = declarationId;
    return result;
}
