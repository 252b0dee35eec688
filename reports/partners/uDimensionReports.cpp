/*
 * Checks the input of the project and cost-centre report windows and computes their lines and
 * totals from the share tables. A builder collects one select with its parameters and leaves it
 * unordered; an ordered form of it is read for the lines, and the same select is wrapped in
 * grouping statements for the totals, so both rest on the same conditions. The compute functions
 * do not run the checks themselves: a caller that wants a refusal asks DimensionCheck first.
 * Result rows are read by column position, so a select list and the loop that reads it must change
 * together.
 */
#include "reports/partners/uDimensionReports.h"

#include "platform/db/uDatabase.h"
#include "reports/statements/uLedgerSql.h"

// ---- Checks --------------------------------------------------------------------------------------

namespace {

using R = TDimensionRefusal;

// DimensionCheck reports the first failure, so the order here decides which message appears when
// several inputs are wrong. With a period that runs backwards across the euro date, the project
// summary names the euro era, while the account detail names the date order. The summaries have no
// Choice check, because a zero choice there leaves the report unrestricted.
std::vector<R> CheckOrder(TDimensionWindow window)
{
    switch (window) {
    case TDimensionWindow::ProjectSummary:
        return {R::EuroEra, R::Order, R::Archive};
    case TDimensionWindow::ProjectDetail:
    case TDimensionWindow::CostCentreDetail:
        return {R::Choice, R::Order, R::EuroEra, R::Archive};
    case TDimensionWindow::AccountDetail:
        return {R::Order, R::Choice, R::EuroEra, R::Archive};
    case TDimensionWindow::CostCentreSummary:
    case TDimensionWindow::AccountSummary:
        break;
    }
    return {R::Order, R::EuroEra, R::Archive};
}

bool Fails(R check, const TDimensionCheckInput& in)
{
    switch (check) {
    case R::Choice:
        return in.Choice == 0;
    case R::Order:
        return DateOf(in.To) < DateOf(in.From);
    case R::EuroEra:
        // Fails when exactly one end of the period lies before the euro date. With a euro date of
        // 1 January 2011, a period from 1 December 2010 to 31 January 2011 gives true against
        // false and is refused; one ending on 31 December 2010 gives true on both sides and
        // passes.
        return in.Country == QLatin1String("EE") &&
               (DateOf(in.From) < DateOf(in.EuroDate)) != (DateOf(in.To) < DateOf(in.EuroDate));
    case R::Archive:
        // A last archived end of 1 or less counts as no archive. Otherwise the start must be a
        // later day: with an archive ending on 31 December, a start on 31 December is refused and
        // 1 January passes.
        return in.LastArchivedEnd > 1 && DateOf(in.From) <= DateOf(in.LastArchivedEnd);
    case R::None:
        break;
    }
    return false;
}

} // namespace

TDimensionRefusal DimensionCheck(TDimensionWindow window, const TDimensionCheckInput& input)
{
    // Stops at the first failing check, so at most one refusal is reported; None means that the
    // window's whole list passed.
    for (R check : CheckOrder(window))
        if (Fails(check, input))
            return check;
    return R::None;
}

QString DimensionEuroEraText()
{
    // The text says that the report's dates must stay wholly within either the EUR or the EEK
    // period.
    return QStringLiteral("Aruande kuupäevad peavad jääma kas ainult EUR või ainult EEK perioodi");
}

QString DimensionRefusalText(TDimensionWindow window, TDimensionRefusal refusal)
{
    switch (refusal) {
    case R::Choice:
        if (window == TDimensionWindow::ProjectDetail)
            return QStringLiteral("Please Select project");
        if (window == TDimensionWindow::CostCentreDetail)
            return QStringLiteral("Please select cost center");
        // The account wording is the fallback for every window other than the two details tested
        // above.
        return QStringLiteral("Please select account");
    case R::Order:
        return QStringLiteral("Period end date can not be earlier than the start date");
    case R::EuroEra:
        return DimensionEuroEraText();
    case R::Archive:
        return QStringLiteral(
            "Period start date must be greater than finish date of the last archived period");
    case R::None:
        break;
    }
    return {};
}

