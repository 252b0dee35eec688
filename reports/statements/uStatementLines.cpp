/*
 * Reads, checks, saves and deletes statement lines in REPORTDESCS, and evaluates their formulas
 * over values held in memory. SplitFormula is the one reading of a formula that the search for
 * users of a code and the evaluation share, while the editor's check walks the text by itself
 * under the same term limit. Both the save and the delete claim the table inside a transaction and
 * run their checks under that claim before they write. Evaluation touches no database:
 * RunFormulaPasses repeats ProcessLines over the same vector, and each pass builds on the values
 * the earlier ones stored.
 */
#include "reports/statements/uStatementLines.h"

#include "app/uMathParser.h"
#include "platform/db/uDatabase.h"

#include <algorithm>

namespace {

// Reads by position, so the order here must match the select list in FinLineColumns; a column
// added in one place must be added in the other.
TStatementLine FinLineOfRow(const QVariantList& r)
{
    TStatementLine line;
    line.ReportId = r.value(0).toInt();
    line.Id = r.value(1).toInt();
    line.Nr = r.value(2).toString();
    line.Description = r.value(3).toString();
    line.TypeId = r.value(4).toInt();
    line.Formula = r.value(5).toString();
    line.Condition = r.value(6).toInt();
    line.Style = r.value(7).toInt();
    return line;
}

// Ends in a space because callers append their where clause directly.
const QString FinLineColumns = QStringLiteral(
    "select REPORTID, ID, NR, DESCRIPTION, TYPEID, FORMULA, CONDITION, STYLE from REPORTDESCS ");

bool FinHasTerm(const QString& formula)
{
    return formula.contains(QLatin1Char('#'));
}

// A value as the arithmetic text takes it: plain decimal, up to 15 significant digits.
QString FinNumberText(double value)
{
    // The 'g' format turns to an exponent for very large or very small values, and the text must
    // not hold one. So 1e15 is rewritten as 1000000000000000.00, and 0.00001 as 0.00.
    QString text = QString::number(value, 'g', 15);
    if (text.contains(QLatin1Char('e')))
        text = QString::number(value, 'f', 2);
    return text;
}

} // namespace

std::vector<TStatementLine> ReadStatementLines(TDatabase& db, int reportId)
{
    std::vector<TStatementLine> lines;
    for (const QVariantList& r :
         db.ExecuteRows(FinLineColumns + QStringLiteral("where REPORTID = ? and ID > 0"), {reportId}))
        lines.push_back(FinLineOfRow(r));
    // Ordered here, as text by code point, so both engines print the same order.
    std::stable_sort(lines.begin(), lines.end(), [](const TStatementLine& a, const TStatementLine& b) {
        // The id breaks ties, so lines with equal codes still come out in a fixed order.
        const int c = QString::compare(a.Nr, b.Nr);
        return c != 0 ? c < 0 : a.Id < b.Id;
    });
    return lines;
}

std::optional<std::vector<TFormulaTerm>> SplitFormula(const QString& formula)
{
    std::vector<TFormulaTerm> terms;
    bool minus = false;
    // Points into the vector, which may reallocate when it grows; it is therefore set again right
    // after each push_back.
    TFormulaTerm* current = nullptr;
    QChar previous;
    for (const QChar c : formula) {
        if (c == QLatin1Char('#')) {
            // Tested before the term is added, so 99 terms pass and the hundredth "#" gives up the
            // whole formula.
            if (int(terms.size()) == MaxFormulaTerms)
                return std::nullopt;
            TFormulaTerm term;
            term.Minus = minus;
            // Sign records only what stands directly before the "#", unlike Minus. In #1-#2#3 the
            // signs are null, '-', null, while Minus is false, true, true.
            if (previous == QLatin1Char('+') || previous == QLatin1Char('-'))
                term.Sign = previous;
            terms.push_back(term);
            current = &terms.back();
        } else if (c == QLatin1Char('+') || c == QLatin1Char('-')) {
            minus = c == QLatin1Char('-');
            // Characters between an operator and the next "#" are dropped: #1+5 yields the single
            // term 1.
            current = nullptr;
        } else if (current) {
            current->Code += c;
        }
        previous = c;
    }
    return terms;
}

