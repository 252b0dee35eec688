// The journal entry editor's lines: the grid over the memory lines (the stored ones in view mode),
// its totals, the line operations and the keys that add lines, and the header editors' rules.

#include "ledger/fJournalEntry.h"

#include "app/fDialog.h"
#include "app/fMainStyles.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "ledger/fProjects.h"
#include "ledger/uJournalEntry.h"
#include "ledger/uJournalLines.h"
#include "ledger/uProjectSplits.h"
#include "ledger/uTaxObligations.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QToolButton>
#include <cmath>

namespace {

// Light green: the line has a split.
const QColor JournalGridSplitColor(0xD0, 0xF8, 0xC7);

} // namespace

// Builds the columns once and wires their handlers. The handlers test FInMemory when they run, so
// the same grid serves the stored lines in view mode and the memory lines in edit mode without
// being rebuilt.
void TfrmJournalEntry::BuildGrid()
{
    cxEntries = new TDBGrid(this, QStringLiteral("cxEntries"));
    // Must stay off: the focused row's number is used as the index into the lines read from the
    // memory table, so in a sorted grid delete, move and split would hit another line than the one
    // shown.
    cxEntries->SetSortingAllowed(false);
    cxEntries->SetIncSearch(false);
    // A table of the grid's own, so the filter that AccountListFilter switches on and off does not
    // disturb other users of the accounts.
    FAccountList = new TTable(Data ? Data->database : nullptr, QStringLiteral("ACCOUNTS"), this);
    FAccountList->SetName(QStringLiteral("tblJournalAccounts"));
    FAccountList->SetIndexFieldNames(QStringLiteral("CODE"));
    TTable* divisions = Data ? Data->tblDivisions : nullptr;
    const auto add = [this](const char* name, const char* field, const char* caption, int width = 80) {
        return cxEntries->AddColumn(QLatin1String(name), QLatin1String(field), QLatin1String(caption), width);
    };
    FColAccount = add("colAccount", "ACCOUNTID", "Account");
    FColAccount->SetKind(TColumnKind::ckLookup);
    FColAccount->ListDataSet = FAccountList;
    FColAccount->ListKeyField = QStringLiteral("ID");
    FColAccount->ListFieldName = QStringLiteral("CODE");
    FColAccount->SetImmediatePost(true);
    TGridColumn* division = add("colDivision", "DIVISIONID", "Department");
    division->SetKind(TColumnKind::ckLookup);
    division->ListDataSet = divisions;
    division->ListKeyField = QStringLiteral("ID");
    division->ListFieldName = QStringLiteral("CODE");
    division->SetImmediatePost(true);
    TGridColumn* memo = add("colMemo", "MEMO", "Description", 200);
    FColDebit = add("colDebit", "DEBITCURRENCY", "Debit");
    FColCredit = add("colCredit", "CREDITCURRENCY", "Credit");
    for (TGridColumn* c : {FColDebit, FColCredit})
        c->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    add("colBaseDebit", "DEBIT", "temp for round D")->SetVisible(false);
    FColBaseCredit = add("colBaseCredit", "CREDIT", "temp for round C");
    FColBaseCredit->SetVisible(false);
    // The split buttons show in edit mode only.
    for (const char* name : {"colC", "colP"}) {
        // name + 3 skips the "col" prefix: "colC" gets the caption "C" and "colP" the caption "P",
        // and the same fourth letter decides below which split the button opens.
        TGridColumn* split = add(name, "", name + 3, 24);
        split->SetKind(TColumnKind::ckButton);
        split->ButtonCaption = QStringLiteral("...");
        split->ShowButtons = false;
        split->SetReadOnly(true);
        const bool projects = name[3] == 'P';
        split->OnButtonClick = [this, projects](TGridColumn*) { SplitCellClick(projects); };
    }
    for (const char* field : {"FIRSTID", "PROJECTSUM", "EXPENSESUM", "INVENTORY", "INVOICE_INVENTORY",
                              "SHOWPAID", "ShouldDeclared"})
        add(field, field, "")->SetVisible(false);
    add("colNr", "NR", "temp nr")->SetVisible(false);
    FColPaid = add("colPaid", "ALREADYPAID", "Paid");
    FColPaid->SetReadOnly(true);
    FColPaid->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    WidenAmountColumns();
    FColDeclared = add("colDeclared", "DeclarationDate", "Declared");
    FColDeclared->SetKind(TColumnKind::ckDate);
    FColDeclared->SetImmediatePost(true);
    // Only a line to be declared takes a declaration date.
    FColDeclared->OnValidate = [this](TGridColumn*, QVariant&, bool& accept) {
        accept = FInMemory && tblMEntries->FieldByName(QStringLiteral("ShouldDeclared"))->AsInteger() == 1;
    };

    LineSummaries(true);
    cxEntries->SetFooterVisible(true);
    cxEntries->OnAfterSummary = [this](TDBGrid*) { cxEntriesDataControllerSummaryAfterSummary(); };

    cxEntries->OnEditing = [this](TDBGrid*, TGridColumn* column, bool& allow) {
        if (!FInMemory) {
            allow = false;
            return;
        }
        if (column == FColDeclared &&
            tblMEntries->FieldByName(QStringLiteral("ShouldDeclared"))->AsInteger() != 1) {
            allow = false;
            return;
        }
        // The grid fills the account list when the editor opens, so the list is filtered first.
        if (column == FColAccount)
            AccountListFilter(true);
        // Opening a cell editor already counts as an edit, before any value is typed, so Save and
        // Cancel come on here and not when the value is posted.
        lblEdited = QLatin1String(JournalEntryText::Yes);
        btnSave->setEnabled(true);
        btnCancel->setEnabled(true);
    };
    cxEntries->OnCellClick = [this](TDBGrid*, int row, TGridColumn* column) {
        if (column == FColPaid)
            PaidCellClick(row);
    };
    for (TGridColumn* amount : {FColDebit, FColCredit}) {
        amount->OnValidate = [this](TGridColumn* column, QVariant& value, bool& accept) {
            accept = JournalCellAmount(value, column == FColDebit);
        };
        // An amount on one side clears the other.
        amount->OnChange = [this](TGridColumn* column) {
            if (!FInMemory)
                return;
            // With 50 in Credit, typing 100 in Debit sets Credit to 0; typing 0 in Debit leaves
            // the 50 alone, because only an amount other than zero clears the other side. A null
            // on either side becomes 0, so both fields hold numbers. The line is posted before the
            // footer is recalculated, so the totals see both changes.
            const bool debit = column == FColDebit;
            TField* own = tblMEntries->FieldByName(debit ? QStringLiteral("DEBITCURRENCY")
                                                         : QStringLiteral("CREDITCURRENCY"));
            TField* other = tblMEntries->FieldByName(debit ? QStringLiteral("CREDITCURRENCY")
                                                           : QStringLiteral("DEBITCURRENCY"));
            if (tblMEntries->State() == dsBrowse)
                tblMEntries->Edit();
            if (own->IsNull())
                own->SetAsFloat(0);
            if (own->AsFloat() != 0 || other->IsNull())
                other->SetAsFloat(0);
            tblMEntries->Post();
            cxEntries->RecalcSummaries();
        };
    }
    // Remembers the description for the next line: appendline and btnInsertRowClick pass it on
    // when "copy previous description" is checked.
    memo->OnValidate = [this](TGridColumn*, QVariant& value, bool&) { LastDescription = value.toString(); };
    // Runs for picked and for typed accounts. A line with a payment refuses the change first,
    // whatever the new value is. After that a value that is not text is taken as an account id and
    // passes as it stands, while typed text is turned into an id or refused; emptied text becomes
    // a null account and is accepted.
    FColAccount->OnValidate = [this](TGridColumn*, QVariant& value, bool& accept) {
        if (FInMemory && tblMEntries->FieldByName(QStringLiteral("ALREADYPAID"))->AsFloat() > 0) {
            ShowInMessageWindow(
                T(QStringLiteral("You cannot change the account as the payment is attached to this record")));
            accept = false;
            return;
        }
        // A typed code stands for the offered account of that code; one that names none is told and
        // the cell keeps its account.
        if (value.typeId() != QMetaType::QString)
            return;
        const QString code = value.toString().trimmed();
        if (code.isEmpty()) {
            value = QVariant();
            return;
        }
        const int id = OfferedAccountId(code);
        if (id == 0) {
            Say(UnknownAccountText(code));
            accept = false;
            return;
        }
        value = id;
    };
    FColAccount->OnUnknownCode = [this](const QString& code) { Say(UnknownAccountText(code)); };
    FColAccount->OnInitPopup = [this](TGridColumn*) { AccountListFilter(true); };
    FColAccount->OnCloseUp = [this](TGridColumn*) { AccountListFilter(false); };
    FColAccount->OnChange = [this](TGridColumn*) { cxEntriesACCOUNTIDPropertiesCloseUp(); };
    cxEntries->OnCellStyle = [this](TDBGrid* grid, int row, TGridColumn* column, QColor& background,
                                    QColor& text, QFont&) {
        // The main window's row styles: the normal ones while editing, the disabled ones in view.
        SharedGridCellStyle(*grid, row, column, FInMemory ? TGridStyleSet::Normal : TGridStyleSet::Disabled,
                            false, background, text);
        // Set after the shared style so that the split colour wins over it. The test is for "not
        // zero" rather than "above zero", so a split with a negative sum is coloured too.
        const QString name = column->objectName();
        if ((name == QLatin1String("colC") &&
             grid->RowValue(row, QStringLiteral("EXPENSESUM")).toDouble() != 0) ||
            (name == QLatin1String("colP") &&
             grid->RowValue(row, QStringLiteral("PROJECTSUM")).toDouble() != 0))
            background = JournalGridSplitColor;
        if (FInMemory && column == FColDeclared && FColDeclared->Visible() &&
            grid->RowValue(row, QStringLiteral("ShouldDeclared")).toInt() != 1)
            text = QColor(Qt::gray);
    };
    // The grid's pop-up menu works only while the transaction is in edit.
    auto* deleteRecord = new QAction(QStringLiteral("Delete selected record"), cxEntries);
    deleteRecord->setObjectName(QStringLiteral("DeleteSelectedRecord"));
    connect(deleteRecord, &QAction::triggered, this, [this] { btnDelRowClick(); });
    cxEntries->View()->addAction(deleteRecord);
    cxEntries->View()->setContextMenuPolicy(Qt::NoContextMenu);
    cxEntries->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) { handled = HandleGridKey(key); };
}

