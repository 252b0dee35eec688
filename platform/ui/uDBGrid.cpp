/*
 * Shows a dataset as a table of cells that can be edited, searched, sorted and totalled in a
 * footer. The dataset holds the rows and the cursor: its signals refresh the model and move the
 * view's current cell to the dataset's record, while a move made in the view goes back through
 * MoveToRow, and FSyncing stops one direction from answering the other. Cell values from editors,
 * ticks and callers meet in WriteCell, which converts, validates and stores them. Keys come in
 * through event filters on the view and on the open editor and are offered to HandleKey. Footer
 * totals are only marked stale by a change; a zero timer, or the first reader, computes them.
 */
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uCellText.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"
#include "platform/ui/uWholeText.h"

#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uTypedNumber.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

// ---------------------------------------------------------------- delegate

class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    // An index outside the columns, such as the invalid index with column -1, gives null here, so
    // callers test the result instead of the index.
    TGridColumn* Column(const QModelIndex& index) const { return FGrid->FColumns.value(index.column()); }

    // Answering null leaves the cell closed. Tick and button cells get no editor because they work
    // through clicks, and OnEditing can veto the opening of other cells by clearing allow.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        TGridColumn* column = Column(index);
        if (!column || column->Kind() == TColumnKind::ckCheck || column->Kind() == TColumnKind::ckButton)
            return nullptr;
        bool allow = true;
        if (FGrid->OnEditing)
            FGrid->OnEditing(FGrid, column, allow);
        if (!allow)
            return nullptr;
        QWidget* editor = nullptr;
        if (column->Kind() == TColumnKind::ckLookup) {
            editor = LookupEditor(parent, column);
        } else {
            auto* line = new QLineEdit(parent);
            // The column's own limit wins. Without one, a string field limits the text to its
            // size: MaxLength 0 over a string field of size 30 lets 30 characters be typed. Other
            // field types stay unlimited here, since their text is checked when it is written.
            int max = column->MaxLength();
            if (max <= 0 && column->Field() && column->Field()->DataType() == ftString)
                max = column->Field()->Size();
            if (max > 0)
                line->setMaxLength(max);
            editor = line;
        }
        (void)option;
        // Remembered so that the grid can find, commit or send keys to the open editor. The view
        // itself offers no such access to the delegate.
        FOpenEditor = editor;
        return editor;
    }

    // A look-up cell is edited in a look-up box over the column's list: the choice is written to
    // the cell as soon as the list closes with it, and keys the box does not use (Enter, Tab, Esc)
    // go on to the grid.
    QWidget* LookupEditor(QWidget* parent, TGridColumn* column) const
    {
        // The view asks for editors through const methods, while the hooks must emit the
        // delegate's signals, which are not const.
        auto* self = const_cast<TGridDelegate*>(this);
        TLookupCellHooks hooks;
        hooks.OnUnknownCode = column->OnUnknownCode;
        hooks.OnInitPopup = [column] {
            if (column->OnInitPopup)
                column->OnInitPopup(column);
        };
        hooks.OnCloseUp = [column] {
            if (column->OnCloseUp)
                column->OnCloseUp(column);
        };
        hooks.OnChosen = [self](TDBLookupBox* box) {
            // Only a choice made by the user may be committed. While the delegate itself puts a
            // key into the box, FLoadingEditor is set and the notice is ignored; otherwise loading
            // a cell could write to it.
            if (!self->FLoadingEditor)
                emit self->commitData(box);
        };
        hooks.OnKey = [self](TDBLookupBox* box, QKeyEvent* key) {
            // The grid sees the key before the box does, so Enter and Tab commit and move on just
            // as in a text cell. Escape is handled second and closes the editor without a commit.
            if (self->FGrid->HandleKey(key))
                return true;
            if (key->key() == Qt::Key_Escape) {
                emit self->closeEditor(box, QAbstractItemDelegate::RevertModelCache);
                return true;
            }
            return false;
        };
        hooks.DropDownOnEdit = column->DropDownOnEdit;
        return CreateLookupCellEditor(parent, column->objectName() + QStringLiteral("Editor"),
                                      column->LookupView(), column->ListFieldName, std::move(hooks));
    }

    // Runs when the editor opens and again whenever the model reports the cell as changed while it
    // is open. A number or date arrives here already as editable text, a look-up cell as its bare
    // key.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<TDBLookupBox*>(editor)) {
            if (box->DroppedDown())
                return; // the list is being chosen from
            FLoadingEditor = true;
            box->SetKeyValue(index.data(Qt::EditRole));
            FLoadingEditor = false;
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(index.data(Qt::EditRole).toString());
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<TDBLookupBox*>(editor)) {
            const QVariant key = box->KeyValue();
            const QVariant stored = index.data(Qt::EditRole);
            // Validity and null are compared apart from the text because a null key and an empty
            // string both read as "". With the text alone, changing one into the other would count
            // as no change and would not be written.
            const bool same = key.isValid() == stored.isValid() && key.isNull() == stored.isNull() &&
                              key.toString() == stored.toString();
            // A refused choice leaves the box showing what the cell keeps, so closing the box does
            // not offer the same choice (and its refusal) again.
            if (!same && !model->setData(index, key, Qt::EditRole)) {
                FLoadingEditor = true;
                box->SetKeyValue(index.data(Qt::EditRole));
                FLoadingEditor = false;
            }
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // Loading the text cleared the modified flag, so a cell that was opened and left
            // untouched writes nothing and does not put the dataset into edit state. Text retyped
            // to the same value does count as modified and is written.
            if (line->isModified() || line->text() != index.data(Qt::EditRole).toString())
                model->setData(index, line->text(), Qt::EditRole);
        }
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        // The pointer is dropped before the base class disposes of the editor, so Editing() and
        // OpenEditor() stop reporting an editor that is on its way out.
        if (FOpenEditor == editor)
            FOpenEditor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TGridColumn* column = Column(index);
        if (column && column->Kind() == TColumnKind::ckButton) {
            // The base class paints first to give the cell its background and selection; the
            // button is then drawn one pixel inside the cell. With ShowButtons off, only that
            // background remains.
            QStyledItemDelegate::paint(painter, option, index);
            if (!column->ShowButtons)
                return;
            QStyleOptionButton button;
            button.rect = option.rect.adjusted(1, 1, -1, -1);
            button.text = column->ButtonCaption;
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
        // In a grid that takes typing, the cell the keys go to is framed: its whole line is
        // selected, so the selection alone does not show which cell that is.
        if (!FGrid->ReadOnly() && index == FGrid->View()->currentIndex()) {
            // The painter is shared with the cells painted next, so its pen and brush are put back
            // afterwards. The pen is 2 wide and the rectangle is inset by 1, which keeps the whole
            // frame inside the cell.
            painter->save();
            const bool selected = option.state & QStyle::State_Selected;
            painter->setPen(QPen(option.palette.color(selected ? QPalette::Base : QPalette::Highlight), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
            painter->restore();
        }
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        TGridColumn* column = Column(index);
        if (column && column->Kind() == TColumnKind::ckButton) {
            // The button fires on release of the left mouse button. Other events on a button cell
            // are reported as unhandled and do not reach the base class.
            if (event->type() == QEvent::MouseButtonRelease && column->ShowButtons &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                FGrid->ClickButton(index.row(), column);
                return true;
            }
            return false;
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        // The view installs the delegate as the event filter of its editors, so keys typed into an
        // open cell come through here. The grid has to be asked before the base class, whose own
        // treatment of Enter and Tab would otherwise close the editor and move by the view's
        // rules.
        if (event->type() == QEvent::KeyPress && FGrid->HandleKey(static_cast<QKeyEvent*>(event)))
            return true;
        return QStyledItemDelegate::eventFilter(object, event);
    }

    // Writes the open editor's content through setModelData and then closes it; with no editor
    // open it does nothing. The order matters because the value is read from the editor. NoHint
    // keeps the view from choosing a next cell, which is left to FocusNextCell.
    void Commit()
    {
        if (QWidget* editor = FOpenEditor) {
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    bool Editing() const { return FOpenEditor != nullptr; }
    QWidget* OpenEditor() const { return FOpenEditor; }

private:
    TDBGrid* FGrid;
    // A QPointer, so it turns null also when the editor is deleted without passing destroyEditor.
    // Mutable because createEditor and destroyEditor are const.
    mutable QPointer<QWidget> FOpenEditor;
    // Set only around SetKeyValue calls made by the delegate; see the OnChosen hook.
    mutable bool FLoadingEditor = false;
};

// ---------------------------------------------------------------- column

TGridColumn::TGridColumn(TDBGrid* grid, const QString& name, const QString& fieldName, const QString& caption)
    : QObject(grid), FFieldName(fieldName), FCaption(caption)
{
    // The name is more than a label: ColumnByName finds the column by it, and SaveLayout and
    // RestoreLayout use it as the section name. Renaming a column therefore makes it lose its
    // saved layout.
    setObjectName(name);
}

TDBGrid* TGridColumn::Grid() const
{
    // The cast is unchecked and relies on the constructor having made the grid the parent, so a
    // column must not be given another parent.
    return static_cast<TDBGrid*>(parent());
}

TField* TGridColumn::Field() const
{
    // The field is looked up by name at each call and not kept, so a column goes on working when
    // the grid gets another dataset. Null means there is no dataset, no field name or no such
    // field.
    TDataSet* ds = Grid()->DataSet();
    return ds && !FFieldName.isEmpty() ? ds->FindField(FFieldName) : nullptr;
}

void TGridColumn::SetCaption(const QString& caption)
{
    FCaption = caption;
    const int i = Index();
    if (i >= 0)
        emit Grid()->FModel->headerDataChanged(Qt::Horizontal, i, i);
}

int TGridColumn::Width() const
{
    const int i = Index();
    return i >= 0 ? Grid()->FView->columnWidth(i) : 0;
}

void TGridColumn::SetWidth(int width)
{
    const int i = Index();
    if (i >= 0)
        Grid()->FView->setColumnWidth(i, width);
}

void TGridColumn::SetVisible(bool visible)
{
    // Hiding or showing a column changes the room the others need, so the fill column is measured
    // again at once.
    FVisible = visible;
    Grid()->UpdateColumnGeometry(this);
    Grid()->FillRoom();
}

void TGridColumn::SetAlignment(Qt::Alignment alignment)
{
    FAlignment = alignment;
    // Marks the alignment as chosen, even when it equals the default. Without the mark the model
    // picks one itself: right for numbers in text columns, left for the rest.
    FAlignmentSet = true;
}

void TGridColumn::SetDisplayFormat(const QString& format)
{
    FDisplayFormat = format;
}

int TGridColumn::Index() const
{
    return Grid()->FColumns.indexOf(const_cast<TGridColumn*>(this));
}

// Moves the column to another place; an index out of range is taken to the nearest end.
void TGridColumn::SetIndex(int index)
{
    TDBGrid* grid = Grid();
    const int from = Index();
    index = qBound(0, index, int(grid->FColumns.size()) - 1);
    if (from < 0 || from == index)
        return;
    // The view keeps widths by position, not by column, so they are collected first, moved in step
    // with the columns and set again after the reset. Widths 50, 80, 120 with the first column
    // moved to index 2 become 80, 120, 50.
    QList<int> widths;
    for (TGridColumn* c : grid->FColumns)
        widths << c->Width();
    widths.move(from, index);
    grid->FColumns.move(from, index);
    grid->FModel->Reset();
    for (int i = 0; i < grid->FColumns.size(); ++i) {
        grid->FView->setColumnWidth(i, widths[i]);
        grid->UpdateColumnGeometry(grid->FColumns[i]);
    }
}

// Gives the view that the look-up list shows. A ListView set from outside wins; otherwise the
// column builds one over ListDataSet and keeps it. Null means the column has no list at all.
TGridView* TGridColumn::LookupView()
{
    if (ListView)
        return ListView;
    if (!ListDataSet)
        return nullptr;
    // The column's own view follows the list it is given (a window may hand it another list).
    OpenLookupList(ListDataSet);
    if (!FOwnView || FOwnSource->DataSet() != ListDataSet) {
        // The view goes before the data source it was built on. Both are rebuilt only when the
        // list dataset has changed, so a pointer to the earlier view must not be kept across that
        // change.
        delete FOwnView;
        delete FOwnSource;
        FOwnSource = new TDataSource(ListDataSet, this);
        FOwnView = new TGridView(this, objectName() + QStringLiteral("List"), FOwnSource, ListKeyField);
        FOwnView->AddColumn(objectName() + QStringLiteral("List") + ListFieldName, ListFieldName, Caption(),
                            80);
        // The list shows the look-up field and, beside it, the NAME field if the list has one.
        // When the look-up field is NAME itself, ignoring case, the second column would repeat the
        // first and is left out.
        if (ListFieldName.compare(QStringLiteral("NAME"), Qt::CaseInsensitive) != 0 &&
            ListDataSet->FindField(QStringLiteral("NAME")))
            FOwnView->AddColumn(objectName() + QStringLiteral("ListNAME"), QStringLiteral("NAME"), QString(),
                                220);
    }
    return FOwnView;
}

QString TGridColumn::LookupText(const QVariant& key) const
{
    // A null key shows as empty text without a search in the list.
    if (!key.isValid() || key.isNull() || !OpenLookupList(ListDataSet))
        return {};
    return ListDataSet->Lookup(ListKeyField, key, ListFieldName).toString();
}

// ---------------------------------------------------------------- model

TDataSetModel::TDataSetModel(TDBGrid* grid) : QAbstractTableModel(grid), FGrid(grid) {}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    // The count is a copy taken at the last reset, not the dataset's live one. The view must not
    // see the number of rows change between resets, and the dataset can gain or lose a row before
    // its signal arrives. A valid parent is a cell, which has no children.
    return parent.isValid() ? 0 : FRowCount;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FGrid->FColumns.size());
}

static int DataSetRowCount(TDataSet* ds)
{
    if (!ds || !ds->Active())
        return 0;
    // With 5 records and an insertion under way the grid shows 6 rows; the new one has index 5,
    // which is what CurrentDataRow answers while RecNo is 0.
    const int n = ds->RecordCount();
    // A row being inserted shows until it is posted or cancelled.
    return ds->State() == dsInsert && ds->RecNo() == 0 ? n + 1 : n;
}

void TDataSetModel::Reset()
{
    beginResetModel();
    FRowCount = DataSetRowCount(FGrid->DataSet());
    endResetModel();
}

// A changed number of rows needs a full reset, which closes an open editor and drops the current
// cell. With the same number only the contents are announced, so editor, scroll position and
// current cell stay.
void TDataSetModel::RowsChanged()
{
    const int n = DataSetRowCount(FGrid->DataSet());
    if (n != FRowCount) {
        Reset();
        return;
    }
    if (FRowCount > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(FRowCount - 1, columnCount() - 1));
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (TGridColumn* c = FGrid->FColumns.value(section))
            return c->Caption();
    }
    // The base class would number the rows; the empty answer keeps the narrow row header blank.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return {};
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TGridColumn* c = FGrid->FColumns.value(index.column());
    if (!c)
        return f;
    TField* field = c->Field();
    // All four must agree: grid, column, an existing field and the field's own setting. WriteCell
    // tests the same again, because SetCellText and SetCellValue do not pass through these flags.
    const bool editable = !FGrid->FReadOnly && !c->ReadOnly() && field && !field->ReadOnly();
    if (c->Kind() == TColumnKind::ckCheck) {
        f |= Qt::ItemIsUserCheckable;
        if (!editable)
            f &= ~Qt::ItemIsEnabled;
        return f | Qt::ItemIsEnabled;
    }
    if (editable && c->Kind() != TColumnKind::ckButton)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    TGridColumn* c = FGrid->FColumns.value(index.column());
    if (!c || !index.isValid())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        if (c->Kind() == TColumnKind::ckCheck || c->Kind() == TColumnKind::ckButton)
            return {};
        return FGrid->DisplayText(row, c);
    // What an editor starts from. A look-up cell gives its raw key, a null number gives an empty
    // text, and numbers and dates are formatted without the column's DisplayFormat, so the
    // decoration of the shown text does not have to be typed back.
    case Qt::EditRole: {
        TField* field = c->Field();
        const QVariant v = FGrid->RowValue(row, c->FieldName());
        if (!field || c->Kind() == TColumnKind::ckLookup)
            return v;
        if (IsNumericType(field->DataType()))
            return v.isNull() || !v.isValid() ? QString() : CellDisplayText(v, field->DataType());
        if (IsDateType(field->DataType()))
            return CellDisplayText(v, ftDate);
        return v.toString();
    }
    case Qt::CheckStateRole: {
        if (c->Kind() != TColumnKind::ckCheck)
            return {};
        const QVariant v = FGrid->RowValue(row, c->FieldName());
        bool on = false;
        // A column that computes its text (a row without the field, a calculated tick) is ticked by
        // the text it shows.
        if (c->ValueChecked.isValid())
            on = (c->OnGetDisplayText ? FGrid->DisplayText(row, c) : v.toString())
                     .compare(c->ValueChecked.toString(), Qt::CaseInsensitive) == 0;
        else
            on = v.toBool();
        return on ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole: {
        if (c->FAlignmentSet)
            return int(c->Alignment());
        // Only a plain text column over a number field is right-aligned. A look-up column stores a
        // number perhaps, but shows the text found for it, and stays left.
        TField* field = c->Field();
        if (field && IsNumericType(field->DataType()) && c->Kind() == TColumnKind::ckText)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        // The three roles share the OnCellStyle hook, which therefore runs once for each role
        // asked and must give the same answer each time. A colour left invalid, or a font equal to
        // the view's, is passed on as no answer, so the view's default applies.
        QColor background = c->Color;
        QColor text;
        QFont font = FGrid->FView->font();
        if (FGrid->OnCellStyle)
            FGrid->OnCellStyle(FGrid, row, c, background, text, font);
        if (role == Qt::BackgroundRole)
            return background.isValid() ? QVariant(background) : QVariant();
        if (role == Qt::ForegroundRole)
            return text.isValid() ? QVariant(text) : QVariant();
        return font == FGrid->FView->font() ? QVariant() : QVariant(font);
    }
    default:
        return {};
    }
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TGridColumn* c = FGrid->FColumns.value(index.column());
    if (!c)
        return false;
    if (role == Qt::CheckStateRole && c->Kind() == TColumnKind::ckCheck) {
        const bool on = value.toInt() == Qt::Checked;
        // A column without checked and unchecked values stores a plain boolean instead.
        QVariant stored = on ? c->ValueChecked : c->ValueUnchecked;
        if (!stored.isValid())
            stored = on;
        return FGrid->WriteCell(index.row(), c, stored);
    }
    if (role != Qt::EditRole)
        return false;
    return FGrid->WriteCell(index.row(), c, value);
}

// ---------------------------------------------------------------- grid

namespace {
// The grid's table: a cell can be opened whatever the view waits for (a click on the cell opens
// it only after the double-click time, and refuses other openings meanwhile).
class TCellTable : public QTableView {
public:
    using QTableView::QTableView;
    // The double-click trigger is tried first because it ends the view's wait after a click. The
    // second call opens the cell even when double-click is not among the view's edit triggers.
    // Neither opens a cell whose flags do not make it editable.
    void OpenCell(const QModelIndex& index)
    {
        if (!edit(index, DoubleClicked, nullptr))
            edit(index, AllEditTriggers, nullptr);
    }
};
} // namespace

TDBGrid::TDBGrid(QWidget* parent, const QString& name) : QWidget(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // ShowEditor casts the view back to this class, and the delegate set below is cast back the
    // same way wherever the grid asks for the open editor. The casts are unchecked, so neither may
    // be replaced by another class.
    FView = new TCellTable(this);
    FModel = new TDataSetModel(this);
    FView->setModel(FModel);
    FView->setItemDelegate(new TGridDelegate(this));
    FView->setSelectionBehavior(QAbstractItemView::SelectItems);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    FView->verticalHeader()->setDefaultSectionSize(20);
    FView->verticalHeader()->setFixedWidth(12);
    FView->horizontalHeader()->setHighlightSections(false);
    FView->horizontalHeader()->setSectionsClickable(true);
    FView->setAlternatingRowColors(false);
    // Both the view and its viewport are watched: key presses are taken from either, while the
    // viewport's own resize tells how much room the fill column has.
    FView->installEventFilter(this);
    FView->viewport()->installEventFilter(this);
    layout->addWidget(FView, 1);

    FFooter = new QWidget(this);
    FFooter->setFixedHeight(22);
    FFooter->setAutoFillBackground(true);
    FFooter->setStyleSheet(QStringLiteral("background: #ececec; border-top: 1px solid #c0c0c0;"));
    FFooter->hide();
    layout->addWidget(FFooter);

    // Has to come after setModel, which gives the view a new selection model; a connection made
    // earlier would be to the one it replaced.
    connect(FView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TDBGrid::ViewCurrentChanged);
    connect(FView->horizontalHeader(), &QHeaderView::sectionClicked, this, &TDBGrid::HeaderClicked);
    // The footer labels are placed by hand under their columns, so a resized or moved section and
    // a horizontal scroll all have to place them again.
    connect(FView->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { LayoutFooter(); });
    connect(FView->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { LayoutFooter(); });
    connect(FView->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { LayoutFooter(); });
    // OnCellClick runs before the look-up list is opened and may move the focus, and the move to
    // the clicked row may have been refused. The list is therefore opened only if the clicked cell
    // is still the current one.
    connect(FView, &QTableView::clicked, this, [this](const QModelIndex& index) {
        TGridColumn* column = FColumns.value(index.column());
        if (OnCellClick)
            OnCellClick(this, index.row(), column);
        // A click on a look-up cell that takes typing opens its list.
        if (column && column->Kind() == TColumnKind::ckLookup && !FReadOnly &&
            (FModel->flags(index) & Qt::ItemIsEditable) && FView->currentIndex() == index)
            DropDownLookupCell();
    });
    connect(FView, &QTableView::doubleClicked, this, [this] {
        if (OnDblClick)
            OnDblClick(this);
    });
}

TDBGrid::~TDBGrid()
{
    // Only the pointers go here. The columns are children of the grid, and Qt deletes them with
    // it.
    FColumns.clear();
}

TDataSet* TDBGrid::DataSet() const
{
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

// Follows the source and the dataset it shows now. The dataset is remembered separately because by
// the time of the next call the source may already point at another one, and the old connections
// could no longer be found through it.
void TDBGrid::SetDataSource(TDataSource* source)
{
    if (FConnectedDataSet)
        disconnect(FConnectedDataSet, nullptr, this, nullptr);
    if (FDataSource)
        disconnect(FDataSource, nullptr, this, nullptr);
    FDataSource = source;
    FConnectedDataSet = nullptr;
    if (source) {
        // The data source may be pointed at another dataset later.
        connect(source, &TDataSource::StateChange, this, [this] {
            // Re-entering with the same source drops the connections to the former dataset and
            // makes them to the new one. The comparison keeps ordinary state changes from
            // rebuilding everything.
            if (FConnectedDataSet != DataSet())
                SetDataSource(FDataSource);
        });
        if (TDataSet* ds = source->DataSet()) {
            FConnectedDataSet = ds;
            connect(ds, &TDataSet::DataChanged, this, &TDBGrid::OnDataChanged);
            connect(ds, &TDataSet::CurrentRowChanged, this, &TDBGrid::OnCurrentRowChanged);
            connect(ds, &TDataSet::LayoutChanged, this, &TDBGrid::OnLayoutChanged);
            // A state change counts as a data change because starting or cancelling an insertion
            // adds or removes a shown row.
            connect(ds, &TDataSet::StateChanged, this, &TDBGrid::OnDataChanged);
            connect(ds, &TDataSet::FieldChanged, this, &TDBGrid::OnFieldChanged);
        }
    }
    OnLayoutChanged();
}

TGridColumn* TDBGrid::AddColumn(const QString& name, const QString& fieldName, const QString& caption,
                                int width)
{
    auto* column = new TGridColumn(this, name, fieldName, caption);
    // As in SetIndex, widths are collected before the reset and set again by position. The new
    // column is last, so the earlier ones keep their indexes.
    QList<int> widths;
    for (TGridColumn* c : FColumns)
        widths << c->Width();
    FColumns.append(column);
    FModel->Reset();
    for (int i = 0; i < widths.size(); ++i)
        FView->setColumnWidth(i, widths[i]);
    FView->setColumnWidth(int(FColumns.size()) - 1, width);
    for (TGridColumn* c : FColumns)
        UpdateColumnGeometry(c);
    return column;
}

TGridColumn* TDBGrid::ColumnByName(const QString& name) const
{
    for (TGridColumn* c : FColumns)
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

TGridColumn* TDBGrid::ColumnByField(const QString& fieldName) const
{
    for (TGridColumn* c : FColumns)
        if (c->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

void TDBGrid::ClearColumns()
{
    // The pointers to the fill, sort and last focused columns are cleared with the columns, as
    // they would otherwise point at deleted objects. The reset comes last, when the model already
    // finds an empty list.
    FFillColumn = nullptr;
    qDeleteAll(FColumns);
    FColumns.clear();
    FSortColumn = nullptr;
    FLastColumn = nullptr;
    FModel->Reset();
}

// Only widens: a column of 60 whose caption needs 90 becomes 90, one of 120 stays. Columns without
// a caption are left as they are.
void TDBGrid::KeepHeadingsWhole()
{
    const QHeaderView& heading = *FView->horizontalHeader();
    for (TGridColumn* c : FColumns)
        if (!c->Caption().isEmpty())
            c->SetWidth(qMax(c->Width(), HeaderSectionWholeWidth(heading, c->Caption())));
}

void TDBGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Headings first: FillRoom gives the fill column what the others leave, so their widths have
    // to be final by then.
    KeepHeadingsWhole();
    FillRoom();
}

void TDBGrid::SetFillColumn(TGridColumn* column)
{
    FFillColumn = column;
    // The width the column has at this moment becomes its lower limit, so set the width before
    // making it the fill column.
    FFillMinWidth = column ? column->Width() : 0;
    FillRoom();
}

void TDBGrid::FillRoom()
{
    if (!FFillColumn || !FFillColumn->Visible() || FFillColumn->Index() < 0)
        return;
    int others = 0;
    for (const TGridColumn* c : FColumns)
        if (c != FFillColumn && c->Visible())
            others += c->Width();
    // With a viewport 600 wide and other visible columns of 150 and 200 the fill column gets 250.
    // If its minimum is 300 it gets 300, and the columns together become wider than the viewport.
    FFillColumn->SetWidth(qMax(FFillMinWidth, FView->viewport()->width() - others));
}

// Replaces the present columns with one for each visible field. A display width counts 8 pixels a
// character, so 20 gives 160; a field without one gets 100.
void TDBGrid::CreateColumnsFromFields()
{
    ClearColumns();
    TDataSet* ds = DataSet();
    if (!ds)
        return;
    for (TField* f : ds->FieldList())
        if (f->Visible())
            AddColumn(objectName() + f->FieldName(), f->FieldName(), f->DisplayLabel(),
                      f->DisplayWidth() > 0 ? f->DisplayWidth() * 8 : 100);
}

// Besides closing the cells, read-only changes what keys mean: HandleKey then leaves Enter and Tab
// alone and lets typed characters search, if FIncSearch is on. The triggers restored for an
// editable grid are the same set as in the constructor.
void TDBGrid::SetReadOnly(bool readOnly)
{
    FReadOnly = readOnly;
    FView->setEditTriggers(readOnly
                               ? QAbstractItemView::NoEditTriggers
                               : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    if (readOnly)
        FView->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void TDBGrid::UpdateColumnGeometry(TGridColumn* column)
{
    const int i = FColumns.indexOf(column);
    if (i >= 0)
        FView->setColumnHidden(i, !column->Visible());
    LayoutFooter();
}

// Turns the dataset's record number, which counts from 1, into a grid row, which counts from 0:
// RecNo 3 is row 2. -1 means there is no current row.
int TDBGrid::CurrentDataRow() const
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return -1;
    const int recNo = ds->RecNo();
    if (recNo > 0)
        return recNo - 1;
    if (ds->State() == dsInsert)
        return FModel->rowCount() - 1;
    return -1;
}

QVariant TDBGrid::RowValue(int row, const QString& fieldName) const
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || row < 0)
        return {};
    TField* field = ds->FindField(fieldName);
    if (!field)
        return {};
    const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
    // The current row is read from the field, which already holds input that has not been posted.
    // Other rows are read from the dataset by row number.
    if (row == CurrentDataRow() && (editing || ds->State() == dsBrowse))
        return field->AsVariant();
    // Reached by the row of an insertion when it is not the current one; it has no stored record
    // to read.
    if (row >= ds->RecordCount())
        return {};
    return ds->RowValue(row, field->Index());
}

QString TDBGrid::DisplayText(int row, TGridColumn* column) const
{
    QString text;
    if (column->Kind() == TColumnKind::ckLookup) {
        text = column->LookupText(RowValue(row, column->FieldName()));
    } else if (TField* field = column->Field()) {
        // A format set on the column takes precedence over the field's own.
        const QString format =
            column->DisplayFormat().isEmpty() ? field->DisplayFormat() : column->DisplayFormat();
        text = CellDisplayText(RowValue(row, column->FieldName()), field->DataType(), format);
    }
    // The hook runs last and can replace the text made so far, for look-up columns and for columns
    // without a field as well.
    if (column->OnGetDisplayText)
        column->OnGetDisplayText(column, row, text);
    return text;
}

bool TDBGrid::MoveToRow(int row)
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return false;
    // Tested before the range check because the row being inserted lies beyond RecordCount and
    // would be refused below. It also leaves the cursor, and with it a pending edit, untouched
    // when there is nowhere to go.
    if (row == CurrentDataRow())
        return true;
    if (row < 0 || row >= ds->RecordCount())
        return false;
    ds->SetRecNo(row + 1);
    return true;
}

// The one way into a field from the grid: text is converted, the column's OnValidate may change or
// refuse it, and only then does the cursor move and the dataset go into edit state. A refused
// value therefore leaves both as they were. False means the value was not taken.
bool TDBGrid::WriteCell(int row, TGridColumn* column, QVariant value)
{
    TDataSet* ds = DataSet();
    TField* field = column->Field();
    if (!ds || !ds->Active() || !field || FReadOnly || column->ReadOnly() || field->ReadOnly())
        return false;
    const TFieldType type = field->DataType();
    // Typed text becomes the field's kind of value before the hook sees it.
    if (value.typeId() == QMetaType::QString && column->Kind() != TColumnKind::ckLookup) {
        const QString text = value.toString();
        // Blank text becomes a null value, which empties the field below. Text that cannot be read
        // stays text on purpose: OnValidate still gets it and may put a proper value in its place,
        // and what is still text after that is refused.
        if (IsNumericType(type)) {
            double number = 0;
            if (text.trimmed().isEmpty())
                value = QVariant();
            else if (TryReadTypedNumber(text, number))
                value = number;
        } else if (IsDateType(type)) {
            TDateTime date = EmptyDate;
            if (ParseDateText(text, date))
                value = date;
        }
    }
    bool accept = true;
    if (column->OnValidate) {
        // OnValidate may write another cell, which comes back into this method, so the outer row
        // is saved and restored instead of being reset. It is restored on an exception too; that
        // exception then leaves WriteCell, since the handlers further down do not cover the hook.
        const int outer = std::exchange(FValidatingRow, row);
        try {
            column->OnValidate(column, value, accept);
        } catch (...) {
            FValidatingRow = outer;
            throw;
        }
        FValidatingRow = outer;
    }
    if (!accept)
        return false;
    // This applies to look-up cells as well, whose text is not converted above: the key for a
    // number field has to arrive as a number.
    if (IsNumericType(type) && value.isValid() && value.typeId() == QMetaType::QString)
        return false; // still not a number
    if (IsDateType(type) && value.isValid() && value.typeId() == QMetaType::QString)
        return false;
    try {
        if (!MoveToRow(row))
            return false;
        // Only a browsing dataset needs Edit; one already editing or inserting goes on with the
        // same row, so several cells can be filled before it is posted.
        if (ds->State() == dsBrowse)
            ds->Edit();
        if (!value.isValid() || value.isNull()) {
            field->Clear();
        } else if (IsDateType(type) && column->Kind() != TColumnKind::ckLookup) {
            const TDateTime date = value.toDouble();
            // The empty date is a marker and not a day to store, so it empties the field.
            if (date == EmptyDate)
                field->Clear();
            else
                field->SetAsDateTime(date);
        } else if (IsNumericType(type) && (type == ftFloat || type == ftCurrency)) {
            field->SetAsFloat(value.toDouble());
        } else if (type == ftBoolean) {
            // As text, only "true" in whatever case and "1" mean true; other text, "yes" for
            // example, stores false.
            field->SetAsBoolean(value.typeId() == QMetaType::QString
                                    ? value.toString().compare(QStringLiteral("true"), Qt::CaseInsensitive) ==
                                              0 ||
                                          value.toString() == QLatin1String("1")
                                    : value.toBool());
        } else {
            field->SetAsVariant(value);
        }
        // Runs after the field has its value and before the post, so what the hook changes in
        // other fields of the row goes into the same post.
        if (column->OnChange)
            column->OnChange(column);
        // The state is asked again because OnChange may itself have posted or cancelled the row.
        if (column->ImmediatePost() && (ds->State() == dsEdit || ds->State() == dsInsert))
            ds->Post();
    } catch (const EAbort&) {
        // An abort ends the write without a message, as whoever raised it wanted no more said.
        // Other errors, from the move, the field or the post, are shown to the user; the caller
        // gets false in both cases.
        return false;
    } catch (const Exception& e) {
        TModalHub::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        return false;
    }
    return true;
}

bool TDBGrid::SetCellText(int row, TGridColumn* column, const QString& text)
{
    // The text goes in as a string, so it is read just as if it had been typed into the cell.
    return column && WriteCell(row, column, text);
}

bool TDBGrid::SetCellValue(int row, TGridColumn* column, const QVariant& value)
{
    return column && WriteCell(row, column, value);
}

void TDBGrid::ClickButton(int row, TGridColumn* column)
{
    if (!column || column->Kind() != TColumnKind::ckButton || !column->ShowButtons)
        return;
    try {
        // The clicked row is made current before the handler runs, because the handler gets only
        // the column and has to take the row from the dataset. If the row cannot be reached, the
        // click does nothing.
        if (!MoveToRow(row))
            return;
        SetFocusedColumn(column);
        if (column->OnButtonClick)
            column->OnButtonClick(column);
    } catch (const EAbort&) {
    }
}

void TDBGrid::ToggleCheck(int row, TGridColumn* column)
{
    if (!column || column->Kind() != TColumnKind::ckCheck)
        return;
    // Goes through the model as a mouse click does. The present state comes from the model too, so
    // a tick computed by OnGetDisplayText is turned over from what the user sees.
    const QModelIndex index = FModel->index(row, FColumns.indexOf(column));
    const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    FModel->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void TDBGrid::OnLayoutChanged()
{
    FModel->Reset();
    SyncCurrentFromDataSet();
    ScheduleSummaries(true);
}

void TDBGrid::OnDataChanged()
{
    if (FUpdateDepth > 0)
        return;
    // The model has to know the new number of rows before the current cell is placed, since the
    // target may be a row just added.
    FModel->RowsChanged();
    SyncCurrentFromDataSet();
    ScheduleSummaries(true);
}

void TDBGrid::OnFieldChanged(TField*)
{
    if (FUpdateDepth > 0)
        return;
    const int row = CurrentDataRow();
    // The whole row is announced, not only the changed field's cell, because other columns may
    // compute their text from that field.
    if (row >= 0 && row < FModel->rowCount() && !FColumns.isEmpty())
        emit FModel->dataChanged(FModel->index(row, 0), FModel->index(row, int(FColumns.size()) - 1));
    // Only the edited row has changed, and the stored part of each summary leaves that row out, so
    // it can be used again.
    ScheduleSummaries(false);
}

void TDBGrid::OnCurrentRowChanged()
{
    if (FUpdateDepth > 0)
        return;
    if (FModel->rowCount() != DataSetRowCount(DataSet()))
        FModel->Reset();
    SyncCurrentFromDataSet();
}

// Puts the view on the dataset's current row and keeps the column. With no current column, or a
// hidden one, the first visible column is taken.
void TDBGrid::SyncCurrentFromDataSet()
{
    const int row = CurrentDataRow();
    const int previous = FLastRow;
    int col = FView->currentIndex().isValid() ? FView->currentIndex().column() : -1;
    if (col < 0 || (col < FColumns.size() && !FColumns[col]->Visible())) {
        col = -1;
        for (int i = 0; i < FColumns.size(); ++i)
            if (FColumns[i]->Visible()) {
                col = i;
                break;
            }
    }
    FSyncing = true;
    if (row >= 0 && row < FModel->rowCount() && col >= 0)
        FView->setCurrentIndex(FModel->index(row, col));
    FSyncing = false;
    // Stored before the hook runs, so if the hook moves the cursor again, the nested call reports
    // the right previous row. The hook is not called when the row number is unchanged.
    FLastRow = row;
    if (row != previous && OnFocusedRowChanged)
        OnFocusedRowChanged(this, previous, row);
}

// Takes a move made in the view to the dataset. Moves made by SyncCurrentFromDataSet come through
// here as well and are skipped by FSyncing.
void TDBGrid::ViewCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (FSyncing)
        return;
    TGridColumn* newColumn = FColumns.value(current.column());
    TGridColumn* oldColumn = FColumns.value(previous.column());
    if (current.isValid() && current.row() != CurrentDataRow()) {
        const int before = CurrentDataRow();
        bool moved = false;
        try {
            moved = MoveToRow(current.row());
        } catch (const EAbort&) {
        } catch (const Exception& e) {
            TModalHub::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        }
        if (!moved) {
            // The dataset refused to leave its row, so the view goes back to it. FSyncing is set
            // so that this step back is not taken for another move by the user. Without a previous
            // cell its column is -1, and column 0 is used.
            FSyncing = true;
            if (before >= 0)
                FView->setCurrentIndex(FModel->index(before, qMax(0, previous.column())));
            FSyncing = false;
            return;
        }
        // The cursor's own signal already reported the row move.
    }
    if (newColumn != oldColumn && OnFocusedColumnChanged)
        OnFocusedColumnChanged(this, oldColumn, newColumn);
    FLastColumn = newColumn;
}

int TDBGrid::FocusedRow() const
{
    return CurrentDataRow();
}

void TDBGrid::SetFocusedRow(int row)
{
    if (MoveToRow(row))
        SyncCurrentFromDataSet();
}

TGridColumn* TDBGrid::FocusedColumn() const
{
    return FColumns.value(FView->currentIndex().column());
}

void TDBGrid::SetFocusedColumn(TGridColumn* column)
{
    const int col = FColumns.indexOf(column);
    const int row = CurrentDataRow();
    if (col < 0 || row < 0)
        return;
    // The row comes from the dataset, so this changes only the column; the focus hook then runs
    // from ViewCurrentChanged.
    FView->setCurrentIndex(FModel->index(row, col));
}

void TDBGrid::FocusFirstColumn(int row)
{
    // A negative row means staying on the current one.
    if (row >= 0 && !MoveToRow(row))
        return;
    for (TGridColumn* c : FColumns)
        if (c->Visible() && c->TabStop) {
            SetFocusedColumn(c);
            return;
        }
}

// Goes to the next visible column with TabStop, then on to the first one of the next row. With
// three columns where the middle one has no TabStop, the first is followed by the third. False
// means the last row's cells are used up.
bool TDBGrid::FocusNextCell()
{
    const int row = CurrentDataRow();
    int col = FView->currentIndex().column();
    for (int i = col + 1; i < FColumns.size(); ++i)
        if (FColumns[i]->Visible() && FColumns[i]->TabStop) {
            SetFocusedColumn(FColumns[i]);
            return true;
        }
    if (row + 1 >= FModel->rowCount())
        return false;
    FocusFirstColumn(row + 1);
    return true;
}

void TDBGrid::ShowEditor()
{
    const QModelIndex index = FView->currentIndex();
    if (index.isValid())
        static_cast<TCellTable*>(FView)->OpenCell(index);
}

QWidget* TDBGrid::ActiveEditor() const
{
    return static_cast<TGridDelegate*>(FView->itemDelegate())->OpenEditor();
}

// Finds the widget that really takes the keys of the open cell: the list's view while a look-up
// list is down, the look-up box's text part otherwise, and for a plain editor its focus proxy if
// it has one. Null means no cell is open.
QWidget* TDBGrid::EditorKeyTarget() const
{
    if (TDBLookupBox* box = LookupEditor())
        return box->DroppedDown() && box->ListGrid() ? box->ListGrid()->View()
                                                     : static_cast<QWidget*>(box->EditWidget());
    QWidget* editor = ActiveEditor();
    return editor && editor->focusProxy() ? editor->focusProxy() : editor;
}

TDBLookupBox* TDBGrid::LookupEditor() const
{
    return qobject_cast<TDBLookupBox*>(ActiveEditor());
}

bool TDBGrid::DropDownLookupCell()
{
    TGridColumn* column = FocusedColumn();
    if (!column || column->Kind() != TColumnKind::ckLookup)
        return false;
    if (!LookupEditor())
        ShowEditor();
    // Asked again after ShowEditor because the cell may have refused its editor, for example
    // through OnEditing.
    TDBLookupBox* box = LookupEditor();
    if (!box)
        return false;
    box->setFocus();
    box->DropDown();
    return box->DroppedDown();
}

bool TDBGrid::LookupCellKey(QKeyEvent* key)
{
    TGridColumn* column = FocusedColumn();
    if (FReadOnly || !column || column->Kind() != TColumnKind::ckLookup)
        return false;
    const int k = key->key();
    const bool typed = IsTypedCharacter(key);
    // F4 and Alt+Down open the list without typing anything; a typed character opens it and is
    // then handed to the box as the start of the search.
    const bool drop = k == Qt::Key_F4 || (k == Qt::Key_Down && (key->modifiers() & Qt::AltModifier));
    if (!typed && !drop)
        return false;
    if (!DropDownLookupCell())
        return true; // the cell refused its editor (and said why): the key is spent
    if (typed)
        LookupEditor()->TypeText(key->text());
    return true;
}

// Writes the open cell to its field and closes the editor. The row itself is posted only if the
// column posts immediately.
void TDBGrid::PostEditor()
{
    static_cast<TGridDelegate*>(FView->itemDelegate())->Commit();
}

// Offered keys from the grid's event filter, from the delegate's filter on open editors and from
// the look-up box. OnKeyDown comes first and can claim a key. True means the key is spent and must
// go no further.
bool TDBGrid::HandleKey(QKeyEvent* key)
{
    bool handled = false;
    if (OnKeyDown)
        OnKeyDown(this, key, handled);
    if (handled)
        return true;
    const int k = key->key();
    auto* delegate = static_cast<TGridDelegate*>(FView->itemDelegate());
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab) && !FReadOnly) {
        // The value is written while its row is still current; only then does the focus move. The
        // key is spent even at the last cell, so it does not leave the grid.
        if (delegate->Editing())
            delegate->Commit();
        FocusNextCell();
        return true;
    }
    if (FReadOnly && FIncSearch && IsTypedCharacter(key)) {
        // The program's clock, which tests fix: a slow machine between two typed keys must not
        // split what a test types into two searches.
        const qint64 now = std::llround(Now() * MSecsPerDay);
        // A pause of more than 1500 ms starts a new search: "a" and then "b" 800 ms later look for
        // "ab", but after 2000 ms for "b" alone.
        if (now - FLastSearchKeyMs > 1500)
            FSearchText.clear();
        FLastSearchKeyMs = now;
        // IncrementalSearch keeps the longer text only when it finds something. After "Mo", a
        // mistyped "x" leaves "Mo" in place, and an "n" typed next looks for "Mon".
        IncrementalSearch(FSearchText + key->text());
        return true;
    }
    // Escape is used up only while there is a search text to clear; the next one goes on, for
    // instance to close a window.
    if (FReadOnly && k == Qt::Key_Escape && !FSearchText.isEmpty()) {
        FSearchText.clear();
        return true;
    }
    return false;
}

