#pragma once
// The routines below the small settings windows: the inventory documents' number series, and the
// About window's links and compilation line.

#include "app/uParams.h"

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

// Whether a number-series field's text may be stored: empty (not set), or a whole number of digits
// up to 100000000 as typed ("00042" stays "00042"), by the rule the documents read the counters with
// (ParseWholeCounter, so "+5" and "-3" are refused). Anything else is refused rather than stored as 0,
// which would restart the numbering and repeat document numbers.
bool IsNumberSeriesText(const QString& text);
inline const char* const NumberSeriesRefusedText =
    "The next numbers must be whole numbers not above 100000000. Can not save";
// The keys of the three series, in the window's order.
const QStringList& InventoryNumberSeriesKeys();
// The stored values; a missing key reads as empty.
TInventoryNumberSeries ReadInventoryNumberSeries(TDatabase& database);
// Writes, in one transaction under the settings' write claim, each series whose text differs from
// what the window loaded (an emptied one as "0"); the documents raise these counters meanwhile, so
// an untouched one is never written back. A series changed in the window that another workstation
// changed since it loaded refuses the save: nothing is written and the result names its keys (the
// settings save, SaveParams). Refuses with NumberSeriesRefusedText (EDatabaseError) before writing
// when a text is not a number series.
TParamsSaveResult SaveInventoryNumberSeries(TDatabase& database, const TInventoryNumberSeries& loaded,
                                            const TInventoryNumberSeries& typed);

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
