#pragma once
// Usage statistics: once per start the counts of what the open company holds and how many journal
// batches of each kind were posted in the month two months back go to the statistics address
// ("#SYSTEM#" URL_STATS) as the query string of one GET. Nothing is stored or retried; "nostats.txt"
// beside the program switches it off. Every value is percent-encoded.

#include "app/uVersionCheck.h"
#include "platform/rtl/uDateTime.h"

#include <QString>

class TData;

struct TStats {
    QString Address;
    QString UniqueId;                          // p2
    QString Product = QStringLiteral("A");     // p3
    QString Country;                           // p5
    QString Language;                          // p6
    qint32 VatTaxBound = 0;                    // p7
    qint32 Customers = 0;                      // p8
    qint32 Vendors = 0;                        // p9
    qint32 Items1 = 0, Items2 = 0, Items3 = 0; // p10-p12
    qint32 FixedAssets = 0;                    // p13
    qint32 Divisions = 0;                      // p14
    qint32 CostObjects = 0;                    // p15
    qint32 Projects = 0;                       // p16
    qint32 Users = 0;                          // p18
    qint32 InvoiceBatches = 0;                 // p19 "M"
    qint32 BillBatches = 0;                    // p20 "O"
    qint32 CashBatches = 0;                    // p21 "C"
    qint32 BankBatches = 0;                    // p22 "B"
    qint32 JournalBatches = 0;                 // p23 "P"
    qint32 DeclarationBatches = 0;             // p24 "D"
    qint32 DepreciationBatches = 0;            // p25 "V"
    QString ProgramVersion;                    // p28
    qint32 Batches = 0;                        // p29
    qint32 Invoices = 0;                       // p30
    qint32 Bills = 0;                          // p31
    qint32 Contracts = 0;                      // p32
};

// The request: the address, "?", then p2 to p32 in their order, each value percent-encoded.
QString StatsRequestUrl(const TStats& stats);

// The counting month: the whole calendar month two months before the one of today.
void CountingMonth(TDateTime today, TDateTime& first, TDateTime& last);

// Fills the counts from the data module's open tables and the company database; a count stays 0
// when its table is not open. Database errors are not caught.
void GatherStats(TData& data, TDateTime today, TStats& stats);

// Whether the statistics are to be sent: no "nostats.txt" in the program folder and an address
// that is not the untranslated key.
bool StatsWanted(const QString& programFolder, const QString& address);

// The statistics thread's work: one GET when the address is https, its answer ignored; false when
// nothing was sent (stopped, not https) or the request failed.
bool SendStats(const TStats& stats, const QString& caFile, TOnlineStop& stop);
