/*
 * Prints an invoice by joining its database rows to a report layout chosen at run time. Prepare
 * reads the header, loads the layout, gathers the company data and attaches the queries to the
 * report's pipelines; while the report runs, the band handlers fill the labels from that stored
 * state. The window's commands first make sure a saved invoice is there, then call Prepare, and
 * only then send the report to the printer, the screen or a PDF file. Problems inside a band are
 * reported once and travel on as EAbort, which the commands take as already told.
 */
#include "documents/sales/fInvoicePrint.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "app/uQueries.h"
#include "app/uSettings.h"
#include "documents/fDocumentLinks.h"
#include "documents/sales/fInvoice.h"
#include "platform/ui/uDBControls.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/os/uFolders.h"
#include "platform/report/uReport.h"
#include "platform/report/uReportLayout.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uFormatSettings.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QStringList>
#include <QToolButton>
#include <iterator>
#include <optional>

namespace {

// The part after the semicolon formats negative amounts. Both parts force two decimals, which
// FillSummary relies on when it compares printed texts.
const QString InvoicePrintAmountFormat = QStringLiteral("# ### ##0.00;-# ### ##0.00");

QString InvoicePrintAmount(double value)
{
    return FormatFloat(InvoicePrintAmountFormat, value);
}

// The value of a printed amount as the layout formatted it; nullopt when it is not a number.
std::optional<double> InvoicePrintParsedAmount(const QString& text)
{
    // Spaces that group thousands are dropped and a comma becomes a point: "1 234,50" turns into
    // "1234.50" and gives 1234.5. Empty text gives nullopt, not 0, so the caller can tell a
    // missing amount from a zero one.
    QString plain;
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0x00A0))
            plain += c == QLatin1Char(',') ? QLatin1Char('.') : c;
    bool ok = false;
    const double value = plain.toDouble(&ok);
    if (plain.isEmpty() || !ok)
        return std::nullopt;
    return value;
}

// The discount column of a layout, printed while a line of the invoice has a discount: its caption,
// and on each line the rate and its sign.
const char* const DiscountHeads[] = {"lblHeadDiscount"};
const char* const DiscountCells[] = {"lblDiscount", "lblDiscountPercent"};

// A null, closed or empty query and an unknown field all give an empty string, so callers need one
// test for "nothing to print".
QString InvoicePrintField(TQuery* query, const char* name)
{
    if (!query || !query->Active() || query->IsEmpty())
        return {};
    TField* field = query->FindField(QLatin1String(name));
    return field ? field->AsString() : QString();
}

} // namespace

TInvoicePrint::TInvoicePrint()
    : FReport(std::make_unique<TppReport>(QStringLiteral("Invoice"))),
      FHandlers(std::make_unique<TppEventRegistry>())
{
    TppReport& rep = *FReport;
    rep.Page.SetPaper(QStringLiteral("A4"));
    rep.Page.SetMargins(6.35);
    rep.TwoPass = true;
    rep.NoDataBehavior = TppNoDataBehavior::BlankReport;
    rep.PreviewMaximized = true;
    rep.PreviewZoom = 100;
    // The pipelines are registered by name without data. Prepare attaches a query to each and
    // CloseData detaches it, so the names in the three places must agree.
    for (const char* name :
         {"Invoices", "InvoiceDetails", "pipTaxSum", "pipAA", "InvoiceContacts", "CompanyDataForInvoice"})
        rep.AddPipeline(QLatin1String(name), nullptr);
    rep.DataPipeline = QStringLiteral("InvoiceDetails");
    // Keeps the answer of the print dialog for PrintToPrinter, which reads it after the print call
    // returns.
    rep.OnPrintDialogClose = [this](bool accepted) { PrintDialogOk = accepted; };
    BindHandlers();
}

TInvoicePrint::~TInvoicePrint() = default;

// Translates through the caller's setup, for messages on the screen. Texts printed on the invoice
// go through Word, because the layout may be in another language.
QString TInvoicePrint::T(const QString& text) const
{
    return FSetup.Translate ? FSetup.Translate(text) : text;
}

QString TInvoicePrint::Word(const QString& text) const
{
    // A word that the layout supplies comes before all else, even in an English layout.
    if (const auto word = FLayoutWords.constFind(text); word != FLayoutWords.cend())
        return *word;
    // An English layout prints the texts as they are written.
    if (ReportLanguage == QLatin1String("EN"))
        return text;
    return T(text);
}

void TInvoicePrint::ReadLayoutWords()
{
    // Words of the previous layout must not leak into the next one, so the table is emptied even
    // when the new layout supplies none.
    FLayoutWords.clear();
    const TppComponent* words = FReport->FindComponent(QLatin1String(LayoutWordsComponent));
    if (!words)
        return;
    // "\r\n" comes first in the pattern so that a Windows line end splits once and leaves no empty
    // line.
    for (const QString& line : words->Text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        // The first "=" parts the key from the replacement: "Date:=Datum:" makes Word("Date:")
        // return "Datum:". A line without "=" or with nothing before it is skipped, while an empty
        // replacement is kept and prints nothing.
        const qsizetype at = line.indexOf(QLatin1Char('='));
        if (at > 0)
            FLayoutWords.insert(line.left(at), line.mid(at + 1));
    }
}

