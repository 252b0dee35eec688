#pragma once
// TfrmTaxDeclAccounts ("Accounts assignment"): the accounts of one account-based line of the VAT
// declaration being edited. It lists the detail accounts of types liability, revenue and cost that
// are not excluded, plus those already on the line; "Close" refuses an account another line uses and
// otherwise stores the ticked ones on the line as "id,id" in code order.

#include "platform/ui/uForm.h"

#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class TDatabase;

class TfrmTaxDeclAccounts : public TForm {
    Q_OBJECT
public:
    TfrmTaxDeclAccounts(QWidget* owner, TDatabase& database, int lineId, int focusAccountId = 0);

    QLabel* lblHelp1;
    QLabel* lblHelp2;
    QTableWidget* cxAccounts; // CHECKED, CODE, NAME; the ID in the first cell's data
    QPushButton* btnClose;

    int LineId = 0;
    int FocusAccountId = 0;

    struct TAccountRow {
        int Id = 0;
        QString Code, Name;
        bool Checked = false;
    };
    std::vector<TAccountRow> qAccounts;

    void OpenAccountList();
    void TickListedAccounts();
    bool CheckAccountsUnique();
    void StoreAccountList();
    void FormShow();
    void btnCloseClick();

    // The row the list stands on (its account id), and ticking by account id.
    int CurrentAccountId() const;
    void SetChecked(int accountId, bool checked);

private:
    void ShowRows();
    std::vector<int> Ticked() const;
    TDatabase& FDatabase;
    QString FLineList;
};
