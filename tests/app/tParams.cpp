// The settings window on a company made from the template, through its handlers: every key written
// and read back, the checks, the picture's thumbnail, the program settings' files, a save whose n-th
// write fails and a second workstation.

#include "app/fContactPicture.h"
#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fParams.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uContactPicture.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uParams.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"
#include "tests/app/tEngineSession.h"
#include "tests/support/tRows.h"
#include "tests/support/tFiles.h"
#include "tMainFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtEndian>

namespace {

// Drives the settings window by filling its controls and calling its click handlers, then compares
// the stored settings, the files and the main window with what was typed. A handler that opens a
// dialog takes its answer from TModalHub's queue, so the answer must be queued before the call;
// plain messages land in the fixture's list through a hook. Failing saves come from a write
// counter in TDatabase that is armed after the window is filled. Most tests run with a main
// window, while the last fixture repeats the failing save and the conflict on both engines without
// one.
class ParamsWindowTest : public TMainWindowFixture {
protected:
    void SetUp() override
    {
        TMainWindowFixture::SetUp();
        LocalizationModule->Country = QStringLiteral("EE");
        Main = std::make_unique<TfrmMain>(QStringList{Company->Folder()});
        // A fatal failure in SetUp makes the test framework skip the test's body, so no test runs
        // on a main window without its company.
        ASSERT_FALSE(Main->NoDatabase);
        SetMessageWindowHook([this](const QString& text) { messages << text; });
        // The name is stored after the main window was built, so its caption has to be refreshed
        // by hand. Later tests rely on "Old Name" as the value before a save.
        Data->SetUserSetting(QStringLiteral("company-name"), QStringLiteral("Old Name"));
        Main->UpdateCaption();
    }
    void TearDown() override
    {
        // The settings window holds a pointer to the main window and uses the database, so it goes
        // first.
        window.reset();
        // The counter is static and outlives the test. A test that left early on a failed
        // assertion would otherwise leave it armed for the next one.
        TDatabase::FailNthWriteForTests(0);
        // The program's own message window again, for the tests that follow in this process.
        InstallWindowHooks();
        TMainWindowFixture::TearDown();
    }
    TDatabase& Db() { return *Data->database; }
    QString Stored(const QString& key) { return GetUserSetting(Db(), key); }
    void Open(TParamsMode mode)
    {
        // The old window must be gone before the new one is built. An assignment alone would
        // construct the second while the first still lives and still owns its working rows.
        window.reset();
        window = std::make_unique<TfrmParams>(Main.get(), int(mode));
        window->Show();
    }
    // Row number of a country in the COMBO table, which is the key the country box and the setting
    // company-country_id use. Looking it up by code keeps the tests free of the template's
    // numbering.
    int Country(const QString& code)
    {
        return Db()
            .ExecuteScalar(QStringLiteral("SELECT Autoinc FROM COMBO WHERE CODE = ? AND Type LIKE 'country'"),
                           {code})
            .toInt();
    }
    // Fills the company page with valid values.
    void FillCompany(const QString& name)
    {
        // Name, register number, VAT choice and country are filled together because a save in the
        // company modes is refused when the last three are missing. The ASSERT ends this helper
        // alone; the calling test goes on.
        window->edtName->setText(name);
        window->edtRegNr->setText(QStringLiteral("10203040"));
        window->cmbVat->setCurrentIndex(vcYes);
        ASSERT_TRUE(
            TfrmParams::ChooseKey(window->edtCountry, QString::number(Country(QStringLiteral("EE")))));
    }
    QString Picture(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        // One colour throughout, so the pixel read from the thumbnail must still have exactly this
        // colour after resampling. The path is the same on each call, so a second picture replaces
        // the first.
        image.fill(QColor(10, 200, 30));
        const QString path = RootPath(QStringLiteral("picture.png"));
        image.save(path, "PNG");
        return path;
    }
    QByteArray PictureBytes()
    {
        QFile file(ContactPicturePath(Company->Folder()));
        // A missing file gives an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<TfrmParams> window;
    QStringList messages;
};

} // namespace

TEST_F(ParamsWindowTest, CompanySettingsAreWrittenAndReadBackWithThePictureCaptionAndPanel)
{
    // An empty stamp makes the save create one, which the second save further down must then leave
    // alone.
    Data->SetUserSetting(QStringLiteral("unique-id"), {});
    Open(TParamsMode::Company);
    EXPECT_FALSE(window->PageControl->isTabVisible(window->PageControl->indexOf(window->tsProgram)));
    EXPECT_TRUE(window->PageControl->isTabVisible(window->PageControl->indexOf(window->tsContact)));
    EXPECT_EQ(window->height(), 535);
    EXPECT_EQ(window->HelpTopic(), QStringLiteral("201303121048"));
    EXPECT_TRUE(window->edtTaxDepartment->isVisibleTo(window.get()));

    // The apostrophe, ampersand and double quotes must reach the database and the caption
    // unchanged. The word FIE makes the main window show the sole proprietor's command.
    const QString name = QStringLiteral("O'Neill & \"Partners\" FIE");
    FillCompany(name);
    // A function and not a list, because Open() replaces the window further down and pointers
    // taken from the first one would then dangle.
    const auto texts = [this] {
        return std::vector<std::pair<QLineEdit*, const char*>>{
            {window->edtVatCode, "company-vatcode"},
            {window->edtTaxDepartment, "company-taxdepartment"},
            {window->edtAddress, "company-address"},
            {window->edtAddress2, "company-address2"},
            {window->edtIndex, "company-index"},
            {window->edtCity, "company-city"},
            {window->edtPhone, "company-phone"},
            {window->edtPhone2, "company-phone2"},
            {window->edtFax, "company-fax"},
            {window->edtSkype, "company-skype"},
            {window->edtUrl, "company-url"},
            {window->edtEmail, "company-email"},
            {window->edtCPersonName, "company-cperson_name"},
            {window->edtCPersonPhone, "company-cperson_phone"},
            {window->edtCPersonEmail, "company-cperson_email"}};
    };
    // Each value contains its own key, so two swapped fields show up. The blanks at both ends must
    // survive the save untrimmed, and the quotes test the writing of the value.
    for (const auto& [edit, key] : texts())
        edit->setText(QStringLiteral(" %1 'x' ").arg(QLatin1String(key)));
    window->chkShowOnMain->setChecked(true);
    TModalHub::QueueAnswer(TModalAnswer::WithText(Picture(400, 200)));
    window->btnSelectPictureClick();
    // The longer side becomes 120: 400 × 200 is scaled by 0.3 to 120 × 60.
    EXPECT_EQ(window->Thumbnail().size(), QSize(120, 60));
    EXPECT_TRUE(window->btnClearPicture->isEnabled());
    EXPECT_TRUE(window->grpPicture->title().isEmpty());

    window->btnSaveClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Stored(QStringLiteral("company-name")), name);
    EXPECT_EQ(Stored(QStringLiteral("company-regnr")), QStringLiteral("10203040"));
    // The VAT choice is stored as a number: "2" for vcYes here, "1" for vcNo in the test of the
    // checks.
    EXPECT_EQ(Stored(QStringLiteral("vat_tax_bound")), QStringLiteral("2"));
    EXPECT_EQ(Stored(QStringLiteral("company-country_id")), QString::number(Country(QStringLiteral("EE"))));
    EXPECT_FALSE(Stored(QStringLiteral("company-country")).isEmpty());
    EXPECT_EQ(Stored(QStringLiteral("company-cperson_show_on_main")), QStringLiteral("X"));
    EXPECT_FALSE(Stored(QStringLiteral("unique-id")).isEmpty());
    for (const auto& [edit, key] : texts())
        EXPECT_EQ(Stored(QLatin1String(key)), QStringLiteral(" %1 'x' ").arg(QLatin1String(key)));

