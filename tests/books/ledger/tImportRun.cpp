/*
 * Checks that a text file loaded into a work table becomes journal entries, partners or items as a
 * whole, or leaves the books as they were. The fixture fills a company with accounts, registers
 * and default settings; Load then writes the text, reads it into a work table and returns a source
 * pointing at that table, which an import function takes with its setup. Refusals, cancels and
 * failed writes are judged by comparing Snapshot texts taken before and after. The race tests
 * import over two connections at once, and on a server a work table has to be read on the
 * connection that later imports it.
 */
#include "ledger/uImportRun.h"
#include "app/uCommandChecks.h"
#include "app/uSettings.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/rtl/uFormatSettings.h"
#include "tests/support/tFiles.h"
#include "tests/support/uCompanyFixture.h"
#include "tests/support/tRace.h"
#include "tests/support/tServerCompany.h"
#include "ledger/uJournalSave.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <map>
#include <memory>
#include <thread>

namespace import_run_test {

using namespace ImportDest;
// The journal date that Setup passes. The first test expects it stored as the text 2014-05-06 and
// matched to a period, since PERIODID must be above 0.
const TDateTime ImportDay = EncodeDate(2014, 5, 6);

// Gives a work table a name of its own, so that several files can stay loaded at the same time in
// one memory database. Its columns are unknown until ReadImportFile has filled it.
TImportWorkTable Work(const QString& table)
{
    TImportWorkTable w;
    w.Table = table;
    return w;
}

// Every case runs on a company folder and on a company database on a server.
class ImportRunTest : public EngineCompanyTest {
protected:
    void SetUp() override
    {
        // Amounts in the test files, such as 250,00 and 1 000,50, are read by the country's number
        // format, so it is set before anything is imported.
        SetCountryFormatSettings(QStringLiteral("EE"));
        EngineCompanyTest::SetUp();
        // A skip or a fatal failure in the base class returns only from the base SetUp, not from
        // this one. Without this check the statements below would run without a usable company.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The stored code begins with a blank, so the query has to as well. If nothing matched,
        // toInt would give 0, which ImportJournal refuses as a missing code.
        code = Db().ExecuteScalar(QStringLiteral("select ID from BATCHCODES where CODE = ' PR'")).toInt();
        eur = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'EUR'")).toInt();
        usd = Db().ExecuteScalar(QStringLiteral("select ID from CURRENCIES where CODE = 'USD'")).toInt();
        // Live accounts that can be posted to: neither summary accounts (ISPARENT) nor deleted
        // ones. The tests address them by code through the map, because the ids are given by the
        // database.
        for (const char* c : {"1000", "2000", "3000"}) {
            Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                        "values (?, ?, 0, 0, 0)"),
                         {QLatin1String(c), QLatin1String(c)});
            // The id has to be fetched before the next insert replaces it.
            accounts[QLatin1String(c)] = int(Db().LastInsertId());
        }
        Db().Execute(QStringLiteral("insert into DIVISIONS (CODE, NAME) values ('D1', 'Shop')"));
        division = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("insert into PROJECTS (CODE, NAME) values ('P1', 'Roof')"));
        project = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("insert into EXPENSES (CODE, NAME) values ('E1', 'Office')"));
        expense = int(Db().LastInsertId());
        Db().Execute(QStringLiteral("insert into TAXES (CODE, NAME, TAX) values ('V20', 'VAT 20', 20)"));
        tax = int(Db().LastInsertId());
        // These settings supply the account when a partner or item row names none that exists. The
        // expected fallbacks in the partner and item tests, 1000 and 2000, come from here.
        SetUserSetting(Db(), QStringLiteral("default-accounts-1"), QString::number(accounts["1000"]));
        SetUserSetting(Db(), QStringLiteral("default-accounts-2"), QString::number(accounts["2000"]));
        SetUserSetting(Db(), QStringLiteral("default-accounts-5"), QString::number(accounts["1000"]));
        SetUserSetting(Db(), QStringLiteral("default-accounts-6"), QString::number(accounts["2000"]));
        // The primary currency is USD while the tests pass EUR to the imports. A fallback to one
        // can thus be told from a fallback to the other.
        SetUserSetting(Db(), QStringLiteral("primary-currency"), QString::number(usd));
    }

    // Reads the file into the work table (on the connection db, the test's own by default) and maps
    // its columns in order (0 = none).
    TImportSource Load(const QByteArray& bytes, const std::vector<int>& destinations,
                       TImportWorkTable* into = nullptr, TDatabase* db = nullptr)
    {
        // Without a table of its own a test loads into the shared one, and each further Load
        // replaces the rows of the one before.
        TImportWorkTable& w = into ? *into : work;
        // The file is named after the table, so loads into different tables do not overwrite each
        // other's file. The file has to stay on disk, because an import refuses a source whose
        // file is gone.
        const QString path = dir.filePath(w.Table + QStringLiteral(".txt"));
        WriteBytes(path, bytes);
        // Load is for files that read without failure. Tests of unreadable files call
        // ReadImportFile themselves, since this expectation would fail them.
        EXPECT_FALSE(ReadImportFile(db ? *db : Db(), w, path, QStringLiteral("EE"), false).Failed);
        // The source holds a pointer to the work table, not a copy. The table must outlive the
        // source, and a later Load into the same table changes what an earlier source would
        // import.
        TImportSource source{path, &w, BuildImportMapping(w)};
        for (size_t i = 0; i < destinations.size() && i < source.Mapping.size(); ++i)
            source.Mapping[i].DestinationField = destinations[i];
        // Columns beyond the given destinations keep 0 and are not imported, and surplus
        // destinations are ignored. With the header Acc, D, C, Dep, Prj, Cost and the destinations
        // {0, Debit, Credit}, the account is unmapped and so are the last three columns.
        return source;
    }
    // A setup that imports without objection; the refusal cases copy it and change one field. The
    // document text is longer than the 16 characters that are stored, so "Payroll of May 2" is
    // what comes back.
    TJournalImportSetup Setup() const
    {
        return {ImportDay, code, QStringLiteral("Payroll of May 2014 (1)"), eur, 1};
    }

    // Turns the rows of the six tables an import may write into text, in the order of their first
    // column. Equal lists mean that no row there was added, removed or changed. Accounts, settings
    // and the other registers are not covered, so a change to those does not show.
    QStringList Snapshot()
    {
        QStringList out;
        for (const char* table : {"BATCHES", "ENTRIES", "SPROJECTS", "SEXPENSES", "CONTACTS", "ARTICLES"})
            for (const QVariantList& row :
                 Db().ExecuteRows(QStringLiteral("select * from %1 order by 1").arg(QLatin1String(table)))) {
                // A null and an empty text both become an empty cell, so a change from one to the
                // other would go unnoticed here. Tests that care about null ask for it with
                // isNull.
                QStringList cells;
                for (const QVariant& v : row)
                    cells << v.toString();
                // The table name in front keeps equal rows of two tables apart and shows in a
                // failure message where the difference lies.
                out << QLatin1String(table) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        return out;
    }

    // The folder and the files in it are deleted when the test object is destroyed, so sources
    // must not be used after that.
    QTemporaryDir dir;
    // The work table that Load uses by default; sources made from it point here.
    TImportWorkTable work;
    // Ids of the accounts made in SetUp, by code. Looking up a code that is not there with [] adds
    // it with the id 0.
    std::map<QString, int> accounts;
    // Ids found or inserted in SetUp. They are 0 until then, and a lookup that finds nothing
    // leaves 0 as well.
    int code = 0, eur = 0, usd = 0, division = 0, project = 0, expense = 0, tax = 0;
};

