/*
 * Edits, stores and computes user-defined reports whose lines hold arithmetic formulas with
 * bracketed references to other lines and to sums of accounts. SubstituteReferences turns each
 * reference into a number by asking a TUserReportReferences object, and
 * EvaluateUserReportExpression hands the resulting text to the parser. The object decides what a
 * reference is worth: one verifies it and answers 0, one answers made-up values to test the form,
 * and one answers real sums. Edits stay in a draft until SaveUserReport writes it. HidenLineNo is
 * a line's place counted from 1, while LineNo is the label formulas use, so moving a line leaves
 * the formulas' text alone.
 */
#include "reports/statements/uUserReports.h"

#include "app/uMathParser.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <set>

// ---- Substitution ---------------------------------------------------------------------------------

namespace {

// "[" and "]" pair without nesting.
bool UserReportBracketsPair(const QString& text)
{
    // The flag tells whether a bracket is open, so "[1R", "1R]" and "[[1R]]" are refused and a
    // text without brackets passes.
    bool inside = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('[')) {
            if (inside)
                return false;
            inside = true;
        } else if (c == QLatin1Char(']')) {
            if (!inside)
                return false;
            inside = false;
        }
    }
    return !inside;
}

QString UserReportStripZeros(QString text)
{
    // Only zeros after a point may go: "2.500" becomes "2.5" and "3.000" becomes "3", but "100"
    // has no point and must stay whole.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

// Writes a number for the parser to read back, with up to 15 significant digits, about what a
// double holds reliably. Zero must leave early because log10 has no finite value there; infinities
// and NaN also become "0".
QString UserReportValueText(double value)
{
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    const double size = std::abs(value);
    // From 1e15 up the integer part alone exceeds the 15 digits kept, and tiny values would be
    // mostly leading zeros, so both ends use the exponent form.
    if (size >= 1e15 || size < 0.00001) {
        // "1.50000000000000e-06" -> "1.5E-6"
        const QString text = QString::number(value, 'e', 14);
        const int e = text.indexOf(QLatin1Char('e'));
        // Reading the exponent as an int drops its plus sign and leading zeros, so 1e15 is written
        // as "1E15".
        return UserReportStripZeros(text.left(e)) + QLatin1Char('E') +
               QString::number(text.mid(e + 1).toInt());
    }
    // The decimals are what the integer part leaves of 15 digits: 1234.5 has 4, so 11 decimals are
    // printed and then stripped to "1234.5". For 0.05 the count is -1, which gives 16 decimals and
    // still 15 significant digits.
    const int integerDigits = int(std::floor(std::log10(size))) + 1;
    return UserReportStripZeros(QString::number(value, 'f', std::max(0, 15 - integerDigits)));
}

// Returns the formula with each bracketed reference replaced by its value as text. It decides
// nothing about validity itself: the references object is told of unpaired brackets and missing
// departments, and the substitution goes on with 0 for the latter.
QString SubstituteReferences(const QString& formula, TUserReportReferences& references)
{
    QString text = formula;
    // Unpaired brackets are left to fail in the parser; read as references they could be taken
    // apart without end.
    if (!UserReportBracketsPair(text)) {
        references.BracketsUnpaired();
        return text;
    }
    // Each pass replaces at least one bracket pair with text that has no brackets, so the loop
    // ends once none is left.
    for (;;) {
        const int open = text.indexOf(QLatin1Char('['));
        if (open < 0)
            return text;
        const int close = text.indexOf(QLatin1Char(']'), open);
        QString reference = text.mid(open, close - open + 1);
        const QString found = reference;
        int departmentId = 0;
        const int parenthesis = reference.indexOf(QLatin1Char('('));
        // A department in parentheses is cut out before the rest is read: "[100D(5)]" asks for the
        // code "5" and, if that is found, goes on as "[100D]" with the department's ID beside it.
        if (parenthesis >= 0) {
            const int end = reference.indexOf(QLatin1Char(')'), parenthesis);
            const QString code = end < 0 ? reference.mid(parenthesis + 1)
                                         : reference.mid(parenthesis + 1, end - parenthesis - 1);
            departmentId = references.DepartmentId(code);
            if (departmentId > 0) {
                reference = reference.left(parenthesis) + QLatin1Char(']');
                references.DepartmentNamed();
            } else {
                // The reference keeps its ")" as side, so it is worth 0.
                references.DepartmentMissing(code);
            }
        }
        // Takes off the opening bracket and the last two characters: "[12R]" has size 5, so mid(1,
        // 2) gives "12" and the side is "R". Lower case works too. With any other side, as in
        // "[]", nobody is asked and the value stays 0.
        const QString body = reference.mid(1, reference.size() - 3);
        const QChar side = reference.size() >= 2 ? reference.at(reference.size() - 2).toUpper() : QChar();
        double value = 0;
        if (side == QLatin1Char('R'))
            value = references.LineValue(body);
        else if (side == QLatin1Char('D') || side == QLatin1Char('K'))
            value = references.AccountValue(body, side, departmentId);
        // found is the reference as it was written, department included. All its equal occurrences
        // are replaced together, so a reference repeated in a formula is asked about, and
        // complained about, only once.
        text.replace(found, UserReportValueText(value));
    }
}

// The parser can fail by throwing or by setting ParseFailed, and both come back as false with
// value left untouched. A decimal comma is accepted by turning it into a point, so "2,5" is read
// as 2.5; a comma therefore can't separate arguments.
bool EvaluateUserReportExpression(const QString& expression, double& value)
{
    TMathParser parser;
    parser.ParseString = QString(expression).replace(QLatin1Char(','), QLatin1Char('.'));
    try {
        parser.Parse();
    } catch (const std::exception&) {
        return false;
    }
    if (parser.ParseFailed)
        return false;
    value = double(parser.ParseResult);
    return true;
}

// ---- Definitions ----------------------------------------------------------------------------------

namespace {

// The departments of the company by code, the row with ID 1 left out.
std::map<QString, int> UserReportDepartments(TDatabase& db)
{
    // emplace keeps the first entry for a code and the rows come by ID, so of two departments with
    // the same code the one with the lower ID is used.
    std::map<QString, int> departments;
    for (const QVariantList& row :
         db.ExecuteRows(QStringLiteral("select ID, CODE from DIVISIONS where ID <> 1 order by ID")))
        departments.emplace(row.value(1).toString(), row.value(0).toInt());
    return departments;
}

// Verifies the references in the formula of one line, the one at index, and answers 0 for them. It
// keeps references to the constructor's arguments, not copies, so it must not outlive the call
// that made it.
class TUserReportCheckReferences : public TUserReportReferences {
public:
    TUserReportCheckReferences(const std::map<QString, int>& departments,
                               const std::vector<TUserReportLine>& lines, int index,
                               const TUserReportMessages& messages, TUserReportCheck& check,
                               const std::function<void(int, bool)>& highlight)
        : FDepartments(departments), FLines(lines), FIndex(index), FMessages(messages), FCheck(check),
          FHighlight(highlight)
    {
    }
    // Nothing is said here: the formula then fails in the parser, and SaveUserReport reports that.
    void BracketsUnpaired() override { FCheck.Failed = true; }
    int DepartmentId(const QString& code) override
    {
        const auto it = FDepartments.find(code);
        return it == FDepartments.end() ? 0 : it->second;
    }
    void DepartmentMissing(const QString& code) override
    {
        FMessages.Say(FMessages.T(QStringLiteral("Department")) + QStringLiteral(" \"") + code +
                      QStringLiteral("\" ") + FMessages.T(QStringLiteral("not found. Can not save")));
        FCheck.Failed = true;
    }
    // SaveUserReport reads this flag after all lines are checked and stores it as SHOW_DIVISIONS.
    void DepartmentNamed() override { FCheck.DepartmentNamed = true; }
    // A line may refer only to lines above it, judged by HidenLineNo, so the lines must be
    // renumbered before a check. This also rules out a line referring to itself and circles
    // between lines.
    double LineValue(const QString& lineNo) override
    {
        const TUserReportLine& self = FLines[size_t(FIndex)];
        for (const TUserReportLine& line : FLines)
            if (line.LineNo == lineNo && line.HidenLineNo < self.HidenLineNo)
                return 0;
        const QString quoted = QLatin1Char('"') + lineNo + QLatin1Char('"');
        // The row is marked while the message is said and unmarked right after; an empty function
        // means the caller wants no marking.
        if (FHighlight)
            FHighlight(FIndex, true);
        FMessages.Say(FMessages.T(QStringLiteral("On the row")) + QStringLiteral(" \"") + self.LineNo +
                      QStringLiteral("\" ") + FMessages.T(QStringLiteral("are referring to the row")) +
                      QLatin1Char(' ') + quoted + QStringLiteral(". ") + FMessages.T(QStringLiteral("Row")) +
                      QLatin1Char(' ') + quoted + QLatin1Char(' ') +
                      FMessages.T(QStringLiteral("does not exist or is located at the bottom. You can only "
                                                 "refer rows that are located above from the summary rows")));
        if (FHighlight)
            FHighlight(FIndex, false);
        FCheck.Failed = true;
        return 0;
    }
    // Account codes are not looked up during a check. An unknown code passes here and is worth 0
    // in a run as well.
    double AccountValue(const QString&, QChar, int) override { return 0; }

private:
    const std::map<QString, int>& FDepartments;
    const std::vector<TUserReportLine>& FLines;
    int FIndex;
    const TUserReportMessages& FMessages;
    TUserReportCheck& FCheck;
    const std::function<void(int, bool)>& FHighlight;
};

// The form check's second reading: every distinct reference worth a value of its own, none 0 (1 1/7,
// 1 2/7, ...), with nothing said and nothing verified (the first reading did both).
class TUserReportFormReferences : public TUserReportReferences {
public:
    // Any ID above 0 makes SubstituteReferences cut the department out, so "[100D(5)]" gets a
    // value of its own instead of ending in ")" and being worth 0.
    int DepartmentId(const QString&) override { return 1; }
    void DepartmentMissing(const QString&) override {}
    double LineValue(const QString&) override { return Next(); }
    double AccountValue(const QString&, QChar, int) override { return Next(); }

private:
    // Equal references are asked about once and share a value. So ([1R]-[3R])/[1R]*100 computes as
    // (8/7-9/7)/(8/7)*100 = -12.5, while 5/([1R]-[1R]) still divides by 0 and fails.
    double Next() { return 1 + double(++FAsked) / 7; }
    int FAsked = 0;
};

// The check judges a formula's form, not its value where every reference is 0: a formula that fails
// there passes when it computes with references of values apart from 0, so a ratio of lines
// ([1R]-[3R])/[1R]*100 is saved, while a fault of its own (5/0, [1R]/0, LN(-1), bad syntax) fails
// with any values. value gets the value at zeros; hasValue false when there is none.
// parsed tells a formula that fails in the parser from one refused by the substitution's checks.
bool CheckUserReportLineWith(const std::map<QString, int>& departments,
                             const std::vector<TUserReportLine>& lines, int index,
                             const TUserReportMessages& messages, TUserReportCheck& check, double& value,
                             const std::function<void(int, bool)>& highlight, bool& parsed, bool& hasValue)
{
    TUserReportCheckReferences references(departments, lines, index, messages, check, highlight);
    // Failed adds up over the lines of a report. It is set aside here so that this line is judged
    // alone, and joined back at the end.
    const bool failedBefore = check.Failed;
    check.Failed = false;
    const QString& formula = lines[size_t(index)].Calculation;
    const QString expression = SubstituteReferences(formula, references);
    hasValue = EvaluateUserReportExpression(expression, value);
    parsed = hasValue;
    // If the first reading refused something, the line has failed whatever other values would
    // give, so the second reading is left out.
    if (!parsed && !check.Failed) {
        TUserReportFormReferences apart;
        double ignored = 0;
        parsed = EvaluateUserReportExpression(SubstituteReferences(formula, apart), ignored);
    }
    if (!hasValue)
        value = 0;
    const bool ok = parsed && !check.Failed;
    check.Failed = failedBefore || !ok;
    return ok;
}

int UserReportWholeNumber(const QString& text, bool& ok)
{
    return text.trimmed().toInt(&ok);
}

} // namespace

// An apostrophe becomes one blank, so the length stays the same; blanks this leaves at either end
// are trimmed by SaveUserReport.
QString CleanUserReportName(const QString& name)
{
    return QString(name).replace(QLatin1Char('\''), QLatin1Char(' '));
}

// Offers the positions from 1 to 10 that no other report holds. The report's own position stays on
// offer because its row is left out of the query, and the list is empty when others hold all ten.
std::vector<int> OfferedUserReportPositions(TDatabase& db, int ownReportId)
{
    std::set<int> taken;
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("select \"POSITION\" from USER_REPORTS where ID <> ? and \"POSITION\" > 0"),
             {ownReportId}))
        taken.insert(row.value(0).toInt());
    std::vector<int> offered;
    for (int p = 1; p <= 10; ++p)
        if (!taken.count(p))
            offered.push_back(p);
    return offered;
}

