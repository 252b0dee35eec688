#pragma once
// TfrmBatchCodes, the transaction codes: browse, add, change and delete the codes journal batches
// carry. Adding and changing go through the code dialog TfrmEditBase (ledger/fEditBase.h) and the
// data module's CodeEdit fields; the rules and writes are the books' (ledger/uBatchCodes.h,
// ledger/uDeleteRecords.h). The row with ID 1 is never edited or deleted.

#include "app/frames/fRegisterBase.h"

class TfrmBatchCodes : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmBatchCodes(QWidget* owner = nullptr);
    ~TfrmBatchCodes() override;

    TTable* tblBatchCodes;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    int FocusedId() const;

protected:
    void FormCreate() override;

private:
    void RunDialog(int id, const QString& code, const QString& name);
};
