/*
 * Fills and refreshes the memory tables behind the cash payment editor. Open items come from the
 * listing functions shared with bank payments, go into the working table and, while unsettled, are
 * converted again at the current rate. Taking a stored payment into editing works the other way
 * round: the three working tables are rebuilt first, then the header, the settlement lines and the
 * account lines are copied in that order. The SQL statements here read the stored payment tables
 * but write to memory tables alone.
 */
#include "payments/uCashOpenItems.h"

#include "app/uData.h"
#include "app/uLocalization.h"
#include "payments/uBankPayment.h"
#include "payments/uCashPayment.h"
#include "payments/uCashPaymentShow.h"
#include "platform/db/uDatabase.h"

#include <QVariantList>

int LoadCashPaymentItems(TDatabase& db, const TCashItemsLoad& load, const TLocalization& localization,
                         const std::function<QString(const QString&)>& translate)
{
    const TPaymentItemQuery& q = load.Query;
    TPaymentItemPlace place;
    place.WorkingTable = QLatin1String(CashItemsWorkingTable);
    place.Bank = false;
    place.PaymentId = load.HeaderId;
    // With a stored payment in editing the delete must not run, because it would drop the
    // settlement rows copied from that payment.
    if (q.EditedPaymentId == 0)
        db.Execute(QStringLiteral("delete from %1").arg(place.WorkingTable));
    const bool partner = q.PartnerId != 0;
    // The tax collector flag counts only together with a chosen partner; without one, the last
    // selection below decides whether tax obligations are listed.
    const bool taxAccount = partner && load.PartnerTaxCollector;
    int appended = 0;
    // Holds the running count by reference, so several selections in one load add up to one
    // result.
    const auto append = [&](const std::vector<TPaymentItem>& items) {
        appended += AppendPaymentItems(db, place, items, q, localization, translate);
        // An item listed by an earlier load and not settled yet takes its amounts at the rate of
        // this one: a reload after a changed rate must not leave the old conversion behind.
        for (const TPaymentItem& item : items) {
            // Total, unpaid and paid all go through the same conversion from the item's own
            // currency, which keeps the figures of one row comparable.
            const auto converted = [&](double v) {
                return PaymentItemInPaymentCurrency(localization, q, item.CurrencyId, v);
            };
            const double unpaid = converted(item.Unpaid);
            // PAIDID is matched together with the module, so a tax obligation (MODULEID 'T') and a
            // document with the same PAIDID do not take each other's amounts. IS DISTINCT FROM
            // also matches a null MODULEID, which a plain <> would skip. A row whose OK is not '-'
            // or whose SUMMA is not 0 keeps its figures.
            db.Execute(
                QStringLiteral("update %1 set TOTALSUM = ?, UNPAID = ?, OLD_UNPAID = ?, OLD_TOTALPAID = ? "
                               "where PAIDID = ? and MODULEID %2 'T' and OK = '-' and "
                               "COALESCE(SUMMA, 0) = 0")
                    .arg(place.WorkingTable,
                         item.Tax ? QStringLiteral("=") : QStringLiteral("IS DISTINCT FROM")),
                {converted(item.TotalSum), unpaid, unpaid, converted(item.Paid), item.PaidId});
        }
    };
    // The chosen partner's selection: a tax account's obligations (never in kind 1, which has no tax
    // accounts), else the customers' or vendors' items outside kind 2.
    if (taxAccount) {
        // In kind 1 a chosen tax collector lists nothing at all: this branch is taken, so the
        // documents below are passed over too.
        if (load.Kind != 1)
            append(ListTaxObligations(db, q));
    } else if (load.Kind != 2 && (q.PartnerKind == 0 || q.PartnerKind == 1)) {
        // Partner kinds other than 0 and 1 select no documents.
        append(ListDocumentPaymentItems(db, q));
    }
    // A vendor-side payment without a partner also offers every tax account's obligations, after
    // the bills.
    if (!partner && q.PartnerKind == 1 && load.Kind != 1)
        append(ListTaxObligations(db, q));
    // In kind 0 with partner kind 1 and no partner, both the bills and the obligations were
    // appended, and this is the sum of the two.
    return appended;
}

std::vector<int> CashPaymentItemIdsByDeadline(TDatabase& db)
{
    // The CASE key fixes the place of null deadlines instead of leaving it to the database's
    // default, and ID settles ties so that equal deadlines keep a stable order.
    std::vector<int> ids;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "select ID from memory.TEMP_PAYMENTDETAILSC order by CASE WHEN DEADLINE IS NULL THEN 0 ELSE 1 "
             "END, DEADLINE, ID")))
        ids.push_back(r[0].toInt());
    return ids;
}

