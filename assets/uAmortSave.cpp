/*
 * Saves a depreciation run from the memory copy into the books, and deletes the latest run again.
 * SaveAmortRun checks the period and the lines, recomputes the flagged splits in a unit of their
 * own, and then in one transaction writes the run, its lines, the asset cards, the journal batch
 * and the split rows. Split rows travel under the line's AUTO_ID, so they are re-keyed after the
 * lines are inserted and before they are written against the debit entries. DeleteAmortRun undoes
 * these writes and puts the asset cards back to the line that remains the newest.
 */
#include "assets/uAmortSave.h"

#include "app/uEditLocks.h"
#include "app/uSettings.h"
#include "assets/uFixedAssets.h"
#include "ledger/uAllocation.h"
#include "ledger/uJournalSave.h"
#include "ledger/uProjectSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uRowReading.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <tuple>

namespace {

using TAmortSaveGroupKey = std::tuple<int, int, int>; // department (0: none), expense, accumulated

// Gives the date as text for the entries' memo and for the card's LASTAMORT, which the save and
// the deletion both build as start, " - ", end; going through one routine keeps the two alike.
QString AmortSaveDateText(QDate date)
{
    return DateToStr(QDateToDate(date));
}

// An account id of 0 counts as not filled. Method and value before are judged by their Has flags,
// so a value before of 0.00 passes while an empty one is refused. A missing department is allowed
// and is posted as department 1.
bool AmortSaveRequired(const TAmortLine& l)
{
    return l.LossAccountId != 0 && l.AmortAccountId != 0 && l.AssetAccountId != 0 && l.HasMethod &&
           l.HasValueBefore;
}

// Save and deletion call this as the first step inside their transaction, ahead of the reads that
// decide whether they may go on (the edit lock, the latest run), so that those answers are taken
// under the claim.
void AmortSaveClaim(TDatabase& db)
{
    for (const char* subject : AssetClaims)
        db.ClaimWrites(QLatin1String(subject));
    db.ClaimWrites(QStringLiteral("BATCHES"));
}

// Removes the run's batch (module "V") with its entries.
void AmortSaveDropBatch(TDatabase& db, int batchId)
{
    // A batch id of 0, an id whose batch is gone and a batch of another module all leave the books
    // untouched. The module test comes before the entries are deleted because ENTRIES is addressed
    // by BATCHID alone.
    if (batchId <= 0 ||
        !db.ExecuteScalar(QStringLiteral("SELECT ID FROM BATCHES WHERE ID = ? AND MODULEID = 'V'"), {batchId})
             .isValid())
        return;
    db.Execute(QStringLiteral("DELETE FROM ENTRIES WHERE BATCHID = ?"), {batchId});
    db.Execute(QStringLiteral("DELETE FROM BATCHES WHERE ID = ?"), {batchId});
}

// The stored split rows of the run: those of its batch and those of its stored lines (read before the
// lines go).
void AmortSaveDropSplitRows(TDatabase& db, int runId, int batchId)
{
    // Rows are found in two ways, by the batch as their document and by the FIRSTID of the run's
    // lines, so rows are also found when the run has no batch id. The second way reads
    // AMORTDETAIL, hence the call has to come before the run's lines are deleted. A FIRSTID of 0
    // is left out so that it cannot match rows whose DETAILID is 0.
    for (const char* table : {"SPROJECTS", "SEXPENSES"}) {
        if (batchId > 0)
            db.Execute(QStringLiteral("DELETE FROM %1 WHERE MODULEID = ? AND DOCUMENTID = ?")
                           .arg(QLatin1String(table)),
                       {SplitModule::Depreciation, batchId});
        db.Execute(QStringLiteral("DELETE FROM %1 WHERE MODULEID = ? AND DETAILID IN (SELECT FIRSTID FROM "
                                  "AMORTDETAIL WHERE AMORTID = ? AND FIRSTID <> 0)")
                       .arg(QLatin1String(table)),
                   {SplitModule::Depreciation, runId});
    }
}

// btnCreateBatchClick: the batch written (kept or new) and its entries; answers each group's debit
// entry FIRSTID.
std::map<TAmortSaveGroupKey, int> AmortSavePost(TDatabase& db, const TAmortContext& c, int runId,
                                                const TAmortRunHeader& run, const TJournalYear& year)
{
    const int codeId = AmortBatchCode(db, c);
    // The id comes from the stored run and not from the memory header. For a new run it is the 0
    // that SaveAmortRun has just inserted, which leads to a new batch.
    int batchId = db.ExecuteScalar(QStringLiteral("SELECT BATCHID FROM AMORT WHERE ID = ?"), {runId}).toInt();
    // Lines sharing department, expense account and accumulated account are posted as one sum, a
    // missing department counting as 0. MIN(FIRSTID) sets the order of the groups and becomes the
    // DETAILID of the debit entry, so the lines must have their FIRSTID before the posting starts.
    const auto groups = db.ExecuteRows(
        QStringLiteral("SELECT COALESCE(DIVISIONID, 0), SUM(PERIODSUM), LOSSACCOUNTID, AMORTACCOUNTID, "
                       "MIN(FIRSTID) FROM AMORTDETAIL WHERE AMORTID = ? GROUP BY COALESCE(DIVISIONID, 0), "
                       "LOSSACCOUNTID, AMORTACCOUNTID ORDER BY MIN(FIRSTID)"),
        {runId});
    // Adds whole cents, rounded per group just as the entries are, so TOTALSUM equals the sum of
    // the debits. A group of 0.1 and 0.2 may add up to 0.30000000000000004 as a double; it counts
    // as 30 cents and is posted as 0.30.
    qint64 totalCents = 0;
    for (const QVariantList& g : groups)
        totalCents += MoneyCents(g[1].toDouble());
    const QVariant end = AmortDateValue(run.End);
    const auto kept =
        batchId > 0 ? db.ExecuteRows(QStringLiteral("SELECT NR FROM BATCHES WHERE ID = ? AND MODULEID = 'V'"),
                                     {batchId})
                    : std::vector<QVariantList>{};
    int nr = 0;
    // A batch that still exists keeps its id and number when the run is saved again; its entries
    // are deleted and written anew below. When BATCHID is 0, or names a batch that is gone or not
    // of module "V", a new batch is made instead.
    if (!kept.empty()) {
        nr = kept.front()[0].toInt();
        db.Execute(QStringLiteral("DELETE FROM ENTRIES WHERE BATCHID = ?"), {batchId});
        db.Execute(
            QStringLiteral("UPDATE BATCHES SET BATCHCODEID = ?, DATE = ?, DOCUMENT = ?, PERIODID = ?, "
                           "CURRENCYON = 0, ISDELETED = 0, CURRENCYID = ?, CURRENCYRATE = 1, TOTALSUM = ? "
                           "WHERE ID = ?"),
            {codeId, end, QString::number(nr), year.Id, c.BaseCurrencyId, double(totalCents) / 100, batchId});
    } else {
        // The number is asked for with the batch code and the bounds of the financial year that
        // holds the run's end, the same year whose id goes into PERIODID.
        nr = NextJournalNr(db, codeId, year.Start, year.Finish, 0);
        db.Execute(
            QStringLiteral("INSERT INTO BATCHES (MODULEID, BATCHCODEID, NR, DATE, DOCUMENT, PERIODID, "
                           "CURRENCYON, ISDELETED, CURRENCYID, CURRENCYRATE, TOTALSUM) VALUES ('V', ?, ?, ?, "
                           "?, ?, 0, 0, ?, 1, ?)"),
            {codeId, nr, end, QString::number(nr), year.Id, c.BaseCurrencyId, double(totalCents) / 100});
        batchId = int(db.LastInsertId());
    }
    const QString code =
        db.ExecuteScalar(QStringLiteral("SELECT CODE FROM BATCHCODES WHERE ID = ?"), {codeId}).toString();
    // BATCHINFO joins code and number: code " FA" and number 12 give " FA - 12". The BATCHID
    // stored here is what AmortSaveWriteSplits reads back as the document of the split rows, so
    // the posting has to run first.
    db.Execute(QStringLiteral("UPDATE AMORT SET BATCHID = ?, BATCHINFO = ? WHERE ID = ?"),
               {batchId, code + QStringLiteral(" - ") + QString::number(nr), runId});

    const QString memo = c.Tr("Fixed Asset Depreciation") + QLatin1Char(' ') + AmortSaveDateText(run.Start) +
                         QStringLiteral(" - ") + AmortSaveDateText(run.End);
    std::map<TAmortSaveGroupKey, int> debitOf;
    int k = 0;
    for (const QVariantList& g : groups) {
        ++k;
        const double sum = double(MoneyCents(g[1].toDouble())) / 100;
        const int division = g[0].toInt();
        // Writes one entry and answers its id. The same amounts go into the currency columns and
        // the base columns, because the batch is in the base currency at rate 1.
        const auto entry = [&](int number, int account, int entryDivision, double debit, double credit,
                               const QVariant& detail) {
            db.Execute(
                QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                               "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO, DETAILID) "
                               "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)"),
                {batchId, number, account, entryDivision, c.BaseCurrencyId, debit, credit, debit, credit,
                 memo, detail});
            const int id = int(db.LastInsertId());
            // FIRSTID is set to the row's own ID, so the id answered here is also the FIRSTID that
            // the split rows take as their ENTRYID.
            db.Execute(QStringLiteral("UPDATE ENTRIES SET FIRSTID = ID WHERE ID = ?"), {id});
            return id;
        };
        // Group k takes entry numbers 2k - 1 for the debit and 2k for the credit, so the second
        // group has 3 and 4. The expense is debited to the group's department, or to department 1
        // when it has none; the accumulated depreciation is credited to department 1 whatever the
        // group.
        const int debit = entry(2 * k - 1, g[2].toInt(), division == 0 ? 1 : division, sum, 0, g[4]);
        entry(2 * k, g[3].toInt(), 1, 0, sum, 0);
        // The key keeps department 0 as it was grouped, not the 1 written to the entry.
        // AmortSaveWriteSplits looks the group up with the same COALESCE(DIVISIONID, 0), and a key
        // holding 1 would not be found for lines without a department.
        debitOf[{division, g[2].toInt(), g[3].toInt()}] = debit;
    }
    return debitOf;
}

