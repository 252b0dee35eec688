/*
 * Builds the customer card, moves a customer's values in and out of its fields, and opens it as a
 * modal window. OpenCustomerCard checks the right to change customers, fills the card through
 * LoadValues and waits; the OK button then collects Values, checks them and saves, and the Saved
 * flag and SavedId tell the opener what happened. FLoaded keeps the values the card was opened
 * with, and FForms keeps the layouts in the same order as the selection box. The lookups must be
 * filled before LoadValues, which selects entries in them.
 */
#include "documents/sales/fCustomer.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "documents/sales/fInvoiceOpen.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uExceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

const char* const CustomerSection = "Customer";

// Empty when no database is open, which lets the card be built without one.
QString CustomerCompanyFolder()
{
    if (!Data || !Data->database)
        return {};
    return Data->database->Directory();
}

} // namespace

bool MayChangeCustomers()
{
    return MayChangeRegister("CUSTOMERS", CustomerSection);
}

// The order matters: fields first, then their signals, then translation and lookups. LoadValues
// may be called only after this has finished.
TfrmCustomer::TfrmCustomer(QWidget* owner)
    : TPartnerCard(owner, QStringLiteral("frmCustomer"), CustomerSection)
{
    auto* top = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    top->addLayout(head);
    AddHeadAndAddressPage(top, head);
    edtEmail->setToolTip(T(QStringLiteral("Doubleclick to send an e-mail")));
    QFormLayout* a = AddAccountsPage("GL Sales Account:", "Customer Group:");
    AddBox(a, lstInvoiceForm, "lstInvoiceForm", "Invoice Form:");
    AddBox(a, lstBank, "lstBank", "Bank Info on Invoice:");
    AddLine(a, edtReference, "edtReference", "Reference Base:");
    AddBox(a, edtAleType, "edtAleType", "Discount:");
    // The position of each entry is the discount type that Values stores, so reordering the texts
    // would change the meaning of stored customers. Position 0 is the one without a rate.
    for (const char* text : DiscountTypeTexts)
        edtAleType->addItem(TranslatedText(QLatin1String(text), QStringLiteral("Data")));
    edtAleRate = new QLineEdit(this);
    edtAleRate->setObjectName(QStringLiteral("edtAleRate"));
    lblAleRate = new QLabel(T(QStringLiteral("Discount Rate (%):")), this);
    a->addRow(lblAleRate, edtAleRate);
    chkShowDebt = new QCheckBox(T(QStringLiteral("Show customer debt on the invoice")), this);
    chkShowDebt->setObjectName(QStringLiteral("chkShowDebt"));
    a->addRow(chkShowDebt);

    // Values are taken as the fields are left.
    connect(edtDeadline, &QLineEdit::editingFinished, this, [this] { edtDeadlineValidate(); });
    connect(edtAleRate, &QLineEdit::editingFinished, this, [this] { edtAleRateValidate(); });
    // Connected only after the entries were added: the first addItem already changes the current
    // index, and the handler uses the rate field and label, which did not exist then.
    connect(edtAleType, &QComboBox::currentIndexChanged, this, [this] { edtAleTypeChange(); });

    top->addLayout(AddButtonRow([] { ::ShowHelpTopic(QStringLiteral("82")); }));

    // Enter and Tab walk the card's fields in their order, then Save.
    SetFieldOrder({edtCode,     edtName,      edtContact,    edtAddress1,   edtAddress2, edtCity,
                   edtZip,      edtState,     lstCountry,    edtPhone,      edtPhone2,   edtFax,
                   edtEmail,    edtHomepage,  lstAccount,    lstPrepayment, edtDeadline, edtFine,
                   lstCurrency, lstGroup,     edtBusinessNo, edtVatReg,     edtAa,       lstInvoiceForm,
                   lstBank,     edtReference, edtAleType,    edtAleRate,    chkShowDebt});

    if (Data)
        Data->TranslateForm(this, QLatin1String(CustomerSection));
    ApplyPanelColors(this);
    SetCaption(T(QStringLiteral("Customer Detail")));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms.ini"));
    FillLookups();
    CreateForm();
}

TfrmCustomer::~TfrmCustomer() = default;

