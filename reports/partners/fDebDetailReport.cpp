/*
 * Lists the unpaid items of customers or vendors on one date, as a detail report or as a balance
 * notification letter. BuildData turns the parameters into a request, computes Items and has
 * FillRows write them to one memory table, which feeds the grid and both layouts. ReportTexts or
 * LetterTexts then loads its layout and sets the labels. Side, given at construction, decides
 * which controls exist, so the department or the group box is null on the other side. BuildData
 * also sets chkTeade, by which Report picks the layout, so it has to run before Report is asked.
 */
#include "reports/partners/fDebDetailReport.h"
#include "reports/fReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "reports/partners/fBalanceNotificationText.h"
#include "reports/partners/fDebtReportCommon.h"
#include "reports/partners/uDebtDetail.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <map>

namespace {

// Called while the base class is being constructed, before Side is set, so it takes the side as an
// argument. The names are the same ones the factories at the end register.
QString DetailWindowName(TOpenItemSide side)
{
    return side == TOpenItemSide::Customers ? QStringLiteral("frmSalesDebDetailReport")
                                            : QStringLiteral("frmPurchaseDebDetailReport");
}

// A component the layout does not have is skipped without an error, so a misspelt name shows up
// only as a label left unchanged.
void SetDetailText(TppReport& report, const QString& name, const QString& text)
{
    if (TppComponent* c = report.FindComponent(name))
        c->Text = text;
}

void SetDetailShown(TppReport& report, const QString& name, bool visible)
{
    if (TppComponent* c = report.FindComponent(name))
        c->Visible = visible;
}

} // namespace

