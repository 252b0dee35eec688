#pragma once
// The report company with statement layouts of its own: the template's income-statement and
// balance-sheet lines are replaced by a small layout over the company's accounts, with formula
// lines for the totals, so a test can compare each line with the posted entries.
//
// Balance sheet: A (heading), A1 = 9A1, A2 = 9A2 + 9_1, AT = #A1+#A2, L1 = 9L1, P1 (cppa's line),
// P2 (pppa's line), LT = #L1+#P1+#P2, Z (no accounts, "If not zero").
// Income statement: R = 9R1, C = 9C1, RES = #R+#C.

#include "tests/support/tReportFixture.h"

#include <map>

struct TStatementLayoutLine {
    int ReportId;
    const char* Nr;
    int TypeId;
    const char* Formula;
    int Condition = 1;
};

inline int AddStatementLine(TDatabase& db, int reportId, const QString& nr, int typeId,
                            const QString& formula = {}, int condition = 1)
{
    db.Execute(
        QStringLiteral("INSERT INTO REPORTDESCS (REPORTID, NR, DESCRIPTION, TYPEID, FORMULA, CONDITION, "
                       "STYLE) VALUES (?, ?, ?, ?, ?, ?, 0)"),
        {reportId, nr, QStringLiteral("Line ") + nr, typeId, formula, condition});
    return int(db.LastInsertId());
}

// The layouts above; the ids of their lines by code, balance sheet and income statement apart.
struct TStatementLayouts {
    std::map<QString, int> Balance, Income;

    explicit TStatementLayouts(TReportCompany& c)
    {
        TDatabase& db = c.Db();
        db.Execute(QStringLiteral("DELETE FROM REPORTDESCS WHERE REPORTID = 0 OR REPORTID = 1"));
        db.Execute(QStringLiteral("UPDATE ACCOUNTS SET REPORTDESCID = NULL"));
        const auto b = [&](const char* nr, int type, const char* formula = "", int condition = 1) {
            Balance[QLatin1String(nr)] =
                AddStatementLine(db, 1, QLatin1String(nr), type, QLatin1String(formula), condition);
        };
        b("A", 1);
        b("A1", 2);
        b("A2", 2);
        b("AT", 3, "#A1+#A2");
        b("L1", 2);
        b("P1", 2);
        b("P2", 2);
        b("LT", 3, "#L1+#P1+#P2");
        b("Z", 2, "", 2);
        Income[QStringLiteral("R")] = AddStatementLine(db, 0, QStringLiteral("R"), 2);
        Income[QStringLiteral("C")] = AddStatementLine(db, 0, QStringLiteral("C"), 2);
        Income[QStringLiteral("RES")] =
            AddStatementLine(db, 0, QStringLiteral("RES"), 3, QStringLiteral("#R+#C"));
        // Every top-level account of the template outside the layouts' checks: on no line (-1).
        db.Execute(QStringLiteral("UPDATE ACCOUNTS SET REPORTDESCID = -1"));
        const std::map<QString, int> ties = {{QStringLiteral("9A1"), Balance[QStringLiteral("A1")]},
                                             {QStringLiteral("9A2"), Balance[QStringLiteral("A2")]},
                                             {QStringLiteral("9_1"), Balance[QStringLiteral("A2")]},
                                             {QStringLiteral("9L1"), Balance[QStringLiteral("L1")]},
                                             {QStringLiteral("9P1"), Balance[QStringLiteral("P1")]},
                                             {QStringLiteral("9P2"), Balance[QStringLiteral("P2")]},
                                             {QStringLiteral("9R1"), Income[QStringLiteral("R")]},
                                             {QStringLiteral("9C1"), Income[QStringLiteral("C")]}};
        for (const auto& [code, line] : ties)
            Tie(c, code, line);
        // Summary accounts carry no line.
        db.Execute(QStringLiteral("UPDATE ACCOUNTS SET REPORTDESCID = NULL WHERE ISPARENT = 1"));
    }

    static void Tie(TReportCompany& c, const QString& code, int line)
    {
        c.Db().Execute(QStringLiteral("UPDATE ACCOUNTS SET REPORTDESCID = ? WHERE ID = ?"),
                       {line, c.Account.at(code)});
    }
};
