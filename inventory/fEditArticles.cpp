/*
 * Runs the card of one item or service: a list of texts goes in, the user edits the fields, and a
 * checked list of texts comes out. SetAccountIds fills the fields with the type's signals blocked,
 * FormShow then applies the mode the card was opened from, and from there a change of type or of
 * Active In sets captions, defaults and what is enabled. OK gathers the fields, has them checked
 * and sets Values and Saved when the check passes. The item itself is stored by the caller, who
 * sets up the card before showing it and may show it again after a failed write.
 */
#include "inventory/fEditArticles.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/frames/fRegisterBase.h"
#include "app/uData.h"
#include "app/uFieldChecks.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uQuickAdd.h"
#include "app/uSettings.h"
#include "inventory/uStockTables.h"
#include "ledger/fAccountsTable.h"
#include "ledger/uAccounts.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "app/uMainRoutines.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char* const EditArticlesSection = "Articles";

TDatabase* EditArticlesDb()
{
    return Data ? Data->database : nullptr;
}

} // namespace

TfrmEditArticles::TfrmEditArticles(QWidget* owner)
    : TRegisterCard(owner, QStringLiteral("frmEditArticles"), EditArticlesSection)
{
    SetCaption(T(QStringLiteral("Item / Service Detail")));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    outer->addLayout(top);
    const auto line = [this](QLineEdit*& e, const char* name, int length = 0) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (length)
            e->setMaxLength(length);
        return e;
    };
    const auto combo = [this](QComboBox*& c, const char* name) {
        c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    top->addRow(T(QStringLiteral("Code:")), line(edtCode, "edtCode", 8));
    top->addRow(T(QStringLiteral("Name:")), line(edtName, "edtName", 100));
    top->addRow(T(QStringLiteral("Type:")), combo(edtType, "edtType"));
    top->addRow(T(QStringLiteral("Active In:")), combo(edtActiveIn, "edtActiveIn"));
    // The id goes along as item data, which is what Id and SetId work with; an entry's position in
    // the list means nothing.
    for (const TItemChoice& c : ItemTypeChoices)
        edtType->addItem(T(QLatin1String(c.Text)), c.Id);
    for (const TItemChoice& c : ItemActiveInChoices)
        edtActiveIn->addItem(T(QLatin1String(c.Text)), c.Id);

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    outer->addWidget(pcMain);
    auto* general = new QWidget(pcMain);
    general->setObjectName(QStringLiteral("tsGeneral"));
    auto* g = new QFormLayout(general);
    g->addRow(T(QStringLiteral("Unit:")), line(edtUnit, "edtUnit", 8));
    g->addRow(T(QStringLiteral("Sales Price:")), line(edtSalesPrice, "edtSalesPrice"));
    g->addRow(T(QStringLiteral("Last Purchase Price:")), line(edtPurchasePrice, "edtPurchasePrice"));
    g->addRow(T(QStringLiteral("Sales Account:")), combo(edtSalesAccount, "edtSalesAccount"));
    lblCostAccount = new QLabel(T(QStringLiteral("Cost Account:")), general);
    lblCostAccount->setObjectName(QStringLiteral("lblCostAccount"));
    g->addRow(lblCostAccount, combo(edtCostAccount, "edtCostAccount"));
    lblCostOfSalesAccount = new QLabel(T(QStringLiteral("Inventory Cost Account:")), general);
    lblCostOfSalesAccount->setObjectName(QStringLiteral("lblCostOfSalesAccount"));
    g->addRow(lblCostOfSalesAccount, combo(edtCostOfSalesAccount, "edtCostOfSalesAccount"));
    g->addRow(T(QStringLiteral("VAT:")), combo(edtVat, "edtVat"));
    pcMain->addTab(general, T(QStringLiteral("General Info")));
    auto* additional = new QWidget(pcMain);
    additional->setObjectName(QStringLiteral("tsAdditional"));
    auto* a = new QFormLayout(additional);
    a->addRow(T(QStringLiteral("Unit Cost:")), line(edtStockPrice, "edtStockPrice"));
    a->addRow(T(QStringLiteral("Quantity in Hand:")), line(edtStockQuantity, "edtStockQuantity"));
    a->addRow(T(QStringLiteral("Inventory Value:")), line(edtStockTotal, "edtStockTotal"));
    edtRate = new QDoubleSpinBox(additional);
    edtRate->setObjectName(QStringLiteral("edtRate"));
    // The box itself holds the rate to this range and to three decimals: 12.34567 becomes 12.346
    // and 120 becomes 100.
    edtRate->setRange(0, 100);
    edtRate->setDecimals(3);
    a->addRow(T(QStringLiteral("Discount Rate (%):")), edtRate);
    a->addRow(T(QStringLiteral("Item Group:")), combo(edtGroup, "edtGroup"));
    a->addRow(T(QStringLiteral("Costing Method:")), combo(edtMethod, "edtMethod"));
    // The blank entry carries id 0, so an item without a costing method still has a value here and
    // is not an empty field.
    edtMethod->addItem(QStringLiteral(" "), 0);
    edtMethod->addItem(T(QStringLiteral("Average")), 2);
    a->addRow(T(QStringLiteral("Balance date:")), line(edtBalanceDate, "edtBalanceDate"));
    a->addRow(T(QStringLiteral("Balance quantity:")), line(edtBalanceQuantity, "edtBalanceQuantity"));
    a->addRow(T(QStringLiteral("Balance sum:")), line(edtBalanceSum, "edtBalanceSum"));
    pcMain->addTab(additional, T(QStringLiteral("Additional Info")));

    // The look-ups: posting accounts but the reserved one and the period's profit account, the VAT
    // rates and the item groups.
    for (QComboBox* box : {edtSalesAccount, edtCostAccount, edtCostOfSalesAccount})
        FillAccounts(box, QVariant());
    // The VAT list's one blank entry is id 0, "not chosen": a new card's unset VAT shows it (and no
    // second blank), and choosing it is refused at Save.
    FillChoice(edtVat, QStringLiteral("SELECT ID, CODE, NAME FROM TAXES ORDER BY CODE"), {}, 0);
    FillChoice(edtGroup, QStringLiteral("SELECT ID, CODE, INFO FROM GROUPS WHERE TYPEID = 3 ORDER BY CODE"),
               {}, 0);

    const auto help = [] { ::ShowHelpTopic(QStringLiteral("66")); };
    outer->addLayout(AddButtonRow(help));
    SetFieldOrder({edtCode, edtName, edtType, edtActiveIn, edtUnit, edtSalesPrice, edtPurchasePrice,
                   edtSalesAccount, edtCostAccount, edtCostOfSalesAccount, edtVat, edtMethod, edtRate,
                   edtGroup});
    // The signals are connected after the lists are filled, so that filling them runs no rule.
    // currentIndexChanged also comes when code changes the choice, activated only when the user
    // picks; the proposal of a sales account and FSalesChosen rely on that difference.
    connect(edtType, &QComboBox::currentIndexChanged, this, [this] { edtTypePropertiesChange(); });
    connect(edtType, &QComboBox::activated, this, [this] { edtTypeChosen(); });
    connect(edtSalesAccount, &QComboBox::activated, this, [this] { FSalesChosen = true; });
    connect(edtActiveIn, &QComboBox::currentIndexChanged, this, [this] { edtActiveInPropertiesChange(); });
    // textEdited comes for typing only, so the setText below does not call this again. setText
    // moves the cursor to the end, hence it is put back where the user was typing.
    connect(edtCode, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text.contains(QLatin1Char('\''))) {
            const int at = edtCode->cursorPosition();
            edtCode->setText(NormaliseItemCode(text));
            edtCode->setCursorPosition(at);
        }
    });
    connect(edtSalesPrice, &QLineEdit::editingFinished, this,
            [this] { PriceLeft(edtSalesPrice, "Sales Price:", NormaliseSalesPrice); });
    connect(edtPurchasePrice, &QLineEdit::editingFinished, this,
            [this] { PriceLeft(edtPurchasePrice, "Last Purchase Price:", NormalisePurchasePrice); });
    if (Data)
        Data->TranslateForm(this, QLatin1String(EditArticlesSection));
    ApplyPanelColors(this);
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms.ini"));
    CreateForm();
}

