/*
 * Shows Polish VAT-7 declarations one at a time and lets the user create, edit, save, delete and
 * browse them. Stored declarations are copied into the in-memory table behind tblDeclarations, to
 * which the header and the form's amount editors are bound. While editing, CurrentRow reads the
 * working row back as a TDeclarationPL, the line formulas run on it and ShowRow writes it out
 * again; the stored books change only in the save and delete handlers. FEditing divides the window
 * into a viewing and an editing state, switched by SetViewMode and SetEditMode. Layout has to be
 * loaded before SetEditMode, which reads from it which positions may be typed, and editing a
 * stored declaration also holds Lock until EndEdit.
 */
#include "tax/fTaxDeclarationPL.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/fUserLogin.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "app/uSettings.h"
#include "ledger/uTaxObligations.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReport.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uModalHub.h"
#include "tax/fAddFirstTaxDeclaration.h"
#include "tax/fTaxDeclarationOpenPL.h"
#include "tax/fTaxDeclaration_Message.h"
#include "tax/uDeclarationDefinitions.h"
#include "tax/fDeclarationWindowEditor.h"
#include "app/uMainRoutines.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Points to the window constructed last. The destructor clears it only when it still points to the
// window being destroyed.
TfrmTaxDeclarationPL* frmTaxDeclarationPL = nullptr;

namespace {

// The section T() looks texts up in. The header captions and the permission messages pass other
// sections explicitly.
const char* const Vat7PLSection = "TaxDeclarationPL";

// Lets code outside the window bring up or repaint a declaration. Neither call disturbs a running
// edit, and both check that there is a window.
class TTaxDeclarationPLEditor : public TDeclarationWindowEditor<TfrmTaxDeclarationPL> {
public:
    TTaxDeclarationPLEditor() : TDeclarationWindowEditor(frmTaxDeclarationPL) {}
    // Searches by BATCHID, not by declaration id. False means that there is no window, that an
    // edit is running or that no row matches; in the last case the list has still been reloaded.
    bool Locate(int batchId) override
    {
        TfrmTaxDeclarationPL* w = Window();
        if (!w || w->Editing())
            return false;
        // Reloading first makes a declaration found that was stored after the list was last read.
        w->LoadDeclarations();
        if (!w->tblDeclarations->Locate(QStringLiteral("BATCHID"), batchId))
            return false;
        // The header, the batch button and the Previous and Next buttons follow the current row
        // only when they are set again.
        w->SetViewMode();
        return true;
    }
    // Reads nothing from the stored declarations: it only derives the buttons and the header again
    // from the row already shown.
    void Refresh() override
    {
        if (TfrmTaxDeclarationPL* w = Window())
            if (!w->Editing())
                w->SetViewMode();
    }
};

// A row of the VAT-7 (14) form as the window shows it: its caption and the positions of its tax base
// and tax columns (0: none).
struct TVat7PLFormRow {
    // UTF-8 text; BuildLayout converts it with fromUtf8, which the Polish letters depend on.
    const char* Caption;
    // Position n is bound to the field LineNo<n> and its editor is kept in Editors[n - 1], so
    // position 15 is LineNo15 and Editors[14].
    int Base;
    int Tax;
};

// Section captions have no positions.
const TVat7PLFormRow Vat7PLFormRows[] = {
    {"C. ROZLICZENIE PODATKU NALEŻNEGO", 0, 0},
    {"1. Dostawa towarów oraz świadczenie usług na terytorium kraju, zwolnione od podatku", 10, 0},
    {"2. Dostawa towarów oraz świadczenie usług poza terytorium kraju", 11, 0},
    {"2a. w tym świadczenie usług, o których mowa w art.100 ust.1 pkt 4 ustawy", 12, 0},
    {"3. Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 0%", 13, 0},
    {"3a. w tym dostawa towarów, o której mowa w art.129 ustawy", 14, 0},
    {"4. Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 3% albo 5%", 15, 16},
    {"5. Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 7% albo 8%", 17, 18},
    {"6. Dostawa towarów oraz świadczenie usług na terytorium kraju, opodatkowane stawką 22% albo 23%", 19,
     20},
    {"7. Wewnątrzwspólnotowa dostawa towarów", 21, 0},
    {"8. Eksport towarów", 22, 0},
    {"9. Wewnątrzwspólnotowe nabycie towarów", 23, 24},
    {"10. Import towarów podlegający rozliczeniu zgodnie z art.33a ustawy", 25, 26},
    {"11. Import usług", 27, 28},
    {"11a. w tym nabycie od podatników podatku od wartości dodanej usług, do których stosuje się art.28b "
     "ustawy",
     29, 30},
    {"12. Dostawa towarów oraz świadczenie usług, dla których podatnikiem jest nabywca", 31, 32},
    {"13. Kwota podatku należnego od towarów i usług objętych spisem z natury", 0, 33},
    {"14. Zwrot odliczonej lub zwróconej kwoty wydanej na zakup kas rejestrujących", 0, 34},
    {"Razem:", 35, 36},
    {"D. ROZLICZENIE PODATKU NALICZONEGO", 0, 0},
    {"D.1. PRZENIESIENIA", 0, 0},
    {"Kwota nadwyżki z poprzedniej deklaracji", 0, 37},
    {"Kwota podatku naliczonego z tytułu spisu z natury", 0, 38},
    {"D.2. NABYCIE TOWARÓW I USŁUG ORAZ PODATEK NALICZONY Z UWZGLĘDNIENIEM KOREKT", 0, 0},
    {"Nabycie towarów i usług zaliczanych u podatnika do środków trwałych", 39, 40},
    {"Nabycie towarów i usług pozostałych", 41, 42},
    {"D.3. PODATEK NALICZONY - DO ODLICZENIA (w zł)", 0, 0},
    {"Korekta podatku naliczonego od nabycia środków trwałych", 0, 43},
    {"Korekta podatku naliczonego od pozostałych nabyć", 0, 44},
    {"Razem kwota podatku naliczonego do odliczenia", 0, 45},
    {"E. ROZLICZENIE PODATKU NALICZONEGO", 0, 0},
    {"Kwota wydana na zakup kas rejestrujących, do odliczenia w danym okresie rozliczeniowym", 0, 46},
    {"Kwota podatku objęta zaniechaniem poboru", 0, 47},
    {"Kwota podatku podlegającego wpłacie do urzędu skarbowego", 0, 48},
    {"Kwota wydana na zakup kas rejestrujących, przysługująca do zwrotu w danym okresie rozliczeniowym", 0,
     49},
    {"Nadwyżka podatku naliczonego nad należnym", 0, 50},
    {"Kwota do zwrotu na rachunek bankowy wskazany przez podatnika", 0, 51},
    {"w tym kwota do zwrotu w terminie: 25 dni, 60 dni, 180 dni", 52, 53},
    {"", 0, 54},
    {"Kwota do przeniesienia na następny okres rozliczeniowy", 0, 55},
};

} // namespace

