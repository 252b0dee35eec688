/*
 * Lets the user compose or change one payment order: a header, the payee's open items in the upper
 * grid and free account lines in the lower one. Header, Details and With hold the order; the
 * widgets and the two memory tables only show it, so an edit goes to these first. Cell changes
 * that affect money then pass through btnFindSumAdvancedClick, which recalculates the amounts and
 * redraws the rows that differ. FormShow resets the state for each showing and needs NewOrder, and
 * for a stored order Data->tblMemMain, to be set beforehand. SaveOrder hands everything to
 * SavePaymentOrder, and closing without a save releases the edit lock of a stored order.
 */
#include "bankfiles/fBankComDetails.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fUserLogin.h"
#include "app/uBankNumbers.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/fWindowRoutines.h"
#include "app/frames/fSaveChangesQuestion.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uQuickAdd.h"
#include "documents/purchases/fVendor.h"
#include "documents/purchases/uVendors.h"
#include "documents/purchases/uBillLines.h"
#include "ledger/uTaxObligations.h"
#include "documents/fDocumentLinks.h"
#include "platform/db/uDataSet.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uIniFile.h"
#include "platform/rtl/uMath.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uDBGrid.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uWholeText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextStream>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

// The instance constructed last, or null once it is destroyed. The quick-add hook at the end reads
// it at the moment of the call, so the window may come and go after the hook is installed.
TfrmBankComDetails* frmBankComDetails = nullptr;

namespace {

// The part of the format after the semicolon serves negative amounts; both parts group the
// thousands with blanks and give two decimals.
QString BankComMoney(double value)
{
    return FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), value);
}

// Clearing the mark removes the field's whole style sheet, so a field passed here must not carry a
// style of its own.
void BankComSetStyle(QWidget* field, bool wrong)
{
    QFont font = field->font();
    font.setBold(wrong);
    field->setFont(font);
    field->setStyleSheet(wrong ? QStringLiteral("color: red") : QString());
}

// One cell of a grid row as the window writes it; a date is written, never compared (an item's
// deadline goes with its identity, compared in another cell).
struct TBankComCell {
    // Only the pointer is kept, so the name has to be a string literal or something else that
    // outlives the row.
    const char* Field;
    QVariant Value;
    bool Date = false;
};
using TBankComRow = std::vector<TBankComCell>;

// Decides whether a cell needs rewriting. Two empty values are equal and an empty one never equals
// a filled one, so 0 and an empty cell differ. The type of the new value picks the comparison: int
// and double are compared as numbers, the rest as text.
bool BankComSame(const QVariant& shown, const QVariant& value)
{
    const bool noShown = !shown.isValid() || shown.isNull();
    const bool noValue = !value.isValid() || value.isNull();
    if (noShown || noValue)
        return noShown == noValue;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int)
        return shown.toDouble() == value.toDouble();
    return shown.toString() == value.toString();
}

// Writes the rows into a grid's working copy: a row that already shows its values is left alone and
// the cursor comes back where it was, so that a cell being typed into keeps its place; only a change
// of the number of rows redraws the whole grid.
void BankComFillGrid(TDBGrid& grid, TMemTable& table, const std::vector<TBankComRow>& rows)
{
    // Before FormShow has opened the tables there is nothing to write into.
    if (!table.Active())
        return;
    // A record still being edited or inserted is finished first, because the count, the moves and
    // the deletions below work on posted records.
    if (table.State() == dsEdit || table.State() == dsInsert)
        table.Post();
    const int count = int(rows.size());
    const bool resized = table.RecordCount() != count;
    if (resized)
        grid.BeginUpdate();
    // Record numbers count from 1, while the rows of the vector count from 0.
    const int keep = table.RecNo();
    // Surplus records go from the end. With five shown and three wanted, records 5 and 4 are
    // deleted and the first three are then compared in place.
    while (table.RecordCount() > count) {
        table.Last();
        table.Delete();
    }
    for (int row = 0; row < count; ++row) {
        const TBankComRow& cells = rows[std::size_t(row)];
        if (row < table.RecordCount()) {
            // Date cells pass this test whatever they hold, so a row whose only difference is its
            // date is not rewritten.
            if (std::all_of(cells.begin(), cells.end(), [&](const TBankComCell& c) {
                    return c.Date || BankComSame(grid.RowValue(row, QLatin1String(c.Field)), c.Value);
                }))
                continue;
            table.SetRecNo(row + 1);
            table.Edit();
        } else {
            // Each pass posts its record, so the record count has reached exactly this row index
            // when a new one is appended.
            table.Append();
        }
        for (const TBankComCell& c : cells) {
            TField* field = table.FieldByName(QLatin1String(c.Field));
            // A date of 0 or less stands for no date and leaves the cell empty instead of showing
            // the calendar's zero day.
            if (!c.Value.isValid() || c.Value.isNull() || (c.Date && c.Value.toDouble() <= 0))
                field->Clear();
            else if (c.Date)
                field->SetAsDateTime(c.Value.toDouble());
            else
                field->SetAsVariant(c.Value);
        }
        table.Post();
    }
    // Puts the cursor back within the rows that remain: record 5 of a list now three long becomes
    // 3, and a position below 1 becomes 1. The inner max keeps the upper bound at 1 for an empty
    // list, since std::clamp requires the bounds to be in order.
    const int at = std::clamp(keep, 1, std::max(count, 1));
    if (count > 0 && table.RecNo() != at)
        table.SetRecNo(at);
    if (resized)
        grid.EndUpdate();
}

} // namespace

// An IBAN of the greatest length (34), of the letters and digits IBANs are written in.
const char* const PaymentOrderLongestIban = "MT84MALT011000012345MTLCAST001S000";

