/*
 * Loads, checks, saves and deletes sales tax codes with their dated rates, and the groups that
 * bundle such codes. Each save opens a transaction, claims its table, runs the same check a caller
 * can run beforehand, then rewrites the header and replaces its detail rows. A failed check or a
 * vanished record leaves a save as an exception, while deletes report their outcome in a result.
 * Both deletes share one routine that differs only in its claims, use test and SQL. The rate
 * helpers decide which rows are stored, in what order and with what values.
 */
#include "tax/uSalesTaxCodes.h"

#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <QDate>
#include <algorithm>

namespace {

// Saves and deletes that touch the same table must claim the same subject, or they would not take
// turns. A group save claims only the groups, so a code delete has to claim them too.
const char* const SalesTaxCodesClaim = "SALESTAXCODES";
const char* const SalesTaxGroupsClaim = "SALESTAXGROUPS";
// The subject the invoices' saves claim. No save of this program writes INVOICES_TAXRATES or
// INVOICES.TAXGROUPID (their rows come from another program or an import); a delete claims it all the
// same, so that it takes its turn with the saves of the invoices whose columns it checks.
const char* const SalesTaxInvoicesClaim = "BATCHES";

// Null and empty read alike, so a record stored without a name loads as an empty one and the name
// check refuses it at the next save.
QString SalesTaxText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

// Another row of the table than id with exactly this name.
bool SalesTaxNameTaken(TDatabase& db, const char* table, const QString& name, int id)
{
    // Names are compared here rather than in SQL, so the match is case-sensitive whatever the
    // database's collation. The table name goes into the statement as text, so callers pass fixed
    // names only.
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("SELECT NAME FROM %1 WHERE ID <> ?").arg(QLatin1String(table)), {id}))
        if (SalesTaxText(r[0]) == name)
            return true;
    return false;
}

bool SalesTaxCodeUsed(TDatabase& db, int id)
{
    // Members of groups that no longer exist do not count.
    return db
        .ExecuteScalar(
            QStringLiteral("SELECT EXISTS (SELECT 1 FROM SALESTAXGROUPSDETAILS d JOIN SALESTAXGROUPS g "
                           "ON g.ID = d.SALESTAXGROUPSID WHERE d.SALESTAXCODEID = ? UNION ALL "
                           "SELECT 1 FROM INVOICES_TAXRATES WHERE SALESTAXCODEID = ?)"),
            {id, id})
        .toBool();
}

// Only invoice headers count as a use; the member codes do not keep a group from being deleted.
bool SalesTaxGroupUsed(TDatabase& db, int id)
{
    return db
        .ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM INVOICES WHERE TAXGROUPID = ?)"), {id})
        .toBool();
}

// The shared delete: the use check, the question, then in one transaction the claims, the check
// again and the delete of the detail rows with their header.
TDeleteResult SalesTaxDelete(TDatabase& db, int id, const char* inUseText, const QStringList& claims,
                             const std::function<bool(TDatabase&, int)>& used, const QString& detailDelete,
                             const QString& headerDelete, const std::function<bool()>& confirm)
{
    TDeleteResult result;
    // Checked before the question so that nobody is asked to confirm a delete that would be
    // refused anyway.
    if (used(db, id)) {
        result.Outcome = TDeleteOutcome::InUse;
        result.Messages << QLatin1String(inUseText);
        return result;
    }
    // A missing callback counts as a no. The transaction starts after the answer, so no claim is
    // held while the user decides.
    if (!confirm || !confirm())
        return result;
    TTransaction unit(db);
    for (const QString& claim : claims)
        db.ClaimWrites(claim);
    // An invoice or group may have begun using the record while the question was open. With the
    // claims held the answer can be relied on; this return comes before any delete.
    if (used(db, id)) {
        result.Outcome = TDeleteOutcome::InUse;
        result.Messages << QLatin1String(inUseText);
        return result;
    }
    db.Execute(detailDelete, {id});
    db.Execute(headerDelete, {id});
    unit.Commit();
    result.Outcome = TDeleteOutcome::Deleted;
    return result;
}

} // namespace

// An out-of-range rate becomes 0 rather than the nearest bound: 120 and -5 both give 0, while 100
// stays 100.
double SalesTaxRateOfValue(double rate)
{
    return rate > 100 || rate < 0 ? 0.0 : rate;
}

TDateTime SalesTaxPeriodBeginOf(TDateTime date)
{
    const TDateTime first = EncodeDate(1900, 1, 1);
    return date < first ? first : date;
}

// Orders by period begin, then by the old number, and numbers from 1. Rows (2020, Nr 2), (2015, Nr
// 3), (2020, Nr 1) become 2015 as 1, the former Nr 1 of 2020 as 2 and the former Nr 2 as 3.
void RenumberSalesTaxRates(QList<TSalesTaxRate>& rates)
{
    std::stable_sort(rates.begin(), rates.end(), [](const TSalesTaxRate& a, const TSalesTaxRate& b) {
        return a.PeriodBegin != b.PeriodBegin ? a.PeriodBegin < b.PeriodBegin : a.Nr < b.Nr;
    });
    for (qsizetype i = 0; i < rates.size(); ++i)
        rates[i].Nr = double(i + 1);
}

