/*
 * Edits one recurring invoice contract with its lines. The member Contract holds the data and the
 * widgets are a view of it: ShowContract and ShowLines copy it to the screen, Gather copies the
 * screen back, and RecalcTotals gathers, computes and shows the sums. Code that changes
 * Contract.Lines therefore gathers first and shows the lines again afterwards, or typed text is
 * lost. Deleted lines stay in Contract.Lines but have no grid row, so LineIndex must translate a
 * row into a line. Project shares are kept outside the card under each line's TimestampId.
 * NewContract or EditContract opens a contract; Save gathers, stores it and either closes the card
 * or starts the next one.
 */
#include "mailing/fEditContract.h"

#include "app/fDialog.h"
#include "app/fUserLogin.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uQuickAdd.h"
#include "app/uRights.h"
#include "app/uSettings.h"
#include "documents/sales/fCustomer.h"
#include "documents/sales/uInvoiceLines.h"
#include "ledger/fProjects.h"
#include "ledger/uProjectSplits.h"
#include "mailing/fContractLayouts.h"
#include "mailing/fContracts.h"
#include "mailing/fMailingButtons.h"
#include "mailing/uContractDates.h"
#include "mailing/uContractSave.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uMemTable.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBLookup.h"
#include "platform/ui/uUi.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QBrush>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <optional>

