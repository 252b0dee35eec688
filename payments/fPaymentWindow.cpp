/*
 * Runs the common life of a payment editor: showing stored payments, entering or changing one in
 * working tables, saving, deleting and leaving. Three data sources feed the controls, and pointing
 * them at the stored or the in-memory tables is what switches between viewing and editing. Buttons
 * double as state: a disabled btnNew means an edit is open, an enabled btnSave that it can be
 * saved. A save goes from the posted editors through PrepareSave and RunSave to ShowSavedPayment,
 * or back into the open edit. Whether the window may leave a payment is reported through
 * CanProceed, which the asker sets back to true.
 */
#include "payments/fPaymentWindow.h"

#include "app/frames/fSaveChangesQuestion.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "ledger/fJournalPrint.h"
#include "app/uCodeRegisters.h"
#include "payments/fPaymentItemsGrid.h"
#include "payments/uBankPayment.h"
#include "payments/uPaymentDelete.h"
#include "payments/uPaymentSave.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString PaymentWindowSection = QStringLiteral("Payment");
const QString PaymentWindowAmountFormat = QStringLiteral(",0.00;-,0.00");

bool PaymentWindowDatabaseOpen()
{
    return Data && Data->database && Data->database->Connected();
}

} // namespace

// The sources start on the stored tables, so controls built later are bound for viewing first;
// BindWorking and BindStored then change what the sources point at, not the controls. The stored
// tables get no database here. opentablesClick sets it, so the window can be built before there is
// a connection.
TfrmPaymentWindow::TfrmPaymentWindow(QWidget* owner, const QString& name, const QString& lockKind,
                                     const TPaymentWindowTables& tables)
    : TForm(owner, name), FWorkingLines(QLatin1String(tables.WorkingLines)),
      FWorkingLinesKey(QLatin1String(tables.WorkingLinesKey))
{
    // The stored payment and its lines: settlements, the prepayment line and account lines, each
    // linked to the shown payment.
    tblPayments1 = new TTable(this);
    tblPayments1->SetName(QStringLiteral("tblPayments1"));
    tblPayments1->SetTableName(QStringLiteral("PAYMENTS"));
    tblPayments1->SetIndexFieldNames(QStringLiteral("ID"));
    srcStored = new TDataSource(tblPayments1, this);
    // The master's ID is matched with PAYMENTID, the first field of the index, so a line table
    // holds the lines of the payment the header stands on, in the order of their own ID.
    const auto detail = [this](const char* name, const char* filter) {
        auto* lines = new TTable(this);
        lines->SetName(QLatin1String(name));
        lines->SetTableName(QStringLiteral("PAYMENTDETAILS"));
        lines->SetIndexFieldNames(QStringLiteral("PAYMENTID;ID"));
        lines->SetMasterSource(srcStored);
        lines->SetMasterFields(QStringLiteral("ID"));
        lines->SetFilter(QLatin1String(filter));
        lines->SetFiltered(true);
        return lines;
    };
    // The file engine keeps an empty module as null: a prepayment line has neither.
    tblDetails1 = detail("tblDetails1", "(SUMMA <> 0) and (ACCOUNTID = 0) and (MODULEID <> null) and "
                                        "(MODULEID <> '')");
    // Splits the lines without an account by MODULEID: SUMMA 25 with ACCOUNTID 0 is the prepayment
    // when MODULEID is empty and a settlement when it is filled. With ACCOUNTID 0 and SUMMA 0 a
    // line is in none of the three tables.
    tblPrePaid1 = detail("tblPrePaid1", "(SUMMA <> 0) and (ACCOUNTID = 0) and ((MODULEID = null) or "
                                        "(MODULEID = ''))");
    tblWih1 = detail("tblWih1", "(ACCOUNTID <> 0)");
    tblPayments = new TMemTable(QLatin1String(tables.WorkingHeader), this);
    tblPayments->SetName(QStringLiteral("tblPayments"));
    tblDetails = new TMemTable(QLatin1String(tables.WorkingItems), this);
    tblDetails->SetName(QStringLiteral("tblDetails"));
    // The ID settles the order of items that share a deadline.
    tblDetails->SetIndexFieldNames(QStringLiteral("DEADLINE;ID"));
    tblWith = new TMemTable(FWorkingLines, this);
    tblWith->SetName(QStringLiteral("tblWith"));
    tblWith->SetIndexFieldNames(FWorkingLinesKey);
    srcHeader = new TDataSource(tblPayments1, this);
    srcItems = new TDataSource(tblDetails1, this);
    srcLines = new TDataSource(tblWih1, this);
    Lock = new TDocumentLock(lockKind, Data ? Data->database : nullptr, this);
    Lock->ShowMessage = [this](const QString& text) { Say(text); };
}

TfrmPaymentWindow::~TfrmPaymentWindow() = default;

// Detaches the grids and silences the partner look-up while the window is still whole. Children
// are blocked one by one because blocking a parent leaves their signals running. The controls stay
// detached and silent afterwards, so this belongs to the end of the window's life.
void TfrmPaymentWindow::ReleaseControls()
{
    View1->SetDataSource(nullptr);
    View2->SetDataSource(nullptr);
    lookClient->blockSignals(true);
    for (QWidget* part : lookClient->findChildren<QWidget*>())
        part->blockSignals(true);
}

// ---- Where the window stands ----

QString TfrmPaymentWindow::T(const QString& text) const
{
    // Without the data module the text comes back untranslated, so a message can still be said.
    return Data ? Data->TranslateText(text, PaymentWindowSection) : text;
}

void TfrmPaymentWindow::Say(const QString& text) const
{
    ShowInMessageWindow(text);
}

QString TfrmPaymentWindow::UserName() const
{
    return frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
}

bool TfrmPaymentWindow::RightDenied(const char* right) const
{
    // The stored value "-" is what denies a right; another value, or no login form, does not.
    return frmUserLogin && frmUserLogin->UserValue(QLatin1String(right)) == QLatin1String("-");
}

TDataSet* TfrmPaymentWindow::Header() const
{
    return srcHeader->DataSet();
}

