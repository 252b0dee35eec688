#pragma once
// The lines and totals of a purchase bill in editing: each line's amounts from quantity, price and
// VAT rate, the typed cells' checks, the VAT total per rate, the bill's totals with its paid and
// due amounts, the header's reference check, the line order commands on the working lines
// (memory.MBILLDETAILS), choosing an article for a line and the removed stored stock lines the
// save corrects, and a line's VAT declaring month.
//
// The arithmetic is the invoice's (documents/sales/uInvoiceAmounts.h) where the rule is the same:
// a bill line has no discount and converts nothing.

#include "documents/sales/uInvoiceAmounts.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;

// ---- Lines ----

// Fills a line's empty amounts and brings the rest in line (an empty quantity 1, an empty price the
// line's own article's last purchase price, the net sum to cents, VAT per line).
void RecalcBillLine(TInvoiceLineAmounts& line, double defaultPrice, TLineEntry entry);
// After an edit: the net sum quantity × price again, the gross sum to 0.001, VAT by the entry.
void RecalcBillLineFull(TInvoiceLineAmounts& line, TLineEntry entry);

// A working line (memory.MBILLDETAILS, by its AUTOINC) completed as RecalcBillLine does, the
// default price being the last purchase price of the line's own article.
void CompleteBillWorkingLine(TDatabase& database, int lineKey, TLineEntry entry);
// A working line's amounts computed again (RecalcBillLineFull with the line's VAT rate).
void RecalcBillWorkingLine(TDatabase& database, int lineKey, TLineEntry entry);

// A typed cell: Reset puts 0 in it, Refused keeps the cell in editing with its message.
enum class TBillCell { Accepted, Reset, Refused };
struct TBillCellValue {
    TBillCell Outcome = TBillCell::Accepted;
    double Value = 0;
};
// Quantity: not a number, above 100000000 or with quantity × price above 999999999.99 (by absolute
// value) resets; a negative quantity on a stock item (type 1) is refused.
TBillCellValue BillQuantityCell(const QString& typed, double price, int articleTypeId);
// Price: not a number, negative, above 100000000 or with price × quantity above 999999999.99 resets.
TBillCellValue BillPriceCell(const QString& typed, double quantity);

// ---- VAT total and totals ----

// The VAT total of the working lines, per rate (VatGroupAmount): typing prices the rate on the
// rate's net sum, typing totals what the lines' VAT adds up to, so that the total is what was
// typed. A line without a known rate and a rate of the "VAT special" type add nothing.
double SumBillVatByRate(TDatabase& database, TLineEntry entry = TLineEntry::Net);

// What the next totals run does with the VAT total.
enum class TVatTotalRequest { None, Recompute, Zero };

struct TBillTotalsInput {
    std::optional<double> NetSum; // the working lines' LSUM added up; empty without lines
    double TaxSum = 0;            // TAXSUM as it stands
    TVatTotalRequest Request = TVatTotalRequest::None;
    bool Domestic = true;               // the vendor is of the program's own country (or has none)
    double VatByRate = 0;               // SumBillVatByRate, used by a recompute request
    double RoundSum = 0;                // ROUNDSUM
    double CashPayment = 0;             // CASHPAYMENT (0 when null)
    std::optional<double> OpenItemPaid; // the working open item's PAID; empty when null
    double ArchivedPaid = 0;
    double ShownCashPayment = 0; // CASHPAYMENT when the bill was shown
};
struct TBillTotals {
    double NetSum = 0;
    double TaxSum = 0;
    double TotalSum = 0;
    double Paid = 0;
    double Due = 0;
};
// A recompute request counts only for a domestic vendor; a foreign vendor's typed VAT total stays
// (the zero request still clears it). Total = net + VAT + rounding amount, to cents. Paid is the
// open item's payments with the immediate payment typed now in place of the one shown; without
// payments on the open item, the immediate payment. Due is the total less what is paid.
TBillTotals BillTotals(const TBillTotalsInput& in);