namespace {

// Returns the lines in display order, with ID settling equal HIDENLINENO values. Both editing and
// running rely on this order, since a formula may use only what stands above it.
std::vector<TUserReportLine> ReadUserReportLines(TDatabase& db, int reportId)
{
    std::vector<TUserReportLine> lines;
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("select ID, LINENO, DESCRIPTION, CALCULATION, TOTALSUM, HIDENLINENO, SHOW from "
                            "USER_REPORTS_DETAIL where PARENT_ID = ? order by HIDENLINENO, ID"),
             {reportId})) {
        TUserReportLine line;
        line.Id = row.value(0).toInt();
        line.LineNo = row.value(1).toString().trimmed();
        line.Description = row.value(2).toString().trimmed();
        line.Calculation = row.value(3).toString().trimmed();
        line.TotalSum = row.value(4).toString().trimmed();
        line.HidenLineNo = row.value(5).toInt();
        // Anything but "-", null included, is read as "X", so Show holds one of two values.
        line.Show = row.value(6).toString().trimmed() == QLatin1String("-") ? QStringLiteral("-")
                                                                            : QStringLiteral("X");
        lines.push_back(line);
    }
    return lines;
}

} // namespace

// Loads a report into the draft and, on the way, repairs the stored places so that they run 1, 2,
// 3 without gaps or repeats: places 1, 3, 3 become 1, 2, 3. Opening can therefore write to the
// database, which is why it claims writes. Returns false when the report does not exist.
bool OpenUserReportForEdit(TDatabase& db, int reportId, TUserReportDraft& draft)
{
    TTransaction transaction(db);
    db.ClaimWrites(QStringLiteral("USER_REPORTS"));
    const auto report = db.ExecuteRows(
        QStringLiteral("select ID, NAME, \"POSITION\" from USER_REPORTS where ID = ?"), {reportId});
    if (report.empty())
        return false;
    std::vector<TUserReportLine> lines = ReadUserReportLines(db, reportId);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].HidenLineNo != int(i) + 1) {
            lines[i].HidenLineNo = int(i) + 1;
            db.Execute(QStringLiteral("update USER_REPORTS_DETAIL set HIDENLINENO = ? where ID = ?"),
                       {lines[i].HidenLineNo, lines[i].Id});
        }
    transaction.Commit();
    // The draft is filled only after the commit, so a missing report or an exception before it
    // leaves the caller's draft as it was.
    draft.Id = reportId;
    draft.Name = report.front().value(1).toString().trimmed();
    draft.Position = report.front().value(2).toInt();
    draft.Lines = std::move(lines);
    return true;
}