// Builds the widgets from top to bottom, then connects them. CreateForm comes last because
// FormCreate works on the finished fields and grids.
TfrmBankComDetails::TfrmBankComDetails(QWidget* owner) : TForm(owner, QStringLiteral("frmBankComDetails"))
{
    frmBankComDetails = this;
    SetCaption(QStringLiteral("Payment Order Details"));
    auto* layout = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    layout->addLayout(head);
    const auto label = [&](const char* name, const char* text, int row, int column) {
        auto* l = new QLabel(QLatin1String(text), this);
        l->setObjectName(QLatin1String(name));
        head->addWidget(l, row, column);
    };
    const auto edit = [&](const char* name, int row, int column, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        head->addWidget(e, row, column);
        return e;
    };
    label("lblBankAccount", "From Bank Account:", 0, 0);
    lstBankAccount = new TDBLookupBox(this, QStringLiteral("lstBankAccount"));
    head->addWidget(lstBankAccount, 0, 1);
    edtBankAccount = edit("edtBankAccount", 0, 2, true);
    label("lblDocNo", "Doc. No.:", 1, 0);
    edtDocNo = edit("edtDocNo", 1, 1, true);
    label("lblDate", "Date:", 1, 2);
    datDate = edit("datDate", 1, 3, false);
    label("lblSum", "Total:", 2, 0);
    edtSum = edit("edtSum", 2, 1, true);
    label("lblCurrency", "Currency:", 2, 2);
    edtCurrency = edit("edtCurrency", 2, 3, true);
    label("lblRate", "Rate:", 2, 4);
    edtRate = edit("edtRate", 2, 5, true);
    modeCustomerVendor = new QComboBox(this);
    modeCustomerVendor->setObjectName(QStringLiteral("modeCustomerVendor"));
    modeCustomerVendor->addItems({QStringLiteral("Customer"), QStringLiteral("Vendor")});
    // Index 1 is Vendor; the box is disabled, so it stays there and only labels the payee field.
    modeCustomerVendor->setCurrentIndex(1);
    modeCustomerVendor->setEnabled(false);
    head->addWidget(modeCustomerVendor, 3, 0);
    lookClient = new TDBLookupBox(this, QStringLiteral("lookClient"));
    head->addWidget(lookClient, 3, 1);
    edtCustomerName = new QLabel(this);
    edtCustomerName->setObjectName(QStringLiteral("edtCustomerName"));
    edtCustomerName->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline"));
    head->addWidget(edtCustomerName, 3, 2, 1, 2);
    label("lblToAccount", "To Bank Account:", 4, 0);
    mem = edit("mem", 4, 1, false);
    // The same length as PaymentOrderLongestIban, from which the width of the field is taken
    // below.
    mem->setMaxLength(34);
    // Both account numbers show whole up to the longest IBAN.
    for (QLineEdit* account : {edtBankAccount, mem})
        KeepLineEditWhole(*account, QLatin1String(PaymentOrderLongestIban));
    edtBankLabel = new QLabel(this);
    edtBankLabel->setObjectName(QStringLiteral("edtBankLabel"));
    // Stays hidden until FormCreate has read the bank codes. memPropertiesChange takes the hidden
    // label as the sign that there are no codes to look up.
    edtBankLabel->setVisible(false);
    head->addWidget(edtBankLabel, 4, 2);
    label("lblReference", "Reference No.:", 5, 0);
    edtReference = edit("edtReference", 5, 1, false);
    DebtFilterCheckBox = new QCheckBox(QStringLiteral("Show all debts"), this);
    DebtFilterCheckBox->setObjectName(QStringLiteral("DebtFilterCheckBox"));
    head->addWidget(DebtFilterCheckBox, 5, 2);

    // Creates Grid1 and Grid2, so it has to run before they are put into the layout.
    BuildGrids();
    layout->addWidget(Grid1);
    layout->addWidget(Grid2);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    // Takes the member pointer by reference and sets it, so each button member is valid as soon as
    // its call returns.
    const auto button = [&](QPushButton*& b, const char* name, const char* text) {
        b = new QPushButton(QLatin1String(text), this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
    };
    button(btnInsertNewRow, "btnInsertNewRow", "Insert new row (into bottom table)");
    button(btnDelRow, "btnDelRow", "Delete selected row (from bottom table)");
    buttons->addStretch();
    button(btnSave, "btnSave", "Save (Ctrl+S)");
    button(btnCancel, "btnCancel", "Cancel");
    button(btnHelp, "btnHelp", "Help");
    btnSave->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    setMinimumSize(641, 266);

    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { Action2Execute(); });
    AddHelpKey(this, [this] { Action2Execute(); });
    edtCustomerName->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter picks up the mouse release on the name.
    edtCustomerName->installEventFilter(this);
    connect(btnInsertNewRow, &QPushButton::clicked, this, [this] { btnInsertNewRowClick(); });
    connect(btnDelRow, &QPushButton::clicked, this, [this] { btnDelRowClick(); });
    connect(datDate, &QLineEdit::editingFinished, this, [this] { datDateExit(); });
    // While the user types only the bank's name follows. Header.AccountNr and the red mark wait
    // for the end of the editing, so half a number is not marked as wrong at each key.
    connect(mem, &QLineEdit::textChanged, this, [this] { memPropertiesChange(); });
    connect(mem, &QLineEdit::editingFinished, this, [this] {
        Header.AccountNr = mem->text();
        CheckAccountNumber();
    });
    // Unlike the account number, the reference number is taken into Header and checked at each
    // change of the text.
    connect(edtReference, &QLineEdit::textChanged, this, [this] {
        Header.ReferenceNr = edtReference->text();
        edtReferencePropertiesChange();
    });
    // ShowAllDebts follows the box in any case. FFilling is set while FormShow restores the stored
    // tick, which must not build the list a second time.
    connect(DebtFilterCheckBox, &QCheckBox::toggled, this, [this] {
        ShowAllDebts = DebtFilterCheckBox->isChecked();
        if (!FFilling)
            DebtFilterCheckBoxPropertiesEditValueChanged();
    });
    lstBankAccount->OnCloseUp = [this](TDBLookupBox*) { lstBankAccountPropertiesCloseUp(); };
    lstBankAccount->OnInitPopup = [this](TDBLookupBox*) { lstBankAccountEnter(); };
    lookClient->OnInitPopup = [this](TDBLookupBox*) { lookClientPropertiesPopup(); };
    // PutNewPartner closes the drop-down itself and calls the handler once the new key is set.
    // Without this guard the handler would also run for the key shown before.
    lookClient->OnCloseUp = [this](TDBLookupBox*) {
        if (!FPuttingPartner)
            lookClientPropertiesCloseUp();
    };
    CreateForm();
}

// Clears the global only when it still points here, so destroying an older window does not cut off
// a newer one.
TfrmBankComDetails::~TfrmBankComDetails()
{
    if (frmBankComDetails == this)
        frmBankComDetails = nullptr;
}