// For components the layout must have: a missing one throws and so stops the report through the
// guarded handlers. Optional components are looked up with FindComponent instead.
TppComponent* TInvoicePrint::Need(const char* name) const
{
    TppComponent* c = FReport->FindComponent(QLatin1String(name));
    if (!c)
        throw EReportError(
            QStringLiteral("The invoice layout has no component '%1'").arg(QLatin1String(name)));
    return c;
}

void TInvoicePrint::BindHandlers()
{
    // The header, detail and summary handlers of both component sets stop the report with one message
    // when the layout lacks a component they fill.
    const auto guarded = [this](std::function<void()> fill) {
        // The returned handler is called long after BindHandlers has ended, so it holds its own
        // copy of fill.
        return [this, fill](TppObject*) {
            try {
                fill();
            } catch (const EAbort&) {
                throw;
            } catch (const Exception& e) {
                LogProblem(e);
                if (FSetup.Warn)
                    FSetup.Warn(T(QLatin1String(InvoicePrintWindowText::FieldsMissing)));
                // The problem is logged and told by now. EAbort ends the report, and the print
                // commands catch it without a second message.
                throw EAbort();
            }
        };
    };
    // LoadReportLayout receives this table along with the layout, so the keys must stay exactly as
    // the layouts spell them. The flag passed to the fill methods selects the component set, such
    // as lblSum for false and lblOSum for true.
    auto& n = FHandlers->Notify;
    n[QStringLiteral("headerAfterGenerate")] = guarded([this] { FillHeader(false); });
    n[QStringLiteral("detailAfterGenerate")] = guarded([this] { FillDetail(false); });
    n[QStringLiteral("ppSummaryBand2AfterGenerate")] = guarded([this] { FillSummary(false); });
    n[QStringLiteral("ppHeaderBand3AfterGenerate")] = guarded([this] { FillHeader(true); });
    n[QStringLiteral("ppDetailBand3AfterGenerate")] = guarded([this] { FillDetail(true); });
    n[QStringLiteral("ppSummaryBand6AfterGenerate")] = guarded([this] { FillSummary(true); });
    n[QStringLiteral("ppTitleBand1AfterGenerate")] = [](TppObject*) {};
}

