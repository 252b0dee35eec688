#pragma once
// TfrmEditBankImport, the statement entry editor: the modal window in which one
// entry of the bank statement worklist is settled against the partner's open
// items (Debts) or given account lines with their project and cost-centre
// splits (Others). The import window creates it once, opens it for an entry
// (OpenEntry, then ShowModal) and reads the stored result from the database
// afterwards. What it shows is stored only by Close, in one unit of work
// (bankfiles/uStatementEntry.h); nothing is posted here.

#include "bankfiles/uStatementEntry.h"
#include "platform/ui/uForm.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TDBLookupBox;
class TQuery;

class TfrmEditBankImport : public TForm {
    Q_OBJECT
public:
    explicit TfrmEditBankImport(QWidget* owner = nullptr);
    ~TfrmEditBankImport() override;

    QLabel* lblName;
    QComboBox* modeCustomerVendor;
    TDBLookupBox* lookClient;
    QLabel* lblPartner;
    QLineEdit* edtAmount;
    QCheckBox* DebtFilterCheckBox;
    QTableWidget* Grid1; // open items
    QLabel* lblEttemaks;
    QLineEdit* edtEttemaks;
    QLineEdit* edtEttemaksSum;
    QTableWidget* Grid2; // account lines
    QPushButton* btnInserNewRow;
    QPushButton* btnDelRow;
    QLineEdit* edtTotal;
    QLineEdit* edtErinevus;
    QPushButton* btnClose;

    // The grids' columns.
    enum Grid1Column { colPartner, colDescription, colDeadline, colUnpaid, colAmount, colOk };
    enum Grid2Column {
        colLineDescription,
        colQuantity,
        colPrice,
        colLineAmount,
        colAccount,
        colDeclared,
        colDepartment,
        colC,
        colP
    };

    int EditMode = 0; // 0 Debts, 1 Others
    int EntryId = 0;
    double EntryAmount = 0;
    TDateTime EntryDate = 0;
    TDateTime SplitDate = 0;
    int EntryCurrencyId = 0;
    int LoadedPartnerId = -1;
    double DebtsSum = 0;
    double OthersSum = 0;
    double EntryTotal = 0;
    double EntryDifference = 0;
    std::vector<TEntryOpenItem> Items;
    std::vector<TStatementAccountLine> Lines;
    double Prepayment = 0;
    bool Stored = false; // the last Close stored the shown part

    // The opener's steps for the entry (mode 0 from the "Debts" column, 1 from
    // "Others"), then the mode's set-up; the caller shows the window modally.
    void OpenEntry(int entryId, int editMode, const QString& caption);

    int PartnerType() const;
    int PartnerId() const; // 0 none
    void SetPartner(int partnerId);

    void modeCustomerVendorPropertiesCloseUp(int type);
    void lookClientPropertiesCloseUp();
    void RecalcMessage(int lParam);
    void UpdateTotals();
    void LoadOpenItems();
    void RestoreSettlement();
    void View1OKPropertiesEditValueChanged(int row, bool ticked);
    void View1SUMMAPropertiesValidate(int row, double amount);
    void edtEttemaksSumPropertiesValidate(double amount);
    void DebtFilterCheckBoxPropertiesEditValueChanged(bool ticked);

    void btnInserNewRowClick();
    // From the toolbar it asks first.
    void btnDelRowClick(int row);
    void View2QUANTITYExit(int row, double quantity);
    void View2PRICEExit(int row, double price);
    void SetLineAccount(int row, int accountId);
    void SetLineDepartment(int row, int divisionId);
    void SetLineDeclared(int row, const QString& text);
    void SetLineDescription(int row, const QString& text);
    // The "C" (cost centres) and "P" (projects) buttons of a line.
    void SplitLine(int row, bool projectMode);

    void btnCloseClick();

protected:
    void FormKeyDown(QKeyEvent* key, bool& handled) override;
    void FormClose(TCloseAction& action) override;

private:
    QString T(const QString& text) const;
    void Say(const QString& text) const;
    TDatabase& Db() const;
    void SetUpDebts();
    void SetUpOthers(bool fee);
    void SetPartnerEditable(bool editable);
    void ShowItems();
    void ShowLines();
    void AdoptItemPartner(int row);
    int CountStored(bool accountLines) const;

    TQuery* FPartners;
    bool FFilling = false;
    bool FShowAllHandler = false;
    int FPreviousType = 0;
    QString FEntryDescription;
};
