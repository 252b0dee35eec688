/*
 * Builds a fixed column of step label, bar, wrapped text and Cancel button, and lets the accessors
 * read and write those widgets directly. Text, position and maximum have no copy in the form; only
 * the cancel flag does. A click on Cancel reaches the flag through the event loop, so the working
 * code must let events run and then look at the flag.
 */
#include "platform/ui/uProgress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TProgressForm::TProgressForm(QWidget* owner, const QString& name) : TForm(owner, name)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    SetCloseBoxAllowed(false);
    auto* layout = new QVBoxLayout(this);
    // Empty until its user gives it a step's text: a placeholder word would be read as one.
    ProgressLabel = new QLabel(this);
    ProgressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    ProgressLabel->setAlignment(Qt::AlignCenter);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setAlignment(Qt::AlignCenter);
    lblText->setWordWrap(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    layout->addWidget(ProgressLabel);
    layout->addWidget(ProgressBar);
    layout->addWidget(lblText);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    resize(394, 100);
    SetCancelVisible(false);
}

void TProgressForm::SetText(const QString& text)
{
    lblText->setText(text);
}

QString TProgressForm::Text() const
{
    return lblText->text();
}

void TProgressForm::SetProgressText(const QString& text)
{
    ProgressLabel->setText(text);
}

int TProgressForm::Position() const
{
    return ProgressBar->value();
}

// QProgressBar ignores a value outside its range, so the position is clamped first: 130 on a bar
// of 0 to 100 fills it instead of leaving the old value.
void TProgressForm::SetPosition(int position)
{
    ProgressBar->setValue(qBound(ProgressBar->minimum(), position, ProgressBar->maximum()));
}

int TProgressForm::Max() const
{
    return ProgressBar->maximum();
}

// Set the maximum before the position: lowering it below the current value resets the bar. With 0,
// Qt shows a busy bar.
void TProgressForm::SetMax(int max)
{
    ProgressBar->setMaximum(qMax(0, max));
}

void TProgressForm::SetCancelVisible(bool visible)
{
    btnCancel->setVisible(visible);
    btnCancel->setEnabled(visible);
    resize(width(), visible ? 140 : 100);
}

bool TProgressForm::CancelVisible() const
{
    // isVisible() would be false while the window itself is not shown.
    return !btnCancel->isHidden();
}
