/*
 * Edits one sales tax code in a working copy, so that nothing reaches the books before Save. The
 * constructor loads the code, builds the memory tables and controls, and LoadCode fills them;
 * Values later gathers everything back for the check and the save. Each rate row posted by the
 * user runs RateRowPosted, which corrects the rate and renumbers the rows by date. FRenumbering is
 * the shared switch that keeps the card's own posts from starting that work again. The opener
 * reads Saved and SavedId after the modal card has closed.
 */
#include "tax/fSalesTaxCode.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "app/frames/fRegisterBase.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uDBGrid.h"
#include "tax/fSalesTaxCard.h"
#include "app/uMainRoutines.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <optional>

namespace {

// Each card's own number, so that two open cards never share their memory tables.
int SalesTaxCodeCardNumber()
{
    // The number is not handed back when a card closes, so a later card in the same run gets new
    // table names even if an earlier drop failed.
    static std::atomic<int> next{0};
    return ++next;
}

// The query must give the id first and the text second. The blank first item carries 0, which is
// how "none chosen" is later read from currentData, and it is the only item when there is no
// database.
void SalesTaxCodeFill(QComboBox* box, const QString& sql)
{
    box->clear();
    box->addItem(QString(), 0);
    if (!Data || !Data->database)
        return;
    for (const QVariantList& r : Data->database->ExecuteRows(sql))
        box->addItem(r[1].toString().trimmed(), r[0].toInt());
}

void SalesTaxCodeSelect(QComboBox* box, int id)
{
    int at = box->findData(id);
    // An id missing from the list, such as a contact that is no longer a tax collector, is added
    // under its number. Otherwise the box would fall back to blank and the next Save would
    // silently clear the reference.
    if (at < 0 && id != 0) {
        box->addItem(QString::number(id), id);
        at = box->count() - 1;
    }
    box->setCurrentIndex(std::max(at, 0));
}

} // namespace