// Uses one loaded work table three times: the first import is refused for a department code, the
// second succeeds once that cell is corrected in the table, and the third repeats the second. An
// import therefore must not consume or change the rows it reads.
TEST_P(ImportRunTest, AJournalFileBecomesOneTransaction)
{
    // The second memo is longer than a share's description: the share keeps its first 100 characters.
    const QByteArray longMemo = "second " + QByteArray(150, 'x');
    // The second row's 10.005 counts as 10.01, so the debits are 250.00 + 10.01 = 260.01 and meet
    // the credit of the third row. Unrounded they would come to 260.005. The file also mixes a
    // decimal comma with a decimal point, and both are read.
    const TImportSource source =
        Load("Acc\tNote\tDep\tMemo\tD\tC\tPrj\tCost\n"
             "1000\tskip me\tD1\tfirst\t250,00\t\tP1\t\n"
             "2000\t\t\t" +
                 longMemo +
                 "\t10.005\t\t\tE1\n"
                 "3000\t\t0x\tthird\t\t260,01\t\t\n",
             {Account, 0, Department, Description, Debit, Credit, Project, CostCenter});
    // "0x" is no department: refused; the file with the code fixed goes in.
    TImportResult r = ImportJournal(Db(), source, Setup());
    EXPECT_EQ(
        r.Messages,
        QStringList{"Import file contains department not found in the maintenance: 0x. Can not import"});
    // The row counts data rows from 1 and leaves out the header, unlike the messages of
    // ReadImportFile, which count lines of the file.
    EXPECT_EQ(r.Row, 3);
    // A code differing from the register's only in case and trailing blanks is that code.
    Db().Execute(QStringLiteral("update %1 set C3 = 'd1 ' where Autoinc = 3").arg(work.Table));

    std::vector<std::pair<qint64, qint64>> progress;
    TImportOptions options;
    // The callback's result decides whether the import goes on: true continues, false cancels, as
    // the cancel test below does.
    options.Progress = [&](qint64 done, qint64 total) {
        progress.emplace_back(done, total);
        return true;
    };
    r = ImportJournal(Db(), source, Setup(), options);
    // The checks that follow look up rows by r.BatchId, which is of use only after a successful
    // import, so the test stops here otherwise.
    ASSERT_TRUE(r.Imported) << r.Messages.join(QLatin1Char('\n')).toStdString();
    // The refused attempt took no number: the first import that succeeds still gets 1.
    EXPECT_EQ(r.Nr, 1);
    // Three rows are counted once in each of two passes, so the total is 6. The last report has to
    // reach it.
    EXPECT_EQ(progress.back(), (std::pair<qint64, qint64>{6, 6}));
    const auto batch = Db().ExecuteRows(
        QStringLiteral("select NR, DOCUMENT, MODULEID, CURRENCYON, BATCHCODEID, DATE, TOTALSUM, ISDELETED, "
                       "PERIODID from BATCHES where ID = ?"),
        {r.BatchId});
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0][1].toString(), "Payroll of May 2");
    EXPECT_EQ(batch[0][2].toString(), "P");
    EXPECT_EQ(batch[0][3].toInt(), 1);
    EXPECT_EQ(batch[0][5].toString(), "2014-05-06");
    EXPECT_DOUBLE_EQ(batch[0][6].toDouble(), 260.01); // the debits in whole cents
    EXPECT_EQ(batch[0][7].toInt(), 0);
    // The setup names no period, so the import has to find the one that contains the date.
    EXPECT_GT(batch[0][8].toInt(), 0);

    const auto e = Db().ExecuteRows(
        QStringLiteral(
            "select NR, ACCOUNTID, DIVISIONID, MEMO, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, "
            "PROJECTSUM, EXPENSESUM, FIRSTID, ID, CURRENCYID from ENTRIES where BATCHID = ? order by NR"),
        {r.BatchId});
    // The entries are numbered in the order of the file, so e[0] to e[2] stand for its rows 1 to 3
    // in the checks below.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0][1].toInt(), accounts["1000"]);
    EXPECT_EQ(e[0][2].toInt(), division);
    EXPECT_EQ(e[1][2].toInt(), 1); // empty department
    EXPECT_EQ(e[2][2].toInt(), division);
    // The entry keeps the whole memo of 157 characters; the limit of 100 concerns the share's
    // description only.
    EXPECT_EQ(e[1][3].toString(), QString::fromLatin1(longMemo));
    // An amount is whole cents in either currency, as the journal shows it.
    EXPECT_DOUBLE_EQ(e[1][4].toDouble(), 10.01);
    EXPECT_DOUBLE_EQ(e[1][6].toDouble(), 10.01);
    EXPECT_DOUBLE_EQ(e[2][7].toDouble(), 260.01);
    // A debit counts as negative for a project and as positive for a cost center. The debit of
    // 250.00 gives a project sum of -250, while the debit of 10.01 in the next row gives a cost
    // center sum of 10.01.
    EXPECT_DOUBLE_EQ(e[0][8].toDouble(), -250.0);
    EXPECT_DOUBLE_EQ(e[1][9].toDouble(), 10.01);
    for (const QVariantList& row : e) {
        // FIRSTID can be set only when the entry's own id is known, as it has to hold that same
        // id.
        EXPECT_EQ(row[10], row[11]);
        // The currency comes from the setup. The primary currency setting is USD here and must not
        // take its place.
        EXPECT_EQ(row[12].toInt(), eur);
    }
    // The shares point at their entries and carry the journal's signs.
    const auto p =
        Db().ExecuteRows(QStringLiteral("select SUMMA, ENTRYID, DETAILID, GROUPID, ACCOUNTID, PERCENT, "
                                        "MODULEID, DOCUMENTID, DESCRIPTION, DOCNO from SPROJECTS"));
    // Only the first row names a project, and the rows without one get no share at all rather than
    // an empty one.
    ASSERT_EQ(p.size(), 1u);
    EXPECT_DOUBLE_EQ(p[0][0].toDouble(), -250.0);
    // Both ENTRYID and DETAILID hold the id of the entry, so a share can be traced back by either.
    EXPECT_EQ(p[0][1], e[0][11]);
    EXPECT_EQ(p[0][2], e[0][11]);
    EXPECT_EQ(p[0][3].toInt(), project);
    EXPECT_EQ(p[0][4].toInt(), accounts["1000"]);
    // A file row names at most one project, so the whole amount goes to it as 100 percent.
    EXPECT_DOUBLE_EQ(p[0][5].toDouble(), 100);
    EXPECT_EQ(p[0][6].toInt(), 4);
    EXPECT_EQ(p[0][7].toInt(), r.BatchId);
    EXPECT_EQ(p[0][8].toString(), "first");
    const auto x = Db().ExecuteRows(QStringLiteral("select SUMMA, ENTRYID, GROUPID from SEXPENSES"));
    ASSERT_EQ(x.size(), 1u);
    EXPECT_DOUBLE_EQ(x[0][0].toDouble(), 10.01);
    EXPECT_EQ(x[0][1], e[1][11]);
    EXPECT_EQ(x[0][2].toInt(), expense);
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select DESCRIPTION from SEXPENSES")).toString(),
              QString::fromLatin1(longMemo.left(100)));

    // A second import of the code takes the next number.
    EXPECT_EQ(ImportJournal(Db(), source, Setup()).Nr, 2);
}

