#pragma once
// What refers to the records of the shared registers: every column of the company's tables and every
// company setting that holds the key of an account, department, currency, transaction code, partner,
// country, comment, project, cost centre, group, own bank account, payment type or VAT rate. A record may go
// only while none of them holds its key (ledger/uDeleteRecords.cpp); the account card's locks read the same
// uses. The list is checked against the company schema by the tests, so a new column that names a register is
// listed here or among the look-alikes with its reason.

#include <QString>
#include <QStringList>
#include <vector>

class TDatabase;

enum class TRegister {
    Accounts,
    Divisions,
    Currencies,
    BatchCodes,
    Partners,
    Countries,
    Comments,
    Projects,
    CostCentres,
    Groups,
    BankAccounts,
    PaymentTypes,
    Taxes
};

// Which of an account's checks a use takes part in: the chart's own check (a register's card or a
// setting names the account; it also keeps the account a detail or a summary account), the check of
// the documents (one message for each use found), or both.
enum class TUseCheck { Named, Listed, Both };

struct TRegisterUse {
    TRegister Register;
    const char* Table;  // the using table; USERSETTINGS for a setting
    const char* Column; // the column holding the record's key; VALUE (the key as text) for a setting
    bool Archived;      // the table's archive twin (TABLE_ARCHIVE) holds the same column
    const char* Where;  // a further condition on the using row (a setting's NAME), or nullptr
    const char* Claim;  // the write claim taken by the saves that write this use
    TUseCheck Check;
};

// Every use, grouped by register; within a register in the order the checks run.
const std::vector<TRegisterUse>& RegisterUses();

// The uses of one register, in their order.
std::vector<const TRegisterUse*> UsesOf(TRegister reg);

// Whether a row of the use (current or archived) holds the key.
bool UseFinds(TDatabase& database, const TRegisterUse& use, int key);

// Takes the write claims that a save or delete of a record of the register needs before it checks
// the record's uses: first the claims of the saves that write those uses, in name order, then the
// register's own table. Every transaction that takes more than one claim takes a using save's claim
// before the claim of the register it uses, so two of them never wait for each other.
void ClaimRegisterUses(TDatabase& database, TRegister reg, const QString& ownTable);

// The claims ClaimRegisterUses takes, in its order.
QStringList RegisterUseClaims(TRegister reg, const QString& ownTable);

// A column whose name looks like a reference to a register but is none, and why.
struct TUseLookalike {
    const char* Table;
    const char* Column; // "*" for every column of a table
    const char* Reason;
};
const std::vector<TUseLookalike>& UseLookalikes();
