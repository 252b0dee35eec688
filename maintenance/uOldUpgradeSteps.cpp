/*
 * Converts the data of old company databases, one upgrade step at a time, from 2004 up to
 * 2014.007. RegisterOldUpgradeSteps hands each written version to the upgrade with a call of
 * RunOldStep, which normally changes the structure, then runs the conversion found in a map and at
 * the end runs the version's script. The conversions share nothing in memory; they pass results on
 * through the database, so a later step may rely on rows that an earlier one wrote, and the
 * versions have to run in order. Work on files is put off until the step is committed, because a
 * rollback could not bring a file back.
 */
#include "maintenance/uOldUpgradeSteps.h"

#include "app/uCodeRegisters.h"
#include "app/uData.h"
#include "app/uDataUpgrade.h"
#include "app/uBankNumbers.h"
#include "app/uLocalization.h"
#include "app/uMainRoutines.h"
#include "app/uProblemLog.h"
#include "app/uSettings.h"
#include "app/uUpgradeSteps.h"
#include "app/uUpgradeStructure.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <map>

namespace {

using TOldStepConversion = void (*)(TUpdateForm& form);

TDatabase& OldStepsDb(TUpdateForm& form)
{
    return form.Database();
}

// Without a Localization object the code is empty and matches no country, so the steps for Estonia
// or Finland alone then do nothing. Upper case lets the callers compare with "EE" and "FI"
// directly.
QString OldStepsCountry()
{
    return Localization ? Localization->CountryCode().toUpper() : QString();
}

// A settings row inserted only when none of that name is there (a second run, or a program that
// already wrote it, keeps the one it has).
void OldStepsInsertSetting(TDatabase& db, const QString& name, const QString& value)
{
    // The row's presence is tested, not its value: a setting that is there but empty counts as set
    // and is kept. OldStepsSetSetting is the counterpart that overwrites.
    if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE NAME = ?"), {name})
            .toInt() == 0)
        db.Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE, SETTINGTYPE) VALUES (?, ?, 0)"),
                   {name, value});
}

// The transaction code row a step adds: its name must fit the column, it is never cut.
void OldStepsInsertBatchCode(TDatabase& db, const QString& code, const QString& name)
{
    // Both texts are tested before the insert. A refusal is thrown as a database error, which ends
    // the step before its version is recorded.
    for (const auto& [column, text] : {std::pair{"CODE", code}, std::pair{"NAME", name}}) {
        const QString refusal = CheckColumnText("BATCHCODES", column, QLatin1String(column), text);
        if (!refusal.isEmpty())
            throw EDatabaseError(refusal);
    }
    db.Execute(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME, ISDELETED) VALUES (?, ?, 0)"),
               {code, name});
}

// A file of the step removed once the step is committed; a file that cannot be removed stays (the
// program rebuilds what it held).
void OldStepsRemoveFile(const QString& path)
{
    // The path is captured by value, since the call runs after this function has returned. A file
    // that is already gone is no failure, and one that resists only leaves a warning, because the
    // step is committed by then and cannot be undone.
    DeferUntilStepCommitted([path] {
        if (QFile::exists(path) && !QFile::remove(path))
            qWarning().noquote() << "The upgrade could not delete" << path;
    });
}

// ---- 2004 and 2005 ----

// Old tables go, the first rows that an older program kept as placeholders go, and each posted
// payment transaction carries the memo of its first entry (by NR) as its memo line.
void OldSteps2004018(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // IF EXISTS lets the step pass on a database that never had one of these tables.
    for (const char* table :
         {"REVENUES", "METADATAVARS", "METADATA", "CURRENCYRATE", "ACCOUNTREPORTS", "ACCOUNTREPORTSLINK"})
        db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QLatin1String(table)));
    for (const char* table : {"ACCOUNTS", "ARTICLES", "BANK", "BATCHCODES", "CASH", "COMMENTS"})
        db.Execute(QStringLiteral("DELETE FROM %1 WHERE ID = 1").arg(QLatin1String(table)));
    // Contacts are deleted apart from the other tables because their key is AUTOINC, not ID.
    db.Execute(QStringLiteral("DELETE FROM CONTACTS WHERE AUTOINC = 1"));
    // The memo line holds the start of the memo: it is a caption of the transaction, as the
    // older engine kept it.
    db.Execute(QStringLiteral(
        "UPDATE BATCHES SET MEMOLINE = (SELECT SUBSTR(E.MEMO, 1, 30) FROM ENTRIES E WHERE E.BATCHID = "
        "BATCHES.ID "
        "AND E.NR = (SELECT MIN(F.NR) FROM ENTRIES F WHERE F.BATCHID = BATCHES.ID)) "
        "WHERE MODULEID = 'P' AND EXISTS (SELECT 1 FROM ENTRIES E WHERE E.BATCHID = BATCHES.ID)"));
}

void OldSteps2004020(TUpdateForm& form)
{
    // Division 1 goes here and comes back in 2004.024, on which FillInventoryLineDivision later
    // relies for its fallback.
    OldStepsDb(form).Execute(QStringLiteral("DELETE FROM DIVISIONS WHERE ID = 1"));
}

void OldSteps2004024(TUpdateForm& form)
{
    // The condition inside the insert makes the statement repeatable: with a division 1 present it
    // adds no row. Only the id is given, so the other columns take their defaults.
    OldStepsDb(form).Execute(QStringLiteral(
        "INSERT INTO DIVISIONS (ID) SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM DIVISIONS WHERE ID = 1)"));
}

void OldSteps2005004(TUpdateForm& form)
{
    // Only missing types are filled. Type 2 keeps these articles out of the later steps that pick
    // TYPEID = 1, such as the stock balances of 2009.012.
    OldStepsDb(form).Execute(QStringLiteral("UPDATE ARTICLES SET TYPEID = 2 WHERE TYPEID IS NULL"));
}

void OldSteps2005007(TUpdateForm& form)
{
    // Both updates touch missing values only, so a method or cost account already chosen stays,
    // and a second run finds nothing to change.
    OldStepsDb(form).Execute(QStringLiteral("UPDATE ARTICLES SET METHODID = -1 WHERE METHODID IS NULL"));
    OldStepsDb(form).Execute(
        QStringLiteral("UPDATE ARTICLES SET COSTACCOUNTID = -1 WHERE COSTACCOUNTID IS NULL"));
}

// Projects, and the inactive cost centres, ended with 2003.
void OldSteps2005009(TUpdateForm& form)
{
    // The update of the projects has no condition, so an end date already stored is replaced too.
    // A cost centre whose ISACTIVE is null does not match "= 0" and gets no end date.
    const QVariantList ended{QStringLiteral("2003-12-31")};
    OldStepsDb(form).Execute(QStringLiteral("UPDATE PROJECTS SET ENDED = ?"), ended);
    OldStepsDb(form).Execute(QStringLiteral("UPDATE EXPENSES SET ENDED = ? WHERE ISACTIVE = 0"), ended);
}

// A project or cost-centre share takes its document from the line whose FIRSTID is its DETAILID,
// by the share's module; a share without such a line keeps none.
void OldSteps2005011(TUpdateForm& form)
{
    struct TSource {
        int Module;
        const char* Table;
        const char* Document;
    };
    // Modules 3 and 2 both find their document through PAYMENTDETAILS. The table and column names
    // go into the SQL text, which is possible because they come from this fixed list; only the
    // module number is bound.
    static const TSource sources[] = {
        {5, "INVENTORYDETAILS", "INVENTORYID"}, {4, "ENTRIES", "BATCHID"},
        {3, "PAYMENTDETAILS", "PAYMENTID"},     {2, "PAYMENTDETAILS", "PAYMENTID"},
        {1, "BILLDETAILS", "BILLID"},           {0, "INVOICEDETAILS", "INVOICEID"}};
    // Two share tables times six sources make twelve updates, each limited to its own module. When
    // several lines have the same FIRSTID, the one with the lowest ID names the document. Shares
    // of a module outside the list keep the DOCUMENTID they have.
    for (const char* shares : {"SPROJECTS", "SEXPENSES"})
        for (const auto& s : sources)
            OldStepsDb(form).Execute(
                QStringLiteral("UPDATE %1 SET DOCUMENTID = (SELECT D.%3 FROM %2 D WHERE D.FIRSTID = "
                               "%1.DETAILID ORDER BY D.ID LIMIT 1) WHERE MODULEID = ?")
                    .arg(QLatin1String(shares), QLatin1String(s.Table), QLatin1String(s.Document)),
                {s.Module});
}

// ---- 2006 ----

// A saved VAT return's period from its year and month: the month's first and last day; a month
// outside 1..12 has no start and ends 2005-01-01.
void OldSteps2006001(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // The dates are added and filled while the year and month are still there.
    std::vector<TTableDef> before = StructureAtVersion(QStringLiteral("2005.012"));
    // The table's definition is copied from the structure of 2005.012, which must hold
    // TAXDECLARATION, and gets the two dates added at its end. The year and month columns remain
    // in the copy, so bringing the table to it does not lose the values the loop needs.
    TTableDef taxes = *std::find_if(before.begin(), before.end(), [](const TTableDef& t) {
        return t.Name == QLatin1String("TAXDECLARATION");
    });
    taxes.Fields.push_back({QStringLiteral("STARTDATE"), ftDate, 0, false, {}});
    taxes.Fields.push_back({QStringLiteral("ENDDATE"), ftDate, 0, false, {}});
    BringTableToStructure(db, taxes, QStringLiteral("2005.012"));
    // Rows without a year are not read and keep empty dates, as no period can be worked out for
    // them.
    for (const QVariantList& row : db.ExecuteRows(QStringLiteral(
             "SELECT ID, \"year\", \"month\" FROM TAXDECLARATION WHERE \"year\" IS NOT NULL"))) {
        const int year = row[1].toInt();
        // A missing month becomes 0 and so falls into the branch for months outside 1 to 12.
        const int month = row[2].isNull() ? 0 : row[2].toInt();
        QVariant start, end;
        if (month >= 1 && month <= 12) {
            // The last day is found by going one month ahead and one day back, which takes care of
            // month lengths and leap years: 2004 and month 2 give 2004-02-01, then 2004-03-01, and
            // so 2004-02-29.
            const QDate first(year, month, 1);
            start = first.toString(Qt::ISODate);
            end = first.addMonths(1).addDays(-1).toString(Qt::ISODate);
        } else {
            // The start is left as an invalid QVariant, which is written as null.
            end = QStringLiteral("2005-01-01");
        }
        db.Execute(QStringLiteral("UPDATE TAXDECLARATION SET STARTDATE = ?, ENDDATE = ? WHERE ID = ?"),
                   {start, end, row[0]});
    }
    // RunOldStep leaves the structure to this step, so it is changed here. The call has to follow
    // the loop, which still reads year and month, and to precede the update of DECLARATIONID
    // below.
    ApplyStructureChanges(db, QStringLiteral("2006.001"));
    db.Execute(QStringLiteral("UPDATE TAXDECLARATION SET DECLARATIONID = 1"));
}

void OldSteps2006003(TUpdateForm& form)
{
    OldStepsDb(form).Execute(QStringLiteral("UPDATE ARTICLES SET ACTIVEIN = 2"));
}

void OldSteps2006004(TUpdateForm& form)
{
    // Both columns are overwritten for every contact, with nulls copied as well. 2014.002 later
    // reads VPPAccountID when it corrects the entries of imported tax payments.
    OldStepsDb(form).Execute(
        QStringLiteral("UPDATE CONTACTS SET CPPAccountID = CACCOUNTID, VPPAccountID = VACCOUNTID"));
    OldStepsDb(form).Execute(QStringLiteral("UPDATE ACCOUNTS SET Crequired = 0, Prequired = 0"));
}