// Runs every case against the same books and expects one message, the row it concerns and an
// unchanged snapshot. The later part of the test shows the opposite side: rounding, the largest
// amount and a reused account code that are accepted.
TEST_P(ImportRunTest, EachJournalRefusalLeavesTheBooksUnchanged)
{
    // A period that exists but is not active. For 2030 no period is added here, and both dates are
    // answered with the same message.
    Db().Execute(QStringLiteral("insert into PERIODS (CODE, START, FINISH, ACTIVE) values "
                                "('2013', '2013-01-01', '2013-12-31', 0)"));
    const QByteArray header = "Acc\tD\tC\tDep\tPrj\tCost\n";
    // Same order as the header's columns, since Load assigns destinations by position.
    const std::vector<int> all{Account, Debit, Credit, Department, Project, CostCenter};
    struct Case {
        const char* Name;
        QByteArray Rows;
        std::vector<int> Map;
        TJournalImportSetup Setup;
        QString Message;
        // Stays 0 where the refusal concerns the setup or the file as a whole, such as an
        // unbalanced total, and not one row.
        qint64 Row;
    };
    TJournalImportSetup noCode = Setup();
    noCode.BatchCodeId = 0;
    TJournalImportSetup closedYear = Setup();
    closedYear.Date = EncodeDate(2013, 6, 1);
    TJournalImportSetup noYear = Setup();
    noYear.Date = EncodeDate(2030, 6, 1);
    // The text after the row is the one from the journal editor's save, so both ways of entering
    // an amount refuse it in the same words.
    const auto tooLarge = [](int row) {
        return QStringLiteral("Row %1: ").arg(row) + QLatin1String(JournalSaveText::AmountTooLarge);
    };
    // Account 4000 is a summary account and 5000 a deleted one. Both are found by their code, so
    // they are refused with messages of their own and not as unknown.
    Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                "('4000', 'Summary', 0, 1, 0), ('5000', 'Gone', 0, 0, 1)"));
    // Amounts are rounded row by row before they are added. Two debits of 0,005 become 0.01 each,
    // so 0.02 stands against 0.01, though the raw sums agree; three of 33,336 become 100.02
    // against 100.01, and 0,004 becomes 0.00. The limit covers running totals too: 999999999999,99
    // passes by itself, but the 0,01 in row 2 takes the total past it, and this is reported before
    // the missing balance.
    const Case cases[] = {
        {"no rows", "", all, Setup(), ImportRunText::NotValid, 0},
        {"no code", "1000\t1\t\n2000\t\t1\n", all, noCode, ImportRunText::SelectCode, 0},
        {"closed year", "1000\t1\t\n2000\t\t1\n", all, closedYear, ImportRunText::YearNotActive, 0},
        {"no year", "1000\t1\t\n2000\t\t1\n", all, noYear, ImportRunText::YearNotActive, 0},
        {"empty account", "1000\t1\t\n\t\t1\n", all, Setup(), ImportRunText::NoAccount, 2},
        {"unknown account", "1000\t1\t\n9999\t\t1\n", all, Setup(),
         "Import file contains account not found in the maintenance: 9999. Can not import", 2},
        {"a blank inside a code makes another code", "10 00\t1\t\n2000\t\t1\n", all, Setup(),
         "Import file contains account not found in the maintenance: 10 00. Can not import", 1},
        {"department 1 never matches", "1000\t1\t\tMAI\n2000\t\t1\n", all, Setup(),
         "Import file contains department not found in the maintenance: MAI. Can not import", 1},
        {"unknown project", "1000\t1\t\t\tP9\n2000\t\t1\n", all, Setup(),
         "Import file contains project not found in the maintenance: P9. Can not import", 1},
        {"unknown cost center", "1000\t1\t\t\t\tE9\n2000\t\t1\n", all, Setup(),
         "Import file contains cost center not found in the maintenance: E9. Can not import", 1},
        {"unreadable number", "1000\t1\t\n2000\t\tabc\n", all, Setup(),
         "'abc' is not a valid floating point value", 2},
        {"no account column",
         "1000\t1\t\n2000\t\t1\n",
         {0, Debit, Credit},
         Setup(),
         ImportRunText::SchemeAccount,
         1},
        {"no debit column",
         "1000\t1\t\n2000\t\t1\n",
         {Account, 0, Credit},
         Setup(),
         ImportRunText::SchemeDebit,
         1},
        {"no credit column though every debit is 0",
         "1000\t0\t\n2000\t0\t\n",
         {Account, Debit, 0},
         Setup(),
         ImportRunText::SchemeCredit,
         1},
        {"unbalanced", "1000\t1\t\n2000\t\t0,99\n", all, Setup(), ImportRunText::Unbalanced, 0},
        {"balanced in total but not in the cents written", "1000\t0,005\t\n2000\t0,005\t\n3000\t\t0,01\n",
         all, Setup(), ImportRunText::Unbalanced, 0},
        // The journal editor's save refuses these too: each amount is the cents shown.
        {"three debits shown 33.34 against 100.01",
         "1000\t33,336\t\n1000\t33,336\t\n2000\t33,336\t\n3000\t\t100,01\n", all, Setup(),
         ImportRunText::Unbalanced, 0},
        {"every amount 0.00", "1000\t0,004\t\n2000\t\t0\n", all, Setup(), ImportRunText::AllZero, 0},
        {"one cent past the largest amount", "1000\t1000000000000\t\n2000\t\t1000000000000\n", all, Setup(),
         tooLarge(1), 1},
        {"a credit of the same size", "1000\t1\t\n2000\t\t-1000000000000\n", all, Setup(), tooLarge(2), 2},
        // 5e16 + 5e16 against -8.4e16 balanced once the sum of cents wrapped.
        {"amounts whose cents overflow", "1000\t5e16\t\n1000\t5e16\t\n2000\t-8.4e16\t\n", all, Setup(),
         tooLarge(1), 1},
        {"a total past the largest amount", "1000\t999999999999,99\t\n1000\t0,01\t\n2000\t\t1\n", all,
         Setup(), tooLarge(2), 2},
        {"summary account", "1000\t1\t\n4000\t\t1\n", all, Setup(),
         "Row 2: " + QString::fromLatin1(ImportRunText::SummaryAccount).arg("4000"), 2},
        {"deleted account", "5000\t1\t\n2000\t\t1\n", all, Setup(),
         "Row 1: " + QString::fromLatin1(ImportRunText::DeletedAccount).arg("5000"), 1},
    };
    // The main department's code, which never matches.
    Db().Execute(QStringLiteral("update DIVISIONS set CODE = 'MAI' where ID = 1"));
    // Taken once for the whole loop, so a case that wrote something would also fail the cases
    // after it.
    const QStringList before = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The header is the same in all cases. The case without rows therefore reads well and is
        // refused only by the import.
        const TImportSource source = Load(header + c.Rows, c.Map);
        const TImportResult r = ImportJournal(Db(), source, c.Setup);
        EXPECT_FALSE(r.Imported);
        // Comparing the whole list also shows that checking stops at the first problem and adds no
        // second message.
        EXPECT_EQ(r.Messages, QStringList{c.Message});
        EXPECT_EQ(r.Row, c.Row);
        EXPECT_EQ(Snapshot(), before);
    }
    // A file whose reading failed cannot be started, though rows were read before the failure.
    WriteBytes(dir.filePath(QStringLiteral("bad.txt")), header + "1000\t1\t\n2000\t\t1\t\t\t\t\t\n");
    // The second row has seven values for six columns, as the tab at its end adds none. Reading
    // fails there, after the first row is already in the work table.
    EXPECT_TRUE(
        ReadImportFile(Db(), work, dir.filePath(QStringLiteral("bad.txt")), QStringLiteral("EE"), false)
            .Failed);
    // The row read before the failure is still in the table, so a row count alone cannot tell an
    // import that the file is incomplete. The refusal below has to rest on something else.
    EXPECT_EQ(ImportRowCount(Db(), work), 1);
    EXPECT_EQ(ImportJournal(Db(), {dir.filePath(QStringLiteral("bad.txt")), &work, BuildImportMapping(work)},
                            Setup())
                  .Messages,
              QStringList{ImportRunText::NotValid});
    EXPECT_EQ(Snapshot(), before);
    // Without a file there is nothing to start; hundredfold totals that round equal are accepted.
    TImportSource source = Load(header + "1000\t100,004\t\n2000\t\t100\n", all);
    // The copy shares the work table and its rows with the first source and differs only in the
    // file name. The import is refused although the rows are there, because the file itself must
    // exist.
    TImportSource noFile = source;
    noFile.FileName = dir.filePath(QStringLiteral("gone.txt"));
    EXPECT_EQ(ImportJournal(Db(), noFile, Setup()).Messages, QStringList{ImportRunText::SelectFile});
    TImportOptions translated;
    // Wraps whatever it is given in angle brackets, so an expected message shows exactly which
    // part went through the translation.
    translated.Translate = [](const QString& t) { return QStringLiteral("<%1>").arg(t); };
    source.Mapping[0].DestinationField = 0;
    EXPECT_EQ(ImportJournal(Db(), source, Setup(), translated).Messages,
              QStringList{QStringLiteral("<%1>").arg(ImportRunText::SchemeAccount)});
    // Restores the account column. The debit of 100,004 now rounds to 100.00 and meets the credit
    // of 100, so the import succeeds and the snapshot from before no longer applies.
    source.Mapping[0].DestinationField = Account;
    EXPECT_TRUE(ImportJournal(Db(), source, Setup()).Imported);
    // The largest amount itself goes in whole; a deleted account's code taken again by a live one
    // names the live one.
    Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) values "
                                "('5000', 'New', 0, 0, 0)"));
    // Two accounts now have the code 5000, one deleted and one live, and the entry must point at
    // this id.
    const int live = int(Db().LastInsertId());
    const TImportResult largest = ImportJournal(
        Db(), Load(header + "5000\t999999999999,99\t\n2000\t\t999999999999,99\n", all), Setup());
    ASSERT_TRUE(largest.Imported) << largest.Messages.join(QLatin1Char('\n')).toStdString();
    const auto stored = Db().ExecuteRows(
        QStringLiteral("select ACCOUNTID, DEBIT, CREDIT from ENTRIES where BATCHID = ? order by NR"),
        {largest.BatchId});
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0][0].toInt(), live);
    // Compared exactly and not within a tolerance: the largest amount must come back from the
    // database without the loss of a cent.
    EXPECT_EQ(stored[0][1].toDouble(), MaxJournalAmount);
    EXPECT_EQ(stored[1][2].toDouble(), MaxJournalAmount);
    // The conversion message names the value and translates its own text.
    const TImportSource unreadable = Load(header + "1000\t1\t\n2000\t\tabc\n", all);
    // Only the fixed part of the message is translated. The value from the file stays in front of
    // it unchanged, so no translation is needed for each possible value.
    EXPECT_EQ(ImportJournal(Db(), unreadable, Setup(), translated).Messages,
              QStringList{QStringLiteral("'abc' <%1>").arg(ImportRunText::NotANumber)});
}

