#include "tax/fTaxDeclarationAdaptor.h"

#include "app/fMainCommands.h"
#include "tax/fTaxDeclaration.h"
#include "tax/fTaxDeclarationOpen.h"

TfrmTaxDeclarationAdaptor::TfrmTaxDeclarationAdaptor(const QString& country) : FCountry(country.toUpper()) {}

TfrmTaxDeclaration* TfrmTaxDeclarationAdaptor::Form() const
{
    if (!HasWindows())
        return nullptr;
    if (!frmTaxDeclaration)
        new TfrmTaxDeclaration(nullptr, FCountry);
    return frmTaxDeclaration;
}

void TfrmTaxDeclarationAdaptor::ShowForm() const
{
    if (TfrmTaxDeclaration* form = Form())
        form->Show();
}

void TfrmTaxDeclarationAdaptor::BringFormToFront() const
{
    if (TfrmTaxDeclaration* form = Form())
        form->BringToFront();
}

bool TfrmTaxDeclarationAdaptor::IsFormVisible() const
{
    return HasWindows() && frmTaxDeclaration && frmTaxDeclaration->Visible();
}

bool TfrmTaxDeclarationAdaptor::IsOpenFormVisible() const
{
    return HasWindows() && frmTaxDeclaration && frmTaxDeclaration->List().Visible();
}

bool TfrmTaxDeclarationAdaptor::NewEnabled() const
{
    return !frmTaxDeclaration || !frmTaxDeclaration->Editing();
}

int TfrmTaxDeclarationAdaptor::GetReportTag(const QString& name) const
{
    (void)name;
    return 0;
}
