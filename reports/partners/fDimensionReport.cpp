/*
 * Prints income, expense and account movements by project, cost centre or account, with one class
 * serving six windows that differ by Kind. The constructor picks the lookup's query and the extra
 * choices, CheckParameters shows the reason for a refusal, and BuildData runs the computation for
 * the kind and turns its lines into TPrintRow records of one common shape. FillRows writes these
 * to a memory table that feeds both the report and, in the project windows, a grid. Totals are not
 * summed by the layout: they come from the computation and are repeated on each row, so the row
 * order and the group keys must agree with them.
 */
#include "reports/partners/fDimensionReport.h"
#include "reports/fReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <algorithm>
#include <map>

namespace {

using W = TDimensionWindow;

// The last kind leaves the switch and takes the return below it, so a new kind without its own
// case would open under the account detail name. The same holds for LayoutFile.
const char* WindowName(W kind)
{
    switch (kind) {
    case W::ProjectSummary:
        return "frmProjectsR";
    case W::ProjectDetail:
        return "frmProjectsDetailR";
    case W::CostCentreSummary:
        return "frmExpencesR";
    case W::CostCentreDetail:
        return "frmExpencesDetailR";
    case W::AccountSummary:
        return "frmExpensesTestR";
    case W::AccountDetail:
        break;
    }
    return "frmExpensesTestDetailR";
}

const char* LayoutFile(W kind)
{
    switch (kind) {
    case W::ProjectSummary:
        return "ProjectsR.json";
    case W::ProjectDetail:
        return "ProjectsDetailR.json";
    case W::CostCentreSummary:
        return "ExpencesR.json";
    case W::CostCentreDetail:
        return "ExpencesDetailR.json";
    case W::AccountSummary:
        return "ExpensesTestR.json";
    case W::AccountDetail:
        break;
    }
    return "ExpensesTestDetailR.json";
}

QString Amt(double value)
{
    return ReportAmountText(value);
}

// One printed row: the groups' keys and headers, up to six cells of the detail line and of each
// footer, and the values the spreadsheet grid shows.
struct TPrintRow {
    // G is the key of the outer group and A that of the inner one. BuildData first stores a plain
    // ID in A and replaces it with a running number before the row is written.
    int G = 0;
    QString GName;
    int A = 0;
    QString AHead;
    // These are the cells of the detail line, the outer group's footer, the inner group's footer
    // and the grand total. A list may hold fewer than six.
    QStringList C, GF, AF, S;
    QString ProjectName, Code, AccountName;
    // Amounts for the grid stay numbers so that it can sum them. A window that doesn't set one
    // leaves it without a value rather than at 0.
    QVariant Tulu, Kulu, Summa;
    QString DocDate, DocNo, CustomerVendor, Description;

    // The order must match the column list in FillRows: 4 group fields, 4 times 6 cells and 10
    // grid fields, 38 in all. A value added in one place needs its column in the other.
    QVariantList Values() const
    {
        QVariantList v{G, GName, this->A, AHead};
        // value(i) gives an empty string past the end of a list, so a line with three cells still
        // fills six columns.
        for (const QStringList* cells : {&C, &GF, &AF, &S})
            for (int i = 0; i < 6; ++i)
                v << cells->value(i);
        v << ProjectName << Code << AccountName << Tulu << Kulu << Summa << DocDate << DocNo << CustomerVendor
          << Description;
        return v;
    }
};

// Callers pass 0 for the part of the key a total does not use: account 0 for a whole project or
// cost centre, group 0 for a whole account. The result is null when there is no such total, and it
// points into the vector, so it must not outlive it.
const TDimensionTotal* Find(const std::vector<TDimensionTotal>& totals, int group, int account)
{
    for (const TDimensionTotal& t : totals)
        if (t.GroupId == group && t.AccountId == account)
            return &t;
    return nullptr;
}

} // namespace

