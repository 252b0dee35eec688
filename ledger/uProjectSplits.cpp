/*
 * Keeps the project and cost-centre shares of document lines while a document is edited, and
 * writes those of journal lines to the company tables. A line's rows pass through two memory
 * tables: PrepareAllocation fills the working one, UpdateWorkingRows changes it and
 * CommitAllocation copies it to the saved one. The saved rows then win over the stored shares when
 * the line is prepared again. For the journal, JournalSplitWriter supplies a callback that pairs
 * the stored lines with their memory ids and replaces their rows in SPROJECTS and SEXPENSES.
 * Memory rows are found by module and memory line id, stored journal rows by module and the line's
 * FirstId.
 */
#include "ledger/uProjectSplits.h"

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace {

// The columns of the memory split rows after ID, as the dialog and the documents use them.
QString SplitRowColumns(bool projectMode)
{
    // The order is shared with SplitRowValues, which binds by position, and SplitRowsOf, which
    // reads by index. A column added here must be added in both, and in SplitMemoryTableDef.
    return projectMode ? QStringLiteral("PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, DETAILID, NAME, MODULEID, "
                                        "ISINVOICE, ACCOUNTID")
                       : QStringLiteral("PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, DETAILID, NAME, MODULEID, "
                                        "ACCOUNTID");
}

// Gives the values in the order of SplitRowColumns for the same mode. ID is absent because the
// table assigns it, and an empty name is stored as NULL.
QVariantList SplitRowValues(const TAllocationRow& r, bool projectMode)
{
    QVariantList values{r.Percent,
                        r.Quantity,
                        r.Summa,
                        r.InUse ? 1 : 0,
                        r.GroupId,
                        r.DetailId,
                        r.Name.isEmpty() ? QVariant() : QVariant(r.Name),
                        r.ModuleId};
    // ISINVOICE stands between MODULEID and ACCOUNTID in project mode, so it has to be appended
    // before the account.
    if (projectMode)
        values << (r.IsInvoice ? 1 : 0);
    values << r.AccountId;
    return values;
}

// Reads one line's rows from a working or saved table in the order they were inserted. An empty
// result means that the line has no split there, and callers decide by that.
std::vector<TAllocationRow> SplitRowsOf(TDatabase& db, const QString& table, bool projectMode, int module,
                                        int memoryLineId)
{
    std::vector<TAllocationRow> rows;
    for (const QVariantList& v : db.ExecuteRows(
             QStringLiteral("select ID, %1 from %2 where MODULEID = ? and DETAILID = ? order by ID")
                 .arg(SplitRowColumns(projectMode), table),
             {module, memoryLineId})) {
        TAllocationRow r;
        r.Id = v[0].toInt();
        r.Percent = v[1].toDouble();
        r.Quantity = v[2].toDouble();
        r.Summa = v[3].toDouble();
        r.InUse = v[4].toInt() != 0;
        r.GroupId = v[5].toInt();
        r.DetailId = v[6].toInt();
        r.Name = v[7].toString();
        r.ModuleId = v[8].toInt();
        // ID takes index 0, so MODULEID is at 8. In project mode ISINVOICE is at 9 and the account
        // at 10; in cost-centre mode there is no flag and the account is at 9.
        r.IsInvoice = projectMode && v[9].toInt() != 0;
        r.AccountId = v[projectMode ? 10 : 9].toInt();
        rows.push_back(r);
    }
    return rows;
}

// Builds the definition shared by the working and the saved table of a mode. The name comes
// without the schema prefix, because it also becomes part of the index name.
TTableDef SplitMemoryTableDef(const QString& name, bool projectMode)
{
    TTableDef def;
    def.Name = name;
    const auto field = [&def](const char* fieldName, TFieldType type, int size = 0) {
        TFieldDef f;
        f.Name = QLatin1String(fieldName);
        f.DataType = type;
        f.Size = size;
        def.Fields.push_back(f);
    };
    // The engine numbers the rows, so ordering by ID gives back the order of insertion.
    field("ID", ftAutoInc);
    field("PERCENT", ftFloat);
    field("QUANTITY", ftFloat);
    field("SUMMA", ftFloat);
    field("INUSE", ftBoolean);
    field("GROUPID", ftInteger);
    field("DETAILID", ftInteger);
    field("NAME", ftString, 32);
    field("MODULEID", ftInteger);
    if (projectMode)
        field("ISINVOICE", ftBoolean);
    field("ACCOUNTID", ftInteger);
    // Index names are unique within the memory database, so each carries its table's name.
    def.Indexes.push_back({name + QStringLiteral("_DETAILIDX"), {QStringLiteral("DETAILID")}, false, false});
    return def;
}

// A stored share of the line.
struct TSplitShare {
    int GroupId = 0;
    double Percent = 0;
    double Quantity = 0;
    double Summa = 0;
    bool IsInvoice = false;
};

// The line's stored shares: from the company split table of the mode, or for contract lines and
// bank statement settlements from their own tables (project or cost-centre shares by TYPEID).
std::vector<TSplitShare> SplitStoredShares(TDatabase& db, const TAllocationRequest& r)
{
    // These two modules keep both kinds of share in one table, so TYPEID has to tell them apart;
    // the other modules have a table for each mode.
    const bool own = r.Module == SplitModule::Contract || r.Module == SplitModule::BankStatement;
    QString sql =
        QStringLiteral("select GROUPID, PERCENT, QUANTITY, SUMMA, %1 from %2 where DETAILID = ? and "
                       "MODULEID = ?");
    const QString table = own ? (r.Module == SplitModule::Contract ? QStringLiteral("CONTRACTPROJECTS")
                                                                   : QStringLiteral("BIMPORTPROJECTS"))
                              : (r.ProjectMode ? QStringLiteral("SPROJECTS") : QStringLiteral("SEXPENSES"));
    // Cost-centre shares select a constant 0 in place of the flag, so the result has five columns
    // in either mode and one reading loop serves both.
    sql = sql.arg(r.ProjectMode ? QStringLiteral("ISINVOICE") : QStringLiteral("0"), table);
    if (own)
        sql += r.ProjectMode ? QStringLiteral(" and TYPEID = 0") : QStringLiteral(" and TYPEID = 1");
    // IS DISTINCT FROM also keeps rows where FROMINVENTORY is NULL; a plain <> would drop them.
    if (r.ProjectMode)
        sql += QStringLiteral(" and FROMINVENTORY IS DISTINCT FROM 'Y'");
    sql += QStringLiteral(" order by ID");
    std::vector<TSplitShare> shares;
    for (const QVariantList& v : db.ExecuteRows(sql, {r.StoredLineId, r.Module}))
        shares.push_back(
            {v[0].toInt(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toInt() != 0});
    return shares;
}

// A depreciation line of a new run: the shares of the asset's line in the previous run, of entries
// still open on the date; their amounts follow from the new line amount, to the cent as the dialog
// computes an amount from a percent, and when they still cover the whole line the last one takes
// the rounding, so that they add up to the new amount. A split is kept only when it covers its line,
// so shares carried without one left out cover the new line, even where their percents, read from
// typed amounts, add up to 99.99.
std::vector<TSplitShare> SplitPreviousRunShares(TDatabase& db, const TAllocationRequest& r)
{
    const auto previous = db.ExecuteRows(
        QStringLiteral(
            "select AMORTDETAIL.FIRSTID from AMORTDETAIL join AMORT on (AMORT.ID = AMORTDETAIL.AMORTID) "
            "where AMORTDETAIL.AMORTID = ? and AMORTDETAIL.ASSETID = ?"),
        {r.Depreciation.PreviousRunId, r.Depreciation.AssetId});
    // Without exactly one line for the asset in the previous run there is no definite split to
    // carry over, so the new line starts without shares.
    if (previous.size() != 1)
        return {};
    const QString sql =
        r.ProjectMode
            ? QStringLiteral("select S.GROUPID, S.PERCENT, S.QUANTITY, S.ISINVOICE, P.ENDED from SPROJECTS S "
                             "join PROJECTS P on (P.ID = S.GROUPID) where S.DETAILID = ? and S.MODULEID = ? "
                             "and S.FROMINVENTORY IS DISTINCT FROM 'Y' order by S.ID")
            : QStringLiteral("select S.GROUPID, S.PERCENT, S.QUANTITY, 0, E.ENDED from SEXPENSES S "
                             "join EXPENSES E on (E.ID = S.GROUPID) where S.DETAILID = ? and S.MODULEID = ? "
                             "order by S.ID");
    // The two vectors run in parallel: amounts[k] is the calculation row of shares[k]. Both are
    // filled in the same pass, and an entry that is skipped goes into neither.
    std::vector<TSplitShare> shares;
    std::vector<TAllocationRow> amounts;
    bool whole = true;
    for (const QVariantList& v :
         db.ExecuteRows(sql, {previous.front()[0].toInt(), SplitModule::Depreciation})) {
        // A closed entry leaves part of the line uncovered. Clearing the flag stops the last share
        // from absorbing that part as if it were rounding.
        if (!SplitEntryOpen(v[4], r.Date)) {
            whole = false;
            continue;
        }
        TAllocationRow a;
        a.Percent = v[1].toDouble();
        a.Quantity = v[2].toDouble();
        amounts.push_back(a);
        shares.push_back({v[0].toInt(), a.Percent, a.Quantity, 0, v[3].toInt() != 0});
    }
    AllocateByPercent(amounts, r.Line());
    // For example, three shares of 33.33 percent on a line of 100.00 get 33.33 each, 99.99
    // together, and the last one becomes 33.34. Had one of them been closed, the other two would
    // stay at 33.33.
    if (whole && !amounts.empty())
        AllocationRoundingStep(amounts.back(), AllocationTotals(amounts), r.Line());
    for (size_t k = 0; k < shares.size(); ++k) {
        shares[k].Quantity = amounts[k].Quantity;
        shares[k].Summa = amounts[k].Summa;
    }
    return shares;
}

// Inserts the rows in vector order and replaces each Id with the one the table assigned.
// UpdateWorkingRows later finds the rows by these ids.
void InsertSplitRows(TDatabase& db, const QString& table, bool projectMode, std::vector<TAllocationRow>& rows)
{
    const QString columns = SplitRowColumns(projectMode);
    // One placeholder per column, counted from the commas: nine commas make ten marks in project
    // mode, eight make nine otherwise.
    const QString marks =
        QStringList(columns.count(QLatin1Char(',')) + 1, QStringLiteral("?")).join(QStringLiteral(", "));
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns, marks);
    for (TAllocationRow& r : rows) {
        db.Execute(sql, SplitRowValues(r, projectMode));
        // Has to be read before the next insert, which would replace it. Rows loaded from the
        // saved table lose their old id here.
        r.Id = int(db.LastInsertId());
    }
}

} // namespace

