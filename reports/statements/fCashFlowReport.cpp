/*
 * Turns a period, a rounding, a currency and a rate into the printed cash-flow report and a
 * matching grid. The constructor builds the controls and the callbacks that store their values
 * before it calls CreateForm, and CheckParameters refuses unusable dates or rates. btnFlow1Click
 * lets ComputeCashFlowReport work out the figures, copies them into three memory tables and binds
 * the grids and report pipelines to these once. Later runs refill the same query objects, so those
 * bindings stay valid. The layout is loaded again for each run, and its labels are filled
 * afterwards because they are looked up in it.
 */
#include "reports/statements/fCashFlowReport.h"
#include "reports/fReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "reports/statements/fCashReportWindows.h"
#include "reports/statements/uLedgerReports.h"
#include "reports/statements/uLedgerSql.h"
#include "reports/statements/uStatementLines.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {

// The rows built in btnFlow1Click are positional, so their values must keep this order.
// SUMMARAHAVOOS holds the number for the grid, AMTEXT the same amount already formatted.
const QStringList FlowColumns = {QStringLiteral("ID INTEGER"),         QStringLiteral("NR TEXT"),
                                 QStringLiteral("DESCRIPTION TEXT"),   QStringLiteral("TYPEID INTEGER"),
                                 QStringLiteral("CONDITION INTEGER"),  QStringLiteral("STYLE INTEGER"),
                                 QStringLiteral("SUMMARAHAVOOS REAL"), QStringLiteral("AMTEXT TEXT")};
// Same positional rule as for FlowColumns. CASHFLOWID repeats the ID of the line a row belongs to
// and is the field the report joins on.
const QStringList DetailColumns = {QStringLiteral("CASHFLOWID INTEGER"),
                                   QStringLiteral("CASHFLOWCODE TEXT"),
                                   QStringLiteral("CASHFLOWDESC TEXT"),
                                   QStringLiteral("DATETEXT TEXT"),
                                   QStringLiteral("PAYMENTBATCHINFO TEXT"),
                                   QStringLiteral("PAYMENTBATCH TEXT"),
                                   QStringLiteral("CODENR TEXT"),
                                   QStringLiteral("ACCOUNTCODE TEXT"),
                                   QStringLiteral("DEBIT REAL"),
                                   QStringLiteral("CREDIT REAL"),
                                   QStringLiteral("SUMMA REAL"),
                                   QStringLiteral("DEBITTEXT TEXT"),
                                   QStringLiteral("CREDITTEXT TEXT"),
                                   QStringLiteral("SUMMATEXT TEXT")};
const QStringList CashColumns = {QStringLiteral("ACCOUNTID INTEGER"), QStringLiteral("CODE TEXT"),
                                 QStringLiteral("NAME TEXT"),         QStringLiteral("STARTBALANCE REAL"),
                                 QStringLiteral("ENDBALANCE REAL"),   QStringLiteral("BALANCE REAL"),
                                 QStringLiteral("BALANCETEXT TEXT")};

// The maximum over no matching period is null, which becomes 0 and so switches the archive check
// in CheckParameters off.
TDateTime CompanyLastArchivedEnd(TDatabase& db)
{
    const QVariant end =
        db.ExecuteScalar(QStringLiteral("select max(FINISH) from PERIODS where TRANSACTIONID > 0"));
    return end.isNull() ? 0 : LedgerDateOf(end);
}

} // namespace

