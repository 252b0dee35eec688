#include "documents/purchases/uBillSave.h"

#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "app/uPeriods.h"
#include "app/uSettings.h"
#include "documents/purchases/uBillLines.h"
#include "documents/purchases/uBillPosting.h"
#include "documents/purchases/uBillSplits.h"
#include "documents/purchases/uBillStock.h"
#include "documents/uDocumentSave.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "ledger/uWriteClaims.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <QDate>
#include <QDebug>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The BILLS columns written from the working header, in the order they are copied.
const char* const BillSaveHeaderColumns[] = {
    "CODE",         "DIVISIONID",     "PROJECTID",    "BATCHID",    "NR",
    "DOCDATE",      "TRANSDATE",      "PARTNERID",    "COMMENT1ID", "COMMENT2ID",
    "COMMENT1MEMO", "COMMENT2MEMO",   "SALESMANID",   "DEADLINE",   "FINE",
    "CURRENCYID",   "DELIVERYTYPEID", "CURRENCYRATE", "ROUND",      "CASHPAYMENT",
    "CASHID",       "TOTALSUM",       "ADDRESS",      "BILLNR",     "ROUNDSUM",
    "TAXSUM",       "BANKACCOUNT",    "REFERENCENR"};

int BillSaveColumn(const char* name)
{
    return DocumentColumnIndex(BillSaveHeaderColumns, name);
}

// The texts of the header and the lines with the captions that name them in a refusal (the comments
// are not shown for bills but are stored all the same).
const std::vector<TDocumentTextColumn> BillSaveHeaderTexts = {{"BILLNR", "Invoice No.:"},
                                                              {"BANKACCOUNT", "Bank Account:"},
                                                              {"REFERENCENR", "Reference:"},
                                                              {"ADDRESS", "Address"},
                                                              {"CODE", "Code"},
                                                              {"COMMENT1MEMO", "Comment"},
                                                              {"COMMENT2MEMO", "Comment"}};
const std::vector<TDocumentTextColumn> BillSaveLineTexts = {{"DESCRIPTION", "Description"}};

// The working header's columns the save reads and writes.
struct TBillSaveHeader {
    int Id = 0; // the stored id; 0 or negative for a new bill
    QVariantList Row;
    QVariant At(const char* name) const { return Row[BillSaveColumn(name)]; }
    int PartnerId = 0;
    TDateTime DocDate = 0;
    TDateTime TransDate = 0;
    int ProjectId = 0;
    int CurrencyId = 0;
    double Rate = 1;
    QVariant CashPayment;
    QVariant CashId;
    QVariant TotalSum;
    double TaxSum = 0;
    double RoundSum = 0;
    QString BillNr;
};

std::optional<TBillSaveHeader> BillSaveReadHeader(TDatabase& db)
{
    const auto row = ReadDocumentHeaderRow(db, BillDocumentTables, DocumentColumnList(BillSaveHeaderColumns));
    if (!row)
        return std::nullopt;
    TBillSaveHeader h;
    h.Id = row->Id;
    h.Row = row->Row;
    h.PartnerId = h.At("PARTNERID").toInt();
    h.DocDate = DocumentSaveDate(h.At("DOCDATE"));
    h.TransDate = DocumentSaveDate(h.At("TRANSDATE"));
    h.ProjectId = h.At("PROJECTID").toInt();
    h.CurrencyId = h.At("CURRENCYID").toInt();
    h.Rate = h.At("CURRENCYRATE").isNull() ? 1 : h.At("CURRENCYRATE").toDouble();
    h.CashPayment = h.At("CASHPAYMENT");
    h.CashId = h.At("CASHID");
    h.TotalSum = h.At("TOTALSUM");
    h.TaxSum = h.At("TAXSUM").toDouble();
    h.RoundSum = h.At("ROUNDSUM").toDouble();
    h.BillNr = h.At("BILLNR").toString();
    return h;
}

struct TBillSaveLine {
    int Key = 0;
    QVariant ArticleId;
    QString Description;
    QVariant AccountId;
    double LSum = 0;
    double ProjectSum = 0;
    double ExpenseSum = 0;
    int ArticleType = 0;
    QVariant TaxId;
};

