/*
 * Builds the report designer window and carries out its edits directly on the report it is given.
 * The selection is kept as pairs of band and component indexes, not pointers, because undo, redo
 * and open load the layout again from text; the pairs are turned into components when needed. An
 * edit takes a snapshot with BeginChange, alters the components and calls EndChange, which records
 * one undo step, compares the layout text with the last saved text and refreshes the window. Most
 * public methods do nothing, or return false or null, until SetReport has supplied a report and
 * with it the undo history. Closing and File Open both pass through AskSave before a changed
 * layout is left.
 */
#include "platform/report/fReportDesigner.h"

#include "platform/report/fReportDesignerCanvas.h"
#include "platform/report/fReportDesignerPanels.h"
#include "platform/report/fReportPreview.h"
#include "platform/report/uReportLayout.h"
#include "platform/ui/uModalHub.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace {
// Clipboard format that CopySelection writes and the only one Paste accepts, so ordinary text from
// another program is never read as components.
const QString ComponentsMimeType = QStringLiteral("application/x-zolbek-report-components");
// Captions and patterns alternate between the bars: one entry for layout files, one for all files.
const QString LayoutFilter = QStringLiteral("Report layouts (*.rtm)|*.rtm|All files|*");
} // namespace

// The order matters at the end: BuildMenus creates the undo and redo actions and the snap action,
// and Refresh uses the first two without a null check, so it has to come after the menus, canvas,
// tab bar and property panel exist.
TppDesigner::TppDesigner(QWidget* owner) : TForm(owner, QStringLiteral("ppDesignerWindow"))
{
    SetCaption(QStringLiteral("Aruannete generaator"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    FMenuBar = new QMenuBar(this);
    FMenuBar->setObjectName(QStringLiteral("mnuDesigner"));
    // Keeps the menu bar inside the window on platforms that would otherwise move it to the
    // system's own bar.
    FMenuBar->setNativeMenuBar(false);
    layout->setMenuBar(FMenuBar);

    auto* tools = new QHBoxLayout;
    auto* palette = new QToolBar(this);
    palette->setObjectName(QStringLiteral("tbPalette"));
    FPalette = new QActionGroup(this);
    // Exclusive checking leaves one palette button down at a time, so arming a kind releases the
    // pointer button and the reverse.
    FPalette->setExclusive(true);
    auto* pointer = palette->addAction(QStringLiteral("Select"));
    pointer->setObjectName(QStringLiteral("btnPointer"));
    pointer->setCheckable(true);
    pointer->setChecked(true);
    FPalette->addAction(pointer);
    // Going back to the pointer disarms the kind that was waiting to be placed.
    connect(pointer, &QAction::triggered, this, [this] { FPendingKind.reset(); });
    for (TppComponentKind kind : PaletteKinds()) {
        QAction* a = palette->addAction(KindCaption(kind));
        a->setObjectName(QStringLiteral("btn") + KindPrefix(kind));
        a->setCheckable(true);
        FPalette->addAction(a);
        connect(a, &QAction::triggered, this, [this, kind] { PaletteClick(kind); });
    }
    tools->addWidget(palette, 1);
    FZoomBox = new QComboBox(this);
    FZoomBox->setObjectName(QStringLiteral("cmbZoom"));
    for (int z : {50, 75, 100, 125, 150, 200})
        FZoomBox->addItem(QStringLiteral("%1%").arg(z), z);
    FZoomBox->setCurrentIndex(FZoomBox->findData(100));
    // The activated signal comes from the user's choice only, so SetZoom can set the box's index
    // without calling itself again.
    connect(FZoomBox, &QComboBox::activated, this, [this](int i) { SetZoom(FZoomBox->itemData(i).toInt()); });
    tools->addWidget(new QLabel(QStringLiteral("Zoom"), this));
    tools->addWidget(FZoomBox);
    layout->addLayout(tools);

    auto* split = new QSplitter(this);
    split->setObjectName(QStringLiteral("splDesigner"));
    FFields = new TppFieldList(split);
    FCanvas = new TppDesignCanvas(this);
    auto* middle = new QWidget(split);
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    // The report and each of its sub-reports on a tab of their own.
    FParts = new QTabBar(middle);
    FParts->setObjectName(QStringLiteral("tabReports"));
    FParts->setDocumentMode(true);
    // A tab chosen by the user switches the part. Refresh also changes the tabs, but with this
    // bar's signals blocked, so it does not come back here.
    connect(FParts, &QTabBar::currentChanged, this, [this](int i) { SetPart(i); });
    middleLayout->addWidget(FParts);
    auto* scroll = new QScrollArea(middle);
    scroll->setObjectName(QStringLiteral("scrCanvas"));
    // The scroll area is not told to resize the canvas, so the canvas keeps its own size and
    // scrolls; the property panel below is resizable and fills its area.
    scroll->setWidget(FCanvas);
    scroll->setBackgroundRole(QPalette::Dark);
    middleLayout->addWidget(scroll, 1);
    FProperties = new TppPropertyPanel(this);
    auto* side = new QScrollArea(split);
    side->setObjectName(QStringLiteral("scrProperties"));
    side->setWidget(FProperties);
    side->setWidgetResizable(true);
    // The splitter already holds the widgets created with it as parent; adding them again puts
    // each at the end in turn, which fixes the order as fields, canvas, properties.
    split->addWidget(FFields);
    split->addWidget(middle);
    split->addWidget(side);
    // Extra width goes to the middle pane when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({180, 800, 300});
    layout->addWidget(split, 1);
    BuildMenus();
    resize(1300, 850);
    CreateForm();
    Refresh();
}

TppDesigner::~TppDesigner() = default;

// Creates a menu action whose object name lets other code find it, as mniSaveAndCloseClick does
// with the Save action. An empty key, passed as {}, leaves the action without a shortcut.
QAction* TppDesigner::AddAction(QMenu* menu, const char* name, const QString& caption,
                                const QKeySequence& key, std::function<void()> handler)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    connect(a, &QAction::triggered, this, std::move(handler));
    return a;
}

void TppDesigner::BuildMenus()
{
    FFileMenu = FMenuBar->addMenu(QStringLiteral("&File"));
    FFileMenu->setObjectName(QStringLiteral("mniFile"));
    FFileMenu->menuAction()->setObjectName(QStringLiteral("mniFileItem"));
    AddAction(FFileMenu, "mniFileOpen", QStringLiteral("&Open..."), QKeySequence::Open,
              [this] { mniFileOpenClick(); });
    AddAction(FFileMenu, "mniFileSave", QStringLiteral("&Save"), QKeySequence::Save,
              [this] { mniFileSaveClick(); });
    AddAction(FFileMenu, "mniFileSaveAs", QStringLiteral("Save &As..."), {},
              [this] { mniFileSaveAsClick(); });
    FFileMenu->addSeparator();
    AddAction(FFileMenu, "mniFileClose", QStringLiteral("&Close"), {}, [this] { Close(); });

    QMenu* edit = FMenuBar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mniEdit"));
    FUndoAction =
        AddAction(edit, "mniEditUndo", QStringLiteral("&Undo"), QKeySequence::Undo, [this] { Undo(); });
    FRedoAction = AddAction(edit, "mniEditRedo", QStringLiteral("&Redo"), QKeySequence(Qt::CTRL | Qt::Key_Y),
                            [this] { Redo(); });
    edit->addSeparator();
    AddAction(edit, "mniEditCut", QStringLiteral("Cu&t"), QKeySequence::Cut, [this] { CutSelection(); });
    AddAction(edit, "mniEditCopy", QStringLiteral("&Copy"), QKeySequence::Copy, [this] { CopySelection(); });
    AddAction(edit, "mniEditPaste", QStringLiteral("&Paste"), QKeySequence::Paste, [this] { Paste(); });
    AddAction(edit, "mniEditDelete", QStringLiteral("&Delete"), QKeySequence::Delete,
              [this] { DeleteSelection(); });
    AddAction(edit, "mniEditSelectAll", QStringLiteral("Select &All"), QKeySequence::SelectAll,
              [this] { SelectAll(); });

    QMenu* arrange = FMenuBar->addMenu(QStringLiteral("&Arrange"));
    arrange->setObjectName(QStringLiteral("mniArrange"));
    // One row for each alignment command; the loop copies the row's How value into the handler,
    // because the array is gone once BuildMenus returns.
    const struct {
        const char* Name;
        const char* Caption;
        TppAlign How;
    } aligns[] = {{"mniAlignLeft", "Align &Left Edges", TppAlign::Left},
                  {"mniAlignRight", "Align &Right Edges", TppAlign::Right},
                  {"mniAlignTop", "Align &Tops", TppAlign::Top},
                  {"mniAlignBottom", "Align &Bottoms", TppAlign::Bottom},
                  {"mniAlignHorzCenter", "Align &Horizontal Centres", TppAlign::HorzCenter},
                  {"mniAlignVertCenter", "Align &Vertical Centres", TppAlign::VertCenter}};
    for (const auto& a : aligns)
        AddAction(arrange, a.Name, QLatin1String(a.Caption), {},
                  [this, how = a.How] { AlignSelection(how); });
    arrange->addSeparator();
    AddAction(arrange, "mniSameWidth", QStringLiteral("Same &Width"), {},
              [this] { SameSizeSelection(TppSameSize::Width); });
    AddAction(arrange, "mniSameHeight", QStringLiteral("Same H&eight"), {},
              [this] { SameSizeSelection(TppSameSize::Height); });
    AddAction(arrange, "mniSameSize", QStringLiteral("Same &Size"), {},
              [this] { SameSizeSelection(TppSameSize::Both); });
    arrange->addSeparator();
    // The handler is empty because the check mark itself is the setting: SnapToGrid reads it
    // whenever a position or step is worked out.
    FSnap = AddAction(arrange, "mniSnapToGrid", QStringLiteral("Snap to &Grid"), {}, [] {});
    FSnap->setCheckable(true);
    FSnap->setChecked(true);

    QMenu* report = FMenuBar->addMenu(QStringLiteral("&Report"));
    report->setObjectName(QStringLiteral("mniReport"));
    AddAction(report, "mniPreview", QStringLiteral("&Preview"), QKeySequence(Qt::CTRL | Qt::Key_P),
              [this] { mniPreviewClick(); });

    // Belongs to the window but to no menu yet; SetSaveAndCloseMode puts it in the menu bar and
    // takes it out.
    FSaveAndClose = new QAction(QStringLiteral("Save and Close"), this);
    FSaveAndClose->setObjectName(QStringLiteral("mniSaveAndClose"));
    connect(FSaveAndClose, &QAction::triggered, this, [this] { mniSaveAndCloseClick(); });
}

// Starts a fresh session on the report: selection, part, armed kind, undo steps and the modified
// flag are all reset, while zoom and snapping stay. Passing null leaves the designer empty, with
// no history. The report is held by plain pointer and is not deleted here, so it has to outlive
// its use in the designer.
void TppDesigner::SetReport(TppReport* report, const QString& fileName, const TppEventRegistry& handlers)
{
    FReport = report;
    FFileName = fileName;
    FSelection.clear();
    FBand = -1;
    FPart = 0;
    FPendingKind.reset();
    FModified = false;
    // The new history is built before the assignment drops the old one, so handlers taken from the
    // old history can still be read at this point. AskSave relies on this.
    FHistory = report ? std::make_unique<TppLayoutHistory>(*report, handlers) : nullptr;
    // The layout text at this moment is what Changed later compares with to decide whether
    // anything is unsaved.
    FSavedText = report ? ReportLayoutText(*report) : QByteArray();
    FFields->Fill(report);
    Refresh();
}

void TppDesigner::SetSaveAndCloseMode(bool on)
{
    FFileMenu->menuAction()->setVisible(!on);
    // Inserting before the first action puts the command at the left end. The mode test keeps a
    // second call with on from inserting it again.
    if (on && !SaveAndCloseMode())
        FMenuBar->insertAction(FMenuBar->actions().value(0), FSaveAndClose);
    else if (!on)
        FMenuBar->removeAction(FSaveAndClose);
}

// The mode has no flag of its own; the presence of the action in the menu bar is the state.
bool TppDesigner::SaveAndCloseMode() const
{
    return FMenuBar->actions().contains(FSaveAndClose);
}

// ---- Selection

std::vector<TppReportBase*> TppDesigner::Parts() const
{
    std::vector<TppReportBase*> parts;
    if (!FReport)
        return parts;
    parts.push_back(FReport);
    for (TppComponent* c : FReport->AllComponents())
        if (c->SubReport())
            parts.push_back(c->SubReport());
    return parts;
}

TppReportBase* TppDesigner::CurrentPart() const
{
    const auto parts = Parts();
    if (parts.empty())
        return nullptr;
    // An index left too high by a removed sub-report falls back to the main report until Refresh
    // sets FPart to 0.
    return FPart >= 0 && FPart < static_cast<int>(parts.size()) ? parts[static_cast<size_t>(FPart)]
                                                                : parts.front();
}

// The selection and band are cleared because their indexes count within the old part and would
// point at unrelated components in the new one.
void TppDesigner::SetPart(int index)
{
    if (index == FPart || index < 0 || index >= static_cast<int>(Parts().size()))
        return;
    FPart = index;
    FSelection.clear();
    FBand = -1;
    Refresh();
}

std::vector<TppBand*> TppDesigner::Bands() const
{
    TppReportBase* part = CurrentPart();
    return part ? part->AllBands() : std::vector<TppBand*>{};
}

// Searches the current part by pointer. A component of another part gives {-1, -1}, which Resolve
// turns into null. The third component of the first band gives {0, 2}.
std::pair<int, int> TppDesigner::RefOf(const TppComponent* c) const
{
    const auto bands = Bands();
    for (size_t b = 0; b < bands.size(); ++b) {
        const auto& comps = bands[b]->Components();
        for (size_t i = 0; i < comps.size(); ++i)
            if (comps[i].get() == c)
                return {static_cast<int>(b), static_cast<int>(i)};
    }
    return {-1, -1};
}

// The reverse of RefOf. Both indexes are checked, since a ref may be older than the latest undo or
// delete.
TppComponent* TppDesigner::Resolve(const std::pair<int, int>& ref) const
{
    const auto bands = Bands();
    if (ref.first < 0 || ref.first >= static_cast<int>(bands.size()))
        return nullptr;
    const auto& comps = bands[static_cast<size_t>(ref.first)]->Components();
    if (ref.second < 0 || ref.second >= static_cast<int>(comps.size()))
        return nullptr;
    return comps[static_cast<size_t>(ref.second)].get();
}

std::vector<TppComponent*> TppDesigner::Selection() const
{
    std::vector<TppComponent*> result;
    for (const auto& ref : FSelection)
        if (TppComponent* c = Resolve(ref))
            result.push_back(c);
    return result;
}

TppComponent* TppDesigner::Selected() const
{
    const auto s = Selection();
    return s.empty() ? nullptr : s.front();
}

// A selected component decides first; FBand counts only when no component is selected. As FBand
// outlives a delete, a paste after a cut still has a band to go to.
TppBand* TppDesigner::SelectedBand() const
{
    if (TppComponent* c = Selected())
        return c->Band();
    const auto bands = Bands();
    return FBand >= 0 && FBand < static_cast<int>(bands.size()) ? bands[static_cast<size_t>(FBand)] : nullptr;
}

bool TppDesigner::IsSelected(const TppComponent* c) const
{
    const auto ref = RefOf(c);
    return ref.first >= 0 && std::find(FSelection.begin(), FSelection.end(), ref) != FSelection.end();
}

// A component that is not in the current part, or is already selected, adds nothing, so the
// selection holds no duplicates. Without add the old selection is cleared even then. FBand follows
// the component added last.
void TppDesigner::Select(TppComponent* c, bool add)
{
    if (!add)
        FSelection.clear();
    const auto ref = RefOf(c);
    if (ref.first >= 0 && !IsSelected(c)) {
        FSelection.push_back(ref);
        FBand = ref.first;
    }
    Refresh();
}

void TppDesigner::ToggleSelect(TppComponent* c)
{
    const auto ref = RefOf(c);
    auto it = std::find(FSelection.begin(), FSelection.end(), ref);
    if (it != FSelection.end()) {
        FSelection.erase(it);
        Refresh();
    } else {
        Select(c, true);
    }
}

// A band is selected on its own, so the components are dropped first; otherwise SelectedBand would
// answer with the band of the first of them. A band outside the current part selects none.
void TppDesigner::SelectBand(TppBand* band)
{
    FSelection.clear();
    const auto bands = Bands();
    const auto it = std::find(bands.begin(), bands.end(), band);
    FBand = it == bands.end() ? -1 : static_cast<int>(it - bands.begin());
    Refresh();
}

void TppDesigner::SelectAll()
{
    FSelection.clear();
    const auto bands = Bands();
    for (size_t b = 0; b < bands.size(); ++b)
        for (size_t i = 0; i < bands[b]->Components().size(); ++i)
            FSelection.emplace_back(static_cast<int>(b), static_cast<int>(i));
    Refresh();
}

void TppDesigner::ClearSelection()
{
    FSelection.clear();
    FBand = -1;
    Refresh();
}

void TppDesigner::PaletteClick(TppComponentKind kind)
{
    FPendingKind = kind;
    const QString name = QStringLiteral("btn") + KindPrefix(kind);
    // Checks the button for callers that arm a kind without a click. Setting the check does not
    // emit triggered, so this method is not entered again.
    for (QAction* a : FPalette->actions())
        if (a->objectName() == name)
            a->setChecked(true);
}

// ---- Edits

void TppDesigner::BeginChange()
{
    if (FHistory)
        FChangeStart = FHistory->Snapshot();
}

// Records the snapshot first and then lets Changed update the modified flag and the undo and redo
// actions, which depend on the history just extended.
void TppDesigner::EndChange()
{
    if (!FHistory)
        return;
    FHistory->Record(FChangeStart);
    FChangeStart.clear();
    Changed();
}

// Cheap enough for every mouse move: it neither builds the layout text nor touches the history,
// which wait for EndChange.
void TppDesigner::Dragged()
{
    FCanvas->UpdateSize();
    FProperties->Refresh();
}

void TppDesigner::Changed()
{
    // Comparing whole texts instead of just setting the flag means that an undo back to the saved
    // layout makes it unmodified again.
    if (FReport)
        FModified = ReportLayoutText(*FReport) != FSavedText;
    Refresh();
}

// Brings the indexes back in range before the canvas and panel are refreshed, because both may ask
// for the selection. Every path that alters the report, part or selection ends here.
void TppDesigner::Refresh()
{
    // Refs that an undo or a delete left without a component are dropped.
    std::vector<std::pair<int, int>> kept;
    for (const auto& ref : FSelection)
        if (Resolve(ref))
            kept.push_back(ref);
    FSelection = std::move(kept);
    const auto parts = Parts();
    // The refs above were already resolved against the main report if FPart was too high, because
    // CurrentPart falls back to it, so they still fit once FPart becomes 0.
    if (FPart >= static_cast<int>(parts.size()))
        FPart = 0;
    if (FBand >= static_cast<int>(Bands().size()))
        FBand = -1;
    {
        // Adding the first tab or setting the index would emit currentChanged and call SetPart in
        // the middle of this refresh.
        const QSignalBlocker block(FParts);
        // Surplus tabs go from the end and the rest are relabelled in place. With three tabs and
        // two parts, the tab at index 2 is removed and the first two get their captions again.
        while (FParts->count() > static_cast<int>(parts.size()))
            FParts->removeTab(FParts->count() - 1);
        for (size_t i = 0; i < parts.size(); ++i) {
            const QString caption = i == 0 ? QStringLiteral("Report") : parts[i]->Name();
            if (static_cast<int>(i) < FParts->count())
                FParts->setTabText(static_cast<int>(i), caption);
            else
                FParts->addTab(caption);
        }
        FParts->setCurrentIndex(FPart);
        FParts->setVisible(parts.size() > 1);
    }
    FCanvas->UpdateSize();
    FProperties->Refresh();
    FUndoAction->setEnabled(CanUndo());
    FRedoAction->setEnabled(CanRedo());
}

TppComponent* TppDesigner::AddComponent(TppComponentKind kind, TppBand* band, QPointF posMm)
{
    // The palette returns to the pointer even when nothing can be added, so one arming places at
    // most one component. The kind is reset by hand because setChecked does not emit triggered.
    FPendingKind.reset();
    if (QAction* pointer = findChild<QAction*>(QStringLiteral("btnPointer")))
        pointer->setChecked(true);
    if (!band || !FReport)
        return nullptr;
    BeginChange();
    TppComponent* c = AddNewComponent(*band, kind, posMm);
    EndChange();
    // Selecting comes last, when the component has its place in the band and RefOf can find it.
    Select(c);
    return c;
}

TppComponent* TppDesigner::DropField(const QString& pipeline, const QString& field, TppBand* band,
                                     QPointF posMm)
{
    if (!band || !FReport)
        return nullptr;
    // The component is created and bound to its field within one pair, so a single undo removes
    // both.
    BeginChange();
    TppComponent* c = AddNewComponent(*band, TppComponentKind::DBText, posMm);
    c->DataPipeline = pipeline;
    c->DataField = field;
    EndChange();
    Select(c);
    return c;
}

// With nothing selected, or fewer than atLeast, it returns before BeginChange, so no empty undo
// step is recorded.
void TppDesigner::ChangeComponents(const std::function<void(const std::vector<TppComponent*>&)>& edit,
                                   size_t atLeast)
{
    const auto selection = Selection();
    if (selection.empty() || selection.size() < atLeast)
        return;
    BeginChange();
    edit(selection);
    EndChange();
}

void TppDesigner::ChangeSelection(const std::function<void(TppComponent&)>& edit)
{
    ChangeComponents(
        [&edit](const std::vector<TppComponent*>& s) {
            for (TppComponent* c : s)
                edit(*c);
        },
        1);
}

void TppDesigner::ChangeBand(const std::function<void(TppBand&)>& edit)
{
    TppBand* band = SelectedBand();
    if (!band)
        return;
    BeginChange();
    edit(*band);
    EndChange();
}

// Every selected component moves by the same amount, which keeps their distances to each other.
void TppDesigner::MoveSelection(double dxMm, double dyMm)
{
    ChangeSelection([=](TppComponent& c) {
        c.Left += dxMm;
        c.Top += dyMm;
    });
}

void TppDesigner::ResizeSelection(double dwMm, double dhMm)
{
    ChangeSelection([=](TppComponent& c) {
        // A size stops at zero: a width of 0.5 changed by -1 becomes 0, not -0.5.
        c.Width = std::max(0.0, c.Width + dwMm);
        c.Height = std::max(0.0, c.Height + dhMm);
    });
}

// The switch gives a direction of one unit, which is then multiplied by the step; up is negative
// because Top grows downwards. The result says whether the key was an arrow, so it is true even
// when nothing is selected.
bool TppDesigner::ArrowKey(int key, Qt::KeyboardModifiers modifiers)
{
    double dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return false;
    }
    // A full grid step needs snapping on and Ctrl up. With the grid at 1, Shift+Right widens by 1
    // mm, and by 0.1 mm with Ctrl held as well.
    const double step = (modifiers & Qt::ControlModifier) || !SnapToGrid() ? 0.1 : FGridSize;
    if (modifiers & Qt::ShiftModifier)
        ResizeSelection(dx * step, dy * step);
    else
        MoveSelection(dx * step, dy * step);
    return true;
}

