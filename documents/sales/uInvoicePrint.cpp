/*
 * Prepares what printing a sales invoice needs: the layout file, the header values and memory
 * tables for the lines, the settings and the VAT summary. ReadInvoicePrintHeader comes first,
 * since PreparePrintData and ComputeDebtBalance work from its result; WritePrintSettings then
 * turns the collected TInvoicePrintData into a table of one row. VAT amounts are taken from the
 * stored-VAT routines instead of being worked out again here. The debt balance has its own chain
 * of memory tables, filled in a fixed order and then summed per customer and currency.
 */
#include "documents/sales/uInvoicePrint.h"

#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainRoutines.h"
#include "app/uQueries.h"
#include "documents/sales/uInvoiceVat.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uStrings.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

QString InvoicePrintDateText(TDateTime date)
{
    return DateToIsoText(DateOf(date));
}

// A SUM over no rows, or over NULLs alone, comes back as NULL; it counts as 0 here.
double InvoicePrintNumber(const QVariant& value)
{
    return value.isValid() && !value.isNull() ? value.toDouble() : 0;
}

} // namespace

// ---- Layout choice ----

QString StandardInvoiceLayoutPath(const QString& programFolder, const TStandardInvoiceFormData& form)
{
    // The standard layouts are our own layout files: the entry's name with ".json" for ".rtm".
    const QString stem = QFileInfo(form.TemplateFile).completeBaseName();
    // Only the last suffix is replaced: "Invoice.rtm" gives "Invoice.json" and "a.b.rtm" gives
    // "a.b.json".
    return QDir(QDir(programFolder).filePath(form.Folder)).filePath(stem + QStringLiteral(".json"));
}

// The caller joins the name to the company folder, so anything that could point elsewhere is
// refused: a slash of either kind, a colon, ".." and a leading dot. Control characters are refused
// too. "Invoice.RTM" is accepted, "C:x.rtm" and "sub/x.rtm" are not.
bool IsBareLayoutFileName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')) || name.contains(QLatin1String("..")) ||
        name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 32)
            return false;
    return name.endsWith(QLatin1String(".rtm"), Qt::CaseInsensitive) && name.size() > 4;
}

// Takes the invoice's form, else the default form, else "0". A whole number selects a standard
// layout, other text is a file name in the company folder, and whatever leads to no existing file
// ends at the fallback, standard layout 0.
TInvoiceLayoutChoice ChooseInvoiceLayout(const QString& invoiceForm, const QString& defaultForm,
                                         const QString& countryCode, const QString& programFolder,
                                         const QString& companyFolder, const TStandardInvoiceForms& standard)
{
    TInvoiceLayoutChoice choice;
    const TStandardInvoiceFormData zero = standard(0);
    // If the lookup does not return entry 0, the fallback path stays empty, and so may the path
    // returned; the caller has to be ready for that.
    choice.FallbackPath = zero.Id == 0 ? StandardInvoiceLayoutPath(programFolder, zero) : QString();
    choice.FallbackLanguage = zero.Id == 0 ? zero.Language : countryCode;

    QString form = invoiceForm.trimmed();
    if (form.isEmpty())
        form = defaultForm.trimmed();
    if (form.isEmpty())
        form = QStringLiteral("0");
    choice.ReportLanguage = countryCode;
    bool whole = false;
    const int id = form.toInt(&whole);
    if (whole) {
        const TStandardInvoiceFormData entry = standard(id);
        // A negative Id means the number is unknown. Path then stays empty and the test at the end
        // puts the fallback in its place.
        if (entry.Id >= 0) {
            choice.Path = StandardInvoiceLayoutPath(programFolder, entry);
            choice.ReportLanguage = entry.Language;
        }
    } else if (IsBareLayoutFileName(form)) {
        choice.Path = QDir(companyFolder).filePath(form);
        choice.Standard = false;
    } else {
        choice.Warning = QString::fromLatin1(InvoicePrintText::LayoutNameRefused);
        choice.RefusedName = form;
    }
    // Three cases meet here: an unknown number, a refused name and a file that is not there. Only
    // the refused name carries a warning. The language changes together with the path, so that the
    // texts match the layout really used.
    if (choice.Path.isEmpty() || !QFileInfo(choice.Path).isFile()) {
        choice.Path = choice.FallbackPath;
        choice.ReportLanguage = choice.FallbackLanguage;
        choice.Standard = true;
    }
    return choice;
}

// ---- Small rules ----

bool InvoiceDateNeedsQuestion(TDateTime docDate, TDateTime today)
{
    // Whole days are compared, in either direction: 14 days from today passes, 15 asks.
    const double days = std::floor(double(DateOf(docDate))) - std::floor(double(DateOf(today)));
    return std::fabs(days) > 14;
}

