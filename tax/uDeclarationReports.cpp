/*
 * Builds the data of the declaration reports: the line listing, the monitoring reports of the
 * formula and the definition method, the EU sales declaration and the filled pages of the official
 * form. The functions hold no state between calls and hand back plain rows, texts and positions.
 * ComputeEuSales takes its date range from EuSalesPeriod, and FormPagePlacements gets each text
 * from FormPositionText, which applies the print condition and pads decimals.
 * RunDefinitionMonitoring runs the definition's scripts and reads the tables they leave in the
 * memory database, so DropDefinitionMonitoringTables has to come after it, once those tables are
 * no longer needed.
 */
#include "tax/uDeclarationReports.h"

#include "platform/db/uDatabase.h"
#include "platform/rtl/uConvert.h"
#include "platform/rtl/uDateTime.h"
#include "platform/rtl/uFormat.h"
#include "platform/rtl/uMath.h"
#include "tax/uDeclarationCompute.h"
#include "tax/uDeclarationFormula.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QVariant>
#include <cmath>
#include <tuple>

namespace {

// Query parameters and script placeholders take the date in this form; cutting to ten characters
// drops a time part, so a period end with a time still compares as a plain day.
QString DeclRepSqlDate(TDateTime date)
{
    return DateToIsoText(date).left(10);
}

// Accepts a date, a date with time or ISO text, since a column's type depends on the engine. The
// time part is dropped in each case, and 0 stands for a value that can't be read as a date.
TDateTime DeclRepVariantDate(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate)
        return QDateToDate(value.toDate());
    if (value.typeId() == QMetaType::QDateTime)
        return DateOf(QDateTimeToDateTime(value.toDateTime()));
    TDateTime result = 0;
    const QString text = value.toString().trimmed();
    if (TryIsoTextToDateTime(text.left(10), result))
        return result;
    return 0;
}

// A date column as text the way the report prints it: yyyy-mm-dd whatever the engine hands back.
QString DeclRepDateText(const QVariant& value)
{
    if (value.isNull())
        return {};
    // Text that isn't a date is shown as stored instead of being lost, because 0 from the parser
    // means unreadable and not a day to print.
    const TDateTime date = DeclRepVariantDate(value);
    return date != 0 ? DeclRepSqlDate(date) : value.toString();
}

bool DeclRepIsCountry(const QString& country, const char* code)
{
    return country.compare(QLatin1String(code), Qt::CaseInsensitive) == 0;
}

// Whole units, halves away from zero (the database's rounding to no decimals).
double DeclRepWhole(double value)
{
    // The second argument is the rounding unit, so 1 gives whole units: 10.5 becomes 11 and -10.5
    // becomes -11.
    return RoundMoney(value, 1);
}

// A stored TOTALSUM as a number: the locale's separator or a point.
double DeclRepTotalValue(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The point form is tried first, so "12,50" and "12.50" both give 12.5. Only when that fails
    // is the original text read by the runtime's own conversion, and text that it can't read
    // either counts as 0.
    return ok ? v : StrToFloatDef(text, 0);
}

} // namespace

// ---- The Reports menu ----

TDeclarationReportMenu DeclarationReportMenu(const QString& country, int calcMethod, TDateTime begin,
                                             bool euEnabledBefore)
{
    TDeclarationReportMenu menu;
    const bool finland = DeclRepIsCountry(country, "FI");
    // Calculation method 2 hides the line report except in Finland, where it is shown whatever the
    // method is.
    menu.ReportVisible = finland || calcMethod != 2;
    menu.DeclarationVisible = !finland;
    if (finland)
        menu.EuEnabled = true;
    else if (DeclRepIsCountry(country, "EE")) {
        // Before 2011 the Estonian EU report is offered only when the period begins in the last
        // month of a quarter: a begin of 1 March 2010 enables it, 1 February 2010 doesn't. From 1
        // January 2011 on the month no longer matters.
        const int month = MonthOf(begin);
        menu.EuEnabled =
            begin >= EncodeDate(2011, 1, 1) || month == 3 || month == 6 || month == 9 || month == 12;
    } else
        menu.EuEnabled = euEnabledBefore;
    return menu;
}

// ---- The line report ----

