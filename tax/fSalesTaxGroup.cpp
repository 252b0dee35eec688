/*
 * Edits one sales tax group on a card. The constructor loads the group's name and code ids, copies
 * the ids into rows of an in-memory table and shows them in a grid whose lookup column picks a
 * code from SALESTAXCODES. Edits stay in that table until Save, when Values reads the rows back,
 * CheckSalesTaxGroup may refuse them and SaveSalesTaxGroup writes them. Code that appends, deletes
 * or walks rows runs StorePending first, because a row still being edited has not reached the
 * table. The grid's editing handlers narrow and widen one shared filter on FCodes.
 */
#include "tax/fSalesTaxGroup.h"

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

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>

namespace {
// Numbers the cards 1, 2, 3 and so on within the process, so two cards open at the same time do
// not share a memory table name.
int SalesTaxGroupCardNumber()
{
    static std::atomic<int> next{0};
    return ++next;
}
} // namespace

TfrmSalesTaxGroup::TfrmSalesTaxGroup(int id, QWidget* owner)
    : TForm(owner, QStringLiteral("frmSalesTaxGroup")), FId(id)
{
    // For a new group (id 0), or without a database, v keeps its default values and nothing is
    // read.
    TSalesTaxGroupValues v;
    if (id != 0 && Data && Data->database)
        v = LoadSalesTaxGroup(*Data->database, id);
    auto* form = new QFormLayout(this);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(30);
    form->addRow(new QLabel(QStringLiteral("Name:"), this), edtName);

    tblMembers = new TMemTable(QStringLiteral("frmSalesTaxGroup%1").arg(SalesTaxGroupCardNumber()), this);
    tblMembers->AddFieldDef(QStringLiteral("ID"), ftAutoInc);
    tblMembers->AddFieldDef(QStringLiteral("SALESTAXGROUPSID"), ftInteger);
    tblMembers->AddFieldDef(QStringLiteral("SALESTAXCODEID"), ftInteger);
    tblMembers->CreateTable(true);
    // Ordering by the auto-increment ID keeps rows in the order they were appended, so a new row
    // is the last one. GridKey relies on this when it focuses row RecordCount() - 1 after an
    // insert.
    tblMembers->SetIndexFieldNames(QStringLiteral("ID"));
    tblMembers->Open();

    FCodes = new TTable(Data ? Data->database : nullptr, QStringLiteral("SALESTAXCODES"), this);
    FCodes->SetReadOnly(true);
    if (Data && Data->database)
        FCodes->Open();
    FSource = new TDataSource(this);
    FSource->SetDataSet(tblMembers);
    grdCodes = new TDBGrid(this, QStringLiteral("grdCodes"));
    grdCodes->SetDataSource(FSource);
    // Both columns are bound to SALESTAXCODEID and differ in the FCodes field they display.
    // Picking another code therefore changes the rate shown beside it, and the rate column is read
    // only because an edit there would change the code.
    const auto lookup = [&](const char* name, const char* caption, const char* shown) {
        TGridColumn* c = grdCodes->AddColumn(QLatin1String(name), QStringLiteral("SALESTAXCODEID"),
                                             QLatin1String(caption));
        c->SetKind(TColumnKind::ckLookup);
        c->ListDataSet = FCodes;
        c->ListKeyField = QStringLiteral("ID");
        c->ListFieldName = QLatin1String(shown);
        return c;
    };
    TGridColumn* code = lookup("colCode", "Sales Tax Codes", "NAME");
    code->DropDownOnEdit = true;
    lookup("colLastRate", "Last Rate", "LASTRATE")->SetReadOnly(true);
    form->addRow(grdCodes);
    // The lookup's rows are taken when its editor opens, so the filter is set just before and
    // lifted on the next turn, once the other rows' names show again.
    grdCodes->OnEditing = [this, code](TDBGrid*, TGridColumn* column, bool&) {
        if (column != code)
            return;
        CodeListFilter(true);
        // The queued call has the card as its context object, so Qt drops it if the card is
        // destroyed before the next turn.
        QMetaObject::invokeMethod(
            this, [this] { CodeListFilter(false); }, Qt::QueuedConnection);
    };
    code->OnCloseUp = [this](TGridColumn*) { CodeListFilter(false); };
    // A row without a code opens its lookup as soon as the cursor enters the cell.
    const auto enter = [this, code] {
        // Only the user's moves: the rows walked in code leave the editor closed.
        if (grdCodes->View()->hasFocus() && grdCodes->FocusedColumn() == code &&
            tblMembers->RecordCount() > 0 && tblMembers->State() == TDataSetState::dsBrowse &&
            tblMembers->FieldByName(QStringLiteral("SALESTAXCODEID"))->AsInteger() <= 0)
            grdCodes->ShowEditor();
    };
    // The cursor can enter a code cell by a change of row or of column, so both events run the
    // same check.
    grdCodes->OnFocusedRowChanged = [enter](TDBGrid*, int, int) { enter(); };
    grdCodes->OnFocusedColumnChanged = [enter](TDBGrid*, TGridColumn*, TGridColumn*) { enter(); };
    grdCodes->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) { handled = GridKey(key); };

    auto* rows = new QHBoxLayout;
    btnInsertRow = AddDialogButton(this, rows, "btnInsertRow", QStringLiteral("Insert new row"),
                                   [this] { btnInsertRowClick(); });
    btnDeleteRow = AddDialogButton(this, rows, "btnDeleteRow", QStringLiteral("Delete selected row"),
                                   [this] { btnDeleteRowClick(); });
    form->addRow(rows);
    auto* buttons = new QHBoxLayout;
    btnSave = AddDialogButton(this, buttons, "btnSave", QStringLiteral("Save"), [this] { btnSaveClick(); });
    btnCancel =
        AddDialogButton(this, buttons, "btnCancel", QStringLiteral("Cancel"), [this] { btnCancelClick(); });
    const auto help = [] { ::ShowHelpTopic(QStringLiteral("123")); };
    btnHelp = AddDialogButton(this, buttons, "btnHelp", QStringLiteral("Help"), help);
    form->addRow(buttons);
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    AddHelpKey(this, help);
    if (Data)
        Data->TranslateForm(this, QStringLiteral("SalesTaxGroup"));
    ApplyPanelColors(this);
    SetCaption(QStringLiteral("Sales Tax Group editing"));

    edtName->setText(v.Name);
    // Code id 0 means that no code is chosen. A new group starts with one such row, so the user
    // has a cell to fill in at once.
    if (id == 0)
        v.CodeIds = {0};
    for (int code : v.CodeIds) {
        tblMembers->Append();
        tblMembers->FieldByName(QStringLiteral("SALESTAXGROUPSID"))->SetAsInteger(id);
        tblMembers->FieldByName(QStringLiteral("SALESTAXCODEID"))->SetAsInteger(code);
        tblMembers->Post();
    }
    // Appending leaves the cursor on the last row, so it is moved back to the top.
    tblMembers->First();
    SetKeyPreview(true);
    CreateForm();
}