TBankInfoLines SplitBankInfo(const QString& text)
{
    TBankInfoLines out;
    // Carriage returns are never copied; a line feed ends a line unless it is the text's first
    // character after them.
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text)
        if (c != QLatin1Char('\r'))
            plain += c;
    int line = 0;
    // "A", "B", "C" and "D" on four lines give A, B and C: the third line feed raises line to 3,
    // which ends the loop before D. Without that limit the index would run past the three lines.
    for (qsizetype i = 0; i < plain.size() && line < 3; ++i) {
        if (plain[i] == QLatin1Char('\n')) {
            if (i >= 1)
                ++line;
            continue;
        }
        out.Lines[line] += plain[i];
    }
    out.NoInfo = true;
    for (QString& l : out.Lines) {
        l = l.trimmed();
        if (!l.isEmpty())
            out.NoInfo = false;
    }
    return out;
}

QString HasDiscountVAT(int distinctTaxCodes, bool anyDiscount)
{
    // Two flags in one digit: 1 for a discount, 2 for more than one VAT code. An invoice with both
    // gives "3", one with neither gives "0".
    return QString::number((distinctTaxCodes > 1 ? 2 : 0) + (anyDiscount ? 1 : 0));
}

int PriceMaxDecimalCount(const std::vector<double>& prices)
{
    int most = 0;
    for (const double price : prices) {
        most = std::max(most, TData::CountDecimals(price));
        // Past seven decimals the search ends, so a result above 7 need not be the highest in the
        // list. An empty list gives 0.
        if (most > 7)
            break;
    }
    return most;
}

int DaysToDeadline(TDateTime deadline, TDateTime docDate)
{
    // The distance has no sign: a deadline five days before the document date gives 5, just as one
    // five days after it does.
    return int(std::fabs(std::floor(double(DateOf(deadline))) - std::floor(double(DateOf(docDate)))));
}

QString MakePdfFileName(const QString& name, const QString& number, const QString& invoiceNoText)
{
    QString text = CleanFileName(name + QStringLiteral(", ") + invoiceNoText + QLatin1Char(' ') + number);
    QString out;
    out.reserve(text.size());
    // If CleanFileName leaves the text as it is, "Õun AS", "105.2" and "Invoice no" give
    // "Oun_AS_Invoice_no_1052.pdf". Points are dropped in this loop, which is why the suffix is
    // added only after it.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case ' ':
            out += QLatin1Char('_');
            break;
        case '.':
        case ',':
            break;
        case 0x00F5: // o tilde
        case 0x00F6: // o umlaut
            out += QLatin1Char('o');
            break;
        case 0x00E4:
            out += QLatin1Char('a');
            break;
        case 0x00FC:
            out += QLatin1Char('u');
            break;
        case 0x00D5:
        case 0x00D6:
            out += QLatin1Char('O');
            break;
        case 0x00C4:
            out += QLatin1Char('A');
            break;
        case 0x00DC:
            out += QLatin1Char('U');
            break;
        default:
            out += c;
        }
    }
    return out + QStringLiteral(".pdf");
}

QString InvoiceNumberCaption(double total, const QString& billNr, const QString& invoiceNo,
                             const QString& creditInvoiceNo)
{
    // A total of exactly 0 takes the credit invoice's text, because the test asks for more than 0.
    return (total > 0 ? invoiceNo : creditInvoiceNo) + QStringLiteral("  ") + billNr;
}

bool ShowsEekEuroAmount(bool invoiceInBaseCurrency, const QString& baseCurrencyCode)
{
    return invoiceInBaseCurrency && baseCurrencyCode.compare(QLatin1String("EEK"), Qt::CaseInsensitive) == 0;
}

double EekEuroAmount(double total)
{
    // The result is not rounded: 1564.66 gives 100, but 100 gives about 6.3912.
    return total / 15.6466;
}

// ---- Print data ----

TInvoicePrintHeader ReadInvoicePrintHeader(TDatabase& db, int invoiceId)
{
    // CONTACTS is left-joined, so an invoice whose customer has no row there still gives a header;
    // only a missing invoice raises.
    const auto q = OpenOwnQuery(
        db,
        QStringLiteral(
            "SELECT I.ID, I.BILLNR, I.PARTNERID, I.CURRENCYID, I.DOCDATE, I.TRANSDATE, I.DEADLINE, "
            "I.TOTALSUM, I.CASHPAYMENT, I.VAT_TAX_BOUND, C.CustomerBankID AS BANKID, "
            "C.Custom15 AS SHOWDEBT, C.INVOICEFORM AS INVOICEFORM, C.Company AS COMPANY "
            "FROM INVOICES I LEFT JOIN CONTACTS C ON C.AutoInc = I.PARTNERID WHERE I.ID = :id"),
        {invoiceId});
    if (q->Eof())
        throw EDatabaseFailure(QStringLiteral("Invoice %1 is not stored").arg(invoiceId));
    TInvoicePrintHeader h;
    const auto f = [&q](const char* name) { return q->FieldByName(QLatin1String(name)); };
    h.Id = invoiceId;
    h.BillNr = f("BILLNR")->AsString();
    h.PartnerId = f("PARTNERID")->AsInteger();
    h.CurrencyId = f("CURRENCYID")->AsInteger();
    h.DocDate = f("DOCDATE")->IsNull() ? TDateTime(0) : f("DOCDATE")->AsDateTime();
    // DocDate has to be set before this line and the next, since both dates fall back to it. If
    // all three are NULL, all three are 0.
    h.TransDate = f("TRANSDATE")->IsNull() ? h.DocDate : f("TRANSDATE")->AsDateTime();
    h.Deadline = f("DEADLINE")->IsNull() ? h.DocDate : f("DEADLINE")->AsDateTime();
    h.TotalSum = f("TOTALSUM")->AsFloat();
    h.CashPayment = f("CASHPAYMENT")->AsFloat();
    h.VatTaxBound = f("VAT_TAX_BOUND")->AsInteger();
    h.CustomerBankId = f("BANKID")->AsInteger();
    h.ShowDebt = f("SHOWDEBT")->AsString().trimmed();
    h.InvoiceForm = f("INVOICEFORM")->AsString().trimmed();
    h.CustomerName = f("COMPANY")->AsString();
    return h;
}

