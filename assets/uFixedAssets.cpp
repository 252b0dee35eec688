/*
 * Reads, checks, saves and deletes asset rows, and marks the depreciation runs that a change
 * touches. A save passes the typed values through FixedAssetsWritable, reads the facts with
 * ReadAssetRunFacts, lets CheckAssetSave decide without touching the database, then writes the row
 * and hands the result flags to MarkStaleRuns. The caller repeats the call with one more answer
 * for as long as a question comes back. SaveFixedAsset and DeleteFixedAsset open a transaction and
 * take their claims before they read anything they base a decision on, so the order of those steps
 * matters.
 */
#include "assets/uFixedAssets.h"

#include "app/uCodeRegisters.h"
#include "assets/uAmortRun.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uTypedNumber.h"

#include <QVariant>
#include <cmath>

namespace {

// Compares in the whole cents MoneyCents gives, so a difference that does not reach the cents
// raises no question about a changed cost.
bool FixedAssetsSameAmount(double a, double b)
{
    return MoneyCents(a) == MoneyCents(b);
}

// Must run inside an open transaction and before the facts are read. The array gives the order,
// AMORT and then FASSETS; two saves taking the claims in opposite orders could wait for each
// other.
void FixedAssetsClaim(TDatabase& db)
{
    for (const char* subject : AssetClaims)
        db.ClaimWrites(QLatin1String(subject));
}

// The condition is joined into the statement as it stands, so callers pass fixed text with
// placeholders and put what varies into values, in placeholder order. The mark is only set here,
// never cleared.
void FixedAssetsMark(TDatabase& db, const QString& where, const QVariantList& values)
{
    db.Execute(QStringLiteral("UPDATE AMORT SET NOTOK = 'X' WHERE ") + where, values);
}

} // namespace

double AssetNumberInput(const QString& text)
{
    // Read as every number field reads it (the card shows amounts grouped in the locale's way).
    const TTypedNumber reading = ReadTypedNumber(text);
    // The absolute value limits both signs. Exactly 100000000 passes because the comparison is
    // strict, while 100000000.01 and -100000000.01 both give 0.
    if (!reading.IsNumber() || std::fabs(reading.Value) > AssetInputLimit)
        return 0;
    return reading.Value;
}

QString AssetNameInput(const QString& text)
{
    QString name = text;
    // One character replaces one character, so the length stays the same: "Driver's desk" becomes
    // "Driver s desk".
    name.replace(QLatin1Char('\''), QLatin1Char(' '));
    return name;
}

TAssetCard LoadFixedAsset(TDatabase& db, int id)
{
    // The columns are read below by position, so this list and the indexes r[0] to r[22] must
    // change together. END is quoted because it is an SQL keyword.
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "SELECT CODE, NAME, PRICE, PRICESTART, PURCHASED, START, \"END\", VOUCHER, NOTES, GROUPID, "
            "FIRSTPERCENT, LASTAMORT, LASTAMORTDATE, VALUELASTYEAR, VALUEBEFORE, VALUEAFTER, "
            "METHODID, PERCENT, PERIODSUM, DIVISIONID, LOSSACCOUNTID, AMORTACCOUNTID, "
            "ASSETACCOUNTID FROM FASSETS WHERE ID = ?"),
        {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(AssetText::Deleted));
    const QVariantList& r = rows.front();
    TAssetCard card;
    TAssetValues& v = card.Values;
    v.Id = id;
    v.Code = r[0].toString();
    v.Name = r[1].toString();
    v.Price = r[2].toDouble();
    v.PriceStart = r[3].toDouble();
    v.Purchased = AmortDate(r[4]);
    v.Start = AmortDate(r[5]);
    v.End = AmortDate(r[6]);
    v.Voucher = r[7].toString();
    v.Notes = r[8].toString();
    // A NULL group converts to 0, which is the value for no group; SaveFixedAsset turns it back
    // into NULL.
    v.GroupId = r[9].toInt();
    v.FirstPercent = r[10].toDouble();
    TAssetLastRun& l = card.Last;
    l.LastAmort = r[11].toString();
    l.LastAmortDate = AmortDate(r[12]);
    l.ValueLastYear = r[13].toDouble();
    l.ValueBefore = r[14].toDouble();
    l.ValueAfter = r[15].toDouble();
    l.MethodId = r[16].toInt();
    l.Percent = r[17].toDouble();
    l.PeriodSum = r[18].toDouble();
    l.DivisionId = r[19].toInt();
    l.LossAccountId = r[20].toInt();
    l.AmortAccountId = r[21].toInt();
    l.AssetAccountId = r[22].toInt();
    return card;
}

