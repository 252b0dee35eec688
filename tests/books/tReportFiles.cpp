// The names of report files: the free-name search on the desktop, what cleaning keeps inside the
// folder, the ASCII names of attachments and the desktop opener's guard.
#include "app/uReportFiles.h"

#include "platform/os/uOSError.h"
#include "platform/os/uProcess.h"
#include "tests/support/tPrinters.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QObject>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The names 0..last of a search as the set a fake file system holds (0: no number).
QSet<QString> TakenNames(const QString& stem, const QString& extension, TReportSuffixStyle style, int last)
{
    // A last of -1 skips the loop and leaves the set empty. With last = 1 and the spaced style, a
    // stem X and .pdf give /desk/X.pdf and /desk/X (1).pdf.
    QSet<QString> taken;
    for (int n = 0; n <= last; ++n)
        taken << QStringLiteral("/desk/") + stem +
                     (n == 0 ? QString()
                             : (style == TReportSuffixStyle::Spaced ? QStringLiteral(" (%1)")
                                                                    : QStringLiteral("(%1)"))
                                   .arg(n)) +
                     extension;
    return taken;
}

} // namespace

TEST(ReportFiles, FreeNameSearchTakesTheFirstUnusedNumberAndGivesUpAfterTheLimit)
{
    struct Case {
        const char* what;
        TReportSuffixStyle style;
        QString extension;
        int lastTaken; // -1: nothing taken
        QString path;
        QString suffix;
    };
    // The colon of "Sales:" turns into a blank and another blank joins the date, hence two blanks
    // in a row. The tight style also puts a blank after the date, so its "(1)" ends up one blank
    // away from the date, just like the spaced " (1)".
    const QString pdf = QStringLiteral("Sales  2026 12 14");
    const QString sheet = QStringLiteral("Sales  14.12.2026 ");
    const Case cases[] = {
        {"pdf, none taken", TReportSuffixStyle::Spaced, ".pdf", -1, "/desk/" + pdf + ".pdf", ""},
        {"pdf, first taken", TReportSuffixStyle::Spaced, ".pdf", 0, "/desk/" + pdf + " (1).pdf", " (1)"},
        {"pdf, up to 4 taken", TReportSuffixStyle::Spaced, ".pdf", 4, "/desk/" + pdf + " (5).pdf", " (5)"},
        {"pdf, up to 1000 taken", TReportSuffixStyle::Spaced, ".pdf", 1000, "/desk/" + pdf + " (1001).pdf",
         " (1001)"},
        // The last name is not overwritten: the caller asks for a name instead.
        {"pdf, all taken", TReportSuffixStyle::Spaced, ".pdf", 1001, "", ""},
        {"sheet, none taken", TReportSuffixStyle::Tight, ".xlsx", -1, "/desk/" + sheet + ".xlsx", ""},
        {"sheet, first taken", TReportSuffixStyle::Tight, ".xlsx", 0, "/desk/" + sheet + "(1).xlsx", "(1)"},
        {"jpeg, all taken", TReportSuffixStyle::Tight, ".jpg", 1001, "", ""},
    };
    for (const Case& c : cases) {
        const bool spaced = c.style == TReportSuffixStyle::Spaced;
        const QSet<QString> taken = TakenNames(spaced ? pdf : sheet, c.extension, c.style, c.lastTaken);
        // Counts the calls, so that a search which skips names or goes on after a free one is
        // noticed even if its result is right.
        int asked = 0;
        // The search learns what exists only through this callback, so a thousand taken names need
        // no files on disk.
        const TReportFileName name = FreeReportFileName(QStringLiteral("/desk"), QStringLiteral("Sales:"),
                                                        spaced ? "2026 12 14" : "14.12.2026", c.style,
                                                        c.extension, [&](const QString& path) {
                                                            ++asked;
                                                            return taken.contains(path);
                                                        });
        EXPECT_EQ(name.Path, c.path) << c.what;
        EXPECT_EQ(name.Suffix, c.suffix) << c.what;
        // The search asks for the plain name and then for each number up to the first free one.
        // Nothing taken makes 1 call; 0 to 4 taken makes 6, the last for (5). With all names up to
        // 1001 taken, it stops after 1002 calls and returns an empty path.
        EXPECT_EQ(asked, std::min(c.lastTaken + 2, 1002)) << c.what;
    }
}