// Reads whichever header srcHeader is bound to: the stored payment while viewing, the working one
// while editing. A closed or empty table and a null field give an invalid QVariant, which converts
// to 0 or an empty string, so callers can convert without a check of their own.
QVariant TfrmPaymentWindow::HeaderValue(const char* field) const
{
    TDataSet* h = Header();
    if (!h || !h->Active() || h->IsEmpty())
        return {};
    TField* f = h->FieldByName(QLatin1String(field));
    return f->IsNull() ? QVariant() : f->AsVariant();
}

// The text in the editor counts before it has reached the field. With 10 in the field, a typed
// 12.50 gives 12.5, and text that is not taken as a number gives 10.
double TfrmPaymentWindow::TypedOrHeldAmount() const
{
    const TTypedAmount typed = PaymentTypedAmount(edtSum->text(), PaymentPostingText::AmountField);
    return typed.Taken() ? typed.Value : HeaderValue("SUMMA").toDouble();
}

// A refusal is not looked at here; HeaderNumbersRefused does that before a save.
double TfrmPaymentWindow::TypedPrepayment(const QString& text)
{
    return PaymentTypedAmount(text, PaymentSaveText::PrepaymentField).Value;
}

// Checks a typed price or quantity together with the line's other factor: QUANTITY is read for a
// price, PRICE for a quantity, and 0 when there is no line. A refusal is said and leaves typed as
// it was; otherwise typed is replaced by the accepted value, so the caller must use it after the
// call.
bool TfrmPaymentWindow::View2FactorValue(bool isPrice, QVariant& typed)
{
    const double other = tblWith->Active() && !tblWith->IsEmpty()
                             ? tblWith->FieldByName(QLatin1String(isPrice ? "QUANTITY" : "PRICE"))->AsFloat()
                             : 0;
    const int line = View2->ValidatingRow() >= 0 ? View2->ValidatingRow() + 1 : tblWith->RecNo();
    const TPaymentLineFactor factor =
        PaymentLineFactor(typed, isPrice, other, line, [this](const QString& text) { return T(text); });
    if (!factor.Refusal.isEmpty()) {
        Say(factor.Refusal);
        return false;
    }
    typed = factor.Value;
    return true;
}

double TfrmPaymentWindow::TypedPrepayment() const
{
    return TypedPrepayment(edtEttemaksSum->text());
}

// Edit mode is read off the New button, which EditModeButtons disables and ViewModeButtons
// enables. Enabling btnNew during an edit would make SavePaymentCommand give up without a message.
bool TfrmPaymentWindow::Editing() const
{
    return btnNew && !btnNew->isEnabled();
}

// Reads the stored table, not the bound header, so during an edit it still gives the stored row. 0
// means none, and callers test for it.
int TfrmPaymentWindow::CurrentPaymentId() const
{
    return tblPayments1->Active() && !tblPayments1->IsEmpty()
               ? tblPayments1->FieldByName(QStringLiteral("ID"))->AsInteger()
               : 0;
}

// Compares the text in the editor with the text its date would give (empty for EmptyDate). When
// they differ, the text is set once more so that the editor takes it over before the date is read.
TDateTime TfrmPaymentWindow::TypedDate()
{
    if (datDate->Text() != (datDate->Date() == EmptyDate ? QString() : DateToStr(datDate->Date())))
        datDate->SetText(datDate->Text());
    return datDate->Date();
}

// The first use opens the stored tables, which also puts the window in view mode. False means
// there is no connection or no such payment within the stored filter.
bool TfrmPaymentWindow::LocatePayment(int id)
{
    if (!tblPayments1->Active()) {
        if (!PaymentWindowDatabaseOpen())
            return false;
        opentablesClick();
    }
    return tblPayments1->Locate(QStringLiteral("ID"), id);
}

// The counterpart of EditModeButtons, which hides New and shows Save and New: one of the two is
// offered at a time.
void TfrmPaymentWindow::ShowNewOnly()
{
    btnNew->show();
    btnSaveAndNew->hide();
}

// ---- Building ----

QToolButton* TfrmPaymentWindow::AddBarButton(QWidget* parent, QBoxLayout* row, const char* name,
                                             const char* text, std::function<void()> click)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QLatin1String(text));
    // The connection holds its own copy of click, and with the window as its context it ends when
    // the window does.
    connect(b, &QToolButton::clicked, this, [click] { click(); });
    row->addWidget(b);
    return b;
}

void TfrmPaymentWindow::MakeBalanceDateAndAmount(QWidget* panel)
{
    edtBalance = new QLineEdit(panel);
    edtBalance->setObjectName(QStringLiteral("edtBalance"));
    edtBalance->setReadOnly(true);
    edtBalance->hide();
    datDate = new TDBDateEdit(panel, QStringLiteral("datDate"));
    datDate->SetDataSource(srcHeader);
    datDate->SetDataField(QStringLiteral("DATE"));
    // Text that is no date becomes today, without a message.
    datDate->OnInvalidText = [](TDBDateEdit* edit, const QString&) { edit->SetDate(Date()); };
    datDate->installEventFilter(this);
    edtDocNr = new TDBEdit(panel, QStringLiteral("edtDocNr"));
    edtDocNr->SetDataSource(srcHeader);
    edtDocNr->SetDataField(QStringLiteral("DOCNO"));
    edtDocNr->setMaxLength(16);
    edtSum = new TDBEdit(panel, QStringLiteral("edtSum"));
    edtSum->SetDataSource(srcHeader);
    edtSum->SetDataField(QStringLiteral("SUMMA"));
    edtSum->installEventFilter(this);
    RefuseTextThatIsNoNumber(edtSum, "Amount:");
    // An amount the journal cannot hold is refused as such text is.
    edtSum->SetNumberCheck([this](double amount) {
        // A null refusal means the amount is accepted, and the check then answers with an empty
        // string. The 0 passed on is the line number of a message that concerns the header, not a
        // line.
        const char* refusal = AmountRefusal(amount);
        return refusal
                   ? AmountRefusalText(refusal, 0, "Amount:", [this](const QString& text) { return T(text); })
                   : QString();
    });
}