// The VAT return grid's stored layout no longer fits its columns.
void OldSteps2006005(TUpdateForm& form)
{
    // With no private folder there is no path to build, and the delimiter alone would point to the
    // root of the drive. The SQL below runs in either case.
    if (!form.Data().PrivateFolder.isEmpty())
        OldStepsRemoveFile(IncludeTrailingPathDelimiter(form.Data().PrivateFolder) +
                           QStringLiteral("grid_taxdeclaration.ini"));
    OldStepsDb(form).Execute(
        QStringLiteral("UPDATE TAXDECLARATION_DETAILS SET CALCULATION = '0' WHERE CALCULATION IS NULL"));
}

// Open items entered by hand fall due on their document date.
void OldSteps2006008(TUpdateForm& form)
{
    // IS DISTINCT FROM also sees a difference when one side is null, where "<>" would not: an item
    // without a deadline gets its document date, and rows already equal are not written again.
    OldStepsDb(form).Execute(
        QStringLiteral("UPDATE PAID SET DEADLINE = DOCDATE WHERE INVOICEID = 0 AND BILLID = 0 AND "
                       "DOCDATE IS DISTINCT FROM DEADLINE"));
}

// Default accounts 7 and 8 start as 5 and 6, unless 7 is already there.
void OldSteps2006009(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // The presence of 7 decides for both settings. With 7 there, a missing 8 is not added; without
    // 7, an 8 that exists is still kept, because the insert tests each name by itself.
    if (db.ExecuteScalar(
              QStringLiteral("SELECT COUNT(*) FROM USERSETTINGS WHERE NAME = 'default-accounts-7'"))
            .toInt() > 0)
        return;
    const QString five = GetUserSetting(db, QStringLiteral("default-accounts-5"));
    const QString six = GetUserSetting(db, QStringLiteral("default-accounts-6"));
    OldStepsInsertSetting(db, QStringLiteral("default-accounts-7"), five);
    OldStepsInsertSetting(db, QStringLiteral("default-accounts-8"), six);
}

void OldSteps2006011(TUpdateForm& form)
{
    OldStepsInsertSetting(OldStepsDb(form), QStringLiteral("last_used_version"), QString());
}

void OldSteps2006012(TUpdateForm& form)
{
    OldStepsInsertSetting(OldStepsDb(form), QStringLiteral("default-EUR"), QStringLiteral("X"));
}

void OldSteps2006013(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // The backup count starts on the day of the upgrade, written as DateToStr formats it. The four
    // rows are tested one by one, so a database that has some of them gets just the rest.
    OldStepsInsertSetting(db, QStringLiteral("last-backup"), DateToStr(Date()));
    OldStepsInsertSetting(db, QStringLiteral("backupdays"), QStringLiteral("7"));
    OldStepsInsertSetting(db, QStringLiteral("backupcount"), QStringLiteral("10"));
    OldStepsInsertSetting(db, QStringLiteral("proj-cost-control"), QStringLiteral("-"));
}

// ---- 2007 ----

// Dates before 1900 are no dates; a stock document's and an invoice's transaction caption loses
// what stood from its first parenthesis on.
void OldSteps2007002(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    static const char* const dates[][2] = {
        {"AMORT", "PERIODSTART"},
        {"AMORT", "PERIODEND"},
        {"ARCHIVES", "PERIODSTART"},
        {"ARCHIVES", "PERIODEND"},
        {"ARTICLES_IN", "DOCUMENTDATE"},
        {"ARTICLES_IN", "DATESAVED"},
        {"ARTICLES_IN_ARCHIVE", "DOCUMENTDATE"},
        {"ARTICLES_IN_ARCHIVE", "DATESAVED"},
        {"ARTICLES_OUT", "DOCUMENTDATE"},
        {"ARTICLES_OUT", "DATESAVED"},
        {"ARTICLES_OUT_ARCHIVE", "DOCUMENTDATE"},
        {"ARTICLES_OUT_ARCHIVE", "DATESAVED"},
        {"BATCHES", "DATE"},
        {"BATCHES_ARCHIVE", "DATE"},
        {"BILLS", "DEADLINE"},
        {"BILLS", "DOCDATE"},
        {"BILLS", "TRANSDATE"},
        {"BILLS_ARCHIVE", "DEADLINE"},
        {"BILLS_ARCHIVE", "DOCDATE"},
        {"BILLS_ARCHIVE", "TRANSDATE"},
        {"BPAYMENTS", "DATE"},
        {"EXPENSES", "ENDED"},
        {"FASSETS", "START"},
        {"FASSETS", "END"},
        {"FASSETS", "PURCHASED"},
        {"FASSETS", "LASTAMORTDATE"},
        {"INVENTORY", "DATE"},
        {"INVOICES", "DEADLINE"},
        {"INVOICES", "DOCDATE"},
        {"INVOICES", "TRANSDATE"},
        {"INVOICES_ARCHIVE", "DEADLINE"},
        {"INVOICES_ARCHIVE", "DOCDATE"},
        {"INVOICES_ARCHIVE", "TRANSDATE"},
        {"PAID", "DEADLINE"},
        {"PAID", "DOCDATE"},
        {"PAID_ARCHIVE", "DEADLINE"},
        {"PAID_ARCHIVE", "DOCDATE"},
        {"PAYMENTDETAILS", "PAYMENTDATE"},
        {"PAYMENTDETAILS_ARCHIVE", "PAYMENTDATE"},
        {"PAYMENTS", "DATE"},
        {"PAYMENTS_ARCHIVE", "DATE"},
        {"PROJECTS", "ENDED"},
        {"SEXPENSES", "DOCDATE"},
        {"SEXPENSES_ARCHIVE", "DOCDATE"},
        {"SPROJECTS", "DOCDATE"},
        {"SPROJECTS_ARCHIVE", "DOCDATE"},
        {"TAXDECLARATION", "STARTDATE"},
        {"TAXDECLARATION", "ENDDATE"},
    };
    // The column names are quoted because some of them, such as DATE, START and END, are also SQL
    // words. The comparison leaves nulls alone, and 1900-01-01 itself stays, as only earlier dates
    // are cleared.
    for (const auto& d : dates)
        db.Execute(QStringLiteral("UPDATE %1 SET \"%2\" = NULL WHERE \"%2\" < '1900-01-01'")
                       .arg(QLatin1String(d[0]), QLatin1String(d[1])));
    // The text is cut in C++ and written back row by row. "PR - 12 (May)" becomes "PR - 12 " with
    // its trailing blank kept. The LIKE leaves captions without a parenthesis unread.
    for (const char* table : {"INVENTORY", "INVOICES"})
        for (const QVariantList& row :
             db.ExecuteRows(QStringLiteral("SELECT ID, BATCHINFO FROM %1 WHERE BATCHINFO LIKE '%(%'")
                                .arg(QLatin1String(table))))
            db.Execute(QStringLiteral("UPDATE %1 SET BATCHINFO = ? WHERE ID = ?").arg(QLatin1String(table)),
                       {row[1].toString().section(u'(', 0, 0), row[0]});
}

// Links the stock entries of an inventory item's invoice line to the line. Of n entries of the
// line: n even and no multiple of 3, all of them; n a multiple of 3, the first two unlinked ones
// after the first n/3 (the line's own sale entries); otherwise none.
void OldStepsLinkLineEntries(TDatabase& db, const char* entries, const QVariant& lineId,
                             const std::vector<QVariantList>& rows, bool evenCounts)
{
    // The choice goes by position in the list, so the caller has to pass the rows ordered by NR,
    // with the entry's id first and its present link second.
    const int n = int(rows.size());
    const QString update =
        QStringLiteral("UPDATE %1 SET INVOICE_INVENTORY = ? WHERE ID = ?").arg(QLatin1String(entries));
    if (n % 3 != 0) {
        // With evenCounts, 2 or 4 entries are all linked, even ones that had another link; 5
        // entries, or an even count without the flag, change nothing.
        if (evenCounts && n % 2 == 0)
            for (const auto& r : rows)
                db.Execute(update, {lineId, r[0]});
        return;
    }
    int linked = 0;
    // With six entries the search starts at index 2, so the first two are passed over. If index 2
    // is already linked, the entries at 3 and 4 are taken instead. An empty list also comes here,
    // since 0 is a multiple of 3, and the loop then does not run.
    for (int i = n / 3; i < n && linked < 2; ++i)
        if (rows[i][1].isNull() || rows[i][1].toInt() == 0) {
            db.Execute(update, {lineId, rows[i][0]});
            ++linked;
        }
}

void OldSteps2007003(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // The entries of a line are those whose DETAILID is the line's ENTRYID within the invoice's
    // own batch. All lines are read before the first link is written.
    for (const QVariantList& line : db.ExecuteRows(
             QStringLiteral("SELECT D.ID, D.ENTRYID, I.BATCHID FROM INVOICEDETAILS D JOIN INVOICES I ON "
                            "I.ID = D.INVOICEID WHERE D.ARTICLETYPEID = 1 ORDER BY D.ID")))
        OldStepsLinkLineEntries(
            db, "ENTRIES", line[0],
            db.ExecuteRows(QStringLiteral("SELECT ID, INVOICE_INVENTORY FROM ENTRIES WHERE "
                                          "DETAILID = ? AND BATCHID = ? ORDER BY NR"),
                           {line[1], line[2]}),
            true);
}

} // namespace

// Finds the division for one account of a stock document and gives it to the document's lines that
// have none. It stands outside the unnamed namespace, so code beyond this file can call it too.
// The division is returned even when no line needed it.
QString FillInventoryLineDivision(TUpdateForm& form, const QString& documentId, const QString& batchId,
                                  const QString& accountId)
{
    TDatabase& db = OldStepsDb(form);
    QString division = QStringLiteral("1");
    // Only entries with no credit amount on the account are considered, and the first by NR
    // supplies the division.
    const auto rows = db.ExecuteRows(
        QStringLiteral(
            "SELECT DIVISIONID FROM ENTRIES WHERE BATCHID = ? AND CREDIT = 0 AND ACCOUNTID = ? ORDER BY NR"),
        {batchId, accountId});
    if (!rows.empty()) {
        // A null, an empty text and "0" all mean that the entry has no division; the fallback of 1
        // then stands, the row 2004.024 makes sure of.
        const QString found = rows.front()[0].isNull() ? QString() : rows.front()[0].toString();
        if (!found.isEmpty() && found != u"0")
            division = found;
    }
    // This fills all lines of the document on the account at once. Divisions already set are not
    // touched, so a repeated call for the same account changes nothing.
    db.Execute(QStringLiteral(
                   "UPDATE INVENTORYDETAILS SET DIVISIONID = ? WHERE INVENTORYID = ? AND DIVISIONID IS NULL "
                   "AND ACCOUNTID = ?"),
               {division.toInt(), documentId, accountId});
    return division;
}

