// The main window's report output on a tiny report: each destination, the file names on the
// desktop, the fallback to the save dialog when the desktop cannot be written, and the printer.
#include "tMainFixture.h"

#include "app/fWindowRoutines.h"
#include "app/uMainHelpers.h"
#include "platform/db/uMemTable.h"
#include "platform/os/uProcess.h"
#include "platform/report/fReportPreview.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uRibbon.h"
#include "platform/zip/uZip.h"
#include "tests/support/tFiles.h"
#include "tests/support/tPrinters.h"
#include "tests/support/tReportPrinter.h"

#include <QImageReader>
#include <QLabel>
#include <QProcess>

namespace {

// Sends one tiny report from the main window to every destination code and checks where it ends
// up. SetUp turns the desktop into a temporary folder, fixes the date, collects messages and opens
// the main window; the tests then call OutputReport and compare the files on the desktop, the
// recorded printer jobs, the opened files and the dialogs shown. Where a save dialog is expected,
// its answer has to be queued before the call. The last two tests leave the destinations aside for
// the overriding printer and the user report commands.
class MainReportsTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        // The base goes first because it makes the company and the data and localization modules
        // that the main window below needs.
        TMainWindowFixture::SetUp();
        SetDesktop(RootPath(QStringLiteral("desktop")));
        QDir().mkpath(Desktop);
        // File names carry the day, so a fixed clock keeps expected names such as "2026 12 14"
        // true on whatever day the tests run.
        SetClockForTests(EncodeDate(2026, 12, 14) + EncodeTime(10, 30, 0, 0));
        SetMessageWindowHook([this](const QString& text) { Messages << text; });
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        Window = std::make_unique<TForm>(nullptr, QStringLiteral("frmSalesReport"));
        // The caption becomes the file name, and its colon and slash each turn into a space:
        // "Sales: North/South" gives "Sales  North South", with two spaces after "Sales".
        Window->SetCaption(QStringLiteral("Sales: North/South"));
        Report.Title()->AddLabel(QStringLiteral("lblHello"), QStringLiteral("Hello report"), 10, 10, 80);
    }
    void TearDown() override
    {
        InstallWindowHooks();
        ResetClockForTests();
        qputenv("XDG_CONFIG_HOME", FSavedConfig);
        Window.reset();
        TMainWindowFixture::TearDown();
    }
    // The desktop of the XDG user folders.
    void SetDesktop(const QString& folder)
    {
        Desktop = folder;
        // The XDG rules name the desktop in user-dirs.dirs below XDG_CONFIG_HOME, so this file and
        // the variable together move the desktop away from the real account. The folder itself is
        // not made here; SetUp makes its own, and some tests rely on theirs being absent.
        WriteBytes(RootPath(QStringLiteral("config/user-dirs.dirs")),
                   QStringLiteral("XDG_DESKTOP_DIR=\"%1\"\n").arg(folder).toUtf8());
        FSavedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", RootPath(QStringLiteral("config")).toUtf8());
    }
    QString OnDesktop(const QString& name) const { return QDir(Desktop).filePath(name); }
    // Sorted by name, a numbered file comes before the plain one, since a space or "(" sorts
    // before the "." of the extension. Expected lists therefore start with the "(1)" file.
    QStringList DesktopFiles() const { return QDir(Desktop).entryList(QDir::Files, QDir::Name); }
    static QString PdfText(const QString& pdf)
    {
        // The "-" sends the extracted text to standard output. A missing or hanging pdftotext
        // fails the test through EXPECT, because ASSERT cannot be used in a function that returns
        // a value; the text read so far is still returned.
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // A window's grid of two rows.
    std::unique_ptr<TDBGrid> MakeGrid()
    {
        Table = std::make_unique<TMemTable>(QStringLiteral("REPORT_ROWS"));
        Table->AddFieldDef(QStringLiteral("NAME"), TFieldType::ftString, 40);
        Table->AddFieldDef(QStringLiteral("AMOUNT"), TFieldType::ftFloat);
        Table->CreateTable(true);
        Table->Open();
        // The second amount is written 3.0 because both pairs must have the same type to stand in
        // one initializer list.
        for (const auto& [name, amount] : {std::pair{"Apples", 12.5}, std::pair{"Pears", 3.0}}) {
            Table->Append();
            Table->FieldByName(QStringLiteral("NAME"))->SetAsString(QLatin1String(name));
            Table->FieldByName(QStringLiteral("AMOUNT"))->SetAsFloat(amount);
            Table->Post();
        }
        Source = std::make_unique<TDataSource>(Table.get());
        auto grid = std::make_unique<TDBGrid>(nullptr, QStringLiteral("cxGrid"));
        grid->AddColumn(QStringLiteral("colName"), QStringLiteral("NAME"), QStringLiteral("Product"));
        grid->AddColumn(QStringLiteral("colAmount"), QStringLiteral("AMOUNT"), QStringLiteral("Amount"));
        grid->SetDataSource(Source.get());
        // The grid points to Source and Table, which stay with the fixture, so it must be gone
        // before they are or before MakeGrid is called again. The tests hold it in a local
        // variable.
        return grid;
    }
    static QString SheetStrings(const QString& xlsx)
    {
        // An .xlsx file is a zip archive that keeps its cell texts in this part. The result is raw
        // XML, good for finding a name or a heading but not an amount.
        return QString::fromUtf8(TZipReader(xlsx).ExtractToMemory(QStringLiteral("xl/sharedStrings.xml")));
    }

    QString Desktop;
    QStringList Messages;
    std::unique_ptr<TForm> Window;
    TppReport Report{QStringLiteral("Tiny")};
    std::unique_ptr<TMemTable> Table;
    // Declared after Table, to which it points, so that it is destroyed first.
    std::unique_ptr<TDataSource> Source;
    QByteArray FSavedConfig;
};

