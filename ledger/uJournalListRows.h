#pragma once
// The journal list's rows: the general journal's transactions (BATCHES) in the list's order, read a
// page at a time by keyset through TTable. The footer's count and totals are read in one statement,
// once per reading of the rows.
//
// Opening a list whose count is deferred (CountLater) tells the number of rows as at most the first
// page and one more, read from that page alone, so that a journal of any size shows its first rows
// at their own cost; CountRows then reads the real number with the totals and lets the cursor and
// the grid know it. Until then the rows past the first page are not reachable: whoever moves the
// cursor further counts first.

#include "platform/db/uTable.h"

// The listed transactions' figures, read in one pass.
struct TJournalListTotals {
    qint64 Rows = 0;
    qint64 Dated = 0;   // rows with a date: what the footer counts
    qint64 Amounts = 0; // rows with an amount
    double Amount = 0;  // the amounts as listed, each in its transaction's currency
    double MinAmount = 0;
    double MaxAmount = 0;
    // The amounts in the base currency: a transaction at rate 1 (or none) is kept in the base
    // currency, so its amount is its base amount; any other one adds its lines' base amounts.
    double BaseAmount = 0;
};

class TJournalListRows : public TTable {
    Q_OBJECT
public:
    static constexpr int DefaultFirstPage = 256;

    explicit TJournalListRows(QObject* parent = nullptr);

    // The rows told before they are counted.
    int FirstPage() const { return FFirstPage; }
    void SetFirstPage(int rows) { FFirstPage = rows < 1 ? 1 : rows; }

    // The next opening or re-reading of the rows leaves the count to CountRows.
    void CountLater() { FCountLater = true; }
    // True while the number of rows told is short of the real one.
    bool CountPending() const { return FTold >= 0; }
    // Ends the deferral: when the number told was short of the rows, the cursor and the grid read
    // the real one, staying on the same row.
    void CountRows();
    // The figures of the rows as now read (counted first when they are not known).
    const TJournalListTotals& Totals();

protected:
    int DoFirstPageSize() const override { return FFirstPage; }
    int DoRowCount() override;
    bool DoAggregate(int fieldIndex, qint64 exceptRowId, TFieldAggregate& result) override;
    void DoInvalidate() override;

private:
    // The statement's condition: the dataset's filter over BATCHES.
    QString WhereClause(QVariantList& params) const;
    int FFirstPage = DefaultFirstPage;
    bool FCountLater = false;
    bool FTotalsRead = false;
    // The number of rows told short of the real one while the count was deferred (-1: none).
    int FTold = -1;
    TJournalListTotals FTotals;
};
