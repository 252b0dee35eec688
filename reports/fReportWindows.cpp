/*
 * Holds the frame data of the report windows, starts the registration of the report families and
 * checks a period before a report runs in a base currency. Window constructors fetch their row
 * through ReportsRow, as the debt detail window does, and pass it to their base class.
 * RegisterReportWindows opens no window; it only calls the families' own functions.
 * CheckBaseCurrencyPeriod works directly on the window's date boxes and currency box, and may fill
 * the latter.
 */
#include "reports/fReportWindows.h"

#include "app/frames/fReportWindow.h"
#include "app/uMainHelpers.h"
#include "app/uPeriods.h"
#include "platform/ui/uDBControls.h"
#include "platform/ui/uDBLookup.h"
#include "reports/partners/fAccountStatementWindows.h"
#include "reports/partners/fDebtDetailWindows.h"
#include "reports/partners/fDebtReport.h"
#include "reports/partners/fSalesDebTermReport.h"
#include "reports/partners/fDimensionReport.h"
#include "reports/partners/fSalesReport.h"
#include "reports/statements/fAccountR.h"
#include "reports/statements/fBalance3.h"
#include "reports/statements/fBilansiKirjeldus.h"
#include "reports/statements/fCashReportWindows.h"
#include "reports/statements/fDayR.h"
#include "reports/statements/fProfit3.h"
#include "reports/statements/fRevenueR.h"
#include "reports/statements/fUserReportManager.h"
#include "reports/statements/uLedgerReports.h"

namespace {
// Class, caption, translation section, help topic, picker mode, picker context, placement file and
// section, and the outputs of Start's menu.
const TReportWindowInfo ReportsRows[] = {
    {"TfrmAccountR", "General Ledger", "AccountReport", "30", 1, "GENERAL-PERIOD", "forms3.ini", "",
     "P PDF EXCEL"},
    {"TfrmRevenueR", "Statement Of Accounts", "StatementOfAccounts", "53", 1, "GENERAL-PERIOD", "forms3.ini",
     "", "P PDF EXCEL"},
    {"TfrmDayR", "Transactions Report", "TransactionsReport", "40", 1, "GENERAL-PERIOD", "forms3.ini", "",
     "P PDF EXCEL"},
    {"TfrmCashBookReport", "Cash Book", "CashBookReport", "38", 1, "GENERAL-PERIOD", "forms3.ini", "",
     "P PDF"},
    {"TfrmCashRevenueReport", "Cash Income and Expenditure Report", "CashBookReport", "39", 1,
     "GENERAL-PERIOD", "forms3.ini", "", "P PDF JPG EXCEL"},
    {"TfrmProfit3", "Income Statement", "IncomeStatement", "45", 3, "PROFIT", "zolbek.ini", "frmProfit2",
     "P PDF EXCEL"},
    {"TfrmBalance3", "Balance Sheet", "Balance", "37", 2, "BALANCE", "zolbek.ini", "frmBalance3",
     "P PDF EXCEL"},
    {"TfrmCashFlowReport", "Cash Flow Report", "CashFlowReport", "810081", 3, "CASHFLOWREPORT-GENERAL",
     "zolbek.ini", "finants_CashFlowRep", "P PDF EXCEL"},
    {"TfrmUserReport", "", "UserReports", "59", 3, "USERREPORT", "forms.ini", "", "P PDF EXCEL"},
    {"TfrmSalesReport", "Sales Report", "SalesReport", "58", 1, "GENERAL-PERIOD", "forms3.ini", "",
     "P PDF EXCEL"},
    {"TfrmPurchaseReport", "Purchases Report", "PurchasesReport", "52", 1, "GENERAL-PERIOD", "forms3.ini", "",
     "P PDF EXCEL"},
    {"TfrmSalesDebTermReport", "Payment Term Report", "SalesPaymentTermReport", "57", 0, "GENERAL-DATE",
     "forms3.ini", "", "P PDF"},
    {"TfrmSalesDebReport", "Customer Debts Summary Report", "CustomerDebtSummary", "56", 0, "GENERAL-DATE",
     "forms3.ini", "", "P PDF"},
    {"TfrmPurchaseDebReport", "Payables Summary Report", "PayablesSummary", "50", 0, "GENERAL-DATE",
     "forms3.ini", "", "P PDF"},
    {"TfrmSalesDebDetailReport", "Customer Debts Detail Report", "SalesDebDetailReport", "54", 0,
     "GENERAL-DATE", "forms3.ini", "", "P PDF EXCEL"},
    {"TfrmPurchaseDebDetailReport", "Payables Detail Report", "PurchaseDebDetailReport", "48", 0,
     "GENERAL-DATE", "forms3.ini", "", "P PDF EXCEL"},
    {"TfrmPurchaseDebToPayReport", "Payment Obligation Report", "PaymentObligation", "51", 0, "GENERAL-DATE",
     "forms3.ini", "frmPurchaseDebToPayReport", "P PDF"},
    {"TfrmSalesDebIncomeReport", "Customer Incomings Report", "CustomerIncomings", "55", 1, "GENERAL-PERIOD",
     "forms3.ini", "", "P PDF"},
    {"TfrmPurchaseDebIncomeReport", "Vendor and Tax Account Payments Report", "VendorPayments", "49", 1,
     "GENERAL-PERIOD", "forms3.ini", "", "P PDF"},
    {"TfrmProjectsR", "Projects Summary Report", "PrCCDetailReport", "47", 1, "GENERAL-PERIOD", "forms3.ini",
     "", "P PDF EXCEL"},
    {"TfrmProjectsDetailR", "Projects Detail Report", "PrCCDetailReport", "46", 1, "GENERAL-PERIOD",
     "forms3.ini", "", "P PDF EXCEL"},
    {"TfrmExpencesR", "Cost Centers Summary Report", "PrCCDetailReport", "42", 1, "GENERAL-PERIOD",
     "forms3.ini", "", "P PDF"},
    {"TfrmExpencesDetailR", "Cost Centers Detail Report", "PrCCDetailReport", "41", 1, "GENERAL-PERIOD",
     "forms3.ini", "", "P PDF"},
    {"TfrmExpensesTestR", "Cost Center Summary Monitoring Report", "PrCCDetailReport", "44", 1,
     "GENERAL-PERIOD", "forms3.ini", "", "P PDF"},
    {"TfrmExpensesTestDetailR", "Cost Center Details Monitoring Report", "PrCCDetailReport", "43", 1,
     "GENERAL-PERIOD", "forms3.ini", "", "P PDF"},
};
} // namespace

