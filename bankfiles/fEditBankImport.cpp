/*
 * Settles one bank statement entry, either against a partner's open items plus a prepayment or by
 * account lines, and stores the result on closing. OpenEntry must run before the window is shown:
 * it loads the entry, makes the memory tables and picks SetUpDebts or SetUpOthers by EditMode.
 * Items and Lines hold the working state; grid signals change them, ShowItems or ShowLines redraws
 * the grid from them, and UpdateTotals works out the sums. FFilling marks changes made by the code
 * itself so that the signal handlers ignore them. btnCloseClick hands the state to StoreEntryDebts
 * or StoreEntryOthers and keeps the window open when storing fails.
 */
#include "bankfiles/fEditBankImport.h"

#include "platform/rtl/uConvert.h"

#include "app/fDialog.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uMainRoutines.h"
#include "bankfiles/uBankImport.h"
#include "ledger/fProjects.h"
#include "ledger/uProjectSplits.h"
#include "payments/uBankOpenItems.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uStoredDate.h"
#include "platform/ui/uDBLookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

const char* const EditBankImportForm = "BankImport";
// The part after the semicolon formats negative values, so the minus sign comes from the pattern
// itself.
const char* const EditBankImportTotals = "# ### ##0.00;-# ### ##0.00";

QString EditBankImportMoney(double value)
{
    return FormatFloat(QStringLiteral(",0.00;-,0.00"), value);
}