// The table of the split being edited. Its rows are discarded and rebuilt each time
// PrepareAllocation runs for the line.
QString WorkingSplitTable(bool projectMode)
{
    return projectMode ? QStringLiteral("memory.SPROJECTS") : QStringLiteral("memory.SEXPENSES");
}

// The table of splits accepted for a line but not necessarily written to the company tables yet.
QString SavedSplitTable(bool projectMode)
{
    return projectMode ? QStringLiteral("memory.SAVEPROJECTS") : QStringLiteral("memory.SAVEEXPENSES");
}

void EnsureSplitMemoryTables(TDatabase& db, bool projectMode)
{
    // The definition needs the bare table name, so mid(7) cuts the seven characters of "memory."
    // and the schema is passed separately.
    for (const QString& table : {WorkingSplitTable(projectMode), SavedSplitTable(projectMode)})
        if (!db.TableExists(table))
            CreateTableFromDef(db, SplitMemoryTableDef(table.mid(7), projectMode), QStringLiteral("memory"));
}

// Tells whether a project or cost centre may still be used on the date. The end day itself counts
// as open: an entry ended on 31 March is open for a document of 31 March at any hour and closed
// for one of 1 April.
bool SplitEntryOpen(const QVariant& ended, TDateTime date)
{
    if (ended.isNull() || !ended.isValid())
        return true;
    TDateTime end = 0;
    // A text that does not read as a date, or reads as the empty date, counts as no end at all.
    if (!TryIsoTextToDateTime(ended.toString().trimmed(), end) || end == EmptyDate)
        return true;
    return DateOf(end) >= DateOf(date);
}

