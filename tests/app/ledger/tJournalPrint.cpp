/*
 * Exercises the printing of a ledger transaction as PDF, JPEG, preview and printer output. The
 * fixture builds a temporary company database; a test adds a batch with its lines and splits,
 * adjusts the shared setup, and runs the print through RunJournalPrint or, for layout alone,
 * through Prepare and RenderReport. PDF results are turned back into text by the external
 * pdftotext program and searched for amounts, headings and their order. The modal hub and the
 * printer capture are static or global state, so the test that changes them puts them back at its
 * end. The last test needs no database and checks only the settings given to a bare report.
 */
#include "ledger/fJournalPrint.h"

#include "platform/os/uProcess.h"
#include "platform/report/fReportPreview.h"
#include "platform/report/uReport.h"
#include "platform/report/uReportEngine.h"
#include "platform/report/uReportOutput.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/books/ledger/tJournalPrintRows.h"
#include "tests/support/uCompanyFixture.h"
#include "platform/ui/uModalHub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class JournalPrintTest : public ::testing::Test {
protected:
    // Country settings come first because the expected texts depend on them: a space between
    // thousands, a decimal comma and day.month.year dates.
    void SetUp() override
    {
        SetCountryFormatSettings(QStringLiteral("EE"));
        company = std::make_unique<TTempCompany>(QStringLiteral("EE"));
        // The row helper works on the company's database, so the company has to exist before it.
        rows = std::make_unique<TJournalPrintRows>(company->Db());
        setup.BaseCurrencyId = rows->Eur;
        setup.CompanyName = QStringLiteral("Harbour OÜ");
        // Date and time are added as one value, the time being the fraction of a day. A fixed
        // moment lets the footer be compared exactly, as 06.05.2014 13:45:12.
        setup.PrintedAt = EncodeDate(2014, 5, 6) + EncodeTime(13, 45, 12, 0);
    }
    TDatabase& Db() { return company->Db(); }

    // The transaction as "Save As PDF" writes it, read back as text; the file is opened once written.
    QString PdfText(int batch)
    {
        const QString pdf = dir.filePath(QStringLiteral("journal.pdf"));
        // Must be alive before the print runs, since the PDF is opened during that call and the
        // check below reads the recorded targets.
        TDesktopOpenRecorder opened;
        TJournalPrint print;
        // An empty result means there is no message for the user; a failure comes back as text.
        EXPECT_EQ(RunJournalPrint(print, Db(), batch, setup, TJournalPrintAction::Pdf, pdf), QString());
        EXPECT_EQ(opened.Targets(), QStringList{pdf});
        QProcess p;
        // With -layout the columns of one printed row stay on one text line, which LineWith relies
        // on, and the final "-" sends the text to standard output. The program has to be installed
        // on the machine that runs the tests.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // The limit is 30 seconds. If the program is missing or too slow this expectation fails
        // but the test goes on, so later text checks may fail as a consequence.
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The line of the text that holds the needle (empty when none).
    static QString LineWith(const QString& text, const QString& needle)
    {
        // Only the first match is returned, so a needle should be unique in the text or occur
        // first in the row that is wanted.
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.contains(needle))
                return line;
        return {};
    }

    QTemporaryDir dir;
    // Declared before rows so that it is destroyed after it; the helper never outlives the
    // database it was given.
    std::unique_ptr<TTempCompany> company;
    std::unique_ptr<TJournalPrintRows> rows;
    TJournalPrintSetup setup;
};