// A report starts with one line, the least that DeleteUserReportLine leaves too. Id is not set
// here; SaveUserReport inserts a report whose Id is 0.
TUserReportDraft NewUserReportDraft()
{
    TUserReportDraft draft;
    TUserReportLine line;
    line.LineNo = QStringLiteral("1");
    line.HidenLineNo = 1;
    draft.Lines.push_back(line);
    return draft;
}

// Has to run after every change in the order or number of lines, because the check compares these
// places and saving stores them. LineNo is left alone so that references keep their targets.
void RenumberUserReportLines(std::vector<TUserReportLine>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].HidenLineNo = int(i) + 1;
}

// Inserts an empty line after index and returns where it went. Its label is one above the largest
// whole number in use, not its place: after the first of "1", "2", "Total" comes a line labelled
// "3". Labels that are not whole numbers are ignored.
int InsertUserReportLine(std::vector<TUserReportLine>& lines, int index)
{
    int largest = 0;
    // Without this flag labels that are all negative would lose to the starting 0: a lone "-5" is
    // followed by "-4".
    bool any = false;
    for (const TUserReportLine& line : lines) {
        bool whole = false;
        const int n = UserReportWholeNumber(line.LineNo, whole);
        if (whole && (!any || n > largest)) {
            largest = n;
            any = true;
        }
    }
    TUserReportLine line;
    line.LineNo = QString::number(any ? largest + 1 : 1);
    // An index of -1 puts the line first, and one past the end puts it last.
    const int at = std::clamp(index + 1, 0, int(lines.size()));
    lines.insert(lines.begin() + at, line);
    RenumberUserReportLines(lines);
    return at;
}

