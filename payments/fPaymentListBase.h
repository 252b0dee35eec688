#pragma once
// TfrmPaymentListBase: what the bank and the cash payment lists share. The list reads the stored
// payments of its editor into rows of its own (PAYMENTS by date), and every move in it puts its
// editor on the focused payment and shows it. A payment the list offers that the editor can no
// longer show means another user changed the payments: after a click the list says so 200 ms later
// and reads everything again (a double click meanwhile does not close it); after a key it reads
// everything again at once, without a word. The list lives for the whole run; closing hides it.

#include "app/frames/fRegisterBase.h"

class QKeyEvent;
class TTable;
class TTimer;

// A column of a payment list: name, field, caption, width.
struct TPaymentListColumn {
    const char* Name;
    const char* Field;
    const char* Caption;
    int Width;
};

class TfrmPaymentListBase : public TfrmRegisterBase {
    Q_OBJECT
public:
    TfrmPaymentListBase(QWidget* owner, TRegisterSetup setup);
    ~TfrmPaymentListBase() override;

    TTable* tblList;
    QPushButton* btnRefresh;
    TTimer* Timer1;
    // Set by a click on a payment the editor could not show, cleared by the refresh that follows.
    bool RefreshPending = false;

    void btnNewClick() override {}
    void btnEditClick() override;
    void btnDelClick() override {}
    void btnRefreshClick();
    void Timer1Timer();
    void OpenGridCellClick();
    void OpenGridKeyUp(QKeyEvent* key);
    void OpenGridDblClick();

    // The rows read (again), the editor's payment focused.
    virtual void ReadRows() = 0;
    // The focused row (0-based; -1 when none) and the number of rows.
    int FocusedRow() const;
    int RowCount() const;
    int FocusedId() const;
    // Focuses the payment `id` when it is listed (the rows read again when it is not).
    bool FocusPayment(int id);
    // Puts the editor on the focused payment and shows it; false (and nothing shown) when the
    // editor cannot show it any more.
    virtual bool FollowInEditor() = 0;
    // While the editor works on a payment the list cannot change it.
    void ListEnabled(bool enabled);
    void ClearGridFilter();

protected:
    // The editor's Previous and Next set for the focused row.
    virtual void SetEditorSteps() = 0;
    // True when the focused payment can no longer be shown (tested after a key, before anything).
    virtual bool FocusedPaymentGone() = 0;
    // The editor's shared data, its payments and the rows read again, the editor on the focus.
    virtual void ReloadAfterChange() = 0;
    // "… Payments have been changed by another user. Click OK to refresh your database", untranslated.
    virtual QString ChangedText() const = 0;
    void AddListColumns(const TPaymentListColumn* columns, int count);
    void LookupColumn(const char* column, const char* key, const char* shown);
    // Opens the rows, or reads them again, with `filter`.
    void OpenRows(const QString& filter);
    // Help and F1 run `help` in place of the register's fixed topic.
    void SetHelpHandler(std::function<void()> help);
    void FormClose(TCloseAction& action) override;
};