// Both outputs ask for the same name on the same day. The second gets " (1)" before the extension
// instead of overwriting the first, and each file is opened as soon as it is made.
TEST_F(MainReportsTest, PdfGoesToTheDesktopUnderAFreeNameAndIsOpened)
{
    TDesktopOpenRecorder opened;
    Main->OutputReport(Window.get(), Report, QStringLiteral("PDF"), nullptr);
    Main->OutputReport(Window.get(), Report, QStringLiteral("PDF"), nullptr);
    const QString first = OnDesktop(QStringLiteral("Sales  North South 2026 12 14.pdf"));
    const QString second = OnDesktop(QStringLiteral("Sales  North South 2026 12 14 (1).pdf"));
    EXPECT_EQ(DesktopFiles(), (QStringList{QFileInfo(second).fileName(), QFileInfo(first).fileName()}));
    EXPECT_TRUE(PdfText(second).contains(QStringLiteral("Hello report")));
    EXPECT_EQ(opened.Targets(), (QStringList{first, second}));
    EXPECT_TRUE(TModalHub::Shown().isEmpty());

    // A later printing goes to the printer, not to the PDF file left in the report.
    TTestPrinter printer;
    Main->OutputReport(Window.get(), Report, QStringLiteral("P"), nullptr);
    ASSERT_EQ(printer.Jobs().size(), 1);
    EXPECT_EQ(DesktopFiles().size(), 2);
}

TEST_F(MainReportsTest, PrinterCopiesPreviewAndUnknownCodes)
{
    TTestPrinter printer;
    TDesktopOpenRecorder opened;
    Main->OutputReport(Window.get(), Report, QStringLiteral("P"), nullptr);
    Main->OutputReport(Window.get(), Report, QStringLiteral("P2"), nullptr);
    ASSERT_EQ(printer.Jobs().size(), 2);
    EXPECT_EQ(printer.Jobs()[0].Copies, 1);
    EXPECT_EQ(printer.Jobs()[1].Copies, 2);
    // The copies are counted on the job and not printed into it as pages: two copies of a one-page
    // report still make one page.
    EXPECT_EQ(printer.Jobs()[1].Pages, 1);
    EXPECT_FALSE(Report.ShowPrintDialog);

    // None of these codes matches: the comparison heeds case, so "p" and "pdf" are unknown, and
    // the spreadsheet's code is "EXCEL", not "XLS". An unknown code prints, writes and previews
    // nothing, whereas the empty code further down opens the preview.
    for (const char* code : {"Screen", "p", "pdf", "XLS"})
        Main->OutputReport(Window.get(), Report, QLatin1String(code), nullptr);
    EXPECT_EQ(Report.DeviceType, ppDevice::Screen);
    EXPECT_EQ(Report.Preview(), nullptr);
    EXPECT_EQ(printer.Jobs().size(), 2);
    EXPECT_TRUE(DesktopFiles().isEmpty());

    Main->OutputReport(Window.get(), Report, QString(), nullptr);
    ASSERT_NE(Report.Preview(), nullptr);
    EXPECT_TRUE(Report.Preview()->isVisible());
    EXPECT_TRUE(Report.ShowPrintDialog); // printing from the preview asks
    Report.Preview()->Close();
    EXPECT_TRUE(opened.Targets().isEmpty());
    EXPECT_TRUE(TModalHub::Shown().isEmpty());
}

