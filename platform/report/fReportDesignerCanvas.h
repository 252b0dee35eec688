#pragma once
// The page of the layout designer: the report's bands one below the other at true size and the
// designer's zoom, each under a strip with its name, the components drawn as the renderer draws
// them, the selection with its sizing handle. The mouse selects, moves, sizes and places; a field
// dragged from the field list is dropped here.

#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <vector>

class QMimeData;
class TppBand;
class TppComponent;
class TppDesigner;

// The MIME type of a field dragged from the field list: "pipeline\nfield" in UTF-8.
inline constexpr const char* ppFieldMimeType = "application/x-zolbek-report-field";

class TppDesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TppDesignCanvas(TppDesigner* designer);

    // The height of a band's name strip, in millimetres of the page.
    static constexpr double StripMm = 4;
    double PixelsPerMm() const;
    // What lies under a point of the canvas (pixels): the band and the place in it (mm from the
    // band's top at the left margin), the component, and whether it is the sizing handle.
    struct THit {
        TppBand* Band = nullptr;
        QPointF PosMm;
        TppComponent* Component = nullptr;
        bool Handle = false;
        bool Strip = false;
    };
    THit HitTest(QPointF px) const;
    // A component's rectangle on the canvas, in pixels.
    QRectF ComponentRect(const TppComponent* c) const;
    // The canvas size after a change of the layout or the zoom.
    void UpdateSize();
    // A field from the field list dropped at a point (pixels): a data text on the band there;
    // false when the data is no field or the point is on no band.
    bool DropField(const QMimeData& data, QPointF px);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The top of a band's area (below its strip), in mm from the top of the canvas.
    double BandTopMm(const TppBand* band) const;
    double MarginMm() const;

    TppDesigner* FDesigner;
    enum class TDrag { None, Move, Resize } FDrag = TDrag::None;
    QPointF FPressPx;
    std::vector<QRectF> FStart; // the selection's rectangles (mm) when the drag began
};
