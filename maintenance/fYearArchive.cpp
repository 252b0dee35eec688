/*
 * Leads the user from the period card through the archiving of a financial year: tests on the
 * card's values, checks of the data, two confirmations, then the backup and the archive steps. Run
 * fills FYear and FSetup, and Checks and BackupAndRunSteps rely on them, so Run has to come first.
 * ArchiveYear does the actual work and calls back through the hooks to hold the company, show
 * progress, hear a cancel and ask questions. Refused, cancelled and completed runs alike end with
 * the card closed.
 */
#include "maintenance/fYearArchive.h"

#include "app/fDialog.h"
#include "app/fMainCommands.h"
#include "app/fProgress.h"
#include "app/frames/fRegisterBase.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "app/uMainHelpers.h"
#include "app/uProblemLog.h"
#include "app/uServerLogin.h"
#include "ledger/fEditPeriods.h"
#include "maintenance/uYearArchive.h"
#include "platform/db/uDatabase.h"
#include "platform/os/uFolders.h"
#include "platform/rtl/uExceptions.h"
#include "platform/ui/uModalHub.h"
#include "platform/ui/uUi.h"

#include "platform/ui/uDBControls.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

namespace {

bool YearArchiveBackupFolderMade(const QString& folder)
{
    // Turns a failure into a plain false, so that the wizard can go on and ask whether to archive
    // without a backup.
    try {
        MakeYearArchiveBackupFolder(folder);
        return true;
    } catch (const Exception& e) {
        LogProblem(e);
        return false;
    }
}

// The company for this run alone: the exclusive hold, and on a server no other connection.
bool YearArchiveWizardHold()
{
    // Other sessions are counted only after the hold is taken, and only on a server. If any
    // remain, the hold just taken is given back, so a false answer does not leave the company held
    // exclusively.
    if (Data->HoldFolder(true) &&
        (!Data->database->IsServer() || OtherServerSessions(*Data->database, 1000) == 0))
        return true;
    Data->HoldFolder(false);
    return false;
}

void YearArchiveWizardRelease()
{
    Data->HoldFolder(false);
}

class TYearArchiveWizard {
public:
    explicit TYearArchiveWizard(TfrmEditPeriods& card) : FCard(card) {}

    QString T(const char* text) const { return FCard.T(QLatin1String(text)); }

    // Also ends a successful run: the wizard closes the card with mrCancel whatever the outcome.
    void Close() { CloseDialog(FCard, mrCancel); }

    // Shows a refusal and closes the card.
    void Refuse(const QString& text)
    {
        // An empty text closes the card without a message.
        if (!text.isEmpty())
            ShowInMessageWindow(text);
        Close();
    }

    // Tests that need only the card come first, then the checks that read the database, then the
    // questions, so the user confirms only a year that has passed them all. A refusal returns at
    // once, because Refuse has already closed the card.
    void Run()
    {
        TDatabase& db = *Data->database;
        // Done before the messages are processed, so that a click on OK still waiting in the queue
        // cannot accept the card.
        FCard.btnOK->setEnabled(false);
        FCard.Accepted = false;
        ProcessMessages();
        // ListWindow may be unset, and the test is then skipped; a result of 1 stands for a broken
        // sequence of periods.
        if (FCard.ListWindow && FCard.ListWindow() == 1) {
            FCard.btnArchive->setEnabled(false);
            return Refuse(T("Sequence of periods is invalid, can not start archiving!"));
        }
        // The year is taken from the card's fields as they stand now, not read again from the
        // database.
        FYear.PeriodId = FCard.PeriodId;
        FYear.Code = FCard.edtCode->text().trimmed();
        FYear.Start = FCard.datStart->Date();
        FYear.End = FCard.datFinish->Date();
        // The limit itself is refused too: only ids below YearArchiveHeldBack go on.
        if (FYear.PeriodId >= YearArchiveHeldBack)
            return Refuse(T("This financial year cannot be archived"));
        if (!YearOldEnough(FYear.End, Now()))
            return Refuse(T("You can only archive periods older than 18 months"));
        // Without Localization the euro date is put at 1 January 2050. The debt test in Checks
        // then begins with years starting on 1 January 2049, so a year starting in 2015 skips it.
        FSetup.EuroDate = Localization ? Localization->EuroDate : EncodeDate(2050, 1, 1);
        FSetup.BaseAtEuro = Data->GetBaseCurrencyId(FSetup.EuroDate);
        FSetup.BaseAtEnd = Data->GetBaseCurrencyId(FYear.End);
        FSetup.Translate = [this](const QString& text) { return FCard.T(text); };
        try {
            // On false, Checks has already told the reason and closed the card, so there is
            // nothing left to do here.
            if (!Checks(db))
                return;
        } catch (const Exception& e) {
            // A check that cannot run stops the wizard and says why; nothing has been written.
            LogProblem(e);
            return Refuse(e.Message());
        }
        // The first of two confirmations, with a warning between them. Both go on only with button
        // 1; another answer closes the card with nothing archived.
        if (ShowDialog(
                QString(),
                T("Archiving will delete the documents and details they have. You will end up having a "
                  "single summary transaction for the whole year. Are you sure you want to archive the "
                  "selected period?"),
                0, {T("Archive"), T("Cancel")}) != 1)
            return Close();
        ShowInMessageWindow(
            T("WARNING! To access archived details later, you have to use the backup that is made before the "
              "archiving"));
        if (ShowDialog(QString(),
                       T("You cannot undo archiving. Are you sure you want to archive the selected period?"),
                       0, {T("Yes"), T("No")}) != 1)
            return Close();
        // Set only after the last question, so a refused or cancelled wizard leaves the flag as it
        // was.
        FCard.ArchivingStarted = true;
        FCard.btnArchive->setEnabled(false);
        FCard.btnOK->setEnabled(false);
        BackupAndRunSteps(db);
    }

