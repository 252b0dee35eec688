/*
 * Implements a cursor over rows that derived classes supply through the Do methods, with fields,
 * editing, filters, master-detail links and notifications. Rows are read in pages into a sliding
 * window; the current row is a copy taken from it, and an edit works on a second copy that Post
 * passes to the source before the rows are read again. Field access goes through one Active row
 * pointer, switched along with the state, so editing, key entry, filtering and calculation share
 * the same TField calls. Data sources pass changes on to listeners and to detail datasets, which
 * re-read when their master values differ.
 */
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uFilterExpr.h"
#include "platform/db/uSqlite.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uStrings.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

namespace {

// Rows are read in pages; the window keeps a few pages around the cursor. The first page after a
// jump is as large as the source asks (DoFirstPageSize); pages read next to it double up to
// PageSize while the cursor keeps walking.
constexpr int PageSize = 256;
// 1024 rows. When RowAt grows the window past this, it drops rows at the end opposite to the page
// just read.
constexpr int MaxWindow = 4 * PageSize;
// Far from both ends of an int: a walk back from a found row stays above zero, which matters
// because RowAt takes a negative position for no row, and a walk forward has over a billion
// positions left.
constexpr int RelBase = 1000000000;

// Datasets reachable from the row-filter SQL function, by a number that is never reused.
std::map<qint64, TDataSet*>& HookRegistry()
{
    static std::map<qint64, TDataSet*> registry;
    return registry;
}
std::mutex& HookMutex()
{
    static std::mutex m;
    return m;
}
std::atomic<qint64> GNextHookId{1};

// Gives nullptr once the dataset with this number is destroyed; the filter function then accepts
// the row instead of failing the statement.
TDataSet* HookDataSet(qint64 id)
{
    std::lock_guard lock(HookMutex());
    auto it = HookRegistry().find(id);
    return it == HookRegistry().end() ? nullptr : it->second;
}

bool IsTextType(TFieldType t)
{
    return t == ftString || t == ftMemo;
}

bool IsFloatType(TFieldType t)
{
    return t == ftFloat || t == ftCurrency;
}

using dbinternal::IsNullValue;
using dbinternal::IsNumericVariant;

// The whole trimmed text has to be an integer: " 12 " gives 12, while "12.0" and an empty text
// fail.
bool TryParseInt(const QString& text, qint64& result)
{
    bool ok = false;
    result = text.trimmed().toLongLong(&ok);
    return ok;
}

// The point is tried first, so "1.5" parses whatever the settings say. If that fails, a single
// configured separator is turned into a point: with a comma set, "1,5" becomes 1.5. A text holding
// both a point and the separator is not converted.
bool TryParseFloat(const QString& text, double& result)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    result = QLocale::c().toDouble(t, &ok);
    if (ok)
        return true;
    const QChar sep = FormatSettings().DecimalSeparator;
    if (sep != QLatin1Char('.') && t.count(sep) == 1 && !t.contains(QLatin1Char('.'))) {
        t.replace(sep, QLatin1Char('.'));
        result = QLocale::c().toDouble(t, &ok);
    }
    return ok;
}

[[noreturn]] void RaiseConvert(const QString& text, const char* kind)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(kind)));
}

// Day zero of TDateTime is 1899-12-30, so putting that date in front leaves just the fraction of
// the day: "12:00:00" gives 0.5.
TDateTime TimeTextToDateTime(const QString& text, bool& ok)
{
    TDateTime t = 0;
    ok = TryIsoTextToDateTime(QStringLiteral("1899-12-30 ") + text.trimmed(), t);
    return t;
}

// The storage text of a date ("yyyy-mm-dd") or date-time ("yyyy-mm-dd hh:nn:ss.zzz") written
// digit by digit: assignments in a loop make one per row. Years outside 0..9999 take the general
// form.
QString DateStorageText(TDateTime value, bool withTime)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    if (y < 0 || y > 9999)
        return withTime ? DateTimeToIsoText(value) : DateToIsoText(value);
    // Ten characters of date, one blank and twelve of time. There is no terminating zero, which is
    // why the length is passed to fromLatin1.
    char text[23];
    // Writes from the last digit to the first and pads with zeros: put(5, 3, 2) puts '0' at 5 and
    // '3' at 6.
    auto put = [&text](int at, int number, int digits) {
        for (int k = digits - 1; k >= 0; --k, number /= 10)
            text[at + k] = char('0' + number % 10);
    };
    put(0, y, 4);
    text[4] = '-';
    put(5, m, 2);
    text[7] = '-';
    put(8, d, 2);
    if (!withTime)
        return QString::fromLatin1(text, 10);
    int h, n, sec, ms;
    DecodeTime(value, h, n, sec, ms);
    text[10] = ' ';
    put(11, h, 2);
    text[13] = ':';
    put(14, n, 2);
    text[16] = ':';
    put(17, sec, 2);
    text[19] = '.';
    put(20, ms, 3);
    return QString::fromLatin1(text, 23);
}

QString TimeStorageText(TDateTime value)
{
    int h, m, s, ms;
    DecodeTime(value, h, m, s, ms);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'))
        .arg(ms, 3, 10, QLatin1Char('0'));
}

// A stored value read as a TDateTime (texts in the storage forms, or numbers).
bool StoredToDateTime(const QVariant& v, TFieldType type, TDateTime& result)
{
    // Null succeeds with 0, so a caller that has to tell null from day zero must test for null
    // itself.
    if (IsNullValue(v)) {
        result = 0;
        return true;
    }
    if (IsNumericVariant(v)) {
        result = v.toDouble();
        return true;
    }
    const QString text = v.toString();
    // A time is first read as a bare time on day zero. If that fails, the text gets the general
    // parse below, which covers a value stored with its date.
    if (type == ftTime) {
        bool ok = false;
        result = TimeTextToDateTime(text, ok);
        if (ok)
            return true;
    }
    return TryIsoTextToDateTime(text.trimmed(), result);
}

// Blank parts are dropped and names trimmed, so "ID; NAME;" gives two names.
QStringList SplitFieldList(const QString& names)
{
    QStringList result;
    for (const QString& part : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString n = part.trimmed();
        if (!n.isEmpty())
            result << n;
    }
    return result;
}

