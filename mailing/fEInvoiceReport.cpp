/*
 * Asks for a period and a bank account and previews the e-invoices selected by them. The
 * constructor fills the bank list and binds the quick-period choice to the two date fields.
 * btnOKClick then checks the input, has SelectEInvoiceBatch make the batch and either explains why
 * it was refused or passes it on with the period's text. The preview goes to the ShowPreview hook
 * when one is set, otherwise to a modal window.
 */
#include "mailing/fEInvoiceReport.h"

#include "app/frames/fReportWindow.h"
#include "app/uData.h"
#include "app/uQuickPeriod.h"
#include "mailing/fMailingButtons.h"
#include "app/uProblemLog.h"
#include "mailing/fEInvoicesPreview.h"
#include "mailing/uEInvoiceBatch.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmEInvoiceReport::TfrmEInvoiceReport(QWidget* owner) : TForm(owner, QStringLiteral("frmEInvoiceReport"))
{
    // A report window is made anew by its command and freed when closed.
    SetDefaultCloseAction(TCloseAction::caFree);
    SetCaption(QStringLiteral("Summary file of E-Invoices"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbQuickPeriod = new QComboBox(this);
    cbQuickPeriod->setObjectName(QStringLiteral("cbQuickPeriod"));
    datFrom = new TDBDateEdit(this, QStringLiteral("datFrom"));
    datTo = new TDBDateEdit(this, QStringLiteral("datTo"));
    lstBankAccount = new QComboBox(this);
    lstBankAccount->setObjectName(QStringLiteral("lstBankAccount"));
    form->addRow(cbQuickPeriod);
    form->addRow(T(QStringLiteral("From:")), datFrom);
    form->addRow(T(QStringLiteral("To:")), datTo);
    form->addRow(T(QStringLiteral("Bank:")), lstBankAccount);
    layout->addLayout(form);
    const auto buttons = AddMailingButtons(this, layout,
                                           {{"btnOK", T(QStringLiteral("Preview"))},
                                            {"btnClose", T(QStringLiteral("Close"))},
                                            {"btnHelp", QStringLiteral("Help")}});
    btnOK = buttons[0];
    btnClose = buttons[1];
    btnHelp = buttons[2];
    AddMailingHelp(this, btnHelp, QStringLiteral("201401251020"));
    SetEnterOrder({datFrom, datTo, lstBankAccount, btnOK});
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { Close(); });
    FillBanks();

    // FPicker works on this object and on the combo box and date fields, so all of them must exist
    // before it is made.
    QuickPeriod = std::make_unique<TQuickPeriod>(TQuickPeriod::OnePeriod);
    FPicker = std::make_unique<TQuickPeriodBinding>(*QuickPeriod, cbQuickPeriod, datFrom, datTo);
    // The first preset gives the dates the window opens with.
    FPicker->Fill(QStringLiteral("EInvoiceReport"), QStringLiteral("GENERAL-PERIOD-EINVOICES"), true);
    FPicker->AttachDates(true);
    if (Data)
        Data->TranslateForm(this, QStringLiteral("EInvoiceReport"));
}

// Defined here, where the quick-period classes are complete types, because unique_ptr needs that
// to delete them.
TfrmEInvoiceReport::~TfrmEInvoiceReport() = default;

void TfrmEInvoiceReport::cbQuickPeriodChange()
{
    FPicker->ChoiceMade();
}

QString TfrmEInvoiceReport::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("EInvoiceReport")) : text;
}

void TfrmEInvoiceReport::FillBanks()
{
    lstBankAccount->clear();
    if (!Data || !Data->database)
        return;
    // The outer join keeps an account without a currency; its text then ends after the account
    // number. The bank's ID travels as the item's data, so btnOKClick never has to read it back
    // from the text.
    for (const QVariantList& r : Data->database->ExecuteRows(
             QStringLiteral("SELECT B.ID, B.BANKNAME, B.BANKACCOUNTNR, C.CODE FROM BANK B LEFT OUTER JOIN "
                            "CURRENCIES C ON C.ID = "
                            "B.CURRENCYID WHERE B.ACTIVEIN = 1 ORDER BY B.BANKNAME, B.ID")))
        lstBankAccount->addItem(r[1].toString() + QStringLiteral("  ") + r[2].toString() +
                                    QStringLiteral("  ") + r[3].toString(),
                                r[0].toInt());
    // A combo box selects its first item by itself when filled; -1 undoes that, so the user has to
    // choose the bank deliberately.
    lstBankAccount->setCurrentIndex(-1);
}

void TfrmEInvoiceReport::btnOKClick()
{
    if (!Data || !Data->database)
        return;
    // No choice becomes 0, which is treated as no bank, so one test covers both an empty selection
    // and an item without a usable ID.
    const int bankId = lstBankAccount->currentIndex() >= 0 ? lstBankAccount->currentData().toInt() : 0;
    if (bankId == 0) {
        TModalHub::ShowMessage(T(QLatin1String(EInvoiceBatchText::SelectBank)));
        lstBankAccount->setFocus();
        return;
    }
    const TDateTime from = datFrom->Date(), to = datTo->Date();
    if (from == EmptyDate || to == EmptyDate) {
        // A cleared date field would select from no date at all.
        const QString text = QStringLiteral("Please fill in all date fields for the report");
        // The text is translated from the "Main" group, not this window's own as T would do. With
        // both dates empty the focus goes to the first field.
        TModalHub::ShowMessage(Data->TranslateText(text, QStringLiteral("Main")));
        (from == EmptyDate ? datFrom : datTo)->setFocus();
        return;
    }
    TEInvoiceBatch batch;
    try {
        // The hourglass lasts only for this block; it is gone before a handler or the refusals
        // below show a message.
        THourglass hourglass;
        batch = SelectEInvoiceBatch(*Data->database, from, to, bankId);
    } catch (const EModalUnanswered&) {
        // Left to the caller, since answering it with another message box would only ask again.
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        TModalHub::ShowMessage(e.Message());
        return;
    }
    // Every refusal ends the click without a preview and leaves the window open, so the user can
    // correct the cause and press Preview again.
    switch (batch.Refusal) {
    case TEInvoiceBatchRefusal::NoBank:
        TModalHub::ShowMessage(T(QLatin1String(EInvoiceBatchText::SelectBank)));
        return;
    case TEInvoiceBatchRefusal::NoBic:
        TModalHub::ShowMessage(T(QLatin1String(EInvoiceBatchText::NoBic)));
        return;
    case TEInvoiceBatchRefusal::NoCustomerBank:
        // Two texts make one message, parted by a line break. After it the customer's card is
        // opened, if the hook is set, because the missing bank has to be entered there.
        TModalHub::ShowMessage(T(QLatin1String(EInvoiceBatchText::NoCustomerBank)) + QLatin1Char('\r') +
                               T(QLatin1String(EInvoiceBatchText::SelectCustomerBank)));
        if (OpenCustomerCard)
            OpenCustomerCard(batch.CustomerId);
        return;
    case TEInvoiceBatchRefusal::None:
        break;
    }
    // The heading uses the user's short date format for both ends of the period, the same two
    // dates the batch was selected with.
    const QString format = FormatSettings().ShortDateFormat;
    const QString period = FormatDateTime(format, from) + QStringLiteral(" - ") + FormatDateTime(format, to);
    if (ShowPreview) {
        ShowPreview(batch, period);
        return;
    }
    // The modal preview is a local object owned by this call, so the batch outlives it.
    TfrmEInvoicesPreview preview(this);
    preview.SetBatch(batch, period);
    preview.ShowModal();
}
