#pragma once
// The uploader's report of a run with failures; its details button shows the run's log.

#include "platform/ui/uForm.h"

#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TRuvikTexts;

class TfrmErrorDialog : public TForm {
    Q_OBJECT
public:
    TfrmErrorDialog(const TRuvikTexts& texts, QStringList log, QWidget* owner = nullptr);

    void btnShowLogClick();
    void btnCloseClick();
    bool LogShown() const;

    QLabel* lblError1 = nullptr;
    QLabel* lblError2 = nullptr;
    QPushButton* btnShowLog = nullptr;
    QPushButton* btnClose = nullptr;
    QPlainTextEdit* memoLog = nullptr;

    static constexpr int CompactHeight = 150;
    static constexpr int LogHeight = 250;

protected:
    void FormShow() override;

private:
    QStringList FLog;
    QString FShowText, FHideText; // the details button's two texts
};
