#pragma once
// Import files below the import window: the import kinds, the destination lists, reading a
// tab-separated file into the work table, the mapping list, scheme files and what the window keeps
// in "forms.ini".
//
// File format: plain text, lines ended by CR LF or LF, UTF-8 when valid, else the code page of the
// company's country. A line holding "TRANSACTIONDATE=" (any case) is a date line wherever it
// stands and is not counted. The first counted line is the header (column names between tabs), every
// later counted line a row of values in header order; a counted line without a tab is skipped. The
// text between two tabs is one value, a tab at the end of a line adds none; no quoting or trimming.
//
// The work table keeps its columns by position (C1, C2, ...), the header texts apart: a header text
// never becomes SQL, so any text imports safely, and a long column name still maps.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDatabase;

enum class TImportKind { None, Journal, Customers, Vendors, Items };

// The kind the caller writes into the window ("kanne", "kanneFROMJOURNALS", "klient", "hankija",
// "artikkel"); "kanneFROMJOURNALS" is the journal in payroll mode.
struct TImportKindSetup {
    TImportKind Kind = TImportKind::None;
    bool Payroll = false;
};
TImportKindSetup ImportKindOf(const QString& kind);

// One item of a destination list: the number schemes store and the caption (untranslated).
struct TImportDestination {
    int Number = 0;
    QString Caption;
};
// The list of a kind, item 0 "<->" first; empty for TImportKind::None.
std::vector<TImportDestination> ImportDestinations(TImportKind kind);

// Destination numbers.
namespace ImportDest {
enum Journal { Account = 1, Department, Description, Debit, Credit, CostCenter, Project };
enum Partner {
    Code = 1,
    Name,
    Contact,
    Address,
    Address2,
    City,
    State,
    Zip,
    Phone,
    Phone2,
    Fax,
    Email,
    WebSite,
    PartnerAccount,
    CreditLimit,
    PaymentTerm,
    Interest,
    Currency,
    BusinessId,
    BankAccount,
    Reference
};
enum Item {
    ItemCode = 1,
    ItemName,
    Unit,
    SalesPrice,
    LastPurchasePrice,
    SalesAccount,
    CostAccount,
    Vat,
    ItemType
};
} // namespace ImportDest

namespace ImportText {
inline const char* const Section = "Import";
inline const char* const AccessDenied =
    "File access denied. Please make sure the file is not opened with some other program";
inline const char* const OpeningFailed = "File opening failed";
inline const char* const PayrollNotSuitable =
    "The file you have selected is not suitable to import a general ledger transaction";
inline const char* const InvalidScheme = "Invalid input file";
// The reason a line of the file cannot be read whole, after "Line n: " (n counts every line of the
// file from 1).
inline const char* const NotText = "the line is not valid text in the file's encoding";
inline const char* const Nul = "the line holds a NUL character";
inline const char* const SemicolonSeparated =
    "the values are separated by semicolons; an import file separates them by tabs";
// %1: the values of the line, %2: the columns of the header.
inline const char* const TooManyValues = "the line holds %1 values, the header names %2 columns";
// %1: the column, %2: the most characters a value holds.
inline const char* const ValueTooLong = "the value in column \"%1\" is longer than %2 characters";
} // namespace ImportText

// The work table ("TempImport"): Autoinc, then one text column of 200 characters per header
// column, named C1, C2, ... by position; Columns holds the header texts.
struct TImportWorkTable {
    QString Table = QStringLiteral("memory.TempImport");
    QStringList Columns;
    bool Exists = false;
    bool ReadFailed = false; // the last read failed: the rows read so far cannot be imported
};
// The SQL name of the work-table column at position `index` (0-based).
QString ImportColumnName(int index);
constexpr int ImportValueSize = 200;
// Rows of the work table; 0 when it does not exist.
qint64 ImportRowCount(TDatabase& db, const TImportWorkTable& work);

// The date of a date line: the eight characters after the line's first "=" as yyyymmdd, year 1990
// to 2090 and a day that exists. False when the line is no date line or its date is not valid.
bool ReadImportDateLine(const QString& line, TDateTime& date);
// Payroll files without a date line: when the name (no folder) has at least 30 characters, the 8
// characters from position length - 21 (from 1) as " yyyymm " give the last day of that month.
// 1900-01-01 when they do not.
TDateTime PayrollDateFromFileName(const QString& fileName);
// The date that stands for "no date" (1900-01-01).
TDateTime NoImportFileDate();

struct TImportFileRead {
    bool Failed = false;  // the read-error flag: the import cannot be started
    QStringList Messages; // to show, in order (untranslated)
    bool DateFound = false;
    TDateTime Date = 0; // the file's transaction date when DateFound
    qint64 Rows = 0;
};

// btnAndmedClick: drops and rebuilds the work table from the file, streaming it. A file that cannot
// be read whole fails: a row with more values than the header or a value longer than
// ImportValueSize, a line that is neither UTF-8 nor the code page or holds a NUL, a header separated
// by semicolons instead of tabs (each named by its line number and reason before the failure's
// message), a header that names no column or one column twice; the table then keeps the rows read so far, and
// the import refuses to start.
TImportFileRead ReadImportFile(TDatabase& db, TImportWorkTable& work, const QString& path,
                               const QString& countryCode, bool payroll);

// The mapping list: one entry per work-table column, in column order.
struct TImportMapping {
    QString SourceField; // the header text (the grid shows its first 20 characters)
    int DestinationField = 0;
};
constexpr int ImportSourceFieldSize = 20;
std::vector<TImportMapping> BuildImportMapping(const TImportWorkTable& work);

// Scheme files (".sch"): one line per mapping entry in order, the destination number. Writing
// replaces the file at once; raises EInOutError.
void WriteImportScheme(const QString& path, const std::vector<TImportMapping>& mapping);
// Applies a scheme: each entry in order gets 0, then the next line's number when the line is not
// empty (a missing line is empty). False at the first line that is not an integer (the entries
// before keep theirs) or when the file cannot be read. Extra lines are ignored.
bool ApplyImportScheme(const QString& path, std::vector<TImportMapping>& mapping);

// "forms.ini" [import]: the scheme used last on the journal tab and the batch code chosen last.
struct TImportMemory {
    QString LastSchemeFile;
    int LastBatchCodeId = 0; // 0 when none
};
TImportMemory ReadImportMemory(const QString& iniPath);
void WriteImportMemory(const QString& iniPath, const TImportMemory& memory);