// Checks a typed amount and replaces it by the number to keep. The caller passes the result to the
// grid as its accept flag, so false keeps the old cell value after the user was told why. The
// refusal names the row counted from 1, taken from the row being validated or, when the grid
// reports none, from the focused row.
bool TfrmJournalEntry::JournalCellAmount(QVariant& value, bool debit)
{
    // An emptied cell is 0; text that is no number, or an amount past what the journal holds exactly,
    // is refused naming the line and the column, the cell keeping what it had.
    const int row = cxEntries->ValidatingRow() >= 0 ? cxEntries->ValidatingRow() : cxEntries->FocusedRow();
    const TTypedAmount typed =
        ReadTypedAmount(value, row + 1, debit ? JournalSaveText::DebitField : JournalSaveText::CreditField,
                        [this](const QString& text) { return T(text); });
    if (!typed.Taken()) {
        Say(typed.Refusal);
        return false;
    }
    double number = typed.Value;
    // A base-currency amount is kept in whole cents as the cell shows it, so the save balances and
    // stores what the user saw; a foreign amount is converted at the save.
    if (lookupCurrency->KeyValue().toInt() == BaseCurrencyOf(datKuupaev->Date()))
        number = StrToFloatDef(FormatFloat(QStringLiteral("0.00"), number), number);
    value = number;
    return true;
}

