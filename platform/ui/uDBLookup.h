#pragma once
// Look-up editors. A TGridView describes a list (its rows, key and columns) that look-up boxes
// drop down as a read-only grid; several boxes of several windows share one view. A TDBLookupBox
// holds a key: the key field of its data source (or its own KeyValue when unbound); it shows the
// list's text for the key, drops the list down (setting ListFilter on the list while it is down,
// opening the list's dataset when it is closed), writes the chosen row's key, and clears it on
// Delete. The list offers no row that would show nothing in its shown columns (a table's placeholder
// row for "none"; Delete is the empty choice). Typing drops the list down and keeps what was typed:
// the box shows the text, the list stands on the first row that starts with it, and taking the
// choice takes the row whose shown text is the typed text (Enter: else the row the list stands on),
// or tells that there is no such code and keeps the list down. Moving in the list (arrows, a click) chooses a
// row instead of the typed text.

#include "platform/ui/uWindowLayer.h"
#include "platform/db/uDataSet.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class TDBGrid;
class TGridColumn;
class TFieldDataLink;
class QFrame;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// Opens a look-up list that is closed; false when there is none or it cannot be read.
bool OpenLookupList(TDataSet* list);

class TGridView : public QObject {
    Q_OBJECT
public:
    struct TColumn {
        QString Name;
        QString FieldName;
        QString Caption;
        int Width = 100;
        bool Visible = true;
        QString DisplayFormat;
        std::function<void(TGridColumn*, int row, QString& text)> OnGetDisplayText;
    };

    TGridView(QObject* owner, const QString& name, TDataSource* source = nullptr,
              const QString& keyField = {});

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source) { FDataSource = source; }
    TDataSet* DataSet() const;
    QString KeyFieldName() const { return FKeyField; }
    void SetKeyFieldName(const QString& field) { FKeyField = field; }
    // The column the list is sorted by (its field), empty for the dataset's own order.
    QString SortFieldName;

    TColumn& AddColumn(const QString& name, const QString& fieldName, const QString& caption, int width = 100,
                       bool visible = true);
    QList<TColumn>& Columns() { return FColumns; }
    TColumn* ColumnByField(const QString& fieldName);
    // The fields of the visible columns, in order.
    QStringList ShownFields() const;
    std::function<void(TDBGrid*, int row, TGridColumn*, QColor& background, QColor& text, QFont& font)>
        OnCellStyle;

    // Builds the view's columns on a grid (read-only list).
    void ApplyTo(TDBGrid* grid) const;

    // The drop-down showing this view right now (null when none is down): the list and, below
    // it, the strips added with AddToDropDown (they go with the drop-down when it closes).
    QWidget* DropDownContainer() const { return FContainer; }
    bool AddToDropDown(QWidget* strip);

private:
    friend class TDBLookupBox;
    QPointer<TDataSource> FDataSource;
    QString FKeyField;
    QList<TColumn> FColumns;
    QPointer<QWidget> FContainer;
};

class TDBLookupBox : public QWidget {
    Q_OBJECT
public:
    explicit TDBLookupBox(QWidget* parent = nullptr, const QString& name = {});
    ~TDBLookupBox() override;

    // The edited key field.
    void SetDataSource(TDataSource* source);
    void SetDataField(const QString& field);
    TDataSource* DataSource() const;

    // The list: a shared view, or a data source with key and list fields ("CODE;NAME").
    void SetListView(TGridView* view);
    TGridView* ListView() const { return FView; }
    void SetListSource(TDataSource* source, const QString& keyField, const QString& listFieldNames);
    // Which list field the box shows (0 = the first).
    int ListFieldIndex = 0;
    // Filter set on the list dataset while the list is down (empty: the list's own); rows that would
    // show nothing are left out either way.
    QString ListFilter;

