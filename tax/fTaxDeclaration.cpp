/*
 * Shows saved tax declarations one at a time and edits one in a working copy. Browsing reads
 * TAXDECLARATION and its lines; New and Edit fill memory.MTAXDECLARATION and
 * memory.MTAXDECLARATION_DETAILS, and Save checks that copy, computes its lines and writes it
 * through SaveDeclaration. Whether an edit is running is read from btnSave being enabled, so
 * viewmode, editmode and EndEdit change the state by switching that button. Editing a saved
 * declaration also holds Lock until EndEdit or FormClose releases it. Line commands change the
 * memory table, and ShowLines then reads it again.
 */
#include "tax/fTaxDeclaration.h"

#include "app/fMain.h"
#include "app/frames/fSaveChangesQuestion.h"
#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uPeriods.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "tax/fAddFirstTaxDeclaration.h"
#include "tax/fDeclarationPrint.h"
#include "tax/fTaxDeclAccounts.h"
#include "tax/fTaxDeclarationOpen.h"
#include "tax/fTaxDeclaration_Message.h"
#include "tax/uDeclarationClosing.h"
#include "tax/uDeclarationDefinitions.h"
#include "tax/uDeclarationFormula.h"
#include "tax/uDeclarationSave.h"
#include "tax/uTaxSettings.h"
#include "tax/fDeclarationWindowEditor.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

// The constructor sets this pointer and the destructor clears it, so it is null while no
// declaration window exists.
TfrmTaxDeclaration* frmTaxDeclaration = nullptr;
// Held in a std::function so that it can be replaced. OfferTaxOfficePage tests it for being empty
// before it calls it.
std::function<void(const QUrl&)> TfrmTaxDeclaration::OpenAddress = [](const QUrl& url) {
    QDesktopServices::openUrl(url);
};

// Without a main window no payment counts as being edited.
std::function<bool()> TfrmTaxDeclaration::PaymentBeingEdited = [] {
    return frmMain && frmMain->IsPaymentBeingEdited();
};

// An empty result means that no account was added; lookupTaxAccountQuickAdd turns it into 0.
std::function<std::optional<int>()> TfrmTaxDeclaration::AddTaxAccount = []() -> std::optional<int> {
    if (!frmMain)
        return std::nullopt;
    return frmMain->QuickAddTaxAccount();
};

namespace {

const char* const TaxDeclWindowSection = "TaxDeclaration";
constexpr int MinimumWindowWidth = 310;

// Gives code that knows just a batch id a way to this window: Locate moves it to the declaration
// with that batch, and Refresh reads the declarations again.
class TTaxDeclarationEditor : public TDeclarationWindowEditor<TfrmTaxDeclaration> {
public:
    TTaxDeclarationEditor() : TDeclarationWindowEditor(frmTaxDeclaration) {}
    bool Locate(int batchId) override { return Window() && Window()->LocateBatch(batchId); }
    void Refresh() override
    {
        // Nothing is done during an edit. viewmode would disable Save and show the saved lines,
        // which ends the edit without releasing its lock.
        if (TfrmTaxDeclaration* w = Window()) {
            if (!w->Editing()) {
                w->ReadDeclarations();
                w->viewmode();
            }
        }
    }
};

QString TaxDeclDate(const QVariant& value)
{
    TDateTime date = 0;
    return TryIsoTextToDateTime(value.toString(), date) ? DateToStr(date) : QString();
}

// Text that is not an ISO date gives 0, and a time of day is cut off. SaveContext relies on the 0
// when it takes a start date above 0 as valid.
TDateTime TaxDeclDateOf(const QVariant& value)
{
    TDateTime date = 0;
    return TryIsoTextToDateTime(value.toString(), date) ? DateOf(date) : 0;
}

} // namespace

TDocumentEditor* TfrmTaxDeclaration::DocumentEditor()
{
    // One editor object serves the whole process and outlives the windows, which come and go.
    static TTaxDeclarationEditor editor;
    return &editor;
}