TEST(ReportFiles, CaptionAndDateStayOneFileInTheFolder)
{
    // Reports each name as free, so no number is added and the results show the cleaning alone.
    const auto none = [](const QString&) { return false; };
    // Slashes and colons become blanks while dots stay: "../../etc/passwd" turns into ".. .. etc
    // passwd", which without separators can't lead out of the folder. An empty date still leaves
    // the blanks on both sides of it, as in "..  .xlsx".
    struct Case {
        QString caption, date, fileName;
    } cases[] = {
        {"Sales/Purchases: 2026", "12/14/2026", "Sales Purchases  2026 12 14 2026 .xlsx"},
        {"../../etc/passwd", "14.12.2026", ".. .. etc passwd 14.12.2026 .xlsx"},
        {"..", "", "..  .xlsx"},
    };
    for (const Case& c : cases) {
        const TReportFileName name =
            FreeReportFileName(QStringLiteral("/desk/"), c.caption, c.date, TReportSuffixStyle::Tight,
                               QStringLiteral(".xlsx"), none);
        // The folder is passed with a closing slash here and without one in the test above; the
        // file must land directly in /desk both times.
        EXPECT_EQ(QFileInfo(name.Path).path(), QStringLiteral("/desk")) << c.caption.toStdString();
        EXPECT_EQ(QFileInfo(name.Path).fileName(), c.fileName) << c.caption.toStdString();
    }
    // The save dialog's proposal: base, blank, date, blank, the suffix found; made safe as well.
    EXPECT_EQ(
        ReportFallbackFileName(QStringLiteral("A/B"), QStringLiteral("12/14/2026"), QStringLiteral(" (2)")),
        QStringLiteral("A B 12 14 2026  (2)"));
}

TEST(ReportFiles, AsciiFileNames)
{
    // Blanks, slashes and the other separators become underscores, accented letters lose their
    // marks, and commas and dots are dropped. That includes the dot of an extension: "OÜ.pdf"
    // becomes "OUpdf", so an extension passed in melts into the name.
    const std::pair<QString, QString> cases[] = {
        {"Arve nr. 12, Õun/Pirn OÜ.pdf", "Arve_nr_12_Oun_Pirn_OUpdf"},
        {"õäöü ÕÄÖÜ", "oaou_OAOU"},
        {"a\\b:c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i"},
        {"&Co", "&Co"}, // not one of the characters the attachment names lose
        {"", ""},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(MakeAsciiFileName(given), expected) << given.toStdString();
}

TEST(ReportFiles, SheetExtensionAndDesktopFolder)
{
    EXPECT_EQ(WithSheetExtension(QStringLiteral("/t/list")), QStringLiteral("/t/list.xlsx"));
    // The extension is recognised in either case and only at the very end, so .XLSX stays as
    // written, while list.xlsx.old gets another .xlsx.
    EXPECT_EQ(WithSheetExtension(QStringLiteral("/t/list.XLSX")), QStringLiteral("/t/list.XLSX"));
    EXPECT_EQ(WithSheetExtension(QStringLiteral("/t/list.xlsx.old")),
              QStringLiteral("/t/list.xlsx.old.xlsx"));

    EXPECT_EQ(DesktopFolderOrRaise(QStringLiteral("/home/u/Desktop/")), QStringLiteral("/home/u/Desktop/"));
    try {
        // An empty path stands for a desktop that could not be found. The call has to throw; if it
        // returns, the next line records the failure.
        DesktopFolderOrRaise({});
        ADD_FAILURE() << "no error for a missing desktop";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SHGetPathFromIDList failed : invalid pidl"));
    }
}

TEST(ReportFiles, ShellOpenNeedsAWindowAnOperationAndAFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a b.xlsx"));
    // The temporary QFile is destroyed at the end of the statement, so the file exists and is
    // closed before it is opened by name.
    QFile(file).open(QIODevice::WriteOnly);
    // Has to exist before the first Create, since it collects the targets that the calls below
    // would open.
    TDesktopOpenRecorder opened;
    QObject window;
    // Each of these three calls lacks one thing: the window, the operation or the file. The list
    // is checked before the complete call, so the single target found at the end must come from
    // that one.
    TShellExecThread::Create(nullptr, QStringLiteral("open"), file);
    TShellExecThread::Create(&window, QString(), file);
    TShellExecThread::Create(&window, QStringLiteral("open"), QString());
    EXPECT_TRUE(opened.Targets().isEmpty());
    TShellExecThread::Create(&window, QStringLiteral("open"), file);
    EXPECT_EQ(opened.Targets(), QStringList{file});
}