TfrmDebDetailReport::TfrmDebDetailReport(QWidget* owner, TDatabase& db, TReportHost host, TOpenItemSide side)
    : TfrmReportWindow(owner, ReportsRow(DetailWindowName(side)), db, std::move(host)), Side(side)
{
    EscapeCloses = TEscapeCloses::WhileWindowFocused;
    UseSingleReportDate(*this);
    // Side-dependent parts of the constructor go by this flag.
    const bool customers = side == TOpenItemSide::Customers;
    edtType = new QComboBox(Params->parentWidget());
    edtType->setObjectName(QStringLiteral("edtType"));
    if (customers)
        edtType->addItems(
            {Translate(QStringLiteral("Report")), Translate(QStringLiteral("Balance Notification"))});
    else {
        // The order is fixed by use: indexes 0 to 2 are cast to TVendorDebtType in BuildData, and
        // the letter added below them must stand at 3, as LetterType says. The captions stay in
        // English when Data is null.
        for (const char* text : {"Purchase and Tax Debt", "Purchase Debt", "Tax Debt"})
            edtType->addItem(Data ? Data->TranslateText(QLatin1String(text), QStringLiteral("Main"))
                                  : QLatin1String(text));
        edtType->addItem(Translate(QStringLiteral("Balance Notification")));
    }
    AddParamRow(QStringLiteral("lblType"), QStringLiteral("Type:"), edtType);
    // Connected after the items are in, because adding the first item changes the index and the
    // handler uses lblsettings, which is created further down.
    connect(edtType, &QComboBox::currentIndexChanged, this, [this] { edtTypePropertiesChange(); });
    // Stores the type as its index. A stored text that is no number, or an index the list does not
    // have, such as 7, leaves the present choice alone.
    const auto keepType = [this](const QString& name) {
        Keep(
            name, [this] { return QString::number(edtType->currentIndex()); },
            [this](const QString& v) {
                bool ok = false;
                const int index = v.toInt(&ok);
                if (ok && index >= 0 && index < edtType->count())
                    edtType->setCurrentIndex(index);
            });
    };
    if (!customers) {
        edtGroups = AddLookup(
            QStringLiteral("edtGroups"), QStringLiteral("lblGroups"), QStringLiteral("Vendor Group:"),
            QStringLiteral("select ID, CODE, INFO as NAME from GROUPS where TYPEID = 1 order by CODE"),
            QStringLiteral("f2"));
        edtGroups->OnChange = [this](TDBLookupBox*) { edtGroupsPropertiesValidate(); };
    }
    // Relation type 0 is offered to customers' windows and 1 to vendors' windows, while type 2 and
    // the contact with id 1 appear in both. GROUPID is selected because PartnerListFilter filters
    // on it.
    edtCustomers = AddLookup(
        QStringLiteral("edtCustomers"), QStringLiteral("lblCustomers"),
        customers ? QStringLiteral("Customer:") : QStringLiteral("Vendor:"),
        QStringLiteral("select AUTOINC as ID, CUSTOMERNO as CODE, COMPANY as NAME, GROUPID from CONTACTS "
                       "where RELATIONTYPE = %1 or RELATIONTYPE = 2 or AUTOINC = 1 order by CUSTOMERNO")
            .arg(customers ? 0 : 1),
        QStringLiteral("f1"));
    if (customers) {
        // Leaves out the department with id 1, as the count in FormCreate does; the two conditions
        // must agree, or the box could be offered with an empty list.
        edtDivisions = AddLookup(
            QStringLiteral("edtDivisions"), QStringLiteral("lblDivisions"), QStringLiteral("Department:"),
            QStringLiteral("select ID, CODE, NAME from DIVISIONS where ID <> 1 order by CODE"),
            QStringLiteral("f3"));
        // The two sides keep the type under different setting names. Under a new name the choice
        // users have stored would no longer be read.
        keepType(QStringLiteral("edtType.ItemIndex"));
    } else
        keepType(QStringLiteral("f3.Text"));
    lblsettings = new QPushButton(QStringLiteral("Balance Notification Text"), Params->parentWidget());
    lblsettings->setObjectName(QStringLiteral("lblsettings"));
    lblsettings->setFlat(true);
    Params->addWidget(lblsettings, Params->rowCount(), 1);
    connect(lblsettings, &QPushButton::clicked, this, [this] { lblsettingsClick(); });
    Keep(
        QStringLiteral("Memo1.Lines"), [this] { return Memo1; }, [this](const QString& v) { Memo1 = v; });

    // Starts hidden and without columns; FillRows adds them on the first run.
    cxDeb = new TDBGrid(this, QStringLiteral("cxDeb"));
    cxDeb->hide();
    // One report object for each layout, the detail list and the letter; both stay alive between
    // runs.
    ppDeb = std::make_unique<TppReport>(QStringLiteral("ppDeb"));
    ppSaldo = std::make_unique<TppReport>(QStringLiteral("ppSaldo"));
    CreateForm();
}

TfrmDebDetailReport::~TfrmDebDetailReport()
{
    DropOpenItemTables(Db(), OpenItemPrefix()); // errors ignored inside
}

// Cuts the first seven characters off the name MemoryTable returns and adds an underscore. The
// stem differs by side, so a customers' and a vendors' window do not share tables. BuildData hands
// this prefix to the computation, and the destructor and DropMemoryTables use it to find the same
// tables again.
QString TfrmDebDetailReport::OpenItemPrefix() const
{
    return MemoryTable(Side == TOpenItemSide::Customers ? QStringLiteral("aMEM") : QStringLiteral("a2MEM"))
               .mid(7) +
           QLatin1Char('_');
}

void TfrmDebDetailReport::FormCreate()
{
    TfrmReportWindow::FormCreate();
    QuickPeriod->DateEdit = QuickPeriod->ToEdit;
    // A group may already be set at this point, so the partner list is narrowed without waiting
    // for a change.
    PartnerListFilter();
    // The department is offered only when the company has departments of its own.
    if (edtDivisions) {
        const bool divisions =
            Db().ExecuteScalar(QStringLiteral("select count(*) from DIVISIONS where ID <> 1")).toInt() > 0;
        // Hiding alone would not be enough: BuildData, ReportTexts and FormKeyDown go by the
        // enabled state, so a disabled box keeps a department left in it out of the request.
        edtDivisions->setVisible(divisions);
        edtDivisions->setEnabled(divisions);
        if (QWidget* label = findChild<QWidget*>(QStringLiteral("lblDivisions")))
            label->setVisible(divisions);
    }
    // Setting the type to the index it already has sends no signal, so the letter button's
    // visibility is brought in line by hand.
    edtTypePropertiesChange();
}

