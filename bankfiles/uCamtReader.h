#pragma once
// Reading an ISO 20022 bank-to-customer file: the account report (camt.052, reports "Rpt") and the
// statement (camt.053, reports "Stmt"), any version, by the local names of their elements. One reader
// serves both; the root's namespace chooses the report element. The reader only reads: it finds the
// company's own bank account the file is for and gives the header and the booked entries of that
// account, which the worklist (uBankImport) then stores in one unit of work.

#include "platform/rtl/uExceptions.h"

#include <QString>
#include <vector>

class TDatabase;
class TXmlDocument;

// Files larger than this are refused before they are read; a month of a busy account is far below it.
inline constexpr qint64 StatementFileMaxBytes = 32 * 1024 * 1024;

namespace CamtText {
inline const char* const IncorrectFormat = "Incorrect file format, import was terminated";
inline const char* const UnknownFile = "Unknown file, import was terminated";
inline const char* const NotBaseCurrency = "Importing is possible only for statement in base currency";
inline const char* const NoOwnAccount = "Unable to find a bank with account used in statement";
} // namespace CamtText

enum class TCamtKind { Unknown, AccountReport, Statement };

// The statement header shown above the worklist and kept with it.
struct TStatementHeader {
    QString Date;     // the period, two short dates joined by " - "
    QString Account;  // the own bank account's number as the file gives it
    QString Name;     // the account owner
    QString RegNo;    // the owner's registry code (the reader leaves it)
    QString File;     // the statement file's name without folder
    QString Currency; // the statement's currency code
    bool operator==(const TStatementHeader&) const = default;
};

// One booked entry as read; dates are 'yyyy-mm-dd' as written, empty when the file gives none.
struct TCamtEntry {
    QString AccServicerRef, DbtrName, DbtrAccount, CdtrName, CdtrAccount, CdtDbtInd, Status;
    double Amount = 0; // unsigned, as in the file
    QString Currency, BookingDate, ValueDate;
    QString Document, ReferenceNr, Description;
    QString TrxDomnCode, TrxFmlyCode, TrxSubFmlyCode, TrxPrtryCode, TrxPrtryIssuer;
    bool operator==(const TCamtEntry&) const = default;
};

// How the books may know an entry from an earlier file, beside its reference (AccServicerRef).
struct TCamtEntryIdentity {
    QString BankReference;   // the bank's own reference when it is a real one, trimmed; else empty
    QString FormerReference; // the reference an earlier version derived for the entry, where it differs
    bool operator==(const TCamtEntryIdentity&) const = default;
};

struct TCamtRead {
    QString Refusal; // the message when the file is refused; then nothing else is set
    QString Reason;  // beside the message, where it does not say it: what in the file is wrong
    TStatementHeader Header;
    std::vector<TCamtEntry> Entries;
    // Beside Entries, one for each, filled by ReadCamt; a read made otherwise may leave it empty, and
    // its entries are then known by their references alone.
    std::vector<TCamtEntryIdentity> Identities;
};

// The kind by the root element's namespace URI, whatever its prefix: ".052." or ".053." in it.
TCamtKind CamtKindOf(const TXmlDocument& document);

// Reads the file at path within the limits of a file from outside (no document type, at most
// StatementFileMaxBytes). A file the XML layer refuses raises EXmlParseError or EInOutError.
void LoadStatementFile(TXmlDocument& document, const QString& path, qint64 maxBytes = StatementFileMaxBytes);

// Reads the report or statement. A report's account is its IBAN, else its other number (Othr/Id); a
// report without a currency is in the currency of the company's account of that number. The chosen
// report is the first in the base currency whose account is one of the company's own bank accounts in
// that currency; the entries are those of every report of that account and currency, in document
// order. Entries whose status is given and is not "BOOK" (pending or information only) are left out.
// An entry whose amount is not a plain decimal ("NaN", empty, signed) refuses the file. The bank's
// reference stays an entry's reference only when it is real and once in the file. An entry without
// one or with "NONREF" gets one derived from what it says (DerivedEntryReference); an entry whose
// reference the file repeats (a bank may give one reference to several entries of a day) gets one
// derived from the reference, its side, amount and booking date and its rank among the file's entries
// equal in those (KeyedEntryReference), so that any file naming it again, however often, knows it.
TCamtRead ReadCamt(TDatabase& database, const TXmlDocument& document, TCamtKind kind,
                   const QString& baseCurrencyCode);

// The "/RFB/" and "/TXT/" parts of a free remittance text; nothing is trimmed.
QString GetRfbPart(const QString& text);
QString GetTxtPart(const QString& text);

// 35 characters at most: "Z" and a digest of the account, the dates, the side, the amount, the
// counterparty, the reference, the remittance text and the rank among identical entries of the file.
QString DerivedEntryReference(const QString& account, const TCamtEntry& entry, const QString& remittanceText,
                              int rank);

// 35 characters at most: "Z" and a digest of the account, the bank's reference (without regard to
// case), the side, the amount to the cent, the booking date and the rank (from 1) among the entries equal
// in those.
QString KeyedEntryReference(const QString& account, const QString& bankReference, const TCamtEntry& entry,
                            int rank);

// Whether a BANK row has exactly this account number and currency.
bool IsOwnBankAccount(TDatabase& database, const QString& accountNumber, int currencyId);
