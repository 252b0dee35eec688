/*
 * Keeps one column order for partner rows in CONTACTS, so that reading, writing and captions agree
 * by position, and turns cells into values that can be written. It also tests whether a code or
 * name is in use and picks the text for a failed check. The account and prepayment columns are
 * named by the caller, so one list serves more than one kind of partner.
 */
#include "documents/sales/uPartnerRows.h"

#include "app/uCodeRegisters.h"
#include "platform/db/uDatabase.h"

// A null that still carries a column type becomes a plain empty QVariant.
QVariant PartnerRowsNullable(const QVariant& cell)
{
    return cell.isNull() ? QVariant() : cell;
}

// Rounds instead of cutting off, so 2.6 becomes 3; null stays null and does not turn into 0.
QVariant PartnerRowsInteger(const QVariant& cell)
{
    return cell.isNull() ? QVariant() : QVariant(qRound64(cell.toDouble()));
}

QString PartnerRowsText(const QVariant& cell)
{
    return cell.isNull() ? QString() : cell.toString();
}

// Leaves out RELATIONTYPE, the first written column, so a cell read stands one place before its
// place in the write list: CUSTOMERNO is 0 here and 1 there.
QString PartnerRowsSelectList(const char* accountColumn, const char* prepaymentColumn)
{
    return PartnerRowsWriteColumns(accountColumn, prepaymentColumn).mid(1).join(QStringLiteral(", "));
}

QStringList PartnerRowsWriteColumns(const char* accountColumn, const char* prepaymentColumn)
{
    return {QStringLiteral("RELATIONTYPE"),
            QStringLiteral("CUSTOMERNO"),
            QStringLiteral("Company"),
            QStringLiteral("Contact"),
            QStringLiteral("Address1"),
            QStringLiteral("Address2"),
            QStringLiteral("City"),
            QStringLiteral("ZIP"),
            QStringLiteral("State"),
            QStringLiteral("Country_id"),
            QStringLiteral("Phone"),
            QStringLiteral("Phone2"),
            QStringLiteral("Fax"),
            QStringLiteral("Email"),
            QStringLiteral("Homepage"),
            QLatin1String(accountColumn),
            QLatin1String(prepaymentColumn),
            QStringLiteral("CreditLimit"),
            QStringLiteral("Paymentterm_days"),
            QStringLiteral("Custom9"),
            QStringLiteral("Custom3_id")};
}

// Pairs by position with PartnerRowsWriteColumns, 21 entries each; a column added there needs an
// entry here at the same place. An empty text marks a column without a caption.
QStringList PartnerRowsWriteCaptions()
{
    return {QString(),
            QStringLiteral("Code"),
            QStringLiteral("Name"),
            QStringLiteral("Contact"),
            QStringLiteral("Address"),
            QStringLiteral("Address"),
            QStringLiteral("City"),
            QStringLiteral("ZIP"),
            QStringLiteral("State"),
            QString(),
            QStringLiteral("Phone"),
            QStringLiteral("Phone 2"),
            QStringLiteral("Fax"),
            QStringLiteral("E-mail"),
            QStringLiteral("Web Site"),
            QString(),
            QString(),
            QString(),
            QString(),
            QString(),
            QString()};
}

// Looks only at partners of the same relation type and skips the partner's own row by id. The name
// must match exactly, so "North" and "NORTH" are different names, while an empty code matches a
// partner whose code is empty or null.
bool PartnerCodeOrNameTaken(TDatabase& db, int relationType, int id, const QString& code, const QString& name)
{
    // Codes compared here, so that both engines fold letter case alike; the name is bound as it
    // stands, whatever quotes it holds.
    const QString key = CodeKey(code);
    const auto rows = db.ExecuteRows(QStringLiteral("SELECT CUSTOMERNO, Company FROM CONTACTS "
                                                    "WHERE RELATIONTYPE = ? AND AutoInc <> ?"),
                                     {relationType, id});
    for (const QVariantList& r : rows)
        if (CodeKey(r[0].toString()) == key || r[1].toString() == name)
            return true;
    return false;
}

QString PartnerCheckText(TPartnerCheck check, const TPartnerCheckTexts& texts)
{
    switch (check) {
    case TPartnerCheck::Account:
        return QLatin1String(texts.AccountMissing);
    case TPartnerCheck::Prepayment:
        return QLatin1String(texts.PrepaymentMissing);
    case TPartnerCheck::Currency:
        return QLatin1String(texts.CurrencyMissing);
    case TPartnerCheck::Country:
        return QLatin1String(texts.CountryMissing);
    case TPartnerCheck::Code:
        return QLatin1String(texts.CodeEmpty);
    case TPartnerCheck::Name:
        return QLatin1String(texts.NameEmpty);
    case TPartnerCheck::None:
        break;
    }
    // Reached for None, which gives an empty text.
    return {};
}
