/*
 * Runs a code-list delete against the books, shows its messages or a database error translated,
 * and wraps it in the register's row keeping and the reread of the shared table.
 */
#include "ledger/fCodeListDelete.h"

#include "app/frames/fRegisterBase.h"
#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "ledger/uDeleteRecords.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"

bool RemoveCodeListRow(const QString& listName, int id, const QString& section,
                       const std::function<bool()>& confirm)
{
    Data->CodeListName = listName;
    TDeleteResult r;
    try {
        r = DeleteCodeListRecord(*Data->database, listName, id, {}, confirm);
    } catch (const EDatabaseError& e) {
        // The delete rolled back: the row stays, and the list says why.
        ShowInMessageWindow(Data->TranslateText(e.Message(), section));
        return false;
    }
    for (const QString& message : r.Messages)
        ShowInMessageWindow(Data->TranslateText(message, section));
    // Only a real deletion counts as true. Any other outcome gives false, after its messages have
    // been shown.
    return r.Outcome == TDeleteOutcome::Deleted;
}

void DeleteListRecord(TfrmRegisterBase& list, const QString& listName, int id, const QString& section,
                      const std::function<bool()>& confirm, TDataSet* shared)
{
    list.DeleteKeepingRow([&] { return RemoveCodeListRow(listName, id, section, confirm); });
    // Runs whether or not the row went, so the shared table also picks up changes made elsewhere.
    RefreshSharedTable(shared);
}
