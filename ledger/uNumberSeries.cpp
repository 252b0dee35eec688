#include "ledger/uNumberSeries.h"

#include "app/uCodeRegisters.h"
#include "app/uCompanySchema.h"
#include "app/uFieldChecks.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"

#include <algorithm>
#include <limits>

namespace {

[[noreturn]] void NumberSeriesNotWhole(const char* counter)
{
    throw ENumberSeriesRefused(QLatin1String(CounterNotWholeText).arg(QLatin1String(counter)));
}

// The department's row of the series: prefix, counter, suffix; false when the division has no row
// or no counter of its own. A counter that is not an integer is refused.
bool NumberSeriesDivision(TDatabase& db, TNumberSeries series, int divisionId, QString& prefix,
                          qint64& counter, QString& suffix)
{
    if (!IsDepartmentId(divisionId))
        return false;
    const char* column = DivisionCounterColumn(series);
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT PREFIX, %1, SUFFIX FROM DIVISIONS WHERE ID = ?").arg(QLatin1String(column)),
        {divisionId});
    if (rows.empty() || rows.front()[1].isNull())
        return false;
    const QVariant value = rows.front()[1];
    const int type = value.typeId();
    if (type != QMetaType::LongLong && type != QMetaType::Int)
        NumberSeriesNotWhole(column);
    prefix = rows.front()[0].toString();
    counter = value.toLongLong();
    suffix = rows.front()[2].toString();
    return true;
}

qint64 NumberSeriesCompany(TDatabase& db, TNumberSeries series)
{
    const char* name = CompanyCounterSetting(series);
    QString text = GetUserSetting(db, QLatin1String(name));
    if (text.trimmed().isEmpty())
        text = QStringLiteral("0");
    qint64 value = 0;
    if (!ParseWholeCounter(text, value))
        NumberSeriesNotWhole(name);
    return value;
}

// A cash desk's counter of the series; false when the desk is not there. An empty counter reads 0.
bool NumberSeriesCashDesk(TDatabase& db, TNumberSeries series, int cashId, qint64& counter)
{
    const char* column = DivisionCounterColumn(series);
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT %1 FROM CASH WHERE ID = ?").arg(QLatin1String(column)), {cashId});
    if (rows.empty())
        return false;
    const QVariant value = rows.front()[0];
    counter = 0;
    if (value.isNull())
        return true;
    const int type = value.typeId();
    if (type == QMetaType::LongLong || type == QMetaType::Int) {
        counter = value.toLongLong();
        if (counter < 0)
            NumberSeriesNotWhole(column);
        return true;
    }
    // Only the file keeps a text in the integer column; it passes when it is whole all the same.
    if (type != QMetaType::QString || !ParseWholeCounter(value.toString(), counter))
        NumberSeriesNotWhole(column);
    return true;
}

// The highest value the counter's column keeps: its integer type's, or for the company counter (a
// text) the largest whole number ParseWholeCounter reads back.
qint64 NumberSeriesCounterEnd(const char* table, const char* column)
{
    if (!table)
        return 999999999999999999LL;
    const TTableDef* def = FindCompanyTable(QLatin1String(table));
    const TFieldDef* field = def ? def->FindField(QLatin1String(column)) : nullptr;
    if (field && field->DataType == ftSmallint)
        return std::numeric_limits<qint16>::max();
    if (field && field->DataType == ftLargeint)
        return std::numeric_limits<qint64>::max();
    return std::numeric_limits<qint32>::max();
}

// The number of the counter, refused when the counter cannot be raised within its column (table:
// DIVISIONS or CASH; nullptr for the company counter) or the number does not fit.
TDocumentNumber NumberSeriesCompose(TNumberSeries series, const QString& prefix, qint64 counter,
                                    const QString& suffix, bool division, const char* table)
{
    if (counter >= NumberSeriesCounterEnd(table, DivisionCounterColumn(series)))
        throw ENumberSeriesRefused(QLatin1String(CounterAtEndText));
    TDocumentNumber n;
    n.Text = prefix + QString::number(counter) + suffix;
    n.Counter = counter;
    n.FromDivision = division;
    if (n.Text.size() > DocumentNumberSize(series))
        throw ENumberSeriesRefused(QLatin1String(SeriesFullText));
    return n;
}

} // namespace

const char* DivisionCounterColumn(TNumberSeries series)
{
    switch (series) {
    case TNumberSeries::Invoice:
        return "INVOICENR";
    case TNumberSeries::StockIn:
        return "STOCKINNR";
    case TNumberSeries::StockOut:
        return "STOCKOUTNR";
    case TNumberSeries::Production:
        return "PRODUCTIONNR";
    case TNumberSeries::CashReceipt:
        return "INCOMINGNR";
    case TNumberSeries::CashExpense:
        return "OUTGOINGNR";
    }
    return "INVOICENR";
}

