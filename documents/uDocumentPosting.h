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
#include <functional>
#include <vector>

class TDatabase;
struct TJournalYear;

// What the window knows that the stored rows do not, alike for every kind of document.
struct TDocumentPostingContext {
    // Made by New (or Copy) and not saved before: there is no old transaction to remove and no old
    // number (its BATCHID still names batch 1, "none").
    bool NewDocument = false;
    // The transaction date when the edit began; 0 when none was kept (the number is kept then).
    TDateTime EditStartTransDate = 0;
    QString PartnerName;    // the partner's name as shown; empty: CONTACTS.Company of PARTNERID
    QString CashName;       // the payment type's name as shown; empty: CASH.NAME of CASHID
    int BaseCurrencyId = 0; // of the transaction date
    QString Country;        // the company's country (the rate's rule)
    TDateTime EuroDate = 0;
    // The window's translation of the kind's texts; none: as written.
    std::function<QString(const QString&)> Translate;

    QString Text(const char* text) const;
};

// The texts of a kind's posting that the shared steps write or refuse with, untranslated.
struct TDocumentPostingTexts {
    const char* BatchCode; // the kind's batch code is a blank and this
    const char* BatchCodeName;
    const char* DocumentNo;    // in the memo of the payment taken or made at once
    const char* Rounding;      // the memo of the rounding entries
    const char* NoDebtAccount; // %1: the partner's name
    const char* NoCashAccount; // %1: the payment type's name
    const char* NoRoundingRevenueAccount;
    const char* NoRoundingCostAccount;
};

// The journal transaction a document's posting wrote.
struct TDocumentPosting {
    int BatchId = 0;
    int BatchCodeId = 0;
    QString BatchCode; // BATCHCODES.CODE
    int Nr = 0;
    QString BatchInfo; // the header's BATCHINFO: the code, " - " and the number
};

// A header's date column as a date; 0 when it holds none.
TDateTime DocumentPostingDate(const QVariant& value);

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

// The partner and the cash desk of a document as its entries name them.
struct TDocumentParties {
    QString PartnerName; // the name shown, else CONTACTS.Company
    int PartnerAccountId = 0;
    QVariant CountryId; // CONTACTS.Country_id; null when none
    QString CashName;   // the name shown, else CASH.NAME
    int CashAccountId = 0;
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
// The same for a document of the transaction date in the financial year, its number and currency.
TDocumentBatch OpenDocumentBatch(TDatabase& db, const TDocumentTables& tables, int id,
                                 const TDocumentPostingContext& context, const TDocumentPostingTexts& texts,
                                 const TJournalYear& year, TDateTime transDate, const QString& number,
                                 int currencyId);

// An entry on the account and department in the document's currency at its rate.
TDocumentEntry DocumentEntryIn(int currencyId, double rate, int accountId, int divisionId);

// The partner's side of a sales or purchase document. A sale makes the partner owe (DebtSide 1: the
// debt is a debit, a payment taken at once debits the cash desk, a raised total is revenue); a
// purchase is the mirror (DebtSide -1).
struct TDocumentPartnerSide {
    int DebtSide = 1;
    int CurrencyId = 0;
    double Rate = 1;
    std::function<double(double)> ToBase; // an amount of the document's currency in the base, to cents
    TDocumentParties Parties;
    QString Number;
    double Total = 0, Cash = 0, RoundSum = 0;
    int DivisionId = 1; // the header's department, else 1: the rounding's
};
// Adds the debt of the total, the pair of the payment taken or made at once (when it is not 0.00)
// and the document's rounding (when it is not 0), in that order.
void AddDocumentPartnerEntries(TDatabase& db, const TDocumentPartnerSide& side,
                               const TDocumentPostingContext& context, const TDocumentPostingTexts& texts,
                               std::vector<TDocumentEntry>& entries);

// Rounds each entry's base amounts to the journal's cents and adds the entry that balances what the
// conversion left (in the base currency, to the rounding revenue or cost account of the settings);
// nothing when it left nothing. Raises naming the entry when an amount is no finite number or lies
// past the journal's limit.
void BalanceDocumentEntries(TDatabase& db, std::vector<TDocumentEntry>& entries, int baseCurrencyId,
                            int divisionId, const QString& memo, const QString& missingRevenue,
                            const QString& missingCost);
// The same with the kind's rounding texts, in the base currency of the context.
void BalanceDocumentEntries(TDatabase& db, std::vector<TDocumentEntry>& entries,
                            const TDocumentPostingContext& context, const TDocumentPostingTexts& texts,
                            int divisionId);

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

// Writes the entries into the batch (WriteDocumentEntries) and tells what was written.
TDocumentPosting WriteDocumentPosting(TDatabase& db, const TDocumentTables& tables,
                                      const TDocumentBatch& batch, const QString& partnerName,
                                      const std::vector<TDocumentEntry>& entries,
                                      std::vector<TDocumentEntryLine> lines);

// The document's partner and cash desk: the partner's own account of accountColumn (VACCOUNTID, CACCOUNTID),
// else the account of the defaultSetting; the names given win over the registers' when not empty.
TDocumentParties ReadDocumentParties(TDatabase& db, int partnerId, const char* accountColumn,
                                     const char* defaultSetting, int cashId, const QString& partnerName,
                                     const QString& cashName);
