/*
 * Builds and searches the tree that describes a report. Reports own their bands and groups, groups
 * own a header and a footer band, bands own components, and a sub-report component owns a child
 * report with bands of its own. Ownership runs downward through unique_ptr, while raw pointers
 * lead back up and let a nested report reach its main report. Searches by name ignore case and
 * walk AllBands and AllComponents, so the order of those lists decides which of two equal names is
 * found. Find methods return null on a miss, whereas Pipeline and Field raise EReportError.
 */
#include "platform/report/uReport.h"

#include "platform/report/fReportPreview.h"

void TppPageSetup::SetPaper(const QString& name, TppOrientation orientation)
{
    // Sizes are in millimetres and upright; landscape is derived from them below.
    static const struct {
        const char* Name;
        double Width, Height;
    } papers[] = {{"A4", 210, 297},
                  {"A5", 148, 210},
                  {"A3", 297, 420},
                  {"Letter", 215.9, 279.4},
                  {"Legal", 215.9, 355.6}};
    for (const auto& p : papers) {
        if (name.compare(QLatin1String(p.Name), Qt::CaseInsensitive) == 0) {
            // The table's spelling is stored, so "a4" is kept as "A4".
            PaperName = QLatin1String(p.Name);
            Orientation = orientation;
            // Landscape swaps the two sides: A4 becomes 297 wide and 210 high.
            PaperWidth = orientation == TppOrientation::Portrait ? p.Width : p.Height;
            PaperHeight = orientation == TppOrientation::Portrait ? p.Height : p.Width;
            return;
        }
    }
    // Nothing has been assigned by this point, so an unknown name leaves the previous paper in
    // place.
    throw EReportError(QStringLiteral("Unknown paper size '%1'").arg(name));
}

void TppObject::Fire(const QString& event)
{
    auto it = NotifyEvents.find(event);
    // An event can be stored with an empty function, and calling one would throw, so both the
    // entry and its content are checked.
    if (it != NotifyEvents.end() && it->second)
        it->second(this);
}

void TppObject::FireText(const QString& event, QString& text)
{
    // Without a handler the text stays as the caller passed it.
    auto it = TextEvents.find(event);
    if (it != TextEvents.end() && it->second)
        it->second(this, text);
}

void TppObject::FireCalc(const QString& event, QVariant& value)
{
    // Without a handler the value stays as the caller passed it.
    auto it = CalcEvents.find(event);
    if (it != CalcEvents.end() && it->second)
        it->second(this, value);
}

TField* TppDBPipeline::Field(const QString& fieldName) const
{
    // A pipeline may be created with a null dataset; the error appears only when a field is asked
    // for.
    if (!FDataSet)
        throw EReportError(QStringLiteral("Pipeline '%1' has no dataset").arg(FUserName));
    TField* field = FDataSet->FindField(fieldName);
    if (!field)
        throw EReportError(QStringLiteral("Field '%1' not found in pipeline '%2'").arg(fieldName, FUserName));
    return field;
}

TppComponent::TppComponent(TppComponentKind kind, const QString& name) : TppObject(name), FKind(kind)
{
    switch (kind) {
    case TppComponentKind::Memo:
    case TppComponentKind::DBMemo:
        WordWrap = true;
        Stretch = true;
        break;
    case TppComponentKind::SubReport:
        // Only this kind gets a child report, so a non-null SubReport() is how other code
        // recognises a sub-report component.
        FSubReport = std::make_unique<TppChildReport>(this);
        // A child without rows prints nothing, unlike the blank-report default of TppReportBase.
        FSubReport->NoDataBehavior = TppNoDataBehavior::Hide;
        break;
    case TppComponentKind::CheckBox:
        // A 4 mm square replaces the general 30 by 4.5 mm default.
        Width = Height = 4;
        break;
    default:
        break;
    }
}

// Defined here because the header declares TppComponent before TppChildReport is complete, and
// unique_ptr needs the complete type to delete it.
TppComponent::~TppComponent() = default;

bool TppComponent::IsText() const
{
    switch (FKind) {
    case TppComponentKind::Label:
    case TppComponentKind::DBText:
    case TppComponentKind::Calc:
    case TppComponentKind::Memo:
    case TppComponentKind::DBMemo:
    case TppComponentKind::DBCalc:
    case TppComponentKind::SystemVariable:
        return true;
    default:
        return false;
    }
}

TppBand::TppBand(TppBandType type, TppReportBase* report, const QString& name)
    : TppObject(name), FType(type), FReport(report)
{
}

TppBand::~TppBand() = default;

