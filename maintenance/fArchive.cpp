/*
 * Runs the window that moves one month's documents of a chosen currency into an archive, brings an
 * archive back, and browses the register of archives. It is either viewing, where ViewMode fills
 * the fields from the current row of tblArchives, or editing, where EditModeOn opens them for a
 * new archive; an enabled btnSave is the sign of a pending entry that the other handlers go by.
 * Save checks the entry and hands a definition with hooks to MoveIntoArchive, and Delete goes
 * through BringBackArchive. In test mode the move stays in an open transaction, its balances shown
 * in two grids, until EndTestRun rolls it back.
 */
#include "maintenance/fArchive.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/frames/fSaveChangesQuestion.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uRights.h"
#include "ledger/fJournalPrint.h"
#include "maintenance/fArchiveOpen.h"
#include "maintenance/fArchiveTransactionPrint.h"
#include "maintenance/uArchiveMove.h"
#include "maintenance/uArchiveRules.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uStoredDate.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// Set by the constructor and cleared by the destructor only while it still points at that same
// window, so the end of an older window does not wipe out the pointer to a newer one.
TfrmArchive* frmArchive = nullptr;

namespace {

const char* const ArchiveWindowSection = "Archive";
// The typed text is put in for %1 after the translation, so a translated text must keep the %1.
const char* const ArchiveEndNotADate = "'%1' is not a valid date";
const char* const ArchiveEndNotMonthEnd =
    "An archive holds one whole month: the period end must be %1, the last day of the period start's month";

QPushButton* ArchiveWindowButton(QWidget* owner, QLayout* bar, const char* name, const char* caption)
{
    auto* b = new QPushButton(QLatin1String(caption), owner);
    b->setObjectName(QLatin1String(name));
    SetTag(b, 1);
    bar->addWidget(b);
    return b;
}

QCheckBox* ArchiveWindowCheck(QWidget* owner, QLayout* box, const char* name, const char* caption)
{
    auto* c = new QCheckBox(QLatin1String(caption), owner);
    c->setObjectName(QLatin1String(name));
    SetTag(c, 1);
    box->addWidget(c);
    return c;
}

// A stored text without the blanks a fixed-width column pads it with (a leading blank is the text's).
QString ArchiveWindowText(const QVariant& v)
{
    QString text = v.toString();
    // Only blanks at the end go: "AB  " gives "AB" and " AB " gives " AB", while a text of blanks
    // alone comes out empty. Tabs and line breaks stay.
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

// The company held for this program alone; when another program has it, the shared hold as before.
bool ArchiveWindowHold()
{
    if (Data->HoldFolder(true))
        return true;
    // The answer of this second call is not used: the function reports only whether the sole hold
    // was obtained.
    Data->HoldFolder(false);
    return false;
}

// Goes back to the shared hold instead of giving the company up, since the window goes on reading
// from it after a run.
void ArchiveWindowRelease()
{
    Data->HoldFolder(false);
}

// Only the text 1, blanks around it aside, counts as ticked. Null, "0" and also a boolean true,
// which reads as "true", all give false.
bool ArchiveWindowFlag(const QVariant& v)
{
    return v.toString().trimmed() == QLatin1String("1");
}

} // namespace

TfrmArchive::TfrmArchive(QWidget* owner) : TForm(owner, QStringLiteral("frmArchive"))
{
    frmArchive = this;
    SetCaption(QStringLiteral("Archive"));
    setMinimumSize(615, 315);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btnNew = ArchiveWindowButton(this, bar, "btnNew", "New");
    btnSave = ArchiveWindowButton(this, bar, "btnSave", "Save (Ctrl+S)");
    btnCancel = ArchiveWindowButton(this, bar, "btnCancel", "Cancel");
    btnDelete = ArchiveWindowButton(this, bar, "btnDelete", "Delete");
    btnOpen = ArchiveWindowButton(this, bar, "btnOpen", "Open");
    btnPrev = ArchiveWindowButton(this, bar, "btnPrev", "Previous");
    btnNext = ArchiveWindowButton(this, bar, "btnNext", "Next");
    btnBatch = ArchiveWindowButton(this, bar, "btnBatch", "<<Trx>>");
    // This button's caption is data, filled by ShowCurrent from BATCHINFO, so it does not carry
    // the tag of the buttons with fixed captions.
    SetTag(btnBatch, 0);
    btnHelp = ArchiveWindowButton(this, bar, "btnHelp", "Help");
    Button1 = ArchiveWindowButton(this, bar, "Button1", "Advanced test mode");
    Button2 = ArchiveWindowButton(this, bar, "Button2", "Export To Excel");
    bar->addStretch();
    layout->addLayout(bar);

    grpProgress = new QWidget(this);
    grpProgress->setObjectName(QStringLiteral("grpProgress"));
    auto* progress = new QHBoxLayout(grpProgress);
    lblProgress = new QLabel(QStringLiteral("Processing Invoices:"), grpProgress);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    barProgress = new QProgressBar(grpProgress);
    progress->addWidget(lblProgress);
    progress->addWidget(barProgress);
    layout->addWidget(grpProgress);

    auto* fields = new QGridLayout;
    const auto label = [&](const char* name, const char* caption, int row) {
        auto* l = new QLabel(QLatin1String(caption), this);
        l->setObjectName(QLatin1String(name));
        SetTag(l, 1);
        fields->addWidget(l, row, 0);
    };
    label("lblStart", "Period start:", 0);
    edtDate = new QLineEdit(this);
    edtDate->setObjectName(QStringLiteral("edtDate"));
    fields->addWidget(edtDate, 0, 1);
    label("lblEnd", "Period end:", 1);
    edtDate2 = new QLineEdit(this);
    edtDate2->setObjectName(QStringLiteral("edtDate2"));
    edtDate2->setReadOnly(true);
    fields->addWidget(edtDate2, 1, 1);
    label("lblCurrency", "Currency:", 2);
    cmbCurrency = new QComboBox(this);
    cmbCurrency->setObjectName(QStringLiteral("cmbCurrency"));
    fields->addWidget(cmbCurrency, 2, 1);
    label("lblNotes", "Notes:", 3);
    edtComment = new QLineEdit(this);
    edtComment->setObjectName(QStringLiteral("edtComment"));
    fields->addWidget(edtComment, 3, 1);
    auto* checks = new QHBoxLayout;
    chkInvoices = ArchiveWindowCheck(this, checks, "chkInvoices", "Invoices");
    chkBank = ArchiveWindowCheck(this, checks, "chkBank", "Bank Journals");
    chkCash = ArchiveWindowCheck(this, checks, "chkCash", "Cash Journals");
    chkBills = ArchiveWindowCheck(this, checks, "chkBills", "Bills");
    chkGL = ArchiveWindowCheck(this, checks, "chkGL", "General Journals");
    fields->addLayout(checks, 4, 0, 1, 2);
    label("lblDocuments", "Archived documents:", 5);
    edtMemo = new QPlainTextEdit(this);
    edtMemo->setObjectName(QStringLiteral("edtMemo"));
    edtMemo->setReadOnly(true);
    edtMemo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fields->addWidget(edtMemo, 5, 1);
    layout->addLayout(fields);
    // A hidden label used as a flag: YES from btnNewClick on, NO again once a run has ended or the
    // entry is cancelled or dropped.
    justadded = new QLabel(QStringLiteral("NO"), this);
    justadded->setObjectName(QStringLiteral("justadded"));
    justadded->hide();

    auto* grids = new QHBoxLayout;
    FAfterSource = new TDataSource(this);
    FBeforeSource = new TDataSource(this);
    gridAfter = new TDBGrid(this, QStringLiteral("gridAfter"));
    gridAfter->SetReadOnly(true);
    gridAfter->SetDataSource(FAfterSource);
    gridBefore = new TDBGrid(this, QStringLiteral("gridBefore"));
    gridBefore->SetReadOnly(true);
    gridBefore->SetDataSource(FBeforeSource);
    grids->addWidget(gridAfter);
    grids->addWidget(gridBefore);
    layout->addLayout(grids);

    srcArchives = new TDataSource(this);
    tblArchives = new TQuery(this);
    srcArchives->SetDataSet(tblArchives);

    connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(); });
    connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnBatch, &QPushButton::clicked, this, [this] { btnBatchClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { Action2Execute(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // Enter raises this signal even when nothing was changed. The start is therefore read again
    // only if its text differs from the one last accepted; otherwise an end typed by hand would be
    // overwritten by the derived one.
    connect(edtDate, &QLineEdit::editingFinished, this, [this] {
        if (FEditMode && edtDate->text() != FValidatedStart)
            edtDatePropertiesValidate();
    });
    connect(edtDate2, &QLineEdit::editingFinished, this, [this] {
        if (FEditMode)
            edtDate2PropertiesValidate();
    });
    // Comes last, because FormCreate works on the buttons, grids, sources and query made above.
    CreateForm();
}

TfrmArchive::~TfrmArchive()
{
    // Rolls back a test run and detaches the grids while the sources, which are children of the
    // window, still exist: members and children are destroyed only after this body.
    EndTestRun();
    if (frmArchive == this)
        frmArchive = nullptr;
}

// Looks the text up in the window's own section; without Data the text comes back as written.
QString TfrmArchive::T(const char* text) const
{
    return Data ? Data->TranslateText(QLatin1String(text), QLatin1String(ArchiveWindowSection))
                : QLatin1String(text);
}

// Needs Data and its database to be set; FormCreate tests both before it calls this.
TDatabase& TfrmArchive::Db() const
{
    return *Data->database;
}

// The backup archive goes into the company's folder; a company on a database server is backed up on
// the server's computer, and its transaction alone keeps the move whole.
QString TfrmArchive::BackupFolder() const
{
    return Db().IsServer() ? QString() : Data->DatabaseDirectory();
}

TDateTime TfrmArchive::Today() const
{
    // FToday replaces the system's date when it is set, 0 meaning not set. The proposed period,
    // the fallback start and the base currency go by it, while the time of a run and of a print is
    // taken from Now().
    return FToday != 0 ? FToday : Date();
}

void TfrmArchive::FormCreate()
{
    // The button of the test mode shows only when development.txt lies in the program's folder.
    // The paths here and below are joined without a separator, so ProgramFolder and PrivateFolder
    // must end in one.
    const bool development =
        frmMain && QFileInfo::exists(frmMain->ProgramFolder + QStringLiteral("development.txt"));
    Button1->setVisible(development);
    Button2->hide();
    SetKeyPreview(true);
    gridAfter->hide();
    gridBefore->hide();
    grpProgress->hide();
    if (frmMain)
        SetPlacementFile(frmMain->PrivateFolder + QStringLiteral("forms2.ini"));
    if (Data)
        Data->TranslateForm(this, QLatin1String(ArchiveWindowSection));
    SetCaption(T("Archive"));
    if (Data && Data->database) {
        // Each item carries the currency's ID as its data. ShowCurrent finds the item by that ID
        // and Save reads it back, so nothing depends on the item's place or text.
        for (const QVariantList& c :
             Db().ExecuteRows(QStringLiteral("SELECT ID, CODE FROM CURRENCIES ORDER BY CODE")))
            cmbCurrency->addItem(c[1].toString().trimmed(), c[0]);
        tblArchives->SetDatabase(Data->database);
        // The newest period comes first, and within one period the archive with the higher number.
        // Next therefore goes towards older periods, and the last row, where FormShow starts, is
        // the oldest one.
        tblArchives->SetSQL(QStringLiteral("SELECT * FROM ARCHIVES ORDER BY PERIODSTART DESC, AutoInc DESC"));
        // The field names must match the columns of the tables that ShowFigures creates.
        for (const auto& [grid, caption] : {std::pair{gridAfter, "after"}, std::pair{gridBefore, "before"}}) {
            grid->AddColumn(QStringLiteral("idd"), QStringLiteral("idd"), QStringLiteral("idd"), 60);
            grid->AddColumn(QStringLiteral("deebet"), QStringLiteral("deebet"), QStringLiteral("deebet"), 90);
            grid->AddColumn(QStringLiteral("kreedit"), QStringLiteral("kreedit"), QStringLiteral("kreedit"),
                            90);
            // Replaces the object name given in the constructor: gridAfter becomes grid_after and
            // gridBefore grid_before.
            grid->setObjectName(QStringLiteral("grid_") + QLatin1String(caption));
        }
    }
}

void TfrmArchive::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
        handled = true;
        Action2Execute();
        return;
    }
    // Enter in a date goes on to the notes; on "General Journals", the last check, back to the start.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The keypad's Enter comes with the keypad modifier, which is masked out above so that it
        // acts like the main key. With Ctrl, Shift or Alt the key is left alone.
        const QWidget* focus = focusWidget();
        QWidget* next = focus == edtDate || focus == edtDate2 ? edtComment
                        : focus == chkGL                      ? edtDate
                                                              : nullptr;
        if (next) {
            handled = true;
            next->setFocus();
            return;
        }
    }
    const bool ctrl = key->modifiers() == Qt::ControlModifier;
    QPushButton* button =
        (ctrl && key->key() == Qt::Key_S) || (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_F10)
            ? btnSave
        : ctrl && key->key() == Qt::Key_N ? btnNew
                                          : nullptr;
    // The shortcuts act through the buttons, so a disabled or hidden button switches its key off
    // too: Ctrl+S does nothing while viewing and Ctrl+N nothing during an entry. The key then
    // stays unhandled.
    if (!button || !button->isEnabled() || !button->isVisible())
        return;
    handled = true;
    button->click();
}

