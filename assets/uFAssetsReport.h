#pragma once
// The fixed-asset report's figures: for a period, per asset, its acquisition cost, accumulated
// depreciation and book value at the day before the start and at the end, with what was added,
// written off and depreciated between; and the same summed per asset account. Grouped statements
// build them into the run's own memory tables (the names carry the window's suffix); nothing is
// written to the books.
//
// Depreciation at the start is every run line of runs that start before the period (a run across
// the start counts whole); depreciation of the period is every line of runs lying inside it (a run
// across the end counts nowhere); the depreciation an asset carried in when it started (PRICESTART)
// joins the period it was acquired in, or the start when it was acquired before. An asset written
// off in the period gives its cost and all its depreciation back as disposals. An asset is shown
// under the asset account of its latest run line in the period's last month, else of its latest line
// before the period, else of its latest line inside it.

#include <QDate>
#include <QString>
#include <vector>

class TDatabase;

namespace FAssetsReportText {
inline const char* const Section = "FixedAssetsReport";
inline const char* const Earliest = "The earliest date for this report is";
inline const char* const NoRuns = "There are no amortizations for some of the months in the selected period";
inline const char* const NoData = "No data found for this report";
} // namespace FAssetsReportText

struct TFAssetsReportQuery {
    QDate Start, End;
    bool Estonian = false;      // the euro changeover limits both the period and the assets
    QDate EuroDate{2011, 1, 1}; // the changeover date of the installation's country
    int AccountId = 0;          // the asset's own asset account; 0 for every account
};

enum class TFAssetsReportRefusal {
    None,
    BeforeEuro, // Estonia: the start before the changeover (FAssetsReportText::Earliest and the date)
    NoRuns,     // the end after the end of the latest run, or no run at all
};
TFAssetsReportRefusal CheckFAssetsReport(TDatabase& database, const TFAssetsReportQuery& query);

// The ten amounts of a line, in the order of FAssetsReportAmountColumns.
struct TFAssetsReportAmounts {
    double CostStart = 0;    // alg_soetus_maks
    double Additions = 0;    // per_soetus_maks
    double Disposals = 0;    // per_likv_maks
    double CostEnd = 0;      // lopp_soetus_maks
    double DeprStart = 0;    // alg_kulum
    double DeprPeriod = 0;   // per_kulum
    double DeprDisposed = 0; // likvid_kulum
    double DeprEnd = 0;      // lopp_kulum
    double ValueStart = 0;   // alg_jaak_maks
    double ValueEnd = 0;     // lopp_jaak_maks
};
// The memory tables' names of the ten amounts, in the struct's order.
const std::vector<const char*>& FAssetsReportAmountColumns();

struct TFAssetsReportLine {
    int Id = 0;
    QString Name;
    QDate Purchased;
    int AccountId = 0; // 0: the asset has no run line
    QString AccountCode, AccountName;
    TFAssetsReportAmounts Amounts;
};

struct TFAssetsReportAccount {
    int AccountId = 0;
    QString AccountCode;
    QString AccountInfo; // the code, a blank and the name
    TFAssetsReportAmounts Amounts;
};

// The memory table of a base name ("tmp_fasset_lopp_detailed") for a suffix, as SQL names it.
QString FAssetsReportTable(const QString& base, const QString& suffix);
// Drops every working table of the suffix (at the window's creation and close).
void DropFAssetsReportTables(TDatabase& database, const QString& suffix);

// Builds the working tables of one run from one reading of the books: tmp_fasset1..3, the asset
// lines before (tmp_fasset_vahe_detailed) and after their completion with the account's code and
// name (tmp_fasset_lopp_detailed), and the sums per account (tmp_fasset_summary).
void BuildFAssetsReport(TDatabase& database, const TFAssetsReportQuery& query, const QString& suffix);

// The built lines by account code, asset name and id; the accounts by code.
std::vector<TFAssetsReportLine> FAssetsReportLines(TDatabase& database, const QString& suffix);
std::vector<TFAssetsReportAccount> FAssetsReportAccounts(TDatabase& database, const QString& suffix);
