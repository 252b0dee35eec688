/*
 * Defines how the three kinds of cash payment window differ and which memory tables they edit in.
 * A kind leads to its settings, their cash type to the desks, and the desks to the filter of the
 * payment list. In the other direction, the desk's cash type and the stored partner type lead back
 * from a payment to its kind. The working tables are described once and then dropped and created
 * anew from these definitions, and the amounts entered in them are summed there.
 */
#include "payments/uCashPayment.h"
#include "payments/uBankPayment.h"
#include "payments/uCashOpenItems.h"

#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uSchema.h"
#include "platform/db/uSchemaSql.h"

#include <QStringList>

namespace {

TFieldDef CashWorkingField(const char* name, TFieldType type, int size = 0)
{
    // Size is passed for the string fields; the other types leave it at 0.
    TFieldDef field;
    field.Name = QLatin1String(name);
    field.DataType = type;
    field.Size = size;
    return field;
}

TIndexDef CashWorkingIndex(const char* name, const QStringList& fields, bool noCase)
{
    TIndexDef index;
    index.Name = QLatin1String(name);
    index.Fields = fields;
    index.CaseInsensitive = noCase;
    return index;
}

TCashPaymentKindSettings CashKindZeroSettings()
{
    TCashPaymentKindSettings s;
    s.Kind = 0;
    s.Caption = "Cash Payment";
    s.DeskLabel = "Cash Account:";
    s.BalanceLabel = "Cash Account Balance:";
    // Matched against CASH.CASHTYPE wherever the desks of a kind are looked up.
    s.CashType = 1;
    s.PartnerKinds = {{0, "Customer"}, {1, "Vendor or tax account"}};
    // The preset PartnerKind has to be one of these values, and PartnerList the list
    // CashPaymentPartnerList gives for it, here relation type 0.
    s.PartnerKind = 0;
    s.PartnerKindEnabled = true;
    s.PartnerList = "layGrid_Customers";
    s.PrintShown = true;
    s.DocNumberEditable = false;
    s.UsesEqualizationDesk = false;
    s.ListCaption = "Cash payments";
    s.ListCashColumn = "Cash Account";
    s.ListPartnerColumn = "Customer / Vendor";
    s.HelpTopic = "4";
    return s;
}

// Kinds 1 and 2 share one builder because both use desks of cash type 4. The cash type therefore
// cannot tell them apart, and the list filter and CashPaymentKindOf look at the partner type as
// well.
TCashPaymentKindSettings CashKindEqualizationSettings(bool tax)
{
    TCashPaymentKindSettings s;
    s.Kind = tax ? 2 : 1;
    s.Caption = tax ? "Tax Equalization" : "Customer / Vendor Equalization";
    s.DeskLabel = "Equalization:";
    s.BalanceLabel = "Equalization Balance:";
    s.CashType = 4;
    if (tax)
        s.PartnerKinds = {{1, "Tax account"}};
    else
        s.PartnerKinds = {{0, "Customer"}, {1, "Vendor"}};
    // Both kinds open on the vendor side. Kind 2 offers no other choice, so its partner kind field
    // is disabled.
    s.PartnerKind = 1;
    s.PartnerKindEnabled = !tax;
    // Has to agree with what CashPaymentPartnerList returns for the same kind and relation type 1.
    s.PartnerList = tax ? "layGrid_TaxCollectors" : "layGrid_VendorsOnly";
    s.PrintShown = false;
    s.DocNumberEditable = true;
    s.UsesEqualizationDesk = true;
    s.ListCaption = tax ? "Tax equalizations" : "Customer / Vendor equalizations";
    s.ListCashColumn = "Equalization";
    s.ListPartnerColumn = tax ? "Tax Account" : "Customer / Vendor";
    s.HelpTopic = tax ? "201303281446" : "201206141632";
    return s;
}

} // namespace

