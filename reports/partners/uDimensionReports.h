#pragma once
// The data of the project and cost-centre reports: the project shares (SPROJECTS and the archived
// SPROJECTS_ARCHIVE) and the cost-centre shares (SEXPENSES) of a period, by project or cost centre
// and account. Every line, total and result is an SQL aggregate.
//
// Projects: a share on a liability or revenue account is income of its amount, one on an asset or
// cost account expense of minus its amount; the result is income less expense. Cost-centre account
// reports: a share of a debit line (its entry's credit in currency 0) is debit of its amount, one of
// a credit line credit of minus its amount. A share is joined to one entry line only, the lowest id
// carrying its FIRSTID, so no share counts twice.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <optional>
#include <vector>

class TDatabase;

// The six windows of the family, in the order of their checks.
enum class TDimensionWindow {
    ProjectSummary,
    ProjectDetail,
    CostCentreSummary,
    CostCentreDetail,
    AccountSummary,
    AccountDetail
};

// A run's refusal, in the window's order of its checks; none when the run may go.
enum class TDimensionRefusal { None, Choice, Order, EuroEra, Archive };
struct TDimensionCheckInput {
    TDateTime From = 0, To = 0;
    int Choice = 0;                // the chosen project, cost centre or account; 0 none
    QString Country;               // the localization's country code
    TDateTime EuroDate = 0;        // "EE": 2011-01-01
    TDateTime LastArchivedEnd = 0; // 0: no archived period
};
TDimensionRefusal DimensionCheck(TDimensionWindow window, const TDimensionCheckInput& input);
// The message of a refusal, untranslated text (the euro-era one is shown as it stands).
QString DimensionRefusalText(TDimensionWindow window, TDimensionRefusal refusal);
// The euro-era message, never translated.
QString DimensionEuroEraText();

// ---- Projects ----------------------------------------------------------------------------------

enum class TProjectType { EndedInPeriod, NotEnded, All };

struct TProjectSummaryRequest {
    TDateTime From = 0, To = 0;
    int ProjectId = 0;
    TProjectType Type = TProjectType::All;
    bool IncludeBalances = false;
    QString BalanceCaption = QStringLiteral("Beginning Balance"); // translated by the window
};

struct TProjectSummaryLine {
    int GroupId = 0;
    QString ProjectName;
    bool Balance = false; // the beginning-balance line (code blank), first in its project
    int AccountId = 0;
    QString Code, AccountName;
    double Tulu = 0, Kulu = 0;
    std::optional<TDateTime> Ended;
    double SummaKokku() const { return Tulu - Kulu; }
};
struct TDimensionTotal {
    int GroupId = 0; // the project or cost centre; 0 for the grand total
    int AccountId = 0;
    double Tulu = 0, Kulu = 0, Amount = 0, Debit = 0, Credit = 0;
};
struct TProjectSummary {
    std::vector<TProjectSummaryLine> Lines; // by project name, balance first, account code
    std::vector<TDimensionTotal> Projects;  // per project
    TDimensionTotal Grand;
    bool GrandShown = true; // false with a project chosen
};
TProjectSummary ComputeProjectSummary(TDatabase& db, const TProjectSummaryRequest& request);
// The type line of the page header: "Ended in period", "", "All projects", "Projects not ended in
// period" (untranslated).
QString ProjectTypeLine(TProjectType type, bool projectChosen);

struct TDimensionDetailLine {
    int Id = 0; // the share
    int GroupId = 0;
    QString GroupName;
    int AccountId = 0;
    QString Code, AccountName;
    TDateTime DocDate = 0;
    QString DocNo, CustomerVendor, Description;
    QString BatchInfo; // projects: "GL-12" of the share's entry line in a batch of the period
    double Amount = 0;
};
struct TDimensionDetail {
    std::vector<TDimensionDetailLine> Lines; // by account code, group name, date, document number
    std::vector<TDimensionTotal> Groups;     // per project or cost centre
    std::vector<TDimensionTotal> Accounts;   // per project or cost centre and account
};
struct TDimensionRequest {
    TDateTime From = 0, To = 0;
    int Choice = 0; // 0: all
};
TDimensionDetail ComputeProjectDetail(TDatabase& db, const TDimensionRequest& request);

// ---- Cost centres ------------------------------------------------------------------------------

struct TCostCentreSummaryLine {
    int GroupId = 0;
    QString ProjectName; // the cost centre's name
    int AccountId = 0;
    QString AccountName, Code;
    double TotalSum = 0;
};
struct TCostCentreSummary {
    std::vector<TCostCentreSummaryLine> Lines; // by cost-centre name, account code
    std::vector<TDimensionTotal> Centres;
    TDimensionTotal Grand; // printed whether or not a cost centre is chosen
};
TCostCentreSummary ComputeCostCentreSummary(TDatabase& db, const TDimensionRequest& request);
TDimensionDetail ComputeCostCentreDetail(TDatabase& db, const TDimensionRequest& request);

// ---- Cost-centre account reports ---------------------------------------------------------------

struct TAccountShareLine {
    int Id = 0; // the share; in the summary the last share of the line
    int GroupId = 0;
    int AccountId = 0;
    QString ExpenseName, AccountName, AccountCode, Description;
    TDateTime DocDate = 0;
    QString DocNo, CustomerVendor;
    double Debit = 0, Credit = 0;
    double Result() const { return Debit - Credit; }
};
struct TAccountShares {
    // Summary: one line per account and cost centre; detail: one per share.
    std::vector<TAccountShareLine> Lines;
    std::vector<TDimensionTotal> Accounts; // per account
    std::vector<TDimensionTotal> Centres;  // per account and cost centre (detail footers)
    TDimensionTotal Grand;
};
// accountId 0 or 1: all accounts.
TAccountShares ComputeAccountShares(TDatabase& db, const TDimensionRequest& request, bool detail);
