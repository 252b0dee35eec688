/*
 * Lets the user edit a company's invoice defaults, e-mail options, logo and print layouts in one
 * modal window. The constructor builds the widgets and works out the folders. Each showing then
 * reads the database values, the SMTP list, the options file and the footer text into the fields.
 * Save compares against the values read at that time, writes the database first and the files
 * after it, and refreshes the shared Data object last. SMTP servers, logo files and layout files
 * are changed as soon as their own commands run, so Cancel does not bring them back.
 */
#include "mailing/fInvoiceSettings.h"

#include "app/uCompanyFolder.h"
#include "app/uData.h"
#include "mailing/fMailingButtons.h"
#include "app/uLocalization.h"
#include "app/uProblemLog.h"
#include "documents/sales/uInvoicePrint.h"
#include "mailing/fChooseReport.h"
#include "mailing/fEditSMTPServer.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"
#include "platform/rtl/uRtfText.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The section under which this window's texts are looked up, both one by one through T and for the
// whole form in TranslateForm.
const QString InvoiceSettingsSection = QStringLiteral("Settings");

} // namespace

// Builds the window and finds its paths but reads no settings; FormShow does that. Data, its
// database and Localization may each be null, and then the folders, layouts or translations that
// depend on them are left at their fallback.
TfrmInvoiceSettings::TfrmInvoiceSettings(QWidget* owner) : TForm(owner, QStringLiteral("frmInvoiceSettings"))
{
    SetCaption(QStringLiteral("Invoice settings"));
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TabSheetGeneral = new QWidget(PageControl);
    TabSheetGeneral->setObjectName(QStringLiteral("TabSheetGeneral"));
    TabSheetEmail = new QWidget(PageControl);
    TabSheetEmail->setObjectName(QStringLiteral("TabSheetEmail"));
    PageControl->addTab(TabSheetGeneral, T(QStringLiteral("General settings")));
    PageControl->addTab(TabSheetEmail, T(QStringLiteral("E-mail settings")));
    layout->addWidget(PageControl);

    // A max of 0 sets no limit of its own and leaves the line edit with Qt's default length.
    const auto edit = [](QWidget* parent, const char* name, int max = 0) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        if (max > 0)
            e->setMaxLength(max);
        return e;
    };
    const auto combo = [](QWidget* parent, const char* name) {
        auto* c = new QComboBox(parent);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    const auto button = [](QWidget* parent, const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    auto* general = new QFormLayout(TabSheetGeneral);
    edtInvoiceNr = edit(TabSheetGeneral, "edtInvoiceNr");
    cbRound = combo(TabSheetGeneral, "cbRound");
    // The item text is for reading only, while the number itself travels as item data. A step of
    // 0.05 shows as "0,05" and is saved from the data as 0.05, so the decimal comma is never
    // parsed back.
    for (double step : InvoiceRoundingSteps())
        cbRound->addItem(step == 0
                             ? T(QStringLiteral("No rounding"))
                             : QString::number(step, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')),
                         step);
    edtFine = edit(TabSheetGeneral, "edtFine");
    edtDeadline = edit(TabSheetGeneral, "edtDeadline");
    edtInvoiceUser = edit(TabSheetGeneral, "edtInvoiceUser");
    chkPrintReceivedBy = new QCheckBox(T(QStringLiteral("Print \"Received By\"")), TabSheetGeneral);
    chkPrintReceivedBy->setObjectName(QStringLiteral("chkPrintReceivedBy"));
    chkUseReferenceNumbers = new QCheckBox(T(QStringLiteral("Print Reference No.")), TabSheetGeneral);
    chkUseReferenceNumbers->setObjectName(QStringLiteral("chkUseReferenceNumbers"));
    // Kept as a widget of its own and not as a plain row caption, because LoadSettings hides the
    // label together with its field.
    lblHuomautusaika = new QLabel(QStringLiteral("Huomautusaika:"), TabSheetGeneral);
    edtHuomautusaika = edit(TabSheetGeneral, "edtHuomautusaika");
    cbInvoiceForm = combo(TabSheetGeneral, "cbInvoiceForm");
    btnReportDropDown =
        button(TabSheetGeneral, "btnReportDropDown", T(QStringLiteral("Manage Invoice Layouts")));
    auto* menu = new QMenu(btnReportDropDown);
    connect(menu->addAction(T(QStringLiteral("Add"))), &QAction::triggered, this, [this] { menAddClick(); });
    connect(menu->addAction(T(QStringLiteral("Edit"))), &QAction::triggered, this,
            [this] { menChangeClick(); });
    connect(menu->addAction(T(QStringLiteral("Delete"))), &QAction::triggered, this,
            [this] { menDelClick(); });
    // The permission is asked at each click, before the menu opens, so the three menu commands
    // don't repeat the check. A refusal has already shown its own message.
    connect(btnReportDropDown, &QPushButton::clicked, this, [this, menu] {
        if (LayoutCommandsAllowed())
            menu->popup(btnReportDropDown->mapToGlobal(QPoint(0, btnReportDropDown->height())));
    });
    cbLogoAlignment = combo(TabSheetGeneral, "cbLogoAlignment");
    // The data values are the stored alignment codes. LoadSettings selects by position as code
    // minus 1, so these items must stay in the order 1, 2, 3 without gaps.
    cbLogoAlignment->addItem(T(QStringLiteral("Center")), 1);
    cbLogoAlignment->addItem(T(QStringLiteral("Left")), 2);
    cbLogoAlignment->addItem(T(QStringLiteral("Right")), 3);
    edtInvoiceColor = combo(TabSheetGeneral, "edtInvoiceColor");
    for (const auto& [color, companion] : InvoiceColorPalette()) {
        // Palette colours hold red in the lowest byte, then green, then blue, so 0x0000FF gives
        // QColor(255, 0, 0), shown as "#ff0000". The companion colour of each pair isn't used
        // here.
        const QColor shown(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
        // The data is stored as qlonglong, and LoadSettings searches with the same type, so that
        // findData compares like with like.
        edtInvoiceColor->addItem(shown.name(), QVariant::fromValue<qlonglong>(color));
        edtInvoiceColor->setItemData(edtInvoiceColor->count() - 1, shown, Qt::DecorationRole);
    }
    lblLogo = new QLabel(TabSheetGeneral);
    lblLogo->setObjectName(QStringLiteral("lblLogo"));
    btnSelectLogo = button(TabSheetGeneral, "btnSelectLogo", T(QStringLiteral("Select...")));
    btnClearLogo = button(TabSheetGeneral, "btnClearLogo", T(QStringLiteral("Remove")));
    general->addRow(T(QStringLiteral("Next Invoice No.:")), edtInvoiceNr);
    general->addRow(T(QStringLiteral("Invoice Rounding:")), cbRound);
    general->addRow(T(QStringLiteral("Default interests rate on Invoice:")), edtFine);
    general->addRow(T(QStringLiteral("Default payment term in days for Invoice:")), edtDeadline);
    general->addRow(T(QStringLiteral("Invoices Created By:")), edtInvoiceUser);
    general->addRow(lblHuomautusaika, edtHuomautusaika);
    general->addRow(chkPrintReceivedBy);
    general->addRow(chkUseReferenceNumbers);
    auto* layoutRow = new QHBoxLayout;
    layoutRow->addWidget(cbInvoiceForm, 1);
    layoutRow->addWidget(btnReportDropDown);
    general->addRow(T(QStringLiteral("Invoice Layout:")), layoutRow);
    general->addRow(T(QStringLiteral("Invoice Color Theme:")), edtInvoiceColor);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(btnSelectLogo);
    logoRow->addWidget(btnClearLogo);
    general->addRow(lblLogo, logoRow);
    general->addRow(T(QStringLiteral("Logo alignment:")), cbLogoAlignment);

    auto* email = new QFormLayout(TabSheetEmail);
    edtInvoiceUserEMail = edit(TabSheetEmail, "edtInvoiceUserEMail", 256);
    edtInvoiceCCEmail = edit(TabSheetEmail, "edtInvoiceCCEmail", 256);
    edtEmailFooter = new QPlainTextEdit(TabSheetEmail);
    edtEmailFooter->setObjectName(QStringLiteral("edtEmailFooter"));
    cbSMTPServer = combo(TabSheetEmail, "cbSMTPServer");
    cbSMTPServer->setPlaceholderText(T(QStringLiteral("Not assigned")));
    // The servers come after the window is first shown; each shows whole with its address.
    cbSMTPServer->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    btnAddSMTPServer = button(TabSheetEmail, "btnAddSMTPServer", T(QStringLiteral("Add")));
    btnEditSMTPServer = button(TabSheetEmail, "btnEditSMTPServer", T(QStringLiteral("Edit")));
    btnDeleteSMTPServer = button(TabSheetEmail, "btnDeleteSMTPServer", T(QStringLiteral("Delete")));
    chkUseExternalEmailClient = new QCheckBox(
        T(QStringLiteral("Use an external email program for sending invoice to email")), TabSheetEmail);
    chkUseExternalEmailClient->setObjectName(QStringLiteral("chkUseExternalEmailClient"));
    email->addRow(T(QStringLiteral("Invoice sender email address:")), edtInvoiceUserEMail);
    email->addRow(T(QStringLiteral("CC address:")), edtInvoiceCCEmail);
    email->addRow(T(QStringLiteral("Default message:")), edtEmailFooter);
    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(cbSMTPServer, 1);
    serverRow->addWidget(btnAddSMTPServer);
    serverRow->addWidget(btnEditSMTPServer);
    serverRow->addWidget(btnDeleteSMTPServer);
    email->addRow(T(QStringLiteral("SMTP server:")), serverRow);
    email->addRow(chkUseExternalEmailClient);
    // Each page's fields in turn; a field of a page not shown is passed by.
    SetEnterOrder({edtInvoiceNr, cbRound, edtFine, edtDeadline, edtInvoiceUser, edtHuomautusaika,
                   cbInvoiceForm, edtInvoiceUserEMail, edtInvoiceCCEmail, edtEmailFooter});

    // The buttons come back in the order they are listed here, and the indexes below rely on it.
    const auto buttons = AddMailingButtons(this, layout,
                                           {{"btnSave", T(QStringLiteral("Save"))},
                                            {"btnCancel", T(QStringLiteral("Cancel"))},
                                            {"btnHelp", QStringLiteral("Help")}});
    btnSave = buttons[0];
    btnCancel = buttons[1];
    btnHelp = buttons[2];
    AddMailingHelp(this, btnHelp, QStringLiteral("201303121058"));

    // The field rules while typing.
    for (QLineEdit* e : {edtInvoiceNr, edtDeadline})
        connect(e, &QLineEdit::editingFinished, this,
                [e] { e->setText(SanitizeWholeNumberField(e->text())); });
    // editingFinished comes on Enter or when the field loses focus, not from setText. Values
    // filled in by LoadSettings therefore stay as stored until the user has been in the field.
    for (QLineEdit* e : {edtFine, edtHuomautusaika})
        connect(e, &QLineEdit::editingFinished, this, [e] { e->setText(SanitizeDecimalField(e->text())); });
    // Keeps ServerId equal to the chosen entry's AutoID, with 0 for no choice, and lets Edit and
    // Delete work only on a chosen server. FillServerCombo blocks this signal and does the same
    // work itself.
    connect(cbSMTPServer, &QComboBox::currentIndexChanged, this, [this](int index) {
        btnEditSMTPServer->setEnabled(index >= 0);
        btnDeleteSMTPServer->setEnabled(index >= 0);
        ServerId = index >= 0 ? cbSMTPServer->itemData(index).toInt() : 0;
    });
    connect(btnAddSMTPServer, &QPushButton::clicked, this, [this] { btnAddEditSMTPServerClick(true); });
    connect(btnEditSMTPServer, &QPushButton::clicked, this, [this] { btnAddEditSMTPServerClick(false); });
    connect(btnDeleteSMTPServer, &QPushButton::clicked, this, [this] { btnDeleteSMTPServerClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnSelectLogo, &QPushButton::clicked, this, [this] { btnSelectLogoClick(); });
    connect(btnClearLogo, &QPushButton::clicked, this, [this] { btnClearLogoClick(); });

    // The server list and the options file live in this folder. Without Data, or when its folder
    // is empty, the installation's own private folder is used.
    PrivateFolder = Data && !Data->PrivateFolder.isEmpty() ? Data->PrivateFolder
                                                           : InstallationPrivateFolder(ProgramFolder());
    ServerListPath = QDir(PrivateFolder).filePath(QLatin1String(SmtpServerListFileName));
    ServerIniPath = QDir(ProgramFolder()).filePath(QLatin1String(SmtpServerIniFileName));
    SettingsIniPath = QDir(PrivateFolder).filePath(QStringLiteral("zolbek.ini"));
    // With no open database the company folder isn't set, and the code that reads or writes the
    // footer, the logo or a layout checks for that or finds no file.
    if (Data && Data->database) {
        // The folder the printouts read the layouts and the logo from; a server company's is the one
        // this workstation keeps for it.
        CompanyFolder =
            !Data->DatabaseDirectory().isEmpty() ? Data->DatabaseDirectory() : Data->database->Directory();
        // The host is filled in only for a server company. LayoutCommandsAllowed passes it on to
        // decide whether layouts may be changed from this computer.
        if (Data->database->IsServer())
            DatabaseHost = Data->Session.RemoteHost;
    }
    if (Localization) {
        CountryCode = Localization->CountryCode();
        // The standard forms are found by trying the ids 0 to 49. An id whose form comes back with
        // a negative Id is passed over, so gaps in the numbering do no harm.
        for (int id = 0; id < 50; ++id) {
            TStandardInvoiceFormData form;
            Localization->GetStandardInvoiceForm(id, form);
            if (form.Id >= 0)
                StandardLayouts.push_back({form.Id, form.Name});
        }
        // Finds the file of a standard layout when it is asked for, and gives an empty string for
        // an unknown id. menAddClick hands this function to the layout chooser.
        StandardLayoutPath = [](int id) {
            TStandardInvoiceFormData form;
            Localization->GetStandardInvoiceForm(id, form);
            return form.Id < 0 ? QString() : StandardInvoiceLayoutPath(ProgramFolder(), form);
        };
    }
    // Comes at the end, once all the widgets exist, because it is given the whole form.
    if (Data)
        Data->TranslateForm(this, InvoiceSettingsSection);
}

// Gives the text back unchanged when there is no Data, so the window can be built without the
// translation service.
QString TfrmInvoiceSettings::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, InvoiceSettingsSection) : text;
}

// Opens the window's e-mail page with the sender address ready for typing. The page is switched
// first, since a field on a hidden page can't take the focus at once.
void TfrmInvoiceSettings::ShowEmailPage()
{
    PageControl->setCurrentWidget(TabSheetEmail);
    edtInvoiceUserEMail->setFocus();
}

// Loading happens at every showing and not in the constructor, so a window shown again starts from
// the stored values and not from edits left over from last time.
void TfrmInvoiceSettings::FormShow()
{
    LoadSettings();
}

// The order matters: the servers must be read before the last used one can be looked up, and
// ServerId must be set before the combo is filled. Stored must be read before any field is set
// from it.
void TfrmInvoiceSettings::LoadSettings()
{
    // The server list: the file in use, else a one-time import of the installation's list.
    Servers.clear();
    // Once the list file exists, the installation's ini file is no longer looked at. An import
    // that finds no servers writes nothing, so it is tried again at the next showing.
    try {
        if (QFileInfo::exists(ServerListPath)) {
            Servers = ReadSmtpServerList(ServerListPath);
        } else if (QFileInfo::exists(ServerIniPath)) {
            Servers = ReadSmtpServerIni(ServerIniPath);
            if (!Servers.empty())
                WriteSmtpServerList(ServerListPath, Servers);
        }
    } catch (const EInOutError& e) {
        LogProblem(e); // the list starts empty; the user adds the servers again
    }
    const TInvoiceSettingsOptions options = ReadInvoiceSettingsOptions(SettingsIniPath);
    // A remembered server that is no longer in the list counts as none: with servers 1 and 2 and a
    // last id of 7, ServerId becomes 0 and the combo shows its placeholder.
    ServerId = FindSmtpServer(Servers, options.LastServerId) ? options.LastServerId : 0;
    FillServerCombo();
    chkUseExternalEmailClient->setChecked(options.UseExternalEmailClient);
    const QString footer = QDir(CompanyFolder).filePath(QStringLiteral("emailfooter.rtf"));
    // A missing footer file is normal and leaves the box as it is. A file that can't be read is
    // only logged, so the rest of the settings still load.
    if (!CompanyFolder.isEmpty() && QFileInfo::exists(footer)) {
        try {
            edtEmailFooter->setPlainText(ReadRtfTextFile(footer));
        } catch (const EInOutError& e) {
            LogProblem(e);
        }
    }

    // Shown only when the country code is FI. The hidden field is still filled below and read back
    // on Save, so its stored value survives in other countries.
    lblHuomautusaika->setVisible(CountryCode == QLatin1String("FI"));
    edtHuomautusaika->setVisible(CountryCode == QLatin1String("FI"));
    // Stored is kept as the picture of the database at load time. Save hands it over beside the
    // new values so that conflicts can be found. With no database it is empty, and the fields show
    // what InvoiceSettingsFromStored makes of an empty set.
    Stored = Data && Data->database ? LoadInvoiceSettingValues(*Data->database) : TParamsValues{};
    const TInvoiceSettings s = InvoiceSettingsFromStored(Stored);
    edtInvoiceNr->setText(s.InvoiceNr);
    // The first entry is chosen beforehand, so a stored step with no match in the list still
    // leaves the combo with a selection.
    cbRound->setCurrentIndex(0);
    // Adding 1 to both sides is the usual way to use qFuzzyCompare near zero, where its relative
    // tolerance shrinks to nothing. Step 0 is compared as 1 with 1, and step 0.05 as 1.05 with
    // 1.05.
    for (int i = 0; i < cbRound->count(); ++i)
        if (qFuzzyCompare(1 + cbRound->itemData(i).toDouble(), 1 + s.RoundStep))
            cbRound->setCurrentIndex(i);
    edtFine->setText(s.Fine);
    edtDeadline->setText(s.Deadline);
    edtInvoiceUser->setText(s.InvoiceUser);
    chkPrintReceivedBy->setChecked(s.PrintReceivedBy);
    chkUseReferenceNumbers->setChecked(s.UseReferenceNumbers);
    edtHuomautusaika->setText(s.Huomautusaika);
    // Codes 1 to 3 become positions 0 to 2, so a stored 3 selects "Right".
    cbLogoAlignment->setCurrentIndex(s.LogoAlignment - 1);
    // A colour outside the palette gives index -1 and an empty combo. Save then leaves the stored
    // colour alone.
    const int colour = edtInvoiceColor->findData(QVariant::fromValue<qlonglong>(s.Color));
    edtInvoiceColor->setCurrentIndex(colour);
    edtInvoiceUserEMail->setText(s.SenderEmail);
    edtInvoiceCCEmail->setText(s.CcEmail);
    FillInvoiceLayouts(s.Layout);
    UpdateLogoState();
    Saved = false;
}

// Rebuilds the combo from Servers and tries to keep the current choice. If ServerId was 3 and that
// server is gone, findData gives -1, ServerId becomes 0 and both Edit and Delete are switched off.
void TfrmInvoiceSettings::FillServerCombo()
{
    const int keep = ServerId;
    // Clearing and refilling would fire currentIndexChanged and overwrite ServerId on the way.
    // With the signals blocked, the lines after the refill must set ServerId and the two buttons
    // themselves.
    cbSMTPServer->blockSignals(true);
    cbSMTPServer->clear();
    // A copy is sorted, so the order in which the servers are written to the file doesn't change.
    // Rows with the same AutoID keep their order among themselves.
    std::vector<TSmtpServerRow> sorted = Servers;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TSmtpServerRow& a, const TSmtpServerRow& b) { return a.AutoID < b.AutoID; });
    for (const TSmtpServerRow& row : sorted)
        cbSMTPServer->addItem(row.Description + QStringLiteral(" (") + row.Address + QLatin1Char(')'),
                              row.AutoID);
    cbSMTPServer->setCurrentIndex(cbSMTPServer->findData(keep));
    cbSMTPServer->blockSignals(false);
    ServerId = cbSMTPServer->currentIndex() >= 0 ? keep : 0;
    btnEditSMTPServer->setEnabled(cbSMTPServer->currentIndex() >= 0);
    btnDeleteSMTPServer->setEnabled(cbSMTPServer->currentIndex() >= 0);
}

