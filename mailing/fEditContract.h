#pragma once
// TfrmEditContract: the recurring-invoice card. The list hands it a contract (new or stored); the
// card edits its own copy (the header's controls and the line grid) and Save writes it through the
// books (mailing/uContractSave.h) in one unit of work; Cancel writes nothing. A line's project split
// is edited in the split dialog (the shares kept on the line until Save writes them); a project of
// the whole contract and line splits exclude each other.

#include "mailing/uContract.h"
#include "mailing/uContractAmounts.h"
#include "platform/ui/uForm.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TGridView;
class TQuery;

class TfrmEditContract : public TForm {
    Q_OBJECT
public:
    explicit TfrmEditContract(QWidget* owner = nullptr);

    // The grid's columns.
    enum TLineColumn {
        colItem,
        colDescription,
        colUnit,
        colQuantity,
        colPrice,
        colAmount,
        colDiscount,
        colVat,
        colDepartment,
        colAccount,
        colSplit, // "P": the line's project split
        colCount
    };

    bool NewMode = true;
    TContract Contract;

    // A new contract: this month's first day as start, monthly, payment day 7, invoice for the
    // previous period, the base currency, the company's VAT and rounding defaults, one empty line;
    // the schedule of the last contract saved in this run when there is one.
    void NewContract();
    // The stored contract in edit mode; false when it is not there.
    bool EditContract(int contractId);
    // The contract into the controls, and the controls back into the contract.
    void ShowContract();
    void Gather();
    // Lines and totals computed again and shown.
    void RecalcTotals();
    // The customer chosen: the reference box follows its base number.
    void SetCustomer(int partnerId);
    // An item chosen on the grid's row: its name, price, accounts, VAT, type; the customer's discount.
    void PickItem(int row, int articleId);
    // A typed item code that no offered item has: the cell goes back to the line's item, and the
    // user is told.
    void RefuseItemCode(int row, const QString& typed);
    void InsertLine(); // after the focused line
    void DeleteLine(); // asks first
    void MoveLine(int step);

    // The customer's name link: the customer card on the customer; the reference box follows it.
    void lblCustomerNameClick();
    // "Click here to add a new customer": the customer card on a new customer, who becomes the
    // contract's customer when saved.
    void AddCustomerLinkClick();
    // A stored comment picked for "Comment:" (1) or "Comment 2:" (2); on a stored contract a filled
    // memo is replaced only when the user agrees.
    void CommentPicked(int which, int commentId);
    // The "P" button of the row: the split dialog on the line; saved, the line takes its shares.
    void SplitClick(int row);
    // The header project and the line splits exclude each other: a contract project makes the "P"
    // column read-only; "Project:" is enabled only while no line has a split.
    void CheckProjectChoice();

    // The header field Enter moves to: the next of the schedule's fields that can take focus, then
    // the grid (its "Item" column when coming from "Usage in e-invoice:"); nullptr when none.
    QWidget* NextField(QWidget* from) const;
    // Enter in the customer lookup: to "Start Date:" with a customer chosen, else the list opens.
    void CustomerEnter();
    // Tab or Enter in "Amount" or the last shown column: the next line's first column, or a new line
    // after the last one, from an open cell editor too. False for any other column, which keeps the
    // key.
    bool GridTabOrEnter();
    // A key in a lookup that opens its list: the list opens and takes the key.
    bool OpenListWithKey(QComboBox* box, QKeyEvent* key);
    bool AtLineEnd(int column) const; // "Amount" or the last shown column
    // The grid's footer sums of the shown lines: amounts with VAT, without, and split.
    struct TFooterSums {
        double LTaxSum = 0, LSum = 0, ProjectSum = 0;
    };
    TFooterSums FooterSums() const;

    // Save: true when stored (the card closes); "Save && Add New": stored and a new contract begun.
    bool btnSaveClick();
    bool btnSaveAddNewClick();

    QComboBox* cmbCustomer;
    QLabel* lblCustomerName;
    QLabel* lblAddCustomer;
    QLineEdit* edtStartDate;
    QLineEdit* edtEndDate;
    QLineEdit* edtContractNr;
    QLineEdit* edtReference;
    QLineEdit* edtNextIssueDate;
    QComboBox* cmbRecurrence;
    QComboBox* cmbTurnAround;
    QLineEdit* edtPaymentDay;
    QComboBox* cmbECondition;
    QComboBox* cmbDivision;
    QComboBox* cmbProject;
    QPlainTextEdit* memComment1;
    QPlainTextEdit* memComment2;
    QComboBox* cmbComment1;
    QComboBox* cmbComment2;
    QLineEdit* edtUserName;
    QCheckBox* chkVat;
    QComboBox* cmbRound;
    QLabel* lblRoundSum;
    QLabel* lblNet;
    QLabel* lblVat;
    QLabel* lblTotal;
    QTableWidget* grdLines;
    QLabel* lblSumLTaxSum;
    QLabel* lblSumLSum;
    QLabel* lblSumProjectSum;
    QPushButton* btnSaveAddNew;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QPushButton* btnInsert;
    QPushButton* btnDelete;
    QPushButton* btnUp;
    QPushButton* btnDown;

protected:
    void FormClose(TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFormLayout* FFields = nullptr; // the header fields, whose rows hide with their fields
    QString T(const QString& text) const;
    // The grid's column names, as its layout file keeps them.
    static QStringList ColumnNames();
    // The memory rows of the split dialog for the lines' keys are dropped, so that a dialog opened
    // in this edit starts from the stored shares.
    void ForgetSplits();
    void ShowCustomerName();
    bool HasProjects() const;
    bool Save(bool addNew);
    int LineIndex(int row) const; // the contract line shown on the row; -1 for none
    void ShowLines();
    // The row's cells from the line, in place (an open cell editor stays open).
    void ShowLine(int row, const TContractLine& line);
    void FillLookups();
    void FillCustomers();
    void ShowFooter();
    QList<QWidget*> EnterOrder() const;

    TContractTaxes FTaxes;
    TQuery* FItemList = nullptr;    // the items a line may take
    TGridView* FItemView = nullptr; // their list, keyed by code
};
