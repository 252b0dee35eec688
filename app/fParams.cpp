/*
 * Runs the settings window in one of several modes, each showing its own page or pages and
 * covering its own set of stored keys. FormCreate loads the stored values into the editors, then
 * keeps a snapshot of what they show. Country and account choices pass through a scratch row in
 * the TEMP table; the other values stay in their widgets. A save collects everything with
 * Values(), checks it by mode, and hands the loaded, shown and current values to SaveParams, which
 * may report conflicts. The picture, the language option and the panel colour are kept outside
 * those values, so they have steps of their own around the save.
 */
#include "app/fParams.h"

#include "app/fContactPicture.h"
#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uContactPicture.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uRights.h"
#include "app/uScratchTables.h"
#include "app/uSettings.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uFilterExpr.h"
#include "platform/db/uTable.h"
#include "platform/os/uInstallFolders.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The stored texts are cut to the settings table's 250 characters; no editor takes more.
constexpr int ParamsValueLength = 250;

// The hourglass for the duration of a scope.
class TParamsBusyCursor {
public:
    // Qt keeps override cursors on a stack, so this scope may sit inside another one; the
    // destructor pops exactly the entry pushed here, also when an exception leaves the scope.
    TParamsBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TParamsBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would run the destructor twice for one push and take away a cursor that an outer
    // scope had set.
    TParamsBusyCursor(const TParamsBusyCursor&) = delete;
    TParamsBusyCursor& operator=(const TParamsBusyCursor&) = delete;
};

// The number holds red in the lowest byte, then green, then blue: 0x336699 gives red 0x99, green
// 0x66 and blue 0x33, which Qt names "#996633". Bits above the lowest 24 are ignored.
QColor ParamsWindowsColor(unsigned color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The reverse of ParamsWindowsColor: "#996633" becomes 0x336699. Alpha is dropped, so a colour
// keeps its value through both functions only when it is opaque.
unsigned ParamsColorValue(const QColor& color)
{
    return unsigned(color.red()) | (unsigned(color.green()) << 8) | (unsigned(color.blue()) << 16);
}

// Paired with ParamsAccountKeys() by position: entry i labels the box for key i.
// BuildDefaultAccountsPage indexes this array up to the number of keys, so a key added there needs
// its label here at the same place.
const char* const ParamsAccountLabels[] = {"GL Sales Account:",
                                           "Cost Account:",
                                           "Inventory Cost Account:",
                                           "Inventory Account:",
                                           "GL Sales Debt Account:",
                                           "GL Purchase Debt Account:",
                                           "Customer Prepayment Account:",
                                           "Vendor Prepayment Account:",
                                           "Rounding Revenue Account:",
                                           "Rounding Cost Account:",
                                           "Currency Revenue Account:",
                                           "Currency Cost Account:"};

} // namespace

// Builds the widgets of all four pages whatever the mode is, because FormCreate hides and fills
// them without testing whether a page exists. The mode decides later which tabs become visible.
TfrmParams::TfrmParams(QWidget* owner, int mode) : TForm(owner, QStringLiteral("frmParams")), Mode(mode)
{
    SetCaption(T(QStringLiteral("Settings")));
    // No close button is requested for the title bar, so the user leaves through Save, Cancel or
    // their keys.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);
    BuildCompanyPage();
    BuildContactPage();
    BuildProgramPage();
    BuildDefaultAccountsPage();

    auto* buttons = new QHBoxLayout;
    btnHelp = new QPushButton(T(QStringLiteral("Help")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnSave = new QPushButton(T(QStringLiteral("Save")), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(T(QStringLiteral("Cancel")), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    // Both save keys and the button end in btnSaveClick, so the rights check and the value checks
    // there cannot be bypassed by the keyboard.
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnSaveClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnSaveClick(); });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    AddHelpKey(this, [this] { btnHelpClick(); });
    SetKeyPreview(true);
    // Comes last: FormCreate works on the tab widget, the editors and the account boxes, and all
    // of them must exist by then.
    CreateForm();
}

// Defaulted here, where TScratchRow is a complete type, as destroying the unique pointers to it
// requires. As members they are destroyed before the base class removes the window's children.
TfrmParams::~TfrmParams() = default;

// Translates within the "Settings" context. Without the data module the text comes back unchanged,
// so the window can be labelled before Data exists.
QString TfrmParams::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("Settings")) : text;
}

namespace {

// The requested length is only an upper wish: 128 stays 128, while 256 and 512 both become 250.
// The object name is set so that the editor can be found by name.
QLineEdit* ParamsEdit(QWidget* parent, const char* name, int maxLength = ParamsValueLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(std::min(maxLength, ParamsValueLength));
    return edit;
}

} // namespace