std::vector<TBillSaveLine> BillSaveReadLines(TDatabase& db)
{
    std::vector<TBillSaveLine> lines;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral("select AUTOINC, ARTICLEID, DESCRIPTION, ACCOUNTID, LSUM, PROJECTSUM, "
                            "EXPENSESUM, ARTICLETYPEID, TAXID from memory.MBILLDETAILS order by ") +
             DocumentLineOrder())) {
        TBillSaveLine l;
        l.Key = r[0].toInt();
        l.ArticleId = r[1];
        l.Description = r[2].toString();
        l.AccountId = r[3];
        l.LSum = r[4].toDouble();
        l.ProjectSum = r[5].toDouble();
        l.ExpenseSum = r[6].toDouble();
        l.ArticleType = r[7].toInt();
        l.TaxId = r[8];
        lines.push_back(l);
    }
    return lines;
}

class TBillSaver {
public:
    TBillSaver(TDatabase& db, const TBillSaveContext& context) : FDb(db), FContext(context) {}
    TBillSaveResult Run();

private:
    QString T(const char* text) const
    {
        return FContext.Translate ? FContext.Translate(QLatin1String(text)) : QLatin1String(text);
    }
    static TBillSaveResult Refuse(TBillSaveEnd end, const QString& message, int lineKey = 0)
    {
        TBillSaveResult r;
        r.End = end;
        r.Message = message;
        r.LineKey = lineKey;
        return r;
    }
    bool IsNew() const { return FHeader.Id <= 0; }
    TInvoiceCurrency Currency() const;
    std::optional<TBillSaveResult> HeaderChecks();
    std::optional<TBillSaveResult> PreSaveTest();
    std::optional<TBillSaveResult> LineChecks();
    std::optional<TBillSaveResult> PolishChecks();
    // Every text of the header and the lines fits its stored column and holds no NUL.
    std::optional<TBillSaveResult> TextChecks();
    // Every line amount and the typed header amounts within what a document holds.
    std::optional<TBillSaveResult> AmountChecks();
    // Under the claim: the immediate payment settles no more than is still open of the open item.
    std::optional<TBillSaveResult> CashChecks();
    // In the unit: the amounts to whole cents and the total computed again, judged.
    std::optional<TBillSaveResult> Totals();
    std::optional<TBillSaveResult>
    HeaderAmountRefusal(const std::vector<std::pair<double, const char*>>& amounts);
    // The checks another workstation can defeat: the number and the payments before the date.
    std::optional<TBillSaveResult> StoredChecks();
    void Write(TBillSaveResult& result);
    int WriteHeader();
    void WriteOpenItem(int billId);
    void WriteLines(int billId);
    void WorkingFollows(int billId);

    TDatabase& FDb;
    const TBillSaveContext& FContext;
    TBillSaveHeader FHeader;
    std::vector<TBillSaveLine> FLines;
};

TInvoiceCurrency TBillSaver::Currency() const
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

std::optional<TBillSaveResult> TBillSaver::HeaderChecks()
{
    if (DocumentSaveNoId(FHeader.PartnerId))
        return Refuse(TBillSaveEnd::Returned, T(BillSaveText::NoVendor));
    // An empty cash amount counts as not 0.
    if (FContext.CashEditable && (FHeader.CashPayment.isNull() || FHeader.CashPayment.toDouble() != 0) &&
        (FHeader.CashId.isNull() || FHeader.CashId.toInt() == DocumentNoRow))
        return Refuse(TBillSaveEnd::Returned, T(BillSaveText::NoPaymentType));
    if (DocumentKroonAfterEuro(FDb, FHeader.CurrencyId, FHeader.TransDate, FContext.EuroDate))
        return Refuse(TBillSaveEnd::Returned,
                      T(BillSaveText::Kroon) + QLatin1Char('\r') + T(BillSaveText::KroonCard));
    if (!IsDateInOpenPeriod(FDb, FHeader.DocDate))
        return Refuse(TBillSaveEnd::Returned, T(BillSaveText::DocDateYear));
    if (!IsDateInOpenPeriod(FDb, FHeader.TransDate))
        return Refuse(TBillSaveEnd::Returned, T(BillSaveText::TransDateYear));
    return std::nullopt;
}

