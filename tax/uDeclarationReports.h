#pragma once
// The printouts of an Estonian/Finnish VAT declaration, as data the layouts print:
// - the Reports menu's rules (which items show and which are enabled);
// - the line report (the saved lines in display order);
// - the monitoring reports: the formula method lists the journal entries of the accounts the line
//   formulas name, the definition method runs the definition's report scripts into
//   memory.KDRepDetails (and memory.KDRepAccountDetails when a line gives its account list);
// - the EU sales declaration in its four versions;
// - the official form: the text of each place on a page, the page image files and page browsing.
//
// Account lists reach a statement only as whole numbers rebuilt by the program, account codes only
// as bound values, and a page image only from inside the definition folder.

#include "platform/rtl/uDateTime.h"
#include "tax/uDeclarationDefinitions.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class TDatabase;

// ---- The Reports menu ----
struct TDeclarationReportMenu {
    bool ReportVisible = false;
    bool DeclarationVisible = true;
    bool EuEnabled = false;
};
// As the menu opens: "Report" for FI always, elsewhere when not the definition method (CALCMETHOD
// 2); "Declaration" hidden for FI; "EU Transactions Declaration" enabled for FI, for EE from 2011
// or when the begin month ends a quarter, and left as it was (euEnabledBefore) elsewhere.
TDeclarationReportMenu DeclarationReportMenu(const QString& country, int calcMethod, TDateTime begin,
                                             bool euEnabledBefore);

// ---- The line report ----
struct TDeclarationLineRow {
    QString LineNo, Description, Total; // Total as stored
};
std::vector<TDeclarationLineRow> ReadDeclarationLineReport(TDatabase& db, int declarationId);

// ---- The monitoring report of the formula method ----
// The account codes the formulas' account tokens name, each once, in the order first met.
QStringList MonitoringAccountCodes(TDatabase& db, const QStringList& formulas, TDateTime begin, TDateTime end,
                                   int closingBatchId);

struct TMonitoringEntry {
    QString BatchCode, AccountCode, AccountName, Document, Memo;
    TDateTime Date = 0;
    double Debit = 0, Credit = 0;
};
// The entries of the period (both ends included) on the accounts, without the closing batch,
// ordered by account code, batch code, date and document. No codes: no entries.
std::vector<TMonitoringEntry> ReadMonitoringEntries(TDatabase& db, const QStringList& accountCodes,
                                                    TDateTime begin, TDateTime end, int closingBatchId);

// ---- The monitoring report of the definition method ----
struct TReportAccountLine {
    QString LineNo;
    int Condition1 = 0;
    QString AccountIdList;
};
struct TFilledReportAccounts {
    QString Script;
    bool AnyList = false; // a line gave its account list: the script is to run
};
// "#BEGINDATE#"/"#ENDDATE#" and, per line, "#LINE" + LINENO with "." as "_" + "#": the line's account
// list (rebuilt from its whole numbers) when CONDITION1 is 1 and the list holds one, else "-1"; a
// placeholder no line of the declaration names also becomes "-1".
TFilledReportAccounts FillReportAccountsScript(const QString& script, TDateTime begin, TDateTime end,
                                               const std::vector<TReportAccountLine>& lines);

struct TDefinitionMonitoringRow {
    QString Code, Date, Document, Memo;
    // summa1, summa2, summa3, summa5, summa6, summa8 (printed as lines 1, 2, 6, 3, 8, 5)
    std::array<double, 6> Sums{};
};
struct TDefinitionMonitoring {
    std::vector<TDefinitionMonitoringRow> Rows;
    bool AccountDetails = false; // memory.KDRepAccountDetails was made and read
};
// Runs the definition's details, report-accounts and report scripts and reads the rows ordered by
// kood, kuupaev, dokument. No definition: no rows.
TDefinitionMonitoring RunDefinitionMonitoring(TDatabase& db,
                                              const std::optional<TDeclarationDefinitionRow>& definition,
                                              TDateTime begin, TDateTime end, int baseCurrencyId,
                                              const std::vector<TReportAccountLine>& lines);