const char* CompanyCounterSetting(TNumberSeries series)
{
    switch (series) {
    case TNumberSeries::Invoice:
        return "invoice-nr";
    case TNumberSeries::StockIn:
        return "stockin-nr";
    case TNumberSeries::StockOut:
        return "stockout-nr";
    case TNumberSeries::Production:
        return "production-nr";
    case TNumberSeries::CashReceipt:
    case TNumberSeries::CashExpense:
        return ""; // a desk's series has no company counter
    }
    return "invoice-nr";
}

int DocumentNumberSize(TNumberSeries series)
{
    const int journal = ColumnSize("BATCHES", "DOCUMENT");
    int own = journal;
    if (series == TNumberSeries::Invoice)
        own = std::min(ColumnSize("INVOICES", "BILLNR"), ColumnSize("PAID", "BILLNR"));
    else if (IsCashDeskSeries(series))
        own = ColumnSize("PAYMENTS", "DOCNO");
    return std::min(own, journal);
}

std::optional<TNumberSeries> CashDeskSeriesOf(double amount)
{
    if (amount > 0)
        return TNumberSeries::CashReceipt;
    if (amount < 0)
        return TNumberSeries::CashExpense;
    return std::nullopt;
}

TDocumentNumber PeekDocumentNumber(TDatabase& db, TNumberSeries series, int divisionId)
{
    if (IsCashDeskSeries(series)) {
        qint64 counter = 0;
        if (!NumberSeriesCashDesk(db, series, divisionId, counter))
            return {};
        return NumberSeriesCompose(series, {}, counter, {}, false, "CASH");
    }
    QString prefix, suffix;
    qint64 counter = 0;
    if (NumberSeriesDivision(db, series, divisionId, prefix, counter, suffix))
        return NumberSeriesCompose(series, prefix, counter, suffix, true, "DIVISIONS");
    return NumberSeriesCompose(series, {}, NumberSeriesCompany(db, series), {}, false, nullptr);
}

TDocumentNumber TakeDocumentNumber(TDatabase& db, TNumberSeries series, int divisionId)
{
    TTransaction unit(db);
    QString prefix, suffix;
    qint64 counter = 0;
    TDocumentNumber taken;
    bool fromDivision = false;
    if (IsCashDeskSeries(series)) {
        // The desk's lock before its counter is read, so that the counter read is the one raised.
        db.ClaimWrites(QStringLiteral("CASH"));
        if (!NumberSeriesCashDesk(db, series, divisionId, counter))
            throw ENumberSeriesRefused(QLatin1String(CashDeskNotFoundText));
        taken = NumberSeriesCompose(series, {}, counter, {}, false, "CASH");
        // The value read under the lock is written back raised (an empty counter becomes 1).
        db.Execute(QStringLiteral("UPDATE CASH SET %1 = ? WHERE ID = ?")
                       .arg(QLatin1String(DivisionCounterColumn(series))),
                   {counter + 1, divisionId});
        unit.Commit();
        return taken;
    }
    if (IsDepartmentId(divisionId)) {
        // The write lock first, so that the counter read below is the one raised.
        try {
            db.ClaimWrites(QStringLiteral("DIVISIONS"));
        } catch (const EEngineError& e) {
            if (e.ErrorCode() == ErrWriteClaimBusy)
                throw ENumberSeriesRefused(QLatin1String(DivisionNumberInUseText));
            throw;
        }
        fromDivision = NumberSeriesDivision(db, series, divisionId, prefix, counter, suffix);
    }
    if (fromDivision) {
        taken = NumberSeriesCompose(series, prefix, counter, suffix, true, "DIVISIONS");
        const QString column = QLatin1String(DivisionCounterColumn(series));
        db.Execute(QStringLiteral("UPDATE DIVISIONS SET %1 = %1 + 1 WHERE ID = ?").arg(column), {divisionId});
    } else {
        // The company counter has a lock of its own: documents without a department claim only it.
        db.ClaimWrites(QStringLiteral("USERSETTINGS"));
        const QString name = QLatin1String(CompanyCounterSetting(series));
        counter = NumberSeriesCompany(db, series);
        taken = NumberSeriesCompose(series, {}, counter, {}, false, nullptr);
        // Every row of the name moves on; a missing or empty counter starts from 0. The value read
        // under the lock is written back raised, so the text needs no conversion by the engine.
        const QString next = QString::number(counter + 1);
        if (db.Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = ? WHERE NAME = ?"), {next, name}) == 0)
            db.Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE, SETTINGTYPE) VALUES (?, ?, 0)"),
                       {name, next});
    }
    unit.Commit();
    return taken;
}
