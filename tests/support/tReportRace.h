#pragma once
// Another workstation saving while a report runs: a journal batch of two entries posted as a save
// posts it (one unit, the batches claimed) on a connection of its own, before the n-th statement of a
// report run, for every n. On a company file the other workstation is another program: its
// connection has no share in this program's memory database, as a workstation's would not.

#include "platform/db/uDatabase.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uExceptions.h"
#include "tests/support/tReportFixture.h"

#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <sqlite3.h>

class TOtherWorkstationSave {
public:
    TOtherWorkstationSave(TReportCompany& company, TDateTime date, const QString& debitAccount,
                          const QString& creditAccount, double amount)
        : C(company), FDate(date), FDebit(debitAccount), FCredit(creditAccount), FAmount(amount)
    {
    }

    // Posts the batch (once until Undo).
    void Save()
    {
        if (Saved)
            return;
        const QString batchSql =
            QStringLiteral(
                "INSERT INTO BATCHES (BATCHCODEID, NR, DOCUMENT, DATE, METADATAID, MODULEID, CURRENCYID, "
                "CURRENCYRATE, ISDELETED) VALUES (%1, 9999, 'OTHER', '%2', 0, 'P', %3, 1, 0)")
                .arg(C.BatchCode)
                .arg(DateToIsoText(FDate))
                .arg(C.Base(FDate));
        const auto entrySql = [&](const QString& account, double debit, double credit, const QString& batch) {
            const int nr = debit != 0 ? 1 : 2;
            return QStringLiteral("INSERT INTO ENTRIES (BATCHID, NR, ACCOUNTID, DIVISIONID, CURRENCYID, "
                                  "CURRENCYRATE, DEBITCURRENCY, CREDITCURRENCY, DEBIT, CREDIT, MEMO) VALUES "
                                  "(%1, %6, %2, 1, %3, 1, %4, %5, %4, %5, 'Other workstation')")
                .arg(batch)
                .arg(C.Account.at(account))
                .arg(C.Base(FDate))
                .arg(debit)
                .arg(credit)
                .arg(nr);
        };
        if (C.Db().IsServer()) {
            // The other workstation keeps its connection between its saves, as a workstation does.
            if (!FOther) {
                FOther = std::make_unique<TDatabase>();
                C.Connect(*FOther);
            }
            TDatabase& other = *FOther;
            TTransaction unit(other);
            other.ClaimWrites(QStringLiteral("BATCHES"));
            other.Execute(batchSql);
            const QString batch = QString::number(other.LastInsertId());
            other.Execute(entrySql(FDebit, FAmount, 0, batch));
            other.Execute(entrySql(FCredit, 0, FAmount, batch));
            unit.Commit();
        } else {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(C.Db().FileName()).constData(), &db,
                                      SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            sqlite3_busy_timeout(db, 10000);
            const QString script =
                QStringLiteral("BEGIN IMMEDIATE; %1; %2; %3; COMMIT;")
                    .arg(batchSql,
                         entrySql(FDebit, FAmount, 0, QStringLiteral("(SELECT MAX(ID) FROM BATCHES)")),
                         entrySql(FCredit, 0, FAmount, QStringLiteral("(SELECT MAX(ID) FROM BATCHES)")));
            char* error = nullptr;
            const int rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &error);
            EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
            sqlite3_free(error);
            sqlite3_close(db);
        }
        Saved = true;
    }

    // Takes the batch back, through the company's own connection.
    void Undo()
    {
        if (!Saved)
            return;
        C.Db().Execute(QStringLiteral("DELETE FROM ENTRIES WHERE BATCHID IN (SELECT ID FROM BATCHES WHERE "
                                      "DOCUMENT = 'OTHER')"));
        C.Db().Execute(QStringLiteral("DELETE FROM BATCHES WHERE DOCUMENT = 'OTHER'"));
        Saved = false;
    }

    bool Saved = false;

private:
    TReportCompany& C;
    std::unique_ptr<TDatabase> FOther;
    TDateTime FDate;
    QString FDebit, FCredit;
    double FAmount;
};

// The statement hook of a run's rules (TProfitRules::OnStatement), as the function below sets it.
inline std::function<void(std::function<void()>)> StatementHookOf(TProfitRules& rules)
{
    return [&rules](std::function<void()> h) {
        rules.OnStatement = h ? [h](const QString&, const QVariantList&) { h(); }
                              : std::function<void(const QString&, const QVariantList&)>();
    };
}

// Runs a report again and again, the other workstation saving before its n-th statement (n = 1, 2,
// ...) until a run has fewer statements than n: each run's printed figures must be those of the
// books before the save or those after it, never a mixture. hook installs the run's statement hook
// (an empty function removes it); run runs the report and answers its printed figures as text.
inline void ExpectEveryRunReadsOneStateOfTheBooks(TOtherWorkstationSave& save,
                                                  const std::function<void(std::function<void()>)>& hook,
                                                  const std::function<QString()>& run)
{
    hook({});
    const QString before = run();
    save.Save();
    const QString after = run();
    save.Undo();
    ASSERT_NE(before.toStdString(), after.toStdString()) << "the save must show in the figures";
    int n = 1;
    for (;; ++n) {
        int seen = 0;
        hook([&seen, &save, n] {
            if (++seen == n)
                save.Save();
        });
        const QString figures = run();
        hook({});
        const bool saved = save.Saved;
        save.Undo();
        if (!saved)
            break;
        EXPECT_TRUE(figures == before || figures == after) << "saved before statement " << n << ":\n"
                                                           << figures.toStdString() << "\nbefore:\n"
                                                           << before.toStdString() << "\nafter:\n"
                                                           << after.toStdString();
        ASSERT_LT(n, 1000);
    }
    EXPECT_GT(n, 2) << "a run of one statement shows nothing";
}