void TfrmCustomer::FillLookups()
{
    // When the shared lookups cannot be filled, the bank and layout lists are left unfilled as
    // well.
    if (!FillPartnerLookups(2))
        return;
    FillChoice(lstBank, QStringLiteral("SELECT ID, BANKNAME FROM BANK WHERE ACTIVEIN = 1 ORDER BY BANKNAME"),
               {}, QVariant());
    std::vector<TStandardInvoiceFormData> standard;
    QString country;
    if (Localization) {
        country = Localization->CountryCode();
        // Asks for the ids 0 to 9 and keeps those whose data comes back with an Id of 0 or more.
        // The form is declared inside the loop so that nothing carries over from the id before.
        for (int id = 0; id < 10; ++id) {
            TStandardInvoiceFormData form;
            Localization->GetStandardInvoiceForm(id, form);
            if (form.Id >= 0)
                standard.push_back(form);
        }
    }
    FForms = InvoiceFormItems(T(QLatin1String(GeneralInvoiceFormText)), standard, country,
                              CustomerCompanyFolder());
}

// Fills the card for a new or a stored customer. The values are also kept whole in FLoaded, since
// Values builds its answer on them.
void TfrmCustomer::LoadValues(const TCustomerValues& v, bool add)
{
    FLoaded = v;
    Action = add ? QStringLiteral("add") : QStringLiteral("edit");
    LoadPartnerFields(v);
    // A bank id of 0 or less means no bank and is passed on as null; Values turns an empty
    // selection back into 0.
    SelectId(lstBank, v.CustomerBankId > 0 ? QVariant(v.CustomerBankId) : QVariant());
    // A stored type outside 0 to 2 is shown as 0, and a save then writes 0.
    edtAleType->setCurrentIndex(v.DiscountType >= 0 && v.DiscountType <= 2 ? v.DiscountType : 0);
    edtAleRate->setText(FloatToStr(v.DiscountRate));
    // A new customer starts with the box unticked, even when the values passed in have it set.
    chkShowDebt->setChecked(!add && v.ShowDebt);
    // The stored layout: a file no longer in the company folder is kept, shown in light red.
    QList<TInvoiceFormItem> forms = FForms;
    const int selected = SelectInvoiceForm(forms, v.InvoiceForm, FFormMissing);
    // The box below is filled from this same list, and Values looks up the chosen index in it, so
    // both must agree entry by entry.
    FForms = forms;
    lstInvoiceForm->clear();
    for (const TInvoiceFormItem& item : FForms)
        lstInvoiceForm->addItem(item.Text, item.Value);
    lstInvoiceForm->setCurrentIndex(selected);
    if (FFormMissing) {
        lstInvoiceForm->setStyleSheet(QStringLiteral("QComboBox { background-color: #FFCACA; }"));
        lstInvoiceForm->setToolTip(T(QStringLiteral("Previously saved report")) + QStringLiteral(" \"") +
                                   v.InvoiceForm +
                                   T(QStringLiteral("\" was not found on the database located at \"")) +
                                   CustomerCompanyFolder() + QLatin1Char('"'));
    } else {
        lstInvoiceForm->setStyleSheet(QString());
        lstInvoiceForm->setToolTip(QString());
    }
    // Called directly because setCurrentIndex sends no signal when the index stays the same, as
    // with type 0 on a fresh card; the rate field would then stay visible.
    edtAleTypeChange();
    CheckBankAccount();
}

// Starts from the loaded values, so whatever has no field on the card, such as the row's id, goes
// through a save unchanged.
TCustomerValues TfrmCustomer::Values() const
{
    TCustomerValues v = FLoaded;
    StorePartnerFields(v);
    // The text is parsed again here, so the result does not depend on the field having been left
    // and tidied first.
    v.PaymentTermDays = PaymentTermOfText(edtDeadline->text());
    const QVariant bank = lstBank->currentData();
    v.CustomerBankId = bank.isNull() ? 0 : bank.toInt();
    v.InvoiceForm = InvoiceFormToStore(FForms, lstInvoiceForm->currentIndex());
    // With nothing selected the index is -1, which is stored as type 0.
    v.DiscountType = edtAleType->currentIndex() < 0 ? 0 : edtAleType->currentIndex();
    v.DiscountRate = DiscountRateOfText(edtAleRate->text());
    v.ShowDebt = chkShowDebt->isChecked();
    return v;
}

