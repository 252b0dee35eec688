/*
 * Builds the working copy of a VAT declaration, one header row and its lines, in tables of the
 * "memory" schema, and computes, checks and edits it there. A copy starts either from the
 * definition covering the period, whose scripts supply amounts and formula beginnings, or from the
 * saved declaration's own lines; both ways empty the tables first. Accounts chosen on a line add
 * their turnover to its total, and the formula pass then writes totals in line order, so later
 * lines read earlier results. The account check relies on a list of excluded accounts that must be
 * built beforehand. HIDENLINENO holds the order of the lines, and the editing functions at the end
 * keep it usable.
 */
#include "tax/uDeclarationCompute.h"

#include "app/uCodeRegisters.h"
#include "app/uSettings.h"
#include "ledger/uImportBulk.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "tax/uDeclarationDefinitions.h"
#include "tax/uDeclarationFormula.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The first ten characters of ISO text are the date, yyyy-mm-dd, so a time of day in a period
// bound never reaches a query or the header.
QString DeclComputeDate(TDateTime date)
{
    return DateToIsoText(date).left(10);
}

// A total as the line keeps it: the locale's decimal text, whole, so that the save sees a value that
// does not fit its column and refuses it instead of storing it cut.
QString DeclComputeTotalText(double value)
{
    return FloatToStr(value);
}

QString DeclComputeHeaderTable()
{
    return QStringLiteral("memory.") + QLatin1String(WorkingDeclarationTable);
}
QString DeclComputeLinesTable()
{
    return QStringLiteral("memory.") + QLatin1String(WorkingDeclarationLinesTable);
}

// An existing table is left as it is, rows included, which is why the reset deletes the rows
// separately.
void DeclComputeEnsureTable(TDatabase& db, const TTableDef& def)
{
    if (!db.TableExists(QStringLiteral("memory.") + def.Name))
        CreateTableFromDef(db, def, QStringLiteral("memory"));
}

// The header row is the one added after the reset, so the lowest ID finds it; an empty table gives
// 0.
int DeclComputeHeaderId(TDatabase& db)
{
    return db.ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM %1").arg(DeclComputeHeaderTable())).toInt();
}

// The header row of the working copy from the saved declaration (or an empty one).
int DeclComputeAppendHeader(TDatabase& db, int savedId)
{
    // The saved row is passed on whole as the parameters of the insert below, so the columns here
    // and there must stay in the same order and number.
    const auto saved =
        db.ExecuteRows(QStringLiteral("SELECT BatchID, STARTDATE, ENDDATE, DECLARATIONID, batchinfo, "
                                      "TaxID, CALCMETHOD FROM TAXDECLARATION WHERE ID = ?"),
                       {savedId});
    // Without a saved declaration one row of nulls is still added, because the later header
    // updates and the PARENTID of the lines need its ID.
    if (saved.empty())
        db.Execute(QStringLiteral("INSERT INTO %1 (BatchID) VALUES (NULL)").arg(DeclComputeHeaderTable()));
    else
        db.Execute(
            QStringLiteral("INSERT INTO %1 (BatchID, STARTDATE, ENDDATE, DECLARATIONID, batchinfo, TaxID, "
                           "CalcMethod) VALUES (?, ?, ?, ?, ?, ?, ?)")
                .arg(DeclComputeHeaderTable()),
            saved.front());
    return DeclComputeHeaderId(db);
}

// The rows of an update by line number: each number with its value.
std::vector<QVariantList> DeclComputeByLineNo(const QMap<QString, QVariant>& values)
{
    std::vector<QVariantList> rows;
    rows.reserve(size_t(values.size()));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        rows.push_back({it.key(), it.value()});
    return rows;
}

} // namespace

// Reads a comma list of account IDs, dropping pieces that are not whole numbers and keeping order
// and duplicates: "12, x,7,,12" gives 12, 7, 12. As the result holds integers only,
// JoinAccountIdList can put it straight into SQL text.
std::vector<int> ParseAccountIdList(const QString& list)
{
    std::vector<int> ids;
    for (const QString& piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = piece.trimmed().toInt(&ok);
        if (ok)
            ids.push_back(id);
    }
    return ids;
}

