#pragma once
// TfrmInventoryOpen ("frmInventoryOpen", "Inventory Journal Transactions"), the list of the inventory
// documents by date on the document list frame, leading the inventory window. It keeps its own rows.

#include "app/frames/fDocumentList.h"

class TfrmInventoryOpen : public TfrmDocumentList {
    Q_OBJECT
public:
    explicit TfrmInventoryOpen(QWidget* owner = nullptr);
    ~TfrmInventoryOpen() override;

    TTable* const tblInventory; // the frame's rows

protected:
    bool EditorMayFollow() const override;
    void LocateInEditor(int id) override;
    void ShowInEditor() override;
    void RefreshEditor() override;
};

extern TfrmInventoryOpen* frmInventoryOpen;
