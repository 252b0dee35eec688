#pragma once
// The matching of one new statement entry of the worklist to its partner and to the open items it
// pays, run by the import for every entry it stored. The entry is either dropped (another currency
// than today's base currency, or a bank reference already on a bank payment or kept earlier in this
// import) or kept: signed (money out negative), its partner's name taken from the other party, and
// given a partner and a proposed settlement when the matching is sure.
//
// The partner, first try that answers wins:
//   1. a bank fee ("bankimport-vendor") or interest ("bankimport-customer") entry: the setting's partner;
//   2. the other party's name equal to a contact's name of the entry's side (customers for money in,
//      vendors for money out), without regard to case;
//   3. the same with both names normalised (upper case, the company-form words dropped, the blanks
//      closed);
//   4. the entry's reference number on the open items of every partner of the side.
// A name or reference that fits several contacts gives no partner. Fee entries skip 2 to 4.
//
// The settlement, first try that covers the entry's amount wins:
//   1. the fee or interest line at the settings' account;
//   2. the payment order numbered as the entry's document with the entry's reference: the whole
//      order, else the one order line equal to the amount;
//   3. the open item with the entry's reference and the entry's amount;
//   4. the open items whose numbers the description names, when they add up to the amount.
// Of one partner's equal candidates only the oldest (earliest deadline, then id) is settled. The
// entry is matched (MATCHVALUE 1) only when its proposed lines equal its amount by the sign rules of
// the entry editor; anything less leaves MATCHVALUE 0 and no proposed line but a fee or interest line.
// Every text from the statement is bound, never part of a statement's text.

#include "bankfiles/uBankImport.h"

#include <QString>
#include <memory>
#include <vector>

class TDatabase;

// What every entry of one import compares with, read once for them: the contacts' names as the
// matching compares them, the currencies' ids, the partners' kinds and names and whether payment
// orders have lines. The import holds the books still while it matches.
// linesAtFinish: the proposed open-item lines are kept back and written in blocks by
// FinishStatementMatch, which the import calls before its unit of work ends (nothing of the import
// reads them from the table before). written: the entries the import has just stored, the whole
// worklist, taken as they are instead of being read back.
struct TStatementMatchBooks;
std::shared_ptr<TStatementMatchBooks>
NewStatementMatchBooks(bool linesAtFinish = false, const std::vector<TBankImportWritten>& written = {});
void FinishStatementMatch(TStatementMatchBooks& books);

struct TStatementMatchContext {
    QString BaseCurrencyCode;   // today's base currency ("EUR")
    int ArchiveBatchCodeId = 0; // the setting "archive-batchcodeid"
    // Shared by the entries of one import (NewStatementMatchBooks); none: read for each entry.
    std::shared_ptr<TStatementMatchBooks> Books;
};

// Whether word occurs in text as a whole word, without regard to case: ";", ":", "," and "." count
// as blanks, and any character but a-z, A-Z and 0-9 delimits a word. False for an empty text or word.
bool ContainsWord(const QString& text, const QString& word);

// A partner name as the matching compares it: upper case, the words "AS", "OÜ", "MTÜ", "FIE", "SA",
// "KÜ" and "OY" dropped and the other words joined with nothing between (at most 255 characters).
QString NormalizedPartnerName(const QString& name);

// Matches entry entryId of BIMPORT (inside the caller's unit of work): false when the entry was
// dropped (deleted), true when it was kept.
bool MatchStatementEntry(TDatabase& db, int entryId, const TStatementMatchContext& context);
