#pragma once
// The steps that a purchase bill's save and a sales invoice's save take alike, on the tables of the
// one or the other: reading the working header, writing the stored header, the open item in PAID and
// the lasting id of a line, the checks another workstation can defeat (the number taken, a payment
// dated before the document, the edit lock lost) and copying the stored open item back into the
// working copy. The rules that differ stay with each document's own save.

#include "documents/uDocumentTables.h"
#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TDatabase;

// The reserved "none" row of the registers.
inline constexpr int DocumentNoRow = 1;

// A stored date or date-time text as a date (its day); 0 for an empty or unreadable value.
TDateTime DocumentSaveDate(const QVariant& value);
// An amount in whole cents, by the rounding of money.
qint64 DocumentSaveCents(double amount);
// No register row chosen: empty, 0 or the "none" row.
bool DocumentSaveNoId(const QVariant& value);

// The order of the working lines as the editor shows them: numbered lines after unnumbered ones.
QString DocumentLineOrder();

template <std::size_t N> QStringList DocumentColumnList(const char* const (&names)[N])
{
    QStringList list;
    for (const char* name : names)
        list << QLatin1String(name);
    return list;
}

// The place of a column in the list; -1 when it is not there.
template <std::size_t N> int DocumentColumnIndex(const char* const (&names)[N], const char* name)
{
    for (std::size_t k = 0; k < N; ++k)
        if (std::strcmp(names[k], name) == 0)
            return int(k);
    return -1;
}

// The normalisations a refused save may leave in the working copy: an empty NR 0, the open item's
// empty sums 0, and the empty lines (no article or the "none" one, no text) gone.
void NormaliseDocumentWorkingCopy(TDatabase& db, const TDocumentTables& tables);
// The lines' empty split sums 0.
void ZeroDocumentSplitSums(TDatabase& db, const TDocumentTables& tables);

// The working header's ID and the named columns, in their order; nothing when there is no header.
struct TDocumentHeaderRow {
    int Id = 0; // 0 or negative for a document not stored yet
    QVariantList Row;
};
std::optional<TDocumentHeaderRow> ReadDocumentHeaderRow(TDatabase& db, const TDocumentTables& tables,
                                                        const QStringList& columns);

// Inserts (id <= 0) or updates the stored header with the values of the columns; returns its id.
int WriteDocumentHeaderRow(TDatabase& db, const TDocumentTables& tables, const QStringList& columns,
                           QVariantList values, int id);

// The document's open item: own holds DEADLINE, TOTALSUM, ROUNDSUM, TAXSUM, PARTNERID, CURRENCYID,
// CURRENCYRATE, BILLNR, DOCDATE. A new one is settled by the cash payment; a stored one (its PAID.ID
// kept) gets only the document's own columns, and its settled amount moves by the change of the cash
// payment against the one stored (read under the write claim, so two saves at once both count).
// Call it before the header is written, which overwrites the stored cash payment.
void WriteDocumentOpenItem(TDatabase& db, const TDocumentTables& tables, int documentId, bool isNew,
                           const QVariantList& own, double cash);

// A line just stored: one stored for the first time (no FIRSTID) takes its own id as its lasting id.
// Returns the lasting id.
int StoreDocumentLineFirstId(TDatabase& db, const TDocumentTables& tables, int storedId,
                             const QVariant& firstId);

// Another document of the kind has the number in the financial year of docDate (of the partner
// when partnerId is given).
bool DocumentNumberTaken(TDatabase& db, const TDocumentTables& tables, TDateTime docDate,
                         const QString& number, std::optional<int> partnerId, int id);

// The earliest payment of a stored document dated before docDate; nothing when there is none.
std::optional<TDateTime> EarliestDocumentPaymentBefore(TDatabase& db, const TDocumentTables& tables, int id,
                                                       TDateTime docDate);

// Inside the save's unit: is the stored document still there and still locked by user?
enum class TDocumentHold { Held, Deleted, LockLost };
TDocumentHold DocumentStillHeld(TDatabase& db, const TDocumentTables& tables, int id, const QString& user);