void TfrmArchive::FormShow()
{
    // Only a closed register is opened and placed on its last row. Showing the window again with
    // the register open keeps the row and whatever is in the fields.
    if (!tblArchives->Active() && Data) {
        RefreshRegister();
        if (!tblArchives->IsEmpty())
            tblArchives->Last();
        ViewMode();
    }
}

void TfrmArchive::RefreshRegister(int archiveId)
{
    // Read before Close, because CurrentArchive answers 0 for a closed query. A given archiveId,
    // such as that of an archive just made, wins over the row that was current.
    const int keep = archiveId != 0 ? archiveId : CurrentArchive();
    tblArchives->Close();
    tblArchives->Open();
    if (keep != 0)
        tblArchives->Locate(QStringLiteral("AutoInc"), keep);
    if (ArchiveList)
        ArchiveList->RowsChanged();
}

// Answers 0 for no archive, when the register is closed or empty; this relies on no stored AutoInc
// being 0.
int TfrmArchive::CurrentArchive() const
{
    if (!tblArchives->Active() || tblArchives->IsEmpty())
        return 0;
    return tblArchives->FieldByName(QStringLiteral("AutoInc"))->AsInteger();
}

void TfrmArchive::ShowCurrent()
{
    const bool any = CurrentArchive() != 0;
    // Without a current row each field comes back as a null value, so the same lines below blank
    // the dates and texts and untick the boxes.
    const auto field = [&](const char* name) {
        return any ? tblArchives->FieldByName(QLatin1String(name))->Value() : QVariant();
    };
    const TDateTime start = StoredDay(field("PERIODSTART")), end = StoredDay(field("PERIODEND"));
    edtDate->setText(start != 0 ? DateToStr(start) : QString());
    edtDate2->setText(end != 0 ? DateToStr(end) : QString());
    // A currency missing from the list gives -1 from findData, which leaves the box without a
    // choice, just as when there is no archive.
    cmbCurrency->setCurrentIndex(any ? cmbCurrency->findData(field("CURRENCYID").toInt()) : -1);
    edtComment->setText(ArchiveWindowText(field("NOTES")));
    chkInvoices->setChecked(ArchiveWindowFlag(field("chkInvoices")));
    chkBank->setChecked(ArchiveWindowFlag(field("chkBank")));
    chkCash->setChecked(ArchiveWindowFlag(field("chkCash")));
    chkBills->setChecked(ArchiveWindowFlag(field("chkBills")));
    chkGL->setChecked(ArchiveWindowFlag(field("chkGL")));
    const QVariant documents = field("ARCHIVEDDOCUMENTS");
    // A value that arrives as bytes is read as UTF-8; any other is taken as its text.
    edtMemo->setPlainText(documents.typeId() == QMetaType::QByteArray
                              ? QString::fromUtf8(documents.toByteArray())
                              : documents.toString());
    btnBatch->setText(any ? ArchiveWindowText(field("BATCHINFO")) : QString());
}

