#pragma once
// The button dialog: asks a question with buttons made at run time and answers which one was
// pressed. One instance is reused for every question; it closes only through one of its buttons.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

#include <QList>
#include <QStringList>

class QLabel;
class QPushButton;
class TGradientPanel;
class TTimer;

class TfrmDialog : public TForm {
    Q_OBJECT
public:
    explicit TfrmDialog(QWidget* owner = nullptr);
    ~TfrmDialog() override;

    // The modal result of the button at a position counted from 0: mrOk, mrCancel, mrAbort,
    // mrRetry, mrIgnore, mrNo, and mrNone (the button does not close the dialog) from the 7th on.
    static int ButtonResult(int position);

    // Replaces the buttons of an earlier question by one per caption ("btn0", "btn1", ...).
    void MakeButtons(const QStringList& captions);
    QList<QPushButton*> Buttons() const;

    QString ModalText() const override;
    void TopMostTimerTimer();

    TGradientPanel* Panel1;
    QLabel* lblText;
    TTimer* TopMostTimer;
    // Whether the second button gets the focus when the dialog is shown.
    bool FocusSecond = false;

protected:
    void FormShow() override;
    void FormCloseQuery(bool& canClose) override;

private:
    void RemoveButtons();
};

// Asks with the button dialog: the title becomes its caption (not shown: the dialog has no title
// bar), the text its question, one button per caption. The third argument is kept for the callers'
// sake and ignored. With focusSecond the second button has the focus. Returns the pressed button's
// modal result (1 for the first, 2 for the second, ... see TfrmDialog::ButtonResult).
int ShowDialog(const QString& title, const QString& text, int ignored, const QStringList& buttons,
               bool focusSecond = false);

// The one button dialog of the program: set when it is created, cleared when it is freed.
extern TfrmDialog* frmDialog;