// A variant list is taken as it stands, whatever count says, so callers that need one value per
// field compare the sizes afterwards. A string list is spread only for several fields; for one
// field it stays a single value.
QVariantList ValuesAsList(const QVariant& values, int count)
{
    if (values.typeId() == QMetaType::QVariantList)
        return values.toList();
    if (values.typeId() == QMetaType::QStringList && count > 1) {
        QVariantList list;
        for (const auto& s : values.toStringList())
            list << s;
        return list;
    }
    return QVariantList{values};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Private state of a dataset.

struct TDataSetPrivate {
    using TRow = TDataSet::TRow;

    // The number is drawn from an atomic counter, so SQL text still carrying the number of a
    // destroyed dataset finds no entry rather than some newer dataset.
    explicit TDataSetPrivate(TDataSet* q) : Q(q), HookId(GNextHookId++)
    {
        std::lock_guard lock(HookMutex());
        HookRegistry()[HookId] = q;
    }
    ~TDataSetPrivate()
    {
        std::lock_guard lock(HookMutex());
        HookRegistry().erase(HookId);
    }

    TDataSet* Q;
    TDataSetState State = dsInactive;
    std::vector<std::unique_ptr<TField>> Owned;
    std::vector<TField*> Fields; // data fields first, then calculated and lookup fields
    // Splits Fields in two: below it lie the stored columns, and Calc slot k belongs to
    // Fields[DataCount + k]. With 5 data fields, field 6 reads Calc[1].
    int DataCount = 0;
    // Fields by name as written and by folded case, so that FieldByName in a loop costs no scan.
    QHash<QString, TField*> ByName;
    // When two fields differ only in case, the one indexed first keeps the folded name; the other
    // is reached by its exact spelling.
    QHash<QString, TField*> ByFoldedName;
    // The name asked for last and its field: a loop asks for the same few names again and again.
    QString LastName;
    // A plain pointer into Owned, so it has to be cleared whenever the fields are rebuilt;
    // IndexNames does that.
    TField* LastField = nullptr;

    // The position of Win[0], in whichever numbering is in force.
    int WinStart = 0;
    std::vector<TRow> Win;
    int Step = PageSize; // the size of the next page read next to the window
    // The number of rows in the whole set, not in the window; -1 while unknown. It is filled by
    // asking the source or by a page that comes back short.
    int Count = -1;
    // False while positions count from RelBase. They must not be compared with Count or shown as
    // row numbers then.
    bool Absolute = true;
    // -1 when there is no current row.
    int Cur = -1;
    bool Eof = true;
    bool Bof = true;
    // A copy, not a pointer into Win, because the window can be trimmed or dropped while the row
    // stays current. During an edit it keeps the values as they were before.
    TRow CurRow;
    TRow EditRow;
    // Active points here before the first opening and after Close, so data fields of a closed
    // dataset read as null.
    TRow EmptyRow;
    TRow* Active = &EmptyRow;
    // One flag for each data field, set by assignments during an edit and passed to DoUpdateRow.
    std::vector<bool> Changed;
    bool Modified = false;
    TDataSetState KeySavedState = dsBrowse;

    QString Filter;
    bool Filtered = false;
    TFilterOptionSet FilterOptions = 0;

    TDataSource* MasterSource = nullptr;
    QString MasterFields;
    QVariantList LastMasterValues;
    // False makes the next MasterChanged re-read even if the values look the same, as after
    // another master source or other master fields were set.
    bool MasterValuesKnown = false;

    // A depth, not a switch: nested DisableControls calls need as many EnableControls calls before
    // the Pending flags are delivered.
    int DisableCount = 0;
    bool PendingData = false;
    bool PendingRow = false;
    bool PendingState = false;
    bool PendingLayout = false;
    std::vector<TDataSource*> Sources;
    const qint64 HookId;

    void CheckActive() const
    {
        if (State == dsInactive)
            throw EDatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset")
                                     .arg(Q->Name().isEmpty() ? QStringLiteral("Dataset") : Q->Name()));
    }

    void ResetRow(TRow& row) const
    {
        row.RowId = 0;
        row.Values.Reset(size_t(DataCount));
        row.Calc.assign(Fields.size() - size_t(DataCount), QVariant());
        row.CalcDone = false;
    }

    // --- rows
    //
    // Positions are absolute (0 = the first row) or, after a row was found by its key, relative to
    // that row, numbered from RelBase. Relative numbering avoids counting the rows before a row
    // found in a large table; it becomes absolute when a position is asked for (RecNo) or when the
    // walk back reaches the first row.

    void ClearWindow()
    {
        // Cur and CurRow stay as they were, so the caller has to place the cursor again before
        // positions mean anything.
        Win.clear();
        WinStart = 0;
        Count = -1;
        Absolute = true;
        Step = PageSize;
    }

    // The size of the next page read next to the window; the one after it is larger.
    int TakeStep()
    {
        // The size doubles for the next read: after a jump with a first page of 32, the pages run
        // 32, 64, 128, 256, 256.
        const int step = Step;
        Step = std::min(PageSize, Step * 2);
        return step;
    }

    // Window, cursor and the source's own positions have to move by the same amount, or the next
    // fetch would ask for the wrong rows.
    void Shift(int delta)
    {
        WinStart += delta;
        if (Cur >= 0)
            Cur += delta;
        Q->DoShiftPositions(delta);
    }

    // Renumbers in place, without reading the window again: if the cursor stands at 1000000002 and
    // its row turns out to have index 41, everything shifts by 41 - 1000000002. Finding the index
    // can cost a count over the rows before it, so this is put off until a real position is
    // needed.
    void MakeAbsolute()
    {
        if (Absolute)
            return;
        if (Cur < 0) {
            ClearWindow();
            return;
        }
        const int index = Q->DoIndexOfRowId(CurRow.RowId);
        // The current row is no longer in the set, so there is nothing to number from; the cursor
        // goes to the first row.
        if (index < 0) {
            ClearWindow();
            SetCurrent(0);
            return;
        }
        Shift(index - Cur);
        Absolute = true;
    }

    // Returns the row at position i, reading a page if needed, or nullptr when there is none. A
    // row next to the window extends it; anything farther replaces it. The pointer leads into Win
    // and can be void after the next call, and a call may renumber all positions, so callers copy
    // the row and read Cur again.
    TRow* RowAt(int i)
    {
        if (i < 0 || (Absolute && Count >= 0 && i >= Count))
            return nullptr;
        const int winEnd = WinStart + int(Win.size());
        if (i >= WinStart && i < winEnd)
            return &Win[size_t(i - WinStart)];
        std::vector<TRow> rows;
        if (!Win.empty() && i == winEnd) {
            const int step = TakeStep();
            Q->DoFetchRows(i, step, rows);
            // A short page means the end was reached, which gives the total for free: 40 rows read
            // at position 256 make 296. In relative numbering the sum would not be a count, so it
            // is left unknown.
            if (Absolute && int(rows.size()) < step)
                Count = i + int(rows.size());
            if (rows.empty())
                return nullptr;
            for (auto& r : rows)
                Win.push_back(std::move(r));
            if (int(Win.size()) > MaxWindow) {
                // On the way forward the oldest rows go first, and WinStart moves up by as many so
                // that the remaining rows keep their positions.
                const int drop = int(Win.size()) - MaxWindow;
                Win.erase(Win.begin(), Win.begin() + drop);
                WinStart += drop;
            }
        } else if (!Win.empty() && i < WinStart && i >= WinStart - Step) {
            // Near the start the page is cut at 0: a window starting at 100 with a step of 256
            // reads just the 100 rows before it.
            const int from = std::max(0, WinStart - TakeStep());
            Q->DoFetchRows(from, WinStart - from, rows);
            const int got = int(rows.size());
            if (got != WinStart - from) {
                if (!Absolute) {
                    // The walk back reached the first row: the numbering becomes absolute.
                    const int delta = got - WinStart;
                    // Fewer rows than asked for lie before the window, so their number is the
                    // window's true start. With 3 rows found before position 1000000000, the old
                    // first row becomes 3, the new ones take 0 to 2, and a request for 999999999
                    // becomes 2.
                    Shift(delta);
                    Absolute = true;
                    i += delta;
                    Win.insert(Win.begin(), std::make_move_iterator(rows.begin()),
                               std::make_move_iterator(rows.end()));
                    WinStart = 0;
                    // The position asked for may lie before the first row; after the shift it is
                    // negative and there is no row to return.
                    return i >= 0 ? &Win[size_t(i)] : nullptr;
                }
                // The rows moved under us; read the page afresh.
                ClearWindow();
                // The window is now empty and the numbering absolute, so the repeated call takes
                // the jump below and cannot come back here.
                return RowAt(i);
            }
            Win.insert(Win.begin(), std::make_move_iterator(rows.begin()),
                       std::make_move_iterator(rows.end()));
            WinStart = from;
            if (int(Win.size()) > MaxWindow)
                Win.resize(size_t(MaxWindow));
        } else {
            if (!Absolute) {
                // A jump in relative numbering first needs real positions; i is moved by the same
                // amount as the cursor so that it still means the same row.
                const int before = Cur;
                MakeAbsolute();
                if (Cur >= 0)
                    i += Cur - before;
                // If the current row was gone, MakeAbsolute has read a new window at the first
                // row, and that one may already hold the position.
                if (i >= WinStart && i < WinStart + int(Win.size()))
                    return &Win[size_t(i - WinStart)];
            }
            const int first = std::clamp(Q->DoFirstPageSize(), 1, PageSize);
            Step = first;
            // The page is laid around the row so that steps either way find their rows: with 256
            // rows and i = 1000 it starts at 872.
            const int from = std::max(0, i - first / 2);
            Q->DoFetchRows(from, TakeStep(), rows);
            if (int(rows.size()) < first)
                Count = from + int(rows.size());
            Win = std::move(rows);
            WinStart = from;
            if (i >= WinStart + int(Win.size()))
                return nullptr;
        }
        return &Win[size_t(i - WinStart)];
    }

    // Sets the current row to position i (or none); no events.
    bool SetCurrent(int i)
    {
        TRow* row = RowAt(i);
        if (!row) {
            // A failed move leaves no current row and an empty CurRow, so field reads give null
            // rather than the previous row's values.
            Cur = -1;
            ResetRow(CurRow);
            return false;
        }
        // Taken from the row's place in the window instead of from i, because RowAt may have
        // switched to absolute numbering on the way.
        Cur = RowIndexOf(row);
        CurRow = *row;
        return true;
    }

    int RowIndexOf(const TRow* row) const { return WinStart + int(row - Win.data()); }

    // Makes the row with this key current without counting the rows before it; false when it is
    // not in the set. keepCount keeps the known number of rows (nothing was written).
    bool PositionOnRowId(qint64 rowId, bool keepCount)
    {
        // Remembered because ClearWindow forgets the count, and counting a large table again is
        // expensive.
        const int count = Count;
        TRow row;
        const int anchored = Q->DoAnchorRow(rowId, RelBase, &row);
        // DoAnchorRow answers in three ways: negative when the source cannot find rows by key, 0
        // when the key is not in the set, positive when the row was filled in. For a negative
        // answer the index is looked up instead.
        if (anchored < 0) {
            const int index = Q->DoIndexOfRowId(rowId);
            if (index < 0)
                return false;
            ClearWindow();
            if (keepCount)
                Count = count;
            return SetCurrent(index);
        }
        if (anchored == 0)
            return false;
        ClearWindow();
        if (keepCount)
            Count = count;
        // The window starts as this single row at RelBase; RowAt reads the rows before and after
        // it once they are asked for.
        Absolute = false;
        Win.push_back(row);
        WinStart = RelBase;
        Cur = RelBase;
        CurRow = std::move(row);
        return true;
    }

    // The keys of the rows around the current one, nearest first after it, then before it: where
    // the cursor goes when its row disappears.
    std::vector<qint64> Neighbours() const
    {
        std::vector<qint64> ids;
        // With the cursor outside the window there is nothing to collect. This method reads no
        // rows itself, so a caller that depends on neighbours has to have them loaded.
        if (Cur < WinStart || Cur >= WinStart + int(Win.size()))
            return ids;
        const size_t at = size_t(Cur - WinStart);
        // Up to three keys on either side: for a cursor at slot 10 the order is 11, 12, 13, 9, 8,
        // 7.
        for (size_t k = at + 1; k < Win.size() && k <= at + 3; ++k)
            ids.push_back(Win[k].RowId);
        for (size_t k = at; k > 0 && k + 3 > at; --k)
            ids.push_back(Win[k - 1].RowId);
        return ids;
    }

    // After the rows were re-read: back on rowId, else on a neighbour, else near the old place.
    void Reposition(qint64 rowId, const std::vector<qint64>& neighbours, bool wasAbsolute, int oldCur)
    {
        // Key 0 stands for no row of its own, as after a delete, and goes straight to the
        // neighbours.
        if (rowId != 0 && PositionOnRowId(rowId, false))
            return;
        for (qint64 id : neighbours)
            if (PositionOnRowId(id, false))
                return;
        ClearWindow();
        const int n = RowCount();
        // A relative position says nothing once the rows were re-read, so only an absolute one is
        // reused, held within the set: old position 7 with 5 rows left gives 4. An empty set gives
        // -1, which leaves no current row.
        SetCurrent(wasAbsolute ? std::min(std::max(oldCur, 0), n - 1) : 0);
    }

    int RowCount()
    {
        if (Count < 0)
            Count = Q->DoRowCount();
        return Count;
    }

    // The first field of a name wins in both tables; a later one with the same name does not
    // replace it.
    void IndexName(TField* f)
    {
        if (!ByName.contains(f->FieldName()))
            ByName.insert(f->FieldName(), f);
        const QString folded = f->FieldName().toCaseFolded();
        if (!ByFoldedName.contains(folded))
            ByFoldedName.insert(folded, f);
    }

    // Has to run after each rebuild of Fields, since the tables and the cached last field may
    // point to fields that were just destroyed.
    void IndexNames()
    {
        LastName.clear();
        LastField = nullptr;
        ByName.clear();
        ByFoldedName.clear();
        for (auto* f : Fields)
            IndexName(f);
    }

    // --- values

    void EnsureCalc(TRow& row)
    {
        if (row.CalcDone)
            return;
        // Set before the work, so that a calculated field read inside OnCalcFields takes the value
        // made so far instead of starting the calculation again.
        row.CalcDone = true;
        row.Calc.assign(Fields.size() - size_t(DataCount), QVariant());
        if (Fields.size() == size_t(DataCount))
            return;
        // While Active points to this row, the fields read from it, whichever row was current
        // before. The dsCalcFields state lets SetAsVariant fill calculated slots and refuses data
        // fields.
        TRow* savedActive = Active;
        const TDataSetState savedState = State;
        Active = &row;
        State = dsCalcFields;
        // The destructor puts row pointer and state back on every way out, also when a lookup or
        // the handler throws; otherwise the dataset would stay stuck in dsCalcFields on a
        // temporary row.
        struct Restore {
            TDataSetPrivate* p;
            TRow* a;
            TDataSetState s;
            ~Restore()
            {
                p->Active = a;
                p->State = s;
            }
        } restore{this, savedActive, savedState};
        for (size_t i = size_t(DataCount); i < Fields.size(); ++i) {
            TField* f = Fields[i];
            if (f->FieldKind() != fkLookup || !f->LookupDataSet() || !f->LookupDataSet()->Active())
                continue;
            const QStringList keys = SplitFieldList(f->KeyFields());
            if (keys.isEmpty())
                continue;
            QVariantList keyValues;
            bool anyNull = false;
            for (const auto& k : keys) {
                keyValues << Q->FieldByName(k)->AsVariant();
                anyNull = anyNull || IsNullValue(keyValues.back());
            }
            // One null key part is enough to leave the lookup field null, without a search.
            if (anyNull)
                continue;
            row.Calc[i - size_t(DataCount)] = f->LookupDataSet()->Lookup(
                f->LookupKeyFields(), keys.size() == 1 ? keyValues.first() : QVariant(keyValues),
                f->LookupResultField());
        }
        // Runs after the lookups, so the handler can use their values.
        if (Q->OnCalcFields)
            Q->OnCalcFields(Q);
    }

    // The field's value in the active row, made now (data fields keep their stored form).
    QVariant Get(const TField* f)
    {
        if (f->FieldKind() == fkData)
            return Active->Values[size_t(f->FIndex)];
        EnsureCalc(*Active);
        const size_t slot = size_t(f->FIndex - DataCount);
        // A row whose slots were made before a field was added has no place for it; such a field
        // reads as null.
        return slot < Active->Calc.size() ? Active->Calc[slot] : QVariant();
    }

    // The stored values holding a data field of the active row; nullptr for other fields, whose
    // values are read through Get.
    const TRowValues* Stored(const TField* f) const
    {
        return f->FieldKind() == fkData ? &Active->Values : nullptr;
    }

    // A data field's stored number (0 for null) without making a QVariant; false for other kinds.
    bool StoredNumber(const TField* f, double& x) const
    {
        const TRowValues* row = Stored(f);
        if (!row)
            return false;
        // Numbers and null are answered here. Text, as dates are stored, gives false, and the
        // caller converts it on its slower path.
        const TRowValues::TKind kind = row->Kind(size_t(f->FIndex));
        if (kind != TRowValues::vkNull && kind != TRowValues::vkInteger && kind != TRowValues::vkFloat)
            return false;
        x = row->Float(size_t(f->FIndex));
        return true;
    }

    // --- notifications

    void NotifyScroll()
    {
        if (DisableCount > 0) {
            PendingRow = true;
        } else {
            emit Q->CurrentRowChanged();
            // nullptr tells the listener that the whole row may have changed, not one field.
            for (auto* s : Sources)
                s->NotifyDataChange(nullptr);
        }
        FollowMasters();
    }

    void NotifyData()
    {
        if (DisableCount > 0) {
            PendingData = true;
        } else {
            emit Q->DataChanged();
            for (auto* s : Sources)
                s->NotifyDataChange(nullptr);
        }
        FollowMasters();
    }

    void NotifyField(TField* f)
    {
        // Single field changes are folded into one general data change, since the field is not
        // remembered. Details are not told here: they follow once the row is posted, cancelled or
        // left.
        if (DisableCount > 0) {
            PendingData = true;
            return;
        }
        emit Q->FieldChanged(f);
        for (auto* s : Sources)
            s->NotifyDataChange(f);
    }

    void NotifyState()
    {
        if (DisableCount > 0) {
            PendingState = true;
            return;
        }
        emit Q->StateChanged();
        for (auto* s : Sources)
            s->NotifyStateChange();
    }

    void NotifyLayout()
    {
        if (DisableCount > 0) {
            PendingLayout = true;
            return;
        }
        emit Q->LayoutChanged();
    }

    // Details follow their master even while its controls are disabled: code that walks a master
    // with disabled controls reads the detail rows of each master row.
    void FollowMasters()
    {
        // Works on a copy, because following a master runs event handlers, which may attach or
        // detach sources.
        const auto sources = Sources;
        for (auto* s : sources)
            s->NotifyMasterChange();
    }

    void SetState(TDataSetState s)
    {
        if (State == s)
            return;
        State = s;
        NotifyState();
    }

    void Fire(const TDataSetNotifyEvent& e)
    {
        if (e)
            e(Q);
    }

    // Positions on row i with the scroll events.
    void ScrollTo(int i)
    {
        Fire(Q->BeforeScroll);
        SetCurrent(i);
        // Both flags are true only when there is no row. First, Last and the other callers set the
        // flag that fits their move afterwards.
        Bof = Eof = Cur < 0;
        NotifyScroll();
        Fire(Q->AfterScroll);
    }

    void BuildFields(const std::vector<TFieldDef>& defs)
    {
        std::vector<TField*> data;
        std::vector<TField*> calc;
        // Calculated and lookup fields are set by the program, not by the source, so they survive
        // a reopening in their old order.
        for (auto* f : Fields)
            if (f->FieldKind() != fkData)
                calc.push_back(f);
        for (const auto& def : defs) {
            TField* existing = nullptr;
            // A field with the same name, type and size is kept as the same object, so pointers to
            // it, its label and its event handlers stay valid when the dataset opens again. A
            // changed type or size makes a new field.
            for (auto* f : Fields)
                if (f->FieldKind() == fkData && f->FieldName().compare(def.Name, Qt::CaseInsensitive) == 0 &&
                    f->DataType() == def.DataType && f->Size() == def.Size)
                    existing = f;
            if (!existing) {
                Owned.push_back(std::make_unique<TField>(Q, def.Name, def.DataType, def.Size, fkData));
                existing = Owned.back().get();
                // An auto-increment column may be empty in a new row, so it is not demanded from
                // the user.
                existing->SetRequired(def.Required && def.DataType != ftAutoInc);
            }
            data.push_back(existing);
        }
        // Forget data fields the source no longer has.
        std::vector<std::unique_ptr<TField>> keep;
        for (auto& owned : Owned) {
            const bool used = std::find(data.begin(), data.end(), owned.get()) != data.end() ||
                              std::find(calc.begin(), calc.end(), owned.get()) != calc.end();
            if (used)
                keep.push_back(std::move(owned));
        }
        // Fields the source no longer delivers are destroyed here; pointers to them held elsewhere
        // end with them.
        Owned = std::move(keep);
        Fields = data;
        Fields.insert(Fields.end(), calc.begin(), calc.end());
        DataCount = int(data.size());
        // Calculated fields move when the number of data fields changes, and all value access goes
        // by FIndex, so the numbers are handed out again before any row is sized.
        for (size_t i = 0; i < Fields.size(); ++i)
            Fields[i]->FIndex = int(i);
        IndexNames();
        ResetRow(EmptyRow);
        ResetRow(CurRow);
        Active = &CurRow;
    }

    // Re-reads the source (filter, range or master changed) and goes to the first row.
    void Reapply()
    {
        if (State == dsInactive)
            return;
        // An open edit is finished first, posted if modified and cancelled otherwise, because its
        // row may not be in the new set.
        Q->CheckBrowseMode();
        Q->InvalidateRows();
        Q->DoOpenSource();
        // Repeated so that rows read while the source was reopening are dropped as well.
        Q->InvalidateRows();
        ScrollTo(0);
        NotifyData();
    }

    QVariantList MasterValues() const
    {
        QVariantList values;
        TDataSet* master = MasterSource ? MasterSource->DataSet() : nullptr;
        // Without an open master the list is empty. That differs from a list of values, so a
        // detail notices when its master closes or opens.
        if (!master || !master->Active())
            return values;
        for (const auto& name : SplitFieldList(MasterFields))
            values << master->FieldByName(name)->AsVariant();
        return values;
    }

    // Called by SQLite for a row under test: the first argument is the dataset's number, the
    // others are the column values. No exception may pass through SQLite's C code, so it is stored
    // for later and the statement is ended with an error.
    static void AcceptFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
    {
        try {
            TDataSet* ds = HookDataSet(sqlite3_value_int64(argv[0]));
            if (!ds) {
                sqlite3_result_int(ctx, 1);
                return;
            }
            sqlite3_result_int(ctx, ds->AcceptRow(dbinternal::ReadRowValues(argv + 1, argc - 1)) ? 1 : 0);
        } catch (...) {
            dbinternal::StorePendingException(std::current_exception());
            sqlite3_result_error(ctx, "row filter failed", -1);
        }
    }
};