bool TDBGrid::HandKeyToEditor(QWidget* target, QKeyEvent* key)
{
    // The key may have effects that destroy the grid, so its flag is touched afterwards only if
    // the grid still exists. The flag is needed because a key the editor leaves unused travels
    // back up to the grid, which would otherwise hand it over again without end.
    const QPointer<TDBGrid> alive(this);
    FHandingKey = true;
    QKeyEvent again(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                    ushort(key->count()));
    QCoreApplication::sendEvent(target, &again);
    if (alive)
        FHandingKey = false;
    return true;
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == FView || watched == FView->viewport()) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A key that reaches the grid while a cell is open was typed before the cell's editor
        // (or its list) took the focus: the first key of a burst opened the cell, the rest were
        // already queued for the grid. They go on to the editor, in the order typed. A key the
        // editor leaves comes back up here, and is then the grid's.
        if (!FHandingKey)
            if (QWidget* target = EditorKeyTarget(); target && target != watched)
                return HandKeyToEditor(target, key);
        // HandleKey goes first, so the window's OnKeyDown can claim a key before a look-up cell
        // uses it to open its list.
        if (HandleKey(key) || LookupCellKey(key))
            return true;
        // A typed key opens the cell itself and is its first character, also while a click on the
        // cell still waits to open it (the view drops keys typed in that wait).
        if (!FHandingKey && !FReadOnly && IsTypedCharacter(key) && FocusedColumn()) {
            // If the cell refuses its editor there is no target, and the key is left to the view.
            ShowEditor();
            if (QWidget* target = EditorKeyTarget())
                return HandKeyToEditor(target, key);
        }
        return false;
    }
    if (watched == FView && event->type() == QEvent::KeyRelease && OnKeyUp)
        OnKeyUp(this, static_cast<QKeyEvent*>(event));
    if (watched == FView && event->type() == QEvent::Resize)
        LayoutFooter();
    if (watched == FView->viewport() && event->type() == QEvent::Resize)
        FillRoom();
    return QWidget::eventFilter(watched, event);
}

