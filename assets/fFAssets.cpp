/*
 * Shows the fixed-asset register and keeps it in step with the asset card, the data module's table
 * and the run window. FormCreate sets the written-off filter, opens the table and builds columns
 * and footers; FormShow loads the account and department codes those columns display. New, Edit
 * and Delete work on the focused asset's id or on a new card, and end in AfterChange, which reads
 * the tables again, recalculates the footers, notifies the run window and sets the buttons.
 */
#include "assets/fFAssets.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "app/uProblemLog.h"
#include "assets/fEditFAsset.h"
#include "assets/uFixedAssets.h"
#include "ledger/uDivisions.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>

std::function<void()> TfrmFAssets::RunTableChanged;

TfrmFAssets::TfrmFAssets(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmFAssets"), QStringLiteral("Fixed Assets"),
                               QStringLiteral("Assets"), QStringLiteral("g_fassets.ini"),
                               QStringLiteral("forms2.ini"), QStringLiteral("101"),
                               QStringLiteral("FIXEDASSETS"), QStringLiteral("NAME")})
{
    tblFAssets = new TTable(Data ? Data->database : nullptr, QStringLiteral("FASSETS"), this);
    tblFAssets->setObjectName(QStringLiteral("tblFAssets"));
    tblFAssets->SetIndexFieldNames(QStringLiteral("CODE"));
    BindDataSet(tblFAssets);
    // The caption is left empty here because SetWrittenOffShown writes it, first from FormCreate.
    // Each click passes the opposite of the current state.
    btnWrittenOff = AddCommand("btnWrittenOff", QString(), [this] { SetWrittenOffShown(!FWrittenOffShown); });
    CreateForm();
}

TfrmFAssets::~TfrmFAssets() = default;

void TfrmFAssets::FormCreate()
{
    // Runs before Open so the first read already leaves out the assets written off. The table is
    // still closed, so SetWrittenOffShown skips the footers, which are added further down.
    SetWrittenOffShown(false);
    tblFAssets->Open();
    // Shown is the column's starting visibility; FormShow decides again for colDivision.
    const struct {
        const char* Name;
        const char* Field;
        const char* Caption;
        bool Shown;
    } columns[] = {{"colCode", "CODE", "Code", false},
                   {"colName", "NAME", "Name", true},
                   {"colPrice", "PRICE", "Acquisition Cost", true},
                   {"colPurchased", "PURCHASED", "Acquired", true},
                   {"colStart", "START", "Depreciation Starting Date", true},
                   {"colEnd", "END", "Written off", true},
                   {"colVoucher", "VOUCHER", "Responsible Employee", true},
                   {"colNotes", "NOTES", "Notes", false},
                   {"colLastAmort", "LASTAMORT", "Last Depreciation", false},
                   {"colValueBefore", "VALUEBEFORE", "Value Before", false},
                   {"colValueAfter", "VALUEAFTER", "Value After", true},
                   {"colMethod", "METHODID", "Depr. Method", false},
                   {"colPercent", "PERCENT", "Rate (%)", false},
                   {"colPeriodSum", "PERIODSUM", "Period Expense", false},
                   {"colDivision", "DIVISIONID", "Department", true},
                   {"colLossAccount", "LOSSACCOUNTID", "Depr. Expense Account", false},
                   {"colAmortAccount", "AMORTACCOUNTID", "Accum. Depr. Account", false},
                   {"colAssetAccount", "ASSETACCOUNTID", "Asset Account", true}};
    for (const auto& c : columns)
        Grid->AddColumn(QLatin1String(c.Name), QLatin1String(c.Field), T(QLatin1String(c.Caption)))
            ->SetVisible(c.Shown);
    const QString money = QStringLiteral(",0.00;-,0.00");
    for (const char* amount : {"colPrice", "colValueAfter"})
        Grid->ColumnByName(QLatin1String(amount))->SetDisplayFormat(money);
    // Makes a display handler that keeps a reference to the hash, not a copy, so codes loaded
    // later by FormShow are seen. The hash must outlive the grid's use of the handler, hence
    // members are passed and not locals. An id without an entry shows as empty text.
    const auto byCode = [this](QHash<int, QString>& codes) {
        return [this, &codes](TGridColumn* column, int row, QString& text) {
            text = codes.value(Grid->RowValue(row, column->FieldName()).toInt());
        };
    };
    for (const char* account : {"colLossAccount", "colAmortAccount", "colAssetAccount"})
        Grid->ColumnByName(QLatin1String(account))->OnGetDisplayText = byCode(FAccountCodes);
    Grid->ColumnByName(QStringLiteral("colDivision"))->OnGetDisplayText = byCode(FDivisionCodes);
    for (const char* field : {"PRICE", "VALUEAFTER"}) {
        TGridSummary sum;
        sum.Kind = TSummaryKind::skSum;
        sum.FieldName = QLatin1String(field);
        sum.Format = money;
        Grid->AddSummary(sum);
    }
    TfrmRegisterBase::FormCreate();
}

void TfrmFAssets::FormShow()
{
    // Cleared first so an account or department deleted since the last show doesn't keep its old
    // code.
    FAccountCodes.clear();
    FDivisionCodes.clear();
    if (Data && Data->database) {
        for (const QVariantList& r :
             Data->database->ExecuteRows(QStringLiteral("SELECT ID, CODE FROM ACCOUNTS")))
            FAccountCodes.insert(r[0].toInt(), r[1].toString());
        for (const QVariantList& r :
             Data->database->ExecuteRows(QStringLiteral("SELECT ID, CODE FROM DIVISIONS")))
            FDivisionCodes.insert(r[0].toInt(), r[1].toString());
        // The department shows only when the company keeps departments of its own.
        Grid->ColumnByName(QStringLiteral("colDivision"))->SetVisible(HasOwnDivisions(*Data->database));
    }
    if (tblFAssets->RecordCount() > 0)
        Grid->FocusFirstColumn(0);
    UpdateButtons();
}

