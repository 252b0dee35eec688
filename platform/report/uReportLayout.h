#pragma once
// Layout files: a report's layout as versioned JSON text (described in README.md). Loading
// replaces the report's bands, groups and components and binds the handlers the file names from
// the caller's registry; the report's pipelines must be added before loading.

#include "platform/report/uReport.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Raises EReportError for text that is not a layout, a newer version, an unknown kind or a
// handler name missing from the registry; EInOutError when the file cannot be read or written.
void LoadReportLayout(TppReport& report, const QString& fileName, const TppEventRegistry& handlers = {});
void LoadReportLayoutText(TppReport& report, const QByteArray& text, const TppEventRegistry& handlers = {});
// Saving writes a temporary file and renames it over the old one: a failed save leaves the old
// file whole. The database layer's failing-write test switch also fails a save.
void SaveReportLayout(const TppReport& report, const QString& fileName);
QByteArray ReportLayoutText(const TppReport& report);

// Components as text for copy and paste: the keys they have in a band, sub-reports included.
QByteArray ComponentsLayoutText(const std::vector<const TppComponent*>& components);
// Adds the components of such a text to the band, binding their handlers from the registry, and
// returns them. Raises EReportError for a text that is not a component list or names a missing
// handler or pipeline; the band is then left as it was.
std::vector<TppComponent*> AddComponentsFromLayoutText(TppBand& band, const QByteArray& text,
                                                       const TppEventRegistry& handlers = {});
// The handlers bound to the report's layout, under the names the layout saves: a layout text of
// the report loaded back with them keeps its handlers.
TppEventRegistry BoundHandlers(const TppReportBase& report);
