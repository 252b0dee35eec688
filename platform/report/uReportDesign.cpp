/*
 * Edits and pictures a report layout at design time, working on the report's own objects and
 * leaving window handling to its callers. Alignment and sizing write straight into the components;
 * new ones get a name that is free in the main report, then a starting size by kind. One table of
 * kinds feeds the palette order, the captions and the name prefixes. For drawing, a component
 * becomes draw commands in page millimetres, with field names or sample captions standing where
 * data would be. Undo and redo swap whole layout texts between two stacks, so an edit has to be
 * bracketed by a snapshot before it and a record after it.
 */
#include "platform/report/uReportDesign.h"

#include "platform/report/uReportLayout.h"

#include <cmath>

// Halves round away from zero: with a grid of 5, 7.4 gives 5, 7.5 gives 10 and -7.5 gives -10.
double SnapToGrid(double mm, double grid)
{
    if (grid <= 0)
        return mm;
    return std::round(mm / grid) * grid;
}

// Positions are relative to the component's band, so components from different bands line up by
// their offsets inside those bands, not by their place on the page.
void AlignComponents(const std::vector<TppComponent*>& components, TppAlign how)
{
    if (components.size() < 2)
        return;
    const TppComponent* a = components.front();
    for (TppComponent* c : components) {
        switch (how) {
        case TppAlign::Left:
            c->Left = a->Left;
            break;
        case TppAlign::Right:
            // Right edges meet: with an anchor at Left 10 and Width 30, a component 20 wide moves
            // to Left 20, so both end at 40.
            c->Left = a->Left + a->Width - c->Width;
            break;
        case TppAlign::Top:
            c->Top = a->Top;
            break;
        case TppAlign::Bottom:
            c->Top = a->Top + a->Height - c->Height;
            break;
        case TppAlign::HorzCenter:
            c->Left = a->Left + (a->Width - c->Width) / 2;
            break;
        case TppAlign::VertCenter:
            c->Top = a->Top + (a->Height - c->Height) / 2;
            break;
        }
    }
}

void MakeSameSize(const std::vector<TppComponent*>& components, TppSameSize how)
{
    if (components.size() < 2)
        return;
    const TppComponent* a = components.front();
    for (TppComponent* c : components) {
        // Each test excludes the opposite choice, so Both passes the two of them and copies width
        // and height.
        if (how != TppSameSize::Height)
            c->Width = a->Width;
        if (how != TppSameSize::Width)
            c->Height = a->Height;
    }
}