void dbinternal::RegisterLayerFunctions(sqlite3* db)
{
    // -1 allows any number of arguments, as the column count differs between datasets. The
    // function is not marked deterministic, since its answer comes from an event handler.
    const int rc = sqlite3_create_function_v2(db, "zolbek_accept", -1, SQLITE_UTF8, nullptr,
                                              &TDataSetPrivate::AcceptFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        RaiseEngineError(db, rc, QStringLiteral("zolbek_accept"));
}

// ---------------------------------------------------------------------------------------------
// TField

TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size, TFieldKind kind)
    : FDataSet(dataSet), FFieldName(fieldName), FDataType(dataType), FSize(size), FKind(kind)
{
}

int TField::Index() const
{
    return FIndex;
}

void TField::SetVisible(bool value)
{
    if (FVisible == value)
        return;
    FVisible = value;
    if (FDataSet)
        FDataSet->d->NotifyLayout();
}

void TField::SetDisplayLabel(const QString& value)
{
    FDisplayLabel = value;
    if (FDataSet)
        FDataSet->d->NotifyLayout();
}

// Brings any value into the form in which the row stores this field type: whole numbers as qint64,
// booleans as 0 or 1, dates and times as text, blobs as bytes. An empty text becomes null, except
// in text and blob fields. What cannot be converted raises EConvertError, before anything is
// assigned.
QVariant TField::Normalize(const QVariant& value) const
{
    if (IsNullValue(value))
        return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString() : QString();
    switch (FDataType) {
    case ftString:
    case ftMemo: {
        QString s;
        if (isText)
            s = text;
        else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            s = FloatToStr(value.toDouble());
        else if (value.typeId() == QMetaType::Bool)
            s = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (value.typeId() == QMetaType::QByteArray)
            s = QString::fromUtf8(value.toByteArray());
        else
            s = value.toString();
        // The size counts characters, as the column's length does on either engine.
        if (FDataType == ftString && FSize > 0 && s.size() > FSize && CharacterCount(s) > FSize)
            s = LeftCharacters(s, FSize);
        return s;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc: {
        if (isText) {
            if (text.trimmed().isEmpty())
                return QVariant();
            qint64 n = 0;
            if (!TryParseInt(text, n))
                RaiseConvert(text, "integer");
            return n;
        }
        // Rounds instead of cutting off; halves go to the even neighbour in the default rounding
        // mode, so 2.5 gives 2 and 3.5 gives 4.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return qint64(std::nearbyint(value.toDouble()));
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (!ok)
            RaiseConvert(value.toString(), "integer");
        return n;
    }
    case ftBoolean: {
        // As text only true, false, 1 and 0 are accepted, with surrounding blanks and any case; as
        // a number everything but 0 is true.
        if (isText) {
            const QString t = text.trimmed();
            if (t.isEmpty())
                return QVariant();
            if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
                return qint64(1);
            if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
                return qint64(0);
            RaiseConvert(text, "boolean");
        }
        return qint64(value.toDouble() != 0 ? 1 : 0);
    }
    case ftFloat:
    case ftCurrency: {
        if (isText) {
            if (text.trimmed().isEmpty())
                return QVariant();
            double x = 0;
            if (!TryParseFloat(text, x))
                RaiseConvert(text, "floating point");
            return x;
        }
        bool ok = false;
        const double x = value.toDouble(&ok);
        if (!ok)
            RaiseConvert(value.toString(), "floating point");
        return x;
    }
    case ftDate:
    case ftDateTime:
    case ftTime: {
        TDateTime dt = 0;
        if (isText) {
            if (text.trimmed().isEmpty())
                return QVariant();
            if (!StoredToDateTime(text, FDataType, dt))
                RaiseConvert(text, "date and time");
        } else if (value.typeId() == QMetaType::QDate) {
            const QDate date = value.toDate();
            dt = EncodeDate(date.year(), date.month(), date.day());
        } else if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime t = value.toDateTime();
            dt = EncodeDate(t.date().year(), t.date().month(), t.date().day()) +
                 EncodeTime(t.time().hour(), t.time().minute(), t.time().second(), t.time().msec());
        } else {
            // A plain number is taken as a TDateTime: whole days with the time as a fraction.
            bool ok = false;
            dt = value.toDouble(&ok);
            if (!ok)
                RaiseConvert(value.toString(), "date and time");
        }
        if (FDataType == ftTime)
            return TimeStorageText(dt);
        // A date field drops the time of day here, so equal days compare equal as text later on.
        return DateStorageText(dt, FDataType == ftDateTime);
    }
    case ftBlob:
    case ftGraphic:
        return value.typeId() == QMetaType::QByteArray ? value : QVariant(value.toString().toUtf8());
    case ftUnknown:
        break;
    }
    return value;
}

