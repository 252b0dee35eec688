/*
 * Builds a warning window in two stages: the constructor creates the labels and the OK button with
 * first texts, and SetTexts later replaces them with translated ones. The country is fixed at
 * construction and decides in SetTexts which checks are listed and how large the window is.
 * DifferenceText has to be filled before SetTexts, because it is copied into the label there and a
 * later change to it would not show.
 */
#include "tax/fTaxDeclaration_Message.h"

#include "app/uData.h"
#include "app/uLocalization.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// When Data is null the text comes back untranslated, so the window still works without the data
// module.
QString DeclMessageT(const QString& text)
{
    return Data ? Data->TranslateText(text, QStringLiteral("TaxDeclaration")) : text;
}
} // namespace

// A country passed in wins; otherwise Localization supplies it. If that is null too, FCountry
// stays empty and SetTexts matches none of its country branches.
TfrmTaxDeclaration_Message::TfrmTaxDeclaration_Message(QWidget* owner, const QString& country)
    : TForm(owner, QStringLiteral("frmTaxDeclaration_Message")),
      FCountry(!country.isEmpty() ? country : (Localization ? Localization->CountryCode() : QString()))
{
    auto* layout = new QVBoxLayout(this);
    // The window is the parent of each label and so deletes it. Labels enter the layout in the
    // order of the calls, which makes that order the one seen from top to bottom.
    auto label = [&](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        layout->addWidget(l);
        return l;
    };
    lblHeading = label("lblHeading", QString());
    lblHeading->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    lblDifference = label("lblDifference", QString());
    lblExplain1 = label("lblExplain1", QString());
    lblExplain2 = label("lblExplain2", QString());
    lblPleaseCheck = label("lblPleaseCheck", QStringLiteral("Palun kontrollige:"));
    const char* designed[] = {
        "Sales tax amount must match with declared turnover",
        "When declaring the turnover with pre-payments according general ledger transaction "
        "must be done",
        "If the account selected to the declaration line is correct",
        "If you have calculated VAT correctly on the general journal entry",
        "On the Tax Detail form please make sure the Payable Account is selected for beneficial "
        "transactions",
        "On the Tax Detail form please make sure the Input Tax Account is selected for customs "
        "type"};
    // Object names run from lblCheck1 to lblCheck6, one above the list index. The pointer from
    // constData stays valid because its temporary byte array lives until the whole statement ends.
    for (int i = 0; i < 6; ++i)
        lblChecks << label(QStringLiteral("lblCheck%1").arg(i + 1).toLatin1().constData(),
                           QStringLiteral("* ") + QLatin1String(designed[i]));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    connect(btnOK, &QPushButton::clicked, this, [this] { Close(); });
    layout->addWidget(btnOK);
    setStyleSheet(QStringLiteral("background: white"));
}

void TfrmTaxDeclaration_Message::SetTexts()
{
    SetCaption(DeclMessageT(QStringLiteral("Information")));
    lblHeading->setText(DeclMessageT(QStringLiteral("Attention !")));
    // The amount goes in after the translation, so a translated sentence must keep its %s or the
    // amount will not appear.
    lblDifference->setText(
        DeclMessageT(QStringLiteral("Mistake of %s was found when VAT closing entry was created"))
            .replace(QLatin1String("%s"), DifferenceText));
    lblExplain1->setText(DeclMessageT(QStringLiteral("The difference was saved to the rounding account.")));
    lblExplain2->setText(
        DeclMessageT(QStringLiteral("Please make corrections and re-save the declaration.")));
    btnOK->setText(QStringLiteral("OK"));
    const QStringList estonian = {
        QStringLiteral(
            "Sales VAT in the transactions of General Journal must equal to the VAT calculated on the "
            "declaration"),
        QStringLiteral(
            "When declaring the turnover with pre-payments according general ledger transaction must be "
            "done"),
        QStringLiteral("If the account selected to the declaration line is correct"),
        QStringLiteral("If you have calculated VAT correctly on the general journal entry"),
        QStringLiteral(
            "On the Tax Detail form please make sure the Input Tax Account is selected for customs type"),
        QStringLiteral(
            "On the Tax Detail form please make sure the Payable Account is selected for beneficial "
            "transactions")};
    if (FCountry == QLatin1String("EE")) {
        lblPleaseCheck->setText(DeclMessageT(QStringLiteral("Please check:")));
        for (int i = 0; i < 6; ++i)
            lblChecks[i]->setText(QStringLiteral("* ") + DeclMessageT(estonian[i]));
        resize(600, height());
    } else if (FCountry == QLatin1String("FI")) {
        lblPleaseCheck->setText(DeclMessageT(QStringLiteral("Please check:")));
        lblChecks[0]->setText(
            QStringLiteral("Arvonlisäveron verokannat muuttuivat 01.01.2013 alkaen. Varmista että "
                           "olet käyttänyt myyntilaskussa oikeaa ALV-verokantaa"));
        // The Finnish notice takes slot 0, so the shared texts move down by one: slot 1 shows
        // estonian[0] and slot 5 shows estonian[4].
        for (int i = 1; i < 6; ++i)
            lblChecks[i]->setText(QStringLiteral("* ") + DeclMessageT(estonian[i - 1]));
        resize(665, height());
    } else if (FCountry == QLatin1String("PL")) {
        lblPleaseCheck->setText(
            DeclMessageT(QStringLiteral("Sales VAT in the declaration has to be equal with sales vat account "
                                        "balance in generla ledger")));
        lblChecks[0]->setText(DeclMessageT(QStringLiteral(
            "Please make sure the sales vat is calculated correctly in the general ledger transactions.")));
        // Poland has a single check. Hidden labels take no room in the layout, which lets the
        // window be given a small fixed height below.
        for (int i = 1; i < 6; ++i)
            lblChecks[i]->hide();
        resize(665, 235);
    }
}
