#pragma once
// The hand-over to the mailer program "yrva" before an action that would pull the company database
// from under it (closing, changing the company, backup, restore, the visual-settings reset) or start
// a second mailing. The mailer is asked whether it sends (32816); while it sends the user decides
// whether it stops (32815) or comes to the front (32814). A stopped mailer is awaited until its window
// is gone; one that does not go in time refuses the action with a message.

#include <QString>
#include <functional>

inline const char* const MailerWindowClass = "TVrenkZolbekYRVAMainForm";
constexpr unsigned MailerFrontMessage = 32814;
constexpr unsigned MailerStopMessage = 32815;
constexpr unsigned MailerQueryMessage = 32816;
constexpr unsigned MailerSentMessage = 32817; // from the mailer: at least one invoice was sent

// The callers' reasons.
enum TStopMailingReason {
    StopForClose = 0,
    StopForNewMailing = 1,
    StopForBackup = 2,
    StopForRestore = 3,
    StopForCompanyChange = 4,
    StopForVisualReset = 5
};

struct TMailerHandOverHooks {
    // Translates each piece of a text; none: the texts stay as they are.
    std::function<QString(const QString& text)> Translate;
    // Asks the question with "Yes" and "No"; true for "Yes".
    std::function<bool(const QString& question)> Ask;
    std::function<void(const QString& text)> Show;
    // Waits between the looks for the stopped mailer; the default sleeps.
    std::function<void(int ms)> Wait;
    int StopTimeoutMs = 15000;
};

// The question for a reason while the mailer sends, after "E-mailing invoices is in progress." and a
// blank, each piece translated; empty for reason 1, which only refuses.
QString StopMailingQuestion(int reason, const std::function<QString(const QString&)>& translate = {});

// True when the caller may go on.
bool ConfirmStopMailing(int reason, const TMailerHandOverHooks& hooks);
