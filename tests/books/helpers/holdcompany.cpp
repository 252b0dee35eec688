// Another program with a company open: connects to the company folder given as the argument the way
// the accounting program does, prints "open" (or the error) and keeps the company open until its
// standard input closes.

#include "app/uData.h"
#include "platform/rtl/uExceptions.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: hold_company <company folder>\n", stderr);
        return 2;
    }
    TData data;
    data.SetDatabaseDirectory(QString::fromLocal8Bit(argv[1]));
    try {
        data.SetSessionActive(true);
    } catch (const Exception& e) {
        std::printf("%s\n", e.Message().toUtf8().constData());
        return 1;
    }
    std::printf("open\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}
