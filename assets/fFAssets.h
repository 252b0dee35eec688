#pragma once
// TfrmFAssets, the fixed-asset register: the assets with their cost, dates and value after the
// latest run, footers of count and sums, assets written off hidden until the filter is lifted, and
// New, Edit, Delete and Excel. The card (TfrmEditFAsset) saves an asset together with the runs the
// change makes stale; Delete goes through the books (assets/uFixedAssets.h).

#include "app/frames/fRegisterBase.h"

#include <QHash>
#include <functional>

class TTable;

class TfrmFAssets : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmFAssets(QWidget* owner = nullptr);
    ~TfrmFAssets() override;

    // Reads the run window's run table again after a change here; empty until that window sets it.
    static std::function<void()> RunTableChanged;

    TTable* tblFAssets;
    QPushButton* btnWrittenOff; // the written-off filter: on hides the assets written off

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;
    // Marks every run that holds the focused asset for saving again.
    void btnNotOKClick();
    void SetWrittenOffShown(bool shown);
    bool WrittenOffShown() const { return FWrittenOffShown; }

    int FocusedAssetId() const;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void AfterChange(int id);
    void UpdateButtons();
    QHash<int, QString> FAccountCodes, FDivisionCodes;
    bool FWrittenOffShown = false;
};