TfrmSalesTaxCode::TfrmSalesTaxCode(int id, QWidget* owner)
    : TForm(owner, QStringLiteral("frmSalesTaxCode")), FId(id)
{
    // Read first: a code deleted meanwhile refuses the card before it makes its working copy.
    TSalesTaxCodeValues loaded;
    // With no database the values stay at their defaults and the card opens empty.
    if (FId != 0 && Data && Data->database)
        loaded = LoadSalesTaxCode(*Data->database, FId);
    const int number = SalesTaxCodeCardNumber();
    auto* form = new QFormLayout(this);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    // The limit equals the size of the NAME field in the working copy.
    edtName->setMaxLength(30);
    form->addRow(new QLabel(QStringLiteral("Name:"), this), edtName);
    edtTaxCollector = new QComboBox(this);
    edtTaxCollector->setObjectName(QStringLiteral("edtTaxCollector"));
    form->addRow(new QLabel(QStringLiteral("Tax collector:"), this), edtTaxCollector);
    edtAccount = new QComboBox(this);
    edtAccount->setObjectName(QStringLiteral("edtAccount"));
    form->addRow(new QLabel(QStringLiteral("Tax account:"), this), edtAccount);

    tblMem = new TMemTable(QStringLiteral("tblmem%1").arg(number), this);
    tblMem->AddFieldDef(QStringLiteral("ID"), ftInteger);
    tblMem->AddFieldDef(QStringLiteral("NAME"), ftString, 30);
    tblMem->AddFieldDef(QStringLiteral("ACCOUNTID"), ftInteger);
    tblMem->AddFieldDef(QStringLiteral("LASTRATE"), ftFloat);
    tblMem->AddFieldDef(QStringLiteral("TAXOWNER"), ftInteger);
    tblMemDetails = new TMemTable(QStringLiteral("tblMemDetails%1").arg(number), this);
    tblMemDetails->AddFieldDef(QStringLiteral("ID"), ftAutoInc);
    tblMemDetails->AddFieldDef(QStringLiteral("PARENTID"), ftInteger);
    tblMemDetails->AddFieldDef(QStringLiteral("PERIODBEGIN"), ftDate);
    tblMemDetails->AddFieldDef(QStringLiteral("TAXRATE"), ftFloat);
    tblMemDetails->AddFieldDef(QStringLiteral("NR"), ftFloat);
    tblMem->CreateTable(true);
    tblMemDetails->CreateTable(true);
    tblMem->Open();
    // The index on NR is what puts the grid's rows in order; renumbering a row therefore also
    // moves it on screen.
    tblMemDetails->SetIndexFieldNames(QStringLiteral("NR"));
    tblMemDetails->Open();
    // Set before LoadCode runs, which is why LoadCode has to raise FRenumbering around its own
    // posts.
    tblMemDetails->AfterPost = [this](TDataSet*) { RateRowPosted(); };

    FSource = new TDataSource(this);
    FSource->SetDataSet(tblMemDetails);
    grdRates = new TDBGrid(this, QStringLiteral("grdRates"));
    grdRates->SetDataSource(FSource);
    grdRates
        ->AddColumn(QStringLiteral("colPeriodBegin"), QStringLiteral("PERIODBEGIN"),
                    QStringLiteral("Period beginning"))
        ->SetKind(TColumnKind::ckDate);
    grdRates
        ->AddColumn(QStringLiteral("colTaxRate"), QStringLiteral("TAXRATE"),
                    QStringLiteral("Tax rate in period"))
        ->SetDisplayFormat(QStringLiteral(",0.000 %;-,0.000 %"));
    form->addRow(grdRates);
    grdRates->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) { handled = GridKey(key); };

    auto* rows = new QHBoxLayout;
    btnInsertRow = AddDialogButton(this, rows, "btnInsertRow", QStringLiteral("Insert new row"),
                                   [this] { btnInsertRowClick(); });
    btnDeleteRow = AddDialogButton(this, rows, "btnDeleteRow", QStringLiteral("Delete selected row"),
                                   [this] { btnDeleteRowClick(); });
    form->addRow(rows);
    auto* buttons = new QHBoxLayout;
    btnOk = AddDialogButton(this, buttons, "btnOk", QStringLiteral("Save"), [this] { btnOkClick(); });
    btnCancel =
        AddDialogButton(this, buttons, "btnCancel", QStringLiteral("Cancel"), [this] { btnCancelClick(); });
    const auto help = [] { ::ShowHelpTopic(QStringLiteral("120")); };
    btnHelp = AddDialogButton(this, buttons, "btnHelp", QStringLiteral("Help"), help);
    form->addRow(buttons);
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    AddHelpKey(this, help);

    if (Data)
        Data->TranslateForm(this, QStringLiteral("SalesTaxCode"));
    ApplyPanelColors(this);
    SetCaption(QStringLiteral("Sales Tax Code"));
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    // Both lists are filled before LoadCode selects in them; in the other order each id would be
    // missing and be added as a bare number.
    SalesTaxCodeFill(
        edtTaxCollector,
        QStringLiteral("SELECT AUTOINC, CUSTOMERNO FROM CONTACTS WHERE ISTAXCOLLECTOR = 1 ORDER BY "
                       "CUSTOMERNO"));
    SalesTaxCodeFill(edtAccount, QStringLiteral("SELECT ID, CODE FROM ACCOUNTS ORDER BY CODE"));
    LoadCode(loaded);
    SetKeyPreview(true);
    CreateForm();
}

// The account is not on this path: the collector leads straight to the rates. Keys pressed in
// other controls are left unhandled and keep their usual effect.
void TfrmSalesTaxCode::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (!SalesTaxCardMoveKey(key))
        return;
    QWidget* at = focusWidget();
    if (at == edtName) {
        edtTaxCollector->setFocus();
        handled = true;
    } else if (at == edtTaxCollector || at == edtAccount) {
        grdRates->FocusFirstColumn(0);
        grdRates->View()->setFocus();
        handled = true;
    }
}

