// Translation through the language table, window translation and the translator's window.

#include "app/fTranslate.h"
#include "app/uData.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"
#include "tests/app/tEnglishInterface.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct TRowText {
    const char* Form;
    const char* Original;
    const char* Translated;
};

// A program folder whose "Languages/TEST.db" holds the given rows, a private folder, and a data
// module pointed at them.
class TranslateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        languages = QDir(program.path()).filePath(QStringLiteral("Languages"));
        ASSERT_TRUE(QDir().mkpath(languages));
        WriteTable({{"#SYSTEM#", "URL_WWW_HELP", "https://help.example/et"},
                    {"Main", "Save", "Salvesta"},
                    {"Invoice", "Save", "Salvesta arve"}});
        TDataHooks hooks;
        hooks.LocalAppDataFolder = [this] { return appData.path(); };
        data = std::make_unique<TData>(hooks);
        data->LanguageFolder = languages;
        data->LanguageFileName = QStringLiteral("TEST");
        data->PrivateFolder = privateDir.path();
    }

    void TearDown() override
    {
        data.reset();
        TDatabase::FailNthWriteForTests(0);
        QFile::setPermissions(languages, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void WriteTable(std::initializer_list<TRowText> rows, const QString& name = QStringLiteral("TEST"))
    {
        TDatabase db;
        db.Open(LanguageFilePath(languages, name));
        if (!db.TableExists(QLatin1String(LanguageTableName)))
            CreateTableFromDef(db, LanguageTableDef());
        db.Execute(QStringLiteral("DELETE FROM LANGUAGE"));
        for (const auto& r : rows)
            db.Execute(
                QStringLiteral("INSERT INTO LANGUAGE (Form, Original, Translated, Version) "
                               "VALUES (?, ?, ?, '2014.001')"),
                {QString::fromUtf8(r.Form), QString::fromUtf8(r.Original), QString::fromUtf8(r.Translated)});
        db.Execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
        db.Close();
    }

    // Rows of the table in use: "Form|Original|Translated", by ID.
    QStringList Rows()
    {
        QStringList out;
        for (const auto& row : data->LanguageDatabase->ExecuteRows(
                 QStringLiteral("SELECT Form, Original, Translated FROM LANGUAGE ORDER BY ID")))
            out << row.value(0).toString() + QLatin1Char('|') + row.value(1).toString() + QLatin1Char('|') +
                       row.value(2).toString();
        return out;
    }

    QTemporaryDir program, privateDir, appData;
    QString languages;
    std::unique_ptr<TData> data;
};

} // namespace

TEST_F(TranslateTest, LooksUpBySectionAndExactTextAndLearnsMissingTexts)
{
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("Main")),
              QStringLiteral("Salvesta"));
    // The same text under another section is its own row.
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("Invoice")),
              QStringLiteral("Salvesta arve"));
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("Bill")), QStringLiteral("Save"));
    // A case difference is another text.
    EXPECT_EQ(data->TranslateText(QStringLiteral("save"), QStringLiteral("Main")), QStringLiteral("save"));
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("main")), QStringLiteral("Save"));
    // Asked again, a learned text is found, not added twice.
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("Bill")), QStringLiteral("Save"));

    EXPECT_EQ(Rows(),
              (QStringList{QStringLiteral("#SYSTEM#|URL_WWW_HELP|https://help.example/et"),
                           QStringLiteral("Main|Save|Salvesta"), QStringLiteral("Invoice|Save|Salvesta arve"),
                           QStringLiteral("Bill|Save|Save"), QStringLiteral("Main|save|save"),
                           QStringLiteral("main|Save|Save")}));
    EXPECT_EQ(data->LanguageDatabase
                  ->ExecuteScalar(QStringLiteral("SELECT Version FROM LANGUAGE WHERE Form = 'Bill'"))
                  .toString(),
              QLatin1String(TData::ProgramVersion));
    // Translating by hand takes effect at once.
    data->LanguageDatabase->Execute(
        QStringLiteral("UPDATE LANGUAGE SET Translated = 'Salvesta ost' WHERE Form = 'Bill'"));
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("Bill")),
              QStringLiteral("Salvesta ost"));
}