std::vector<TDeclarationLineRow> ReadDeclarationLineReport(TDatabase& db, int declarationId)
{
    std::vector<TDeclarationLineRow> rows;
    // The order comes from HIDENLINENO and not from the printed LINENO; ID settles lines that
    // share the same number, so the listing stays stable.
    for (const QVariantList& r :
         db.ExecuteRows(QStringLiteral("SELECT LINENO, DESCRIPTION, TOTALSUM FROM TAXDECLARATION_DETAILS "
                                       "WHERE PARENTID = ? ORDER BY HIDENLINENO, ID"),
                        {declarationId}))
        rows.push_back(
            {r.value(0).toString().trimmed(), r.value(1).toString(), r.value(2).toString().trimmed()});
    return rows;
}

// ---- The monitoring report of the formula method ----

QStringList MonitoringAccountCodes(TDatabase& db, const QStringList& formulas, TDateTime begin, TDateTime end,
                                   int closingBatchId)
{
    // The formulas are expanded only for their side effect: the expansion adds the accounts it
    // meets to this list, and its result is not used. The context keeps a pointer to the list, so
    // the list must outlive the loop.
    QStringList collected;
    TDeclarationFormulaContext context;
    context.Begin = begin;
    context.End = end;
    context.ClosingBatchId = closingBatchId;
    context.CollectedAccounts = &collected;
    // Totals of other lines play no part in finding accounts, so a line reference gets an empty
    // text and a line that isn't found is passed over silently.
    context.LineTotal = [](const QString&) -> std::optional<QString> { return QString(); };
    context.LineNotFound = [](const QString&) {};
    for (const QString& formula : formulas)
        if (!formula.trimmed().isEmpty())
            ExpandDeclarationFormula(db, formula, context);
    // The codes form one disjunction: an account named twice is listed once.
    QStringList codes;
    // The set answers whether a code was seen while the list keeps the order of first appearance.
    // With " 2310", "2310" and "1200" collected, the result is "2310", "1200".
    QSet<QString> seen;
    for (const QString& code : collected) {
        const QString c = code.trimmed();
        if (!c.isEmpty() && !seen.contains(c)) {
            seen.insert(c);
            codes << c;
        }
    }
    return codes;
}

// Lists the ledger entries behind the given accounts within the period, both end days included.
// The codes are matched exactly, one parameter for each, and a closing batch id of 0 or less
// leaves no batch out.
std::vector<TMonitoringEntry> ReadMonitoringEntries(TDatabase& db, const QStringList& accountCodes,
                                                    TDateTime begin, TDateTime end, int closingBatchId)
{
    std::vector<TMonitoringEntry> entries;
    // Without any account token there is nothing to check: an empty report.
    if (accountCodes.isEmpty())
        return entries;
    // The order of this list must follow the question marks in the statement: begin, end, closing
    // batch, then the account codes. The batch id is needed twice there, and its second copy is
    // put in below.
    QVariantList params{DeclRepSqlDate(begin), DeclRepSqlDate(end), closingBatchId > 0 ? closingBatchId : 0};
    QStringList marks;
    for (const QString& code : accountCodes) {
        marks << QStringLiteral("?");
        params << code;
    }
    const QString sql =
        QStringLiteral(
            "SELECT c.CODE, a.CODE, a.NAME, b.DOCUMENT, b.DATE, e.DEBIT, e.CREDIT, e.MEMO "
            "FROM ENTRIES e JOIN BATCHES b ON b.ID = e.BATCHID JOIN ACCOUNTS a ON a.ID = e.ACCOUNTID "
            "LEFT JOIN BATCHCODES c ON c.ID = b.BATCHCODEID "
            "WHERE b.DATE >= ? AND b.DATE <= ? AND (? = 0 OR b.ID <> ?) AND a.CODE IN (%1) "
            "ORDER BY a.CODE, c.CODE, b.DATE, b.DOCUMENT, e.NR")
            .arg(marks.join(QLatin1Char(',')));
    // The batch id stands in both "? = 0" and "b.ID <> ?", so it is repeated at index 3, ahead of
    // the codes. For two codes the list becomes begin, end, id, id, code1, code2, matching the six
    // marks.
    params.insert(3, params.at(2));
    for (const QVariantList& r : db.ExecuteRows(sql, params)) {
        TMonitoringEntry e;
        e.BatchCode = r.value(0).toString().trimmed();
        e.AccountCode = r.value(1).toString().trimmed();
        e.AccountName = r.value(2).toString();
        e.Document = r.value(3).toString().trimmed();
        e.Date = DeclRepVariantDate(r.value(4));
        e.Debit = r.value(5).toDouble();
        e.Credit = r.value(6).toDouble();
        e.Memo = r.value(7).toString();
        entries.push_back(e);
    }
    return entries;
}

