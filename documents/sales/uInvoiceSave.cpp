/*
 * Stores an edited or new invoice from the working tables memory.MINVOICES and
 * memory.MINVOICEDETAILS into the permanent ones, or says why it may not be stored. SaveInvoice
 * starts TInvoiceSaver::Run, which reads the header, goes through the checks and stops at the
 * first refusal. Then one transaction takes the write claims, settles the number, repeats the
 * checks that other users can upset, computes the totals again and writes header, lines, open
 * item, stock, splits and posting. The steps share FHeader and FLines, so their order matters:
 * Totals replaces FHeader from the working table just before the write. After the commit the
 * working tables are given the stored ids.
 */
#include "documents/sales/uInvoiceSave.h"

#include "app/uData.h"
#include "app/uPeriods.h"
#include "documents/sales/uInvoiceHeader.h"
#include "documents/sales/uInvoiceNumbers.h"
#include "documents/sales/uInvoicePosting.h"
#include "documents/sales/uInvoiceSplits.h"
#include "documents/sales/uInvoiceStock.h"
#include "documents/uDocumentSave.h"
#include "ledger/uNumberSeries.h"
#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <QDate>
#include <QDebug>
#include <QVariant>
#include <cmath>
#include <optional>

namespace {

// The working header's columns the save reads and writes.
struct TInvoiceSaveHeader {
    int Id = 0; // the stored id; 0 or negative for a new invoice
    // The values in the order of InvoiceSaveHeaderColumns. WriteHeader stores from here and not
    // from the typed fields below, so a field changed during the save has to be changed here as
    // well.
    QVariantList Row;
    int PartnerId = 0;
    TDateTime DocDate = 0;
    TDateTime TransDate = 0;
    int DivisionId = 1;
    int ProjectId = 0;
    int CurrencyId = 0;
    double Rate = 1;
    // This and CashId stay variants because HeaderChecks tells an empty value from 0.
    QVariant CashPayment;
    QVariant CashId;
    double TotalSum = 0;
    QString BillNr;
};

// The INVOICES columns written from the working header, in the order they are copied.
const char* const InvoiceSaveHeaderColumns[] = {
    "CODE",      "DIVISIONID", "PROJECTID",      "BATCHID",       "NR",           "DOCDATE",    "TRANSDATE",
    "PARTNERID", "COMMENT1ID", "COMMENT2ID",     "COMMENT1MEMO",  "COMMENT2MEMO", "SALESMANID", "DEADLINE",
    "FINE",      "CURRENCYID", "DELIVERYTYPEID", "VAT_TAX_BOUND", "CURRENCYRATE", "ROUND",      "CASHPAYMENT",
    "CASHID",    "TOTALSUM",   "ADDRESS",        "BILLNR",        "SOURCEDOCNR",  "ROUNDSUM",   "TAXSUM",
    "USERNAME",  "ECONDITION", "REFERENCENR"};

// The position of a column in InvoiceSaveHeaderColumns, and so in Row. The result is used as an
// index without a further test, so the name has to be one from that list.
int InvoiceSaveColumn(const char* name)
{
    return DocumentColumnIndex(InvoiceSaveHeaderColumns, name);
}

// The texts the save stores from the working copies, with the window's captions.
const std::vector<TDocumentTextColumn>& InvoiceSaveHeaderTexts()
{
    static const std::vector<TDocumentTextColumn> columns = {
        {"BILLNR", "Invoice No."},  {"SOURCEDOCNR", "Credited Invoice No."},
        {"CODE", "Code"},           {"USERNAME", "User"},
        {"ADDRESS", "Address"},     {"COMMENT1MEMO", "Comment"},
        {"COMMENT2MEMO", "Comment"}};
    return columns;
}
const std::vector<TDocumentTextColumn>& InvoiceSaveLineTexts()
{
    static const std::vector<TDocumentTextColumn> columns = {{"DESCRIPTION", "Description"}};
    return columns;
}

// Gives nothing when the working header has no row, which Run and Totals turn into a failed save.
// It is called twice in a save: at the start, and again once the totals have been recomputed.
std::optional<TInvoiceSaveHeader> InvoiceSaveReadHeader(TDatabase& db)
{
    const auto row =
        ReadDocumentHeaderRow(db, InvoiceDocumentTables, DocumentColumnList(InvoiceSaveHeaderColumns));
    if (!row)
        return std::nullopt;
    TInvoiceSaveHeader h;
    h.Id = row->Id;
    h.Row = row->Row;
    const auto at = [&](const char* name) { return h.Row[InvoiceSaveColumn(name)]; };
    h.PartnerId = at("PARTNERID").toInt();
    h.DocDate = DocumentSaveDate(at("DOCDATE"));
    h.TransDate = DocumentSaveDate(at("TRANSDATE"));
    // An empty division counts as division 1, and an empty rate further down as 1. A rate of 0
    // that is really in the row stays 0.
    h.DivisionId = at("DIVISIONID").isNull() ? 1 : at("DIVISIONID").toInt();
    h.ProjectId = at("PROJECTID").toInt();
    h.CurrencyId = at("CURRENCYID").toInt();
    h.Rate = at("CURRENCYRATE").isNull() ? 1 : at("CURRENCYRATE").toDouble();
    h.CashPayment = at("CASHPAYMENT");
    h.CashId = at("CASHID");
    h.TotalSum = at("TOTALSUM").toDouble();
    h.BillNr = at("BILLNR").toString();
    return h;
}

// The part of a line that the checks look at. Write reads the full lines from the working table
// again, so a change made only to these copies is not stored.
struct TInvoiceSaveLine {
    // The working line's AUTOINC, not its stored id. Refusals hand it back as LineKey to point at
    // the line.
    int Key = 0;
    QVariant ArticleId;
    QString Description;
    QVariant AccountId;
    double Price = 0;
    double LSum = 0;
    double ProjectSum = 0;
    double ExpenseSum = 0;
};

// The indexes below follow the order of the select list, so a column added to the query belongs at
// its end or all later indexes move. Empty amounts are read as 0.
std::vector<TInvoiceSaveLine> InvoiceSaveReadLines(TDatabase& db)
{
    std::vector<TInvoiceSaveLine> lines;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select AUTOINC, ARTICLEID, description, ACCOUNTID, PRICE, LSUM, PROJECTSUM, EXPENSESUM "
                 "from memory.MINVOICEDETAILS order by ") +
             DocumentLineOrder())) {
        TInvoiceSaveLine l;
        l.Key = r[0].toInt();
        l.ArticleId = r[1];
        l.Description = r[2].toString();
        l.AccountId = r[3];
        l.Price = r[4].toDouble();
        l.LSum = r[5].toDouble();
        l.ProjectSum = r[6].toDouble();
        l.ExpenseSum = r[7].toDouble();
        lines.push_back(l);
    }
    return lines;
}

