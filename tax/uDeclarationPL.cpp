/*
 * Carries a Polish VAT declaration from a proposed period to its stored rows, closing batch and
 * tax obligation. Its state travels in a TDeclarationPL whose amounts are whole cents; they become
 * doubles at the edges, for SQL values and the formula parser. A new declaration gets its period,
 * then amounts from the definition's scripts, and SavePolishDeclaration reruns the line formulas,
 * derives the total and writes everything in one transaction. The layout from LoadLineDefinitions
 * must therefore match the row's definition when saving. The working row in the memory table is a
 * separate copy that saving does not touch.
 */
#include "tax/uDeclarationPL.h"

#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uMathParser.h"
#include "ledger/uImportBulk.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "tax/uDeclarationClosing.h"
#include "tax/uDeclarationCompute.h"
#include "tax/uDeclarationDefinitions.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <cmath>
#include <memory>

namespace {

// Without a translator the text comes back as it is, so callers need not test for one.
QString DeclPLTr(const std::function<QString(const QString&)>& translate, const char* text)
{
    const QString t = QString::fromUtf8(text);
    return translate ? translate(t) : t;
}

// Builds the result for the ways out that save nothing; the caller adds further flags, such as
// ShowPayments, itself.
TDeclarationSaveResult DeclPLEnd(TDeclarationOutcome outcome, const QString& message)
{
    TDeclarationSaveResult r;
    r.Outcome = outcome;
    r.Message = message;
    return r;
}

double DeclPLAmount(int64_t cents)
{
    return double(cents) / 100;
}

// An empty or unreadable date becomes 0 and a time of day is cut off, so periods compare by whole
// days.
TDateTime DeclPLDate(const QVariant& value)
{
    TDateTime date = 0;
    return TryIsoTextToDateTime(value.toString(), date) ? DateOf(date) : 0;
}

// A detail row's LINENO as a position, 0 when it names none.
int DeclPLPosition(const QVariant& lineNo)
{
    // Spaces around the number are accepted: " 37 " gives 37, while "3.1" or a number above the
    // last position gives 0.
    bool ok = false;
    const int n = lineNo.toString().trimmed().toInt(&ok);
    return ok && n >= 1 && n <= PolishLineCount ? n : 0;
}

QString DeclPLMemoryTable()
{
    return QStringLiteral("memory.") + QLatin1String(PolishDeclarationTable);
}

// Reads by index in the column order of DeclPLStoredColumns, so the two must change together.
// Lines and payments are not filled here; DeclPLFillAmounts adds them.
TDeclarationPL DeclPLFromStored(const QVariantList& r)
{
    // ID, DECLARATIONID, STARTDATE, ENDDATE, BatchID, batchinfo, redbatch, TaxID, TOTALSUM
    TDeclarationPL row;
    row.Id = r[0].toInt();
    row.DefinitionId = r[1].toInt();
    row.Begin = DeclPLDate(r[2]);
    row.End = DeclPLDate(r[3]);
    // Reading through double also accepts a number held as text with decimals: "12.0" gives 12,
    // where a direct integer conversion would give 0.
    row.BatchId = int(r[4].toDouble());
    row.BatchInfo = r[5].toString().trimmed();
    row.RedBatch = r[6].toString().trimmed();
    row.TaxId = r[7].toInt();
    row.TotalSumCents = MoneyCents(r[8].toDouble());
    return row;
}

// Ends without a trailing space, so the callers' "where" and "order by" parts begin with one.
const char* const DeclPLStoredColumns =
    "select ID, DECLARATIONID, STARTDATE, ENDDATE, BatchID, batchinfo, redbatch, TaxID, TOTALSUM "
    "from TAXDECLARATION";

// The positions' amounts and the payments of the declarations in rows, in one read each: of the one
// declaration `only` when given, else of every declaration.
void DeclPLFillAmounts(TDatabase& db, std::vector<TDeclarationPL>& rows, std::optional<int> only = {})
{
    // Holds pointers into rows, so the vector must be complete before this call and must not grow
    // during it.
    QHash<int, TDeclarationPL*> byId;
    for (TDeclarationPL& row : rows) {
        // Cleared first, because a position without a detail row, or a declaration without
        // payments, gets no value from the reads below.
        row.Lines.fill(0);
        row.AlreadyPaidCents = 0;
        byId.insert(row.Id, &row);
    }
    // Matches the single placeholder that both statements have when one declaration is asked for,
    // and is empty when they have none.
    const QVariantList values = only ? QVariantList{*only} : QVariantList();
    // Rows whose parent is not in the map, or whose LINENO names no position, are passed over.
    for (const QVariantList& d :
         db.ExecuteRows(QStringLiteral("select PARENTID, LINENO, TOTALSUMNUM from TAXDECLARATION_DETAILS%1 "
                                       "order by PARENTID, ID")
                            .arg(only ? QStringLiteral(" where PARENTID = ?") : QString()),
                        values))
        if (TDeclarationPL* row = byId.value(d[0].toInt()))
            if (const int n = DeclPLPosition(d[1]))
                row->SetLine(n, MoneyCents(d[2].toDouble()));
    for (const QVariantList& p :
         db.ExecuteRows(QStringLiteral("select PARENTID, sum(COALESCE(PAID, 0)) from PAID2 where MODULE = "
                                       "'D'%1 group by PARENTID")
                            .arg(only ? QStringLiteral(" and PARENTID = ?") : QString()),
                        values))
        if (TDeclarationPL* row = byId.value(p[0].toInt()))
            row->AlreadyPaidCents = MoneyCents(p[1].toDouble());
}

// "select <arithmetic> as Result": the arithmetic; empty when the head is not of that shape.
QString DeclPLFormulaBody(const QString& head)
{
    // Case does not matter, the arithmetic may run over several lines, and the quotes and the
    // final semicolon are optional. "select LineNo10 + LineNo11 as Result;" gives "LineNo10 +
    // LineNo11".
    static const QRegularExpression shape(
        QStringLiteral("^\\s*select\\s+(.+?)\\s+as\\s+\"?result\"?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = shape.match(head);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The position a formula name stands for ("LineNo37"), 0 for none.
int DeclPLNamedPosition(const QString& name)
{
    // One or two digits must follow the name directly, so "LineNo37" gives 37, while "LineNo",
    // "LineNo370" and "LineNo0" give 0.
    static const QRegularExpression pattern(QStringLiteral("^lineno(\\d{1,2})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return 0;
    const int n = m.captured(1).toInt();
    return n >= 1 && n <= PolishLineCount ? n : 0;
}

} // namespace

// The names here are the ones WritePolishWorkingRow and ReadPolishWorkingRow spell out in their
// statements, so a renamed field must change in all three.
TTableDef PolishDeclarationTableDef()
{
    auto field = [](const QString& name, TFieldType type, int size = 0) {
        TFieldDef f;
        f.Name = name;
        f.DataType = type;
        f.Size = size;
        return f;
    };
    TTableDef def;
    def.Name = QLatin1String(PolishDeclarationTable);
    def.Fields = {field(QStringLiteral("DECLARATIONVERSIONID"), ftInteger),
                  field(QStringLiteral("DECLARATIONID"), ftInteger),
                  field(QStringLiteral("TAXID"), ftInteger),
                  field(QStringLiteral("BATCHID"), ftInteger),
                  field(QStringLiteral("BATCHINFO"), ftString, 16),
                  field(QStringLiteral("REDBATCH"), ftString, 1),
                  field(QStringLiteral("TOTALSUM"), ftFloat),
                  field(QStringLiteral("STARTDATE"), ftDate),
                  field(QStringLiteral("ENDDATE"), ftDate),
                  field(QStringLiteral("ALREADYPAID"), ftFloat)};
    for (int n = 1; n <= PolishLineCount; ++n)
        def.Fields.push_back(field(QStringLiteral("LineNo%1").arg(n), ftFloat));
    return def;
}

// Updates the memory row of this declaration, or inserts it when there is none. DECLARATIONID
// holds the declaration's own id here and DECLARATIONVERSIONID the definition; in the stored
// TAXDECLARATION table DECLARATIONID is the definition, so the two must not be mixed up.
void WritePolishWorkingRow(TDatabase& db, const TDeclarationPL& row)
{
    // The table is created at the first write, so no caller has to prepare it.
    if (!db.TableExists(DeclPLMemoryTable()))
        CreateTableFromDef(db, PolishDeclarationTableDef(), QStringLiteral("memory"));
    QStringList names = {QStringLiteral("DECLARATIONVERSIONID"),
                         QStringLiteral("TAXID"),
                         QStringLiteral("BATCHID"),
                         QStringLiteral("BATCHINFO"),
                         QStringLiteral("REDBATCH"),
                         QStringLiteral("TOTALSUM"),
                         QStringLiteral("STARTDATE"),
                         QStringLiteral("ENDDATE"),
                         QStringLiteral("ALREADYPAID")};
    // Runs parallel to names: a column added to one list needs its value at the same place in the
    // other.
    QVariantList values = {row.DefinitionId,
                           row.TaxId,
                           row.BatchId,
                           row.BatchInfo,
                           row.RedBatch,
                           DeclPLAmount(row.TotalSumCents),
                           TData::DateToSql(row.Begin),
                           TData::DateToSql(row.End),
                           DeclPLAmount(row.AlreadyPaidCents)};
    for (int n = 1; n <= PolishLineCount; ++n) {
        names << QStringLiteral("LineNo%1").arg(n);
        values << row.LineValue(n);
    }
    const bool present =
        db.ExecuteScalar(
              QStringLiteral("select count(*) from %1 where DECLARATIONID = ?").arg(DeclPLMemoryTable()),
              {row.Id})
            .toInt() > 0;
    // A declaration not yet stored has id 0 and is found under that key like any other.
    if (present) {
        QStringList sets;
        for (const QString& name : names)
            sets << name + QStringLiteral(" = ?");
        // The key goes last because its placeholder stands in the WHERE clause, after those of the
        // SET list.
        values << row.Id;
        db.Execute(QStringLiteral("update %1 set %2 where DECLARATIONID = ?")
                       .arg(DeclPLMemoryTable(), sets.join(QStringLiteral(", "))),
                   values);
    } else {
        // Both lists get the key in front, which keeps names and values in step.
        names.prepend(QStringLiteral("DECLARATIONID"));
        values.prepend(row.Id);
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks << QStringLiteral("?");
        db.Execute(
            QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(DeclPLMemoryTable(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
    }
}

// Gives none both when the table has not been created yet and when it has no row for this id, so a
// caller sees the two cases alike.
std::optional<TDeclarationPL> ReadPolishWorkingRow(TDatabase& db, int declarationId)
{
    if (!db.TableExists(DeclPLMemoryTable()))
        return std::nullopt;
    // The order fixes the indexes used below, with ALREADYPAID at 8 and the positions after it.
    QStringList names = {QStringLiteral("DECLARATIONVERSIONID"),
                         QStringLiteral("TAXID"),
                         QStringLiteral("BATCHID"),
                         QStringLiteral("BATCHINFO"),
                         QStringLiteral("REDBATCH"),
                         QStringLiteral("TOTALSUM"),
                         QStringLiteral("STARTDATE"),
                         QStringLiteral("ENDDATE"),
                         QStringLiteral("ALREADYPAID")};
    for (int n = 1; n <= PolishLineCount; ++n)
        names << QStringLiteral("LineNo%1").arg(n);
    const auto rows = db.ExecuteRows(QStringLiteral("select %1 from %2 where DECLARATIONID = ?")
                                         .arg(names.join(QStringLiteral(", ")), DeclPLMemoryTable()),
                                     {declarationId});
    if (rows.empty())
        return std::nullopt;
    const QVariantList& r = rows.front();
    TDeclarationPL row;
    row.Id = declarationId;
    row.DefinitionId = r[0].toInt();
    row.TaxId = r[1].toInt();
    row.BatchId = r[2].toInt();
    row.BatchInfo = r[3].toString();
    row.RedBatch = r[4].toString();
    row.TotalSumCents = MoneyCents(r[5].toDouble());
    row.Begin = DeclPLDate(r[6]);
    row.End = DeclPLDate(r[7]);
    row.AlreadyPaidCents = MoneyCents(r[8].toDouble());
    // Position 1 sits at index 9, directly after ALREADYPAID, hence 8 + n.
    for (int n = 1; n <= PolishLineCount; ++n)
        row.SetLine(n, MoneyCents(r[8 + n].toDouble()));
    return row;
}

// An empty or unreadable setting, and 0, count as one month. Other numbers pass unchanged, and
// ChoosePolishPeriod decides which of them lengthen the period.
int PolishPeriodMonths(const QString& setting)
{
    bool ok = false;
    const int months = setting.trimmed().toInt(&ok);
    return ok && months != 0 ? months : 1;
}

// An empty or unreadable setting gives type 0, the same as a setting of "0".
int PolishPayerType(const QString& setting)
{
    bool ok = false;
    const int type = setting.trimmed().toInt(&ok);
    return ok ? type : 0;
}

// Proposes the month after the latest stored declaration, or the first month of the financial year
// when there is none. With the latest ending on 31 March it gives 1 to 30 April, even when Months
// is 3: the length is applied later, in ChoosePolishPeriod.
TPolishPeriodProposal ProposeNextPeriod(TDatabase& db, TDateTime financialStart, const QString& periodSetting)
{
    TPolishPeriodProposal proposal;
    proposal.Months = int16_t(PolishPeriodMonths(periodSetting));
    // The highest ID decides between declarations that end on the same day, so LatestId is always
    // the same one for the same data.
    const auto latest = db.ExecuteRows(
        QStringLiteral("select ENDDATE, ID from TAXDECLARATION order by ENDDATE desc, ID desc limit 1"));
    if (latest.empty()) {
        proposal.First = true;
        proposal.Begin = StartOfTheMonth(financialStart);
    } else {
        proposal.LatestId = latest.front()[1].toInt();
        // Goes to the first of the month before adding one, so the length of the month plays no
        // part: both 28 and 31 January lead to 1 February.
        proposal.Begin = StartOfTheMonth(IncMonth(StartOfTheMonth(DeclPLDate(latest.front()[0])), 1));
    }
    // DateOf drops the time of day, leaving the last day itself as the end.
    proposal.End = DateOf(EndOfTheMonth(proposal.Begin));
    return proposal;
}

// Works on its own copy of the proposal and replaces just the two dates; LatestId stays, so
// NewPolishDeclaration still knows where to carry an amount from.
TPolishPeriodProposal ChoosePolishPeriod(TPolishPeriodProposal proposal, TDateTime begin)
{
    TDeclarationPeriod period;
    period.Begin = StartOfTheMonth(begin);
    period.End = DateOf(EndOfTheMonth(period.Begin));
    // Quarters and years are the longer periods accepted; a setting of 2 or 6 falls back to one
    // month.
    period.Months = proposal.Months == 3 || proposal.Months == 12 ? proposal.Months : 1;
    period = StretchDeclarationPeriod(period);
    proposal.Begin = period.Begin;
    proposal.End = period.End;
    return proposal;
}

// Gives 0 when no definition covers the period; when several do, it is the first one's id.
int PolishDefinitionFor(TDatabase& definitions, TDateTime begin, TDateTime end)
{
    return CoveringDefinition(definitions, begin, end).Id;
}

// Builds the row in memory and writes nothing. Its id stays 0, which SavePolishDeclaration takes
// as the sign to insert.
TDeclarationPL NewPolishDeclaration(TDatabase& db, const TPolishPeriodProposal& period, int definitionId,
                                    const QString& collectorCustomerNo)
{
    TDeclarationPL row;
    row.DefinitionId = definitionId;
    row.Begin = period.Begin;
    row.End = period.End;
    // The lowest AutoInc wins when several collectors share the number. With no match the id is 0,
    // and saving then makes no closing batch or obligation.
    row.TaxId = db.ExecuteScalar(QStringLiteral("select AutoInc from CONTACTS where ISTAXCOLLECTOR = 1 and "
                                                "CUSTOMERNO = ? order by AutoInc"),
                                 {collectorCustomerNo})
                    .toInt();
    // Position 55 of the latest declaration is carried into position 37 of the new one, and
    // ComputeDeclaredTotal builds the total on it. A missing or null amount carries 0.
    if (period.LatestId > 0)
        row.SetLine(37,
                    MoneyCents(db.ExecuteScalar(QStringLiteral("select TOTALSUMNUM from "
                                                               "TAXDECLARATION_DETAILS where PARENTID = ? "
                                                               "and TRIM(LINENO) = '55' order by ID"),
                                                {period.LatestId})
                                   .toDouble()));
    return row;
}

// Gives the declarations as stored, by ID, without rerunning their formulas.
std::vector<TDeclarationPL> LoadDeclarations(TDatabase& db)
{
    std::vector<TDeclarationPL> rows;
    for (const QVariantList& r :
         db.ExecuteRows(QLatin1String(DeclPLStoredColumns) + QStringLiteral(" order by ID")))
        rows.push_back(DeclPLFromStored(r));
    // The amounts and payments of every declaration in one read each, not two reads a declaration.
    DeclPLFillAmounts(db, rows);
    return rows;
}

// None means the declaration is no longer stored, for example because another user deleted it.
std::optional<TDeclarationPL> ReloadDeclaration(TDatabase& db, int declarationId)
{
    const auto r =
        db.ExecuteRows(QLatin1String(DeclPLStoredColumns) + QStringLiteral(" where ID = ?"), {declarationId});
    if (r.empty())
        return std::nullopt;
    // A list of one lets the same filling code serve a single declaration; it is copied out after
    // the amounts are in.
    std::vector<TDeclarationPL> rows{DeclPLFromStored(r.front())};
    DeclPLFillAmounts(db, rows, declarationId);
    return rows.front();
}

// The slots lie in position order, so the result ascends, which NextEnterablePosition relies on. A
// slot the definition opens for entry is still left out when the window has no editor for it.
std::vector<int> TVat7Layout::Enterable() const
{
    std::vector<int> positions;
    for (const TVat7LineSlot& slot : Slots)
        if (slot.CanEnter > 0 && slot.HasEditor)
            positions.push_back(slot.LineNo);
    return positions;
}

// Places the definition's lines on the numbered slots. The slots get their numbers before the
// early return, so a definition other than 1 or 2 still yields a complete, though empty, set.
TVat7Layout LoadLineDefinitions(TDatabase& definitions, int definitionId)
{
    TVat7Layout layout;
    for (int n = 1; n <= PolishLineCount; ++n)
        layout.Slots[size_t(n - 1)].LineNo = n;
    if (definitionId != 1 && definitionId != 2)
        return layout;
    layout.Layout = definitionId;
    QMap<int, TDefinitionLine> byPosition;
    for (const TDefinitionLine& line : ReadDefinitionLines(definitions, definitionId)) {
        bool ok = false;
        const int n = line.LineNo.trimmed().toInt(&ok);
        // The first line of a position wins, and a LINENO that is no whole number within the range
        // is ignored.
        if (ok && n >= 1 && n <= PolishLineCount && !byPosition.contains(n))
            byPosition.insert(n, line);
    }
    for (int n = 1; n <= PolishLineCount; ++n) {
        TVat7LineSlot& slot = layout.Slots[size_t(n - 1)];
        // The window has editors for the first layout's positions 10 to 55 only.
        slot.HasEditor = definitionId == 1 && n >= 10 && n <= 55;
        const auto found = byPosition.constFind(n);
        // The slot keeps its default entry right and empty formula, so EvaluateLineFormulas passes
        // over it.
        if (found == byPosition.constEnd())
            continue;
        slot.CanEnter = found->CanEnter;
        slot.LineNoText = found->LineNo;
        slot.Calculation = found->Calculation;
    }
    return layout;
}

// Goes round: with positions 10, 12 and 20, 12 leads to 20 and 20 back to 10. The starting
// position need not be enterable itself, so 13 leads to 20; with nothing enterable the answer is
// 0.
int NextEnterablePosition(const TVat7Layout& layout, int n)
{
    const std::vector<int> enterable = layout.Enterable();
    for (int p : enterable)
        if (p > n)
            return p;
    return enterable.empty() ? 0 : enterable.front();
}

// Runs the definition's detail script on the company database, then copies the summary query's
// columns s1, s2 and so on into the positions. The row is changed in memory alone; storing it is
// up to the caller. An unknown definition leaves it as it was.
void ComputeFromDefinition(TDatabase& db, TDatabase& definitions, TDeclarationPL& row)
{
    const auto definition = definitions.ExecuteRows(
        QStringLiteral("select SQL_Details, SQL_Summary from DECLARATIONS where ID = ?"), {row.DefinitionId});
    if (definition.empty())
        return;
    // The scripts are checked before anything of them runs.
    const QStringList details = CheckedDefinitionScript(
        FillDefinitionPlaceholders(definition.front()[0].toString(), row.Begin, row.End, 0));
    const QString summaryText = definition.front()[1].toString();
    // Checked here rather than where it is used, so that a refused summary stops the work before
    // the detail statements have run. An empty summary is allowed and leaves the positions alone.
    const QString summary = summaryText.trimmed().isEmpty() ? QString() : CheckedSummaryQuery(summaryText);
    for (const QString& statement : details)
        db.Execute(statement);
    if (!summary.isEmpty()) {
        auto query = std::make_unique<TQuery>(&db);
        query->SetSQL(summary);
        query->Open();
        // One row is read. Without any, the positions keep their values.
        if (!query->Eof())
            for (int n = 1; n <= PolishLineCount; ++n)
                if (const TField* column = query->FindField(QStringLiteral("s%1").arg(n)))
                    row.SetLine(n, column->IsNull() ? 0 : MoneyCents(column->AsFloat()));
        query->Close();
    }
    // The work tables go after the query is closed, since an open query could still be reading
    // them.
    DropMemoryTable(&db, QStringLiteral("KDDetails"));
    DropMemoryTable(&db, QStringLiteral("KDSummary"));
}

// Runs the detail script and returns the report query for the caller to run. An empty string means
// the definition is unknown or names no report, and in that case nothing has been run.
QString PreparePolishMonitoringReport(TDatabase& db, TDatabase& definitions, const TDeclarationPL& row)
{
    const auto definition = definitions.ExecuteRows(
        QStringLiteral("select SQL_Details, SQL_Report from DECLARATIONS where ID = ?"), {row.DefinitionId});
    if (definition.empty() || definition.front()[1].toString().trimmed().isEmpty())
        return QString();
    const QStringList details = CheckedDefinitionScript(
        FillDefinitionPlaceholders(definition.front()[0].toString(), row.Begin, row.End, 0));
    // Both texts pass their checks before the first statement runs.
    const QString report = CheckedSummaryQuery(definition.front()[1].toString());
    // The tables these statements make are left in place, because the returned query has yet to be
    // run.
    for (const QString& statement : details)
        db.Execute(statement);
    return report;
}

// Gives none for a text that is not of the "select ... as Result" form and for arithmetic the
// parser rejects, so the caller cannot mistake a failure for 0.
std::optional<double> EvaluatePolishFormula(const QString& head, const TDeclarationPL& row)
{
    const QString body = DeclPLFormulaBody(head);
    if (body.isEmpty())
        return std::nullopt;
    TMathParser parser;
    parser.ParseString = body;
    // Must be set before Parse, which asks it for each name. Amounts go in as money, not cents:
    // 12345 becomes 123.45. A name that is no position is reported as not found.
    parser.OnGetVar = [&row](TMathParser*, const QString& name, long double& value, bool& found) {
        const int n = DeclPLNamedPosition(name);
        found = n > 0;
        if (found)
            value = (long double)(row.Line(n)) / 100;
    };
    parser.Parse();
    if (parser.ParseFailed)
        return std::nullopt;
    return double(parser.ParseResult);
}

// Returns the position whose formula failed, or none when all went well or there is no layout.
// Positions before the failed one have already been changed in row, so a caller that may have to
// give up should pass a copy, as SavePolishDeclaration does.
std::optional<int> EvaluateLineFormulas(const TVat7Layout& layout, TDeclarationPL& row)
{
    if (layout.Layout == 0)
        return std::nullopt;
    // Goes by position, not by dependency: a formula on 20 that reads 30 sees the amount from
    // before 30 is computed.
    for (const TVat7LineSlot& slot : layout.Slots) {
        if (slot.Calculation.trimmed().isEmpty() || !slot.HasEditor)
            continue;
        const std::optional<double> value = EvaluatePolishFormula(slot.Calculation, row);
        // Rejects results such as infinity and keeps the conversion to cents within 64 bits: 1e15
        // is 1e17 cents, and the type holds about 9.2e18.
        if (!value || !std::isfinite(*value) || std::fabs(*value) > 1e15)
            return slot.LineNo;
        // Each result counts for the formulas after it.
        row.SetLine(slot.LineNo, MoneyCents(*value));
    }
    return std::nullopt;
}

TDeclaredTotalPL ComputeDeclaredTotal(const TDeclarationPL& row)
{
    TDeclaredTotalPL total;
    if (row.DefinitionId != 1)
        return total;
    if (row.Line(50) > 0) {
        total.TotalCents = row.Line(37) - row.Line(50);
        total.DecisiveLineNo = 50;
    } else {
        total.TotalCents = row.Line(37) + row.Line(48);
        total.DecisiveLineNo = 48;
    }
    total.OutputVatCents = row.Line(16) + row.Line(18) + row.Line(20);
    return total;
}

// Works on a copy and hands it back after the commit, so a refusal or an exception leaves the
// caller's row untouched. Formulas, accounts and settings are checked first, without the write
// claims; the period, lock and payments are checked inside the transaction. The caller learns of
// an expected refusal from Outcome and Message.
TDeclarationSaveResult SavePolishDeclaration(TDatabase& db, TDeclarationPL& row, const TVat7Layout& layout,
                                             const TPolishSaveContext& context)
{
    const auto& tr = context.Translate;
    TDeclarationPL r = row;
    // The formulas run again here, so the stored total follows the latest entered amounts.
    if (const std::optional<int> failed = EvaluateLineFormulas(layout, r))
        return DeclPLEnd(TDeclarationOutcome::Refused,
                         DeclPLTr(tr, DeclarationPLText::FormulaFailed).arg(*failed));
    const TDeclaredTotalPL declared = ComputeDeclaredTotal(r);
    const double total = DeclPLAmount(declared.TotalCents);

    // The collector and the settings of the closing batch, checked before anything is written.
    std::optional<TPolishClosing> polish;
    // Stays empty when the row names no collector or the contact is gone; both cases then take the
    // branch without a closing batch.
    if (r.TaxId > 0) {
        const auto collector = db.ExecuteRows(
            QStringLiteral("select VACCOUNTID, VPPACCOUNTID from CONTACTS where AutoInc = ?"), {r.TaxId});
        if (!collector.empty()) {
            polish = TPolishClosing();
            polish->DeclaredTotal = total;
            polish->OutputVat = DeclPLAmount(declared.OutputVatCents);
            // The sign picks the account: zero or more goes to VACCOUNTID, a negative total to
            // VPPACCOUNTID.
            polish->TaxAccountId = (total >= 0 ? collector.front()[0] : collector.front()[1]).toInt();
        }
    }
    TClosingEntryRequest closing;
    closing.Begin = r.Begin;
    closing.End = r.End;
    closing.Country = QStringLiteral("PL");
    closing.BaseCurrencyId = context.BaseCurrencyId;
    closing.Settings = ReadClosingEntrySettings(db);
    closing.Translate = tr;
    if (polish) {
        // Required only with a collector, because no batch is made otherwise.
        if (closing.Settings.BatchCodeId <= 0)
            return DeclPLEnd(TDeclarationOutcome::Refused, DeclPLTr(tr, DeclarationClosingText::NoBatchCode));
        // The declared total is never booked on no account.
        if (declared.TotalCents != 0 && polish->TaxAccountId <= 0)
            return DeclPLEnd(TDeclarationOutcome::Refused, DeclPLTr(tr, DeclarationSaveText::NoTaxAccount));
    }

    TDeclarationSaveResult result;
    int64_t paidCents = 0;
    // Just EDeclarationRefused becomes a result; other exceptions pass to the caller. Leaving this
    // block early means that Commit is not reached.
    try {
        TTransaction unit(db);
        // The claims first: the period, the lock, the payments and the batch number are read under them.
        ClaimDeclarationWrites(db);
        if (r.Id == 0) {
            TDeclarationHeader header;
            header.Begin = r.Begin;
            header.End = r.End;
            TDeclarationSaveContext periodContext;
            periodContext.Translate = tr;
            TDeclarationSaveResult taken = CheckDeclarationPeriod(db, header, periodContext);
            // Saved is the check's way of saying that the period is free; nothing has been written
            // yet.
            if (taken.Outcome != TDeclarationOutcome::Saved)
                return taken;
        } else {
            // The declaration may have been deleted while it was being edited, and an update would
            // then silently change no row.
            if (!db.ExecuteScalar(QStringLiteral("select ID from TAXDECLARATION where ID = ?"), {r.Id})
                     .isValid())
                return DeclPLEnd(TDeclarationOutcome::Stopped,
                                 DeclPLTr(tr, DeclarationSaveText::DeclarationFrom) + QLatin1Char(' ') +
                                     DateToStr(r.Begin) + QLatin1Char(' ') +
                                     DeclPLTr(tr, DeclarationSaveText::DeletedByOther));
            const QVariant holder =
                db.ExecuteScalar(QStringLiteral("select USER_ID from INUSE where TUNNUS = ? and ARVE_ID = ?"),
                                 {QLatin1String(LockKind::Declaration), r.Id});
            // A lock that has gone counts the same as one held by somebody else.
            if (!holder.isValid() || holder.toString().trimmed() != context.User.trimmed())
                return DeclPLEnd(TDeclarationOutcome::Refused, DeclPLTr(tr, DeclarationSaveText::LockLost));
            // What was paid must stay covered by the declared total.
            const double paid = DeclarationPaidAmount(db, r.Id);
            // The comparison matters only once something has been paid, so a declaration without
            // payments may take any total.
            const TPaidComparison compared = ComparePaidAmount(total, paid);
            if (paid != 0 && !compared.Accepted) {
                result = DeclPLEnd(TDeclarationOutcome::Stopped,
                                   DeclPLTr(tr, DeclarationSaveText::BelowPaid) + QLatin1Char('\n') +
                                       DeclPLTr(tr, DeclarationSaveText::EnterPrepayment) + QLatin1Char(' ') +
                                       compared.Text);
                // Tells the caller to open the payments, where the difference can be dealt with.
                result.ShowPayments = true;
                return result;
            }
        }

        if (r.Id == 0) {
            // The batch columns start empty, with "-" for redbatch; the closing step below may
            // fill them.
            db.Execute(
                QStringLiteral("insert into TAXDECLARATION (BatchID, STARTDATE, ENDDATE, DECLARATIONID, "
                               "batchinfo, redbatch, TaxID, TOTALSUM) values (0, ?, ?, ?, '', '-', ?, ?)"),
                {TData::DateToSql(r.Begin), TData::DateToSql(r.End), r.DefinitionId, r.TaxId, total});
            // Read straight after the insert, before the detail rows are inserted and change it.
            r.Id = int(db.LastInsertId());
        } else {
            // BatchID and batchinfo are left alone here, since they belong to the closing batch
            // that is handled further down.
            db.Execute(
                QStringLiteral("update TAXDECLARATION set DECLARATIONID = ?, STARTDATE = ?, ENDDATE = ?, "
                               "redbatch = '-', TOTALSUM = ?, TaxID = ? where ID = ?"),
                {r.DefinitionId, TData::DateToSql(r.Begin), TData::DateToSql(r.End), total, r.TaxId, r.Id});
        }
        // The 60 positions keep their rows, so the tax line can follow the decisive one. The rows
        // there are take their amounts in one statement, the missing ones come in one more.
        QMap<int, int> detailIds;
        for (const QVariantList& d : db.ExecuteRows(
                 QStringLiteral(
                     "select ID, LINENO from TAXDECLARATION_DETAILS where PARENTID = ? order by ID"),
                 {r.Id}))
            if (const int n = DeclPLPosition(d[1]); n > 0 && !detailIds.contains(n))
                detailIds.insert(n, d[0].toInt());
        // Each entry holds the row's ID and then its amount, matching the key column and the value
        // column named in the call.
        std::vector<QVariantList> amounts;
        for (auto it = detailIds.cbegin(); it != detailIds.cend(); ++it)
            amounts.push_back({it.value(), r.LineValue(it.key())});
        UpdateDeclarationRows(db, QStringLiteral("TAXDECLARATION_DETAILS"), QStringLiteral("ID"),
                              {QStringLiteral("TOTALSUMNUM")}, amounts);
        TImportBulkInsert missing(
            db, QStringLiteral("TAXDECLARATION_DETAILS"),
            {QStringLiteral("PARENTID"), QStringLiteral("LINENO"), QStringLiteral("TOTALSUMNUM")},
            QStringLiteral("ID, LINENO"));
        for (int n = 1; n <= PolishLineCount; ++n)
            if (!detailIds.contains(n))
                missing.Add({r.Id, QString::number(n), r.LineValue(n)});
        // The rows must be written before LastReturned can give their IDs.
        missing.Flush();
        // Adds the new rows to the map, so the decisive position can be found whether its row is
        // old or new.
        for (const QVariantList& d : missing.LastReturned())
            detailIds.insert(DeclPLPosition(d[1]), d[0].toInt());

        // Set this late because a new declaration has no id before its insert.
        closing.DeclarationId = r.Id;
        if (polish) {
            // The closing entry is tied to the detail row of position 50 or 48; 0 means that no
            // position decided the total.
            polish->DecisiveDetailId =
                declared.DecisiveLineNo > 0 ? detailIds.value(declared.DecisiveLineNo) : 0;
            closing.Polish = polish;
            // The closing batch comes before the obligation, and both belong to the same
            // transaction, so neither is kept without the other.
            result.Closing = CreateClosingEntry(db, closing);
            TTaxObligationRequest obligation;
            obligation.DeclarationId = r.Id;
            obligation.End = r.End;
            obligation.Country = closing.Country;
            obligation.BaseCurrencyId = context.BaseCurrencyId;
            obligation.TaxesText = context.TaxesText;
            WriteTaxObligation(db, obligation);
        } else {
            // No collector: the old batch and its unpaid obligation go; a paid one stays as it is.
            RemoveClosingEntry(db, r.Id);
            RemoveUnpaidObligations(db, r.Id);
            result.Notice = DeclPLTr(tr, DeclarationSaveText::NoCollector);
        }
        // Read back because the closing steps run after the header was written and may have
        // changed these columns.
        const auto stored = db.ExecuteRows(
            QStringLiteral("select BatchID, batchinfo, redbatch from TAXDECLARATION where ID = ?"), {r.Id});
        r.BatchId = int(stored.front()[0].toDouble());
        r.BatchInfo = stored.front()[1].toString().trimmed();
        r.RedBatch = stored.front()[2].toString().trimmed();
        // Taken inside the transaction, so the paid amount belongs to the same state as the rows
        // just written.
        paidCents = MoneyCents(DeclarationPaidAmount(db, r.Id));
        unit.Commit();
    } catch (const EDeclarationRefused& e) {
        // The exception's message is passed on as it is, without going through the translator.
        return DeclPLEnd(TDeclarationOutcome::Refused, e.Message());
    }
    // The working copy changes only after the commit.
    r.TotalSumCents = declared.TotalCents;
    r.AlreadyPaidCents = paidCents;
    // The caller's row now has its new id, batch and formula results, so saving it again updates
    // instead of inserting.
    row = r;
    result.Outcome = TDeclarationOutcome::Saved;
    result.DeclarationId = r.Id;
    return result;
}

// The Polish declaration adds no conditions of its own; the shared check decides alone.
TDeclarationSaveResult CheckPolishDeclarationDelete(TDatabase& db, int declarationId,
                                                    const TDeclarationDeleteContext& context)
{
    return CheckDeclarationDelete(db, declarationId, context);
}

// Hands over to the shared deletion, so a change there affects Polish declarations as well.
TDeclarationSaveResult DeletePolishDeclaration(TDatabase& db, int declarationId,
                                               const TDeclarationDeleteContext& context)
{
    return DeleteDeclaration(db, declarationId, context);
}
