#pragma once
// Small services every window reaches: the web help and the maker's pages, mail and phone links,
// the look of dialog panels, hiding windows before the exit backup, the row counts of the backup's
// information file, and text routines for names, SQL literals, file names and web addresses.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>

class QKeySequence;
class QObject;
class QWidget;
class TQuery;

// A text through the data module's language table (unchanged while no data module exists).
QString TranslatedText(const QString& text, const QString& formName);
// A per-language configuration value: the "#SYSTEM#" row of the language table for the key.
QString SystemText(const QString& key);

// Web help: the "URL_WWW_HELP" folder, "/", the topic and ".htm", blanks trimmed at both ends.
QString HelpTopicAddress(const QString& topic);
// Opens the help page of the topic in the browser. Like every link below it opens only the
// schemes it needs (here http and https) and raises EOSError for anything else. While the
// installation has set no help address (no web address in "URL_WWW_HELP") nothing is opened and the
// message window says that help is not set up.
void ShowHelpTopic(const QString& topic);
// The support request page ("URL_REQUEST_SUPPORT") and the product home page
// ("URL_PRODUCT_HOMEPAGE"); as help, an address not set opens nothing and says so.
void OpenRequestSupportPage();
void OpenProductHomePage();
// Whether the installation has set the address: an http or https address with a host.
bool IsWebAddressSet(const QString& address);
// The contact person's links: a new mail to the address, a call to the number.
void OpenMailLink(const QString& email);
void OpenCallLink(const QString& phone);

// The desktop calculator: the first of the usual calculator programs found on PATH; empty when none.
QString FindCalculatorProgram();

// Percent-encoding of a text for a web address: ASCII letters, digits and ! $ ' ( ) * - . / @ _
// stay; every other byte becomes "%" and two lower-case hexadecimal digits. The bytes are those of
// the Windows-1252 code page, as the search pages that take the names expect (Õ is %d5); a
// character that page lacks is sent as "?".
QString UrlEncode(const QString& text);

// The time now as "yymmddhhnnsszzz" and one random digit 0 to 8, for unique file and folder names.
QString MakeFileStamp();

// The name of a financial year: "2013", or "2013/14" when it ends in another year.
QString FormatYearSpan(TDateTime periodStart, TDateTime periodEnd);

// Whether the text is the code, or holds it (either without regard to case) followed by "-", "+",
// "#" or the end of the text. False when either is empty or the text is shorter than the code.
bool MatchesCodeToken(const QString& code, const QString& text);

// Whether a company name holds "FIE" (a sole proprietor in Estonia) as a word of its own.
bool IsSoleProprietorName(const QString& companyName);

// The text with every apostrophe doubled, for the inside of an SQL literal.
QString QuoteSql(const QString& text);

// The first "," of the text becomes "."; an empty text gives "0.0".
QString CommaToDot(const QString& text);

// Each of \ / : ? " < > | * & becomes a blank; nothing else changes (nothing is trimmed).
QString CleanFileName(const QString& text);
inline QString CleanFileNameText(const QString& text)
{
    return CleanFileName(text);
}

// The name (without folder or extension) of a file made from a typed caption, such as a transaction's
// PDF or JPG: CleanFileName, control characters dropped, leading dots and blanks dropped (no hidden
// file, no way up from the folder), trailing blanks dropped; "Transaction" when nothing is left.
QString CleanTransactionFileName(const QString& caption);

// The path of a file named in the folder; a name that would put it elsewhere (a separator, a way
// up) raises EInOutError "The file name leaves the desktop folder: " with the name.
QString FilePathInFolder(const QString& folder, const QString& fileName);

// The computer's name (empty when it cannot be read) and the user's login name ("Unknown" when it
// cannot be read).
QString GetComputerNameText();
QString GetUserNameText();

// Row counts of the backup's information file; -1 where a count could not be read.
struct TTableRecordCounts {
    int Batches = -1;
    int Entries = -1;
    int Invoices = -1;
    int InvoiceLines = -1;
    int Bills = -1;
    int BillLines = -1;
    int BankPayments = -1;
    int CashPayments = -1;
    int PaymentLines = -1;
    int PaymentOrders = -1;
    int DepreciationLines = -1;
    int Items = -1;
    int CostObjectShares = -1;
    int ProjectShares = -1;
    int Divisions = -1;
};
// Counts the rows on the given scratch query; the first failing count ends the series silently
// (that count and the ones after it stay -1). The query is closed afterwards.
TTableRecordCounts CountTableRecords(TQuery& query);

// The user's two panel colours as the main window reads them at start (Delphi colour numbers,
// $00BBGGRR; 0 keeps the panel's own colour) and whether windows apply them when created.
struct TPanelColors {
    bool Use = false;
    unsigned Color1 = 0;
    unsigned Color2 = 0;
};
TPanelColors& PanelColors();