// Writes the whole list each time. A failed write throws EInOutError, which both callers catch,
// log and show.
void TfrmInvoiceSettings::SaveServers()
{
    WriteSmtpServerList(ServerListPath, Servers);
}

// Adds a server, or edits the one in ServerId, through a modal editor, and writes the list at once
// without waiting for Save. Leaving the editor without accepting changes nothing.
void TfrmInvoiceSettings::btnAddEditSMTPServerClick(bool adding)
{
    // Points into Servers, so the vector must not grow or shrink until the edit is applied. Only
    // the adding branch, where the pointer stays null, calls push_back.
    TSmtpServerRow* row = nullptr;
    if (!adding) {
        for (TSmtpServerRow& r : Servers)
            if (r.AutoID == ServerId)
                row = &r;
        if (!row)
            return;
    }
    TfrmEditSMTPServer editor(this);
    TSmtpServerEdit edit;
    // The port offered for a new server; when a server is edited, the whole record is replaced by
    // its stored values.
    edit.Port = QStringLiteral("25");
    if (row)
        edit = SmtpServerEditOf(*row, PrivateFolder);
    editor.SetEdit(edit);
    editor.ShowModal();
    if (!editor.Accepted)
        return;
    TSmtpServerEdit done = editor.Edit();
    // The editor reports separately whether the password was touched, so the flag is copied into
    // the record before the edit is applied.
    done.PasswordChanged = editor.PasswordChanged;
    try {
        if (adding) {
            TSmtpServerRow added;
            // The new id is worked out from the list before the row joins it. Setting ServerId to
            // it makes the refill below select the new server.
            added.AutoID = NextSmtpServerAutoId(Servers);
            ApplySmtpServerEdit(added, done, editor.Port, true, PrivateFolder);
            Servers.push_back(added);
            ServerId = added.AutoID;
        } else {
            ApplySmtpServerEdit(*row, done, editor.Port, false, PrivateFolder);
        }
        SaveServers();
    } catch (const EInOutError& e) {
        LogProblem(e);
        TModalHub::ShowMessage(e.Message());
    }
    // Runs after a failure too, so the combo matches what Servers holds in memory.
    FillServerCombo();
}

