/*
 * Prepares and prints the account statement of one partner in one currency over a period.
 * CheckParameters fills in a missing currency and refuses a missing partner or a start inside the
 * archived time, and BuildData relies on both keys being set. BuildData picks the statement side,
 * computes Statement, flattens its items and payments into text rows of an in-memory table, and
 * then loads the layout over that table and fills the labels. The same class serves customers and
 * vendors, with Purchase choosing the partner list, the side and the captions.
 */
#include "reports/partners/fSalesDebIncomeReport.h"
#include "reports/fReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "reports/partners/uOpenItems.h"
#include "reports/statements/uLedgerReports.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

// The purchase flag is fixed for the life of the window. It binds RELATIONTYPE to 1 for vendors or
// 0 for customers, while contacts of type 2 pass in both cases and so appear in either list.
TfrmDebIncomeReport::TfrmDebIncomeReport(QWidget* owner, const QString& windowName, TDatabase& db,
                                         TReportHost host, bool purchase)
    : TfrmReportWindow(owner, ReportsRow(windowName), db, std::move(host)), Purchase(purchase)
{
    EscapeCloses = TEscapeCloses::WhileWindowFocused;
    // The partner list leaves out the placeholder contact 1.
    edtCustomers = AddLookup(
        QStringLiteral("edtCustomers"), QStringLiteral("lblCustomers"),
        purchase ? QStringLiteral("Vendor:") : QStringLiteral("Customer:"),
        QStringLiteral(
            "select AUTOINC as ID, CUSTOMERNO as CODE, COMPANY as NAME from CONTACTS "
            "where (RELATIONTYPE = :RELATIONTYPE or RELATIONTYPE = 2) and AUTOINC <> 1 order by CUSTOMERNO"),
        QStringLiteral("f1"), {purchase ? 1 : 0});
    edtCurrencies = AddLookup(
        QStringLiteral("edtCurrencies"), QStringLiteral("lblCurrency"), QStringLiteral("Currency:"),
        QStringLiteral("select ID, CODE, NAME from CURRENCIES order by CODE"), QStringLiteral("f3"));
    // Report() dereferences ppDeb, so the report object is made before CreateForm runs.
    ppDeb = std::make_unique<TppReport>(QStringLiteral("ppDeb"));
    CreateForm();
}

// Defaulted here and not in the header, because the unique_ptr needs the full TppReport type to
// delete it and the header only forward-declares that type.
TfrmDebIncomeReport::~TfrmDebIncomeReport() = default;

void TfrmDebIncomeReport::FirstOpenDefaults()
{
    // The partner starts empty, so the user has to choose one before CheckParameters lets a run
    // through. The base currency is looked up with the start date, which means datFrom must
    // already hold its value.
    edtCustomers->SetKeyValue(QVariant());
    edtCurrencies->SetKeyValue(LedgerBaseCurrencyId(Db(), Rules, datFrom->Date()));
}

// Enter walks from the partner to the currency and on to OK, and Tab also jumps from the currency
// to OK. Setting handled marks the key as used up; any other key or focus goes to the base class.
void TfrmDebIncomeReport::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    QWidget* focus = QApplication::focusWidget();
    // isAncestorOf also matches when the focus is held by a widget inside the lookup box, which a
    // plain comparison with the box would miss.
    if (focus && enter && edtCustomers->isAncestorOf(focus)) {
        handled = true;
        edtCurrencies->setFocus();
        return;
    }
    if (focus && (enter || key->key() == Qt::Key_Tab) && edtCurrencies->isAncestorOf(focus)) {
        handled = true;
        btnOK->setFocus();
        return;
    }
    TfrmReportWindow::FormKeyDown(key, handled);
}

