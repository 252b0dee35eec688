/*
 * Implements a box that holds a key and shows the matching text from a list dataset, the shared
 * list layouts it drops down, and an item delegate that puts the same box into table cells. A key
 * arrives from the linked field or from a caller, and the shown text is looked up again from it
 * each time. The open list is a grid over the list dataset itself, so moving in the grid moves
 * that dataset's cursor, and accepting reads the key from the current row. Opening may put up to
 * two filters on the dataset, which closing takes off in reverse order. While the list is down its
 * grid has the keys; otherwise the box's text field gets them through an event filter.
 */
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QTableView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QDebug>

// ---------------------------------------------------------------- view

// A list is read when it is needed: a box or cell whose list was never opened (or was closed by a
// reconnect) opens it, so what it offers never depends on which window opened the table before.
bool OpenLookupList(TDataSet* list)
{
    // A null list counts as one that cannot be opened, so callers can pass on a missing dataset
    // unchecked.
    if (!list)
        return false;
    if (list->Active())
        return true;
    // A failed open is logged and answered with false: the box then shows no text and its list
    // stays closed, instead of the exception leaving a load or a key handler.
    try {
        list->Open();
    } catch (const Exception& e) {
        qWarning().noquote() << "A look-up list could not be opened:" << e.Message();
        return false;
    }
    return list->Active();
}

TGridView::TGridView(QObject* owner, const QString& name, TDataSource* source, const QString& keyField)
    : QObject(owner), FDataSource(source), FKeyField(keyField)
{
    setObjectName(name);
}

