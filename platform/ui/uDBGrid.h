#pragma once
// TDBGrid: a table view over a dataset. Rows are read through the dataset on demand, so a very
// large table shows at once. Columns are named components (TGridColumn) with a field, caption,
// width, visibility, alignment, display format and a kind (text, check box, look-up list, button).
// The grid follows the dataset's cursor and moves it; edits write the field (the dataset goes into
// edit state) and are posted when the row is left or, for immediate-post columns, at once.

#include "platform/ui/uWindowLayer.h"
#include "platform/db/uDataSet.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>

class TDBGrid;
class TGridView;
class TDBLookupBox;
class QLabel;
class QHBoxLayout;

enum class TColumnKind { ckText, ckCheck, ckLookup, ckButton, ckDate };
enum class TSummaryKind { skCount, skSum, skMax, skMin, skAverage };

class TGridColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    TGridColumn(TDBGrid* grid, const QString& name, const QString& fieldName, const QString& caption);

    TDBGrid* Grid() const;
    QString FieldName() const { return FFieldName; }
    TField* Field() const;
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    int Width() const;
    void SetWidth(int width);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment alignment);
    QString DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& format);
    TColumnKind Kind() const { return FKind; }
    void SetKind(TColumnKind kind) { FKind = kind; }
    // Posts the row as soon as the cell's value changes.
    bool ImmediatePost() const { return FImmediatePost; }
    void SetImmediatePost(bool value) { FImmediatePost = value; }
    // The most characters a text cell takes (0: the field's size).
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int value) { FMaxLength = value; }
    // Position among the grid's columns (0-based, including hidden ones).
    int Index() const;
    void SetIndex(int index);

    // Check-box column: the stored values for ticked and unticked (booleans when empty).
    QVariant ValueChecked, ValueUnchecked;
    // Look-up column: the list rows, their key field and the field shown for a key.
    QPointer<TDataSet> ListDataSet;
    QString ListKeyField;
    QString ListFieldName;
    // Look-up column: the list drops down as soon as the cell editor opens.
    bool DropDownOnEdit = false;
    // Tab and Enter pass over a column that is no stop (a cell that only shows).
    bool TabStop = true;
    // Look-up column: the view the cell's list drops down as (a shared view whose dataset is
    // ListDataSet); without one the column shows ListFieldName and the list's NAME.
    QPointer<TGridView> ListView;
    TGridView* LookupView();
    // Look-up column: tells that a typed code names no listed row (unset: the box's own message).
    std::function<void(const QString& code)> OnUnknownCode;
    // Button column: the button's caption and whether buttons show at all (edit mode).
    QString ButtonCaption;
    bool ShowButtons = true;
    // Background of the column's cells (invalid: the window colour).
    QColor Color;

    // Hooks. Validation gets the typed value (text for text cells, a double for numbers, a
    // TDateTime for dates, the key for look-ups, the stored value for check boxes) and may
    // change it, or refuse it (accept = false): a refused value is not written.
    std::function<void(TGridColumn*, QVariant& value, bool& accept)> OnValidate;
    // The display text of a cell, given the row.
    std::function<void(TGridColumn*, int row, QString& text)> OnGetDisplayText;
    // A cell's value changed through the grid (after it was written to the field).
    std::function<void(TGridColumn*)> OnChange;
    // Button column: the button of a row was clicked (the row is the current one).
    std::function<void(TGridColumn*)> OnButtonClick;
    // Look-up column: before the list drops down (filter the list) and after it closed.
    std::function<void(TGridColumn*)> OnInitPopup;
    std::function<void(TGridColumn*)> OnCloseUp;
    // Header click.
    std::function<void(TGridColumn*)> OnHeaderClick;

    // The look-up list's text for a key.
    QString LookupText(const QVariant& key) const;

private:
    QString FFieldName, FCaption, FDisplayFormat;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FImmediatePost = false;
    int FMaxLength = 0;
    Qt::Alignment FAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool FAlignmentSet = false;
    TColumnKind FKind = TColumnKind::ckText;
    TGridView* FOwnView = nullptr;
    TDataSource* FOwnSource = nullptr;
    friend class TDBGrid;
    friend class TDataSetModel;
};

// A footer summary, shown under its column.
struct TGridSummary {
    TSummaryKind Kind = TSummaryKind::skSum;
    QString FieldName;  // the field summed (skCount: counts rows, or non-empty values when set)
    QString ColumnName; // the column under which it shows (empty: the field's column)
    QString Format;     // FormatFloat pattern of the shown value
};

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TDataSetModel(TDBGrid* grid);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void Reset();
    void RowsChanged();