// The order of the addRow calls is the order on the screen. The order in which Enter moves through
// the fields is a separate list in FormCreate, so a new field has to be added in both places, and
// in the load list and Values() too.
void TfrmParams::BuildCompanyPage()
{
    tsCompany = new QWidget(PageControl);
    tsCompany->setObjectName(QStringLiteral("tsCompany"));
    auto* form = new QFormLayout(tsCompany);
    edtName = ParamsEdit(tsCompany, "edtName");
    edtRegNr = ParamsEdit(tsCompany, "edtRegNr");
    edtVatCode = ParamsEdit(tsCompany, "edtVatCode");
    cmbVat = new QComboBox(tsCompany);
    cmbVat->setObjectName(QStringLiteral("cmbVat"));
    edtTaxDepartment = ParamsEdit(tsCompany, "edtTaxDepartment");
    edtAddress = ParamsEdit(tsCompany, "edtAddress");
    edtAddress2 = ParamsEdit(tsCompany, "edtAddress2");
    edtIndex = ParamsEdit(tsCompany, "edtIndex");
    edtCity = ParamsEdit(tsCompany, "edtCity");
    edtCountry = new QComboBox(tsCompany);
    edtCountry->setObjectName(QStringLiteral("edtCountry"));
    edtPhone = ParamsEdit(tsCompany, "edtPhone", 128);
    edtPhone2 = ParamsEdit(tsCompany, "edtPhone2", 128);
    edtSkype = ParamsEdit(tsCompany, "edtSkype", 128);
    edtFax = ParamsEdit(tsCompany, "edtFax", 128);
    edtUrl = ParamsEdit(tsCompany, "edtUrl", 512);
    edtEmail = ParamsEdit(tsCompany, "edtEmail", 256);
    form->addRow(T(QStringLiteral("Company Name:")), edtName);
    form->addRow(T(QStringLiteral("Business ID:")), edtRegNr);
    form->addRow(T(QStringLiteral("Tax ID:")), edtVatCode);
    form->addRow(T(QStringLiteral("Applicable for VAT:")), cmbVat);
    // The label is created apart from addRow and kept as a member because FormCreate hides it
    // together with its editor for countries that do not use the field.
    lblTaxDepartment = new QLabel(T(QStringLiteral("Tax Department:")), tsCompany);
    lblTaxDepartment->setObjectName(QStringLiteral("lblTaxDepartment"));
    form->addRow(lblTaxDepartment, edtTaxDepartment);
    auto* address = new QVBoxLayout;
    address->addWidget(edtAddress);
    address->addWidget(edtAddress2);
    form->addRow(T(QStringLiteral("Address:")), address);
    auto* zip = new QHBoxLayout;
    zip->addWidget(edtIndex);
    zip->addWidget(edtCity);
    form->addRow(T(QStringLiteral("ZIP / State:")), zip);
    form->addRow(T(QStringLiteral("Country:")), edtCountry);
    auto* phones = new QHBoxLayout;
    phones->addWidget(edtPhone);
    phones->addWidget(new QLabel(T(QStringLiteral("2:")), tsCompany));
    phones->addWidget(edtPhone2);
    form->addRow(T(QStringLiteral("Phone:")), phones);
    form->addRow(T(QStringLiteral("Skype:")), edtSkype);
    form->addRow(T(QStringLiteral("Fax:")), edtFax);
    form->addRow(T(QStringLiteral("Web Site:")), edtUrl);
    form->addRow(T(QStringLiteral("E-mail:")), edtEmail);
    PageControl->addTab(tsCompany, T(QStringLiteral("Company Information")));
    // Mirrors the chosen country's key into working field 1, which the check and the save read
    // instead of the box. The blank entry carries no key, so choosing it stores an empty text.
    // Code that fills the box must block its signals, or filling would overwrite the field.
    connect(edtCountry, &QComboBox::currentIndexChanged, this, [this] {
        SetWorkingField(1, edtCountry->currentData().isValid() ? edtCountry->currentData().toString()
                                                               : QString());
    });
}

// The three contact editors are filled and read in the CompanyPrompt mode as well, although this
// tab is visible only in the Company mode.
void TfrmParams::BuildContactPage()
{
    tsContact = new QWidget(PageControl);
    tsContact->setObjectName(QStringLiteral("tsContact"));
    auto* form = new QFormLayout(tsContact);
    edtCPersonName = ParamsEdit(tsContact, "edtCPersonName", 256);
    edtCPersonPhone = ParamsEdit(tsContact, "edtCPersonPhone", 128);
    edtCPersonEmail = ParamsEdit(tsContact, "edtCPersonEmail", 256);
    form->addRow(T(QStringLiteral("Name:")), edtCPersonName);
    form->addRow(T(QStringLiteral("Phone:")), edtCPersonPhone);
    form->addRow(T(QStringLiteral("E-mail:")), edtCPersonEmail);
    chkShowOnMain = new QCheckBox(T(QStringLiteral("Show contact person info on main form")), tsContact);
    chkShowOnMain->setObjectName(QStringLiteral("chkShowOnMain"));
    form->addRow(chkShowOnMain);
    grpPicture = new QGroupBox(T(QStringLiteral("No picture")), tsContact);
    grpPicture->setObjectName(QStringLiteral("grpPicture"));
    auto* box = new QVBoxLayout(grpPicture);
    imgPicture = new QLabel(grpPicture);
    imgPicture->setObjectName(QStringLiteral("imgPicture"));
    imgPicture->setFixedSize(ContactThumbnailSide, ContactThumbnailSide);
    imgPicture->setAlignment(Qt::AlignCenter);
    box->addWidget(imgPicture);
    auto* buttons = new QHBoxLayout;
    btnSelectPicture = new QPushButton(T(QStringLiteral("Select")), grpPicture);
    btnSelectPicture->setObjectName(QStringLiteral("btnSelectPicture"));
    btnClearPicture = new QPushButton(T(QStringLiteral("Remove")), grpPicture);
    btnClearPicture->setObjectName(QStringLiteral("btnClearPicture"));
    // Nothing to remove yet; from here on SetThumbnail switches the button with the picture.
    btnClearPicture->setEnabled(false);
    buttons->addWidget(btnSelectPicture);
    buttons->addWidget(btnClearPicture);
    box->addLayout(buttons);
    form->addRow(grpPicture);
    connect(btnSelectPicture, &QPushButton::clicked, this, [this] { btnSelectPictureClick(); });
    connect(btnClearPicture, &QPushButton::clicked, this, [this] { btnClearPictureClick(); });
    PageControl->addTab(tsContact, T(QStringLiteral("Contact Person")));
}