// An empty country is replaced by the one of Localization, and by "EE" when there is no
// Localization. The controls are built before any data is read, because viewmode and ShowLines set
// nearly all of them.
TfrmTaxDeclaration::TfrmTaxDeclaration(QWidget* owner, const QString& country)
    : TForm(owner, QStringLiteral("frmTaxDeclaration")),
      Country(!country.isEmpty() ? country
                                 : (Localization ? Localization->CountryCode() : QStringLiteral("EE")))
{
    frmTaxDeclaration = this;
    SetCaption(T(QStringLiteral("Tax Declaration")));
    Lock = new TDocumentLock(QLatin1String(LockKind::Declaration), Data ? Data->database : nullptr, this);
    Lock->ShowMessage = [this](const QString& text) { Say(text); };

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btnNew =
        DeclarationBarButton(this, bar, "btnNew", T(QStringLiteral("New")), [this] { btnNewClick(false); });
    auto* menu = new QMenu(btnNew);
    actAddNew = menu->addAction(T(QStringLiteral("Add New")), this, [this] { btnNewClick(false); });
    actAddNewFormula = menu->addAction(T(QStringLiteral("Add new using formula method")), this,
                                       [this] { btnNewClick(true); });
    btnEdit =
        DeclarationBarButton(this, bar, "btnEdit", T(QStringLiteral("Edit")), [this] { btnEditClick(); });
    btnOpen =
        DeclarationBarButton(this, bar, "btnOpen", T(QStringLiteral("Open")), [this] { btnOpenClick(); });
    btnPrev =
        DeclarationBarButton(this, bar, "btnPrev", T(QStringLiteral("Previous")), [this] { btnPrevClick(); });
    btnNext =
        DeclarationBarButton(this, bar, "btnNext", T(QStringLiteral("Next")), [this] { btnNextClick(); });
    btnSave = DeclarationBarButton(this, bar, "btnSave", T(QStringLiteral("Save (Ctrl+S)")),
                                   [this] { btnSaveClick(); });
    btnCancel = DeclarationBarButton(this, bar, "btnCancel", T(QStringLiteral("Cancel")),
                                     [this] { btnCancelClick(); });
    btnDelete = DeclarationBarButton(this, bar, "btnDelete", T(QStringLiteral("Delete")),
                                     [this] { btnDeleteClick(); });
    btnBatch = DeclarationBarButton(this, bar, "btnBatch", QString(),
                                    [this] { btnBatchClick(TJournalPrintAction::Preview); });
    auto* batchMenu = new QMenu(btnBatch);
    mnuPrintBatch = batchMenu->addAction(T(QStringLiteral("Print")), this,
                                         [this] { btnBatchClick(TJournalPrintAction::PrintNow); });
    mnuPrintBatchAsPDF = batchMenu->addAction(T(QStringLiteral("Save As PDF")), this,
                                              [this] { btnBatchClick(TJournalPrintAction::Pdf); });
    mnuPrintBatchAsJPG = batchMenu->addAction(T(QStringLiteral("Save As JPG")), this,
                                              [this] { btnBatchClick(TJournalPrintAction::Jpeg); });
    btnBatch->setMenu(batchMenu);
    btnBatch->setPopupMode(QToolButton::MenuButtonPopup);
    AddDeclarationReportsButton(*this, bar);
    const auto help = [] { ShowHelpTopic(QStringLiteral("7")); };
    DeclarationBarButton(this, bar, "btnHelp", T(QStringLiteral("Help")), help);
    bar->addStretch();
    layout->addLayout(bar);
    // Save's and New's keys act only while their buttons do.
    const auto saveKey = [this] {
        if (btnSave->isEnabled())
            btnSaveClick();
    };
    AddWindowKey(this, "actSaveS", QKeySequence(Qt::CTRL | Qt::Key_S), saveKey);
    AddWindowKey(this, "actSaveF", QKeySequence(Qt::Key_F10), saveKey);
    AddWindowKey(this, "actNew", QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
        if (btnNew->isEnabled())
            btnNewClick(false);
    });
    AddHelpKey(this, help);

    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(T(QStringLiteral("Period:")), this));
    edtBegin = new QLineEdit(this);
    edtBegin->setObjectName(QStringLiteral("edtBegin"));
    edtEnd = new QLineEdit(this);
    edtEnd->setObjectName(QStringLiteral("edtEnd"));
    // The period is shown but not typed. ShowLines fills both boxes, and the dates themselves come
    // from the declaration or from the period worked out for a new one.
    for (QLineEdit* e : {edtBegin, edtEnd}) {
        e->setEnabled(false);
        header->addWidget(e);
    }
    header->addWidget(new QLabel(T(QStringLiteral("Tax Account:")), this));
    lookupTaxAccount = new QComboBox(this);
    lookupTaxAccount->setObjectName(QStringLiteral("lookupTaxAccount"));
    lookupTaxAccount->setEnabled(false);
    connect(lookupTaxAccount, &QComboBox::activated, this, [this](int index) {
        // A negative value marks the entry for adding an account, which FillTaxAccounts puts last.
        // Choosing it starts the adding instead of selecting an account.
        if (lookupTaxAccount->itemData(index).toInt() < 0)
            lookupTaxAccountQuickAdd();
    });
    header->addWidget(lookupTaxAccount);
    layout->addLayout(header);

    auto* body = new QHBoxLayout;
    // This order gives Previous and Next their meaning and makes Last the declaration with the
    // latest start date. For equal dates the higher ID comes later.
    tblDeclarations = new TQuery(Data ? Data->database : nullptr, this);
    tblDeclarations->SetSQL(
        QStringLiteral("SELECT ID, BatchID, STARTDATE, ENDDATE, DECLARATIONID, batchinfo, redbatch, "
                       "TaxID, TOTALSUM, CALCMETHOD FROM TAXDECLARATION ORDER BY STARTDATE, ID"));
    srcDeclarations = new TDataSource(tblDeclarations, this);
    qLines = new TQuery(Data ? Data->database : nullptr, this);
    srcLines = new TDataSource(qLines, this);
    cxRows = new TDBGrid(this, QStringLiteral("cxRows"));
    cxRows->SetDataSource(srcLines);
    // The lines have an order of their own, HIDENLINENO, which the move commands change. Sorting
    // by a column would hide it.
    cxRows->SetSortingAllowed(false);
    cxRows->AddColumn(QStringLiteral("cxRowsLINENO"), QStringLiteral("LINENO"), T(QStringLiteral("Line No.")),
                      60);
    cxRows->AddColumn(QStringLiteral("cxRowsDESCRIPTION"), QStringLiteral("DESCRIPTION"),
                      T(QStringLiteral("Description")), 320);
    cxRows->AddColumn(QStringLiteral("cxRowsCALCULATION"), QStringLiteral("CALCULATION"),
                      T(QStringLiteral("Formula")), 160);
    TGridColumn* accounts = cxRows->AddColumn(QStringLiteral("cxRowsAccountsButton"),
                                              QStringLiteral("ACCOUNTIDLIST"), QString(), 30);
    accounts->OnButtonClick = [this](TGridColumn*) { cxRowsAccountsButtonPropertiesButtonClick(); };
    cxRows->AddColumn(QStringLiteral("cxRowsTOTALSUM"), QStringLiteral("TOTALSUM"),
                      T(QStringLiteral("Total")), 90);
    cxRows->AddColumn(QStringLiteral("cxRowsPAID"), QStringLiteral("PAID"), T(QStringLiteral("Paid")), 90)
        ->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    cxRows->OnEditing = [this](TDBGrid*, TGridColumn* column, bool& allow) { allow = cxRowsEditing(column); };
    cxRows->OnCellClick = [this](TDBGrid*, int, TGridColumn* column) {
        if (column && column->FieldName().compare(QLatin1String("PAID"), Qt::CaseInsensitive) == 0)
            cxRowsCellClick();
    };
    cxRows->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        handled = cxRowsLastColumnKey(key);
    };
    body->addWidget(cxRows, 1);
    RowCommands = new QWidget(this);
    auto* rows = new QVBoxLayout(RowCommands);
    btnInsertRow = DeclarationBarButton(RowCommands, rows, "btnInsertRow",
                                        T(QStringLiteral("Insert new row")), [this] { btnInsertRowClick(); });
    btnDelRow = DeclarationBarButton(RowCommands, rows, "btnDelRow", T(QStringLiteral("Delete selected row")),
                                     [this] { btnDelRowClick(); });
    btnUp = DeclarationBarButton(RowCommands, rows, "btnUp", T(QStringLiteral("Move selected row up")),
                                 [this] { btnUpClick(); });
    btnDown = DeclarationBarButton(RowCommands, rows, "btnDown", T(QStringLiteral("Move selected row down")),
                                   [this] { btnDownClick(); });
    rows->addStretch();
    body->addWidget(RowCommands);
    layout->addLayout(body);
    // This box stays hidden. It holds the formula text that asendaprotsessorClick expands and
    // writes back in place.
    Protsessor = new QLineEdit(this);
    Protsessor->setObjectName(QStringLiteral("Protsessor"));
    Protsessor->hide();
    setMinimumSize(MinimumWindowWidth, 200);

    // viewmode runs after the declarations are read, since it shows the current one and sets the
    // buttons by it.
    if (Data && Data->database) {
        ReadDeclarations();
        tblDeclarations->Last();
        FillTaxAccounts();
        UpdateNewButtonStyle();
    }
    viewmode();
}

TfrmTaxDeclaration::~TfrmTaxDeclaration()
{
    // Cleared just when it still points here, because a window created later may have taken the
    // pointer over.
    if (frmTaxDeclaration == this)
        frmTaxDeclaration = nullptr;
}

// To be called only when Data and its database exist, as the constructor makes sure before it
// reads.
TDatabase& TfrmTaxDeclaration::Db() const
{
    return *Data->database;
}

QString TfrmTaxDeclaration::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QLatin1String(TaxDeclWindowSection)) : text;
}

void TfrmTaxDeclaration::Say(const QString& text) const
{
    ShowInMessageWindow(text);
}

QString TfrmTaxDeclaration::UserName() const
{
    return frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
}

// The list is created at first use and then kept. viewmode and editmode test FList itself, so they
// do not create a list that was not opened.
TfrmTaxDeclarationOpen& TfrmTaxDeclaration::List()
{
    if (!FList)
        FList = new TfrmTaxDeclarationOpen(*this);
    return *FList;
}

bool TfrmTaxDeclaration::event(QEvent* event)
{
    const bool done = TForm::event(event);
    // At least its own minimum, and never narrower than its bars: the batch button naming a saved
    // declaration widens the window instead of cutting the other buttons' captions.
    if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) && layout()) {
        // Bars that need 900 pixels give a minimum of 900, and bars that need 250 leave it at 310.
        // The comparison below skips requests that change nothing, so the window is not moved back
        // on screen each time.
        const int need = qMax(MinimumWindowWidth, layout()->minimumSize().width());
        if (minimumWidth() != need) {
            setMinimumWidth(need);
            KeepOnScreen();
        }
    }
    return done;
}

bool TfrmTaxDeclaration::Editing() const
{
    return btnSave->isEnabled();
}

