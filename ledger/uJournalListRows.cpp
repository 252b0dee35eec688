#include "ledger/uJournalListRows.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uMath.h"

TJournalListRows::TJournalListRows(QObject* parent) : TTable(parent)
{
    SetTableName(QStringLiteral("BATCHES"));
}

QString TJournalListRows::WhereClause(QVariantList& params) const
{
    const TSqlCondition filter = FilterCondition();
    params += filter.Params;
    return filter.Where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + filter.Where;
}

const TJournalListTotals& TJournalListRows::Totals()
{
    if (FTotalsRead || !Active())
        return FTotals;
    QVariantList params;
    const QString where = WhereClause(params);
    const auto rows = Database()->ExecuteRows(
        QStringLiteral("SELECT COUNT(*), COUNT(DATE), COUNT(TOTALSUM), COALESCE(SUM(TOTALSUM), 0), "
                       "MIN(TOTALSUM), MAX(TOTALSUM), COALESCE(SUM(CASE WHEN CURRENCYRATE IS NULL OR "
                       "CURRENCYRATE = 0 OR CURRENCYRATE = 1 THEN COALESCE(TOTALSUM, 0) ELSE (SELECT "
                       "COALESCE(SUM(E.CREDIT), 0) FROM ENTRIES E WHERE E.BATCHID = BATCHES.ID) END), 0) "
                       "FROM BATCHES%1")
            .arg(where),
        params);
    FTotals = {};
    if (!rows.empty() && rows.front().size() >= 7) {
        const QVariantList& r = rows.front();
        FTotals.Rows = r[0].toLongLong();
        FTotals.Dated = r[1].toLongLong();
        FTotals.Amounts = r[2].toLongLong();
        // The amounts are whole cents; their sum is taken back to cents, not left with the
        // binary remainders of adding them.
        FTotals.Amount = RoundMoney(r[3].toDouble());
        FTotals.MinAmount = r[4].toDouble();
        FTotals.MaxAmount = r[5].toDouble();
        FTotals.BaseAmount = RoundMoney(r[6].toDouble());
    }
    FTotalsRead = true;
    return FTotals;
}

int TJournalListRows::DoRowCount()
{
    if (FCountLater) {
        // How many rows the first page holds, and whether there is one more: reading stops there.
        QVariantList params;
        const QString where = WhereClause(params);
        params << FFirstPage + 1;
        const int told =
            Database()
                ->ExecuteScalar(
                    QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 AS ONE FROM BATCHES%1 LIMIT ?) FIRSTPAGE")
                        .arg(where),
                    params)
                .toInt();
        // Within the first page that is the real number.
        FCountLater = told > FFirstPage;
        FTold = FCountLater ? told : -1;
        return told;
    }
    // Counted by the table, which then walks to the last rows from the end.
    return TTable::DoRowCount();
}

void TJournalListRows::CountRows()
{
    if (!Active()) {
        FCountLater = false;
        FTold = -1;
        return;
    }
    const bool short_ = FTold >= 0;
    FCountLater = false;
    FTold = -1;
    // The cursor and the grid took the number told; they read the real one, on the same row.
    if (short_)
        Resync(IsEmpty() ? 0 : GetBookmark().RowId);
}

bool TJournalListRows::DoAggregate(int fieldIndex, qint64 exceptRowId, TFieldAggregate& result)
{
    // The footer's figures come from one pass over the rows; a row left out (one being edited) is
    // aggregated by the table.
    const TField* field = fieldIndex >= 0 && fieldIndex < FieldCount() ? Fields(fieldIndex) : nullptr;
    if (exceptRowId != 0 || !field)
        return TTable::DoAggregate(fieldIndex, exceptRowId, result);
    if (field->FieldName().compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0) {
        const TJournalListTotals& t = Totals();
        result = {};
        result.Count = t.Dated;
        result.Filled = t.Dated;
        return true;
    }
    if (field->FieldName().compare(QLatin1String("TOTALSUM"), Qt::CaseInsensitive) == 0) {
        const TJournalListTotals& t = Totals();
        result.Count = t.Amounts;
        result.Filled = t.Amounts;
        result.Sum = t.Amount;
        result.Min = t.MinAmount;
        result.Max = t.MaxAmount;
        return true;
    }
    return TTable::DoAggregate(fieldIndex, exceptRowId, result);
}

void TJournalListRows::DoInvalidate()
{
    TTable::DoInvalidate();
    FTotalsRead = false;
    FTold = -1;
    FTotals = {};
}