// A typed number; empty or unreadable text is 0.
double EditBankImportNumber(const QString& text)
{
    bool ok = false;
    const double value =
        QString(text).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// A new item is editable by default, so the flag is only ever taken away. The table that receives
// the cell through setItem owns it from then on.
QTableWidgetItem* EditBankImportCell(const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

TfrmEditBankImport::TfrmEditBankImport(QWidget* owner) : TForm(owner, QStringLiteral("frmEditBankImport"))
{
    SetCloseBoxAllowed(false);
    auto* layout = new QVBoxLayout(this);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    layout->addWidget(lblName);

    auto* partner = new QHBoxLayout;
    modeCustomerVendor = new QComboBox(this);
    modeCustomerVendor->setObjectName(QStringLiteral("modeCustomerVendor"));
    // The item data are the partner type values and equal the item positions. PartnerType reads
    // the position while the activated handler reads the data, so both must stay in step.
    modeCustomerVendor->addItem(QStringLiteral("Customer"), 0);
    modeCustomerVendor->addItem(QStringLiteral("Vendor or tax account"), 1);
    lookClient = new TDBLookupBox(this, QStringLiteral("lookClient"));
    lblPartner = new QLabel(this);
    lblPartner->setObjectName(QStringLiteral("lblPartner"));
    edtAmount = new QLineEdit(this);
    edtAmount->setObjectName(QStringLiteral("edtAmount"));
    edtAmount->setReadOnly(true);
    DebtFilterCheckBox = new QCheckBox(QStringLiteral("Show all debts"), this);
    DebtFilterCheckBox->setObjectName(QStringLiteral("DebtFilterCheckBox"));
    partner->addWidget(modeCustomerVendor);
    partner->addWidget(lookClient);
    partner->addWidget(lblPartner, 1);
    partner->addWidget(DebtFilterCheckBox);
    partner->addWidget(edtAmount);
    layout->addLayout(partner);

    Grid1 = new QTableWidget(0, 6, this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setHorizontalHeaderLabels({QStringLiteral("Partner"), QStringLiteral("Description"),
                                      QStringLiteral("Deadline"), QStringLiteral("Unpaid"),
                                      QStringLiteral("Amount"), QString()});
    layout->addWidget(Grid1, 1);

    auto* prepayment = new QHBoxLayout;
    edtEttemaks = new QLineEdit(this);
    edtEttemaks->setObjectName(QStringLiteral("edtEttemaks"));
    edtEttemaks->setMaxLength(100);
    lblEttemaks = new QLabel(QStringLiteral("(prepayment)"), this);
    lblEttemaks->setObjectName(QStringLiteral("lblEttemaks"));
    edtEttemaksSum = new QLineEdit(this);
    edtEttemaksSum->setObjectName(QStringLiteral("edtEttemaksSum"));
    prepayment->addWidget(edtEttemaks, 1);
    prepayment->addWidget(lblEttemaks);
    prepayment->addWidget(edtEttemaksSum);
    layout->addLayout(prepayment);

    auto* lines = new QHBoxLayout;
    Grid2 = new QTableWidget(0, 9, this);
    Grid2->setObjectName(QStringLiteral("Grid2"));
    Grid2->setHorizontalHeaderLabels(
        {QStringLiteral("Description"), QStringLiteral("Quantity"), QStringLiteral("Price"),
         QStringLiteral("Amount"), QStringLiteral("GL Account"), QStringLiteral("Declared"),
         QStringLiteral("Department"), QStringLiteral("C"), QStringLiteral("P")});
    auto* toolbar = new QVBoxLayout;
    btnInserNewRow = new QPushButton(QStringLiteral("Add"), this);
    btnInserNewRow->setObjectName(QStringLiteral("btnInserNewRow"));
    btnInserNewRow->setToolTip(QStringLiteral("Insert new row"));
    btnDelRow = new QPushButton(QStringLiteral("Delete"), this);
    btnDelRow->setObjectName(QStringLiteral("btnDelRow"));
    btnDelRow->setToolTip(QStringLiteral("Delete selected row"));
    toolbar->addWidget(btnInserNewRow);
    toolbar->addWidget(btnDelRow);
    toolbar->addStretch();
    lines->addWidget(Grid2, 1);
    lines->addLayout(toolbar);
    layout->addLayout(lines, 1);

    auto* bottom = new QHBoxLayout;
    edtTotal = new QLineEdit(this);
    edtTotal->setObjectName(QStringLiteral("edtTotal"));
    edtErinevus = new QLineEdit(this);
    edtErinevus->setObjectName(QStringLiteral("edtErinevus"));
    for (QLineEdit* edit : {edtTotal, edtErinevus}) {
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
    }
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    bottom->addWidget(edtTotal);
    bottom->addWidget(edtErinevus);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);

    // Owned by the window and without SQL until modeCustomerVendorPropertiesCloseUp gives it the
    // list for a partner type.
    FPartners = new TQuery(Data ? Data->database : nullptr, this);

    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnInserNewRow, &QPushButton::clicked, this, [this] { btnInserNewRowClick(); });
    connect(btnDelRow, &QPushButton::clicked, this, [this] { btnDelRowClick(Grid2->currentRow()); });
    // activated comes only from the user's choice, so the setCurrentIndex inside the handler does
    // not call it again. It also comes when the same type is chosen once more, which clears the
    // partner as a change would.
    connect(modeCustomerVendor, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        modeCustomerVendorPropertiesCloseUp(modeCustomerVendor->itemData(index).toInt());
    });
    lookClient->OnCloseUp = [this](TDBLookupBox*) { lookClientPropertiesCloseUp(); };
    // toggled also fires on setChecked. FFilling covers the single calls made by the code, and
    // FShowAllHandler keeps the handler off until SetUpDebts has finished.
    connect(DebtFilterCheckBox, &QCheckBox::toggled, this, [this](bool ticked) {
        if (FShowAllHandler && !FFilling)
            DebtFilterCheckBoxPropertiesEditValueChanged(ticked);
    });
    connect(edtEttemaksSum, &QLineEdit::editingFinished, this, [this] {
        if (!FFilling)
            edtEttemaksSumPropertiesValidate(EditBankImportNumber(edtEttemaksSum->text()));
    });
    // cellChanged fires for setItem as well as for typing and ticking, so without the FFilling
    // test each redraw would be taken for user input. The row test protects the index into Items.
    connect(Grid1, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (FFilling || row < 0 || row >= int(Items.size()))
            return;
        if (column == colAmount)
            View1SUMMAPropertiesValidate(row, EditBankImportNumber(Grid1->item(row, column)->text()));
        else if (column == colOk)
            View1OKPropertiesEditValueChanged(row, Grid1->item(row, column)->checkState() == Qt::Checked);
    });
    connect(Grid2, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (FFilling || row < 0 || row >= int(Lines.size()))
            return;
        const QString text = Grid2->item(row, column)->text();
        if (column == colQuantity)
            View2QUANTITYExit(row, EditBankImportNumber(text));
        else if (column == colPrice)
            View2PRICEExit(row, EditBankImportNumber(text));
        else if (column == colLineDescription)
            SetLineDescription(row, text);
        else if (column == colDeclared)
            SetLineDeclared(row, text);
        else if (column == colAccount || column == colDepartment) {
            // The user types a code but the line keeps an ID. An empty cell means ID 0, which
            // clears the choice; for accounts, parent accounts and the one with ID 1 are not
            // accepted.
            const bool account = column == colAccount;
            const QVariant id =
                text.trimmed().isEmpty() ? QVariant(0)
                : account ? Db().ExecuteScalar(QStringLiteral("select ID from ACCOUNTS where CODE = ? "
                                                              "and ISPARENT = 0 and ID <> 1"),
                                               {text.trimmed()})
                          : Db().ExecuteScalar(QStringLiteral("select ID from DIVISIONS where CODE = ?"),
                                               {text.trimmed()});
            if (!id.isValid()) {
                ShowLines(); // not in the list: the cell keeps its value
                return;
            }
            if (account)
                SetLineAccount(row, id.toInt());
            else
                SetLineDepartment(row, id.toInt());
        }
    });
    // The C and P cells are read-only and act as buttons: a click opens the split dialog for cost
    // centres or projects.
    connect(Grid2, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == colC || column == colP)
            SplitLine(row, column == colP);
    });
    AddHelpKey(this, [] { ShowHelpTopic(QStringLiteral("3")); });
    SetKeyPreview(true);
    // Enter on the type goes on to the partner; from the partner to the open items when they take it.
    SetEnterOrder({modeCustomerVendor, lookClient, Grid1});

    if (Data) {
        Data->TranslateForm(this, QLatin1String(EditBankImportForm));
        modeCustomerVendor->setItemText(0, T(QStringLiteral("Customer")));
        modeCustomerVendor->setItemText(1, T(QStringLiteral("Vendor or tax account")));
        SetPlacementFile(Data->PrivateFolder + QStringLiteral("forms2.ini"));
    }
    // The declaration date column is shown only for country code PL; without a Localization object
    // it stays hidden too.
    Grid2->setColumnHidden(colDeclared, !Localization || Localization->CountryCode() != QLatin1String("PL"));
    resize(780, 610);
    CreateForm();
}

