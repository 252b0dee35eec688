/*
 * Turns a report into JSON text and back, so that a layout can be kept in a file or a few
 * components carried as text. TWriter walks the report through bands, groups, components and
 * nested sub-reports and leaves out many values that equal the defaults; TReader looks up the same
 * keys and falls back to defaults for missing ones. Pipelines and event handlers are stored by
 * name only, so the report must already have the pipelines and the caller must supply the handlers
 * in a registry. Both ways of reading run over a scratch report first and change the real one only
 * when that succeeds.
 */
#include "platform/report/uReportLayout.h"

#include "platform/db/uDatabase.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const QString FormatName = QStringLiteral("zolbek-report-layout");
// Written into both kinds of text. The report reader accepts versions 1 up to this number, while
// the components reader accepts this number only, so raising it makes component texts written
// earlier unreadable.
constexpr int FormatVersion = 1;

// Enumerations as the file spells them, in enum order.
const QStringList BandTypes = {QStringLiteral("title"),       QStringLiteral("pageHeader"),
                               QStringLiteral("groupHeader"), QStringLiteral("groupFooter"),
                               QStringLiteral("detail"),      QStringLiteral("summary"),
                               QStringLiteral("pageFooter"),  QStringLiteral("noData")};
const QStringList Kinds = {QStringLiteral("label"),  QStringLiteral("dbText"),   QStringLiteral("calc"),
                           QStringLiteral("memo"),   QStringLiteral("dbMemo"),   QStringLiteral("dbCalc"),
                           QStringLiteral("sysVar"), QStringLiteral("line"),     QStringLiteral("shape"),
                           QStringLiteral("image"),  QStringLiteral("checkBox"), QStringLiteral("subReport")};
