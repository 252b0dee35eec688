#pragma once
// TfrmEditBanks ("frmEditBanks", "Bank Account Detail"), the card of one of the company's own bank
// accounts, opened by the bank account list and by the invoice editor for the account it prints
// (OpenBankCard). Its checks and write are the books' (payments/uBanks.h): Save checks, writes the
// row and closes; Cancel writes nothing.

#include "payments/uBanks.h"
#include "app/frames/fRegisterCard.h"

#include <QList>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmEditBanks : public TRegisterCard {
    Q_OBJECT
public:
    explicit TfrmEditBanks(QWidget* owner = nullptr);
    ~TfrmEditBanks() override;

    QLineEdit *edtBankName, *edtAccountNr, *edtBicSwift, *edtIban, *edtPaymentNr;
    QPlainTextEdit* memDescription;
    QCheckBox *chkPrinted, *chkActive;
    QComboBox *lstAccount, *lstCurrency;

    // The edited row's ID as text, "0" for a new account.
    QString BankId = QStringLiteral("0");
    int AccountId = 0;
    int CurrencyId = 0;

    // Fills the card from the values (a new account: Id 0); the currency stays when payments use it.
    void LoadValues(const TBankValues& values);
    TBankValues Values() const;

    void btnOKClick() override;
    // Field rules as the fields are accepted or left.
    void edtBankNameExit();
    void edtAccountNrExit();
    void edtPaymentNrExit();
    void memDescriptionExit();
    void chkActiveClick();
    // "Print on Invoice" shown only for a currency whose accounts may be printed; hidden, cleared.
    void lstCurrencyChange();
    bool AccountNrMarked() const;

protected:
    void FormShow() override;

private:
    void FillLookups();
    void ColourAccountNr();
};

// The rules of the installation: its country and the printable currencies' codes (the base
// currencies on the euro date and the day before).
TBankRules CurrentBankRules();

// Opens the card modally for the account id (0: a new account, with today's base currency); the
// saved account's ID, nothing when cancelled, refused by the user's rights or the account is gone.
// The data module's bank table is read again after a save.
std::optional<int> OpenBankCard(int id);

// Whether the user may change bank accounts (the "BANKACCOUNTS" right); false with the refusal shown.
bool MayChangeBanks();