TDataSet* TGridView::DataSet() const
{
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

// The returned reference points into FColumns, and adding another column can move the elements.
// Set the format and hooks of a column through it before the next AddColumn.
TGridView::TColumn& TGridView::AddColumn(const QString& name, const QString& fieldName,
                                         const QString& caption, int width, bool visible)
{
    TColumn c;
    c.Name = name;
    c.FieldName = fieldName;
    c.Caption = caption;
    c.Width = width;
    c.Visible = visible;
    FColumns.append(c);
    return FColumns.last();
}

// Returns the first match, or null. The pointer goes into FColumns and is good only until the
// columns change.
TGridView::TColumn* TGridView::ColumnByField(const QString& fieldName)
{
    for (TColumn& c : FColumns)
        if (c.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QStringList TGridView::ShownFields() const
{
    QStringList fields;
    for (const TColumn& c : FColumns)
        if (c.Visible)
            fields << c.FieldName;
    return fields;
}

// The grid gets copies of the columns and hooks, so later changes to the view do not reach a list
// that is already down. Hidden columns are added too.
void TGridView::ApplyTo(TDBGrid* grid) const
{
    grid->ClearColumns();
    // Read-only makes typing a search instead of an edit. Sorting stays off because it would go
    // through the order of the dataset, which other users of the list share.
    grid->SetReadOnly(true);
    grid->SetSortingAllowed(false);
    for (const TColumn& c : FColumns) {
        TGridColumn* column = grid->AddColumn(c.Name, c.FieldName, c.Caption, c.Width);
        column->SetVisible(c.Visible);
        column->SetDisplayFormat(c.DisplayFormat);
        column->OnGetDisplayText = c.OnGetDisplayText;
    }
    grid->OnCellStyle = OnCellStyle;
    // Comes last, so columns, formats and hooks are in place when the grid gets its rows.
    grid->SetDataSource(FDataSource);
}

namespace {

// A strip below a drop-down's list (the list grid stretches above it).
bool AddStripBelowList(QWidget* container, QWidget* strip)
{
    if (!container || !strip)
        return false;
    strip->setParent(container);
    if (auto* layout = qobject_cast<QVBoxLayout*>(container->layout()))
        layout->addWidget(strip);
    // Giving a widget a new parent hides it, so it has to be shown again explicitly.
    strip->show();
    return true;
}

// The box whose OnInitPopup is running, null at other times. As a QPointer it clears itself when
// that box is destroyed inside the hook.
QPointer<TDBLookupBox> DroppingDownBox;

// The rows a drop-down offers, as a filter condition: a row that would show nothing in any of the
// shown columns is a table's placeholder row for "none", which no one can tell from another or pick
// on purpose; the empty choice is made with Delete. A text column
// shows something when it is present and not empty, another when it is present. Empty when a shown
// column is none of the rows' own (every row is offered then).
QString LookupShownRowsCondition(TDataSet* list, const QStringList& shownFields)
{
    // One condition per shown field, joined with "or", so a row stays when at least one column
    // shows something. Two number fields QTY and PRICE give ("QTY" <> NULL) or ("PRICE" <> NULL).
    QStringList any;
    for (const QString& name : shownFields) {
        TField* field = list->FindField(name);
        // One such field drops the whole condition: a row could show something in just that
        // column, which a filter on the other fields would miss.
        if (!field || field->Calculated())
            return {};
        const QString quoted = QLatin1Char('"') + field->FieldName() + QLatin1Char('"');
        if (field->DataType() == TFieldType::ftString || field->DataType() == TFieldType::ftMemo)
            any << QStringLiteral("(%1 <> NULL and %1 <> '')").arg(quoted);
        else
            any << QStringLiteral("(%1 <> NULL)").arg(quoted);
    }
    return any.join(QLatin1String(" or "));
}

} // namespace

// Works between DropDown and CloseUp, while FContainer is set, and answers false otherwise. The
// strip becomes a child of the popup and is destroyed with it, so each drop-down needs a new one.
bool TGridView::AddToDropDown(QWidget* strip)
{
    return AddStripBelowList(FContainer, strip);
}

// ---------------------------------------------------------------- box

TDBLookupBox::TDBLookupBox(QWidget* parent, const QString& name)
    : QWidget(parent), FLink(new TFieldDataLink(this))
{
    if (!name.isEmpty())
        setObjectName(name);
    BuildDropDownRow(this, FEdit, FButton);
    // The text shows what the list has for the key and is not edited in place. Typed characters
    // are caught by the event filter and go to TypeText.
    FEdit->setReadOnly(true);
    FEdit->installEventFilter(this);
    setFocusProxy(FEdit); // focusing the box (Enter orders, first fields) focuses its text
    connect(FButton, &QToolButton::clicked, this, [this] {
        if (DroppedDown())
            CloseUp(false);
        else
            DropDown();
    });
    FLink->OnDataChange = [this] { Load(); };
}

// The popup goes with the box as its child, but a shared view can outlive both, so its pointer to
// the popup is cleared here.
TDBLookupBox::~TDBLookupBox()
{
    if (FPopup && FView)
        FView->FContainer = nullptr;
}

void TDBLookupBox::SetDataSource(TDataSource* source)
{
    FLink->SetDataSource(source);
}

void TDBLookupBox::SetDataField(const QString& field)
{
    FLink->SetFieldName(field);
}

TDataSource* TDBLookupBox::DataSource() const
{
    return FLink->DataSource();
}

// The box does not take ownership of a view given here, unlike the one SetListSource creates. The
// text is loaded again because it depends on the view.
void TDBLookupBox::SetListView(TGridView* view)
{
    FView = view;
    Load();
}

void TDBLookupBox::SetListSource(TDataSource* source, const QString& keyField, const QString& listFieldNames)
{
    // A second call replaces the box's own view, so pointers to the earlier one or its columns
    // must not be kept.
    delete FOwnView;
    FOwnView = new TGridView(this, objectName() + QStringLiteral("List"), source, keyField);
    // The usual code and name columns are captioned as words (a partner's code and name columns among
    // them); a window captions others itself.
    static const char* const words[][2] = {
        {"CODE", "Code"}, {"CUSTOMERNO", "Code"}, {"NAME", "Name"}, {"COMPANY", "Name"}};
    // For a box named Cust, "CODE;NAME" gives the columns CustListCODE and CustListNAME with the
    // captions Code and Name. A field outside the table keeps its own name as caption.
    for (const QString& f : listFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString caption = f;
        for (const auto& [field, word] : words)
            if (f.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                caption = QLatin1String(word);
        FOwnView->AddColumn(FOwnView->objectName() + f, f, caption);
    }
    FView = FOwnView;
    Load();
}

TDataSet* TDBLookupBox::ListDataSet() const
{
    return FView ? FView->DataSet() : nullptr;
}

QString TDBLookupBox::KeyField() const
{
    return FView ? FView->KeyFieldName() : QString();
}

QStringList TDBLookupBox::ListFields() const
{
    return FView ? FView->ShownFields() : QStringList();
}

// Opens the list when needed. The key is tested first, so a box without a key leaves a closed list
// closed.
QString TDBLookupBox::ListTextFor(const QVariant& key) const
{
    TDataSet* ds = ListDataSet();
    const QStringList fields = ListFields();
    if (fields.isEmpty() || !key.isValid() || key.isNull() || !OpenLookupList(ds))
        return {};
    return ds->Lookup(KeyField(), key, ShownField()).toString();
}

// The index is held within the shown fields: with two of them, 5 picks the second and -1 the
// first.
QString TDBLookupBox::ShownField() const
{
    const QStringList fields = ListFields();
    return fields.value(qBound(0, ListFieldIndex, int(fields.size()) - 1));
}

// Compares trimmed text with case ignored, so " ab1 " finds AB1, and the first of several equal
// codes wins. Unlike ListTextFor it does not open the list. An invalid value means no match.
QVariant TDBLookupBox::KeyOfCode(const QString& text) const
{
    TDataSet* ds = ListDataSet();
    const QString typed = text.trimmed();
    if (typed.isEmpty() || !ds || !ds->Active())
        return {};
    TField* key = ds->FindField(KeyField());
    TField* shown = ds->FindField(ShownField());
    if (!key || !shown)
        return {};
    const int n = ds->RecordCount();
    for (int r = 0; r < n; ++r)
        if (ds->RowValue(r, shown->Index()).toString().trimmed().compare(typed, Qt::CaseInsensitive) == 0)
            return ds->RowValue(r, key->Index());
    return {};
}

QString TDBLookupBox::DefaultUnknownCodeText(const QString& code)
{
    return QStringLiteral("There is no entry with the code %1").arg(code);
}

QVariant TDBLookupBox::KeyValue() const
{
    return FKey;
}

// Counts as a change like a choice by the user: it writes the linked field and runs OnChange, even
// when the key is the same. Read-only does not stop it.
void TDBLookupBox::SetKeyValue(const QVariant& key)
{
    WriteKey(key);
}

QString TDBLookupBox::Text() const
{
    return FEdit->text();
}

void TDBLookupBox::SetReadOnly(bool readOnly)
{
    FReadOnly = readOnly;
    FButton->setEnabled(!readOnly);
    // A box that can no longer be chosen from has no list open (it would hold the mouse and keys).
    if (readOnly && FPopup)
        CloseUp(false);
}

// With a data source the field decides the key, and a missing or null field empties it. Without
// one FKey stays and just its text is looked up again.
void TDBLookupBox::Load()
{
    if (FLink->DataSource()) {
        TField* f = FLink->Field();
        FKey = f && !f->IsNull() ? f->AsVariant() : QVariant();
        FButton->setEnabled(!FReadOnly && f && FLink->CanModify());
    }
    FEdit->setText(ListTextFor(FKey));
}

void TDBLookupBox::WriteKey(const QVariant& key)
{
    const bool empty = !key.isValid() || key.isNull();
    if (FLink->DataSource()) {
        // When the link refuses the write, key and text stay as they were and OnChange does not
        // run.
        if (!FLink->Write([&](TField* f) {
                if (empty)
                    f->Clear();
                else
                    f->SetAsVariant(key);
            }))
            return;
        // The key is read back, so FKey holds the value in the form the field keeps it.
        TField* f = FLink->Field();
        FKey = f && !f->IsNull() ? f->AsVariant() : QVariant();
    } else {
        FKey = empty ? QVariant() : key;
    }
    FEdit->setText(ListTextFor(FKey));
    if (OnChange)
        OnChange(this);
}

void TDBLookupBox::ClearKey()
{
    if (FReadOnly)
        return;
    WriteKey(QVariant());
}

QWidget* TDBLookupBox::DropDownContainer() const
{
    return FPopup;
}

TDBLookupBox* TDBLookupBox::DroppingDown()
{
    return DroppingDownBox.data();
}

bool TDBLookupBox::AddToDropDown(QWidget* strip)
{
    return AddStripBelowList(FPopup, strip);
}

// The popup is a child of its box, so the parent chain leads from a widget in the list up to the
// box. A widget of the box outside the popup, such as its text field, gives null.
TDBLookupBox* TDBLookupBox::OfDropDownWidget(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* box = qobject_cast<TDBLookupBox*>(w))
            return box->FPopup && box->FPopup->isAncestorOf(widget) ? box : nullptr;
    return nullptr;
}

void TDBLookupBox::DropDown()
{
    TDataSet* ds = ListDataSet();
    if (FReadOnly || FPopup || !FView || !OpenLookupList(ds))
        return;
    // Rows added since the list was read (another window's card, a quick-add) are offered too.
    if (ds->State() == dsBrowse)
        ds->Refresh();
    // Saves the list's own filter before anything else changes it. FShownRows saves the result
    // further down, so the two are nested.
    if (!ListFilter.isEmpty())
        FListFilter.Apply(ds, ListFilter);
    FPopup = new QFrame(this, Qt::Popup);
    FPopup->setObjectName(objectName() + QStringLiteral("DropDown"));
    FPopup->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(FPopup);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    FListGrid = new TDBGrid(FPopup, objectName() + QStringLiteral("Grid"));
    FView->ApplyTo(FListGrid);
    FListGrid->View()->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(FListGrid, 1);
    // Lets a hook that knows just the view reach the popup through TGridView::AddToDropDown.
    FView->FContainer = FPopup;
    FPopup->installEventFilter(this);
    FListGrid->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) { handled = ListKey(key); };
    // A click on a row chooses it.
    FListGrid->OnCellClick = [this](TDBGrid* grid, int row, TGridColumn*) {
        grid->SetFocusedRow(row);
        FTyped.clear();
        CloseUp(true);
    };
    // Puts the list on the current key before the hook runs, so the hook finds that row as the
    // current one.
    if (ds->Active() && FKey.isValid() && !FKey.isNull())
        ds->Locate(KeyField(), FKey);
    if (OnInitPopup) {
        // The previous box is kept and put back, so a drop-down opened from within another's hook
        // does not lose the outer one.
        const QPointer<TDBLookupBox> outer = DroppingDownBox;
        DroppingDownBox = this;
        OnInitPopup(this);
        DroppingDownBox = outer;
    }
    if (!FPopup)
        return; // the hook closed it
    // Whatever filter the list has now (ListFilter, its own, the hook's), the rows that would show
    // nothing are left out while it is down; it gets the filter it had back first as it closes.
    if (ds->State() == dsBrowse)
        if (const QString shown = LookupShownRowsCondition(ds, ListFields()); !shown.isEmpty()) {
            // A filter text that is switched off is ignored. The brackets keep an "or" in either
            // part from changing the meaning, and arg with both texts at once leaves a "%2" inside
            // the filter alone.
            const QString filter = ds->Filtered() ? ds->Filter().trimmed() : QString();
            FShownRows.Apply(ds,
                             filter.isEmpty() ? shown : QStringLiteral("(%1) and (%2)").arg(filter, shown));
        }
    // The hook may have filtered the list, which moves it to its first row: it stands on the key.
    if (ds->Active() && FKey.isValid() && !FKey.isNull())
        ds->Locate(KeyField(), FKey);
    // Visible columns of 80 and 200 give 2 + 80 + 200 = 282, so the popup is 302 wide, or as wide
    // as the box when that is wider.
    int width = 2;
    for (const TGridView::TColumn& c : FView->Columns())
        if (c.Visible)
            width += c.Width;
    FPopup->resize(qMax(this->width(), width + 20), 240);
    FPopup->move(mapToGlobal(QPoint(0, height())));
    FPopup->show();
    FListGrid->View()->setFocus();
}

void TDBLookupBox::CloseUp(bool accept)
{
    if (!FPopup)
        return;
    QFrame* popup = FPopup;
    // Cleared before anything else runs, so a nested CloseUp returns at once and a hook can open a
    // new list.
    FPopup = nullptr;
    TDataSet* ds = ListDataSet();
    QVariant chosen;
    bool haveChoice = false;
    // The key is taken while the filters are still on, because restoring them can move the cursor
    // to another row. An empty list gives no choice and leaves the key unchanged.
    if (accept && ds && ds->Active() && !ds->IsEmpty()) {
        if (TField* key = ds->FindField(KeyField())) {
            chosen = key->AsVariant();
            haveChoice = true;
        }
    }
    // Another box sharing the view may have registered its own popup by now, which must stay.
    if (FView && FView->FContainer == popup)
        FView->FContainer = nullptr;
    FListGrid = nullptr;
    // Without this, the hide below would queue another close through eventFilter.
    popup->removeEventFilter(this);
    popup->hide();
    // Deleted later because this often runs inside a key or click handler of the grid in the
    // popup.
    popup->deleteLater();
    // Last applied, first restored. If the list had filter A, ListFilter made it B and the shown
    // rows C, this goes back to B and then A; the other order would leave B on the list.
    FShownRows.Restore(ds);
    FListFilter.Restore(ds);
    FTyped.clear();
    if (haveChoice)
        WriteKey(chosen);
    else
        FEdit->setText(ListTextFor(FKey));
    // Runs after a choice and after a cancel alike, once the key and OnChange are done.
    if (OnCloseUp)
        OnCloseUp(this);
}

// Answers whether the caller may go on; false means the typed code was unknown. A full code match
// comes first. With highlighted set, as for Enter, a row found by its beginning is enough: typing
// 12 takes 120 if the search stands there and no code is 12.
bool TDBLookupBox::AcceptChoice(bool highlighted)
{
    if (!FPopup)
        return true;
    const QString typed = FTyped.trimmed();
    if (typed.isEmpty()) {
        CloseUp(true);
        return true;
    }
    const QVariant key = KeyOfCode(typed);
    if (!key.isValid() && highlighted && FTypedFound) {
        CloseUp(true);
        return true;
    }
    if (!key.isValid()) {
        // CloseUp clears FTyped, so the text is kept here to be typed again into a reopened list.
        const QString kept = FTyped;
        if (OnUnknownCode)
            OnUnknownCode(typed);
        else
            TModalHub::MessageDlg(DefaultUnknownCodeText(typed), TMsgDlgType::mtInformation, mbOK);
        // A window manager closes the open list when the message comes up; the code stays typed in
        // the open list all the same, to be mended or dropped with Esc.
        if (FPopup && !FPopup->isVisible())
            CloseUp(false);
        if (!FPopup)
            TypeText(kept);
        return false;
    }
    // CloseUp takes the key of the current row, so the cursor must first stand on the matched one.
    ListDataSet()->Locate(KeyField(), key);
    CloseUp(true);
    return true;
}

void TDBLookupBox::TypeText(const QString& text)
{
    if (FReadOnly)
        return;
    if (!FPopup)
        DropDown();
    // The list could not open, or its hook closed it: the text is dropped.
    if (!FPopup)
        return;
    // Text collects from key to key, so A and then B search for AB. FTypedFound keeps the outcome
    // for AcceptChoice.
    FTyped += text;
    FEdit->setText(FTyped);
    FTypedFound = IncrementalSearch(FTyped);
}

// Keys of the open list: typed text is kept and searched, Enter takes it, Tab takes it and goes on,
// Esc drops it; moving in the list chooses the row moved to.
bool TDBLookupBox::ListKey(QKeyEvent* key)
{
    const int k = key->key();
    const QString text = key->text();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // Handled even when the code is unknown, so the grid does not act on Enter as well.
        AcceptChoice(true);
        return true;
    }
    if (k == Qt::Key_Escape || k == Qt::Key_F4 || (k == Qt::Key_Up && (key->modifiers() & Qt::AltModifier))) {
        CloseUp(false);
        return true;
    }
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab) {
        // Taken, the key goes on as if the list had not been down: to the next field.
        if (AcceptChoice() && !(OnEditKey && OnEditKey(key))) {
            // Reached when no hook took the key. sendEvent delivers it before returning, so the
            // event can live on the stack.
            FEdit->setFocus();
            QKeyEvent again(QEvent::KeyPress, k, key->modifiers());
            QCoreApplication::sendEvent(FEdit, &again);
        }
        return true;
    }
    if (k == Qt::Key_Backspace) {
        FTyped.chop(1);
        FEdit->setText(FTyped);
        // With nothing left typed there is no search, and Enter takes the row the list stands on.
        FTypedFound = !FTyped.isEmpty() && IncrementalSearch(FTyped);
        return true;
    }
    if (IsTypedCharacter(key)) {
        TypeText(text);
        return true;
    }
    if (k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp || k == Qt::Key_PageDown ||
        k == Qt::Key_Home || k == Qt::Key_End) {
        // Dropping the typed text makes AcceptChoice go by the current row. The false below lets
        // the grid do the actual move.
        FTyped.clear();
        FEdit->setText(ListTextFor(FKey));
    }
    return false;
}