// ---- The monitoring report of the definition method ----

TFilledReportAccounts FillReportAccountsScript(const QString& script, TDateTime begin, TDateTime end,
                                               const std::vector<TReportAccountLine>& lines)
{
    TFilledReportAccounts filled;
    QString text = script;
    text.replace(QLatin1String("#BEGINDATE#"), DeclRepSqlDate(begin));
    text.replace(QLatin1String("#ENDDATE#"), DeclRepSqlDate(end));
    for (const TReportAccountLine& line : lines) {
        // Script placeholders write a sub-line with an underscore, so line "4.1" fills #LINE4_1#.
        QString lineNo = line.LineNo.trimmed();
        lineNo.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString placeholder = QStringLiteral("#LINE") + lineNo + QLatin1Char('#');
        // Only numbers the program rebuilt reach the script, never the stored text itself.
        const std::vector<int> ids = ParseAccountIdList(line.AccountIdList);
        // -1 serves as the list that matches no account, which keeps the script's statement valid
        // where an empty list would not be. A line gives its accounts only with Condition1 equal
        // to 1 and at least one id that parses.
        QString value = QStringLiteral("-1");
        if (line.Condition1 == 1 && !ids.empty()) {
            value = JoinAccountIdList(ids);
            filled.AnyList = true;
        }
        text.replace(placeholder, value);
    }
    // A placeholder of a line this declaration does not have gives no accounts either.
    static const QRegularExpression leftOver(QStringLiteral("#LINE[0-9A-Za-z_]*#"));
    // This has to run after the loop, or it would blank the placeholders the loop still has to
    // fill.
    text.replace(leftOver, QStringLiteral("-1"));
    filled.Script = text;
    return filled;
}

// Runs up to three scripts of one definition in a fixed order, details, accounts, report, and then
// reads the rows they left in memory tables. Without a definition, or when the scripts leave no
// KDRepDetails, the row list is empty. The memory tables stay behind for the caller to drop.
TDefinitionMonitoring RunDefinitionMonitoring(TDatabase& db,
                                              const std::optional<TDeclarationDefinitionRow>& definition,
                                              TDateTime begin, TDateTime end, int baseCurrencyId,
                                              const std::vector<TReportAccountLine>& lines)
{
    TDefinitionMonitoring result;
    if (!definition)
        return result;
    // Every script is checked before any statement of it runs.
    const QStringList details =
        CheckedDefinitionScript(FillDefinitionPlaceholders(definition->Details, begin, end, baseCurrencyId));
    const QStringList report =
        CheckedDefinitionScript(FillDefinitionPlaceholders(definition->Report, begin, end, baseCurrencyId));
    QStringList accounts;
    if (!definition->ReportAccounts.trimmed().isEmpty()) {
        const TFilledReportAccounts filled =
            FillReportAccountsScript(definition->ReportAccounts, begin, end, lines);
        // When no line supplied an account list, the accounts script would only look for -1, so it
        // is neither checked nor run and AccountDetails stays false.
        if (filled.AnyList)
            accounts = CheckedDefinitionScript(filled.Script);
    }
    for (const QString& statement : details)
        db.Execute(statement);
    for (const QString& statement : accounts)
        db.Execute(statement);
    result.AccountDetails = !accounts.isEmpty();
    for (const QString& statement : report)
        db.Execute(statement);
    if (!db.TableExists(QStringLiteral("memory.KDRepDetails")))
        return result;
    // Both halves of the union and the reading loop below rely on this column order, so a change
    // here has to be carried through to the ORDER BY and to the indexes.
    const QString columns = QStringLiteral("kood, kuupaev, dokument, viide, summa1, summa2, summa3, summa5, "
                                           "summa6, summa8");
    QString sql = QStringLiteral("SELECT %1 FROM memory.KDRepDetails").arg(columns);
    // The flag ends up true only if the accounts script ran and its table exists too; otherwise
    // the else branch resets it, so the report knows that no account rows were added. UNION ALL
    // keeps rows that are alike in both tables.
    if (result.AccountDetails && db.TableExists(QStringLiteral("memory.KDRepAccountDetails")))
        sql += QStringLiteral(" UNION ALL SELECT %1 FROM memory.KDRepAccountDetails").arg(columns);
    else
        result.AccountDetails = false;
    // Rows alike in those keep one order on both engines.
    sql = QStringLiteral(
              "SELECT * FROM (%1) r ORDER BY kood, kuupaev, dokument, viide, summa1, summa2, summa3, "
              "summa5, summa6, summa8")
              .arg(sql);
    for (const QVariantList& r : db.ExecuteRows(sql)) {
        TDefinitionMonitoringRow row;
        row.Code = r.value(0).toString().trimmed();
        row.Date = DeclRepDateText(r.value(1));
        row.Document = r.value(2).toString().trimmed();
        row.Memo = r.value(3).toString();
        // The six amounts follow the four leading columns, so Sums holds summa1, summa2, summa3,
        // summa5, summa6 and summa8 at indexes 0 to 5; summa5 is therefore Sums[3].
        for (int i = 0; i < 6; ++i)
            row.Sums[std::size_t(i)] = r.value(4 + i).toDouble();
        result.Rows.push_back(row);
    }
    return result;
}

