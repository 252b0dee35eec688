#pragma once
// The help address of a test company's windows: a language table in folder whose one system text is
// the help site, so that a window's help opens "https://help.test/<topic>.htm"; and the check that a
// window's Help button and F1 key both open its topic.

#include "app/uData.h"
#include "app/uMainRoutines.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"
#include "platform/os/uProcess.h"

#include <QAction>
#include <QKeySequence>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

inline void UseTestHelpSite(TData& data, const QString& folder)
{
    TDatabase table;
    table.Open(LanguageFilePath(folder, QStringLiteral("TEST")));
    CreateTableFromDef(table, LanguageTableDef());
    table.Execute(QStringLiteral("INSERT INTO LANGUAGE (Form, Original, Translated, Version) VALUES "
                                 "('#SYSTEM#', 'URL_WWW_HELP', 'https://help.test', '')"));
    table.Close();
    data.LanguageFolder = folder;
    data.LanguageFileName = QStringLiteral("TEST");
    data.OpenLanguageTable();
}

inline void ExpectHelpOpens(QWidget& window, const char* button, const QString& topic)
{
    TDesktopOpenRecorder opened;
    auto* help = window.findChild<QPushButton*>(QLatin1String(button));
    ASSERT_NE(help, nullptr);
    const auto keys = window.findChildren<QAction*>(QStringLiteral("runHelp"), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0]->shortcut(), QKeySequence(Qt::Key_F1));
    help->click();
    keys[0]->trigger();
    const QString address = QStringLiteral("https://help.test/%1.htm").arg(topic);
    EXPECT_EQ(opened.Targets(), QStringList({address, address}));
}
