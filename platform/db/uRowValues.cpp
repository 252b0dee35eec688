/*
 * Manages the single memory block behind a row: a header with a share count, fixed-size cells,
 * then the bytes of texts and blobs. Copying a row raises the count, and a write to a shared block
 * first goes through Detach, which gives the row a block of its own. Set turns a QVariant into a
 * stored kind; its bytes go through SetBytes, which falls to SetBytesElsewhere when it cannot
 * simply append. Slice builds a new row with the same setters, and Resize is a slice from the
 * start.
 */
#include "platform/db/uRowValues.h"
#include "platform/db/uSqlite.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <new>

// One allocation holds everything: with a 16-byte header and 16-byte cells, 3 values and 40 bytes
// of text take 16 + 48 + 40 = 104 bytes. The memory comes raw, so the cells must be set to null
// here; SetBytes appends only over a null cell.
TRowValues::Block* TRowValues::Block::Make(size_t count, size_t capacity)
{
    void* memory = ::operator new(sizeof(Block) + count * sizeof(Cell) + capacity);
    auto* b = new (memory) Block{1, quint32(count), 0, quint32(capacity)};
    Cell* cells = b->Cells();
    for (size_t i = 0; i < count; ++i) {
        cells[i].Offset = 0;
        cells[i].Size = 0;
        cells[i].Kind = vkNull;
    }
    return b;
}

void TRowValues::Free(Block* block)
{
    ::operator delete(block);
}

static_assert(sizeof(TRowValues::TKind) == 1);

TRowValues::TRowValues(size_t count, size_t byteCapacity)
{
    if (count > 0)
        FBlock = Block::Make(count, byteCapacity);
}

TRowValues& TRowValues::operator=(const TRowValues& other) noexcept
{
    // Rows already on the same block, a row assigned to itself included, leave the count alone.
    if (FBlock != other.FBlock) {
        other.Share();
        Release();
        FBlock = other.FBlock;
    }
    return *this;
}

TRowValues& TRowValues::operator=(TRowValues&& other) noexcept
{
    if (this != &other) {
        Release();
        FBlock = other.FBlock;
        other.FBlock = nullptr;
    }
    return *this;
}

QVariant TRowValues::operator[](size_t i) const
{
    switch (Kind(i)) {
    case vkInteger:
        return QVariant(FBlock->Cells()[i].Integer);
    case vkFloat:
        return QVariant(FBlock->Cells()[i].Float);
    case vkText:
        return QVariant(Text(i));
    case vkBlob:
        return QVariant(QByteArray(Bytes(i), ByteSize(i)));
    case vkNull:
        break;
    }
    return QVariant();
}

// Packs the live bytes into a new block unless the row owns its block and has room. With 10 live
// bytes, 5 extra and an old capacity of 20, the new capacity is max(10 + 5 + 32, 20) = 47.
// Pointers from Bytes may dangle afterwards.
void TRowValues::Detach(size_t extraBytes)
{
    if (FBlock && FBlock->Refs == 1 && size_t(FBlock->Used) + extraBytes <= FBlock->Capacity)
        return;
    const size_t count = size();
    size_t live = 0;
    for (size_t i = 0; i < count; ++i)
        if (FBlock->Cells()[i].Kind == vkText || FBlock->Cells()[i].Kind == vkBlob)
            live += FBlock->Cells()[i].Size;
    // A row being edited grows by a few texts: leave room so that each does not copy the block.
    const size_t capacity = std::max<size_t>(live + extraBytes + 32, FBlock ? size_t(FBlock->Capacity) : 0);
    Block* b = Block::Make(count, capacity);
    char* out = b->Data();
    for (size_t i = 0; i < count; ++i) {
        Cell& cell = b->Cells()[i];
        cell = FBlock->Cells()[i];
        if (cell.Kind == vkText || cell.Kind == vkBlob) {
            if (cell.Size > 0)
                std::memcpy(out + b->Used, FBlock->Data() + cell.Offset, cell.Size);
            // Offsets are rewritten because gaps close: texts of 3 and 5 bytes at offsets 0 and 8
            // move to 0 and 3.
            cell.Offset = b->Used;
            b->Used += cell.Size;
        }
    }
    Release();
    FBlock = b;
}

