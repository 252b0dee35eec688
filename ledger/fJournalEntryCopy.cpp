/*
 * Lets the user pick a stored transaction by date and copies it into the editor's memory tables,
 * as a new transaction or into the one being created. The picker lists the transactions of the
 * chosen date and leaves the choice in its public fields; Cancelled tells the editor whether there
 * is one. CopyTransaction needs a new transaction in memory before it shows the picker, and
 * afterwards rereads the tables and header that the copy changed underneath them.
 */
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
    : TfrmCopyPicker(owner, QStringLiteral("frmJournalEntryCopy"), QStringLiteral("Copy Journal Transaction"))
{
    frmJournalEntryCopy = this;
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
    HeaderLayout()->addLayout(dateRow);

    AddColumn("colDate", "DATE", "Tr. Date", 80)->SetKind(TColumnKind::ckDate);
    AddColumn("colDocument", "DOCUMENT", "Document", 90);
    AddAmountColumn("colAmount", "TOTALSUM", "Amount", 90);
    AddCurrencyCodeColumn("colCurrency", "CURRENCYID", "Currency", 60);
    AddColumn("colMemo", "MEMOLINE", "Description on first line", 200);
    resize(520, 380);
    // Comes after the columns and the date field are built, because FormCreate translates the
    // form's captions.
    CreateForm();
}

TfrmJournalEntryCopy::~TfrmJournalEntryCopy()
{
    // A later picker may have taken over the global pointer, so it is cleared only while it still
    // names this one.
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
    // The editor keeps one picker between showings, so without this reset an earlier choice would
    // still count when the user closes the dialog without selecting.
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
    if (date <= 0) {
        ForgetList();
        return;
    }
    const TJournalCopyList list = JournalCopyListQuery(date);
    ReadList(list.Sql, list.Values);
}

// Reads the list again only when the date differs from the loaded one. If the date is cleared,
// Select goes off but the loaded list stays, so typing the same date again just turns Select back
// on without a query.
void TfrmJournalEntryCopy::datBatchDateExit()
{
    const TDateTime date = datBatchDate->Date();
    if (date <= 0) {
        btnSelect->setEnabled(false);
        return;
    }
    if (FReload || date != FLoadedDate)
        LoadList();
    btnSelect->setEnabled(HasChoice());
}

void TfrmJournalEntryCopy::btnSelectClick()
{
    // With no choice the dialog still finishes, but Cancelled stays true and the editor copies
    // nothing.
    if (HasChoice()) {
        Source.BatchId = ChosenField("ID")->AsInteger();
        Source.BatchCodeId = ChosenField("BATCHCODEID")->AsInteger();
        Source.CurrencyId = ChosenField("CURRENCYID")->AsInteger();
        Source.CurrencyRate = ChosenField("CURRENCYRATE")->AsFloat();
        BatchDate = ChosenField("DATE")->AsDateTime();
        Cancelled = false;
    }
    FinishChoice();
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
        // btnNewClick can return without having started a new transaction; copying then would
        // overwrite whatever the editor holds.
        if (justadded != QLatin1String(JournalEntryText::Yes) || !FInMemory)
            return;
    }
    // With the flag left on, the first account picked after the copy would replace a copied
    // description with the account's name even when descriptions are carried over.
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
    // Ends a pending line edit before the copy writes to the same memory table through the
    // database.
    tblMEntries->CheckBrowseMode();
    cxEntries->BeginUpdate();
    int count = 0;
    try {
        count = CopyJournalIntoMemory(*Data->database, picker.Source, date, poland);
    } catch (...) {
        cxEntries->EndUpdate();
        throw;
    }
    // The copy goes past the two datasets, so both are reread before the header and the grid show
    // them.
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
