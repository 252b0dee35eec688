#pragma once
// TfrmTaxDeclarationAdaptor: how the main window reaches the declaration windows of the
// installation's country. Poland ("PL") gets the VAT-7 window TfrmTaxDeclarationPL and its list;
// Estonia, Finland and the fallback countries get TfrmTaxDeclaration and its list. The document
// editor of module "D" is the adaptor's: it asks the country at every call, so a company of either
// kind opened later reaches its own pair.

#include <QString>

class TDocumentEditor;
class TfrmTaxDeclaration;
class TfrmTaxDeclarationPL;

class TfrmTaxDeclarationAdaptor {
public:
    explicit TfrmTaxDeclarationAdaptor(const QString& country);

    const QString& CountryCode() const { return FCountry; }
    bool IsPolish() const { return FCountry == QLatin1String("PL"); }
    bool HasWindows() const { return true; }
    // The Estonian/Finnish declaration window (made on first use), or null under "PL".
    TfrmTaxDeclaration* Form() const;
    // The Polish declaration window (made on first use), or null outside "PL".
    TfrmTaxDeclarationPL* FormPL() const;
    // The document editor of the country's pair.
    TDocumentEditor* Editor() const;
    void ShowForm() const;
    void BringFormToFront() const;
    bool IsFormVisible() const;
    bool IsOpenFormVisible() const;
    // The "New" button's state: true exactly when no declaration is being added or edited.
    bool NewEnabled() const;
    // The Tag of a named report (case-blind): 0 for every name here, the reports not being in this
    // version; a name of the other country's pair is 0 too.
    int GetReportTag(const QString& name) const;

    // The editor registered under module "D": the pair of the installation's country at each call.
    static TDocumentEditor* DocumentEditor();

private:
    QString FCountry;
};