const TCashPaymentKindSettings& CashPaymentKindSettings(int kind)
{
    // The position in the array is the kind's number, so the order must stay. The array is built
    // on the first call and lives until the program ends, which keeps the returned reference
    // valid.
    static const TCashPaymentKindSettings kinds[] = {
        CashKindZeroSettings(), CashKindEqualizationSettings(false), CashKindEqualizationSettings(true)};
    // Any number other than 1 and 2 falls back to kind 0, so the index cannot leave the array: -1
    // and 7 both give the plain cash payment.
    return kinds[kind == 1 || kind == 2 ? kind : 0];
}

const char* CashPaymentPartnerList(int kind, int relationType)
{
    // The relation type is tested before the kind, so customers get the same list in every window.
    // Any other relation type is treated as the vendor side.
    if (relationType == 0)
        return "layGrid_Customers";
    if (kind == 1)
        return "layGrid_VendorsOnly";
    if (kind == 2)
        return "layGrid_TaxCollectors";
    return "layGrid_VendorsTaxCollectors";
}

std::vector<int> CashPaymentDeskIds(TDatabase& db, int kind)
{
    // Inactive desks are included, unlike in the desk choice for a new payment, so the list still
    // shows payments of a desk no longer in use.
    std::vector<int> ids;
    for (const QVariantList& row :
         db.ExecuteRows(QStringLiteral("SELECT ID FROM CASH WHERE CASHTYPE = ? ORDER BY ID"),
                        {CashPaymentKindSettings(kind).CashType}))
        ids.push_back(row.value(0).toInt());
    return ids;
}

TCashPaymentFilter CashPaymentFilterOfDesks(int kind, const std::vector<int>& deskIds)
{
    // Text and Where state the same condition twice, Text with the IDs written in and Where with
    // marks bound to Values, so a change has to go into both. Desks 3 and 5 give "CASHID IN (3,5)"
    // in Text, "CASHID IN (?, ?)" in Where, and 3 and 5 in Values.
    TCashPaymentFilter f;
    QStringList texts;
    QStringList marks;
    for (int id : deskIds) {
        texts << QString::number(id);
        marks << QStringLiteral("?");
        f.Values << id;
    }
    // An empty IN list is not valid SQL, and dropping the condition would let in the payments of
    // every desk. The ID -1 keeps the list well formed and is meant to match no desk.
    if (deskIds.empty()) {
        texts << QStringLiteral("-1");
        marks << QStringLiteral("?");
        f.Values << -1;
    }
    // The numbers are those of CashPartnerTypeOf. They are written into the text rather than
    // bound, so the marks in Where stay equal in number to Values. Kind 0 adds no partner
    // condition, since its cash type already sets its desks apart.
    QString partnerText;
    QString partnerWhere;
    if (kind == 1) {
        partnerText = QStringLiteral(" and (PARTNERTYPE=1 or PARTNERTYPE=2)");
        partnerWhere = QStringLiteral(" AND (PARTNERTYPE = 1 OR PARTNERTYPE = 2)");
    } else if (kind == 2) {
        partnerText = QStringLiteral(" and PARTNERTYPE=3");
        partnerWhere = QStringLiteral(" AND PARTNERTYPE = 3");
    }
    f.Text = QStringLiteral("BANKID=0 and ISDELETED=0") + partnerText + QStringLiteral(" and CASHID IN (") +
             texts.join(QLatin1Char(',')) + QLatin1Char(')');
    f.Where = QStringLiteral("BANKID = 0 AND ISDELETED = 0") + partnerWhere +
              QStringLiteral(" AND CASHID IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    return f;
}

TCashPaymentFilter BuildCashPaymentFilter(TDatabase& db, int kind)
{
    return CashPaymentFilterOfDesks(kind, CashPaymentDeskIds(db, kind));
}

int CashPartnerTypeOf(std::optional<int> relationType, bool taxCollector)
{
    // Type 0 means that the partner could not be classed; it passes neither the filter of kind 1
    // nor that of kind 2.
    if (!relationType)
        return 0;
    if (*relationType == 0)
        return 1;
    // The tax collector flag matters for relation type 1 alone; a customer carrying it is still
    // type 1.
    if (*relationType == 1)
        return taxCollector ? 3 : 2;
    return 0;
}

int CashPartnerType(TDatabase& db, int contactId)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral("SELECT RELATIONTYPE, ISTAXCOLLECTOR FROM CONTACTS WHERE AUTOINC = ?"), {contactId});
    if (rows.empty())
        return 0;
    const QVariant relation = rows.front().value(0);
    // Null is kept apart from 0 because toInt would turn it into 0, and a contact without a
    // relation type would then count as a customer.
    return CashPartnerTypeOf(relation.isNull() ? std::nullopt : std::optional<int>(relation.toInt()),
                             rows.front().value(1).toBool());
}

