#pragma once
// TfrmSalesTaxCode ("frmSalesTaxCode", "Sales Tax Code"), the modal card of one sales tax code. It
// edits a working copy in two memory tables of its own (the header tblmem<n> and the dated rates
// tblMemDetails<n>, n the card's number), dropped when it closes; Save writes the code through the
// books (tax/uSalesTaxCodes.h) in one transaction.

#include "platform/ui/uForm.h"
#include "tax/uSalesTaxCodes.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class TDataSource;
class TDBGrid;
class TMemTable;

class TfrmSalesTaxCode : public TForm {
    Q_OBJECT
public:
    // id 0: a new code.
    explicit TfrmSalesTaxCode(int id, QWidget* owner = nullptr);
    ~TfrmSalesTaxCode() override;

    QLineEdit* edtName;
    QComboBox* edtTaxCollector; // item data: CONTACTS.AUTOINC (0: none)
    QComboBox* edtAccount;      // item data: ACCOUNTS.ID (0: none)
    TDBGrid* grdRates;
    QPushButton *btnOk, *btnCancel, *btnInsertRow, *btnDeleteRow, *btnHelp;
    TMemTable *tblMem, *tblMemDetails;
    bool Saved = false;
    int SavedId = 0;

    // The memory tables' names.
    QString HeaderTableName() const;
    QString RatesTableName() const;

    void btnOkClick();
    void btnCancelClick();
    // A rate row of rate 0 numbered after the others.
    void btnInsertRowClick();
    void btnDeleteRowClick();
    // The rows' values as the card holds them (any pending edit stored first).
    TSalesTaxCodeValues Values();
    // Tab or Enter in the rate grid: on the rate column to the next row, a new one after the last;
    // true when handled.
    bool GridKey(QKeyEvent* key);

protected:
    void FormClose(TCloseAction& action) override;
    // Tab or Enter in the fields: name to collector, collector and account to the rate grid.
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    void LoadCode(TSalesTaxCodeValues values);
    void StorePending();
    // After a rate row is stored: its rate kept within 0 to 100, the rows numbered by date.
    void RateRowPosted();
    int FId;
    int FRowCounter = 1;
    bool FRenumbering = false;
    TDataSource* FSource;
};

// Opens the card modally; the saved code's ID, nothing when cancelled.
std::optional<int> OpenSalesTaxCodeCard(int id);