bool TDBLookupBox::IncrementalSearch(const QString& text)
{
    if (!FPopup)
        DropDown();
    if (!FListGrid)
        return false;
    const QStringList fields = ListFields();
    TGridColumn* column =
        FListGrid->ColumnByField(fields.value(qBound(0, ListFieldIndex, int(fields.size()) - 1)));
    // The grid searches its focused column when it is not sorted, so the column whose text the box
    // shows gets the focus first.
    if (column)
        FListGrid->SetFocusedColumn(column);
    return FListGrid->IncrementalSearch(text);
}

bool TDBLookupBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FPopup && event->type() == QEvent::Hide) {
        // Clicking elsewhere closes a popup without a choice (unless a newer list is open by then).
        const QPointer<QFrame> hidden = FPopup;
        // Queued, so the event that hid the popup is finished before it is torn down. Qt drops the
        // call if the box is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, hidden] {
                if (FPopup == hidden)
                    CloseUp(false);
            },
            Qt::QueuedConnection);
        return false;
    }
    if (watched == FEdit && event->type() == QEvent::KeyPress && !FReadOnly) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Delete:
            ClearKey();
            return true;
        case Qt::Key_F4:
        case Qt::Key_Down:
            // Down without Alt does not open the list and goes on to OnEditKey.
            if (key->key() == Qt::Key_F4 || (key->modifiers() & Qt::AltModifier)) {
                DropDown();
                return true;
            }
            break;
        default:
            if (IsTypedCharacter(key)) {
                TypeText(key->text());
                return true;
            }
        }
        if (OnEditKey && OnEditKey(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Text and switch are saved separately, as a dataset can hold a filter that is off. A second Apply
// before Restore would overwrite the saved state.
void TDBLookupBox::TListFilter::Apply(TDataSet* list, const QString& filter)
{
    SavedFilter = list->Filter();
    SavedFiltered = list->Filtered();
    list->SetFilter(filter);
    list->SetFiltered(true);
    Set = true;
}

void TDBLookupBox::TListFilter::Restore(TDataSet* list)
{
    // CloseUp restores both filters regardless, so one that was not applied must do nothing here.
    if (!Set || !list)
        return;
    Set = false;
    list->SetFiltered(SavedFiltered);
    list->SetFilter(SavedFilter);
}

// ---------------------------------------------------------------- look-up cells

TDBLookupBox* CreateLookupCellEditor(QWidget* parent, const QString& name, TGridView* list,
                                     const QString& listField, TLookupCellHooks hooks)
{
    // The box gets no data source: its key lives in the box alone, and the caller fetches it
    // through the OnChosen hook.
    auto* box = new TDBLookupBox(parent, name);
    box->SetListView(list);
    const QStringList shown = list ? list->ShownFields() : QStringList();
    // Shown fields CODE and NAME with listField "name" give index 1. Without a match the box keeps
    // its default index.
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i].compare(listField, Qt::CaseInsensitive) == 0)
            box->ListFieldIndex = i;
    box->OnUnknownCode = hooks.OnUnknownCode;
    // Each lambda holds its own copy of the hook, because the hooks parameter is gone when the box
    // uses them.
    box->OnInitPopup = [f = hooks.OnInitPopup](TDBLookupBox*) {
        if (f)
            f();
    };
    box->OnCloseUp = [f = hooks.OnCloseUp](TDBLookupBox*) {
        if (f)
            f();
    };
    box->OnChange = [f = hooks.OnChosen](TDBLookupBox* changed) {
        if (f)
            f(changed);
    };
    box->OnEditKey = [box, f = hooks.OnKey](QKeyEvent* key) { return f && f(box, key); };
    // The editor is not yet placed and shown when it is created, so the list opens in a later
    // event-loop turn, and not at all if the cell was closed by then.
    if (hooks.DropDownOnEdit)
        QMetaObject::invokeMethod(
            box,
            [box] {
                if (box->isVisible())
                    box->DropDown();
            },
            Qt::QueuedConnection);
    return box;
}