// A text is first read by the country's format and then with a decimal point, so files from
// programs with another number format can still be read.
TEST(ImportNumbers, ByTheLocaleThenWithAPoint)
{
    struct Case {
        const char* Country;
        const char* Text;
        bool Reads;
        double Value;
    };
    // Estonian settings take a comma as the decimal mark and a blank between groups of three
    // digits, so -12 345,60 is a number while 1 5 is none; 1.5 is read too. With the UK settings
    // the comma in 1,234.50 separates thousands, yet 1,5 gives 1.5. An empty text is no number and
    // does not count as 0.
    const Case cases[] = {
        {"EE", "1,5", true, 1.5},         {"EE", "1.5", true, 1.5}, {"EE", "-12 345,60", true, -12345.6},
        {"EE", "1 5", false, 0},          {"EE", "", false, 0},     {"EE", "1,2,3", false, 0},
        {"UK", "1,234.50", true, 1234.5}, {"UK", "1,5", true, 1.5}, {"UK", "abc", false, 0}};
    for (const Case& c : cases) {
        // The format settings outlive this call and affect later reads, so they are set anew for
        // every case and put back to EE at the end.
        SetCountryFormatSettings(QLatin1String(c.Country));
        double v = 0;
        EXPECT_EQ(ReadImportNumber(QLatin1String(c.Text), v), c.Reads) << c.Country << " " << c.Text;
        // For a refused text only the result is checked; nothing is expected of the value.
        if (c.Reads) {
            EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
        }
    }
    SetCountryFormatSettings(QStringLiteral("EE"));
}

// Like the editor's save: the balance is that of the document's cents, and the difference of the
// conversion goes to the last row.
TEST_P(ImportRunTest, AnotherRatePutsTheConversionDifferenceOnTheLastRow)
{
    // Debit lists the three debits in the order of the file, wherever the credit row stands.
    // Credit is the one credit after conversion.
    struct Case {
        const char* Name;
        double Rate;
        QByteArray Rows;
        double Debit[3];
        double Credit;
    };
    // At a rate of 1/3 each 10 becomes 3.33 and the 30 becomes 10.00, which leaves 0.01 between
    // 9.99 and 10.00. With the credit last it drops to 9.99; with a debit last that debit rises to
    // 3.34. In the third case the debits add up to 1.01 + 1.01 + 2.01 = 4.03, while 4 times 1.005
    // is 4.02, so the credit on the last row becomes 4.03.
    const Case cases[] = {
        {"credit last",
         1.0 / 3,
         "1000\t10\t\n1000\t10\t\n1000\t10\t\n2000\t\t30\n",
         {3.33, 3.33, 3.33},
         9.99},
        {"debit last",
         1.0 / 3,
         "2000\t\t30\n1000\t10\t\n1000\t10\t\n1000\t10\t\n",
         {3.33, 3.33, 3.34},
         10.00},
        // 1.005 times 1 is 1.00499999... in binary: still half a cent, rounded up as on paper.
        {"a product half a cent in binary",
         1.005,
         "1000\t1\t\n1000\t1\t\n1000\t2\t\n2000\t\t4\n",
         {1.01, 1.01, 2.01},
         4.03},
    };
    TJournalImportSetup setup = Setup();
    // The cases need a rate other than 1, so the document is in USD and not in the EUR of the
    // usual setup.
    setup.CurrencyId = usd;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        setup.CurrencyRate = c.Rate;
        const TImportResult r =
            ImportJournal(Db(), Load("Acc\tD\tC\n" + c.Rows, {Account, Debit, Credit}), setup);
        ASSERT_TRUE(r.Imported) << r.Messages.join(QLatin1Char('\n')).toStdString();
        std::vector<double> debits;
        double credit = 0;
        for (const QVariantList& e : Db().ExecuteRows(
                 QStringLiteral("select DEBIT, CREDIT from ENTRIES where BATCHID = ? order by NR"),
                 {r.BatchId})) {
            // The credit entry has a debit of 0 and is left out, so debits[i] lines up with
            // c.Debit[i] whether the credit comes first or last.
            if (e[0].toDouble() != 0)
                debits.push_back(e[0].toDouble());
            credit += e[1].toDouble();
        }
        // The loop below reads three elements, so a wrong count has to end the test here.
        ASSERT_EQ(debits.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(debits[i], c.Debit[i]);
        EXPECT_DOUBLE_EQ(credit, c.Credit);
    }
}

