/*
 * Imports a text file into the journal, the partners or the items. PrepareImport turns
 * midaimportida into a kind and puts up its tab; OpenImportFile reads the file into the work table
 * FWork and proposes a mapping, which the user or a scheme file adjusts in the grid.
 * cxButton10Click passes table, mapping and options to the kind's import routine, then refreshes
 * the open lists and closes. The controls of the tabs are arrays with 0 for journal, 1 for
 * partners and 2 for items. A payroll import takes the same path but starts by itself once file
 * and scheme are read.
 */
#include "ledger/fImport.h"

#include "app/fMain.h"
#include "app/fProgress.h"
#include "app/fWindowRoutines.h"
#include "app/frames/fRegisterBase.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "ledger/fJournalEntry.h"
#include "ledger/fJournalEntryOpen.h"
#include "ledger/uImportRun.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uRibbon.h"
#include "app/uMainRoutines.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

const char* const ImportWindowSection = "Import";

// Converts by calendar parts, so a time of day in the value is dropped.
QDate ImportWindowQDate(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return QDate(y, m, d);
}

} // namespace

// Null while there is no main window, so callers test the result before they use it.
TRibbonCommand* JournalImportCommand()
{
    return frmMain ? frmMain->Command(QStringLiteral("Pearaamatukandeimport1")) : nullptr;
}

// A null window fails the cast and gives the plain kind, as any window other than the journal
// editor does.
QString JournalImportKind(const QWidget* activeWindow)
{
    return dynamic_cast<const TfrmJournalEntry*>(activeWindow) ? QStringLiteral("kanneFROMJOURNALS")
                                                               : QStringLiteral("kanne");
}

