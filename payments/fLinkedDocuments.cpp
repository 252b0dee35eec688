/*
 * Keeps one reusable pop-up of linked documents and opens the chosen one in its own editor.
 * ShowLinkedDocumentsPopUp makes or reuses frmTest, sets the anchor and calls Fill, which copies
 * the rows and shows the window or goes straight to Open. Open gathers the row, the user's rights
 * and the editors' state, lets DecideLinkedOpen judge them, and Carry acts on the answer. Closing
 * only hides the window, so frmTest stays valid between uses.
 */
#include "payments/fLinkedDocuments.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "payments/fBankPayment.h"
// payment orders
#include "payments/fChooseBpayment.h"
// end payment orders
#include "platform/db/uDatabase.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uModalHub.h"
#include "app/uMainRoutines.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

TfrmTest* frmTest = nullptr;

namespace {

const char* const linkedSection = "IB";
// The part after the semicolon formats negative amounts; the rows and the footer share the format
// so that they read alike.
const char* const linkedAmountFormat = ",0.00;-,0.00";

// Shows the editor as the dispatch does: list filter off, shown, restored, in front.
void LinkedEditorForward(TDocumentEditor& editor, bool clearFilter)
{
    // The callers locate a document right afterwards, so the filter goes first, before it can hide
    // that document.
    if (clearFilter)
        editor.ClearListFilter();
    editor.Show();
    if (editor.Minimized())
        editor.Restore();
    editor.BringToFront();
}

// The journal batch of a document row (the editors locate by batch); 0 when it is gone.
int LinkedBatchOf(const char* table, int id)
{
    // No data module or connection gives 0 too, the same answer as for a missing row.
    if (!Data || !Data->database)
        return 0;
    // A table name cannot be a bound parameter, so it goes into the text and must be a fixed name
    // from the code; the ID is bound.
    return Data->database
        ->ExecuteScalar(QStringLiteral("SELECT BATCHID FROM %1 WHERE ID = ?").arg(QLatin1String(table)), {id})
        .toInt();
}

} // namespace