// ---- Shared pieces -------------------------------------------------------------------------------

namespace {

QString Text(const QVariant& v)
{
    // A null column becomes an empty string, and padding around a value is dropped.
    return v.toString().trimmed();
}

void AddPeriod(TLedgerSql& st, const QString& column, TDateTime from, TDateTime to)
{
    // The condition has no leading "and", so it must come straight after "where", before the
    // optional conditions, which do start with "and". Both ends are included. Text and values are
    // added in one call, which keeps the parameters in the order of their question marks.
    st.Add(QStringLiteral(" %1 >= ? and %1 <= ?").arg(column), {LedgerDateText(from), LedgerDateText(to)});
}

// The totals of a statement's rows by the grouping columns ("" for the grand total), each column
// of sums given by name.
std::vector<TDimensionTotal> Totals(TDatabase& db, const TLedgerSql& rows, const QString& groupColumn,
                                    const QString& accountColumn, const QStringList& sums)
{
    // The two key columns are always selected, with a literal 0 for one that is not grouped by.
    // The sums therefore start at column 2 whatever the grouping, and an unused id reads as 0.
    QStringList keys;
    keys << (groupColumn.isEmpty() ? QStringLiteral("0") : QStringLiteral("t.") + groupColumn);
    keys << (accountColumn.isEmpty() ? QStringLiteral("0") : QStringLiteral("t.") + accountColumn);
    QStringList grouped;
    for (const QString& c : {groupColumn, accountColumn})
        if (!c.isEmpty())
            grouped << QStringLiteral("t.") + c;
    // An empty name holds a place in the order of the sums. For {"", "", "amount"} the list
    // becomes 0, 0 and the sum of amount, so the value lands in the Amount field.
    QStringList sumTexts;
    for (const QString& s : sums)
        sumTexts << (s.isEmpty() ? QStringLiteral("0") : QStringLiteral("coalesce(sum(t.%1), 0)").arg(s));
    // The rows become a derived table, so they must have named columns and come without an "order
    // by". The wrapper adds no question marks, so the parameters pass on unchanged. This form of
    // arg fills all three places in one pass and does not reinterpret a percent mark inside the
    // inserted SQL.
    QString sql = QStringLiteral("select %1, %2 from (%3) t")
                      .arg(keys.join(QStringLiteral(", ")), sumTexts.join(QStringLiteral(", ")), rows.Sql);
    // Without a grouping column there is no "group by", and SQL then returns one row even when no
    // lines match; the coalesce turns its null sums into 0.
    if (!grouped.isEmpty())
        sql += QStringLiteral(" group by ") + grouped.join(QStringLiteral(", ")) +
               QStringLiteral(" order by ") + grouped.join(QStringLiteral(", "));
    std::vector<TDimensionTotal> out;
    for (const QVariantList& r : db.ExecuteRows(sql, rows.Params)) {
        TDimensionTotal t;
        t.GroupId = r.value(0).toInt();
        t.AccountId = r.value(1).toInt();
        // The sums in the order tulu, kulu, amount, debit, credit.
        double* fields[] = {&t.Tulu, &t.Kulu, &t.Amount, &t.Debit, &t.Credit};
        // Fields beyond the given names keep their defaults, and names beyond the fifth are
        // ignored.
        for (int i = 0; i < int(sums.size()) && i < 5; ++i)
            *fields[i] = r.value(2 + i).toDouble();
        out.push_back(t);
    }
    return out;
}

TDimensionTotal Grand(TDatabase& db, const TLedgerSql& rows, const QStringList& sums)
{
    const auto totals = Totals(db, rows, {}, {}, sums);
    return totals.empty() ? TDimensionTotal{} : totals.front();
}

// ---- Projects ----

// The shares of a project report, current and archived, with income and expense by account type.
QString ProjectShares()
{
    // Expense is shown with its sign turned: a share of -50 on an account of type 0 or 3 gives a
    // kulu of 50. An account of another type, or a missing one, gives 0 in both columns. "union
    // all" matters, since a plain union would merge equal shares and lose amounts. ProjectLines
    // repeats these type rules for the period, so both places must change together.
    return QStringLiteral(
        "select u.groupid as groupid, u.accountid as accountid, u.docdate as docdate,"
        " case when a.TYPEID = 1 or a.TYPEID = 2 then u.summa else 0 end as tulu,"
        " case when a.TYPEID = 0 or a.TYPEID = 3 then -u.summa else 0 end as kulu,"
        " coalesce(p.NAME, '') as projectname, p.ENDED as ended, a.CODE as code, a.NAME as accountname"
        " from (select s.GROUPID as groupid, s.ACCOUNTID as accountid, s.DOCDATE as docdate, s.SUMMA as summa"
        " from SPROJECTS s union all select s.GROUPID, s.ACCOUNTID, s.DOCDATE, s.SUMMA from "
        "SPROJECTS_ARCHIVE s) u"
        " left join PROJECTS p on p.ID = u.groupid left join ACCOUNTS a on a.ID = u.accountid");
}

// Running projects carry no end or the empty date (far before any date of the books).
QString NoEndBefore()
{
    // ComputeProjectSummary tests the same limit as a date when it reads the end back, so the two
    // must agree.
    return QStringLiteral("1900-01-01");
}

// "Not ended": an end after To, or none.
void AddProjectConditions(TLedgerSql& st, const TProjectSummaryRequest& r)
{
    // Works only in a select that has the aliases u for the shares and p for the projects. An end
    // exactly on To counts as ended in the period, not as running. The null test also keeps shares
    // whose project row is missing, since p comes from a left join.
    if (r.ProjectId)
        st.Add(QStringLiteral(" and u.groupid = ?"), {r.ProjectId});
    if (r.Type == TProjectType::EndedInPeriod)
        st.Add(QStringLiteral(" and p.ENDED >= ? and p.ENDED <= ?"),
               {LedgerDateText(r.From), LedgerDateText(r.To)});
    else if (r.Type == TProjectType::NotEnded)
        st.Add(QStringLiteral(" and (p.ENDED > ? or p.ENDED is null or p.ENDED < ?)"),
               {LedgerDateText(r.To), NoEndBefore()});
}

// The report lines: the beginning balances (bal 0) and the period's sums per account (bal 1).
TLedgerSql ProjectLines(const TProjectSummaryRequest& r)
{
    TLedgerSql st;
    if (r.IncludeBalances) {
        // Adds up everything before From into one line per project, whatever the account. The
        // strict comparison keeps a share dated on From out of the balance, as the period half
        // already counts it. The casts give the two text parameters a type and width in the select
        // list. The values follow the question marks: code, caption, date.
        st.Add(QStringLiteral("select x.groupid as groupid, x.projectname as projectname, x.ended as ended,"
                              " 0 as bal, 0 as accountid, cast(? as varchar(8)) as code,"
                              " cast(? as varchar(150)) as accountname,"
                              " sum(x.tulu) as tulu, sum(x.kulu) as kulu from (") +
                   ProjectShares() + QStringLiteral(") x where x.docdate < ?"),
               {QStringLiteral(" "), r.BalanceCaption, LedgerDateText(r.From)});
        // The conditions name the union's columns through the inner select; repeat them on x.
        if (r.ProjectId)
            st.Add(QStringLiteral(" and x.groupid = ?"), {r.ProjectId});
        if (r.Type == TProjectType::EndedInPeriod)
            st.Add(QStringLiteral(" and x.ended >= ? and x.ended <= ?"),
                   {LedgerDateText(r.From), LedgerDateText(r.To)});
        else if (r.Type == TProjectType::NotEnded)
            st.Add(QStringLiteral(" and (x.ended > ? or x.ended is null or x.ended < ?)"),
                   {LedgerDateText(r.To), NoEndBefore()});
        // Both halves of the union must deliver the same nine columns in the same order.
        st << QStringLiteral(" group by x.groupid, x.projectname, x.ended union all ");
    }
    st << QStringLiteral(
        "select u.groupid as groupid, coalesce(p.NAME, '') as projectname, p.ENDED as ended,"
        " 1 as bal, u.accountid as accountid, coalesce(a.CODE, '') as code,"
        " coalesce(a.NAME, '') as accountname,"
        " sum(case when a.TYPEID = 1 or a.TYPEID = 2 then u.summa else 0 end) as tulu,"
        " sum(case when a.TYPEID = 0 or a.TYPEID = 3 then -u.summa else 0 end) as kulu"
        " from (select s.GROUPID as groupid, s.ACCOUNTID as accountid, s.DOCDATE as docdate,"
        " s.SUMMA as summa from SPROJECTS s union all select s.GROUPID, s.ACCOUNTID, s.DOCDATE,"
        " s.SUMMA from SPROJECTS_ARCHIVE s) u"
        " left join PROJECTS p on p.ID = u.groupid left join ACCOUNTS a on a.ID = u.accountid"
        " where");
    // The period comes first because the select ends in "where" and the project conditions begin
    // with "and".
    AddPeriod(st, QStringLiteral("u.docdate"), r.From, r.To);
    AddProjectConditions(st, r);
    st << QStringLiteral(" group by u.groupid, p.NAME, p.ENDED, u.accountid, a.CODE, a.NAME");
    return st;
}

} // namespace