bool TField::IsNull() const
{
    if (const TRowValues* row = FDataSet->d->Stored(this))
        return row->IsNull(size_t(FIndex));
    return IsNullValue(FDataSet->d->Get(this));
}

void TField::Clear()
{
    SetAsVariant(QVariant());
}

QString TField::AsString() const
{
    // The common stored kinds are read without making a QVariant.
    if (const TRowValues* row = FDataSet->d->Stored(this)) {
        const size_t i = size_t(FIndex);
        // Kinds that need more than a plain conversion break out to the general path below; a
        // boolean, for one, has to come out as True or False.
        switch (row->Kind(i)) {
        case TRowValues::vkNull:
            return {};
        case TRowValues::vkText:
            if (FDataType != ftBoolean)
                return row->Text(i);
            break;
        case TRowValues::vkFloat:
            if (FDataType != ftBoolean && FDataType != ftBlob && FDataType != ftGraphic)
                return FloatToStr(row->Float(i));
            break;
        default:
            break;
        }
    }
    const QVariant v = FDataSet->d->Get(this);
    if (IsNullValue(v))
        return {};
    switch (FDataType) {
    case ftBoolean:
        return v.toDouble() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case ftFloat:
    case ftCurrency:
        return IsNumericVariant(v) ? FloatToStr(v.toDouble()) : v.toString();
    case ftBlob:
    case ftGraphic:
        return QString::fromUtf8(v.toByteArray());
    default:
        if (v.typeId() == QMetaType::Double)
            return FloatToStr(v.toDouble());
        return v.toString();
    }
}

void TField::SetAsString(const QString& value)
{
    SetAsVariant(value);
}

qint64 TField::AsLargeInt() const
{
    if (const TRowValues* row = FDataSet->d->Stored(this)) {
        const size_t i = size_t(FIndex);
        switch (row->Kind(i)) {
        case TRowValues::vkNull:
            return 0;
        case TRowValues::vkInteger:
            return row->Integer(i);
        case TRowValues::vkFloat:
            return qint64(std::nearbyint(row->Float(i)));
        default:
            break;
        }
    }
    const QVariant v = FDataSet->d->Get(this);
    if (IsNullValue(v))
        return 0;
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    if (v.typeId() == QMetaType::Double)
        return qint64(std::nearbyint(v.toDouble()));
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString();
        qint64 n = 0;
        if (TryParseInt(t, n))
            return n;
        double x = 0;
        // Text with a fraction is accepted only in float fields, where "2.7" gives 3; in other
        // fields the same text raises.
        if (IsFloatType(FDataType) && TryParseFloat(t, x))
            return qint64(std::nearbyint(x));
        RaiseConvert(t, "integer");
    }
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (!ok)
        RaiseConvert(v.toString(), "integer");
    return n;
}

int TField::AsInteger() const
{
    // Narrows to 32 bits; numbers that may be larger are read through AsLargeInt.
    return int(AsLargeInt());
}

void TField::SetAsInteger(int value)
{
    SetAsVariant(qint64(value));
}

void TField::SetAsLargeInt(qint64 value)
{
    SetAsVariant(value);
}

double TField::AsFloat() const
{
    if (double x = 0; FDataSet->d->StoredNumber(this, x))
        return x;
    const QVariant v = FDataSet->d->Get(this);
    if (IsNullValue(v))
        return 0;
    if (IsNumericVariant(v))
        return v.toDouble();
    // Dates are stored as text, so a date field read as a number goes through AsDateTime and gives
    // the day number.
    if (FDataType == ftDate || FDataType == ftDateTime || FDataType == ftTime)
        return AsDateTime();
    const QString t = v.toString();
    double x = 0;
    if (!TryParseFloat(t, x))
        RaiseConvert(t, "floating point");
    return x;
}

void TField::SetAsFloat(double value)
{
    SetAsVariant(value);
}

TDateTime TField::AsDateTime() const
{
    if (double x = 0; FDataSet->d->StoredNumber(this, x))
        return x;
    const QVariant v = FDataSet->d->Get(this);
    TDateTime dt = 0;
    if (!StoredToDateTime(v, FDataType, dt))
        RaiseConvert(v.toString(), "date and time");
    return dt;
}

void TField::SetAsDateTime(TDateTime value)
{
    SetAsVariant(value);
}

bool TField::AsBoolean() const
{
    if (double x = 0; FDataSet->d->StoredNumber(this, x))
        return x != 0;
    const QVariant v = FDataSet->d->Get(this);
    if (IsNullValue(v))
        return false;
    if (IsNumericVariant(v))
        return v.toDouble() != 0;
    const QString t = v.toString().trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0") || t.isEmpty())
        return false;
    RaiseConvert(t, "boolean");
}

void TField::SetAsBoolean(bool value)
{
    SetAsVariant(qint64(value ? 1 : 0));
}

QByteArray TField::AsBytes() const
{
    const QVariant v = FDataSet->d->Get(this);
    if (IsNullValue(v))
        return {};
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

void TField::SetAsBytes(const QByteArray& value)
{
    SetAsVariant(value);
}

QVariant TField::AsVariant() const
{
    return FDataSet->d->Get(this);
}

// The state decides where the value goes: into the key row during key entry, into a calculated
// slot during calculation or filtering, into EditRow during an edit or insert. In browse state it
// raises. The value is normalized before it is stored, so a failed conversion leaves the row
// untouched.
void TField::SetAsVariant(const QVariant& value)
{
    auto& p = *FDataSet->d;
    if (p.State == dsSetKey) {
        if (FKind == fkData)
            p.Active->Values.Set(size_t(FIndex), Normalize(value));
        return;
    }
    if (p.State == dsCalcFields || p.State == dsFilter) {
        // Stored columns are read-only while rows are calculated or filtered, as the row in hand
        // is just a temporary view of them.
        if (FKind == fkData)
            throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(FFieldName));
        const size_t slot = size_t(FIndex - p.DataCount);
        if (slot < p.Active->Calc.size())
            p.Active->Calc[slot] = Normalize(value);
        return;
    }
    if (p.State != dsEdit && p.State != dsInsert)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode")
                                 .arg(FDataSet->Name().isEmpty() ? FFieldName : FDataSet->Name()));
    if (FReadOnly)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(FFieldName));
    const QVariant normalized = Normalize(value);
    if (FKind != fkData) {
        // The slots are calculated first, because a later calculation would overwrite the assigned
        // value. The value does not mark the row as modified, and the next change of a data field
        // discards it by resetting CalcDone.
        p.EnsureCalc(p.EditRow);
        const size_t slot = size_t(FIndex - p.DataCount);
        if (slot < p.EditRow.Calc.size())
            p.EditRow.Calc[slot] = normalized;
        return;
    }
    const size_t index = size_t(FIndex);
    if (OnValidate) {
        // The handler has to see the new value in the field, so it is stored first and taken back
        // if the handler throws; Changed and Modified are not yet set at that point.
        const QVariant old = p.EditRow.Values[index];
        p.EditRow.Values.Set(index, normalized);
        try {
            OnValidate(this);
        } catch (...) {
            p.EditRow.Values.Set(index, old);
            throw;
        }
    } else {
        p.EditRow.Values.Set(index, normalized);
    }
    p.Changed[size_t(FIndex)] = true;
    p.Modified = true;
    // Calculated and lookup values may depend on this field, so they are made again at the next
    // read.
    p.EditRow.CalcDone = false;
    // The handler runs before listeners are told, so they already see other fields it has set.
    if (OnChange)
        OnChange(this);
    p.NotifyField(this);
}

