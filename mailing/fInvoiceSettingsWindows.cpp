#include "mailing/fInvoiceSettingsWindows.h"

void RegisterInvoiceSettingsWindows() {}