// 0 stands for no declaration. Callers test for it before they read fields of tblDeclarations.
int TfrmTaxDeclaration::ShownDeclarationId() const
{
    return tblDeclarations->Active() && !tblDeclarations->IsEmpty()
               ? tblDeclarations->FieldByName(QStringLiteral("ID"))->AsInteger()
               : 0;
}

// Reads the declarations again and returns to the one shown. Its id is taken first, because
// closing the query loses the row. If it was deleted meanwhile, or none was shown, the last one
// becomes current.
void TfrmTaxDeclaration::ReadDeclarations()
{
    const int shown = ShownDeclarationId();
    tblDeclarations->Close();
    tblDeclarations->Open();
    if (shown == 0 || !tblDeclarations->Locate(QStringLiteral("ID"), shown))
        tblDeclarations->Last();
}

// The declarations are read again first, so one saved a moment ago is found too. When no
// declaration has the batch, false is returned and the lines are not shown anew.
bool TfrmTaxDeclaration::LocateBatch(int batchId)
{
    ReadDeclarations();
    if (!tblDeclarations->Locate(QStringLiteral("BatchID"), double(batchId)))
        return false;
    viewmode();
    return true;
}

// The item data tells the entries apart: 0 for the blank one, the contact's AutoInc for an
// account, -1 for adding one. The blank entry is at index 0, so max(0, findData(...)) elsewhere
// falls back to it when an id is not found. TaxAccountCount counts values above 0, so a blank, two
// accounts and the adding entry count as 2.
void TfrmTaxDeclaration::FillTaxAccounts()
{
    lookupTaxAccount->clear();
    lookupTaxAccount->addItem(QString(), 0);
    for (const QVariantList& row : Db().ExecuteRows(QStringLiteral(
             "SELECT AutoInc, CUSTOMERNO FROM CONTACTS WHERE ISTAXCOLLECTOR = 1 ORDER BY CUSTOMERNO")))
        lookupTaxAccount->addItem(row.value(1).toString(), row.value(0));
    lookupTaxAccount->addItem(T(QLatin1String(DeclarationSaveText::AddTaxAccount)), -1);
}

int TfrmTaxDeclaration::TaxAccountCount() const
{
    int count = 0;
    for (int i = 0; i < lookupTaxAccount->count(); ++i)
        count += lookupTaxAccount->itemData(i).toInt() > 0 ? 1 : 0;
    return count;
}

// Lets the user add a tax account during an edit and selects it. The box stands on the adding
// entry and is refilled, so its selection has to be set again: to the new account, or to the
// working copy's TaxID when none was added. A new account is also written to the working copy;
// true means that this happened.
bool TfrmTaxDeclaration::lookupTaxAccountQuickAdd()
{
    const QVariant before =
        Db().ExecuteScalar(QStringLiteral("SELECT TaxID FROM memory.MTAXDECLARATION ORDER BY ID LIMIT 1"));
    int added = 0;
    if (Editing() && AddTaxAccount)
        added = AddTaxAccount().value_or(0);
    FillTaxAccounts();
    lookupTaxAccount->setCurrentIndex(
        std::max(0, lookupTaxAccount->findData(added > 0 ? added : before.toInt())));
    if (added <= 0)
        return false;
    Db().Execute(QStringLiteral("UPDATE memory.MTAXDECLARATION SET TaxID = ?"), {added});
    return true;
}

// Called by the save when the header lacks a tax account. If accounts exist, the user is told to
// choose one, the box is enabled and the save stops. If there are none, the user may add one at
// once. True is returned when header.TaxId has become a real id, and the save can then go on.
bool TfrmTaxDeclaration::OfferTaxAccount(TDeclarationHeader& header)
{
    if (TaxAccountCount() > 0) {
        Say(T(QLatin1String(DeclarationSaveText::NoTaxAccount)));
        lookupTaxAccount->setEnabled(true);
        lookupTaxAccount->setFocus();
        return false;
    }
    if (TModalHub::MessageDlg(T(QLatin1String(DeclarationSaveText::NoTaxAccountYet)),
                              TMsgDlgType::mtConfirmation, mbYes | mbNo,
                              T(QStringLiteral("Confirmation..."))) != mrYes)
        return false;
    if (!lookupTaxAccountQuickAdd())
        return false;
    header.TaxId = lookupTaxAccount->currentData().toInt();
    return header.TaxId > 0;
}

// Computes the working copy's lines when an edit opens. The dates come from the copy's header,
// because btnEditClick does not set Period; Period serves when there is no header row.
void TfrmTaxDeclaration::ShowComputedLines()
{
    TDeclarationEvaluation evaluation;
    evaluation.Begin = Period.Begin;
    evaluation.End = Period.End;
    const auto header = Db().ExecuteRows(
        QStringLiteral("SELECT STARTDATE, ENDDATE, BatchID FROM memory.MTAXDECLARATION ORDER BY ID LIMIT 1"));
    if (!header.empty()) {
        evaluation.Begin = TaxDeclDateOf(header.front().value(0));
        evaluation.End = TaxDeclDateOf(header.front().value(1));
        evaluation.ClosingBatchId = header.front().value(2).toInt();
    }
    // A line that cannot be computed yet stays as it is: the save names it.
    evaluation.LineNotFound = [](const QString&) {};
    EvaluateDeclarationLines(Db(), evaluation);
}

// Shows the lines from the working copy during an edit and from the saved declaration otherwise.
// Editing() makes that choice, so editmode and viewmode must switch btnSave before they call this.
void TfrmTaxDeclaration::ShowLines()
{
    qLines->Close();
    if (Editing()) {
        qLines->SetRequestLive(true);
        qLines->SetSQL(
            QStringLiteral("SELECT * FROM memory.MTAXDECLARATION_DETAILS ORDER BY HIDENLINENO, ID"));
        const auto header = Db().ExecuteRows(QStringLiteral(
            "SELECT STARTDATE, ENDDATE, TaxID FROM memory.MTAXDECLARATION ORDER BY ID LIMIT 1"));
        if (!header.empty()) {
            edtBegin->setText(TaxDeclDate(header.front().value(0)));
            edtEnd->setText(TaxDeclDate(header.front().value(1)));
            lookupTaxAccount->setCurrentIndex(
                std::max(0, lookupTaxAccount->findData(header.front().value(2).toInt())));
        }
    } else {
        qLines->SetRequestLive(false);
        // PAID is the sum of this declaration's payments, module 'D', for the line's own account.
        // It stays NULL for a line without an account or without payments, and cxRowsCellClick
        // opens the payments just where it has a value.
        qLines->SetSQL(
            QStringLiteral(
                "SELECT d.*, CASE WHEN d.ACCOUNTID > 0 THEN (SELECT SUM(COALESCE(p.PAID, 0)) FROM PAID2 p "
                "WHERE p.PARENTID = d.PARENTID AND p.MODULE = 'D' AND p.ACCOUNTID = d.ACCOUNTID) END "
                "AS PAID FROM TAXDECLARATION_DETAILS d WHERE d.PARENTID = %1 "
                "ORDER BY d.HIDENLINENO, d.ID")
                .arg(ShownDeclarationId()));
        const bool any = ShownDeclarationId() != 0;
        edtBegin->setText(
            any ? TaxDeclDate(tblDeclarations->FieldByName(QStringLiteral("STARTDATE"))->AsString())
                : QString());
        edtEnd->setText(any ? TaxDeclDate(tblDeclarations->FieldByName(QStringLiteral("ENDDATE"))->AsString())
                            : QString());
        btnBatch->setText(any ? tblDeclarations->FieldByName(QStringLiteral("batchinfo"))->AsString()
                              : QString());
    }
    qLines->Open();
}

