#include "tax/fTaxWindows.h"

#include "app/fMain.h"
#include "app/fMainCommands.h"
#include "tax/fReportSalesTaxLiability.h"
#include "tax/fSalesTaxCodes.h"
#include "tax/fSalesTaxGroups.h"
#include "tax/fTaxDeclarationAdaptor.h"
#include "tax/fTaxDeclarationSettings.h"
#include "tax/fTaxes.h"

void RegisterTaxWindows()
{
    RegisterWindowFactory(QStringLiteral("frmTaxes"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmTaxes(&owner); });
    RegisterWindowFactory(QStringLiteral("frmTaxDeclarationSettings"), [](TfrmMain& owner, int) -> TForm* {
        return new TfrmTaxDeclarationSettings(&owner);
    });
    RegisterWindowFactory(QStringLiteral("frmSalesTaxCodes"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmSalesTaxCodes(&owner); });
    RegisterWindowFactory(QStringLiteral("frmSalesTaxGroups"),
                          [](TfrmMain& owner, int) -> TForm* { return new TfrmSalesTaxGroups(&owner); });
    RegisterSalesTaxLiabilityReport();
    // The VAT declaration window of module "D", made when first shown: the Polish VAT-7 window in a
    // Polish installation, the Estonian/Finnish one elsewhere.
    RegisterDocumentEditor('D', TfrmTaxDeclarationAdaptor::DocumentEditor());
}
