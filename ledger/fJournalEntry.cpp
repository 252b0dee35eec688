/*
 * Shows one general journal transaction at a time and lets the user add, edit, copy, delete and
 * print it. Viewing reads the current row of Data->tblEntriesMain and its lines, while an edit
 * works on a copy in two memory tables that a save writes back. New and Edit go through editmode
 * and then ToMem; a save, a discard or a closing window returns through viewmode. The text flags
 * justadded, lblEdited and cancontinue, together with FInMemory, carry the state between the
 * handlers. A caller that may leave an edit runs checkmain first and goes on if cancontinue is
 * then True. An edit of a stored transaction also holds a lock that DeamonTimer keeps alive.
 */
#include "ledger/fJournalEntry.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "app/uProblemLog.h"
#include "ledger/fJournalEntryOpen.h"
#include "app/frames/fRegisterBase.h"
#include "app/frames/fSaveChangesQuestion.h"
#include "ledger/uJournalDelete.h"
#include "ledger/uJournalEntry.h"
#include "ledger/uJournalLines.h"
#include "ledger/uProjectSplits.h"
#include "ledger/uTaxObligations.h"
#include "platform/os/uFolders.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uTimer.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"
#include "app/uMainRoutines.h"

#include <QApplication>
#include <QTimer>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor. It stays nullptr until something asks the
// dispatch for the window, so code that merely wants to know about an open journal tests it first.
TfrmJournalEntry* frmJournalEntry = nullptr;

namespace {

const QString JournalEntrySection = QStringLiteral("GL");
const QString JournalEntryLayoutFile = QStringLiteral("grid_Entries.ini");

// The window behind the dispatch: created with the main window as owner when first needed, so
// that a run that never opens the journal never builds it.
class TJournalEntryEditor : public TDocumentEditor {
public:
    // The result of new is not kept here because the constructor stores itself in frmJournalEntry,
    // which the return then dereferences. The main window owns the object and deletes it with its
    // other children.
    TfrmJournalEntry& Window() const
    {
        if (!frmJournalEntry)
            new TfrmJournalEntry(frmMain);
        return *frmJournalEntry;
    }
    // Like the other calls that go through Window(), this builds the journal window if there is
    // none yet.
    bool Busy() const override { return Window().Editing(); }
    void Show() override { Window().Show(); }
    bool Minimized() const override { return Window().WindowState() == TWindowState::wsMinimized; }
    void Restore() override { Window().SetWindowState(TWindowState::wsNormal); }
    void BringToFront() override { Window().BringToFront(); }
    // The filter belongs to the journal list window's grid; the editor's cursor has none.
    void ClearListFilter() override
    {
        if (frmJournalEntryOpen)
            frmJournalEntryOpen->ClearGridFilter();
    }
    bool Locate(int batchId) override { return Window().LocateBatch(batchId); }
    void Refresh() override
    {
        // The header and buttons are brought up to date first, then checkmain deals with an open
        // edit. It may therefore put the save question on the screen.
        Window().checkvaluts();
        Window().checkmain();
    }
    void SetPrevNext() override { Window().SetPrevNext(); }
    // The editor or its list: either open keeps the company from being changed under it.
    bool AnyVisible() const override;
};

bool TJournalEntryEditor::AnyVisible() const
{
    // Both pointers are tested directly instead of through Window(), so asking whether anything is
    // open does not create the window.
    return (frmJournalEntry && frmJournalEntry->isVisible()) ||
           (frmJournalEntryOpen && frmJournalEntryOpen->isVisible());
}

} // namespace

TDocumentEditor* TfrmJournalEntry::DocumentEditor()
{
    // One object serves the whole program. It holds no data of its own, so the pointer handed out
    // stays usable even when the window is destroyed and built again.
    static TJournalEntryEditor editor;
    return &editor;
}

// The order matters: the memory tables must exist before the grid's data source, and BuildHeader
// and BuildGrid must have made their controls before these are put into the layouts. Data may be
// null here, in which case the locks and the code list get no database.
TfrmJournalEntry::TfrmJournalEntry(QWidget* owner)
    : TForm(owner, QStringLiteral("frmJournalEntry")), Locks(Data ? Data->database : nullptr)
{
    frmJournalEntry = this;
    SetCaption(QStringLiteral("General Journal Transaction"));
    // The states are kept as text constants and compared as text. justadded is Yes while a new
    // transaction is not yet stored, lblEdited is Yes once something was changed, and cancontinue
    // tells a caller whether it may leave the transaction.
    justadded = QLatin1String(JournalEntryText::No);
    lblEdited = QLatin1String(JournalEntryText::No);
    cancontinue = QLatin1String(JournalEntryText::True);
    viimatikandekood = QLatin1String(JournalEntryText::NoRememberedCode);
    viimatifirma = QLatin1String(JournalEntryText::NoRememberedCompany);
    // Starts switched off. btnEditClick turns it on once the lock is taken, and ReleaseLock reads
    // its enabled state as the sign that this window holds a lock, so it must not be switched on
    // for anything else.
    DeamonTimer = new TTimer(this, QStringLiteral("DeamonTimer"), TEditLocks::RefreshInterval, false);
    DeamonTimer->OnTimer = [this](TTimer*) { DeamonTimerTimer(); };
    // Fires once and switches itself off. While it runs, Save + Add New is ignored: after a New at
    // 0 ms, a click at 600 ms does nothing and one at 1200 ms works. This keeps a double click
    // from going on to save the transaction just begun.
    NewGuardTimer = new TTimer(this, QStringLiteral("NewGuardTimer"), 1000, false);
    NewGuardTimer->OnTimer = [](TTimer* timer) { timer->SetEnabled(false); };

    tblMEntriesMain = new TMemTable(QStringLiteral("MBATCHES"), this);
    tblMEntriesMain->SetName(QStringLiteral("tblMEntriesMain"));
    tblMEntries = new TMemTable(QStringLiteral("ENTRIESMEM"), this);
    tblMEntries->SetName(QStringLiteral("tblMEntries"));
    tblMEntries->SetIndexFieldNames(QStringLiteral("INVENTORY"));
    DefineJournalMemoryTables(*tblMEntriesMain, *tblMEntries);
    srcMEntries = new TDataSource(tblMEntries, this);

    auto* layout = new QVBoxLayout(this);
    BuildBars();
    auto* bars = new QHBoxLayout;
    for (QWidget* bar : {Manage, Navigate, Saving, PrintBar, RefreshBar, DetailNavigation, HelpBar})
        bars->addWidget(bar);
    bars->addStretch();
    layout->addLayout(bars);
    BuildHeader();
    auto* header = new QGridLayout;
    header->addWidget(new QLabel(QStringLiteral("Date:"), this), 0, 0);
    header->addWidget(datKuupaev, 0, 1);
    header->addWidget(new QLabel(QStringLiteral("Transaction code:"), this), 0, 2);
    header->addWidget(lookupBatchCode, 0, 3);
    header->addWidget(lookupBatchCodeName, 0, 4);
    header->addWidget(new QLabel(QStringLiteral("Tr. No."), this), 0, 5);
    header->addWidget(edtBatchCode, 0, 6);
    header->addWidget(new QLabel(QStringLiteral("Document:"), this), 1, 0);
    header->addWidget(edtDocNo, 1, 1);
    header->addWidget(new QLabel(QStringLiteral("Currency:"), this), 1, 2);
    header->addWidget(lookupCurrency, 1, 3);
    header->addWidget(lblRate, 1, 4);
    header->addWidget(edtRate, 1, 5);
    header->addWidget(chkCopyPreviousDesc, 1, 6);
    layout->addLayout(header);
    BuildGrid();
    auto* body = new QHBoxLayout;
    body->addWidget(cxEntries, 1);
    RightPanel = new QWidget(this);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    body->addWidget(RightPanel);
    layout->addLayout(body, 1);
    auto* totals = new QHBoxLayout;
    totals->addStretch();
    totals->addWidget(new QLabel(QStringLiteral("Total:"), this));
    totals->addWidget(sDebit);
    totals->addWidget(sCredit);
    totals->addWidget(new QLabel(QStringLiteral("Difference:"), this));
    totals->addWidget(kDebit);
    totals->addWidget(kCredit);
    layout->addLayout(totals);
    SetKeyPreview(true);
    CreateForm();
}

TfrmJournalEntry::~TfrmJournalEntry()
{
    // A window that goes while editing lets go of its own lock only.
    try {
        // ReleaseLock talks to the database and can throw. An exception leaving a destructor would
        // end the program, so it is caught and logged here.
        ReleaseLock();
    } catch (const Exception& e) {
        qWarning().noquote() << "Releasing the journal edit lock failed:" << e.Message();
    }
    // The global is cleared if it still points to this window; a window built later keeps its own
    // entry.
    if (frmJournalEntry == this)
        frmJournalEntry = nullptr;
}

QString TfrmJournalEntry::T(const QString& text) const
{
    // Without Data the text comes back untranslated, which lets the window be built before or
    // without a data module.
    return Data ? Data->TranslateText(text, JournalEntrySection) : text;
}