// Creates the two memory tables, the grids on them and their handlers. The handlers use the
// focused row number directly as an index into Details or With, so grid rows and vector entries
// must keep the same order.
void TfrmBankComDetails::BuildGrids()
{
    // Text fields are 100 characters wide; the other types take the size 0. Each table also gets
    // an auto-increment ID besides the fields passed in.
    const auto table = [this](const char* name,
                              const std::vector<std::pair<const char*, TFieldType>>& fields) {
        auto* t = new TMemTable(QLatin1String(name), this);
        t->AddFieldDef(QStringLiteral("ID"), ftAutoInc);
        for (const auto& [field, type] : fields)
            t->AddFieldDef(QLatin1String(field), type, type == ftString ? 100 : 0);
        return t;
    };
    tblDetails = table("BANKCOMDETAILS", {{"PAIDID", ftInteger},
                                          {"PARTNER", ftString},
                                          {"DESCRIPTION", ftString},
                                          {"DEADLINE", ftDate},
                                          {"UNPAID", ftFloat},
                                          {"SUMMA", ftFloat},
                                          {"OK", ftString}});
    tblWith = table("BANKCOMWITH", {{"DESCRIPTION", ftString},
                                    {"QUANTITY", ftFloat},
                                    {"PRICE", ftFloat},
                                    {"SUMMA", ftFloat},
                                    {"ACCOUNTID", ftInteger},
                                    {"DIVISIONID", ftInteger}});
    const QString money = QStringLiteral(",0.00;-,0.00");

    Grid1 = new TDBGrid(this, QStringLiteral("Grid1"));
    Grid1->SetDataSource(new TDataSource(tblDetails, this));
    // Sorting in the grid would break the match between a row number and its index in Details;
    // doEditModeClick sorts the vector instead.
    Grid1->SetSortingAllowed(false);
    Grid1->SetIncSearch(false);
    Grid1
        ->AddColumn(QStringLiteral("View1PARTNERID"), QStringLiteral("PARTNER"), QStringLiteral("Vendor"),
                    140)
        ->SetReadOnly(true);
    TGridColumn* description =
        Grid1->AddColumn(QStringLiteral("View1DESCRIPTION"), QStringLiteral("DESCRIPTION"),
                         QStringLiteral("Description"), 220);
    // A description has no effect on the total, so it is stored without recalculating or
    // redrawing.
    description->OnChange = [this](TGridColumn* c) {
        const int row = Grid1->FocusedRow();
        if (row >= 0 && row < int(Details.size()))
            Details[std::size_t(row)].Description = c->Field()->AsString();
    };
    // The document behind the line, from the button beside its description.
    TGridColumn* drill = Grid1->AddColumn(QStringLiteral("View1DESCRIPTIONButton"), QString(), QString(), 22);
    // The column has no field of its own; it only carries the button.
    drill->SetKind(TColumnKind::ckButton);
    drill->ButtonCaption = QStringLiteral("...");
    drill->OnButtonClick = [this](TGridColumn*) {
        View1DESCRIPTIONPropertiesButtonClick(Grid1->FocusedRow());
    };
    TGridColumn* deadline = Grid1->AddColumn(QStringLiteral("View1DEADLINE"), QStringLiteral("DEADLINE"),
                                             QStringLiteral("Deadline"), 80);
    deadline->SetKind(TColumnKind::ckDate);
    deadline->SetReadOnly(true);
    TGridColumn* unpaid = Grid1->AddColumn(QStringLiteral("View1UNPAID"), QStringLiteral("UNPAID"),
                                           QStringLiteral("Unpaid"), 90);
    unpaid->SetReadOnly(true);
    unpaid->SetDisplayFormat(money);
    TGridColumn* amount =
        Grid1->AddColumn(QStringLiteral("View1SUMMA"), QStringLiteral("SUMMA"), QStringLiteral("Amount"), 90);
    amount->SetDisplayFormat(money);
    // Runs on the typed value and can refuse it; OnChange below then applies an accepted one. An
    // emptied cell counts as 0, which unticks the line.
    amount->OnValidate = [this](TGridColumn*, QVariant& value, bool& accept) {
        const int row = Grid1->FocusedRow();
        if (row < 0 || row >= int(Details.size()))
            return;
        if (value.typeId() == QMetaType::QString) {
            accept = false; // not a number: the cell keeps its amount
            return;
        }
        const TPaymentOrderItem& item = Details[std::size_t(row)];
        // The limits come from the item's own total and its unpaid amount before this order, not
        // from the Unpaid cell, which already has the current amount taken off.
        const QString refusal = PaymentOrderAmountRefusal(item.TotalSum, item.OldUnpaid, item.Nr,
                                                          value.isNull() ? 0 : value.toDouble(),
                                                          [this](const QString& text) { return Tr(text); });
        if (!refusal.isEmpty()) {
            ShowInMessageWindow(refusal + QLatin1Char(' ') + Tr(QLatin1String(PaymentOrderText::PressEsc)));
            accept = false;
        }
    };
    amount->OnChange = [this](TGridColumn* c) {
        View1SUMMAPropertiesValidate(Grid1->FocusedRow(), c->Field()->IsNull() ? 0 : c->Field()->AsFloat());
    };
    TGridColumn* ok = Grid1->AddColumn(QStringLiteral("View1OK"), QStringLiteral("OK"), QString(), 24);
    ok->SetKind(TColumnKind::ckCheck);
    // The same two marks that ShowGrids writes into the OK cells.
    ok->ValueChecked = QStringLiteral("X");
    ok->ValueUnchecked = QStringLiteral("-");
    ok->OnChange = [this](TGridColumn* c) {
        View1OKPropertiesEditValueChanged(Grid1->FocusedRow(), c->Field()->AsString() == QLatin1String("X"));
    };
    // Tab or Enter in the amount or the last column takes the line's account and reference numbers and
    // goes to the next line (not beyond the last).
    Grid1->OnKeyDown = [this, amount, ok](TDBGrid* grid, QKeyEvent* key, bool& handled) {
        const bool next =
            key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // With no payee yet, or in another column, the key keeps its usual meaning in the grid.
        if (!next || !btnSave->isEnabled() || Header.PartnerId == 0 ||
            (grid->FocusedColumn() != amount && grid->FocusedColumn() != ok))
            return;
        const int row = grid->FocusedRow();
        // The open cell is posted first, because its change can make a line's payee the order's
        // and replace Details. The row is therefore tested again afterwards, both in
        // TakeAccountFromLine and against the list's size.
        grid->PostEditor();
        TakeAccountFromLine(row);
        if (row + 1 < int(Details.size()))
            grid->FocusFirstColumn(row + 1);
        handled = true;
    };

    Grid2 = new TDBGrid(this, QStringLiteral("Grid2"));
    Grid2->SetDataSource(new TDataSource(tblWith, this));
    // As in the upper grid, row numbers index the vector, here With, so the user may not sort.
    Grid2->SetSortingAllowed(false);
    Grid2->SetIncSearch(false);
    Grid2->AddColumn(QStringLiteral("View2DESCRIPTION"), QStringLiteral("DESCRIPTION"),
                     QStringLiteral("Description"), 220);
    Grid2
        ->AddColumn(QStringLiteral("View2QUANTITY"), QStringLiteral("QUANTITY"), QStringLiteral("Quantity"),
                    80)
        ->SetDisplayFormat(QStringLiteral(",0.000;-,0.000"));
    Grid2->AddColumn(QStringLiteral("View2PRICE"), QStringLiteral("PRICE"), QStringLiteral("Price"), 80)
        ->SetDisplayFormat(money);
    TGridColumn* lineAmount =
        Grid2->AddColumn(QStringLiteral("View2summa"), QStringLiteral("SUMMA"), QStringLiteral("Amount"), 90);
    lineAmount->SetDisplayFormat(QStringLiteral("### ### ##0.00"));
    // Calculated from quantity and price in btnFindSumAdvancedClick, so it cannot be typed.
    lineAmount->SetReadOnly(true);
    // Adds a column that stores an ID and shows a CODE. The list query is created without a
    // database; LoadBanksAndPayees supplies that, and for the accounts the SQL too, and
    // OpenGridTables opens it.
    const auto lookup = [this](const char* name, const char* field, const char* caption, TQuery*& list,
                               const QString& sql) {
        list = new TQuery(nullptr, this);
        list->SetSQL(sql);
        TGridColumn* c =
            Grid2->AddColumn(QLatin1String(name), QLatin1String(field), QLatin1String(caption), 90);
        c->SetKind(TColumnKind::ckLookup);
        c->ListKeyField = QStringLiteral("ID");
        c->ListFieldName = QStringLiteral("CODE");
        c->ListDataSet = list;
        return c;
    };
    lookup("View2account_lookup", "ACCOUNTID", "Account", FAccounts, QString());
    lookup("View2DIVISION", "DIVISIONID", "Division", FDivisions,
           QStringLiteral("select ID, CODE, NAME from DIVISIONS where ID > 1 order by CODE"));
    // Each editable column shares one handler, which tells the columns apart by field name. The
    // read-only amount gets none.
    for (TGridColumn* c : Grid2->Columns())
        if (!c->ReadOnly())
            c->OnChange = [this](TGridColumn* column) { Grid2Changed(column); };
    // Quantity and price that are no numbers become 0.
    for (const char* name : {"View2QUANTITY", "View2PRICE"})
        Grid2->ColumnByName(QLatin1String(name))->OnValidate = [](TGridColumn*, QVariant& value, bool&) {
            if (value.typeId() == QMetaType::QString || value.isNull())
                value = 0.0;
        };
    // Editing the account or division of a line without an account opens the list at once.
    Grid2->OnEditing = [this](TDBGrid* grid, TGridColumn* column, bool&) {
        if (column->Kind() == TColumnKind::ckLookup) {
            const int row = grid->FocusedRow();
            column->DropDownOnEdit =
                row >= 0 && row < int(With.size()) && With[std::size_t(row)].AccountId == 0;
        }
    };
    Grid2->OnKeyDown = [this](TDBGrid*, QKeyEvent* key, bool& handled) { Grid2NextLine(key, handled); };
    // Lets eventFilter see the focus entering the grid, where an empty grid receives its first
    // line.
    Grid2->View()->installEventFilter(this);
}

// Without the data module the text is returned untranslated, so the window can be built and shown
// without one.
QString TfrmBankComDetails::Tr(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("Payment")) : text;
}

void TfrmBankComDetails::FormCreate()
{
    // The banks of the domestic account numbers; a read error keeps the lines read so far and the
    // label hidden.
    QFile codes(QDir(ProgramFolder()).filePath(QStringLiteral("bankcodes.txt")));
    // Without the file the label stays hidden and no bank name is looked up.
    if (codes.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&codes);
        while (!in.atEnd())
            BankCodes << in.readLine();
        edtBankLabel->setVisible(in.status() == QTextStream::Ok);
    }
    if (Data) {
        Data->TranslateForm(this, QStringLiteral("Payment"));
        modeCustomerVendor->setItemText(0, Tr(QStringLiteral("Customer")));
        modeCustomerVendor->setItemText(1, Tr(QStringLiteral("Vendor")));
        // The same file also keeps the state of "Show all debts", read in FormShow and written in
        // FormClose.
        SetPlacementFile(Data->PrivateFolder + QStringLiteral("forms2.ini"));
    }
    // A missing or unreadable layout keeps the designed one; none is read while developing.
    if (QFileInfo::exists(QDir(ProgramFolder()).filePath(QStringLiteral("development.txt"))))
        return;
    // Both layouts lie in the same folder, so one test covers the two.
    if (!LayoutPath("grid_Payment21.ini").isEmpty()) {
        Grid1->RestoreLayout(LayoutPath("grid_Payment21.ini"));
        Grid2->RestoreLayout(LayoutPath("grid_Payment22.ini"));
    }
}

// Empty when the private folder is not known; the callers then neither restore nor store a layout.
QString TfrmBankComDetails::LayoutPath(const char* file) const
{
    return Data && !Data->PrivateFolder.isEmpty() ? QDir(Data->PrivateFolder).filePath(QLatin1String(file))
                                                  : QString();
}

