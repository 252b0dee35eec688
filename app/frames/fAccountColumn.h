#pragma once
// The account column of a document's lines: its drop-down offers the company's detail accounts
// (never the system account 1 nor the current period's profit account), narrowed further by the
// document's own condition, and drops the filter again when it closes.

#include "app/uData.h"
#include "platform/db/uTable.h"
#include "platform/ui/uDBGrid.h"

#include <QString>

inline void FilterDetailAccounts(TGridColumn& column, const QString& extraCondition = QString())
{
    column.OnInitPopup = [extraCondition](TGridColumn*) {
        if (!Data || !Data->tblAccounts)
            return;
        QString filter = QStringLiteral("ID <> 1 AND ISPARENT = 0");
        if (!extraCondition.isEmpty())
            filter += QStringLiteral(" AND ") + extraCondition;
        if (Data->CurrentProfitAccountId > 0)
            filter += QStringLiteral(" AND ID <> %1").arg(Data->CurrentProfitAccountId);
        Data->tblAccounts->SetFilter(filter);
        Data->tblAccounts->SetFiltered(true);
    };
    column.OnCloseUp = [](TGridColumn*) {
        if (Data && Data->tblAccounts)
            Data->tblAccounts->SetFiltered(false);
    };
}