// Returns to viewing from any state. ShowCurrent writes the current row over the fields, so an
// entry not yet saved is lost here; code that must keep the entry has to return before calling
// this.
void TfrmArchive::ViewMode()
{
    FEditMode = false;
    if (ArchiveList)
        ArchiveList->SetGridEnabled(true);
    for (QWidget* w : std::initializer_list<QWidget*>{edtDate, edtDate2, cmbCurrency, edtComment, chkInvoices,
                                                      chkBank, chkCash, chkBills, chkGL})
        w->setEnabled(false);
    edtDate2->setReadOnly(true);
    grpProgress->hide();
    ShowCurrent();
    const bool any = CurrentArchive() != 0;
    btnNew->setEnabled(true);
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    for (QPushButton* b : {btnOpen, btnDelete, btnPrev, btnNext, btnBatch})
        b->setEnabled(any);
    // Blank lines are not counted. With eight filled lines the memo stays disabled and takes no
    // mouse or keys; from nine on it can be scrolled and its text selected.
    const int lines = int(edtMemo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    edtMemo->setEnabled(lines >= 9);
    // Has to follow the loop above, which enabled Previous and Next for any archive at all: this
    // narrows them by the row's place. It also needs FEditMode to be off already.
    ApplyNavigation();
}

// Opens the fields only; btnNewClick sets the buttons. FEditMode also lets the two date fields
// react when they are left and keeps ApplyNavigation away from Previous and Next. The list's grid
// is disabled meanwhile, so the current row is not changed from there under the entry.
void TfrmArchive::EditModeOn()
{
    FEditMode = true;
    if (ArchiveList)
        ArchiveList->SetGridEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{edtDate, cmbCurrency, edtComment, chkInvoices, chkBank,
                                                      chkCash, chkBills, chkGL})
        w->setEnabled(true);
    // The end is proposed from the start and may be typed; Save compares it with the start.
    edtDate2->setEnabled(true);
    edtDate2->setReadOnly(false);
}

