/*
 * Drives the main window from start to close over a company in a test installation, then checks
 * the helpers around it: how open failures are sorted, the problem log, text encryption, field
 * checks and the exception handler. Window tests set up files or company data first, build the
 * window with CreateMain, which does the whole start in its constructor, and then read its flags,
 * the start marker and the modal texts shown. Modal questions take their answers from a queue, so
 * an answer has to be queued before the call that asks. Much of the state is shared by the whole
 * process (the termination flag, panel colours, format settings, the rebuild hook), so it is put
 * back for the next test. The last test runs the built program as a separate process instead.
 */
#include "app/fMain.h"
#include "app/uData.h"
#include "app/fExceptionHandler.h"
#include "app/uFieldChecks.h"
#include "app/uLocalization.h"
#include "app/uMainRoutines.h"
#include "app/uMainHelpers.h"
#include "app/uRepair.h"
#include "app/uSettings.h"
#include "app/uStartup.h"
#include "platform/os/uMutex.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uRibbon.h"
#include "tests/support/tFiles.h"
#include "tMainFixture.h"
#include "tests/support/uCompanyFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <memory>
#include <sys/stat.h>

namespace {

// Blank lines are dropped, so the newline that ends a file adds no entry: "a\nb\n" gives two
// lines. A file that can't be opened gives an empty list, the same as an empty file.
QStringList FileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The main window over a real company given on the command line.
class MainWindowTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        // Both flags outlive a window: a close raises the first, and the visual reset test sets
        // the second. They are cleared before the fixture starts, so each test begins as a fresh
        // program would.
        ResetApplicationTerminated();
        ResetVisualSettingsOnExit = false;
        TMainWindowFixture::SetUp();
    }
    void TearDown() override
    {
        TMainWindowFixture::TearDown();
        // Comes after the fixture's own teardown, so a termination raised during it is cleared as
        // well.
        ResetApplicationTerminated();
    }
    // Without arguments the window gets the test company's folder, so a start with a truly empty
    // command line can't be made here. The new window is built before the assignment frees an old
    // one; tests that build several call Main.reset() in between, so that two never exist
    // together.
    void CreateMain(QStringList args = {})
    {
        if (args.isEmpty())
            args = {Company->Folder()};
        Main = std::make_unique<TfrmMain>(args);
    }
    // A long-lived document editor whose New button shows whether a document is in edit.
    std::unique_ptr<TForm> Editor(const char* name, bool inEdit)
    {
        // The caller owns the form, and the button goes with it as its child. The window is never
        // handed the form, so a test must keep the returned pointer alive for as long as the
        // document should count.
        auto form = std::make_unique<TForm>(nullptr, QLatin1String(name));
        auto* button = new QPushButton(form.get());
        button->setObjectName(QStringLiteral("btnNew"));
        button->setEnabled(!inEdit);
        return form;
    }
};