TppComponent* TppBand::Add(std::unique_ptr<TppComponent> component)
{
    // The back pointer must be set here, since a sub-report finds its main report through its
    // component's band.
    component->FBand = this;
    FComponents.push_back(std::move(component));
    // The component lives on the heap, so this pointer stays valid when the vector grows, until
    // the component is destroyed.
    return FComponents.back().get();
}

std::unique_ptr<TppComponent> TppBand::Remove(TppComponent* component)
{
    for (auto it = FComponents.begin(); it != FComponents.end(); ++it)
        if (it->get() == component) {
            // Ownership moves out before the erase, which would otherwise destroy the component. A
            // component that is not in this band is left untouched and null is returned.
            std::unique_ptr<TppComponent> taken = std::move(*it);
            FComponents.erase(it);
            taken->FBand = nullptr;
            return taken;
        }
    return nullptr;
}

TppComponent* TppBand::Add(TppComponentKind kind, const QString& name, double left, double top, double width,
                           double height)
{
    auto c = std::make_unique<TppComponent>(kind, name);
    // The given place and size override the kind's defaults, including the check box's 4 mm.
    c->Left = left;
    c->Top = top;
    c->Width = width;
    c->Height = height;
    return Add(std::move(c));
}

TppComponent* TppBand::AddLabel(const QString& name, const QString& text, double left, double top,
                                double width, double height)
{
    TppComponent* c = Add(TppComponentKind::Label, name, left, top, width, height);
    c->Text = text;
    return c;
}

TppComponent* TppBand::AddDBText(const QString& name, const QString& pipeline, const QString& field,
                                 double left, double top, double width, double height)
{
    TppComponent* c = Add(TppComponentKind::DBText, name, left, top, width, height);
    c->DataPipeline = pipeline;
    c->DataField = field;
    return c;
}

TppComponent* TppBand::AddLine(const QString& name, double left, double top, double length, bool vertical)
{
    // The length goes into one dimension and the other is 0: a horizontal line of 50 has width 50
    // and height 0.
    TppComponent* c =
        Add(TppComponentKind::Line, name, left, top, vertical ? 0 : length, vertical ? length : 0);
    c->LineVertical = vertical;
    return c;
}

TppChildReport* TppBand::AddSubReport(const QString& name, const QString& pipeline, double top)
{
    // The component starts with no size of its own. The child report is returned instead of the
    // component, ready for its bands to be added.
    TppComponent* c = Add(TppComponentKind::SubReport, name, 0, top, 0, 0);
    c->SubReport()->DataPipeline = pipeline;
    c->SubReport()->SetName(name);
    return c->SubReport();
}

TppGroup::TppGroup(TppReportBase* report, const QString& name) : TppObject(name), FReport(report)
{
    // Both bands exist from the start, so Header() and Footer() are never null. A group named
    // "Region" gets "RegionHeader" and "RegionFooter".
    FHeader = std::make_unique<TppBand>(TppBandType::GroupHeader, report, name + QStringLiteral("Header"));
    FFooter = std::make_unique<TppBand>(TppBandType::GroupFooter, report, name + QStringLiteral("Footer"));
    FHeader->FGroup = this;
    FFooter->FGroup = this;
    // Zero replaces the 10 mm band default, so a new group takes no space until a height is set.
    FHeader->Height = 0;
    FFooter->Height = 0;
}

TppGroup::~TppGroup() = default;

TppReportBase::TppReportBase(const QString& name) : TppObject(name) {}

TppReportBase::~TppReportBase() = default;

TppBand* TppReportBase::FindBand(TppBandType type) const
{
    for (const auto& b : FBands)
        if (b->Type() == type)
            return b.get();
    return nullptr;
}

TppBand* TppReportBase::Band(TppBandType type)
{
    // A band made here would have no group behind it, so these types are refused.
    if (type == TppBandType::GroupHeader || type == TppBandType::GroupFooter)
        throw EReportError(QStringLiteral("Group bands belong to their group"));
    // Reusing the existing band keeps at most one band of each type in the report.
    if (TppBand* b = FindBand(type))
        return b;
    FBands.push_back(std::make_unique<TppBand>(type, this));
    return FBands.back().get();
}

TppGroup* TppReportBase::AddGroup(const QString& name, const QString& breakField)
{
    FGroups.push_back(std::make_unique<TppGroup>(this, name));
    FGroups.back()->BreakField = breakField;
    return FGroups.back().get();
}

TppGroup* TppReportBase::FindGroup(const QString& name) const
{
    for (const auto& g : FGroups)
        if (g->Name().compare(name, Qt::CaseInsensitive) == 0)
            return g.get();
    return nullptr;
}