void TfrmArchive::ApplyNavigation()
{
    const int count = tblArchives->Active() ? tblArchives->RecordCount() : 0;
    // RecNo counts from 1 and the row passed on from 0: the third of five archives goes in as 2
    // and 5, a closed or empty register as -1 and 0.
    const int row = count > 0 ? tblArchives->RecNo() - 1 : -1;
    const TArchiveNavigation n = ArchiveNavigation(row, count);
    if (!FEditMode) {
        btnPrev->setEnabled(n.Previous);
        btnNext->setEnabled(n.Next);
    }
}

void TfrmArchive::btnNewClick()
{
    if (frmUserLogin && RightDenied(frmUserLogin->UserValue(QStringLiteral("ARCHIVEMANAGMENTE")))) {
        TModalHub::ShowMessage(
            Data->TranslateText(QLatin1String(ArchiveRulesText::NoRightAdd), QStringLiteral("Data")));
        return;
    }
    if (FBusy || !btnNew->isEnabled())
        return;
    // A new archive starts with all five kinds of documents ticked; the user unticks what is to
    // stay out.
    for (QCheckBox* c : {chkInvoices, chkBank, chkCash, chkBills, chkGL})
        c->setChecked(true);
    justadded->setText(QStringLiteral("YES"));
    EditModeOn();
    edtComment->clear();
    edtMemo->clear();
    btnBatch->setText(QString());
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
    for (QPushButton* b : {btnDelete, btnOpen, btnPrev, btnNext, btnNew, btnBatch})
        b->setEnabled(false);
    cmbCurrency->setCurrentIndex(cmbCurrency->findData(Data->GetBaseCurrencyId(Today())));
    try {
        // The proposal may have a start but no end (0). FValidatedStart is then empty and differs
        // from the start's text, so leaving the start field or saving fills in the end.
        const TArchivePeriod p = ProposeArchivePeriod(Db(), Today());
        edtDate->setText(DateToStr(p.Start));
        edtDate2->setText(p.End != 0 ? DateToStr(p.End) : QString());
        // A proposed end goes with its start; without one the start sets it when it is read.
        FValidatedStart = p.End != 0 ? edtDate->text() : QString();
    } catch (const Exception& e) {
        // The proposal is a help only: the user types the period.
        LogProblem(e);
        // With FValidatedStart cleared as well, the next reading of this start sets the end to the
        // last day of the current month.
        edtDate->setText(DateToStr(Today()));
        edtDate2->clear();
        FValidatedStart.clear();
    }
    edtDate->setFocus();
}

