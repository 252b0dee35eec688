#pragma once
// Saving and deleting a recurring-invoice contract. A save checks the card in a fixed order, then
// writes the contract row, its lines and their project split rows in one unit of work under the
// contracts' write claim (CONTRACTS), so a failure leaves the contract as it was and the card open.
//
// Under the claim the stored contract is read again: one deleted meanwhile is refused; one that an
// invoice run moved on since the card loaded it (its next invoice date is no longer the one loaded)
// keeps the run's dates unless the user typed another next invoice date, so an edit begun before a
// run never sends the contract back to a period already invoiced. A line's key for its split rows
// (TIMESTAMPID) is drawn anew when it is 0 or another contract's line holds it, and split rows are
// written and removed by the contract's id as well as the line's key, so no contract touches
// another's shares.

#include "mailing/uContract.h"

#include <QString>
#include <functional>

class TDatabase;

namespace ContractSaveText {
inline const char* const NoCustomer = "Please select customer";
inline const char* const ReferenceRequired = "Reference number usage is required on e-invoices.";
inline const char* const ReferenceBase =
    "In the Customer window, please enter the base number for the reference number.";
inline const char* const NoArticle =
    "One of the lines has no article selected. Please select the article or delete the line";
inline const char* const NoAccount = "Please select account for all records";
inline const char* const ProjectTotal = "The total allocated amount in projects is not equal to the total "
                                        "amount found in the record. Can not save";
inline const char* const ZeroTotal = "You can not save with total amount zero";
inline const char* const Deleted = "This recurring invoice has been deleted by another user. Can not save";
} // namespace ContractSaveText

struct TContractSaveContext {
    QString ReferenceText; // the card's "Reference No." box
    // Translates a text of the card (section "Contracts"); the text itself when unset.
    std::function<QString(const QString&)> Translate;
};

struct TContractSaveResult {
    bool Saved = false;
    QString Message;            // the refusal or failure, translated
    bool FocusQuantity = false; // the zero-total refusal
    int LineIndex = -1;         // the line a line refusal names (index into Lines)
};

// btnSaveClick below the card: recomputes the lines and totals, checks, and writes. On success the
// contract carries its stored id, the schedule as stored, its kept lines with their stored ids (the
// deleted and the empty ones gone) and their keys; on a refusal or failure nothing is stored and the
// contract keeps what the card showed.
TContractSaveResult SaveContract(TDatabase& db, TContract& contract, const TContractSaveContext& context);

// The stored contract with its lines (by HIDENLINENO) and their shares; nullopt-like Id 0 when it
// is not there.
TContract LoadContract(TDatabase& db, int contractId);

// Deletes the contract with its lines and split rows in one unit under the contracts' claim; when
// no contract is left, every line and split row goes too. Raises on a failure (nothing deleted).
void DeleteContract(TDatabase& db, int contractId);

// A new line key: nine random digits 0..8 read as a number, never 0.
int DrawContractLineKey();

// The customer's reference base with its check digit; empty when the customer has none.
QString ContractReferenceText(TDatabase& db, int partnerId);
