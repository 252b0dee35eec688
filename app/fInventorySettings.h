#pragma once
// TfrmInventorySettings, the inventory documents' number series: the next numbers of stock in, stock
// out and production documents. Leaving a field turns anything but a whole number up to 100000000
// into 0; Save writes the series changed in the window (app/uSmallSettings.h), Cancel writes nothing.
// A save that fails keeps what was typed; closing the window then asks whether to drop it.

#include "platform/ui/uWindowLayer.h"
#include "app/uSmallSettings.h"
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
    void FormCloseQuery(bool& canClose) override;

private:
    TInventoryNumberSeries Typed() const;
    TInventoryNumberSeries FLoaded;
    bool FSaveFailed = false;
    bool FSaved = false;
};
