#pragma once
// TfrmEditArticles, the item card: one item or service entered or changed in a modal dialog from the
// caller's list of 25 texts (app/uQuickAdd.h's ItemCardText). The card checks (CheckItemCard,
// inventory/uArticleCard.h) and hands back its own list; the caller writes it (SaveItemCard). It
// stands on the register card frame (app/frames/fRegisterCard.h): Save, Cancel and Help with their
// keys, Enter walking the fields, and the account, VAT and group look-ups.

#include "app/frames/fRegisterCard.h"
#include "inventory/uArticleCard.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QDoubleSpinBox;

class TfrmEditArticles : public TRegisterCard {
    Q_OBJECT
public:
    explicit TfrmEditArticles(QWidget* owner = nullptr);
    ~TfrmEditArticles() override;

    QLineEdit* edtCode;
    QLineEdit* edtName;
    QComboBox* edtType;     // ID4
    QComboBox* edtActiveIn; // ID7
    QTabWidget* pcMain;
    QLineEdit* edtUnit;
    QLineEdit* edtSalesPrice;
    QLineEdit* edtPurchasePrice;
    QComboBox* edtSalesAccount;       // ID1
    QComboBox* edtCostAccount;        // ID2
    QComboBox* edtCostOfSalesAccount; // ID6
    QComboBox* edtVat;                // ID3
    QLabel* lblCostAccount;
    QLabel* lblCostOfSalesAccount;
    QLineEdit* edtStockPrice;
    QLineEdit* edtStockQuantity;
    QLineEdit* edtStockTotal;
    QDoubleSpinBox* edtRate; // RATE
    QComboBox* edtGroup;     // ID8
    QComboBox* edtMethod;    // ID5
    QLineEdit* edtBalanceDate;
    QLineEdit* edtBalanceQuantity;
    QLineEdit* edtBalanceSum;

    // Set by the caller between SetAccountIds and showing.
    int OpenedFrom = 100;
    QString lisamine = QStringLiteral("yes");
    // The card's own list: positions 6 and 23 at opening, all that Save stores once saved.
    QStringList Values;

    void SetAccountIds(const QStringList& values);
    void SetTypeCaptions();
    void SetStockDefaults();
    // Locks or frees the type and the costing method (an edit of a costed item locks them).
    void SetTypeLocked(bool locked);
    void SetMethodLocked(bool locked);

    void btnOKClick() override;
    // Enter moves on; a field of the other page shows that page first.
    void MoveOnFrom(QWidget* from) override;
    void edtActiveInPropertiesChange();
    void edtTypePropertiesChange();
    // The typed values as the input rules leave them (a price that is no number stays as typed).
    void NormaliseInput();
    // A price field left: a price that is no number, or may mean two, is refused naming the field
    // and stays as typed; else it is normalised.
    void PriceLeft(QLineEdit* edit, const char* caption, QString (*normalise)(const QString&));

    // The edit row as it stands.
    TItemCardRow Row() const;

protected:
    void FormShow() override;

private:
    // The user changed the type: a sales account not chosen by hand follows it.
    void edtTypeChosen();
    static void SetId(QComboBox* box, const std::optional<int>& id);
    static std::optional<int> Id(const QComboBox* box);
    int FTypeAtOpening = 0;
    int FItemId = 0;
    bool FTypeLocked = false;
    // The sales account the card opened with, and whether the user has chosen one since.
    std::optional<int> FSalesProposal;
    bool FSalesChosen = false;
    bool FOpenedOnce = false;
};
