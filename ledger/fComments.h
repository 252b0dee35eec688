#pragma once
// TfrmComments, the comment register: browse, add, change and delete the comment texts that invoices
// and bills pick. Adding and changing go through TfrmEditComments; the rules and writes are the
// books' (ledger/uComments.h, ledger/uDeleteRecords.h).

#include "app/frames/fRegisterBase.h"

class TfrmComments : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmComments(QWidget* owner = nullptr);
    ~TfrmComments() override;

    TTable* tblComments;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    int FocusedId() const;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    // Edit, Delete and Excel are enabled exactly when there are comments.
    void SetButtons();
    void RunDialog(int id, const QString& code, const QString& comment);
};