// Runs after the header band is generated and overwrites its labels. The texts are worked out once
// for both component sets; the flag then decides which set receives them, because a layout holds
// the names of its own set and Need throws for the other.
void TInvoicePrint::FillHeader(bool second)
{
    const auto setting = [this](const char* name) { return FData.Setting(QLatin1String(name)); };
    const auto set = [this](const char* name, const QString& text) { Need(name)->Text = text; };
    const QString address = setting("company-address") + QLatin1Char(' ') + setting("company-address2");
    const QString address2 = setting("company-index") + QLatin1Char(' ') + setting("company-city");
    const QString regNr =
        Word(QStringLiteral("Business ID:")) + QStringLiteral("  ") + setting("company-regnr");
    const QString vatCode =
        Word(QStringLiteral("VAT ID:")) + QStringLiteral("  ") + setting("company-vatcode");
    const QString number = InvoiceNumberCaption(FInvoice.TotalSum, FInvoice.BillNr,
                                                Word(QLatin1String(InvoicePrintText::InvoiceNo)),
                                                Word(QLatin1String(InvoicePrintText::CreditInvoiceNo)));
    const QString date = Word(QStringLiteral("Date:")) + QStringLiteral("  ") + DateToStr(FInvoice.DocDate);

    // The caption depends on the whole invoice, while FillDetail decides the rate for each line.
    ShowDiscount(DiscountHeads, int(std::size(DiscountHeads)), HasDiscount());

    // The customer block: the invoice's address when it has more than one line, then the customer's
    // register code and VAT number when present.
    QStringList partner;
    const QString invoiceAddress = InvoicePrintField(FInvoices.get(), "ADDRESS");
    const QStringList addressLines = invoiceAddress.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // The added empty string sets the address apart from the codes below it. A missing address
    // splits into one empty line and is left out by the same test.
    if (addressLines.size() > 1)
        partner << addressLines << QString();
    if (!FCustomerRegNr.trimmed().isEmpty())
        partner << Word(QStringLiteral("Business ID:")) + QLatin1Char(' ') + FCustomerRegNr.trimmed();
    if (!FCustomerVat.trimmed().isEmpty())
        partner << Word(QStringLiteral("VAT ID:")) + QLatin1Char(' ') + FCustomerVat.trimmed();

    if (!second) {
        set("lblInvoicenr", number);
        set("lblinvoicedate", date);
        TppComponent* logo = Need("ppImage1");
        const QString logoFile = setting("default-logo");
        if (!logoFile.isEmpty() && QFileInfo(logoFile).isFile()) {
            // A picture that cannot be read leaves the place empty.
            const QImage picture(logoFile);
            if (!picture.isNull())
                logo->Picture = picture;
        }
        for (const char* name : {"ppLine1", "lblPhone", "lblFax", "lblEmail", "lblName2", "lblBottomAddress",
                                 "lblBottomAddress2", "ppLabel40"})
            Need(name)->Visible = true;
        set("lblName", setting("company-name"));
        set("lblName2", setting("company-name"));
        set("lblAddress", address);
        set("lblBottomAddress", address);
        set("lblAddress2", address2);
        set("lblBottomAddress2", address2);
        set("lblCountry", setting("company-country"));
        set("lblRegNr", regNr);
        set("lblVatCode", vatCode);
        // A phone setting such as "Tel. 123" already has its caption, so it prints as it stands,
        // and the fax is then taken to have one too. A plain "123" becomes "Phone: 123" in an
        // English layout without its own words. Letter case does not matter.
        const QString phone = setting("company-phone");
        if (!phone.startsWith(QLatin1String("TEL"), Qt::CaseInsensitive)) {
            set("lblPhone", Word(QStringLiteral("Phone:")) + QLatin1Char(' ') + phone);
            set("lblFax", Word(QStringLiteral("Fax:")) + QLatin1Char(' ') + setting("company-fax"));
        } else {
            set("lblPhone", phone);
            set("lblFax", setting("company-fax"));
        }
        set("lblEmail", setting("company-email"));
        // Shown only when the invoice has a user name that is more than blanks.
        Need("l9")->Visible = !InvoicePrintField(FInvoices.get(), "USERNAME").trimmed().isEmpty();
        // All three lines are emptied first, so with one bank account the other two print nothing
        // instead of the layout's sample or an earlier text.
        const char* bankLines[] = {"lblA1", "lblA2", "lblA3"};
        for (int k = 0; k < 3; ++k)
            Need(bankLines[k])->Text.clear();
        if (FBanks && FBanks->Active() && !FBanks->IsEmpty()) {
            // The same query feeds the pipAA pipeline, so the row it stood on is restored after
            // the loop. At most three accounts are taken, in the query's order by bank name.
            const TBookmark mark = FBanks->GetBookmark();
            FBanks->First();
            for (int k = 0; k < 3 && !FBanks->Eof(); ++k, FBanks->Next())
                set(bankLines[k], FBanks->FieldByName(QStringLiteral("BANKNAME"))->AsString() +
                                      QStringLiteral("  ") +
                                      FBanks->FieldByName(QStringLiteral("BANKACCOUNTNR"))->AsString());
            FBanks->GotoBookmark(mark);
        }
        set("lblPartner", FInvoice.CustomerName);
        set("memRep", partner.join(QLatin1Char('\n')));
    } else {
        set("lblOInvoiceNr", number);
        set("lblOInvoiceDate", date);
        set("lblOName", setting("company-name"));
        set("lblOAddress", address);
        set("lblOAddress2", address2);
        set("lblOCountry", setting("company-country"));
        set("lblORegNr", regNr);
        set("lblOVatCode", vatCode);
        const QString issuer = setting("company-invoiceuser");
        set("lblOValjastaja", issuer);
        // The caption would stand alone without an issuer's name, so it hides with it.
        Need("ppLabel67")->Visible = !issuer.trimmed().isEmpty();
        set("lblOPartner", FInvoice.CustomerName);
        set("memORep", partner.join(QLatin1Char('\n')));
    }
}

// The flag is text; "1" and "3" count as a discount on the invoice, and other values, an empty one
// included, do not.
bool TInvoicePrint::HasDiscount() const
{
    return FData.HasDiscountVAT == QLatin1String("1") || FData.HasDiscountVAT == QLatin1String("3");
}

// Missing names are skipped here, unlike in Need, because the discount column is optional.
void TInvoicePrint::ShowDiscount(const char* const* names, int count, bool shown) const
{
    // A layout without a discount column prints none.
    for (int k = 0; k < count; ++k)
        if (TppComponent* c = FReport->FindComponent(QLatin1String(names[k])))
            c->Visible = shown;
}