// The document's currency is the kroon on a transaction date from the euro's day on.
bool DocumentKroonAfterEuro(TDatabase& db, int currencyId, TDateTime transDate, TDateTime euroDate);

// The working open item becomes the stored one.
void CopyStoredDocumentOpenItem(TDatabase& db, const TDocumentTables& tables, int id);

// ---- Amounts a document may hold ----
// Every amount of a document is a finite number within the journal's limit (MaxJournalAmount), in
// its own currency and in the base currency its posting converts it into, and is stored in whole
// cents as shown. Entry and save refuse any other with the journal's message, naming the line (its
// position, 1 for the first) and the field: "Line 2, Price: The amount is too large. …".

// Translates a text of the window; the text itself when unset.
using TDocumentTranslate = std::function<QString(const QString&)>;

// The refusal of an amount that may not be held (AmountRefusalText, uJournalSave.h: the line, 0 for a
// header field, and the field's caption in front); empty when it may.
QString DocumentAmountRefusal(double amount, int line, const char* field,
                              const TDocumentTranslate& translate);
// The header amounts (amount, the field's caption), each in the document's currency and converted
// into the base currency by toBase: the refusal of the first that may not be held; empty when all may.
QString DocumentHeaderAmountRefusal(const std::vector<std::pair<double, const char*>>& amounts,
                                    const std::function<double(double)>& toBase,
                                    const TDocumentTranslate& translate);

// A typed amount's refusal (AmountRefusal's message), judged with its product with factor (a line's
// price for its quantity, its quantity for its price; 1 for an amount on its own): nullptr when the
// typed value may be taken, also for text that is no number at all (the field's own rule makes it
// 0). Infinity, NaN and a number too large for a double are refused.
const char* DocumentTypedAmountRefusal(const QString& typed, double factor = 1);
// The refusal of text typed into a line's number cell that is no number (TypedTextRefusal), naming
// the line (its position) and the field: "Line 2, Price: \"abc\" is not a number"; empty for a number
// and for blank text.
QString DocumentTypedTextRefusal(const QString& typed, int line, const char* field,
                                 const TDocumentTranslate& translate);

// A line column the save judges, with its caption in the grid; Converted: its base-currency amount
// is judged too.
struct TDocumentAmountColumn {
    const char* Column;
    const char* Caption;
    bool Converted = false;
};
// The line columns of both documents: quantity, price, net amount (converted), VAT, gross amount
// and total, with the grid's captions.
const std::vector<TDocumentAmountColumn>& DocumentLineAmountColumns();
struct TDocumentAmountRefused {
    QString Message; // translated
    int LineKey = 0; // the working line (AUTOINC)
};
// The working lines' amounts, line by line in the editor's order and column by column; an empty
// value counts 0. toBase: a document amount in the base currency (unset: none is converted).
std::optional<TDocumentAmountRefused>
DocumentLineAmountRefusal(TDatabase& db, const TDocumentTables& tables,
                          const std::vector<TDocumentAmountColumn>& columns,
                          const TDocumentTranslate& translate, const std::function<double(double)>& toBase);

// ---- Figures read from stored rows ----
// A figure a reader takes from a stored row (a document line's quantity, price or amount, its stock
// move's, an item's running figures) is counted with only when it is a finite number within the
// journal's limit (MaxJournalAmount; a null counts 0). A row an older version or another program wrote
// may hold any other: every reader (save, edit, delete, re-calculation) refuses it before it writes
// anything, naming the document, the line (its position, 0 for none) and the field, translated:
// "Inventory incoming transaction 7, Line 2, Amount: The amount is not a number". So nothing that is
// no number, or past the limit, is ever written from it.

// The refusal of one stored figure (a text that reads as no number is no number); empty when it may
// be counted with.
QString StoredFigureRefusal(const QString& document, int line, const char* field, const QVariant& value,
                            const TDocumentTranslate& translate);
