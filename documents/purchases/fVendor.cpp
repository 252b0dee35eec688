/*
 * The card of one vendor or tax account, and the function that opens it. OpenVendorCard loads the
 * values, runs the card modally and, after a save, refreshes the shared vendor views and returns
 * the saved id. The type box decides which fields show and whether the deadline is a payday or a
 * payment term. The loaded values are kept beside the editors: reading the card lays the editors
 * over a copy of them, and saving checks that result before it is stored.
 */
#include "documents/purchases/fVendor.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "documents/sales/uCustomers.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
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
    return MayChangeRegister("VENDORS", VendorSection);
}

TfrmVendor::TfrmVendor(QWidget* owner) : TPartnerCard(owner, QStringLiteral("frmVendor"), VendorSection)
{
    auto* top = new QVBoxLayout(this);
    auto* head = new QFormLayout;
    top->addLayout(head);
    AddBox(head, edtType, "edtType", "Type:");
    edtType->addItem(T(QStringLiteral("Vendor")));
    edtType->addItem(T(QStringLiteral("Tax Account")));
    AddHeadAndAddressPage(top, head);
    QFormLayout* a = AddAccountsPage("GL Purchase Account:", "Vendor Group:", &lblDeadline, &lblGroup,
                                     &lblBusinessNo, &lblVatReg);
    AddLine(a, edtReference, "edtReference", "Reference:");

    // This signal also comes when code changes the index, which is why LoadValues blocks it.
    connect(edtType, &QComboBox::currentIndexChanged, this, [this] { edtTypeChange(); });
    connect(edtDeadline, &QLineEdit::editingFinished, this, [this] { edtDeadlineValidate(); });
    connect(edtReference, &QLineEdit::textChanged, this, [this] { edtReferenceChange(); });
    // The activated signal comes from the user's choice only, so filling the card raises no
    // message about the account.
    connect(lstAccount, &QComboBox::activated, this, [this] { lstAccountExit(); });
    top->addLayout(AddButtonRow(
        [this] { ::ShowHelpTopic(TaxAccount() ? QStringLiteral("201208151441") : QStringLiteral("116")); }));

    // Enter and Tab walk the card's fields, then Save.
    SetFieldOrder({edtCode,     edtName,     edtContact,    edtAddress1,   edtAddress2, edtCity,
                   edtZip,      edtState,    lstCountry,    edtPhone,      edtPhone2,   edtFax,
                   edtEmail,    edtHomepage, lstAccount,    lstPrepayment, edtDeadline, edtFine,
                   lstCurrency, lstGroup,    edtBusinessNo, edtVatReg,     edtAa,       edtReference});

    if (Data)
        Data->TranslateForm(this, QLatin1String(VendorSection));
    ApplyPanelColors(this);
    SetCaption(T(QStringLiteral("Vendor Detail")));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    FillPartnerLookups(1);
    CreateForm();
}

TfrmVendor::~TfrmVendor() = default;

bool TfrmVendor::TaxAccount() const
{
    // Index 1 is the second entry the constructor adds; changing the order of its addItem calls
    // would swap the two types.
    return edtType->currentIndex() == 1;
}

void TfrmVendor::LoadValues(const TVendorValues& v, bool add)
{
    FLoaded = v;
    Action = add ? QStringLiteral("add") : QStringLiteral("edit");
    // The type at loading is remembered apart from the box, since the user may turn a vendor into
    // a tax account before saving.
    OldType = v.TaxAccount ? 1 : 0;
    LoadPartnerFields(v);
    {
        // With the signal blocked, edtTypeChange runs once, by the call below. That call is needed
        // because setting the index already shown, such as 0 on a fresh card, sends no signal.
        const QSignalBlocker quiet(edtType);
        edtType->setCurrentIndex(OldType);
    }
    edtTypeChange();
    // A tax account never becomes a vendor again; its GL purchase account stays once tax entries
    // are posted to it.
    edtType->setEnabled(add || !v.TaxAccount);
    // The tests run from cheap to costly: the tax entries are looked up only for an existing tax
    // account that has an account and a database. The null test also has to come before toInt,
    // which would turn a null account into 0.
    lstAccount->setEnabled(add || !v.TaxAccount || v.AccountId.isNull() || !Data || !Data->database ||
                           !AccountHasTaxEntries(*Data->database, v.AccountId.toInt()));
    CheckBankAccount();
    edtReferenceChange();
}

