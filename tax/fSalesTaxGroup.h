#pragma once
// TfrmSalesTaxGroup ("frmSalesTaxGroup", "Sales Tax Group editing"), the modal card of one sales tax
// group. Its members are a working copy in a memory table of its own ("frmSalesTaxGroup" and the
// card's number), dropped when it closes; Save writes the group through the books
// (tax/uSalesTaxCodes.h) in one transaction.

#include "platform/ui/uForm.h"
#include "tax/uSalesTaxCodes.h"

#include <optional>

class QLineEdit;
class QPushButton;
class TDataSource;
class TDBGrid;
class TMemTable;
class TTable;

class TfrmSalesTaxGroup : public TForm {
    Q_OBJECT
public:
    explicit TfrmSalesTaxGroup(int id, QWidget* owner = nullptr);
    ~TfrmSalesTaxGroup() override;

    QLineEdit* edtName;
    TDBGrid* grdCodes;
    QPushButton *btnSave, *btnCancel, *btnInsertRow, *btnDeleteRow, *btnHelp;
    TMemTable* tblMembers;
    bool Saved = false;
    int SavedId = 0;

    QString MembersTableName() const;
    void btnSaveClick();
    void btnCancelClick();
    void btnInsertRowClick();
    void btnDeleteRowClick();
    // Sets the current member row's code (0: none), as the grid's lookup does.
    void SetCurrentCode(int codeId);
    TSalesTaxGroupValues Values();
    // Tab or Enter in the grid: from a row that has a code to the next row, an empty one appended
    // after the last; true when handled.
    bool GridKey(QKeyEvent* key);
    // The code list offered by the lookup: on, only the codes that no row holds yet.
    void CodeListFilter(bool on);

protected:
    // Tab or Enter in "Name:" moves to the grid's first row and column.
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    void StorePending();
    int FId;
    TDataSource* FSource;
    TTable* FCodes;
};

std::optional<int> OpenSalesTaxGroupCard(int id);
