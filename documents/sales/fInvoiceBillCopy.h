#pragma once
// TfrmInvoiceBillCopy ("Copy Invoice" / "Copy Bill"), the modal picker of the earlier invoice or bill
// of a partner that a new document is copied from (documents/sales/uDocumentCopy.h). The invoice
// and bill editors each keep one, owned by the editor. Every showing lists again; in recurring mode
// with a partner given the list is read at once, else when the partner is chosen or the date left.
// "Create credit invoice" (invoices only) starts unchecked at each showing and is refused for an
// invoice with stock item lines; "Include quantities" is remembered in the company's settings.
// The picker writes no document.

#include "app/frames/fCopyPicker.h"
#include "documents/sales/uDocumentCopy.h"

#include <QString>
#include <memory>
#include <optional>

class QCheckBox;
class QKeyEvent;
class QLabel;
class TDataSource;
class TDBDateEdit;
class TDBLookupBox;

// What the editor takes from the chosen document: its id and number, currency and rate,
// department, interest and (invoices) e-invoice condition; the partner and date of the picker;
// and the two check boxes.
struct TDocumentCopyChoice {
    int DocumentId = 0;
    double CurrencyRate = 0;
    int CurrencyId = 0;
    int DivisionId = 0;
    double Fine = 0;
    QString Number; // BILLNR, the SOURCEDOCNR of a credit invoice
    int ECondition = 0;
    int PartnerId = 0;
    TDateTime Date = 0;
    bool Credit = false;
    bool IncludeQuantities = false;
};

class TfrmInvoiceBillCopy : public TfrmCopyPicker {
    Q_OBJECT
public:
    explicit TfrmInvoiceBillCopy(QWidget* owner = nullptr);
    ~TfrmInvoiceBillCopy() override;

    // Set by the editor before the showing.
    TDocumentCopyMode Mode = TDocumentCopyMode::Invoice;
    bool Recurring = false;

    QLabel* lblCustomerVendor;
    TDBLookupBox* lstCustomerVendor;
    TDBLookupBox* lstCustomerVendorName; // read-only: the partner's name
    TDBDateEdit* datInvoiceBillDate;
    QCheckBox* chkCredit;            // "Create credit invoice"
    QCheckBox* chkIncludeQuantities; // "Include quantities"

    // The result with Cancelled: Choice keeps the last choice.
    TDocumentCopyChoice Choice;

    int PartnerId() const;
    void SetPartnerId(int partnerId);

    // Reads the list when the partner or date differ from the last reading or a reading is due.
    void SearchIfNeeded();
    void SearchDocuments();
    void lstCustomerVendorCloseUp();
    void datInvoiceBillDateExit();
    void btnSelectClick() override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    TDataSource* FPartnerSource;
    int FSearchedPartner = 0;
    TDateTime FSearchedDate = 0;
    bool FSearchNeeded = true;
};

// Shows the parent's picker (made on first use, owned by the parent) for the mode, with the partner
// and date given; the choice, or nothing when cancelled.
std::optional<TDocumentCopyChoice> ChooseEarlierDocument(QWidget* parent, TDocumentCopyMode mode,
                                                         bool recurring, int partnerId, TDateTime date);