std::vector<TppBand*> TppReportBase::AllBands() const
{
    static const TppBandType before[] = {TppBandType::Title, TppBandType::PageHeader};
    static const TppBandType after[] = {TppBandType::Detail, TppBandType::Summary, TppBandType::PageFooter,
                                        TppBandType::NoData};
    std::vector<TppBand*> result;
    // FindBand is used rather than Band, so listing never creates a missing band.
    for (auto t : before)
        if (TppBand* b = FindBand(t))
            result.push_back(b);
    for (const auto& g : FGroups)
        result.push_back(g->Header());
    // Footers run from the innermost group outward, mirroring the headers: with A around B, the
    // headers are A, B and the footers B, A.
    for (auto it = FGroups.rbegin(); it != FGroups.rend(); ++it)
        result.push_back((*it)->Footer());
    for (auto t : after)
        if (TppBand* b = FindBand(t))
            result.push_back(b);
    return result;
}

std::vector<TppComponent*> TppReportBase::AllComponents() const
{
    std::vector<TppComponent*> result;
    for (TppBand* b : AllBands()) {
        for (const auto& c : b->Components()) {
            result.push_back(c.get());
            if (c->SubReport()) {
                // The recursion places a sub-report's components directly after the component that
                // holds them, at any depth.
                auto inner = c->SubReport()->AllComponents();
                result.insert(result.end(), inner.begin(), inner.end());
            }
        }
    }
    return result;
}

TppComponent* TppReportBase::FindComponent(const QString& name) const
{
    for (TppComponent* c : AllComponents())
        if (c->Name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

TppBand* TppReportBase::FindBandByName(const QString& name) const
{
    // This report's own bands are tried first, so they win over equally named bands in
    // sub-reports. Bands made by Band() start with an empty name and need SetName before they can
    // be told apart here.
    for (TppBand* b : AllBands())
        if (b->Name().compare(name, Qt::CaseInsensitive) == 0)
            return b;
    for (TppComponent* c : AllComponents())
        if (c->SubReport())
            if (TppBand* b = c->SubReport()->FindBandByName(name))
                return b;
    return nullptr;
}

void TppReportBase::ClearBandsAndGroups()
{
    // This destroys the whole tree below the report; band, group and component pointers handed out
    // earlier become invalid.
    FGroups.clear();
    FBands.clear();
}

TppChildReport::TppChildReport(TppComponent* owner) : FOwner(owner) {}

TppReport* TppChildReport::MainReport()
{
    TppBand* band = FOwner->Band();
    // The call climbs one level at a time until a TppReport returns itself. It gives null while a
    // component on the way is not in a band.
    return band ? band->Report()->MainReport() : nullptr;
}

TppReport::TppReport(const QString& name) : TppReportBase(name) {}

TppReport::~TppReport()
{
    // The preview can outlive the report, so it is told to drop its pointer; the preview's
    // destructor does the reverse.
    if (FPreview)
        FPreview->DetachReport();
}

TppDBPipeline* TppReport::AddPipeline(const QString& userName, TDataSet* dataSet)
{
    // Adding a known name only swaps the dataset. The pipeline object stays, so pointers to it and
    // its master link remain valid, and "orders" rebinds an existing "Orders".
    if (TppDBPipeline* p = FindPipeline(userName)) {
        p->SetDataSet(dataSet);
        return p;
    }
    FPipelines.push_back(std::make_unique<TppDBPipeline>(userName, dataSet));
    return FPipelines.back().get();
}

TppDBPipeline* TppReport::FindPipeline(const QString& userName) const
{
    for (const auto& p : FPipelines)
        if (p->UserName().compare(userName, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TppDBPipeline* TppReport::Pipeline(const QString& userName) const
{
    TppDBPipeline* p = FindPipeline(userName);
    if (!p)
        throw EReportError(QStringLiteral("Data pipeline '%1' not found").arg(userName));
    return p;
}

void TppReport::ResetOutput()
{
    // The printer name, JPEG settings and preview settings are not reset here.
    DeviceType = ppDevice::Screen;
    ShowPrintDialog = true;
    Copies = 1;
    AllowPrintToFile = false;
    TextFileName.clear();
    OpenFileAfterWrite = false;
}

void TppReport::ClearLayout()
{
    ClearBandsAndGroups();
    DataPipeline.clear();
    // The report's own named handlers go too, as a layout binds them by name. The separate
    // callbacks such as OnDrillDown and the page setup are kept.
    NotifyEvents.clear();
    TextEvents.clear();
    CalcEvents.clear();
    HandlerNames.clear();
}
