/*
 * Builds the debt summary of customers or vendors as rows of finished text and prints them through
 * one report layout. The constructor adds the choices to the frame's parameters, CheckParameters
 * refuses a report date that the archive rules out, and BuildData turns the choices into a
 * request, keeps the computed lines in Summary, copies them into a memory table and then loads and
 * labels the layout. The computation's working tables carry a prefix that belongs to this window,
 * and both DropMemoryTables and the destructor use it to remove them.
 */
#include "reports/partners/fDebtReport.h"
#include "reports/fReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "reports/partners/fDebtReportCommon.h"

#include <QComboBox>
#include <QGridLayout>
#include <map>

namespace {

QString WindowName(TOpenItemSide side)
{
    return side == TOpenItemSide::Customers ? QStringLiteral("frmSalesDebReport")
                                            : QStringLiteral("frmPurchaseDebReport");
}

} // namespace

// CreateForm runs last, when the group lookup, the type box and ppDeb exist, because the overrides
// of this class use them without creating them. For customers edtType stays null, so each later
// use tests it first.
TfrmDebReport::TfrmDebReport(QWidget* owner, TDatabase& db, TReportHost host, TOpenItemSide side)
    : TfrmReportWindow(owner, ReportsRow(WindowName(side)), db, std::move(host)), Side(side)
{
    EscapeCloses = TEscapeCloses::WhileWindowFocused;
    UseSingleReportDate(*this);
    const bool customers = side == TOpenItemSide::Customers;
    // The lookup lists groups of type 2 for customers and type 1 for vendors.
    edtGroups = AddLookup(
        QStringLiteral("edtGroups"), QStringLiteral("lblGroups"),
        customers ? QStringLiteral("Customer Group:") : QStringLiteral("Vendor Group:"),
        QStringLiteral("select ID, CODE, INFO as NAME from GROUPS where TYPEID = :TYPEID order by CODE"),
        QStringLiteral("f1"), {customers ? 2 : 1});
    if (!customers) {
        edtType = new QComboBox(Params->parentWidget());
        edtType->setObjectName(QStringLiteral("edtType"));
        for (const char* text : {"Purchase and Tax Debt", "Purchase Debt", "Tax Debt"})
            edtType->addItem(Data ? Data->TranslateText(QLatin1String(text), QStringLiteral("Main"))
                                  : QLatin1String(text));
        AddParamRow(QStringLiteral("lblType"), QStringLiteral("Type:"), edtType);
        // The type is kept as the item's index. A kept value is forced into 0 to 2, so "7" selects
        // the last item, and text that is no number reads as 0, the first.
        Keep(
            QStringLiteral("f2.Text"), [this] { return QString::number(edtType->currentIndex()); },
            [this](const QString& v) { edtType->setCurrentIndex(std::clamp(v.toInt(), 0, 2)); });
    }
    ppDeb = std::make_unique<TppReport>(QStringLiteral("ppDeb"));
    CreateForm();
}

TfrmDebReport::~TfrmDebReport()
{
    // The base destructor can no longer reach this class's DropMemoryTables override, so the
    // window's own tables are dropped here.
    DropOpenItemTables(Db(), OpenItemPrefix()); // errors ignored inside
}

QString TfrmDebReport::OpenItemPrefix() const
{
    // The window's own tables: memory.<base><serial>, so no other window reads them.
    return MemoryTable(Side == TOpenItemSide::Customers ? QStringLiteral("ARU") : QStringLiteral("OARU"))
               .mid(7) +
           QLatin1Char('_');
}

void TfrmDebReport::FormCreate()
{
    TfrmReportWindow::FormCreate();
    // The frame has made the picker only after the inherited FormCreate, so this line must follow
    // it.
    QuickPeriod->DateEdit = QuickPeriod->ToEdit;
}

void TfrmDebReport::FirstOpenDefaults()
{
    // A null key reads as 0 in BuildData, which stands for no group and hides the group labels.
    edtGroups->SetKeyValue(QVariant());
    if (edtType)
        edtType->setCurrentIndex(0);
}

bool TfrmDebReport::CheckParameters()
{
    return CheckReportDateAgainstArchive(*this, datTo->Date());
}

void TfrmDebReport::DropMemoryTables()
{
    TfrmReportWindow::DropMemoryTables();
    DropOpenItemTables(Db(), OpenItemPrefix());
}