QVariant TField::OldValue() const
{
    auto& p = *FDataSet->d;
    if (FKind != fkData || p.State != dsEdit)
        return AsVariant();
    // CurRow still holds the values from before the edit. Outside dsEdit, and for fields that are
    // not stored, the current value is returned instead.
    return p.CurRow.Values[size_t(FIndex)];
}

QString TField::DisplayText() const
{
    // The handler comes before the null test, so it can also give a null field a text. True asks
    // for the display form; Text passes false for the form used in editing.
    if (OnGetText) {
        QString text = AsString();
        OnGetText(const_cast<TField*>(this), text, true);
        return text;
    }
    if (IsNull())
        return {};
    switch (FDataType) {
    case ftFloat:
    case ftCurrency:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
        if (!FDisplayFormat.isEmpty())
            return FormatFloat(FDisplayFormat, AsFloat());
        return AsString();
    case ftDate:
        return FDisplayFormat.isEmpty() ? DateToStr(AsDateTime())
                                        : FormatDateTime(FDisplayFormat, AsDateTime());
    case ftDateTime:
        return FDisplayFormat.isEmpty() ? DateTimeToStr(AsDateTime())
                                        : FormatDateTime(FDisplayFormat, AsDateTime());
    case ftTime:
        return FDisplayFormat.isEmpty() ? TimeToStr(AsDateTime())
                                        : FormatDateTime(FDisplayFormat, AsDateTime());
    default:
        return AsString();
    }
}

QString TField::Text() const
{
    if (OnGetText) {
        QString text = AsString();
        OnGetText(const_cast<TField*>(this), text, false);
        return text;
    }
    return AsString();
}

void TField::SetText(const QString& value)
{
    if (OnSetText)
        OnSetText(this, value);
    else
        SetAsString(value);
}

// ---------------------------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(QObject* parent) : QObject(parent), d(std::make_unique<TDataSetPrivate>(this)) {}

TDataSet::~TDataSet()
{
    // Links are cut on both sides, so that neither the data sources nor the master keep a pointer
    // to this object. The derived part is already destroyed at this point, so its DoCloseSource
    // can no longer be reached.
    for (auto* s : d->Sources)
        s->FDataSet = nullptr;
    if (d->MasterSource)
        std::erase(d->MasterSource->FDetails, this);
}

void TDataSet::CheckActive() const
{
    d->CheckActive();
}

bool TDataSet::Active() const
{
    return d->State != dsInactive;
}

void TDataSet::SetActive(bool value)
{
    if (value)
        Open();
    else
        Close();
}

TDataSetState TDataSet::State() const
{
    return d->State;
}

bool TDataSet::Modified() const
{
    return d->Modified;
}

bool TDataSet::CanModify() const
{
    return true;
}

void TDataSet::Open()
{
    if (Active())
        return;
    d->Fire(BeforeOpen);
    // Fields come first, because the rows read below are sized by DataCount.
    d->BuildFields(DoGetFieldDefs());
    d->ClearWindow();
    // Assigned without a notification: code called while the source opens already sees an open
    // dataset, but listeners hear of it only after success.
    d->State = dsBrowse;
    d->Modified = false;
    try {
        DoInvalidate();
        DoOpenSource();
        // Recorded before any notification, so that a master change with the same values does not
        // read the rows a second time.
        d->LastMasterValues = d->MasterValues();
        d->MasterValuesKnown = true;
        d->SetCurrent(0);
    } catch (...) {
        // A failed opening has to look closed again, otherwise later calls would work on a source
        // that never opened.
        d->State = dsInactive;
        d->ClearWindow();
        try {
            DoCloseSource();
        } catch (...) {
            // The open failed; its error is the one to report.
        }
        throw;
    }
    d->Bof = true;
    d->Eof = d->Cur < 0;
    d->Active = &d->CurRow;
    d->NotifyLayout();
    // Sent by hand because the state was assigned directly, past SetState.
    if (d->DisableCount > 0)
        d->PendingState = true;
    else {
        emit StateChanged();
        for (auto* s : d->Sources)
            s->NotifyStateChange();
    }
    d->NotifyData();
    d->Fire(AfterOpen);
    d->Fire(AfterScroll);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    d->Fire(BeforeClose);
    // Closing discards an open edit or insert without posting it and without the cancel events;
    // whoever wants to keep it calls Post or CheckBrowseMode first.
    if (d->State == dsEdit || d->State == dsInsert || d->State == dsSetKey) {
        d->State = dsBrowse;
        d->Modified = false;
    }
    try {
        DoCloseSource();
    } catch (...) {
        // Closing never fails for the caller: the cursor is gone either way.
    }
    d->State = dsInactive;
    d->ClearWindow();
    // ClearWindow leaves the cursor alone, so it is reset here, together with the row, before
    // listeners are told and read the fields.
    d->Cur = -1;
    d->Bof = d->Eof = true;
    d->ResetRow(d->CurRow);
    d->Active = &d->EmptyRow;
    d->MasterValuesKnown = false;
    d->NotifyLayout();
    d->NotifyState();
    d->NotifyData();
    d->Fire(AfterClose);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    if (d->State == dsSetKey)
        SetKeyState(nullptr);
    if (d->State == dsEdit || d->State == dsInsert) {
        // Listeners write their pending input into the fields first, which can set Modified. Only
        // then is it known whether to post or to cancel; a new row in which nothing was changed is
        // dropped.
        UpdateRecord();
        if (d->Modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::First()
{
    CheckBrowseMode();
    // Row 0 cannot be addressed in relative numbering, so the window is dropped. Nothing was
    // written, so the known count is kept.
    if (!d->Absolute) {
        const int count = d->Count;
        d->ClearWindow();
        d->Count = count;
    }
    d->ScrollTo(0);
    d->Bof = true;
}

void TDataSet::Last()
{
    CheckBrowseMode();
    // The count has to be known before the window is dropped and is put back after it. For an
    // empty set n - 1 is -1, which leaves no row.
    const int n = d->RowCount();
    if (!d->Absolute) {
        d->ClearWindow();
        d->Count = n;
    }
    d->ScrollTo(n - 1);
    d->Eof = true;
    d->Bof = d->Cur < 0;
}

void TDataSet::Next()
{
    CheckBrowseMode();
    if (d->Eof)
        return;
    d->Fire(BeforeScroll);
    if (d->Cur >= 0 && d->RowAt(d->Cur + 1)) {
        d->SetCurrent(d->Cur + 1);
        d->Bof = false;
        d->NotifyScroll();
    } else {
        // The end shows only on a step past the last row, and the cursor stays there: with 3 rows
        // and the cursor on the first, the third Next sets Eof. Loops that test Eof after Next
        // therefore handle the last row too.
        d->Eof = true;
    }
    d->Fire(AfterScroll);
}

void TDataSet::Prior()
{
    CheckBrowseMode();
    if (d->Bof)
        return;
    d->Fire(BeforeScroll);
    if (d->Cur >= 0 && d->RowAt(d->Cur - 1)) {
        // Cur is read anew, because RowAt may have reached the first row and renumbered the
        // cursor.
        d->SetCurrent(d->Cur - 1);
        d->Eof = false;
        d->NotifyScroll();
    } else {
        d->Bof = true;
    }
    d->Fire(AfterScroll);
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    if (distance == 0 || d->Cur < 0)
        return 0;
    // Needed before the target is computed, as a target below 0 has to mean a place before the
    // first row.
    d->MakeAbsolute();
    int target = d->Cur + distance;
    bool hitEnd = false;
    if (target < 0) {
        target = 0;
        hitEnd = true;
    } else if (distance > 0 && !d->RowAt(target)) {
        // A move past the end stops at the last row: with 5 rows and the cursor at index 3, a
        // distance of 4 leads to index 4, returns 1 and sets Eof.
        target = d->RowCount() - 1;
        hitEnd = true;
    }
    const int moved = target - d->Cur;
    d->Fire(BeforeScroll);
    if (moved != 0) {
        d->SetCurrent(target);
        d->NotifyScroll();
    }
    d->Bof = distance < 0 && hitEnd;
    d->Eof = distance > 0 && hitEnd;
    d->Fire(AfterScroll);
    return moved;
}

bool TDataSet::Eof() const
{
    return d->Eof;
}

bool TDataSet::Bof() const
{
    return d->Bof;
}

bool TDataSet::IsEmpty()
{
    CheckActive();
    // A row being inserted counts, so a set without stored rows is not empty while one is entered.
    return d->Cur < 0 && d->State != dsInsert;
}

int TDataSet::RecordCount()
{
    CheckActive();
    return d->RowCount();
}

int TDataSet::RecNo()
{
    CheckActive();
    if (d->State == dsInsert || d->Cur < 0)
        return 0;
    // May make the source count the rows before the current one, which relative numbering had
    // avoided.
    d->MakeAbsolute();
    return d->Cur + 1;
}

void TDataSet::SetRecNo(int value)
{
    CheckBrowseMode();
    d->MakeAbsolute();
    // A number outside the set, or that of the current row, changes nothing and fires no scroll
    // events.
    if (value < 1 || value - 1 == d->Cur || !d->RowAt(value - 1))
        return;
    d->ScrollTo(value - 1);
}

TField* TDataSet::FindField(const QString& name) const
{
    // The exact spelling is tried first, then the trimmed name without regard to case. A miss is
    // not cached, so a field added later is found.
    if (d->LastField && name == d->LastName)
        return d->LastField;
    TField* f = d->ByName.value(name);
    if (!f)
        f = d->ByFoldedName.value(name.trimmed().toCaseFolded());
    if (f) {
        d->LastName = name;
        d->LastField = f;
    }
    return f;
}

TField* TDataSet::FieldByName(const QString& name) const
{
    if (TField* f = FindField(name))
        return f;
    const QString owner = Name().isEmpty() ? QString() : Name() + QStringLiteral(": ");
    throw EFieldNotFound(QStringLiteral("%1Field '%2' not found").arg(owner, name));
}

TField* TDataSet::Fields(int index) const
{
    if (index < 0 || size_t(index) >= d->Fields.size())
        throw EDatabaseError(QStringLiteral("Field index out of range: %1").arg(index));
    return d->Fields[size_t(index)];
}

int TDataSet::FieldCount() const
{
    return int(d->Fields.size());
}

QStringList TDataSet::FieldNames() const
{
    QStringList names;
    for (auto* f : d->Fields)
        names << f->FieldName();
    return names;
}

const std::vector<TField*>& TDataSet::FieldList() const
{
    return d->Fields;
}

TField* TDataSet::AddCalcField(const QString& name, TFieldType type, int size)
{
    if (FindField(name))
        throw EDatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name));
    d->Owned.push_back(std::make_unique<TField>(this, name, type, size, fkCalculated));
    TField* f = d->Owned.back().get();
    // Appending at the end leaves all existing field numbers valid, also on an open dataset.
    f->FIndex = int(d->Fields.size());
    d->Fields.push_back(f);
    d->IndexName(f);
    d->CurRow.CalcDone = d->EditRow.CalcDone = false;
    // The rows in the window were sized without the new slot; emptying it makes the next access
    // read them again.
    d->Win.clear();
    d->NotifyLayout();
    return f;
}

TField* TDataSet::AddLookupField(const QString& name, TFieldType type, int size, TDataSet* lookupDataSet,
                                 const QString& lookupKeyFields, const QString& lookupResultField,
                                 const QString& keyFields)
{
    // Starts as a calculated field and shares its slots; the changed kind is what makes EnsureCalc
    // fill it by lookup.
    TField* f = AddCalcField(name, type, size);
    f->FKind = fkLookup;
    f->SetLookupDataSet(lookupDataSet);
    f->SetLookupKeyFields(lookupKeyFields);
    f->SetLookupResultField(lookupResultField);
    f->SetKeyFields(keyFields);
    return f;
}

QVariant TDataSet::FieldValues(const QString& names) const
{
    const QStringList list = SplitFieldList(names);
    // One name gives the bare value, several give a list in the order of the names. Locate accepts
    // both forms as its key values.
    if (list.size() == 1)
        return FieldByName(list.first())->AsVariant();
    return CurrentValues(list);
}

QVariantList TDataSet::CurrentValues(const QStringList& fields) const
{
    QVariantList values;
    for (const auto& n : fields)
        values << FieldByName(n)->AsVariant();
    return values;
}

void TDataSet::SetFieldValues(const QString& names, const QVariant& values)
{
    const QStringList list = SplitFieldList(names);
    const QVariantList v = ValuesAsList(values, int(list.size()));
    // Fields beyond the given values are set to null, and surplus values are ignored. The dataset
    // must be in a state that allows assignments, or the first one raises.
    for (int i = 0; i < list.size(); ++i)
        FieldByName(list[i])->SetAsVariant(i < v.size() ? v[i] : QVariant());
}

void TDataSet::Edit()
{
    CheckActive();
    if (d->State == dsEdit || d->State == dsInsert)
        return;
    if (d->State == dsSetKey)
        SetKeyState(nullptr);
    if (!CanModify())
        dbinternal::RaiseReadOnly(Name());
    // With no row to edit, the call turns into an insert, so the state afterwards may be dsInsert.
    if (d->Cur < 0) {
        Append();
        return;
    }
    d->Fire(BeforeEdit);
    // From here the assignments go to the copy, and CurRow stays as the record of the old values
    // for OldValue, Cancel and DoUpdateRow.
    d->EditRow = d->CurRow;
    d->Changed.assign(size_t(d->DataCount), false);
    d->Modified = false;
    d->Active = &d->EditRow;
    d->SetState(dsEdit);
    d->Fire(AfterEdit);
}

void TDataSet::Insert()
{
    CheckBrowseMode();
    if (!CanModify())
        dbinternal::RaiseReadOnly(Name());
    d->Fire(BeforeInsert);
    // The new row is filled in a fixed order: defaults of the source, then the master's key
    // values, then OnNewRecord, so a later step can override an earlier one.
    d->ResetRow(d->EditRow);
    std::vector<QVariant> defaults = DoDefaultValues();
    for (size_t i = 0; i < defaults.size() && i < d->EditRow.Values.size(); ++i)
        if (!IsNullValue(defaults[i]))
            d->EditRow.Values.Set(i, d->Fields[i]->Normalize(defaults[i]));
    d->Changed.assign(size_t(d->DataCount), false);
    // A new detail row belongs to the master's current row.
    if (d->MasterSource && !d->MasterFields.isEmpty()) {
        const QVariantList values = d->MasterValues();
        const QStringList detail = DetailFieldNames();
        for (int i = 0; i < values.size() && i < detail.size(); ++i)
            if (TField* f = FindField(detail[i]); f && f->FieldKind() == fkData) {
                d->EditRow.Values.Set(size_t(f->FIndex), f->Normalize(values[i]));
                // Marked as changed like a typed value, even though it comes from the master.
                d->Changed[size_t(f->FIndex)] = true;
            }
    }
    d->Active = &d->EditRow;
    d->SetState(dsInsert);
    try {
        d->Fire(OnNewRecord);
    } catch (...) {
        // A failing handler ends the insert, and the row that was current before is active again.
        d->Active = &d->CurRow;
        d->SetState(dsBrowse);
        throw;
    }
    // Values filled in so far do not count as input, so a new row that nobody touches is dropped
    // by CheckBrowseMode instead of being posted.
    d->Modified = false;
    d->NotifyData();
    d->Fire(AfterInsert);
    d->Fire(AfterScroll);
}

void TDataSet::Append()
{
    // No position is passed to DoInsertRow, so inserting and appending are the same; after
    // posting, the row is found by its key.
    Insert();
}

void TDataSet::Post()
{
    CheckActive();
    if (d->State == dsSetKey) {
        SetKeyState(nullptr);
        return;
    }
    if (d->State != dsEdit && d->State != dsInsert)
        throw EDatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(Name()));
    // Pending input is collected first, then BeforePost may still fill fields, and only then are
    // the required ones checked.
    UpdateRecord();
    d->Fire(BeforePost);
    for (int i = 0; i < d->DataCount; ++i) {
        TField* f = d->Fields[size_t(i)];
        if (f->Required() && f->DataType() != ftAutoInc && d->EditRow.Values.IsNull(size_t(i)))
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->FieldName()));
    }
    TDatabase::CheckWriteForTests();
    qint64 rowId = 0;
    if (d->State == dsInsert) {
        rowId = DoInsertRow(d->EditRow.Values);
    } else {
        // Passed by reference, so a source can hand back another key when the update changes it,
        // and Resync looks for that one.
        rowId = d->CurRow.RowId;
        DoUpdateRow(rowId, d->CurRow.Values, d->EditRow.Values, d->Changed);
    }
    // Reached only after the source accepted the row. If the write raises, the state is still edit
    // or insert and the values stay in EditRow, to be corrected and posted again or cancelled.
    d->Modified = false;
    d->Active = &d->CurRow;
    d->State = dsBrowse;
    Resync(rowId);
    // The state was assigned silently above, and listeners hear of it after the rows were read
    // again.
    d->NotifyState();
    d->Fire(AfterPost);
}