// Range limits come first: a spin box clamps what setValue gives it, so a stored number outside
// the range is shown as the nearest limit.
void TfrmParams::BuildProgramPage()
{
    tsProgram = new QWidget(PageControl);
    tsProgram->setObjectName(QStringLiteral("tsProgram"));
    auto* form = new QFormLayout(tsProgram);
    spnBackupDays = new QSpinBox(tsProgram);
    spnBackupDays->setObjectName(QStringLiteral("spnBackupDays"));
    spnBackupDays->setRange(BackupDaysMin, BackupDaysMax);
    spnBackupCount = new QSpinBox(tsProgram);
    spnBackupCount->setObjectName(QStringLiteral("spnBackupCount"));
    spnBackupCount->setRange(BackupCountMin, BackupCountMax);
    // The arrows only: nothing can be typed.
    for (QSpinBox* spin : {spnBackupDays, spnBackupCount})
        spin->findChild<QLineEdit*>()->setReadOnly(true);
    form->addRow(T(QStringLiteral("Automated backup frequency (days):")), spnBackupDays);
    form->addRow(T(QStringLiteral("Max. automated backups to keep:")), spnBackupCount);
    chkBackupToServer = new QCheckBox(tsProgram);
    chkBackupToServer->setObjectName(QStringLiteral("chkBackupToServer"));
    // The text is a label of its own rather than the check box's caption, so FormCreate has to
    // show or hide the two together.
    lblBackupToServer =
        new QLabel(T(QStringLiteral("Upload automated backup to the secure backup server")), tsProgram);
    lblBackupToServer->setObjectName(QStringLiteral("lblBackupToServer"));
    // The box before its text on one line, as the other boxes of the page show theirs.
    auto* uploadRow = new QWidget(tsProgram);
    auto* uploadLayout = new QHBoxLayout(uploadRow);
    uploadLayout->setContentsMargins(0, 0, 0, 0);
    uploadLayout->addWidget(chkBackupToServer);
    uploadLayout->addWidget(lblBackupToServer, 1);
    form->addRow(uploadRow);
    chkColor =
        new QCheckBox(T(QStringLiteral("Select another color to your gradient filled panels:")), tsProgram);
    chkColor->setObjectName(QStringLiteral("chkColor"));
    btnColor = new QPushButton(tsProgram);
    btnColor->setObjectName(QStringLiteral("btnColor"));
    btnColor->setFixedWidth(60);
    form->addRow(chkColor, btnColor);
    chkEnglish = new QCheckBox(T(QStringLiteral("Use program in English")), tsProgram);
    chkEnglish->setObjectName(QStringLiteral("chkEnglish"));
    form->addRow(chkEnglish);
    // Bound to clicked, which a call of setChecked does not raise. FormShow therefore calls
    // ShowColor itself after setting the box.
    connect(chkColor, &QCheckBox::clicked, this, [this] { chkColorClick(); });
    connect(btnColor, &QPushButton::clicked, this, [this] { btnColorClick(); });
    PageControl->addTab(tsProgram, T(QStringLiteral("Program settings")));
}

// Creates one box for every key of ParamsAccountKeys(). The boxes start empty; FormCreate fills
// them once the working row is there.
void TfrmParams::BuildDefaultAccountsPage()
{
    tsDefaultAccounts = new QWidget(PageControl);
    tsDefaultAccounts->setObjectName(QStringLiteral("tsDefaultAccounts"));
    auto* form = new QFormLayout(tsDefaultAccounts);
    for (int i = 0; i < ParamsAccountKeys().size(); ++i) {
        auto* box = new QComboBox(tsDefaultAccounts);
        box->setObjectName(QStringLiteral("edtAccount%1").arg(i + 1));
        form->addRow(T(QLatin1String(ParamsAccountLabels[i])), box);
        // Box i writes working field i + 1, so the first key lives in F1 and the twelfth would
        // live in F12. An item without a key counts as "0", the same key that the blank entry of
        // FillAccountBox carries.
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, i] {
            SetWorkingField(i + 1, box->currentData().isValid() ? box->currentData().toString()
                                                                : QStringLiteral("0"));
        });
        // The position in this list is what leads from a box back to its key and working field, so
        // boxes must be appended in key order.
        AccountBoxes << box;
    }
    // These two boxes only display their accounts: they are disabled, have no handler, stay out of
    // AccountBoxes, and their values are not part of Values().
    edtPppa = new QComboBox(tsDefaultAccounts);
    edtPppa->setObjectName(QStringLiteral("edtPppa"));
    edtCppa = new QComboBox(tsDefaultAccounts);
    edtCppa->setObjectName(QStringLiteral("edtCppa"));
    for (QComboBox* box : {edtPppa, edtCppa})
        box->setEnabled(false);
    form->addRow(T(QStringLiteral("Accumulated profit / loss account for previous financial years:")),
                 edtPppa);
    form->addRow(T(QStringLiteral("Profit / loss account for active financial year:")), edtCppa);
    PageControl->addTab(tsDefaultAccounts, T(QStringLiteral("Default Accounts")));
}

// ---- Working rows ----

QString TfrmParams::WorkingField(int slot) const
{
    // Slot 3 reads field "F3". Without an open table, as in the Program mode, the answer is an
    // empty text instead of an error.
    return FTemp && FTemp->Active() ? FTemp->FieldByName(QStringLiteral("F%1").arg(slot))->AsString()
                                    : QString();
}