// Rows lacking a date or a rate are dropped; an entered rate of 0 is kept, since HasRate decides
// and not the value.
QList<TSalesTaxRate> SalesTaxRatesToStore(const QList<TSalesTaxRate>& rates)
{
    QList<TSalesTaxRate> kept;
    for (const TSalesTaxRate& r : rates)
        if (r.PeriodBegin != EmptyDate && r.HasRate)
            kept << r;
    RenumberSalesTaxRates(kept);
    return kept;
}

TSalesTaxCodeValues LoadSalesTaxCode(TDatabase& db, int id)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT NAME, TAXOWNER, ACCOUNTID FROM SALESTAXCODES WHERE ID = ?"), {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(SalesTaxCodeDeletedText));
    TSalesTaxCodeValues v;
    v.Id = id;
    v.Name = SalesTaxText(rows.front()[0]);
    v.TaxOwner = rows.front()[1].toInt();
    v.AccountId = rows.front()[2].toInt();
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("SELECT PERIODBEGIN, TAXRATE, NR FROM "
                                       "SALESTAXCODESDETAILS WHERE PARENTID = ? ORDER BY NR, ID"),
                        {id})) {
        TSalesTaxRate rate;
        rate.PeriodBegin = r[0].isNull() ? EmptyDate : QDateToDate(r[0].toDate());
        rate.HasRate = !r[1].isNull();
        rate.Rate = r[1].toDouble();
        rate.Nr = r[2].toDouble();
        v.Rates << rate;
    }
    return v;
}

// Returns the first failure with the field it belongs to; an empty Text means passed.
TSalesTaxRefusal CheckSalesTaxCode(TDatabase& db, const TSalesTaxCodeValues& v)
{
    using F = TSalesTaxField;
    if (v.Name.isEmpty())
        return {QLatin1String(SalesTaxNameMissingText), F::Name};
    const QString tooLong = CheckColumnText("SALESTAXCODES", "NAME", QStringLiteral("Name"), v.Name);
    if (!tooLong.isEmpty())
        return {tooLong, F::Name};
    if (v.AccountId == 0)
        return {QLatin1String(SalesTaxAccountMissingText), F::Account};
    if (v.TaxOwner == 0)
        return {QLatin1String(SalesTaxCollectorMissingText), F::Collector};
    if (SalesTaxNameTaken(db, "SALESTAXCODES", v.Name, v.Id))
        return {QLatin1String(SalesTaxCodeTakenText), F::Name};
    // SaveSalesTaxCode takes the last of these rows, so it depends on this refusal of an empty
    // list.
    if (SalesTaxRatesToStore(v.Rates).isEmpty())
        return {QLatin1String(SalesTaxNoRateText), F::Rates};
    return {};
}

int SaveSalesTaxCode(TDatabase& db, const TSalesTaxCodeValues& v)
{
    TTransaction unit(db);
    // Claimed before the check, so that another save cannot take the name between the check and
    // the write.
    db.ClaimWrites(QLatin1String(SalesTaxCodesClaim));
    const TSalesTaxRefusal refusal = CheckSalesTaxCode(db, v);
    if (!refusal.Text.isEmpty())
        throw EDatabaseError(refusal.Text);
    const QList<TSalesTaxRate> rates = SalesTaxRatesToStore(v.Rates);
    // The rows are sorted by date, so this is the rate of the latest period, even one that starts
    // in the future: 20 from 2009 and 22 from 2024 give 22.
    const double lastRate = SalesTaxRateOfValue(rates.last().Rate);
    int id = v.Id;
    if (id != 0) {
        // An UPDATE of a deleted code would change no row and raise no error, and the rates
        // inserted below would be left without a header.
        if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM SALESTAXCODES WHERE ID = ?"), {id})
                .toInt() == 0)
            throw EDatabaseError(QLatin1String(SalesTaxCodeDeletedText));
        db.Execute(QStringLiteral("DELETE FROM SALESTAXCODESDETAILS WHERE PARENTID = ?"), {id});
        db.Execute(
            QStringLiteral(
                "UPDATE SALESTAXCODES SET NAME = ?, TAXOWNER = ?, ACCOUNTID = ?, LASTRATE = ? WHERE ID = ?"),
            {v.Name, v.TaxOwner, v.AccountId, lastRate, id});
    } else {
        db.Execute(QStringLiteral(
                       "INSERT INTO SALESTAXCODES (NAME, TAXOWNER, ACCOUNTID, LASTRATE) VALUES (?, ?, ?, ?)"),
                   {v.Name, v.TaxOwner, v.AccountId, lastRate});
        // Read before the rates are inserted, as their inserts would change the last id.
        id = int(db.LastInsertId());
    }
    // Dates and rates are corrected only on writing: a row of 31 December 1899 with 120 is stored
    // as 1 January 1900 with 0.
    for (const TSalesTaxRate& r : rates)
        db.Execute(
            QStringLiteral("INSERT INTO SALESTAXCODESDETAILS (PARENTID, PERIODBEGIN, TAXRATE, NR) VALUES "
                           "(?, ?, ?, ?)"),
            {id, TData::DateToSql(SalesTaxPeriodBeginOf(r.PeriodBegin)), SalesTaxRateOfValue(r.Rate), r.Nr});
    unit.Commit();
    return id;
}

