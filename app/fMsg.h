#pragma once
// The message window: tells the user something and waits for OK. One instance lives for the
// whole run and is laid out again for every text. Also the gradient panel of the small dialogs.

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

#include <QColor>

class QLabel;
class QPushButton;

// A panel filling its window, painted from its colour at the top to its gradient end at the
// bottom; the user's panel colours reach it through ApplyPanelColors.
class TGradientPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QColor ColorTo READ ColorTo WRITE SetColorTo)
public:
    TGradientPanel(QWidget* parent, const QString& name, const QColor& color, const QColor& colorTo);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    QColor ColorTo() const { return FColorTo; }
    void SetColorTo(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FColor;
    QColor FColorTo;
};

// Fixes a small dialog's client area, lets its panel fill it and, when the user chose panel
// colours, gives them to the panel.
void SetUpDialogPanel(TForm& form, TGradientPanel& panel, int width, int height);

// The small dialogs stay above everything while shown; when they close the main window must not
// stay above other programs.
void ResetMainWindowTopMost();

class TfrmMsg : public TForm {
    Q_OBJECT
public:
    explicit TfrmMsg(QWidget* owner = nullptr);
    ~TfrmMsg() override;

    // Lays the window out for the text (character 13 breaks the line) and shows it modally;
    // returns when it is closed. Nothing raised while it is shown escapes.
    void ShowText(const QString& text);

    QString ModalText() const override;

    // OK: closes the window.
    void Button1Click();

    // The least width that shows the caption whole in the title bar.
    int TitleWidth() const;

    TGradientPanel* Panel1;
    QLabel* Label1;
    QPushButton* Button1;

protected:
    void FormShow() override;
    void FormClose(TCloseAction& action) override;
    void FormKeyDown(QKeyEvent* key, bool& handled) override;
};

// The one message window of the program: set when it is created, cleared when it is freed.
extern TfrmMsg* frmMsg;