// The working values live in a row that is being inserted and is never posted here. A write in any
// other state is silently ignored, which lets box handlers run before the row exists.
void TfrmParams::SetWorkingField(int slot, const QString& value)
{
    if (FTemp && FTemp->Active() && FTemp->State() == dsInsert)
        FTemp->FieldByName(QStringLiteral("F%1").arg(slot))->SetAsString(value);
}

// Keys are compared as text and the first match wins. When no item has the key, the selection is
// left as it was and the caller decides what to add.
bool TfrmParams::ChooseKey(QComboBox* box, const QString& key)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toString() == key) {
            box->setCurrentIndex(i);
            return true;
        }
    return false;
}

// Rebuilds the list of accounts and selects the current one. An empty filter offers every account;
// otherwise the translated condition goes into the query and its values are bound as parameters.
void TfrmParams::FillAccountBox(QComboBox* box, const QString& filter, const QString& current)
{
    TDatabase& db = *Data->database;
    // Clearing the box and adding its first item change the current index. Unblocked, that would
    // run the box's handler and replace the stored account in the working field with "0".
    const QSignalBlocker quiet(box);
    box->clear();
    // The blank entry stands first under the key "0", so a stored "0" is found by ChooseKey and
    // appears as no account.
    box->addItem(QString(), QStringLiteral("0"));
    TFilterSql where;
    if (!filter.isEmpty())
        where = TranslateFilter(filter, db.GetFieldNames(QStringLiteral("ACCOUNTS")));
    const QString sql = QStringLiteral("SELECT ID, CODE, NAME FROM ACCOUNTS %1 ORDER BY CODE")
                            .arg(where.Where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.Where);
    for (const QVariantList& row : db.ExecuteRows(sql, where.Params)) {
        box->addItem(row[1].toString() + QStringLiteral("  ") + row[2].toString(), row[0].toString());
        // The tooltip repeats the account's name alone, which helps when the box is too narrow for
        // code and name.
        box->setItemData(box->count() - 1, row[2].toString(), Qt::ToolTipRole);
    }
    // The account the box holds shows even when its rule would not offer it.
    if (!ChooseKey(box, current)) {
        // For example, if account 57 falls outside the filter, it is added at the end under its
        // code. If no code is found for it, the number 57 itself is shown. In both cases its key
        // stays "57", so saving does not lose it.
        const QVariant code = db.ExecuteScalar(QStringLiteral("SELECT CODE FROM ACCOUNTS WHERE ID = ?"),
                                               {current.toLongLong()});
        box->addItem(code.isValid() ? code.toString() : current, current);
        box->setCurrentIndex(box->count() - 1);
    }
}

// Fills one account box by the rule for its key. The current account is taken from the working
// field, so that field must be set before this is called. A box outside AccountBoxes, such as
// edtPppa, is ignored.
void TfrmParams::AccountComboBoxEnter(QComboBox* box)
{
    const int index = AccountBoxes.indexOf(box);
    if (index < 0)
        return;
    const QString cppa = Data->lblWhereWeHoldCPPA;
    FillAccountBox(box, ParamsAccountFilter(ParamsAccountKeys().at(index), cppa), WorkingField(index + 1));
}

// ---- Creating and showing ----

QString TfrmParams::PrivateFile(const char* name) const
{
    // The main window's folder comes first, then the data module's when it is not empty, and last
    // the program's own folder. The settings can thus be opened before the main window exists.
    const QString folder =
        frmMain ? frmMain->PrivateFolder
                : (Data && !Data->PrivateFolder.isEmpty() ? Data->PrivateFolder : ::ProgramFolder());
    return IncludeTrailingPathDelimiter(folder) + QLatin1String(name);
}