int TfrmTaxDeclaration::CurrentLineId() const
{
    return qLines->Active() && !qLines->IsEmpty() ? qLines->FieldByName(QStringLiteral("ID"))->AsInteger()
                                                  : 0;
}

// ShowLines opens the query anew, which loses the current line. Callers therefore note the id
// before and come here after. An id of 0 leaves the cursor where it is.
void TfrmTaxDeclaration::FocusLine(int lineId)
{
    if (lineId != 0)
        qLines->Locate(QStringLiteral("ID"), lineId);
}

// Goes over to browsing. Save is disabled first because ShowLines and SetPrevNext ask Editing(),
// and SetPrevNext comes last to correct the Previous and Next buttons enabled above. The lock is
// not released here, so EndEdit must run first when an edit is being left.
void TfrmTaxDeclaration::viewmode()
{
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    for (QToolButton* b : {btnOpen, btnPrev, btnNext, btnNew})
        b->setEnabled(true);
    // With no declaration at all there is nothing to edit or delete.
    const bool shown = ShownDeclarationId() > 0;
    btnEdit->setEnabled(shown);
    btnDelete->setEnabled(shown);
    lookupTaxAccount->setEnabled(false);
    cxRows->SetReadOnly(true);
    cxRows->ColumnByName(QStringLiteral("cxRowsCALCULATION"))->SetVisible(false);
    RowCommands->hide();
    FormulaMethod = false;
    if (FList)
        FList->setEnabled(true);
    ShowLines();
    SetPrevNext();
}

// FormulaMethod must be set before this call, as it decides whether the formula column and the row
// commands appear. btnDelete is left to the callers, which set it afterwards.
void TfrmTaxDeclaration::editmode()
{
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
    for (QToolButton* b : {btnOpen, btnPrev, btnNext, btnNew, btnEdit})
        b->setEnabled(false);
    cxRows->SetReadOnly(false);
    cxRows->ColumnByName(QStringLiteral("cxRowsCALCULATION"))->SetVisible(FormulaMethod);
    RowCommands->setVisible(FormulaMethod);
    if (FList)
        FList->setEnabled(false);
    ShowLines();
}

// Decides by field whether a cell may be edited. Formula and account list may be during an edit,
// line number and description under the formula method, and a total where the line's CanEnter is
// 1. Other columns, such as PAID, stay closed.
bool TfrmTaxDeclaration::cxRowsEditing(const TGridColumn* column) const
{
    if (!Editing() || !column)
        return false;
    const QString field = column->FieldName().toUpper();
    if (field == QLatin1String("CALCULATION") || field == QLatin1String("ACCOUNTIDLIST"))
        return true;
    // Typed line numbers and captions: a row inserted by the formula method has neither otherwise.
    if (FormulaMethod && (field == QLatin1String("LINENO") || field == QLatin1String("DESCRIPTION")))
        return true;
    if (field == QLatin1String("TOTALSUM"))
        return qLines->Active() && !qLines->IsEmpty() &&
               qLines->FieldByName(QStringLiteral("CanEnter"))->AsInteger() == 1;
    return false;
}

// RecNo counts from 1. With three declarations and the third shown, Previous is on (3 > 1) and
// Next is off (3 < 3 fails). During an edit the buttons stay as editmode left them.
void TfrmTaxDeclaration::SetPrevNext()
{
    if (Editing())
        return;
    const bool any = tblDeclarations->Active() && !tblDeclarations->IsEmpty();
    btnPrev->setEnabled(any && tblDeclarations->RecNo() > 1);
    btnNext->setEnabled(any && tblDeclarations->RecNo() < tblDeclarations->RecordCount());
}

void TfrmTaxDeclaration::UpdateNewButtonStyle()
{
    const bool offer = OfferFormulaMethod(Db());
    btnNew->setMenu(offer ? actAddNew->menu() : nullptr);
    btnNew->setPopupMode(offer ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    actAddNewFormula->setEnabled(offer);
}

// False means that the user has already been told why. Exceptions of other kinds pass on to the
// caller.
bool TfrmTaxDeclaration::OpenDefinitions(TDatabase& definitions)
{
    try {
        OpenDeclarationDefinitions(definitions, Localization ? Localization->FormsFolder : QString());
        return true;
    } catch (const EDeclarationDefinition& e) {
        Say(e.Message());
        return false;
    }
}

// Works out the period, builds the working copy by one of two methods, sets the tax account,
// computes the lines and enters edit mode. Nothing is written to the saved declarations here. No
// lock is taken either, as there is no saved declaration to hold yet.
void TfrmTaxDeclaration::btnNewClick(bool formulaMethod)
{
    if (Editing())
        return;
    // A "-" in this user value withholds the permission. Without a login window the test is
    // skipped.
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("DECLARATIONSE")) == QLatin1String("-")) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to add new document"),
                                QStringLiteral("Data")));
        return;
    }
    NewDeclaration = true;
    const int setting = GetUserSetting(Db(), QLatin1String(TaxPeriodKey)).trimmed().toInt();
    Period =
        ProposeNextPeriod(LatestDeclarationEnd(Db()), GetPeriodBounds(Db(), Date()).Start, setting, Country);
    // With no earlier declaration to follow, the user picks the starting month.
    if (Period.First) {
        TfrmAddFirstTaxDeclaration dialog(this);
        dialog.SetProposedDate(Period.Begin);
        const int result = TModalHub::RunModal(dialog);
        if (!dialog.Result && result != mrOk)
            return;
        dialog.edtStartDateExit();
        // The chosen date is widened to its whole month: 15 March becomes 1 March to 31 March.
        Period.Begin = StartOfTheMonth(dialog.ChosenDate());
        Period.End = DateOf(EndOfTheMonth(Period.Begin));
    }
    Period = StretchDeclarationPeriod(Period);
    TDatabase definitions;
    TDefinitionCover cover;
    const bool haveDefinitions = OpenDefinitions(definitions);
    if (haveDefinitions)
        cover = CoveringDefinition(definitions, Period.Begin, Period.End);
    // Refused before a working copy is built, so the window simply goes on showing the current
    // declaration.
    if (DefinitionChoiceRefused(cover, Period.Months)) {
        Say(T(QStringLiteral("The period of declaration contains several calculation methods.")) +
            QLatin1Char('\n') + T(QStringLiteral("Please assign the period to one month in the settings")));
        return;
    }
    Adding = QStringLiteral("YES");
    BuildExcludedAccounts(Db());
    // The formula method is used when it was asked for, and also when the covering definition's id
    // lies below FirstDefinitionId.
    FormulaMethod = formulaMethod || cover.Id < FirstDefinitionId;
    Uncounted.clear();
    // Both ways fill the same memory tables, which the updates below, ShowComputedLines and the
    // save then work on. The formula method starts from a copy of the declaration now shown, the
    // other from the definitions.
    if (FormulaMethod) {
        CopyDeclarationForFormulaMethod(Db(), ShownDeclarationId(), true, Period.Begin, Period.End);
    } else {
        TDeclarationBuild build;
        build.Begin = Period.Begin;
        build.End = Period.End;
        build.SavedDeclarationId = ShownDeclarationId();
        build.BaseCurrencyId = Data && Localization ? Data->GetBaseCurrencyId(Localization->EuroDate - 1) : 0;
        build.Country = Country;
        Uncounted = BuildDeclarationFromDefinition(Db(), definitions, build).Uncounted;
    }
    Db().Execute(QStringLiteral("UPDATE memory.MTAXDECLARATION SET DECLARATIONID = ?"),
                 {SelectedDeclarationId.toInt()});
    if (Period.First) {
        // The first declaration takes the tax collector whose customer number equals the
        // VAT_ACCOUNT_CODE text. If there is one, it is entered and the box is locked; if not, the
        // box is opened for the user to choose.
        const QString code =
            Data->TranslateText(QStringLiteral("VAT_ACCOUNT_CODE"), QStringLiteral("#SYSTEM#")).trimmed();
        const QVariant collector = Db().ExecuteScalar(
            QStringLiteral("SELECT AutoInc FROM CONTACTS WHERE ISTAXCOLLECTOR = 1 AND CUSTOMERNO = ?"),
            {code});
        if (collector.isValid() && !collector.isNull())
            Db().Execute(QStringLiteral("UPDATE memory.MTAXDECLARATION SET TaxID = ?"), {collector});
        lookupTaxAccount->setEnabled(!collector.isValid() || collector.isNull());
    } else {
        lookupTaxAccount->setEnabled(
            lookupTaxAccount->currentText() !=
            Data->TranslateText(QStringLiteral("VAT_ACCOUNT_CODE"), QStringLiteral("#SYSTEM#")));
    }
    // The lines are computed before editmode, whose ShowLines then reads the finished totals.
    ShowComputedLines();
    editmode();
    btnDelete->setEnabled(true);
}

