// The printed inventory document on both engines, read back from its PDF: the title and signature by
// type, the lines in their order, the total, and a PDF name made from a number with "/" and ".." that
// stays one file in the desktop folder.

#include "inventory/fInventoryPrint.h"
#include "inventory/uStockTables.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uForm.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tPdfText.h"
#include "tests/support/tReportPrinter.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Builds a company database with one stored document, prints it through the form-based printing
// entry point and checks the result from the outside: the files left in a temporary folder, the
// target handed to the desktop and the text inside the PDF. SetUp writes the rows and remembers
// the document's id, Print ties a printing helper to the bare form and points it at the folder,
// and the test then reads the helper's LastPdf. Rows and form must exist before Print is called,
// and the suite runs the whole path once per engine.
class InventoryDocPrintTest : public EngineWindowTest {
protected:
    void SetUp() override
    {
        EngineWindowTest::SetUp();
        if (Stopped())
            return;
        SetProgramFolderForTests(TTempCompany::ProgramFolder()); // where the layouts are
        // Clears every company setting first, so the name inserted next is the only one the
        // printout can pick up.
        Db().Execute(QStringLiteral("delete from USERSETTINGS where NAME like 'company-%'"));
        Db().Execute(
            QStringLiteral("insert into USERSETTINGS (NAME, VALUE) values ('company-name', 'Sample Books')"));
        const int article = Insert(QStringLiteral("insert into ARTICLES (CODE, NAME, UNIT, TYPEID) values "
                                                  "('B', 'Bolt', 'pcs', 1)"));
        document = Insert(QStringLiteral("insert into INVENTORY (DATE, TYPEID, DOCNO, DIVISIONID) values "
                                         "('2024-03-05', 2, '../12/a', 1)"));
        // Stored in the order 2, 1, 3: printed Alpha, Beta, Gamma.
        const std::tuple<const char*, int, double> lines[] = {
            {"Beta", 2, 2.5}, {"Alpha", 1, 1.25}, {"Gamma", 3, 4}};
        // Each quantity is 1, so the amount serves as both PRICE and LSUM, and the total to expect
        // is 2.5 + 1.25 + 4 = 7.75.
        for (const auto& [text, position, amount] : lines)
            Db().Execute(
                QStringLiteral("insert into INVENTORYDETAILS (INVENTORYID, ARTICLEID, DESCRIPTION, QUANTITY, "
                               "PRICE, LSUM, HIDENLINENO) values (?, ?, ?, 1, ?, ?, ?)"),
                {document, article, QLatin1String(text), amount, amount, position});
        window = std::make_unique<TForm>(nullptr, QStringLiteral("frmInventory"));
    }
    void TearDown() override
    {
        window.reset();
        SetProgramFolderForTests({});
        EngineWindowTest::TearDown();
    }
    // The id is asked for straight after the insert on the same connection; another insert in
    // between could change the answer.
    int Insert(const QString& sql)
    {
        Db().Execute(sql);
        return int(Db().LastInsertId());
    }
    bool Print(TInventoryPrintOutput output)
    {
        // The helper is looked up through the window, so a second Print in one test reuses it
        // instead of attaching another.
        if (!InventoryPrinting(*window))
            new TInventoryPrinting(*window);
        InventoryPrinting(*window)->Folder = folder.path();
        return PrintInventoryDocument(*window, Db(), document,
                                      QStringLiteral("Inventory Journal Transaction"), output);
    }

    std::unique_ptr<TForm> window;
    // Members are destroyed in reverse order, so this folder would go before the window if
    // TearDown did not reset the window first.
    QTemporaryDir folder;
    int document = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, InventoryDocPrintTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

TEST_P(InventoryDocPrintTest, ThePdfShowsTheLinesInTheirOrder)
{
    // Must exist before Print, since the PDF is opened during that call.
    TDesktopOpenRecorder opened;
    ASSERT_TRUE(Print(TInventoryPrintOutput::Pdf)) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    const QString date = DateToStr(EncodeDate(2024, 3, 5));
    // Hidden files are listed too, so a stray name starting with a dot would also break the count
    // of one.
    const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1);
    // One file in the folder: the number's "/" became blanks, its ".." leads nowhere.
    EXPECT_EQ(files.front(), InventoryPdfBaseName(QStringLiteral("Inventory Journal Transaction"), date,
                                                  QStringLiteral("../12/a")) +
                                 QStringLiteral(".pdf"));
    // Spells the name out, because the check above takes its expected value from
    // InventoryPdfBaseName itself: "../12/a" gives ".. 12 a".
    EXPECT_TRUE(files.front().contains(QStringLiteral(" - .. 12 a.pdf"))) << files.front().toStdString();
    EXPECT_EQ(opened.Targets(), QStringList{InventoryPrinting(*window)->LastPdf});
    const QString text = PdfFileText(InventoryPrinting(*window)->LastPdf);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("Inventory Out No. ../12/a"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Signed By: ..........."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Sample Books")));
    const qsizetype alpha = text.indexOf(QStringLiteral("Alpha"));
    const qsizetype beta = text.indexOf(QStringLiteral("Beta"));
    const qsizetype gamma = text.indexOf(QStringLiteral("Gamma"));
    // A missing name gives -1, so testing alpha against 0 is enough: an absent Beta or Gamma fails
    // its comparison.
    EXPECT_TRUE(alpha >= 0 && alpha < beta && beta < gamma) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("7") + FormatSettings().DecimalSeparator + QStringLiteral("75")))
        << text.toStdString();
}

} // namespace
