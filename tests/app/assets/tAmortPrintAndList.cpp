// The depreciation run window's printouts and its run list on both engines. The printouts are read
// back from their PDFs: the report sorted by account code, asset name and date with group and grand
// totals and the depreciation to date from the asset's current cost, the voucher's entries with both
// split sub-reports, the message without a batch, PDF names cleaned into the folder, and a print of an
// edited run that saves first (nothing printed when that save fails). The spreadsheet's cells are
// read back. The list: a run deleted by another workstation shows the message after 200 ms and a
// double click meanwhile keeps the list open; runs marked "X" are drawn red.

#include "app/uData.h"
#include "app/uLocalization.h"
#include "assets/fAmortPrint.h"
#include "assets/fAmortization.h"
#include "assets/fAmortizationOpen.h"
#include "assets/uAmortPrint.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tests/app/reports/tReportOutput.h"
#include "tests/app/tEngineSession.h"
#include "tests/app/tEnglishInterface.h"
#include "tests/support/tPdfText.h"

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace amort_print_list_test {

class AmortPrintTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetProgramFolderForTests(TTempCompany::ProgramFolder()); // where the layouts are
        SetCountryFormatSettings(QStringLiteral("EE"));
        localization = std::make_unique<TLocalization>();
        localization->Country = QStringLiteral("EE");
        Db().ExecuteScript(QStringLiteral(
            "DELETE FROM FASSETS; DELETE FROM AMORT; DELETE FROM AMORTDETAIL; DELETE FROM FAssetGroups; "
            "DELETE FROM INUSE; DELETE FROM PERIODS; DELETE FROM SPROJECTS; DELETE FROM SEXPENSES; "
            "DELETE FROM USERSETTINGS WHERE NAME LIKE 'company-%'; "
            "INSERT INTO USERSETTINGS (NAME, VALUE) VALUES ('company-name', 'Sample Books'); "
            "INSERT INTO PERIODS (START, FINISH, ACTIVE) VALUES ('2014-01-01', '2014-12-31', 1);"));
        const int cost = Account("5200", "Depreciation"), accumulated = Account("1290", "Accumulated");
        const int machines = Account("2110", "Machinery"), tools = Account("2050", "Tools");
        const int m = Group(cost, accumulated, machines), t = Group(cost, accumulated, tools);
        lathe = Asset("Lathe", m, 1200, "2014-01-01");
        Asset("Drill", m, 600, "2014-01-01");
        Asset("Drill", m, 2400, "2013-01-01"); // the same name: the earlier purchase first
        Asset("Saw", t, 300, "2014-01-01");
        window = std::make_unique<TfrmAmortization>();
        window->Show();
        AmortPrinting(*window).Folder = folder.path();
    }
    void TearDown() override
    {
        window.reset();
        localization.reset();
        SetProgramFolderForTests({});
        EngineWindowTest::TearDown();
    }
    int Account(const char* code, const char* name)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES (?, ?, 1, 0)"),
            {QLatin1String(code), QLatin1String(name)});
        return int(Db().LastInsertId());
    }
    int Group(int cost, int accumulated, int asset)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO FAssetGroups (COSTACCOUNTID, AMORTACCOUNTID, ASSETACCOUNTID, "
                           "METHODID, PERCENT) VALUES (?, ?, ?, 1, 20)"),
            {cost, accumulated, asset});
        return int(Db().LastInsertId());
    }
    int Asset(const char* name, int group, double price, const char* purchased)
    {
        Db().Execute(
            QStringLiteral("INSERT INTO FASSETS (NAME, PRICE, PRICESTART, START, PURCHASED, GROUPID, "
                           "FIRSTPERCENT) VALUES (?, ?, 0, '2014-01-01', ?, ?, 20)"),
            {QLatin1String(name), price, QLatin1String(purchased), group});
        return int(Db().LastInsertId());
    }
    // A saved run of January.
    int SavedRun()
    {
        window->btnNewClick();
        EXPECT_TRUE(window->Editing()) << messages.join(u'\n').toStdString();
        EXPECT_TRUE(window->SaveDocument()) << messages.join(u'\n').toStdString();
        return AmortRunSet().Current();
    }
    QStringList Files() { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }
    QString Text() { return PdfFileText(AmortPrinting(*window).LastPdf); }

    std::unique_ptr<TLocalization> localization;
    std::unique_ptr<TfrmAmortization> window;
    QTemporaryDir folder;
    TDesktopOpenRecorder opened;
    int lathe = 0;
};