class TInvoiceSaver {
public:
    // Both are kept as references, so the database and the context have to outlive the saver.
    // SaveInvoice uses it only within one expression.
    TInvoiceSaver(TDatabase& db, const TInvoiceSaveContext& context) : FDb(db), FContext(context) {}
    TInvoiceSaveResult Run();

private:
    // Without a translation function in the context the text is used as it stands.
    QString T(const char* text) const
    {
        return FContext.Translate ? FContext.Translate(QLatin1String(text)) : QLatin1String(text);
    }
    // Builds a refusal and changes nothing else. A lineKey of 0 means that no single line is the
    // cause.
    TInvoiceSaveResult Refuse(TInvoiceSaveEnd end, const QString& message, int lineKey = 0)
    {
        TInvoiceSaveResult r;
        r.End = end;
        r.Message = message;
        r.LineKey = lineKey;
        return r;
    }
    // Write keeps the id of an inserted header in a local variable and not in FHeader, so this
    // still says true for a new invoice when the open item, the posting and the result ask for it.
    bool IsNew() const { return FHeader.Id <= 0; }
    TInvoiceCurrency Currency() const;
    std::optional<TInvoiceSaveResult> HeaderChecks();
    std::optional<TInvoiceSaveResult> DocumentChecks();
    std::optional<TInvoiceSaveResult> LineChecks();
    // Every line amount and the cash payment within what a document holds.
    std::optional<TInvoiceSaveResult> AmountChecks();
    // Every text whole in its stored column.
    std::optional<TInvoiceSaveResult> TextChecks();
    // In the unit, for a new invoice: the series' number taken, and a proposed number that another
    // document took meanwhile replaced by the next free one of the series.
    void TakeNumber(TInvoiceSaveResult& result);
    bool Proposed() const;
    // In the unit: the amounts to whole cents and the totals computed again from the lines, judged.
    std::optional<TInvoiceSaveResult> Totals();
    // The checks another workstation can defeat: the number and payments before the date.
    // underClaim: the number has been taken (before it, a proposed number is left to TakeNumber).
    std::optional<TInvoiceSaveResult> StoredChecks(bool underClaim);
    void Write(TInvoiceSaveResult& result);
    void WorkingFollows(int invoiceId);
    int WriteHeader();
    void WriteOpenItem(int invoiceId);

    TDatabase& FDb;
    const TInvoiceSaveContext& FContext;
    TInvoiceSaveHeader FHeader;
    std::vector<TInvoiceSaveLine> FLines;
};

