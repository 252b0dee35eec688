/*
 * Builds file names for reports, finds one not yet taken, and opens a written report through the
 * desktop. FreeReportFileName returns the path together with the suffix it settled on, and
 * ReportFallbackFileName takes that suffix to build a proposal from the same parts. No state is
 * kept between calls.
 */
#include "app/uReportFiles.h"

#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "platform/os/uProcess.h"
#include "platform/os/uOSError.h"
#include "platform/rtl/uExceptions.h"

#include <QDir>
#include <QFileInfo>

// Full stops go last, those of an extension included: "Müük 1/2.xlsx" becomes "Muuk_1_2xlsx". An
// extension therefore has to be added afterwards.
QString MakeAsciiFileName(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char(' ');
    result.replace(QLatin1Char(' '), QLatin1Char('_'));
    static constexpr struct {
        char16_t From;
        char To;
    } letters[] = {{u'õ', 'o'}, {u'ä', 'a'}, {u'ö', 'o'}, {u'ü', 'u'},
                   {u'Õ', 'O'}, {u'Ä', 'A'}, {u'Ö', 'O'}, {u'Ü', 'U'}};
    for (const auto& letter : letters)
        result.replace(QChar(letter.From), QLatin1Char(letter.To));
    result.remove(QLatin1Char('.'));
    result.remove(QLatin1Char(','));
    return result;
}

namespace {

QString ReportFileSuffix(TReportSuffixStyle style, int n)
{
    if (n == 0)
        return {};
    return style == TReportSuffixStyle::Spaced ? QStringLiteral(" (%1)").arg(n)
                                               : QStringLiteral("(%1)").arg(n);
}

} // namespace

TReportFileName FreeReportFileName(const QString& folder, const QString& baseName, const QString& dateText,
                                   TReportSuffixStyle style, const QString& extension,
                                   const TFileExists& exists)
{
    // An empty std::function throws when called, so the file system test takes its place.
    const TFileExists fileExists =
        exists ? exists : [](const QString& path) { return QFileInfo::exists(path); };
    const QString stem = baseName + QLatin1Char(' ') + dateText +
                         (style == TReportSuffixStyle::Tight ? QStringLiteral(" ") : QString());
    // n = 0 gives no number, so up to 1002 names are tried, 0 to 1001. The extension is added
    // after CleanFileName, so the cleaning does not touch its dot.
    for (int n = 0; n <= ReportFileNameLimit; ++n) {
        const QString suffix = ReportFileSuffix(style, n);
        const QString path = QDir(folder).filePath(CleanFileName(stem + suffix) + extension);
        if (!fileExists(path))
            return {path, suffix};
    }
    return {};
}

QString ReportFallbackFileName(const QString& baseName, const QString& dateText, const QString& suffix)
{
    return CleanFileName(baseName + QLatin1Char(' ') + dateText + QLatin1Char(' ') + suffix);
}

QString WithSheetExtension(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)
               ? fileName
               : fileName + QStringLiteral(".xlsx");
}

QString DesktopFolderOrRaise(const QString& found)
{
    if (found.isEmpty())
        throw EOSError(QStringLiteral("SHGetPathFromIDList failed : invalid pidl"));
    return found;
}

void TShellExecThread::Create(const QObject* window, const QString& operation, const QString& fileName)
{
    if (!window || operation.isEmpty() || fileName.isEmpty())
        return;
    try {
        // Thrown inside the try, so a refused operation such as "print" ends in the problem log
        // and does not reach the caller.
        if (operation.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
            throw EOSError(QStringLiteral("The desktop cannot \"%1\" a file").arg(operation));
        OpenWithDesktop(fileName, {QStringLiteral("file")});
    } catch (const Exception& e) {
        LogProblem(e);
    }
}