// Runs its work once, with FBanks as the marker that it is done. Later showings only reread the
// lists in FormShow.
void TfrmBankComDetails::LoadBanksAndPayees()
{
    if (!Data || !Data->database || FBanks)
        return;
    FBanks = new TQuery(Data->database, this);
    FBanks->SetSQL(QStringLiteral("select ID, BANKNAME, BANKACCOUNTNR, CURRENCYID from BANK order by ID"));
    FBanks->Open();
    lstBankAccount->SetListSource(new TDataSource(FBanks, this), QStringLiteral("ID"),
                                  QStringLiteral("BANKNAME"));
    // The list's column as the bank register names it, not by its field.
    if (TGridView* view = lstBankAccount->ListView(); view && !view->Columns().isEmpty())
        view->Columns()[0].Caption = Tr(QStringLiteral("Bank"));
    // The lower grid's accounts: no parent account, not the empty one, nor the current period's profit.
    FAccounts->SetDatabase(Data->database);
    // The account of the current period's profit is known only through Data, which is why this SQL
    // is set here and not in BuildGrids.
    FAccounts->SetSQL(QStringLiteral("select ID, CODE, NAME from ACCOUNTS where ID <> 1 and "
                                     "COALESCE(ISPARENT, 0) = 0 and ID <> %1 order by CODE")
                          .arg(Data->CurrentProfitAccountId));
    FDivisions->SetDatabase(Data->database);
    // The main window's vendors-and-tax-collectors list, whose drop-down takes the quick-add strip;
    // a list of its own where there is no main window.
    if (TGridView* shared =
            frmMain ? frmMain->View(QStringLiteral("layGrid_VendorsTaxCollectors")) : nullptr) {
        // With the shared list FPayees stays null, so FormShow and PutNewPartner skip their
        // rereading of it.
        lookClient->SetListView(shared);
        return;
    }
    FPayees = new TQuery(Data->database, this);
    FPayees->SetSQL(QStringLiteral("select AutoInc, CUSTOMERNO, Company from CONTACTS where RelationType = 1 "
                                   "order by CUSTOMERNO"));
    FPayees->Open();
    lookClient->SetListSource(new TDataSource(FPayees, this), QStringLiteral("AutoInc"),
                              QStringLiteral("CUSTOMERNO"));
}

// The same window is shown for one order after another, so each field of the previous order is
// reset here. The lists are read before the header, the header before the lines, and the
// comparison state for closing is taken last.
void TfrmBankComDetails::FormShow()
{
    // -1 means not read yet; doEditModeClick reads the user's setting once per showing.
    FArchiveBatchCodeId = -1;
    FSaving = false;
    FSaveSucceeded = true;
    FCancelled = false;
    FSaved = false;
    SavedOrderId = 0;
    SavedBankId = 0;
    FCounter = 0;
    FQuickAddAsked = false;
    FSavedDocuments.clear();
    Details.clear();
    With.clear();
    // 0 means not set; a date already put into Today is kept.
    if (Today == 0)
        Today = Date();
    // At the first showing FBanks is still null and LoadBanksAndPayees opens the list. From the
    // second on, closing and opening it picks up banks changed in between.
    if (FBanks) {
        FBanks->Close();
        FBanks->Open();
    }
    if (FPayees) {
        FPayees->Close();
        FPayees->Open();
    }
    LoadBanksAndPayees();
    // Comes after LoadBanksAndPayees, because the account and division lists are opened only once
    // they have a database.
    OpenGridTables();
    // "Show all debts" travels with the window's placement.
    if (!PlacementFile().isEmpty()) {
        try {
            // The present value is the default, so a file without the entry changes nothing.
            ShowAllDebts =
                TMemIniFile(PlacementFile())
                    .ReadInteger(Name(), QStringLiteral("DebtFilterCheckBox"), ShowAllDebts ? 1 : 0) != 0;
        } catch (const EInOutError& e) {
            qWarning().noquote() << "Reading the window's placement failed:" << e.Message();
        }
    }
    // Besides its look this steers the window: a hidden box means the payee is settled, and
    // changing the bank or the date then lists the debts whatever its tick says.
    DebtFilterCheckBox->setVisible(NewOrder);
    edtCustomerName->setVisible(!NewOrder);
    FFilling = true; // the stored state of the box, without building the list twice
    DebtFilterCheckBox->setChecked(ShowAllDebts);
    FFilling = false;
    Header = TPaymentOrderHeader();
    if (NewOrder) {
        lookClient->SetReadOnly(false);
        lstBankAccount->SetReadOnly(false);
        Header.Date = Today;
        Header.CurrencyRate = 1;
        Header.CurrencyId = Data ? Data->GetBaseCurrencyId(Today) : 0;
        // A preselected bank account that no longer exists leaves the order without a bank and in
        // the base currency.
        if (PreselectedBankId != 0 && Data) {
            const TPaymentOrderBank bank = ReadPaymentOrderBank(*Data->database, PreselectedBankId);
            if (bank.Found) {
                Header.BankId = PreselectedBankId;
                Header.DocNo = bank.PaymentNr;
                Header.CurrencyId = bank.CurrencyId;
            }
        }
        ShowHeader();
        // Header.Id is 0 here, so no stored lines are loaded and only the open items are listed.
        if (DebtFilterCheckBox->isChecked())
            btnDoEditModeClick();
    } else if (Data && Data->tblMemMain) {
        // The payee and the bank of a stored order stay as they are; a read-only payee field also
        // keeps the vendor column hidden.
        lookClient->SetReadOnly(true);
        lstBankAccount->SetReadOnly(true);
        TMemTable* order = Data->tblMemMain;
        if (!order->Active())
            order->Open();
        // The values below come from the current record, so the table has to stand on the order's
        // row.
        order->First();
        const auto value = [order](const char* field) { return order->FieldByName(QLatin1String(field)); };
        Header.Id = value("ID")->AsInteger();
        Header.BankId = value("BANKID")->AsInteger();
        Header.Date = value("DATE")->AsDateTime();
        Header.PartnerId = value("PARTNERID")->AsInteger();
        Header.CurrencyId = value("CURRENCYID")->AsInteger();
        Header.CurrencyRate = value("CURRENCYRATE")->AsFloat();
        Header.DocNo = value("DOCNO")->AsInteger();
        Header.ReferenceNr = value("REFERENCENR")->AsString().trimmed();
        Header.AccountNr = value("ACCOUNTNR")->AsString().trimmed();
        // Must be cleared before the lines are loaded: doEditModeClick empties Details when it is
        // set, and the order's stored lines would be lost.
        FCurrencyChanged = false;
        ShowHeader();
        btnDoEditModeClick();
    }
    // Without a division beyond ID 1 there is nothing to choose, so the column is hidden.
    Grid2->ColumnByName(QStringLiteral("View2DIVISION"))
        ->SetVisible(
            Data &&
            Data->database->ExecuteScalar(QStringLiteral("select COUNT(*) from DIVISIONS where ID > 1"))
                    .toInt() != 0);
    ShowGrids(); // a new order without a payee: no lines, and no vendor column yet
    CheckAccountNumber();
    // Taken last, because OrderState reads the account and reference fields as well as the lines.
    // A new order needs no state: closing it asks anyway unless it was saved or cancelled.
    FShownState = NewOrder ? QString() : OrderState();
}

// Writes Header into the fields. The two text fields are overwritten, so a caller must first take
// over what the user typed there. Their signals are blocked and the two handlers are called once
// at the end, when both fields hold their new text.
void TfrmBankComDetails::ShowHeader()
{
    const QSignalBlocker blockMem(mem);
    const QSignalBlocker blockReference(edtReference);
    // The ID 0 is passed as an empty value, so the lookup shows nothing instead of searching for a
    // key 0.
    lstBankAccount->SetKeyValue(Header.BankId != 0 ? QVariant(Header.BankId) : QVariant());
    edtBankAccount->setText(Header.BankId != 0 && Data
                                ? ReadPaymentOrderBank(*Data->database, Header.BankId).AccountNr
                                : QString());
    edtDocNo->setText(QString::number(Header.DocNo));
    datDate->setText(DateToStr(Header.Date));
    // The code is stored in Header as well, not only shown, so a change of CurrencyId has to be
    // followed by this method.
    if (Data)
        Header.CurrencyCode = Data->database
                                  ->ExecuteScalar(QStringLiteral("select CODE from CURRENCIES where ID = ?"),
                                                  {Header.CurrencyId})
                                  .toString()
                                  .trimmed();
    edtCurrency->setText(Header.CurrencyCode);
    edtRate->setText(QString::number(Header.CurrencyRate));
    lookClient->SetKeyValue(Header.PartnerId != 0 ? QVariant(Header.PartnerId) : QVariant());
    edtCustomerName->setText(
        Header.PartnerId != 0 && Data
            ? Data->database
                  ->ExecuteScalar(QStringLiteral("select Company from CONTACTS where AutoInc = ?"),
                                  {Header.PartnerId})
                  .toString()
                  .trimmed()
            : QString());
    mem->setText(Header.AccountNr);
    edtReference->setText(Header.ReferenceNr);
    memPropertiesChange();
    edtReferencePropertiesChange();
}

