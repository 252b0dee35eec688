#pragma once
// The interface in English, as a user chooses it in the settings: the built language tables copied to
// a folder of the test's own (the build's files are never opened for writing), and the data module in
// English-only mode, which shows the English originals and reads the English table's words for the
// texts the program carries in Estonian.

#include "app/uData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TEnglishInterface {
public:
    explicit TEnglishInterface(TData& data)
        : FData(data), FFolder(data.LanguageFolder), FEnglish(data.EnglishOnly)
    {
        const QDir built(QDir(qEnvironmentVariable("ZOLBEK_BIN_DIR")).filePath(QStringLiteral("Languages")));
        const QString folder = FCopy.filePath(QStringLiteral("Languages"));
        QDir().mkpath(folder);
        for (const QString& name : built.entryList({QStringLiteral("*.db")}, QDir::Files))
            QFile::copy(built.filePath(name), QDir(folder).filePath(name));
        EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("UK.db"))))
            << "no built English table in " << built.path().toStdString();
        data.CloseLanguageTable();
        data.LanguageFolder = folder;
        data.EnglishOnly = true;
    }
    ~TEnglishInterface()
    {
        FData.CloseLanguageTable();
        FData.LanguageFolder = FFolder;
        FData.EnglishOnly = FEnglish;
    }
    TEnglishInterface(const TEnglishInterface&) = delete;
    TEnglishInterface& operator=(const TEnglishInterface&) = delete;

private:
    TData& FData;
    QString FFolder;
    bool FEnglish;
    QTemporaryDir FCopy;
};