namespace {

// The schedule of the last contract saved in this run, for the next new one.
struct TEditContractSchedule {
    // Stays false until a save has succeeded; until then NewContract keeps the defaults it has set
    // itself.
    bool Set = false;
    int Recurrence = 1, TurnAround = 1;
    TDateTime NextIssueDate = EmptyDate;
};
// One copy for all cards of the running program; it is not stored anywhere and is lost at exit.
TEditContractSchedule EditContractRemembered;

// Data and its database must be set, as neither is checked here; FillLookups tests both before its
// first query.
TDatabase& EditContractDb()
{
    return *Data->database;
}

QString EditContractDateText(TDateTime date)
{
    return ContractDateSet(date) ? DateToStr(date) : QString();
}

// Empty text and text that is no date both give EmptyDate, which EditContractDateText in turn
// shows as an empty field.
TDateTime EditContractDate(const QLineEdit* edit)
{
    TDateTime d = EmptyDate;
    return TryStrToDate(edit->text().trimmed(), d) ? d : EmptyDate;
}

// An empty code means no record and costs no query. A result that is not a number becomes 0 as
// well, so callers see 0 for both.
int EditContractCodeId(const QString& sql, const QString& code)
{
    if (code.trimmed().isEmpty())
        return 0;
    return EditContractDb().ExecuteScalar(sql, {code.trimmed()}).toInt();
}

// The code is trimmed because it is compared with trimmed typed text; id 0 stands for no record
// and gives an empty text without a query.
QString EditContractCode(const QString& sql, int id)
{
    return id == 0 ? QString() : EditContractDb().ExecuteScalar(sql, {id}).toString().trimmed();
}

// An id that is not in the list selects the first entry. With Recurrence 0, for example, findData
// gives -1, the first entry is chosen and the next Gather reads its value 1.
void EditContractSelect(QComboBox* box, int id)
{
    const int index = box->findData(id);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

QString EditContractAmount(double value)
{
    return FormatFloat(QStringLiteral(",0.00;-,0.00"), value);
}

// The item list offers no inventory items and none for bills only or inactive; the account list no
// parent, no inventory cost account and not the current period's profit account. A code kept from
// the stored line stays as it is, as a pick list shows a stored value it no longer offers.
#define EDIT_CONTRACT_ITEM_OFFERED                                                                           \
    "ID <> 1 and (ACTIVEIN is null or ACTIVEIN not in (1, 3)) and (TYPEID is null or TYPEID <> 1)"
// The shared macro holds the code check and the drop-down list to the same conditions. If they
// differed, the list could offer an item that the check then refuses.
const char* const EditContractItemSql =
    "select ID from ARTICLES where CODE = ? and " EDIT_CONTRACT_ITEM_OFFERED;
const char* const EditContractItemListSql =
    "select ID, CODE, NAME from ARTICLES where " EDIT_CONTRACT_ITEM_OFFERED " order by CODE";
#undef EDIT_CONTRACT_ITEM_OFFERED
// The second placeholder takes the id of the excluded profit account, which EditContractPickedId
// appends after the code; the order of the placeholders matters.
const char* const EditContractAccountSql =
    "select ID from ACCOUNTS where CODE = ? and ID <> 1 and coalesce(ISPARENT, 0) = 0 and (ISWHAT is null "
    "or ISWHAT <> 1) and ID <> ?";

// Empty text gives 0, and text still equal to the current record's code gives the current id
// without applying the offer conditions; other text is looked up with pickSql. With item 57, code
// A1, now inactive, A1 typed over current 57 gives 57, while over current 0 it finds no offered
// item.
int EditContractPickedId(const char* pickSql, const char* codeSql, const QString& typed, int current,
                         const QVariantList& more = {})
{
    const QString code = typed.trimmed();
    if (code.isEmpty())
        return 0;
    if (current != 0 &&
        EditContractDb().ExecuteScalar(QLatin1String(codeSql), {current}).toString().trimmed() == code)
        return current;
    return EditContractDb().ExecuteScalar(QLatin1String(pickSql), QVariantList{code} + more).toInt();
}

// Gather passes the line's own item as current, so a stored one survives; the handler of a changed
// cell passes 0, so only offered items count there.
int EditContractItemId(const QString& typed, int current)
{
    return EditContractPickedId(EditContractItemSql, "select CODE from ARTICLES where ID = ?", typed,
                                current);
}

int EditContractAccountId(const QString& typed, int current)
{
    // The text of this label is read as an account id; without Data, or with text that is no
    // number, it is 0 and the condition excludes only an account with ID 0.
    const int profitAccount = Data ? Data->lblWhereWeHoldCPPA.trimmed().toInt() : 0;
    return EditContractPickedId(EditContractAccountSql, "select CODE from ACCOUNTS where ID = ?", typed,
                                current, {profitAccount});
}

// Tab or Enter in an open cell editor of the line-end columns commits it and goes on as the grid's
// own keys do, rather than to the cell beside it.
class TEditContractCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Both functions must be set; otherwise the delegate treats keys as the standard one does.
    std::function<bool()> AtLineEnd;
    std::function<void()> NextLine;

protected:
    // The view installs the delegate as event filter on the cell editor, so object is the open
    // editor and its keys arrive here before it sees them.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && AtLineEnd && NextLine) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter) && AtLineEnd()) {
                auto* editor = static_cast<QWidget*>(object);
                // The typed text has to reach the cell before NextLine runs, because NextLine may
                // insert a line, which gathers the cells and rebuilds the grid.
                emit commitData(editor);
                // NoHint keeps the view from opening a neighbouring cell on its own; NextLine
                // decides where to go.
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                NextLine();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

// A split's line is painted light green.
const QColor EditContractSplitColor(208, 248, 199);

} // namespace

// Builds and wires the widgets and fills the lists, but loads no contract; NewContract or
// EditContract has to follow before the card shows one.
TfrmEditContract::TfrmEditContract(QWidget* owner) : TForm(owner, QStringLiteral("frmEditContract"))
{
    SetCaption(T(QStringLiteral("Recurring Invoice Card")));
    setMinimumSize(740, 400);
    auto* top = new QHBoxLayout;
    btnSaveAddNew = new QPushButton(T(QStringLiteral("Save && Add New")), this);
    btnSave = new QPushButton(T(QStringLiteral("Save")), this);
    btnSave->setToolTip(T(QStringLiteral("Save (Ctrl+S)")));
    btnCancel = new QPushButton(T(QStringLiteral("Cancel")), this);
    btnHelp = new QPushButton(T(QStringLiteral("Help")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    for (QPushButton* b : {btnSaveAddNew, btnSave, btnCancel, btnHelp})
        top->addWidget(b);
    top->addStretch();

    auto* form = new QFormLayout;
    // Kept so that FillLookups can hide a field together with its label through the form layout.
    FFields = form;
    cmbCustomer = new QComboBox(this);
    lblCustomerName = new QLabel(this);
    // Rich text is what turns the anchor into a link that raises linkActivated. It also means that
    // any name put into the label must be HTML-escaped.
    lblCustomerName->setTextFormat(Qt::RichText);
    lblCustomerName->setCursor(Qt::PointingHandCursor);
    lblAddCustomer = new QLabel(this);
    lblAddCustomer->setTextFormat(Qt::RichText);
    lblAddCustomer->setCursor(Qt::PointingHandCursor);
    lblAddCustomer->setText(QStringLiteral("<a href=\"add\" style=\"color:blue\">%1</a>")
                                .arg(T(QStringLiteral("Click here to add a new customer")).toHtmlEscaped()));
    auto* customerRow = new QHBoxLayout;
    customerRow->addWidget(cmbCustomer);
    customerRow->addWidget(lblCustomerName);
    customerRow->addWidget(lblAddCustomer);
    form->addRow(T(QStringLiteral("Customer:")), customerRow);
    edtStartDate = new QLineEdit(this);
    edtEndDate = new QLineEdit(this);
    edtContractNr = new QLineEdit(this);
    edtReference = new QLineEdit(this);
    // Never typed: the text follows from the customer, is refreshed with it and is handed to
    // SaveContract as it stands.
    edtReference->setReadOnly(true);
    edtNextIssueDate = new QLineEdit(this);
    cmbRecurrence = new QComboBox(this);
    // The number goes in as item data. Gather stores this data and not the position, here and in
    // the other boxes with fixed choices.
    for (int recurrence = 1; recurrence <= 3; ++recurrence)
        cmbRecurrence->addItem(T(ContractRecurrenceText(recurrence)), recurrence);
    cmbTurnAround = new QComboBox(this);
    cmbTurnAround->addItem(T(QStringLiteral("Previous period")), 1);
    cmbTurnAround->addItem(T(QStringLiteral("Next period")), 2);
    cmbTurnAround->addItem(T(QStringLiteral("Current period")), 3);
    edtPaymentDay = new QLineEdit(this);
    cmbECondition = new QComboBox(this);
    cmbECondition->addItem(T(QStringLiteral("No usage")), 0);
    cmbECondition->addItem(T(QStringLiteral("Limited")), 1);
    cmbECondition->addItem(T(QStringLiteral("Full")), 2);
    cmbDivision = new QComboBox(this);
    cmbProject = new QComboBox(this);
    memComment1 = new QPlainTextEdit(this);
    memComment2 = new QPlainTextEdit(this);
    cmbComment1 = new QComboBox(this);
    cmbComment2 = new QComboBox(this);
    edtUserName = new QLineEdit(this);
    chkVat = new QCheckBox(this);
    // The third state is needed because VatTaxBound has three cases; the partial check mark stands
    // for a value that is neither 1 nor 2.
    chkVat->setTristate(true);
    cmbRound = new QComboBox(this);
    cmbRound->addItem(T(QStringLiteral("No rounding")), 0.0);
    cmbRound->addItem(QStringLiteral("0,05"), 0.05);
    cmbRound->addItem(QStringLiteral("0,10"), 0.10);
    cmbRound->addItem(QStringLiteral("1,00"), 1.00);
    lblRoundSum = new QLabel(this);
    lblNet = new QLabel(this);
    lblVat = new QLabel(this);
    lblTotal = new QLabel(this);
    form->addRow(T(QStringLiteral("Start Date:")), edtStartDate);
    form->addRow(T(QStringLiteral("End Date:")), edtEndDate);
    form->addRow(T(QStringLiteral("Document No.:")), edtContractNr);
    form->addRow(T(QStringLiteral("Reference No.:")), edtReference);
    form->addRow(T(QStringLiteral("Date for the next invoice:")), edtNextIssueDate);
    form->addRow(T(QStringLiteral("Recurrence:")), cmbRecurrence);
    form->addRow(T(QStringLiteral("Invoice for:")), cmbTurnAround);
    form->addRow(T(QStringLiteral("Invoice payment day:")), edtPaymentDay);
    form->addRow(T(QStringLiteral("Usage in e-invoice:")), cmbECondition);
    form->addRow(T(QStringLiteral("Department:")), cmbDivision);
    form->addRow(T(QStringLiteral("Project:")), cmbProject);
    const auto commentRow = [](QComboBox* pick, QPlainTextEdit* memo) {
        auto* row = new QHBoxLayout;
        row->addWidget(pick, 0, Qt::AlignTop);
        row->addWidget(memo, 1);
        // Four lines each, so that the card with its lines fits a common screen; longer texts scroll.
        memo->setMaximumHeight(memo->fontMetrics().lineSpacing() * 4 + 2 * memo->frameWidth() + 8);
        return row;
    };
    form->addRow(T(QStringLiteral("Comment:")), commentRow(cmbComment1, memComment1));
    form->addRow(T(QStringLiteral("Comment 2:")), commentRow(cmbComment2, memComment2));
    form->addRow(T(QStringLiteral("Issued By:")), edtUserName);
    form->addRow(T(QStringLiteral("Applicable for VAT:")), chkVat);
    auto* roundRow = new QHBoxLayout;
    roundRow->addWidget(cmbRound);
    roundRow->addWidget(lblRoundSum);
    form->addRow(T(QStringLiteral("Rounding:")), roundRow);
    form->addRow(T(QStringLiteral("Total excl. VAT:")), lblNet);
    form->addRow(T(QStringLiteral("VAT Total:")), lblVat);
    form->addRow(T(QStringLiteral("Total:")), lblTotal);

    // The column numbers, these headers, ColumnNames and the cell list in ShowLine all rely on the
    // same order. A new column has to be added to each of them at the same place.
    grdLines = new QTableWidget(0, colCount, this);
    grdLines->setHorizontalHeaderLabels(
        {T(QStringLiteral("Item")), T(QStringLiteral("Description")), T(QStringLiteral("Unit")),
         T(QStringLiteral("Quantity")), T(QStringLiteral("Price")), T(QStringLiteral("Amount")),
         T(QStringLiteral("Discount %")), T(QStringLiteral("VAT Rate")), T(QStringLiteral("Department")),
         T(QStringLiteral("Account")), QStringLiteral("P")});
    auto* side = new QVBoxLayout;
    btnInsert = new QPushButton(QStringLiteral("+"), this);
    btnInsert->setToolTip(T(QStringLiteral("Insert new row")));
    btnDelete = new QPushButton(QStringLiteral("-"), this);
    btnDelete->setToolTip(T(QStringLiteral("Delete selected row")));
    btnUp = new QPushButton(QStringLiteral("^"), this);
    btnUp->setToolTip(T(QStringLiteral("Move selected row up")));
    btnDown = new QPushButton(QStringLiteral("v"), this);
    btnDown->setToolTip(T(QStringLiteral("Move selected row down")));
    for (QPushButton* b : {btnInsert, btnDelete, btnUp, btnDown})
        side->addWidget(b);
    side->addStretch();
    // Serves the columns without a delegate of their own; the one set for colItem further down
    // takes precedence in its column.
    auto* cells = new TEditContractCellDelegate(grdLines);
    cells->AtLineEnd = [this] { return AtLineEnd(grdLines->currentColumn()); };
    cells->NextLine = [this] { GridTabOrEnter(); };
    grdLines->setItemDelegate(cells);
    // The "Item" cell is the shared look-up cell over the offered items, keyed by code (the cell keeps
    // the code); on a line without an item the list drops down as soon as editing starts.
    FItemList = new TQuery(this);
    // No database is set here; FillLookups assigns the open one and changes it when another is
    // open.
    FItemList->setObjectName(QStringLiteral("queItems"));
    FItemList->SetSQL(QLatin1String(EditContractItemListSql));
    FItemView = new TGridView(this, QStringLiteral("viewItems"), new TDataSource(FItemList, this),
                              QStringLiteral("CODE"));
    FItemView->AddColumn(QStringLiteral("viewItemsCODE"), QStringLiteral("CODE"), T(QStringLiteral("Code")),
                         80);
    FItemView->AddColumn(QStringLiteral("viewItemsNAME"), QStringLiteral("NAME"), T(QStringLiteral("Name")),
                         220);
    auto* items = new TLookupCellDelegate(grdLines, FItemView, QStringLiteral("CODE"));
    items->setObjectName(QStringLiteral("colItem"));
    items->DropDownOnEdit = [](const QModelIndex& index) {
        return index.data().toString().trimmed().isEmpty();
    };
    items->OnUnknownCode = [](const QString& code) {
        ShowInMessageWindow(TDBLookupBox::DefaultUnknownCodeText(code));
    };
    grdLines->setItemDelegateForColumn(colItem, items);
    // The footer under the grid: the lines' sums with VAT, without and split.
    lblSumLTaxSum = new QLabel(this);
    lblSumLSum = new QLabel(this);
    lblSumProjectSum = new QLabel(this);
    auto* footer = new QHBoxLayout;
    footer->addStretch();
    for (QLabel* l : {lblSumLTaxSum, lblSumLSum, lblSumProjectSum}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        footer->addWidget(l);
    }
    auto* gridAndFooter = new QVBoxLayout;
    gridAndFooter->addWidget(grdLines, 1);
    gridAndFooter->addLayout(footer);
    auto* lines = new QHBoxLayout;
    lines->addLayout(gridAndFooter, 1);
    lines->addLayout(side);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(form);
    main->addLayout(lines, 1);

    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnSaveAddNew, &QPushButton::clicked, this, [this] { btnSaveAddNewClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { Close(); });
    connect(btnInsert, &QPushButton::clicked, this, [this] { InsertLine(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteLine(); });
    connect(btnUp, &QPushButton::clicked, this, [this] { MoveLine(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { MoveLine(1); });
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // ShowContract can set the boxes without starting these handlers.
    connect(cmbCustomer, &QComboBox::activated, this,
            [this] { SetCustomer(cmbCustomer->currentData().toInt()); });
    connect(cmbRound, &QComboBox::activated, this, [this] { RecalcTotals(); });
    connect(lblCustomerName, &QLabel::linkActivated, this, [this] { lblCustomerNameClick(); });
    connect(lblAddCustomer, &QLabel::linkActivated, this, [this] { AddCustomerLinkClick(); });
    connect(cmbComment1, &QComboBox::activated, this,
            [this] { CommentPicked(1, cmbComment1->currentData().toInt()); });
    connect(cmbComment2, &QComboBox::activated, this,
            [this] { CommentPicked(2, cmbComment2->currentData().toInt()); });
    // CheckProjectChoice reads Contract.ProjectId, so the new choice has to be gathered before it
    // runs.
    connect(cmbProject, &QComboBox::activated, this, [this] {
        Gather();
        CheckProjectChoice();
    });
    connect(grdLines, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == colSplit)
            SplitClick(row);
    });
    AddMailingHelp(this, btnHelp, QStringLiteral("201401251010"));
    // Ctrl+S and F10 save as the mode's own save; Esc does nothing.
    const auto save = [this] {
        // NewMode is tested at each key press and not when the keys are set up, since one card can
        // go from one contract to another.
        if (NewMode)
            btnSaveAddNewClick();
        else
            btnSaveClick();
    };
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), save);
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), save);
    AddWindowKey(this, "actEscape", QKeySequence(Qt::Key_Escape), [] {});
    // The clicked signal is not raised by setCheckState, so showing a contract does not
    // recalculate through this path.
    connect(chkVat, &QCheckBox::clicked, this, [this] { RecalcTotals(); });
    // Unlike the signals above, cellChanged is raised by code that sets cell text too. That is why
    // the methods that write cells block the grid's signals first.
    connect(grdLines, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (column == colItem) {
            const QString typed = grdLines->item(row, colItem)->text().trimmed();
            const int id = EditContractItemId(typed, 0);
            // The offered items exclude ID 1, so a match is above 1. Clearing the cell neither
            // picks nor refuses: the next Gather sets the item to 0 while description and price
            // stay.
            if (id > 1)
                PickItem(row, id);
            else if (!typed.isEmpty())
                RefuseItemCode(row, typed);
        } else if (column == colQuantity || column == colPrice || column == colDiscount || column == colVat) {
            RecalcTotals();
        }
    });
    for (QWidget* w : EnterOrder())
        w->installEventFilter(this);
    // The customer box is not in EnterOrder, because Enter there goes through CustomerEnter; it
    // needs the filter separately.
    cmbCustomer->installEventFilter(this);
    FillLookups();
    KeepContractWindowPlacement(*this);
    RestoreContractGridLayout(*grdLines, ColumnNames(), QStringLiteral("grid_editcontracts.ini"));
}

