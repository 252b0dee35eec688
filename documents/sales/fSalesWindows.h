#pragma once
// The sales subsystem's windows and document editors joined to the main window's command dispatch.

// Registers the invoice window behind the module letter 'M', the customer list "frmCustomers" and
// the customer card of the quick-add.
void RegisterSalesWindows();