// Reads the start and derives the end from it: a start of 10 February 2023 gives an end of 28
// February 2023. A start that cannot be read is replaced by today's date, and the end follows from
// that.
void TfrmArchive::edtDatePropertiesValidate()
{
    TDateTime start = 0;
    if (!TryStrToDate(edtDate->text().trimmed(), start)) {
        start = Today();
        // Stays set until the next save begins or the entry is cancelled or dropped. Meanwhile
        // Open, Previous and Next do not go on.
        FInvalidDate = true;
        edtDate->setText(DateToStr(start));
        edtDate->setFocus();
    }
    edtDate2->setText(DateToStr(ArchiveMonthEnd(start)));
    // Taken after the field may have been rewritten, so it equals the text shown and the end is
    // not derived a second time.
    FValidatedStart = edtDate->text();
}

bool TfrmArchive::edtDate2PropertiesValidate()
{
    const QString text = edtDate2->text().trimmed();
    TDateTime end = 0;
    // An empty end passes, because Save derives it from the start.
    if (text.isEmpty() || TryStrToDate(text, end))
        return true;
    // What was typed stays for the user to mend; it never silently becomes another date.
    TModalHub::ShowMessage(T("Period end:") + QLatin1Char(' ') + T(ArchiveEndNotADate).arg(text));
    edtDate2->setFocus();
    return false;
}

void TfrmArchive::Progress(const QString& caption, int position, int maximum)
{
    grpProgress->show();
    lblProgress->setText(caption);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy animation, hence at least
    // 1. A value above the maximum would be ignored, so the position is cut: 7 of 5 shows as 5.
    barProgress->setMaximum(std::max(maximum, 1));
    barProgress->setValue(std::min(position, std::max(maximum, 1)));
    // Lets the bar repaint during a long run, but clicks and keys get through as well. That is why
    // the runs set FBusy and disable controls first.
    ProcessMessages();
}

// The backup, its question and the progress, alike for the move and the bring-back.
TArchiveRunHooks TfrmArchive::RunHooks()
{
    // The hooks capture this window, so they must not outlive it; both callers keep them in a
    // local variable for the length of one run.
    TArchiveRunHooks hooks;
    hooks.Now = Now();
    hooks.BackupFolder = BackupFolder();
    // Only 1, the number of the first button, Yes, lets the run go on without a backup; any other
    // answer counts as a no.
    hooks.ProceedWithoutBackup = [this](const QString& error) {
        LogProblem(Exception(error));
        return ShowDialog(QString(), T(ArchiveMoveText::NoBackup), 0, {T("Yes"), T("No")}) == 1;
    };
    hooks.Progress = [this](const QString& caption, int position, int maximum) {
        Progress(caption, position, maximum);
    };
    return hooks;
}

