/*
 * Shows the BATCHCODES table in a register grid, sorted by code, and routes New, Edit and Delete
 * to the functions that write the books. New and Edit meet in RunDialog, which talks to the code
 * dialog through the CodeEdit fields of the shared data module: they carry the old values in, the
 * typed values out and the outcome back. Delete hands the focused id and a question to
 * DeleteListRecord. FocusedId links the grid to all of these, and the reserved row is filtered out
 * before either the dialog or the delete starts.
 */
#include "ledger/fBatchCodes.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "ledger/fCodeListDelete.h"
#include "ledger/fEditBase.h"
#include "ledger/uBatchCodes.h"
#include "ledger/uCodeEdit.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QLineEdit>

namespace {
constexpr int BatchCodesMaxLength = 8;
}

TfrmBatchCodes::TfrmBatchCodes(QWidget* owner)
    : TfrmRegisterBase(owner, {QStringLiteral("frmBatchCodes"), QStringLiteral("Transaction Codes"),
                               QStringLiteral("BatchCodes"), QStringLiteral("g_batchcodes.ini"),
                               QStringLiteral("forms2.ini"), QStringLiteral("71"),
                               QStringLiteral("TRANSACTIONSCODES"), QStringLiteral("CODE")})
{
    tblBatchCodes = new TTable(Data ? Data->database : nullptr, QStringLiteral("BATCHCODES"), this);
    tblBatchCodes->setObjectName(QStringLiteral("tblBatchCodes"));
    tblBatchCodes->SetIndexFieldNames(QStringLiteral("CODE"));
    BindDataSet(tblBatchCodes);
    // Comes last because FormCreate opens tblBatchCodes and so needs it to exist; from the base
    // constructor a virtual call would not reach this class's override.
    CreateForm();
}

TfrmBatchCodes::~TfrmBatchCodes() = default;

void TfrmBatchCodes::FormCreate()
{
    tblBatchCodes->Open();
    Grid->AddColumn(QStringLiteral("colCode"), QStringLiteral("CODE"), T(QStringLiteral("Code")), 80);
    Grid->AddColumn(QStringLiteral("colName"), QStringLiteral("NAME"), T(QStringLiteral("Name")), 300);
    Grid->AddColumn(QStringLiteral("colId"), QStringLiteral("ID"), QStringLiteral("ID"))->SetVisible(false);
    TfrmRegisterBase::FormCreate();
}

int TfrmBatchCodes::FocusedId() const
{
    // An empty table has no record to read, so the answer is 0, the same id that RunDialog takes
    // for a new code.
    if (tblBatchCodes->RecordCount() == 0)
        return 0;
    return tblBatchCodes->FieldByName(QStringLiteral("ID"))->AsInteger();
}

void TfrmBatchCodes::RunDialog(int id, const QString& code, const QString& name)
{
    // The hand-over fields are filled before Activate, which copies them into the dialog; set
    // later, they would miss the edits.
    Data->CodeEditCaption = T(QStringLiteral("Transaction Code Detail"));
    Data->CodeEditMaxLength = BatchCodesMaxLength;
    Data->CodeEditCode = code;
    Data->CodeEditName = name;
    TfrmEditBase dialog(this);
    dialog.TableName = QLatin1String(CodeList::BatchCodes);
    dialog.RecordId = QString::number(id);
    dialog.SetPlacementFile(RegisterPrivateFolder() + Setup().PlacementFile);
    dialog.Activate(); // takes the hand-over now, whether or not the platform activates it
    dialog.edtCode->setFocus();
    int saved = 0;
    // The write reads the CodeEdit fields rather than the parameters, as those still hold the old
    // code and name. The captured locals outlive it because ShowModal returns before they go.
    dialog.Writer.Write = [&] {
        saved = SaveBatchCode(*Data->database, id, Data->CodeEditCode, Data->CodeEditName);
    };
    dialog.ShowModal();
    // The caption field doubles as the result: it goes in as the window title and reads "OK" after
    // a save. With saved = 7 and "OK", row 7 is shown; with another caption, 0 is passed.
    ShowStoredRow(Data->CodeEditCaption == QLatin1String("OK") ? saved : 0, Data->tblBatchCodes);
}

void TfrmBatchCodes::btnNewClick()
{
    if (!MayChange())
        return;
    RunDialog(0, {}, {});
}

void TfrmBatchCodes::btnEditClick()
{
    // A focused reserved row ends here without a message. On an empty table FocusedId gives 0,
    // which passes this test and reaches the message below.
    if (!MayChange() || FocusedId() == ReservedBatchCodeId)
        return;
    if (tblBatchCodes->RecordCount() < 2) {
        Say(QStringLiteral("No records found. Can not edit"));
        return;
    }
    RunDialog(FocusedId(), tblBatchCodes->FieldByName(QStringLiteral("CODE"))->AsString(),
              tblBatchCodes->FieldByName(QStringLiteral("NAME"))->AsString());
}

void TfrmBatchCodes::btnDelClick()
{
    if (!MayChange() || tblBatchCodes->RecordCount() == 0 || FocusedId() == ReservedBatchCodeId)
        return;
    // Question and result messages are both translated in the data module's section, not in this
    // window's own.
    const QString section = QLatin1String(TData::TranslationSection);
    DeleteListRecord(
        *this, QLatin1String(CodeList::BatchCodes), FocusedId(), section,
        [&] {
            return ShowDialog(Data->TranslateText(QLatin1String(DeleteRecordTitle), section),
                              Data->TranslateText(QLatin1String(DeleteRecordQuestion), section), 0,
                              {Data->TranslateText(QStringLiteral("Yes"), section),
                               Data->TranslateText(QStringLiteral("No"), section)}) != 2;
        },
        Data->tblBatchCodes);
}
