/*
 * Leads from an archived year to the journal entries made when it was archived.
 * OpenYearArchiveLink first checks that the journal editor can take a document, then either opens
 * the single transaction there or shows a list of them. The list reads its rows through FQuery,
 * and its Open button or a double-click goes through the same check before the main window opens
 * the batch. Both ways use the editor registered under 'P'.
 */
#include "ledger/fPeriodsTransactions.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "ledger/uFinancialYears.h"
#include "platform/db/uQuery.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString PeriodsTransactionsSection = QStringLiteral("FinancialYears");

// Without the data module the English text is returned as it is.
QString PeriodsTransactionsText(const char* text)
{
    return Data ? Data->TranslateText(QLatin1String(text), PeriodsTransactionsSection) : QLatin1String(text);
}

// The journal entry window, or null with the refusal shown when it cannot open a transaction now.
TDocumentEditor* PeriodsTransactionsJournal()
{
    TDocumentEditor* journal = DocumentEditor('P');
    if (!journal) {
        ShowInMessageWindow(PeriodsTransactionsText("The journal entry window is not available"));
        return nullptr;
    }
    if (journal->Busy()) {
        ShowInMessageWindow(
            PeriodsTransactionsText("To open the document, please finish the current transaction "
                                    "you are editing or adding at the moment"));
        // A minimized window is restored first, so that the user sees the unfinished entry that
        // blocks the link.
        if (journal->Minimized())
            journal->Restore();
        journal->BringToFront();
        return nullptr;
    }
    return journal;
}

// Opens the batch in the journal entry window, once PeriodsTransactionsJournal let it.
void PeriodsTransactionsOpen(int batchId)
{
    // Tested apart from the editor, because the document is opened through the main window and a
    // registered editor does not prove that one exists.
    if (!frmMain) {
        ShowInMessageWindow(PeriodsTransactionsText("The journal entry window is not available"));
        return;
    }
    frmMain->OpenDocumentById(QStringLiteral("P"), batchId);
}

} // namespace

TfrmPeriodsTransactions::TfrmPeriodsTransactions(QWidget* owner, int periodId)
    : TForm(owner, QStringLiteral("frmPeriodsTransactions")), FPeriodId(periodId)
{
    SetCaption(QStringLiteral("Archive Transactions"));
    SetDefaultCloseAction(TCloseAction::caFree);
    SetStayOnTop(true);
    auto* layout = new QVBoxLayout(this);
    btnOpen = new QPushButton(QStringLiteral("Open"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    SetTag(btnOpen, 1);
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    auto* bar = new QHBoxLayout;
    bar->addWidget(btnOpen);
    bar->addStretch();
    layout->addLayout(bar);
    FSource = new TDataSource(this);
    Grid = new TDBGrid(this, QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    Grid->SetDataSource(FSource);
    Grid->OnDblClick = [this](TDBGrid*) { btnOpenClick(); };
    layout->addWidget(Grid);
    CreateForm();
}

TfrmPeriodsTransactions::~TfrmPeriodsTransactions() = default;

void TfrmPeriodsTransactions::FormCreate()
{
    if (Data)
        Data->TranslateForm(this, PeriodsTransactionsSection);
    SetCaption(PeriodsTransactionsText("Archive Transactions"));
    // The query belongs to this window and has to stay alive while the grid shows it, as FSource
    // gets only a plain pointer.
    FQuery = OpenArchiveTransactions(
        *Data->database, FPeriodId, Data->GetUserSettingOrZero(QStringLiteral("archive-batchcodeid")).toInt(),
        PeriodsTransactionsText("AR"));
    FSource->SetDataSet(FQuery.get());
    Grid->AddColumn(QStringLiteral("colTransaction"), QStringLiteral("transaction"),
                    PeriodsTransactionsText("Transaction"), 150);
    Grid->AddColumn(QStringLiteral("colCurrency"), QStringLiteral("CURRENCY"),
                    PeriodsTransactionsText("Currency"), 80);
}

void TfrmPeriodsTransactions::FormClose(TCloseAction& action)
{
    action = TCloseAction::caFree;
}

// With no rows the list stays open. Otherwise it closes even if the journal editor was busy and
// nothing was opened; the user then has to follow the link again.
void TfrmPeriodsTransactions::btnOpenClick()
{
    if (!FQuery || FQuery->IsEmpty())
        return;
    if (PeriodsTransactionsJournal())
        PeriodsTransactionsOpen(FQuery->FieldByName(QStringLiteral("TRANSACTIONID"))->AsInteger());
    // Lets waiting events run before the list goes. Closing frees the window, so nothing may use
    // its members after Close.
    ProcessMessages();
    Close();
}

void OpenYearArchiveLink(QWidget* owner, int periodId, const QString& transactionText, int transactionId)
{
    // Checked before the two cases part, so a busy editor stops the list from opening as well.
    if (!PeriodsTransactionsJournal())
        return;
    // The stored text is compared with the translation in the current language, so the match
    // depends on both being in the same language. Any other text leads to the list.
    if (transactionText == PeriodsTransactionsText("Transaction")) {
        PeriodsTransactionsOpen(transactionId);
        return;
    }
    // Not deleted here: the window frees itself when closed.
    auto* list = new TfrmPeriodsTransactions(owner, periodId);
    list->Show();
}
