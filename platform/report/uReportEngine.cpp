/*
 * Turns a report and its datasets into pages of draw commands, and paints such pages. RenderReport
 * notes the dataset positions, runs the engine and puts the positions back. The engine walks the
 * rows through nested groups, and each band is prepared, measured, placed on a page and emitted as
 * commands, with sub-reports running the same walk recursively. The vertical position, the current
 * page, the running totals and the open groups are shared by all these steps, so their order
 * decides what a total or a reprinted header shows. Layout is in millimetres, while painting and
 * text measuring use the same finer unit so that they agree.
 */
#include "platform/report/uReportEngine.h"

#include "platform/rtl/uFormat.h"
#include "platform/db/uSchema.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Pages are drawn in hundredths of a millimetre so that fonts can be given in whole pixels.
constexpr double Unit = 100.0;
// Tolerance in millimetres for comparing positions, so that rounding in sums of heights neither
// forces a page break nor hides that a page is still empty.
constexpr double Epsilon = 0.001;

double PtToMm(double pt)
{
    return pt * 25.4 / 72.0;
}

QRectF ToUnits(const QRectF& r)
{
    return {r.x() * Unit, r.y() * Unit, r.width() * Unit, r.height() * Unit};
}

Qt::Alignment QtAlign(TppAlignment a)
{
    switch (a) {
    case TppAlignment::Center:
        return Qt::AlignHCenter;
    case TppAlignment::Right:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// Blanking a zero comes before the display format, so a format cannot bring the zero back.
QString FormatNumber(double value, const TppComponent& c, bool integral)
{
    if (c.BlankWhenZero && value == 0)
        return {};
    if (!c.DisplayFormat.isEmpty())
        return FormatFloat(c.DisplayFormat, value);
    return integral ? QString::number(static_cast<qint64>(value)) : FloatToStr(value);
}

QString FormatDate(TDateTime value, const TppComponent& c, bool withTime)
{
    if (!c.DisplayFormat.isEmpty())
        return FormatDateTime(c.DisplayFormat, value);
    return withTime ? DateTimeToStr(value) : DateToStr(value);
}

QString FormatField(TField* field, const TppComponent& c)
{
    // A null field prints as empty text, and BlankWhenZero and the display format are not
    // consulted.
    if (field->IsNull())
        return {};
    const TFieldType t = field->DataType();
    if (IsNumericType(t))
        return FormatNumber(field->AsFloat(), c, t != ftFloat && t != ftCurrency);
    if (t == ftDate || t == ftDateTime || t == ftTime)
        return FormatDate(field->AsDateTime(), c, t != ftDate);
    if (t == ftBoolean)
        return field->AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    return field->AsString();
}

// The display format and zero blanking apply to the numeric types listed; other values are printed
// as their plain text.
QString FormatVariant(const QVariant& v, const TppComponent& c)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return FormatNumber(v.toDouble(), c, true);
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatNumber(v.toDouble(), c, false);
    default:
        return v.toString();
    }
}

// The component may be null for the page number and page count variables, which do not look at it;
// Run fills in counts that way. The date and time variables use it for its display format.
QString SysVarText(TppSysVar var, const QString& pattern, int pageNo, int pageCount, TDateTime printTime,
                   const TppComponent* c)
{
    switch (var) {
    case TppSysVar::PageNo:
        return QString::number(pageNo);
    case TppSysVar::PageCount:
        return QString::number(pageCount);
    case TppSysVar::PageNoDesc:
        // The page number replaces the lowest placeholder and the count the next, so page 2 of 5
        // reads "Page 2 of 5" with the default pattern.
        return (pattern.isEmpty() ? QStringLiteral("Page %1 of %2") : pattern).arg(pageNo).arg(pageCount);
    case TppSysVar::PrintDate:
        return c && !c->DisplayFormat.isEmpty() ? FormatDateTime(c->DisplayFormat, printTime)
                                                : DateToStr(printTime);
    case TppSysVar::PrintTime:
        return c && !c->DisplayFormat.isEmpty() ? FormatDateTime(c->DisplayFormat, printTime)
                                                : TimeToStr(printTime);
    case TppSysVar::PrintDateTime:
        return c && !c->DisplayFormat.isEmpty() ? FormatDateTime(c->DisplayFormat, printTime)
                                                : DateTimeToStr(printTime);
    }
    return {};
}

bool NeedsPageCount(TppSysVar v)
{
    return v == TppSysVar::PageCount || v == TppSysVar::PageNoDesc;
}

// Decides whether a detail row belongs to a master row. Values that both read as numbers are
// compared as numbers, so the text "007" matches 7; otherwise their texts must be equal.
bool SameValue(const QVariant& a, const QVariant& b)
{
    // Two nulls match each other, but a null does not match 0 or an empty text that is not null.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() && a.toString() == b.toString();
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), db = b.toDouble(&okB);
    if (okA && okB)
        return da == db;
    return a.toString() == b.toString();
}

