#pragma once
// TfrmEditFAsset, the fixed-asset card, in one of two modes:
// - register mode: the asset's general data and its first-depreciation settings are edited; Save
//   writes them with the runs they make stale (SaveFixedAsset, assets/uFixedAssets.h); a new asset
//   is written only then, so Cancel leaves nothing behind;
// - run-line mode: the asset is shown read-only and its line of the run being edited is changed
//   (method, rate or period expense, department, accounts); the run window keeps the line, and its
//   recalculation is reached through RecalculateRunLine.
// The card closes only through Save or Cancel. Its results stay for the caller to read.

#include "app/frames/fRegisterCard.h"
#include "assets/uFixedAssets.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TDBDateEdit;

enum class TAssetCardMode { Register, RunLine };

// The run line as the card edits it in run-line mode.
struct TAssetRunLine {
    TAssetLastRun Line;
    double Price = 0; // the acquisition cost the run uses
};

class TfrmEditFAsset : public TRegisterCard {
    Q_OBJECT
public:
    TfrmEditFAsset(QWidget* owner, TAssetCardMode mode);
    ~TfrmEditFAsset() override;

    // The run window's recalculation of its current line (btnCalcInMem); empty until a run window
    // connects it, and the card then says that it is not available.
    static std::function<void(TfrmEditFAsset&)> RecalculateRunLine;

    // Register mode: the asset to edit (0: a new one).
    void LoadAsset(int id);
    // Run-line mode: the asset shown read-only, and its line of the run.
    void LoadRunLine(const TAssetCard& asset, const TAssetRunLine& line);

    TAssetValues Values() const;
    TAssetRunLine RunLine() const;
    TAssetCardMode Mode() const { return FMode; }

    QLineEdit* edtName;
    QLineEdit* edtPrice;
    QTabWidget* pgcPages;
    QWidget *tabGeneral, *tabLast, *tabFirst;
    TDBDateEdit* edtPurchased;
    TDBDateEdit* edtStart;
    QLineEdit* edtPriceStart;
    TDBDateEdit* edtEnd;
    QLineEdit* edtVoucher;
    QPlainTextEdit* memNotes;
    QLabel* lblLastAmort;
    QLineEdit *edtLastAmort, *edtValueBefore, *edtValueAfter;
    QLabel* lblMethod;
    QComboBox* edtMethod;
    QLineEdit *edtPercent, *edtPeriodSum;
    QLabel* lblDivision;
    QComboBox *edtDivision, *edtLossAccount, *edtAmortAccount, *edtAssetAccount;
    QComboBox* edtFAssetGroup;
    QPushButton* btnOpenGroups;
    QLabel *lblGroupAssetAccount, *lblGroupAmortAccount, *lblGroupCostAccount, *lblGroupMethod;
    QLineEdit* edtFirstPercent;
    QLabel* lblRecalcUnavailable;

    // Results: "ok" or "cancel"; "jaah" when set.
    QString indi, vajabupdatet, algusmuudeti, vajabmahakandmist;
    QDate checkStart, checkEnd;
    double checkPrice = 0, checkKulum = 0;

    void btnOKClick() override;
    void cxButton1Click();
    void btnOpenGroupsClick();
    void edtMethodPropertiesCloseUp();
    void edtPercentExit();
    void edtFAssetGroupPropertiesEditValueChanged();
    void edtFAssetGroupPropertiesCloseUp();

protected:
    void FormCloseQuery(bool& canClose) override;

private:
    QLineEdit* AmountEdit(const char* name);
    // Fills the fields; price is the cost shown (the line's in run-line mode).
    void ShowCard(const TAssetValues& values, const TAssetLastRun& line, double price);
    void FillGroups(int keep);
    void ShowDepartments();
    void ApplyMode();
    void Recalculate();
    bool Ask(TAssetQuestion question);
    // Offers the group list when no group exists yet; true when it was opened.
    bool OfferGroups();
    bool FGroupsOffered = false;
    void Refuse(const TAssetSaveCheck& check);
    TAssetCardMode FMode;
    TAssetValues FLoaded;
    TAssetLastRun FLast;
    bool FMayClose = false;
};