std::optional<TBillSaveResult> TBillSaver::PreSaveTest()
{
    // The normalisations a refused save may leave: empty sums 0, empty lines gone.
    NormaliseDocumentWorkingCopy(FDb, BillDocumentTables);
    FLines = BillSaveReadLines(FDb);
    if (FLines.empty()) {
        TBillSaveResult r = Refuse(TBillSaveEnd::SaveFailed, T(BillSaveText::NoLines));
        r.AppendEmptyLine = true;
        return r;
    }
    if (FHeader.BillNr.trimmed().isEmpty()) {
        TBillSaveResult r = Refuse(TBillSaveEnd::SaveFailed, T(BillSaveText::NoNumber));
        r.FocusNumber = true;
        return r;
    }
    if (FHeader.PartnerId == DocumentNoRow) {
        TBillSaveResult r = Refuse(TBillSaveEnd::SaveFailed, T(BillSaveText::NoVendor));
        r.FocusVendor = true;
        return r;
    }
    // The editors' texts; the check has told the user.
    if (FContext.NumericTexts && !FContext.NumericTexts())
        return Refuse(TBillSaveEnd::SaveFailed, QString());
    return std::nullopt;
}

std::optional<TBillSaveResult> TBillSaver::StoredChecks()
{
    // The number from this vendor, unique in the financial year of the document date.
    if (DocumentNumberTaken(FDb, BillDocumentTables, FHeader.DocDate, FHeader.BillNr, FHeader.PartnerId,
                            IsNew() ? 0 : FHeader.Id))
        return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::DuplicateNumber));
    if (IsNew())
        return std::nullopt;
    if (const auto day = EarliestDocumentPaymentBefore(FDb, BillDocumentTables, FHeader.Id, FHeader.DocDate))
        return Refuse(TBillSaveEnd::Aborted,
                      T(BillSaveText::BeforePayment) + QStringLiteral(" - ") +
                          (FContext.DateText ? FContext.DateText(*day) : DateToIsoText(*day)));
    return std::nullopt;
}

std::optional<TBillSaveResult> TBillSaver::LineChecks()
{
    const TInvoiceCurrency currency = Currency();
    for (const TBillSaveLine& l : FLines) {
        if (DocumentSaveNoId(l.ArticleId) && !l.Description.isEmpty())
            return Refuse(TBillSaveEnd::Returned, T(BillSaveText::NoArticle), l.Key);
        if (DocumentSaveNoId(l.AccountId))
            return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::NoAccount), l.Key);
        // The split totals against the line's base amount, to the cent: projects carry it negated,
        // cost centres as it is.
        const qint64 base = DocumentSaveCents(CalcCurrency(currency, l.LSum));
        if (l.ProjectSum != 0 && DocumentSaveCents(l.ProjectSum) != -base) {
            TBillSaveResult r = Refuse(TBillSaveEnd::Aborted, T(BillSaveText::ProjectTotal), l.Key);
            r.Split = TBillSplitDialog::Projects;
            return r;
        }
        if (l.ExpenseSum != 0 && DocumentSaveCents(l.ExpenseSum) != base) {
            TBillSaveResult r = Refuse(TBillSaveEnd::Aborted, T(BillSaveText::CostTotal), l.Key);
            r.Split = TBillSplitDialog::CostCenters;
            return r;
        }
        const auto rule = FDb.ExecuteRows(
            QStringLiteral("select Prequired, Crequired from ACCOUNTS where ID = ?"), {l.AccountId.toInt()});
        const int projects = rule.empty() ? 0 : rule.front()[0].toInt();
        const int costs = rule.empty() ? 0 : rule.front()[1].toInt();
        if (projects == 2 && (l.ProjectSum != 0 || FHeader.ProjectId != 0))
            return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::ProjectNotAllowed), l.Key);
        if (projects == 1 && l.ProjectSum == 0 && FHeader.ProjectId == 0)
            return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::ProjectRequired), l.Key);
        if (costs == 2 && l.ExpenseSum != 0)
            return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::CostNotAllowed), l.Key);
        if (costs == 1 && l.ExpenseSum == 0)
            return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::CostRequired), l.Key);
    }
    return std::nullopt;
}