// Takes the values from Header at the moment of the call, so a change of payee, currency or date
// must reach Header first. PartnerId is 0 while no payee is chosen.
TPaymentOrderListQuery TfrmBankComDetails::ListQuery() const
{
    TPaymentOrderListQuery q;
    q.OrderId = Header.Id;
    q.PartnerId = Header.PartnerId;
    q.CurrencyId = Header.CurrencyId;
    q.Date = Header.Date;
    q.ArchiveBatchCodeId = FArchiveBatchCodeId;
    return q;
}

// Narrows the bank list each time it drops down, for new orders only, since a stored order's bank
// is read-only.
void TfrmBankComDetails::lstBankAccountEnter()
{
    if (!Data || !NewOrder || !Localization)
        return;
    // The base currency is asked for the changeover day and for the day before it, so that both
    // the new and the old one are known.
    const TDateTime euro = Localization->EuroDate;
    const std::vector<int> ids = PaymentOrderBankIds(
        *Data->database, Today, euro, Data->GetBaseCurrencyId(euro), Data->GetBaseCurrencyId(euro - 1));
    QStringList list;
    for (int id : ids)
        list << QString::number(id);
    // The IDs 3 and 7 give "ID in (3,7)". With no IDs the filter is dropped and the list shows
    // every bank account, as an empty "in ()" is not valid SQL.
    lstBankAccount->ListFilter =
        ids.empty() ? QString() : QStringLiteral("ID in (%1)").arg(list.join(QLatin1Char(',')));
}

void TfrmBankComDetails::lstBankAccountExit()
{
    lstBankAccount->ListFilter.clear();
}

// Takes over the chosen account. For a new order the account also sets the document number and the
// currency.
void TfrmBankComDetails::lstBankAccountPropertiesCloseUp()
{
    const int bankId = lstBankAccount->KeyValue().toInt();
    if (bankId == 0 || !Data)
        return;
    Header.BankId = bankId;
    if (NewOrder) {
        const TPaymentOrderBank bank = ReadPaymentOrderBank(*Data->database, bankId);
        Header.DocNo = bank.PaymentNr;
        // Only noted here; doEditModeClick then empties Details before it reads items in the new
        // currency.
        if (Header.CurrencyId != bank.CurrencyId)
            FCurrencyChanged = true;
        Header.CurrencyId = bank.CurrencyId;
    }
    ShowHeader();
    // The debts are listed again when all are wanted or when the payee is settled, which the
    // hidden box tells.
    if (!FSaving && (DebtFilterCheckBox->isChecked() || DebtFilterCheckBox->isHidden()))
        doEditModeClick();
}

void TfrmBankComDetails::datDateExit()
{
    // A field can lose the focus while the order is being saved; the date being saved must not
    // change then.
    if (FSaving)
        return;
    TDateTime date = 0;
    // Text that is no date, or a date of 0 or less, becomes today.
    if (!TryStrToDate(datDate->text().trimmed(), date) || date <= 0)
        date = Today;
    // A date in a closed period is told and replaced by today, so the user does not stay caught in
    // the field.
    if (Data && !Data->IsDateInOpenPeriod(date)) {
        ShowInMessageWindow(Tr(QLatin1String(PaymentOrderSaveText::Period)));
        date = Today;
    }
    Header.Date = date;
    datDate->setText(DateToStr(date));
    if (DebtFilterCheckBox->isChecked() || DebtFilterCheckBox->isHidden())
        doEditModeClick();
}

// A payee chosen from the list starts the order's lines afresh: items and account lines of the
// previous choice are dropped, and its debts are listed in their place.
void TfrmBankComDetails::lookClientPropertiesCloseUp()
{
    const int partnerId = lookClient->KeyValue().toInt();
    // Closing the list without a choice leaves the order untouched.
    if (partnerId == 0)
        return;
    DebtFilterCheckBox->setVisible(false);
    edtCustomerName->setVisible(true);
    Details.clear();
    With.clear();
    // Emptied first, so that no number of the previous payee stays if the contact's row cannot be
    // found.
    Header.AccountNr.clear();
    Header.ReferenceNr.clear();
    SetPayee(partnerId, false);
    doEditModeClick();
    CheckAccountNumber();
}

// The payee's name, and its account and reference numbers: all of them when chosen from the list,
// only into empty fields when taken from a line.
void TfrmBankComDetails::SetPayee(int partnerId, bool fillEmptyOnly)
{
    // Set before the early return, so the payee is known even without a database.
    Header.PartnerId = partnerId;
    if (!Data)
        return;
    const auto rows = Data->database->ExecuteRows(
        QStringLiteral("select Bank1, REFERENCENR from CONTACTS where AutoInc = ?"), {partnerId});
    if (!rows.empty()) {
        const QString bank1 = rows[0][0].toString().trimmed();
        const QString reference = rows[0][1].toString().trimmed();
        if (!fillEmptyOnly || Header.AccountNr.isEmpty())
            Header.AccountNr = bank1;
        if (!fillEmptyOnly || Header.ReferenceNr.isEmpty())
            Header.ReferenceNr = reference;
    }
    // Also looks up the payee's name, so it is called even when no number was filled in.
    ShowHeader();
}

// An empty number is not marked as wrong, since it may simply not be entered yet.
void TfrmBankComDetails::CheckAccountNumber()
{
    const QString number = mem->text().trimmed();
    BankComSetStyle(mem, !number.isEmpty() && !IsValidIban(number));
    memPropertiesChange();
}

void TfrmBankComDetails::memPropertiesChange()
{
    // isHidden tells only whether the label itself was hidden. isVisible would also be false while
    // the window is not yet on screen, when FormShow already calls this.
    if (edtBankLabel->isHidden())
        return;
    const QString number = mem->text().trimmed();
    if (!number.isEmpty() && !IsValidIban(number)) {
        edtBankLabel->clear();
        return;
    }
    // The bank's name is looked up only when the program runs in the language file "Eesti".
    if (Localization && Localization->LanguageFile.compare(QStringLiteral("Eesti"), Qt::CaseInsensitive) == 0)
        edtBankLabel->setText(BankNameOfAccountNr(BankCodes, number));
}

void TfrmBankComDetails::edtReferencePropertiesChange()
{
    BankComSetStyle(edtReference, !BillReferenceValid(edtReference->text()));
}

void TfrmBankComDetails::DebtFilterCheckBoxPropertiesEditValueChanged()
{
    // Once the payee is settled the box is hidden, and a change of its tick must not touch the
    // lines.
    if (DebtFilterCheckBox->isHidden())
        return;
    if (DebtFilterCheckBox->isChecked()) {
        btnDoEditModeClick();
    } else {
        // Unticking drops the account lines of the lower grid along with the listed debts.
        Details.clear();
        With.clear();
        btnFindSumAdvancedClick();
    }
}

// Lists the open items for the present header. Details is passed in as it stands, with ticked and
// loaded lines, and is emptied beforehand only after a change of currency.
void TfrmBankComDetails::doEditModeClick()
{
    if (!Data)
        return;
    if (FCurrencyChanged) {
        Details.clear();
        FCurrencyChanged = false;
    }
    if (FArchiveBatchCodeId < 0)
        FArchiveBatchCodeId = Data->GetUserSettingOrZero(QStringLiteral("archive-batchcodeid")).toInt();
    AddPaymentOrderOpenItems(*Data->database, ListQuery(), FSavedDocuments, Details, FCounter,
                             [this](const QString& text) { return Tr(text); });
    // Earliest deadline first. The stable sort keeps items of the same day in the order they were
    // listed; a deadline of 0, shown as an empty cell, comes first.
    std::stable_sort(
        Details.begin(), Details.end(),
        [](const TPaymentOrderItem& a, const TPaymentOrderItem& b) { return a.Deadline < b.Deadline; });
    btnFindSumAdvancedClick();
}

void TfrmBankComDetails::btnDoEditModeClick()
{
    if (!Data)
        return;
    // The stored lines and their documents are loaded before the open items are read, because both
    // are handed to that reading in doEditModeClick.
    if (Header.Id != 0) {
        TPaymentOrderLines loaded = LoadOrderLines(*Data->database, Header.Id, Header.PartnerId, FCounter);
        Details = loaded.Items;
        With = loaded.AccountLines;
        FSavedDocuments = loaded.Documents;
    }
    doEditModeClick();
}

