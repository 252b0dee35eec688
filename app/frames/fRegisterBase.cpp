/*
 * Gives register list windows their grid, command bar and settings files, and their dialogs the
 * buttons, keys and write-back. The constructor builds the controls without rows; a derived window
 * binds its table through Source, FormCreate applies translation, layout and footer, and FormClose
 * stores the layout. After a delete or a dialog the rows are read again before the focus is set,
 * since the old rows no longer match the database. Layout and placement both depend on
 * RegisterPrivateFolder, and an empty folder switches both off. TDialogWrite remembers whether the
 * last write failed, and that alone decides whether closing has to ask.
 */
#include "app/frames/fRegisterBase.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uRights.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/os/uFolders.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeySequence>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

extern TfrmUserLogin* frmUserLogin;

// The main window's folder wins and the data module's is the fallback when there is no main
// window. With neither, the result is empty, which callers test for.
QString RegisterPrivateFolder()
{
    QString folder = frmMain ? frmMain->PrivateFolder : (Data ? Data->PrivateFolder : QString());
    // An empty folder must stay empty: a slash added to it would give "/", the root, and the
    // callers' isEmpty tests would no longer hold.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// The dialog is the parent of the button and also the context of the connection, so the handler is
// not called once the dialog is destroyed and may capture it.
QPushButton* AddDialogButton(QWidget* dialog, QBoxLayout* bar, const char* name, const QString& text,
                             std::function<void()> handler)
{
    auto* b = new QPushButton(text, dialog);
    b->setObjectName(QLatin1String(name));
    QObject::connect(b, &QPushButton::clicked, dialog, std::move(handler));
    bar->addWidget(b);
    return b;
}

TDialogButtons AddDialogButtons(TForm& dialog, QFormLayout& form, const QString& saveText,
                                const QString& cancelText, std::function<void()> onSave,
                                std::function<void()> onCancel, bool withF10, const QString& helpTopic)
{
    TDialogButtons b{new QPushButton(saveText, &dialog), new QPushButton(cancelText, &dialog)};
    b.Save->setObjectName(QStringLiteral("btnOK"));
    b.Cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* row = new QHBoxLayout;
    row->addWidget(b.Save);
    row->addWidget(b.Cancel);
    form.addRow(row);
    QObject::connect(b.Save, &QPushButton::clicked, &dialog, onSave);
    QObject::connect(b.Cancel, &QPushButton::clicked, &dialog, onCancel);
    // The lambda captures the button pointer itself, because the local b is gone once this
    // function returns while the keys live as long as the dialog.
    QPushButton* save = b.Save;
    // A disabled button sends no click, but a window key knows nothing of the button, so the
    // enabled state has to be asked for here.
    const auto saveIfEnabled = [save, onSave] {
        if (save->isEnabled())
            onSave();
    };
    AddWindowKey(&dialog, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), saveIfEnabled);
    if (withF10)
        AddWindowKey(&dialog, "actSaveF10", QKeySequence(Qt::Key_F10), saveIfEnabled);
    // onCancel may be moved only here, after the button's connection has taken its own copy.
    AddWindowKey(&dialog, "actCancel", QKeySequence(Qt::Key_Escape), std::move(onCancel));
    AddHelpKey(&dialog, [helpTopic] { ::ShowHelpTopic(helpTopic); });
    return b;
}

// Only EDatabaseError counts as a failed write; another exception passes to the caller and leaves
// FFailed as it was.
bool TDialogWrite::Run(const QString& section)
{
    if (!Write)
        return true;
    try {
        Write();
    } catch (const EDatabaseError& e) {
        // The dialog stays open with what was typed; the user may correct it or cancel.
        FFailed = true;
        ShowInMessageWindow(Data->TranslateText(e.Message(), section));
        return false;
    }
    // A save that succeeds after a failed one clears the flag, so a later MayDrop does not ask.
    FFailed = false;
    return true;
}

// Asks only after a failed Run; input that was never sent to Write is dropped without a question.
bool TDialogWrite::MayDrop(const QString& section) const
{
    if (!FFailed)
        return true;
    return AskDropUnsavedChanges(section);
}