TfrmEditArticles::~TfrmEditArticles() = default;

void TfrmEditArticles::SetId(QComboBox* box, const std::optional<int>& id)
{
    // No id selects the entry without data; if the list has none, findData gives -1 and the box
    // shows nothing selected.
    if (!id) {
        box->setCurrentIndex(box->findData(QVariant()));
        return;
    }
    // Id 0 (a default never set) names nothing: it shows blank, yet stays 0 and is no empty field.
    if (*id == 0 && box->findData(0) < 0)
        box->addItem(QString(), 0);
    SelectId(box, *id);
}

void TfrmEditArticles::MoveOnFrom(QWidget* from)
{
    QWidget* next = NextField(from);
    if (!next)
        return;
    // A field on the other tab cannot be seen until its page is in front, so the page comes before
    // the focus. A field above the tabs is on no page and leaves the tab as it is.
    for (int page = 0; page < pcMain->count(); ++page)
        if (pcMain->widget(page)->isAncestorOf(next))
            pcMain->setCurrentIndex(page);
    next->setFocus();
}

// Tells an empty field (no value) from id 0, which is a value. Code that needs a plain number adds
// value_or(0) and so treats both alike.
std::optional<int> TfrmEditArticles::Id(const QComboBox* box)
{
    const QVariant v = box->currentData();
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toInt();
}

