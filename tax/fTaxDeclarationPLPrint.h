#pragma once
// The printouts of the Polish VAT-7 window, as functions over plain values: the header record of the
// official form (company, tax office, NIP, payer type, the period as month or quarter), the two-page
// VAT-7 (14) / VAT-7K (8) form filled from a declaration's positions, and the monitoring report of
// the definition's report query. The layouts are Reports/DeclarationVat7.json and
// Reports/DeclarationVat7Monitoring.json beside the program.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <functional>
#include <vector>

class TDatabase;
class TppReport;
class TQuery;
struct TDeclarationPL;

// The printout's header record.
struct TVat7PrintHeader {
    QString CompanyName; // "taxdeclaration-companyname", " , " and "company-regnr"
    QString TaxDepartment;
    QString NIP; // "company-vatcode"
    QString Phone;
    QString PersonName1, PersonName2;
    int PayerType = 0;    // 1 not a natural person, 2 a natural person; anything else ticks neither
    int PeriodInDays = 0; // whole days from the period start to its end
    QString Year, Month, Quarter;
};

// The header record from the settings (read by name; empty when missing) and the period.
TVat7PrintHeader FillPrintHeader(const std::function<QString(const QString&)>& setting, TDateTime begin,
                                 TDateTime end);
// A period of more than 31 days is filed quarterly, on the VAT-7K form.
inline bool Vat7Quarterly(const TVat7PrintHeader& header)
{
    return header.PeriodInDays > 31;
}
// The text a position prints: its value in whole złoty, blank for 0 except at the positions whose
// zero the form wants written (35, 36, 46, 47, 48, 50, 51, 55).
QString Vat7PositionText(int position, double value);

// Loads the form's layout into the report and fills it from the header and the declaration.
void PrepareVat7Report(TppReport& report, const TVat7PrintHeader& header, const TDeclarationPL& row);

// One row of the monitoring report: the nine columns of the definition's report query.
struct TVat7MonitoringRow {
    QString Jrknr, Rida, Dokument2, Kuupaev, Deklarkuupaev, Kanne, Viide;
    double Summa = 0, Vat = 0;
};
// The rows of the declaration's monitoring report (its definition's report query after its details
// script, tax/uDeclarationPL.h); none when the definition has no report. Raises the definition's or
// the engine's error.
std::vector<TVat7MonitoringRow> RunVat7Monitoring(TDatabase& db, TDatabase& definitions,
                                                  const TDeclarationPL& row);
// Loads the monitoring layout over rows (kept by the caller while the report lives), grouped by the
// line with its text "rida translated" and its "rida Total:" footer.
void PrepareVat7Monitoring(TppReport& report, TQuery& rows, const std::vector<TVat7MonitoringRow>& data,
                           const QString& period, const QString& companyName,
                           const std::function<QString(const QString&)>& translate);
