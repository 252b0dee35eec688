#pragma once
// TfrmAbout, the About window: the program's version (and, in a development installation, when the
// program file was built), the maker's contact links from the language table and the rights notice.
// The links open only what they are meant to (app/uSmallSettings.h AboutLinkTarget).

#include "platform/ui/uWindowLayer.h"
#include "platform/ui/uForm.h"

class QLabel;
class QPushButton;

class TfrmAbout : public TForm {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* owner = nullptr);
    ~TfrmAbout() override;

    QLabel* lblVersion;
    QLabel* lblCompilation;
    QLabel* lblEmail;
    QLabel* lblWeb;
    QLabel* lblPhone;
    QPushButton* btnClose;

    void lblWebClick();
    void lblEmailClick();
    void lblPhoneClick();
    // The first double-click shows the language file and the country; later ones do nothing.
    void lblVersionDblClick();
    void btnCloseClick();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString T(const QString& text) const;
    bool FDetailsShown = false;
};
