/*
 * Edits one of the company's own bank accounts in a modal card and stores it. OpenBankCard checks
 * the user's right, loads the row or prepares a new one, shows the card and refreshes the shared
 * bank table after a save. LoadValues and Values carry the data between the record and the fields;
 * btnOKClick takes one set from Values, has CheckBank judge it and only then writes it. The
 * handlers for leaving a field tidy its text, and the currency and the active flag together decide
 * whether the account may be marked for printing.
 */
#include "payments/fEditBanks.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uBankNumbers.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

namespace {

const char* const BanksSection = "Banks";

// The memo's Enter on its third line or below moves on instead of starting a line.
class TEditBanksMemoKeys : public QObject {
public:
    // The filter is a child of the memo, so it lives exactly as long as the widget it watches and
    // needs no other owner.
    TEditBanksMemoKeys(QPlainTextEdit* memo, std::function<void()> next)
        : QObject(memo), FMemo(memo), FNext(std::move(next))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Block numbers start at 0, so 2 is the third line: Enter in blocks 0 and 1 starts a new
        // line as usual, and from block 2 on it calls FNext. Returning true there swallows the
        // key, so no line break reaches the text.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            FMemo->textCursor().blockNumber() < 2)
            return false;
        FNext();
        return true;
    }

private:
    QPlainTextEdit* FMemo;
    std::function<void()> FNext;
};

} // namespace

bool MayChangeBanks()
{
    return MayChangeRegister("BANKACCOUNTS", BanksSection);
}

TBankRules CurrentBankRules()
{
    TBankRules rules;
    // Without localization the rules keep their default values.
    if (!Localization)
        return rules;
    rules.CountryCode = Localization->CountryCode();
    // The euro date gives the base currency's code from the changeover on, the day before it the
    // code that applied until then.
    rules.PrintableCurrencyCodes = {Localization->GetBaseCurrencyCode(Localization->EuroDate),
                                    Localization->GetBaseCurrencyCode(Localization->EuroDate - 1)};
    return rules;
}

TfrmEditBanks::TfrmEditBanks(QWidget* owner)
    : TRegisterCard(owner, QStringLiteral("frmEditBanks"), BanksSection)
{
    auto* form = new QFormLayout(this);
    // A size of 0 sets no length limit, and a null label leaves the field out of the form's rows.
    // The field is returned so that the caller can go on with it, as edtIban does to hide itself.
    const auto line = [&](QLineEdit*& e, const char* name, const char* label, int size) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (size > 0)
            e->setMaxLength(size);
        if (label)
            form->addRow(new QLabel(T(QLatin1String(label)), this), e);
        return e;
    };
    const auto box = [&](QComboBox*& b, const char* name, const char* label) {
        b = new QComboBox(this);
        b->setObjectName(QLatin1String(name));
        form->addRow(new QLabel(T(QLatin1String(label)), this), b);
    };
    line(edtBankName, "edtBankName", "Bank Name:", 40);
    line(edtAccountNr, "edtAccountNr", "Account number (IBAN):", 40);
    line(edtBicSwift, "edtBicSwift", "BIC/SWIFT:", 40);
    line(edtIban, "edtIban", nullptr, 64)->hide(); // carried through, never shown
    memDescription = new QPlainTextEdit(this);
    memDescription->setObjectName(QStringLiteral("memDescription"));
    memDescription->setLineWrapMode(QPlainTextEdit::NoWrap);
    form->addRow(new QLabel(T(QStringLiteral("Bank info for english invoice:")), this), memDescription);
    chkPrinted = new QCheckBox(T(QStringLiteral("Print on Invoice")), this);
    chkPrinted->setObjectName(QStringLiteral("chkPrinted"));
    chkActive = new QCheckBox(T(QStringLiteral("Active")), this);
    chkActive->setObjectName(QStringLiteral("chkActive"));
    form->addRow(chkPrinted);
    form->addRow(chkActive);
    box(lstAccount, "lstAccount", "GL Account:");
    box(lstCurrency, "lstCurrency", "Currency:");
    line(edtPaymentNr, "edtPaymentNr", BankPaymentNrCaption, 0);

    connect(edtBankName, &QLineEdit::editingFinished, this, [this] { edtBankNameExit(); });
    connect(edtAccountNr, &QLineEdit::editingFinished, this, [this] { edtAccountNrExit(); });
    connect(edtPaymentNr, &QLineEdit::editingFinished, this, [this] { edtPaymentNrExit(); });
    connect(chkActive, &QCheckBox::clicked, this, [this] { chkActiveClick(); });
    connect(lstCurrency, &QComboBox::currentIndexChanged, this, [this] { lstCurrencyChange(); });
    // A plain text edit has no editingFinished signal, so the memo's text is tidied here on Enter.
    // Leaving it with the mouse is covered by btnOKClick, which tidies it again before saving.
    memDescription->installEventFilter(new TEditBanksMemoKeys(memDescription, [this] {
        memDescriptionExit();
        MoveOnFrom(memDescription);
    }));
    // Enter walks the fields in their order (the memo by its own rule), then to Save.
    SetFieldOrder({edtBankName, edtAccountNr, edtBicSwift, memDescription, chkPrinted, chkActive, lstAccount,
                   lstCurrency, edtPaymentNr},
                  {memDescription});

    form->addRow(AddButtonRow([] { ::ShowHelpTopic(QStringLiteral("68")); }));

    if (Data)
        Data->TranslateForm(this, QLatin1String(BanksSection));
    ApplyPanelColors(this);
    SetCaption(T(QStringLiteral("Bank Account Detail")));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms.ini"));
    FillLookups();
    CreateForm();
}

