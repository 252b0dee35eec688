/*
 * Edits one project or cost centre as a TDimensionValues: SetValues fills the edits and Values
 * reads them back, with the row's ID kept in a hidden edit between the two. The kind given to the
 * constructor selects the caption, the help topic and the checks, so one window serves both
 * registers. Save checks the values, runs the Writer and sets Saved only when the write went
 * through.
 */
#include "ledger/fEditBaseProjects.h"

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/frames/fRegisterBase.h"
#include "platform/ui/uDBControls.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
QString EditProjectsText(const QString& text)
{
    // Without a data module the text is returned untranslated, so the window can still be built.
    return Data ? Data->TranslateText(text, QStringLiteral("CostCentersProjects")) : text;
}
} // namespace

TfrmEditBaseProjects::TfrmEditBaseProjects(QWidget* owner, TDimensionKind kind)
    : TForm(owner, QStringLiteral("frmEditBaseProjects")), FKind(kind)
{
    const TDimensionSetup& setup = DimensionSetup(kind);
    SetCaption(EditProjectsText(QLatin1String(setup.DialogCaption)));
    auto* form = new QFormLayout(this);
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->setMaxLength(8);
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(32);
    edtLopp = new TDBDateEdit(this, QStringLiteral("edtLopp"));
    // An entry that is not a date leaves the end date empty.
    edtLopp->OnInvalidText = [](TDBDateEdit* edit, const QString&) { edit->SetDate(EmptyDate); };
    // The ID travels as text and is turned back into a number by Values; until SetValues is called
    // it stands for a new row.
    edtID = new QLineEdit(QStringLiteral("0"), this);
    edtID->setObjectName(QStringLiteral("edtID"));
    edtID->setVisible(false);
    form->addRow(EditProjectsText(QStringLiteral("Code:")), edtCode);
    form->addRow(EditProjectsText(QStringLiteral("Name:")), edtName);
    form->addRow(EditProjectsText(QStringLiteral("End Date:")), edtLopp);
    const TDialogButtons buttons = AddDialogButtons(
        *this, *form, EditProjectsText(QStringLiteral("Save")), EditProjectsText(QStringLiteral("Cancel")),
        [this] { btnOKClick(); }, [this] { btnCancelClick(); }, false, QLatin1String(setup.HelpTopic));
    btnOK = buttons.Save;
    btnCancel = buttons.Cancel;
    connect(edtCode, &QLineEdit::returnPressed, edtName, [this] { edtName->setFocus(); });
    connect(edtName, &QLineEdit::returnPressed, edtLopp, [this] { edtLopp->Editor()->setFocus(); });
    // The focus handlers use the inner editor, because the date edit is a composite and the Enter
    // key arrives in its line edit.
    connect(edtLopp->Editor(), &QLineEdit::returnPressed, btnOK, [this] { btnOK->setFocus(); });
    CreateForm();
}

TfrmEditBaseProjects::~TfrmEditBaseProjects() = default;

void TfrmEditBaseProjects::SetValues(const TDimensionValues& values)
{
    edtID->setText(QString::number(values.Id));
    // Values does not trim, so a blank left in place reaches CheckDimension as a blank and not as
    // an empty code.
    edtCode->setText(values.Code.isEmpty() ? QStringLiteral(" ") : values.Code);
    edtName->setText(values.Name);
    edtLopp->SetDate(values.Ended);
    // A dialog filled again must not report the save of the row before it.
    Saved = false;
}

TDimensionValues TfrmEditBaseProjects::Values() const
{
    TDimensionValues v;
    v.Id = edtID->text().toInt();
    v.Code = edtCode->text();
    v.Name = edtName->text();
    // The empty date is passed on as it is, so it still compares equal to EmptyDate; a real date
    // goes through DateOf to leave only the day.
    v.Ended = edtLopp->Date() == EmptyDate ? EmptyDate : DateOf(edtLopp->Date());
    return v;
}

void TfrmEditBaseProjects::FormShow()
{
    edtCode->setFocus();
}

void TfrmEditBaseProjects::btnOKClick()
{
    const QString refusal = CheckDimension(*Data->database, FKind, Values());
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(EditProjectsText(refusal));
        // The refusal is compared in its untranslated form, which is why it is translated only for
        // the message. A refused name takes the focus to the name, every other refusal to the
        // code.
        if (refusal == QLatin1String(DimensionNameText))
            edtName->setFocus();
        else
            edtCode->setFocus();
        return;
    }
    // When the Writer fails, Saved stays false and the typed values remain for another try.
    if (!Writer.Run(QStringLiteral("CostCentersProjects")))
        return;
    Saved = true;
    CloseDialog(*this, mrOk);
}

void TfrmEditBaseProjects::btnCancelClick()
{
    if (!Writer.MayDrop(QStringLiteral("CostCentersProjects")))
        return;
    Saved = false;
    CloseDialog(*this, mrCancel);
}
