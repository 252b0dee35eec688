#pragma once
// The debt detail and payment obligation reports' registration with the command dispatch.

void RegisterDebtDetailWindows();