std::optional<TBillSaveResult> TBillSaver::PolishChecks()
{
    if (FContext.Country.compare(QLatin1String("PL"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const auto any = [this](const char* sql) { return !FDb.ExecuteRows(QLatin1String(sql)).empty(); };
    const auto count = [this](const char* sql) { return FDb.ExecuteRows(QLatin1String(sql)).size(); };
    if (any("select d.AUTOINC from memory.MBILLDETAILS d join TAXES t on t.ID = d.TAXID "
            "where t.TAX <> 0 and d.ShouldDeclared > 0 and d.DeclarationDate is null"))
        return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::PlNoDeclaredDate));
    // The rules of a VAT total corrected by hand on a domestic vendor's bill.
    const bool corrected = DocumentSaveCents(FHeader.TaxSum) !=
                           DocumentSaveCents(TData::RoundCents(SumBillVatByRate(
                               FDb, FContext.TotalEntry ? TLineEntry::Gross : TLineEntry::Net)));
    if (!corrected || !FContext.Domestic)
        return std::nullopt;
    if (count("select DeclarationDate from memory.MBILLDETAILS where ShouldDeclared > 0 "
              "group by DeclarationDate") > 1)
        return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::PlOneMonth));
    if (count("select t.TAXTYPEID from memory.MBILLDETAILS d join TAXES t on t.ID = d.TAXID "
              "where d.ShouldDeclared > 0 and (t.TAXTYPEID = 1 or t.TAXTYPEID = 3) group by t.TAXTYPEID") > 1)
        return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::PlFixedAssets));
    if (any("select AUTOINC from memory.MBILLDETAILS where ShouldDeclared > 0 and DeclarationDate is null"))
        return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::PlNoMonth));
    return std::nullopt;
}

std::optional<TBillSaveResult>
TBillSaver::HeaderAmountRefusal(const std::vector<std::pair<double, const char*>>& amounts)
{
    const TInvoiceCurrency currency = Currency();
    const QString message = DocumentHeaderAmountRefusal(
        amounts, [&currency](double amount) { return CalcCurrency(currency, amount); }, FContext.Translate);
    if (!message.isEmpty())
        return Refuse(TBillSaveEnd::Aborted, message);
    return std::nullopt;
}

std::optional<TBillSaveResult> TBillSaver::TextChecks()
{
    // Before anything is written: the database layer would cut a text to its column, and two numbers
    // cut alike would pass the duplicate check as two.
    if (const auto refused = DocumentTextsRefusal(FDb, BillDocumentTables, BillSaveHeaderTexts,
                                                  BillSaveLineTexts, FContext.Translate))
        return Refuse(TBillSaveEnd::Aborted, refused->Message, refused->LineKey);
    return std::nullopt;
}

std::optional<TBillSaveResult> TBillSaver::CashChecks()
{
    // The immediate payment settles what is left of the total once the others' payments are counted,
    // and no more (in the direction of the total). What the others settled of a stored bill (its open
    // item's paid amount less the immediate payment stored with it) is read under the open items'
    // claim: a payment saved on another workstation since the edit began counts, and none is saved
    // before this commits, so the bill is never paid twice.
    const qint64 cash = DocumentSaveCents(FHeader.CashPayment.toDouble());
    if (cash == 0)
        return std::nullopt;
    qint64 others = 0;
    if (!IsNew()) {
        const auto stored = FDb.ExecuteRows(
            QStringLiteral(
                "select COALESCE(P.PAID, 0), COALESCE(B.CASHPAYMENT, 0) from PAID P join BILLS B on "
                "(B.ID = P.BILLID) where P.BILLID = ? order by P.ID"),
            {FHeader.Id});
        if (!stored.empty())
            others = DocumentSaveCents(stored.front()[0].toDouble()) -
                     DocumentSaveCents(stored.front()[1].toDouble());
    }
    const qint64 total = DocumentSaveCents(FHeader.TotalSum.toDouble());
    const qint64 open = total - others;
    const bool beyond = total >= 0 ? (cash > 0 && cash > open) : (cash < 0 && cash < open);
    if (!beyond)
        return std::nullopt;
    const auto amount = [](qint64 cents) { return QString::number(double(cents) / 100, 'f', 2); };
    return Refuse(TBillSaveEnd::Aborted,
                  T(BillSaveText::CashBeyondOpen).arg(FHeader.BillNr, amount(cash), amount(open)));
}

std::optional<TBillSaveResult> TBillSaver::AmountChecks()
{
    const TInvoiceCurrency currency = Currency();
    if (const auto refused = DocumentLineAmountRefusal(
            FDb, BillDocumentTables, DocumentLineAmountColumns(), FContext.Translate,
            [&currency](double amount) { return CalcCurrency(currency, amount); }))
        return Refuse(TBillSaveEnd::Aborted, refused->Message, refused->LineKey);
    return HeaderAmountRefusal({{FHeader.CashPayment.toDouble(), "Immediate Payment:"},
                                {FHeader.TaxSum, "VAT Total:"},
                                {FHeader.RoundSum, "Rounding:"}});
}