int JournalAmountColumnWidth(const QWidget& grid)
{
    // The largest amount a line takes, with its separators and sign, and the cell's margins.
    return grid.fontMetrics().horizontalAdvance(QStringLiteral("-999 999 999 999.99")) + 16;
}

// Only widens: a column already wider than the minimum keeps its width, so a stored layout with
// broad columns survives. Columns not built yet are skipped.
void TfrmJournalEntry::WidenAmountColumns()
{
    const int width = JournalAmountColumnWidth(*cxEntries->View());
    for (TGridColumn* c : {FColDebit, FColCredit, FColPaid})
        if (c && c->Width() < width)
            c->SetWidth(width);
}

// Finds the account for a typed code without regard to case; where two codes differ only in case,
// the lower id wins. The conditions repeat those of AccountListFilter, and the two must change
// together, or a code could be typed that the list does not offer, or the other way round.
int TfrmJournalEntry::OfferedAccountId(const QString& code) const
{
    // The accounts the account list offers: not the system account, no summary account, not the
    // current-period profit account.
    const QVariant id = Data->database->ExecuteScalar(
        QStringLiteral("select ID from ACCOUNTS where upper(CODE) = upper(?) and ID <> 1 and ISPARENT = 0 "
                       "and ID <> ? and ID <> ? order by ID limit 1"),
        {code, ProfitAccountId, Data->CurrentProfitAccountId});
    return id.isValid() ? id.toInt() : 0;
}