// Checks the permission and the archive, reads the declarations again and takes the lock before it
// builds the working copy. In this order the copy is made from what is stored while the lock is
// held, and a refusal leaves nothing to undo.
void TfrmTaxDeclaration::btnEditClick()
{
    if (Editing() || ShownDeclarationId() == 0)
        return;
    if (frmUserLogin && frmUserLogin->UserValue(QStringLiteral("DECLARATIONSE")) == QLatin1String("-")) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to edit documents"),
                                QStringLiteral("Data")));
        return;
    }
    const TDateTime end = TaxDeclDateOf(tblDeclarations->FieldByName(QStringLiteral("ENDDATE"))->AsString());
    // The periods are read afresh, so one archived meanwhile counts. The declaration's end date
    // decides whether it lies in the archive.
    if (Data && Data->tblPeriods) {
        if (!Data->tblPeriods->Active())
            Data->tblPeriods->Open();
        else
            Data->tblPeriods->Refresh();
        if (IsDateInArchivedPeriod(Data->tblPeriods, end)) {
            Say(T(QStringLiteral("This document is in archive, can not edit")));
            return;
        }
    }
    NewDeclaration = false;
    // Both values are taken before the query is closed. The message below still needs the start
    // date when the row is gone.
    const int id = ShownDeclarationId();
    const QString begin = edtBegin->text();
    tblDeclarations->Close();
    tblDeclarations->Open();
    if (!tblDeclarations->Locate(QStringLiteral("ID"), id)) {
        Say(T(QStringLiteral("Declaration from")) + QLatin1Char(' ') + begin + QLatin1Char(' ') +
            T(QStringLiteral("has been deleted by another user. Editing is impossible")));
        tblDeclarations->Last();
        viewmode();
        return;
    }
    // No message is given here when the lock is refused, because Lock reports through its
    // ShowMessage, set in the constructor.
    if (!Lock->Lock(id, UserName()))
        return;
    BuildExcludedAccounts(Db());
    const TDateTime begins =
        TaxDeclDateOf(tblDeclarations->FieldByName(QStringLiteral("STARTDATE"))->AsString());
    // A stored CALCMETHOD of 2 means that the lines are built from the definitions. Any other
    // value is edited by the formula method.
    FormulaMethod = tblDeclarations->FieldByName(QStringLiteral("CALCMETHOD"))->AsInteger() != 2;
    Uncounted.clear();
    if (FormulaMethod) {
        CopyDeclarationForFormulaMethod(Db(), id, false, begins, end);
    } else {
        TDatabase definitions;
        if (!OpenDefinitions(definitions)) {
            // The lock is already held at this point, so it has to be given back before leaving.
            // Otherwise the declaration would stay locked with no edit running.
            Lock->Release();
            return;
        }
        TDeclarationBuild build;
        build.IsNew = false;
        build.Begin = begins;
        build.End = end;
        build.SavedDeclarationId = id;
        build.BaseCurrencyId = Data && Localization ? Data->GetBaseCurrencyId(Localization->EuroDate - 1) : 0;
        build.Country = Country;
        Uncounted = BuildDeclarationFromDefinition(Db(), definitions, build).Uncounted;
    }
    ShowComputedLines();
    editmode();
    btnDelete->setEnabled(false);
}

// Ends the edit without showing anything, so viewmode should follow. Save is disabled first, which
// means the edit is over even if releasing the lock throws. A new declaration holds no lock, hence
// the test.
void TfrmTaxDeclaration::EndEdit()
{
    btnSave->setEnabled(false);
    Adding = QStringLiteral("NO");
    SaveError = false;
    if (Lock->Locked())
        Lock->Release();
}

// The working copy is left where it is: viewmode shows the saved lines again, and the next New or
// Edit fills the memory tables anew.
void TfrmTaxDeclaration::btnCancelClick()
{
    EndEdit();
    viewmode();
}

// Reads the header back from the working copy. An account selected in the box wins over the stored
// TaxID, since choosing an existing one does not write it to the memory table. Id is 0 for a new
// declaration and the shown id otherwise.
TDeclarationHeader TfrmTaxDeclaration::WorkingHeader()
{
    TDeclarationHeader header;
    const auto rows =
        Db().ExecuteRows(QStringLiteral("SELECT STARTDATE, ENDDATE, DECLARATIONID, TaxID, CalcMethod FROM "
                                        "memory.MTAXDECLARATION ORDER BY ID LIMIT 1"));
    if (!rows.empty()) {
        header.Begin = TaxDeclDateOf(rows.front().value(0));
        header.End = TaxDeclDateOf(rows.front().value(1));
        header.DeclarationId = rows.front().value(2).toInt();
        header.TaxId = rows.front().value(3).toInt();
        header.CalcMethod = rows.front().value(4).toInt();
    }
    // The collector as chosen in the editor.
    if (lookupTaxAccount->currentData().toInt() > 0)
        header.TaxId = lookupTaxAccount->currentData().toInt();
    header.Id = NewDeclaration ? 0 : ShownDeclarationId();
    return header;
}

// Gathers what the checks and the save need from the window and the program, so that they can work
// without reaching back into it. The base currency is the one for the declaration's end date, and
// Uncounted comes from the build of the working copy.
TDeclarationSaveContext TfrmTaxDeclaration::SaveContext(const TDeclarationHeader& header)
{
    TDeclarationSaveContext context;
    context.Country = Country;
    context.User = UserName();
    context.PaymentBeingEdited = PaymentBeingEdited && PaymentBeingEdited();
    context.BeginValid = header.Begin > 0;
    context.FirstDeclaration = NewDeclaration && Period.First;
    context.BaseCurrencyId = Data ? Data->GetBaseCurrencyId(header.End) : 0;
    context.Translate = [this](const QString& text) { return T(text); };
    if (Data)
        context.TaxesText = Data->TranslateText(QStringLiteral("Taxes"), QStringLiteral("Payment"));
    context.Uncounted = Uncounted;
    return context;
}

// SaveWorkingCopy reports refusals itself and returns, while exceptions end here. In both cases
// Editing() stays true, which is how btnBatchClick and LeaveEdit learn that the save did not go
// through.
void TfrmTaxDeclaration::btnSaveClick()
{
    if (!Editing())
        return;
    try {
        SaveWorkingCopy();
    } catch (const Exception& e) {
        // Nothing was kept; the edit and its lock stay.
        SaveError = true;
        Say(e.Message());
    }
}

