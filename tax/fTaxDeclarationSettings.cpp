/*
 * Lets the user edit the settings that tax declarations are made from: the length of the period
 * and, for Poland, the tax office, company, payer type and contact person. The constructor does
 * nearly all the work: it builds every control whatever the country, fills them from the stored
 * settings and then hides the Polish ones elsewhere. Saving collects the controls into one record
 * for SaveTaxDeclarationSettings, and a refusal or an error keeps the dialog open. Saved tells the
 * caller how the dialog ended.
 */
#include "tax/fTaxDeclarationSettings.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/frames/fRegisterBase.h"
#include "platform/rtl/uExceptions.h"
#include "tax/uTaxSettings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char* const TaxDeclarationSection = "TaxDeclaration";
}

TfrmTaxDeclarationSettings::TfrmTaxDeclarationSettings(QWidget* owner)
    : TForm(owner, QStringLiteral("frmTaxDeclarationSettings")),
      FCountry(Localization ? Localization->CountryCode() : QString())
{
    auto* form = new QFormLayout(this);
    cbDeclarationPeriod = new QComboBox(this);
    cbDeclarationPeriod->setObjectName(QStringLiteral("cbDeclarationPeriod"));
    form->addRow(new QLabel(T(QStringLiteral("Duration of Declaration Period:")), this), cbDeclarationPeriod);
    // Each line edit made here goes into FPolishOnly together with its caption, so both vanish
    // outside Poland. A field meant for other countries must not be created through this helper.
    const auto edit = [&](QLineEdit*& e, const char* name, const char* label, int size) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        // The settings table holds 250 characters of a value.
        e->setMaxLength(size);
        auto* caption = new QLabel(T(QLatin1String(label)), this);
        form->addRow(caption, e);
        FPolishOnly << caption << e;
    };
    edit(edtTaxDepartment, "edtTaxDepartment", "Tax Department:", 250);
    edit(edtCompanyName, "edtCompanyName", "Company name:", 250);
    cbTaxPayerType = new QComboBox(this);
    cbTaxPayerType->setObjectName(QStringLiteral("cbTaxPayerType"));
    auto* payerCaption = new QLabel(T(QStringLiteral("Taxpayer type:")), this);
    form->addRow(payerCaption, cbTaxPayerType);
    FPolishOnly << payerCaption << cbTaxPayerType;
    edit(edtPhone, "edtPhone", "Contact Person's Tel:", 48);
    edit(edtGivenName, "edtGivenName", "Given Name:", 250);
    edit(edtSurname, "edtSurname", "Surname:", 250);
    // The order in which Enter walks the fields. A field left out of this list gets no event
    // filter either, so Enter would not move on from it.
    FOrder = {cbDeclarationPeriod, edtTaxDepartment, edtCompanyName, cbTaxPayerType, edtPhone,
              edtGivenName,        edtSurname};
    for (QWidget* field : FOrder)
        field->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    btnSave =
        AddDialogButton(this, buttons, "btnSave", T(QStringLiteral("Save")), [this] { btnSaveClick(); });
    btnCancel = AddDialogButton(this, buttons, "btnCancel", T(QStringLiteral("Cancel")),
                                [this] { btnCancelClick(); });
    btnHelp =
        AddDialogButton(this, buttons, "btnHelp", T(QStringLiteral("Help")), [this] { btnHelpClick(); });
    form->addRow(buttons);

    if (Data)
        Data->TranslateForm(this, QLatin1String(TaxDeclarationSection));
    ApplyPanelColors(this);
    SetCaption(T(QStringLiteral("Tax Declaration Settings")));
    FillPeriods();
    const bool poland = FCountry == QLatin1String("PL");
    if (poland) {
        FillPayerTypes();
        // The record is used for the texts only; FillPeriods and FillPayerTypes read their own
        // stored values and select the entry themselves.
        if (Data && Data->database) {
            const TTaxDeclarationSettings s = LoadTaxDeclarationSettings(*Data->database, FCountry);
            edtTaxDepartment->setText(s.TaxDepartment);
            edtCompanyName->setText(s.CompanyName);
            edtPhone->setText(s.Phone);
            edtGivenName->setText(s.GivenName);
            edtSurname->setText(s.Surname);
        }
    }
    // Finland shows the period only (the phone too, which only Poland stores); Poland every field.
    for (QWidget* w : FPolishOnly)
        w->setVisible(poland);
    // Poland gets 387, Finland 160 for its single row, and any other country keeps the height it
    // has.
    resize(width(), poland ? 387 : FCountry == QLatin1String("FI") ? 160 : height());
    CreateForm();
}