bool TfrmSalesTaxCode::GridKey(QKeyEvent* key)
{
    if (!SalesTaxCardMoveKey(key))
        return false;
    const TGridColumn* column = grdRates->FocusedColumn();
    // On other columns the answer is false, so the grid moves on by itself.
    if (!column || column->FieldName() != QLatin1String("TAXRATE"))
        return false;
    // The rate being typed is stored first (Enter acts as Tab), then the next row, or a new one.
    grdRates->PostEditor();
    StorePending();
    // Read only after the row is stored, because storing renumbers the rows by date and can move
    // this one. With three rows, row index 2 is the last and a new row follows it; index 0 or 1
    // steps down.
    const int row = grdRates->FocusedRow();
    if (row + 1 >= tblMemDetails->RecordCount())
        btnInsertRowClick();
    else
        grdRates->FocusFirstColumn(row + 1);
    return true;
}

TfrmSalesTaxCode::~TfrmSalesTaxCode()
{
    // The working copy goes with the card.
    try {
        // The handler is taken off first, so that nothing done while closing can call back into a
        // card being destroyed. The tables must be closed before they are deleted, and a failure
        // is logged because a destructor must not throw.
        tblMemDetails->AfterPost = nullptr;
        tblMemDetails->Close();
        tblMem->Close();
        tblMemDetails->DeleteTable();
        tblMem->DeleteTable();
    } catch (const Exception& e) {
        LogProblem(e);
    }
}

QString TfrmSalesTaxCode::HeaderTableName() const
{
    return tblMem->TableName();
}

QString TfrmSalesTaxCode::RatesTableName() const
{
    return tblMemDetails->TableName();
}

// Takes the values by copy, since a new code has its rate list replaced here by one empty row
// numbered 1.
void TfrmSalesTaxCode::LoadCode(TSalesTaxCodeValues v)
{
    tblMem->Append();
    tblMem->FieldByName(QStringLiteral("ID"))->SetAsInteger(FId);
    tblMem->FieldByName(QStringLiteral("NAME"))->SetAsString(v.Name);
    tblMem->FieldByName(QStringLiteral("TAXOWNER"))->SetAsInteger(v.TaxOwner);
    tblMem->FieldByName(QStringLiteral("ACCOUNTID"))->SetAsInteger(v.AccountId);
    tblMem->Post();
    edtName->setText(v.Name);
    SalesTaxCodeSelect(edtTaxCollector, v.TaxOwner);
    SalesTaxCodeSelect(edtAccount, v.AccountId);
    FRenumbering = true; // loaded rows keep their stored numbers
    if (FId == 0)
        v.Rates = {TSalesTaxRate{}};
    for (qsizetype i = 0; i < v.Rates.size(); ++i) {
        const TSalesTaxRate& r = v.Rates[i];
        tblMemDetails->Append();
        tblMemDetails->FieldByName(QStringLiteral("PARENTID"))->SetAsInteger(FId);
        // A missing date stays null in the table instead of being stored as a date; Values turns
        // null back into EmptyDate.
        if (r.PeriodBegin != EmptyDate)
            tblMemDetails->FieldByName(QStringLiteral("PERIODBEGIN"))->SetAsDateTime(r.PeriodBegin);
        // Null and 0 are kept apart: a stored row without a rate stays empty until a user edit
        // posts it.
        if (r.HasRate)
            tblMemDetails->FieldByName(QStringLiteral("TAXRATE"))->SetAsFloat(r.Rate);
        tblMemDetails->FieldByName(QStringLiteral("NR"))->SetAsFloat(FId == 0 ? 1.0 : r.Nr);
        tblMemDetails->Post();
    }
    FRenumbering = false;
    // A row inserted next is numbered after every loaded one.
    FRowCounter = 1;
    // Stored numbers 1, 2 and 5 leave the counter at 5, so the next inserted row gets 6.
    for (const TSalesTaxRate& r : v.Rates)
        FRowCounter = std::max(FRowCounter, int(r.Nr));
    tblMemDetails->First();
}

// Posting a rate row from here also runs RateRowPosted, so the row order may have changed when
// this returns. Tables that are not being edited are left alone.
void TfrmSalesTaxCode::StorePending()
{
    for (TMemTable* table : {tblMem, tblMemDetails})
        if (table->State() == TDataSetState::dsEdit || table->State() == TDataSetState::dsInsert)
            table->Post();
}