TfrmCashFlowReport::TfrmCashFlowReport(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmReportWindow(owner, ReportsRow(QStringLiteral("frmCashFlowReport")), db, std::move(host))
{
    EscapeCloses = TEscapeCloses::Never;
    QWidget* parent = Params->parentWidget();
    edtType = new QComboBox(parent);
    edtType->setObjectName(QStringLiteral("edtType"));
    edtType->addItems({Translate(QStringLiteral("Summary")), Translate(QStringLiteral("Detailed"))});
    AddParamRow(QStringLiteral("lblType"), QStringLiteral("Type:"), edtType);
    edtRounding = new QComboBox(parent);
    edtRounding->setObjectName(QStringLiteral("edtRounding"));
    // The position in this list is passed on as the rounding constant, so the entries must stay in
    // the order crNone, crWithoutDigits, crThousands.
    edtRounding->addItems({Translate(QStringLiteral("No rounding")),
                           Translate(QStringLiteral("Without digits")),
                           Translate(QStringLiteral("In thousands"))});
    AddParamRow(QStringLiteral("lblRounding"), QStringLiteral("Rounding:"), edtRounding);
    // The type is stored as its index, which does not depend on the language of the captions. An
    // empty value leaves the choice alone, and a number out of range is clamped: "7" selects 1,
    // Detailed.
    Keep(
        QStringLiteral("f1.Text"), [this] { return QString::number(edtType->currentIndex()); },
        [this](const QString& v) {
            if (!v.isEmpty())
                edtType->setCurrentIndex(std::clamp(v.toInt(), 0, 1));
        });
    Keep(
        QStringLiteral("f2.Text"), [this] { return QString::number(edtRounding->currentIndex()); },
        [this](const QString& v) {
            if (!v.isEmpty())
                edtRounding->setCurrentIndex(std::clamp(v.toInt(), 0, 2));
        });
    edtCurrencies = AddBaseCurrencyLookup();
    edtCurrencies->OnChange = [this](TDBLookupBox*) { edtCurrenciesPropertiesChange(); };
    edtRate = new QLineEdit(QStringLiteral("1"), parent);
    edtRate->setObjectName(QStringLiteral("edtRate"));
    connect(edtRate, &QLineEdit::editingFinished, this, [this] { edtRatePropertiesValidate(); });
    AddParamRow(QStringLiteral("lblRate"), QStringLiteral("Rate:"), edtRate);
    // An empty stored rate comes back as "1", the rate that leaves amounts unchanged when they are
    // divided by it.
    Keep(
        QStringLiteral("edtRate.Text"), [this] { return edtRate->text(); },
        [this](const QString& v) { edtRate->setText(v.isEmpty() ? QStringLiteral("1") : v); });
    // isVisibleTo tells whether the field would show if the window did, so the answer is also
    // right while the window itself is hidden; isVisible would give false then.
    Keep(
        QStringLiteral("edtRate.Visible"),
        [this] { return edtRate->isVisibleTo(this) ? QStringLiteral("1") : QStringLiteral("0"); },
        [this](const QString& v) {
            edtRate->setVisible(v == QLatin1String("1"));
            if (auto* label = findChild<QLabel*>(QStringLiteral("lblRate")))
                label->setVisible(v == QLatin1String("1"));
        });
    lblsettings = new QLabel(
        QStringLiteral("<a href=\"settings\">%1</a>").arg(Translate(QStringLiteral("Report settings"))),
        parent);
    lblsettings->setObjectName(QStringLiteral("lblsettings"));
    // The link works only when the window's parent is the main window; under another parent the
    // cast gives null and a click does nothing.
    connect(lblsettings, &QLabel::linkActivated, this, [this] {
        if (auto* main = dynamic_cast<TfrmMain*>(parentWidget()))
            main->RunCommand(QStringLiteral("menCashFlowDescClick"));
    });
    AddParamRow(QStringLiteral("lblSettingsRow"), QString(), lblsettings);
    cxGrid1 = new TDBGrid(this, QStringLiteral("cxGrid1"));
    cxGrid1->hide();
    cxDetails = new TDBGrid(this, QStringLiteral("cxDetails"));
    cxDetails->hide();
    Layout = std::make_unique<TppReport>(QStringLiteral("repFlow1"));
    LastArchivedEnd = [this] { return CompanyLastArchivedEnd(Db()); };
    CreateForm();
    // Connected once the stored type is in: the handler does nothing while the window is created.
    FLastType = edtType->currentIndex();
    connect(edtType, &QComboBox::currentIndexChanged, this, [this] { edtTypePropertiesChange(); });
}

TfrmCashFlowReport::~TfrmCashFlowReport() = default;

void TfrmCashFlowReport::FirstOpenDefaults()
{
    edtType->setCurrentIndex(0);
    edtRounding->setCurrentIndex(crNone);
    edtCurrencies->SetKeyValue(LedgerBaseCurrencyId(Db(), Rules, datFrom->Date()));
    edtRate->setText(QStringLiteral("1"));
    // Called directly so that the rate field and its label match the base currency just set,
    // without relying on SetKeyValue to raise OnChange.
    edtCurrenciesPropertiesChange();
}

void TfrmCashFlowReport::DropMemoryTables()
{
    TfrmReportWindow::DropMemoryTables();
    DropCashFlowTables(Db());
}

// With no currency chosen, the rate and its visibility stay as they are. The base currency is
// looked up for date from, so the same currency may count as base for one period and not for
// another. Choosing the base forces the rate to 1, because the field is then hidden and an old
// rate would still divide the amounts.
void TfrmCashFlowReport::edtCurrenciesPropertiesChange()
{
    if (edtCurrencies->KeyValue().isNull())
        return;
    const bool base = edtCurrencies->KeyValue().toInt() == LedgerBaseCurrencyId(Db(), Rules, datFrom->Date());
    if (base)
        edtRate->setText(QStringLiteral("1"));
    edtRate->setVisible(!base);
    if (auto* label = findChild<QLabel*>(QStringLiteral("lblRate")))
        label->setVisible(!base);
}

// Going from Summary to Detailed (0 to 1) refills the picker; going back (1 to 0) only records the
// type, so the next switch to Detailed refills it again. If Detailed was the stored type, the
// first change to Summary refills nothing.
void TfrmCashFlowReport::edtTypePropertiesChange()
{
    if (FLastType != 1 && QuickPeriod) {
        QuickPeriod->FillChoices(QStringLiteral("CASHFLOWREPORT-GENERAL"));
        QuickPeriod->ApplyChoice();
    }
    FLastType = edtType->currentIndex();
}

void TfrmCashFlowReport::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (EnterWalk(key, {edtType, datFrom, datTo, edtRounding, edtCurrencies, edtRate, btnOK})) {
        handled = true;
        return;
    }
    TfrmReportWindow::FormKeyDown(key, handled);
}

