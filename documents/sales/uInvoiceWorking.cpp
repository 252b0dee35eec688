/*
 * Derives the three working tables of the sales invoice editor from the company structure, fills
 * them with a new or a stored invoice, and brings the header's totals in step with the lines. An
 * edit goes through StartInvoiceEdit, which checks, locks, renumbers the stored lines and then
 * copies; a new invoice goes through the two Append functions, which do not empty the tables
 * themselves. The memory tables are the state these calls share, and they are meant to hold one
 * invoice at a time: the totals read the first header row and update without a condition.
 * PrepareInvoiceWorkingTables therefore has to come first, emptying the rows when another invoice
 * begins.
 */
#include "documents/sales/uInvoiceWorking.h"

#include "app/uCompanySchema.h"
#include "app/uEditLocks.h"
#include "app/uStockMoves.h"
#include "documents/sales/uInvoiceAmounts.h"
#include "documents/uDocumentTables.h"
#include "documents/uDocumentWorking.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/rtl/uExceptions.h"

#include <QStringList>
#include <cstdlib>

namespace {

// The working table of a stored one: the named columns with the stored column's type, the others
// as given; texts of any length (the save judges them against the stored columns).
TTableDef InvoiceWorkingTable(const char* name, const char* stored, const QStringList& columns,
                              const std::vector<TFieldDef>& own)
{
    // Both lookups throw rather than leave something out, so a column list that no longer fits the
    // company structure shows at the first use of the table and not later as a failing insert.
    const TTableDef* source = FindCompanyTable(QLatin1String(stored));
    if (!source)
        throw EDatabaseFailure(
            QStringLiteral("The company structure has no table %1").arg(QLatin1String(stored)));
    TTableDef table;
    table.Name = QLatin1String(name);
    // The order of the result follows the column list, whatever the order in the stored table. A
    // definition in own wins over the stored column of the same name, compared without regard to
    // case, so own can retype a column as well as add one.
    for (const QString& column : columns) {
        bool found = false;
        for (const TFieldDef& field : own)
            if (field.Name.compare(column, Qt::CaseInsensitive) == 0) {
                table.Fields.push_back(field);
                found = true;
            }
        if (found)
            continue;
        const TFieldDef* field = source->FindField(column);
        if (!field)
            throw EDatabaseFailure(
                QStringLiteral("The table %1 has no column %2").arg(QLatin1String(stored), column));
        // The copied column takes the spelling of the list and drops the stored default. An insert
        // into a working table must therefore name each such column it wants filled; one it leaves
        // out is null, as VAT_TAX_BOUND is in a new header.
        TFieldDef copy = *field;
        copy.Name = column;
        copy.Default = QVariant();
        // Working ids are copies, never numbered by the working table.
        if (copy.DataType == ftAutoInc)
            copy.DataType = ftInteger;
        table.Fields.push_back(copy);
    }
    DocumentWorkingTextsWhole(table);
    return table;
}

// The company names (Company), cash desk names and units are copied whole, so their columns are
// as wide as the registers'.
const QStringList InvoiceWorkingHeaderColumns = {QStringLiteral("ID"),
                                                 QStringLiteral("CODE"),
                                                 QStringLiteral("DIVISIONID"),
                                                 QStringLiteral("BATCHID"),
                                                 QStringLiteral("NR"),
                                                 QStringLiteral("DOCDATE"),
                                                 QStringLiteral("TRANSDATE"),
                                                 QStringLiteral("PARTNERID"),
                                                 QStringLiteral("COMMENT1ID"),
                                                 QStringLiteral("COMMENT2ID"),
                                                 QStringLiteral("SALESMANID"),
                                                 QStringLiteral("DEADLINE"),
                                                 QStringLiteral("FINE"),
                                                 QStringLiteral("CURRENCYID"),
                                                 QStringLiteral("CURRENCYRATE"),
                                                 QStringLiteral("ROUND"),
                                                 QStringLiteral("CASHPAYMENT"),
                                                 QStringLiteral("CASHID"),
                                                 QStringLiteral("TOTALSUM"),
                                                 QStringLiteral("ADDRESS"),
                                                 QStringLiteral("BILLNR"),
                                                 QStringLiteral("ROUNDSUM"),
                                                 QStringLiteral("TAXSUM"),
                                                 QStringLiteral("BATCHINFO"),
                                                 QStringLiteral("COMMENT1MEMO"),
                                                 QStringLiteral("COMMENT2MEMO"),
                                                 QStringLiteral("UNIQUEID"),
                                                 QStringLiteral("partnername"),
                                                 QStringLiteral("DELIVERYTYPEID"),
                                                 QStringLiteral("INVENTORYINCOMPLETE"),
                                                 QStringLiteral("PROJECTID"),
                                                 QStringLiteral("USERNAME"),
                                                 QStringLiteral("firstline"),
                                                 QStringLiteral("modeltotal"),
                                                 QStringLiteral("CASHNAME"),
                                                 QStringLiteral("REFERENCENR"),
                                                 QStringLiteral("VAT_TAX_BOUND"),
                                                 QStringLiteral("EMAIL_SENT_DATE"),
                                                 QStringLiteral("ECondition"),
                                                 QStringLiteral("SOURCEDOCNR"),
                                                 QStringLiteral("SALESPROFIT")};

// A name here needs either a definition of its own in InvoiceWorkingLinesDef or a column in
// INVOICEDETAILS. One that is shared with the stored table is also picked up by the line copy in
// CopyInvoiceToWorking, unless it is excluded there.
const QStringList InvoiceWorkingLineColumns = {QStringLiteral("ID"),
                                               QStringLiteral("INVOICEID"),
                                               QStringLiteral("ARTICLEID"),
                                               QStringLiteral("QUANTITY"),
                                               QStringLiteral("PRICE"),
                                               QStringLiteral("TAXID"),
                                               QStringLiteral("FORHELP"),
                                               QStringLiteral("HIDENLINENO"),
                                               QStringLiteral("LSUM"),
                                               QStringLiteral("LTAXSUM"),
                                               QStringLiteral("ACCOUNTID"),
                                               QStringLiteral("description"),
                                               QStringLiteral("DIVISIONID"),
                                               QStringLiteral("AUTOINC"),
                                               QStringLiteral("REALID"),
                                               QStringLiteral("ENTRYID"),
                                               QStringLiteral("FIRSTID"),
                                               QStringLiteral("MEMORYID"),
                                               QStringLiteral("EXPENSESUM"),
                                               QStringLiteral("PROJECTSUM"),
                                               QStringLiteral("unit"),
                                               QStringLiteral("InventoryIncomplete"),
                                               QStringLiteral("Original_price"),
                                               QStringLiteral("Original_quantity"),
                                               QStringLiteral("Original_total"),
                                               QStringLiteral("vanaartikkel"),
                                               QStringLiteral("OliInventoryIncomplete"),
                                               QStringLiteral("itemstockprice"),
                                               QStringLiteral("itemstocksum"),
                                               QStringLiteral("itemstockaccountid"),
                                               QStringLiteral("dSALESPROFIT"),
                                               QStringLiteral("ARTICLETYPEID"),
                                               QStringLiteral("ALERATE"),
                                               QStringLiteral("ALESUM"),
                                               QStringLiteral("LTAX"),
                                               QStringLiteral("LTOTAL")};

// Hands over the stored value untouched, so that each caller decides what null means: for the user
// name it becomes an empty text, for the invoice number "0".
QVariant InvoiceWorkingSetting(TDatabase& db, const char* name)
{
    return db.ExecuteScalar(QStringLiteral("select VALUE from USERSETTINGS where NAME = ?"),
                            {QLatin1String(name)});
}

} // namespace