    // Runs the checks one after another and stops at the first that fails. False means that the
    // user has been told and the card closed; true leaves the card open for the questions. The
    // progress window belongs to this call and goes when it returns.
    bool Checks(TDatabase& db)
    {
        auto progress = std::make_unique<TfrmProgress>(&FCard);
        progress->SetCaption(T("Archiving"));
        progress->ProgressBar->setVisible(false);
        progress->SetText(T("Analyzing periods..."));
        progress->show();
        THourglass hourglass;
        ProcessMessages();
        TAQueryResult r = CheckPeriodStart(db, FYear, FSetup);
        // Only the codes 7, 8 and 10 stop the wizard here, while the two checks below let nothing
        // but 1 pass. Refuse returns no value, so the comma runs it first and then gives false as
        // the result.
        if (r.Code == 7 || r.Code == 8 || r.Code == 10)
            return Refuse(CheckResultMessage(r, FSetup)), false;
        // The check reports its stages through this function; processing messages here gets each
        // new label painted while the check is still running.
        r = CheckDocuments(db, FYear, FSetup, [&](const QString& label) {
            progress->SetText(label);
            ProcessMessages();
        });
        if (r.Code != 1)
            return Refuse(CheckResultMessage(r, FSetup)), false;
        progress->SetText(T("Analyzing payments..."));
        ProcessMessages();
        r = CheckPayments(db, FYear, FSetup);
        if (r.Code != 1)
            return Refuse(CheckResultMessage(r, FSetup)), false;
        // Applies to years that start no earlier than twelve months before EuroDate. With a
        // EuroDate of 1 January 2011 the limit is 1 January 2010: a year starting on that day is
        // tested, one starting on 1 January 2009 is not.
        if (DateOf(FYear.Start) >= IncMonth(FSetup.EuroDate, -12)) {
            progress->SetText(T("Calculating debts..."));
            ProcessMessages();
            // true asks about the customers' debts and false, further down, about the suppliers',
            // as the two messages show.
            if (!EekDebtsSettled(db, true)) {
                TModalHub::ShowMessage(QStringLiteral("Arhiveerimine ei ole võimalik kuna EEK perioodi "
                                                      "lõpuks jääb tasumata kliendivõlgnevusi."));
                return Close(), false;
            }
            if (!EekDebtsSettled(db, false)) {
                TModalHub::ShowMessage(QStringLiteral("Arhiveerimine ei ole võimalik kuna EEK perioodi "
                                                      "lõpuks jääb tasumata hankijavõlgnevusi."));
                return Close(), false;
            }
        }
        return true;
    }