namespace {

struct TKindInfo {
    TppComponentKind Kind;
    const char* Caption;
    const char* Prefix;
};

// The order here is the order PaletteKinds returns. A new kind needs a row, or it stays out of the
// palette and InfoOf gives it the caption and prefix of the first row.
const TKindInfo KindInfos[] = {
    {TppComponentKind::Label, "Label", "Label"},
    {TppComponentKind::DBText, "Data Text", "DBText"},
    {TppComponentKind::Calc, "Calculated Text", "Calc"},
    {TppComponentKind::Memo, "Memo", "Memo"},
    {TppComponentKind::DBMemo, "Data Memo", "DBMemo"},
    {TppComponentKind::DBCalc, "Running Total", "DBCalc"},
    {TppComponentKind::SystemVariable, "Page Number / Date", "SystemVariable"},
    {TppComponentKind::Line, "Line", "Line"},
    {TppComponentKind::Shape, "Shape", "Shape"},
    {TppComponentKind::Image, "Image", "Image"},
    {TppComponentKind::CheckBox, "Tick Box", "CheckBox"},
    {TppComponentKind::SubReport, "Sub-report", "SubReport"},
};

const TKindInfo& InfoOf(TppComponentKind kind)
{
    for (const auto& i : KindInfos)
        if (i.Kind == kind)
            return i;
    return KindInfos[0];
}

// Groups are neither components nor bands, so their names are compared here separately, ignoring
// case.
bool NameTaken(const TppReportBase& report, const QString& name)
{
    if (report.FindComponent(name) || report.FindBandByName(name))
        return true;
    for (const auto& g : report.Groups())
        if (g->Name().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

const std::vector<TppComponentKind>& PaletteKinds()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<TppComponentKind> kinds = [] {
        std::vector<TppComponentKind> k;
        for (const auto& i : KindInfos)
            k.push_back(i.Kind);
        return k;
    }();
    return kinds;
}

QString KindCaption(TppComponentKind kind)
{
    return QLatin1String(InfoOf(kind).Caption);
}

QString KindPrefix(TppComponentKind kind)
{
    return QLatin1String(InfoOf(kind).Prefix);
}

QString BandCaption(const TppBand& band)
{
    if (!band.Name().isEmpty())
        return band.Name();
    // Indexed by the numeric value of the band type, so the entries must stay in the order of
    // TppBandType.
    static const char* const kinds[] = {"Title",  "Page Header", "Group Header", "Group Footer",
                                        "Detail", "Summary",     "Page Footer",  "No Data"};
    const QString kind = QLatin1String(kinds[static_cast<int>(band.Type())]);
    return band.Group() ? kind + QLatin1Char(' ') + band.Group()->Name() : kind;
}

QString UniqueComponentName(const TppReportBase& report, const QString& prefix)
{
    // Gaps are filled: with Label1 and Label3 taken, the prefix Label gives Label2.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!NameTaken(report, name))
            return name;
    }
}

TppComponent* AddNewComponent(TppBand& band, TppComponentKind kind, QPointF posMm)
{
    TppReportBase& owner = *band.Report();
    // The name is checked against the main report even when the band belongs to a sub-report,
    // while the component itself goes into the band given.
    const QString name = UniqueComponentName(*owner.MainReport(), KindPrefix(kind));
    // Every kind starts at 30 by 4.5 mm; the switch then changes just what differs for its kind.
    TppComponent* c = band.Add(kind, name, posMm.x(), posMm.y(), 30, 4.5);
    switch (kind) {
    case TppComponentKind::Label:
        c->Text = name;
        break;
    case TppComponentKind::Memo:
        c->Text = name;
        c->Height = 10;
        break;
    case TppComponentKind::DBMemo:
        c->Height = 10;
        break;
    case TppComponentKind::Line:
        // A line that is not vertical is drawn along its width alone, so it needs no height.
        c->Height = 0;
        break;
    case TppComponentKind::Shape:
        c->Height = 10;
        break;
    case TppComponentKind::Image:
        c->Width = c->Height = 20;
        break;
    case TppComponentKind::CheckBox:
        c->Width = c->Height = 4;
        break;
    case TppComponentKind::SubReport: {
        // A sub-report spans the printable width of the main report's page: paper 210 wide with
        // margins of 10 on both sides gives 190.
        const TppPageSetup& page = owner.MainReport()->Page;
        c->Left = 0;
        c->Width = page.PaperWidth - page.MarginLeft - page.MarginRight;
        c->Height = 5;
        c->SubReport()->SetName(name);
        c->SubReport()->Detail(); // a band to place its components on
        break;
    }
    default:
        break;
    }
    return c;
}

QString DesignText(const TppComponent& c)
{
    // Both tables are indexed by enum value and must follow the order of TppSysVar and
    // TppCalcType.
    static const char* const vars[] = {"Page No.",   "Page Count", "Page X of Y",
                                       "Print Date", "Print Time", "Print Date and Time"};
    static const char* const calcs[] = {"Sum", "Count", "Min", "Max", "Average"};
    switch (c.Kind()) {
    case TppComponentKind::Label:
    case TppComponentKind::Memo:
        return c.Text;
    case TppComponentKind::DBText:
    case TppComponentKind::DBMemo:
        return c.DataField.isEmpty() ? c.Name() : c.DataField;
    case TppComponentKind::DBCalc:
        // Both arguments go into one arg call, so a percent sign with a digit in a field name is
        // not taken for a placeholder. A sum over Amount reads Sum(Amount).
        return QStringLiteral("%1(%2)").arg(QLatin1String(calcs[static_cast<int>(c.CalcType)]),
                                            c.DataField.isEmpty() ? c.Name() : c.DataField);
    case TppComponentKind::SystemVariable:
        return QLatin1String(vars[static_cast<int>(c.VarType)]);
    case TppComponentKind::SubReport:
        return QStringLiteral("%1: %2").arg(KindCaption(c.Kind()), c.Name());
    default:
        return c.Name();
    }
}

std::vector<TppDrawCommand> DesignCommands(const TppComponent& c, QPointF origin)
{
    std::vector<TppDrawCommand> out;
    TppDrawCommand cmd;
    cmd.Rect = QRectF(origin.x() + c.Left, origin.y() + c.Top, c.Width, c.Height);
    cmd.PenColor = c.PenColor;
    cmd.PenWidth = c.PenWidth;
    cmd.Background = c.BrushColor;
    // Adds a thin gray box and a caption over the component's rectangle. It works on copies, so
    // cmd keeps the component's own colours.
    auto outline = [&](const QString& caption) {
        TppDrawCommand box = cmd;
        box.Kind = TppDrawKind::Rect;
        box.Background = QColor();
        box.PenColor = Qt::gray;
        box.PenWidth = 0.25;
        out.push_back(box);
        TppDrawCommand text = cmd;
        text.Kind = TppDrawKind::Text;
        text.Background = QColor();
        text.Text = caption;
        text.Font.Color = Qt::darkGray;
        out.push_back(text);
    };
    switch (c.Kind()) {
    case TppComponentKind::Line:
        cmd.Kind = TppDrawKind::Line;
        cmd.P1 = cmd.Rect.topLeft();
        cmd.P2 = c.LineVertical ? QPointF(cmd.P1.x(), cmd.P1.y() + c.Height)
                                : QPointF(cmd.P1.x() + c.Width, cmd.P1.y());
        out.push_back(cmd);
        break;
    case TppComponentKind::Shape:
        cmd.Kind = c.ShapeType == TppShapeType::Ellipse     ? TppDrawKind::Ellipse
                   : c.ShapeType == TppShapeType::RoundRect ? TppDrawKind::RoundRect
                                                            : TppDrawKind::Rect;
        out.push_back(cmd);
        break;
    case TppComponentKind::Image:
        if (c.Picture.isNull()) {
            outline(c.FileName.isEmpty() ? DesignText(c) : c.FileName);
            break;
        }
        cmd.Kind = TppDrawKind::Image;
        cmd.Image = c.Picture;
        cmd.ImageStretch = c.ImageStretch;
        cmd.KeepAspect = c.KeepAspect;
        cmd.ImageCenter = c.ImageCenter;
        out.push_back(cmd);
        break;
    case TppComponentKind::CheckBox: {
        cmd.Kind = TppDrawKind::Rect;
        cmd.Background = QColor();
        cmd.PenColor = c.Font.Color;
        out.push_back(cmd);
        // The value of a bound box is not known at design time, so it is drawn ticked to show
        // where the tick will be.
        if (c.Checked || !c.DataField.isEmpty()) {
            const QRectF r = cmd.Rect;
            TppDrawCommand tick = cmd;
            tick.Kind = TppDrawKind::Line;
            // The tick is two strokes placed by fractions of the box. In a 4 mm box they run from
            // (0.8, 2.2) to (1.68, 3.2) and on to (3.28, 0.8).
            tick.P1 = QPointF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.55);
            tick.P2 = QPointF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.8);
            out.push_back(tick);
            tick.P1 = tick.P2;
            tick.P2 = QPointF(r.left() + r.width() * 0.82, r.top() + r.height() * 0.2);
            out.push_back(tick);
        }
        break;
    }
    case TppComponentKind::SubReport:
        outline(DesignText(c));
        break;
    default:
        cmd.Kind = TppDrawKind::Text;
        cmd.Text = DesignText(c);
        cmd.Font = c.Font;
        cmd.Alignment = c.Alignment;
        cmd.WordWrap = c.WordWrap;
        cmd.Background = c.Background;
        out.push_back(cmd);
        // The frame follows the text and so lies over it; its background is cleared because a
        // filled rectangle would hide the text.
        if (c.Frame) {
            cmd.Kind = TppDrawKind::Rect;
            cmd.Background = QColor();
            out.push_back(cmd);
        }
        break;
    }
    return out;
}