// A modal dialog hands the result to the caller waiting for it; one shown otherwise has no such
// caller, so its result is not used.
void CloseDialog(TForm& dialog, int result)
{
    if (dialog.IsModal())
        dialog.SetModalResult(result);
    else
        dialog.Close();
}

// The base class is initialised first, so setup.Name is read before setup is moved away; the body
// must use FSetup, not setup.
TfrmRegisterBase::TfrmRegisterBase(QWidget* owner, TRegisterSetup setup)
    : TForm(owner, setup.Name), FSetup(std::move(setup))
{
    SetCaption(FSetup.Caption);
    SetDefaultCloseAction(TCloseAction::caFree);
    auto* layout = new QVBoxLayout(this);
    auto* bar = FBar = new QHBoxLayout;
    // Stores the new button in the member passed by reference and calls the handler through a
    // member pointer. For New, Edit and Delete that call is virtual, so the derived window's
    // method runs.
    const auto button = [&](QPushButton*& b, const char* name, const char* text,
                            void (TfrmRegisterBase::*handler)()) {
        b = new QPushButton(QLatin1String(text), this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        bar->addWidget(b);
    };
    button(btnNew, "btnNew", "New", &TfrmRegisterBase::btnNewClick);
    button(btnEdit, "btnEdit", "Edit", &TfrmRegisterBase::btnEditClick);
    button(btnDel, "btnDel", "Delete", &TfrmRegisterBase::btnDelClick);
    button(btnExcel, "btnExcel", "Excel", &TfrmRegisterBase::btnExcelClick);
    button(btnHelp, "btnHelp", "Help", &TfrmRegisterBase::btnHelpClick);
    bar->addStretch();
    layout->addLayout(bar);
    Source = new TDataSource(this);
    Grid = new TDBGrid(this, QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    Grid->SetIncSearch(true);
    Grid->SetDataSource(Source);
    // The double click does not pass through btnEdit, so disabling that button does not stop it; a
    // check on editing belongs in btnEditClick.
    Grid->OnDblClick = [this](TDBGrid*) { btnEditClick(); };
    layout->addWidget(Grid);
    AddHelpKey(this, [this] { btnHelpClick(); });
}

TfrmRegisterBase::~TfrmRegisterBase() = default;

QPushButton* TfrmRegisterBase::AddCommand(const char* name, const QString& text,
                                          std::function<void()> handler)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    connect(b, &QPushButton::clicked, this, std::move(handler));
    // Inserting at Help's index pushes Help to the right, so commands stand in the order they were
    // added: with Help at index 4, the first takes 4, and the second takes 5.
    FBar->insertWidget(FBar->indexOf(btnHelp), b);
    return b;
}

void TfrmRegisterBase::BindDataSet(TTable* table)
{
    Source->SetDataSet(table);
}

// Opens a separate read-only table owned by this window, so the lookup does not move the position
// of the shared one. The column must already exist in the grid.
void TfrmRegisterBase::SetLookupColumn(const char* column, const char* table, const char* key,
                                       const char* field)
{
    auto* list = new TTable(Data ? Data->database : nullptr, QLatin1String(table), this);
    list->SetReadOnly(true);
    list->Open();
    TGridColumn* c = Grid->ColumnByName(QLatin1String(column));
    c->SetKind(TColumnKind::ckLookup);
    c->ListDataSet = list;
    c->ListKeyField = QLatin1String(key);
    c->ListFieldName = QLatin1String(field);
}

QString TfrmRegisterBase::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, FSetup.Section) : text;
}

void TfrmRegisterBase::Say(const QString& text) const
{
    ShowInMessageWindow(T(text));
}

// A register without a right field, or a program without a login window, allows changes. The order
// of the tests matters: frmUserLogin is checked before it is used.
bool TfrmRegisterBase::MayChange() const
{
    if (FSetup.RightField.isEmpty() || !frmUserLogin ||
        !RightDenied(frmUserLogin->UserValue(FSetup.RightField)))
        return true;
    Say(QStringLiteral("You have no rights to change this register"));
    return false;
}

