#pragma once
// What the bank and the cash payment windows share about a payment's partner and the documents
// behind a stored payment: the partner's card by the partner kind, the linked-documents pop-up of
// the payment's lines and prepayment, and the quick-add of a partner from the partner look-up.

#include <QString>
#include <functional>

class QWidget;
class TDBGrid;
class TDatabase;
struct TQuickAddHooks;

// Opens the card of the partner (CONTACTS.AUTOINC): the vendor's for a vendor or tax account, else
// the customer's, when the user has the "VENDORS" or "CUSTOMERS" right (refused with its text).
// Nothing for no partner (0, or the placeholder row 1). A failure is logged and said.
void OpenPaymentPartnerCard(TDatabase& db, int partnerId, bool vendor);

// The linked documents of a stored payment's line, or the usages of its prepayment.
struct TPaymentLinksRequest {
    int PaymentId = 0;           // 0: nothing stored, nothing happens
    int RequestedLine = 0;       // a PAYMENTDETAILS id, or SettledPrepaymentUsages
    QString PrepaymentType;      // the pop-up's row type of a payment: "ETTEM_B" or "ETTEM_C"
    QString CallerKind;          // the pop-up's origin: "Bank" or "Cash"
    double PrepaymentAmount = 0; // the prepayment the window shows (which of the two "none" texts)
    std::function<QString(const QString&)> Translate;
    // Opens a journal entry ('P') or a VAT declaration's transaction ('D') by its batch.
    std::function<void(char module, int batchId)> OpenTransaction;
};
// One row opens its document at once, several fill the pop-up, a tax obligation's line opens its
// transaction, the prepayment usages that are none say why; rows that cannot be read are said.
void ShowPaymentLinks(TDatabase& db, const TPaymentLinksRequest& request);

// Chains the quick-add's PutPartner: a partner added from the strip of vendorTag or customerTag goes
// to put (true: a vendor); the other tags go on to the hook set before.
void ChainPaymentQuickAdd(TQuickAddHooks& hooks, int vendorTag, int customerTag,
                          std::function<void(int partnerId, bool vendor)> put);
// The cash payment window's: tag 7 a vendor, 8 a customer (payments/fCashPaymentFields.cpp).
void ChainCashPaymentQuickAdd(TQuickAddHooks& hooks);

// The Enter key's way into a payment window's open items: the grid on its first row's Amount column
// (View1SUMMA), when it can take the focus and is editable; null otherwise.
QWidget* PaymentItemsAmountCell(TDBGrid* items);
