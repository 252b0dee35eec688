#include "app/fProgress.h"

#include "app/uMainRoutines.h"

#include <QLayout>
#include <QPushButton>

TfrmProgress::TfrmProgress(QWidget* owner) : TProgressForm(owner, QStringLiteral("frmProgress"))
{
    btnCancel->setText(TranslatedText(QStringLiteral("Cancel"), QStringLiteral("Main")));
    // The window keeps the heights it is given (100 without Cancel), not its layout's minimum.
    if (layout())
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
    resize(394, height());
    SetCancelVisible(false);
    ResetCancelled();
    CreateForm();
}

void TfrmProgress::FormShow()
{
    TProgressForm::FormShow();
    // Centred on the window it belongs to.
    if (const QWidget* owner = parentWidget())
        move(owner->frameGeometry().center() - rect().center());
}