// Runs after the detail band has formatted its fields, so the line amount is read back from the
// text of lblLsum and not from the query. Both component sets share that label, and a layout
// without it stops the report.
void TInvoicePrint::FillDetail(bool second)
{
    // A line without an amount is a text line: only its description prints.
    TppComponent* lsum = Need("lblLsum");
    std::optional<double> value = InvoicePrintParsedAmount(lsum->Text);
    // Text that is no number becomes "0", so the later code has one case for lines without an
    // amount.
    if (!value) {
        lsum->Text = QStringLiteral("0");
        value = 0;
    }
    // An amount of zero hides the same cells as a missing one. With "0,00" the unit, price and
    // similar cells disappear, with "12,50" they print. Visibility is set both ways on each line,
    // since the components are reused from line to line.
    const bool shown = *value != 0;
    const QString unit = InvoicePrintField(FLines.get(), "articleunit");
    // An empty rate gives nullopt, so it is tested before the value is read. The rate also needs
    // an amount on the line: 10 per cent on a text line does not print.
    const std::optional<double> discount =
        InvoicePrintParsedAmount(InvoicePrintField(FLines.get(), "ALERATE"));
    ShowDiscount(DiscountCells, int(std::size(DiscountCells)), shown && discount && *discount != 0);
    if (!second) {
        for (const char* name : {"lblUnit", "lblDBUnit", "ppDBText1", "ppDBText50", "ppLabel59", "ppDBText2",
                                 "lblPrice", "lblTaxRate", "lblPercent", "ppDBText6"})
            Need(name)->Visible = shown;
        Need("ppDBText1")->AutoSize = !shown;
        Need("lblUnit")->Text = unit;
    } else {
        for (const char* name :
             {"lblUnit2", "ppDBText8", "ppDBText9", "ppDBText10", "ppDBText27", "ppLabel47"})
            Need(name)->Visible = shown;
        Need("lblUnit2")->Text = unit;
    }
}

void TInvoicePrint::FillSummary(bool second)
{
    // An empty field counts as 0. A text that is not empty also proves that the query is open and
    // has a row, so reading the field as a number needs no further check.
    const auto number = [this](const char* field) {
        const QString text = InvoicePrintField(FInvoices.get(), field);
        return text.isEmpty() ? 0.0 : FInvoices->FieldByName(QLatin1String(field))->AsFloat();
    };
    const double total = number("TOTALSUM");
    const double cash = number("CASHPAYMENT"); // none counts as 0
    const QString zero = InvoicePrintAmount(0);
    // Picks the component name for the set in use; the two sets otherwise go through the same
    // steps.
    const auto name = [second](const char* first, const char* other) { return second ? other : first; };
    TppComponent* sum = Need(name("lblSum", "lblOSum"));
    TppComponent* round = Need(name("lblRound", "lblORound"));
    TppComponent* paid = Need(name("lblPaid", "lblOPaid"));
    TppComponent* tax = Need(name("lblTax", "lblOTax"));
    TppComponent* left = Need(name("lblLeft", "lblOLeft"));
    sum->Text = InvoicePrintAmount(total);
    round->Text = InvoicePrintAmount(number("ROUNDSUM"));
    paid->Text = InvoicePrintAmount(cash);
    tax->Text = InvoicePrintAmount(number("TAXSUM"));
    left->Text = InvoicePrintAmount(total - cash);
    // The printed texts are compared rather than the numbers, so a rounding of 0.001, which prints
    // like zero, hides the line together with its caption.
    const bool rounded = round->Text != zero;
    round->Visible = rounded;
    Need(name("ppLabel10", "ppOLabel10"))->Visible = rounded;
    TppComponent* payType = Need(name("ppLabel12", "ppOLabel12"));
    // The name of the cash type serves as the caption of the paid amount, and both show only when
    // something was paid.
    payType->Text = FCashName;
    const bool paidNow = paid->Text != zero;
    paid->Visible = paidNow;
    payType->Visible = paidNow;
    // With a total of 120 and 50 paid, 70 is left and prints. With nothing paid the remainder
    // equals the total and would repeat it, so it hides. With all 120 paid the two differ again,
    // and the zero remainder prints.
    const bool due = left->Text != sum->Text;
    left->Visible = due;
    Need(name("ppLabel13", "ppOlabel13"))->Visible = due;
    TppComponent* fine = Need(name("lblFine", "lblOFine"));
    const QString fineText = InvoicePrintField(FInvoices.get(), "FINE");
    // A rate of 2 prints as "Interests 2% per day" in an English layout without its own words; an
    // empty or zero rate hides the label and clears its text.
    const double fineRate = fineText.isEmpty() ? 0 : number("FINE");
    fine->Visible = fineRate != 0;
    fine->Text = fineRate != 0 ? Word(QStringLiteral("Interests")) + QLatin1Char(' ') + FloatToStr(fineRate) +
                                     QStringLiteral("% ") + Word(QStringLiteral("per day"))
                               : QString();
    // The debt balance prints only for a customer that shows it (optional in a layout).
    const bool debt = FData.ShowDebtBalance == QLatin1String("X");
    for (const char* optional : {"lblDebtCaption", "lblDebt"})
        if (TppComponent* c = FReport->FindComponent(QLatin1String(optional)))
            c->Visible = debt;
}

