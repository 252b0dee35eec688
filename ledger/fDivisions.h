#pragma once
// TfrmDivisions, the departments list: browse, add, change and delete departments with their
// number series, and export the list. The dialog is TfrmEditDivisions; the rules and writes are the
// books' (ledger/uDivisions.h, ledger/uDeleteRecords.h). The reserved row with ID 1 never shows.

#include "app/frames/fRegisterBase.h"
#include "ledger/uDivisions.h"

class TTable;

class TfrmDivisions : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmDivisions(QWidget* owner = nullptr);
    ~TfrmDivisions() override;

    TTable* tblDivisions;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    // The focused department's id (0 when none).
    int FocusedDivisionId() const;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void RunDialog(const TDivisionValues* row);
    void UpdateButtons();
    // A refusal (the department was deleted by another workstation): shown, and the rows read again.
    void ShowRefusal(const QString& text);
    QString Country() const;
};

// The Delete of a code register's row: DeleteCodeListRecord with the question "Deleting record" (when
// ask), every use's message translated in the register's section; true when the row went.
bool DeleteCodeListRow(const QString& listName, int id, const QString& section, bool ask = true);
