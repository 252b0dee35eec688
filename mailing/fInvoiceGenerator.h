#pragma once
// TfrmInvoiceGenerator: the contracts due by the date, each ticked; "Create Invoices" asks once and
// turns every ticked contract into a posted invoice (mailing/uInvoiceGenerator.h), then tells how
// many were made, which were skipped and where a run stopped, and closes.

#include "mailing/uInvoiceGenerator.h"
#include "platform/ui/uForm.h"

#include <QStringList>

class QLabel;
class QPushButton;
class TDBGrid;
class TMemTable;

class TfrmInvoiceGenerator : public TForm {
    Q_OBJECT
public:
    TfrmInvoiceGenerator(QWidget* owner, TDateTime upTo);

    void DoQuePreview();
    // Ticks or unticks a row and refreshes the footer.
    void SetSelected(int row, bool selected);
    void btnApproveClick();

    std::vector<TGeneratorRow> Rows;
    TGeneratorResult LastRun;
    // The due contracts over their working copy; the first column is each row's tick.
    TDBGrid* grdPreview;
    TMemTable* tblPreview;
    QLabel* lblCount;
    QLabel* lblTotal;
    QPushButton* btnApprove;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

protected:
    void FormClose(TCloseAction& action) override;

private:
    QString T(const QString& text) const;
    // The grid's column names, as its layout file keeps them.
    static QStringList ColumnNames();
    void ShowFooter();
    TDateTime FUpTo;
    bool FRunning = false;
    bool FFilling = false;
};
