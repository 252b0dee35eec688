#pragma once
// Running an import (the Start button of the import window): the rows of the work table become one
// journal transaction, or new customers, vendors or items.
//
// Every run checks all rows first and writes in a second pass; both passes stream the work table
// page by page and keep nothing per row. Each run is one unit of work that first claims its subject
// (TDatabase::ClaimWrites): the journal's "BATCHES", which the editor's save and delete claim too,
// so the journal number is read and stored under it (two workstations importing, or importing and
// saving, one code at once get consecutive numbers); a register's own table for partners and items.
// A refusal, a failed write or a cancel leaves the books as they were. A value the books cannot
// take whole (an amount past the journal's limit, a text longer than its column, a line on a
// summary or deleted account) is refused with its row. The journal's amounts are whole cents, as
// the editor's save writes them, and its balance is checked on the cents that will be written.

#include "ledger/uImportFile.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDatabase;

namespace ImportRunText {
inline const char* const SelectFile = "Please select file";
inline const char* const NotValid = "Import file is not valid. Can not proceed";
inline const char* const SelectCode = "Please select Tr. Code";
inline const char* const YearNotActive = "Date selected is not in the active financial year";
inline const char* const NoAccount = "Account not found in one of the import file rows. Can not import";
inline const char* const AccountNotFound = "Import file contains account not found in the maintenance:";
inline const char* const DepartmentNotFound = "Import file contains department not found in the maintenance:";
inline const char* const CostCenterNotFound =
    "Import file contains cost center not found in the maintenance:";
inline const char* const ProjectNotFound = "Import file contains project not found in the maintenance:";
inline const char* const VatNotFound = "Import file contains VAT not found in the maintenance:";
inline const char* const CanNotImport = ". Can not import";
inline const char* const NotANumber = "is not a valid floating point value";
inline const char* const SchemeAccount = "Scheme does not have connection to account. Can not import";
inline const char* const SchemeDebit = "Scheme does not have connection to debit. Can not import";
inline const char* const SchemeCredit = "Scheme does not have connection to credit. Can not import";
inline const char* const Unbalanced = "Debit and credit are not in balance (equal). Can not import";
inline const char* const NoCode = "Code not found in one of the import file rows. Can not import";
inline const char* const NoName = "Name not found in one of the import file rows. Can not import";
inline const char* const NoUnit = "Unit not found in one of the import file rows. Can not import";
inline const char* const SchemeName = "Scheme does not have connection to name. Can not import";
inline const char* const SchemeCode = "Scheme does not have connection to code. Can not import";
inline const char* const SchemeUnit = "Scheme does not have connection to unit. Can not import";
// The start of a refusal about one row: "Row" n ": " reason.
inline const char* const Row = "Row";
// %1: the account's code.
inline const char* const SummaryAccount = "Account %1 is a summary account. Can not import";
inline const char* const DeletedAccount = "Account %1 has been deleted. Can not import";
// %1: the file's column, %2: the most characters its destination holds.
inline const char* const TooLong = "The value in column \"%1\" is longer than %2 characters. Can not import";
inline const char* const AllZero = "Every amount of the transaction is 0.00. Can not import";
// The item types a file may name, and the refusal of another (%1: the value).
inline const char* const Service = "Service";
inline const char* const Item = "Item";
inline const char* const UnknownType = "The type \"%1\" is neither Item nor Service. Can not import";
} // namespace ImportRunText

// What the window hands to a run.
struct TImportSource {
    QString FileName; // the file field of the kind's tab
    const TImportWorkTable* Work = nullptr;
    std::vector<TImportMapping> Mapping;
};

struct TImportOptions {
    // Translates a system text (section "Import"); the texts stay as they are without it.
    std::function<QString(const QString&)> Translate;
    // Told the rows done of the total (both passes count); returning false cancels the run, which
    // then leaves nothing.
    std::function<bool(qint64 done, qint64 total)> Progress;
};

struct TImportResult {
    bool Imported = false;
    bool Cancelled = false;
    QStringList Messages; // the refusal, translated
    qint64 Row = 0;       // the work-table row (from 1) the refusal is about; 0 for none
    int BatchId = 0;      // the journal transaction written
    int Nr = 0;
    qint64 Records = 0; // entries, partners or items written
};

// A number of the file: by the user's number format (its digit grouping allowed), else with every
// "," read as "." (CommaSum). False when neither reads.
bool ReadImportNumber(const QString& text, double& value);

// The common checks: the file exists and the work table holds rows of a file read without a
// failure. The message, or nullptr.
const char* CheckImportStart(TDatabase& db, const TImportSource& source);

struct TJournalImportSetup {
    TDateTime Date = 0;
    int BatchCodeId = 0;
    QString Document;
    int CurrencyId = 0;
    double CurrencyRate = 1;
};

// Kind "kanne": one BATCHES row (module 'P') with one ENTRIES row per work-table row and a 100
// percent project or cost-centre share for a row that names one.
TImportResult ImportJournal(TDatabase& db, const TImportSource& source, const TJournalImportSetup& setup,
                            const TImportOptions& options = {});

// Kinds "klient" and "hankija": one new CONTACTS row per work-table row (never matched against
// existing partners). The partner's account goes into CACCOUNTID (customers) or VACCOUNTID
// (vendors); without a known one, the setting "default-accounts-5" or "-6". The prepayment account
// is the card's default, "default-accounts-7" or "-8". Without a known currency: baseCurrencyId
// (customers) or the company's primary currency (vendors).
TImportResult ImportPartners(TDatabase& db, const TImportSource& source, bool vendors, int baseCurrencyId,
                             const TImportOptions& options = {});

// ARTICLES.TYPEID of a service and of an item kept without stock; ACTIVEIN of an item offered on
// invoices and bills.
constexpr int ImportItemService = 2;
constexpr int ImportItemNonStock = 3;
constexpr int ImportItemActiveInBoth = 2;

// Kind "artikkel": one new ARTICLES row per work-table row; accounts default to the settings
// "default-accounts-1" (sales) and "-4" (cost), as the item card's; a VAT code must exist. Each item is
// written as the item card writes a new one, so that invoices and bills offer it: active in both, a service
// unless the Type column says "Item" (a stock item needs its stock method and accounts from the card), no
// stock method, the cost-of-sales account of "default-accounts-14".
TImportResult ImportItems(TDatabase& db, const TImportSource& source, const TImportOptions& options = {});
