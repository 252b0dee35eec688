#pragma once
// The main window's command dispatch: one table of every command with the window it opens, and the
// registries through which later windows join it. On-demand windows register a factory under their
// target name; the long-lived document editors register behind TDocumentEditor under their module
// letter. A command whose window is not registered is disabled, never silent.

#include "platform/ui/uWindowLayer.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <functional>

class TForm;
class TfrmMain;

// The declaration definition the VAT declaration window works on.
extern QString SelectedDeclarationName;
extern QString SelectedDeclarationId;

// Creates an on-demand window owned by the main window; mode is the command's list mode (payment
// types 1..4, the projects switch of the project reports 1 or 0), else 0.
using TWindowFactory = std::function<TForm*(TfrmMain& owner, int mode)>;
// Registers (or, with an empty factory, removes) the window of a target name, such as "frmCash";
// the commands of that target are enabled to match.
void RegisterWindowFactory(const QString& targetName, TWindowFactory factory);
// The factory registered for a target name; empty when none is.
TWindowFactory WindowFactory(const QString& targetName);

// Something a subsystem builds with each main window, living as long as it (a long-lived window of
// the start-up); registered (or, with an empty function, removed) under a name of its own, and run
// when the main window connects its commands.
using TMainWindowPart = std::function<void(TfrmMain& main)>;
void RegisterMainWindowPart(const QString& name, TMainWindowPart part);

// What the main window needs of a long-lived document editor. Busy means its New button is
// disabled: a document is in edit.
class TDocumentEditor {
public:
    virtual ~TDocumentEditor() = default;
    virtual bool Busy() const = 0;
    virtual void Show() = 0;
    virtual bool Minimized() const = 0;
    virtual void Restore() = 0;
    virtual void BringToFront() = 0;
    // Switches off the filter of the list window's grid.
    virtual void ClearListFilter() = 0;
    // Moves to the document of the journal batch; false when it is not there.
    virtual bool Locate(int batchId) = 0;
    // The editor's refresh after locating (view mode, scroll, currency and main checks).
    virtual void Refresh() = 0;
    // Previous and Next: enabled, then Previous off on the list's first row, Next off at its end.
    virtual void SetPrevNext() = 0;
    // Whether the editor or its list window is visible.
    virtual bool AnyVisible() const { return false; }
    // The payment editors: New shown and "Save + Add New" hidden before the command shows them.
    virtual void ShowNewOnly() {}
    // The bank payment editor: its New, and its Open (the list), after the command showed it.
    virtual void ClickNew() {}
    virtual void ClickOpen() {}
    // The cash payment editor: 0 a cash payment, else set up for an equalization.
    virtual int PaymentKind() const { return 0; }
    virtual void SetPaymentKind(int kind) { (void)kind; }
    // The invoice and bill editors: forget that the list was read, so that the next showing reads it
    // again and moves to the newest document (after the company database was opened again).
    virtual void ClearListReloadFlag() {}
};
// Registers (or, with null, removes) the editor of a module letter: M invoice, O bill, L inventory,
// V depreciation, C cash payment, B bank payment, P journal, D VAT declaration.
void RegisterDocumentEditor(char letter, TDocumentEditor* editor);
TDocumentEditor* DocumentEditor(char letter);

// The handlers of the dispatch table and whether each is wired now (its window registered).
struct TCommandState {
    QString Handler;
    QStringList Commands;
    QString Target;
    bool Wired;
};
QList<TCommandState> CommandStates();

// The pictures of the ribbon's commands by meaning: command name and icon name of the installed
// freedesktop icon theme (Adwaita, installed by setup). A picture that is not there leaves the text.
struct TCommandIcon {
    const char* Command;
    const char* Icon;
};
const QList<TCommandIcon>& CommandIcons();
// The theme's picture of that name in its sizes; null when the theme does not have it.
QIcon ThemeIcon(const QString& iconName);