TAssetOpening OpeningOf(const TAssetValues& v)
{
    // Filled by position in the order the fields of TAssetOpening are declared. The two amounts
    // are both doubles and the two dates both QDate, so a swap would compile unnoticed.
    return {v.Price, v.PriceStart, v.Start, v.End};
}

// Expects the name already converted by AssetNameInput, otherwise the name check would compare a
// text that is not the one stored. The facts hold until the write only when the caller has taken
// the claims first.
TAssetRunFacts ReadAssetRunFacts(TDatabase& db, const TAssetValues& v)
{
    TAssetRunFacts f;
    f.NameTaken = db.ExecuteScalar(QStringLiteral("SELECT 1 FROM FASSETS WHERE ID <> ? AND NAME = ? LIMIT 1"),
                                   {v.Id, v.Name})
                      .isValid();
    // MIN and MAX over an empty table still return one row, holding NULLs. Whether runs exist is
    // therefore told by the validity of the dates, which CheckAssetSave tests, and not by the row
    // count.
    const auto runs = db.ExecuteRows(
        QStringLiteral("SELECT MIN(PeriodStart) AS miinstart, MAX(PeriodEnd) AS LastDate FROM AMORT"));
    if (!runs.empty()) {
        f.EarliestRunStart = AmortDate(runs.front()[0]);
        f.LatestRunEnd = AmortDate(runs.front()[1]);
    }
    // An asset without an id cannot have run lines or a last run yet, so both flags keep their
    // default of false.
    if (v.Id > 0) {
        f.HasRunLines =
            db.ExecuteScalar(QStringLiteral("SELECT 1 FROM AMORTDETAIL WHERE ASSETID = ? LIMIT 1"), {v.Id})
                .isValid();
        // A LASTAMORT that is NULL, empty or only blanks counts as never depreciated.
        f.Depreciated =
            !db.ExecuteScalar(QStringLiteral("SELECT LASTAMORT FROM FASSETS WHERE ID = ?"), {v.Id})
                 .toString()
                 .trimmed()
                 .isEmpty();
    }
    f.GroupsExist = db.ExecuteScalar(QStringLiteral("SELECT 1 FROM FAssetGroups LIMIT 1")).isValid();
    // The id is looked up and not merely tested for being set, because the asset may still carry
    // the id of a group that no longer exists.
    f.GroupExists =
        v.GroupId > 0 &&
        db.ExecuteScalar(QStringLiteral("SELECT 1 FROM FAssetGroups WHERE ID = ?"), {v.GroupId}).isValid();
    return f;
}

// Stores the answer so that the next check gets past that question. "No" is stored as well, and
// differs from an optional that is still empty.
void TAssetSaveAnswers::Answer(TAssetQuestion question, bool yes)
{
    switch (question) {
    case TAssetQuestion::StartsInRuns:
        StartsInRuns = yes;
        break;
    case TAssetQuestion::KeepStartChange:
        KeepStartChange = yes;
        break;
    case TAssetQuestion::KeepCostChange:
        KeepCostChange = yes;
        break;
    case TAssetQuestion::None:
        break;
    }
}

QString AssetQuestionText(TAssetQuestion question)
{
    switch (question) {
    case TAssetQuestion::StartsInRuns:
        return QLatin1String(AssetText::ResaveQuestion) + QLatin1Char('\n') +
               QLatin1String(AssetText::ContinueQuestion);
    case TAssetQuestion::KeepStartChange:
        return QLatin1String(AssetText::StartChangeQuestion);
    case TAssetQuestion::KeepCostChange:
        return QLatin1String(AssetText::CostChangeQuestion);
    case TAssetQuestion::None:
        break;
    }
    return {};
}

