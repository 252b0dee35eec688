// The bill window's links to other documents: the payments of the shown bill (the caption under the
// totals) and the card of its vendor (the vendor's name above the vendor look-up).
#include "documents/purchases/fBill.h"

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "documents/fDocumentLinks.h"
#include "documents/purchases/fVendor.h"
#include "documents/purchases/uBillPayments.h"
#include "documents/purchases/uVendors.h"
#include "documents/uDocumentPayments.h"
#include "ledger/uTaxObligations.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBLookup.h"

#include <QLabel>
#include <QVBoxLayout>

void TfrmBill::WireLinkedDocuments()
{
    PaymentsCommand = [this] { btnPaymentsClick(); };
    paintboxPartner = new QLabel(this);
    paintboxPartner->setObjectName(QStringLiteral("paintboxPartner"));
    connect(paintboxPartner, &QLabel::linkActivated, this, [this] { paintboxPartnerClick(); });
    if (auto* top = qobject_cast<QVBoxLayout*>(layout()))
        top->insertWidget(1, paintboxPartner); // below the tool bars, above the vendor
    // The area names the bill's vendor, whatever the look-up shows of it (its code): it follows the
    // shown bill and every change of its vendor.
    connect(srcBills, &TDataSource::DataChange, this, [this](TField* field) {
        if (!field || field->FieldName().compare(QLatin1String("PARTNERID"), Qt::CaseInsensitive) == 0)
            ShowPartnerLink();
    });
}

void TfrmBill::ShowPartnerLink()
{
    // The name of the vendor look-up's row for the bill's vendor; the row 1 stands for none.
    const int partner = Header() ? HeaderValue("PARTNERID").toInt() : 0;
    TDataSet* vendors = Data ? Data->tblVendors : nullptr;
    QString name;
    if (partner > 1 && OpenLookupList(vendors))
        name = vendors->Lookup(QStringLiteral("AutoInc"), partner, QStringLiteral("Company"))
                   .toString()
                   .trimmed();
    paintboxPartner->setText(
        name.isEmpty() ? QString() : QStringLiteral("<a href=\"partner\">%1</a>").arg(name.toHtmlEscaped()));
}

void TfrmBill::btnPaymentsClick()
{
    const int id = StoredDocumentId();
    if (id == 0)
        return; // a bill not saved yet has no payments
    TBillPaymentsList list;
    try {
        list = BillPayments(*Data->database, id);
    } catch (const Exception& e) {
        LogProblem(e);
        Say(T(QLatin1String(BillPaymentsText::NotRead)) + e.Message());
        return;
    }
    switch (DecideDocumentPayments(list.Rows.size(), list.CashPayment)) {
    case TDocumentPaymentsDecision::NoneFound:
        Say(T(QLatin1String(BillPaymentsText::NoPayments)));
        return;
    case TDocumentPaymentsDecision::PaidOnDocument:
        Say(T(QLatin1String(BillPaymentsText::PaidOnBill)));
        return;
    case TDocumentPaymentsDecision::OpenOne:
    case TDocumentPaymentsDecision::ShowList:
        break;
    }
    if (!ShowLinkedDocuments) {
        Say(T(QLatin1String(BillPaymentsText::Unavailable)));
        return;
    }
    TLinkedDocumentsRequest request;
    request.Caption = T(QLatin1String(BillPaymentsText::Caption));
    request.CallerKind = QLatin1String(BillPaymentsText::CallerKind);
    request.Rows = list.Rows;
    // One payment (or payment order) opens at once, with the rights and busy checks of the pop-up.
    request.OpenAtOnce = request.Rows.size() == 1;
    ShowLinkedDocuments(request);
}

void TfrmBill::paintboxPartnerClick()
{
    if (!Data || !Data->database || !Header())
        return;
    const int partner = HeaderValue("PARTNERID").toInt();
    if (partner <= 1)
        return; // no vendor chosen
    TVendorValues values;
    try {
        values = LoadVendor(*Data->database, partner);
    } catch (const Exception& e) {
        LogProblem(e);
        Say(e.Message());
        return;
    }
    if (values.Name.isEmpty() || !PartnerCardAllowed(true))
        return;
    OpenVendorCard(values, false); // saved or cancelled, the bill follows the vendor as it is now
    ShowPartnerLink();
    LoadPartnerCountry(true);
    if (!Editing())
        return; // a shown bill keeps its stored totals
    VatTotalRequest = PartnerCountry.IsHomeCountry ? TVatTotalRequest::Recompute : TVatTotalRequest::Zero;
    RecalcTotals();
}