void TfrmJournalEntry::Say(const QString& text) const
{
    ShowInMessageWindow(text);
}

QString TfrmJournalEntry::UserName() const
{
    // Without a login window the name is empty, and locks and saves are then made under that empty
    // name.
    return frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
}

TDataSource* TfrmJournalEntry::StoredLines() const
{
    return Data->FindDataSource(QStringLiteral("srcEntries"));
}

void TfrmJournalEntry::BuildBars()
{
    const auto bar = [this](const char* name) {
        auto* w = new QWidget(this);
        w->setObjectName(QLatin1String(name));
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        return w;
    };
    // The button is added to the end of its bar's layout, so the order of the calls below is the
    // order on the screen. The handler is copied into the connection because the argument is gone
    // by the time of the click.
    const auto button = [this](QWidget* owner, const char* name, const char* text,
                               std::function<void()> handler) {
        auto* b = new QToolButton(owner);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(text));
        owner->layout()->addWidget(b);
        if (handler)
            connect(b, &QToolButton::clicked, this, [handler] { handler(); });
        return b;
    };
    Manage = bar("Manage");
    btnNew = button(Manage, "btnNew", "New", [this] { btnNewClick(); });
    // Importing is connected by the import window.
    btnCopyTransaction =
        button(Manage, "btnCopyTransaction", "Copy Transaction", [this] { btnNewRecurringClick(); });
    btnSaveAndNew = button(Manage, "btnSaveAndNew", "Save + Add New", [this] { btnSaveAndNewClick(); });
    btnRecurring = button(Manage, "btnRecurring", "Recurring transaction", [this] { btnRecurringClick(); });
    btnEdit = button(Manage, "btnEdit", "Edit", [this] { btnEditClick(); });
    Navigate = bar("Navigate");
    btnOpen = button(Navigate, "btnOpen", "Open", [this] { btnOpenClick(); });
    btnPrev = button(Navigate, "btnPrev", "Previous", [this] { btnPrevClick(); });
    btnNext = button(Navigate, "btnNext", "Next", [this] { btnNextClick(); });
    Saving = bar("Saving");
    btnSave = button(Saving, "btnSave", "Save (Ctrl+S)", [this] { btnSaveClick(); });
    btnCancel = button(Saving, "btnCancel", "Cancel", [this] { btnCancelClick(); });
    btnDelete = button(Saving, "btnDelete", "Delete", [this] { btnDeleteClick(); });
    PrintBar = bar("Print");
    btnPrint = button(PrintBar, "btnPrint", "Print", [this] { btnPrintClick(); });
    auto* printMenu = new QMenu(btnPrint);
    printMenu->setObjectName(QStringLiteral("PrintMenu"));
    for (const auto& [name, text, action] :
         {std::tuple{"miPrint", "Print", TJournalPrintAction::PrintNow},
          std::tuple{"miSaveAsPdf", "Save As PDF", TJournalPrintAction::Pdf},
          std::tuple{"miSaveAsJpg", "Save As JPG", TJournalPrintAction::Jpeg}}) {
        QAction* item = printMenu->addAction(QLatin1String(text));
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this, [this, action] { btnPrintClick(action); });
    }
    btnPrint->setMenu(printMenu);
    // In this mode a click on the button itself prints, and the small arrow beside it opens the
    // menu.
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    btnPreview = button(PrintBar, "btnPreview", "Preview", [this] { btnPreviewClick(); });
    RefreshBar = bar("Refresh");
    btnRefresh = button(RefreshBar, "btnRefresh", "Refresh", [this] { btnRefreshClick(); });
    DetailNavigation = bar("DetailNavigation");
    btnInsertRow = button(DetailNavigation, "btnInsertRow", "+", [this] { btnInsertRowClick(); });
    btnInsertRow->setToolTip(QStringLiteral("Insert new row"));
    btnDelRow = button(DetailNavigation, "btnDelRow", "-", [this] { btnDelRowClick(); });
    btnDelRow->setToolTip(QStringLiteral("Delete selected row"));
    btnUp = button(DetailNavigation, "btnUp", "Up", [this] { btnUpClick(); });
    btnUp->setToolTip(QStringLiteral("Move selected row up"));
    btnDown = button(DetailNavigation, "btnDown", "Down", [this] { btnDownClick(); });
    btnDown->setToolTip(QStringLiteral("Move selected row down"));
    HelpBar = bar("Help");
    btnHelp = button(HelpBar, "btnHelp", "Help", [this] { btnHelpClick(); });
    // Nothing is shown yet that could be deleted or printed. StoredActionsRule turns these on when
    // a transaction is in view, and editmode turns on the two print buttons.
    for (QToolButton* b : {btnDelete, btnPrint, btnPreview})
        b->setEnabled(false);
    BuildImportMenus();
}

void TfrmJournalEntry::BuildHeader()
{
    datKuupaev = new TDBDateEdit(this, QStringLiteral("datKuupaev"));
    datKuupaev->OnInvalidText = [](TDBDateEdit* edit, const QString&) { edit->SetDate(Date()); };
    // The date is also set from code while a stored transaction is displayed. The test of
    // FInMemory keeps the work of leaving the field, which belongs to an edit, out of plain
    // viewing.
    datKuupaev->OnChange = [this](TDBDateEdit*) {
        if (FInMemory)
            datKuupaevExit();
    };
    FBatchCodeList = new TTable(Data ? Data->database : nullptr, QStringLiteral("BATCHCODES"), this);
    FBatchCodeList->SetName(QStringLiteral("tblJournalBatchCodes"));
    FBatchCodeList->SetIndexFieldNames(QStringLiteral("CODE"));
    auto* codes = new TDataSource(FBatchCodeList, this);
    lookupBatchCode = new TDBLookupBox(this, QStringLiteral("lookupBatchCode"));
    lookupBatchCode->SetListSource(codes, QStringLiteral("ID"), QStringLiteral("CODE;NAME"));
    // The filter is in force just while the list is dropped down. Both code boxes read the same
    // table, so a filter left on would hide rows from the name box too, and a stored transaction
    // with a code that is not offered could no longer show it. OnCloseUp takes the filter off
    // again.
    lookupBatchCode->OnInitPopup = [this](TDBLookupBox*) {
        FBatchCodeList->OnFilterRecord = [this](TDataSet* ds, bool& accept) {
            accept =
                JournalBatchCodeOffered(ds->FieldByName(QStringLiteral("ID"))->AsInteger(),
                                        ds->FieldByName(QStringLiteral("CODE"))->AsString(), FReservedCodes);
        };
        FBatchCodeList->SetFiltered(true);
        // The filter moved the list's cursor: back to the current code, in view.
        TDBGrid* grid = lookupBatchCode->ListGrid();
        // An unset code converts to 0 and leaves the list where it is. Record numbers count from 1
        // and grid rows from 0, so record 5 is focused as row 4.
        const QVariant code = lookupBatchCode->KeyValue();
        if (grid && code.toInt() > 0 && FBatchCodeList->Locate(QStringLiteral("ID"), code)) {
            grid->SetFocusedRow(FBatchCodeList->RecNo() - 1);
            grid->View()->scrollTo(grid->View()->currentIndex());
        }
    };
    lookupBatchCode->OnCloseUp = [this](TDBLookupBox*) {
        FBatchCodeList->SetFiltered(false);
        FBatchCodeList->OnFilterRecord = {};
    };
    lookupBatchCode->OnChange = [this](TDBLookupBox*) { lookupBatchCodeCloseUp(); };
    lookupBatchCodeName = new TDBLookupBox(this, QStringLiteral("lookupBatchCodeName"));
    lookupBatchCodeName->SetListSource(codes, QStringLiteral("ID"), QStringLiteral("CODE;NAME"));
    // Counts from 0 within CODE;NAME, so this box shows the name while its neighbour shows the
    // code of the same ID.
    lookupBatchCodeName->ListFieldIndex = 1;
    lookupBatchCodeName->SetReadOnly(true);
    edtBatchCode = new QLineEdit(this);
    edtBatchCode->setObjectName(QStringLiteral("edtBatchCode"));
    edtBatchCode->setReadOnly(true);
    edtDocNo = new QLineEdit(this);
    edtDocNo->setObjectName(QStringLiteral("edtDocNo"));
    edtDocNo->setMaxLength(16);
    // Typing into the memory header is a change of the edit.
    const auto edited = [this] {
        if (!FInMemory)
            return;
        lblEdited = QLatin1String(JournalEntryText::Yes);
        SetButtons({btnSave, btnCancel}, true);
    };
    // textEdited comes from typing and not from setText, so filling the header from a stored
    // transaction does not mark it as changed.
    connect(edtDocNo, &QLineEdit::textEdited, this, edited);
    lookupCurrency = new TDBLookupBox(this, QStringLiteral("lookupCurrency"));
    if (Data)
        lookupCurrency->SetListSource(Data->FindDataSource(QStringLiteral("srcCurrencies")),
                                      QStringLiteral("ID"), QStringLiteral("CODE"));
    lookupCurrency->OnChange = [this](TDBLookupBox*) { lookupCurrencyCloseUp(); };
    lblRate = new QLabel(QStringLiteral("Rate:"), this);
    lblRate->setObjectName(QStringLiteral("lblRate"));
    edtRate = new QLineEdit(QStringLiteral("1"), this);
    edtRate->setObjectName(QStringLiteral("edtRate"));
    connect(edtRate, &QLineEdit::editingFinished, this, [this] { edtRateExit(); });
    connect(edtRate, &QLineEdit::textEdited, this, edited);
    connect(datKuupaev->Editor(), &QLineEdit::textEdited, this, edited);
    edtID = new QLineEdit(this);
    edtID->setObjectName(QStringLiteral("edtID"));
    // Holds the ID of the stored transaction on display, out of the user's sight.
    edtID->hide();
    // Enter moves on through the header into the lines.
    const auto toLines = [this] {
        if (!FInMemory)
            return;
        cxEntries->FocusFirstColumn(0);
        cxEntries->setFocus();
    };
    connect(edtDocNo, &QLineEdit::returnPressed, this, toLines);
    connect(edtRate, &QLineEdit::returnPressed, this, toLines);
    connect(edtBatchCode, &QLineEdit::returnPressed, this, [this] {
        if (edtDocNo->isEnabled())
            edtDocNo->setFocus();
    });
    // The code box is read-only when a stored transaction is edited, since AddNewBatch alone opens
    // it. Enter on the date then goes straight to the document number, while in a new transaction
    // it stops at the code first.
    connect(datKuupaev->Editor(), &QLineEdit::returnPressed, this, [this] {
        if (lookupBatchCode->isEnabled() && !lookupBatchCode->ReadOnly())
            lookupBatchCode->setFocus();
        else if (edtDocNo->isEnabled())
            edtDocNo->setFocus();
    });
    chkCopyPreviousDesc = new QCheckBox(QStringLiteral("Copy previous line description"), this);
    chkCopyPreviousDesc->setObjectName(QStringLiteral("chkCopyPreviousDesc"));
    // The total boxes are disabled as well as read-only, which keeps them out of the tab order
    // between the header and the lines.
    const auto total = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setEnabled(false);
        e->setAlignment(Qt::AlignRight);
        return e;
    };
    sDebit = total("sDebit");
    sCredit = total("sCredit");
    kDebit = total("kDebit");
    kCredit = total("kCredit");
}