    // The picture: a 32-bit bitmap of the thumbnail's size.
    const QByteArray bmp = PictureBytes();
    // A bitmap's two headers take 14 + 40 = 54 bytes. The check also keeps the read at offset 28,
    // where the 16-bit colour depth stands, inside the data.
    ASSERT_GT(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(qFromLittleEndian<quint16>(bmp.constData() + 28), 32);
    const QImage stored(ContactPicturePath(Company->Folder()));
    EXPECT_EQ(stored.size(), QSize(120, 60));
    EXPECT_EQ(QColor(stored.pixel(60, 30)), QColor(10, 200, 30));

    // The main window: caption, current name, the sole proprietor's report, the contact panel.
    EXPECT_EQ(Main->Caption(), QStringLiteral("Vrenk Zolbek.    ") + name);
    EXPECT_EQ(Main->CurrentCompanyName, name);
    // Shown for a name with FIE while the country is EE. It goes again after the save as "Plain
    // Ltd", and a later test finds it hidden for a FIE name with the country FI.
    EXPECT_TRUE(Main->Command(QStringLiteral("dxBarButton28"))->Visible());
    EXPECT_FALSE(Main->ContactPersonPanel->isHidden());
    EXPECT_EQ(Main->lblCPersonName->text(), QStringLiteral(" company-cperson_name 'x' "));
    EXPECT_EQ(Main->imgCPersonThumb->size(), QSize(120, 60));

    // Read back by a new window; the stamp stays; removing the picture and the panel.
    const QString stamp = Stored(QStringLiteral("unique-id"));
    Open(TParamsMode::Company);
    EXPECT_EQ(window->edtName->text(), name);
    for (const auto& [edit, key] : texts())
        EXPECT_EQ(edit->text(), QStringLiteral(" %1 'x' ").arg(QLatin1String(key)));
    // Once a VAT choice is stored, the "not assigned" entry is no longer offered; without one the
    // box has three entries.
    EXPECT_EQ(window->cmbVat->count(), 2);
    EXPECT_EQ(window->cmbVat->currentIndex(), vcYes);
    EXPECT_TRUE(window->chkShowOnMain->isChecked());
    EXPECT_EQ(window->Thumbnail().size(), QSize(120, 60));
    window->edtName->setText(QStringLiteral("Plain Ltd"));
    window->chkShowOnMain->setChecked(false);
    // The file is looked for after the save, together with the panel that unticking the box must
    // hide.
    window->btnClearPictureClick();
    window->btnSaveClick();
    EXPECT_EQ(Stored(QStringLiteral("unique-id")), stamp);
    EXPECT_EQ(Stored(QStringLiteral("company-cperson_show_on_main")), QStringLiteral("-"));
    EXPECT_FALSE(QFile::exists(ContactPicturePath(Company->Folder())));
    EXPECT_TRUE(Main->ContactPersonPanel->isHidden());
    EXPECT_FALSE(Main->Command(QStringLiteral("dxBarButton28"))->Visible());
}

TEST_F(ParamsWindowTest, TheCompanyChecksRefuseInOrderAndWriteNothing)
{
    // The three settings are emptied so that all three checks would fail on the first save. This
    // makes their order visible.
    Data->SetUserSetting(QStringLiteral("vat_tax_bound"), {});
    Data->SetUserSetting(QStringLiteral("company-country_id"), {});
    Data->SetUserSetting(QStringLiteral("company-regnr"), {});
    Open(TParamsMode::CompanyPrompt);
    EXPECT_FALSE(window->PageControl->isTabVisible(window->PageControl->indexOf(window->tsContact)));
    EXPECT_EQ(window->cmbVat->count(), 3);
    EXPECT_EQ(window->cmbVat->currentIndex(), vcNotAssigned);
    window->edtName->setText(QStringLiteral("Changed"));
    // The order in which the checks must speak. Each round expects exactly one message and then
    // repairs just that fault, so the next save reaches the next check: country, VAT, register
    // number.
    const char* expected[] = {CountryMissingText, VatNotAssignedText, BusinessIdMissingText};
    for (const char* text : expected) {
        messages.clear();
        window->btnSaveClick();
        EXPECT_EQ(messages, QStringList{QLatin1String(text)});
        EXPECT_EQ(window->PageControl->currentWidget(), window->tsCompany);
        // The name field already holds "Changed", so the old name in the database proves that the
        // refused save wrote nothing.
        EXPECT_EQ(Stored(QStringLiteral("company-name")), QStringLiteral("Old Name"));
        // Compares pointers, which works because text is taken from this same array.
        if (text == expected[0])
            TfrmParams::ChooseKey(window->edtCountry, QString::number(Country(QStringLiteral("FI"))));
        else if (text == expected[1])
            window->cmbVat->setCurrentIndex(vcNo);
    }
    window->edtRegNr->setText(QStringLiteral("1"));
    messages.clear();
    window->btnSaveClick();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Stored(QStringLiteral("company-name")), QStringLiteral("Changed"));
    EXPECT_EQ(Stored(QStringLiteral("vat_tax_bound")), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("company-country_id")), QString::number(Country(QStringLiteral("FI"))));
}