int CashPaymentKindOf(std::optional<int> cashType, int partnerType)
{
    // An empty cash type also differs from 4, so a payment without a desk is taken as kind 0.
    if (cashType != 4)
        return 0;
    if (partnerType == 3)
        return 2;
    if (partnerType == 1 || partnerType == 2)
        return 1;
    // Reached with a desk of type 4 and a partner type outside 1 to 3, for example 0 for a contact
    // that was not found.
    return 0;
}

std::optional<int> StoredCashPaymentKind(TDatabase& db, int paymentId)
{
    // The outer join keeps a payment whose desk row is gone: it answers kind 0, while an empty
    // result means that the payment itself does not exist. The partner type is the one stored with
    // the payment, not read afresh from the contact, and deleted payments are answered too.
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT CASH.CASHTYPE, PAYMENTS.PARTNERTYPE FROM PAYMENTS "
                                      "LEFT OUTER JOIN CASH ON CASH.ID = PAYMENTS.CASHID "
                                      "WHERE PAYMENTS.ID = ?"),
                       {paymentId});
    if (rows.empty())
        return std::nullopt;
    const QVariant cashType = rows.front().value(0);
    return CashPaymentKindOf(cashType.isNull() ? std::nullopt : std::optional<int>(cashType.toInt()),
                             rows.front().value(1).toInt());
}

// ---- The working copies ----

const TTableDef& CashPaymentHeaderDef()
{
    // Built once, on the first call. The SQL that fills and updates the working header names these
    // columns as text, so a renamed column fails only when a statement runs.
    static const TTableDef table = [] {
        TTableDef t;
        t.Name = QStringLiteral("TEMP_PAYMENTSC");
        t.Fields = {CashWorkingField("ID", ftAutoInc),         CashWorkingField("BANKID", ftInteger),
                    CashWorkingField("DATE", ftDate),          CashWorkingField("DOCNO", ftString, 16),
                    CashWorkingField("PERIODID", ftInteger),   CashWorkingField("ISDELETED", ftSmallint),
                    CashWorkingField("PARTNERID", ftInteger),  CashWorkingField("CURRENCYID", ftInteger),
                    CashWorkingField("CURRENCYRATE", ftFloat), CashWorkingField("SUMMA", ftFloat),
                    CashWorkingField("CASHID", ftInteger),     CashWorkingField("BATCHID", ftInteger),
                    CashWorkingField("DOPAY", ftString, 1),    CashWorkingField("STATUS", ftInteger),
                    CashWorkingField("COMMENT", ftString, 50), CashWorkingField("PARTNERTYPE", ftInteger)};
        return t;
    }();
    return table;
}

