#include "ledger/uJournalDelete.h"

#include "app/uData.h"
#include "app/uEditLocks.h"
#include "app/uMainRoutines.h"
#include "app/uPeriods.h"
#include "ledger/uTaxObligations.h"
#include "platform/db/uDatabase.h"

#include <optional>

namespace {

// The journal's splits in SPROJECTS and SEXPENSES carry this module id.
constexpr int JournalDeleteSplitModule = 4;

QString JournalDeleteTranslated(const char* text)
{
    return TranslatedText(QLatin1String(text), QLatin1String(JournalDeleteText::Section));
}

TJournalDeleteResult JournalDeleteAnswer(TJournalDeleteOutcome outcome, const QString& message)
{
    return {outcome, message};
}

// The checks another workstation can defeat at any time, in the order of the click: a payment, the
// transaction gone, its year archived or no longer active, a live edit lock (an abandoned one is
// removed).
std::optional<TJournalDeleteResult> JournalDeleteCurrentChecks(TDatabase& db,
                                                               const TJournalDeleteRequest& request)
{
    if (TaxObligationsPaid(db, request.BatchId))
        return JournalDeleteAnswer(TJournalDeleteOutcome::Refused,
                                   JournalDeleteTranslated(JournalDeleteText::Paid));
    const auto stored =
        db.ExecuteRows(QStringLiteral("select ISDELETED, DATE from BATCHES where ID = ?"), {request.BatchId});
    if (stored.empty() || stored.front()[0].toInt() != 0)
        return JournalDeleteAnswer(TJournalDeleteOutcome::Gone,
                                   JournalDeleteTranslated(JournalDeleteText::Document) + QLatin1Char(' ') +
                                       request.Number + QLatin1Char(' ') +
                                       JournalDeleteTranslated(JournalDeleteText::DeletedByOther));
    // Its financial year may have been closed or archived since the window enabled Delete.
    TDateTime day = 0;
    if (TryIsoTextToDateTime(stored.front()[1].toString().left(10), day)) {
        if (IsJournalDateArchived(db, day))
            return JournalDeleteAnswer(TJournalDeleteOutcome::Refused,
                                       QLatin1String(JournalDeleteText::Archived));
        if (!IsDateInOpenPeriod(db, day))
            return JournalDeleteAnswer(TJournalDeleteOutcome::Refused,
                                       JournalDeleteTranslated(JournalDeleteText::YearNotActive));
    }
    TEditLocks locks(&db);
    locks.Clock = request.Clock;
    QString holder;
    if (!locks.CheckBeforeDelete(QLatin1String(LockKind::Journal), request.BatchId, &holder))
        return JournalDeleteAnswer(TJournalDeleteOutcome::Refused,
                                   JournalDeleteTranslated(JournalDeleteText::LockedBefore) + holder +
                                       JournalDeleteTranslated(JournalDeleteText::LockedAfter));
    return std::nullopt;
}

} // namespace

TJournalActions JournalActions(TDatabase& db, TDateTime date, int imported, int batchCodeId,
                               int archiveBatchCodeId)
{
    TJournalActions actions;
    if (!IsDateInOpenPeriod(db, date))
        return actions;
    actions.Edit = imported != 1;
    actions.Delete = true;
    actions.Navigation = true;
    if (batchCodeId == archiveBatchCodeId) {
        actions.Edit = false;
        actions.Delete = false;
    }
    return actions;
}

bool IsJournalDateArchived(TDatabase& db, TDateTime date)
{
    const QString day = TData::DateToSql(date);
    const auto rows = db.ExecuteRows(QStringLiteral("select COALESCE(TRANSACTIONID, 0) from PERIODS where "
                                                    "START <= ? and FINISH >= ? order by ID limit 1"),
                                     {day, day});
    return !rows.empty() && rows.front()[0].toInt() > 0;
}

TJournalDeleteQuestion JournalDeleteQuestion()
{
    return {JournalDeleteTranslated(JournalDeleteText::ConfirmTitle),
            JournalDeleteTranslated(JournalDeleteText::Confirm),
            JournalDeleteTranslated(JournalDeleteText::DeleteButton),
            JournalDeleteTranslated(JournalDeleteText::CancelButton)};
}

TJournalDeleteResult
DeleteJournalTransaction(TDatabase& db, const TJournalDeleteRequest& request,
                         const std::function<bool(const TJournalDeleteQuestion&)>& confirm)
{
    if (request.DeleteRight.trimmed() == QLatin1String("-"))
        return JournalDeleteAnswer(TJournalDeleteOutcome::Refused,
                                   TranslatedText(QLatin1String(JournalDeleteText::NoRight),
                                                  QLatin1String(JournalDeleteText::NoRightSection)));
    const QVariant date =
        db.ExecuteScalar(QStringLiteral("select DATE from BATCHES where ID = ?"), {request.BatchId});
    TDateTime day = 0;
    if (date.isValid() && TryIsoTextToDateTime(date.toString().left(10), day) &&
        IsJournalDateArchived(db, day))
        return JournalDeleteAnswer(TJournalDeleteOutcome::Refused,
                                   QLatin1String(JournalDeleteText::Archived));
    {
        // Nothing changes before the question: the removal of an abandoned lock is rolled back here
        // and done again by the unit of work. That removal is a write, so the claim comes first here
        // too: a writer that begins after its reads may find the file changed under them and fail.
        TTransaction look(db);
        db.ClaimWrites(QStringLiteral("BATCHES"));
        if (std::optional<TJournalDeleteResult> refusal = JournalDeleteCurrentChecks(db, request))
            return *refusal;
    }
    if (!confirm || !confirm(JournalDeleteQuestion()))
        return JournalDeleteAnswer(TJournalDeleteOutcome::Declined, {});

    TTransaction unit(db);
    // The claim first: what is checked below stays so until the commit.
    db.ClaimWrites(QStringLiteral("BATCHES"));
    if (std::optional<TJournalDeleteResult> refusal = JournalDeleteCurrentChecks(db, request))
        return *refusal;
    db.Execute(QStringLiteral("delete from PAID2 where PARENTID = ? and MODULE = 'P'"), {request.BatchId});
    for (const char* table : {"SPROJECTS", "SEXPENSES"})
        db.Execute(
            QStringLiteral("delete from %1 where DOCUMENTID = ? and MODULEID = ?").arg(QLatin1String(table)),
            {request.BatchId, JournalDeleteSplitModule});
    db.Execute(QStringLiteral("delete from ENTRIES where BATCHID = ?"), {request.BatchId});
    db.Execute(QStringLiteral("delete from BATCHES where ID = ?"), {request.BatchId});
    unit.Commit();
    return JournalDeleteAnswer(TJournalDeleteOutcome::Deleted, {});
}
