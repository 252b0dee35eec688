#include "tax/fTaxDeclarationOpen.h"

#include "app/uData.h"
#include "app/uMainHelpers.h"
#include "platform/db/uQuery.h"
#include "platform/ui/uDBGrid.h"
#include "tax/fTaxDeclaration.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString DeclOpenT(const QString& text)
{
    return Data ? Data->TranslateText(text, QStringLiteral("TaxDeclaration")) : text;
}
} // namespace

TfrmTaxDeclarationOpen::TfrmTaxDeclarationOpen(TfrmTaxDeclaration& declaration)
    : TForm(&declaration, QStringLiteral("frmTaxDeclarationOpen")), FDeclaration(declaration)
{
    SetCaption(DeclOpenT(QStringLiteral("Tax Declarations")));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    btnEdit = new QToolButton(this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    btnEdit->setText(DeclOpenT(QStringLiteral("Edit")));
    connect(btnEdit, &QToolButton::clicked, this, [this] { btnEditClick(); });
    btnRefresh = new QToolButton(this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->setText(DeclOpenT(QStringLiteral("Refresh")));
    connect(btnRefresh, &QToolButton::clicked, this, [this] { btnRefreshClick(); });
    bar->addWidget(btnEdit);
    bar->addWidget(btnRefresh);
    bar->addStretch();
    layout->addLayout(bar);
    cxDeclarations = new TDBGrid(this, QStringLiteral("cxDeclarations"));
    cxDeclarations->SetDataSource(FDeclaration.srcDeclarations);
    cxDeclarations->SetReadOnly(true);
    cxDeclarations->AddColumn(QStringLiteral("cxDeclarationsSTARTDATE"), QStringLiteral("STARTDATE"),
                              DeclOpenT(QStringLiteral("Period start")));
    cxDeclarations->AddColumn(QStringLiteral("cxDeclarationsENDDATE"), QStringLiteral("ENDDATE"),
                              DeclOpenT(QStringLiteral("Period end")));
    cxDeclarations
        ->AddColumn(QStringLiteral("cxDeclarationsTOTALSUM"), QStringLiteral("TOTALSUM"),
                    DeclOpenT(QStringLiteral("Amount")))
        ->SetDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    cxDeclarations->AddColumn(QStringLiteral("cxDeclarationsbatchinfo"), QStringLiteral("batchinfo"),
                              DeclOpenT(QStringLiteral("Transaction")));
    cxDeclarations->OnFocusedRowChanged = [this](TDBGrid*, int, int) { SelectionChanged(); };
    cxDeclarations->OnDblClick = [this](TDBGrid*) { btnEditClick(); };
    cxDeclarations->OnKeyUp = [this](TDBGrid*, QKeyEvent* key) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            btnEditClick();
    };
    layout->addWidget(cxDeclarations);
}

void TfrmTaxDeclarationOpen::SelectionChanged()
{
    // The grid also reports the moves of a re-read (the view closed and opened again): those are
    // the declaration window's own and need no refresh from here, nor do moves while the list is hidden.
    if (FRefreshing || !isVisible() || FDeclaration.Editing() || !FDeclaration.tblDeclarations->Active())
        return;
    FRefreshing = true;
    const struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FRefreshing};
    FDeclaration.viewmode();
    if (!FDeclaration.tblDeclarations->IsEmpty() && FDeclaration.qLines->IsEmpty()) {
        ShowInMessageWindow(DeclOpenT(QStringLiteral(
            "Declarations have been changed by another user. Click OK to refresh your database")));
        btnRefreshClick();
    }
}

void TfrmTaxDeclarationOpen::btnEditClick()
{
    FDeclaration.viewmode();
    Close();
}

void TfrmTaxDeclarationOpen::btnRefreshClick()
{
    FRefreshing = true;
    const struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{FRefreshing};
    FDeclaration.ReadDeclarations();
    FDeclaration.viewmode();
}
