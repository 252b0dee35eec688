/*
 * Loads, saves and deletes contracts together with their lines and project shares. SaveContract
 * recomputes the amounts, runs the checks, and only then opens a transaction, claims the contracts
 * and compares the stored schedule with the one LoadContract remembered in LoadedNextIssueDate. It
 * works on a copy, which replaces the caller's contract after the commit. Within the write the
 * order matters: the contract row gives the id its lines need, and the lines settle the keys under
 * which their shares are stored.
 */
#include "mailing/uContractSave.h"

#include "app/uBankNumbers.h"
#include "app/uCodeRegisters.h"
#include "ledger/uJournalSave.h"
#include "mailing/uContractAmounts.h"
#include "mailing/uContractDates.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uMath.h"

#include <QDate>
#include <QRandomGenerator>
#include <optional>
#include <set>
#include <tuple>

namespace {

QString ContractSaveT(const TContractSaveContext& context, const char* text)
{
    return context.Translate ? context.Translate(QLatin1String(text)) : QLatin1String(text);
}

QVariant ContractSaveDateValue(TDateTime date)
{
    // A missing date is stored as NULL, which ContractStoredDate reads back as EmptyDate, so an
    // unset date survives a save and a load.
    return ContractDateSet(date) ? QVariant(DateToIsoText(date)) : QVariant();
}

bool ContractSaveNoItem(int articleId)
{
    return articleId == 0 || articleId == 1;
}

// A line the save drops: no item and no text.
bool ContractSaveEmptyLine(const TContractLine& l)
{
    return ContractSaveNoItem(l.ArticleId) && l.Description.isEmpty();
}

std::optional<TContractSaveResult> ContractSaveChecks(TContract& c, const TContractSaveContext& context)
{
    // The first check that fails ends the save, so the order of the checks decides which message
    // the user sees. The line stays -1 for a refusal about the contract as a whole.
    const auto refuse = [&context](const QString& message, int line = -1) {
        TContractSaveResult r;
        r.Message = message;
        r.LineIndex = line;
        return std::optional<TContractSaveResult>(r);
    };
    if (c.PartnerId == 0)
        return refuse(ContractSaveT(context, ContractSaveText::NoCustomer));
    // A reference of blanks counts as none. The two texts go out as one message, split by a
    // carriage return.
    if ((c.ECondition1 == 1 || c.ECondition1 == 2) && context.ReferenceText.trimmed().isEmpty())
        return refuse(ContractSaveT(context, ContractSaveText::ReferenceRequired) + QLatin1Char('\r') +
                      ContractSaveT(context, ContractSaveText::ReferenceBase));
    // Deleted lines are skipped but still counted, so i is the index in the caller's own list.
    // That holds because the checks run before SaveContract drops lines from its copy.
    for (int i = 0; i < int(c.Lines.size()); ++i) {
        const TContractLine& l = c.Lines[i];
        if (l.Deleted)
            continue;
        // A text line may stand without an account; giving it one makes it a posting line, which
        // needs an item. The next check is the reverse: a line with an item must have an account.
        if (ContractSaveNoItem(l.ArticleId) && !l.Description.isEmpty() && l.AccountId != 0)
            return refuse(ContractSaveT(context, ContractSaveText::NoArticle), i);
        if (!ContractSaveNoItem(l.ArticleId) && l.AccountId == 0)
            return refuse(ContractSaveT(context, ContractSaveText::NoAccount), i);
        // A ProjectSum of 0 means the line is not split and passes. Otherwise the two sums are
        // compared in cents, so binary fractions too small to show in the amount do not refuse a
        // split that adds up.
        if (l.ProjectSum != 0 && MoneyCents(l.ProjectSum) != MoneyCents(l.LSum))
            return refuse(ContractSaveT(context, ContractSaveText::ProjectTotal), i);
    }
    bool priced = false;
    for (const TContractLine& l : c.Lines)
        priced = priced || (!l.Deleted && l.Price != 0);
    // A zero total is refused only when no remaining line has a price. A line priced 50 with a
    // discount of 100 also totals 0, yet the contract can be saved.
    if (c.TotalSum == 0 && !priced) {
        auto r = refuse(ContractSaveT(context, ContractSaveText::ZeroTotal));
        r->FocusQuantity = true;
        return r;
    }
    // Whole texts, amounts within what an invoice may hold.
    const auto translate = [&context](const QString& t) {
        return context.Translate ? context.Translate(t) : t;
    };
    // The column name picks the database column the text must fit; the caption is translated and
    // names the field to the user.
    for (const auto& [column, caption, text] : {std::tuple{"ContractNr", "Document No.", c.ContractNr},
                                                std::tuple{"UserName", "Issued By", c.UserName}}) {
        const QString refused =
            CheckColumnText(u"CONTRACTS", QLatin1String(column), translate(QLatin1String(caption)), text);
        if (!refused.isEmpty())
            return refuse(refused);
    }
    for (int i = 0; i < int(c.Lines.size()); ++i) {
        const TContractLine& l = c.Lines[i];
        if (l.Deleted)
            continue;
        const QString refused = CheckColumnText(u"CONTRACTDETAILS", u"DESCRIPTION",
                                                translate(QStringLiteral("Description")), l.Description);
        if (!refused.isEmpty())
            return refuse(refused, i);
        // Both amounts of the line are tested and reported under the same caption, since the
        // amount with VAT can be over the limit when the net amount is not.
        for (const auto& [amount, field] : {std::pair{l.LSum, "Amount"}, std::pair{l.LTaxSum, "Amount"}})
            if (const char* why = AmountRefusal(amount))
                return refuse(AmountRefusalText(why, l.HiddenLineNo, field, translate), i);
    }
    // Tested after the lines, so an oversized line is named itself before the total it inflates.
    // Line number 0 stands for the contract as a whole.
    if (const char* why = AmountRefusal(c.TotalSum))
        return refuse(AmountRefusalText(why, 0, "Total:", translate));
    return std::nullopt;
}

// A line key no other contract's line holds.
int ContractSaveFreeKey(TDatabase& db, int contractId, const std::set<int>& own)
{
    // Draws until a key is neither in the set already used by this save nor held by a foreign
    // line. The set is needed because the query leaves out this contract's own rows. A row without
    // a contract id counts as foreign; the null test is spelled out because in SQL a comparison
    // with NULL is not true and would let such a key through.
    for (;;) {
        const int key = DrawContractLineKey();
        if (own.count(key))
            continue;
        if (!db.ExecuteScalar(QStringLiteral("select ID from CONTRACTDETAILS where TIMESTAMPID = ? and "
                                             "(CONTRACTID is null or CONTRACTID <> ?)"),
                              {key, contractId})
                 .isValid())
            return key;
    }
}

void ContractSaveWriteSplits(TDatabase& db, const TContract& c, int contractId)
{
    // The shares are replaced as a whole: every row of the contract goes and the current ones are
    // inserted. This also removes the shares of deleted lines and those stored under a key the
    // line no longer has.
    db.Execute(QStringLiteral("delete from CONTRACTPROJECTS where DOCUMENTID = ?"), {contractId});
    const QString insert = QStringLiteral(
        "insert into CONTRACTPROJECTS (TypeID, MODULEID, DETAILID, GROUPID, PERCENT, QUANTITY, SUMMA, INUSE, "
        "DESCRIPTION, DOCUMENTID) values (0, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const TContractLine& l : c.Lines) {
        // A project on the contract overrides the lines' own splits: each line gets one row of 100
        // percent with its full quantity and net amount, and its Shares are not written.
        if (c.ProjectId != 0) {
            db.Execute(insert, {ContractSplitModule, l.TimestampId, c.ProjectId, 100.0, l.Quantity, l.LSum,
                                true, l.Description, contractId});
            continue;
        }
        if (l.ProjectSum == 0)
            continue;
        // A share with no percent, quantity or amount carries nothing and is left out, so it will
        // not be there after the next load.
        for (const TContractShare& s : l.Shares)
            if (s.Percent != 0 || s.Quantity != 0 || s.Summa != 0)
                db.Execute(insert, {ContractSplitModule, l.TimestampId, s.ProjectId, s.Percent, s.Quantity,
                                    s.Summa, s.InUse, l.Description, contractId});
    }
}

// Writes the contract (lines already without the deleted and empty ones); answers its id.
int ContractSaveWrite(TDatabase& db, TContract& c)
{
    // The values must stay in the order of the column list below, because both statements bind
    // them by position. A column added to one list has to be added at the same place in the other.
    const QVariantList values{c.PartnerId,
                              c.ContractNr,
                              ContractSaveDateValue(c.StartDate),
                              ContractSaveDateValue(c.EndDate),
                              c.Recurrence,
                              c.TurnAround,
                              c.PaymentDay,
                              ContractSaveDateValue(c.NextIssueDate),
                              ContractSaveDateValue(c.NextPaymentDate),
                              ContractSaveDateValue(c.LastIssueDate),
                              c.CurrencyId,
                              c.DivisionId,
                              c.ProjectId,
                              c.CurrencyRate,
                              c.TotalSum,
                              c.Round,
                              c.RoundSum,
                              c.TaxSum,
                              c.UserName,
                              c.Comment1,
                              c.Comment2,
                              c.Comment1Id,
                              c.Comment2Id,
                              c.ECondition1,
                              c.VatTaxBound};
    // Serves both statements: as it stands for the insert, and split at comma and blank into "name
    // = ?" parts for the update. The separator must therefore be exactly one comma and one blank
    // throughout, also where the string pieces join.
    const char* const columns =
        "PartnerID, ContractNr, StartDate, EndDate, Recurrence, TurnAround, PaymentDay, "
        "NextIssueDate, NextPaymentDate, LastIssueDate, CurrencyID, DivisionID, ProjectID, "
        "CurrencyRate, TotalSum, Round, RoundSum, TaxSum, UserName, Comment1, Comment2, "
        "Comment1ID, Comment2ID, ECondition1, Vat_Tax_Bound";
    int id = c.Id;
    if (id == 0) {
        db.Execute(QStringLiteral("insert into CONTRACTS (%1) values (%2)")
                       .arg(QLatin1String(columns),
                            QStringLiteral("?, ").repeated(values.size() - 1) + QLatin1Char('?')),
                   values);
        id = int(db.LastInsertId());
    } else {
        QStringList sets;
        for (const QString& column : QString::fromLatin1(columns).split(QStringLiteral(", ")))
            sets << column + QStringLiteral(" = ?");
        // The id comes last because its placeholder stands in the where clause, after all the set
        // parts.
        QVariantList params = values;
        params << id;
        db.Execute(
            QStringLiteral("update CONTRACTS set %1 where ID = ?").arg(sets.join(QStringLiteral(", "))),
            params);
    }

    // The lines: those not kept go, the others are updated in place or added.
    QStringList kept;
    for (const TContractLine& l : c.Lines)
        if (l.DetailId > 0)
            kept << QString::number(l.DetailId);
    // Keeps only the stored lines that are still on the card. With none to keep, the "not in" part
    // is left out rather than given an empty list, and all lines of the contract go. A line
    // another user added since the load is not among the kept ids and goes too.
    db.Execute(QStringLiteral("delete from CONTRACTDETAILS where CONTRACTID = ?") +
                   (kept.isEmpty() ? QString()
                                   : QStringLiteral(" and ID not in (%1)").arg(kept.join(QLatin1Char(',')))),
               {id});
    // Collects the keys given out so far in this save. Of two lines sharing a key, for example
    // copies, the first keeps it and the second draws a new one, so their shares do not mix.
    std::set<int> keys;
    int position = 0;
    for (TContractLine& l : c.Lines) {
        // The tests go from cheap to costly: the query runs only for a key that is set and not yet
        // used here. Changing the key loses no shares, as they are held in the line and written
        // afterwards under the new one.
        if (l.TimestampId == 0 || keys.count(l.TimestampId) ||
            db.ExecuteScalar(QStringLiteral("select ID from CONTRACTDETAILS where TIMESTAMPID = ? and "
                                            "(CONTRACTID is null or CONTRACTID <> ?)"),
                             {l.TimestampId, id})
                .isValid())
            l.TimestampId = ContractSaveFreeKey(db, id, keys);
        keys.insert(l.TimestampId);
        l.HiddenLineNo = ++position;
        // Bound by position in both statements below, so its order must match the update's set
        // list and the insert's column list alike.
        const QVariantList line{
            id,           l.ArticleId,  l.Quantity,           l.Price,        l.TaxId,        l.LSum,
            l.LTaxSum,    l.AccountId,  l.ItemStockAccountId, l.Description,  l.DivisionId,   l.EntryId,
            l.ProjectSum, l.ExpenseSum, l.ArticleTypeId,      l.HiddenLineNo, l.DiscountRate, l.DiscountSum,
            l.LTax,       l.LTotal,     l.TimestampId};
        // A DetailId alone does not prove the row is still there: another save may have removed it
        // since the load. Updating a missing row would change nothing and lose the line silently,
        // so such a line is inserted again.
        const bool stored =
            l.DetailId > 0 &&
            db.ExecuteScalar(QStringLiteral("select ID from CONTRACTDETAILS where ID = ? and CONTRACTID = ?"),
                             {l.DetailId, id})
                .isValid();
        if (stored) {
            QVariantList params = line;
            params << l.DetailId;
            db.Execute(
                QStringLiteral("update CONTRACTDETAILS set CONTRACTID = ?, ARTICLEID = ?, QUANTITY = ?, "
                               "PRICE = ?, TAXID = ?, LSUM = ?, LTAXSUM = ?, ACCOUNTID = ?, "
                               "ITEMSTOCKACCOUNTID = ?, DESCRIPTION = ?, DIVISIONID = ?, ENTRYID = ?, "
                               "PROJECTSUM = ?, EXPENSESUM = ?, ARTICLETYPEID = ?, HIDENLINENO = ?, "
                               "ALERATE = ?, ALESUM = ?, LTAX = ?, LTOTAL = ?, TIMESTAMPID = ?, "
                               "FORHELP1 = NULL where ID = ?"),
                params);
        } else {
            db.Execute(
                QStringLiteral("insert into CONTRACTDETAILS (CONTRACTID, ARTICLEID, QUANTITY, PRICE, TAXID, "
                               "LSUM, LTAXSUM, ACCOUNTID, ITEMSTOCKACCOUNTID, DESCRIPTION, DIVISIONID, "
                               "ENTRYID, PROJECTSUM, EXPENSESUM, ARTICLETYPEID, HIDENLINENO, ALERATE, "
                               "ALESUM, LTAX, LTOTAL, TIMESTAMPID) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                line);
            // Remembers the new row's id, so that the next save from the same card updates this
            // line instead of adding it twice.
            l.DetailId = int(db.LastInsertId());
        }
    }
    // Must follow the loop: only now does every line have its final key, and the shares are stored
    // under that key.
    ContractSaveWriteSplits(db, c, id);
    return id;
}

} // namespace

int DrawContractLineKey()
{
    // Nine digits of at most 8 give 888888888 at the highest, which fits a 32-bit int. Leading
    // zeros simply make a shorter number: 0, 0, 3 and six more digits give one of seven digits. A
    // draw of all zeros is repeated, since 0 marks a line without a key.
    for (;;) {
        int key = 0;
        for (int i = 0; i < 9; ++i)
            key = key * 10 + int(QRandomGenerator::global()->bounded(9));
        if (key != 0)
            return key;
    }
}

TContractSaveResult SaveContract(TDatabase& db, TContract& contract, const TContractSaveContext& context)
{
    TContractSaveResult result;
    // Reading the taxes is inside the try as well, so a database failure there comes back as a
    // message like one during the write.
    try {
        // Has to come before the checks, which compare the project sum with LSum and test the
        // total and the size of the amounts.
        RecalcTotals(contract, ReadContractTaxes(db));
        if (auto refused = ContractSaveChecks(contract, context))
            return *refused;
        // What is written: the card's contract without the deleted and the empty lines; the card's
        // own copy follows only once it is stored.
        TContract c = contract;
        std::erase_if(c.Lines, [](const TContractLine& l) { return l.Deleted || ContractSaveEmptyLine(l); });
        // The due date follows the next invoice date: payment day 7 and an invoice on 15 March
        // give 7 April. When no date can be worked out, the due date already on the contract
        // stays.
        const TDateTime payment = GetPaymentDate(c.PaymentDay, c.NextIssueDate);
        if (payment > ContractNoDate)
            c.NextPaymentDate = payment;

        TTransaction unit(db);
        // The claim is taken before the stored row is read. Read earlier, the dates could be moved
        // on by a run between the comparison and the write.
        db.ClaimWrites(QStringLiteral("CONTRACTS"));
        if (c.Id != 0) {
            const auto stored = db.ExecuteRows(
                QStringLiteral(
                    "select NextIssueDate, NextPaymentDate, LastIssueDate from CONTRACTS where ID = ?"),
                {c.Id});
            if (stored.empty()) {
                result.Message = ContractSaveT(context, ContractSaveText::Deleted);
                // Leaves before the commit, and nothing has been written up to here. The caller's
                // contract is not replaced, so the card can stay open with its lines.
                return result;
            }
            const TDateTime storedNext = ContractStoredDate(stored.front()[0]);
            // The last invoice date comes from the stored row in every save of an existing
            // contract, so an old value on the card cannot overwrite a newer one.
            c.LastIssueDate = ContractStoredDate(stored.front()[2]);
            // A run invoiced the contract since the card loaded it: its dates stand unless the user
            // typed another next invoice date.
            if (storedNext != contract.LoadedNextIssueDate &&
                c.NextIssueDate == contract.LoadedNextIssueDate) {
                // Loaded with 1 March and moved on by a run to 1 April, an untouched card takes 1
                // April and the stored due date. Had the user typed 15 March, that date would
                // stay, with the due date worked out from it above.
                c.NextIssueDate = storedNext;
                c.NextPaymentDate = ContractStoredDate(stored.front()[1]);
            }
        }
        c.Id = ContractSaveWrite(db, c);
        unit.Commit();
        // Makes the date just stored the new basis for comparison. Otherwise a second save from
        // the same open card would take its own change for that of a run.
        c.LoadedNextIssueDate = c.NextIssueDate;
        // Only after the commit, so a failed write leaves the caller without ids of rows that were
        // never stored.
        contract = c;
        result.Saved = true;
    } catch (const Exception& e) {
        // The failure goes back as a message instead of an exception; DeleteContract, in contrast,
        // lets it pass to its caller.
        result.Saved = false;
        result.Message = e.Message();
    }
    return result;
}

TContract LoadContract(TDatabase& db, int contractId)
{
    TContract c;
    // The fields below are read by position, so the select list and the indexes must change
    // together.
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "select ID, PartnerID, ContractNr, StartDate, EndDate, Recurrence, TurnAround, PaymentDay, "
            "NextIssueDate, NextPaymentDate, LastIssueDate, CurrencyID, DivisionID, ProjectID, "
            "CurrencyRate, TotalSum, Round, RoundSum, TaxSum, UserName, Comment1, Comment2, "
            "Comment1ID, Comment2ID, ECondition1, Vat_Tax_Bound from CONTRACTS where ID = ?"),
        {contractId});
    if (rows.empty())
        return c;
    const QVariantList& r = rows.front();
    c.Id = r[0].toInt();
    c.PartnerId = r[1].toInt();
    c.ContractNr = r[2].toString();
    c.StartDate = ContractStoredDate(r[3]);
    c.EndDate = ContractStoredDate(r[4]);
    c.Recurrence = r[5].toInt();
    c.TurnAround = r[6].toInt();
    c.PaymentDay = r[7].toInt();
    c.NextIssueDate = ContractStoredDate(r[8]);
    c.NextPaymentDate = ContractStoredDate(r[9]);
    c.LastIssueDate = ContractStoredDate(r[10]);
    c.CurrencyId = r[11].toInt();
    c.DivisionId = r[12].toInt();
    c.ProjectId = r[13].toInt();
    // A NULL rate becomes 1, the neutral factor; the conversion alone would make it 0. The other
    // numbers do read NULL as 0.
    c.CurrencyRate = r[14].isNull() ? 1 : r[14].toDouble();
    c.TotalSum = r[15].toDouble();
    c.Round = r[16].toDouble();
    c.RoundSum = r[17].toDouble();
    c.TaxSum = r[18].toDouble();
    c.UserName = r[19].toString();
    c.Comment1 = r[20].toString();
    c.Comment2 = r[21].toString();
    c.Comment1Id = r[22].toInt();
    c.Comment2Id = r[23].toInt();
    c.ECondition1 = r[24].toInt();
    c.VatTaxBound = r[25].toInt();
    // Keeps the date as loaded, apart from the one the user may edit; SaveContract needs both to
    // tell a typed date from one moved on by a run.
    c.LoadedNextIssueDate = c.NextIssueDate;
    for (const QVariantList& d : db.ExecuteRows(
             QStringLiteral("select ID, ARTICLEID, QUANTITY, PRICE, TAXID, LSUM, LTAXSUM, ACCOUNTID, "
                            "ITEMSTOCKACCOUNTID, DESCRIPTION, DIVISIONID, ENTRYID, PROJECTSUM, EXPENSESUM, "
                            "ARTICLETYPEID, HIDENLINENO, ALERATE, ALESUM, LTAX, LTOTAL, TIMESTAMPID from "
                            "CONTRACTDETAILS where CONTRACTID = ? order by HIDENLINENO, ID"),
             {contractId})) {
        TContractLine l;
        l.DetailId = d[0].toInt();
        l.ArticleId = d[1].toInt();
        l.Quantity = d[2].toDouble();
        l.Price = d[3].toDouble();
        l.TaxId = d[4].toInt();
        l.LSum = d[5].toDouble();
        l.LTaxSum = d[6].toDouble();
        l.AccountId = d[7].toInt();
        l.ItemStockAccountId = d[8].toInt();
        l.Description = d[9].toString();
        l.DivisionId = d[10].toInt();
        // EntryId and ExpenseSum stay variants, so a NULL is written back as NULL and not as 0.
        l.EntryId = d[11];
        l.ProjectSum = d[12].toDouble();
        l.ExpenseSum = d[13];
        l.ArticleTypeId = d[14].toInt();
        l.HiddenLineNo = d[15].toInt();
        l.DiscountRate = d[16].toDouble();
        l.DiscountSum = d[17].toDouble();
        l.LTax = d[18].toDouble();
        l.LTotal = d[19].toDouble();
        l.TimestampId = d[20].toInt();
        // One query for each line, narrowed by the contract's id as well as the line's key, so
        // rows another contract holds under the same key are not picked up.
        for (const QVariantList& s : db.ExecuteRows(
                 QStringLiteral(
                     "select GROUPID, PERCENT, QUANTITY, SUMMA, INUSE from CONTRACTPROJECTS where "
                     "TypeID = 0 and MODULEID = ? and DETAILID = ? and DOCUMENTID = ? order by ID"),
                 {ContractSplitModule, l.TimestampId, contractId}))
            l.Shares.push_back(
                {s[0].toInt(), s[1].toDouble(), s[2].toDouble(), s[3].toDouble(), s[4].toBool()});
        c.Lines.push_back(l);
    }
    return c;
}

