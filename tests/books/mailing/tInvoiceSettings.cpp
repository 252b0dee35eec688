// The invoice settings: the key map and its rules, the field rules, the layouts, where the layout
// commands work and the new layout's name, the logo's removal with its retries, the SMTP server
// editor's password rule, the window options, and the save on both engines (a failed write leaves
// every key, another workstation's invoice number stays).

#include "app/uData.h"
#include "app/uSettings.h"
#include "documents/sales/uInvoiceMailing.h"
#include "mailing/uInvoiceSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tRows.h"
#include "tests/support/tServerCompany.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString InvoiceSettingsDecimal(const QString& text)
{
    return QString(text).replace(QLatin1Char(','), QLatin1Char('.'));
}

} // namespace

// Stored text is read into the settings struct, then one struct is changed step by step and
// written back, so each check builds on the values left by the one before.
TEST(InvoiceSettingsRules, KeyMapReadsAndWritesEachKey)
{
    TParamsValues stored;
    // The two switches are stored as text: X reads as on and a hyphen as off, and both must be
    // written back in the same form.
    stored[QStringLiteral("default-recieved")] = QStringLiteral("X");
    stored[QStringLiteral("default-invoicerefnr")] = QStringLiteral("-");
    stored[QStringLiteral("invoice-logo-alignment")] = QStringLiteral("3");
    stored[QStringLiteral("default-arvecolor1")] = QStringLiteral("12648447");
    stored[QStringLiteral("invoice-nr")] = QStringLiteral("1077");
    // The step is stored with a decimal comma. After writing, it is compared as a number through
    // ParseRoundingStep, so the test does not fix which separator is written.
    stored[QStringLiteral("default-round")] = QStringLiteral("0,05");
    TInvoiceSettings s = InvoiceSettingsFromStored(stored);
    EXPECT_TRUE(s.PrintReceivedBy);
    EXPECT_FALSE(s.UseReferenceNumbers);
    EXPECT_EQ(s.LogoAlignment, 3);
    EXPECT_EQ(s.Color, 12648447);
    EXPECT_DOUBLE_EQ(s.RoundStep, 0.05);
    // Missing values the window shows as "0".
    EXPECT_EQ(s.Fine, QStringLiteral("0"));
    EXPECT_EQ(s.Deadline, QStringLiteral("0"));
    EXPECT_EQ(s.Layout, QStringLiteral("0"));
    EXPECT_EQ(s.InvoiceUser, QString());

    TParamsValues written = InvoiceSettingValues(s);
    // The count matches because 12648447 is a colour with a companion. For a colour without one,
    // default-arvecolor2 is left out and the map is one key shorter.
    EXPECT_EQ(written.keys().size(), InvoiceSettingsKeys().size());
    EXPECT_EQ(written[QStringLiteral("default-recieved")], QStringLiteral("X"));
    EXPECT_EQ(written[QStringLiteral("default-invoicerefnr")], QStringLiteral("-"));
    EXPECT_DOUBLE_EQ(ParseRoundingStep(written[QStringLiteral("default-round")]), 0.05);
    EXPECT_EQ(written[QStringLiteral("default-arvecolor2")], QStringLiteral("949944"));

    // The companion colour goes with an exact colour: 15395562 has one, while 15395563, just one
    // higher, has none.
    struct Case {
        qint64 Color;
        const char* Companion; // nullptr: the key is not written
    } colours[] = {{15395562, "14540253"},
                   {15918295, "13743257"},
                   {12632319, "196764"},
                   {15395563, nullptr},
                   {0, nullptr}};
    for (const Case& c : colours) {
        SCOPED_TRACE(c.Color);
        s.Color = c.Color;
        written = InvoiceSettingValues(s);
        EXPECT_EQ(written.value(QStringLiteral("default-arvecolor1")), QString::number(c.Color));
        // A colour without a companion must leave the key out altogether. An empty value in its
        // place would overwrite the stored companion on saving.
        if (c.Companion)
            EXPECT_EQ(written.value(QStringLiteral("default-arvecolor2")), QLatin1String(c.Companion));
        else
            EXPECT_FALSE(written.contains(QStringLiteral("default-arvecolor2")));
    }
    // Text that is not a whole number is written as 0, and that includes an empty field.
    for (const char* nr : {"12a", "", "1.5", "x"}) {
        s.InvoiceNr = QLatin1String(nr);
        EXPECT_EQ(InvoiceSettingValues(s)[QStringLiteral("invoice-nr")], QStringLiteral("0")) << nr;
    }
    // Leading zeros survive, so the number is checked as a number but written as the text typed.
    s.InvoiceNr = QStringLiteral("0042");
    EXPECT_EQ(InvoiceSettingValues(s)[QStringLiteral("invoice-nr")], QStringLiteral("0042"));
    // An alignment that no entry has reads as Center.
    stored[QStringLiteral("invoice-logo-alignment")] = QStringLiteral("left");
    EXPECT_EQ(InvoiceSettingsFromStored(stored).LogoAlignment, 1);
}

