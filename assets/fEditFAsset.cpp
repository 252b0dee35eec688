/*
 * Builds the fixed-asset card, fills it from an asset or from a line of a run, and turns the
 * fields back into values. LoadAsset and LoadRunLine set FMode and go through ShowCard, which
 * keeps the loaded records and the opening cost and dates. Values and RunLine then lay the fields
 * over those records. btnOKClick compares them with the opening figures and repeats check,
 * question and answer until the card is refused, stopped or accepted. FMode has to be set before
 * ShowCard, because it decides which fields and pages are open, and FMayClose has to be raised
 * before CloseDialog, or FormCloseQuery keeps the card open.
 */
#include "assets/fEditFAsset.h"

#include "app/fDialog.h"
#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "app/frames/fRegisterBase.h"
#include "assets/fFAssetGroups.h"
#include "assets/uAssetGroups.h"
#include "ledger/uDivisions.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "app/uMainRoutines.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char* const EditFAssetSection = "AmortEdit";
// btnOKClick writes this into the result flags when the accepted check reports the change;
// ShowCard empties them, so an empty flag means no such change was reported.
const char* const EditFAssetYes = "jaah";

// Amounts and rates as the program shows money: grouped, with the locale's decimal separator.
QString EditFAssetAmount(double value)
{
    // Values and RunLine read this text back, so an amount passes through the card with two
    // decimals.
    return FormatFloat(QStringLiteral(",0.00;-,0.00"), value);
}

// An empty date field becomes an invalid QDate, the form in which the asset records hold "no
// date"; EditFAssetSetDate makes the reverse step, so an empty date survives loading and saving.
QDate EditFAssetDate(const TDBDateEdit* edit)
{
    return edit->Date() == EmptyDate ? QDate() : DateToQDate(edit->Date());
}

void EditFAssetSetDate(TDBDateEdit* edit, const QDate& date)
{
    edit->SetDate(date.isValid() ? QDateToDate(date) : EmptyDate);
}

// Selects the item of the id; an id the list does not offer (a group deleted meanwhile) shows none.
void EditFAssetSelect(QComboBox* box, int id)
{
    // findData gives -1 for a missing id, which would leave the box without a current item; row 0
    // is the empty choice.
    const int at = box->findData(id);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

} // namespace

// Being static, one callback serves every card. ApplyMode tests it when a card is built or loaded,
// so a callback connected later does not take the "not available" label off a card already
// showing.
std::function<void(TfrmEditFAsset&)> TfrmEditFAsset::RecalculateRunLine;

// The text is rewritten when editing ends, not on each key, so a half-typed number is left alone.
// setText from code does not emit editingFinished, so ShowCard has to format the amounts itself.
QLineEdit* TfrmEditFAsset::AmountEdit(const char* name)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
    // The card's number rule: not a number, or past the limit, is 0.
    connect(e, &QLineEdit::editingFinished, this,
            [e] { e->setText(EditFAssetAmount(AssetNumberInput(e->text()))); });
    return e;
}