TEST_F(MainReportsTest, JpegIsWrittenButNotOpened)
{
    TDesktopOpenRecorder opened;
    Main->OutputReport(Window.get(), Report, QStringLiteral("JPG"), nullptr);
    Main->OutputReport(Window.get(), Report, QStringLiteral("JPG"), nullptr);
    // This stem ends in a space, so the first picture is named "... .jpg" with a space before the
    // dot, and a number follows without a further one. The first PDF has no such space.
    const QString stem = QStringLiteral("Sales  North South ") + DateToStr(Date()) + QLatin1Char(' ');
    const QString first = OnDesktop(stem + QStringLiteral(".jpg"));
    EXPECT_EQ(DesktopFiles(), (QStringList{stem + QStringLiteral("(1).jpg"), stem + QStringLiteral(".jpg")}));
    QImageReader reader(first);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    // Reading decodes the whole picture, which the format check does not do.
    EXPECT_FALSE(reader.read().isNull());
    EXPECT_TRUE(opened.Targets().isEmpty());
}

TEST_F(MainReportsTest, SpreadsheetOfTheGridIsOpenedAndNeedsAGrid)
{
    TDesktopOpenRecorder opened;
    const std::unique_ptr<TDBGrid> grid = MakeGrid();
    // The spreadsheet is made from the grid and not from the report. With no control, or with one
    // that is not a grid, the command ends without a file, a message or a dialog.
    Main->OutputReport(Window.get(), Report, QStringLiteral("EXCEL"), nullptr);
    QLabel notAGrid;
    Main->OutputReport(Window.get(), Report, QStringLiteral("EXCEL"), &notAGrid);
    EXPECT_TRUE(DesktopFiles().isEmpty());

    Main->OutputReport(Window.get(), Report, QStringLiteral("EXCEL"), grid.get());
    Main->OutputReport(Window.get(), Report, QStringLiteral("EXCEL"), grid.get());
    const QString stem = QStringLiteral("Sales  North South ") + DateToStr(Date()) + QLatin1Char(' ');
    const QString first = OnDesktop(stem + QStringLiteral(".xlsx"));
    const QString second = OnDesktop(stem + QStringLiteral("(1).xlsx"));
    EXPECT_EQ(opened.Targets(), (QStringList{first, second}));
    const QString strings = SheetStrings(first);
    for (const char* cell : {"Product", "Amount", "Apples", "Pears"})
        EXPECT_TRUE(strings.contains(QLatin1String(cell))) << cell;
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_TRUE(TModalHub::Shown().isEmpty());
}

