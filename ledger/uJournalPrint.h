#pragma once
// What the printout of a stored journal transaction shows: its header, its lines in position order
// with their account and department codes, and its project and cost-object splits (module 4, tied
// to the transaction by DOCUMENTID). The printout reads only stored rows, so an edited transaction
// is saved before it is printed. The layout and the outputs sit above (ledger/fJournalPrint.h).

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <memory>

class TDatabase;
class TQuery;

namespace JournalPrintText {
inline const char* const Title = "General Ledger Transaction";
inline const char* const Failed = "Printing failed. Please check your printer settings";
} // namespace JournalPrintText

// The header of the stored transaction, with the texts the editor's header shows.
struct TJournalPrintHeader {
    int BatchId = 0;
    QString BatchCode;     // BATCHCODES.CODE
    QString BatchCodeName; // BATCHCODES.NAME
    int Nr = 0;
    TDateTime Date = 0;
    QString Document;
    int CurrencyId = 0;
    QString CurrencyCode;
    double StoredRate = 0;    // BATCHES.CURRENCYRATE (0 when empty)
    double FirstLineRate = 1; // the rate printed: CURRENCYRATE of the line at position 1 (1 without lines)
};

// The rows the report traverses; each query is open on the transaction and closes with the object.
// Lines: ID, INVENTORY, ACCOUNTCODE, DIVISIONCODE, MEMO, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT.
// Projects and Expenses: ID, ACCOUNT (account code), DESC (project or cost-object name),
// DESCRIPTION, QUANTITY, UNIT, PERCENT, SUMMA.
struct TJournalPrintData {
    TJournalPrintHeader Header;
    std::unique_ptr<TQuery> Lines;
    std::unique_ptr<TQuery> Projects;
    std::unique_ptr<TQuery> Expenses;

    TJournalPrintData();
    ~TJournalPrintData();
    TJournalPrintData(TJournalPrintData&&) noexcept;
    TJournalPrintData& operator=(TJournalPrintData&&) noexcept;
};

// Reads the transaction by its BATCHES.ID. Raises EDatabaseFailure when it is not stored (deleted
// meanwhile by another workstation).
TJournalPrintData OpenJournalPrintData(TDatabase& db, int batchId);

// The rate and its label print only while the editor shows its rate: for a stored rate that is
// neither empty nor 0 nor -1.
bool JournalPrintShowsRate(const TJournalPrintHeader& header);

// The document-currency column prints only for a transaction in another currency than the base
// currency of its date.
bool JournalPrintShowsCurrency(const TJournalPrintHeader& header, int baseCurrencyId);

// The file the PDF and JPEG outputs write: in the folder, the window caption, a blank, the date
// editor's text, " - ", the document editor's text and the extension (".pdf", ".jpg"). The name
// (not the folder) is cleaned of \ / : ? " < > | * & so that a free document text cannot leave the
// folder or make the write fail.
QString JournalPrintFileName(const QString& folder, const QString& caption, const QString& dateText,
                             const QString& documentText, const QString& extension);