// The constructor restores and FormClose saves the grid layout with this same list, so it has to
// stay in column order.
QStringList TfrmEditContract::ColumnNames()
{
    return {QStringLiteral("colItem"),     QStringLiteral("colDescription"), QStringLiteral("colUnit"),
            QStringLiteral("colQuantity"), QStringLiteral("colPrice"),       QStringLiteral("colAmount"),
            QStringLiteral("colDiscount"), QStringLiteral("colVat"),         QStringLiteral("colDepartment"),
            QStringLiteral("colAccount"),  QStringLiteral("colSplit")};
}

// Writes the column layout to the same file that the constructor reads; the close action is left
// as it came.
void TfrmEditContract::FormClose(TCloseAction& action)
{
    (void)action;
    SaveContractGridLayout(*grdLines, ColumnNames(), QStringLiteral("grid_editcontracts.ini"));
}

// The list decides both which fields get the event filter and where Enter leads. Comments, issuer,
// VAT and rounding are left out, so Enter there keeps its usual effect, such as a new line in a
// comment. The grid has to stay last, because NextField does not go on from it.
QList<QWidget*> TfrmEditContract::EnterOrder() const
{
    return {edtStartDate,  edtEndDate,    edtContractNr, edtNextIssueDate, cmbRecurrence, cmbTurnAround,
            edtPaymentDay, cmbECondition, cmbDivision,   cmbProject,       grdLines};
}