// Works in three passes: correct the posted row, read all rows into a list, then write back the
// numbers that changed. The posts made here fire AfterPost again and return at once because of the
// flag.
void TfrmSalesTaxCode::RateRowPosted()
{
    if (FRenumbering)
        return;
    FRenumbering = true;
    // The flag is lowered by a destructor, so an exception from a table call cannot leave it
    // raised and switch renumbering off for good.
    struct TSalesTaxCodeRenumber {
        bool& Flag;
        ~TSalesTaxCodeRenumber() { Flag = false; }
    } guard{FRenumbering};
    // The walk below moves the cursor, so the posted row is remembered by ID and found again at
    // the end.
    const int current = tblMemDetails->FieldByName(QStringLiteral("ID"))->AsInteger();
    // The rate of the row stored: empty, above 100 or below 0 is 0.
    TField* rate = tblMemDetails->FieldByName(QStringLiteral("TAXRATE"));
    if (rate->IsNull() || SalesTaxRateOfValue(rate->AsFloat()) != rate->AsFloat()) {
        tblMemDetails->Edit();
        rate->SetAsFloat(0);
        tblMemDetails->Post();
    }
    struct TSalesTaxCodeRow {
        int Id;
        TSalesTaxRate Rate;
    };
    // The rows are collected before any number changes, because writing NR while walking a table
    // ordered by NR would shift rows under the cursor.
    QList<TSalesTaxCodeRow> rows;
    for (tblMemDetails->First(); !tblMemDetails->Eof(); tblMemDetails->Next()) {
        TField* date = tblMemDetails->FieldByName(QStringLiteral("PERIODBEGIN"));
        TSalesTaxCodeRow row{tblMemDetails->FieldByName(QStringLiteral("ID"))->AsInteger(), {}};
        row.Rate.PeriodBegin = date->IsNull() ? EmptyDate : date->AsDateTime();
        row.Rate.Nr = tblMemDetails->FieldByName(QStringLiteral("NR"))->AsFloat();
        rows << row;
    }
    // Rows of the same date keep their present order through NR. A row of 1 March numbered 1 and
    // one of 1 January numbered 2 swap: January becomes 1, March 2.
    std::stable_sort(rows.begin(), rows.end(), [](const TSalesTaxCodeRow& a, const TSalesTaxCodeRow& b) {
        return a.Rate.PeriodBegin != b.Rate.PeriodBegin ? a.Rate.PeriodBegin < b.Rate.PeriodBegin
                                                        : a.Rate.Nr < b.Rate.Nr;
    });
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Rows already in place are not rewritten. Comparing doubles exactly is sound here, as
        // small whole numbers are stored without rounding.
        if (rows[i].Rate.Nr == double(i + 1) || !tblMemDetails->Locate(QStringLiteral("ID"), rows[i].Id))
            continue;
        tblMemDetails->Edit();
        tblMemDetails->FieldByName(QStringLiteral("NR"))->SetAsFloat(double(i + 1));
        tblMemDetails->Post();
    }
    tblMemDetails->Refresh();
    tblMemDetails->Locate(QStringLiteral("ID"), current);
}

void TfrmSalesTaxCode::btnInsertRowClick()
{
    // Stored before the flag goes up, so that the row being left is still corrected and
    // renumbered.
    StorePending();
    // With the flag raised the new row is not sorted by its missing date and keeps the number
    // given here, until a later user edit renumbers the rows.
    FRenumbering = true;
    tblMemDetails->Append();
    tblMemDetails->FieldByName(QStringLiteral("PARENTID"))->SetAsInteger(FId);
    tblMemDetails->FieldByName(QStringLiteral("TAXRATE"))->SetAsFloat(0);
    tblMemDetails->FieldByName(QStringLiteral("NR"))->SetAsFloat(++FRowCounter);
    tblMemDetails->Post();
    FRenumbering = false;
    grdRates->FocusFirstColumn();
}

void TfrmSalesTaxCode::btnDeleteRowClick()
{
    // The pending row is stored first and the cursor returns to it by ID, so the focused row is
    // the one deleted. The gap in the numbers stays until the next posted edit, and the last row
    // may be deleted too.
    StorePending();
    if (tblMemDetails->RecordCount() > 0)
        tblMemDetails->Delete();
}

