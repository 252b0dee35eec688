#pragma once
// One bank statement entry of the worklist, below its editor: what it settles
// of the partner's open items (the Debts part, BIMPORTDETAILS rows "I", "B",
// "T" and the prepayment "E"), the free account lines it is posted to (the
// Others part, rows "W" with their project and cost-centre splits in
// BIMPORTPROJECTS), the totals and the entry's MATCHVALUE. Nothing is posted
// here: the approval turns what is stored into a bank payment.
//
// Signs: for a customer the amounts allocated carry the entry's sign, for a
// vendor or tax account the opposite sign, so a payment of -100.00 to a vendor
// is fully allocated by 100.00 of bills.
//
// Storing a part is one unit of work under the worklist's claim; under it the
// entry is read again (still in the worklist, its partner, the other part's
// sum), so two workstations storing one entry leave one set of rows and a store
// after a Delete or Clear is refused.

#include "platform/rtl/uDateTime.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDatabase;

using TStatementTranslate = std::function<QString(const QString&)>;

namespace StatementEntryText {
inline const char* const SelectPartner = "Please select customer or vendor";
inline const char* const AmountPositive = "amount can not be a positive number";
inline const char* const AmountNegative = "amount can not be a negative number";
inline const char* const AmountTooLarge = "total amount is smaller than the amount entered to payment";
inline const char* const PrepaymentNegative = "Prepayment can not be a negative number";
inline const char* const PrepaymentPositive = "Prepayment can not be a positive number";
inline const char* const NoAccount = "One of the lines has no account selected. Please select the account or "
                                     "delete the line";
inline const char* const TaxAccount =
    "Using tax accounts on the lines is not allowed. Please enter tax payments "
    "in the Debts window.";
inline const char* const ItemTaken = "%1 is already settled by another statement entry";
inline const char* const Prepayment = "Prepayment";
inline const char* const InvoiceNo = "Invoice No.";
inline const char* const BillNo = "Bill No.";
} // namespace StatementEntryText

// The editor's two parts.
enum class TStatementEntryMode { Debts = 0, Others = 1 };

// A service fee: the bank's proprietary code "TT" or the sub-family "FEES".
bool IsBankFee(const QString& trxPrtryCode, const QString& trxSubFmlyCode);
// Interest: the proprietary code "I", or family "MCOP" with sub-family "INTR".
bool IsBankInterest(const QString& trxPrtryCode, const QString& trxFmlyCode, const QString& trxSubFmlyCode);

// The partner type an entry opens with: its stored type when it has one (1
// vendor or tax account, anything else customer); otherwise by the amount's
// sign, and for 0 the type shown before.
int EntryPartnerType(const QVariant& storedType, double amount, int previousType);

// What is allocated to the entry and what is left.
struct TEntryTotals {
    double Total = 0;
    double Difference = 0; // 0: fully allocated
};
// otherPart is the stored sum of the part not being edited (rounded to cents
// here); thisPart the edited part's sum.
TEntryTotals EntryTotals(int partnerType, double entryAmount, double otherPart, double thisPart);
// MATCHVALUE: 1 when a partner is chosen and the difference is 0 in whole
// cents, else 0. A service fee follows its difference like any other entry.
int EntryMatchValue(bool partnerChosen, double difference);

// A partner of the type's list: a customer (relation 0 or 2) or a vendor or tax
// account (1 or 2), or the company's own contact 1. Decided by the id, whatever
// the partner's code or name.
bool StatementPartnerChosen(TDatabase& db, int partnerId, int partnerType);

// ---- Open items (the Debts part) ----

