#pragma once
// TfrmError, the error window: tells the user that an error occurred and lets them send the error
// report, whose text the details show before anything is sent. It closes only through its buttons
// (Send, Close, or Ctrl+Alt+C); Label2 carries the decision ("Send" or "dontSend").

#include "platform/ui/uForm.h"
#include "platform/ui/uWindowLayer.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmError : public TForm {
    Q_OBJECT
public:
    explicit TfrmError(QWidget* owner = nullptr);
    ~TfrmError() override;

    static constexpr int DetailsHiddenHeight = 250;
    static constexpr int DetailsShownHeight = 450;

    // Set before the window is shown: the antivirus note for a file the program could not use.
    bool AntivirusMode = false;
    // The decision: "Send" or "dontSend".
    QString Label2;

    void btnSendClick();
    void btnCloseClick();
    void btnSeeClick();
    void Action1Execute(); // Ctrl+Alt+C: Close
    void Action2Execute(); // F1: help "100"

    QLabel* lblHeading;
    QLabel* lblText;
    QLabel* lblAdditionalInformation;
    QPushButton* btnSend;
    QPushButton* btnSee;
    QPushButton* btnClose;
    QPushButton* btnHelp;
    QPlainTextEdit* cxMemo1;

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;

private:
    QString Translate(const QString& text) const;
    bool FCloseAllowed = false;
};

// The program's error window: set when it is created, cleared when it is freed.
extern TfrmError* frmError;
