#pragma once
// TfrmReportSalesTaxLiability ("frmReportSalesTaxLiability", "Sales Tax Liability"): for a period and
// one or all tax collectors, the tax collected per sales tax code and rate with the sales, and per
// collector its opening and closing balance (tax/uSalesTaxLiability.h), as a printout.

#include "app/frames/fReportWindow.h"
#include "tax/uSalesTaxLiability.h"

#include <memory>

class TDBLookupBox;
class TQuery;
class TppReport;

class TfrmReportSalesTaxLiability : public TfrmReportWindow {
    Q_OBJECT
public:
    TfrmReportSalesTaxLiability(QWidget* owner, TDatabase& db, TReportHost host);
    ~TfrmReportSalesTaxLiability() override;

    TDBLookupBox* edtTaxCollector = nullptr;
    std::unique_ptr<TppReport> rep;
    TSalesTaxLiability Result;
    TQuery* queRows = nullptr;
    // The base name of the window's work tables.
    QString WorkTables() const;

protected:
    bool CheckParameters() override;
    void BuildData() override;
    TppReport& Report() override { return *rep; }
    void DropMemoryTables() override;
    void FirstOpenDefaults() override { FFirstOpen = true; }

private:
    void SetLabel(const QString& name, const QString& text);
    bool FFirstOpen = false;
};

void RegisterSalesTaxLiabilityReport();