// KDDetails is dropped in either case; the two report tables go only when afterScreen is set.
// Tables that a script didn't create do no harm, as each drop is conditional on existence.
void DropDefinitionMonitoringTables(TDatabase& db, bool afterScreen)
{
    QStringList tables{QStringLiteral("KDDetails")};
    if (afterScreen)
        tables << QStringLiteral("KDRepDetails") << QStringLiteral("KDRepAccountDetails");
    for (const QString& t : tables)
        db.Execute(QStringLiteral("DROP TABLE IF EXISTS memory.") + t);
}

// ---- The EU sales declaration ----

TEuSalesVersion ChooseEuSalesVersion(const QString& country, TDateTime begin, bool printerTwin)
{
    // The begin date picks the Estonian version: before 2010 the 2004 one, during 2010 the 2010
    // one, and from 2011 on the 2011 one unless printerTwin is set, which keeps the 2010 version.
    // Countries other than Finland and Estonia have none.
    if (DeclRepIsCountry(country, "FI"))
        return TEuSalesVersion::Finland;
    if (!DeclRepIsCountry(country, "EE"))
        return TEuSalesVersion::None;
    if (begin < EncodeDate(2010, 1, 1))
        return TEuSalesVersion::Estonia2004;
    if (printerTwin || begin < EncodeDate(2011, 1, 1))
        return TEuSalesVersion::Estonia2010;
    return TEuSalesVersion::Estonia2011;
}

// The two older Estonian versions report a whole quarter when the period ends in a quarter's last
// month, while the other versions take the period as given. The caller's two texts are used only
// by those other versions.
TEuSalesPeriod EuSalesPeriod(TEuSalesVersion version, TDateTime begin, TDateTime end,
                             const QString& beginText, const QString& endText)
{
    TEuSalesPeriod period;
    if (version == TEuSalesVersion::Estonia2004 || version == TEuSalesVersion::Estonia2010) {
        const int month = MonthOf(end);
        // Months 3, 6, 9 and 12 end a quarter. An end of 30 June 2010 gives month 6, so From is 1
        // April, To is the end of June, and the period's own begin isn't used.
        if (month % 3 == 0) {
            const int year = YearOf(end);
            period.From = EncodeDate(year, month - 2, 1);
            period.To = EndOfTheMonth(EncodeDate(year, month, 1));
            // The first returns under the EU rules are from May 2004.
            if (version == TEuSalesVersion::Estonia2004 && period.From < EncodeDate(2004, 5, 1))
                period.From = EncodeDate(2004, 5, 1);
            // The heading is built from the quarter's first day, not from From: for the second
            // quarter of 2004 the text begins with 01.04.2004 while the invoices are taken from 1
            // May.
            period.Text = FormatDateTime(QStringLiteral("dd.mm.yyyy"), EncodeDate(year, month - 2, 1)) +
                          QStringLiteral(" - ") + FormatDateTime(QStringLiteral("dd.mm.yyyy"), period.To);
            return period;
        }
        // A period that does not end a quarter is reported for itself, not for every invoice ever.
        period.From = begin;
        period.To = end;
        period.Text = FormatDateTime(QStringLiteral("dd.mm.yyyy"), begin) + QStringLiteral(" - ") +
                      FormatDateTime(QStringLiteral("dd.mm.yyyy"), end);
        return period;
    }
    period.From = begin;
    period.To = end;
    period.Text = beginText + QStringLiteral(" - ") + endText;
    return period;
}

