#pragma once
// The window side of the shared routines: keys of a window, what other windows show, the user's panel
// colours, the verification log's memo, the users grid and the ribbon's rights, and the hooks through
// which the books reach the windows (InstallWindowHooks). The rules these apply live in the books
// units named at each routine.

#include "platform/ui/uWindowLayer.h"
#include "app/uRights.h"

#include <QList>
#include <QString>
#include <functional>

class QKeyEvent;
class QWidget;

class QKeySequence;
class QObject;
class QWidget;
class TDBGrid;
class TRibbon;

// Fills the books' hooks with the window layer: messages go to the message window (to a plain box
// while there is none). The program's start and the window tests call it once.
void InstallWindowHooks();

// A key of the whole window (an action named name) that runs handler.
void AddWindowKey(QWidget* window, const char* name, const QKeySequence& key, std::function<void()> handler);

// The F1 key of a window, for its help (the window's own help topic through ShowHelpTopic).
void AddHelpKey(QWidget* window, std::function<void()> help);

// Whether the long-lived window of that name (a top-level window; only a visible one when
// mustBeVisible) has the named button disabled: how the document editors show that a document is
// open for editing.
bool IsWindowEditing(const char* windowName, const char* buttonName, bool mustBeVisible = true);

// Hides every visible window that no other window owns except the main window ("frmMain"), then
// every visible window the main window owns except the five report-menu windows; errors of the
// second walk are ignored. Used before the exit backup.
void HideOpenForms(QWidget* mainWindow);

// Gives every gradient panel of the window the user's colours (PanelColors(), uMainRoutines.h):
// colour 1 as its colour, colour 2 as its gradient end, each only when not 0.
void ApplyPanelColors(QObject* form);

// Appends the line (FormatLogLine, uFieldChecks.h) to the memo `mem` of the data verification window
// (frmLog) and repaints it.
void LogLine(const QString& text);

// A window's users grid let go before the window is taken down: the grid then calls none of the
// window's handlers while the window's children (its users table among them) are destroyed.
void DetachUsersGrid(TDBGrid& grid);

// Applies the rights (RibbonRights, uRights.h) read through valueOf (field name -> value) to the
// ribbon; commands the ribbon does not have are skipped.
void ApplyRibbonRights(TRibbon& ribbon, const std::function<QString(const QString& field)>& valueOf,
                       TRightsMoment moment, int declarationCount);

// Enter on a field of `order` moves the focus to the next one that is shown and enabled; the last
// one (or a field outside the order) leaves the key to the window. True when the focus moved.
bool FocusNextOnEnter(QWidget& form, const QList<QWidget*>& order, const QKeyEvent& key);

// After a failed save, when the user closes the window: asks whether to close it and lose what was
// typed (DropChangesText, translated in `section`); true on "Yes".
bool AskDropUnsavedChanges(const QString& section);