TEST_F(ParamsWindowTest, OutsideEstoniaTheTaxDepartmentIsHiddenAndKept)
{
    LocalizationModule->Country = QStringLiteral("FI");
    // A value that the hidden field could lose: the save must not blank a setting the user cannot
    // see.
    Data->SetUserSetting(QStringLiteral("company-taxdepartment"), QStringLiteral("Tallinn office"));
    Open(TParamsMode::Company);
    EXPECT_FALSE(window->edtTaxDepartment->isVisibleTo(window.get()));
    EXPECT_FALSE(window->lblTaxDepartment->isVisibleTo(window.get()));
    FillCompany(QStringLiteral("FIE Someone"));
    window->btnSaveClick();
    EXPECT_EQ(Stored(QStringLiteral("company-taxdepartment")), QStringLiteral("Tallinn office"));
    // Shows that the save did go through, so the kept tax department is not just the result of a
    // refusal.
    EXPECT_EQ(Stored(QStringLiteral("company-name")), QStringLiteral("FIE Someone"));
    EXPECT_FALSE(Main->Command(QStringLiteral("dxBarButton28"))->Visible()); // not in Estonia
}

// Enter walks the company page in its fixed order and passes over the hidden tax department.
TEST_F(ParamsWindowTest, EnterMovesAlongTheFixedOrder)
{
    // With this country the tax department is hidden, so Enter on the VAT box must land on the
    // address.
    LocalizationModule->Country = QStringLiteral("FI");
    Open(TParamsMode::CompanyPrompt);
    const auto enter = [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // True means the window used the key itself and moved the focus; false leaves the key to
        // the focused control.
        return window->PreviewKey(&key);
    };
    window->cmbVat->setFocus();
    EXPECT_TRUE(enter());
    // QWidget::focusWidget() is asked on the window, so the answer does not depend on the window
    // being the active one on the desktop.
    EXPECT_EQ(window->focusWidget(), window->edtAddress);
    window->edtEmail->setFocus();
    EXPECT_TRUE(enter());
    EXPECT_EQ(window->focusWidget(), window->btnSave);
    EXPECT_FALSE(enter()); // the last stop: the key is left to Save
}