// Removes the chosen server after a confirmation and writes the list at once. Afterwards no server
// is selected, and the user has to pick another one.
void TfrmInvoiceSettings::btnDeleteSMTPServerClick()
{
    if (cbSMTPServer->currentIndex() < 0 || Servers.empty())
        return;
    if (TModalHub::MessageDlg(T(QStringLiteral("Are you sure you want to delete this server?")),
                              TMsgDlgType::mtConfirmation, mbYesNo,
                              T(QStringLiteral("Confirmation..."))) != mrYes)
        return;
    // Copied so that the lambda can capture a plain value instead of the whole form. All the rows
    // with this id go, should there be more than one.
    const int id = ServerId;
    Servers.erase(std::remove_if(Servers.begin(), Servers.end(),
                                 [id](const TSmtpServerRow& r) { return r.AutoID == id; }),
                  Servers.end());
    try {
        SaveServers();
    } catch (const EInOutError& e) {
        LogProblem(e);
        TModalHub::ShowMessage(e.Message());
    }
    ServerId = 0;
    FillServerCombo();
}

// Keeps one rule that the other layout methods depend on: entry n of the combo is Layouts[n].
// Whoever adds to one must add to the other at the same end.
void TfrmInvoiceSettings::FillInvoiceLayouts(const QString& stored)
{
    Layouts = InvoiceLayoutItems(StandardLayouts, CompanyFolder);
    cbInvoiceForm->clear();
    cbInvoiceForm->setStyleSheet(QString());
    cbInvoiceForm->setToolTip(QString());
    // Undoes the marks of a missing layout from an earlier fill, together with the style and hint
    // cleared above.
    btnReportDropDown->setEnabled(true);
    for (const TInvoiceLayoutItem& item : Layouts)
        cbInvoiceForm->addItem(item.Text);
    if (Layouts.empty())
        return;
    int index = FindStoredLayout(Layouts, stored);
    // Tells the two kinds of stored value apart: a whole number means a standard form, other text
    // a custom file name. Only the flag is used. If a stored "3" isn't found, nothing is selected,
    // while a custom name that isn't found gets the marked entry below.
    bool whole = false;
    stored.trimmed().toInt(&whole);
    if (index < 0 && !whole && !stored.isEmpty()) {
        // A stored custom layout that is gone: shown, light red, with a hint.
        Layouts.push_back({9999, false, stored});
        cbInvoiceForm->addItem(stored);
        index = int(Layouts.size()) - 1;
        cbInvoiceForm->setStyleSheet(QStringLiteral("QComboBox { background-color: rgb(255, 202, 202); }"));
        cbInvoiceForm->setToolTip(T(QStringLiteral("Previously saved report ")) + QLatin1Char('"') + stored +
                                  QLatin1Char('"') +
                                  T(QStringLiteral(" was not found on the database located at ")) +
                                  QLatin1Char('"') + CompanyFolder + QLatin1Char('"'));
        // The layout commands stay off until the list is filled again, since the entry just added
        // has no file behind it.
        btnReportDropDown->setEnabled(false);
    }
    cbInvoiceForm->setCurrentIndex(index);
}