QString TfrmJournalEntry::UnknownAccountText(const QString& code) const
{
    return T(QStringLiteral("There is no account with the code")) + QLatin1Char(' ') + code;
}

void TfrmJournalEntry::LineSummaries(bool memory)
{
    // FPaidSummaries starts out true, so the count is tested as well: on the first call there are
    // no summaries yet and they must be built although the mode seems to match. Later calls
    // rebuild them only when the mode changes.
    if (FPaidSummaries == memory && cxEntries->SummaryCount() > 0)
        return;
    // Footer totals, read by position: 0 largest NR, 1 and 2 the document-currency debit and
    // credit, 3 and 4 the base amounts, 5 lines with an account, 6 paid, 7 lines shown as paid. The
    // stored lines' Paid values are looked up row by row, so in view mode 6 and 7 stay empty: summing
    // them would read every line of the transaction (the Paid column's rule asks the books instead).
    TDataSource* source = cxEntries->DataSource();
    // The grid is detached while its summaries are exchanged and gets the same source back at the
    // end, so it does not work on lines with a half-built list.
    cxEntries->SetDataSource(nullptr);
    cxEntries->ClearSummaries();
    // In view mode the two paid summaries are still added, with an empty field name, so that the
    // number and the positions of the summaries are the same in both modes.
    const QString paid = memory ? QStringLiteral("ALREADYPAID") : QString();
    const QString shownPaid = memory ? QStringLiteral("SHOWPAID") : QString();
    cxEntries->AddSummary({TSummaryKind::skMax, QStringLiteral("NR"), {}, {}});
    cxEntries->AddSummary(
        {TSummaryKind::skSum, QStringLiteral("DEBITCURRENCY"), {}, QStringLiteral(",0.00")});
    cxEntries->AddSummary(
        {TSummaryKind::skSum, QStringLiteral("CREDITCURRENCY"), {}, QStringLiteral(",0.00")});
    cxEntries->AddSummary({TSummaryKind::skSum, QStringLiteral("DEBIT"), {}, {}});
    cxEntries->AddSummary({TSummaryKind::skSum, QStringLiteral("CREDIT"), {}, {}});
    cxEntries->AddSummary(
        {TSummaryKind::skCount, QStringLiteral("ACCOUNTID"), QStringLiteral("colAccount"), {}});
    cxEntries->AddSummary({TSummaryKind::skSum, paid, QStringLiteral("colPaid"), {}});
    cxEntries->AddSummary({TSummaryKind::skSum, shownPaid, QStringLiteral("SHOWPAID"), {}});
    FPaidSummaries = memory;
    cxEntries->SetDataSource(source);
}

// The line operations write to the memory table through the database, past this dataset, so it has
// to be read again before the grid and the totals are right. A pending edit is ended first.
// Callers that care about the focused row set it afterwards with FocusLine.
void TfrmJournalEntry::RefreshLines()
{
    tblMEntries->CheckBrowseMode();
    tblMEntries->Refresh();
    cxEntries->RecalcSummaries();
}

int TfrmJournalEntry::CurrentLineIndex() const
{
    return cxEntries->FocusedRow();
}

void TfrmJournalEntry::FocusLine(int index)
{
    TDataSet* lines = cxEntries->DataSet();
    if (!lines || !lines->Active() || lines->IsEmpty())
        return;
    // An index outside the lines goes to the nearest end: with three lines, 5 gives row 2 and -1
    // gives row 0. The empty case has to return before this, since std::clamp needs a lower bound
    // that is not above the upper one.
    cxEntries->FocusFirstColumn(std::clamp(index, 0, lines->RecordCount() - 1));
}

