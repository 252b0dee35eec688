#pragma once
// The files reports are written to: names made from a window's caption and the day, the search
// for a name not yet taken on the desktop, the ASCII form of attachment names, and handing a
// written file to the desktop's opener.
//
// Every name part (caption, date, number) goes through CleanFileName, so a date written with "/"
// or a caption holding "../" stays one file inside the folder. The numbered search stops after
// ReportFileNameLimit: when every name up to it is taken the caller asks for a name instead of
// overwriting a file.

#include <QString>
#include <functional>

class QObject;

// \ / : * ? " < > | become blanks, then blanks become "_", then õ ä ö ü / Õ Ä Ö Ü become
// o a o u / O A O U, then full stops and commas are removed.
QString MakeAsciiFileName(const QString& text);

// Whether a file of that full path exists (tests pass their own).
using TFileExists = std::function<bool(const QString& path)>;

// How the number of a further file is written: " (1)" after the date (PDF) or "(1)" (spreadsheet
// and JPEG; the blank before it stays, so the first name ends "<date> .xlsx").
enum class TReportSuffixStyle { Spaced, Tight };

constexpr int ReportFileNameLimit = 1001;

struct TReportFileName {
    QString Path;   // empty when every name up to ReportFileNameLimit is taken
    QString Suffix; // "" for the first name, else " (n)" or "(n)"
};

// The first free name of folder + base + " " + date + suffix + extension: the suffix empty, then
// numbered from 1 up to ReportFileNameLimit. Spaced: "<base> <date><suffix>.pdf"; Tight:
// "<base> <date> <suffix>.xlsx". extension includes its dot. exists empty means the file system.
TReportFileName FreeReportFileName(const QString& folder, const QString& baseName, const QString& dateText,
                                   TReportSuffixStyle style, const QString& extension,
                                   const TFileExists& exists = {});

// The name the save dialog proposes when the file could not be written on the desktop: base, a
// blank, the date, a blank and the suffix found by the search (no extension), made safe.
QString ReportFallbackFileName(const QString& baseName, const QString& dateText, const QString& suffix);

// A name chosen for a spreadsheet: ".xlsx" is added unless the name already ends with it.
QString WithSheetExtension(const QString& fileName);

// The desktop folder as found (empty: not found); raises EOSError with the text
// "SHGetPathFromIDList failed : invalid pidl" when it was not found.
QString DesktopFolderOrRaise(const QString& found);

// Hands a written file to the desktop's opener (OpenWithDesktop, which tests replace) without
// waiting for it: the opener is started detached, so no thread of its own is needed. Does nothing
// when there is no window, or the operation or the file is empty; only "open" of a local file is done. A
// failure is written to the problem log and otherwise ignored: the file is there either way.
class TShellExecThread {
public:
    static void Create(const QObject* window, const QString& operation, const QString& fileName);
};