private:
    TDBGrid* FGrid;
    int FRowCount = 0;
};

class TDBGrid : public QWidget {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr, const QString& name = {});
    ~TDBGrid() override;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;

    TGridColumn* AddColumn(const QString& name, const QString& fieldName, const QString& caption,
                           int width = 100);
    QList<TGridColumn*> Columns() const { return FColumns; }
    TGridColumn* ColumnByName(const QString& name) const; // object name, case ignored
    TGridColumn* ColumnByField(const QString& fieldName) const;
    void ClearColumns();
    // Widens every column whose designed or saved width is narrower than its heading's words.
    void KeepHeadingsWhole();
    // One column per visible field of the open dataset.
    void CreateColumnsFromFields();
    // The column that takes the room the other visible columns leave (never narrower than its width
    // when set), so its text shows whole wherever the grid has the room.
    void SetFillColumn(TGridColumn* column);

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly);

    // The focused row (0-based) and column; the row is the dataset's current row.
    int FocusedRow() const;
    void SetFocusedRow(int row);
    // While a column's OnValidate runs: the row (0-based) whose cell is being written, which need
    // not be the current row yet; -1 otherwise.
    int ValidatingRow() const { return FValidatingRow; }
    TGridColumn* FocusedColumn() const;
    void SetFocusedColumn(TGridColumn* column);
    // Focuses the first visible column of the row (the current row when -1).
    void FocusFirstColumn(int row = -1);
    // Moves to the next editable cell: the next visible column, or the next row's first.
    // Returns false at the last cell of the last row.
    bool FocusNextCell();
    // Starts and ends cell editing.
    void ShowEditor();
    void PostEditor();
    // The open look-up cell's box (null when the open editor is no look-up).
    TDBLookupBox* LookupEditor() const;

    // Sorting by a column header: through the dataset's order (TTable index fields); with
    // OnSort set, the window sorts instead.
    bool SortingAllowed() const { return FSortingAllowed; }
    void SetSortingAllowed(bool allowed) { FSortingAllowed = allowed; }
    void SortBy(TGridColumn* column, bool descending = false);
    TGridColumn* SortColumn() const { return FSortColumn; }
    bool SortDescending() const { return FSortDescending; }
    std::function<void(TGridColumn*, bool descending)> OnSort;

    // Incremental search: typing in a read-only grid finds the first row whose text in the
    // sorted column (else the focused one) starts with what was typed.
    bool IncSearch() const { return FIncSearch; }
    void SetIncSearch(bool on) { FIncSearch = on; }
    bool IncrementalSearch(const QString& text);
    QString IncSearchText() const { return FSearchText; }

    // Footer.
    void SetFooterVisible(bool visible);
    bool FooterVisible() const;
    int AddSummary(const TGridSummary& summary);
    void ClearSummaries();
    int SummaryCount() const { return int(FSummaries.size()); }
    // The current value of summary i (null when there are no rows) and its text as shown.
    QVariant SummaryValue(int index) const;
    QString SummaryText(int index) const;
    // Recomputes the footer at once; runs OnAfterSummary. Changes of the rows recompute it once
    // per event-loop turn (or when a value is asked for first).
    void RecalcSummaries();
    std::function<void(TDBGrid*)> OnAfterSummary;

    // Cell look: background, text colour and font of a cell (row 0-based).
    std::function<void(TDBGrid*, int row, TGridColumn*, QColor& background, QColor& text, QFont& font)>
        OnCellStyle;
    // Keys. The hook sees every key pressed in the grid and in its cell editors first; handled
    // swallows it. Unhandled Enter and Tab move to the next cell (wrapping to the next row).
    std::function<void(TDBGrid*, QKeyEvent* key, bool& handled)> OnKeyDown;
    // Focus moves.
    std::function<void(TDBGrid*, int previousRow, int row)> OnFocusedRowChanged;
    std::function<void(TDBGrid*, TGridColumn* previous, TGridColumn* column)> OnFocusedColumnChanged;
    // A cell editor is about to open; allow = false keeps it closed.
    std::function<void(TDBGrid*, TGridColumn*, bool& allow)> OnEditing;
    std::function<void(TDBGrid*)> OnDblClick;
    std::function<void(TDBGrid*, QKeyEvent* key)> OnKeyUp;
    // A click on a cell (after the focus followed it, when it could).
    std::function<void(TDBGrid*, int row, TGridColumn*)> OnCellClick;
    // The open cell editor (null when none).
    QWidget* ActiveEditor() const;
    // Where the open cell takes its keys: its editor, a look-up's text, or its list while it is
    // down (null when no cell is open).
    QWidget* EditorKeyTarget() const;

    // A row's stored value of a field by name, without moving the cursor (the current row's
    // edited value while it is being edited).
    QVariant RowValue(int row, const QString& fieldName) const;
    // A cell as shown.
    QString DisplayText(int row, TGridColumn* column) const;

    // Column layout (order, widths, visibility, sorting) in an ini file, one section per column
    // name. Saving raises EInOutError when the file cannot be written; restoring answers false
    // when there is no readable file and leaves the columns as they are.
    void SaveLayout(const QString& iniPath) const;
    bool RestoreLayout(const QString& iniPath);

    // Rows as shown (visible columns in their order) to a spreadsheet or an HTML table.
    // Raise EInOutError when the file cannot be written.
    void ExportToXlsx(const QString& path, const QString& sheetName = QStringLiteral("Sheet1")) const;
    void ExportToHtml(const QString& path, const QString& title = {}) const;

    // Screen updates held back while a window reworks many rows; calls nest.
    void BeginUpdate();
    void EndUpdate();

    QTableView* View() const { return FView; }
    TDataSetModel* Model() const { return FModel; }
    // Sets the typed text into a cell as an editor would (for handlers and tests); false when
    // refused or not editable.
    bool SetCellText(int row, TGridColumn* column, const QString& text);
    bool SetCellValue(int row, TGridColumn* column, const QVariant& value);
    // Clicks a button cell or toggles a check-box cell of a row.
    void ClickButton(int row, TGridColumn* column);
    void ToggleCheck(int row, TGridColumn* column);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool HandKeyToEditor(QWidget* target, QKeyEvent* key);
    // Shown, no heading is cut: the captions are translated and a saved layout read by then.
    void showEvent(QShowEvent* event) override;

