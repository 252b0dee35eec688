/*
 * Lists customers' open items that are more than a given number of days past their deadline at one
 * report date. The dialog narrows the list by customer or group and sets the day limit and the
 * order. BuildData turns these into a request, has ComputeOpenItems fill Items, adds totals per
 * currency to each row and hands the rows to the report through an in-memory table. The
 * computation works in database tables named by OpenItemPrefix, which are dropped with the other
 * memory tables and again when the window is destroyed.
 */
#include "reports/partners/fSalesDebTermReport.h"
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
#include <QLineEdit>
#include <map>

TfrmSalesDebTermReport::TfrmSalesDebTermReport(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmReportWindow(owner, ReportsRow(QStringLiteral("frmSalesDebTermReport")), db, std::move(host))
{
    EscapeCloses = TEscapeCloses::WhileWindowFocused;
    // The report is taken at one date: the checks and the request read datTo and no start date.
    UseSingleReportDate(*this);
    edtGroups =
        AddLookup(QStringLiteral("edtGroups"), QStringLiteral("lblGroups"), QStringLiteral("Customer Group:"),
                  QStringLiteral("select ID, CODE, INFO as NAME from GROUPS where TYPEID = 2 order by CODE"),
                  QStringLiteral("f2"));
    edtCustomers =
        AddLookup(QStringLiteral("edtCustomers"), QStringLiteral("lblCustomers"), QStringLiteral("Customer:"),
                  QStringLiteral("select AUTOINC as ID, CUSTOMERNO as CODE, COMPANY as NAME from CONTACTS "
                                 "where RELATIONTYPE = 0 or RELATIONTYPE = 2 order by CUSTOMERNO"),
                  QStringLiteral("f1"));
    edtGroups->OnChange = [this](TDBLookupBox*) { edtGroupsPropertiesValidate(); };
    edtDays = new QLineEdit(QStringLiteral("5"), Params->parentWidget());
    edtDays->setObjectName(QStringLiteral("edtDays"));
    AddParamRow(QStringLiteral("lblDays"), QStringLiteral("Days exceeded:"), edtDays);
    // Qt emits editingFinished on Enter or when the field loses focus, so unusable text is
    // replaced as soon as the user leaves the field.
    connect(edtDays, &QLineEdit::editingFinished, this, [this] { edtDaysPropertiesValidate(); });
    // Restoring goes through setText, which does not emit editingFinished, so a kept text is not
    // checked until BuildData validates it.
    Keep(
        QStringLiteral("edtDays.Text"), [this] { return edtDays->text(); },
        [this](const QString& v) { edtDays->setText(v); });
    edtOrder = new QComboBox(Params->parentWidget());
    edtOrder->setObjectName(QStringLiteral("edtOrder"));
    edtOrder->addItems({Translate(QStringLiteral("Deadline")), Translate(QStringLiteral("Customer"))});
    AddParamRow(QStringLiteral("lblOrder"), QStringLiteral("Order:"), edtOrder);
    // The kept index is forced into the two entries: 7 becomes 1, -3 becomes 0, and text that is
    // no number reads as 0, the deadline order.
    Keep(
        QStringLiteral("edtOrder.ItemIndex"), [this] { return QString::number(edtOrder->currentIndex()); },
        [this](const QString& v) { edtOrder->setCurrentIndex(std::clamp(v.toInt(), 0, 1)); });
    ppDeb = std::make_unique<TppReport>(QStringLiteral("ppDeb"));
    CreateForm();
}

// The body runs while the base part still exists, so Db() and the table prefix can still be used
// here.
TfrmSalesDebTermReport::~TfrmSalesDebTermReport()
{
    DropOpenItemTables(Db(), OpenItemPrefix()); // errors ignored inside
}

// Drops the first seven characters of the name MemoryTable returns and adds an underscore. The
// run, DropMemoryTables and the destructor all take the prefix from here, so what is dropped
// matches what was created.
QString TfrmSalesDebTermReport::OpenItemPrefix() const
{
    return MemoryTable(QStringLiteral("bMEM")).mid(7) + QLatin1Char('_');
}

// The base runs first because QuickPeriod is dereferenced right after it. DateEdit is then pointed
// at the end field, in keeping with a report that has no start date.
void TfrmSalesDebTermReport::FormCreate()
{
    TfrmReportWindow::FormCreate();
    QuickPeriod->DateEdit = QuickPeriod->ToEdit;
}

void TfrmSalesDebTermReport::FirstOpenDefaults()
{
    edtOrder->setCurrentIndex(0);
    edtDays->setText(QStringLiteral("5"));
    edtGroups->SetKeyValue(QVariant());
    edtCustomers->SetKeyValue(QVariant());
}

// The open-item tables have their own prefix, so they are dropped in addition to those the base
// class handles.
void TfrmSalesDebTermReport::DropMemoryTables()
{
    TfrmReportWindow::DropMemoryTables();
    DropOpenItemTables(Db(), OpenItemPrefix());
}

// Surrounding spaces are ignored, so " 12 " gives 12. An empty field, "abc" and "2.5" all fail the
// conversion and give 5, while a negative whole number is returned as it is.
int TfrmSalesDebTermReport::edtDaysPropertiesValidate()
{
    bool ok = false;
    const int n = edtDays->text().trimmed().toInt(&ok);
    if (ok)
        return n;
    edtDays->setText(QStringLiteral("5"));
    return 5;
}

// The null test matters: without it, emptying the group would also wipe out a customer chosen on
// its own.
void TfrmSalesDebTermReport::edtGroupsPropertiesValidate()
{
    if (!edtGroups->KeyValue().isNull())
        edtCustomers->SetKeyValue(QVariant());
}

// Up to 11 characters stay whole. The 12 characters 123456789012 become ...456789012, and any
// longer number also ends up 12 characters wide.
QString TfrmSalesDebTermReport::DocumentNumberText(const QString& nr)
{
    return nr.size() > 11 ? QStringLiteral("...") + nr.right(9) : nr;
}

bool TfrmSalesDebTermReport::CheckParameters()
{
    return CheckReportDateAgainstArchive(*this, datTo->Date());
}

void TfrmSalesDebTermReport::BuildData()
{
    TOpenItemRequest request;
    request.Date = datTo->Date();
    request.Side = TOpenItemSide::Customers;
    request.Archive = true;
    // An empty lookup converts to 0, which stands for no customer here and in the labels below.
    request.PartnerId = edtCustomers->KeyValue().toInt();
    // The group counts only when no customer is chosen.
    request.GroupId = request.PartnerId > 0 ? 0 : edtGroups->KeyValue().toInt();
    // Validated once more, since the field may hold kept or unfinished text. The one result serves
    // both the request and the title, so the two cannot disagree.
    const int overdueDays = edtDaysPropertiesValidate();
    request.OverdueMoreThan = overdueDays;
    request.Tables = OpenItemPrefix();
    request.OnStatement = Rules.OnStatement;
    const bool byDeadline = edtOrder->currentIndex() == 0;
    Items = ComputeOpenItems(Db(), request,
                             byDeadline ? TOpenItemOrder::CurrencyDeadlineCompany
                                        : TOpenItemOrder::CurrencyCompanyDeadline);

    // Totals need a full pass of their own, because each row below carries the finished sums of
    // its currency. Two EUR items of 100 and 50 with 40 and 50 open both get 150 and 90.
    std::map<QString, std::pair<double, double>> totals; // per currency: amount, unpaid
    for (const TOpenItem& item : Items) {
        totals[item.CurrencyCode].first += item.Summa;
        totals[item.CurrencyCode].second += item.Open();
    }
    std::vector<QVariantList> rows;
    for (const TOpenItem& item : Items) {
        const auto& t = totals[item.CurrencyCode];
        // An item without an overdue value counts as 0 days, and anything below 1 prints as blank.
        const int days = item.Overdue.value_or(0);
        // The ten values follow the column list given to FillMemoryTable below; a change to one
        // needs the same change to the other.
        rows.push_back({item.CurrencyCode, item.Company, DocumentNumberText(item.Nr),
                        item.TransDate ? DateToStr(item.TransDate) : QString(),
                        item.Deadline ? DateToStr(item.Deadline) : QString(), ReportAmountText(item.Summa),
                        ReportAmountText(item.Open()), days >= 1 ? QString::number(days) : QString(),
                        ReportAmountText(t.first), ReportAmountText(t.second)});
    }
    if (!queDeb)
        queDeb = new TQuery(nullptr, this);
    FillMemoryTable(*queDeb, QStringLiteral("rDebTerm"),
                    {QStringLiteral("CURRENCYCODE TEXT"), QStringLiteral("COMPANY TEXT"),
                     QStringLiteral("NR TEXT"), QStringLiteral("TRANSDATE TEXT"),
                     QStringLiteral("DEADLINE TEXT"), QStringLiteral("SUMMA TEXT"),
                     QStringLiteral("LAEKUMATA TEXT"), QStringLiteral("YLETATUD TEXT"),
                     QStringLiteral("TSUMMA TEXT"), QStringLiteral("TLAEKUMATA TEXT")},
                    rows);

    // The layout is rebuilt on each run while the Rows pipeline is added only when missing. The
    // labels come last, because they are found by name in the loaded layout.
    ppDeb->ClearLayout();
    if (!ppDeb->FindPipeline(QStringLiteral("Rows")))
        ppDeb->AddPipeline(QStringLiteral("Rows"), queDeb);
    LoadLayout(*ppDeb, QStringLiteral("SalesDebTermReport.json"), {});
    // The title says what the list holds: the items more than N days past their deadline (the
    // dialog's "Days exceeded:"), not those due within the next N days.
    SetLabel(QStringLiteral("lblTitle"),
             Translate(QStringLiteral("Payment Term Report: more than %1 days past the deadline"))
                 .arg(overdueDays));
    SetLabel(QStringLiteral("lblDateValue"), datTo->Text());
    // The customer is tested first, matching the request, where a chosen customer sets the group
    // to 0. With neither chosen the label says that all customers are covered.
    if (request.PartnerId > 0) {
        SetLabel(QStringLiteral("lblCustomer"), Translate(QStringLiteral("Customer")));
        const auto name =
            Db().ExecuteRows(QStringLiteral("select CUSTOMERNO, COMPANY from CONTACTS where AUTOINC = ?"),
                             {request.PartnerId});
        SetLabel(QStringLiteral("lblCustomerValue"),
                 name.empty()
                     ? QString()
                     : name.front()[0].toString() + QStringLiteral(" - ") + name.front()[1].toString());
    } else if (request.GroupId > 0) {
        SetLabel(QStringLiteral("lblCustomer"), Translate(QStringLiteral("Customer Group:")));
        SetLabel(QStringLiteral("lblCustomerValue"), edtGroups->Text());
    } else {
        SetLabel(QStringLiteral("lblCustomer"), Translate(QStringLiteral("Customer")));
        SetLabel(QStringLiteral("lblCustomerValue"), Translate(QStringLiteral("All Customers")));
    }
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
}

// Components missing from the layout are skipped without an error.
void TfrmSalesDebTermReport::SetLabel(const QString& name, const QString& text)
{
    if (TppComponent* c = ppDeb->FindComponent(name))
        c->Text = text;
}

void RegisterSalesDebTermReport()
{
    // The database is taken from Data when the window opens, so Data must be set by then but not
    // yet at registration.
    RegisterWindowFactory(QStringLiteral("frmSalesDebTermReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmSalesDebTermReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
