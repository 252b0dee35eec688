#pragma once
// Dataset filter texts ("(RELATIONTYPE=0 or RELATIONTYPE=2) or AUTOINC = 1") turned into a SQL
// condition with bound parameters, so a filter runs as the WHERE clause of the dataset's query.
//
// Accepted: AND, OR, NOT in any letter case with parentheses; = <> != < > <= >=; IS [NOT] NULL;
// [NOT] LIKE with an optional ESCAPE; [NOT] IN (list); UPPER(...) and LOWER(...); numbers (a
// leading minus allowed), TRUE, FALSE, NULL and 'quoted text' ('' for an apostrophe); field names
// bare or in double quotes. Dates are quoted 'yyyy-mm-dd' texts and compare as stored.
//
// Missing values behave as a value of their own: "x = NULL" and "x <> NULL" test for absence, a
// missing x differs from every value (so "x <> 5" holds for it) and NOT turns a comparison that
// failed on a missing value into true. A quoted text ending in "*" compared with = or <> matches
// by prefix unless NoPartialCompare is set.

#include <QString>
#include <QStringList>
#include <QVariantList>

struct TFilterOptions {
    bool CaseInsensitive = false;  // text comparisons use the Unicode NOCASE collation
    bool NoPartialCompare = false; // a trailing "*" is an ordinary character
};

struct TFilterSql {
    QString Where;       // empty for an empty filter; otherwise a condition with positional '?'
    QVariantList Params; // one value per '?', in order: qlonglong, double or QString
};

// Raises EDatabaseError for a syntax error or a name that is not one of fieldNames (compared
// without regard to case; the SQL uses the name as listed, double-quoted). No text of the filter
// reaches the SQL except the listed field names: every value is a parameter.
TFilterSql TranslateFilter(const QString& filter, const QStringList& fieldNames,
                           const TFilterOptions& options = {});
