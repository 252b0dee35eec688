#pragma once
// The cash payment window's books: its three kinds (0 cash payments of the cash desks, 1 customer /
// vendor equalizations, 2 tax equalizations, both through equalization accounts), what each kind
// shows and offers, the stored payments a kind lists, the partner type a payment stores and the kind
// of a stored payment.
//
// A cash desk is a CASH row of CASHTYPE 1, an equalization account one of CASHTYPE 4. A payment's
// PARTNERTYPE is 1 customer, 2 vendor, 3 tax account (a vendor collecting taxes), 0 other.

#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;

// One partner kind of the window's partner kind combo: its value (the partner's RelationType) and
// its text (untranslated).
struct TCashPartnerKindItem {
    int Value = 0;
    const char* Text = "";
};

// What differs between the kinds; texts untranslated.
struct TCashPaymentKindSettings {
    int Kind = 0;
    const char* Caption = "";      // the window's caption
    const char* DeskLabel = "";    // the label of the cash desk field
    const char* BalanceLabel = ""; // the label of the desk's balance
    int CashType = 1;              // CASH.CASHTYPE of the desks offered and listed
    std::vector<TCashPartnerKindItem> PartnerKinds;
    int PartnerKind = 0;               // the combo's value after the set-up
    bool PartnerKindEnabled = true;    // false: the combo stays disabled (tax accounts only)
    const char* PartnerList = "";      // the main window's list view of the partner look-up
    bool PrintShown = true;            // Print, Preview, the copy and the recurring payment
    bool DocNumberEditable = false;    // false: the number comes from the desk's counter on Save
    bool UsesEqualizationDesk = false; // the last desk used is remembered as an equalization
    const char* ListCaption = "";
    const char* ListCashColumn = "";
    const char* ListPartnerColumn = "";
    const char* HelpTopic = "";
};

// The settings of a kind; a kind outside 0..2 gets those of kind 0.
const TCashPaymentKindSettings& CashPaymentKindSettings(int kind);

// The partner look-up's list for a shown payment's partner: customers for relation type 0; for a
// vendor (1) the vendors and tax accounts in kind 0, the vendors only in kind 1, the tax accounts in
// kind 2.
const char* CashPaymentPartnerList(int kind, int relationType);

// The ids of the desks a kind lists (CASHTYPE 1 for kind 0, 4 for kinds 1 and 2), by id.
std::vector<int> CashPaymentDeskIds(TDatabase& db, int kind);

// The stored payments of a kind: cash-side (BANKID 0), not deleted, of the kind's desks, and in
// kind 1 of customers or vendors, in kind 2 of tax accounts. Text is the dataset filter ("... and
// CASHID IN (3,5)", "-1" for no desk); Where the same condition with bound values for a query.
struct TCashPaymentFilter {
    QString Text;
    QString Where;
    QVariantList Values;
};
TCashPaymentFilter BuildCashPaymentFilter(TDatabase& db, int kind);
// The same from a list of desk ids (empty: the id -1, which no desk has).
TCashPaymentFilter CashPaymentFilterOfDesks(int kind, const std::vector<int>& deskIds);

// The PARTNERTYPE a payment stores for a partner of this relation type: 0 customer gives 1; 1 gives
// 3 for a tax collector and 2 for a vendor; anything else (or no partner) 0.
int CashPartnerTypeOf(std::optional<int> relationType, bool taxCollector);
// The same read from the partner's CONTACTS row (0 when there is none).
int CashPartnerType(TDatabase& db, int contactId);

// The kind a stored payment belongs to: an equalization desk (CASHTYPE 4) with a tax account (3)
// is kind 2, with a customer or vendor (1, 2) kind 1; everything else kind 0.
int CashPaymentKindOf(std::optional<int> cashType, int partnerType);
// The same for a stored payment, from its desk and PARTNERTYPE; empty when the payment is not there.
std::optional<int> StoredCashPaymentKind(TDatabase& db, int paymentId);

// ---- The working copies ----

struct TTableDef;

// The structure of the memory tables of the payment being entered or edited: the header
// (TEMP_PAYMENTSC), the open items listed for settlement (TEMP_PAYMENTDETAILSC) and the account
// lines (TEMP_WITHC).
const TTableDef& CashPaymentHeaderDef();
const TTableDef& CashPaymentItemsDef();
const TTableDef& CashPaymentLinesDef();
// Drops the named working table when present and makes it again, empty, with its indexes.
void RecreateCashPaymentWorkingTable(TDatabase& db, const TTableDef& table);

// The footer sums of the working copies: the open items' SUMMA and the account lines' summa.
struct TCashPaymentSums {
    double OpenItems = 0;
    double AccountLines = 0;
};
TCashPaymentSums WorkingCashPaymentSums(TDatabase& db);

// ---- A new payment and an edit ----

// Where a new payment's desk and currency come from (the currency rule): the last desk saved in the
// kind during the run starts it; with no remembered currency the stored payment shown gives desk and
// currency; else the remembered currency; else the first desk of the kind's type. A remembered
// currency gives way to the chosen desk's own currency. While no desk was saved in the kind the desk
// stays empty, so that the user chooses one, unless the kind has only one active desk: that one.
struct TNewCashPaymentSource {
    int Kind = 0;
    int LastDeskId = 0;     // LastUsedCashID in kind 0, LastUsedEqualizationID in kinds 1 and 2
    int LastCurrencyId = 0; // LastCurrencyId; 0: none
    std::optional<std::pair<int, int>> ShownPayment; // CASHID, CURRENCYID of the stored payment shown
};
struct TCashDeskAndCurrency {
    int CashId = 0;
    int CurrencyId = 0;
};
TCashDeskAndCurrency NewCashPaymentDesk(TDatabase& db, const TNewCashPaymentSource& source);

class TDocumentLock;
class TLocalization;
enum class TBankPaymentEditOutcome;
// Edit of a stored cash payment: the edit lock ('CASH') taken for the user, then the payment copied
// into the working tables (CopyCashPaymentToWorking). The lock is let go when the copy fails.
TBankPaymentEditOutcome StartCashPaymentEdit(TDatabase& db, TDocumentLock& lock, int paymentId,
                                             const QString& user, const TLocalization& localization,
                                             const std::function<QString(const QString&)>& translate);