// A running total's state.
struct TCalcState {
    TppComponent* C = nullptr;
    double Sum = 0, Min = 0, Max = 0;
    int Count = 0;
    // Keeps the component and returns the figures to their initial values.
    void Reset() { *this = TCalcState{C}; }
    double Value() const
    {
        switch (C->CalcType) {
        case TppCalcType::Count:
            return Count;
        case TppCalcType::Min:
            return Min;
        case TppCalcType::Max:
            return Max;
        case TppCalcType::Average:
            // An average over no values is 0 instead of a division by zero.
            return Count ? Sum / Count : 0;
        default:
            return Sum;
        }
    }
};

// The rows of a pipeline that one traversal visits (positions 1-based, as RecNo).
struct TCursor {
    TppDBPipeline* Pipe = nullptr;
    std::vector<int> Rows;
    int I = 0;
    // Without a pipeline there is one imaginary row, so a report without data still prints its
    // detail band once.
    int Size() const { return Pipe ? static_cast<int>(Rows.size()) : 1; }
    // Moves the dataset but not I. An index outside the rows is ignored, so callers may pass one
    // just past either end.
    void Go(int i) const
    {
        if (Pipe && i >= 0 && i < static_cast<int>(Rows.size()))
            Pipe->DataSet()->SetRecNo(Rows[i]);
    }
};

// Lays out one report, once: Run moves the pages out at the end. The last entry of Pages is the
// page being filled, and the report is only referenced, so it must outlive the engine.
class TEngine {
public:
    explicit TEngine(TppReport& report) : R(report) {}
    TppPageList Run();

private:
    // Enough to take back what was printed since: output is only appended, so counts suffice for
    // pages and commands, while totals and open groups are copied whole.
    struct TSnapshot {
        size_t PageCount = 0, CommandCount = 0;
        double Y = 0, ContentTop = 0;
        int PageNo = 0;
        std::vector<TCalcState> Calcs;
        std::vector<TppGroup*> Open;
    };

    TppReport& R;
    TppPageList Pages;
    // The next free position on the current page, in millimetres from the top edge of the paper.
    double Y = 0;
    // Where the body starts on this page, below the page header and any reprinted group headers. A
    // page with nothing below this line counts as empty.
    double ContentTop = 0;
    int PageNo = 0;
    int TotalPages = 0;
    // Set after the first pass. Until then, texts that need the page count are marked for
    // completion at the end.
    bool TotalKnown = false;
    bool NoDataTold = false;
    TDateTime PrintTime = 0;
    std::vector<TCalcState> Calcs;
    // Groups whose header is done and whose footer is not, outermost first; NewPage reprints their
    // headers in this order.
    std::vector<TppGroup*> OpenGroups;
    // Pictures by file name, so that a file used on many rows is read once. A file that fails to
    // load is remembered too, as a null image.
    std::map<QString, QImage> FileImages;

    void RunPass();
    double Bottom() const;
    bool AtPageTop() const { return Y <= ContentTop + Epsilon; }
    void NewPage();
    void FinishPage();
    TSnapshot Take() const;
    void Restore(const TSnapshot& s);

    TCursor OpenCursor(TppDBPipeline* pipe);
    void RunBody(TppReportBase& rb, bool isMain);
    void GroupLevel(TppReportBase& rb, TCursor& cur, size_t level);
    QString KeyAt(TCursor& cur, int i, TppGroup* g);
    void Accumulate(TppDBPipeline* pipe);
    void ResetCalcs(const std::function<bool(const TppComponent*)>& which);

    // Generates and places a band; placed runs once the band's page is settled, before its
    // commands are made (running totals in the band are read again after it).
    void PrintBand(TppBand* band, bool paginate = true, const std::function<void()>& placed = {});
    void Prepare(TppComponent* c);
    QString CalcText(const TppComponent* c) const;
    double MeasureHeight(const TppComponent* c, const QString& text) const;
    void Emit(TppComponent* c, const QString& text, double bandTop, double height);
    QImage ImageOf(TppComponent* c);
    TppDBPipeline* PipelineOf(const TppComponent* c) const;
    void RunSubReport(TppComponent* c, double top);
};

TppPageList TEngine::Run()
{
    PrintTime = Now();
    // The totals are listed once for the whole run, including both passes; RunPass just resets
    // their figures.
    for (auto* c : R.AllComponents())
        if (c->Kind() == TppComponentKind::DBCalc)
            Calcs.push_back(TCalcState{c});
    // With two passes, the first serves to count the pages and its output is thrown away. Event
    // handlers run in both.
    const int passes = R.TwoPass ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        RunPass();
        TotalPages = static_cast<int>(Pages.size());
        TotalKnown = true;
    }
    // One pass: page counts are written now that they are known.
    for (auto& page : Pages)
        for (auto& cmd : page.Commands)
            if (cmd.PageCountVar >= 0) {
                cmd.Text = SysVarText(static_cast<TppSysVar>(cmd.PageCountVar), cmd.Pattern, page.PageNo,
                                      TotalPages, PrintTime, nullptr);
                cmd.PageCountVar = -1;
            }
    return std::move(Pages);
}

// Everything that carries over between pages is reset first, so the second pass starts like the
// first. NewPage finishes only the page before it, so the last page needs the explicit FinishPage.
void TEngine::RunPass()
{
    Pages.clear();
    PageNo = 0;
    OpenGroups.clear();
    for (auto& s : Calcs)
        s.Reset();
    NewPage();
    RunBody(R, true);
    FinishPage();
}

