/*
 * Reads a stored journal transaction for the printout and answers the small layout questions that
 * depend on it. OpenJournalPrintData fills the header at once but hands over the lines and both
 * kinds of split as open queries, which the report walks itself. The header comes first because a
 * missing transaction has to stop the work there. The remaining functions decide from the header
 * whether rate and currency are shown, and build the output file's name.
 */
#include "ledger/uJournalPrint.h"

#include "app/uMainRoutines.h"
#include "app/uQueries.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uQuery.h"
#include "platform/rtl/uExceptions.h"

#include <QDir>

namespace {

// The splits of a journal transaction: module 4, tied to the transaction by DOCUMENTID, with the
// project or cost object's name and the account's code looked up. The table names are the
// program's own, never input.
std::unique_ptr<TQuery> OpenJournalPrintSplits(TDatabase& db, const char* splits, const char* owners,
                                               int batchId)
{
    // Left joins keep a split whose project or account row is gone, with an empty name or code.
    // DESC is quoted because it is an SQL keyword. Table names cannot be bound as parameters, so
    // they are put into the text, while the transaction's ID is bound.
    return OpenOwnQuery(
        db,
        QStringLiteral("SELECT S.ID, A.CODE AS ACCOUNT, G.NAME AS \"DESC\", S.DESCRIPTION, "
                       "S.QUANTITY, S.UNIT, S.PERCENT, S.SUMMA FROM %1 S "
                       "LEFT JOIN %2 G ON G.ID = S.GROUPID LEFT JOIN ACCOUNTS A ON A.ID = S.ACCOUNTID "
                       "WHERE S.MODULEID = 4 AND S.DOCUMENTID = :batch ORDER BY S.ID")
            .arg(QLatin1String(splits), QLatin1String(owners)),
        {batchId});
}

} // namespace

// These members are defined here, where TQuery is a complete type: the header only declares it,
// and unique_ptr needs the full type to delete its query. The moves are declared because a
// declared destructor suppresses the implicit ones.
TJournalPrintData::TJournalPrintData() = default;
TJournalPrintData::~TJournalPrintData() = default;
TJournalPrintData::TJournalPrintData(TJournalPrintData&&) noexcept = default;
TJournalPrintData& TJournalPrintData::operator=(TJournalPrintData&&) noexcept = default;

TJournalPrintData OpenJournalPrintData(TDatabase& db, int batchId)
{
    TJournalPrintData data;
    const auto header = OpenOwnQuery(
        db,
        QStringLiteral(
            "SELECT B.NR, B.DOCUMENT, B.DATE, B.CURRENCYID, B.CURRENCYRATE, C.CODE AS BATCHCODE, "
            "C.NAME AS BATCHCODENAME, U.CODE AS CURRENCYCODE FROM BATCHES B "
            "LEFT JOIN BATCHCODES C ON C.ID = B.BATCHCODEID LEFT JOIN CURRENCIES U ON U.ID = B.CURRENCYID "
            "WHERE B.ID = :batch"),
        {batchId});
    if (header->Eof())
        throw EDatabaseFailure(QStringLiteral("Journal transaction %1 is not stored").arg(batchId));
    TJournalPrintHeader& h = data.Header;
    h.BatchId = batchId;
    h.BatchCode = header->FieldByName(QStringLiteral("BATCHCODE"))->AsString();
    h.BatchCodeName = header->FieldByName(QStringLiteral("BATCHCODENAME"))->AsString();
    h.Nr = header->FieldByName(QStringLiteral("NR"))->AsInteger();
    h.Date = header->FieldByName(QStringLiteral("DATE"))->AsDateTime();
    h.Document = header->FieldByName(QStringLiteral("DOCUMENT"))->AsString();
    h.CurrencyId = header->FieldByName(QStringLiteral("CURRENCYID"))->AsInteger();
    h.CurrencyCode = header->FieldByName(QStringLiteral("CURRENCYCODE"))->AsString();
    h.StoredRate = header->FieldByName(QStringLiteral("CURRENCYRATE"))->AsFloat();

    // Lines in their position order, as the editor's grid shows them.
    data.Lines = OpenOwnQuery(
        db,
        QStringLiteral(
            "SELECT E.ID, E.INVENTORY, A.CODE AS ACCOUNTCODE, D.CODE AS DIVISIONCODE, E.MEMO, "
            "E.DEBITCURRENCY, E.CREDITCURRENCY, E.DEBIT, E.CREDIT, E.CURRENCYRATE FROM ENTRIES E "
            "LEFT JOIN ACCOUNTS A ON A.ID = E.ACCOUNTID LEFT JOIN DIVISIONS D ON D.ID = E.DIVISIONID "
            "WHERE E.BATCHID = :batch ORDER BY E.INVENTORY, E.ID"),
        {batchId});
    // Read without advancing the query, so the report still starts at the first line. A null rate
    // counts as 1, and without lines the header keeps its default.
    if (!data.Lines->Eof()) {
        TField* rate = data.Lines->FieldByName(QStringLiteral("CURRENCYRATE"));
        h.FirstLineRate = rate->IsNull() ? 1 : rate->AsFloat();
    }
    data.Projects = OpenJournalPrintSplits(db, "SPROJECTS", "PROJECTS", batchId);
    data.Expenses = OpenJournalPrintSplits(db, "SEXPENSES", "EXPENSES", batchId);
    return data;
}

bool JournalPrintShowsRate(const TJournalPrintHeader& header)
{
    // The stored rate decides whether a rate appears, although the figure printed is
    // FirstLineRate.
    return header.StoredRate != 0 && header.StoredRate != -1;
}

bool JournalPrintShowsCurrency(const TJournalPrintHeader& header, int baseCurrencyId)
{
    return header.CurrencyId != baseCurrencyId;
}

QString JournalPrintFileName(const QString& folder, const QString& caption, const QString& dateText,
                             const QString& documentText, const QString& extension)
{
    // The extension is added after the cleaning. Caption "Journal", date "05.01.2024" and document
    // "17" with ".pdf" give "Journal 05.01.2024 - 17.pdf" in the folder.
    return QDir(folder).filePath(
        CleanFileName(caption + QLatin1Char(' ') + dateText + QStringLiteral(" - ") + documentText) +
        extension);
}
