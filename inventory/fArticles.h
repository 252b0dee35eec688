#pragma once
// TfrmArticles, the list of items and services: browse in the mode the main window's commands set
// (sales, purchases, inventory), add and change items through the item card and delete those no
// document uses. The rules and writes are the books' (inventory/uArticles.h, app/uQuickAdd.h).

#include "app/frames/fRegisterBase.h"
#include "app/uQuickAdd.h"

#include <optional>

class TTable;

class TfrmArticles : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmArticles(QWidget* owner = nullptr);
    ~TfrmArticles() override;

    TTable* tblArticles;
    // The mode applied last (100 at creation).
    int AppliedMode = 100;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;
    // Applies the main window's ItemsViewMode when it changed since the last activation.
    void ApplyModeFilter();

    int FocusedItemId() const;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormActivate() override;

private:
    void UpdateButtons();
    void AfterChange(int id);
};

// The item card for a quick-add from a document's item look-up (app/uQuickAdd.h's OpenItemCard).
std::optional<QStringList> OpenQuickAddItemCard(const TQuickAddItemCard& card);