std::optional<TBillSaveResult> TBillSaver::Totals()
{
    RoundDocumentWorkingCents(FDb, BillDocumentTables, {"LSUM", "LTAX", "LTOTAL"},
                              {"CASHPAYMENT", "TAXSUM", "ROUNDSUM"});
    TBillTotalsInput in;
    const auto sums = FDb.ExecuteRows(QStringLiteral("select count(*), sum(LSUM) from memory.MBILLDETAILS"));
    if (!sums.empty() && sums.front()[0].toInt() > 0)
        in.NetSum = sums.front()[1].toDouble();
    const auto header = FDb.ExecuteRows(QStringLiteral("select TAXSUM, ROUNDSUM from memory.MBILLS"));
    if (!header.empty()) {
        in.TaxSum = header.front()[0].toDouble();
        in.RoundSum = header.front()[1].toDouble();
    }
    const TBillTotals totals = BillTotals(in);
    FDb.Execute(QStringLiteral("update memory.MBILLS set TAXSUM = ?, ROUNDSUM = ?, TOTALSUM = ?"),
                {totals.TaxSum, in.RoundSum, totals.TotalSum});
    const std::optional<TBillSaveHeader> stored = BillSaveReadHeader(FDb);
    if (!stored)
        return Refuse(TBillSaveEnd::SaveFailed, T(BillSaveText::NoLines));
    FHeader = *stored;
    return HeaderAmountRefusal({{totals.NetSum, "Total excl. VAT:"},
                                {FHeader.TaxSum, "VAT Total:"},
                                {FHeader.RoundSum, "Rounding:"},
                                {FHeader.TotalSum.toDouble(), "Bill Total:"},
                                {FHeader.CashPayment.toDouble(), "Immediate Payment:"}});
}

int TBillSaver::WriteHeader()
{
    QVariantList values = FHeader.Row;
    for (const char* zero : {"NR", "ROUNDSUM", "TAXSUM", "TOTALSUM", "CASHPAYMENT"})
        if (FHeader.At(zero).isNull())
            values[BillSaveColumn(zero)] = 0;
    // A bill without a transaction yet names batch 1, "none".
    if (FHeader.At("BATCHID").isNull() || FHeader.At("BATCHID").toInt() == 0)
        values[BillSaveColumn("BATCHID")] = 1;
    // The reference number is looked up by its plain value (a bank statement's entry finds its bill
    // by it), so the blanks typed around it are not stored.
    if (const QVariant reference = FHeader.At("REFERENCENR"); !reference.isNull())
        values[BillSaveColumn("REFERENCENR")] = reference.toString().trimmed();
    const QVariant first = FDb.ExecuteScalar(
        QStringLiteral("select DESCRIPTION from memory.MBILLDETAILS order by ") + DocumentLineOrder());

    QStringList columns = DocumentColumnList(BillSaveHeaderColumns);
    columns << QStringLiteral("MODELTOTAL") << QStringLiteral("firstline");
    // firstline is the bill list's preview of the first line, which is stored whole with the lines.
    values << FContext.TotalEntry << first.toString().left(ColumnSize("BILLS", "firstline"));
    return WriteDocumentHeaderRow(FDb, BillDocumentTables, columns, values, FHeader.Id);
}

void TBillSaver::WriteOpenItem(int billId)
{
    const double cash = FHeader.CashPayment.toDouble();
    const QVariantList own{
        FHeader.At("DEADLINE"), FHeader.TotalSum.isNull() ? QVariant(0.0) : FHeader.TotalSum,
        FHeader.RoundSum,       FHeader.TaxSum,
        FHeader.PartnerId,      FHeader.CurrencyId,
        FHeader.Rate,           FHeader.BillNr,
        FHeader.At("DOCDATE")};
    WriteDocumentOpenItem(FDb, BillDocumentTables, billId, IsNew(), own, cash);
}