TEST_P(AmortPrintTest, TheReportIsSortedAndTotalledWithTheCurrentCost)
{
    SavedRun();
    // The card's cost changed after the run: the depreciation to date follows it.
    Db().Execute(QStringLiteral("UPDATE FASSETS SET PRICE = 2000 WHERE ID = ?"), {lathe});
    window->btnAruanneClick(TAmortPrintOutput::Pdf);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    ASSERT_EQ(Files(), QStringList{QStringLiteral("Fixed Asset Depreciation 01.01.2014 - 31.01.2014.pdf")});
    EXPECT_EQ(opened.Targets(), QStringList{AmortPrinting(*window).LastPdf});
    const QString text = Text();
    EXPECT_TRUE(text.contains(QStringLiteral("Depreciation period:")) &&
                text.contains(QStringLiteral("01.01.2014 - 31.01.2014")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Sample Books")));
    const QStringList order{QStringLiteral("Tools"),
                            QStringLiteral("Saw"),
                            QStringLiteral("Account 2050 total"),
                            QStringLiteral("Machinery"),
                            QStringLiteral("01.01.2013"),
                            QStringLiteral("01.01.2014"),
                            QStringLiteral("Lathe"),
                            QStringLiteral("Account 2110 total"),
                            QStringLiteral("Total:")};
    qsizetype at = -1;
    for (const QString& part : order) {
        const qsizetype next = text.indexOf(part, at + 1);
        EXPECT_GT(next, at) << part.toStdString() << "\n" << text.toStdString();
        at = std::max(at, next);
    }
    // Lathe: 1 200.00 x 20 % / 12 = 20.00 for January, value after 1 180.00, to date 2 000.00 - 1 180.00.
    EXPECT_TRUE(text.contains(QStringLiteral("820,00"))) << text.toStdString();
    // The shipped Estonian table gives the method's Estonian word in English, as the interface is.
    EXPECT_TRUE(text.contains(QStringLiteral("Straight-Line"))) << text.toStdString();
    // Group Machinery: 20.00 + 10.00 + 40.00; all four: 75.00.
    EXPECT_TRUE(text.contains(QStringLiteral("70,00")));
    EXPECT_TRUE(text.contains(QStringLiteral("75,00")));
}

// With the interface in English the Estonian setting's method column reads the English table's words.
TEST_P(AmortPrintTest, TheMethodInEnglish)
{
    const TEnglishInterface english(*session.Data());
    const int run = SavedRun();
    Db().Execute(QStringLiteral("UPDATE AMORTDETAIL SET METHODID = 2 WHERE ASSETID = ?"), {lathe});
    window->btnAruanneClick(TAmortPrintOutput::Pdf);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    const QString text = Text();
    EXPECT_TRUE(text.contains(QStringLiteral("Straight-Line")) && text.contains(QStringLiteral("Sum")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Lineaarne")) || text.contains(QStringLiteral("Summa")))
        << text.toStdString();
    EXPECT_GT(run, 0);
}

TEST_P(AmortPrintTest, MethodLabelsByCountry)
{
    const int run = SavedRun();
    Db().Execute(QStringLiteral("UPDATE AMORTDETAIL SET METHODID = 3 WHERE ASSETID = ?"), {lathe});
    const struct {
        int Country;
        const char* Lathe;
        const char* Other;
    } cases[] = {{1, "Summa", "Lineaarne"}, {3, "Residual Value", "Straight-Line"}, {0, "", ""}};
    for (const auto& c : cases) {
        const auto rows = OpenAmortReport(Db(), run, AmortMethodLabels(c.Country, {}),
                                          QStringLiteral("Account"), QStringLiteral("total"));
        QStringList labels;
        for (rows->First(); !rows->Eof(); rows->Next())
            labels << rows->FieldByName(QStringLiteral("nimetus"))->AsString() + QLatin1Char('=') +
                          rows->FieldByName(QStringLiteral("meetod"))->AsString();
        EXPECT_TRUE(labels.contains(QStringLiteral("Lathe=") + QLatin1String(c.Lathe)))
            << labels.join(u' ').toStdString();
        EXPECT_TRUE(labels.contains(QStringLiteral("Saw=") + QLatin1String(c.Other)))
            << labels.join(u' ').toStdString();
    }
}

TEST_P(AmortPrintTest, TheVoucherWithItsSplitsAndItsCleanedName)
{
    const int run = SavedRun();
    const int batch =
        Db().ExecuteScalar(QStringLiteral("SELECT BATCHID FROM AMORT WHERE ID = ?"), {run}).toInt();
    ASSERT_GT(batch, 0);
    Db().Execute(QStringLiteral("UPDATE AMORT SET BATCHINFO = '../FA/7' WHERE ID = ?"), {run});
    Db().Execute(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME) VALUES ('P1', 'Harbour')"));
    const int project = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("INSERT INTO EXPENSES (CODE, NAME) VALUES ('C1', 'Workshop')"));
    const int centre = int(Db().LastInsertId());
    Db().Execute(QStringLiteral("INSERT INTO SPROJECTS (MODULEID, DOCUMENTID, GROUPID, DESCRIPTION, SUMMA) "
                                "VALUES (6, ?, ?, 'Lathe share', -12.34)"),
                 {batch, project});
    Db().Execute(QStringLiteral("INSERT INTO SEXPENSES (MODULEID, DOCUMENTID, GROUPID, DESCRIPTION, SUMMA) "
                                "VALUES (6, ?, ?, 'Drill share', -5.66)"),
                 {batch, centre});
    window->viewmodeClick();
    window->btnBatchClick(TAmortPrintOutput::Pdf);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
    // The "/" of the text became blanks, its ".." leads nowhere: one file in the folder.
    ASSERT_EQ(Files().size(), 1);
    EXPECT_TRUE(Files().front().endsWith(QStringLiteral("FA 7.pdf"))) << Files().front().toStdString();
    const QString text = Text();
    for (const char* part :
         {"General Ledger Transaction", "Tr. No:", "5200", "1290", "Project Allocation", "Harbour",
          "Lathe share", "-12,34", "Cost Center Allocation", "Workshop", "Drill share", "-5,66", "75,00"})
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << "\n" << text.toStdString();

    // Without its batch: the message, and nothing printed.
    Db().Execute(QStringLiteral("UPDATE AMORT SET BATCHID = 0 WHERE ID = ?"), {run});
    window->btnBatchClick(TAmortPrintOutput::Pdf);
    EXPECT_EQ(messages, QStringList{QLatin1String(AmortPrintText::NoBatch)});
    EXPECT_EQ(Files().size(), 1);
}

TEST_P(AmortPrintTest, AnEditedRunIsSavedBeforeItPrints)
{
    SavedRun();
    window->btnEditClick();
    ASSERT_TRUE(window->Editing());
    // The save fails: the edit goes on and nothing is printed.
    TDatabase::FailNthWriteForTests(1);
    window->btnAruanneClick(TAmortPrintOutput::Pdf);
    TDatabase::FailNthWriteForTests(0);
    EXPECT_TRUE(window->Editing());
    EXPECT_TRUE(Files().isEmpty());
    messages.clear();
    window->btnAruanneClick(TAmortPrintOutput::Pdf);
    EXPECT_FALSE(window->Editing());
    EXPECT_EQ(Files().size(), 1) << messages.join(u'|').toStdString();
}

TEST_P(AmortPrintTest, TheSpreadsheetHoldsTheLinesAndTheRateUnformatted)
{
    SavedRun();
    const QString path = folder.filePath(QStringLiteral("lines.xlsx"));
    TModalHub::QueueAnswer(TModalAnswer::WithText(path));
    window->btnExcelClick();
    EXPECT_EQ(opened.Targets(), QStringList{path});
    const QMap<QString, QString> cells = XlsxSheetCells(path);
    EXPECT_EQ(cells.value(QStringLiteral("A1")), QStringLiteral("Description"));
    QStringList names;
    for (int row = 2; row <= 5; ++row)
        names << cells.value(QStringLiteral("A%1").arg(row));
    EXPECT_EQ(names.size(), 4);
    EXPECT_TRUE(names.contains(QStringLiteral("Lathe")));
    // The rate goes out as the number typed, every line's 20.
    QString rateColumn;
    for (auto it = cells.begin(); it != cells.end(); ++it)
        if (it.value() == QLatin1String("Rate (%)"))
            rateColumn = it.key().chopped(1);
    ASSERT_FALSE(rateColumn.isEmpty());
    for (int row = 2; row <= 5; ++row)
        EXPECT_EQ(cells.value(rateColumn + QString::number(row)), QStringLiteral("20"));
}

TEST_P(AmortPrintTest, TheListFollowsAndAChangedBookShowsTheMessageLater)
{
    const int first = SavedRun();
    const int second = SavedRun();
    window->btnOpenClick();
    TfrmAmortizationOpen& list = window->RunList();
    ASSERT_TRUE(list.Visible());
    EXPECT_EQ(list.FocusedRunId(), second);
    list.FocusRun(first);
    list.OpenGridCellClick();
    EXPECT_EQ(AmortRunSet().Current(), first);
    EXPECT_FALSE(window->btnPrev->isEnabled());
    EXPECT_TRUE(window->btnNext->isEnabled());
    window->btnNextClick();
    EXPECT_EQ(list.FocusedRunId(), second);

    // Another workstation deletes the shown run: the click raises the flag, a double click within the
    // 200 ms leaves the list open, the timer then shows the message and reads everything again.
    Db().Execute(QStringLiteral("DELETE FROM AMORTDETAIL WHERE AMORTID = ?"), {second});
    Db().Execute(QStringLiteral("DELETE FROM AMORT WHERE ID = ?"), {second});
    messages.clear();
    list.OpenGridCellClick();
    EXPECT_TRUE(list.TimerFlag);
    EXPECT_TRUE(messages.isEmpty());
    list.OpenGridDblClick();
    EXPECT_TRUE(list.Visible());
    EXPECT_TRUE(list.Timer1->Fire());
    EXPECT_EQ(messages, QStringList{QLatin1String(AmortText::RunsChanged)});
    EXPECT_FALSE(list.TimerFlag);
    EXPECT_EQ(AmortRunSet().Ids, std::vector<int>{first});
    EXPECT_EQ(list.tblRuns->RecordCount(), 1);
    list.OpenGridDblClick();
    EXPECT_FALSE(list.Visible());
    // Closing keeps the user's column layout for the next list.
    EXPECT_TRUE(QFile::exists(IncludeTrailingPathDelimiter(Data->PrivateFolder) +
                              QStringLiteral("grid_amortization.ini")));

    // A run to be saved again is red until saved.
    Db().Execute(QStringLiteral("UPDATE AMORT SET NOTOK = 'X' WHERE ID = ?"), {first});
    list.btnRefreshClick();
    QColor background, text;
    QFont font;
    list.Grid->OnCellStyle(list.Grid, 0, nullptr, background, text, font);
    EXPECT_TRUE(background == QColor(255, 0, 0) || background == QColor(255, 202, 202));
    Db().Execute(QStringLiteral("UPDATE AMORT SET NOTOK = '-' WHERE ID = ?"), {first});
    list.btnRefreshClick();
    background = QColor();
    list.Grid->OnCellStyle(list.Grid, 0, nullptr, background, text, font);
    EXPECT_FALSE(background.isValid());
}

INSTANTIATE_TEST_SUITE_P(Engines, AmortPrintTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace amort_print_list_test