TfrmEditFAsset::TfrmEditFAsset(QWidget* owner, TAssetCardMode mode)
    : TRegisterCard(owner, QStringLiteral("frmEditFAsset"), EditFAssetSection), FMode(mode)
{
    SetCaption(T(QStringLiteral("Fixed Asset")));
    SetCloseBoxAllowed(false);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QFormLayout;
    const auto label = [&](const char* text) { return new QLabel(T(QLatin1String(text)), this); };
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(50);
    // An apostrophe never reaches a name.
    connect(edtName, &QLineEdit::textEdited, this, [this](const QString& text) {
        // setText puts the cursor at the end, so its position is read first and restored.
        // textEdited comes only from the user's edits, so this setText does not call the handler
        // again.
        if (text.contains(QLatin1Char('\''))) {
            const int at = edtName->cursorPosition();
            edtName->setText(AssetNameInput(text));
            edtName->setCursorPosition(at);
        }
    });
    header->addRow(label("Description:"), edtName);
    edtPrice = AmountEdit("edtPrice");
    header->addRow(label("Acquisition Cost:"), edtPrice);
    layout->addLayout(header);

    pgcPages = new QTabWidget(this);
    pgcPages->setObjectName(QStringLiteral("pgcPages"));
    const auto page = [&](QWidget*& tab, const char* name, const char* caption) {
        tab = new QWidget(pgcPages);
        tab->setObjectName(QLatin1String(name));
        pgcPages->addTab(tab, T(QLatin1String(caption)));
        return new QFormLayout(tab);
    };
    const auto date = [&](TDBDateEdit*& e, const char* name, bool todayWhenUnreadable) {
        e = new TDBDateEdit(this, QLatin1String(name));
        // Unreadable text in the acquired and starting dates turns into today. The write-off date
        // turns empty instead, so a typing slip there does not write the asset off as of today.
        e->OnInvalidText = [todayWhenUnreadable](TDBDateEdit* edit, const QString&) {
            edit->SetDate(todayWhenUnreadable ? Date() : EmptyDate);
        };
        return e;
    };
    QFormLayout* general = page(tabGeneral, "tabGeneral", "General info");
    general->addRow(label("Acquired:"), date(edtPurchased, "edtPurchased", true));
    general->addRow(label("Depreciation Starting Date:"), date(edtStart, "edtStart", true));
    edtPriceStart = AmountEdit("edtPriceStart");
    general->addRow(label("Depreciation to start:"), edtPriceStart);
    general->addRow(label("Written off:"), date(edtEnd, "edtEnd", false));
    edtVoucher = new QLineEdit(this);
    edtVoucher->setObjectName(QStringLiteral("edtVoucher"));
    edtVoucher->setMaxLength(35);
    general->addRow(label("Responsible Employee:"), edtVoucher);
    memNotes = new QPlainTextEdit(this);
    memNotes->setObjectName(QStringLiteral("memNotes"));
    general->addRow(label("Notes:"), memNotes);

    QFormLayout* last = page(tabLast, "tabLast", "Last Depreciation Info");
    // These fields only display the last depreciation. RunLine takes the same figures from FLast,
    // never from this text.
    const auto shown = [&](QLineEdit*& e, const char* name) {
        e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setEnabled(false);
        return e;
    };
    lblLastAmort = label("Last Depreciation:");
    last->addRow(lblLastAmort, shown(edtLastAmort, "edtLastAmort"));
    last->addRow(label("Value Before:"), shown(edtValueBefore, "edtValueBefore"));
    last->addRow(label("Value After:"), shown(edtValueAfter, "edtValueAfter"));
    const QString country = Localization ? Localization->CountryCode() : QString();
    const std::vector<TDepreciationMethodName> methods = DepreciationMethods(country);
    const auto methodList = [&](QComboBox*& box, const char* name) {
        box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        // The empty entry carries the None id, so a line without a method has a row to select and
        // RunLine reads None back.
        box->addItem(QString(), DepreciationMethod::None);
        for (const TDepreciationMethodName& m : methods)
            box->addItem(T(QLatin1String(m.Name)), m.Id);
        return box;
    };
    lblMethod = label("Depr. Method:");
    last->addRow(lblMethod, methodList(edtMethod, "edtMethod"));
    // With no more than one method there is nothing to choose. The list is hidden, not left out,
    // because ShowCard, RunLine and edtMethodPropertiesCloseUp use it in every country.
    if (methods.size() <= 1) {
        lblMethod->setVisible(false);
        edtMethod->setVisible(false);
    }
    // activated comes from the user's choice only. When ShowCard selects a method from code,
    // ApplyMode calls the same handler afterwards, once all fields are filled.
    connect(edtMethod, &QComboBox::activated, this, [this] { edtMethodPropertiesCloseUp(); });
    edtPercent = AmountEdit("edtPercent");
    // Connected after AmountEdit's own handler. Qt calls the slots in the order of connection, so
    // the recalculation reads text that is already a valid, formatted number.
    connect(edtPercent, &QLineEdit::editingFinished, this, [this] { edtPercentExit(); });
    last->addRow(label("Rate (%):"), edtPercent);
    edtPeriodSum = AmountEdit("edtPeriodSum");
    connect(edtPeriodSum, &QLineEdit::editingFinished, this, [this] { edtPercentExit(); });
    last->addRow(label("Period Expense:"), edtPeriodSum);
    const auto choice = [&](QComboBox*& box, const char* name) {
        box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    lblDivision = label("Department:");
    last->addRow(lblDivision, choice(edtDivision, "edtDivision"));
    FillChoice(edtDivision, QStringLiteral("SELECT ID, CODE FROM DIVISIONS WHERE ID <> 1 ORDER BY CODE"), {},
               0);
    last->addRow(label("Depr. Expense Account:"), choice(edtLossAccount, "edtLossAccount"));
    last->addRow(label("Accum. Depr. Account:"), choice(edtAmortAccount, "edtAmortAccount"));
    last->addRow(label("Asset Account:"), choice(edtAssetAccount, "edtAssetAccount"));
    for (QComboBox* account : {edtLossAccount, edtAmortAccount, edtAssetAccount})
        FillAccounts(account, 0);
    lblRecalcUnavailable = label("The depreciation recalculation is not available");
    lblRecalcUnavailable->setObjectName(QStringLiteral("lblRecalcUnavailable"));
    last->addRow(lblRecalcUnavailable);

    QFormLayout* first = page(tabFirst, "tabFirst", "First Deprecation Settings");
    auto* groupRow = new QHBoxLayout;
    edtFAssetGroup = choice(edtFAssetGroup, "edtFAssetGroup");
    groupRow->addWidget(edtFAssetGroup, 1);
    btnOpenGroups = new QPushButton(QStringLiteral("..."), this);
    btnOpenGroups->setObjectName(QStringLiteral("btnOpenGroups"));
    connect(btnOpenGroups, &QPushButton::clicked, this, [this] { btnOpenGroupsClick(); });
    groupRow->addWidget(btnOpenGroups);
    first->addRow(label("Asset Group:"), groupRow);
    const auto info = [&](QLabel*& l, const char* name, const char* caption) {
        l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        first->addRow(label(caption), l);
    };
    info(lblGroupAssetAccount, "lblGroupAssetAccount", "Asset Account:");
    info(lblGroupAmortAccount, "lblGroupAmortAccount", "Accum. Depr. Account:");
    info(lblGroupCostAccount, "lblGroupCostAccount", "Depr. Expense Account:");
    info(lblGroupMethod, "lblGroupMethod", "Depr. Method:");
    edtFirstPercent = AmountEdit("edtFirstPercent");
    first->addRow(label("Rate (%):"), edtFirstPercent);
    // Two signals with different reach: currentIndexChanged also follows selections made from code
    // and refreshes the account and method labels, while activated follows only the user's pick
    // and copies the group's rate. Joining them would let the loading of an asset go through the
    // rate copy as well.
    connect(edtFAssetGroup, &QComboBox::currentIndexChanged, this,
            [this] { edtFAssetGroupPropertiesEditValueChanged(); });
    connect(edtFAssetGroup, &QComboBox::activated, this, [this] { edtFAssetGroupPropertiesCloseUp(); });
    // Done after the connections above, so that selecting a group from here on refreshes the
    // labels.
    FillGroups(0);
    layout->addWidget(pgcPages);

    layout->addLayout(AddButtonRow([] { ::ShowHelpTopic(QStringLiteral("101")); }));
    // Cancel (and Esc) end the card through its own handler, which allows the close.
    disconnect(btnCancel, &QPushButton::clicked, nullptr, nullptr);
    connect(btnCancel, &QPushButton::clicked, this, [this] { cxButton1Click(); });
    for (QAction* action : actions())
        if (action->objectName() == QLatin1String("actCancel")) {
            // Removes every receiver of the action, or a handler connected earlier would run
            // beside cxButton1Click when Esc is pressed.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, [this] { cxButton1Click(); });
        }
    SetFieldOrder({edtName, edtPrice, edtPurchased->Editor(), edtStart->Editor(), edtPriceStart,
                   edtEnd->Editor(), edtVoucher, edtMethod, edtPercent, edtDivision, edtLossAccount,
                   edtAmortAccount, edtAssetAccount, edtFirstPercent});
    if (Data)
        Data->TranslateForm(this, QLatin1String(EditFAssetSection));
    ApplyPanelColors(this);
    SetPlacementFile(RegisterPrivateFolder() + QStringLiteral("forms2.ini"));
    CreateForm();
    // The last two steps need all fields and pages to exist. They also bring a card that has not
    // been loaded yet into the state of its mode.
    ShowDepartments();
    ApplyMode();
}

TfrmEditFAsset::~TfrmEditFAsset() = default;

// Reads the groups again and reselects the group of id keep, or the empty choice when it is gone.
// The list always has its empty row, so a count above 1 means at least one real group; with none,
// or in run-line mode, the box is disabled.
void TfrmEditFAsset::FillGroups(int keep)
{
    FillChoice(edtFAssetGroup,
               QStringLiteral("SELECT ID, Description FROM FAssetGroups ORDER BY Description"), {}, 0);
    edtFAssetGroup->setEnabled(edtFAssetGroup->count() > 1 && FMode == TAssetCardMode::Register);
    EditFAssetSelect(edtFAssetGroup, keep);
}

// Without a database the department row is hidden too. This runs once, from the constructor, so a
// card already open does not follow later changes to the departments.
void TfrmEditFAsset::ShowDepartments()
{
    const bool own = Data && Data->database && HasOwnDivisions(*Data->database);
    lblDivision->setVisible(own);
    edtDivision->setVisible(own);
}

// The general fields and the run-line fields are never open together. The rate and the period
// expense are missing from both lists because the method decides between them, in
// edtMethodPropertiesCloseUp.
void TfrmEditFAsset::ApplyMode()
{
    const bool registerMode = FMode == TAssetCardMode::Register;
    for (QWidget* general : QList<QWidget*>{edtName, edtPrice, edtPurchased, edtStart, edtPriceStart, edtEnd,
                                            edtVoucher, memNotes})
        general->setEnabled(registerMode);
    for (QWidget* line :
         QList<QWidget*>{edtMethod, edtDivision, edtLossAccount, edtAmortAccount, edtAssetAccount})
        line->setEnabled(!registerMode);
    // In run-line mode this call also recalculates. It happens from the constructor too, so a
    // connected callback must cope with a card that has no line loaded yet.
    edtMethodPropertiesCloseUp();
    // The first-depreciation page belongs to an asset never depreciated, edited in the register.
    const bool firstPage = registerMode && FLast.LastAmort.trimmed().isEmpty();
    // Hiding a tab keeps its page and fields, so Values still reads the group and the first rate
    // of an asset that has been depreciated and gives them back.
    pgcPages->setTabVisible(pgcPages->indexOf(tabFirst), firstPage);
    lblRecalcUnavailable->setVisible(!registerMode && !RecalculateRunLine);
}

// Both loads end here. FLast must be set before ApplyMode, which looks at it to decide on the
// first-depreciation page, and the fields must be filled by then, because ApplyMode may start a
// recalculation that reads them.
void TfrmEditFAsset::ShowCard(const TAssetValues& v, const TAssetLastRun& line, double price)
{
    // Kept whole, so that parts without a field, such as the asset's id, come back from Values and
    // RunLine unchanged.
    FLoaded = v;
    FLast = line;
    edtName->setText(v.Name);
    edtPrice->setText(EditFAssetAmount(price));
    EditFAssetSetDate(edtPurchased, v.Purchased);
    EditFAssetSetDate(edtStart, v.Start);
    edtPriceStart->setText(EditFAssetAmount(v.PriceStart));
    EditFAssetSetDate(edtEnd, v.End);
    edtVoucher->setText(v.Voucher);
    memNotes->setPlainText(v.Notes);
    FillGroups(v.GroupId);
    edtFirstPercent->setText(EditFAssetAmount(v.FirstPercent));
    edtLastAmort->setText(line.LastAmort);
    edtValueBefore->setText(EditFAssetAmount(line.ValueBefore));
    edtValueAfter->setText(EditFAssetAmount(line.ValueAfter));
    EditFAssetSelect(edtMethod, line.MethodId);
    edtPercent->setText(EditFAssetAmount(line.Percent));
    edtPeriodSum->setText(EditFAssetAmount(line.PeriodSum));
    SelectId(edtDivision, line.DivisionId);
    SelectId(edtLossAccount, line.LossAccountId);
    SelectId(edtAmortAccount, line.AmortAccountId);
    SelectId(edtAssetAccount, line.AssetAccountId);
    // What Save compares with (checkPrice, checkKulum, checkStart, checkEnd).
    checkPrice = price;
    checkKulum = v.PriceStart;
    checkStart = v.Start;
    checkEnd = v.End;
    indi.clear();
    vajabupdatet.clear();
    algusmuudeti.clear();
    vajabmahakandmist.clear();
    ApplyMode();
}

// An id of 0 skips the database and shows a default card, which is how a new asset starts. Errors
// from LoadFixedAsset are not caught here and reach the caller.
void TfrmEditFAsset::LoadAsset(int id)
{
    FMode = TAssetCardMode::Register;
    TAssetCard card;
    if (id > 0)
        card = LoadFixedAsset(*Data->database, id);
    ShowCard(card.Values, card.Last, card.Values.Price);
    lblLastAmort->setText(
        T(id > 0 ? QStringLiteral("Last Depreciation:") : QStringLiteral("Last Depreciation")));
    pgcPages->setCurrentWidget(tabGeneral);
    edtName->setFocus();
}

// The cost shown is the line's, not the asset's. With an asset cost of 1000 and a line cost of
// 800, edtPrice shows 800 and RunLine returns 800, while Values still returns the asset's 1000.
void TfrmEditFAsset::LoadRunLine(const TAssetCard& asset, const TAssetRunLine& line)
{
    FMode = TAssetCardMode::RunLine;
    ShowCard(asset.Values, line.Line, line.Price);
    lblLastAmort->setText(T(QStringLiteral("Last Depreciation:")));
    pgcPages->setCurrentWidget(tabLast);
}

TAssetValues TfrmEditFAsset::Values() const
{
    if (FMode == TAssetCardMode::RunLine)
        return FLoaded; // shown read-only
    // Starts from the loaded record and replaces what has a field. The name and number rules are
    // applied again, because a field still being edited has not been through its editingFinished
    // handler.
    TAssetValues v = FLoaded;
    v.Name = AssetNameInput(edtName->text());
    v.Price = AssetNumberInput(edtPrice->text());
    v.Purchased = EditFAssetDate(edtPurchased);
    v.Start = EditFAssetDate(edtStart);
    v.PriceStart = AssetNumberInput(edtPriceStart->text());
    v.End = EditFAssetDate(edtEnd);
    v.Voucher = edtVoucher->text();
    v.Notes = memNotes->toPlainText();
    v.GroupId = edtFAssetGroup->currentData().toInt();
    v.FirstPercent = AssetNumberInput(edtFirstPercent->text());
    return v;
}

// Starts from the loaded line, so the last depreciation and the values before and after are
// carried along; only the cost and the fields open in run-line mode are read. A box with nothing
// chosen gives 0.
TAssetRunLine TfrmEditFAsset::RunLine() const
{
    TAssetRunLine r;
    r.Line = FLast;
    r.Price = AssetNumberInput(edtPrice->text());
    r.Line.MethodId = edtMethod->currentData().toInt();
    r.Line.Percent = AssetNumberInput(edtPercent->text());
    r.Line.PeriodSum = AssetNumberInput(edtPeriodSum->text());
    r.Line.DivisionId = edtDivision->currentData().toInt();
    r.Line.LossAccountId = edtLossAccount->currentData().toInt();
    r.Line.AmortAccountId = edtAmortAccount->currentData().toInt();
    r.Line.AssetAccountId = edtAssetAccount->currentData().toInt();
    return r;
}

// Does nothing in register mode or while no run window is connected, so the handlers can call it
// without testing either.
void TfrmEditFAsset::Recalculate()
{
    if (FMode == TAssetCardMode::RunLine && RecalculateRunLine)
        RecalculateRunLine(*this);
}

void TfrmEditFAsset::edtMethodPropertiesCloseUp()
{
    // Methods 1 and 3 compute from the rate; the sum method takes the period expense as typed.
    const int method = edtMethod->currentData().toInt();
    // Exactly one of the two amounts is open in run-line mode. Straight-line opens the rate and
    // closes the period expense; with no method chosen byRate is false and the period expense is
    // the open one.
    const bool byRate =
        method == DepreciationMethod::StraightLine || method == DepreciationMethod::Proportional;
    const bool editable = FMode == TAssetCardMode::RunLine;
    edtPercent->setEnabled(editable && byRate);
    edtPeriodSum->setEnabled(editable && !byRate);
    Recalculate();
}

// Serves both the rate and the period expense, since a change in either one calls for the same
// recalculation.
void TfrmEditFAsset::edtPercentExit()
{
    Recalculate();
}

void TfrmEditFAsset::edtFAssetGroupPropertiesEditValueChanged()
{
    TAssetGroupValues group;
    // The empty choice has no id above 0, so group keeps its defaults and nothing is read from the
    // database.
    const int id = edtFAssetGroup->currentData().toInt();
    if (id > 0 && Data && Data->database) {
        try {
            group = LoadAssetGroup(*Data->database, id);
        } catch (const EDatabaseError&) {
            group = {}; // deleted meanwhile: the page shows no group
        }
    }
    // Gives an empty text for an account that is not set, which clears the label left by the group
    // shown before.
    const auto code = [](int account) {
        return account > 0 && Data && Data->database
                   ? Data->database
                         ->ExecuteScalar(QStringLiteral("SELECT CODE FROM ACCOUNTS WHERE ID = ?"), {account})
                         .toString()
                   : QString();
    };
    lblGroupAssetAccount->setText(code(group.AssetAccountId));
    lblGroupAmortAccount->setText(code(group.AmortAccountId));
    lblGroupCostAccount->setText(code(group.CostAccountId));
    const QString method = DepreciationMethodName(group.MethodId);
    lblGroupMethod->setText(method.isEmpty() ? QString() : T(method));
}

void TfrmEditFAsset::edtFAssetGroupPropertiesCloseUp()
{
    const int id = edtFAssetGroup->currentData().toInt();
    if (id <= 0 || !Data || !Data->database)
        return;
    try {
        // Replaces whatever rate was typed: picking a group with rate 20 puts 20.00 in the field.
        // The group is read afresh, so a rate changed since the list was filled is the one used.
        // If the read fails, the typed rate stays and the choice goes back to empty.
        edtFirstPercent->setText(EditFAssetAmount(LoadAssetGroup(*Data->database, id).Percent));
    } catch (const EDatabaseError&) {
        FillGroups(0); // deleted meanwhile: the list is read again
    }
}

// The choice is remembered by id because the list may come back with groups added, renamed or
// deleted. The first rate is not copied again, since the reselection is made from code.
void TfrmEditFAsset::btnOpenGroupsClick()
{
    const int chosen = edtFAssetGroup->currentData().toInt();
    // The QPointer turns null if the window is destroyed while it is open, and the delete below
    // then does nothing.
    QPointer<TfrmFAssetGroups> groups = new TfrmFAssetGroups(this);
    groups->ShowModal();
    delete groups.data();
    FillGroups(chosen);
}

bool TfrmEditFAsset::Ask(TAssetQuestion question)
{
    QString text = T(AssetQuestionText(question));
    if (question == TAssetQuestion::StartsInRuns)
        text = T(QLatin1String(AssetText::ResaveQuestion)) + QLatin1Char('\r') +
               T(QLatin1String(AssetText::ContinueQuestion));
    // Only the first button counts as Yes; any other result is taken as No.
    return ShowDialog(T(QStringLiteral("Confirmation...")), text, 0,
                      {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}, true) == 1;
}

void TfrmEditFAsset::Refuse(const TAssetSaveCheck& c)
{
    // The page is turned before the message and the focus, so the user sees the field the refusal
    // is about and it can take the focus.
    pgcPages->setCurrentWidget(c.Page == TAssetPage::FirstDepreciation  ? tabFirst
                               : c.Page == TAssetPage::LastDepreciation ? tabLast
                                                                        : tabGeneral);
    QString text = T(c.Refusal);
    if (c.RefusalDate.isValid())
        text += QStringLiteral(" - ") + DateToStr(QDateToDate(c.RefusalDate));
    ShowInMessageWindow(text);
    if (c.FocusName)
        edtName->setFocus();
    if (c.FocusPriceStart)
        edtPriceStart->setFocus();
}

// True means the group list was opened, whether or not a group was made there, and btnOKClick then
// leaves the card open. After a No the save goes on without a group.
bool TfrmEditFAsset::OfferGroups()
{
    // Once per showing, for an asset that still needs its first group while none exists.
    if (FGroupsOffered || FMode != TAssetCardMode::Register ||
        !pgcPages->isTabVisible(pgcPages->indexOf(tabFirst)) || edtFAssetGroup->count() > 1)
        return false;
    // Raised before the question, so a No counts as well and the next Save does not ask again. It
    // stays raised for the life of this card object.
    FGroupsOffered = true;
    if (ShowDialog(T(QStringLiteral("Confirmation...")), T(QLatin1String(AssetText::NoGroupsYet)), 0,
                   {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}, true) != 1)
        return false;
    pgcPages->setCurrentWidget(tabFirst);
    btnOpenGroupsClick();
    edtFAssetGroup->setFocus();
    return true;
}

// In register mode CheckFixedAsset runs until it has no more questions, then the group offer is
// made, and only then does SaveFixedAsset write. It may raise questions of its own, which go
// through the same loop. In run-line mode checked starts true, so only CheckAssetSave runs; the
// caller fetches the changed line through RunLine.
void TfrmEditFAsset::btnOKClick()
{
    // Set before any check has run; Saved, raised at the end, is what tells that the card was
    // accepted.
    indi = QStringLiteral("ok");
    // Read once for all passes. Fields put back after a No do not change these values; the check
    // learns of the No through answers.
    const TAssetValues values = Values();
    const TAssetOpening opening{checkPrice, checkKulum, checkStart, checkEnd};
    TAssetSaveAnswers answers;
    // The card's own checks and questions come first: only a card they let through is offered the
    // group list, and then saved.
    bool checked = FMode != TAssetCardMode::Register;
    for (;;) {
        TAssetSaveCheck c;
        try {
            if (!checked) {
                c = CheckFixedAsset(*Data->database, values, opening, answers);
            } else if (FMode == TAssetCardMode::Register) {
                // Each question is asked with no unit of work open; the save reads everything again.
                c = SaveFixedAsset(*Data->database, values, opening, answers);
            } else {
                c = CheckAssetSave(values, opening, ReadAssetRunFacts(*Data->database, values), answers);
            }
        } catch (const Exception& e) {
            // An asset deleted meanwhile is an ordinary outcome and is only shown; other errors
            // also go to the problem log. The card stays open in both cases.
            if (e.Message() != QLatin1String(AssetText::Deleted))
                LogProblem(e);
            ShowInMessageWindow(T(e.Message()));
            return;
        }
        if (!c.Refusal.isEmpty()) {
            Refuse(c);
            return;
        }
        if (c.Stopped)
            return;
        if (c.Question != TAssetQuestion::None) {
            const bool yes = Ask(c.Question);
            // A No does not end the loop here. The next pass receives it with the earlier answers
            // and decides whether to stop, refuse or go on.
            answers.Answer(c.Question, yes);
            if (!yes && c.Question == TAssetQuestion::KeepStartChange)
                EditFAssetSetDate(edtStart, opening.Start);
            // This question covers both amounts, so both return to their opening figures: a cost
            // opened at 1000 and typed as 1200 shows 1000.00 again.
            if (!yes && c.Question == TAssetQuestion::KeepCostChange) {
                edtPrice->setText(EditFAssetAmount(opening.Price));
                edtPriceStart->setText(EditFAssetAmount(opening.PriceStart));
            }
            continue;
        }
        // Passing the card's own check only moves the loop on to its second stage; nothing has
        // been written yet.
        if (!checked) {
            checked = true;
            if (OfferGroups())
                return; // the card stays open for the group just made
            continue;
        }
        const QString yes = QLatin1String(EditFAssetYes);
        if (c.CostChanged)
            vajabupdatet = yes;
        if (c.StartChanged)
            algusmuudeti = yes;
        if (c.WrittenOffChanged)
            vajabmahakandmist = yes;
        // Taken from the result and not from values, because a new asset goes into the save
        // without an id.
        SavedId = c.Values.Id;
        Saved = true;
        FMayClose = true;
        CloseDialog(*this, mrOk);
        return;
    }
}

// Shared by the Cancel button and Esc. What was typed is dropped without a question, and the
// lowered Saved tells the caller so.
void TfrmEditFAsset::cxButton1Click()
{
    indi = QStringLiteral("cancel");
    Saved = false;
    FMayClose = true;
    CloseDialog(*this, mrCancel);
}

// canClose is only ever lowered here, so a refusal already made by someone else stands.
void TfrmEditFAsset::FormCloseQuery(bool& canClose)
{
    // Only Save and Cancel close the card; the window manager's close (Alt+F4) is refused.
    if (!FMayClose)
        canClose = false;
}
