#pragma once
// TfrmBillOpen ("frmBillOpen", "Bills"), the list of the bills on the document list frame, leading
// the bill window.

#include "app/frames/fDocumentList.h"

class TfrmBillOpen : public TfrmDocumentList {
    Q_OBJECT
public:
    explicit TfrmBillOpen(QWidget* owner = nullptr);
    ~TfrmBillOpen() override;

    TTable* const tblBills;            // the frame's rows
    bool& SuppressSync = RowChangeOff; // the frame's row-change switch

protected:
    bool EditorMayFollow() const override;
    void LocateInEditor(int id) override;
    void ShowInEditor() override;
    void RefreshEditor() override;
};

extern TfrmBillOpen* frmBillOpen;
