#pragma once
// The exception kinds the program raises and catches. Every message is a QString; what() gives
// the UTF-8 form for logs and test output.

#include <QString>
#include <QByteArray>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }
    // The class name as the application-wide handler compares it ("EDatabaseError", ...).
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    QString FMessage;
    QByteArray FUtf8;
};

#define ZOLBEK_EXCEPTION_CLASS(Name, Base)                                                                   \
    class Name : public Base {                                                                               \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        const char* ClassName() const noexcept override { return #Name; }                                    \
    };

// A silent abort: unwinds to the nearest handler, which shows nothing.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    const char* ClassName() const noexcept override { return "EAbort"; }
};

ZOLBEK_EXCEPTION_CLASS(EConvertError, Exception)
ZOLBEK_EXCEPTION_CLASS(EVariantError, Exception)
ZOLBEK_EXCEPTION_CLASS(EInOutError, Exception)
ZOLBEK_EXCEPTION_CLASS(EDatabaseError, Exception)
// Arithmetic failures, such as rounding NaN or a value out of the integer range.
ZOLBEK_EXCEPTION_CLASS(EMathError, Exception)
ZOLBEK_EXCEPTION_CLASS(EInvalidOp, EMathError)

// An error reported by the database engine; carries the engine's code and the statement.
class EEngineError : public EDatabaseError {
public:
    EEngineError(QString message, int errorCode, QString statement = {})
        : EDatabaseError(std::move(message)), FErrorCode(errorCode), FStatement(std::move(statement))
    {
    }
    int ErrorCode() const noexcept { return FErrorCode; }
    const QString& Statement() const noexcept { return FStatement; }
    const char* ClassName() const noexcept override { return "EEngineError"; }

private:
    int FErrorCode;
    QString FStatement;
};

// The database layer's own failures: a program fault or a lost unit of work that must reach the user
// and the problem log. They derive from EDatabaseError (whoever catches that catches them) but carry
// their own class names, so the application handler's rule of ignoring exactly "EDatabaseError"
// never swallows them.
class EDatabaseFailure : public EDatabaseError {
public:
    explicit EDatabaseFailure(QString message, QString statement = {})
        : EDatabaseError(std::move(message)), FStatement(std::move(statement))
    {
    }
    const QString& Statement() const noexcept { return FStatement; }
    const char* ClassName() const noexcept override { return "EDatabaseFailure"; }

private:
    QString FStatement;
};
// A field name that the dataset does not have (a misspelt name in a handler).
ZOLBEK_EXCEPTION_CLASS(EFieldNotFound, EDatabaseFailure)
// A commit that rolled the whole transaction back because a part of it had failed.
ZOLBEK_EXCEPTION_CLASS(ETransactionRolledBack, EDatabaseFailure)
// The connection to the database server was lost before the work under way ended: the server undid
// the unfinished transaction with the lost session, so nothing of it was kept.
ZOLBEK_EXCEPTION_CLASS(EConnectionLost, EDatabaseFailure)
// The connection to the database server was lost after a commit (or a write outside a transaction)
// was sent and before its answer came: the changes may or may not have been kept. Never to be told
// as a failed save.
ZOLBEK_EXCEPTION_CLASS(ECommitOutcomeUnknown, EDatabaseFailure)
// A statement stopped by its connection's statement pump (the user's Stop): nothing of it was kept.
ZOLBEK_EXCEPTION_CLASS(EStatementStopped, EDatabaseFailure)

// The statement an error carries (an engine error's or a database failure's); empty otherwise.
inline QString StatementOf(const Exception& e)
{
    if (const auto* engine = dynamic_cast<const EEngineError*>(&e))
        return engine->Statement();
    if (const auto* failure = dynamic_cast<const EDatabaseFailure*>(&e))
        return failure->Statement();
    return {};
}

// Raises a silent abort.
[[noreturn]] inline void Abort()
{
    throw EAbort();
}
