#pragma once
// A statement text read as the translation for the server reads it (uSqlDialect.cpp): its words,
// quoted names (with their quotes), literals (with theirs), numbers, placeholders ("?", ":name"),
// "::", ";" and other characters, each a token of its own; blanks and comments are left out.

#include <QString>
#include <QStringList>

QStringList SqlTokens(const QString& sql);