namespace {

// Stock issue documents: their lines without a division get one, and each pair of entries (the
// stock account's, followed by the article's loss account's) carries the line's account, division
// and loss account.
void OldSteps2007004(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    for (const QVariantList& doc :
         db.ExecuteRows(QStringLiteral("SELECT ID, BATCHID FROM INVENTORY WHERE TYPEID = 2 ORDER BY ID"))) {
        // The list is read before any line is filled. When two lines share an account, the first
        // call fills both and the second finds none left, which does no harm.
        for (const QVariantList& line : db.ExecuteRows(
                 QStringLiteral(
                     "SELECT ACCOUNTID FROM INVENTORYDETAILS WHERE INVENTORYID = ? AND DIVISIONID IS NULL "
                     "ORDER BY ID"),
                 {doc[0]}))
            FillInventoryLineDivision(form, doc[0].toString(), doc[1].toString(), line[0].toString());
        // The divisions have to be filled before this query, because the entries below are matched
        // by DIVISIONID and a null matches nothing. Grouping gives each combination of division,
        // account and loss account once, however many lines have it.
        for (const QVariantList& group : db.ExecuteRows(
                 QStringLiteral(
                     "SELECT D.DIVISIONID, D.ACCOUNTID, A.LOSSACCOUNTID FROM INVENTORYDETAILS D JOIN "
                     "ARTICLES A ON A.ID = D.ARTICLEID WHERE D.INVENTORYID = ? GROUP BY D.DIVISIONID, "
                     "D.ACCOUNTID, A.LOSSACCOUNTID ORDER BY D.DIVISIONID, D.ACCOUNTID, A.LOSSACCOUNTID"),
                 {doc[0]})) {
            for (const QVariantList& entry : db.ExecuteRows(
                     QStringLiteral(
                         "SELECT ID FROM ENTRIES WHERE BATCHID = ? AND ACCOUNTID = ? AND DIVISIONID = ? "
                         "ORDER BY NR"),
                     {doc[1], group[1], group[0]})) {
                const qint64 id = entry[0].toLongLong();
                // The two entries of a pair are expected to have consecutive ids in the same
                // batch: for entry 120 on the stock account, 121 is looked up.
                const QVariant next = db.ExecuteScalar(
                    QStringLiteral("SELECT ACCOUNTID FROM ENTRIES WHERE BATCHID = ? AND ID = ?"),
                    {doc[1], id + 1});
                // The pair counts only when the next entry exists and stands on the article's loss
                // account. Anything else is an entry of another kind and is left as it is.
                if (!next.isValid() || next.isNull() || group[2].isNull() ||
                    next.toString() != group[2].toString())
                    continue;
                // Both entries get the same three values, so either of them leads to the stock
                // account, the division and the loss account.
                for (const qint64 pair : {id, id + 1})
                    db.Execute(QStringLiteral(
                                   "UPDATE ENTRIES SET INVENTORY_ACCOUNTID = ?, INVENTORY_DIVISIONID = ?, "
                                   "INVENTORY = ? WHERE ID = ?"),
                               {group[1], group[0], group[2], pair});
            }
        }
    }
}

void OldSteps2007005(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // Archived lines have the entries looked up by DETAILID alone, and evenCounts is off: a count
    // that is no multiple of 3 links nothing here, where 2007.003 links an even one.
    for (const QVariantList& line : db.ExecuteRows(QStringLiteral(
             "SELECT ID, ENTRYID FROM INVOICEDETAILS_ARCHIVE WHERE ARTICLETYPEID = 1 ORDER BY TABLEID")))
        OldStepsLinkLineEntries(
            db, "ENTRIES_ARCHIVE", line[0],
            db.ExecuteRows(
                QStringLiteral(
                    "SELECT ID, INVOICE_INVENTORY FROM ENTRIES_ARCHIVE WHERE DETAILID = ? ORDER BY NR"),
                {line[1]}),
            false);
    db.Execute(
        QStringLiteral("UPDATE ACCOUNTS SET iswhat = 1 WHERE ID IN (SELECT LOSSACCOUNTID FROM ARTICLES WHERE "
                       "TYPEID = 1 AND LOSSACCOUNTID IS NOT NULL)"));
}

// The added second number of a depreciation line starts as its engine number.
void OldSteps2007006(TUpdateForm& form)
{
    OldStepsDb(form).Execute(QStringLiteral("UPDATE AMORTDETAIL SET AUTO_ID = ID WHERE AUTO_ID IS NULL"));
}

void OldSteps2007007(TUpdateForm& form)
{
    // The article's present type replaces whatever the line holds. Lines whose article is gone, or
    // has no type, are excluded by the EXISTS; without it their type would be overwritten with
    // null.
    for (const char* table : {"BILLDETAILS", "INVOICEDETAILS", "INVENTORYDETAILS", "BILLDETAILS_ARCHIVE",
                              "INVOICEDETAILS_ARCHIVE"})
        OldStepsDb(form).Execute(
            QStringLiteral("UPDATE %1 SET ARTICLETYPEID = (SELECT A.TYPEID FROM ARTICLES A WHERE A.ID = "
                           "%1.ARTICLEID) WHERE EXISTS (SELECT 1 FROM ARTICLES A WHERE A.ID = %1.ARTICLEID "
                           "AND A.TYPEID IS NOT NULL)")
                .arg(QLatin1String(table)));
}

// The form name selects where the translation is looked up. "Data" serves most callers, while
// 2007.017 passes the form that holds its caption.
QString OldStepsText(TUpdateForm& form, const char* text, const char* formName = "Data")
{
    return form.Data().TranslateText(QLatin1String(text), QLatin1String(formName));
}

// The user's own code "PR" steps aside (" PR") for the system's; without one the code is added.
void OldSteps2007011(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // The number of updated rows decides: once a user's row was renamed, no "PR" row is added.
    if (db.Execute(QStringLiteral("UPDATE BATCHCODES SET CODE = ' PR' WHERE CODE = 'PR'")) == 0)
        OldStepsInsertBatchCode(db, QStringLiteral("PR"), OldStepsText(form, "General Ledger Transaction"));
}

// The file name after the last folder delimiter.
QString OldStepsBareFileName(const QString& path)
{
    // Either kind of delimiter may come last, so the later of the two counts. Without one both
    // searches give -1 and the whole text is returned; a path that ends in a delimiter gives an
    // empty name, which the callers skip.
    const qsizetype at = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(at + 1);
}

// Invoice layouts are named by their file name alone.
void OldSteps2007012(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    for (const QVariantList& row : db.ExecuteRows(
             QStringLiteral("SELECT AUTOINC, INVOICEFORM FROM CONTACTS WHERE INVOICEFORM IS NOT NULL"))) {
        // An empty result would wipe the layout, so such a row keeps its old text.
        const QString name = OldStepsBareFileName(row[1].toString());
        if (!name.isEmpty())
            db.Execute(QStringLiteral("UPDATE CONTACTS SET INVOICEFORM = ? WHERE AUTOINC = ?"),
                       {name, row[0]});
    }
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'default-arvekuju'"));
    // The setting is changed only when there is exactly one row of that name, as the update below
    // would otherwise give several rows the value of the first.
    if (rows.size() != 1)
        return;
    const QString value = rows.front()[0].toString();
    // "0" is not a file name here but a choice of its own, the one 2010.003 later sets for
    // everyone, so it is left alone.
    if (value.isEmpty() || value == u"0" || OldStepsBareFileName(value).isEmpty())
        return;
    db.Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = ? WHERE NAME = 'default-arvekuju'"),
               {OldStepsBareFileName(value)});
}

// The system's own code of general-ledger transactions is the translated "GL" after a blank.
void OldSteps2007013(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    const QString gl = OldStepsText(form, "GL");
    const QString code = QLatin1Char(' ') + gl;
    const QString name = OldStepsText(form, "General Ledger Transaction");
    // Asked twice: first to stop when the code is already there, then after the update, which may
    // have created it by renaming a row.
    const auto exists = [&] {
        return db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BATCHCODES WHERE CODE = ?"), {code})
                   .toInt() > 0;
    };
    if (exists())
        return;
    // The check comes before the update because that statement writes both texts as well; the one
    // in OldStepsInsertBatchCode covers its insert only.
    for (const auto& [column, text] : {std::pair{"CODE", code}, std::pair{"NAME", name}}) {
        const QString refusal = CheckColumnText("BATCHCODES", column, QLatin1String(column), text);
        if (!refusal.isEmpty())
            throw EDatabaseError(refusal);
    }
    // With "GL" as the translation, a row with code "GL" becomes " GL" and takes the system's
    // name. Since its id stays, transactions that refer to it by id need no change. If there was
    // no such row, one is added below.
    db.Execute(QStringLiteral("UPDATE BATCHCODES SET CODE = ?, NAME = ? WHERE CODE = ?"), {code, name, gl});
    if (!exists())
        OldStepsInsertBatchCode(db, code, name);
}

// A payment line's entry is the first entry of its group (first id, account, division); the group's
// entries become their own first entries, and the line and its shares point at that entry. A line
// without an account or division has no group and stays as it is.
void OldSteps2007014(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // The lines are read in full first, because the loop rewrites the ENTRYID it was given.
    const auto lines =
        db.ExecuteRows(QStringLiteral("SELECT ENTRYID, ACCOUNTID, DIVISIONID, PAYMENTID FROM PAYMENTDETAILS "
                                      "WHERE ENTRYID > 0 ORDER BY PAYMENTID, ID"));
    int n = 0;
    for (const QVariantList& line : lines) {
        ++n;
        if (line[1].isNull() || line[2].isNull())
            continue;
        const QVariantList group{line[0], line[1], line[2]};
        // The lowest id must be read before the update that follows, which takes the shared
        // FIRSTID away from the group. For entries 51 and 52 with FIRSTID 50, the result is 51;
        // their FIRSTIDs then become 51 and 52, and lines on that account with ENTRYID 50 point at
        // 51.
        const QVariant first = db.ExecuteScalar(
            QStringLiteral(
                "SELECT ID FROM ENTRIES WHERE FIRSTID = ? AND ACCOUNTID = ? AND DIVISIONID = ? ORDER BY ID"),
            group);
        const qint64 x = first.isValid() && !first.isNull() ? first.toLongLong() : 0;
        db.Execute(
            QStringLiteral(
                "UPDATE ENTRIES SET FIRSTID = ID WHERE FIRSTID = ? AND ACCOUNTID = ? AND DIVISIONID = ?"),
            group);
        db.Execute(
            QStringLiteral("UPDATE PAYMENTDETAILS SET ENTRYID = ? WHERE ENTRYID = ? AND ACCOUNTID = ?"),
            {x, line[0], line[1]});
        for (const char* shares : {"SEXPENSES", "SPROJECTS"})
            db.Execute(QStringLiteral("UPDATE %1 SET ENTRYID = ? WHERE MODULEID IN (2, 3) AND DOCUMENTID = ?")
                           .arg(QLatin1String(shares)),
                       {x, line[3]});
        // The product is computed in 64 bits, as n * 100 could exceed an int with very many lines.
        // The division is always defined, since the loop body runs only when there are lines.
        form.SetPosition(int(qint64(n) * 100 / qint64(lines.size())));
    }
}

// The depreciation period in months, from the latest depreciation run: 3 or 12, else 1.
QString OldStepsDepreciationPeriod(TDatabase& db)
{
    // The highest ID stands for the latest run. Without a run, or with a date that does not parse,
    // the period is one month.
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT PERIODSTART, PERIODEND FROM AMORT ORDER BY ID DESC LIMIT 1"));
    if (rows.empty())
        return QStringLiteral("1");
    // Ten characters are the ISO date; anything after them, such as a time, would make the parsing
    // fail.
    const QDate start = QDate::fromString(rows.front()[0].toString().left(10), Qt::ISODate);
    const QDate end = QDate::fromString(rows.front()[1].toString().left(10), Qt::ISODate);
    if (!start.isValid() || !end.isValid())
        return QStringLiteral("1");
    // Only the months are compared, both ends included: January to March gives 3 + 1 - 1 = 3. A
    // run across the new year comes out at zero or less and gets 12 added: November to January is
    // 1 + 1 - 11 = -9, so 3, and July to June is 0, so 12.
    int months = end.month() + 1 - start.month();
    if (months <= 0)
        months += 12;
    return QString::number(months == 3 || months == 12 ? months : 1);
}

void OldSteps2007016(TUpdateForm& form)
{
    // Kept if the setting exists already; 2012.004 later sets it to 1 whatever was found here.
    OldStepsInsertSetting(OldStepsDb(form), QStringLiteral("amort_period"),
                          OldStepsDepreciationPeriod(OldStepsDb(form)));
}