// The caption is translated once, when the editor is set up, while the callbacks translate and
// speak at the time of a refusal.
void TfrmPaymentWindow::RefuseTextThatIsNoNumber(TDBEdit* editor, const char* caption)
{
    // The text stays in the editor for the user to mend; the field keeps its value meanwhile.
    editor->SetNumberCaption(
        T(QLatin1String(caption)), [this](const QString& text) { Say(text); },
        [this](const QString& text) { return T(text); });
}

// True means refused, and the caller must stop. Amount, rate and prepayment are tested in that
// order and the first refusal ends the check, so the user gets one message with the focus in the
// field it speaks of. The prepayment is a plain line edit without a number check of its own, hence
// the separate parse.
bool TfrmPaymentWindow::HeaderNumbersRefused()
{
    for (TDBEdit* editor : {edtSum, edtRate})
        if (const QString refusal = editor->NumberRefusal(); !refusal.isEmpty()) {
            Say(refusal);
            editor->setFocus();
            return true;
        }
    const TTypedAmount prepayment =
        PaymentTypedAmount(edtEttemaksSum->text(), PaymentSaveText::PrepaymentField,
                           [this](const QString& text) { return T(text); });
    if (!prepayment.Taken()) {
        Say(prepayment.Refusal);
        edtEttemaksSum->setFocus();
        return true;
    }
    return false;
}

void TfrmPaymentWindow::MakeCurrencyFields(QWidget* panel)
{
    edtCurrency = new TDBLookupBox(panel, QStringLiteral("edtCurrency"));
    edtCurrency->SetDataSource(srcHeader);
    edtCurrency->SetDataField(QStringLiteral("CURRENCYID"));
    if (Data && Data->tblCurrencies)
        edtCurrency->SetListSource(new TDataSource(Data->tblCurrencies, this), QStringLiteral("ID"),
                                   QStringLiteral("CODE"));
    edtCurrency->SetReadOnly(true);
    edtRate = new TDBEdit(panel, QStringLiteral("edtRate"));
    edtRate->SetDataSource(srcHeader);
    edtRate->SetDataField(QStringLiteral("CURRENCYRATE"));
    RefuseTextThatIsNoNumber(edtRate, "Rate:");
}

void TfrmPaymentWindow::ShowBalance(double balance)
{
    edtBalance->setText(FormatFloat(PaymentWindowAmountFormat, balance));
}

// PARTNERID is looked up by AutoInc, so a list given here must have that field along with
// CUSTOMERNO and Company.
void TfrmPaymentWindow::SetPartnerList(TDataSource* list)
{
    lookClient->SetListSource(list, QStringLiteral("AutoInc"), QStringLiteral("CUSTOMERNO;Company"));
}

void TfrmPaymentWindow::MakePartnerFields(QWidget* panel)
{
    modeCustomerVendor = new QComboBox(panel);
    modeCustomerVendor->setObjectName(QStringLiteral("modeCustomerVendor"));
    lookClient = new TDBLookupBox(panel, QStringLiteral("lookClient"));
    lookClient->SetDataSource(srcHeader);
    lookClient->SetDataField(QStringLiteral("PARTNERID"));
}

void TfrmPaymentWindow::MakeDebtFilter(QWidget* panel)
{
    DebtFilterCheckBox = new QCheckBox(QStringLiteral("Show all debts"), panel);
    DebtFilterCheckBox->setObjectName(QStringLiteral("DebtFilterCheckBox"));
    // Shown and hidden as a payment is entered (hidden at the first amount put on an item): its
    // place stays, so the fields below do not move under the pointer.
    QSizePolicy policy = DebtFilterCheckBox->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    DebtFilterCheckBox->setSizePolicy(policy);
    DebtFilterCheckBox->hide();
}

void TfrmPaymentWindow::MakePrepaymentAndTotals()
{
    edtEttemaks = new QLineEdit(this);
    edtEttemaks->setObjectName(QStringLiteral("edtEttemaks"));
    // The caption is stored behind the prepayment line's three-character mark.
    edtEttemaks->setMaxLength(ColumnSize("PAYMENTDETAILS", "DESCRIPTION") - 3);
    edtEttemaksSum = new QLineEdit(this);
    edtEttemaksSum->setObjectName(QStringLiteral("edtEttemaksSum"));
    edtEttemaksSum->setAlignment(Qt::AlignRight);
    lblPrepaymentLink = new QLabel(QStringLiteral("Click here to navigate to prepayment usages"), this);
    lblPrepaymentLink->setObjectName(QStringLiteral("lblPrepaymentLink"));
    edtTotal = new QLineEdit(this);
    edtTotal->setObjectName(QStringLiteral("edtTotal"));
    edtTotal->setReadOnly(true);
    edtErinevus = new QLineEdit(this);
    edtErinevus->setObjectName(QStringLiteral("edtErinevus"));
    edtErinevus->setReadOnly(true);
}