// Gives nullptr for a widget outside the order and for the grid itself, whose keys GridTabOrEnter
// handles. With department hidden and project disabled, the field after cmbECondition is the grid.
QWidget* TfrmEditContract::NextField(QWidget* from) const
{
    const QList<QWidget*> order = EnterOrder();
    const qsizetype at = order.indexOf(from);
    if (at < 0 || from == grdLines)
        return nullptr;
    for (qsizetype next = at + 1; next < order.size(); ++next) {
        QWidget* w = order[next];
        // Department and project are skipped when hidden (no rows) or disabled (a line split).
        if (w->isEnabled() && !w->isHidden())
            return w;
    }
    return nullptr;
}

void TfrmEditContract::CustomerEnter()
{
    // With no row selected the data is empty and converts to 0, so the list opens; a chosen
    // customer moves the focus on to the start date.
    if (cmbCustomer->currentData().toInt() > 0)
        edtStartDate->setFocus();
    else
        cmbCustomer->showPopup();
}

bool TfrmEditContract::OpenListWithKey(QComboBox* box, QKeyEvent* key)
{
    // The key opens the list and then goes on to it, so a typed letter still searches.
    if (!box->view()->isVisible())
        box->showPopup();
    // The list view gets a copy of the key, and returning true keeps the box itself from handling
    // the original a second time.
    QKeyEvent again(key->type(), key->key(), key->modifiers(), key->text());
    QCoreApplication::sendEvent(box->view(), &again);
    return true;
}

// Finds the last visible column by stepping back over hidden ones: with the split column hidden
// this is colAccount. The amount column counts as an end too, so Tab goes from there to the next
// line past discount, VAT rate, department and account.
bool TfrmEditContract::AtLineEnd(int column) const
{
    int last = colCount - 1;
    while (last > 0 && grdLines->isColumnHidden(last))
        --last;
    return column == colAmount || column == last;
}

// Moves to the item cell of the next row and reports whether it did; false leaves the key to the
// grid. The row is read at the start, since InsertLine rebuilds the grid and its current cell is
// lost.
bool TfrmEditContract::GridTabOrEnter()
{
    const int row = grdLines->currentRow();
    if (row < 0 || !AtLineEnd(grdLines->currentColumn()))
        return false;
    if (row + 1 >= grdLines->rowCount())
        InsertLine(); // after the focused last line
    grdLines->setCurrentCell(row + 1, colItem);
    return true;
}

// Takes keys before the fields see them: true means the key is used up, while other events go on
// to TForm::eventFilter. The grid, the customer box and the department box have rules of their
// own; the remaining fields of EnterOrder share the Enter rule.
bool TfrmEditContract::eventFilter(QObject* watched, QEvent* event)
{
    // An empty grid gets a line when it is entered or typed in, so there is always a line to fill.
    if (watched == grdLines && grdLines->rowCount() == 0 &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::KeyPress))
        InsertLine();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Tab and Shift+Tab still leave a lookup, and a modifier alone is no key typed.
        const bool opensList = key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_Shift &&
                               key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta;
        if (watched == grdLines) {
            if ((enter || key == Qt::Key_Tab) && GridTabOrEnter())
                return true;
        } else if (watched == cmbCustomer) {
            if (enter) {
                CustomerEnter();
                return true;
            }
            if (opensList)
                return OpenListWithKey(cmbCustomer, static_cast<QKeyEvent*>(event));
        } else if (watched == cmbDivision && !enter && opensList) {
            return OpenListWithKey(cmbDivision, static_cast<QKeyEvent*>(event));
        } else if (enter && EnterOrder().contains(static_cast<QWidget*>(watched))) {
            if (QWidget* next = NextField(static_cast<QWidget*>(watched))) {
                next->setFocus();
                // Coming straight from the e-invoice box means that department and project were
                // both skipped; the cursor then goes to the item cell of the current row, or of
                // the first row if none is current.
                if (next == grdLines && watched == cmbECondition && grdLines->rowCount() > 0)
                    grdLines->setCurrentCell(std::max(grdLines->currentRow(), 0), colItem);
            }
            // Enter is used up even when no next field was found, so the field itself does not act
            // on it.
            return true;
        }
    }
    return TForm::eventFilter(watched, event);
}

// Adds up Contract and not the cells, so it is only as fresh as the last RecalcTotals, which calls
// ShowFooter at its end.
TfrmEditContract::TFooterSums TfrmEditContract::FooterSums() const
{
    TFooterSums sums;
    for (const TContractLine& l : Contract.Lines) {
        if (l.Deleted)
            continue;
        sums.LTaxSum += l.LTaxSum;
        sums.LSum += l.LSum;
        sums.ProjectSum += l.ProjectSum;
    }
    return sums;
}

void TfrmEditContract::ShowFooter()
{
    const TFooterSums sums = FooterSums();
    lblSumLTaxSum->setText(EditContractAmount(sums.LTaxSum));
    lblSumLSum->setText(EditContractAmount(sums.LSum));
    lblSumProjectSum->setText(EditContractAmount(sums.ProjectSum));
}

// Without Data the text comes back untranslated, which lets the constructor use it at any time.
QString TfrmEditContract::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QStringLiteral("Contracts")) : text;
}