// An empty key stands for all partners, departments or groups. The null checks are needed because
// only one of the last two boxes exists in a window.
void TfrmDebDetailReport::FirstOpenDefaults()
{
    edtType->setCurrentIndex(0);
    Memo1 = DefaultLetterText();
    edtCustomers->SetKeyValue(QVariant());
    if (edtDivisions)
        edtDivisions->SetKeyValue(QVariant());
    if (edtGroups)
        edtGroups->SetKeyValue(QVariant());
}

void TfrmDebDetailReport::DropMemoryTables()
{
    TfrmReportWindow::DropMemoryTables();
    DropOpenItemTables(Db(), OpenItemPrefix());
}

// The index of "Balance Notification" in edtType, the last entry on both sides. It must follow any
// change to the lists filled in the constructor.
int TfrmDebDetailReport::LetterType() const
{
    return Side == TOpenItemSide::Customers ? 1 : 3;
}

bool TfrmDebDetailReport::IsLetter() const
{
    return edtType->currentIndex() == LetterType();
}

void TfrmDebDetailReport::edtTypePropertiesChange()
{
    lblsettings->setVisible(IsLetter());
}

// The partner chosen before may not belong to the new group, and BuildData would let that partner
// override the group, so it is cleared. Emptying the group keeps the partner and only widens the
// list.
void TfrmDebDetailReport::edtGroupsPropertiesValidate()
{
    if (edtGroups && !edtGroups->KeyValue().isNull())
        edtCustomers->SetKeyValue(QVariant());
    PartnerListFilter();
}

void TfrmDebDetailReport::PartnerListFilter()
{
    // With a group chosen the partner list offers that group's partners.
    const int group = edtGroups ? edtGroups->KeyValue().toInt() : 0;
    // An empty group box reads as 0 and removes the filter; group 5 gives GROUPID = 5.
    edtCustomers->ListFilter = group > 0 ? QStringLiteral("GROUPID = %1").arg(group) : QString();
}

QString TfrmDebDetailReport::Setting(const QString& name)
{
    return GetUserSetting(Db(), name);
}

QString TfrmDebDetailReport::DefaultLetterText()
{
    return BalanceNotificationDefaultText([this](const QString& name) { return Setting(name); },
                                          [this](const QString& text) { return Translate(text); });
}

// Memo1 changes only after Save. The changed text is used by the next letter that is built; a
// letter already built keeps its text.
void TfrmDebDetailReport::lblsettingsClick()
{
    // The dialog has this window as its owner but is deleted at the end of this method, so
    // repeated clicks do not pile up dialogs.
    auto dialog = std::make_unique<TfrmBalanceNotoficationText>(this);
    dialog->SetText(Memo1);
    dialog->SetCaption(Translate(QStringLiteral("Balance Notification Text")));
    dialog->btnSave->setText(Translate(QStringLiteral("Save")));
    dialog->btnCancel->setText(Translate(QStringLiteral("Cancel")));
    // RunTextDialog, when set, takes the place of the modal run and must leave the dialog's
    // outcome behind in the same way.
    if (RunTextDialog)
        RunTextDialog(*dialog);
    else
        dialog->ShowModal();
    if (dialog->Saved())
        Memo1 = dialog->Text();
}