TfrmEditBanks::~TfrmEditBanks() = default;

// Has to run before LoadValues, which selects the account and the currency by id in these lists.
// Without a database they stay empty and Values reads both ids as 0.
void TfrmEditBanks::FillLookups()
{
    if (!Data || !Data->database)
        return;
    FillAccounts(lstAccount, 0);
    FillCurrencies(lstCurrency, 0);
}

void TfrmEditBanks::LoadValues(const TBankValues& v)
{
    BankId = QString::number(v.Id);
    edtBankName->setText(v.BankName);
    edtAccountNr->setText(v.AccountNr);
    edtBicSwift->setText(v.BicSwift);
    edtIban->setText(v.Iban);
    memDescription->setPlainText(v.Description);
    edtPaymentNr->setText(v.PaymentNr);
    chkActive->setChecked(v.Active);
    SelectId(lstAccount, v.AccountId);
    SelectId(lstCurrency, v.CurrencyId);
    chkPrinted->setChecked(v.Printed && v.Active);
    // The currency can be changed on a new account or when there is no database to ask; otherwise
    // BankCurrencyLocked decides.
    lstCurrency->setEnabled(v.Id == 0 || !Data || !Data->database ||
                            !BankCurrencyLocked(*Data->database, v.Id));
    // Called directly because selecting a currency that is already current sends no change signal.
    // It has to follow the setting of chkPrinted, since it takes the tick away when the currency
    // is not printable.
    lstCurrencyChange();
    ColourAccountNr();
}

TBankValues TfrmEditBanks::Values() const
{
    TBankValues v;
    v.Id = BankId.toInt();
    v.BankName = BankNameOfText(edtBankName->text());
    v.AccountNr = edtAccountNr->text().trimmed();
    v.BicSwift = edtBicSwift->text();
    v.Iban = edtIban->text();
    v.Description = BankDescriptionOfText(memDescription->toPlainText());
    v.PaymentNr = edtPaymentNr->text();
    v.AccountId = lstAccount->currentData().toInt();
    v.CurrencyId = lstCurrency->currentData().toInt();
    v.Active = chkActive->isChecked();
    // isHidden tells whether the box itself was hidden. isVisible would also be false while the
    // card is not yet shown, and the tick would be lost from values read at that time.
    v.Printed = chkPrinted->isChecked() && !chkPrinted->isHidden() && v.Active;
    return v;
}

void TfrmEditBanks::FormShow()
{
    // Cleared at each showing, so that closing the card without a save is not taken for an earlier
    // one.
    Saved = false;
    ColourAccountNr();
    lstCurrencyChange();
    edtBankName->setFocus();
}

// An empty number is not marked. The mark is only a colour: whether the number stops a save is
// decided by CheckBank.
bool TfrmEditBanks::AccountNrMarked() const
{
    const QString text = edtAccountNr->text().trimmed();
    return !text.isEmpty() && !IsValidIban(text);
}

void TfrmEditBanks::ColourAccountNr()
{
    edtAccountNr->setStyleSheet(
        AccountNrMarked() ? QStringLiteral("QLineEdit { color: red; font-weight: bold; }") : QString());
}