TVendorValues TfrmVendor::Values() const
{
    // Starting from the loaded values keeps whatever the editors do not cover, so it goes back
    // unchanged with the save.
    TVendorValues v = FLoaded;
    StorePartnerFields(v);
    v.TaxAccount = TaxAccount();
    const QString term = edtDeadline->text().trimmed();
    // An empty payday stays null here and is not passed to TaxPaydayOfText, so the check before
    // saving can tell it from an entered one.
    if (v.TaxAccount)
        v.PaymentTermDays = term.isEmpty() ? QVariant() : QVariant(TaxPaydayOfText(term));
    else
        v.PaymentTermDays = VendorPaymentTermOfText(term);
    return v;
}

void TfrmVendor::FormShow()
{
    edtName->setStyleSheet(QStringLiteral("QLineEdit { color: blue; text-decoration: underline; }"));
    Pages->setCurrentIndex(0);
    // The code box is disabled when the card was opened with a locked code; the name takes the
    // focus then.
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
    // The deadline box serves both types, so a number left from a vendor's payment term is turned
    // into a payday on the switch. Going back to vendor leaves the text as it is.
    if (tax)
        edtDeadline->setText(QString::number(TaxPaydayOfText(edtDeadline->text())));
}

void TfrmVendor::edtDeadlineValidate()
{
    const QString text = edtDeadline->text().trimmed();
    if (text.isEmpty())
        return; // a tax account's empty payday is refused by Save
    // Text that is no whole number is reported and replaced: "abc" becomes "1" on a tax account
    // and empty on a vendor.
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
    // Writing the converted value back shows the user what Values will store; a null term shows as
    // an empty box.
    const QVariant days = VendorPaymentTermOfText(text);
    edtDeadline->setText(days.isNull() ? QString() : QString::number(days.toInt()));
}

bool TfrmVendor::ReferenceMarked() const
{
    // Outside Estonia no reference is marked, and an empty one is not marked anywhere.
    return VendorInEstonia() && !edtReference->text().isEmpty() &&
           !IsValidEstonianReference(edtReference->text());
}

void TfrmVendor::edtReferenceChange()
{
    edtReference->setStyleSheet(ReferenceMarked() ? QLatin1String(VendorMarkedStyle) : QString());
}

void TfrmVendor::lstAccountExit()
{
    // The check uses the card's present values, not the loaded ones. It only warns: the chosen
    // account stays in the box.
    if (Data && Data->database && VendorAccountTaken(*Data->database, Values()))
        ShowInMessageWindow(T(QLatin1String(VendorAccountInUseText)));
}

void TfrmVendor::btnOKClick()
{
    if (!MayChangeVendors() || !Data || !Data->database)
        return;
    if (PartnerNumbersRefused())
        return;
    // The values are read once, so the check and the save work on the same set. For a vendor
    // switched to a tax account, wasTax is false while values.TaxAccount is true, which shows both
    // calls the change of type.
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
            // The field is on the second page, so that page comes forward before the focus moves
            // to it.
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
    FinishSave([&] { return SaveVendor(*Data->database, values, wasTax); },
               {VendorTakenText, TaxAccountTakenText, VendorDeletedText});
}

TVendorValues VendorValuesOfRow(TMemTable& row)
{
    auto v = PartnerValuesOfRow<TVendorValues>(row, "VACCOUNTID", "VPPAccountID");
    // A row without this column, or with a null in it, counts as an ordinary vendor.
    const TField* tax = row.FindField(QStringLiteral("ISTAXCOLLECTOR"));
    v.TaxAccount = tax && !tax->IsNull() && tax->AsVariant().toBool();
    return v;
}

// An empty result means that nothing was saved: no database, no right to change vendors, or a card
// closed without saving.
std::optional<int> OpenVendorCard(const TVendorValues& values, bool add, bool lockCode)
{
    if (!Data || !Data->database || !MayChangeVendors())
        return std::nullopt;
    TfrmVendor card(frmMain);
    card.LoadValues(values, add);
    // The lock is set before the card shows, because FormShow picks the first focus by it.
    card.edtCode->setEnabled(!lockCode);
    card.ShowModal();
    if (!card.Saved)
        return std::nullopt;
    // The shared vendor views show the stored row.
    for (TTable* shared : {Data->tblVendors, Data->tblTaxCollectors, Data->tblVendorsOnly, Data->tblPartners})
        if (shared && shared->Active()) {
            // Each view has its own try, so one failed refresh neither stops the others nor hides
            // the saved id from the caller.
            try {
                shared->Refresh();
            } catch (const Exception& e) {
                LogProblem(e); // the row is stored; a view shows it at its next read
            }
        }
    // Locating comes after the refresh, since a newly added vendor is not in the view before it.
    // This moves the shared view's current row to the saved vendor.
    if (Data->tblVendors && Data->tblVendors->Active())
        Data->tblVendors->Locate(QStringLiteral("AutoInc"), card.SavedId);
    return card.SavedId;
}
