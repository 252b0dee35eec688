/*
 * Runs a report from a small parameter window. FormCreate binds the quick-period picker to the
 * date edits, restores the kept parameters and puts in the period of a first open; Start then
 * checks the parameters, builds the rows under one read snapshot and passes the report to the
 * host's Output. Derived windows supply the steps (CheckParameters, BuildData, HasData, Report),
 * while the frame holds the busy flag, the list of memory tables and the list of kept values that
 * the steps share. Values must be registered with Keep before FormCreate restores them, and
 * closing drops the tables and writes the values back.
 */
#include "app/frames/fReportWindow.h"

#include "app/fMain.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "app/uProblemLog.h"
#include "platform/db/uQuery.h"
#include "platform/report/uReportLayout.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBLookup.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/report/fReportPreview.h"
#include "platform/report/uReport.h"
#include "platform/ui/uDBControls.h"

#include <QApplication>
#include <QDir>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// The result refers into the caller's rows, and a window keeps a pointer to its row for life, so
// the rows must outlive every window made from them.
const TReportWindowInfo& ReportWindowRow(std::span<const TReportWindowInfo> rows, const QString& windowName)
{
    for (const TReportWindowInfo& info : rows)
        if (info.Name().compare(windowName, Qt::CaseInsensitive) == 0)
            return info;
    throw EReportError(QStringLiteral("No report window is named \"%1\"").arg(windowName));
}

QString ReportAmountText(double value, bool zeroBlank)
{
    // The test is on the rounded amount, not the raw one, so with zeroBlank a remainder such as
    // 0.004 gives an empty text instead of a printed zero.
    if (zeroBlank && TData::RoundCents(value) == 0)
        return {};
    return FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), value);
}

// The callbacks hold main by reference, so the main window must outlive each report window that
// uses this host. PrivateFolder and Rules are copied here; a later change in the main window does
// not reach a host already made.
TReportHost MainWindowReportHost(TfrmMain& main)
{
    TReportHost host;
    host.Output = [&main](TForm* window, TppReport& report, const QString& destination, QWidget* grid) {
        main.OutputReport(window, report, destination, grid);
    };
    host.IsFirstOpenInRun = [&main](const QString& name) { return main.IsFirstOpenInRun(name); };
    host.ShowHelpTopic = [&main](const QString& topic) { main.ShowHelpTopic(topic); };
    host.PrivateFolder = main.PrivateFolder;
    host.Rules = InstallationProfitRules();
    return host;
}

// ---- The picker's views ----------------------------------------------------------------------------

void TQuickPeriodComboBox::ClearItems()
{
    FBox->clear();
}
void TQuickPeriodComboBox::SetEmptyText(const QString& text)
{
    // Qt shows the placeholder only while no entry is current (index -1).
    FBox->setPlaceholderText(text);
}
void TQuickPeriodComboBox::AddItem(const QString& caption, int value)
{
    // The value travels as the entry's item data, which is where ItemValue reads it back.
    FBox->addItem(caption, value);
}
int TQuickPeriodComboBox::ItemCount() const
{
    return FBox->count();
}
int TQuickPeriodComboBox::ItemValue(int index) const
{
    // An index outside the list, -1 included, has no item data and reads as 0, so a caller that
    // must tell "none" from a real 0 checks ItemIndex first.
    return FBox->itemData(index).toInt();
}
int TQuickPeriodComboBox::ItemIndex() const
{
    return FBox->currentIndex();
}
void TQuickPeriodComboBox::SetItemIndex(int index)
{
    const QSignalBlocker quiet(FBox); // the picker's own choice is no user's choice
    FBox->setCurrentIndex(index);
}

TDateTime TQuickPeriodDateBox::Date() const
{
    return FEdit->Date();
}
void TQuickPeriodDateBox::SetDate(TDateTime date)
{
    FEdit->SetDate(date);
}
void TQuickPeriodDateBox::Clear()
{
    FEdit->SetDate(EmptyDate);
}
bool TQuickPeriodDateBox::Visible() const
{
    // isHidden tells whether the edit itself was hidden, not whether it is on screen. FormCreate
    // uses the picker before the window need be showing, and isVisible would answer false for both
    // edits then.
    return !FEdit->isHidden();
}