// The order decides which message the user sees when several things are wrong. Every refusal here
// ends as Returned, while the later checks mostly end as Aborted or SaveFailed.
std::optional<TInvoiceSaveResult> TInvoiceSaver::HeaderChecks()
{
    if (DocumentSaveNoId(FHeader.PartnerId))
        return Refuse(TInvoiceSaveEnd::Returned, T(InvoiceSaveText::NoCustomer));
    // An empty cash amount counts as not 0.
    if (FContext.CashEditable && (FHeader.CashPayment.isNull() || FHeader.CashPayment.toDouble() != 0) &&
        (FHeader.CashId.isNull() || FHeader.CashId.toInt() == DocumentNoRow))
        return Refuse(TInvoiceSaveEnd::Returned, T(InvoiceSaveText::NoPaymentType));
    if (DocumentKroonAfterEuro(FDb, FHeader.CurrencyId, FHeader.TransDate, FContext.EuroDate))
        return Refuse(TInvoiceSaveEnd::Returned,
                      T(InvoiceSaveText::Kroon) + QLatin1Char('\r') + T(InvoiceSaveText::KroonCard));
    // Both dates have to lie in an open period, each with its own message; with both outside, the
    // document date is the one reported.
    if (!IsDateInOpenPeriod(FDb, FHeader.DocDate))
        return Refuse(TInvoiceSaveEnd::Returned,
                      T(InvoiceSaveText::DocDateYear) + QLatin1Char('\r') + T(InvoiceSaveText::CheckYears));
    if (!IsDateInOpenPeriod(FDb, FHeader.TransDate))
        return Refuse(TInvoiceSaveEnd::Returned,
                      T(InvoiceSaveText::TransDateYear) + QLatin1Char('\r') + T(InvoiceSaveText::CheckYears));
    return std::nullopt;
}

// Unlike the other checks before the transaction, this one changes the working tables first and
// then judges what is left. FHeader was read before that and is not refreshed until Totals.
std::optional<TInvoiceSaveResult> TInvoiceSaver::DocumentChecks()
{
    // The normalisations a refused save may leave: empty sums 0, empty lines gone.
    NormaliseDocumentWorkingCopy(FDb, InvoiceDocumentTables);
    // An invoice's header rounding too.
    FDb.Execute(QStringLiteral("update memory.MINVOICES set ROUNDSUM = 0 where ROUNDSUM is null"));
    // Read after the normalisation, so an invoice made up of empty lines only counts as having
    // none. The checks that follow use this list.
    FLines = InvoiceSaveReadLines(FDb);
    if (FLines.empty()) {
        TInvoiceSaveResult r = Refuse(TInvoiceSaveEnd::SaveFailed, T(InvoiceSaveText::NoLines));
        r.AppendEmptyLine = true;
        return r;
    }
    if (FHeader.PartnerId == DocumentNoRow) {
        TInvoiceSaveResult r = Refuse(TInvoiceSaveEnd::SaveFailed, T(InvoiceSaveText::NoCustomer));
        r.FocusCustomer = true;
        return r;
    }
    // The editors' texts; the check has told the user.
    if (FContext.NumericTexts && !FContext.NumericTexts())
        return Refuse(TInvoiceSaveEnd::SaveFailed, QString());
    return std::nullopt;
}

// Built from FHeader at each call. After Totals has replaced FHeader, a value made earlier may no
// longer match, so callers make their own.
TInvoiceCurrency TInvoiceSaver::Currency() const
{
    TInvoiceCurrency currency;
    currency.CurrencyId = FHeader.CurrencyId;
    currency.BaseCurrencyId = FContext.BaseCurrencyId;
    currency.Rate = FHeader.Rate;
    currency.Country = FContext.Country;
    currency.TransactionDate = FHeader.TransDate;
    currency.EuroDate = FContext.EuroDate;
    return currency;
}