void TppDesigner::AlignSelection(TppAlign how)
{
    // At least two components are needed, as one alone has nothing to align with.
    ChangeComponents([how](const std::vector<TppComponent*>& s) { AlignComponents(s, how); }, 2);
}

void TppDesigner::SameSizeSelection(TppSameSize how)
{
    ChangeComponents([how](const std::vector<TppComponent*>& s) { MakeSameSize(s, how); }, 2);
}

void TppDesigner::DeleteSelection()
{
    const auto selection = Selection();
    if (selection.empty())
        return;
    BeginChange();
    // Removing a component shifts the indexes of those after it, so the refs are dropped first and
    // the loop works from the pointers gathered above.
    FSelection.clear();
    for (TppComponent* c : selection)
        c->Band()->Remove(c);
    EndChange();
}

// The layout text is made now, so later edits to the originals do not reach the clipboard. An
// empty selection leaves the clipboard as it was.
void TppDesigner::CopySelection()
{
    const auto selection = Selection();
    if (selection.empty())
        return;
    std::vector<const TppComponent*> list(selection.begin(), selection.end());
    auto* data = new QMimeData;
    const QByteArray text = ComponentsLayoutText(list);
    data->setData(ComponentsMimeType, text);
    // The same text is also offered as plain text, so it can be pasted into a text editor.
    data->setText(QString::fromUtf8(text));
    // The clipboard takes ownership of the data object.
    QApplication::clipboard()->setMimeData(data);
}