// Turns the chosen entry into the value to store. When a stored standard form wasn't found and
// nothing is selected, the old value is written back unchanged.
QString TfrmInvoiceSettings::SelectedLayoutValue() const
{
    const int index = cbInvoiceForm->currentIndex();
    if (index < 0 || index >= int(Layouts.size()))
        return Stored.value(QStringLiteral("default-arvekuju")); // nothing chosen: left as it was
    return LayoutSettingValue(Layouts[size_t(index)]);
}

// Checks, collects and writes the settings, and closes only when everything was written. After a
// wrong number, a conflict or an error the window stays open with the user's input still in it.
void TfrmInvoiceSettings::btnSaveClick()
{
    // When both fields are wrong, the message names the interest rate first, and the payment term
    // comes up at the next try.
    if (!IsNumericFieldText(edtFine->text()) || !IsNumericFieldText(edtDeadline->text())) {
        TModalHub::ShowMessage(T(QStringLiteral("Field \"%1\" accepts only numbers"))
                                   .arg(!IsNumericFieldText(edtFine->text())
                                            ? T(QStringLiteral("interests %"))
                                            : T(QStringLiteral("payment term in days"))));
        return;
    }
    // Starts from the stored values and not from an empty record, so a setting the form leaves
    // untouched, such as a colour outside the palette, keeps its value.
    TInvoiceSettings s = InvoiceSettingsFromStored(Stored);
    s.InvoiceNr = edtInvoiceNr->text();
    s.RoundStep = cbRound->currentData().toDouble();
    s.Fine = edtFine->text();
    s.Deadline = edtDeadline->text();
    s.InvoiceUser = edtInvoiceUser->text();
    s.PrintReceivedBy = chkPrintReceivedBy->isChecked();
    s.UseReferenceNumbers = chkUseReferenceNumbers->isChecked();
    s.Huomautusaika = edtHuomautusaika->text();
    s.Layout = SelectedLayoutValue();
    s.LogoAlignment = cbLogoAlignment->currentData().toInt();
    if (edtInvoiceColor->currentIndex() >= 0)
        s.Color = edtInvoiceColor->currentData().toLongLong();
    s.SenderEmail = edtInvoiceUserEMail->text();
    s.CcEmail = edtInvoiceCCEmail->text();
    TParamsSaveResult result;
    try {
        if (Data && Data->database)
            result = SaveInvoiceSettings(*Data->database, Stored, InvoiceSettingValues(s));
        // A conflict ends the save before the footer and options files are touched. The message
        // lists the settings in question, and Stored is not read again here.
        if (!result.Saved()) {
            TModalHub::ShowMessage(
                T(QLatin1String(ParamsConflictText)).arg(result.Conflicts.join(QStringLiteral(", "))));
            return;
        }
        if (!CompanyFolder.isEmpty()) {
            // A server company's folder here is made at its first file (inside the private folder).
            QDir().mkpath(CompanyFolder);
            WriteRtfTextFile(QDir(CompanyFolder).filePath(QStringLiteral("emailfooter.rtf")),
                             edtEmailFooter->toPlainText());
        }
        WriteInvoiceSettingsOptions(SettingsIniPath, {ServerId, chkUseExternalEmailClient->isChecked(),
                                                      chkUseReferenceNumbers->isChecked()});
    } catch (const EModalUnanswered&) {
        // Caught ahead of the general handler so that it reaches the caller and isn't logged and
        // shown as a failed save.
        throw;
    } catch (const Exception& e) {
        // Nothing is said to be saved when it was not.
        LogProblem(e);
        TModalHub::ShowMessage(e.Message());
        return;
    }
    if (Data) {
        Data->UseExternalEmailClient = chkUseExternalEmailClient->isChecked();
        Data->DefaultRounding = s.RoundStep;
        Data->DefaultDeadline = s.Deadline.toDouble();
    }
    Saved = true;
    SetModalResult(mrOk);
    Close();
}