// Prepares the window for its mode: hides everything, loads the mode's keys, fills the editors and
// finally records what they show. That last step must stay behind every change to an editor, or
// the change would later count as the user's.
void TfrmParams::FormCreate()
{
    setFixedSize(524, Mode == int(TParamsMode::Program) ? 265 : 535);
    // Starts with no visible tab; the mode's branch below turns on its own.
    for (int i = PageControl->count() - 1; i >= 0; --i)
        PageControl->setTabVisible(i, false);
    chkBackupToServer->setChecked(false);
    chkBackupToServer->hide();
    lblBackupToServer->hide();
    const bool english = ReadEnglishOption(PrivateFile("zolbek.ini"));
    chkEnglish->setChecked(english);
    // Remembered because the restart notice on saving is due only when English is switched on in
    // this window.
    EnglishWasOff = !english;

    TParamsBusyCursor busy;
    TDatabase& db = *Data->database;
    const TParamsMode mode = TParamsMode(Mode);
    FStored = LoadParams(db, ParamsKeysOf(mode));
    // This key is not an editable value and Values() never returns it, so it is kept out of the
    // loaded set. The company modes read it separately into FUniqueId.
    FStored.remove(QStringLiteral("unique-id"));
    switch (mode) {
    case TParamsMode::Program: {
        PageControl->setTabVisible(PageControl->indexOf(tsProgram), true);
        bool ok = false;
        // A missing or unreadable number fails the conversion, and the spin box then gets the
        // lower limit.
        const int days = FStored.value(QStringLiteral("backupdays")).toInt(&ok);
        spnBackupDays->setValue(ok ? days : BackupDaysMin);
        const int count = FStored.value(QStringLiteral("backupcount")).toInt(&ok);
        spnBackupCount->setValue(ok ? count : BackupCountMin);
        // Only a stored "-" switches the upload off; a missing value counts as on. The box is set
        // even when it stays hidden, because Values() reads it either way.
        chkBackupToServer->setChecked(FStored.value(QStringLiteral("backuptoserver")) != QLatin1String("-"));
        // The upload option is offered only where the uploader program lies in the program's
        // folder.
        const bool uploader =
            FileExists(IncludeTrailingPathDelimiter(::ProgramFolder()) + QLatin1String(UploaderProgramName));
        chkBackupToServer->setVisible(uploader);
        lblBackupToServer->setVisible(uploader);
        break;
    }
    case TParamsMode::DefaultAccounts: {
        PageControl->setTabVisible(PageControl->indexOf(tsDefaultAccounts), true);
        // The row has to be in insert state before any SetWorkingField, which otherwise does
        // nothing. Its TScratchRow is created after Append and held by the window.
        FTemp = new TTable(&db, QStringLiteral("TEMP"), this);
        FTemp->Open();
        FTemp->Append();
        FTempRow = std::make_unique<TScratchRow>(FTemp);
        const QStringList& keys = ParamsAccountKeys();
        for (int i = 0; i < keys.size(); ++i) {
            // The field goes first: AccountComboBoxEnter reads it back to learn which account to
            // select.
            SetWorkingField(i + 1, FStored.value(keys[i]));
            AccountComboBoxEnter(AccountBoxes[i]);
        }
        break;
    }
    // Both modes share the loading of texts, country and VAT choice. Only Company adds the contact
    // tab and the picture.
    case TParamsMode::CompanyPrompt:
    case TParamsMode::Company: {
        PageControl->setTabVisible(PageControl->indexOf(tsCompany), true);
        FTemp = new TTable(&db, QStringLiteral("TEMP"), this);
        FTemp->Open();
        FTemp->Append();
        FTempRow = std::make_unique<TScratchRow>(FTemp);
        const QString countryId = FStored.value(QStringLiteral("company-country_id"));
        SetWorkingField(1, countryId);
        {
            // The first item added becomes current at once. Its handler would then put an empty
            // text over the country key just stored in field 1.
            const QSignalBlocker quiet(edtCountry);
            edtCountry->addItem(QString());
            for (const QVariantList& row :
                 db.ExecuteRows(QStringLiteral("SELECT Autoinc, Value1 FROM COMBO WHERE Type LIKE 'country' "
                                               "ORDER BY Value1 COLLATE NOCASE")))
                edtCountry->addItem(row[1].toString(), row[0].toString());
            // A country that has left the list is added again under its stored name and key, so
            // opening and saving the window does not lose it.
            if (!countryId.isEmpty() && !ChooseKey(edtCountry, countryId)) {
                edtCountry->addItem(FStored.value(QStringLiteral("company-country")), countryId);
                edtCountry->setCurrentIndex(edtCountry->count() - 1);
            }
        }
        // Pairs each editor with its settings key for loading. Values() names the same keys for
        // saving, and the two lists must agree: a key saved but not loaded here would start from
        // an empty editor.
        const std::pair<QLineEdit*, const char*> texts[] = {{edtName, "company-name"},
                                                            {edtRegNr, "company-regnr"},
                                                            {edtVatCode, "company-vatcode"},
                                                            {edtTaxDepartment, "company-taxdepartment"},
                                                            {edtAddress, "company-address"},
                                                            {edtAddress2, "company-address2"},
                                                            {edtIndex, "company-index"},
                                                            {edtCity, "company-city"},
                                                            {edtPhone, "company-phone"},
                                                            {edtPhone2, "company-phone2"},
                                                            {edtFax, "company-fax"},
                                                            {edtSkype, "company-skype"},
                                                            {edtUrl, "company-url"},
                                                            {edtEmail, "company-email"},
                                                            {edtCPersonName, "company-cperson_name"},
                                                            {edtCPersonPhone, "company-cperson_phone"},
                                                            {edtCPersonEmail, "company-cperson_email"}};
        for (const auto& [edit, key] : texts)
            edit->setText(FStored.value(QLatin1String(key)));
        // An empty result tells the save to make a new stamp for this company.
        FUniqueId = GetUserSetting(db, QStringLiteral("unique-id"));
        FillVatChoice(FStored.value(QStringLiteral("vat_tax_bound")));
        // The tax department is shown only for country code "EE". Elsewhere the hidden editor
        // still holds the stored text and gives it back on saving.
        const bool estonia = Localization && Localization->CountryCode() == QLatin1String("EE");
        lblTaxDepartment->setVisible(estonia);
        edtTaxDepartment->setVisible(estonia);
        if (mode == TParamsMode::Company) {
            PageControl->setTabVisible(PageControl->indexOf(tsContact), true);
            chkShowOnMain->setChecked(FStored.value(QStringLiteral("company-cperson_show_on_main")) ==
                                      QLatin1String("X"));
            // Loading goes through SetThumbnail without setting FPictureChanged, so an untouched
            // picture is not written again. A file that cannot be read yields a null image and
            // appears as no picture.
            const QString picture = ContactPicturePath(Data->DatabaseDirectory());
            if (FileExists(picture))
                SetThumbnail(QImage(picture).convertToFormat(QImage::Format_ARGB32));
        }
        FEnterOrder = {edtName,     edtRegNr, edtVatCode, cmbVat,     edtTaxDepartment, edtAddress,
                       edtAddress2, edtIndex, edtCity,    edtCountry, edtPhone,         edtPhone2,
                       edtSkype,    edtFax,   edtUrl,     edtEmail,   btnSave};
        break;
    }
    }
    // The account boxes exist in every mode, so their order is set up only where they are visible.
    // The Program mode leaves the list empty.
    if (mode == TParamsMode::DefaultAccounts) {
        FEnterOrder.clear();
        for (QComboBox* box : std::as_const(AccountBoxes))
            FEnterOrder << box;
        FEnterOrder << btnSave;
    }
    // What the window shows now is what a save compares with: only what changed is written.
    FShown = Values();
}

