#pragma once
// The structure upgrade steps 2004.001 to 2014.007 of a company database. Each step brings the
// tables it changes to the structure at its version (app/uUpgradeStructure.h), converts
// the data its version converts, and records its version; the runner gives each step one
// transaction. A step whose conversion is not written yet is not registered, so a database older
// than it is refused unchanged.

#include <QDate>
#include <QString>
#include <QStringList>

class TUpdateForm;

// Registers every written step with RegisterUpgradeStep.
void RegisterOldUpgradeSteps();
// The versions RegisterOldUpgradeSteps registers, oldest first.
QStringList OldUpgradeStepsWritten();

// The length of `text` less the length of `text` with every occurrence of `pattern` removed
// (case-sensitive): with a one-character pattern, the number of its occurrences.
int CountPatternChars(const QString& pattern, const QString& text);

// The next payment date of a contract: the payment day (read as an unsigned 16-bit number, above 31
// counting as 31) in the month of `date` when the date's day is below it, else in the next month,
// clamped to the month's last day. A payment day 0 or an empty date (before 1899-12-31) gives
// 1900-01-01.
QDate CalcNextPaymentDate(int paymentDay, double date);

// Fills the missing division of a stock document's lines on one account from the debit entry of
// that account in the document's transaction (division 1 when there is none, or it is empty or 0);
// returns the division as text.
QString FillInventoryLineDivision(TUpdateForm& form, const QString& documentId, const QString& batchId,
                                  const QString& accountId);
