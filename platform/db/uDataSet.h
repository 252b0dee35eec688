#pragma once
// Datasets in the manner the program's code is written against: a cursor over rows with fields,
// browse/edit/insert states, filters, Locate and Lookup, bookmarks, master-detail, events and the
// change signals that grids and data-aware editors listen to.

#include "platform/db/uRowValues.h"
#include "platform/db/uSchema.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDataSource;
class TDatabase;
struct TDataSetPrivate;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter };
using enum TDataSetState;

enum class TFieldKind { fkData, fkCalculated, fkLookup };
using enum TFieldKind;

// Locate options, combined with |.
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// Filter options, combined with |: text compares without regard to case; a trailing '*' in a
// filter value is taken literally instead of as a prefix match.
enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptionSet = unsigned;

// A remembered row. Valid while the row exists; survives Refresh and reopening.
struct TBookmark {
    qint64 RowId = 0; // the row's key in its table (or its position in a query result)
    bool Valid = false;
    bool operator==(const TBookmark&) const = default;
};

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;

// A data field's values over the rows of a dataset: how many are there, how many are not empty
// text, and their total, smallest and largest as numbers (0 when there are none).
struct TFieldAggregate {
    qint64 Count = 0;
    qint64 Filled = 0;
    double Sum = 0;
    double Min = 0;
    double Max = 0;
};

class TField {
public:
    TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size = 0,
           TFieldKind kind = fkData);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;
    virtual ~TField() = default;

    TDataSet* DataSet() const { return FDataSet; }
    const QString& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    TFieldKind FieldKind() const { return FKind; }
    bool Calculated() const { return FKind != fkData; }
    int Index() const;

    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& value);
    int DisplayWidth() const { return FDisplayWidth; }
    void SetDisplayWidth(int value) { FDisplayWidth = value; }
    // Number pattern for DisplayText ("0.00", "#,##0.00", ...) or date pattern for date fields.
    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& value) { FDisplayFormat = value; }
    const QString& EditFormat() const { return FEditFormat; }
    void SetEditFormat(const QString& value) { FEditFormat = value; }

    // Values. Reading converts between kinds: AsInteger of "12" is 12, of "abc" raises
    // EConvertError; a null reads as "", 0, false or the empty date 0 (AsDateTime of null is 0).
    bool IsNull() const;
    void Clear();
    QString AsString() const;
    void SetAsString(const QString& value);
    int AsInteger() const;
    void SetAsInteger(int value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double value) { SetAsFloat(value); }
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray& value);
    // The stored value as the field's type: QString, qint64, double, bool, QByteArray; dates and
    // date-times as QString in their storage form; null as an invalid QVariant.
    QVariant AsVariant() const;
    void SetAsVariant(const QVariant& value);
    QVariant Value() const { return AsVariant(); }
    void SetValue(const QVariant& value) { SetAsVariant(value); }
    // The value before the current edit began (equals Value in browse state).
    QVariant OldValue() const;

    // Text for display (DisplayFormat, OnGetText) and for editing.
    QString DisplayText() const;
    QString Text() const;
    void SetText(const QString& value);

    // Lookup definition (FieldKind fkLookup): the value is LookupResultField of the row of
    // LookupDataSet whose LookupKeyFields equal this dataset's KeyFields.
    TDataSet* LookupDataSet() const { return FLookupDataSet; }
    void SetLookupDataSet(TDataSet* value) { FLookupDataSet = value; }
    const QString& LookupKeyFields() const { return FLookupKeyFields; }
    void SetLookupKeyFields(const QString& value) { FLookupKeyFields = value; }
    const QString& LookupResultField() const { return FLookupResultField; }
    void SetLookupResultField(const QString& value) { FLookupResultField = value; }
    const QString& KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QString& value) { FKeyFields = value; }

    // Events.
    std::function<void(TField*)> OnValidate; // before a new value is stored; raise to refuse
    std::function<void(TField*)> OnChange;   // after a new value is stored
    std::function<void(TField*, QString& text, bool displayText)> OnGetText;
    std::function<void(TField*, const QString& text)> OnSetText;

    // Cuts text to the field's size and converts to the storage form; raises EConvertError for a
    // value that cannot be the field's type.
    QVariant Normalize(const QVariant& value) const;

    int Tag = 0;

private:
    friend class TDataSet;
    friend struct TDataSetPrivate;
    TDataSet* FDataSet;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    TFieldKind FKind;
    bool FRequired = false;
    bool FReadOnly = false;
    bool FVisible = true;
    int FDisplayWidth = 0;
    QString FDisplayLabel;
    QString FDisplayFormat;
    QString FEditFormat;
    TDataSet* FLookupDataSet = nullptr;
    QString FLookupKeyFields;
    QString FLookupResultField;
    QString FKeyFields;
    int FIndex = -1;
};