// Goes line by line, so the first faulty line is reported with its first fault. It needs the
// FLines that DocumentChecks filled.
std::optional<TInvoiceSaveResult> TInvoiceSaver::LineChecks()
{
    const TInvoiceCurrency currency = Currency();
    for (const TInvoiceSaveLine& l : FLines) {
        // A text without an article is refused here. A line with neither passes this test but
        // still needs an account in the next one.
        if (DocumentSaveNoId(l.ArticleId) && !l.Description.isEmpty())
            return Refuse(TInvoiceSaveEnd::Returned, T(InvoiceSaveText::NoArticle), l.Key);
        if (DocumentSaveNoId(l.AccountId))
            return Refuse(TInvoiceSaveEnd::Aborted, T(InvoiceSaveText::NoAccount), l.Key);
        // Split sums are held in the base currency and the line sum in the invoice's, so the line
        // is converted before they are compared. Cost centre sums have the opposite sign: a line
        // worth 100 in the base currency needs a ProjectSum of 100 and an ExpenseSum of -100. A
        // split sum of 0 means there is no split and is not compared.
        const double base = CalcCurrency(currency, l.LSum);
        if (l.ProjectSum != 0 && InvoiceSplitText(l.ProjectSum) != InvoiceSplitText(base)) {
            TInvoiceSaveResult r = Refuse(TInvoiceSaveEnd::Aborted, T(InvoiceSaveText::ProjectTotal), l.Key);
            r.Split = TInvoiceSplitDialog::Projects;
            return r;
        }
        if (l.ExpenseSum != 0 && InvoiceSplitText(l.ExpenseSum) != InvoiceSplitText(-base)) {
            TInvoiceSaveResult r = Refuse(TInvoiceSaveEnd::Aborted, T(InvoiceSaveText::CostTotal), l.Key);
            r.Split = TInvoiceSplitDialog::CostCenters;
            return r;
        }
        const auto rule = FDb.ExecuteRows(QStringLiteral("select Prequired from ACCOUNTS where ID = ?"),
                                          {l.AccountId.toInt()});
        // The account's rule on projects: 2 forbids them, 1 demands one, and other values, or an
        // account that is not found, ask for nothing. A project on the header counts as much as a
        // split on the line, so with rule 1 either is enough and with rule 2 either is refused.
        const int projects = rule.empty() ? 0 : rule.front()[0].toInt();
        if (projects == 2 && (l.ProjectSum != 0 || FHeader.ProjectId != 0))
            return Refuse(TInvoiceSaveEnd::Aborted, T(InvoiceSaveText::ProjectNotAllowed), l.Key);
        if (projects == 1 && l.ProjectSum == 0 && FHeader.ProjectId == 0)
            return Refuse(TInvoiceSaveEnd::Aborted, T(InvoiceSaveText::ProjectRequired), l.Key);
    }
    return std::nullopt;
}

// Judges the amounts as entered, before Totals rounds them. Both helpers get the conversion to the
// base currency too, as a foreign amount can be much larger there than on the invoice.
std::optional<TInvoiceSaveResult> TInvoiceSaver::AmountChecks()
{
    const TInvoiceCurrency currency = Currency();
    const auto toBase = [&currency](double amount) { return CalcCurrency(currency, amount); };
    const TDocumentTranslate translate = FContext.Translate;
    // An invoice line has a discount too.
    std::vector<TDocumentAmountColumn> columns = DocumentLineAmountColumns();
    columns.push_back({"ALERATE", "Discount %"});
    if (const auto refused =
            DocumentLineAmountRefusal(FDb, InvoiceDocumentTables, columns, translate, toBase))
        return Refuse(TInvoiceSaveEnd::Aborted, refused->Message, refused->LineKey);
    // An empty cash payment counts as 0 here, whereas HeaderChecks treats it as not 0 and asks for
    // a payment type.
    const QString message =
        DocumentHeaderAmountRefusal({{FHeader.CashPayment.toDouble(), "Amount:"}}, toBase, translate);
    if (!message.isEmpty())
        return Refuse(TInvoiceSaveEnd::Aborted, message);
    return std::nullopt;
}

// Runs inside the transaction after TakeNumber and before Write. It changes the working tables and
// then reloads FHeader, so what Write stores is the recomputed header and not the one read at the
// start.
std::optional<TInvoiceSaveResult> TInvoiceSaver::Totals()
{
    // Rounding comes before summing, so that the total equals the sum of the lines as stored. Two
    // lines of 1.004 become 1.00 each and give 2.00; summed first they would make 2.008, which
    // rounds to 2.01.
    RoundDocumentWorkingCents(FDb, InvoiceDocumentTables, {"LSUM", "LTAX", "LTOTAL"}, {"CASHPAYMENT"});
    const TInvoiceTotals totals =
        RecalcWorkingInvoiceTotals(FDb, 0, 0, FContext.GrossEntry ? TLineEntry::Gross : TLineEntry::Net);
    const std::optional<TInvoiceSaveHeader> header = InvoiceSaveReadHeader(FDb);
    if (!header)
        return Refuse(TInvoiceSaveEnd::SaveFailed, T(InvoiceSaveText::NoLines));
    // Whatever was changed only in FHeader is lost here. That is why TakeNumber also writes its
    // number to the working table.
    FHeader = *header;
    const TInvoiceCurrency currency = Currency();
    const QString message = DocumentHeaderAmountRefusal(
        {{totals.NetSum, "Total excl. VAT:"},
         {totals.TaxSum, "VAT Total:"},
         {totals.RoundSum, "Rounding:"},
         {totals.TotalSum, "Invoice Total:"}},
        [&currency](double amount) { return CalcCurrency(currency, amount); }, FContext.Translate);
    if (!message.isEmpty())
        return Refuse(TInvoiceSaveEnd::Aborted, message);
    return std::nullopt;
}

