/*
 * Keeps the working lines of a document in order by rewriting HIDENLINENO in the database. The
 * functions that change places read DocumentWorkingLineOrder, work on positions in that list and
 * write numbers back with SetDocumentLineNumber. Nothing is cached between calls, so each starts
 * from the stored order.
 */
#include "documents/uDocumentLines.h"

#include "platform/db/uDatabase.h"

#include <QString>
#include <QVariant>

// AUTOINC breaks ties, so lines with equal or missing numbers still come in a fixed order.
std::vector<std::pair<int, int>> DocumentWorkingLineOrder(TDatabase& db, const TDocumentTables& tables)
{
    std::vector<std::pair<int, int>> lines;
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("select AUTOINC, HIDENLINENO from %1 "
                            "order by CASE WHEN HIDENLINENO IS NULL THEN 0 ELSE 1 END, HIDENLINENO, AUTOINC")
                 .arg(QLatin1String(tables.WorkingLines))))
        lines.emplace_back(row[0].toInt(), row[1].isNull() ? 0 : row[1].toInt());
    return lines;
}

void SetDocumentLineNumber(TDatabase& db, const TDocumentTables& tables, int key, int number, bool keepHelp)
{
    db.Execute(QStringLiteral("update %1 set HIDENLINENO = ?, FORHELP = ? where AUTOINC = ?")
                   .arg(QLatin1String(tables.WorkingLines)),
               {number, keepHelp ? QVariant(number) : QVariant(), key});
}

int MakeRoomBelowDocumentLine(TDatabase& db, const TDocumentTables& tables, int currentKey)
{
    const auto lines = DocumentWorkingLineOrder(db, tables);
    long place = -1;
    for (size_t k = 0; k < lines.size(); ++k)
        if (lines[k].first == currentKey)
            place = long(k);
    if (place < 0 && !lines.empty())
        place = long(lines.size()) - 1; // no current line: at the end
    const int number = place < 0 ? 1 : lines[size_t(place)].second + 1;
    int next = number;
    for (size_t k = size_t(place + 1); k < lines.size(); ++k)
        SetDocumentLineNumber(db, tables, lines[k].first, ++next, false);
    return number;
}

bool MoveDocumentLine(TDatabase& db, const TDocumentTables& tables, int key, int step)
{
    const auto lines = DocumentWorkingLineOrder(db, tables);
    for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].first != key)
            continue;
        const long other = long(k) + step;
        if (other < 0 || other >= long(lines.size()))
            return false;
        const int n = lines[k].second;
        SetDocumentLineNumber(db, tables, key, n + step, false);
        SetDocumentLineNumber(db, tables, lines[size_t(other)].first, n, false);
        return true;
    }
    return false;
}

void RemoveDocumentWorkingLine(TDatabase& db, const TDocumentTables& tables, int key, bool keepHelp)
{
    const auto before = DocumentWorkingLineOrder(db, tables);
    // Has to be found out before the delete, while the key is still in the list. Removing the last
    // line leaves no gap, so the others keep their numbers.
    const bool last = !before.empty() && before.back().first == key;
    db.Execute(QStringLiteral("delete from %1 where AUTOINC = ?").arg(QLatin1String(tables.WorkingLines)),
               {key});
    if (last)
        return;
    int position = 0;
    for (const auto& line : DocumentWorkingLineOrder(db, tables))
        SetDocumentLineNumber(db, tables, line.first, ++position, keepHelp);
}