// Both grids start read-only. View1 gets two Amount columns, and BindStored and BindWorking each
// leave one of them visible. Columns are found again by their name text, so renaming one here
// means changing the ColumnByName calls too.
void TfrmPaymentWindow::MakeGrids()
{
    View1 = new TDBGrid(this, QStringLiteral("View1"));
    View1->SetDataSource(srcItems);
    View1->SetReadOnly(true);
    View1->AddColumn(QStringLiteral("View1DESCRIPTION"), QStringLiteral("DESCRIPTION"),
                     QStringLiteral("Description"), 200);
    View1->AddColumn(QStringLiteral("View1DEADLINE2"), QStringLiteral("DEADLINE2"),
                     QStringLiteral("Deadline"), 80);
    View1->AddColumn(QStringLiteral("View1UNPAID"), QStringLiteral("UNPAID"), QStringLiteral("Unpaid"), 80);
    // The stored lines show the amount in the payment currency (SUMMACURRENCY), the working ones SUMMA.
    View1
        ->AddColumn(QStringLiteral("View1SUMMACURRENCY"), QStringLiteral("SUMMACURRENCY"),
                    QStringLiteral("Amount"), 80)
        ->SetDisplayFormat(PaymentWindowAmountFormat);
    View1->AddColumn(QStringLiteral("View1SUMMA"), QStringLiteral("SUMMA"), QStringLiteral("Amount"), 80)
        ->SetDisplayFormat(PaymentWindowAmountFormat);
    View1->AddColumn(QStringLiteral("View1OK"), QStringLiteral("OK"), QStringLiteral(" "), 20);
    // An item's description ("Invoice No. 1 (18.12.2026), 13") shows whole where the grid has room.
    View1->SetFillColumn(View1->ColumnByName(QStringLiteral("View1DESCRIPTION")));

    View2 = new TDBGrid(this, QStringLiteral("View2"));
    View2->SetDataSource(srcLines);
    View2->SetReadOnly(true);
    View2->AddColumn(QStringLiteral("View2DESCRIPTION"), QStringLiteral("DESCRIPTION"),
                     QStringLiteral("Description"), 200);
    View2
        ->AddColumn(QStringLiteral("View2QUANTITY"), QStringLiteral("QUANTITY"), QStringLiteral("Quantity"),
                    70)
        ->SetDisplayFormat(QStringLiteral(",0.000;-,0.000"));
    View2->AddColumn(QStringLiteral("View2PRICE"), QStringLiteral("PRICE"), QStringLiteral("Price"), 70);
    View2->AddColumn(QStringLiteral("View2SUMMA"), QStringLiteral("SUMMA"), QStringLiteral("Amount"), 80)
        ->SetDisplayFormat(PaymentWindowAmountFormat);
    TGridColumn* account = View2->AddColumn(QStringLiteral("View2ACCOUNTID"), QStringLiteral("ACCOUNTID"),
                                            QStringLiteral("GL Account"), 80);
    // The line keeps the account's ID; the grid shows the CODE of the account with that ID.
    account->SetKind(TColumnKind::ckLookup);
    account->ListDataSet = Data ? Data->tblAccounts : nullptr;
    account->ListKeyField = QStringLiteral("ID");
    account->ListFieldName = QStringLiteral("CODE");
}

// Places widgets that already exist, so the bars, the fields, the grids and the right-hand panels
// must have been made before; the bars are found by the object name "Bars". View2 is added once,
// above or below the totals as linesAboveTotals says. totalsExtra may be null.
void TfrmPaymentWindow::LayOutBody(QWidget* header, bool linesAboveTotals, QWidget* totalsExtra)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(findChild<QWidget*>(QStringLiteral("Bars")));
    layout->addWidget(header);
    auto* body = new QHBoxLayout;
    auto* grids = new QVBoxLayout;
    grids->addWidget(View1, 1);
    auto* prepayment = new QHBoxLayout;
    prepayment->addWidget(new QLabel(QStringLiteral("(prepayment)"), this));
    prepayment->addWidget(edtEttemaks, 1);
    prepayment->addWidget(edtEttemaksSum);
    prepayment->addWidget(lblPrepaymentLink);
    grids->addLayout(prepayment);
    if (linesAboveTotals)
        grids->addWidget(View2, 1);
    auto* totals = new QHBoxLayout;
    totals->addStretch();
    totals->addWidget(new QLabel(QStringLiteral("Amount total:"), this));
    totals->addWidget(edtTotal);
    totals->addWidget(new QLabel(QStringLiteral("Amount difference:"), this));
    totals->addWidget(edtErinevus);
    if (totalsExtra)
        totals->addWidget(totalsExtra);
    grids->addLayout(totals);
    if (!linesAboveTotals)
        grids->addWidget(View2, 1);
    body->addLayout(grids, 1);
    // These two take turns at the right edge: after a cancel, a save or a close RightMargin is
    // shown and detailNavigation hidden.
    body->addWidget(detailNavigation);
    body->addWidget(RightMargin);
    layout->addLayout(body, 1);
    // The window is never made smaller than its editors need.
    setMinimumSize(593, 480);
    // Lets the form see keys before the focused control, so commands such as Ctrl+S work while the
    // user is in a field.
    SetKeyPreview(true);
}

// ---- Modes ----

void TfrmPaymentWindow::BindStored()
{
    // The three sources change together, because one left behind would show lines of one payment
    // under the header of another.
    srcHeader->SetDataSet(tblPayments1);
    srcLines->SetDataSet(tblWih1);
    srcItems->SetDataSet(tblDetails1);
    View1->ColumnByName(QStringLiteral("View1SUMMACURRENCY"))->SetVisible(true);
    View1->ColumnByName(QStringLiteral("View1SUMMA"))->SetVisible(false);
}

// Copies nothing: the working tables must already hold the payment, and the controls are turned to
// them. The Amount column changes to SUMMA, the field the working items keep their amount in.
void TfrmPaymentWindow::BindWorking()
{
    srcHeader->SetDataSet(tblPayments);
    srcItems->SetDataSet(tblDetails);
    srcLines->SetDataSet(tblWith);
    View1->ColumnByName(QStringLiteral("View1SUMMACURRENCY"))->SetVisible(false);
    View1->ColumnByName(QStringLiteral("View1SUMMA"))->SetVisible(true);
}

void TfrmPaymentWindow::ViewButtons()
{
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    btnOpen->setEnabled(true);
    btnPrev->setEnabled(true);
    btnNext->setEnabled(true);
}

// Enables Edit without looking at the period. ShownPaymentEditable narrows that for the shown
// payment, so where both run it must come last.
void TfrmPaymentWindow::ViewModeButtons()
{
    btnNew->setEnabled(true);
    btnEdit->setEnabled(true);
    ShowPrepaymentLink();
    ViewButtons();
    btnOK->hide();
}

// Disabling btnNew makes Editing() true, and enabling btnSave lets AskSave ask about changes. Both
// have to happen here for a save to be possible.
void TfrmPaymentWindow::EditModeButtons()
{
    for (QToolButton* b : {btnNew, btnEdit, btnDelete, btnOpen, btnPrev, btnNext})
        b->setEnabled(false);
    btnNew->hide();
    btnSaveAndNew->show();
    lblPrepaymentLink->hide();
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
    btnOK->setEnabled(true);
}

void TfrmPaymentWindow::ShowPrepaymentLink()
{
    // The usages belong to a shown payment: a window with no payment stored offers none.
    lblPrepaymentLink->setVisible(tblPayments1->Active() && !tblPayments1->IsEmpty());
}