// An empty vector gives an empty text, which would make "IN ()" in a query, so callers that build
// such a condition test for an empty list first.
QString JoinAccountIdList(const std::vector<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

// Both ways of filling the working copy call this first, so edits that were not saved are lost
// here. The tables are created when missing and are empty afterwards.
void ResetWorkingDeclaration(TDatabase& db)
{
    DeclComputeEnsureTable(db, WorkingDeclarationTableDef());
    DeclComputeEnsureTable(db, WorkingDeclarationLinesTableDef());
    db.Execute(QStringLiteral("DELETE FROM %1").arg(DeclComputeLinesTable()));
    db.Execute(QStringLiteral("DELETE FROM %1").arg(DeclComputeHeaderTable()));
}

// Updates many rows with one statement. Each row holds its key first and then one value per
// column, in the order of columns. Two rows and one column give "set TOTALSUM = case LINENO when ?
// then ? when ? then ? else TOTALSUM end where LINENO in (?, ?)". The first matching branch wins,
// so callers must pass each key once. Only the row values are bound; table, key, columns and
// condition become SQL text and must come from the program.
void UpdateDeclarationRows(TDatabase& db, const QString& table, const QString& key,
                           const QStringList& columns, const std::vector<QVariantList>& rows,
                           const QString& condition)
{
    // No rows would leave a case without branches and an empty "in ()", neither of which is valid
    // SQL.
    if (rows.empty())
        return;
    QStringList sets;
    QVariantList values;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        QString cases;
        for (const QVariantList& row : rows) {
            cases += QStringLiteral(" when ? then ?");
            values << row[0] << row[c + 1];
        }
        // The column itself as the last branch gives the case its column's type: a server would
        // take values of no stated type (whole numbers, texts) for texts.
        sets << QStringLiteral("%1 = case %2%3 else %1 end").arg(columns[c], key, cases);
    }
    // The keys are bound a second time, after all the case values, because the placeholders are
    // filled by position and the where clause comes last. Ten rows with three columns therefore
    // bind 10 * 2 * 3 + 10 = 70 values.
    QStringList marks;
    for (const QVariantList& row : rows) {
        marks << QStringLiteral("?");
        values << row[0];
    }
    db.Execute(QStringLiteral("update %1 set %2 where %3 in (%4)%5")
                   .arg(table, sets.join(QStringLiteral(", ")), key, marks.join(QStringLiteral(", ")),
                        condition.isEmpty() ? QString() : QStringLiteral(" and ") + condition),
               values);
}

