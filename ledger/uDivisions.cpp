/*
 * Loads, checks and writes one department row. The dialog's counters travel as text; the helpers
 * here turn them into stored values and into a comparable form. SaveDivision works out which
 * counters to write, then hands the row to WriteCodeRow with a callback that runs CheckDivision
 * and compares the changed counters with the stored ones. The conflict check depends on the values
 * the window loaded, so these must be passed on unchanged from LoadDivision.
 */
#include "ledger/uDivisions.h"

#include "app/uCodeRegisters.h"
#include "app/uFieldChecks.h"
#include "app/uParams.h"
#include "ledger/uAccounts.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uStrings.h"

#include <QVariant>
#include <vector>

namespace {

// The counters' columns hold 32-bit integers on either engine.
constexpr qint64 DivisionsCounterMax = 2147483647;

// One index serves this array, DivisionCounterLabels, the typed and shown arrays in SaveDivision
// and the SELECT of its conflict check; a counter moved in one must move in all.
const char* const DivisionsCounterColumns[] = {"INVOICENR", "STOCKINNR", "STOCKOUTNR", "PRODUCTIONNR"};

// A counter's text as stored: empty is NULL, else the whole number; false for any other text.
bool DivisionsCounter(const QString& text, QVariant& value)
{
    // A text of blanks alone counts as empty.
    if (text.trimmed().isEmpty()) {
        value = QVariant();
        return true;
    }
    qint64 n = 0;
    // 2147483647 is accepted and 2147483648 refused. On refusal value is left untouched.
    if (!ParseWholeCounter(text, n) || n > DivisionsCounterMax)
        return false;
    value = n;
    return true;
}

// A counter's text as it compares: empty, the number, or (not a counter) the text itself.
QString DivisionsCounterKey(const QString& text)
{
    // Compares by meaning: blanks equal an empty text, so retyping the same content does not count
    // as a change.
    QVariant value;
    if (!DivisionsCounter(text, value))
        return text;
    return value.isNull() ? QString() : value.toString();
}

// Gives the same form as DivisionsCounterKey, NULL as empty, so stored and typed counters can be
// compared directly.
QString DivisionsNumberText(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

} // namespace

TDivisionValues LoadDivision(TDatabase& db, int id)
{
    // The fields below are read by position, so the column order matters.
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
    // Checks the code in the form SaveDivision writes, not as typed.
    const QString code = AccountCodeAsStored(v.Code);
    if (code.isEmpty())
        return QLatin1String(DivisionCodeEmptyText);
    if (v.Name.isEmpty())
        return QLatin1String(DivisionNameEmptyText);
    // The id is passed so that a department does not clash with its own code.
    if (CodeTaken(db, "DIVISIONS", "ID", code, v.Id))
        return QLatin1String(DivisionCodeTakenText);
    const struct {
        const char* Label;
        const QString& Text;
        int Size;
    } texts[] = {{"Code", code, 3}, {"Name", v.Name, 40}, {"Prefix", v.Prefix, 6}, {"Suffix", v.Suffix, 3}};
    // A prefix of 7 characters gives "Prefix can hold at most 6 characters".
    for (const auto& t : texts)
        if (CharacterCount(t.Text) > t.Size)
            return QString::fromLatin1(DivisionTooLongText).arg(QLatin1String(t.Label)).arg(t.Size);
    QVariant ignored;
    for (const QString* number : {&v.InvoiceNr, &v.StockInNr, &v.StockOutNr, &v.ProductionNr})
        if (!DivisionsCounter(*number, ignored))
            return QLatin1String(DivisionNumberText);
    return {};
}

// Joins the labels into the message and also keeps them apart, for callers that need the counters
// themselves.
EDivisionCountersChanged::EDivisionCountersChanged(const QStringList& labels)
    : EDatabaseError(QString::fromLatin1(ParamsConflictText).arg(labels.join(QStringLiteral(", ")))),
      FLabels(labels)
{
}

int SaveDivision(TDatabase& db, const TDivisionValues& v, const TDivisionValues* loaded)
{
    if (v.Id == ReservedDivisionId)
        throw EDatabaseError(QStringLiteral("The reserved department is not edited"));
    const QString* typed[] = {&v.InvoiceNr, &v.StockInNr, &v.StockOutNr, &v.ProductionNr};
    // True only for an edit of an existing row with known loaded values; a new row writes every
    // counter even when loaded is given.
    const bool window = loaded && v.Id != 0;
    // The pointers are null unless window is true, so each use below must test window first.
    const QString* shown[] = {window ? &loaded->InvoiceNr : nullptr, window ? &loaded->StockInNr : nullptr,
                              window ? &loaded->StockOutNr : nullptr,
                              window ? &loaded->ProductionNr : nullptr};
    QStringList columns{QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("PREFIX"),
                        QStringLiteral("SUFFIX")};
    QVariantList values{AccountCodeAsStored(v.Code), v.Name, v.Prefix, v.Suffix};
    // A new row takes every counter; an edit from a window only those changed there, so that numbers
    // the documents took since the window loaded are not written back.
    std::vector<int> changed;
    for (int i = 0; i < 4; ++i) {
        if (window && DivisionsCounterKey(*typed[i]) == DivisionsCounterKey(*shown[i]))
            continue;
        // Stays a null value for an empty text, which clears the counter in the row.
        QVariant value;
        // A counter that is not a whole number stays null here; the check refuses it.
        DivisionsCounter(*typed[i], value);
        columns << QLatin1String(DivisionsCounterColumns[i]);
        values << value;
        changed.push_back(i);
    }
    const TCodeRowWrite row{"DIVISIONS", "ID", v.Id, columns, values, DivisionDeletedText};
    // The check runs within the write, so the code and counters it reads are those under the write
    // lock. A returned text refuses the save.
    return WriteCodeRow(db, row, [&] {
        const QString refusal = CheckDivision(db, v);
        if (!refusal.isEmpty() || !window || changed.empty())
            return refusal;
        const auto rows = db.ExecuteRows(
            QStringLiteral(
                "SELECT INVOICENR, STOCKINNR, STOCKOUTNR, PRODUCTIONNR FROM DIVISIONS WHERE ID = ?"),
            {v.Id});
        if (rows.empty())
            return QString::fromLatin1(DivisionDeletedText);
        QStringList labels;
        for (const int i : changed) {
            // With 100 loaded and 200 typed, a stored 105 is a conflict, while a stored 100 or 200
            // lets the save go on.
            const QString stored = DivisionsNumberText(rows.front()[i]);
            // The same change made elsewhere is no conflict.
            if (stored != DivisionsCounterKey(*shown[i]) && stored != DivisionsCounterKey(*typed[i]))
                labels << QLatin1String(DivisionCounterLabels[i]);
        }
        // Raised instead of returned as a text, so the caller can tell this conflict from other
        // refusals and read the labels.
        if (!labels.isEmpty())
            throw EDivisionCountersChanged(labels);
        // Spelled out because the lambda's return type is deduced, and every return must give a
        // QString.
        return QString();
    });
}

bool HasOwnDivisions(TDatabase& database)
{
    // The value read is irrelevant; a valid result means that at least one row other than the
    // reserved one exists.
    return database.ExecuteScalar(QStringLiteral("select 1 from DIVISIONS where ID <> 1 limit 1")).isValid();
}