// The class names in the table begin with a T that callers such as the debt detail window leave
// out, so ReportWindowRow has to match both spellings. The rows are static, so a reference to one
// stays valid until the program ends. In the table, picker mode 0 goes with GENERAL-DATE and mode
// 1 with GENERAL-PERIOD; a new row should keep the two columns in step.
const TReportWindowInfo& ReportsRow(const QString& windowName)
{
    return ReportWindowRow(ReportsRows, windowName);
}

// A new report family needs its call in this list. If its constructor looks up a row through
// ReportsRow, the table needs that row as well.
void RegisterReportWindows()
{
    RegisterAccountR();
    RegisterDayR();
    RegisterRevenueR();
    RegisterDebReports();
    RegisterSalesDebTermReport();
    RegisterUserReports();
    RegisterProfit3();
    RegisterBalance3();
    RegisterBilansiKirjeldus();
    RegisterSalesReports();
    RegisterDimensionReports();
    RegisterCashReportWindows();
    RegisterDebtDetailWindows();
    RegisterAccountStatementWindows();
}

// The order matters: the currency is filled in before the kroon check reads its id. The caller may
// go on only when the result is true; on false the user has already seen the reason.
bool CheckBaseCurrencyPeriod(TfrmReportWindow& window, TDBLookupBox* currency)
{
    TDatabase& db = window.Db();
    const TDateTime from = window.datFrom->Date(), to = window.datTo->Date();
    // A currency chosen by the user is kept. The one filled in here stays in the box, also when a
    // later check refuses the period. Without this step an empty box would reach the kroon check
    // as id 0.
    if (currency->KeyValue().isNull())
        currency->SetKeyValue(LedgerBaseCurrencyId(db, window.Rules, from));
    if (IsKroonReportRefused(db, window.Rules, from, to, currency->KeyValue().toInt())) {
        ShowInMessageWindow(KroonReportRefusedText());
        return false;
    }
    // Where financial years follow the calendar, 1 December to 31 January is refused, although it
    // covers only two months, while January to December passes.
    if (!IsRangeInOnePeriod(db, from, to)) {
        ShowInMessageWindow(window.Translate(QStringLiteral("Period can not exceed financial years")));
        return false;
    }
    return true;
}
