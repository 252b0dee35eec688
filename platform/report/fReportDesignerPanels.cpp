/*
 * Builds a form whose rows edit the designer's selected components or band, and a tree of fields
 * that can be dragged out. Each row is a set of stored closures: one loads the editor, one tells
 * whether the row applies, and one writes an edit back through the designer's ChangeSelection or
 * ChangeBand. Refresh runs the first two kinds over all rows, with signals blocked so that loading
 * is not taken for editing. The tree packs a pipeline and field name into the text that the canvas
 * unpacks on a drop.
 */
#include "platform/report/fReportDesignerPanels.h"

#include "platform/report/fReportDesigner.h"
#include "platform/report/fReportDesignerCanvas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMimeData>

#include <algorithm>

namespace {

using K = TppComponentKind;

bool IsOneOf(const TppComponent* c, std::initializer_list<K> kinds)
{
    return c && std::find(kinds.begin(), kinds.end(), c->Kind()) != kinds.end();
}

// "#rrggbb" or "#aarrggbb"; an empty text is no colour. False for anything else.
bool ParseColor(const QString& text, QColor& color)
{
    if (text.trimmed().isEmpty()) {
        color = QColor();
        return true;
    }
    // fromString also takes colour names: "red" is accepted, and ColorName then shows it as
    // #ff0000.
    color = QColor::fromString(text.trimmed());
    return color.isValid();
}

// The reverse of ParseColor: no colour shows as an empty text, which parses back to no colour.
// Opaque red gives #ff0000, red at alpha 128 gives #80ff0000.
QString ColorName(const QColor& c)
{
    if (!c.isValid())
        return {};
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// The pipeline a component reads: its own, or the one its sub-report traverses.
QString& PipelineOf(TppComponent& c)
{
    return c.SubReport() ? c.SubReport()->DataPipeline : c.DataPipeline;
}

} // namespace

// Each row is given a getter, a setter and a visibility test. The getters use comp() or band()
// without a null check, which holds because AddRow loads a row only when its test is true; the
// test of a new row must therefore cover everything its getter reads.
TppPropertyPanel::TppPropertyPanel(TppDesigner* designer) : QWidget(nullptr), FDesigner(designer)
{
    setObjectName(QStringLiteral("pnlProperties"));
    FForm = new QFormLayout(this);
    FForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    TppDesigner* d = FDesigner;
    auto comp = [d] { return d->Selected(); };
    // A selected component takes precedence: band() is null while there is one, so rows shared by
    // both ask comp() first.
    auto band = [d]() -> TppBand* { return d->Selected() ? nullptr : d->SelectedBand(); };
    auto any = [comp, band] { return comp() || band(); };
    auto kinds = [comp](std::initializer_list<K> k) {
        // The list is copied into a vector because the array behind an initializer_list ends with
        // the calling expression, while the returned test lives on in FShown and FLoads.
        std::vector<K> list(k);
        return [comp, list] {
            const TppComponent* c = comp();
            return c && std::find(list.begin(), list.end(), c->Kind()) != list.end();
        };
    };
    auto text = [comp] { return comp() && comp()->IsText(); };
    auto eachComp = [d](auto apply) { d->ChangeSelection(apply); };

    AddText(
        "edtName", QStringLiteral("Name"), [comp, band] { return comp() ? comp()->Name() : band()->Name(); },
        [d, comp, band](const QString& v) {
            // Retyping the present name is refused too, as the lookup finds the object itself;
            // AddText then reloads the row and shows the name in force.
            const QString name = v.trimmed();
            TppReport* r = d->Report();
            // Names find components and bands; a second one of a name would hide the first.
            if (name.isEmpty() || r->FindComponent(name) || r->FindBandByName(name))
                return;
            // With several components selected only this one is renamed, since a name shared by
            // all of them would no longer find one component. Its sub-report, if it has one, takes
            // the same name.
            if (TppComponent* c = comp())
                d->ChangeSelection([&](TppComponent& x) {
                    if (&x == c) {
                        x.SetName(name);
                        if (x.SubReport())
                            x.SubReport()->SetName(name);
                    }
                });
            else if (band())
                d->ChangeBand([&](TppBand& b) { b.SetName(name); });
        },
        any);
    CompNumber(
        "edtLeft", QStringLiteral("Left"), -1000, 1000, [](TppComponent& c) -> double& { return c.Left; },
        comp);
    CompNumber(
        "edtTop", QStringLiteral("Top"), -1000, 1000, [](TppComponent& c) -> double& { return c.Top; }, comp);
    CompNumber(
        "edtWidth", QStringLiteral("Width"), 0, 2000, [](TppComponent& c) -> double& { return c.Width; },
        comp);
    AddNumber(
        "edtHeight", QStringLiteral("Height"), 0, 2000,
        [comp, band] { return comp() ? comp()->Height : band()->Height; },
        [d, comp](double v) {
            if (comp())
                d->ChangeSelection([v](TppComponent& c) { c.Height = v; });
            else
                d->ChangeBand([v](TppBand& b) { b.Height = v; });
        },
        any);
    AddCheck(
        "chkVisible", QStringLiteral("Visible"),
        [comp, band] { return comp() ? comp()->Visible : band()->Visible; },
        [d, comp](bool v) {
            if (comp())
                d->ChangeSelection([v](TppComponent& c) { c.Visible = v; });
            else
                d->ChangeBand([v](TppBand& b) { b.Visible = v; });
        },
        any);
    AddCheck(
        "chkPrintOnFirstPage", QStringLiteral("Print on first page"),
        [band] { return band()->PrintOnFirstPage; },
        [d](bool v) { d->ChangeBand([v](TppBand& b) { b.PrintOnFirstPage = v; }); },
        [band] {
            return band() &&
                   (band()->Type() == TppBandType::PageHeader || band()->Type() == TppBandType::PageFooter);
        });
    CompText(
        "edtText", QStringLiteral("Text"), [](TppComponent& c) -> QString& { return c.Text; },
        kinds({K::Label, K::Memo}));
    BuildDataRows();
    CompText(
        "edtFormat", QStringLiteral("Display format"),
        [](TppComponent& c) -> QString& { return c.DisplayFormat; },
        kinds({K::DBText, K::Calc, K::DBCalc, K::SystemVariable, K::DBMemo}));
    CompCheck(
        "chkBlankWhenZero", QStringLiteral("Blank when zero"),
        [](TppComponent& c) -> bool& { return c.BlankWhenZero; }, kinds({K::DBText, K::Calc, K::DBCalc}));
    // The box index is cast straight to the enum, so the items have to stand in the order of its
    // values. The plus turns the lambda into a function pointer, from which CompChoice can deduce
    // the enum type.
    CompChoice(
        "cmbCalcType", QStringLiteral("Calculation"),
        {QStringLiteral("Sum"), QStringLiteral("Count"), QStringLiteral("Min"), QStringLiteral("Max"),
         QStringLiteral("Average")},
        +[](TppComponent& c) -> TppCalcType& { return c.CalcType; }, kinds({K::DBCalc}));
    CompChoice(
        "cmbVariable", QStringLiteral("Variable"),
        {QStringLiteral("Page No."), QStringLiteral("Page Count"), QStringLiteral("Page X of Y"),
         QStringLiteral("Print Date"), QStringLiteral("Print Time"), QStringLiteral("Print Date and Time")},
        +[](TppComponent& c) -> TppSysVar& { return c.VarType; }, kinds({K::SystemVariable}));
    AddText(
        "edtFontName", QStringLiteral("Font"), [comp] { return comp()->Font.Name; },
        [eachComp](const QString& v) {
            if (!v.trimmed().isEmpty())
                eachComp([v](TppComponent& c) { c.Font.Name = v.trimmed(); });
        },
        text);
    CompNumber(
        "spnFontSize", QStringLiteral("Font size"), 1, 200,
        [](TppComponent& c) -> double& { return c.Font.Size; }, text);
    CompCheck(
        "chkBold", QStringLiteral("Bold"), [](TppComponent& c) -> bool& { return c.Font.Bold; }, text);
    CompCheck(
        "chkItalic", QStringLiteral("Italic"), [](TppComponent& c) -> bool& { return c.Font.Italic; }, text);
    CompCheck(
        "chkUnderline", QStringLiteral("Underline"),
        [](TppComponent& c) -> bool& { return c.Font.Underline; }, text);
    // The stored closures copy the member pointer and the flag, while colorRow itself holds
    // references to locals and is usable only inside this constructor. With orBlack an emptied
    // field becomes black; without it an invalid colour is stored, meaning none.
    auto colorRow = [&](const char* name, const QString& caption, QColor TppComponent::*member, bool orBlack,
                        std::function<bool()> shown) {
        AddText(
            name, caption, [comp, member] { return ColorName(comp()->*member); },
            [eachComp, member, orBlack](const QString& v) {
                QColor color;
                if (!ParseColor(v, color))
                    return;
                if (!color.isValid() && orBlack)
                    color = Qt::black;
                eachComp([member, color](TppComponent& c) { c.*member = color; });
            },
            std::move(shown));
    };
    // Written out because Font.Color lies inside another member, which a pointer to a QColor
    // member of TppComponent cannot reach.
    AddText(
        "edtFontColor", QStringLiteral("Font colour"), [comp] { return ColorName(comp()->Font.Color); },
        [eachComp](const QString& v) {
            QColor color;
            if (ParseColor(v, color))
                eachComp(
                    [color](TppComponent& c) { c.Font.Color = color.isValid() ? color : QColor(Qt::black); });
        },
        kinds({K::Label, K::DBText, K::Calc, K::Memo, K::DBMemo, K::DBCalc, K::SystemVariable, K::CheckBox}));
    colorRow("edtBackground", QStringLiteral("Background"), &TppComponent::Background, false, text);
    CompChoice(
        "cmbAlignment", QStringLiteral("Alignment"),
        {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")},
        +[](TppComponent& c) -> TppAlignment& { return c.Alignment; }, text);
    CompCheck(
        "chkFrame", QStringLiteral("Frame"), [](TppComponent& c) -> bool& { return c.Frame; }, text);
    CompCheck(
        "chkAutoSize", QStringLiteral("Auto size"), [](TppComponent& c) -> bool& { return c.AutoSize; },
        text);
    CompCheck(
        "chkWordWrap", QStringLiteral("Word wrap"), [](TppComponent& c) -> bool& { return c.WordWrap; },
        text);
    CompCheck(
        "chkStretch", QStringLiteral("Stretch"), [](TppComponent& c) -> bool& { return c.Stretch; }, text);
    CompNumber(
        "spnPenWidth", QStringLiteral("Line width (pt)"), 0, 20,
        [](TppComponent& c) -> double& { return c.PenWidth; },
        [comp, text] {
            return text() || IsOneOf(comp(), {K::Line, K::Shape, K::CheckBox});
        });
    colorRow("edtPenColor", QStringLiteral("Line colour"), &TppComponent::PenColor, true, [comp, text] {
        return text() || IsOneOf(comp(), {K::Line, K::Shape});
    });
    colorRow("edtBrushColor", QStringLiteral("Fill colour"), &TppComponent::BrushColor, false,
             kinds({K::Shape}));
    CompChoice(
        "cmbShape", QStringLiteral("Shape"),
        {QStringLiteral("Rectangle"), QStringLiteral("Rounded rectangle"), QStringLiteral("Ellipse")},
        +[](TppComponent& c) -> TppShapeType& { return c.ShapeType; }, kinds({K::Shape}));
    CompCheck(
        "chkVertical", QStringLiteral("Vertical"), [](TppComponent& c) -> bool& { return c.LineVertical; },
        kinds({K::Line}));
    AddText(
        "edtFileName", QStringLiteral("Picture file"), [comp] { return comp()->FileName; },
        [eachComp](const QString& v) { eachComp([v](TppComponent& c) { c.FileName = v.trimmed(); }); },
        kinds({K::Image}));
    CompCheck(
        "chkImageStretch", QStringLiteral("Stretch picture"),
        [](TppComponent& c) -> bool& { return c.ImageStretch; }, kinds({K::Image}));
    CompCheck(
        "chkKeepAspect", QStringLiteral("Keep aspect"), [](TppComponent& c) -> bool& { return c.KeepAspect; },
        kinds({K::Image}));
    CompCheck(
        "chkImageCenter", QStringLiteral("Center picture"),
        [](TppComponent& c) -> bool& { return c.ImageCenter; }, kinds({K::Image}));
    CompCheck(
        "chkChecked", QStringLiteral("Ticked"), [](TppComponent& c) -> bool& { return c.Checked; },
        kinds({K::CheckBox}));
    // Runs last, when all rows are registered. It already asks the designer for its report and
    // selection, so those must be usable when the panel is created.
    Refresh();
}

// The entries of these two boxes depend on the report and the component, so the rows bypass
// AddChoice, refill the list on each load and store the chosen text instead of an index.
void TppPropertyPanel::BuildDataRows()
{
    TppDesigner* d = FDesigner;
    auto comp = [d] { return d->Selected(); };
    auto data = [comp] { return IsOneOf(comp(), {K::DBText, K::DBMemo, K::DBCalc, K::CheckBox, K::Image}); };
    auto* pipeline = new QComboBox(this);
    pipeline->setObjectName(QStringLiteral("cmbPipeline"));
    auto* field = new QComboBox(this);
    field->setObjectName(QStringLiteral("cmbField"));
    // The lists come from the report's pipelines (the layout's data dictionary); a name the layout
    // holds that the dictionary lacks is still shown.
    auto fill = [](QComboBox* box, const QStringList& names, const QString& current) {
        // The empty entry comes first so that a name can be taken away again. Matching ignores
        // case: a layout name CUSTOMERS selects the entry customers, and the stored spelling stays
        // until the user picks another entry.
        box->clear();
        box->addItem(QString());
        box->addItems(names);
        if (box->findText(current, Qt::MatchFixedString) < 0)
            box->addItem(current);
        box->setCurrentIndex(box->findText(current, Qt::MatchFixedString));
    };
    AddRow(
        QStringLiteral("Data pipeline"), pipeline,
        [d, comp, pipeline, fill] {
            QStringList names;
            for (const auto& p : d->Report()->Pipelines())
                names << p->UserName();
            fill(pipeline, names, PipelineOf(*comp()));
        },
        [comp, data] { return data() || IsOneOf(comp(), {K::SubReport}); });
    AddRow(
        QStringLiteral("Data field"), field,
        [d, comp, field, fill] {
            const TppComponent* c = comp();
            const TppDBPipeline* p = d->Report()->FindPipeline(c->DataPipeline);
            // Without a pipeline of that name, or without a data set, the box offers no more than
            // the empty entry and the name the component already holds.
            fill(field, p && p->DataSet() ? p->DataSet()->FieldNames() : QStringList(), c->DataField);
        },
        data);
    // Clearing and refilling the box raises this signal as well; the blocker in AddRow keeps a
    // refill from writing an empty name into the selection.
    connect(pipeline, &QComboBox::currentIndexChanged, this, [d, pipeline] {
        const QString v = pipeline->currentText();
        d->ChangeSelection([&v](TppComponent& c) { PipelineOf(c) = v; });
    });
    connect(field, &QComboBox::currentIndexChanged, this, [d, field] {
        const QString v = field->currentText();
        d->ChangeSelection([&v](TppComponent& c) { c.DataField = v; });
    });
}

// One function serves both directions: it returns a reference, read from Selected() to show the
// value and assigned in every component that ChangeSelection passes in. CompCheck, CompText and
// CompChoice work the same way.
void TppPropertyPanel::CompNumber(const char* name, const QString& caption, double min, double max,
                                  double& (*field)(TppComponent&), std::function<bool()> shown)
{
    TppDesigner* d = FDesigner;
    AddNumber(
        name, caption, min, max, [d, field] { return field(*d->Selected()); },
        [d, field](double v) { d->ChangeSelection([&](TppComponent& c) { field(c) = v; }); },
        std::move(shown));
}

void TppPropertyPanel::CompCheck(const char* name, const QString& caption, bool& (*field)(TppComponent&),
                                 std::function<bool()> shown)
{
    TppDesigner* d = FDesigner;
    AddCheck(
        name, caption, [d, field] { return field(*d->Selected()); },
        [d, field](bool v) { d->ChangeSelection([&](TppComponent& c) { field(c) = v; }); }, std::move(shown));
}

void TppPropertyPanel::CompText(const char* name, const QString& caption, QString& (*field)(TppComponent&),
                                std::function<bool()> shown)
{
    TppDesigner* d = FDesigner;
    AddText(
        name, caption, [d, field] { return field(*d->Selected()); },
        [d, field](const QString& v) { d->ChangeSelection([&](TppComponent& c) { field(c) = v; }); },
        std::move(shown));
}

template <typename E>
void TppPropertyPanel::CompChoice(const char* name, const QString& caption, const QStringList& items,
                                  E& (*field)(TppComponent&), std::function<bool()> shown)
{
    TppDesigner* d = FDesigner;
    AddChoice(
        name, caption, items, [d, field] { return static_cast<int>(field(*d->Selected())); },
        [d, field](int v) { d->ChangeSelection([&](TppComponent& c) { field(c) = static_cast<E>(v); }); },
        std::move(shown));
}

// The loader goes to FLoads, the editor with its test to FShown, and Refresh walks both. The
// loader repeats the test because a getter may use a component or band that is null when the row
// does not apply.
void TppPropertyPanel::AddRow(const QString& caption, QWidget* editor, std::function<void()> load,
                              std::function<bool()> shown)
{
    FForm->addRow(caption, editor);
    // shown is copied into the loader here and moved into FShown below; in the other order the
    // loader would be left with a moved-from function.
    FLoads.push_back([editor, load = std::move(load), shown] {
        if (!shown())
            return;
        // Without the blocker, loading a value would raise the editor's change signal and be
        // written back as if the user had edited it.
        const QSignalBlocker block(editor);
        load();
    });
    FShown.emplace_back(editor, std::move(shown));
}

void TppPropertyPanel::AddNumber(const char* name, const QString& caption, double min, double max,
                                 std::function<double()> get, std::function<void(double)> set,
                                 std::function<bool()> shown)
{
    auto* e = new QDoubleSpinBox(this);
    e->setObjectName(QLatin1String(name));
    e->setRange(min, max);
    // A stored value with more decimals, or outside the range, is rounded or clamped in the box
    // only; with signals blocked during the load, the component keeps its own until an edit.
    e->setDecimals(2);
    // With tracking off, typing 125 sends one change on Enter or on leaving the field, instead of
    // one each for 1, 12 and 125.
    e->setKeyboardTracking(false);
    connect(e, &QDoubleSpinBox::valueChanged, this, std::move(set));
    AddRow(
        caption, e, [e, get = std::move(get)] { e->setValue(get()); }, std::move(shown));
}

void TppPropertyPanel::AddCheck(const char* name, const QString& caption, std::function<bool()> get,
                                std::function<void(bool)> set, std::function<bool()> shown)
{
    auto* e = new QCheckBox(this);
    e->setObjectName(QLatin1String(name));
    connect(e, &QCheckBox::toggled, this, std::move(set));
    AddRow(
        caption, e, [e, get = std::move(get)] { e->setChecked(get()); }, std::move(shown));
}

void TppPropertyPanel::AddText(const char* name, const QString& caption, std::function<QString()> get,
                               std::function<void(const QString&)> set, std::function<bool()> shown)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    // Only a typed value is applied: leaving an untouched field changes nothing.
    connect(e, &QLineEdit::editingFinished, this, [this, e, set = std::move(set)] {
        if (!e->isModified())
            return;
        // editingFinished comes on Enter and may come again on leaving the field. Clearing the
        // flag before the value is set makes a second one do nothing, so one typed value gives one
        // change. Loading through setText clears the flag too.
        e->setModified(false);
        set(e->text());
        Refresh(); // a refused value shows the one kept
    });
    AddRow(
        caption, e, [e, get = std::move(get)] { e->setText(get()); }, std::move(shown));
}

void TppPropertyPanel::AddChoice(const char* name, const QString& caption, const QStringList& items,
                                 std::function<int()> get, std::function<void(int)> set,
                                 std::function<bool()> shown)
{
    auto* e = new QComboBox(this);
    e->setObjectName(QLatin1String(name));
    // Filled before the signal is connected: the first item added moves the index from -1 to 0,
    // which would otherwise call set during construction.
    e->addItems(items);
    connect(e, &QComboBox::currentIndexChanged, this, std::move(set));
    AddRow(
        caption, e, [e, get = std::move(get)] { e->setCurrentIndex(get()); }, std::move(shown));
}

// First settles which rows are visible, then loads the values. With no report, or with neither a
// component nor a band selected, all rows are hidden and no loader runs, so the editors keep their
// old contents unseen.
void TppPropertyPanel::Refresh()
{
    const bool any = FDesigner->Report() && (FDesigner->Selected() || FDesigner->SelectedBand());
    for (const auto& [editor, shown] : FShown)
        FForm->setRowVisible(editor, any && shown());
    if (!any)
        return;
    for (const auto& load : FLoads)
        load();
}

TppFieldList::TppFieldList(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("tvFields"));
    setHeaderLabel(QStringLiteral("Fields"));
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

// Builds the tree anew: clear deletes the old items, and the new ones belong to the tree or to
// their pipeline's item. A null report leaves it empty; a pipeline without a data set appears with
// no fields.
void TppFieldList::Fill(const TppReport* report)
{
    clear();
    if (!report)
        return;
    for (const auto& p : report->Pipelines()) {
        auto* top = new QTreeWidgetItem(this, {p->UserName()});
        // Enabled alone, so neither selectable nor draggable: a pipeline is a heading, and only
        // the fields under it can be dragged.
        top->setFlags(Qt::ItemIsEnabled);
        if (p->DataSet())
            for (const QString& f : p->DataSet()->FieldNames())
                new QTreeWidgetItem(top, {f});
    }
    expandAll();
}

QStringList TppFieldList::mimeTypes() const
{
    return {QLatin1String(ppFieldMimeType)};
}

// Gives the pipeline, a line break and the field, such as "customers\nname", the form that
// DropField of the canvas splits again. Only the first item counts. An empty list or a pipeline
// row gives null, on which the view starts no drag; otherwise the caller takes over the new
// object.
QMimeData* TppFieldList::mimeData(const QList<QTreeWidgetItem*>& items) const
{
    if (items.isEmpty() || !items.first()->parent())
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QLatin1String(ppFieldMimeType),
                  (items.first()->parent()->text(0) + QLatin1Char('\n') + items.first()->text(0)).toUtf8());
    return data;
}