// Rebuilds the line's working rows and returns them with their new ids. Rows saved earlier in the
// edit are taken as they are. Otherwise the list holds the register's open entries with the stored
// shares laid over them. Saved and stored amounts are not rescaled to the request's line amount;
// only shares from a previous depreciation run are calculated from it. The result is empty when
// there are neither open entries nor shares.
std::vector<TAllocationRow> PrepareAllocation(TDatabase& db, const TAllocationRequest& r)
{
    EnsureSplitMemoryTables(db, r.ProjectMode);
    const QString working = WorkingSplitTable(r.ProjectMode);
    db.Execute(QStringLiteral("delete from %1 where MODULEID = ? and DETAILID = ?").arg(working),
               {r.Module, r.MemoryLineId});
    std::vector<TAllocationRow> rows =
        SplitRowsOf(db, SavedSplitTable(r.ProjectMode), r.ProjectMode, r.Module, r.MemoryLineId);
    if (rows.empty()) {
        const QString registerTable = r.ProjectMode ? QStringLiteral("PROJECTS") : QStringLiteral("EXPENSES");
        for (const QVariantList& v : db.ExecuteRows(
                 QStringLiteral("select ID, NAME, ENDED from %1 order by ID").arg(registerTable))) {
            if (!SplitEntryOpen(v[2], r.Date))
                continue;
            TAllocationRow row;
            row.GroupId = v[0].toInt();
            row.Name = v[1].toString();
            rows.push_back(row);
        }
        std::vector<TSplitShare> shares = SplitStoredShares(db, r);
        // A previous run is consulted only when the depreciation line has no stored shares of its
        // own, so a split already stored is not replaced.
        const bool fromPreviousRun =
            shares.empty() && r.Module == SplitModule::Depreciation && r.Depreciation.NewRun;
        if (fromPreviousRun)
            shares = SplitPreviousRunShares(db, r);
        const bool copyIsInvoice =
            r.ProjectMode && r.Module != SplitModule::Contract && r.Module != SplitModule::BankStatement;
        for (const TSplitShare& s : shares) {
            auto it = std::find_if(rows.begin(), rows.end(),
                                   [&](const TAllocationRow& row) { return row.GroupId == s.GroupId; });
            // The share's entry is not among the open ones, for instance because it has ended
            // since. It still gets a row, without a name, so that the stored share is not lost
            // from the split.
            if (it == rows.end()) {
                TAllocationRow row;
                row.GroupId = s.GroupId;
                rows.push_back(row);
                // push_back may move the rows in memory, so the iterator is taken anew.
                it = rows.end() - 1;
            }
            it->Percent = s.Percent;
            it->Quantity = s.Quantity;
            it->Summa = s.Summa;
            it->InUse = true;
            if (copyIsInvoice)
                it->IsInvoice = s.IsInvoice;
        }
        // Rows built from the register carry no owner yet. Without these two values, later reads
        // by module and line would not find them.
        for (TAllocationRow& row : rows) {
            row.DetailId = r.MemoryLineId;
            row.ModuleId = r.Module;
        }
    }
    InsertSplitRows(db, working, r.ProjectMode, rows);
    return rows;
}

