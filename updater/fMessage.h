#pragma once
// Drolm's notice window: one centred text and the button that closes it.

#include "platform/ui/uForm.h"

class QLabel;
class QPushButton;

class TfrmMessage : public TForm {
    Q_OBJECT
public:
    explicit TfrmMessage(QWidget* owner = nullptr);

    // The notice's text (lines joined by the character 13) with its label's top.
    void SetNotice(int top, const QString& text);
    void SetTexts(const QString& caption, const QString& button);
    QString NoticeText() const;
    void btnCloseClick();

    QLabel* lblMessage = nullptr;
    QPushButton* btnClose = nullptr;

signals:
    void Closed();

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;

private:
    QString FCaption;
    QString FButton;
};