bool TDBGrid::IncrementalSearch(const QString& text)
{
    TDataSet* ds = DataSet();
    // The column the grid is sorted by is searched, wherever the focus is; only an unsorted grid
    // searches the focused column.
    TGridColumn* column = FSortColumn ? FSortColumn : FocusedColumn();
    if (!ds || !ds->Active() || !column || text.isEmpty())
        return false;
    // A plain text field is searched by the dataset (fast on large tables); otherwise the text
    // shown is what is searched, walking the rows from the first.
    TField* field = column->Field();
    if (field && field->FieldKind() == fkData && field->DataType() == ftString && !column->OnGetDisplayText &&
        column->Kind() == TColumnKind::ckText) {
        if (!ds->Locate(field->FieldName(), text, loCaseInsensitive | loPartialKey))
            return false;
        FSearchText = text;
        SyncCurrentFromDataSet();
        return true;
    }
    const int n = ds->RecordCount();
    for (int r = 0; r < n; ++r) {
        // The first row from the top wins, not the next one after the current row. Each row's text
        // is built for the comparison, so on a large dataset this is the slow way.
        if (DisplayText(r, column).startsWith(text, Qt::CaseInsensitive)) {
            FSearchText = text;
            SetFocusedRow(r);
            return true;
        }
    }
    return false;
}