TEST(InvoiceSettingsRules, FieldsWhileTyping)
{
    // Each text goes through both field rules. Whole is the exact text expected back; Decimal is
    // compared as a number, because the decimal rule may keep a comma.
    struct Case {
        const char* Typed;
        const char* Whole;
        double Decimal;
    } cases[] = {
        {"12a", "0", 0},
        {"100000000", "100000000", 100000000},
        {"100000001", "0", 0},
        {"", "0", 0},
        {"1'2", "0", 0},
        {"7", "7", 7},
        {"0.1234567", "0", 0.123457},
        {"2,5", "0", 2.5},
        {"-3", "-3", -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        EXPECT_EQ(SanitizeWholeNumberField(QLatin1String(c.Typed)), QLatin1String(c.Whole));
        EXPECT_NEAR(InvoiceSettingsDecimal(SanitizeDecimalField(QLatin1String(c.Typed))).toDouble(),
                    c.Decimal, 1e-12);
    }
    EXPECT_EQ(SanitizeDecimalField(QStringLiteral("1.5")), QStringLiteral("1.5")); // kept as typed
    EXPECT_TRUE(IsNumericFieldText(QStringLiteral("2,5")));
    EXPECT_FALSE(IsNumericFieldText(QStringLiteral("")));
    EXPECT_FALSE(IsNumericFieldText(QStringLiteral("a")));
}

TEST(InvoiceSettingsRules, LayoutListAndTheStoredLayout)
{
    QTemporaryDir folder;
    // The files are made out of name order and one has another extension, so the list has to sort
    // them and leave notes.txt out.
    for (const char* name : {"mylayout.rtm", "Arve.rtm", "notes.txt"}) {
        QFile f(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const std::vector<TInvoiceLayoutItem> items =
        InvoiceLayoutItems({{0, QStringLiteral("Arve")}, {3, QStringLiteral("Invoice")}}, folder.path());
    // Two standard layouts come first, then Arve.rtm at index 2 and mylayout.rtm at index 3.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[2].Text, QStringLiteral("Arve.rtm"));
    // A layout file has the value 500, well apart from the standard layouts' 0 and 3 used here.
    EXPECT_EQ(items[2].Value, 500);
    EXPECT_FALSE(items[3].Standard);
    // File names are matched without regard to case, so a name stored with other capitals still
    // finds its file.
    EXPECT_EQ(FindStoredLayout(items, QStringLiteral("MyLayout.rtm")), 3);
    EXPECT_EQ(FindStoredLayout(items, QStringLiteral("0")), 0);
    // FindStoredLayout answers a position in the list, not a value: the layout with the value 3
    // stands at index 1. An answer of -1 means that nothing matches.
    EXPECT_EQ(FindStoredLayout(items, QStringLiteral("3")), 1);
    EXPECT_EQ(FindStoredLayout(items, QStringLiteral("7")), -1);
    EXPECT_EQ(FindStoredLayout(items, QStringLiteral("gone.rtm")), -1);
    // A standard layout is stored as its value and a file as its name, which are the two forms
    // FindStoredLayout accepts, so a saved choice can be found again.
    EXPECT_EQ(LayoutSettingValue(items[1]), QStringLiteral("3"));
    EXPECT_EQ(LayoutSettingValue(items[3]), QStringLiteral("mylayout.rtm"));
    // Without standard layouts nothing answers "0"; a missing folder adds no files.
    EXPECT_EQ(FindStoredLayout(InvoiceLayoutItems({}, folder.path()), QStringLiteral("0")), -1);
    EXPECT_TRUE(InvoiceLayoutItems({}, folder.filePath(QStringLiteral("missing"))).empty());
}

TEST(InvoiceSettingsRules, LayoutCommandsWorkWhereTheCompanyFolderIsReached)
{
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("missing"));
    struct Case {
        const char* Host;
        QString Folder;
        bool Allowed;
    } cases[] = {
        {"localhost", folder.path(), true},
        {"localhost", missing, true},          // the database on this computer: its folder is here
        {"LOCALHOST", missing, true},          // a server of this computer
        {"books-server", folder.path(), true}, // a server elsewhere whose folder this workstation holds
        {"books-server", missing, false},
        {"books-server", QString(), false},
        {"127.0.0.2", missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Host) + " " + c.Folder.toStdString());
        EXPECT_EQ(InvoiceLayoutCommandsAllowed(QLatin1String(c.Host), c.Folder), c.Allowed);
    }
}

TEST(InvoiceSettingsRules, TheLogoIsRemovedWithPausedRetriesAndAFileLeftIsNamed)
{
    QTemporaryDir folder;
    // Creates an empty file; the QFile closes it on return, so the file is not held open when the
    // removal starts.
    const auto make = [&folder](const char* name) {
        QFile f(folder.filePath(QLatin1String(name)));
        return f.open(QIODevice::WriteOnly);
    };
    ASSERT_TRUE(make("ilogo.png"));
    ASSERT_TRUE(make("ilogo.jpg"));
    // The png is held for two tries, then lets go; the jpg goes at once.
    QList<int> pauses;
    // The counter falls only for the png, since the extension is tested first. Two tries are
    // refused, and the third finds 0 and really removes the file.
    int refusals = 2;
    TLogoRemoval how;
    // The pauses are recorded instead of waited out, which keeps the test quick and lets it check
    // their lengths.
    how.Pause = [&pauses](int ms) { pauses << ms; };
    how.Remove = [&refusals](const QString& path) {
        if (path.endsWith(QLatin1String(".png")) && refusals-- > 0)
            return false;
        return QFile::remove(path);
    };
    EXPECT_TRUE(RemoveInvoiceLogo(folder.path(), how).isEmpty());
    // Pause number n lasts n × 500 ms, so two refusals give 500 and 1000. The jpg adds none
    // because its first try works.
    EXPECT_EQ(pauses, (QList<int>{500, 1000}));
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());

    // Held for good: four tries, the pauses of each, and the file is answered as left.
    ASSERT_TRUE(make("ilogo.bmp"));
    pauses.clear();
    int tries = 0;
    how.Remove = [&tries](const QString&) {
        ++tries;
        return false;
    };
    // Only the bmp exists now, and the count of four shows that logo names without a file cost no
    // tries. The pause of 2000 follows the last try too.
    EXPECT_EQ(RemoveInvoiceLogo(folder.path(), how),
              QStringList{folder.filePath(QStringLiteral("ilogo.bmp"))});
    EXPECT_EQ(tries, 4);
    EXPECT_EQ(pauses, (QList<int>{500, 1000, 1500, 2000}));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("ilogo.bmp"))));
    // No folder: nothing is touched wherever the process runs.
    EXPECT_TRUE(RemoveInvoiceLogo(QString(), how).isEmpty());
    EXPECT_EQ(tries, 4);
}