TEST_F(TranslateTest, EnglishOnlyAddsNothingButReadsSystemValues)
{
    data->EnglishOnly = true;
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("Main")), QStringLiteral("Save"));
    EXPECT_EQ(data->TranslateText(QStringLiteral("Unknown"), QStringLiteral("Main")),
              QStringLiteral("Unknown"));
    EXPECT_EQ(data->TranslateText(QStringLiteral("URL_WWW_HELP"), QLatin1String(SystemSection)),
              QStringLiteral("https://help.example/et"));
    EXPECT_EQ(Rows().size(), 3);
}

// English only reads the English table's words for the texts the program carries in Estonian, and
// adds nothing to either table.
TEST_F(TranslateTest, EnglishOnlyReadsTheEnglishTable)
{
    WriteTable({{"Contracts", "Kuu", "Month"}, {"Main", "Save", "Save"}}, QStringLiteral("UK"));
    data->EnglishOnly = true;
    EXPECT_EQ(data->TranslateText(QStringLiteral("Kuu"), QStringLiteral("Contracts")),
              QStringLiteral("Month"));
    EXPECT_EQ(data->TranslateText(QStringLiteral("Kuu"), QStringLiteral("Other")), QStringLiteral("Kuu"));
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("Main")), QStringLiteral("Save"));
    EXPECT_EQ(data->TranslateText(QStringLiteral("Unknown"), QStringLiteral("Main")),
              QStringLiteral("Unknown"));
    EXPECT_EQ(data->TranslateText(QStringLiteral("URL_WWW_HELP"), QLatin1String(SystemSection)),
              QStringLiteral("https://help.example/et"));
    EXPECT_EQ(Rows().size(), 3);
    TDatabase english;
    english.Open(LanguageFilePath(languages, QStringLiteral("UK")));
    EXPECT_EQ(english.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM LANGUAGE")).toInt(), 2);
}

// The shipped tables: the English one gives the English words of every text the program carries in
// Estonian, read as the program reads them; the Finnish and Polish ones, whose interface is English
// until a translator fills them, show none of those texts in Estonian; the Estonian one translates
// no window into Estonian on its own, holding only its per-language values.
TEST(ShippedLanguageTables, EstonianOriginalsInEnglish)
{
    TData data;
    QTemporaryDir privateDir;
    data.PrivateFolder = privateDir.path();
    const TEnglishInterface english(data);
    const struct {
        const char* Section;
        const char* Original;
        const char* English;
    } texts[] = {
        {"Contracts", "Kuu", "Month"},
        {"Contracts", "Kvartal", "Quarter"},
        {"Contracts", "Aasta", "Year"},
        {"Amort", "Lineaarne", "Straight-Line"},
        {"Amort", "Summa", "Sum"},
        {"BalanceDescription", "Rida", "Line"},
        {"CashFlowDescription", "Rida", "Line"},
        {"CashFlowDescription", "ei leitud. Valem ei sobi.", "not found. Incorrect formula."},
        {"CashBookReport", "Ordereid kokku:", "Orders in total:"},
        {"IB", "Arve nr", "Invoice No"},
        {"IB", "Kreeditarve nr", "Credit Invoice No"},
        {"EInvoicesPreview", "Arve nr", "Invoice No"},
        {"EInvoicesPreview", "Kreeditarve nr", "Credit Invoice No"},
        {"ChooseReport", "Valikuaken", "Choose Layout"},
        {"TaxDeclaration",
         "Tegemata jäeti automaatne kanne pearaamatusse sest maksukonto on deklaratsioonil määramata",
         "No automatic journal entry was made because the declaration has no tax account"},
        {"TaxDeclarationPL",
         "Tegemata jäeti automaatne kanne pearaamatusse sest maksukonto on deklaratsioonil määramata",
         "No automatic journal entry was made because the declaration has no tax account"},
        {"TaxDeclaration", "Deklaratsioonil puudub rida nr. %1. Kande koostamine ei ole võimalik.",
         "The declaration has no line %1. The journal entry cannot be made."},
    };
    for (const auto& t : texts)
        EXPECT_EQ(data.TranslateText(QString::fromUtf8(t.Original), QLatin1String(t.Section)),
                  QString::fromUtf8(t.English))
            << t.Section << " " << t.Original;

    const QString folder = data.LanguageFolder;
    for (const char* name : {"FI", "PL"}) {
        TDatabase table;
        table.Open(LanguageFilePath(folder, QLatin1String(name)));
        for (const auto& t : texts) {
            if (QLatin1String(t.Section).startsWith(QLatin1String("TaxDeclaration")))
                continue; // the declaration's notices are given in the country's language
            const auto rows = table.ExecuteRows(
                QStringLiteral("SELECT Translated FROM LANGUAGE WHERE Form = ? AND Original = ?"),
                {QLatin1String(t.Section), QString::fromUtf8(t.Original)});
            ASSERT_EQ(rows.size(), 1u) << name << " " << t.Section << " " << t.Original;
            EXPECT_EQ(rows[0].value(0).toString(), QString::fromUtf8(t.English)) << name << " " << t.Original;
        }
    }
    // The Estonian table, whose other texts stay English, gives these in English too (its declaration
    // notices are the program's own Estonian). Read from the source the build writes it from: the
    // built file gathers the texts the program shows as it runs, in the other tests too.
    QFile estonian(QFileInfo(QStringLiteral(__FILE__))
                       .dir()
                       .filePath(QStringLiteral("../../resources/Languages/EESTI.tsv")));
    ASSERT_TRUE(estonian.open(QIODevice::ReadOnly)) << estonian.fileName().toStdString();
    QStringList others;
    for (const QByteArray& line : estonian.readAll().split('\n'))
        if (!line.trimmed().isEmpty() && !line.startsWith(SystemSection))
            others << QString::fromUtf8(line);
    QStringList expected;
    for (const auto& t : texts)
        if (!QLatin1String(t.Section).startsWith(QLatin1String("TaxDeclaration")))
            expected << QLatin1String(t.Section) + QLatin1Char('\t') + QString::fromUtf8(t.Original) +
                            QLatin1Char('\t') + QString::fromUtf8(t.English);
    EXPECT_EQ(others, expected);
}