TEST_F(ParamsWindowTest, APictureThatCannotBeLoadedSaysSoAndSquaresAre110)
{
    Open(TParamsMode::Company);
    const QString broken = RootPath(QStringLiteral("broken.png"));
    // The ending says PNG but the bytes do not, so the refusal has to come from reading the
    // content.
    WriteBytes(broken, QByteArray("not a picture"));
    TModalHub::QueueAnswer(TModalAnswer::WithText(broken));
    window->btnSelectPictureClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The picture cannot be loaded")));
    EXPECT_TRUE(window->Thumbnail().isNull());
    EXPECT_FALSE(window->btnClearPicture->isEnabled());

    TModalHub::QueueAnswer(TModalAnswer::WithText(Picture(37, 37)));
    window->btnSelectPictureClick();
    // A square becomes 110 × 110 rather than 120 × 120, and smaller pictures are enlarged: 37
    // grows to 110.
    EXPECT_EQ(window->Thumbnail().size(), QSize(110, 110));
    // A cancelled dialog changes nothing.
    TModalHub::QueueAnswer(TModalAnswer::Cancel());
    window->btnSelectPictureClick();
    EXPECT_EQ(window->Thumbnail().size(), QSize(110, 110));
}

TEST_F(ParamsWindowTest, DefaultAccountsNeedEveryAccountAndOfferTheirRulesAccounts)
{
    // Two accounts of known type let the test check the filter from both sides: one must be
    // offered, the other must not.
    Db().Execute(
        QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('9991', 'Cost', 3, 0)"));
    // Read before the next INSERT, which replaces the last inserted id.
    const int cost = int(Db().LastInsertId());
    Db().Execute(
        QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('9992', 'Asset', 0, 0)"));
    const int asset = int(Db().LastInsertId());
    const TParamsValues before = LoadParams(Db(), ParamsAccountKeys());
    Open(TParamsMode::DefaultAccounts);
    EXPECT_EQ(window->HelpTopic(), QStringLiteral("201303121117"));
    // The working rows: TEMP pending with the twelve values, TEMP_IDS posted with the profit accounts.
    EXPECT_EQ(window->WorkingRow()->State(), dsInsert);
    EXPECT_EQ(window->ProfitRow()->FieldByName(QStringLiteral("ID3"))->AsString(),
              Stored(QStringLiteral("cppa")));
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM TEMP_IDS")).toInt(), 1);
    // The inventory cost account offers cost accounts only.
    QComboBox* inventoryCost = window->AccountBoxes[2];
    // ChooseKey returns false when the key is not among the box's entries, which makes it a test
    // of what the box offers.
    EXPECT_TRUE(TfrmParams::ChooseKey(inventoryCost, QString::number(cost)));
    EXPECT_FALSE(TfrmParams::ChooseKey(inventoryCost, QString::number(asset)));

    for (QComboBox* box : std::as_const(window->AccountBoxes)) {
        // Entry 0 is the empty choice, so a count above 1 means that at least one real account is
        // offered.
        ASSERT_GT(box->count(), 1) << box->objectName().toStdString();
        box->setCurrentIndex(box->count() - 1);
    }
    ASSERT_TRUE(TfrmParams::ChooseKey(window->AccountBoxes[4], QString::number(asset)));
    // A single empty box is enough to refuse the save, and the other eleven choices must not be
    // written either.
    window->AccountBoxes[11]->setCurrentIndex(0); // none
    window->btnSaveClick();
    EXPECT_EQ(messages, QStringList{QLatin1String(AccountsMissingText)});
    EXPECT_EQ(LoadParams(Db(), ParamsAccountKeys()), before);
    ASSERT_TRUE(TfrmParams::ChooseKey(window->AccountBoxes[11], QString::number(cost)));
    window->btnSaveClick();
    // Still the one message from the refused save: the successful one adds none.
    EXPECT_EQ(messages.size(), 1);
    // Key numbers do not follow box positions: there are twelve boxes, yet one key is numbered 14.
    EXPECT_EQ(Stored(QStringLiteral("default-accounts-14")), QString::number(cost));
    EXPECT_EQ(Stored(QStringLiteral("default-accounts-12")), QString::number(cost));
    EXPECT_EQ(Stored(QStringLiteral("default-accounts-5")), QString::number(asset));
    // Read back into a new window's working row and boxes.
    Open(TParamsMode::DefaultAccounts);
    EXPECT_EQ(window->WorkingRow()->FieldByName(QStringLiteral("F3"))->AsString(), QString::number(cost));
    EXPECT_EQ(window->AccountBoxes[4]->currentData().toString(), QString::number(asset));
    // The window has to be destroyed before the tables are counted, because its rows stay for as
    // long as it lives.
    window.reset();
    // The working rows go with the window.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM TEMP_IDS")).toInt(), 0);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM TEMP")).toInt(), 0);
}

TEST_F(ParamsWindowTest, ProgramSettingsKeepBackupsColoursAndEnglish)
{
    Data->SetUserSetting(QStringLiteral("backupdays"), QStringLiteral("3"));
    // Stored as off while the option is hidden; the first save must keep this "-" although the
    // user could not see the box.
    Data->SetUserSetting(QStringLiteral("backuptoserver"), QStringLiteral("-"));
    Open(TParamsMode::Program);
    EXPECT_EQ(window->height(), 265);
    EXPECT_EQ(window->spnBackupDays->value(), 3);
    EXPECT_EQ(window->spnBackupCount->value(), 10);
    EXPECT_FALSE(window->chkBackupToServer->isChecked());
    EXPECT_FALSE(window->chkBackupToServer->isVisibleTo(window.get())); // no uploader beside the program
    EXPECT_FALSE(window->chkColor->isChecked());
    EXPECT_FALSE(window->btnColor->isVisibleTo(window.get()));

    window->spnBackupCount->setValue(25);
    window->chkColor->setChecked(true);
    // setChecked() does not emit clicked(), so the handler is called by hand.
    window->chkColorClick();
    TModalHub::QueueAnswer(TModalAnswer::WithText(QStringLiteral("#0080ff")));
    window->btnColorClick();
    // The colour is kept with blue in the higher byte and red in the lowest: #0080ff has red 00,
    // green 80 and blue ff, which gives 00FF8000.
    EXPECT_EQ(window->SelectedColor, 0x00FF8000u);
    window->chkEnglish->setChecked(true);
    // Turning English on shows its text in a dialog that needs this answer, while the colour's
    // text arrives through the message hook. That is why the two are checked in different lists
    // below.
    TModalHub::QueueAnswer(mrOk);
    window->btnSaveClick();
    EXPECT_EQ(Stored(QStringLiteral("backupdays")), QStringLiteral("3"));
    EXPECT_EQ(Stored(QStringLiteral("backupcount")), QStringLiteral("25"));
    EXPECT_EQ(Stored(QStringLiteral("backuptoserver")), QStringLiteral("-"));
    EXPECT_EQ(messages, QStringList{QLatin1String(ColorRestartText)});
    EXPECT_EQ(TModalHub::ShownTexts().count(QLatin1String(EnglishRestartText)), 1);
    // The language and the colour are kept in files in the main window's private folder, unlike
    // the backup options, which are company settings.
    EXPECT_TRUE(ReadEnglishOption(Main->PrivateFolder + QStringLiteral("zolbek.ini")));
    unsigned color = 0;
    ASSERT_TRUE(ReadPanelColorFile(Main->PrivateFolder + QStringLiteral("ZolbekColors.txt"), color));
    EXPECT_EQ(color, 0x00FF8000u);

    // With the uploader beside the program the option shows; English off says nothing.
    WriteBytes(ProgramDir() + QStringLiteral("ruvik"), QByteArray("#!/bin/sh\n"));
    messages.clear();
    // Forgets the texts shown by the first save, so that an empty list below means the second save
    // showed no dialog.
    TModalHub::Reset();
    Open(TParamsMode::Program);
    EXPECT_TRUE(window->chkBackupToServer->isVisibleTo(window.get()));
    EXPECT_EQ(window->spnBackupCount->value(), 25);
    EXPECT_TRUE(window->chkColor->isChecked());
    EXPECT_EQ(window->SelectedColor, 0x00FF8000u);
    EXPECT_TRUE(window->chkEnglish->isChecked());
    window->chkBackupToServer->setChecked(true);
    window->chkEnglish->setChecked(false);
    // The click handler is not called here: the save by itself must see the cleared box and remove
    // the colour file.
    window->chkColor->setChecked(false);
    window->btnSaveClick();
    EXPECT_EQ(Stored(QStringLiteral("backuptoserver")), QStringLiteral("X"));
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
    EXPECT_FALSE(ReadEnglishOption(Main->PrivateFolder + QStringLiteral("zolbek.ini")));
    EXPECT_FALSE(QFile::exists(Main->PrivateFolder + QStringLiteral("ZolbekColors.txt")));
    EXPECT_EQ(messages, QStringList{QLatin1String(ColorRestartText)});
}

TEST_F(ParamsWindowTest, ASaveWhoseNthWriteFailsLeavesKeysPictureAndCaptionAsTheyWere)
{
    // Its size differs from that of the new thumbnail, so a replaced file cannot pass for the old
    // one.
    QImage old(20, 10, QImage::Format_RGB32);
    old.fill(Qt::blue);
    ASSERT_TRUE(old.save(ContactPicturePath(Company->Folder()), "BMP"));
    Data->SetUserSetting(QStringLiteral("company-cperson_show_on_main"), QStringLiteral("-"));
    const QByteArray oldPicture = PictureBytes();
    const QString caption = Main->Caption();
    const TParamsValues before =
        LoadParams(Db(), ParamsKeysOf(TParamsMode::Company) << QStringLiteral("unique-id"));
    const QString picture = Picture(200, 400);
    // Round n lets write n fail. A save with ten writes would throw in rounds 1 to 10 and pass in
    // round 11, so each point of failure is tried once and the loop ends by itself.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        Open(TParamsMode::Company);
        FillCompany(QStringLiteral("New Name"));
        window->edtCity->setText(QStringLiteral("Narva"));
        window->chkShowOnMain->setChecked(true);
        TModalHub::QueueAnswer(TModalAnswer::WithText(picture));
        window->btnSelectPictureClick();
        // Armed after the window is open and filled, so the count starts with the save's own first
        // write.
        TDatabase::FailNthWriteForTests(n);
        try {
            window->btnSaveClick();
        } catch (const EDatabaseError&) {
            // Settings, picture file, caption and panel are compared together: a failure at a late
            // write must also undo or hold back the effects outside the database.
            EXPECT_EQ(LoadParams(Db(), before.keys()), before);
            EXPECT_EQ(PictureBytes(), oldPicture);
            EXPECT_EQ(Main->Caption(), caption);
            EXPECT_TRUE(Main->ContactPersonPanel->isHidden());
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        // At least three writes must have failed before. A save that wrote nothing would otherwise
        // pass in round 1 and prove nothing.
        EXPECT_GT(n, 3);
        break;
    }
    EXPECT_EQ(Stored(QStringLiteral("company-city")), QStringLiteral("Narva"));
    // 200 × 400 scaled by 0.3; here the height is the longer side.
    EXPECT_EQ(QImage(ContactPicturePath(Company->Folder())).size(), QSize(60, 120));
    EXPECT_EQ(Main->Caption(), QStringLiteral("Vrenk Zolbek.    New Name"));
}

TEST_F(ParamsWindowTest, AfterAFailedSaveClosingAsksBeforeDroppingTheChanges)
{
    const auto question = std::make_unique<TfrmDialog>(); // freed with the test, as the program's is
    Open(TParamsMode::Company);
    FillCompany(QStringLiteral("New Name"));
    window->edtCity->setText(QStringLiteral("Narva"));
    TDatabase::FailNthWriteForTests(1);
    // The exception leaves the handler, but the window keeps the typed values and remembers that a
    // save failed. This is what makes Cancel ask below.
    EXPECT_THROW(window->btnSaveClick(), EDatabaseError);
    TDatabase::FailNthWriteForTests(0);
    EXPECT_EQ(window->edtCity->text(), QStringLiteral("Narva"));
    // btn1 answers the question by staying in the window; btn0, used next, drops the changes and
    // closes it.
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn1")));
    window->btnCancelClick();
    EXPECT_TRUE(window->isVisible());
    TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
    window->btnCancelClick();
    EXPECT_FALSE(window->isVisible());
    // The question was shown once for each of the two Cancels.
    EXPECT_EQ(TModalHub::ShownTexts().filter(QLatin1String(DropChangesText)).size(), 2);
    EXPECT_NE(Stored(QStringLiteral("company-city")), QStringLiteral("Narva"));

    // Without a failed save, or without changes, Cancel closes at once.
    TModalHub::Reset();
    Open(TParamsMode::Company);
    // A typed change alone does not bring the question; it takes a failed save as well.
    window->edtCity->setText(QStringLiteral("Tartu"));
    window->btnCancelClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(TModalHub::ShownTexts().isEmpty());
}

TEST_F(ParamsWindowTest, TwoWorkstationsKeepEachOthersChanges)
{
    Open(TParamsMode::Company);
    TDatabase other;
    other.OpenCompanyFolder(Company->Folder(), false);
    // Written after the window has loaded its values, so what the window remembers is now out of
    // date.
    SetUserSetting(other, QStringLiteral("company-phone"), QStringLiteral("555 elsewhere"));
    SetUserSetting(other, QStringLiteral("company-name"), QStringLiteral("Their Name"));

    // This window changed the name as well: refused, nothing written, the window stays.
    FillCompany(QStringLiteral("My Name"));
    window->edtEmail->setText(QStringLiteral("mine@example.com"));
    window->btnSaveClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("company-name"))) << messages[0].toStdString();
    EXPECT_EQ(Stored(QStringLiteral("company-name")), QStringLiteral("Their Name"));
    // The e-mail address conflicts with nothing, yet it is not written: one conflicting key
    // refuses the whole save.
    EXPECT_NE(Stored(QStringLiteral("company-email")), QStringLiteral("mine@example.com"));
    EXPECT_TRUE(window->isVisible());

    // A window opened now shows their name; its own change of another key keeps their phone.
    messages.clear();
    Open(TParamsMode::Company);
    EXPECT_EQ(window->edtName->text(), QStringLiteral("Their Name"));
    // Gives the name its loaded value again, so it does not count as changed in this window.
    FillCompany(QStringLiteral("Their Name"));
    window->edtEmail->setText(QStringLiteral("mine@example.com"));
    // The fax changes elsewhere while this window is open. As the window did not touch it, the
    // save neither reports a conflict nor writes its own older value back.
    SetUserSetting(other, QStringLiteral("company-fax"), QStringLiteral("fax elsewhere"));
    window->btnSaveClick();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Stored(QStringLiteral("company-email")), QStringLiteral("mine@example.com"));
    EXPECT_EQ(Stored(QStringLiteral("company-phone")), QStringLiteral("555 elsewhere"));
    EXPECT_EQ(Stored(QStringLiteral("company-fax")), QStringLiteral("fax elsewhere"));
}