// The adapter is created on the first call and the same object is returned from then on.
TDocumentEditor* TfrmTaxDeclarationPL::DocumentEditor()
{
    static TTaxDeclarationPLEditor editor;
    return &editor;
}

// The order matters: the table and its data source come before the controls bound to them, and the
// rows are loaded last, because SetViewMode touches the buttons, labels and editors.
TfrmTaxDeclarationPL::TfrmTaxDeclarationPL(QWidget* owner)
    : TForm(owner, QStringLiteral("frmTaxDeclarationPL"))
{
    frmTaxDeclarationPL = this;
    SetCaption(T(QStringLiteral("Tax Declaration")));
    Lock = new TDocumentLock(QLatin1String(LockKind::Declaration), Data ? Data->database : nullptr, this);
    // What the lock has to tell the user goes to the same message window as the form's own
    // messages.
    Lock->ShowMessage = [this](const QString& text) { Say(text); };

    tblDeclarations = new TMemTable(QLatin1String(PolishDeclarationTable), this);
    // A memory table that already exists is reused; LoadDeclarations empties it before filling it.
    if (!tblDeclarations->Exists())
        tblDeclarations->CreateTable(PolishDeclarationTableDef());
    // The list's order: the latest period first.
    tblDeclarations->SetIndexFieldNames(QStringLiteral("STARTDATE DESC"));
    // BuildLayout and the header controls bind to this source, so it has to exist before them.
    srcDeclarations = new TDataSource(tblDeclarations, this);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btnNew = DeclarationBarButton(this, bar, "btnNew", T(QStringLiteral("New")), [this] { btnNewClick(); });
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
    btnPrint = DeclarationBarButton(this, bar, "btnPrint", T(QStringLiteral("Print")),
                                    [this] { btnPrintClick(false); });
    auto* printMenu = new QMenu(btnPrint);
    mnuDeclarationToPDF =
        printMenu->addAction(T(QStringLiteral("Declaration As PDF")), this, [this] { btnPrintClick(true); });
    btnPrint->setMenu(printMenu);
    // Only the arrow part opens the menu; a click on the button itself still runs
    // btnPrintClick(false).
    btnPrint->setPopupMode(QToolButton::MenuButtonPopup);
    // Created without a caption: ShowCurrentHeader fills it with the BATCHINFO of the current row.
    btnBatch = DeclarationBarButton(this, bar, "btnBatch", QString(),
                                    [this] { btnBatchClick(TJournalPrintAction::Preview); });
    auto* batchMenu = new QMenu(btnBatch);
    mnuPrintBatch = batchMenu->addAction(T(QStringLiteral("Print")), this,
                                         [this] { btnBatchClick(TJournalPrintAction::PrintNow); });
    mnuPrintBatchAsPDF = batchMenu->addAction(T(QStringLiteral("Save As PDF")), this,
                                              [this] { btnBatchClick(TJournalPrintAction::Pdf); });
    btnBatch->setMenu(batchMenu);
    // As with btnPrint, the button keeps its own action, the preview, and the arrow offers
    // printing and PDF.
    btnBatch->setPopupMode(QToolButton::MenuButtonPopup);
    btnHelp =
        DeclarationBarButton(this, bar, "btnHelp", T(QStringLiteral("Help")), [this] { btnHelpClick(); });
    btnSettings = DeclarationBarButton(this, bar, "btnSettings", T(QStringLiteral("Settings")),
                                       [this] { btnSettingsClick(); });
    bar->addStretch();
    layout->addLayout(bar);

    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    pnlHeader->setAutoFillBackground(true);
    auto* header = new QHBoxLayout(pnlHeader);
    header->addWidget(new QLabel(T(QStringLiteral("Period:")), pnlHeader));
    dateBegin = new TDBDateEdit(pnlHeader, QStringLiteral("dateBegin"));
    dateBegin->SetDataSource(srcDeclarations);
    dateBegin->SetDataField(QStringLiteral("STARTDATE"));
    dateBegin->SetReadOnly(true);
    dateEnd = new TDBDateEdit(pnlHeader, QStringLiteral("dateEnd"));
    dateEnd->SetDataSource(srcDeclarations);
    dateEnd->SetDataField(QStringLiteral("ENDDATE"));
    header->addWidget(dateBegin);
    header->addWidget(dateEnd);
    lblTotalSum = new QLabel(T(QStringLiteral("VAT to be paid:")), pnlHeader);
    lblTotalSum->setObjectName(QStringLiteral("lblTotalSum"));
    header->addWidget(lblTotalSum);
    edtTotalSum = new TDBNumberEdit(pnlHeader, QStringLiteral("edtTotalSum"));
    edtTotalSum->DisplayFormat = QStringLiteral(",0.00;-,0.00");
    edtTotalSum->SetDataSource(srcDeclarations);
    edtTotalSum->SetDataField(QStringLiteral("TOTALSUM"));
    edtTotalSum->setReadOnly(true);
    header->addWidget(edtTotalSum);
    lblPaid = new QLabel(T(QStringLiteral("Paid:")), pnlHeader);
    lblPaid->setObjectName(QStringLiteral("lblPaid"));
    header->addWidget(lblPaid);
    edtPaid = new TDBNumberEdit(pnlHeader, QStringLiteral("edtPaid"));
    edtPaid->DisplayFormat = QStringLiteral(",0.00;-,0.00");
    edtPaid->SetDataSource(srcDeclarations);
    edtPaid->SetDataField(QStringLiteral("ALREADYPAID"));
    edtPaid->setReadOnly(true);
    edtPaid->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    header->addWidget(edtPaid);
    // The click area over the paid amount: a link to the payments.
    paintbox = new QLabel(edtPaid);
    paintbox->setObjectName(QStringLiteral("paintbox"));
    paintbox->setCursor(Qt::PointingHandCursor);
    paintbox->setToolTip(T(QStringLiteral("Click here to navigate to payments")));
    // The same filter watches both controls for different events: the label for the mouse release,
    // the edit for size changes that the label has to follow.
    paintbox->installEventFilter(this);
    edtPaid->installEventFilter(this);
    // The "#" target leads nowhere; it only makes the label emit linkActivated. The caption is
    // escaped because it is placed inside HTML.
    lblMonitoringReport = new QLabel(
        QStringLiteral("<a href=\"#\">%1</a>").arg(T(QStringLiteral("Monitoring Report")).toHtmlEscaped()),
        pnlHeader);
    lblMonitoringReport->setObjectName(QStringLiteral("lblMonitoringReport"));
    connect(lblMonitoringReport, &QLabel::linkActivated, this, [this] { lblMonitoringReportClick(); });
    header->addWidget(lblMonitoringReport);
    header->addStretch();
    layout->addWidget(pnlHeader);

    Tab_vat7_14 = new QWidget(this);
    Tab_vat7_14->setObjectName(QStringLiteral("Tab_vat7_14"));
    auto* tab = new QVBoxLayout(Tab_vat7_14);
    ScrollBox_vat7_14 = new QScrollArea(Tab_vat7_14);
    ScrollBox_vat7_14->setObjectName(QStringLiteral("ScrollBox_vat7_14"));
    // The panel follows the width of the scroll area, so the word-wrapped captions can use the
    // width there is.
    ScrollBox_vat7_14->setWidgetResizable(true);
    Panel_vat7_14 = new QWidget;
    Panel_vat7_14->setObjectName(QStringLiteral("Panel_vat7_14"));
    BuildLayout(Panel_vat7_14);
    ScrollBox_vat7_14->setWidget(Panel_vat7_14);
    tab->addWidget(ScrollBox_vat7_14);
    layout->addWidget(Tab_vat7_14, 1);
    resize(900, 700);

    // Without a database there is nothing to load, but SetViewMode below still runs to open the
    // table and set the buttons.
    if (Data && Data->database)
        LoadDeclarations();
    SetViewMode();
}

