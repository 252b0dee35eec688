#include "mailing/fEInvoiceReport.h"

#include "app/uData.h"
#include "mailing/fMailingButtons.h"
#include "app/uProblemLog.h"
#include "mailing/fEInvoicesPreview.h"
#include "mailing/uEInvoiceBatch.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmEInvoiceReport::TfrmEInvoiceReport(QWidget* owner) : TForm(owner, QStringLiteral("frmEInvoiceReport"))
{
    // A report window is made anew by its command and freed when closed.
    SetDefaultCloseAction(TCloseAction::caFree);
    setWindowTitle(T(QStringLiteral("Summary file of E-Invoices")));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    const QDate today = QDate::currentDate();
    datFrom = new QDateEdit(QDate(today.year(), today.month(), 1), this);
    datFrom->setObjectName(QStringLiteral("datFrom"));
    datTo = new QDateEdit(QDate(today.year(), today.month(), today.daysInMonth()), this);
    datTo->setObjectName(QStringLiteral("datTo"));
    for (QDateEdit* d : {datFrom, datTo})
        d->setCalendarPopup(true);
    lstBankAccount = new QComboBox(this);
    lstBankAccount->setObjectName(QStringLiteral("lstBankAccount"));
    form->addRow(T(QStringLiteral("From:")), datFrom);
    form->addRow(T(QStringLiteral("To:")), datTo);
    form->addRow(T(QStringLiteral("Bank:")), lstBankAccount);
    layout->addLayout(form);
    const auto buttons = AddMailingButtons(
        this, layout, {{"btnOK", T(QStringLiteral("Preview"))}, {"btnClose", T(QStringLiteral("Close"))}});
    btnOK = buttons[0];
    btnClose = buttons[1];
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { Close(); });
    FillBanks();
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
    for (const QVariantList& r : Data->database->ExecuteRows(
             QStringLiteral("SELECT B.ID, B.BANKNAME, B.BANKACCOUNTNR, C.CODE FROM BANK B LEFT OUTER JOIN "
                            "CURRENCIES C ON C.ID = "
                            "B.CURRENCYID WHERE B.ACTIVEIN = 1 ORDER BY B.BANKNAME, B.ID")))
        lstBankAccount->addItem(r[1].toString() + QStringLiteral("  ") + r[2].toString() +
                                    QStringLiteral("  ") + r[3].toString(),
                                r[0].toInt());
    lstBankAccount->setCurrentIndex(-1);
}

void TfrmEInvoiceReport::btnOKClick()
{
    if (!Data || !Data->database)
        return;
    const int bankId = lstBankAccount->currentIndex() >= 0 ? lstBankAccount->currentData().toInt() : 0;
    if (bankId == 0) {
        TModalHub::ShowMessage(T(QLatin1String(EInvoiceBatchText::SelectBank)));
        lstBankAccount->setFocus();
        return;
    }
    const QDate from = datFrom->date(), to = datTo->date();
    TEInvoiceBatch batch;
    try {
        THourglass hourglass;
        batch = SelectEInvoiceBatch(*Data->database, EncodeDate(from.year(), from.month(), from.day()),
                                    EncodeDate(to.year(), to.month(), to.day()), bankId);
    } catch (const EModalUnanswered&) {
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        TModalHub::ShowMessage(e.Message());
        return;
    }
    switch (batch.Refusal) {
    case TEInvoiceBatchRefusal::NoBank:
        TModalHub::ShowMessage(T(QLatin1String(EInvoiceBatchText::SelectBank)));
        return;
    case TEInvoiceBatchRefusal::NoBic:
        TModalHub::ShowMessage(T(QLatin1String(EInvoiceBatchText::NoBic)));
        return;
    case TEInvoiceBatchRefusal::NoCustomerBank:
        TModalHub::ShowMessage(T(QLatin1String(EInvoiceBatchText::NoCustomerBank)) + QLatin1Char('\r') +
                               T(QLatin1String(EInvoiceBatchText::SelectCustomerBank)));
        if (OpenCustomerCard)
            OpenCustomerCard(batch.CustomerId);
        return;
    case TEInvoiceBatchRefusal::None:
        break;
    }
    const QString format = FormatSettings().ShortDateFormat;
    const QString period = FormatDateTime(format, EncodeDate(from.year(), from.month(), from.day())) +
                           QStringLiteral(" - ") +
                           FormatDateTime(format, EncodeDate(to.year(), to.month(), to.day()));
    if (ShowPreview) {
        ShowPreview(batch, period);
        return;
    }
    TfrmEInvoicesPreview preview(this);
    preview.SetBatch(batch, period);
    preview.ShowModal();
}
