#include "tests/support/uCompanyFixture.h"

#include "app/uCompanyTemplate.h"
#include "platform/db/uDatabase.h"
#include "platform/rtl/uExceptions.h"
#include "platform/zip/uZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstdio>

namespace {

// The folder where the programs of one CTest run share their companies: inside the cluster folder
// of the run's database server, which the run's clean-up removes, so no later run sees a company
// of an older build. Empty outside such a run (a program run by hand).
QString RunCompaniesFolder()
{
    const QString shared = qEnvironmentVariable("ZOLBEK_TEST_SERVER");
    if (shared.isEmpty())
        return {};
    QFile state(QDir(shared).filePath(QStringLiteral("server.txt")));
    if (!state.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : state.readAll().split('\n'))
        if (line.startsWith("cluster="))
            return QDir(QString::fromUtf8(line.mid(8))).filePath(QStringLiteral("companies"));
    return {};
}

// A company made by another program of the run, or made here and left for the others. The name
// carries this program's build time, so a program rebuilt during a run makes its own. Each maker
// renames a finished file into place, so a program copies a whole company or none.
QString RunCompanyFile(const QString& country, int year)
{
    const QString folder = RunCompaniesFolder();
    if (folder.isEmpty())
        return {};
    const qint64 built = QFileInfo(QStringLiteral("/proc/self/exe")).lastModified().toMSecsSinceEpoch();
    const QString file =
        QDir(folder).filePath(QStringLiteral("%1_%2_%3.db").arg(country.toUpper()).arg(year).arg(built));
    if (QFileInfo::exists(file))
        return file;
    if (!QDir().mkpath(folder))
        return {};
    QTemporaryDir work(QDir(folder).filePath(QStringLiteral("making-XXXXXX")));
    if (!work.isValid())
        return {};
    const QString made = work.filePath(QStringLiteral("company"));
    CreateCompanyDatabase(made, country, year);
    const QString madeFile = QDir(made).filePath(QLatin1String(CompanyDatabaseFileName));
    if (::rename(QFile::encodeName(madeFile).constData(), QFile::encodeName(file).constData()) != 0)
        return {}; // the caller makes its own
    return file;
}

// Creating a company runs the whole schema and seed: each (country, year) is made once per CTest run
// (once per program run by hand) and copied for every test that asks for it.
QString CachedCompanyFile(const QString& country, int year)
{
    static QTemporaryDir cache;
    static QHash<QString, QString> files;
    if (!cache.isValid())
        throw EInOutError(QStringLiteral("Cannot create a temporary folder for test companies"));
    const QString key = QStringLiteral("%1_%2").arg(country.toUpper()).arg(year);
    auto it = files.find(key);
    if (it == files.end()) {
        QString file = RunCompanyFile(country, year);
        if (file.isEmpty()) {
            const QString folder = QDir(cache.path()).filePath(key);
            CreateCompanyDatabase(folder, country, year);
            file = QDir(folder).filePath(QLatin1String(CompanyDatabaseFileName));
        }
        it = files.insert(key, file);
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