// The picker gets pointers to the three views, which are members of this object, so the binding
// must neither move nor go before it has cleared them again. The dates are not attached yet; the
// window does that once its starting values are in.
TQuickPeriodBinding::TQuickPeriodBinding(TQuickPeriod& picker, QComboBox* combo, TDBDateEdit* from,
                                         TDBDateEdit* to)
    : FPicker(picker), FCombo(combo), FFrom(from), FTo(to), FComboView(combo), FFromView(from), FToView(to)
{
    FPicker.Combo = &FComboView;
    FPicker.FromEdit = &FFromView;
    FPicker.ToEdit = &FToView;
    // activated comes only from a user's choice, not from setCurrentIndex, so filling the list or
    // syncing the combo does not apply a choice.
    FActivated = QObject::connect(combo, &QComboBox::activated, combo, [this] { ChoiceMade(); });
}

// The picker can outlive the binding, so the handlers that capture this object and the pointers to
// its views are all taken back here.
TQuickPeriodBinding::~TQuickPeriodBinding()
{
    QObject::disconnect(FActivated);
    AttachDates(false);
    FPicker.Combo = nullptr;
    FPicker.FromEdit = nullptr;
    FPicker.ToEdit = nullptr;
}

void TQuickPeriodBinding::Fill(const QString& section, const QString& context, bool first)
{
    FPicker.Section = section;
    FPicker.FillChoices(context);
    if (first && FCombo->count() > 0) {
        FCombo->setCurrentIndex(0);
        // Setting the index in code raises no activated signal, so the choice has to be applied by
        // hand.
        ChoiceMade();
    }
}

void TQuickPeriodBinding::ChoiceMade()
{
    // The dates the choice writes must not choose back.
    FPicker.SyncEnabled = false;
    FPicker.ApplyChoice();
}

void TQuickPeriodBinding::AttachDates(bool attach)
{
    // Attaching replaces whatever OnChange handler the edit had, and detaching leaves it empty. A
    // window that needs its own OnChange on these edits must take this into account.
    for (TDBDateEdit* edit : {FFrom, FTo})
        edit->OnChange =
            attach ? [this](TDBDateEdit*) { FPicker.SyncChoice(); } : std::function<void(TDBDateEdit*)>();
}

// ---- The run guard ------------------------------------------------------------------------------