TItemCardRow TfrmEditArticles::Row() const
{
    TItemCardRow r;
    r.SalesAccount = Id(edtSalesAccount);
    r.CostAccount = Id(edtCostAccount);
    r.Vat = Id(edtVat);
    r.Type = Id(edtType);
    r.Method = Id(edtMethod);
    r.CostOfSalesAccount = Id(edtCostOfSalesAccount);
    r.ActiveIn = Id(edtActiveIn);
    r.Group = Id(edtGroup);
    r.Rate = edtRate->value();
    return r;
}

void TfrmEditArticles::SetAccountIds(const QStringList& values)
{
    namespace P = ItemCardText;
    const TItemCardRow r = ItemCardRowOf(values);
    // No layout rule runs while the row is filled.
    const QSignalBlocker type(edtType), activeIn(edtActiveIn);
    SetId(edtSalesAccount, r.SalesAccount);
    SetId(edtCostAccount, r.CostAccount);
    SetId(edtVat, r.Vat);
    SetId(edtType, r.Type);
    SetId(edtMethod, r.Method);
    SetId(edtCostOfSalesAccount, r.CostOfSalesAccount);
    SetId(edtActiveIn, r.ActiveIn);
    SetId(edtGroup, r.Group.value_or(0));
    edtRate->setValue(r.Rate.value_or(0));
    // Values keeps the length of the list but holds no texts, except the two account ids that
    // SetTypeCaptions looks up by type. The list passed in must therefore not be the card's own
    // Values.
    Values = QStringList(values.size(), QString());
    for (int p : {int(P::LossAccountId), int(P::InventoryAccountId)})
        if (p < values.size())
            Values[p] = values[p];
    SetCaption(values.value(P::Caption));
    edtName->setText(values.value(P::Name));
    edtUnit->setText(values.value(P::Unit));
    edtSalesPrice->setText(values.value(P::SalesPrice));
    edtPurchasePrice->setText(values.value(P::LastPurchasePrice));
    edtStockPrice->setText(values.value(P::StockPrice));
    edtStockTotal->setText(values.value(P::StockTotal));
    edtBalanceDate->setText(values.value(P::BalanceDate));
    edtStockQuantity->setText(values.value(P::StockQuantity));
    edtBalanceQuantity->setText(values.value(P::BalanceQuantity));
    edtBalanceSum->setText(values.value(P::BalanceSum));
    FItemId = values.value(P::Kept).toInt();
    // The account before any choice of type. edtTypeChosen starts from it each time, so going from
    // one type to another and back does not build on an earlier proposal.
    FSalesProposal = r.SalesAccount;
    FSalesChosen = false;
    edtCode->setText(values.value(P::Code));
    Saved = false;
}

// The order matters: type and Active In first, then the captions, then what is enabled, and last
// the sales account, since edtTypeChosen leaves a disabled field alone.
void TfrmEditArticles::FormShow()
{
    TItemCardRow r = Row();
    ApplyOpenedFrom(r, OpenedFrom);
    {
        // Only type and Active In are taken back from the row. Their handlers stay quiet while
        // both are set, and the code after this block runs the rules itself.
        const QSignalBlocker type(edtType), activeIn(edtActiveIn);
        SetId(edtActiveIn, r.ActiveIn);
        SetId(edtType, r.Type);
    }
    // Opened from mode 2 the type's whole rule runs, stock defaults included; otherwise just the
    // captions, so the method and the cost of sales account stay as loaded.
    if (OpenedFrom == 2)
        edtTypePropertiesChange();
    else
        SetTypeCaptions();
    for (QLineEdit* e : {edtStockPrice, edtStockQuantity, edtStockTotal, edtBalanceDate, edtBalanceQuantity,
                         edtBalanceSum}) {
        e->setEnabled(true);
        e->setReadOnly(false);
    }
    edtActiveInPropertiesChange();
    // A new card opened as an Inventory Item (from the stock list) gets no services' proposal either;
    // a card shown again after its write failed keeps what the user typed.
    if (!FOpenedOnce)
        edtTypeChosen();
    FOpenedOnce = true;
    // Read after the mode has been applied, so it is the type the user sees at this opening, which
    // may differ from the loaded list.
    FTypeAtOpening = Id(edtType).value_or(0);
    // A disabled field cannot take the focus, so Active In gets it when the code is locked.
    if (edtCode->isEnabled())
        edtCode->setFocus();
    else
        edtActiveIn->setFocus();
}

