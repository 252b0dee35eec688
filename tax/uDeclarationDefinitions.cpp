/*
 * Turns tab-separated sources into one SQLite file of VAT declaration definitions, reads that file
 * back, and describes the tables it needs. WriteDeclarationDefinitions is the producing side: it
 * parses the rows, checks their scripts and dates, and replaces the target file at the end. On the
 * consuming side OpenDeclarationDefinitions must come first; CoveringDefinition then picks a
 * definition by period, and the Read functions load it with its lines and positions. Scripts are
 * returned as stored, so a caller passes them through CheckedDefinitionScript or
 * CheckedSummaryQuery and fills the placeholders. Bad sources or scripts raise
 * EDeclarationDefinition. The working-table definitions describe the declaration being computed,
 * not the definitions file.
 */
#include "tax/uDeclarationDefinitions.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/db/uSchemaSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>

namespace {

TFieldDef DeclDefField(const char* name, TFieldType type, int size = 0)
{
    TFieldDef field;
    field.Name = QLatin1String(name);
    field.DataType = type;
    field.Size = size;
    return field;
}

// Keeps the first ten characters, "2012-03-31", so a time part never reaches a comparison or a
// script.
QString DeclDefDateText(TDateTime date)
{
    return DateToIsoText(date).left(10);
}

// Throws on text that does not read, so a bad date cannot pass as day 0. Used both when the file
// is written and when it is read.
TDateTime DeclDefDate(const QVariant& value)
{
    TDateTime date = 0;
    if (!TryIsoTextToDateTime(value.toString(), date))
        throw EDeclarationDefinition(
            QStringLiteral("A definition date '%1' does not read").arg(value.toString()));
    return date;
}

QString DeclDefUnescape(const QString& text, const QString& where)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            out += text[i];
            continue;
        }
        // A backslash at the very end of the field yields a null character, which matches no case
        // below and so is refused too.
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (next == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (next == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (next == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else
            throw EDeclarationDefinition(QStringLiteral("%1: unknown escape after a backslash").arg(where));
        // Steps over the escape letter; without this it would be copied as ordinary text as well.
        ++i;
    }
    return out;
}

QString DeclDefReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EDeclarationDefinition(QStringLiteral("Cannot read %1").arg(path));
    return QString::fromUtf8(file.readAll());
}

// One source row with its escapes already undone. Where is "path:line", put in front of error
// messages so that the faulty row can be found.
struct TDeclDefSourceRow {
    QString Where;
    QStringList Fields;
};

// The rows of a tab-separated source: blank lines and lines beginning with "#" are skipped.
std::vector<TDeclDefSourceRow> DeclDefReadRows(const QString& path, int columns)
{
    std::vector<TDeclDefSourceRow> rows;
    const QStringList lines = DeclDefReadText(path).split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        // The carriage return goes before the split, or it would stay on the last field of files
        // with Windows line ends.
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        TDeclDefSourceRow row;
        // Counts from 1 and includes skipped lines, so the number matches what an editor shows.
        row.Where = QStringLiteral("%1:%2").arg(path).arg(n + 1);
        // Splitting comes before unescaping: an escaped tab inside a field must not count as a
        // separator.
        const QStringList parts = line.split(QLatin1Char('\t'));
        // An exact count is required, so later code can index Fields up to columns - 1 without
        // checking.
        if (parts.size() != columns)
            throw EDeclarationDefinition(QStringLiteral("%1: expected %2 fields, found %3")
                                             .arg(row.Where)
                                             .arg(columns)
                                             .arg(parts.size()));
        for (const QString& part : parts)
            row.Fields << DeclDefUnescape(part, row.Where);
        rows.push_back(row);
    }
    return rows;
}

