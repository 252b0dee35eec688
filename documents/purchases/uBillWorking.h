#pragma once
// The working copies of the purchase bill editor: the bill being entered or edited lives in memory
// tables of its own (memory.MBILLS, memory.MBILLDETAILS and the open item memory.MBILLPAID), apart
// from the invoice editor's, so that both editors may work at once. Only a save writes a bill back;
// other workstations see the stored rows only.
//
// Starting to edit a stored bill copies its header, lines and open item into them, with what the
// save needs to correct the stock receipts later: each line's lasting id (REALID), its stored
// quantity and its price and amount in the base currency (Original_*), that it came from the stored
// bill (vanaartikkel "X", OliInventoryIncomplete "-").

#include "documents/sales/uInvoiceWorking.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <optional>

class TDatabase;
class TDocumentLock;
class TEditLocks;
struct TTableDef;

namespace BillWorking {
inline const char* const Header = "MBILLS";
inline const char* const Lines = "MBILLDETAILS";
inline const char* const Paid = "MBILLPAID";
} // namespace BillWorking

// The structure of the three working tables (for the editor's datasets).
const TTableDef& BillWorkingHeaderDef();
const TTableDef& BillWorkingLinesDef();
const TTableDef& BillWorkingPaidDef();

// Creates each working table that does not exist (the lines with their case-blind index BillIdx on
// BILLID); with emptyRows deletes every working row, lines first.
void PrepareBillWorkingTables(TDatabase& db, bool emptyRows);

// The id of a new, unsaved bill: minus the machine identifier's number (its last nine digits), so
// that two workstations' new bills never share one; never 0.
int TemporaryBillId(const QString& machineId);

// What the row defaults of a new working bill take from outside.
struct TBillHeaderDefaults {
    QString MachineId;
    TDateTime Now = 0;
    int BaseCurrencyId = 1; // of the transaction date
    double Rounding = 0;    // the default rounding step
};
// Appends a working bill with its row defaults; answers its (temporary) id.
int AppendWorkingBillHeader(TDatabase& db, const TBillHeaderDefaults& defaults);
// Appends a working line of the bill with its row defaults (quantity 1, the placeholder article, no
// VAT rate and no account); answers its row key (AUTOINC).
int AppendWorkingBillLine(TDatabase& db, int billId, int hiddenLineNo);
// The working open item of a new bill: nothing paid, the bill's partner and currency.
void AppendWorkingBillPaid(TDatabase& db, int billId, int partnerId, int currencyId);

// The date a new bill starts with: the document date on screen when it is a real date, else today.
TDateTime NewBillStartDate(TDateTime shown, TDateTime today);

enum class TBillRenumber {
    Unchanged,  // the positions were 1..n already: nothing written
    Renumbered, // every line got its place, in one unit of work
    Locked,     // another user holds the bill's edit lock: nothing written
};
// Line positions of a stored bill: when its lines, read by HIDENLINENO (a line without one first,
// then by id), are not numbered 1..n, each gets its place. All lines or none are written. Refused
// while someone other than `holder` (the user whose edit lock this is; empty: none of ours) holds a
// live edit lock on the bill; an abandoned one does not refuse. A failure reaches the caller.
// lockHolder, when given, receives the user whose lock refused it.
TBillRenumber RenumberStoredBillLines(TDatabase& db, int billId, TEditLocks& locks, const QString& holder,
                                      QString* lockHolder = nullptr);

// A document-currency amount in the base currency (the bill's rate on its transaction date).
using TBillToBase = std::function<double(double amount, double rate, TDateTime transDate)>;

struct TBillEditCopy {
    bool Found = false;      // false: the bill is not stored (deleted meanwhile); nothing copied
    bool RateLocked = false; // a line is allocated to projects or cost objects
    TProjectMode ProjectMode = TProjectMode::None;
    bool TotalEntry = false; // MODELTOTAL: lines are entered by their total
    bool VatCleared = false; // a foreign vendor's bill: the working VAT total starts at 0
};
// The copy of a stored bill into the working copies (emptied first): the header as stored, the
// lines in line order with REALID, Original_* (price and amount through toBase), vanaartikkel "X",
// OliInventoryIncomplete "-", the item's type where the item exists and, on a stock line, the item's
// stock account; the open item as stored. A vendor of another country than companyCountryId (when
// both are known) has the working VAT total set to 0.
TBillEditCopy CopyBillToWorking(TDatabase& db, int billId, const TBillToBase& toBase, int companyCountryId);

enum class TBillEditOutcome {
    Started,
    Deleted, // the bill is no longer stored: another user deleted it
    Locked,  // another editor holds it; the lock has shown who
};
struct TBillEditStart {
    TBillEditOutcome Outcome = TBillEditOutcome::Deleted;
    TBillEditCopy Copy;
    // Locked after the lock was taken: the user who took the bill over meanwhile (not yet shown).
    QString TakenOverBy;
};
// Edit of a stored bill: the edit lock taken for the user, the stored lines renumbered where they
// have gaps, the bill copied into the working copies. When anything fails after the lock was taken,
// the lock is let go again and the failure reaches the caller.
TBillEditStart StartBillEdit(TDatabase& db, TDocumentLock& lock, int billId, const QString& user,
                             const TBillToBase& toBase, int companyCountryId);

// What the view shows of a stored bill: its open item when the row is the bill's (a null total or
// payment counts 0), the archived part's payment, the bill's own amounts.
struct TBillShownInput {
    bool OpenItemBelongs = false;
    double OpenItemPaid = 0;  // PAID.PAID; a null counts 0
    double OpenItemTotal = 0; // PAID.TOTALSUM; a null counts 0
    double ArchivedPaid = 0;
    std::optional<double> CashPayment; // CASHPAYMENT; empty when null
    std::optional<double> TotalSum;    // TOTALSUM; empty when null
    std::optional<double> NetSum;      // the lines' LSUM added up; empty without lines
};
struct TBillShown {
    double NetSum = 0;
    double TotalSum = 0;
    double Paid = 0;
    double Due = 0;
};
// Paid: the open item's and the archived part's payments; due: the total less both. An open item
// that is not the bill's shows 0 throughout. Net and due are rounded to cents.
TBillShown BillShownAmounts(const TBillShownInput& in);
// Whether the vendor and the currency may be changed: always on a new bill; on a stored one while
// nothing but the immediate payment has been paid (the open item's total less both payments equals
// the total less the immediate payment, to the cent).
bool BillPartnerChangeable(const TBillShownInput& in, bool newBill);
