// The build target "installation" writes every file the program opens or starts from its own folder.
// Checked through the build system's own dependency query, so no second build is needed.

#include "app/uLocalization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// A value of the build folder's CMakeCache.txt ("KEY:TYPE=value"); empty when it has none.
QString CacheValue(const QString& build, const QString& key)
{
    QFile cache(QDir(build).filePath(QStringLiteral("CMakeCache.txt")));
    if (!cache.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString prefix = key + QLatin1Char(':');
    while (!cache.atEnd()) {
        const QString line = QString::fromUtf8(cache.readLine()).trimmed();
        if (line.startsWith(prefix) && line.contains(QLatin1Char('=')))
            return line.section(QLatin1Char('='), 1);
    }
    return {};
}

// The files the program expects in the build's program folder; "Reports/" is every layout the
// sources ship.
QStringList ExpectedFiles(const QString& bin)
{
    const QDir resources(qEnvironmentVariable("ZOLBEK_SOURCE_DIR") + QStringLiteral("/resources"));
    QStringList files;
    for (const QString& name : InstallationFiles()) {
        if (!name.endsWith(QLatin1Char('/'))) {
            files << QDir(bin).filePath(name);
            continue;
        }
        const QDir shipped(resources.filePath(name));
        EXPECT_TRUE(shipped.exists()) << shipped.path().toStdString();
        for (const QString& file : shipped.entryList(QDir::Files))
            files << QDir(bin).filePath(name + file);
    }
    return files;
}

// What the build target depends on, as the build system's dependency query answers: the inputs of
// the target's node and, through every phony (grouping) node below it, of those nodes too.
QSet<QString> TargetInputs(const QString& ninja, const QString& build, const QString& target, QString* error)
{
    QSet<QString> inputs, queried;
    QStringList pending{target};
    while (!pending.isEmpty()) {
        const QString node = pending.takeFirst();
        if (queried.contains(node))
            continue;
        queried.insert(node);
        QProcess query;
        query.setWorkingDirectory(build);
        query.start(ninja, {QStringLiteral("-t"), QStringLiteral("query"), node});
        if (!query.waitForFinished(60000) || query.exitCode() != 0) {
            *error = QString::fromUtf8(query.readAllStandardError());
            return {};
        }
        // "node:", "  input: <rule>", the inputs indented by four ("| " implicit, "|| " order-only),
        // "  outputs:" and the nodes fed.
        bool phony = false, inInputs = false;
        for (const QByteArray& raw : query.readAllStandardOutput().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QLatin1String("  input: "))) {
                phony = line.mid(9).trimmed() == QLatin1String("phony");
                inInputs = true;
            } else if (line.startsWith(QLatin1String("  outputs:"))) {
                inInputs = false;
            } else if (inInputs && line.startsWith(QLatin1String("    "))) {
                QString input = line.trimmed();
                while (input.startsWith(QLatin1Char('|')))
                    input = input.mid(1).trimmed();
                inputs.insert(QDir::cleanPath(QDir(build).absoluteFilePath(input)));
                if (phony)
                    pending << input;
            }
        }
    }
    return inputs;
}

TEST(Installation, TheTargetWritesEveryFileTheProgramOpensFromItsFolder)
{
    const QString bin = QDir::cleanPath(qEnvironmentVariable("ZOLBEK_BIN_DIR"));
    const QString build = QFileInfo(bin).path();
    if (!CacheValue(build, QStringLiteral("CMAKE_GENERATOR")).contains(QLatin1String("Ninja")))
        GTEST_SKIP() << "the build's dependency query is asked of Ninja builds only";
    QString error;
    const QSet<QString> inputs = TargetInputs(CacheValue(build, QStringLiteral("CMAKE_MAKE_PROGRAM")), build,
                                              QStringLiteral("installation"), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    QStringList missing;
    for (const QString& file : ExpectedFiles(bin))
        if (!inputs.contains(QDir::cleanPath(file)))
            missing << QDir(bin).relativeFilePath(file);
    EXPECT_TRUE(missing.isEmpty()) << "opened or started from the program folder but not written by the "
                                      "build target \"installation\": "
                                   << missing.join(QStringLiteral(", ")).toStdString();
}

} // namespace