// Imports one file twice, first as customers and then as vendors. The same columns thus show which
// account, currency and reference each kind takes and which defaults it falls back to.
TEST_P(ImportRunTest, PartnersGetTheirFieldsAndDefaults)
{
    // Code, name, an unmapped column, account, currency, credit limit, e-mail.
    const QByteArray file = "Code\tName\tX\tAcc\tCur\tLimit\tMail\tRef\n"
                            "C-0001-FIFTEEN5\tFirst Ltd\tx\t3000\tEUR\t1 000,50\ta@b.ee\t"
                            "R1-WHICH-IS-TWENTY-X\n"
                            "C-0001-FIFTEEN5\tSecond Ltd\tx\t9999\tXXX\t\t\tR2\n";
    // The mapping includes the reference although customers have none. Such a column is passed
    // over for them and does not refuse the file.
    const std::vector<int> map{Code, Name, 0, PartnerAccount, Currency, CreditLimit, Email, Reference};
    // The card's prepayment accounts of a new customer and vendor.
    SetUserSetting(Db(), QStringLiteral("default-accounts-7"), QString::number(accounts["2000"]));
    // A customer is expected to get the first of these two in CPPAccountID and a vendor the second
    // in VPPAccountID. The file has no column for either, so the values can come only from the
    // settings.
    SetUserSetting(Db(), QStringLiteral("default-accounts-8"), QString::number(accounts["3000"]));
    // The last argument is the base currency, which a customer gets when the currency code in the
    // file is unknown.
    TImportResult r = ImportPartners(Db(), Load(file, map), false, eur);
    ASSERT_TRUE(r.Imported) << r.Messages.join(QLatin1Char('\n')).toStdString();
    // Both rows carry the same code and still make two records: an import neither merges partners
    // nor refuses a repeated code.
    EXPECT_EQ(r.Records, 2);
    auto rows =
        Db().ExecuteRows(QStringLiteral("select CUSTOMERNO, Company, RELATIONTYPE, CACCOUNTID, VACCOUNTID, "
                                        "Custom3_id, CreditLimit, Email, REFERENCENR, Contact, CPPAccountID "
                                        "from CONTACTS where Company like '%Ltd' order by AutoInc"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), "C-0001-FIFTEEN5"); // two rows of one code, each as long as it may be
    EXPECT_EQ(rows[1][0].toString(), "C-0001-FIFTEEN5");
    EXPECT_EQ(rows[0][2].toInt(), 0);
    EXPECT_EQ(rows[0][3].toInt(), accounts["3000"]);
    // An account that does not exist is replaced here, whereas a journal file with an unknown
    // account is refused.
    EXPECT_EQ(rows[1][3].toInt(), accounts["1000"]); // unknown account: the customers' default
    EXPECT_TRUE(rows[0][4].isNull());
    EXPECT_EQ(rows[0][5].toInt(), eur);
    EXPECT_EQ(rows[1][5].toInt(), eur); // unknown currency: the base currency
    // The blank in 1 000,50 separates thousands in the Estonian format.
    EXPECT_DOUBLE_EQ(rows[0][6].toDouble(), 1000.5);
    EXPECT_EQ(rows[0][7].toString(), "a@b.ee");
    EXPECT_TRUE(rows[0][8].isNull()); // customers have no Reference destination
    EXPECT_TRUE(rows[0][9].isNull()); // the unmapped column changed nothing
    EXPECT_EQ(rows[1][10].toInt(), accounts["2000"]);

    // The vendors are looked up by the same name pattern, so the customers have to go first or
    // four rows would be found.
    Db().Execute(QStringLiteral("delete from CONTACTS where Company like '%Ltd'"));
    r = ImportPartners(Db(), Load(file, map), true, eur);
    ASSERT_TRUE(r.Imported);
    rows = Db().ExecuteRows(
        QStringLiteral("select RELATIONTYPE, VACCOUNTID, Custom3_id, REFERENCENR, CACCOUNTID, VPPAccountID "
                       "from CONTACTS where Company like '%Ltd' order by AutoInc"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toInt(), 1);
    EXPECT_EQ(rows[0][1].toInt(), accounts["3000"]);
    EXPECT_EQ(rows[1][1].toInt(), accounts["2000"]); // the vendors' default
    // A vendor with an unknown currency does not get the EUR passed in the call, unlike the
    // customer above.
    EXPECT_EQ(rows[1][2].toInt(), usd);              // the primary currency
    EXPECT_EQ(rows[0][3].toString(), "R1-WHICH-IS-TWENTY-X");
    EXPECT_TRUE(rows[0][4].isNull());
    EXPECT_EQ(rows[1][5].toInt(), accounts["3000"]);
}

// A file whose last row has no line end imports that row whole; a semicolon-separated file is refused
// before anything is written.
TEST_P(ImportRunTest, TheLastRowWithoutItsLineEndImportsAndSemicolonsAreRefused)
{
    // The first row ends in CR LF and the last in nothing. Both must arrive, and the last name
    // must not lose its final letter.
    TImportResult r =
        ImportPartners(Db(), Load("Code\tName\r\nC1\tAlpha\r\nC2\tBeta", {Code, Name}), false, eur);
    ASSERT_TRUE(r.Imported) << r.Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.Records, 2);
    EXPECT_EQ(
        Db().ExecuteScalar(QStringLiteral("select Company from CONTACTS where CUSTOMERNO = 'C2'")).toString(),
        QStringLiteral("Beta"));

    const QStringList before = Snapshot();
    const QString path = dir.filePath(QStringLiteral("semicolons.txt"));
    WriteBytes(path, "Code;Name\r\nC3;Gamma\r\n");
    // Reads into the table that still held the two partners from above. After the failure those
    // rows must not be importable either, which the refusal and the snapshot confirm.
    EXPECT_TRUE(ReadImportFile(Db(), work, path, QStringLiteral("EE"), false).Failed);
    r = ImportPartners(Db(), TImportSource{path, &work, BuildImportMapping(work)}, false, eur);
    EXPECT_FALSE(r.Imported);
    EXPECT_EQ(r.Messages, QStringList{ImportRunText::NotValid});
    EXPECT_EQ(Snapshot(), before);
}

// Customers, vendors and items share one table of cases. Where row 2 is the faulty one, row 1 is
// valid, so an unchanged snapshot also shows that no valid row before the fault was kept.
TEST_P(ImportRunTest, PartnerAndItemRefusalsLeaveTheBooksUnchanged)
{
    struct Case {
        const char* Name;
        // Chooses the import function, and for partners also whether the rows are vendors.
        TImportKind Kind;
        QByteArray File;
        std::vector<int> Map;
        QString Message;
        qint64 Row;
    };
    // The two length cases stand just past the limit: C-0001-FIFTEEN16 has 16 characters and
    // ITEM-0001 has 9. In the first of them row 1 has exactly 15 and passes, so the message names
    // row 2. The column is named by its header in the file, "C" or "Code", and not by its
    // destination.
    const Case cases[] = {
        {"empty code",
         TImportKind::Customers,
         "C\tN\nA\tOne\n\tTwo\n",
         {Code, Name},
         ImportRunText::NoCode,
         2},
        {"empty name", TImportKind::Vendors, "C\tN\nA\t\n", {Code, Name}, ImportRunText::NoName, 1},
        {"no name column", TImportKind::Customers, "C\tN\nA\tOne\n", {Code, 0}, ImportRunText::SchemeName, 1},
        {"no code column", TImportKind::Customers, "C\tN\nA\tOne\n", {0, Name}, ImportRunText::SchemeCode, 1},
        {"credit limit not a number",
         TImportKind::Customers,
         "C\tN\tL\nA\tOne\t5\nB\tTwo\tlots\n",
         {Code, Name, CreditLimit},
         "'lots' is not a valid floating point value",
         2},
        {"unknown VAT",
         TImportKind::Items,
         "C\tN\tU\tV\nA\tOne\tpcs\tV20\nB\tTwo\tpcs\tV99\n",
         {ItemCode, ItemName, Unit, Vat},
         "Import file contains VAT not found in the maintenance: V99. Can not import",
         2},
        {"empty unit",
         TImportKind::Items,
         "C\tN\tU\nA\tOne\t\n",
         {ItemCode, ItemName, Unit},
         ImportRunText::NoUnit,
         1},
        {"no unit column",
         TImportKind::Items,
         "C\tN\tU\nA\tOne\tpcs\n",
         {ItemCode, ItemName, 0},
         ImportRunText::SchemeUnit,
         1},
        {"price not a number",
         TImportKind::Items,
         "C\tN\tU\tP\nA\tOne\tpcs\t1.2.3\n",
         {ItemCode, ItemName, Unit, SalesPrice},
         "'1.2.3' is not a valid floating point value",
         1},
        // A text is never cut to its column: one character past it is refused with its row.
        {"customer code one past its 15 characters",
         TImportKind::Customers,
         "C\tN\nC-0001-FIFTEEN5\tOne\nC-0001-FIFTEEN16\tTwo\n",
         {Code, Name},
         "Row 2: " + QString::fromLatin1(ImportRunText::TooLong).arg("C").arg(15),
         2},
        {"item code one past its 8 characters",
         TImportKind::Items,
         "Code\tN\tU\nITEM-0001\tOne\tpcs\n",
         {ItemCode, ItemName, Unit},
         "Row 1: " + QString::fromLatin1(ImportRunText::TooLong).arg("Code").arg(8),
         1},
    };
    const QStringList before = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TImportSource source = Load(c.File, c.Map);
        // An unmapped required column is reported at row 1, as if its value were empty there, but
        // with the message about the scheme.
        const TImportResult r = c.Kind == TImportKind::Items
                                    ? ImportItems(Db(), source)
                                    : ImportPartners(Db(), source, c.Kind == TImportKind::Vendors, eur);
        EXPECT_FALSE(r.Imported);
        EXPECT_EQ(r.Messages, QStringList{c.Message});
        EXPECT_EQ(r.Row, c.Row);
        EXPECT_EQ(Snapshot(), before);
    }
}

