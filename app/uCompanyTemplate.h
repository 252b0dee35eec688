#pragma once
// New company databases: the tables of the current structure filled with what an empty company of
// a country needs (settings, currencies, VAT rates, chart of accounts, default accounts, the
// financial year, the Administrator user). The seed data lies in plain-text SQL files
// (resources/templates/*.sql) compiled into the program.

#include <QString>
#include <QStringList>
#include <vector>

class TDatabase;

// One company type offered when a company is added ("sets.ini").
struct TCompanyType {
    QString Country;     // "EE", "FI", "PL", "UK"
    QString Name;        // "Estonia", ...
    QString ArchiveName; // template archive beside the program, "template_ee.zip"
};

const std::vector<TCompanyType>& CompanyTypes();

// Creates "company.db" in folder (created when missing) for the country's company type, with a
// financial year for the calendar year `year`; the folder and its files get the company modes
// (0750, 0640). Refuses a folder that already holds a company
// database. On any failure nothing is left behind but the folder. Raises EDatabaseError or
// EInOutError naming what failed.
void CreateCompanyDatabase(const QString& folder, const QString& countryCode, int year);

// Creates every company table, its indexes and triggers on an open, empty database.
void CreateCompanyTables(TDatabase& db);

// The text of a seed file ("common.sql", "EE.sql", ...) as compiled into the program.
QString CompanySeedText(const QString& fileName);
