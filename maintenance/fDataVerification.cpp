/*
 * Gathers what the verification needs from the program's globals, runs it on the open company and
 * then opens that company again. RunMainDataVerification needs Data; frmMain and Localization may
 * be missing, and the settings that depend on them then keep their defaults. An Exception from the
 * run or from the reopening is logged and shown here, so the caller gets an outcome in both cases.
 */
#include "maintenance/fDataVerification.h"

#include "app/fMain.h"
#include "app/fWindowRoutines.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uPaths.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include <QDir>

namespace {

TVerificationSettings MainVerificationSettings()
{
    TVerificationSettings settings;
    // Data is looked up at each call, not when the settings are made; without it the text comes
    // back untranslated.
    settings.Translate = [](const QString& text, const QString& formName) {
        return Data ? Data->TranslateText(text, formName) : text;
    };
    if (frmMain) {
        settings.Development =
            FileExists(QDir(frmMain->ProgramFolder).filePath(QStringLiteral("development.txt")));
        settings.Repair.TempFolders = {frmMain->SessionPrivateDir, frmMain->MemorySessionPrivateDir};
    }
    settings.Repair.InvoiceWindowCaption = TranslateMain(QStringLiteral("Invoice"));
    settings.Repair.BillWindowCaption = TranslateMain(QStringLiteral("Bill"));
    if (Localization) {
        settings.Repair.CountryCode = Localization->CountryCode();
        // Only for the country code EE is the base currency at EuroDate looked up; otherwise
        // EuroBaseCurrencyId keeps its default.
        if (Data && settings.Repair.CountryCode == QLatin1String("EE"))
            settings.Repair.EuroBaseCurrencyId = Data->GetBaseCurrencyId(Localization->EuroDate);
    }
    return settings;
}

} // namespace

TVerificationOutcome RunMainDataVerification(const TVerificationTasks& tasks)
{
    TVerificationOutcome outcome;
    if (!Data)
        return outcome;
    THourglass hourglass;
    try {
        outcome = RunDataVerification(*Data, tasks, LogLine, MainVerificationSettings());
    } catch (const Exception& e) {
        LogProblem(e);
        TModalHub::ShowMessage(e.Message());
    }
    if (outcome.Refused)
        ShowInMessageWindow(TranslateMain(QLatin1String(VerificationText::OtherUser)));
    // The company is opened again whatever happened, with its shared tables.
    try {
        Data->OpenDatabase();
    } catch (const Exception& e) {
        LogProblem(e);
        TModalHub::ShowMessage(e.Message());
    }
    return outcome;
}
