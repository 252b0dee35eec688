/*
 * Collects what is payable at one date and puts it into a printed report and a hidden grid. The
 * constructor builds the parameter fields and registers how their values are kept; choosing a
 * group clears the vendor and narrows the vendor list. A run turns the fields into one request,
 * gets the items from ComputeOpenItems and writes them to a memory table that both the report and
 * the grid read. The computation's own tables share a name prefix, which the drop and the
 * destructor use again to remove them.
 */
#include "reports/partners/fPurchaseDebToPayReport.h"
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
#include "reports/partners/fDebtReportCommon.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QRegularExpression>
#include <map>

namespace {

// Accepts an optional sign and one to nine digits with spaces around them; nine digits always fit
// an int. On any other text value stays untouched, so callers keep their own default.
bool WholeDaysNumber(const QString& text, int& value)
{
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d{1,9}\\s*$"));
    if (!whole.match(text).hasMatch())
        return false;
    value = text.trimmed().toInt();
    return true;
}

void SetToPayText(TppReport& report, const QString& name, const QString& text)
{
    // A text whose component the loaded layout lacks is skipped, so a layout may leave out fields.
    if (TppComponent* c = report.FindComponent(name))
        c->Text = text;
}

} // namespace

TfrmPurchaseDebToPayReport::TfrmPurchaseDebToPayReport(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmReportWindow(owner, ReportsRow(QStringLiteral("frmPurchaseDebToPayReport")), db, std::move(host))
{
    EscapeCloses = TEscapeCloses::WhileWindowFocused;
    UseSingleReportDate(*this);
    edtType = new QComboBox(Params->parentWidget());
    edtType->setObjectName(QStringLiteral("edtType"));
    // The entries' places matter: BuildData casts the index to TVendorDebtType. Without Data the
    // English texts are shown.
    for (const char* text : {"Purchase and Tax Debt", "Purchase Debt", "Tax Debt"})
        edtType->addItem(Data ? Data->TranslateText(QLatin1String(text), QStringLiteral("Main"))
                              : QLatin1String(text));
    AddParamRow(QStringLiteral("lblType"), QStringLiteral("Type:"), edtType);
    // Kept as an index, unlike the two order boxes below, so a change of language does not lose
    // the choice. A stored "1" picks "Purchase Debt"; "5" or a word changes nothing.
    Keep(
        QStringLiteral("f3.Text"), [this] { return QString::number(edtType->currentIndex()); },
        [this](const QString& v) {
            int index = 0;
            if (WholeDaysNumber(v, index) && index >= 0 && index < edtType->count())
                edtType->setCurrentIndex(index);
        });
    edtGroups =
        AddLookup(QStringLiteral("edtGroups"), QStringLiteral("lblGroups"), QStringLiteral("Vendor Group:"),
                  QStringLiteral("select ID, CODE, INFO as NAME from GROUPS where TYPEID = 1 order by CODE"),
                  QStringLiteral("f2"));
    edtGroups->OnChange = [this](TDBLookupBox*) { edtGroupsPropertiesValidate(); };
    // GROUPID is in the select because PartnerListFilter filters this list by it. The contact with
    // AUTOINC 1 is offered whatever its relation type.
    edtCustomers =
        AddLookup(QStringLiteral("edtCustomers"), QStringLiteral("lblCustomers"), QStringLiteral("Vendor:"),
                  QStringLiteral("select AUTOINC as ID, CUSTOMERNO as CODE, COMPANY as NAME, GROUPID from "
                                 "CONTACTS where RELATIONTYPE = 1 or RELATIONTYPE = 2 or AUTOINC = 1 "
                                 "order by CUSTOMERNO"),
                  QStringLiteral("f1"));
    edtDays = new QLineEdit(QStringLiteral("7"), Params->parentWidget());
    edtDays->setObjectName(QStringLiteral("edtDays"));
    AddParamRow(QStringLiteral("lblDays"), QStringLiteral("Days to Deadline:"), edtDays);
    connect(edtDays, &QLineEdit::editingFinished, this, [this] { edtDaysExit(); });
    // Setting the text from code does not emit editingFinished, so a restored text is not
    // corrected here; RunDays handles it at the run.
    Keep(
        QStringLiteral("edtDays.Text"), [this] { return edtDays->text(); },
        [this](const QString& v) { edtDays->setText(v); });
    const QString section = QStringLiteral("PaymentObligation");
    const auto translated = [&](const char* text) {
        return Data ? Data->TranslateText(QLatin1String(text), section) : QString::fromLatin1(text);
    };
    edtOrder = new QComboBox(Params->parentWidget());
    edtOrder->setObjectName(QStringLiteral("edtOrder"));
    edtOrder->addItems({translated("Deadline"), translated("Vendor")});
    AddParamRow(QStringLiteral("lblOrder"), QStringLiteral("Order:"), edtOrder);
    edtPaymentOrder = new QComboBox(Params->parentWidget());
    edtPaymentOrder->setObjectName(QStringLiteral("edtPaymentOrder"));
    // The index is cast to TPaymentOrders in BuildData, so these entries must stay in that enum's
    // order.
    edtPaymentOrder->addItems({translated("All"), translated("Done"), translated("Undone")});
    AddParamRow(QStringLiteral("lblPaymentOrder"), QStringLiteral("Payment orders:"), edtPaymentOrder);
    // Kept by their texts; a text that is no longer offered leaves the first choice.
    for (QComboBox* box : {edtOrder, edtPaymentOrder})
        Keep(
            box->objectName() + QStringLiteral(".Text"), [box] { return box->currentText(); },
            [box](const QString& v) { box->setCurrentIndex(std::max(0, box->findText(v))); });
    cxDeb = new TDBGrid(this, QStringLiteral("cxDeb"));
    cxDeb->hide();
    ppDeb = std::make_unique<TppReport>(QStringLiteral("ppDeb"));
    // Comes last: virtual calls made under it reach this class's overrides, and those use the
    // controls built above.
    CreateForm();
}

TfrmPurchaseDebToPayReport::~TfrmPurchaseDebToPayReport()
{
    // Called directly, because a virtual DropMemoryTables call from the base destructor would no
    // longer reach this class's override.
    DropOpenItemTables(Db(), OpenItemPrefix()); // errors ignored inside
}

QString TfrmPurchaseDebToPayReport::OpenItemPrefix() const
{
    // Cuts the first seven characters off the memory table name and ends the rest with an
    // underscore. The run and both drops take the prefix from here, so a change applies to all of
    // them.
    return MemoryTable(QStringLiteral("c2MEM")).mid(7) + QLatin1Char('_');
}

void TfrmPurchaseDebToPayReport::FormCreate()
{
    TfrmReportWindow::FormCreate();
    // The report has one date, so the quick period choice is pointed at the end date field.
    QuickPeriod->DateEdit = QuickPeriod->ToEdit;
    PartnerListFilter();
}

void TfrmPurchaseDebToPayReport::FirstOpenDefaults()
{
    edtType->setCurrentIndex(0);
    edtGroups->SetKeyValue(QVariant());
    edtCustomers->SetKeyValue(QVariant());
}

void TfrmPurchaseDebToPayReport::DropMemoryTables()
{
    TfrmReportWindow::DropMemoryTables();
    DropOpenItemTables(Db(), OpenItemPrefix());
}

// A signed number stays as typed, "-3" for example, while ten digits or more count as no number
// and become 7.
void TfrmPurchaseDebToPayReport::edtDaysExit()
{
    int n = 0;
    if (edtDays->text().trimmed().isEmpty())
        edtDays->setText(QStringLiteral("0"));
    else if (!WholeDaysNumber(edtDays->text(), n))
        edtDays->setText(QStringLiteral("7"));
}

// Needed besides edtDaysExit, since a text set from code never passed through that handler. The
// fallbacks differ: "abc" becomes 7 on leaving the field but 0 here. The written-back 0 keeps the
// field in step with the report title.
int TfrmPurchaseDebToPayReport::RunDays()
{
    int n = 0;
    if (!WholeDaysNumber(edtDays->text(), n)) {
        edtDays->setText(QStringLiteral("0"));
        return 0;
    }
    return n;
}

void TfrmPurchaseDebToPayReport::edtGroupsPropertiesValidate()
{
    // BuildData ignores the group while a vendor is set, so a vendor left standing would make the
    // new group have no effect. Clearing the group leaves the vendor alone and only widens the
    // list.
    if (!edtGroups->KeyValue().isNull())
        edtCustomers->SetKeyValue(QVariant());
    PartnerListFilter();
}

void TfrmPurchaseDebToPayReport::PartnerListFilter()
{
    // With a group chosen the vendor list offers that group's vendors.
    const int group = edtGroups->KeyValue().toInt();
    // An empty key converts to 0, which removes the filter and offers the full list.
    edtCustomers->ListFilter = group > 0 ? QStringLiteral("GROUPID = %1").arg(group) : QString();
}

void TfrmPurchaseDebToPayReport::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Shift+Tab is excluded, so moving backwards keeps its normal handling.
    const bool tab = key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier;
    QWidget* focus = focusWidget();
    // The focus may sit on an inner editor of a composite control, so a focused descendant counts
    // as the control itself.
    const auto in = [focus](QWidget* w) { return w && focus && (focus == w || w->isAncestorOf(focus)); };
    QWidget* next = nullptr;
    if (enter && (in(datTo) || in(edtType))) {
        handled = true;
        focusNextChild();
        return;
    }
    if (enter && in(edtGroups))
        next = edtCustomers;
    else if ((enter || tab) && in(edtCustomers))
        next = edtDays;
    else if (enter && in(edtDays))
        next = edtOrder;
    else if (enter && in(edtOrder))
        next = edtPaymentOrder;
    else if (enter && in(edtPaymentOrder))
        next = btnOK;
    if (next) {
        handled = true;
        next->setFocus();
        return;
    }
    TfrmReportWindow::FormKeyDown(key, handled);
}