// ---- Projects ------------------------------------------------------------------------------------

TProjectSummary ComputeProjectSummary(TDatabase& db, const TProjectSummaryRequest& request)
{
    TProjectSummary out;
    const TLedgerSql lines = ProjectLines(request);
    TLedgerSql ordered = lines;
    // A union is sorted by column position: project name, project id, bal, account code. The id
    // keeps projects of the same name apart, and bal puts the beginning balance, 0, ahead of the
    // period's accounts, 1.
    ordered << QStringLiteral(" order by 2, 1, 4, 6");
    for (const QVariantList& r : db.ExecuteRows(ordered.Sql, ordered.Params)) {
        TProjectSummaryLine l;
        l.GroupId = r.value(0).toInt();
        l.ProjectName = Text(r.value(1));
        // A running project carries no end or the empty date.
        if (!r.value(2).isNull() && LedgerDateOf(r.value(2)) >= EncodeDate(1900, 1, 1))
            l.Ended = LedgerDateOf(r.value(2));
        l.Balance = r.value(3).toInt() == 0;
        l.AccountId = r.value(4).toInt();
        l.Code = l.Balance ? QString() : Text(r.value(5));
        l.AccountName = Text(r.value(6));
        l.Tulu = r.value(7).toDouble();
        l.Kulu = r.value(8).toDouble();
        out.Lines.push_back(l);
    }
    const QStringList sums{QStringLiteral("tulu"), QStringLiteral("kulu")};
    // The totals run over the same lines, beginning balances included when requested: a balance
    // tulu of 100 and a period tulu of 40 give a project total of 140.
    out.Projects = Totals(db, lines, QStringLiteral("groupid"), {}, sums);
    out.Grand = Grand(db, lines, sums);
    // With one project chosen the grand total would only repeat that project's total. It is still
    // computed, and this flag tells the caller whether to show it.
    out.GrandShown = request.ProjectId == 0;
    return out;
}

