#include "reports/statements/fCashReportWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "app/uData.h"
#include "reports/statements/fCashBookReport.h"
#include "reports/statements/fCashFlowDescription.h"
#include "reports/statements/fCashFlowReport.h"
#include "reports/statements/fCashRevenueReport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

void RegisterCashReportWindows()
{
    RegisterWindowFactory(QStringLiteral("frmCashFlowDescription"), [](TfrmMain& owner, int) -> TForm* {
        QString folder = owner.PrivateFolder;
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        return new TfrmCashFlowDescription(&owner, *Data->database, folder);
    });
    RegisterCashFlowReport();
    RegisterCashRevenueReport();
    RegisterCashBookReport();
}

bool CashReportEnterWalk(QWidget* window, QKeyEvent* key, std::initializer_list<QWidget*> walk)
{
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QWidget* focus = QApplication::focusWidget();
    const auto in = [focus](QWidget* w) { return focus && (focus == w || w->isAncestorOf(focus)); };
    const auto last = walk.end() - 1;
    const auto from = std::find_if(walk.begin(), last, in);
    if (from == last)
        return false;
    // A control that is off or hidden (the rate for the base currency) is passed by.
    const auto next = std::find_if(from + 1, walk.end(),
                                   [window](QWidget* w) { return w->isEnabled() && w->isVisibleTo(window); });
    if (next == walk.end())
        return false;
    (*next)->setFocus();
    return true;
}