// Runs the working copy through its checks in order: tax account, header, period, accounts, lines
// and formulas. It then saves, ends the edit and shows the stored declaration. A step that fails
// sets SaveError and returns with the edit still open. An outcome of Saved from one of the checks
// means just that it found no objection; the writing is done by SaveDeclaration.
void TfrmTaxDeclaration::SaveWorkingCopy()
{
    cxRows->PostEditor(); // a cell being typed in counts
    SaveError = false;
    TDeclarationHeader header = WorkingHeader();
    // A missing tax account stops the save for method 2 alone, and OfferTaxAccount may still
    // supply one.
    if (header.TaxId <= 0 && header.CalcMethod == 2 && !OfferTaxAccount(header)) {
        SaveError = true;
        return;
    }
    TDeclarationSaveContext context = SaveContext(header);
    const auto stop = [this](const TDeclarationSaveResult& r) {
        SaveError = true;
        if (!r.Message.isEmpty())
            Say(r.Message);
    };
    TDeclarationSaveResult result = CheckDeclarationHeader(header, context);
    if (result.Outcome == TDeclarationOutcome::Saved)
        result = CheckDeclarationPeriod(Db(), header, context);
    if (result.Outcome != TDeclarationOutcome::Saved)
        return stop(result);
    if (const std::optional<TLineAccountRefusal> refusal = ValidateLineAccounts(Db())) {
        // Remembered so that the accounts dialog, when next opened, stands on the account that was
        // refused.
        OffendingAccountId = refusal->AccountId;
        TModalHub::ShowMessage(
            LineAccountRefusalText(*refusal, [this](const QString& text) { return T(text); }));
        SaveError = true;
        return;
    }
    std::vector<TDeclarationLine> lines = WorkingDeclarationLines(Db());
    result = CheckDeclarationLines(lines, context);
    // Lines that the check dropped are deleted from the working copy before its outcome is looked
    // at. They are gone after a refusal too, which is why the lines are shown again there.
    for (int id : result.RemovedLineIds)
        Db().Execute(QStringLiteral("DELETE FROM memory.MTAXDECLARATION_DETAILS WHERE ID = ?"), {id});
    if (result.Outcome != TDeclarationOutcome::Saved) {
        ShowLines();
        return stop(result);
    }
    TDeclarationEvaluation evaluation;
    evaluation.Begin = header.Begin;
    evaluation.End = header.End;
    evaluation.ClosingBatchId =
        Db().ExecuteScalar(QStringLiteral("SELECT BatchID FROM memory.MTAXDECLARATION ORDER BY ID LIMIT 1"))
            .toInt();
    // A missing line is named to the user here, whereas ShowComputedLines passes over it in
    // silence.
    evaluation.LineNotFound = [this](const QString& lineNo) {
        TModalHub::ShowMessage(T(QStringLiteral("Line not found:")) + QLatin1Char(' ') + lineNo);
    };
    const int current = CurrentLineId();
    const std::optional<QString> failed = EvaluateDeclarationLines(Db(), evaluation);
    ShowLines();
    FocusLine(current);
    // The value is the number of the line that could not be computed, and the message names it.
    if (failed) {
        SaveError = true;
        Say(T(QStringLiteral("Can not save the declaration as it has error on line")) + QLatin1Char(' ') +
            *failed);
        return;
    }
    // Read again because the evaluation has changed the lines in the memory table since they were
    // checked.
    lines = WorkingDeclarationLines(Db());
    result = SaveDeclaration(Db(), header, lines, context);
    // The first call may come back with a question about uncounted items instead of a finished
    // save. On Yes the same save runs again with UncountedAccepted set; on another answer the edit
    // stays open.
    if (result.AskUncounted) {
        if (TModalHub::MessageDlg(result.Message, TMsgDlgType::mtConfirmation, mbYes | mbNo,
                                  T(QStringLiteral("Confirmation..."))) != mrYes) {
            SaveError = true;
            return;
        }
        context.UncountedAccepted = true;
        result = SaveDeclaration(Db(), header, lines, context);
    }
    if (result.Outcome != TDeclarationOutcome::Saved) {
        // The refusal is told first. If it concerns payments, their list then opens so the user
        // can see them.
        stop(result);
        if (result.ShowPayments)
            ShowTaxPayments();
        return;
    }
    if (result.Closing.Warn) {
        const QString code = Db().ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"),
                                                {context.BaseCurrencyId})
                                 .toString()
                                 .trimmed();
        // The difference is written with 15 significant digits, so the rounding remainder of a
        // double does not show: 0.30000000000000004 reads as 0.3.
        TfrmTaxDeclaration_Message message(this, Country);
        message.DifferenceText =
            QString::number(result.Closing.Difference, 'g', 15) + QLatin1Char(' ') + code;
        message.SetTexts();
        TModalHub::RunModal(message);
    }
    NewDeclaration = false;
    // The failure is caught here because btnSaveClick would report it as a failed save and set
    // SaveError, although the declaration is already stored.
    try {
        EndEdit();
    } catch (const Exception& e) {
        // The declaration is saved; a lock row that could not be removed goes stale by itself.
        qWarning().noquote() << "Releasing the declaration's edit lock failed:" << e.Message();
    }
    if (!result.Notice.isEmpty())
        Say(result.Notice);
    // The list is read again so that it contains the declaration just saved, which then becomes
    // the one shown.
    tblDeclarations->Close();
    tblDeclarations->Open();
    if (!tblDeclarations->Locate(QStringLiteral("ID"), header.Id))
        tblDeclarations->Last();
    viewmode();
    UpdateNewButtonStyle();
    OfferTaxOfficePage();
}

// Collects the circumstances, lets CheckDeclarationDelete judge them, asks the user and then
// deletes. The question is asked just when the check had no objection, so a user who may not
// delete gets the reason instead of a question.
void TfrmTaxDeclaration::btnDeleteClick()
{
    if (Editing() || ShownDeclarationId() == 0)
        return;
    const int id = ShownDeclarationId();
    TDeclarationDeleteContext context;
    context.User = UserName();
    context.MayDelete =
        !(frmUserLogin && frmUserLogin->UserValue(QStringLiteral("DECLARATIONSE")) == QLatin1String("-"));
    context.BeginText = edtBegin->text();
    context.Translate = [this](const QString& text) { return T(text); };
    const TDateTime end = TaxDeclDateOf(tblDeclarations->FieldByName(QStringLiteral("ENDDATE"))->AsString());
    if (Data && Data->tblPeriods) {
        if (!Data->tblPeriods->Active())
            Data->tblPeriods->Open();
        else
            Data->tblPeriods->Refresh();
        context.Archived = IsDateInArchivedPeriod(Data->tblPeriods, end);
    }
    TDeclarationSaveResult result;
    try {
        result = CheckDeclarationDelete(Db(), id, context);
        if (result.Outcome == TDeclarationOutcome::Saved) {
            const int answer = TModalHub::MessageDlg(
                T(QStringLiteral("Are you sure you want to delete selected declaration?")),
                TMsgDlgType::mtConfirmation, mbYes | mbCancel, T(QStringLiteral("Confirmation...")));
            if (answer != mrYes)
                return;
            // The outcome of the deletion replaces that of the check, so a refusal at this stage
            // is reported below in the same way.
            result = DeleteDeclaration(Db(), id, context);
        }
    } catch (const Exception& e) {
        Say(e.Message());
        return;
    }
    if (result.Outcome != TDeclarationOutcome::Saved) {
        Say(result.Message);
        return;
    }
    tblDeclarations->Close();
    tblDeclarations->Open();
    tblDeclarations->Last();
    viewmode();
    UpdateNewButtonStyle();
}