double TEngine::Bottom() const
{
    double bottom = R.Page.PaperHeight - R.Page.MarginBottom;
    // The footer's height is kept free at the bottom: paper 297 high with a margin of 10 and a
    // footer of 8 leaves the body down to 279.
    if (TppBand* footer = R.FindBand(TppBandType::PageFooter); footer && footer->Visible)
        bottom -= footer->Height;
    return bottom;
}

// Closes the current page and opens the next. The bands printed here do not paginate, as a break
// inside them would call this method again.
void TEngine::NewPage()
{
    // The old page's footer must be printed before the page totals are reset below, or it would
    // show them empty.
    if (!Pages.empty())
        FinishPage();
    TppPage page;
    page.PageNo = ++PageNo;
    page.Width = R.Page.PaperWidth;
    page.Height = R.Page.PaperHeight;
    Pages.push_back(std::move(page));
    Y = ContentTop = R.Page.MarginTop;
    ResetCalcs([](const TppComponent* c) { return c->ResetOnPage; });
    TppBand* header = R.FindBand(TppBandType::PageHeader);
    if (header && (PageNo > 1 || header->PrintOnFirstPage))
        PrintBand(header, false);
    // A group enters OpenGroups after its own header is printed. When that header causes the
    // break, it is therefore not printed twice.
    if (PageNo > 1)
        for (TppGroup* g : OpenGroups)
            if (g->ReprintHeader)
                PrintBand(g->Header(), false);
    // Moved below the headers so that a page holding nothing else still counts as empty.
    ContentTop = Y;
}

void TEngine::FinishPage()
{
    TppBand* footer = R.FindBand(TppBandType::PageFooter);
    if (!footer || (PageNo == 1 && !footer->PrintOnFirstPage))
        return;
    // The footer goes to its fixed place at the bottom, and the body position is put back
    // afterwards.
    const double saved = Y;
    Y = R.Page.PaperHeight - R.Page.MarginBottom - footer->Height;
    PrintBand(footer, false);
    Y = saved;
}

TEngine::TSnapshot TEngine::Take() const
{
    // Filled by position, so the values must stay in the order of the fields in TSnapshot. There
    // must be at least one page.
    return {Pages.size(), Pages.back().Commands.size(), Y, ContentTop, PageNo, Calcs, OpenGroups};
}

void TEngine::Restore(const TSnapshot& s)
{
    Pages.resize(s.PageCount);
    // This also removes the footer that the page received when the group ran past it; the next
    // NewPage prints it again with the restored totals. A page that had 40 commands when the
    // snapshot was taken has 40 again.
    Pages.back().Commands.resize(s.CommandCount);
    Y = s.Y;
    ContentTop = s.ContentTop;
    PageNo = s.PageNo;
    Calcs = s.Calcs;
    OpenGroups = s.Open;
}

// Lists the rows a traversal will visit. For a detail pipeline, the master must already stand on
// its row, because the values to match are read from there now.
TCursor TEngine::OpenCursor(TppDBPipeline* pipe)
{
    TCursor cur;
    cur.Pipe = pipe;
    TDataSet* ds = pipe->DataSet();
    if (!ds)
        throw EReportError(QStringLiteral("Pipeline '%1' has no dataset").arg(pipe->UserName()));
    // A closed dataset is opened and is not closed again by the engine.
    if (!ds->Active())
        ds->Open();
    const int count = ds->RecordCount();
    if (pipe->MasterPipeline && !pipe->MasterFields.isEmpty()) {
        const QStringList masterFields = pipe->MasterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        const QStringList detailFields = pipe->DetailFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (masterFields.size() != detailFields.size())
            throw EReportError(
                QStringLiteral("Pipeline '%1': master and detail fields do not match").arg(pipe->UserName()));
        QVariantList masterValues;
        std::vector<int> detailIndexes;
        for (int k = 0; k < masterFields.size(); ++k) {
            masterValues.push_back(pipe->MasterPipeline->Field(masterFields[k].trimmed())->AsVariant());
            detailIndexes.push_back(pipe->Field(detailFields[k].trimmed())->Index());
        }
        // RowValue counts rows from 0 and record numbers from 1, hence row + 1. All field pairs
        // must match, and the inner loop stops at the first that does not.
        for (int row = 0; row < count; ++row) {
            bool match = true;
            for (size_t k = 0; k < detailIndexes.size() && match; ++k)
                match =
                    SameValue(ds->RowValue(row, detailIndexes[k]), masterValues[static_cast<qsizetype>(k)]);
            if (match)
                cur.Rows.push_back(row + 1);
        }
    } else {
        cur.Rows.reserve(static_cast<size_t>(count));
        for (int row = 1; row <= count; ++row)
            cur.Rows.push_back(row);
    }
    return cur;
}

void TEngine::ResetCalcs(const std::function<bool(const TppComponent*)>& which)
{
    for (auto& s : Calcs)
        if (which(s.C))
            s.Reset();
}

