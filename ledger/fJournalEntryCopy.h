#pragma once
// TfrmJournalEntryCopy ("Copy Journal Transaction"), the modal picker of the transaction a new one
// is copied from (ledger/uJournalCopy.h). Every showing reads the list again, as does a changed
// date; only "Select" on a read list clears Cancelled. The journal editor keeps one picker and
// reads Cancelled, the chosen transaction's values and the date field after the modal show.

#include "app/frames/fCopyPicker.h"
#include "ledger/uJournalCopy.h"

class TDBDateEdit;

class TfrmJournalEntryCopy : public TfrmCopyPicker {
    Q_OBJECT
public:
    explicit TfrmJournalEntryCopy(QWidget* owner = nullptr);
    ~TfrmJournalEntryCopy() override;

    TDBDateEdit* datBatchDate;

    // The results, with Cancelled.
    TJournalCopySource Source;
    TDateTime BatchDate = 0;

    void datBatchDateExit();
    void btnSelectClick() override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    void LoadList();
    TDateTime FLoadedDate = 0;
    bool FReload = true;
};

extern TfrmJournalEntryCopy* frmJournalEntryCopy;