TEST_F(TranslateTest, FailuresLeaveTheTextUntranslated)
{
    // A failed append.
    ASSERT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("Main")),
              QStringLiteral("Salvesta"));
    TDatabase::FailNthWriteForTests(1);
    EXPECT_EQ(data->TranslateText(QStringLiteral("New"), QStringLiteral("Main")), QStringLiteral("New"));
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(Rows().size(), 3);

    // A text longer than the table holds would never be found again: it is not stored.
    const QString longText(251, QLatin1Char('x'));
    EXPECT_EQ(data->TranslateText(longText, QStringLiteral("Main")), longText);
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("AVeryLongSectionNameIndeed")),
              QStringLiteral("Save"));
    EXPECT_EQ(Rows().size(), 3);

    // No table file, or no table chosen.
    data->CloseLanguageTable();
    data->LanguageFileName = QStringLiteral("MISSING");
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("Main")), QStringLiteral("Save"));
    EXPECT_THROW(data->OpenLanguageTable(), EDatabaseError);
    EXPECT_FALSE(data->LanguageTableOpen());
    data->LanguageFileName.clear();
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("Main")), QStringLiteral("Save"));
    // The name from "Language.ini" names a file inside the folder only.
    data->LanguageFileName = QStringLiteral("../TEST");
    EXPECT_THROW(data->OpenLanguageTable(), EDatabaseError);
}

