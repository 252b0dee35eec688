#pragma once
// TRegisterCard, the frame of a register's modal card (the customer and vendor cards, the bank
// account and payment type cards): the Save/Cancel/Help row with Ctrl+S, F10, Esc and F1, Enter
// walking the card's fields, the choices of detail accounts and currencies, and the end of Save.
// Each card adds its fields, its checks and its write.

#include "platform/ui/uForm.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>

class QComboBox;
class QHBoxLayout;
class QPushButton;

class TRegisterCard : public TForm {
    Q_OBJECT
public:
    ~TRegisterCard() override;

    QPushButton *btnOK, *btnCancel, *btnHelp;

    bool Saved = false;
    int SavedId = 0;

    virtual void btnOKClick() = 0;
    void btnCancelClick();
    // The field Enter moves to from a field of the card (hidden and disabled ones skipped; Save after
    // the last), and the move itself.
    QWidget* NextField(QWidget* from) const;
    virtual void MoveOnFrom(QWidget* from);

protected:
    TRegisterCard(QWidget* owner, const QString& name, const char* section);

    QString T(const QString& text) const;
    // Save, Cancel and Help (help shows the topic) with their keys; the row, for the card to place.
    QHBoxLayout* AddButtonRow(std::function<void()> help);
    // The fields Enter walks, in their order.
    void SetFieldOrder(const QList<QWidget*>& order, const QList<QWidget*>& ownKeys = {});
    // Enter in a field of the order moves on.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The choice's items: empty (its value), then the rows of sql (id, text[, text]).
    void FillChoice(QComboBox* box, const QString& sql, const QVariantList& values, const QVariant& empty);
    // Detail accounts only, never the empty account or the current period's profit; currencies.
    void FillAccounts(QComboBox* box, const QVariant& empty);
    void FillCurrencies(QComboBox* box, const QVariant& empty);
    // Selects the row id (a null id the empty item); a row the list does not offer (an inactive one,
    // a summary account of old data) is added and stays.
    static void SelectId(QComboBox* box, const QVariant& id);

    // The end of Save: runs save; on success the card closes saved with the row's id. A failure is
    // shown with what was typed kept, and logged unless its message is one of expected (another
    // workstation saved the same or deleted the row meanwhile).
    void FinishSave(const std::function<int()>& save, std::initializer_list<const char*> expected);

    QList<QWidget*> FOrder;

private:
    const char* FSection;
};

// Whether the user may change the register of the right ("CUSTOMERS", "BANKACCOUNTS", …); false
// with the refusal shown, translated in section.
bool MayChangeRegister(const char* right, const char* section);