TfrmTaxDeclarationPL::~TfrmTaxDeclarationPL()
{
    if (frmTaxDeclarationPL == this)
        frmTaxDeclarationPL = nullptr;
}

// Turns each entry of Vat7PLFormRows into one grid row. The entry with positions 15 and 16 gives
// the caption in column 0, "15." and its editor in columns 1 and 2, and "16." and its editor in
// columns 3 and 4. A missing position leaves its two columns empty.
void TfrmTaxDeclarationPL::BuildLayout(QWidget* panel)
{
    auto* grid = new QGridLayout(panel);
    int line = 0;
    // Makes the bound editor of position n. It starts disabled, since only SetEditMode opens
    // positions, and the event filter gives it the Enter key and the recalculation on leaving.
    const auto editor = [this, panel](int n) {
        auto* e = new TDBNumberEdit(panel, QStringLiteral("edt%1_vat7_14").arg(n));
        // Whole złoty.
        e->DisplayFormat = QStringLiteral("0;-0");
        e->SetDataSource(srcDeclarations);
        e->SetDataField(QStringLiteral("LineNo%1").arg(n));
        e->setEnabled(false);
        e->installEventFilter(this);
        // The form's rows start at position 10, so positions 1 to 9 get no editor here. That is
        // why loops over Editors test for null.
        Editors[size_t(n - 1)] = e;
        return e;
    };
    for (const TVat7PLFormRow& row : Vat7PLFormRows) {
        auto* caption = new QLabel(QString::fromUtf8(row.Caption), panel);
        caption->setWordWrap(true);
        // Headings are recognised by having no position at all, not by their text: the row with
        // the empty caption has position 54 and gets an editor.
        if (row.Base == 0 && row.Tax == 0) {
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
            grid->addWidget(caption, line++, 0, 1, 5);
            continue;
        }
        grid->addWidget(caption, line, 0);
        if (row.Base > 0) {
            grid->addWidget(new QLabel(QString::number(row.Base) + QLatin1Char('.'), panel), line, 1);
            grid->addWidget(editor(row.Base), line, 2);
        }
        if (row.Tax > 0) {
            grid->addWidget(new QLabel(QString::number(row.Tax) + QLatin1Char('.'), panel), line, 3);
            grid->addWidget(editor(row.Tax), line, 4);
        }
        ++line;
    }
    grid->setColumnStretch(0, 1);
    // Tab order by position.
    QWidget* previous = nullptr;
    // Editors is indexed by position, so walking it gives the order of the numbers whatever the
    // order of the grid rows.
    for (TDBNumberEdit* e : Editors) {
        if (!e)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, e);
        previous = e;
    }
}

// Needs Data and its database to be set, as nothing is checked here; the constructor and FormClose
// test both before they touch the tables.
TDatabase& TfrmTaxDeclarationPL::Db() const
{
    return *Data->database;
}