// Fills the working copy in steps that depend on each other: header, definition lines, scripts,
// summary amounts, saved account choices and typed amounts, and last the account sums.
// SavedDeclarationId names the declaration being edited or, for a new one, the one whose account
// choices are taken over. An exception on the way leaves the working tables partly filled.
TDeclarationBuildResult BuildDeclarationFromDefinition(TDatabase& db, TDatabase& definitions,
                                                       const TDeclarationBuild& build)
{
    TDeclarationBuildResult result;
    ResetWorkingDeclaration(db);
    result.HeaderId = DeclComputeAppendHeader(db, build.SavedDeclarationId);
    // The header was copied from the saved declaration, so a new one must get its own period and
    // lose the link to that declaration's closing transaction. CalcMethod 2 is the value
    // OfferFormulaMethod looks for.
    if (build.IsNew)
        db.Execute(QStringLiteral("UPDATE %1 SET STARTDATE = ?, ENDDATE = ?, BatchID = 0, batchinfo = '', "
                                  "CalcMethod = 2 WHERE ID = ?")
                       .arg(DeclComputeHeaderTable()),
                   {DeclComputeDate(build.Begin), DeclComputeDate(build.End), result.HeaderId});

    const std::optional<TDeclarationDefinitionRow> definition =
        CoveringDefinitionRow(definitions, build.Begin, build.End);
    // With no definition for the period the caller gets a header without lines, and DefinitionId
    // keeps its initial value.
    if (!definition)
        return result;
    result.DefinitionId = definition->Id;
    const std::vector<TDefinitionLine> lines = ReadDefinitionLines(definitions, definition->Id);
    // The definition's lines in one statement, in their order.
    TImportBulkInsert copy(
        db, DeclComputeLinesTable(),
        {QStringLiteral("PARENTID"), QStringLiteral("LINENO"), QStringLiteral("DESCRIPTION"),
         QStringLiteral("CALCULATION"), QStringLiteral("HIDENLINENO"), QStringLiteral("CanEnter"),
         QStringLiteral("Condition1"), QStringLiteral("ForCalc1"), QStringLiteral("ACCOUNTID")});
    for (const TDefinitionLine& line : lines)
        copy.Add({result.HeaderId, line.LineNo, line.Description, line.Calculation, line.OrderNo,
                  line.CanEnter, line.Condition1, line.ForCalc1, 0});
    // The lines must be in the table before the summary looks them up by number and the saved
    // choices are written onto them.
    copy.Flush();
    result.Lines = int(lines.size());

    // The scripts are checked before anything of them runs.
    const QStringList details = CheckedDefinitionScript(
        FillDefinitionPlaceholders(definition->Details, build.Begin, build.End, build.BaseCurrencyId));
    // These statements run before the summary and uncounted queries, so those can read what the
    // statements have prepared.
    for (const QString& statement : details)
        db.Execute(statement);
    if (!definition->Summary.trimmed().isEmpty()) {
        const QString summary = CheckedSummaryQuery(definition->Summary);
        auto query = std::make_unique<TQuery>(&db);
        query->SetSQL(summary);
        query->Open();
        // Only the first row of the summary counts: each of its columns stands for a declaration
        // line, found through the column's name.
        if (!query->Eof()) {
            // The lines by number (the first of a number) read once, and their new values written
            // in one statement; a number met twice takes its later value, as two updates would.
            QHash<QString, std::pair<QVariant, QString>> byNo;
            for (const QVariantList& line :
                 db.ExecuteRows(QStringLiteral("SELECT ID, LINENO, CALCULATION FROM %1 ORDER BY ID")
                                    .arg(DeclComputeLinesTable())))
                if (!byNo.contains(line.value(1).toString()))
                    byNo.insert(line.value(1).toString(), {line.value(0), line.value(2).toString()});
            // Keyed by line ID, so a line appears once in the update, as the case expression
            // requires; a later insert for the same ID replaces the earlier one.
            QMap<int, QVariantList> updates;
            for (const QString& column : query->FieldNames()) {
                // A summary column whose number has no line in this definition is passed over
                // without an error.
                const auto line = byNo.find(SummaryColumnLineNo(column));
                if (line == byNo.end())
                    continue;
                const double value = query->FieldByName(column)->AsFloat();
                // The amount goes in front of the suffix the definition gave the line: a value of
                // 120 and the suffix "-20" store the formula "120-20", which
                // EvaluateDeclarationLines works out later.
                QString& calculation = line->second;
                // The formula is the value before the definition's suffix; one that does not fit its
                // column is refused, since a cut formula would compute another amount.
                calculation = FloatToStr(value) + calculation;
                // The check comes before the joint update below, so one refused formula leaves all
                // summary amounts unwritten.
                if (const QString refused =
                        CheckColumnText("TAXDECLARATION_DETAILS", "CALCULATION",
                                        QStringLiteral("Line %1, Calculation").arg(line.key()), calculation);
                    !refused.isEmpty())
                    throw EDatabaseError(refused);
                // The same amount is kept twice: TOTALSUM is the text shown as the total, CalcSum1
                // the fixed part to which RecomputeLineAccounts adds the sum of the chosen
                // accounts.
                updates.insert(line->first.toInt(),
                               {line->first, DeclComputeTotalText(value), value, calculation});
            }
            UpdateDeclarationRows(
                db, DeclComputeLinesTable(), QStringLiteral("ID"),
                {QStringLiteral("TOTALSUM"), QStringLiteral("CalcSum1"), QStringLiteral("CALCULATION")},
                std::vector<QVariantList>(updates.cbegin(), updates.cend()));
        }
        query->Close();
    }
    // Each row gives a text, a number and an amount. Amounts that round to zero, such as 0.004,
    // are not reported.
    if (!definition->Uncounted.trimmed().isEmpty())
        for (const QVariantList& row : db.ExecuteRows(CheckedSummaryQuery(definition->Uncounted)))
            if (const double amount = RoundMoney(row.value(2).toDouble()); amount != 0)
                result.Uncounted.push_back(
                    {row.value(0).toString().trimmed(), row.value(1).toDouble(), amount});

    const auto saved = db.ExecuteRows(
        QStringLiteral(
            "SELECT LINENO, ACCOUNTIDLIST, TOTALSUM FROM TAXDECLARATION_DETAILS WHERE PARENTID = ?"),
        {build.SavedDeclarationId});
    // Account choices carry over to the next declaration; on an edit, a typed amount survives the
    // rebuild. Of two saved rows of one number the later counts, as two updates would leave it.
    QMap<QString, QVariant> lists, typed;
    for (const QVariantList& row : saved) {
        if (row.value(0).isNull()) // a line without a number is no line's
            continue;
        // Parsing and joining again normalizes the saved list: "12, x,7" goes into the working
        // copy as "12,7".
        lists.insert(row.value(0).toString(), JoinAccountIdList(ParseAccountIdList(row.value(1).toString())));
        typed.insert(row.value(0).toString(), row.value(2).toString());
    }
    // On an edit the lists return only to lines with Condition1 = 1; for a new declaration a
    // matching line number is enough.
    UpdateDeclarationRows(db, DeclComputeLinesTable(), QStringLiteral("LINENO"),
                          {QStringLiteral("ACCOUNTIDLIST")}, DeclComputeByLineNo(lists),
                          build.IsNew ? QString() : QStringLiteral("Condition1 = 1"));
    // Skipped for a new declaration, since the saved amounts belong to another period. The
    // condition keeps saved totals off the lines that are computed.
    if (!build.IsNew)
        UpdateDeclarationRows(db, DeclComputeLinesTable(), QStringLiteral("LINENO"),
                              {QStringLiteral("TOTALSUM")}, DeclComputeByLineNo(typed),
                              QStringLiteral("CanEnter = 1"));
    // This has to follow the restored lists and the summary amounts, because the recomputation
    // reads ACCOUNTIDLIST and CalcSum1 from the line and overwrites its TOTALSUM.
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("SELECT ID FROM %1 WHERE Condition1 = 1").arg(DeclComputeLinesTable())))
        RecomputeLineAccounts(db, row.value(0).toInt(), build.Begin, build.End, build.Country);
    // The working tables of the scripts go last, when no query of the definition is left to run.
    DropMemoryTable(&db, QStringLiteral("KDDetails"));
    DropMemoryTable(&db, QStringLiteral("KDSummary"));
    return result;
}

