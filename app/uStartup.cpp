#include "app/uStartup.h"

#include <QCoreApplication>

namespace {
bool Terminated = false;
}

void TerminateApplication()
{
    Terminated = true;
    QCoreApplication::quit();
}

bool ApplicationTerminated()
{
    return Terminated;
}

void ResetApplicationTerminated()
{
    Terminated = false;
}
