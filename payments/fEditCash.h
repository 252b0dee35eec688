#pragma once
// TfrmEditCash ("frmEditCash", "Payment Type Detail"), the card of one payment type, opened by the
// payment type list (OpenPaymentTypeCard). Its checks and write are the books'
// (payments/uPaymentTypes.h): Save checks, writes the row and closes; Cancel writes nothing.

#include "payments/uPaymentTypes.h"
#include "app/frames/fRegisterCard.h"

#include <QList>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmEditCash : public TRegisterCard {
    Q_OBJECT
public:
    explicit TfrmEditCash(QWidget* owner = nullptr);
    ~TfrmEditCash() override;

    QLineEdit* edtName;
    QComboBox* edtType; // the four types, index 0 for type 1
    QLabel *lblIncoming, *lblOutgoing;
    QLineEdit *edtIncoming, *edtOutgoing;
    QComboBox *edtAccounts, *edtCurrencies;
    QCheckBox* chkActive;

    QString CashId = QStringLiteral("0"); // the edited row's ID as text, "0" for a new type

    // Fills the card (a new type: Id 0); the currency stays when payments use the type.
    void LoadValues(const TPaymentTypeValues& values);
    TPaymentTypeValues Values() const;

    void btnOKClick() override;
    void edtNameExit();
    // The counters shown for a cash desk only; hidden ones keep their values.
    void edtTypePropertiesEditValueChanged();

protected:
    void FormShow() override;

private:
    void FillLookups();
};

// Opens the card modally for the type id (0: a new type of newType, with today's base currency);
// the saved type's ID, nothing when cancelled, refused by the user's rights or the type is gone.
// The data module's payment-type table is read again after a save.
std::optional<int> OpenPaymentTypeCard(int id, int newType);

// Whether the user may change payment types (the "PAYMENTTYPES" right); false with the refusal shown.
bool MayChangePaymentTypes();