// WriteSplitRows: each line's confirmed split rows (keyed by its new AUTO_ID) written against its
// group's debit entry; the line's split state becomes its PERIODSUM, or 0 without rows.
void AmortSaveWriteSplits(TDatabase& db, int runId, const TAmortRunHeader& run,
                          const std::map<TAmortSaveGroupKey, int>& debitOf)
{
    const int batchId =
        db.ExecuteScalar(QStringLiteral("SELECT BATCHID FROM AMORT WHERE ID = ?"), {runId}).toInt();
    // Only lines that carry a split and a charge can have rows; the others' states become 0 together.
    const auto lines = db.ExecuteRows(
        QStringLiteral(
            "SELECT d.ID, d.AUTO_ID, d.FIRSTID, d.PERIODSUM, COALESCE(d.DIVISIONID, 0), "
            "d.LOSSACCOUNTID, d.AMORTACCOUNTID, d.PROJECTSUM, d.EXPENSESUM, f.NAME FROM AMORTDETAIL d "
            "LEFT JOIN FASSETS f ON f.ID = d.ASSETID WHERE d.AMORTID = ? AND (d.PROJECTSUM <> 0 OR "
            "d.EXPENSESUM <> 0) ORDER BY d.ID"),
        {runId});
    // Runs after the lines are read, since the values read above still tell which splits were
    // asked for. A state that gets no rows below simply stays 0.
    db.Execute(QStringLiteral("UPDATE AMORTDETAIL SET PROJECTSUM = 0, EXPENSESUM = 0 WHERE AMORTID = ? AND "
                              "(PROJECTSUM <> 0 OR EXPENSESUM <> 0)"),
               {runId});
    for (const QVariantList& v : lines) {
        const double sum = v[3].toDouble();
        // The lookup uses the three values the posting grouped by, so lines of one group share one
        // debit entry. The entry id falls back to 0 if no group matches.
        const auto debit = debitOf.find({v[4].toInt(), v[5].toInt(), v[6].toInt()});
        const int entryId = debit == debitOf.end() ? 0 : debit->second;
        for (const bool projects : {true, false}) {
            bool written = false;
            // A state other than 0 asks for rows, be it the -1 of a carried split or an amount
            // from an earlier save. A charge that rounds to 0 cents gets none, in line with
            // AmortSaveRecomputeSplits, which passes over such lines.
            if ((projects ? v[7] : v[8]).toDouble() != 0 && MoneyCents(sum) != 0) {
                for (const TAllocationRow& r :
                     SavedAllocation(db, projects, SplitModule::Depreciation, v[1].toInt())) {
                    if (r.IsZero())
                        continue;
                    // The share is taken from the full charge of the line and stored with its sign
                    // by kind: a charge of 250.00 at 40 percent gives 100.00, written as -100.00
                    // in SPROJECTS and as 100.00 in SEXPENSES. This matches AmortSplitRequest,
                    // which negates the amount for projects.
                    const double share = RoundMoney(sum * r.Percent / 100, 0.0001);
                    const QString table =
                        projects ? QStringLiteral("SPROJECTS") : QStringLiteral("SEXPENSES");
                    db.Execute(QStringLiteral(
                                   "INSERT INTO %1 (PERCENT, QUANTITY, SUMMA, INUSE, DETAILID, GROUPID, "
                                   "MODULEID, ENTRYID, UNIT, ACCOUNTID, DOCDATE, DOCNO, DESCRIPTION, "
                                   "CUSTOMERVENDOR, DOCUMENTID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, "
                                   "'', ?, '', ?)")
                                   .arg(table),
                               {r.Percent, r.Quantity, projects ? -share : share, r.InUse ? 1 : 0, v[2],
                                r.GroupId, SplitModule::Depreciation, entryId, v[5], AmortDateValue(run.End),
                                v[9].toString(), batchId});
                    written = true;
                }
            }
            if (written)
                db.Execute(QStringLiteral("UPDATE AMORTDETAIL SET %1 = ? WHERE ID = ?")
                               .arg(projects ? QStringLiteral("PROJECTSUM") : QStringLiteral("EXPENSESUM")),
                           {sum, v[0]});
        }
    }
}

