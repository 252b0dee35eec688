#pragma once
// The small dialog in which the user edits the free text of the balance notification letter. It
// edits a copy: only "Save" gives the text back (Outcome "save"); any other way out leaves it.

#include "platform/ui/uForm.h"

#include <QString>

class QPlainTextEdit;
class QPushButton;
class QLabel;

class TfrmBalanceNotoficationText : public TForm {
    Q_OBJECT
public:
    explicit TfrmBalanceNotoficationText(QWidget* owner);

    QPlainTextEdit* cxMemo1 = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* indi = nullptr; // hidden: "save" or "cancel"

    // The editor holds at most this many characters.
    static constexpr int MaxLength = 2048;

    void SetText(const QString& text);
    QString Text() const;
    bool Saved() const;

    void btnSaveClick();
    void btnCancelClick();
};