// Writes the edited figures back by row id, so the rows must be those PrepareAllocation returned.
// The entry, name, account and owner of a row are not touched.
void UpdateWorkingRows(TDatabase& db, bool projectMode, const std::vector<TAllocationRow>& rows)
{
    const QString sql =
        QStringLiteral("update %1 set PERCENT = ?, QUANTITY = ?, SUMMA = ?, INUSE = ? where ID = ?")
            .arg(WorkingSplitTable(projectMode));
    for (const TAllocationRow& r : rows)
        db.Execute(sql, {r.Percent, r.Quantity, r.Summa, r.InUse ? 1 : 0, r.Id});
}

// Replaces the line's saved rows with its working rows. If the working table has none for the
// line, the saved split ends up empty too. The copies get ids of their own, in the same order.
void CommitAllocation(TDatabase& db, bool projectMode, int module, int memoryLineId)
{
    EnsureSplitMemoryTables(db, projectMode);
    const QString saved = SavedSplitTable(projectMode);
    const QString columns = SplitRowColumns(projectMode);
    db.Execute(QStringLiteral("delete from %1 where MODULEID = ? and DETAILID = ?").arg(saved),
               {module, memoryLineId});
    db.Execute(QStringLiteral("insert into %1 (%2) select %2 from %3 where MODULEID = ? and DETAILID = ? "
                              "order by ID")
                   .arg(saved, columns, WorkingSplitTable(projectMode)),
               {module, memoryLineId});
}

// Returns the split accepted for the line, or an empty vector when there is none.
// WriteJournalSplits then leaves the line's stored rows alone.
std::vector<TAllocationRow> SavedAllocation(TDatabase& db, bool projectMode, int module, int memoryLineId)
{
    EnsureSplitMemoryTables(db, projectMode);
    return SplitRowsOf(db, SavedSplitTable(projectMode), projectMode, module, memoryLineId);
}