// Needs Data, its database and all controls in place. It loads what belongs to the user, such as
// the window's place, the check box and the grid layout, then binds the window to the open
// company.
void TfrmJournalEntry::FormCreate()
{
    LockKind = QLatin1String(JournalEntryText::LockKind);
    Data->TranslateForm(this, JournalEntrySection);
    datKuupaev->SetDate(Date());
    resize(590, 450);
    setMinimumSize(590, 335);
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    // The check box and the grid layout are read in separate try blocks, so trouble with one file
    // does not stop the other from being read, and neither stops the window from opening.
    try {
        chkCopyPreviousDesc->setChecked(
            TIniFile(PlacementFile()).ReadBool(objectName(), QStringLiteral("chkCopyPreviousDesc"), false));
    } catch (const Exception& e) {
        qWarning().noquote() << "The journal window's settings were not read:" << e.Message();
    }
    try {
        cxEntries->RestoreLayout(RegisterPrivateFolder() + JournalEntryLayoutFile);
    } catch (const Exception& e) {
        qWarning().noquote() << "The journal grid's layout was not read:" << e.Message();
    }
    WidenAmountColumns();
    // A connection made later (another company, or this one opened again) binds the window anew
    // before its next use.
    connect(Data->database, &TDatabase::AfterConnect, this, [this] {
        FCompanyStale = true;
        // A window left open through the change shows the new company as soon as it is open.
        if (isVisible())
            QTimer::singleShot(0, this, [this] {
                // The binding is put off until control is back in the event loop, so it does not
                // run in the middle of the connect. The window can be closed in that time, hence
                // the second test; if so, the flag stays set and the next use binds it. The timer
                // is tied to this window and is dropped if the window is destroyed.
                if (isVisible())
                    BindCompany();
            });
    });
    // BindCompany returns at once unless this flag is set, so the first binding has to raise it
    // itself.
    FCompanyStale = true;
    BindCompany();
}

// Called before the window is shown and before New, Edit and a search by ID. When nothing has
// changed since the last binding it costs one test.
void TfrmJournalEntry::BindCompany()
{
    // Without a connection the flag stays set, so the work is postponed to the next call rather
    // than lost.
    if (!FCompanyStale || !Data || !Data->database || !Data->database->Connected())
        return;
    FCompanyStale = false;
    // What belonged to the company left: its edit, its lock (gone with its connection) and the code
    // remembered there (viimatifirma names that company, so it is not used here).
    DeamonTimer->SetEnabled(false);
    LockedBatchId = 0;
    justadded = QLatin1String(JournalEntryText::No);
    lblEdited = QLatin1String(JournalEntryText::No);
    cancontinue = QLatin1String(JournalEntryText::True);
    NewTransaction = false;
    FInMemory = false;
    DeletedSplitLines.clear();
    LastDescription.clear();
    // The code remembered for the next New belongs to its company, even one of the same name.
    const TSessionSettings& session = Data->Session;
    // On a server a company is identified by address, port and database together, on a file by its
    // directory. Two servers that each hold a database of the same name therefore count as two
    // companies, and opening the same one again keeps the remembered code.
    const QString company = session.Remote ? QStringLiteral("%1:%2/%3")
                                                 .arg(session.RemoteAddress)
                                                 .arg(session.RemotePort)
                                                 .arg(session.RemoteDatabase)
                                           : Data->DatabaseDirectory();
    if (company != FBoundCompany) {
        viimatikandekood = QLatin1String(JournalEntryText::NoRememberedCode);
        viimatifirma = QLatin1String(JournalEntryText::NoRememberedCompany);
        FBoundCompany = company;
    }
    FReservedCodes = JournalReservedBatchCodes([this](const QString& code) { return T(code); });
    // Memory tables live with the connection on a server and in the memory database on a file: made
    // anew where memory tables now live.
    for (TMemTable* memory : {tblMEntriesMain, tblMEntries}) {
        memory->Close();
        memory->CreateTable(true);
        memory->Open();
    }
    // Both lists are closed and opened again so that their rows come from the new connection. The
    // filter goes first, because one left from an open drop-down would otherwise apply to the new
    // company's rows.
    for (TTable* list : {FBatchCodeList, FAccountList}) {
        list->SetFiltered(false);
        if (list->Active())
            list->Close();
        list->Open();
    }
    if (Data->tblCurrencies && !Data->tblCurrencies->Active())
        Data->tblCurrencies->Open();
    // A setting that is missing or is not a number becomes 0, which means that no such account or
    // code is set.
    ProfitAccountId = StrToIntDef(Data->GetUserSettingOrZero(QStringLiteral("cppa")), 0);
    ArchiveBatchCodeId = StrToIntDef(Data->GetUserSettingOrZero(QStringLiteral("archive-batchcodeid")), 0);
    const QString country = Localization ? Localization->CountryCode().toUpper() : QString();
    FColDeclared->SetVisible(country == QLatin1String("PL"));
    if (!Data->tblEntriesMain->Active())
        Data->tblEntriesMain->Open();
    if (!Data->tblEntries->Active())
        Data->tblEntries->Open();
    // The window starts on the last row of the journal table, and viewmode below displays
    // whichever row is current, so the move has to come first.
    Data->tblEntriesMain->Last();
    datKuupaev->SetDate(Date());
    // The view shows the header, the Paid column, Previous and Next and the rights (checkvaluts).
    viewmode();
    try {
        PeriodLookup();
    } catch (const Exception& e) {
        qWarning().noquote() << "The financial year of the journal date was not read:" << e.Message();
    }
    SetButtons({btnSave, btnCancel}, false);
    DetailNavigation->hide();
    RightPanel->show();
    // viewmode has just enabled Open and New. With no transaction at all, the header must be
    // emptied and the buttons that need one switched off, so this comes last.
    if (Data->tblEntriesMain->IsEmpty())
        ClearEmptyJournal();
}

void TfrmJournalEntry::FormShow()
{
    BindCompany();
    const auto hasRows = [](const char* table) {
        // Asking for a single row lets the database stop at the first one instead of counting a
        // large table. An empty table gives no value, which reads as false and hides the column
        // that would have nothing to choose from.
        return Data->database
            ->ExecuteScalar(QStringLiteral("select 1 from %1 limit 1").arg(QLatin1String(table)))
            .isValid();
    };
    cxEntries->ColumnByName(QStringLiteral("colDivision"))->SetVisible(hasRows("DIVISIONS"));
    cxEntries->ColumnByName(QStringLiteral("colC"))->SetVisible(hasRows("EXPENSES"));
    cxEntries->ColumnByName(QStringLiteral("colP"))->SetVisible(hasRows("PROJECTS"));
    RefreshBar->show();
    checkifempty();
    SetPrevNext();
    if (Data->tblEntriesMain->IsEmpty())
        ClearEmptyJournal();
}

