#pragma once
// The company-wide settings of the VAT declarations (USERSETTINGS "taxdeclaration-..."): the
// declaration period in Finland and Poland, and in Poland the taxpayer data of the declaration. A
// stored value that is not one of the known whole numbers selects the first period, or the taxpayer
// type "Not assigned". A Polish save without a taxpayer type writes nothing; a save elsewhere writes
// only the period.

#include <QString>
#include <QStringList>

class TDatabase;

inline const char* const TaxPeriodKey = "taxdeclaration-period";
inline const char* const TaxDepartmentKey = "taxdeclaration-taxdepartment";
inline const char* const TaxCompanyNameKey = "taxdeclaration-companyname";
inline const char* const TaxPersonName1Key = "taxdeclaration-personname1";
inline const char* const TaxPersonName2Key = "taxdeclaration-personname2";
inline const char* const TaxPhoneKey = "taxdeclaration-phone";
inline const char* const TaxPayerTypeKey = "taxdeclaration-payertype";
inline const char* const TaxPayerTypeMissingText = "Please select the taxpayer type";

// The period list of the country, untranslated: FI three entries, PL two, elsewhere one.
QStringList TaxPeriodCaptions(const QString& country);
// The entry a stored period selects: "1" the first, "3" the second, "12" the third (when the list has
// it), anything else the first.
int TaxPeriodIndexOf(const QString& stored, int entries);
// The stored period of an entry: "3" for the second, "12" for the third, "1" otherwise.
QString TaxPeriodOfIndex(int index);
// The entry a stored taxpayer type selects: "1" the first, "2" the second, anything else the third
// ("Not assigned").
int TaxPayerIndexOf(const QString& stored);

struct TTaxDeclarationSettings {
    int PeriodIndex = 0;
    QString TaxDepartment, CompanyName, GivenName, Surname, Phone;
    int PayerIndex = 2; // 0 type 1, 1 type 2, 2 not assigned
};

TTaxDeclarationSettings LoadTaxDeclarationSettings(TDatabase& database, const QString& country);

// Saves the settings of the country in one transaction; returns the refusal (untranslated), empty when
// saved. Texts are trimmed.
QString SaveTaxDeclarationSettings(TDatabase& database, const QString& country,
                                   const TTaxDeclarationSettings& settings);