void TRowValues::SetBytesElsewhere(size_t i, TKind kind, const char* data, qsizetype byteCount)
{
    if (i >= size())
        return;
    const size_t n = size_t(std::max<qsizetype>(byteCount, 0));
    Cell* cell = &FBlock->Cells()[i];
    // An unshared row writes a text over one at least as long in place.
    const bool inPlace =
        FBlock->Refs == 1 && (cell->Kind == vkText || cell->Kind == vkBlob) && cell->Size >= n;
    if (!inPlace) {
        // data may lie inside this block: copied before the block moves.
        const bool inside = data >= FBlock->Data() && data < FBlock->Data() + FBlock->Used;
        // Detach could free the block that data points into. The second call gets bytes from
        // outside the block, so it does not come back here.
        if (inside && (FBlock->Refs != 1 || size_t(FBlock->Used) + n > FBlock->Capacity)) {
            const QByteArray copy(data, qsizetype(n));
            SetBytes(i, kind, copy.constData(), copy.size());
            return;
        }
        Detach(n);
        // Detach may have replaced the block, so the earlier cell pointer cannot be used.
        cell = &FBlock->Cells()[i];
        cell->Offset = FBlock->Used;
        FBlock->Used += quint32(n);
    }
    // memmove, since data may overlap the target when it comes from this same block.
    if (n > 0)
        std::memmove(FBlock->Data() + cell->Offset, data, n);
    cell->Size = quint32(n);
    cell->Kind = kind;
}

void TRowValues::Set(size_t i, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        SetNull(i);
        return;
    }
    if (dbinternal::IsIntegerVariant(value)) {
        SetInteger(i, value.toLongLong());
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        SetInteger(i, value.toBool() ? 1 : 0);
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        SetFloat(i, value.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        SetBytes(i, vkBlob, b.constData(), b.size());
        return;
    }
    case QMetaType::QDate: {
        const QByteArray t = value.toDate().toString(Qt::ISODate).toUtf8();
        SetBytes(i, vkText, t.constData(), t.size());
        return;
    }
    case QMetaType::QDateTime: {
        const QByteArray t = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        SetBytes(i, vkText, t.constData(), t.size());
        return;
    }
    case QMetaType::QString: {
        // Most texts are ASCII: written without an intermediate UTF-8 array.
        const QString& s = *static_cast<const QString*>(value.constData());
        const qsizetype n = s.size();
        const QChar* in = s.constData();
        // Below 0x80 one UTF-16 unit is one UTF-8 byte, so 256 characters just fill the buffer. An
        // empty string passes too and is stored as a text of 0 bytes, not as null.
        if (n <= 256 && std::all_of(in, in + n, [](QChar c) { return c.unicode() < 0x80; })) {
            char buffer[256];
            for (qsizetype k = 0; k < n; ++k)
                buffer[k] = char(in[k].unicode());
            SetBytes(i, vkText, buffer, n);
            return;
        }
        const QByteArray t = s.toUtf8();
        SetBytes(i, vkText, t.constData(), t.size());
        return;
    }
    default: {
        const QByteArray t = value.toString().toUtf8();
        SetBytes(i, vkText, t.constData(), t.size());
        return;
    }
    }
}

void TRowValues::Resize(size_t count)
{
    if (count != size())
        *this = Slice(0, count);
}

TRowValues TRowValues::Slice(size_t first, size_t count) const
{
    // Room for all the source's bytes means that no text copied below makes the new block grow.
    // Slice(3, 4) of a 5-value row gives values 3 and 4, then two nulls.
    TRowValues slice(count, FBlock ? FBlock->Used : 0);
    for (size_t i = 0; i < count && first + i < size(); ++i) {
        const size_t from = first + i;
        switch (Kind(from)) {
        case vkInteger:
            slice.SetInteger(i, Integer(from));
            break;
        case vkFloat:
            slice.SetFloat(i, Float(from));
            break;
        case vkText:
        case vkBlob:
            slice.SetBytes(i, Kind(from), Bytes(from), ByteSize(from));
            break;
        case vkNull:
            break;
        }
    }
    return slice;
}

QString RowText(const TRowValues& row, size_t i)
{
    const TRowValues::TKind kind = row.Kind(i);
    return kind == TRowValues::vkText   ? row.Text(i)
           : kind == TRowValues::vkNull ? QString()
                                        : row[i].toString();
}

bool RowIsoDay(const TRowValues& row, size_t i, int& year, int& month, int& day)
{
    // Bytes gives "" for a number or null, so t[4] and t[7] may be read only after the kind and
    // length tests.
    const char* t = row.Bytes(i);
    if (row.Kind(i) != TRowValues::vkText || row.ByteSize(i) < 10 || t[4] != '-' || t[7] != '-')
        return false;
    const auto digits = [t](int from, int count) {
        int n = 0;
        for (int k = from; k < from + count; ++k) {
            if (t[k] < '0' || t[k] > '9')
                return -1;
            n = n * 10 + (t[k] - '0');
        }
        return n;
    };
    // "2024-03-15 08:00" gives 2024, 3 and 15. A non-digit makes its part -1 and the result false,
    // with the outputs already overwritten.
    year = digits(0, 4);
    month = digits(5, 2);
    day = digits(8, 2);
    return year >= 0 && month >= 0 && day >= 0;
}