// Does what needs the window's final place or is specific to being shown. Placing and panel
// colours depend on the main window, so without it the window keeps its default position and look.
void TfrmParams::FormShow()
{
    if (frmMain) {
        ApplyPanelColors(this);
        move(frmMain->geometry().center() - rect().center());
    }
    switch (TParamsMode(Mode)) {
    case TParamsMode::Program: {
        PageControl->setCurrentWidget(tsProgram);
        unsigned color = 0;
        // The colour comes from a file in the private folder rather than from the settings table.
        // When the file gives none, the box is unticked and the choice starts from 0, which is
        // black.
        const bool own = ReadPanelColorFile(PrivateFile("ZolbekColors.txt"), color);
        chkColor->setChecked(own);
        SelectedColor = own ? color : 0;
        ShowColor();
        break;
    }
    case TParamsMode::DefaultAccounts: {
        PageControl->setCurrentWidget(tsDefaultAccounts);
        // Guarded so that showing the window again does not append a second row.
        if (!FTempIds) {
            TDatabase& db = *Data->database;
            FTempIds = new TTable(&db, QStringLiteral("TEMP_IDS"), this);
            FTempIds->Open();
            FTempIds->Append();
            FTempIdsRow = std::make_unique<TScratchRow>(FTempIds);
            // Both accounts are read straight from the database here, not through FStored, since
            // they are for display and are not saved by this window.
            const QStringList profit{ReadParam(db, QStringLiteral("pppa")),
                                     ReadParam(db, QStringLiteral("cppa"))};
            FTempIds->FieldByName(QStringLiteral("ID2"))->SetAsInteger(profit[0].toInt());
            FTempIds->FieldByName(QStringLiteral("ID3"))->SetAsInteger(profit[1].toInt());
            FTempIds->Post();
            // The filter admits a single account: for "12" it is "ID = 12", so the box lists the
            // blank entry and that account.
            FillAccountBox(edtPppa, QStringLiteral("ID = %1").arg(profit[0].toInt()), profit[0]);
            FillAccountBox(edtCppa, QStringLiteral("ID = %1").arg(profit[1].toInt()), profit[1]);
        }
        break;
    }
    case TParamsMode::CompanyPrompt:
    case TParamsMode::Company:
        PageControl->setCurrentWidget(tsCompany);
        if (edtName->isEnabled())
            edtName->setFocus();
        break;
    }
}

// The key counts as handled only when the focus really moved on; other keys go their usual way.
void TfrmParams::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (FocusNextOnEnter(*this, FEnterOrder, *key))
        handled = true;
}

// The topic follows the page on display, not the mode: the company and the contact page share the
// last one.
QString TfrmParams::HelpTopic() const
{
    const QWidget* page = PageControl->currentWidget();
    if (page == tsProgram)
        return QStringLiteral("201303121112");
    if (page == tsDefaultAccounts)
        return QStringLiteral("201303121117");
    return QStringLiteral("201303121048");
}

void TfrmParams::btnHelpClick()
{
    ::ShowHelpTopic(HelpTopic());
}

// ---- VAT, picture and colour ----

void TfrmParams::FillVatChoice(const QString& stored)
{
    // Emptied first because the list depends on the stored value and could otherwise be appended
    // to an older one.
    cmbVat->clear();
    // Only the displayed text is translated. The choice is stored by position, so the language has
    // no influence on what is saved; the order of the items therefore matters.
    for (const QString& item : VatChoiceItems(stored))
        cmbVat->addItem(T(item));
    cmbVat->setCurrentIndex(VatChoiceIndex(stored));
}

// Turns the selected position back into the stored form, the counterpart of VatChoiceIndex in
// FillVatChoice.
QString TfrmParams::SaveVatChoice() const
{
    return VatChoiceValue(cmbVat->currentIndex());
}

// Keeps the image and brings label, group title and Remove button in line with it; a null image
// means no picture. It leaves FPictureChanged alone, since loading uses it too: whoever acts for
// the user sets that flag.
void TfrmParams::SetThumbnail(const QImage& thumbnail)
{
    FThumbnail = thumbnail;
    if (thumbnail.isNull()) {
        imgPicture->clear();
        grpPicture->setTitle(T(QStringLiteral("No picture")));
    } else {
        imgPicture->setPixmap(QPixmap::fromImage(thumbnail));
        grpPicture->setTitle(QString());
    }
    btnClearPicture->setEnabled(!thumbnail.isNull());
}

void TfrmParams::btnSelectPictureClick()
{
    TFileDialogOptions options;
    options.Filter =
        T(QStringLiteral("Pictures")) + QStringLiteral("|*.BMP;*.JPG;*.PNG;*.bmp;*.jpg;*.jpeg;*.png");
    // Cancelling the dialog, or naming a file that does not exist, leaves the present picture and
    // the flag untouched.
    if (!TModalHub::OpenFileDialog(options) || !FileExists(options.FileName))
        return;
    // The old picture goes before the new one is read. If reading fails, the window stays without
    // a picture and marked as changed, and the message gives the reason.
    SetThumbnail({});
    FPictureChanged = true;
    QString error;
    const QImage thumbnail = LoadContactThumbnail(options.FileName, &error);
    if (thumbnail.isNull()) {
        ShowInMessageWindow(T(QStringLiteral("The picture cannot be loaded: %1")).arg(error));
        return;
    }
    SetThumbnail(thumbnail);
}

