#pragma once
// TfrmTaxDeclarationAdaptor: how the main window reaches the declaration windows of the
// installation's country. Estonia, Finland and the fallback countries get TfrmTaxDeclaration and its
// list; the Polish windows are not in this version, so under "PL" there is no window to show.

#include <QString>

class TfrmTaxDeclaration;

class TfrmTaxDeclarationAdaptor {
public:
    explicit TfrmTaxDeclarationAdaptor(const QString& country);

    const QString& CountryCode() const { return FCountry; }
    bool HasWindows() const { return FCountry != QLatin1String("PL"); }
    // The pair's declaration window (made on first use), or null under "PL".
    TfrmTaxDeclaration* Form() const;
    void ShowForm() const;
    void BringFormToFront() const;
    bool IsFormVisible() const;
    bool IsOpenFormVisible() const;
    // The "New" button's state: true exactly when no declaration is being added or edited.
    bool NewEnabled() const;
    // The Tag of a named report (case-blind): 0 for every name here, the reports not being in this
    // version; a name of the other country's pair is 0 too.
    int GetReportTag(const QString& name) const;

private:
    QString FCountry;
};