TFormulaCheck CheckLayoutFormula(const QString& formula, const QStringList& layoutCodes)
{
    TFormulaCheck check;
    if (formula.isEmpty())
        return check;
    // The same bound as in SplitFormula, so a formula that passes here can also be split.
    if (formula.count(QLatin1Char('#')) > MaxFormulaTerms) {
        check.Valid = false;
        check.Problems.push_back({TFormulaProblem::TooManyTerms, {}});
        return check;
    }
    // The first character doubled in front, so that the walk below completes a term at each "#"
    // (and at the end) with the character before it as the term's operator.
    const QString t = formula.left(1) + formula.left(1) + formula;
    const auto at = [&](int i) { return i >= 0 && i < t.size() ? QString(t[i]) : QString(); };
    QString pending;
    // Runs one step past the end, where both characters are empty, to complete the last term. For
    // #100+#110 the text is ###100+#110: at i = 7 pending is "#100" and p is "+", so 100 is looked
    // up; at i = 12 pending is "#110" and p is empty, so 110 is looked up with no operator to
    // judge.
    for (int i = 1; i <= int(t.size()) + 1; ++i) {
        const QString c = at(i), p = at(i - 1);
        if (c != QLatin1String("#") && !p.isEmpty()) {
            pending += p;
            continue;
        }
        if (i < 3 || pending.isEmpty())
            continue;
        const QString code = pending.mid(1);
        pending.clear();
        if (!layoutCodes.contains(code)) {
            check.Valid = false;
            check.Problems.push_back({TFormulaProblem::NotFound, code});
        }
        if (!p.isEmpty() && p != QLatin1String("+") && p != QLatin1String("-"))
            check.Problems.push_back({TFormulaProblem::BadOperator, {}});
    }
    return check;
}

QStringList LinesUsingCode(TDatabase& db, int reportId, const QString& code)
{
    QStringList users;
    if (code.isEmpty())
        return users;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select NR, FORMULA from REPORTDESCS where REPORTID = ? and "
                                       "occurs(?, FORMULA) > 0 order by NR, ID"),
                        {reportId, code})) {
        // The query only narrows the candidates; the exact comparison of split codes decides, so
        // #100 does not count as a use of 10.
        const auto terms = SplitFormula(r.value(1).toString());
        if (terms &&
            std::any_of(terms->begin(), terms->end(), [&](const TFormulaTerm& t) { return t.Code == code; }))
            users << r.value(0).toString();
    }
    return users;
}

TLineSaveResult SaveStatementLine(TDatabase& db, TStatementLine line, bool formulaEnabled)
{
    TLineSaveResult result;
    if (!formulaEnabled)
        line.Formula.clear();
    TTransaction tx(db);
    // Claimed before the checks, so that the codes they read still hold when the row is written.
    db.ClaimWrites(QStringLiteral("REPORTDESCS"));
    // The line's own id is left out, so saving it again under an unchanged code is no conflict.
    result.CodeTaken =
        db.ExecuteScalar(
              QStringLiteral("select count(*) from REPORTDESCS where NR = ? and REPORTID = ? and ID <> ?"),
              {line.Nr, line.ReportId, line.Id})
            .toInt() > 0;
    QStringList codes;
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("select NR from REPORTDESCS where REPORTID = ?"), {line.ReportId}))
        codes << r.value(0).toString();
    result.Formula = CheckLayoutFormula(line.Formula, codes);
    result.NoCode = line.Nr.isEmpty();
    if (result.CodeTaken || !result.Formula.Valid || result.NoCode)
        return result;
    // The order serves both statements below; each appends its own last parameter, REPORTID for
    // the insert and ID for the update. An update therefore never moves a line to another layout.
    const QVariantList values = {line.Nr,      line.Description, line.TypeId,
                                 line.Formula, line.Condition,   line.Style};
    if (line.Id == 0) {
        db.Execute(QStringLiteral("insert into REPORTDESCS (NR, DESCRIPTION, TYPEID, FORMULA, CONDITION, "
                                  "STYLE, REPORTID) values (?, ?, ?, ?, ?, ?, ?)"),
                   values + QVariantList{line.ReportId});
        line.Id = int(db.LastInsertId());
    } else {
        db.Execute(QStringLiteral("update REPORTDESCS set NR = ?, DESCRIPTION = ?, TYPEID = ?, FORMULA = ?, "
                                  "CONDITION = ?, STYLE = ? where ID = ?"),
                   values + QVariantList{line.Id});
    }
    tx.Commit();
    result.Saved = true;
    result.Id = line.Id;
    return result;
}

QString LayoutAccountColumn(int reportId)
{
    // An account names its cash-flow line apart from its statement line.
    return reportId == slCashFlow ? QStringLiteral("CASHFLOWID") : QStringLiteral("REPORTDESCID");
}

