#pragma once
// The Delete of a code-list window: the delete of ledger/uDeleteRecords.h with the user's question
// and each use found shown in the message window, for the register frames that know no list.

#include <QString>
#include <functional>

class TDataSet;
class TfrmRegisterBase;

// Deletes the row `id` of the code list through DeleteCodeListRecord (ledger/uDeleteRecords.h) with
// confirm as its question, showing each use found translated in `section`; true when the row went.
bool RemoveCodeListRow(const QString& listName, int id, const QString& section,
                       const std::function<bool()>& confirm);

// The list window's Delete of its row `id` through RemoveCodeListRow: the focus stays on the same
// row index, and the data module's table of the register (shared) is read again.
void DeleteListRecord(TfrmRegisterBase& list, const QString& listName, int id, const QString& section,
                      const std::function<bool()>& confirm, TDataSet* shared);
