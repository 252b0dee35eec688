#pragma once
// The outputs that draw laid-out pages: PDF (a file or memory), JPEG files (one per page) and the
// printer. Files are written under a temporary name and renamed, so a failed write leaves no
// half-written file behind.

#include "platform/report/uReportEngine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;
class QPrinter;

// Writes the pages as PDF (selectable text, fonts embedded) to the device; false when the PDF
// writer fails. title goes into the document's properties.
bool WritePdf(const TppPageList& pages, QIODevice& device, const QString& title = {});
// To a file; raises EInOutError when it cannot be written.
void WritePdfFile(const TppPageList& pages, const QString& fileName, const QString& title = {});
QByteArray PdfBytes(const TppPageList& pages, const QString& title = {});

// The JPEG files of the pages: the first page under fileName, page n (n >= 2) as
// "<name>_<n>.<extension>" beside it. Returns the names written; raises EInOutError on failure.
QStringList WriteJpegFiles(const TppPageList& pages, const QString& fileName, int dpi, int quality = 90);
// One picture encoded as JPEG (libjpeg); raises EInOutError when encoding fails.
QByteArray EncodeJpeg(const QImage& image, int quality = 90);

// Draws the pages on a printer that is set up and ready (the page range of the printer applies).
// Raises EReportError when the printer cannot be started.
void PrintPages(const TppPageList& pages, QPrinter& printer);
// The printer for a name: "Default" or empty gives the system's default printer; a name that
// is not installed falls back to the default. Empty when no printer is installed.
QString ResolvePrinterName(const QString& name);
