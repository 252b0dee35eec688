#include "app/frames/fSaveChangesQuestion.h"

#include "app/fDialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// The button dialog closes only through its buttons; while this question is shown, Esc presses
// its Cancel, so that the key never drops the user's work.
class TSaveQuestionEscape : public QObject {
public:
    TSaveQuestionEscape(TfrmDialog& dialog, QString cancelButton)
        : FDialog(dialog), FCancelButton(std::move(cancelButton))
    {
        FDialog.installEventFilter(this);
    }
    ~TSaveQuestionEscape() override { FDialog.removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            for (QPushButton* button : FDialog.Buttons())
                if (button->objectName() == FCancelButton) {
                    button->click();
                    return true;
                }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TfrmDialog& FDialog;
    QString FCancelButton;
};

} // namespace

TSaveChangesAnswer AskToSaveChanges(const std::function<QString(const QString&)>& translate)
{
    if (!frmDialog)
        new TfrmDialog;
    const TSaveQuestionEscape escape(*frmDialog, QStringLiteral("btn2"));
    const int answer = ShowDialog(translate(QStringLiteral("Confirmation...")),
                                  translate(QStringLiteral("Do you want to save changes?")), 0,
                                  {translate(QStringLiteral("Save")), translate(QStringLiteral("Don't Save")),
                                   translate(QStringLiteral("Cancel"))});
    if (answer == TfrmDialog::ButtonResult(0))
        return TSaveChangesAnswer::Save;
    if (answer == TfrmDialog::ButtonResult(1))
        return TSaveChangesAnswer::DontSave;
    return TSaveChangesAnswer::Cancel;
}
