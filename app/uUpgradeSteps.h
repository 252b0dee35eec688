#pragma once
// The structure upgrade steps of a company database and the upgrade window's state.
//
// Every step has a version "yyyy.nnn"; a database records in USERSETTINGS `database-version` the
// last step it went through. The driver (TData::UpgradeStructure) runs, oldest first, each listed
// step that is newer than the stored version and registered here. A step fills the window's script
// `m` and ends with RunScript(version), which runs the script and records the version; the driver
// wraps each step in one transaction, so a failed step leaves the database as it was before it.

#include <QString>
#include <QStringList>
#include <functional>

class TData;
class TDatabase;
class TUpdateForm;

// A step's work; it ends by calling form.RunScript with its version.
using TUpgradeStep = std::function<void(TUpdateForm& form)>;

// "2004.001" -> 2004001: the fifth character (the point) is dropped and the rest read as an
// integer. An empty text counts as 0. A trailing sub-step letter ("2009.006a", left by a run that
// stopped inside a step) reads as the step before it, so that step runs again. Raises
// EConvertError for any other text.
int UpgradeVersionNumber(const QString& version);

// The versions the driver runs, oldest first: 2004.001 ... 2014.020 (145 entries; 2013.014 is
// not among them).
const QStringList& UpgradeStepVersions();
// The ordinal a step's banner counts with (1 .. 107); 0 for steps that run before the window shows
// (up to 2006.014) and for 2008.006.
int UpgradeStepOrdinal(const QString& version);
// The highest ordinal, the window's `lblMaxVer`.
constexpr int UpgradeMaxOrdinal = 107;
// The version a current database carries.
inline const char* const CurrentStructureVersion = "2014.020";

// The registry. Registering a version again replaces its step; a registered step stands in for the
// program's own step of its version until it is unregistered.
void RegisterUpgradeStep(const QString& version, TUpgradeStep step);
void UnregisterUpgradeStep(const QString& version);
// nullptr when no step is registered for the version.
const TUpgradeStep* FindUpgradeStep(const QString& version);

// The upgrade window as the runner drives it: a counter label, a bar and the script memo. The
// window layer shows it through OnChange; under test it stays hidden.
class TUpdateForm {
public:
    TUpdateForm(TData& data, TDatabase& database);
    TUpdateForm(const TUpdateForm&) = delete;
    TUpdateForm& operator=(const TUpdateForm&) = delete;

    static QString Name() { return QStringLiteral("UPDATEFORM"); }
    TData& Data() const { return FData; }
    // The company database the steps work on (the window's query `qupdate`).
    TDatabase& Database() const { return FDatabase; }

    // The step banner: counts the step, shows "Processing update:  n / total" and the window.
    void Banner(int ordinal, const QString& stepId);
    // Runs the script in `m` (when not empty), fills the bar, records `stepNumber` as the
    // structure version and clears `m`. A failing statement raises and records nothing.
    void RunScript(const QString& stepNumber);
    void SetPosition(int position);

    QStringList m;   // the current step's script, one piece per line
    QString lblInfo; // the counter text
    QString lblMaxVer = QString::number(UpgradeMaxOrdinal);
    int Position = 0;
    int Max = 100;
    bool Visible = false;
    int StepsDone = 0;
    int FirstStepOrdinal = 0; // the ordinal of this run's first banner step, 0 before it
    QString CurrentStepId;    // seven-digit id of the banner step now running
    int ProgressDivisor = 1;

    // Told after every visible change (label, bar, shown).
    std::function<void(const TUpdateForm&)> OnChange;

private:
    void Changed();
    TData& FData;
    TDatabase& FDatabase;
};
