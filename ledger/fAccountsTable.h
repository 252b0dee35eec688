#pragma once
// TfrmAccountsTable, the chart of accounts: browse, add, change and delete accounts and export the
// chart. Adding and changing go through the account card; the rules and writes are the books'
// (ledger/uAccounts.h, ledger/uDeleteRecords.h). The reserved row with ID 1 is never edited or
// deleted.

#include "app/frames/fRegisterBase.h"
#include "ledger/uAccounts.h"

#include <functional>

class TQuery;

// What the list hands to the account card: the working row, the mode, and whether the card keeps
// Detail / Summary and the code unchangeable (the account is in use / has journal entries).
struct TAccountCardRequest {
    TAccountValues Values;
    bool Adding = true;
    bool KindLocked = false;
    bool CodeLocked = false;
    // The list's write-back of the account, run by the card on Save after its checks: a write that
    // fails keeps the card open with what was typed. Empty: the card writes nothing.
    std::function<void(const TAccountValues&)> Write;
};
// Shows the card modally; true when it was saved (Values then holds the result, written by Write).
using TAccountCardRunner = std::function<bool(TAccountCardRequest&)>;
// The account card's runner, set where the card is built; tests may replace it.
TAccountCardRunner& AccountCardRunner();

// The Polish VAT-return line of an account (ACCOUNTS.VATTypeID) as both the chart and the card show
// it; an unknown value reads as its number.
QString AccountVatTypeText(int value);

class TfrmAccountsTable : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmAccountsTable(QWidget* owner = nullptr);
    ~TfrmAccountsTable() override;

    TTable* tblAccounts;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    // The printout: printer with its dialog, printer at once, preview, PDF and JPEG in the desktop
    // folder (the caption and today's short date as the name).
    void ToolbarButton9710Click();
    void dxBarButton1Click();
    void ToolbarButton9711Click();
    void dxBarButton3Click();
    void dxBarButton2Click();
    // Writes the chart to a PDF or JPEG file (device ppDevice::PDF or ppDevice::JPEG).
    void PrintChartToFile(const QString& device, const QString& path);

    // The focused account's id (0 when none).
    int FocusedAccountId() const;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    bool RunCard(TAccountCardRequest& request);
    void PrintChart(const QString& device, bool dialog, const QString& path = {});
    void AfterChange(int focusId);
};
