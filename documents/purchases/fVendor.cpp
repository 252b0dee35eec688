#include "documents/purchases/fVendor.h"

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
#include "documents/sales/fCustomer.h"
#include "documents/sales/uCustomers.h"
#include "ledger/fEditDivisions.h"
#include "ledger/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

const char* const VendorSection = "Vendor";
const char* const VendorMarkedStyle = "QLineEdit { color: red; font-weight: bold; }";

bool VendorInEstonia()
{
    return Localization && Localization->CountryCode() == QLatin1String("EE");
}

} // namespace

bool MayChangeVendors()
{
    if (!frmUserLogin || !RightDenied(frmUserLogin->UserValue(QStringLiteral("VENDORS"))))
        return true;
    ShowInMessageWindow(TranslatedText(QStringLiteral("You have no rights to change this register"),
                                       QLatin1String(VendorSection)));
    return false;
}

TfrmVendor::TfrmVendor(QWidget* owner) : TForm(owner, QStringLiteral("frmVendor"))
{
    auto* top = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    top->addLayout(head);
    const auto line = [this](QFormLayout* form, QLineEdit*& e, const char* name, const char* label,
                             QLabel** labelOut = nullptr) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (label) {
            auto* l = new QLabel(T(QLatin1String(label)), this);
            form->addRow(l, e);
            if (labelOut)
                *labelOut = l;
        }
        return e;
    };
    const auto box = [this](QFormLayout* form, QComboBox*& b, const char* name, const char* label,
                            QLabel** labelOut = nullptr) {
        b = new QComboBox(this);
        b->setObjectName(QLatin1String(name));
        auto* l = new QLabel(T(QLatin1String(label)), this);
        form->addRow(l, b);
        if (labelOut)
            *labelOut = l;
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
    box(head, edtType, "edtType", "Type:");
    edtType->addItem(T(QStringLiteral("Vendor")));
    edtType->addItem(T(QStringLiteral("Tax Account")));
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
    withButton(g, edtHomepage, "edtHomepage", "Web Site:", btnWeb, "btnWeb", [this] { OpenWebSite(); });

    auto* additional = new QWidget(this);
    auto* a = new QFormLayout(additional);
    Pages->addTab(additional, T(QStringLiteral("Additional Info")));
    box(a, lstAccount, "lstAccount", "GL Purchase Account:");
    box(a, lstPrepayment, "lstPrepayment", "Prepayment Account:");
    line(a, edtCreditLimit, "edtCreditLimit", nullptr)->hide(); // carried, not offered
    line(a, edtDeadline, "edtDeadline", "Payment Term In Days:", &lblDeadline);
    line(a, edtFine, "edtFine", "Interests %:");
    box(a, lstCurrency, "lstCurrency", "Currency:");
    box(a, lstGroup, "lstGroup", "Vendor Group:", &lblGroup);
    line(a, edtBusinessNo, "edtBusinessNo", "Business ID:", &lblBusinessNo);
    line(a, edtVatReg, "edtVatReg", "Tax ID:", &lblVatReg);
    line(a, edtAa, "edtAa", "Bank Account:");
    line(a, edtReference, "edtReference", "Reference:");

    connect(edtType, &QComboBox::currentIndexChanged, this, [this] { edtTypeChange(); });
    connect(edtAa, &QLineEdit::editingFinished, this, [this] { edtAaExit(); });
    connect(edtDeadline, &QLineEdit::editingFinished, this, [this] { edtDeadlineValidate(); });
    connect(edtFine, &QLineEdit::editingFinished, this, [this] { edtFineValidate(); });
    connect(edtReference, &QLineEdit::textChanged, this, [this] { edtReferenceChange(); });
    connect(lstAccount, &QComboBox::activated, this, [this] { lstAccountExit(); });
    for (QLineEdit* number : {edtDeadline, edtFine, edtCreditLimit})
        connect(number, &QLineEdit::textEdited, this, [number](const QString& text) {
            if (text.endsWith(QLatin1Char('e')))
                number->clear(); // no exponents
        });

    auto* buttons = new QHBoxLayout;
    btnOK = AddDialogButton(this, buttons, "btnOK", T(QStringLiteral("Save")), [this] { btnOKClick(); });
    btnCancel = AddDialogButton(this, buttons, "btnCancel", T(QStringLiteral("Cancel")),
                                [this] { btnCancelClick(); });
    const auto help = [this] {
        if (frmMain)
            frmMain->ShowHelpTopic(TaxAccount() ? QStringLiteral("201208151441") : QStringLiteral("116"));
    };
    btnHelp = AddDialogButton(this, buttons, "btnHelp", T(QStringLiteral("Help")), help);
    top->addLayout(buttons);
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnOKClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnOKClick(); });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] {
        if (btnCancel->isEnabled())
            btnCancelClick();
    });
    AddHelpKey(this, help);

    // Enter (Tab too, from the last field of a page) walks the card's fields, then Save.
    FOrder = {edtCode,     edtName,     edtContact,    edtAddress1,   edtAddress2, edtCity,
              edtZip,      edtState,    lstCountry,    edtPhone,      edtPhone2,   edtFax,
              edtEmail,    edtHomepage, lstAccount,    lstPrepayment, edtDeadline, edtFine,
              lstCurrency, lstGroup,    edtBusinessNo, edtVatReg,     edtAa,       edtReference};
    for (QWidget* field : FOrder)
        field->installEventFilter(this);

    SearchTemplate = [] { return CreditInfoPageTemplate(); };
    if (Data)
        Data->TranslateForm(this, QLatin1String(VendorSection));
    ApplyPanelColors(this);
    SetCaption(T(QStringLiteral("Vendor Detail")));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    FillLookups();
    CreateForm();
}