TfrmEditBankImport::~TfrmEditBankImport()
{
    // An exception that leaves a destructor ends the program, so a failed drop is only logged.
    try {
        if (Data && Data->database)
            DropStatementEntryTables(*Data->database);
    } catch (const Exception& e) {
        // The memory tables go with the program in any case.
        qWarning("%s", qPrintable(e.Message()));
    }
}

QString TfrmEditBankImport::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QLatin1String(EditBankImportForm)) : text;
}

void TfrmEditBankImport::Say(const QString& text) const
{
    ShowInMessageWindow(text);
}

// Needs Data and its database to exist. The constructor and destructor test for them themselves;
// the methods that work on an entry rely on them.
TDatabase& TfrmEditBankImport::Db() const
{
    return *Data->database;
}

int TfrmEditBankImport::PartnerType() const
{
    return modeCustomerVendor->currentIndex() == 1 ? 1 : 0;
}

// 0 stands for no partner: SetPartner stores an empty key for it, and toInt turns that back into
// 0.
int TfrmEditBankImport::PartnerId() const
{
    return lookClient->KeyValue().toInt();
}

// Sets the key and the name label together. The name is read from CONTACTS and not from the pick
// list, so it also appears for a partner outside the chosen type's list. An ID of 0 or less clears
// both.
void TfrmEditBankImport::SetPartner(int partnerId)
{
    lookClient->SetKeyValue(partnerId > 0 ? QVariant(partnerId) : QVariant());
    lblPartner->setText(partnerId > 0
                            ? Db().ExecuteScalar(QStringLiteral("select Company from CONTACTS where "
                                                                "AutoInc = ?"),
                                                 {partnerId})
                                  .toString()
                                  .trimmed()
                            : QString());
}

void TfrmEditBankImport::SetPartnerEditable(bool editable)
{
    lookClient->SetReadOnly(!editable);
    modeCustomerVendor->setEnabled(editable);
}

// Counts the entry's stored detail rows: MODULEID 'W' marks account lines, other values the
// settlement of debts. Each mode counts the rows of the other one to decide whether the partner is
// locked. Only the comparison sign is put into the SQL text; the entry ID is bound.
int TfrmEditBankImport::CountStored(bool accountLines) const
{
    return Db()
        .ExecuteScalar(QStringLiteral("select count(ID) from BIMPORTDETAILS where BIMPORTID "
                                      "= ? and MODULEID %1 'W'")
                           .arg(accountLines ? QStringLiteral("=") : QStringLiteral("<>")),
                       {EntryId})
        .toInt();
}

// Resets the state left from the previous entry, since the same window is opened again and again.
// The order matters: type, then partner, then the mode's set-up, which reads both.
void TfrmEditBankImport::OpenEntry(int entryId, int editMode, const QString& caption)
{
    const auto rows =
        Db().ExecuteRows(QStringLiteral("select PARTNERNAME, DESCRIPTION, AMOUNT, BOOKINGDATE, "
                                        "PARTNERTYPE, CURRENCYID, COALESCE(PARTNERID, 0), "
                                        "TRXPRTRYCODE, TRXSUBFMLYCODE from BIMPORT where ID = ?"),
                         {entryId});
    // EntryId 0 marks that no entry is loaded; UpdateTotals then shows zeros instead of reading
    // the worklist.
    if (rows.empty()) {
        EntryId = 0;
        Say(T(QLatin1String(BankImportText::EntryGone)));
        return;
    }
    const QVariantList& e = rows[0];
    EntryId = entryId;
    EditMode = editMode == 1 ? 1 : 0;
    SetCaption(caption);
    FEntryDescription = e[1].toString();
    lblName->setText(EditMode == 0
                         ? e[0].toString() + QStringLiteral(" (") + FEntryDescription + QLatin1Char(')')
                         : e[0].toString());
    EntryAmount = e[2].toDouble();
    // One booking date serves two uses: EntryDate goes into the open item query, SplitDate to the
    // split dialog and to StoreEntryOthers.
    EntryDate = SplitDate = StoredDay(e[3]);
    edtAmount->setText(FormatFloat(QLatin1String(EditBankImportTotals), EntryAmount));
    // The type still selected from the previous entry is passed in along with the entry's own
    // value and amount.
    FPreviousType = EntryPartnerType(e[4], EntryAmount, PartnerType());
    // EntryId is already set here, but the window is not visible yet, so this call only switches
    // the pick list and returns before it clears the partner or loads items.
    modeCustomerVendorPropertiesCloseUp(FPreviousType);
    EntryCurrencyId = e[5].toInt();

    FShowAllHandler = false;
    // -1 matches no partner, not even the 0 for none, so the next comparison with PartnerId leads
    // to a load.
    LoadedPartnerId = -1;
    DebtsSum = OthersSum = EntryTotal = 0;
    Prepayment = 0;
    Stored = false;
    // Must come before the set-up, because the open items and pending splits are kept in the
    // memory tables while the window is in use. The destructor drops them.
    CreateStatementEntryTables(Db());
    SetPartner(e[6].toInt());
    if (EditMode == 0)
        SetUpDebts();
    else
        SetUpOthers(IsBankFee(e[7].toString(), e[8].toString()));
    UpdateTotals();
}