void TfrmJournalEntry::cxEntriesDataControllerSummaryAfterSummary()
{
    kCredit->setText(QStringLiteral("0.00"));
    kDebit->setText(QStringLiteral("0.00"));
    TDataSet* lines = cxEntries->DataSet();
    if (!lines || !lines->Active() || lines->IsEmpty()) {
        sDebit->setText(QStringLiteral("0.00"));
        sCredit->setText(QStringLiteral("0.00"));
        return;
    }
    // The two footer sums are passed as two one-sided lines, so JournalTotals works out the texts
    // without the lines being read again. Summaries 1 and 2 are the debit and credit set up in
    // LineSummaries; a change of order there must be followed here.
    TJournalLine debit;
    debit.DebitCurrency = cxEntries->SummaryValue(1).toDouble();
    TJournalLine credit;
    credit.CreditCurrency = cxEntries->SummaryValue(2).toDouble();
    const TJournalTotals totals = JournalTotals({debit, credit});
    sDebit->setText(totals.sDebit);
    sCredit->setText(totals.sCredit);
    kDebit->setText(totals.kDebit);
    kCredit->setText(totals.kCredit);
}

// Adds a line after the last one. The new number comes from the largest number in the memory table
// and not from the count of lines, since numbers may have gaps after deletions: with three lines
// numbered up to 5 the new line gets 6 and the focus goes to row index 3. LineCounter is only ever
// raised here, never lowered.
void TfrmJournalEntry::appendline()
{
    if (!FInMemory)
        return;
    TDatabase& db = *Data->database;
    tblMEntries->CheckBrowseMode();
    NextLineNr = LargestJournalMemoryNr(db) + 1;
    const std::vector<TJournalLine> lines = ReadJournalMemoryLines(db);
    const TJournalLine line =
        NewJournalLine(lines, chkCopyPreviousDesc->isChecked() ? LastDescription : QString());
    AppendJournalMemoryLine(db, line, NextLineNr, int(lines.size()) + 1);
    LineCounter = std::max(LineCounter, NextLineNr);
    RefreshLines();
    FocusLine(int(lines.size()));
}

// Writes a changed set of lines back to the memory table and shows it, the common end of insert,
// delete, move and renumbering. The catch undoes both the grid's update lock and the wait cursor
// before passing the error on; otherwise the grid would stay frozen under an hourglass. The focus
// is set after EndUpdate, when the grid shows the new rows.
void TfrmJournalEntry::StoreLines(std::vector<TJournalLine>& lines, int focus)
{
    cxEntries->BeginUpdate();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        StoreJournalMemoryLines(*Data->database, lines, LineCounter);
        RefreshLines();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        cxEntries->EndUpdate();
        throw;
    }
    QApplication::restoreOverrideCursor();
    cxEntries->EndUpdate();
    FocusLine(focus);
}

// Reached from the button and from HandleGridKey on the last row. An enabled Save button is
// required as well as the memory lines. The pending edit is ended before the lines are read,
// because StoreLines writes the set back and would otherwise lose what was just typed.
void TfrmJournalEntry::btnInsertRowClick()
{
    if (!btnSave->isEnabled() || !FInMemory)
        return;
    tblMEntries->CheckBrowseMode();
    std::vector<TJournalLine> lines = ReadJournalMemoryLines(*Data->database);
    const int at = InsertJournalLine(lines, CurrentLineIndex(),
                                     chkCopyPreviousDesc->isChecked() ? LastDescription : QString());
    StoreLines(lines, at);
}

void TfrmJournalEntry::btnDelRowClick()
{
    if (!FInMemory)
        return;
    tblMEntries->CheckBrowseMode();
    std::vector<TJournalLine> lines = ReadJournalMemoryLines(*Data->database);
    const int index = CurrentLineIndex();
    if (index < 0 || index >= int(lines.size()))
        return;
    // The payment is tested before the Save button and the number of lines, so the user is told
    // the reason even where the deletion would not have gone through anyway. Below, a
    // transaction's last remaining line is left in place without a message.
    if (lines[size_t(index)].AlreadyPaid > 0) {
        ShowInMessageWindow(T(QLatin1String(JournalLineText::PaymentAttached)));
        return;
    }
    if (!btnSave->isEnabled() || lines.size() < 2)
        return;
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected record?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != mrOk)
        return;
    // A copy, not a reference: DeleteJournalLine changes the vector, and the sums, key and stored
    // id of the removed line are still needed after it.
    const TJournalLine gone = lines[size_t(index)];
    if (!DeleteJournalLine(lines, index))
        return;
    if (gone.ExpenseSum != 0 || gone.ProjectSum != 0) {
        // The pending split goes now; the stored one goes with the save, so Cancel keeps it.
        ForgetLineSplits(*Data->database, SplitModule::Journal, gone.Key);
        // A line added during this edit has no stored id, so there is no stored split for the save
        // to drop.
        if (gone.FirstId > 0)
            DeletedSplitLines.push_back(gone.FirstId);
    }
    StoreLines(lines, 0);
}

