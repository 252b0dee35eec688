#pragma once
// The question every window with unsaved work asks before the work is left (a document, a payment,
// a declaration, a settings card, a report layout): Save, Don't Save or Cancel. Cancel, Esc and
// closing the question keep the window and its work as they are; only Don't Save drops it.

#include "platform/ui/uWindowLayer.h"

#include <QString>
#include <QStringList>
#include <functional>

enum class TSaveChangesAnswer { Save, DontSave, Cancel };

// Asks a question with one button per caption; answers the position of the pressed button from 0,
// or -1 when the question was left without one.
using TButtonQuestion =
    std::function<int(const QString& title, const QString& text, const QStringList& captions)>;

// The title and text of the question, before translation; a window whose own texts differ names them.
struct TSaveChangesQuestion {
    QString Title = QStringLiteral("Confirmation...");
    QString Text = QStringLiteral("Do you want to save changes?");
};

// Asks the question with `ask`: its title, its text and the buttons "Save", "Don't Save" and "Cancel",
// each through `translate`. Anything but the first two buttons is Cancel.
TSaveChangesAnswer AskToSaveChangesWith(const TButtonQuestion& ask,
                                        const std::function<QString(const QString&)>& translate,
                                        const TSaveChangesQuestion& question = {});

// Whether the work may be left after the answer: Save runs `save` and goes on only when it saved,
// Don't Save runs `drop` (when given) and goes on, Cancel stays.
bool LeaveAfterSaveQuestion(TSaveChangesAnswer answer, const std::function<bool()>& save,
                            const std::function<void()>& drop = {});

// The platform's own question box: a message box with the captions as buttons, Esc for the last one.
// Under test it records the question as a message and takes the queued answer, which presses a button
// by its caption or by its position's name ("btn0", "btn1", ...); an answer that presses none fails.
int AskWithQuestionBox(const QString& title, const QString& text, const QStringList& captions);