// Called twice. The pass before the transaction spares the user the claims when the answer is
// already no; the pass under the claims is the one that counts, since another workstation may have
// saved in between.
std::optional<TInvoiceSaveResult> TInvoiceSaver::StoredChecks(bool underClaim)
{
    // The number, unique in the financial year of the document date.
    if ((underClaim || !Proposed()) &&
        DocumentNumberTaken(FDb, InvoiceDocumentTables, FHeader.DocDate, FHeader.BillNr, std::nullopt,
                            IsNew() ? 0 : FHeader.Id))
        return Refuse(TInvoiceSaveEnd::Aborted, T(InvoiceSaveText::DuplicateNumber));
    // A new invoice has no stored payments to compare with, so only the number matters for it.
    if (IsNew())
        return std::nullopt;
    // An invoice may not be dated after a payment already made on it. The date of the earliest
    // such payment is added to the message, in ISO form when the context has no date format of its
    // own.
    if (const auto day =
            EarliestDocumentPaymentBefore(FDb, InvoiceDocumentTables, FHeader.Id, FHeader.DocDate))
        return Refuse(TInvoiceSaveEnd::Aborted,
                      T(InvoiceSaveText::BeforePayment) + QStringLiteral(" - ") +
                          (FContext.DateText ? FContext.DateText(*day) : DateToIsoText(*day)));
    return std::nullopt;
}

std::optional<TInvoiceSaveResult> TInvoiceSaver::TextChecks()
{
    if (const auto refused = DocumentTextsRefusal(FDb, InvoiceDocumentTables, InvoiceSaveHeaderTexts(),
                                                  InvoiceSaveLineTexts(), FContext.Translate))
        return Refuse(TInvoiceSaveEnd::Aborted, refused->Message, refused->LineKey);
    return std::nullopt;
}

// True while a new invoice still carries the number it was offered, blanks around it aside. Once
// the user types another number it counts as chosen: a duplicate is then refused and not replaced.
bool TInvoiceSaver::Proposed() const
{
    return IsNew() && !FContext.ProposedNumber.trimmed().isEmpty() &&
           FHeader.BillNr.trimmed() == FContext.ProposedNumber.trimmed();
}

void TInvoiceSaver::TakeNumber(TInvoiceSaveResult& result)
{
    // The counter moves with every new invoice, also one with a number of its own.
    QString number = TakeInvoiceNumbers(FDb, FHeader.DivisionId, QString()).BillNr;
    // Compares with id 0, since a new invoice has no stored row of its own to leave out.
    const auto taken = [this](const QString& nr) {
        return DocumentNumberTaken(FDb, InvoiceDocumentTables, FHeader.DocDate, nr, std::nullopt, 0);
    };
    // A number the user typed, or a proposed one that is still free, is kept. The number just
    // drawn from the series is then not used for this invoice, though the counter has moved.
    if (!Proposed() || !taken(FHeader.BillNr))
        return;
    // Numbers typed ahead of the counter may hold the next ones too; past a run of them the duplicate
    // check refuses.
    for (int skipped = 0; taken(number); ++skipped) {
        // If 105 was proposed and is taken, and the series gives 106, also taken, and then 107,
        // the loop ends with 107. When 101 drawn numbers in a row are taken it gives up and leaves
        // BillNr as it was, so StoredChecks refuses the save as a duplicate.
        if (skipped == 100)
            return;
        number = TakeInvoiceNumbers(FDb, FHeader.DivisionId, QString()).BillNr;
    }
    // Filled only when the number was really replaced, so that the user learns of both the old and
    // the new one.
    result.NumberInfo = T(InvoiceSaveText::NumberTakenBefore) + QLatin1Char(' ') + FHeader.BillNr.trimmed() +
                        QLatin1Char(' ') + T(InvoiceSaveText::NumberTakenAfter) + QLatin1Char(' ') + number;
    // In the working header too, which the totals read again; rolled back with the unit.
    FDb.Execute(QStringLiteral("update memory.MINVOICES set BILLNR = ?"), {number});
    // StoredChecks tests this field next, and Row has to agree with it.
    FHeader.BillNr = number;
    FHeader.Row[InvoiceSaveColumn("BILLNR")] = number;
}