TEST_F(MainWindowTest, OpensTheCommandLineCompanyEvenAfterACrashAndKeepsTheMarkerWhileRunning)
{
    QDir().mkpath(LocalApplicationFolder());
    WriteBytes(StartMarkerPath()); // left by a crash
    // The default argument is the company's folder. A folder named outright wins over the marker,
    // whereas the next test starts with the same marker but no folder and gets no company.
    CreateMain();
    EXPECT_TRUE(Main->SkipDatabaseLogin);
    EXPECT_TRUE(Main->DatabaseFolderFromCommandLine);
    EXPECT_FALSE(Main->NoDatabase);
    EXPECT_FALSE(Main->StartFailed);
    // With the company fixed by the command line, the command to change it is off.
    EXPECT_FALSE(Main->Command(QStringLiteral("menChange"))->Enabled());
    EXPECT_TRUE(QFileInfo::exists(StartMarkerPath()));
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    // The shared components other windows find by name.
    for (const char* name : {"layGrid_Customers", "layGrid_Banks2", "layTempCashFlowDesc"})
        EXPECT_NE(Main->View(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(Main->dxRibbon1->ActiveTab(), QStringLiteral("ribTasks"));
}

TEST_F(MainWindowTest, AStartAfterACrashOpensNoCompanyAndSaysNothing)
{
    QDir().mkpath(LocalApplicationFolder());
    WriteBytes(StartMarkerPath());
    // These arguments replace the default company folder, so nothing on the command line names a
    // company to open.
    CreateMain({QStringLiteral("dontDoDatabaseLogin"), QStringLiteral("norights")});
    EXPECT_TRUE(Main->NoDatabase);
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    // The refusal is not a problem worth logging.
    EXPECT_FALSE(QFileInfo::exists(ProgramDir() + QStringLiteral("ProblemLog.txt")));
    // Commands that need a company are off, while the general help stays usable.
    EXPECT_FALSE(Main->Command(QStringLiteral("menPurveyors"))->Enabled());
    EXPECT_FALSE(Main->Command(QStringLiteral("VersiooniUuendamine"))->Enabled());
    EXPECT_TRUE(Main->Command(QStringLiteral("menGeneralHelp"))->Enabled());
}

TEST_F(MainWindowTest, ACommandLineFolderWithoutACompanyIsNotMadeOne)
{
    // A null pointer means that no file is written, and an empty string means a file of zero
    // bytes. The pointer itself, not its content, tells the two cases apart, here and in the
    // expectation below.
    for (const char* content : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(content ? "zero-byte file" : "no file");
        QTemporaryDir folder;
        const QString file = QDir(folder.path()).filePath(QStringLiteral("company.db"));
        if (content)
            WriteBytes(file, content);
        CreateMain({folder.path()});
        EXPECT_TRUE(Main->NoDatabase);
        EXPECT_EQ(QFileInfo::exists(file), content != nullptr);
        // Holds for both cases, because QFileInfo reports size 0 for a missing file too.
        EXPECT_EQ(QFileInfo(file).size(), 0);
        // SQLite keeps its write-ahead log under this suffix, so such a file would show that the
        // database had been opened and written to.
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
        // Frees the window before the temporary folder it was started on is removed at the end of
        // the pass.
        Main.reset();
    }
}

// The repair's rebuild is the maintenance rebuild, reached through the hook its registration fills:
// a stray index is dropped and logged. Without the hook the repair says so and does nothing.
TEST_F(MainWindowTest, TheRepairRebuildsThroughTheMaintenanceRebuildAndRefusesWithoutIt)
{
    // An index that the table definitions don't know gives the rebuild something visible to do.
    Company->Db().Execute(QStringLiteral("CREATE INDEX STRAY_PAID ON PAID (PAID)"));
    CreateMain();
    ASSERT_FALSE(Main->NoDatabase);
    const TRepairResult result = Main->RebuildTables();
    EXPECT_TRUE(result.Repaired) << result.Log.join(u'\n').toStdString();
    EXPECT_FALSE(result.InUse);
    EXPECT_TRUE(result.Log.contains(QStringLiteral("Index dropped: PAID.STRAY_PAID"), Qt::CaseInsensitive))
        << result.Log.join(u'\n').toStdString();

    // The accessor hands out the shared hook itself, so a copy is kept before it is emptied and
    // put back at the end. Otherwise later tests would find no rebuild.
    const auto registered = CompanyTablesRebuilder();
    CompanyTablesRebuilder() = {};
    try {
        Main->RebuildTables();
        // Reached only when nothing was thrown. ADD_FAILURE doesn't leave the test, so the hook is
        // still restored below.
        ADD_FAILURE() << "the repair ran without the rebuild";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The rebuild of the tables is not available"));
    }
    CompanyTablesRebuilder() = registered;
}

TEST_F(MainWindowTest, WithoutLanguageFilesTheStartFails)
{
    QDir(ProgramDir() + QStringLiteral("Languages")).removeRecursively();
    // The message is modal and comes up inside the constructor, so its answer has to wait in the
    // queue already.
    TModalHub::QueueAnswer(mrOk);
    CreateMain();
    // A failed start doesn't throw: the window object exists, and the failure shows in its flag
    // and in the request to end the program.
    EXPECT_TRUE(Main->StartFailed);
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_EQ(TModalHub::ShownTexts(),
              QStringList{QStringLiteral("Language files are missing. Please reinstall Zolbek")});
}

TEST_F(MainWindowTest, CloseAsksOnceForAnyNumberOfDocumentsInEditAndNoKeepsTheProgramOpen)
{
    CreateMain();
    Main->Show();
    // The three editors are held until the end of the test, since destroying one would take its
    // document out of the count. Two are in edit and one is not, yet only one question may come.
    const auto invoice = Editor("frmInvoice", true);
    const auto bill = Editor("frmBill", true);
    const auto journal = Editor("frmJournalEntry", false);

    EXPECT_TRUE(Main->DocumentsInEdit());
    // The close asks about documents only once this text says that all windows exist.
    // DocumentsInEdit above is already true without it.
    DataModule->lblAreAllFormsCreated = QStringLiteral("True");
    TModalHub::QueueAnswer(mrNo);
    EXPECT_FALSE(Main->Close());
    EXPECT_EQ(TModalHub::ShownTexts().size(), 1);
    // A refused close must leave no trace: neither closing flag is up, and the start marker stays
    // because the program is still running.
    EXPECT_FALSE(ProgramClosing);
    EXPECT_FALSE(ApplicationTerminated());
    EXPECT_TRUE(QFileInfo::exists(StartMarkerPath()));

    // Empties the list of shown texts, so that the count of 1 below belongs to the second close
    // alone.
    TModalHub::Reset();
    TModalHub::QueueAnswer(mrYes);
    EXPECT_TRUE(Main->Close());
    EXPECT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_TRUE(ProgramClosing);
    EXPECT_TRUE(ApplicationTerminated());
    EXPECT_FALSE(QFileInfo::exists(StartMarkerPath()));
}

// The counterpart of the test above: an invoice is in edit here as well, but the text that says
// all windows exist is not set, so the close succeeds without a question.
TEST_F(MainWindowTest, ACloseBeforeEveryWindowExistsAsksNothingAboutDocuments)
{
    CreateMain();
    const auto invoice = Editor("frmInvoice", true);
    EXPECT_TRUE(Main->Close());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

TEST_F(MainWindowTest, AWaitingUpdateIsAnnouncedAndTheCloseGoesOn)
{
    CreateMain();
    // The test holds the named mutex in place of a waiting updater. It must stay held until Close
    // has looked for it, hence a local that lives to the end of the test.
    TNamedMutex updater(QStringLiteral("ZolbekUpdaterIsReadyToInstall"));
    ASSERT_TRUE(updater.TryAcquire());
    TModalHub::QueueAnswer(mrOk);
    EXPECT_TRUE(Main->Close());
    ASSERT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_EQ(TModalHub::ShownTexts().first(),
              QStringLiteral(
                  "Updates will be installed after Zolbek is closed.\rPLEASE DO NOT TURN OFF THE COMPUTER "
                  "until the update is finished."));
}

TEST_F(MainWindowTest, TheVisualResetKeepsTheFiveSettingsFilesAndWritesThePlacementAgain)
{
    CreateMain();
    const QStringList kept = {"lastlogin.ini", "Language.ini", "sets.ini", "uploader.ini", "updater.ini"};
    // Five files that must survive and three that must go are written alike, so only their names
    // can decide.
    for (const QString& name : kept + QStringList{"forms2.ini", "grids.ini", "doResetParams.ini"})
        WriteBytes(ProgramDir() + name, "[x]\n");
    WriteBytes(ProgramDir() + QStringLiteral("notes.txt"));
    ResetVisualSettingsOnExit = true;
    EXPECT_TRUE(Main->Close());
    // The reset is expected to touch only ini files; notes.txt is checked separately below.
    QStringList left = QDir(ProgramDir()).entryList({QStringLiteral("*.ini")}, QDir::Files);
    left.sort(Qt::CaseInsensitive);
    // zolbek.ini was not among the files written above. It is expected because the window's
    // placement is saved after the deletion; in the reverse order it would be gone too.
    QStringList expected = kept + QStringList{"zolbek.ini"};
    // Both lists are sorted by the same rule, so that the order in which the folder is listed
    // doesn't matter.
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo::exists(ProgramDir() + QStringLiteral("notes.txt")));
    EXPECT_TRUE(FileLines(ProgramDir() + QStringLiteral("zolbek.ini")).contains(QStringLiteral("[frmMain]")));
}

TEST_F(MainWindowTest, PanelColoursAndThePrinterOverrideComeFromTheirFiles)
{
    // Use and Styled are separate results. With 0 on the first line the colours are not used; with
    // 255 and then 0 they are used but the window gets no style sheet; with 255 and a nonzero
    // second line both hold.
    const struct {
        QByteArray Colors;
        bool Use;
        bool Styled;
    } cases[] = {{"0\n0\n", false, false}, {"255\n0\nX\n", true, false}, {"255\n-16777201\n", true, true}};
    // The override names a printer that is not expected on the machine, so PrinterOverridden must
    // stay false in each case.
    WriteBytes(ProgramDir() + QStringLiteral("OverridePrinter.txt"), "No Such Printer 42\n");
    for (const auto& c : cases) {
        // The colours are shared by the process, so they are emptied before each case; otherwise a
        // value from the previous file could pass for one just read.
        PanelColors() = {};
        WriteBytes(ProgramDir() + QStringLiteral("ZolbekColors.txt"), c.Colors);
        CreateMain();
        EXPECT_EQ(PanelColors().Use, c.Use) << c.Colors.constData();
        EXPECT_EQ(!Main->styleSheet().isEmpty(), c.Styled) << c.Colors.constData();
        EXPECT_FALSE(Main->PrinterOverridden);
        Main.reset();
    }
    PanelColors() = {};
}

// Each error carries the same code, 11010, so only its text can decide. A missing table 'xxx' is a
// refusal but a missing 'ACCOUNTS' is not, and corrupt index pages lead to a repair while corrupt
// data records count as damage.
TEST(MainOpenFailure, IsClassifiedByTheTextOfTheError)
{
    const struct {
        QString Message;
        TOpenFailure Kind;
    } cases[] = {
        {"Engine Error # 11010 Table or backup file 'xxx' does not exist", TOpenFailure::Refusal},
        {"Engine Error # 11010 Table or backup file 'surra_murra' does not exist", TOpenFailure::Refusal},
        {"Engine Error # 11010 Table or backup file 'xxxxxxx' does not exist", TOpenFailure::Refusal},
        {"Engine Error # 11010 Table or backup file 'ACCOUNTS' does not exist", TOpenFailure::Other},
        {"Index page buffers corrupt in table ENTRIES", TOpenFailure::Repair},
        {"database disk image is malformed", TOpenFailure::Repair},
        {"Header information corrupt", TOpenFailure::Damaged},
        {"Data record buffers corrupt in BILLS", TOpenFailure::Damaged},
        {"file is not a database", TOpenFailure::Damaged},
        {"disk I/O error", TOpenFailure::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyOpenFailure(EEngineError(c.Message, 11010)), c.Kind) << c.Message.toStdString();
    }
}

TEST(MainOpenFailure, TheProblemLogIsEmptiedOnceItHoldsMoreThanThirtyLines)
{
    QTemporaryDir dir;
    for (int i = 1; i <= 30; ++i)
        AppendProblemLog(dir.path(), QStringLiteral("line %1").arg(i));
    const QString log = dir.filePath(QStringLiteral("ProblemLog.txt"));
    EXPECT_EQ(FileLines(log).size(), 30);
    AppendProblemLog(dir.path(), QStringLiteral("line 31"));
    EXPECT_EQ(FileLines(log).size(), 31);
    AppendProblemLog(dir.path(), QStringLiteral("line 32"));
    EXPECT_EQ(FileLines(log), QStringList{QStringLiteral("line 32")});
}

TEST(MainHelpers, CryptTextRoundTripsUnderAnOwnerOnlyKeyAndRefusesForgeries)
{
    QTemporaryDir dir;
    // The empty text belongs to the cases: it too must give a stored form that is not empty and
    // must come back as empty.
    for (const QString& text : {QString(), QStringLiteral("s3cret"), QStringLiteral("Õun ja šokolaad")}) {
        const QString stored = CryptText(QStringLiteral("E"), text, dir.path());
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_NE(stored, text);
        EXPECT_EQ(CryptText(QStringLiteral("D"), stored, dir.path()), text);
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(CryptKeyFilePath(dir.path())).constData(), &info), 0);
    // The mask leaves only the permission bits: the owner may read and write, and nobody else has
    // access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    QString stored = CryptText(QStringLiteral("E"), QStringLiteral("pw"), dir.path());
    // Swaps the last digit for another hex digit, '0' for '1' and anything else for '0'. The text
    // keeps its length and is still valid hex, so the refusal has to come from a check of the
    // content and not from the parsing.
    stored[stored.size() - 1] = stored.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(CryptText(QStringLiteral("D"), stored, dir.path()), QString());
    EXPECT_EQ(CryptText(QStringLiteral("D"), QStringLiteral("not hex"), dir.path()), QString());
    // The mode letter is case-sensitive: a small "e" gives an empty result instead of encrypting.
    EXPECT_EQ(CryptText(QStringLiteral("e"), QStringLiteral("pw"), dir.path()), QString());
}

// Each window name is remembered separately, and the memory is doResetParams.ini in the given
// folder. Removing that file, as the visual reset does on close, makes the next opening count as
// the first again.
TEST(MainHelpers, FirstOpenInRunIsTrueOnceUntilTheResetFileGoes)
{
    QTemporaryDir dir;
    EXPECT_TRUE(IsFirstOpenInRun(dir.path(), QStringLiteral("frmSalesReport")));
    EXPECT_FALSE(IsFirstOpenInRun(dir.path(), QStringLiteral("frmSalesReport")));
    EXPECT_TRUE(IsFirstOpenInRun(dir.path(), QStringLiteral("frmDayR")));
    QFile::remove(dir.filePath(QStringLiteral("doResetParams.ini")));
    EXPECT_TRUE(IsFirstOpenInRun(dir.path(), QStringLiteral("frmSalesReport")));
}

TEST(MainHelpers, ListsTheCompanyFoldersBelowData)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("data/demo")));
    QDir().mkpath(dir.filePath(QStringLiteral("data/Firma OÜ")));
    WriteBytes(dir.filePath(QStringLiteral("data/readme.txt")));
    QStringList list;
    ListCompanyFolders(dir.path(), QStringLiteral("data"), list);
    // Names come back relative to the program folder, with the "data/" prefix, and the plain file
    // is left out. Capitals sort before small letters, so "Firma OÜ" precedes "demo".
    EXPECT_EQ(list, QStringList({QStringLiteral("data/Firma OÜ"), QStringLiteral("data/demo")}));
}

class FieldChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Modal messages are answered from the queue, so a check that shows one doesn't wait for a
        // user.
        TModalHub::SetQueued(true);
        TModalHub::Reset();
        // A copy of the process-wide settings, since the tests change the separators. TearDown
        // writes it back even when a test has failed.
        Saved = FormatSettings();
    }
    void TearDown() override
    {
        FormatSettings() = Saved;
        TModalHub::Reset();
    }
    TFormatSettings Saved;
};

TEST_F(FieldChecksTest, NumericTextTakesEitherSeparatorAndEmptyShowsOneMessage)
{
    FormatSettings().DecimalSeparator = QLatin1Char('.');
    FormatSettings().ThousandSeparator = QLatin1Char(',');
    TModalHub::QueueAnswer(mrOk);
    // Refused because it has two separators; one alone, as in "12.5" or "12,5", may be either a
    // point or a comma.
    EXPECT_FALSE(CheckNumericText(QStringLiteral("12,5,5"), QStringLiteral("summa")));
    EXPECT_EQ(TModalHub::ShownTexts(),
              QStringList{QStringLiteral("On the field 'summa' can be used only numeric values")});
    EXPECT_TRUE(CheckNumericText(QStringLiteral("12.5"), QStringLiteral("summa")));
    EXPECT_TRUE(CheckNumericText(QStringLiteral("12,5"), QStringLiteral("summa")));
    // A thousands group as much as a decimal mark is refused, not guessed.
    TModalHub::Reset();
    TModalHub::QueueAnswer(mrOk);
    // The comma is the thousands separator here and three digits follow it, so the text could mean
    // 1115 or 1.115. "12,5" passed above because a single digit can't be a thousands group.
    EXPECT_FALSE(CheckNumericText(QStringLiteral("1,115"), QStringLiteral("summa")));
    EXPECT_EQ(TModalHub::ShownTexts().size(), 1);
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char(' ');
    EXPECT_TRUE(CheckNumericText(QStringLiteral("12,5"), QStringLiteral("summa")));
    // Now the point is no thousands separator, so the same digits have one reading and are
    // accepted.
    EXPECT_TRUE(CheckNumericText(QStringLiteral("1.115"), QStringLiteral("summa")));

    TModalHub::Reset();
    TModalHub::QueueAnswer(mrOk);
    EXPECT_FALSE(CheckNumericText(QString(), QStringLiteral("payd in cash")));
    EXPECT_EQ(TModalHub::ShownTexts().size(), 1);

    TModalHub::QueueAnswer(mrOk);
    EXPECT_TRUE(IsFieldEmpty(QString()));
    EXPECT_FALSE(IsFieldEmpty(QStringLiteral("x")));
    // Each comma becomes a point, with no check that the result is still a number.
    EXPECT_EQ(CommaSum(QStringLiteral("1,234,5")), QStringLiteral("1.234.5"));
}

