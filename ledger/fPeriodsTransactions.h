#pragma once
// TfrmPeriodsTransactions, "Archive Transactions": the archive transactions of a year archived with
// one transaction per currency, each opened in the journal entry window. Not modal, on top, freed
// when closed. Also the archive link of the years window and of the year editor
// (OpenYearArchiveLink), which both follow the same way.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

#include <memory>

class QPushButton;
class TDataSource;
class TDBGrid;
class TQuery;

class TfrmPeriodsTransactions : public TForm {
    Q_OBJECT
public:
    TfrmPeriodsTransactions(QWidget* owner, int periodId);
    ~TfrmPeriodsTransactions() override;

    TDBGrid* Grid;
    QPushButton* btnOpen;
    // Opens the focused row's transaction, then closes the list.
    void btnOpenClick();
    TQuery* Query() const { return FQuery.get(); }

protected:
    void FormCreate() override;
    void FormClose(TCloseAction& action) override;

private:
    int FPeriodId;
    std::unique_ptr<TQuery> FQuery;
    TDataSource* FSource;
};

// The archive link of a year (its PERIODS.transaction text and transactionid). While the journal
// entry window is busy with an entry it is brought forward with a refusal; a year with one archive
// transaction (the text is the translated "Transaction") opens it in the journal entry window; a
// year with several opens the list of its archive transactions, owned by `owner`.
void OpenYearArchiveLink(QWidget* owner, int periodId, const QString& transactionText, int transactionId);