void TDataSet::UpdateRecord()
{
    if (d->State == dsEdit || d->State == dsInsert)
        emit UpdatingRecord();
}

void TDataSet::Cancel()
{
    CheckActive();
    if (d->State == dsSetKey) {
        SetKeyState(nullptr);
        return;
    }
    if (d->State != dsEdit && d->State != dsInsert)
        return;
    d->Fire(BeforeCancel);
    d->Modified = false;
    // Pointing Active back is enough to undo the edit, as CurRow was not changed; after an insert
    // the former row shows again.
    d->Active = &d->CurRow;
    d->SetState(dsBrowse);
    d->NotifyData();
    d->Fire(AfterCancel);
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting a row that was not yet posted just gives it up; nothing reaches the source.
    if (d->State == dsInsert) {
        Cancel();
        return;
    }
    if (d->State == dsEdit)
        Cancel();
    if (d->Cur < 0)
        throw EDatabaseError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(Name()));
    if (!CanModify())
        dbinternal::RaiseReadOnly(Name());
    d->Fire(BeforeDelete);
    TDatabase::CheckWriteForTests();
    // The rows around the current one are where the cursor goes next: have them read.
    d->RowAt(d->Cur + 1);
    d->RowAt(d->Cur - 1);
    DoDeleteRow(d->CurRow.RowId);
    // Collected from the window, which still holds the old rows until InvalidateRows drops them.
    const std::vector<qint64> neighbours = d->Neighbours();
    const bool wasAbsolute = d->Absolute;
    const int old = d->Cur;
    InvalidateRows();
    // Key 0, since the row itself is gone: the cursor goes to the row that followed it, if it can
    // still be found.
    d->Reposition(0, neighbours, wasAbsolute, old);
    d->Bof = d->Eof = d->Cur < 0;
    d->NotifyData();
    d->NotifyScroll();
    d->Fire(AfterDelete);
    d->Fire(AfterScroll);
}

void TDataSet::CopyFields(TDataSet* source)
{
    if (!source)
        return;
    // Matches by name and skips fields the source does not have. Assignments go through
    // SetAsVariant, so the dataset must already be in edit or insert state.
    for (int i = 0; i < d->DataCount; ++i) {
        TField* f = d->Fields[size_t(i)];
        if (f->DataType() == ftAutoInc || f->ReadOnly())
            continue;
        if (TField* s = source->FindField(f->FieldName()))
            f->SetAsVariant(s->AsVariant());
    }
}

const QString& TDataSet::Filter() const
{
    return d->Filter;
}

void TDataSet::SetFilter(const QString& value)
{
    if (d->Filter == value)
        return;
    d->Filter = value;
    if (d->Filtered)
        d->Reapply();
}

bool TDataSet::Filtered() const
{
    return d->Filtered;
}

void TDataSet::SetFiltered(bool value)
{
    if (d->Filtered == value)
        return;
    d->Filtered = value;
    // The filter text may have been set long before; switching this flag is what re-reads the
    // rows, and it does nothing on a closed dataset.
    d->Reapply();
}

TFilterOptionSet TDataSet::FilterOptions() const
{
    return d->FilterOptions;
}

void TDataSet::SetFilterOptions(TFilterOptionSet value)
{
    if (d->FilterOptions == value)
        return;
    d->FilterOptions = value;
    if (d->Filtered)
        d->Reapply();
}