TEST(InvoiceSettingsRules, NewLayoutNamesAndTheirFile)
{
    // An accepted name comes back trimmed and a refused one comes back empty, so callers need no
    // separate flag. The limit is 25 characters: the last two rows have 25 and 26. A dot is
    // refused as well, so no extension can be typed.
    struct Case {
        const char* Typed;
        const char* Name; // empty: refused
    } cases[] = {{"my.layout", ""},
                 {"My layout 2", "My layout 2"},
                 {"  Arve uus  ", "Arve uus"},
                 {"", ""},
                 {"   ", ""},
                 {"a/b", ""},
                 {"a\"b", ""},
                 {"a*b", ""},
                 {"a+b", ""},
                 {"a:b", ""},
                 {"a;b", ""},
                 {"a<b", ""},
                 {"a=b", ""},
                 {"a>b", ""},
                 {"a?b", ""},
                 {"a\\b", ""},
                 {"a|b", ""},
                 {"Õismäe", "Õismäe"},
                 {"1234567890123456789012345", "1234567890123456789012345"},
                 {"12345678901234567890123456", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        // The texts are read as UTF-8 because of the Estonian letters in one of the names.
        EXPECT_EQ(CheckLayoutName(QString::fromUtf8(c.Typed)), QString::fromUtf8(c.Name));
    }

    QTemporaryDir company, program;
    const QString templ = program.filePath(QStringLiteral("Arve.rtm"));
    {
        // The inner block closes the file, so its content is on disk before the layout is copied
        // from it.
        QFile f(templ);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("layout");
    }
    // The new layout is a copy of the template in the company folder, with .rtm added to the name.
    const QString made = CreateLayoutFile(templ, company.path(), QStringLiteral("Arve uus"));
    EXPECT_EQ(made, QDir(company.path()).filePath(QStringLiteral("Arve uus.rtm")));
    QFile copy(made);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("layout"));
    // An existing layout is not overwritten; the same name again throws.
    EXPECT_THROW(CreateLayoutFile(templ, company.path(), QStringLiteral("Arve uus")), EInOutError);
    // A template that does not exist is no exception: the answer is an empty path, and no file is
    // left under the new name.
    EXPECT_EQ(CreateLayoutFile(program.filePath(QStringLiteral("none.rtm")), company.path(),
                               QStringLiteral("Teine")),
              QString());
    EXPECT_FALSE(QFile::exists(QDir(company.path()).filePath(QStringLiteral("Teine.rtm"))));
}