// Works in three stages. The entry is checked first, and each refusal returns with the fields
// still open. Then the window is locked and the move runs. Last, the outcome decides whether the
// window shows the archive, goes back to viewing or closes.
void TfrmArchive::btnSaveClick()
{
    // AskToSave and btnBatchClick call this without a click, so the button's state is tested here
    // too.
    if (FBusy || !btnSave->isEnabled())
        return;
    // Cleared before the start is read again, so that only an unreadable start met by this very
    // save reaches CheckArchiveSave as invalid.
    FInvalidDate = false;
    // A start changed since it was last read sets the end again; an end typed after it stays for
    // check 5.
    if (edtDate->text() != FValidatedStart || edtDate2->text().trimmed().isEmpty())
        edtDatePropertiesValidate();
    // The text can be read at this point: either it equals the start accepted earlier, or the call
    // above has just accepted or replaced it.
    const TDateTime start = StrToDate(edtDate->text().trimmed());
    TDateTime end = 0;
    if (!TryStrToDate(edtDate2->text().trimmed(), end)) {
        // Withdraws the permission that FormCloseQuery asks for, so the window stays open when
        // this save came from the question on closing.
        FClosePermission = false;
        edtDate2PropertiesValidate();
        return;
    }
    const int ticked = int(chkInvoices->isChecked()) + int(chkBank->isChecked()) + int(chkCash->isChecked()) +
                       int(chkBills->isChecked()) + int(chkGL->isChecked());
    const int currency = cmbCurrency->currentData().toInt();
    const TArchiveSaveCheck check = CheckArchiveSave(Db(), !FInvalidDate, start, end, currency, ticked);
    FClosePermission = check.ClosePermission;
    if (check.Failed != 0) {
        if (check.Failed == 1) {
            // The emptied start differs from FValidatedStart, so the next save reads it anew and
            // derives the end again.
            edtDate->clear();
            edtDate->setFocus();
        }
        TModalHub::ShowMessage(check.Message);
        return;
    }
    // The archive takes the start's whole month: an end typed otherwise is refused and kept, never
    // replaced without a word.
    if (DateOf(end) != ArchiveMonthEnd(start)) {
        // For example, a start of 5 March 2024 asks for an end of 31 March 2024; both 30 March and
        // 30 April end up here.
        FClosePermission = false;
        TModalHub::ShowMessage(T(ArchiveEndNotMonthEnd).arg(DateToStr(ArchiveMonthEnd(start))));
        edtDate2->setFocus();
        return;
    }
    FClosePermission = true;
    if (ArchiveList)
        ArchiveList->Close();
    // From here until it is cleared below, New, Save, Delete and closing are refused, as Progress
    // handles messages in the middle of the run.
    FBusy = true;
    SetCloseBoxAllowed(false);
    // The disabled btnSave also tells AskToSave and btnBatchClick that the entry was accepted:
    // both look at the button after this method returns.
    for (QWidget* w : std::initializer_list<QWidget*>{btnSave, btnCancel, edtDate, cmbCurrency, edtComment})
        w->setEnabled(false);

    // Copied from the controls before the run starts. Only the start is handed on, since the end
    // has just been found to be the last day of its month.
    TArchiveDefinition definition;
    definition.PeriodStart = start;
    definition.CurrencyId = currency;
    definition.Notes = edtComment->text();
    definition.Invoices = chkInvoices->isChecked();
    definition.Bank = chkBank->isChecked();
    definition.Cash = chkCash->isChecked();
    definition.Bills = chkBills->isChecked();
    definition.GeneralJournals = chkGL->isChecked();
    TArchiveRunHooks hooks = RunHooks();
    TArchiveRunResult result;
    bool failed = false;
    try {
        if (FTestMode) {
            // The test run takes the hold here and not through the hooks, because it must last
            // beyond MoveIntoArchive, until EndTestRun.
            if (!ArchiveWindowHold()) {
                result.Outcome = TArchiveOutcome::NotSecured;
                result.Message = T(ArchiveMoveText::NotSecured);
            } else {
                // Set at once after the hold, so that EndTestRun gives the company back even when
                // opening the transaction raises.
                FTestHeld = true;
                // Opened before the move, so that what the move writes can be rolled back later.
                // LeaveOpen asks for the outcome LeftOpen; after any other there is nothing to
                // look at and the test run ends at once.
                FTestUnit = std::make_unique<TTransaction>(Db());
                hooks.LeaveOpen = true;
                result = MoveIntoArchive(Db(), definition, hooks);
                if (result.Outcome != TArchiveOutcome::LeftOpen)
                    EndTestRun();
            }
        } else {
            hooks.HoldCompany = ArchiveWindowHold;
            hooks.ReleaseCompany = ArchiveWindowRelease;
            result = MoveIntoArchive(Db(), definition, hooks);
        }
    } catch (const Exception& e) {
        EndTestRun();
        LogProblem(e);
        result.Outcome = TArchiveOutcome::Failed;
        result.Message = e.Message();
        // Tells an exception from a Failed that the run itself returned. Both show their message,
        // but only the returned one closes the window.
        failed = true;
    }
    FBusy = false;
    SetCloseBoxAllowed(true);
    justadded->setText(QStringLiteral("NO"));
    FInvalidDate = false;
    switch (result.Outcome) {
    case TArchiveOutcome::LeftOpen:
        ShowFigures(result);
        RefreshRegister(result.ArchiveId);
        ViewMode();
        // These two come after ViewMode, which has just enabled New and, with a current archive,
        // Delete.
        btnNew->setEnabled(false);
        btnDelete->setEnabled(false);
        return;
    case TArchiveOutcome::Done:
        RefreshRegister(result.ArchiveId);
        ViewMode();
        return;
    case TArchiveOutcome::Failed:
        if (!result.Message.isEmpty())
            TModalHub::ShowMessage(result.Message);
        if (!failed) {
            // The books are as before; the window closes as after any failed move.
            tblArchives->Close();
            // FormCloseQuery lets this through because FBusy is already cleared and btnSave is
            // disabled. The register closed just before is read anew by the next FormShow.
            Close();
            return;
        }
        ViewMode();
        return;
    // No message here: the hook has its own question about a missing backup.
    case TArchiveOutcome::NoBackup:
        ViewMode();
        return;
    default:
        ViewMode();
        if (!result.Message.isEmpty())
            TModalHub::ShowMessage(result.Message);
        return;
    }
}