// Loads the partner's open items first and then lays the stored settlement over them. Once account
// lines are stored for the entry, the partner and type are locked, and the box for listing all
// debts is hidden.
void TfrmEditBankImport::SetUpDebts()
{
    Grid2->setVisible(false);
    Grid1->setVisible(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{DebtFilterCheckBox, lblEttemaks, edtEttemaks, edtEttemaksSum})
        w->setVisible(true);
    btnInserNewRow->setVisible(false);
    btnDelRow->setVisible(false);
    const int partner = PartnerId();
    LoadOpenItems();
    RestoreSettlement();
    const bool locked = CountStored(true) > 0;
    DebtFilterCheckBox->setVisible(!locked);
    SetPartnerEditable(!locked);
    SetPartner(partner);
    FFilling = true;
    // The box starts ticked only when there is no partner and nothing is locked, which is when the
    // list spans all partners. FFilling stops the change from reloading the list and losing the
    // restored amounts.
    DebtFilterCheckBox->setChecked(!locked && partner == 0);
    FFilling = false;
    FShowAllHandler = true;
    // Drawn once more because the partner column depends on the lock, which was set after the
    // items were loaded.
    ShowItems();
}

// Shows the stored account lines, or one default line if there are none. The partner is locked
// when debts of this entry are already settled, except for a bank fee.
void TfrmEditBankImport::SetUpOthers(bool fee)
{
    Grid1->setVisible(false);
    Grid2->setVisible(true);
    for (QWidget* w :
         std::initializer_list<QWidget*>{DebtFilterCheckBox, lblEttemaks, edtEttemaks, edtEttemaksSum})
        w->setVisible(false);
    btnInserNewRow->setVisible(true);
    btnDelRow->setVisible(true);
    Lines = ReadAccountLines(Db(), EntryId);
    const bool stored = !Lines.empty();
    if (!stored)
        Lines.push_back(DefaultAccountLine(Db(), {}, FEntryDescription));
    const bool settled = !fee && CountStored(false) > 0;
    // The user's preset partner for the type replaces the one OpenEntry set, but only when the
    // entry is no fee and neither part has stored rows. A setting of 0 leaves the entry without a
    // partner.
    if (!fee && !stored && !settled)
        SetPartner(Data->GetUserSettingOrZero(PartnerType() == 1 ? QStringLiteral("bankimport-vendor")
                                                                 : QStringLiteral("bankimport-customer"))
                       .toInt());
    SetPartnerEditable(!settled);
    ShowLines();
}

// Fills the partner list for type 0 or 1. Contacts with RELATIONTYPE 2 and the one with ID 1
// appear for both types. Because other values return at once, the type can be put straight into
// the SQL text.
void TfrmEditBankImport::modeCustomerVendorPropertiesCloseUp(int type)
{
    if (type != 0 && type != 1)
        return;
    LoadedPartnerId = -1;
    modeCustomerVendor->setCurrentIndex(type);
    FPartners->Close();
    FPartners->SetSQL(QStringLiteral("select AutoInc, CUSTOMERNO, Company from CONTACTS where "
                                     "RELATIONTYPE = %1 or "
                                     "RELATIONTYPE = 2 or AutoInc = 1 order by CUSTOMERNO")
                          .arg(type));
    FPartners->Open();
    lookClient->SetListSource(new TDataSource(FPartners, lookClient), QStringLiteral("AutoInc"),
                              QStringLiteral("CUSTOMERNO"));
    // While OpenEntry prepares the window, the partner is set separately and must not be cleared
    // here.
    if (EntryId == 0 || !isVisible())
        return;
    // A new type: every partner of it.
    SetPartner(0);
    if (EditMode == 0)
        LoadOpenItems();
}