void TfrmSalesTaxGroup::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (!SalesTaxCardMoveKey(key) || focusWidget() != edtName)
        return;
    grdCodes->FocusFirstColumn(0);
    grdCodes->View()->setFocus();
    handled = true;
}

// Stores what is being typed, then moves on from a row that has a code. With three rows, Enter on
// row 1 gives 2 < 3 and focuses row 2; on row 2 it gives 3 >= 3, so a row is appended and row 3 is
// focused.
bool TfrmSalesTaxGroup::GridKey(QKeyEvent* key)
{
    if (!SalesTaxCardMoveKey(key) || tblMembers->RecordCount() == 0)
        return false;
    // The editor's value goes to the row and the row to the table before the code is read. Without
    // these two steps a code picked just now could still read as 0 and the key would not move on.
    grdCodes->PostEditor();
    StorePending();
    // A row without a code leaves the key unhandled, so repeated Enter does not pile up empty
    // rows.
    if (tblMembers->FieldByName(QStringLiteral("SALESTAXCODEID"))->AsInteger() <= 0)
        return false;
    const int row = grdCodes->FocusedRow();
    if (row + 1 >= tblMembers->RecordCount()) {
        btnInsertRowClick();
        grdCodes->FocusFirstColumn(tblMembers->RecordCount() - 1);
    } else {
        grdCodes->FocusFirstColumn(row + 1);
    }
    return true;
}

