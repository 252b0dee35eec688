/*
 * Asks a yes-or-no question under three centred lines of text and keeps the answer for the caller.
 * Both buttons end the dialog in the same two ways: a modal one gets a modal result, one shown
 * without a modal loop is simply closed. Escape takes the same path as the No button.
 */
#include "uploader/fCancelDialog.h"

#include "uploader/uRuvikTexts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCancelDialog::TfrmCancelDialog(const TRuvikTexts& texts, QWidget* owner)
    : TForm(owner, QStringLiteral("frmCancelDialog"))
{
    setFixedSize(377, 120);
    // CustomizeWindowHint with the title hint alone leaves out the close button, so the frame
    // offers no way out that bypasses the two answers.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCaption(texts.Text(QStringLiteral("CPT_CANCELDIALOG")));
    auto* layout = new QVBoxLayout(this);
    const auto label = [&](const char* name, const char* key) {
        auto* l = new QLabel(texts.Text(QLatin1String(key)), this);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
        return l;
    };
    lblCancel1 = label("lblCancel1", "LBL_CANCEL1");
    lblCancel2 = label("lblCancel2", "LBL_CANCEL2");
    lblCancel3 = label("lblCancel3", "LBL_CANCEL3");
    auto* row = new QHBoxLayout;
    btnYes = new QPushButton(texts.Text(QStringLiteral("BTN_YES")), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnNo = new QPushButton(texts.Text(QStringLiteral("BTN_NO")), this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    row->addStretch();
    row->addWidget(btnYes);
    row->addWidget(btnNo);
    row->addStretch();
    layout->addLayout(row);
    connect(btnYes, &QPushButton::clicked, this, [this] { btnYesClick(); });
    connect(btnNo, &QPushButton::clicked, this, [this] { btnNoClick(); });
    SetKeyPreview(true);
    CreateForm();
}

void TfrmCancelDialog::FormShow()
{
    BringToFront();
    // No gets the focus, so a stray press of Space leaves the upload running.
    btnNo->setFocus();
}

void TfrmCancelDialog::btnYesClick()
{
    // Stored before the dialog ends, because the non-modal branch sets no modal result and
    // Answer() then has only this flag to go by.
    FAnswer = true;
    if (IsModal())
        SetModalResult(mrYes);
    else
        Close();
}

void TfrmCancelDialog::btnNoClick()
{
    FAnswer = false;
    if (IsModal())
        SetModalResult(mrNo);
    else
        Close();
}

void TfrmCancelDialog::FormKeyDown(QKeyEvent* key, bool& handled)
{
    if (key->key() == Qt::Key_Escape) {
        btnNoClick();
        handled = true;
    }
}
