#pragma once
// Deleting a record of a shared code list (accounts, departments, currencies, batch codes, customers,
// vendors and tax collectors, countries, comments, projects and cost centres, groups, the company's
// own bank accounts, payment types, VAT rates). A record is
// deleted only while nothing refers to it: nothing goes in cascade, a record in use simply stays. Each
// use found gives its own message; the question comes only when none was found. The checks run again
// inside the transaction of the delete, after the question and the write claims that the saves adding
// a use take, so a use added meanwhile by another workstation refuses the delete.

#include <QString>
#include <QStringList>
#include <functional>

class TDatabase;

// The list names the list windows set before their Delete.
namespace CodeList {
inline const char* const Accounts = "AccountsTable";
inline const char* const Divisions = "Divisions";
inline const char* const Currencies = "Currencies";
inline const char* const BatchCodes = "BatchCodes";
inline const char* const Customers = "Customers";
inline const char* const Vendors = "Vendors";
inline const char* const Countries = "Countries";
inline const char* const Comments = "Comments";
inline const char* const Projects = "Projects";
inline const char* const CostCentres = "Expenses";
inline const char* const Groups = "Groups";
inline const char* const BankAccounts = "BankAccounts";
inline const char* const PaymentTypes = "PaymentTypes";
inline const char* const Taxes = "Taxes";
inline const char* const Items = "Articles";
} // namespace CodeList

inline const char* const AccountInUseText = "Account is in use. Can not delete";
// The item list's refusals, in the order its checks run (section "Articles"): the reserved row, then
// the lines of inventory documents, invoices and bills (archived ones too); the first use found stops.
inline const char* const ItemReservedText = "Unable to delete this item";
inline const char* const ItemOnInventoryText = "Item is in use with Inventory Journals. Can not delete";
inline const char* const ItemOnInvoicesText = "Item is in use with Invoices. Can not delete";
inline const char* const ItemOnBillsText = "Item is in use with Bills. Can not delete";
// A recurring-invoice contract would make invoices of a deleted item.
inline const char* const ItemOnContractsText = "Item is in use with Contracts. Can not delete";
inline const char* const DeleteRecordTitle = "Deleting record";
inline const char* const DeleteRecordQuestion = "Are you sure you want to delete selected record?";

// The uses of the record `id` of the list, one message per use found (untranslated, in the order
// they are shown); the uses are those of app/uRegisterUses.h. vatAccountCode is the code of the
// system's own VAT tax collector (a vendor whose CUSTOMERNO in upper case equals it is never deleted).
// Raises EDatabaseError for an unknown list.
QStringList CodeListUses(TDatabase& database, const QString& listName, int id, const QString& vatAccountCode);

// How many rows of `table` hold accountId in `column`. Table and column are the program's own names.
int CountAccountRefs(TDatabase& database, const QString& table, const QString& column, int accountId);

// True when no register card and no setting names the account (the uses of app/uRegisterUses.h that
// the chart's own check reads: items, cash desks, bank accounts, VAT rates and codes, partners, fixed
// assets and their groups, payment types, declaration rows, accounts under it, the default-account,
// "cppa" and "pppa" settings). Stops at the first use.
bool IsAccountFree(TDatabase& database, int accountId);

enum class TDeleteOutcome { Deleted, InUse, Declined };
struct TDeleteResult {
    TDeleteOutcome Outcome = TDeleteOutcome::Declined;
    QStringList Messages; // the uses found, untranslated, each shown on its own
};

// The delete of one code-list record: the uses (and, for an account, IsAccountFree first, whose
// refusal is one "Account is in use. Can not delete"), then confirm() (true deletes), then in one
// transaction the write claims of the register's uses and of the register (ClaimRegisterUses), the
// checks again, beforeDelete (reads what the delete changes), the delete of the row by its key and
// afterDelete (writes what follows from it), each hook when given and in the same transaction.
// Engine errors propagate and leave the record.
TDeleteResult DeleteCodeListRecord(TDatabase& database, const QString& listName, int id,
                                   const QString& vatAccountCode, const std::function<bool()>& confirm,
                                   const std::function<void()>& beforeDelete = {},
                                   const std::function<void()>& afterDelete = {});
