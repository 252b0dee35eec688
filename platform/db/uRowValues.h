#pragma once
// The stored values of one row, kept as the engine gives them: whole numbers, floating-point
// numbers, text as UTF-8 bytes, blobs and nulls, in one block per row. A QVariant or QString is
// made only when a value is read. Copies share the block until one of them is written to, so the
// current row of a dataset is the cached row itself until it is edited. A row belongs to the
// thread of its dataset (the sharing count is not atomic).

#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstring>

class TRowValues {
public:
    enum TKind : quint8 { vkNull, vkInteger, vkFloat, vkText, vkBlob };

    TRowValues() = default;
    // count nulls, with room for bytes of text and blobs before the block grows.
    explicit TRowValues(size_t count, size_t byteCapacity = 0);
    TRowValues(const TRowValues& other) noexcept : FBlock(other.FBlock) { Share(); }
    TRowValues(TRowValues&& other) noexcept : FBlock(other.FBlock) { other.FBlock = nullptr; }
    TRowValues& operator=(const TRowValues& other) noexcept;
    TRowValues& operator=(TRowValues&& other) noexcept;
    ~TRowValues() { Release(); }

    size_t size() const { return FBlock ? FBlock->Count : 0; }
    bool empty() const { return size() == 0; }

    TKind Kind(size_t i) const { return i < size() ? FBlock->Cells()[i].Kind : vkNull; }
    bool IsNull(size_t i) const { return Kind(i) == vkNull; }
    // Numbers read as either kind; 0 for other kinds.
    qint64 Integer(size_t i) const
    {
        const TKind k = Kind(i);
        return k == vkInteger ? FBlock->Cells()[i].Integer
               : k == vkFloat ? qint64(FBlock->Cells()[i].Float)
                              : 0;
    }
    double Float(size_t i) const
    {
        const TKind k = Kind(i);
        return k == vkFloat     ? FBlock->Cells()[i].Float
               : k == vkInteger ? double(FBlock->Cells()[i].Integer)
                                : 0;
    }
    // The bytes of a text or blob value ("" for other kinds); valid until this row is written to or
    // freed.
    const char* Bytes(size_t i) const
    {
        const TKind k = Kind(i);
        return k == vkText || k == vkBlob ? FBlock->Data() + FBlock->Cells()[i].Offset : "";
    }
    qsizetype ByteSize(size_t i) const
    {
        const TKind k = Kind(i);
        return k == vkText || k == vkBlob ? qsizetype(FBlock->Cells()[i].Size) : 0;
    }
    QString Text(size_t i) const { return QString::fromUtf8(Bytes(i), ByteSize(i)); }
    // The value as a QVariant: qint64, double, QString, QByteArray or an invalid QVariant for null
    // (and for a position past the end).
    QVariant operator[](size_t i) const;

    // Writing; a shared block is copied first. A QVariant is stored the way the engine would store
    // it when bound (booleans as 0/1, dates and other kinds as text).
    void Set(size_t i, const QVariant& value);
    void SetNull(size_t i)
    {
        if (Cell* c = Writable(i)) {
            c->Kind = vkNull;
            c->Size = 0;
        }
    }
    void SetInteger(size_t i, qint64 value)
    {
        if (Cell* c = Writable(i)) {
            c->Kind = vkInteger;
            c->Integer = value;
        }
    }
    void SetFloat(size_t i, double value)
    {
        if (Cell* c = Writable(i)) {
            c->Kind = vkFloat;
            c->Float = value;
        }
    }
    void SetBytes(size_t i, TKind kind, const char* data, qsizetype byteCount)
    {
        // A row being filled: the bytes go after the others.
        if (i < size() && byteCount >= 0 && FBlock->Refs == 1 && FBlock->Cells()[i].Kind == vkNull &&
            size_t(FBlock->Used) + size_t(byteCount) <= FBlock->Capacity) {
            Cell& c = FBlock->Cells()[i];
            c.Offset = FBlock->Used;
            c.Size = quint32(byteCount);
            c.Kind = kind;
            if (byteCount > 0)
                std::memcpy(FBlock->Data() + c.Offset, data, size_t(byteCount));
            FBlock->Used += quint32(byteCount);
            return;
        }
        SetBytesElsewhere(i, kind, data, byteCount);
    }
    // count nulls; keeps the values below count when resizing.
    void Reset(size_t count) { *this = TRowValues(count); }
    void Resize(size_t count);
    // count values from position first (nulls past the end), in a block of their own.
    TRowValues Slice(size_t first, size_t count) const;

private:
    // The block: a header, one cell per value, then the bytes of the texts and blobs. A text written
    // over another leaves the old bytes unused until the block is copied (which packs them).
    struct Cell {
        union {
            qint64 Integer;
            double Float;
            quint64 Offset;
        };
        quint32 Size;
        TKind Kind;
    };
    struct alignas(8) Block {
        int Refs;
        quint32 Count;
        quint32 Used;
        quint32 Capacity;
        Cell* Cells() { return reinterpret_cast<Cell*>(this + 1); }
        const Cell* Cells() const { return reinterpret_cast<const Cell*>(this + 1); }
        char* Data() { return reinterpret_cast<char*>(Cells() + Count); }
        const char* Data() const { return reinterpret_cast<const char*>(Cells() + Count); }
        static Block* Make(size_t count, size_t capacity);
    };
    void Share() const
    {
        if (FBlock)
            ++FBlock->Refs;
    }
    void Release()
    {
        if (FBlock && --FBlock->Refs == 0)
            Free(FBlock);
        FBlock = nullptr;
    }
    static void Free(Block* block);
    void SetBytesElsewhere(size_t i, TKind kind, const char* data, qsizetype byteCount);
    // The cell of value i, in a block of this row's own; nullptr past the end.
    Cell* Writable(size_t i)
    {
        if (i >= size())
            return nullptr;
        if (FBlock->Refs != 1)
            Detach(0);
        return &FBlock->Cells()[i];
    }
    // Makes the block this row's own with room for extraBytes more bytes.
    void Detach(size_t extraBytes);
    Block* FBlock = nullptr;
};

// The text of value i as QVariant::toString gives it: a text as stored, a number as its text, a
// null as a null text.
QString RowText(const TRowValues& row, size_t i);
// The year, month and day of a stored date text "yyyy-mm-dd" (a time may follow) of value i, read in
// place; false when the value is not of that form. The day is not checked against the calendar.
bool RowIsoDay(const TRowValues& row, size_t i, int& year, int& month, int& day);
