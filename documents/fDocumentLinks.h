#pragma once
// The links the document editors follow to the windows of the subsystems above them, filled by those
// subsystems' registration (the payment windows: RegisterDocumentPaymentLinks), and the right to open
// a document's partner card, which the payment windows check as well.

#include <QString>
#include <functional>

// Closes the linked-documents pop-up when the window whose word is callerKind ("Bills", "Invoices",
// "Bank", "Cash") filled it last.
std::function<void(const QString& callerKind)>& LinkedDocumentsCloser();
// The editors call it when they close; while no pop-up is connected there is none to close.
void CloseLinkedDocumentsOf(const QString& callerKind);

// Opens the card of the company's bank account id modally (0: a new account); the invoice editor opens
// it for the bank account its printout lacks.
std::function<void(int bankId)>& BankAccountCardOpener();

// Whether the user may open the card of a document's partner: the "VENDORS" or "CUSTOMERS" right,
// refused with the quick-add's text (shown). Allowed while no one is logged in; the card checks again.
bool PartnerCardAllowed(bool vendor);