QString ProjectTypeLine(TProjectType type, bool projectChosen)
{
    // This type is named even when a single project is chosen; the other two then give an empty
    // line.
    if (type == TProjectType::EndedInPeriod)
        return QStringLiteral("Ended in period");
    if (projectChosen)
        return {};
    return type == TProjectType::All ? QStringLiteral("All projects")
                                     : QStringLiteral("Projects not ended in period");
}

namespace {

// One line per share of a period: id, group, group name, account, code, account name, date, number,
// partner, description, amount, and for projects the batch code and number of its entry line.
TLedgerSql DetailLines(bool projects, const TDimensionRequest& r)
{
    // Both branches must yield the same 13 columns, because ComputeDetail reads either kind by
    // position.
    TLedgerSql st;
    st << QStringLiteral(
        "select s.ID as id, s.GROUPID as groupid, coalesce(g.NAME, '') as groupname,"
        " s.ACCOUNTID as accountid, coalesce(a.CODE, '') as code,"
        " coalesce(a.NAME, '') as accountname, s.DOCDATE as docdate, s.DOCNO as docno,"
        " s.CUSTOMERVENDOR as customervendor, s.DESCRIPTION as description, s.SUMMA as amount, ");
    // The batch dates stand in the join, ahead of the period condition in the text, so their
    // values must be added first. Since the joins are left joins, a share without a matching entry
    // keeps its line, with null batch columns.
    if (projects) {
        // The share's entry line in a batch of the period that no document line carries: the lowest
        // id, so a FIRSTID carried by several lines still gives one line.
        st.Add(QStringLiteral("bc.CODE as batchcode, b.NR as batchnr from SPROJECTS s"
                              " left join PROJECTS g on g.ID = s.GROUPID"
                              " left join ACCOUNTS a on a.ID = s.ACCOUNTID"
                              " left join ENTRIES e on e.ID = (select min(e2.ID) from ENTRIES e2"
                              " join BATCHES b2 on b2.ID = e2.BATCHID where e2.FIRSTID = s.ENTRYID"
                              " and b2.\"DATE\" >= ? and b2.\"DATE\" <= ?"
                              " and (e2.INVOICE_INVENTORY is null or e2.INVOICE_INVENTORY = 0))"
                              " left join BATCHES b on b.ID = e.BATCHID"
                              " left join BATCHCODES bc on bc.ID = b.BATCHCODEID where"),
               {LedgerDateText(r.From), LedgerDateText(r.To)});
    } else {
        // The nulls fill the places of the batch columns, so no batch information is built for
        // cost centres.
        st << QStringLiteral("null as batchcode, null as batchnr from SEXPENSES s"
                             " left join EXPENSES g on g.ID = s.GROUPID"
                             " left join ACCOUNTS a on a.ID = s.ACCOUNTID where");
    }
    AddPeriod(st, QStringLiteral("s.DOCDATE"), r.From, r.To);
    if (r.Choice)
        st.Add(QStringLiteral(" and s.GROUPID = ?"), {r.Choice});
    return st;
}

TDimensionDetail ComputeDetail(TDatabase& db, bool projects, const TDimensionRequest& request)
{
    TDimensionDetail out;
    const TLedgerSql lines = DetailLines(projects, request);
    TLedgerSql ordered = lines;
    // Sorts by the inner table aliases, which works because the select is neither grouped nor a
    // union. The share id comes last and fixes the order of shares with the same date and number.
    ordered << QStringLiteral(
        " order by coalesce(a.CODE, ''), coalesce(g.NAME, ''), s.DOCDATE, s.DOCNO, s.ID");
    for (const QVariantList& r : db.ExecuteRows(ordered.Sql, ordered.Params)) {
        TDimensionDetailLine l;
        l.Id = r.value(0).toInt();
        l.GroupId = r.value(1).toInt();
        l.GroupName = Text(r.value(2));
        l.AccountId = r.value(3).toInt();
        l.Code = Text(r.value(4));
        l.AccountName = Text(r.value(5));
        l.DocDate = LedgerDateOf(r.value(6));
        l.DocNo = Text(r.value(7));
        l.CustomerVendor = Text(r.value(8));
        l.Description = Text(r.value(9));
        l.Amount = r.value(10).toDouble();
        // Built only when a batch number was found: code "M" and number 12 give "M-12".
        if (!r.value(12).isNull())
            l.BatchInfo = Text(r.value(11)) + QLatin1Char('-') + QString::number(r.value(12).toInt());
        out.Lines.push_back(l);
    }
    const QStringList sums{{}, {}, QStringLiteral("amount")};
    out.Groups = Totals(db, lines, QStringLiteral("groupid"), {}, sums);
    // Totals per pair of group and account, so an account used by two groups gets two rows; the
    // Groups totals above leave AccountId at 0.
    out.Accounts = Totals(db, lines, QStringLiteral("groupid"), QStringLiteral("accountid"), sums);
    return out;
}

} // namespace

