/*
 * Edits one code and name that travel through the data module's CodeEdit fields. The caller fills
 * those fields and sets TableName and RecordId before showing the dialog; the first activation
 * copies the fields into the edits, and Save checks the entry, puts it back into the fields and
 * runs the Writer. The dialog closes with mrOk only after the Writer has succeeded.
 */
#include "ledger/fEditBase.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "app/frames/fRegisterBase.h"
#include "ledger/uAccounts.h"
#include "ledger/uCodeEdit.h"
#include "app/uMainRoutines.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>

TfrmEditBase::TfrmEditBase(QWidget* owner) : TForm(owner, QStringLiteral("frmEditBase"))
{
    const auto t = [](const char* text) {
        return Data ? Data->TranslateText(QLatin1String(text), QStringLiteral("Base")) : QLatin1String(text);
    };
    SetCaption(t("Detail"));
    auto* form = new QFormLayout(this);
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    form->addRow(t("Code:"), edtCode);
    form->addRow(t("Name:"), edtName);
    auto* buttons = new QHBoxLayout;
    btnOK = new QPushButton(t("Save"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(t("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // Enter leads from the code to the name and then to the Save button, which only receives the
    // focus; nothing is saved by that step.
    connect(edtCode, &QLineEdit::returnPressed, edtName, [this] { edtName->setFocus(); });
    connect(edtName, &QLineEdit::returnPressed, btnOK, [this] { btnOK->setFocus(); });
    AddWindowKey(this, "actSave", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { btnOKClick(); });
    AddWindowKey(this, "actSaveF10", QKeySequence(Qt::Key_F10), [this] { btnOKClick(); });
    AddWindowKey(this, "actCancel", QKeySequence(Qt::Key_Escape), [this] { btnCancelClick(); });
    AddHelpKey(this, [this] {
        // TableName is looked at when the key is pressed, because it is set after construction.
        // Any other table gives an empty topic, and the key then does nothing.
        const QString topic = TableName == QLatin1String("Currencies")   ? QStringLiteral("88")
                              : TableName == QLatin1String("BatchCodes") ? QStringLiteral("71")
                                                                         : QString();
        if (!topic.isEmpty())
            ::ShowHelpTopic(topic);
    });
    CreateForm();
}

TfrmEditBase::~TfrmEditBase() = default;

void TfrmEditBase::FormShow()
{
    // Clearing the flag lets the next activation take fresh values when the same dialog is shown
    // again.
    FFilled = false;
}

void TfrmEditBase::FormActivate()
{
    if (FFilled)
        return;
    FFilled = true;
    SetCaption(Data->CodeEditCaption);
    edtCode->setText(Data->CodeEditCode);
    edtName->setText(Data->CodeEditName);
    edtCode->setMaxLength(Data->CodeEditMaxLength);
    // The built-in transaction codes begin with a blank and keep their code; a currency's state is
    // the register's.
    if (TableName != QLatin1String("Currencies")) {
        // A code such as " A1" is locked and "A1" is open. Both states are set either way, so a
        // lock from an earlier showing is lifted.
        const bool builtIn = Data->CodeEditCode.startsWith(QLatin1Char(' '));
        edtCode->setEnabled(!builtIn);
        edtCode->setReadOnly(builtIn);
    }
}

void TfrmEditBase::btnOKClick()
{
    // The code is converted once, and the same result is checked and handed back, so the check
    // sees exactly what will be written.
    const QString code = AccountCodeAsStored(edtCode->text());
    // The last argument says whether the code is locked; either way of locking counts, as the
    // register may have used one of them for a currency.
    const QString refusal = CheckCodeEdit(*Data->database, TableName, code, edtName->text(), RecordId.toInt(),
                                          edtCode->isReadOnly() || !edtCode->isEnabled());
    if (!refusal.isEmpty()) {
        ShowInMessageWindow(Data->TranslateText(refusal, QStringLiteral("Base")));
        return;
    }
    // The Writer takes the values from these fields, so they are set before it runs. After a
    // failed write they already hold the typed text, but the caption is not yet "OK".
    Data->CodeEditCode = code;
    Data->CodeEditName = edtName->text();
    if (!Writer.Run(QStringLiteral("Base")))
        return;
    // The same field supplied the window title, so a caller must set it anew before each showing.
    Data->CodeEditCaption = QStringLiteral("OK");
    CloseDialog(*this, mrOk);
}

void TfrmEditBase::btnCancelClick()
{
    if (!Writer.MayDrop(QStringLiteral("Base")))
        return;
    CloseDialog(*this, mrCancel);
}
