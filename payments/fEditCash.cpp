#include "payments/fEditCash.h"

#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uRights.h"
#include "ledger/fEditDivisions.h"
#include "ledger/fRegisterBase.h"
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
    if (!frmUserLogin || !RightDenied(frmUserLogin->UserValue(QStringLiteral("PAYMENTTYPES"))))
        return true;
    ShowInMessageWindow(TranslatedText(QStringLiteral("You have no rights to change this register"),
                                       QLatin1String(EditCashSection)));
    return false;
}

TfrmEditCash::TfrmEditCash(QWidget* owner) : TForm(owner, QStringLiteral("frmEditCash"))
{
    auto* form = new QFormLayout(this);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(40);
    form->addRow(new QLabel(T(QStringLiteral("Name:")), this), edtName);
    edtType = new QComboBox(this);
    edtType->setObjectName(QStringLiteral("edtType"));
    for (const char* caption : PaymentTypeCaptions)
        edtType->addItem(T(QLatin1String(caption)));
    form->addRow(new QLabel(T(QStringLiteral("Type:")), this), edtType);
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
    connect(edtType, &QComboBox::currentIndexChanged, this, [this] { edtTypePropertiesEditValueChanged(); });
    // Enter walks the fields in their order (the counters while shown), then to Save.
    FOrder = {edtName, edtType, edtIncoming, edtOutgoing, edtAccounts, edtCurrencies};
    for (QWidget* field : FOrder)
        field->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    btnOK = AddDialogButton(this, buttons, "btnOK", T(QStringLiteral("Save")), [this] { btnOKClick(); });
    btnCancel = AddDialogButton(this, buttons, "btnCancel", T(QStringLiteral("Cancel")),
                                [this] { btnCancelClick(); });
    const auto help = [] {
        if (frmMain)
            frmMain->ShowHelpTopic(QStringLiteral("74"));
    };
    btnHelp = AddDialogButton(this, buttons, "btnHelp", T(QStringLiteral("Help")), help);
    form->addRow(buttons);
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnOKClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnOKClick(); });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    AddHelpKey(this, help);

    if (Data)
        Data->TranslateForm(this, QLatin1String(EditCashSection));
    ApplyPanelColors(this);
    SetCaption(T(QStringLiteral("Payment Type Detail")));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    FillLookups();
    CreateForm();
}

TfrmEditCash::~TfrmEditCash() = default;

QWidget* TfrmEditCash::NextField(QWidget* from) const
{
    const qsizetype at = FOrder.indexOf(from);
    if (at < 0)
        return nullptr;
    for (qsizetype next = at + 1; next < FOrder.size(); ++next)
        if (!FOrder[next]->isHidden() && FOrder[next]->isEnabled())
            return FOrder[next];
    return btnOK;
}