void TfrmInvoiceSettings::btnCancelClick()
{
    Saved = false;
    SetModalResult(mrCancel);
    Close();
}

// The logo counts as present if a file with at least one of the known names is in the company
// folder. The caption, the Remove button and the alignment choice all follow from that, so this
// must run after each change to the files.
void TfrmInvoiceSettings::UpdateLogoState()
{
    bool present = false;
    for (const QString& name : InvoiceLogoFileNames())
        present =
            present || (!CompanyFolder.isEmpty() && QFileInfo::exists(QDir(CompanyFolder).filePath(name)));
    lblLogo->setText(present ? T(QStringLiteral("Logo (selected):"))
                             : T(QStringLiteral("Logo (not selected):")));
    btnClearLogo->setEnabled(present);
    cbLogoAlignment->setEnabled(present);
}

void TfrmInvoiceSettings::btnSelectLogoClick()
{
    TFileDialogOptions options;
    options.Filter = QStringLiteral("*.BMP;*.JPG;*.PNG|*.BMP;*.JPG;*.PNG");
    if (!TModalHub::OpenFileDialog(options) || options.FileName.isEmpty())
        return;
    // The dialog's filter is only an offer, so the ending is checked again. It is lowered first,
    // so "Logo.PNG" passes and is stored as "ilogo.png".
    const QString extension = QFileInfo(options.FileName).suffix().toLower();
    if (extension != QLatin1String("jpg") && extension != QLatin1String("bmp") &&
        extension != QLatin1String("png"))
        return;
    if (CompanyFolder.isEmpty())
        return; // no folder to put it in: never a file beside whatever the process runs in
    const QString target = QDir(CompanyFolder).filePath(QStringLiteral("ilogo.") + extension);
    // QFile::copy refuses to overwrite, so an earlier logo with the same ending has to go first.
    QFile::remove(target);
    if (!QFile::copy(options.FileName, target)) {
        TModalHub::ShowMessage(T(QStringLiteral("Cannot copy the file")));
        return;
    }
    // Logos with other endings are removed only after the copy has succeeded, so that one logo is
    // left. Choosing a PNG while "ilogo.jpg" exists copies to "ilogo.png" and then removes the
    // JPG.
    for (const QString& name : InvoiceLogoFileNames())
        if (name != QStringLiteral("ilogo.") + extension)
            QFile::remove(QDir(CompanyFolder).filePath(name));
    UpdateLogoState();
}