TEST_F(TranslateTest, ReadOnlyProgramFolderUsesOneCopyInThePrivateFolder)
{
    const QString shipped = LanguageFilePath(languages, QStringLiteral("TEST"));
    ASSERT_TRUE(QFile::setPermissions(shipped, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(languages, QFile::ReadOwner | QFile::ExeOwner));

    EXPECT_EQ(data->TranslateText(QStringLiteral("New"), QStringLiteral("Main")), QStringLiteral("New"));
    const QString copy =
        LanguageFilePath(privateDir.path() + QStringLiteral("/Languages"), QStringLiteral("TEST"));
    EXPECT_EQ(data->LanguageTablePath(), copy);
    EXPECT_EQ(Rows().size(), 4);

    // Reopened, the copy (with what it learned) is used, not copied again.
    data->OpenLanguageTable();
    EXPECT_EQ(data->LanguageTablePath(), copy);
    EXPECT_EQ(Rows().size(), 4);
    EXPECT_EQ(data->TranslateText(QStringLiteral("Save"), QStringLiteral("Main")),
              QStringLiteral("Salvesta"));

    // The shipped table is untouched.
    data->CloseLanguageTable();
    TDatabase db;
    db.Open(shipped);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM LANGUAGE")).toInt(), 3);
}

TEST_F(TranslateTest, AWritableProgramFolderIsOnlyReadToo)
{
    EXPECT_EQ(data->TranslateText(QStringLiteral("New"), QStringLiteral("Main")), QStringLiteral("New"));
    EXPECT_EQ(data->LanguageTablePath(),
              LanguageFilePath(privateDir.path() + QStringLiteral("/Languages"), QStringLiteral("TEST")));
    EXPECT_TRUE(data->tblLanguage->Active());
    data->CloseLanguageTable();
    // No log beside the shipped table, no row added to it.
    EXPECT_EQ(QDir(languages).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("TEST.db")});
    TDatabase db;
    db.Open(LanguageFilePath(languages, QStringLiteral("TEST")), false);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM LANGUAGE")).toInt(), 3);
}

// With no private place for the copy (a data module without a private folder, as tools and tests
// make one) or a copy that cannot be made, the shipped table is not opened in place: the module says
// why, leaves its texts untranslated, and the program folder gets no row and no log file.
TEST_F(TranslateTest, WithoutAPlaceForTheCopyTheShippedTableStaysClosed)
{
    TData bare;
    bare.LanguageFolder = languages;
    bare.LanguageFileName = QStringLiteral("TEST");
    // The private folder's "Languages" is a file, so the copy's folder cannot be made.
    QFile blocker(privateDir.filePath(QStringLiteral("Languages")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const struct {
        const char* Name;
        TData* Module;
        const char* Reason;
    } cases[] = {{"no private folder", &bare, "there is no private folder for its copy"},
                 {"copy cannot be made", data.get(), "cannot be made"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Module->OpenLanguageTable();
            ADD_FAILURE() << "opened " << c.Module->LanguageTablePath().toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.Reason))) << e.Message().toStdString();
        }
        EXPECT_FALSE(c.Module->LanguageTableOpen());
        EXPECT_EQ(c.Module->TranslateText(QStringLiteral("Save"), QStringLiteral("Main")),
                  QStringLiteral("Save"));
        EXPECT_EQ(c.Module->TranslateText(QStringLiteral("New"), QStringLiteral("Main")),
                  QStringLiteral("New"));
    }
    EXPECT_EQ(QDir(languages).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("TEST.db")});
    TDatabase db;
    db.Open(LanguageFilePath(languages, QStringLiteral("TEST")), false);
    EXPECT_EQ(db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM LANGUAGE")).toInt(), 3);
}

