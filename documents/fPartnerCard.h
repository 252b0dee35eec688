#pragma once
// TPartnerCard, what the customer card and the vendor card (both CONTACTS rows) have in common: the
// code and name with the company search, the address page with its links (mailto, http(s) sites and
// callto with a dialable number, opened through the desktop opener), the account, currency and group
// choices, the bank account's mark, the Save/Cancel/Help row with its keys, and the end of Save.
// Each card adds its own fields, checks and write (the frame itself is app/frames/fRegisterCard.h).

#include "app/frames/fRegisterCard.h"
#include "documents/sales/uCustomers.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uFormat.h"

#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QVariant>
#include <cmath>
#include <functional>

class QFormLayout;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

class TPartnerCard : public TRegisterCard {
    Q_OBJECT
public:
    ~TPartnerCard() override;

    QLineEdit *edtCode, *edtName, *edtContact;
    QTabWidget* Pages;
    QLineEdit *edtAddress1, *edtAddress2, *edtCity, *edtZip, *edtState;
    QComboBox* lstCountry;
    QLineEdit *edtPhone, *edtPhone2, *edtFax, *edtEmail, *edtHomepage;
    QComboBox *lstAccount, *lstPrepayment, *lstCurrency, *lstGroup;
    QLineEdit *edtCreditLimit, *edtDeadline, *edtFine;
    QLineEdit *edtBusinessNo, *edtVatReg, *edtAa, *edtReference;
    QPushButton *btnEmail, *btnWeb, *btnPhone, *btnPhone2, *btnCreditInfo;

    // "add" or "edit".
    QString Action;
    // The company-information page template; the one fetched once a run unless replaced.
    std::function<QString()> SearchTemplate;

    void edtAaExit();
    // Interests % and the credit limit as they are left: a text that is no number is refused naming
    // the field and stays for the user to mend; a number past what the field takes is cleared.
    void edtFineValidate();
    void edtCreditLimitValidate();
    // The links and the company search.
    void OpenEmail();
    void OpenWebSite();
    void OpenPhone(bool second);
    void OpenCreditInfo();
    // Whether the bank account shows as refused (red and bold).
    bool BankAccountMarked() const;
    // Enter's move (NextField), to the page of the field it moves to.
    void MoveOnFrom(QWidget* from) override;

protected:
    TPartnerCard(QWidget* owner, const QString& name, const char* section);

    // The editors of the card, named and labelled (no label row for a null label).
    QLineEdit* AddLine(QFormLayout* form, QLineEdit*& edit, const char* name, const char* label,
                       QLabel** labelOut = nullptr);
    QComboBox* AddBox(QFormLayout* form, QComboBox*& box, const char* name, const char* label,
                      QLabel** labelOut = nullptr);
    // Code, name (its button the company search) and contact in head, then the pages under it with
    // the address page.
    void AddHeadAndAddressPage(QVBoxLayout* top, QFormLayout* head);
    // The second page up to the bank account: the account, prepayment, payment term, interest,
    // currency, group, Business ID and Tax ID; its form, for the card's own rows.
    QFormLayout* AddAccountsPage(const char* accountLabel, const char* groupLabel,
                                 QLabel** deadlineLabel = nullptr, QLabel** groupLabelOut = nullptr,
                                 QLabel** businessNoLabel = nullptr, QLabel** vatRegLabel = nullptr);
    // Countries, detail accounts (not the current period's profit), currencies and the partner
    // groups of groupType; false without an open company.
    bool FillPartnerLookups(int groupType);
    void CheckBankAccount();
    // Save's check of the number fields the partner fields take (credit limit, Interests %): the first
    // whose text is no number is refused as it is when left, and focused on its page; true then.
    bool PartnerNumbersRefused();
    // Tab and Shift+Tab follow the fields' order where it leaves a page (from the contact into the
    // first page, from a page's last field to the next page or to Save, and back), never to the
    // page tabs; within a page they go the usual way, past the fields' own buttons.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The fields both cards edit the same way (the payment term as stored; how it is read back is
    // the card's own).
    template <class V> void LoadPartnerFields(const V& v);
    template <class V> void StorePartnerFields(V& v) const;

private:
    // The refusal of a number field's text that is no number (empty text is none), shown; true then.
    bool NumberRefused(QLineEdit* edit, const char* caption);
    void NumberLeft(QLineEdit* edit, const char* caption);
    void Open(const QString& link);
    // The page (index) a widget lies on; -1 outside the pages.
    int PageOf(const QWidget* widget) const;
    QWidget* PreviousField(QWidget* from) const;
    void FocusOnItsPage(QWidget* field);
};

template <class V> void TPartnerCard::LoadPartnerFields(const V& v)
{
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
}

template <class V> void TPartnerCard::StorePartnerFields(V& v) const
{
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
    v.CountryId = lstCountry->currentData();
    v.Phone = edtPhone->text();
    v.Phone2 = edtPhone2->text();
    v.Fax = edtFax->text();
    v.Email = edtEmail->text();
    v.Homepage = edtHomepage->text();
    v.AccountId = lstAccount->currentData();
    v.PrepaymentAccountId = lstPrepayment->currentData();
    v.CreditLimit = AmountOfText(edtCreditLimit->text());
    v.Interest = AmountOfText(edtFine->text());
    v.CurrencyId = lstCurrency->currentData();
    v.GroupId = lstGroup->currentData();
    v.BusinessNo = edtBusinessNo->text();
    v.VatReg = edtVatReg->text();
    v.BankAccount = edtAa->text().trimmed();
    v.ReferenceNr = edtReference->text();
}

// The fields both cards take from a partner's working row (shaped like CONTACTS); accountField and
// prepaymentField name the card's own account columns.
template <class V> V PartnerValuesOfRow(TMemTable& row, const char* accountField, const char* prepaymentField)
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
    V v;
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
    v.AccountId = id(accountField);
    v.PrepaymentAccountId = id(prepaymentField);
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

// The company-information page template, fetched once a run over https; empty when it cannot be had.
QString CreditInfoPageTemplate();