void TEngine::Accumulate(TppDBPipeline* pipe)
{
    for (auto& s : Calcs) {
        // Totals are matched to the pipeline by name, not by report, so every total on this
        // pipeline takes the row, wherever its component stands.
        if (s.C->DataPipeline.compare(pipe->UserName(), Qt::CaseInsensitive) != 0)
            continue;
        // A count takes each row, null or not, and needs no field.
        if (s.C->CalcType == TppCalcType::Count) {
            ++s.Count;
            continue;
        }
        TField* f = pipe->Field(s.C->DataField);
        if (f->IsNull())
            continue;
        const double v = f->AsFloat();
        s.Sum += v;
        // The first value seeds the minimum and the maximum, as their initial 0 is not a real
        // value. The values 5, null and 3 give sum 8, minimum 3, maximum 5 and average 4.
        s.Min = s.Count ? std::min(s.Min, v) : v;
        s.Max = s.Count ? std::max(s.Max, v) : v;
        ++s.Count;
    }
}

// Prints one report body, title to summary, for the main report or for one run of a sub-report.
// Page header and footer belong to NewPage and FinishPage.
void TEngine::RunBody(TppReportBase& rb, bool isMain)
{
    TppDBPipeline* pipe = rb.DataPipeline.isEmpty() ? nullptr : R.Pipeline(rb.DataPipeline);
    TCursor cur;
    if (pipe)
        cur = OpenCursor(pipe);
    if (!isMain)
        ResetCalcs([&rb](const TppComponent* c) {
            return c->Band()->Report() == &rb && c->ResetGroup.isEmpty() && !c->ResetOnPage;
        });
    // A body without a pipeline is not empty: it goes on with its one imaginary row.
    const bool noData = pipe && cur.Rows.empty();
    if (noData) {
        if (isMain && !NoDataTold) {
            // Told once per layout, not once per pass: the handler usually shows a message.
            NoDataTold = true;
            if (R.OnNoData)
                R.OnNoData(&R);
            R.Fire(ppEvents::OnNoData);
        }
        // With any behaviour other than these two, title and summary still print and just the rows
        // are left out.
        if (rb.NoDataBehavior == TppNoDataBehavior::Hide)
            return;
        if (rb.NoDataBehavior == TppNoDataBehavior::NoDataBand) {
            PrintBand(rb.FindBand(TppBandType::NoData));
            return;
        }
    }
    PrintBand(rb.FindBand(TppBandType::Title));
    if (!noData)
        GroupLevel(rb, cur, 0);
    // The bands may have moved the dataset; fields in the summary show the last row visited.
    if (pipe && !cur.Rows.empty())
        cur.Go(static_cast<int>(cur.Rows.size()) - 1);
    PrintBand(rb.FindBand(TppBandType::Summary));
}

// Leaves the dataset on row i, so a caller that needs another row must go there itself afterwards.
QString TEngine::KeyAt(TCursor& cur, int i, TppGroup* g)
{
    cur.Go(i);
    // The event takes precedence over the break field. With neither, the key is empty for each row
    // and all rows form one group.
    if (g->OnGetBreakValue) {
        QString key;
        g->OnGetBreakValue(g, key);
        return key;
    }
    if (!cur.Pipe || g->BreakField.isEmpty())
        return {};
    return cur.Pipe->Field(g->BreakField)->AsString();
}

// Each level handles one group and calls the next for what lies inside; past the last group the
// detail rows print. All levels share cur.I, and the innermost advances it. One group over keys A,
// A, B prints header A, two rows, footer A, header B, one row, footer B.
void TEngine::GroupLevel(TppReportBase& rb, TCursor& cur, size_t level)
{
    if (level == rb.Groups().size()) {
        do {
            cur.Go(cur.I);
            // The row counts once the page it prints on is known, so page totals get it right.
            PrintBand(rb.FindBand(TppBandType::Detail), true, [&] {
                if (cur.Pipe)
                    Accumulate(cur.Pipe);
            });
            // Without groups this loop takes all the rows. Within groups it prints one row and
            // returns, so that the group's loop can compare the next key.
            ++cur.I;
        } while (level == 0 && cur.I < cur.Size());
        return;
    }
    TppGroup* g = rb.Groups()[level].get();
    while (cur.I < cur.Size()) {
        const int firstRow = cur.I;
        bool canRetry = g->KeepTogether;
        TSnapshot snap;
        for (;;) {
            if (g->NewPage && !AtPageTop())
                NewPage();
            // A group that starts at the top of a page has nothing to gain from moving to another,
            // so it may break.
            if (canRetry && AtPageTop())
                canRetry = false;
            // Taken after a possible NewPage above, so a retry does not repeat that break, and
            // before the group's totals are reset.
            if (canRetry)
                snap = Take();
            const size_t startPages = Pages.size();
            const QString key = KeyAt(cur, cur.I, g);
            ResetCalcs([g](const TppComponent* c) {
                return c->ResetGroup.compare(g->Name(), Qt::CaseInsensitive) == 0;
            });
            // The header reads the group's first row, even if a break value handler moved the
            // dataset.
            cur.Go(cur.I);
            PrintBand(g->Header());
            OpenGroups.push_back(g);
            do
                GroupLevel(rb, cur, level + 1);
            while (cur.I < cur.Size() && KeyAt(cur, cur.I, g) == key);
            // The key test has moved the dataset to the next group's first row. Going back one
            // lets the footer show the last row of its own group.
            cur.Go(cur.I - 1);
            PrintBand(g->Footer());
            // The group stays open during its footer, so a footer that moves to a new page gets
            // the reprinted header above it.
            OpenGroups.pop_back();
            if (canRetry && Pages.size() != startPages) {
                // The group broke across pages: it starts again, whole, on a new page.
                Restore(snap);
                cur.I = firstRow;
                NewPage();
                // One retry only: a group longer than a page would break there again and never
                // finish. Event handlers of its bands fire a second time on the retry.
                canRetry = false;
                continue;
            }
            break;
        }
        if (level > 0)
            return; // the enclosing level decides whether the next row belongs to it
    }
}