TfrmVendor::~TfrmVendor() = default;

QWidget* TfrmVendor::NextField(QWidget* from) const
{
    const qsizetype at = FOrder.indexOf(from);
    if (at < 0)
        return nullptr;
    for (qsizetype next = at + 1; next < FOrder.size(); ++next)
        if (!FOrder[next]->isHidden() && FOrder[next]->isEnabled())
            return FOrder[next];
    return btnOK;
}

void TfrmVendor::MoveOnFrom(QWidget* from)
{
    QWidget* next = NextField(from);
    if (!next)
        return;
    // The address and communication fields are on the first page, the rest on the second.
    const qsizetype at = FOrder.indexOf(next);
    if (at >= FOrder.indexOf(edtAddress1))
        Pages->setCurrentIndex(at >= FOrder.indexOf(lstAccount) ? 1 : 0);
    next->setFocus();
}

bool TfrmVendor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Tab leaves the contact and the web site for the next page.
        const bool pageTab = key->key() == Qt::Key_Tab && (watched == edtContact || watched == edtHomepage);
        if ((enter || pageTab) && FOrder.contains(static_cast<QWidget*>(watched))) {
            MoveOnFrom(static_cast<QWidget*>(watched));
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

QString TfrmVendor::T(const QString& text) const
{
    return TranslatedText(text, QLatin1String(VendorSection));
}

bool TfrmVendor::TaxAccount() const
{
    return edtType->currentIndex() == 1;
}

void TfrmVendor::FillLookups()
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
    fill(lstGroup, QStringLiteral("SELECT ID, CODE FROM GROUPS WHERE TYPEID = 1 ORDER BY CODE"), {});
}

void TfrmVendor::SelectId(QComboBox* b, const QVariant& id)
{
    if (id.isNull()) {
        b->setCurrentIndex(0);
        return;
    }
    int index = b->findData(id.toInt());
    if (index < 0) { // a row the list does not offer (a summary account of old data) stays
        b->addItem(QString::number(id.toInt()), id.toInt());
        index = b->count() - 1;
    }
    b->setCurrentIndex(index);
}

void TfrmVendor::LoadValues(const TVendorValues& v, bool add)
{
    FLoaded = v;
    Action = add ? QStringLiteral("add") : QStringLiteral("edit");
    OldType = v.TaxAccount ? 1 : 0;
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
    edtReference->setText(v.ReferenceNr);
    {
        const QSignalBlocker quiet(edtType);
        edtType->setCurrentIndex(OldType);
    }
    edtTypeChange();
    // A tax account never becomes a vendor again; its GL purchase account stays once tax entries
    // are posted to it.
    edtType->setEnabled(add || !v.TaxAccount);
    lstAccount->setEnabled(add || !v.TaxAccount || v.AccountId.isNull() || !Data || !Data->database ||
                           !AccountHasTaxEntries(*Data->database, v.AccountId.toInt()));
    CheckBankAccount();
    edtReferenceChange();
}