void TfrmEditArticles::SetTypeCaptions()
{
    const int type = Id(edtType).value_or(0);
    const TItemCardLayout layout = ItemCardLayout(type);
    // Hidden fields keep their contents, and Row and btnOKClick still read them.
    for (QWidget* w : {static_cast<QWidget*>(edtMethod), static_cast<QWidget*>(edtStockPrice),
                       static_cast<QWidget*>(edtStockQuantity), static_cast<QWidget*>(edtStockTotal),
                       static_cast<QWidget*>(edtCostOfSalesAccount),
                       static_cast<QWidget*>(lblCostOfSalesAccount), static_cast<QWidget*>(edtBalanceDate),
                       static_cast<QWidget*>(edtBalanceQuantity), static_cast<QWidget*>(edtBalanceSum)})
        w->setVisible(layout.StockFields);
    lblCostAccount->setText(T(QLatin1String(layout.CostAccountCaption)));
    if (layout.StockFields)
        pcMain->setCurrentIndex(0);
    // One field stands for two stored accounts, so a change of type can swap the id shown for the
    // other one kept in Values. When there is no answer, the account on the card stays.
    if (const std::optional<int> account = CostFieldAccount(type, Values))
        SetId(edtCostAccount, account);
}

void TfrmEditArticles::SetStockDefaults()
{
    TItemCardRow r = Row();
    int defaultAccount = 0;
    // The user setting holds the default account as text; without a database the account stays 0.
    if (TDatabase* db = EditArticlesDb())
        TryStrToInt(GetUserSetting(*db, QStringLiteral("default-accounts-14")).trimmed(), defaultAccount);
    ::SetStockDefaults(r, defaultAccount);
    SetId(edtMethod, r.Method);
    SetId(edtCostOfSalesAccount, r.CostOfSalesAccount);
}

void TfrmEditArticles::SetTypeLocked(bool locked)
{
    // Remembered as well as applied, because edtActiveInPropertiesChange sets the type's enabled
    // state anew each time it runs.
    FTypeLocked = locked;
    edtType->setEnabled(!locked);
}

void TfrmEditArticles::SetMethodLocked(bool locked)
{
    // No flag is kept for this lock, as edtActiveInPropertiesChange does not touch the method.
    edtMethod->setEnabled(!locked);
}

void TfrmEditArticles::edtTypePropertiesChange()
{
    SetTypeCaptions();
    SetStockDefaults();
    edtActiveInPropertiesChange();
}

// Qt sends currentIndexChanged before activated, so after a pick by the user the enabled state
// tested here is already that of the new type.
void TfrmEditArticles::edtTypeChosen()
{
    // A stored item's account was chosen when it was saved; a field the user cannot reach keeps its
    // value (Active In "Bills" makes no sales).
    if (lisamine != QLatin1String("yes") || FSalesChosen || !edtSalesAccount->isEnabled())
        return;
    SetId(edtSalesAccount, SalesAccountForType(Id(edtType).value_or(0), FSalesProposal));
}

void TfrmEditArticles::edtActiveInPropertiesChange()
{
    const TItemCardEnabled e = ItemCardEnabled(Id(edtActiveIn).value_or(0), Id(edtType).value_or(0),
                                               lisamine == QLatin1String("yes"));
    edtCode->setEnabled(e.Code);
    edtName->setEnabled(e.Name);
    // An edit of a costed stock item keeps its type locked whatever Active In says.
    edtType->setEnabled((e.Type || lisamine != QLatin1String("yes")) && !FTypeLocked &&
                        Id(edtActiveIn) != ArticleActiveIn::Inactive);
    edtUnit->setEnabled(e.Unit);
    edtSalesPrice->setEnabled(e.SalesPrice);
    edtPurchasePrice->setEnabled(e.PurchasePrice);
    edtSalesAccount->setEnabled(e.SalesAccount);
    edtCostAccount->setEnabled(e.CostAccount);
    // A box with nothing chosen is not equal to Inactive, so this test does not disable the field
    // then.
    edtCostOfSalesAccount->setEnabled(e.CostOfSalesAccount && Id(edtActiveIn) != ArticleActiveIn::Inactive);
    edtVat->setEnabled(e.Vat);
    edtRate->setEnabled(e.Rate);
    edtGroup->setEnabled(e.Group);
}

