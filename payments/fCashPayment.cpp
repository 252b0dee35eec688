#include "payments/fCashPayment.h"

// The window's first form: what its list calls of it exists; the window itself follows.

TfrmCashPayment* frmCashPayment = nullptr;
TCashPaymentList* CashPaymentList = nullptr;

TfrmCashPayment::TfrmCashPayment(QWidget* owner) : TForm(owner, QStringLiteral("frmCashPayment"))
{
    frmCashPayment = this;
}

TfrmCashPayment::~TfrmCashPayment()
{
    if (frmCashPayment == this)
        frmCashPayment = nullptr;
}

void TfrmCashPayment::SetPaymentKind(int kind)
{
    PaymentKind = kind;
}

bool TfrmCashPayment::Editing() const
{
    return false;
}

int TfrmCashPayment::CurrentPaymentId() const
{
    return 0;
}

bool TfrmCashPayment::LocatePayment(int)
{
    return false;
}

void TfrmCashPayment::doScroll() {}
void TfrmCashPayment::SetPrevNext() {}
void TfrmCashPayment::FormCreate() {}
void TfrmCashPayment::FormShow() {}
void TfrmCashPayment::FormActivate() {}
void TfrmCashPayment::FormCloseQuery(bool&) {}
void TfrmCashPayment::FormClose(TCloseAction&) {}
void TfrmCashPayment::FormKeyDown(QKeyEvent*, bool&) {}