const QStringList Alignments = {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")};
const QStringList CalcTypes = {QStringLiteral("sum"), QStringLiteral("count"), QStringLiteral("min"),
                               QStringLiteral("max"), QStringLiteral("average")};
const QStringList SysVars = {QStringLiteral("pageNo"),     QStringLiteral("pageCount"),
                             QStringLiteral("pageNoDesc"), QStringLiteral("printDate"),
                             QStringLiteral("printTime"),  QStringLiteral("printDateTime")};
const QStringList Shapes = {QStringLiteral("rectangle"), QStringLiteral("roundRect"),
                            QStringLiteral("ellipse")};
const QStringList Styles = {QStringLiteral("child"), QStringLiteral("section")};
const QStringList NoDatas = {QStringLiteral("blank"), QStringLiteral("hide"), QStringLiteral("noDataBand")};

// The enum value is used as an index, so a name's place in its list is what ties it to the enum:
// index 5 of Kinds gives "dbCalc". A value added to an enum needs its name at the same position,
// or later values are spelled wrongly. An index outside the list gives an empty string.
template <typename E> QString Spell(const QStringList& names, E value)
{
    return names.value(static_cast<int>(value));
}

// The reverse of Spell. Only a missing key yields the fallback; a JSON null or a number is present
// but reads as an empty string, is not found in the list and raises the error. Matching is exact,
// so "Left" is refused where "left" is known.
template <typename E> E Parse(const QStringList& names, const QJsonValue& value, E fallback, const char* what)
{
    if (value.isUndefined())
        return fallback;
    const int i = names.indexOf(value.toString());
    if (i < 0)
        throw EReportError(
            QStringLiteral("Unknown %1 '%2' in the layout").arg(QLatin1String(what), value.toString()));
    return static_cast<E>(i);
}

// An invalid colour becomes an empty string, which ColorOf turns back into an invalid one. Opaque
// red is "#ff0000"; the same red with alpha 128 is "#80ff0000", alpha first, so transparency
// survives the round trip.
QString ColorText(const QColor& c)
{
    if (!c.isValid())
        return {};
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// Tells two cases apart: a missing key means the writer found the default and gives the fallback,
// while an empty string means the colour was explicitly none.
QColor ColorOf(const QJsonValue& v, const QColor& fallback)
{
    if (v.isUndefined())
        return fallback;
    return v.toString().isEmpty() ? QColor() : QColor::fromString(v.toString());
}

// --- Writing: only what differs from a new object of the same kind.

class TWriter {
public:
    QJsonObject Report(const TppReport& r);
    // Public because ComponentsLayoutText writes single components without a report around them.
    // The writer holds no state, so a temporary one per call is enough.
    QJsonObject Component(const TppComponent& c);

private:
    QJsonObject Base(const TppReportBase& r);
    QJsonObject Band(const TppBand& b);
    static QJsonObject Events(const TppObject& o);
    static QJsonObject Font(const TppFont& f);
};

// Stores the name of the handler per event, since a function cannot be put in a file. A handler
// attached without an entry in HandlerNames is therefore not part of the layout.
QJsonObject TWriter::Events(const TppObject& o)
{
    QJsonObject events;
    for (const auto& [event, handler] : o.HandlerNames)
        events.insert(event, handler);
    return events;
}

// Compares with a default TppFont, the same starting point TReader::Font uses, so the two must
// change together. A font that differs only in weight is written as just {"bold": true}.
QJsonObject TWriter::Font(const TppFont& f)
{
    const TppFont d;
    QJsonObject o;
    if (f.Name != d.Name)
        o.insert(QStringLiteral("name"), f.Name);
    if (f.Size != d.Size)
        o.insert(QStringLiteral("size"), f.Size);
    if (f.Bold)
        o.insert(QStringLiteral("bold"), true);
    if (f.Italic)
        o.insert(QStringLiteral("italic"), true);
    if (f.Underline)
        o.insert(QStringLiteral("underline"), true);
    if (f.Color != d.Color)
        o.insert(QStringLiteral("color"), ColorText(f.Color));
    return o;
}

QJsonObject TWriter::Component(const TppComponent& c)
{
    // The reference object has the same kind as the component, so defaults that depend on the kind
    // are compared correctly and a value is left out only if a new component of this kind would
    // have it.
    const TppComponent d(c.Kind(), {});
    QJsonObject o;
    auto put = [&o](const char* key, const QJsonValue& v) { o.insert(QLatin1String(key), v); };
    put("kind", Spell(Kinds, c.Kind()));
    put("name", c.Name());
    // Position and size are written even when zero, because the reader passes them to the band
    // when it creates the component and has no other default for them than 0.
    put("left", c.Left);
    put("top", c.Top);
    put("width", c.Width);
    put("height", c.Height);
    if (c.Tag)
        put("tag", c.Tag);
    if (!c.Visible)
        put("visible", false);
    if (!(c.Font == d.Font))
        put("font", Font(c.Font));
    if (c.Background.isValid())
        put("background", ColorText(c.Background));
    if (c.Alignment != d.Alignment)
        put("align", Spell(Alignments, c.Alignment));
    if (c.AutoSize != d.AutoSize)
        put("autoSize", c.AutoSize);
    if (c.WordWrap != d.WordWrap)
        put("wordWrap", c.WordWrap);
    if (c.Stretch != d.Stretch)
        put("stretch", c.Stretch);
    if (c.Frame)
        put("frame", true);
    // Data components compute their text when printed; only fixed texts are part of the layout.
    const bool fixedText = c.Kind() == TppComponentKind::Label || c.Kind() == TppComponentKind::Memo;
    if (fixedText && !c.Text.isEmpty())
        put("text", c.Text);
    if (!c.DataPipeline.isEmpty())
        put("pipeline", c.DataPipeline);
    if (!c.DataField.isEmpty())
        put("field", c.DataField);
    if (!c.DisplayFormat.isEmpty())
        put("format", c.DisplayFormat);
    if (c.BlankWhenZero)
        put("blankWhenZero", true);
    // The calculation type is written even when it is the default; the reset settings follow only
    // for this kind, so values left in these fields on other kinds are dropped.
    if (c.Kind() == TppComponentKind::DBCalc) {
        put("calcType", Spell(CalcTypes, c.CalcType));
        if (!c.ResetGroup.isEmpty())
            put("resetGroup", c.ResetGroup);
        if (c.ResetOnPage)
            put("resetOnPage", true);
    }
    if (c.Kind() == TppComponentKind::SystemVariable)
        put("variable", Spell(SysVars, c.VarType));
    if (c.Kind() == TppComponentKind::Line && c.LineVertical)
        put("vertical", true);
    if (c.PenWidth != d.PenWidth)
        put("penWidth", c.PenWidth);
    if (c.PenColor != d.PenColor)
        put("penColor", ColorText(c.PenColor));
    if (c.BrushColor.isValid())
        put("brushColor", ColorText(c.BrushColor));
    if (c.Kind() == TppComponentKind::Shape)
        put("shape", Spell(Shapes, c.ShapeType));
    if (!c.FileName.isEmpty())
        put("fileName", c.FileName);
    // JSON has no binary type, so the picture is encoded as PNG in memory and stored as base64
    // text. PNG is lossless, so saving a layout repeatedly does not degrade the image.
    if (!c.Picture.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        c.Picture.save(&buffer, "PNG");
        put("picture", QString::fromLatin1(png.toBase64()));
    }
    if (c.ImageStretch)
        put("imageStretch", true);
    if (c.KeepAspect != d.KeepAspect)
        put("keepAspect", c.KeepAspect);
    if (c.ImageCenter)
        put("imageCenter", true);
    if (c.Checked)
        put("checked", true);
    if (c.DrillDown)
        put("drillDown", true);
    if (!c.DrillDownSubReport.isEmpty())
        put("drillDownSubReport", c.DrillDownSubReport);
    if (!c.HandlerNames.empty())
        put("events", Events(c));
    // Base writes the bands of the sub-report, whose components come back here, so sub-reports
    // nest to any depth. The style and the expand flag are added here because the main report has
    // neither.
    if (const TppChildReport* sub = c.SubReport()) {
        QJsonObject s = Base(*sub);
        s.insert(QStringLiteral("style"), Spell(Styles, sub->Style));
        if (!sub->ExpandAll)
            s.insert(QStringLiteral("expandAll"), false);
        put("subReport", s);
    }
    return o;
}

// Used for ordinary bands and for the two bands of a group. Group bands carry no type, since the
// key "header" or "footer" they are stored under already tells it, and the reader refuses those
// types in the plain band list.
QJsonObject TWriter::Band(const TppBand& b)
{
    QJsonObject o;
    if (b.Type() != TppBandType::GroupHeader && b.Type() != TppBandType::GroupFooter)
        o.insert(QStringLiteral("type"), Spell(BandTypes, b.Type()));
    if (!b.Name().isEmpty())
        o.insert(QStringLiteral("name"), b.Name());
    o.insert(QStringLiteral("height"), b.Height);
    if (!b.Visible)
        o.insert(QStringLiteral("visible"), false);
    if (!b.PrintOnFirstPage)
        o.insert(QStringLiteral("printOnFirstPage"), false);
    if (b.Tag)
        o.insert(QStringLiteral("tag"), b.Tag);
    if (!b.HandlerNames.empty())
        o.insert(QStringLiteral("events"), Events(b));
    QJsonArray comps;
    for (const auto& c : b.Components())
        comps.append(Component(*c));
    o.insert(QStringLiteral("components"), comps);
    return o;
}

// The part shared by the main report and sub-reports: pipeline, no-data behaviour, events, bands
// and groups. Report and Component add their own keys to the returned object.
QJsonObject TWriter::Base(const TppReportBase& r)
{
    QJsonObject o;
    if (!r.DataPipeline.isEmpty())
        o.insert(QStringLiteral("pipeline"), r.DataPipeline);
    o.insert(QStringLiteral("noData"), Spell(NoDatas, r.NoDataBehavior));
    if (!r.HandlerNames.empty())
        o.insert(QStringLiteral("events"), Events(r));
    QJsonArray bands;
    for (const auto& b : r.Bands())
        bands.append(Band(*b));
    o.insert(QStringLiteral("bands"), bands);
    QJsonArray groups;
    // Groups are written in the order the report holds them, and the reader adds them in that same
    // order.
    for (const auto& g : r.Groups()) {
        QJsonObject go;
        go.insert(QStringLiteral("name"), g->Name());
        if (!g->BreakField.isEmpty())
            go.insert(QStringLiteral("breakField"), g->BreakField);
        if (!g->BreakHandlerName.isEmpty())
            go.insert(QStringLiteral("breakHandler"), g->BreakHandlerName);
        if (g->KeepTogether)
            go.insert(QStringLiteral("keepTogether"), true);
        if (g->NewPage)
            go.insert(QStringLiteral("newPage"), true);
        if (g->ReprintHeader)
            go.insert(QStringLiteral("reprintHeader"), true);
        go.insert(QStringLiteral("header"), Band(*g->Header()));
        go.insert(QStringLiteral("footer"), Band(*g->Footer()));
        groups.append(go);
    }
    o.insert(QStringLiteral("groups"), groups);
    return o;
}

// Adds what only the main report has: its name, page setup, two-pass flag and the links between
// pipelines.
QJsonObject TWriter::Report(const TppReport& r)
{
    QJsonObject o = Base(r);
    o.insert(QStringLiteral("name"), r.Name());
    QJsonObject page;
    page.insert(QStringLiteral("paper"), r.Page.PaperName);
    page.insert(QStringLiteral("orientation"), r.Page.Orientation == TppOrientation::Landscape
                                                   ? QStringLiteral("landscape")
                                                   : QStringLiteral("portrait"));
    page.insert(QStringLiteral("width"), r.Page.PaperWidth);
    page.insert(QStringLiteral("height"), r.Page.PaperHeight);
    page.insert(QStringLiteral("marginLeft"), r.Page.MarginLeft);
    page.insert(QStringLiteral("marginTop"), r.Page.MarginTop);
    page.insert(QStringLiteral("marginRight"), r.Page.MarginRight);
    page.insert(QStringLiteral("marginBottom"), r.Page.MarginBottom);
    o.insert(QStringLiteral("page"), page);
    o.insert(QStringLiteral("twoPass"), r.TwoPass);
    QJsonArray links;
    // The pipelines themselves are not saved, only the master-detail links between them, by user
    // name. A pipeline without a master leaves no entry, and without any links the key is omitted.
    for (const auto& p : r.Pipelines())
        if (p->MasterPipeline) {
            QJsonObject l;
            l.insert(QStringLiteral("pipeline"), p->UserName());
            l.insert(QStringLiteral("master"), p->MasterPipeline->UserName());
            l.insert(QStringLiteral("masterFields"), p->MasterFields);
            l.insert(QStringLiteral("detailFields"), p->DetailFields);
            links.append(l);
        }
    if (!links.isEmpty())
        o.insert(QStringLiteral("links"), links);
    return o;
}

// --- Reading.

class TReader {
public:
    TReader(TppReport& report, const TppEventRegistry& handlers) : R(report), H(handlers) {}
    void Report(const QJsonObject& o);
    TppComponent* Component(TppBand& band, const QJsonObject& o);

private:
    // The main report, also while a sub-report is being read: pipeline names at any depth are
    // looked up here.
    TppReport& R;
    // Held by reference, so the registry must outlive the reader.
    const TppEventRegistry& H;

    void Base(TppReportBase& r, const QJsonObject& o);
    void Band(TppBand& b, const QJsonObject& o);
    void Events(TppObject& target, const QJsonValue& events);
    static TppFont Font(const QJsonObject& o);
};

// Connects each named handler to the object. The event name decides which of the registry's three
// maps is searched, so a handler registered under the wrong map counts as missing.
void TReader::Events(TppObject& target, const QJsonValue& events)
{
    const QJsonObject o = events.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString event = it.key();
        const QString handler = it.value().toString();
        // The handler from the registry's map for this kind of event.
        auto bound = [&](const auto& map) {
            // Generic because the three maps hold different function types. The lookup throws
            // before anything is set for this event, so the name is never recorded without its
            // function.
            auto h = map.find(handler);
            if (h == map.end())
                throw EReportError(
                    QStringLiteral("The layout binds '%1' of '%2' to the handler '%3', which does not exist")
                        .arg(event, target.Name(), handler));
            return h->second;
        };
        if (event == ppEvents::OnGetText)
            target.SetTextEvent(event, bound(H.Text));
        else if (event == ppEvents::OnCalc)
            target.SetCalcEvent(event, bound(H.Calc));
        else
            target.SetEvent(event, bound(H.Notify));
        // The name is kept beside the function because the writer saves only HandlerNames; without
        // this line the binding would be lost at the next save.
        target.HandlerNames[event] = handler;
    }
}

TppFont TReader::Font(const QJsonObject& o)
{
    TppFont f;
    f.Name = o.value(QStringLiteral("name")).toString(f.Name);
    f.Size = o.value(QStringLiteral("size")).toDouble(f.Size);
    f.Bold = o.value(QStringLiteral("bold")).toBool(false);
    f.Italic = o.value(QStringLiteral("italic")).toBool(false);
    f.Underline = o.value(QStringLiteral("underline")).toBool(false);
    f.Color = ColorOf(o.value(QStringLiteral("color")), f.Color);
    return f;
}

// Creates the component in the band and fills it, calling Base for a sub-report. An error can come
// after the component was added, so callers that must leave a report untouched try the text on a
// scratch report first.
TppComponent* TReader::Component(TppBand& band, const QJsonObject& o)
{
    const auto kind =
        Parse(Kinds, o.value(QStringLiteral("kind")), TppComponentKind::Label, "component kind");
    // Parse returns Label for a missing kind, so the absence has to be caught separately;
    // otherwise such an entry would quietly become a label.
    if (!o.contains(QStringLiteral("kind")))
        throw EReportError(QStringLiteral("A component of the layout has no kind"));
    auto get = [&o](const char* key) { return o.value(QLatin1String(key)); };
    // Must come before the lines below: they use the new component's own values as fallbacks,
    // which matches the writer leaving out what equals a new object of that kind.
    TppComponent* c = band.Add(kind, get("name").toString(), get("left").toDouble(), get("top").toDouble(),
                               get("width").toDouble(), get("height").toDouble());
    c->Tag = get("tag").toInt(0);
    c->Visible = get("visible").toBool(true);
    c->Font = Font(get("font").toObject());
    c->Background = ColorOf(get("background"), QColor());
    // Where the fallback is read from the component, an absent key keeps the value it was created
    // with; where it is a constant, the constant stands for what the writer leaves out, such as
    // false for "frame".
    c->Alignment = Parse(Alignments, get("align"), c->Alignment, "alignment");
    c->AutoSize = get("autoSize").toBool(c->AutoSize);
    c->WordWrap = get("wordWrap").toBool(c->WordWrap);
    c->Stretch = get("stretch").toBool(c->Stretch);
    c->Frame = get("frame").toBool(false);
    c->Text = get("text").toString();
    c->DataPipeline = get("pipeline").toString();
    c->DataField = get("field").toString();
    c->DisplayFormat = get("format").toString();
    c->BlankWhenZero = get("blankWhenZero").toBool(false);
    c->CalcType = Parse(CalcTypes, get("calcType"), c->CalcType, "calculation");
    c->ResetGroup = get("resetGroup").toString();
    c->ResetOnPage = get("resetOnPage").toBool(false);
    c->VarType = Parse(SysVars, get("variable"), c->VarType, "system variable");
    c->LineVertical = get("vertical").toBool(false);
    c->PenWidth = get("penWidth").toDouble(c->PenWidth);
    c->PenColor = ColorOf(get("penColor"), c->PenColor);
    c->BrushColor = ColorOf(get("brushColor"), QColor());
    c->ShapeType = Parse(Shapes, get("shape"), c->ShapeType, "shape");
    c->FileName = get("fileName").toString();
    // No key means no picture. Text that does not decode to a PNG raises an error instead of
    // leaving the image empty.
    if (get("picture").isString()) {
        const QByteArray png = QByteArray::fromBase64(get("picture").toString().toLatin1());
        if (!c->Picture.loadFromData(png, "PNG"))
            throw EReportError(
                QStringLiteral("The picture of '%1' in the layout cannot be read").arg(c->Name()));
    }
    c->ImageStretch = get("imageStretch").toBool(false);
    c->KeepAspect = get("keepAspect").toBool(c->KeepAspect);
    c->ImageCenter = get("imageCenter").toBool(false);
    c->Checked = get("checked").toBool(false);
    c->DrillDown = get("drillDown").toBool(false);
    c->DrillDownSubReport = get("drillDownSubReport").toString();
    Events(*c, get("events"));
    if (TppChildReport* sub = c->SubReport()) {
        const QJsonObject s = get("subReport").toObject();
        // Sub-reports have no name of their own in the text and take that of their component. It
        // is set before Base so that an error about a missing handler can name the sub-report.
        sub->SetName(c->Name());
        Base(*sub, s);
        sub->Style = Parse(Styles, s.value(QStringLiteral("style")), sub->Style, "sub-report style");
        sub->ExpandAll = s.value(QStringLiteral("expandAll")).toBool(true);
    }
    return c;
}

void TReader::Band(TppBand& b, const QJsonObject& o)
{
    // A band without a stored name keeps the one it already has, as the writer omits empty names.
    if (o.contains(QStringLiteral("name")))
        b.SetName(o.value(QStringLiteral("name")).toString());
    b.Height = o.value(QStringLiteral("height")).toDouble(b.Height);
    b.Visible = o.value(QStringLiteral("visible")).toBool(true);
    b.PrintOnFirstPage = o.value(QStringLiteral("printOnFirstPage")).toBool(true);
    b.Tag = o.value(QStringLiteral("tag")).toInt(0);
    Events(b, o.value(QStringLiteral("events")));
    for (const auto& c : o.value(QStringLiteral("components")).toArray())
        Component(b, c.toObject());
}

// Fills the main report or a sub-report from the keys TWriter::Base writes. Component calls it for
// sub-reports, so reading recurses just as writing does.
void TReader::Base(TppReportBase& r, const QJsonObject& o)
{
    r.DataPipeline = o.value(QStringLiteral("pipeline")).toString();
    if (!r.DataPipeline.isEmpty())
        R.Pipeline(r.DataPipeline); // a layout over a pipeline the caller did not give fails here
    r.NoDataBehavior =
        Parse(NoDatas, o.value(QStringLiteral("noData")), r.NoDataBehavior, "no-data behaviour");
    Events(r, o.value(QStringLiteral("events")));
    for (const auto& v : o.value(QStringLiteral("bands")).toArray()) {
        const QJsonObject bo = v.toObject();
        const auto type =
            Parse(BandTypes, bo.value(QStringLiteral("type")), TppBandType::Detail, "band type");
        // A group header here would have no group to belong to, so the layout is refused; the two
        // bands are read below from the group's own object. An entry without a type is taken as a
        // detail band.
        if (type == TppBandType::GroupHeader || type == TppBandType::GroupFooter)
            throw EReportError(QStringLiteral("Group bands belong to their group in the layout"));
        Band(*r.Band(type), bo);
    }
    for (const auto& v : o.value(QStringLiteral("groups")).toArray()) {
        const QJsonObject go = v.toObject();
        // The group comes with its header and footer bands, which are filled further down rather
        // than created.
        TppGroup* g = r.AddGroup(go.value(QStringLiteral("name")).toString(),
                                 go.value(QStringLiteral("breakField")).toString());
        g->KeepTogether = go.value(QStringLiteral("keepTogether")).toBool(false);
        g->NewPage = go.value(QStringLiteral("newPage")).toBool(false);
        g->ReprintHeader = go.value(QStringLiteral("reprintHeader")).toBool(false);
        g->BreakHandlerName = go.value(QStringLiteral("breakHandler")).toString();
        if (!g->BreakHandlerName.isEmpty()) {
            // Break handlers return a text value and so share the registry's Text map with
            // OnGetText handlers.
            auto h = H.Text.find(g->BreakHandlerName);
            if (h == H.Text.end())
                throw EReportError(
                    QStringLiteral("The layout's group '%1' breaks by the handler '%2', which does not exist")
                        .arg(g->Name(), g->BreakHandlerName));
            g->OnGetBreakValue = h->second;
        }
        Band(*g->Header(), go.value(QStringLiteral("header")).toObject());
        Band(*g->Footer(), go.value(QStringLiteral("footer")).toObject());
    }
}

void TReader::Report(const QJsonObject& o)
{
    R.SetName(o.value(QStringLiteral("name")).toString(R.Name()));
    const QJsonObject page = o.value(QStringLiteral("page")).toObject();
    // Starts from the default page, not the report's current one, so missing keys do not inherit
    // old values. It is assigned to the report only after the size check.
    TppPageSetup setup;
    setup.PaperName = page.value(QStringLiteral("paper")).toString(setup.PaperName);
    // Anything other than "landscape", including a missing key, is portrait. The width and height
    // are taken as stored and are not swapped here.
    setup.Orientation = page.value(QStringLiteral("orientation")).toString() == QLatin1String("landscape")
                            ? TppOrientation::Landscape
                            : TppOrientation::Portrait;
    setup.PaperWidth = page.value(QStringLiteral("width")).toDouble(setup.PaperWidth);
    setup.PaperHeight = page.value(QStringLiteral("height")).toDouble(setup.PaperHeight);
    setup.MarginLeft = page.value(QStringLiteral("marginLeft")).toDouble(setup.MarginLeft);
    setup.MarginTop = page.value(QStringLiteral("marginTop")).toDouble(setup.MarginTop);
    setup.MarginRight = page.value(QStringLiteral("marginRight")).toDouble(setup.MarginRight);
    setup.MarginBottom = page.value(QStringLiteral("marginBottom")).toDouble(setup.MarginBottom);
    // The top and bottom margins must leave some height for bands: on a 297 mm page, margins of
    // 150 and 150 add up to 300 and are refused.
    if (setup.PaperWidth <= 0 || setup.PaperHeight <= 0 ||
        setup.MarginTop + setup.MarginBottom >= setup.PaperHeight)
        throw EReportError(QStringLiteral("The layout's page size is not usable"));
    R.Page = setup;
    R.TwoPass = o.value(QStringLiteral("twoPass")).toBool(false);
    // Both ends of a link are found by name among the pipelines of the report being read into, so
    // a scratch report links its own copies and not those of the real report.
    for (const auto& v : o.value(QStringLiteral("links")).toArray()) {
        const QJsonObject l = v.toObject();
        TppDBPipeline* p = R.Pipeline(l.value(QStringLiteral("pipeline")).toString());
        p->MasterPipeline = R.Pipeline(l.value(QStringLiteral("master")).toString());
        p->MasterFields = l.value(QStringLiteral("masterFields")).toString();
        p->DetailFields = l.value(QStringLiteral("detailFields")).toString();
    }
    Base(R, o);
}

// Differs from the report format name, so a whole report cannot be read as a list of components,
// nor the other way round.
const QString ComponentsFormatName = QStringLiteral("zolbek-report-components");

// A scratch report with the pipelines of the report, for reading a text before it is applied.
void CopyPipelines(const TppReport& from, TppReport& to)
{
    // The copies use the same data sets and names. MasterPipeline is not copied, as it would point
    // into the other report; TReader::Report sets it from the links in the text.
    for (const auto& p : from.Pipelines()) {
        TppDBPipeline* copy = to.AddPipeline(p->UserName(), p->DataSet());
        copy->MasterFields = p->MasterFields;
        copy->DetailFields = p->DetailFields;
    }
}

// Turns an object's bindings round: from event to name and event to function into name to
// function. A name whose event has no function attached adds nothing, and if several objects use
// one name, the last one visited wins.
void CollectHandlers(const TppObject& o, TppEventRegistry& r)
{
    for (const auto& [event, name] : o.HandlerNames) {
        if (auto n = o.NotifyEvents.find(event); n != o.NotifyEvents.end())
            r.Notify[name] = n->second;
        if (auto t = o.TextEvents.find(event); t != o.TextEvents.end())
            r.Text[name] = t->second;
        if (auto c = o.CalcEvents.find(event); c != o.CalcEvents.end())
            r.Calc[name] = c->second;
    }
}

// Visits the report, its group breaks, bands and components, and calls itself for sub-reports, so
// that handlers used only in a nested report are found too.
void CollectReportHandlers(const TppReportBase& report, TppEventRegistry& r)
{
    CollectHandlers(report, r);
    // A break handler sits on the group and not in the event maps, so CollectHandlers would not
    // see it. It goes into Text, where TReader::Base looks for it.
    for (const auto& g : report.Groups())
        if (!g->BreakHandlerName.isEmpty() && g->OnGetBreakValue)
            r.Text[g->BreakHandlerName] = g->OnGetBreakValue;
    for (TppBand* b : report.AllBands()) {
        CollectHandlers(*b, r);
        for (const auto& c : b->Components()) {
            CollectHandlers(*c, r);
            if (c->SubReport())
                CollectReportHandlers(*c->SubReport(), r);
        }
    }
}

} // namespace