    // Fills the hooks, runs ArchiveYear and turns its outcome into one message, shown when the
    // progress window and the card are closed. Several hooks hold references to local variables,
    // so they must not be kept or called after this method returns.
    void BackupAndRunSteps(TDatabase& db)
    {
        auto progress = std::make_unique<TfrmProgress>(&FCard);
        progress->SetCaption(T("Archiving"));
        progress->SetText(T("Preparing data..."));
        // The hooks process messages during the run, so without this a click on the card could be
        // handled in the middle of the archiving.
        FCard.SetEnabled(false);
        progress->setEnabled(true); // a window of its own: its Cancel stays usable on the disabled card
        progress->show();
        THourglass hourglass;
        TYearArchiveHooks hooks;
        hooks.HoldCompany = YearArchiveWizardHold;
        hooks.ReleaseCompany = YearArchiveWizardRelease;
        const QString folder = QDir(DocumentsFolder()).filePath(QLatin1String(YearArchiveText::BackupFolder));
        // The backup holds the books: its folder is the owner's alone, whatever the umask.
        if (YearArchiveBackupFolderMade(folder))
            hooks.BackupPath =
                QDir(folder).filePath(YearArchiveBackupName(Data->GetCompanyName(), FYear.Code));
        // The error is logged before the question, so it is on record whichever answer is given.
        hooks.ProceedWithoutBackup = [&](const QString& error) {
            LogProblem(EInOutError(error));
            // Hidden so that it does not stand in the way of the question, and shown again after
            // either answer.
            progress->hide();
            const bool go =
                ShowDialog(
                    QString(),
                    T("The program was unable to make automatic backup from your data. The process is long "
                      "and if interrupted by computer restart, your database might corrupt. Are you sure "
                      "you want to proceed without the backup?"),
                    0, {T("Yes"), T("No")}) == 1;
            progress->show();
            return go;
        };
        // The step code is kept on the card and also shown: step "3" with the label "Deleting"
        // gives "Deleting (3/11)". The code "none" shows the label alone.
        hooks.Progress = [&](const QString& step, const QString& label, int percent) {
            FCard.StepCode = step;
            progress->SetText(step == QLatin1String("none")
                                  ? label
                                  : label + QStringLiteral(" (") + step + QStringLiteral("/11)"));
            progress->SetPosition(percent);
            ProcessMessages();
        };
        // The window moves and its Cancel is heard while a long statement runs; Cancel stops the run.
        progress->SetCancelVisible(true);
        // A click on Cancel is noticed only while messages are processed, so that comes before the
        // test. The answer false asks for a stop.
        hooks.Pump = [&] {
            ProcessMessages();
            return !progress->Cancelled();
        };
        hooks.ConfirmDifferences = [&](const QString& report) {
            return ShowDialog(QString(),
                              QStringLiteral("Arhiveerimine ei õnnestu mõnel järgneval põhjusel: ") +
                                  QChar(13) + report + QStringLiteral(" KAS JÄTKAME JA KINNITAME ANDMED ? "),
                              0, {QStringLiteral("Jah"), QStringLiteral("Ei")}) == 1;
        };
        QString message;
        try {
            // An empty BackupPath means that the folder could not be made. The question is then
            // put here, before ArchiveYear starts; a No leaves message empty, and the card closes
            // without a word.
            if (!hooks.BackupPath.isEmpty() ||
                hooks.ProceedWithoutBackup(T("Cannot create the backup folder"))) {
                const TYearArchiveResult result = ArchiveYear(db, FYear, FSetup, hooks);
                switch (result.Outcome) {
                case TYearArchiveOutcome::Done:
                    FCard.chkActive->setChecked(false);
                    message = T("Archiving successfully completed!");
                    // The message goes in by reference, so an error on reopening is added below
                    // the success text.
                    ReopenCompany(message);
                    break;
                case TYearArchiveOutcome::NotSecured:
                    message = T(
                        "The program was unable to secure your database. Archiving is not possible. Please "
                        "make sure no other users are connected to the database, restart your computer, and "
                        "try again");
                    break;
                // message stays empty, so the card closes with nothing further shown.
                case TYearArchiveOutcome::NoBackup:
                    break;
                case TYearArchiveOutcome::Stopped:
                    message = T("Archiving was stopped. No changes were made to the database");
                    break;
                case TYearArchiveOutcome::Failed:
                    message = T(
                        "Archiving failed due to the errors found in data integrity. Please contact Vrenk to "
                        "solve the problem.");
                    break;
                }
            }
        } catch (const EYearArchiveStep& e) {
            // Handled apart from other exceptions, so that the step code gets into both the log
            // and the message.
            LogProblem(EDatabaseError(QStringLiteral("Year archiving, step %1: %2").arg(e.Step, e.Message)));
            message = T("Archiving failed at step") + QStringLiteral(" ") + e.Step + QStringLiteral(": ") +
                      e.Message;
        } catch (const Exception& e) {
            LogProblem(e);
            message = e.Message();
        }
        // The progress window is removed before the card is enabled and closed, so the final
        // message is not shown beside a stale progress display.
        progress.reset();
        FCard.SetEnabled(true);
        Close();
        if (!message.isEmpty())
            ShowInMessageWindow(message);
    }

    // After the commit the shared tables are read anew, and the invoice and bill editors read their
    // lists again when next shown: their documents were deleted or marked. The archiving stands
    // whatever the reopening says; its error follows the success message.
    static void ReopenCompany(QString& message)
    {
        // Has a try block of its own: if the error reached the caller's handlers, its text would
        // replace the success message although the year has been archived.
        try {
            Data->OpenDatabase();
        } catch (const Exception& e) {
            LogProblem(e);
            message += QChar(13) + e.Message();
        }
        // An editor that DocumentEditor does not return is skipped, so there is nothing to clear
        // for it.
        for (const char letter : {'M', 'O'})
            if (TDocumentEditor* editor = DocumentEditor(letter))
                editor->ClearListReloadFlag();
    }

private:
    TfrmEditPeriods& FCard;
    TYearArchiveYear FYear;
    TYearArchiveSetup FSetup;
};

} // namespace

void RunYearArchiveWizard(TfrmEditPeriods& card)
{
    // The temporary wizard lives until Run has returned. That covers the functions in FSetup and
    // in the hooks that hold a pointer to it.
    TYearArchiveWizard(card).Run();
}

void RegisterYearArchive()
{
    // The card is passed by reference through the whole run, so it has to exist until the wizard
    // has closed it and returned.
    YearArchiveRunner() = [](TfrmEditPeriods& card) { RunYearArchiveWizard(card); };
}
