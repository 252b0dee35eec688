#pragma once
// The accounts a bill posts to in the bill window tests: costs, the payables the company's default
// names, input VAT and a 20 % purchase tax on it.

#include "app/uSettings.h"
#include "platform/db/uDatabase.h"

#include <QString>

struct TPurchaseAccounts {
    int Expense = 0;
    int Payable = 0;
    int Vat = 0;
};

inline TPurchaseAccounts AddPurchaseAccounts(TDatabase& db)
{
    const auto insert = [&db](const QString& sql, const QVariantList& values = {}) {
        db.Execute(sql, values);
        return int(db.LastInsertId());
    };
    TPurchaseAccounts a;
    a.Expense = insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                      "VALUES ('4000', 'Costs', 3, 0, 0)"));
    a.Payable = insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                                      "VALUES ('2100', 'Payables', 1, 0, 0)"));
    SetUserSetting(db, QStringLiteral("default-accounts-6"), QString::number(a.Payable));
    const int inputVat =
        insert(QStringLiteral("INSERT INTO ACCOUNTS (CODE, NAME, TYPEID, ISPARENT, ISDELETED) "
                              "VALUES ('1500', 'Input VAT', 0, 0, 0)"));
    a.Vat = insert(QStringLiteral("INSERT INTO TAXES (CODE, NAME, TAX, PURCHASEACCOUNTID, TAXTYPEID) VALUES "
                                  "('20%', 'VAT 20%', 20, ?, 1)"),
                   {inputVat});
    return a;
}
