#pragma once
// Fixed assets (FASSETS): the card's input rules, its Save, the marking of the depreciation runs a
// change makes stale (AMORT.NOTOK = 'X': the run must be saved again), and Delete.
//
// Save checks in this order, the first that fails refuses and nothing is written:
//  1. the name is no other asset's; 2. a start date is given; 3. the start is not before the
//  earliest run's start; 4. a cost other than 0, and a depreciation to start not above a positive
//  cost; 5. an asset not yet depreciated takes a group
//  while groups exist; 6. a new asset starting on or before the latest run's end asks whether to go
//  on ("No" stops without saving); 7. a written-off date is not before the latest run's end;
//  8. a written-off date changed is noted; 9. for an asset with run lines, a changed start, and a
//  changed cost or depreciation to start, each ask whether to keep the change ("No" puts the
//  value(s) back as opened, the rest is saved); 10. then the row is written.
// The card writes only the fields it edits: the copy of the latest run line (LASTAMORT up to
// ASSETACCOUNTID) belongs to the run window, so a run saved meanwhile on another workstation keeps
// its copy. The save claims the runs, then the assets (AssetClaims), so that the run dates, the name
// check and the asset still being there hold until it commits; a run save takes the same claims in
// the same order. The runs the change makes stale are marked in the same unit of work.

#include <QDate>
#include <QString>
#include <optional>

class TDatabase;

// The subjects every save of an asset or of a depreciation run claims, in this order.
inline const char* const AssetClaims[] = {"AMORT", "FASSETS"};

// The largest amount or rate the card takes; a greater one (or a text that is not a number)
// becomes 0.
inline constexpr double AssetInputLimit = 1e8;

namespace AssetText {
inline const char* const NameTaken = "Asset with the same name already exists. Can not save";
inline const char* const NoStart = "Please enter depreciation starting date";
// Followed by " - " and the earliest run start as a short date.
inline const char* const StartBeforeRuns =
    "Depreciation starting date can not be set earlier than the first depreciation of this item";
inline const char* const NoPrice = "Please enter acquisition cost";
// A book value below zero would make every run charge less than nothing.
inline const char* const StartAboveCost =
    "Depreciation to start can not be greater than Acquisition Cost. Can not save";
inline const char* const NoGroup = "Please assign asset group in first depreciation settings";
// Asked once by the card of an asset not yet depreciated while no group exists: without one its first
// run has neither method nor accounts.
inline const char* const NoGroupsYet =
    "No asset groups exist yet: the asset's first depreciation takes its method and accounts from its "
    "group (\"First Deprecation Settings\", \"Asset Group:\"). Open the asset groups now?";
// The question of a new asset starting on or before the latest run's end; its two lines.
inline const char* const ResaveQuestion =
    "Depreciation starting date requires re-saving earlier depreciations.";
inline const char* const ContinueQuestion = "Do you want to continue?";
inline const char* const WrittenOffBeforeRuns =
    "Written off date cannot be earlier than the last amortization. "
    "Delete the amortization or change the Written off date.";
inline const char* const StartChangeQuestion = "By changing depreciation starting date you have to re-save "
                                               "earlier depreciations. Do you want to save your changes?";
inline const char* const CostChangeQuestion =
    "By changing aquisition cost or depreciation to start value you have to re-save earlier depreciations. "
    "Do you want to save your changes?";
inline const char* const ActiveDepreciations =
    "Can not delete as this asset has current active depreciations. To delete, please set all "
    "depreciation amounts to zeros";
inline const char* const Deleted = "The fixed asset was deleted by another user";
} // namespace AssetText

// A number typed into an amount or rate field, read as every number field reads it (ReadTypedNumber,
// platform/rtl/uTypedNumber.h): a text that is no number (also one that may mean two), or one past
// AssetInputLimit either way, becomes 0; AssetInputLimit itself stays.
double AssetNumberInput(const QString& text);
// A name as typed: every apostrophe becomes a blank.
QString AssetNameInput(const QString& text);

// The fields the card edits.
struct TAssetValues {
    int Id = 0; // 0: a new asset, written at Save
    QString Code;
    QString Name;
    double Price = 0;      // acquisition cost
    double PriceStart = 0; // depreciation accumulated before the start
    QDate Purchased;
    QDate Start;
    QDate End; // written off; null while in use
    QString Voucher;
    QString Notes;
    int GroupId = 0; // 0: none
    double FirstPercent = 0;
    bool operator==(const TAssetValues&) const = default;
};

// The copy of the asset's line in its latest depreciation run, shown read-only by the card.
struct TAssetLastRun {
    QString LastAmort; // empty: never depreciated
    QDate LastAmortDate;
    double ValueLastYear = 0, ValueBefore = 0, ValueAfter = 0, Percent = 0, PeriodSum = 0;
    int MethodId = 0, DivisionId = 0, LossAccountId = 0, AmortAccountId = 0, AssetAccountId = 0;
};

struct TAssetCard {
    TAssetValues Values;
    TAssetLastRun Last;
};

// The asset as stored; raises EDatabaseError (AssetText::Deleted) when it is gone.
TAssetCard LoadFixedAsset(TDatabase& database, int id);