// The desktop cannot be written (its folder is a file): each file destination proposes its name in
// the save dialog and writes where the user chose; cancelling writes nothing.
// A fresh account whose desktop folder was never made: the folder is made and every file goes into
// it, with no save dialog and no message. A report printed to a file in a missing folder elsewhere
// (the journal's "Save As PDF") gets its folder made the same way.
TEST_F(MainReportsTest, AMissingDesktopIsMadeAndTheFilesGoThere)
{
    // Both "fresh home" and the Desktop in it are missing, so the whole path has to be made. The
    // main window already exists at this point, so the test also requires that the desktop is
    // looked up at output time.
    SetDesktop(RootPath(QStringLiteral("fresh home/Desktop")));
    ASSERT_FALSE(QFileInfo::exists(Desktop));
    TDesktopOpenRecorder opened;
    const std::unique_ptr<TDBGrid> grid = MakeGrid();
    const QString stem = QStringLiteral("Sales  North South ") + DateToStr(Date()) + QLatin1Char(' ');

    Main->OutputReport(Window.get(), Report, QStringLiteral("PDF"), nullptr);
    Main->OutputReport(Window.get(), Report, QStringLiteral("JPG"), nullptr);
    Main->OutputReport(Window.get(), Report, QStringLiteral("EXCEL"), grid.get());

    EXPECT_TRUE(TModalHub::Shown().isEmpty());
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join(QLatin1Char('|')).toStdString();
    const QString pdf = OnDesktop(QStringLiteral("Sales  North South 2026 12 14.pdf"));
    EXPECT_TRUE(ReadBytes(pdf).startsWith("%PDF"));
    EXPECT_EQ(QImageReader(OnDesktop(stem + QStringLiteral(".jpg"))).format(), QByteArray("jpeg"));
    EXPECT_TRUE(SheetStrings(OnDesktop(stem + QStringLiteral(".xlsx"))).contains(QStringLiteral("Apples")));
    EXPECT_EQ(opened.Targets(), (QStringList{pdf, OnDesktop(stem + QStringLiteral(".xlsx"))}));

    const QString elsewhere = RootPath(QStringLiteral("no such/folder/transaction.pdf"));
    TppReport direct(QStringLiteral("Direct"));
    direct.Title()->AddLabel(QStringLiteral("lblHello"), QStringLiteral("Hello report"), 10, 10, 80);
    // This report goes to its file without the main window's help: no dialog, printing to file
    // allowed, PDF as the device and the full path as the target. Two levels of that path are
    // missing.
    direct.ShowPrintDialog = false;
    direct.AllowPrintToFile = true;
    direct.DeviceType = ppDevice::PDF;
    direct.TextFileName = elsewhere;
    EXPECT_TRUE(direct.Print());
    EXPECT_TRUE(ReadBytes(elsewhere).startsWith("%PDF"));
}

TEST_F(MainReportsTest, AnUnwritableDesktopFallsBackToTheSaveDialog)
{
    // A plain file where the parent folder should be makes the creation of the desktop fail for
    // whoever runs the tests; withdrawn write permission would not stop root.
    WriteBytes(RootPath(QStringLiteral("blocked")), "not a folder");
    SetDesktop(RootPath(QStringLiteral("blocked/Desktop")));
    const QString chosen = RootPath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    TDesktopOpenRecorder opened;
    const std::unique_ptr<TDBGrid> grid = MakeGrid();
    const QString proposal = QStringLiteral("Sales  North South ") + DateToStr(Date()) + QLatin1Char(' ');

    TModalHub::QueueAnswer(TModalAnswer::WithText(chosen + QStringLiteral("/report.pdf")));
    Main->OutputReport(Window.get(), Report, QStringLiteral("PDF"), nullptr);
    // The chosen name has no extension, and the output adds it: "rows" is saved as "rows.xlsx".
    TModalHub::QueueAnswer(TModalAnswer::WithText(chosen + QStringLiteral("/rows")));
    Main->OutputReport(Window.get(), Report, QStringLiteral("EXCEL"), grid.get());
    TModalHub::QueueAnswer(TModalAnswer::WithText(chosen + QStringLiteral("/picture.jpg")));
    Main->OutputReport(Window.get(), Report, QStringLiteral("JPG"), nullptr);
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    Main->OutputReport(Window.get(), Report, QStringLiteral("PDF"), nullptr);

    const QList<TModalRequest> shown = TModalHub::Shown();
    ASSERT_EQ(shown.size(), 4);
    // All destinations propose the bare stem, without an extension and with its trailing space,
    // even the PDF, whose own desktop name drops that space.
    for (const TModalRequest& r : shown) {
        EXPECT_EQ(r.Kind, TModalKind::SaveFile);
        EXPECT_EQ(r.Text, proposal);
    }
    EXPECT_EQ(QDir(chosen).entryList(QDir::Files, QDir::Name),
              (QStringList{"picture.jpg", "report.pdf", "rows.xlsx"}));
    EXPECT_TRUE(PdfText(chosen + QStringLiteral("/report.pdf")).contains(QStringLiteral("Hello report")));
    EXPECT_TRUE(SheetStrings(chosen + QStringLiteral("/rows.xlsx")).contains(QStringLiteral("Apples")));
    // The picture is left out here as well: choosing its place in the dialog does not make it
    // open.
    EXPECT_EQ(opened.Targets(),
              (QStringList{chosen + QStringLiteral("/report.pdf"), chosen + QStringLiteral("/rows.xlsx")}));
    EXPECT_TRUE(Messages.isEmpty());
}