// Whether a VAT total may be left: a domestic vendor's bill whose lines carry no VAT (gross − net
// to cents is 0) takes no VAT total but 0.
bool BillVatTotalAllowed(bool domestic, double grossSum, double netSum, double taxSum);

// A reference number with a right 7-3-1 check digit: only digits, at least two of them.
bool BillReferenceValid(const QString& text);

// ---- Line order ----

// A new line right after the working line `currentKey` (0 or unknown: after the last); the lines
// after it move one place down. A current line without a number counts 0. Answers the new key.
int InsertBillLineBelow(TDatabase& database, int billId, int currentKey);
// Moves a line one place up (step −1) or down (+1); false on the first or the last line.
bool MoveBillLine(TDatabase& database, int key, int step);

// A removed stored line of an average-cost stock item, as the save needs it to take its stock
// receipt back (the values are the line's texts).
struct TBillRemovedStockLine {
    QString ArticleId, LineId, Quantity, Price, Total;
};
// Deletes a working line; the lines are numbered 1..n again unless it was the last one. Answers the
// line's stock entry when it was a stored average-cost stock item's line.
std::optional<TBillRemovedStockLine> DeleteBillLine(TDatabase& database, int key);

// ---- Project and cost-object splits ----

// The line whose split the dialog edits: its working key (the memory rows' DETAILID), its lasting id
// (FIRSTID, 0 for a line never saved: the stored rows' DETAILID) and its amount in the base currency.
struct TBillSplitLine {
    int Key = 0;
    int FirstId = 0;
    QString Description;
    double Quantity = 0;
    double BaseAmount = 0;
};
// The dialog's request for a bill line (module SplitModule::Bill): a purchase is a cost, so the line
// amount goes to projects negated and to cost objects as it is.
struct TAllocationRequest;
TAllocationRequest BillSplitRequest(bool projectMode, const TBillSplitLine& line, TDateTime date);

// A working line about to be removed: when it carries a project or cost-object split, its memory
// split rows (working and saved, both kinds) go at once, and for a saved line its lasting id is
// answered. Its stored rows are left to the save, which removes them with the bill written without
// the line; a cancelled edit keeps them, as it keeps the line.
std::optional<int> ForgetBillLineSplits(TDatabase& database, int key);

// ---- Articles ----

struct TBillArticleInput {
    int LineKey = 0;
    int ArticleId = 0;
    bool BaseCurrency = true;
    std::function<double(double)> ConvertPrice; // into the bill currency (kind 3 at the bill's rate)
    QVariant HeaderDivisionId;
    TLineEntry Entry = TLineEntry::Net;
};
// The article refusal messages and the stored-line message.
inline const char* const BillNoCostAccountText =
    "Can not use this item as it has no cost / inventory account set in the maintenance";
inline const char* const BillNoVatAccountText =
    "Can not use the selected VAT as it has no sales account selected in the maintenance";
// Applies an article to a working line: refused (the line back on the empty article) for a stock
// item without costing method or an article without cost account; else its name, type, last
// purchase price (converted), cost account, VAT code (one without a purchase account becomes 1) and
// the bill's department, and the line's amounts again. A stored line's article never changes.
// Answers the messages to show, in order.
QStringList ApplyBillArticle(TDatabase& database, const TBillArticleInput& in);
// The articles a bill line may take: not the empty article, not those active on invoices only or
// inactive.
QString BillArticleListSql();

// ---- Declaring month (Poland) ----

struct TBillDeclaration {
    TDateTime Date = 0; // 0: empty
    int Should = 0;
};
// By the line's VAT type and its account's DeclaredBy: a domestic vendor's VAT-free or not taxable
// line is not declared; DeclaredBy 0 none, 2 the deadline, else the document date.
TBillDeclaration BillDeclaration(bool domestic, std::optional<int> taxType, std::optional<int> declaredBy,
                                 TDateTime docDate, TDateTime deadline);