void TfrmEditBankImport::lookClientPropertiesCloseUp()
{
    // The key is already chosen; setting it again brings the name label up to date.
    SetPartner(PartnerId());
    FFilling = true;
    // The tick follows the partner: none means all debts. Without FFilling, the box's handler
    // would clear the partner or empty the list.
    DebtFilterCheckBox->setChecked(PartnerId() == 0);
    FFilling = false;
    // Choosing the same partner again does not reload, so amounts already typed into the grid are
    // kept.
    if (EditMode == 0 && PartnerId() != LoadedPartnerId)
        LoadOpenItems();
    RecalcMessage(1);
}

// 1 comes from the partner choice and also moves the focus to the open items if they are visible;
// 2 comes from an amount edit and leaves the focus alone. Other values are ignored.
void TfrmEditBankImport::RecalcMessage(int lParam)
{
    if (lParam != 1 && lParam != 2)
        return;
    if (lParam == 1 && Grid1->isVisible())
        Grid1->setFocus();
    UpdateTotals();
}

void TfrmEditBankImport::UpdateTotals()
{
    // The prepayment counts as part of the settled debts: with a prepayment of 20 and items of 50
    // and 30, DebtsSum is 100.
    DebtsSum = Prepayment;
    for (const TEntryOpenItem& i : Items)
        DebtsSum += i.Summa;
    OthersSum = 0;
    for (const TStatementAccountLine& l : Lines)
        OthersSum += l.Summa;
    EntryTotal = EntryDifference = 0;
    if (EntryId != 0) {
        const auto rows =
            Db().ExecuteRows(QStringLiteral("select SUMMA1, SUMMA2 from BIMPORT where ID = ?"), {EntryId});
        // The part not being edited comes from the database: SUMMA2 while debts are edited, SUMMA1
        // while account lines are. The edited part comes from memory, so the difference follows
        // each change before anything is stored.
        const double other = rows.empty() ? 0 : rows[0][EditMode == 0 ? 1 : 0].toDouble();
        const TEntryTotals t =
            EntryTotals(PartnerType(), EntryAmount, other, EditMode == 0 ? DebtsSum : OthersSum);
        EntryTotal = t.Total;
        EntryDifference = t.Difference;
    }
    edtTotal->setText(FormatFloat(QLatin1String(EditBankImportTotals), EntryTotal));
    edtErinevus->setText(FormatFloat(QLatin1String(EditBankImportTotals), EntryDifference));
}

// Replaces Items as a whole, so references into it end here and amounts not written back by the
// caller are lost. Partner 0 asks for the items of all partners.
void TfrmEditBankImport::LoadOpenItems()
{
    TEntryOpenItemQuery q;
    q.PartnerId = PartnerId();
    q.PartnerType = PartnerType();
    q.Date = EntryDate;
    q.CurrencyId = EntryCurrencyId;
    q.EntryId = EntryId;
    q.ArchiveBatchCodeId = Data->GetUserSettingOrZero(QStringLiteral("archive-batchcodeid")).toInt();
    // The :: is needed: without it the name would resolve to this method, which takes no
    // arguments.
    Items = ::LoadOpenItems(Db(), q, [this](const QString& text) { return T(text); });
    LoadedPartnerId = q.PartnerId;
    ShowItems();
}

// Needs Items to be loaded already, since the stored amounts are put onto those rows. The
// prepayment and its text are replaced by the stored ones as well.
void TfrmEditBankImport::RestoreSettlement()
{
    const TEntryPrepayment p =
        ::RestoreSettlement(Db(), EntryId, Items, [this](const QString& text) { return T(text); });
    Prepayment = p.Amount;
    FFilling = true;
    edtEttemaks->setText(p.Description);
    edtEttemaksSum->setText(EditBankImportMoney(p.Amount));
    FFilling = false;
    ShowItems();
}

// Rebuilds the grid from Items. FFilling is cleared at the end and not put back to its earlier
// value, so a caller must finish its own guarded changes before calling this.
void TfrmEditBankImport::ShowItems()
{
    FFilling = true;
    Grid1->setRowCount(int(Items.size()));
    // The partner's name is of use only when items of several partners can be listed: with rows
    // present, no partner chosen and the choice not locked.
    Grid1->setColumnHidden(colPartner, Items.empty() || PartnerId() != 0 || lookClient->ReadOnly());
    Grid1->horizontalHeaderItem(colPartner)
        ->setText(
            T(PartnerType() == 0 ? QStringLiteral("Customer") : QStringLiteral("Vendors and tax accounts")));
    for (int row = 0; row < int(Items.size()); ++row) {
        const TEntryOpenItem& i = Items[std::size_t(row)];
        Grid1->setItem(row, colPartner, EditBankImportCell(i.PartnerName, false));
        Grid1->setItem(row, colDescription, EditBankImportCell(i.Description, false));
        Grid1->setItem(row, colDeadline,
                       EditBankImportCell(i.Deadline > 0 ? DateToStr(i.Deadline) : QString(), false));
        Grid1->setItem(row, colUnpaid, EditBankImportCell(EditBankImportMoney(i.Unpaid), false));
        Grid1->setItem(row, colAmount, EditBankImportCell(EditBankImportMoney(i.Summa), true));
        // The cell cannot be typed into but can be ticked; the text "X" in Ok is the ticked state.
        auto* tick = EditBankImportCell({}, false);
        tick->setFlags(tick->flags() | Qt::ItemIsUserCheckable);
        tick->setCheckState(i.Ok == QLatin1String("X") ? Qt::Checked : Qt::Unchecked);
        Grid1->setItem(row, colOk, tick);
    }
    FFilling = false;
}

