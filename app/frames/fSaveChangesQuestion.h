#pragma once
// The save question of the program's windows, asked with the button dialog (the question itself and
// its answers: platform/ui/uSaveChangesQuestion.h).

#include "platform/ui/uSaveChangesQuestion.h"

// Asks "Do you want to save changes?" (or the window's own title and text) with the window's
// translation: Save, Don't Save, Cancel; Esc and anything but the first two buttons are Cancel.
TSaveChangesAnswer AskToSaveChanges(const std::function<QString(const QString&)>& translate,
                                    const TSaveChangesQuestion& question = {});
