#include "documents/sales/fCustomer.h"

#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uBankNumbers.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uRights.h"
#include "documents/sales/fInvoiceOpen.h"
#include "ledger/fEditDivisions.h"
#include "ledger/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/net/uHttp.h"
#include "platform/os/uProcess.h"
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

QString CustomerCompanyFolder()
{
    if (!Data || !Data->database)
        return {};
    return Data->database->Directory();
}

} // namespace

bool MayChangeCustomers()
{
    if (!frmUserLogin || !RightDenied(frmUserLogin->UserValue(QStringLiteral("CUSTOMERS"))))
        return true;
    ShowInMessageWindow(TranslatedText(QStringLiteral("You have no rights to change this register"),
                                       QLatin1String(CustomerSection)));
    return false;
}

TfrmCustomer::TfrmCustomer(QWidget* owner) : TForm(owner, QStringLiteral("frmCustomer"))
{
    auto* top = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    top->addLayout(head);
    const auto line = [this](QFormLayout* form, QLineEdit*& e, const char* name, const char* label) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (label)
            form->addRow(new QLabel(T(QLatin1String(label)), this), e);
        return e;
    };
    const auto box = [this](QFormLayout* form, QComboBox*& b, const char* name, const char* label) {
        b = new QComboBox(this);
        b->setObjectName(QLatin1String(name));
        form->addRow(new QLabel(T(QLatin1String(label)), this), b);
        return b;
    };
    const auto withButton = [this](QFormLayout* form, QLineEdit*& e, const char* name, const char* label,
                                   QPushButton*& button, const char* buttonName,
                                   std::function<void()> click) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        button = new QPushButton(QStringLiteral("…"), this);
        button->setObjectName(QLatin1String(buttonName));
        connect(button, &QPushButton::clicked, this, std::move(click));
        auto* row = new QHBoxLayout;
        row->addWidget(e);
        row->addWidget(button);
        form->addRow(new QLabel(T(QLatin1String(label)), this), row);
    };
    line(head, edtCode, "edtCode", "Code:");
    withButton(head, edtName, "edtName", "Name:", btnCreditInfo, "btnCreditInfo",
               [this] { OpenCreditInfo(); });
    edtName->setToolTip(
        T(QStringLiteral("Click here to see additional information in web for this company")));
    line(head, edtContact, "edtContact", "Contact:");

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    top->addWidget(Pages);
    auto* general = new QWidget(this);
    auto* g = new QFormLayout(general);
    Pages->addTab(general, T(QStringLiteral("General Info")));
    line(g, edtAddress1, "edtAddress1", "Address:");
    line(g, edtAddress2, "edtAddress2", nullptr);
    g->addRow(QString(), edtAddress2);
    line(g, edtCity, "edtCity", "City:");
    line(g, edtZip, "edtZip", "ZIP / State:");
    line(g, edtState, "edtState", nullptr);
    g->addRow(QString(), edtState);
    box(g, lstCountry, "lstCountry", "Country:");
    withButton(g, edtPhone, "edtPhone", "Phone:", btnPhone, "btnPhone", [this] { OpenPhone(false); });
    withButton(g, edtPhone2, "edtPhone2", "Phone 2:", btnPhone2, "btnPhone2", [this] { OpenPhone(true); });
    line(g, edtFax, "edtFax", "Fax:");
    withButton(g, edtEmail, "edtEmail", "E-mail:", btnEmail, "btnEmail", [this] { OpenEmail(); });
    edtEmail->setToolTip(T(QStringLiteral("Doubleclick to send an e-mail")));
    withButton(g, edtHomepage, "edtHomepage", "Web Site:", btnWeb, "btnWeb", [this] { OpenWebSite(); });

    auto* additional = new QWidget(this);
    auto* a = new QFormLayout(additional);
    Pages->addTab(additional, T(QStringLiteral("Additional Info")));
    box(a, lstAccount, "lstAccount", "GL Sales Account:");
    box(a, lstPrepayment, "lstPrepayment", "Prepayment Account:");
    line(a, edtCreditLimit, "edtCreditLimit", nullptr)->hide(); // carried, not offered
    line(a, edtDeadline, "edtDeadline", "Payment Term In Days:");
    line(a, edtFine, "edtFine", "Interests %:");
    box(a, lstCurrency, "lstCurrency", "Currency:");
    box(a, lstGroup, "lstGroup", "Customer Group:");
    line(a, edtBusinessNo, "edtBusinessNo", "Business ID:");
    line(a, edtVatReg, "edtVatReg", "Tax ID:");
    line(a, edtAa, "edtAa", "Bank Account:");
    box(a, lstInvoiceForm, "lstInvoiceForm", "Invoice Form:");
    box(a, lstBank, "lstBank", "Bank Info on Invoice:");
    line(a, edtReference, "edtReference", "Reference Base:");
    box(a, edtAleType, "edtAleType", "Discount:");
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
    connect(edtAa, &QLineEdit::editingFinished, this, [this] { edtAaExit(); });
    connect(edtDeadline, &QLineEdit::editingFinished, this, [this] { edtDeadlineValidate(); });
    connect(edtFine, &QLineEdit::editingFinished, this, [this] { edtFineValidate(); });
    connect(edtAleRate, &QLineEdit::editingFinished, this, [this] { edtAleRateValidate(); });
    for (QLineEdit* number : {edtDeadline, edtFine, edtCreditLimit})
        connect(number, &QLineEdit::textEdited, this, [number](const QString& text) {
            if (text.endsWith(QLatin1Char('e')))
                number->clear(); // no exponents
        });
    connect(edtAleType, &QComboBox::currentIndexChanged, this, [this] { edtAleTypeChange(); });

    auto* buttons = new QHBoxLayout;
    btnOK = AddDialogButton(this, buttons, "btnOK", T(QStringLiteral("Save")), [this] { btnOKClick(); });
    btnCancel = AddDialogButton(this, buttons, "btnCancel", T(QStringLiteral("Cancel")),
                                [this] { btnCancelClick(); });
    const auto help = [] {
        if (frmMain)
            frmMain->ShowHelpTopic(QStringLiteral("82"));
    };
    btnHelp = AddDialogButton(this, buttons, "btnHelp", T(QStringLiteral("Help")), help);
    top->addLayout(buttons);
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnOKClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnOKClick(); });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    AddHelpKey(this, help);

    // Enter walks the card's fields in their order, then to Save.
    const QList<QWidget*> order{
        edtCode,    edtName,       edtContact,     edtAddress1, edtAddress2,  edtCity,    edtZip,
        edtState,   lstCountry,    edtPhone,       edtPhone2,   edtFax,       edtEmail,   edtHomepage,
        lstAccount, lstPrepayment, edtDeadline,    edtFine,     lstCurrency,  lstGroup,   edtBusinessNo,
        edtVatReg,  edtAa,         lstInvoiceForm, lstBank,     edtReference, edtAleType, edtAleRate};
    for (int i = 0; i < order.size(); ++i)
        if (auto* e = qobject_cast<QLineEdit*>(order[i]))
            connect(e, &QLineEdit::returnPressed, this, [this, order, i] {
                for (int next = i + 1; next < order.size(); ++next)
                    if (!order[next]->isHidden()) {
                        Pages->setCurrentIndex(next >= 14 ? 1 : 0);
                        order[next]->setFocus();
                        return;
                    }
                btnOK->setFocus();
            });

    if (Data)
        Data->TranslateForm(this, QLatin1String(CustomerSection));
    ApplyPanelColors(this);
    SetCaption(T(QStringLiteral("Customer Detail")));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms.ini"));
    FillLookups();
    CreateForm();
}