bool TfrmPurchaseDebToPayReport::CheckParameters()
{
    // Only the date needs a check; RunDays turns whatever is in the days field into a number.
    return CheckReportDateAgainstArchive(*this, datTo->Date());
}

QWidget* TfrmPurchaseDebToPayReport::Grid()
{
    return cxDeb;
}

void TfrmPurchaseDebToPayReport::BuildData()
{
    // Read once, so that the request and the title use the same number.
    const int days = RunDays();
    TOpenItemRequest request;
    request.Date = datTo->Date();
    request.Side = TOpenItemSide::Vendors;
    // A combo box with nothing selected reports -1; the clamp turns that into the first choice.
    request.DebtType = TVendorDebtType(std::clamp(edtType->currentIndex(), 0, 2));
    request.Archive = true;
    request.PartnerId = edtCustomers->KeyValue().toInt();
    // The vendor wins over the group: vendor 12 with group 3 gives PartnerId 12 and GroupId 0.
    // With both empty, both are 0 and the title block says "All Vendors".
    request.GroupId = request.PartnerId > 0 ? 0 : edtGroups->KeyValue().toInt();
    request.DaysToDeadline = days;
    request.PrepaymentsWhateverDeadline = true;
    request.PaymentOrders = TPaymentOrders(std::clamp(edtPaymentOrder->currentIndex(), 0, 2));
    request.ArchiveBatchCode = ArchiveBatchCodeSetting(Db());
    request.Tables = OpenItemPrefix();
    request.OnStatement = Rules.OnStatement;
    // Index 0 is the "Deadline" entry added first in the constructor; the other entry sorts by
    // company before deadline.
    Items = ComputeOpenItems(Db(), request,
                             edtOrder->currentIndex() == 0 ? TOpenItemOrder::CurrencyDeadlineCompany
                                                           : TOpenItemOrder::CurrencyCompanyDeadline);

    // Summed in a pass of its own, because each row carries its currency's totals. Two EUR items
    // of 100 and 50 with 100 and 20 unpaid put 150 and 120 on both rows.
    std::map<QString, std::pair<double, double>> totals; // per currency: amount, unpaid
    for (const TOpenItem& item : Items) {
        totals[item.CurrencyCode].first += item.Summa;
        totals[item.CurrencyCode].second += item.Open();
    }
    std::vector<QVariantList> rows;
    for (const TOpenItem& item : Items) {
        const auto& t = totals[item.CurrencyCode];
        // Days past the deadline, negative for the days left; 0 on a prepayment.
        const int exceeded = item.Overdue.value_or(0);
        // The values must follow the column list below one for one. Amounts go in twice, as
        // formatted text and as rounded numbers. Without an Overdue value both exceeded columns
        // stay empty, so the fallback 0 is never shown.
        rows.push_back({item.CurrencyCode, item.Company, item.Nr,
                        item.TransDate ? DateToStr(item.TransDate) : QString(),
                        item.Deadline ? DateToStr(item.Deadline) : QString(), ReportAmountText(item.Summa),
                        ReportAmountText(item.Open()), item.Overdue ? QString::number(exceeded) : QString(),
                        item.BankAccount, item.ReferenceNr, ReportAmountText(t.first),
                        ReportAmountText(t.second), TData::RoundCents(item.Summa),
                        TData::RoundCents(item.Open()), item.Overdue ? QVariant(exceeded) : QVariant()});
    }
    // Created on the first run and refilled later, so the grid and the report pipeline stay bound
    // to the same query.
    if (!queDeb)
        queDeb = new TQuery(nullptr, this);
    QStringList columns;
    for (const char* c : {"CURRENCYCODE", "COMPANY", "NR", "TRANSDATE", "DEADLINE", "SUMMA", "LAEKUMATA",
                          "YLETATUD", "BANKACCOUNT", "REFERENCENR", "TSUMMA", "TLAEKUMATA"})
        columns << QLatin1String(c) + QStringLiteral(" TEXT");
    // Numeric twins of SUMMA, LAEKUMATA and YLETATUD; the grid columns read these, so its cells
    // hold numbers instead of formatted text.
    columns << QStringLiteral("SUMMAN REAL") << QStringLiteral("LAEKUMATAN REAL")
            << QStringLiteral("YLETATUDN INTEGER");
    FillMemoryTable(*queDeb, QStringLiteral("rDebToPay"), columns, rows);
    // Done on the first run only; repeating it would add the columns again.
    if (!cxDeb->DataSource()) {
        cxDeb->SetDataSource(new TDataSource(queDeb, this));
        const struct {
            const char* Field;
            const char* Caption;
        } cols[] = {{"COMPANY", "Vendor:"},    {"BANKACCOUNT", "Bank account:"},
                    {"NR", "Document:"},       {"TRANSDATE", "Date"},
                    {"DEADLINE", "Deadline"},  {"SUMMAN", "Amount"},
                    {"LAEKUMATAN", "Unpaid"},  {"CURRENCYCODE", "Currency"},
                    {"YLETATUDN", "Exceeded"}, {"REFERENCENR", "Reference No"}};
        for (const auto& c : cols)
            cxDeb->AddColumn(QStringLiteral("col") + QLatin1String(c.Field), QLatin1String(c.Field),
                             Translate(QLatin1String(c.Caption)));
    }

    ppDeb->ClearLayout();
    if (!ppDeb->FindPipeline(QStringLiteral("Rows")))
        ppDeb->AddPipeline(QStringLiteral("Rows"), queDeb);
    // Must come before the texts are set, since SetToPayText looks its components up in the loaded
    // layout.
    LoadLayout(*ppDeb, QStringLiteral("PurchaseDebToPayReport.json"), {});
    // With 7 days the English title reads "Payment Obligations for the next 7 days."
    SetToPayText(*ppDeb, QStringLiteral("lblTitle"),
                 Translate(QStringLiteral("Payment Obligations for the next")) + QLatin1Char(' ') +
                     QString::number(days) + QLatin1Char(' ') + Translate(QStringLiteral("days.")));
    SetToPayText(*ppDeb, QStringLiteral("lblDateValue"), datTo->Text());
    if (request.PartnerId > 0) {
        SetToPayText(*ppDeb, QStringLiteral("lblVendor"), Translate(QStringLiteral("Vendor:")));
        const auto name =
            Db().ExecuteRows(QStringLiteral("select CUSTOMERNO, COMPANY from CONTACTS where AUTOINC = ?"),
                             {request.PartnerId});
        // A vendor without a contact row leaves the value empty; otherwise it reads number, dash,
        // company.
        SetToPayText(*ppDeb, QStringLiteral("lblVendorValue"),
                     name.empty()
                         ? QString()
                         : name.front()[0].toString() + QStringLiteral(" - ") + name.front()[1].toString());
    } else if (request.GroupId > 0) {
        SetToPayText(*ppDeb, QStringLiteral("lblVendor"), Translate(QStringLiteral("Vendor Group:")));
        SetToPayText(*ppDeb, QStringLiteral("lblVendorValue"), edtGroups->Text());
    } else {
        SetToPayText(*ppDeb, QStringLiteral("lblVendor"), Translate(QStringLiteral("Vendor:")));
        SetToPayText(*ppDeb, QStringLiteral("lblVendorValue"), Translate(QStringLiteral("All Vendors")));
    }
    SetToPayText(*ppDeb, QStringLiteral("lblPaymentOrdersValue"), edtPaymentOrder->currentText());
    SetToPayText(*ppDeb, QStringLiteral("lblCompany"), GetUserSetting(Db(), QStringLiteral("company-name")));
    SetToPayText(*ppDeb, QStringLiteral("lblPrinted"), DateTimeToStr(Now()));
}

void RegisterPurchaseDebToPayReport()
{
    // Data is dereferenced when the window is created, not at registration, so it has to be set by
    // the time the window opens.
    RegisterWindowFactory(QStringLiteral("frmPurchaseDebToPayReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmPurchaseDebToPayReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