TReportRunGuard::TReportRunGuard(TfrmReportWindow& window) : FWindow(window)
{
    // The flag goes up first: from here a second Start returns at once and FormCloseQuery refuses
    // to close the window.
    FWindow.FBusy = true;
    FWindow.btnCancel->setEnabled(false);
    FWindow.SetCloseBoxAllowed(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TReportRunGuard::~TReportRunGuard()
{
    // Does nothing if the run has already given the cursor back before its output.
    RestoreCursor();
    FWindow.SetCloseBoxAllowed(true);
    FWindow.btnCancel->setEnabled(true);
    FWindow.FBusy = false;
}

void TReportRunGuard::RestoreCursor()
{
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The flag makes
    // a second call harmless; without it the destructor would pop a cursor that another part of
    // the program had set.
    if (FCursor)
        QApplication::restoreOverrideCursor();
    FCursor = false;
}

// ---- The window ---------------------------------------------------------------------------------

namespace {
// Numbers start at 1 and are not reused within a program run, so a new window cannot meet the
// tables of one that was closed earlier.
int NextReportWindowSerial()
{
    static int serial = 0;
    return ++serial;
}
} // namespace

// Only the address of info is kept, so it must be a row in lasting storage and not a temporary.
// The window's name, taken from the row, also names its parameter file.
TfrmReportWindow::TfrmReportWindow(QWidget* owner, const TReportWindowInfo& info, TDatabase& db,
                                   TReportHost host)
    : TForm(owner, info.Name()), FInfo(&info), FDb(db), FHost(std::move(host)),
      FSerial(NextReportWindowSerial())
{
    Rules = FHost.Rules;
    SetCaption(QLatin1String(FInfo->Caption));
    SetDefaultCloseAction(TCloseAction::caFree);
    SetKeyPreview(true);

    auto* layout = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlParams"));
    Params = new QGridLayout(panel);
    layout->addWidget(panel);
    datFrom = new TDBDateEdit(panel, QStringLiteral("datFrom"));
    datTo = new TDBDateEdit(panel, QStringLiteral("datTo"));
    cbQuickPeriod = new QComboBox(panel);
    cbQuickPeriod->setObjectName(QStringLiteral("cbQuickPeriod"));
    auto* period = new QWidget(panel);
    auto* periodRow = new QHBoxLayout(period);
    periodRow->setContentsMargins(0, 0, 0, 0);
    periodRow->addWidget(datFrom);
    periodRow->addWidget(datTo);
    periodRow->addWidget(cbQuickPeriod);
    AddParamRow(QStringLiteral("lblPeriod"), QStringLiteral("Period:"), period);

    auto* buttons = new QHBoxLayout;
    btnOK = new QToolButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setText(QStringLiteral("Start"));
    btnOK->setPopupMode(QToolButton::MenuButtonPopup);
    menOutput = new QMenu(btnOK);
    // The codes are split at single spaces and compared whole, so "PDF EXCEL" shows those two
    // entries and does not bring up "P" as well.
    const QStringList outputs = QString::fromLatin1(FInfo->Outputs).split(QLatin1Char(' '));
    const struct {
        const char* Code;
        const char* Caption;
        const char* Name;
    } entries[] = {{"P", "Print", "menPrint"},
                   {"P2", "Print 2 Copies", "menPrint2"},
                   {"PDF", "Save As PDF", "menPDF"},
                   {"EXCEL", "Save As Excel", "menExcel"},
                   {"JPG", "Save As JPG", "menJPG"}};
    for (const auto& entry : entries) {
        QAction* action = menOutput->addAction(QLatin1String(entry.Caption));
        action->setObjectName(QLatin1String(entry.Name));
        // Entries the window does not offer are made all the same and only hidden, so each named
        // action can be found in every window.
        action->setVisible(outputs.contains(QLatin1String(entry.Code)));
        const QString code = QLatin1String(entry.Code);
        connect(action, &QAction::triggered, this, [this, code] { OutputClick(code); });
    }
    btnOK->setMenu(menOutput);
    connect(btnOK, &QToolButton::clicked, this, [this] { btnOKClick(); });
    btnCancel = new QPushButton(QStringLiteral("Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    buttons->addWidget(btnOK);
    buttons->addStretch();
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    for (TDBDateEdit* edit : {datFrom, datTo}) {
        edit->OnInvalidText = [this](TDBDateEdit* e, const QString&) { DateTextInvalid(e); };
    }
    // The dates are kept as ISO text, which does not depend on the user's date format. Saved text
    // that cannot be read leaves the edit as it was.
    Keep(
        QStringLiteral("datFrom.Date"), [this] { return DateToIsoText(datFrom->Date()); },
        [this](const QString& v) {
            TDateTime d = 0;
            if (TryIsoTextToDateTime(v, d))
                datFrom->SetDate(d);
        });
    Keep(
        QStringLiteral("datTo.Date"), [this] { return DateToIsoText(datTo->Date()); },
        [this](const QString& v) {
            TDateTime d = 0;
            if (TryIsoTextToDateTime(v, d))
                datTo->SetDate(d);
        });
}

TfrmReportWindow::~TfrmReportWindow()
{
    // A window freed without closing leaves no tables behind in the program-wide memory database.
    try {
        // The derived part of the window is already destroyed here, so an override can no longer
        // run; the qualified call makes that plain. Errors are logged because an exception must
        // not leave a destructor. After a close that dropped its tables the list is empty and
        // nothing happens.
        TfrmReportWindow::DropMemoryTables();
    } catch (const Exception& e) {
        LogProblem(e);
    }
}

void TfrmReportWindow::AddParamRow(const QString& labelName, const QString& caption, QWidget* control)
{
    auto* label = new QLabel(caption, Params->parentWidget());
    label->setObjectName(labelName);
    // rowCount is the index just past the last row, so each call places its controls below the
    // earlier ones.
    const int row = Params->rowCount();
    Params->addWidget(label, row, 0);
    Params->addWidget(control, row, 1);
}

// The query runs at once, so the list shows the rows as they stood when the window was made. The
// query and its data source belong to the window and go with it.
TDBLookupBox* TfrmReportWindow::AddLookup(const QString& name, const QString& labelName,
                                          const QString& caption, const QString& sql, const QString& mirror,
                                          const QVariantList& params)
{
    auto* query = new TQuery(&FDb, this);
    query->SetSQL(sql);
    // The values go to the named marks in order; a list that does not match them is a fault of the
    // caller, not an empty list to show.
    if (int(params.size()) != query->Params().Count())
        throw Exception(QStringLiteral("The list %1 has %2 values for %3 marks")
                            .arg(name)
                            .arg(params.size())
                            .arg(query->Params().Count()));
    // Values are matched to marks by position, not by name, so params must follow the order in
    // which the query lists its marks.
    for (int i = 0; i < int(params.size()); ++i)
        query->Params().Items(i)->SetValue(params[i]);
    query->Open();
    auto* box = new TDBLookupBox(Params->parentWidget(), name);
    box->SetListSource(new TDataSource(query, this), QStringLiteral("ID"), QStringLiteral("CODE;NAME"));
    AddParamRow(labelName, caption, box);
    Keep(
        mirror + QStringLiteral(".Text"),
        [box] { return box->KeyValue().isNull() ? QString() : box->KeyValue().toString(); },
        [box](const QString& v) {
            // An empty mirror leaves the choice at its default.
            if (!v.isEmpty())
                box->SetKeyValue(v.toInt());
        });
    return box;
}

// Asks the rule for the currency on the day before the changeover and on the day itself. EEK then
// EUR gives two codes and an enabled box; EUR on both days gives one code and a disabled box.
// Without a BaseCurrencyCode rule the box lists all currencies and stays enabled.
TDBLookupBox* TfrmReportWindow::AddBaseCurrencyLookup()
{
    QStringList codes;
    if (Rules.BaseCurrencyCode)
        for (TDateTime day : {DateOf(Rules.EuroDate) - 1, DateOf(Rules.EuroDate)})
            if (!codes.contains(Rules.BaseCurrencyCode(day).toUpper()))
                codes << Rules.BaseCurrencyCode(day).toUpper();
    TDBLookupBox* box =
        codes.isEmpty()
            ? AddLookup(
                  QStringLiteral("edtCurrencies"), QStringLiteral("lblCurrency"), QStringLiteral("Currency:"),
                  QStringLiteral("select ID, CODE, NAME from CURRENCIES order by CODE"), QStringLiteral("f3"))
            : AddLookup(
                  QStringLiteral("edtCurrencies"), QStringLiteral("lblCurrency"), QStringLiteral("Currency:"),
                  QStringLiteral(
                      "select ID, CODE, NAME from CURRENCIES where upper(CODE) = :C1 or upper(CODE) = :C2 "
                      "order by CODE"),
                  QStringLiteral("f3"), {codes.first(), codes.last()});
    box->setEnabled(codes.size() != 1);
    return box;
}

// Each row must hold exactly one value per column, in column order, since the insert has one mark
// for each plus one for ROWNO. The query passed in is turned over to the memory database and stays
// there.
void TfrmReportWindow::FillMemoryTable(TQuery& query, const QString& base, const QStringList& columns,
                                       const std::vector<QVariantList>& rows)
{
    TDatabase* memory = TDatabase::MemoryDatabase();
    const QString table = MemoryTable(base);
    // The query may still be open over this table from the previous run, so it is closed before
    // the table is dropped.
    query.Close();
    memory->Execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    memory->Execute(
        QStringLiteral("CREATE TABLE %1 (ROWNO INTEGER, %2)").arg(table, columns.join(QStringLiteral(", "))));
    // The name is noted before any row goes in, so a table left by a failed fill is still dropped
    // with the others. Later runs reuse the name, hence the check for a duplicate.
    if (!FMemoryTables.contains(table))
        FMemoryTables << table;
    // Two columns give three marks, "?,?,?", the first being ROWNO.
    QStringList marks(columns.size() + 1, QStringLiteral("?"));
    const QString insert =
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1Char(',')));
    TTransaction transaction(memory);
    int n = 0;
    // ROWNO counts from 1 in the order of rows. The query sorts by it, so the report prints the
    // rows in the order BuildData gave them.
    for (const QVariantList& row : rows)
        memory->Execute(insert, QVariantList{++n} + row);
    transaction.Commit();
    query.SetDatabase(memory);
    query.SetSQL(QStringLiteral("select * from %1 order by ROWNO").arg(table));
    query.Open();
}

void TfrmReportWindow::DropMemoryTables()
{
    // The noted names start with "memory.", seven characters, and DropMemoryTable is given the
    // rest: "memory.ROWS3" goes in as "ROWS3". The prefix in MemoryTable and this number must
    // change together.
    for (const QString& table : FMemoryTables)
        DropMemoryTable(TDatabase::MemoryDatabase(), table.mid(7));
    // Reached only when each drop went through; after an error the names stay, and the destructor
    // tries again.
    FMemoryTables.clear();
}

void TfrmReportWindow::LoadLayout(TppReport& report, const QString& fileName,
                                  const TppEventRegistry& handlers)
{
    LoadReportLayout(report, QDir(ProgramFolder()).filePath(QStringLiteral("Reports/") + fileName), handlers);
    // The layout's fixed texts in the user's language, under the window's section.
    for (TppComponent* component : report.AllComponents())
        if (component->Kind() == TppComponentKind::Label && !component->Text.isEmpty())
            component->Text = Translate(component->Text);
}

// Values are restored and stored in the order of these calls, so one whose setter depends on
// another must be kept after it. The functions are called again at close, so the controls they
// capture must live as long as the window.
void TfrmReportWindow::Keep(const QString& name, std::function<QString()> get,
                            std::function<void(const QString&)> set)
{
    FKept.push_back({name, std::move(get), std::move(set)});
}

QString TfrmReportWindow::Translate(const QString& text) const
{
    // Without the data module the text comes back untranslated.
    return Data ? Data->TranslateText(text, QLatin1String(FInfo->Section)) : text;
}

QString TfrmReportWindow::MemoryTable(const QString& base) const
{
    // A base of "ROWS" in the window with serial 3 gives "memory.ROWS3".
    return QStringLiteral("memory.%1%2").arg(base).arg(FSerial);
}

QString TfrmReportWindow::ParamsFile() const
{
    // The folder is joined without a separator, so PrivateFolder must already end with one.
    return FHost.PrivateFolder + QStringLiteral("params") + Name() + QStringLiteral(".ini");
}

// The order matters: the picker's choices are filled first, then the saved values go in, then the
// first-open defaults overwrite them, and only at the end do the dates begin to answer to changes.
void TfrmReportWindow::FormCreate()
{
    // The picker, bound to the combo and the date edits.
    QuickPeriod = std::make_unique<TQuickPeriod>(static_cast<unsigned char>(FInfo->PickerMode), &FDb);
    FPicker = std::make_unique<TQuickPeriodBinding>(*QuickPeriod, cbQuickPeriod, datFrom, datTo);
    // The first choice is not applied, because the dates come from the parameter file or the
    // defaults below.
    FPicker->Fill(QLatin1String(FInfo->Section), QLatin1String(FInfo->Context), false);
    if (Data)
        Data->TranslateForm(this, QLatin1String(FInfo->Section));
    if (!FHost.PrivateFolder.isEmpty())
        SetPlacementFile(FHost.PrivateFolder + QLatin1String(FInfo->PlacementFile));
    RestoreParams();
    // A host that cannot tell counts as a first open each time. The saved period then gives way to
    // the period start up to today, while other saved values stay unless FirstOpenDefaults changes
    // them.
    if (!FHost.IsFirstOpenInRun || FHost.IsFirstOpenInRun(Name())) {
        datFrom->SetDate(GetPeriodStart(FDb, ::Date()));
        datTo->SetDate(::Date());
        FirstOpenDefaults();
    }
    // The dates were set while detached, so the combo is matched to them once by hand before
    // changes are followed.
    QuickPeriod->SyncChoice();
    FPicker->AttachDates(true);
}

void TfrmReportWindow::FormShow()
{
    btnCancel->setEnabled(!FBusy);
}

void TfrmReportWindow::DateTextInvalid(TDBDateEdit* edit)
{
    // Text that is no date is replaced by today, so a run does not meet an unreadable date.
    edit->SetDate(::Date());
    if (FHost.SetStatusText)
        FHost.SetStatusText(QStringLiteral("DateError"));
}

void TfrmReportWindow::RestoreParams()
{
    // Without a private folder nothing is kept, and the controls hold their defaults.
    if (FHost.PrivateFolder.isEmpty())
        return;
    QSettings ini(ParamsFile(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("a"));
    // A value missing from the file, such as one added to the window since it was written, leaves
    // its control alone.
    for (const TKept& kept : FKept)
        if (ini.contains(kept.Name))
            kept.Set(ini.value(kept.Name).toString());
}

void TfrmReportWindow::StoreParams()
{
    if (FHost.PrivateFolder.isEmpty())
        return;
    // The group and the names must match those in RestoreParams, or the values are not found at
    // the next open.
    QSettings ini(ParamsFile(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("a"));
    for (const TKept& kept : FKept)
        ini.setValue(kept.Name, kept.Get());
}

void TfrmReportWindow::OutputClick(const QString& destination)
{
    PendingDestination = destination;
    btnOKClick();
}

void TfrmReportWindow::btnOKClick()
{
    if (FBusy)
        return;
    // Taken and cleared before the check, so a run that CheckParameters refuses leaves no
    // destination behind and the next plain Start opens the preview.
    const QString destination = PendingDestination;
    PendingDestination.clear();
    if (!CheckParameters())
        return;
    // Made after the check, so a refusal shows its message under the normal cursor. It lives to
    // the end of the method, which keeps the window busy during the output too.
    TReportRunGuard guard(*this);
    {
        // The run reads the books once: its figures stand on one state of the books, whatever
        // another workstation saves meanwhile.
        TReadSnapshot reading(FDb);
        // The snapshot ends with this block. All figures from the books must be gathered in
        // BuildData, as anything read later could show a newer state.
        BuildData();
    }
    if (!HasData()) {
        ShowInMessageWindow(Translate(QStringLiteral("No data found for report")));
        return;
    }
    // The cursor alone comes back here, since the user may now work in the preview; Close and
    // Start stay blocked until the output returns.
    guard.RestoreCursor();
    TppReport& report = Report();
    report.OnNoData = [](TppObject*) {
        ShowInMessageWindow(Data ? Data->TranslateText(QStringLiteral("No data found for this report"),
                                                       QStringLiteral("Data"))
                                 : QStringLiteral("No data found for this report"));
    };
    // The preview, a file and a printed document are named by the window's translated caption,
    // never by the layout's component name.
    report.Caption = Caption();
    // The window hides when the preview form is made, not before, so an output that opens no
    // preview leaves it on screen.
    if (HidesForPreview()) {
        report.OnPreviewFormCreate = [this](TppPreview*) { Hide(); };
        report.OnPreviewFormClose = [this](TppPreview*) { Show(); };
    }
    // The forms the window owns stand aside while the report is out.
    QList<TForm*> hidden;
    // Only forms that are visible now are hidden and noted, so one the user had already put away
    // does not reappear afterwards.
    for (TForm* owned : findChildren<TForm*>(QString(), Qt::FindDirectChildrenOnly))
        if (owned->Visible()) {
            owned->Hide();
            hidden << owned;
        }
    // The grid goes along only for Excel; the other destinations work from the report alone.
    if (FHost.Output)
        FHost.Output(this, report, destination, destination == QLatin1String("EXCEL") ? Grid() : nullptr);
    for (TForm* owned : hidden)
        owned->Show();
}

void TfrmReportWindow::btnCancelClick()
{
    Close();
}

void TfrmReportWindow::btnHelpClick()
{
    if (FHost.ShowHelpTopic)
        FHost.ShowHelpTopic(QLatin1String(FInfo->Topic));
}

void TfrmReportWindow::FormCloseQuery(bool& canClose)
{
    // This stops each way of closing during a run, Escape included, and not just the disabled
    // button.
    canClose = !FBusy;
}

void TfrmReportWindow::FormClose(TCloseAction& action)
{
    action = TCloseAction::caFree;
    // FPicker is empty if FormCreate did not get as far as making it.
    if (FPicker)
        FPicker->AttachDates(false);
    // Neither a parameter file that cannot be written nor a table that cannot be dropped keeps the
    // window from closing.
    try {
        DropMemoryTables();
    } catch (const Exception& e) {
        LogProblem(e);
    }
    // Separate from the block above, so a failed drop does not cost the user the saved parameters.
    try {
        StoreParams();
    } catch (const Exception& e) {
        LogProblem(e);
    }
}

// With a walk of A, B, C and B disabled, Enter in A goes to C, and Enter in C answers false so
// that the key goes on to the frame's own handling.
bool TfrmReportWindow::EnterWalk(QKeyEvent* key, const std::vector<QWidget*>& walk)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QWidget* focus = QApplication::focusWidget();
    // The focus often sits in an inner part of a compound control, so a control also counts when
    // it contains the focused widget.
    const auto in = [focus](QWidget* w) { return focus && (focus == w || w->isAncestorOf(focus)); };
    // The walk must not be empty, or this steps before its beginning; FormKeyDown checks that
    // before it calls.
    const auto last = walk.end() - 1;
    // The search stops short of the last control, so reaching last means either that the focus is
    // there or that it is outside the walk. Both answer false.
    const auto from = std::find_if(walk.begin(), last, in);
    if (from == last)
        return false;
    // A control that is off or hidden (the rate for the base currency) is passed by.
    const auto next = std::find_if(from + 1, walk.end(),
                                   [this](QWidget* w) { return w->isEnabled() && w->isVisibleTo(this); });
    if (next == walk.end())
        return false;
    (*next)->setFocus();
    return true;
}

void TfrmReportWindow::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (!EnterWalkOrder.empty()) {
        QWidget* focus = QApplication::focusWidget();
        TDBLookupBox* box = nullptr;
        // Climbs from the focused widget towards the window, because the focus may be in a child
        // of the look-up box.
        for (QWidget* w = focus; w && w != this && !box; w = w->parentWidget())
            box = qobject_cast<TDBLookupBox*>(w);
        // While the list is down the walk is skipped, and the key goes on to the checks below.
        if (!(box && box->DroppedDown()) && EnterWalk(key, EnterWalkOrder)) {
            handled = true;
            return;
        }
    }
    if (key->key() == Qt::Key_Escape) {
        QWidget* focus = QApplication::focusWidget();
        // When EscapeCloses does not allow it, the key is left unhandled for whatever else may use
        // it.
        if (EscapeCloses == TEscapeCloses::FromAnyControl ||
            (EscapeCloses == TEscapeCloses::WhileWindowFocused && (!focus || focus == this))) {
            handled = true;
            Close();
        }
    } else if (key->key() == Qt::Key_F1) {
        handled = true;
        btnHelpClick();
    } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        QWidget* focus = QApplication::focusWidget();
        // Enter in a date edit moves on like Tab. In other controls the key is left alone, so they
        // keep their own use of Enter.
        if (focus && (datFrom->isAncestorOf(focus) || datTo->isAncestorOf(focus))) {
            handled = true;
            focusNextChild();
        }
    }
}
