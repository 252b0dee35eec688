/*
 * Runs one sending job away from the window's thread. run() opens its own connection, gives the
 * row ids to a TYrvaSender and stores the outcome before it emits Ended, so a slot handling Ended
 * can read SentAny and DatabaseError.
 */
#include "mailer/uYrvaThread.h"

#include "platform/rtl/uExceptions.h"

TSendEmailThread::TSendEmailThread(TYrvaCompany company, TYrvaSendSettings settings, TYrvaSendHooks hooks,
                                   std::vector<int> rowIds, QObject* parent)
    : QThread(parent), FCompany(std::move(company)), FSettings(std::move(settings)), FHooks(std::move(hooks)),
      FRowIds(std::move(rowIds))
{
    // Queued signals copy their arguments by registered type name; unregistered, Progress could
    // not cross threads.
    qRegisterMetaType<TYrvaProgress>("TYrvaProgress");
}

void TSendEmailThread::run()
{
    int code = yeSomeFailed;
    try {
        TYrvaConnection connection;
        connection.Open(FCompany);
        TYrvaSendHooks hooks = FHooks;
        const auto stopped = FHooks.Stopped;
        // The caller's Stopped hook may be unset, hence the test before calling it.
        hooks.Stopped = [this, stopped] { return isInterruptionRequested() || (stopped && stopped()); };
        hooks.Progress = [this](const TYrvaProgress& p) { emit Progress(p); };
        TYrvaSender sender(connection.Db(), FSettings, hooks);
        code = sender.Run(FRowIds);
        FSentAny = sender.SentAny();
        FDatabaseError = sender.DatabaseError();
    } catch (const Exception& e) {
        FDatabaseError = e.Message();
        code = isInterruptionRequested() ? yeAborted : yeSomeFailed;
    }
    emit Ended(code);
}
