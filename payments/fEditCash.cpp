/*
 * Edits one payment type in a modal card and stores it. OpenPaymentTypeCard checks the user's
 * right, loads the row or prepares a new one, shows the card and refreshes the shared cash table
 * after a save. LoadValues and Values translate between the record and the fields, including the
 * type number and its place in the list. btnOKClick fills blank counters, has the values checked
 * and writes them only when nothing is refused.
 */
#include "payments/fEditCash.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char* const EditCashSection = "PaymentType";
}

bool MayChangePaymentTypes()
{
    return MayChangeRegister("PAYMENTTYPES", EditCashSection);
}

TfrmEditCash::TfrmEditCash(QWidget* owner)
    : TRegisterCard(owner, QStringLiteral("frmEditCash"), EditCashSection)
{
    auto* form = new QFormLayout(this);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(40);
    form->addRow(new QLabel(T(QStringLiteral("Name:")), this), edtName);
    edtType = new QComboBox(this);
    edtType->setObjectName(QStringLiteral("edtType"));
    // The place in the list stands for the type number: item 0 is type 1, item 1 is type 2.
    // Reordering PaymentTypeCaptions would therefore change the meaning of stored types.
    for (const char* caption : PaymentTypeCaptions)
        edtType->addItem(T(QLatin1String(caption)));
    form->addRow(new QLabel(T(QStringLiteral("Type:")), this), edtType);
    // The label is kept in a member as well as the field, because the two are hidden and shown
    // together.
    const auto counter = [&](QLineEdit*& e, QLabel*& l, const char* name, const char* label) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(10);
        l = new QLabel(T(QLatin1String(label)), this);
        form->addRow(l, e);
    };
    counter(edtIncoming, lblIncoming, "edtIncoming", "Incoming Cash Document No:");
    counter(edtOutgoing, lblOutgoing, "edtOutgoing", "Outgoing Cash Document No:");
    edtAccounts = new QComboBox(this);
    edtAccounts->setObjectName(QStringLiteral("edtAccounts"));
    form->addRow(new QLabel(T(QStringLiteral("Account:")), this), edtAccounts);
    edtCurrencies = new QComboBox(this);
    edtCurrencies->setObjectName(QStringLiteral("edtCurrencies"));
    form->addRow(new QLabel(T(QStringLiteral("Currency:")), this), edtCurrencies);
    chkActive = new QCheckBox(T(QStringLiteral("Active")), this);
    chkActive->setObjectName(QStringLiteral("chkActive"));
    form->addRow(chkActive);

    connect(edtName, &QLineEdit::editingFinished, this, [this] { edtNameExit(); });
    // Connected after the captions were added, so filling the list does not call the handler;
    // LoadValues calls it for the first time.
    connect(edtType, &QComboBox::currentIndexChanged, this, [this] { edtTypePropertiesEditValueChanged(); });
    // Enter walks the fields in their order (the counters while shown), then to Save.
    SetFieldOrder({edtName, edtType, edtIncoming, edtOutgoing, edtAccounts, edtCurrencies});

    form->addRow(AddButtonRow([] { ::ShowHelpTopic(QStringLiteral("74")); }));

    if (Data)
        Data->TranslateForm(this, QLatin1String(EditCashSection));
    ApplyPanelColors(this);
    SetCaption(T(QStringLiteral("Payment Type Detail")));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    FillLookups();
    CreateForm();
}

TfrmEditCash::~TfrmEditCash() = default;

// Has to run before LoadValues, which selects by id in these lists. Without a database they stay
// empty and both ids read as 0.
void TfrmEditCash::FillLookups()
{
    if (!Data || !Data->database)
        return;
    FillAccounts(edtAccounts, 0);
    FillCurrencies(edtCurrencies, 0);
}

void TfrmEditCash::LoadValues(const TPaymentTypeValues& v)
{
    CashId = QString::number(v.Id);
    edtName->setText(v.Name);
    // Types 1 to 4 become items 0 to 3, so type 3 selects item 2. A value outside that range, such
    // as 0 or 7, shows the first item, and a save then stores it as type 1.
    edtType->setCurrentIndex(v.Type >= 1 && v.Type <= 4 ? v.Type - 1 : 0);
    edtIncoming->setText(v.IncomingNr);
    edtOutgoing->setText(v.OutgoingNr);
    SelectId(edtAccounts, v.AccountId);
    SelectId(edtCurrencies, v.CurrencyId);
    chkActive->setChecked(v.Active);
    // A new type, or a card without a database, leaves the currency open; otherwise
    // PaymentTypeCurrencyLocked decides.
    edtCurrencies->setEnabled(v.Id == 0 || !Data || !Data->database ||
                              !PaymentTypeCurrencyLocked(*Data->database, v.Id));
    // Needed because setCurrentIndex sends no signal when the index stays the same, as with type 1
    // in a fresh card, where item 0 is already current.
    edtTypePropertiesEditValueChanged();
}