TVendorValues TfrmVendor::Values() const
{
    TVendorValues v = FLoaded;
    if (Action == QLatin1String("add"))
        v.Id = 0;
    v.TaxAccount = TaxAccount();
    v.Code = edtCode->text();
    v.Name = edtName->text();
    v.Contact = edtContact->text();
    v.Address1 = edtAddress1->text();
    v.Address2 = edtAddress2->text();
    v.City = edtCity->text();
    v.Zip = edtZip->text();
    v.State = edtState->text();
    v.CountryId = lstCountry->currentData();
    v.Phone = edtPhone->text();
    v.Phone2 = edtPhone2->text();
    v.Fax = edtFax->text();
    v.Email = edtEmail->text();
    v.Homepage = edtHomepage->text();
    v.AccountId = lstAccount->currentData();
    v.PrepaymentAccountId = lstPrepayment->currentData();
    v.CreditLimit = AmountOfText(edtCreditLimit->text());
    const QString term = edtDeadline->text().trimmed();
    if (v.TaxAccount)
        v.PaymentTermDays = term.isEmpty() ? QVariant() : QVariant(TaxPaydayOfText(term));
    else
        v.PaymentTermDays = VendorPaymentTermOfText(term);
    v.Interest = AmountOfText(edtFine->text());
    v.CurrencyId = lstCurrency->currentData();
    v.GroupId = lstGroup->currentData();
    v.BusinessNo = edtBusinessNo->text();
    v.VatReg = edtVatReg->text();
    v.BankAccount = edtAa->text().trimmed();
    v.ReferenceNr = edtReference->text();
    return v;
}

void TfrmVendor::FormShow()
{
    edtName->setStyleSheet(QStringLiteral("QLineEdit { color: blue; text-decoration: underline; }"));
    Pages->setCurrentIndex(0);
    if (edtCode->isEnabled())
        edtCode->setFocus();
    else
        edtName->setFocus();
    CheckBankAccount();
}

void TfrmVendor::edtTypeChange()
{
    const bool tax = TaxAccount();
    SetCaption(T(tax ? QStringLiteral("Tax Account Detail") : QStringLiteral("Vendor Detail")));
    for (QWidget* w : std::initializer_list<QWidget*>{lblGroup, lstGroup, lblBusinessNo, edtBusinessNo,
                                                      lblVatReg, edtVatReg})
        w->setVisible(!tax);
    lblDeadline->setText(
        T(tax ? QStringLiteral("Payday on next month:") : QStringLiteral("Payment Term In Days:")));
    if (tax)
        edtDeadline->setText(QString::number(TaxPaydayOfText(edtDeadline->text())));
}

void TfrmVendor::edtDeadlineValidate()
{
    const QString text = edtDeadline->text().trimmed();
    if (text.isEmpty())
        return; // a tax account's empty payday is refused by Save
    int whole = 0;
    if (!TryStrToInt(text, whole)) {
        ShowInMessageWindow(T(QStringLiteral("'%1' is not a valid integer value")).arg(text));
        edtDeadline->setText(TaxAccount() ? QStringLiteral("1") : QString());
        return;
    }
    if (TaxAccount()) {
        edtDeadline->setText(QString::number(TaxPaydayOfText(text)));
        return;
    }
    const QVariant days = VendorPaymentTermOfText(text);
    edtDeadline->setText(days.isNull() ? QString() : QString::number(days.toInt()));
}

void TfrmVendor::edtFineValidate()
{
    if (AmountOfText(edtFine->text()).isNull())
        edtFine->clear();
}

bool TfrmVendor::ReferenceMarked() const
{
    return VendorInEstonia() && !edtReference->text().isEmpty() &&
           !IsValidEstonianReference(edtReference->text());
}

void TfrmVendor::edtReferenceChange()
{
    edtReference->setStyleSheet(ReferenceMarked() ? QLatin1String(VendorMarkedStyle) : QString());
}

void TfrmVendor::lstAccountExit()
{
    if (Data && Data->database && VendorAccountTaken(*Data->database, Values()))
        ShowInMessageWindow(T(QLatin1String(VendorAccountInUseText)));
}

bool TfrmVendor::BankAccountMarked() const
{
    const QString text = edtAa->text().trimmed();
    return !text.isEmpty() && !IsValidIban(text);
}

void TfrmVendor::CheckBankAccount()
{
    edtAa->setStyleSheet(BankAccountMarked() ? QLatin1String(VendorMarkedStyle) : QString());
}

void TfrmVendor::edtAaExit()
{
    edtAa->setText(edtAa->text().trimmed());
    CheckBankAccount();
}

