#pragma once
// Asset groups (FAssetGroups): the template of an asset's first depreciation, a method, a rate and
// the three accounts its posting needs. The methods a country offers and its default, the group
// editor's checks, and the write and delete of a group, each in one unit of work that claims the
// groups first. Descriptions need not be unique and are stored as typed (leading blanks kept); the
// method and the rate may be 0. Deleting a group leaves the assets that name it without a group.

#include <QString>
#include <vector>

class TDatabase;

// Depreciation method ids shared by groups, assets and run lines.
namespace DepreciationMethod {
inline constexpr int None = 0;
inline constexpr int StraightLine = 1;
inline constexpr int Sum = 2;
inline constexpr int Proportional = 3;
} // namespace DepreciationMethod

struct TDepreciationMethodName {
    int Id;
    const char* Name; // untranslated
};

// The methods offered in the country (its code "EE", "FI", "PL", ...), in their order; empty for a
// country without methods.
std::vector<TDepreciationMethodName> DepreciationMethods(const QString& country);
// The method a new group starts with: 1 in EE, 3 in FI, 0 elsewhere.
int DefaultDepreciationMethod(const QString& country);
// The untranslated name of a method id, empty for one no country offers.
QString DepreciationMethodName(int id);

inline const char* const AssetGroupDescriptionText = "Please fill in description";
inline const char* const AssetGroupAccountsText = "Please assign all accounts";
inline const char* const AssetGroupDeletedText = "The group was deleted by another user";

struct TAssetGroupValues {
    int Id = 0; // 0 for a new group
    QString Description;
    int MethodId = 0;
    double Percent = 0;
    int CostAccountId = 0;  // depreciation expense
    int AmortAccountId = 0; // accumulated depreciation
    int AssetAccountId = 0; // the asset's balance sheet account
};

// The editor's checks in their order: a description not blank once trimmed, then each account
// greater than 0, then the description's length. The untranslated refusal, empty when it may be saved.
QString CheckAssetGroup(const TAssetGroupValues& values);

// Writes the group (a new row or the row values.Id) in one transaction; answers its id. Raises
// EDatabaseError with the refusal (CheckAssetGroup, AssetGroupDeletedText when the edited group is
// gone); nothing is written then.
int SaveAssetGroup(TDatabase& database, const TAssetGroupValues& values);

// The group as stored; raises EDatabaseError (AssetGroupDeletedText) when it is gone.
TAssetGroupValues LoadAssetGroup(TDatabase& database, int id);

// Deletes the group; the assets that name it keep the id and show no group. False when it was gone.
bool DeleteAssetGroup(TDatabase& database, int id);
