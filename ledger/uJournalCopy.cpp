/*
 * Lists earlier general journal transactions and rebuilds a chosen one in the entry editor's
 * memory tables. The picker's query yields a source, whose lines are read from ENTRIES, given
 * fresh declaration fields if asked, and written to memory under the header of the transaction
 * being edited. The stored tables are only read.
 */
#include "ledger/uJournalCopy.h"

#include "app/uData.h"
#include "ledger/uJournalEntry.h"
#include "platform/db/uDatabase.h"

TDateTime JournalCopyListStart(TDateTime date)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    // The day is fixed at 1, so a leap day needs no special case: 2016-02-29 gives 2015-02-01.
    return EncodeDate(year - 1, month, 1);
}

TJournalCopyList JournalCopyListQuery(TDateTime date)
{
    return {QStringLiteral("select ID, BATCHCODEID, DATE, DOCUMENT, MODULEID, CURRENCYID, CURRENCYRATE, "
                           "TOTALSUM, MEMOLINE from BATCHES where MODULEID = 'P' and DATE >= :FIRSTDAY and "
                           "DATE <= :LASTDAY and ISDELETED < 1 order by DATE desc, ID desc"),
            {TData::DateToSql(JournalCopyListStart(date)), TData::DateToSql(date)}};
}

std::vector<TJournalLine> JournalCopyLines(TDatabase& db, int sourceBatchId)
{
    std::vector<TJournalLine> lines;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select ACCOUNTID, DIVISIONID, MEMO, DEBITCURRENCY, CREDITCURRENCY, "
                            "SHOULDDECLARED from ENTRIES where BATCHID = ? order by INVENTORY, ID"),
             {sourceBatchId})) {
        TJournalLine l;
        l.AccountId = r[0].toInt();
        l.DivisionId = r[1].toInt();
        l.Memo = r[2].toString();
        l.DebitCurrency = r[3].toDouble();
        l.CreditCurrency = r[4].toDouble();
        l.ShouldDeclared = r[5].toInt();
        lines.push_back(l);
    }
    return lines;
}

int CopyJournalIntoMemory(TDatabase& db, const TJournalCopySource& source, TDateTime date, bool declare)
{
    std::vector<TJournalLine> lines = JournalCopyLines(db, source.BatchId);
    // Without declare the source's ShouldDeclared stays on the line. With it both fields are set
    // anew, so an account without a VAT type clears a copied flag.
    if (declare)
        for (TJournalLine& l : lines) {
            const TJournalDeclaration d = JournalDeclaration(AccountVatType(db, l.AccountId), date);
            l.DeclarationDate = d.Date;
            l.ShouldDeclared = d.ShouldDeclared;
        }
    // Read before WriteJournalMemory empties the tables, so the edited transaction's id, number
    // and document survive the rewrite.
    TJournalHeader header = ReadJournalMemoryHeader(db);
    header.BatchCodeId = source.BatchCodeId;
    header.CurrencyId = source.CurrencyId;
    header.CurrencyRate = source.CurrencyRate;
    header.Date = date;
    WriteJournalMemory(db, header, lines);
    return int(lines.size());
}