// Fills the working copy with the saved declaration's own lines instead of a definition's, keeping
// formulas and totals. When adding, the copy takes the given period and drops the link to the
// closing transaction. A saved ID that does not exist gives an empty header and no lines.
int CopyDeclarationForFormulaMethod(TDatabase& db, int savedDeclarationId, bool adding, TDateTime begin,
                                    TDateTime end)
{
    ResetWorkingDeclaration(db);
    const int headerId = DeclComputeAppendHeader(db, savedDeclarationId);
    if (adding)
        db.Execute(
            QStringLiteral("UPDATE %1 SET STARTDATE = ?, ENDDATE = ?, BatchID = NULL, batchinfo = NULL "
                           "WHERE ID = ?")
                .arg(DeclComputeHeaderTable()),
            {DeclComputeDate(begin), DeclComputeDate(end), headerId});
    // When adding, ACCOUNTID and PAID start at 0, so the new declaration does not inherit the old
    // one's payable account or payment. On an edit ACCOUNTID is kept and PAID is left null. The
    // marks %2 to %4 receive program-made text only; the saved ID is bound.
    db.Execute(QStringLiteral(
                   "INSERT INTO %1 (PARENTID, LINENO, DESCRIPTION, CALCULATION, TOTALSUM, BATCHINFO, "
                   "HIDENLINENO, FORHELP, ACCOUNTID, PAID, CanEnter, ACCOUNTIDLIST, Condition1, CalcSum1, "
                   "CalcSum2, ForCalc1) SELECT %4, LINENO, DESCRIPTION, CALCULATION, TOTALSUM, BATCHINFO, "
                   "HIDENLINENO, FORHELP, %2, %3, CANENTER, ACCOUNTIDLIST, CONDITION1, CALCSUM1, CALCSUM2, "
                   "FORCALC1 FROM TAXDECLARATION_DETAILS WHERE PARENTID = ? ORDER BY HIDENLINENO, ID")
                   .arg(DeclComputeLinesTable(), adding ? QStringLiteral("0") : QStringLiteral("ACCOUNTID"),
                        adding ? QStringLiteral("0") : QStringLiteral("NULL"), QString::number(headerId)),
               {savedDeclarationId});
    return headerId;
}

double SumLineAccounts(TDatabase& db, const QString& list, TDateTime periodEnd, TDateTime periodStart,
                       double multiplier, const QString& country)
{
    const std::vector<int> ids = ParseAccountIdList(list);
    if (ids.empty())
        return 0;
    const bool finland = country.compare(QLatin1String("FI"), Qt::CaseInsensitive) == 0;
    const bool estonia = country.compare(QLatin1String("EE"), Qt::CaseInsensitive) == 0;
    if (!finland && !estonia)
        return 0;
    const double factor = finland ? multiplier : 1.0;
    const QString in = JoinAccountIdList(ids); // program-made numbers only
    // Journal turnover is credit less debit, taken only from transactions of module "P", with both
    // end days of the period included.
    const double journal =
        db.ExecuteScalar(
              QStringLiteral("SELECT COALESCE(SUM(e.CREDIT - e.DEBIT), 0) FROM ENTRIES e JOIN BATCHES b "
                             "ON b.ID = e.BATCHID WHERE e.ACCOUNTID IN (%1) AND b.MODULEID = 'P' "
                             "AND b.DATE >= ? AND b.DATE <= ?")
                  .arg(in),
              {DeclComputeDate(periodStart), DeclComputeDate(periodEnd)})
            .toDouble();
    // Amounts of partners with RELATIONTYPE 1 change sign. The inner joins leave out a payment
    // line whose payment or partner does not exist.
    SelectIntoMemory(
        &db, QStringLiteral("KD_tmp_calcAccounts1"),
        QStringLiteral("SELECT d.ACCOUNTID AS accountid, CASE WHEN c.RELATIONTYPE = 1 THEN -1 * d.SUMMA "
                       "ELSE d.SUMMA END AS reasumma, p.CURRENCYRATE AS currencyrate FROM PAYMENTDETAILS d "
                       "JOIN PAYMENTS p ON d.PAYMENTID = p.ID JOIN CONTACTS c ON c.AutoInc = p.PARTNERID "
                       "WHERE d.ACCOUNTID IN (%1) AND d.PAYMENTDATE >= ? AND d.PAYMENTDATE <= ?")
            .arg(in),
        {DeclComputeDate(periodStart), DeclComputeDate(periodEnd)});
    // Dividing by the payment's rate converts each amount: 110 at a rate of 1.1 counts as 100.
    // Rows with a rate of 0 are left out to avoid a division by zero, and a null rate fails the
    // same condition.
    const double payments =
        db
            .ExecuteScalar(QStringLiteral(
                "SELECT COALESCE(SUM(reasumma / currencyrate), 0) FROM memory.KD_tmp_calcAccounts1 "
                "WHERE currencyrate <> 0"))
            .toDouble();
    return journal * factor + payments * factor;
}