void TfrmInvoiceSettings::btnClearLogoClick()
{
    QStringList left;
    {
        // The inner block ends the hourglass before a message can appear, so the user doesn't
        // answer it under a busy cursor.
        THourglass hourglass;
        left = RemoveInvoiceLogo(CompanyFolder, LogoRemoval);
    }
    UpdateLogoState();
    // The logo stays "selected" while a file of it is left, and the user learns which.
    if (!left.isEmpty())
        TModalHub::ShowMessage(T(QStringLiteral("The logo file \"%1\" could not be deleted. Another program "
                                                "may be using it: close it and try again."))
                                   .arg(left.join(QStringLiteral("\", \""))));
}

// Shows the refusal itself, so a caller only has to stop when this returns false.
bool TfrmInvoiceSettings::LayoutCommandsAllowed()
{
    if (InvoiceLayoutCommandsAllowed(DatabaseHost, CompanyFolder))
        return true;
    TModalHub::ShowMessage(T(QStringLiteral(
        "You can edit report designs only from the computer where your database is located. After "
        "the report is edited there, you need to copy it back to this computer manually.")));
    return false;
}

// Tests for the table by querying it: the count is thrown away, and only whether the query fails
// matters. Adding and editing a layout both depend on it, deleting does not.
bool TfrmInvoiceSettings::CompanyDataOpen() const
{
    if (!Data || !Data->database)
        return false;
    try {
        Data->database->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM memory.CompanyDataForInvoice"));
        return true;
    } catch (const Exception&) {
        return false; // the print preview has not made it yet
    }
}