// Rebuilds the grid from Lines, which also brings back the former value of a cell whose input was
// not accepted. As in ShowItems, FFilling is off afterwards.
void TfrmEditBankImport::ShowLines()
{
    FFilling = true;
    Grid2->setRowCount(int(Lines.size()));
    // ID 0 gives an empty cell, the same text that the cellChanged handler turns back into 0. The
    // table name comes from the literals below, so it can go into the SQL text.
    const auto code = [this](const char* table, int id) {
        return id > 0 ? Db().ExecuteScalar(
                                QStringLiteral("select CODE from %1 where ID = ?").arg(QLatin1String(table)),
                                {id})
                            .toString()
                            .trimmed()
                      : QString();
    };
    const QColor split(208, 248, 199);
    for (int row = 0; row < int(Lines.size()); ++row) {
        const TStatementAccountLine& l = Lines[std::size_t(row)];
        Grid2->setItem(row, colLineDescription, EditBankImportCell(l.Description, true));
        Grid2->setItem(row, colQuantity,
                       EditBankImportCell(FormatFloat(QStringLiteral(",0.000;-,0.000"), l.Quantity), true));
        Grid2->setItem(row, colPrice, EditBankImportCell(EditBankImportMoney(l.Price), true));
        Grid2->setItem(row, colLineAmount, EditBankImportCell(EditBankImportMoney(l.Summa), false));
        Grid2->setItem(row, colAccount, EditBankImportCell(code("ACCOUNTS", l.AccountId), true));
        Grid2->setItem(
            row, colDeclared,
            EditBankImportCell(l.DeclarationDate > 0 ? DateToStr(l.DeclarationDate) : QString(), true));
        Grid2->setItem(row, colDepartment, EditBankImportCell(code("DIVISIONS", l.DivisionId), true));
        auto* c = EditBankImportCell(QStringLiteral("C"), false);
        auto* p = EditBankImportCell(QStringLiteral("P"), false);
        // A coloured C or P cell tells the user that the line has an amount split over cost
        // centres or projects.
        if (l.ExpenseSum != 0)
            c->setBackground(split);
        if (l.ProjectSum != 0)
            p->setBackground(split);
        Grid2->setItem(row, colC, c);
        Grid2->setItem(row, colP, p);
    }
    // A column for departments, cost centres or projects is hidden while its table is empty, as
    // there would be nothing to choose.
    Grid2->setColumnHidden(colDepartment,
                           Db().ExecuteScalar(QStringLiteral("select count(*) from DIVISIONS")).toInt() == 0);
    Grid2->setColumnHidden(colC,
                           Db().ExecuteScalar(QStringLiteral("select count(*) from EXPENSES")).toInt() == 0);
    Grid2->setColumnHidden(colP,
                           Db().ExecuteScalar(QStringLiteral("select count(*) from PROJECTS")).toInt() == 0);
    FFilling = false;
}

void TfrmEditBankImport::AdoptItemPartner(int row)
{
    // Ticked in the every-partner list: the item's partner becomes the entry's,
    // and that partner's items are listed with this one still ticked. Nothing is
    // stored before Close.
    const TEntryOpenItem ticked = Items[std::size_t(row)];
    // The partner is set first because LoadOpenItems takes it from the lookup. The ticked item was
    // copied beforehand, as the load replaces Items.
    SetPartner(ticked.PartnerId);
    LoadOpenItems();
    RestoreSettlement();
    // The reloaded list may be in another order, so the item is found by its three keys and not by
    // row. Its values are laid over the restored ones and written to the memory table, which keeps
    // both in step.
    for (TEntryOpenItem& i : Items)
        if (i.PaidId == ticked.PaidId && i.ModuleId == ticked.ModuleId && i.BPaymentId == ticked.BPaymentId) {
            i.Summa = ticked.Summa;
            i.Unpaid = ticked.Unpaid;
            i.Ok = ticked.Ok;
            WriteOpenItemRow(Db(), i);
        }
    FFilling = true;
    DebtFilterCheckBox->setChecked(false);
    FFilling = false;
    ShowItems();
}