// Works on a copy of Row, so the values settled here, such as the reference and row numbers, do
// not get back into FHeader. Returns the id of the stored header, which the lines and all later
// records refer to.
int TInvoiceSaver::WriteHeader()
{
    const auto at = [&](const char* name) { return FHeader.Row[InvoiceSaveColumn(name)]; };
    QVariantList values = FHeader.Row;
    // The reference number of every save: the customer's own base, else the invoice number's digits.
    const QString base =
        FDb.ExecuteScalar(QStringLiteral("select REFERENCENR from CONTACTS where AutoInc = ?"),
                          {FHeader.PartnerId})
            .toString()
            .trimmed();
    values[InvoiceSaveColumn("REFERENCENR")] =
        base.isEmpty() ? InvoiceReferenceNr(FHeader.BillNr, FHeader.DivisionId) : ReferenceOfBase(base);
    if (at("ROUNDSUM").isNull())
        values[InvoiceSaveColumn("ROUNDSUM")] = 0.0;
    // An empty row number becomes 0 before the test below, which needs an integer.
    if (at("NR").isNull())
        values[InvoiceSaveColumn("NR")] = 0;
    // The row number is read under the claim, so two saved at once do not share it; an invoice moved
    // into a year where another holds its number takes that year's next.
    if (IsNew() ||
        InvoiceRowNrTaken(FDb, FHeader.Id, values[InvoiceSaveColumn("NR")].toInt(), FHeader.DocDate))
        values[InvoiceSaveColumn("NR")] = NextInvoiceRowNr(FDb, IsNew() ? 0 : FHeader.Id, FHeader.DocDate);
    // The description of the first line in document order; its first 30 characters go into the
    // header's firstline column.
    const QVariant first = FDb.ExecuteScalar(
        QStringLiteral("select description from memory.MINVOICEDETAILS order by ") + DocumentLineOrder());
    // The margin of the stock lines against their stock cost.
    const TRateWay way = BaseRateWay(FContext.Country, FHeader.TransDate, FContext.EuroDate);
    // Adds up the stock lines with the same function, rate and direction that Write uses for each
    // line's dSALESPROFIT, so the header's margin is the sum of those of its lines. Change the two
    // together.
    double profit = 0;
    for (const QVariantList& r : FDb.ExecuteRows(
             QStringLiteral("select LSUM, itemstocksum from memory.MINVOICEDETAILS where ARTICLETYPEID = 1")))
        profit += LineSalesProfit(r[0].toDouble(), r[1].toDouble(), FHeader.Rate, way);

    QStringList columns = DocumentColumnList(InvoiceSaveHeaderColumns);
    columns << QStringLiteral("SALESPROFIT") << QStringLiteral("MODELTOTAL") << QStringLiteral("firstline")
            << QStringLiteral("INVENTORYINCOMPLETE");
    // These four values match the four columns appended above by position, so both lists have to
    // be extended in the same order.
    values << profit << FContext.GrossEntry << first.toString().left(30) << QStringLiteral("-");
    return WriteDocumentHeaderRow(FDb, InvoiceDocumentTables, columns, values, FHeader.Id);
}

// Takes the sums from the header as Totals reloaded it. Empty sums are passed as 0, and an empty
// cash payment as 0 too.
void TInvoiceSaver::WriteOpenItem(int invoiceId)
{
    const auto at = [&](const char* name) { return FHeader.Row[InvoiceSaveColumn(name)]; };
    const double cash = FHeader.CashPayment.toDouble();
    const QVariantList own{at("DEADLINE"),
                           at("TOTALSUM").isNull() ? QVariant(0.0) : at("TOTALSUM"),
                           at("ROUNDSUM").isNull() ? QVariant(0.0) : at("ROUNDSUM"),
                           at("TAXSUM").isNull() ? QVariant(0.0) : at("TAXSUM"),
                           FHeader.PartnerId,
                           FHeader.CurrencyId,
                           FHeader.Rate,
                           FHeader.BillNr,
                           at("DOCDATE")};
    WriteDocumentOpenItem(FDb, InvoiceDocumentTables, invoiceId, IsNew(), own, cash);
}