void TBillSaver::WriteLines(int billId)
{
    for (const QVariantList& r : FDb.ExecuteRows(
             QStringLiteral("select AUTOINC, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, LTAXSUM, ACCOUNTID, "
                            "DESCRIPTION, DIVISIONID, ENTRYID, FIRSTID, DeclarationDate, ShouldDeclared, "
                            "PROJECTSUM, EXPENSESUM, HIDENLINENO, INVENTORYINCOMPLETE, ARTICLETYPEID, LTAX, "
                            "LTOTAL from memory.MBILLDETAILS order by ") +
             DocumentLineOrder())) {
        const bool stock = r[18].toInt() == 1;
        const QString incomplete = r[17].toString() == QLatin1String("C") ? QStringLiteral("-") : QString();
        FDb.Execute(QStringLiteral(
                        "insert into BILLDETAILS (BILLID, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, LTAXSUM, "
                        "ACCOUNTID, DESCRIPTION, DIVISIONID, ENTRYID, FIRSTID, DeclarationDate, "
                        "ShouldDeclared, PROJECTSUM, EXPENSESUM, HIDENLINENO, FORHELP, INVENTORYINCOMPLETE, "
                        "ARTICLETYPEID, LTAX, LTOTAL) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                        "?, ?, NULL, ?, ?, ?, ?)"),
                    {billId,
                     r[1],
                     r[2],
                     r[3],
                     r[4],
                     r[5],
                     r[6],
                     r[7],
                     r[8],
                     r[9],
                     r[10].isNull() ? QVariant(0) : r[10],
                     r[11].isNull() ? QVariant(0) : r[11],
                     r[12],
                     r[13],
                     stock || r[14].isNull() ? QVariant(0.0) : r[14],
                     r[15].isNull() ? QVariant(0.0) : r[15],
                     r[16].isNull() ? QVariant() : QVariant(r[16].toInt()),
                     incomplete.isEmpty() ? QVariant() : QVariant(incomplete),
                     r[18],
                     r[19],
                     r[20]});
        const int storedId = int(FDb.LastInsertId());
        const int firstId = StoreDocumentLineFirstId(FDb, BillDocumentTables, storedId, r[11]);
        // The stock receipts and splits below find the line by it; rolled back with the unit.
        FDb.Execute(QStringLiteral("update memory.MBILLDETAILS set ID = ?, FIRSTID = ?, REALID = ? where "
                                   "AUTOINC = ?"),
                    {storedId, firstId, firstId, r[0]});
    }
}

void TBillSaver::Write(TBillSaveResult& result)
{
    int billId = 0;
    // The open item of a stored bill first: it reads the cash payment stored before this save.
    if (IsNew()) {
        billId = WriteHeader();
        WriteOpenItem(billId);
    } else {
        WriteOpenItem(FHeader.Id);
        billId = WriteHeader();
        FDb.Execute(QStringLiteral("delete from BILLDETAILS where BILLID = ?"), {FHeader.Id});
    }
    WriteLines(billId);

    TBillStockDocument stock;
    stock.BillId = billId;
    stock.TransDate = FHeader.TransDate;
    stock.Rate = FHeader.Rate;
    stock.Country = FContext.Country;
    stock.EuroDate = FContext.EuroDate;
    stock.Translate = FContext.Translate;
    WriteBillStock(FDb, stock, FContext.RemovedStockLines);

    // The vendor's name as the rows carry it: the one shown, else the register's.
    QString partnerName = FContext.PartnerName.trimmed();
    if (partnerName.isEmpty())
        partnerName = FDb.ExecuteScalar(QStringLiteral("select Company from CONTACTS where AutoInc = ?"),
                                        {FHeader.PartnerId})
                          .toString()
                          .trimmed();

    TBillSplitDocument splits;
    splits.BillId = billId;
    splits.TransDate = FHeader.TransDate;
    splits.BillNr = FHeader.BillNr;
    splits.PartnerName = partnerName;
    splits.HeaderProjectId = FHeader.ProjectId;
    splits.EditMode = FContext.ProjectMode;
    splits.Currency = Currency();
    WriteBillSplits(FDb, splits, FContext.RemovedSplitLines);

    // The posting refuses by name an amount that would go to no account (payable, input VAT, cash,
    // rounding); the unit then keeps nothing.
    TBillPostingContext posting;
    posting.NewDocument = IsNew();
    posting.EditStartTransDate = FContext.EditStartTransDate;
    posting.PartnerName = partnerName;
    posting.Domestic = FContext.Domestic;
    posting.BaseCurrencyId = FContext.BaseCurrencyId;
    posting.Country = FContext.Country;
    posting.EuroDate = FContext.EuroDate;
    posting.Translate = FContext.Translate;
    const TBillPosting posted = PostBill(FDb, billId, posting);
    FDb.Execute(QStringLiteral("update BILLS set BATCHINFO = ? where ID = ?"),
                {posted.BatchInfo.left(16), billId});
    LinkBillSplits(FDb, billId);
    result.BillId = billId;
    result.NewBill = IsNew();
}