QString TInvoicePrintData::Setting(const QString& name) const
{
    for (const auto& [key, value] : Settings)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace {

// The indexes follow the column list in PreparePrintData. The IBAN at index 3 has no place in the
// bank block; PreparePrintData copies it into the print data itself, for one bank only.
void InvoicePrintFillBank(TInvoicePrintBank& bank, const QVariantList& row)
{
    // ID, BANKNAME, BANKACCOUNTNR, IBAN, BIC_SWIFT, DESCRIPTION
    bank.Id = row.value(0).toInt();
    bank.Name = row.value(1).toString();
    bank.Account = row.value(2).toString();
    bank.Bban = TData::AccountNrFromIban(bank.Account);
    bank.Swift = row.value(4).toString();
}

// Replaces the value in place or adds the name at the end, ignoring case. This keeps one entry per
// name, which matters because WritePrintSettings makes a column of each.
void InvoicePrintSetSetting(TInvoicePrintData& data, const QString& name, const QString& value)
{
    for (auto& [key, old] : data.Settings)
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            old = value;
            return;
        }
    data.Settings.emplace_back(name, value);
}

} // namespace

// Collects the stored settings first and then overrides some of them, so the order counts: footer,
// logo and vat_tax_bound would otherwise keep their stored values. Problems with the bank details
// become warnings rather than exceptions, and the invoice can still be printed.
// PriceMaxDecimalCount and DebtBalanceSum are not set here; the caller fills them in before
// WritePrintSettings.
TInvoicePrintData PreparePrintData(TDatabase& db, const TInvoicePrintHeader& invoice,
                                   const TInvoicePrintRequest& request)
{
    TInvoicePrintData data;
    data.ReportLanguage = request.ReportLanguage;
    // The settings, one field each (a name that differs only in case from an earlier one is left out:
    // a record cannot hold both).
    for (const QVariantList& row :
         db.ExecuteRows(QStringLiteral("SELECT NAME, VALUE FROM USERSETTINGS ORDER BY ID"))) {
        const QString name = row.value(0).toString().trimmed();
        if (name.isEmpty())
            continue;
        bool seen = false;
        for (const auto& kv : data.Settings)
            seen = seen || kv.first.compare(name, Qt::CaseInsensitive) == 0;
        if (!seen)
            data.Settings.emplace_back(name, row.value(1).toString());
    }
    InvoicePrintSetSetting(data, QStringLiteral("default-footer"), QStringLiteral("X"));

    // The bank block by report language.
    const QString bankColumns =
        QStringLiteral("SELECT ID, BANKNAME, BANKACCOUNTNR, IBAN, BIC_SWIFT, DESCRIPTION FROM BANK");
    std::vector<QVariantList> customerBank;
    // An id that is no longer in BANK leaves customerBank empty and is then treated like a
    // customer without a bank.
    if (invoice.CustomerBankId > 0)
        customerBank =
            db.ExecuteRows(bankColumns + QStringLiteral(" WHERE ID = ?"), {invoice.CustomerBankId});
    // In the local language the customer's bank is printed alone, or else up to three banks marked
    // for printing in the invoice's currency. In English the lines come from the description of
    // the customer's bank. Any other language leaves the bank fields empty, without a warning.
    const bool local = request.ReportLanguage == request.CountryCode;
    if (local && customerBank.empty()) {
        const auto banks = db.ExecuteRows(
            bankColumns + QStringLiteral(" WHERE ISPRINTED = 1 AND CURRENCYID = ? ORDER BY BANKNAME, ID"),
            {invoice.CurrencyId});
        if (banks.empty()) {
            data.Warnings << QString::fromLatin1(request.InvoiceInBaseCurrency
                                                     ? InvoicePrintText::NoBankForCurrency
                                                     : InvoicePrintText::NoBankForCustomer);
        } else {
            // Only the first bank by name supplies the separate IBAN and BIC fields, though up to
            // three fill the blocks.
            data.Iban = banks.front().value(3).toString();
            data.BicSwift = banks.front().value(4).toString();
        }
        for (size_t k = 0; k < banks.size() && k < 3; ++k)
            InvoicePrintFillBank(data.Banks[k], banks[k]);
    } else if (local) {
        InvoicePrintFillBank(data.Banks[0], customerBank.front());
        data.Iban = customerBank.front().value(3).toString();
        data.BicSwift = customerBank.front().value(4).toString();
    } else if (request.ReportLanguage == QLatin1String("EN")) {
        if (customerBank.empty()) {
            data.Warnings << QString::fromLatin1(InvoicePrintText::NoBankForCustomer);
        } else {
            const TBankInfoLines info = SplitBankInfo(customerBank.front().value(5).toString());
            for (int k = 0; k < 3; ++k)
                data.BankInfo[k] = info.Lines[k];
            data.Iban = customerBank.front().value(3).toString();
            data.BicSwift = customerBank.front().value(4).toString();
            if (info.NoInfo)
                data.Warnings << QString::fromLatin1(InvoicePrintText::NoEnglishBankInfo);
        }
    }

    const auto lines = db.ExecuteRows(
        QStringLiteral("SELECT COUNT(DISTINCT TAXID), SUM(CASE WHEN ALERATE <> 0 THEN 1 ELSE 0 END) "
                       "FROM INVOICEDETAILS WHERE INVOICEID = ?"),
        {invoice.Id});
    const int taxCodes = lines.empty() ? 0 : lines.front().value(0).toInt();
    // For an invoice without lines the SUM is NULL, which InvoicePrintNumber turns into 0, so no
    // discount is reported.
    const bool discount = !lines.empty() && InvoicePrintNumber(lines.front().value(1)) > 0;
    data.HasDiscountVAT = HasDiscountVAT(taxCodes, discount);
    data.ShowDebtBalance = invoice.ShowDebt == QLatin1String("X") ? QStringLiteral("X") : QString();

    QString logo;
    // The first file found wins, so a jpg is taken before a bmp and a bmp before a png.
    for (const char* file : {"ilogo.jpg", "ilogo.bmp", "ilogo.png"}) {
        const QString path = QDir(request.CompanyFolder).filePath(QLatin1String(file));
        if (!request.CompanyFolder.isEmpty() && QFileInfo(path).isFile()) {
            logo = path;
            break;
        }
    }
    // Also set when no file was found: the empty text then replaces whatever the settings held.
    InvoicePrintSetSetting(data, QStringLiteral("default-logo"), logo);
    // The invoice prints with the VAT choice stored on it, not with the company's present one. The
    // value is replaced only where the setting exists; none is added.
    for (auto& [key, value] : data.Settings)
        if (key.compare(QLatin1String("vat_tax_bound"), Qt::CaseInsensitive) == 0)
            value = QString::number(invoice.VatTaxBound);
    data.DaysToDeadline = DaysToDeadline(invoice.Deadline, invoice.DocDate);
    return data;
}