// Sets the flag, filter and caption together, so they can't disagree. With false, the filter keeps
// rows whose END is null and the caption reads "Written off: not shown >"; with true, the filter
// is emptied and switched off and the arrow goes. END is quoted because it is an SQL keyword.
void TfrmFAssets::SetWrittenOffShown(bool shown)
{
    FWrittenOffShown = shown;
    tblFAssets->SetFilter(shown ? QString() : QStringLiteral("\"END\" IS NULL"));
    tblFAssets->SetFiltered(!shown);
    btnWrittenOff->setText(
        T(QStringLiteral("Written off")) + QStringLiteral(": ") +
        (shown ? T(QStringLiteral("shown")) : T(QStringLiteral("not shown")) + QStringLiteral(" >")));
    // The footers sum the rows in view, so a changed filter needs new totals; a closed table has
    // none to sum.
    if (tblFAssets->Active())
        Grid->RecalcSummaries();
}

void TfrmFAssets::UpdateButtons()
{
    // Enabled while the company has assets, shown or not; the handlers do nothing on an empty view.
    const bool any = Data && Data->database &&
                     Data->database->ExecuteScalar(QStringLiteral("SELECT 1 FROM FASSETS LIMIT 1")).isValid();
    btnEdit->setEnabled(any);
    btnDel->setEnabled(any);
    btnExcel->setEnabled(any);
}

// Returns 0 for a closed table or an empty view, which can happen with the buttons enabled when
// the only assets are written off and hidden. The handlers therefore test for 0 themselves.
int TfrmFAssets::FocusedAssetId() const
{
    if (!tblFAssets->Active() || tblFAssets->RecordCount() == 0)
        return 0;
    return tblFAssets->FieldByName(QStringLiteral("ID"))->AsInteger();
}

// An id of 0 leaves out the search for a row. The refresh comes first so that Locate and the
// footers work on the new rows, and UpdateButtons comes last because the first asset added or the
// last one deleted changes what may be pressed.
void TfrmFAssets::AfterChange(int id)
{
    tblFAssets->Refresh();
    if (id > 0)
        tblFAssets->Locate(QStringLiteral("ID"), id);
    Grid->RecalcSummaries();
    if (Data && Data->tblFAssets && Data->tblFAssets->Active())
        Data->tblFAssets->Refresh();
    // The callback is empty until the run window sets it, and calling an empty std::function
    // throws, so it is tested first.
    if (RunTableChanged)
        RunTableChanged();
    UpdateButtons();
}

void TfrmFAssets::btnNewClick()
{
    if (!MayChange())
        return;
    TfrmEditFAsset card(this, TAssetCardMode::Register);
    // Id 0 opens the card for an asset not yet in the register.
    card.LoadAsset(0);
    card.ShowModal();
    // Saved, the asset and the runs it made stale were written together; cancelled, nothing was.
    AfterChange(card.Saved ? card.SavedId : 0);
}

void TfrmFAssets::btnEditClick()
{
    if (!MayChange())
        return;
    const int id = FocusedAssetId();
    if (id == 0)
        return;
    TfrmEditFAsset card(this, TAssetCardMode::Register);
    // Only the load is guarded here: on failure the message is shown, the list is read again and
    // the card never opens.
    try {
        card.LoadAsset(id);
    } catch (const EDatabaseError& e) {
        Say(e.Message()); // deleted on another workstation meanwhile
        AfterChange(0);
        return;
    }
    card.ShowModal();
    // Passes the id whether or not the card was saved, so the focus returns to the same asset
    // after a cancel too.
    AfterChange(id);
}

// Changes the runs and not the asset, so only the run window is told and the register is not read
// again.
void TfrmFAssets::btnNotOKClick()
{
    const int id = FocusedAssetId();
    if (id == 0)
        return;
    MarkAssetRunsStale(*Data->database, id);
    if (RunTableChanged)
        RunTableChanged();
}

void TfrmFAssets::btnDelClick()
{
    if (!MayChange())
        return;
    const int id = FocusedAssetId();
    if (id == 0)
        return;
    // Asked before the confirmation, so the user isn't made to confirm a delete that would be
    // refused. The answer can change while the dialog is open, which is why the delete below still
    // handles the same refusal as an exception.
    const QString refusal = AssetDeleteRefusal(*Data->database, id);
    if (!refusal.isEmpty()) {
        Say(refusal);
        return;
    }
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected asset?")), 0,
                   {T(QStringLiteral("Yes")), T(QStringLiteral("No"))}) != 1)
        return;
    // The lambda returns whether the delete went through. A failure is shown to the user and
    // turned into false here; the two expected messages are not logged, while other database
    // errors are.
    DeleteKeepingRow([&] {
        try {
            DeleteFixedAsset(*Data->database, id);
        } catch (const EDatabaseError& e) {
            // Lines charged or the asset deleted on another workstation meanwhile: nothing went.
            if (e.Message() != QLatin1String(AssetText::ActiveDepreciations) &&
                e.Message() != QLatin1String(AssetText::Deleted))
                LogProblem(e);
            Say(e.Message());
            return false;
        }
        return true;
    });
    // Also runs after a failed delete, so an asset that another workstation removed leaves the
    // list.
    AfterChange(0);
}