// Works on a copy of the values and can be called any number of times. With both start and cost
// changed on an asset with run lines, the first call returns KeepStartChange, the second
// KeepCostChange and the third the values to write. The result flags are complete only when
// MayWrite() is true, since a question returns early.
TAssetSaveCheck CheckAssetSave(const TAssetValues& values, const TAssetOpening& opening,
                               const TAssetRunFacts& facts, const TAssetSaveAnswers& answers)
{
    TAssetSaveCheck c;
    c.Values = values;
    TAssetValues& v = c.Values;
    // Returns a copy of c, so the focus flags and RefusalDate have to be set before this is
    // called.
    const auto refuse = [&c](const char* text, TAssetPage page) {
        c.Refusal = QLatin1String(text);
        c.Page = page;
        return c;
    };
    if (facts.NameTaken) {
        c.FocusName = true;
        return refuse(AssetText::NameTaken, TAssetPage::General);
    }
    // Comes before the date comparison because an invalid QDate sorts before every valid one and
    // would be refused with the wrong text.
    if (!v.Start.isValid())
        return refuse(AssetText::NoStart, TAssetPage::General);
    if (facts.EarliestRunStart.isValid() && v.Start < facts.EarliestRunStart) {
        c.RefusalDate = facts.EarliestRunStart;
        return refuse(AssetText::StartBeforeRuns, TAssetPage::General);
    }
    if (MoneyCents(v.Price) == 0)
        return refuse(AssetText::NoPrice, TAssetPage::General);
    // A negative cost is exempt from this limit. For a cost of 1000.00, a depreciation to start of
    // 1000.00 passes and 1000.01 is refused.
    if (MoneyCents(v.Price) > 0 && MoneyCents(v.PriceStart) > MoneyCents(v.Price)) {
        c.FocusPriceStart = true;
        return refuse(AssetText::StartAboveCost, TAssetPage::General);
    }
    // A group that was deleted shows as none.
    if (!facts.Depreciated && facts.GroupsExist && !facts.GroupExists)
        return refuse(AssetText::NoGroup, TAssetPage::FirstDepreciation);
    // New is judged by the opening cost, not by the id. The check above refuses a cost of 0 cents,
    // so a row that passed it opens with another cost.
    const bool isNew = MoneyCents(opening.Price) == 0;
    // With the latest run ending on 31 March, a start on 31 March asks and one on 1 April does
    // not.
    if (isNew && facts.LatestRunEnd.isValid() && v.Start <= facts.LatestRunEnd) {
        if (!answers.StartsInRuns) {
            c.Question = TAssetQuestion::StartsInRuns;
            return c;
        }
        // "No" sets neither a refusal nor a question, so Stopped is what keeps MayWrite() false.
        if (!*answers.StartsInRuns) {
            c.Stopped = true;
            return c;
        }
    }
    if (v.End.isValid() && facts.LatestRunEnd.isValid() && v.End < facts.LatestRunEnd)
        return refuse(AssetText::WrittenOffBeforeRuns, TAssetPage::General);
    // Two null dates compare equal, so an asset that stays in use is not counted as changed.
    c.WrittenOffChanged = v.End != opening.End;
    if (!isNew && facts.HasRunLines) {
        // Reached only with run lines present. "No" puts the opening date back into c.Values and
        // leaves StartChanged false, so the row keeps its old start and no run is marked for it.
        if (v.Start != opening.Start) {
            if (!answers.KeepStartChange) {
                c.Question = TAssetQuestion::KeepStartChange;
                return c;
            }
            if (*answers.KeepStartChange)
                c.StartChanged = true;
            else
                v.Start = opening.Start;
        }
        if (!FixedAssetsSameAmount(v.Price, opening.Price) ||
            !FixedAssetsSameAmount(v.PriceStart, opening.PriceStart)) {
            if (!answers.KeepCostChange) {
                c.Question = TAssetQuestion::KeepCostChange;
                return c;
            }
            if (*answers.KeepCostChange) {
                c.CostChanged = true;
            } else {
                // Both amounts go back together, even when just one of them was changed.
                v.Price = opening.Price;
                v.PriceStart = opening.PriceStart;
            }
        }
    }
    return c;
}

// Finds the runs through their detail lines, so a run that holds no line of the asset stays
// unmarked.
void MarkRunsOfAsset(TDatabase& db, int assetId)
{
    FixedAssetsMark(db, QStringLiteral("ID IN (SELECT AMORTID FROM AMORTDETAIL WHERE ASSETID = ?)"),
                    {assetId});
}

void MarkAssetRunsStale(TDatabase& db, int assetId)
{
    TTransaction unit(db);
    // Takes just the first claim, AMORT, because no asset row is written here.
    db.ClaimWrites(QLatin1String(AssetClaims[0]));
    MarkRunsOfAsset(db, assetId);
    unit.Commit();
}