// Sets a line's total to CalcSum1 plus the sum of its chosen accounts. Because it starts from
// CalcSum1 and not from the old total, it can be repeated after each change of accounts: with
// CalcSum1 100, account sums of 25 and then 10 give 125 and then 110. An unknown line is ignored.
void RecomputeLineAccounts(TDatabase& db, int lineId, TDateTime begin, TDateTime end, const QString& country)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT ACCOUNTIDLIST, ForCalc1, CalcSum1 FROM %1 WHERE ID = ?")
                           .arg(DeclComputeLinesTable()),
                       {lineId});
    if (rows.empty())
        return;
    const double sum2 = SumLineAccounts(db, rows.front().value(0).toString(), end, begin,
                                        rows.front().value(1).toDouble(), country);
    const double total = rows.front().value(2).toDouble() + sum2;
    db.Execute(
        QStringLiteral("UPDATE %1 SET CalcSum2 = ?, TOTALSUM = ? WHERE ID = ?").arg(DeclComputeLinesTable()),
        {sum2, DeclComputeTotalText(total), lineId});
}

// Collects the accounts that may not be chosen on a line, each with a Condition telling why: 1 for
// VAT accounts, 2 for tax collectors' accounts, 3 for accounts of contacts with RELATIONTYPE 1,
// and null for the two accounts from the user settings. An account can be listed under several
// Conditions, since UNION removes only identical pairs.
void BuildExcludedAccounts(TDatabase& db)
{
    // Missing ids are left out: one null in the list would make "ID not in (...)" offer nothing.
    QStringList parts = {QStringLiteral("SELECT SALESACCOUNTID AS EXCLUDEID, 1 AS Condition FROM TAXES"),
                         QStringLiteral("SELECT PURCHASEACCOUNTID AS EXCLUDEID, 1 AS Condition FROM TAXES")};
    for (const char* field : {"VPPACCOUNTID", "CPPACCOUNTID", "VACCOUNTID", "CACCOUNTID"})
        parts << QStringLiteral(
                     "SELECT %1 AS EXCLUDEID, 2 AS Condition FROM CONTACTS WHERE ISTAXCOLLECTOR = 1")
                     .arg(QLatin1String(field));
    for (const char* field : {"VPPACCOUNTID", "CPPACCOUNTID", "VACCOUNTID", "CACCOUNTID"})
        parts << QStringLiteral("SELECT %1 AS EXCLUDEID, 3 AS Condition FROM CONTACTS WHERE RELATIONTYPE = 1")
                     .arg(QLatin1String(field));
    SelectIntoMemory(&db, QStringLiteral("KD_tmp_excludeAccounts"),
                     QStringLiteral("SELECT EXCLUDEID, Condition FROM (%1) x WHERE EXCLUDEID IS NOT NULL AND "
                                    "EXCLUDEID <> 0")
                         .arg(parts.join(QStringLiteral(" UNION "))));
    // These rows can be added only once the table above exists. A setting that is empty or not a
    // whole number reads as 0 and adds nothing.
    for (const char* key : {"pppa", "cppa"}) {
        const int id = GetUserSetting(db, QLatin1String(key)).trimmed().toInt();
        if (id != 0)
            db.Execute(
                QStringLiteral(
                    "INSERT INTO memory.KD_tmp_excludeAccounts (EXCLUDEID, Condition) VALUES (?, NULL)"),
                {id});
    }
}