// Moves the focus through the parameters with Enter, and from the partner and department boxes
// also with Tab. Customers go from the date straight to the customer, past the type, then to the
// department if it is enabled, then to OK. Vendors go from the group to the vendor and on to OK.
// Other keys are left to the base class.
void TfrmDebDetailReport::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool tab = key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier;
    QWidget* focus = focusWidget();
    // Also true when a child inside the control has the focus, such as the inner editor of a box.
    // A null control gives false, so the boxes of the other side need no checks below.
    const auto in = [focus](QWidget* w) { return w && focus && (focus == w || w->isAncestorOf(focus)); };
    QWidget* next = nullptr;
    if (enter && Side == TOpenItemSide::Customers && in(datTo))
        next = edtCustomers;
    else if (enter && Side == TOpenItemSide::Vendors && (in(datTo) || in(edtType))) {
        // From the date and the type on the vendors' side, Enter simply follows the window's tab
        // order.
        handled = true;
        focusNextChild();
        return;
    } else if (enter && in(edtGroups))
        next = edtCustomers;
    else if ((enter || tab) && in(edtCustomers))
        next = edtDivisions && edtDivisions->isEnabled() ? static_cast<QWidget*>(edtDivisions) : btnOK;
    else if ((enter || tab) && in(edtDivisions))
        next = btnOK;
    if (next) {
        handled = true;
        next->setFocus();
        return;
    }
    TfrmReportWindow::FormKeyDown(key, handled);
}

bool TfrmDebDetailReport::CheckParameters()
{
    return CheckReportDateAgainstArchive(*this, datTo->Date());
}

// Goes by chkTeade, which the last BuildData set, and not by the type box. Changing the type after
// a run therefore does not switch to a layout that has not been filled.
TppReport& TfrmDebDetailReport::Report()
{
    return chkTeade ? *ppSaldo : *ppDeb;
}

QWidget* TfrmDebDetailReport::Grid()
{
    return cxDeb;
}

void TfrmDebDetailReport::BuildData()
{
    const bool customers = Side == TOpenItemSide::Customers;
    // A letter covers every department and group, and on the vendors' side bills and tax debts.
    chkTeade = IsLetter();
    // The boxes are emptied, not just ignored, so the window shows what the letter covers. This
    // has to happen before the request reads them.
    if (chkTeade) {
        if (edtDivisions)
            edtDivisions->SetKeyValue(QVariant());
        if (edtGroups)
            edtGroups->SetKeyValue(QVariant());
    }
    TOpenItemRequest request;
    request.Date = datTo->Date();
    request.Side = Side;
    // The letter's index 3 on the vendors' side is no debt type, so it is handled first. The clamp
    // keeps the index within 0 to 2; with nothing selected, -1 becomes 0.
    request.DebtType = customers || chkTeade ? TVendorDebtType::BillsAndTax
                                             : TVendorDebtType(std::clamp(edtType->currentIndex(), 0, 2));
    request.Archive = true;
    // An empty box gives 0, which stands for all partners.
    request.PartnerId = edtCustomers->KeyValue().toInt();
    // The group counts only when no partner is chosen.
    request.GroupId = edtGroups && request.PartnerId <= 0 ? edtGroups->KeyValue().toInt() : 0;
    request.DivisionId = edtDivisions && edtDivisions->isEnabled() ? edtDivisions->KeyValue().toInt() : 0;
    request.Addresses = true;
    request.ArchiveBatchCode = ArchiveBatchCodeSetting(Db());
    request.Tables = OpenItemPrefix();
    request.OnStatement = Rules.OnStatement;
    Items = ComputeOpenItems(Db(), request, TOpenItemOrder::CurrencyCompanyDeadline);
    // Must come before FillRows, since the table's rows follow the order of Items.
    if (chkTeade)
        Items = LetterOrder(std::move(Items));
    // Comes before the texts: on the first run it creates queDeb, which both text methods attach
    // to their report.
    FillRows();
    if (chkTeade)
        LetterTexts();
    else
        ReportTexts(request);
}

