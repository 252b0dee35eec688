#pragma once
// TfrmInventorySettings, the inventory documents' number series: the next numbers of stock in, stock
// out and production documents. Leaving a field turns anything but a whole number up to 100000000
// into 0; Save writes the three settings together (app/uSmallSettings.h), Cancel writes nothing.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class QLineEdit;
class QPushButton;

class TfrmInventorySettings : public TForm {
    Q_OBJECT
public:
    explicit TfrmInventorySettings(QWidget* owner = nullptr);
    ~TfrmInventorySettings() override;

    QLineEdit* edtStockIn;
    QLineEdit* edtStockOut;
    QLineEdit* edtProduction;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    void btnSaveClick();
    void btnCancelClick();
    void btnHelpClick();

protected:
    void FormShow() override;
};