// Built at the first call and kept for the rest of the program, so the reference stays valid and
// callers may hold it. If building throws, nothing is kept and the next call tries again.
const TTableDef& InvoiceWorkingHeaderDef()
{
    static const TTableDef table = InvoiceWorkingTable(
        InvoiceWorking::Header, "INVOICES", InvoiceWorkingHeaderColumns,
        {DocumentWorkingField("UNIQUEID", ftString, 32), DocumentWorkingField("partnername", ftString, 50),
         DocumentWorkingField("modeltotal", ftBoolean), DocumentWorkingField("CASHNAME", ftString, 40),
         DocumentWorkingField("ECondition", ftInteger)});
    return table;
}

const TTableDef& InvoiceWorkingLinesDef()
{
    static const TTableDef table = [] {
        // AUTOINC is given as an own field because the copying branch would turn a numbered column
        // into a plain integer. It has to number itself here: it is the row key that
        // AppendWorkingInvoiceLine answers and by which single lines are updated.
        TTableDef t = InvoiceWorkingTable(InvoiceWorking::Lines, "INVOICEDETAILS", InvoiceWorkingLineColumns,
                                          {DocumentWorkingField("AUTOINC", ftAutoInc),
                                           DocumentWorkingField("REALID", ftInteger),
                                           DocumentWorkingField("unit", ftString, 15),
                                           DocumentWorkingField("InventoryIncomplete", ftString, 1),
                                           DocumentWorkingField("Original_price", ftFloat),
                                           DocumentWorkingField("Original_quantity", ftFloat),
                                           DocumentWorkingField("Original_total", ftFloat),
                                           DocumentWorkingField("vanaartikkel", ftString, 1),
                                           DocumentWorkingField("OliInventoryIncomplete", ftString, 1)});
        t.Indexes.push_back({QStringLiteral("InvoiceIdx"), {QStringLiteral("INVOICEID")}, false, true});
        return t;
    }();
    return table;
}

