#pragma once
// The VAT declaration definitions: read-only tables shipped beside the program, one set per country
// in the definition folder (TLocalization::FormsFolder), and the working copy of the declaration
// being added or edited in two memory tables.
//
// A definition (DECLARATIONS) covers a period from b to e when DATE_BEGIN <= b and DATE_END >= e;
// its lines (CALCULATIONS) come in ORDERNO order 1..n; POSITIONS places a line on a page of the
// official form, UID naming the definition. Definitions below id 14 are the older kind that new
// declarations do not build from.
//
// A definition's scripts run on the company database. They may read any table but write only
// memory tables: a statement that could write anything else is refused before anything runs.

#include "app/uCompanyCommands.h"
#include "platform/db/uSchema.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class TDatabase;

ZOLBEK_EXCEPTION_CLASS(EDeclarationDefinition, Exception)

inline const char* const EstonianDeclarationName = "Käibedeklaratsioon";
inline const char* const FinnishDeclarationName = "Kausiveroilmoitus";
inline constexpr int FirstDefinitionId = 14;

TTableDef DeclarationsTableDef();
TTableDef CalculationsTableDef();
TTableDef PositionsTableDef();
// The working copy: MTAXDECLARATION (one row) and MTAXDECLARATION_DETAILS.
TTableDef WorkingDeclarationTableDef();
TTableDef WorkingDeclarationLinesTableDef();
inline const char* const WorkingDeclarationTable = "MTAXDECLARATION";
inline const char* const WorkingDeclarationLinesTable = "MTAXDECLARATION_DETAILS";

// The kind name and the payable line of a country: EE "12", FI "308"; other countries use the
// Estonian set.
QString DeclarationKindName(const QString& country);
QString DeclarationPayableLine(const QString& country);

struct TDeclarationDefinitionRow {
    int Id = 0;
    QString Name;
    TDateTime Begin = 0, End = 0;
    QStringList Form; // page image files, one per page
    QString Details, Summary, Report, ReportAccounts;
    // One SELECT over the details' work tables giving the period's turnover at a rate that no line
    // counts, by rate (CODE, TAX, AMOUNT); empty when the definition names none.
    QString Uncounted;
};

struct TDefinitionLine {
    int DeclarationId = 0;
    int OrderNo = 0;
    QString LineNo, Description, Calculation;
    int CanEnter = 0, Condition1 = 0;
    double ForCalc1 = 0;
};

struct TDefinitionPosition {
    int Id = 0;
    QString LineNo;
    double Left = 0, Top = 0;
    int Page = 0;
    QString TypeId, NullValue;
    int Uid = 0, Condition = 0;
};

// Opens the definitions of a definition folder for reading only; raises when the folder has none.
void OpenDeclarationDefinitions(TDatabase& definitions, const QString& formsFolder);

std::vector<TDeclarationDefinitionRow> ReadDeclarationDefinitions(TDatabase& definitions);
std::vector<TDefinitionLine> ReadDefinitionLines(TDatabase& definitions, int declarationId);
std::vector<TDefinitionPosition> ReadDefinitionPositions(TDatabase& definitions);

// The definitions covering a period: the first one's id (0 when none) and how many there are.
struct TDefinitionCover {
    int Id = 0;
    int Count = 0;
};
TDefinitionCover CoveringDefinition(TDatabase& definitions, TDateTime begin, TDateTime end);
// The first covering definition, read whole; none when no definition covers the period.
std::optional<TDeclarationDefinitionRow> CoveringDefinitionRow(TDatabase& definitions, TDateTime begin,
                                                               TDateTime end);

// The line a summary column fills: every lower-case "s" removed, every "_" turned into ".".
QString SummaryColumnLineNo(const QString& column);
// The statements of a definition script; raises EDeclarationDefinition naming the first statement
// that may write outside the memory tables (only SELECT, and CREATE TABLE memory.X AS SELECT, DROP
// TABLE [IF EXISTS] memory.X, INSERT INTO memory.X, UPDATE memory.X, DELETE FROM memory.X pass).
QStringList CheckedDefinitionScript(const QString& script);
// The summary query: exactly one SELECT.
QString CheckedSummaryQuery(const QString& query);
// "#BEGINDATE#", then "#ENDDATE#" (as yyyy-mm-dd), then "#EEKID#" replaced.
QString FillDefinitionPlaceholders(const QString& script, TDateTime begin, TDateTime end, int baseCurrencyId);

// Writes the definition file from its text sources (declarations.tsv, calculations.tsv,
// positions.tsv and the .sql scripts they name); a bad source stops with its file and line.
void WriteDeclarationDefinitions(const QString& sourceFolder, const QString& targetFile);

// New refuses a period of two months or more unless exactly one definition covers it ("The period of
// declaration contains several calculation methods.").
inline bool DefinitionChoiceRefused(const TDefinitionCover& cover, int months)
{
    return months >= 2 && cover.Count != 1;
}