// The order of calls matters: AcceptSmtpServerEdit checks the edit and fills in the port, and
// ApplySmtpServerEdit then writes the edit to the row with that port. One row goes through adding,
// editing and emptying the password, so each step starts from the state of the last.
TEST(InvoiceSettingsRules, ServerEditorKeepsOrReplacesThePassword)
{
    QTemporaryDir privateFolder;
    const QString folder = privateFolder.path() + QLatin1Char('/');
    std::vector<TSmtpServerRow> rows;
    TSmtpServerEdit add;
    // The texts have spaces around them, which must be gone from the stored row, and the password
    // reads back without them too.
    add.Description = QStringLiteral(" Post ");
    add.Address = QStringLiteral(" smtp.example.ee ");
    add.Port = QStringLiteral("");
    add.Username = QStringLiteral(" mari ");
    add.Password = QStringLiteral(" salajane ");
    add.NeedsAuth = true;
    add.Security = 1;
    int port = 0;
    ASSERT_TRUE(AcceptSmtpServerEdit(add, port));
    // An empty port field gives 25, the usual SMTP port.
    EXPECT_EQ(port, 25);
    TSmtpServerRow row;
    // With no rows yet the first id is 1.
    row.AutoID = NextSmtpServerAutoId(rows);
    ApplySmtpServerEdit(row, add, port, true, folder);
    EXPECT_EQ(row.AutoID, 1);
    EXPECT_EQ(row.Description, QStringLiteral("Post"));
    EXPECT_EQ(row.Address, QStringLiteral("smtp.example.ee"));
    EXPECT_EQ(row.Username, QStringLiteral("mari"));
    EXPECT_EQ(row.Priority, 9999);
    EXPECT_EQ(row.NeedsAuth, 1);
    EXPECT_FALSE(row.Passwd.isEmpty());
    EXPECT_FALSE(row.Passwd.contains(QStringLiteral("salajane"))); // never in the clear
    // Kept to compare with after the next edit, where the stored text must stay exactly the same.
    const QString storedPassword = row.Passwd;

    // Edited without touching the password: kept; a Priority of 0 becomes 9999.
    row.Priority = 0;
    // The edit is built from the row and carries the readable password. Accepting it unchanged
    // leaves PasswordChanged false, so applying it keeps the stored text.
    TSmtpServerEdit edit = SmtpServerEditOf(row, folder);
    EXPECT_EQ(edit.Password, QStringLiteral("salajane"));
    edit.Port = QStringLiteral("587");
    ASSERT_TRUE(AcceptSmtpServerEdit(edit, port));
    EXPECT_FALSE(edit.PasswordChanged);
    ApplySmtpServerEdit(row, edit, port, false, folder);
    EXPECT_EQ(row.Passwd, storedPassword);
    EXPECT_EQ(row.Port, 587);
    EXPECT_EQ(row.Priority, 9999);
    // A priority other than 0 is the row's own and survives an edit.
    row.Priority = 5;
    ApplySmtpServerEdit(row, edit, port, false, folder);
    EXPECT_EQ(row.Priority, 5);

    // Emptied: removed.
    edit.Password = QStringLiteral("  ");
    ASSERT_TRUE(AcceptSmtpServerEdit(edit, port));
    EXPECT_TRUE(edit.PasswordChanged);
    ApplySmtpServerEdit(row, edit, port, false, folder);
    EXPECT_TRUE(row.Passwd.isEmpty());

    // An empty address drops the edit; a port that is no port gives 25.
    TSmtpServerEdit empty;
    empty.Address = QStringLiteral("  ");
    empty.Port = QStringLiteral("99999");
    // The port is still set when the edit is refused. 99999 lies above 65535, the highest port
    // there is.
    EXPECT_FALSE(AcceptSmtpServerEdit(empty, port));
    EXPECT_EQ(port, 25);
    rows.push_back(row);
    rows.push_back(TSmtpServerRow{});
    // The ids are now 1 and 7, and the next one is the highest plus one, not the first gap.
    rows.back().AutoID = 7;
    EXPECT_EQ(NextSmtpServerAutoId(rows), 8);
}

