#pragma once
// Building a journal transaction from an earlier one. The copy picker lists the general journal's
// transactions that are not deleted, from the first day of the month twelve months before the chosen
// date up to that date, newest first (same date: the later id first). The copy puts the source's
// batch code, currency and rate and the chosen date on the transaction being edited and replaces its
// lines with the source's accounts, departments, descriptions, amounts and places; splits, base
// amounts, declaration dates and obligations stay behind, so the copy is a new transaction that
// only Save stores. The source is only read.

#include "ledger/uJournalSave.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariantList>
#include <vector>

class TDatabase;

// The first day the picker lists for a date: 2014-03-15 gives 2013-03-01.
TDateTime JournalCopyListStart(TDateTime date);

// The picker's statement and its values for a date, bound in order (:FIRSTDAY, :LASTDAY).
struct TJournalCopyList {
    QString Sql;
    QVariantList Values;
};
TJournalCopyList JournalCopyListQuery(TDateTime date);

// What the picker hands back of the chosen transaction.
struct TJournalCopySource {
    int BatchId = 0;
    int BatchCodeId = 0;
    int CurrencyId = 0;
    double CurrencyRate = 0;
};

// The source's lines as the copy takes them, in their places: account, department, description,
// amounts in the document currency and whether to declare; nothing else.
std::vector<TJournalLine> JournalCopyLines(TDatabase& db, int sourceBatchId);

// Fills the working copy (MBATCHES, ENTRIESMEM) of a new transaction from the source with the
// date given; its number and document stay for the window to set. With declare (Poland) each line
// is declared by the rule of its account on that date. Answers the number of lines.
int CopyJournalIntoMemory(TDatabase& db, const TJournalCopySource& source, TDateTime date, bool declare);
