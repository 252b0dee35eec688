/*
 * Stacks the report's bands down the widget, paints them with their components, and turns mouse,
 * key and drag events into calls on the designer. The layout is kept in millimetres, components
 * relative to their band and the left margin; positions and the scale to pixels are worked out
 * anew on each use, so no layout is cached here. ComponentRect serves both the hit test and the
 * selection frames. A drag runs from press through moves to release, with its state in FDrag,
 * FPressPx and FStart, and the designer's BeginChange and EndChange enclose it.
 */
#include "platform/report/fReportDesignerCanvas.h"

#include "platform/report/fReportDesigner.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The painted sizing handle has this side, but HitTest accepts twice as much: 6 px drawn, a 12 px
// target centred on the same corner.
constexpr double HandlePx = 6;
constexpr double MinHitMm = 1.5; // lines have no height
} // namespace

TppDesignCanvas::TppDesignCanvas(TppDesigner* designer) : QWidget(nullptr), FDesigner(designer)
{
    setObjectName(QStringLiteral("ppDesignCanvas"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(false);
}

// Zoom is a percentage: at 96 dpi and zoom 100 this gives 96 / 25.4, about 3.78 pixels per
// millimetre, at zoom 200 about 7.56.
double TppDesignCanvas::PixelsPerMm() const
{
    return logicalDpiX() / 25.4 * FDesigner->Zoom() / 100.0;
}

double TppDesignCanvas::MarginMm() const
{
    return FDesigner->Report() ? FDesigner->Report()->Page.MarginLeft : 0;
}

// Bands of 20 and 30 mm have their tops at 4 and 28 (4 + 20 + 4). A band not in the list gets the
// height of the whole stack, here 58.
double TppDesignCanvas::BandTopMm(const TppBand* band) const
{
    double y = 0;
    for (TppBand* b : FDesigner->Bands()) {
        y += StripMm;
        if (b == band)
            return y;
        y += b->Height;
    }
    return y;
}

void TppDesignCanvas::UpdateSize()
{
    double height = 0;
    for (TppBand* b : FDesigner->Bands())
        height += StripMm + b->Height;
    const double width = FDesigner->Report() ? FDesigner->Report()->Page.PaperWidth : 210;
    const double px = PixelsPerMm();
    // One strip's height stays free below the last band. The cast drops the fraction, and the
    // added pixel makes up for it: 793.7 becomes 794.
    resize(static_cast<int>(width * px) + 1, static_cast<int>((height + StripMm) * px) + 1);
    update();
}

QRectF TppDesignCanvas::ComponentRect(const TppComponent* c) const
{
    const double px = PixelsPerMm();
    // A line of zero height still gets a rectangle 1.5 mm high, for hitting and for its selection
    // frame; the component's own size is untouched.
    const QRectF mm(MarginMm() + c->Left, BandTopMm(c->Band()) + c->Top, std::max(c->Width, MinHitMm),
                    std::max(c->Height, MinHitMm));
    return QRectF(mm.left() * px, mm.top() * px, mm.width() * px, mm.height() * px);
}

TppDesignCanvas::THit TppDesignCanvas::HitTest(QPointF at) const
{
    THit hit;
    const double px = PixelsPerMm();
    const double yMm = at.y() / px;
    for (TppBand* b : FDesigner->Bands()) {
        const double top = BandTopMm(b);
        // The lower end is excluded, so a point on the border belongs to the next strip. With
        // bands of 20 and 30 mm, 24 mm is in the second strip and 30 mm lies 2 mm into the second
        // band.
        if (yMm >= top - StripMm && yMm < top + b->Height) {
            hit.Band = b;
            hit.Strip = yMm < top;
            hit.PosMm = QPointF(at.x() / px - MarginMm(), yMm - top);
            break;
        }
    }
    // The selected components first (their handles lie over others), then the topmost drawn.
    for (TppComponent* c : FDesigner->Selection()) {
        const QRectF r = ComponentRect(c);
        if (QRectF(r.bottomRight() - QPointF(HandlePx, HandlePx), QSizeF(2 * HandlePx, 2 * HandlePx))
                .contains(at)) {
            hit.Component = c;
            hit.Handle = true;
            hit.Band = c->Band();
            return hit;
        }
    }
    if (hit.Band && !hit.Strip) {
        const auto& comps = hit.Band->Components();
        for (auto it = comps.rbegin(); it != comps.rend(); ++it)
            if (ComponentRect(it->get()).contains(at)) {
                hit.Component = it->get();
                break;
            }
    }
    return hit;
}

void TppDesignCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xe8, 0xe8, 0xe8));
    if (!FDesigner->Report())
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double px = PixelsPerMm();
    const TppPageSetup& setup = FDesigner->Report()->Page;
    // The commands of all bands are collected and painted after the last background. Painted band
    // by band, a component reaching below its band would be covered by the next strip and fill.
    TppPage page;
    for (TppBand* b : FDesigner->Bands()) {
        const double top = BandTopMm(b);
        const QRectF strip(0, (top - StripMm) * px, setup.PaperWidth * px, StripMm * px);
        const bool current = FDesigner->Selection().empty() && FDesigner->SelectedBand() == b;
        painter.fillRect(strip, current ? QColor(0xb8, 0xcc, 0xe8) : QColor(0xd0, 0xd0, 0xd0));
        painter.setPen(Qt::black);
        painter.drawText(strip.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, BandCaption(*b));
        const QRectF area(0, top * px, setup.PaperWidth * px, b->Height * px);
        painter.fillRect(area, b->Visible ? Qt::white : QColor(0xf4, 0xf4, 0xf4));
        // The margins as dotted lines.
        painter.setPen(QPen(QColor(0xa0, 0xa0, 0xff), 1, Qt::DotLine));
        painter.drawLine(QPointF(setup.MarginLeft * px, area.top()),
                         QPointF(setup.MarginLeft * px, area.bottom()));
        const double right = (setup.PaperWidth - setup.MarginRight) * px;
        painter.drawLine(QPointF(right, area.top()), QPointF(right, area.bottom()));
        for (const auto& c : b->Components()) {
            auto cmds = DesignCommands(*c, QPointF(setup.MarginLeft, top));
            page.Commands.insert(page.Commands.end(), cmds.begin(), cmds.end());
        }
    }
    PaintPage(painter, page, px);
    // Hidden components are drawn but marked; the selection has a frame and a sizing handle.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (TppBand* b : FDesigner->Bands())
        for (const auto& c : b->Components()) {
            const QRectF r = ComponentRect(c.get());
            if (FDesigner->IsSelected(c.get())) {
                painter.setPen(QPen(QColor(0x20, 0x60, 0xd0), 1, Qt::DashLine));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
                painter.fillRect(
                    QRectF(r.bottomRight() - QPointF(HandlePx / 2, HandlePx / 2), QSizeF(HandlePx, HandlePx)),
                    QColor(0x20, 0x60, 0xd0));
            } else if (!c->Visible) {
                painter.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
                painter.drawRect(r);
            }
        }
}

