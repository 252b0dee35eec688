/*
 * Declares a modal or non-modal question whose caller reads Answer() after it has ended.
 */
#pragma once
// The uploader's question before a running upload is cancelled: true only for "Jah".

#include "platform/ui/uForm.h"

class QLabel;
class QPushButton;
class TRuvikTexts;

class TfrmCancelDialog : public TForm {
    Q_OBJECT
public:
    explicit TfrmCancelDialog(const TRuvikTexts& texts, QWidget* owner = nullptr);
    // Either sign is enough: the Yes handler has run, or the modal result is mrYes. A dialog ended
    // with mrNo by other code stays at false.
    bool Answer() const { return FAnswer || ModalResult() == mrYes; }

    void btnYesClick();
    void btnNoClick();

    QLabel* lblCancel1 = nullptr;
    QLabel* lblCancel2 = nullptr;
    QLabel* lblCancel3 = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* btnNo = nullptr;

protected:
    void FormShow() override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;

private:
    bool FAnswer = false;
};