TfrmDimensionReport::TfrmDimensionReport(QWidget* owner, TDatabase& db, TReportHost host,
                                         TDimensionWindow kind)
    : TfrmReportWindow(owner, ReportsRow(QLatin1String(WindowName(kind))), db, std::move(host)), Kind(kind)
{
    // The archive's end is fetched through a replaceable function, called at each check rather
    // than stored at opening.
    LastArchivedEnd = [] { return GetLastArchivedPeriodEnd(); };
    QString sql, caption;
    if (IsProjectWindow()) {
        sql = QStringLiteral("select ID, CODE, NAME from PROJECTS order by CODE");
        caption = Translate(QStringLiteral("Project")) + QLatin1Char(':');
    } else if (kind == W::CostCentreSummary || kind == W::CostCentreDetail) {
        sql = QStringLiteral("select ID, CODE, NAME from EXPENSES order by CODE");
        caption = Translate(QStringLiteral("Cost Center")) + QLatin1Char(':');
    } else {
        // Account 1 stands for all accounts and is never offered, nor are summary accounts.
        sql = QStringLiteral(
            "select ID, CODE, NAME from ACCOUNTS where ID <> 1 and ISPARENT = 0 order by CODE");
        caption = Translate(QStringLiteral("Account:"));
    }
    lookup =
        AddLookup(QStringLiteral("lookup"), QStringLiteral("lblChoice"), caption, sql, QStringLiteral("f1"));
    // Only the project summary has the type and balance choices. Elsewhere both pointers stay
    // unset, so only the ProjectSummary branch of BuildData uses them without a test.
    if (kind == W::ProjectSummary) {
        edtType = new QComboBox(Params->parentWidget());
        edtType->setObjectName(QStringLiteral("edtType"));
        edtType->addItems({Translate(QStringLiteral("Ended in period")),
                           Translate(QStringLiteral("Not ended")), Translate(QStringLiteral("All"))});
        edtType->setCurrentIndex(2);
        AddParamRow(QStringLiteral("lblType"), Translate(QStringLiteral("Type:")), edtType);
        chkBalances = new QCheckBox(Translate(QStringLiteral("Include Balances")), Params->parentWidget());
        chkBalances->setObjectName(QStringLiteral("chkBalances"));
        Params->addWidget(chkBalances, Params->rowCount(), 1);
    }
    // The other windows have no grid: Grid() returns null for them and FillRows skips the grid's
    // setup.
    if (IsProjectWindow()) {
        cxGrid1 = new TDBGrid(this, QStringLiteral("cxGrid1"));
        cxGrid1->hide();
    }
    rep = std::make_unique<TppReport>(QStringLiteral("rep"));
    CreateForm();
}

TfrmDimensionReport::~TfrmDimensionReport() = default;

bool TfrmDimensionReport::IsProjectWindow() const
{
    return Kind == W::ProjectSummary || Kind == W::ProjectDetail;
}

// An empty lookup has a null key, which reads as 0 and means that nothing was singled out.
int TfrmDimensionReport::Choice() const
{
    return lookup->KeyValue().toInt();
}

void TfrmDimensionReport::FirstOpenDefaults()
{
    lookup->SetKeyValue(QVariant());
    if (edtType)
        edtType->setCurrentIndex(2);
}

QWidget* TfrmDimensionReport::Grid()
{
    return cxGrid1;
}

bool TfrmDimensionReport::CheckParameters()
{
    TDimensionCheckInput in;
    in.From = datFrom->Date();
    in.To = datTo->Date();
    in.Choice = Choice();
    in.Country = Rules.Country;
    in.EuroDate = Rules.EuroDate;
    // With no function set, 0 is passed as the archive's end.
    in.LastArchivedEnd = LastArchivedEnd ? LastArchivedEnd() : 0;
    const TDimensionRefusal refusal = DimensionCheck(Kind, in);
    if (refusal == TDimensionRefusal::None)
        return true;
    const QString text = DimensionRefusalText(Kind, refusal);
    // The message depends on the refusal: the euro text is shown untranslated, the archive text
    // gets the end date in brackets after translation, and a wrong order of dates also moves the
    // focus to the "from" date. The remaining refusals show only their translated text.
    switch (refusal) {
    case TDimensionRefusal::EuroEra:
        ShowInMessageWindow(text); // shown as it stands
        break;
    case TDimensionRefusal::Archive:
        ShowInMessageWindow((Data ? Data->TranslateText(text, QStringLiteral("Main")) : text) +
                            QStringLiteral(" (") + DateToStr(in.LastArchivedEnd) + QLatin1Char(')'));
        break;
    case TDimensionRefusal::Order:
        ShowInMessageWindow(Translate(text));
        datFrom->setFocus();
        break;
    default:
        ShowInMessageWindow(Translate(text));
        break;
    }
    return false;
}

