#include "tests/support/uCompanyFixture.h"

#include "app/uCompanyTemplate.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/zip/uZip.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace {

// Creating a company runs the whole schema and seed; each (country, year) is made once per test
// process and copied for every test that asks for it.
QString CachedCompanyFile(const QString& country, int year)
{
    static QTemporaryDir cache;
    static QHash<QString, QString> files;
    if (!cache.isValid())
        throw EInOutError(QStringLiteral("Cannot create a temporary folder for test companies"));
    const QString key = QStringLiteral("%1_%2").arg(country.toUpper()).arg(year);
    auto it = files.find(key);
    if (it == files.end()) {
        const QString folder = QDir(cache.path()).filePath(key);
        CreateCompanyDatabase(folder, country, year);
        it = files.insert(key, QDir(folder).filePath(QLatin1String(CompanyDatabaseFileName)));
    }
    return it.value();
}

} // namespace

TTempCompany::TTempCompany(const QString& country, int year)
{
    if (!FDir.isValid())
        throw EInOutError(QStringLiteral("Cannot create a temporary company folder"));
    FFolder = FDir.path();
    const QString target = QDir(FFolder).filePath(QLatin1String(CompanyDatabaseFileName));
    if (!QFile::copy(CachedCompanyFile(country, year), target))
        throw EInOutError(QStringLiteral("Cannot copy the test company to %1").arg(target));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    Open();
}

TTempCompany::TTempCompany(TFromTemplate, const QString& country)
{
    if (!FDir.isValid())
        throw EInOutError(QStringLiteral("Cannot create a temporary company folder"));
    FFolder = FDir.path();
    QString archive;
    for (const auto& type : CompanyTypes())
        if (type.Country.compare(country, Qt::CaseInsensitive) == 0)
            archive = QDir(ProgramFolder()).filePath(type.ArchiveName);
    if (archive.isEmpty())
        throw EInOutError(QStringLiteral("No company template for the country \"%1\"").arg(country));
    TZipReader(archive).ExtractAll(FFolder);
    Open();
}

std::unique_ptr<TTempCompany> TTempCompany::FromTemplate(const QString& country)
{
    return std::unique_ptr<TTempCompany>(new TTempCompany(TFromTemplate{}, country));
}

TTempCompany::~TTempCompany()
{
    if (FDb)
        FDb->Close();
}

void TTempCompany::Open()
{
    FDb = std::make_unique<TDatabase>();
    FDb->OpenCompanyFolder(FFolder);
}

void TTempCompany::Reopen()
{
    FDb->Close();
    FDb->OpenCompanyFolder(FFolder);
}

QString TTempCompany::ProgramFolder()
{
    // The test main sets it to the build's program folder.
    const QString dir = qEnvironmentVariable("ZOLBEK_BIN_DIR");
    if (dir.isEmpty())
        throw EInOutError(QStringLiteral("ZOLBEK_BIN_DIR is not set"));
    return dir;
}
