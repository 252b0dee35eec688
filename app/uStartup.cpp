#include "app/uStartup.h"

#include <QCoreApplication>

namespace {
bool Terminated = false;
}

void TerminateApplication()
{
    Terminated = true;
    // quit() closes the open windows as their close boxes would (they keep their placement), but a
    // window may refuse it; the program ends all the same, never left running with its windows
    // hidden.
    QCoreApplication::quit();
    QCoreApplication::exit(0);
}

bool ApplicationTerminated()
{
    return Terminated;
}

void ResetApplicationTerminated()
{
    Terminated = false;
}