void TfrmArchive::ShowFigures(const TArchiveRunResult& result)
{
    // Puts one set of balances into a table and opens a query on it for a grid. The table is
    // dropped first, as an earlier test run may have left one of that name. Cents become a double
    // before the division, so 12345 shows as 123.45; whole-number division would lose the 45.
    const auto fill = [&](const char* table, const TArchiveFigures& figures) {
        const QString name = QStringLiteral("memory.") + QLatin1String(table);
        Db().Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(name));
        Db().Execute(QStringLiteral("CREATE TABLE %1 (idd INTEGER, deebet FLOAT, kreedit FLOAT)").arg(name));
        for (const auto& [id, t] : figures.Balances)
            Db().Execute(QStringLiteral("INSERT INTO %1 (idd, deebet, kreedit) VALUES (?, ?, ?)").arg(name),
                         {id, double(t.DebitCents) / 100, double(t.CreditCents) / 100});
        auto q = std::make_unique<TQuery>(Data->database);
        q->SetSQL(QStringLiteral("SELECT idd, deebet, kreedit FROM %1 ORDER BY idd").arg(name));
        q->Open();
        return q;
    };
    FBeforeQuery = fill("ArchiveBefore", result.Before);
    FAfterQuery = fill("ArchiveAfter", result.After);
    // The sources get bare pointers; FBeforeQuery and FAfterQuery own the queries and must keep
    // them as long as the grids show them.
    FBeforeSource->SetDataSet(FBeforeQuery.get());
    FAfterSource->SetDataSet(FAfterQuery.get());
}

// The test mode's unit rolled back and the company let go; nothing of the test run stays.
void TfrmArchive::EndTestRun()
{
    // The sources let go of the queries before these are freed, or the grids would be left with
    // dangling pointers. With no test run on, the method finds nothing to undo, so it may be
    // called at any time and more than once.
    if (FBeforeSource)
        FBeforeSource->SetDataSet(nullptr);
    if (FAfterSource)
        FAfterSource->SetDataSet(nullptr);
    FBeforeQuery.reset();
    FAfterQuery.reset();
    if (FTestUnit) {
        // A failed rollback is only logged, so that the unit is still dropped and the hold still
        // given back. The destructor calls this as well, and an exception leaving a destructor
        // would end the program.
        try {
            FTestUnit->Rollback();
        } catch (const Exception& e) {
            LogProblem(e);
        }
        FTestUnit.reset();
    }
    if (FTestHeld && Data) {
        Data->HoldFolder(false);
        FTestHeld = false;
    }
}

void TfrmArchive::btnCancelClick()
{
    justadded->setText(QStringLiteral("NO"));
    FInvalidDate = false;
    // The entry exists only in the fields, so showing the current row again is all that undoing it
    // takes.
    ViewMode();
}

void TfrmArchive::btnDeleteClick()
{
    if (frmUserLogin && RightDenied(frmUserLogin->UserValue(QStringLiteral("ARCHIVEMANAGMENTE")))) {
        TModalHub::ShowMessage(
            Data->TranslateText(QLatin1String(ArchiveRulesText::NoRightDelete), QStringLiteral("Data")));
        return;
    }
    // FTestUnit is set while a test run's transaction is open, and no bring-back is started during
    // it.
    if (FBusy || FTestUnit)
        return;
    const int archive = CurrentArchive();
    if (archive == 0)
        return;
    if (ShowDialog(QString(), T("Are you sure you want to delete selected transaction?"), 0,
                   {T("Delete"), T("Cancel")}) == 1) {
        if (ArchiveList)
            ArchiveList->Close();
        for (QPushButton* b : {btnDelete, btnNew, btnOpen, btnPrev, btnNext, btnBatch})
            b->setEnabled(false);
        SetCloseBoxAllowed(false);
        FBusy = true;
        TArchiveRunHooks hooks = RunHooks();
        hooks.HoldCompany = ArchiveWindowHold;
        hooks.ReleaseCompany = ArchiveWindowRelease;
        try {
            // Deleting an archive means bringing its documents back, so it needs the same hold,
            // backup and progress as the move.
            const TArchiveRunResult r = BringBackArchive(Db(), archive, hooks);
            if (r.Outcome != TArchiveOutcome::Done && !r.Message.isEmpty())
                TModalHub::ShowMessage(r.Message);
        } catch (const Exception& e) {
            LogProblem(e);
            TModalHub::ShowMessage(e.Message());
        }
        // Reached after success, a refusal and a caught exception alike; otherwise the window
        // would stay locked and refuse to close.
        FBusy = false;
        SetCloseBoxAllowed(true);
        RefreshRegister();
    }
    ViewMode();
}