// Prepare calls this last, since it needs the loaded layout and the invoice header. The label is
// optional, and a layout without it is left alone.
void TInvoicePrint::PageRequest()
{
    // The euro amount of a kroon invoice.
    TppComponent* eur = FReport->FindComponent(QStringLiteral("lblEUR"));
    if (!eur)
        return;
    // Without a callback the base currency is 0. The test for 0 below keeps an unknown base
    // currency from matching an invoice whose own currency is 0.
    const int base = FSetup.BaseCurrencyId ? FSetup.BaseCurrencyId(FInvoice.TransDate) : 0;
    const QString code = FSetup.BaseCurrencyCode ? FSetup.BaseCurrencyCode(FInvoice.TransDate) : QString();
    const bool show = ShowsEekEuroAmount(base != 0 && base == FInvoice.CurrencyId, code);
    eur->Visible = show;
    eur->Text =
        show ? QStringLiteral("EUR ") + InvoicePrintAmount(EekEuroAmount(FInvoice.TotalSum)) : QString();
}

void TInvoicePrint::LoadInvoiceLayout(TDatabase& db)
{
    // The choice weighs the invoice's own form, the user's default, the country and the two
    // folders. It asks for a standard form by number through the callback, which yields an empty
    // form when the setup has none.
    const TInvoiceLayoutChoice choice =
        ChooseInvoiceLayout(FInvoice.InvoiceForm, GetUserSetting(db, QStringLiteral("default-arvekuju")),
                            FSetup.CountryCode, FSetup.ProgramFolder, FSetup.CompanyFolder, [this](int id) {
                                TStandardInvoiceFormData form;
                                if (FSetup.StandardForm)
                                    form = FSetup.StandardForm(id);
                                return form;
                            });
    if (!choice.Warning.isEmpty() && FSetup.Warn)
        FSetup.Warn(T(choice.Warning).arg(choice.RefusedName));
    // Loading a layout may replace the printer name. InvoicePrinter applies the main window's
    // printer just once, when the report is created, so the name is carried over each load.
    const QString printer = FReport->PrinterName;
    ReportLanguage = choice.ReportLanguage;
    LayoutPath = choice.Path;
    try {
        // Thrown inside the try on purpose: with a standard choice it goes on to the caller,
        // otherwise the fallback below takes over.
        if (choice.Path.isEmpty())
            throw EInOutError(
                QStringLiteral("No standard invoice layout for the country %1").arg(FSetup.CountryCode));
        LoadReportLayout(*FReport, choice.Path, *FHandlers);
    } catch (const Exception& e) {
        // A company file our layer cannot read: the standard layout 0, with a warning.
        if (choice.Standard)
            throw;
        LogProblem(e);
        if (FSetup.Warn)
            FSetup.Warn(
                T(QLatin1String(InvoicePrintText::LayoutNotReadable)).arg(QFileInfo(choice.Path).fileName()));
        // Language and path change together, because Word and the bank check in Prepare go by the
        // language of the layout really in use. An exception from loading the fallback is not
        // caught here.
        ReportLanguage = choice.FallbackLanguage;
        LayoutPath = choice.FallbackPath;
        LoadReportLayout(*FReport, choice.FallbackPath, *FHandlers);
    }
    FReport->PrinterName = printer;
    // Set again after the load, so that the detail band runs over the invoice lines whatever the
    // layout had stored. The layout's words can be read only now, since they lie in one of its
    // components.
    FReport->DataPipeline = QStringLiteral("InvoiceDetails");
    ReadLayoutWords();
}