// Without Data the text comes back untranslated, so captions can be built before any data is
// available.
QString TfrmTaxDeclarationPL::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QLatin1String(Vat7PLSection)) : text;
}

void TfrmTaxDeclarationPL::Say(const QString& text) const
{
    ShowInMessageWindow(text);
}

QString TfrmTaxDeclarationPL::UserName() const
{
    return frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
}

// Only the value "-" denies changes. Any other value, an empty one included, permits them, and so
// does having no login form.
bool TfrmTaxDeclarationPL::MayChange() const
{
    return !(frmUserLogin && frmUserLogin->UserValue(QStringLiteral("DECLARATIONSE")) == QLatin1String("-"));
}

// The list window is created on first use. Until then FList is null, so code that merely updates
// the list tests FList instead of calling this.
TfrmTaxDeclarationOpenPL& TfrmTaxDeclarationPL::List()
{
    if (!FList)
        FList = new TfrmTaxDeclarationOpenPL(*this);
    return *FList;
}

// The result 0 has two meanings: there is no current row, or the current row is a new declaration
// that has not been stored yet.
int TfrmTaxDeclarationPL::CurrentDeclarationId() const
{
    return tblDeclarations->Active() && !tblDeclarations->IsEmpty()
               ? tblDeclarations->FieldByName(QStringLiteral("DECLARATIONID"))->AsInteger()
               : 0;
}

// Reads the row through the database and not from the dataset's fields, which is why a pending
// edit is posted to the memory table first; otherwise the value just typed would be missed. With
// no matching row the result is an empty declaration.
TDeclarationPL TfrmTaxDeclarationPL::CurrentRow()
{
    if (tblDeclarations->Active())
        tblDeclarations->CheckBrowseMode();
    const int id = CurrentDeclarationId();
    return ReadPolishWorkingRow(Db(), id).value_or(TDeclarationPL{});
}

// An id that is not in the list moves to the first row, which is the latest period in the table's
// order.
void TfrmTaxDeclarationPL::LocateDeclaration(int declarationId)
{
    if (!tblDeclarations->Locate(QStringLiteral("DECLARATIONID"), declarationId))
        tblDeclarations->First();
}

// Puts a computed or reloaded declaration on screen. A pending edit is posted before the row is
// written, so that it cannot be posted over the new values later. The write bypasses the dataset,
// so the dataset is refreshed and then moved back to the row.
void TfrmTaxDeclarationPL::ShowRow(const TDeclarationPL& row)
{
    if (tblDeclarations->Active())
        tblDeclarations->CheckBrowseMode();
    WritePolishWorkingRow(Db(), row);
    if (tblDeclarations->Active())
        tblDeclarations->Refresh();
    else
        tblDeclarations->Open();
    LocateDeclaration(row.Id);
}

// Replaces the whole working table with the stored declarations. A pending edit is cancelled, not
// posted, because its row is about to be deleted.
void TfrmTaxDeclarationPL::LoadDeclarations()
{
    if (tblDeclarations->Active())
        tblDeclarations->Cancel();
    tblDeclarations->Close();
    Db().Execute(QStringLiteral("DELETE FROM memory.%1").arg(QLatin1String(PolishDeclarationTable)));
    int latest = 0;
    // The leading :: selects the free function that reads the stored declarations; without it the
    // name would mean this method.
    for (const TDeclarationPL& row : ::LoadDeclarations(Db())) {
        WritePolishWorkingRow(Db(), row);
        // With ids 3, 7 and 5 the result is 7, wherever the order by start date puts that row.
        // With no declarations it stays 0.
        latest = std::max(latest, row.Id);
    }
    tblDeclarations->Open();
    // The current row is the last one loaded: the highest id.
    LocateDeclaration(latest);
}

// Reads the whole row again, not just the paid amount. A new declaration has nothing stored to
// read, and one that no longer exists leaves the display as it is.
void TfrmTaxDeclarationPL::RefreshAlreadyPaid()
{
    const int id = CurrentDeclarationId();
    if (id == 0)
        return;
    if (std::optional<TDeclarationPL> stored = ReloadDeclaration(Db(), id))
        ShowRow(*stored);
}

// RecNo counts from 1: of three rows the first allows only Next, the last only Previous. During an
// edit it returns at once, so both buttons stay as SetEditMode left them.
void TfrmTaxDeclarationPL::SetPrevNext()
{
    if (FEditing)
        return;
    const bool any = tblDeclarations->Active() && !tblDeclarations->IsEmpty();
    btnPrev->setEnabled(any && tblDeclarations->RecNo() > 1);
    btnNext->setEnabled(any && tblDeclarations->RecNo() < tblDeclarations->RecordCount());
}

// The sign of the total chooses the wording. A total of -150 reads as a prepayment with
// "Received:", while 0 counts as an amount to pay with "Paid:". With no row the total is taken as
// 0 and the batch caption is empty.
void TfrmTaxDeclarationPL::ShowCurrentHeader()
{
    const bool any = tblDeclarations->Active() && !tblDeclarations->IsEmpty();
    const double total = any ? tblDeclarations->FieldByName(QStringLiteral("TOTALSUM"))->AsFloat() : 0;
    // These captions come from the section "TaxDeclaration", not from the one T() uses.
    const auto listText = [](const char* text) {
        return Data ? Data->TranslateText(QLatin1String(text), QStringLiteral("TaxDeclaration"))
                    : QString::fromLatin1(text);
    };
    lblTotalSum->setText(total >= 0 ? listText("VAT To Pay:") : listText("VAT Prepayment:"));
    lblPaid->setText(total >= 0 ? listText("Paid:") : listText("Received:"));
    const bool red =
        any && tblDeclarations->FieldByName(QStringLiteral("REDBATCH"))->AsString() == QLatin1String("X");
    pnlHeader->setProperty("redbatch", red);
    // The #pnlHeader selector keeps the background on the panel itself, so the edits and labels
    // inside it don't inherit it.
    pnlHeader->setStyleSheet(
        red ? QStringLiteral("#pnlHeader { background: rgb(255, 202, 202); }")
            : QStringLiteral("#pnlHeader { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 white, "
                             "stop:1 rgb(211, 211, 211)); }"));
    btnBatch->setText(any ? tblDeclarations->FieldByName(QStringLiteral("BATCHINFO"))->AsString()
                          : QString());
}