TDimensionDetail ComputeProjectDetail(TDatabase& db, const TDimensionRequest& request)
{
    return ComputeDetail(db, true, request);
}

// ---- Cost centres --------------------------------------------------------------------------------

TCostCentreSummary ComputeCostCentreSummary(TDatabase& db, const TDimensionRequest& request)
{
    TLedgerSql st;
    st << QStringLiteral(
        "select s.GROUPID as groupid, coalesce(g.NAME, '') as projectname, s.ACCOUNTID as accountid,"
        " coalesce(a.NAME, '') as accountname, coalesce(a.CODE, '') as code,"
        " sum(s.SUMMA) as totalsum from SEXPENSES s left join EXPENSES g on g.ID = s.GROUPID"
        " left join ACCOUNTS a on a.ID = s.ACCOUNTID where");
    AddPeriod(st, QStringLiteral("s.DOCDATE"), request.From, request.To);
    if (request.Choice)
        st.Add(QStringLiteral(" and s.GROUPID = ?"), {request.Choice});
    // One row per cost centre and account; the totals below add up these rows rather than the
    // single shares.
    st << QStringLiteral(" group by s.GROUPID, g.NAME, s.ACCOUNTID, a.NAME, a.CODE");
    TCostCentreSummary out;
    TLedgerSql ordered = st;
    // Sorts by centre name, centre id, account code and account id, so centres of the same name
    // stay apart.
    ordered << QStringLiteral(" order by 2, 1, 5, 3");
    for (const QVariantList& r : db.ExecuteRows(ordered.Sql, ordered.Params)) {
        TCostCentreSummaryLine l;
        l.GroupId = r.value(0).toInt();
        l.ProjectName = Text(r.value(1));
        l.AccountId = r.value(2).toInt();
        l.AccountName = Text(r.value(3));
        l.Code = Text(r.value(4));
        l.TotalSum = r.value(5).toDouble();
        out.Lines.push_back(l);
    }
    const QStringList sums{{}, {}, QStringLiteral("totalsum")};
    out.Centres = Totals(db, st, QStringLiteral("groupid"), {}, sums);
    out.Grand = Grand(db, st, sums);
    return out;
}

