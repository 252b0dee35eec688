// Writes a country's VAT declaration definitions beside the program from their text sources: the
// folder with declarations.tsv, calculations.tsv, positions.tsv and the .sql scripts becomes one
// read-only database file. A bad source stops the build with its file and line.
//
//   zolbek_mkdeclarations <source folder> <target file>

#include "platform/rtl/uExceptions.h"
#include "tax/uDeclarationDefinitions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zolbek_mkdeclarations <source folder> <target file>\n");
        return 2;
    }
    try {
        const QString target = args[2];
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw EInOutError(QStringLiteral("Cannot create the folder of %1").arg(target));
        WriteDeclarationDefinitions(args[1], target);
    } catch (const Exception& e) {
        std::fprintf(stderr, "zolbek_mkdeclarations: %s\n", e.what());
        return 1;
    }
    return 0;
}