// The component's own pipeline, else that of the report its band belongs to; null when neither is
// named.
TppDBPipeline* TEngine::PipelineOf(const TppComponent* c) const
{
    if (!c->DataPipeline.isEmpty())
        return R.Pipeline(c->DataPipeline);
    const QString& own = c->Band()->Report()->DataPipeline;
    return own.isEmpty() ? nullptr : R.Pipeline(own);
}

QString TEngine::CalcText(const TppComponent* c) const
{
    for (const auto& s : Calcs)
        if (s.C == c)
            return c->CalcType == TppCalcType::Count ? QString::number(s.Count)
                                                     : FormatNumber(s.Value(), *c, false);
    return {};
}

void TEngine::Prepare(TppComponent* c)
{
    // The events come first so that a handler can still change the settings used below. A text set
    // here on a data field, calculation or total is overwritten by the switch; OnGetText is the
    // place to change that.
    c->Fire(ppEvents::BeforePrint);
    c->Fire(ppEvents::OnPrint);
    switch (c->Kind()) {
    case TppComponentKind::DBText:
    case TppComponentKind::DBMemo:
        c->Text = FormatField(R.Pipeline(c->DataPipeline)->Field(c->DataField), *c);
        break;
    case TppComponentKind::Calc: {
        QVariant value;
        c->FireCalc(ppEvents::OnCalc, value);
        c->Text = FormatVariant(value, *c);
        break;
    }
    case TppComponentKind::DBCalc:
        c->Text = CalcText(c);
        break;
    case TppComponentKind::SystemVariable:
        // While the total is unknown, the count is written as 0 here and replaced by Run.
        c->Text = SysVarText(c->VarType, c->DisplayFormat, PageNo, TotalKnown ? TotalPages : 0, PrintTime, c);
        break;
    case TppComponentKind::CheckBox:
        // A box without a field keeps the state it was given in the layout or by a handler.
        if (!c->DataField.isEmpty())
            c->Checked = R.Pipeline(c->DataPipeline)->Field(c->DataField)->AsBoolean();
        break;
    default:
        break;
    }
}

double TEngine::MeasureHeight(const TppComponent* c, const QString& text) const
{
    if (!c->IsText() || !c->Stretch || text.isEmpty())
        return c->Height;
    const QFontMetricsF fm(ReportQFont(c->Font));
    const int flags = c->WordWrap ? Qt::TextWordWrap : 0;
    // Text is measured at the component's width with practically no limit in height, in the units
    // PaintPage draws in. A result of 1230 units is 12.3 mm; the designed height is the minimum.
    const QRectF r = fm.boundingRect(QRectF(0, 0, c->Width * Unit, 1e9), flags, text);
    return std::max(c->Height, r.height() / Unit);
}

// A picture set on the component comes before the field, and the field before the file. A null
// image means there is nothing to draw.
QImage TEngine::ImageOf(TppComponent* c)
{
    if (!c->Picture.isNull())
        return c->Picture;
    if (!c->DataField.isEmpty()) {
        TField* f = R.Pipeline(c->DataPipeline)->Field(c->DataField);
        return f->IsNull() ? QImage() : QImage::fromData(f->AsBytes());
    }
    if (c->FileName.isEmpty())
        return {};
    auto it = FileImages.find(c->FileName);
    if (it == FileImages.end())
        it = FileImages.emplace(c->FileName, QImage(c->FileName)).first;
    return it->second;
}