const TTableDef& InvoiceWorkingPaidDef()
{
    static const TTableDef table = [] {
        const TTableDef* paid = FindCompanyTable(QStringLiteral("PAID"));
        // The columns are taken from PAID itself instead of a fixed list, so a column added to the
        // stored table appears here as well, and in the copy of the open item, which reads its
        // names from this definition.
        QStringList columns;
        for (const TFieldDef& field : paid->Fields)
            columns << field.Name;
        TTableDef t = InvoiceWorkingTable(InvoiceWorking::Paid, "PAID", columns, {});
        // An open item added while editing starts as the stored table's would: nothing paid.
        for (TFieldDef& field : t.Fields)
            field.Default = paid->FindField(field.Name)->Default;
        return t;
    }();
    return table;
}

void PrepareInvoiceWorkingTables(TDatabase& db, bool emptyRows)
{
    // Emptied, the open item too: a row left from an earlier edit of the same invoice would be taken
    // for its open item.
    PrepareDocumentWorkingTables(
        db, {&InvoiceWorkingLinesDef(), &InvoiceWorkingHeaderDef(), &InvoiceWorkingPaidDef()}, emptyRows);
}

// Picks out the digits first and shortens them afterwards. "PC-0012" gives 12 and so -12;
// "A1234567890" has ten digits, of which the last nine give -234567890.
int NewTemporaryId(const QString& machineId)
{
    QString digits;
    for (const QChar c : machineId)
        if (c.isDigit())
            digits += c;
    // Nine digits are at most 999999999, which fits an int. With more of them toInt could fail and
    // answer 0, and different machines would then share the id -1.
    if (digits.size() > 9)
        digits = digits.right(9);
    const int value = digits.toInt();
    // Zero comes from an identifier without digits as well as from one with zeros only, such as
    // "PC-000"; both end as -1.
    return value != 0 ? -std::abs(value) : -1;
}