TDataSet::TSqlCondition TDataSet::FilterCondition() const
{
    if (!d->Filtered || d->Filter.trimmed().isEmpty())
        return {};
    QStringList names;
    // Only stored fields are offered to the translator, since the result becomes an SQL condition
    // on columns.
    for (int i = 0; i < d->DataCount; ++i)
        names << d->Fields[size_t(i)]->FieldName();
    TFilterOptions options;
    options.CaseInsensitive = (d->FilterOptions & foCaseInsensitive) != 0;
    options.NoPartialCompare = (d->FilterOptions & foNoPartialCompare) != 0;
    const TFilterSql sql = TranslateFilter(d->Filter, names, options);
    return {sql.Where, sql.Params};
}

void TDataSet::ReapplySource(bool keepRow)
{
    if (!Active())
        return;
    if (!keepRow) {
        d->Reapply();
        return;
    }
    CheckBrowseMode();
    // Read after CheckBrowseMode, because posting an open edit can give the row another key or
    // move the cursor.
    const qint64 rowId = d->Cur >= 0 ? d->CurRow.RowId : 0;
    InvalidateRows();
    DoOpenSource();
    Resync(rowId);
}

qint64 TDataSet::RecordFilterId() const
{
    return d->HookId;
}

bool TDataSet::HasRecordFilter() const
{
    return d->Filtered && bool(OnFilterRecord);
}

bool TDataSet::AcceptRow(const TRowValues& values)
{
    if (!OnFilterRecord)
        return true;
    TDataSet::TRow row;
    d->ResetRow(row);
    row.Values = values;
    // Brought to the number of data fields, so the handler can read each one even if fewer values
    // came in.
    row.Values.Resize(size_t(d->DataCount));
    // This runs in the middle of a fetch, with the dataset in any state, so pointer and state have
    // to come back exactly as they were, also when the handler throws.
    TDataSet::TRow* savedActive = d->Active;
    const TDataSetState savedState = d->State;
    d->Active = &row;
    d->State = dsFilter;
    bool accept = true;
    try {
        OnFilterRecord(this, accept);
    } catch (...) {
        d->Active = savedActive;
        d->State = savedState;
        throw;
    }
    d->Active = savedActive;
    d->State = savedState;
    return accept;
}

TDataSet::TSqlCondition TDataSet::MasterCondition() const
{
    if (!d->MasterSource || d->MasterFields.trimmed().isEmpty())
        return {};
    TDataSet* master = d->MasterSource->DataSet();
    if (!master || !master->Active() || master->IsEmpty())
        return {QStringLiteral("1 = 0"), {}}; // no rows (a plain 0 is no condition to the server)
    const QStringList masterFields = SplitFieldList(d->MasterFields);
    const QStringList detail = DetailFieldNames();
    if (detail.size() < masterFields.size())
        throw EDatabaseError(QStringLiteral("%1: the detail fields do not match the master fields '%2'")
                                 .arg(Name(), d->MasterFields));
    TSqlCondition c;
    QStringList parts;
    for (int i = 0; i < masterFields.size(); ++i) {
        QVariant v = master->FieldByName(masterFields[i])->AsVariant();
        // The master's value is brought into the detail field's stored form, as the two may differ
        // in type; otherwise a number and a text of the same key might not match.
        if (TField* f = FindField(detail[i]))
            v = f->Normalize(v);
        // In SQL a comparison with NULL by = is not true, so a null master value needs its own
        // form and no parameter.
        if (IsNullValue(v)) {
            parts << dbinternal::Quote(detail[i]) + QStringLiteral(" IS NULL");
        } else {
            parts << dbinternal::Quote(detail[i]) + QStringLiteral(" = ?");
            c.Params << v;
        }
    }
    c.Where = parts.join(QStringLiteral(" AND "));
    return c;
}

QStringList TDataSet::DetailFieldNames() const
{
    // No detail fields by default. A class that supports a master has to name them, or
    // MasterCondition raises as soon as the master has a row.
    return {};
}

void TDataSet::MasterChanged()
{
    if (!Active())
        return;
    const QVariantList values = d->MasterValues();
    // One move of the master can arrive here several times, as Resync alone sends both a data and
    // a scroll notification. Comparing the values keeps that to a single re-read.
    if (d->MasterValuesKnown && values == d->LastMasterValues)
        return;
    d->LastMasterValues = values;
    d->MasterValuesKnown = true;
    if (d->State == dsEdit || d->State == dsInsert) {
        // The master moved away from the row this detail row belongs to.
        if (d->Modified)
            Post();
        else
            Cancel();
    }
    d->Reapply();
}

TDataSource* TDataSet::MasterSource() const
{
    return d->MasterSource;
}

void TDataSet::SetMasterSource(TDataSource* value)
{
    if (d->MasterSource == value)
        return;
    if (d->MasterSource)
        std::erase(d->MasterSource->FDetails, this);
    d->MasterSource = value;
    if (value)
        value->FDetails.push_back(this);
    // The old values belong to the former master, so the next comparison must not succeed by
    // chance.
    d->MasterValuesKnown = false;
    if (Active())
        MasterChanged();
}

const QString& TDataSet::MasterFields() const
{
    return d->MasterFields;
}

void TDataSet::SetMasterFields(const QString& value)
{
    if (d->MasterFields == value)
        return;
    d->MasterFields = value;
    d->MasterValuesKnown = false;
    if (Active())
        MasterChanged();
}

int TDataSet::DoFirstPageSize() const
{
    return PageSize;
}

