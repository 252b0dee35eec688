#pragma once
// The question every window with unsaved work asks before the work is left (a document, a payment, the
// VAT declaration, a settings card): Save, Don't Save or Cancel. Cancel, Esc and closing the question
// keep the window and its work as they are; only Don't Save drops it.

#include <QString>
#include <functional>

enum class TSaveChangesAnswer { Save, DontSave, Cancel };

// Asks "Do you want to save changes?" with the window's translation. Anything but the first two
// buttons (Esc, a closed question) is Cancel.
TSaveChangesAnswer AskToSaveChanges(const std::function<QString(const QString&)>& translate);