// The first item leaves out the cost account and the second has an unknown sales account, no price
// and no VAT. Between them they show what is taken from the file, what comes from a default and
// what stays null.
TEST_P(ImportRunTest, ItemsGetTheirFieldsAndDefaults)
{
    // The account both items are expected to have in COSTACCOUNTID. The file's Cost column does
    // not go there: it fills LOSSACCOUNTID.
    SetUserSetting(Db(), QStringLiteral("default-accounts-14"), QString::number(accounts["3000"]));
    // The card's cost account, not the inventory account ("default-accounts-2", 2000 here).
    Db().Execute(QStringLiteral("insert into ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                "values ('4000', 'Costs', 3, 0, 0)"));
    const int cost = int(Db().LastInsertId());
    // Used for the first item, whose Cost cell is empty. Because this account differs from 2000, a
    // fallback to the inventory account would show.
    SetUserSetting(Db(), QStringLiteral("default-accounts-4"), QString::number(cost));
    const TImportSource source =
        Load("Code\tName\tUnit\tPrice\tSales\tCost\tVAT\tX\n"
             "ITEM-001\tScrew\tpcs\t1,25\t3000\t\tV20\tx\n"
             "B\tNut\tpcs\t\t9999\t3000\t\tx\n",
             {ItemCode, ItemName, Unit, SalesPrice, SalesAccount, CostAccount, Vat, 0});
    const TImportResult r = ImportItems(Db(), source);
    ASSERT_TRUE(r.Imported) << r.Messages.join(QLatin1Char('\n')).toStdString();
    const auto rows = Db().ExecuteRows(QStringLiteral("select CODE, NAME, UNIT, SALESPRICE, PROFITACCOUNTID, "
                                                      "LOSSACCOUNTID, TAXID from ARTICLES order by ID"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), "ITEM-001");
    EXPECT_DOUBLE_EQ(rows[0][3].toDouble(), 1.25);
    EXPECT_EQ(rows[0][4].toInt(), accounts["3000"]);
    EXPECT_EQ(rows[0][5].toInt(), cost);
    EXPECT_EQ(rows[0][6].toInt(), tax);
    // An empty price is stored as null and not as 0, so a missing price stays distinct from a free
    // item.
    EXPECT_TRUE(rows[1][3].isNull());
    // The unknown sales account 9999 falls back to the default. An unknown VAT code, by contrast,
    // refuses the file, as the refusal cases show.
    EXPECT_EQ(rows[1][4].toInt(), accounts["1000"]);
    EXPECT_EQ(rows[1][5].toInt(), accounts["3000"]);
    EXPECT_TRUE(rows[1][6].isNull());
    // What the item card writes: offered on invoices and bills, a service, no stock.
    for (const QVariantList& row : Db().ExecuteRows(QStringLiteral(
             "select ACTIVEIN, TYPEID, METHODID, COSTACCOUNTID, GROUPID, ALERATE, STOCKQUANTITY "
             "from ARTICLES order by ID")))
        EXPECT_EQ(row, (QVariantList{2, 2, -1, accounts["3000"], 0, 0.0, 0.0}));
    // So that a new company can make its first invoice and bill with them.
    Db().Execute(
        QStringLiteral("insert into CONTACTS (CUSTOMERNO, Company, RELATIONTYPE) values ('P', 'Both', 2)"));
    // Answers every question about a right with an empty text, so the outcome of the two checks
    // below depends on the company's data.
    const TRightValue all = [](const QString&) { return QString(); };
    // An empty text means that the command has no objection. It needs both the imported items and
    // the contact inserted above, which serves as customer and vendor.
    EXPECT_EQ(CheckInvoiceCommand(Db(), all).Text, QString());
    EXPECT_EQ(CheckBillCommand(Db(), all).Text, QString());
}

// The Type column says item or service, in English, in the user's language or by number; any other
// value refuses the file.
TEST_P(ImportRunTest, TheTypeColumnNamesAnItemOrAService)
{
    // The five rows cover an item in English, a service in lower case, the translated word, an
    // empty cell and a number.
    const TImportSource source = Load("Code\tName\tUnit\tType\n"
                                      "A\tBolt\tpcs\tItem\n"
                                      "B\tFitting\th\tservice\n"
                                      "C\tWasher\tpcs\tKaup\n"
                                      "D\tCleaning\th\t\n"
                                      "E\tGlue\tpcs\t3\n",
                                      {ItemCode, ItemName, Unit, ItemType});
    TImportOptions estonian;
    // Translates one word and returns the others unchanged, so the English names have to be
    // recognised beside the translated one.
    estonian.Translate = [](const QString& t) { return t == u"Item" ? QStringLiteral("Kaup") : t; };
    const TImportResult r = ImportItems(Db(), source, estonian);
    ASSERT_TRUE(r.Imported) << r.Messages.join(QLatin1Char('\n')).toStdString();
    std::vector<int> types;
    for (const QVariantList& row :
         Db().ExecuteRows(QStringLiteral("select TYPEID from ARTICLES order by ID")))
        types.push_back(row[0].toInt());
    // Item, Kaup and the number 3 give type 3. The word service gives 2, and so does the empty
    // cell, which means that a row without a type becomes a service.
    EXPECT_EQ(types, (std::vector<int>{3, 2, 3, 2, 3}));

    const QStringList before = Snapshot();
    // The first row is valid and the second holds the number 1, which is not accepted as a type
    // although 3 is. The whole file is refused, and the valid row leaves no trace.
    const TImportSource stock = Load("Code\tName\tUnit\tType\nF\tPaint\tl\tItem\nG\tTile\tm2\t1\n",
                                     {ItemCode, ItemName, Unit, ItemType});
    const TImportResult refused = ImportItems(Db(), stock);
    EXPECT_FALSE(refused.Imported);
    EXPECT_EQ(refused.Row, 2);
    EXPECT_EQ(refused.Messages,
              QStringList{"Row 2: " + QString::fromLatin1(ImportRunText::UnknownType).arg("1")});
    EXPECT_EQ(Snapshot(), before);
}

// Stops each kind of import in two ways, by a cancel and by a failing write at every possible
// position, and expects the books as before. A change that writes outside the import's transaction
// would show here.
TEST_P(ImportRunTest, AFailedWriteOrACancelLeavesNothing)
{
    // Enough rows for several batches of entries, with shares throughout.
    QByteArray journal = "Acc\tD\tC\tPrj\tCost\n";
    // Even rows debit 1 with a project and odd rows credit 1 with a cost center. That makes 225 of
    // each, so the file balances and every entry has a share.
    for (int i = 0; i < 450; ++i)
        journal += i % 2 ? "2000\t\t1\t\tE1\n" : "1000\t1\t\tP1\t\n";
    const TImportSource journalSource = Load(journal, {Account, Debit, Credit, Project, CostCenter});
    // The journal, the partners and the items stay loaded together through all the runs, so each
    // needs its own table. In the shared one a later load would replace the journal's rows.
    TImportWorkTable partnerWork = Work(QStringLiteral("memory.TempImportPartners"));
    const TImportSource partners = Load("C\tN\nA\tOne\nB\tTwo\n", {Code, Name}, &partnerWork);
    TImportWorkTable itemWork = Work(QStringLiteral("memory.TempImportItems"));
    const TImportSource items =
        Load("C\tN\tU\nA\tOne\tpcs\nB\tTwo\tkg\n", {ItemCode, ItemName, Unit}, &itemWork);
    struct Run {
        const char* Name;
        // Takes only the options, so the loop can cancel or fail any import without knowing its
        // other arguments.
        std::function<TImportResult(const TImportOptions&)> Import;
    };
    const Run runs[] = {
        {"journal", [&](const TImportOptions& o) { return ImportJournal(Db(), journalSource, Setup(), o); }},
        {"customers", [&](const TImportOptions& o) { return ImportPartners(Db(), partners, false, eur, o); }},
        {"vendors", [&](const TImportOptions& o) { return ImportPartners(Db(), partners, true, eur, o); }},
        {"items", [&](const TImportOptions& o) { return ImportItems(Db(), items, o); }},
    };
    for (const Run& run : runs) {
        // Taken anew for each kind, because the successful run that ends the loop below leaves its
        // rows in the books.
        const QStringList before = Snapshot();
        // A cancel from the progress, in either pass.
        for (const qint64 at : {qint64(1), qint64(2)}) {
            TImportOptions cancel;
            // For the 450 journal rows the total is 900. With at = 1 the import is cancelled once
            // 450 are done, at the end of the first pass; with at = 2 it is cancelled only at 900,
            // when all rows have been handled. Even that last report can still undo everything.
            cancel.Progress = [&](qint64 done, qint64 total) { return done < total * at / 2; };
            const TImportResult r = run.Import(cancel);
            EXPECT_TRUE(r.Cancelled) << run.Name;
            EXPECT_FALSE(r.Imported);
            EXPECT_EQ(Snapshot(), before) << run.Name;
        }
        // Fails the first write, then the second and so on, until a run needs fewer writes than n
        // and succeeds. The number of writes thus need not be known, and new writes in an import
        // are covered without a change here.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(testing::Message() << run.Name << ", write " << n);
            TDatabase::FailNthWriteForTests(n);
            try {
                run.Import({});
            } catch (const EEngineError& e) {
                // Confirms that the import stopped because of the planned failure and not because
                // of some other database error.
                EXPECT_EQ(e.ErrorCode(), ErrSimulatedWriteFailure);
                EXPECT_EQ(Snapshot(), before);
                continue;
            }
            // Reached only when the run finished before its nth write. The counter is still
            // waiting then and would otherwise hit a later write.
            TDatabase::FailNthWriteForTests(0);
            EXPECT_GE(n, 2); // the rows' writes each failed once
            // Guards against an import that finishes without an exception but also without
            // writing, which would make the checks above meaningless.
            EXPECT_NE(Snapshot(), before);
            break;
        }
    }
}

// Journal numbers taken at once by two workstations, each running take(its connection, its source,
// its index) Imports times: consecutive from 1, none repeated, none missing. Each workstation imports
// its own file: on a server the work table is its connection's own, read there before its first run;
// on the company file the memory database is the process's, so both are read here, before the race.
TEST_P(ImportRunTest, TwoWorkstationsImportingOneCodeGetConsecutiveNumbers)
{
    constexpr int Imports = 5;
    // The files differ in their accounts and in their fourth column: one makes project shares and
    // the other cost center shares. A share attached to the other workstation's entry would
    // therefore be noticed.
    const QByteArray files[2] = {"A\tD\tC\tPrj\n1000\t5\t\tP1\n2000\t\t5\t\n",
                                 "A\tD\tC\tCost\n3000\t7\t\t\n2000\t\t7\tE1\n"};
    const std::vector<int> map{Account, Debit, Credit, Project};
    const std::vector<int> mapCost{Account, Debit, Credit, CostCenter};
    // On the company file both tables live in one memory database, so they need different names.
    TImportWorkTable works[2] = {Work(QStringLiteral("memory.TempImportA")),
                                 Work(QStringLiteral("memory.TempImportB"))};
    TImportSource sources[2];
    const bool server = GetParam() == TCompanyEngine::Server;
    if (!server)
        for (int w = 0; w < 2; ++w)
            sources[w] = Load(files[w], w ? mapCost : map, &works[w]);
    // One flag for each workstation, used only under its own index, so the two threads share no
    // element and need no lock.
    bool loaded[2] = {!server, !server};
    const TNumbersTaken taken =
        TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, Imports,
                          [&](TDatabase& db, int w) -> std::optional<int> {
                              // Runs before the first import of a workstation and on its own
                              // connection, because on a server no other connection can see that
                              // table.
                              if (!loaded[w]) {
                                  sources[w] = Load(files[w], w ? mapCost : map, &works[w], &db);
                                  loaded[w] = true;
                              }
                              const TImportResult r = ImportJournal(db, sources[w], Setup());
                              if (r.Imported)
                                  return r.Nr;
                              // A refused import gives no number, and the count checked below
                              // would then fall short.
                              return std::nullopt;
                          });
    EXPECT_EQ(taken.Errors, 0);
    const std::vector<int>& all = taken.Numbers;
    // Stops before the loop reads by index if a number is missing.
    ASSERT_EQ(all.size(), size_t(2 * Imports));
    for (int i = 0; i < 2 * Imports; ++i)
        EXPECT_EQ(all[size_t(i)], i + 1);
    // Every share points at an entry of its own transaction.
    EXPECT_EQ(
        Db().ExecuteScalar(
                QStringLiteral("select count(*) from SPROJECTS s join ENTRIES e on e.ID = s.ENTRYID and "
                               "e.BATCHID = s.DOCUMENTID and e.ACCOUNTID = s.ACCOUNTID"))
            .toInt(),
        Imports);
    // The join keeps a share only if its entry, transaction and account all agree. A wrong link
    // therefore lowers the count below the 5 imports that each made one cost center share.
    EXPECT_EQ(
        Db().ExecuteScalar(
                QStringLiteral("select count(*) from SEXPENSES s join ENTRIES e on e.ID = s.ENTRYID and "
                               "e.BATCHID = s.DOCUMENTID and e.ACCOUNTID = s.ACCOUNTID"))
            .toInt(),
        Imports);
}

