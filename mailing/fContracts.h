#pragma once
// TfrmContracts ("frmContracts"): the recurring-invoice list. New and Edit open the one contract card
// it keeps, Delete removes a contract with its lines and splits in one unit of work, and Preview opens
// the invoice generator on the contracts due by "Generate invoices up to:". Changing contracts and
// generating invoices need the right to edit invoices (INVOICESE).

#include "platform/rtl/uDateTime.h"
#include "platform/ui/uForm.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class TfrmEditContract;

class TfrmContracts : public TForm {
    Q_OBJECT
public:
    explicit TfrmContracts(QWidget* owner = nullptr);

    // The rows of CONTRACTS with the customer's name and reference number.
    void ReadRows();
    // The contract on the focused row; 0 for none.
    int FocusedId() const;
    bool Locate(int contractId);

    void btnEditOrNewClick(bool edit);
    void btnDelClick();
    void btnGeneratePreviewClick();

    QTableWidget* grdContracts;
    QPushButton* btnNew;
    QPushButton* btnEdit;
    QPushButton* btnDel;
    QLineEdit* edtUpTo;
    QPushButton* btnPreview;
    TfrmEditContract* Card;

protected:
    void FormShow() override;

private:
    QString T(const QString& text) const;
    bool Allowed();
};

// What the windows' texts read of the books.
QString ContractRecurrenceText(int recurrence);
QString ContractTurnAroundText(int turnAround);
QString ContractEConditionText(int condition);