// Every flagged split of a line with a charge, recomputed for its amount and confirmed into the
// split memory as the dialog's silent confirmation does; the refusal when none can be.
QString AmortSaveRecomputeSplits(TDatabase& db, const TAmortSaveRequest& req,
                                 const std::vector<TAmortLine>& lines, int& failedLine)
{
    // One unit, so that a failure or a refusal part way leaves the confirmed splits as they were.
    TTransaction unit(db);
    // Works on the keys of the memory copy: the rows are confirmed under the line's old AutoId,
    // and SaveAmortRun moves them to the new AUTO_ID once the lines are stored.
    for (const TAmortLine& l : lines) {
        if (MoneyCents(l.PeriodSum) == 0)
            continue;
        for (const bool projects : {true, false}) {
            if ((projects ? l.ProjectSum : l.ExpenseSum) == 0)
                continue;
            // The steps build on each other: the rows are prepared for the request, their amounts
            // worked out by percent from the line, the result put into the working table, and the
            // working table confirmed under the line's key. Confirming before the working rows are
            // updated would not carry the new amounts.
            const TAllocationRequest r = AmortSplitRequest(db, l, projects, req.IsNew);
            std::vector<TAllocationRow> rows = PrepareAllocation(db, r);
            if (rows.empty()) {
                // Returning here leaves the unit without a commit, and the line's memory id goes
                // back to the caller so that the refusal can point to it.
                failedLine = l.Id;
                return QLatin1String(projects ? SplitText::NoProjects : SplitText::NoCostCenters);
            }
            AllocateByPercent(rows, r.Line());
            UpdateWorkingRows(db, projects, rows);
            CommitAllocation(db, projects, SplitModule::Depreciation, l.AutoId);
        }
    }
    unit.Commit();
    return {};
}