TPaymentTypeValues TfrmEditCash::Values() const
{
    TPaymentTypeValues v;
    v.Id = CashId.toInt();
    v.Name = PaymentTypeNameOfText(edtName->text());
    v.Type = edtType->currentIndex() + 1;
    // The counters stay text here, so that CheckPaymentType can still see and refuse an entry that
    // is not a number.
    v.IncomingNr = edtIncoming->text();
    v.OutgoingNr = edtOutgoing->text();
    v.AccountId = edtAccounts->currentData().toInt();
    v.CurrencyId = edtCurrencies->currentData().toInt();
    v.Active = chkActive->isChecked();
    return v;
}

void TfrmEditCash::FormShow()
{
    // Cleared at each showing, so that a cancelled card does not report an earlier save.
    Saved = false;
    edtName->setFocus();
}

void TfrmEditCash::edtNameExit()
{
    edtName->setText(PaymentTypeNameOfText(edtName->text()));
}

void TfrmEditCash::edtTypePropertiesEditValueChanged()
{
    // Only type 1, item 0, shows the two counters. Hidden ones keep their text and Values still
    // reads them, so changing the type and back again loses no number.
    const bool desk = edtType->currentIndex() == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{lblIncoming, edtIncoming, lblOutgoing, edtOutgoing})
        w->setVisible(desk);
}

void TfrmEditCash::btnOKClick()
{
    if (!MayChangePaymentTypes() || !Data || !Data->database)
        return;
    edtNameExit();
    // A blank counter counts as 0, and the hidden ones are filled too, since they are checked and
    // saved with the rest. Spaces alone become "0", while "12a" stays as typed and goes on to the
    // check.
    for (QLineEdit* counter : {edtIncoming, edtOutgoing})
        if (counter->text().trimmed().isEmpty())
            counter->setText(QStringLiteral("0"));
    const TPaymentTypeValues values = Values();
    const TPaymentTypeRefusal refusal = CheckPaymentType(*Data->database, values);
    if (!refusal.Text.isEmpty()) {
        if (refusal.Field == TPaymentTypeField::Incoming || refusal.Field == TPaymentTypeField::Outgoing) {
            // A counter that is not a whole number is refused, not stored as 0.
            ShowInMessageWindow(TranslateMain(QStringLiteral("On the field")) + QStringLiteral(" '") +
                                refusal.Caption + QStringLiteral("' ") + TranslateMain(refusal.Text));
            (refusal.Field == TPaymentTypeField::Incoming ? edtIncoming : edtOutgoing)->setFocus();
        } else {
            // The other refusals show only their own text, and just the name field is given the
            // focus.
            ShowInMessageWindow(T(refusal.Text));
            if (refusal.Field == TPaymentTypeField::Name)
                edtName->setFocus();
        }
        return;
    }
    // Reached only when the check refused nothing. The two texts are passed along for the case
    // that the write itself finds the payment type taken or deleted.
    FinishSave([&] { return SavePaymentType(*Data->database, values); },
               {PaymentTypeTakenText, PaymentTypeDeletedText});
}

std::optional<int> OpenPaymentTypeCard(int id, int newType)
{
    if (!Data || !Data->database || !MayChangePaymentTypes())
        return std::nullopt;
    TPaymentTypeValues values;
    if (id != 0) {
        try {
            values = LoadPaymentType(*Data->database, id);
        } catch (const EDatabaseError& e) {
            // Only a payment type that has been deleted is explained to the user and answered with
            // nothing; other database errors go on to the caller.
            if (e.Message() != QLatin1String(PaymentTypeDeletedText))
                throw;
            ShowInMessageWindow(TranslatedText(e.Message(), QLatin1String(EditCashSection)));
            return std::nullopt;
        }
    } else {
        // newType counts only for a new payment type, and a value outside 1 to 4 becomes 1: 3
        // stays 3, while 0 or 5 gives 1.
        values.Type = newType >= 1 && newType <= 4 ? newType : 1;
        values.CurrencyId = Localization ? Localization->GetBaseCurrencyIdToday() : 0;
    }
    TfrmEditCash card(frmMain);
    card.LoadValues(values);
    card.ShowModal();
    if (!card.Saved)
        return std::nullopt;
    // The shared table is read again only if it is open; a closed one has no rows to bring up to
    // date.
    if (Data->tblCash && Data->tblCash->Active()) {
        try {
            Data->tblCash->Refresh();
        } catch (const Exception& e) {
            LogProblem(e); // the row is stored; the view shows it at its next read
        }
    }
    return card.SavedId;
}
