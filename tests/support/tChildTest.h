#pragma once
// The test program started again as a child that runs one of its tests, with the environment given.
// The child runs that test whatever part of the tests its parent runs: gtest's sharding variables
// would give it a shard without its test (it would pass having done nothing), and an output file
// named for the parent would be written over by the child.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

inline void StartChildTest(QProcess& child, const QString& test, QProcessEnvironment env)
{
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE",
                             "GTEST_OUTPUT", "GTEST_FILTER"})
        env.remove(QLatin1String(name));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
}