// The condition a stored column's figure meets when it may be counted with, for a scan that finds the
// rows StoredFigureRefusal refuses without reading the others; true for null.
QString StoredFigureSoundSql(const QString& column);
// A document as a refusal names it: its kind (translated) and its number.
QString StoredDocumentCaption(const char* kind, const QString& number, const TDocumentTranslate& translate);

// The running figures of a stock item as a save or delete that moves its stock reads them (stock
// quantity, unit cost, stock value): the first refusal, naming "Item" and its code; empty when all
// may be counted with (and for an item not stored). The last purchase price is not among them: a
// receipt replaces it, and an issue that falls back on it has its cost held to the limit instead.
QString StoredItemFiguresRefusal(TDatabase& db, int articleId, const TDocumentTranslate& translate);
// The stock moves of a document's line (table ARTICLES_IN or ARTICLES_OUT, the move's document type,
// the document and the line's FIRSTID): the first refusal, naming the document and the line (its
// position); empty when all may be counted with.
QString StoredMoveFiguresRefusal(TDatabase& db, const char* table, const QString& documentType,
                                 int documentId, int lineId, const QString& document, int line,
                                 const TDocumentTranslate& translate);

// The stock figures of a sales invoice or a purchase bill as its save, edit and delete count with
// them: the stored header's figures (a bill's rate prices its receipts), the quantity, price and
// amount of each stored stock line (ARTICLETYPEID 1), that line's stock moves, and the running figures
// of every item those lines move, and of every item the working stock lines move when the save's
// working copy counts (withWorking). Read under the document's claim before anything is written; the
// first refusal, naming the document, the line (its position on the document) and the field; empty
// when all may be counted with. documentId 0: a new document, only the items are read.
struct TStoredStockLines {
    const TDocumentTables& Tables;
    const char* Kind;                                              // the document as a refusal names it
    const char* MoveTable;                                         // ARTICLES_IN or ARTICLES_OUT
    const char* MoveType;                                          // the moves' DOCUMENTTYPE
    std::vector<std::pair<const char*, const char*>> HeaderFields; // column, caption
    std::vector<std::pair<const char*, const char*>> LineFields;   // column, caption
};
QString StoredStockLinesRefusal(TDatabase& db, const TStoredStockLines& kind, int documentId,
                                bool withWorking, const TDocumentTranslate& translate);

// ---- Texts a document may hold ----
// A text goes into its stored column whole or not at all: one longer than the column, or holding a
// NUL (which ends a text on the server and not on the file), is refused at save naming the field
// (CheckColumnText, app/uCodeRegisters.h): "Line 2, Description can hold at most 100 characters".
// The working tables hold what was typed whole (DocumentWorkingTextsWhole, uDocumentWorking.h), so
// the check sees it before anything is cut.

// A text column of a document with its caption in the window.
struct TDocumentTextColumn {
    const char* Column;
    const char* Caption;
};

// The refusal of text for the stored column (table, column), translated, with the line (its position,
// 0 for a header field) and the field's caption in front; empty when the column holds it whole.
QString DocumentTextRefusal(const char* table, const char* column, const char* caption, int line,
                            const QString& text, const TDocumentTranslate& translate);

// The working header's and lines' texts for the stored header and lines, the header first, then
// line by line in the editor's order: the first refusal (LineKey 0 for the header); nothing when all
// fit.
std::optional<TDocumentAmountRefused> DocumentTextsRefusal(TDatabase& db, const TDocumentTables& tables,
                                                           const std::vector<TDocumentTextColumn>& header,
                                                           const std::vector<TDocumentTextColumn>& lines,
                                                           const TDocumentTranslate& translate);

// The working copy's amounts in whole cents as shown: the named line and header columns, each
// rounded by the rounding of money where it is not (a half cent goes up to the cent). For amounts
// the checks above have passed.
void RoundDocumentWorkingCents(TDatabase& db, const TDocumentTables& tables,
                               const std::vector<const char*>& lineColumns,
                               const std::vector<const char*>& headerColumns);
