/*
 * Builds the dialog in code and keeps one accepted date in FDate. SetProposedDate is meant to come
 * first; leaving the field and pressing OK then run the same normalisation, which writes the
 * accepted date back, so the field shows what ChosenDate returns.
 */
#include "tax/fAddFirstTaxDeclaration.h"

#include "app/uData.h"
#include "app/frames/fRegisterBase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uFormat.h"
#include "tax/uDeclarationCompute.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString AddFirstDeclT(const QString& text)
{
    return Data ? Data->TranslateText(text, QStringLiteral("TaxDeclaration")) : text;
}
} // namespace

TfrmAddFirstTaxDeclaration::TfrmAddFirstTaxDeclaration(QWidget* owner)
    : TForm(owner, QStringLiteral("frmAddFirstTaxDeclaration")),
      MinFirstDeclarationDate(EncodeDate(MinFirstDeclarationYear, 1, 1))
{
    SetCaption(AddFirstDeclT(QStringLiteral("Declaration start date")));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        AddFirstDeclT(QStringLiteral("Please assign start date for the first declaration period:")), this));
    edtStartDate = new QLineEdit(this);
    edtStartDate->setObjectName(QStringLiteral("edtStartDate"));
    connect(edtStartDate, &QLineEdit::editingFinished, this, [this] { edtStartDateExit(); });
    layout->addWidget(edtStartDate);
    auto* buttons = new QHBoxLayout;
    btnOK = AddDialogButton(this, buttons, "btnOK", AddFirstDeclT(QStringLiteral("OK")),
                            [this] { btnOKClick(); });
    btnCancel = AddDialogButton(this, buttons, "btnCancel", AddFirstDeclT(QStringLiteral("Cancel")),
                                [this] { btnCancelClick(); });
    layout->addLayout(buttons);
}

void TfrmAddFirstTaxDeclaration::SetProposedDate(TDateTime date)
{
    // Kept apart from FDate, which later edits overwrite: this value stays as the fall-back for
    // text that does not parse. The lower limit is not applied here, only in edtStartDateExit.
    FProposed = date;
    FDate = date;
    edtStartDate->setText(DateToStr(date));
}

void TfrmAddFirstTaxDeclaration::edtStartDateExit()
{
    TDateTime date = 0;
    // The limit is tested after the fall-back, so it holds for the proposed date too: "abc" typed
    // over a proposed 2009-05-01 falls back to that date and then becomes 2010-01-01.
    FDate = TryStrToDate(edtStartDate->text().trimmed(), date) ? date : FProposed;
    if (FDate < MinFirstDeclarationDate)
        FDate = MinFirstDeclarationDate;
    edtStartDate->setText(DateToStr(FDate));
}

void TfrmAddFirstTaxDeclaration::btnOKClick()
{
    // Normalised once more, so FDate matches the field even when no editingFinished came before
    // the click.
    edtStartDateExit();
    Result = true;
    SetModalResult(mrOk);
    Close();
}

void TfrmAddFirstTaxDeclaration::btnCancelClick()
{
    Result = false;
    SetModalResult(mrCancel);
    Close();
}