TfrmCustomer::~TfrmCustomer() = default;

QString TfrmCustomer::T(const QString& text) const
{
    return TranslatedText(text, QLatin1String(CustomerSection));
}

void TfrmCustomer::FillLookups()
{
    if (!Data || !Data->database)
        return;
    TDatabase& db = *Data->database;
    const auto fill = [&](QComboBox* b, const QString& sql, const QVariantList& values) {
        b->clear();
        b->addItem(QString(), QVariant());
        for (const QVariantList& r : db.ExecuteRows(sql, values))
            b->addItem(r.size() > 2 ? r[1].toString() + QStringLiteral("  ") + r[2].toString()
                                    : r[1].toString(),
                       r[0].toInt());
    };
    fill(lstCountry,
         QStringLiteral("SELECT Autoinc, Value1 FROM COMBO WHERE Type = 'country' ORDER BY Value1"), {});
    // Detail accounts only, never the empty account or the current period's profit.
    const QString accounts = QStringLiteral(
        "SELECT ID, CODE, NAME FROM ACCOUNTS WHERE ID <> 1 AND ISPARENT = 0 AND ID <> ? ORDER BY CODE");
    fill(lstAccount, accounts, {Data->CurrentProfitAccountId});
    fill(lstPrepayment, accounts, {Data->CurrentProfitAccountId});
    fill(lstCurrency, QStringLiteral("SELECT ID, CODE, NAME FROM CURRENCIES ORDER BY CODE"), {});
    fill(lstGroup, QStringLiteral("SELECT ID, CODE FROM GROUPS WHERE TYPEID = 2 ORDER BY CODE"), {});
    fill(lstBank, QStringLiteral("SELECT ID, BANKNAME FROM BANK WHERE ACTIVEIN = 1 ORDER BY BANKNAME"), {});
    std::vector<TStandardInvoiceFormData> standard;
    QString country;
    if (Localization) {
        country = Localization->CountryCode();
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

void TfrmCustomer::SelectId(QComboBox* b, const QVariant& id)
{
    if (id.isNull()) {
        b->setCurrentIndex(0);
        return;
    }
    int index = b->findData(id.toInt());
    if (index < 0) { // a row the list does not offer (an inactive bank, a summary account) stays
        b->addItem(QString::number(id.toInt()), id.toInt());
        index = b->count() - 1;
    }
    b->setCurrentIndex(index);
}

QVariant TfrmCustomer::IdOf(const QComboBox* b) const
{
    return b->currentData();
}

void TfrmCustomer::LoadValues(const TCustomerValues& v, bool add)
{
    FLoaded = v;
    Action = add ? QStringLiteral("add") : QStringLiteral("edit");
    edtCode->setText(v.Code);
    edtName->setText(v.Name);
    edtContact->setText(v.Contact);
    edtAddress1->setText(v.Address1);
    edtAddress2->setText(v.Address2);
    edtCity->setText(v.City);
    edtZip->setText(v.Zip);
    edtState->setText(v.State);
    SelectId(lstCountry, v.CountryId);
    edtPhone->setText(v.Phone);
    edtPhone2->setText(v.Phone2);
    edtFax->setText(v.Fax);
    edtEmail->setText(v.Email);
    edtHomepage->setText(v.Homepage);
    SelectId(lstAccount, v.AccountId);
    SelectId(lstPrepayment, v.PrepaymentAccountId);
    edtCreditLimit->setText(v.CreditLimit.isNull() ? QString() : v.CreditLimit.toString());
    edtDeadline->setText(v.PaymentTermDays.isNull() ? QString() : QString::number(v.PaymentTermDays.toInt()));
    edtFine->setText(v.Interest.isNull() ? QString() : FloatToStr(v.Interest.toDouble()));
    SelectId(lstCurrency, v.CurrencyId);
    SelectId(lstGroup, v.GroupId);
    edtBusinessNo->setText(v.BusinessNo);
    edtVatReg->setText(v.VatReg);
    edtAa->setText(v.BankAccount);
    SelectId(lstBank, v.CustomerBankId > 0 ? QVariant(v.CustomerBankId) : QVariant());
    edtReference->setText(v.ReferenceNr);
    edtAleType->setCurrentIndex(v.DiscountType >= 0 && v.DiscountType <= 2 ? v.DiscountType : 0);
    edtAleRate->setText(FloatToStr(v.DiscountRate));
    chkShowDebt->setChecked(!add && v.ShowDebt);
    // The stored layout: a file no longer in the company folder is kept, shown in light red.
    QList<TInvoiceFormItem> forms = FForms;
    const int selected = SelectInvoiceForm(forms, v.InvoiceForm, FFormMissing);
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
    edtAleTypeChange();
    CheckBankAccount();
}

TCustomerValues TfrmCustomer::Values() const
{
    TCustomerValues v = FLoaded;
    if (Action == QLatin1String("add"))
        v.Id = 0;
    v.Code = edtCode->text();
    v.Name = edtName->text();
    v.Contact = edtContact->text();
    v.Address1 = edtAddress1->text();
    v.Address2 = edtAddress2->text();
    v.City = edtCity->text();
    v.Zip = edtZip->text();
    v.State = edtState->text();
    v.CountryId = IdOf(lstCountry);
    v.Phone = edtPhone->text();
    v.Phone2 = edtPhone2->text();
    v.Fax = edtFax->text();
    v.Email = edtEmail->text();
    v.Homepage = edtHomepage->text();
    v.AccountId = IdOf(lstAccount);
    v.PrepaymentAccountId = IdOf(lstPrepayment);
    v.CreditLimit = AmountOfText(edtCreditLimit->text());
    v.PaymentTermDays = PaymentTermOfText(edtDeadline->text());
    v.Interest = AmountOfText(edtFine->text());
    v.CurrencyId = IdOf(lstCurrency);
    v.GroupId = IdOf(lstGroup);
    v.BusinessNo = edtBusinessNo->text();
    v.VatReg = edtVatReg->text();
    v.BankAccount = edtAa->text().trimmed();
    v.CustomerBankId = IdOf(lstBank).isNull() ? 0 : IdOf(lstBank).toInt();
    v.ReferenceNr = edtReference->text();
    v.InvoiceForm = InvoiceFormToStore(FForms, lstInvoiceForm->currentIndex());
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
    if (FocusEmail && edtEmail->isEnabled())
        edtEmail->setFocus();
    if (FocusBank) {
        Pages->setCurrentIndex(1);
        if (lstBank->isEnabled())
            lstBank->setFocus();
    }
}

void TfrmCustomer::FormClose(TCloseAction& action)
{
    TForm::FormClose(action);
}

void TfrmCustomer::edtAleTypeChange()
{
    const bool discount = edtAleType->currentIndex() > 0;
    lblAleRate->setVisible(discount);
    edtAleRate->setVisible(discount);
}

void TfrmCustomer::edtDeadlineValidate()
{
    const QVariant days = PaymentTermOfText(edtDeadline->text());
    edtDeadline->setText(days.isNull() ? QString() : QString::number(days.toInt()));
}

void TfrmCustomer::edtFineValidate()
{
    const QVariant fine = AmountOfText(edtFine->text());
    if (fine.isNull())
        edtFine->clear();
}

void TfrmCustomer::edtAleRateValidate()
{
    edtAleRate->setText(FloatToStr(DiscountRateOfText(edtAleRate->text())));
}

bool TfrmCustomer::BankAccountMarked() const
{
    const QString text = edtAa->text().trimmed();
    return !text.isEmpty() && !IsValidIban(text);
}

void TfrmCustomer::CheckBankAccount()
{
    edtAa->setStyleSheet(BankAccountMarked() ? QStringLiteral("QLineEdit { color: red; font-weight: bold; }")
                                             : QString());
}

void TfrmCustomer::edtAaExit()
{
    edtAa->setText(edtAa->text().trimmed());
    CheckBankAccount();
}

void TfrmCustomer::btnOKClick()
{
    if (!MayChangeCustomers())
        return;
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
    try {
        SavedId = SaveCustomer(*Data->database, values);
    } catch (const Exception& e) {
        // Another workstation took the code or deleted the customer meanwhile, or nothing was
        // written: what was typed stays for another try.
        if (e.Message() != QLatin1String(CustomerTakenText) &&
            e.Message() != QLatin1String(CustomerDeletedText))
            LogProblem(e);
        ShowInMessageWindow(T(e.Message()));
        return;
    }
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TfrmCustomer::btnCancelClick()
{
    Saved = false;
    CloseDialog(*this, mrCancel);
}

void TfrmCustomer::Open(const QString& link)
{
    if (link.isEmpty())
        return;
    try {
        OpenWithDesktop(link, CustomerLinkSchemes);
    } catch (const Exception& e) {
        ShowInMessageWindow(e.Message());
    }
}

void TfrmCustomer::OpenEmail()
{
    Open(MailLink(edtEmail->text()));
}

void TfrmCustomer::OpenWebSite()
{
    Open(WebSiteLink(edtHomepage->text()));
}

void TfrmCustomer::OpenPhone(bool second)
{
    Open(PhoneLink((second ? edtPhone2 : edtPhone)->text(),
                   Localization ? Localization->LanguageFile : QString()));
}

QString CreditInfoPageTemplate()
{
    static bool fetched = false;
    static QString pageTemplate;
    if (fetched)
        return pageTemplate;
    const QString address = CreditInfoFetchAddress(SystemText(QStringLiteral("URL_CREDITINFO_MAIN")),
                                                   SystemText(QStringLiteral("CREDITINFO_FILENAME")));
    if (address.isEmpty())
        return {};
    THttpSettings settings;
    settings.ConnectTimeoutMs = 10000;
    settings.TotalTimeoutMs = 20000;
    THttpClient client(settings);
    const THttpResult answer = client.Get(address);
    if (!answer.Ok)
        return {}; // tried again on the next click
    fetched = true;
    pageTemplate = CreditInfoTemplateOfAnswer(answer.Body);
    return pageTemplate;
}

void TfrmCustomer::OpenCreditInfo()
{
    const QString page = CreditInfoPage(CreditInfoPageTemplate(), edtName->text());
    if (!page.isEmpty()) {
        try {
            OpenWithDesktop(page, {QStringLiteral("http"), QStringLiteral("https")});
        } catch (const Exception& e) {
            LogProblem(e); // the page is a convenience: nothing is shown
        }
    }
}

TCustomerValues CustomerValuesOfRow(TMemTable& row)
{
    const auto value = [&](const char* name) {
        const TField* f = row.FindField(QLatin1String(name));
        return f && !f->IsNull() ? f->AsVariant() : QVariant();
    };
    const auto text = [&](const char* name) { return value(name).toString(); };
    const auto id = [&](const char* name) {
        const QVariant v = value(name);
        return v.isNull() ? QVariant() : QVariant(int(std::lround(v.toDouble())));
    };
    TCustomerValues v;
    v.Id = value("AutoInc").toInt();
    v.Code = text("CUSTOMERNO");
    v.Name = text("Company");
    v.Contact = text("Contact");
    v.Address1 = text("Address1");
    v.Address2 = text("Address2");
    v.City = text("City");
    v.Zip = text("ZIP");
    v.State = text("State");
    v.CountryId = id("Country_id");
    v.Phone = text("Phone");
    v.Phone2 = text("Phone2");
    v.Fax = text("Fax");
    v.Email = text("Email");
    v.Homepage = text("Homepage");
    v.AccountId = id("CACCOUNTID");
    v.PrepaymentAccountId = id("CPPAccountID");
    v.CreditLimit = value("CreditLimit");
    v.PaymentTermDays = id("Paymentterm_days");
    v.Interest = value("Custom9");
    v.CurrencyId = id("Custom3_id");
    v.BusinessNo = text("BusinessNo");
    v.VatReg = text("VATREG");
    v.BankAccount = text("Bank1");
    v.CustomerBankId = value("CustomerBankID").toInt();
    v.InvoiceForm = text("INVOICEFORM");
    v.ReferenceNr = text("REFERENCENR");
    v.GroupId = id("GROUPID");
    v.DiscountType = value("ALETYPE").toInt();
    v.DiscountRate = value("ALERATE").toDouble();
    v.ShowDebt = text("Custom15") == QLatin1String("X");
    return v;
}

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
        Data->tblCustomers->Locate(QStringLiteral("AutoInc"), card.SavedId);
    }
    if (!add && values.Name != card.Values().Name && frmInvoiceOpen &&
        frmInvoiceOpen->tblInvoices->Active()) {
        try {
            frmInvoiceOpen->tblInvoices->Refresh();
        } catch (const Exception& e) {
            LogProblem(e);
        }
    }
    return card.SavedId;
}