// Refuses to remove the only line or one out of range. Formulas that refer to the deleted line are
// not changed; their next check reports them.
bool DeleteUserReportLine(std::vector<TUserReportLine>& lines, int index)
{
    if (lines.size() <= 1 || index < 0 || index >= int(lines.size()))
        return false;
    lines.erase(lines.begin() + index);
    RenumberUserReportLines(lines);
    return true;
}

// Returns the line's new index, or the old one when it is already at the edge, so the caller can
// keep it selected. A line moved above one it refers to fails its next check.
int MoveUserReportLine(std::vector<TUserReportLine>& lines, int index, bool up)
{
    const int other = up ? index - 1 : index + 1;
    if (index < 0 || index >= int(lines.size()) || other < 0 || other >= int(lines.size()))
        return index;
    std::swap(lines[size_t(index)], lines[size_t(other)]);
    RenumberUserReportLines(lines);
    return other;
}

bool CheckUserReportLine(TDatabase& db, const std::vector<TUserReportLine>& lines, int index,
                         const TUserReportMessages& messages, TUserReportCheck& check, double& value,
                         const std::function<void(int index, bool on)>& highlight)
{
    bool parsed = false, hasValue = false;
    const bool ok = CheckUserReportLineWith(UserReportDepartments(db), lines, index, messages, check, value,
                                            highlight, parsed, hasValue);
    check.HasValue = hasValue;
    return ok;
}