// Whether the split memory holds confirmed rows of the module.
bool AmortSavedSplitsExist(TDatabase& db)
{
    for (const bool projects : {true, false}) {
        // The memory tables are ensured before the query, as no split may have been opened yet in
        // this session.
        EnsureSplitMemoryTables(db, projects);
        if (db.ExecuteScalar(QStringLiteral("SELECT 1 FROM %1 WHERE MODULEID = ? LIMIT 1")
                                 .arg(SavedSplitTable(projects)),
                             {SplitModule::Depreciation})
                .isValid())
            return true;
    }
    return false;
}

} // namespace

// Describes one line's split, for projects or for cost centres, from the memory copy. The amount
// is negative for projects and positive for cost centres, the date is the run's start, and both
// keys go along: AutoId for rows in memory and FirstId for rows already stored. LastPeriodId and
// the asset tell where a carried split comes from.
TAllocationRequest AmortSplitRequest(TDatabase& db, const TAmortLine& l, bool projects, bool newRun)
{
    const TAmortRunHeader run = AmortMemoryRun(db);
    TAllocationRequest r;
    r.ProjectMode = projects;
    r.Module = SplitModule::Depreciation;
    r.LineAmount = projects ? -l.PeriodSum : l.PeriodSum;
    r.LineQuantity = 1;
    r.MemoryLineId = l.AutoId;
    r.StoredLineId = l.FirstId;
    r.Date = QDateToDate(run.Start);
    r.Depreciation = {newRun, run.LastPeriodId, l.AssetId};
    r.Description =
        db.ExecuteScalar(QStringLiteral("SELECT NAME FROM FASSETS WHERE ID = ?"), {l.AssetId}).toString();
    return r;
}