// Drops the line's memory rows in both modes and leaves the company tables as they are. The tables
// are created first if need be, since a delete from a missing table would fail.
void ForgetLineSplits(TDatabase& db, int module, int memoryLineId)
{
    for (const bool projectMode : {true, false}) {
        EnsureSplitMemoryTables(db, projectMode);
        for (const QString& table : {WorkingSplitTable(projectMode), SavedSplitTable(projectMode)})
            db.Execute(QStringLiteral("delete from %1 where MODULEID = ? and DETAILID = ?").arg(table),
                       {module, memoryLineId});
    }
}

double JournalSplitAmount(const TJournalLine& line, const TJournalSaveContext& context, bool projectMode)
{
    // As the save converts: whole cents in the base currency, else the rate conversion.
    const auto toBase = [&](double amount) {
        return context.CurrencyIsBase || !context.ToBase ? TData::RoundToStep(amount, 0.01)
                                                         : context.ToBase(amount);
    };
    // Each side is converted before subtracting, to agree with WriteJournalSplits, which subtracts
    // stored base amounts. A debit of 100.00 in base currency gives -100.00 for projects and
    // 100.00 for cost centres.
    const double projects = toBase(line.CreditCurrency) - toBase(line.DebitCurrency);
    return projectMode ? projects : -projects;
}

// Describes a journal line to PrepareAllocation. The memory id finds the rows of this edit, while
// FirstId finds the shares already in the company table. A journal line has no quantity of its
// own, so it counts as 1.
TAllocationRequest JournalSplitRequest(bool projectMode, const TJournalLine& line, double amount,
                                       int memoryLineId, TDateTime date)
{
    TAllocationRequest r;
    r.ProjectMode = projectMode;
    r.Module = SplitModule::Journal;
    r.LineAmount = amount;
    r.LineQuantity = 1;
    r.Description = line.Memo;
    r.MemoryLineId = memoryLineId;
    r.StoredLineId = line.FirstId;
    r.Date = date;
    return r;
}

// Finds the memory id of each stored line by walking both lists once, in order. If the edited
// lines are A, an empty one and B, and A and B were stored, the result holds the first and third
// memory ids. It relies on the save keeping the order of the lines.
std::vector<int> JournalStoredMemoryIds(const TJournalSplitEdit& edit,
                                        const std::vector<TJournalLine>& stored)
{
    if (edit.MemoryIds.size() != edit.Lines.size())
        throw Exception(QStringLiteral("The journal lines and their memory ids differ in number"));
    std::vector<int> ids;
    size_t k = 0;
    for (const TJournalLine& s : stored) {
        // An empty line dropped by the save never matches a kept one: emptiness depends only on the
        // account and the amounts compared here, in the whole cents the save stores.
        while (k < edit.Lines.size()) {
            const TJournalLine& e = edit.Lines[k];
            // An edited line with Id 0 is new and matches on account and amounts alone; one that
            // has an id must also match the stored id.
            if (e.AccountId == s.AccountId && RoundJournalAmount(e.DebitCurrency) == s.DebitCurrency &&
                RoundJournalAmount(e.CreditCurrency) == s.CreditCurrency && (e.Id == 0 || e.Id == s.Id))
                break;
            ++k;
        }
        if (k == edit.Lines.size())
            throw Exception(
                QStringLiteral("A saved journal line has no edited line (account %1)").arg(s.AccountId));
        ids.push_back(edit.MemoryIds[k]);
        // Moving past the matched line keeps it from being used twice, so two identical lines pair
        // up in order.
        ++k;
    }
    return ids;
}

