/*
 * Takes a bank statement from an XML file into the BIMPORT table, lets the user work through the
 * rows and turns them into bank payments. Opening a file runs the settings check, the load,
 * ReadCamt and ImportStatement in that order; deleting, editing and approving then work on the
 * stored rows by ID. After such a step ReadRows fetches the table afresh, and when it is empty
 * ShowEmptyState puts the window back to its start. The table is shared between workstations, so
 * the count and StatementHeader are read again from storage before approval instead of being taken
 * from the screen.
 */
#include "bankfiles/fBankImport.h"

#include "app/fDialog.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "bankfiles/fBankImportSettings.h"
#include "bankfiles/fEditBankImport.h"
#include "bankfiles/uBankImport.h"
#include "bankfiles/uBankImportSettings.h"
#include "bankfiles/uStatementApproval.h"
#include "app/uLocalization.h"
#include "payments/fBankPayment.h"
#include "payments/fBankPaymentOpen.h"
#include "platform/db/uQuery.h"
#include "platform/os/uFolders.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uWholeText.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uProgress.h"
#include "platform/xml/uXmlDocument.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Points to the window created last; the constructor sets it and the destructor clears it.
TfrmBankImport* frmBankImport = nullptr;

namespace {

const char* const BankImportForm = "BankImport";
const char* const BankImportCaption = "Bank Statement Import";
// The part before the semicolon formats zero and positive sums, the part after it negative ones.
const char* const BankImportTotalsFormat = "# ### ##0.00;-# ### ##0.00";

QPushButton* BankImportButton(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QPushButton(QLatin1String(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QLabel* BankImportLabel(QWidget* parent, const char* name, bool bold = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

} // namespace

TfrmBankImport::TfrmBankImport(QWidget* owner) : TForm(owner, QStringLiteral("frmBankImport"))
{
    frmBankImport = this;
    // Closing frees the window, so it has to be created with new, and a pointer to it must not be
    // used after Close.
    SetDefaultCloseAction(TCloseAction::caFree);
    setMinimumSize(790, 250);
    auto* layout = new QVBoxLayout(this);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    auto* header = new QVBoxLayout(pnlHeader);
    lblHead1 = BankImportLabel(pnlHeader, "lblHead1", true);
    lblHead2 = BankImportLabel(pnlHeader, "lblHead2", true);
    header->addWidget(lblHead1);
    header->addWidget(lblHead2);
    layout->addWidget(pnlHeader);

    auto* help = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    lblHelp1 = BankImportLabel(this, "lblHelp1");
    lblHelp2 = BankImportLabel(this, "lblHelp2");
    lblHelp3 = BankImportLabel(this, "lblHelp3");
    lblHelp4 = BankImportLabel(this, "lblHelp4");
    for (QLabel* label : {lblHelp1, lblHelp2, lblHelp3, lblHelp4})
        texts->addWidget(label);
    help->addLayout(texts, 1);
    btnOpenFile = BankImportButton(this, "btnOpenFile", "Open  file...");
    btnClearAll = BankImportButton(this, "btnClearAll", "Clear");
    btnExcel = BankImportButton(this, "btnExcel", "Excel");
    btnSettings = BankImportButton(this, "btnSettings", "Settings");
    for (QPushButton* button : {btnOpenFile, btnClearAll, btnExcel, btnSettings})
        help->addWidget(button);
    layout->addLayout(help);

    // Without Data the query has no database; ReadRows returns early in that case and never opens
    // it. The order by ID keeps the rows in the same sequence from one reading to the next.
    FRows = new TQuery(Data ? Data->database : nullptr, this);
    FRows->SetSQL(QStringLiteral("select * from BIMPORT order by ID"));
    FSource = new TDataSource(FRows, this);
    GridStatement = new TDBGrid(this, QStringLiteral("GridStatement"));
    GridStatement->SetReadOnly(true);
    GridStatement->SetIncSearch(true);
    GridStatement->AddColumn(QStringLiteral("colName"), QStringLiteral("PARTNERNAME"), QStringLiteral("Name"),
                             160);
    TGridColumn* amount = GridStatement->AddColumn(QStringLiteral("colAmount"), QStringLiteral("AMOUNT"),
                                                   QStringLiteral("Amount"), 90);
    amount->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    amount->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    GridStatement->AddColumn(QStringLiteral("colCurrency"), QStringLiteral("CURRENCY"),
                             QStringLiteral("Currency"), 60);
    GridStatement
        ->AddColumn(QStringLiteral("colDate"), QStringLiteral("BOOKINGDATE"), QStringLiteral("Date"), 80)
        ->SetKind(TColumnKind::ckDate);
    GridStatement->AddColumn(QStringLiteral("colDocument"), QStringLiteral("DOCUMENT"),
                             QStringLiteral("Payment Order"), 100);
    GridStatement->AddColumn(QStringLiteral("colReference"), QStringLiteral("REFERENCENR"),
                             QStringLiteral("Reference No."), 100);
    GridStatement->AddColumn(QStringLiteral("colDescription"), QStringLiteral("DESCRIPTION"),
                             QStringLiteral("Description"), 200);
    // The match state, and the two ways into the entry editor.
    TGridColumn* status =
        GridStatement->AddColumn(QStringLiteral("colStatus"), QStringLiteral("MATCHVALUE"), QString(), 30);
    // Only the value 1 gives the check mark; 0, null or anything else gives the cross. The colour
    // below follows the same test, so the two have to be changed together.
    status->OnGetDisplayText = [](TGridColumn*, int, QString& text) {
        text = text == QLatin1String("1") ? QStringLiteral("✔") : QStringLiteral("✘");
    };
    status->SetAlignment(Qt::AlignCenter);
    // Both columns are bound to ID merely to have a field; the cell text is replaced by the word.
    // Clicks are told apart by the column's object name, so renaming a column here means renaming
    // it in OnCellClick.
    for (const char* name : {"colDebts", "colOthers"}) {
        const bool debts = QLatin1String(name) == QLatin1String("colDebts");
        const QString caption = T(debts ? QStringLiteral("Debts") : QStringLiteral("Others"));
        // The word in each cell shows whole, translated or not.
        const int width = qMax(70, GridStatement->View()->fontMetrics().horizontalAdvance(caption) + 16);
        // debts is captured by value because the handler runs long after this loop has ended.
        GridStatement->AddColumn(QLatin1String(name), QStringLiteral("ID"), QString(), width)
            ->OnGetDisplayText = [this, debts](TGridColumn*, int, QString& text) {
            text = T(debts ? QStringLiteral("Debts") : QStringLiteral("Others"));
        };
    }
    GridStatement->OnCellStyle = [](TDBGrid* grid, int row, TGridColumn* column, QColor&, QColor& text,
                                    QFont&) {
        if (column && column->objectName() == QLatin1String("colStatus"))
            text = grid->RowValue(row, QStringLiteral("MATCHVALUE")).toInt() == 1 ? QColor(Qt::darkGreen)
                                                                                  : QColor(Qt::red);
    };
    TGridColumn* del =
        GridStatement->AddColumn(QStringLiteral("colDelete"), QStringLiteral("ID"), QString(), 30);
    del->OnGetDisplayText = [](TGridColumn*, int, QString& text) { text = QStringLiteral("✕"); };
    // Hidden columns that hold the amounts the footer sums are made from; the user sees only
    // AMOUNT.
    for (const char* hidden : {"CDTAMOUNT", "DBTAMOUNT"})
        GridStatement->AddColumn(QLatin1String(hidden), QLatin1String(hidden), QLatin1String(hidden), 60)
            ->SetVisible(false);
    GridStatement->SetFooterVisible(true);
    // The order of this list fixes the summary indexes: 0 is CDTAMOUNT and 1 is DBTAMOUNT.
    // UpdateTotals reads them by index for income and expense, so swapping the names here would
    // swap the two totals.
    for (const char* field : {"CDTAMOUNT", "DBTAMOUNT"}) {
        TGridSummary sum;
        sum.FieldName = QLatin1String(field);
        sum.Format = QStringLiteral(",0.00;-,0.00");
        GridStatement->AddSummary(sum);
    }
    GridStatement->OnCellClick = [this](TDBGrid* grid, int row, TGridColumn* column) {
        if (!column || row < 0)
            return;
        // The ID is read before anything else happens, because deleting and editing both reload
        // the grid and the row number may then mean another entry. The second argument of
        // EditEntry is 0 for debts and 1 for other postings.
        const int id = grid->RowValue(row, QStringLiteral("ID")).toInt();
        if (column->objectName() == QLatin1String("colDelete"))
            DeleteEntry(id);
        else if (column->objectName() == QLatin1String("colDebts"))
            EditEntry(id, 0);
        else if (column->objectName() == QLatin1String("colOthers"))
            EditEntry(id, 1);
    };
    layout->addWidget(GridStatement, 1);

    auto* bottom = new QHBoxLayout;
    lblIncomings = BankImportLabel(this, "lblIncomings");
    lblIncomings->setText(QStringLiteral("Income:"));
    edtIncomings = new QLineEdit(this);
    edtIncomings->setObjectName(QStringLiteral("edtIncomings"));
    lblOutgoings = BankImportLabel(this, "lblOutgoings");
    lblOutgoings->setText(QStringLiteral("Expense:"));
    edtOutgoings = new QLineEdit(this);
    edtOutgoings->setObjectName(QStringLiteral("edtOutgoings"));
    // Both fields only display sums worked out from the rows, hence read-only.
    for (QLineEdit* edit : {edtIncomings, edtOutgoings}) {
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
    }
    btnHelp = BankImportButton(this, "btnHelp", "Help");
    btnApprove = BankImportButton(this, "btnApprove", "Approve");
    btnClose = BankImportButton(this, "btnClose", "Close");
    bottom->addWidget(lblIncomings);
    bottom->addWidget(edtIncomings);
    bottom->addWidget(lblOutgoings);
    bottom->addWidget(edtOutgoings);
    bottom->addStretch();
    bottom->addWidget(btnHelp);
    bottom->addWidget(btnApprove);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);

    connect(btnOpenFile, &QPushButton::clicked, this, [this] { btnOpenFileClick(); });
    connect(btnClearAll, &QPushButton::clicked, this, [this] { btnClearAllClick(); });
    connect(btnExcel, &QPushButton::clicked, this, [this] { btnExcelClick(); });
    connect(btnSettings, &QPushButton::clicked, this, [this] { btnSettingsClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    connect(btnApprove, &QPushButton::clicked, this, [this] { btnApproveClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    AddHelpKey(this, [this] { btnHelpClick(); });
    SetKeyPreview(true);

    SetCaption(QLatin1String(BankImportCaption));
    if (Data)
        Data->TranslateForm(this, QLatin1String(BankImportForm));
    // The help texts are set after TranslateForm and go through T sentence by sentence, so each
    // sentence needs its own entry in the translations. Changing a word here loses its translation
    // until the entry is changed as well.
    lblHelp1->setText(T(QStringLiteral("To import bank statement please export it to the xml "
                                       "file in the bank and open it.")));
    lblHelp2->setText(T(QStringLiteral("If you have created payment orders then you do not "
                                       "have to import them manually in the bank "
                                       "payments.")) +
                      QLatin1Char(' ') +
                      T(QStringLiteral("Once the statement is approved, they are removed from "
                                       "the list and appropriate bank payments "
                                       "are created.")));
    lblHelp3->setText(T(QStringLiteral("Correctly matched statement lines are flagged with "
                                       "green checkmark.")) +
                      QLatin1Char(' ') +
                      T(QStringLiteral("Lines with red checkmark must be matched manually. For "
                                       "this click the \"Debts\" button.")) +
                      QLatin1Char(' ') +
                      T(QStringLiteral("To enter general ledger entries associated with the "
                                       "line, click the \"Others\" button.")));
    lblHelp4->setText(T(QStringLiteral("To create bank payments click the Approve button.")));
    // With a development.txt beside the program the saved layout is not restored and the grid
    // opens with the columns as built above. FormClose saves the layout in either case.
    if (Data && !QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath("development.txt")))
        GridStatement->RestoreLayout(GridLayoutPath());
    if (Data)
        SetPlacementFile(Data->PrivateFolder + QStringLiteral("forms2.ini"));
    resize(900, 520);
    CreateForm();
}

TfrmBankImport::~TfrmBankImport()
{
    // The global is cleared only while it still points here; a window created later may have taken
    // it over, and that pointer has to survive.
    if (frmBankImport == this)
        frmBankImport = nullptr;
}

QString TfrmBankImport::T(const QString& text) const
{
    // Before Data exists the text comes back untranslated, so the constructor can call this at any
    // time.
    return Data ? Data->TranslateText(text, QLatin1String(BankImportForm)) : text;
}

void TfrmBankImport::Say(const QString& text) const
{
    ShowInMessageWindow(text);
}

QString TfrmBankImport::IniPath() const
{
    // An empty path stands for having no database directory. Callers pass it on as it is, to the
    // header's loading, importing and clearing alike.
    if (!Data || Data->DatabaseDirectory().isEmpty())
        return {};
    return QDir(Data->DatabaseDirectory()).filePath(QLatin1String(BankImportIniName));
}

QString TfrmBankImport::GridLayoutPath() const
{
    // The folder and the file name are joined without a separator, so PrivateFolder has to end
    // with one.
    return (Data ? Data->PrivateFolder : QString()) + QStringLiteral("grid_bankimport.ini");
}

void TfrmBankImport::ReadRows()
{
    if (!Data || !Data->database)
        return;
    // The grid is taken off the query while it is closed and reopened, and put back once the new
    // rows are there. Reopening is what brings in changes made by the import, the editor, the
    // approval or another workstation.
    GridStatement->SetDataSource(nullptr);
    if (FRows->Active())
        FRows->Close();
    FRows->Open();
    GridStatement->SetDataSource(FSource);
    UpdateTotals();
}

void TfrmBankImport::FormShow()
{
    // The window starts in the empty state and leaves it only when rows are found, so a statement
    // imported earlier and not yet approved comes up again on opening.
    ShowEmptyState();
    ReadRows();
    if (FRows->RecordCount() == 0)
        return;
    // The header is kept with the worklist; a missing header file leaves the
    // proposals as they are.
    StatementHeader = LoadStatementHeader(*Data->database, IniPath());
    ShowStatementState();
}

void TfrmBankImport::FormClose(TCloseAction& action)
{
    action = TCloseAction::caFree;
    // The grid lets go of the query before it closes. The columns remain, so the layout can still
    // be saved afterwards.
    GridStatement->SetDataSource(nullptr);
    FRows->Close();
    try {
        if (Data)
            GridStatement->SaveLayout(GridLayoutPath());
    } catch (const Exception& e) {
        // The layout is a convenience; the window closes all the same.
        LogProblem(e);
    }
}

void TfrmBankImport::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (key->key() == Qt::Key_Escape) {
        handled = true;
        btnCloseClick();
    } else if (key->key() == Qt::Key_F10 ||
               (key->key() == Qt::Key_S && (key->modifiers() & Qt::ControlModifier))) {
        // The key counts as handled even when Approve is disabled, so F10 or Ctrl+S goes no
        // further with an empty worklist.
        handled = true;
        if (btnApprove->isEnabled())
            btnApproveClick();
    }
}

void TfrmBankImport::ShowEmptyState()
{
    lblHead1->setText(T(QStringLiteral("Bank Statement:")));
    lblHead2->setText(T(QStringLiteral("Account:")));
    SetCaption(T(QLatin1String(BankImportCaption)));
    btnApprove->setEnabled(false);
    btnClearAll->setEnabled(false);
    // The same widgets are listed in ShowStatementState with the opposite visibility; a widget
    // added to one list belongs in the other too. The Open button is in neither, since
    // btnOpenFileClick itself refuses while rows are waiting.
    for (QWidget* w : std::initializer_list<QWidget*>{lblIncomings, edtIncomings, lblOutgoings, edtOutgoings,
                                                      pnlHeader, lblHelp3, lblHelp4})
        w->setVisible(false);
    lblHelp1->setVisible(true);
    lblHelp2->setVisible(true);
}

// Expects StatementHeader to have been loaded already, because the headings and the caption are
// put together from it.
void TfrmBankImport::ShowStatementState()
{
    lblHead1->setText(T(QStringLiteral("Bank Statement:")) + QLatin1Char(' ') + StatementHeader.Date);
    lblHead2->setText(T(QStringLiteral("Account:")) + QLatin1Char(' ') + StatementHeader.Account);
    SetCaption(T(QLatin1String(BankImportCaption)) + QStringLiteral(" (") + StatementHeader.File +
               QLatin1Char(')'));
    btnApprove->setEnabled(true);
    btnClearAll->setEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{lblIncomings, edtIncomings, lblOutgoings, edtOutgoings,
                                                      pnlHeader, lblHelp3, lblHelp4})
        w->setVisible(true);
    lblHelp1->setVisible(false);
    lblHelp2->setVisible(false);
    UpdateTotals();
}

void TfrmBankImport::UpdateTotals()
{
    // The summaries are recalculated before they are read, otherwise the totals could lag behind
    // the rows. A null sum, as with no rows, is shown as zero.
    GridStatement->RecalcSummaries();
    const auto total = [this](int index) {
        const QVariant sum = GridStatement->SummaryValue(index);
        return FormatFloat(QLatin1String(BankImportTotalsFormat), sum.isNull() ? 0.0 : sum.toDouble());
    };
    edtIncomings->setText(total(0));
    edtOutgoings->setText(total(1));
}

bool TfrmBankImport::EditSettings(const QString& focusCaption)
{
    TfrmBankImportSettings dialog(this);
    // The field of the missing setting has the focus when the dialog shows.
    const std::pair<const char*, TDBLookupBox*> fields[] = {
        {BankImportSettingsText::FeeAccount, dialog.edt1},
        {BankImportSettingsText::InterestAccount, dialog.edt2},
        {BankImportSettingsText::Vendor, dialog.edtVendors},
        {BankImportSettingsText::Customer, dialog.edtCustomers}};
    // The captions are compared untranslated, so callers pass the constant and not the text shown
    // to the user. The focus is set by a zero timer, which fires only once ShowModal runs its
    // event loop. An empty focusCaption matches no field and leaves the focus alone.
    for (const auto& [caption, field] : fields)
        if (focusCaption == QLatin1String(caption) && field)
            QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    dialog.ShowModal();
    return dialog.SettingsComplete;
}

void TfrmBankImport::btnSettingsClick()
{
    EditSettings();
}

void TfrmBankImport::btnOpenFileClick()
{
    TDatabase& db = *Data->database;
    // One statement at a time: the window has a single StatementHeader, and the rows of two
    // statements could not be told apart by it. The count comes from the database, so rows
    // imported at another workstation since this window was filled are noticed too.
    if (BankImportRowCount(db) > 0) {
        Say(T(QLatin1String(BankImportText::WorklistNotEmpty)));
        return;
    }
    if (const QStringList missing = MissingBankImportSettings(ReadBankImportSettings(db));
        !missing.isEmpty()) {
        // Said once, naming what is missing, and the settings opened on the first of it.
        QString text = T(QLatin1String(BankImportSettingsText::Incomplete)) + QLatin1Char(':');
        for (const QString& caption : missing)
            text += QLatin1Char('\n') + T(caption);
        Say(text);
        // missing.first() is the untranslated caption that EditSettings looks for. When the dialog
        // is left with the settings complete, the import goes straight on to the file dialog;
        // otherwise it ends here.
        if (!EditSettings(missing.first()))
            return;
    }
    TFileDialogOptions options;
    options.Filter = QStringLiteral("XML|*.XML");
    if (!TModalHub::OpenFileDialog(options))
        return;
    TXmlDocument document;
    // Only EInOutError is answered here; another kind of exception leaves the method. Nothing has
    // been written at this point.
    try {
        LoadStatementFile(document, options.FileName);
    } catch (const EInOutError& e) {
        // A file the XML layer refuses (too large, a document type, not XML): not a statement this
        // program reads, and why.
        Say(T(QLatin1String(CamtText::IncorrectFormat)) + QLatin1Char('\n') + e.Message());
        return;
    }
    const TCamtRead read =
        ReadCamt(db, document, CamtKindOf(document), Data->GetBaseCurrencyCodeOfDate(Date()));
    if (!read.Refusal.isEmpty()) {
        Say(T(read.Refusal) + (read.Reason.isEmpty() ? QString() : QLatin1Char('\n') + read.Reason));
        // A statement that loads but is refused closes the window, unlike a file that cannot be
        // loaded. Closing frees the window, so the method has to return without touching its
        // members.
        Close();
        return;
    }
    TBankImportOutcome outcome;
    {
        TProgressForm progress(this);
        progress.SetCaption(T(QStringLiteral("Importing the file")));
        progress.SetText(T(QStringLiteral("Processing data, please wait...")));
        progress.SetMax(100);
        progress.Show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The window is disabled and the grid's updates are held while the import runs, so that no
        // click starts another action on half-imported rows. The three steps after the import undo
        // this, and the block's end removes the progress window before a message appears.
        setEnabled(false);
        GridStatement->BeginUpdate();
        try {
            // The progress is a whole percentage: 3 rows done of 8 give 300 / 8 = 37.
            outcome = ImportStatement(
                db, read, QFileInfo(options.FileName).fileName(), IniPath(),
                [&progress](int done, int total) { progress.SetPosition(done * 100 / total); });
        } catch (const Exception& e) {
            // The exception becomes an ordinary refusal, so the lines below still release the
            // grid, the window and the cursor, and the user gets the reason by the same path as
            // other refusals.
            outcome.Refusal = e.Message();
        }
        GridStatement->EndUpdate();
        setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    if (!outcome.Refusal.isEmpty()) {
        Say(T(outcome.Refusal));
        ReadRows();
        return;
    }
    // Loaded back from storage and not copied from the parsed file, so the window shows the same
    // header a later opening would show.
    StatementHeader = LoadStatementHeader(db, IniPath());
    ReadRows();
    ShowStatementState();
    // A statement without entries brings no message about counts.
    if (outcome.Read == 0)
        return;
    QString message = T(QLatin1String(BankImportText::Imported))
                          .replace(QLatin1String("%s"), QString::number(outcome.Imported));
    // Entries read but not stored are reported as ignored: with 12 read and 9 imported the message
    // names 9, then 3. When the numbers are equal the second line is left out.
    if (outcome.Read > outcome.Imported)
        message += QLatin1Char('\r') +
                   T(QLatin1String(BankImportText::Ignored))
                       .replace(QLatin1String("%s"), QString::number(outcome.Read - outcome.Imported));
    Say(message);
}

void TfrmBankImport::DeleteEntry(int entryId)
{
    // The result is the number of the button counted from 1, so 1 is Delete and anything else
    // leaves the entry alone.
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected record?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) == 1) {
        if (!DeleteBankImportEntry(*Data->database, entryId))
            Say(T(QLatin1String(BankImportText::EntryGone)));
    }
    // The rows are read again even after Cancel or a failed delete, so an entry already removed
    // elsewhere disappears from the grid.
    ReadRows();
    if (FRows->RecordCount() == 0)
        ShowEmptyState();
}

void TfrmBankImport::EditEntry(int entryId, int editMode)
{
    // The editor is created at the first use and kept for later entries; this window is its owner
    // and frees it.
    if (!FEditor)
        FEditor = new TfrmEditBankImport(this);
    FEditor->OpenEntry(entryId, editMode,
                       T(editMode == 0 ? QStringLiteral("Debts") : QStringLiteral("Others")));
    // The editor is shown only if OpenEntry has left it on the entry asked for. Otherwise the step
    // falls through to the reload.
    if (FEditor->EntryId == entryId)
        FEditor->ShowModal();
    ReadRows();
    if (FRows->RecordCount() == 0)
        ShowEmptyState();
}

void TfrmBankImport::btnClearAllClick()
{
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete all records?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    // The stored rows and header are cleared first, then the window's own copy, so that it does
    // not go on describing a statement that is gone.
    ClearBankImport(*Data->database, IniPath());
    StatementHeader = {};
    ReadRows();
    ShowEmptyState();
}

void TfrmBankImport::btnExcelClick()
{
    TFileDialogOptions options;
    options.DefaultExt = QStringLiteral("xlsx");
    options.Filter = QStringLiteral("Excel Workbook (*.xlsx)|*.xlsx");
    options.InitialDir = DesktopFolder();
    // While a statement is shown the caption includes its file name in brackets. CleanFileName is
    // applied to the caption and date together, since either can hold characters a file name
    // cannot have, such as the slashes of a date.
    options.FileName = QDir(options.InitialDir)
                           .filePath(CleanFileName(Caption() + QLatin1Char(' ') + DateToStr(Date())) +
                                     QStringLiteral(".xlsx"));
    if (!TModalHub::SaveFileDialog(options))
        return;
    GridStatement->ExportToXlsx(options.FileName);
    OpenWithDesktop(options.FileName, {QStringLiteral("file")});
}

void TfrmBankImport::btnCloseClick()
{
    Close();
}

void TfrmBankImport::btnHelpClick()
{
    ShowHelpTopic(QStringLiteral("201312010714"));
}

void TfrmBankImport::btnApproveClick()
{
    // Approval creates bank payments, so it does not start while either bank payment window is
    // visible. The pointers are tested first because those windows may not have been created.
    if ((frmBankPayment && frmBankPayment->isVisible()) ||
        (frmBankPaymentOpen && frmBankPaymentOpen->isVisible())) {
        Say(T(QLatin1String(StatementApprovalText::CloseBankPayments)));
        return;
    }
    TDatabase& db = *Data->database;
    // The import and the approval set an override cursor while they run, so finding one means that
    // work is in progress and a second approval must not begin.
    if (QApplication::overrideCursor())
        return;
    if (BankImportRowCount(db) == 0) {
        // Another workstation may have approved the rows this window still shows.
        ReadRows();
        ShowEmptyState();
        return;
    }
    if (ShowDialog(T(QStringLiteral("Confirmation...")), T(QLatin1String(StatementApprovalText::Question)), 0,
                   {T(QStringLiteral("Yes")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    // The statement as stored now: another workstation may have approved and cleared the one this
    // window read and imported another account's.
    StatementHeader = LoadStatementHeader(db, IniPath());
    // The statement's account and currency together pick the own bank account the payments go to.
    // With 0 there is none to post to, and the method stops before anything is written.
    const int bankId = StatementBankId(db, StatementHeader.Account, StatementHeader.Currency);
    if (bankId == 0) {
        Say(T(QLatin1String(StatementApprovalText::NoBank)));
        return;
    }
    // Stands in when no localization is set. It is static so that the pointer kept in context
    // stays valid during the whole approval.
    static const TLocalization plain;
    TPaymentSaveContext context;
    context.Localization = Localization ? Localization : &plain;
    context.Country = context.Localization->CountryCode();
    context.EuroDate = context.Localization->EuroDate;
    // The base currency of the day before the euro date, or 0 where no euro date is set.
    // BaseCurrencyId below is today's, so the two differ where the base currency changed with the
    // euro.
    context.PreEuroBase = context.EuroDate > 0 ? Data->GetBaseCurrencyId(context.EuroDate - 1) : 0;
    context.BaseCurrencyId = Data->GetBaseCurrencyId(Date());
    // Texts from the saving of payments are looked up under "Payment", not under this window's own
    // form name as T does.
    context.Translate = [](const QString& text) {
        return Data->TranslateText(text, QStringLiteral("Payment"));
    };
    TStatementApproval outcome;
    {
        TProgressForm progress(this);
        progress.SetCaption(QString());
        progress.SetText(T(QLatin1String(StatementApprovalText::Processing)));
        progress.SetMax(100);
        progress.Show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        setEnabled(false);
        outcome = ApproveStatement(db, bankId, context, [&progress](int done, int total) {
            progress.SetPosition(done * 100 / total);
        });
        setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    ReadRows();
    // Approval need not empty the table. Rows that remain keep the window in its statement state,
    // where they can be corrected and approved again.
    if (FRows->RecordCount() == 0)
        ShowEmptyState();
    else
        UpdateTotals();
    QString message = T(QLatin1String(StatementApprovalText::Approved))
                          .replace(QLatin1String("%s"), QString::number(outcome.Approved));
    // The message grows by parts: the number approved, then a heading with one line for each
    // refused entry, then the failure if there was one. Two refusals after 5 approvals give the
    // line with 5, the heading and two more lines.
    if (!outcome.Refused.isEmpty())
        message += QLatin1Char('\r') + T(QLatin1String(StatementApprovalText::NotApproved)) +
                   QLatin1Char('\r') + outcome.Refused.join(QLatin1Char('\r'));
    if (!outcome.Failure.isEmpty())
        message += QLatin1Char('\r') + outcome.Failure;
    Say(message);
}
