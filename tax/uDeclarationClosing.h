#pragma once
// The closing entry of a saved VAT declaration and the tax obligation that follows from it.
//
// The closing entry is one journal transaction of module "D" dated on the period end: it takes the
// period's turnover off the sales and input VAT accounts of the VAT rates, puts each declaration
// line that carries an account (the payable line) on that account and sends any remainder to a
// rounding account. A later save of the declaration rewrites the same transaction and keeps its
// number; a transaction that has vanished meanwhile is made anew, never some other one edited.
//
// The obligation is one PAID2 row of module "D" per closing line on a tax collector's account,
// which payments settle. A re-save replaces the rows: what was paid on an old row follows to the
// new row on the same account, with its payment lines; a paid row with no successor refuses.
//
// Both writers run inside the caller's unit of work (the declaration save): a refusal raises
// EDeclarationRefused and the caller rolls everything back.

#include "ledger/uTaxObligations.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;

// A save or delete of a declaration refused inside its unit of work; the message is the user's.
class EDeclarationRefused : public Exception {
public:
    using Exception::Exception;
};

namespace DeclarationClosingText {
inline const char* const Section = "TaxDeclaration";
inline const char* const Declaration = "Declaration";
inline const char* const SalesVat = "Sales VAT";
inline const char* const PurchasesVat = "Purchases VAT";
inline const char* const Rounding = "Rounding";
inline const char* const NoBatchCode =
    "The transaction code of VAT declarations is not set. Please check the settings. Can not save";
inline const char* const NoRoundingAccount =
    "The rounding accounts are not set. Please check the default accounts. Can not save";
inline const char* const Paid = "This tax declaration has a payment attached into it. Can not continue";
inline const char* const NoTransaction = "No transaction found. Please resave the document";
inline const char* const PaymentsCaption = "Tax declaration payments";
inline const char* const CallerKind = "TaxDeclarations";
} // namespace DeclarationClosingText

// The settings the closing entry needs: the transaction code (taxdeclaration-batchcodeid) and the
// rounding revenue (default-accounts-9) and cost (default-accounts-10) accounts; 0 when a setting
// is empty or not a whole number.
struct TClosingEntrySettings {
    int BatchCodeId = 0;
    int RoundingRevenueAccountId = 0;
    int RoundingCostAccountId = 0;
};
TClosingEntrySettings ReadClosingEntrySettings(TDatabase& db);

// The Polish closing batch: the VAT accounts' entries are selected by their declaration date, the
// declared total (positions 37, 48 and 50) is booked on the collector's account and linked to the
// decisive position's detail row, the text is "DE - n", and a rounding line or a gap between the
// sales VAT balance and positions 16 + 18 + 20 of 4.00 or more (compared in cents) is flagged.
struct TPolishClosing {
    double DeclaredTotal = 0;
    double OutputVat = 0;     // positions 16 + 18 + 20
    int DecisiveDetailId = 0; // TAXDECLARATION_DETAILS.ID of position 48 or 50
    int TaxAccountId = 0;     // the collector's debt (total >= 0) or prepayment account
};

struct TClosingEntryRequest {
    int DeclarationId = 0;
    TDateTime Begin = 0, End = 0;
    QString Country;
    int BaseCurrencyId = 0;
    TClosingEntrySettings Settings;
    // Translation of the texts (section "TaxDeclaration"); none: as written.
    std::function<QString(const QString&)> Translate;
    // Set for a Polish declaration.
    std::optional<TPolishClosing> Polish;
};

// One planned line of the closing transaction.
struct TClosingEntryLine {
    QString Memo;
    double Debit = 0;
    double Credit = 0;
    int AccountId = 0;
    int DetailId = 0; // the declaration line's ID; 0 for a VAT account line and the rounding line
};

struct TClosingEntryPlan {
    std::vector<TClosingEntryLine> Lines; // the work rows, then the rounding line when there is one
    double Credit = 0, Debit = 0;         // the totals of the work rows, in cents
    bool Rounding = false;
    bool Warn = false;     // the difference is 0.30 or more
    double Difference = 0; // credit - debit, in cents
    // Polish declaration: the sales VAT accounts' balance (credit - debit).
    double SalesVatBalance = 0;
};

// The closing entry's base text: "Declaration" and the month of the period end, translated.
QString ClosingEntryBaseText(TDateTime end, const std::function<QString(const QString&)>& translate);

// The builder: the lines of the closing transaction of the stored declaration, its own transaction
// (batchId, 0 for none) left out of the VAT accounts' turnover. The rounding line's account comes
// from the settings (0 when unset).
TClosingEntryPlan PlanClosingEntry(TDatabase& db, const TClosingEntryRequest& request, int batchId);

struct TClosingEntryResult {
    int BatchId = 0;
    int Nr = 0;
    QString BatchInfo; // "KD - n", in Finland "VE - n"
    bool Warn = false;
    double Difference = 0;
    // Polish declaration: Difference is the sales VAT balance less positions 16 + 18 + 20, which
    // the difference message shows with the base currency's code.
    QString CurrencyCode;
};

// The writer: writes (or rewrites) the closing transaction of the stored declaration and records it
// on TAXDECLARATION (BatchID, batchinfo, redbatch "X" on a warning). Raises EDeclarationRefused when
// the transaction code is not set, or a rounding line is needed and its account is not set.
TClosingEntryResult CreateClosingEntry(TDatabase& db, const TClosingEntryRequest& request);

// Removes the declaration's closing transaction (module "D" only) and clears BatchID and batchinfo.
void RemoveClosingEntry(TDatabase& db, int declarationId);
// Removes the declaration's obligations that carry no payment; answers how many paid ones stay.
int RemoveUnpaidObligations(TDatabase& db, int declarationId);

// The obligation's document number: "KD-" (Finland "VE-", Poland "DE - "), the month of the end,
// "-", the year.
QString DeclarationBillNr(TDateTime end, const QString& country);
// The due date: the collector's payment day in the month after the end (see TaxObligationDeadline);
// in Finland one month later still.
TDateTime DeclarationObligationDeadline(TDateTime end, double paymentDay, const QString& country);

struct TTaxObligationRequest {
    int DeclarationId = 0;
    TDateTime End = 0;
    QString Country;
    int BaseCurrencyId = 0;
    QString TaxesText = QStringLiteral("Taxes"); // "Taxes" translated (section "Payment")
};
// Rebuilds the declaration's obligations from its closing transaction (none without one). Raises
// EDeclarationRefused when a paid obligation would be left without a successor on its account.
void WriteTaxObligation(TDatabase& db, const TTaxObligationRequest& request);

// Whether an obligation of the declaration carries a payment (PAID not 0, or a payment line or a
// payment order line refers to it).
bool DeclarationObligationsPaid(TDatabase& db, int declarationId);
// What was paid on the declaration's obligations on the account (0: all accounts).
double DeclarationPaidAmount(TDatabase& db, int declarationId, int accountId = 0);

// Declared against already paid. Accepted: the declared amount still covers the paid one; Text:
// the amount the payment must give up as prepayment, "# ### ##0.00" without a sign (empty when
// either side is 0).
struct TPaidComparison {
    bool Accepted = true;
    QString Text;
};
TPaidComparison ComparePaidAmount(double declared, double paid);

// The payments of the declaration's obligation: bank and cash payment lines, then payment orders.
std::vector<TLinkedDocument> DeclarationPayments(TDatabase& db, int declarationId);

// Whether an address may be opened as the tax office's page: only http and https addresses.
bool TaxOfficeAddressAllowed(const QString& address);