TfrmTaxDeclarationSettings::~TfrmTaxDeclarationSettings() = default;

QString TfrmTaxDeclarationSettings::T(const QString& text) const
{
    return TranslatedText(text, QLatin1String(TaxDeclarationSection));
}

void TfrmTaxDeclarationSettings::FillPeriods()
{
    cbDeclarationPeriod->clear();
    const QStringList captions = TaxPeriodCaptions(FCountry);
    for (const QString& caption : captions)
        cbDeclarationPeriod->addItem(T(caption));
    // Without a database the stored value is empty. The number of captions comes from the
    // country's list, so it is passed along when the stored value is turned into an index.
    const QString stored =
        Data && Data->database ? Data->GetUserSettingOrZero(QLatin1String(TaxPeriodKey)) : QString();
    cbDeclarationPeriod->setCurrentIndex(TaxPeriodIndexOf(stored, int(captions.size())));
}

void TfrmTaxDeclarationSettings::FillPayerTypes()
{
    cbTaxPayerType->clear();
    // The position in this list is what btnSaveClick hands over as PayerIndex, so the order must
    // stay in step with TaxPayerIndexOf and the save.
    for (const char* caption : {"Type 1", "Type 2", "Not assigned"})
        cbTaxPayerType->addItem(T(QLatin1String(caption)));
    const QString stored =
        Data && Data->database ? Data->GetUserSettingOrZero(QLatin1String(TaxPayerTypeKey)) : QString();
    cbTaxPayerType->setCurrentIndex(TaxPayerIndexOf(stored));
}

QWidget* TfrmTaxDeclarationSettings::NextField(QWidget* from) const
{
    const qsizetype at = FOrder.indexOf(from);
    if (at < 0)
        return nullptr;
    // isHidden is true only for fields hidden on purpose, whereas isVisible would be false for all
    // of them until the dialog is shown. In Finland the search from cbDeclarationPeriod passes
    // over the six Polish fields and ends at btnSave; a widget outside the list gives null.
    for (qsizetype next = at + 1; next < FOrder.size(); ++next)
        if (!FOrder[next]->isHidden() && FOrder[next]->isEnabled())
            return FOrder[next];
    return btnSave;
}

bool TfrmTaxDeclarationSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Covers the main and the keypad Enter. Returning true swallows the key, so neither the
        // field nor the dialog acts on it as well.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            FOrder.contains(static_cast<QWidget*>(watched))) {
            if (QWidget* next = NextField(static_cast<QWidget*>(watched)))
                next->setFocus();
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

void TfrmTaxDeclarationSettings::FormShow()
{
    // Cleared on every showing, so an earlier save does not count for this one.
    Saved = false;
    cbDeclarationPeriod->setFocus();
}

void TfrmTaxDeclarationSettings::btnSaveClick()
{
    if (!Data || !Data->database)
        return;
    TTaxDeclarationSettings s;
    // Outside Poland the payer list was never filled, so its index is -1 and the texts are empty;
    // the country goes to the save along with them.
    s.PeriodIndex = cbDeclarationPeriod->currentIndex();
    s.TaxDepartment = edtTaxDepartment->text();
    s.CompanyName = edtCompanyName->text();
    s.GivenName = edtGivenName->text();
    s.Surname = edtSurname->text();
    s.Phone = edtPhone->text();
    s.PayerIndex = cbTaxPayerType->currentIndex();
    QString refusal;
    try {
        // Failure comes in two forms: an exception, which is logged and shown, and a returned
        // text, which is only shown. Either way Saved stays false and the entries remain in the
        // dialog.
        refusal = SaveTaxDeclarationSettings(*Data->database, FCountry, s);
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(T(e.Message()));
        return;
    }
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(T(refusal));
        // A refusal leads the user to the payer type; its list drops down only when the dialog is
        // on screen.
        cbTaxPayerType->setFocus();
        if (isVisible())
            cbTaxPayerType->showPopup();
        return;
    }
    // Set before closing, so that it already holds when the caller gets control back.
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TfrmTaxDeclarationSettings::btnCancelClick()
{
    Saved = false;
    CloseDialog(*this, mrCancel);
}

void TfrmTaxDeclarationSettings::btnHelpClick()
{
    ::ShowHelpTopic(QStringLiteral("201303121444"));
}