TEST_F(ParamsWindowTest, TheCommandsOpenTheWindowInTheirMode)
{
    TModalHub::QueueAnswer(TModalAnswer::Do([](TForm& form) {
        // A cast to a reference throws if another form was opened, so a wrong window cannot go
        // unnoticed. The returned value closes the window as a cancel would.
        auto& params = dynamic_cast<TfrmParams&>(form);
        EXPECT_EQ(params.Mode, 4);
        return int(mrCancel);
    }));
    ASSERT_TRUE(Main->RunCommand(QStringLiteral("menSettingsClick"),
                                 Main->Command(QStringLiteral("menCompanySettings"))));
    // The checks inside the queued answer run when the window opens; an empty queue proves that
    // they did.
    EXPECT_EQ(TModalHub::PendingAnswers(), 0);
}

TEST_F(ParamsWindowTest, AUserWithoutTheSettingsRightSavesNothing)
{
    // Neither an administrator nor holder of the settings right.
    Db().Execute(QStringLiteral("INSERT INTO USERS (USERNAME, ISADMIN, SETTINGS) VALUES ('Mari', 0, '-')"));
    TfrmUserLogin login;
    login.OpenUsers();
    ASSERT_TRUE(login.SelectUser(QStringLiteral("Mari")));
    for (TParamsMode mode : {TParamsMode::Program, TParamsMode::DefaultAccounts, TParamsMode::Company}) {
        messages.clear();
        Open(mode);
        // Both fields are set in each mode, whichever page is showing, so a save that slipped
        // through would leave a trace in the values checked after the loop.
        window->spnBackupCount->setValue(55);
        window->edtName->setText(QStringLiteral("Refused"));
        window->btnSaveClick();
        EXPECT_EQ(messages, QStringList{QLatin1String(ParamsNoRightsText)});
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_NE(Stored(QStringLiteral("backupcount")), QStringLiteral("55"));
    EXPECT_EQ(Stored(QStringLiteral("company-name")), QStringLiteral("Old Name"));
}

// Lanczos-3 rings at an edge: next to a step from grey 64 to 192 the shrunk picture dips below 64 on
// the dark side and rises above 192 on the bright one, which no averaging filter does; a flat picture
// stays flat.
TEST(ContactPicture, TheThumbnailIsALanczosResample)
{
    QImage step(400, 200, QImage::Format_RGB32);
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 200; ++y)
            step.setPixel(x, y, x < 200 ? qRgb(64, 64, 64) : qRgb(192, 192, 192));
    // The step at x = 200 lands at 200 × 0.3 = 60 in a picture 120 wide.
    const QImage out = LanczosResample(step, ContactThumbnailSize(400, 200));
    ASSERT_EQ(out.size(), QSize(120, 60));
    int darkest = 255, brightest = 0;
    for (int x = 0; x < 120; ++x) {
        darkest = std::min(darkest, qRed(out.pixel(x, 30)));
        brightest = std::max(brightest, qRed(out.pixel(x, 30)));
    }
    EXPECT_LT(darkest, 64);
    EXPECT_GT(brightest, 192);
    // The filter reaches three output pixels to each side when shrinking, so columns 5 and 115 lie
    // far from the step at 60 and must keep their grey exactly.
    EXPECT_EQ(qRed(out.pixel(5, 30)), 64);
    EXPECT_EQ(qRed(out.pixel(115, 30)), 192);

    QImage flat(37, 91, QImage::Format_ARGB32);
    flat.fill(qRgba(12, 34, 56, 255));
    const QImage shrunk = LanczosResample(flat, ContactThumbnailSize(37, 91));
    // Here the picture grows: the height goes from 91 to 120 and the width to 37 × 120 / 91 =
    // 48.79, of which the fraction is dropped.
    ASSERT_EQ(shrunk.size(), QSize(48, 120));
    // A sparse grid over the whole picture, including row 0 and column 0, where the filter reaches
    // past the edge and must still give the exact colour.
    for (int y = 0; y < shrunk.height(); y += 7)
        for (int x = 0; x < shrunk.width(); x += 5)
            ASSERT_EQ(shrunk.pixel(x, y), qRgba(12, 34, 56, 255)) << x << "," << y;
}

