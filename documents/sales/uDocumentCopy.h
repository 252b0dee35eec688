#pragma once
// Starting a sales invoice or a purchase bill from an earlier one of the same partner. The picker
// lists the partner's documents from the first day of the month twelve months before the chosen
// date up to that date, newest first (same date: the higher id first). A credit invoice cannot be
// made automatically of an invoice with stock item lines (ARTICLETYPEID 1), since its stock moves
// would need their own cost. The copy takes the source's lines in HIDENLINENO order: its quantities
// (negated for a credit invoice) only when asked, else 0; the amounts start at 0 for the editor
// to compute. Everything here only reads.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariantList>
#include <vector>

class TDatabase;

enum class TDocumentCopyMode { Invoice, Bill };

// The setting that remembers the picker's "Include quantities" box: "X" checked, "-" not.
inline constexpr const char* IncludeQuantitiesSetting = "recurring-incl-quantities";

// The first day the picker lists for a date: 2014-03-15 gives 2013-03-01.
TDateTime DocumentCopyListStart(TDateTime date);

// The picker's statement and its values, bound in order (:PARTNERID, :FIRSTDAY, :LASTDAY). Its
// columns: ID, DOCDATE, NR, TOTALSUM, DIVISIONID, CURRENCYID, FINE, CURRENCYRATE, FIRSTLINE and, for
// invoices, ECONDITION.
struct TDocumentCopyList {
    QString Sql;
    QVariantList Values;
};
TDocumentCopyList DocumentCopyListQuery(TDocumentCopyMode mode, int partnerId, TDateTime date);

// One listed document, as the picker hands it on.
struct TDocumentCopyRow {
    int Id = 0;
    TDateTime DocDate = 0;
    QString Number; // BILLNR
    double TotalSum = 0;
    int DivisionId = 0;
    int CurrencyId = 0;
    double Fine = 0;
    double CurrencyRate = 0;
    QString FirstLine;
    int ECondition = 0; // invoices only
};
// The list as rows (the window shows the same statement in its grid).
std::vector<TDocumentCopyRow> DocumentCopyRows(TDatabase& db, TDocumentCopyMode mode, int partnerId,
                                               TDateTime date);

// Whether the invoice has a stock item line, which refuses an automatic credit invoice.
bool InvoiceHasStockLines(TDatabase& db, int invoiceId);

// A source line as the new document takes it. The line's amounts (LSUM, LTAXSUM, PROJECTSUM,
// EXPENSESUM) start at 0; bills carry no AleRate (0).
struct TDocumentCopyLine {
    int ArticleId = 0;
    QString Description;
    double Quantity = 0;
    double Price = 0;
    int TaxId = 0;
    int AccountId = 0;
    int DivisionId = 0;
    int ArticleTypeId = 0;
    int HidenLineNo = 0;
    double AleRate = 0;
};

// The source's lines in HIDENLINENO order (then by id). Quantity: the source's, negated when
// credit, when includeQuantities; else 0.
std::vector<TDocumentCopyLine> LoadDocumentCopyLines(TDatabase& db, TDocumentCopyMode mode, int documentId,
                                                     bool credit, bool includeQuantities);

// The remembered "Include quantities" box.
bool ReadIncludeQuantities(TDatabase& db);
void WriteIncludeQuantities(TDatabase& db, bool include);
