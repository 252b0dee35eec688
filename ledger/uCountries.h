#pragma once
// Countries: the COMBO rows of Type "country" that are live (Deleted "-"). The code comes from the
// built-in ISO list (ledger/uISO3166Countries.h) and is unique over every COMBO row of any type;
// the name is required; ValueFloat 1 marks an EU member. Partners keep the row's Autoinc.

#include <QString>

class TDatabase;

inline const char* const CountryNoCodeText = "Please select country code";
inline const char* const CountryEmptyText = "Some of the required fields are still empty. Can not save";
inline const char* const CountryTakenText = "The same code already exists. Can not save";
inline const char* const CountryDeletedText = "The country was deleted by another user";

struct TCountryValues {
    int Id = 0;   // Autoinc; 0 for a new row
    QString Code; // the chosen list entry's code; empty when none is chosen
    QString Name;
    bool EUMember = false;
};

// The dialog's checks in their order; the first refusal (untranslated, section "Countries"), empty
// when the values may be saved.
QString CheckCountry(TDatabase& database, const TCountryValues& values);

// Writes the country in one transaction that holds the write lock from before its checks; returns
// its Autoinc. Raises EDatabaseError with the refusal's text, or CountryDeletedText when the edited
// row is gone.
int SaveCountry(TDatabase& database, const TCountryValues& values);