// Answers the first line, in line order, that has an excluded account chosen, or nothing when
// there is none. BuildExcludedAccounts must have run before: without its table no line is refused.
std::optional<TLineAccountRefusal> ValidateLineAccounts(TDatabase& db)
{
    if (!db.TableExists(QStringLiteral("memory.KD_tmp_excludeAccounts")))
        return std::nullopt;
    for (const QVariantList& line : db.ExecuteRows(
             QStringLiteral(
                 "SELECT LINENO, ACCOUNTIDLIST FROM %1 WHERE Condition1 = 1 ORDER BY HIDENLINENO, ID")
                 .arg(DeclComputeLinesTable()))) {
        const std::vector<int> ids = ParseAccountIdList(line.value(1).toString());
        if (ids.empty())
            continue;
        // Of several excluded accounts on one line, the one with the lowest ID is reported.
        const auto found = db.ExecuteRows(
            QStringLiteral(
                "SELECT EXCLUDEID, Condition FROM memory.KD_tmp_excludeAccounts WHERE EXCLUDEID IN (%1) "
                "ORDER BY EXCLUDEID")
                .arg(JoinAccountIdList(ids)));
        if (found.empty())
            continue;
        TLineAccountRefusal refusal;
        refusal.AccountId = found.front().value(0).toInt();
        // The null Condition of the accounts from the settings becomes 0 here, which
        // LineAccountRefusalText answers with its last text.
        refusal.Condition = found.front().value(1).toInt();
        refusal.LineNo = line.value(0).toString();
        refusal.AccountCode =
            db.ExecuteScalar(QStringLiteral("SELECT CODE FROM ACCOUNTS WHERE ID = ?"), {refusal.AccountId})
                .toString();
        return refusal;
    }
    return std::nullopt;
}

QString LineAccountRefusalText(const TLineAccountRefusal& refusal,
                               const std::function<QString(const QString&)>& translate)
{
    const char* text = "On the line no %s you have selected the account %s which is in use in VAT settings.";
    if (refusal.Condition == 2)
        text = "On the line no %s you have selected the account %s which is in use in tax accounts.";
    else if (refusal.Condition == 3)
        text = "On the line no %s you have selected the account %s which is in use as vendor debt account.";
    else if (refusal.Condition != 1)
        text = "On the line no %s you have selected the account %s which is in use as profit account.";
    // The text is translated with its marks still in it, so that the lookup sees the fixed
    // wording. The marks are filled from the left, so a translation must name the line before the
    // account.
    QString message = translate(QLatin1String(text));
    message.replace(message.indexOf(QLatin1String("%s")), 2, refusal.LineNo);
    const int second = message.indexOf(QLatin1String("%s"));
    if (second >= 0)
        message.replace(second, 2, refusal.AccountCode);
    return message + QLatin1Char('\n') + translate(QStringLiteral("Please cancel that selection."));
}

// Looks for a ticked account that another line already uses, since its turnover would then count
// on both. The line being edited is left out, so it may keep its own accounts. The first line in
// order with a match is answered.
std::optional<TAccountInUse> AccountUsedOnAnotherLine(TDatabase& db, int lineId,
                                                      const std::vector<int>& ticked)
{
    for (const QVariantList& line : db.ExecuteRows(
             QStringLiteral("SELECT LINENO, ACCOUNTIDLIST FROM %1 WHERE ID <> ? AND Condition1 = 1 ORDER BY "
                            "HIDENLINENO, ID")
                 .arg(DeclComputeLinesTable()),
             {lineId})) {
        const std::vector<int> used = ParseAccountIdList(line.value(1).toString());
        for (int id : ticked) {
            if (std::find(used.begin(), used.end(), id) == used.end())
                continue;
            TAccountInUse inUse;
            inUse.AccountId = id;
            inUse.LineNo = line.value(0).toString();
            inUse.AccountCode =
                db.ExecuteScalar(QStringLiteral("SELECT CODE FROM ACCOUNTS WHERE ID = ?"), {id}).toString();
            return inUse;
        }
    }
    return std::nullopt;
}

// A missing line, an empty total and a text that is no number all give 0, so the caller cannot
// tell them apart.
double DeclarationLineTotal(TDatabase& db, const QString& lineNo)
{
    const QString text =
        db.ExecuteScalar(
              QStringLiteral("SELECT TOTALSUM FROM %1 WHERE LINENO = ?").arg(DeclComputeLinesTable()),
              {lineNo})
            .toString()
            .trimmed();
    return text.isEmpty() ? 0 : StrToFloatDef(text, 0);
}