const TTableDef& CashPaymentItemsDef()
{
    // LoadCashPaymentItems finds its rows by PAIDID, MODULEID, OK and SUMMA, and the grid order
    // reads DEADLINE; these columns must keep their names and meaning.
    static const TTableDef table = [] {
        TTableDef t;
        t.Name = QStringLiteral("TEMP_PAYMENTDETAILSC");
        t.Fields = {CashWorkingField("ID", ftAutoInc),
                    CashWorkingField("PAYMENTID", ftInteger),
                    CashWorkingField("INVOICEID", ftInteger),
                    CashWorkingField("NR", ftString, 50),
                    CashWorkingField("DESCRIPTION", ftString, 100),
                    CashWorkingField("SUMMA", ftFloat),
                    CashWorkingField("SUMMACURRENCY", ftFloat),
                    CashWorkingField("ACCOUNTID", ftInteger),
                    CashWorkingField("QUANTITY", ftFloat),
                    CashWorkingField("PRICE", ftFloat),
                    CashWorkingField("DEADLINE", ftDate),
                    CashWorkingField("DEADLINE2", ftDate),
                    CashWorkingField("DOCDATE", ftDate),
                    CashWorkingField("TOTALSUM", ftFloat),
                    CashWorkingField("UNPAID", ftFloat),
                    CashWorkingField("OLD_UNPAID", ftFloat),
                    CashWorkingField("OLD_TOTALPAID", ftFloat),
                    CashWorkingField("OLD_SUM", ftFloat),
                    CashWorkingField("OLD_PAID", ftFloat),
                    CashWorkingField("OK", ftString, 1),
                    CashWorkingField("PAIDID", ftInteger),
                    CashWorkingField("MODULEID", ftString, 1),
                    CashWorkingField("TAXENTRY", ftBoolean),
                    CashWorkingField("PARTNERID", ftInteger),
                    CashWorkingField("currencyid", ftInteger),
                    CashWorkingField("Arhiivis", ftString, 1),
                    CashWorkingField("Arhiivismakstud", ftFloat)};
        // Index names are unique within the memory database: the bank editor's tables live there too.
        t.Indexes = {
            CashWorkingIndex("CashItemsPaymentID", {QStringLiteral("PAYMENTID")}, true),
            CashWorkingIndex("CashItemsPrimary", {QStringLiteral("INVOICEID"), QStringLiteral("ID")}, true),
            CashWorkingIndex("CashItemsDeadline", {QStringLiteral("DEADLINE")}, false)};
        return t;
    }();
    return table;
}

const TTableDef& CashPaymentLinesDef()
{
    // ID numbers new lines by itself, while taking a payment into editing inserts the stored lines
    // with the IDs they already have.
    static const TTableDef table = [] {
        TTableDef t;
        t.Name = QStringLiteral("TEMP_WITHC");
        t.Fields = {
            CashWorkingField("PAYMENTID", ftInteger),     CashWorkingField("ID", ftAutoInc),
            CashWorkingField("INVOICEID", ftInteger),     CashWorkingField("DESCRIPTION", ftString, 100),
            CashWorkingField("ACCOUNTID", ftInteger),     CashWorkingField("QUANTITY", ftFloat),
            CashWorkingField("PRICE", ftFloat),           CashWorkingField("summa", ftFloat),
            CashWorkingField("DIVISIONID", ftInteger),    CashWorkingField("USERID", ftString, 32),
            CashWorkingField("REALID", ftInteger),        CashWorkingField("PROJECTSUM", ftFloat),
            CashWorkingField("EXPENSESUM", ftFloat),      CashWorkingField("FIRSTID", ftInteger),
            CashWorkingField("SUMMACURRENCY", ftFloat),   CashWorkingField("DeclarationDate", ftDate),
            CashWorkingField("ShouldDeclared", ftInteger)};
        t.Indexes = {CashWorkingIndex("CashLinesPaymentIdx", {QStringLiteral("PAYMENTID")}, false)};
        return t;
    }();
    return table;
}

void RecreateCashPaymentWorkingTable(TDatabase& db, const TTableDef& table)
{
    // The drop has to come first: it discards the old rows and frees the name for the create that
    // follows.
    DropMemoryTable(&db, table.Name);
    CreateTableFromDef(db, table, QStringLiteral("memory"));
}