// Each branch fills rows, the texts of the choice and summaryShown. The steps after the switch are
// shared and rely on rows of the same group standing next to each other.
void TfrmDimensionReport::BuildData()
{
    const TDateTime from = datFrom->Date(), to = datTo->Date();
    const int choice = Choice();
    std::vector<TPrintRow> rows;
    QString choiceCaption, choiceText;
    bool summaryShown = true;
    switch (Kind) {
    case W::ProjectSummary: {
        TProjectSummaryRequest r{from, to, choice};
        // The index is cast to the enum, so the order of the three items in the constructor must
        // match TProjectType.
        r.Type = TProjectType(edtType->currentIndex());
        r.IncludeBalances = chkBalances->isChecked();
        r.BalanceCaption = Translate(QStringLiteral("Beginning Balance"));
        const TProjectSummary s = ComputeProjectSummary(Db(), r);
        for (const TProjectSummaryLine& l : s.Lines) {
            const TDimensionTotal* t = Find(s.Projects, l.GroupId, 0);
            TPrintRow p;
            p.G = l.GroupId;
            p.GName = l.ProjectName;
            p.C = {l.Code, l.AccountName, Amt(l.Tulu), Amt(l.Kulu), Amt(l.SummaKokku())};
            // The two empty cells keep the footer's amounts under the line's: income in cell 2,
            // expense in 3 and their difference in 4. Income 500 and expense 180 print 320.
            // Without a total the footer stays blank.
            if (t)
                p.GF = {QString(), QString(), Amt(t->Tulu), Amt(t->Kulu), Amt(t->Tulu - t->Kulu)};
            // The grand total is repeated on each row, so it can be printed from whichever row is
            // current.
            p.S = {Translate(QStringLiteral("Total")), QString(), Amt(s.Grand.Tulu), Amt(s.Grand.Kulu),
                   Amt(s.Grand.Tulu - s.Grand.Kulu)};
            p.ProjectName = l.ProjectName;
            p.Code = l.Code;
            p.AccountName = l.AccountName;
            p.Tulu = l.Tulu;
            p.Kulu = l.Kulu;
            rows.push_back(p);
        }
        summaryShown = s.GrandShown;
        // The line depends on the type and on whether a project is chosen. It may be empty, and
        // then the translation is skipped.
        choiceText = ProjectTypeLine(r.Type, choice != 0);
        choiceText = choiceText.isEmpty() ? QString() : Translate(choiceText);
        break;
    }
    case W::ProjectDetail:
    case W::CostCentreDetail: {
        const bool projects = Kind == W::ProjectDetail;
        TDimensionDetail d = projects ? ComputeProjectDetail(Db(), {from, to, choice})
                                      : ComputeCostCentreDetail(Db(), {from, to, choice});
        // Printed by group, then account; the totals come with the data.
        std::stable_sort(d.Lines.begin(), d.Lines.end(), [](const auto& a, const auto& b) {
            // Names decide the order and IDs break ties, so two projects with the same name don't
            // mix their lines. Lines equal in all four parts keep the order the computation gave
            // them.
            return std::tie(a.GroupName, a.GroupId, a.Code, a.AccountId) <
                   std::tie(b.GroupName, b.GroupId, b.Code, b.AccountId);
        });
        for (const TDimensionDetailLine& l : d.Lines) {
            TPrintRow p;
            p.G = l.GroupId;
            p.GName = QString();
            p.A = l.AccountId;
            p.AHead = Translate(QStringLiteral("Account:")) + QLatin1Char(' ') + l.Code + QLatin1Char(' ') +
                      l.AccountName;
            // Project lines have the batch text as an extra cell, so their amount is in cell 5,
            // while cost centre lines have it in cell 4.
            p.C = projects ? QStringList{DateToStr(l.DocDate), l.DocNo,       l.BatchInfo,
                                         l.CustomerVendor,     l.Description, Amt(l.Amount)}
                           : QStringList{DateToStr(l.DocDate), l.DocNo, l.CustomerVendor, l.Description,
                                         Amt(l.Amount)};
            // The index of the amount cell. The footers are sized to last + 1 and put their total
            // there, under the amounts of the lines; if the cells of the line change, this must
            // change too.
            const int last = projects ? 5 : 4;
            p.GF = QStringList(last + 1, QString());
            p.AF = QStringList(last + 1, QString());
            if (const TDimensionTotal* t = Find(d.Groups, l.GroupId, 0)) {
                p.GF[0] = Translate(projects ? QStringLiteral("Project total")
                                             : QStringLiteral("Cost Center Total")) +
                          QLatin1Char(':');
                p.GF[last] = Amt(t->Amount);
            }
            if (const TDimensionTotal* t = Find(d.Accounts, l.GroupId, l.AccountId)) {
                p.AF[0] = Translate(QStringLiteral("Account total:"));
                p.AF[last] = Amt(t->Amount);
            }
            p.Code = l.Code;
            p.AccountName = l.AccountName;
            p.DocDate = DateToStr(l.DocDate);
            p.DocNo = l.DocNo;
            p.CustomerVendor = l.CustomerVendor;
            p.Description = l.Description;
            p.Summa = l.Amount;
            rows.push_back(p);
        }
        choiceCaption = Translate(projects ? QStringLiteral("Project:") : QStringLiteral("Cost Center:"));
        // A chosen ID is looked up by name in its table; 0 gives the text for all. Only the
        // table's name is put into the statement, while the ID is passed as a parameter.
        choiceText =
            choice
                ? Db().ExecuteScalar(
                          QStringLiteral("select NAME from %1 where ID = ?")
                              .arg(projects ? QStringLiteral("PROJECTS") : QStringLiteral("EXPENSES")),
                          {choice})
                      .toString()
                      .trimmed()
                : Translate(projects ? QStringLiteral("All Projects") : QStringLiteral("All Cost Centers"));
        // Detail rows leave S empty, so the grand total's components are hidden below.
        summaryShown = false;
        break;
    }
    case W::CostCentreSummary: {
        const TCostCentreSummary s = ComputeCostCentreSummary(Db(), {from, to, choice});
        for (const TCostCentreSummaryLine& l : s.Lines) {
            TPrintRow p;
            p.G = l.GroupId;
            p.GName = l.ProjectName;
            // Here a line has just three cells, with the sum in cell 2, and both footers follow
            // that layout. The choice's caption and text stay empty for this window.
            p.C = {l.Code, l.AccountName, Amt(l.TotalSum)};
            if (const TDimensionTotal* t = Find(s.Centres, l.GroupId, 0))
                p.GF = {QString(), QString(), Amt(t->Amount)};
            p.S = {Translate(QStringLiteral("Total")), QString(), Amt(s.Grand.Amount)};
            rows.push_back(p);
        }
        break;
    }
    case W::AccountSummary:
    case W::AccountDetail: {
        const bool detail = Kind == W::AccountDetail;
        const TAccountShares s = ComputeAccountShares(Db(), {from, to, choice}, detail);
        for (const TAccountShareLine& l : s.Lines) {
            TPrintRow p;
            // The nesting is turned round compared with the detail windows above: the account is
            // the outer group, and the cost centre in GroupId is the inner one, used only in the
            // detail.
            p.G = l.AccountId;
            p.GName = Translate(QStringLiteral("Account:")) + QLatin1Char(' ') + l.AccountCode +
                      QLatin1Char(' ') + l.AccountName;
            const TDimensionTotal* account = Find(s.Accounts, 0, l.AccountId);
            // Debit, credit and result take the last three cells: 3 to 5 in the detail, 2 to 4 in
            // the summary. Counting back from last lets one footer serve both.
            const int last = detail ? 5 : 4;
            p.GF = QStringList(last + 1, QString());
            p.GF[0] = Translate(QStringLiteral("Account total:"));
            // The caption is set even when no account total is found; only the amounts then stay
            // blank.
            if (account) {
                p.GF[last - 2] = Amt(account->Debit);
                p.GF[last - 1] = Amt(account->Credit);
                p.GF[last] = Amt(account->Debit - account->Credit);
            }
            if (detail) {
                p.A = l.GroupId;
                p.AHead = Translate(QStringLiteral("Cost Center")) + QLatin1Char(' ') + l.ExpenseName;
                p.C = {DateToStr(l.DocDate), l.DocNo,       l.CustomerVendor,
                       Amt(l.Debit),         Amt(l.Credit), Amt(l.Result())};
                p.AF = QStringList(6, QString());
                p.AF[0] = Translate(QStringLiteral("Cost Center Total:"));
                // An inner total needs both keys, since one cost centre may occur under several
                // accounts. Debit 120 and credit 20 put 100 in cell 5.
                if (const TDimensionTotal* t = Find(s.Centres, l.GroupId, l.AccountId)) {
                    p.AF[3] = Amt(t->Debit);
                    p.AF[4] = Amt(t->Credit);
                    p.AF[5] = Amt(t->Debit - t->Credit);
                }
            } else {
                p.C = {l.ExpenseName, l.Description, Amt(l.Debit), Amt(l.Credit), Amt(l.Result())};
                p.S = {Translate(QStringLiteral("Grand Total:")), QString(), Amt(s.Grand.Debit),
                       Amt(s.Grand.Credit), Amt(s.Grand.Debit - s.Grand.Credit)};
            }
            rows.push_back(p);
        }
        choiceCaption = Translate(QStringLiteral("Account:"));
        // Both 0, an empty lookup, and 1, the account that stands for all, print as all accounts.
        choiceText = choice > 1 ? lookup->Text() : Translate(QStringLiteral("All Accounts"));
        summaryShown = !detail;
        break;
    }
    }
    // The inner group breaks with the outer one too: its key numbers each (outer, inner) pair.
    std::vector<QVariantList> values;
    // Rows keyed (5,1), (5,2), (7,2) get 1, 2, 3. With the plain IDs the last two would share the
    // inner key 2, and the inner group would run on across the change from 5 to 7.
    int pair = 0;
    std::pair<int, int> last{-1, -1};
    // The loop works on a copy of each row, so the plain IDs in rows stay as they were and the
    // comparison sees G and A unnumbered.
    for (TPrintRow p : rows) {
        if (std::make_pair(p.G, p.A) != last) {
            last = {p.G, p.A};
            ++pair;
        }
        p.A = pair;
        values.push_back(p.Values());
    }
    // FillRows loads the layout, so it must come before the texts and the hiding, which look
    // components up by name and do nothing when they are absent.
    FillRows(values, QLatin1String(LayoutFile(Kind)));
    SetText(QStringLiteral("lblTitle"), Translate(Info().Caption));
    SetText(QStringLiteral("lblPeriodValue"), datFrom->Text() + QLatin1Char(' ') +
                                                  Translate(QStringLiteral("to")) + QLatin1Char(' ') +
                                                  datTo->Text());
    SetText(QStringLiteral("lblChoice"), choiceCaption);
    SetText(QStringLiteral("lblChoiceValue"), choiceText);
    SetText(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetText(QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
    // Covers the six components txtS0 to txtS5, including those whose cells are empty.
    if (!summaryShown)
        for (int i = 0; i < 6; ++i)
            Hide(QStringLiteral("txtS%1").arg(i));
}

void TfrmDimensionReport::FillRows(const std::vector<QVariantList>& rows, const QString& layout)
{
    // The query is made once and refilled on each run, because the report's pipeline and the
    // grid's data source stay attached to it.
    if (!FRows)
        FRows = new TQuery(nullptr, this);
    QStringList columns{QStringLiteral("G INTEGER"), QStringLiteral("GNAME TEXT"),
                        QStringLiteral("A INTEGER"), QStringLiteral("AHEAD TEXT")};
    // Gives C0 to C5, GF0 to GF5, AF0 to AF5 and S0 to S5, in the order in which Values() writes
    // the lists.
    for (const char* prefix : {"C", "GF", "AF", "S"})
        for (int i = 0; i < 6; ++i)
            columns << QStringLiteral("%1%2 TEXT").arg(QLatin1String(prefix)).arg(i);
    columns << QStringLiteral("projectname TEXT") << QStringLiteral("code TEXT")
            << QStringLiteral("accountname TEXT") << QStringLiteral("tulu REAL")
            << QStringLiteral("kulu REAL") << QStringLiteral("summakokku REAL")
            << QStringLiteral("docdate TEXT") << QStringLiteral("docno TEXT")
            << QStringLiteral("customervendor TEXT") << QStringLiteral("description TEXT");
    FillMemoryTable(*FRows, QStringLiteral("rDimension"), columns, rows);
    // The columns and sums are added only while the grid has no data source, that is on the first
    // run; otherwise each run would add them again.
    if (cxGrid1 && !cxGrid1->DataSource()) {
        cxGrid1->SetDataSource(new TDataSource(FRows, this));
        const std::vector<std::pair<const char*, const char*>> summary = {
            {"projectname", "Project"},
            {"code", "Account"},
            {"accountname", "Account Description"},
            {"tulu", "Income"},
            {"kulu", "Expense"}};
        const std::vector<std::pair<const char*, const char*>> detail = {
            {"code", "Account:"},    {"accountname", "Account Description"},  {"docdate", "Date"},
            {"docno", "Doc. No."},   {"customervendor", "Customer / Vendor"}, {"description", "Description"},
            {"summakokku", "Amount"}};
        // Only project windows get here, so a kind other than ProjectSummary means the project
        // detail. The field names are those of the last ten columns above.
        for (const auto& [field, caption] : Kind == W::ProjectSummary ? summary : detail)
            cxGrid1->AddColumn(QStringLiteral("col") + QLatin1String(field), QLatin1String(field),
                               Translate(QLatin1String(caption)));
        // The sums run over the REAL columns, not over the formatted text cells of the report.
        for (const char* f : Kind == W::ProjectSummary ? std::vector<const char*>{"tulu", "kulu"}
                                                       : std::vector<const char*>{"summakokku"})
            cxGrid1->AddSummary({TSummaryKind::skSum, QLatin1String(f), {}, QStringLiteral("0.00")});
    }
    rep->ClearLayout();
    // The pipeline is added once and found again on later runs, while the layout is cleared and
    // loaded each time.
    if (!rep->FindPipeline(QStringLiteral("Rows")))
        rep->AddPipeline(QStringLiteral("Rows"), FRows);
    LoadLayout(*rep, layout, {});
}

// A name the layout doesn't contain is ignored, so BuildData can set the same labels for all six
// layouts.
void TfrmDimensionReport::SetText(const QString& name, const QString& text)
{
    if (TppComponent* c = rep->FindComponent(name))
        c->Text = text;
}

void TfrmDimensionReport::Hide(const QString& name)
{
    if (TppComponent* c = rep->FindComponent(name))
        c->Visible = false;
}

void RegisterDimensionReports()
{
    // The kind is captured by value, so each factory keeps its own after the loop ends. Data is
    // read only when a window is opened, so it need not be set at registration.
    for (W kind : {W::ProjectSummary, W::ProjectDetail, W::CostCentreSummary, W::CostCentreDetail,
                   W::AccountSummary, W::AccountDetail})
        RegisterWindowFactory(QLatin1String(WindowName(kind)), [kind](TfrmMain& owner, int) -> TForm* {
            return new TfrmDimensionReport(&owner, *Data->database, MainWindowReportHost(owner), kind);
        });
}
