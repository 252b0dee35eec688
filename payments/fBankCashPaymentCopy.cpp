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
    : TForm(owner, QStringLiteral("frmBankCashPaymentCopy"))
{
    SetCaption(QStringLiteral("Copy Bank/Cash Payment"));
    auto* layout = new QVBoxLayout(this);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("Date:"), this));
    datDate = new TDBDateEdit(this, QStringLiteral("datDate"));
    // Text that is not a date is refused quietly (nothing is raised): the date becomes today's.
    datDate->OnInvalidText = [](TDBDateEdit* edit, const QString&) { edit->SetDate(Date()); };
    connect(datDate->Editor(), &QLineEdit::editingFinished, this, [this] { datDateExit(); });
    connect(datDate->Editor(), &QLineEdit::returnPressed, this, [this] { Grid->View()->setFocus(); });
    dateRow->addWidget(datDate);
    dateRow->addStretch();
    layout->addLayout(dateRow);

    FSource = new TDataSource(this);
    Grid = new TDBGrid(this, QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    Grid->SetDataSource(FSource);
    ApplySharedGridStyles(*Grid, TGridStyleSet::Normal, false);
    const auto add = [this](const char* name, const char* field, const char* caption, int width) {
        return Grid->AddColumn(QLatin1String(name), QLatin1String(field), QLatin1String(caption), width);
    };
    add("colDate", "DATE", "Date", 81)->SetKind(TColumnKind::ckDate);
    add("colDocNo", "DOCNO", "Document No", 81);
    TGridColumn* amount = add("colSumma", "SUMMA", "Amount", 80);
    amount->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    amount->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    add("colPartner", "PARTNERNAME", "Customer / Vendor", 239);
    add("colCurrency", "CURRENCYNAME", "Currency", 59);
    Grid->OnDblClick = [this](TDBGrid*) {
        if (btnSelect->isEnabled())
            btnSelectClick();
    };
    Grid->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && btnSelect->isEnabled()) {
            btnSelectClick();
            handled = true;
        }
    };
    layout->addWidget(Grid, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSelect = new QPushButton(QStringLiteral("Select"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSelect, &QPushButton::clicked, this, [this] { btnSelectClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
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

int TfrmBankCashPaymentCopy::RowCount() const
{
    return FPayments && FPayments->Active() ? FPayments->RecordCount() : 0;
}

void TfrmBankCashPaymentCopy::LoadList()
{
    TDateTime date = datDate->Date();
    if (date <= 0) {
        date = Date();
        datDate->SetDate(date);
    }
    FLoadedDate = date;
    FReload = false;
    FLoaded = false;
    FSource->SetDataSet(nullptr);
    FPayments.reset();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Grid->BeginUpdate();
    try {
        const TBankPaymentListQuery list = BankPaymentCopyListQuery(date, BankMode);
        FPayments = OpenOwnQuery(*Data->database, list.Sql, list.Values);
        FSource->SetDataSet(FPayments.get());
        FLoaded = true;
    } catch (const EDatabaseFailure& e) {
        // Select stays off, so nothing is copied from a list that was not read.
        LogProblem(e);
    }
    Grid->EndUpdate();
    QApplication::restoreOverrideCursor();
    btnSelect->setEnabled(FLoaded && FPayments && !FPayments->IsEmpty());
}

void TfrmBankCashPaymentCopy::datDateExit()
{
    if (FReload || datDate->Date() != FLoadedDate)
        LoadList();
}

void TfrmBankCashPaymentCopy::btnSelectClick()
{
    Cancelled = true;
    if (FLoaded && FPayments && !FPayments->IsEmpty()) {
        const auto field = [this](const char* name) { return FPayments->FieldByName(QLatin1String(name)); };
        Selection.Id = field("ID")->AsInteger();
        Selection.CurrencyId = field("CURRENCYID")->AsInteger();
        Selection.CurrencyRate = field("CURRENCYRATE")->AsFloat();
        Selection.PartnerId = field("PARTNERID")->AsInteger();
        Selection.RelationType = field("RELATIONTYPE")->AsInteger();
        Selection.BankId = field("BANKID")->AsInteger();
        Selection.CashId = field("CASHID")->AsInteger();
        Cancelled = false;
    }
    if (IsModal())
        SetModalResult(Cancelled ? mrCancel : mrOk);
    else
        Close();
}

void TfrmBankCashPaymentCopy::btnCancelClick()
{
    Cancelled = true;
    if (IsModal())
        SetModalResult(mrCancel);
    else
        Close();
}
