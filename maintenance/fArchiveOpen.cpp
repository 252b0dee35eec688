/*
 * Shows the archive window's register as a grid and keeps both windows on the same row. The grid
 * draws on the data source of TfrmArchive, so moving in it moves that window's current row too;
 * RowMoved then has the archive window redraw itself. Columns are built in FormCreate before the
 * saved layout is laid over them, and FormClose writes the layout back. The archive window holds a
 * pointer to this one, which the destructor clears.
 */
#include "maintenance/fArchiveOpen.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uProblemLog.h"
#include "maintenance/fArchive.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uProcess.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uModalHub.h"
#include "app/uMainRoutines.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* const ArchiveOpenSection = "ArchiveOpen";

// Falls back to the English text while no data module exists, so captions can be built without an
// open company.
QString ArchiveOpenText(const char* text)
{
    return Data ? Data->TranslateText(QLatin1String(text), QLatin1String(ArchiveOpenSection))
                : QLatin1String(text);
}

} // namespace

// The grid and buttons are built before CreateForm, because FormCreate adds its columns to
// OpenGrid. The captions set here are English; FormCreate translates them.
TfrmArchiveOpen::TfrmArchiveOpen(TfrmArchive* archive)
    : TForm(archive, QStringLiteral("frmArchiveOpen")), FArchive(archive)
{
    SetCaption(QStringLiteral("Open Archive"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        SetTag(b, 1);
        bar->addWidget(b);
        return b;
    };
    btnEdit = button("btnEdit", "Edit");
    btnExcel = button("btnExcel", "Excel");
    btnHelp = button("btnHelp", "Help");
    bar->addStretch();
    layout->addLayout(bar);
    OpenGrid = new TDBGrid(this, QStringLiteral("OpenGrid"));
    OpenGrid->SetReadOnly(true);
    OpenGrid->SetDataSource(archive->srcArchives);
    layout->addWidget(OpenGrid);
    connect(btnEdit, &QPushButton::clicked, this, [this] { btnEditClick(); });
    connect(btnExcel, &QPushButton::clicked, this, [this] { btnExcelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { Action1Execute(); });
    AddHelpKey(this, [this] { Action1Execute(); });
    OpenGrid->OnDblClick = [this](TDBGrid*) { btnEditClick(); };
    OpenGrid->OnCellClick = [this](TDBGrid*, int, TGridColumn*) { RowMoved(); };
    // Cell clicks, moving keys and Enter reach the archive window by two ways: the first two
    // refresh it through RowMoved, while Enter and a double click only close this window.
    OpenGrid->OnKeyUp = [this](TDBGrid*, QKeyEvent* key) {
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            RowMoved();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            btnEditClick();
            break;
        default:
            break;
        }
    };
    CreateForm();
}

// The pointer is cleared only when it still names this window, so a list window opened later keeps
// its place and the archive window is not left with a dangling pointer.
TfrmArchiveOpen::~TfrmArchiveOpen()
{
    if (FArchive && FArchive->ArchiveList == this)
        FArchive->ArchiveList = nullptr;
}

// Empty without a main window, which callers take as "no layout to read or write". The file name
// is appended directly, so PrivateFolder must end with a path delimiter.
QString TfrmArchiveOpen::LayoutFile() const
{
    return frmMain ? frmMain->PrivateFolder + QStringLiteral("grid_archive.ini") : QString();
}

void TfrmArchiveOpen::FormCreate()
{
    const struct {
        const char* Name;
        const char* Field;
        const char* Caption;
        int Width;
        bool Shown;
    } columns[] = {
        {"colStart", "PERIODSTART", "Start", 90, true},
        {"colEnd", "PERIODEND", "End", 90, true},
        {"colCurrency", "CURRENCYID", "Currency", 70, true},
        {"colNotes", "NOTES", "Notes", 200, true},
        {"colTransaction", "BATCHINFO", "Transaction No.", 110, true},
        {"colInvoices", "chkInvoices", "Invoices", 60, false},
        {"colBank", "chkBank", "Bank Journals", 60, false},
        {"colCash", "chkCash", "Cash Journals", 60, false},
        {"colBills", "chkBills", "Bills", 60, false},
        {"colGL", "chkGL", "General Journals", 60, false},
    };
    // The columns must exist before RestoreLayout runs further down. The last five, which tell
    // what an archive covers, start hidden.
    for (const auto& c : columns) {
        TGridColumn* column = OpenGrid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field),
                                                  ArchiveOpenText(c.Caption), c.Width);
        column->SetVisible(c.Shown);
    }
    // The currency shows as its code.
    OpenGrid->ColumnByField(QStringLiteral("CURRENCYID"))->OnGetDisplayText = [](TGridColumn*, int,
                                                                                 QString& text) {
        // The text comes in as the currency's ID and goes out as its code, looked up by a query
        // for each text asked for. An empty text is left alone, and without a data module the ID
        // itself stays visible.
        if (Data && !text.isEmpty())
            text = Data->database
                       ->ExecuteScalar(QStringLiteral("SELECT CODE FROM CURRENCIES WHERE ID = ?"),
                                       {text.toInt()})
                       .toString()
                       .trimmed();
    };
    // With "development.txt" in the program folder the saved layout is not read, so the columns
    // appear with the widths and visibility of the table above.
    const bool development =
        frmMain && QFileInfo::exists(frmMain->ProgramFolder + QStringLiteral("development.txt"));
    if (!development && !LayoutFile().isEmpty())
        OpenGrid->RestoreLayout(LayoutFile());
    if (frmMain)
        SetPlacementFile(frmMain->PrivateFolder + QStringLiteral("forms2.ini"));
    if (Data)
        Data->TranslateForm(this, QLatin1String(ArchiveOpenSection));
    SetCaption(ArchiveOpenText("Open Archive"));
}

void TfrmArchiveOpen::FormClose(TCloseAction& action)
{
    (void)action;
    if (!LayoutFile().isEmpty())
        OpenGrid->SaveLayout(LayoutFile());
}

void TfrmArchiveOpen::RowsChanged()
{
    OpenGrid->setEnabled(true);
}

void TfrmArchiveOpen::SetGridEnabled(bool enabled)
{
    OpenGrid->setEnabled(enabled);
}

// Does nothing while an archive is being edited, since view mode would replace the entry with the
// register's row.
void TfrmArchiveOpen::RowMoved()
{
    if (FArchive && !FArchive->EditMode())
        FArchive->ViewMode();
}

// Closing is enough: the chosen row is already current in the archive window, as both share one
// data source. Edit mode is not switched on.
void TfrmArchiveOpen::btnEditClick()
{
    Close();
}

// FileName carries the proposed name into the dialog and the chosen path out of it. Export and
// opening share one try block, so if only the opening throws, the result is false although the
// file has been written.
bool TfrmArchiveOpen::btnExcelClick()
{
    TFileDialogOptions options;
    options.DefaultExt = QStringLiteral("xlsx");
    options.Filter = QStringLiteral("Excel Workbook (*.xlsx)|*.xlsx");
    options.FileName = Caption() + QLatin1Char(' ') + DateToStr(Date()) + QStringLiteral(".xlsx");
    if (!TModalHub::SaveFileDialog(options))
        return false;
    try {
        OpenGrid->ExportToXlsx(options.FileName);
        OpenWithDesktop(options.FileName, {QStringLiteral("file")});
    } catch (const Exception& e) {
        LogProblem(e);
        TModalHub::ShowMessage(e.Message());
        return false;
    }
    return true;
}

void TfrmArchiveOpen::Action1Execute()
{
    ::ShowHelpTopic(QStringLiteral("18"));
}
