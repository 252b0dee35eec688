/*
 * Routes the main window's requests by country code: "PL" goes to the Polish declaration window,
 * any other code to the Estonian/Finnish one. The windows are held in the globals
 * frmTaxDeclaration and frmTaxDeclarationPL, which Form and FormPL fill on first use and the state
 * queries merely read. The registered document editor keeps neither window nor country, but builds
 * a short-lived adaptor at every call to find its target.
 */
#include "tax/fTaxDeclarationAdaptor.h"

#include "app/fMainCommands.h"
#include "app/uData.h"
#include "app/uLocalization.h"
#include "tax/fTaxDeclaration.h"
#include "tax/fTaxDeclarationOpen.h"
#include "tax/fTaxDeclarationOpenPL.h"
#include "tax/fTaxDeclarationPL.h"

namespace {

// The installation's country as the adaptor reads it.
QString DeclAdaptorCountry()
{
    // Without a Localization the code is empty, which IsPolish takes as not Polish.
    return Localization ? Localization->CountryCode() : QString();
}

// Forwards every call to the editor of the country's pair, chosen at the call.
class TDeclarationAdaptorEditor : public TDocumentEditor {
public:
    TDocumentEditor* Pair() const { return TfrmTaxDeclarationAdaptor(DeclAdaptorCountry()).Editor(); }
    bool Busy() const override { return Pair()->Busy(); }
    void Show() override { Pair()->Show(); }
    bool Minimized() const override { return Pair()->Minimized(); }
    void Restore() override { Pair()->Restore(); }
    void BringToFront() override { Pair()->BringToFront(); }
    void ClearListFilter() override { Pair()->ClearListFilter(); }
    bool Locate(int batchId) override { return Pair()->Locate(batchId); }
    void Refresh() override { Pair()->Refresh(); }
    void SetPrevNext() override { Pair()->SetPrevNext(); }
    bool AnyVisible() const override { return Pair()->AnyVisible(); }
};

} // namespace

// Upper-casing lets "pl" pass the exact comparison with "PL" in IsPolish.
TfrmTaxDeclarationAdaptor::TfrmTaxDeclarationAdaptor(const QString& country) : FCountry(country.toUpper()) {}

TDocumentEditor* TfrmTaxDeclarationAdaptor::DocumentEditor()
{
    static TDeclarationAdaptorEditor editor;
    return &editor;
}

TDocumentEditor* TfrmTaxDeclarationAdaptor::Editor() const
{
    return IsPolish() ? TfrmTaxDeclarationPL::DocumentEditor() : TfrmTaxDeclaration::DocumentEditor();
}

TfrmTaxDeclaration* TfrmTaxDeclarationAdaptor::Form() const
{
    if (IsPolish())
        return nullptr;
    // The result of new is dropped: this counts on the constructor to put the window in
    // frmTaxDeclaration, which is then returned. FormPL works the same way.
    if (!frmTaxDeclaration)
        new TfrmTaxDeclaration(nullptr, FCountry);
    return frmTaxDeclaration;
}

TfrmTaxDeclarationPL* TfrmTaxDeclarationAdaptor::FormPL() const
{
    if (!IsPolish())
        return nullptr;
    if (!frmTaxDeclarationPL)
        new TfrmTaxDeclarationPL(nullptr);
    return frmTaxDeclarationPL;
}

void TfrmTaxDeclarationAdaptor::ShowForm() const
{
    // FormPL gives null outside "PL" and Form is asked only then, so the other country's window is
    // not created.
    if (TfrmTaxDeclarationPL* form = FormPL())
        form->Show();
    else if (TfrmTaxDeclaration* form = Form())
        form->Show();
}

void TfrmTaxDeclarationAdaptor::BringFormToFront() const
{
    if (TfrmTaxDeclarationPL* form = FormPL())
        form->BringToFront();
    else if (TfrmTaxDeclaration* form = Form())
        form->BringToFront();
}

bool TfrmTaxDeclarationAdaptor::IsFormVisible() const
{
    // Reads the global rather than calling FormPL, so asking does not create the window.
    if (IsPolish())
        return frmTaxDeclarationPL && frmTaxDeclarationPL->Visible();
    return frmTaxDeclaration && frmTaxDeclaration->Visible();
}

bool TfrmTaxDeclarationAdaptor::IsOpenFormVisible() const
{
    if (IsPolish())
        return frmTaxDeclarationPL && frmTaxDeclarationPL->List().Visible();
    return frmTaxDeclaration && frmTaxDeclaration->List().Visible();
}

bool TfrmTaxDeclarationAdaptor::NewEnabled() const
{
    // A window not made yet holds no edit, so New is enabled.
    if (IsPolish())
        return !frmTaxDeclarationPL || !frmTaxDeclarationPL->Editing();
    return !frmTaxDeclaration || !frmTaxDeclaration->Editing();
}

int TfrmTaxDeclarationAdaptor::GetReportTag(const QString& name) const
{
    (void)name;
    return 0;
}