void TfrmVendor::btnOKClick()
{
    if (!MayChangeVendors() || !Data || !Data->database)
        return;
    const TVendorValues values = Values();
    const bool wasTax = OldType == 1;
    const TVendorRefusal refusal = CheckVendor(*Data->database, values, wasTax);
    if (!refusal.Text.isEmpty()) {
        ShowInMessageWindow(T(refusal.Text));
        switch (refusal.Field) {
        case TVendorField::Code:
            if (edtCode->isEnabled())
                edtCode->setFocus();
            break;
        case TVendorField::Name:
            edtName->setFocus();
            break;
        case TVendorField::PaymentTerm:
            Pages->setCurrentIndex(1);
            edtDeadline->setFocus();
            break;
        case TVendorField::Account:
            Pages->setCurrentIndex(1);
            lstAccount->setFocus();
            break;
        case TVendorField::None:
            break;
        }
        return;
    }
    try {
        SavedId = SaveVendor(*Data->database, values, wasTax);
    } catch (const Exception& e) {
        // Another workstation took the code or deleted the vendor meanwhile, or nothing was written:
        // what was typed stays for another try.
        if (e.Message() != QLatin1String(VendorTakenText) &&
            e.Message() != QLatin1String(TaxAccountTakenText) &&
            e.Message() != QLatin1String(VendorDeletedText))
            LogProblem(e);
        ShowInMessageWindow(T(e.Message()));
        return;
    }
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TfrmVendor::btnCancelClick()
{
    Saved = false;
    CloseDialog(*this, mrCancel);
}

void TfrmVendor::Open(const QString& link)
{
    if (link.isEmpty())
        return;
    try {
        OpenWithDesktop(link, CustomerLinkSchemes);
    } catch (const Exception& e) {
        ShowInMessageWindow(e.Message());
    }
}

void TfrmVendor::OpenEmail()
{
    Open(MailLink(edtEmail->text()));
}

void TfrmVendor::OpenWebSite()
{
    Open(WebSiteLink(edtHomepage->text()));
}

void TfrmVendor::OpenPhone(bool second)
{
    Open(PhoneLink((second ? edtPhone2 : edtPhone)->text(),
                   Localization ? Localization->LanguageFile : QString()));
}

void TfrmVendor::OpenCreditInfo()
{
    const QString page = CreditInfoPage(SearchTemplate ? SearchTemplate() : QString(), edtName->text());
    if (page.isEmpty())
        return;
    try {
        OpenWithDesktop(page, {QStringLiteral("http"), QStringLiteral("https")});
    } catch (const Exception& e) {
        LogProblem(e); // the page is a convenience: nothing is shown
    }
}

TVendorValues VendorValuesOfRow(TMemTable& row)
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
    TVendorValues v;
    v.Id = value("AutoInc").toInt();
    v.TaxAccount = value("ISTAXCOLLECTOR").toBool();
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
    v.AccountId = id("VACCOUNTID");
    v.PrepaymentAccountId = id("VPPAccountID");
    v.CreditLimit = value("CreditLimit");
    v.PaymentTermDays = id("Paymentterm_days");
    v.Interest = value("Custom9");
    v.CurrencyId = id("Custom3_id");
    v.GroupId = id("GROUPID");
    v.BusinessNo = text("BusinessNo");
    v.VatReg = text("VATREG");
    v.BankAccount = text("Bank1");
    v.ReferenceNr = text("REFERENCENR");
    return v;
}

std::optional<int> OpenVendorCard(const TVendorValues& values, bool add, bool lockCode)
{
    if (!Data || !Data->database || !MayChangeVendors())
        return std::nullopt;
    TfrmVendor card(frmMain);
    card.LoadValues(values, add);
    card.edtCode->setEnabled(!lockCode);
    card.ShowModal();
    if (!card.Saved)
        return std::nullopt;
    // The shared vendor views show the stored row.
    for (TTable* shared : {Data->tblVendors, Data->tblTaxCollectors, Data->tblVendorsOnly, Data->tblPartners})
        if (shared && shared->Active()) {
            try {
                shared->Refresh();
            } catch (const Exception& e) {
                LogProblem(e); // the row is stored; a view shows it at its next read
            }
        }
    if (Data->tblVendors && Data->tblVendors->Active())
        Data->tblVendors->Locate(QStringLiteral("AutoInc"), card.SavedId);
    return card.SavedId;
}