void DeleteContract(TDatabase& db, int contractId)
{
    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("CONTRACTS"));
    // Shares and lines go by the contract's id, ahead of the contract row they refer to.
    db.Execute(QStringLiteral("delete from CONTRACTPROJECTS where DOCUMENTID = ?"), {contractId});
    db.Execute(QStringLiteral("delete from CONTRACTDETAILS where CONTRACTID = ?"), {contractId});
    db.Execute(QStringLiteral("delete from CONTRACTS where ID = ?"), {contractId});
    // No lines or split rows outlive the last contract.
    if (db.ExecuteScalar(QStringLiteral("select count(*) from CONTRACTS")).toInt() == 0) {
        // The count is taken after the delete above, so 0 means this was the last contract. These
        // deletes have no condition and also clear rows whose contract id matches no contract or
        // is NULL.
        db.Execute(QStringLiteral("delete from CONTRACTDETAILS"));
        db.Execute(QStringLiteral("delete from CONTRACTPROJECTS"));
    }
    unit.Commit();
}

QString ContractReferenceText(TDatabase& db, int partnerId)
{
    // An unknown customer, an empty number and one of blanks all end as an empty text, so a check
    // digit is never added to nothing.
    const QString base =
        db.ExecuteScalar(QStringLiteral("select REFERENCENR from CONTACTS where AutoInc = ?"), {partnerId})
            .toString()
            .trimmed();
    return base.isEmpty() ? QString() : AddReferenceCheckDigit(base);
}
