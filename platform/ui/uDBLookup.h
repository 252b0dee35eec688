#pragma once
// Look-up editors. A TGridView describes a list (its rows, key and columns) that look-up boxes
// drop down as a read-only grid; several boxes of several windows share one view. A TDBLookupBox
// holds a key: the key field of its data source (or its own KeyValue when unbound); it shows the
// list's text for the key, drops the list down (setting ListFilter on the list while it is down),
// searches the list as the user types, writes the chosen row's key, and clears it on Delete.

#include "platform/ui/uWindowLayer.h"
#include "platform/db/uDataSet.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class TDBGrid;
class TGridColumn;
class TFieldDataLink;
class QFrame;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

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
    // Filter set on the list dataset while the list is down (empty: none).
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
    // Typing: drops the list down and moves to the first row whose shown text starts with text.
    bool IncrementalSearch(const QString& text);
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
    bool FSavedFiltered = false;
    QString FSavedFilter;
    bool FFilterSet = false;
};