// Ends the editing state on screen but does not release the lock; that is EndEdit's work.
// CheckBrowseMode posts a pending edit, so a caller that wants to drop changes has to cancel the
// dataset first.
void TfrmTaxDeclarationPL::SetViewMode()
{
    // Has to come before SetPrevNext below, which does nothing while FEditing is set.
    FEditing = false;
    if (!tblDeclarations->Active())
        tblDeclarations->Open();
    else
        tblDeclarations->CheckBrowseMode();
    const int rows = tblDeclarations->RecordCount();
    // A first setting for Previous and Next: with a single row both are enabled here, and
    // SetPrevNext then disables both.
    for (QToolButton* b : {btnNext, btnPrev, btnDelete, btnEdit})
        b->setEnabled(rows > 0);
    lblMonitoringReport->show();
    for (QToolButton* b : {btnNew, btnOpen, btnSettings})
        b->setEnabled(true);
    btnSave->setEnabled(false);
    btnCancel->setEnabled(false);
    dateBegin->setEnabled(false);
    dateEnd->setEnabled(false);
    for (TDBNumberEdit* e : Editors)
        if (e)
            e->setEnabled(false);
    if (FList)
        FList->setEnabled(true);
    SetPrevNext();
    ShowCurrentHeader();
}

// Layout must already hold the line definitions of the declaration shown, since the loop at the
// end opens positions by it.
void TfrmTaxDeclarationPL::SetEditMode()
{
    FEditing = true;
    for (QToolButton* b : {btnEdit, btnNew, btnOpen, btnNext, btnPrev, btnDelete, btnSettings})
        b->setEnabled(false);
    btnSave->setEnabled(true);
    btnCancel->setEnabled(true);
    dateBegin->setEnabled(true);
    // The start date is enabled but read-only: it can take the focus but not a new value. The end
    // date is not restricted here.
    dateBegin->SetReadOnly(true);
    dateEnd->setEnabled(true);
    lblMonitoringReport->hide();
    // With the list disabled, the user cannot pick another declaration from it while this one is
    // being edited.
    if (FList)
        FList->setEnabled(false);
    // Only the positions the definition lets the user type.
    for (int n = 1; n <= PolishLineCount; ++n)
        if (TDBNumberEdit* e = Editors[size_t(n - 1)])
            e->setEnabled(Layout.Layout == 1 && Layout.Slots[size_t(n - 1)].CanEnter > 0);
}

namespace {

// The definitions of the installation's country; the message when they cannot be opened.
bool Vat7PLOpenDefinitions(TDatabase& definitions)
{
    try {
        OpenDeclarationDefinitions(definitions, Localization ? Localization->FormsFolder : QString());
        return true;
    } catch (const Exception& e) {
        // The user is told here, so a caller only has to undo its own steps, such as the lock
        // btnEditClick has taken.
        ShowInMessageWindow(e.Message());
        return false;
    }
}

} // namespace

// Settles the period, picks the definition valid for it, then creates the row, fills it and runs
// the line formulas. No lock is taken, because the declaration exists only in the working table
// until it is saved.
void TfrmTaxDeclarationPL::btnNewClick()
{
    if (FEditing)
        return;
    if (!MayChange()) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to add new document"),
                                QStringLiteral("Data")));
        return;
    }
    // The proposal starts from the beginning of the period that contains today and from the user's
    // stored period setting.
    TPolishPeriodProposal proposal =
        ProposeNextPeriod(Db(), GetPeriodBounds(Db(), Date()).Start,
                          GetUserSetting(Db(), QStringLiteral("taxdeclaration-period")));
    TDateTime begin = proposal.Begin;
    // The user is asked for a start date only when the proposal is marked as the first one;
    // otherwise the proposed date is used unasked.
    if (proposal.First) {
        TfrmAddFirstTaxDeclaration dialog(this);
        dialog.SetProposedDate(proposal.Begin);
        const int result = TModalHub::RunModal(dialog);
        // The dialog counts as abandoned only if both signs are missing: its own Result flag and
        // mrOk from the modal loop.
        if (!dialog.Result && result != mrOk)
            return;
        dialog.edtStartDateExit();
        begin = dialog.ChosenDate();
    }
    // From here on only this period counts. It is worked out again because the dialog may have
    // changed the start date.
    const TPolishPeriodProposal period = ChoosePolishPeriod(proposal, begin);
    TDatabase definitions;
    if (!Vat7PLOpenDefinitions(definitions))
        return;
    const int definitionId = PolishDefinitionFor(definitions, period.Begin, period.End);
    // Without a definition the declaration would have no layout and nothing to compute.
    if (definitionId == 0) {
        Say(T(QLatin1String(DeclarationPLText::NoDefinition)));
        return;
    }
    // The collector's account code is kept as a text of the section "#SYSTEM#", so it is read
    // through the translation call and trimmed.
    const QString collector =
        Data->TranslateText(QStringLiteral("VAT_ACCOUNT_CODE"), QStringLiteral("#SYSTEM#")).trimmed();
    TDeclarationPL row = NewPolishDeclaration(Db(), period, definitionId, collector);
    Layout = LoadLineDefinitions(definitions, definitionId);
    // The row is shown and edit mode entered before anything is computed, so that a failing
    // computation leaves an open edit that can be cancelled in the usual way.
    ShowRow(row);
    SetEditMode();
    try {
        ComputeFromDefinition(Db(), definitions, row);
    } catch (const Exception& e) {
        // The amounts so far stay; Cancel drops the new declaration.
        ShowRow(row);
        // The line formulas are skipped on this path; they run the next time the user leaves an
        // editor.
        Say(e.Message());
        return;
    }
    // Has to follow the computation, because the formulas work on the amounts it put into the row.
    EvaluateLineFormulas(Layout, row);
    ShowRow(row);
}