// Reads the table that FillInvoicePrintLines builds, so that must have run first for the same
// invoice.
QString InvoiceLineQuerySql()
{
    return QStringLiteral("SELECT * FROM memory.%1 WHERE INVOICEID = :invoice ORDER BY ord")
        .arg(QLatin1String(InvoicePrintLinesTable));
}

// Copies the lines into memory with the unit and rate they print with, then goes through the copy
// to number it and write the VAT. The ord column is selected as 0 only to give the table a column
// for those numbers. The joins are inner ones: a line without an article or a tax code is left
// out.
void FillInvoicePrintLines(TDatabase& db, int invoiceId)
{
    SelectIntoMemory(
        &db, QLatin1String(InvoicePrintLinesTable),
        QStringLiteral("SELECT CAST(0 AS INTEGER) AS ord, A.UNIT AS articleunit, T.TAX AS taxrate, "
                       "D.* FROM INVOICEDETAILS D JOIN ARTICLES A ON A.ID = D.ARTICLEID JOIN "
                       "TAXES T ON T.ID = D.TAXID WHERE D.INVOICEID = ?"),
        {invoiceId});
    // The line order of the invoice; each line's VAT its part of its rate's.
    const std::map<int, double> vat = StoredInvoiceLineVat(db, invoiceId);
    int ord = 0;
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral(
                 "SELECT ID, LSUM FROM memory.%1 ORDER BY CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE "
                 "1 END, HIDENLINENO, ID")
                 .arg(QLatin1String(InvoicePrintLinesTable)))) {
        // A line that has no share in the map prints with VAT 0, and its total is then its net
        // sum.
        const auto share = vat.find(row.value(0).toInt());
        const double lineVat = share != vat.end() ? share->second : 0;
        // A first line with LSUM 10.00 and a VAT share of 2.20 gets ord 1, LTAX 2.20 and LTOTAL
        // 12.20.
        db.Execute(QStringLiteral("UPDATE memory.%1 SET ord = ?, LTAX = ?, LTOTAL = ? WHERE ID = ?")
                       .arg(QLatin1String(InvoicePrintLinesTable)),
                   {++ord, lineVat, RoundMoney(InvoicePrintNumber(row.value(1)) + lineVat), row.value(0)});
    }
}