void MarkStaleRuns(TDatabase& db, const TAssetRunMarks& m)
{
    // A new asset has no detail lines to find runs by, so the dates decide. With a start of 15
    // February, a run ending 31 January stays as it is and one ending 28 February is marked.
    if (m.IsNew) {
        if (m.Start.isValid())
            FixedAssetsMark(db, QStringLiteral("PeriodEnd >= ?"), {AmortDateValue(m.Start)});
        return;
    }
    if (m.CostChanged)
        MarkRunsOfAsset(db, m.AssetId);
    if (m.StartChanged) {
        // The earlier start counts because runs between the two dates are affected either way.
        // Moving the start from 1 March to 1 May also marks the run for April.
        QDate from = m.Start;
        if (m.OpeningStart.isValid() && (!from.isValid() || m.OpeningStart < from))
            from = m.OpeningStart;
        if (from.isValid())
            FixedAssetsMark(db, QStringLiteral("PeriodEnd >= ?"), {AmortDateValue(from)});
    }
    if (!m.WrittenOffChanged)
        return;
    // Without a written-off date the asset is in use again. Runs after the old date may hold no
    // line of it, so they are chosen by date alone.
    if (!m.End.isValid()) {
        if (m.OpeningEnd.isValid())
            FixedAssetsMark(db, QStringLiteral("PeriodStart > ?"), {AmortDateValue(m.OpeningEnd)});
    } else if (!m.OpeningEnd.isValid() || m.OpeningEnd >= m.End) {
        // Only runs that hold the asset matter here. Moving the date from 30 June back to 31 March
        // marks a run starting 1 April if it has a line of the asset.
        FixedAssetsMark(
            db,
            QStringLiteral("PeriodStart > ? AND ID IN (SELECT AMORTID FROM AMORTDETAIL WHERE ASSETID = ?)"),
            {AmortDateValue(m.End), m.AssetId});
    } else {
        // Moving the date from 31 March to 30 June marks runs starting from 1 April up to and
        // including 30 June; one starting 1 July is left alone.
        FixedAssetsMark(db, QStringLiteral("PeriodStart > ? AND PeriodStart <= ?"),
                        {AmortDateValue(m.OpeningEnd), AmortDateValue(m.End)});
    }
}

namespace {

// The card's values as the save writes them (the name as an input); a text its column cannot hold
// raises.
TAssetValues FixedAssetsWritable(const TAssetValues& typed)
{
    TAssetValues values = typed;
    values.Name = AssetNameInput(typed.Name);
    // The texts refer to the converted copy, not to what was typed, so the check sees what will be
    // written. The references need values to outlive this table.
    const struct {
        const char* Column;
        const char* Caption;
        const QString& Text;
    } texts[] = {{"CODE", "Code", values.Code},
                 {"NAME", "Description", values.Name},
                 {"VOUCHER", "Responsible Employee", values.Voucher},
                 {"NOTES", "Notes", values.Notes}};
    for (const auto& t : texts) {
        const QString refusal = CheckColumnText("FASSETS", t.Column, QLatin1String(t.Caption), t.Text);
        if (!refusal.isEmpty())
            throw EDatabaseError(refusal);
    }
    return values;
}

// Without this check, an UPDATE for a row that is gone would match nothing and still look like a
// successful save.
void FixedAssetsRefuseDeleted(TDatabase& db, const TAssetValues& values)
{
    if (values.Id > 0 &&
        !db.ExecuteScalar(QStringLiteral("SELECT 1 FROM FASSETS WHERE ID = ?"), {values.Id}).isValid())
        throw EDatabaseError(QLatin1String(AssetText::Deleted));
}

} // namespace

// Takes no claims, so the facts can change before the save; SaveFixedAsset therefore reads them
// and checks again.
TAssetSaveCheck CheckFixedAsset(TDatabase& db, const TAssetValues& typed, const TAssetOpening& opening,
                                const TAssetSaveAnswers& answers)
{
    const TAssetValues values = FixedAssetsWritable(typed);
    FixedAssetsRefuseDeleted(db, values);
    return CheckAssetSave(values, opening, ReadAssetRunFacts(db, values), answers);
}