// Tax declarations post under the system's code " KD" (Estonia) or " TD", named by its translation.
void OldSteps2007017(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    const QString code = OldStepsCountry() == u"EE" ? QStringLiteral(" KD") : QStringLiteral(" TD");
    // An existing row with the code is used as it is, with its own name. The lookup below
    // therefore finds a row in either case, and takes the lowest id if several have the code.
    if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM BATCHCODES WHERE CODE = ?"), {code}).toInt() ==
        0)
        OldStepsInsertBatchCode(db, code, OldStepsText(form, "Tax Declaration", "TaxDeclaration"));
    const QVariant id =
        db.ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM BATCHCODES WHERE CODE = ?"), {code});
    OldStepsInsertSetting(db, QStringLiteral("taxdeclaration-batchcodeid"), id.toString());
}

// ---- 2008 to 2011 ----

void OldSteps2008001(TUpdateForm& form)
{
    // Every contact starts as no tax collector. 2009.004 and 2013.006 read this flag, so it must
    // hold a value before they run.
    OldStepsDb(form).Execute(QStringLiteral("UPDATE CONTACTS SET ISTAXCOLLECTOR = 0"));
    OldStepsInsertSetting(OldStepsDb(form), QStringLiteral("majorversion"), QString());
}

void OldSteps2008004(TUpdateForm& form)
{
    OldStepsDb(form).Execute(QStringLiteral("UPDATE BATCHCODES SET CODE = ' KD' WHERE CODE = ' D'"));
}

void OldSteps2008005(TUpdateForm& form)
{
    // This step and the next convert nothing and only move the progress bar, which is why
    // OldStepsConverting does not list them.
    form.SetPosition(25);
}

void OldSteps2008006(TUpdateForm& form)
{
    form.SetPosition(50);
}

void OldSteps2008007(TUpdateForm& form)
{
    // The code is also part of the caption stored with each depreciation run, so both are renamed
    // together; otherwise the captions would name a code that no longer exists.
    OldStepsDb(form).Execute(QStringLiteral("UPDATE BATCHCODES SET CODE = ' AM' WHERE CODE = ' FA'"));
    OldStepsDb(form).Execute(QStringLiteral("UPDATE AMORT SET BATCHINFO = REPLACE(BATCHINFO, ' FA', ' AM') "
                                            "WHERE BATCHINFO LIKE '% FA%'"));
}

// A document's first line is the description of its first detail row (by ID); the column is a
// caption and holds the description's start.
void OldSteps2008010(TUpdateForm& form)
{
    // One statement serves both kinds of document, with the tables and the key filled in. A
    // document without detail rows is left out by the EXISTS and keeps its first line, which a
    // missing match would otherwise set to null.
    for (const auto& [documents, details, key] : {std::tuple{"INVOICES", "INVOICEDETAILS", "INVOICEID"},
                                                  std::tuple{"BILLS", "BILLDETAILS", "BILLID"}})
        OldStepsDb(form).Execute(
            QStringLiteral(
                "UPDATE %1 SET firstline = (SELECT SUBSTR(D.DESCRIPTION, 1, 30) FROM %2 D WHERE D.%3 = %1.ID "
                "AND D.ID = (SELECT MIN(E.ID) FROM %2 E WHERE E.%3 = %1.ID)) "
                "WHERE EXISTS (SELECT 1 FROM %2 D WHERE D.%3 = %1.ID)")
                .arg(QLatin1String(documents), QLatin1String(details), QLatin1String(key)));
}

// One line of a report layout. A null Formula means that the line has none and is stored as null,
// not as an empty text.
struct TOldStepsLayoutLine {
    const char* Nr;
    const char* Description;
    int TypeId;
    const char* Formula;
    int Condition;
};

void OldStepsInsertLayoutLine(TDatabase& db, const TOldStepsLayoutLine& l)
{
    // The texts go through fromUtf8 because they hold letters beyond ASCII, which a Latin-1
    // reading of the same bytes would garble. Report 2 and style 0 are fixed in the statement.
    db.Execute(QStringLiteral(
                   "INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID, FORMULA, CONDITION, STYLE) "
                   "VALUES (2, ?, ?, ?, ?, ?, 0)"),
               {QString::fromUtf8(l.Nr), QString::fromUtf8(l.Description), l.TypeId,
                l.Formula ? QVariant(QString::fromUtf8(l.Formula)) : QVariant(), l.Condition});
}

// The cash-flow statement's layout (report 2), the texts character for character.
void OldSteps2009002(TUpdateForm& form)
{
    static const TOldStepsLayoutLine lines[] = {
        {"1", "Rahavood äritegevusest", 1, nullptr, 1},
        {"1a", "Kaupade v?i teenuste müügist laekunud raha", 2, nullptr, 1},
        {"1b", "Kaupade, materjalide ja teenuste eest makstud raha", 2, nullptr, 1},
        {"1c", "Makstud palgad", 2, nullptr, 1},
        {"1d", "Makstud tulumaks", 2, nullptr, 1},
        {"1e", "Makstud intressid", 2, nullptr, 1},
        {"2", "Rahavood investeerimistegevusest", 1, nullptr, 1},
        {"1f", "Kokku rahavood äritegevusest", 3, "#1a+#1b+#1c+#1d+#1e", 1},
        {" RAHA", "Raha", 2, nullptr, 1},
        {"2a", "Materiaalse ja immateriaalse p?hivara ost ja müük", 2, nullptr, 1},
        {"2b", "Kinnisvarainvesteeringute ost ja müük", 2, nullptr, 1},
        {"2c", "Tütar- ja sidusettev?tete ost ja müük", 2, nullptr, 1},
        {"2d", "Muude finantsinvesteeringute ost ja müük", 2, nullptr, 1},
        {"2e", "Teistele osapooltele antud laenud", 2, nullptr, 1},
        {"2f", "Antud laenude laekumised", 2, nullptr, 1},
        {"2g", "Kauplemiseesmärgil soetatud derivatiivide ost ja müük", 2, nullptr, 1},
        {"2h", "Saadud intressid ja dividendid", 2, nullptr, 1},
        {"2j", "Kokku rahavood investeerimistegevusest", 3, "#2a+#2b+#2c+#2d+#2e+#2f+#2g+#2h", 1},
        {"3", "Rahavood finantseerimistegevusest", 1, nullptr, 1},
        {"3a", "Laenude saamine", 2, nullptr, 1},
        {"3b", "Saadud laenude tagasimaksmine", 2, nullptr, 1},
        {"3c", "Kapitalirendi maksed", 2, nullptr, 1},
        {"3d", "Aktsiate emiteerimine", 2, nullptr, 1},
        {"3e", "Omaaktsiate ostmine ja müük", 2, nullptr, 1},
        {"3f", "Dividendide maksmine", 2, nullptr, 1},
        {"3g", "Kokku rahavood finantseerimistegevusest", 3, "#3a+#3b+#3c+#3d+#3e+#3f", 1},
        {"4", "Rahavood kokku", 3, "#1f+#2j+#3g", 1},
        {"EI", "Ei osale rahavoogudes", 2, nullptr, 5},
    };
    for (const auto& l : lines)
        OldStepsInsertLayoutLine(OldStepsDb(form), l);
}

// Entries of sales and purchase postings whose memo names the document are the invoice's payment
// entries, unless they are tax entries.
void OldSteps2009003(TUpdateForm& form)
{
    OldStepsDb(form).Execute(QStringLiteral("UPDATE ENTRIES SET ISINVOICEPAYMENT = 1 WHERE BATCHID IN "
                                            "(SELECT ID FROM BATCHES WHERE MODULEID IN ('C', 'B')) "
                                            "AND (MEMO LIKE 'Arve nr.%' OR MEMO LIKE 'Ostuarve nr.%' OR MEMO "
                                            "LIKE ?) AND (TAXENTRY IS NULL OR TAXENTRY = 0)"),
                             {QStringLiteral("% müügiv?lg")});
}

// A saved VAT return's tax authority (the tax collector whose payable account one of its lines
// names) and total (its line 12, a number as text; no number leaves no total).
void OldSteps2009004(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    if (!form.Data().PrivateFolder.isEmpty())
        OldStepsRemoveFile(IncludeTrailingPathDelimiter(form.Data().PrivateFolder) +
                           QStringLiteral("g_periods.ini"));
    // The update has no condition of its own, so a return without a matching tax collector gets a
    // null TaxID. When several collectors match, the lowest AUTOINC is taken.
    db.Execute(QStringLiteral("UPDATE TAXDECLARATION SET TaxID = (SELECT MIN(C.AUTOINC) FROM CONTACTS C JOIN "
                              "TAXDECLARATION_DETAILS D ON "
                              "D.ACCOUNTID = C.VACCOUNTID WHERE C.ISTAXCOLLECTOR = 1 AND D.PARENTID = "
                              "TAXDECLARATION.ID AND D.ACCOUNTID > 0)"));
    for (const QVariantList& row : db.ExecuteRows(QStringLiteral(
             "SELECT T.ID, (SELECT MIN(D.TOTALSUM) FROM TAXDECLARATION_DETAILS D WHERE D.PARENTID = T.ID AND "
             "D.LINENO = '12') FROM TAXDECLARATION T"))) {
        bool ok = false;
        const double total = row[1].toString().trimmed().toDouble(&ok);
        db.Execute(QStringLiteral("UPDATE TAXDECLARATION SET TOTALSUM = ? WHERE ID = ?"),
                   {ok ? QVariant(total) : QVariant(), row[0]});
    }
}

// Bank and cash accounts belong to the cash line, other accounts without a line to "PUUDUB".
void OldSteps2009005(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // The line for unassigned accounts has to exist before its id is looked up for the second
    // update.
    OldStepsInsertLayoutLine(db, {"PUUDUB", "Rahavoo kirje määramata", 2, nullptr, 1});
    // Finds a line of the cash-flow layout by its NR; the lowest id counts if there are several. "
    // RAHA" comes from 2009.002, so that step must have run.
    const auto line = [&](const char* nr) {
        return db.ExecuteScalar(
            QStringLiteral("SELECT MIN(ID) FROM REPORTDESCS WHERE REPORTID = 2 AND NR = ?"),
            {QLatin1String(nr)});
    };
    // Bank and cash accounts go first. The next update takes whatever is still without a line, so
    // in the other order they would all end up on "PUUDUB". Accounts that have a line keep it in
    // both.
    db.Execute(
        QStringLiteral(
            "UPDATE ACCOUNTS SET CASHFLOWID = ? WHERE (CASHFLOWID IS NULL OR CASHFLOWID = 0) AND ID IN "
            "(SELECT ACCOUNTID FROM BANK UNION SELECT ACCOUNTID FROM CASH)"),
        {line(" RAHA")});
    db.Execute(
        QStringLiteral("UPDATE ACCOUNTS SET CASHFLOWID = ? WHERE ISPARENT = 0 AND (CASHFLOWID IS NULL OR "
                       "CASHFLOWID = 0)"),
        {line("PUUDUB")});
}

// Debt entries: those of a sales invoice's posting on a customer's receivable account, and of a
// purchase bill's on a vendor's payable account. Four parts, each with its banner and version.
void OldSteps2009006(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    const QString id = QStringLiteral("2009006");
    // The step is divided by letter so that its parts are recorded one after the other; the fourth
    // part ends with the plain version, which RunOldStep records after this function returns. The
    // updates only set a flag to 1, so repeating them gives the same result.
    form.RunScript(QStringLiteral("2009.006a"));
    form.Banner(34, id);
    db.Execute(
        QStringLiteral("UPDATE ENTRIES SET ISDEBT = 1 WHERE BATCHID IN (SELECT BATCHID FROM INVOICES) AND "
                       "ACCOUNTID IN (SELECT CACCOUNTID FROM CONTACTS WHERE CACCOUNTID IS NOT NULL)"));
    form.RunScript(QStringLiteral("2009.006b"));
    form.Banner(35, id);
    form.RunScript(QStringLiteral("2009.006c"));
    form.Banner(36, id);
    db.Execute(
        QStringLiteral("UPDATE ENTRIES SET ISDEBT = 1 WHERE BATCHID IN (SELECT BATCHID FROM BILLS) AND "
                       "ACCOUNTID IN (SELECT VACCOUNTID FROM CONTACTS WHERE VACCOUNTID IS NOT NULL)"));
}