// Uses the same joins as FillInvoicePrintLines, so the prices are those of the lines that get
// printed.
std::vector<double> InvoiceLinePrices(TDatabase& db, int invoiceId)
{
    std::vector<double> prices;
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral(
                 "SELECT D.PRICE FROM INVOICEDETAILS D JOIN ARTICLES A ON A.ID = D.ARTICLEID JOIN TAXES T "
                 "ON T.ID = D.TAXID WHERE D.INVOICEID = ? ORDER BY D.HIDENLINENO, D.ID"),
             {invoiceId}))
        prices.push_back(InvoicePrintNumber(row.value(0)));
    return prices;
}

void WritePrintSettings(TDatabase& db, const TInvoicePrintData& data)
{
    // One row of bound values; each name is quoted, as settings names hold "-". Every text field is
    // as wide as a setting's value, so a setting prints whole; a longer text (a bank information
    // line) is refused naming its field, never cut.
    const int width = ColumnSize("USERSETTINGS", "VALUE");
    // Columns and values must grow in step, because the values are bound by position. The one
    // column without a value is the NULL alignment at the end, which has no marker.
    QStringList columns;
    QVariantList values;
    const auto text = [&](const QString& name, const QString& value) {
        if (CharacterCount(value) > width)
            throw EDatabaseError(QString::fromLatin1(ColumnTooLongText).arg(name).arg(width));
        // A quotation mark inside the name would end the quoted column name early, so it is
        // removed. The name is put in last, so a percent sign in it cannot be taken for the
        // width's place.
        columns << QStringLiteral("CAST(? AS VARCHAR(%1)) AS \"%2\"")
                       .arg(width)
                       .arg(QString(name).replace(QLatin1Char('"'), QString()));
        values << value;
    };
    bool alignment = false;
    for (const auto& [name, value] : data.Settings) {
        text(name, value);
        alignment =
            alignment || name.compare(QLatin1String("invoice-logo-alignment"), Qt::CaseInsensitive) == 0;
    }
    for (int k = 0; k < 3; ++k) {
        const QString n = QString::number(k + 1);
        text(QStringLiteral("BankName") + n, data.Banks[k].Name);
        text(QStringLiteral("BankAccount") + n, data.Banks[k].Account);
        text(QStringLiteral("BBAN") + n, data.Banks[k].Bban);
        text(QStringLiteral("BankSWIFT") + n, data.Banks[k].Swift);
    }
    for (int k = 0; k < 3; ++k)
        text(QStringLiteral("BankInfo") + QString::number(k + 1), data.BankInfo[k]);
    text(QStringLiteral("IBAN"), data.Iban);
    text(QStringLiteral("BIC_SWIFT"), data.BicSwift);
    for (int k = 0; k < 3; ++k) {
        columns << QStringLiteral("CAST(? AS INTEGER) AS \"BankID%1\"").arg(k + 1);
        values << data.Banks[k].Id;
    }
    text(QStringLiteral("ReportLanguage"), data.ReportLanguage);
    text(QStringLiteral("HasDiscountVAT"), data.HasDiscountVAT);
    columns << QStringLiteral("CAST(? AS INTEGER) AS \"PriceMaxDecimalCount\"")
            << QStringLiteral("CAST(? AS INTEGER) AS \"DaysToDeadline\"");
    values << data.PriceMaxDecimalCount << data.DaysToDeadline;
    text(QStringLiteral("ShowDebtBalance"), data.ShowDebtBalance);
    columns << QStringLiteral("CAST(? AS FLOAT) AS \"DebtBalanceSum\"");
    values << data.DebtBalanceSum;
    // Without such a setting the column is still created, as NULL, so a layout can refer to it in
    // either case.
    if (!alignment)
        columns << QStringLiteral("CAST(NULL AS INTEGER) AS \"invoice-logo-alignment\"");
    SelectIntoMemory(&db, QLatin1String(InvoicePrintSettingsTable),
                     QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")), values);
}

// ---- VAT summary ----

std::vector<TInvoiceVatRow> InvoiceVatSummary(TDatabase& db, int invoiceId, int vatTaxBound)
{
    std::vector<TInvoiceVatRow> rows;
    for (const TInvoiceVatRate& rate : StoredInvoiceVatRates(db, invoiceId, vatTaxBound)) {
        TInvoiceVatRow row;
        row.TaxId = rate.TaxId;
        row.Code = rate.Code;
        row.Name = rate.Name;
        row.Rate = rate.Rate;
        row.TaxTypeId = rate.TaxTypeId;
        // The names are easy to confuse: VatTotal is the net sum the VAT is charged on, and Summa
        // is the VAT itself.
        row.VatTotal = rate.NetSum;
        row.Summa = rate.Vat;
        rows.push_back(row);
    }
    return rows;
}

QString InvoiceVatSummarySql()
{
    return QStringLiteral("SELECT * FROM memory.%1 ORDER BY ord").arg(QLatin1String(InvoiceVatSummaryTable));
}

// Creates the table from a select that matches no row, which fixes the column types, and then
// inserts the rates in the order received. Returns the sum of the VAT column, 0 when there are no
// rates.
double FillVatSummary(TDatabase& db, int invoiceId, int vatTaxBound)
{
    const std::vector<TInvoiceVatRow> rows = InvoiceVatSummary(db, invoiceId, vatTaxBound);
    // The structure, then the rows in print order (an invoice without lines prints one empty line).
    SelectIntoMemory(&db, QLatin1String(InvoiceVatSummaryTable),
                     QStringLiteral("SELECT CAST(NULL AS INTEGER) AS ord, CAST(NULL AS INTEGER) AS id, "
                                    "CAST(NULL AS VARCHAR(16)) AS code, CAST(NULL AS VARCHAR(40)) AS name, "
                                    "CAST(NULL AS FLOAT) AS tax, CAST(NULL AS INTEGER) AS taxtypeid, "
                                    "CAST(NULL AS INTEGER) AS taxid, CAST(NULL AS FLOAT) AS vattotal, "
                                    "CAST(NULL AS FLOAT) AS summa, CAST(NULL AS INTEGER) AS modified "
                                    "FROM USERSETTINGS WHERE 1 = 0"));
    // The nine markers match the nine values given in the loop. TaxId is written twice, as id and
    // as taxid.
    const QString insert =
        QStringLiteral("INSERT INTO memory.%1 (ord, id, code, name, tax, taxtypeid, taxid, vattotal, summa, "
                       "modified) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)")
            .arg(QLatin1String(InvoiceVatSummaryTable));
    double total = 0;
    int ord = 0;
    for (const TInvoiceVatRow& r : rows) {
        db.Execute(insert,
                   {++ord, r.TaxId, r.Code, r.Name, r.Rate, r.TaxTypeId, r.TaxId, r.VatTotal, r.Summa});
        total += r.Summa;
    }
    if (rows.empty())
        db.Execute(QStringLiteral("INSERT INTO memory.%1 (ord, modified) VALUES (1, 1)")
                       .arg(QLatin1String(InvoiceVatSummaryTable)));
    return total;
}

// ---- Debt balance ----

namespace {

// Statement pieces of the debt balance: the current table and its archive copy folded by UNION.
QString InvoiceDebtUnion(const QString& columns, const QString& table, const QString& where,
                         const QString& archiveWhere)
{
    // UNION drops equal rows, so a row found in both the table and its archive counts once. For
    // the same reason the columns must include the ID, or two different rows with equal amounts
    // would merge. Markers in the conditions are bound for the current table first, then for the
    // archive.
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 UNION SELECT %1 FROM %2_ARCHIVE WHERE %4")
        .arg(columns, table, where, archiveWhere);
}

const QString InvoiceDebtNotTax = QStringLiteral("COALESCE(TAXENTRY, 0) = 0");
const QString InvoiceDebtNoModule = QStringLiteral("(MODULEID IS NULL OR MODULEID = '')");

} // namespace

// Steps 1 to 6 each fill a memory table, and step 7 joins them into sums. The order is fixed where
// one table reads another: iSKIP_THESE needs iTEKE, and iMEMPREPAID needs iSKIP_THESE. PartnerId 0
// means all customers, and the partner condition is then left out of both text and values.
std::map<std::pair<int, int>, TDebtSums> ComputeDebtBalances(TDatabase& db, const TDebtBalanceQuery& query)
{
    const QString d = InvoicePrintDateText(query.Date);
    // Up to the date, or strictly before it.
    const QString before = query.BeforeDate ? QStringLiteral("<") : QStringLiteral("<=");
    const int customer = query.PartnerId;
    const QString partner = customer != 0 ? QStringLiteral("PARTNERID = ? AND ") : QString();
    // The partner's marker stands first in each condition, so its value goes in front. Step 3 thus
    // binds customer, date, customer, date, or just the date twice when no customer is given.
    const auto withPartner = [customer](QVariantList values) {
        if (customer != 0)
            values.prepend(customer);
        return values;
    };
    const auto into = [&db](const char* table, const QString& sql, const QVariantList& values) {
        SelectIntoMemory(&db, QLatin1String(table), sql, values);
    };

    // 1. The customers' open items, whatever their date.
    into("iMEMPAID",
         QStringLiteral(
             "SELECT ID AS id, MAX(DEADLINE) AS deadline, SUM(TOTALSUM) AS totalsum, MAX(PARTNERID) AS "
             "partnerid, MAX(CURRENCYID) AS currencyid, INVOICEID AS invoiceid FROM (%1) P GROUP BY "
             "INVOICEID, ID")
             .arg(InvoiceDebtUnion(QStringLiteral("ID, DEADLINE, TOTALSUM, PARTNERID, CURRENCYID, INVOICEID"),
                                   QStringLiteral("PAID"), partner + QStringLiteral("TOTALSUM <> 0"),
                                   partner + QStringLiteral("TOTALSUM <> 0"))),
         withPartner(withPartner({})));
    // 2. Settlement lines of items that have no line recording a prepayment are skipped.
    into("iTEKE",
         QStringLiteral(
             "SELECT PAIDID AS paidid FROM PAYMENTDETAILS WHERE ACCOUNTID = 0 AND INVOICEID = 0 AND ") +
             InvoiceDebtNoModule,
         {});
    // Lists the items that have such lines with a module but none without one. The inner select
    // leaves out NULL because NOT IN against a list containing a NULL is never true, and the table
    // would stay empty.
    into("iSKIP_THESE",
         QStringLiteral(
             "SELECT PAIDID AS paidid, CASE WHEN %1 THEN 0 ELSE 1 END AS taxentry FROM PAYMENTDETAILS "
             "WHERE ACCOUNTID = 0 AND INVOICEID = 0 AND MODULEID IS NOT NULL AND MODULEID <> '' AND "
             "PAIDID IS NOT NULL AND PAIDID NOT IN (SELECT paidid FROM memory.iTEKE WHERE paidid IS "
             "NOT NULL)")
             .arg(InvoiceDebtNotTax),
         {});
    // 3. Prepayments up to the date that have payment lines.
    const QString prepaid = partner + QStringLiteral("INVOICEID = 0 AND BILLID = 0 AND (DEADLINE %1 ? OR "
                                                     "DEADLINE IS NULL)")
                                          .arg(before);
    // The skip list and the demand for payment lines apply to the current PAID table only;
    // archived prepayments need just the shared condition. One without a deadline counts whatever
    // the date.
    into("iMEMPREPAID",
         QStringLiteral(
             "SELECT ID AS id, MAX(DEADLINE) AS deadline, SUM(TOTALSUM) AS totalsum, MAX(PARTNERID) AS "
             "partnerid, MAX(CURRENCYID) AS currencyid FROM (%1) P GROUP BY ID")
             .arg(InvoiceDebtUnion(
                 QStringLiteral("ID, DEADLINE, TOTALSUM, PARTNERID, CURRENCYID"), QStringLiteral("PAID"),
                 prepaid + QStringLiteral(
                               " AND ID NOT IN (SELECT paidid FROM memory.iSKIP_THESE WHERE taxentry = 0) "
                               "AND ID IN (SELECT PAIDID FROM PAYMENTDETAILS WHERE PAIDID IS NOT NULL)"),
                 prepaid)),
         withPartner({d}) + withPartner({d}));
    // 4. Invoices up to the date (live ones only when sent as e-invoices, when asked).
    const QString invoiceDate = QStringLiteral("TRANSDATE %1 ?").arg(before);
    into("iMEMINVOICES",
         QStringLiteral(
             "SELECT ID AS id, BILLNR AS billnr, TRANSDATE AS transdate, PARTNERID AS partnerid, "
             "SUM(CASHPAYMENT) AS cashpayment FROM (%1) I GROUP BY ID, BILLNR, TRANSDATE, PARTNERID")
             .arg(InvoiceDebtUnion(
                 QStringLiteral("ID, BILLNR, TRANSDATE, PARTNERID, CASHPAYMENT"), QStringLiteral("INVOICES"),
                 query.LiveEInvoicesOnly ? invoiceDate + QStringLiteral(" AND ECONDITION > 0") : invoiceDate,
                 invoiceDate)),
         {d, d});
    // 5. Receipts per invoice up to the date (the line's ids keep equal amounts apart in the union).
    const QString receiptWhere =
        InvoiceDebtNotTax + QStringLiteral(" AND MODULEID = 'I' AND PAYMENTDATE %1 ?").arg(before);
    into("iMEMPAIMENTDETAILS",
         QStringLiteral("SELECT INVOICEID AS invoiceid, SUM(SUMMA) AS summa FROM (%1) R GROUP BY INVOICEID")
             .arg(InvoiceDebtUnion(QStringLiteral("PAYMENTID, ID, INVOICEID, SUMMA"),
                                   QStringLiteral("PAYMENTDETAILS"), receiptWhere, receiptWhere)),
         {d, d});
    // 6. Movements of prepayments up to the date.
    const QString movementWhere =
        InvoiceDebtNotTax + QStringLiteral(" AND (PAYMENTDATE %1 ? OR PAYMENTDATE IS NULL)").arg(before);
    // The description is kept in the grouping because step 7 separates the movements by how it
    // begins.
    into("iMEMPREPAIMENTDETAILS",
         QStringLiteral(
             "SELECT PAIDID AS paidid, PAYMENTID AS paymentid, DESCRIPTION AS description, SUM(SUMMA) AS "
             "summa FROM (%1) M GROUP BY PAIDID, PAYMENTID, DESCRIPTION")
             .arg(InvoiceDebtUnion(QStringLiteral("PAYMENTID, ID, PAIDID, DESCRIPTION, SUMMA"),
                                   QStringLiteral("PAYMENTDETAILS"), movementWhere, movementWhere)),
         {d, d});

    // 7. Debt rows of invoices and of prepayments, each rounded to cents, summed per customer and
    // currency.
    std::map<std::pair<int, int>, TDebtSums> sums;
    // A missing amount never counts as equal, not even to another missing one. The rest are
    // compared in rounded cents, so 100.001 and 100.004 are the same and leftovers of floating
    // point make no debt.
    const auto differ = [](const QVariant& a, const QVariant& b) {
        if (a.isNull() || b.isNull())
            return true;
        return TData::RoundCents(a.toDouble()) != TData::RoundCents(b.toDouble());
    };
    const auto add = [&sums](int partnerId, int currency, const QVariant& summa, const QVariant& cash,
                             const QVariant& received) {
        // The first row for a customer and currency creates the entry with its starting values;
        // later rows add to it.
        TDebtSums& s = sums[{partnerId, currency}];
        s.Summa += TData::RoundCents(InvoicePrintNumber(summa));
        s.Cash += TData::RoundCents(InvoicePrintNumber(cash));
        s.Received += TData::RoundCents(InvoicePrintNumber(received));
    };
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "SELECT P.partnerid, P.currencyid, SUM(P.totalsum), SUM(I.cashpayment), SUM(R.summa) FROM "
             "memory.iMEMPAID P JOIN memory.iMEMINVOICES I ON I.id = P.invoiceid JOIN CONTACTS C ON "
             "C.AutoInc "
             "= P.partnerid LEFT JOIN memory.iMEMPAIMENTDETAILS R ON R.invoiceid = P.invoiceid WHERE "
             "C.RELATIONTYPE = 0 GROUP BY P.currencyid, P.partnerid, I.billnr, I.transdate"))) {
        const QVariant summa = r.value(2), cash = r.value(3), received = r.value(4);
        QVariant both;
        // Stays NULL unless both amounts exist, and differ then treats it as different, leaving
        // the decision to the two single comparisons.
        if (!received.isNull() && !cash.isNull())
            both = received.toDouble() + cash.toDouble();
        // The invoice is settled when receipts alone, cash alone or both together equal its sum.
        // With 100 due, 60 received and 40 in cash, the third test finds 100 and the row is left
        // out; with 60 received and nothing in cash it is added.
        if (differ(summa, received) && differ(summa, cash) && differ(summa, both))
            add(r.value(0).toInt(), r.value(1).toInt(), summa, cash, received);
    }
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "SELECT P.partnerid, P.currencyid, SUM(CASE WHEN M.description LIKE '###%' THEN M.summa ELSE 0 "
             "END), SUM(CASE WHEN M.description LIKE '###%' THEN 0 ELSE M.summa END) FROM memory.iMEMPREPAID "
             "P "
             "JOIN CONTACTS C ON C.AutoInc = P.partnerid LEFT JOIN memory.iMEMPREPAIMENTDETAILS M ON "
             "M.paidid = P.id WHERE C.RELATIONTYPE = 0 GROUP BY P.currencyid, P.partnerid, P.id"))) {
        // Movements whose description begins with ### form the sum with its sign turned, and the
        // others count as received. Thus -50 and 50 compare as 50 and 50 and drop out, while -50
        // and 80 are added as a sum of 50 with 80 received.
        const QVariant summa = r.value(2).isNull() ? QVariant() : QVariant(-r.value(2).toDouble());
        const QVariant received = r.value(3);
        if (differ(summa, received))
            add(r.value(0).toInt(), r.value(1).toInt(), summa, 0.0, received);
    }
    return sums;
}