void TfrmJournalEntry::SetButtons(std::initializer_list<QToolButton*> buttons, bool enabled)
{
    for (QToolButton* b : buttons)
        b->setEnabled(enabled);
}

// The state of the New button is the record of whether an edit is open: editmode disables it and
// viewmode enables it. ClearEmptyJournal leaves it alone, so an empty journal does not pass for an
// edit. Disabling New for another reason would make the window look busy.
bool TfrmJournalEntry::Editing() const
{
    return !btnNew->isEnabled();
}

void TfrmJournalEntry::SetPrevNext()
{
    // Previous and Next walk the list in the order it shows; the editor's transaction is its
    // focused row.
    TTable* journal = Data->tblEntriesMain;
    const TfrmJournalEntryOpen::TPlace place =
        journal->Active() && !journal->IsEmpty()
            ? List().PlaceOf(journal->FieldByName(QStringLiteral("ID"))->AsInteger())
            : TfrmJournalEntryOpen::TPlace{};
    // With 5 rows, row 0 leaves just Next enabled, row 4 just Previous, and rows 1 to 3 both. A
    // negative row, for a transaction that has no place in the list, switches both off.
    btnPrev->setEnabled(place.Row > 0);
    btnNext->setEnabled(place.Row >= 0 && place.Row < place.Count - 1);
}

// Ends an edit on the screen without storing it; whoever calls it has already saved or given up
// the changes. It also serves as a plain redisplay of the current transaction.
void TfrmJournalEntry::viewmode()
{
    // Cleared before any control is touched, so that handlers set off by the changes below do not
    // treat them as edits of the working copy.
    FInMemory = false;
    // Enabling New is what makes Editing() false. Edit is enabled here provisionally, and
    // StoredActionsRule near the end takes it away again where the transaction may not be changed,
    // so that call must stay after this line.
    SetButtons({btnEdit, btnNew}, true);
    btnOpen->setEnabled(true);
    btnNew->show();
    btnSaveAndNew->hide();
    btnRefresh->setEnabled(false);
    ListEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(datKuupaev), static_cast<QWidget*>(lookupBatchCode),
                       static_cast<QWidget*>(lookupCurrency), static_cast<QWidget*>(edtDocNo),
                       static_cast<QWidget*>(edtBatchCode), static_cast<QWidget*>(edtRate),
                       static_cast<QWidget*>(lookupBatchCodeName)})
        w->setEnabled(false);
    datKuupaev->SetReadOnly(true);
    lookupBatchCode->SetReadOnly(true);
    lookupCurrency->SetReadOnly(true);
    edtDocNo->setReadOnly(true);
    chkCopyPreviousDesc->hide();
    LineSummaries(false);
    cxEntries->SetDataSource(StoredLines());
    cxEntries->SetReadOnly(true);
    cxEntries->View()->setContextMenuPolicy(Qt::NoContextMenu);
    for (const char* split : {"colC", "colP"})
        cxEntries->ColumnByName(QLatin1String(split))->ShowButtons = false;
    if (Data->tblEntries->Active())
        Data->tblEntries->Refresh();
    ShowStoredHeader();
    PaidColumnRule();
    SetPrevNext();
    StoredActionsRule();
    cxEntries->RecalcSummaries();
}

// Decides the buttons for the transaction in view from its date, its IMPORTED value and its code.
void TfrmJournalEntry::StoredActionsRule()
{
    TTable* list = Data->tblEntriesMain;
    const bool shown = list->Active() && !list->IsEmpty();
    SetButtons({btnPrint, btnPreview}, shown);
    if (!shown) {
        SetButtons({btnEdit, btnDelete}, false);
        return;
    }
    TField* date = list->FieldByName(QStringLiteral("DATE"));
    // The rules depend on the date, so without one the buttons stay as the caller left them.
    if (date->IsNull())
        return;
    const TJournalActions actions = JournalActions(
        *Data->database, date->AsDateTime(), list->FieldByName(QStringLiteral("IMPORTED"))->AsInteger(),
        list->FieldByName(QStringLiteral("BATCHCODEID"))->AsInteger(), ArchiveBatchCodeId);
    btnEdit->setEnabled(actions.Edit);
    btnDelete->setEnabled(actions.Delete);
    // This can turn navigation on but not off: a false answer leaves Open, Previous and Next as
    // they were set before.
    if (actions.Navigation) {
        btnOpen->setEnabled(true);
        SetPrevNext();
    }
}

// Prepares the controls alone. Both callers follow it with ToMem, which fills the working copy,
// binds the grid to it and sets FInMemory.
void TfrmJournalEntry::editmode()
{
    SetButtons({btnEdit, btnNew, btnDelete, btnOpen, btnPrev, btnNext}, false);
    // Printing saves the edit first.
    SetButtons({btnPrint, btnPreview}, true);
    for (const char* split : {"colC", "colP"})
        cxEntries->ColumnByName(QLatin1String(split))->ShowButtons = true;
    // Accounts added since the last edit are offered too.
    if (FAccountList->Active())
        FAccountList->Refresh();
    btnNew->hide();
    btnSaveAndNew->show();
    btnRefresh->setEnabled(true);
    // The list cannot move the transaction being edited.
    ListEnabled(false);
    // The code box is enabled here but stays read-only for a stored transaction. AddNewBatch lifts
    // that for a new one.
    for (QWidget* w : {static_cast<QWidget*>(datKuupaev), static_cast<QWidget*>(lookupBatchCode),
                       static_cast<QWidget*>(lookupCurrency), static_cast<QWidget*>(edtDocNo)})
        w->setEnabled(true);
    datKuupaev->SetReadOnly(false);
    lookupCurrency->SetReadOnly(false);
    edtDocNo->setReadOnly(false);
    chkCopyPreviousDesc->show();
    cxEntries->View()->setContextMenuPolicy(Qt::ActionsContextMenu);
    RateEditorRule();
}

int TfrmJournalEntry::BaseCurrencyOf(TDateTime date) const
{
    // The base currency depends on the day, so an empty date is answered with that of today.
    return Data->GetBaseCurrencyId(date > 0 ? date : Date());
}

void TfrmJournalEntry::RateEditorRule()
{
    // An amount in the base currency needs no conversion, so the rate is open just for another
    // currency and during an edit. The date counts too: the same currency can be the base on one
    // day and foreign on another.
    const bool foreign = lookupCurrency->KeyValue().toInt() != BaseCurrencyOf(datKuupaev->Date());
    edtRate->setEnabled(FInMemory && foreign);
    edtRate->setReadOnly(!foreign);
}

// Fills the header from the current row and writes nothing back. On an empty or closed table it
// leaves the controls as they are; ClearEmptyJournal is what empties them.
void TfrmJournalEntry::ShowStoredHeader()
{
    TTable* list = Data->tblEntriesMain;
    if (!list->Active() || list->IsEmpty())
        return;
    const auto field = [list](const char* name) { return list->FieldByName(QLatin1String(name)); };
    const TDateTime date = field("DATE")->IsNull() ? Date() : field("DATE")->AsDateTime();
    datKuupaev->SetDate(date);
    lookupBatchCode->SetKeyValue(field("BATCHCODEID")->AsVariant());
    lookupBatchCodeName->SetKeyValue(field("BATCHCODEID")->AsVariant());
    edtBatchCode->setText(field("NR")->AsString());
    edtDocNo->setText(field("DOCUMENT")->AsString());
    lookupCurrency->SetKeyValue(field("CURRENCYID")->AsVariant());
    edtID->setText(field("ID")->AsString());
    // The rate of the first line; a stored rate of 0 or -1 (or none) hides the rate.
    const QVariant firstRate = Data->database->ExecuteScalar(
        QStringLiteral("select CURRENCYRATE from ENTRIES where BATCHID = ? order by ID limit 1"),
        {field("ID")->AsInteger()});
    edtRate->setText(firstRate.isValid() && !firstRate.isNull() ? FloatToStr(firstRate.toDouble())
                                                                : QStringLiteral("1"));
    // Two rates are involved: the text comes from the first line, while the header's own rate
    // decides whether it is seen. With a first line at 1.25 and a header rate of 0, the box holds
    // 1.25 but stays hidden, and a printout then leaves the rate out as well.
    const double stored = field("CURRENCYRATE")->AsFloat();
    const bool shown = !field("CURRENCYRATE")->IsNull() && stored != 0 && stored != -1;
    edtRate->setVisible(shown);
    lblRate->setVisible(shown);
}