TDimensionDetail ComputeCostCentreDetail(TDatabase& db, const TDimensionRequest& request)
{
    return ComputeDetail(db, false, request);
}

// ---- Cost-centre account reports -----------------------------------------------------------------

namespace {

// One row per share, with its amount placed by its entry line: a zero CREDITCURRENCY puts it under
// debit, and a zero DEBITCURRENCY puts it under credit with the sign turned, so -30 becomes a
// credit of 30. Joining only the lowest entry id keeps a share from repeating, and counting twice,
// when several entries carry its FIRSTID. A share without an entry stays listed with 0 on both
// sides.
TLedgerSql AccountShareLines(const TDimensionRequest& r)
{
    TLedgerSql st;
    // The share's entry line: the lowest id carrying its FIRSTID.
    st << QStringLiteral(
        "select s.ID as id, s.GROUPID as groupid, s.ACCOUNTID as accountid, coalesce(x.NAME, '') as "
        "expensename,"
        " coalesce(a.NAME, '') as accountname, coalesce(a.CODE, '') as accountcode, s.DESCRIPTION as "
        "description,"
        " s.DOCDATE as docdate, s.DOCNO as docno, s.CUSTOMERVENDOR as customervendor,"
        " case when e.CREDITCURRENCY = 0 then s.SUMMA else 0 end as debit,"
        " case when e.DEBITCURRENCY = 0 then -s.SUMMA else 0 end as credit"
        " from SEXPENSES s left join ACCOUNTS a on a.ID = s.ACCOUNTID"
        " left join ENTRIES e on e.ID = (select min(e2.ID) from ENTRIES e2 where e2.FIRSTID = s.ENTRYID)"
        " left join EXPENSES x on x.ID = s.GROUPID where");
    AddPeriod(st, QStringLiteral("s.DOCDATE"), r.From, r.To);
    // Choice is an account id here, not a group as in the other reports, and both 0 and 1 leave
    // the accounts unrestricted.
    if (r.Choice > 1)
        st.Add(QStringLiteral(" and s.ACCOUNTID = ?"), {r.Choice});
    return st;
}

} // namespace

