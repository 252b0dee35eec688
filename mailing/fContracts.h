#pragma once
// TfrmContracts ("frmContracts"): the recurring-invoice list, a register of the contracts with their
// customer's name and reference number. New and Edit open the one contract card it keeps, Delete
// removes a contract with its lines and splits in one unit of work, and Preview opens the invoice
// generator on the contracts due by "Generate invoices up to:". Changing contracts and generating
// invoices need the right to edit invoices (INVOICESE).

#include "app/frames/fRegisterBase.h"
#include "platform/rtl/uDateTime.h"

class QLineEdit;
class QPushButton;
class TQuery;
class TfrmEditContract;

class TfrmContracts : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmContracts(QWidget* owner = nullptr);

    // The contracts read again, the focused one kept.
    void ReadRows();
    // The contract on the focused row; 0 for none.
    int FocusedId() const;
    bool Locate(int contractId);

    void btnNewClick() override { btnEditOrNewClick(false); }
    void btnEditClick() override { btnEditOrNewClick(true); }
    void btnDelClick() override;
    void btnEditOrNewClick(bool edit);
    void btnGeneratePreviewClick();

    TQuery* queContracts; // CONTRACTS with the customer's name and reference base, the codes
    QLineEdit* edtUpTo;
    QPushButton* btnPreview;
    TfrmEditContract* Card;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    bool Allowed();
    // The statement of the rows, ordered by the sorted column (the contracts' order when none).
    void OpenRows(const QString& order);
    QString FOrder;
};

// What the windows' texts read of the books.
QString ContractRecurrenceText(int recurrence);
QString ContractTurnAroundText(int turnAround);
QString ContractEConditionText(int condition);