TBillSaveResult TBillSaver::Run()
{
    const std::optional<TBillSaveHeader> header = BillSaveReadHeader(FDb);
    if (!header)
        return Refuse(TBillSaveEnd::SaveFailed, T(BillSaveText::NoLines));
    FHeader = *header;
    if (auto r = HeaderChecks())
        return *r;
    if (auto r = PreSaveTest())
        return *r;
    if (auto r = TextChecks())
        return *r;
    if (auto r = AmountChecks())
        return *r;
    // A total that is no number is no zero: the save computes it again.
    const double total = FHeader.TotalSum.toDouble();
    if (FHeader.TotalSum.isNull() || (std::isfinite(total) && DocumentSaveCents(total) == 0))
        return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::ZeroTotal));
    if (auto r = StoredChecks())
        return *r;
    ZeroDocumentSplitSums(FDb, BillDocumentTables);
    FLines = BillSaveReadLines(FDb);
    if (auto r = LineChecks())
        return *r;
    if (FContext.VatTotalAllowed && !FContext.VatTotalAllowed())
        return Refuse(TBillSaveEnd::Aborted, QString());
    if (auto r = PolishChecks())
        return *r;

    TBillSaveResult result;
    try {
        TTransaction unit(FDb);
        // The claims first, in the one order of every save (ledger/uWriteClaims.h): the duplicate check
        // and the stored cash payment are read under the bill's, what others settled of the open item
        // and the payments dated before the bill under the open items', the journal number under the
        // journal's.
        FDb.ClaimWrites(QStringLiteral("BILLS"));
        FDb.ClaimWrites(QLatin1String(OpenItemsClaim));
        FDb.ClaimWrites(QStringLiteral("BATCHES"));
        if (!IsNew()) {
            const TDocumentHold hold = DocumentStillHeld(FDb, BillDocumentTables, FHeader.Id, FContext.User);
            if (hold == TDocumentHold::Deleted)
                return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::Deleted));
            if (hold == TDocumentHold::LockLost)
                return Refuse(TBillSaveEnd::Aborted, T(BillSaveText::LockLost));
        }
        if (auto r = StoredChecks())
            return *r;
        // What the receipts count with, as stored: refused before anything is written.
        if (const QString refusal =
                BillStockFiguresRefusal(FDb, IsNew() ? 0 : FHeader.Id, true, FContext.Translate);
            !refusal.isEmpty())
            return Refuse(TBillSaveEnd::Aborted, refusal);
        if (auto r = Totals())
            return *r;
        if (auto r = CashChecks())
            return *r;
        Write(result);
        unit.Commit();
    } catch (const Exception& e) {
        return Refuse(TBillSaveEnd::Aborted, e.Message());
    }

    // The working copies follow what was stored; the window shows the stored bill from here on, so a
    // failure here is only logged.
    try {
        WorkingFollows(result.BillId);
    } catch (const Exception& e) {
        qWarning().noquote() << "The bill's working copy was not brought up to date:" << e.Message();
    }
    for (const TBillSaveLine& l : FLines)
        result.StockLineProject = result.StockLineProject || (l.ArticleType == 1 && FHeader.ProjectId != 0);
    result.End = TBillSaveEnd::Saved;
    return result;
}

void TBillSaver::WorkingFollows(int billId)
{
    FDb.Execute(QStringLiteral("update memory.MBILLS set ID = ?"), {billId});
    // The splits are stored: the pending ones of the edit go.
    ClearBillWorkingSplits(FDb);
    FDb.Execute(QStringLiteral("update memory.MBILLDETAILS set BILLID = ?"), {billId});
    CopyStoredDocumentOpenItem(FDb, BillDocumentTables, billId);
}

} // namespace

TBillSaveResult SaveBill(TDatabase& db, const TBillSaveContext& context)
{
    try {
        return TBillSaver(db, context).Run();
    } catch (const Exception& e) {
        // A check that could not read or normalise the working copy: nothing was stored.
        TBillSaveResult r;
        r.End = TBillSaveEnd::Aborted;
        r.Message = e.Message();
        return r;
    }
}
