#pragma once
// The program's start and end: the updater's mutexes, the splash, the fixed order in which the
// long-lived modules and windows are created, the failure path when one of the later windows cannot
// be created, the message loop and the release of the main-app mutex.

#include "platform/ui/uWindowLayer.h"
#include "app/uStartup.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct TDataHooks;
class TfrmSplash;
class TNamedMutex;

// The data module's hooks as the program fills them: messages, the backup's progress window, the
// upgrade window, the main window's caption and its "no database" flag, the machine's id and folders.
TDataHooks ProgramDataHooks();

// The step of the start-up that creates a row: 6 the core (data module, localization, main window,
// message window), 8 the dialogs and the company chooser, 9 the remaining long-lived windows (under
// the failure guard).
enum class TStartupStage { Core, Dialogs, Windows };

// One object created at start. Create returns the object; the start-up owns it and frees it, last
// created first, when the program ends.
struct TStartupRow {
    const char* ClassName;
    TStartupStage Stage;
    std::function<QObject*()> Create;
};

// The creation table of the program, in its order.
const std::vector<TStartupRow>& StartupTable();

enum class TStartResult {
    UpdaterBusy, // the updater is replacing files: ended silently
    Failed,      // terminated during creation (the failure path ran, or a window refused)
    Running      // the message loop is to run
};

class TStartup {
public:
    explicit TStartup(std::vector<TStartupRow> table = StartupTable());
    ~TStartup();
    TStartup(const TStartup&) = delete;
    TStartup& operator=(const TStartup&) = delete;

    // Steps up to the message loop.
    TStartResult Start();
    // Start, the message loop, and the end; the program's exit code.
    int Run();
    // Frees what was created, last first, and releases the main-app mutex.
    void Finish();

    // The class names created so far, in order.
    const std::vector<QString>& Created() const { return FCreated; }
    bool MainMutexHeld() const;

private:
    void ShowSplash();
    void FreeSplash();
    bool CreateStage(TStartupStage stage);
    void FailurePath();

    std::vector<TStartupRow> FTable;
    std::vector<QString> FCreated;
    std::vector<QObject*> FObjects;
    std::unique_ptr<TNamedMutex> FMainMutex;
    bool FDevelopment = false;
};
