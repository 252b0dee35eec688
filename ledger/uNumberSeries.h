#pragma once
// Document number series. A document of a department (a division other than the reserved 1, or 0)
// whose department keeps its own counter for the document kind is numbered PREFIX + counter +
// SUFFIX, joined without separators; otherwise it takes the company counter of USERSETTINGS
// ("invoice-nr", "stockin-nr", "stockout-nr", "production-nr"; a missing or empty one reads "0").
// Each counter holds the number the next document gets: taking a number claims the write lock of
// its table (DIVISIONS for a department's series, then USERSETTINGS when it falls back to the company
// counter) before it reads the counter, and raises it by 1 inside the caller's transaction, so two
// documents saved at once never share a number. A counter is a whole number of digits, blanks around
// it allowed; anything else ("+5", "-3", "1.5") is refused, never repaired or passed on.
//
// A cash desk (a CASH row) keeps two series of its own: receipt orders (INCOMINGNR, for money
// received) and expense orders (OUTGOINGNR, for money paid out), numbered by the bare counter. Their
// owner id is the desk's CASH.ID; taking one claims the write lock of CASH. A desk counter that is
// empty reads 0.
//
// A series ends where its numbers stop fitting: a number longer than the document number column and
// the journal's DOCUMENT column (16 characters) is never given ("INV24-9999999/EE" is the last of
// its series), and a counter that cannot be raised within its column (a department's or desk's
// INTEGER at 2147483647) gives no number either. Peek and Take refuse alike, so a document that
// could not be stored is never started, and nothing is written or cut.

#include "platform/rtl/uExceptions.h"

#include <QString>
#include <optional>

class TDatabase;

enum class TNumberSeries { Invoice, StockIn, StockOut, Production, CashReceipt, CashExpense };

// Whether the series is one of a cash desk's (its owner id is then a CASH.ID, not a division).
inline bool IsCashDeskSeries(TNumberSeries series)
{
    return series == TNumberSeries::CashReceipt || series == TNumberSeries::CashExpense;
}

// The desk series of a cash payment's amount: receipts above 0, expenses below 0; none at 0.
std::optional<TNumberSeries> CashDeskSeriesOf(double amount);

inline const char* const DivisionNumberInUseText =
    "Can not increase the department number. Record is in use by other user";
// Argument: the counter's name (a DIVISIONS or CASH column, or a setting).
inline const char* const CounterNotWholeText =
    "The document counter %1 does not hold a whole number. Can not save";

inline const char* const CashDeskNotFoundText = "Please select cash account";

// The next number would be longer than a document number holds.
inline const char* const SeriesFullText =
    "The number series is full: its next number is longer than a document number can be. Please start "
    "a new series";
// The counter holds the highest value its column can keep: raising it is impossible.
inline const char* const CounterAtEndText =
    "The document counter has reached the highest number it can hold. Please start a new series";

// A refusal of the number series; Message() is the untranslated text (section "Departments").
ZOLBEK_EXCEPTION_CLASS(ENumberSeriesRefused, EDatabaseError)

struct TDocumentNumber {
    QString Text;              // as the document shows it
    qint64 Counter = 0;        // the counter's value that the number uses
    bool FromDivision = false; // the department's series (else the company counter)
};

// The DIVISIONS column (for a desk series the CASH column) and the company setting of a series.
const char* DivisionCounterColumn(TNumberSeries series);
const char* CompanyCounterSetting(TNumberSeries series);

// The longest number the series may give: what both its document's number column and the journal's
// document column hold.
int DocumentNumberSize(TNumberSeries series);

// Whether the division id names a department (not empty, 0 or the reserved 1).
inline bool IsDepartmentId(int divisionId)
{
    return divisionId > 1;
}

// The number the next document of the series and division (for a desk series: of the desk) would
// get; nothing is written. Raises ENumberSeriesRefused when the counter in use is not a whole number
// (CounterNotWholeText), the number would be too long (SeriesFullText) or the counter is at its
// column's end (CounterAtEndText). A desk series of a desk that is not there gives an empty Text.
TDocumentNumber PeekDocumentNumber(TDatabase& database, TNumberSeries series, int divisionId);

// Takes the next number and raises its counter by 1, in the caller's transaction (or a transaction
// of its own when there is none). Raises ENumberSeriesRefused with DivisionNumberInUseText when
// another workstation holds the write lock past the connection's wait, and with CounterNotWholeText
// for a counter that is not a whole number, SeriesFullText and CounterAtEndText as Peek (also
// CashDeskNotFoundText for a desk series of a desk that is not there); nothing is written and the
// caller's unit is then rolled back.
TDocumentNumber TakeDocumentNumber(TDatabase& database, TNumberSeries series, int divisionId);
