#pragma once
// The open items the cash payment editor lists for settlement, in its working table
// memory.TEMP_PAYMENTDETAILSC: the bank payment's selections (customers' invoices, vendors' bills,
// prepayments, tax accounts' obligations) chosen by the window's kind, one row per open item; and
// the copy of a stored cash payment into the working tables when it is taken into editing.

#include "payments/uBankOpenItems.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;
class TLocalization;
struct TBankPaymentCopySelection;

inline const char* const CashItemsWorkingTable = "memory.TEMP_PAYMENTDETAILSC";

// What a listing depends on.
struct TCashItemsLoad {
    int Kind = 0; // the window's kind: 0 cash payments, 1 customer / vendor, 2 tax equalization
    TPaymentItemQuery
        Query; // the partner kind, partner, currency, rate and date; EditedPaymentId 0 after New
    bool PartnerTaxCollector = false; // the chosen partner collects taxes
    int HeaderId = 0; // PAYMENTID of the rows: the working header after New, the stored payment in Edit
};

// Lists the open items into the working table. After New (no edited payment) the table is emptied
// first; after Edit the stored payment's own rows stay, and an item already there (by PAIDID) is
// never listed a second time, so a reload (a changed rate, partner or date) adds only what is new.
// Kind 2 lists only tax obligations; a vendor-side payment without a partner lists every vendor's
// bills, then every tax account's obligations. Answers the number of rows appended.
int LoadCashPaymentItems(TDatabase& db, const TCashItemsLoad& load, const TLocalization& localization,
                         const std::function<QString(const QString&)>& translate);

// The working rows' IDs in the grid's order: by deadline, the rows without one first.
std::vector<int> CashPaymentItemIdsByDeadline(TDatabase& db);

// The partner column of the open-item grid: hidden when there is no row, the partner field is
// disabled or a partner is chosen; else captioned and listed by the partner kind and the kind
// (texts untranslated).
struct TCashItemsPartnerColumn {
    bool Shown = false;
    const char* Caption = "";
    const char* List = "";
};
TCashItemsPartnerColumn CashItemsPartnerColumn(int kind, int partnerKind, bool anyRow, bool partnerEnabled,
                                               bool partnerChosen);

// Edit: empties the three working tables and copies the stored cash payment into them: the header
// (PARTNERTYPE taken afresh from the partner), each settlement line with its item's figures and the
// values it shows, each account line. False (the tables left empty) when the payment is not a
// stored, undeleted cash payment.
bool CopyCashPaymentToWorking(TDatabase& db, int paymentId, const TLocalization& localization,
                              const std::function<QString(const QString&)>& translate);

// A copy of an earlier payment (once, or as a recurring payment) on the working payment: the header
// takes the chosen payment's currency, rate and partner and the date chosen, amount 0 (its desk
// stays); the account lines are replaced by the chosen payment's (description, account, price and
// department; quantity, amounts and splits 0), on the working header. Answers the number of lines.
int CopyCashPaymentIntoWorking(TDatabase& db, const TBankPaymentCopySelection& chosen, TDateTime date);