TEST(InvoiceSettingsRules, WindowOptionsInTheSettingsIni)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("zolbek.ini"));
    // The ini does not exist yet, so reading must manage without it and give 0 as the last server.
    EXPECT_EQ(ReadInvoiceSettingsOptions(ini).LastServerId, 0);
    WriteInvoiceSettingsOptions(ini, {4, true, false});
    TInvoiceSettingsOptions read = ReadInvoiceSettingsOptions(ini);
    EXPECT_EQ(read.LastServerId, 4);
    EXPECT_TRUE(read.UseExternalEmailClient);
    EXPECT_FALSE(read.UseReferenceNumbers);
    // Writing the last server alone must leave the other options as they were, here the external
    // client set above.
    WriteLastSmtpServerId(ini, 9);
    read = ReadInvoiceSettingsOptions(ini);
    EXPECT_EQ(read.LastServerId, 9);
    EXPECT_TRUE(read.UseExternalEmailClient);
}

namespace {

// Fixture for saving on both engines. Snapshot takes the names and values of all rows in
// USERSETTINGS, not just the invoice keys, so a comparison also shows a row that a failed save
// added or changed elsewhere.
class InvoiceSettingsSaveTest : public EngineCompanyTest {
protected:
    QStringList Snapshot()
    {
        return RowsAsText(Db(), QStringLiteral("SELECT NAME, VALUE FROM USERSETTINGS ORDER BY ID"));
    }
    QString Stored(const char* key) { return GetUserSetting(Db(), QLatin1String(key)); }
};

} // namespace

TEST_P(InvoiceSettingsSaveTest, AFailedWriteChangesNoKey)
{
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("100"));
    // These values are what the save compares against, and the loop reuses them for each try. That
    // holds because a failed save leaves the database as it was read.
    const TParamsValues stored = LoadInvoiceSettingValues(Db());
    TInvoiceSettings s = InvoiceSettingsFromStored(stored);
    s.InvoiceNr = QStringLiteral("250");
    s.Fine = QStringLiteral("0.5");
    s.PrintReceivedBy = true;
    s.Color = 15395562;
    s.SenderEmail = QStringLiteral("arved@kala.ee");
    s.Layout = QStringLiteral("mylayout.rtm");
    const TParamsValues values = InvoiceSettingValues(s);
    const QStringList before = Snapshot();
    // Each turn makes write n fail. As long as the save needs that write it throws and the table
    // must be unchanged; when n lies beyond the last write the save goes through and the loop
    // ends.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        TDatabase::FailNthWriteForTests(n);
        try {
            SaveInvoiceSettings(Db(), stored, values);
        } catch (const EEngineError& e) {
            // Another error code would mean a real fault and not the one set up here, so the test
            // stops there.
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
            EXPECT_EQ(Snapshot(), before);
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        // Success at n means n - 1 writes, so at least six writes have each been made to fail.
        EXPECT_GT(n, 6);
        break;
    }
    EXPECT_EQ(Stored("invoice-nr"), QStringLiteral("250"));
    EXPECT_EQ(Stored("default-fine"), QStringLiteral("0.5"));
    EXPECT_EQ(Stored("default-recieved"), QStringLiteral("X"));
    EXPECT_EQ(Stored("default-arvecolor1"), QStringLiteral("15395562"));
    EXPECT_EQ(Stored("default-arvecolor2"), QStringLiteral("14540253"));
    EXPECT_EQ(Stored("company-invoiceuser_email"), QStringLiteral("arved@kala.ee"));
    EXPECT_EQ(Stored("default-arvekuju"), QStringLiteral("mylayout.rtm"));

    // Another colour leaves the companion as it was.
    const TParamsValues again = LoadInvoiceSettingValues(Db());
    s = InvoiceSettingsFromStored(again);
    // 255 has no companion, so default-arvecolor2 is not among the values and its stored text
    // stays.
    s.Color = 255;
    SaveInvoiceSettings(Db(), again, InvoiceSettingValues(s));
    EXPECT_EQ(Stored("default-arvecolor1"), QStringLiteral("255"));
    EXPECT_EQ(Stored("default-arvecolor2"), QStringLiteral("14540253"));
}