// After the screen report all three memory tables go; after the printer or PDF only KDDetails.
void DropDefinitionMonitoringTables(TDatabase& db, bool afterScreen);

// ---- The EU sales declaration ----
enum class TEuSalesVersion { None, Estonia2004, Estonia2010, Estonia2011, Finland };
// The menu's version; the printer twin takes the 2010 version for every EE begin from 2010 on.
TEuSalesVersion ChooseEuSalesVersion(const QString& country, TDateTime begin, bool printerTwin = false);

struct TEuSalesPeriod {
    TDateTime From = 0, To = 0;
    QString Text;
};
// The invoice dates the report covers and its period text. The Estonian versions before 2011 take
// the calendar quarter of the end date when it ends a quarter; otherwise the declaration's own
// period. The newer versions take the begin and end texts joined by " - ".
TEuSalesPeriod EuSalesPeriod(TEuSalesVersion version, TDateTime begin, TDateTime end,
                             const QString& beginText, const QString& endText);

struct TEuSalesInput {
    TEuSalesVersion Version = TEuSalesVersion::None;
    TDateTime Begin = 0, End = 0;
    TDateTime EuroDate = 0;
    int HomeCountryId = 0; // "company-country_id"
};
struct TEuSalesRow {
    QString Country, VatNumber;
    int Code = 0;                                   // FI only: 0 goods, 3 triangular goods, 4 services
    double Goods = 0, Triangular = 0, Services = 0; // EE
    double Sum = 0;                                 // FI
};
// The rows by country and VAT number (FI also by code), ordered by them.
std::vector<TEuSalesRow> ComputeEuSales(TDatabase& db, const TEuSalesInput& input);
// "company-country_id": a value that is not a whole number counts as 0.
int EuHomeCountryId(const QString& setting);

// ---- The official form ----
// The stored total as printed: from the euro date on, "125" -> "125,00" and "12,5" -> "12,50" with
// the separator; before it, unchanged. Empty stays empty.
QString PadDecimals(const QString& total, TDateTime begin, TDateTime euroDate, QChar separator);
QString EstonianMonthName(int month);
// Whether a line amount v prints under a place's CONDITION.
bool FormConditionPrints(int condition, double v);

struct TFormContext {
    TDateTime Begin = 0, End = 0, EuroDate = 0;
    QChar Separator = QLatin1Char(',');
    // The TOTALSUM of the saved line; none when the declaration has no such line.
    std::function<std::optional<QString>(const QString& lineNo)> LineTotal;
    // A user setting; none when there is no such setting.
    std::function<std::optional<QString>(const QString& name)> Setting;
};
// The text of one place: X (line amount under its condition), S, S1..S99, AA, MM, YY; else empty.
QString FormPositionText(const TDefinitionPosition& position, const TFormContext& context);

struct TFormPlacement {
    double Left = 0, Top = 0; // inches
    QString Text;
    bool RightAligned = false;
};
// The places of one page of a form (POSITIONS rows whose UID is the form), in table order.
std::vector<TFormPlacement> FormPagePlacements(const std::vector<TDefinitionPosition>& positions, int formId,
                                               int page, const TFormContext& context);

struct TOfficialForm {
    int Id = 0;
    QStringList Pages; // image files, page 1 first
    bool Found() const { return Id > 0 && !Pages.isEmpty(); }
};
// The first definition of the kind covering the period, and its pages.
TOfficialForm FindOfficialForm(TDatabase& definitions, const QString& kindName, TDateTime begin,
                               TDateTime end);
// The image path of a page inside the definition folder; empty for a name that leaves it.
QString FormPageImagePath(const QString& formsFolder, const QString& fileName);

// The page viewer's state: "<" off on page 1, ">" off on the last page, the label "n/m".
struct TFormPager {
    int Page = 1;
    int Count = 0;
    bool PrevEnabled() const { return Page > 1; }
    bool NextEnabled() const { return Page < Count; }
    bool ButtonsVisible() const { return Count >= 2; }
    QString Label() const;
    void Next();
    void Prev();
};