// Narrows the balances to the invoice's customer at its transaction date and takes out what the
// invoice itself adds, leaving the customer's other debt.
TInvoiceDebtBalance ComputeDebtBalance(TDatabase& db, const TInvoicePrintHeader& invoice)
{
    TDebtBalanceQuery query;
    query.Date = invoice.TransDate;
    query.PartnerId = invoice.PartnerId;
    const std::map<std::pair<int, int>, TDebtSums> sums = ComputeDebtBalances(db, query);

    // 8 and 9. One currency, the invoice's: the balance without the invoice's own unpaid amount.
    TInvoiceDebtBalance balance;
    // Nothing is open for this customer, so the balance is returned with its default values.
    if (sums.empty())
        return balance;
    // The query names one customer, so a second entry means a second currency. Amounts in
    // different currencies cannot be added, and one in another currency than the invoice's would
    // mislead, so no balance is shown.
    if (sums.size() > 1 || sums.begin()->first.second != invoice.CurrencyId) {
        balance.Show = false;
        return balance;
    }
    const TDebtSums& s = sums.begin()->second;
    // With a balance of 300, an invoice of 120 and 20 of it paid in cash at once, the other debt
    // is 300 - 120 + 20 = 200.
    balance.Sum = s.Balance() - invoice.TotalSum + invoice.CashPayment;
    return balance;
}