void TfrmPaymentWindow::BeginScroll()
{
    FormState = QLatin1String(PaymentWindowState::Scrolling);
    btnEdit->setEnabled(true);
    btnNew->setEnabled(true);
    ShowNewOnly();
    ShowPrepaymentLink();
    // Line tables that are already open are read again; a closed one stays closed, as opening them
    // is the work of opentablesClick.
    if (tblPayments1->Active())
        for (TTable* t : {tblDetails1, tblPrePaid1, tblWih1})
            if (t->Active())
                t->Refresh();
}

// Besides answering, it sets Edit and Delete, and StartStoredEdit relies on that: it gives up
// while btnEdit is disabled. The period is tested with the date in datDate, so the editor must
// already show the payment when this is called.
bool TfrmPaymentWindow::ShownPaymentEditable()
{
    // A payment is changed or deleted only in an open period.
    const bool open = tblPayments1->Active() && !tblPayments1->IsEmpty() && HeaderValue("DATE").isValid() &&
                      Data && Data->IsDateInOpenPeriod(datDate->Date());
    btnEdit->setEnabled(open);
    btnDelete->setEnabled(open);
    return open;
}

// For a window with no stored payment left to show. New is not touched, so that another payment
// can still be entered.
void TfrmPaymentWindow::StoredButtonsOff()
{
    for (QToolButton* b : {btnDelete, btnEdit, btnOpen, btnNext, btnPrev, btnPreview, btnBatch, btnPrint})
        b->setEnabled(false);
    edtTotal->clear();
    edtErinevus->clear();
}

// Leaves the three working tables open and freshly read: refreshed where they were open, opened
// where not.
void TfrmPaymentWindow::ReopenWorking()
{
    for (TMemTable* t : {tblPayments, tblDetails, tblWith}) {
        if (t->Active())
            t->Refresh();
        else
            t->Open();
    }
}

// The order counts. The database is set on the four tables before one of them opens, and the
// master opens and goes to its last row before the line tables, so they open on the payment that
// will be shown. Data must exist, as it is used here without a test.
void TfrmPaymentWindow::opentablesClick()
{
    for (TTable* t : {tblPayments1, tblDetails1, tblPrePaid1, tblWih1})
        t->SetDatabase(Data->database);
    tblPayments1->SetFilter(StoredPaymentFilter());
    tblPayments1->SetFiltered(true);
    tblPayments1->Open();
    // The window starts on the payment with the highest id.
    if (!tblPayments1->IsEmpty())
        tblPayments1->Last();
    for (TTable* t : {tblDetails1, tblPrePaid1, tblWih1})
        if (!t->Active())
            t->Open();
    viewmodeClick();
    if (!tblPayments1->IsEmpty())
        tblPayments1AfterScroll();
    tblDetails1CalcFields();
}

void TfrmPaymentWindow::afterOpenClick()
{
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    btnOpen->setEnabled(true);
    SetPrevNext();
    btnOK->setEnabled(false);
    btnOK->hide();
    // Were this left true, AskSave would treat the opened payment as an untouched new one and
    // cancel it.
    IsNewPayment = false;
}

void TfrmPaymentWindow::OpenLookupLists(std::initializer_list<TTable*> lists)
{
    // The shared lists the header's look-ups offer are read when the window first needs them. After
    // a company change they are read again: rows kept from the company before would offer its
    // accounts and partners, or none.
    for (TTable* list : lists) {
        // Null entries are passed over, and a list opened just now is not read a second time.
        // CompanyChanged is not reset here, so the lists of one call are treated alike.
        if (list && !list->Active())
            list->Open();
        else if (list && CompanyChanged)
            list->Refresh();
    }
}

// ---- The prepayment shown ----

void TfrmPaymentWindow::ClearPrepayment()
{
    // The amount is held as a number beside its formatted text, so it can be used without parsing
    // the field. In the two texts below "0" stands for no earlier payment and no item.
    PrepaymentAmount = 0;
    edtEttemaks->clear();
    edtOldPaid = QStringLiteral("0");
    edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), 0));
    edtEttemaksPaidId = QStringLiteral("0");
}

// Shows the first line that the filter of tblPrePaid1 leaves for the shown payment, or clears the
// fields when there is none. taxAccount is asked after a line has been found, as it decides
// nothing but the table PAID is read from.
void TfrmPaymentWindow::ShowStoredPrepayment(const std::function<bool()>& taxAccount)
{
    tblPrePaid1->Refresh();
    tblPrePaid1->First();
    if (tblPrePaid1->IsEmpty()) {
        ClearPrepayment();
        return;
    }
    const QString description = tblPrePaid1->FieldByName(QStringLiteral("DESCRIPTION"))->AsString();
    PrepaymentAmount = tblPrePaid1->FieldByName(QStringLiteral("SUMMA"))->AsFloat();
    // Cuts off the three-character mark that MakePrepaymentAndTotals leaves room for. A
    // description of three characters or fewer shows as empty.
    edtEttemaks->setText(description.mid(3));
    edtEttemaksSum->setText(FormatFloat(QLatin1String(BankPaymentPrepaymentFormat), PrepaymentAmount));
    edtOldEttemaksSum = QString::number(PrepaymentAmount);
    const int paidId = tblPrePaid1->FieldByName(QStringLiteral("PAIDID"))->AsInteger();
    edtEttemaksPaidId = QString::number(paidId);
    // A tax account's prepayment is an item of PAID2, the others' of PAID.
    const QVariant paid =
        Data->database->ExecuteScalar(taxAccount() ? QStringLiteral("SELECT PAID FROM PAID2 WHERE ID = ?")
                                                   : QStringLiteral("SELECT PAID FROM PAID WHERE ID = ?"),
                                      {paidId});
    // A null result becomes "0", the same text ClearPrepayment sets.
    edtOldPaid = paid.isNull() ? QStringLiteral("0") : paid.toString();
}

// ---- New, Edit, leaving a payment ----

void TfrmPaymentWindow::btnAddNewClick()
{
    AddNewPayment();
}