int TDataSet::DoLocate(const QStringList& fields, const QVariantList& values, TLocateOptions options)
{
    // The fallback for sources that cannot search by key: it walks all rows from position 0.
    // Numbering has to be absolute before the call, which Locate and Lookup see to.
    std::vector<TField*> fs;
    for (const auto& n : fields)
        fs.push_back(FieldByName(n));
    const bool ci = (options & loCaseInsensitive) != 0;
    const bool partial = (options & loPartialKey) != 0;
    for (int i = 0;; ++i) {
        TRow* row = d->RowAt(i);
        if (!row)
            return -1;
        // A copy, because calculating its fields can run lookups and handlers that make the window
        // move.
        TRow copy = *row;
        bool match = true;
        for (size_t k = 0; k < fs.size() && match; ++k) {
            TField* f = fs[k];
            QVariant stored;
            if (f->FieldKind() == fkData) {
                stored = copy.Values[size_t(f->FIndex)];
            } else {
                d->EnsureCalc(copy);
                stored = copy.Calc[size_t(f->FIndex - d->DataCount)];
            }
            const QVariant& wanted = values[int(k)];
            if (IsNullValue(wanted) || IsNullValue(stored)) {
                // Null matches null and nothing else, unlike = in SQL.
                match = IsNullValue(wanted) && IsNullValue(stored);
            } else if (IsTextType(f->DataType()) ||
                       (!IsNumericVariant(stored) && !IsNumericVariant(wanted))) {
                QString a = stored.toString();
                const QString b =
                    IsTextType(f->DataType()) ? wanted.toString() : f->Normalize(wanted).toString();
                // The stored text is cut to the length of the wanted one, so "Lon" finds "London".
                // Numbers take the branch below and are compared whole.
                if (partial)
                    a.truncate(b.size());
                match = a.compare(b, ci ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
            } else {
                // Compared as numbers, so that 5 and 5.0 match whichever way they were stored or
                // passed.
                const QVariant w = f->FieldKind() == fkData ? f->Normalize(wanted) : wanted;
                match = IsNumericVariant(stored) && IsNumericVariant(w) ? stored.toDouble() == w.toDouble()
                                                                        : stored.toString() == w.toString();
            }
        }
        if (match)
            return i;
    }
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const QStringList fields = SplitFieldList(keyFields);
    const QVariantList values = ValuesAsList(keyValues, int(fields.size()));
    if (fields.isEmpty() || values.size() != fields.size())
        throw EDatabaseError(
            QStringLiteral("%1: Locate needs one value per field of '%2'").arg(Name(), keyFields));
    // Just resolves the names, so that an unknown field raises here on all search paths.
    for (const auto& f : fields)
        FieldByName(f);
    qint64 rowId = 0;
    // A positive answer gives the key in rowId, 0 means no such row, and a negative one means that
    // the source cannot search and the rows have to be walked.
    const int found = DoFindRowId(fields, values, options, rowId);
    if (found == 0)
        return false;
    if (found > 0) {
        d->Fire(BeforeScroll);
        // Searching writes nothing, so the known row count may stay.
        d->PositionOnRowId(rowId, true);
        d->Bof = d->Eof = d->Cur < 0;
        d->NotifyScroll();
        d->Fire(AfterScroll);
        return d->Cur >= 0;
    }
    d->MakeAbsolute();
    const int index = DoLocate(fields, values, options);
    if (index < 0)
        return false;
    d->ScrollTo(index);
    d->Bof = d->Eof = false;
    return true;
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields)
{
    // An open edit is left alone, unlike in Locate: a lookup can come from a calculated field and
    // must not post anything.
    CheckActive();
    const QStringList fields = SplitFieldList(keyFields);
    const QVariantList values = ValuesAsList(keyValues, int(fields.size()));
    if (fields.isEmpty() || values.size() != fields.size())
        throw EDatabaseError(
            QStringLiteral("%1: Lookup needs one value per field of '%2'").arg(Name(), keyFields));
    const QStringList results = SplitFieldList(resultFields);
    std::vector<TField*> rf;
    for (const auto& n : results)
        rf.push_back(FieldByName(n));
    qint64 rowId = 0;
    TRow row;
    const int found = DoFindRowId(fields, values, 0, rowId);
    if (found == 0)
        return QVariant();
    // The row is read into a local variable, so neither cursor nor window has to move for the
    // usual key lookup.
    if (found > 0 && DoAnchorRow(rowId, -1, &row) > 0) {
        QVariantList out;
        for (auto* f : rf) {
            if (f->FieldKind() == fkData) {
                out << row.Values[size_t(f->FIndex)];
            } else {
                d->EnsureCalc(row);
                out << row.Calc[size_t(f->FIndex - d->DataCount)];
            }
        }
        // One result field gives its bare value and several give a list; a row not found gives a
        // null value.
        return out.size() == 1 ? out.first() : QVariant(out);
    }
    d->MakeAbsolute();
    const int index = DoLocate(fields, values, 0);
    if (index < 0)
        return QVariant();
    QVariantList out;
    for (auto* f : rf)
        out << RowValue(index, f->FIndex);
    return out.size() == 1 ? out.first() : QVariant(out);
}

TBookmark TDataSet::GetBookmark()
{
    CheckActive();
    if (d->Cur < 0)
        return {};
    // Holds the key instead of a position, so it stays usable after the rows were re-read or
    // sorted differently.
    return {d->CurRow.RowId, true};
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    // A missing row is reported before any scroll event. A negative answer passes this test, as
    // the source cannot tell, and the positioning below decides.
    if (!bookmark.Valid || DoAnchorRow(bookmark.RowId, -1, nullptr) == 0)
        throw EDatabaseError(QStringLiteral("%1: Record not found").arg(Name()));
    d->Fire(BeforeScroll);
    if (!d->PositionOnRowId(bookmark.RowId, true))
        throw EDatabaseError(QStringLiteral("%1: Record not found").arg(Name()));
    d->Bof = d->Eof = false;
    d->NotifyScroll();
    d->Fire(AfterScroll);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark)
{
    if (!Active() || !bookmark.Valid)
        return false;
    const int known = DoAnchorRow(bookmark.RowId, -1, nullptr);
    // A negative answer means that the source cannot tell by key, so the row's index is asked for
    // instead.
    return known < 0 ? DoIndexOfRowId(bookmark.RowId) >= 0 : known > 0;
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    d->Fire(BeforeRefresh);
    const qint64 rowId = d->Cur >= 0 ? d->CurRow.RowId : 0;
    const bool had = d->Cur >= 0;
    // Neighbours, numbering and old position are taken down before the rows are dropped; they
    // decide where the cursor goes if its row has disappeared meanwhile.
    const std::vector<qint64> neighbours = d->Neighbours();
    const bool wasAbsolute = d->Absolute;
    const int old = d->Cur;
    InvalidateRows();
    DoOpenSource();
    if (had) {
        InvalidateRows();
        d->Reposition(rowId, neighbours, wasAbsolute, old);
        d->Bof = d->Eof = d->Cur < 0;
        d->NotifyData();
        d->NotifyScroll();
    } else {
        InvalidateRows();
        // There was no row before, so there is nothing to return to, and the cursor goes to the
        // first row, if the set has one now.
        d->SetCurrent(0);
        d->Bof = true;
        d->Eof = d->Cur < 0;
        d->NotifyData();
        d->NotifyScroll();
    }
    d->Fire(AfterRefresh);
}

void TDataSet::InvalidateRows()
{
    d->ClearWindow();
    // Derived classes drop what they have cached themselves; clearing only the window could bring
    // the same old rows back.
    DoInvalidate();
}

void TDataSet::Resync(qint64 rowId)
{
    // Like Refresh, but without reopening the source. The surroundings must be noted before
    // InvalidateRows, which empties the window they are read from.
    const std::vector<qint64> neighbours = d->Neighbours();
    const bool wasAbsolute = d->Absolute;
    const int old = d->Cur;
    InvalidateRows();
    d->Reposition(rowId, neighbours, wasAbsolute, old);
    d->Bof = d->Eof = d->Cur < 0;
    d->NotifyData();
    d->NotifyScroll();
}

void TDataSet::SetKeyState(TRow* keyRow)
{
    // With a row, key entry starts: assignments to fields then fill that row, which belongs to the
    // caller and has to live until the state ends. nullptr ends it and makes the current row
    // active again.
    if (keyRow) {
        CheckBrowseMode();
        if (keyRow->Values.size() != size_t(d->DataCount))
            keyRow->Values.Resize(size_t(d->DataCount));
        d->KeySavedState = dsBrowse;
        d->Active = keyRow;
        d->SetState(dsSetKey);
    } else if (d->State == dsSetKey) {
        d->Active = &d->CurRow;
        d->SetState(d->KeySavedState);
    }
}

void TDataSet::DisableControls()
{
    ++d->DisableCount;
}

void TDataSet::EnableControls()
{
    // A surplus call is ignored, so the depth cannot fall below zero.
    if (d->DisableCount == 0)
        return;
    if (--d->DisableCount > 0)
        return;
    const bool any = d->PendingData || d->PendingRow || d->PendingState || d->PendingLayout;
    if (d->PendingLayout)
        emit LayoutChanged();
    if (d->PendingState) {
        emit StateChanged();
        for (auto* s : d->Sources)
            s->NotifyStateChange();
    }
    // Any held-back change ends in one general data change, however many there were. Layout and
    // state go out before it, so listeners read the values with the right columns.
    if (any) {
        emit DataChanged();
        if (d->PendingRow)
            emit CurrentRowChanged();
        for (auto* s : d->Sources)
            s->NotifyDataChange(nullptr);
    }
    d->PendingData = d->PendingRow = d->PendingState = d->PendingLayout = false;
}

bool TDataSet::ControlsDisabled() const
{
    return d->DisableCount > 0;
}

QVariant TDataSet::RowValue(int index, int fieldIndex)
{
    CheckActive();
    if (fieldIndex < 0 || size_t(fieldIndex) >= d->Fields.size())
        return QVariant();
    TField* f = d->Fields[size_t(fieldIndex)];
    // Callers count rows from 0 at the start of the set, so relative numbering has to go first.
    d->MakeAbsolute();
    if (d->State == dsEdit && index == d->Cur)
        return d->Get(f); // the row being edited shows its new values
    TRow* row = d->RowAt(index);
    if (!row)
        return QVariant();
    if (f->FieldKind() == fkData)
        return row->Values[size_t(fieldIndex)];
    if (!row->CalcDone) {
        // Calculated on a copy, because the handlers may make the window move and leave the row
        // pointer invalid. The result is stored back only if the position is still in the window,
        // to spare the next read.
        TRow copy = *row;
        d->EnsureCalc(copy);
        if (TRow* again = (index >= d->WinStart && index < d->WinStart + int(d->Win.size()))
                              ? &d->Win[size_t(index - d->WinStart)]
                              : nullptr) {
            again->Calc = copy.Calc;
            again->CalcDone = true;
        }
        return copy.Calc[size_t(fieldIndex - d->DataCount)];
    }
    return row->Calc[size_t(fieldIndex - d->DataCount)];
}

void TDataSet::AttachDataSource(TDataSource* source)
{
    // A source is entered once, so it does not get the same notification twice.
    if (std::find(d->Sources.begin(), d->Sources.end(), source) == d->Sources.end())
        d->Sources.push_back(source);
}

void TDataSet::DetachDataSource(TDataSource* source)
{
    std::erase(d->Sources, source);
}

// The default has no index to offer. A source that answers DoAnchorRow needs this one too, or
// MakeAbsolute would take the current row for deleted and go to the first.
int TDataSet::DoIndexOfRowId(qint64)
{
    return -1;
}

// -1 sends Locate and Lookup to the row by row search in DoLocate.
int TDataSet::DoFindRowId(const QStringList&, const QVariantList&, TLocateOptions, qint64&)
{
    return -1;
}

// -1 tells PositionOnRowId to go by index, so the dataset then stays in absolute numbering.
int TDataSet::DoAnchorRow(qint64, int, TRow*)
{
    return -1;
}

// To be overridden by a source that remembers positions of its own, which must move along when
// Shift renumbers.
void TDataSet::DoShiftPositions(int) {}

qint64 TDataSet::DoInsertRow(TRowValues&)
{
    // CanModify is true by default, so a source without write methods is stopped here at the
    // latest.
    dbinternal::RaiseReadOnly(Name());
}

void TDataSet::DoUpdateRow(qint64&, const TRowValues&, TRowValues&, const std::vector<bool>&)
{
    dbinternal::RaiseReadOnly(Name());
}

void TDataSet::DoDeleteRow(qint64)
{
    dbinternal::RaiseReadOnly(Name());
}

bool TDataSet::AggregateField(const QString& name, TFieldAggregate& result, qint64 exceptRowId)
{
    CheckActive();
    // Cleared first, so that no earlier total is left in it. Calculated and lookup fields give
    // false without asking the source, which knows only its columns.
    result = {};
    TField* f = FieldByName(name);
    return f->FieldKind() == fkData && DoAggregate(f->Index(), exceptRowId, result);
}

bool TDataSet::DoAggregate(int, qint64, TFieldAggregate&)
{
    return false;
}

std::vector<QVariant> TDataSet::DoDefaultValues()
{
    // Insert pairs value i with data field i, so an override has to follow the field order; null
    // entries are skipped.
    return {};
}

// ---------------------------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

TDataSource::TDataSource(TDataSet* dataSet, QObject* parent) : QObject(parent)
{
    SetDataSet(dataSet);
}

TDataSource::~TDataSource()
{
    if (FDataSet)
        FDataSet->DetachDataSource(this);
    // The details lose their master but are not re-read here; they keep their rows until something
    // else makes them read again.
    for (auto* detail : FDetails)
        detail->d->MasterSource = nullptr;
}

void TDataSource::SetDataSet(TDataSet* value)
{
    if (FDataSet == value)
        return;
    if (FDataSet)
        FDataSet->DetachDataSource(this);
    FDataSet = value;
    if (FDataSet)
        FDataSet->AttachDataSource(this);
    // Listeners get the new state before the data, and the details are last to compare their
    // master values with the new dataset.
    NotifyStateChange();
    NotifyDataChange(nullptr);
    NotifyMasterChange();
}

void TDataSource::SetEnabled(bool value)
{
    if (FEnabled == value)
        return;
    FEnabled = value;
    // When switched off, both calls stop at their own test of FEnabled and nothing is sent; when
    // switched on, they bring the listeners up to date.
    NotifyStateChange();
    NotifyDataChange(nullptr);
}

TDataSetState TDataSource::State() const
{
    // A disabled source looks closed to its listeners, whatever the dataset does.
    return FDataSet && FEnabled ? FDataSet->State() : dsInactive;
}

void TDataSource::NotifyDataChange(TField* field)
{
    if (!FEnabled)
        return;
    if (OnDataChange)
        OnDataChange(this, field);
    emit DataChange(field);
}

void TDataSource::NotifyStateChange()
{
    if (!FEnabled)
        return;
    if (OnStateChange)
        OnStateChange(this);
    emit StateChange();
}

void TDataSource::NotifyMasterChange()
{
    // A copy, since re-reading a detail runs handlers that may change the list. FEnabled is not
    // tested, so details follow their master through a disabled source too.
    const auto details = FDetails;
    for (auto* detail : details)
        detail->MasterChanged();
}
