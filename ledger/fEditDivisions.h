#pragma once
// TfrmEditDivisions, the department dialog: code, name, prefix, the next numbers of invoices and of
// the stock documents, and the suffix (not offered in Finland; a stored suffix stays).
// (CheckDivision, ledger/uDivisions.h) and answers whether it was saved; the list writes the row.

#include "platform/ui/uWindowLayer.h"
#include "ledger/uDivisions.h"
#include "platform/ui/uForm.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmEditDivisions : public TForm {
    Q_OBJECT
public:
    TfrmEditDivisions(QWidget* owner, const QString& country);
    ~TfrmEditDivisions() override;

    QLineEdit* edtCode;
    QLineEdit* edtName;
    QLineEdit* edtPrefix;
    QLineEdit* edtInvoiceNr;
    QLineEdit* edtStockInNr;
    QLineEdit* edtStockOutNr;
    QLineEdit* edtStockCheckNr; // hidden: the stock count number is not edited
    QLineEdit* edtProductionNr;
    QLabel* lblSuffix;
    QLineEdit* edtSuffix;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    bool EditMode = false;
    bool Saved = false;
    int SavedId = 0; // the department's id once saved

    // Fills the edits from the row (all cleared without one) and sets the caption.
    void LoadFields(const TDivisionValues* row, const QString& caption);
    // The edits as the list writes them.
    TDivisionValues Values() const;

    void btnSaveClick();
    void btnCancelClick();

protected:
    void FormCloseQuery(bool& canClose) override;

private:
    QString T(const QString& text) const;
    // Whether the edits differ from what LoadFields put there.
    bool Changed() const;
    TDivisionValues FLoaded;
    bool FSaveFailed = false;
};