void TDBGrid::HeaderClicked(int section)
{
    TGridColumn* column = FColumns.value(section);
    if (!column)
        return;
    // A column with its own header hook does not sort by itself; the hook decides what the click
    // means.
    if (column->OnHeaderClick) {
        column->OnHeaderClick(column);
        return;
    }
    if (!FSortingAllowed)
        return;
    // The first click on a column sorts ascending, another click on the same column turns the
    // order round.
    SortBy(column, column == FSortColumn ? !FSortDescending : false);
}

// The order comes from OnSort if it is set, else from the table's index fields, as in "CITY DESC"
// for a descending CITY. A dataset that is neither is left alone, and so is the sort mark in the
// header, because nothing was sorted.
void TDBGrid::SortBy(TGridColumn* column, bool descending)
{
    if (!column || column->FieldName().isEmpty())
        return;
    if (OnSort) {
        OnSort(column, descending);
    } else if (auto* table = qobject_cast<TTable*>(DataSet())) {
        TField* field = column->Field();
        // Only a field stored in the table can be part of its order; a calculated or look-up field
        // cannot.
        if (!field || field->FieldKind() != fkData)
            return;
        table->CheckBrowseMode();
        table->SetIndexFieldNames(column->FieldName() + (descending ? QStringLiteral(" DESC") : QString()));
    } else {
        return;
    }
    FSortColumn = column;
    FSortDescending = descending;
    FView->horizontalHeader()->setSortIndicatorShown(true);
    FView->horizontalHeader()->setSortIndicator(FColumns.indexOf(column),
                                                descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The number of rows is the same but their order is not, so the model is reset outright and
    // the dataset's record is found again at its new row.
    FModel->Reset();
    SyncCurrentFromDataSet();
}

// ---------------------------------------------------------------- footer

void TDBGrid::SetFooterVisible(bool visible)
{
    FFooter->setVisible(visible);
    LayoutFooter();
}

bool TDBGrid::FooterVisible() const
{
    // Asks for the footer's own hidden flag, as isVisible would answer false for as long as the
    // window has not been shown.
    return !FFooter->isHidden();
}

int TDBGrid::AddSummary(const TGridSummary& summary)
{
    // Summaries and labels are kept in step: the same index names both, and it is the number
    // returned here that SummaryValue and SummaryText expect.
    FSummaries.push_back(summary);
    auto* label = new QLabel(FFooter);
    label->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    FFooterLabels.append(label);
    RecalcSummaries();
    return int(FSummaries.size()) - 1;
}

void TDBGrid::ClearSummaries()
{
    FSummaries.clear();
    FSummaryValues.clear();
    FSummaryBases.clear();
    // A timer may still be pending; with the mark cleared it finds nothing to do.
    FSummariesDirty = false;
    qDeleteAll(FFooterLabels);
    FFooterLabels.clear();
}

// Each summary is one aggregate of the rows through the dataset, leaving out the row being edited,
// combined with the values the edited or inserted row shows: a typed value changes only that part.
// Where the dataset cannot aggregate (calculated fields, a query's own rows) the rows are read.
QVariant TDBGrid::ComputeSummary(size_t index)
{
    const TGridSummary& s = FSummaries[index];
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active())
        return {};
    // A count without a field counts the rows shown, so a row being inserted is included.
    if (s.Kind == TSummaryKind::skCount && s.FieldName.isEmpty())
        return FModel->rowCount();
    TField* field = s.FieldName.isEmpty() ? nullptr : ds->FindField(s.FieldName);
    if (!field)
        return {};
    const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
    // While a stored row is edited it is kept out of the aggregate, because its values are added
    // from the field below. An inserted row is not stored yet, so nothing has to be left out.
    const qint64 except = ds->State() == dsEdit ? ds->GetBookmark().RowId : 0;
    TSummaryBase& base = FSummaryBases[index];
    // The aggregate is asked for again only when it was marked invalid or another row is being
    // edited. Counting works for all field types, the other kinds need a numeric one.
    if (!base.Valid || base.ExceptRowId != except) {
        base.ExceptRowId = except;
        base.Valid = field->FieldKind() == fkData &&
                     (s.Kind == TSummaryKind::skCount || IsNumericType(field->DataType())) &&
                     ds->AggregateField(s.FieldName, base.Rows, except);
        if (!base.Valid)
            return ScanSummary(s);
    }
    TFieldAggregate a = base.Rows;
    // With stored rows of count 2, sum 30, minimum 10 and maximum 20, a typed 5 gives count 3, sum
    // 35, minimum 5 and an average of about 11.67. A null adds nothing, so an emptied cell drops
    // out of the average instead of counting as 0.
    if (const QVariant v = editing ? field->AsVariant() : QVariant(); v.isValid() && !v.isNull()) {
        const double d = v.toDouble();
        a.Min = a.Count == 0 ? d : qMin(a.Min, d);
        a.Max = a.Count == 0 ? d : qMax(a.Max, d);
        a.Sum += d;
        ++a.Count;
        // Filled is what a count shows: unlike Count it passes over empty strings.
        if (v.typeId() != QMetaType::QString || !v.toString().isEmpty())
            ++a.Filled;
    }
    switch (s.Kind) {
    case TSummaryKind::skCount:
        return a.Filled;
    case TSummaryKind::skSum:
        // Without values the result is empty and not 0, so the footer shows nothing instead of a
        // false total.
        return a.Count ? QVariant(a.Sum) : QVariant();
    case TSummaryKind::skAverage:
        return a.Count ? QVariant(a.Sum / double(a.Count)) : QVariant();
    case TSummaryKind::skMax:
        return a.Count ? QVariant(a.Max) : QVariant();
    case TSummaryKind::skMin:
        return a.Count ? QVariant(a.Min) : QVariant();
    }
    return {};
}