void OldSteps2009007(TUpdateForm& form)
{
    // All lines are overwritten, and one whose payment is missing gets null. 2009.011 repeats the
    // assignment for lines that have no partner, leaving the others as they are.
    OldStepsDb(form).Execute(QStringLiteral("UPDATE PAYMENTDETAILS SET PARTNERID = (SELECT P.PARTNERID FROM "
                                            "PAYMENTS P WHERE P.ID = PAYMENTDETAILS.PAYMENTID)"));
}

void OldSteps2009008(TUpdateForm& form)
{
    OldStepsDb(form).Execute(
        QStringLiteral("UPDATE BPAYMENTDETAILS SET PARTNERID = (SELECT P.PARTNERID FROM BPAYMENTS P "
                       "WHERE P.ID = BPAYMENTDETAILS.PAYMENTID)"));
}

void OldSteps2009011(TUpdateForm& form)
{
    OldStepsDb(form).Execute(QStringLiteral(
        "UPDATE PAYMENTDETAILS SET PARTNERID = (SELECT P.PARTNERID FROM PAYMENTS P WHERE P.ID = "
        "PAYMENTDETAILS.PAYMENTID) WHERE PARTNERID IS NULL"));
}

// Stock balances at the last archive date replace the stock moves up to it, and the period archive
// is emptied; its register rows go with the documents they listed.
void OldSteps2009012(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // Without an archived period MAX gives null, which becomes an empty text, and nothing is
    // converted. The date has to be read now, as ARCHIVES is emptied at the end.
    const QString date =
        db.ExecuteScalar(QStringLiteral("SELECT MAX(PERIODEND) FROM ARCHIVES")).toString().left(10);
    if (date.isEmpty()) {
        form.SetPosition(100);
        return;
    }
    db.Execute(QStringLiteral("UPDATE BATCHES SET MODULEID = 'P' WHERE MODULEID = 'A'"));
    db.Execute(QStringLiteral("UPDATE ARTICLES SET BALANCEDATE = ? WHERE TYPEID = 1"), {date});
    const auto articles =
        db.ExecuteRows(QStringLiteral("SELECT ID FROM ARTICLES WHERE TYPEID = 1 ORDER BY ID"));
    int n = 0;
    for (const QVariantList& a : articles) {
        // The balances fill the first 86 percent of the bar: article 50 of 200 gives 21.5, rounded
        // to 22. The deletions take the rest.
        form.SetPosition(int(qRound(double(++n) / double(articles.size()) * 86)));
        // The first element collects the quantity and the second the value.
        double sums[2] = {0, 0};
        // The table decides the direction, and the amounts are taken as absolute values, so the
        // sign a row was stored with has no effect. With 10 and 5 in the two tables of receipts
        // and 3 and 4 in those of issues, the balance is 10 + 5 - 3 - 4 = 8.
        for (const auto& [table, sign] :
             {std::pair{"ARTICLES_IN", 1}, std::pair{"ARTICLES_IN_ARCHIVE", 1}, std::pair{"ARTICLES_OUT", -1},
              std::pair{"ARTICLES_OUT_ARCHIVE", -1}}) {
            const QVariantList r =
                db.ExecuteRows(QStringLiteral("SELECT COALESCE(SUM(ABS(QUANTITY)), 0), "
                                              "COALESCE(SUM(ABS(LSUM)), 0) FROM %1 WHERE ARTICLEID = ? "
                                              "AND DOCUMENTDATE <= ?")
                                   .arg(QLatin1String(table)),
                               {a[0], date})
                    .front();
            sums[0] += sign * r[0].toDouble();
            sums[1] += sign * r[1].toDouble();
        }
        db.Execute(QStringLiteral("UPDATE ARTICLES SET BALANCEQUANTITY = ?, BALANCESUM = ? WHERE ID = ?"),
                   {sums[0], sums[1], a[0]});
    }
    // The moves may go only after every balance is stored, because the balances are computed from
    // these very rows. Live moves later than the date stay and count on top of the balance.
    db.Execute(QStringLiteral("DELETE FROM ARTICLES_IN_ARCHIVE"));
    db.Execute(QStringLiteral("DELETE FROM ARTICLES_IN WHERE DOCUMENTDATE <= ?"), {date});
    form.SetPosition(88);
    db.Execute(QStringLiteral("DELETE FROM ARTICLES_OUT_ARCHIVE"));
    db.Execute(QStringLiteral("DELETE FROM ARTICLES_OUT WHERE DOCUMENTDATE <= ?"), {date});
    form.SetPosition(89);
    int position = 90;
    // Eleven tables move the bar from 90 to 100; the cap keeps it there if the list grows.
    for (const char* table :
         {"BATCHES_ARCHIVE", "BILLDETAILS_ARCHIVE", "BILLS_ARCHIVE", "ENTRIES_ARCHIVE",
          "INVOICEDETAILS_ARCHIVE", "INVOICES_ARCHIVE", "PAID_ARCHIVE", "PAYMENTDETAILS_ARCHIVE",
          "PAYMENTS_ARCHIVE", "SEXPENSES_ARCHIVE", "SPROJECTS_ARCHIVE"}) {
        db.Execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        form.SetPosition(std::min(position++, 100));
    }
    // With the register empty, another run would find no date at the top and stop before touching
    // the balances.
    db.Execute(QStringLiteral("DELETE FROM ARCHIVES"));
}

// A line's tax is its total with tax, in cents, less its sum; its total is the sum and the tax.
void OldSteps2009014(TUpdateForm& form)
{
    for (const auto& [details, documents] :
         {std::pair{"INVOICEDETAILS", "INVOICES"}, std::pair{"BILLDETAILS", "BILLS"}}) {
        // This must come before the total, which adds the new tax. LTAXSUM 120.004 and LSUM 100
        // give a tax of 20.00 and a total of 120.00; rounding first keeps the fraction out of the
        // tax.
        OldStepsDb(form).Execute(QStringLiteral("UPDATE %1 SET LTAX = ROUND(ROUND(LTAXSUM, 2) - LSUM, 2)")
                                     .arg(QLatin1String(details)));
        OldStepsDb(form).Execute(
            QStringLiteral("UPDATE %1 SET LTOTAL = LSUM + LTAX").arg(QLatin1String(details)));
        OldStepsDb(form).Execute(
            QStringLiteral("UPDATE %1 SET MODELTOTAL = 0").arg(QLatin1String(documents)));
    }
}

void OldSteps2009015(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    const auto rows =
        db.ExecuteRows(QStringLiteral("SELECT VALUE FROM USERSETTINGS WHERE NAME = 'primary-currency'"));
    // Without the setting, currency 1 is taken as the primary one.
    const int currency = rows.empty() ? 1 : rows.front()[0].toString().trimmed().toInt();
    // Moves an amount that stands on the credit side in currency though the entry is a debit:
    // DEBIT 50 with CREDITCURRENCY 50 becomes DEBITCURRENCY 50 and CREDITCURRENCY 0. Afterwards
    // the condition no longer holds, so a second run leaves the entry alone.
    db.Execute(QStringLiteral(
                   "UPDATE ENTRIES SET DEBITCURRENCY = DEBIT, CREDITCURRENCY = 0 WHERE CURRENCYID = ? AND "
                   "CREDITCURRENCY = DEBIT AND DEBIT <> 0"),
               {currency});
}

// A financial year's code: its start year, and "/" with the finish year's last two digits when
// the years differ.
void OldSteps2010001(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    const auto periods = db.ExecuteRows(QStringLiteral("SELECT ID, START, FINISH FROM PERIODS ORDER BY ID"));
    int n = 0;
    for (const QVariantList& p : periods) {
        const QDate start = QDate::fromString(p[1].toString().left(10), Qt::ISODate);
        const QDate finish = QDate::fromString(p[2].toString().left(10), Qt::ISODate);
        // A year from 2008-07-01 to 2009-06-30 gets "2008/09", with the zero supplied by the
        // padding; a calendar year 2009 gets "2009".
        QString code = QString::number(start.year());
        if (finish.year() != start.year())
            code += QLatin1Char('/') + QStringLiteral("%1").arg(finish.year() % 100, 2, 10, QLatin1Char('0'));
        // A period whose start does not parse has no year to name it by and keeps its code.
        if (start.isValid())
            db.Execute(QStringLiteral("UPDATE PERIODS SET CODE = ? WHERE ID = ?"), {code, p[0]});
        form.SetPosition(int(qRound(double(++n) / double(periods.size()) * 100)));
    }
}

void OldStepsSetSetting(TDatabase& db, const QString& name, const QString& value)
{
    // Overwrites what is there, unlike OldStepsInsertSetting, and adds the row only when the
    // update found none.
    if (db.Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = ? WHERE NAME = ?"), {value, name}) == 0)
        db.Execute(QStringLiteral("INSERT INTO USERSETTINGS (NAME, VALUE, SETTINGTYPE) VALUES (?, ?, 0)"),
                   {name, value});
}

void OldSteps2010002(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    OldStepsSetSetting(db, QStringLiteral("default-arvecolor1"), QStringLiteral("15918295"));
    OldStepsSetSetting(db, QStringLiteral("default-arvecolor2"), QStringLiteral("13743257"));
}

void OldSteps2010003(TUpdateForm& form)
{
    // Replaces any layout chosen before, including the bare file name that 2007.012 left here.
    OldStepsSetSetting(OldStepsDb(form), QStringLiteral("default-arvekuju"), QStringLiteral("0"));
}

// A tax's kind from its name and code; the later rules win.
void OldSteps2010006(TUpdateForm& form)
{
    // The rules run from top to bottom and each overwrites the one before. A tax named "Impordi
    // vaba" first gets 4 from "%IMPOR%" and then 2 from "%VABA%", so the order of the rows is part
    // of the result.
    const char* const rules[][3] = {{"3", "NAME", "%P?HIVARA%"},
                                    {"4", "NAME", "%TOLL%"},
                                    {"4", "NAME", "%IMPOR%"},
                                    {"2", "CODE", "%VABA%"},
                                    {"2", "NAME", "%VABA%"}};
    for (const auto& r : rules)
        OldStepsDb(form).Execute(QStringLiteral("UPDATE TAXES SET TAXTYPEID = %1 WHERE UPPER(%2) LIKE ?")
                                     .arg(QLatin1String(r[0]), QLatin1String(r[1])),
                                 {QString::fromUtf8(r[2])});
    // This must stay last: it gives kind 1 to the taxes that no rule matched and that had no kind
    // before.
    OldStepsDb(form).Execute(
        QStringLiteral("UPDATE TAXES SET TAXTYPEID = 1 WHERE TAXTYPEID IS NULL OR TAXTYPEID = 0"));
}

// Estonian companies: Estonia is the default country of contacts and the company, and the
// countries of the list are there.
void OldSteps2010007(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    if (OldStepsCountry() != u"EE")
        return;
    // The last value is stored as 1 or 0 in VALUEFLOAT of the country's row.
    static const struct {
        const char* Name;
        const char* Code;
        bool Eu;
    } countries[] = {{"Germany", "DE", true},        {"Finland", "FI", true},
                     {"Lithuania", "LT", true},      {"Latvia", "LV", true},
                     {"United Kingdom", "GB", true}, {"Norway", "NO", false},
                     {"Poland", "PL", true},         {"Russian Federation", "RU", false},
                     {"Sweden", "SE", true},         {"United States", "US", false}};
    // Either code for Estonia is accepted, and the type only has to contain "country", while the
    // inserts below test for the exact type.
    const QVariant estonia = db.ExecuteScalar(QStringLiteral(
        "SELECT MIN(AUTOINC) FROM COMBO WHERE TYPE LIKE '%country%' AND UPPER(CODE) IN ('EE', 'EST')"));
    for (const auto& c : countries)
        if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM COMBO WHERE TYPE = 'country' AND CODE = ?"),
                             {QLatin1String(c.Code)})
                .toInt() == 0)
            db.Execute(
                QStringLiteral(
                    "INSERT INTO COMBO (TYPE, VALUE1, VALUEFLOAT, DELETED, CODE) VALUES ('country', ?, ?, "
                    "'-', ?)"),
                {QLatin1String(c.Name), c.Eu ? 1 : 0, QLatin1String(c.Code)});
    // The countries are added even if Estonia is not in the list; only the defaults need its id.
    if (!estonia.isValid() || estonia.isNull())
        return;
    // Contacts and the company setting are filled only where the value is null, so a country
    // already chosen stays. The id is bound as a number for the contacts and as text for the
    // setting.
    db.Execute(QStringLiteral("UPDATE CONTACTS SET COUNTRY_ID = ? WHERE COUNTRY_ID IS NULL"),
               {estonia.toDouble()});
    db.Execute(QStringLiteral(
                   "UPDATE USERSETTINGS SET VALUE = ? WHERE NAME = 'company-country_id' AND VALUE IS NULL"),
               {estonia.toString()});
}