// True while the list may hold debts of several vendors because none is chosen. Besides the
// column's visibility it decides whether ticking a line or giving it an amount makes that line's
// vendor the payee.
bool TfrmBankComDetails::VendorColumnShown() const
{
    return !Details.empty() && !lookClient->ReadOnly() && Header.PartnerId == 0;
}

void TfrmBankComDetails::AdoptLinePayee(int row)
{
    // A copy, not a reference: Details is replaced below, and a reference into it would dangle.
    const TPaymentOrderItem line = Details[std::size_t(row)];
    // Fills only empty numbers, so those TakeAccountFromLine has just put in from the bill are
    // kept. It must precede ListQuery, which reads the new payee from Header.
    SetPayee(line.PartnerId, true);
    With.clear();
    // The leading colons call the free function of the same name, not this method.
    Details = ::AdoptLinePayee(*Data->database, ListQuery(), line, FCounter,
                               [this](const QString& text) { return Tr(text); });
    // From here on VendorColumnShown is false, so a further tick does not adopt a payee again.
    lookClient->SetReadOnly(true);
    DebtFilterCheckBox->setVisible(false);
    btnFindSumAdvancedClick();
}

// Ticking pays the line in full and unticking takes that back. With OldUnpaid 120, a tick gives
// Summa 120 and Unpaid 0; unticking gives 0 and 120.
void TfrmBankComDetails::View1OKPropertiesEditValueChanged(int row, bool ticked)
{
    if (row < 0 || row >= int(Details.size()))
        return;
    edtCustomerName->setVisible(true);
    DebtFilterCheckBox->setVisible(false);
    TPaymentOrderItem& item = Details[std::size_t(row)];
    if (!ticked) {
        item.Ok = false;
        item.Summa = 0;
        item.Unpaid = item.OldUnpaid;
    } else {
        TakeAccountFromLine(row);
        item.Ok = true;
        item.Summa = item.OldUnpaid;
        item.Unpaid = 0;
        // Comes after the line has its tick and amount, so the copy made in AdoptLinePayee carries
        // them. That call replaces Details and leaves item invalid, hence the return; it has
        // refreshed the total as well.
        if (VendorColumnShown()) {
            AdoptLinePayee(row);
            return;
        }
    }
    btnFindSumAdvancedClick();
}

// Applies an amount to a line and returns false, with the line unchanged, when the row does not
// exist or the amount is refused.
bool TfrmBankComDetails::View1SUMMAPropertiesValidate(int row, double amount)
{
    if (row < 0 || row >= int(Details.size()))
        return false;
    TPaymentOrderItem& item = Details[std::size_t(row)];
    // An infinite or undefined number counts as 0 and would otherwise spoil each sum it enters.
    const double p = std::isfinite(amount) ? amount : 0;
    const QString refusal = PaymentOrderAmountRefusal(item.TotalSum, item.OldUnpaid, item.Nr, p,
                                                      [this](const QString& text) { return Tr(text); });
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(refusal + QLatin1Char(' ') + Tr(QLatin1String(PaymentOrderText::PressEsc)));
        return false;
    }
    // A part payment of 30 on an unpaid 100 gives Summa 30 and Unpaid 70 and ticks the line; an
    // amount of 0 gives 100 again and unticks it. The tick is decided in cents, so an amount that
    // rounds to nothing does not count as paid.
    item.Summa = RoundMoney(p);
    item.Unpaid = RoundMoney(item.OldUnpaid - item.Summa);
    item.Ok = MoneyCents(item.Summa) != 0;
    if (item.Ok) {
        DebtFilterCheckBox->setVisible(false);
        if (VendorColumnShown()) {
            AdoptLinePayee(row);
            return true;
        }
    }
    btnFindSumAdvancedClick();
    return true;
}

// Takes the numbers to pay to from a line: from the contact's card if it is a tax collector,
// otherwise from the line's bill. Unlike SetPayee with fillEmptyOnly, it replaces numbers already
// in the header, though never with an empty value.
void TfrmBankComDetails::TakeAccountFromLine(int row)
{
    if (!Data || row < 0 || row >= int(Details.size()))
        return;
    const TPaymentOrderItem& line = Details[std::size_t(row)];
    if (line.PartnerId == 0)
        return;
    try {
        const auto contact = Data->database->ExecuteRows(
            QStringLiteral(
                "select Bank1, REFERENCENR, COALESCE(ISTAXCOLLECTOR, 0) from CONTACTS where AutoInc = ?"),
            {line.PartnerId});
        // A tax collector's own numbers apply to all its lines, so the bill is not asked.
        if (contact.size() == 1 && contact[0][2].toInt() != 0) {
            if (!contact[0][0].toString().trimmed().isEmpty())
                Header.AccountNr = contact[0][0].toString().trimmed();
            if (!contact[0][1].toString().trimmed().isEmpty())
                Header.ReferenceNr = contact[0][1].toString().trimmed();
        } else {
            const auto bill = Data->database->ExecuteRows(
                QStringLiteral("select BANKACCOUNT, REFERENCENR from BILLS where ID = ?"), {line.InvoiceId});
            if (!bill.empty()) {
                const QString account = bill[0][0].toString().trimmed();
                // An older domestic number is replaced by its IBAN. When the conversion yields
                // nothing, the number goes in as written on the bill.
                if (!account.isEmpty())
                    Header.AccountNr =
                        AccountNrToIban(account).isEmpty() ? account : AccountNrToIban(account);
                if (!bill[0][1].toString().trimmed().isEmpty())
                    Header.ReferenceNr = bill[0][1].toString().trimmed();
            }
        }
    } catch (const Exception& e) {
        // Only fills the header's suggestions: a failure leaves them as they were, and is logged.
        qWarning().noquote() << "Reading a line's account number failed:" << e.Message();
    }
    // Runs after a failed read too, so the fields match Header and the marks are right in either
    // case.
    ShowHeader();
    CheckAccountNumber();
}

// Shows the document behind a line: a bill in the linked-documents pop-up, another kind through
// the main window. A line without a document letter opens nothing.
void TfrmBankComDetails::View1DESCRIPTIONPropertiesButtonClick(int row)
{
    if (!Data || row < 0 || row >= int(Details.size()))
        return;
    try {
        const TPaymentOrderLineDocument document =
            PaymentOrderLineDocument(*Data->database, Details[std::size_t(row)]);
        if (document.Letter == QLatin1String("BILL")) {
            // ShowLinkedDocuments is a hook that may not be set; then the button does nothing for
            // a bill.
            if (!ShowLinkedDocuments)
                return;
            TLinkedDocument bill;
            bill.Type = QStringLiteral("BILL");
            bill.Id = document.BillId;
            bill.BatchInfo = document.BatchInfo;
            bill.Date = document.Date;
            bill.Summa = document.Summa;
            ShowLinkedDocuments({QStringLiteral("Makstud arve"), QStringLiteral("BankCom"), {bill}, true});
        } else if (!document.Letter.isEmpty() && frmMain) {
            frmMain->OpenDocumentById(document.Letter, document.BatchId);
        }
    } catch (const Exception& e) {
        // Only a look at the document: the order being edited stays as it is; logged.
        qWarning().noquote() << "Opening a payment order line's document failed:" << e.Message();
    }
}

void TfrmBankComDetails::btnInsertNewRowClick()
{
    // The new line repeats the description of the focused one, which saves typing when one text is
    // split over several accounts; the rest keeps its defaults.
    TPaymentOrderAccountLine line;
    const int current = Grid2->FocusedRow();
    if (current >= 0 && current < int(With.size()))
        line.Description = With[std::size_t(current)].Description;
    With.push_back(line);
    // Redraws the grid, which adds the row; only then can the focus be moved into it.
    btnFindSumAdvancedClick();
    // What the user types next goes into the new row, not to the button that made it.
    Grid2->FocusFirstColumn(int(With.size()) - 1);
    Grid2->View()->setFocus();
}

void TfrmBankComDetails::btnDelRowClick()
{
    const int row = Grid2->FocusedRow();
    if (row < 0 || row >= int(With.size()))
        return;
    const int answer =
        ShowDialog(Tr(QStringLiteral("Confirmation...")),
                   Tr(QStringLiteral("Are you sure you want to delete selected record in bottom table?")), 0,
                   {Tr(QStringLiteral("Delete")), Tr(QStringLiteral("Cancel"))});
    // Only the first button, Delete, removes the row; each other way of leaving the dialog keeps
    // it.
    if (answer != TfrmDialog::ButtonResult(0))
        return;
    With.erase(With.begin() + row);
    btnFindSumAdvancedClick();
}

