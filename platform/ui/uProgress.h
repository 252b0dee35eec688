#pragma once
// The base of progress windows: a caption, a text, a bar with position and maximum, and an
// optional Cancel button that only raises a flag (the caller decides when to stop). The flag is
// cleared each time the window is shown.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public TForm {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* owner = nullptr, const QString& name = QStringLiteral("frmProgress"));

    void SetText(const QString& text);
    QString Text() const;
    void SetProgressText(const QString& text);
    int Position() const;
    void SetPosition(int position);
    int Max() const;
    void SetMax(int max);
    void SetCancelVisible(bool visible);
    bool CancelVisible() const;
    bool Cancelled() const { return FCancelled; }
    void ResetCancelled() { FCancelled = false; }
    // What the Cancel button does: raises the flag.
    void btnCancelClick() { FCancelled = true; }

    QLabel* lblText;
    QLabel* ProgressLabel;
    QProgressBar* ProgressBar;
    QPushButton* btnCancel;

protected:
    void FormShow() override { FCancelled = false; }

private:
    bool FCancelled = false;
};