TEST_F(TranslateTest, AChangedShippedTableRenewsTheCopyKeepingTheTextsTheCopyCollected)
{
    EXPECT_EQ(data->TranslateText(QStringLiteral("New"), QStringLiteral("Main")), QStringLiteral("New"));
    data->CloseLanguageTable();
    // An update ships a table that sets the help address anew, translates a text it lacked and no
    // longer holds one: the copy's rows the new table lacks stay.
    WriteTable({{"#SYSTEM#", "URL_WWW_HELP", "https://help.example/en"},
                {"Main", "Save", "Salvesta"},
                {"Bill", "Save", "Salvesta ost"}});
    QFile shipped(LanguageFilePath(languages, QStringLiteral("TEST")));
    ASSERT_TRUE(shipped.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        shipped.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    shipped.close();

    data->OpenLanguageTable();
    const QStringList renewed{QStringLiteral("#SYSTEM#|URL_WWW_HELP|https://help.example/en"),
                              QStringLiteral("Main|Save|Salvesta"), QStringLiteral("Bill|Save|Salvesta ost"),
                              QStringLiteral("Invoice|Save|Salvesta arve"), QStringLiteral("Main|New|New")};
    EXPECT_EQ(Rows(), renewed);
    // Unchanged since, the shipped table is not copied again: what the copy learns stays.
    EXPECT_EQ(data->TranslateText(QStringLiteral("Open"), QStringLiteral("Main")), QStringLiteral("Open"));
    data->OpenLanguageTable();
    EXPECT_EQ(Rows(), renewed + QStringList{QStringLiteral("Main|Open|Open")});
}

TEST_F(TranslateTest, TranslateFormWalksTaggedComponentsOnly)
{
    WriteTable({{"W", "Window", "Aken"},
                {"W", "Name:", "Nimi:"},
                {"W", "Untagged", "Märkimata"},
                {"W", "Help", "Abi"},
                {"W", "Opens help", "Avab abi"},
                {"Main", "Avab abi", "Avab juhendi"},
                {"W", "Saves", "Salvestab"},
                {"Main", "Salvestab", "VALE"},
                {"W", "One", "Üks"},
                {"W", "Two", "Kaks"},
                {"W", "First line", "Esimene rida"}});

    TForm form(nullptr, QStringLiteral("frmTest"));
    form.SetCaption(QStringLiteral("Window"));
    const auto named = [](auto* widget, const char* name, int tag) {
        widget->setObjectName(QLatin1String(name));
        SetTag(widget, tag);
        return widget;
    };
    auto* label = named(new QLabel(QStringLiteral("Name:"), &form), "lblName", 1);
    auto* untagged = named(new QLabel(QStringLiteral("Untagged"), &form), "lblUntagged", 0);
    auto* help = named(new QPushButton(QStringLiteral("Help"), &form), "btnHelp", 1);
    help->setToolTip(QStringLiteral("Opens help"));
    auto* save = named(new QPushButton(&form), "btnSave", 1);
    save->setToolTip(QStringLiteral("Saves"));
    auto* combo = named(new QComboBox(&form), "cmbKind", 1);
    combo->addItems({QStringLiteral("One"), QString(), QStringLiteral("Two")});
    auto* memo = named(new QPlainTextEdit(QStringLiteral("First line\n\nNew line"), &form), "memNotes", 1);

    data->TranslateForm(&form, QStringLiteral("W"));

    EXPECT_EQ(form.Caption(), QStringLiteral("Aken"));
    EXPECT_EQ(label->text(), QStringLiteral("Nimi:"));
    EXPECT_EQ(untagged->text(), QStringLiteral("Untagged"));
    EXPECT_EQ(help->text(), QStringLiteral("Abi"));
    // The help button's hint is looked up in the window's section, then again in "Main".
    EXPECT_EQ(help->toolTip(), QStringLiteral("Avab juhendi"));
    EXPECT_EQ(save->toolTip(), QStringLiteral("Salvestab"));
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Üks"));
    EXPECT_EQ(combo->itemText(1), QString());
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Kaks"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Esimene rida\n\nNew line"));
    // The untagged label taught the table nothing; the new memo line was learned; empties never.
    const QStringList rows = Rows();
    EXPECT_FALSE(rows.contains(QStringLiteral("W|Untagged|Untagged")));
    EXPECT_TRUE(rows.contains(QStringLiteral("W|New line|New line")));
    EXPECT_FALSE(rows.contains(QStringLiteral("W||")));
}

namespace {

class TranslatorWindowTest : public TranslateTest {
protected:
    void SetUp() override
    {
        TranslateTest::SetUp();
        WriteTable({{"F", "Pear", "Pirn"},
                    {"F", "Apple", "Õun"},
                    {"F", "Plum tree", "Ploomipuu"},
                    {"F", "Pear tree", "pirnipuu"},
                    {"F", "Only in the original: pirn", "Ainult"}});
        TModalHub::Reset();
        form = new TfrmTranslate(nullptr);
    }
    void TearDown() override
    {
        delete form.data();
        TModalHub::Reset();
        TranslateTest::TearDown();
    }

    QString CurrentOriginal()
    {
        return form->tblTranslate->FieldByName(QStringLiteral("Original"))->AsString();
    }

    void Find(const QString& text)
    {
        form->edtFind->setText(text);
        form->btnFindClick();
    }

    QPointer<TfrmTranslate> form;
};

} // namespace