// Adds the row to whatever the table holds, so an earlier header must have been emptied before.
// The invoice number is only read from its setting here, not moved on, and a user without a
// division gets division 1.
int AppendWorkingInvoiceHeader(TDatabase& db, const TInvoiceHeaderDefaults& d)
{
    const int id = NewTemporaryId(d.MachineId);
    const QString user = d.LoggedInUser.isEmpty() || d.LoggedInUser == QLatin1String("Administrator")
                             ? InvoiceWorkingSetting(db, "company-invoiceuser").toString()
                             : d.LoggedInUser;
    const QVariant number = InvoiceWorkingSetting(db, "invoice-nr");
    const QString today = DateToIsoText(d.Now);
    db.Execute(
        QStringLiteral("insert into memory.MINVOICES (ID, UNIQUEID, DOCDATE, TRANSDATE, DIVISIONID, "
                       "DELIVERYTYPEID, CURRENCYID, CURRENCYRATE, CASHPAYMENT, CASHID, ROUND, ROUNDSUM, "
                       "TOTALSUM, TAXSUM, FINE, USERNAME, BILLNR) "
                       "values (?, ?, ?, ?, ?, 0, ?, 1, 0, 1, ?, 0, 0, 0, 0, ?, ?)"),
        {id, d.MachineId, today, today, d.UserDivisionId > 0 ? d.UserDivisionId : 1, d.BaseCurrencyId,
         d.Rounding, user, number.isNull() ? QStringLiteral("0") : number.toString().trimmed()});
    return id;
}

// The new line has quantity 1, price 0, article 1 and no VAT code, so until a code is chosen
// WorkingInvoiceVatGroups reports it as a group without a tax. Its ID and FIRSTID are 0 and cannot
// tell new lines apart; only the row key can.
int AppendWorkingInvoiceLine(TDatabase& db, int headerId, int hiddenLineNo)
{
    db.Execute(QStringLiteral("insert into memory.MINVOICEDETAILS (FIRSTID, ID, QUANTITY, PRICE, INVOICEID, "
                              "ARTICLEID, TAXID, ACCOUNTID, HIDENLINENO, PROJECTSUM, EXPENSESUM) "
                              "values (0, 0, 1, 0, ?, 1, NULL, NULL, ?, 0, 0)"),
               {headerId, hiddenLineNo});
    // Read directly after the insert, since a further insert on the same connection would replace
    // the value.
    return int(db.LastInsertId());
}

// Lines at 1, 2 and 4 become 1, 2 and 3. The places are read first, and when they are already
// dense the function returns before a transaction is opened, so the usual edit writes nothing to
// the stored invoice.
void RenumberStoredInvoiceLines(TDatabase& db, int invoiceId)
{
    const auto rows = StoredDocumentLinePlaces(db, InvoiceDocumentTables, invoiceId);
    if (DocumentLinePlacesDense(rows))
        return;
    TTransaction unit(db);
    db.ClaimWrites(QStringLiteral("INVOICES"));
    RenumberStoredDocumentLines(db, InvoiceDocumentTables, rows);
    unit.Commit();
}

