#pragma once
// What a stored cash payment (or equalization) shows in view mode: the state of each open item its
// settlement lines settle, the ids of its account lines, the caption of its transaction button, the
// warning colour of its partner, the Previous and Next buttons and the test that tells the list a
// payment has lost its lines to another workstation. The settlement values are the bank payment's
// (StoredPaymentSettlements): both read the same PAYMENTDETAILS lines.

#include "payments/uBankOpenItems.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;
class TLocalization;

// The currency, rate and date of the stored payment `paymentId`, with the localization's country,
// changeover date and the base currencies on it and on the day before, as the shown values convert
// by them. A payment that is not stored gives the localization's part only.
TPaymentItemQuery CashPaymentShownQuery(TDatabase& db, int paymentId, const TLocalization& localization);

// The calculated values of the payment's settlement lines (OK is always "X" on them), by line id:
// unpaid, old unpaid, what the line settled and the text. An archived invoice or bill shows what was
// still open of it (total minus paid), as a live one does.
std::vector<TStoredPaymentSettlementLine>
CashPaymentShownSettlements(TDatabase& db, int paymentId, const TLocalization& localization,
                            const std::function<QString(const QString&)>& translate);

// A stored payment's settlement lines just copied into a window's working table (`table`, keyed by
// the lines' ids) take what they show: the text, and the item's open amount before and after the
// line (UNPAID, OLD_UNPAID), without which no amount typed on them could be checked. The text is
// written whole, as for an item listed afresh: a save refuses one longer than its column by name.
void ShowCopiedSettlementLines(TDatabase& db, int paymentId, const QString& table,
                               const TLocalization& localization,
                               const std::function<QString(const QString&)>& translate);

// An account line's REALID: its FIRSTID, 0 when it has none.
int CashPaymentRealId(const QVariant& firstId);
// An account line's UserID: the first 32 characters of the machine id.
QString CashPaymentUserId(const QString& machineId);

// The transaction button of a stored payment: nothing (the button left as it was) when the payment
// has no transaction, or a cash payment's transaction is not stored; else the caption, enabled. A
// cash payment (kind 0) shows its transaction's code and number ("CP - 17"), an equalization its
// BATCHINFO.
struct TCashPaymentBatchButton {
    QString Caption;
    bool Imported = false; // the transaction was imported (kind 0 only)
};
std::optional<TCashPaymentBatchButton> CashPaymentBatchButton(TDatabase& db, int kind, int batchId,
                                                              const QString& batchInfo);

// The partner field's warning colour (RGB 255, 128, 128): a customer's payment (partner kind 0) that
// pays out or a vendor's or tax account's (1) that receives.
constexpr int CashPaymentWarningColour = 8421631;
bool CashPaymentPartnerWarning(int partnerKind, double amount);

// Previous and Next of the window for the list's focused row (0-based, -1 when none) among `count`
// rows: Previous off on the first row, Next off on the last.
struct TCashPaymentSteps {
    bool Previous = false;
    bool Next = false;
};
TCashPaymentSteps CashPaymentSteps(int focusedRow, int count);

// True when the listed payment `paymentId` no longer shows anything: it is gone, deleted, or has no
// settlement line, no prepayment and no account line left. The list takes this as the sign that
// another workstation changed the payments.
bool CashPaymentLostItsLines(TDatabase& db, int paymentId);

// The list's footer under the amounts: the sum of each currency's payments ("1 220,00 EUR;
// -500,00 USD", by currency code). Amounts of different currencies are never added together.
struct TCashListAmount {
    QString Currency;
    double Summa = 0;
};
QString CashPaymentListTotals(const std::vector<TCashListAmount>& rows);