void TfrmTaxDeclaration::btnBatchClick(TJournalPrintAction action)
{
    // The journal belongs to the saved declaration, so a running edit is saved first. If that
    // fails, printing stops.
    if (Editing()) {
        btnSaveClick();
        if (Editing())
            return; // the save said why
    }
    const int batchId = ShownDeclarationId() != 0
                            ? int(tblDeclarations->FieldByName(QStringLiteral("BatchID"))->AsFloat())
                            : 0;
    // The batch must still exist and belong to module 'D'. Otherwise the user is told that there
    // is no transaction.
    if (batchId <= 0 ||
        !Db().ExecuteScalar(QStringLiteral("select ID from BATCHES where ID = ? and MODULEID = 'D'"),
                            {batchId})
             .isValid()) {
        Say(Data ? Data->TranslateText(QLatin1String(DeclarationClosingText::NoTransaction),
                                       QStringLiteral("Inventory"))
                 : QLatin1String(DeclarationClosingText::NoTransaction));
        return;
    }
    TJournalPrintSetup setup;
    const TDateTime end = TaxDeclDateOf(tblDeclarations->FieldByName(QStringLiteral("ENDDATE"))->AsString());
    setup.BaseCurrencyId = Data ? Data->GetBaseCurrencyId(end) : 0;
    setup.ShowRate = true;
    setup.ShowDepartment = false;
    setup.CompanyName = Data ? Data->GetCompanyName() : QString();
    setup.PrintedAt = Now();
    if (frmMain && frmMain->PrinterOverridden && !frmMain->OverridePrinterName.isEmpty())
        setup.PrinterName = frmMain->OverridePrinterName;
    setup.Translate = [this](const QString& text) {
        return Data ? Data->TranslateText(text, QStringLiteral("Inventory")) : text;
    };
    QString path;
    // A path is needed just for the two file formats; printing and preview pass an empty one. The
    // file goes to the desktop, or to the home folder if no desktop folder is known. With an empty
    // caption a PDF is named "Transaction.pdf".
    if (action == TJournalPrintAction::Pdf || action == TJournalPrintAction::Jpeg) {
        QString folder = frmMain ? frmMain->GetDesktopFolder()
                                 : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        if (folder.isEmpty())
            folder = QDir::homePath();
        // The caption carries a code the user named: it is cleaned to one file name in that folder.
        QString name = CleanFileName(btnBatch->text()).replace(QLatin1Char('/'), QLatin1Char('_'));
        if (name.trimmed().isEmpty())
            name = QStringLiteral("Transaction");
        path = QDir(folder).filePath(
            name + (action == TJournalPrintAction::Pdf ? QStringLiteral(".pdf") : QStringLiteral(".jpg")));
    }
    // Created at the first print and kept in the window for the later ones.
    if (!FPrint)
        FPrint = std::make_unique<TJournalPrint>();
    const QString failure = RunJournalPrint(*FPrint, Db(), batchId, setup, action, path);
    if (!failure.isEmpty())
        Say(failure);
}

// Lists the payments made for the shown declaration. With no payment row in PAID2 it returns in
// silence; if a row exists but DeclarationPayments finds none to list, the user is told. A single
// payment is marked to be opened at once instead of being offered in a list.
void TfrmTaxDeclaration::ShowTaxPayments()
{
    const int id = ShownDeclarationId();
    if (id == 0 ||
        !Db().ExecuteScalar(QStringLiteral("SELECT ID FROM PAID2 WHERE PARENTID = ? AND MODULE = 'D'"), {id})
             .isValid())
        return;
    TLinkedDocumentsRequest request;
    try {
        request.Rows = DeclarationPayments(Db(), id);
    } catch (const Exception&) {
        return; // the list is a convenience: a failing read shows nothing
    }
    if (request.Rows.empty()) {
        Say(T(QLatin1String(TaxObligationText::NoPayments)));
        return;
    }
    if (!ShowLinkedDocuments)
        return;
    request.Caption = T(QLatin1String(DeclarationClosingText::PaymentsCaption));
    request.CallerKind = QLatin1String(DeclarationClosingText::CallerKind);
    request.OpenAtOnce = request.Rows.size() == 1;
    ShowLinkedDocuments(request);
}

void TfrmTaxDeclaration::cxRowsCellClick()
{
    // Works while browsing, where the query in ShowLines supplies the PAID column.
    if (Editing() || !qLines->Active() || qLines->IsEmpty())
        return;
    if (!qLines->FieldByName(QStringLiteral("PAID"))->AsString().trimmed().isEmpty())
        ShowTaxPayments();
}

// Runs after the save is complete, so the answer has no effect on the declaration. Without Data
// there is no address to open.
void TfrmTaxDeclaration::OfferTaxOfficePage()
{
    const int answer =
        TModalHub::MessageDlg(T(QLatin1String(DeclarationSaveText::IrsQuestion)), TMsgDlgType::mtConfirmation,
                              mbYes | mbNo, T(QStringLiteral("Question")));
    if (answer != mrYes || !Data)
        return;
    const QString address =
        Data->TranslateText(QStringLiteral("URL_IRS_DECLARATION"), QStringLiteral("#SYSTEM#")).trimmed();
    // A text of the language table: only a web address is opened, never a file or a program.
    if (TaxOfficeAddressAllowed(address) && OpenAddress)
        OpenAddress(QUrl(address, QUrl::StrictMode));
}

void TfrmTaxDeclaration::btnOpenClick()
{
    // A running edit has to be saved or given up before another declaration can be picked from the
    // list.
    if (Editing() && !LeaveEdit())
        return;
    List().Show();
}

void TfrmTaxDeclaration::btnPrevClick()
{
    if (Editing() || !tblDeclarations->Active() || tblDeclarations->RecNo() <= 1)
        return;
    tblDeclarations->Prior();
    viewmode();
    // The declarations were read earlier, but the lines are read at each move. A declaration
    // without lines is therefore taken as one that another user has removed, and the whole list is
    // read again.
    if (!tblDeclarations->IsEmpty() && qLines->IsEmpty()) {
        Say(T(QStringLiteral(
            "Declarations have been changed by another user. Click OK to refresh your database")));
        ReadDeclarations();
        viewmode();
    }
}

void TfrmTaxDeclaration::btnNextClick()
{
    if (Editing() || !tblDeclarations->Active() || tblDeclarations->RecNo() >= tblDeclarations->RecordCount())
        return;
    tblDeclarations->Next();
    viewmode();
    if (!tblDeclarations->IsEmpty() && qLines->IsEmpty()) {
        Say(T(QStringLiteral(
            "Declarations have been changed by another user. Click OK to refresh your database")));
        ReadDeclarations();
        viewmode();
    }
}

// Handles Tab and Enter in the last visible column during an edit. With five lines, the key on row
// 2 goes to row 3, while on row 4 it gives 5 >= 5 and asks for a new line. Shift or Ctrl, another
// column, or browsing leaves the key to the grid.
bool TfrmTaxDeclaration::cxRowsLastColumnKey(const QKeyEvent* key)
{
    const bool move =
        key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!move || key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier) || !Editing())
        return false;
    TGridColumn* last = nullptr;
    // The loop runs on to the end, so last becomes the rightmost visible column. It cannot be a
    // fixed one, since the formula column is shown or hidden by method.
    for (TGridColumn* column : cxRows->Columns())
        if (column->Visible())
            last = column;
    if (!last || cxRows->FocusedColumn() != last)
        return false;
    // Past the last column: the next line, or a new one after the last.
    cxRows->PostEditor();
    const int row = cxRows->FocusedRow();
    if (row + 1 >= qLines->RecordCount())
        btnInsertRowClick();
    else
        cxRows->FocusFirstColumn(row + 1);
    return true;
}

