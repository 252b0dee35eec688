#pragma once
// The places of a document's working lines, alike for a purchase bill and a sales invoice: the grid
// order, a line's number (HIDENLINENO), room made below a line, a line moved up or down and the
// numbers closed up after a line is removed.

#include "documents/uDocumentTables.h"

#include <utility>
#include <vector>

class TDatabase;

// The working lines in the order the grid shows them: key (AUTOINC) and position (a line without
// one first, as 0).
std::vector<std::pair<int, int>> DocumentWorkingLineOrder(TDatabase& db, const TDocumentTables& tables);

// Sets a working line's number; FORHELP follows it when keepHelp, else it is emptied.
void SetDocumentLineNumber(TDatabase& db, const TDocumentTables& tables, int key, int number, bool keepHelp);

// The number of a line to insert below currentKey (at the end when there is no such line); the
// lines after it move down by one.
int MakeRoomBelowDocumentLine(TDatabase& db, const TDocumentTables& tables, int currentKey);

// Swaps the line's place with its neighbour step (-1 up, +1 down); false at either end or for a
// line that is not there.
bool MoveDocumentLine(TDatabase& db, const TDocumentTables& tables, int key, int step);

// Deletes the working line; unless it was the last, the lines are numbered again from 1.
void RemoveDocumentWorkingLine(TDatabase& db, const TDocumentTables& tables, int key, bool keepHelp);