// Cleans the texts, tests labels and formulas, and only then opens the transaction that writes. A
// refusal leaves the tables unchanged, but the draft keeps its shortened texts and has already
// lost its empty lines.
bool SaveUserReport(TDatabase& db, TUserReportDraft& draft, const TUserReportMessages& messages,
                    const std::function<void(int index, bool on)>& highlight)
{
    const auto refuse = [&messages](const char* text) {
        messages.Say(messages.T(QLatin1String(text)));
        return false;
    };
    // The columns' widths, which a database server enforces, and no blanks around the name: the run
    // window finds its report by the name exactly.
    draft.Name = CleanUserReportName(draft.Name).left(30).trimmed();
    // The texts are cut before the checks so that what is checked is what gets stored; a formula
    // shortened to 110 characters may have lost its closing bracket.
    for (TUserReportLine& line : draft.Lines) {
        line.LineNo = line.LineNo.trimmed().left(10);
        line.Description = line.Description.left(110);
        line.Calculation = line.Calculation.left(110);
    }
    if (draft.Name.trimmed().isEmpty())
        return refuse("Please fill all required fields to save");
    // The lines without anything are dropped, unless one is all the report has.
    if (draft.Lines.size() > 1)
        draft.Lines.erase(std::remove_if(draft.Lines.begin(), draft.Lines.end(),
                                         [](const TUserReportLine& l) { return l.Empty(); }),
                          draft.Lines.end());
    // Dropping lines leaves gaps, and the checks below compare these places.
    RenumberUserReportLines(draft.Lines);
    std::set<QString> numbers;
    for (const TUserReportLine& line : draft.Lines) {
        if (line.LineNo.isEmpty())
            return refuse("Please fill all required fields to save");
        numbers.insert(line.LineNo);
    }
    // Labels must be unique because a reference takes the first line that carries its label. They
    // are compared as text, so "1" and "01" count as different.
    if (numbers.size() != draft.Lines.size())
        return refuse("To save, all line numbers have to be unique");
    const std::map<QString, int> departments = UserReportDepartments(db);
    // One check serves all lines, so a department named in any checked formula still counts after
    // the loop.
    TUserReportCheck check;
    for (size_t i = 0; i < draft.Lines.size(); ++i) {
        TUserReportLine& line = draft.Lines[i];
        // Such a line is stored unchecked with the TotalSum it had, and a department named in its
        // formula does not affect SHOW_DIVISIONS.
        if (line.Calculation.isEmpty() || !line.Shown())
            continue;
        // This value ends up in TotalSum as text cut to 10 characters, so 1/3 is kept as
        // "0.33333333".
        double value = 0;
        bool parsed = false, hasValue = false;
        const bool ok = CheckUserReportLineWith(departments, draft.Lines, int(i), messages, check, value,
                                                highlight, parsed, hasValue);
        if (!ok) {
            // A formula that parses was refused for one of its references, and that message has
            // been said already.
            if (!parsed)
                messages.Say(
                    messages.T(QStringLiteral(
                        "Unable to save the report as the error was found on the description line")) +
                    QLatin1Char(' ') + line.LineNo);
            return false;
        }
        // The value at zeros; none when the formula has none there (a ratio of lines).
        line.TotalSum = hasValue ? UserReportValueText(value).left(10) : QString();
    }

    TTransaction transaction(db);
    db.ClaimWrites(QStringLiteral("USER_REPORTS"));
    // Under the claim, so that two workstations never both pass it.
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("select ID from USER_REPORTS where upper(NAME) = ?"), {draft.Name.toUpper()}))
        if (draft.Id == 0 || row.value(0).toInt() != draft.Id) {
            // The transaction ends before the message is said, so it is not held open for as long
            // as that takes.
            transaction.Rollback();
            return refuse("You already have a report with this name");
        }
    // An edited report deleted meanwhile on another workstation is not written back as lines
    // without their report.
    if (draft.Id != 0 &&
        db.ExecuteScalar(QStringLiteral("select count(*) from USER_REPORTS where ID = ?"), {draft.Id})
                .toInt() == 0) {
        transaction.Rollback();
        messages.Say(messages.T(QStringLiteral("Report not found:")) + QLatin1Char(' ') + draft.Name);
        return false;
    }
    // A report whose checked formulas name a department is stored with "-", any other with "X".
    const QString showDivisions = check.DepartmentNamed ? QStringLiteral("-") : QStringLiteral("X");
    int id = draft.Id;
    if (id != 0) {
        // Lines are not matched with their old rows but deleted and inserted anew, so their IDs
        // change with each save. The shared transaction keeps a failure in between from losing
        // them.
        db.Execute(QStringLiteral("delete from USER_REPORTS_DETAIL where PARENT_ID = ?"), {id});
        db.Execute(QStringLiteral("update USER_REPORTS set NAME = ?, \"POSITION\" = ?, SHOW_DIVISIONS = ? "
                                  "where ID = ?"),
                   {draft.Name, draft.Position, showDivisions, id});
    } else {
        db.Execute(
            QStringLiteral("insert into USER_REPORTS (NAME, \"POSITION\", SHOW_DIVISIONS) values (?, ?, ?)"),
            {draft.Name, draft.Position, showDivisions});
        // Read before the lines are inserted, since those inserts would replace the last ID.
        id = int(db.LastInsertId());
    }
    for (const TUserReportLine& line : draft.Lines)
        db.Execute(QStringLiteral("insert into USER_REPORTS_DETAIL (PARENT_ID, LINENO, DESCRIPTION, "
                                  "CALCULATION, HIDENLINENO, TOTALSUM, SHOW) values (?, ?, ?, ?, ?, ?, ?)"),
                   {id, line.LineNo, line.Description, line.Calculation, line.HidenLineNo, line.TotalSum,
                    line.Show});
    transaction.Commit();
    // Set only after the commit: a failed save leaves a new report new, and a second save updates
    // this one instead of inserting it again.
    draft.Id = id;
    return true;
}