// Copies by insert-select inside the database and then corrects single lines in two passes. The
// passes depend on their order: the first fills in missing item types, the second picks lines by
// that type. The tables are emptied before the invoice is looked up, so an invoice that is not
// found leaves them empty.
TInvoiceEditCopy CopyInvoiceToWorking(TDatabase& db, int invoiceId, bool newDocument)
{
    TInvoiceEditCopy copy;
    PrepareInvoiceWorkingTables(db, true);
    const auto header = db.ExecuteRows(
        QStringLiteral("select MODELTOTAL, PROJECTID from INVOICES where ID = ?"), {invoiceId});
    if (header.empty())
        return copy;
    copy.Found = true;
    copy.GrossEntry = header.front()[0].toBool();
    // Only the working rows take this id. The stored tables, the stock issues among them, are
    // still read by invoiceId, which is the id they know.
    const int workingId = newDocument ? 0 : invoiceId;
    copy.HeaderId = workingId;

    // The header, its lookups (customer and cash desk names) with it.
    const QStringList shared = DocumentWorkingShared(InvoiceWorkingHeaderDef(), "INVOICES", {"ID"});
    const QStringList from = DocumentAliasedColumns(shared, QStringLiteral("i."));
    db.Execute(QStringLiteral("insert into memory.MINVOICES (ID, partnername, CASHNAME, %1) "
                              "select ?, c.Company, h.NAME, %2 from INVOICES i "
                              "left join CONTACTS c on c.AutoInc = i.PARTNERID "
                              "left join CASH h on h.ID = i.CASHID where i.ID = ?")
                   .arg(shared.join(QStringLiteral(", ")), from.join(QStringLiteral(", "))),
               {workingId, invoiceId});

    // The lines, in line order, with what the save's stock corrections need.
    const QStringList lineShared = DocumentWorkingShared(InvoiceWorkingLinesDef(), "INVOICEDETAILS",
                                                         {"INVOICEID", "PROJECTSUM", "EXPENSESUM"});
    const QStringList lineFrom = DocumentAliasedColumns(lineShared, QStringLiteral("d."));
    // The order by makes the working row keys follow the line order, which the later reads by
    // AUTOINC count on. The stored cost, quantity and sum go into the Original_ columns besides
    // their own, so they survive when a line is priced again below. A stored stock state other
    // than 'X', null included, becomes '-'.
    db.Execute(
        QStringLiteral(
            "insert into memory.MINVOICEDETAILS (INVOICEID, PROJECTSUM, EXPENSESUM, REALID, unit, "
            "Original_price, Original_quantity, Original_total, vanaartikkel, OliInventoryIncomplete, %1) "
            "select ?, COALESCE(d.PROJECTSUM, 0), COALESCE(d.EXPENSESUM, 0), d.FIRSTID, a.UNIT, "
            "d.itemstockprice, d.QUANTITY, d.itemstocksum, 'X', "
            "CASE WHEN d.INVENTORYINCOMPLETE = 'X' THEN 'X' ELSE '-' END, %2 "
            "from INVOICEDETAILS d left join ARTICLES a on a.ID = d.ARTICLEID "
            "where d.INVOICEID = ? order by %3")
            .arg(lineShared.join(QStringLiteral(", ")), lineFrom.join(QStringLiteral(", ")),
                 DocumentStoredLineOrder(QStringLiteral("d."))),
        {workingId, invoiceId});

    const auto lines = db.ExecuteRows(
        QStringLiteral("select AUTOINC, ARTICLETYPEID, ARTICLEID, FIRSTID, PROJECTSUM, EXPENSESUM "
                       "from memory.MINVOICEDETAILS order by AUTOINC"));
    for (const QVariantList& line : lines) {
        // An amount for projects or for cost centres locks the rate, but only a project amount
        // sets the project mode. A line with PROJECTSUM 0 and EXPENSESUM 50 gives RateLocked with
        // the mode unchanged.
        if (line[4].toDouble() != 0 || line[5].toDouble() != 0)
            copy.RateLocked = true;
        if (line[4].toDouble() != 0)
            copy.ProjectMode = TProjectMode::InLines;
        QVariant type = line[1];
        // Stock issues are tied to a line by its FIRSTID, not by its ID.
        if (type.isNull()) {
            // A line stored before item types were kept: one stock issue of it makes it a stock item.
            const auto issues = db.ExecuteRows(
                QStringLiteral(
                    "select Autoinc from ARTICLES_OUT where DOCUMENTTYPE = 'MA' and DOCUMENTID = ? "
                    "and LINEID = ?"),
                {invoiceId, line[3]});
            if (issues.size() == 1)
                type = 1;
            // Runs after the stock issue test so that the register's type replaces the inferred
            // one. When neither finds anything the type stays null, and the repricing below, which
            // asks for type 1, passes the line over.
            if (!line[2].isNull()) {
                const auto items =
                    db.ExecuteRows(QStringLiteral("select TYPEID from ARTICLES where ID = ?"), {line[2]});
                if (items.size() == 1)
                    type = items.front()[0];
            }
            db.Execute(
                QStringLiteral("update memory.MINVOICEDETAILS set ARTICLETYPEID = ? where AUTOINC = ?"),
                {type, line[0]});
        }
    }

    // Stock lines whose stored issue is incomplete: priced again from the stock as it is now, for the
    // quantity of all working lines of the item.
    const auto incomplete = db.ExecuteRows(
        QStringLiteral("select d.AUTOINC, d.ARTICLEID, d.QUANTITY, a.METHODID from memory.MINVOICEDETAILS d "
                       "left join ARTICLES a on a.ID = d.ARTICLEID where d.INVENTORYINCOMPLETE = 'X' and "
                       "d.ARTICLETYPEID = 1 "
                       "order by d.AUTOINC"));
    for (const QVariantList& line : incomplete) {
        // With two lines of 3 and 5 of one item, both are priced for 8, so they get the price of
        // the whole need instead of each counting on the same stock alone. The sum of a line still
        // uses its own quantity, 3 or 5.
        const double needed =
            db.ExecuteScalar(QStringLiteral("select SUM(QUANTITY) from memory.MINVOICEDETAILS "
                                            "where ARTICLEID = ?"),
                             {line[1]})
                .toDouble();
        const TStockIssue issue = StockIssue(db, line[1].toInt(), needed, line[3].toInt() == 2);
        const double sum = InvoiceRounding::LineCents(issue.Price * line[2].toDouble());
        // Only the current cost and state change. Original_price, Original_total and
        // OliInventoryIncomplete keep what was stored, so a save can still tell the old issue from
        // the new price.
        db.Execute(QStringLiteral("update memory.MINVOICEDETAILS set itemstockprice = ?, itemstocksum = ?, "
                                  "INVENTORYINCOMPLETE = 'C' where AUTOINC = ?"),
                   {issue.Price, sum, line[0]});
    }

    // The open item, as stored.
    QStringList paid;
    for (const TFieldDef& field : InvoiceWorkingPaidDef().Fields)
        paid << field.Name;
    // The same list stands on both sides, so the columns pair up by name whatever their order in
    // either table. An invoice without an open item copies no row; the next recalculation then
    // adds one.
    db.Execute(QStringLiteral("insert into memory.MINVOICEPAID (%1) select %1 from PAID where INVOICEID = ?")
                   .arg(paid.join(QStringLiteral(", "))),
               {invoiceId});

    // Comes last so that a project on the header overrides the mode found in the lines. A null
    // PROJECTID counts as 0, that is, no project.
    if (header.front()[1].toInt() != 0)
        copy.ProjectMode = TProjectMode::InHeader;
    return copy;
}