namespace {

// The company settings window on both engines, on the data module alone: a save whose n-th write
// fails leaves the settings as they were and the window with what was typed, closing it then asks
// first; a key another workstation changed meanwhile is refused.
class ParamsEngineWindowTest : public EngineWindowTest {
protected:
    void TearDown() override
    {
        // The window goes while the data module and its database still exist.
        window.reset();
        EngineWindowTest::TearDown();
    }
    QStringList Snapshot()
    {
        // The row ids are included, so a setting that was deleted and inserted again would show as
        // a difference even with the same value.
        return RowsAsText(Db(), QStringLiteral("SELECT ID, NAME, VALUE FROM USERSETTINGS ORDER BY ID"));
    }
    void OpenFilled(const QString& city)
    {
        window.reset();
        // No main window is passed: a save must work without a caption or a contact panel to
        // refresh.
        window = std::make_unique<TfrmParams>(nullptr, int(TParamsMode::CompanyPrompt));
        window->Show();
        const int estonia =
            Db().ExecuteScalar(
                    QStringLiteral("SELECT Autoinc FROM COMBO WHERE CODE = 'EE' AND Type LIKE 'country'"))
                .toInt();
        window->edtName->setText(QStringLiteral("New Name"));
        window->edtRegNr->setText(QStringLiteral("10203040"));
        window->cmbVat->setCurrentIndex(vcYes);
        ASSERT_TRUE(TfrmParams::ChooseKey(window->edtCountry, QString::number(estonia)));
        window->edtCity->setText(city);
    }

