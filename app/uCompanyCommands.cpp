/*
 * Decides whether a command may go on, from stored settings, table rows and the window state the
 * caller passes in; nothing here shows a window. The two settlement checks are independent: one
 * judges the cash window as it stands, the other the registers, and an empty refusal from either
 * means go on. AttachDeclarationDefinitions prepares the database that DistinctDeclarations then
 * reads.
 */
#include "app/uCompanyCommands.h"

#include "app/uRights.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"

#include <QFileInfo>
#include <QUrl>

namespace {

// The query is pasted between brackets, so it must be one complete SELECT without a closing
// semicolon. EXISTS yields 0 or 1 and needs no more than the first match.
bool CompanyCommandsHasRow(TDatabase& db, const QString& sql)
{
    return db.ExecuteScalar(QStringLiteral("SELECT EXISTS (") + sql + QLatin1Char(')')).toInt() != 0;
}

} // namespace

TUpdateNotice DecideUpdateNotice(const QString& stored, const QString& version)
{
    // Equality is tested first. With version "2.1" running, a stored "2.1" is Completed, while a
    // stored "2.2" or an empty label falls through to Failed.
    if (stored == version)
        return TUpdateNotice::Completed;
    if (stored == QLatin1String(UpdateLabelNeutral))
        return TUpdateNotice::None;
    return TUpdateNotice::Failed;
}

bool CompanySettingsIncomplete(TDatabase& database)
{
    return GetUserSetting(database, QStringLiteral("company-regnr")).isEmpty() ||
           GetUserSetting(database, QStringLiteral("vat_tax_bound")).isEmpty();
}

QList<TDeclarationDefinition> DistinctDeclarations(TDatabase& definitions)
{
    QList<TDeclarationDefinition> result;
    for (const QVariantList& row :
         definitions.ExecuteRows(QStringLiteral("SELECT NAME, ID FROM DECLARATIONS ORDER BY rowid"))) {
        const QString name = row.value(0).toString();
        // Names are compared exactly, case included. Rows (A, 1), (B, 2), (A, 3) give A with 1 and
        // B with 2.
        bool known = false;
        for (const TDeclarationDefinition& definition : std::as_const(result))
            known = known || definition.Name == name;
        if (!known)
            result.append({name, row.value(1).toString()});
    }
    return result;
}

void AttachDeclarationDefinitions(TDatabase& definitions, const QString& file)
{
    definitions.Open(QStringLiteral(":memory:"));
    // Encoding keeps a "?", "#" or "%" in the path from being read as part of the URI; "/" stays
    // as it is. "/opt/a b/x.db" becomes "file:/opt/a%20b/x.db".
    const QString uri = QStringLiteral("file:") +
                        QString::fromUtf8(QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(),
                                                                  QByteArrayLiteral("/")));
    definitions.Execute(QStringLiteral("ATTACH DATABASE ? AS definitions"),
                        {uri + QStringLiteral("?mode=ro")});
}

TCommandRefusal CheckSettlementWindow(int entryKind, bool cashWindowVisible, int cashWindowKind)
{
    if (!cashWindowVisible)
        return {};
    // Kind 0 blocks both entries. After that a window of the same kind passes, and one of the
    // other kind is refused with the text naming the kind that is open.
    if (cashWindowKind == 0)
        return {
            QStringLiteral("Before accessing equalization transactions, please close cash payment windows"),
            {}};
    if (entryKind == 1 && cashWindowKind != 1)
        return {QStringLiteral("Please close tax equalization windows"), {}};
    if (entryKind == 2 && cashWindowKind != 2)
        return {QStringLiteral("Please close customer / vendor equalization windows"), {}};
    return {};
}

TCommandRefusal CheckSettlementCommand(TDatabase& db, const TRightValue& right)
{
    // The template's empty first contact row is a placeholder, not a customer or vendor.
    const bool anything =
        CompanyCommandsHasRow(db, QStringLiteral("SELECT 1 FROM PAYMENTS WHERE BANKID = 0")) ||
        CompanyCommandsHasRow(db, QStringLiteral("SELECT 1 FROM CONTACTS WHERE RELATIONTYPE IN (0, 1, 2) AND "
                                                 "NOT (AUTOINC = 1 AND COALESCE(COMPANY, '') = '')"));
    if (!anything) {
        const bool noCustomers = RightDenied(right(QStringLiteral("CUSTOMERS")));
        const bool noVendors = RightDenied(right(QStringLiteral("VENDORS")));
        if (noCustomers && noVendors)
            return {QStringLiteral("No customers and vendors found in the database. Also, you dont have "
                                   "permissions to add or change them"),
                    {}};
        // At most one of the two rights is denied here, so the follow-up is always a register the
        // user may enter: customers when vendors are denied, otherwise vendors.
        return {QStringLiteral("No customers and vendors found in the database. Can not continue"),
                QLatin1String(noVendors ? CustomersCommand : VendorsCommand)};
    }
    if (CompanyCommandsHasRow(db, QStringLiteral("SELECT 1 FROM CASH WHERE CASHTYPE = 4")))
        return {};
    if (RightDenied(right(QStringLiteral("PAYMENTTYPES"))))
        return {
            QStringLiteral("No payment types found. Also, you dont have permissions to add or change them"),
            {}};
    return {QStringLiteral("For equalization transactions, please add payment type of type equalization."),
            QLatin1String(PaymentTypesCommand)};
}