TLineDeleteResult DeleteStatementLine(TDatabase& db, int lineId, const std::function<bool()>& confirm)
{
    TLineDeleteResult result;
    const auto rows = db.ExecuteRows(FinLineColumns + QStringLiteral("where ID = ?"), {lineId});
    if (rows.empty())
        return result;
    const TStatementLine line = FinLineOfRow(rows.front());
    const auto tied = [&] {
        // A column name cannot be a bound parameter, so it is put into the text; it is one of two
        // fixed names.
        return db.ExecuteScalar(QStringLiteral("select count(*) from ACCOUNTS where %1 = ?")
                                    .arg(LayoutAccountColumn(line.ReportId)),
                                {lineId})
                   .toInt() > 0;
    };
    result.TiedToAccounts = tied();
    // The income-statement list stops at its first refusal.
    if (!(result.TiedToAccounts && line.ReportId == slIncomeStatement))
        result.UsedBy = LinesUsingCode(db, line.ReportId, line.Nr);
    // confirm stands last so that it runs only when nothing refuses, and before the transaction,
    // so that no claim is held while it waits for an answer. A declined confirmation returns the
    // same result as an id with no row.
    if (result.TiedToAccounts || !result.UsedBy.isEmpty() || !confirm())
        return result;
    TTransaction tx(db);
    db.ClaimWrites(QStringLiteral("REPORTDESCS"));
    // Checked again under the claim: another workstation may have tied an account meanwhile.
    result.TiedToAccounts = tied();
    result.UsedBy = LinesUsingCode(db, line.ReportId, line.Nr);
    if (result.TiedToAccounts || !result.UsedBy.isEmpty())
        return result;
    db.Execute(QStringLiteral("delete from REPORTDESCS where ID = ?"), {lineId});
    tx.Commit();
    result.Deleted = true;
    return result;
}

// True means the type may not change. The cheap tests come first, so an unsaved line or one of
// another type costs no query.
bool LineTypeLocked(TDatabase& db, const TStatementLine& line)
{
    return line.Id > 0 && line.TypeId == ltAccounts &&
           db.ExecuteScalar(QStringLiteral("select count(ID) from ACCOUNTS where %1 = ?")
                                .arg(LayoutAccountColumn(line.ReportId)),
                            {line.Id})
                   .toInt() > 0;
}

TPassResult ProcessLines(std::vector<TPassLine>& lines)
{
    TPassResult result;
    TMathParser parser;
    for (TPassLine& line : lines) {
        if (line.Formula.trimmed().isEmpty())
            continue;
        result.SawFormula = true;
        if (!FinHasTerm(line.Formula))
            continue;
        const auto terms = SplitFormula(line.Formula);
        if (!terms)
            continue;
        bool ready = true;
        QString text;
        for (const TFormulaTerm& term : *terms) {
            // The first line with the code wins when codes repeat.
            const auto it = std::find_if(lines.begin(), lines.end(),
                                         [&](const TPassLine& l) { return l.Nr == term.Code; });
            // Only the value is tested, not whether that line's own formula still waits, so a
            // formula line should enter without a value. The loop goes on after a miss so that
            // AnyTermFound still reflects the other terms.
            if (it == lines.end() || !it->Value) {
                ready = false;
                continue;
            }
            result.AnyTermFound = true;
            // The term's own sign, so that #1-#2#3 subtracts the third term as the split reads it.
            if (term.Minus)
                text += QLatin1Char('-');
            else if (!text.isEmpty())
                text += QLatin1Char('+');
            // A negative value in parentheses: the parser takes no second sign after a leading one.
            text += *it->Value < 0 ? QLatin1Char('(') + FinNumberText(*it->Value) + QLatin1Char(')')
                                   : FinNumberText(*it->Value);
        }
        if (!ready)
            continue;
        parser.ParseString = text;
        parser.Parse();
        if (parser.ParseFailed)
            continue;
        line.Value = double(parser.ParseResult);
        // The emptied formula marks the line as done; if it stayed, RunFormulaPasses would count
        // the line as waiting and never end.
        line.Formula.clear();
        ++result.Evaluated;
    }
    return result;
}

bool RunFormulaPasses(std::vector<TPassLine>& lines)
{
    const auto waiting = [&] {
        return std::any_of(lines.begin(), lines.end(),
                           [](const TPassLine& l) { return FinHasTerm(l.Formula); });
    };
    // Each further round needs at least one formula emptied, so the loop ends. If A is #B, B is #C
    // and C holds 5, in that order, the first pass gives B its 5 and the second gives A the same.
    // On failure, values already computed stay in the lines.
    while (waiting()) {
        // A pass that evaluates nothing changes nothing, so the next one would not either.
        if (ProcessLines(lines).Evaluated == 0)
            return false;
    }
    return true;
}