class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* parent = nullptr);
    ~TDataSet() override;

    // Component name ("tblAccounts") and tag.
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    int Tag = 0;

    // Opening and state.
    void Open();
    void Close();
    bool Active() const;
    void SetActive(bool value);
    TDataSetState State() const;
    bool Modified() const;
    virtual bool CanModify() const;
    // Posts a pending edit or insert (no-op in browse state); raises when inactive.
    void CheckBrowseMode();

    // Navigation.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const;
    bool Bof() const;
    bool IsEmpty();
    int RecordCount();
    // 1-based position of the current row; 0 when there is none or while inserting.
    int RecNo();
    void SetRecNo(int value);

    // Fields.
    TField* FieldByName(const QString& name) const; // raises "Field 'X' not found" naming the dataset
    TField* FindField(const QString& name) const;   // nullptr when missing
    TField* Fields(int index) const;
    int FieldCount() const;
    QStringList FieldNames() const;
    const std::vector<TField*>& FieldList() const;
    // Adds a calculated field (filled by OnCalcFields) or a lookup field; allowed while closed
    // or open. The field stays across Close and Open.
    TField* AddCalcField(const QString& name, TFieldType type, int size = 0);
    TField* AddLookupField(const QString& name, TFieldType type, int size, TDataSet* lookupDataSet,
                           const QString& lookupKeyFields, const QString& lookupResultField,
                           const QString& keyFields);
    // The value of a field by name (a ";" list gives a QVariantList).
    QVariant FieldValues(const QString& names) const;
    void SetFieldValues(const QString& names, const QVariant& values);

    // Editing.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Tells the data-aware controls to write what is typed in them into the row being edited or
    // inserted (UpdatingRecord); Post and CheckBrowseMode do it first.
    void UpdateRecord();
    // Copies the values of the fields that both datasets have (by name) from the source's current
    // row into this dataset's row being edited or inserted.
    void CopyFields(TDataSet* source);

    // Filters: Filter is text in the filter syntax ("(ModuleID='P') and (isdeleted = 0)");
    // OnFilterRecord runs for every row; both apply while Filtered is true.
    const QString& Filter() const;
    void SetFilter(const QString& value);
    bool Filtered() const;
    void SetFiltered(bool value);
    TFilterOptionSet FilterOptions() const;
    void SetFilterOptions(TFilterOptionSet value);
    std::function<void(TDataSet*, bool& accept)> OnFilterRecord;

    // Search. keyFields "A;B"; keyValues a single value or a QVariantList with one per field.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = 0);
    // The resultFields of the first matching row (a QVariantList for "A;B"), null when none.
    // The current row does not move.
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    // Bookmarks.
    TBookmark GetBookmark();
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) { bookmark = {}; }

    // Re-reads the rows, staying on the current row (or the nearest one when it is gone).
    void Refresh();

    // While controls are disabled, the change signals are held back; EnableControls sends one
    // DataChanged when anything happened. Calls nest.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const;

    // Master-detail: the detail shows the rows whose detail fields (IndexFieldNames or the
    // index's fields for a table) equal the master's MasterFields ("ID" or "A;B").
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* value);
    const QString& MasterFields() const;
    void SetMasterFields(const QString& value);

    // A data field's stored values over the rows (filters, ranges and the master applied) in one
    // pass of the source, leaving out the row with the key exceptRowId (0: none). False when the
    // source cannot (the caller then reads the rows).
    bool AggregateField(const QString& name, TFieldAggregate& result, qint64 exceptRowId = 0);

    // Reading rows by position without moving the cursor (for grids); index is 0-based.
    // Calculated and lookup fields are computed for that row.
    QVariant RowValue(int index, int fieldIndex);

    // Events, called with the dataset.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, OnNewRecord;
    TDataSetNotifyEvent BeforeEdit, AfterEdit, BeforePost, AfterPost;
    TDataSetNotifyEvent BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    TDataSetNotifyEvent BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnCalcFields;

    // The data sources that show this dataset (maintained by TDataSource).
    void AttachDataSource(TDataSource* source);
    void DetachDataSource(TDataSource* source);

signals:
    // Rows were added, removed, re-read or a row's values changed: views re-read what they show.
    void DataChanged();
    // The cursor moved to another row.
    void CurrentRowChanged();
    // The state changed (browse, edit, insert, inactive).
    void StateChanged();
    // Opened, closed or the field list changed.
    void LayoutChanged();
    // One field of the current row changed while editing.
    void FieldChanged(TField* field);
    // The row is about to be posted or checked for changes: controls write pending input now.
    void UpdatingRecord();