bool TfrmEditCash::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            FOrder.contains(static_cast<QWidget*>(watched))) {
            if (QWidget* next = NextField(static_cast<QWidget*>(watched)))
                next->setFocus();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

QString TfrmEditCash::T(const QString& text) const
{
    return TranslatedText(text, QLatin1String(EditCashSection));
}

void TfrmEditCash::FillLookups()
{
    if (!Data || !Data->database)
        return;
    TDatabase& db = *Data->database;
    const auto fill = [&](QComboBox* b, const QString& sql, const QVariantList& values) {
        b->clear();
        b->addItem(QString(), 0);
        for (const QVariantList& r : db.ExecuteRows(sql, values))
            b->addItem(r[1].toString() + QStringLiteral("  ") + r[2].toString(), r[0].toInt());
    };
    // Detail accounts only, never the empty account or the current period's profit.
    fill(edtAccounts,
         QStringLiteral("SELECT ID, CODE, NAME FROM ACCOUNTS WHERE ID <> 1 AND ISPARENT = 0 AND ID <> ? "
                        "ORDER BY CODE"),
         {Data->CurrentProfitAccountId});
    fill(edtCurrencies, QStringLiteral("SELECT ID, CODE, NAME FROM CURRENCIES ORDER BY CODE"), {});
}

void TfrmEditCash::SelectId(QComboBox* b, int id)
{
    int index = b->findData(id);
    if (index < 0) { // a row the list does not offer (a summary account of old data) stays
        b->addItem(QString::number(id), id);
        index = b->count() - 1;
    }
    b->setCurrentIndex(index);
}

void TfrmEditCash::LoadValues(const TPaymentTypeValues& v)
{
    CashId = QString::number(v.Id);
    edtName->setText(v.Name);
    edtType->setCurrentIndex(v.Type >= 1 && v.Type <= 4 ? v.Type - 1 : 0);
    edtIncoming->setText(v.IncomingNr);
    edtOutgoing->setText(v.OutgoingNr);
    SelectId(edtAccounts, v.AccountId);
    SelectId(edtCurrencies, v.CurrencyId);
    chkActive->setChecked(v.Active);
    edtCurrencies->setEnabled(v.Id == 0 || !Data || !Data->database ||
                              !PaymentTypeCurrencyLocked(*Data->database, v.Id));
    edtTypePropertiesEditValueChanged();
}

TPaymentTypeValues TfrmEditCash::Values() const
{
    TPaymentTypeValues v;
    v.Id = CashId.toInt();
    v.Name = PaymentTypeNameOfText(edtName->text());
    v.Type = edtType->currentIndex() + 1;
    v.IncomingNr = edtIncoming->text();
    v.OutgoingNr = edtOutgoing->text();
    v.AccountId = edtAccounts->currentData().toInt();
    v.CurrencyId = edtCurrencies->currentData().toInt();
    v.Active = chkActive->isChecked();
    return v;
}

void TfrmEditCash::FormShow()
{
    Saved = false;
    edtName->setFocus();
}

void TfrmEditCash::edtNameExit()
{
    edtName->setText(PaymentTypeNameOfText(edtName->text()));
}

void TfrmEditCash::edtTypePropertiesEditValueChanged()
{
    const bool desk = edtType->currentIndex() == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{lblIncoming, edtIncoming, lblOutgoing, edtOutgoing})
        w->setVisible(desk);
}

void TfrmEditCash::btnOKClick()
{
    if (!MayChangePaymentTypes() || !Data || !Data->database)
        return;
    edtNameExit();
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
            ShowInMessageWindow(T(refusal.Text));
            if (refusal.Field == TPaymentTypeField::Name)
                edtName->setFocus();
        }
        return;
    }
    try {
        SavedId = SavePaymentType(*Data->database, values);
    } catch (const Exception& e) {
        // Another workstation saved the same name or deleted the type meanwhile, or nothing was
        // written: what was typed stays for another try.
        if (e.Message() != QLatin1String(PaymentTypeTakenText) &&
            e.Message() != QLatin1String(PaymentTypeDeletedText))
            LogProblem(e);
        ShowInMessageWindow(T(e.Message()));
        return;
    }
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TfrmEditCash::btnCancelClick()
{
    Saved = false;
    CloseDialog(*this, mrCancel);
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
            if (e.Message() != QLatin1String(PaymentTypeDeletedText))
                throw;
            ShowInMessageWindow(TranslatedText(e.Message(), QLatin1String(EditCashSection)));
            return std::nullopt;
        }
    } else {
        values.Type = newType >= 1 && newType <= 4 ? newType : 1;
        values.CurrencyId = Localization ? Localization->GetBaseCurrencyIdToday() : 0;
    }
    TfrmEditCash card(frmMain);
    card.LoadValues(values);
    card.ShowModal();
    if (!card.Saved)
        return std::nullopt;
    if (Data->tblCash && Data->tblCash->Active()) {
        try {
            Data->tblCash->Refresh();
        } catch (const Exception& e) {
            LogProblem(e); // the row is stored; the view shows it at its next read
        }
    }
    return card.SavedId;
}
