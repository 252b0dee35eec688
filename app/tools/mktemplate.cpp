// Writes the company templates beside the program: one zip archive per company type holding the
// database of an empty company, "sets.ini" listing the types, and the demo company folder
// "data/demo" (only when it does not exist yet, so a used demo is never overwritten).
//
//   zolbek_mktemplate <program folder> [--year YYYY]

#include "app/uCompanyTemplate.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/zip/uZip.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds the files from which new companies are made: a freshly created database packed into an
// archive for each company type, the list of types, and a demo company. main runs these steps in
// that order and stops at the first exception, so sets.ini is written only after every archive it
// names. A later run writes the archives and the list anew but leaves an existing demo database
// alone.
void WriteTemplateArchive(const TCompanyType& type, const QString& outDir, int year)
{
    // Deleted with its contents when the function returns, so the archive must be closed before
    // then.
    QTemporaryDir work;
    if (!work.isValid())
        throw EInOutError(QStringLiteral("Cannot create a temporary folder"));
    CreateCompanyDatabase(work.path(), type.Country, year);

    TZipWriter zip(QDir(outDir).filePath(type.ArchiveName));
    // AddCompany looks the database up by its bare file name, so the entry must not carry the
    // temporary folder's path.
    zip.SetBaseFolder(work.path());
    zip.AddFile(QDir(work.path()).filePath(QLatin1String(CompanyDatabaseFileName)));
    zip.Close();
}

void WriteSetsIni(const QString& outDir)
{
    QString text;
    int n = 0;
    // The first type becomes section [Type1]. Name and file name are filled in by one arg call, so
    // a "%3" inside a name is not replaced.
    for (const auto& type : CompanyTypes())
        text +=
            QStringLiteral("[Type%1]\nName=%2\nFileName=%3\n\n").arg(++n).arg(type.Name, type.ArchiveName);
    // QSaveFile replaces the old list only on commit; a failed write leaves it as it was.
    QSaveFile file(QDir(outDir).filePath(QStringLiteral("sets.ini")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw EInOutError(QStringLiteral("Cannot write %1").arg(file.fileName()));
}

void WriteDemoCompany(const QString& outDir, int year)
{
    const QString folder = QDir(outDir).filePath(QStringLiteral("data/demo"));
    // Looks for the database, not the folder, so a demo folder without one is still filled.
    if (QFileInfo::exists(QDir(folder).filePath(QLatin1String(CompanyDatabaseFileName))))
        return;
    CreateCompanyDatabase(folder, QStringLiteral("EE"), year);
    TDatabase db;
    db.OpenCompanyFolder(folder);
    db.Execute(QStringLiteral("UPDATE USERSETTINGS SET VALUE = ? WHERE NAME = 'company-name'"),
               {QStringLiteral("DEMO")});
    db.Close();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && !(args.size() == 4 && args[2] == u"--year")) {
        std::fprintf(stderr, "usage: zolbek_mktemplate <program folder> [--year YYYY]\n");
        return 2;
    }
    int year = QDate::currentDate().year();
    if (args.size() == 4) {
        bool ok = false;
        // Any integer is accepted; other text ends the run with 2 before anything is written.
        year = args[3].toInt(&ok);
        if (!ok) {
            std::fprintf(stderr, "zolbek_mktemplate: bad year %s\n", qPrintable(args[3]));
            return 2;
        }
    }
    const QString outDir = args[1];
    try {
        if (!QDir().mkpath(outDir))
            throw EInOutError(QStringLiteral("Cannot create %1").arg(outDir));
        for (const auto& type : CompanyTypes())
            WriteTemplateArchive(type, outDir, year);
        WriteSetsIni(outDir);
        WriteDemoCompany(outDir, year);
    } catch (const Exception& e) {
        std::fprintf(stderr, "zolbek_mktemplate: %s\n", e.what());
        return 1;
    }
    return 0;
}
