#pragma once
// TfrmCurrencies, the currencies list: add, change and delete currencies through the code dialog
// TfrmEditBase. A currency used by journal entries, or today's base currency, keeps its code. The
// rules and writes are the books' (ledger/uCurrencies.h, ledger/uDeleteRecords.h); after a change
// the shared currency lists are read again.

#include "app/frames/fRegisterBase.h"

#include <functional>

class TTable;

// Windows that keep their own currency lists (the payment windows' lookups and lists) register a
// refresh under their name; an empty hook removes it. All run after a currency is saved.
void SetCurrenciesChangedHook(const QString& window, std::function<void()> hook);

class TfrmCurrencies : public TfrmRegisterBase {
    Q_OBJECT
public:
    explicit TfrmCurrencies(QWidget* owner = nullptr);
    ~TfrmCurrencies() override;

    TTable* tblCurrencies;

    void btnNewClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

    // The focused currency's id (0 when none).
    int FocusedCurrencyId() const;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void RunDialog(int id, const QString& code, const QString& name);
    QString BaseCodeToday() const;
};