// A decimal comma is accepted: "1,25" is tested as 1.25. The replacement works on a copy, so the
// field keeps the comma the user typed. Empty text fails the conversion and becomes 1, while "0"
// and "-2" are numbers and stay for CheckParameters to refuse.
void TfrmCashFlowReport::edtRatePropertiesValidate()
{
    bool ok = false;
    QString(edtRate->text()).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok)
        edtRate->setText(QStringLiteral("1"));
}

// The checks run in order and the first failure ends them, so the user sees one problem at a time.
// Both dates must be filled before the later checks compare them or look up currencies by period.
bool TfrmCashFlowReport::CheckParameters()
{
    if (datFrom->Date() == EmptyDate || datTo->Date() == EmptyDate) {
        ShowInMessageWindow(
            Data ? Data->TranslateText(QStringLiteral("Please fill in all date fields for the report"),
                                       QStringLiteral("Main"))
                 : QStringLiteral("Please fill in all date fields for the report"));
        return false;
    }
    if (!CheckBaseCurrencyPeriod(*this, edtCurrencies))
        return false;
    const TDateTime archived = LastArchivedEnd ? LastArchivedEnd() : 0;
    // The start must lie after the archived end, not on it: with an archive ending on 31 December,
    // a start on 31 December is refused and 1 January passes. A value of 1 or less counts as no
    // archive.
    if (archived > 1 && !(archived < datFrom->Date())) {
        const QString text = QStringLiteral("Period start date must be greater than finish date of the last "
                                            "archived period");
        ShowInMessageWindow((Data ? Data->TranslateText(text, QStringLiteral("Main")) : text) +
                            QStringLiteral(" (") + DateToStr(archived) + QStringLiteral(")"));
        return false;
    }
    // Every amount is divided by the rate: none of 0 or below.
    edtRatePropertiesValidate();
    // The comparison is negated so that a NaN, for which every comparison is false, is refused
    // along with zero and negative rates.
    if (!(CashFlowRate(edtRate->text()) > 0)) {
        ShowInMessageWindow(Translate(QStringLiteral("The rate must be greater than zero")));
        return false;
    }
    return true;
}

// Only formats: the rounding choice reaches the calculation through the request, and nothing is
// scaled here. A line without an amount gives empty text, which keeps it apart from a line whose
// amount is 0.
QString TfrmCashFlowReport::AmountText(const std::optional<double>& value) const
{
    if (!value)
        return {};
    return edtRounding->currentIndex() == crNone
               ? ReportAmountText(*value)
               : FormatFloat(QStringLiteral("# ### ##0;-# ### ##0"), *value);
}

