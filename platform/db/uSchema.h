#pragma once
// Table definitions as data: one definition per table creates a new database and checks an
// existing one. The program's own tables (the company database) are described with these types;
// the database layer knows how to create and verify them.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

enum class TFieldType {
    ftUnknown,
    ftString, // text with a size (characters); longer values are cut on assignment
    ftMemo,   // text without a size
    ftSmallint,
    ftInteger,
    ftWord,
    ftLargeint,
    ftAutoInc,  // INTEGER PRIMARY KEY AUTOINCREMENT
    ftBoolean,  // stored 0/1
    ftFloat,    // REAL, money and quantities
    ftCurrency, // REAL, shown as money
    ftDate,     // 'yyyy-mm-dd'
    ftTime,     // 'hh:nn:ss.zzz'
    ftDateTime, // 'yyyy-mm-dd hh:nn:ss.zzz'
    ftBlob,
    ftGraphic,
};
// The program's code names the types without the enum prefix (ftString, ftInteger, ...).
using enum TFieldType;

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftString;
    int Size = 0;          // characters for ftString, 0 otherwise
    bool Required = false; // NOT NULL
    QVariant Default;      // invalid QVariant: no default
};

struct TIndexDef {
    QString Name;
    QStringList Fields; // a field name may carry " DESC"
    bool Unique = false;
    bool CaseInsensitive = false; // compares text with the Unicode NOCASE collation
};

struct TTableDef {
    QString Name;
    std::vector<TFieldDef> Fields;
    QStringList PrimaryKey; // empty: the AutoInc field if there is one, else none
    std::vector<TIndexDef> Indexes;

    const TFieldDef* FindField(const QString& name) const
    {
        for (const auto& f : Fields)
            if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    }
};

// Whole numbers and money: shown right-aligned, summed, exported as numbers.
inline bool IsNumericType(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
    case ftAutoInc:
    case ftFloat:
    case ftCurrency:
        return true;
    default:
        return false;
    }
}