bool TfrmDebIncomeReport::CheckParameters()
{
    // An empty currency is repaired, not refused, and the value stays in the field even if a later
    // check fails.
    if (edtCurrencies->KeyValue().isNull())
        edtCurrencies->SetKeyValue(LedgerBaseCurrencyId(Db(), Rules, datFrom->Date()));
    if (edtCustomers->KeyValue().isNull()) {
        ShowInMessageWindow(Translate(Purchase ? QStringLiteral("Please select vendor")
                                               : QStringLiteral("Please select customer")));
        return false;
    }
    // The period begins after the end of the last archived period; that end itself is refused.
    const TDateTime end = LastArchivedPeriodEnd(Db());
    // An end of 1 or less counts as no archived period. DateOf drops the time of day, so whole
    // days are compared: with an archived end on the 31st, a start on the 31st is refused and one
    // on the 1st of the next month passes.
    if (end > 1 && DateOf(datFrom->Date()) <= DateOf(end)) {
        const QString text =
            QStringLiteral("Period start date must be greater than finish date of the last archived period");
        ShowInMessageWindow((Data ? Data->TranslateText(text, QStringLiteral("Main")) : text) +
                            QStringLiteral(" (") + DateToStr(end) + QLatin1Char(')'));
        return false;
    }
    return true;
}