// Makes the report ready to run for one stored invoice. The order matters: the header supplies the
// currency, customer and dates for later steps, the layout supplies the language for the company
// data, and the memory tables are filled before the queries that read them open. The result has
// Ready set, or, when the bank check stops it, the bank account that needs a number.
TInvoicePrintPrepared TInvoicePrint::Prepare(TDatabase& db, int invoiceId, const TInvoicePrintSetup& setup,
                                             bool bankCheck)
{
    // A copy is kept, because the band handlers use the translation and warning callbacks later,
    // while the report runs.
    FSetup = setup;
    FDb = &db;
    FReport->ResetOutput();
    FInvoice = ReadInvoicePrintHeader(db, invoiceId);
    FillVatSummary(db, invoiceId, FInvoice.VatTaxBound);
    FBanks = OpenOwnQuery(
        db,
        QStringLiteral("SELECT * FROM BANK WHERE ISPRINTED = 1 AND CURRENCYID = :currency ORDER BY "
                       "BANKNAME, ID"),
        {FInvoice.CurrencyId});
    LoadInvoiceLayout(db);

    TInvoicePrintRequest request;
    request.ReportLanguage = ReportLanguage;
    request.CountryCode = setup.CountryCode;
    request.CompanyFolder = setup.CompanyFolder;
    // Compares the invoice's currency with the base currency on the transaction date; an unknown
    // base currency, 0, never counts as a match.
    const int base = setup.BaseCurrencyId ? setup.BaseCurrencyId(FInvoice.TransDate) : 0;
    request.InvoiceInBaseCurrency = base != 0 && base == FInvoice.CurrencyId;
    FData = PreparePrintData(db, FInvoice, request);

    TInvoicePrintPrepared prepared;
    // A missing bank account is said once, by the caller that offers it; the warnings about the bank
    // lines would only repeat it.
    if (bankCheck && ReportLanguage == setup.CountryCode && FData.Banks[0].Account.isEmpty()) {
        prepared.BankId = FData.Banks[0].Id;
        return prepared;
    }
    for (const QString& warning : FData.Warnings)
        if (FSetup.Warn)
            FSetup.Warn(T(warning));
    if (FData.ShowDebtBalance == QLatin1String("X")) {
        // The customer's setting merely allows the balance; the computation can still withdraw it,
        // and then the sum is 0 as well.
        const TInvoiceDebtBalance debt = ComputeDebtBalance(db, FInvoice);
        if (!debt.Show)
            FData.ShowDebtBalance.clear();
        FData.DebtBalanceSum = debt.Show ? debt.Sum : 0;
    }
    FData.PriceMaxDecimalCount = PriceMaxDecimalCount(InvoiceLinePrices(db, invoiceId));
    // Must come after the last change to FData and before FSettings opens below, because the
    // report reads the table written here and not FData itself.
    WritePrintSettings(db, FData);

    FInvoices = OpenOwnQuery(
        db,
        QStringLiteral(
            "SELECT I.*, C.Company AS partnername, U.CODE AS CurrencyCode, D.NAME AS DivisionName, "
            "K.NAME AS CASHNAME FROM INVOICES I LEFT JOIN CONTACTS C ON C.AutoInc = I.PARTNERID "
            "LEFT JOIN CURRENCIES U ON U.ID = I.CURRENCYID LEFT JOIN DIVISIONS D ON D.ID = "
            "I.DIVISIONID LEFT JOIN CASH K ON K.ID = I.CASHID WHERE I.ID = :id"),
        {invoiceId});
    // The cash type is joined with a left join, so an invoice without one still prints, with an
    // empty name.
    FCashName = InvoicePrintField(FInvoices.get(), "CASHNAME");
    FContacts = OpenOwnQuery(db, QStringLiteral("SELECT * FROM CONTACTS WHERE AutoInc = :customer"),
                             {FInvoice.PartnerId});
    FCustomerRegNr = InvoicePrintField(FContacts.get(), "BusinessNo");
    FCustomerVat = InvoicePrintField(FContacts.get(), "VATREG");
    FillInvoicePrintLines(db, invoiceId);
    FLines = OpenOwnQuery(db, InvoiceLineQuerySql(), {invoiceId});
    FTaxSum = OpenOwnQuery(db, InvoiceVatSummarySql());
    FSettings = OpenOwnQuery(
        db, QStringLiteral("SELECT * FROM memory.%1").arg(QLatin1String(InvoicePrintSettingsTable)));
    // The pipelines only refer to the queries, which this object owns; they must stay open until
    // the output is done, and CloseData ends both.
    FReport->Pipeline(QStringLiteral("Invoices"))->SetDataSet(FInvoices.get());
    FReport->Pipeline(QStringLiteral("InvoiceDetails"))->SetDataSet(FLines.get());
    FReport->Pipeline(QStringLiteral("pipTaxSum"))->SetDataSet(FTaxSum.get());
    FReport->Pipeline(QStringLiteral("pipAA"))->SetDataSet(FBanks.get());
    FReport->Pipeline(QStringLiteral("InvoiceContacts"))->SetDataSet(FContacts.get());
    FReport->Pipeline(QStringLiteral("CompanyDataForInvoice"))->SetDataSet(FSettings.get());
    PageRequest();
    prepared.Ready = true;
    return prepared;
}

// Detaches the pipelines first and frees the queries after, so that no pipeline is left with a
// pointer to a destroyed query. The report and its layout stay loaded.
void TInvoicePrint::CloseData()
{
    for (const char* name :
         {"Invoices", "InvoiceDetails", "pipTaxSum", "pipAA", "InvoiceContacts", "CompanyDataForInvoice"})
        FReport->Pipeline(QLatin1String(name))->SetDataSet(nullptr);
    FInvoices.reset();
    FLines.reset();
    FTaxSum.reset();
    FBanks.reset();
    FContacts.reset();
    FSettings.reset();
}

// ---- The invoice window's print commands ----

TInvoicePrint& TfrmInvoice::InvoicePrinter()
{
    // Created on first use and then kept, so later prints reuse the same report object and its
    // printer.
    if (!InvoicePrint) {
        InvoicePrint = std::make_unique<TInvoicePrint>();
        // The printer override of the main window applies from the report's creation.
        if (frmMain)
            frmMain->SetReportPrinters({&InvoicePrint->Report()});
    }
    return *InvoicePrint;
}

// A replaceable function, so the bank register can be opened in another way. By default it runs
// the main window's command and does nothing without a main window.
std::function<void()> OpenInvoiceBankRegister = [] {
    if (frmMain)
        frmMain->RunCommand(QStringLiteral("_menBankClick"));
};