void TppDesigner::CutSelection()
{
    // Copying must come first, since the delete empties the selection. Only the delete is an undo
    // step.
    CopySelection();
    DeleteSelection();
}

bool TppDesigner::Paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!FReport || !data || !data->hasFormat(ComponentsMimeType))
        return false;
    TppBand* band = SelectedBand();
    if (!band) {
        const auto bands = Bands();
        if (bands.empty())
            return false;
        band = bands.front();
    }
    BeginChange();
    std::vector<TppComponent*> added;
    std::set<QString> taken;
    // Names are collected before the paste; afterwards the list would include the new components
    // and each would seem to clash with itself. Lower case makes Label1 and label1 the same name.
    for (TppComponent* c : FReport->AllComponents())
        taken.insert(c->Name().toLower());
    try {
        added = AddComponentsFromLayoutText(*band, data->data(ComponentsMimeType), FHistory->Handlers());
    } catch (const Exception& e) {
        TModalHub::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    for (TppComponent* c : added) {
        // A pasted copy gets a name of its own and lands beside its original.
        if (c->Name().isEmpty() || taken.count(c->Name().toLower())) {
            c->SetName(QString());
            c->SetName(UniqueComponentName(*FReport, KindPrefix(c->Kind())));
            // The sub-report takes the component's new name too, as its tab is captioned from it.
            if (c->SubReport())
                c->SubReport()->SetName(c->Name());
            c->Left += 2 * FGridSize;
            c->Top += 2 * FGridSize;
        }
    }
    // Recorded after renaming and shifting, so one undo takes back the whole paste.
    EndChange();
    FSelection.clear();
    // The refs are worked out once every component is in place, when their indexes are final.
    for (TppComponent* c : added)
        FSelection.push_back(RefOf(c));
    Refresh();
    return true;
}