void OldSteps2010009(TUpdateForm& form)
{
    // Both ends of a period belong to it. If periods overlap, the lowest id wins, and a
    // transaction outside every period gets null.
    OldStepsDb(form).Execute(
        QStringLiteral("UPDATE BATCHES SET PERIODID = (SELECT MIN(P.ID) FROM PERIODS P WHERE "
                       "P.START <= BATCHES.DATE AND BATCHES.DATE <= P.FINISH)"));
}

// The entries of sales and purchase postings name the partner (the start of its name: the column
// is a caption).
void OldSteps2010010(TUpdateForm& form)
{
    // Module 'M' goes with the invoices and 'O' with the bills. MIN reduces the subquery to one
    // name when several documents share a batch, and 25 characters of it are kept. Entries whose
    // batch has no document are not touched.
    for (const auto& [module, documents] : {std::pair{"M", "INVOICES"}, std::pair{"O", "BILLS"}})
        OldStepsDb(form).Execute(
            QStringLiteral(
                "UPDATE ENTRIES SET COMPANYNAME = (SELECT SUBSTR(MIN(C.COMPANY), 1, 25) FROM %1 D JOIN "
                "CONTACTS C ON C.AUTOINC = D.PARTNERID WHERE D.BATCHID = ENTRIES.BATCHID) WHERE BATCHID IN "
                "(SELECT ID FROM BATCHES WHERE MODULEID = '%2') AND EXISTS (SELECT 1 FROM %1 D WHERE "
                "D.BATCHID = ENTRIES.BATCHID)")
                .arg(QLatin1String(documents), QLatin1String(module)));
}

void OldSteps2011001(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // The code is compared in upper case, so a row written as "eur" prevents a second one.
    if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM CURRENCIES WHERE UPPER(CODE) = 'EUR'"))
            .toInt() == 0)
        db.Execute(
            QStringLiteral("INSERT INTO CURRENCIES (CODE, NAME, ISDELETED) VALUES ('EUR', 'Euro', 0)"));
    db.Execute(QStringLiteral("UPDATE PAYMENTDETAILS SET SUMMACURRENCY = SUMMA"));
}

// Transactions of archived years, and their entries, carry the rate -1.
void OldSteps2011003(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // Both updates carry the same condition on the transactions and have to stay alike, or entries
    // and their transaction would end up with different rates.
    db.Execute(
        QStringLiteral("UPDATE ENTRIES SET CURRENCYRATE = -1 WHERE BATCHID IN (SELECT ID FROM BATCHES WHERE "
                       "ISDELETED > 0 AND (METADATAID IS NULL OR METADATAID = 0))"));
    db.Execute(QStringLiteral("UPDATE BATCHES SET CURRENCYRATE = -1 WHERE ISDELETED > 0 AND (METADATAID IS "
                              "NULL OR METADATAID = 0)"));
}

void OldSteps2011006(TUpdateForm& form)
{
    for (const char* table : {"INVOICES", "BILLS", "PAYMENTS"}) {
        // All rows are set to 0 first, so documents without a batch, or with one that is not
        // marked, end with a value too. The second update then copies the mark from the batches
        // whose value is above zero.
        OldStepsDb(form).Execute(QStringLiteral("UPDATE %1 SET ISDELETED = 0").arg(QLatin1String(table)));
        OldStepsDb(form).Execute(
            QStringLiteral("UPDATE %1 SET ISDELETED = (SELECT B.ISDELETED FROM BATCHES B WHERE B.ID "
                           "= %1.BATCHID) WHERE BATCHID IN (SELECT ID FROM BATCHES WHERE ISDELETED > 0)")
                .arg(QLatin1String(table)));
    }
}

// ---- 2012 to 2014 ----

// Invoices are tied to VAT by the company's VAT number: 2 with one, 0 without.
void OldSteps2012001(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    const QString bound = GetUserSetting(db, QStringLiteral("company-vatcode")).isEmpty()
                              ? QStringLiteral("0")
                              : QStringLiteral("2");
    // Every invoice takes the computed value, while the setting is only inserted when missing. One
    // that already exists keeps its value even if it differs.
    db.Execute(QStringLiteral("UPDATE INVOICES SET VAT_TAX_BOUND = ?"), {bound.toInt()});
    OldStepsInsertSetting(db, QStringLiteral("vat_tax_bound"), bound);
    // Without a database directory there is no folder to look in, and the files are passed over.
    if (!db.Directory().isEmpty())
        for (const char* name : {"KM_vaba.rtm", "KM_vaba_ALE.rtm"})
            OldStepsRemoveFile(QDir(db.Directory()).filePath(QLatin1String(name)));
}

void OldSteps2012004(TUpdateForm& form)
{
    OldStepsDb(form).Execute(
        QStringLiteral("UPDATE USERSETTINGS SET VALUE = '1' WHERE NAME = 'amort_period'"));
}

// The e-mail footer's file takes the name of its format.
void OldSteps2012005(TUpdateForm& form)
{
    const QString folder = OldStepsDb(form).Directory();
    if (folder.isEmpty())
        return;
    // The folder is captured by value, as the work happens after the commit.
    DeferUntilStepCommitted([folder] {
        const QDir dir(folder);
        const QString rtf = dir.filePath(QStringLiteral("emailfooter.rtf"));
        const QString dat = dir.filePath(QStringLiteral("emailfooter.dat"));
        bool done = true;
        // If both files exist, the .rtf is kept and the .dat deleted; if only the .dat exists, it
        // is renamed. With the .rtf alone, or neither, there is nothing to do and no warning.
        if (QFile::exists(rtf)) {
            if (QFile::exists(dat))
                done = QFile::remove(dat);
        } else if (QFile::exists(dat)) {
            done = QFile::rename(dat, rtf);
        }
        if (!done)
            qWarning().noquote() << "The upgrade could not rename or delete" << dat;
    });
}

// Finnish banks show the IBAN as their account number.
void OldSteps2012007(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    if (OldStepsCountry() != u"FI")
        return;
    for (const QVariantList& row :
         db.ExecuteRows(QStringLiteral("SELECT ID, IBAN FROM BANK WHERE IBAN IS NOT NULL AND "
                                       "IBAN <> ''"))) {
        // An IBAN that does not fit the column ends the step with an error, since a shortened
        // account number would be wrong without anyone noticing.
        const QString refusal =
            CheckColumnText("BANK", "BANKACCOUNTNR", QStringLiteral("BANKACCOUNTNR"), row[1].toString());
        if (!refusal.isEmpty())
            throw EDatabaseError(refusal);
        db.Execute(QStringLiteral("UPDATE BANK SET BANKACCOUNTNR = ? WHERE ID = ?"), {row[1], row[0]});
    }
}

// The default account 4 is the account of type 3 with the smallest code.
void OldSteps2012009(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // Parent accounts are left out. If no account of the type exists, the code becomes "0", and if
    // no account has that code either, the setting itself is stored as "0".
    const QVariant code =
        db.ExecuteScalar(QStringLiteral("SELECT MIN(CODE) FROM ACCOUNTS WHERE TYPEID = 3 AND ISPARENT = 0"));
    const QString c = code.isValid() && !code.isNull() ? code.toString() : QStringLiteral("0");
    const QVariant id = db.ExecuteScalar(QStringLiteral("SELECT MIN(ID) FROM ACCOUNTS WHERE CODE = ?"), {c});
    OldStepsSetSetting(db, QStringLiteral("default-accounts-4"),
                       id.isValid() && !id.isNull() ? id.toString() : QStringLiteral("0"));
}

// Whether `formula` (upper case) holds the reference followed by "-", "+", "#" or its end.
bool OldStepsHasToken(const QString& reference, const QString& formula)
{
    // A match inside a longer number is passed over and the search goes on one character later.
    // "#1" in "#0-#12" is followed by "2" and does not count, while in "#0-#1" it ends the text
    // and does.
    for (qsizetype at = formula.indexOf(reference); at >= 0; at = formula.indexOf(reference, at + 1)) {
        const qsizetype after = at + reference.size();
        if (after == formula.size() || QStringLiteral("-+#").contains(formula[after]))
            return true;
    }
    return false;
}

// Replaces every token occurrence of the reference (any letter case) by `by`; a longer reference
// that begins with it ("#70" for "#7") is another line's and stays.
QString OldStepsReplaceToken(const QString& formula, const QString& reference, const QString& by)
{
    // The text up to each accepted match is copied, followed by the substitute; `from` marks how
    // far the original is used up. Replacing "#7" by "#9" in "#7+#70" gives "#9+#70". Positions
    // come from the upper-case copy, but the text is taken from the original, so its letter case
    // is kept.
    QString out;
    const QString upper = formula.toUpper();
    qsizetype from = 0;
    for (qsizetype at = upper.indexOf(reference); at >= 0; at = upper.indexOf(reference, at + 1)) {
        const qsizetype after = at + reference.size();
        if (at < from || !(after == upper.size() || QStringLiteral("-+#").contains(upper[after])))
            continue;
        out += formula.mid(from, at - from) + by;
        from = after;
    }
    return out + formula.mid(from);
}