// What the open-item lists of one import read, kept from one entry's list to the next: the import
// holds the books still while it matches, and of what the lists read writes only the proposed lines,
// which it notes here (NoteStatementLine). The contacts, and each kind's open items in a currency,
// are read once for the whole import; a list chooses from them in memory by the rules of its SQL.
struct TEntryOpenItemPools {
    virtual ~TEntryOpenItemPools() = default;
};
struct TEntryOpenItemMemo {
    struct TContact {
        QString Name, ReferenceNr;
        int RelationType = 0;
        bool TaxCollector = false;
    };
    std::optional<QHash<int, TContact>> Contacts; // every contact, by id
    std::optional<bool> Orders;                   // whether any payment order has a line
    std::shared_ptr<TEntryOpenItemPools> Pools;
};
// The contact as the memo holds it, or null when there is none of the id.
const TEntryOpenItemMemo::TContact* MemoContact(TDatabase& db, TEntryOpenItemMemo& memo, int contactId);
// A proposed line the import wrote for entry entryId settling open item paidId (module "I", "B" or "T").
void NoteStatementLine(TEntryOpenItemMemo& memo, int paidId, const QString& module, int entryId);

struct TEntryOpenItemQuery {
    int PartnerId = 0;                  // 0: every partner of the type
    int PartnerType = 0;                // 0 customer, 1 vendor or tax account
    TDateTime Date = 0;                 // the entry's booking date: items dated on or before it
    int CurrencyId = 0;                 // only items in the entry's currency
    int EntryId = 0;                    // items that another entry settles are left out; the entry's
                                        // own are not
    int ArchiveBatchCodeId = 0;         // the setting "archive-batchcodeid"
    TEntryOpenItemMemo* Memo = nullptr; // none: each list reads anew
    // False: the items' Description is left empty, for a caller that shows or stores only a few of
    // them (DescribeEntryOpenItem gives it).
    bool Described = true;
};

// One row of the open-item list (memory.TEMP_BIMPORT).
struct TEntryOpenItem {
    int Id = 0; // the list's row key
    QString Nr;
    int InvoiceId = 0; // invoice, bill or the obligation's journal transaction or declaration
    QString Description;
    double Summa = 0; // what the entry settles on it
    TDateTime Deadline = 0;
    double Unpaid = 0; // open after this entry
    QString Ok = QStringLiteral("-");
    double OldUnpaid = 0; // open before this entry (for an ordered item, with the
                          // order's amount)
    double TotalSum = 0;
    double OldTotalPaid = 0;
    int PaidId = 0;   // PAID.ID, or PAID2.ID for a tax item
    QString ModuleId; // "I", "B" or "T"
    TDateTime DocDate = 0;
    int PartnerId = 0;
    bool TaxEntry = false;
    int CurrencyId = 0;
    int BPaymentId = 0; // the payment order holding the item, 0 for a plain open item
    QString ReferenceNr;
    int BImportDetailId = 0; // the stored row of this item's settlement
    int BPaymentNr = 0;
    QString PartnerName;
};

// The open items the entry may settle, by deadline: the partner's (or every
// partner's of the type) invoices or bills and prepayments; for a tax
// collector, and for every vendor when no partner is chosen, the tax
// collectors' obligations of journal transactions and declarations (not those
// posted with the archive code). An item in a payment order is listed once,
// tied to the order, its open amount with the order's amount added back.
std::vector<TEntryOpenItem> ListEntryOpenItems(TDatabase& db, const TEntryOpenItemQuery& query,
                                               const TStatementTranslate& translate = {});
// The Description ListEntryOpenItems gives the item of a list of that partner type (memo: the
// import's, or none).
QString DescribeEntryOpenItem(const TEntryOpenItem& item, int partnerType, TEntryOpenItemMemo* memo = nullptr,
                              const TStatementTranslate& translate = {});

// The editor's working tables in the memory database, made anew:
// memory.TEMP_BIMPORT (open items) and memory.TEMP_WBIMPORT (account lines).
void CreateStatementEntryTables(TDatabase& db);
void DropStatementEntryTables(TDatabase& db);

// Replaces memory.TEMP_BIMPORT with the entry's open items (the matching
// searches it by SQL); answers the rows as written, with their row keys.
std::vector<TEntryOpenItem> LoadOpenItems(TDatabase& db, const TEntryOpenItemQuery& query,
                                          const TStatementTranslate& translate = {});
std::vector<TEntryOpenItem> ReadOpenItemList(TDatabase& db);
void WriteOpenItemRow(TDatabase& db, const TEntryOpenItem& item);