TAccountShares ComputeAccountShares(TDatabase& db, const TDimensionRequest& request, bool detail)
{
    const TLedgerSql lines = AccountShareLines(request);
    TLedgerSql rows;
    // Detail lists the shares themselves. Otherwise they are grouped by account and cost centre,
    // and the highest share id supplies the description: shares 7 and 9 with debits of 10 and 5
    // give one line with id 9, a debit of 15 and the text of share 9. Three nulls stand in for
    // date, number and partner, so the loop below reads both forms by the same positions.
    if (detail) {
        rows = lines;
        rows << QStringLiteral(
            " order by coalesce(a.CODE, ''), coalesce(x.NAME, ''), s.GROUPID, s.DOCDATE, s.DOCNO,"
            " s.ID");
    } else {
        // One line per account and cost centre, with the description of its last share.
        rows.Add(
            QStringLiteral("select g.lastid, g.groupid, g.accountid, g.expensename, g.accountname,"
                           " g.accountcode, ls.DESCRIPTION, null, null, null, g.debit, g.credit from"
                           " (select max(t.id) as lastid, t.groupid as groupid, t.accountid as accountid,"
                           " t.expensename as expensename, t.accountname as accountname,"
                           " t.accountcode as accountcode, sum(t.debit) as debit, sum(t.credit) as credit"
                           " from (") +
                lines.Sql +
                QStringLiteral(") t group by t.accountid, t.accountcode, t.accountname, t.groupid,"
                               " t.expensename) g left join SEXPENSES ls on ls.ID = g.lastid"
                               " order by g.accountcode, g.expensename, g.groupid"),
            lines.Params);
    }
    TAccountShares out;
    for (const QVariantList& r : db.ExecuteRows(rows.Sql, rows.Params)) {
        TAccountShareLine l;
        l.Id = r.value(0).toInt();
        l.GroupId = r.value(1).toInt();
        l.AccountId = r.value(2).toInt();
        l.ExpenseName = Text(r.value(3));
        l.AccountName = Text(r.value(4));
        l.AccountCode = Text(r.value(5));
        l.Description = Text(r.value(6));
        // The grouped form has no date, so DocDate keeps its default there.
        if (!r.value(7).isNull())
            l.DocDate = LedgerDateOf(r.value(7));
        l.DocNo = Text(r.value(8));
        l.CustomerVendor = Text(r.value(9));
        l.Debit = r.value(10).toDouble();
        l.Credit = r.value(11).toDouble();
        out.Lines.push_back(l);
    }
    // Three empty names skip tulu, kulu and amount, so the sums land in Debit and Credit.
    const QStringList sums{{}, {}, {}, QStringLiteral("debit"), QStringLiteral("credit")};
    // The totals are taken from the single shares in both modes, so the summary and the detail of
    // one request agree. Accounts has one row per account with GroupId 0; Centres has one per cost
    // centre within an account.
    out.Accounts = Totals(db, lines, {}, QStringLiteral("accountid"), sums);
    out.Centres = Totals(db, lines, QStringLiteral("groupid"), QStringLiteral("accountid"), sums);
    out.Grand = Grand(db, lines, sums);
    return out;
}
