#pragma once
// VAT rates (TAXES): the card's checks in their order, the write of its row, the rate's uses and the
// delete from the list. A rate in use is never changed and never deleted; the first use found names
// the message (items, then bill lines, then invoice lines, then archived bill and invoice lines). A
// code is unique by exact comparison; an apostrophe in it becomes a blank; a rate that is no number
// or above one hundred million becomes 0.

#include "ledger/uDeleteRecords.h"

#include <QList>
#include <QString>
#include <functional>

class TDatabase;

// The card's and the list's texts (untranslated, section "Taxes").
inline const char* const TaxRequiredText = "Some of the required fields are still empty. Can not save";
inline const char* const TaxNoInputAccountText =
    "No input tax account selected. Using this tax with bill documents is not possible";
inline const char* const TaxNoPayableAccountText =
    "No payable account selected. Using this tax with invoice documents is not possible";
inline const char* const TaxTakenText = "Tax with the same code already exists. Can not save";
inline const char* const TaxDeletedText = "The tax was deleted by another user";
inline const char* const TaxRateLockedText = "The rate of a tax in use can not be changed. Can not save";
inline const char* const TaxUsedOnItemsText = "Tax is used on items. Can not delete";
inline const char* const TaxUsedOnBillsText = "Tax is used on bills. Can not delete";
inline const char* const TaxUsedOnInvoicesText = "Tax is used on invoices. Can not delete";
inline const char* const NoTaxesToEditText = "No taxes found to edit";
inline const char* const NoTaxesToDeleteText = "No taxes found to delete";
inline const char* const TaxDeleteQuestion = "Are you sure you want to delete selected tax?";
inline const char* const TaxRateCaption = "Rate:";

// The largest rate kept; a larger one becomes 0.
inline constexpr double TaxRateLimit = 100000000.0;

// The list's caption of a type (1 to 10), untranslated; "N/A" for any other.
QString TaxTypeListCaption(int type);
// The types the card offers in the country ("EE", "FI", "PL", ...), in their order, with their card
// captions (untranslated; the country-specific ones are fixed texts).
struct TTaxTypeChoice {
    int Type;
    QString Caption;
    bool Fixed; // not translated
};
QList<TTaxTypeChoice> TaxTypesOfCountry(const QString& country);

// The card's fields (TAXES columns).
struct TTaxValues {
    int Id = 0; // 0 for a new rate
    QString Code, Name, Reference;
    double Rate = 0;
    int PurchaseAccountId = 0; // input tax account, 0: none
    int SalesAccountId = 0;    // payable account, 0: none
    int TypeId = 1;
};

// The row as the card edits it; raises EDatabaseError (TaxDeletedText) when gone.
TTaxValues LoadTax(TDatabase& database, int id);
// A new rate's values: the accounts of the rate with the highest ID (0 when there is none), type 1.
TTaxValues NewTaxValues(TDatabase& database);

// 0 when nothing uses the rate, 3 when an item does, 1 a bill line (archived too), 2 an invoice line
// (archived too); the first use in the order of the header decides.
int GetTaxUsage(TDatabase& database, int taxId);

// The code as accepted: every apostrophe a blank.
QString TaxCodeOfText(const QString& text);
// The rate as accepted from a text in the current decimal separator: a text that is no number, or a
// rate above TaxRateLimit, is 0.
double TaxRateOfText(const QString& text);
// The rate as accepted from a number: above TaxRateLimit it is 0.
double TaxRateOfValue(double rate);

struct TTaxCheck {
    QString Refusal;      // untranslated; empty: the values may be saved
    QStringList Warnings; // shown before the save goes on
    bool CodeField = false;
};

// The card's checks in their order: code and name, the warnings of missing accounts, the code unique
// among the other rates (after its apostrophes became blanks), and the rate of a rate in use
// unchanged.
TTaxCheck CheckTax(TDatabase& database, const TTaxValues& values);

// Writes the rate (a new row or values.Id) in one transaction that holds the write lock of TAXES (after
// the locks of the saves that use a rate, which the rate lock reads) from before its checks (CheckTax's
// refusal again); the code with its apostrophes blanked, the rate through TaxRateOfValue. Returns the
// row's ID. Raises EDatabaseError with the refusal's text; nothing is written then.
int SaveTax(TDatabase& database, const TTaxValues& values);

// The list's Delete: the code-list delete of rates (the first use found refuses, then confirm()).
TDeleteResult DeleteTax(TDatabase& database, int id, const std::function<bool()>& confirm);
