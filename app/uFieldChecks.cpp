/*
 * Small checks and conversions of typed text, plus a process-wide list of declaration names. The
 * two checks that show a message answer in opposite senses: true means valid for the numeric one,
 * but a refusal for the empty one.
 */
#include "app/uFieldChecks.h"

#include "app/uMainHelpers.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uTypedNumber.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
QStringList DeclarationNames;
}

bool CheckNumericText(const QString& text, const QString& fieldCaption)
{
    double value = 0;
    if (TryReadTypedNumber(text, value))
        return true;
    ShowInMessageWindow(TranslateMain(QStringLiteral("On the field")) + QStringLiteral(" '") + fieldCaption +
                        QStringLiteral("' ") +
                        TranslateMain(QStringLiteral("can be used only numeric values")));
    return false;
}

bool IsFieldEmpty(const QString& text)
{
    // Blanks are not trimmed, so a text of spaces counts as filled.
    if (!text.isEmpty())
        return false;
    ShowInMessageWindow(
        TranslateMain(QStringLiteral("Some of the required fields are still empty. Can not save")));
    return true;
}

bool ParseWholeCounter(const QString& text, qint64& value)
{
    // Eighteen digits fit a qint64, so the conversion below cannot overflow. On a mismatch value
    // stays untouched.
    static const QRegularExpression whole(QStringLiteral("^\\s*\\d{1,18}\\s*$"));
    if (!whole.match(text).hasMatch())
        return false;
    value = text.trimmed().toLongLong();
    return true;
}

QString CommaSum(const QString& text)
{
    QString result = text;
    return result.replace(QLatin1Char(','), QLatin1Char('.'));
}

QString FormatLogLine(const QString& text, TDateTime when)
{
    return FormatDateTime(QStringLiteral("ddddd tt"), when) + QStringLiteral(" >>> ") + text;
}

bool IsNewDeclarationName(const QString& name)
{
    return !DeclarationNames.contains(name);
}

void AddDeclarationName(const QString& name)
{
    // Duplicates are not refused here; ask IsNewDeclarationName first.
    DeclarationNames.append(name);
}

void ClearDeclarationNames()
{
    DeclarationNames.clear();
}