TfrmImport::TfrmImport(QWidget* owner) : TForm(owner, QStringLiteral("frmImport"))
{
    SetCaption(T(QStringLiteral("Data Import")));
    // Stands for "no date" until a file is read that carries one; a later file without a date
    // leaves the value found before.
    FileTransactionDate = NoImportFileDate();
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // The three import tabs share their lower half: file, mapping grid and scheme buttons.
    auto makeTab = [this](int tab, QWidget* page, QFormLayout* form) {
        // The object names count from 1 while the arrays count from 0: edtFile[0] is named
        // "edtFile1".
        auto* fileRow = new QHBoxLayout;
        edtFile[tab] = new QLineEdit(page);
        edtFile[tab]->setReadOnly(true);
        edtFile[tab]->setObjectName(QStringLiteral("edtFile%1").arg(tab + 1));
        btnOpenFile[tab] = new QPushButton(T(QStringLiteral("Open")), page);
        btnOpenFile[tab]->setObjectName(QStringLiteral("btnOpenFile%1").arg(tab + 1));
        fileRow->addWidget(edtFile[tab]);
        fileRow->addWidget(btnOpenFile[tab]);
        // Row 0 puts the file above the rows that the journal form already has when makeTab is
        // called.
        form->insertRow(0, T(QStringLiteral("Import file:")), fileRow);
        gridFields[tab] = new QTableWidget(0, 2, page);
        gridFields[tab]->setObjectName(QStringLiteral("gridFields%1").arg(tab + 1));
        gridFields[tab]->setHorizontalHeaderLabels(
            {T(QStringLiteral("Source Field")), T(QStringLiteral("Destination Field"))});
        gridFields[tab]->horizontalHeader()->setStretchLastSection(true);
        // Mapping() reads the rows from top to bottom, so sorting would change the order of the
        // source fields handed to the import.
        gridFields[tab]->setSortingEnabled(false);
        form->addRow(T(QStringLiteral("Fields:")), gridFields[tab]);
        auto* schemeRow = new QHBoxLayout;
        btnSchemeOpen[tab] = new QPushButton(T(QStringLiteral("Open")), page);
        btnSchemeOpen[tab]->setObjectName(QStringLiteral("btnSchemeOpen%1").arg(tab + 1));
        btnSchemeSave[tab] = new QPushButton(T(QStringLiteral("Save")), page);
        btnSchemeSave[tab]->setObjectName(QStringLiteral("btnSchemeSave%1").arg(tab + 1));
        // Hidden until OpenImportFile has source fields to map; before that there is nothing to
        // save or to apply a scheme to.
        btnSchemeOpen[tab]->hide();
        btnSchemeSave[tab]->hide();
        schemeRow->addStretch();
        schemeRow->addWidget(btnSchemeOpen[tab]);
        schemeRow->addWidget(btnSchemeSave[tab]);
        form->addRow(schemeRow);
        connect(btnOpenFile[tab], &QPushButton::clicked, this, [this, tab] { btnOpenFileClick(tab); });
        connect(btnSchemeOpen[tab], &QPushButton::clicked, this, [this, tab] { btnSchemeOpenClick(tab); });
        connect(btnSchemeSave[tab], &QPushButton::clicked, this, [this, tab] { btnSchemeSaveClick(tab); });
    };

    tsTransaction = new QWidget(this);
    tsTransaction->setObjectName(QStringLiteral("tsTransaction"));
    auto* journal = new QFormLayout(tsTransaction);
    datKuupaev = new QDateEdit(tsTransaction);
    datKuupaev->setObjectName(QStringLiteral("datKuupaev"));
    datKuupaev->setCalendarPopup(true);
    journal->addRow(T(QStringLiteral("Tr. Date:")), datKuupaev);
    lookupBatchCode = new QComboBox(tsTransaction);
    lookupBatchCode->setObjectName(QStringLiteral("lookupBatchCode"));
    journal->addRow(T(QStringLiteral("Tr. Code:")), lookupBatchCode);
    edtDocument = new QLineEdit(tsTransaction);
    edtDocument->setObjectName(QStringLiteral("edtDocument"));
    journal->addRow(T(QStringLiteral("Document:")), edtDocument);
    lookupCurrency = new QComboBox(tsTransaction);
    lookupCurrency->setObjectName(QStringLiteral("lookupCurrency"));
    // Currency and rate are only shown: PrepareImport offers the base currency alone, and the
    // import is given a rate of 1 without reading edtRate.
    lookupCurrency->setEnabled(false);
    journal->addRow(T(QStringLiteral("Currency:")), lookupCurrency);
    edtRate = new QLineEdit(QStringLiteral("1"), tsTransaction);
    edtRate->setObjectName(QStringLiteral("edtRate"));
    edtRate->setEnabled(false);
    journal->addRow(T(QStringLiteral("Rate:")), edtRate);
    makeTab(0, tsTransaction, journal);
    // The signal fires on a choice by the user and not on setCurrentIndex, so filling the list in
    // PrepareImport does not overwrite the remembered code.
    connect(lookupBatchCode, &QComboBox::activated, this, [this] { lookupBatchCodeExit(); });

    tsPartners = new QWidget(this);
    tsPartners->setObjectName(QStringLiteral("tsPartners"));
    makeTab(1, tsPartners, new QFormLayout(tsPartners));
    tsItems = new QWidget(this);
    tsItems->setObjectName(QStringLiteral("tsItems"));
    makeTab(2, tsItems, new QFormLayout(tsItems));

    tsData = new QWidget(this);
    tsData->setObjectName(QStringLiteral("tsData"));
    auto* dataLayout = new QVBoxLayout(tsData);
    // The table has no name until ShowData gives it the work table's. Data must exist by now,
    // although T() can do without it.
    tblImport = new TTable(Data->database, QString(), this);
    FSource = new TDataSource(tblImport, this);
    gridData = new TDBGrid(tsData, QStringLiteral("gridData"));
    gridData->SetDataSource(FSource);
    dataLayout->addWidget(gridData);
    // The pages wait hidden until PrepareImport puts the kind's tabs up.
    for (QWidget* page : {tsTransaction, tsPartners, tsItems, tsData})
        page->hide();

    auto* buttons = new QHBoxLayout;
    cxButton10 = new QPushButton(T(QStringLiteral("Start")), this);
    cxButton10->setObjectName(QStringLiteral("cxButton10"));
    btnClose = new QPushButton(T(QStringLiteral("Close")), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch();
    buttons->addWidget(cxButton10);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(cxButton10, &QPushButton::clicked, this, [this] { cxButton10Click(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { Close(); });
    AddHelpKey(this, [] { ::ShowHelpTopic(QStringLiteral("103")); });
    resize(640, 560);
}

TfrmImport::~TfrmImport()
{
    // The destructor's body runs before the members are destroyed, so the table is closed while
    // FWork, whose table it shows, still exists.
    tblImport->Close();
}

QString TfrmImport::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QLatin1String(ImportWindowSection)) : text;
}

void TfrmImport::Tell(const QString& text) const
{
    ShowInMessageWindow(text);
}

// Holds the scheme file and the batch code used last, which PrepareImport reads back at each
// showing.
QString TfrmImport::MemoryFile() const
{
    return QDir(Data->PrivateFolder).filePath(QStringLiteral("forms.ini"));
}

void TfrmImport::FormShow()
{
    PrepareImport();
}

void TfrmImport::PrepareImport()
{
    // removeTab takes a page out of the tabs without deleting it, so the same pages can be put up
    // again at the next showing.
    while (PageControl->count() > 0)
        PageControl->removeTab(0);
    // A page outside the tabs is hidden: shown, it would lie over the tab bar and take its clicks.
    for (QWidget* page : {tsTransaction, tsPartners, tsItems, tsData})
        page->hide();
    const TImportKindSetup kind = ImportKindOf(midaimportida);
    FKind = kind.Kind;
    Payroll = kind.Payroll;
    // From here a payroll import goes by the ordinary journal kind, and only Payroll remembers the
    // difference.
    if (Payroll)
        midaimportida = QStringLiteral("kanne");
    FDestinations = ImportDestinations(FKind);
    TDatabase& db = *Data->database;
    const TImportMemory memory = ReadImportMemory(MemoryFile());
    lastSchemeFile = memory.LastSchemeFile;
    switch (FKind) {
    case TImportKind::Journal: {
        PageControl->addTab(tsTransaction, T(QStringLiteral("Transaction Import")));
        // The codes offered leave out row 1 and the documents' own system codes.
        QStringList hidden;
        // The compared text starts with a blank: a row coded " CP" is left out, while one coded
        // "CP" without the blank is offered.
        for (const char* c : {"I", "B", "CP", "BP", "FA", "IT"})
            hidden << QLatin1Char(' ') + T(QLatin1String(c));
        lookupBatchCode->clear();
        // The blank first entry carries id 0 and means that no code is chosen.
        lookupBatchCode->addItem(QString(), 0);
        for (const QVariantList& r : db.ExecuteRows(
                 QStringLiteral("select ID, CODE, NAME from BATCHCODES where ID <> 1 order by CODE")))
            if (!hidden.contains(r[1].toString()))
                lookupBatchCode->addItem(r[1].toString() + QStringLiteral("  ") + r[2].toString(),
                                         r[0].toInt());
        lookupCurrency->clear();
        const int base = Localization ? Localization->GetBaseCurrencyIdToday() : 0;
        for (const QVariantList& r :
             db.ExecuteRows(QStringLiteral("select ID, CODE from CURRENCIES where ID = ?"), {base}))
            lookupCurrency->addItem(r[1].toString(), r[0].toInt());
        datKuupaev->setDate(ImportWindowQDate(Date()));
        // The remembered code is taken only while the list still offers it. Otherwise the blank
        // entry stays; an index of -1 from findData would leave the box with no entry at all.
        if (memory.LastBatchCodeId > 0 && lookupBatchCode->findData(memory.LastBatchCodeId) >= 0)
            lookupBatchCode->setCurrentIndex(lookupBatchCode->findData(memory.LastBatchCodeId));
        if (Payroll) {
            const QString programFolder =
                frmMain ? frmMain->ProgramFolder : IncludeTrailingPathDelimiter(::ProgramFolder());
            // Replaces the remembered scheme for this showing; the memory file is not touched.
            lastSchemeFile = programFolder + QStringLiteral("Tolvar.sch");
            // Has to follow the filling of the code list and the remembered code, because the
            // journal window's code overrides both.
            TakeJournalEditorHeader();
            SetCaption(T(QStringLiteral("Import Vrenk Tolvar data to Vrenk Zolbek")));
            for (QWidget* w : {static_cast<QWidget*>(datKuupaev), static_cast<QWidget*>(lookupBatchCode),
                               static_cast<QWidget*>(edtDocument), static_cast<QWidget*>(gridFields[0])})
                w->setEnabled(false);
            btnOpenFile[0]->hide();
        }
        break;
    }
    case TImportKind::Customers:
    case TImportKind::Vendors:
        PageControl->addTab(tsPartners, T(FKind == TImportKind::Customers ? QStringLiteral("Customer Import")
                                                                          : QStringLiteral("Vendor Import")));
        break;
    case TImportKind::Items:
        PageControl->addTab(tsItems, T(QStringLiteral("Item and Service Import")));
        break;
    case TImportKind::None:
        break;
    }
    if (PageControl->count() > 0)
        PageControl->setCurrentIndex(0);
}

void TfrmImport::TakeJournalEditorHeader()
{
    // The payroll transaction takes the journal window's header: date, batch code and document.
    if (!frmJournalEntry)
        return;
    // An empty date in the journal window leaves the date that PrepareImport has set, which is
    // today.
    const TDateTime date = frmJournalEntry->datKuupaev->Date();
    if (date > 0)
        datKuupaev->setDate(ImportWindowQDate(date));
    const int code = frmJournalEntry->lookupBatchCode->KeyValue().toInt();
    // The journal's own code may be one the window does not offer.
    if (code > 0 && lookupBatchCode->findData(code) < 0)
        lookupBatchCode->addItem(frmJournalEntry->lookupBatchCode->Text(), code);
    // findData gives -1 for a code that is not in the list, and max turns that into 0, the blank
    // entry. A code of 0 finds the blank entry by itself.
    lookupBatchCode->setCurrentIndex(std::max(0, lookupBatchCode->findData(code)));
    edtDocument->setText(frmJournalEntry->edtDocNo->text());
}

int TfrmImport::ActiveTab() const
{
    // Customers and vendors share tab 1. No kind at all also gives 1, which does no harm: its grid
    // is empty and cxButton10Click returns before it imports.
    return FKind == TImportKind::Journal ? 0 : FKind == TImportKind::Items ? 2 : 1;
}

void TfrmImport::btnOpenFileClick(int tab)
{
    TFileDialogOptions options;
    options.Filter = QStringLiteral("*.txt|*.txt");
    if (!TModalHub::OpenFileDialog(options) || !QFileInfo::exists(options.FileName))
        return;
    OpenImportFile(options.FileName, tab);
}

void TfrmImport::OpenImportFile(const QString& path, int tab)
{
    // Declared outside the block because the payroll start below needs it after the block has
    // ended the hourglass. That import then puts up its own.
    bool schemeApplied = false;
    {
        THourglass hourglass;
        edtFile[tab]->setText(path);
        // Closed before the read because ReadImportFile gets the same work table that the grid may
        // still be showing.
        tblImport->Close();
        ReadError = false;
        const TImportFileRead read =
            ReadImportFile(*Data->database, FWork, path,
                           Localization ? Localization->Country : QStringLiteral("EE"), Payroll);
        ReadError = read.Failed;
        if (read.DateFound)
            FileTransactionDate = read.Date;
        // These messages come untranslated, unlike those of the import itself, which is given a
        // Translate function and whose texts are shown as they are.
        for (const QString& m : read.Messages)
            Tell(T(m));
        // Without a kind the mapping stays empty, which also keeps the scheme buttons hidden.
        std::vector<TImportMapping> mapping;
        if (FKind != TImportKind::None)
            mapping = BuildImportMapping(FWork);
        const bool any = !mapping.empty();
        // A payroll journal works with its fixed scheme, so it offers neither opening nor saving
        // one.
        btnSchemeOpen[tab]->setVisible(any && !(tab == 0 && Payroll));
        btnSchemeSave[tab]->setVisible(any && !(tab == 0 && Payroll));
        // The journal tab applies the scheme used last, silently; a line that is no number stops it.
        if (tab == 0 && !lastSchemeFile.isEmpty() && QFileInfo::exists(lastSchemeFile))
            schemeApplied = ApplyImportScheme(lastSchemeFile, mapping);
        // Runs even when the scheme was stopped, so the grid shows the mapping as
        // ApplyImportScheme left it.
        FillMapping(tab, mapping);
        ShowData();
    }
    // Only payroll starts unattended, and only when both the file and the scheme were read;
    // otherwise the window waits for the user.
    if (tab == 0 && schemeApplied && !ReadError && Payroll)
        cxButton10Click();
}

void TfrmImport::FillMapping(int tab, const std::vector<TImportMapping>& mapping)
{
    QTableWidget* grid = gridFields[tab];
    // Going through 0 rows drops the old items and combo boxes before the new ones are made.
    grid->setRowCount(0);
    grid->setRowCount(int(mapping.size()));
    for (int row = 0; row < int(mapping.size()); ++row) {
        auto* source = new QTableWidgetItem(mapping[size_t(row)].SourceField.left(ImportSourceFieldSize));
        source->setFlags(source->flags() & ~Qt::ItemIsEditable);
        // The cell shows a name cut to ImportSourceFieldSize, and the full name is kept here for
        // Mapping(). Reading the cell's text back would lose the end of a long name.
        source->setData(Qt::UserRole, mapping[size_t(row)].SourceField);
        grid->setItem(row, 0, source);
        auto* box = new QComboBox(grid);
        for (const TImportDestination& d : FDestinations)
            box->addItem(T(d.Caption), d.Number);
        // A number outside the list (from a scheme) is kept and shown blank.
        const int destination = mapping[size_t(row)].DestinationField;
        if (box->findData(destination) < 0)
            box->addItem(QString(), destination);
        box->setCurrentIndex(box->findData(destination));
        grid->setCellWidget(row, 1, box);
    }
}

// The reverse of FillMapping: one entry for each grid row, in row order, with the full source name
// and the number behind the chosen caption. A row without a combo box gives destination 0.
std::vector<TImportMapping> TfrmImport::Mapping(int tab) const
{
    std::vector<TImportMapping> mapping;
    const QTableWidget* grid = gridFields[tab];
    for (int row = 0; row < grid->rowCount(); ++row) {
        const auto* box = qobject_cast<const QComboBox*>(grid->cellWidget(row, 1));
        mapping.push_back(
            {grid->item(row, 0)->data(Qt::UserRole).toString(), box ? box->currentData().toInt() : 0});
    }
    return mapping;
}

// Follows FillMapping's rule for a number outside the list. A row that does not exist or has no
// combo box is passed over.
void TfrmImport::SetDestination(int tab, int row, int destination)
{
    if (auto* box = qobject_cast<QComboBox*>(gridFields[tab]->cellWidget(row, 1))) {
        if (box->findData(destination) < 0)
            box->addItem(QString(), destination);
        box->setCurrentIndex(box->findData(destination));
    }
}

void TfrmImport::ShowData()
{
    if (PageControl->indexOf(tsData) < 0)
        PageControl->addTab(tsData, T(QStringLiteral("Data in the import file")));
    // Closed before the table name changes. After a read that left no work table it stays closed,
    // and the data tab remains without rows.
    tblImport->Close();
    if (!FWork.Exists)
        return;
    tblImport->SetTableName(FWork.Table);
    tblImport->Open();
    // The next file may have other columns, so those of the file before are removed.
    gridData->ClearColumns();
    // The field is the work table's own column name, and the header above it is the text that
    // FWork.Columns holds for that column.
    for (int c = 0; c < FWork.Columns.size(); ++c)
        gridData->AddColumn(ImportColumnName(c), ImportColumnName(c), FWork.Columns[c])->SetWidth(175);
}

void TfrmImport::btnSchemeSaveClick(int tab)
{
    TFileDialogOptions options;
    options.Filter = QStringLiteral("*.sch|*.sch");
    options.DefaultExt = QStringLiteral("sch");
    if (!TModalHub::SaveFileDialog(options))
        return;
    WriteImportScheme(options.FileName, Mapping(tab));
    // Only the journal tab remembers its scheme, because it is the only one to apply it when the
    // next file is opened.
    if (tab == 0) {
        lastSchemeFile = options.FileName;
        // The memory is read again and one field replaced, so the remembered batch code survives
        // the write.
        TImportMemory memory = ReadImportMemory(MemoryFile());
        memory.LastSchemeFile = lastSchemeFile;
        WriteImportMemory(MemoryFile(), memory);
    }
}

void TfrmImport::btnSchemeOpenClick(int tab)
{
    TFileDialogOptions options;
    options.Filter = QStringLiteral("*.sch|*.sch");
    if (!TModalHub::OpenFileDialog(options))
        return;
    // The scheme is applied to the choices now in the grid, and the result is shown before failure
    // is tested, so the user sees what a broken scheme has changed.
    std::vector<TImportMapping> mapping = Mapping(tab);
    const bool applied = ApplyImportScheme(options.FileName, mapping);
    FillMapping(tab, mapping);
    if (!applied) {
        ReadError = true;
        Tell(T(QLatin1String(tab == 0 ? ImportText::InvalidScheme : ImportText::OpeningFailed)));
        return;
    }
    if (tab == 0) {
        lastSchemeFile = options.FileName;
        TImportMemory memory = ReadImportMemory(MemoryFile());
        memory.LastSchemeFile = lastSchemeFile;
        WriteImportMemory(MemoryFile(), memory);
    }
}

// Choosing the blank entry stores 0, which PrepareImport ignores, so the next showing starts
// without a code.
void TfrmImport::lookupBatchCodeExit()
{
    TImportMemory memory = ReadImportMemory(MemoryFile());
    memory.LastBatchCodeId = lookupBatchCode->currentData().toInt();
    WriteImportMemory(MemoryFile(), memory);
}

void TfrmImport::cxButton10Click()
{
    // The grid's pending edit belongs to the table the import reads.
    if (tblImport->Active() && (tblImport->State() == dsEdit || tblImport->State() == dsInsert))
        tblImport->Post();
    const int tab = ActiveTab();
    // The mapping is read at this moment and so includes the user's last choices. The work table
    // is passed by address and must stay in place until the import returns.
    TImportSource source{edtFile[tab]->text(), &FWork, Mapping(tab)};
    TImportOptions options;
    options.Translate = [this](const QString& text) { return T(text); };
    // Long runs show their progress with Cancel; a cancelled run leaves nothing.
    std::unique_ptr<TfrmProgress> progress;
    // The progress window is made at the first call, so an import that never reports progress
    // shows none. The lambda holds progress by reference and may run only while this method does.
    options.Progress = [this, &progress](qint64 done, qint64 total) {
        if (!progress) {
            progress = std::make_unique<TfrmProgress>(this);
            progress->SetText(T(QStringLiteral("Data Import")));
            progress->SetMax(100);
            progress->SetCancelVisible(true);
            progress->Show();
        }
        // The position is a percentage: 50 of 200 gives 25. A total of 0 counts as finished and
        // gives 100, which also avoids a division by zero.
        progress->SetPosition(int(total > 0 ? done * 100 / total : 100));
        // Lets a click on Cancel arrive while the import is running; the false returned after it
        // asks the import to stop.
        ProcessMessages();
        return !progress->Cancelled();
    };
    TDatabase& db = *Data->database;
    TImportResult result;
    // The hourglass goes before a refusal is shown.
    std::optional<THourglass> hourglass(std::in_place);
    try {
        switch (FKind) {
        case TImportKind::Journal: {
            const QDate d = datKuupaev->date();
            const TJournalImportSetup setup{EncodeDate(d.year(), d.month(), d.day()),
                                            lookupBatchCode->currentData().toInt(), edtDocument->text(),
                                            lookupCurrency->currentData().toInt(), 1};
            result = ImportJournal(db, source, setup, options);
            break;
        }
        case TImportKind::Customers:
        case TImportKind::Vendors:
            result = ImportPartners(db, source, FKind == TImportKind::Vendors,
                                    Localization ? Localization->GetBaseCurrencyIdToday() : 0, options);
            break;
        case TImportKind::Items:
            result = ImportItems(db, source, options);
            break;
        case TImportKind::None:
            // Leaves before anything is imported; the hourglass ends with its variable.
            return;
        }
    } catch (const Exception& e) {
        // A failed write leaves nothing; the window stays open.
        progress.reset();
        hourglass.reset();
        LogProblem(e);
        Tell(T(QStringLiteral("Nothing was imported: ")) + e.Message());
        return;
    }
    progress.reset();
    hourglass.reset();
    if (!result.Imported) {
        for (const QString& m : result.Messages)
            Tell(m);
        // The data tab shows the row the refusal is about.
        if (result.Row > 0 && tblImport->Active()) {
            // Rows count from 1, so a refusal about row 5 goes to the first row and then 4
            // further. Row 0 means that no single row is to blame.
            tblImport->First();
            tblImport->MoveBy(int(result.Row - 1));
        }
        return;
    }
    if (FKind == TImportKind::Journal)
        ShowImportedBatch(result.BatchId);
    else
        ShowImportedRegister();
    // The journal window that started a payroll import learns of its end by the command's Tag.
    if (Payroll) {
        PayrollImported = true;
        if (TRibbonCommand* command = JournalImportCommand())
            SetTag(command, 1);
    }
    // Set before Close, so that the caller of a modal showing can tell a finished import from a
    // closed window.
    SetModalResult(mrOk);
    Close();
}

void TfrmImport::ShowImportedRegister()
{
    const bool vendors = FKind == TImportKind::Vendors;
    const QString list = FKind == TImportKind::Customers ? QStringLiteral("frmCustomers")
                         : vendors                       ? QStringLiteral("frmVendors")
                                                         : QStringLiteral("frmArticles");
    // Vendors are shown through three shared tables, and all three are read again so that none
    // keeps the old rows; customers and items have one each.
    const std::vector<TDataSet*> shared =
        FKind == TImportKind::Customers ? std::vector<TDataSet*>{Data->tblCustomers}
        : vendors ? std::vector<TDataSet*>{Data->tblVendors, Data->tblTaxCollectors, Data->tblVendorsOnly}
                  : std::vector<TDataSet*>{Data->tblArticles};
    // The import is stored already: a failure here only leaves the lists behind.
    try {
        // A parent that is no form, or a list that is not open, gives null and is passed over; the
        // shared tables are refreshed all the same.
        auto* owner = qobject_cast<TForm*>(parent());
        if (auto* open = qobject_cast<TfrmRegisterBase*>(owner ? owner->FindOwnedForm(list) : nullptr))
            open->ShowStoredRow(0, nullptr);
        for (TDataSet* table : shared)
            RefreshSharedTable(table);
    } catch (const Exception& e) {
        LogProblem(e);
    }
}

void TfrmImport::ShowImportedBatch(int batchId)
{
    // The journal's cursor moves to the new transaction and an open journal list reads its rows
    // again. The import is stored already: a failure here only leaves the lists behind.
    try {
        if (TTable* journal = Data->tblEntriesMain; journal && journal->Active()) {
            // The refresh comes first because the new transaction is not among the rows read
            // before the import, and Locate could not find it.
            journal->Refresh();
            journal->Locate(QStringLiteral("ID"), batchId);
        }
        if (frmJournalEntryOpen && frmJournalEntryOpen->tblBatches->Active()) {
            frmJournalEntryOpen->tblBatches->Refresh();
            frmJournalEntryOpen->tblBatches->Locate(QStringLiteral("ID"), batchId);
        }
        // A journal window in the middle of an edit is left alone.
        if (frmJournalEntry && !frmJournalEntry->Editing())
            frmJournalEntry->checkvaluts();
    } catch (const Exception& e) {
        LogProblem(e);
    }
}
