#pragma once
// The subjects a save claims (TDatabase::ClaimWrites), always in this order, so that two
// workstations never wait on each other in a circle:
//   1. the document's own table (INVOICES, BILLS, PAYMENTS, TAXDECLARATION, ...); a depreciation
//      run (AMORT) before the fixed assets (FASSETS) it copies;
//   2. the open items (OpenItemsClaim): every save or delete that changes or judges what is still
//      open of an invoice, bill, tax obligation or prepayment, so that what it re-reads under the
//      claim stays true until it commits;
//   3. the journal (BATCHES);
//   4. the counters a number is taken from (CASH, DIVISIONS, USERSETTINGS).
// A save claims only the subjects it writes or judges, but never one of a lower rank after a higher.

// One subject for the open items of every module (PAID and PAID2 rows alike).
inline constexpr const char* OpenItemsClaim = "PAID";