// Builds the filter from the codes the grid holds: rows with 3, 0 and 7 give "(ID <> 3) and (ID <>
// 7)". The row being edited counts too, so its present code is not offered again. When no row has
// a code the filter is switched off instead of being set to an empty text.
void TfrmSalesTaxGroup::CodeListFilter(bool on)
{
    if (!FCodes->Active())
        return;
    if (!on) {
        FCodes->SetFiltered(false);
        return;
    }
    QStringList held;
    // The rows are read through the grid by number, which leaves the table's cursor on the row
    // being edited.
    for (int r = 0; r < tblMembers->RecordCount(); ++r)
        if (const int id = grdCodes->RowValue(r, QStringLiteral("SALESTAXCODEID")).toInt(); id > 0)
            held << QStringLiteral("(ID <> %1)").arg(id);
    if (held.isEmpty()) {
        FCodes->SetFiltered(false);
        return;
    }
    FCodes->SetFilter(held.join(QStringLiteral(" and ")));
    FCodes->SetFiltered(true);
}

TfrmSalesTaxGroup::~TfrmSalesTaxGroup()
{
    // An exception that leaves a destructor ends the program, so a failed drop of the table is
    // logged instead.
    try {
        tblMembers->DeleteTable();
    } catch (const Exception& e) {
        LogProblem(e);
    }
}

QString TfrmSalesTaxGroup::MembersTableName() const
{
    return tblMembers->TableName();
}

void TfrmSalesTaxGroup::StorePending()
{
    if (tblMembers->State() == TDataSetState::dsEdit || tblMembers->State() == TDataSetState::dsInsert)
        tblMembers->Post();
}

// The row gets FId as its group, which is 0 for a new group. Values collects just the code ids, so
// this 0 does not reach the save.
void TfrmSalesTaxGroup::btnInsertRowClick()
{
    StorePending();
    tblMembers->Append();
    tblMembers->FieldByName(QStringLiteral("SALESTAXGROUPSID"))->SetAsInteger(FId);
    tblMembers->FieldByName(QStringLiteral("SALESTAXCODEID"))->SetAsInteger(0);
    tblMembers->Post();
}

void TfrmSalesTaxGroup::btnDeleteRowClick()
{
    StorePending();
    if (tblMembers->RecordCount() > 0)
        tblMembers->Delete();
}

void TfrmSalesTaxGroup::SetCurrentCode(int codeId)
{
    if (tblMembers->RecordCount() == 0)
        btnInsertRowClick();
    tblMembers->Edit();
    tblMembers->FieldByName(QStringLiteral("SALESTAXCODEID"))->SetAsInteger(codeId);
    tblMembers->Post();
}

// Walks the table from first to last, which leaves the cursor at the end. Rows with code 0 are
// returned as well; what to do with them is left to CheckSalesTaxGroup and SaveSalesTaxGroup.
TSalesTaxGroupValues TfrmSalesTaxGroup::Values()
{
    StorePending();
    TSalesTaxGroupValues v;
    v.Id = FId;
    v.Name = edtName->text();
    for (tblMembers->First(); !tblMembers->Eof(); tblMembers->Next())
        v.CodeIds << tblMembers->FieldByName(QStringLiteral("SALESTAXCODEID"))->AsInteger();
    return v;
}

// A refusal or an exception leaves the card open with its rows, and a refused name also gets the
// focus. Saved is set and the card closed with mrOk after SaveSalesTaxGroup has returned.
void TfrmSalesTaxGroup::btnSaveClick()
{
    if (!Data || !Data->database)
        return;
    try {
        const TSalesTaxGroupValues values = Values();
        const TSalesTaxRefusal refusal = CheckSalesTaxGroup(*Data->database, values);
        if (!refusal.Text.isEmpty()) {
            ShowInMessageWindow(refusal.Text);
            if (refusal.Field == TSalesTaxField::Name)
                edtName->setFocus();
            return;
        }
        SavedId = SaveSalesTaxGroup(*Data->database, values);
    } catch (const Exception& e) {
        // Refused meanwhile by another workstation's save, or nothing was written: the card stays.
        if (e.Message() != QLatin1String(SalesTaxGroupTakenText) &&
            e.Message() != QLatin1String(SalesTaxGroupDeletedText))
            LogProblem(e);
        // If the Post inside Values failed, the row is still in edit state. Cancel drops that
        // unfinished change so that the table can be browsed again.
        if (tblMembers->State() == TDataSetState::dsEdit || tblMembers->State() == TDataSetState::dsInsert)
            tblMembers->Cancel();
        ShowInMessageWindow(e.Message());
        return;
    }
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TfrmSalesTaxGroup::btnCancelClick()
{
    Saved = false;
    CloseDialog(*this, mrCancel);
}

std::optional<int> OpenSalesTaxGroupCard(int id)
{
    if (!Data || !Data->database)
        return std::nullopt;
    return OpenSalesTaxCard<TfrmSalesTaxGroup>(id, SalesTaxGroupDeletedText);
}
