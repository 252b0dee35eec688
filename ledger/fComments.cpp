/*
 * Keeps the comment texts in a grid sorted by code and passes each change to the books. New and
 * Edit share RunDialog, where the values travel in the dialog object itself and its Saved flag
 * tells whether the write took place. Delete asks the user first and then calls the common list
 * delete. The row count decides which buttons are usable, so it is looked at again after each
 * dialog and each delete.
 */
#include "ledger/fComments.h"

#include "app/fDialog.h"
#include "app/uData.h"
#include "ledger/fCodeListDelete.h"
#include "ledger/fEditComments.h"
#include "ledger/uComments.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QPushButton>

TfrmComments::TfrmComments(QWidget* owner)
    : TfrmRegisterBase(owner,
                       {QStringLiteral("frmComments"), QStringLiteral("Comments"), QStringLiteral("Comments"),
                        QStringLiteral("g_comments.ini"), QStringLiteral("forms.ini"), QStringLiteral("77"),
                        QStringLiteral("COMMENTS"), QStringLiteral("CODE")})
{
    tblComments = new TTable(Data ? Data->database : nullptr, QStringLiteral("COMMENTS"), this);
    tblComments->setObjectName(QStringLiteral("tblComments"));
    tblComments->SetIndexFieldNames(QStringLiteral("CODE"));
    BindDataSet(tblComments);
    CreateForm();
}

TfrmComments::~TfrmComments() = default;

void TfrmComments::FormCreate()
{
    // No column shows the ID; FocusedId takes it from the table's current record instead.
    tblComments->Open();
    Grid->AddColumn(QStringLiteral("colCode"), QStringLiteral("CODE"), T(QStringLiteral("Code")), 80);
    Grid->AddColumn(QStringLiteral("colComment"), QStringLiteral("COMMENT"), T(QStringLiteral("Name")), 400);
    TfrmRegisterBase::FormCreate();
}

void TfrmComments::FormShow()
{
    SetButtons();
}

void TfrmComments::SetButtons()
{
    // The count is taken at the moment of the call and nothing here follows the table by itself,
    // so a new path that adds or removes rows must call this afterwards.
    const bool any = tblComments->RecordCount() > 0;
    btnEdit->setEnabled(any);
    btnDel->setEnabled(any);
    btnExcel->setEnabled(any);
}

int TfrmComments::FocusedId() const
{
    if (tblComments->RecordCount() == 0)
        return 0;
    return tblComments->FieldByName(QStringLiteral("ID"))->AsInteger();
}

void TfrmComments::RunDialog(int id, const QString& code, const QString& comment)
{
    TfrmEditComments dialog(this);
    dialog.SetValues(T(QStringLiteral("Comment Detail")), code, comment, QString::number(id));
    int saved = 0;
    // Code and Comment are read when the write runs, so it stores what the dialog holds then. An
    // id of 0 asks for a new comment.
    dialog.Writer.Write = [&] { saved = SaveComment(*Data->database, {id, dialog.Code, dialog.Comment}); };
    dialog.ShowModal();
    ShowStoredRow(dialog.Saved ? saved : 0, Data->tblComments);
    // The first comment added to an empty list takes the count from 0 to 1 and turns Edit, Delete
    // and Excel on.
    SetButtons();
}

void TfrmComments::btnNewClick()
{
    if (!MayChange())
        return;
    RunDialog(0, {}, {});
}

void TfrmComments::btnEditClick()
{
    if (!MayChange() || tblComments->RecordCount() == 0)
        return;
    RunDialog(FocusedId(), tblComments->FieldByName(QStringLiteral("CODE"))->AsString(),
              tblComments->FieldByName(QStringLiteral("COMMENT"))->AsString());
}

void TfrmComments::btnDelClick()
{
    if (!MayChange())
        return;
    // The reserved row is never deleted: the next row is asked about instead, when there is one.
    if (FocusedId() == ReservedCommentId) {
        tblComments->Next();
        // When the reserved row is the last one, Next finds nothing further and the id is
        // unchanged, so the click ends here without a question.
        if (FocusedId() == ReservedCommentId)
            return;
    }
    if (tblComments->RecordCount() == 0) {
        Say(QStringLiteral("No comments found to delete"));
        return;
    }
    // Here the question comes before the check of the uses.
    if (ShowDialog(T(QStringLiteral("Confirmation...")),
                   T(QStringLiteral("Are you sure you want to delete selected comment?")), 0,
                   {T(QStringLiteral("Delete")), T(QStringLiteral("Cancel"))}) != 1)
        return;
    // The user has already agreed, so the callback answers true at once and no second question
    // appears. FocusedId is read after the possible move above, so it names the row that was asked
    // about.
    DeleteListRecord(
        *this, QLatin1String(CodeList::Comments), FocusedId(), Setup().Section, [] { return true; },
        Data->tblComments);
    SetButtons();
}
