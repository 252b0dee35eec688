#pragma once
// Pieces of the ledger reports' statements: text and bound values built together, the account
// choice as a bound prefix (a code's "%" or "_" never widens it), and the euro changeover's entry
// choices. Every value is bound; only the fixed text of the conditions is written.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariantList>
#include <vector>

class TDatabase;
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