// Goes through Items twice. Each row carries the totals of its currency and of its partner's
// section, so the sums must be complete before the first row is made. Two EUR items of 100 and 50
// with 40 and 50 unpaid put 150 in TSUMMA and 90 in TLAEKUMATA on both rows.
void TfrmDebDetailReport::FillRows()
{
    const bool customers = Side == TOpenItemSide::Customers;
    const QString company = Setting(QStringLiteral("company-name"));
    const QString date = datTo->Text();
    std::map<QString, std::pair<double, double>> totals; // per currency: amount, unpaid
    std::map<std::pair<int, QString>, double> sections;  // per partner and currency: unpaid
    for (const TOpenItem& item : Items) {
        totals[item.CurrencyCode].first += item.Summa;
        totals[item.CurrencyCode].second += item.Open();
        sections[{item.PartnerId, item.CurrencyCode}] += item.Open();
    }
    const QString debt = Translate(QStringLiteral("debt")),
                  toCompany = Translate(QStringLiteral("to company"));
    const QString on = Translate(QStringLiteral("on"));
    std::vector<QVariantList> rows;
    for (const TOpenItem& item : Items) {
        const auto& t = totals[item.CurrencyCode];
        // The text column shows the days from 1 upwards and is blank otherwise. The numeric column
        // keeps zero and negative values, and is null when the item has no overdue value.
        const int days = item.Overdue.value_or(0);
        // In English it reads "Partner debt to company Own, on 31.12.2024:" for a customer. For a
        // vendor the two names change places, as the own company is then the debtor.
        const QString teade1 = customers
                                   ? item.Company + QLatin1Char(' ') + debt + QLatin1Char(' ') + toCompany +
                                         QLatin1Char(' ') + company + Translate(QStringLiteral(",")) +
                                         QLatin1Char(' ') + on + QLatin1Char(' ') + date + QLatin1Char(':')
                                   : company + QLatin1Char(' ') + debt + QLatin1Char(' ') + toCompany +
                                         QLatin1Char(' ') + item.Company + Translate(QStringLiteral(",")) +
                                         QLatin1Char(' ') + on + QLatin1Char(' ') + date + QLatin1Char(':');
        // The values must stand in the order of the columns built below: the partner id, 18 texts
        // and three numbers. Amounts go in twice, as formatted text and as rounded numbers that
        // the grid can add up. Partner 12 in EUR gets the section key 12/EUR, so each currency of
        // a partner has its own unpaid sum.
        rows.push_back({item.PartnerId,
                        item.CurrencyCode,
                        item.Company,
                        customers ? ShortDocumentNumber(item.Nr) : item.Nr,
                        item.Nr,
                        item.TransDate ? DateToStr(item.TransDate) : QString(),
                        item.Deadline ? DateToStr(item.Deadline) : QString(),
                        ReportAmountText(item.Summa),
                        ReportAmountText(item.Open()),
                        days >= 1 ? QString::number(days) : QString(),
                        item.Address1,
                        item.Address2,
                        item.Address3,
                        ReportAmountText(t.first),
                        ReportAmountText(t.second),
                        QStringLiteral("%1/%2").arg(item.PartnerId).arg(item.CurrencyCode),
                        ReportAmountText(sections[{item.PartnerId, item.CurrencyCode}]),
                        teade1,
                        Translate(QStringLiteral("Debt to")) + QLatin1Char(' ') + item.Company,
                        TData::RoundCents(item.Summa),
                        TData::RoundCents(item.Open()),
                        item.Overdue ? QVariant(days) : QVariant()});
    }
    // Created once and then refilled, because the grid's data source and the report pipelines keep
    // pointing at it.
    if (!queDeb)
        queDeb = new TQuery(nullptr, this);
    QStringList columns = {QStringLiteral("PARTNERID INTEGER")};
    for (const char* c : {"CURRENCYCODE", "COMPANY", "NR", "NRFULL", "TRANSDATE", "DEADLINE", "SUMMA",
                          "LAEKUMATA", "YLETATUD", "CAADRESS", "CAADRESS2", "CAADRESS3", "TSUMMA",
                          "TLAEKUMATA", "LETTERSECTION", "LTLAEKUMATA", "TEADE1", "TEADE3"})
        columns << QLatin1String(c) + QStringLiteral(" TEXT");
    columns << QStringLiteral("SUMMAN REAL") << QStringLiteral("LAEKUMATAN REAL")
            << QStringLiteral("YLETATUDN INTEGER");
    FillMemoryTable(*queDeb, customers ? QStringLiteral("rDebDetail") : QStringLiteral("rDebDetail2"),
                    columns, rows);

    // The columns and sums are set up on the first run only; doing it again would add them a
    // second time.
    if (!cxDeb->DataSource()) {
        cxDeb->SetDataSource(new TDataSource(queDeb, this));
        const QString partner = customers ? QStringLiteral("Customer") : QStringLiteral("Vendor");
        struct TCol {
            QString Field, Caption;
        };
        std::vector<TCol> cols = {{QStringLiteral("COMPANY"), partner},
                                  {QStringLiteral("NRFULL"), QStringLiteral("Document")},
                                  {QStringLiteral("TRANSDATE"), QStringLiteral("Date")},
                                  {QStringLiteral("DEADLINE"), QStringLiteral("Deadline")},
                                  {QStringLiteral("SUMMAN"), QStringLiteral("Amount")},
                                  {QStringLiteral("LAEKUMATAN"), QStringLiteral("Unpaid")}};
        const TCol exceeded{QStringLiteral("YLETATUDN"), QStringLiteral("Exceeded")};
        const TCol currency{QStringLiteral("CURRENCYCODE"), QStringLiteral("Currency")};
        // The two sides differ here only in the order of the currency and the days exceeded.
        if (customers) {
            cols.push_back(exceeded);
            cols.push_back(currency);
        } else {
            cols.push_back(currency);
            cols.push_back(exceeded);
        }
        cols.push_back({QStringLiteral("CAADRESS"), partner + QStringLiteral(" Address 1")});
        cols.push_back({QStringLiteral("CAADRESS2"), partner + QStringLiteral(" Address 2")});
        cols.push_back({QStringLiteral("CAADRESS3"), partner + QStringLiteral(" Address 3")});
        for (const TCol& c : cols)
            cxDeb->AddColumn(QStringLiteral("col") + c.Field, c.Field, Translate(c.Caption));
        cxDeb->AddSummary({TSummaryKind::skSum, QStringLiteral("SUMMAN"), {}, QStringLiteral("0.00")});
        cxDeb->AddSummary({TSummaryKind::skSum, QStringLiteral("LAEKUMATAN"), {}, QStringLiteral("0.00")});
    }
}