// Reads the stored declaration again before locking it, so a row deleted elsewhere is noticed
// while nothing is held. Once the lock is taken, each exit either releases it or leaves an edit
// open that ends in EndEdit.
void TfrmTaxDeclarationPL::btnEditClick()
{
    const int id = CurrentDeclarationId();
    if (FEditing || id == 0)
        return;
    if (!MayChange()) {
        Say(Data->TranslateText(QStringLiteral("You don't have the permission to edit documents"),
                                QStringLiteral("Data")));
        return;
    }
    // Taken from the row on screen, because a declaration that has been deleted can no longer
    // supply its date for the message.
    const QString beginText = dateBegin->Text();
    std::optional<TDeclarationPL> row = ReloadDeclaration(Db(), id);
    if (!row) {
        Say(T(QLatin1String(DeclarationSaveText::DeclarationFrom)) + QLatin1Char(' ') + beginText +
            QLatin1Char(' ') + T(QLatin1String(DeclarationSaveText::DeletedByOther)));
        LoadDeclarations();
        SetViewMode();
        return;
    }
    // A second workstation editing the same declaration is refused.
    if (!Lock->Lock(id, UserName()))
        return;
    TDatabase definitions;
    if (!Vat7PLOpenDefinitions(definitions)) {
        // The edit has not started yet, so Cancel could not free the lock later; it has to be
        // given back here.
        Lock->Release();
        return;
    }
    // Uses the definition stored with the declaration, not one chosen by period as for a new
    // declaration.
    Layout = LoadLineDefinitions(definitions, row->DefinitionId);
    ShowRow(*row);
    SetEditMode();
    // Recomputed from the journal every time; positions the summary does not give keep their value.
    try {
        ComputeFromDefinition(Db(), definitions, *row);
    } catch (const Exception& e) {
        // The edit stays open and locked with the amounts reached so far, until the user saves or
        // cancels.
        ShowRow(*row);
        Say(e.Message());
        return;
    }
    EvaluateLineFormulas(Layout, *row);
    // The total is derived from the lines, so it is set after the formulas. It is held in cents:
    // 123456 stands for 1234.56.
    row->TotalSumCents = ComputeDeclaredTotal(*row).TotalCents;
    ShowRow(*row);
}

// Recalculates the dependent lines after a value was typed: CurrentRow posts and reads it, the
// formulas run and ShowRow displays the result. The call arrives through a timer, so the edit may
// have ended in the meantime, which the check catches.
void TfrmTaxDeclarationPL::OnEditsExit()
{
    if (!FEditing)
        return;
    TDeclarationPL row = CurrentRow();
    EvaluateLineFormulas(Layout, row);
    ShowRow(row);
}

// FEditing is cleared first, so the edit is over even if releasing the lock throws. A new
// declaration holds no lock, hence the test.
void TfrmTaxDeclarationPL::EndEdit()
{
    FEditing = false;
    if (Lock->Locked())
        Lock->Release();
}

// Common ending of a successful save or delete, when a display error must no longer look like a
// failed operation. It ends the edit, runs the caller's update of the working table and, if that
// throws, rebuilds the table from the stored declarations. An id of 0 then selects the first row.
void TfrmTaxDeclarationPL::ShowStored(int declarationId, const std::function<void()>& update)
{
    try {
        EndEdit();
    } catch (const Exception& e) {
        // The books are written; a lock row that could not be removed goes stale by itself.
        qWarning().noquote() << "Releasing the declaration's edit lock failed:" << e.Message();
    }
    // The books are right already: a failure of the window's own table only makes it read them anew.
    try {
        update();
    } catch (const Exception& e) {
        qWarning().noquote() << "Showing the stored declarations failed, reading them again:" << e.Message();
        try {
            LoadDeclarations();
            LocateDeclaration(declarationId);
        } catch (const Exception& again) {
            Say(again.Message());
        }
    }
    SetViewMode();
}

