#pragma once
// The developer's scan of seven key tables for broken rows: negative ids, missing links, amounts or
// dates, dates beyond the year 9999. Each broken row is written column by column ("name = value")
// under its table's header, two empty lines after each row.

#include <QString>

class TDatabase;

// The scan's text; empty when no table has a broken row.
QString ScanBrokenRows(TDatabase& db);

// The file the scan writes into the settings folder.
inline const char* const TableScanFileName = "error_log.txt";
