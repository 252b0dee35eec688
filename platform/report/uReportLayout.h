#pragma once
// Layout files: a report's layout as versioned JSON text (described in README.md). Loading
// replaces the report's bands, groups and components and binds the handlers the file names from
// the caller's registry; the report's pipelines must be added before loading.

#include "platform/report/uReport.h"

#include <QByteArray>
#include <QString>

// Raises EReportError for text that is not a layout, a newer version, an unknown kind or a
// handler name missing from the registry; EInOutError when the file cannot be read or written.
void LoadReportLayout(TppReport& report, const QString& fileName, const TppEventRegistry& handlers = {});
void LoadReportLayoutText(TppReport& report, const QByteArray& text, const TppEventRegistry& handlers = {});
void SaveReportLayout(const TppReport& report, const QString& fileName);
QByteArray ReportLayoutText(const TppReport& report);