// Runs in the constructor and again each time a contract is opened. Clearing the boxes loses their
// selection, so ShowContract must follow to select the contract's values again.
void TfrmEditContract::FillLookups()
{
    if (!Data || !Data->database)
        return;
    // The item list reads the company open now (it may have changed since the card was made).
    if (FItemList->Database() != Data->database) {
        // The query is closed before it changes database, so no rows of the earlier one stay in
        // the item list.
        FItemList->Close();
        FItemList->SetDatabase(Data->database);
    }
    FillCustomers();
    for (QComboBox* pick : {cmbComment1, cmbComment2}) {
        pick->clear();
        // The blank first entry with id 0 means nothing chosen; EditContractSelect falls back on
        // it when an id is not in the list.
        pick->addItem(QString(), 0);
        for (const QVariantList& r :
             EditContractDb().ExecuteRows(QStringLiteral("select ID, CODE from COMMENTS order by CODE")))
            pick->addItem(r[1].toString().trimmed(), r[0]);
    }
    cmbDivision->clear();
    cmbDivision->addItem(QString(), 0);
    // Division 1 is left out here, and ShowLine shows it as an empty cell.
    for (const QVariantList& r : EditContractDb().ExecuteRows(
             QStringLiteral("select ID, CODE from DIVISIONS where ID > 1 order by CODE")))
        cmbDivision->addItem(r[1].toString().trimmed(), r[0]);
    cmbProject->clear();
    cmbProject->addItem(QString(), 0);
    for (const QVariantList& r :
         EditContractDb().ExecuteRows(QStringLiteral("select ID, CODE from PROJECTS order by CODE")))
        cmbProject->addItem(r[1].toString().trimmed(), r[0]);
    // A hidden field takes its label with it.
    FFields->setRowVisible(cmbDivision, cmbDivision->count() > 1);
    FFields->setRowVisible(cmbProject, HasProjects());
    // A count of 1 is just the blank entry, so the column appears from the first real department
    // on.
    grdLines->setColumnHidden(colDepartment, cmbDivision->count() <= 1);
    grdLines->setColumnHidden(colSplit, !HasProjects());
    // RecalcTotals computes with this copy of the tax rates; a rate changed in the database takes
    // effect after the next fill.
    FTaxes = ReadContractTaxes(EditContractDb());
}

// Also runs after a customer card closes, so it selects the contract's partner again once the list
// is rebuilt.
void TfrmEditContract::FillCustomers()
{
    // Customers only: not the vendors, nor the "no partner" row; no customer chosen shows no row.
    const QSignalBlocker quiet(cmbCustomer);
    cmbCustomer->clear();
    for (const QVariantList& r : EditContractDb().ExecuteRows(
             QStringLiteral("select AutoInc, CUSTOMERNO, Company from CONTACTS where RELATIONTYPE = 0 and "
                            "AutoInc > 1 order by CUSTOMERNO")))
        cmbCustomer->addItem(r[1].toString().trimmed() + QStringLiteral(" - ") + r[2].toString().trimmed(),
                             r[0]);
    cmbCustomer->setCurrentIndex(cmbCustomer->findData(Contract.PartnerId));
}

// Builds the contract in a local variable and then replaces the old one whole, so nothing of a
// contract just saved is carried over except the remembered schedule.
void TfrmEditContract::NewContract()
{
    NewMode = true;
    TContract c;
    // Opened on 17 May, the card proposes 1 May.
    c.StartDate = StartOfTheMonth(Date());
    c.CurrencyId = Data->GetBaseCurrencyId(Date());
    c.VatTaxBound = GetUserSetting(EditContractDb(), QStringLiteral("vat_tax_bound")).trimmed().toInt();
    c.Round = Data->GetDefaultRounding();
    if (EditContractRemembered.Set) {
        c.Recurrence = EditContractRemembered.Recurrence;
        c.TurnAround = EditContractRemembered.TurnAround;
        c.NextIssueDate = EditContractRemembered.NextIssueDate;
    }
    TContractLine first;
    // The key has to exist from the start, because project shares are stored under it before the
    // line has been saved.
    first.TimestampId = DrawContractLineKey();
    c.Lines.push_back(first);
    Contract = c;
    // Works through Contract.Lines, so it must come after the assignment; it drops shares still
    // held under the new line's key.
    ForgetSplits();
    FillLookups();
    ShowContract();
}

// Returns false when LoadContract gives a contract without an id; the card has been filled with it
// even so, and the caller decides what to do.
bool TfrmEditContract::EditContract(int contractId)
{
    NewMode = false;
    Contract = LoadContract(EditContractDb(), contractId);
    // Shares kept in memory from an earlier edit of these lines are dropped, so that they do not
    // pass for this edit's.
    ForgetSplits();
    FillLookups();
    ShowContract();
    return Contract.Id != 0;
}

// Fills every widget from Contract. RecalcTotals has to come after all of them, because it gathers
// first: a field not filled yet would overwrite its value in Contract.
void TfrmEditContract::ShowContract()
{
    cmbCustomer->setCurrentIndex(cmbCustomer->findData(Contract.PartnerId));
    ShowCustomerName();
    edtReference->setText(ContractReferenceText(EditContractDb(), Contract.PartnerId));
    edtStartDate->setText(EditContractDateText(Contract.StartDate));
    edtEndDate->setText(EditContractDateText(Contract.EndDate));
    edtContractNr->setText(Contract.ContractNr);
    edtNextIssueDate->setText(EditContractDateText(Contract.NextIssueDate));
    EditContractSelect(cmbRecurrence, Contract.Recurrence);
    EditContractSelect(cmbTurnAround, Contract.TurnAround);
    edtPaymentDay->setText(QString::number(Contract.PaymentDay));
    EditContractSelect(cmbECondition, Contract.ECondition1);
    EditContractSelect(cmbDivision, Contract.DivisionId);
    EditContractSelect(cmbProject, Contract.ProjectId);
    memComment1->setPlainText(Contract.Comment1);
    memComment2->setPlainText(Contract.Comment2);
    EditContractSelect(cmbComment1, Contract.Comment1Id);
    EditContractSelect(cmbComment2, Contract.Comment2Id);
    edtUserName->setText(Contract.UserName);
    // 2 shows checked, 1 unchecked and anything else partial. Gather reverses this and turns the
    // partial state into 0.
    chkVat->setCheckState(Contract.VatTaxBound == 2   ? Qt::Checked
                          : Contract.VatTaxBound == 1 ? Qt::Unchecked
                                                      : Qt::PartiallyChecked);
    // A rounding that is none of the listed values shows as the first entry, and the next Gather
    // then stores 0.
    const int round = cmbRound->findData(Contract.Round);
    cmbRound->setCurrentIndex(round >= 0 ? round : 0);
    ShowLines();
    RecalcTotals();
    CheckProjectChoice();
}