// The gate before a new payment: on false the caller must not start one. The right is tested
// before the save question, so a user who may not add payments is not asked to save first. The
// working edits are dropped after the question, because a Save answer still needs them.
bool TfrmPaymentWindow::MayStartNew()
{
    EditingExisting = false;
    if (RightDenied(JournalRight())) {
        Say(T(QStringLiteral("You do not have the permission to add new document")));
        return false;
    }
    if (TPaymentWindowList* list = PaymentList())
        list->ClearGridFilter();
    if (!AskSaveProceeds())
        return false;
    // The new payment's rows are written afresh: an edit left over from the last payment (or from
    // the company before a change) is not posted over them.
    DropWorkingEdits();
    return true;
}

void TfrmPaymentWindow::ListDebtsOfNew()
{
    if (DebtFilterCheckBox->isChecked()) {
        doEditMode();
        // Listing what the partner owes is no change of the new payment: untouched, it is still
        // dropped without a question.
        FormState = QLatin1String(PaymentWindowState::Inserted);
        Modified = false;
    }
    // Runs with and without the debts listed, so the totals belong to the new payment either way.
    RecalcTotals();
}

// Takes the shown payment into editing: the checks, then a fresh read of the stored payments, then
// start, which says how it went. The fields at the end are set for Started alone, so a refused
// start leaves FormState and LockedPaymentId as they were.
bool TfrmPaymentWindow::StartStoredEdit(const char* right,
                                        const std::function<TBankPaymentEditOutcome()>& start)
{
    EditingExisting = true;
    if (RightDenied(right)) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to edit documents"),
                                QStringLiteral("Data")));
        return false;
    }
    if (!btnEdit->isEnabled() || CurrentPaymentId() == 0 || !PaymentWindowDatabaseOpen())
        return false;
    // A payment before 2011 whose invoice or bill went to the archives stays as it is.
    if (PaymentSettlesArchivedItem(*Data->database, CurrentPaymentId(), datDate->Date())) {
        Say(T(QStringLiteral("Related document is archived, cannot edit")));
        if (tblDetails1->Active())
            tblDetails1->First();
        return false;
    }
    DebtFilterCheckBox->hide();
    if (TPaymentWindowList* list = PaymentList())
        list->ClearGridFilter();
    // The stored payments read again first: one deleted meanwhile is said, not edited.
    const int id = CurrentPaymentId();
    // Number and id are taken before the refresh. Afterwards the row of a deleted payment is gone,
    // and the message could no longer name it.
    const QString nr = HeaderValue("DOCNO").toString();
    tblPayments1->Refresh();
    const bool stored = tblPayments1->Locate(QStringLiteral("ID"), id);
    // start is not called for a payment the refresh no longer finds. It can also answer Deleted
    // itself, and both ways end in the same message.
    const TBankPaymentEditOutcome outcome = stored ? start() : TBankPaymentEditOutcome::Deleted;
    if (outcome == TBankPaymentEditOutcome::Deleted) {
        if (tblPayments1->IsEmpty()) {
            StoredButtonsOff();
            edtSum->clear();
        }
        Say(T(QStringLiteral("Document")) + QLatin1Char(' ') + nr + QLatin1Char(' ') +
            T(QStringLiteral("has been deleted by another user. Editing is impossible")));
    }
    if (outcome != TBankPaymentEditOutcome::Started)
        return false;
    LockedPaymentId = id;
    FormState = QLatin1String(PaymentWindowState::Editing);
    NewPaymentMode = false;
    IsNewPayment = false;
    lblDatDealBeforeEdit = datDate->Text();
    lblDoEdit = QStringLiteral("JAH");
    return true;
}

// Has no result of its own: a refused save or a Cancel sets CanProceed to false. It must be true
// on entry, since the branches that drop a payment do not set it.
void TfrmPaymentWindow::AskSave()
{
    // Save runs the save, Don't Save drops the changes, Cancel (or Esc) keeps the payment in the
    // editor; an untouched new payment is dropped without a question, and so is a payment whose save
    // was refused for its currency.
    bool dropped = false;
    bool refused = false;
    bool kept = false;
    // A change alone does not bring the question: Save must be enabled too, which it is during an
    // edit and not while viewing.
    if (Modified && btnSave->isEnabled()) {
        TSaveChangesQuestion question;
        question.Title = QLatin1String(PaymentSaveQuestionTitle);
        switch (AskToSaveChanges([this](const QString& text) { return T(text); }, question)) {
        case TSaveChangesAnswer::Save:
            btnSaveClick();
            // The click handler returns nothing, so the outcome of the save is read from
            // SaveFailed.
            refused = SaveFailed;
            break;
        case TSaveChangesAnswer::DontSave:
            doCancelChanges();
            dropped = true;
            break;
        case TSaveChangesAnswer::Cancel:
            kept = true;
            break;
        }
    } else if (IsNewPayment) {
        doCancelChanges();
        dropped = true;
    }
    // Passed over when the changes are already dropped or the user chose to stay. doCancelChanges
    // clears CurrencyRefused, so the flag does not carry over to the next question.
    if (!dropped && !kept && CurrencyRefused)
        doCancelChanges();
    if (kept)
        refused = true;
    // A refused save keeps the payment in the editor.
    if (refused)
        CanProceed = false;
}

// Turns the flag into a result. After a refusal it is set back to true, otherwise the next
// question would count as refused before it was asked.
bool TfrmPaymentWindow::AskSaveProceeds()
{
    AskSave();
    if (CanProceed)
        return true;
    CanProceed = true;
    return false;
}

// Cancels rows still in edit or insert; rows already posted stay in the working tables.
void TfrmPaymentWindow::DropWorkingEdits()
{
    for (TMemTable* t : {tblPayments, tblDetails, tblWith})
        if (t && t->Active() && (t->State() == dsEdit || t->State() == dsInsert))
            t->Cancel();
}

// Modified is cleared last, so whatever the return to view mode does to it is not taken for a
// change by the user.
void TfrmPaymentWindow::doCancelChanges()
{
    DropWorkingEdits();
    IsNewPayment = false;
    CurrencyRefused = false;
    // A stored payment's lock goes with its edit (only the own row: a lock taken over stays).
    Lock->Release();
    viewmodeClick();
    Modified = false;
}