// Answers the id of the batch code depreciation is posted under. The stored setting is used if it
// is a number other than 0 and its code still exists. Otherwise a code is inserted and its id
// saved in the setting, so the next posting finds it. Called inside the save's transaction, so a
// save that fails leaves neither behind.
int AmortBatchCode(TDatabase& db, const TAmortContext& c)
{
    bool ok = false;
    const int id = GetUserSetting(db, QStringLiteral("amort-batchcodeid")).trimmed().toInt(&ok);
    if (ok && id != 0 &&
        db.ExecuteScalar(QStringLiteral("SELECT ID FROM BATCHCODES WHERE ID = ?"), {id}).isValid())
        return id;
    // The first posting makes the code (a code removed since is made again rather than pointed at).
    db.Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME, ISDELETED) VALUES (?, ?, 0)"),
               {QLatin1Char(' ') + c.Tr("FA"), c.Tr("Fixed Asset Depreciation")});
    const int made = int(db.LastInsertId());
    SetUserSetting(db, QStringLiteral("amort-batchcodeid"), QString::number(made));
    return made;
}

// The rows are read in full first and then updated by their own ID, so a new key that equals
// another line's old key does no harm. With 5 to 9 and 9 to 12 in the map, the row of 5 ends at 9
// and is not carried on to 12, which an update by DETAILID could do. Rows whose key is not in the
// map stay as they are.
void RekeySavedSplits(TDatabase& db, const std::map<int, int>& newKeyOfOld)
{
    for (const bool projects : {true, false}) {
        EnsureSplitMemoryTables(db, projects);
        const QString table = SavedSplitTable(projects);
        for (const QVariantList& v :
             db.ExecuteRows(QStringLiteral("SELECT ID, DETAILID FROM %1 WHERE MODULEID = ?").arg(table),
                            {SplitModule::Depreciation})) {
            const auto key = newKeyOfOld.find(v[1].toInt());
            if (key != newKeyOfOld.end())
                db.Execute(QStringLiteral("UPDATE %1 SET DETAILID = ? WHERE ID = ?").arg(table),
                           {key->second, v[0]});
        }
    }
}

// Empties the working and the confirmed split rows of depreciation; rows of other modules in the
// same tables stay. During a save it must come after AmortSaveWriteSplits, which reads the
// confirmed rows.
void DropAmortSplitMemory(TDatabase& db)
{
    for (const bool projects : {true, false}) {
        EnsureSplitMemoryTables(db, projects);
        for (const QString& table : {WorkingSplitTable(projects), SavedSplitTable(projects)})
            db.Execute(QStringLiteral("DELETE FROM %1 WHERE MODULEID = ?").arg(table),
                       {SplitModule::Depreciation});
    }
}

