/*
 * Holds the single company event sender, built on first call.
 */
#include "app/uCompanyEvents.h"

TCompanyEvents& CompanyEvents()
{
    static TCompanyEvents events;
    return events;
}