void TfrmEditBankImport::View1OKPropertiesEditValueChanged(int row, bool ticked)
{
    if (row < 0 || row >= int(Items.size()))
        return;
    TEntryOpenItem& i = Items[std::size_t(row)];
    // Worked out from OldUnpaid and not from the current Unpaid, so ticking and unticking again
    // does not add up.
    const TPaymentItemSettled s = TickPaymentItem(i.OldUnpaid, ticked);
    i.Summa = s.Summa;
    i.Unpaid = s.Unpaid;
    i.Ok = s.Ok;
    WriteOpenItemRow(Db(), i);
    // Adopting reloads Items, so the reference i must not be used after this point.
    if (ticked && PartnerId() == 0 && !lookClient->ReadOnly())
        AdoptItemPartner(row);
    else
        ShowItems();
    UpdateTotals();
}

void TfrmEditBankImport::View1SUMMAPropertiesValidate(int row, double amount)
{
    if (row < 0 || row >= int(Items.size()))
        return;
    TEntryOpenItem& i = Items[std::size_t(row)];
    // All refusals are shown, each with the item's description. With at least one, neither the
    // item nor its memory row changes.
    const QStringList refusals = SettlementAmountRefusals(i.OldUnpaid, amount);
    for (const QString& refusal : refusals)
        Say(i.Description + QLatin1Char(' ') + T(refusal));
    if (!refusals.isEmpty()) {
        ShowItems(); // the cell keeps its previous value
        return;
    }
    const TPaymentItemSettled s = SettlePaymentItem(i.OldUnpaid, amount);
    i.Summa = s.Summa;
    i.Unpaid = s.Unpaid;
    i.Ok = s.Ok;
    WriteOpenItemRow(Db(), i);
    // An amount that leaves the item marked has the same effect as a tick: with no partner chosen,
    // the item's partner is taken over.
    if (i.Ok == QLatin1String("X") && PartnerId() == 0)
        AdoptItemPartner(row);
    else
        ShowItems();
    RecalcMessage(2);
}

// A refused amount sets the prepayment to 0 instead of keeping the former one; an accepted amount
// is rounded to cents. Either way the field is rewritten, so it shows the value that counts.
void TfrmEditBankImport::edtEttemaksSumPropertiesValidate(double amount)
{
    if (const char* refusal = PrepaymentRefusal(PartnerType(), EntryAmount, amount)) {
        Prepayment = 0;
        Say(T(QLatin1String(refusal)));
    } else {
        Prepayment = TData::RoundCents(amount);
    }
    FFilling = true;
    edtEttemaksSum->setText(EditBankImportMoney(Prepayment));
    FFilling = false;
    UpdateTotals();
}

// Ticking drops the partner, unlocks the choice and lists the items of all partners. Unticking
// empties the list and waits for a partner to be chosen.
void TfrmEditBankImport::DebtFilterCheckBoxPropertiesEditValueChanged(bool ticked)
{
    if (ticked) {
        SetPartner(0);
        SetPartnerEditable(true);
        LoadOpenItems();
    } else {
        Items.clear();
        // The memory table is emptied together with Items, so no rows of the former list stay
        // behind.
        Db().Execute(QStringLiteral("delete from memory.TEMP_BIMPORT"));
        ShowItems();
    }
    UpdateTotals();
}

void TfrmEditBankImport::btnInserNewRowClick()
{
    // The existing lines are passed along as the basis for the new one, which is added at the end;
    // the cursor then goes to its description.
    Lines.push_back(DefaultAccountLine(Db(), Lines, FEntryDescription));
    ShowLines();
    Grid2->setCurrentCell(int(Lines.size()) - 1, colLineDescription);
    Grid2->setFocus();
}

void TfrmEditBankImport::btnDelRowClick(int row)
{
    // The toolbar passes the grid's current row, which is -1 when no cell is current.
    if (row < 0 || row >= int(Lines.size()))
        return;
    Grid2->setFocus();
    // 1 is the first button, Delete; any other answer leaves the line in place.
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected record?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    // The line's pending splits go now; its stored row and splits go with the
    // next Close.
    ForgetLineSplits(Db(), SplitModule::BankStatement, Lines[std::size_t(row)].TimestampId);
    Lines.erase(Lines.begin() + row);
    if (Lines.empty())
        SetPartnerEditable(true);
    ShowLines();
    UpdateTotals();
}

// Takes the new quantity with the line's present price and keeps the quantity and amount that
// AccountLineAmount returns. The row must be valid: the grid's handler tests it, this method does
// not.
void TfrmEditBankImport::View2QUANTITYExit(int row, double quantity)
{
    TStatementAccountLine& l = Lines[std::size_t(row)];
    const TAccountLineAmount a = AccountLineAmount(quantity, l.Price);
    l.Quantity = a.Quantity;
    l.Summa = a.Summa;
    ShowLines();
    UpdateTotals();
}