// Rows can be added just under the formula method. Without it a key in the last column of the last
// line comes here as well and changes nothing.
void TfrmTaxDeclaration::btnInsertRowClick()
{
    if (!Editing() || !FormulaMethod)
        return;
    const int id = InsertDeclarationLineAfter(Db(), CurrentLineId());
    ShowLines();
    FocusLine(id);
}

void TfrmTaxDeclaration::btnDelRowClick()
{
    if (!Editing() || !FormulaMethod)
        return;
    // The last remaining line cannot be deleted, so the declaration keeps at least one.
    if (qLines->RecordCount() <= 1)
        return;
    const int answer = TModalHub::MessageDlg(
        T(QStringLiteral("Are you sure you want to delete selected record?")), TMsgDlgType::mtConfirmation,
        mbYes | mbCancel, T(QStringLiteral("Confirmation...")));
    if (answer != mrYes)
        return;
    DeleteDeclarationLine(Db(), CurrentLineId());
    ShowLines();
}

void TfrmTaxDeclaration::btnUpClick()
{
    if (!Editing() || !FormulaMethod)
        return;
    // The id stays the same while the line's place changes, so it finds the line again after
    // ShowLines.
    const int id = CurrentLineId();
    MoveDeclarationLine(Db(), id, -1);
    ShowLines();
    FocusLine(id);
}

void TfrmTaxDeclaration::btnDownClick()
{
    if (!Editing() || !FormulaMethod)
        return;
    const int id = CurrentLineId();
    MoveDeclarationLine(Db(), id, 1);
    ShowLines();
    FocusLine(id);
}

// Opens the accounts dialog for a line whose Condition1 is 1. Afterwards the line is recomputed
// and shown again, however the dialog was closed, because its total depends on the accounts stored
// with it.
void TfrmTaxDeclaration::cxRowsAccountsButtonPropertiesButtonClick()
{
    if (!Editing() || qLines->IsEmpty() ||
        qLines->FieldByName(QStringLiteral("Condition1"))->AsInteger() != 1)
        return;
    const int lineId = CurrentLineId();
    {
        TfrmTaxDeclAccounts dialog(this, Db(), lineId, OffendingAccountId > 0 ? OffendingAccountId : 0);
        // Called before the dialog runs, so that its list already stands on the right account when
        // it opens.
        dialog.FormShow();
        TModalHub::RunModal(dialog);
    }
    // The refused account serves for one opening; after that the dialog picks its own row again.
    OffendingAccountId = 0;
    const auto header = Db().ExecuteRows(
        QStringLiteral("SELECT STARTDATE, ENDDATE FROM memory.MTAXDECLARATION ORDER BY ID LIMIT 1"));
    if (!header.empty())
        RecomputeLineAccounts(Db(), lineId, TaxDeclDateOf(header.front().value(0)),
                              TaxDeclDateOf(header.front().value(1)), Country);
    ShowLines();
    FocusLine(lineId);
}

// Expands the formula in Protsessor and puts the result back in its place. During an edit the
// dates and the closing batch come from the working copy, and otherwise from the declaration
// shown.
void TfrmTaxDeclaration::asendaprotsessorClick()
{
    const auto header =
        Editing() ? Db().ExecuteRows(QStringLiteral(
                        "SELECT STARTDATE, ENDDATE, BatchID FROM memory.MTAXDECLARATION ORDER BY ID LIMIT 1"))
                  : std::vector<QVariantList>{};
    TDeclarationFormulaContext context;
    if (!header.empty()) {
        context.Begin = TaxDeclDateOf(header.front().value(0));
        context.End = TaxDeclDateOf(header.front().value(1));
        context.ClosingBatchId = header.front().value(2).toInt();
    } else if (ShownDeclarationId() != 0) {
        context.Begin = TaxDeclDateOf(tblDeclarations->FieldByName(QStringLiteral("STARTDATE"))->AsString());
        context.End = TaxDeclDateOf(tblDeclarations->FieldByName(QStringLiteral("ENDDATE"))->AsString());
        context.ClosingBatchId = tblDeclarations->FieldByName(QStringLiteral("BatchID"))->AsInteger();
    }
    const bool lines = qLines->Active() && !qLines->IsEmpty();
    context.CurrentLineNo = lines ? qLines->FieldByName(QStringLiteral("LINENO"))->AsString() : QString();
    const QVariant parent = lines ? qLines->FieldByName(QStringLiteral("PARENTID"))->Value() : QVariant();
    // Finds a line's total by its number within the same declaration. An empty result means that
    // there is no such line, which differs from a line whose total is empty. The parent id is
    // captured by value, so it stays fixed while the formula is expanded.
    context.LineTotal = [this, parent](const QString& lineNo) -> std::optional<QString> {
        const auto rows = Db().ExecuteRows(
            QStringLiteral(
                "SELECT TOTALSUM FROM memory.MTAXDECLARATION_DETAILS WHERE LINENO = ? AND PARENTID = ?"),
            {lineNo, parent});
        if (rows.empty())
            return std::nullopt;
        return rows.front().value(0).toString();
    };
    context.LineNotFound = [this](const QString& lineNo) {
        TModalHub::ShowMessage(
            Data ? Data->TranslateText(QStringLiteral("Line not found:"), QStringLiteral("TaxDeclaration")) +
                       QLatin1Char(' ') + lineNo
                 : lineNo);
    };
    if (kontrollaruanne == QLatin1String("YES"))
        context.CollectedAccounts = &CollectedAccounts;
    const TFormulaExpansion expansion = ExpandDeclarationFormula(Db(), Protsessor->text(), context);
    // An error noted earlier is kept even if this formula succeeds. EndEdit and the start of the
    // next save clear it.
    SaveError = SaveError || expansion.Failed;
    Protsessor->setText(expansion.Text);
}

void TfrmTaxDeclaration::FormCloseQuery(bool& canClose)
{
    // LeaveFormView is asked first. When it returns true it has used the request itself, so the
    // window stays open and no question about saving is asked.
    if (LeaveFormView && LeaveFormView()) {
        canClose = false;
        return;
    }
    if (Editing() && !LeaveEdit())
        canClose = false;
}

// Returns true when the edit is over and the caller may go on. After Save that needs both the edit
// ended and no error noted, since a refused save leaves the edit open. Cancel returns false and
// changes nothing.
bool TfrmTaxDeclaration::LeaveEdit()
{
    switch (AskToSaveChanges([this](const QString& text) { return T(text); })) {
    case TSaveChangesAnswer::Save:
        btnSaveClick();
        return !Editing() && !SaveError;
    case TSaveChangesAnswer::DontSave:
        EndEdit();
        viewmode();
        return true;
    case TSaveChangesAnswer::Cancel:
        break;
    }
    return false;
}

void TfrmTaxDeclaration::FormClose(TCloseAction& action)
{
    (void)action;
    // Normally EndEdit has released the lock by now. This covers a close that did not pass through
    // it, so the declaration does not stay locked.
    if (Lock->Locked())
        Lock->Release();
    // These working tables are dropped with the window. KD_tmp_excludeAccounts is built again by
    // the next New or Edit.
    if (Data && Data->database)
        for (const char* table : {"KD_tmp_excludeAccounts", "KD_tmp_calcAccounts1", "tobeexcludedin32",
                                  "KDSummary", "KDDetails", "KDRepDetails"})
            DropMemoryTable(Data->database, QLatin1String(table));
}