// Up to the outcome check, a failure or refusal leaves the user in the open edit with the lock
// still held. After it the declaration is stored, and the display work goes through ShowStored.
void TfrmTaxDeclarationPL::btnSaveClick()
{
    if (!FEditing)
        return;
    // Clears the figures of an earlier save, so that a refused or failed one leaves no old results
    // in these fields.
    DeclaredTotal = 0;
    DecisiveLineNo = 0;
    OutputVat = 0;
    DecisiveDetailId = 0;
    TaxCollectorFound = false;
    TDeclarationPL row;
    int workingId = 0;
    TPolishSaveContext context;
    TDeclarationSaveResult result;
    try {
        row = CurrentRow();
        // Remembered before the save, because row.Id is used below as the id of the stored
        // declaration. A 0 here marks a declaration that was new.
        workingId = row.Id;
        context.User = UserName();
        // The base currency is the one that applies at the end of the declared period, not today.
        context.BaseCurrencyId = Data ? Data->GetBaseCurrencyId(row.End) : 0;
        context.Translate = [this](const QString& text) { return T(text); };
        if (Data)
            context.TaxesText = Data->TranslateText(QStringLiteral("Taxes"), QStringLiteral("Payment"));
        result = SavePolishDeclaration(Db(), row, Layout, context);
    } catch (const Exception& e) {
        // Nothing was kept; the edit and its lock stay.
        Say(e.Message());
        return;
    }
    if (result.Outcome != TDeclarationOutcome::Saved) {
        if (!result.Message.isEmpty())
            Say(result.Message);
        // A refusal can point to existing payments; they are listed so the user sees what stands
        // in the way.
        if (result.ShowPayments)
            ShowTaxPayments();
        return;
    }
    const TDeclaredTotalPL total = ComputeDeclaredTotal(row);
    // Cents are turned into currency units: 12345 becomes 123.45.
    DeclaredTotal = double(total.TotalCents) / 100;
    DecisiveLineNo = total.DecisiveLineNo;
    OutputVat = double(total.OutputVatCents) / 100;
    TaxCollectorFound = row.TaxId > 0;
    ShowStored(row.Id, [&] {
        // This lookup runs inside ShowStored, so an error in it is treated as a display problem of
        // a declaration that is already saved.
        if (DecisiveLineNo > 0)
            DecisiveDetailId =
                Db().ExecuteScalar(QStringLiteral("select ID from TAXDECLARATION_DETAILS where "
                                                  "PARENTID = ? and LINENO = ?"),
                                   {row.Id, QString::number(DecisiveLineNo)})
                    .toInt();
        // The working row of a new declaration still has id 0. Left in place, it would stand in
        // the list beside the same declaration under its stored id.
        if (workingId == 0)
            Db().Execute(QStringLiteral("DELETE FROM memory.%1 WHERE DECLARATIONID = 0")
                             .arg(QLatin1String(PolishDeclarationTable)));
        // Shows what the database now holds; if the row cannot be found there, the values just
        // saved are shown instead.
        ShowRow(ReloadDeclaration(Db(), row.Id).value_or(row));
    });
    if (result.Closing.Warn) {
        QString code = result.Closing.CurrencyCode;
        // The closing result may carry no currency code; the code of the base currency is used
        // then.
        if (code.isEmpty())
            code = Db().ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"),
                                      {context.BaseCurrencyId})
                       .toString()
                       .trimmed();
        TfrmTaxDeclaration_Message message(this, QStringLiteral("PL"));
        // The format 'g' with 15 digits drops trailing zeros, so a difference of 12.50 is shown as
        // 12.5.
        message.DifferenceText =
            QString::number(result.Closing.Difference, 'g', 15) + QLatin1Char(' ') + code;
        message.SetTexts();
        TModalHub::RunModal(message);
    }
    if (!result.Notice.isEmpty())
        Say(result.Notice);
}

// Cancelling the dataset is not enough to undo an edit, because ShowRow has already written
// computed amounts to the working table. A new row is therefore deleted, and a stored one is read
// again from the database.
void TfrmTaxDeclarationPL::btnCancelClick()
{
    if (!FEditing)
        return;
    const int id = CurrentDeclarationId();
    if (tblDeclarations->Active())
        tblDeclarations->Cancel();
    EndEdit();
    if (id == 0) {
        // The row is deleted with SQL behind the dataset, so the dataset is closed around the
        // deletion and reads its rows anew on opening.
        tblDeclarations->Close();
        Db().Execute(QStringLiteral("DELETE FROM memory.%1 WHERE DECLARATIONID = 0")
                         .arg(QLatin1String(PolishDeclarationTable)));
        tblDeclarations->Open();
        tblDeclarations->First();
    } else if (std::optional<TDeclarationPL> stored = ReloadDeclaration(Db(), id)) {
        ShowRow(*stored);
    } else {
        // The declaration was deleted elsewhere during the edit, so the whole list is read again.
        LoadDeclarations();
    }
    SetViewMode();
}

// Checks first, asks second and deletes last, so the user is not asked to confirm something that
// would be refused anyway.
void TfrmTaxDeclarationPL::btnDeleteClick()
{
    if (FEditing || !tblDeclarations->Active() || tblDeclarations->IsEmpty())
        return;
    const int id = CurrentDeclarationId();
    if (id == 0)
        return;
    TDeclarationDeleteContext context;
    context.User = UserName();
    context.MayDelete = MayChange();
    context.BeginText = dateBegin->Text();
    context.Translate = [this](const QString& text) { return T(text); };
    TDeclarationSaveResult result;
    try {
        result = CheckPolishDeclarationDelete(Db(), id, context);
        // For the check, the outcome Saved means that the deletion may go ahead; nothing has been
        // deleted at this point.
        if (result.Outcome == TDeclarationOutcome::Saved) {
            const int answer =
                ShowDialog(T(QStringLiteral("Confirmation...")),
                           T(QStringLiteral("Are you sure you want to delete this declaration?")), 0,
                           {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))});
            // Button 0 is "Delete". Every other answer leaves the declaration alone.
            if (answer != TfrmDialog::ButtonResult(0))
                return;
            result = DeletePolishDeclaration(Db(), id, context);
        }
    } catch (const Exception& e) {
        Say(e.Message());
        return;
    }
    // Handles a refusal by the check as well as one by the deletion itself, since both write to
    // the same result.
    if (result.Outcome != TDeclarationOutcome::Saved) {
        Say(result.Message);
        return;
    }
    // The deleted id can no longer be located, so 0 is passed; a reload after an error then ends
    // on the first row.
    ShowStored(0, [&] {
        tblDeclarations->Close();
        Db().Execute(QStringLiteral("DELETE FROM memory.%1 WHERE DECLARATIONID = ?")
                         .arg(QLatin1String(PolishDeclarationTable)),
                     {id});
        tblDeclarations->Open();
        tblDeclarations->First();
    });
}

void TfrmTaxDeclarationPL::btnOpenClick()
{
    if (FEditing)
        return;
    List().Show();
}

void TfrmTaxDeclarationPL::btnPrevClick()
{
    if (FEditing || !tblDeclarations->Active() || tblDeclarations->RecNo() <= 1)
        return;
    tblDeclarations->Prior();
    // Moving the dataset updates the bound fields, but the captions, the header colour and the
    // button states have to be set for the new row.
    SetViewMode();
}

void TfrmTaxDeclarationPL::btnNextClick()
{
    if (FEditing || !tblDeclarations->Active() || tblDeclarations->RecNo() >= tblDeclarations->RecordCount())
        return;
    tblDeclarations->Next();
    SetViewMode();
}

void TfrmTaxDeclarationPL::btnSettingsClick()
{
    // Goes through the main window's command instead of opening the settings here; without a main
    // window nothing happens.
    if (frmMain)
        frmMain->RunCommand(QStringLiteral("menTaxDeclarationSettingsClick"));
}