// Opens the card of the given bank account; 0 stands for "choose one", which takes the current row
// of the open bank table or else the lowest ID in the database. When that still gives 0, there is
// no account to open and the register is offered instead.
void TfrmInvoice::EditBankAccount(int bankId)
{
    if (!Data || !Data->database)
        return;
    int id = bankId;
    if (id == 0) {
        TTable* banks = Data->tblBanks;
        if (banks && banks->Active() && !banks->IsEmpty())
            id = banks->FieldByName(QStringLiteral("ID"))->AsInteger();
        else
            id = Data->database->ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM BANK")).toInt();
    }
    if (id == 0) {
        // No bank account at all: the register where one is added, on the spot.
        if (TModalHub::MessageDlg(T(QLatin1String(InvoicePrintWindowText::NoBankAccounts)),
                                  TMsgDlgType::mtConfirmation, mbYes | mbNo,
                                  T(QStringLiteral("Confirmation..."))) != mrYes) {
            // Remembers the refusal until the next PrepareInvoicePrint clears it.
            BankRegisterDeclined = true;
            return;
        }
        if (OpenInvoiceBankRegister)
            OpenInvoiceBankRegister();
        return;
    }
    const auto& openCard = BankAccountCardOpener();
    if (!openCard) {
        Say(T(QLatin1String(InvoicePrintWindowText::BankCardUnavailable)));
        return;
    }
    openCard(id);
}

// Gathers the window's and the program's surroundings into callbacks, so that TInvoicePrint does
// not depend on the window. Two of them capture the window, which owns the printer that keeps
// them. The others look up Data or Localization at each call and give 0 or an empty value when it
// is absent.
TInvoicePrintSetup TfrmInvoice::InvoicePrintSetup()
{
    TInvoicePrintSetup setup;
    setup.CountryCode = Localization ? Localization->Country : QStringLiteral("EE");
    setup.ProgramFolder = ProgramFolder();
    setup.CompanyFolder = Data ? Data->DatabaseDirectory() : QString();
    setup.StandardForm = [](int id) {
        TStandardInvoiceFormData form;
        if (Localization)
            Localization->GetStandardInvoiceForm(id, form);
        return form;
    };
    setup.BaseCurrencyId = [](TDateTime date) { return Data ? Data->GetBaseCurrencyId(date) : 0; };
    setup.BaseCurrencyCode = [](TDateTime date) {
        return Data ? Data->GetBaseCurrencyCodeOfDate(date) : QString();
    };
    setup.Translate = [this](const QString& text) { return T(text); };
    setup.Warn = [this](const QString& text) { Say(text); };
    return setup;
}

void TfrmInvoice::BuildPrintMenu()
{
    popPrint = new QMenu(btnPrintMain);
    popPrint->setObjectName(QStringLiteral("popPrint"));
    // The sender is copied into the connection, so all the menu items share btnPrintClick and
    // differ only in that value.
    const auto item = [this](const char* name, const char* text, TInvoicePrintSender sender) {
        QAction* action = popPrint->addAction(QLatin1String(text));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, sender] { btnPrintClick(sender); });
        return action;
    };
    btnPrint = item("btnPrint", "Print", TInvoicePrintSender::Print);
    btnPrint2Copies = item("btnPrint2Copies", "Print 2 Copies", TInvoicePrintSender::Print2Copies);
    btnSaveToPDF = item("btnSaveToPDF", "Save As PDF", TInvoicePrintSender::SaveToPdf);
    btnPrintMain->setMenu(popPrint);
    // With this mode the arrow opens the menu, while a click on the button itself stays a command
    // of its own.
    btnPrintMain->setPopupMode(QToolButton::MenuButtonPopup);
}

// The common gate before printing: the invoice must be saved, must exist in the database, and an
// unusual date must be confirmed. False means stop without a further message.
bool TfrmInvoice::InvoiceOutputAllowed(TInvoicePrintSender sender)
{
    if (!Data || !Data->database)
        return false;
    if (Editing()) {
        btnSaveClick();
        // Still editing after the save means that it did not go through, and printing now would
        // put out the old stored data.
        if (Editing())
            return false; // the save said why
    }
    if (CurrentId() == 0)
        return false;
    const TDateTime docDate = datDoc->Date();
    if (docDate > 0 && InvoiceDateNeedsQuestion(docDate, Date())) {
        using namespace InvoicePrintWindowText;
        const char* question = sender == TInvoicePrintSender::SaveToPdf      ? SaveAnyway
                               : sender == TInvoicePrintSender::Preview      ? PreviewAnyway
                               : sender == TInvoicePrintSender::Print2Copies ? ""
                                                                             : PrintAnyway;
        const QString text = T(QLatin1String(InvoiceDate)) + QLatin1Char(' ') + DateToStr(docDate) +
                             QLatin1Char('\r') + (*question ? T(QLatin1String(question)) : QString());
        // The buttons count from 1, so 1 is "Yes"; any other answer stops the output.
        if (ShowDialog(T(QStringLiteral("Confirmation...")), text, 0,
                       {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}) != 1)
            return false;
    }
    return true;
}

