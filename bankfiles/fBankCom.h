#pragma once
// TfrmBankCom: the payment order list. It lists the orders of one own bank account (or of all), lets
// the user tick the orders of the next payment file (written through at once) and shows their total,
// opens the order editor for a new or an existing order (under the edit lock), deletes orders with
// their reservations, exports the list to a spreadsheet, and writes the ticked orders as the
// credit-transfer file of the country. The grid shows the memory table MEMBPAYMENTS, a copy of the
// rows read; its column layout is kept in "grid_openBankCom.ini" in the private folder.

#include "bankfiles/uCreditTransfer.h"
#include "bankfiles/uPaymentOrderList.h"
#include "platform/ui/uForm.h"

#include <QColor>
#include <QString>
#include <vector>

class QLineEdit;
class QPushButton;
class TDBGrid;
class TDBLookupBox;
class TDocumentLock;
class TGridColumn;
class TMemTable;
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
    TDBGrid* OpenGrid;
    TMemTable* tblMemMain; // MEMBPAYMENTS, the rows the grid shows
    QLineEdit* edtSum;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QPushButton* btnExcel;
    QPushButton* btnRefresh;
    QPushButton* dxBarButton1; // Help
    QPushButton* btnOK;
    TDocumentLock* Lock = nullptr;

    void btnRefreshClick();
    void btnCalcSumClick();
    void OpenGridDOPAYPropertiesEditValueChanged(int row, bool ticked);
    void cxExtLookupComboBox1PropertiesCloseUp();
    void lstBankExit();
    void btnNewClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnOKClick();
    // The grid's rows to an .xlsx file chosen in the save dialog (proposed in the desktop folder as
    // the caption, a blank and today's date), then opened; false when cancelled or not written.
    bool btnExcelClick();
    void dxBarButton1Click();
    // The background of a grid row (light red while its order's fault is being told).
    QColor RowColor(int row) const;
    QString LayoutPath() const;
    void CreateFileEE();
    void CreateFileFI();
    // The row of an order in the grid; -1 when not listed.
    int RowOf(int orderId) const;
    int CurrentId() const;
    // The focused order as read; null when none.
    const TPaymentOrderListRow* CurrentRow() const;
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
    // Writes an order's tick through and shows it; an order gone meanwhile is told and the list read
    // again.
    void WriteToPay(int orderId, bool ticked);

    TQuery* FBanks = nullptr;
    TQuery* FPartners = nullptr;
    bool FFilling = false;
};

extern TfrmBankCom* frmBankCom;