// Refusals before the transaction leave the books untouched, and a refusal inside it returns
// without a commit. The checks run from the period to the lines, the year and the splits; those on
// the lock and on the stored runs wait for the claim, because other users can change them until
// then.
TAmortSaveResult SaveAmortRun(TDatabase& db, const TAmortContext& c, const TAmortSaveRequest& req)
{
    TAmortSaveResult result;
    const auto refuse = [&](const char* text, int line = 0) {
        result.Refusal = QLatin1String(text);
        result.Line = line;
        return result;
    };
    const TAmortRunHeader run = AmortMemoryRun(db);
    if (!AmortStartOk(run.Start)) {
        result.FocusStart = true;
        return refuse(AmortText::StartNotFirst);
    }
    if (!AmortEndOk(run.End))
        return refuse(AmortText::EndNotLast);
    const std::vector<TAmortLine> lines = AmortMemoryLines(db);
    for (const TAmortLine& l : lines)
        if (!AmortSaveRequired(l))
            return refuse(AmortText::RequiredFields, l.Id);
    // The year is looked up by the run's end, the date of the batch. It is required only when
    // there is something to post; a run without qualifying assets makes no batch and needs no year
    // here.
    const TJournalYear year = JournalYear(db, QDateToDate(run.End));
    if (!req.NoQualifyingAssets) {
        if (year.Id == 0)
            return refuse(AmortText::NoYear);
        int failed = 0;
        const QString splitRefusal = AmortSaveRecomputeSplits(db, req, lines, failed);
        if (!splitRefusal.isEmpty()) {
            result.Refusal = splitRefusal;
            result.Line = failed;
            return result;
        }
    }

    TTransaction unit(db);
    AmortSaveClaim(db);
    // The lock is looked up under LockRunId rather than the run's own id, because a new run has no
    // stored id yet. A missing lock and a lock held by another user both stop the save, so an
    // editor whose lock was taken over cannot overwrite the other's work.
    const QVariant holder =
        db.ExecuteScalar(QStringLiteral("SELECT USER_ID FROM INUSE WHERE TUNNUS = ? AND ARVE_ID = ?"),
                         {QLatin1String(LockKind::Depreciation), req.LockRunId});
    if (!holder.isValid() || holder.toString().trimmed() != c.User.trimmed())
        return refuse(AmortText::LockLost);
    int runId = run.Id;
    // "X" marks the run as one to be re-saved, and while a run carries it no new run can be begun.
    // An edited run gets its mark from the request as well, so saving with HeaderRed off clears
    // it.
    const QString notOk = req.HeaderRed ? QStringLiteral("X") : QStringLiteral("-");
    qint64 totalCents = 0;
    if (!req.NoQualifyingAssets)
        for (const TAmortLine& l : lines)
            totalCents += MoneyCents(l.PeriodSum);
    const QVariantList period{AmortDateValue(run.Start), AmortDateValue(run.End)};
    int oldBatch = 0;
    if (req.IsNew) {
        // A new run was computed from the run that was latest when it was begun. If that was 7 and
        // the highest id is now 8, the carried values are out of date and the save is refused.
        // With no runs at all both sides are -1.
        const QVariant latest = db.ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM AMORT"));
        if ((latest.isNull() ? -1 : latest.toInt()) != run.LastPeriodId)
            return refuse(AmortText::RunsChanged);
        db.Execute(
            QStringLiteral("INSERT INTO AMORT (PeriodStart, PeriodEnd, LastPeriodID, TOTALSUM, BATCHID, "
                           "BATCHINFO, NOTOK) VALUES (?, ?, ?, ?, 0, ' ', ?)"),
            period + QVariantList{run.LastPeriodId, double(totalCents) / 100, notOk});
        runId = int(db.LastInsertId());
    } else {
        const auto stored = db.ExecuteRows(QStringLiteral("SELECT BATCHID FROM AMORT WHERE ID = ?"), {runId});
        if (stored.empty())
            return refuse(AmortText::DeletedAfter);
        oldBatch = stored.front()[0].toInt();
        db.Execute(
            QStringLiteral("UPDATE AMORT SET PeriodStart = ?, PeriodEnd = ?, TOTALSUM = ?, NOTOK = ? WHERE "
                           "ID = ?"),
            period + QVariantList{double(totalCents) / 100, notOk, runId});
        // Later runs follow each line whose closing value changed.
        for (const QVariantList& v : db.ExecuteRows(
                 QStringLiteral(
                     "SELECT m.ASSETID, m.VALUEAFTER, d.VALUEAFTER FROM memory.MAMORTDETAIL m JOIN "
                     "AMORTDETAIL d ON d.AMORTID = ? AND d.ASSETID = m.ASSETID ORDER BY m.ID, d.ID"),
                 {runId}))
            if (MoneyCents(v[2].toDouble()) != MoneyCents(v[1].toDouble()))
                RechainAmortRuns(db, runId, v[0].toInt(), v[1].toDouble());
        // The old lines go last: the comparison of closing values above and the search for split
        // rows by FIRSTID both read them.
        AmortSaveDropSplitRows(db, runId, oldBatch);
        db.Execute(QStringLiteral("DELETE FROM AMORTDETAIL WHERE AMORTID = ?"), {runId});
    }

    // The lines as the memory copy holds them, an empty amount, method or account as 0; each gets
    // a new ID and AUTO_ID and keeps its FIRSTID (a new line takes its AUTO_ID).
    db.Execute(QStringLiteral(
                   "INSERT INTO AMORTDETAIL (AMORTID, ASSETID, \"END\", LASTAMORT, VALUEBEFORE, VALUEAFTER, "
                   "METHODID, PERCENT, PERIODSUM, DIVISIONID, LOSSACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID, "
                   "PRICE, EXPENSESUM, PROJECTSUM, FIRSTID, VALUELASTYEAR) SELECT ?, m.ASSETID, m.\"END\", "
                   "m.LASTAMORT, COALESCE(m.VALUEBEFORE, 0), COALESCE(m.VALUEAFTER, 0), COALESCE(m.METHODID, "
                   "0), COALESCE(m.PERCENT, 0), COALESCE(m.PERIODSUM, 0), NULLIF(m.DIVISIONID, 0), "
                   "COALESCE(m.LOSSACCOUNTID, 0), COALESCE(m.AMORTACCOUNTID, 0), COALESCE(m.ASSETACCOUNTID, "
                   "0), COALESCE(m.PRICE, 0), COALESCE(m.EXPENSESUM, 0), COALESCE(m.PROJECTSUM, 0), "
                   "NULLIF(m.FIRSTID, 0), COALESCE(m.VALUELASTYEAR, 0) FROM memory.MAMORTDETAIL m ORDER BY "
                   "m.ID"),
               {runId});
    // Has to be done before the posting, as the debit entries and the split rows both store
    // FIRSTID.
    db.Execute(
        QStringLiteral("UPDATE AMORTDETAIL SET FIRSTID = AUTO_ID WHERE AMORTID = ? AND FIRSTID IS NULL"),
        {runId});
    // A run holds one line per asset: the asset finds a memory line's new key. Only confirmed split
    // rows need it (a run without splits reads no line again).
    if (AmortSavedSplitsExist(db)) {
        std::map<int, int> newKeyOfOld;
        ForEachRow(
            db,
            QStringLiteral("SELECT m.AUTO_ID, d.AUTO_ID FROM memory.MAMORTDETAIL m JOIN AMORTDETAIL d ON "
                           "d.AMORTID = ? AND d.ASSETID = m.ASSETID"),
            {runId}, [&](const TRowValues& v) { newKeyOfOld[int(v.Integer(0))] = int(v.Integer(1)); });
        RekeySavedSplits(db, newKeyOfOld);
    }
    // The card copies the line of the asset's latest run only.
    db.Execute(QStringLiteral(
                   "UPDATE FASSETS SET PRICE = d.PRICE, LASTAMORT = ?, LASTAMORTDATE = ?, VALUELASTYEAR = "
                   "d.VALUELASTYEAR, VALUEBEFORE = d.VALUEBEFORE, VALUEAFTER = d.VALUEAFTER, METHODID = "
                   "d.METHODID, PERCENT = d.PERCENT, PERIODSUM = d.PERIODSUM, DIVISIONID = d.DIVISIONID, "
                   "LOSSACCOUNTID = d.LOSSACCOUNTID, AMORTACCOUNTID = d.AMORTACCOUNTID, ASSETACCOUNTID = "
                   "d.ASSETACCOUNTID FROM AMORTDETAIL d WHERE d.AMORTID = ? AND d.ASSETID = FASSETS.ID AND "
                   "(FASSETS.LASTAMORTDATE IS NULL OR FASSETS.LASTAMORTDATE <= ?)"),
               {AmortSaveDateText(run.Start) + QStringLiteral(" - ") + AmortSaveDateText(run.End), period[1],
                runId, period[1]});

    if (req.NoQualifyingAssets) {
        // Nothing to post: the run's earlier batch goes rather than staying behind unreferenced.
        AmortSaveDropBatch(db, oldBatch);
        // BATCHID and BATCHINFO return to the values a new run is inserted with, so the next save
        // with assets makes a new batch.
        db.Execute(QStringLiteral("UPDATE AMORT SET BATCHID = 0, BATCHINFO = ' ' WHERE ID = ?"), {runId});
    } else {
        const auto debitOf = AmortSavePost(db, c, runId, run, year);
        AmortSaveWriteSplits(db, runId, run, debitOf);
    }
    DropAmortSplitMemory(db);
    unit.Commit();
    result.RunId = runId;
    return result;
}