// Adds the commands of one component to the current page, so the band's page must be settled
// before. The text is passed separately because OnGetText may have changed it from the component's
// own.
void TEngine::Emit(TppComponent* c, const QString& text, double bandTop, double height)
{
    TppPage& page = Pages.back();
    const double x = R.Page.MarginLeft + c->Left;
    const double y = bandTop + c->Top;
    TppDrawCommand cmd;
    cmd.Rect = QRectF(x, y, c->Width, height);
    cmd.PenColor = c->PenColor;
    cmd.PenWidth = c->PenWidth;
    cmd.Background = c->BrushColor;
    switch (c->Kind()) {
    case TppComponentKind::Line:
        cmd.Kind = TppDrawKind::Line;
        cmd.P1 = QPointF(x, y);
        cmd.P2 = c->LineVertical ? QPointF(x, y + c->Height) : QPointF(x + c->Width, y);
        break;
    case TppComponentKind::Shape:
        cmd.Kind = c->ShapeType == TppShapeType::Ellipse     ? TppDrawKind::Ellipse
                   : c->ShapeType == TppShapeType::RoundRect ? TppDrawKind::RoundRect
                                                             : TppDrawKind::Rect;
        break;
    case TppComponentKind::Image:
        cmd.Kind = TppDrawKind::Image;
        cmd.Image = ImageOf(c);
        cmd.ImageStretch = c->ImageStretch;
        cmd.KeepAspect = c->KeepAspect;
        cmd.ImageCenter = c->ImageCenter;
        // Without a picture the component adds no command at all, not even a drill-down area.
        if (cmd.Image.isNull())
            return;
        break;
    case TppComponentKind::CheckBox: {
        cmd.Kind = TppDrawKind::Rect;
        cmd.Background = QColor();
        cmd.PenColor = c->Font.Color;
        // The box is added here, before the tick that lies on it; the done flag below keeps it
        // from being added again.
        page.Commands.push_back(cmd);
        if (c->Checked) {
            // The tick: two strokes inside the box.
            const QRectF r = cmd.Rect;
            TppDrawCommand tick = cmd;
            tick.Kind = TppDrawKind::Line;
            tick.PenWidth = std::max(1.0, c->PenWidth * 2);
            tick.P1 = QPointF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.55);
            tick.P2 = QPointF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.8);
            page.Commands.push_back(tick);
            tick.P1 = tick.P2;
            tick.P2 = QPointF(r.left() + r.width() * 0.82, r.top() + r.height() * 0.2);
            page.Commands.push_back(tick);
        }
        break;
    }
    default:
        cmd.Kind = TppDrawKind::Text;
        cmd.Text = text;
        cmd.Font = c->Font;
        cmd.Alignment = c->Alignment;
        cmd.WordWrap = c->WordWrap;
        cmd.Background = c->Background;
        // The box shrinks or grows to the text plus 0.2 mm. Right-aligned text keeps its right
        // edge: Left 50 and Width 30 with a text width of 12 become Left 68, still ending at 80.
        if (c->AutoSize && !c->WordWrap) {
            const double w = QFontMetricsF(ReportQFont(c->Font)).horizontalAdvance(text) / Unit + 0.2;
            if (c->Alignment == TppAlignment::Right)
                cmd.Rect.setLeft(cmd.Rect.right() - w);
            else
                cmd.Rect.setWidth(w);
        }
        // Marks the text for Run to rewrite once the pages are counted, and keeps the pattern it
        // will need.
        if (c->Kind() == TppComponentKind::SystemVariable && NeedsPageCount(c->VarType) && !TotalKnown) {
            cmd.PageCountVar = static_cast<int>(c->VarType);
            cmd.Pattern = c->DisplayFormat;
        }
        break;
    }
    // An empty text without a background adds nothing, though its frame is still drawn below.
    const bool done = c->Kind() == TppComponentKind::CheckBox ||
                      (cmd.Kind == TppDrawKind::Text && cmd.Text.isEmpty() && !cmd.Background.isValid());
    if (!done)
        page.Commands.push_back(cmd);
    if (c->Frame && cmd.Kind == TppDrawKind::Text) {
        TppDrawCommand frame = cmd;
        frame.Kind = TppDrawKind::Rect;
        frame.Background = QColor();
        frame.Text.clear();
        // The frame is a copy of the text command and must lose its page count mark, or Run would
        // write a text into it too.
        frame.PageCountVar = -1;
        page.Commands.push_back(frame);
    }
    if (c->DrillDown) {
        TppDrawCommand area;
        area.Kind = TppDrawKind::DrillDown;
        // The area covers the designed width, even where AutoSize has changed the text's
        // rectangle.
        area.Rect = QRectF(x, y, c->Width, height);
        area.DrillDown.ComponentName = c->Name();
        area.DrillDown.SubReport = c->DrillDownSubReport;
        if (TppDBPipeline* pipe = PipelineOf(c)) {
            area.DrillDown.PipelineName = pipe->UserName();
            // The dataset still stands on the printed row, so a click can later be traced back to
            // that row.
            area.DrillDown.Bookmark = pipe->DataSet()->GetBookmark();
            area.DrillDown.RecNo = pipe->DataSet()->RecNo();
        }
        page.Commands.push_back(area);
    }
}

