#pragma once
// The question a document window (an invoice, a bill) asks before its edit is left: Save, Don't Save
// or Cancel. Cancel, and Esc in the question, keep the edit as it is; only Don't Save drops it.

#include <QString>
#include <functional>

enum class TSaveChangesAnswer { Save, DontSave, Cancel };

// Asks "Do you want to save changes?" with the window's translation. Anything but the first two
// buttons (Esc, a closed question) is Cancel.
TSaveChangesAnswer AskToSaveChanges(const std::function<QString(const QString&)>& translate);