void TfrmPaymentWindow::btnCancelClick()
{
    FormState = QLatin1String(PaymentWindowState::Cancelling);
    doCancelChanges();
    edtRate->setEnabled(true);
    DebtFilterCheckBox->hide();
    LastDate = datDate->Date();
    tblPayments1AfterScroll();
    // Tells whether there is a stored payment to go back to. When the first payment of an empty
    // register is cancelled there is none: the buttons go off, the amount is cleared and New is
    // shown, so that entry can start again.
    const bool any = tblPayments1->Active() && !tblPayments1->IsEmpty();
    if (any)
        doScroll();
    datDate->setEnabled(false);
    edtRate->setEnabled(false);
    if (!any) {
        StoredButtonsOff();
        edtSum->clear();
        btnNew->show();
        btnSaveAndNew->hide();
        lblPrepaymentLink->hide();
        NoPaymentLeft();
    }
    RightMargin->show();
    detailNavigation->hide();
    FormState = QLatin1String(PaymentWindowState::Ok);
}

void TfrmPaymentWindow::btnOpenClick()
{
    // Asked before the list appears, because choosing a payment there would take the window away
    // from the open edit.
    if (!AskSaveProceeds())
        return;
    FormState = QLatin1String(PaymentWindowState::Opened);
    if (!ShowPaymentList())
        return;
    datDate->setEnabled(false);
    edtRate->setEnabled(false);
}

void TfrmPaymentWindow::btnRefreshClick()
{
    const THourglass busy;
    btnRefreshDataClick();
}

void TfrmPaymentWindow::btnRefreshDataClick()
{
    if (frmMain)
        frmMain->btnRefreshAllClick();
    if (tblPayments1->Active())
        tblPayments1->Refresh();
}

// ---- Saving and deleting ----

const TLocalization& PaymentWindowLocalization()
{
    // The global is looked up at each call and wins once it exists. The fallback is a function
    // static, so the returned reference stays valid after the call.
    if (Localization)
        return *Localization;
    static const TLocalization plain;
    return plain;
}

void TfrmPaymentWindow::btnSaveClick()
{
    if (!btnSave->isEnabled())
        return;
    SaveFailed = true;
    // A SaveCommand that has been set runs in place of SavePaymentCommand, and its result decides:
    // true for a stored payment, false for a failed save.
    SaveFailed = !(SaveCommand ? SaveCommand() : SavePaymentCommand());
}

// Works in a fixed order: header numbers, pending editors, PrepareSave, RunSave, then the saved
// payment or the edit again. Past the first guard a refusal sets both SaveFailed and CanProceed,
// so a close or a new payment that led to this save is held back too. True comes after the payment
// has been stored and shown.
bool TfrmPaymentWindow::SavePaymentCommand()
{
    if (!Data || !Data->database || !Editing())
        return false;
    // A header number left as text that is no number is mended first: nothing is saved from it.
    if (HeaderNumbersRefused()) {
        CanProceed = false;
        SaveFailed = true;
        return false;
    }
    TDatabase& db = *Data->database;
    const THourglass busy;
    // The editors' pending values first; a row that cannot be kept stops the save, told, with the edit
    // and the row as the user left them.
    try {
        // The cell editors go first: their text has to be in the tables before CheckBrowseMode
        // posts the open rows, or the value typed last would be missing from the save.
        View1->PostEditor();
        View2->PostEditor();
        for (TMemTable* t : {tblPayments, tblDetails, tblWith})
            if (t->Active())
                t->CheckBrowseMode();
    } catch (const Exception& e) {
        CanProceed = false;
        SaveFailed = true;
        Say(e.Message());
        return false;
    }
    SaveFailed = false;
    TPaymentSaveContext context;
    context.User = UserName();
    // The field shows the partner's code: the books read the name from the register.
    context.PrepaymentCaption = edtEttemaks->text();
    context.AmountEnabled = edtSum->isEnabled();
    // Cleared in ShowSavedPayment and not here, so that a refused save can be repeated with the
    // same deletions.
    context.DeletedSplitLines = DeletedSplitLines;
    context.Translate = [this](const QString& text) { return T(text); };
    if (!PrepareSave(context)) {
        CanProceed = false;
        SaveFailed = true;
        return false;
    }
    // Kept so that a refusal can put the window back in the state it was saving from.
    const QString stateBefore = FormState;
    FormState = QLatin1String(PaymentWindowState::SavingState);
    Saving = true;
    const TPaymentSaveResult result = RunSave(db, context);
    Saving = false;

    if (!result.Saved) {
        // Every refusal is a failed save: the edit stays open with the user's input.
        FormState = stateBefore;
        CanProceed = false;
        SaveFailed = true;
        // The tables are read again before the rows named in the result are looked up. doEditMode
        // also comes before the look-ups, as listing the items afresh afterwards could lose the
        // row just found.
        ReopenWorking();
        if (!result.Message.isEmpty())
            Say(result.Message);
        if (result.ItemGone)
            doEditMode(); // the open items as they are now
        // The two keys name the line or item the refusal is about, and 0 means none. The cursor
        // goes there so that the user sees what to correct.
        if (result.LineKey != 0)
            tblWith->Locate(FWorkingLinesKey, result.LineKey);
        if (result.ItemKey != 0)
            tblDetails->Locate(QStringLiteral("ID"), result.ItemKey);
        // The argument is true for the split by projects and false for the other kind of split.
        if (result.Split != TPaymentSplitDialog::None)
            OpenLineSplit(result.Split == TPaymentSplitDialog::Projects);
        RecalcTotals();
        return false;
    }
    if (!result.Info.isEmpty())
        Say(result.Info);
    ShowSavedPayment(result.PaymentId, result.NewPayment);
    return true;
}

