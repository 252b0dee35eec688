#include "tax/uDeclarationPL.h"

#include "platform/rtl/uExceptions.h"

namespace {

[[noreturn]] void DeclPLNotBuilt()
{
    throw Exception(QStringLiteral("not built yet"));
}

} // namespace

TTableDef PolishDeclarationTableDef()
{
    DeclPLNotBuilt();
}
void WritePolishWorkingRow(TDatabase&, const TDeclarationPL&)
{
    DeclPLNotBuilt();
}
std::optional<TDeclarationPL> ReadPolishWorkingRow(TDatabase&, int)
{
    DeclPLNotBuilt();
}
int PolishPeriodMonths(const QString&)
{
    DeclPLNotBuilt();
}
int PolishPayerType(const QString&)
{
    DeclPLNotBuilt();
}
TPolishPeriodProposal ProposeNextPeriod(TDatabase&, TDateTime, const QString&)
{
    DeclPLNotBuilt();
}
TPolishPeriodProposal ChoosePolishPeriod(TPolishPeriodProposal, TDateTime)
{
    DeclPLNotBuilt();
}
int PolishDefinitionFor(TDatabase&, TDateTime, TDateTime)
{
    DeclPLNotBuilt();
}
TDeclarationPL NewPolishDeclaration(TDatabase&, const TPolishPeriodProposal&, int, const QString&)
{
    DeclPLNotBuilt();
}
std::vector<TDeclarationPL> LoadDeclarations(TDatabase&)
{
    DeclPLNotBuilt();
}
std::optional<TDeclarationPL> ReloadDeclaration(TDatabase&, int)
{
    DeclPLNotBuilt();
}
std::vector<int> TVat7Layout::Enterable() const
{
    DeclPLNotBuilt();
}
TVat7Layout LoadLineDefinitions(TDatabase&, int)
{
    DeclPLNotBuilt();
}
int NextEnterablePosition(const TVat7Layout&, int)
{
    DeclPLNotBuilt();
}
void ComputeFromDefinition(TDatabase&, TDatabase&, TDeclarationPL&)
{
    DeclPLNotBuilt();
}
std::optional<int> EvaluateLineFormulas(const TVat7Layout&, TDeclarationPL&)
{
    DeclPLNotBuilt();
}
TDeclaredTotalPL ComputeDeclaredTotal(const TDeclarationPL&)
{
    DeclPLNotBuilt();
}
TDeclarationSaveResult SavePolishDeclaration(TDatabase&, TDeclarationPL&, const TVat7Layout&,
                                             const TPolishSaveContext&)
{
    DeclPLNotBuilt();
}
TDeclarationSaveResult CheckPolishDeclarationDelete(TDatabase&, int, const TDeclarationDeleteContext&)
{
    DeclPLNotBuilt();
}
TDeclarationSaveResult DeletePolishDeclaration(TDatabase&, int, const TDeclarationDeleteContext&)
{
    DeclPLNotBuilt();
}