// Prepares the components, measures them, breaks the page if needed and only then emits.
// Sub-reports run last, since they move the position and may start pages themselves.
void TEngine::PrintBand(TppBand* band, bool paginate, const std::function<void()>& placed)
{
    if (!band) {
        // A missing or hidden band must still run placed, otherwise the rows of an invisible
        // detail band would not count in the totals.
        if (placed)
            placed();
        return;
    }
    // Fired before Visible is read, so a handler can show or hide the band row by row.
    band->Fire(ppEvents::BeforePrint);
    if (!band->Visible) {
        if (placed)
            placed();
        return;
    }
    const auto& comps = band->Components();
    for (const auto& c : comps)
        if (c->Kind() != TppComponentKind::SubReport)
            Prepare(c.get());
    band->Fire(ppEvents::AfterGenerate);

    std::vector<QString> texts(comps.size());
    std::vector<double> heights(comps.size());
    double h = band->Height;
    for (size_t i = 0; i < comps.size(); ++i) {
        TppComponent* c = comps[i].get();
        if (!c->Visible || c->Kind() == TppComponentKind::SubReport)
            continue;
        if (c->IsText()) {
            texts[i] = c->Text;
            c->FireText(ppEvents::OnGetText, texts[i]);
        }
        heights[i] = MeasureHeight(c, texts[i]);
        // Only stretching components make the band taller: a band of 10 with one at Top 2
        // measuring 14.5 becomes 16.5 high.
        if (c->Stretch)
            h = std::max(h, c->Top + heights[i]);
    }
    // At the top of a page the band prints even if it is too tall, because another page would
    // offer no more room.
    if (paginate && Y + h > Bottom() + Epsilon && !AtPageTop())
        NewPage();
    if (placed) {
        // This must follow NewPage, which resets the page totals; a row counted earlier would be
        // lost from its page. The totals prepared before did not include this row, so their texts
        // are made again.
        placed();
        for (size_t i = 0; i < comps.size(); ++i) {
            TppComponent* c = comps[i].get();
            if (c->Visible && c->Kind() == TppComponentKind::DBCalc) {
                c->Text = CalcText(c);
                texts[i] = c->Text;
                c->FireText(ppEvents::OnGetText, texts[i]);
            }
        }
    }
    const double top = Y;
    for (size_t i = 0; i < comps.size(); ++i) {
        TppComponent* c = comps[i].get();
        if (c->Visible && c->Kind() != TppComponentKind::SubReport)
            Emit(c, texts[i], top, heights[i]);
    }
    Y = top + h;

    std::vector<TppComponent*> subs;
    for (const auto& c : comps)
        if (c->Kind() == TppComponentKind::SubReport && c->Visible)
            subs.push_back(c.get());
    // Sub-reports run from top to bottom, those at the same height in component order.
    std::stable_sort(subs.begin(), subs.end(), [](auto* a, auto* b) { return a->Top < b->Top; });
    double flow = top;
    for (TppComponent* c : subs) {
        // A sub-report starts at its designed place or where the one before it ended, whichever is
        // lower. With the band at 50 and the first ending at 80, a second at Top 10 starts at 80,
        // not 60.
        flow = std::max(flow, top + c->Top);
        RunSubReport(c, flow);
        flow = Y;
    }
    Y = std::max(Y, flow);
    band->Fire(ppEvents::AfterPrint);
}

void TEngine::RunSubReport(TppComponent* c, double top)
{
    TppChildReport* child = c->SubReport();
    if (!child->ExpandAll) {
        TppDBPipeline* master = nullptr;
        const QString& own = c->Band()->Report()->DataPipeline;
        if (!own.isEmpty())
            master = R.Pipeline(own);
        const TBookmark mark = master ? master->DataSet()->GetBookmark() : TBookmark{};
        // A collapsed sub-report prints only for master rows that are in ExpandedRows. Without a
        // master pipeline or a valid bookmark there is no such row, and nothing prints.
        if (!mark.Valid || !child->ExpandedRows.count(mark.RowId))
            return;
    }
    // Must be set before the page test below, which looks at Y.
    Y = top;
    if (child->Style == TppSubReportStyle::Section && !AtPageTop())
        NewPage();
    RunBody(*child, false);
}

} // namespace

QStringList TppPage::Texts() const
{
    std::vector<const TppDrawCommand*> texts;
    for (const auto& c : Commands)
        if (c.Kind == TppDrawKind::Text)
            texts.push_back(&c);
    // Reading order: top to bottom, then left to right among texts whose tops differ by no more
    // than the tolerance.
    std::stable_sort(texts.begin(), texts.end(), [](auto* a, auto* b) {
        return a->Rect.top() < b->Rect.top() - Epsilon ||
               (std::abs(a->Rect.top() - b->Rect.top()) <= Epsilon && a->Rect.left() < b->Rect.left());
    });
    QStringList result;
    for (auto* t : texts)
        result << t->Text;
    return result;
}

TppPageList RenderReport(TppReport& report)
{
    // The traversal moves the datasets' cursors; views stay still and get their rows back.
    std::vector<std::pair<TDataSet*, TBookmark>> positions;
    for (const auto& p : report.Pipelines()) {
        TDataSet* ds = p->DataSet();
        // Pipelines may share a dataset. It is entered once, so that disabling and enabling its
        // controls stay paired and its first position is the one kept.
        if (!ds || std::any_of(positions.begin(), positions.end(), [ds](auto& e) { return e.first == ds; }))
            continue;
        ds->DisableControls();
        // A dataset that is not open gets an empty bookmark, so its position is left alone
        // afterwards.
        positions.emplace_back(ds, ds->Active() ? ds->GetBookmark() : TBookmark{});
    }
    // The destructor does the restoring so that it also happens when the engine throws. Exceptions
    // are caught per dataset, as one leaving a destructor would end the program, and the controls
    // are enabled either way.
    struct TRestore {
        std::vector<std::pair<TDataSet*, TBookmark>>& Positions;
        ~TRestore()
        {
            for (auto& [ds, mark] : Positions) {
                try {
                    if (mark.Valid && ds->Active() && ds->BookmarkValid(mark))
                        ds->GotoBookmark(mark);
                } catch (const Exception&) {
                    // the row went away meanwhile: the cursor stays where the report left it
                }
                ds->EnableControls();
            }
        }
    } restore{positions};
    TEngine engine(report);
    return engine.Run();
}