// Counts the lines that are not deleted until it reaches the row. With lines A, B (deleted) and C,
// row 1 gives index 2 and row 2 gives -1. A row of -1, as the grid reports without a current cell,
// also gives -1, because the count is compared from 0 upwards.
int TfrmEditContract::LineIndex(int row) const
{
    int shown = -1;
    for (int i = 0; i < int(Contract.Lines.size()); ++i)
        if (!Contract.Lines[i].Deleted && ++shown == row)
            return i;
    return -1;
}

void TfrmEditContract::ShowLines()
{
    // Without the block each cell written would raise cellChanged, which picks items and gathers
    // from a grid that is only half filled.
    const QSignalBlocker quiet(grdLines);
    grdLines->setRowCount(0);
    for (const TContractLine& l : Contract.Lines) {
        if (l.Deleted)
            continue;
        const int row = grdLines->rowCount();
        grdLines->insertRow(row);
        ShowLine(row, l);
    }
}

void TfrmEditContract::ShowLine(int row, const TContractLine& l)
{
    const QSignalBlocker quiet(grdLines);
    // Items with id 0 or 1 count as no item and leave the code and the unit empty.
    const QString item =
        l.ArticleId > 1
            ? EditContractCode(QStringLiteral("select CODE from ARTICLES where ID = ?"), l.ArticleId)
            : QString();
    const QString unit =
        l.ArticleId > 1
            ? EditContractCode(QStringLiteral("select UNIT from ARTICLES where ID = ?"), l.ArticleId)
            : QString();
    // Price and discount are shown without rounding to two decimals because Gather reads them
    // back; the amount is only displayed, so it may be rounded.
    const QStringList cells{
        item, l.Description, unit, FormatFloat(QStringLiteral("0.###"), l.Quantity), FloatToStr(l.Price),
        EditContractAmount(l.LSum), FloatToStr(l.DiscountRate),
        EditContractCode(QStringLiteral("select CODE from TAXES where ID = ?"), l.TaxId),
        EditContractCode(QStringLiteral("select CODE from DIVISIONS where ID = ?"),
                         l.DivisionId > 1 ? l.DivisionId : 0),
        EditContractCode(QStringLiteral("select CODE from ACCOUNTS where ID = ?"), l.AccountId),
        // With a project of the whole contract the button is hidden.
        Contract.ProjectId == 0 ? QStringLiteral("...") : QString()};
    for (int c = 0; c < colCount; ++c) {
        // Existing cells are reused, so ShowLine can refresh a single row as well as fill a new
        // one; the edit flags are set only when a cell is created.
        QTableWidgetItem* cell = grdLines->item(row, c);
        if (!cell) {
            cell = new QTableWidgetItem;
            if (c == colUnit || c == colAmount || c == colSplit)
                cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            grdLines->setItem(row, c, cell);
        }
        cell->setText(cells[c]);
        // The empty brush matters: it takes the colour off a line whose split has been removed.
        if (c == colSplit)
            cell->setBackground(l.ProjectSum != 0 ? QBrush(EditContractSplitColor) : QBrush());
    }
}

// The reverse of ShowContract: whatever stands in the widgets replaces the values in Contract. The
// comment ids are not read here; CommentPicked sets those. It must run while grid rows and lines
// still match, that is, before lines are marked deleted, inserted or swapped.
void TfrmEditContract::Gather()
{
    Contract.PartnerId = cmbCustomer->currentData().toInt();
    Contract.StartDate = EditContractDate(edtStartDate);
    Contract.EndDate = EditContractDate(edtEndDate);
    Contract.ContractNr = edtContractNr->text();
    Contract.NextIssueDate = EditContractDate(edtNextIssueDate);
    Contract.Recurrence = cmbRecurrence->currentData().toInt();
    Contract.TurnAround = cmbTurnAround->currentData().toInt();
    Contract.PaymentDay = PaymentDayCellValue(edtPaymentDay->text());
    Contract.ECondition1 = cmbECondition->currentData().toInt();
    Contract.DivisionId = cmbDivision->currentData().toInt();
    Contract.ProjectId = cmbProject->currentData().toInt();
    Contract.Comment1 = memComment1->toPlainText();
    Contract.Comment2 = memComment2->toPlainText();
    Contract.UserName = edtUserName->text();
    Contract.VatTaxBound = chkVat->checkState() == Qt::Checked     ? 2
                           : chkVat->checkState() == Qt::Unchecked ? 1
                                                                   : 0;
    Contract.Round = cmbRound->currentData().toDouble();
    const auto text = [this](int row, int column) {
        const QTableWidgetItem* cell = grdLines->item(row, column);
        return cell ? cell->text() : QString();
    };
    for (int row = 0; row < grdLines->rowCount(); ++row) {
        const int i = LineIndex(row);
        if (i < 0)
            continue;
        TContractLine& l = Contract.Lines[i];
        // The line's present item is passed along, so an item that is no longer offered is kept as
        // long as its code is unchanged.
        l.ArticleId = EditContractItemId(text(row, colItem), l.ArticleId);
        l.Description = text(row, colDescription);
        // The price is read with the quantity from before, the quantity with the price just read.
        // Exchanging the two statements changes what each helper is given.
        l.Price = PriceCellValue(text(row, colPrice), l.Quantity);
        l.Quantity = QuantityCellValue(text(row, colQuantity), l.Price);
        l.DiscountRate = DiscountCellValue(text(row, colDiscount));
        l.TaxId =
            EditContractCodeId(QStringLiteral("select ID from TAXES where CODE = ?"), text(row, colVat));
        // A line with division 1 is shown with an empty cell, so it is read back here as 0.
        l.DivisionId = EditContractCodeId(QStringLiteral("select ID from DIVISIONS where CODE = ?"),
                                          text(row, colDepartment));
        l.AccountId = EditContractAccountId(text(row, colAccount), l.AccountId);
    }
}

void TfrmEditContract::RecalcTotals()
{
    Gather();
    // The leading colons call the free function, which the member of the same name would hide. It
    // writes the line amounts and the contract sums into Contract and returns the net sum.
    const double net = ::RecalcTotals(Contract, FTaxes);
    const QSignalBlocker quiet(grdLines);
    for (int row = 0; row < grdLines->rowCount(); ++row)
        if (const int i = LineIndex(row); i >= 0 && grdLines->item(row, colAmount))
            grdLines->item(row, colAmount)->setText(EditContractAmount(Contract.Lines[i].LSum));
    lblNet->setText(FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), net));
    lblVat->setText(EditContractAmount(Contract.TaxSum));
    lblRoundSum->setText(EditContractAmount(Contract.RoundSum));
    lblTotal->setText(FormatFloat(QStringLiteral("# ### ##0.00;-# ### ##0.00"), Contract.TotalSum));
    ShowFooter();
}

