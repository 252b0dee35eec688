/*
 * Registers the mailing windows by calling each group's own registration function.
 */
#include "mailing/fMailingWindows.h"

#include "mailing/fContractWindows.h"
#include "mailing/fInvoiceSettingsWindows.h"

void RegisterMailingWindows()
{
    RegisterContractWindows();
    RegisterInvoiceSettingsWindows();
}
