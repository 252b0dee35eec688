#pragma once
// The fixed-asset windows' registration with the main window's command dispatch.

void RegisterAssetWindows();
