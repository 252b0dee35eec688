#pragma once
// TMathParser: evaluates one arithmetic formula of a statement layout, a user report or a VAT
// declaration definition. A shift-reduce parser driven by fixed action and goto tables over
// extended (80-bit) precision, with a stack of at most 15 entries, the functions ABS, ATAN, COS,
// EXP, LN, ROUND, SIN, SQRT, SQR and TRUNC, the operator MOD, and names whose values the owner
// supplies through OnGetVar. ROUND is the money rounding to whole units (RoundMoney); MOD takes its
// operands to whole numbers with an exact half to the even neighbour.
//
// Syntax errors (codes below) call OnParseError; math errors (division by zero, a power or function
// argument out of range, "!" where an operand belongs) only fail the parse. A failed parse always
// reads ParseFailed true and ParseResult 0, whatever went wrong: an overflow to infinity and an
// exception from OnGetVar fail it too instead of leaving the previous result standing.

#include <QObject>
#include <QString>
#include <functional>

class TMathParser : public QObject {
public:
    // Error codes passed to OnParseError.
    enum : int {
        ErrStackFull = 1,        // the formula needs more than 15 stack entries
        ErrOperandExpected = 3,  // an operand was expected and something else came
        ErrOperatorExpected = 4, // after a complete formula came something other than "+", "-", end
        ErrOpenExpected = 5,     // a function name not followed by "("
        ErrCloseExpected = 6,    // inside parentheses something other than "+", "-", ")"
        ErrBadNumber = 7         // a number does not convert
    };
    static constexpr int StackSize = 15;

    using TGetVarEvent =
        std::function<void(TMathParser* sender, const QString& varName, long double& value, bool& found)>;
    using TParseErrorEvent = std::function<void(TMathParser* sender, int parseError)>;

    explicit TMathParser(QObject* owner = nullptr);

    QString ParseString;
    TGetVarEvent OnGetVar;
    TParseErrorEvent OnParseError;

    // Parses and evaluates ParseString.
    void Parse();
    bool ParseFailed = false;
    long double ParseResult = 0;

    // The token kinds the tables are written in.
    enum class TToken {
        Plus,
        Minus,
        Times,
        Divide,
        Power,
        Open,
        Close,
        Number,
        Function,
        Mod,
        End,
        Bad,
        Exclamation
    };

private:
    struct TEntry {
        int State = 0;
        long double Value = 0;
        QString FuncName;
    };

    void ScanToken();
    void Push(int state, long double value, const QString& funcName = {});
    void Shift(int state);
    void Reduce(int production);
    int GotoState(int left) const;
    long double Evaluate(int production, const TEntry* operands);
    long double Checked(long double value);
    long double Function(const QString& name, long double x);

    int FPosition = 0; // 0-based index of the next character
    TToken FToken = TToken::End;
    long double FTokenValue = 0;
    QString FTokenName;
    int FErrorCode = 0;
    bool FMathError = false;
    bool FStopped = false; // by "!" where an operand belongs, or by a failing OnGetVar
    bool FAccepted = false;
    TEntry FStack[StackSize];
    int FCount = 0;
};