void TfrmTaxDeclarationPL::btnHelpClick()
{
    ::ShowHelpTopic(QStringLiteral("16"));
}

// Moves the focus to the next position that can be typed into, wrapping round at the end. If only
// 37, 38 and 43 are enabled, 38 leads to 43 and 43 leads back to 37. Null means that the given
// widget is not one of the form's editors or that no position takes the focus.
TDBNumberEdit* TfrmTaxDeclarationPL::FocusNextLine(QWidget* editor)
{
    if (!editor)
        return nullptr;
    int position = 0;
    // The position is found by object name, ignoring case, and the loop ends at the first match.
    for (int n = 1; n <= PolishLineCount && position == 0; ++n)
        if (TDBNumberEdit* e = Editors[size_t(n - 1)])
            if (e->objectName().compare(editor->objectName(), Qt::CaseInsensitive) == 0)
                position = n;
    if (position == 0)
        return nullptr;
    const auto takes = [this](int n) {
        TDBNumberEdit* e = Editors[size_t(n - 1)];
        return e && e->isEnabled() && e->focusPolicy() != Qt::NoFocus;
    };
    int next = 0;
    for (int n = position + 1; n <= PolishLineCount && next == 0; ++n)
        if (takes(n))
            next = n;
    // The second pass starts at 1 and also covers the starting position, so a lone enabled editor
    // gets the focus back itself.
    for (int n = 1; n <= PolishLineCount && next == 0; ++n)
        if (takes(n))
            next = n;
    if (next == 0)
        return nullptr;
    TDBNumberEdit* target = Editors[size_t(next - 1)];
    target->setFocus();
    // The form is longer than a small window shows, so the target may have to be scrolled into
    // view.
    ScrollBox_vat7_14->ensureWidgetVisible(target);
    return target;
}

// Serves three purposes: it keeps the click area over the paid amount, turns a click there into
// the payments list, and handles Enter and leaving in the amount editors. What is not consumed
// goes on to TForm.
bool TfrmTaxDeclarationPL::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtPaid && event->type() == QEvent::Resize)
        paintbox->setGeometry(edtPaid->rect()); // the click area covers the amount
    if (watched == paintbox && event->type() == QEvent::MouseButtonRelease) {
        paintboxClick();
        // The release is consumed, so the label does not process it as well.
        return true;
    }
    // edtPaid passes this cast too, but FocusNextLine knows no position for it and returns null.
    auto* editor = qobject_cast<TDBNumberEdit*>(watched);
    if (editor && FEditing && editor->isEnabled()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                FocusNextLine(editor);
                // Enter is consumed even when there is no next position, so it has no other effect
                // in the form while editing.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // After the editor has put its text into the field.
            QTimer::singleShot(0, this, [this] { OnEditsExit(); });
        }
    }
    return TForm::eventFilter(watched, event);
}

void TfrmTaxDeclarationPL::paintboxClick()
{
    ShowTaxPayments();
}

// Runs for a click on the paid amount and after a save refused because of payments. A declaration
// without any PAID2 entry returns silently; one with an entry but no payment rows gets a message.
void TfrmTaxDeclarationPL::ShowTaxPayments()
{
    const int id = CurrentDeclarationId();
    if (id == 0)
        return;
    TLinkedDocumentsRequest request;
    try {
        if (!Db().ExecuteScalar(QStringLiteral("SELECT ID FROM PAID2 WHERE PARENTID = ? AND MODULE = 'D'"),
                                {id})
                 .isValid())
            return;
        request.Rows = DeclarationPayments(Db(), id);
    } catch (const Exception& e) {
        // The list is a convenience: a failing read shows nothing.
        qWarning().noquote() << "Reading the declaration's payments failed:" << e.Message();
        return;
    }
    if (request.Rows.empty()) {
        Say(T(QLatin1String(DeclarationPLText::NoPayments)));
        return;
    }
    // The function that opens the list may be unset; in that case nothing is shown.
    if (!ShowLinkedDocuments)
        return;
    request.Caption = T(QLatin1String(DeclarationClosingText::PaymentsCaption));
    request.CallerKind = QLatin1String(DeclarationClosingText::CallerKind);
    // A single payment leaves nothing to choose from, so the request asks for it to be opened
    // directly.
    request.OpenAtOnce = request.Rows.size() == 1;
    ShowLinkedDocuments(request);
}

// Reads the list again on showing, so declarations stored while the window was closed appear, and
// scrolls the form back to its top.
void TfrmTaxDeclarationPL::FormShow()
{
    DropMemoryTable(&Db(), QStringLiteral("KDDetails"));
    DropMemoryTable(&Db(), QStringLiteral("KDSummary"));
    if (!FEditing)
        LoadDeclarations();
    SetViewMode();
    ScrollBox_vat7_14->ensureVisible(0, 0);
}

void TfrmTaxDeclarationPL::DropWorkingTables()
{
    for (const char* table : PolishWorkingTables)
        DropMemoryTable(&Db(), QLatin1String(table));
}

// The order matters: the dataset is cancelled before SetViewMode, whose CheckBrowseMode would post
// the changes, and closed after it, because SetViewMode opens a closed table.
void TfrmTaxDeclarationPL::FormClose(TCloseAction& action)
{
    (void)action;
    if (FList)
        FList->Close();
    // Unsaved edits are dropped without a question, as the window always did; the lock goes with them.
    if (tblDeclarations->Active())
        tblDeclarations->Cancel();
    EndEdit();
    SetViewMode();
    tblDeclarations->Close();
    // The clean-up below needs a database; without one the closed dataset is all there is to tidy.
    if (!Data || !Data->database)
        return;
    Db().Execute(QStringLiteral("DELETE FROM memory.%1").arg(QLatin1String(PolishDeclarationTable)));
    DropWorkingTables();
}