// The outcome starts as Deleted and is changed only where the lock is refused or the copy has
// succeeded, so the early returns need not set it. The caller holds the lock only when the outcome
// is Started.
TInvoiceEditStart StartInvoiceEdit(TDatabase& db, TDocumentLock& lock, int invoiceId, const QString& user)
{
    TInvoiceEditStart start;
    const auto stored = [&] {
        return db.ExecuteScalar(QStringLiteral("select COUNT(*) from INVOICES where ID = ?"), {invoiceId})
                   .toInt() > 0;
    };
    // Asked before locking, so that no lock is taken for an invoice that is already gone.
    if (!stored())
        return start;
    if (!lock.Lock(invoiceId, user)) {
        start.Outcome = TInvoiceEditOutcome::Locked;
        return start;
    }
    try {
        // Has to come before the copy, which takes over the line numbers: otherwise the working
        // lines would keep the gaps that the stored ones have just lost. It writes to the stored
        // invoice and so waits for the lock.
        RenumberStoredInvoiceLines(db, invoiceId);
        start.Copy = CopyInvoiceToWorking(db, invoiceId, false);
    } catch (...) {
        lock.Release();
        throw;
    }
    // The invoice can vanish between the first check and the lock. The copy then finds no header,
    // and the lock is given back since there is nothing to edit.
    if (!start.Copy.Found) {
        lock.Release();
        return start;
    }
    start.Outcome = TInvoiceEditOutcome::Started;
    return start;
}

