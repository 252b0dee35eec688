#pragma once
// TfrmEmailInfo, the e-mail sending result: up to three centred lines, a progress bar while sending,
// "OK", and a "Show information" toggle that opens the sending log below. The e-mail windows set the
// state (its layout) and then fill the lines, the bar and the log.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TfrmEmailInfo : public TForm {
    Q_OBJECT
public:
    explicit TfrmEmailInfo(QWidget* owner = nullptr);
    ~TfrmEmailInfo() override;

    QLabel* lblInfo1;
    QLabel* lblInfo2;
    QLabel* lblInfo3;
    QProgressBar* ProgressBar;
    QPushButton* btnOK;
    QLabel* lblShowInfo;
    QPlainTextEdit* memLog;

    // The toggle's two captions, set by the caller.
    QString ShowInfoText;
    QString HideInfoText;
    int State() const { return FState; }

    // 1 a message with "OK"; 2 and 3 a result in two or three lines with the log toggle; 4 sending in
    // progress. Any other state only repaints.
    void SetState(int state);
    void lblShowInfoClick();
    void btnOKClick();

protected:
    void FormClose(TCloseAction& action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceLog();
    int FState = 0;
};