// A blank field is an error here, unlike in DeclDefFloat, where it means 0. The message counts
// fields from 1.
int DeclDefInt(const TDeclDefSourceRow& row, int column)
{
    bool ok = false;
    const int value = row.Fields[column].trimmed().toInt(&ok);
    if (!ok)
        throw EDeclarationDefinition(
            QStringLiteral("%1: field %2 is not a whole number").arg(row.Where).arg(column + 1));
    return value;
}

double DeclDefFloat(const TDeclDefSourceRow& row, int column)
{
    if (row.Fields[column].trimmed().isEmpty())
        return 0;
    bool ok = false;
    const double value = row.Fields[column].trimmed().toDouble(&ok);
    if (!ok)
        throw EDeclarationDefinition(
            QStringLiteral("%1: field %2 is not a number").arg(row.Where).arg(column + 1));
    return value;
}

// The field holds a file name relative to folder, not the script itself. Blank or "-" means the
// definition has no such script and gives an empty string; a named file that cannot be read
// throws.
QString DeclDefScript(const QString& folder, const TDeclDefSourceRow& row, int column)
{
    const QString name = row.Fields[column].trimmed();
    if (name.isEmpty() || name == QLatin1String("-"))
        return {};
    return DeclDefReadText(QDir(folder).filePath(name)).trimmed();
}