// Grouping by TAXID gathers the lines without a code into one group of their own, which the left
// join keeps. COUNT(t.ID) skips nulls, so it is 0 for that group and for a code that TAXES does
// not have, and TaxExists is false. MAX merely gets the tax row's values through the grouping, as
// they are the same on each line of a group.
std::vector<TVatGroup> WorkingInvoiceVatGroups(TDatabase& db)
{
    std::vector<TVatGroup> groups;
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("select SUM(d.LSUM), MAX(t.TAX), MAX(t.TAXTYPEID), COUNT(t.ID), SUM(d.LTAX) from "
                            "memory.MINVOICEDETAILS d left join TAXES t on t.ID = d.TAXID group by d.TAXID "
                            "order by d.TAXID"))) {
        TVatGroup group;
        group.NetSum = row[0].toDouble();
        group.Rate = row[1].toDouble();
        group.TaxType = row[2].toInt();
        group.TaxExists = row[3].toInt() > 0;
        group.LineVat = row[4].toDouble();
        groups.push_back(group);
    }
    return groups;
}

// Gathers the inputs from the three working tables, lets InvoiceTotals compute, and writes only
// after that, so a failure in the computation leaves the tables as they were. Without a working
// header it answers empty totals and writes nothing.
TInvoiceTotals RecalcWorkingInvoiceTotals(TDatabase& db, double shownCashPayment, double archivedPaid,
                                          TLineEntry entry)
{
    const auto header = db.ExecuteRows(QStringLiteral(
        "select ID, ROUND, CASHPAYMENT, VAT_TAX_BOUND, PARTNERID, CURRENCYID from memory.MINVOICES"));
    if (header.empty())
        return {};
    const QVariantList& h = header.front();
    const auto sums = db.ExecuteRows(
        QStringLiteral(
            "select SUM(LTAXSUM), SUM(LSUM), COUNT(*) from memory.MINVOICEDETAILS where INVOICEID = ?"),
        {h[0]});
    TInvoiceTotalsInput in;
    in.GrossSum = sums.front()[0].toDouble();
    // Without lines, or when no line has a net sum yet, NetSum keeps the default of
    // TInvoiceTotalsInput instead of being set to 0. The gross sum makes no such difference: null
    // becomes 0.
    if (sums.front()[2].toInt() > 0 && !sums.front()[1].isNull())
        in.NetSum = sums.front()[1].toDouble();
    in.VatTotal = InvoiceVatTotal(WorkingInvoiceVatGroups(db), h[3].toInt(), entry);
    in.RoundStep = h[1].toDouble();
    in.CashPayment = h[2].toDouble();
    in.ShownCashPayment = shownCashPayment;
    in.ArchivedPaid = archivedPaid;
    const auto paid =
        db.ExecuteRows(QStringLiteral("select PAID from memory.MINVOICEPAID where INVOICEID = ?"), {h[0]});
    // A missing open item and one with a null PAID are treated alike: OpenItemPaid stays at its
    // default.
    if (!paid.empty() && !paid.front()[0].isNull())
        in.OpenItemPaid = paid.front()[0].toDouble();
    const TInvoiceTotals totals = InvoiceTotals(in);
    // The new open item takes the lines' gross sum and a rounding of 0, not the rounded totals.
    // One that exists already is left alone, so later changes of the lines do not reach it here.
    if (paid.empty())
        db.Execute(
            QStringLiteral("insert into memory.MINVOICEPAID (INVOICEID, ROUNDSUM, TOTALSUM, PARTNERID, "
                           "CURRENCYID) values (?, 0, ?, ?, ?)"),
            {h[0], in.GrossSum, h[4], h[5]});
    // Writes back the cash payment as it was read, which turns null into 0. There is no where
    // clause, as the table is expected to hold a single header.
    db.Execute(
        QStringLiteral("update memory.MINVOICES set TAXSUM = ?, ROUNDSUM = ?, TOTALSUM = ?, CASHPAYMENT = ?"),
        {totals.TaxSum, totals.RoundSum, totals.TotalSum, in.CashPayment});
    return totals;
}