TCashItemsPartnerColumn CashItemsPartnerColumn(int kind, int partnerKind, bool anyRow, bool partnerEnabled,
                                               bool partnerChosen)
{
    TCashItemsPartnerColumn column;
    if (!anyRow || !partnerEnabled || partnerChosen)
        return column;
    // Partner kind 0 decides the caption before the kind is looked at, as in
    // CashPaymentPartnerList; caption and list have to be changed together.
    column.Shown = true;
    column.List = CashPaymentPartnerList(kind, partnerKind);
    if (partnerKind == 0)
        column.Caption = "Customer";
    else if (kind == 1)
        column.Caption = "Vendor";
    else if (kind == 2)
        column.Caption = "Tax account";
    else
        column.Caption = "Vendor or tax account";
    return column;
}

bool CopyCashPaymentToWorking(TDatabase& db, int paymentId, const TLocalization& localization,
                              const std::function<QString(const QString&)>& translate)
{
    // Rebuilding comes before the payment is checked, so a refused edit does not leave rows of an
    // earlier payment behind.
    RecreateCashPaymentWorkingTable(db, CashPaymentHeaderDef());
    RecreateCashPaymentWorkingTable(db, CashPaymentItemsDef());
    RecreateCashPaymentWorkingTable(db, CashPaymentLinesDef());
    // A null BANKID counts as a cash payment and a null ISDELETED as not deleted.
    const auto stored =
        db.ExecuteRows(QStringLiteral("select PARTNERID from PAYMENTS where ID = ? and "
                                      "COALESCE(BANKID, 0) = 0 and COALESCE(ISDELETED, 0) = 0"),
                       {paymentId});
    if (stored.empty())
        return false;
    // ID is left out, so the working header gets a number of its own. The partner type is bound
    // first because its mark stands in the select list, ahead of the one in the where clause.
    db.Execute(QStringLiteral("insert into memory.TEMP_PAYMENTSC (BANKID, DATE, DOCNO, PERIODID, ISDELETED, "
                              "PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS, "
                              "COMMENT, PARTNERTYPE) select BANKID, DATE, DOCNO, PERIODID, ISDELETED, "
                              "PARTNERID, CURRENCYID, CURRENCYRATE, SUMMA, CASHID, BATCHID, DOPAY, STATUS, "
                              "COMMENT, ? from PAYMENTS where ID = ?"),
               {CashPartnerType(db, stored.front()[0].toInt()), paymentId});
    // The rows must be in the table before the next call fills in the values they show.
    CopyStoredSettlementLines(db, paymentId, QStringLiteral("memory.TEMP_PAYMENTDETAILSC"), true);
    ShowCopiedSettlementLines(db, paymentId, QStringLiteral("memory.TEMP_PAYMENTDETAILSC"), localization,
                              translate);
    // A non-zero ACCOUNTID tells an account line from a settlement line. Lines keep their stored
    // ID, and a null FIRSTID gives REALID 0.
    db.Execute(
        QStringLiteral("insert into memory.TEMP_WITHC (PAYMENTID, ID, INVOICEID, DESCRIPTION, ACCOUNTID, "
                       "PRICE, QUANTITY, DIVISIONID, DeclarationDate, ShouldDeclared, FIRSTID, REALID, "
                       "PROJECTSUM, EXPENSESUM, summa, SUMMACURRENCY) select PAYMENTID, ID, INVOICEID, "
                       "DESCRIPTION, ACCOUNTID, PRICE, QUANTITY, DIVISIONID, DeclarationDate, "
                       "ShouldDeclared, FIRSTID, COALESCE(FIRSTID, 0), PROJECTSUM, EXPENSESUM, SUMMA, "
                       "SUMMA from PAYMENTDETAILS where PAYMENTID = ? and COALESCE(ACCOUNTID, 0) <> 0 "
                       "order by ID"),
        {paymentId});
    return true;
}

int CopyCashPaymentIntoWorking(TDatabase& db, const TBankPaymentCopySelection& chosen, TDateTime date)
{
    // There is no where clause: the statement relies on the working table holding just the header
    // being edited.
    db.Execute(QStringLiteral("update memory.TEMP_PAYMENTSC set SUMMA = 0, CURRENCYID = ?, CURRENCYRATE = ?, "
                              "PARTNERID = ?, DATE = ?"),
               {chosen.CurrencyId, chosen.CurrencyRate, chosen.PartnerId, TData::DateToSql(date)});
    // The copied lines are put under this header ID; MIN gives null when the table has no row.
    const QVariant header = db.ExecuteScalar(QStringLiteral("select MIN(ID) from memory.TEMP_PAYMENTSC"));
    return CopyAccountLinesToWorking(db, CashWorkingLinesPlace(), chosen.Id, header);
}
