/*
 * Loads one GROUPS row into two edits when the dialog is shown and stores it again through
 * SaveGroup. Each button shares its handler with a key, so both ways in follow one path. Saving
 * goes from CheckGroup, which can refuse before anything is written, to FWriter, which runs the
 * write and tells whether the dialog may close. The caller reads Saved and GroupId after the modal
 * call.
 */
#include "ledger/fEditGroups.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/frames/fRegisterBase.h"
#include "ledger/uGroups.h"
#include "platform/db/uDatabase.h"
#include "app/uMainRoutines.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>

namespace {
const char* const EditGroupsSection = "EditGroup";
}

TfrmEditGroups::TfrmEditGroups(QWidget* owner, const QString& kindText, int groupId)
    : TForm(owner, QStringLiteral("frmEditGroups")), FKind(GroupKindOfText(kindText)), FGroupId(groupId)
{
    auto* form = new QFormLayout(this);
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setMaxLength(15);
    edtInfo = new QLineEdit(this);
    edtInfo->setObjectName(QStringLiteral("edtInfo"));
    edtInfo->setMaxLength(100);
    form->addRow(T(QStringLiteral("Code")), edtCode);
    form->addRow(T(QStringLiteral("Name")), edtInfo);
    auto* buttons = new QHBoxLayout;
    btnOK = AddDialogButton(this, buttons, "btnOK", T(QStringLiteral("Save")), [this] { btnOKClick(); });
    cxButton1 = AddDialogButton(this, buttons, "cxButton1", T(QStringLiteral("Cancel")),
                                [this] { cxButton1Click(); });
    btnHelp =
        AddDialogButton(this, buttons, "btnHelp", T(QStringLiteral("Help")), [this] { Action3Execute(); });
    form->addRow(buttons);
    connect(edtCode, &QLineEdit::returnPressed, this, [this] { edtInfo->setFocus(); });
    connect(edtInfo, &QLineEdit::returnPressed, this, [this] { btnOK->setFocus(); });
    // The key calls the handler directly, past the button, so the button's enabled state has to be
    // tested here.
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] {
        if (btnOK->isEnabled())
            btnOKClick();
    });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { cxButton1Click(); });
    AddHelpKey(this, [this] { Action3Execute(); });
    if (Data)
        Data->TranslateForm(this, QLatin1String(EditGroupsSection));
    ApplyPanelColors(this);
    CreateForm();
}

TfrmEditGroups::~TfrmEditGroups() = default;

QString TfrmEditGroups::T(const QString& text) const
{
    return Data ? Data->TranslateText(text, QLatin1String(EditGroupsSection)) : text;
}

void TfrmEditGroups::FormShow()
{
    // Id 0 is a new group and leaves both edits empty. An id whose row is gone also leaves them
    // empty, while FGroupId keeps its value.
    if (FGroupId != 0) {
        const auto rows = Data->database->ExecuteRows(
            QStringLiteral("SELECT CODE, INFO FROM GROUPS WHERE ID = ?"), {FGroupId});
        if (!rows.empty()) {
            edtCode->setText(rows.front()[0].toString());
            edtInfo->setText(rows.front()[1].toString());
        }
    }
    if (FKind)
        SetCaption(T(QLatin1String(FKind->DialogCaption)));
    edtCode->setFocus();
}

void TfrmEditGroups::btnOKClick()
{
    // Without a kind there is no TypeId to store the row under.
    if (!FKind) {
        CloseDialog(*this, mrCancel);
        return;
    }
    TGroupValues v;
    v.Id = FGroupId;
    v.TypeId = FKind->TypeId;
    v.Code = edtCode->text();
    v.Info = edtInfo->text();
    // An empty text means that the values pass. A refusal comes back untranslated and goes through
    // T before it is shown.
    if (const QString refusal = CheckGroup(*Data->database, v); !refusal.isEmpty()) {
        ShowInMessageWindow(T(refusal));
        return;
    }
    // A refusal found at the write (another workstation took the code or deleted the group), or a
    // failed write, keeps the dialog open.
    FWriter.Write = [&] { FGroupId = SaveGroup(*Data->database, v); };
    // The write puts SaveGroup's result into FGroupId, so after a new group is stored GroupId()
    // gives the list an id to locate.
    if (!FWriter.Run(QLatin1String(EditGroupsSection)))
        return;
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TfrmEditGroups::cxButton1Click()
{
    // When the user keeps the typed values the dialog stays open and can be saved again.
    if (!FWriter.MayDrop(QLatin1String(EditGroupsSection)))
        return;
    Saved = false;
    CloseDialog(*this, mrCancel);
}

void TfrmEditGroups::Action3Execute()
{
    if (FKind)
        ::ShowHelpTopic(QStringLiteral("102"));
}
