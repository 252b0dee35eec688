#pragma once
// What the two printouts of a stored depreciation run read: the depreciation report (one line per
// run line, grouped by the line's asset account, sorted by account code, asset name and acquisition
// date) and the transaction voucher of the run's batch with its project and cost-centre split rows
// (module 6, tied to the batch by DOCUMENTID). The report's depreciation to date is the asset's
// current cost less the line's value after, so it follows a cost changed on the card after the run.
// Every statement is the caller's own query; translated texts are bound as values.

#include "platform/rtl/uDateTime.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class TDatabase;
class TQuery;

namespace AmortPrintText {
inline const char* const ReportTitle = "Fixed Asset Depreciation";
inline const char* const NoBatch = "Transaction not found. Please re-save the document";
} // namespace AmortPrintText

// The method labels: Estonia names method 1 and every other, Finland method 3 and every other; any
// other country prints none.
struct TAmortMethodLabels {
    bool Shown = false;
    int Method = 0; // the method that gets First
    QString First;  // its label
    QString Other;  // every other method's label
};
TAmortMethodLabels AmortMethodLabels(int countryKind,
                                     const std::function<QString(const QString&)>& translate);

// The report's rows: id, pvKonto, pvKontoNimetus, nimetus, soetatud, Soetmaksumus, meetod, percent,
// periodsum, valueafter, kogukulum, and the group footer's text grouplabel ("Account", the code,
// "total" as given).
std::unique_ptr<TQuery> OpenAmortReport(TDatabase& database, int runId, const TAmortMethodLabels& labels,
                                        const QString& accountWord, const QString& totalWord);

// The run's batch, when it is stored.
struct TAmortVoucher {
    bool Found = false;
    QString Code, CodeName;
    int Nr = 0;
    TDateTime Date = 0;
    QString Document;
    QString Currency; // of the first entry
    double Rate = 0;  // of the first entry
};
TAmortVoucher ReadAmortVoucher(TDatabase& database, int batchId);
// Entries in ID order: ACCOUNTCODE, DIVISIONCODE, MEMO, CURRENCYCODE, DEBITCURRENCY, CREDITCURRENCY,
// CURRENCYAMOUNT (the side in the document currency that is not 0), DEBIT, CREDIT.
std::unique_ptr<TQuery> OpenAmortVoucherEntries(TDatabase& database, int batchId);
// The split rows of the batch: GROUPNAME (project or cost centre), ACCOUNTCODE, DESCRIPTION, SUMMA.
std::unique_ptr<TQuery> OpenAmortVoucherSplits(TDatabase& database, bool projects, int batchId);
