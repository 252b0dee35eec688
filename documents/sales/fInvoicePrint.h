#pragma once
// The printout of a sales invoice through its layout file: the report with its pipelines, the band
// handlers the layouts bind by name, and the preparation every output shares (layout choice, print
// data, bank check, debt balance, price decimals). The invoice window's print commands, bulk
// printing and the e-mail of one invoice use it; it needs no window.

#include "documents/sales/uInvoicePrint.h"
#include "platform/rtl/uDateTime.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

class TDatabase;
class TQuery;
class TppReport;
class TppComponent;
struct TppEventRegistry;
struct TStandardInvoiceFormData;

// The print commands of the invoice window.
enum class TInvoicePrintSender { PrintMain, Print, Print2Copies, Preview, SaveToPdf };

// The hidden memo of an invoice layout that holds the layout's words for the printout's own texts.
inline const char* const LayoutWordsComponent = "memLayoutWords";

namespace InvoicePrintWindowText {
inline const char* const PrintingFailed = "Printing failed. Please check your printer settings";
inline const char* const FieldsMissing =
    "Some of the required fields are missing from the report. Cannot display nor print the report.";
inline const char* const FillBankAccount = "Please fill bank account details";
inline const char* const NoBankAccounts =
    "There is no bank account to print on the invoice. Bank accounts are added under Bank > Bank Accounts. "
    "Open Bank Accounts now?";
// While the bank account card is not connected.
inline const char* const BankCardUnavailable = "The bank account card is not available";
inline const char* const InvoiceDate = "Invoice date is:";
inline const char* const PrintAnyway = "Would you like to print it anyway?";
inline const char* const SaveAnyway = "Would you like to save it anyway?";
inline const char* const PreviewAnyway = "Would you like to preview it anyway?";
} // namespace InvoicePrintWindowText

// Opens the bank accounts register (the main window's Bank Accounts); tests replace it.
extern std::function<void()> OpenInvoiceBankRegister;

// What the caller gives the printout besides the database.
struct TInvoicePrintSetup {
    QString CountryCode = QStringLiteral("EE");
    QString ProgramFolder;
    QString CompanyFolder;
    QString PrinterName = QStringLiteral("Default");
    // The country's standard layouts by id (TLocalization::GetStandardInvoiceForm).
    std::function<TStandardInvoiceFormData(int id)> StandardForm;
    // The base currency on a date: its CURRENCIES id and its code.
    std::function<int(TDateTime)> BaseCurrencyId;
    std::function<QString(TDateTime)> BaseCurrencyCode;
    // The window's translation; none: as written.
    std::function<QString(const QString&)> Translate;
    // Shows a warning; the preparation goes on.
    std::function<void(const QString&)> Warn;
};

// The outcome of a preparation: ready, or refused for a local layout without a bank account (the
// message told; BankId is the bank card to open).
struct TInvoicePrintPrepared {
    bool Ready = false;
    int BankId = 0;
};

class TInvoicePrint {
public:
    TInvoicePrint();
    ~TInvoicePrint();
    TInvoicePrint(const TInvoicePrint&) = delete;
    TInvoicePrint& operator=(const TInvoicePrint&) = delete;

    TppReport& Report() const { return *FReport; }
    // The handlers the invoice layouts bind by name (also for the layout designer).
    const TppEventRegistry& Handlers() const { return *FHandlers; }

    // Loads the invoice's layout and prepares its data: the layout choice, the print-settings
    // record, the bank check (when bankCheck: a local layout without a bank account refuses), the
    // debt balance when the customer shows it, the price decimals, the VAT summary and the line
    // query. Raises EDatabaseFailure for an invoice that is not stored, and the layer's errors.
    TInvoicePrintPrepared Prepare(TDatabase& db, int invoiceId, const TInvoicePrintSetup& setup,
                                  bool bankCheck = true);
    // Lets the prepared rows go (the report and an open preview stay).
    void CloseData();

    const TInvoicePrintHeader& Invoice() const { return FInvoice; }
    const TInvoicePrintData& PrintData() const { return FData; }
    // Loads the layout of the invoice read by Prepare (ChooseInvoiceLayout) with the handlers, keeping
    // the report's printer; a company file that cannot be read gives the standard layout 0, warned.
    void LoadInvoiceLayout(TDatabase& db);
    // "EN" for an English layout, else the country code; kept until the next layout is loaded.
    QString ReportLanguage;
    // A text the printout prints ("Invoice No.", "Date:", ...) in the loaded layout's language: the
    // layout's own word for it (its hidden memo LayoutWordsComponent, one "text=word" a line), else
    // the text as written on an English layout, else the window's translation. PDF and e-mail names
    // take "Invoice No." from here too, so they read as the printout does.
    QString Word(const QString& text) const;
    QString LayoutPath;
    // The print dialog closed with OK; keeps its last value when no dialog is shown.
    bool PrintDialogOk = false;

private:
    // Messages to the user: in the program's language, whatever the layout's.
    QString T(const QString& text) const;
    void ReadLayoutWords();
    // Whether a line of the invoice has a discount (HasDiscountVAT "1" or "3").
    bool HasDiscount() const;
    void ShowDiscount(const char* const* names, int count, bool shown) const;
    TppComponent* Need(const char* name) const;
    void FillHeader(bool second);
    void FillDetail(bool second);
    void FillSummary(bool second);
    void PageRequest();
    void BindHandlers();

    std::unique_ptr<TppReport> FReport;
    std::unique_ptr<TppEventRegistry> FHandlers;
    std::unique_ptr<TQuery> FInvoices, FLines, FTaxSum, FBanks, FContacts, FSettings;
    TInvoicePrintSetup FSetup;
    TInvoicePrintHeader FInvoice;
    TInvoicePrintData FData;
    QString FCustomerRegNr, FCustomerVat, FCashName;
    QHash<QString, QString> FLayoutWords;
    TDatabase* FDb = nullptr;
};