// Keeps a reference to the report, which must outlive the history. The handlers bound at this
// moment are collected now, since later loads take their bindings from this registry.
TppLayoutHistory::TppLayoutHistory(TppReport& report, const TppEventRegistry& handlers)
    : FReport(report), FHandlers(BoundHandlers(report))
{
    // The caller's registry wins over what the report had bound.
    for (const auto& [name, h] : handlers.Notify)
        FHandlers.Notify[name] = h;
    for (const auto& [name, h] : handlers.Text)
        FHandlers.Text[name] = h;
    for (const auto& [name, h] : handlers.Calc)
        FHandlers.Calc[name] = h;
}

QByteArray TppLayoutHistory::Snapshot() const
{
    return ReportLayoutText(FReport);
}

// The caller takes a Snapshot before the edit and passes it here afterwards. A real change empties
// the redo list, because its texts follow on from a layout that has been left.
bool TppLayoutHistory::Record(const QByteArray& before)
{
    if (before == Snapshot())
        return false;
    FUndo.push_back(before);
    FRedo.clear();
    return true;
}

void TppLayoutHistory::Step(std::vector<QByteArray>& from, std::vector<QByteArray>& to)
{
    if (from.empty())
        return;
    // The current text must be taken before loading replaces it. With A and B to undo and C on
    // screen, Undo loads B, leaves A to undo and puts C on the redo list.
    const QByteArray now = Snapshot();
    LoadReportLayoutText(FReport, from.back(), FHandlers);
    // The lists change only after the load, so a load that throws leaves both as they were.
    from.pop_back();
    to.push_back(now);
}

// Drops both lists and leaves the report's layout as it is.
void TppLayoutHistory::Clear()
{
    FUndo.clear();
    FRedo.clear();
}