// Computes one summary by reading the shown rows, the edited one included. Nulls are skipped, and
// for a count empty strings too, as in the aggregated way.
QVariant TDBGrid::ScanSummary(const TGridSummary& s) const
{
    const int n = FModel->rowCount();
    int count = 0;
    double sum = 0, best = 0;
    for (int r = 0; r < n; ++r) {
        const QVariant v = RowValue(r, s.FieldName);
        if (!v.isValid() || v.isNull())
            continue;
        if (s.Kind == TSummaryKind::skCount) {
            if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
                continue;
            ++count;
            continue;
        }
        const double d = v.toDouble();
        // The first value starts the comparison; starting from 0 would give a wrong maximum when
        // all values are negative.
        if (count == 0)
            best = d;
        else if (s.Kind == TSummaryKind::skMax)
            best = qMax(best, d);
        else if (s.Kind == TSummaryKind::skMin)
            best = qMin(best, d);
        sum += d;
        ++count;
    }
    switch (s.Kind) {
    case TSummaryKind::skCount:
        return count;
    case TSummaryKind::skSum:
        return count ? QVariant(sum) : QVariant();
    case TSummaryKind::skAverage:
        return count ? QVariant(sum / count) : QVariant();
    default:
        return count ? QVariant(best) : QVariant();
    }
}