void TfrmParams::btnClearPictureClick()
{
    SetThumbnail({});
    // The flag is what makes a save write the removal; the null image alone would look like a
    // company that never had a picture.
    FPictureChanged = true;
}

// Shows the colour button only while an own colour is chosen. SelectedColor is not touched, so
// unticking and ticking the box again brings back the same colour.
void TfrmParams::ShowColor()
{
    const bool on = chkColor->isChecked();
    btnColor->setEnabled(on);
    btnColor->setVisible(on);
    // The style sheet takes the form "#rrggbb", which name() supplies once the stored byte order
    // has been turned round.
    btnColor->setStyleSheet(
        on ? QStringLiteral("background: %1;").arg(ParamsWindowsColor(SelectedColor).name()) : QString());
}

void TfrmParams::chkColorClick()
{
    ShowColor();
}

void TfrmParams::btnColorClick()
{
    if (TModalHub::Queued()) {
        // Under test the colour comes as the answer's text ("#rrggbb").
        TModalRequest request;
        request.Kind = TModalKind::Input;
        request.Title = T(QStringLiteral("Color"));
        const QColor color(TModalHub::Answer(request).Text);
        if (color.isValid())
            SelectedColor = ParamsColorValue(color);
    } else {
        // A cancelled dialog returns an invalid colour, and the earlier choice then stays.
        const QColor color = QColorDialog::getColor(ParamsWindowsColor(SelectedColor), this);
        if (color.isValid())
            SelectedColor = ParamsColorValue(color);
    }
    ShowColor();
}

// ---- Saving ----

TParamsValues TfrmParams::Values() const
{
    // Collects the current state under the keys of the mode. It serves as the snapshot after
    // loading, as the data to save and as the comparison on closing, so the same state must always
    // give the same texts.
    TParamsValues values;
    switch (TParamsMode(Mode)) {
    case TParamsMode::Program:
        values[QStringLiteral("backupdays")] = QString::number(spnBackupDays->value());
        values[QStringLiteral("backupcount")] = QString::number(spnBackupCount->value());
        values[QStringLiteral("backuptoserver")] =
            chkBackupToServer->isChecked() ? QStringLiteral("X") : QStringLiteral("-");
        break;
    case TParamsMode::DefaultAccounts: {
        const QStringList& keys = ParamsAccountKeys();
        for (int i = 0; i < keys.size(); ++i)
            values[keys[i]] = WorkingField(i + 1);
        break;
    }
    case TParamsMode::Company:
        // Company has this one key more than CompanyPrompt and falls through to share all the
        // others.
        values[QStringLiteral("company-cperson_show_on_main")] =
            chkShowOnMain->isChecked() ? QStringLiteral("X") : QStringLiteral("-");
        [[fallthrough]];
    case TParamsMode::CompanyPrompt:
        // Key and name of the country are stored together: the key comes from the working field,
        // the name from the box. FormCreate uses the name when the key is no longer listed. For
        // the blank entry both are empty.
        values[QStringLiteral("company-country_id")] = WorkingField(1);
        values[QStringLiteral("company-country")] =
            edtCountry->currentData().isValid() ? edtCountry->currentText() : QString();
        values[QStringLiteral("company-name")] = edtName->text();
        values[QStringLiteral("company-address")] = edtAddress->text();
        values[QStringLiteral("company-regnr")] = edtRegNr->text();
        values[QStringLiteral("company-phone")] = edtPhone->text();
        values[QStringLiteral("company-skype")] = edtSkype->text();
        values[QStringLiteral("company-fax")] = edtFax->text();
        values[QStringLiteral("company-email")] = edtEmail->text();
        values[QStringLiteral("company-address2")] = edtAddress2->text();
        values[QStringLiteral("company-city")] = edtCity->text();
        values[QStringLiteral("company-index")] = edtIndex->text();
        values[QStringLiteral("company-vatcode")] = edtVatCode->text();
        values[QStringLiteral("company-phone2")] = edtPhone2->text();
        values[QStringLiteral("company-url")] = edtUrl->text();
        values[QStringLiteral("company-taxdepartment")] = edtTaxDepartment->text();
        values[QStringLiteral("company-cperson_name")] = edtCPersonName->text();
        values[QStringLiteral("company-cperson_phone")] = edtCPersonPhone->text();
        values[QStringLiteral("company-cperson_email")] = edtCPersonEmail->text();
        values[QStringLiteral("vat_tax_bound")] = SaveVatChoice();
        break;
    }
    return values;
}

// The array is indexed by the value of TParamsPage, so its order must follow that enumeration.
void TfrmParams::ShowPage(TParamsPage page)
{
    QWidget* pages[] = {tsCompany, tsContact, tsProgram, tsDefaultAccounts};
    PageControl->setCurrentWidget(pages[int(page)]);
}

