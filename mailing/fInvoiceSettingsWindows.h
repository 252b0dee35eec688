#pragma once
// The invoice settings, layout chooser, one-invoice e-mail and e-invoice file windows.

void RegisterInvoiceSettingsWindows();
