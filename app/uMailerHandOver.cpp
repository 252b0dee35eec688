/*
 * Decides whether an action may go on while the separate mailer program is running.
 * ConfirmStopMailing looks for the mailer's window, asks for its state by window message and,
 * depending on state and reason, refuses, asks the user or stops the mailer. The user interface is
 * reached through the hooks, and exceptions from the messaging calls are caught here, so callers
 * get a plain yes or no.
 */
#include "app/uMailerHandOver.h"

#include "platform/os/uMessages.h"
#include "platform/rtl/uExceptions.h"

#include <QThread>

namespace {

const QString MailerClass = QLatin1String(MailerWindowClass);

TMessageResult SendToMailer(unsigned message, int timeoutMs)
{
    try {
        return SendMessageToClass(MailerClass, message, 0, 0, timeoutMs);
    } catch (const Exception&) {
        return {};
    }
}

// A failed look-up counts as not running.
bool MailerRuns()
{
    try {
        return WindowClassExists(MailerClass);
    } catch (const Exception&) {
        return false;
    }
}

QString Translated(const TMailerHandOverHooks& hooks, const char* text)
{
    return hooks.Translate ? hooks.Translate(QLatin1String(text)) : QString::fromLatin1(text);
}

// Stops the mailer and waits until its window is gone; false (after saying so) when it stays.
bool StopMailer(const TMailerHandOverHooks& hooks)
{
    // The reply is not used; the disappearance of the window is what shows that the mailer has
    // stopped.
    SendToMailer(MailerStopMessage, 5000);
    // Looks once before waiting, then every 100 ms. The time is counted in steps, not by a clock:
    // the default of 15000 allows 150 waits.
    for (int waited = 0; MailerRuns(); waited += 100) {
        if (waited >= hooks.StopTimeoutMs) {
            if (hooks.Show)
                hooks.Show(
                    Translated(hooks, "The e-mailing program did not stop. Please close it and try again."));
            return false;
        }
        if (hooks.Wait)
            hooks.Wait(100);
        else
            QThread::msleep(100);
    }
    return true;
}

} // namespace

// The hint about starting again is added for backup, company change and visual reset, not for
// closing or restoring.
QString StopMailingQuestion(int reason, const std::function<QString(const QString&)>& translate)
{
    const auto tr = [&translate](const char* text) {
        return translate ? translate(QLatin1String(text)) : QString::fromLatin1(text);
    };
    const QString later = QLatin1Char(' ') + tr("If you cancel then start emailing later again.");
    switch (reason) {
    case StopForClose:
        return tr("Are you sure you want to close Zolbek and cancel sending?");
    case StopForBackup:
        return tr("Are you sure you want to continue with backup and cancel sending?") + later;
    case StopForRestore:
        return tr("Are you sure you want to continue with restoring and cancel sending?");
    case StopForCompanyChange:
        return tr("Are you sure you want to change company and cancel sending?") + later;
    case StopForVisualReset:
        return tr("Are you sure you want to continue with restoring visual settings and cancel sending?") +
               later;
    default:
        return {};
    }
}

bool ConfirmStopMailing(int reason, const TMailerHandOverHooks& hooks)
{
    if (!MailerRuns())
        return true;
    const TMessageResult answer = SendToMailer(MailerQueryMessage, 10000);
    // An undelivered query counts as state 0, which lets the action go on.
    const qintptr state = answer.Delivered() ? answer.Result : 0;
    if (state == 1) {
        bool result = false;
        if (reason == StopForNewMailing) {
            if (hooks.Show)
                hooks.Show(Translated(hooks, "E-mailing invoices is already in progress."));
        } else {
            const QString question = Translated(hooks, "E-mailing invoices is in progress.") +
                                     QLatin1Char(' ') + StopMailingQuestion(reason, hooks.Translate);
            // Evaluated from left to right: the mailer is stopped only after a "Yes", and without
            // an Ask hook the answer is no.
            result = hooks.Ask && hooks.Ask(question) && StopMailer(hooks);
        }
        // Also reached when the mailer did not stop in time. Failing to bring it to the front does
        // not alter the refusal.
        if (!result) {
            try {
                PostMessageToClass(MailerClass, MailerFrontMessage);
            } catch (const Exception&) {
            }
        }
        return result;
    }
    // In state 2 the mailer is stopped without a question, but just for closing and company
    // change; for the other reasons it keeps running and the action goes on.
    if (state == 2 && (reason == StopForClose || reason == StopForCompanyChange))
        return StopMailer(hooks);
    return true;
}