// The edit flags are cleared before the stored payments are refreshed, so nothing that runs from
// the refresh on takes the saved payment for an open edit.
void TfrmPaymentWindow::ShowSavedPayment(int paymentId, bool newPayment)
{
    // Stored: the lock row went with the save (only its keep-alive timer is left), the list read
    // again, the stored payment shown in view mode.
    DeletedSplitLines.clear();
    Modified = false;
    CurrencyRefused = false;
    IsNewPayment = false;
    NewPaymentMode = false;
    EditingExisting = false;
    // The payment is already stored at this point. A lock that cannot be released is therefore
    // logged and does not turn the save into a failed one.
    try {
        Lock->Release();
    } catch (const Exception& e) {
        qWarning().noquote() << "The payment's edit lock was not released:" << e.Message();
    }
    LockedPaymentId = 0;
    FormState = QLatin1String(PaymentWindowState::Opened);
    CanProceed = true;
    tblPayments1->Refresh();
    ListAfterSave(newPayment);
    if (TPaymentWindowList* list = PaymentList())
        list->FocusPayment(paymentId);
    viewmodeClick();
    // Comes after the list and the mode change, since either may move the stored table. The saved
    // payment is then the one doScroll shows.
    LocatePayment(paymentId);
    doScroll();
    btnNew->show();
    btnSaveAndNew->hide();
    detailNavigation->hide();
    RightMargin->show();
    SetPrevNext();
    datDate->setEnabled(false);
}

// DeletePayment checks, asks through the callback and deletes. A refusal is said and ends the
// method with the window unchanged. The other outcomes refresh the stored payments and the list: a
// declined question stays on the same payment, while a deleted or vanished one gives way to
// PaymentAfterDelete.
void TfrmPaymentWindow::btnDeleteClick()
{
    if (!Data || !Data->database || CurrentPaymentId() == 0)
        return;
    const THourglass busy;
    TPaymentDeleteRequest request;
    request.Place = SavePlace();
    request.PaymentId = CurrentPaymentId();
    request.Number = HeaderValue("DOCNO").toString();
    request.Clock = Lock->Locks.Clock;
    // The rights message is the data module's.
    request.DeleteRight = frmUserLogin ? frmUserLogin->UserValue(QLatin1String(JournalRight())) : QString();
    request.Translate = [this](const QString& text) {
        if (text == QLatin1String(PaymentDeleteText::NoRight))
            return Data ? Data->TranslateText(text, QStringLiteral("Data")) : text;
        return T(text);
    };
    const QString stateBefore = FormState;
    TPaymentDeleteResult result;
    try {
        result = DeletePayment(*Data->database, request, [this](const TPaymentDeleteQuestion& q) {
            // Set when the question is really asked, so a refusal before it does not pass through
            // this state. Answer 1 is the first button listed, Delete; another answer declines.
            FormState = QLatin1String(PaymentWindowState::Deleting);
            return ShowDialog(q.Title, q.Text, 0, {q.DeleteButton, q.CancelButton}) == 1;
        });
    } catch (const Exception& e) {
        // An engine error is a refusal with its message: nothing deleted.
        result.Outcome = TPaymentDeleteOutcome::Refused;
        result.Message = e.Message();
    }
    if (result.Outcome == TPaymentDeleteOutcome::Refused) {
        FormState = stateBefore;
        Say(result.Message);
        return;
    }
    const bool declined = result.Outcome == TPaymentDeleteOutcome::Declined;
    if (declined)
        FormState = stateBefore;
    else
        Modified = false;
    // The list and the window follow the stored payments.
    const int shown = CurrentPaymentId();
    tblPayments1->Refresh();
    ListAfterDelete();
    // The shown id was read before the refresh, which may move the table. With 0 there is no
    // payment to go to, and the table stays where the refresh left it.
    const int next = declined ? shown : PaymentAfterDelete();
    if (next != 0)
        LocatePayment(next);
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    btnOK->setEnabled(false);
    btnOK->hide();
    if (tblPayments1->Active() && !tblPayments1->IsEmpty()) {
        doScroll();
    } else {
        StoredButtonsOff();
        edtSum->clear();
        NoPaymentLeftAfterDelete();
    }
    // Open, Previous and Next need a second payment. With one left the three are disabled, and the
    // block below must follow SetPrevNext so that its settings do not win; with two or more
    // SetPrevNext decides.
    const bool several = tblPayments1->Active() && tblPayments1->RecordCount() > 1;
    btnOpen->setEnabled(several);
    SetPrevNext();
    if (!several) {
        btnPrev->setEnabled(false);
        btnNext->setEnabled(false);
    }
    // Said last, when the window has already moved off the payment that was no longer there.
    if (result.Outcome == TPaymentDeleteOutcome::Gone)
        Say(result.Message);
}

// ---- Closing and keys ----

void TfrmPaymentWindow::FormCloseQuery(bool& canClose)
{
    // The flags are reset before the question, so an earlier refusal does not block this close,
    // and CanProceed again after it, so a refused close does not block the next action.
    SaveFailed = false;
    CanProceed = true;
    AskSave();
    canClose = CanProceed;
    CanProceed = true;
}

void TfrmPaymentWindow::FormClose(TCloseAction& action)
{
    (void)action;
    RightMargin->show();
    detailNavigation->hide();
    DebtFilterCheckBox->hide();
    CurrencyRefused = false;
    lblDebtFilter = DebtFilterCheckBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (tblWith->Active()) {
        // The lines are deleted by SQL, past tblWith itself. An open row is therefore posted
        // first, and the refresh makes the table notice that its rows are gone. Without the delete
        // they would outlast the payment they belong to.
        tblWith->CheckBrowseMode();
        if (Data && Data->database)
            Data->database->Execute(QStringLiteral("delete from memory.") + FWorkingLines);
        tblWith->Refresh();
    }
    Lock->Release();
    if (IsNewPayment)
        viewmodeClick();
    ViewButtons();
    WindowClosed();
}

// True means the key was used and should go no further. A command needs its button enabled, so a
// key cannot do what the button would not. F10 also needs the button visible, because ShowNewOnly
// hides Save and New without disabling it.
bool TfrmPaymentWindow::CommandKey(QKeyEvent* key)
{
    // Tests one bit of the modifiers, so Ctrl+Shift+S saves as well.
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (ctrl && key->key() == Qt::Key_S && btnSave->isEnabled()) {
        btnSaveClick();
        return true;
    }
    if (key->key() == Qt::Key_F10 && btnSaveAndNew->isVisible() && btnSaveAndNew->isEnabled()) {
        btnSaveAndNewClick();
        return true;
    }
    if (ctrl && key->key() == Qt::Key_N && btnNew->isEnabled()) {
        btnAddNewClick();
        return true;
    }
    return false;
}