TDeleteResult DeleteSalesTaxCode(TDatabase& db, int id, const std::function<bool()>& confirm)
{
    // The saves that add a use first: invoices, then groups; then the codes' own.
    return SalesTaxDelete(db, id, SalesTaxCodeInUseText,
                          {QLatin1String(SalesTaxInvoicesClaim), QLatin1String(SalesTaxGroupsClaim),
                           QLatin1String(SalesTaxCodesClaim)},
                          SalesTaxCodeUsed,
                          QStringLiteral("DELETE FROM SALESTAXCODESDETAILS WHERE PARENTID = ?"),
                          QStringLiteral("DELETE FROM SALESTAXCODES WHERE ID = ?"), confirm);
}

TSalesTaxGroupValues LoadSalesTaxGroup(TDatabase& db, int id)
{
    const auto rows = db.ExecuteRows(QStringLiteral("SELECT NAME FROM SALESTAXGROUPS WHERE ID = ?"), {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(SalesTaxGroupDeletedText));
    TSalesTaxGroupValues v;
    v.Id = id;
    v.Name = SalesTaxText(rows.front()[0]);
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "SELECT SALESTAXCODEID FROM SALESTAXGROUPSDETAILS WHERE SALESTAXGROUPSID = ? ORDER BY ID"),
             {id}))
        v.CodeIds << r[0].toInt();
    return v;
}

TSalesTaxRefusal CheckSalesTaxGroup(TDatabase& db, const TSalesTaxGroupValues& v)
{
    using F = TSalesTaxField;
    if (v.Name.isEmpty())
        return {QLatin1String(SalesTaxNameMissingText), F::Name};
    const QString tooLong = CheckColumnText("SALESTAXGROUPS", "NAME", QStringLiteral("Name"), v.Name);
    if (!tooLong.isEmpty())
        return {tooLong, F::Name};
    if (SalesTaxNameTaken(db, "SALESTAXGROUPS", v.Name, v.Id))
        return {QLatin1String(SalesTaxGroupTakenText), F::Name};
    // Entries of 0 or less count as blank rows: {0, 5} passes, {0, 0} is refused.
    if (std::none_of(v.CodeIds.begin(), v.CodeIds.end(), [](int code) { return code > 0; }))
        return {QLatin1String(SalesTaxGroupEmptyText), F::Rates};
    return {};
}

int SaveSalesTaxGroup(TDatabase& db, const TSalesTaxGroupValues& v)
{
    TTransaction unit(db);
    db.ClaimWrites(QLatin1String(SalesTaxGroupsClaim));
    const TSalesTaxRefusal refusal = CheckSalesTaxGroup(db, v);
    if (!refusal.Text.isEmpty())
        throw EDatabaseError(refusal.Text);
    int id = v.Id;
    if (id != 0) {
        if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM SALESTAXGROUPS WHERE ID = ?"), {id})
                .toInt() == 0)
            throw EDatabaseError(QLatin1String(SalesTaxGroupDeletedText));
        db.Execute(QStringLiteral("DELETE FROM SALESTAXGROUPSDETAILS WHERE SALESTAXGROUPSID = ?"), {id});
        db.Execute(QStringLiteral("UPDATE SALESTAXGROUPS SET NAME = ? WHERE ID = ?"), {v.Name, id});
    } else {
        db.Execute(QStringLiteral("INSERT INTO SALESTAXGROUPS (NAME) VALUES (?)"), {v.Name});
        id = int(db.LastInsertId());
    }
    // Skips the same blank entries the check ignored, so at least one row is written.
    for (int code : v.CodeIds)
        if (code > 0)
            db.Execute(
                QStringLiteral(
                    "INSERT INTO SALESTAXGROUPSDETAILS (SALESTAXGROUPSID, SALESTAXCODEID) VALUES (?, ?)"),
                {id, code});
    unit.Commit();
    return id;
}

// The codes are not claimed, because neither the use test nor the deletes touch their table. The
// two claims keep the order used for deleting a code, so the two deletes cannot block each other.
TDeleteResult DeleteSalesTaxGroup(TDatabase& db, int id, const std::function<bool()>& confirm)
{
    return SalesTaxDelete(db, id, SalesTaxGroupInUseText,
                          {QLatin1String(SalesTaxInvoicesClaim), QLatin1String(SalesTaxGroupsClaim)},
                          SalesTaxGroupUsed,
                          QStringLiteral("DELETE FROM SALESTAXGROUPSDETAILS WHERE SALESTAXGROUPSID = ?"),
                          QStringLiteral("DELETE FROM SALESTAXGROUPS WHERE ID = ?"), confirm);
}
