/*
 * Produces the statement of accounts: opening balance, movement and ending balance per account,
 * with group totals, as a printed report and a spreadsheet. doCalc turns the parameter boxes into
 * Request and computes Statement, from which BuildData fills two memory tables. The report reads
 * formatted text with the group totals attached to each row, while the grid reads plain numbers
 * from a separate row list. FormShow hides the department controls where they do not apply, and
 * later steps read that hidden state to decide on options and captions.
 */
#include "reports/statements/fRevenueR.h"
#include "reports/fReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "ledger/uDivisions.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QCheckBox>
#include <QGridLayout>

// The parameter boxes, grid and report are created first and CreateForm is called at the end, when
// they can be found.
TfrmRevenueR::TfrmRevenueR(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmReportWindow(owner, ReportsRow(QStringLiteral("frmRevenueR")), db, std::move(host))
{
    edtAccounts = AddLookup(
        QStringLiteral("edtAccounts"), QStringLiteral("lblAccount"), QStringLiteral("Account:"),
        QStringLiteral("select ID, CODE, NAME, ISPARENT from ACCOUNTS order by CODE"), QStringLiteral("f1"));
    // The division with ID 1 is not offered as a choice.
    edtDivisions = AddLookup(
        QStringLiteral("edtDivisions"), QStringLiteral("lblDepartment"), QStringLiteral("Department:"),
        QStringLiteral("select ID, CODE, NAME from DIVISIONS where ID <> 1 order by CODE"),
        QStringLiteral("f2"));
    edtCurrencies = AddBaseCurrencyLookup();
    chkDivisions = new QCheckBox(Translate(QStringLiteral("Include Departments")), Params->parentWidget());
    chkDivisions->setObjectName(QStringLiteral("chkDivisions"));
    chkGeneral = new QCheckBox(Translate(QStringLiteral("Include Summary Accounts")), Params->parentWidget());
    chkGeneral->setObjectName(QStringLiteral("chkGeneral"));
    AddParamRow(QStringLiteral("lblOptions"), QString(), chkDivisions);
    AddParamRow(QStringLiteral("lblOptions2"), QString(), chkGeneral);
    cxGrid1 = new TDBGrid(this, QStringLiteral("cxGrid1"));
    cxGrid1->hide();
    repRevenueR = std::make_unique<TppReport>(QStringLiteral("repRevenueR"));
    CreateForm();
}

// The report's type is complete in this file but only forward-declared in the header, so the
// destructor has to be defined here.
TfrmRevenueR::~TfrmRevenueR() = default;

// Null keys for account and department are read by doCalc as 0, meaning no restriction. The two
// check boxes are not touched.
void TfrmRevenueR::FirstOpenDefaults()
{
    edtAccounts->SetKeyValue(QVariant());
    edtDivisions->SetKeyValue(QVariant());
    edtCurrencies->SetKeyValue(LedgerBaseCurrencyId(Db(), Rules, datFrom->Date()));
}

// The row's label is a separate widget and has to be hidden along with the box. It is found by the
// name given in the constructor, and a missing one is tolerated.
void TfrmRevenueR::FormShow()
{
    TfrmReportWindow::FormShow();
    const bool departments = HasOwnDivisions(Db());
    edtDivisions->setVisible(departments);
    chkDivisions->setVisible(departments);
    if (QWidget* label = findChild<QWidget*>(QStringLiteral("lblDepartment")))
        label->setVisible(departments);
}

bool TfrmRevenueR::CheckParameters()
{
    return CheckBaseCurrencyPeriod(*this, edtCurrencies);
}

// Request is cleared first so that nothing from an earlier run remains in it. Request and
// Statement stay in the window after the call, and BuildData reads both.
void TfrmRevenueR::doCalc()
{
    Request = {};
    Request.From = datFrom->Date();
    Request.To = datTo->Date();
    Request.Account = LedgerAccountChoice(Db(), edtAccounts->KeyValue().toInt());
    Request.DivisionId = edtDivisions->KeyValue().toInt();
    Request.CurrencyId = edtCurrencies->KeyValue().toInt();
    // A tick left in a hidden box does not count. isHidden is used because it reports a widget
    // that was itself hidden, whereas isVisible is also false when only the parent window is not
    // showing.
    Request.IncludeDivisions = chkDivisions->isChecked() && !chkDivisions->isHidden();
    Request.IncludeSummary = chkGeneral->isChecked();
    Statement = ComputeStatementOfAccounts(Db(), Rules, Request);
}

void TfrmRevenueR::BuildData()
{
    doCalc();
    const TStatementRequest& request = Request;

    // Each row carries its group's totals and whether they print: the group footer reads them on
    // the group's last row, so the totals are made once, before the report is laid out.
    std::vector<QVariantList> rows;
    // Walks the footers alongside the rows, which requires them to be in ascending AfterRow order.
    // With footers after rows 2 and 5, rows 0 to 2 take the first; at row 3 the test 2 < 3 moves
    // on, and rows 3 to 5 take the second.
    std::size_t footer = 0;
    for (int i = 0; i < int(Statement.Rows.size()); ++i) {
        while (footer < Statement.Footers.size() && Statement.Footers[footer].AfterRow < i)
            ++footer;
        const TStatementRow& r = Statement.Rows[i];
        // A footer must exist for each row, so the last one may not end before the last row. A
        // footer that is not to print is still needed here, with Visible false. With no rows the
        // loop does not run and no footer is required.
        const TStatementFooter& f = Statement.Footers.at(footer);
        // Values are matched to the columns below by position: the row's own ten, the print flag,
        // then the group's six totals.
        rows.push_back({r.TypeId, r.Code, r.DivisionCode, r.Name, ReportAmountText(r.OpeningDebit, true),
                        ReportAmountText(r.OpeningCredit, true), ReportAmountText(r.Debit, true),
                        ReportAmountText(r.Credit, true), ReportAmountText(r.EndingDebit, true),
                        ReportAmountText(r.EndingCredit, true), f.Visible ? 1 : 0,
                        ReportAmountText(f.OpeningDebit, true), ReportAmountText(f.OpeningCredit, true),
                        ReportAmountText(f.Debit, true), ReportAmountText(f.Credit, true),
                        ReportAmountText(f.EndingDebit, true), ReportAmountText(f.EndingCredit, true)});
    }
    // The object is kept between runs, as the report's pipeline refers to it; only its contents
    // are replaced.
    if (!queRows)
        queRows = new TQuery(nullptr, this);
    FillMemoryTable(
        *queRows, QStringLiteral("rRevenueR"),
        {QStringLiteral("TYPEID INTEGER"), QStringLiteral("CODE TEXT"), QStringLiteral("DIVISIONCODE TEXT"),
         QStringLiteral("NAME TEXT"), QStringLiteral("OPENDEBIT TEXT"), QStringLiteral("OPENCREDIT TEXT"),
         QStringLiteral("DEBIT TEXT"), QStringLiteral("CREDIT TEXT"), QStringLiteral("ENDDEBIT TEXT"),
         QStringLiteral("ENDCREDIT TEXT"), QStringLiteral("FSHOW INTEGER"), QStringLiteral("FOPENDEBIT TEXT"),
         QStringLiteral("FOPENCREDIT TEXT"), QStringLiteral("FDEBIT TEXT"), QStringLiteral("FCREDIT TEXT"),
         QStringLiteral("FENDDEBIT TEXT"), QStringLiteral("FENDCREDIT TEXT")},
        rows);

    // The spreadsheet table: the printed rows in cents.
    std::vector<QVariantList> sheet;
    // The grid has its own row list, Statement.Sheet, and its amounts are stored as numbers and
    // not as formatted text.
    for (const TStatementRow& r : Statement.Sheet)
        sheet.push_back({r.Code, r.DivisionCode, r.Name, r.OpeningDebit, r.OpeningCredit, r.Debit, r.Credit,
                         r.EndingDebit, r.EndingCredit});
    // This query has no member variable. It is found again by object name on later runs, so
    // renaming it in one place would create a new query each time and leave the grid on the old
    // one.
    auto* q = findChild<TQuery*>(QStringLiteral("q"));
    if (!q) {
        q = new TQuery(nullptr, this);
        q->setObjectName(QStringLiteral("q"));
    }
    FillMemoryTable(*q, QStringLiteral("rRevenueRSheet"),
                    {QStringLiteral("CODE TEXT"), QStringLiteral("DIVISIONCODE TEXT"),
                     QStringLiteral("N TEXT"), QStringLiteral("DEBIT1 REAL"), QStringLiteral("CREDIT1 REAL"),
                     QStringLiteral("DEBIT REAL"), QStringLiteral("CREDIT REAL"),
                     QStringLiteral("DEBIT2 REAL"), QStringLiteral("CREDIT2 REAL")},
                    sheet);
    // Done on the first run only, since repeating it would double the columns. The captions Debit
    // and Credit occur three times, for opening, movement and ending, but the column names come
    // from the fields and stay distinct.
    if (!cxGrid1->DataSource()) {
        cxGrid1->SetDataSource(new TDataSource(q, this));
        const struct {
            const char* Field;
            const char* Caption;
        } columns[] = {{"CODE", "Code"},     {"DIVISIONCODE", "Dep."}, {"N", "Account Name"},
                       {"DEBIT1", "Debit"},  {"CREDIT1", "Credit"},    {"DEBIT", "Debit"},
                       {"CREDIT", "Credit"}, {"DEBIT2", "Debit"},      {"CREDIT2", "Credit"}};
        for (const auto& c : columns)
            cxGrid1->AddColumn(QStringLiteral("col") + QLatin1String(c.Field), QLatin1String(c.Field),
                               Translate(QLatin1String(c.Caption)));
    }

    repRevenueR->ClearLayout();
    if (!repRevenueR->FindPipeline(QStringLiteral("Rows")))
        repRevenueR->AddPipeline(QStringLiteral("Rows"), queRows);
    // The layout refers to this handler by name, so the string must match the one in
    // RevenueR.json. It runs while printing and reads the flag from the row queRows stands on
    // then, which is why the flag is stored in each row. The cast is unchecked: the event may be
    // attached only to a band.
    TppEventRegistry handlers;
    handlers.Notify[QStringLiteral("RevenueRFooterBeforePrint")] = [this](TppObject* sender) {
        static_cast<TppBand*>(sender)->Visible =
            queRows->FieldByName(QStringLiteral("FSHOW"))->AsInteger() == 1;
    };
    // Loading comes after the handler is registered and before the labels are set, which need the
    // layout's components.
    LoadLayout(*repRevenueR, QStringLiteral("RevenueR.json"), handlers);
    SetLabel(QStringLiteral("lblPeriodValue"), datFrom->Text() + QLatin1Char(' ') +
                                                   Translate(QStringLiteral("to")) + QLatin1Char(' ') +
                                                   datTo->Text());
    // A chosen account prints as the box's text followed by the account's name, which is read
    // separately.
    SetLabel(QStringLiteral("lblAccountValue"),
             request.Account.Chosen()
                 ? edtAccounts->Text() + QStringLiteral(" - ") +
                       Db().ExecuteScalar(QStringLiteral("select NAME from ACCOUNTS where ID = ?"),
                                          {request.Account.Id})
                           .toString()
                 : Translate(QStringLiteral("All Accounts")));
    SetLabel(QStringLiteral("lblDepartmentValue"),
             request.DivisionId > 0 ? edtDivisions->Text() : Translate(QStringLiteral("All Departments")));
    SetLabel(
        QStringLiteral("lblCurrencyValue"),
        Db().ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"), {request.CurrencyId})
            .toString());
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
    // Follows what FormShow decided and does not query the divisions again, so the printout agrees
    // with the window.
    const bool departments = !edtDivisions->isHidden();
    for (const char* name : {"lblDepartment", "lblDepartmentValue", "lblDepCaption", "lblDepCaption2"})
        if (TppComponent* c = repRevenueR->FindComponent(QLatin1String(name)))
            c->Visible = departments;
}

QWidget* TfrmRevenueR::Grid()
{
    return cxGrid1;
}

// Labels missing from the layout are skipped without an error.
void TfrmRevenueR::SetLabel(const QString& name, const QString& text)
{
    if (TppComponent* c = repRevenueR->FindComponent(name))
        c->Text = text;
}

// Registration only stores the factory; the database is taken from Data each time a window is
// created.
void RegisterRevenueR()
{
    RegisterWindowFactory(QStringLiteral("frmRevenueR"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmRevenueR(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