// Lines and report go in one transaction, so neither is left without the other. An ID that does
// not exist deletes nothing.
void DeleteUserReport(TDatabase& db, int reportId)
{
    TTransaction transaction(db);
    db.ClaimWrites(QStringLiteral("USER_REPORTS"));
    db.Execute(QStringLiteral("delete from USER_REPORTS_DETAIL where PARENT_ID = ?"), {reportId});
    db.Execute(QStringLiteral("delete from USER_REPORTS where ID = ?"), {reportId});
    transaction.Commit();
}

// ---- Running --------------------------------------------------------------------------------------

TUserReportSums ReadUserReportSums(TDatabase& db, TDateTime from, TDateTime to)
{
    // The result maps an account and department pair to its debit and credit sums. Entries without
    // a department are gathered under 0. Both dates count as whole days within the period, with
    // the time of day dropped.
    TUserReportSums sums;
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("select e.ACCOUNTID, COALESCE(e.DIVISIONID, 0), SUM(e.DEBIT), SUM(e.CREDIT) "
                            "from ENTRIES e join BATCHES b on b.ID = e.BATCHID "
                            "where b.\"DATE\" >= ? and b.\"DATE\" <= ? "
                            "and (b.METADATAID is null or b.METADATAID = 0) "
                            "group by e.ACCOUNTID, COALESCE(e.DIVISIONID, 0)"),
             {DateToIsoText(DateOf(from)), DateToIsoText(DateOf(to))}))
        sums[{row.value(0).toInt(), row.value(1).toInt()}] = {row.value(2).toDouble(),
                                                              row.value(3).toDouble()};
    return sums;
}