// The balance sheet's layout (report 0) adds its lines only: a line that is the negation of one
// other line (#0-#n) becomes a line of its own that carries that line's accounts, the other line
// goes and the formulas naming it name the new line; then every minus sign becomes a plus.
void OldSteps2012012(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // Read keeps the formula as it was stored, null included, while Formula is changed along the
    // way. Replacement is the NR of the line that took over a deleted one.
    struct TLine {
        QVariant Id;
        QString Nr;
        QVariant Read;
        QString Formula;
        int TypeId = 0;
        bool Deleted = false;
        QString Replacement;
    };
    // All changes to formulas are made in this list and written at the end, so the passes below
    // see each other's results without reading the table again.
    std::vector<TLine> lines;
    for (const QVariantList& r : db.ExecuteRows(QStringLiteral(
             "SELECT ID, NR, FORMULA, TYPEID FROM REPORTDESCS WHERE REPORTID = 0 ORDER BY ID")))
        lines.push_back({r[0], r[1].toString(), r[2], r[2].toString(), r[3].toInt(), false, {}});
    const auto reference = [](const TLine& l) { return QLatin1Char('#') + l.Nr.toUpper(); };
    for (TLine& x : lines)
        for (TLine& l : lines) {
            const QString f = l.Formula.toUpper();
            if (&x == &l || reference(x) == u"#0" || !f.startsWith(QLatin1String("#0-")) ||
                CountPatternChars(QStringLiteral("#"), f) > 2 || !OldStepsHasToken(reference(x), f))
                continue;
            l.Formula.clear();
            l.TypeId = 2;
            db.Execute(QStringLiteral("UPDATE ACCOUNTS SET REPORTDESCID = ? WHERE REPORTDESCID = ?"),
                       {l.Id, x.Id});
            x.Deleted = true;
            x.Replacement = l.Nr;
        }
    // The formulas are renamed in a pass of their own, after all pairs are known. In the example,
    // "#5+#7" becomes "#5+#8".
    for (const TLine& x : lines)
        if (x.Deleted)
            for (TLine& l : lines)
                if (OldStepsHasToken(reference(x), l.Formula.toUpper()))
                    l.Formula =
                        OldStepsReplaceToken(l.Formula, reference(x), QLatin1Char('#') + x.Replacement);
    for (TLine& l : lines) {
        const QString read = l.Read.toString();
        if (CountPatternChars(QStringLiteral("#"), read) > 2 &&
            read.toUpper().startsWith(QLatin1String("#0-")) && l.Nr != u"0")
            l.Formula = read.mid(3).replace(u'-', u'+');
        else
            l.Formula.replace(u'-', u'+');
        // A formula that was null and gained no text stays null.
        const QVariant formula = l.Formula.isEmpty() && l.Read.isNull() ? QVariant() : QVariant(l.Formula);
        db.Execute(QStringLiteral("UPDATE REPORTDESCS SET FORMULA = ?, TYPEID = ? WHERE ID = ?"),
                   {formula, l.TypeId, l.Id});
    }
    // The deletion comes last, when the accounts and formulas have been moved to the replacing
    // lines and nothing in the layout points at these rows any more.
    for (const TLine& x : lines)
        if (x.Deleted)
            db.Execute(QStringLiteral("DELETE FROM REPORTDESCS WHERE ID = ?"), {x.Id});
}

// Finnish VAT rates 24, 14 and 10 % beside the old 23, 13 and 9 %, on the old rates' accounts.
void OldSteps2013001(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    if (OldStepsCountry() != u"FI")
        return;
    for (const auto& [rate, old] : {std::pair{24, "23%"}, std::pair{14, "13%"}, std::pair{10, "9%"}}) {
        // A rate that is already in the table, under any code, is not added again.
        if (db.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM TAXES WHERE TAX = ?"), {rate}).toInt() > 0)
            continue;
        const auto rows = db.ExecuteRows(
            QStringLiteral("SELECT PURCHASEACCOUNTID, SALESACCOUNTID FROM TAXES WHERE CODE = ? ORDER BY ID"),
            {QLatin1String(old)});
        // The new tax borrows the two accounts of the old one. Without the old code there is
        // nothing to borrow, and the rate is skipped.
        if (rows.empty())
            continue;
        const QString code = QStringLiteral("%1%").arg(rate);
        db.Execute(QStringLiteral(
                       "INSERT INTO TAXES (CODE, NAME, TAX, PURCHASEACCOUNTID, SALESACCOUNTID, TAXTYPEID) "
                       "VALUES (?, ?, ?, ?, ?, 1)"),
                   {code, code + QStringLiteral(" arvonlisävero"), rate, rows.front()[0], rows.front()[1]});
    }
}

// The Swedish-language layout of Finnish companies gives way to layout 2.
void OldSteps2013002(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    const QString layout = QStringLiteral("Ruotsinkielinen_malli.rtm");
    if (OldStepsCountry() != u"FI" || db.Directory().isEmpty())
        return;
    const QString file = QDir(db.Directory()).filePath(layout);
    // The file's presence decides for everything: without it the settings and contacts that name
    // the layout are not changed either.
    if (!QFile::exists(file))
        return;
    db.Execute(
        QStringLiteral("UPDATE USERSETTINGS SET VALUE = '2' WHERE NAME = 'default-arvekuju' AND VALUE = ?"),
        {layout});
    db.Execute(QStringLiteral("UPDATE CONTACTS SET INVOICEFORM = '2' WHERE INVOICEFORM = ?"), {layout});
    // The references are changed within the step, but the file goes only after the commit, so a
    // rollback leaves both the names and the file.
    OldStepsRemoveFile(file);
}

void OldSteps2013003(TUpdateForm& form)
{
    OldStepsInsertSetting(OldStepsDb(form), QStringLiteral("unique-id"), MakeFileStamp());
}

// A cash payment's partner kind: 1 customer, 2 vendor, 3 tax authority.
void OldSteps2013006(TUpdateForm& form)
{
    // The three conditions exclude each other: a tax collector is kept out of the first two
    // whatever its relation type. Only payments with BANKID 0 are updated, and one whose partner
    // fits no condition keeps its value.
    const char* const kinds[][2] = {
        {"1", "RELATIONTYPE = 0 AND (ISTAXCOLLECTOR IS NULL OR ISTAXCOLLECTOR = 0)"},
        {"2", "RELATIONTYPE = 1 AND (ISTAXCOLLECTOR IS NULL OR ISTAXCOLLECTOR = 0)"},
        {"3", "ISTAXCOLLECTOR = 1"}};
    for (const auto& k : kinds)
        OldStepsDb(form).Execute(
            QStringLiteral("UPDATE PAYMENTS SET PARTNERTYPE = %1 WHERE BANKID = 0 AND PARTNERID IN "
                           "(SELECT AUTOINC FROM CONTACTS WHERE %2)")
                .arg(QLatin1String(k[0]), QLatin1String(k[1])));
}

void OldSteps2013008(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    const int entries = db.ExecuteScalar(QStringLiteral("SELECT COUNT(ID) FROM ENTRIES")).toInt();
    // The limits are exclusive: 19999 entries give 1, 20000 give 2 and 500000 or more give 5.
    form.ProgressDivisor = entries < 20000    ? 1
                           : entries < 100000 ? 2
                           : entries < 250000 ? 3
                           : entries < 500000 ? 4
                                              : 5;
    // The same value that 2010.007 stores for the countries it marks as true in its list.
    db.Execute(QStringLiteral("UPDATE COMBO SET VALUEFLOAT = 1 WHERE TYPE = 'country' AND CODE = 'HR'"));
}

// Estonian account numbers of banks and partners become IBANs where they convert.
void OldSteps2013010(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    if (OldStepsCountry() != u"EE")
        return;
    // Contacts are keyed by AUTOINC and banks by ID, so the key travels with the table and column
    // names.
    for (const auto& [table, key, column] :
         {std::tuple{"BANK", "ID", "BANKACCOUNTNR"}, std::tuple{"CONTACTS", "AUTOINC", "BANK1"}})
        for (const QVariantList& row :
             db.ExecuteRows(QStringLiteral("SELECT %1, %2 FROM %3")
                                .arg(QLatin1String(key), QLatin1String(column), QLatin1String(table)))) {
            // An empty result means the number could not be converted, and the stored one stays.
            const QString iban = AccountNrToIban(row[1].toString());
            if (iban.isEmpty())
                continue;
            const QString refusal = CheckColumnText(table, column, QLatin1String(column), iban);
            if (!refusal.isEmpty())
                throw EDatabaseError(refusal);
            db.Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                           .arg(QLatin1String(table), QLatin1String(column), QLatin1String(key)),
                       {iban, row[0]});
        }
}

void OldSteps2014001(TUpdateForm& form)
{
    // The caption is built from the code and number of the payment's transaction, for example "PR
    // - 12". The EXISTS repeats the joins of the subquery, so a payment without a transaction or
    // code keeps its caption instead of getting null.
    OldStepsDb(form).Execute(
        QStringLiteral("UPDATE PAYMENTS SET BATCHINFO = (SELECT C.CODE || ' - ' || CAST(B.NR AS VARCHAR(16)) "
                       "FROM BATCHES B JOIN "
                       "BATCHCODES C ON C.ID = B.BATCHCODEID WHERE B.ID = PAYMENTS.BATCHID) WHERE EXISTS "
                       "(SELECT 1 FROM BATCHES B "
                       "JOIN BATCHCODES C ON C.ID = B.BATCHCODEID WHERE B.ID = PAYMENTS.BATCHID)"));
}

// Bank-imported tax payments: the partners of their open items and lines, and the accounts of
// their entries.
void OldSteps2014002(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    // The open items touched by payments that carry a bank import reference. The first two updates
    // are limited to them, the third is not.
    const QString imported = QStringLiteral("SELECT D.PAIDID FROM PAYMENTDETAILS D JOIN PAYMENTS P ON P.ID = "
                                            "D.PAYMENTID WHERE P.BANKIMPORTREF IS NOT NULL "
                                            "AND P.BANKIMPORTREF <> ''");
    // The open items get their partners in three groups by MODULE: 'P' from the accounts of their
    // entries, 'D' from the tax authority of the return, which 2009.004 stored, and the others
    // from their payment lines.
    db.Execute(
        QStringLiteral(
            "UPDATE PAID2 SET PARTNERID = (SELECT MIN(C.AUTOINC) FROM CONTACTS C JOIN ENTRIES E ON "
            "(E.ACCOUNTID = C.VACCOUNTID OR E.ACCOUNTID = C.VPPACCOUNTID) WHERE E.FIRSTID = PAID2.DETAILID) "
            "WHERE MODULE = 'P' AND ID IN (%1)")
            .arg(imported));
    db.Execute(
        QStringLiteral("UPDATE PAID2 SET PARTNERID = (SELECT T.TaxID FROM TAXDECLARATION T WHERE T.ID = "
                       "PAID2.PARENTID) WHERE MODULE = 'D' AND ID IN (%1)")
            .arg(imported));
    // Describes a tax line without invoice, module or account. It is used for the open items here
    // and again, negated, when the entry accounts are chosen, so both places must mean the same
    // lines.
    const QString taxLine =
        QStringLiteral("D.INVOICEID = 0 AND (D.MODULEID IS NULL OR D.MODULEID = '') AND D.ACCOUNTID = 0 AND "
                       "D.TAXENTRY = 1");
    // This reads the partners of the payment lines, so it has to run before the next update
    // replaces them.
    db.Execute(QStringLiteral(
                   "UPDATE PAID2 SET PARTNERID = (SELECT MIN(D.PARTNERID) FROM PAYMENTDETAILS D WHERE %1 AND "
                   "D.PAIDID = PAID2.ID) WHERE MODULE IS DISTINCT FROM 'D' AND MODULE IS DISTINCT FROM 'P'")
                   .arg(taxLine));
    // The prefix is empty when the columns belong to the updated table itself and "D." when the
    // query has joined tables, where a bare column name could be ambiguous.
    const auto importedLine = [](const QString& line) {
        return QStringLiteral("%1PAYMENTID IN (SELECT ID FROM PAYMENTS WHERE BANKIMPORTREF IS NOT NULL AND "
                              "BANKIMPORTREF <> '') AND %1TAXENTRY = 1")
            .arg(line);
    };
    // Now the direction turns: lines of imported payments take the partner that their open item
    // was given above, and the account corrections below then go by that partner.
    db.Execute(
        QStringLiteral("UPDATE PAYMENTDETAILS SET PARTNERID = (SELECT P.PARTNERID FROM PAID2 P WHERE P.ID = "
                       "PAYMENTDETAILS.PAIDID) WHERE PAIDID > 0 AND %1")
            .arg(importedLine(QString())));
    // The corrected account of each line's entry, read before any entry changes.
    const auto corrections = db.ExecuteRows(
        QStringLiteral(
            "SELECT E.ID, CASE WHEN E.DEBIT > 0 AND NOT (%1) THEN C.VACCOUNTID ELSE C.VPPACCOUNTID END FROM "
            "PAYMENTDETAILS D JOIN ENTRIES E ON E.DETAILID = D.ID AND E.DETAILID > 0 JOIN BATCHES B ON B.ID "
            "= "
            "E.BATCHID AND B.MODULEID = 'B' JOIN CONTACTS C ON C.AUTOINC = D.PARTNERID WHERE %2 ORDER BY "
            "E.ID")
            .arg(taxLine, importedLine(QStringLiteral("D."))));
    // The accounts of the entries change last, because the first update of PAID2 found its
    // partners by comparing these very accounts.
    for (const QVariantList& c : corrections)
        db.Execute(QStringLiteral("UPDATE ENTRIES SET ACCOUNTID = ? WHERE ID = ? AND DETAILID > 0"),
                   {c[1], c[0]});
}