// Answers whether the caller may go on: true when no entry was pending, or when it was dropped or
// accepted for saving, even if the move then failed. False after Cancel or a save refused by the
// checks, when btnSave is still enabled.
bool TfrmArchive::AskToSave(bool closing)
{
    if (!btnSave->isEnabled())
        return true;
    switch (AskToSaveChanges([this](const QString& text) { return T(text.toUtf8().constData()); },
                             {QString(), QStringLiteral("Would you like to save changes?")})) {
    case TSaveChangesAnswer::Save:
        btnSaveClick();
        break;
    case TSaveChangesAnswer::DontSave:
        ViewMode();
        justadded->setText(QStringLiteral("NO"));
        FInvalidDate = false;
        // An earlier refused save may have withdrawn the permission; dropping the entry while
        // closing grants it again.
        if (closing)
            FClosePermission = true;
        break;
    case TSaveChangesAnswer::Cancel:
        break;
    }
    // Cancel and a refused save keep the entry as it is.
    return !btnSave->isEnabled();
}

void TfrmArchive::btnOpenClick()
{
    if (!AskToSave(false) || FInvalidDate || CurrentArchive() == 0)
        return;
    // The list is created at its first use and kept, so other methods test the pointer before they
    // use it.
    if (!ArchiveList)
        ArchiveList = new TfrmArchiveOpen(this);
    ArchiveList->Show();
}

void TfrmArchive::btnNextClick()
{
    // If AskToSave has just saved an entry, the new archive is the current row and the step below
    // starts from there.
    if (!AskToSave(false) || FInvalidDate || CurrentArchive() == 0)
        return;
    // RecNo counts from 1, so on row 5 of 5 the cursor stays where it is.
    if (tblArchives->RecNo() < tblArchives->RecordCount())
        tblArchives->Next();
    ViewMode();
}

void TfrmArchive::btnPrevClick()
{
    if (!AskToSave(false) || FInvalidDate || CurrentArchive() == 0)
        return;
    if (tblArchives->RecNo() > 1)
        tblArchives->Prior();
    ViewMode();
}

void TfrmArchive::btnBatchClick()
{
    // A pending entry is saved without a question. If the checks refuse it, btnSave is still
    // enabled and nothing is printed.
    if (btnSave->isEnabled()) {
        btnSaveClick();
        if (btnSave->isEnabled())
            return;
    }
    // Read only after the save, which makes the new archive the current one.
    const int archive = CurrentArchive();
    TJournalPrintSetup setup;
    setup.CompanyName = Data->GetCompanyName();
    setup.PrintedAt = Now();
    setup.BaseCurrencyId = Data->GetBaseCurrencyId(Today());
    setup.Translate = [this](const QString& text) { return T(text.toUtf8().constData()); };
    TJournalPrint print;
    const QString message =
        RunArchiveTransactionPrint(print, Db(), archive, setup, TJournalPrintAction::Preview);
    if (!message.isEmpty())
        TModalHub::ShowMessage(message);
}

void TfrmArchive::Action2Execute()
{
    ShowHelpTopic(QStringLiteral("9"));
}

void TfrmArchive::Button1Click()
{
    SetTestMode(!FTestMode);
}

void TfrmArchive::SetTestMode(bool on)
{
    FTestMode = on;
    gridAfter->setVisible(FTestMode);
    gridBefore->setVisible(FTestMode);
    Button2->setVisible(FTestMode);
    Button1->setText(FTestMode ? T("Hide Advanced mode") : T("Advanced test mode"));
    // Leaving the mode rolls back first and reads the register afterwards, so that the archive of
    // the test run disappears from it.
    if (!FTestMode) {
        EndTestRun();
        RefreshRegister();
        ViewMode();
    }
}

void TfrmArchive::Button2Click()
{
    const QString folder = Data->DatabaseDirectory();
    // When the database directory is no folder on this computer, the files go to the current
    // folder. Their names are fixed, so each export goes to the same two files.
    const QDir dir(QFileInfo(folder).isDir() ? folder : QDir::currentPath());
    gridAfter->ExportToXlsx(dir.filePath(QStringLiteral("AfterArchive.xlsx")));
    gridBefore->ExportToXlsx(dir.filePath(QStringLiteral("BeforeArchive.xlsx")));
    TModalHub::ShowMessage(T("Done"));
}

void TfrmArchive::FormCloseQuery(bool& canClose)
{
    if (FBusy) {
        canClose = false;
        return;
    }
    // The order matters: AskToSave runs first, because the save or the dropped entry inside it
    // sets FClosePermission, which is read after it. Without a pending entry canClose stays as it
    // came in.
    if (btnSave->isEnabled())
        canClose = AskToSave(true) && FClosePermission;
}

void TfrmArchive::FormClose(TCloseAction& action)
{
    (void)action;
    EndTestRun();
    // Opened again, the window starts outside the test mode and reads the register anew.
    if (FTestMode) {
        // SetTestMode opens the register again, so it is closed right after; the next FormShow
        // then reads it and goes to the last row.
        SetTestMode(false);
        tblArchives->Close();
    }
    if (ArchiveList)
        ArchiveList->Close();
    // The journal's shared tables read again: the move took batches out and put one in.
    if (Data)
        for (TTable* table : {Data->tblPBatches, Data->tblPEntries})
            try {
                // The try stands inside the loop, so a failure with one table does not keep the
                // other from being read again.
                if (table && table->Active())
                    table->Refresh();
            } catch (const Exception& e) {
                LogProblem(e); // the tables read again when next opened
            }
}
