#pragma once
// The log of the data verification and the unit of work of each of its steps.
//
// Every line goes to the verification window's memo through the sink (which adds the time and
// " >>> "). Headings and messages are translated under "Main" unless a step names another form;
// "...OK" and the empty separator are not. Development mode adds the steps' headings, their "...OK"
// lines and the error line.
//
// A repair step is one transaction begun with its write claim: a step that fails is rolled back
// alone, the error line and the engine's message are logged (in every mode, so that a failed repair
// is never taken for a done one) and the run goes on with the next step.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>
#include <functional>

class TDatabase;

namespace VerificationText {
inline const char* const Section = "Main";
inline const char* const Ok = "...OK";
inline const char* const ErrorLine = "*** ERROR *** UNABLE TO EXECUTE THE ACTION ABOVE!";
} // namespace VerificationText

class TVerificationLog {
public:
    using TTranslate = std::function<QString(const QString& text, const QString& formName)>;
    TVerificationLog(std::function<void(const QString&)> sink, TTranslate translate, bool development);

    bool Development() const { return FDevelopment; }
    // A line as it stands.
    void Line(const QString& text) const;
    // The text translated under the form name.
    QString T(const QString& text, const QString& formName = QLatin1String(VerificationText::Section)) const;
    // A translated heading, in development mode only.
    void Heading(const QString& text) const;
    // "...OK", in development mode only.
    void Ok() const;
    // The error line and the error's own text.
    void Error(const QString& message) const;

private:
    std::function<void(const QString&)> FSink;
    TTranslate FTranslate;
    bool FDevelopment = false;
};

// Runs body as one unit of work with the claim on subject. True when it committed; on an error the
// unit is rolled back, the error logged (TVerificationLog::Error) and false returned.
bool RunRepairStep(TDatabase& db, const TVerificationLog& log, const QString& subject,
                   const std::function<void()>& body);
// The same for a step that must run outside a transaction (VACUUM, a reconnect, files).
bool RunLooseStep(const TVerificationLog& log, const std::function<void()>& body);

// A value of a row as the log writes it: empty when missing, a number as FloatToStr writes it.
QString LogText(const QVariant& value);
// A date of a row (stored 'yyyy-mm-dd') in the short date format; empty when missing.
QString LogDate(const QVariant& value);
// A date of a row; the empty date when missing or unreadable.
TDateTime RowDate(const QVariant& value);
// A row's value as an amount, 0 when missing (as the original engine reads a missing number).
double RowAmount(const QVariant& value);