TEST_F(FieldChecksTest, DeclarationNamesCompareExactly)
{
    // The list of names is shared by the process, so it is emptied before and after the test.
    ClearDeclarationNames();
    EXPECT_TRUE(IsNewDeclarationName(QStringLiteral("Käibedeklaratsioon")));
    AddDeclarationName(QStringLiteral("Käibedeklaratsioon"));
    EXPECT_FALSE(IsNewDeclarationName(QStringLiteral("Käibedeklaratsioon")));
    EXPECT_TRUE(IsNewDeclarationName(QStringLiteral("käibedeklaratsioon")));
    ClearDeclarationNames();
}

TEST_F(FieldChecksTest, TheHandlerIgnoresExactlyTheTwoEngineClassesAndDropsTheSilentAbort)
{
    // The problem log (which also gets the ignored ones) goes to a folder of the test.
    const QTemporaryDir program;
    // Must be set before the first exception is handled, because even the ignored ones are logged
    // in the program folder.
    SetProgramFolderForTests(program.path());
    SetApplicationExceptionHandler([](const Exception& e) { AppException(e); });
    HandleEventException(std::make_exception_ptr(EDatabaseError(QStringLiteral("ignored"))));
    HandleEventException(std::make_exception_ptr(EVariantError(QStringLiteral("ignored too"))));
    HandleEventException(std::make_exception_ptr(EAbort()));
    // Checked before any answer is queued: the three exceptions so far, two ignored classes and
    // the silent abort, must not have shown a message.
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    TModalHub::QueueAnswer(mrOk);
    TModalHub::QueueAnswer(mrOk);
    HandleEventException(std::make_exception_ptr(EEngineError(QStringLiteral("engine says no"), 1)));
    HandleEventException(std::make_exception_ptr(EConvertError(QStringLiteral("'x' is not a number"))));
    EXPECT_EQ(TModalHub::ShownTexts(),
              QStringList({QStringLiteral("engine says no"), QStringLiteral("'x' is not a number")}));
    // Handler and program folder are both process-wide, and the temporary folder goes when the
    // test ends.
    SetApplicationExceptionHandler({});
    SetProgramFolderForTests({});
}