TLookupCellDelegate::TLookupCellDelegate(QObject* parent, TGridView* list, const QString& listField)
    : QStyledItemDelegate(parent), FList(list), FListField(listField)
{
}

QWidget* TLookupCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex& index) const
{
    // createEditor is const, but emitting the delegate's signals needs a non-const object.
    auto* self = const_cast<TLookupCellDelegate*>(this);
    TLookupCellHooks hooks;
    hooks.OnUnknownCode = OnUnknownCode;
    hooks.OnInitPopup = OnInitPopup;
    hooks.OnCloseUp = OnCloseUp;
    hooks.DropDownOnEdit = DropDownOnEdit && DropDownOnEdit(index);
    // A choice goes to the model at once, without waiting for the editor to close. FLoading holds
    // this back while setEditorData fills the box.
    hooks.OnChosen = [self](TDBLookupBox* box) {
        if (!self->FLoading)
            emit self->commitData(box);
    };
    hooks.OnKey = [self](TDBLookupBox* box, QKeyEvent* key) {
        if (self->OnKey && self->OnKey(key))
            return true;
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Shift+Tab can arrive as Backtab or as Tab with Shift; both go to the previous cell.
            const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            const bool backtab = key->key() == Qt::Key_Backtab ||
                                 (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
            // Committed before closing, since the view reads the value from the editor while it
            // still exists.
            emit self->commitData(box);
            emit self->closeEditor(box, tab       ? QAbstractItemDelegate::EditNextItem
                                        : backtab ? QAbstractItemDelegate::EditPreviousItem
                                                  : QAbstractItemDelegate::SubmitModelCache);
            return true;
        }
        case Qt::Key_Escape:
            emit self->closeEditor(box, QAbstractItemDelegate::RevertModelCache);
            return true;
        default:
            return false;
        }
    };
    return CreateLookupCellEditor(parent, objectName() + QStringLiteral("Editor"), FList, FListField,
                                  std::move(hooks));
}

void TLookupCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<TDBLookupBox*>(editor);
    if (!box || box->DroppedDown())
        return; // the list is being chosen from
    const QVariant key = index.data(Qt::EditRole);
    // SetKeyValue runs OnChange, which would commit the value just read straight back to the
    // model.
    FLoading = true;
    // A blank cell counts as having no key, so no look-up is made for it.
    box->SetKeyValue(key.toString().trimmed().isEmpty() ? QVariant() : key);
    FLoading = false;
}

void TLookupCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const
{
    auto* box = qobject_cast<TDBLookupBox*>(editor);
    if (!box)
        return;
    const QVariant key = box->KeyValue();
    const QString text = key.isValid() && !key.isNull() ? key.toString() : QString();
    // Compared as text, so an unchanged cell is not written again, for example when Tab follows a
    // choice that was already committed. A missing key is written as empty text.
    if (text != index.data(Qt::EditRole).toString())
        model->setData(index, text, Qt::EditRole);
}
