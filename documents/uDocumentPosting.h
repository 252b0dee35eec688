#pragma once
// The steps that the journal transactions of a purchase bill and of a sales invoice take alike: the
// batch code of the kind (made on first use), removing the document's own old transaction, opening
// the new batch under the old number or a new one, the entry that balances what the conversion into
// the base currency left, the refusal of an amount to no account, and writing the entries with their
// links to the lines. Which entries a document makes stays with each kind's own posting.
//
// Every routine joins the caller's transaction; the caller claims BATCHES first.

#include "documents/uDocumentTables.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>
#include <vector>

class TDatabase;

// An entry to write, in the order written.
struct TDocumentEntry {
    int AccountId = 0;
    int DivisionId = 1;
    int CurrencyId = 0;
    double Rate = 1;
    double DebitCurrency = 0, CreditCurrency = 0, Debit = 0, Credit = 0;
    QString Memo;
    QVariant TaxId, VatId, DeclarationDate, ShouldDeclared, ArticleTypeId, CountryId, ModuleId, IsDebt,
        InvoiceInventory;
    // The stored line (an index into the lines given to WriteDocumentEntries) whose ENTRYID links the
    // entry (FIRSTID, DETAILID); -1: none.
    int Line = -1;
    bool OwnFirstId = false; // FIRSTID := its own ID
    QString Missing;         // the refusal when a non-zero amount would go to account 0 or 1
};

// A stored line as the entries link to it: the first entry of a line without ENTRYID becomes it.
struct TDocumentEntryLine {
    int Id = 0;
    int EntryId = 0;
};

// A user setting read as a whole number; 0 when it is not one.
int DocumentSettingInt(TDatabase& db, const char* name);
// Account 0 or the reserved "none" account 1.
bool DocumentNoAccount(int accountId);

// The kind's batch code: the setting's, else a new one (" " and codeText, named nameText) written to
// the setting.
int DocumentBatchCode(TDatabase& db, const TDocumentTables& tables, const QString& codeText,
                      const QString& nameText);

// Deletes the document's own transaction: the batch of the kind its header names when no other
// document of the kind names it (an unposted one names batch 1, "none"), and that batch's entries.
void RemoveDocumentTransaction(TDatabase& db, const TDocumentTables& tables, int id);

struct TDocumentBatchStart {
    bool NewDocument = false;         // no old transaction and no old number
    TDateTime EditStartTransDate = 0; // the transaction date when the edit began; 0: none kept
    TDateTime TransDate = 0;
    TDateTime YearStart = 0, YearFinish = 0; // the financial year of TransDate
    QString Number;                          // the document's number (BATCHES.DOCUMENT)
    bool ForeignCurrency = false;            // BATCHES.CURRENCYON
    QString CodeText, CodeName;              // the batch code's texts, translated, for its first use
};
struct TDocumentBatch {
    int Id = 0;
    int CodeId = 0;
    int Nr = 0;
};
// Reads the old number, removes the old transaction and writes the new batch under the kind's code,
// keeping the number unless the transaction date moved into another period (then NextJournalNr);
// the header's BATCHID names it.
TDocumentBatch OpenDocumentBatch(TDatabase& db, const TDocumentTables& tables, int id,
                                 const TDocumentBatchStart& start);

// Rounds each entry's base amounts to the journal's cents and adds the entry that balances what the
// conversion left (in the base currency, to the rounding revenue or cost account of the settings);
// nothing when it left nothing. Raises naming the entry when an amount is no finite number or lies
// past the journal's limit.
void BalanceDocumentEntries(TDatabase& db, std::vector<TDocumentEntry>& entries, int baseCurrencyId,
                            int divisionId, const QString& memo, const QString& missingRevenue,
                            const QString& missingCost);

// The first entry with an amount and no account; nullptr when every amount has one.
const TDocumentEntry* DocumentEntryWithoutAccount(const std::vector<TDocumentEntry>& entries);

// Writes the entries numbered from 0 into the batch: a line's entries take the line's ENTRYID as
// FIRSTID and DETAILID (a line without one gets its first entry's id), an entry of OwnFirstId and
// the last entry their own id.
void WriteDocumentEntries(TDatabase& db, const TDocumentTables& tables, int batchId,
                          const QString& partnerName, const std::vector<TDocumentEntry>& entries,
                          std::vector<TDocumentEntryLine> lines);

// The code of the batch code, and the header's BATCHINFO: the code, " - " and the number.
QString DocumentBatchCodeText(TDatabase& db, int codeId);
QString DocumentBatchInfo(const QString& batchCode, int nr);

// The partner and the cash desk of a document as its entries name them.
struct TDocumentParties {
    QString PartnerName; // the name shown, else CONTACTS.Company
    int PartnerAccountId = 0;
    QVariant CountryId; // CONTACTS.Country_id; null when none
    QString CashName;   // the name shown, else CASH.NAME
    int CashAccountId = 0;
};
// Reads them: the partner's own account of accountColumn (VACCOUNTID, CACCOUNTID), else the account
// of the defaultSetting; the names given win over the registers' when not empty.
TDocumentParties ReadDocumentParties(TDatabase& db, int partnerId, const char* accountColumn,
                                     const char* defaultSetting, int cashId, const QString& partnerName,
                                     const QString& cashName);