namespace {

struct TUserReportAccount {
    int Id = 0;
    QString Code;
    bool IsParent = false;
    int TypeId = 0;
};

// Answers references with real values during a run. It refers to the very vector of rows that
// RunUserReport is filling, so a formula sees the rows finished so far. secondPass makes it read
// the comparison period's values.
class TUserReportValueReferences : public TUserReportReferences {
public:
    TUserReportValueReferences(const std::map<QString, int>& departments,
                               const std::vector<TUserReportAccount>& chart, const TUserReportSums& sums,
                               const std::vector<TUserReportRow>& rows, bool secondPass, int chosenDepartment,
                               const TUserReportMessages& messages)
        : FDepartments(departments), FChart(chart), FSums(sums), FRows(rows), FSecond(secondPass),
          FChosen(chosenDepartment), FMessages(messages)
    {
    }
    int DepartmentId(const QString& code) override
    {
        const auto it = FDepartments.find(code);
        return it == FDepartments.end() ? 0 : it->second;
    }
    // Unlike in a check this does not stop anything: the reference is worth 0 and the line is
    // still computed.
    void DepartmentMissing(const QString& code) override
    {
        FMessages.Say(QStringLiteral("Department \"") + code + QStringLiteral("\" ") +
                      FMessages.T(QStringLiteral("not found. Thus, the report can be incorrect")));
    }
    // A line without a formula has no value and counts as 0. A line whose formula failed in the
    // first pass has no row, so a reference to it is reported as not found and also counts as 0.
    double LineValue(const QString& lineNo) override
    {
        for (const TUserReportRow& row : FRows)
            if (row.Line.LineNo == lineNo) {
                const std::optional<double>& v = FSecond ? row.Value2 : row.Value;
                return v.value_or(0);
            }
        FMessages.Say(FMessages.T(QStringLiteral("Line not found:")) + QLatin1Char(' ') + lineNo);
        return 0;
    }
    // A department named in the reference goes before the one chosen for the run, and 0 means all
    // departments. Side D gives debit less credit and K the opposite: with a debit of 100 and a
    // credit of 20, D is 80 and K is -80.
    double AccountValue(const QString& code, QChar side, int departmentId) override
    {
        const int department = departmentId > 0 ? departmentId : FChosen;
        std::vector<int> accounts;
        const TUserReportAccount* first = nullptr;
        for (const TUserReportAccount& a : FChart)
            if (a.Code == code) {
                // Of two accounts of one code, the one stored first decides.
                if (!first || a.Id < first->Id)
                    first = &a;
                accounts.push_back(a.Id);
            }
        // A parent account stands for the accounts below it, found by the start of their code:
        // parent "10" takes in "101" and "1050". Parents are left out, so sums booked on them are
        // not added.
        if (first && first->IsParent) {
            accounts.clear();
            for (const TUserReportAccount& a : FChart)
                if (!a.IsParent && a.Code.startsWith(code))
                    accounts.push_back(a.Id);
        }
        double debit = 0, credit = 0;
        // The keys sort by account and then by department, so starting from the smallest int
        // reaches all departments of an account in one run.
        for (int account : accounts)
            for (auto it = FSums.lower_bound({account, INT_MIN});
                 it != FSums.end() && it->first.first == account; ++it)
                if (department == 0 || it->first.second == department) {
                    debit += it->second.first;
                    credit += it->second.second;
                }
        return side == QLatin1Char('K') ? credit - debit : debit - credit;
    }

private:
    const std::map<QString, int>& FDepartments;
    const std::vector<TUserReportAccount>& FChart;
    const TUserReportSums& FSums;
    const std::vector<TUserReportRow>& FRows;
    bool FSecond;
    int FChosen;
    const TUserReportMessages& FMessages;
};

} // namespace

