// The bank payment window's posting side: the account lines' splits written after the posting
// (btnEPClick), what the posting reads of the window, and the payment's transaction printout
// (btnBatchClick with its drop-down) through the journal's printout.

#include "app/uData.h"
#include "app/uLocalization.h"
#include "ledger/fJournalPrint.h"
#include "ledger/uProjectSplits.h"
#include "payments/fBankPayment.h"
#include "payments/fPaymentCommands.h"
#include "payments/uPaymentPosting.h"
#include "payments/uPaymentSplits.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"

#include <QComboBox>
#include <QDate>
#include <QMenu>
#include <QToolButton>
#include <QVariant>

namespace {

// The first ten characters hold the ISO date part, so "2024-03-15" and "2024-03-15 10:30:00" both
// give 15 March 2024. Anything else, a null value included, gives 0, which stands here for no
// date.
TDateTime BankPaymentPostDate(const QVariant& v)
{
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.isValid() ? EncodeDate(d.year(), d.month(), d.day()) : 0;
}

// The program's localization; a plain one where none was made.
const TLocalization& BankPaymentPostLocalization()
{
    return PaymentWindowLocalization();
}

} // namespace

// Collects the posting's inputs from the header fields and the program's settings; PrepareSave
// copies its save context from here, so both see the same values. Localization is a pointer and
// Translate holds this window, so the context must not be used after the window is gone.
TPaymentPostingContext TfrmBankPayment::PaymentPostingContext() const
{
    TPaymentPostingContext c;
    c.PartnerKind = modeCustomerVendor->currentIndex() == 1 ? 1 : 0;
    c.NewDocument = NewPaymentMode;
    // The date text kept from before the edit is first turned into SQL form because
    // BankPaymentPostDate reads ISO dates only; an empty text gives 0.
    c.EditStartDate =
        lblDatDealBeforeEdit.isEmpty() ? 0 : BankPaymentPostDate(TData::DateTextToSql(lblDatDealBeforeEdit));
    // An empty date field falls back to today, so the base currency is still looked up for a real
    // day.
    const TDateTime date = datDate->Date() > 0 ? datDate->Date() : Date();
    c.BaseCurrencyId = Data ? Data->GetBaseCurrencyId(date) : 0;
    const TLocalization& localization = BankPaymentPostLocalization();
    c.Country = localization.CountryCode();
    c.EuroDate = localization.EuroDate;
    c.Localization = &localization;
    c.Translate = [this](const QString& text) { return T(text); };
    return c;
}

// Builds the split document from the stored payment and not from the fields, so the amounts are
// those that were saved. The window itself adds just the partner kind and DeletedSplitLines.
void TfrmBankPayment::btnEPClick(TDatabase& db, int paymentId)
{
    // The left join keeps a payment whose partner has no contact row; its partner name is then
    // empty. No row at all therefore means that the payment itself is missing.
    const auto rows =
        db.ExecuteRows(QStringLiteral("select P.DATE, P.DOCNO, P.SUMMA, P.CURRENCYID, P.CURRENCYRATE, "
                                      "C.Company from PAYMENTS P left join CONTACTS C on (C.AutoInc = "
                                      "P.PARTNERID) where P.ID = ?"),
                       {paymentId});
    if (rows.empty())
        throw EDatabaseError(QStringLiteral("Payment %1 does not exist").arg(paymentId));
    const QVariantList& r = rows.front();
    TPaymentSplitDocument d;
    d.PaymentId = paymentId;
    d.Module = SplitModule::BankPayment;
    d.Date = BankPaymentPostDate(r[0]);
    d.DocNo = r[1].toString().trimmed();
    d.Summa = r[2].toDouble();
    d.CurrencyId = r[3].toInt();
    d.Rate = r[4].toDouble();
    d.PartnerName = r[5].toString().trimmed();
    d.PartnerKind = modeCustomerVendor->currentIndex() == 1 ? 1 : 0;
    d.BaseCurrencyId = Data ? Data->GetBaseCurrencyId(d.Date) : d.CurrencyId;
    d.Localization = &BankPaymentPostLocalization();
    WritePaymentSplits(db, d, DeletedSplitLines);
    LinkPaymentSplits(db, paymentId, SplitModule::BankPayment);
}

void TfrmBankPayment::btnBatchClick(TJournalPrintAction action)
{
    PrintShownPaymentBatch(*this, "B", action);
}

void TfrmBankPayment::WirePaymentPosting()
{
    // The transaction button previews the payment's transaction; its drop-down prints it or saves a PDF.
    connect(btnBatch, &QToolButton::clicked, this, [this] { btnBatchClick(TJournalPrintAction::Preview); });
    auto* menu = new QMenu(btnBatch);
    const auto item = [this, menu](const char* name, const char* text, TJournalPrintAction action) {
        QAction* a = menu->addAction(T(QLatin1String(text)));
        a->setObjectName(QLatin1String(name));
        // The action is captured by value because item's parameters are gone by the time the entry
        // is clicked.
        connect(a, &QAction::triggered, this, [this, action] { btnBatchClick(action); });
    };
    item("dxBarButton5", "Print", TJournalPrintAction::PrintNow);
    item("dxBarButton7", "Save As PDF", TJournalPrintAction::Pdf);
    btnBatch->setMenu(menu);
    btnBatch->setPopupMode(QToolButton::MenuButtonPopup);
}