// What the card keeps as it was shown (checkPrice, checkKulum, checkStart, checkEnd). A new asset
// opens with cost 0.
struct TAssetOpening {
    double Price = 0;
    double PriceStart = 0;
    QDate Start;
    QDate End;
};
TAssetOpening OpeningOf(const TAssetValues& values);

// What Save judges besides the card's values, read from the books.
struct TAssetRunFacts {
    bool NameTaken = false;   // another asset has the name
    QDate EarliestRunStart;   // null: no run
    QDate LatestRunEnd;       // null: no run
    bool HasRunLines = false; // a run holds a line of the asset
    bool GroupsExist = false; // the group field offers something
    bool GroupExists = false; // the asset's group is one of them
    bool Depreciated = false; // the asset's LASTAMORT is set: the first-depreciation page is hidden
};
TAssetRunFacts ReadAssetRunFacts(TDatabase& database, const TAssetValues& values);

enum class TAssetQuestion { None, StartsInRuns, KeepStartChange, KeepCostChange };
enum class TAssetPage { General, LastDepreciation, FirstDepreciation };

// The answers given so far; a question without one stops the check with that question.
struct TAssetSaveAnswers {
    std::optional<bool> StartsInRuns;    // step 6: go on
    std::optional<bool> KeepStartChange; // step 9.1
    std::optional<bool> KeepCostChange;  // step 9.2
    void Answer(TAssetQuestion question, bool yes);
};

// The outcome of the checks: a refusal, a question to ask (then check again with its answer), a stop
// without a word (step 6 answered "No"), or the values to write with the result flags.
struct TAssetSaveCheck {
    QString Refusal;   // untranslated, empty: not refused
    QDate RefusalDate; // StartBeforeRuns: the earliest run start, shown after " - "
    TAssetPage Page = TAssetPage::General;
    bool FocusName = false;
    bool FocusPriceStart = false;
    TAssetQuestion Question = TAssetQuestion::None;
    bool Stopped = false;
    // When it may be written:
    TAssetValues Values;            // with the answers' "No" put back
    bool CostChanged = false;       // vajabupdatet
    bool StartChanged = false;      // algusmuudeti
    bool WrittenOffChanged = false; // vajabmahakandmist
    bool MayWrite() const { return Refusal.isEmpty() && Question == TAssetQuestion::None && !Stopped; }
};

// Save's steps 1 to 9 on plain values (facts from ReadAssetRunFacts).
TAssetSaveCheck CheckAssetSave(const TAssetValues& values, const TAssetOpening& opening,
                               const TAssetRunFacts& facts, const TAssetSaveAnswers& answers);

// The question's text as shown (untranslated; StartsInRuns has two lines).
QString AssetQuestionText(TAssetQuestion question);

// Which runs a saved change makes stale.
struct TAssetRunMarks {
    int AssetId = 0;
    bool IsNew = false;
    QDate Start, OpeningStart;
    QDate End, OpeningEnd;
    bool CostChanged = false, StartChanged = false, WrittenOffChanged = false;
};
// Marks the runs: a new asset, every run ending on or after its start; a changed cost, every run
// holding the asset; a changed start, every run ending on or after the earlier of the two starts; a
// changed written-off date: removed, every run starting after the old date; set or moved earlier,
// the runs holding the asset that start after the new date; moved later, every run starting after
// the old date up to the new one.
void MarkStaleRuns(TDatabase& database, const TAssetRunMarks& marks);
// Marks every run that holds a line of the asset (inside the caller's unit of work).
void MarkRunsOfAsset(TDatabase& database, int assetId);
// The same as a unit of its own, under the runs' claim.
void MarkAssetRunsStale(TDatabase& database, int assetId);

// Save's checks alone, on the facts as they stand now and with the answers given; nothing is written.
// Raises as SaveFixedAsset does. The card runs them before it offers anything of its own, so that a
// refused card asks nothing else.
TAssetSaveCheck CheckFixedAsset(TDatabase& database, const TAssetValues& values, const TAssetOpening& opening,
                                const TAssetSaveAnswers& answers);

// Save in register mode: in one transaction under AssetClaims, the facts read again, the checks run
// with the answers given, the card's fields written (a new asset inserted now), and the stale runs
// marked. A check that refuses, stops or needs an answer writes nothing and comes back as it is (ask
// and call again). Raises EDatabaseError for a text its column cannot hold and for an asset deleted
// meanwhile (AssetText::Deleted). The values written carry the new asset's id.
TAssetSaveCheck SaveFixedAsset(TDatabase& database, const TAssetValues& values, const TAssetOpening& opening,
                               const TAssetSaveAnswers& answers);

// The refusal of deleting the asset (AssetText::ActiveDepreciations while its run lines' expenses
// do not sum to 0), empty when it may go.
QString AssetDeleteRefusal(TDatabase& database, int id);
// Deletes the asset with its run lines in one transaction under AssetClaims, the sum read again
// there. Raises EDatabaseError with the refusal, or AssetText::Deleted when it is gone.
void DeleteFixedAsset(TDatabase& database, int id);