void TDBGrid::ScheduleSummaries(bool rowsChanged)
{
    if (FSummaries.empty())
        return;
    // The stored part has to be asked for again only if rows may have changed. Typing into the
    // current row passes false and costs no new aggregate.
    if (rowsChanged)
        for (auto& base : FSummaryBases)
            base.Valid = false;
    FSummariesDirty = true;
    if (FSummariesScheduled)
        return;
    FSummariesScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the work, so a change made by OnAfterSummary can schedule the next round.
        // Many changes in one go are gathered into a single computation, and the timer dies with
        // the grid.
        FSummariesScheduled = false;
        FlushSummaries();
    });
}

void TDBGrid::FlushSummaries()
{
    if (!FSummariesDirty)
        return;
    // Must be cleared first: UpdateFooter reads each value through SummaryValue, which calls this
    // method again and would otherwise never end.
    FSummariesDirty = false;
    FSummaryBases.resize(FSummaries.size());
    FSummaryValues.clear();
    for (size_t i = 0; i < FSummaries.size(); ++i)
        FSummaryValues.push_back(ComputeSummary(i));
    UpdateFooter();
    if (OnAfterSummary)
        OnAfterSummary(this);
}

// Computes at once instead of waiting for the timer and asks for the stored part anew as well.
void TDBGrid::RecalcSummaries()
{
    if (FSummaries.empty())
        return;
    for (auto& base : FSummaryBases)
        base.Valid = false;
    FSummariesDirty = true;
    FlushSummaries();
}