void TfrmBankComDetails::View2QUANTITYPropertiesValidate(int row, double quantity)
{
    if (row < 0 || row >= int(With.size()))
        return;
    TPaymentOrderAccountLine& line = With[std::size_t(row)];
    // The limit depends on the price as well, as the two are multiplied. A quantity cut back here
    // reaches the cell through the redraw that follows.
    line.Quantity = ClampOrderLineQuantity(quantity, line.Price);
    btnFindSumAdvancedClick();
}

void TfrmBankComDetails::View2PRICEPropertiesValidate(int row, double price)
{
    if (row < 0 || row >= int(With.size()))
        return;
    TPaymentOrderAccountLine& line = With[std::size_t(row)];
    // The counterpart of the quantity: the price is limited in view of the quantity already there.
    line.Price = ClampOrderLinePrice(price, line.Quantity);
    btnFindSumAdvancedClick();
}

// The common last step after a change to Details or With. Line amounts come first, then the total
// over both lists, then the grids. A line of quantity 2 at 15.50 adds 31.00.
void TfrmBankComDetails::btnFindSumAdvancedClick()
{
    for (TPaymentOrderAccountLine& line : With)
        line.Summa = OrderLineAmount(line.Quantity, line.Price);
    Header.Summa = PaymentOrderTotal(Details, With);
    edtSum->setText(BankComMoney(Header.Summa));
    ShowGrids();
}

void TfrmBankComDetails::OpenGridTables()
{
    // The memory tables are created once and stay open over later showings; ShowGrids replaces
    // their rows.
    for (TMemTable* table : {tblDetails, tblWith}) {
        if (!table->Active()) {
            table->CreateTable(true);
            table->Open();
        }
    }
    for (TQuery* list : {FAccounts, FDivisions})
        if (list->Database()) {
            // Read again at each showing, so accounts and divisions added in between can be
            // chosen. A list without a database is left closed.
            list->Close();
            list->Open();
        }
}

// Copies Details and With into the memory tables, one record per entry and in the same order,
// which the row numbers in the handlers rely on.
void TfrmBankComDetails::ShowGrids()
{
    if (!tblDetails->Active())
        return;
    // While this is set, Grid2Changed ignores the writes made here and eventFilter adds no line.
    // The rollback puts the former value back even when a query below throws.
    const QScopedValueRollback<bool> filling(FFilling, true);
    const bool vendor = VendorColumnShown();
    Grid1->ColumnByName(QStringLiteral("View1PARTNERID"))->SetVisible(vendor);
    std::vector<TBankComRow> details;
    for (const TPaymentOrderItem& i : Details) {
        // The name costs a query for each line, so it is read only while the vendor column is
        // shown.
        const QString partner =
            vendor && Data
                ? Data->database
                      ->ExecuteScalar(QStringLiteral("select Company from CONTACTS where AutoInc = ?"),
                                      {i.PartnerId})
                      .toString()
                      .trimmed()
                : QString();
        details.push_back({{"PAIDID", i.PaidId},
                           {"PARTNER", partner},
                           {"DESCRIPTION", i.Description},
                           {"DEADLINE", i.Deadline, true},
                           {"UNPAID", i.Unpaid},
                           {"SUMMA", i.Summa},
                           {"OK", i.Ok ? QStringLiteral("X") : QStringLiteral("-")}});
    }
    BankComFillGrid(*Grid1, *tblDetails, details);
    // An account ID of 0 and a division ID of 1 or less mean none and are shown as empty cells.
    std::vector<TBankComRow> lines;
    for (const TPaymentOrderAccountLine& l : With)
        lines.push_back({{"DESCRIPTION", l.Description},
                         {"QUANTITY", l.Quantity},
                         {"PRICE", l.Price},
                         {"SUMMA", l.Summa},
                         {"ACCOUNTID", l.AccountId != 0 ? QVariant(l.AccountId) : QVariant()},
                         {"DIVISIONID", l.DivisionId > 1 ? QVariant(l.DivisionId) : QVariant()}});
    BankComFillGrid(*Grid2, *tblWith, lines);
}

void TfrmBankComDetails::Grid2Changed(TGridColumn* column)
{
    const int row = Grid2->FocusedRow();
    // Skips changes that come from ShowGrids itself; taking them in would write the shown values
    // back and start another redraw.
    if (FFilling || row < 0 || row >= int(With.size()))
        return;
    TField* field = column->Field();
    TPaymentOrderAccountLine& line = With[std::size_t(row)];
    const QString name = column->FieldName();
    // Quantity and price go through their limits, and those methods recalculate the total
    // themselves, hence the return.
    if (name == QLatin1String("QUANTITY"))
        return View2QUANTITYPropertiesValidate(row, field->AsFloat());
    if (name == QLatin1String("PRICE"))
        return View2PRICEPropertiesValidate(row, field->AsFloat());
    // A cleared division is stored as 1, which ShowGrids turns back into an empty cell.
    if (name == QLatin1String("DESCRIPTION"))
        line.Description = field->AsString();
    else if (name == QLatin1String("ACCOUNTID"))
        line.AccountId = field->AsInteger();
    else if (name == QLatin1String("DIVISIONID"))
        line.DivisionId = field->IsNull() ? 1 : field->AsInteger();
    btnFindSumAdvancedClick();
}

// Moves to the next line after the account or the last visible column, and adds a line after the
// last one, so a list can be typed in without the mouse.
void TfrmBankComDetails::Grid2NextLine(QKeyEvent* key, bool& handled)
{
    const bool next =
        key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // With a modifier held the key keeps its usual meaning, so Shift+Tab still goes backwards.
    if (!next || key->modifiers() != Qt::NoModifier || !btnSave->isEnabled())
        return;
    TGridColumn* column = Grid2->FocusedColumn();
    // Searched for at each key press, because the division column may be hidden and a stored
    // layout can change the columns.
    TGridColumn* last = nullptr;
    for (TGridColumn* c : Grid2->Columns())
        if (c->Visible())
            last = c;
    if (column != Grid2->ColumnByName(QStringLiteral("View2account_lookup")) && column != last)
        return;
    const int row = Grid2->FocusedRow();
    // Posted before moving on, so that With holds the typed value when btnInsertNewRowClick copies
    // the description and redraws.
    Grid2->PostEditor();
    if (row + 1 < int(With.size()))
        Grid2->FocusFirstColumn(row + 1);
    else
        btnInsertNewRowClick();
    handled = true;
}

// A refused save leaves the window open with the user's entries.
void TfrmBankComDetails::btnSaveClick()
{
    if (SaveOrder())
        Close();
}

// Saves the order and returns whether it was stored. It serves both the Save button and the
// question asked on closing, so it does not close the window itself.
bool TfrmBankComDetails::SaveOrder()
{
    // FSaving stops a second save from starting while one is running.
    if (!Data || FSaving)
        return false;
    FSaving = true;
    FSaveSucceeded = true;
    // Taken from the fields again, because Ctrl+S does not move the focus and the account number
    // typed last may not have reached Header yet.
    Header.AccountNr = mem->text().trimmed();
    Header.ReferenceNr = edtReference->text().trimmed();
    btnFindSumAdvancedClick();
    TPaymentOrderSaveContext context;
    context.User = frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME")) : QString();
    context.Country = Localization ? Localization->CountryCode() : QString();
    context.EuroDate = Localization ? Localization->EuroDate : 0;
    context.Translate = [this](const QString& text) { return Tr(text); };
    // The save works on a copy, so Header keeps its state if it is refused or fails halfway.
    TPaymentOrderHeader saved = Header;
    TPaymentOrderSaveResult result;
    try {
        result = SavePaymentOrder(*Data->database, saved, Details, With, context);
    } catch (const Exception& e) {
        // An exception is turned into an ordinary refusal, so there is one way of telling the
        // user.
        result.Refusal = TPaymentOrderRefusal::Failed;
        result.Message = e.Message();
    }
    FSaving = false;
    if (!result.Saved) {
        FSaveSucceeded = false;
        ShowInMessageWindow(result.Message);
        if (result.Refusal == TPaymentOrderRefusal::NoBank || result.Refusal == TPaymentOrderRefusal::NoPayee)
            edtCustomerName->setVisible(result.Refusal != TPaymentOrderRefusal::NoPayee);
        // The date is what has to be changed for a closed period, so the cursor goes there.
        if (result.Refusal == TPaymentOrderRefusal::Period)
            datDate->setFocus();
        return false;
    }
    Header = saved;
    // Lets the window close without a question and keeps FormClose from releasing the lock.
    FSaved = true;
    SavedOrderId = saved.Id;
    SavedBankId = saved.BankId;
    return true;
}