QFont ReportQFont(const TppFont& font)
{
    QFont f(font.Name);
    // A size of 10 pt is 3.528 mm, or 353 pixels at 100 per millimetre. The minimum of 1 is there
    // because Qt does not accept a pixel size of 0.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(PtToMm(font.Size) * Unit))));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    // Hinting would fit the glyphs to a pixel size, and widths measured in layout would then
    // differ from those painted at another scale.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void PaintPage(QPainter& painter, const TppPage& page, double pxPerMm)
{
    painter.save();
    // After this, coordinates are in hundredths of a millimetre whatever the output resolution.
    // Commands are painted in list order, later ones over earlier ones.
    painter.scale(pxPerMm / Unit, pxPerMm / Unit);
    for (const auto& cmd : page.Commands) {
        const QRectF r = ToUnits(cmd.Rect);
        // Pen widths are given in points; the minimum is one unit, which is 0.01 mm.
        const QPen pen(cmd.PenColor, std::max(1.0, PtToMm(cmd.PenWidth) * Unit));
        switch (cmd.Kind) {
        case TppDrawKind::Text: {
            if (cmd.Background.isValid())
                painter.fillRect(r, cmd.Background);
            painter.setFont(ReportQFont(cmd.Font));
            painter.setPen(cmd.Font.Color);
            const int flags = static_cast<int>(QtAlign(cmd.Alignment) | Qt::AlignTop) |
                              (cmd.WordWrap ? Qt::TextWordWrap : 0);
            painter.drawText(r, flags, cmd.Text);
            break;
        }
        case TppDrawKind::Line:
            painter.setPen(pen);
            painter.drawLine(QPointF(cmd.P1.x() * Unit, cmd.P1.y() * Unit),
                             QPointF(cmd.P2.x() * Unit, cmd.P2.y() * Unit));
            break;
        case TppDrawKind::Rect:
        case TppDrawKind::Ellipse:
        case TppDrawKind::RoundRect:
            painter.setPen(pen);
            painter.setBrush(cmd.Background.isValid() ? QBrush(cmd.Background) : QBrush(Qt::NoBrush));
            if (cmd.Kind == TppDrawKind::Rect)
                painter.drawRect(r);
            else if (cmd.Kind == TppDrawKind::Ellipse)
                painter.drawEllipse(r);
            else
                painter.drawRoundedRect(r, 15, 15, Qt::RelativeSize);
            painter.setBrush(Qt::NoBrush);
            break;
        case TppDrawKind::Image: {
            QSizeF size;
            if (cmd.ImageStretch) {
                size = r.size();
                if (cmd.KeepAspect)
                    size = QSizeF(cmd.Image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            } else {
                // The picture's own size, from its resolution (96 dpi when it has none).
                const double dpmX = cmd.Image.dotsPerMeterX() > 0 ? cmd.Image.dotsPerMeterX() : 96 / 0.0254;
                const double dpmY = cmd.Image.dotsPerMeterY() > 0 ? cmd.Image.dotsPerMeterY() : 96 / 0.0254;
                // Pixels over dots per metre give metres, then millimetres, then units: 96 pixels
                // at 96 dpi make 25.4 mm, or 2540 units.
                size =
                    QSizeF(cmd.Image.width() / dpmX * 1000 * Unit, cmd.Image.height() / dpmY * 1000 * Unit);
            }
            QRectF target(r.topLeft(), size);
            if (cmd.ImageCenter)
                target.moveCenter(r.center());
            painter.save();
            // A picture larger than its component is cut off at the component's edge; the
            // surrounding save and restore keep the clip from affecting later commands.
            painter.setClipRect(r);
            painter.drawImage(target, cmd.Image);
            painter.restore();
            break;
        }
        // Drill-down areas are invisible and serve DrillDownAt alone.
        case TppDrawKind::DrillDown:
            break;
        }
    }
    painter.restore();
}

QImage RenderPageImage(const TppPage& page, int dpi)
{
    const double pxPerMm = dpi / 25.4;
    // A page 210 mm wide at 96 dpi is 794 pixels. At least one pixel each way keeps the image
    // valid for the painter.
    QImage image(std::max(1, static_cast<int>(std::lround(page.Width * pxPerMm))),
                 std::max(1, static_cast<int>(std::lround(page.Height * pxPerMm))), QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    PaintPage(painter, page, pxPerMm);
    // Painting has to end before the image is handed back.
    painter.end();
    return image;
}

// Searches from the end, so where areas overlap the one added last wins. The point is in page
// millimetres, and the result points into the page, so it is valid only while the page's commands
// stay unchanged.
const TppDrawCommand* DrillDownAt(const TppPage& page, QPointF pointMm)
{
    for (auto it = page.Commands.rbegin(); it != page.Commands.rend(); ++it)
        if (it->Kind == TppDrawKind::DrillDown && it->Rect.contains(pointMm))
            return &*it;
    return nullptr;
}