void TfrmJournalEntry::ShowMemoryHeader()
{
    const TJournalHeader h = ReadJournalMemoryHeader(*Data->database);
    // Zero stands for "not set" in the working header. IDs and numbers of 0 become blank boxes, a
    // rate of 0 becomes 1, and a missing date leaves the date box unchanged for the caller to
    // fill.
    if (h.Date > 0)
        datKuupaev->SetDate(h.Date);
    lookupBatchCode->SetKeyValue(h.BatchCodeId > 0 ? QVariant(h.BatchCodeId) : QVariant());
    lookupBatchCodeName->SetKeyValue(h.BatchCodeId > 0 ? QVariant(h.BatchCodeId) : QVariant());
    edtBatchCode->setText(h.Nr > 0 ? QString::number(h.Nr) : QString());
    edtDocNo->setText(h.Document);
    lookupCurrency->SetKeyValue(h.CurrencyId > 0 ? QVariant(h.CurrencyId) : QVariant());
    edtRate->setText(h.CurrencyRate > 0 ? FloatToStr(h.CurrencyRate) : QStringLiteral("1"));
    edtRate->setVisible(true);
    lblRate->setVisible(true);
}

TJournalHeader TfrmJournalEntry::HeaderFromEditors()
{
    // Starting from the stored working header keeps the fields that have no control in this
    // window, such as the ID. The editors then overwrite the ones they show.
    TJournalHeader h = ReadJournalMemoryHeader(*Data->database);
    h.BatchCodeId = lookupBatchCode->KeyValue().toInt();
    h.Nr = edtBatchCode->text().toInt();
    h.Document = edtDocNo->text();
    h.Date = datKuupaev->Date();
    h.CurrencyId = lookupCurrency->KeyValue().toInt();
    h.CurrencyCode = lookupCurrency->Text();
    // Text that is no number gives a rate of 1, so a cleared box does not turn the amounts into
    // zero.
    h.CurrencyRate = StrToFloatDef(JournalRateText(edtRate->text()), 1);
    h.EditStartBatchCodeId = EditStartBatchCodeId;
    h.EditStartNr = EditStartNr;
    return h;
}

void TfrmJournalEntry::StoreHeader()
{
    // Outside an edit the controls show a stored transaction, which must not be written over the
    // working copy.
    if (FInMemory)
        WriteJournalMemoryHeader(*Data->database, HeaderFromEditors());
}

// During an edit the answer comes from the sum of SHOWPAID in the working lines, otherwise from a
// count of stored lines with a payment. One line with 50 paid gives a count of 1 and the column
// appears; the archive code hides it whatever the result.
void TfrmJournalEntry::PaidColumnRule()
{
    double shown = 0;
    if (FInMemory)
        shown =
            Data->database
                ->ExecuteScalar(QStringLiteral("select COALESCE(sum(SHOWPAID), 0) from memory.ENTRIESMEM"))
                .toDouble();
    else if (!Data->tblEntriesMain->IsEmpty())
        shown =
            Data->database
                ->ExecuteScalar(QStringLiteral("select count(*) from ENTRIES e join PAID2 p on p.DETAILID = "
                                               "e.FIRSTID where e.BATCHID = ? and p.PAID > 0"),
                                {Data->tblEntriesMain->FieldByName(QStringLiteral("ID"))->AsInteger()})
                .toDouble();
    FColPaid->SetVisible(shown > 0 && lookupBatchCode->KeyValue().toInt() != ArchiveBatchCodeId);
}

// Brings the transaction into the memory tables and switches the grid to them. From here on the
// stored rows stay untouched until a save.
void TfrmJournalEntry::ToMem()
{
    // The guard gives the cursor back also when reading the transaction fails.
    const THourglass busy;
    DeletedSplitLines.clear();
    TJournalHeader header;
    std::vector<TJournalLine> lines;
    // A new transaction skips the load and starts with an empty header and no lines. justadded
    // must therefore be set before this method is called, or the current stored transaction would
    // be copied in its place.
    if (justadded != QLatin1String(JournalEntryText::Yes) && !Data->tblEntriesMain->IsEmpty())
        LoadJournal(*Data->database, Data->tblEntriesMain->FieldByName(QStringLiteral("ID"))->AsInteger(),
                    header, lines);
    WriteJournalMemory(*Data->database, header, lines);
    // At least 1 even without lines: 0 lines give 1 and 7 lines give 7.
    LineCounter = std::max(1, int(lines.size()));
    tblMEntriesMain->Refresh();
    // Set once the working copy is complete, because from here handlers and StoreHeader write into
    // it.
    FInMemory = true;
    cxEntries->SetDataSource(srcMEntries);
    LineSummaries(true);
    cxEntries->SetReadOnly(false);
    RefreshLines();
    ShowMemoryHeader();
    FocusLine(0);
}

void TfrmJournalEntry::varskenda()
{
    if (FInMemory) {
        // A row still being typed is posted before the refresh, which would otherwise read the
        // table without it.
        tblMEntries->CheckBrowseMode();
        tblMEntries->Refresh();
    } else if (Data->tblEntries->Active()) {
        Data->tblEntries->Refresh();
    }
}

// Finds the financial year of the date in the header. PeriodActive is true for a year that exists
// and is active, and the start and finish are the bounds checknr numbers within. If the query
// throws, the values of the last lookup remain.
void TfrmJournalEntry::PeriodLookup()
{
    const TJournalYear year = JournalYear(*Data->database, datKuupaev->Date());
    PeriodActive = year.Id != 0 && year.Active;
    PeriodStart = year.Start;
    PeriodFinish = year.Finish;
}

void TfrmJournalEntry::tsekkDate()
{
    try {
        PeriodLookup();
    } catch (const Exception& e) {
        qWarning().noquote() << "The financial year of the journal date was not read:" << e.Message();
    }
    // The date counts as changed whether or not its year could be read, so the mark stands outside
    // the try block.
    lblEdited = QLatin1String(JournalEntryText::Yes);
}

void TfrmJournalEntry::checknr()
{
    varskenda();
    const TJournalHeader h = HeaderFromEditors();
    // Clearing the code of a transaction that had one keeps the number on display. If the edit
    // began without a code and still has none, the numbering goes ahead with code 0.
    if (h.BatchCodeId == 0 && h.BatchCodeId != h.EditStartBatchCodeId)
        return;
    const int nr = JournalNumber(*Data->database, h, PeriodStart, PeriodFinish);
    edtBatchCode->setText(nr > 0 ? QString::number(nr) : QString());
    // The number has been put into the box alone so far; this carries it into the working header
    // too.
    StoreHeader();
}

// Brings the display around the lines up to date. In view mode the header is read again from the
// stored row; in an edit it is left as typed, except that an empty date becomes today.
void TfrmJournalEntry::checkvaluts()
{
    SetPrevNext();
    if (!FInMemory) {
        ShowStoredHeader();
        StoredActionsRule();
    } else if (datKuupaev->Date() <= 0) {
        datKuupaev->SetDate(Date());
    }
    PaidColumnRule();
    cxEntries->RecalcSummaries();
}

void TfrmJournalEntry::checkifempty()
{
    // Acts when the window is visible and the journal has rows, and does nothing otherwise. An
    // open edit is settled by checkmain before checkvaluts redraws the header.
    if (isVisible() && !Data->tblEntriesMain->IsEmpty()) {
        checkmain();
        checkvaluts();
    }
}

void TfrmJournalEntry::ClearEmptyJournal()
{
    // Nothing of a transaction shown before (of this company or the one left) stays in the header.
    for (QLineEdit* e : {edtID, edtDocNo, edtBatchCode})
        e->clear();
    for (TDBLookupBox* box : {lookupBatchCode, lookupBatchCodeName, lookupCurrency})
        box->SetKeyValue(QVariant());
    datKuupaev->SetDate(EmptyDate);
    edtRate->clear();
    kDebit->clear();
    kCredit->clear();
    sDebit->setText(QStringLiteral("0.00"));
    sCredit->setText(QStringLiteral("0.00"));
    SetButtons({btnEdit, btnSave, btnCancel, btnDelete, btnOpen, btnPrint, btnPreview, btnPrev, btnNext},
               false);
    if (frmJournalEntryOpen && frmJournalEntryOpen->isVisible())
        frmJournalEntryOpen->Close();
}

void TfrmJournalEntry::ReleaseLock()
{
    // A timer that is off means no lock is held, so the method can be called more than once: after
    // a discard, for example, btnCancelClick's second call ends here.
    if (!DeamonTimer->Enabled())
        return;
    // Stopped before the lock is given back, so that a tick cannot renew it afterwards. It also
    // stays stopped if the release throws, and the lock then runs out by itself.
    DeamonTimer->SetEnabled(false);
    if (Data && Data->database)
        ReleaseJournalLock(*Data->database, LockedBatchId, UserName());
}

void TfrmJournalEntry::DeamonTimerTimer()
{
    // Renews the lock of the transaction being edited. An editor that stops doing this, through a
    // crash for instance, loses its claim after a while.
    Locks.KeepAlive(LockKind, LockedBatchId, UserName());
}