// A base-currency transaction: the header, every line, the totals and the footer; no
// document-currency column; both allocation titles with nothing under them.
TEST_F(JournalPrintTest, ABaseCurrencyTransactionPrintsWithoutTheCurrencyColumn)
{
    const int batch = rows->AddBatch(17, QStringLiteral("INV-12"), EncodeDate(2014, 3, 5), rows->Eur, 1);
    // The debit of 1234.5 equals the two credits, 1000 + 234.5, so both totals print the same
    // amount as this line.
    rows->AddLine(batch, 1, rows->Bank, 1234.5, 0, QStringLiteral("Customer payment"));
    rows->AddLine(batch, 2, rows->Sales, 0, 1000, QStringLiteral("Sale of goods"));
    rows->AddLine(batch, 3, rows->Sales, 0, 234.5, QStringLiteral("Sale of services"));

    const QString text = PdfText(batch);
    for (const char* expected : {"General Ledger Transaction",
                                 "Tr. Code:",
                                 "General journal",
                                 "Tr. No.:",
                                 "17",
                                 "Tr. Date:",
                                 "05.03.2014",
                                 "Document:",
                                 "INV-12",
                                 "Currency:",
                                 "Rate:",
                                 "Customer payment",
                                 "Sale of goods",
                                 "Sale of services",
                                 "1010",
                                 "3000",
                                 "D7",
                                 "1 000,00",
                                 "Harbour OÜ",
                                 "06.05.2014 13:45:12",
                                 "Project Allocation",
                                 "Cost Center Allocation"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_TRUE(LineWith(text, QStringLiteral("Tr. Code:")).contains(QStringLiteral("GJ")));
    // The line's debit and both totals; the document-currency amount would add "1234,50".
    EXPECT_EQ(text.count(QStringLiteral("1 234,50")), 3);
    // The grouped form "1 234,50" does not contain "1234,50" because of its space, so this search
    // can only hit an ungrouped amount.
    EXPECT_FALSE(text.contains(QStringLiteral("1234,50")));
    const QString heading = LineWith(text, QStringLiteral("Description"));
    EXPECT_TRUE(heading.contains(QStringLiteral("Debit")) && heading.contains(QStringLiteral("Department")));
    EXPECT_FALSE(heading.contains(QStringLiteral("EUR")));
    // The allocations print their titles and headings, and nothing else but a zero total.
    EXPECT_LT(text.indexOf(QStringLiteral("Project Allocation")),
              text.indexOf(QStringLiteral("Cost Center")));
    // This is the name of the helper's project, which appears only when a split row uses it; the
    // company name in the footer does not match it.
    EXPECT_FALSE(text.contains(QStringLiteral("Harbour bridge")));
    // One percentage heading for each of the two allocation tables, printed even though they have
    // no rows.
    EXPECT_EQ(text.count(QStringLiteral("Percentage")), 2);
}

// A foreign-currency transaction prints the column headed by its code, the rate, and under the
// totals each split row with its total, in the window's language.
TEST_F(JournalPrintTest, AForeignCurrencyTransactionPrintsItsColumnAndItsSplits)
{
    // At a rate of 0.8 a line of 100 USD is worth 80 in the base currency, so both 100,00 and
    // 80,00 are expected on it.
    const int batch = rows->AddBatch(3, QStringLiteral("USD-1"), EncodeDate(2014, 3, 5), rows->Usd, 0.8);
    rows->AddLine(batch, 1, rows->Bank, 100, 0, QStringLiteral("Dollars in"), 0.8);
    rows->AddLine(batch, 2, rows->Sales, 0, 100, QStringLiteral("Export sale"), 0.8);
    const int dock = rows->Insert(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME) VALUES ('P2', 'Dock')"));
    // The shares divide the converted 80: 60 % gives 48 and 40 % gives 32. The cost centre split
    // below takes all of it, 100 % or 80, with a quantity of 2 pcs.
    rows->AddSplit("SPROJECTS", batch, 4, rows->Project, 60, 1, {}, 48, QStringLiteral("Bridge share"));
    rows->AddSplit("SPROJECTS", batch, 4, dock, 40, 1, {}, 32, QStringLiteral("Dock share"));
    rows->AddSplit("SEXPENSES", batch, 4, rows->CostCentre, 100, 2, QStringLiteral("pcs"), 80,
                   QStringLiteral("Workshop share"));
    // Changes a single title and returns other texts as they are, so the project title is still
    // searched for in English while the cost centre title must appear translated.
    setup.Translate = [](const QString& t) {
        return t == QLatin1String("Cost Center Allocation") ? QStringLiteral("Kulukohtade jaotus") : t;
    };

    const QString text = PdfText(batch);
    EXPECT_TRUE(LineWith(text, QStringLiteral("Description")).contains(QStringLiteral("USD")));
    EXPECT_TRUE(LineWith(text, QStringLiteral("Rate:")).contains(QStringLiteral("0,8")));
    const QString in = LineWith(text, QStringLiteral("Dollars in"));
    EXPECT_TRUE(in.contains(QStringLiteral("100,00")) && in.contains(QStringLiteral("80,00")))
        << in.toStdString();
    EXPECT_TRUE(LineWith(text, QStringLiteral("Export sale")).contains(QStringLiteral("100,00")));

    const QString bridge = LineWith(text, QStringLiteral("Bridge share"));
    for (const char* part : {"3000", "Harbour bridge", "1,00", "60,00", "%", "48,00"})
        EXPECT_TRUE(bridge.contains(QLatin1String(part))) << part << " in " << bridge.toStdString();
    const QString workshop = LineWith(text, QStringLiteral("Workshop share"));
    for (const char* part : {"Workshop", "2,00", "pcs", "100,00", "80,00"})
        EXPECT_TRUE(workshop.contains(QLatin1String(part))) << part << " in " << workshop.toStdString();
    // indexOf gives -1 for a missing text. Since projects must be at least 0 and each later
    // position greater than the one before, the chain also fails when any of the four texts is
    // absent.
    const int projects = text.indexOf(QStringLiteral("Project Allocation"));
    const int costs = text.indexOf(QStringLiteral("Kulukohtade jaotus"));
    EXPECT_TRUE(projects >= 0 && projects < text.indexOf(QStringLiteral("Dock share")) &&
                text.indexOf(QStringLiteral("Dock share")) < costs &&
                costs < text.indexOf(QStringLiteral("Workshop share")));
    EXPECT_FALSE(text.contains(QStringLiteral("Cost Center Allocation")));
}

// The rate and the department print only while the editor shows them.
TEST_F(JournalPrintTest, TheRateAndTheDepartmentFollowTheEditor)
{
    const int batch = rows->AddBatch(1, {}, EncodeDate(2014, 3, 5), rows->Eur, 0);
    rows->AddLine(batch, 1, rows->Bank, 5, 0, QStringLiteral("Cash"));
    // The decision is taken from the stored header, here a base-currency batch with rate 0, and
    // must come out false for "Rate:" to be missing below.
    setup.ShowRate = JournalPrintShowsRate(OpenJournalPrintData(Db(), batch).Header);
    setup.ShowDepartment = false;
    TJournalPrint print;
    print.Prepare(Db(), batch, setup);
    // Reads the rendered first page directly, without a file or pdftotext. The texts are a list,
    // so contains compares whole items: "D7" matches only an item that is exactly "D7", not one
    // that has it inside.
    const QStringList texts = RenderReport(*print.Report()).at(0).Texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Cash")));
    for (const char* hidden : {"Rate:", "Department", "D7"})
        EXPECT_FALSE(texts.contains(QLatin1String(hidden))) << hidden;
}

TEST_F(JournalPrintTest, SaveAsJpgWritesAJpegAndPreviewShowsThePage)
{
    const int batch = rows->AddBatch(1, {}, EncodeDate(2014, 3, 5), rows->Eur, 1);
    rows->AddLine(batch, 1, rows->Bank, 5, 0, QStringLiteral("Cash"));
    const QString jpg = dir.filePath(QStringLiteral("journal.jpg"));
    TDesktopOpenRecorder opened;
    TJournalPrint print;
    EXPECT_EQ(RunJournalPrint(print, Db(), batch, setup, TJournalPrintAction::Jpeg, jpg), QString());
    QFile file(jpg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A JPEG file begins with the bytes FF D8 FF, so the content is checked and not just the
    // file's extension.
    EXPECT_TRUE(file.read(3).startsWith(QByteArray("\xFF\xD8\xFF", 3)));
    EXPECT_EQ(QImageReader(jpg).format(), QByteArray("jpeg"));
    // Unlike a PDF, a saved JPEG is not opened on the desktop.
    EXPECT_TRUE(opened.Targets().isEmpty());

    EXPECT_EQ(RunJournalPrint(print, Db(), batch, setup, TJournalPrintAction::Preview), QString());
    // The preview still exists after RunJournalPrint has returned, so the test can inspect its
    // pages and has to close it itself.
    ASSERT_NE(print.Preview(), nullptr);
    EXPECT_EQ(print.Preview()->PageCount(), 1);
    EXPECT_TRUE(print.Preview()->Pages().at(0).Texts().contains(QStringLiteral("Cash")));
    print.Preview()->Close();
}

// A PDF or JPEG whose folder cannot be made (a regular file stands in its place) offers the save
// dialog: cancelled, nothing is written and nothing is said; answered, the file goes where the user
// chose. Only a printer that fails gives the printing message; a transaction deleted meanwhile says
// that it could not be read.
TEST_F(JournalPrintTest, AFileThatCannotBeWrittenOffersTheSaveDialogAndOnlyAPrinterGivesThePrintingMessage)
{
    const int batch = rows->AddBatch(1, {}, EncodeDate(2014, 3, 5), rows->Eur, 1);
    rows->AddLine(batch, 1, rows->Bank, 5, 0, QStringLiteral("Cash"));
    TDesktopOpenRecorder opened;
    TJournalPrint print;
    // An empty regular file takes the folder's name, so the folder can neither be found nor
    // created, whatever rights the user running the test has.
    QFile blocker(dir.filePath(QStringLiteral("no such folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Queued mode answers dialogs from the queue instead of waiting for a user; each answer must
    // be queued before the print that asks for it.
    TModalHub::SetQueued(true);
    TModalHub::Reset();
    const QString missing = dir.filePath(QStringLiteral("no such folder/journal.pdf"));
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    // Cancelling returns the same empty string as success, so the dialog count, the missing file
    // and the empty list of opened targets are what tell the two apart.
    EXPECT_EQ(RunJournalPrint(print, Db(), batch, setup, TJournalPrintAction::Pdf, missing), QString());
    ASSERT_EQ(TModalHub::Shown().size(), 1);
    EXPECT_EQ(TModalHub::Shown().at(0).Kind, TModalKind::SaveFile);
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_TRUE(opened.Targets().isEmpty());

    for (const auto& [action, name] : {std::pair{TJournalPrintAction::Pdf, "chosen.pdf"},
                                       std::pair{TJournalPrintAction::Jpeg, "chosen.jpg"}}) {
        TModalHub::Reset();
        const QString chosen = dir.filePath(QLatin1String(name));
        TModalHub::QueueAnswer(TModalAnswer::WithText(chosen));
        EXPECT_EQ(RunJournalPrint(print, Db(), batch, setup, action,
                                  dir.filePath(QStringLiteral("no such folder/journal.x"))),
                  QString());
        // No answer left over proves that the dialog was really asked; the size check then also
        // covers a missing file, for which QFileInfo reports 0.
        EXPECT_EQ(TModalHub::PendingAnswers(), 0);
        EXPECT_GT(QFileInfo(chosen).size(), 0) << name;
    }

    // A printer that cannot be started.
    const TPrinterCapture previous = SetPrinterCapture(
        [](const QString&, int, const TppPageList&) { throw EReportError(QStringLiteral("no printer")); });
    EXPECT_EQ(RunJournalPrint(print, Db(), batch, setup, TJournalPrintAction::PrintNow),
              QStringLiteral("Printing failed. Please check your printer settings"));
    // The earlier capture is put back before the test goes on; the check above is an EXPECT, so a
    // mismatch there does not skip this step.
    SetPrinterCapture(previous);

    Db().Execute(QStringLiteral("DELETE FROM BATCHES WHERE ID = ?"), {batch});
    // The brackets mark what went through Translate: the fixed sentence must be inside them, and
    // whatever follows the closing bracket is left unchecked.
    setup.Translate = [](const QString& t) { return QStringLiteral("[%1]").arg(t); };
    const QString pdf = dir.filePath(QStringLiteral("gone.pdf"));
    EXPECT_TRUE(RunJournalPrint(print, Db(), batch, setup, TJournalPrintAction::Pdf, pdf)
                    .startsWith(QStringLiteral("[The transaction could not be read for printing: ]")));
    EXPECT_FALSE(QFile::exists(pdf));
    // Clears the hub before leaving queued mode, so that later tests do not inherit shown dialogs
    // or unused answers.
    TModalHub::Reset();
    TModalHub::SetQueued(false);
}

// Each print command's settings; the printer itself is never driven by a test, so that a machine
// with a real printer prints nothing.
TEST(JournalPrintOutput, EachCommandSetsItsDevice)
{
    struct Case {
        TJournalPrintAction action;
        QString device;
        bool dialog;
        bool toFile;
        QString file;
    };
    // Every action is given this path, but only PDF and JPEG are expected to keep it; the others
    // must end with an empty file name.
    const QString path = QStringLiteral("/desk/t.pdf");
    for (const Case& c : {Case{TJournalPrintAction::Print, ppDevice::Printer, true, false, {}},
                          Case{TJournalPrintAction::PrintNow, ppDevice::Printer, false, false, {}},
                          Case{TJournalPrintAction::Pdf, ppDevice::PDF, false, true, path},
                          Case{TJournalPrintAction::Jpeg, ppDevice::JPEG, false, false, path},
                          Case{TJournalPrintAction::Preview, ppDevice::Screen, true, false, {}}}) {
        TppReport r;
        // The report starts with leftovers of an earlier print: three copies, an old file name and
        // printing to file allowed. Values that were merely left alone would show up, for example
        // a Preview that still names /old.pdf.
        r.Copies = 3;
        r.TextFileName = QStringLiteral("/old.pdf");
        r.AllowPrintToFile = true;
        SetJournalPrintOutput(r, c.action, path);
        EXPECT_EQ(r.DeviceType, c.device);
        EXPECT_EQ(r.ShowPrintDialog, c.dialog) << c.device.toStdString();
        EXPECT_EQ(r.AllowPrintToFile, c.toFile) << c.device.toStdString();
        EXPECT_EQ(r.TextFileName, c.file) << c.device.toStdString();
        EXPECT_EQ(r.Copies, 1);
    }
}

} // namespace