void TfrmEditArticles::NormaliseInput()
{
    edtSalesPrice->setText(NormaliseSalesPrice(edtSalesPrice->text()));
    edtPurchasePrice->setText(NormalisePurchasePrice(edtPurchasePrice->text()));
    edtRate->setValue(NormaliseDiscountRate(FloatToStr(edtRate->value())));
}

void TfrmEditArticles::PriceLeft(QLineEdit* edit, const char* caption, QString (*normalise)(const QString&))
{
    // The check runs on the text as typed, before normalising could change it, so the message is
    // about the user's own input.
    const QString refusal = ItemCardPriceRefusal(edit->text(), T(QLatin1String(caption)),
                                                 [this](const QString& text) { return T(text); });
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(refusal); // the text stays as typed, for the user to mend
        return;
    }
    edit->setText(normalise(edit->text()));
}

// Each refusal below returns with the card open and Saved still false; Passed is the step that
// goes on to the storing of Values.
void TfrmEditArticles::btnOKClick()
{
    TDatabase* db = EditArticlesDb();
    if (!db)
        return;
    TItemCardInput in;
    in.Code = edtCode->text();
    in.Name = edtName->text();
    in.Unit = edtUnit->text();
    in.SalesPrice = edtSalesPrice->text();
    in.PurchasePrice = edtPurchasePrice->text();
    in.StockPrice = edtStockPrice->text();
    in.StockQuantity = edtStockQuantity->text();
    in.StockTotal = edtStockTotal->text();
    in.BalanceQuantity = edtBalanceQuantity->text();
    in.BalanceSum = edtBalanceSum->text();
    in.Row = Row();
    in.ItemId = FItemId;
    in.IsNew = lisamine == QLatin1String("yes");
    in.TypeAtOpening = FTypeAtOpening;
    in.Country = Localization ? Localization->CountryCode() : QString();
    // A stock item is judged by its cost of sales account, other types by their cost account; the
    // check is told whether the user can reach that field.
    in.DeclarationFieldEnabled = in.Row.Type == ArticleType::Inventory ? edtCostOfSalesAccount->isEnabled()
                                                                       : edtCostAccount->isEnabled();
    const TItemCardCheck check = CheckItemCard(*db, in);
    switch (check.Step) {
    case TItemCardStep::Passed:
        break;
    case TItemCardStep::NumericText:
        CheckNumericText(QString(), T(check.Text));
        return;
    case TItemCardStep::EmptyField: {
        // The message names the fields still empty, so that the user need not search the card.
        QStringList empty;
        for (const auto& [edit, caption] :
             {std::pair{edtCode, "Code:"}, std::pair{edtName, "Name:"}, std::pair{edtUnit, "Unit:"}})
            if (edit->text().isEmpty()) {
                QString shown = T(QLatin1String(caption));
                // The captions are those of the form, with their colon: with code and unit empty,
                // the untranslated message ends in ": Code, Unit".
                if (shown.endsWith(QLatin1Char(':')))
                    shown.chop(1);
                empty << shown;
            }
        ShowInMessageWindow(
            TranslateMain(QStringLiteral("Some of the required fields are still empty. Can not save")) +
            QStringLiteral(": ") + empty.join(QStringLiteral(", ")));
        return;
    }
    case TItemCardStep::Message:
        // The money account refusal is shown as it comes; the other messages go through T first.
        ShowInMessageWindow(check.Text == QLatin1String(ItemCardRefusal::MoneyAccount) ? check.Text
                                                                                       : T(check.Text));
        return;
    case TItemCardStep::Declaration:
        ShowInMessageWindow(T(check.Text));
        // What is lacking belongs to the account, not to the item, so the account's own card is
        // opened where there is one to open. The item is not stored afterwards: OK has to be
        // pressed again, which runs the whole check anew.
        if (check.AccountId != 0 && AccountCardRunner()) {
            TAccountCardRequest request;
            request.Values = LoadAccount(*db, check.AccountId);
            request.Adding = false;
            request.Write = [db](const TAccountValues& values) { SaveAccount(*db, values); };
            AccountCardRunner()(request);
            if (Data && Data->tblAccounts && Data->tblAccounts->Active())
                Data->tblAccounts->Refresh();
        }
        return;
    }
    SetId(edtMethod, in.Row.Method);
    // The old Values go in as well, since they hold the two account ids kept from loading, while
    // the card shows one of them at a time.
    Values = StoreItemCard(in, Values);
    // Set before the dialog closes, because the caller reads Saved and Values as soon as ShowModal
    // returns.
    Saved = true;
    CloseDialog(*this, mrOk);
}