// Drops the edit without asking and shows the stored transaction again. The stored rows were not
// touched, so nothing has to be undone; the lock is all that must be given back.
void TfrmJournalEntry::Discard()
{
    varskenda();
    justadded = QLatin1String(JournalEntryText::No);
    lookupBatchCode->SetReadOnly(true);
    ReleaseLock();
    viewmode();
    checkvaluts();
    // Cleared at the end, so that a handler set off while the controls are refilled cannot leave
    // the stored transaction marked as changed.
    lblEdited = QLatin1String(JournalEntryText::No);
}

// Settles an open edit before the window moves on. On return cancontinue is True after a save, a
// discard or when nothing was open, and False after Cancel or a failed save; every caller that
// would leave the transaction has to look at it.
void TfrmJournalEntry::checkmain()
{
    cancontinue = QLatin1String(JournalEntryText::True);
    // A new transaction in which nothing was entered is dropped without a question.
    if (lblEdited != QLatin1String(JournalEntryText::Yes) &&
        justadded == QLatin1String(JournalEntryText::Yes)) {
        Discard();
        SetButtons({btnSave, btnCancel}, false);
        return;
    }
    // There is nothing to ask while viewing. A stored transaction opened with Edit does bring up
    // the question even if unchanged, because Editing() is true.
    if (lblEdited != QLatin1String(JournalEntryText::Yes) && !Editing())
        return;
    switch (AskToSaveChanges([this](const QString& text) { return T(text); })) {
    case TSaveChangesAnswer::Save:
        btnSaveClick();
        break;
    case TSaveChangesAnswer::DontSave:
        Discard();
        break;
    case TSaveChangesAnswer::Cancel:
        // The caller stops as after a failed save.
        cancontinue = QLatin1String(JournalEntryText::False);
        break;
    }
    // Cancel and a failed save keep the edit, and with it Save and Cancel.
    SetButtons({btnSave, btnCancel}, cancontinue != QLatin1String(JournalEntryText::True));
}

// Builds the new transaction in the working copy with today's date or the one shown, the base
// currency at rate 1, one empty line and a default code. Nothing reaches the stored tables before
// the save.
void TfrmJournalEntry::AddNewBatch()
{
    SetButtons({btnSave, btnCancel}, true);
    if (Data->tblEntriesMain->IsEmpty())
        cancontinue = QLatin1String(JournalEntryText::True);
    else
        checkmain();
    if (cancontinue != QLatin1String(JournalEntryText::True))
        return;
    SetButtons({btnSave, btnCancel}, true);
    LastDescription.clear();
    // Must come before ToMem, which takes this as the order to start empty instead of copying the
    // current transaction.
    justadded = QLatin1String(JournalEntryText::Yes);
    Data->tblEntriesMain->Last();
    editmode();
    edtBatchCode->setEnabled(false);
    ToMem();
    if (datKuupaev->Date() <= 0)
        datKuupaev->SetDate(Date());
    lookupCurrency->SetKeyValue(BaseCurrencyOf(datKuupaev->Date()));
    edtRate->setText(QStringLiteral("1"));
    edtRate->setEnabled(false);
    StoreHeader();
    appendline();
    lookupBatchCode->SetReadOnly(false);
    TDatabase& db = *Data->database;
    const int systemCode =
        JournalSystemBatchCode(db, Data->TranslateText(QStringLiteral(" GL"), QStringLiteral("Data")),
                               Data->TranslateText(QStringLiteral("GL"), QStringLiteral("Data")));
    const int remembered = StrToIntDef(viimatikandekood, 0);
    const QString company = Data->GetCompanyName();
    const int code = DefaultJournalBatchCode(db, systemCode, remembered, viimatifirma, company);
    // When the system code was chosen for lack of a remembered one, it becomes the remembered
    // code. With system code 3 and nothing remembered for this company the value becomes 3; with
    // 12 remembered here it stays 12.
    if (code == systemCode && !(remembered > 0 && viimatifirma == company))
        viimatikandekood = QString::number(systemCode);
    if (code > 0) {
        // The remembered code counts just for the company it was used in. tsekkDate looks up the
        // year as PeriodLookup does, but also marks the transaction as edited, so leaving it then
        // brings up the save question.
        if (remembered > 0 && viimatifirma == company)
            tsekkDate();
        else
            PeriodLookup();
        lookupBatchCode->SetKeyValue(code);
        lookupBatchCodeName->SetKeyValue(code);
        // Works from the code in the box and from the year's bounds, so both have to be set above
        // before the number is asked for.
        checknr();
        varskenda();
    }
    PeriodLookup();
}

void TfrmJournalEntry::btnNewClick()
{
    if (!btnNew->isEnabled())
        return;
    // The right is stored as text, and a minus sign denies it. Without a login window there is no
    // one to check and the command goes ahead.
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("GENERALJOURNALSE")) == QLatin1String("-")) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to add new document"),
                                QStringLiteral("Data")));
        return;
    }
    BindCompany();
    NewTransaction = true;
    DocumentEditor()->ClearListFilter();
    LineCounter = 0;
    AddNewBatch();
    // AddNewBatch may have stopped because the user chose to stay with an open edit. The rest
    // would dress the window for a new transaction that was not begun.
    if (justadded != QLatin1String(JournalEntryText::Yes))
        return;
    // Zero records that the transaction had neither code nor number when the edit began;
    // HeaderFromEditors passes both on to the numbering and the save.
    EditStartBatchCodeId = 0;
    EditStartNr = 0;
    FirstAccountPick = true;
    if (datKuupaev->Date() <= 0)
        datKuupaev->SetDate(Date());
    RightPanel->hide();
    DetailNavigation->show();
    GrowToFit();
    NewGuardTimer->SetEnabled(true);
    PaidColumnRule();
    // The keys go to the first line's account, where a bookkeeper starts typing.
    cxEntries->View()->setFocus();
    FocusLine(0);
}

void TfrmJournalEntry::btnSaveAndNewClick()
{
    if (NewGuardTimer->Enabled())
        return;
    // The Save button carries the result: a successful save disables it and a failed one leaves it
    // enabled. The new transaction is therefore begun only after the old one is stored or when
    // there was nothing to save.
    if (btnSave->isEnabled())
        btnSaveClick();
    if (!btnSave->isEnabled())
        btnNewClick();
}

