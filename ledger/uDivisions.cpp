#include "ledger/uDivisions.h"

#include "ledger/uAccounts.h"
#include "ledger/uCodeRegisters.h"
#include "ledger/uNumberSeries.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

#include <QVariant>

namespace {

// A counter's text as stored: empty is NULL, else the whole number; false for any other text.
bool DivisionsCounter(const QString& text, QVariant& value)
{
    if (text.trimmed().isEmpty()) {
        value = QVariant();
        return true;
    }
    qint64 n = 0;
    if (!ParseWholeCounter(text, n))
        return false;
    value = n;
    return true;
}

QString DivisionsNumberText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

TDivisionValues LoadDivision(TDatabase& db, int id)
{
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT CODE, NAME, PREFIX, SUFFIX, INVOICENR, STOCKINNR, "
                                      "STOCKOUTNR, PRODUCTIONNR FROM DIVISIONS WHERE ID = ?"),
                       {id});
    if (rows.empty())
        throw EDatabaseError(QLatin1String(DivisionDeletedText));
    const QVariantList& r = rows.front();
    TDivisionValues v;
    v.Id = id;
    v.Code = r[0].toString();
    v.Name = r[1].toString();
    v.Prefix = r[2].toString();
    v.Suffix = r[3].toString();
    v.InvoiceNr = DivisionsNumberText(r[4]);
    v.StockInNr = DivisionsNumberText(r[5]);
    v.StockOutNr = DivisionsNumberText(r[6]);
    v.ProductionNr = DivisionsNumberText(r[7]);
    return v;
}

QString CheckDivision(TDatabase& db, const TDivisionValues& v)
{
    const QString code = AccountCodeAsStored(v.Code);
    if (code.isEmpty())
        return QLatin1String(DivisionCodeEmptyText);
    if (v.Name.isEmpty())
        return QLatin1String(DivisionNameEmptyText);
    if (db.ExecuteScalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM DIVISIONS WHERE CODE = ? AND ID <> ?)"),
                         {code, v.Id})
            .toBool())
        return QLatin1String(DivisionCodeTakenText);
    QVariant ignored;
    for (const QString* number : {&v.InvoiceNr, &v.StockInNr, &v.StockOutNr, &v.ProductionNr})
        if (!DivisionsCounter(*number, ignored))
            return QLatin1String(DivisionNumberText);
    return {};
}

int SaveDivision(TDatabase& db, const TDivisionValues& v)
{
    if (v.Id == ReservedDivisionId)
        throw EDatabaseError(QStringLiteral("The reserved department is not edited"));
    QVariant invoice, stockIn, stockOut, production;
    // A counter that is not a whole number stays null here; the check refuses it.
    DivisionsCounter(v.InvoiceNr, invoice);
    DivisionsCounter(v.StockInNr, stockIn);
    DivisionsCounter(v.StockOutNr, stockOut);
    DivisionsCounter(v.ProductionNr, production);
    TCodeRowWrite row{
        "DIVISIONS",
        "ID",
        v.Id,
        QStringList{QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("PREFIX"),
                    QStringLiteral("SUFFIX"), QStringLiteral("INVOICENR"), QStringLiteral("STOCKINNR"),
                    QStringLiteral("STOCKOUTNR"), QStringLiteral("PRODUCTIONNR")},
        {AccountCodeAsStored(v.Code), v.Name, v.Prefix, v.Suffix, invoice, stockIn, stockOut, production},
        DivisionDeletedText};
    return WriteCodeRow(db, row, [&] { return CheckDivision(db, v); });
}
