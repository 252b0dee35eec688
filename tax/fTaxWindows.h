#pragma once
// The VAT and sales tax windows' entries in the command dispatch.

void RegisterTaxWindows();
