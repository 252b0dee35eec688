#include "app/frames/fSaveChangesQuestion.h"

#include "app/fDialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// The button dialog closes only through its buttons; while the save question is shown, Esc presses
// its last button (Cancel), so that the key never drops the user's work.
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

// The save question's asker: the button dialog, made on first use.
int AskWithButtonDialog(const QString& title, const QString& text, const QStringList& captions)
{
    if (!frmDialog)
        new TfrmDialog;
    const TSaveQuestionEscape escape(*frmDialog, QStringLiteral("btn%1").arg(captions.size() - 1));
    const int answer = ShowDialog(title, text, 0, captions);
    for (int i = 0; i < captions.size(); ++i)
        if (answer == TfrmDialog::ButtonResult(i))
            return i;
    return -1;
}

} // namespace

TSaveChangesAnswer AskToSaveChanges(const std::function<QString(const QString&)>& translate,
                                    const TSaveChangesQuestion& question)
{
    return AskToSaveChangesWith(AskWithButtonDialog, translate, question);
}
