#include "bankfiles/uStatementApproval.h"

#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uPeriods.h"
#include "bankfiles/uBankImport.h"
#include "bankfiles/uPaymentOrderList.h"
#include "ledger/uProjectSplits.h"
#include "ledger/uWriteClaims.h"
#include "payments/uBankPayment.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uStoredDate.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

const char* const StatementApprovalOrderClaim = "BPAYMENTS";
// The fixed rate of the changeover from the kroon to the euro.
constexpr double StatementApprovalKroonsPerEuro = 15.6466;

QString StatementApprovalTr(const TPaymentSaveContext& base, const char* text)
{
    return base.Translate ? base.Translate(QLatin1String(text)) : QLatin1String(text);
}

// The entry as the approval reads it under the worklist's claim.
struct TStatementApprovalEntry {
    int PartnerId = 0;
    int PartnerType = 0;
    double Amount = 0;
    TDateTime Date = 0;
    QVariant DateValue;
    QString Document, Reference;
    int CurrencyId = 0;
};

std::optional<TStatementApprovalEntry> StatementApprovalRead(TDatabase& db, int entryId)
{
    const auto rows = db.ExecuteRows(
        QStringLiteral("select COALESCE(MATCHVALUE, 0), COALESCE(PARTNERID, 0), COALESCE(PARTNERTYPE, 0), "
                       "AMOUNT, BOOKINGDATE, DOCUMENT, ACCSERVICERREF, COALESCE(CURRENCYID, 0) from BIMPORT "
                       "where ID = ?"),
        {entryId});
    if (rows.empty() || rows.front()[0].toInt() != 1)
        return std::nullopt;
    const QVariantList& r = rows.front();
    TStatementApprovalEntry e;
    e.PartnerId = r[1].toInt();
    e.PartnerType = r[2].toInt() == 1 ? 1 : 0;
    e.Amount = r[3].toDouble();
    e.Date = StoredDay(r[4]);
    e.DateValue = e.Date > 0 ? QVariant(TData::DateToSql(e.Date)) : QVariant();
    e.Document = r[5].toString().trimmed();
    e.Reference = r[6].toString().trimmed();
    e.CurrencyId = r[7].toInt();
    return e;
}