void TfrmDebDetailReport::ReportTexts(const TOpenItemRequest& request)
{
    const bool customers = Side == TOpenItemSide::Customers;
    TppReport& r = *ppDeb;
    // The old layout is cleared before the new one is loaded, and the labels are set after
    // loading, since they are found by name among the loaded components. The pipeline is added
    // only if it is not there yet, because the report object is used again on later runs.
    r.ClearLayout();
    if (!r.FindPipeline(QStringLiteral("Rows")))
        r.AddPipeline(QStringLiteral("Rows"), queDeb);
    LoadLayout(r, QStringLiteral("DebDetailReport.json"), {});
    SetDetailText(r, QStringLiteral("lblTitle"),
                  Translate(customers ? QStringLiteral("Customer Debts Detail Report")
                                      : QStringLiteral("Payables Detail Report")));
    SetDetailText(r, QStringLiteral("lblColPartner"),
                  Translate(customers ? QStringLiteral("Customer") : QStringLiteral("Vendor")));
    SetDetailText(r, QStringLiteral("lblFrom"), datTo->Text());
    // BuildData gives a group only when the group box exists and no partner is chosen, so
    // edtGroups is not null in this branch and no partner name is lost.
    if (request.GroupId > 0) {
        SetDetailText(r, QStringLiteral("lblPartnerCaption"), Translate(QStringLiteral("Vendor Group:")));
        SetDetailText(r, QStringLiteral("lblPartner"), edtGroups->Text());
    } else {
        SetDetailText(r, QStringLiteral("lblPartnerCaption"),
                      Translate(customers ? QStringLiteral("Customer:") : QStringLiteral("Vendor:")));
        QString partner =
            Translate(customers ? QStringLiteral("All Customers") : QStringLiteral("All Vendors"));
        // The name is read from the contacts by the id in the request and printed as number and
        // company, for example 1001 - Alfa.
        if (request.PartnerId > 0) {
            const auto name =
                Db().ExecuteRows(QStringLiteral("select CUSTOMERNO, COMPANY from CONTACTS where AUTOINC = ?"),
                                 {request.PartnerId});
            if (!name.empty())
                partner = name.front()[0].toString() + QStringLiteral(" - ") + name.front()[1].toString();
        }
        SetDetailText(r, QStringLiteral("lblPartner"), partner);
    }
    // False on the vendors' side and for a company without departments of its own; the two labels
    // are then hidden.
    const bool department = edtDivisions && edtDivisions->isEnabled();
    SetDetailShown(r, QStringLiteral("lblDepCaption"), department);
    SetDetailShown(r, QStringLiteral("lblDep"), department);
    // A department above 0 in the request means BuildData found the box present and enabled, so
    // edtDivisions can be used here.
    SetDetailText(r, QStringLiteral("lblDep"),
                  request.DivisionId > 0 ? edtDivisions->Text()
                                         : Translate(QStringLiteral("All Departments")));
    SetDetailText(r, QStringLiteral("lblCompany"), Setting(QStringLiteral("company-name")));
    SetDetailText(r, QStringLiteral("lblDate"), DateTimeToStr(Now()));
}