TAssetSaveCheck SaveFixedAsset(TDatabase& db, const TAssetValues& typed, const TAssetOpening& opening,
                               const TAssetSaveAnswers& answers)
{
    // Done before the transaction opens, so a text that does not fit raises without any claim
    // being taken.
    const TAssetValues values = FixedAssetsWritable(typed);
    TTransaction unit(db);
    FixedAssetsClaim(db);
    FixedAssetsRefuseDeleted(db, values);
    TAssetSaveCheck check = CheckAssetSave(values, opening, ReadAssetRunFacts(db, values), answers);
    if (!check.MayWrite())
        return check; // the unit rolls back: nothing was written
    // A reference into the result, so the id assigned after the INSERT reaches the caller.
    TAssetValues& v = check.Values;
    // Bound by position: the order must match the column list below, and a new field needs a place
    // in both and one more placeholder in the INSERT.
    const QVariantList fields{v.Code,
                              v.Name,
                              v.Price,
                              v.PriceStart,
                              AmortDateValue(v.Purchased),
                              AmortDateValue(v.Start),
                              AmortDateValue(v.End),
                              v.Voucher,
                              v.Notes,
                              v.GroupId > 0 ? QVariant(v.GroupId) : QVariant(),
                              v.FirstPercent};
    const QString columns = QStringLiteral(
        "CODE, NAME, PRICE, PRICESTART, PURCHASED, START, \"END\", VOUCHER, NOTES, GROUPID, FIRSTPERCENT");
    const bool isNew = v.Id <= 0;
    if (isNew) {
        db.Execute(
            QStringLiteral("INSERT INTO FASSETS (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)").arg(columns),
            fields);
        v.Id = int(db.LastInsertId());
    } else {
        QVariantList bound = fields;
        bound << v.Id;
        // Splitting on the comma and blank and joining again turns "CODE, NAME" into "CODE = ?,
        // NAME", and the pattern adds the last " = ?". The list must keep exactly that separator.
        db.Execute(QStringLiteral("UPDATE FASSETS SET %1 = ? WHERE ID = ?")
                       .arg(columns.split(QStringLiteral(", ")).join(QStringLiteral(" = ?, "))),
                   bound);
    }
    // Start and End come from the checked values, after any "No" has put the opening date back,
    // and the id is already known for a new asset.
    TAssetRunMarks marks;
    marks.AssetId = v.Id;
    marks.IsNew = isNew;
    marks.Start = v.Start;
    marks.OpeningStart = opening.Start;
    marks.End = v.End;
    marks.OpeningEnd = opening.End;
    marks.CostChanged = check.CostChanged;
    marks.StartChanged = check.StartChanged;
    marks.WrittenOffChanged = check.WrittenOffChanged;
    MarkStaleRuns(db, marks);
    unit.Commit();
    return check;
}

// With no lines the sum is NULL and the asset may go. Lines of 50.00 and -50.00 also sum to 0 and
// do not hold it back.
QString AssetDeleteRefusal(TDatabase& db, int id)
{
    const QVariant sum = db.ExecuteScalar(
        QStringLiteral("SELECT SUM(PERIODSUM) AS summa FROM AMORTDETAIL WHERE ASSETID = ?"), {id});
    // The lines are whole cents; a sum of them that is 0 in cents is 0.
    if (!sum.isNull() && MoneyCents(sum.toDouble()) != 0)
        return QLatin1String(AssetText::ActiveDepreciations);
    return {};
}

void DeleteFixedAsset(TDatabase& db, int id)
{
    TTransaction unit(db);
    // Claimed before the sum is read, so that a run saved at the same moment cannot add an amount
    // between the check and the deletion.
    FixedAssetsClaim(db);
    if (!db.ExecuteScalar(QStringLiteral("SELECT 1 FROM FASSETS WHERE ID = ?"), {id}).isValid())
        throw EDatabaseError(QLatin1String(AssetText::Deleted));
    const QString refusal = AssetDeleteRefusal(db, id);
    if (!refusal.isEmpty())
        throw EDatabaseError(refusal);
    // The lines name the asset by ASSETID, so they go before the row they refer to; the shared
    // transaction removes both or neither.
    db.Execute(QStringLiteral("DELETE FROM AMORTDETAIL WHERE ASSETID = ?"), {id});
    db.Execute(QStringLiteral("DELETE FROM FASSETS WHERE ID = ?"), {id});
    unit.Commit();
}
