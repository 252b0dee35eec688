/*
 * Holds two callbacks, empty until other code assigns them, that let callers reach windows this
 * code does not include, and decides from the logged-in user's rights whether a partner card may
 * open, telling a refusal itself.
 */
#include "documents/fDocumentLinks.h"

#include "app/fUserLogin.h"
#include "app/uMainHelpers.h"
#include "app/uQuickAdd.h"
#include "app/uRights.h"

std::function<void(const QString& callerKind)>& LinkedDocumentsCloser()
{
    // A function-local static is built on first use, so registration code can assign through the
    // returned reference at any point of start-up.
    static std::function<void(const QString&)> closer;
    return closer;
}

void CloseLinkedDocumentsOf(const QString& callerKind)
{
    if (const auto& close = LinkedDocumentsCloser())
        close(callerKind);
}

std::function<void(int bankId)>& BankAccountCardOpener()
{
    static std::function<void(int)> opener;
    return opener;
}

bool PartnerCardAllowed(bool vendor)
{
    const TQuickAddKind kind = vendor ? TQuickAddKind::Vendor : TQuickAddKind::Customer;
    if (!frmUserLogin || !RightDenied(frmUserLogin->UserValue(QLatin1String(QuickAddRightField(kind)))))
        return true;
    ShowInMessageWindow(TranslateMain(QLatin1String(QuickAddRefusalText(kind))));
    return false;
}