void TppDesigner::Undo()
{
    if (CanUndo()) {
        FHistory->Undo();
        // Changed compares with the saved text again and drops selected refs that no longer lead
        // to a component.
        Changed();
    }
}

void TppDesigner::Redo()
{
    if (CanRedo()) {
        FHistory->Redo();
        Changed();
    }
}

bool TppDesigner::CanUndo() const
{
    return FHistory && FHistory->CanUndo();
}

bool TppDesigner::CanRedo() const
{
    return FHistory && FHistory->CanRedo();
}

bool TppDesigner::SnapToGrid() const
{
    return FSnap->isChecked();
}

void TppDesigner::SetSnapToGrid(bool on)
{
    FSnap->setChecked(on);
}

double TppDesigner::Snap(double mm) const
{
    // The leading colons pick the free function; without them the name would mean the member,
    // which takes no arguments.
    return SnapToGrid() ? ::SnapToGrid(mm, FGridSize) : mm;
}

void TppDesigner::SetZoom(int percent)
{
    // Holds the zoom between 10 and 800 percent. A value missing from the box, such as 110, still
    // applies, and the box goes on showing its earlier entry.
    FZoom = std::clamp(percent, 10, 800);
    if (const int i = FZoomBox->findData(FZoom); i >= 0)
        FZoomBox->setCurrentIndex(i);
    FCanvas->UpdateSize();
}