// A name the loaded layout lacks is skipped, so one list of labels can serve both the summary and
// the detailed layout.
void TfrmCashFlowReport::SetLabel(const QString& name, const QString& text)
{
    if (TppComponent* c = Layout->FindComponent(name))
        c->Text = text;
}

QWidget* TfrmCashFlowReport::Grid()
{
    return edtType->currentIndex() == 1 ? cxDetails : cxGrid1;
}

// Row sets are built first, then the memory tables, the grids, the pipelines, the layout and its
// labels. Each stage uses the one before it, so the order matters.
void TfrmCashFlowReport::btnFlow1Click()
{
    TCashFlowRequest request;
    request.Period = {datFrom->Date(), datTo->Date()};
    request.RateText = edtRate->text();
    request.Rounding = edtRounding->currentIndex();
    Flow = ComputeCashFlowReport(Db(), Rules, request);
    // Abort raises an exception, so a formula error ends the run before the tables, grids or
    // layout are touched. Flow already holds the failed result by then.
    if (!Flow.Ok) {
        ShowInMessageWindow(Translate(QStringLiteral("Error found in the cashflow description formula")));
        Abort();
    }
    const bool detailed = edtType->currentIndex() == 1;
    std::vector<QVariantList> lines;
    // The line with Id 9999 gets its description from the translations instead of the calculated
    // line. A missing amount is stored as null with empty text, not as 0.
    for (const TCashFlowLine& l : Flow.Lines) {
        const QString description =
            l.Id == 9999 ? Translate(QStringLiteral("Cash Account Change")) : l.Description;
        lines.push_back({l.Id, l.Nr, description, l.TypeId, l.Condition, l.Style,
                         l.Amount ? QVariant(*l.Amount) : QVariant(), AmountText(l.Amount)});
    }
    std::vector<QVariantList> details;
    // Rows without a cash-flow line are left out: the details join to their line by CASHFLOWID, so
    // they would have no line to print under.
    for (const TCashFlowRow& r : Flow.Details) {
        if (!r.CashFlowId)
            continue;
        // Code "AB" with number 12 gives "AB - 12". The cut to 25 characters takes from the end,
        // so a long code shortens or drops the number.
        const QString codeNr = (r.Code + QStringLiteral(" - ") + QString::number(r.Nr)).left(25);
        // PAYMENTBATCH, the sixth value, is a single space when the batch info equals the code,
        // since CODENR already shows that code; PAYMENTBATCHINFO keeps the full text.
        details.push_back({*r.CashFlowId, r.CashFlowCode, r.CashFlowDesc, DateToStr(r.Date),
                           r.PaymentBatchInfo,
                           r.PaymentBatchInfo != r.Code ? r.PaymentBatchInfo : QStringLiteral(" "), codeNr,
                           r.AccountCode, r.Debit, r.Credit, r.Summa, ReportAmountText(r.Debit),
                           ReportAmountText(r.Credit), ReportAmountText(r.Summa)});
    }
    std::vector<QVariantList> cash;
    for (const TCashAccountChange& c : Flow.CashAccounts)
        cash.push_back({c.AccountId, c.Code, c.Name, c.StartBalance, c.EndBalance, c.Balance,
                        ReportAmountText(c.Balance)});
    // Created on the first run and owned by the window. They must not be replaced later, because
    // the data sources and pipelines set up below keep pointing to these objects.
    if (!tblFlow1) {
        tblFlow1 = new TQuery(nullptr, this);
        qDetails1 = new TQuery(nullptr, this);
        qMuutus = new TQuery(nullptr, this);
    }
    FillMemoryTable(*tblFlow1, QStringLiteral("flow1"), FlowColumns, lines);
    FillMemoryTable(*qDetails1, QStringLiteral("qDetails1"), DetailColumns, details);
    FillMemoryTable(*qMuutus, QStringLiteral("qMuutus"), CashColumns, cash);

    // Both grids are bound in the same step, so the first one's data source tells for both.
    // Without this check each run would add the columns again.
    if (!cxGrid1->DataSource()) {
        cxGrid1->SetDataSource(new TDataSource(tblFlow1, this));
        cxGrid1->AddColumn(QStringLiteral("colDescription"), QStringLiteral("DESCRIPTION"),
                           Translate(QStringLiteral("Description")));
        cxGrid1->AddColumn(QStringLiteral("colSum"), QStringLiteral("SUMMARAHAVOOS"),
                           Translate(QStringLiteral("Sum")));
        cxDetails->SetDataSource(new TDataSource(qDetails1, this));
        const struct {
            const char* Name;
            const char* Field;
            const char* Caption;
        } columns[] = {
            {"colCode", "CASHFLOWCODE", "Code"}, {"colDescription", "CASHFLOWDESC", "Description"},
            {"colDate", "DATETEXT", "Date"},     {"colPaymentBatch", "PAYMENTBATCHINFO", "Payment Batch"},
            {"colBatch", "CODENR", "Batch"},     {"colAccount", "ACCOUNTCODE", "Account"},
            {"colDebit", "DEBIT", "Debit"},      {"colCredit", "CREDIT", "Credit"},
            {"colSum", "SUMMA", "Sum"}};
        for (const auto& c : columns)
            cxDetails->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field),
                                 Translate(QLatin1String(c.Caption)));
    }

    Layout->ClearLayout();
    // Asked after ClearLayout, so the pipelines are added only if the report does not have them.
    if (!Layout->FindPipeline(QStringLiteral("Flow"))) {
        Layout->AddPipeline(QStringLiteral("Flow"), tblFlow1);
        TppDBPipeline* rows = Layout->AddPipeline(QStringLiteral("Details"), qDetails1);
        // Master and detail: while the Flow line with ID 12 prints, Details yields only the rows
        // whose CASHFLOWID is 12. Cash has no such link, so its rows belong to no single line.
        rows->MasterPipeline = Layout->FindPipeline(QStringLiteral("Flow"));
        rows->MasterFields = QStringLiteral("ID");
        rows->DetailFields = QStringLiteral("CASHFLOWID");
        Layout->AddPipeline(QStringLiteral("Cash"), qMuutus);
    }
    TppEventRegistry handlers;
    // Reads the current record of tblFlow1, so it depends on the report moving that table to the
    // line about to print. It has to be in the registry before LoadLayout, which receives the
    // handlers together with the layout.
    handlers.Notify[QStringLiteral("FlowRowBeforePrint")] = [this](TppObject*) {
        // The line's style; a rule under every line but the Empty ones, none in a PDF.
        const int type = tblFlow1->FieldByName(QStringLiteral("TYPEID"))->AsInteger();
        const int style = tblFlow1->FieldByName(QStringLiteral("STYLE"))->AsInteger();
        if (TppComponent* line = Layout->FindComponent(QStringLiteral("linSeparator")))
            line->Visible = type != ltEmpty && Layout->DeviceType != ppDevice::PDF;
        for (const char* name : {"txtDescription", "txtAmount"})
            if (TppComponent* c = Layout->FindComponent(QLatin1String(name))) {
                // Style 1 is italic, 2 bold, 3 both, and other values plain. Both flags are
                // assigned for each line, otherwise a bold line would leave the next plain one
                // bold.
                c->Font.Italic = style == 1 || style == 3;
                c->Font.Bold = style == 2 || style == 3;
            }
    };
    LoadLayout(*Layout, detailed ? QStringLiteral("CashFlowDetailed.json") : QStringLiteral("CashFlow.json"),
               handlers);
    const QString code = edtCurrencies->Text();
    // In thousands, the currency is shown with its unit, for example "1 000 EUR"; otherwise the
    // code stands alone.
    SetLabel(QStringLiteral("lblCurrencyValue"),
             edtRounding->currentIndex() == crThousands ? QStringLiteral("1 000 ") + code : code);
    SetLabel(QStringLiteral("lblRateValue"), edtRate->text());
    SetLabel(QStringLiteral("lblDateFrom"), DateToStr(datFrom->Date()));
    SetLabel(QStringLiteral("lblDateTo"), DateToStr(datTo->Date()));
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
}

// Data is read when the window is opened, not at registration, so the database must exist by then.
// The main window becomes the owner, which the settings link relies on.
void RegisterCashFlowReport()
{
    RegisterWindowFactory(QStringLiteral("frmCashFlowReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmCashFlowReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
