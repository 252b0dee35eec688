#pragma once
// User reports: statements the user lays out line by line, each line a description and optionally a
// formula over the turnover of accounts and the values of lines above it. References in brackets
// stand where numbers stand: [code D] debits less credits of an account in the period, [code K]
// credits less debits (a summary account adds up every detail account whose code begins with its
// code), an optional department in parentheses before "]" ([3000K(02)]), and [n R] the value of the
// line numbered n. Substitution replaces each reference by a number and leaves the arithmetic to
// TMathParser; the editor's check and the run share it, differing only in what a reference is
// worth (0 in the check, which verifies departments and line order instead).
//
// The definitions live in USER_REPORTS and USER_REPORTS_DETAIL; the editor is their only writer.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class TDatabase;

// How the routines talk to the user: messages (shown one by one) and their translations under the
// section "UserReports". Both may be left empty (no message, untranslated text).
struct TUserReportMessages {
    std::function<void(const QString& text)> Show;
    std::function<QString(const QString& text)> Translate;
    QString T(const QString& text) const { return Translate ? Translate(text) : text; }
    void Say(const QString& text) const
    {
        if (Show)
            Show(text);
    }
};

// ---- Substitution ---------------------------------------------------------------------------------

// What a reference is worth, asked by the substitution.
class TUserReportReferences {
public:
    virtual ~TUserReportReferences() = default;
    // Brackets that do not pair without nesting ("[1000D", "[[1000D]]", "]"): the formula is left as
    // it stands, and its brackets make the parser fail.
    virtual void BracketsUnpaired() {}
    // The id of the department of a code (exact CODE, the row with ID 1 never found); 0 when none.
    virtual int DepartmentId(const QString& code) = 0;
    virtual void DepartmentMissing(const QString& code) = 0;
    // A formula names a department of its own that exists.
    virtual void DepartmentNamed() {}
    virtual double LineValue(const QString& lineNo) = 0;
    // side is 'D' or 'K'; departmentId 0 when the reference names none.
    virtual double AccountValue(const QString& code, QChar side, int departmentId) = 0;
};

// Replaces every reference of formula by its value's text; each distinct reference is asked once.
QString SubstituteReferences(const QString& formula, TUserReportReferences& references);
// A value as substitution writes it: at most 15 significant digits, no trailing zeros, "." as the
// decimal separator; "mantissa E exponent" from 1E15 up or below 0.00001 in size.
QString UserReportValueText(double value);
// Turns "," into "." and evaluates with TMathParser; false for any failure of the parse.
bool EvaluateUserReportExpression(const QString& expression, double& value);

// ---- Definitions ----------------------------------------------------------------------------------

struct TUserReportLine {
    int Id = 0;
    QString LineNo, Description, Calculation;
    QString TotalSum; // the check's value, written at save
    int HidenLineNo = 0;
    QString Show = QStringLiteral("X"); // "-" hidden from the single-period printout
    bool Shown() const { return Show != QLatin1String("-"); }
    bool Empty() const { return LineNo.isEmpty() && Description.isEmpty() && Calculation.isEmpty(); }
};

struct TUserReportDraft {
    int Id = 0; // 0: a new report
    QString Name;
    int Position = 0;                   // 0 invisible, 1..10
    std::vector<TUserReportLine> Lines; // in HidenLineNo order
};

// "'" becomes a blank: a name never holds one.
QString CleanUserReportName(const QString& name);
// The positions "Position:" offers besides "Invisible": 1..10 that no other report holds.
std::vector<int> OfferedUserReportPositions(TDatabase& db, int ownReportId);

// The stored report and its lines in HidenLineNo order. Lines not numbered 1..n are renumbered so in
// the database first, in one unit under the write claim. False when the report does not exist.
bool OpenUserReportForEdit(TDatabase& db, int reportId, TUserReportDraft& draft);
// A new report: one shown line numbered "1".
TUserReportDraft NewUserReportDraft();

// Working-set edits (the lines stay in HidenLineNo order, numbered 1..n).
// A new shown line below index, numbered with the largest whole line number plus 1; its index.
int InsertUserReportLine(std::vector<TUserReportLine>& lines, int index);
// False (and nothing done) for the only line.
bool DeleteUserReportLine(std::vector<TUserReportLine>& lines, int index);
// The line's new index (unchanged at the top or the bottom).
int MoveUserReportLine(std::vector<TUserReportLine>& lines, int index, bool up);
void RenumberUserReportLines(std::vector<TUserReportLine>& lines);

// The check of one line's formula in the working set: departments and line references verified (a
// message each), and the formula's form judged: it must compute with every reference 0 or, failing
// that (a division by a line), with references of values apart from 0, so only a fault of the
// formula itself (bad syntax, a division by a literal 0) fails. highlight(index, on) paints the line
// while a line-reference message is open. False when the line fails; value gets the formula's value
// with every reference 0 otherwise (HasValue false, value 0, when it has none there).
struct TUserReportCheck {
    bool Failed = false;
    bool DepartmentNamed = false;
    bool HasValue = true;
};
bool CheckUserReportLine(TDatabase& db, const std::vector<TUserReportLine>& lines, int index,
                         const TUserReportMessages& messages, TUserReportCheck& check, double& value,
                         const std::function<void(int index, bool on)>& highlight = {});

// The editor's save. Refusals show their message and answer false; the lines may have lost their
// empty rows and gained check values meanwhile. The write is one unit under the write claim of
// USER_REPORTS: the name's uniqueness is checked under it, then the lines are written anew.
bool SaveUserReport(TDatabase& db, TUserReportDraft& draft, const TUserReportMessages& messages,
                    const std::function<void(int index, bool on)>& highlight = {});
// Deletes a report and its lines in one unit.
void DeleteUserReport(TDatabase& db, int reportId);

// ---- Running --------------------------------------------------------------------------------------

struct TUserReportRequest {
    TDateTime From = 0, To = 0;
    TDateTime From2 = 0, To2 = 0;                            // the comparison; on when both are filled in
    int DepartmentId = 0;                                    // the window's choice; 0 none
    bool Comparison() const { return From2 > 1 && To2 > 1; } // later than 31 December 1899
};

struct TUserReportRow {
    TUserReportLine Line;
    int ParentId = 0;
    QString TotalSum;  // the period value as text; empty for a line without formula
    QString TotalSum2; // the comparison value; empty when none
    QString Protsent;  // the change in percent (comparison only)
    std::optional<double> Value, Value2;
};

enum class TUserReportRunEnd { Done, ReportMissing, PeriodReversed, ComparisonReversed, NoRows };

struct TUserReportResult {
    TUserReportRunEnd End = TUserReportRunEnd::Done;
    int ReportId = 0;
    std::vector<TUserReportRow> Rows; // the computed lines in order, hidden ones included
};

// The sums of a period by account and department, read once as one grouped statement.
using TUserReportSums = std::map<std::pair<int, int>, std::pair<double, double>>;
TUserReportSums ReadUserReportSums(TDatabase& db, TDateTime from, TDateTime to);

// Runs the report of a name (exact) over the request's periods. Messages: the value-mode ones, a line
// that fails once per pass, the refusals of the dates, "No suitable transactions found in the
// period" when no line computed, and a report that no longer exists.
TUserReportResult RunUserReport(TDatabase& db, const QString& name, const TUserReportRequest& request,
                                const TUserReportMessages& messages);

// The change from t2 to t1 in percent as printed: "0.00%" unless both have one sign; "10000%.."
// above 10000 %.
QString UserReportPercentText(double t1, double t2);
