/*
 * Carries the save question from asking to leaving: one function turns the index of the pressed
 * button into an answer, another turns that answer into whether the window may go on. The asking
 * is passed in as a function, and the message box below is one such asker. While the modal hub is
 * queued, that asker takes its answer from the hub and shows no box.
 */
#include "platform/ui/uSaveChangesQuestion.h"

#include "platform/ui/uModalHub.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

TSaveChangesAnswer AskToSaveChangesWith(const TButtonQuestion& ask,
                                        const std::function<QString(const QString&)>& translate,
                                        const TSaveChangesQuestion& question)
{
    // The order of the captions gives the index its meaning: 0 is Save, 1 is Don't Save, and 2 or
    // -1 falls through to Cancel.
    const int pressed = ask(translate(question.Title), translate(question.Text),
                            {translate(QStringLiteral("Save")), translate(QStringLiteral("Don't Save")),
                             translate(QStringLiteral("Cancel"))});
    if (pressed == 0)
        return TSaveChangesAnswer::Save;
    if (pressed == 1)
        return TSaveChangesAnswer::DontSave;
    return TSaveChangesAnswer::Cancel;
}

bool LeaveAfterSaveQuestion(TSaveChangesAnswer answer, const std::function<bool()>& save,
                            const std::function<void()>& drop)
{
    switch (answer) {
    case TSaveChangesAnswer::Save:
        return save();
    case TSaveChangesAnswer::DontSave:
        if (drop)
            drop();
        return true;
    case TSaveChangesAnswer::Cancel:
        break;
    }
    return false;
}

int AskWithQuestionBox(const QString& title, const QString& text, const QStringList& captions)
{
    if (TModalHub::Queued()) {
        TModalRequest request;
        request.Kind = TModalKind::Message;
        request.Title = title;
        request.Text = text;
        const QString button = TModalHub::Answer(request).Button;
        // An ampersand marks a shortcut letter, so it is removed on both sides and "&Save" matches
        // "Save".
        const QString wanted = QString(button).remove(QLatin1Char('&'));
        for (int i = 0; i < captions.size(); ++i)
            if (QString(captions[i]).remove(QLatin1Char('&')) == wanted ||
                button.compare(QStringLiteral("btn%1").arg(i), Qt::CaseInsensitive) == 0)
                return i;
        throw EModalUnanswered(QStringLiteral("The question \"%1\" has no button \"%2\"").arg(text, button));
    }
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(title);
    box.setText(text);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < captions.size(); ++i)
        buttons << box.addButton(captions[i], i == 0                          ? QMessageBox::AcceptRole
                                              : i == int(captions.size()) - 1 ? QMessageBox::RejectRole
                                                                              : QMessageBox::DestructiveRole);
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
        box.setEscapeButton(buttons.last());
    }
    box.exec();
    // The position comes from the list, not from the order on screen, which a desktop may arrange
    // by role; no clicked button gives -1.
    return int(buttons.indexOf(box.clickedButton()));
}
