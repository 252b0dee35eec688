#pragma once
// The project and cost-object splits of a saved payment's account lines (SPROJECTS and SEXPENSES
// rows of module SplitModule::BankPayment or CashPayment, DETAILID = the line's FIRSTID): each split
// line's stored rows replaced by its pending split (the rows kept in the edit, else rebuilt from its
// stored shares for its current amount), the rows of lines removed in the edit deleted; after the
// posting, the rows linked to the lines' journal entries. Delete removes all of them.
//
// Every routine joins the caller's transaction (never opens or commits one) and raises on every
// failure; the memory buffers (memory.SAVEPROJECTS, memory.SAVEEXPENSES) roll back with it.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <vector>

class TDatabase;
class TLocalization;

// The saved payment as its split rows carry it.
struct TPaymentSplitDocument {
    int PaymentId = 0; // PAYMENTS.ID (stored); every row written carries it as DOCUMENTID
    int Module = 2;    // SplitModule::BankPayment (the cash desk: CashPayment)
    TDateTime Date = 0;
    QString DocNo;
    QString PartnerName; // as shown
    int PartnerKind = 0; // 0 customer, 1 vendor or tax account
    double Summa = 0;    // PAYMENTS.SUMMA (its sign chooses the split amount's)
    // The line amounts in the base currency (CalcCurrency).
    int CurrencyId = 0;
    int BaseCurrencyId = 0;
    double Rate = 1;
    const TLocalization* Localization = nullptr; // required
};

// Runs after the lines are written (PAYMENTDETAILS with FIRSTID and MEMORYID = the working id) and
// before or after the posting. For projects, then cost objects: every stored account line with a
// split sum has its pending split brought up to date; every account line with pending rows (memory
// buffers of the module by MEMORYID) has its stored rows replaced by them (rows of percent, quantity
// and amount all 0 left out); the memory buffers of the payment's lines are dropped. The stored rows
// of the payment whose DETAILID is no longer an account line's FIRSTID go (a line removed in the
// edit), and the memory buffers of deletedSplitLines (working ids) are dropped.
// Raises Exception(SplitText::NoProjects / NoCostCenters) when a line with a split sum has nothing to
// allocate to.
void WritePaymentSplits(TDatabase& db, const TPaymentSplitDocument& document,
                        const std::vector<int>& deletedSplitLines);

// After the posting: every split row of the payment's account lines whose ENTRYID differs from the
// line's entry gets that entry's ID and ACCOUNTID and an empty UNIT.
void LinkPaymentSplits(TDatabase& db, int paymentId, int module);

// Delete: the split rows of the payment (its DOCUMENTID, and those of its account lines' FIRSTIDs).
void RemovePaymentSplits(TDatabase& db, int paymentId, int module);