// A setting that isn't a whole number gives 0, in which case ComputeEuSales excludes no country
// but one whose id is 0.
int EuHomeCountryId(const QString& setting)
{
    bool ok = false;
    const int id = setting.trimmed().toInt(&ok);
    return ok ? id : 0;
}

// Sums invoice lines per partner country and VAT number, for Finland per code as well. The version
// decides the invoice filter, the direction of the currency conversion and the moment of rounding,
// so a change for one version must be checked against the others.
std::vector<TEuSalesRow> ComputeEuSales(TDatabase& db, const TEuSalesInput& input)
{
    std::vector<TEuSalesRow> rows;
    if (input.Version == TEuSalesVersion::None)
        return rows;
    // The display texts may be empty here because only From and To are read from the result.
    const TEuSalesPeriod period = EuSalesPeriod(input.Version, input.Begin, input.End, {}, {});
    const bool oldest = input.Version == TEuSalesVersion::Estonia2004;
    const bool zeroRateOnly =
        input.Version == TEuSalesVersion::Estonia2011 || input.Version == TEuSalesVersion::Finland;
    QString sql = QStringLiteral(
        "SELECT c.CODE, k.VATREG, d.LSUM, i.CURRENCYRATE, i.DELIVERYTYPEID, d.ARTICLETYPEID, a.TYPEID "
        "FROM INVOICEDETAILS d JOIN INVOICES i ON i.ID = d.INVOICEID "
        "JOIN CONTACTS k ON k.AutoInc = i.PARTNERID JOIN COMBO c ON c.Autoinc = k.Country_id "
        "LEFT JOIN ARTICLES a ON a.ID = d.ARTICLEID LEFT JOIN TAXES t ON t.ID = d.TAXID "
        "WHERE c.ValueFloat = 1 AND c.Autoinc <> ? AND i.TRANSDATE >= ? AND i.TRANSDATE <= ?");
    // The joins to articles and taxes keep lines that have neither, but these added conditions
    // fail on NULL. The 2004 version therefore skips lines without an article, and the zero-rate
    // versions skip lines without a tax.
    if (oldest)
        sql += QStringLiteral(" AND a.TYPEID IN (1, 3)");
    if (zeroRateOnly)
        sql += QStringLiteral(" AND t.TAX = 0 AND t.TAXTYPEID = 1");
    // The 2011 version divides from the euro date on; the older ones multiply by the rate.
    const bool divide = input.Version == TEuSalesVersion::Finland ||
                        (input.Version == TEuSalesVersion::Estonia2011 && input.Begin >= input.EuroDate);
    using TEuKey = std::tuple<QString, QString, int>;
    // The map sorts by country, VAT number and code, and the result keeps that order whatever
    // order the engine returns the lines in.
    QMap<TEuKey, TEuSalesRow> groups;
    for (const QVariantList& r :
         db.ExecuteRows(sql, {input.HomeCountryId, DeclRepSqlDate(period.From), DeclRepSqlDate(period.To)})) {
        const QString country = r.value(0).toString().trimmed();
        const QString vat = r.value(1).toString().trimmed();
        double rate = r.value(3).toDouble();
        if (r.value(3).isNull() || rate == 0)
            rate = 1; // a missing rate is the base currency's, not a division by zero
        const double lsum = r.value(2).toDouble();
        // With a line sum of 100 and a rate of 2, dividing gives 50 and multiplying gives 200, so
        // the choice of branch matters for each invoice not in the base currency.
        const double amount = divide ? lsum / rate : lsum * rate;
        const bool triangular = r.value(4).toInt() == 1;
        const int itemType = r.value(5).toInt();
        const bool services = itemType == 2;
        const bool goods = itemType == 1 || itemType == 3;
        if (input.Version == TEuSalesVersion::Finland) {
            // Code 0 is the plain line, 3 a triangular one and 4 services. Services win over the
            // triangular mark, so a line with both gets 4 and never 7.
            const int code = (triangular && !services ? 3 : 0) + (services ? 4 : 0);
            TEuSalesRow& row = groups[{country, vat, code}];
            row.Country = country;
            row.VatNumber = vat;
            row.Code = code;
            // Each line is rounded before it is added, and the running sum is rounded again so
            // that binary fractions don't build up over many lines.
            row.Sum = RoundMoney(row.Sum + RoundMoney(amount));
            continue;
        }
        TEuSalesRow& row = groups[{country, vat, 0}];
        row.Country = country;
        row.VatNumber = vat;
        if (oldest) {
            row.Goods += triangular ? 0 : amount;
            row.Triangular += triangular ? amount : 0;
        } else {
            // A triangular line goes to Triangular alone, whatever its item type, so no amount is
            // counted twice. A line that is neither triangular nor of item type 1, 2 or 3 adds
            // nothing, though its partner still gets a row.
            const double g = !triangular && goods ? amount : 0;
            const double tr = triangular ? amount : 0;
            const double s = !triangular && services ? amount : 0;
            // 2010 rounds each line, 2011 the sums.
            const bool perLine = input.Version == TEuSalesVersion::Estonia2010;
            // Two lines of 10.40 show the difference: rounded one by one they make 20, rounded as
            // a sum 20.80 becomes 21.
            row.Goods += perLine ? DeclRepWhole(g) : g;
            row.Triangular += perLine ? DeclRepWhole(tr) : tr;
            row.Services += perLine ? DeclRepWhole(s) : s;
        }
    }
    // The row is taken by copy because it is rounded here. For the 2010 version the sums are
    // already whole, so this rounding leaves them unchanged.
    for (TEuSalesRow row : groups) {
        if (input.Version != TEuSalesVersion::Finland) {
            row.Goods = DeclRepWhole(row.Goods);
            row.Triangular = DeclRepWhole(row.Triangular);
            row.Services = DeclRepWhole(row.Services);
        }
        rows.push_back(row);
    }
    return rows;
}

