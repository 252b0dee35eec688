#pragma once
// The purchase windows' registration with the main window's command dispatch.

struct TQuickAddHooks;

void RegisterPurchaseWindows();

// Puts the vendor card into the quick-add's partner card hook: a vendor opens it, a customer goes to
// the hook set before (the customer card), so that both open whichever part was chained first.
void ChainVendorCard(TQuickAddHooks& hooks);