// Runs in a fixed order: rights, checks, database, picture, then the installation's own options,
// and closing last. An early return leaves the window open with its contents.
void TfrmParams::btnSaveClick()
{
    // Rights are tested only when the login window object exists; without it the save goes ahead.
    if (frmUserLogin && RightDenied(frmUserLogin->UserValue(QStringLiteral("SETTINGS")))) {
        ShowInMessageWindow(T(QLatin1String(ParamsNoRightsText)));
        return;
    }
    const TParamsMode mode = TParamsMode(Mode);
    const TParamsValues values = Values();
    TParamsRefusal refusal;
    switch (mode) {
    case TParamsMode::DefaultAccounts: {
        QStringList ids;
        // Gathered in the order of the keys, not in the map's alphabetical order, because
        // CheckDefaultAccountValues receives bare values without their names.
        for (const QString& key : ParamsAccountKeys())
            ids << values.value(key);
        refusal = CheckDefaultAccountValues(ids);
        break;
    }
    case TParamsMode::Program:
        refusal = CheckBackupNumbers(values.value(QStringLiteral("backupdays")),
                                     values.value(QStringLiteral("backupcount")));
        break;
    case TParamsMode::CompanyPrompt:
    case TParamsMode::Company:
        refusal = CheckCompanyValues(WorkingField(1), cmbVat->currentIndex(), edtRegNr->text());
        break;
    }
    if (refusal.Refused()) {
        // The page comes up after the message, so the user lands where the refused value is.
        ShowInMessageWindow(T(refusal.Message));
        ShowPage(refusal.Page);
        return;
    }

    {
        // Stays set when the save raises or is refused: the window keeps what was typed.
        FSaveFailed = true;
        TParamsBusyCursor busy;
        TContactPictureWrite picture;
        // Prepared before the database is touched and committed only after it has accepted the
        // values. A conflict or an exception in between leaves the commit undone. After a removal
        // the thumbnail passed here is null.
        if (mode == TParamsMode::Company && FPictureChanged)
            picture.Prepare(Data->DatabaseDirectory(), FThumbnail);
        const bool company = mode == TParamsMode::Company || mode == TParamsMode::CompanyPrompt;
        // A stamp is made only for a company that has no unique id yet; in other cases the empty
        // text goes along.
        const QString stamp = company && FUniqueId.isEmpty() ? MakeFileStamp() : QString();
        // Takes three states: what was loaded, what the window showed at first, and what it shows
        // now. The first two can differ, for instance when a spin box clamped a stored number.
        const TParamsSaveResult result =
            SaveParams(*Data->database, ParamsKeysOf(mode), FStored, FShown, values, stamp);
        if (!result.Saved()) {
            ShowInMessageWindow(
                T(QLatin1String(ParamsConflictText)).arg(result.Conflicts.join(QStringLiteral(", "))));
            return;
        }
        picture.Commit();
        // From here the saved values are the base for comparison, so closing finds no unsaved
        // change.
        FStored = values;
        FShown = values;
        FPictureChanged = false;
        // Cleared only after the picture is committed as well, but before the main window is
        // updated: trouble in that update no longer counts as a failed save.
        FSaveFailed = false;
        if (company)
            AfterCompanySaved(values);
    }

    // The installation's own settings, once the company's are stored.
    const QString ini = PrivateFile("zolbek.ini");
    // Writes the file only when the choice differs from what it holds now, so an ordinary save
    // does not touch it.
    if (chkEnglish->isChecked() != ReadEnglishOption(ini))
        WriteEnglishOption(ini, chkEnglish->isChecked());
    // Switching English off, or leaving it on, gives no notice.
    if (EnglishWasOff && chkEnglish->isChecked())
        TModalHub::ShowMessage(T(QLatin1String(EnglishRestartText)));
    if (mode == TParamsMode::Program)
        SaveProgramSettings();
    CloseDialog(*this, mrOk);
}

void TfrmParams::SaveProgramSettings()
{
    // Stays false when the write throws, so a failed colour change is logged without asking for a
    // restart.
    bool changed = false;
    try {
        changed = SavePanelColorChoice(PrivateFile("ZolbekColors.txt"), chkColor->isChecked(), SelectedColor);
    } catch (const EInOutError& e) {
        // The colour is a look only: the settings stay saved; the failure goes to the problem log.
        LogProblem(e);
    }
    if (changed)
        ShowInMessageWindow(T(QLatin1String(ColorRestartText)));
}

// Carries the new company data into the running main window: caption, ribbon commands and contact
// panel. During a prompt before that window exists there is nothing to update.
void TfrmParams::AfterCompanySaved(const TParamsValues& values)
{
    if (!frmMain)
        return;
    const QString name = values.value(QStringLiteral("company-name"));
    frmMain->CurrentCompanyName = name;
    frmMain->UpdateCaption();
    const QString country = Localization ? Localization->CountryCode() : QString();
    // Which commands are visible depends on both the country and the company's name, so it is
    // worked out again after every company save. A command the ribbon does not know is skipped.
    for (const TCommandVisibility& command : CountryCompanyCommands(country, name))
        if (TRibbonCommand* entry = frmMain->Command(QLatin1String(command.Command)))
            entry->SetVisible(command.Visible);
    // The prompt mode does not show the contact page, so the panel needs no refresh there.
    if (TParamsMode(Mode) == TParamsMode::Company)
        frmMain->UpdateContactPanel(QStringLiteral("UpdateAllFromSettings"));
}

void TfrmParams::btnCancelClick()
{
    CloseDialog(*this, mrCancel);
}

void TfrmParams::FormCloseQuery(bool& canClose)
{
    // The window always closes; after a failed save it asks before dropping what was typed.
    if (!FSaveFailed)
        return;
    const TParamsValues values = Values();
    // The picture is not part of Values(), so its flag is the starting point; the loop then stops
    // at the first text that differs.
    bool changed = FPictureChanged;
    for (auto it = values.begin(); !changed && it != values.end(); ++it)
        changed = it.value() != FShown.value(it.key());
    if (!changed)
        return;
    // Reached only after a failed save with real differences. The earlier returns leave canClose
    // as the caller set it.
    canClose = AskDropUnsavedChanges(QStringLiteral("Settings"));
}