// Narrows the account list to the accounts a line may take while the user chooses, and opens it
// again afterwards. The column takes its codes from this same table, so a filter left on could
// hide the code of a line whose account is not offered. The current-period profit account is
// excluded only when one is set.
void TfrmJournalEntry::AccountListFilter(bool on)
{
    if (!on) {
        FAccountList->SetFiltered(false);
        return;
    }
    QString filter = QStringLiteral("(ID <> 1) and (ISPARENT = 0) and (ID <> %1)").arg(ProfitAccountId);
    if (Data->CurrentProfitAccountId > 0)
        filter += QStringLiteral(" and (ID <> %1)").arg(Data->CurrentProfitAccountId);
    FAccountList->SetFilter(filter);
    FAccountList->SetFiltered(true);
}

void TfrmJournalEntry::SplitCellClick(bool projectMode)
{
    if (!FInMemory || tblMEntries->IsEmpty())
        return;
    // Takes over the value still in the cell editor, then ends the line edit, so the amount
    // offered for splitting is the one the user has just typed.
    cxEntries->PostEditor();
    tblMEntries->CheckBrowseMode();
    TDatabase& db = *Data->database;
    std::vector<TJournalLine> lines = ReadJournalMemoryLines(db);
    const int index = CurrentLineIndex();
    if (index < 0 || index >= int(lines.size()))
        return;
    const TJournalLine& line = lines[size_t(index)];
    const TJournalHeader header = HeaderFromEditors();
    const double amount = JournalSplitAmount(line, SaveContext(header), projectMode);
    double sum = 0;
    try {
        // A false result leaves the line, its sum and the edited mark as they were.
        if (!EditLineSplit(this, JournalSplitRequest(projectMode, line, amount, line.Key, header.Date), sum))
            return;
    } catch (const EAbort&) {
        return; // nothing to allocate: the dialog has said so
    }
    // Writes only the sum of the split that was edited, finding the line by its memory key. The
    // other split's sum is untouched, and the grid sees the new one only after RefreshLines.
    db.Execute(QStringLiteral("update memory.ENTRIESMEM set %1 = ? where Autoinc = ?")
                   .arg(projectMode ? QStringLiteral("PROJECTSUM") : QStringLiteral("EXPENSESUM")),
               {sum, line.Key});
    lblEdited = QLatin1String(JournalEntryText::Yes);
    SetButtons({btnSave, btnCancel}, true);
    RefreshLines();
    FocusLine(index);
}

// Works in both modes, since it needs just the list's current transaction and the line's stored
// id. The row is checked against the line count before its values are read, and a line with
// nothing paid does nothing. A failed read is logged and shown to the user instead of being passed
// on, because nothing in the transaction depends on it.
void TfrmJournalEntry::PaidCellClick(int row)
{
    TDataSet* lines = cxEntries->DataSet();
    if (!lines || row < 0 || row >= lines->RecordCount() || Data->tblEntriesMain->IsEmpty() ||
        cxEntries->RowValue(row, QStringLiteral("ALREADYPAID")).toDouble() == 0)
        return;
    const int batchId = Data->tblEntriesMain->FieldByName(QStringLiteral("ID"))->AsInteger();
    const int firstId = cxEntries->RowValue(row, QStringLiteral("FIRSTID")).toInt();
    try {
        switch (ShowJournalLinePayments(*Data->database, batchId, firstId)) {
        case TLinePaymentsOutcome::Shown:
            break;
        case TLinePaymentsOutcome::NoPayments:
            ShowInMessageWindow(T(QLatin1String(TaxObligationText::NoPayments)));
            break;
        case TLinePaymentsOutcome::Unavailable:
            ShowInMessageWindow(T(QStringLiteral("The payments of this line are not available")));
            break;
        }
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(T(QStringLiteral("The payments of this line were not read: ")) + e.Message());
    }
}

void TfrmJournalEntry::MoveLine(int step)
{
    if (!btnSave->isEnabled() || !FInMemory)
        return;
    tblMEntries->CheckBrowseMode();
    std::vector<TJournalLine> lines = ReadJournalMemoryLines(*Data->database);
    const int index = CurrentLineIndex();
    // The lines are stored only if the move took place, and the focus follows the moved line: row
    // 2 moved up is then focused as row 1, so repeated clicks keep moving the same line.
    if (MoveJournalLine(lines, index, step))
        StoreLines(lines, index + step);
}

