#pragma once
// Sales tax codes (SALESTAXCODES with their dated rates SALESTAXCODESDETAILS) and sales tax groups
// (SALESTAXGROUPS with their members SALESTAXGROUPSDETAILS). A code has a name unique among the codes
// (exact comparison), a tax collector, an account and at least one dated rate; its rates are numbered
// NR 1, 2, 3 ... by period beginning and then by their previous NR, and LASTRATE is the rate of the
// highest NR. A rate outside 0 to 100 is 0; a period beginning before 1 January 1900 is that day. A
// group has a unique name and at least one member. Each save and delete is one transaction that
// claims its register first; a code or group is deleted with its detail rows, and a code counts as in
// use by the members of existing groups and by invoices' sales tax rows.

#include "ledger/uDeleteRecords.h"
#include "platform/rtl/uDateTime.h"

#include <QList>
#include <QString>
#include <functional>

class TDatabase;

// Untranslated texts, as the cards and lists show them.
inline const char* const SalesTaxNameMissingText = "Please fill the name field";
inline const char* const SalesTaxAccountMissingText = "Tax code account not set.";
inline const char* const SalesTaxCollectorMissingText = "!!! Tax collector not set.";
inline const char* const SalesTaxCodeTakenText = "Tax code with the same name already exists. Cannot save";
inline const char* const SalesTaxNoRateText = "Please add at least one taxrate";
inline const char* const SalesTaxCodeInUseText = "Sales tax code is in use in database. Can not delete ";
inline const char* const SalesTaxCodeDeleteQuestion = "Are you sure you want to delete selected tax code ?";
inline const char* const SalesTaxCodeDeletedText = "The sales tax code was deleted by another user";
inline const char* const SalesTaxGroupTakenText = "Tax group with the same name already exists. Cannot save";
inline const char* const SalesTaxGroupEmptyText = "Please add at least one sales tax to form a tax group";
inline const char* const SalesTaxGroupInUseText = "Sales taxgroup is inuse in invoices. Can not delete. ";
inline const char* const SalesTaxGroupDeleteQuestion = "Are you sure you want to delete selected tax group ?";
inline const char* const SalesTaxGroupDeletedText = "The sales tax group was deleted by another user";

// One dated rate of a code's card.
struct TSalesTaxRate {
    TDateTime PeriodBegin = EmptyDate; // EmptyDate: none entered
    double Rate = 0;
    bool HasRate = true; // false: the rate was left empty
    double Nr = 0;
};

struct TSalesTaxCodeValues {
    int Id = 0; // 0 for a new code
    QString Name;
    int TaxOwner = 0;  // CONTACTS.AUTOINC of the tax collector, 0: none
    int AccountId = 0; // 0: none
    QList<TSalesTaxRate> Rates;
};

// The rate as accepted: above 100 or below 0 it is 0.
double SalesTaxRateOfValue(double rate);
// The first day a rate may begin: 1 January 1900 for any earlier (or no) date.
TDateTime SalesTaxPeriodBeginOf(TDateTime date);
// Renumbers NR 1, 2, 3 ... in the order of the period beginning and then of the previous NR, and sorts
// the rows so.
void RenumberSalesTaxRates(QList<TSalesTaxRate>& rates);
// The rows a save stores: those with a period beginning and a rate, renumbered.
QList<TSalesTaxRate> SalesTaxRatesToStore(const QList<TSalesTaxRate>& rates);

TSalesTaxCodeValues LoadSalesTaxCode(TDatabase& database, int id);

enum class TSalesTaxField { None, Name, Account, Collector, Rates };
struct TSalesTaxRefusal {
    QString Text; // untranslated; empty: may be saved
    TSalesTaxField Field = TSalesTaxField::None;
};

TSalesTaxRefusal CheckSalesTaxCode(TDatabase& database, const TSalesTaxCodeValues& values);
// Writes the code and its rates; returns its ID. Raises EDatabaseError with the refusal's text, nothing
// written then.
int SaveSalesTaxCode(TDatabase& database, const TSalesTaxCodeValues& values);
// Refuses a code in use (SalesTaxCodeInUseText), else asks confirm() and deletes the code with its
// rates.
TDeleteResult DeleteSalesTaxCode(TDatabase& database, int id, const std::function<bool()>& confirm);

struct TSalesTaxGroupValues {
    int Id = 0;
    QString Name;
    QList<int> CodeIds; // the card's rows in order; 0 for a row without a code
};

TSalesTaxGroupValues LoadSalesTaxGroup(TDatabase& database, int id);
TSalesTaxRefusal CheckSalesTaxGroup(TDatabase& database, const TSalesTaxGroupValues& values);
int SaveSalesTaxGroup(TDatabase& database, const TSalesTaxGroupValues& values);
TDeleteResult DeleteSalesTaxGroup(TDatabase& database, int id, const std::function<bool()>& confirm);
