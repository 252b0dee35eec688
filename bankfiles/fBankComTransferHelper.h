#pragma once
// TfrmBankComTransferHelper: the user shortens a payment description longer than a payment file takes.
// The characters past the limit show red and the count follows the typing; OK (possible only when the
// text fits) turns the characters payment files must not carry into blanks, one for one.

#include "platform/ui/uForm.h"

#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;

class TfrmBankComTransferHelper : public TForm {
    Q_OBJECT
public:
    explicit TfrmBankComTransferHelper(QWidget* owner = nullptr);

    // Set before the text.
    int MaxLength = 110;
    // Set by OK.
    QString ResultText;
    // 1 as created (cancelled), 2 after OK.
    int Tag = 1;

    QLabel* Label1;
    QTextEdit* mem;
    QLabel* lblCharCount;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    void SetText(const QString& text);
    void memPropertiesChange();
    void btnOKClick();
    void btnCancelClick();

    // The text with each character a payment file must not carry made a blank.
    static QString BlankForbidden(const QString& text);

protected:
    void FormCreate() override;
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString Tr(const QString& text) const;
    bool FColouring = false;
};
