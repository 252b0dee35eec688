/*
 * Holds two helpers for the debt report windows: one hides the frame's "from" date, the other
 * tests the report date against the archive.
 */
#include "reports/partners/fDebtReportCommon.h"

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/rtl/uFormat.h"
#include "platform/ui/uDBControls.h"
#include "reports/partners/uOpenItems.h"

void UseSingleReportDate(TfrmReportWindow& window)
{
    window.datFrom->hide();
}

bool CheckReportDateAgainstArchive(TfrmReportWindow& window, TDateTime date)
{
    const TDateTime end = LastArchivedPeriodEnd(window.Db());
    if (!IsBeforeArchiveEnd(date, end))
        return true;
    const QString text =
        QStringLiteral("Report date cannot be earlier than finish date of the last archived period");
    // The date is added after translation, so the translated sentence holds none; without Data the
    // English text is shown.
    ShowInMessageWindow((Data ? Data->TranslateText(text, QStringLiteral("Main")) : text) +
                        QStringLiteral(" (") + DateToStr(end) + QLatin1Char(')'));
    return false;
}
