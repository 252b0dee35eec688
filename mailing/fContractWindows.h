#pragma once
// The recurring-invoice contract windows and the invoice generator.

void RegisterContractWindows();