QString TfrmRegisterBase::LayoutPath() const
{
    // Without a private folder (no program around the window) nothing is kept, rather than a file
    // in whatever folder the process runs in.
    const QString folder = RegisterPrivateFolder();
    return folder.isEmpty() || FSetup.LayoutFile.isEmpty() ? QString() : folder + FSetup.LayoutFile;
}

void TfrmRegisterBase::FormCreate()
{
    if (Data)
        Data->TranslateForm(this, FSetup.Section);
    // Set again from the untranslated setup text, so the caption is right whatever TranslateForm
    // did with it.
    SetCaption(T(FSetup.Caption));
    const QString program = frmMain ? frmMain->ProgramFolder : QString();
    if (!QFileInfo::exists(program + QStringLiteral("development.txt")))
        Grid->RestoreLayout(LayoutPath()); // a missing or unreadable layout keeps the designed one
    if (!FSetup.PlacementFile.isEmpty() && !RegisterPrivateFolder().isEmpty())
        SetPlacementFile(RegisterPrivateFolder() + FSetup.PlacementFile);
    if (!FSetup.CountField.isEmpty()) {
        TGridSummary count;
        count.Kind = TSummaryKind::skCount;
        count.FieldName = FSetup.CountField;
        Grid->AddSummary(count);
        Grid->SetFooterVisible(true);
    }
}

// A failed save of the layout is only shown; the action is set after the try block, so the window
// is freed in either case.
void TfrmRegisterBase::FormClose(TCloseAction& action)
{
    try {
        if (!LayoutPath().isEmpty())
            Grid->SaveLayout(LayoutPath());
    } catch (const Exception& e) {
        // The window still closes; the next one shows the designed layout.
        ShowInMessageWindow(e.Message());
    }
    action = TCloseAction::caFree;
}

QString TfrmRegisterBase::DatedFileName(const QString& extension) const
{
    // The extension is added after the cleaning, which is meant for the caption and the date,
    // whose short form may contain slashes.
    return CleanFileName(Caption() + QLatin1Char(' ') + DateToStr(Date())) + extension;
}

void TfrmRegisterBase::btnExcelClick()
{
    TFileDialogOptions options;
    options.DefaultExt = QStringLiteral("xlsx");
    options.Filter = QStringLiteral("Excel Workbook (*.xlsx)|*.xlsx");
    options.InitialDir = DesktopFolder();
    // FileName goes into the dialog as the proposal and is read afterwards as the chosen path.
    options.FileName = QDir(options.InitialDir).filePath(DatedFileName(QStringLiteral(".xlsx")));
    if (!TModalHub::SaveFileDialog(options))
        return;
    Grid->ExportToXlsx(options.FileName);
    OpenWithDesktop(options.FileName, {QStringLiteral("file")});
}

void TfrmRegisterBase::btnHelpClick()
{
    ::ShowHelpTopic(FSetup.HelpTopic);
}

void TfrmRegisterBase::DeleteKeepingRow(const std::function<bool()>& remove)
{
    // Taken before remove runs, because the deletion may already move the focus.
    const int row = Grid->FocusedRow();
    if (!remove())
        return;
    if (TDataSet* rows = Grid->DataSet()) {
        rows->Refresh();
        const int count = rows->RecordCount();
        // With five rows and the last (index 4) deleted, count is 4 and min(4, 3) focuses index 3,
        // the new last row. Deleting index 1 keeps 1, now the row that followed. An emptied grid
        // gets no focus.
        if (count > 0)
            Grid->SetFocusedRow(qMin(row, count - 1));
    }
}

void RefreshSharedTable(TDataSet* shared)
{
    // Other windows' lookups show the change.
    if (shared && shared->Active())
        shared->Refresh();
}

// The refresh has to come before Locate, since a row just added is not among the rows read
// earlier. The shared table is refreshed even when the grid has no active rows.
void TfrmRegisterBase::ShowStoredRow(int id, TDataSet* shared)
{
    if (TDataSet* rows = Grid->DataSet(); rows && rows->Active()) {
        rows->Refresh();
        if (id != 0)
            rows->Locate(QStringLiteral("ID"), id);
    }
    RefreshSharedTable(shared);
}
