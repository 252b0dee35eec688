#include "ledger/fJournalEntryCopy.h"

#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uProblemLog.h"
#include "app/uQueries.h"
#include "ledger/fJournalEntry.h"
#include "ledger/uJournalEntry.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBControls.h"
#include "app/fMainStyles.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmJournalEntryCopy* frmJournalEntryCopy = nullptr;

namespace {
const QString JournalCopySection = QStringLiteral("GL");
} // namespace

TfrmJournalEntryCopy::TfrmJournalEntryCopy(QWidget* owner)
    : TForm(owner, QStringLiteral("frmJournalEntryCopy"))
{
    frmJournalEntryCopy = this;
    SetCaption(QStringLiteral("Copy Journal Transaction"));
    auto* layout = new QVBoxLayout(this);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("Tr. Date:"), this));
    datBatchDate = new TDBDateEdit(this, QStringLiteral("datBatchDate"));
    // A cleared date stays empty (Select off); text that is no date becomes today's.
    datBatchDate->OnInvalidText = [](TDBDateEdit* edit, const QString& text) {
        edit->SetDate(text.trimmed().isEmpty() ? EmptyDate : Date());
    };
    connect(datBatchDate->Editor(), &QLineEdit::editingFinished, this, [this] { datBatchDateExit(); });
    // Enter in the date goes on to the list (leaving the date reads it when the date changed).
    connect(datBatchDate->Editor(), &QLineEdit::returnPressed, this, [this] { Grid->View()->setFocus(); });
    dateRow->addWidget(datBatchDate);
    dateRow->addStretch();
    layout->addLayout(dateRow);

    FSource = new TDataSource(this);
    Grid = new TDBGrid(this, QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    Grid->SetIncSearch(true);
    Grid->SetDataSource(FSource);
    ApplySharedGridStyles(*Grid, TGridStyleSet::Normal, false);
    const auto add = [this](const char* name, const char* field, const char* caption, int width) {
        return Grid->AddColumn(QLatin1String(name), QLatin1String(field), QLatin1String(caption), width);
    };
    add("colDate", "DATE", "Tr. Date", 80)->SetKind(TColumnKind::ckDate);
    add("colDocument", "DOCUMENT", "Document", 90);
    TGridColumn* amount = add("colAmount", "TOTALSUM", "Amount", 90);
    amount->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    amount->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TGridColumn* currency = add("colCurrency", "CURRENCYID", "Currency", 60);
    currency->SetKind(TColumnKind::ckLookup);
    currency->ListDataSet = Data ? Data->tblCurrencies : nullptr;
    currency->ListKeyField = QStringLiteral("ID");
    currency->ListFieldName = QStringLiteral("CODE");
    add("colMemo", "MEMOLINE", "Description on first line", 200);
    Grid->OnDblClick = [this](TDBGrid*) { btnSelectClick(); };
    Grid->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) {
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && btnSelect->isEnabled()) {
            btnSelectClick();
            handled = true;
        }
    };
    layout->addWidget(Grid, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSelect = new QPushButton(QStringLiteral("Select"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSelect, &QPushButton::clicked, this, [this] { btnSelectClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    buttons->addWidget(btnSelect);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    resize(520, 380);
    CreateForm();
}

TfrmJournalEntryCopy::~TfrmJournalEntryCopy()
{
    if (frmJournalEntryCopy == this)
        frmJournalEntryCopy = nullptr;
}

void TfrmJournalEntryCopy::FormCreate()
{
    Cancelled = true;
    Source = {};
    BatchDate = 0;
    if (Data)
        Data->TranslateForm(this, JournalCopySection);
}

void TfrmJournalEntryCopy::FormShow()
{
    Cancelled = true;
    FReload = true;
    LoadList();
    if (datBatchDate->isEnabled())
        datBatchDate->Editor()->setFocus();
}

void TfrmJournalEntryCopy::FormClose(TCloseAction& action)
{
    (void)action;
    FReload = true;
}

void TfrmJournalEntryCopy::LoadList()
{
    const TDateTime date = datBatchDate->Date();
    FLoadedDate = date;
    FReload = false;
    FLoaded = false;
    FSource->SetDataSet(nullptr);
    FBatches.reset();
    if (date <= 0) {
        btnSelect->setEnabled(false);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Grid->BeginUpdate();
    try {
        const TJournalCopyList list = JournalCopyListQuery(date);
        FBatches = OpenOwnQuery(*Data->database, list.Sql, list.Values);
        FSource->SetDataSet(FBatches.get());
        FLoaded = true;
    } catch (const EDatabaseFailure& e) {
        // Select stays off, so nothing can be copied from a list that was not read.
        LogProblem(e);
    }
    Grid->EndUpdate();
    QApplication::restoreOverrideCursor();
    btnSelect->setEnabled(FLoaded && FBatches && !FBatches->IsEmpty());
}

void TfrmJournalEntryCopy::datBatchDateExit()
{
    const TDateTime date = datBatchDate->Date();
    if (date <= 0) {
        btnSelect->setEnabled(false);
        return;
    }
    if (FReload || date != FLoadedDate)
        LoadList();
    btnSelect->setEnabled(FLoaded && FBatches && !FBatches->IsEmpty());
}

void TfrmJournalEntryCopy::btnSelectClick()
{
    if (FLoaded && FBatches && !FBatches->IsEmpty()) {
        const auto field = [this](const char* name) { return FBatches->FieldByName(QLatin1String(name)); };
        Source.BatchId = field("ID")->AsInteger();
        Source.BatchCodeId = field("BATCHCODEID")->AsInteger();
        Source.CurrencyId = field("CURRENCYID")->AsInteger();
        Source.CurrencyRate = field("CURRENCYRATE")->AsFloat();
        BatchDate = field("DATE")->AsDateTime();
        Cancelled = false;
    }
    if (IsModal())
        SetModalResult(Cancelled ? mrCancel : mrOk);
    else
        Close();
}

void TfrmJournalEntryCopy::btnCancelClick()
{
    Cancelled = true;
    if (IsModal())
        SetModalResult(mrCancel);
    else
        Close();
}

// The editor's copy commands.

void TfrmJournalEntry::btnNewRecurringClick()
{
    CopyIntoCurrent = false;
    CopyTransaction();
}

void TfrmJournalEntry::btnRecurringClick()
{
    // Only a transaction being created takes a copy: a stored one keeps its own lines.
    if (!NewTransaction || !FInMemory || justadded != QLatin1String(JournalEntryText::Yes))
        return;
    CopyIntoCurrent = true;
    CopyTransaction();
}

void TfrmJournalEntry::CopyTransaction()
{
    if (!CopyIntoCurrent) {
        btnNewClick();
        if (justadded != QLatin1String(JournalEntryText::Yes) || !FInMemory)
            return;
    }
    FirstAccountPick = false;
    if (!frmJournalEntryCopy)
        new TfrmJournalEntryCopy(this);
    TfrmJournalEntryCopy& picker = *frmJournalEntryCopy;
    picker.datBatchDate->SetDate(datKuupaev->Date());
    picker.ShowModal();
    if (picker.Cancelled)
        return;
    const TDateTime date = picker.datBatchDate->Date();
    const bool poland = Localization && Localization->CountryCode().toUpper() == QLatin1String("PL");
    // What was typed in the header (the document) stays with the copy.
    StoreHeader();
    tblMEntries->CheckBrowseMode();
    cxEntries->BeginUpdate();
    int count = 0;
    try {
        count = CopyJournalIntoMemory(*Data->database, picker.Source, date, poland);
    } catch (...) {
        cxEntries->EndUpdate();
        throw;
    }
    tblMEntriesMain->Refresh();
    RefreshLines();
    cxEntries->EndUpdate();
    ShowMemoryHeader();
    RateEditorRule();
    lblEdited = QLatin1String(JournalEntryText::Yes);
    PeriodLookup();
    if (lookupBatchCode->KeyValue().toInt() > 0)
        checknr();
    LineCounter = count;
    FocusLine(0);
    edtDocNo->setFocus();
}
