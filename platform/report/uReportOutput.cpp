/*
 * Turns laid-out report pages into PDF, JPEG files or a print job, and routes a report to one of
 * them or to the preview. TppReport::Print checks the device, lays the report out once and hands
 * the same page list to the chosen output. PDF and printer output both draw through PaintPage at a
 * pixels-per-millimetre scale, while JPEG output renders each page to an image first. Written PDF
 * and JPEG files go through SaveAtomically. The one shared state is the printer capture, which
 * PrintToPrinter consults before it looks for a real printer.
 */
#include "platform/report/uReportOutput.h"

#include "platform/db/uDatabase.h"
#include "platform/os/uOSError.h"
#include "platform/os/uProcess.h"
#include "platform/report/fReportPreview.h"
#include "platform/ui/uModalHub.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace {

TPrinterCapture PrinterCapture;

QPageLayout LayoutOf(const TppPage& page)
{
    // Zero margins put the drawing origin at the paper's corner. The orientation stays Portrait
    // because width and height already carry it: a page of 297 x 210 mm is simply wider than it is
    // high.
    return QPageLayout(QPageSize(QSizeF(page.Width, page.Height), QPageSize::Millimeter),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Writes bytes made by `write` to fileName through a temporary file that replaces the target only
// when everything was written. A missing folder (a desktop never made on this computer) is made
// first; when it cannot be, the open below fails and the caller offers another place.
template <typename F> void SaveAtomically(const QString& fileName, F&& write)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    // The callable reports failure by returning false. If it throws instead, QSaveFile's
    // destructor discards the temporary file, so the target is untouched either way.
    if (!write(file)) {
        file.cancelWriting();
        throw EInOutError(QStringLiteral("Cannot write file \"%1\"").arg(fileName));
    }
    // The database layer's write-failure switch fails output files too, so tests can prove that
    // a failed write leaves nothing behind.
    try {
        // Must run after the write and before commit(), since commit() is what replaces the
        // target.
        TDatabase::CheckWriteForTests();
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

// Mgr must stay the first member: libjpeg keeps only a pointer to it, and JpegErrorExit casts that
// pointer back to the whole struct.
struct TJpegError {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info)
{
    auto* err = reinterpret_cast<TJpegError*>(info->err);
    (*info->err->format_message)(info, err->Message);
    // libjpeg does not allow error_exit to return, so control jumps back to the setjmp in
    // EncodeRgb. The message is formatted into the struct first because it is read after the jump.
    std::longjmp(err->Jump, 1);
}

// Plain C state only between setjmp and longjmp.
bool EncodeRgb(const unsigned char* rgb, int width, int height, int stride, int quality, int dpi,
               unsigned char** out, unsigned long* outSize, char* message)
{
    jpeg_compress_struct info;
    TJpegError err;
    info.err = jpeg_std_error(&err.Mgr);
    err.Mgr.error_exit = JpegErrorExit;
    // setjmp returns 0 when the jump point is set and 1 when JpegErrorExit jumps here. It has to
    // come before the calls that can fail.
    if (setjmp(err.Jump)) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.Message);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space set beforehand, and resets the quality and density fields, so those are
    // set after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.density_unit = 1; // dots per inch
    info.X_density = static_cast<UINT16>(dpi);
    info.Y_density = static_cast<UINT16>(dpi);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are found by stride, not width * 3, because QImage pads each row to a multiple of 4
        // bytes: a row 5 pixels wide has 15 bytes of colour but a stride of 16, so row 2 starts at
        // byte 32.
        JSAMPROW row = const_cast<unsigned char*>(rgb + static_cast<size_t>(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool WritePdf(const TppPageList& pages, QIODevice& device, const QString& title)
{
    QPdfWriter writer(&device);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("Zolbek"));
    writer.setTitle(title);
    // The first page's layout must be set before the painter begins, as begin() opens that page.
    // Later pages set theirs just before newPage(), which applies it.
    if (!pages.empty())
        writer.setPageLayout(LayoutOf(pages.front()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // Pages are measured in millimetres: at 1200 dpi this is about 47.24 units per mm, so 210 mm
    // spans about 9921 units.
    const double pxPerMm = writer.resolution() / 25.4;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) {
            writer.setPageLayout(LayoutOf(pages[i]));
            writer.newPage();
        }
        PaintPage(painter, pages[i], pxPerMm);
    }
    return painter.end();
}

void WritePdfFile(const TppPageList& pages, const QString& fileName, const QString& title)
{
    SaveAtomically(fileName, [&](QIODevice& file) { return WritePdf(pages, file, title); });
}

QByteArray PdfBytes(const TppPageList& pages, const QString& title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!WritePdf(pages, buffer, title))
        throw EReportError(QStringLiteral("The PDF document could not be made"));
    buffer.close();
    return bytes;
}

QByteArray EncodeJpeg(const QImage& image, int quality)
{
    // RGB888 stores three bytes per pixel in the order red, green, blue, which is what
    // input_components and JCS_RGB announce to the encoder.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    // Converts dots per metre to rounded dots per inch: 11811 * 0.0254 + 0.5 is about 300.5, cut
    // to 300. An image without a resolution is marked as 96.
    const int dpi = rgb.dotsPerMeterX() > 0 ? static_cast<int>(rgb.dotsPerMeterX() * 0.0254 + 0.5) : 96;
    const bool ok = EncodeRgb(rgb.constBits(), rgb.width(), rgb.height(),
                              static_cast<int>(rgb.bytesPerLine()), quality, dpi, &out, &size, message);
    QByteArray result;
    if (ok && out)
        result = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    // libjpeg allocated this buffer with malloc, so it goes back through free, after QByteArray
    // has taken its own copy.
    std::free(out);
    if (!ok)
        throw EInOutError(QStringLiteral("JPEG encoding failed: %1").arg(QString::fromLocal8Bit(message)));
    return result;
}

QStringList WriteJpegFiles(const TppPageList& pages, const QString& fileName, int dpi, int quality)
{
    const QFileInfo info(fileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    // Only the last extension is split off: for "out/report.v2.jpg" the stem is "out/report.v2"
    // and the second page becomes "out/report.v2_2.jpg".
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    QStringList written;
    try {
        for (size_t i = 0; i < pages.size(); ++i) {
            const QString name =
                i == 0 ? fileName : QStringLiteral("%1_%2%3").arg(stem).arg(i + 1).arg(suffix);
            const QByteArray jpeg = EncodeJpeg(RenderPageImage(pages[i], dpi), quality);
            // A short write counts as a failure. The name joins the list only after its file is in
            // place, so the cleanup below touches finished files only.
            SaveAtomically(name, [&](QIODevice& file) { return file.write(jpeg) == jpeg.size(); });
            written << name;
        }
    } catch (...) {
        // Some of the pages are not a report: the ones written go again.
        for (const QString& name : written)
            QFile::remove(name);
        throw;
    }
    return written;
}

TPrinterCapture SetPrinterCapture(TPrinterCapture capture)
{
    // After the swap the parameter holds the previous capture, which a test can pass back later to
    // restore it.
    std::swap(PrinterCapture, capture);
    return capture;
}

QString ResolvePrinterName(const QString& name)
{
    // "Default" matches in any letter case, but an installed printer's name must match exactly.
    if (!name.isEmpty() && name.compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0 &&
        QPrinterInfo::availablePrinterNames().contains(name))
        return name;
    return QPrinterInfo::defaultPrinterName();
}

void PrintPages(const TppPageList& pages, QPrinter& printer)
{
    printer.setFullPage(true);
    if (!pages.empty())
        printer.setPageLayout(LayoutOf(pages.front()));
    // Page numbers count from 1 and 0 means no limit. With 5 pages, 0 to 0 prints 1 to 5, and 2 to
    // 9 prints 2 to 5. An empty list gives an end of 0, so the loop draws nothing.
    int from = printer.fromPage(), to = printer.toPage();
    if (from <= 0)
        from = 1;
    if (to <= 0 || to > static_cast<int>(pages.size()))
        to = static_cast<int>(pages.size());
    QPainter painter;
    if (!painter.begin(&printer))
        throw EReportError(
            QStringLiteral("The printer \"%1\" could not be started").arg(printer.printerName()));
    const double pxPerMm = printer.resolution() / 25.4;
    for (int n = from; n <= to; ++n) {
        if (n > from) {
            printer.setPageLayout(LayoutOf(pages[static_cast<size_t>(n - 1)]));
            printer.newPage();
        }
        PaintPage(painter, pages[static_cast<size_t>(n - 1)], pxPerMm);
    }
    if (!painter.end())
        throw EReportError(QStringLiteral("Printing to \"%1\" failed").arg(printer.printerName()));
}

void TppReport::PrintToPdfFile(const QString& path, bool openAfterWrite)
{
    // These are the report's own properties and keep their values after the call. Print()'s result
    // is not needed, since the PDF path either returns true or throws.
    DeviceType = ppDevice::PDF;
    ShowPrintDialog = false;
    AllowPrintToFile = true;
    TextFileName = path;
    OpenFileAfterWrite = openAfterWrite;
    Print();
}

bool TppReport::Print()
{
    const QString device = DeviceType;
    // Device and file name are checked before the layout, so a bad setting fails before
    // RenderReport runs.
    if (device != ppDevice::Screen && device != ppDevice::Printer && device != ppDevice::PDF &&
        device != ppDevice::JPEG)
        throw EReportError(QStringLiteral("Unknown output device '%1'").arg(device));
    if ((device == ppDevice::PDF || device == ppDevice::JPEG) && TextFileName.isEmpty())
        throw EInOutError(QStringLiteral("No output file name is given"));

    TppPageList pages = RenderReport(*this);
    if (device == ppDevice::Screen) {
        if (FPreview) {
            // The closed preview goes only when the event loop frees it, perhaps after this report:
            // once its close has told the owner, it forgets the report.
            FPreview->Close();
            FPreview->DetachReport();
        }
        FPreview = new TppPreview(this, std::move(pages));
        // The handler gets the new preview before it is shown, so it can still adjust the form.
        if (OnPreviewFormCreate)
            OnPreviewFormCreate(FPreview);
        FPreview->Show();
        return true;
    }
    if (device == ppDevice::PDF) {
        WritePdfFile(pages, TextFileName, DisplayName());
    } else if (device == ppDevice::JPEG) {
        WriteJpegFiles(pages, TextFileName, JpegResolution, JpegQuality);
    } else {
        // Returns straight away, so OpenFileAfterWrite has no effect for the printer device, even
        // when that job goes to a file.
        return PrintToPrinter(pages, ShowPrintDialog);
    }
    if (OpenFileAfterWrite) {
        // Through the program's one desktop opener (tests replace it). The file is written
        // whether or not a program opens it, so a failed open is only told to the log.
        try {
            OpenWithDesktop(TextFileName, {QStringLiteral("file")});
        } catch (const EOSError& e) {
            qWarning().noquote() << "Opening the written file:" << e.Message();
        }
    }
    return true;
}

bool TppReport::PrintToPrinter(const TppPageList& pages, bool showDialog)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(DisplayName());
    // A file target outranks the capture, and the capture outranks a real printer. A captured job
    // skips the name lookup, so it works where no printer is installed.
    const bool toFile = AllowPrintToFile && !TextFileName.isEmpty();
    const bool captured = !toFile && PrinterCapture;
    if (toFile) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(TextFileName);
    } else if (!captured) {
        const QString name = ResolvePrinterName(PrinterName);
        if (name.isEmpty())
            throw EReportError(QStringLiteral("No printer is installed"));
        printer.setPrinterName(name);
    }
    printer.setCopyCount(std::max(1, Copies));
    // Clears the page range, which PrintPages reads as the whole report unless the dialog sets
    // another.
    printer.setFromTo(0, 0);
    if (showDialog) {
        const bool accepted = TModalHub::PrintDialog(printer);
        // The handler hears of both acceptance and refusal. A refused dialog then makes Print()
        // return false without printing.
        if (OnPrintDialogClose)
            OnPrintDialogClose(accepted);
        if (!accepted)
            return false;
    }
    if (captured) {
        // Passes the name as the report holds it, unresolved, but takes the copies from the
        // printer object, so a change made in the dialog counts. The page list is complete, with
        // no range applied.
        PrinterCapture(PrinterName, printer.copyCount(), pages);
        return true;
    }
    PrintPages(pages, printer);
    return true;
}

QByteArray TppReport::PrintToPdfBytes()
{
    // Lays the report out afresh and leaves DeviceType, TextFileName and the other output settings
    // alone.
    return PdfBytes(RenderReport(*this), DisplayName());
}
