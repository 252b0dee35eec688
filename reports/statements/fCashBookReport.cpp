/*
 * Runs the cash book report window: it asks for a period and a cash account, checks them, and
 * prints the computed book through a report layout. CheckParameters holds the checks on the input,
 * and BuildData relies on a cash account having been chosen. BuildData computes the book, copies
 * its lines into a memory table that feeds the layout, and then writes the header and total
 * labels. The layout object and the memory table are kept between runs and refilled each time.
 */
#include "reports/statements/fCashBookReport.h"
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
#include "platform/ui/uModalHub.h"
#include "reports/statements/fCashReportWindows.h"
#include "reports/statements/uLedgerReports.h"
#include "reports/statements/uLedgerSql.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <algorithm>

namespace {

// The order must match the rows built in BuildData, value by value. Amounts appear twice, as REAL
// numbers and as ready formatted texts.
const QStringList BookColumns = {QStringLiteral("IIDIK INTEGER"),     QStringLiteral("DOCNO TEXT"),
                                 QStringLiteral("KANNE TEXT"),        QStringLiteral("DATETEXT TEXT"),
                                 QStringLiteral("COMPANY TEXT"),      QStringLiteral("ACCOUNTCODE TEXT"),
                                 QStringLiteral("CURRENCYCODE TEXT"), QStringLiteral("SISSETULEK REAL"),
                                 QStringLiteral("VALJAMINEK REAL"),   QStringLiteral("INCOMETEXT TEXT"),
                                 QStringLiteral("EXPENSETEXT TEXT")};

// max over no rows gives null, which is returned as 0; CheckParameters takes 0 to mean that no
// archived period limits the start date.
TDateTime CashBookLastArchivedEnd(TDatabase& db)
{
    const QVariant end =
        db.ExecuteScalar(QStringLiteral("select max(FINISH) from PERIODS where TRANSACTIONID > 0"));
    return end.isNull() ? 0 : LedgerDateOf(end);
}

} // namespace

TfrmCashBookReport::TfrmCashBookReport(QWidget* owner, TDatabase& db, TReportHost host)
    : TfrmReportWindow(owner, ReportsRow(QStringLiteral("frmCashBookReport")), db, std::move(host))
{
    EscapeCloses = TEscapeCloses::WhileWindowFocused;
    // The query renames its columns for the lookup: the name of the cash account comes as CODE and
    // the code of its currency as NAME. The left join keeps an account whose currency is not
    // found.
    edtCash = AddLookup(
        QStringLiteral("edtCash"), QStringLiteral("lblCash"), QStringLiteral("Cash Account:"),
        QStringLiteral("select c.ID, c.NAME as CODE, cu.CODE as NAME from CASH c left join CURRENCIES "
                       "cu on cu.ID = c.CURRENCYID where c.ID <> 1 and c.CASHTYPE = 1 and c.ACTIVEIN = "
                       "1 order by c.NAME"),
        QStringLiteral("f1"));
    edtOrder = new QComboBox(Params->parentWidget());
    edtOrder->setObjectName(QStringLiteral("edtOrder"));
    edtOrder->addItems(
        {Translate(QStringLiteral("Date")), Translate(QStringLiteral("Payment Type and Date"))});
    edtOrder->hide();
    // The choice is kept as its displayed, translated text. A kept text that is not in the list,
    // for instance one saved in another language, is ignored and leaves the current choice.
    Keep(
        QStringLiteral("edtOrder.Text"), [this] { return edtOrder->currentText(); },
        [this](const QString& v) {
            if (edtOrder->findText(v) >= 0)
                edtOrder->setCurrentIndex(edtOrder->findText(v));
        });
    Layout = std::make_unique<TppReport>(QStringLiteral("repCashBook"));
    // Held as a function so that the source of the date can be replaced; CheckParameters also
    // copes with an empty one.
    LastArchivedEnd = [this] { return CashBookLastArchivedEnd(Db()); };
    CreateForm();
}

TfrmCashBookReport::~TfrmCashBookReport() = default;

// No cash account is preselected, so the first run needs a deliberate choice before
// CheckParameters lets it pass.
void TfrmCashBookReport::FirstOpenDefaults()
{
    edtOrder->setCurrentIndex(0);
    edtCash->SetKeyValue(QVariant());
}

// Handles keys in a fixed order: first the Enter walk through the fields, then the cash box while
// its list is closed, and last the base window. An open list skips the middle part, so its keys
// are not taken from it.
void TfrmCashBookReport::FormKeyDown(QKeyEvent* key, bool& handled)
{
    QWidget* focus = QApplication::focusWidget();
    // The focus may sit on a child inside the lookup and not on the lookup itself, so ancestors
    // count as well.
    const auto in = [focus](QWidget* w) { return focus && (focus == w || w->isAncestorOf(focus)); };
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (EnterWalk(key, {datFrom, datTo, edtCash})) {
        handled = true;
        return;
    }
    if (in(edtCash) && !edtCash->DroppedDown()) {
        if (enter || key->key() == Qt::Key_Tab) {
            handled = true;
            // With an account chosen, Enter or Tab moves on to OK; without one the list opens
            // instead, so the user does not leave the field empty by these keys.
            if (edtCash->KeyValue().toInt() > 0)
                btnOK->setFocus();
            else
                edtCash->DropDown();
            return;
        }
        // Any other key but the window's own (Escape, F1), the box's own (Delete clears it) and a
        // modifier alone opens the list; the box still gets the key (a letter searches it).
        static const int quiet[] = {Qt::Key_Escape,  Qt::Key_Delete,  Qt::Key_Shift,
                                    Qt::Key_Control, Qt::Key_Alt,     Qt::Key_Meta,
                                    Qt::Key_AltGr,   Qt::Key_Backtab, Qt::Key_F1};
        if (std::find(std::begin(quiet), std::end(quiet), key->key()) == std::end(quiet))
            edtCash->DropDown();
    }
    TfrmReportWindow::FormKeyDown(key, handled);
}