// The real program, started as a user would, on a company given on the command line.
TEST_F(MainWindowTest, TheProgramStartsRendersItsMainWindowAndClosesCleanly)
{
    const QString built = QDir(qEnvironmentVariable("ZOLBEK_BIN_DIR")).filePath(QStringLiteral("zolbek"));
    ASSERT_TRUE(QFileInfo::exists(built)) << "build the zolbek target first";
    // The program is run from a copy inside the test installation, so that it finds its files
    // there and leaves the build folder alone.
    ASSERT_TRUE(QFile::copy(built, ProgramDir() + QStringLiteral("zolbek")));
    WriteBytes(ProgramDir() + QStringLiteral("development.txt"));
    // No version check: its thread would fetch the channel from the language table's address.
    WriteBytes(ProgramDir() + QStringLiteral("dontupdate.txt"));
    const QString png = RootPath(QStringLiteral("main.png"));

    QProcess program;
    // Starts from the system's environment, which the program needs to run, and points the home,
    // data, configuration and runtime folders into the test's root, so that the user's own
    // settings are neither read nor changed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), RootPath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), RootPath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), RootPath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("ZOLBEK_RUNTIME_DIR"), RootPath(QStringLiteral("run")));
    // Names the picture file for the program. Nothing here closes the window, so the program is
    // expected to end by itself within the time allowed below.
    env.insert(QStringLiteral("ZOLBEK_TEST_RENDER_MAIN"), png);
    program.setProcessEnvironment(env);
    Company = TTempCompany::FromTemplate(QStringLiteral("EE"));
    // A company with its registry number and VAT threshold set: otherwise the program asks for them.
    SetUserSetting(Company->Db(), QStringLiteral("company-regnr"), QStringLiteral("10000001"));
    SetUserSetting(Company->Db(), QStringLiteral("vat_tax_bound"), QStringLiteral("0"));
    program.start(ProgramDir() + QStringLiteral("zolbek"), {Company->Folder()});
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool finished = program.waitForFinished(60000);
    // A program that hangs is stopped before the ASSERT leaves the test, and what it wrote to its
    // error output then explains the failure.
    if (!finished)
        program.kill();
    ASSERT_TRUE(finished) << program.readAllStandardError().toStdString();
    // Checked apart from the exit code, which means something only after a normal exit.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo(png).size() > 0);
    // A clean close gives up the mutex of the running program and removes the start marker; after
    // a crash the marker would still be there.
    EXPECT_FALSE(MutexExists(QStringLiteral("VrenkZolbekMainAppIsRunning")));
    EXPECT_FALSE(QFileInfo::exists(StartMarkerPath()));
    EXPECT_FALSE(QFileInfo::exists(ProgramDir() + QStringLiteral("ProblemLog.txt")));
    // Kept beside the test programs for a look at the window.
    const QDir artifacts(QCoreApplication::applicationDirPath() + QStringLiteral("/artifacts"));
    artifacts.mkpath(QStringLiteral("."));
    const QString keep = artifacts.filePath(QStringLiteral("main_window.png"));
    // QFile::copy does not overwrite, so the picture of an earlier run has to go first.
    QFile::remove(keep);
    EXPECT_TRUE(QFile::copy(png, keep));
}

} // namespace