protected:
    // One row of the source: its key and its stored values (one per data field, in field order).
    // Copies share the values until one is written to.
    struct TRow {
        qint64 RowId = 0;
        TRowValues Values;
        std::vector<QVariant> Calc; // calculated and lookup values, filled on demand
        bool CalcDone = false;
    };

    // What a concrete dataset supplies. The base keeps the cursor, state, fields and events.
    // Describes the source's columns for the field list; called on Open.
    virtual std::vector<TFieldDef> DoGetFieldDefs() = 0;
    // Prepares the source for reading (order, filters, range, master values) on Open and Refresh.
    virtual void DoOpenSource() = 0;
    virtual void DoCloseSource() = 0;
    // The number of rows (with filters, ranges and the master applied).
    virtual int DoRowCount() = 0;
    // Loads rows [from, from+count) into out (fewer at the end).
    virtual void DoFetchRows(int from, int count, std::vector<TRow>& out) = 0;
    // The rows read first after the cursor jumped (open, Locate); the pages after them grow. A
    // source whose every read runs a statement keeps the full page.
    virtual int DoFirstPageSize() const;
    // Position of the row with this key, -1 when it is not (or no longer) in the set.
    virtual int DoIndexOfRowId(qint64 rowId) = 0;
    // Finds the first row (in the order) with these values through the source: 1 found (rowId
    // set), 0 none, -1 when the source cannot search (the base then scans the rows).
    virtual int DoFindRowId(const QStringList& fields, const QVariantList& values, TLocateOptions options,
                            qint64& rowId);
    // Whether the row with this key is in the set: 1 yes, 0 no, -1 when the source cannot tell
    // without counting. With position >= 0 the source remembers the row at that position and fills
    // row, so that the rows around it can be read without counting the rows before it.
    virtual int DoAnchorRow(qint64 rowId, int position, TRow* row);
    // Positions the source remembers move by delta (the numbering became absolute).
    virtual void DoShiftPositions(int delta);
    // Locate through the source; returns the position or -1. The default scans the rows.
    virtual int DoLocate(const QStringList& fields, const QVariantList& values, TLocateOptions options);
    // Writes; values are all data fields (in field order), changed tells which were assigned. An
    // update whose row key moves with the write sets rowId to the new key.
    virtual qint64 DoInsertRow(TRowValues& values);
    virtual void DoUpdateRow(qint64& rowId, const TRowValues& oldValues, TRowValues& values,
                             const std::vector<bool>& changed);
    virtual void DoDeleteRow(qint64 rowId);
    // The aggregate of a data field through the source; false when it cannot.
    virtual bool DoAggregate(int fieldIndex, qint64 exceptRowId, TFieldAggregate& result);
    // Values a new row starts with (defaults of the columns), in field order.
    virtual std::vector<QVariant> DoDefaultValues();
    // The master's row changed: the detail re-reads.
    virtual void MasterChanged();
    // The detail fields matched to MasterFields; the default uses the dataset's order fields.
    virtual QStringList DetailFieldNames() const;
    // The SQL condition and parameters of Filter, or empty when not filtered.
    struct TSqlCondition {
        QString Where;
        QVariantList Params;
    };
    TSqlCondition FilterCondition() const;
    // The master condition over the detail fields, empty when there is no master.
    TSqlCondition MasterCondition() const;
    // Evaluates OnFilterRecord for a row given as stored values (the layer's SQL hook calls it).
    bool AcceptRow(const TRowValues& values);
    bool HasRecordFilter() const;
    // Drops cached rows and counts; the next access re-reads.
    void InvalidateRows();
    // Raises when the dataset is not open.
    void CheckActive() const;
    // Re-reads after an outside change and keeps the cursor on the row with this key.
    void Resync(qint64 rowId);
    // The source forgets what it cached about rows (positions, counts); called with InvalidateRows.
    virtual void DoInvalidate() {}
    // Enters the key state, in which field assignments go to keyRow (ranges); nullptr leaves it.
    void SetKeyState(TRow* keyRow);
    // The values of fields of the current row (data, calculated or lookup).
    QVariantList CurrentValues(const QStringList& fields) const;
    // Re-reads the source after its order, range or filter changed; goes to the first row, or
    // stays on the current row when keepRow is set.
    void ReapplySource(bool keepRow = false);
    // The number that names this dataset in the row-filter SQL function.
    qint64 RecordFilterId() const;

    friend class TField;
    friend class TDataSource;
    friend struct TDataSetPrivate;
    std::unique_ptr<TDataSetPrivate> d;
};

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* parent = nullptr);
    TDataSource(TDataSet* dataSet, QObject* parent = nullptr);
    ~TDataSource() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    TDataSetState State() const;

    // field is the changed field, or nullptr when the row as a whole changed or the cursor moved.
    std::function<void(TDataSource*, TField* field)> OnDataChange;
    std::function<void(TDataSource*)> OnStateChange;

signals:
    void DataChange(TField* field);
    void StateChange();

private:
    friend class TDataSet;
    friend struct TDataSetPrivate;
    void NotifyDataChange(TField* field);
    void NotifyStateChange();
    // Master-detail links are told even while controls are disabled.
    void NotifyMasterChange();
    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    std::vector<TDataSet*> FDetails;
};