// Lets the user create a layout file and then selects it. The new choice becomes the company's
// setting only with Save, though the file is already there.
void TfrmInvoiceSettings::menAddClick()
{
    if (!CompanyDataOpen()) {
        TModalHub::ShowMessage(T(QStringLiteral(
            "Before you can start designing you must use print preview function in the invoice module")));
        return;
    }
    TfrmChooseReport chooser(this);
    chooser.CompanyFolder = CompanyFolder;
    chooser.StandardLayoutPath = StandardLayoutPath;
    chooser.SetItems(Layouts);
    chooser.ShowModal();
    if (!chooser.Created || !QFileInfo::exists(chooser.FilePath))
        return;
    // The entry goes to the end of both lists to keep their positions equal. Its id is the current
    // count plus 1000, so with 6 layouts it gets 1006, and the false flag marks it as a custom
    // one.
    Layouts.push_back({int(Layouts.size()) + 1000, false, QFileInfo(chooser.FilePath).fileName()});
    cbInvoiceForm->addItem(Layouts.back().Text);
    cbInvoiceForm->setCurrentIndex(cbInvoiceForm->count() - 1);
}

// Opens the chosen custom layout for editing. Standard forms are refused with a message, while a
// missing selection or file ends the command quietly.
void TfrmInvoiceSettings::menChangeClick()
{
    const int index = cbInvoiceForm->currentIndex();
    if (index < 0 || index >= int(Layouts.size()))
        return;
    if (Layouts[size_t(index)].Standard) {
        TModalHub::ShowMessage(T(QStringLiteral("It is not possible to change standard forms")));
        return;
    }
    if (!CompanyDataOpen()) {
        TModalHub::ShowMessage(T(QStringLiteral(
            "Before you can start designing you must use print preview function in the invoice module")));
        return;
    }
    // Only a bare name of the company folder: a stored name never reaches another folder.
    if (!IsBareLayoutFileName(Layouts[size_t(index)].Text))
        return;
    const QString path = QDir(CompanyFolder).filePath(Layouts[size_t(index)].Text);
    if (QFileInfo::exists(path))
        EditInvoiceLayout(path, false, T(QStringLiteral("Error occured while loading the report")));
}