// More than a read: it posts pending edits, moves the rate cursor to the end and rewrites the
// header row.
TSalesTaxCodeValues TfrmSalesTaxCode::Values()
{
    StorePending();
    TSalesTaxCodeValues v;
    v.Id = FId;
    v.Name = edtName->text();
    v.TaxOwner = edtTaxCollector->currentData().toInt();
    v.AccountId = edtAccount->currentData().toInt();
    for (tblMemDetails->First(); !tblMemDetails->Eof(); tblMemDetails->Next()) {
        TSalesTaxRate r;
        TField* date = tblMemDetails->FieldByName(QStringLiteral("PERIODBEGIN"));
        TField* rate = tblMemDetails->FieldByName(QStringLiteral("TAXRATE"));
        r.PeriodBegin = date->IsNull() ? EmptyDate : date->AsDateTime();
        // AsFloat cannot show that a field is null, so that is recorded separately.
        r.HasRate = !rate->IsNull();
        r.Rate = rate->AsFloat();
        r.Nr = tblMemDetails->FieldByName(QStringLiteral("NR"))->AsFloat();
        v.Rates << r;
    }
    // The header's working copy follows the fields.
    tblMem->Edit();
    tblMem->FieldByName(QStringLiteral("NAME"))->SetAsString(v.Name);
    tblMem->FieldByName(QStringLiteral("TAXOWNER"))->SetAsInteger(v.TaxOwner);
    tblMem->FieldByName(QStringLiteral("ACCOUNTID"))->SetAsInteger(v.AccountId);
    tblMem->Post();
    return v;
}

void TfrmSalesTaxCode::btnOkClick()
{
    if (!Data || !Data->database)
        return;
    try {
        // Inside the try because gathering the values posts rows, which can fail as well.
        const TSalesTaxCodeValues values = Values();
        const TSalesTaxRefusal refusal = CheckSalesTaxCode(*Data->database, values);
        // A refusal leaves the card open with its entries and puts the focus on the field to
        // correct.
        if (!refusal.Text.isEmpty()) {
            ShowInMessageWindow(refusal.Text);
            if (refusal.Field == TSalesTaxField::Name)
                edtName->setFocus();
            else if (refusal.Field == TSalesTaxField::Account)
                edtAccount->setFocus();
            else if (refusal.Field == TSalesTaxField::Collector)
                edtTaxCollector->setFocus();
            return;
        }
        SavedId = SaveSalesTaxCode(*Data->database, values);
    } catch (const Exception& e) {
        // Refused meanwhile by another workstation's save, or nothing was written: the card stays.
        if (e.Message() != QLatin1String(SalesTaxCodeTakenText) &&
            e.Message() != QLatin1String(SalesTaxCodeDeletedText))
            LogProblem(e);
        // A row left half edited by the failure is cancelled, so the tables are ready for another
        // try.
        for (TMemTable* table : {tblMem, tblMemDetails})
            if (table->State() == TDataSetState::dsEdit || table->State() == TDataSetState::dsInsert)
                table->Cancel();
        ShowInMessageWindow(e.Message());
        return;
    }
    // Set only once the write has succeeded, since the opener trusts SavedId whenever Saved is
    // true.
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TfrmSalesTaxCode::btnCancelClick()
{
    Saved = false;
    CloseDialog(*this, mrCancel);
}

void TfrmSalesTaxCode::FormClose(TCloseAction& action)
{
    // An unfinished rate row is discarded, not posted, however the card is closed. After a Save
    // there is none, because Values has already stored it.
    if (tblMemDetails->State() == TDataSetState::dsEdit || tblMemDetails->State() == TDataSetState::dsInsert)
        tblMemDetails->Cancel();
    TForm::FormClose(action);
}

std::optional<int> OpenSalesTaxCodeCard(int id)
{
    // Without a database the caller gets the same empty answer as for a cancelled card.
    if (!Data || !Data->database)
        return std::nullopt;
    return OpenSalesTaxCard<TfrmSalesTaxCode>(id, SalesTaxCodeDeletedText);
}