bool DeclDefPasses(const QString& statement)
{
    static const QRegularExpression allowed(
        QStringLiteral("^(SELECT\\b"
                       "|CREATE\\s+TABLE\\s+memory\\.\\w+\\s+AS\\s+SELECT\\b"
                       "|DROP\\s+TABLE\\s+(IF\\s+EXISTS\\s+)?memory\\.\\w+$"
                       "|INSERT\\s+INTO\\s+memory\\.\\w+\\b"
                       "|UPDATE\\s+memory\\.\\w+\\s+SET\\b"
                       "|DELETE\\s+FROM\\s+memory\\.\\w+\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return allowed.match(statement).hasMatch();
}

} // namespace

// The ten fields stand in the same order as the columns of declarations.tsv, though there the
// script columns hold file names. FORM is a list of pages, one per line.
TTableDef DeclarationsTableDef()
{
    TTableDef def;
    def.Name = QStringLiteral("DECLARATIONS");
    def.Fields = {DeclDefField("ID", ftInteger),
                  DeclDefField("NAME", ftString, 100),
                  DeclDefField("DATE_BEGIN", ftDate),
                  DeclDefField("DATE_END", ftDate),
                  DeclDefField("FORM", ftMemo),
                  DeclDefField("SQL_Details", ftMemo),
                  DeclDefField("SQL_Summary", ftMemo),
                  DeclDefField("SQL_Report", ftMemo),
                  DeclDefField("SQL_ReportAccounts", ftMemo),
                  DeclDefField("SQL_Uncounted", ftMemo)};
    def.PrimaryKey = {QStringLiteral("ID")};
    return def;
}

TTableDef CalculationsTableDef()
{
    TTableDef def;
    def.Name = QStringLiteral("CALCULATIONS");
    def.Fields = {DeclDefField("DECLARATIONID", ftInteger),   DeclDefField("ORDERNO", ftInteger),
                  DeclDefField("LineNo", ftString, 8),        DeclDefField("Description", ftString, 250),
                  DeclDefField("Calculation", ftString, 100), DeclDefField("CanEnter", ftInteger),
                  DeclDefField("Condition1", ftInteger),      DeclDefField("ForCalc1", ftFloat)};
    def.PrimaryKey = {QStringLiteral("DECLARATIONID"), QStringLiteral("ORDERNO")};
    return def;
}

// Positions carry no declaration ID, so one set serves the whole file. LEFT is an SQL keyword,
// which is why the statements using this table quote it.
TTableDef PositionsTableDef()
{
    TTableDef def;
    def.Name = QStringLiteral("POSITIONS");
    def.Fields = {DeclDefField("ID", ftInteger),          DeclDefField("LINE_NO", ftString, 30),
                  DeclDefField("LEFT", ftFloat),          DeclDefField("TOP", ftFloat),
                  DeclDefField("PAGE", ftInteger),        DeclDefField("TYPE_ID", ftString, 15),
                  DeclDefField("NULLVALUE", ftString, 1), DeclDefField("UID", ftInteger),
                  DeclDefField("CONDITION", ftInteger)};
    def.PrimaryKey = {QStringLiteral("ID")};
    return def;
}

TTableDef WorkingDeclarationTableDef()
{
    TTableDef def;
    def.Name = QLatin1String(WorkingDeclarationTable);
    def.Fields = {DeclDefField("ID", ftAutoInc),
                  DeclDefField("BatchID", ftFloat),
                  DeclDefField("STARTDATE", ftDate),
                  DeclDefField("ENDDATE", ftDate),
                  DeclDefField("DECLARATIONID", ftInteger),
                  DeclDefField("batchinfo", ftString, 20),
                  DeclDefField("TaxID", ftInteger),
                  DeclDefField("CalcMethod", ftSmallint)};
    return def;
}

// A line's total is text (TOTALSUM) while its two parts, CalcSum1 and CalcSum2, are numbers.
TTableDef WorkingDeclarationLinesTableDef()
{
    TTableDef def;
    def.Name = QLatin1String(WorkingDeclarationLinesTable);
    // TOTALSUM is wider than the stored column: a total is kept whole until the save refuses one
    // that does not fit, never cut on the way.
    def.Fields = {DeclDefField("PARENTID", ftFloat),
                  DeclDefField("ID", ftAutoInc),
                  DeclDefField("LINENO", ftString, 8),
                  DeclDefField("DESCRIPTION", ftString, 250),
                  DeclDefField("CALCULATION", ftString, 100),
                  DeclDefField("TOTALSUM", ftString, 30),
                  DeclDefField("BATCHINFO", ftString, 50),
                  DeclDefField("HIDENLINENO", ftInteger),
                  DeclDefField("FORHELP", ftInteger),
                  DeclDefField("ACCOUNTID", ftInteger),
                  DeclDefField("PAID", ftFloat),
                  DeclDefField("CanEnter", ftInteger),
                  DeclDefField("ACCOUNTIDLIST", ftMemo),
                  DeclDefField("Condition1", ftInteger),
                  DeclDefField("CalcSum1", ftFloat),
                  DeclDefField("CalcSum2", ftFloat),
                  DeclDefField("ForCalc1", ftFloat)};
    return def;
}

// Any country other than FI, an empty one included, gets the Estonian name. DeclarationPayableLine
// falls back the same way, so the two agree.
QString DeclarationKindName(const QString& country)
{
    return country.compare(QLatin1String("FI"), Qt::CaseInsensitive) == 0
               ? QString::fromUtf8(FinnishDeclarationName)
               : QString::fromUtf8(EstonianDeclarationName);
}

QString DeclarationPayableLine(const QString& country)
{
    return country.compare(QLatin1String("FI"), Qt::CaseInsensitive) == 0 ? QStringLiteral("308")
                                                                          : QStringLiteral("12");
}

void OpenDeclarationDefinitions(TDatabase& definitions, const QString& formsFolder)
{
    const QString file = QDir(formsFolder).filePath(QLatin1String(DeclarationDefinitionsFileName));
    // A zero-length file is refused along with a missing one: SQLite accepts it as an empty
    // database, and the trouble would only surface later as a missing table.
    if (!QFileInfo(file).isFile() || QFileInfo(file).size() == 0)
        throw EDeclarationDefinition(
            QStringLiteral("There are no declaration definitions in '%1'").arg(formsFolder));
    AttachDeclarationDefinitions(definitions, file);
}

// Reads the dates of every definition, so a single unreadable date makes the whole call throw.
std::vector<TDeclarationDefinitionRow> ReadDeclarationDefinitions(TDatabase& definitions)
{
    std::vector<TDeclarationDefinitionRow> result;
    for (const QVariantList& row : definitions.ExecuteRows(QStringLiteral(
             "SELECT ID, NAME, DATE_BEGIN, DATE_END, FORM, SQL_Details, SQL_Summary, "
             "SQL_Report, SQL_ReportAccounts, SQL_Uncounted FROM DECLARATIONS ORDER BY rowid"))) {
        TDeclarationDefinitionRow d;
        d.Id = row.value(0).toInt();
        d.Name = row.value(1).toString();
        d.Begin = DeclDefDate(row.value(2));
        d.End = DeclDefDate(row.value(3));
        const QString form = row.value(4).toString();
        // Splitting an empty string would give a list with one empty page, so no pages is handled
        // apart.
        d.Form = form.isEmpty() ? QStringList() : form.split(QLatin1Char('\n'));
        d.Details = row.value(5).toString();
        d.Summary = row.value(6).toString();
        d.Report = row.value(7).toString();
        d.ReportAccounts = row.value(8).toString();
        d.Uncounted = row.value(9).toString();
        result.push_back(d);
    }
    return result;
}

// Lines come in ORDERNO order; a declaration without lines, or an unknown ID, gives an empty list.
std::vector<TDefinitionLine> ReadDefinitionLines(TDatabase& definitions, int declarationId)
{
    std::vector<TDefinitionLine> result;
    for (const QVariantList& row : definitions.ExecuteRows(
             QStringLiteral(
                 "SELECT DECLARATIONID, ORDERNO, LineNo, Description, Calculation, CanEnter, "
                 "Condition1, ForCalc1 FROM CALCULATIONS WHERE DECLARATIONID = ? ORDER BY ORDERNO"),
             {declarationId})) {
        TDefinitionLine line;
        line.DeclarationId = row.value(0).toInt();
        line.OrderNo = row.value(1).toInt();
        line.LineNo = row.value(2).toString();
        line.Description = row.value(3).toString();
        line.Calculation = row.value(4).toString();
        line.CanEnter = row.value(5).toInt();
        line.Condition1 = row.value(6).toInt();
        line.ForCalc1 = row.value(7).toDouble();
        result.push_back(line);
    }
    return result;
}

std::vector<TDefinitionPosition> ReadDefinitionPositions(TDatabase& definitions)
{
    std::vector<TDefinitionPosition> result;
    for (const QVariantList& row : definitions.ExecuteRows(
             QStringLiteral("SELECT ID, LINE_NO, \"LEFT\", TOP, PAGE, TYPE_ID, NULLVALUE, UID, CONDITION "
                            "FROM POSITIONS ORDER BY ID"))) {
        TDefinitionPosition p;
        p.Id = row.value(0).toInt();
        p.LineNo = row.value(1).toString();
        p.Left = row.value(2).toDouble();
        p.Top = row.value(3).toDouble();
        p.Page = row.value(4).toInt();
        p.TypeId = row.value(5).toString();
        p.NullValue = row.value(6).toString();
        p.Uid = row.value(7).toInt();
        p.Condition = row.value(8).toInt();
        result.push_back(p);
    }
    return result;
}

// The definition must contain the whole period. One valid 2011-01-01 to 2012-12-31 covers December
// 2012, but not 2012-12-15 to 2013-01-14. The comparison is between texts, which works because
// year-month-day text sorts as dates do.
TDefinitionCover CoveringDefinition(TDatabase& definitions, TDateTime begin, TDateTime end)
{
    TDefinitionCover cover;
    const auto rows = definitions.ExecuteRows(
        QStringLiteral("SELECT ID FROM DECLARATIONS WHERE DATE_BEGIN <= ? AND DATE_END >= ? ORDER BY rowid"),
        {DeclDefDateText(begin), DeclDefDateText(end)});
    // Count tells the caller about overlapping definitions; with several, the one with the lowest
    // rowid is taken. With none, Count is 0 and Id is not set here.
    cover.Count = int(rows.size());
    if (!rows.empty())
        cover.Id = rows.front().value(0).toInt();
    return cover;
}

// Gives the full row of the definition CoveringDefinition picks, so both always agree on overlaps.
// It loads all definitions to find it, and thus throws if any of their dates does not read.
std::optional<TDeclarationDefinitionRow> CoveringDefinitionRow(TDatabase& definitions, TDateTime begin,
                                                               TDateTime end)
{
    const TDefinitionCover cover = CoveringDefinition(definitions, begin, end);
    if (cover.Count == 0)
        return std::nullopt;
    for (const TDeclarationDefinitionRow& row : ReadDeclarationDefinitions(definitions))
        if (row.Id == cover.Id)
            return row;
    return std::nullopt;
}

// "s3_1" gives "3.1" and "s12" gives "12". Every lowercase "s" is removed, not just the first, and
// nothing checks that such a line exists.
QString SummaryColumnLineNo(const QString& column)
{
    QString line = column;
    line.remove(QLatin1Char('s'));
    line.replace(QLatin1Char('_'), QLatin1Char('.'));
    return line;
}

// Splits a script, cleans each statement and returns those that may run; one refused statement
// throws and nothing is returned. An empty script gives an empty list. Run the returned
// statements, since they are the text that was checked.
QStringList CheckedDefinitionScript(const QString& script)
{
    QStringList statements;
    for (const QString& raw : SplitSqlScript(script)) {
        // Comments are not allowed to hide what a statement starts with.
        QString statement = raw;
        // Must come before simplified(): once the lines are joined, a "--" comment would run on to
        // the end of the statement.
        statement.remove(QRegularExpression(QStringLiteral("--[^\\n]*")));
        statement = statement.simplified();
        if (statement.isEmpty())
            continue;
        if (!DeclDefPasses(statement))
            throw EDeclarationDefinition(
                QStringLiteral("A declaration definition may write only memory tables: %1")
                    .arg(statement.left(120)));
        statements << statement;
    }
    return statements;
}

// Beyond the general check, the text must be exactly one statement and a SELECT. An empty query is
// refused too, so callers test for that first.
QString CheckedSummaryQuery(const QString& query)
{
    const QStringList statements = CheckedDefinitionScript(query);
    if (statements.size() != 1 ||
        !statements.first().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        throw EDeclarationDefinition(
            QStringLiteral("The summary of a declaration definition must be one SELECT"));
    return statements.first();
}

// Dates go in bare, as 2012-03-01; any quotes around them must stand in the script. A script
// without placeholders comes back unchanged.
QString FillDefinitionPlaceholders(const QString& script, TDateTime begin, TDateTime end, int baseCurrencyId)
{
    QString text = script;
    text.replace(QLatin1String("#BEGINDATE#"), DeclDefDateText(begin));
    text.replace(QLatin1String("#ENDDATE#"), DeclDefDateText(end));
    text.replace(QLatin1String("#EEKID#"), QString::number(baseCurrencyId));
    return text;
}

// Everything is built in a ".part" file beside the target, so a bad source throws while the
// existing target is still untouched.
void WriteDeclarationDefinitions(const QString& sourceFolder, const QString& targetFile)
{
    const QDir source(sourceFolder);
    const auto declarations = DeclDefReadRows(source.filePath(QStringLiteral("declarations.tsv")), 10);
    const auto calculations = DeclDefReadRows(source.filePath(QStringLiteral("calculations.tsv")), 8);
    const auto positions = DeclDefReadRows(source.filePath(QStringLiteral("positions.tsv")), 9);

    const QString part = targetFile + QStringLiteral(".part");
    // A leftover from an interrupted run would already hold the tables created below.
    QFile::remove(part);
    {
        TDatabase db;
        db.Open(part);
        CreateTableFromDef(db, DeclarationsTableDef());
        CreateTableFromDef(db, CalculationsTableDef());
        CreateTableFromDef(db, PositionsTableDef());
        TTransaction tx(db);
        for (const TDeclDefSourceRow& row : declarations) {
            const QString details = DeclDefScript(sourceFolder, row, 5);
            const QString summary = DeclDefScript(sourceFolder, row, 6);
            const QString report = DeclDefScript(sourceFolder, row, 7);
            const QString reportAccounts = DeclDefScript(sourceFolder, row, 8);
            const QString uncounted = DeclDefScript(sourceFolder, row, 9);
            // The checks know only the statement or date, so their message is rethrown with the
            // source row in front. The checked results are dropped: the scripts are stored as
            // written and checked again when used.
            try {
                CheckedDefinitionScript(details);
                CheckedDefinitionScript(report);
                CheckedDefinitionScript(reportAccounts);
                if (!summary.isEmpty())
                    CheckedSummaryQuery(summary);
                if (!uncounted.isEmpty())
                    CheckedSummaryQuery(uncounted);
                DeclDefDate(row.Fields[2]);
                DeclDefDate(row.Fields[3]);
            } catch (const EDeclarationDefinition& e) {
                throw EDeclarationDefinition(QStringLiteral("%1: %2").arg(row.Where, e.Message()));
            }
            // Pages are separated by spaces in the source and by line breaks in the table, where
            // ReadDeclarationDefinitions splits them again: "A B" is stored as two lines.
            const QStringList pages = row.Fields[4].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            db.Execute(
                QStringLiteral("INSERT INTO DECLARATIONS (ID, NAME, DATE_BEGIN, DATE_END, FORM, SQL_Details, "
                               "SQL_Summary, SQL_Report, SQL_ReportAccounts, SQL_Uncounted) VALUES (?, ?, ?, "
                               "?, ?, ?, ?, ?, ?, "
                               "?)"),
                {DeclDefInt(row, 0), row.Fields[1], row.Fields[2].trimmed(), row.Fields[3].trimmed(),
                 pages.join(QLatin1Char('\n')), details, summary, report, reportAccounts, uncounted});
        }
        for (const TDeclDefSourceRow& row : calculations)
            db.Execute(QStringLiteral(
                           "INSERT INTO CALCULATIONS (DECLARATIONID, ORDERNO, LineNo, Description, "
                           "Calculation, CanEnter, Condition1, ForCalc1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {DeclDefInt(row, 0), DeclDefInt(row, 1), row.Fields[2], row.Fields[3], row.Fields[4],
                        DeclDefInt(row, 5), DeclDefInt(row, 6), DeclDefFloat(row, 7)});
        for (const TDeclDefSourceRow& row : positions)
            db.Execute(
                QStringLiteral("INSERT INTO POSITIONS (ID, LINE_NO, \"LEFT\", TOP, PAGE, TYPE_ID, NULLVALUE, "
                               "UID, CONDITION) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {DeclDefInt(row, 0), row.Fields[1], DeclDefFloat(row, 2), DeclDefFloat(row, 3),
                 DeclDefInt(row, 4), row.Fields[5], row.Fields[6], DeclDefInt(row, 7), DeclDefInt(row, 8)});
        // The commit comes before the journal change, as SQLite cannot leave WAL mode inside a
        // transaction.
        tx.Commit();
        // One self-contained file to ship.
        db.Execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
        // Closed before the rename, which can fail on Windows while the file is open.
        db.Close();
    }
    // Side files of the previous target must go, or SQLite could take them as belonging to the new
    // database.
    QFile::remove(targetFile + QStringLiteral("-wal"));
    QFile::remove(targetFile + QStringLiteral("-shm"));
    // QFile::rename does not overwrite, so the old target is removed first. If it could not be
    // removed, the rename fails and the error below is raised.
    QFile::remove(targetFile);
    if (!QFile::rename(part, targetFile)) {
        QFile::remove(part);
        throw EInOutError(QStringLiteral("Cannot write %1").arg(targetFile));
    }
}