// Needs the open transaction and its claims, and an FHeader fresh from Totals. Each step relies on
// the one before: lines need the header's id, stock and splits need the stored line ids, and the
// posting comes after all of them.
void TInvoiceSaver::Write(TInvoiceSaveResult& result)
{
    int invoiceId = 0;
    // The open item first: it reads the cash payment stored before this save.
    if (IsNew()) {
        // A new invoice gets its id from this insert, so its open item can only follow.
        invoiceId = WriteHeader();
        WriteOpenItem(invoiceId);
    } else {
        WriteOpenItem(FHeader.Id);
        invoiceId = WriteHeader();
        // The lines of an existing invoice are deleted and inserted anew, so their ids change with
        // every save. The working line's FIRSTID is handed on to the new row.
        FDb.Execute(QStringLiteral("delete from INVOICEDETAILS where INVOICEID = ?"), {FHeader.Id});
    }
    const TRateWay way = BaseRateWay(FContext.Country, FHeader.TransDate, FContext.EuroDate);
    for (const QVariantList& r : FDb.ExecuteRows(
             QStringLiteral(
                 "select AUTOINC, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, ALERATE, LTAXSUM, ACCOUNTID, "
                 "description, "
                 "DIVISIONID, ENTRYID, FIRSTID, PROJECTSUM, EXPENSESUM, HIDENLINENO, InventoryIncomplete, "
                 "itemstockaccountid, itemstockprice, itemstocksum, ARTICLETYPEID, LTAX, LTOTAL "
                 "from memory.MINVOICEDETAILS order by ") +
             DocumentLineOrder())) {
        // Article type 1 marks a stock line. Only such a line gets a margin, from its sum r[5] and
        // its stock cost r[19]; others store NULL, which is not the same as a margin of 0.
        const bool stock = r[20].toInt() == 1;
        const QVariant profit =
            stock ? QVariant(LineSalesProfit(r[5].toDouble(), r[19].toDouble(), FHeader.Rate, way))
                  : QVariant();
        // A mark of C is stored as a dash and an empty one as NULL; other marks are stored
        // unchanged.
        QString incomplete = r[16].toString();
        if (incomplete == QLatin1String("C"))
            incomplete = QStringLiteral("-");
        // There are 25 columns but 24 values, because FORHELP is a literal NULL in the statement.
        // After HIDENLINENO the values are therefore one place behind the column list.
        FDb.Execute(
            QStringLiteral(
                "insert into INVOICEDETAILS (INVOICEID, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, ALERATE, "
                "LTAXSUM, ACCOUNTID, DESCRIPTION, DIVISIONID, ENTRYID, FIRSTID, PROJECTSUM, EXPENSESUM, "
                "HIDENLINENO, FORHELP, INVENTORYINCOMPLETE, itemstockaccountid, itemstockprice, "
                "itemstocksum, dSALESPROFIT, ARTICLETYPEID, LTAX, LTOTAL) values (?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {invoiceId,
             r[1],
             r[2],
             r[3],
             r[4],
             r[5],
             r[6],
             r[7],
             r[8],
             r[9],
             r[10],
             r[11],
             r[12].isNull() ? QVariant(0) : r[12],
             r[13].isNull() ? QVariant(0.0) : r[13],
             r[14].isNull() ? QVariant(0.0) : r[14],
             r[15].isNull() ? QVariant() : QVariant(r[15].toInt()),
             incomplete.isEmpty() ? QVariant() : QVariant(incomplete),
             r[17],
             r[18],
             r[19],
             profit,
             r[20],
             r[21],
             r[22]});
        // Has to be read straight after the insert, before another statement adds a row of its
        // own.
        const int storedId = int(FDb.LastInsertId());
        const int firstId = StoreDocumentLineFirstId(FDb, InvoiceDocumentTables, storedId, r[12]);
        // The stock moves and splits below find the line by it; rolled back with the unit.
        FDb.Execute(QStringLiteral("update memory.MINVOICEDETAILS set ID = ?, FIRSTID = ? where AUTOINC = ?"),
                    {storedId, firstId, r[0]});
    }

    // From here on the helpers work from the invoice id and the line ids set in the loop, so this
    // part cannot move above it.
    TInvoiceStockDocument stock;
    stock.InvoiceId = invoiceId;
    stock.TransDate = FHeader.TransDate;
    stock.Rate = FHeader.Rate;
    stock.Country = FContext.Country;
    stock.EuroDate = FContext.EuroDate;
    WriteInvoiceStock(FDb, stock, FContext.DeletedStockLines);

    TInvoiceSplitDocument splits;
    splits.InvoiceId = invoiceId;
    splits.TransDate = FHeader.TransDate;
    splits.BillNr = FHeader.BillNr;
    splits.PartnerName = FContext.PartnerName;
    splits.HeaderProjectId = FHeader.ProjectId;
    splits.EditMode = FContext.ProjectMode;
    splits.Currency = Currency();
    WriteInvoiceSplits(FDb, splits, FContext.DeletedSplitLines);

    TInvoicePostingContext posting;
    posting.NewDocument = IsNew();
    posting.EditStartTransDate = FContext.EditStartTransDate;
    posting.PartnerName = FContext.PartnerName;
    posting.CashName = FContext.CashName;
    posting.BaseCurrencyId = FContext.BaseCurrencyId;
    posting.Country = FContext.Country;
    posting.EuroDate = FContext.EuroDate;
    posting.Translate = FContext.Translate;
    const TInvoicePosting posted = PostInvoiceTransaction(FDb, invoiceId, posting);
    // The batch text is known only after the posting, so the header written earlier is updated a
    // second time. It is cut to 16 characters.
    FDb.Execute(QStringLiteral("update INVOICES set BATCHINFO = ? where ID = ?"),
                {posted.BatchInfo.left(16), invoiceId});
    LinkInvoiceSplits(FDb, invoiceId);
    result.InvoiceId = invoiceId;
    result.NewInvoice = IsNew();
}