// A failed second attempt: the PDF is told, the spreadsheet only beeps; nothing is written.
TEST_F(MainReportsTest, ASecondFailureEndsTheOutput)
{
    WriteBytes(RootPath(QStringLiteral("blocked")), "not a folder");
    SetDesktop(RootPath(QStringLiteral("blocked/Desktop")));
    const std::unique_ptr<TDBGrid> grid = MakeGrid();
    // This path lies below the same plain file, so the place chosen in the dialog fails just as
    // the desktop did.
    const QString nowhere = RootPath(QStringLiteral("blocked/also/x"));
    TModalHub::QueueAnswer(TModalAnswer::WithText(nowhere + QStringLiteral(".pdf")));
    Main->OutputReport(Window.get(), Report, QStringLiteral("PDF"), nullptr);
    TModalHub::QueueAnswer(TModalAnswer::WithText(nowhere + QStringLiteral(".xlsx")));
    Main->OutputReport(Window.get(), Report, QStringLiteral("EXCEL"), grid.get());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(QStringLiteral("x.pdf"))) << Messages[0].toStdString();
    // Both answers were used up, so the spreadsheet did ask for a name too before it gave up
    // without a message.
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
}

// A write that fails part-way (the n-th write of the run) leaves nothing on the desktop and asks for
// a name; a file another program put there under the first name is never overwritten.
TEST_F(MainReportsTest, AFailedWriteLeavesNothingBehindAndTheFallbackWrites)
{
    const QString stem = QStringLiteral("Sales  North South ") + DateToStr(Date()) + QLatin1Char(' ');
    WriteBytes(OnDesktop(stem + QStringLiteral(".jpg")), "someone else's");
    Report.Title()->Height = 200;
    Report.Summary()->Height = 150; // does not fit under the title: a second page
    Report.Summary()->AddLabel(QStringLiteral("lblEnd"), QStringLiteral("The end"), 10, 10, 80);
    const QString chosen = RootPath(QStringLiteral("chosen.jpg"));
    TDesktopOpenRecorder opened;

    // The pages of a picture are written one by one, so the first page is already written when the
    // second fails, and it has to be removed again. Only that one write fails; the pages written
    // under the chosen name, still within the same call, succeed.
    TDatabase::FailNthWriteForTests(2); // the second page
    TModalHub::QueueAnswer(TModalAnswer::WithText(chosen));
    Main->OutputReport(Window.get(), Report, QStringLiteral("JPG"), nullptr);
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(DesktopFiles(), QStringList{stem + QStringLiteral(".jpg")});
    EXPECT_EQ(ReadBytes(OnDesktop(stem + QStringLiteral(".jpg"))), QByteArray("someone else's"));
    ASSERT_EQ(TModalHub::Shown().size(), 1);
    // The other program's file holds the plain name, so the first free name, with "(1)", is what
    // the dialog proposes.
    EXPECT_EQ(TModalHub::Shown()[0].Text, stem + QStringLiteral("(1)"));
    EXPECT_EQ(QImageReader(chosen).format(), QByteArray("jpeg"));
    // The first page keeps the chosen name and the next one gets its page number: "chosen.jpg",
    // then "chosen_2.jpg".
    EXPECT_EQ(QImageReader(RootPath(QStringLiteral("chosen_2.jpg"))).format(), QByteArray("jpeg"));

    TModalHub::Reset();
    TDatabase::FailNthWriteForTests(1);
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    Main->OutputReport(Window.get(), Report, QStringLiteral("PDF"), nullptr);
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(DesktopFiles(), QStringList{stem + QStringLiteral(".jpg")});
    ASSERT_EQ(TModalHub::Shown().size(), 1);
    // No number this time: the file in the way is a .jpg, so the PDF's own name is still free.
    EXPECT_EQ(TModalHub::Shown()[0].Text,
              QStringLiteral("Sales  North South ") + DateToStr(Date()) + QLatin1Char(' '));
    EXPECT_TRUE(opened.Targets().isEmpty());
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(MainReportsTest, OverridePrinterReachesEveryReportOnlyWhileInForce)
{
    TppReport other;
    Main->PrinterOverridden = false;
    Main->OverridePrinterName = QStringLiteral("Office");
    // A printer name alone has no effect; until PrinterOverridden is set, the reports get
    // "Default".
    Main->SetReportPrinters({&Report, &other});
    EXPECT_EQ(Report.PrinterName, QStringLiteral("Default"));
    Main->PrinterOverridden = true;
    // A null entry in the list is passed over.
    Main->SetReportPrinters({&Report, &other, nullptr});
    EXPECT_EQ(Report.PrinterName, QStringLiteral("Office"));
    EXPECT_EQ(other.PrinterName, QStringLiteral("Office"));

    TTestPrinter printer;
    Main->OutputReport(Window.get(), Report, QStringLiteral("P"), nullptr);
    ASSERT_EQ(printer.Jobs().size(), 1);
    EXPECT_EQ(printer.Jobs()[0].PrinterName, QStringLiteral("Office"));
}

TEST_F(MainReportsTest, UserReportCommandsFindOpenWindowsOrSayTheyAreNotAvailable)
{
    // The menu fills its entries from this table when it pops up, so the row must be there first.
    // Position 1 belongs to btnUserReport1, which takes the report's name as its caption.
    Company->Db().Execute(QStringLiteral("INSERT INTO USER_REPORTS (NAME, POSITION) VALUES ('Margins', 1)"));
    Main->dxRibbon1->FindMenu(QStringLiteral("popGL"))->Popup();
    TRibbonCommand* entry = Main->Command(QStringLiteral("btnUserReport1"));
    ASSERT_EQ(entry->Caption(), QStringLiteral("Margins"));

    // The user reports fill both hooks as the main window connects its commands; without them the
    // commands say so.
    EXPECT_TRUE(Main->OpenUserReport && Main->OpenUserReportManager);
    Main->OpenUserReport = nullptr;
    Main->OpenUserReportManager = nullptr;
    Main->btnUserReportClick(entry);
    Main->menUserReportsClick();
    EXPECT_EQ(Messages, (QStringList{"User reports are not available", "User reports are not available"}));

    // Open windows are brought back instead of being made again.
    auto* report = new TForm(Main.get(), QStringLiteral("frmUserReport3"), true);
    // An open report window is recognised by its caption and the manager by its form name, both
    // without regard to case: "MARGINS" matches the entry "Margins".
    report->SetCaption(QStringLiteral("MARGINS"));
    auto* manager = new TForm(Main.get(), QStringLiteral("FRMUSERREPORTMANAGER"), true);
    QStringList opened;
    Main->OpenUserReport = [&opened](const QString& name) { opened << name; };
    Main->OpenUserReportManager = [&opened] { opened << QStringLiteral("manager"); };
    Main->btnUserReportClick(entry);
    Main->menUserReportsClick();
    EXPECT_TRUE(report->isVisible());
    EXPECT_TRUE(manager->isVisible());
    EXPECT_TRUE(opened.isEmpty());

    delete report;
    delete manager;
    // With the windows gone, the same commands now reach the hooks, and the report's hook receives
    // the caption of the clicked entry.
    Main->btnUserReportClick(entry);
    Main->menUserReportsClick();
    EXPECT_EQ(opened, (QStringList{"Margins", "manager"}));
    EXPECT_EQ(Messages.size(), 2);
}

} // namespace