void TfrmJournalEntry::btnUpClick()
{
    MoveLine(-1);
}

void TfrmJournalEntry::btnDownClick()
{
    MoveLine(1);
}

// Repairs the numbering of a stored transaction opened for editing. It tests the positions stored
// in the books but renumbers the memory copy, so stored positions 1, 2, 4 become 1, 2, 3 in memory
// and reach the books only with Save. Without a locked transaction there are no stored positions
// to test.
void TfrmJournalEntry::checkHidenRowNumbers()
{
    if (!FInMemory || LockedBatchId == 0)
        return;
    if (JournalPositionsDense(StoredJournalPositions(*Data->database, LockedBatchId)))
        return;
    // The lines keep the order they were copied in (their memory ids), numbered 1..n.
    std::vector<TJournalLine> lines = ReadJournalMemoryLines(*Data->database);
    std::sort(lines.begin(), lines.end(),
              [](const TJournalLine& a, const TJournalLine& b) { return a.Key < b.Key; });
    StoreLines(lines, 0);
}

void TfrmJournalEntry::cxEntriesACCOUNTIDPropertiesCloseUp()
{
    if (!FInMemory || tblMEntries->IsEmpty())
        return;
    const int account = tblMEntries->FieldByName(QStringLiteral("ACCOUNTID"))->AsInteger();
    // With the box unchecked each account change replaces the description by the account's name.
    // With it checked only the first pick does, while FirstAccountPick is set, and later picks
    // keep the text. A cleared account finds no name, so where the rule applies it empties the
    // description.
    if (!chkCopyPreviousDesc->isChecked() || FirstAccountPick) {
        const QString name =
            Data->database->ExecuteScalar(QStringLiteral("select NAME from ACCOUNTS where ID = ?"), {account})
                .toString();
        LastDescription = name;
        if (tblMEntries->State() == dsBrowse)
            tblMEntries->Edit();
        tblMEntries->FieldByName(QStringLiteral("MEMO"))->SetAsString(name);
    }
    // Comes before the Post below because it may change the same line; the description and the
    // declaration fields are then posted together.
    ApplyDeclarationRule();
    FirstAccountPick = false;
    FAccountList->SetFiltered(false);
    if (tblMEntries->State() != dsBrowse)
        tblMEntries->Post();
}

// Derives the declaration date and the "to be declared" mark from the account's VAT type and the
// transaction date. It leaves the line in edit state, so the caller has to post it. The mark is
// what the grid's handlers test before they let the user open or change the declaration date.
void TfrmJournalEntry::ApplyDeclarationRule()
{
    if (!Localization || Localization->CountryCode().toUpper() != QLatin1String("PL") ||
        tblMEntries->IsEmpty())
        return;
    const int account = tblMEntries->FieldByName(QStringLiteral("ACCOUNTID"))->AsInteger();
    const TJournalDeclaration declaration =
        JournalDeclaration(AccountVatType(*Data->database, account), datKuupaev->Date());
    if (tblMEntries->State() == dsBrowse)
        tblMEntries->Edit();
    TField* date = tblMEntries->FieldByName(QStringLiteral("DeclarationDate"));
    if (declaration.Date > 0)
        date->SetAsDateTime(declaration.Date);
    else
        date->Clear();
    tblMEntries->FieldByName(QStringLiteral("ShouldDeclared"))->SetAsInteger(declaration.ShouldDeclared);
}

