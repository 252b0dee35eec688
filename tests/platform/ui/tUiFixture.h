#pragma once
// Every window test answers its questions ahead; one left unanswered fails the test at once, and
// an answer left unused fails it at the end.

#include "platform/ui/uModalHub.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TModalHub::Reset();
        TModalHub::SetQueued(true);
        TModalHub::SetUnansweredHandler([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
        ASSERT_TRUE(FTemp.isValid());
    }
    void TearDown() override
    {
        EXPECT_EQ(TModalHub::PendingAnswers(), 0) << "queued answers were not used";
        TModalHub::SetUnansweredHandler({});
        TModalHub::Reset();
    }
    QString TempPath(const QString& name) const { return QDir(FTemp.path()).filePath(name); }
    // Pictures for reviews go beside the test program.
    static QString ArtifactPath(const QString& name)
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("artifacts/") + name);
    }

    QTemporaryDir FTemp;
};