QVariant TDBGrid::SummaryValue(int index) const
{
    // A reader does not get a stale value: a pending computation is carried out here instead of
    // waiting for the timer.
    const_cast<TDBGrid*>(this)->FlushSummaries();
    return index >= 0 && index < int(FSummaryValues.size()) ? FSummaryValues[index] : QVariant();
}

QString TDBGrid::SummaryText(int index) const
{
    if (index < 0 || index >= int(FSummaries.size()))
        return {};
    const QVariant v = SummaryValue(index);
    if (!v.isValid())
        return {};
    const TGridSummary& s = FSummaries[index];
    if (s.Kind == TSummaryKind::skCount)
        return s.Format.isEmpty() ? QString::number(v.toInt()) : CellDisplayText(v, ftInteger, s.Format);
    return CellDisplayText(v, ftFloat, s.Format);
}

void TDBGrid::UpdateFooter()
{
    for (int i = 0; i < FFooterLabels.size(); ++i)
        FFooterLabels[i]->setText(SummaryText(i));
    LayoutFooter();
}

void TDBGrid::LayoutFooter()
{
    if (FFooter->isHidden())
        return;
    // The labels lie in the footer, the sections in the view's viewport, so the row header and the
    // frame are added. A section at 100 with a row header of 12 and a frame of 1 starts at 113;
    // its label is put at 115, and for a column of 80 is 74 wide.
    const int offset = FView->verticalHeader()->isHidden() ? 0 : FView->verticalHeader()->width();
    for (int i = 0; i < FFooterLabels.size() && i < int(FSummaries.size()); ++i) {
        const TGridSummary& s = FSummaries[i];
        // A column name given in the summary decides where it is shown; without one it goes under
        // the first column of its field. If that column is missing or hidden, the label is hidden.
        TGridColumn* column =
            s.ColumnName.isEmpty() ? ColumnByField(s.FieldName) : ColumnByName(s.ColumnName);
        QLabel* label = FFooterLabels[i];
        const int section = column ? FColumns.indexOf(column) : -1;
        if (section < 0 || !column->Visible()) {
            label->hide();
            continue;
        }
        const int x =
            FView->horizontalHeader()->sectionViewportPosition(section) + offset + FView->frameWidth();
        label->setGeometry(x + 2, 2, qMax(0, column->Width() - 6), FFooter->height() - 4);
        const QVariant align = FModel->data(FModel->index(0, section), Qt::TextAlignmentRole);
        label->setAlignment(s.Kind == TSummaryKind::skCount ? Qt::AlignLeft | Qt::AlignVCenter
                                                            : Qt::AlignRight | Qt::AlignVCenter);
        (void)align;
        label->show();
    }
}

