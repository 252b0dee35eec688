#pragma once
// What the working copies of a purchase bill and of a sales invoice are built and filled with alike:
// a working table's own field, the columns a working table copies by name from its stored table, the
// order of the stored lines, creating and emptying the three working tables, and closing up the
// numbers of the stored lines.

#include "documents/uDocumentTables.h"
#include "platform/db/uSchema.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <vector>

class TDatabase;

TFieldDef DocumentWorkingField(const char* name, TFieldType type, int size = 0);

// The working table's text columns without a size: what is typed reaches the save whole (a sized
// column would cut it on the file and refuse it in the engine's words on a server), and the save
// refuses what its stored column cannot hold (DocumentTextsRefusal, uDocumentSave.h).
void DocumentWorkingTextsWhole(TTableDef& table);

// The columns of the working table that its stored table has too, but the left-out ones.
QStringList DocumentWorkingShared(const TTableDef& working, const char* stored,
                                  std::initializer_list<const char*> leftOut = {});
// The columns with the alias before each ("d." and A gives d.A).
QStringList DocumentAliasedColumns(const QStringList& columns, const QString& alias);

// The stored lines' order: by position, a line without one first (as the file engine sorts an empty
// value), then by id; alias (such as "d.") before each column.
QString DocumentStoredLineOrder(const QString& alias = QString());

// Creates each working table that does not exist (in the memory database); with emptyRows deletes
// every working row, in the order given.
void PrepareDocumentWorkingTables(TDatabase& db, std::initializer_list<const TTableDef*> tables,
                                  bool emptyRows);

// The stored lines' ID and HIDENLINENO, in line order; dense when they are numbered 1, 2, 3, ...
std::vector<QVariantList> StoredDocumentLinePlaces(TDatabase& db, const TDocumentTables& tables, int id);
bool DocumentLinePlacesDense(const std::vector<QVariantList>& places);
// Numbers the stored lines 1, 2, 3, ... in the order given.
void RenumberStoredDocumentLines(TDatabase& db, const TDocumentTables& tables,
                                 const std::vector<QVariantList>& places);