// The entry's proposals in the bank payment's working copies: the header, the open items settled, the
// account lines with their splits; the prepayment goes to the context.
std::vector<int> StatementApprovalWorking(TDatabase& db, int entryId, int bankId,
                                          const TStatementApprovalEntry& e, double rate, bool taxPartner,
                                          TPaymentSaveContext& context)
{
    db.Execute(QStringLiteral(
                   "insert into memory.TEMP_PAYMENTSB (BANKID, CASHID, CURRENCYID, DATE, DOCNO, PERIODID, "
                   "ISDELETED, PARTNERID, CURRENCYRATE, SUMMA, DOPAY, STATUS, COMMENT) values (?, 0, ?, ?, "
                   "?, ?, 0, ?, ?, ?, '', 0, '')"),
               {bankId, e.CurrencyId, e.DateValue, e.Document, GetPeriodIdOfDate(db, e.Date), e.PartnerId,
                rate, e.Amount});

    std::vector<int> orders;
    int itemKey = 0;
    for (const QVariantList& r : db.ExecuteRows(
             QStringLiteral(
                 "select MODULEID, COALESCE(DOCUMENTID, 0), COALESCE(PAIDID, 0), AMOUNT, WDESC, "
                 "COALESCE(BPAYMENTID, 0), COALESCE(ACCOUNTID, 0), DIVISIONID, QUANTITY, PRICE, "
                 "COALESCE(PROJECTSUM, 0), COALESCE(EXPENSESUM, 0), DECLARATIONDATE, "
                 "SHOULDDECLARED, COALESCE(TIMESTAMPID, 0) from BIMPORTDETAILS where BIMPORTID = ? "
                 "order by ID"),
             {entryId})) {
        const QString module = r[0].toString().trimmed();
        const int document = r[1].toInt();
        if (r[5].toInt() > 0 && std::find(orders.begin(), orders.end(), r[5].toInt()) == orders.end())
            orders.push_back(r[5].toInt());
        if (module == QLatin1String("E")) {
            context.Prepayment += r[3].toDouble();
            if (context.PrepaymentCaption.isEmpty())
                context.PrepaymentCaption = r[4].toString();
            continue;
        }
        if (module == QLatin1String("W")) {
            db.Execute(
                QStringLiteral("insert into memory.TEMP_WITHB (INVOICEID, DESCRIPTION, ACCOUNTID, "
                               "DIVISIONID, QUANTITY, PRICE, summa, PROJECTSUM, EXPENSESUM, "
                               "DeclarationDate, ShouldDeclared, REALID) values (0, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, 0)"),
                {r[4], r[6], r[7].toInt() != 0 ? r[7] : QVariant(1), r[8], r[9], r[3], r[10], r[11], r[12],
                 r[13]});
            const int key =
                db.ExecuteScalar(QStringLiteral("select MAX(AUTOINC) from memory.TEMP_WITHB")).toInt();
            // The line's splits as kept for the payment's save (module 2, the working line's key).
            for (const bool projects : {true, false}) {
                for (const QString& table : {WorkingSplitTable(projects), SavedSplitTable(projects)})
                    db.Execute(
                        QStringLiteral("delete from %1 where MODULEID = ? and DETAILID = ?").arg(table),
                        {SplitModule::BankPayment, key});
                db.Execute(
                    QStringLiteral("insert into %1 (PERCENT, QUANTITY, SUMMA, INUSE, GROUPID, DETAILID, "
                                   "MODULEID, ACCOUNTID) select PERCENT, QUANTITY, SUMMA, INUSE, "
                                   "GROUPID, ?, ?, ? from BIMPORTPROJECTS where DOCUMENTID = ? and "
                                   "DETAILID = ? and MODULEID = ? and COALESCE(TypeID, 0) %2 0 "
                                   "order by ID")
                        .arg(SavedSplitTable(projects),
                             projects ? QStringLiteral("=") : QStringLiteral("<>")),
                    {key, SplitModule::BankPayment, r[6], entryId, r[14], SplitModule::BankStatement});
            }
            continue;
        }
        if (module != QLatin1String("I") && module != QLatin1String("B") && module != QLatin1String("T"))
            continue; // no kind a proposal holds: the amounts decide
        const bool paid2 = module == QLatin1String("T");
        int paidId = r[2].toInt();
        // No writer makes a line with a document and no item: the matching and the entry editor both
        // copy the listed item's own id (PAID.ID, PAID2.ID for 'T'), and the table had PAIDID from its
        // first version. Were one met, it would settle its document's own item: an invoice's for 'I', a
        // bill's for 'B', never the other kind's of the same id.
        if (paidId == 0 && document > 0 && !paid2)
            paidId = db.ExecuteScalar(QStringLiteral("select ID from PAID where %1 = ? order by ID")
                                          .arg(module == QLatin1String("I") ? QStringLiteral("INVOICEID")
                                                                            : QStringLiteral("BILLID")),
                                      {document})
                         .toInt();
        const auto item =
            db.ExecuteRows(QStringLiteral("select COALESCE(PARTNERID, 0), DOCDATE from %1 where ID = ?")
                               .arg(paid2 ? QStringLiteral("PAID2") : QStringLiteral("PAID")),
                           {paidId});
        // An obligation is settled for its own tax account.
        const int partner =
            paid2 && !item.empty() && item.front()[0].toInt() != 0 ? item.front()[0].toInt() : e.PartnerId;
        db.Execute(
            QStringLiteral("insert into memory.TEMP_PAYMENTDETAILSB (ID, PAIDID, INVOICEID, MODULEID, "
                           "TAXENTRY, PARTNERID, DESCRIPTION, SUMMA, OK, Arhiivis, DOCDATE, ACCOUNTID, "
                           "QUANTITY, PRICE, ISBANK) values (?, ?, ?, ?, ?, ?, ?, ?, 'X', '-', ?, 0, 0, "
                           "0, 1)"),
            {++itemKey, paidId, document, module, paid2 || taxPartner ? 1 : 0, partner, r[4], r[3],
             item.empty() ? QVariant() : item.front()[1]});
    }
    return orders;
}