bool TfrmInvoice::PrepareInvoicePrint(bool bankCheck)
{
    TInvoicePrint& print = InvoicePrinter();
    // Qt keeps override cursors on a stack, so each set needs one restore. The catch restores it
    // for any exception and passes that on; the normal path restores it below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TInvoicePrintPrepared prepared;
    try {
        prepared = print.Prepare(*Data->database, CurrentId(), InvoicePrintSetup(), bankCheck);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Cleared before the bank command can run, so the flag tells of this attempt and not of an
    // earlier one.
    BankRegisterDeclined = false;
    if (!prepared.Ready) {
        // A bank account without its number opens its card; with none at all the register is offered.
        if (prepared.BankId != 0 ||
            Data->database->ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BANK")).toInt() > 0)
            Say(T(QLatin1String(InvoicePrintWindowText::FillBankAccount)));
        // The bank card opens after the command, when the registers provide it.
        if (EditBankAccountCommand)
            EditBankAccountCommand(prepared.BankId);
        return false;
    }
    return true;
}

// Serves the print button, its menu and the preview; the sender alone tells them apart. The bank
// check is on here, so a missing account number stops the output and leads to the bank card.
void TfrmInvoice::btnPrintClick(TInvoicePrintSender sender)
{
    if (!InvoiceOutputAllowed(sender))
        return;
    try {
        if (!PrepareInvoicePrint(true))
            return;
        TppReport& rep = InvoicePrint->Report();
        rep.ResetOutput();
        rep.AllowPrintToFile = false;
        switch (sender) {
        case TInvoicePrintSender::PrintMain:
            rep.DeviceType = ppDevice::Printer;
            rep.ShowPrintDialog = true;
            rep.Copies = 1;
            rep.Print();
            break;
        case TInvoicePrintSender::Print:
        case TInvoicePrintSender::Print2Copies:
        case TInvoicePrintSender::Preview: {
            // An empty destination means the preview, "P" one printed copy and "P2" two. The
            // branch without a main window follows the same code by hand: "P2" gives the printer,
            // no dialog and two copies.
            const QString destination = sender == TInvoicePrintSender::Preview ? QString()
                                        : sender == TInvoicePrintSender::Print ? QStringLiteral("P")
                                                                               : QStringLiteral("P2");
            if (frmMain) {
                frmMain->OutputReport(this, rep, destination, nullptr);
            } else {
                rep.DeviceType = destination.isEmpty() ? ppDevice::Screen : ppDevice::Printer;
                rep.ShowPrintDialog = destination.isEmpty();
                rep.Copies = destination == QLatin1String("P2") ? 2 : 1;
                rep.Print();
            }
            break;
        }
        case TInvoicePrintSender::SaveToPdf: {
            const TInvoicePrintHeader& invoice = InvoicePrint->Invoice();
            // The word in the file name comes from the layout's language, like the words on the
            // invoice, and not from the language of the program.
            const QString invoiceNo = InvoicePrint->Word(QLatin1String(InvoicePrintText::InvoiceNo));
            const QString desktop = frmMain ? frmMain->GetDesktopFolder() : DesktopFolder();
            rep.PrintToPdfFile(
                QDir(desktop).filePath(MakePdfFileName(invoice.CustomerName, invoice.BillNr, invoiceNo)),
                true);
            break;
        }
        }
    } catch (const EAbort&) {
        // A band handler told why the report stopped.
    } catch (const EModalUnanswered&) {
        // Passed on unchanged. The clause must stand before the general one, since handlers are
        // tried in order.
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        Say(T(QLatin1String(InvoicePrintWindowText::PrintingFailed)));
    }
}

// Prints the stored invoice without the questions of btnPrintClick: it neither saves an open edit
// nor asks about the date, so the caller must have done what is needed. False tells the caller
// that the invoice was not printed.
bool TfrmInvoice::PrintToPrinter(bool showDialog)
{
    if (!Data || !Data->database || CurrentId() == 0)
        return false;
    try {
        // With the bank check off, a missing account number does not stop the output, and no bank
        // card opens.
        if (!PrepareInvoicePrint(false))
            return false;
        TppReport& rep = InvoicePrint->Report();
        rep.ResetOutput();
        rep.DeviceType = ppDevice::Printer;
        rep.ShowPrintDialog = showDialog;
        rep.Copies = 1;
        rep.AllowPrintToFile = false;
        const bool printed = rep.Print();
        // With the dialog, success needs both a good print call and the accepted answer that the
        // report's dialog handler stored.
        return showDialog ? printed && InvoicePrint->PrintDialogOk : true;
    } catch (const EAbort&) {
        return false;
    } catch (const EModalUnanswered&) {
        throw;
    } catch (const Exception& e) {
        LogProblem(e);
        Say(T(QLatin1String(InvoicePrintWindowText::PrintingFailed)));
        return false;
    }
}