    QVariant KeyValue() const;
    void SetKeyValue(const QVariant& key);
    QString Text() const;
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);

    void DropDown();
    // Closes the list; with accept the list's current row becomes the key.
    void CloseUp(bool accept);
    bool DroppedDown() const { return FPopup != nullptr; }
    // The grid of the open list (null when closed).
    TDBGrid* ListGrid() const { return FListGrid; }
    QWidget* DropDownContainer() const;
    // The box whose list is dropping down right now (while its OnInitPopup runs), else null: what
    // the hook adds below "the list" goes below that box's list, shared view or not.
    static TDBLookupBox* DroppingDown();
    // Puts a strip below the open list; it goes with the drop-down. False when no list is down.
    bool AddToDropDown(QWidget* strip);
    // The box whose open list holds the widget (a strip below it among them); null when none.
    static TDBLookupBox* OfDropDownWidget(QWidget* widget);
    // Typing: drops the list down and moves to the first row whose shown text starts with text.
    bool IncrementalSearch(const QString& text);
    // Keys typed into the box: added to the typed text, which is searched as above.
    void TypeText(const QString& text);
    QString TypedText() const { return FTyped; }
    // Takes the choice and closes the list: the row of the typed code (none: told, the list stays
    // down and false is answered), or the list's current row when nothing was typed. With
    // highlighted (Enter), a typed start of a code takes the row the search stands on.
    bool AcceptChoice(bool highlighted = false);
    // Tells that a typed code names no row of the list (unset: a message box with
    // DefaultUnknownCodeText).
    std::function<void(const QString& code)> OnUnknownCode;
    static QString DefaultUnknownCodeText(const QString& code);
    // Keys of the box (and of its open list) that it does not use itself: Enter, Tab and Esc while
    // the list is up, after the choice was taken (Tab) or dropped (Esc); true when used.
    std::function<bool(QKeyEvent*)> OnEditKey;
    QLineEdit* EditWidget() const { return FEdit; }
    // Delete: the key becomes empty.
    void ClearKey();

    std::function<void(TDBLookupBox*)> OnInitPopup; // before the list shows (after ListFilter is set)
    std::function<void(TDBLookupBox*)> OnCloseUp;   // after it closed (the filter is removed first)
    std::function<void(TDBLookupBox*)> OnChange;    // the key changed through the box

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Load();
    void WriteKey(const QVariant& key);
    QString ListTextFor(const QVariant& key) const;
    TDataSet* ListDataSet() const;
    QString KeyField() const;
    QString ShownField() const;
    // The key of the list row whose shown text is text (case ignored); invalid when none.
    QVariant KeyOfCode(const QString& text) const;
    bool ListKey(QKeyEvent* key);
    QStringList ListFields() const;

    TFieldDataLink* FLink;
    QPointer<TGridView> FView;
    TGridView* FOwnView = nullptr;
    QLineEdit* FEdit;
    QToolButton* FButton;
    QPointer<QFrame> FPopup;
    TDBGrid* FListGrid = nullptr;
    QVariant FKey;
    bool FReadOnly = false;
    // A filter the drop-down puts on the list while it is down, and the one the list had before,
    // which it gets back as the list closes.
    struct TListFilter {
        bool Set = false;
        QString SavedFilter;
        bool SavedFiltered = false;
        void Apply(TDataSet* list, const QString& filter);
        void Restore(TDataSet* list);
    };
    TListFilter FListFilter; // ListFilter
    TListFilter FShownRows;  // the rows that show nothing left out, on top of any other filter
    QString FTyped;
    bool FTypedFound = false; // the list's search stands on a row that starts with FTyped
};

// What a look-up cell's editor tells the grid it edits.
struct TLookupCellHooks {
    std::function<void(const QString& code)> OnUnknownCode; // unset: the box's own message
    std::function<void()> OnInitPopup;
    std::function<void()> OnCloseUp;
    std::function<void(TDBLookupBox*)> OnChosen;          // the key changed through the box
    std::function<bool(TDBLookupBox*, QKeyEvent*)> OnKey; // keys the box leaves; true when used
    bool DropDownOnEdit = false;                          // the list drops down as the editor opens
};

// The editor of every look-up cell, in a data grid and in a grid of items alike: a box over the list,
// showing listField. Typed keys go through the box alone (the list's search and the typed code are
// one text), so a code typed with pauses is read once.
TDBLookupBox* CreateLookupCellEditor(QWidget* parent, const QString& name, TGridView* list,
                                     const QString& listField, TLookupCellHooks hooks);

// A look-up cell of a grid of items (QTableWidget and the like), edited in the shared cell editor:
// the cell's value is the list's key (a view keyed by its code keeps the code in the cell). The
// choice is written as soon as the list closes with it; Tab, Shift+Tab, Enter and Esc end the edit
// as a text cell's do.
class TLookupCellDelegate : public QStyledItemDelegate {
public:
    TLookupCellDelegate(QObject* parent, TGridView* list, const QString& listField);

    // Whether the list drops down as soon as the cell's editor opens (a line without a choice).
    std::function<bool(const QModelIndex&)> DropDownOnEdit;
    std::function<void(const QString& code)> OnUnknownCode;
    std::function<void()> OnInitPopup;
    std::function<void()> OnCloseUp;
    // Keys of the cell before its own handling; true when used.
    std::function<bool(QKeyEvent*)> OnKey;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QPointer<TGridView> FList;
    QString FListField;
    mutable bool FLoading = false;
};