// ---- The official form ----

QString PadDecimals(const QString& total, TDateTime begin, TDateTime euroDate, QChar separator)
{
    // Only totals of periods from the euro date on are padded. With a comma as separator "12"
    // becomes "12,00" and "12,5" becomes "12,50", while two or more decimals stay as they are;
    // nothing is cut or rounded.
    if (total.isEmpty() || begin < euroDate)
        return total;
    const int at = total.indexOf(separator);
    if (at < 0)
        return total + separator + QStringLiteral("00");
    if (total.size() - at - 1 == 1)
        return total + QLatin1Char('0');
    return total;
}

QString EstonianMonthName(int month)
{
    static const char* const names[] = {"Jaanuar",   "Veebruar", "Märts",    "Aprill",
                                        "Mai",       "Juuni",    "Juuli",    "August",
                                        "September", "Oktoober", "November", "Detsember"};
    if (month < 1 || month > 12)
        return {};
    // The names hold letters outside ASCII, so they have to be read as UTF-8. Month 1 is at index
    // 0, and the check above keeps the index within the table.
    return QString::fromUtf8(names[month - 1]);
}

// 0 and 1 print any value, 2 only a value other than zero, 3 only a positive and 4 only a negative
// one. An unknown condition prints nothing.
bool FormConditionPrints(int condition, double v)
{
    switch (condition) {
    case 0:
    case 1:
        return true;
    case 2:
        return v != 0;
    case 3:
        return v > 0;
    case 4:
        return v < 0;
    default:
        return false;
    }
}