void TfrmEditBanks::edtBankNameExit()
{
    edtBankName->setText(BankNameOfText(edtBankName->text()));
}

void TfrmEditBanks::edtAccountNrExit()
{
    edtAccountNr->setText(edtAccountNr->text().trimmed());
    ColourAccountNr();
}

void TfrmEditBanks::edtPaymentNrExit()
{
    // The field is rewritten with the number that was understood from it, so the user sees how the
    // entry was read.
    edtPaymentNr->setText(QString::number(PaymentOrderNumberOfText(edtPaymentNr->text())));
}

void TfrmEditBanks::memDescriptionExit()
{
    memDescription->setPlainText(BankDescriptionOfText(memDescription->toPlainText()));
}

// The clicked signal comes from the user's clicks and not from setChecked, so LoadValues applies
// the same rule on its own when it fills the card.
void TfrmEditBanks::chkActiveClick()
{
    if (!chkActive->isChecked())
        chkPrinted->setChecked(false);
}

void TfrmEditBanks::lstCurrencyChange()
{
    const int currency = lstCurrency->currentData().toInt();
    const bool printable = currency != 0 && Data && Data->database &&
                           IsPrintableCurrency(*Data->database, currency, CurrentBankRules());
    // The tick goes together with the box, so changing to a currency that is not printable and
    // back again leaves the account unmarked.
    chkPrinted->setVisible(printable);
    if (!printable)
        chkPrinted->setChecked(false);
}

void TfrmEditBanks::btnOKClick()
{
    if (!MayChangeBanks() || !Data || !Data->database)
        return;
    // Save can be reached without the focus leaving a field, so the name and the memo are tidied
    // here before the values are taken. The same set of values is then checked, written and kept.
    edtBankNameExit();
    memDescriptionExit();
    const TBankValues values = Values();
    const TBankRules rules = CurrentBankRules();
    const TBankRefusal refusal = CheckBank(*Data->database, values, rules);
    if (!refusal.Text.isEmpty()) {
        ShowInMessageWindow(T(refusal.Text) + (refusal.Suffix.isEmpty() ? QString() : T(refusal.Suffix)));
        switch (refusal.Field) {
        case TBankField::BankName:
            edtBankName->setFocus();
            break;
        case TBankField::AccountNr:
            edtAccountNr->setFocus();
            break;
        case TBankField::PaymentNr:
            edtPaymentNr->setFocus();
            break;
        // The refused tick is removed, so the next Save goes on without printing unless the user
        // sets it again.
        case TBankField::Printed:
            chkPrinted->setChecked(false);
            chkPrinted->setFocus();
            break;
        case TBankField::Account:
        case TBankField::Currency:
        case TBankField::None:
            break;
        }
        return;
    }
    FinishSave([&] { return SaveBank(*Data->database, values, rules); },
               {BankTakenText, BankDeletedText, BankPrintLimitText});
    // The ids are published only after a successful write; a refused one leaves them as they were
    // and the fields ready for correction.
    if (Saved) {
        AccountId = values.AccountId;
        CurrencyId = values.CurrencyId;
    }
}

std::optional<int> OpenBankCard(int id)
{
    if (!Data || !Data->database || !MayChangeBanks())
        return std::nullopt;
    TBankValues values;
    if (id != 0) {
        try {
            values = LoadBank(*Data->database, id);
        } catch (const EDatabaseError& e) {
            // Only an account that has been deleted is explained to the user and answered with
            // nothing; other database errors go on to the caller.
            if (e.Message() != QLatin1String(BankDeletedText))
                throw;
            ShowInMessageWindow(TranslatedText(e.Message(), QLatin1String(BanksSection)));
            return std::nullopt;
        }
    } else {
        values.CurrencyId = Localization ? Localization->GetBaseCurrencyIdToday() : 0;
    }
    // The card is a local object although frmMain is its owner: it is destroyed on return and
    // leaves the owner's children then.
    TfrmEditBanks card(frmMain);
    card.LoadValues(values);
    card.ShowModal();
    if (!card.Saved)
        return std::nullopt;
    if (Data->tblBanks && Data->tblBanks->Active()) {
        try {
            Data->tblBanks->Refresh();
        } catch (const Exception& e) {
            LogProblem(e); // the row is stored; the view shows it at its next read
        }
    }
    return card.SavedId;
}
