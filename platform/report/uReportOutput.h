#pragma once
// The outputs that draw laid-out pages: PDF (a file or memory), JPEG files (one per page) and the
// printer. Files are written under a temporary name and renamed, so a failed write leaves no
// half-written file behind.

#include "platform/report/uReportEngine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;
class QPrinter;

// Writes the pages as PDF (selectable text, fonts embedded) to the device; false when the PDF
// writer fails. title goes into the document's properties.
bool WritePdf(const TppPageList& pages, QIODevice& device, const QString& title = {});
// To a file; raises EInOutError when it cannot be written.
void WritePdfFile(const TppPageList& pages, const QString& fileName, const QString& title = {});
QByteArray PdfBytes(const TppPageList& pages, const QString& title = {});

// The JPEG files of the pages: the first page under fileName, page n (n >= 2) as
// "<name>_<n>.<extension>" beside it. Returns the names written; on a failure the pages written
// so far are removed and EInOutError (or the error of the write) is raised.
QStringList WriteJpegFiles(const TppPageList& pages, const QString& fileName, int dpi, int quality = 90);
// One picture encoded as JPEG (libjpeg); raises EInOutError when encoding fails.
QByteArray EncodeJpeg(const QImage& image, int quality = 90);

// Draws the pages on a printer that is set up and ready (the page range of the printer applies).
// Raises EReportError when the printer cannot be started.
void PrintPages(const TppPageList& pages, QPrinter& printer);
// The printer for a name: "Default" or empty gives the system's default printer; a name that
// is not installed falls back to the default. Empty when no printer is installed.
QString ResolvePrinterName(const QString& name);

// Takes the place of every printer while it is set, for tests: each print job to a printer
// (including the preview's and the print dialog's) is handed over with the printer name the
// report asked for, the copies and the pages, and nothing reaches a real printer. Printing to a
// file (AllowPrintToFile with a TextFileName) still writes the file. An empty capture restores
// the printers. Returns the previous capture.
using TPrinterCapture = std::function<void(const QString& printerName, int copies, const TppPageList& pages)>;
TPrinterCapture SetPrinterCapture(TPrinterCapture capture);
