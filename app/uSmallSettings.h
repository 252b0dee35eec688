#pragma once
// The routines below the small settings windows: the inventory documents' number series, and the
// About window's links and compilation line.

#include <QString>

class QDateTime;
class QTimeZone;
class TDatabase;

// The next numbers of the inventory documents (settings "stockin-nr", "stockout-nr",
// "production-nr"), as texts.
struct TInventoryNumberSeries {
    QString StockIn;
    QString StockOut;
    QString Production;
};

// Whether the text is a whole number: an optional sign and decimal digits, nothing else.
bool IsWholeNumberText(const QString& text);
// Whether a number-series field's text may be stored: empty (not set), or a whole number up to
// 100000000 as typed ("00042" stays "00042", negatives stay). Anything else is refused rather than
// stored as 0, which would restart the numbering and repeat document numbers.
bool IsNumberSeriesText(const QString& text);
inline const char* const NumberSeriesRefusedText =
    "The next numbers must be whole numbers not above 100000000. Can not save";
// The stored values; a missing key reads as empty.
TInventoryNumberSeries ReadInventoryNumberSeries(TDatabase& database);
// Writes the three keys in one transaction (an empty text as "0"); refuses with
// NumberSeriesRefusedText (EDatabaseError) before writing when a text is not a number series.
void SaveInventoryNumberSeries(TDatabase& database, const TInventoryNumberSeries& series);

// What the About window's contact labels open; empty when the text cannot be one (the texts come
// from the language table, a file anyone may edit). The web site opens only as an http or https
// address (one written without a scheme as https); the e-mail as "mailto:" with a plain address (no blanks,
// no "?" or "&" that would add headers or attachments); the phone as "callto:" with the phone's digits and
// "+".
enum class TAboutLink { WebSite, Email, Phone };
QString AboutLinkTarget(TAboutLink kind, const QString& text);

// The compilation time of the program file: its last-write time, given in UTC, shown in the zone as
// the short date, a blank and the long time.
QString CompilationTimeText(const QDateTime& writtenUtc, const QTimeZone& zone);
