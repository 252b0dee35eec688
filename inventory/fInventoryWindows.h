#pragma once
// The inventory windows' registration with the main window's command dispatch.

void RegisterInventoryWindows();