// Until the transaction starts only the working tables are changed, so a refusal there needs no
// undoing in the stored ones. Inside it, each return before Commit leaves the unit uncommitted.
TInvoiceSaveResult TInvoiceSaver::Run()
{
    const std::optional<TInvoiceSaveHeader> header = InvoiceSaveReadHeader(FDb);
    if (!header)
        return Refuse(TInvoiceSaveEnd::SaveFailed, T(InvoiceSaveText::NoLines));
    FHeader = *header;
    if (auto r = HeaderChecks())
        return *r;
    if (auto r = DocumentChecks())
        return *r;
    if (auto r = AmountChecks())
        return *r;
    if (auto r = TextChecks())
        return *r;
    // Zero total: refused unless a line carries a price.
    if (FHeader.TotalSum == 0) {
        // Lines priced 10 and -10 that cancel out to 0 may be saved, while an invoice whose lines
        // all have price 0 may not. The total tested is the one in the header as first read.
        bool priced = false;
        for (const TInvoiceSaveLine& l : FLines)
            priced = priced || l.Price != 0;
        if (!priced)
            return Refuse(TInvoiceSaveEnd::Aborted, T(InvoiceSaveText::ZeroTotal));
    }
    if (auto r = StoredChecks(false))
        return *r;
    // FLines was read before this and is not read again; an empty split sum is already 0 in it.
    ZeroDocumentSplitSums(FDb, InvoiceDocumentTables);
    if (auto r = LineChecks())
        return *r;

    // Filled step by step in the transaction but returned only after the commit. A failure gives a
    // fresh refusal instead, so no id or replaced number is reported for an invoice that was not
    // stored.
    TInvoiceSaveResult result;
    try {
        TTransaction unit(FDb);
        // The claims first, in their order: the number and the duplicate check are read under the
        // invoices', the open item is changed under the open items', the posting numbers its batch
        // under the journal's.
        FDb.ClaimWrites(QStringLiteral("INVOICES"));
        FDb.ClaimWrites(QLatin1String(OpenItemsClaim));
        FDb.ClaimWrites(QStringLiteral("BATCHES"));
        if (!IsNew()) {
            // Asked again under the claims, because the invoice may have been deleted or its lock
            // lost while the user was editing.
            const TDocumentHold hold =
                DocumentStillHeld(FDb, InvoiceDocumentTables, FHeader.Id, FContext.User);
            if (hold == TDocumentHold::Deleted)
                return Refuse(TInvoiceSaveEnd::Aborted, T(InvoiceSaveText::Deleted));
            if (hold == TDocumentHold::LockLost)
                return Refuse(TInvoiceSaveEnd::Aborted, T(InvoiceSaveText::LockLost));
        } else {
            // Comes before the second StoredChecks, so the number tested there is the final one.
            TakeNumber(result);
        }
        if (auto r = StoredChecks(true))
            return *r;
        // What the stock moves count with, as stored: refused before anything is written.
        if (const QString refusal =
                InvoiceStockFiguresRefusal(FDb, IsNew() ? 0 : FHeader.Id, true, FContext.Translate);
            !refusal.isEmpty())
            return Refuse(TInvoiceSaveEnd::Aborted, refusal);
        if (auto r = Totals())
            return *r;
        Write(result);
        unit.Commit();
    } catch (const ENumberSeriesRefused& e) {
        // The message of a refused number series goes through the translation; that of other
        // exceptions below is shown as it is.
        return Refuse(TInvoiceSaveEnd::Aborted,
                      FContext.Translate ? FContext.Translate(e.Message()) : e.Message());
    } catch (const Exception& e) {
        return Refuse(TInvoiceSaveEnd::Aborted, e.Message());
    }

    // The working copies follow what was stored; the window shows the stored invoice from here on, so
    // a failure here is only logged.
    try {
        WorkingFollows(result.InvoiceId);
    } catch (const Exception& e) {
        qWarning().noquote() << "The invoice's working copy was not brought up to date:" << e.Message();
    }
    result.End = TInvoiceSaveEnd::Saved;
    return result;
}

// With the id set, a further save from the same working copy takes the path of an existing invoice
// and does not insert a second one. NR is fetched from the stored row because WriteHeader may have
// chosen another than the working header holds.
void TInvoiceSaver::WorkingFollows(int invoiceId)
{
    FDb.Execute(
        QStringLiteral("update memory.MINVOICES set ID = ?, NR = (select NR from INVOICES where ID = ?)"),
        {invoiceId, invoiceId});
    FDb.Execute(QStringLiteral("update memory.MINVOICEDETAILS set INVOICEID = ?, REALID = FIRSTID"),
                {invoiceId});
    CopyStoredDocumentOpenItem(FDb, InvoiceDocumentTables, invoiceId);
}

} // namespace

// Split sums are compared as text with 15 significant digits, which hides the noise of binary
// fractions: 0.1 + 0.2 and 0.3 differ as doubles but both give "0.3". The decimal sign is a point
// whatever the user's locale.
QString InvoiceSplitText(double value)
{
    return QString::number(value, 'g', 15);
}

// Callers learn of a refusal from the result's End and Message. Run handles the exceptions of its
// transaction itself, so those caught here come from the steps before it.
TInvoiceSaveResult SaveInvoice(TDatabase& db, const TInvoiceSaveContext& context)
{
    try {
        return TInvoiceSaver(db, context).Run();
    } catch (const Exception& e) {
        // A check that could not read or normalise the working copy: nothing was stored.
        TInvoiceSaveResult r;
        r.End = TInvoiceSaveEnd::Aborted;
        r.Message = e.Message();
        return r;
    }
}
