#pragma once
// A language table in `folder` that names the help site, so that a window's help opens an address a
// test can read (HelpTopicAddress); the data module reads it from then on.

#include "app/uData.h"
#include "platform/db/uDatabase.h"
#include "platform/db/uSchemaSql.h"

#include <QString>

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