private:
    friend class TDataSetModel;
    friend class TGridColumn;
    friend class TGridDelegate;
    void OnDataChanged();
    void OnCurrentRowChanged();
    void OnLayoutChanged();
    void OnFieldChanged(TField* field);
    void SyncCurrentFromDataSet();
    void ViewCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void HeaderClicked(int section);
    void UpdateColumnGeometry(TGridColumn* column);
    void UpdateFooter();
    void LayoutFooter();
    void FillRoom();
    bool WriteCell(int row, TGridColumn* column, QVariant value);
    bool MoveToRow(int row);
    int CurrentDataRow() const;
    bool HandleKey(QKeyEvent* key);
    // F4, Alt+Down and typed keys on a look-up cell without its editor: the editor opens with its
    // list down (holding the typed key).
    bool LookupCellKey(QKeyEvent* key);
    // Opens the focused look-up cell's editor with its list down; false when it cannot open.
    bool DropDownLookupCell();
    QVariant ComputeSummary(size_t index);
    QVariant ScanSummary(const TGridSummary& s) const;
    // Marks the footer for recomputing in the next event-loop turn; rowsChanged drops the
    // aggregates of the rows (a typed value keeps them).
    void ScheduleSummaries(bool rowsChanged);
    void FlushSummaries();
    TGridColumn* FFillColumn = nullptr;
    int FFillMinWidth = 0;

    QPointer<TDataSource> FDataSource;
    QPointer<TDataSet> FConnectedDataSet;
    QTableView* FView;
    TDataSetModel* FModel;
    QWidget* FFooter;
    QList<QLabel*> FFooterLabels;
    QList<TGridColumn*> FColumns;
    std::vector<TGridSummary> FSummaries;
    std::vector<QVariant> FSummaryValues;
    // Per summary: the aggregate of the rows without the row being edited (ExceptRowId).
    struct TSummaryBase {
        bool Valid = false;
        qint64 ExceptRowId = 0;
        TFieldAggregate Rows;
    };
    std::vector<TSummaryBase> FSummaryBases;
    bool FSummariesDirty = false;
    bool FSummariesScheduled = false;
    TGridColumn* FSortColumn = nullptr;
    bool FSortDescending = false;
    bool FSortingAllowed = true;
    bool FReadOnly = false;
    bool FIncSearch = true;
    bool FSyncing = false;
    bool FHandingKey = false;
    int FUpdateDepth = 0;
    int FValidatingRow = -1;
    int FLastRow = -1;
    TGridColumn* FLastColumn = nullptr;
    QString FSearchText;
    qint64 FLastSearchKeyMs = 0;
};