// ---------------------------------------------------------------- updates and layout

void TDBGrid::BeginUpdate()
{
    // Calls may be nested; only the outermost one stops the painting. Meanwhile data, field and
    // cursor signals are ignored, whereas a layout change is still followed.
    if (FUpdateDepth++ == 0)
        FView->setUpdatesEnabled(false);
}

void TDBGrid::EndUpdate()
{
    // An EndUpdate without its BeginUpdate is ignored, and inner ones only count down. The last
    // one makes up for the ignored signals with a full reset.
    if (FUpdateDepth == 0 || --FUpdateDepth > 0)
        return;
    FView->setUpdatesEnabled(true);
    FModel->Reset();
    SyncCurrentFromDataSet();
    ScheduleSummaries(true);
}

void TDBGrid::SaveLayout(const QString& iniPath) const
{
    TMemIniFile ini(iniPath);
    // Old sections are removed first, so columns the grid no longer has do not linger in the file.
    // Column names share the file with the section "Grid" written below, so no column may bear
    // that name.
    for (const QString& section : ini.ReadSections())
        ini.EraseSection(section);
    for (int i = 0; i < FColumns.size(); ++i) {
        const TGridColumn* c = FColumns[i];
        ini.WriteInteger(c->objectName(), QStringLiteral("Index"), i);
        ini.WriteInteger(c->objectName(), QStringLiteral("Width"), c->Width());
        ini.WriteBool(c->objectName(), QStringLiteral("Visible"), c->Visible());
    }
    const QString grid = QStringLiteral("Grid");
    ini.WriteString(grid, QStringLiteral("SortColumn"), FSortColumn ? FSortColumn->objectName() : QString());
    ini.WriteBool(grid, QStringLiteral("SortDescending"), FSortDescending);
    ini.UpdateFile();
}

// Puts back widths, visibility, order and sorting, in that order. False means there was no
// readable layout and the columns are unchanged.
bool TDBGrid::RestoreLayout(const QString& iniPath)
{
    if (!QFile::exists(iniPath))
        return false;
    std::unique_ptr<TMemIniFile> file;
    try {
        file = std::make_unique<TMemIniFile>(iniPath);
    } catch (const Exception&) {
        return false;
    }
    TMemIniFile& ini = *file;
    struct TSaved {
        TGridColumn* Column;
        int Index;
    };
    QList<TSaved> order;
    for (int i = 0; i < FColumns.size(); ++i) {
        TGridColumn* c = FColumns[i];
        const QString section = c->objectName();
        // A column the file does not know gets an index from 1000 up, which puts it behind the
        // saved ones in its present order. With A saved at 1, B at 0 and C unknown at position 2,
        // the indexes are 1, 0 and 1002, and the result is B, A, C.
        order.append({c, ini.ReadInteger(section, QStringLiteral("Index"), 1000 + i)});
        if (ini.ValueExists(section, QStringLiteral("Width")))
            c->SetWidth(ini.ReadInteger(section, QStringLiteral("Width"), c->Width()));
        if (ini.ValueExists(section, QStringLiteral("Visible")))
            c->SetVisible(ini.ReadBool(section, QStringLiteral("Visible"), true));
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const TSaved& a, const TSaved& b) { return a.Index < b.Index; });
    // Filled from the left: each column comes from position i or further right, so the places
    // already set are not disturbed. SetIndex carries the restored widths along.
    for (int i = 0; i < order.size(); ++i)
        order[i].Column->SetIndex(i);
    const QString sort = ini.ReadString(QStringLiteral("Grid"), QStringLiteral("SortColumn"), QString());
    const bool descending = ini.ReadBool(QStringLiteral("Grid"), QStringLiteral("SortDescending"), false);
    // Comes last so that the sort mark is set on the column's final position. A saved column that
    // no longer exists, or a grid that may not be sorted, is passed over.
    if (TGridColumn* c = sort.isEmpty() ? nullptr : ColumnByName(sort); c && FSortingAllowed)
        SortBy(c, descending);
    return true;
}
