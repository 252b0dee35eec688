#pragma once
// Pieces of the ledger reports' statements: text and bound values built together, the account
// choice as a bound prefix (a code's "%" or "_" never widens it), and the euro changeover's entry
// choices. Every value is bound; only the fixed text of the conditions is written.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <vector>

class TDatabase;
class TRowValues;
struct TLedgerAccountChoice;
struct TProfitRules;

struct TLedgerSql {
    QString Sql;
    QVariantList Params;

    TLedgerSql& Add(const QString& text, const QVariantList& values = {})
    {
        Sql += text;
        Params += values;
        return *this;
    }
    TLedgerSql& operator<<(const QString& text) { return Add(text); }
    std::vector<QVariantList> Rows(TDatabase& db, const TProfitRules& rules) const;
    // Each row handed to `each` as it is read, for a report that fills its own typed rows (a list of
    // values per row costs more than the statement on a report of many rows).
    void ForEach(TDatabase& db, const TProfitRules& rules,
                 const std::function<void(const TRowValues&)>& each) const;
};

// " and <code column> begins with the code" for a summary account, " and <id column> = id" for a
// detail account, nothing when none is chosen.
void AddAccountCondition(TLedgerSql& st, const TLedgerAccountChoice& account, const QString& codeColumn,
                         const QString& idColumn);
// " and <code column> begins with prefix", bound.
void AddCodePrefix(TLedgerSql& st, const QString& codeColumn, const QString& prefix);

// The dates of the euro changeover of Estonia, when the rules are Estonian.
struct TEuroChangeover {
    bool Estonia = false;
    TDateTime X = 0;
    int Euro = 0;  // base currency on X
    int Kroon = 0; // base currency the day before
};
TEuroChangeover EuroChangeover(TDatabase& db, const TProfitRules& rules);

// Appends (e.CURRENCYRATE = 1 and e.CURRENCYID = id), a missing rate or currency counting as no
// match, so that its negation holds for such a row.
void AddAtRateOne(TLedgerSql& st, int currencyId);

QString LedgerDateText(TDateTime date);
// An SQL expression rounded to cents by the money rounding, which the registered ROUND carries out on
// both engines (halves away from zero on the amount as shown: 4.725 gives 4.73, -4.725 gives -4.73).
QString LedgerSqlCents(const QString& expression);
TDateTime LedgerDateOf(const QVariant& value);
// The same of value i of a row as read.
TDateTime LedgerDateOf(const TRowValues& row, size_t i);
// The text of value i of a row as read, as QVariant::toString gives it (a null empty); trimmed when
// asked.
QString LedgerText(const TRowValues& row, size_t i, bool trimmed = false);

// A column of a handful of texts over many rows (codes, currencies): each value equal to the one read
// before shares its text rather than making another.
class TLedgerRepeatedText {
public:
    explicit TLedgerRepeatedText(bool trimmed = false) : FTrimmed(trimmed) {}
    const QString& Of(const TRowValues& row, size_t i);

private:
    bool FTrimmed, FRead = false;
    int FKind = 0;
    QByteArray FBytes;
    QString FText;
};
