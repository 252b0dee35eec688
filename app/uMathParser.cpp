/*
 * Evaluates arithmetic formulas with a table-driven shift-reduce parser that computes values while
 * it reads, without building a tree. Parse takes the state on top of the stack and the current
 * token, looks up the action, and either shifts, which stacks the token and scans the next one, or
 * reduces, which replaces a production's symbols by their value. Syntax errors go into FErrorCode
 * and are reported through OnParseError; arithmetic failures only set FMathError. A result is
 * delivered only when neither is set, and each run of Parse starts by resetting all of this state.
 */
#include "app/uMathParser.h"

#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <charconv>
#include <cmath>

namespace {

using TToken = TMathParser::TToken;

// Left sides of the productions: expression, term, modulus term, power base, factor, atom.
enum TSymbol { E, T, M, P, F, A };

// A grammar rule as Reduce needs it: how many stack entries to take off and which symbol replaces
// them. Evaluate chooses the arithmetic by Number.
struct TProduction {
    int Number;
    int Length; // symbols popped
    TSymbol Left;
};

// E -> E + T | E - T | T; T -> T * M | T / M | M; M -> P ^ M | P | M mod M; P -> - F | F; F -> A;
// A -> ( E ) | number | function ( E ).
const TProduction Productions[] = {{1, 3, E},  {2, 3, E},  {3, 1, E},  {4, 3, T},   {5, 3, T},
                                   {6, 1, T},  {7, 3, M},  {8, 1, M},  {100, 3, M}, {9, 2, P},
                                   {10, 1, P}, {12, 1, F}, {14, 3, A}, {15, 1, A},  {16, 4, A}};

// The numbers have gaps (11 and 13 are absent, 100 stands apart), so the table is searched and not
// indexed.
const TProduction& ProductionOf(int number)
{
    for (const TProduction& p : Productions)
        if (p.Number == number)
            return p;
    throw Exception(QStringLiteral("Invalid reduction"));
}

// After a reduction to Left, with one of the From states uncovered on the stack, the parser enters
// state To.
struct TGoto {
    TSymbol Left;
    std::initializer_list<int> From;
    int To;
};

// The From states are those in which an operand may begin: 0 at the start, 9 and 20 after an
// opening bracket, 12 and 13 after plus and minus, 14 and 15 after times and divide, 16 after
// power, 40 after MOD, 5 after a sign. The state entered remembers the operator: a term after plus
// goes to 21, not to 2.
const TGoto Gotos[] = {
    {E, {0}, 1},
    {E, {9}, 19},
    {E, {20}, 28},
    {T, {0, 9, 20}, 2},
    {T, {12}, 21},
    {T, {13}, 22},
    {M, {0, 9, 12, 13, 20}, 3},
    {M, {14}, 23},
    {M, {15}, 24},
    {M, {16}, 25},
    {M, {40}, 80},
    {P, {0, 9, 12, 13, 14, 15, 16, 20, 40}, 4},
    {F, {0, 9, 12, 13, 14, 15, 16, 20, 40}, 6},
    {F, {5}, 17},
    {A, {0, 5, 9, 12, 13, 14, 15, 16, 20, 40}, 8},
};

// Error carries a code for OnParseError; Stop fails the formula as a math error, without a code
// and so without that event.
enum class TDo { Shift, Reduce, Accept, Error, Stop };

struct TAction {
    TToken Token;
    TDo Do;
    int Arg; // the state shifted to, the production reduced by, or the error code
};

// One row per group of states: the listed tokens' actions and the action for any other token.
struct TActionRow {
    std::initializer_list<int> States;
    std::initializer_list<TAction> Actions;
    TDo OtherDo;
    int OtherArg;
};

// Precedence lies in which states shift: in 2+3*4 the parser is in state 21 (E + T) when it meets
// "*", shifts it, and adds only after 3*4 is reduced, giving 14. Power groups from the right,
// 2^3^2 being 2^9, because state 4 shifts another "^". A sign belongs to the base, so -2^2 has the
// base -2. Error 3 means an operand was expected, 4 an operator or the end, 5 a bracket after a
// function name, 6 an operator or closing bracket.
const TActionRow ActionTable[] = {
    {{0, 9, 12, 13, 14, 15, 16, 20, 40},
     {{TToken::Number, TDo::Shift, 10},
      {TToken::Function, TDo::Shift, 11},
      {TToken::Minus, TDo::Shift, 5},
      {TToken::Open, TDo::Shift, 9},
      {TToken::Exclamation, TDo::Stop, 0}},
     TDo::Error,
     3},
    {{1},
     {{TToken::End, TDo::Accept, 0}, {TToken::Plus, TDo::Shift, 12}, {TToken::Minus, TDo::Shift, 13}},
     TDo::Error,
     4},
    {{2}, {{TToken::Times, TDo::Shift, 14}, {TToken::Divide, TDo::Shift, 15}}, TDo::Reduce, 3},
    {{3}, {{TToken::Mod, TDo::Shift, 40}}, TDo::Reduce, 6},
    {{4}, {{TToken::Power, TDo::Shift, 16}}, TDo::Reduce, 8},
    {{5},
     {{TToken::Number, TDo::Shift, 10}, {TToken::Function, TDo::Shift, 11}, {TToken::Open, TDo::Shift, 9}},
     TDo::Error,
     3},
    {{6}, {}, TDo::Reduce, 10},
    {{8}, {}, TDo::Reduce, 12},
    {{10}, {}, TDo::Reduce, 15},
    {{11}, {{TToken::Open, TDo::Shift, 20}}, TDo::Error, 5},
    {{17}, {}, TDo::Reduce, 9},
    {{19},
     {{TToken::Plus, TDo::Shift, 12}, {TToken::Minus, TDo::Shift, 13}, {TToken::Close, TDo::Shift, 27}},
     TDo::Error,
     6},
    {{21}, {{TToken::Times, TDo::Shift, 14}, {TToken::Divide, TDo::Shift, 15}}, TDo::Reduce, 1},
    {{22}, {{TToken::Times, TDo::Shift, 14}, {TToken::Divide, TDo::Shift, 15}}, TDo::Reduce, 2},
    {{23}, {}, TDo::Reduce, 4},
    {{24}, {}, TDo::Reduce, 5},
    {{25}, {}, TDo::Reduce, 7},
    {{27}, {}, TDo::Reduce, 14},
    {{28},
     {{TToken::Plus, TDo::Shift, 12}, {TToken::Minus, TDo::Shift, 13}, {TToken::Close, TDo::Shift, 29}},
     TDo::Error,
     6},
    {{29}, {}, TDo::Reduce, 16},
    {{80}, {}, TDo::Reduce, 100},
};

TAction ActionOf(int state, TToken token)
{
    for (const TActionRow& row : ActionTable)
        for (int s : row.States)
            if (s == state) {
                for (const TAction& a : row.Actions)
                    if (a.Token == token)
                        return a;
                // Rows whose other action is a reduction do not examine a wrong token; it is
                // reported once the reductions reach a state that has an error action.
                return {token, row.OtherDo, row.OtherArg};
            }
    throw Exception(QStringLiteral("Bad token state"));
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Nearest whole number, an exact half to the even neighbour: MOD's operands, which are counts.
long double RoundHalfEven(long double x)
{
    // Examples: 2.5 gives 2 and 3.5 gives 4. For -2.5 the floor is -3, which is odd, so the result
    // is -2.
    const long double down = std::floor(x);
    const long double diff = x - down;
    if (diff > 0.5L)
        return down + 1;
    if (diff < 0.5L)
        return down;
    return std::fmod(down, 2.0L) == 0 ? down : down + 1;
}

} // namespace

TMathParser::TMathParser(QObject* owner) : QObject(owner) {}

// Reads one token from FPosition into FToken, with its value or function name. Variables are
// resolved here, so the grammar sees them as plain numbers. A failure is left in the error fields,
// which end the loop in Parse before the token is used.
void TMathParser::ScanToken()
{
    const QString& s = ParseString;
    while (FPosition < s.size() && s[FPosition] == QLatin1Char(' '))
        ++FPosition;
    // Cleared for every token, because Shift stacks both fields whatever the token is.
    FTokenValue = 0;
    FTokenName.clear();
    if (FPosition >= s.size()) {
        FToken = TToken::End;
        return;
    }
    QChar c = s[FPosition];
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        c = c.toUpper();
    if (c == QLatin1Char('!')) {
        FToken = TToken::Exclamation;
        return;
    }
    if (IsDigit(c) || c == QLatin1Char('.')) {
        int i = FPosition;
        QString text;
        bool point = false, digit = false;
        // A second point ends the number: "1.2.3" gives 1.2 and then .3, two numbers in a row,
        // which the action table answers with error 4.
        while (i < s.size() && (IsDigit(s[i]) || (s[i] == QLatin1Char('.') && !point))) {
            point = point || s[i] == QLatin1Char('.');
            digit = digit || IsDigit(s[i]);
            text += s[i++];
        }
        if (!digit) {
            FToken = TToken::Bad;
            return;
        }
        if (i < s.size() && (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e'))) {
            text += QLatin1Char('E');
            ++i;
            if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
                text += s[i++];
            // At most four exponent digits are taken; a fifth would start a new number.
            for (int n = 0; n < 4 && i < s.size() && IsDigit(s[i]); ++n)
                text += s[i++];
        }
        if (text.startsWith(QLatin1Char('.')))
            text.prepend(QLatin1Char('0'));
        // The text holds only digits, one point, "E" and a sign; it is read with the point as the
        // decimal separator whatever the process's locale says.
        const QByteArray latin = text.toLatin1();
        const char* const last = latin.constData() + latin.size();
        long double value = 0;
        const auto [end, ec] = std::from_chars(latin.constData(), last, value);
        // The whole text must be used up: for "2E" the conversion stops before the "E", so it is a
        // bad number. Values out of range end here too.
        if (ec != std::errc() || end != last || !std::isfinite(value)) {
            FMathError = true;
            FErrorCode = ErrBadNumber;
            return;
        }
        FToken = TToken::Number;
        FTokenValue = value;
        FPosition = i;
        return;
    }
    if (IsAsciiLetter(c)) {
        int i = FPosition;
        while (i < s.size() && (IsAsciiLetter(s[i]) || IsDigit(s[i]) || s[i] == QLatin1Char('_')))
            ++i;
        const QString name = s.mid(FPosition, i - FPosition);
        const QString upper = name.toUpper();
        FPosition = i;
        static const char* const functions[] = {"ABS",   "ATAN", "COS",  "EXP", "LN",
                                                "ROUND", "SIN",  "SQRT", "SQR", "TRUNC"};
        // Function names and MOD are tested before variables, so a variable of such a name is
        // never asked for. Whole names are compared, so SQR and SQRT do not get in each other's
        // way.
        for (const char* f : functions)
            if (upper == QLatin1String(f)) {
                FToken = TToken::Function;
                FTokenName = upper;
                return;
            }
        if (upper == QLatin1String("MOD")) {
            FToken = TToken::Mod;
            return;
        }
        // An unknown name stays a bad token unless the handler finds it. The handler gets the name
        // as typed, not in capitals.
        FToken = TToken::Bad;
        if (OnGetVar) {
            long double value = FTokenValue;
            bool found = false;
            try {
                OnGetVar(this, name, value, found);
            } catch (...) {
                // The owner's failure fails the formula.
                FMathError = true;
                // Ends the loop without an error code, so OnParseError is not raised for it.
                FStopped = true;
                return;
            }
            if (found) {
                FToken = TToken::Number;
                FTokenValue = value;
            }
        }
        return;
    }
    ++FPosition;
    switch (c.unicode()) {
    case '(':
        FToken = TToken::Open;
        return;
    case ')':
        FToken = TToken::Close;
        return;
    case '*':
        FToken = TToken::Times;
        return;
    case '+':
        FToken = TToken::Plus;
        return;
    case '-':
        FToken = TToken::Minus;
        return;
    case '/':
        FToken = TToken::Divide;
        return;
    case '^':
        FToken = TToken::Power;
        return;
    default:
        FToken = TToken::Bad;
        return;
    }
}

void TMathParser::Push(int state, long double value, const QString& funcName)
{
    // Only shifting can fill the stack during a parse, for example through deeply nested brackets,
    // since every reduction takes off at least one entry before it pushes.
    if (FCount >= StackSize) {
        FErrorCode = ErrStackFull;
        return;
    }
    FStack[FCount++] = TEntry{state, value, funcName};
}

void TMathParser::Shift(int state)
{
    // Stacked before the next scan, which overwrites both fields. After a full stack nothing more
    // is scanned, so the error code stays as set.
    Push(state, FTokenValue, FTokenName);
    if (FErrorCode == 0)
        ScanToken();
}

int TMathParser::GotoState(int left) const
{
    // The production's symbols must already be off the stack, so that the state before them is on
    // top. When the 3 of 2+3 is reduced, state 10 is gone, 12 is on top, and an atom there leads
    // to state 8.
    const int from = FStack[FCount - 1].State;
    for (const TGoto& g : Gotos)
        if (g.Left == left)
            for (int s : g.From)
                if (s == from)
                    return g.To;
    throw Exception(QStringLiteral("Bad token state"));
}

// An operation whose value overflowed to infinity (or is not a number) is a math error.
long double TMathParser::Checked(long double value)
{
    if (!std::isfinite(value)) {
        // The flag alone does not stop the parse; it goes on with 0, so a syntax error further on
        // is still found and reported, as in "1/0+".
        FMathError = true;
        return 0;
    }
    return value;
}

long double TMathParser::Function(const QString& name, long double x)
{
    // Sets the math error when x lies outside the bound on either side; the bound itself is
    // allowed.
    auto within = [this](long double x, long double bound) {
        if (x < -bound || x > bound) {
            FMathError = true;
            return false;
        }
        return true;
    };
    if (name == QLatin1String("ABS"))
        return std::fabs(x);
    if (name == QLatin1String("ATAN"))
        return std::atan(x);
    if (name == QLatin1String("COS"))
        return within(x, 9e18L) ? std::cos(x) : 0;
    if (name == QLatin1String("EXP"))
        return within(x, 11356) ? std::exp(x) : 0;
    if (name == QLatin1String("LN")) {
        if (x <= 0) {
            FMathError = true;
            return 0;
        }
        return std::log(x);
    }
    // The formulas' amounts are money: ROUND rounds as all money is rounded, halves away from zero on
    // the decimal value (ROUND(2.5) = 3, ROUND(-2.5) = -3, ROUND(4.725 * 100) = 473).
    if (name == QLatin1String("ROUND"))
        return within(x, 1e9L) ? RoundMoney(double(x), 1) : 0;
    if (name == QLatin1String("SIN"))
        return within(x, 9e18L) ? std::sin(x) : 0;
    if (name == QLatin1String("SQRT")) {
        if (x < 0) {
            FMathError = true;
            return 0;
        }
        return std::sqrt(x);
    }
    if (name == QLatin1String("SQR"))
        return within(x, 1e2466L) ? x * x : 0;
    // Cuts toward zero: -2.7 gives -2.
    if (name == QLatin1String("TRUNC"))
        return within(x, 1e9L) ? std::trunc(x) : 0;
    // Reached when a name is in ScanToken's list but has no branch here; a new function needs
    // both.
    throw Exception(QStringLiteral("Invalid reduction"));
}

// operands points at the production's symbols, leftmost first.
long double TMathParser::Evaluate(int production, const TEntry* operands)
{
    switch (production) {
    case 1:
        return Checked(operands[0].Value + operands[2].Value);
    case 2:
        return Checked(operands[0].Value - operands[2].Value);
    case 4:
        return Checked(operands[0].Value * operands[2].Value);
    case 5:
        if (operands[2].Value == 0) {
            FMathError = true;
            return 0;
        }
        return Checked(operands[0].Value / operands[2].Value);
    case 7: {
        // Power as e^(M ln P): only for a base above 0 and an exponent of the result within range.
        const long double base = operands[0].Value, exponent = operands[2].Value;
        if (base <= 0) {
            FMathError = true;
            return 0;
        }
        const long double t = exponent * std::log(base);
        // Written as a negation so that a value that is not a number is refused as well.
        if (!(t >= -11356 && t <= 11356)) {
            FMathError = true;
            return 0;
        }
        return Checked(std::exp(t));
    }
    case 9:
        return -operands[1].Value;
    case 14:
        return operands[1].Value;
    case 16:
        return Checked(Function(operands[0].FuncName, operands[2].Value));
    case 100: {
        // Both operands to whole 64-bit numbers, halves to even; the remainder takes the left's sign.
        const long double a = RoundHalfEven(operands[0].Value), b = RoundHalfEven(operands[2].Value);
        const long double limit = 9223372036854775807.0L;
        // The divisor is tested after rounding, so 5 MOD 0.4 is a math error. By the same rounding
        // 7.5 MOD 2 is 8 MOD 2, which is 0.
        if (!(std::fabs(a) <= limit && std::fabs(b) <= limit) || b == 0) {
            FMathError = true;
            return 0;
        }
        const qint64 left = qint64(a), right = qint64(b);
        // Division by -1 leaves no remainder, and in C++ the "%" of the smallest 64-bit number by
        // -1 is undefined, so it is not used for this divisor. -7 MOD 3 gives -1.
        return right == -1 ? 0 : static_cast<long double>(left % right);
    }
    default: // 3, 6, 8, 10, 12, 15: the value passes up
        return operands[0].Value;
    }
}

void TMathParser::Reduce(int production)
{
    const TProduction& p = ProductionOf(production);
    // Four entries suffice for the longest production, function ( E ).
    TEntry operands[4];
    for (int i = 0; i < p.Length; ++i)
        operands[i] = FStack[FCount - p.Length + i];
    // The entries come off before GotoState looks at the top. For 2+3 the three entries are
    // replaced by 5, state 0 is uncovered, and the sum enters state 1.
    FCount -= p.Length;
    const long double value = Evaluate(production, operands);
    Push(GotoState(p.Left), value);
}

void TMathParser::Parse()
{
    // A failure of any kind, an exception included, leaves the failed state, never an older result.
    ParseFailed = true;
    ParseResult = 0;
    FPosition = 0;
    FCount = 0;
    FErrorCode = 0;
    FMathError = false;
    FStopped = false;
    FAccepted = false;
    // The start state stays at the bottom throughout, so there is always a state to look up. An
    // empty formula meets the end token here and gets error 3.
    Push(0, 0);
    ScanToken();
    while (FErrorCode == 0 && !FAccepted && !FStopped) {
        const TAction action = ActionOf(FStack[FCount - 1].State, FToken);
        switch (action.Do) {
        case TDo::Shift:
            Shift(action.Arg);
            break;
        case TDo::Reduce:
            Reduce(action.Arg);
            break;
        case TDo::Accept:
            FAccepted = true;
            break;
        case TDo::Error:
            FErrorCode = action.Arg;
            break;
        case TDo::Stop: // "!" where an operand belongs
            FMathError = true;
            FStopped = true;
            break;
        }
    }
    // The handler runs while ParseFailed is still true and ParseResult 0.
    if (FErrorCode != 0 && OnParseError)
        OnParseError(this, FErrorCode);
    // FStopped needs no test, as it is only set together with FMathError. After acceptance the top
    // entry is the whole expression, so its value is the result.
    if (!FMathError && FErrorCode == 0) {
        ParseFailed = false;
        ParseResult = FStack[FCount - 1].Value;
    }
}