void OldSteps2014006(TUpdateForm& form)
{
    for (const char* table : {"CONTRACTDETAILS", "INVOICEDETAILS"})
        OldStepsDb(form).Execute(QStringLiteral("UPDATE %1 SET ALERATE = 0, ALESUM = 0 WHERE ALERATE IS NULL")
                                     .arg(QLatin1String(table)));
}

void OldSteps2014007(TUpdateForm& form)
{
    TDatabase& db = OldStepsDb(form);
    for (const QVariantList& c :
         db.ExecuteRows(QStringLiteral("SELECT ID, PAYMENTDAY, NEXTISSUEDATE FROM CONTRACTS"))) {
        const QDate issue = QDate::fromString(c[2].toString().left(10), Qt::ISODate);
        // A missing or unreadable issue date is passed on as EmptyDate. The result is written in
        // every case, so each contract has a date after this step.
        const QDate next =
            CalcNextPaymentDate(c[1].toInt(), issue.isValid() ? QDateToDate(issue) : EmptyDate);
        db.Execute(QStringLiteral("UPDATE CONTRACTS SET NEXTPAYMENTDATE = ? WHERE ID = ?"),
                   {next.toString(Qt::ISODate), c[0]});
    }
}

// The conversions of the written steps, by version. A step whose conversion runs before the
// structure change brings the structure itself.
struct TOldStep {
    // What RunOldStep needs for one version. Entries that give just the function leave
    // ConvertsFirst false, so the structure is changed before they run.
    TOldStepConversion Convert = nullptr;
    bool ConvertsFirst = false;
};

const std::map<QString, TOldStep>& OldStepConversions()
{
    // Only 2006.001 sets the second value, because it reads columns that its own structure change
    // no longer keeps.
    static const std::map<QString, TOldStep> steps{
        {QStringLiteral("2004.018"), {OldSteps2004018}},
        {QStringLiteral("2004.020"), {OldSteps2004020}},
        {QStringLiteral("2004.024"), {OldSteps2004024}},
        {QStringLiteral("2005.004"), {OldSteps2005004}},
        {QStringLiteral("2005.007"), {OldSteps2005007}},
        {QStringLiteral("2005.009"), {OldSteps2005009}},
        {QStringLiteral("2005.011"), {OldSteps2005011}},
        {QStringLiteral("2006.001"), {OldSteps2006001, true}},
        {QStringLiteral("2006.003"), {OldSteps2006003}},
        {QStringLiteral("2006.004"), {OldSteps2006004}},
        {QStringLiteral("2006.005"), {OldSteps2006005}},
        {QStringLiteral("2006.008"), {OldSteps2006008}},
        {QStringLiteral("2006.009"), {OldSteps2006009}},
        {QStringLiteral("2006.011"), {OldSteps2006011}},
        {QStringLiteral("2006.012"), {OldSteps2006012}},
        {QStringLiteral("2006.013"), {OldSteps2006013}},
        {QStringLiteral("2007.002"), {OldSteps2007002}},
        {QStringLiteral("2007.003"), {OldSteps2007003}},
        {QStringLiteral("2007.004"), {OldSteps2007004}},
        {QStringLiteral("2007.005"), {OldSteps2007005}},
        {QStringLiteral("2007.006"), {OldSteps2007006}},
        {QStringLiteral("2007.007"), {OldSteps2007007}},
        {QStringLiteral("2007.011"), {OldSteps2007011}},
        {QStringLiteral("2007.012"), {OldSteps2007012}},
        {QStringLiteral("2007.013"), {OldSteps2007013}},
        {QStringLiteral("2007.014"), {OldSteps2007014}},
        {QStringLiteral("2007.016"), {OldSteps2007016}},
        {QStringLiteral("2007.017"), {OldSteps2007017}},
        {QStringLiteral("2008.001"), {OldSteps2008001}},
        {QStringLiteral("2008.004"), {OldSteps2008004}},
        {QStringLiteral("2008.005"), {OldSteps2008005}},
        {QStringLiteral("2008.006"), {OldSteps2008006}},
        {QStringLiteral("2008.007"), {OldSteps2008007}},
        {QStringLiteral("2008.010"), {OldSteps2008010}},
        {QStringLiteral("2009.002"), {OldSteps2009002}},
        {QStringLiteral("2009.003"), {OldSteps2009003}},
        {QStringLiteral("2009.004"), {OldSteps2009004}},
        {QStringLiteral("2009.005"), {OldSteps2009005}},
        {QStringLiteral("2009.006"), {OldSteps2009006}},
        {QStringLiteral("2009.007"), {OldSteps2009007}},
        {QStringLiteral("2009.008"), {OldSteps2009008}},
        {QStringLiteral("2009.011"), {OldSteps2009011}},
        {QStringLiteral("2009.012"), {OldSteps2009012}},
        {QStringLiteral("2009.014"), {OldSteps2009014}},
        {QStringLiteral("2009.015"), {OldSteps2009015}},
        {QStringLiteral("2010.001"), {OldSteps2010001}},
        {QStringLiteral("2010.002"), {OldSteps2010002}},
        {QStringLiteral("2010.003"), {OldSteps2010003}},
        {QStringLiteral("2010.006"), {OldSteps2010006}},
        {QStringLiteral("2010.007"), {OldSteps2010007}},
        {QStringLiteral("2010.009"), {OldSteps2010009}},
        {QStringLiteral("2010.010"), {OldSteps2010010}},
        {QStringLiteral("2011.001"), {OldSteps2011001}},
        {QStringLiteral("2011.003"), {OldSteps2011003}},
        {QStringLiteral("2011.006"), {OldSteps2011006}},
        {QStringLiteral("2012.001"), {OldSteps2012001}},
        {QStringLiteral("2012.004"), {OldSteps2012004}},
        {QStringLiteral("2012.005"), {OldSteps2012005}},
        {QStringLiteral("2012.007"), {OldSteps2012007}},
        {QStringLiteral("2012.009"), {OldSteps2012009}},
        {QStringLiteral("2012.012"), {OldSteps2012012}},
        {QStringLiteral("2013.001"), {OldSteps2013001}},
        {QStringLiteral("2013.002"), {OldSteps2013002}},
        {QStringLiteral("2013.003"), {OldSteps2013003}},
        {QStringLiteral("2013.006"), {OldSteps2013006}},
        {QStringLiteral("2013.008"), {OldSteps2013008}},
        {QStringLiteral("2013.010"), {OldSteps2013010}},
        {QStringLiteral("2014.001"), {OldSteps2014001}},
        {QStringLiteral("2014.002"), {OldSteps2014002}},
        {QStringLiteral("2014.006"), {OldSteps2014006}},
        {QStringLiteral("2014.007"), {OldSteps2014007}},
    };
    return steps;
}

// The versions whose step converts data (its conversion must be written before the step is
// registered); the other steps change the structure only.
const QStringList& OldStepsConverting()
{
    // This list stands apart from the map on purpose of the check in OldStepWritten: a version
    // named here without a function in the map is not registered. Every piece of the literal but
    // the last has to end with a blank, or two versions would merge into one word.
    static const QStringList versions =
        QStringLiteral("2004.018 2004.020 2004.024 2005.004 2005.007 2005.009 2005.011 2006.001 2006.003 "
                       "2006.004 2006.005 "
                       "2006.008 2006.009 2006.011 2006.012 2006.013 2007.002 2007.003 2007.004 2007.005 "
                       "2007.006 2007.007 "
                       "2007.011 2007.012 2007.013 2007.014 2007.016 2007.017 2008.001 2008.004 2008.007 "
                       "2008.010 2009.002 "
                       "2009.003 2009.004 2009.005 2009.006 2009.007 2009.008 2009.011 2009.012 2009.014 "
                       "2009.015 2010.001 "
                       "2010.002 2010.003 2010.006 2010.007 2010.009 2010.010 2011.001 2011.003 2011.006 "
                       "2012.001 2012.004 "
                       "2012.005 2012.007 2012.009 2012.012 2013.001 2013.002 2013.003 2013.006 2013.008 "
                       "2013.010 2014.001 "
                       "2014.002 2014.006 2014.007")
            .split(u' ');
    return versions;
}

bool OldStepWritten(const QString& version)
{
    // A version absent from the list passes without a lookup, as its structure change is the whole
    // step. That also holds for 2008.005 and 2008.006, whose functions only show progress.
    return !OldStepsConverting().contains(version) || OldStepConversions().count(version) > 0;
}

void RunOldStep(TUpdateForm& form, const QString& version)
{
    // 2004.068 records nothing: the stored version stays 2004.067 until 2005.001 completes.
    if (version == u"2004.068")
        return;
    // A version without an entry is normal: the pointer stays null, and the step consists of the
    // structure change and its script.
    const auto it = OldStepConversions().find(version);
    const TOldStep* step = it == OldStepConversions().end() ? nullptr : &it->second;
    // Conversions usually fill columns that the new structure brings, so the structure comes
    // first. A step that converts first makes this call itself, after it has read the old columns.
    if (!step || !step->ConvertsFirst)
        ApplyStructureChanges(form.Database(), version);
    // The conversion runs before the script that records the version; if it throws, the version is
    // not recorded and the step is still due.
    if (step)
        step->Convert(form);
    // 2008.006 records the version before it, so a run that stops after it passes through it again.
    form.RunScript(version == u"2008.006" ? QStringLiteral("2008.005") : version);
}

} // namespace

// Returns how many characters the occurrences take up, not how many there are: "ab" in "abab"
// gives 4. For a single character both are the same, so "#" in "#0-#7" gives 2, which is how
// 2012.012 counts references.
int CountPatternChars(const QString& pattern, const QString& text)
{
    if (pattern.isEmpty())
        return 0;
    QString rest = text;
    rest.remove(pattern, Qt::CaseSensitive);
    return int(text.size() - rest.size());
}

// Gives the next date that falls on the payment day after the given one. A date on or past the day
// moves to the next month: with day 15, 10 March gives 15 March, but 15 March gives 15 April.
QDate CalcNextPaymentDate(int paymentDay, double date)
{
    // The cast makes a negative day a large number, which the limit then turns into 31: -1 becomes
    // 65535 and so 31.
    const int day = std::min(int(quint16(paymentDay)), 31);
    // Without a payment day or a date the result is 1900-01-01, a valid date that the callers can
    // store.
    if (day == 0 || date < 1)
        return QDate(1900, 1, 1);
    QDate d = DateToQDate(date);
    // Counting from the first of the month lets addMonths move on without shortening the day.
    QDate month(d.year(), d.month(), 1);
    if (d.day() >= day)
        month = month.addMonths(1);
    // The day is cut to the length of the month: day 31 after 31 January gives 28 February, or 29
    // in a leap year.
    return QDate(month.year(), month.month(), std::min(day, month.daysInMonth()));
}

QStringList OldUpgradeStepsWritten()
{
    QStringList written;
    // The order of UpgradeStepVersions is kept. The limit compares whole numbers, in which
    // 2014.007 is 2014007, so later steps are not claimed here.
    for (const QString& version : UpgradeStepVersions())
        if (UpgradeVersionNumber(version) <= 2014007 && OldStepWritten(version))
            written << version;
    return written;
}

void RegisterOldUpgradeSteps()
{
    // The version is captured by value, because the step runs long after the loop variable and its
    // list are gone.
    for (const QString& version : OldUpgradeStepsWritten())
        RegisterUpgradeStep(version, [version](TUpdateForm& form) { RunOldStep(form, version); });
}