// Answers an empty text when the run may be deleted. DeleteAmortRun repeats the last two checks
// within its own transaction, since runs can be added or removed while the user is still being
// asked.
QString AmortDeleteRefusal(TDatabase& db, const TAmortContext& c, int runId)
{
    if (c.Right == QLatin1String("-"))
        return QLatin1String(AmortText::NoRightDelete);
    if (!db.ExecuteScalar(QStringLiteral("SELECT ID FROM AMORT WHERE ID = ?"), {runId}).isValid())
        return QLatin1String(AmortText::DeletedAfter);
    if (db.ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM AMORT")).toInt() != runId)
        return QLatin1String(AmortText::NotLatest);
    return {};
}

// Deletes the latest run with its batch, entries, split rows and lines in one transaction, and
// answers an empty text when done. Without a lock object the test for another user's editing is
// left out; with one, a refusal leaves the books as they were.
QString DeleteAmortRun(TDatabase& db, int runId, TDocumentLock* lock, QString* holder)
{
    TTransaction unit(db);
    AmortSaveClaim(db);
    // Under the claim: a lock another workstation took after the window's check still holds it off.
    if (lock && !AmortLockFreeForDelete(db, *lock, runId, holder))
        return QLatin1String(AmortText::LockedDeleteAfter);
    const auto run = db.ExecuteRows(QStringLiteral("SELECT BATCHID FROM AMORT WHERE ID = ?"), {runId});
    if (run.empty())
        return QLatin1String(AmortText::DeletedAfter);
    if (db.ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM AMORT")).toInt() != runId)
        return QLatin1String(AmortText::NotLatest);
    const int batchId = run.front()[0].toInt();
    AmortSaveDropBatch(db, batchId);
    // Takes the batch id read before the deletion, and comes before the lines go because it finds
    // part of the rows through them.
    AmortSaveDropSplitRows(db, runId, batchId);
    for (const QVariantList& v :
         db.ExecuteRows(QStringLiteral("SELECT ASSETID FROM AMORTDETAIL WHERE AMORTID = ?"), {runId})) {
        const QVariant asset = v[0];
        // Finds the asset's newest line outside this run, by the period's end and then by the
        // run's id. The run being deleted still has its lines at this point, so it is excluded by
        // id.
        const auto previous = db.ExecuteRows(
            QStringLiteral(
                "SELECT a.PeriodStart, a.PeriodEnd, d.PRICE, d.VALUELASTYEAR, d.VALUEBEFORE, d.VALUEAFTER, "
                "d.METHODID, d.PERCENT, d.PERIODSUM, d.DIVISIONID, d.LOSSACCOUNTID, d.AMORTACCOUNTID, "
                "d.ASSETACCOUNTID FROM AMORT a JOIN AMORTDETAIL d ON a.ID = d.AMORTID WHERE d.ASSETID = ? "
                "AND d.AMORTID <> ? ORDER BY a.PeriodEnd DESC, a.ID DESC LIMIT 1"),
            {asset, runId});
        // The asset was depreciated in this run alone, so its card returns to having no
        // depreciation. PRICE is not cleared, as it belongs to the asset itself. The empty
        // LASTAMORTDATE lets the next save fill the card again, whatever its period.
        if (previous.empty()) {
            db.Execute(QStringLiteral(
                           "UPDATE FASSETS SET LASTAMORT = NULL, LASTAMORTDATE = NULL, VALUELASTYEAR = "
                           "NULL, VALUEBEFORE = NULL, VALUEAFTER = NULL, METHODID = NULL, PERCENT = NULL, "
                           "PERIODSUM = NULL, DIVISIONID = NULL, LOSSACCOUNTID = NULL, AMORTACCOUNTID = "
                           "NULL, ASSETACCOUNTID = NULL WHERE ID = ?"),
                       {asset});
            continue;
        }
        const QVariantList& p = previous.front();
        const QString lastAmort =
            AmortSaveDateText(AmortDate(p[0])) + QStringLiteral(" - ") + AmortSaveDateText(AmortDate(p[1]));
        // Writes back the same fields that SaveAmortRun copies from a line to the card, so the
        // card looks as if the remaining line's run had been the last one saved.
        db.Execute(
            QStringLiteral("UPDATE FASSETS SET PRICE = ?, LASTAMORT = ?, LASTAMORTDATE = ?, VALUELASTYEAR = "
                           "?, VALUEBEFORE = ?, VALUEAFTER = ?, METHODID = ?, PERCENT = ?, PERIODSUM = ?, "
                           "DIVISIONID = ?, LOSSACCOUNTID = ?, AMORTACCOUNTID = ?, ASSETACCOUNTID = ? WHERE "
                           "ID = ?"),
            {p[2], lastAmort, AmortDateValue(AmortDate(p[1])), p[3], p[4], p[5], p[6], p[7], p[8], p[9],
             p[10], p[11], p[12], asset});
    }
    db.Execute(QStringLiteral("DELETE FROM AMORTDETAIL WHERE AMORTID = ?"), {runId});
    db.Execute(QStringLiteral("DELETE FROM AMORT WHERE ID = ?"), {runId});
    unit.Commit();
    return {};
}
