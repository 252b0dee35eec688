#pragma once
// TfrmJournalEntryCopy ("Copy Journal Transaction"), the modal picker of the transaction a new one
// is copied from (ledger/uJournalCopy.h). Every showing reads the list again, as does a changed
// date; only "Select" on a read list clears Cancelled. The journal editor keeps one picker and
// reads Cancelled, the chosen transaction's values and the date field after the modal show.

#include "platform/ui/uWindowLayer.h"
#include "ledger/uJournalCopy.h"
#include "platform/ui/uForm.h"

#include <memory>

class QPushButton;
class TDataSource;
class TDBDateEdit;
class TDBGrid;
class TQuery;

class TfrmJournalEntryCopy : public TForm {
    Q_OBJECT
public:
    explicit TfrmJournalEntryCopy(QWidget* owner = nullptr);
    ~TfrmJournalEntryCopy() override;

    TDBDateEdit* datBatchDate;
    TDBGrid* Grid;
    QPushButton* btnSelect;
    QPushButton* btnCancel;

    // The results.
    bool Cancelled = true;
    TJournalCopySource Source;
    TDateTime BatchDate = 0;

    void datBatchDateExit();
    void btnSelectClick();
    void btnCancelClick();
    // Whether the last reading of the list succeeded.
    bool Loaded() const { return FLoaded; }

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    void LoadList();
    TDataSource* FSource;
    std::unique_ptr<TQuery> FBatches;
    TDateTime FLoadedDate = 0;
    bool FLoaded = false;
    bool FReload = true;
};

extern TfrmJournalEntryCopy* frmJournalEntryCopy;