// Serves both the customer box and the return from a customer card; it refreshes the name link and
// the reference number but does not touch the lines.
void TfrmEditContract::SetCustomer(int partnerId)
{
    cmbCustomer->setCurrentIndex(cmbCustomer->findData(partnerId));
    Contract.PartnerId = partnerId;
    ShowCustomerName();
    edtReference->setText(ContractReferenceText(EditContractDb(), partnerId));
}

void TfrmEditContract::PickItem(int row, int articleId)
{
    // Takes in what was typed in the other cells and fields first, as the row and the totals are
    // written anew below.
    Gather();
    const int i = LineIndex(row);
    const std::optional<TLineItem> item = LoadLineItem(EditContractDb(), articleId);
    // Row and item are both tested before the line is touched; an item that cannot be loaded
    // leaves the line as gathered.
    if (i < 0 || !item)
        return;
    TContractLine& l = Contract.Lines[i];
    l.ArticleId = articleId;
    l.Description = item->Name;
    l.ArticleTypeId = item->TypeId;
    l.Price = item->SalesPrice;
    l.AccountId = item->ProfitAccountId.toInt();
    l.ItemStockAccountId = item->LossAccountId;
    l.TaxId = item->TaxId.toInt();
    // The contract's department replaces the one on the line; without one, the line keeps its own.
    if (Contract.DivisionId != 0)
        l.DivisionId = Contract.DivisionId;
    l.DiscountSum = 0;
    // The discount depends on the customer at this moment; SetCustomer does not work it out again
    // for lines already picked.
    l.DiscountRate = ContractPickDiscount(EditContractDb(), Contract.PartnerId, articleId);
    // Only this row's cells change: the item cell's editor, which took the choice, stays the view's
    // own, so the key that took it (Tab, Enter) goes on to the next cell as in any other cell.
    ShowLine(row, l);
    // Has to follow ShowLine, because it gathers the cells again: run earlier, it would put the
    // old description and price back into the line.
    RecalcTotals();
}

void TfrmEditContract::RefuseItemCode(int row, const QString& typed)
{
    // The line keeps the item it had; a code no offered item has is never kept as free text.
    const int i = LineIndex(row);
    // Still the earlier item, because the cell change led here without a Gather in between.
    const int kept = i < 0 ? 0 : Contract.Lines[i].ArticleId;
    const QString code =
        kept == 0 ? QString()
                  : EditContractDb()
                        .ExecuteScalar(QStringLiteral("select CODE from ARTICLES where ID = ?"), {kept})
                        .toString()
                        .trimmed();
    {
        // Unblocked, writing the old code back would look like a new entry: the item would be
        // picked again and overwrite the line's description and price.
        const QSignalBlocker quiet(grdLines);
        grdLines->item(row, colItem)->setText(code);
    }
    // Told as every lookup cell tells a code it has no entry for.
    ShowInMessageWindow(TDBLookupBox::DefaultUnknownCodeText(typed));
}

// Puts the new line after the current row, or at the end when there is none. With lines A, B
// (deleted) and C and row 0 current, it goes to index 1, directly after A.
void TfrmEditContract::InsertLine()
{
    Gather();
    const int at =
        grdLines->currentRow() >= 0 ? LineIndex(grdLines->currentRow()) + 1 : int(Contract.Lines.size());
    TContractLine line;
    line.TimestampId = DrawContractLineKey();
    // Clears shares that may still be held under the new key, so the line starts without a split.
    ForgetLineSplits(EditContractDb(), ContractSplitModule, line.TimestampId);
    Contract.Lines.insert(Contract.Lines.begin() + at, line);
    ShowLines();
    RecalcTotals();
}

void TfrmEditContract::DeleteLine()
{
    const int i = LineIndex(grdLines->currentRow());
    if (i < 0)
        return;
    // Only result 1, the first button, goes on; Cancel and any other answer leave the line in
    // place.
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected record?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    // Must come before the line is marked. Once it is marked, LineIndex would skip it, and each
    // following row's text would be gathered into the wrong line.
    Gather();
    // Marked and not erased, so SaveContract still receives the line and the indexes of the others
    // do not change.
    Contract.Lines[i].Deleted = true;
    ShowLines();
    RecalcTotals();
}

// Swaps a line with the visible neighbour and passes over deleted ones. With A, B (deleted) and C,
// moving row 1 up swaps indexes 2 and 0, giving C, B, A. At the first or last row there is no
// neighbour and nothing happens.
void TfrmEditContract::MoveLine(int step)
{
    const int row = grdLines->currentRow();
    const int i = LineIndex(row), j = LineIndex(row + step);
    if (i < 0 || j < 0 || row + step < 0)
        return;
    // Gathers while rows and lines still match; after the swap each text would land in the other
    // line.
    Gather();
    std::swap(Contract.Lines[i], Contract.Lines[j]);
    ShowLines();
    // ShowLines removes all rows and with them the current cell; setting it again lets repeated
    // clicks carry the same line on.
    grdLines->setCurrentCell(row + step, grdLines->currentColumn() >= 0 ? grdLines->currentColumn() : 0);
}

// Returns false with the card still open when SaveContract refuses; the message and the cell it
// points to tell what to correct. On success the card either starts a new contract or closes with
// mrOk.
bool TfrmEditContract::Save(bool addNew)
{
    const THourglass hourglass;
    RecalcTotals();
    const TContractSaveResult r = SaveContract(
        EditContractDb(), Contract, {edtReference->text(), [this](const QString& t) { return T(t); }});
    if (!r.Saved) {
        ShowInMessageWindow(r.Message);
        // r.LineIndex counts deleted lines too, so the grid row is found by comparing it with
        // LineIndex of each row.
        if (r.LineIndex >= 0)
            for (int row = 0; row < grdLines->rowCount(); ++row)
                if (LineIndex(row) == r.LineIndex)
                    grdLines->setCurrentCell(row, r.FocusQuantity ? colQuantity : colItem);
        return false;
    }
    // A contract without a next date leaves the remembered date as it was, while recurrence and
    // invoice period are always replaced.
    if (ContractDateSet(Contract.NextIssueDate))
        EditContractRemembered.NextIssueDate = Contract.NextIssueDate;
    EditContractRemembered.Recurrence = Contract.Recurrence;
    EditContractRemembered.TurnAround = Contract.TurnAround;
    EditContractRemembered.Set = true;
    if (addNew) {
        // Has to follow the lines above, since NewContract starts from the schedule remembered
        // there.
        NewContract();
        cmbCustomer->setFocus();
    } else {
        // Set before Close, so that the caller of the modal window gets mrOk and not the result of
        // a cancel.
        SetModalResult(mrOk);
        Close();
    }
    return true;
}

bool TfrmEditContract::btnSaveClick()
{
    return Save(false);
}

bool TfrmEditContract::btnSaveAddNewClick()
{
    return Save(true);
}

// The first entry is blank, so two entries or more mean real projects; the answer holds only once
// FillLookups has filled the box.
bool TfrmEditContract::HasProjects() const
{
    return cmbProject->count() > 1;
}

