#pragma once
// The layout of a report into pages of drawing commands, done once per output; the preview, the
// printer, PDF and JPEG all draw from the same pages. Coordinates are millimetres from the top
// left corner of the paper.

#include "platform/report/uReport.h"

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <memory>
#include <vector>

class QPainter;

enum class TppDrawKind { Text, Line, Rect, Ellipse, RoundRect, Image, DrillDown };

struct TppDrawCommand {
    TppDrawKind Kind = TppDrawKind::Text;
    QRectF Rect;    // text, shapes, images, drill-down areas
    QPointF P1, P2; // lines
    QString Text;
    TppFont Font;
    TppAlignment Alignment = TppAlignment::Left;
    bool WordWrap = false;
    QColor Background; // text background, shape fill; invalid: none
    QColor PenColor = Qt::black;
    double PenWidth = 0.5; // points
    QImage Image;
    bool ImageStretch = false, KeepAspect = true, ImageCenter = false;
    // Drill-down areas: what a click stands for.
    TppDrillDownInfo DrillDown;
    // Page-count texts are written once the count is known; the pattern is kept here.
    int PageCountVar = -1; // TppSysVar as int, -1 when the text is final
    QString Pattern;
};

struct TppPage {
    int PageNo = 0;
    double Width = 210, Height = 297;
    std::vector<TppDrawCommand> Commands;
    // The texts of the page from top to bottom, for tests and searching.
    QStringList Texts() const;
};

using TppPageList = std::vector<TppPage>;

// Lays the report out. Runs the report's events as bands are generated (twice with TwoPass).
// Raises EReportError for a layout that names a missing pipeline or field.
TppPageList RenderReport(TppReport& report);

// A report font at a size in hundredths of a millimetre per pixel, the unit pages are drawn in.
QFont ReportQFont(const TppFont& font);

// Draws one page; the painter's device is scaled so that one millimetre is pxPerMm device pixels.
void PaintPage(QPainter& painter, const TppPage& page, double pxPerMm);
// The page as a picture at the resolution (dots per inch), white background.
QImage RenderPageImage(const TppPage& page, int dpi);
// The drill-down area under a point (mm), or nullptr.
const TppDrawCommand* DrillDownAt(const TppPage& page, QPointF pointMm);
