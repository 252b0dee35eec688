#pragma once
// TfrmVendor ("frmVendor"), the vendor card: the modal dialog through which a vendor or a tax account
// is added or changed, from the vendor list and the quick-add of the vendor look-ups. Its checks and
// write are the books' (documents/purchases/uVendors.h); nothing reaches CONTACTS before Save, Cancel
// leaves it untouched. The links and the company search are those of the customer card: mailto,
// http(s) sites and callto with a dialable number, opened through the desktop opener.

#include "documents/purchases/uVendors.h"
#include "documents/fPartnerCard.h"
#include "platform/ui/uForm.h"

#include <QList>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class TMemTable;

class TfrmVendor : public TPartnerCard {
    Q_OBJECT
public:
    explicit TfrmVendor(QWidget* owner = nullptr);
    ~TfrmVendor() override;

    QComboBox* edtType; // 0 vendor, 1 tax account
    QLabel *lblDeadline, *lblGroup, *lblBusinessNo, *lblVatReg;

    // The type index the card was shown with (edit).
    int OldType = 0;

    // Fills the editors from the values before the card is shown.
    void LoadValues(const TVendorValues& values, bool add);
    // The editors as Save writes them.
    TVendorValues Values() const;

    void btnOKClick() override;
    void edtTypeChange();
    void edtDeadlineValidate();
    void edtReferenceChange();
    // Leaving the GL purchase account: the account-in-use check, its message shown, the value kept.
    void lstAccountExit();
    // Whether the reference shows as refused (red and bold).
    bool ReferenceMarked() const;

protected:
    void FormShow() override;

private:
    bool TaxAccount() const;
    TVendorValues FLoaded;
};

// The vendor's working row of a card (MEMVENDOR_, shaped like CONTACTS) as the card's values.
TVendorValues VendorValuesOfRow(TMemTable& row);

// Opens the card modally (add: the values are the new vendor's defaults; edit: the vendor's row);
// the saved vendor's AutoInc, nothing when cancelled or refused by the user's rights. lockCode keeps
// the code field disabled (the VAT tax account keeps its code). The data module's vendor tables are
// read again after a save.
std::optional<int> OpenVendorCard(const TVendorValues& values, bool add, bool lockCode = false);

// Whether the user may change vendors (the "VENDORS" right); false with the refusal shown.
bool MayChangeVendors();