// Computes the totals line by line and answers the number of the first line that fails, or nothing
// on success. Lines before the failing one keep their new totals. A formula that refers to a line
// further down reads the total that line had before the pass, so the order by HIDENLINENO affects
// the result.
std::optional<QString> EvaluateDeclarationLines(TDatabase& db, const TDeclarationEvaluation& evaluation)
{
    const auto lines = db.ExecuteRows(
        QStringLiteral(
            "SELECT ID, LINENO, CALCULATION, CanEnter, CalcSum2, PARENTID FROM %1 ORDER BY HIDENLINENO, ID")
            .arg(DeclComputeLinesTable()));
    // The journal does not change during the pass: its built-in amounts are read once.
    std::optional<QVariantList> builtInTerms;
    for (const QVariantList& line : lines) {
        const QString formula = line.value(2).toString();
        // Lines without a formula and lines the user may type into keep their stored total, which
        // other formulas can still read.
        if (formula.trimmed().isEmpty() || line.value(3).toInt() != 0)
            continue;
        TDeclarationFormulaContext context;
        context.BuiltInTerms = &builtInTerms;
        context.Begin = evaluation.Begin;
        context.End = evaluation.End;
        context.ClosingBatchId = evaluation.ClosingBatchId;
        context.CurrentLineNo = line.value(1).toString();
        const QVariant parent = line.value(5);
        // Reads the table at the moment of the call and so sees totals written earlier in this
        // pass. No value means there is no such line; an empty text means the line exists but has
        // no total.
        context.LineTotal = [&db, parent](const QString& lineNo) -> std::optional<QString> {
            const auto rows =
                db.ExecuteRows(QStringLiteral("SELECT TOTALSUM FROM %1 WHERE LINENO = ? AND PARENTID = ?")
                                   .arg(DeclComputeLinesTable()),
                               {lineNo, parent});
            if (rows.empty())
                return std::nullopt;
            return rows.front().value(0).toString();
        };
        context.LineNotFound = evaluation.LineNotFound;
        const TFormulaExpansion expansion = ExpandDeclarationFormula(db, formula, context);
        const std::optional<double> value =
            expansion.Failed ? std::nullopt : EvaluateDeclarationFormula(expansion.Text);
        // The sum of the chosen accounts is added to the formula's result. Rounding happens at
        // each line: if one line gives 33.333, it is stored as 33.33, and a later line taking
        // three times that gets 99.99, not 100.00.
        const double total = value ? line.value(4).toDouble() + *value : 0;
        if (!value || !std::isfinite(total))
            return line.value(1).toString();
        // A line declares money to the cent, as its tax was booked; the lines after it read it so,
        // and add up to the cent.
        db.Execute(QStringLiteral("UPDATE %1 SET TOTALSUM = ? WHERE ID = ?").arg(DeclComputeLinesTable()),
                   {DeclComputeTotalText(RoundMoney(total)), line.value(0)});
    }
    return std::nullopt;
}

// Proposes the month after the latest declaration, or the first month of the financial year when
// there is none: a latest end of 31 March gives 1 to 30 April. The end is one month's end even
// when Months is 3 or 12; StretchDeclarationPeriod extends it.
TDeclarationPeriod ProposeNextPeriod(std::optional<TDateTime> latestEnd, TDateTime financialStart,
                                     int periodSetting, const QString& country)
{
    TDeclarationPeriod period;
    const bool estonia = country.compare(QLatin1String("FI"), Qt::CaseInsensitive) != 0 &&
                         country.compare(QLatin1String("PL"), Qt::CaseInsensitive) != 0;
    // Countries other than Finland and Poland are treated as monthly whatever the setting says.
    // For those two, a setting other than 3 or 12 also ends up as 1.
    period.Months = estonia || periodSetting == 0 ? 1 : periodSetting;
    if (period.Months != 3 && period.Months != 12)
        period.Months = 1;
    if (!latestEnd) {
        period.First = true;
        period.Begin = StartOfTheMonth(financialStart);
    } else {
        // Going to the first of the month before adding a month keeps days such as the 31st from
        // mattering.
        period.Begin = StartOfTheMonth(IncMonth(StartOfTheMonth(*latestEnd), 1));
    }
    period.End = DateOf(EndOfTheMonth(period.Begin));
    return period;
}

// Moves the end to the close of the calendar quarter or year and leaves the beginning alone, so a
// quarterly period that begins in February covers only February and March.
TDeclarationPeriod StretchDeclarationPeriod(TDeclarationPeriod period)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(period.End, year, month, day);
    // April gives (3 - 1) % 3 = 2 more months and so June; for June itself the outer remainder
    // turns 3 into 0 and the month stays. The result is never above 12.
    if (period.Months == 3)
        month += (3 - month % 3) % 3;
    else if (period.Months == 12)
        month = 12;
    period.End = EncodeDate(year, month, DaysInAMonth(year, month));
    return period;
}

// No value is returned both when there are no declarations and when the stored date cannot be
// read.
std::optional<TDateTime> LatestDeclarationEnd(TDatabase& db)
{
    const QVariant latest = db.ExecuteScalar(QStringLiteral("SELECT MAX(ENDDATE) FROM TAXDECLARATION"));
    TDateTime date = 0;
    if (!latest.isValid() || latest.isNull() || !TryIsoTextToDateTime(latest.toString(), date))
        return std::nullopt;
    return date;
}