TCashPaymentSums WorkingCashPaymentSums(TDatabase& db)
{
    TCashPaymentSums sums;
    // SUM over no rows is null, which COALESCE turns into 0. All rows are added, whatever their OK
    // mark says.
    sums.OpenItems =
        db.ExecuteScalar(QStringLiteral("SELECT COALESCE(SUM(SUMMA), 0) FROM memory.TEMP_PAYMENTDETAILSC"))
            .toDouble();
    sums.AccountLines =
        db.ExecuteScalar(QStringLiteral("SELECT COALESCE(SUM(summa), 0) FROM memory.TEMP_WITHC")).toDouble();
    return sums;
}

// Works in three steps: a starting desk and currency, then the currency of that desk, then, if no
// desk was remembered, the single active desk. With no last desk, last currency 2 and one active
// desk 7 in currency 1, the start is desk 0 with currency 2, the second step is skipped and the
// result is desk 7 with currency 1. With two active desks it stays desk 0 with currency 2.
TCashDeskAndCurrency NewCashPaymentDesk(TDatabase& db, const TNewCashPaymentSource& source)
{
    TCashDeskAndCurrency chosen{source.LastDeskId, 0};
    // The shown payment counts only when no currency is remembered, and it then replaces a
    // remembered desk as well.
    if (source.LastCurrencyId == 0 && source.ShownPayment) {
        chosen.CashId = source.ShownPayment->first;
        chosen.CurrencyId = source.ShownPayment->second;
    } else if (source.LastCurrencyId != 0) {
        chosen.CurrencyId = source.LastCurrencyId;
    } else {
        // This first desk may be inactive. If the kind has no desk, the remembered desk stays and
        // the currency remains 0.
        const auto first = db.ExecuteRows(
            QStringLiteral("SELECT ID, CURRENCYID FROM CASH WHERE CASHTYPE = ? ORDER BY ID LIMIT 1"),
            {CashPaymentKindSettings(source.Kind).CashType});
        if (!first.empty()) {
            chosen.CashId = first.front()[0].toInt();
            chosen.CurrencyId = first.front()[1].toInt();
        }
    }
    // A remembered currency gives way to the currency of the remembered desk, so that the two fit
    // together. A desk that is missing or has no currency reads as 0 and leaves the remembered one
    // in place.
    if (source.LastCurrencyId != 0 && chosen.CashId != 0) {
        const int deskCurrency =
            db.ExecuteScalar(QStringLiteral("SELECT CURRENCYID FROM CASH WHERE ID = ?"), {chosen.CashId})
                .toInt();
        if (deskCurrency != 0)
            chosen.CurrencyId = deskCurrency;
    }
    if (source.LastDeskId == 0) {
        // No desk saved yet: the user chooses one, unless the kind has a single active desk, which
        // leaves nothing to choose.
        const auto active = db.ExecuteRows(
            QStringLiteral(
                "SELECT ID, CURRENCYID FROM CASH WHERE CASHTYPE = ? AND ACTIVEIN = 1 ORDER BY ID LIMIT 2"),
            {CashPaymentKindSettings(source.Kind).CashType});
        // Two rows are enough to tell one desk from several. Any desk chosen above is given up
        // here, but its currency stays: a shown payment on desk 3 in currency 1 with two active
        // desks ends as desk 0 with currency 1.
        chosen.CashId = active.size() == 1 ? active.front()[0].toInt() : 0;
        // CashId can be non-zero only after exactly one row came back, so front() is not called on
        // an empty result.
        if (chosen.CashId != 0 && active.front()[1].toInt() != 0)
            chosen.CurrencyId = active.front()[1].toInt();
    }
    return chosen;
}

TBankPaymentEditOutcome StartCashPaymentEdit(TDatabase& db, TDocumentLock& lock, int paymentId,
                                             const QString& user, const TLocalization& localization,
                                             const std::function<QString(const QString&)>& translate)
{
    // The copy is handed over as a callback, which leaves its place in the sequence to
    // StartPaymentEdit. It holds the arguments by reference and is valid only during this call;
    // its false result means that there is no stored, undeleted cash payment with this ID.
    return StartPaymentEdit(db, lock, paymentId, user, TPaymentWindow::Cash,
                            [&] { return CopyCashPaymentToWorking(db, paymentId, localization, translate); });
}