TEST_P(InvoiceSettingsSaveTest, AnInvoiceNumberAdvancedOnAnotherWorkstationStays)
{
    SetUserSetting(Db(), QStringLiteral("invoice-nr"), QStringLiteral("100"));
    const TParamsValues stored = LoadInvoiceSettingValues(Db());
    // A second connection to the same company plays the other workstation.
    TDatabase other;
    company->Connect(other);
    // The other workstation saves invoices while this window is open.
    SetUserSetting(other, QStringLiteral("invoice-nr"), QStringLiteral("103"));

    TInvoiceSettings s = InvoiceSettingsFromStored(stored);
    s.InvoiceUser = QStringLiteral("Mari");
    // The window still holds 100, the number it loaded, so the key counts as unchanged and is not
    // written. Writing it would turn the counter back from 103 and give out numbers twice.
    TParamsSaveResult result = SaveInvoiceSettings(Db(), stored, InvoiceSettingValues(s));
    EXPECT_TRUE(result.Saved());
    EXPECT_FALSE(result.Written.contains(QStringLiteral("invoice-nr")));
    EXPECT_EQ(Stored("invoice-nr"), QStringLiteral("103"));
    EXPECT_EQ(Stored("company-invoiceuser"), QStringLiteral("Mari"));

    // A number typed here over one advanced there is not written unseen: nothing is.
    const TParamsValues reloaded = LoadInvoiceSettingValues(Db());
    SetUserSetting(other, QStringLiteral("invoice-nr"), QStringLiteral("105"));
    s = InvoiceSettingsFromStored(reloaded);
    s.InvoiceNr = QStringLiteral("500");
    s.InvoiceUser = QStringLiteral("Jaan");
    // Three values differ: 103 was loaded, 105 is stored now and 500 was typed. That is a
    // conflict, and it holds back the whole save, so the name Jaan is not written either.
    result = SaveInvoiceSettings(Db(), reloaded, InvoiceSettingValues(s));
    EXPECT_FALSE(result.Saved());
    EXPECT_EQ(result.Conflicts, QStringList{QStringLiteral("invoice-nr")});
    EXPECT_EQ(Stored("invoice-nr"), QStringLiteral("105"));
    EXPECT_EQ(Stored("company-invoiceuser"), QStringLiteral("Mari"));
    other.Close();
}

TEST_P(InvoiceSettingsSaveTest, AValueTooLongIsRefusedWithNothingWritten)
{
    const TParamsValues stored = LoadInvoiceSettingValues(Db());
    TInvoiceSettings s = InvoiceSettingsFromStored(stored);
    s.InvoiceUser = QStringLiteral("Mari");
    // The longest value that fits is 250 characters. The name changed alongside is valid, but it
    // must not be saved when the address is refused.
    s.SenderEmail = QString(251, QLatin1Char('a'));
    const QStringList before = Snapshot();
    EXPECT_THROW(SaveInvoiceSettings(Db(), stored, InvoiceSettingValues(s)), EDatabaseError);
    EXPECT_EQ(Snapshot(), before);
    s.SenderEmail = QString(250, QLatin1Char('a'));
    // The values loaded at the start still serve, since the refused save changed nothing.
    EXPECT_TRUE(SaveInvoiceSettings(Db(), stored, InvoiceSettingValues(s)).Saved());
    EXPECT_EQ(Stored("company-invoiceuser_email").size(), 250);
}

// The save tests run on both engines; the rule tests above are plain TESTs that use no database
// and run once.
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceSettingsSaveTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
