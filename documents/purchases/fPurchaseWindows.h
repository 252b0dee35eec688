#pragma once
// The purchase windows' registration with the main window's command dispatch.

void RegisterPurchaseWindows();