void TfrmDebIncomeReport::BuildData()
{
    const int partner = edtCustomers->KeyValue().toInt();
    const auto contact = Db().ExecuteRows(
        QStringLiteral("select CUSTOMERNO, COMPANY, ISTAXCOLLECTOR from CONTACTS where AUTOINC = ?"),
        {partner});
    // An unknown partner gives no row, so emptiness is tested before front() is used; the flag is
    // then false.
    const bool taxCollector = !contact.empty() && contact.front()[2].toBool();
    // The tax-collector flag counts only in the purchase window. A customer carrying it still gets
    // the customer side.
    Mode = !Purchase      ? TStatementSide::Customer
           : taxCollector ? TStatementSide::TaxCollector
                          : TStatementSide::Vendor;

    TAccountStatementRequest request;
    request.Side = Mode;
    request.PartnerId = partner;
    request.CurrencyId = edtCurrencies->KeyValue().toInt();
    request.From = datFrom->Date();
    request.To = datTo->Date();
    request.ArchiveBatchCode = ArchiveBatchCodeSetting(Db());
    request.PrepaymentText = Translate(QStringLiteral("Prepayment"));
    request.OnStatement = Rules.OnStatement;
    Statement = ComputeAccountStatement(Db(), request);

    // One line per item and per payment under it; the item's group keeps them on one page.
    std::vector<QVariantList> rows;
    // Appends one section to rows. Heading, captions and total are repeated on each row, so the
    // layout can take them from whichever row it is printing.
    const auto section = [&](const std::vector<TStatementItem>& items, bool opening) {
        const int no = opening ? 1 : 2;
        const QString heading =
            opening ? Translate(QStringLiteral("Beginning Balance"))
                    : Translate(Purchase ? QStringLiteral("Bills and payments of selected period")
                                         : QStringLiteral("Invoices and payments of selected period:"));
        const QString amountCaption = Translate(opening ? QStringLiteral("Unpaid") : QStringLiteral("Total"));
        // The two keys differ in letter case alone and are looked up as separate texts, so they
        // must not be merged without checking the translations.
        const QString dateCaption =
            Translate(opening && !Purchase ? QStringLiteral("Payment date") : QStringLiteral("Payment Date"));
        const QString footCaption =
            Translate(opening ? QStringLiteral("Beginning Balance Total:") : QStringLiteral("Total:"));
        const QString total = ReportAmountText(opening ? Statement.OpeningTotal : Statement.PeriodTotal);
        // Seven shared values come first and seven cells follow, making the 14 columns declared
        // below. Both lists must keep the same order and length.
        const auto row = [&](const QString& key, const QStringList& cells) {
            rows.push_back(QVariantList{no, key, heading, amountCaption, dateCaption, footCaption, total} +
                           QVariantList(cells.begin(), cells.end()));
        };
        // A section without items still shows its heading and a total of 0.00.
        if (items.empty())
            row(QStringLiteral("%1-empty").arg(no), QStringList(7));
        for (const TStatementItem& item : items) {
            // An item with Ettemaks 0 and Id 57 in the period section gets the key 2-0-57, and its
            // payment rows reuse it. Ettemaks keeps items apart that share an Id but differ in it.
            const QString key = QStringLiteral("%1-%2-%3").arg(no).arg(item.Ettemaks).arg(item.Id);
            // Opening items show Laekumata() as their amount and leave the paid column blank,
            // while period items show Summa and what was paid. A zero date prints as blank.
            row(key, {StatementNumberText(item.Nr), item.TransDate ? DateToStr(item.TransDate) : QString(),
                      ReportAmountText(opening ? item.Laekumata() : item.Summa),
                      opening ? QString() : ReportAmountText(item.Tasutudsulas, true), QString(), QString(),
                      ReportAmountText(item.Balance)});
            for (const TStatementPayment* p : Statement.PaymentsOf(item, opening))
                row(key, {QString(), QString(), QString(), ReportAmountText(p->Summa),
                          p->PaymentDate ? DateToStr(p->PaymentDate) : QString(), p->Allikas, QString()});
        }
    };
    // A wholly empty statement adds no rows at all. If either section has something, both are
    // written, the other one with its placeholder row.
    if (!Statement.Empty()) {
        section(Statement.Alg, true);
        section(Statement.Kaive, false);
    }
    // Made once and refilled on later runs, because the report pipeline keeps referring to this
    // same query.
    if (!queLines)
        queLines = new TQuery(nullptr, this);
    QStringList columns = {QStringLiteral("SECTION INTEGER"), QStringLiteral("ITEMKEY TEXT")};
    for (const char* c : {"HEADING", "CAPAMOUNT", "CAPPAYDATE", "FOOTCAPTION", "SECTIONTOTAL", "NR",
                          "TRANSDATE", "AMOUNT", "PAID", "PAYDATE", "SOURCE", "BALANCE"})
        columns << QLatin1String(c) + QStringLiteral(" TEXT");
    FillMemoryTable(*queLines, QStringLiteral("rStatement"), columns, rows);

    // The pipeline is added only if it is not found, so a second run does not register Rows twice.
    // Labels are set after LoadLayout, since SetLabel looks them up by name among the loaded
    // components.
    ppDeb->ClearLayout();
    if (!ppDeb->FindPipeline(QStringLiteral("Rows")))
        ppDeb->AddPipeline(QStringLiteral("Rows"), queLines);
    LoadLayout(*ppDeb, QStringLiteral("DebIncomeReport.json"), {});
    SetLabel(QStringLiteral("lblTitle"), Translate(QLatin1String(Info().Caption)));
    SetLabel(QStringLiteral("lblFrom"), datFrom->Text());
    SetLabel(QStringLiteral("lblTo"), datTo->Text());
    SetLabel(QStringLiteral("lblPartnerCaption"),
             Translate(Purchase ? QStringLiteral("Vendor:") : QStringLiteral("Customer:")));
    SetLabel(QStringLiteral("lblCustomer"), contact.empty() ? QString()
                                                            : contact.front()[0].toString().trimmed() +
                                                                  QStringLiteral(" - ") +
                                                                  contact.front()[1].toString().trimmed());
    SetLabel(QStringLiteral("lblCurrency"), edtCurrencies->Text());
    SetLabel(QStringLiteral("lblTotalPaid"), ReportAmountText(Statement.TotalPaid));
    SetLabel(QStringLiteral("lblClosing"), ReportAmountText(Statement.Closing));
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
    SetLabel(QStringLiteral("lblDate"), DateTimeToStr(Now()));
}

// A name the layout lacks is passed over silently, so renaming a component in the layout leaves
// its text unfilled without any error.
void TfrmDebIncomeReport::SetLabel(const QString& name, const QString& text)
{
    if (TppComponent* c = ppDeb->FindComponent(name))
        c->Text = text;
}

void RegisterSalesDebIncomeReport()
{
    // Data is dereferenced when the window is opened, not at registration, so it has to be set
    // only by then.
    RegisterWindowFactory(QStringLiteral("frmSalesDebIncomeReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmSalesDebIncomeReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
