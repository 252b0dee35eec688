/*
 * Computes the transactions journal once per run and shows it two ways, as a printed report and as
 * a spreadsheet grid. CheckParameters makes sure a currency is chosen, and BuildData then turns
 * the parameter boxes into a request, keeps the result in Transactions and writes one row per line
 * to a memory table. The grid and the report's Rows pipeline both read that table through queRows.
 * The labels are filled last, since they are looked up by name in the layout just loaded.
 */
#include "reports/statements/fDayR.h"
#include "reports/fReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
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
#include <set>

// The boxes, the hidden grid and the still empty report are made before CreateForm is called, so
// they exist when the form is set up.
TfrmDayR::TfrmDayR(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmReportWindow(owner, ReportsRow(QStringLiteral("frmDayR")), db, std::move(host))
{
    edtBatchCode = AddLookup(
        QStringLiteral("edtBatchCode"), QStringLiteral("lblBatchCode"), QStringLiteral("Transaction Code:"),
        QStringLiteral("select ID, CODE, NAME from BATCHCODES order by CODE"), QStringLiteral("f1"));
    edtCurrencies = AddBaseCurrencyLookup();
    edtOrder = new QComboBox(Params->parentWidget());
    edtOrder->setObjectName(QStringLiteral("edtOrder"));
    // The position in this list is what BuildData sends as request.Order, 0 for the date and 1 for
    // the transaction code, so the items cannot be reordered here alone.
    edtOrder->addItems({Translate(QStringLiteral("Date")), Translate(QStringLiteral("Transaction Code"))});
    AddParamRow(QStringLiteral("lblOrder"), QStringLiteral("Order:"), edtOrder);
    // The choice is kept as its translated text, not as an index. If the text is not in the list,
    // for instance because it was kept under another language, findText gives -1 and max turns
    // that into 0, the date order.
    Keep(
        QStringLiteral("edtOrder.Text"), [this] { return edtOrder->currentText(); },
        [this](const QString& v) { edtOrder->setCurrentIndex(std::max(0, edtOrder->findText(v))); });
    cxGrid1 = new TDBGrid(this, QStringLiteral("cxGrid1"));
    cxGrid1->hide();
    repDayR = std::make_unique<TppReport>(QStringLiteral("repDayR"));
    // The currency box is not part of the Enter walk.
    EnterWalkOrder = {datFrom, datTo, edtBatchCode, edtOrder, btnOK};
    CreateForm();
}

// Defined here because the header only forward-declares TppReport, and the unique_ptr needs the
// complete type to delete it.
TfrmDayR::~TfrmDayR() = default;

// A null batch code stands for all codes: BuildData reads it as 0. The base currency is looked up
// for the start date, so datFrom must hold its value before this runs.
void TfrmDayR::FirstOpenDefaults()
{
    edtOrder->setCurrentIndex(0);
    edtBatchCode->SetKeyValue(QVariant());
    edtCurrencies->SetKeyValue(LedgerBaseCurrencyId(Db(), Rules, datFrom->Date()));
}

// Refuses nothing. It only replaces an empty currency with the base currency of the start date, as
// BuildData would otherwise ask for currency 0.
bool TfrmDayR::CheckParameters()
{
    if (edtCurrencies->KeyValue().isNull())
        edtCurrencies->SetKeyValue(LedgerBaseCurrencyId(Db(), Rules, datFrom->Date()));
    return true;
}

void TfrmDayR::BuildData()
{
    TTransactionsRequest request;
    request.From = datFrom->Date();
    request.To = datTo->Date();
    // A null key converts to 0, which the label code below treats as no choice.
    request.BatchCodeId = edtBatchCode->KeyValue().toInt();
    request.CurrencyId = edtCurrencies->KeyValue().toInt();
    request.Order = edtOrder->currentIndex();
    Transactions = ComputeTransactions(Db(), Rules, request);

    // A batch's rate shows when it is not 1; document amounts show for entries of another currency.
    std::vector<QVariantList> rows;
    // The first line met of a batch decides the rate printed for the batch. The comparison is made
    // on the formatted text, so a rate written as "1" is stored as an empty string, while 1.25 is
    // stored as its text. The empty entry still counts as present and is not worked out again.
    std::map<int, QString> rates;
    for (const TTransactionLine& line : Transactions.Lines)
        if (!rates.count(line.BatchId))
            rates[line.BatchId] = FloatToStr(line.CurrencyRate) == QLatin1String("1")
                                      ? QString()
                                      : FloatToStr(line.CurrencyRate);
    for (const TTransactionLine& line : Transactions.Lines) {
        // With a report in currency 1, a line in currency 2 fills the three document columns,
        // while a line in currency 1 leaves them blank.
        const bool other = line.CurrencyId != request.CurrencyId;
        const TDebitCredit& batch = Transactions.BatchTotals[line.BatchId];
        // The values go in by position and must follow the column list given to FillMemoryTable.
        // Batch fields and batch totals are repeated on each line of the batch. Debit and credit
        // appear twice, as formatted text for printing and as numbers at the end for the grid.
        rows.push_back(
            {line.BatchId, line.BatchCode, line.BatchNr, line.BatchDoc, DateToStr(line.BatchDate),
             rates[line.BatchId], line.AccountCode, line.DivisionCode, line.EntryMemo,
             other ? ReportAmountText(line.DebitCurrency) : QString(), other ? line.CurrencyCode : QString(),
             other ? ReportAmountText(line.CreditCurrency) : QString(), ReportAmountText(line.Debit),
             ReportAmountText(line.Credit), ReportAmountText(batch.Debit), ReportAmountText(batch.Credit),
             line.CurrencyRate, line.Debit, line.Credit});
    }
    // Made once and refilled on later runs, because the grid's data source and the report's
    // pipeline keep pointing at this object.
    if (!queRows)
        queRows = new TQuery(nullptr, this);
    FillMemoryTable(
        *queRows, QStringLiteral("rDayR"),
        {QStringLiteral("BATCHID INTEGER"), QStringLiteral("BATCHCODE TEXT"),
         QStringLiteral("BATCHNR INTEGER"), QStringLiteral("BATCHDOC TEXT"), QStringLiteral("BATCHDATE TEXT"),
         QStringLiteral("RATE TEXT"), QStringLiteral("ACCOUNTCODE TEXT"), QStringLiteral("DIVISIONCODE TEXT"),
         QStringLiteral("MEMO TEXT"), QStringLiteral("CURDEBIT TEXT"), QStringLiteral("CURCODE TEXT"),
         QStringLiteral("CURCREDIT TEXT"), QStringLiteral("DEBIT TEXT"), QStringLiteral("CREDIT TEXT"),
         QStringLiteral("BDEBIT TEXT"), QStringLiteral("BCREDIT TEXT"), QStringLiteral("CURRENCYRATE REAL"),
         QStringLiteral("DEBITAMOUNT REAL"), QStringLiteral("CREDITAMOUNT REAL")},
        rows);
    // The columns and sums are added on the first run only; a second pass would add them again.
    if (!cxGrid1->DataSource()) {
        cxGrid1->SetDataSource(new TDataSource(queRows, this));
        const struct {
            const char* Field;
            const char* Caption;
        } columns[] = {{"BATCHCODE", "Tr. Code"},      {"ACCOUNTCODE", "Account"}, {"BATCHNR", "Tr. No."},
                       {"DIVISIONCODE", "Department"}, {"BATCHDOC", "Document"},   {"MEMO", "Description"},
                       {"BATCHDATE", "Date"},          {"CURRENCYRATE", "Rate"},   {"DEBITAMOUNT", "Debit"},
                       {"CREDITAMOUNT", "Credit"}};
        for (const auto& c : columns)
            cxGrid1->AddColumn(QStringLiteral("col") + QLatin1String(c.Field), QLatin1String(c.Field),
                               Translate(QLatin1String(c.Caption)));
        // The sums use the REAL columns, as DEBIT and CREDIT hold formatted text.
        cxGrid1->AddSummary({TSummaryKind::skSum, QStringLiteral("DEBITAMOUNT"), {}, QStringLiteral("0.00")});
        cxGrid1->AddSummary(
            {TSummaryKind::skSum, QStringLiteral("CREDITAMOUNT"), {}, QStringLiteral("0.00")});
    }
    // The table has already been refilled, so the grid does not keep an earlier run's rows. The
    // report is left as it was, and HasData answers false.
    if (Transactions.Lines.empty())
        return;

    repDayR->ClearLayout();
    if (!repDayR->FindPipeline(QStringLiteral("Rows")))
        repDayR->AddPipeline(QStringLiteral("Rows"), queRows);
    // The layout has to be loaded before the labels are set, because SetLabel finds them among the
    // report's components.
    LoadLayout(*repDayR, QStringLiteral("DayR.json"), {});
    SetLabel(QStringLiteral("lblPeriodValue"), DateToStr(request.From) + QLatin1Char(' ') +
                                                   Translate(QStringLiteral("to")) + QLatin1Char(' ') +
                                                   DateToStr(request.To));
    SetLabel(QStringLiteral("lblBatchCodeValue"), request.BatchCodeId > 0
                                                      ? edtBatchCode->Text()
                                                      : Translate(QStringLiteral("All Transaction Codes")));
    SetLabel(QStringLiteral("lblOrderValue"), edtOrder->currentText());
    SetLabel(QStringLiteral("lblTotalDebit"), ReportAmountText(Transactions.Total.Debit));
    SetLabel(QStringLiteral("lblTotalCredit"), ReportAmountText(Transactions.Total.Credit));
    SetLabel(
        QStringLiteral("lblEntries"),
        QStringLiteral("%1 %2").arg(Transactions.Lines.size()).arg(Translate(QStringLiteral("entries"))));
    SetLabel(QStringLiteral("lblTransactions"), QStringLiteral("%1 %2")
                                                    .arg(Transactions.Transactions)
                                                    .arg(Translate(QStringLiteral("transactions"))));
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
    // Only the department captions are switched here; the rows carry their division codes either
    // way.
    const bool departments = HasOwnDivisions(Db());
    for (const char* name : {"lblDepCaption", "lblDepCaption2"})
        if (TppComponent* c = repDayR->FindComponent(QLatin1String(name)))
            c->Visible = departments;
}

QWidget* TfrmDayR::Grid()
{
    return cxGrid1;
}

// A name the layout does not contain is passed over, so a layout may leave out any of these
// labels.
void TfrmDayR::SetLabel(const QString& name, const QString& text)
{
    if (TppComponent* c = repDayR->FindComponent(name))
        c->Text = text;
}

// Data is read when the window is opened, not when the factory is registered, so the database must
// be in place by the first opening.
void RegisterDayR()
{
    RegisterWindowFactory(QStringLiteral("frmDayR"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmDayR(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