// Collects the working copy, asks about tax obligations, lets SaveJournal check and write, and
// then returns to viewing the stored result. There are three ways out: an exception, a refusal by
// the checks, and success. The first two keep the edit and its lock so the user can correct and
// try again.
void TfrmJournalEntry::btnSaveClick()
{
    if (!FInMemory)
        return;
    TDatabase& db = *Data->database;
    // Taken at the start because justadded is reset before the messages at the end need the
    // answer.
    const bool isNew = justadded == QLatin1String(JournalEntryText::Yes);
    try {
        PeriodLookup();
    } catch (const Exception& e) {
        qWarning().noquote() << "The financial year of the journal date was not read:" << e.Message();
    }
    // Assumed to fail until the very end. Any early return thus tells checkmain and its callers to
    // stay with the transaction.
    cancontinue = QLatin1String(JournalEntryText::False);
    SaveSucceeded = true;
    CloseAllowed = true;
    TJournalHeader header;
    std::vector<TJournalLine> lines;
    int shown = 0;
    TJournalSaveResult result;
    try {
        // The typed cell and the header join the working copy first; a failure there is a failed save.
        cxEntries->PostEditor();
        // The typed cell goes into its row, the row into the memory table and the controls into
        // the memory header. Only then are the lines read back with a query, which would not see
        // anything still waiting in an editor.
        tblMEntries->CheckBrowseMode();
        StoreHeader();
        header = HeaderFromEditors();
        lines = ReadJournalMemoryLines(db);
        const TJournalSaveContext context = SaveContext(header);
        // Keeps the number the user saw, since the save may assign another; the closing message
        // names both.
        shown = header.Nr;
        // Asked before the save: no question waits while the books are locked for writing.
        const bool keepObligations =
            KeepTaxObligations(db, header, lines, Localization ? Localization->CountryCode() : QString(),
                               [this](const TTaxObligationsQuestion& q) {
                                   return ShowDialog(q.Title, q.Text, 0, {q.Yes, q.No}) == mrOk;
                               });
        // Lines and MemoryIds run in parallel: entry n of one belongs to entry n of the other. The
        // lines are copied here because SaveJournal works on the original vector and may drop
        // empty ones, while the splits are still keyed by the working rows.
        TJournalSplitEdit splits;
        splits.Lines = lines;
        for (const TJournalLine& line : lines)
            splits.MemoryIds.push_back(line.Key);
        splits.DeletedFirstIds = DeletedSplitLines;
        const TJournalAfterWrite obligations = TaxObligationsWriter(db, keepObligations);
        const TJournalAfterWrite splitWriter = JournalSplitWriter(db, std::move(splits));
        // Set after the question above, so the user does not answer a dialog under a wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The callback lets the obligations and then the splits be written from the header and
        // lines as they were stored, with their final IDs.
        result = SaveJournal(db, header, lines, context,
                             [&](const TJournalHeader& stored, const std::vector<TJournalLine>& storedLines) {
                                 obligations(stored, storedLines);
                                 splitWriter(stored, storedLines);
                             });
    } catch (const Exception& e) {
        // The exception may have come before the wait cursor was set. Qt ignores a restore when no
        // override is in place, so one call covers both cases.
        QApplication::restoreOverrideCursor();
        SaveSucceeded = false;
        lblEdited = QLatin1String(JournalEntryText::Yes);
        LogProblem(e);
        // A commit whose answer was lost may have kept the transaction: its message says so whole.
        if (dynamic_cast<const ECommitOutcomeUnknown*>(&e))
            Say(e.Message());
        else
            Say(T(QStringLiteral("The transaction was not saved: ")) + e.Message());
        return;
    }
    QApplication::restoreOverrideCursor();
    if (!result.Saved) {
        SaveSucceeded = false;
        lblEdited = QLatin1String(JournalEntryText::Yes);
        // Only the lines the checks dropped as empty leave the working copy.
        StoreJournalMemoryLines(db, lines, LineCounter);
        RefreshLines();
        for (const QString& message : result.Messages) {
            // Each line of a message is a text of its own in the translations, so a message of two
            // lines is split, translated line by line and joined again.
            QStringList parts = message.split(QLatin1Char('\n'));
            for (QString& part : parts)
                part = T(part);
            Say(parts.join(QLatin1Char('\r')));
            // These three refusals also keep the window from closing; FormCloseQuery reads
            // CloseAllowed for that.
            if (message == QLatin1String(JournalSaveText::NoCurrency) ||
                message == QLatin1String(JournalSaveText::NoCode) ||
                message == QLatin1String(JournalSaveText::NoLines))
                CloseAllowed = false;
        }
        if (result.AppendEmptyLine)
            appendline();
        // A negative line means the message concerns the transaction as a whole, and the focus
        // stays where it is.
        if (result.Line >= 0)
            FocusLine(result.Line);
        if (result.OpenSplit != TJournalSplit::None)
            SplitCellClick(result.OpenSplit == TJournalSplit::Projects);
        return;
    }
    DeletedSplitLines.clear();
    // What the writers set after the lines were written (TAXENTRY, the obligations) is read back.
    if (!LoadJournal(db, header.Id, header, lines))
        qWarning().noquote() << "The saved journal transaction" << header.Id << "was not found again";
    // The next New offers this code again. An edit of an older transaction does not change what is
    // remembered.
    if (isNew) {
        viimatikandekood = QString::number(header.BatchCodeId);
        viimatifirma = Data->GetCompanyName();
    }
    lblEdited = QLatin1String(JournalEntryText::No);
    justadded = QLatin1String(JournalEntryText::No);
    cancontinue = QLatin1String(JournalEntryText::True);
    SetButtons({btnSave, btnCancel}, false);
    lookupBatchCode->SetReadOnly(true);
    RightPanel->show();
    DetailNavigation->hide();
    try {
        ReleaseLock();
    } catch (const Exception& e) {
        // Stored already; a lock left behind is abandoned after 45 seconds.
        LogProblem(e);
    }
    // A new transaction is not among the rows read so far, so the table is refreshed before the
    // search. viewmode shows the current row, which makes this search decide what the user sees
    // next.
    Data->tblEntriesMain->Refresh();
    Data->tblEntriesMain->Locate(QStringLiteral("ID"), header.Id);
    viewmode();
    checkvaluts();
    FocusLine(0);
    // If number 15 was shown but had been taken by the time of the save, the text says that 15 is
    // already used and names the new one, say 16. The other message is for a stored transaction
    // whose number changed with the edit.
    if (!result.Notice.isEmpty())
        Say(T(QStringLiteral("Tr. No.")) + QLatin1Char(' ') + QString::number(shown) + QLatin1Char(' ') +
            T(QStringLiteral("is already used. The new number is")) + QLatin1Char(' ') +
            QString::number(header.Nr));
    else if (!isNew && result.OldNr != 0 && result.OldNr != result.NewNr)
        Say(T(QLatin1String(JournalSaveText::Renumbered)).arg(result.OldNr).arg(result.NewNr));
}

TJournalSaveContext TfrmJournalEntry::SaveContext(const TJournalHeader& header) const
{
    TJournalSaveContext context;
    context.User = UserName();
    context.PaymentBeingEdited = frmMain && frmMain->IsPaymentBeingEdited();
    context.EuroDate = Localization ? Localization->EuroDate : 0;
    context.CurrencyIsBase = header.CurrencyId == BaseCurrencyOf(header.Date);
    const TDateTime date = header.Date;
    const double rate = header.CurrencyRate;
    // Date and rate are copied into the function, which can then be called after this header has
    // gone. Without Localization the amount is multiplied and rounded to cents: 33.33 at a rate of
    // 1.2 is 39.996 and becomes 40.00.
    context.ToBase = [date, rate](double amount) {
        return Localization ? Localization->ConvertCurrency(1, date, rate, amount)
                            : TData::RoundToStep(amount * rate, 0.01);
    };
    return context;
}

// Works on the stored transaction in view and not during an edit. DeleteJournalTransaction makes
// the checks and asks the question; this method deals with the outcome and picks the row to show
// next.
void TfrmJournalEntry::btnDeleteClick()
{
    TTable* list = Data->tblEntriesMain;
    if (!btnDelete->isEnabled() || FInMemory || list->IsEmpty())
        return;
    TJournalDeleteRequest request;
    request.BatchId = list->FieldByName(QStringLiteral("ID"))->AsInteger();
    request.Number = list->FieldByName(QStringLiteral("NR"))->AsString();
    request.DeleteRight =
        frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("GENERALJOURNALSE")) : QString();
    // The same clock as the edit locks use, so the age of another user's lock is measured alike in
    // both places.
    request.Clock = Locks.Clock;
    TJournalDeleteResult result;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        result = DeleteJournalTransaction(*Data->database, request, [](const TJournalDeleteQuestion& q) {
            return ShowDialog(q.Title, q.Text, 0, {q.DeleteButton, q.CancelButton}) == mrOk;
        });
    } catch (const Exception& e) {
        QApplication::restoreOverrideCursor();
        LogProblem(e);
        Say(T(QStringLiteral("The transaction was not deleted: ")) + e.Message());
        return;
    }
    QApplication::restoreOverrideCursor();
    switch (result.Outcome) {
    case TJournalDeleteOutcome::Declined:
        return;
    case TJournalDeleteOutcome::Refused:
        Say(result.Message);
        return;
    // A transaction that someone else has already deleted is handled like one deleted here, since
    // the table must be read again in both cases.
    case TJournalDeleteOutcome::Gone:
    case TJournalDeleteOutcome::Deleted:
        break;
    }
    // The journal moves on to the next transaction, or the previous one at the end.
    const int row = list->RecNo();
    list->Refresh();
    // The old row number now points to the following transaction. Deleting row 3 of 5 shows the
    // former row 4; deleting row 5 of 5 is held to the new count and shows row 4. An empty table
    // is left out because the range from 1 to 0 would be invalid for clamp.
    if (!list->IsEmpty())
        list->SetRecNo(std::clamp(row, 1, list->RecordCount()));
    if (!result.Message.isEmpty())
        Say(result.Message);
    viewmode();
    checkvaluts();
    checkifempty();
    if (list->IsEmpty())
        ClearEmptyJournal();
}

void TfrmJournalEntry::btnPrintClick(TJournalPrintAction action)
{
    // The printout is made from the stored transaction, so an open edit is saved first. A Save
    // button that is still enabled afterwards means the save failed, and nothing is printed.
    if (btnSave->isEnabled()) {
        btnSaveClick();
        if (btnSave->isEnabled())
            return; // the save said why
    }
    TTable* list = Data->tblEntriesMain;
    if (list->IsEmpty())
        return;
    TJournalPrintSetup setup;
    setup.BaseCurrencyId = BaseCurrencyOf(datKuupaev->Date());
    // isHidden reports whether the box itself was hidden, whereas isVisible would also be false
    // when the window as a whole is not on the screen.
    setup.ShowRate = !edtRate->isHidden();
    setup.ShowDepartment = cxEntries->ColumnByName(QStringLiteral("colDivision"))->Visible();
    setup.CompanyName = Data->GetCompanyName();
    setup.PrintedAt = Now();
    if (frmMain && frmMain->PrinterOverridden && !frmMain->OverridePrinterName.isEmpty())
        setup.PrinterName = frmMain->OverridePrinterName;
    setup.Translate = [this](const QString& text) { return T(text); };
    QString path;
    // Just the two file formats need a name. It is built from the caption, the date and the
    // document number, in the chosen print folder or on the desktop if none is set.
    if (action == TJournalPrintAction::Pdf || action == TJournalPrintAction::Jpeg)
        path = JournalPrintFileName(PrintFolder.isEmpty() ? DesktopFolder() : PrintFolder, Caption(),
                                    datKuupaev->Editor()->text(), edtDocNo->text(),
                                    action == TJournalPrintAction::Pdf ? QStringLiteral(".pdf")
                                                                       : QStringLiteral(".jpg"));
    // Made at the first print and kept for later ones as long as the window lives.
    if (!FPrint)
        FPrint = std::make_unique<TJournalPrint>();
    const QString failure = RunJournalPrint(
        *FPrint, *Data->database, list->FieldByName(QStringLiteral("ID"))->AsInteger(), setup, action, path);
    if (!failure.isEmpty())
        Say(failure);
}