void TppDesignCanvas::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    if (event->button() != Qt::LeftButton)
        return;
    const THit hit = HitTest(event->position());
    // A kind waiting to be placed goes before selecting, so a new component can be put on top of
    // an existing one.
    if (FDesigner->PendingKind() && hit.Band && !hit.Strip) {
        FDesigner->AddComponent(*FDesigner->PendingKind(), hit.Band,
                                QPointF(FDesigner->Snap(hit.PosMm.x()), FDesigner->Snap(hit.PosMm.y())));
        return;
    }
    if (!hit.Component) {
        if (hit.Band)
            FDesigner->SelectBand(hit.Band);
        else
            FDesigner->ClearSelection();
        return;
    }
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        FDesigner->ToggleSelect(hit.Component);
        return;
    }
    // A press on a component that is already selected keeps the group, so all of it is dragged
    // together.
    if (!FDesigner->IsSelected(hit.Component))
        FDesigner->Select(hit.Component);
    FDrag = hit.Handle ? TDrag::Resize : TDrag::Move;
    FPressPx = event->position();
    // FStart matches Selection() by index, so it is filled once the selection is settled and
    // before a rectangle changes.
    FStart.clear();
    for (TppComponent* c : FDesigner->Selection())
        FStart.emplace_back(c->Left, c->Top, c->Width, c->Height);
    FDesigner->BeginChange();
}

void TppDesignCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (FDrag == TDrag::None)
        return;
    const double px = PixelsPerMm();
    // The offset counts from the press point and is added to the start rectangles, so rounding by
    // Snap does not add up over a long drag.
    const QPointF d = (event->position() - FPressPx) / px;
    const auto selection = FDesigner->Selection();
    for (size_t i = 0; i < selection.size() && i < FStart.size(); ++i) {
        TppComponent* c = selection[i];
        const QRectF& s = FStart[i];
        if (FDrag == TDrag::Move) {
            c->Left = FDesigner->Snap(s.left() + d.x());
            c->Top = FDesigner->Snap(s.top() + d.y());
        } else {
            // The edge is snapped, not the width: from left 10 and width 20, a 5 mm pull moves the
            // right edge to 35 and, if Snap leaves 35 alone, the width becomes 25. Pulling past
            // the left edge stops at 0.
            c->Width = std::max(0.0, FDesigner->Snap(s.right() + d.x()) - s.left());
            c->Height = std::max(0.0, FDesigner->Snap(s.bottom() + d.y()) - s.top());
        }
    }
    FDesigner->Dragged();
}

void TppDesignCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (FDrag == TDrag::None || event->button() != Qt::LeftButton)
        return;
    // Applies the final position while FDrag is still set, because mouseMoveEvent does nothing
    // once it is None.
    mouseMoveEvent(event);
    FDrag = TDrag::None;
    FDesigner->EndChange();
}

void TppDesignCanvas::keyPressEvent(QKeyEvent* event)
{
    if (!FDesigner->ArrowKey(event->key(), event->modifiers()))
        QWidget::keyPressEvent(event);
}

void TppDesignCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QLatin1String(ppFieldMimeType)))
        event->acceptProposedAction();
}

void TppDesignCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    const THit hit = HitTest(event->position());
    if (hit.Band && !hit.Strip)
        event->acceptProposedAction();
    else
        event->ignore();
}

bool TppDesignCanvas::DropField(const QMimeData& data, QPointF px)
{
    const THit hit = HitTest(px);
    // Data without the field format gives an empty text, which does not split into two parts and
    // is refused below; so is a text with more than one line break.
    const QStringList parts =
        QString::fromUtf8(data.data(QLatin1String(ppFieldMimeType))).split(QLatin1Char('\n'));
    if (!hit.Band || hit.Strip || parts.size() != 2)
        return false;
    return FDesigner->DropField(parts[0], parts[1], hit.Band,
                                QPointF(FDesigner->Snap(hit.PosMm.x()), FDesigner->Snap(hit.PosMm.y()))) !=
           nullptr;
}

void TppDesignCanvas::dropEvent(QDropEvent* event)
{
    if (DropField(*event->mimeData(), event->position()))
        event->acceptProposedAction();
}
