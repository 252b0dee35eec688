#pragma once
// TfrmChooseBpayment ("frmChooseBpayment", "Select Payment Order"): the modal list from which the
// payment editors' import takes a payment order (BPAYMENTS). Orders of a zero amount are not offered.
// "Edit" (a double click, Enter) chooses the current order and closes; Esc closes without a choice.
// The choice is kept here and handed to the main window (ChosenPaymentOrderId, ...PartnerKind); a
// chooser being made clears the main window's. The grid has no column filters: typing searches the
// sorted column.

#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

#include <QString>
#include <memory>

class QToolButton;
class TDataSource;
class TDBGrid;
class TQuery;

// The payment order that the "Payment Orders" list opens for editing when its command runs (0: none).
extern int PaymentOrderToOpen;
// Opens payment order orderId through the main window's "Payment Orders" command: an open list is
// closed first, so that the one made now opens that order. False when the command is not there.
bool RunPaymentOrdersCommand(int orderId);

// The list as read: every order of a non-zero amount with its bank account, partner and currency.
QString PaymentOrderChooserSql(const QString& orderBy);

class TfrmChooseBpayment : public TForm {
    Q_OBJECT
public:
    explicit TfrmChooseBpayment(QWidget* owner = nullptr);
    ~TfrmChooseBpayment() override;

    TDBGrid* Grid;
    QToolButton* btnEdit;
    QToolButton* btnRefresh;
    QToolButton* btnHelp;

    // The choice: the order's id (0: none) and its CUSTOMERVENDOR.
    int ChosenId = 0;
    int ChosenPartnerKind = 0;

    void btnEditClick();
    void btnRefreshClick();
    void btnHelpClick();
    // Esc in the list.
    void CloseWithoutChoice();

    int RowCount() const;
    // Moves the list to order id; false when it is not offered.
    bool LocateOrder(int id);
    // Whether the list was read (a failure leaves it empty, nothing to choose).
    bool Loaded() const { return FList != nullptr; }

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    void ReadOrders(const QString& orderBy);
    void SortOrders(const QString& field, bool descending);
    QString LayoutPath() const;
    void Finish();
    TDataSource* FSource;
    std::unique_ptr<TQuery> FList;
};
