#pragma once
// The check that a window's Help button and F1 key both open its topic on the test help site
// (UseTestHelpSite: "https://help.test/<topic>.htm").

#include "app/uMainRoutines.h"
#include "platform/os/uProcess.h"
#include "tests/app/tHelpAddress.h"

#include <QAction>
#include <QKeySequence>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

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