// Partner 0 gives an empty label and no query. The name is escaped because the label reads HTML: A
// & B has to go in as A &amp; B.
void TfrmEditContract::ShowCustomerName()
{
    const QString name = EditContractCode(QStringLiteral("select Company from CONTACTS where AutoInc = ?"),
                                          Contract.PartnerId);
    lblCustomerName->setText(
        name.isEmpty() ? QString()
                       : QStringLiteral("<a href=\"customer\" style=\"color:blue; font-weight:bold\">%1</a>")
                             .arg(name.toHtmlEscaped()));
}

// Drops the shares held in memory for the lines of Contract; lines with key 0 cannot have any.
void TfrmEditContract::ForgetSplits()
{
    for (const TContractLine& l : Contract.Lines)
        if (l.TimestampId != 0)
            ForgetLineSplits(EditContractDb(), ContractSplitModule, l.TimestampId);
}

void TfrmEditContract::lblCustomerNameClick()
{
    if (Contract.PartnerId <= NoPartnerId)
        return;
    // Keeps the typed fields in Contract while the card is open; the partner to select again is
    // also taken from there.
    Gather();
    TCustomerValues values;
    try {
        values = LoadCustomer(EditContractDb(), Contract.PartnerId);
    } catch (const EDatabaseError& e) {
        ShowInMessageWindow(e.Message()); // deleted on another workstation meanwhile
        return;
    }
    // The result is not used: the list, name and reference are read again whether or not the card
    // was saved.
    OpenCustomerCard(values, false);
    // The card may have changed the name or the reference base.
    FillCustomers();
    SetCustomer(Contract.PartnerId);
}

void TfrmEditContract::AddCustomerLinkClick()
{
    // The right is checked only when the login form exists; a denied user gets the message and the
    // card stays unchanged.
    if (frmUserLogin &&
        RightDenied(frmUserLogin->UserValue(QLatin1String(QuickAddRightField(TQuickAddKind::Customer))))) {
        ShowInMessageWindow(T(QLatin1String(NoCustomerRightText)));
        return;
    }
    Gather();
    TDatabase& db = EditContractDb();
    const QString country = Localization ? Localization->CountryCode() : QString();
    TMemTable row;
    // The memory table only carries the defaults of a new partner into the card's values and is
    // closed again afterwards.
    PrepareNewPartnerRow(row, false, NewPartnerDefaults(db, false, Data->GetBaseCurrencyId(Date()), country));
    const std::optional<int> saved = OpenCustomerCard(CustomerValuesOfRow(row), true);
    row.Close();
    // No id means the card was left without saving; the present customer stays selected.
    if (!saved)
        return;
    FillCustomers();
    SetCustomer(*saved);
}

void TfrmEditContract::CommentPicked(int which, int commentId)
{
    Gather();
    QPlainTextEdit* memo = which == 1 ? memComment1 : memComment2;
    (which == 1 ? Contract.Comment1Id : Contract.Comment2Id) = commentId;
    // The blank entry clears the comment id but leaves the text in the field.
    if (commentId == 0)
        return;
    // Asks only for an existing contract whose field has text; on a new contract the text is
    // replaced without a question.
    if (!NewMode && !memo->toPlainText().isEmpty() &&
        ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Comment field is already filled. Would you like to replace the current "
                                    "text with selected text?")),
                   0, {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}) != 1)
        return;
    memo->setPlainText(
        EditContractDb()
            .ExecuteScalar(QStringLiteral("select COMMENT from COMMENTS where ID = ?"), {commentId})
            .toString());
    // Brings the text just inserted into Contract, since the Gather at the start took the old one.
    Gather();
}

// Splits one line's amount over projects in a dialog and copies the result to the line. Nothing
// happens when the whole contract has a project, as the two exclude each other.
void TfrmEditContract::SplitClick(int row)
{
    RecalcTotals(); // gathers the card and computes the line amounts
    const int i = LineIndex(row);
    if (i < 0 || Contract.ProjectId != 0)
        return;
    TContractLine& line = Contract.Lines[i];
    TDatabase& db = EditContractDb();
    // The dialog and the shares are tied to the line by its key, so a line without one gets it
    // now.
    if (line.TimestampId == 0) {
        line.TimestampId = DrawContractLineKey();
        ForgetLineSplits(db, ContractSplitModule, line.TimestampId);
    }
    TAllocationRequest request;
    request.ProjectMode = true;
    request.Module = ContractSplitModule;
    // The dialog receives the amount in whole cents: 33.333 becomes 33.33.
    request.LineAmount = TData::RoundToStep(line.LSum, 0.01);
    request.LineQuantity = line.Quantity;
    request.Description = line.Description;
    request.MemoryLineId = line.TimestampId;
    // A stored line's shares are read by its key; a line of this edit has none stored.
    request.StoredLineId = line.DetailId > 0 ? line.TimestampId : 0;
    request.Date = Date();
    double sum = 0;
    try {
        // Leaving the dialog without accepting keeps the line's earlier sum and shares.
        if (!EditLineSplit(this, request, sum))
            return;
    } catch (const EAbort&) {
        return; // nothing to allocate: the dialog has said so
    } catch (const Exception& e) {
        ShowInMessageWindow(e.Message());
        return;
    }
    // Taken again by index after the dialog; a reference held across it would dangle if the list
    // of lines had been reallocated meanwhile.
    TContractLine& kept = Contract.Lines[i];
    kept.ProjectSum = sum;
    kept.Shares.clear();
    // Reads back what the dialog left under the line's key and leaves out empty rows, so only real
    // shares go with the line to SaveContract.
    for (const TAllocationRow& r : SavedAllocation(db, true, ContractSplitModule, kept.TimestampId))
        if (!r.IsZero())
            kept.Shares.push_back({r.GroupId, r.Percent, r.Quantity, r.Summa, r.InUse});
    // Repaints the split cell, whose colour depends on ProjectSum.
    ShowLines();
    RecalcTotals();
    CheckProjectChoice();
}

// Keeps the rule that a contract has either one project or split lines, never both. Splits win:
// the contract's project is cleared and its box stays disabled until no line that is not deleted
// has a split sum.
void TfrmEditContract::CheckProjectChoice()
{
    const bool split = std::any_of(Contract.Lines.begin(), Contract.Lines.end(),
                                   [](const TContractLine& l) { return !l.Deleted && l.ProjectSum != 0; });
    if (split && Contract.ProjectId != 0) {
        Contract.ProjectId = 0;
        EditContractSelect(cmbProject, 0);
    }
    // NextField passes over a disabled box, so Enter then goes past the project as well.
    cmbProject->setEnabled(!split);
    const QSignalBlocker quiet(grdLines);
    for (int row = 0; row < grdLines->rowCount(); ++row)
        if (QTableWidgetItem* cell = grdLines->item(row, colSplit))
            cell->setText(Contract.ProjectId == 0 ? QStringLiteral("...") : QString());
}