// Stops at the first failed check, so one message is shown at a time. The account is checked
// first, because the currency lookup further down needs its key.
bool TfrmCashBookReport::CheckParameters()
{
    if (edtCash->KeyValue().toInt() <= 0) {
        ShowInMessageWindow(Translate(QStringLiteral("Please select cash account")));
        return false;
    }
    const TDateTime archived = LastArchivedEnd ? LastArchivedEnd() : 0;
    // The start must lie after the archived end: a start on the finish date itself is refused, the
    // day after passes.
    if (archived > 0 && !(datFrom->Date() > archived)) {
        const QString text =
            QStringLiteral("Period start date must be greater than finish date of the last archived period");
        ShowInMessageWindow((Data ? Data->TranslateText(text, QStringLiteral("Main")) : text) +
                            QStringLiteral(" (") + DateToStr(archived) + QStringLiteral(")"));
        return false;
    }
    // The refusal rule depends on the currency of the chosen cash account as well as on the
    // period, so the currency is read before asking.
    const int currency =
        Db().ExecuteScalar(QStringLiteral("select CURRENCYID from CASH where ID = ?"), {edtCash->KeyValue()})
            .toInt();
    if (IsKroonReportRefused(Db(), Rules, datFrom->Date(), datTo->Date(), currency)) {
        TModalHub::ShowMessage(KroonReportRefusedText());
        return false;
    }
    return true;
}

// A label that the layout does not contain is skipped, so a layout may leave out any of these
// fields.
void TfrmCashBookReport::SetLabel(const QString& name, const QString& text)
{
    if (TppComponent* c = Layout->FindComponent(name))
        c->Text = text;
}

// The order of steps matters: the table is filled before the layout is loaded, and the labels are
// set last, because SetLabel finds only components that are already in the layout.
void TfrmCashBookReport::BuildData()
{
    Book = ComputeCashBook(Db(), Rules, {datFrom->Date(), datTo->Date(), edtCash->KeyValue().toInt()});
    std::vector<QVariantList> rows;
    for (const TCashBookLine& l : Book.Lines)
        rows.push_back({l.Id, l.DocNo, l.Kanne, DateToStr(l.Date), l.Company, l.AccountCode, l.CurrencyCode,
                        l.Income, l.Expense, ReportAmountText(l.Income), ReportAmountText(l.Expense)});
    // Without lines the book still prints, with one empty line.
    const bool noLines = rows.empty();
    // The filler row has nulls for the numbers and empty texts elsewhere, so it prints blank and
    // not as zeros.
    if (noLines)
        rows.push_back({QVariant(), QString(), QString(), QString(), QString(), QString(), QString(),
                        QVariant(), QVariant(), QString(), QString()});
    // Created once and refilled on later runs, so the pipeline keeps pointing at the same object.
    if (!queCashBookReport)
        queCashBookReport = new TQuery(nullptr, this);
    FillMemoryTable(*queCashBookReport, QStringLiteral("queCashBookReport"), BookColumns, rows);
    Layout->ClearLayout();
    // The layout object outlives a run, so the pipeline is added only if it is not there yet.
    if (!Layout->FindPipeline(QStringLiteral("Lines")))
        Layout->AddPipeline(QStringLiteral("Lines"), queCashBookReport);
    LoadLayout(*Layout, QStringLiteral("CashBook.json"), TppEventRegistry{});
    SetLabel(QStringLiteral("lblPeriodValue"), DateToStr(datFrom->Date()) + QLatin1Char(' ') +
                                                   Translate(QStringLiteral("to")) + QLatin1Char(' ') +
                                                   DateToStr(datTo->Date()));
    SetLabel(QStringLiteral("lblCashValue"), Book.DeskName);
    SetLabel(QStringLiteral("lblCurrencyValue"), Book.CurrencyCode);
    SetLabel(QStringLiteral("lblBeginningValue"), ReportAmountText(Book.Beginning));
    // An empty book shows 0 here, although the table then holds the one filler row.
    SetLabel(QStringLiteral("lblCount"), Translate(QStringLiteral("Ordereid kokku:")) + QLatin1Char(' ') +
                                             QString::number(noLines ? 0 : int(Book.Lines.size())));
    SetLabel(QStringLiteral("lblIncomeTotal"), ReportAmountText(Book.IncomeTotal));
    SetLabel(QStringLiteral("lblExpenseTotal"), ReportAmountText(Book.ExpenseTotal));
    SetLabel(QStringLiteral("lblEndingValue"), ReportAmountText(Book.Ending));
    // With 3 income and 2 expense documents this reads, before translation, "Entries verified: 3
    // income and 2 expense documents."
    SetLabel(QStringLiteral("lblVerified"), Translate(QStringLiteral("Entries verified:")) +
                                                QLatin1Char(' ') + QString::number(Book.IncomeDocs) +
                                                QLatin1Char(' ') + Translate(QStringLiteral("income and")) +
                                                QLatin1Char(' ') + QString::number(Book.ExpenseDocs) +
                                                QLatin1Char(' ') +
                                                Translate(QStringLiteral("expense documents.")));
    SetLabel(QStringLiteral("lblCompany"), Data ? Data->GetCompanyName() : QString());
}

// The report host is made from the main window at each opening, and Data must exist by then.
void RegisterCashBookReport()
{
    RegisterWindowFactory(QStringLiteral("frmCashBookReport"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmCashBookReport(&owner, *Data->database, MainWindowReportHost(owner));
    });
}