// Deletes the file of a chosen custom layout. The name and the file are checked before the
// question, so the user is asked only about a file that exists.
void TfrmInvoiceSettings::menDelClick()
{
    const int index = cbInvoiceForm->currentIndex();
    if (index < 0 || index >= int(Layouts.size()))
        return;
    if (Layouts[size_t(index)].Standard) {
        TModalHub::ShowMessage(T(QStringLiteral("Can not delete a standard form")));
        return;
    }
    // Only a bare name of the company folder: a stored name never reaches another folder.
    const QString name = Layouts[size_t(index)].Text;
    if (!IsBareLayoutFileName(name))
        return;
    const QString path = QDir(CompanyFolder).filePath(name);
    if (!QFileInfo::exists(path))
        return;
    if (TModalHub::MessageDlg(T(QStringLiteral("Are you sure you want to delete selected report?")),
                              TMsgDlgType::mtConfirmation, mbYesNo,
                              T(QStringLiteral("Confirmation")) + QStringLiteral("...")) != mrYes)
        return;
    if (!QFile::remove(path))
        TModalHub::ShowMessage(T(QStringLiteral("Failed to delete report")));
    // An empty stored name is passed so that the deleted layout doesn't come back as a missing
    // one. The list is read again after a failed removal as well, and the first entry is then
    // chosen; the database keeps its old value until Save.
    FillInvoiceLayouts(QString());
    if (cbInvoiceForm->count() > 0)
        cbInvoiceForm->setCurrentIndex(0);
}
