/*
 * Writes journal data by plain SQL, without going through the save. The constructor looks up two
 * currencies the company already has, inserts the master rows and keeps their ids in fields.
 * AddBatch, AddLine and AddSplit use those ids, and the last two also need the batch id that
 * AddBatch returned, so a batch comes before its lines and splits.
 */
#pragma once
// Stored journal rows for the printout's tests, written straight into the company's tables: a batch
// code, accounts, a department, a project and a cost centre, transactions with their lines and
// their module-4 splits.

#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"

#include <QString>
#include <QVariantList>

struct TJournalPrintRows {
    // Held by reference: the database must outlive this struct.
    TDatabase& Db;
    int Eur = 0, Usd = 0, BatchCode = 0, Bank = 0, Sales = 0, Department = 0, Project = 0, CostCentre = 0;

    explicit TJournalPrintRows(TDatabase& db) : Db(db)
    {
        Eur = Id(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'EUR'"));
        Usd = Id(QStringLiteral("SELECT ID FROM CURRENCIES WHERE CODE = 'USD'"));
        BatchCode =
            Insert(QStringLiteral("INSERT INTO BATCHCODES (CODE, NAME) VALUES ('GJ', 'General journal')"));
        Bank = Insert(QStringLiteral(
            "INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('1010', 'Bank', 0, 0)"));
        Sales = Insert(QStringLiteral(
            "INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT) VALUES ('3000', 'Sales', 3, 0)"));
        Department = Insert(QStringLiteral("INSERT INTO DIVISIONS (CODE, NAME) VALUES ('D7', 'Tallinn')"));
        Project = Insert(QStringLiteral("INSERT INTO PROJECTS (CODE, NAME) VALUES ('P1', 'Harbour bridge')"));
        CostCentre = Insert(QStringLiteral("INSERT INTO EXPENSES (CODE, NAME) VALUES ('C1', 'Workshop')"));
    }

    int Id(const QString& sql) { return Db.ExecuteScalar(sql).toInt(); }
    // Returns the new row's id, which has to be read before another insert runs on the same
    // connection.
    int Insert(const QString& sql, const QVariantList& values = {})
    {
        Db.Execute(sql, values);
        return int(Db.LastInsertId());
    }

    int AddBatch(int nr, const QString& document, TDateTime date, int currency, double rate)
    {
        return Insert(
            QStringLiteral("INSERT INTO BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, MODULEID, CURRENCYID, "
                           "CURRENCYRATE, ISDELETED) VALUES (?, ?, ?, ?, 'P', ?, ?, 0)"),
            {BatchCode, nr, document, FormatDateTime(QStringLiteral("yyyy-mm-dd"), date), currency, rate});
    }
    // A line at a position; debit and credit in the document currency, the base amounts at the rate.
    int AddLine(int batch, int position, int account, double debit, double credit, const QString& memo,
                double rate = 1, int division = 0)
    {
        // The position goes into both NR and INVENTORY, and a division of 0 stands for the
        // department made above. The base amounts are not rounded here: a credit of 100 at 0.75
        // stores CREDITCURRENCY 100 and CREDIT 75.
        return Insert(QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, INVENTORY, ACCOUNTID, DIVISIONID, "
                                     "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {batch, position, position, account, division ? division : Department, rate, debit,
                       credit, debit * rate, credit * rate, memo});
    }
    // A share of a line in SPROJECTS or SEXPENSES.
    void AddSplit(const char* table, int batch, int module, int owner, double percent, double quantity,
                  const QString& unit, double summa, const QString& description)
    {
        // The table name is put into the text because an SQL placeholder can stand for a value but
        // not for a table. The owner, a project or a cost centre, goes into GROUPID, and the
        // account is Sales whatever line the share is meant for.
        Db.Execute(
            QStringLiteral("INSERT INTO %1 (PERCENT, QUANTITY, UNIT, SUMMA, GROUPID, MODULEID, ACCOUNTID, "
                           "DESCRIPTION, DOCUMENTID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(QLatin1String(table)),
            {percent, quantity, unit, summa, owner, module, Sales, description, batch});
    }
};
