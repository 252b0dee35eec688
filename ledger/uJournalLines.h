#pragma once
// The lines of the journal transaction being edited, in grid order (a line's position, INVENTORY,
// is its place in the list + 1): the totals panel and the line operations that keep the positions
// 1..n. The editor's grid shows these lines; Save writes them in this order.

#include "ledger/uJournalSave.h"

#include <QString>
#include <vector>

// The totals panel: "Total:" (sDebit, sCredit) and "Difference:" (kDebit, the debit missing;
// kCredit, the credit missing), in the format "###,###,##0.00". Each amount counts in the whole
// cents the save writes, so the panel and the save agree: the transaction balances when both
// totals are equal (both differences show 0.00). An amount past MaxJournalAmount never balances.
struct TJournalTotals {
    double Debit = 0; // total of the document-currency debits
    double Credit = 0;
    double MissingDebit = 0;
    double MissingCredit = 0;
    bool InRange = true; // every amount within MaxJournalAmount
    QString sDebit, sCredit, kDebit, kCredit;
    bool Balanced() const { return InRange && MissingDebit == 0 && MissingCredit == 0; }
};
TJournalTotals JournalTotals(const std::vector<TJournalLine>& lines);

// A new line as the editor adds it: the description given (the previous one when the user asked
// for it) and the difference of the others pre-filled on the side that is missing.
TJournalLine NewJournalLine(const std::vector<TJournalLine>& lines, const QString& memo);

// Inserts a new line after the line at `current` (at the end when there is none); returns its
// place.
int InsertJournalLine(std::vector<TJournalLine>& lines, int current, const QString& memo);

namespace JournalLineText {
inline const char* const PaymentAttached = "You cannot delete as the payment is attached to this record";
} // namespace JournalLineText

// Deletes the line at `index`: refused (the text returned) when a payment is attached to it; the
// only line of a transaction is kept (false). The lines after it move up one place.
bool DeleteJournalLine(std::vector<TJournalLine>& lines, int index, QString* refusal = nullptr);

// Moves the line at `index` one place up (step -1) or down (+1); false at either end.
bool MoveJournalLine(std::vector<TJournalLine>& lines, int index, int step);
