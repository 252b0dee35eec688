/*
 * Lets the user pick an earlier bank or cash payment and hands its key fields back in Selection.
 * The caller sets BankMode before showing the window, since both the caption and the query depend
 * on it. A showing, or leaving the date field with a changed date, goes through LoadList, which
 * remembers the date it read for. btnSelectClick copies the chosen row, and Selection counts only
 * while Cancelled is false.
 */
#include "payments/fBankCashPaymentCopy.h"

#include "app/fMainStyles.h"
#include "app/uData.h"
#include "app/uProblemLog.h"
#include "app/uQueries.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString PaymentCopySection = QStringLiteral("Payment");
} // namespace

TfrmBankCashPaymentCopy::TfrmBankCashPaymentCopy(QWidget* owner)
    : TfrmCopyPicker(owner, QStringLiteral("frmBankCashPaymentCopy"),
                     QStringLiteral("Copy Bank/Cash Payment"))
{
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("Date:"), this));
    datDate = new TDBDateEdit(this, QStringLiteral("datDate"));
    // Text that is not a date is refused quietly (nothing is raised): the date becomes today's.
    datDate->OnInvalidText = [](TDBDateEdit* edit, const QString&) { edit->SetDate(Date()); };
    // QLineEdit reports editingFinished on Return as well as on loss of focus, so one edit can
    // bring more than one call; datDateExit compares dates so that an unchanged one costs no
    // second query.
    connect(datDate->Editor(), &QLineEdit::editingFinished, this, [this] { datDateExit(); });
    connect(datDate->Editor(), &QLineEdit::returnPressed, this, [this] { Grid->View()->setFocus(); });
    dateRow->addWidget(datDate);
    dateRow->addStretch();
    HeaderLayout()->addLayout(dateRow);

    AddColumn("colDate", "DATE", "Date", 81)->SetKind(TColumnKind::ckDate);
    AddColumn("colDocNo", "DOCNO", "Document No", 81);
    AddAmountColumn("colSumma", "SUMMA", "Amount", 80);
    AddColumn("colPartner", "PARTNERNAME", "Customer / Vendor", 239);
    AddColumn("colCurrency", "CURRENCYNAME", "Currency", 59);
    resize(589, 322);
    CreateForm();
}

TfrmBankCashPaymentCopy::~TfrmBankCashPaymentCopy() = default;

void TfrmBankCashPaymentCopy::FormCreate()
{
    Cancelled = true;
    Selection = {};
    FReload = true;
    if (Data)
        Data->TranslateForm(this, PaymentCopySection);
}

void TfrmBankCashPaymentCopy::FormShow()
{
    // Each showing starts without a choice: the window closed without one must not hand back the
    // choice of an earlier showing.
    Cancelled = true;
    FReload = true;
    const QString caption =
        BankMode ? QStringLiteral("Copy Bank Payment") : QStringLiteral("Copy Cash Payment");
    SetCaption(Data ? Data->TranslateText(caption, PaymentCopySection) : caption);
    if (datDate->Date() != FLoadedDate || FReload)
        LoadList();
    if (datDate->isEnabled())
        datDate->Editor()->setFocus();
}

void TfrmBankCashPaymentCopy::FormClose(TCloseAction& action)
{
    (void)action;
    FReload = true;
}

// An empty or zero date is replaced by today's and written back to the field, so the field,
// FLoadedDate and the query agree. FLoadedDate is set before the read, so leaving the field
// afterwards with the same date reads nothing.
void TfrmBankCashPaymentCopy::LoadList()
{
    TDateTime date = datDate->Date();
    if (date <= 0) {
        date = Date();
        datDate->SetDate(date);
    }
    FLoadedDate = date;
    FReload = false;
    const TBankPaymentListQuery list = BankPaymentCopyListQuery(date, BankMode);
    ReadList(list.Sql, list.Values);
}

void TfrmBankCashPaymentCopy::datDateExit()
{
    if (FReload || datDate->Date() != FLoadedDate)
        LoadList();
}

// Cancelled turns false only after the last field is copied, so an exception on the way leaves the
// choice refused. Without a chosen row Selection keeps its former values, which is why the caller
// must test Cancelled first.
void TfrmBankCashPaymentCopy::btnSelectClick()
{
    Cancelled = true;
    if (HasChoice()) {
        Selection.Id = ChosenField("ID")->AsInteger();
        Selection.CurrencyId = ChosenField("CURRENCYID")->AsInteger();
        Selection.CurrencyRate = ChosenField("CURRENCYRATE")->AsFloat();
        Selection.PartnerId = ChosenField("PARTNERID")->AsInteger();
        Selection.RelationType = ChosenField("RELATIONTYPE")->AsInteger();
        Selection.BankId = ChosenField("BANKID")->AsInteger();
        Selection.CashId = ChosenField("CASHID")->AsInteger();
        Cancelled = false;
    }
    FinishChoice();
}
