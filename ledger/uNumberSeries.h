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

// Whether the division id names a department (not empty, 0 or the reserved 1).
inline bool IsDepartmentId(int divisionId)
{
    return divisionId > 1;
}

// The number the next document of the series and division (for a desk series: of the desk) would
// get; nothing is written. Raises ENumberSeriesRefused when the counter in use is not a whole number.
// A desk series of a desk that is not there gives an empty Text.
TDocumentNumber PeekDocumentNumber(TDatabase& database, TNumberSeries series, int divisionId);

// Takes the next number and raises its counter by 1, in the caller's transaction (or a transaction
// of its own when there is none). Raises ENumberSeriesRefused with DivisionNumberInUseText when
// another workstation holds the write lock past the connection's wait, and with CounterNotWholeText
// for a counter that is not a whole number (also CashDeskNotFoundText for a desk series of a desk
// that is not there); the caller's unit is then rolled back.
TDocumentNumber TakeDocumentNumber(TDatabase& database, TNumberSeries series, int divisionId);

// Whether a counter text is a whole number of up to 18 digits, without a sign (blanks around it
// allowed); value receives it. The rule of every counter a document or a window takes.
bool ParseWholeCounter(const QString& text, qint64& value);