// Workstation 0 imports while workstation 1 saves through the journal editor, both with the same
// code. The 12 numbers have to be consecutive, so both ways must draw them from one sequence.
TEST_P(ImportRunTest, AnImportBesideAnEditorSaveTakesTheNextNumbers)
{
    constexpr int Runs = 6;
    const QByteArray file = "A\tD\tC\n1000\t5\t\n2000\t\t5\n";
    TImportSource source;
    const bool server = GetParam() == TCompanyEngine::Server;
    if (!server)
        source = Load(file, {Account, Debit, Credit});
    // A single flag is enough, as only workstation 0 loads and imports the file.
    bool loaded = !server;
    TJournalSaveContext context;
    context.User = QStringLiteral("anna");
    context.EuroDate = EncodeDate(2011, 1, 1);
    const TNumbersTaken taken =
        TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, Runs,
                          [&](TDatabase& db, int w) -> std::optional<int> {
                              if (w == 0) {
                                  if (!loaded) {
                                      source = Load(file, {Account, Debit, Credit}, &work, &db);
                                      loaded = true;
                                  }
                                  const TImportResult r = ImportJournal(db, source, Setup());
                                  return r.Imported ? std::optional<int>(r.Nr) : std::nullopt;
                              }
                              // A new header for each save, because SaveJournal stores the number
                              // it took in it and that number is read back below.
                              TJournalHeader h;
                              h.BatchCodeId = code;
                              h.Date = ImportDay;
                              h.CurrencyId = eur;
                              h.CurrencyCode = QStringLiteral("EUR");
                              h.CurrencyRate = 1;
                              TJournalLine debit;
                              debit.AccountId = accounts["1000"];
                              debit.DebitCurrency = 3;
                              TJournalLine credit;
                              credit.AccountId = accounts["3000"];
                              credit.CreditCurrency = 3;
                              // Built anew for each run, so nothing a save may have set in the
                              // lines carries over into the next one.
                              std::vector<TJournalLine> lines{debit, credit};
                              const TJournalSaveResult r = SaveJournal(db, h, lines, context);
                              return r.Saved ? std::optional<int>(h.Nr) : std::nullopt;
                          });
    EXPECT_EQ(taken.Errors, 0);
    ASSERT_EQ(taken.Numbers.size(), size_t(2 * Runs));
    for (int i = 0; i < 2 * Runs; ++i)
        EXPECT_EQ(taken.Numbers[size_t(i)], i + 1);
}