// The unit of one entry; raises on a database failure (nothing kept).
TEntryApproval StatementApprovalUnit(TDatabase& db, int entryId, int bankId, const TPaymentSaveContext& base)
{
    TEntryApproval outcome;
    TTransaction unit(db);
    db.ClaimWrites(QLatin1String(BankImportClaim));
    const std::optional<TStatementApprovalEntry> entry = StatementApprovalRead(db, entryId);
    if (!entry)
        return outcome; // approved or changed by another workstation meanwhile
    const TStatementApprovalEntry& e = *entry;
    const auto partner = db.ExecuteRows(
        QStringLiteral("select Company, COALESCE(ISTAXCOLLECTOR, 0) from CONTACTS where AutoInc = ?"),
        {e.PartnerId});
    if (e.PartnerId == 0 || partner.empty()) {
        outcome.Outcome = TEntryApprovalOutcome::Refused;
        outcome.Message = StatementApprovalTr(base, StatementApprovalText::NoPartner);
        return outcome;
    }

    TPaymentSaveContext context = base;
    context.Place = TPaymentSavePlace();
    context.PaymentId = 0;
    context.PartnerKind = e.PartnerType;
    context.PartnerName = partner.front()[0].toString().trimmed();
    // The amount is the bank's, not typed: an entry of 0 (items netted, or nothing) is a payment of 0.
    context.AmountEnabled = false;
    context.Prepayment = 0;
    context.PrepaymentCaption.clear();
    context.DeletedSplitLines.clear();
    if (base.Localization)
        context.BaseCurrencyId = GetCurrencyIdByCode(db, base.Localization->GetBaseCurrencyCode(e.Date));
    // The statement is in today's base currency; on a day whose base was another (the kroon before
    // the euro) the payment needs that day's rate, or it would post euros as kroons.
    double rate = 1;
    if (context.BaseCurrencyId != 0 && e.CurrencyId != context.BaseCurrencyId) {
        if (base.Country == QLatin1String("EE") && base.EuroDate > 0 && e.Date < base.EuroDate &&
            e.CurrencyId == GetCurrencyIdByCode(db, QStringLiteral("EUR"))) {
            rate = StatementApprovalKroonsPerEuro;
        } else {
            outcome.Outcome = TEntryApprovalOutcome::Refused;
            outcome.Message = StatementApprovalTr(base, StatementApprovalText::NoRate);
            return outcome;
        }
    }
    const std::vector<int> orders =
        StatementApprovalWorking(db, entryId, bankId, e, rate, partner.front()[1].toInt() != 0, context);

    const QString reference = e.Reference;
    const QString used = StatementApprovalTr(base, StatementApprovalText::ReferenceUsed).arg(reference);
    // Another own account's payment under the reference is another entry: the bank's references are
    // per account.
    const std::vector<int> ofAccount = AccountBankIds(db, bankId);
    context.WithinSaveClaim = QLatin1String(StatementApprovalOrderClaim);
    context.WithinSave = [reference, used, orders, ofAccount](TDatabase& unitDb) -> QString {
        // Under the payments' claim: no other payment of the account took the statement's entry meanwhile
        // (looked up by the references' case-blind index).
        if (!reference.isEmpty())
            for (const QVariantList& r : unitDb.ExecuteRows(
                     QStringLiteral("select BANKID from PAYMENTS where BANKIMPORTREF = ? COLLATE NOCASE"),
                     {reference}))
                if (OfAccount(ofAccount, r[0]))
                    return used;
        // Each order the lines name gives back what it reserved and goes; one gone has nothing to give.
        for (const int order : orders)
            RemovePaymentOrder(unitDb, order);
        return {};
    };
    const TPaymentSaveResult saved = SavePayment(db, context);
    if (!saved.Saved) {
        if (saved.Aborted)
            throw EDatabaseError(saved.Message);
        outcome.Outcome = TEntryApprovalOutcome::Refused;
        outcome.Message = saved.Message;
        return outcome;
    }
    db.Execute(QStringLiteral("update PAYMENTS set BANKIMPORTREF = ? where ID = ?"),
               {reference.isEmpty() ? QVariant() : QVariant(reference), saved.PaymentId});
    db.Execute(QStringLiteral("delete from BIMPORTPROJECTS where DOCUMENTID = ? and MODULEID = ?"),
               {entryId, SplitModule::BankStatement});
    db.Execute(QStringLiteral("delete from BIMPORTDETAILS where BIMPORTID = ?"), {entryId});
    db.Execute(QStringLiteral("delete from BIMPORT where ID = ?"), {entryId});
    unit.Commit();
    outcome.Outcome = TEntryApprovalOutcome::Approved;
    outcome.PaymentId = saved.PaymentId;
    return outcome;
}

} // namespace

TEntryApproval ApproveStatementEntry(TDatabase& db, int entryId, int bankId, const TPaymentSaveContext& base)
{
    TEntryApproval outcome;
    try {
        PrepareBankPaymentWorkingTables(db, true);
        EnsureSplitMemoryTables(db, true);
        EnsureSplitMemoryTables(db, false);
        outcome = StatementApprovalUnit(db, entryId, bankId, base);
        if (outcome.Outcome == TEntryApprovalOutcome::Refused) {
            // The entry goes back to the user, who sees it unmatched.
            TTransaction unit(db);
            db.ClaimWrites(QLatin1String(BankImportClaim));
            db.Execute(QStringLiteral("update BIMPORT set MATCHVALUE = 0 where ID = ?"), {entryId});
            unit.Commit();
        }
    } catch (const EDatabaseError& e) {
        outcome.Outcome = TEntryApprovalOutcome::Failed;
        outcome.Message = e.Message();
    }
    return outcome;
}

TStatementApproval ApproveStatement(TDatabase& db, int bankId, const TPaymentSaveContext& base,
                                    const std::function<void(int done, int total)>& progress)
{
    TStatementApproval result;
    const auto rows = db.ExecuteRows(
        QStringLiteral("select ID, PARTNERNAME, DESCRIPTION from BIMPORT where MATCHVALUE = 1 order by ID"));
    int done = 0;
    for (const QVariantList& r : rows) {
        const TEntryApproval a = ApproveStatementEntry(db, r[0].toInt(), bankId, base);
        const QString name =
            r[1].toString().trimmed().isEmpty() ? r[2].toString().trimmed() : r[1].toString().trimmed();
        if (a.Outcome == TEntryApprovalOutcome::Approved)
            ++result.Approved;
        else if (a.Outcome == TEntryApprovalOutcome::Refused)
            result.Refused << name + QStringLiteral(": ") + a.Message;
        else if (a.Outcome == TEntryApprovalOutcome::Failed)
            result.Failure = name + QStringLiteral(": ") + a.Message;
        if (progress)
            progress(++done, int(rows.size()));
        if (!result.Failure.isEmpty())
            break;
    }
    return result;
}
