/*
 * Lets the user pick the two accounts, the vendor, the customer and the division that the bank
 * statement import falls back on, and stores the choice in the database. The constructor builds
 * one lookup row per setting through AddLookup, which collects the still closed list queries in
 * FLists. FormShow then opens those queries and puts the stored IDs into the boxes. Saving goes
 * the other way: Chosen turns the boxes back into IDs, and SettingsComplete tells the caller
 * whether the saved set was complete.
 */
#include "bankfiles/fBankImportSettings.h"

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/fWindowRoutines.h"
#include "bankfiles/uBankImportSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/ui/uDBLookup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The name under which this dialog's texts are translated; the form and the list column captions
// must use the same one.
const char* const BankImportSettingsForm = "Settings";

} // namespace

TfrmBankImportSettings::TfrmBankImportSettings(QWidget* owner)
    : TForm(owner, QStringLiteral("frmBankImportSettings"))
{
    SetCaption(QStringLiteral("Bank Statement Import Settings"));
    SetCloseBoxAllowed(false);
    auto* layout = new QVBoxLayout(this);
    FGrid = new QGridLayout;
    layout->addLayout(FGrid);
    // Both account boxes use this list. COALESCE makes a NULL flag count as 0, so accounts with
    // unset ISPARENT or ISDELETED still appear.
    const QString accounts =
        QStringLiteral("select ID, CODE, NAME from ACCOUNTS where ID <> 1 and "
                       "COALESCE(ISPARENT, 0) = 0 and COALESCE(ISDELETED, 0) = 0 order by CODE");
    edt1 = AddLookup("edt1", BankImportSettingsText::FeeAccount, accounts);
    edt2 = AddLookup("edt2", BankImportSettingsText::InterestAccount, accounts);
    // AutoInc is aliased to ID because AddLookup binds to the columns ID, CODE and NAME. Contacts
    // of RELATIONTYPE 2 appear here and in the customer list; tax collectors appear here whatever
    // their type.
    edtVendors =
        AddLookup("edtVendors", BankImportSettingsText::Vendor,
                  QStringLiteral("select AutoInc as ID, CUSTOMERNO as CODE, Company as NAME from CONTACTS "
                                 "where RELATIONTYPE in (1, 2) or COALESCE(ISTAXCOLLECTOR, 0) <> 0 "
                                 "order by CUSTOMERNO"));
    edtCustomers =
        AddLookup("edtCustomers", BankImportSettingsText::Customer,
                  QStringLiteral("select AutoInc as ID, CUSTOMERNO as CODE, Company as NAME from CONTACTS "
                                 "where RELATIONTYPE in (0, 2) order by CUSTOMERNO"));
    edtDivisions = AddLookup(
        "edtDivisions", BankImportSettingsText::Division,
        QStringLiteral("select ID, CODE, NAME from DIVISIONS where COALESCE(ISDELETED, 0) = 0 order by CODE"),
        &lblDivisions);
    auto* buttons = new QHBoxLayout;
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnSave = new QPushButton(QStringLiteral("Save"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    AddHelpKey(this, [this] { btnHelpClick(); });
    SetKeyPreview(true);
    if (Data)
        Data->TranslateForm(this, QLatin1String(BankImportSettingsForm));
    // The department is asked only where the company keeps departments.
    const bool divisions = Data && Data->database &&
                           Data->database->ExecuteScalar(QStringLiteral("select 1 from DIVISIONS")).isValid();
    // Only visibility changes: FormShow still fills the hidden box and Chosen still reads it, so a
    // stored division survives a save. FormKeyDown also relies on this visibility.
    lblDivisions->setVisible(divisions);
    edtDivisions->setVisible(divisions);
    resize(560, 230);
    CreateForm();
}

TfrmBankImportSettings::~TfrmBankImportSettings() = default;

// Adds one labelled row. The query is only prepared here and stays closed until FormShow opens it
// through FLists.
TDBLookupBox* TfrmBankImportSettings::AddLookup(const char* name, const char* caption, const QString& sql,
                                                QLabel** labelOut)
{
    auto* query = new TQuery(Data ? Data->database : nullptr, this);
    query->SetSQL(sql);
    // Must come before the label is made: the list's new size gives the label name and grid row,
    // so the first call yields "lbl1" in row 0 and the fifth "lbl5" in row 4.
    FLists << query;
    auto* box = new TDBLookupBox(this, QLatin1String(name));
    box->SetListSource(new TDataSource(query, this), QStringLiteral("ID"), QStringLiteral("CODE;NAME"));
    // The list's columns: "Code" wide enough for the longest codes, and "Name".
    const QString code =
        Data ? Data->TranslateText(QStringLiteral("Code"), QLatin1String(BankImportSettingsForm))
             : QStringLiteral("Code");
    const QString text =
        Data ? Data->TranslateText(QStringLiteral("Name"), QLatin1String(BankImportSettingsForm))
             : QStringLiteral("Name");
    // Taken by reference so that the changes reach the list view. Columns 0 and 1 follow the order
    // of "CODE;NAME" above.
    QList<TGridView::TColumn>& columns = box->ListView()->Columns();
    columns[0].Caption = code;
    columns[0].Width = 90;
    columns[1].Caption = text;
    columns[1].Width = 260;
    auto* label = new QLabel(QLatin1String(caption), this);
    label->setObjectName(QStringLiteral("lbl%1").arg(FLists.size()));
    FGrid->addWidget(label, int(FLists.size()) - 1, 0);
    FGrid->addWidget(box, int(FLists.size()) - 1, 1);
    if (labelOut)
        *labelOut = label;
    return box;
}

void TfrmBankImportSettings::FormKeyDown(QKeyEvent* key, bool& handled)
{
    // Enter walks the fields to Save; without departments it stays on the default customer.
    QWidget* focused = focusWidget();
    // The focus may sit on a child widget inside the lookup box, hence the ancestor test.
    const bool onCustomer = focused && (focused == edtCustomers || edtCustomers->isAncestorOf(focused));
    const bool stay = onCustomer && !edtDivisions->isVisibleTo(this) &&
                      (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
    // When stay is true, the short circuit skips FocusNextOnEnter, so the key is consumed and the
    // focus does not move.
    if (stay || FocusNextOnEnter(*this, {edt1, edt2, edtVendors, edtCustomers, edtDivisions, btnSave}, *key))
        handled = true;
}

void TfrmBankImportSettings::FormShow()
{
    if (!Data || !Data->database)
        return;
    // A list that is already open is not opened again on a later show, whereas the settings below
    // are read afresh each time.
    for (TQuery* list : FLists)
        if (!list->Active())
            list->Open();
    const TBankImportSettings s = ReadBankImportSettings(*Data->database);
    // An ID of 0 or less means "not set" and becomes a null key; Chosen maps null back to 0.
    const auto put = [](TDBLookupBox* box, int id) { box->SetKeyValue(id > 0 ? QVariant(id) : QVariant()); };
    put(edt1, s.FeeAccount);
    put(edt2, s.InterestAccount);
    put(edtVendors, s.Vendor);
    put(edtCustomers, s.Customer);
    put(edtDivisions, s.Division);
}

TBankImportSettings TfrmBankImportSettings::Chosen() const
{
    const auto id = [](TDBLookupBox* box) { return box->KeyValue().isNull() ? 0 : box->KeyValue().toInt(); };
    // The values are positional: their order must match the field order of TBankImportSettings.
    return {id(edt1), id(edt2), id(edtVendors), id(edtCustomers), id(edtDivisions)};
}

void TfrmBankImportSettings::btnSaveClick()
{
    const TBankImportSettings chosen = Chosen();
    try {
        SaveBankImportSettings(*Data->database, chosen);
    } catch (const EDatabaseError& e) {
        // A choice another workstation removed meanwhile: nothing saved, the dialog stays.
        ShowInMessageWindow(e.Message());
        return;
    }
    // The leading :: is needed because the member of the same name hides the free function. An
    // incomplete choice is still saved and closes with mrOk, so the caller has to look at this
    // flag as well.
    SettingsComplete = ::SettingsComplete(chosen);
    SetModalResult(mrOk);
}

void TfrmBankImportSettings::btnCancelClick()
{
    SettingsComplete = false;
    SetModalResult(mrCancel);
}

void TfrmBankImportSettings::btnHelpClick()
{
    ShowHelpTopic(QStringLiteral("201312010655"));
}