// Computes the report line by line for the main period and, if asked, again for a comparison
// period. A reversed period or a missing report ends the run with its own code and no rows; a
// faulty formula is only reported and the rest goes on.
TUserReportResult RunUserReport(TDatabase& db, const QString& name, const TUserReportRequest& request,
                                const TUserReportMessages& messages)
{
    TUserReportResult result;
    const auto reports = db.ExecuteRows(QStringLiteral("select ID from USER_REPORTS where NAME = ?"), {name});
    if (reports.empty()) {
        // Renamed or deleted while its window was open: no other report is computed in its place.
        messages.Say(messages.T(QStringLiteral("Report not found:")) + QLatin1Char(' ') + name);
        result.End = TUserReportRunEnd::ReportMissing;
        return result;
    }
    result.ReportId = reports.front().value(0).toInt();
    const std::vector<TUserReportLine> lines = ReadUserReportLines(db, result.ReportId);
    if (request.To < request.From) {
        messages.Say(messages.T(QStringLiteral("Period end date can not be earlier than the start date")));
        result.End = TUserReportRunEnd::PeriodReversed;
        return result;
    }
    const bool comparison = request.Comparison();
    if (comparison && request.To2 < request.From2) {
        messages.Say(
            messages.T(QStringLiteral("Comparison period end date can not be earlier than the start date")));
        result.End = TUserReportRunEnd::ComparisonReversed;
        return result;
    }
    const TUserReportSums sums1 = ReadUserReportSums(db, request.From, request.To);
    const TUserReportSums sums2 =
        comparison ? ReadUserReportSums(db, request.From2, request.To2) : TUserReportSums();
    // The chart is ordered by type and code, not by ID, so AccountValue has to compare IDs itself
    // to find the account stored first.
    std::vector<TUserReportAccount> chart;
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("select ID, CODE, ISPARENT, TYPEID from ACCOUNTS order by TYPEID, CODE, ID")))
        chart.push_back({row.value(0).toInt(), row.value(1).toString().trimmed(), row.value(2).toInt() != 0,
                         row.value(3).toInt()});
    const std::map<QString, int> departments = UserReportDepartments(db);
    const QString failure = messages.T(
        QStringLiteral("Unable to calculate the report as the error was found on the description line"));

    // The references objects below hold this same vector, so a row pushed here can be referred to
    // by the next line at once.
    std::vector<TUserReportRow>& rows = result.Rows;
    {
        TUserReportValueReferences references(departments, chart, sums1, rows, false, request.DepartmentId,
                                              messages);
        // Lines marked as not shown are computed and returned too, because other formulas may
        // refer to them.
        for (const TUserReportLine& line : lines) {
            TUserReportRow row;
            row.Line = line;
            row.ParentId = result.ReportId;
            if (!line.Calculation.isEmpty()) {
                double value = 0;
                if (!EvaluateUserReportExpression(SubstituteReferences(line.Calculation, references),
                                                  value)) {
                    messages.Say(failure + QLatin1Char(' ') + line.LineNo);
                    // The row is not added, so the failed line is absent from the result and from
                    // the comparison pass.
                    continue;
                }
                row.Value = value;
                row.TotalSum = UserReportValueText(value);
            }
            rows.push_back(row);
        }
    }
    if (comparison) {
        // The same formulas are read again with the second period's sums and Value2. The number of
        // rows no longer changes, so the loop may write to them while the references object reads
        // them.
        TUserReportValueReferences references(departments, chart, sums2, rows, true, request.DepartmentId,
                                              messages);
        for (TUserReportRow& row : rows) {
            if (row.Line.Calculation.isEmpty())
                continue;
            double value = 0;
            if (!EvaluateUserReportExpression(SubstituteReferences(row.Line.Calculation, references),
                                              value)) {
                messages.Say(failure + QLatin1Char(' ') + row.Line.LineNo);
                // Here the row stays with its first value. Value2 remains empty and counts as 0 in
                // later formulas and in the percentage.
                continue;
            }
            row.Value2 = value;
            row.TotalSum2 = UserReportValueText(value);
        }
        // Lines of plain text have neither value and get no percentage.
        for (TUserReportRow& row : rows)
            if (row.Value || row.Value2)
                row.Protsent = UserReportPercentText(row.Value.value_or(0), row.Value2.value_or(0));
    }
    // Reached when the report has no lines or all of its formulas failed.
    if (rows.empty()) {
        messages.Say(messages.T(QStringLiteral("No suitable transactions found in the period")));
        result.End = TUserReportRunEnd::NoRows;
    }
    return result;
}

// Tells by how much t1 differs from t2: 150 against 100 gives 50, and -50 against -100 gives -50.
// Values of different sign, or a zero on either side, give "0.00%", which also keeps the division
// from meeting 0.
QString UserReportPercentText(double t1, double t2)
{
    if (!((t1 > 0 && t2 > 0) || (t1 < 0 && t2 < 0)))
        return QStringLiteral("0.00%");
    const double raw = t1 * 100 / t2 - 100;
    // Huge ratios are answered before they reach Round; the test after it catches a value that
    // rounding lifts past 10000. No lower limit is needed, as two values of one sign can't give
    // less than -100.
    if (raw > 10000.5)
        return QStringLiteral("10000%..");
    const double p = double(Round(raw));
    if (p > 10000)
        return QStringLiteral("10000%..");
    return FormatFloat(QStringLiteral("# ### ##0.00"), p) + QLatin1Char('%');
}