void TfrmJournalEntry::btnPreviewClick()
{
    btnPrintClick(TJournalPrintAction::Preview);
}

// The tests run from the button's state through the user's right and the archive to the state of
// the row, and the lock comes last. A refusal on the way therefore leaves no lock behind.
void TfrmJournalEntry::btnEditClick()
{
    BindCompany();
    if (!btnEdit->isEnabled() || Data->tblEntriesMain->IsEmpty())
        return;
    TTable* list = Data->tblEntriesMain;
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("GENERALJOURNALSE")) == QLatin1String("-")) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to edit documents"),
                                QStringLiteral("Data")));
        return;
    }
    if (!Data->tblPeriods->Active())
        Data->tblPeriods->Open();
    if (IsDateInArchivedPeriod(Data->tblPeriods, list->FieldByName(QStringLiteral("DATE"))->AsDateTime())) {
        Say(T(QStringLiteral("This document is in archive, can not edit")));
        return;
    }
    DocumentEditor()->ClearListFilter();
    NewTransaction = false;
    FirstAccountPick = false;
    // ID and number are noted before the refresh, because the row may be gone after it and the
    // message still has to name the document.
    const int id = list->FieldByName(QStringLiteral("ID"))->AsInteger();
    const QString nr = list->FieldByName(QStringLiteral("NR"))->AsString();
    list->Refresh();
    if (!list->Locate(QStringLiteral("ID"), id)) {
        if (list->IsEmpty())
            ClearEmptyJournal();
        Say(T(QStringLiteral("Document")) + QLatin1Char(' ') + nr + QLatin1Char(' ') +
            T(QStringLiteral("has been deleted by another user. Editing is impossible")));
        checkvaluts();
        return;
    }
    QString holder;
    // The lock is taken before ToMem reads the transaction, so another user's edit cannot be
    // stored between the copy and this user's save. If it is refused, holder names the user who
    // has it.
    if (!Locks.Take(LockKind, id, UserName(), &holder)) {
        Say(T(QStringLiteral("Another user (")) + holder +
            T(QStringLiteral(") is already editing selected document")));
        return;
    }
    // The ID is set before the timer starts, since the timer renews and ReleaseLock gives back
    // whatever lock this field names.
    LockedBatchId = id;
    DeamonTimer->SetEnabled(true);
    // The starting code and number let the save and the numbering tell whether the user has
    // changed the code since.
    EditStartBatchCodeId = list->FieldByName(QStringLiteral("BATCHCODEID"))->AsInteger();
    EditStartNr = list->FieldByName(QStringLiteral("NR"))->AsInteger();
    editmode();
    ToMem();
    checkHidenRowNumbers();
    LastDescription.clear();
    NextLineNr = LargestJournalMemoryNr(*Data->database);
    SetButtons({btnSave, btnCancel}, true);
    RightPanel->hide();
    DetailNavigation->show();
    GrowToFit();
    FocusLine(0);
}

void TfrmJournalEntry::btnCancelClick()
{
    // Cancel asks nothing. After the discard the window is no longer editing, so the checkmain
    // inside checkifempty returns without a question.
    Discard();
    SetButtons({btnSave, btnCancel}, false);
    ReleaseLock();
    checkifempty();
    DetailNavigation->hide();
    RightPanel->show();
    if (Data->tblEntriesMain->IsEmpty())
        ClearEmptyJournal();
}

void TfrmJournalEntry::btnOpenClick()
{
    checkmain();
    // The edit goes on, so Save and Cancel are made available again and the list is not opened.
    if (cancontinue != QLatin1String(JournalEntryText::True)) {
        SetButtons({btnSave, btnCancel}, true);
        return;
    }
    // The view shows the stored transaction already unless an edit was just left: its lines are not
    // read again for the list (a transaction of a million lines would hold the list up).
    if (FInMemory)
        viewmode();
    TfrmJournalEntryOpen& list = List();
    list.SetWindowState(TWindowState::wsNormal);
    list.Show();
}

// Blocks the list's grid and its refresh, which would move or reload the row under an edit.
// Without a list window there is nothing to block.
void TfrmJournalEntry::ListEnabled(bool enabled)
{
    if (frmJournalEntryOpen) {
        frmJournalEntryOpen->Grid->setEnabled(enabled);
        frmJournalEntryOpen->btnRefresh->setEnabled(enabled);
    }
}

TfrmJournalEntryOpen& TfrmJournalEntry::List()
{
    // The program builds the list at start-up; an editor without one (its tests) builds its own.
    if (!frmJournalEntryOpen)
        new TfrmJournalEntryOpen(this);
    // As with the journal window itself, the list's constructor is relied on to set the global
    // that is dereferenced here.
    return *frmJournalEntryOpen;
}

void TfrmJournalEntry::btnPrevClick()
{
    StepInList(-1);
}

void TfrmJournalEntry::btnNextClick()
{
    StepInList(1);
}

// Moves to the neighbour in the order of the list window, with -1 for the previous row and 1 for
// the next, which can differ from the order of the journal table.
void TfrmJournalEntry::StepInList(int step)
{
    checkmain();
    if (cancontinue != QLatin1String(JournalEntryText::True))
        return; // the edit stays as it was, asked once
    TTable* journal = Data->tblEntriesMain;
    // StepFrom gives the ID of the neighbour, and 0 means there is none; an empty journal gives 0
    // too. The table is then positioned by that ID, not by counting rows.
    const int next = journal->IsEmpty()
                         ? 0
                         : List().StepFrom(journal->FieldByName(QStringLiteral("ID"))->AsInteger(), step);
    // Not moving means the rows under the list changed.
    if (next == 0 || !journal->Locate(QStringLiteral("ID"), next)) {
        Say(T(QStringLiteral(
            "General Journals have been changed by another user. Click OK to refresh your database")));
        List().btnRefreshClick();
    }
    checkvaluts();
    SetButtons({btnSave, btnCancel}, false);
    checkifempty();
    SetPrevNext();
}

void TfrmJournalEntry::btnRefreshClick()
{
    const THourglass busy;
    if (frmMain)
        frmMain->btnRefreshAllClick();
}

void TfrmJournalEntry::btnHelpClick()
{
    ::ShowHelpTopic(QStringLiteral("19"));
}

bool TfrmJournalEntry::LocateBatch(int batchId)
{
    // The binding comes first, so the ID is searched in the company now open. This just moves the
    // current row; the caller still has to refresh the window to show it.
    BindCompany();
    return Data->tblEntriesMain->Locate(QStringLiteral("ID"), batchId);
}

// The header gets each key first. A shortcut whose button is disabled is not marked as handled, so
// Ctrl+S outside an edit passes on to whatever else may want it. F10 also needs the button to be
// shown, which is the case during an edit.
void TfrmJournalEntry::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    if (HandleHeaderKey(key)) {
        handled = true;
    } else if (ctrl && key->key() == Qt::Key_S && btnSave->isEnabled()) {
        btnSaveClick();
        handled = true;
    } else if (key->key() == Qt::Key_F10 && !btnSaveAndNew->isHidden() && btnSaveAndNew->isEnabled()) {
        btnSaveAndNewClick();
        handled = true;
    } else if (ctrl && key->key() == Qt::Key_N && btnNew->isEnabled()) {
        btnNewClick();
        handled = true;
    } else if (key->key() == Qt::Key_F1) {
        btnHelpClick();
        handled = true;
    }
}

void TfrmJournalEntry::FormCloseQuery(bool& canClose)
{
    // An earlier failed save may have left this false, which would block closing even after the
    // cause is gone.
    CloseAllowed = true;
    checkmain();
    if (cancontinue != QLatin1String(JournalEntryText::True) || !CloseAllowed) {
        SetButtons({btnSave, btnCancel}, true);
        canClose = false;
        return;
    }
    // The window is hidden in view mode, so the next time it is shown no controls are left open
    // from an edit.
    viewmode();
}

void TfrmJournalEntry::FormClose(TCloseAction& action)
{
    (void)action;
    SetButtons({btnSave, btnCancel}, false);
    RightPanel->show();
    DetailNavigation->hide();
    // Another user could not edit the transaction if the lock were kept by a closed window.
    // Storing the settings comes afterwards in a try block of its own, so a file that cannot be
    // written does not stop the close.
    ReleaseLock();
    try {
        TIniFile(PlacementFile())
            .WriteBool(objectName(), QStringLiteral("chkCopyPreviousDesc"), chkCopyPreviousDesc->isChecked());
        cxEntries->SaveLayout(RegisterPrivateFolder() + JournalEntryLayoutFile);
    } catch (const Exception& e) {
        qWarning().noquote() << "The journal grid's layout was not stored:" << e.Message();
    }
}