void TfrmCustomer::FormShow()
{
    edtName->setStyleSheet(QStringLiteral("QLineEdit { color: blue; text-decoration: underline; }"));
    Pages->setCurrentIndex(0);
    edtCode->setFocus();
    CheckBankAccount();
    // Both requests may be set; the bank is handled last and so gets the cursor.
    if (FocusEmail && edtEmail->isEnabled())
        edtEmail->setFocus();
    if (FocusBank) {
        // The bank list is on the accounts page, which must be in front before the list can take
        // the cursor.
        Pages->setCurrentIndex(1);
        if (lstBank->isEnabled())
            lstBank->setFocus();
    }
}

void TfrmCustomer::FormClose(TCloseAction& action)
{
    TForm::FormClose(action);
}

// Only shows or hides the rate. A hidden rate keeps its text, and Values still reads it.
void TfrmCustomer::edtAleTypeChange()
{
    const bool discount = edtAleType->currentIndex() > 0;
    lblAleRate->setVisible(discount);
    edtAleRate->setVisible(discount);
}

// Puts back what the text was understood as: "abc" is no payment term, so the field is emptied.
void TfrmCustomer::edtDeadlineValidate()
{
    const QVariant days = PaymentTermOfText(edtDeadline->text());
    edtDeadline->setText(days.isNull() ? QString() : QString::number(days.toInt()));
}

// Shows the rate that a save would store, using the same conversion as Values.
void TfrmCustomer::edtAleRateValidate()
{
    edtAleRate->setText(FloatToStr(DiscountRateOfText(edtAleRate->text())));
}

// Needs an open database, which OpenCustomerCard has made sure of. A refusal leaves the card open
// with the input intact.
void TfrmCustomer::btnOKClick()
{
    if (!MayChangeCustomers())
        return;
    if (PartnerNumbersRefused())
        return;
    // Taken once, so that the check and the save work on the same values.
    const TCustomerValues values = Values();
    const TCustomerRefusal refusal = CheckCustomer(*Data->database, values);
    if (!refusal.Text.isEmpty()) {
        ShowInMessageWindow(T(refusal.Text));
        if (refusal.Field == TCustomerField::Code)
            edtCode->setFocus();
        else if (refusal.Field == TCustomerField::Name)
            edtName->setFocus();
        return;
    }
    FinishSave([&] { return SaveCustomer(*Data->database, values); },
               {CustomerTakenText, CustomerDeletedText});
}

TCustomerValues CustomerValuesOfRow(TMemTable& row)
{
    // A column the table lacks and a null field both give an empty QVariant, which the conversions
    // below turn into 0, an empty text or an unticked box.
    const auto value = [&](const char* name) {
        const TField* f = row.FindField(QLatin1String(name));
        return f && !f->IsNull() ? f->AsVariant() : QVariant();
    };
    auto v = PartnerValuesOfRow<TCustomerValues>(row, "CACCOUNTID", "CPPAccountID");
    v.CustomerBankId = value("CustomerBankID").toInt();
    v.InvoiceForm = value("INVOICEFORM").toString();
    v.DiscountType = value("ALETYPE").toInt();
    v.DiscountRate = value("ALERATE").toDouble();
    // The flag is kept as text: exactly "X" means yes, anything else no.
    v.ShowDebt = value("Custom15").toString() == QLatin1String("X");
    return v;
}

// Answers the saved row's id, or nothing when the user may not change customers, no database is
// open or the card was closed without saving.
std::optional<int> OpenCustomerCard(const TCustomerValues& values, bool add, bool focusEmail, bool focusBank)
{
    if (!Data || !Data->database || !MayChangeCustomers())
        return std::nullopt;
    TfrmCustomer card(frmMain);
    card.LoadValues(values, add);
    card.FocusEmail = focusEmail;
    card.FocusBank = focusBank;
    card.ShowModal();
    if (!card.Saved)
        return std::nullopt;
    // The shared customer view and the invoice list show the stored row.
    if (Data->tblCustomers && Data->tblCustomers->Active()) {
        Data->tblCustomers->Refresh();
        // Refreshing may move the cursor, so the saved customer is looked up again by id.
        Data->tblCustomers->Locate(QStringLiteral("AutoInc"), card.SavedId);
    }
    // The invoice list is reloaded only when an existing customer's name differs from the one the
    // card was opened with.
    if (!add && values.Name != card.Values().Name && frmInvoiceOpen &&
        frmInvoiceOpen->tblInvoices->Active()) {
        // The customer is already stored at this point, so a failed reload is only logged and the
        // id still reaches the caller.
        try {
            frmInvoiceOpen->tblInvoices->Refresh();
        } catch (const Exception& e) {
            LogProblem(e);
        }
    }
    return card.SavedId;
}