// The counterpart for the price: the quantity stays, and price and amount are replaced. The same
// precondition on the row holds.
void TfrmEditBankImport::View2PRICEExit(int row, double price)
{
    TStatementAccountLine& l = Lines[std::size_t(row)];
    const TAccountLineAmount a = AccountLineAmount(l.Quantity, price);
    l.Price = a.Price;
    l.Summa = a.Summa;
    ShowLines();
    UpdateTotals();
}

void TfrmEditBankImport::SetLineAccount(int row, int accountId)
{
    Lines[std::size_t(row)].AccountId = accountId;
    ShowLines();
}

void TfrmEditBankImport::SetLineDepartment(int row, int divisionId)
{
    Lines[std::size_t(row)].DivisionId = divisionId;
    ShowLines();
}

void TfrmEditBankImport::SetLineDeclared(int row, const QString& text)
{
    // Stored with the line, so a typed declaration date is not lost at Close; an empty cell clears
    // it, a text that is no date leaves the date it had.
    TDateTime day = 0;
    if (!text.trimmed().isEmpty() && !TryStrToDate(text.trimmed(), day))
        day = Lines[std::size_t(row)].DeclarationDate;
    Lines[std::size_t(row)].DeclarationDate = day;
    ShowLines();
}

// No redraw is needed, because the cell already shows the typed text.
void TfrmEditBankImport::SetLineDescription(int row, const QString& text)
{
    Lines[std::size_t(row)].Description = text;
}

void TfrmEditBankImport::SplitLine(int row, bool projectMode)
{
    if (row < 0 || row >= int(Lines.size()))
        return;
    if (Db().ExecuteScalar(QStringLiteral("select count(*) from %1")
                               .arg(projectMode ? QStringLiteral("PROJECTS") : QStringLiteral("EXPENSES")))
            .toInt() == 0) {
        Say(T(QLatin1String(projectMode ? SplitText::NoProjects : SplitText::NoCostCenters)));
        return;
    }
    // The reference stays in use after the dialog returns, so nothing may add or remove lines
    // while it is open.
    TStatementAccountLine& l = Lines[std::size_t(row)];
    TfrmProjects dialog(this);
    dialog.ShowAllocation(projectMode, SplitModule::BankStatement,
                          SplitDialogAmount(EntryAmount, PartnerType(), projectMode, l.Summa), l.Quantity,
                          l.Description, l.TimestampId, l.TimestampId, SplitDate);
    dialog.ShowModal();
    // Without a save in the dialog, the line keeps its earlier split sum and colour.
    if (!dialog.Saved)
        return;
    (projectMode ? l.ProjectSum : l.ExpenseSum) = dialog.AmountTotal();
    ShowLines();
}

// Stores the part belonging to EditMode and then closes. There is no way out that discards: Escape
// comes here as well.
void TfrmEditBankImport::btnCloseClick()
{
    UpdateTotals();
    TEntryStoreOutcome outcome;
    try {
        if (EditMode == 0)
            outcome = StoreEntryDebts(
                Db(), {EntryId, PartnerType(), PartnerId(), Items, Prepayment, edtEttemaks->text()});
        else
            outcome =
                StoreEntryOthers(Db(), {EntryId, PartnerType(), PartnerId(), EntryAmount, SplitDate, Lines});
    } catch (const Exception& e) {
        // Nothing was stored: the window stays open with what it shows.
        Say(e.Message());
        return;
    }
    if (!outcome.Refusal.isEmpty()) {
        Say(T(outcome.Refusal));
        // An entry gone from the worklist cannot be stored any more: the window closes.
        if (outcome.Refusal != QLatin1String(BankImportText::EntryGone))
            return;
    } else {
        Stored = true;
        // The stored lines' identifiers are taken over by position, up to the shorter of the two
        // lists. The splits of a line are looked up by this value.
        for (size_t i = 0; i < outcome.TimestampIds.size() && i < Lines.size(); ++i)
            Lines[i].TimestampId = outcome.TimestampIds[i];
    }
    Close();
}

// Escape, F10 and Ctrl+S all do the same as the Close button, so each of them stores. The key is
// marked as handled first, so that it is not processed further.
void TfrmEditBankImport::FormKeyDown(QKeyEvent* key, bool& handled)
{
    const bool save =
        key->key() == Qt::Key_F10 || (key->key() == Qt::Key_S && (key->modifiers() & Qt::ControlModifier));
    if (key->key() == Qt::Key_Escape || save) {
        handled = true;
        btnCloseClick();
    }
}

void TfrmEditBankImport::FormClose(TCloseAction& action)
{
    // The window is hidden and not destroyed, because its owner opens it again for the next entry.
    action = TCloseAction::caHide;
    // Both are reset so that the next opening starts without a loaded partner and with the box's
    // handler off.
    LoadedPartnerId = -1;
    FShowAllHandler = false;
}