    std::unique_ptr<TfrmParams> window;
};

TEST_P(ParamsEngineWindowTest, AFailedSaveKeepsTheWindowAndASecondWorkstationIsNotOverwritten)
{
    const QStringList before = Snapshot();
    // Ends like the loop on the main window's fixture, in the first round whose n lies beyond the
    // save's last write.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        OpenFilled(QStringLiteral("Narva"));
        TDatabase::FailNthWriteForTests(n);
        try {
            window->btnSaveClick();
        } catch (const EEngineError& e) {
            TDatabase::FailNthWriteForTests(0);
            // Any other engine error is a real fault and must not be taken for the simulated one.
            ASSERT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure) << e.Message().toStdString();
            EXPECT_EQ(Snapshot(), before);
            EXPECT_EQ(window->edtCity->text(), QStringLiteral("Narva"));
            // After the failed save Cancel asks first; btn0 drops the changes, so the next round
            // starts from a closed window.
            TModalHub::QueueAnswer(TModalAnswer::Press(QStringLiteral("btn0")));
            window->btnCancelClick();
            EXPECT_FALSE(window->isVisible());
            continue;
        }
        TDatabase::FailNthWriteForTests(0);
        EXPECT_GT(n, 3);
        break;
    }
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("company-city")), QStringLiteral("Narva"));

    // Another workstation changes the city while a window is open: that window's city is refused.
    OpenFilled(QStringLiteral("Tartu"));
    TDatabase other;
    session.Connect(other);
    // Three values meet here: the window loaded Narva, the user typed Tartu and the database now
    // holds Pärnu. The stored value no longer equals the loaded one, so the save is refused and
    // Pärnu stays.
    SetUserSetting(other, QStringLiteral("company-city"), QStringLiteral("Pärnu"));
    messages.clear();
    window->btnSaveClick();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("company-city"))) << messages.front().toStdString();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(GetUserSetting(Db(), QStringLiteral("company-city")), QStringLiteral("Pärnu"));
    other.Close();
}

} // namespace

// Runs the test once per engine, with the engine's name in the name of each run.
INSTANTIATE_TEST_SUITE_P(Engines, ParamsEngineWindowTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);