TEST_F(TranslatorWindowTest, FindSearchesOnlyTranslationsAndWraps)
{
    EXPECT_EQ(form->Caption(), QStringLiteral("Translate"));
    EXPECT_TRUE(form->SearchFromTop());
    Find(QStringLiteral("  PIRN "));
    EXPECT_EQ(CurrentOriginal(), QStringLiteral("Pear"));
    form->btnFindClick();
    EXPECT_EQ(CurrentOriginal(), QStringLiteral("Pear tree"));
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());

    // Past the last match: the text found only in an original does not count.
    TModalHub::QueueAnswer(mrOk);
    form->btnFindClick();
    EXPECT_EQ(TModalHub::ShownTexts(), QStringList{QStringLiteral("No matches found")});
    EXPECT_EQ(CurrentOriginal(), QStringLiteral("Pear tree"));
    EXPECT_TRUE(form->SearchFromTop());
    // The next search starts from the top again.
    form->btnFindClick();
    EXPECT_EQ(CurrentOriginal(), QStringLiteral("Pear"));

    // Nothing found: back on the row where the search began.
    form->tblTranslate->Next();
    TModalHub::QueueAnswer(mrOk);
    Find(QStringLiteral("original"));
    EXPECT_EQ(CurrentOriginal(), QStringLiteral("Apple"));
    EXPECT_EQ(TModalHub::ShownTexts().size(), 2);
    // Letters beyond ASCII fold as well.
    Find(QStringLiteral("õun"));
    EXPECT_EQ(CurrentOriginal(), QStringLiteral("Apple"));
}

TEST_F(TranslatorWindowTest, FindButtonFollowsTheSearchText)
{
    EXPECT_FALSE(form->btnFind->isEnabled());
    form->edtFind->setText(QStringLiteral("   "));
    EXPECT_FALSE(form->btnFind->isEnabled());
    form->edtFind->setText(QStringLiteral(" x"));
    EXPECT_TRUE(form->btnFind->isEnabled());
    EXPECT_EQ(form->edtFind->maxLength(), 128);
}

TEST_F(TranslatorWindowTest, OnlyTranslationsAreEditedAndNoRowIsAddedOrRemoved)
{
    TDBGrid* grid = form->grdTranslate;
    TGridColumn* translated = grid->ColumnByName(QStringLiteral("colTranslated"));
    TGridColumn* original = grid->ColumnByName(QStringLiteral("colOriginal"));
    ASSERT_TRUE(translated && original);
    EXPECT_FALSE(grid->ColumnByName(QStringLiteral("colID"))->Visible());
    EXPECT_FALSE(grid->ColumnByName(QStringLiteral("colVersion"))->Visible());
    EXPECT_FALSE(grid->SetCellText(1, original, QStringLiteral("Changed")));
    EXPECT_TRUE(grid->SetCellText(1, translated, QStringLiteral("Õunake")));
    grid->SetFocusedRow(2);
    EXPECT_EQ(data->TranslateText(QStringLiteral("Apple"), QStringLiteral("F")), QStringLiteral("Õunake"));

    EXPECT_THROW(form->tblTranslate->Append(), EAbort);
    EXPECT_THROW(form->tblTranslate->Delete(), EAbort);
    EXPECT_EQ(form->tblTranslate->RecordCount(), 5);

    // An edit still being typed is kept when the window closes; the window frees itself.
    grid->SetCellText(0, translated, QStringLiteral("Pirnike"));
    // One that cannot be written keeps the window open with it.
    TDatabase::FailNthWriteForTests(1);
    TModalHub::QueueAnswer(mrOk);
    EXPECT_FALSE(form->Close());
    EXPECT_EQ(TModalHub::ShownTexts().size(), 1);
    EXPECT_EQ(form->tblTranslate->State(), dsEdit);
    form->btnCloseClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(data->TranslateText(QStringLiteral("Pear"), QStringLiteral("F")), QStringLiteral("Pirnike"));
}

TEST_F(TranslatorWindowTest, OneTranslatorWindowPerOwner)
{
    TForm owner(nullptr, QStringLiteral("frmMain"));
    TfrmTranslate* first = TfrmTranslate::ShowTranslator(&owner);
    first->SetWindowState(TWindowState::wsMinimized);
    EXPECT_EQ(TfrmTranslate::ShowTranslator(&owner), first);
    EXPECT_EQ(first->WindowState(), TWindowState::wsNormal);
    EXPECT_TRUE(first->Visible());
}