// The entry's stored prepayment.
struct TEntryPrepayment {
    double Amount = 0;
    QString Description; // "Prepayment" when none is stored
};
// Ticks the listed items the entry's stored rows settle (amount, open rest,
// stored row) and answers the stored prepayment. A stored row whose item is not
// listed is left alone.
TEntryPrepayment RestoreSettlement(TDatabase& db, int entryId, std::vector<TEntryOpenItem>& items,
                                   const TStatementTranslate& translate = {});

// An amount typed on an item: the refusals in order (one value may break two
// rules), untranslated; none when taken. oldUnpaid is the item's open amount
// before the entry.
QStringList SettlementAmountRefusals(double oldUnpaid, double typed);
// The prepayment of the entry: a refusal (untranslated) when its sign cannot
// be, else nullptr.
const char* PrepaymentRefusal(int partnerType, double entryAmount, double prepayment);

// ---- Account lines (the Others part) ----

struct TStatementAccountLine {
    QString Description;
    int AccountId = 0;
    int DivisionId = 0;
    double Quantity = 1;
    double Price = 0;
    double Summa = 0;
    double ProjectSum = 0; // sum of its project split, 0 none
    double ExpenseSum = 0; // sum of its cost-centre split, 0 none
    TDateTime DeclarationDate = 0;
    int ShouldDeclared = 0;
    int BImportDetailId = 0;
    int TimestampId = 0; // the key of its split rows
};

// Quantity to 0.001, price to cents, and the amount: price times the quantity
// taken to cents, itself in whole cents.
struct TAccountLineAmount {
    double Quantity = 0;
    double Price = 0;
    double Summa = 0;
};
TAccountLineAmount AccountLineAmount(double quantity, double price);
// A line that is stored: quantity and price not 0 in cents, and an account.
bool AccountLineValid(const TStatementAccountLine& line);

// A key for a new line's splits that no stored line, stored split or saved
// split of this session holds, nor any of `taken`: nine random digits 0 to 8.
// lineKeys: the keys the stored lines hold, when the caller keeps them (the lines are then not searched:
// their keys are not indexed); the new key is added to it.
int NewTimestampId(TDatabase& db, const std::vector<int>& taken = {}, QSet<int>* lineKeys = nullptr);
// A default line: the last line's text, else the entry's description; quantity
// 1, price 0.
TStatementAccountLine DefaultAccountLine(TDatabase& db, const std::vector<TStatementAccountLine>& lines,
                                         const QString& entryDescription);
// The entry's stored lines in their order.
std::vector<TStatementAccountLine> ReadAccountLines(TDatabase& db, int entryId);
// The first refusal of the lines (untranslated), empty when they may be stored:
// a line with quantity and price but no account; a line on a tax collector's
// tax or prepayment account.
QString AccountLinesRefusal(TDatabase& db, const std::vector<TStatementAccountLine>& lines);
// The amount a line's split dialog is given: s for the project split and on
// Close, the cost-centre button by the entry's sign and partner type (see the
// editor).
double SplitDialogAmount(double entryAmount, int partnerType, bool projectButton, double summa);

// ---- Storing ----

struct TEntryDebtsStore {
    int EntryId = 0;
    int PartnerType = 0;
    int PartnerId = 0;                 // 0 none
    std::vector<TEntryOpenItem> Items; // the list as shown
    double Prepayment = 0;
    QString PrepaymentDescription;
};
struct TEntryOthersStore {
    int EntryId = 0;
    int PartnerType = 0;
    int PartnerId = 0;
    double EntryAmount = 0;
    TDateTime SplitDate = 0;
    std::vector<TStatementAccountLine> Lines; // their splits in memory.SAVEPROJECTS / SAVEEXPENSES
};
struct TEntryStoreOutcome {
    QString Refusal;  // untranslated; empty when stored
    double Summa = 0; // the part's sum as stored (SUMMA1 or SUMMA2)
    int MatchValue = 0;
    std::vector<int> TimestampIds; // the lines' keys as stored (a key another
                                   // entry took is renewed)
};

TEntryStoreOutcome StoreEntryDebts(TDatabase& db, const TEntryDebtsStore& store);
TEntryStoreOutcome StoreEntryOthers(TDatabase& db, const TEntryOthersStore& store);