void TfrmBankComDetails::ReleaseLock()
{
    // A new order has no lock to release, not even once its save has given it an ID.
    if (NewOrder || !Data || Header.Id == 0)
        return;
    try {
        ReleasePaymentOrderLock(*Data->database, Header.Id,
                                frmUserLogin ? frmUserLogin->UserValue(QStringLiteral("USERNAME"))
                                             : QString());
    } catch (const Exception& e) {
        // The lock is abandoned after its 45 seconds in any case; logged.
        qWarning().noquote() << "Releasing a payment order's lock failed:" << e.Message();
    }
}

void TfrmBankComDetails::btnCancelClick()
{
    // FormClose releases once more, as nothing was saved, so ReleasePaymentOrderLock has to bear a
    // second call for the same order.
    ReleaseLock();
    // Has to be set before Close, or FormCloseQuery would ask about saving.
    FCancelled = true;
    Close();
}

// Sums up the order as one text, so that two moments can be compared. The account and reference
// numbers come from the fields, so typing not yet taken into Header counts as a change too.
// Seventeen significant digits tell any two different doubles apart.
QString TfrmBankComDetails::OrderState() const
{
    QStringList parts{QString::number(Header.BankId),
                      QString::number(Header.Date, 'g', 17),
                      QString::number(Header.PartnerId),
                      QString::number(Header.CurrencyId),
                      QString::number(Header.CurrencyRate, 'g', 17),
                      mem->text().trimmed(),
                      edtReference->text().trimmed()};
    // An item with PaidId 12, ticked with 50, adds "12:1:50". Unticked items are included, so a
    // list with other open items gives another text.
    for (const TPaymentOrderItem& d : Details)
        parts << QStringLiteral("%1:%2:%3").arg(d.PaidId).arg(int(d.Ok)).arg(d.Summa, 0, 'g', 17);
    for (const TPaymentOrderAccountLine& w : With)
        parts << QStringLiteral("%1:%2:%3:%4:%5:%6")
                     .arg(w.Description)
                     .arg(w.AccountId)
                     .arg(w.DivisionId)
                     .arg(w.Quantity, 0, 'g', 17)
                     .arg(w.Price, 0, 'g', 17)
                     .arg(w.Summa, 0, 'g', 17);
    return parts.join(QLatin1Char('|'));
}

void TfrmBankComDetails::FormCloseQuery(bool& canClose)
{
    // A new order asks unless it was saved or cancelled; a stored one only when it was changed, so that
    // closing never drops an edit unasked.
    if (FSaved || FCancelled || (!NewOrder && OrderState() == FShownState))
        return;
    // Choosing to save runs SaveOrder, and its result tells whether the order was stored, so a
    // refused save can keep the window open.
    canClose = LeaveAfterSaveQuestion(AskToSaveChanges([this](const QString& text) { return Tr(text); },
                                                       {QStringLiteral("Document has been changed")}),
                                      [this] { return SaveOrder(); });
}

void TfrmBankComDetails::FormClose(TCloseAction& action)
{
    (void)action;
    // A cell left open is dropped, not taken: the window is shown again for the next order.
    for (TDBGrid* grid : {Grid1, Grid2})
        grid->View()->reset();
    // FormShow decides anew whether the box is shown.
    DebtFilterCheckBox->setVisible(false);
    if (!PlacementFile().isEmpty()) {
        try {
            TMemIniFile ini(PlacementFile());
            ini.WriteInteger(Name(), QStringLiteral("DebtFilterCheckBox"), ShowAllDebts ? 1 : 0);
            ini.UpdateFile();
        } catch (const EInOutError& e) {
            // Only costs the box its state next time; logged.
            qWarning().noquote() << "Storing the window's placement failed:" << e.Message();
        }
    }
    if (!LayoutPath("grid_Payment21.ini").isEmpty()) {
        try {
            Grid1->SaveLayout(LayoutPath("grid_Payment21.ini"));
            Grid2->SaveLayout(LayoutPath("grid_Payment22.ini"));
        } catch (const EInOutError& e) {
            // The window still closes; the next showing has the designed layout.
            LogProblem(e);
        }
    }
    // After a cancel or a dropped edit the stored order becomes free for others at once.
    if (!FSaved)
        ReleaseLock();
    FSavedDocuments.clear();
    // A vendor added later must not go into a window that is closed.
    FQuickAddAsked = false;
}

void TfrmBankComDetails::Action2Execute()
{
    ShowHelpTopic(QStringLiteral("17"));
}

// Watches the lower grid for the focus and the payee's name for a click. Inserting the first line
// sets the focus to the grid again, but With is no longer empty then, so no second line follows.
bool TfrmBankComDetails::eventFilter(QObject* watched, QEvent* event)
{
    // Entering an empty lower grid gives it its first line.
    if (watched == Grid2->View() && event->type() == QEvent::FocusIn && With.empty() && !FFilling &&
        btnSave->isEnabled() && isVisible())
        btnInsertNewRowClick();
    if (watched == edtCustomerName && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        PaintBoxVendorKlikkClick();
        // The click is used up here and goes no further to the label.
        return true;
    }
    return TForm::eventFilter(watched, event);
}

// Opens the payee's card from the name in the header and takes over what was changed there.
void TfrmBankComDetails::PaintBoxVendorKlikkClick()
{
    const int partner = Header.PartnerId;
    if (!Data || partner <= 1)
        return; // no payee chosen
    TVendorValues values;
    try {
        values = LoadVendor(*Data->database, partner);
    } catch (const Exception& e) {
        LogProblem(e);
        ShowInMessageWindow(e.Message());
        return;
    }
    // A vendor without a name is treated as not found, and the user's right to the card is asked
    // before opening it.
    if (values.Name.isEmpty() || !PartnerCardAllowed(true))
        return;
    if (!OpenVendorCard(values, false))
        return;
    // The payee again: its name as saved, and the numbers the order still lacks.
    Header.AccountNr = mem->text().trimmed();
    // SetPayee ends in ShowHeader, which overwrites both fields, so their text has to be in Header
    // before.
    Header.ReferenceNr = edtReference->text().trimmed();
    SetPayee(partner, true);
    CheckAccountNumber();
}

void TfrmBankComDetails::lookClientPropertiesPopup()
{
    // Remembers that the quick-add strip was called from here; TakesQuickAddedVendor needs it to
    // claim the new vendor.
    FQuickAddAsked = true;
    if (frmMain)
        frmMain->ShowQuickAddPanel(QStringLiteral("BANK_VENDOR"));
}

// False once the payee is settled, even if the strip was opened before, so a vendor added
// afterwards does not replace it.
bool TfrmBankComDetails::TakesQuickAddedVendor() const
{
    return FQuickAddAsked && isVisible() && !lookClient->ReadOnly();
}

// Makes a vendor just added the payee, as if it had been picked from the list.
void TfrmBankComDetails::PutNewPartner(int partnerId)
{
    FQuickAddAsked = false;
    {
        // Keeps the drop-down's closing from running the close-up handler now, while the lookup
        // still holds its former key.
        const QScopedValueRollback<bool> putting(FPuttingPartner, true);
        lookClient->CloseUp(false);
    }
    // The list is read again before the key is set, so that the new vendor is found in it.
    if (FPayees && FPayees->Active()) {
        FPayees->Close();
        FPayees->Open();
    }
    lookClient->SetKeyValue(partnerId);
    lookClientPropertiesCloseUp();
}

// Puts this window in front of the present receiver of new partners. The former hook is copied
// into the lambda before the member is overwritten, so calls this window does not claim still
// reach it.
void ChainPaymentOrderQuickAdd(TQuickAddHooks& hooks)
{
    hooks.PutPartner = [previous = hooks.PutPartner](int tag, int partnerId) {
        // The window is looked up at each call, so a closed or destroyed one simply passes the
        // partner on.
        if (tag == 6 && frmBankComDetails && frmBankComDetails->TakesQuickAddedVendor())
            frmBankComDetails->PutNewPartner(partnerId);
        else if (previous)
            previous(tag, partnerId);
    };
}