// ---- Files and preview

bool TppDesigner::SaveTo(const QString& fileName)
{
    if (!FReport)
        return false;
    try {
        SaveReportLayout(*FReport, fileName);
    } catch (const Exception& e) {
        TModalHub::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    FFileName = fileName;
    FSavedText = ReportLayoutText(*FReport);
    FModified = false;
    return true;
}

bool TppDesigner::mniFileSaveClick()
{
    if (FFileName.isEmpty())
        return mniFileSaveAsClick();
    return SaveTo(FFileName);
}

bool TppDesigner::mniFileSaveAsClick()
{
    TFileDialogOptions options;
    options.Title = QStringLiteral("Save As");
    options.Filter = LayoutFilter;
    options.DefaultExt = QStringLiteral("rtm");
    // Offers the current name; when the dialog is accepted, the same field holds the chosen one.
    options.FileName = FFileName;
    if (!TModalHub::SaveFileDialog(options))
        return false;
    return SaveTo(options.FileName);
}

bool TppDesigner::OpenFile(const QString& fileName)
{
    if (!FReport)
        return false;
    try {
        LoadReportLayout(*FReport, fileName, FHistory->Handlers());
    } catch (const Exception& e) {
        TModalHub::MessageDlg(QStringLiteral("The file \"%1\" cannot be opened as a report layout.\n%2")
                                  .arg(fileName, e.Message()),
                              TMsgDlgType::mtError, mbOK);
        return false;
    }
    // SetReport replaces the history, so the handlers are copied out first and passed on to the
    // new one. Opening a file thus starts with an empty undo list and cannot be undone.
    const TppEventRegistry handlers = FHistory->Handlers();
    SetReport(FReport, fileName, handlers);
    return true;
}

bool TppDesigner::mniFileOpenClick()
{
    // Asked before the file dialog, so a cancel here leaves both the layout and its file name
    // alone.
    if (!AskSave())
        return false;
    TFileDialogOptions options;
    options.Title = QStringLiteral("Open");
    options.Filter = LayoutFilter;
    options.FileName = FFileName;
    if (!TModalHub::OpenFileDialog(options))
        return false;
    return OpenFile(options.FileName);
}

bool TppDesigner::mniSaveAndCloseClick()
{
    // Save is run through its menu action, found by name, so anything else connected to that
    // action runs too. The whole name is compared, which keeps Save As from matching. Since
    // trigger returns no result, the modified flag tells how the save went.
    for (QAction* a : FFileMenu->actions())
        if (a->objectName().toLower() == QLatin1String("mnifilesave"))
            a->trigger();
    // A save that failed or was cancelled keeps the window and the changes.
    if (FModified)
        return false;
    // A modal window ends with mrOk, so the caller of ShowModal can tell it from a plain close.
    if (IsModal())
        SetModalResult(mrOk);
    else
        Close();
    return true;
}

bool TppDesigner::mniPreviewClick()
{
    if (!FReport)
        return false;
    TppPageList pages;
    try {
        // Rendering comes before the window is created, so a report that fails shows only the
        // message.
        pages = RenderReport(*FReport);
    } catch (const Exception& e) {
        TModalHub::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    // The guarded pointer turns null if the preview is destroyed while it is open, and deleting
    // null does nothing.
    QPointer<TppPreview> preview = new TppPreview(FReport, std::move(pages), this);
    preview->SetWindowState(TWindowState::wsNormal);
    preview->ShowModal();
    delete preview.data();
    return true;
}

bool TppDesigner::AskSave()
{
    // The flag is set only while a report is present, so the code below can use FReport and
    // FHistory without checking them.
    if (!FModified)
        return true;
    const TSaveChangesAnswer answer =
        SaveQuestion ? SaveQuestion()
                     : AskToSaveChangesWith(AskWithQuestionBox, [](const QString& text) { return text; });
    return LeaveAfterSaveQuestion(
        answer, [this] { return mniFileSaveClick(); },
        [this] {
            // The report goes back to the layout of its file.
            LoadReportLayoutText(*FReport, FSavedText, FHistory->Handlers());
            // Clears the modified flag and the undo steps along with the discarded edits, so
            // closing again does not repeat the question.
            SetReport(FReport, FFileName, FHistory->Handlers());
        });
}

void TppDesigner::FormShow()
{
    if (OnShow)
        OnShow(this);
}

void TppDesigner::FormCloseQuery(bool& canClose)
{
    canClose = AskSave();
}