// Keeps the order of the given list; the pointers must not be null. The text is compact, unlike
// the indented one of a saved report.
QByteArray ComponentsLayoutText(const std::vector<const TppComponent*>& components)
{
    QJsonArray list;
    for (const TppComponent* c : components)
        list.append(TWriter().Component(*c));
    QJsonObject root;
    root.insert(QStringLiteral("format"), ComponentsFormatName);
    root.insert(QStringLiteral("version"), FormatVersion);
    root.insert(QStringLiteral("components"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Adds the components to the band, which may belong to a sub-report, and returns them in the order
// of the text. Existing components of the band stay.
std::vector<TppComponent*> AddComponentsFromLayoutText(TppBand& band, const QByteArray& text,
                                                       const TppEventRegistry& handlers)
{
    // Parse errors need no check of their own: broken text gives an empty object, whose format
    // name does not match below.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != ComponentsFormatName ||
        root.value(QStringLiteral("version")).toInt(0) != FormatVersion)
        throw EReportError(QStringLiteral("Not a list of report components"));
    const QJsonArray list = root.value(QStringLiteral("components")).toArray();
    // Pipelines are looked up in the main report, even if the band lies inside a sub-report.
    TppReport& main = *band.Report()->MainReport();
    // Read into a scratch band first so a bad text leaves the band as it was.
    TppReport scratch;
    CopyPipelines(main, scratch);
    TReader check(scratch, handlers);
    // The detail band of the scratch report stands in for the target, and what is built there is
    // discarded on return. Only errors matter: an unknown kind, handler or pipeline throws here,
    // before the real band is touched.
    for (const auto& v : list)
        check.Component(*scratch.Detail(), v.toObject());
    std::vector<TppComponent*> added;
    TReader reader(main, handlers);
    for (const auto& v : list)
        added.push_back(reader.Component(band, v.toObject()));
    return added;
}

// Gives a registry from which a layout of this report can be read back with the same handlers,
// provided they were bound by name.
TppEventRegistry BoundHandlers(const TppReportBase& report)
{
    TppEventRegistry r;
    CollectReportHandlers(report, r);
    return r;
}

QByteArray ReportLayoutText(const TppReport& report)
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), FormatName);
    root.insert(QStringLiteral("version"), FormatVersion);
    root.insert(QStringLiteral("report"), TWriter().Report(report));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Builds the whole text before the file is opened, so an error while writing the layout out leaves