// Turns one position of the form into its text by type: a line total, a setting, one character of
// a setting, the company address, or the month or year of the period end. An unknown type, a
// missing callback or a missing value gives an empty text.
QString FormPositionText(const TDefinitionPosition& position, const TFormContext& context)
{
    const QString type = position.TypeId.trimmed().toUpper();
    const QString name = position.LineNo.trimmed();
    auto setting = [&](const QString& key) -> QString {
        if (!context.Setting)
            return {};
        return context.Setting(key).value_or(QString());
    };
    if (type == QLatin1String("X")) {
        if (!context.LineTotal)
            return {};
        const std::optional<QString> total = context.LineTotal(name);
        if (!total || total->trimmed().isEmpty())
            return {};
        const QString text = total->trimmed();
        // The condition is tested on the numeric value, but the stored text is what gets printed,
        // so its own formatting survives. A total that can't be read counts as 0 and passes only
        // conditions 0 and 1.
        if (!FormConditionPrints(position.Condition, DeclRepTotalValue(text)))
            return {};
        return PadDecimals(text, context.Begin, context.EuroDate, context.Separator);
    }
    if (type == QLatin1String("S"))
        return setting(name);
    // S followed by one or two digits picks a single character, counted from 1, for forms with one
    // box per character. With the setting "EE12", S3 gives "1" and S5 gives nothing.
    if (type.size() >= 2 && type.size() <= 3 && type.startsWith(QLatin1Char('S'))) {
        bool ok = false;
        const int n = type.mid(1).toInt(&ok);
        if (!ok || n < 1)
            return {};
        const QString value = setting(name);
        return n <= value.size() ? QString(value.at(n - 1)) : QString();
    }
    if (type == QLatin1String("AA"))
        return setting(QStringLiteral("company-address")) + QStringLiteral("  ") +
               setting(QStringLiteral("company-city")) + QStringLiteral("  ") +
               setting(QStringLiteral("company-index"));
    if (type == QLatin1String("MM"))
        return EstonianMonthName(MonthOf(context.End));
    if (type == QLatin1String("YY"))
        return QString::number(YearOf(context.End));
    return {};
}

std::vector<TFormPlacement> FormPagePlacements(const std::vector<TDefinitionPosition>& positions, int formId,
                                               int page, const TFormContext& context)
{
    std::vector<TFormPlacement> placements;
    for (const TDefinitionPosition& p : positions) {
        if (p.Uid != formId || p.Page != page)
            continue;
        // A position with an empty text still gets its placement, so the result has one entry for
        // each position of the page.
        const QString text = FormPositionText(p, context);
        placements.push_back(
            {p.Left, p.Top, text, p.TypeId.trimmed().compare(QLatin1String("X"), Qt::CaseInsensitive) == 0});
    }
    return placements;
}

// Takes the first definition of that name whose validity covers the whole period, both ends
// included, and collects its page file names without the blank ones. The id keeps its default when
// none fits.
TOfficialForm FindOfficialForm(TDatabase& definitions, const QString& kindName, TDateTime begin,
                               TDateTime end)
{
    TOfficialForm form;
    for (const TDeclarationDefinitionRow& d : ReadDeclarationDefinitions(definitions)) {
        if (d.Name.trimmed() != kindName.trimmed() || d.Begin > begin || d.End < end)
            continue;
        form.Id = d.Id;
        for (const TDeclarationDefinitionRow& same : ReadDeclarationDefinitions(definitions))
            if (same.Id == d.Id)
                for (const QString& page : same.Form)
                    if (!page.trimmed().isEmpty())
                        form.Pages << page.trimmed();
        break;
    }
    return form;
}

// Resolves a page image strictly below the forms folder and answers an empty path for a blank
// name, an absolute path or one with a backslash.
QString FormPageImagePath(const QString& formsFolder, const QString& fileName)
{
    const QString name = fileName.trimmed();
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QLatin1Char('\\')))
        return {};
    const QString root = QDir::cleanPath(QDir(formsFolder).absolutePath());
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + name);
    // The comparison is made after the ".." parts are resolved, and with the trailing slash. For
    // the folder /forms, "a/../b.png" gives /forms/b.png, "../b.png" is refused, and a neighbour
    // such as /forms2 doesn't pass as a match.
    if (!path.startsWith(root + QLatin1Char('/')))
        return {};
    return path;
}

// A single page needs no numbering, so the label is empty below two pages; page 2 of 3 reads
// "2/3".
QString TFormPager::Label() const
{
    return Count >= 2 ? QString::number(Page) + QLatin1Char('/') + QString::number(Count) : QString();
}

// Stays on the last page instead of wrapping round, and Prev likewise stops at page 1.
void TFormPager::Next()
{
    if (Page < Count)
        ++Page;
}

void TFormPager::Prev()
{
    if (Page > 1)
        --Page;
}