// Partners and items imported on two workstations at once: every row of every run lands once.
TEST_P(ImportRunTest, TwoWorkstationsImportingPartnersAndItems)
{
    constexpr int Runs = 4;
    const QByteArray partnerFile = "C\tN\nA\tOne\nB\tTwo\nC\tThree\n";
    const QByteArray itemFile = "C\tN\tU\nA\tOne\tpcs\nB\tTwo\tkg\n";
    struct Kind {
        const char* Name;
        QByteArray File;
        // Destinations by column position, applied by Load to both workstations' sources.
        std::vector<int> Map;
        const char* Table;
        // The rows in the file, which is also the number of records a single run has to report.
        int Rows;
        std::function<TImportResult(TDatabase&, const TImportSource&)> Import;
    };
    const Kind kinds[] = {
        {"customers",
         partnerFile,
         {Code, Name},
         "CONTACTS",
         3,
         [&](TDatabase& db, const TImportSource& s) { return ImportPartners(db, s, false, eur); }},
        {"vendors",
         partnerFile,
         {Code, Name},
         "CONTACTS",
         3,
         [&](TDatabase& db, const TImportSource& s) { return ImportPartners(db, s, true, eur); }},
        {"items",
         itemFile,
         {ItemCode, ItemName, Unit},
         "ARTICLES",
         2,
         [&](TDatabase& db, const TImportSource& s) { return ImportItems(db, s); }},
    };
    const bool server = GetParam() == TCompanyEngine::Server;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.Name);
        // The vendors go into the same table as the customers imported just before them, so growth
        // is checked and not the absolute count.
        const int before =
            Db().ExecuteScalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(k.Table))).toInt();
        TImportWorkTable works[2] = {Work(QStringLiteral("memory.TempImportA")),
                                     Work(QStringLiteral("memory.TempImportB"))};
        // Declared inside the loop like the tables they point at, so no source refers to the
        // tables of the kind before.
        TImportSource sources[2];
        if (!server)
            for (int w = 0; w < 2; ++w)
                sources[w] = Load(k.File, k.Map, &works[w]);
        bool loaded[2] = {!server, !server};
        const TNumbersTaken taken =
            TakeNumbersAtOnce([&](TDatabase& db) { company->Connect(db); }, Runs,
                              [&](TDatabase& db, int w) -> std::optional<int> {
                                  if (!loaded[w]) {
                                      sources[w] = Load(k.File, k.Map, &works[w], &db);
                                      loaded[w] = true;
                                  }
                                  const TImportResult r = k.Import(db, sources[w]);
                                  // There are no numbers to take here, so each run reports how
                                  // many records it imported.
                                  return r.Imported ? std::optional<int>(int(r.Records)) : std::nullopt;
                              });
        EXPECT_EQ(taken.Errors, 0);
        // For customers this is eight runs of 3. The table then has to grow by 2 * 4 * 3 = 24
        // rows, and for items by 2 * 4 * 2 = 16. The codes repeat in every run, which an import
        // allows.
        EXPECT_EQ(taken.Numbers, std::vector<int>(2 * Runs, k.Rows));
        EXPECT_EQ(
            Db().ExecuteScalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(k.Table))).toInt(),
            before + 2 * Runs * k.Rows);
    }
}

// Builds the file and its expected sums side by side in whole cents, so no rounding enters the
// comparison. The file with one bad row is tried first, and the correct one afterwards has to be
// the only transaction in the books.
TEST_P(ImportRunTest, AHundredThousandLines)
{
    // One transaction whose sums by account are the file's; one bad line among them stops it all.
    constexpr int Lines = 100000;
    const char* const codes[] = {"1000", "2000", "3000"};
    std::map<QString, qint64> debit, credit; // in cents
    QByteArray file = "transactiondate=20140506\nAccount\tDebit\tCredit\tMemo\n";
    qint64 balance = 0;
    for (int i = 0; i < Lines - 1; ++i) {
        const QString account = QLatin1String(codes[i % 3]);
        // Spreads the amounts between 1 and 100000 cents and never gives 0. For i = 1 it is 7920
        // cents, written as 79,20. The largest product, 99998 * 7919, still fits into an int.
        const qint64 cents = 1 + (i * 7919) % 100000;
        // The cents are padded to two digits, since 105 cents would otherwise be written as 1,5
        // and read as 1.50.
        file += account.toLatin1() + "\t" + QByteArray::number(cents / 100) + "," +
                QByteArray::number(cents % 100).rightJustified(2, '0') + "\t\tline " + QByteArray::number(i) +
                "\n";
        debit[account] += cents;
        balance += cents;
    }
    // One credit closes the balance of the 99999 debits, which makes 100000 rows. It is written
    // with a decimal point, unlike the debits, and both forms are read.
    file += "2000\t\t" + QByteArray::number(balance / 100) + "." +
            QByteArray::number(balance % 100).rightJustified(2, '0') + "\tclosing\n";
    credit[QStringLiteral("2000")] += balance;

    QByteArray bad = file;
    bad.replace("\t\tline 54321\n", "\t\tline 54321\n9999\t1\t\tbad\n");
    // The inserted row debits 1, so the closing credit is raised by 1 as well. The file stays
    // balanced and the unknown account is its only fault.
    bad.replace("2000\t\t" + QByteArray::number(balance / 100),
                "2000\t\t" + QByteArray::number(balance / 100 + 1));
    const QStringList before = Snapshot();
    TImportResult r = ImportJournal(Db(), Load(bad, {Account, Debit, Credit, Description}), Setup());
    EXPECT_EQ(r.Messages,
              QStringList{"Import file contains account not found in the maintenance: 9999. Can not import"});
    EXPECT_EQ(r.Row, 54323);
    EXPECT_EQ(Snapshot(), before);

    r = ImportJournal(Db(), Load(file, {Account, Debit, Credit, Description}), Setup());
    ASSERT_TRUE(r.Imported) << r.Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(r.Records, Lines);
    // Each stored amount is turned into whole cents before it is added, so the sums can be
    // compared exactly with those kept while the file was built.
    const auto sums = Db().ExecuteRows(
        QStringLiteral(
            "select a.CODE, sum(round(e.DEBIT * 100)), sum(round(e.CREDIT * 100)), count(*) "
            "from ENTRIES e join ACCOUNTS a on a.ID = e.ACCOUNTID where e.BATCHID = ? group by a.CODE"),
        {r.BatchId});
    ASSERT_EQ(sums.size(), 3u);
    qint64 entries = 0;
    for (const QVariantList& s : sums) {
        // An account without debits or credits is missing from its map, and [] then gives 0, which
        // is the sum expected for it.
        EXPECT_EQ(s[1].toLongLong(), debit[s[0].toString()]) << s[0].toString().toStdString();
        EXPECT_EQ(s[2].toLongLong(), credit[s[0].toString()]) << s[0].toString().toStdString();
        entries += s[3].toLongLong();
    }
    EXPECT_EQ(entries, Lines);
    // Exactly one: neither a second transaction nor a header left over from the refused file.
    EXPECT_EQ(Db().ExecuteScalar(QStringLiteral("select count(*) from BATCHES")).toInt(), 1);
}

// Runs each TEST_P above once on a company folder and once on a server. The number format test is
// a plain TEST and runs once, as it needs no company.
INSTANTIATE_TEST_SUITE_P(Engines, ImportRunTest,
                         ::testing::Values(TCompanyEngine::File, TCompanyEngine::Server), CompanyEngineName);

} // namespace import_run_test