// Brings the company split tables into line with the journal entry just stored. memoryIds runs
// parallel to stored. For each mode the pending splits are prepared first, then written over the
// stored rows, and last the rows of vanished lines are removed.
void WriteJournalSplits(TDatabase& db, const TJournalHeader& header, const std::vector<TJournalLine>& stored,
                        const std::vector<int>& memoryIds, const std::vector<int>& deletedFirstIds)
{
    constexpr int module = SplitModule::Journal;
    QSet<int> kept;
    for (const TJournalLine& l : stored)
        kept.insert(l.FirstId);
    for (const bool projectMode : {true, false}) {
        const QString table = projectMode ? QStringLiteral("SPROJECTS") : QStringLiteral("SEXPENSES");
        // Pending splits brought up to date: saved in this edit, or rebuilt from the stored shares.
        for (size_t i = 0; i < stored.size(); ++i) {
            const TJournalLine& l = stored[i];
            if ((projectMode ? l.ProjectSum : l.ExpenseSum) == 0)
                continue;
            // The same signs as JournalSplitAmount: credit less debit for projects, debit less
            // credit for cost centres.
            const double amount = projectMode ? l.Credit - l.Debit : l.Debit - l.Credit;
            const TAllocationRequest request =
                JournalSplitRequest(projectMode, l, amount, memoryIds[i], header.Date);
            // Empty here means that the register has no open entry and the line no shares, so the
            // sum on the line cannot be split.
            if (PrepareAllocation(db, request).empty())
                throw Exception(
                    QLatin1String(projectMode ? SplitText::NoProjects : SplitText::NoCostCenters));
            CommitAllocation(db, projectMode, module, memoryIds[i]);
        }
        // Stored rows replaced by the pending ones, line by line.
        for (size_t i = 0; i < stored.size(); ++i) {
            const TJournalLine& l = stored[i];
            const std::vector<TAllocationRow> pending =
                SavedAllocation(db, projectMode, module, memoryIds[i]);
            // Nothing is pending for this line in this mode, so its stored rows stay as they are.
            if (pending.empty())
                continue;
            db.Execute(QStringLiteral("delete from %1 where MODULEID = ? and DETAILID = ?").arg(table),
                       {module, l.FirstId});
            for (const TAllocationRow& p : pending) {
                // The pending list also holds the open entries that received no share; they are
                // needed in the dialog but not stored.
                if (p.IsZero())
                    continue;
                db.Execute(
                    QStringLiteral("insert into %1 (PERCENT, QUANTITY, SUMMA, INUSE, DETAILID, GROUPID, "
                                   "MODULEID, ENTRYID, UNIT, ACCOUNTID, DOCDATE, DOCNO, DESCRIPTION, "
                                   "CUSTOMERVENDOR, DOCUMENTID) values (?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, "
                                   "?, '', ?)")
                        .arg(table),
                    {p.Percent, p.Quantity, p.Summa, p.InUse ? 1 : 0, l.FirstId, p.GroupId, p.ModuleId,
                     l.FirstId, l.AccountId, TData::DateToSql(header.Date), header.Document.left(16),
                     l.Memo.left(100), header.Id});
            }
        }
        // The stored rows of lines that are gone.
        QVariantList keptIds;
        QStringList marks;
        for (const int id : kept) {
            keptIds << id;
            marks << QStringLiteral("?");
        }
        // The parameters follow the marks in the statement: module, document, then the kept ids.
        // With no lines kept, the "not in" condition is left out, since an empty list is not valid
        // SQL, and the document's journal rows all go.
        QVariantList params{module, header.Id};
        params << keptIds;
        db.Execute(
            QStringLiteral("delete from %1 where MODULEID = ? and DOCUMENTID = ?%2")
                .arg(table,
                     marks.isEmpty()
                         ? QString()
                         : QStringLiteral(" and DETAILID not in (%1)").arg(marks.join(QStringLiteral(", ")))),
            params);
        // Clears deleted lines by line id, whatever DOCUMENTID their rows carry. Ids of 0 belong
        // to lines never stored, and a line that is still kept is passed over.
        for (const int firstId : deletedFirstIds)
            if (firstId > 0 && !kept.contains(firstId))
                db.Execute(QStringLiteral("delete from %1 where MODULEID = ? and DETAILID = ?").arg(table),
                           {module, firstId});
    }
}

// Returns the step to run once the journal lines are stored and have their ids. The edit is moved
// into the callback, but the database is held by reference and must outlive it. The lines are
// matched before any split is written, so a mismatch throws with the split tables untouched.
TJournalAfterWrite JournalSplitWriter(TDatabase& db, TJournalSplitEdit edit)
{
    return [&db, edit = std::move(edit)](const TJournalHeader& header,
                                         const std::vector<TJournalLine>& stored) {
        WriteJournalSplits(db, header, stored, JournalStoredMemoryIds(edit, stored), edit.DeletedFirstIds);
    };
}

// Removes a journal document's shares from both company tables. The module condition is needed
// because documents of other modules may have the same id.
void RemoveJournalSplits(TDatabase& db, int batchId)
{
    for (const char* table : {"SPROJECTS", "SEXPENSES"})
        db.Execute(
            QStringLiteral("delete from %1 where DOCUMENTID = ? and MODULEID = ?").arg(QLatin1String(table)),
            {batchId, SplitModule::Journal});
}
