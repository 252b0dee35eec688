#pragma once
// TfrmBankCom: the payment order list. It lists the orders of one own bank account (or of all), lets
// the user tick the orders of the next payment file (written through at once) and shows their total,
// opens the order editor for a new or an existing order (under the edit lock), deletes orders with
// their reservations, and writes the ticked orders as the credit-transfer file of the country.

#include "bankfiles/uCreditTransfer.h"
#include "bankfiles/uPaymentOrderList.h"
#include "platform/ui/uForm.h"

#include <QString>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableWidget;
class TDBLookupBox;
class TDocumentLock;
class TQuery;

class TfrmBankCom : public TForm {
    Q_OBJECT
public:
    explicit TfrmBankCom(QWidget* owner = nullptr);
    ~TfrmBankCom() override;

    // An order to open for editing when the window is shown (the linked-documents pop-up); 0 for none.
    int BankComOpenId = 0;
    // The order whose row is painted light red (its fault is being told); 0 for none.
    int HighlightedPaymentOrderId = 0;
    int LockedPaymentOrderId = 0;
    // The list (MEMBPAYMENTS) and the chosen bank account (0: all).
    std::vector<TPaymentOrderListRow> Rows;
    int BankId() const;
    void SetBankId(int bankId);
    // Where the proposed file goes; the user's desktop when empty.
    QString DesktopFolder;
    // The clock of the file (tests fix it); now when invalid.
    QDateTime Now;

    TDBLookupBox* lstBank;
    QLineEdit* edtCurrency;
    QTableWidget* OpenGrid;
    QLineEdit* edtSum;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QPushButton* btnRefresh;
    QPushButton* btnOK;
    TDocumentLock* Lock;

    void btnRefreshClick();
    void btnCalcSumClick();
    void OpenGridDOPAYPropertiesEditValueChanged(int row, bool ticked);
    void cxExtLookupComboBox1PropertiesCloseUp();
    void lstBankExit();
    void btnNewClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnOKClick();
    void CreateFileEE();
    void CreateFileFI();
    // The row of an order in the grid; -1 when not listed.
    int RowOf(int orderId) const;
    int CurrentId() const;
    void FocusOrder(int orderId);

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;
    void FormClose(TCloseAction& action) override;

private:
    QString Tr(const QString& text) const;
    QString UserName() const;
    bool RightDenied() const;
    void ShowRows();
    void Paint();
    void ShowCurrency();
    void ShowEditor(bool newOrder);
    void AfterEditor();
    void CreateFile(const QString& country);
    void Highlighted(int orderId, const QString& message);

    TQuery* FBanks = nullptr;
    bool FFilling = false;
};

extern TfrmBankCom* frmBankCom;