void TfrmDebReport::BuildData()
{
    TOpenItemRequest request;
    request.Date = datTo->Date();
    request.Side = Side;
    // The index is cast straight to the enum, so the items added in the constructor must stay in
    // the order of TVendorDebtType.
    request.DebtType = edtType ? TVendorDebtType(edtType->currentIndex()) : TVendorDebtType::BillsAndTax;
    request.Archive = true;
    request.GroupId = edtGroups->KeyValue().toInt();
    request.ArchiveBatchCode = ArchiveBatchCodeSetting(Db());
    request.Tables = OpenItemPrefix();
    request.OnStatement = Rules.OnStatement;
    Summary = ComputeDebtSummary(Db(), request);

    // A currency's footer: the sums of its lines.
    std::map<QString, TDebtSummaryRow> totals;
    // This pass must finish before rows are built, because each line carries the complete totals
    // of its currency. With EUR debts of 100 and 50, both EUR lines get 150 as their total.
    for (const TDebtSummaryRow& row : Summary) {
        TDebtSummaryRow& t = totals[row.CurrencyCode];
        t.Debt += row.Debt;
        t.Prepayment += row.Prepayment;
        t.NotDue += row.NotDue;
        t.Days1to7 += row.Days1to7;
        t.Days8to14 += row.Days8to14;
        t.Over14 += row.Over14;
    }
    std::vector<QVariantList> rows;
    for (const TDebtSummaryRow& row : Summary) {
        const TDebtSummaryRow& t = totals[row.CurrencyCode];
        rows.push_back({row.CurrencyCode, row.PartnerId, row.Company, ReportAmountText(row.Debt, true),
                        ReportAmountText(row.Prepayment, true), ReportAmountText(row.NotDue, true),
                        ReportAmountText(row.Days1to7, true), ReportAmountText(row.Days8to14, true),
                        ReportAmountText(row.Over14, true), ReportAmountText(t.Debt),
                        ReportAmountText(t.Prepayment), ReportAmountText(t.NotDue),
                        ReportAmountText(t.Days1to7), ReportAmountText(t.Days8to14),
                        ReportAmountText(t.Over14)});
    }
    if (!queDeb)
        queDeb = new TQuery(nullptr, this);
    // The columns must follow the order of the values above: three keys, six line amounts, then
    // the same six as totals with a leading T. Amounts are stored as text, so the layout cannot
    // sum them itself.
    QStringList columns = {QStringLiteral("CURRENCYCODE TEXT"), QStringLiteral("PARTNERID INTEGER"),
                           QStringLiteral("COMPANY TEXT")};
    for (const char* c : {"VOLASUMMA", "ETTEMAKS", "SAABUMATA", "K1K7", "K8K14", "YLE14", "TVOLASUMMA",
                          "TETTEMAKS", "TSAABUMATA", "TK1K7", "TK8K14", "TYLE14"})
        columns << QLatin1String(c) + QStringLiteral(" TEXT");
    FillMemoryTable(*queDeb, QStringLiteral("rDeb"), columns, rows);

    ppDeb->ClearLayout();
    // The query and its pipeline are made on the first run and reused by later ones.
    if (!ppDeb->FindPipeline(QStringLiteral("Rows")))
        ppDeb->AddPipeline(QStringLiteral("Rows"), queDeb);
    // The labels exist only once the layout is loaded; SetLabel skips a missing component
    // silently, so texts set earlier would be lost.
    LoadLayout(*ppDeb, QStringLiteral("DebtSummary.json"), {});
    const bool customers = Side == TOpenItemSide::Customers;
    SetLabel(QStringLiteral("lblTitle"), Translate(customers ? QStringLiteral("Customer Debts Summary Report")
                                                             : QStringLiteral("Payables Summary Report")));
    SetLabel(QStringLiteral("lblPartner"),
             Translate(customers ? QStringLiteral("Customer") : QStringLiteral("Vendor")));
    SetLabel(QStringLiteral("lblOver14"),
             Translate(customers ? QStringLiteral("14 + days") : QStringLiteral("14+ days")));
    SetLabel(QStringLiteral("lblFrom"), datTo->Text());
    const bool group = request.GroupId > 0;
    SetLabel(QStringLiteral("lblGroupTitle"),
             Translate(customers ? QStringLiteral("Customer Group:") : QStringLiteral("Vendor Group:")));
    SetLabel(QStringLiteral("lblGroupName"), group ? edtGroups->Text() : QString());
    for (const char* name : {"lblGroupTitle", "lblGroupName"})
        if (TppComponent* c = ppDeb->FindComponent(QLatin1String(name)))
            c->Visible = group;
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(QStringLiteral("lblDate"), DateTimeToStr(Now()));
}

void TfrmDebReport::SetLabel(const QString& name, const QString& text)
{
    if (TppComponent* c = ppDeb->FindComponent(name))
        c->Text = text;
}

void RegisterDebReports()
{
    // The names must equal those WindowName returns. Data is read when a window opens, not at
    // registration.
    RegisterWindowFactory(QStringLiteral("frmSalesDebReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmSalesDebReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmPurchaseDebReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmPurchaseDebReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