// Returns true when the key is used up here and false to leave it to the grid. Shift+Tab arrives
// from Qt as a key of its own, Key_Backtab, so moving backwards is not caught.
bool TfrmJournalEntry::HandleGridKey(QKeyEvent* key)
{
    if (!FInMemory || key->type() != QEvent::KeyPress)
        return false;
    const int k = key->key();
    // In a cell editor the page keys step one line, as the arrows do.
    if ((k == Qt::Key_PageDown || k == Qt::Key_PageUp) && cxEntries->ActiveEditor()) {
        cxEntries->PostEditor();
        // On the first or last line the row would leave the grid, so the focus stays; the key is
        // still used up and the grid does not page.
        const int row = CurrentLineIndex() + (k == Qt::Key_PageDown ? 1 : -1);
        if (row >= 0 && row < tblMEntries->RecordCount())
            cxEntries->SetFocusedRow(row);
        return true;
    }
    // A code typed on the account cell is the grid's look-up cell's: it opens the list holding the
    // typed code, takes it on Enter or Tab, or tells it is unknown (the column's OnUnknownCode).
    if (k != Qt::Key_Tab && k != Qt::Key_Return && k != Qt::Key_Enter)
        return false;
    TGridColumn* column = cxEntries->FocusedColumn();
    TGridColumn* lastVisible = nullptr;
    // The loop runs to the end on purpose, keeping the last visible column: hidden columns stand
    // among the others, and which column comes last can change with its visibility.
    for (TGridColumn* c : cxEntries->Columns())
        if (c->Visible())
            lastVisible = c;
    if (column != FColCredit && column != FColBaseCredit && column != lastVisible)
        return false;
    cxEntries->PostEditor();
    const int row = CurrentLineIndex();
    // Tab or Enter at the end of a line goes to the first column of the next one, and on the last
    // line adds a new one. With three lines, row 2 adds and row 1 moves on. In an empty grid the
    // row -1 is not below 0 - 1, so a line is added there as well.
    if (row >= tblMEntries->RecordCount() - 1)
        btnInsertRowClick();
    else
        FocusLine(row + 1);
    return true;
}

bool TfrmJournalEntry::HandleHeaderKey(QKeyEvent* key)
{
    if (!FInMemory || key->type() != QEvent::KeyPress)
        return false;
    QWidget* focus = QApplication::focusWidget();
    // The focus is often on the editor's inner text field, so children count too; the editor
    // itself is compared separately because isAncestorOf is false for the widget itself.
    const auto within = [focus](QWidget* editor) {
        return focus && (focus == editor || editor->isAncestorOf(focus));
    };
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (within(lookupCurrency) && !lookupCurrency->DroppedDown()) {
        if (!enter || !edtRate->isEnabled() || edtRate->isHidden())
            return false;
        edtRate->setFocus();
        return true;
    }
    if (within(lookupBatchCode) && !lookupBatchCode->DroppedDown() && !lookupBatchCode->ReadOnly()) {
        varskenda();
        if (lookupBatchCode->KeyValue().toInt() <= 0) {
            lookupBatchCode->DropDown();
            // With no journal chosen the list opens on any key. Enter is used up by that, while a
            // typed character is passed on so that it can still reach the box.
            return enter;
        }
        if (enter && edtDocNo->isEnabled()) {
            edtDocNo->setFocus();
            return true;
        }
    }
    return false;
}

// The header goes to memory after the date check, so the stored row has the editors as the check
// left them. The number is checked only when a journal code is chosen.
void TfrmJournalEntry::datKuupaevExit()
{
    if (!FInMemory)
        return;
    lblEdited = QLatin1String(JournalEntryText::Yes);
    RateEditorRule();
    tsekkDate();
    StoreHeader();
    if (lookupBatchCode->KeyValue().toInt() > 0)
        checknr();
    varskenda();
}

void TfrmJournalEntry::lookupBatchCodeCloseUp()
{
    if (!FInMemory)
        return;
    lookupBatchCodeName->SetKeyValue(lookupBatchCode->KeyValue());
    lblEdited = QLatin1String(JournalEntryText::Yes);
    varskenda();
    if (lookupBatchCode->KeyValue().toInt() > 0)
        checknr();
    // Stored last, after the number check, so the memory row takes the editors as they stand once
    // the code, its name and the number have been dealt with.
    StoreHeader();
}

void TfrmJournalEntry::lookupCurrencyCloseUp()
{
    if (!FInMemory)
        return;
    lblEdited = QLatin1String(JournalEntryText::Yes);
    // The base currency depends on the transaction's date, so it is looked up for that date each
    // time. Choosing it sets the rate to 1 before the rate editor's rule and the store; for
    // another currency the rate text is not touched here.
    if (lookupCurrency->KeyValue().toInt() == BaseCurrencyOf(datKuupaev->Date()))
        edtRate->setText(QStringLiteral("1"));
    RateEditorRule();
    StoreHeader();
}

void TfrmJournalEntry::edtRateExit()
{
    if (!FInMemory)
        return;
    // The typed text is put into the form of a rate first, so the editor and the memory header
    // hold the same value.
    edtRate->setText(JournalRateText(edtRate->text()));
    StoreHeader();
}