// the disk alone. A failure to store it is raised as EInOutError and the old file stays.
void SaveReportLayout(const TppReport& report, const QString& fileName)
{
    const QByteArray text = ReportLayoutText(report);
    // Written under a temporary name and renamed over the old file only when whole.
    QSaveFile file(fileName);
    // A short write counts as a failure too, hence the comparison with the full size.
    bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    QString error = file.errorString();
    if (written) {
        // An exception here is turned into an ordinary write failure with its message, so that it
        // takes the same path as a real one, through cancelWriting and EInOutError.
        try {
            TDatabase::CheckWriteForTests();
        } catch (const Exception& e) {
            written = false;
            error = e.Message();
        }
    }
    // A layout may sit among a company's books: it gets their file mode (0640), whatever the umask.
    if (written)
        written =
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    if (!written)
        file.cancelWriting();
    // commit does the rename and runs only if all went well so far. If commit itself fails,
    // written is still true and the message is read afresh from the file.
    if (!written || !file.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2")
                              .arg(fileName, written ? file.errorString() : error));
}

// Replaces the layout of the report; its pipelines must be in place beforehand. The checks go from
// the outside in: valid JSON, format name, version, then the content.
void LoadReportLayoutText(TppReport& report, const QByteArray& text, const TppEventRegistry& handlers)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (doc.isNull() || !doc.isObject())
        throw EReportError(QStringLiteral("Not a report layout: %1").arg(error.errorString()));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != FormatName)
        throw EReportError(QStringLiteral("Not a report layout"));
    // A missing version reads as 0 and is refused, as is one above FormatVersion.
    const int version = root.value(QStringLiteral("version")).toInt(0);
    if (version < 1 || version > FormatVersion)
        throw EReportError(QStringLiteral("The report layout has version %1; this program reads version %2")
                               .arg(version)
                               .arg(FormatVersion));
    // Read into a scratch report first so a bad file leaves the report as it was.
    TppReport scratch;
    CopyPipelines(report, scratch);
    TReader(scratch, handlers).Report(root.value(QStringLiteral("report")).toObject());

    // Reached only when the scratch report took the whole text. The second reading uses the same
    // text, handlers and pipeline names, so it meets the same lookups again.
    report.ClearLayout();
    TReader(report, handlers).Report(root.value(QStringLiteral("report")).toObject());
}

// A file that cannot be opened raises EInOutError, while an empty or damaged one raises
// EReportError from the parsing; in both cases the report keeps its layout.
void LoadReportLayout(TppReport& report, const QString& fileName, const TppEventRegistry& handlers)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    LoadReportLayoutText(report, file.readAll(), handlers);
}
