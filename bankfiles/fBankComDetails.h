#pragma once
// TfrmBankComDetails: the payment order editor, one modal window that makes a new order or changes a
// saved one. The header names the own bank account paid from, the date and the payee; the upper grid
// offers the payee's open items (ticked or given an amount), the lower grid takes free lines to
// ledger accounts. Save checks and writes through the books (uPaymentOrderSave); the window keeps the
// order being edited in plain working copies. A click on the payee's name opens the vendor's card; the
// payee list carries the strip that adds a new vendor. The grids' column layouts are kept in
// "grid_Payment21.ini" and "grid_Payment22.ini" in the private folder.

#include "bankfiles/uPaymentOrder.h"
#include "bankfiles/uPaymentOrderSave.h"
#include "platform/ui/uForm.h"

#include <QString>
#include <QStringList>
#include <vector>

class QCheckBox;
class QKeyEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataSource;
class TDBGrid;
class TDBLookupBox;
class TGridColumn;
class TMemTable;
class TQuery;

class TfrmBankComDetails : public TForm {
    Q_OBJECT
public:
    explicit TfrmBankComDetails(QWidget* owner = nullptr);
    ~TfrmBankComDetails() override;

    // How the caller opens the editor: a new order (with the bank to preselect, 0 for none) or the
    // order put into the data module's FOR_BANKCOMDETAILS.
    bool NewOrder = true;
    int PreselectedBankId = 0;
    // After the editor closed: the order just saved (0 when none) and its own bank account.
    int SavedOrderId = 0;
    int SavedBankId = 0;
    // "Show all debts" as last left (kept between showings).
    bool ShowAllDebts = false;
    // Today as the window sees it (tests fix it).
    TDateTime Today = 0;

    // The order being edited (MEM) and the grids' rows (DETAILS, WITH).
    TPaymentOrderHeader Header;
    std::vector<TPaymentOrderItem> Details;
    std::vector<TPaymentOrderAccountLine> With;

    // Components.
    TDBLookupBox* lstBankAccount;
    QLineEdit* edtBankAccount;
    QLineEdit* edtDocNo;
    QLineEdit* datDate;
    QLineEdit* edtSum;
    QLineEdit* edtCurrency;
    QLineEdit* edtRate;
    QComboBox* modeCustomerVendor;
    TDBLookupBox* lookClient;
    QLabel* edtCustomerName;
    QLineEdit* mem;
    QLabel* edtBankLabel;
    QLineEdit* edtReference;
    QCheckBox* DebtFilterCheckBox;
    // The grids over the working copies of the open items (DETAILS) and of the account lines (WITH);
    // what is typed into a cell goes on to Details and With at once.
    TDBGrid* Grid1;
    TDBGrid* Grid2;
    TMemTable* tblDetails;
    TMemTable* tblWith;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QPushButton* btnInsertNewRow;
    QPushButton* btnDelRow;

    // Handlers.
    void lstBankAccountEnter();
    void lstBankAccountExit();
    void lstBankAccountPropertiesCloseUp();
    void datDateExit();
    void lookClientPropertiesCloseUp();
    void CheckAccountNumber();
    void memPropertiesChange();
    void edtReferencePropertiesChange();
    void DebtFilterCheckBoxPropertiesEditValueChanged();
    void doEditModeClick();
    void btnDoEditModeClick();
    // Ticking a line of the upper grid on or off.
    void View1OKPropertiesEditValueChanged(int row, bool ticked);
    // An amount typed on a line: false (and the refusal shown) when it is refused.
    bool View1SUMMAPropertiesValidate(int row, double amount);
    void TakeAccountFromLine(int row);
    // The drill-down of a line's description: its bill in the linked-documents pop-up, its journal
    // transaction or declaration opened at once.
    void View1DESCRIPTIONPropertiesButtonClick(int row);
    void btnInsertNewRowClick();
    void btnDelRowClick();
    void View2QUANTITYPropertiesValidate(int row, double quantity);
    void View2PRICEPropertiesValidate(int row, double price);
    void btnFindSumAdvancedClick();
    void btnSaveClick();
    void btnCancelClick();
    void Action2Execute();
    // The payee's card (a click on its name): when saved, the name shown again and the order's empty
    // account and reference numbers filled from it.
    void PaintBoxVendorKlikkClick();
    // The payee list dropped down: the quick-add strip below it, and this window the one that takes
    // the vendor it adds.
    void lookClientPropertiesPopup();
    // Whether a vendor added from the strip is this window's (its payee list asked for the strip).
    bool TakesQuickAddedVendor() const;
    // A vendor added from the strip becomes the payee as if chosen from the list.
    void PutNewPartner(int partnerId);
    QString LayoutPath(const char* file) const;
    // The save behind Save and the closing question: true when the order was saved.
    bool SaveOrder();

    bool SaveSucceeded() const { return FSaveSucceeded; }
    bool VendorColumnShown() const;
    // The bank codes read from "bankcodes.txt" at creation.
    QStringList BankCodes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FormCreate() override;
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;

private:
    QString Tr(const QString& text) const;
    TPaymentOrderListQuery ListQuery() const;
    void ShowHeader();
    void ShowGrids();
    void BuildGrids();
    void OpenGridTables();
    // A cell typed into the lower grid: the line's value taken from its row.
    void Grid2Changed(TGridColumn* column);
    // Tab or Enter in the lower grid's account column or last column: the next line, a new one after
    // the last.
    void Grid2NextLine(QKeyEvent* key, bool& handled);
    void SetPayee(int partnerId, bool fillEmptyOnly);
    void AdoptLinePayee(int row);
    void ReleaseLock();
    void LoadBanksAndPayees();
    // What a save would write (header, amounts, free lines) as text, to tell a stored order changed.
    QString OrderState() const;

    TQuery* FBanks = nullptr;
    TQuery* FPayees = nullptr;
    TQuery* FAccounts = nullptr;
    TQuery* FDivisions = nullptr;
    int FCounter = 0;
    bool FSaved = false;
    bool FCancelled = false;
    bool FSaveSucceeded = true;
    bool FSaving = false;
    bool FCurrencyChanged = false;
    bool FFilling = false;
    bool FQuickAddAsked = false;
    bool FPuttingPartner = false;
    int FArchiveBatchCodeId = -1;
    TPaymentOrderDocuments FSavedDocuments;
    QString FShownState; // OrderState() of a stored order as it was opened
};

extern TfrmBankComDetails* frmBankComDetails;

struct TQuickAddHooks;
// Chains the quick-add's PutPartner: a vendor added from the strip of the payee list of the order
// editor (tag 6, the strip it shares with the bank payment) goes to the editor when it asked for the
// strip; every other hand-over goes on to the hook set before.
void ChainPaymentOrderQuickAdd(TQuickAddHooks& hooks);
