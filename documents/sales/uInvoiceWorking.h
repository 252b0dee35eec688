#pragma once
// The working copies of the sales invoice editor: the invoice being created or edited lives in
// memory tables of its own (memory.MINVOICES, memory.MINVOICEDETAILS and the open item
// memory.MINVOICEPAID) and only a save writes it back. Other workstations see the stored rows only.
//
// Starting to edit a stored invoice copies its header, lines and open item into them with what the
// save needs to correct stock issues later: each line's stored stock cost, quantity and total
// (Original_*), that it came from the stored invoice (vanaartikkel 'X'), its stored stock state
// (OliInventoryIncomplete) and lasting id (REALID). A stock line whose stored issue is incomplete
// ('X') is priced again from the current stock and marked 'C'; the stored row is not touched.

#include "documents/sales/uInvoiceAmounts.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <vector>

class TDatabase;
class TDocumentLock;
struct TTableDef;

namespace InvoiceWorking {
inline const char* const Header = "MINVOICES";
inline const char* const Lines = "MINVOICEDETAILS";
inline const char* const Paid = "MINVOICEPAID";
} // namespace InvoiceWorking

// The structure of the three working tables (for the editor's datasets).
const TTableDef& InvoiceWorkingHeaderDef();
const TTableDef& InvoiceWorkingLinesDef();
const TTableDef& InvoiceWorkingPaidDef();

// PrepareWorkingTables: creates each working table that does not exist (the lines with their
// case-blind index InvoiceIdx on INVOICEID); with emptyRows deletes every working row, lines first.
void PrepareInvoiceWorkingTables(TDatabase& db, bool emptyRows);

// The negative id of a new, unsaved header: minus the machine identifier's number, of its last nine
// characters when it is longer. Digits only count; an identifier without any gives -1, so that a
// new header never has the id 0 that stands for "none".
int NewTemporaryId(const QString& machineId);

// What the row defaults of a new working header take from outside.
struct TInvoiceHeaderDefaults {
    QString MachineId;
    TDateTime Now = 0;
    int UserDivisionId = 0; // the user's USERS.DIVISIONID; 0 when empty
    int BaseCurrencyId = 1; // of the transaction date
    double Rounding = 0;    // the default rounding step
    QString LoggedInUser;
};
// Appends a working header with its row defaults; answers its (temporary) id. USERNAME is the
// logged-in user unless that is empty or "Administrator", then the setting company-invoiceuser;
// BILLNR the setting invoice-nr ("0" when it is null).
int AppendWorkingInvoiceHeader(TDatabase& db, const TInvoiceHeaderDefaults& defaults);
// Appends a working line of the header with its row defaults; answers its row key (AUTOINC).
int AppendWorkingInvoiceLine(TDatabase& db, int headerId, int hiddenLineNo);

// Line positions of a stored invoice: when its lines, read by HIDENLINENO, are not numbered 1..n,
// each gets its place. A unit of work of its own; a failure reaches the caller.
void RenumberStoredInvoiceLines(TDatabase& db, int invoiceId);

// How the edited invoice's projects are allocated.
enum class TProjectMode { None, InLines, InHeader };

struct TInvoiceEditCopy {
    bool Found = false;      // false: the invoice is not stored (deleted meanwhile); nothing copied
    bool RateLocked = false; // a line is allocated to projects or cost centres
    TProjectMode ProjectMode = TProjectMode::None;
    bool GrossEntry = false; // MODELTOTAL: lines are entered by their total
    int HeaderId = 0;        // the working header's ID
};

// The copy of a stored invoice into the working copies (emptied first): header, lines in line
// order, item types inferred where the line has none (a single stock issue of the line makes it a
// stock item; the item register's type wins where the item exists), incomplete stock lines priced
// again at `now` and the open item. newDocument: the working header's ID becomes 0.
TInvoiceEditCopy CopyInvoiceToWorking(TDatabase& db, int invoiceId, bool newDocument);

enum class TInvoiceEditOutcome {
    Started,
    Deleted, // the invoice is no longer stored: another user deleted it
    Locked,  // another editor holds it; the lock has shown who
};
struct TInvoiceEditStart {
    TInvoiceEditOutcome Outcome = TInvoiceEditOutcome::Deleted;
    TInvoiceEditCopy Copy;
};
// Edit of a stored invoice: the edit lock taken for the user, the stored lines renumbered where
// they have gaps, the invoice copied into the working copies. When anything fails after the lock
// was taken, the lock is let go again and the failure reaches the caller.
TInvoiceEditStart StartInvoiceEdit(TDatabase& db, TDocumentLock& lock, int invoiceId, const QString& user);

// The working lines' net sums and VAT per VAT code, each with its TAXES row (none for a line without
// a code).
std::vector<TVatGroup> WorkingInvoiceVatGroups(TDatabase& db);

// RecalcTotals on the working copies: the totals of the working lines (InvoiceTotals, the VAT per
// rate by how the lines are entered), written into the working header (TAXSUM, ROUNDSUM, TOTALSUM;
// a null CASHPAYMENT becomes 0); a working open item is added for the header when it has none.
// archivedPaid is what the archived open item says was paid, shownCashPayment the cash payment as
// last shown. Raises when a total cannot be computed; the working header is then left as it was.
TInvoiceTotals RecalcWorkingInvoiceTotals(TDatabase& db, double shownCashPayment, double archivedPaid,
                                          TLineEntry entry = TLineEntry::Net);