TfrmTest::TfrmTest(QWidget* owner) : TForm(owner, QStringLiteral("frmTest"))
{
    // Registers the window at once: ShowLinkedDocumentsPopUp creates it without keeping the
    // pointer and relies on this line.
    frmTest = this;
    SetCaption(QStringLiteral("Invoice Payments"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(348, 160);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    btnOpen = new QToolButton(this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setText(QStringLiteral("Open"));
    btnHelp = new QToolButton(this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setText(QStringLiteral("Help"));
    bar->addWidget(btnOpen);
    bar->addWidget(btnHelp);
    bar->addStretch();
    layout->addLayout(bar);
    grid = new QTableWidget(0, 3, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Transaction"), QStringLiteral("Date"), QStringLiteral("Amount")});
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->verticalHeader()->hide();
    QPalette tip = grid->palette();
    tip.setColor(QPalette::Base, palette().color(QPalette::ToolTipBase));
    grid->setPalette(tip);
    layout->addWidget(grid);
    footer = new QLabel(this);
    footer->setObjectName(QStringLiteral("footer"));
    footer->setAlignment(Qt::AlignRight);
    layout->addWidget(footer);
    // Lets FormKeyDown see F1 although the grid has the focus.
    SetKeyPreview(true);
    connect(btnOpen, &QToolButton::clicked, this, [this] { Open(); });
    connect(btnHelp, &QToolButton::clicked, this, [] { ::ShowHelpTopic(QStringLiteral("109")); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { Open(); });
    // Only OK counts as consent; Cancel or closing the dialog in another way leaves the document
    // unopened.
    AskNavigate = [this](const QString& text) {
        return ShowDialog(T("Confirmation..."), text, 0, {T("OK"), T("Cancel")}) == mrOk;
    };
    // Comes last, when the controls already exist and carry the texts to translate.
    if (Data)
        Data->TranslateForm(this, QLatin1String(linkedSection));
}

TfrmTest::~TfrmTest()
{
    // The pointer is cleared only if it still means this window, so a newer one that took its
    // place stays registered.
    if (frmTest == this)
        frmTest = nullptr;
}

QString TfrmTest::T(const char* text) const
{
    return Data ? Data->TranslateText(QLatin1String(text), QLatin1String(linkedSection))
                : QLatin1String(text);
}

void TfrmTest::Say(const QString& text)
{
    ShowInMessageWindow(text);
}

void TfrmTest::Fill(const TLinkedDocumentsRequest& request)
{
    FRows = request.Rows;
    // Going through 0 rows deletes the old cells and drops the old current row before the new rows
    // arrive.
    grid->setRowCount(0);
    grid->setRowCount(static_cast<int>(FRows.size()));
    for (int i = 0; i < static_cast<int>(FRows.size()); ++i) {
        const TLinkedDocument& row = FRows[static_cast<size_t>(i)];
        grid->setItem(i, 0, new QTableWidgetItem(row.BatchInfo));
        // A date of 0 means none and leaves the cell empty instead of showing day zero.
        grid->setItem(i, 1, new QTableWidgetItem(row.Date != 0 ? DateToStr(row.Date) : QString()));
        auto* amount = new QTableWidgetItem(FormatFloat(QLatin1String(linkedAmountFormat), row.Summa));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->setItem(i, 2, amount);
    }
    footer->setText(FormatFloat(QLatin1String(linkedAmountFormat), FooterSum()));
    SetCaption(request.Caption);
    if (FRows.empty()) {
        // The caller says why; the pop-up does not stay with stale rows.
        Close();
        return;
    }
    // Set before Open, which passes it to the decision, and compared later by
    // CloseLinkedDocumentsPopUp.
    Origin = request.CallerKind;
    // Gives Open a current row even if the user never clicks in the grid.
    grid->setCurrentCell(0, 0);
    // Needs exactly one row: with two or more the list is shown although OpenAtOnce is set, since
    // the user has to choose.
    if (request.OpenAtOnce && FRows.size() == 1) {
        Open();
        return;
    }
    Show();
    // Placed again after Show, because a window that was already visible must move to the new
    // anchor and the frame's size is reliable only once it is shown.
    PlaceAtAnchor();
}

int TfrmTest::CurrentRow() const
{
    return grid->currentRow();
}

double TfrmTest::FooterSum() const
{
    double sum = 0;
    for (const TLinkedDocument& row : FRows)
        sum += row.Summa;
    return sum;
}

void TfrmTest::PlaceAtAnchor()
{
    // Uses the frame with its title bar, not the client area: anchor (500, 400) and a frame of 360
    // by 190 put the top left corner at (140, 210).
    move(AnchorPoint.x() - frameGeometry().width(), AnchorPoint.y() - frameGeometry().height());
}

void TfrmTest::FormShow()
{
    PlaceAtAnchor();
}

void TfrmTest::FormActivate()
{
    PlaceAtAnchor();
}

void TfrmTest::FormClose(TCloseAction& action)
{
    // Hiding instead of freeing lets the next caller fill the same window, and lets Fill and Carry
    // call Close on their own object.
    action = TCloseAction::caHide;
}

void TfrmTest::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (key->key() == Qt::Key_F1) {
        ::ShowHelpTopic(QStringLiteral("109"));
        handled = true;
    }
}

void TfrmTest::Open()
{
    const int current = CurrentRow();
    // The current row is -1 when nothing is selected; Open then does nothing.
    if (current < 0 || current >= static_cast<int>(FRows.size()))
        return;
    // A copy, because the question and the editors opened in Carry may let another Fill replace
    // FRows while the row is still needed.
    const TLinkedDocument row = FRows[static_cast<size_t>(current)];
    TLinkedOpenInput in;
    in.Type = row.Type;
    in.IsBank = row.IsBank;
    in.CashType = row.CashType;
    in.PartnerType = row.PartnerType;
    in.Origin = Origin;
    TDocumentEditor* cash = DocumentEditor('C');
    // Asked for whatever the row's type; 0 stands in when there is no cash editor.
    in.CurrentCashKind = cash ? cash->PaymentKind() : 0;
    in.Right = [](const char* field) {
        return frmUserLogin ? frmUserLogin->UserValue(QLatin1String(field)) : QStringLiteral("-");
    };
    // An editor that does not exist counts as free; Carry checks for it again before using it.
    in.Busy = [](char letter) {
        TDocumentEditor* editor = DocumentEditor(letter);
        return editor && editor->Busy();
    };
    Carry(DecideLinkedOpen(in), row);
}

void TfrmTest::Carry(const TLinkedOpenDecision& decision, const TLinkedDocument& row)
{
    // A message alone stops nothing: StayOpen, BringForward and Action are still followed after
    // it.
    if (!decision.Message.isEmpty())
        Say(T(decision.Message.toLatin1().constData()));
    // Leaves the pop-up as it is, so the user can pick another row.
    if (decision.StayOpen)
        return;
    // Holds an editor's letter, or 0 for none. It only raises that editor, without showing it or
    // clearing its filter, and the action below may still follow.
    if (decision.BringForward) {
        if (TDocumentEditor* editor = DocumentEditor(decision.BringForward)) {
            if (editor->Minimized())
                editor->Restore();
            editor->BringToFront();
        }
    }
    bool go = decision.Action != TLinkedOpenAction::None;
    // Asked only when there is something to open; an unset AskNavigate counts as a refusal.
    if (go && !decision.Question.isEmpty())
        go = AskNavigate && AskNavigate(T(decision.Question.toLatin1().constData()));
    if (go) {
        switch (decision.Action) {
        case TLinkedOpenAction::OpenBank:
            if (TDocumentEditor* editor = DocumentEditor('B')) {
                LinkedEditorForward(*editor, true);
                // The bank window finds the payment by its own ID, unlike the editors below, which
                // need the batch.
                if (frmBankPayment && frmBankPayment->LocatePayment(row.Id))
                    frmBankPayment->doScroll();
            }
            break;
        case TLinkedOpenAction::OpenCash:
            if (TDocumentEditor* editor = DocumentEditor('C')) {
                // A negative kind leaves the editor's kind alone, while 0 is a real value to set.
                // It is set before the editor is shown and searched.
                if (decision.SetCashKind >= 0)
                    editor->SetPaymentKind(decision.SetCashKind);
                LinkedEditorForward(*editor, true);
                // Refreshed only when the batch was found, so a document that is gone leaves the
                // editor where it stood.
                if (editor->Locate(LinkedBatchOf("PAYMENTS", row.Id)))
                    editor->Refresh();
            } else {
                Say(T("The cash payment window is not available"));
            }
            break;
        case TLinkedOpenAction::OpenInvoice:
        case TLinkedOpenAction::OpenBill: {
            // Invoices and bills take the same steps and differ only in the editor's letter and
            // the table that gives the batch.
            const bool invoice = decision.Action == TLinkedOpenAction::OpenInvoice;
            if (TDocumentEditor* editor = DocumentEditor(invoice ? 'M' : 'O')) {
                LinkedEditorForward(*editor, true);
                if (editor->Locate(LinkedBatchOf(invoice ? "INVOICES" : "BILLS", row.Id))) {
                    editor->Refresh();
                    editor->SetPrevNext();
                }
            }
            break;
        }
        case TLinkedOpenAction::OpenPaymentOrder:
            // payment orders
            if (OpenPaymentOrder)
                OpenPaymentOrder(row.Id);
            else if (!RunPaymentOrdersCommand(row.Id))
                Say(T("The payment orders window is not available"));
            // end payment orders
            break;
        // Never reached, since go is false for None; it completes the switch.
        case TLinkedOpenAction::None:
            break;
        }
    }
    // Reached after a refused question or an editor that is not there as well; only StayOpen keeps
    // the window.
    Close();
}

void ShowLinkedDocumentsPopUp(const TLinkedDocumentsRequest& request)
{
    if (!frmTest)
        new TfrmTest(frmMain);
    // The callers click to ask for it: the mouse is where the user clicked.
    frmTest->AnchorPoint = QCursor::pos();
    // The anchor must be set before this call, because Fill places the window.
    frmTest->Fill(request);
}

void CloseLinkedDocumentsPopUp(const QString& callerKind)
{
    // A list that another window filled in the meantime stays open.
    if (frmTest && frmTest->isVisible() && frmTest->Origin == callerKind)
        frmTest->Close();
}