TDateTime ClampFirstDeclarationDate(TDateTime date)
{
    const TDateTime lowest = EncodeDate(MinFirstDeclarationYear, 1, 1);
    return date < lowest ? lowest : date;
}

// The formula method is offered only when declarations exist, none of them has CALCMETHOD 2 yet
// and the latest ends on 31 December 2009 or later.
bool OfferFormulaMethod(TDatabase& db)
{
    const std::optional<TDateTime> latest = LatestDeclarationEnd(db);
    if (!latest)
        return false;
    if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM TAXDECLARATION WHERE CALCMETHOD = 2")).toInt() >
        0)
        return false;
    return *latest >= EncodeDate(2009, 12, 31);
}

int InsertDeclarationLineAfter(TDatabase& db, int lineId)
{
    const auto focused = db.ExecuteRows(
        QStringLiteral("SELECT HIDENLINENO FROM %1 WHERE ID = ?").arg(DeclComputeLinesTable()), {lineId});
    const int after = focused.empty() ? 0 : focused.front().value(0).toInt();
    // The shift must come before the insert, or the new line would be moved along with the others.
    db.Execute(QStringLiteral("UPDATE %1 SET HIDENLINENO = HIDENLINENO + 1 WHERE HIDENLINENO > ?")
                   .arg(DeclComputeLinesTable()),
               {after});
    db.Execute(
        QStringLiteral(
            "INSERT INTO %1 (PARENTID, HIDENLINENO, CanEnter, Condition1, ACCOUNTID) VALUES (?, ?, 0, 0, 0)")
            .arg(DeclComputeLinesTable()),
        {DeclComputeHeaderId(db), after + 1});
    // The highest ID is taken as that of the row just inserted, which holds while IDs grow and
    // nothing else adds lines in between.
    return int(
        db.ExecuteScalar(QStringLiteral("SELECT MAX(ID) FROM %1").arg(DeclComputeLinesTable())).toInt());
}

// Refuses to remove the last remaining line. Afterwards the lines are numbered from 1 without
// gaps, since MoveDeclarationLine finds a neighbour by its exact number: 1, 2, 4 becomes 1, 2, 3.
bool DeleteDeclarationLine(TDatabase& db, int lineId)
{
    if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(DeclComputeLinesTable())).toInt() <= 1)
        return false;
    db.Execute(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(DeclComputeLinesTable()), {lineId});
    int n = 0;
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("SELECT ID FROM %1 ORDER BY HIDENLINENO, ID").arg(DeclComputeLinesTable())))
        db.Execute(QStringLiteral("UPDATE %1 SET HIDENLINENO = ? WHERE ID = ?").arg(DeclComputeLinesTable()),
                   {++n, row.value(0)});
    return true;
}

bool MoveDeclarationLine(TDatabase& db, int lineId, int step)
{
    const auto focused = db.ExecuteRows(
        QStringLiteral("SELECT HIDENLINENO FROM %1 WHERE ID = ?").arg(DeclComputeLinesTable()), {lineId});
    if (focused.empty())
        return false;
    const int number = focused.front().value(0).toInt();
    const auto neighbour =
        db.ExecuteRows(QStringLiteral("SELECT ID FROM %1 WHERE HIDENLINENO = ?").arg(DeclComputeLinesTable()),
                       {number + step});
    if (neighbour.empty())
        return false;
    // Both rows were identified before this write, and the updates go by ID, so the number they
    // briefly share does no harm.
    db.Execute(QStringLiteral("UPDATE %1 SET HIDENLINENO = ? WHERE ID = ?").arg(DeclComputeLinesTable()),
               {number, neighbour.front().value(0)});
    db.Execute(QStringLiteral("UPDATE %1 SET HIDENLINENO = ? WHERE ID = ?").arg(DeclComputeLinesTable()),
               {number + step, lineId});
    return true;
}

// Acts only if some line has no number, and then renumbers all lines from 1. Numbered lines keep
// their order among themselves; where the unnumbered ones go depends on how the database sorts
// nulls, and ID decides between them.
void RepairDeclarationNumbering(TDatabase& db)
{
    if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE HIDENLINENO IS NULL")
                             .arg(DeclComputeLinesTable()))
            .toInt() == 0)
        return;
    int n = 0;
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("SELECT ID FROM %1 ORDER BY HIDENLINENO, ID").arg(DeclComputeLinesTable())))
        db.Execute(QStringLiteral("UPDATE %1 SET HIDENLINENO = ? WHERE ID = ?").arg(DeclComputeLinesTable()),
                   {++n, row.value(0)});
}