// Fills the letter's labels from the settings, the date and Memo1. The rows come from the same
// table as the detail report, in the order LetterOrder gave them.
void TfrmDebDetailReport::LetterTexts()
{
    const bool customers = Side == TOpenItemSide::Customers;
    TppReport& r = *ppSaldo;
    r.ClearLayout();
    if (!r.FindPipeline(QStringLiteral("Rows")))
        r.AddPipeline(QStringLiteral("Rows"), queDeb);
    LoadLayout(r, QStringLiteral("BalanceNotification.json"), {});
    const QString company = Setting(QStringLiteral("company-name"));
    // Works on a copy, so Memo1 keeps its CR LF line ends for the settings and the dialog.
    SetDetailText(r, QStringLiteral("ppMem"),
                  QString(Memo1).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    SetDetailText(r, QStringLiteral("lblName"), company);
    SetDetailText(r, QStringLiteral("lblName2"), company);
    const QString address = CompanyAddressLine([this](const QString& name) { return Setting(name); });
    SetDetailText(r, QStringLiteral("lblTeade3"),
                  Translate(QStringLiteral("Balance to")) + QLatin1Char(' ') + company +
                      QStringLiteral(" (") + address + QLatin1Char(')'));
    SetDetailText(r, QStringLiteral("lblAAd"), address);
    // Ends in 25 underscores, a blank for the balance to be written in.
    SetDetailText(r, QStringLiteral("lblTeade4"),
                  Translate(QStringLiteral("on")) + QLatin1Char(' ') + datTo->Text() + QLatin1Char(' ') +
                      Translate(QStringLiteral("is")) + QStringLiteral(": ") + QString(25, QLatin1Char('_')));
    // The reply section names the letter's partner: the customer's name, or the company with its
    // address and the vendor it owes.
    SetDetailShown(r, QStringLiteral("txtReplyPartner"), customers);
    SetDetailShown(r, QStringLiteral("lblTeade3"), customers);
    SetDetailShown(r, QStringLiteral("lblName2"), !customers);
    SetDetailShown(r, QStringLiteral("lblAAd"), !customers);
    SetDetailShown(r, QStringLiteral("txtTeade3"), !customers);
}

// Registers one factory for each side. Data is used when a window is opened and not here, so the
// database need not exist yet at registration, but it must by the time a factory runs.
void RegisterDebDetailReports()
{
    RegisterWindowFactory(QStringLiteral("frmSalesDebDetailReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmSalesDebDetailReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
    RegisterWindowFactory(QStringLiteral("frmPurchaseDebDetailReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmPurchaseDebDetailReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
