/*
 * Takes a date range, an account, a department, a currency and a line order, computes the general
 * ledger once, and feeds that result to a printed report and to a hidden grid of plain lines.
 * BuildData works in a fixed order: it reads the request from the controls, computes the ledger,
 * fills two memory tables, loads the layout and sets the labels last, because SetLabel can reach a
 * component only once a layout holds it. The report's rows carry amounts as formatted text, the
 * grid's rows as numbers that its footer can sum.
 */
#include "reports/statements/fAccountR.h"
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

#include <QComboBox>
#include <QToolButton>
#include <QGridLayout>

// CreateForm comes last, after the controls, the report object and the walk order exist.
TfrmAccountR::TfrmAccountR(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmReportWindow(owner, ReportsRow(QStringLiteral("frmAccountR")), db, std::move(host))
{
    edtAccounts = AddLookup(
        QStringLiteral("edtAccounts"), QStringLiteral("lblAccount"), QStringLiteral("Account:"),
        QStringLiteral("select ID, CODE, NAME, ISPARENT from ACCOUNTS order by CODE"), QStringLiteral("f1"));
    // Division 1 is left out of the choice. An empty box reads as 0 in BuildData, which prints it
    // as all departments.
    edtDivisions = AddLookup(
        QStringLiteral("edtDivisions"), QStringLiteral("lblDepartment"), QStringLiteral("Department:"),
        QStringLiteral("select ID, CODE, NAME from DIVISIONS where ID <> 1 order by CODE"),
        QStringLiteral("f2"));
    edtCurrencies = AddLookup(
        QStringLiteral("edtCurrencies"), QStringLiteral("lblCurrency"), QStringLiteral("Currency:"),
        QStringLiteral("select ID, CODE, NAME from CURRENCIES order by CODE"), QStringLiteral("f3"));
    // BuildData tests the index, not the text: 0 is "Not ordered" and anything else orders by
    // date, so the two items must keep their places.
    edtOrder = new QComboBox(Params->parentWidget());
    edtOrder->setObjectName(QStringLiteral("edtOrder"));
    edtOrder->addItems({Translate(QStringLiteral("Not ordered")), Translate(QStringLiteral("Date"))});
    AddParamRow(QStringLiteral("lblOrder"), QStringLiteral("Order:"), edtOrder);
    // The choice is kept as its shown text. A text that is not in the list gives findText -1,
    // raised to 0 here, so the box falls back to "Not ordered" instead of having no selection.
    Keep(
        QStringLiteral("edtOrder.Text"), [this] { return edtOrder->currentText(); },
        [this](const QString& v) { edtOrder->setCurrentIndex(std::max(0, edtOrder->findText(v))); });

    cxGrid1 = new TDBGrid(this, QStringLiteral("cxGrid1"));
    // The grid stays out of the user's sight; it holds the lines for whoever asks through Grid().
    cxGrid1->hide();
    repAccountR = std::make_unique<TppReport>(QStringLiteral("repAccountR"));
    EnterWalkOrder = {datFrom, datTo, edtAccounts, edtDivisions, edtCurrencies, edtOrder, btnOK};
    CreateForm();
}

// Defined here and not in the header, where TppReport is only declared: unique_ptr needs the
// complete type to delete the report.
TfrmAccountR::~TfrmAccountR() = default;

// Index 1 orders by date, and the null keys mean all accounts and all departments. The currency is
// looked up for the start date, so datFrom must already hold its date.
void TfrmAccountR::FirstOpenDefaults()
{
    edtOrder->setCurrentIndex(1);
    edtAccounts->SetKeyValue(QVariant());
    edtDivisions->SetKeyValue(QVariant());
    edtCurrencies->SetKeyValue(LedgerBaseCurrencyId(Db(), Rules, datFrom->Date()));
}

void TfrmAccountR::FormShow()
{
    TfrmReportWindow::FormShow();
    // Without departments the department choice is not offered.
    const bool departments = HasOwnDivisions(Db());
    // The label goes with its box. BuildData later reads the box's hidden state to decide whether
    // the report shows its department parts.
    edtDivisions->setVisible(departments);
    if (QWidget* label = findChild<QWidget*>(QStringLiteral("lblDepartment")))
        label->setVisible(departments);
}

bool TfrmAccountR::CheckParameters()
{
    // An empty currency is the base currency of the first day: a currency is always chosen.
    return CheckBaseCurrencyPeriod(*this, edtCurrencies);
}

// May run again on the same window: the queries, the grid's columns and the "Rows" pipeline are
// made once and reused, while the rows, the layout and the labels are renewed on each run.
void TfrmAccountR::BuildData()
{
    TGeneralLedgerRequest request;
    request.From = datFrom->Date();
    request.To = datTo->Date();
    // An empty box gives key 0 through toInt. Whether one account was chosen is asked of
    // request.Account further down, not of the box.
    request.Account = LedgerAccountChoice(Db(), edtAccounts->KeyValue().toInt());
    request.DivisionId = edtDivisions->KeyValue().toInt();
    request.CurrencyId = edtCurrencies->KeyValue().toInt();
    request.OrderByDate = edtOrder->currentIndex() != 0;
    Ledger = ComputeGeneralLedger(Db(), Rules, request);

    // One row per line, and one for an account without lines, so that every account prints.
    std::vector<QVariantList> rows, lines;
    // All lines are scanned once per account, so within an account they keep the order they have
    // in Ledger.Lines. The cost grows with accounts times lines.
    for (const TGeneralLedgerAccount& account : Ledger.Accounts) {
        const std::optional<double> opening = Ledger.Opening(account), ending = Ledger.Ending(account);
        const bool debitSide = ShownOnDebitSide(account.TypeId);
        const TDebitCredit turnover = Ledger.Turnover(account.Id);
        // Puts a balance into one column of a debit and credit pair. With debitSide true an
        // opening of 100 fills OPENDEBIT and leaves OPENCREDIT empty. The account type picks the
        // column, not the sign, so a negative balance does not change sides; a missing balance
        // leaves both empty.
        const auto side = [&](const std::optional<double>& v, bool debitColumn) -> QVariant {
            return v && debitSide == debitColumn ? ReportAmountText(*v) : QString();
        };
        // The ten account values are repeated on every row of the account, in the order of the
        // columns ACCOUNTID to ENDCREDIT.
        const QVariantList head{account.Id,
                                account.Code,
                                account.Name,
                                account.TypeId,
                                side(opening, true),
                                side(opening, false),
                                ReportAmountText(turnover.Debit),
                                ReportAmountText(turnover.Credit),
                                side(ending, true),
                                side(ending, false)};
        bool any = false;
        for (const TGeneralLedgerLine& line : Ledger.Lines) {
            if (line.AccountId != account.Id)
                continue;
            any = true;
            const double credit = line.Credit;
            // KIND 1 marks a real line. One kind, ten account values and eight line values make
            // 19, matching by position the 19 columns declared for rAccountR below; a change to
            // one list needs the same change in the other.
            rows.push_back(QVariantList{1} + head +
                           QVariantList{line.DivisionCode, line.BatchCode, line.BatchNo,
                                        DateToStr(line.BatchDate), line.DocNo, line.EntryMemo,
                                        ReportAmountText(line.Debit), ReportAmountText(credit)});
            // Debit and credit stay numbers here, since the grid's table declares them REAL and
            // its footer sums them.
            lines.push_back({line.AccountCode, line.DivisionCode, line.BatchCode, line.BatchNo,
                             DateToStr(line.BatchDate), line.DocNo, line.EntryMemo, line.Debit, credit});
        }
        // KIND 0 marks an account without lines. Eight empty values stand in for the line columns,
        // so the row is as long as the others.
        if (!any)
            rows.push_back(QVariantList{0} + head + QVariantList{{}, {}, {}, {}, {}, {}, {}, {}});
    }
    if (!queRows)
        queRows = new TQuery(nullptr, this);
    FillMemoryTable(
        *queRows, QStringLiteral("rAccountR"),
        {QStringLiteral("KIND INTEGER"), QStringLiteral("ACCOUNTID INTEGER"), QStringLiteral("CODE TEXT"),
         QStringLiteral("NAME TEXT"), QStringLiteral("TYPEID INTEGER"), QStringLiteral("OPENDEBIT TEXT"),
         QStringLiteral("OPENCREDIT TEXT"), QStringLiteral("TURNDEBIT TEXT"),
         QStringLiteral("TURNCREDIT TEXT"), QStringLiteral("ENDDEBIT TEXT"), QStringLiteral("ENDCREDIT TEXT"),
         QStringLiteral("DIVISIONCODE TEXT"), QStringLiteral("BATCHCODE TEXT"),
         QStringLiteral("BATCHNO INTEGER"), QStringLiteral("BATCHDATE TEXT"), QStringLiteral("DOCNO TEXT"),
         QStringLiteral("MEMO TEXT"), QStringLiteral("DEBIT TEXT"), QStringLiteral("CREDIT TEXT")},
        rows);
    // This query has no member of its own and is found again by object name among the window's
    // children. The name searched and the name set must stay the same, or every run would make
    // another query while the grid stayed bound to the first.
    auto* queLines = findChild<TQuery*>(QStringLiteral("queLines"));
    if (!queLines) {
        queLines = new TQuery(nullptr, this);
        queLines->setObjectName(QStringLiteral("queLines"));
    }
    FillMemoryTable(*queLines, QStringLiteral("rAccountRLines"),
                    {QStringLiteral("ACCOUNTCODE TEXT"), QStringLiteral("DIVISIONCODE TEXT"),
                     QStringLiteral("BATCHCODE TEXT"), QStringLiteral("BATCHNO INTEGER"),
                     QStringLiteral("BATCHDATE TEXT"), QStringLiteral("DOCNO TEXT"),
                     QStringLiteral("ENTRYMEMO TEXT"), QStringLiteral("DEBIT REAL"),
                     QStringLiteral("CREDIT REAL")},
                    lines);
    // The missing data source tells the first run. Without this test a second run would add the
    // columns and both sums again.
    if (!cxGrid1->DataSource()) {
        cxGrid1->SetDataSource(new TDataSource(queLines, this));
        const struct {
            const char* Field;
            const char* Caption;
        } columns[] = {{"ACCOUNTCODE", "Account"},
                       {"DIVISIONCODE", "Dep."},
                       {"BATCHCODE", "Tr. Code"},
                       {"BATCHNO", "Tr. No"},
                       {"BATCHDATE", "Date"},
                       {"DOCNO", "Document"},
                       {"ENTRYMEMO", "Transaction Description"},
                       {"DEBIT", "Debit"},
                       {"CREDIT", "Credit"}};
        for (const auto& c : columns)
            cxGrid1->AddColumn(QStringLiteral("col") + QLatin1String(c.Field), QLatin1String(c.Field),
                               Translate(QLatin1String(c.Caption)));
        cxGrid1->AddSummary({TSummaryKind::skSum, QStringLiteral("DEBIT"), {}, QStringLiteral("0.00")});
        cxGrid1->AddSummary({TSummaryKind::skSum, QStringLiteral("CREDIT"), {}, QStringLiteral("0.00")});
    }

    repAccountR->ClearLayout();
    for (const auto& p : repAccountR->Pipelines())
        if (p->UserName() == QLatin1String("Rows"))
            p->SetDataSet(queRows);
    // A pipeline is added only when the loop above had none to point at queRows, so repeated runs
    // do not pile up pipelines of one name.
    if (!repAccountR->FindPipeline(QStringLiteral("Rows")))
        repAccountR->AddPipeline(QStringLiteral("Rows"), queRows);
    TppEventRegistry handlers;
    // Reads the current row of queRows as the band is about to print, and sets Visible both ways
    // so that a band hidden for one account returns for the next. The cast is unchecked: a layout
    // may tie this name to a band only.
    handlers.Notify[QStringLiteral("AccountRDetailBeforePrint")] = [this](TppObject* sender) {
        // The row that stands for an account without lines prints no line.
        static_cast<TppBand*>(sender)->Visible =
            queRows->FieldByName(QStringLiteral("KIND"))->AsInteger() == 1;
    };
    // The handlers must be filled before this call, which receives them with the layout, and the
    // labels below must be set after it.
    LoadLayout(*repAccountR, QStringLiteral("AccountR.json"), handlers);

    const TDebitCredit total = Ledger.Total();
    SetLabel(QStringLiteral("lblPeriodValue"), DateToStr(request.From) + QLatin1Char(' ') +
                                                   Translate(QStringLiteral("to")) + QLatin1Char(' ') +
                                                   DateToStr(request.To));
    // For a chosen account, the box's text and the name from the table are joined, as in "1000 -
    // Bank".
    SetLabel(QStringLiteral("lblAccountValue"),
             request.Account.Chosen()
                 ? edtAccounts->Text() + QStringLiteral(" - ") +
                       Db().ExecuteScalar(QStringLiteral("select NAME from ACCOUNTS where ID = ?"),
                                          {request.Account.Id})
                           .toString()
                 : Translate(QStringLiteral("All accounts")));
    SetLabel(
        QStringLiteral("lblDepartmentValue"),
        request.DivisionId > 0
            ? Db().ExecuteScalar(QStringLiteral("select CODE || ' - ' || NAME from DIVISIONS where ID = ?"),
                                 {request.DivisionId})
                  .toString()
            : Translate(QStringLiteral("All departments")));
    SetLabel(
        QStringLiteral("lblCurrencyValue"),
        Db().ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"), {request.CurrencyId})
            .toString());
    SetLabel(QStringLiteral("lblOrderValue"), edtOrder->currentText());
    SetLabel(QStringLiteral("lblTotalDebit"), ReportAmountText(total.Debit));
    SetLabel(QStringLiteral("lblTotalCredit"), ReportAmountText(total.Credit));
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
    // isHidden tells the box's own state as FormShow set it; isVisible would also be false
    // whenever a parent is not on screen.
    const bool departments = !edtDivisions->isHidden();
    for (const char* name : {"lblDepartment", "lblDepartmentValue", "lblDepCaption", "lblDepCaption2"})
        if (TppComponent* c = repAccountR->FindComponent(QLatin1String(name)))
            c->Visible = departments;
}

QWidget* TfrmAccountR::Grid()
{
    return cxGrid1;
}

// A name the layout does not have is passed over, so a layout may leave out labels it does not
// need.
void TfrmAccountR::SetLabel(const QString& name, const QString& text)
{
    if (TppComponent* c = repAccountR->FindComponent(name))
        c->Text = text;
}

// The factory runs when the window is asked for, not at registration, so Data and its database
// need to exist only by then.
void RegisterAccountR()
{
    RegisterWindowFactory(QStringLiteral("frmAccountR"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmAccountR(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
