#pragma once
// The depreciation fix of the data verification: asset rows of depreciation runs that no longer
// exist are deleted, and each asset's chain of book values is written again run by run (in the
// order of the runs' period starts). The chain starts from the asset's value when it was taken into
// the books, PRICE less PRICESTART, and each row's value after is its value before less the
// period's depreciation, so every row continues the one before it. A value below 0 is written as
// 0 while the chain itself goes on below 0.
//
// The problem report: the crash reporter's entries and the problem log as one text for the user.

#include <QString>
#include <functional>

class TDatabase;

// Runs in the caller's unit of work.
void FixDepreciationChains(TDatabase& db);

// The report built from "Zolbek.elf" and "ProblemLog.txt" in the folder (lines end in CR LF);
// empty when neither holds anything. translate gives the "Main" translation of a text.
QString ShowProblemLog(const QString& settingsFolder,
                       const std::function<QString(const QString&)>& translate);
